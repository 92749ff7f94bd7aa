// The RIFF reader on hand-built files: chunks found by list type and id,
// pad bytes, skipped chunks, disk and memory files alike, and damaged files
// refused without reading past their end or allocating what they claim.
#include "modules/sample/riff_file.h"
#include "tests/modules/sample/support/riff_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace riff_test;

// What one wanted chunk received.
struct Got {
    std::vector<uint8_t> data;
    // Whole records delivered; -1 remains when the entry received nothing, which tells it from an
    // empty chunk.
    int32_t count = -1;
    int64_t position = -1;
};

// Both failure flags start true, so a file that does not open also reads as not scanned, with
// damage left at none.
struct Scanned {
    bool openFailed = true;
    bool scanFailed = true;
    CRiffFile::damage damage = CRiffFile::damage::none;
    uint32_t form = 0;
};

// Copies each match, points its outputs at the paired Got and adds it in the order given, which
// the search order test relies on. Open and Scan return true on failure, so the flags take their
// results unchanged.
Scanned ScanFile(CFile& file, std::vector<std::pair<CRiffFile::riff_match, Got*>> wanted) {
    CRiffFile riff;
    for (auto& [m, g] : wanted) {
        CRiffFile::riff_match bound = m;
        bound.data_out = &g->data;
        bound.count_out = &g->count;
        bound.position_out = &g->position;
        riff.AddMatch(bound);
    }
    Scanned s;
    s.openFailed = riff.Open(file, s.form);
    if (!s.openFailed) {
        s.scanFailed = riff.Scan();
        s.damage = riff.GetDamage();
    }
    return s;
}

// Leaves the outputs null for ScanFile to bind. With the default record size of 1 the count is a
// number of bytes.
CRiffFile::riff_match Want(const char* parent, const char* id, int32_t recordSize = 1, bool acceptShort = false) {
    return CRiffFile::riff_match("test", parent, id, nullptr, nullptr, recordSize, nullptr, acceptShort);
}

TEST(RiffFile, DeliversChunksByListTypeSkippingPadsAndUnknownChunks) {
    // "odd1" has 3 bytes and a pad; "junk" is unknown; "smpl" sits in a
    // list of the wrong type once and in the right one once.
    const Bytes file = Riff("sfbk", Concat({
        Chunk("odd1", {1, 2, 3}),
        Chunk("junk", Bytes(7, 0xEE)),
        List("INFO", Chunk("smpl", {9, 9})),
        List("sdta", Chunk("smpl", {1, 0, 2, 0, 3, 0})),
        List("pdta", Concat({Chunk("shdr", Bytes(100, 0x46)), Chunk("tail", {5})})),
    }));
    CMemFile mem(file.data(), unsigned(file.size()));
    Got odd, smpl, shdr, tail;
    const Scanned s = ScanFile(mem, {{Want("sfbk", "odd1"), &odd},
                                     {Want("sdta", "smpl", 2), &smpl},
                                     {Want("pdta", "shdr", 46), &shdr},
                                     {Want("pdta", "tail"), &tail}});
    ASSERT_FALSE(s.openFailed);
    EXPECT_FALSE(s.scanFailed);
    EXPECT_EQ(s.form, RiffFourCC("sfbk"));
    EXPECT_EQ(odd.data, (Bytes{1, 2, 3}));
    // The data starts after the 12-byte RIFF header and the chunk's own 8-byte header.
    EXPECT_EQ(odd.position, 20);
    // The {9, 9} in the INFO list has the same id but another parent, so it must not show up here.
    EXPECT_EQ(smpl.data, (Bytes{1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(smpl.count, 3);
    EXPECT_EQ(shdr.count, 2);  // 100 bytes of 46-byte records
    // Two records cover 92 bytes; the 8 left over are still delivered, and the next chunk is
    // looked for after all 100.
    EXPECT_EQ(shdr.data.size(), 100u);
    EXPECT_EQ(tail.data, (Bytes{5}));
    // Checks the position against the file itself, as the offset after two nested lists is tedious
    // to work out by hand.
    EXPECT_EQ(file[size_t(tail.position)], 5);
}

TEST(RiffFile, MatchTableIsSearchedFromTheLastEntryAndARepeatedChunkIsDeliveredAgain) {
    const Bytes file = Riff("WAVE", Concat({Chunk("fmt ", {1}), Chunk("fmt ", {2, 2})}));
    CMemFile mem(file.data(), unsigned(file.size()));
    Got first, last;
    ScanFile(mem, {{Want("WAVE", "fmt "), &first}, {Want("WAVE", "fmt "), &last}});
    // The earlier entry is untouched, since the later one takes both chunks.
    EXPECT_EQ(first.count, -1);
    // The second chunk replaces the first one's data; appending would give {1, 2, 2}.
    EXPECT_EQ(last.data, (Bytes{2, 2}));
    EXPECT_EQ(last.count, 2);
}

TEST(RiffFile, DiskAndMemoryCopiesReadTheSame) {
    // An odd size on purpose: 301 bytes make 150 two-byte records with one byte over, and the pad
    // must be skipped to reach the pdta list.
    const Bytes file = Riff("sfbk", Concat({List("sdta", Chunk("smpl", Bytes(301, 7))),
                                            List("pdta", Chunk("phdr", Bytes(76, 1)))}));
    const auto path = std::filesystem::path(testing::TempDir()) / "riff_disk_and_memory.sf2";
    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        // Closed before the reader opens the path, so that all bytes are on disk.
        std::fclose(f);
    }
    CFile disk;
    ASSERT_TRUE(disk.Open(path.string().c_str(), CFile::modeRead | CFile::typeBinary));
    CMemFile mem(file.data(), unsigned(file.size()));
    Got d1, d2, m1, m2;
    const Scanned sd = ScanFile(disk, {{Want("sdta", "smpl", 2), &d1}, {Want("pdta", "phdr", 38), &d2}});
    const Scanned sm = ScanFile(mem, {{Want("sdta", "smpl", 2), &m1}, {Want("pdta", "phdr", 38), &m2}});
    EXPECT_FALSE(sd.scanFailed);
    EXPECT_FALSE(sm.scanFailed);
    EXPECT_EQ(d1.data, m1.data);
    EXPECT_EQ(d1.count, 150);
    EXPECT_EQ(d1.position, m1.position);
    EXPECT_EQ(d2.data, m2.data);
    EXPECT_EQ(d2.count, 2);
    EXPECT_EQ(d2.position, m2.position);
    // Closed before the removal, because Windows does not delete a file that is open.
    disk.Close();
    std::filesystem::remove(path);

    CRiffFile missing;
    uint32_t form = 0;
    // True means failure here too: no file has this name.
    EXPECT_TRUE(missing.OpenPath((path.string() + ".none").c_str(), form));
}

TEST(RiffFile, OuterSizeThatDisagreesWithTheFileIsBoundedByTheFile) {
    const Bytes contents = Chunk("data", {1, 2, 3, 4});
    // The true size is 16: 4 for the form type, 8 for the chunk header and 4 of data. A claim of 0
    // must not read as an empty file, nor a larger one lead past the end.
    for (int64_t claimed : {int64_t(0), int64_t(0xFFFFFFFF), int64_t(1000)}) {
        const Bytes file = Riff("WAVE", contents, claimed);
        CMemFile mem(file.data(), unsigned(file.size()));
        Got data;
        const Scanned s = ScanFile(mem, {{Want("WAVE", "data"), &data}});
        EXPECT_FALSE(s.scanFailed) << claimed;
        EXPECT_EQ(data.data, (Bytes{1, 2, 3, 4})) << claimed;
    }
}

TEST(RiffFile, ShortChunkIsCutToTheBytesThereOnlyWhenItsEntryAcceptsIt) {
    // A "data" chunk that claims 1000 bytes where 6 remain.
    Bytes file = Riff("WAVE", Concat({Chunk("fmt ", {1, 2}), Chunk("data", {1, 2, 3, 4, 5, 6}, 1000)}));
    CMemFile mem(file.data(), unsigned(file.size()));
    Got fmt, data;
    Scanned s = ScanFile(mem, {{Want("WAVE", "fmt "), &fmt}, {Want("WAVE", "data", 2, true), &data}});
    EXPECT_FALSE(s.scanFailed);
    EXPECT_EQ(data.data, (Bytes{1, 2, 3, 4, 5, 6}));
    // Counted from the 6 bytes present, not from the 1000 claimed, which would give 500.
    EXPECT_EQ(data.count, 3);

    CMemFile again(file.data(), unsigned(file.size()));
    Got strict;
    // The same bytes with an entry that does not accept a short chunk: the scan fails and the part
    // that is there is not handed over.
    s = ScanFile(again, {{Want("WAVE", "data", 2, false), &strict}});
    EXPECT_TRUE(s.scanFailed);
    EXPECT_EQ(s.damage, CRiffFile::damage::chunk_too_long);
    EXPECT_TRUE(strict.data.empty());
    EXPECT_EQ(strict.count, -1);
}

TEST(RiffFile, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
    using D = CRiffFile::damage;
    Bytes deep = Chunk("smpl", {1, 2});
    // Each turn wraps the last result in one more list, adding 12 bytes. The file stays well
    // formed, so depth alone is the reason to refuse it.
    for (int i = 0; i < 10000; ++i) deep = List("deep", deep);
    struct Case {
        const char* what;
        Bytes file;
        D damage;
    };
    // Each case breaks one rule inside a valid outer header. The phdr claims 9 bytes where its
    // list holds 8, so a single byte too many must be noticed; the cut header has 5 of its 8
    // bytes; the last LIST but one has 2 bytes where its type needs 4.
    const Case cases[] = {
        {"chunk past its list", Riff("sfbk", List("pdta", Concat({Chunk("phdr", Bytes(8, 1), 9)}))), D::chunk_too_long},
        {"size 0xFFFFFFFF", Riff("sfbk", Chunk("smpl", Bytes(4, 1), 0xFFFFFFFF)), D::chunk_too_long},
        {"list past the file", Riff("sfbk", Chunk("LIST", Text("sdta"), 5000)), D::chunk_too_long},
        {"header cut short", Riff("sfbk", Concat({Chunk("smpl", {1, 2}), Bytes{'s', 'h', 'd', 'r', 1}})),
         D::short_header},
        {"list without its type", Riff("sfbk", Chunk("LIST", {'p', 'd'})), D::list_too_small},
        {"nesting too deep", Riff("sfbk", deep), D::too_deep},
    };
    for (const Case& c : cases) {
        CMemFile mem(c.file.data(), unsigned(c.file.size()));
        Got smpl, phdr;
        const Scanned s = ScanFile(mem, {{Want("sfbk", "smpl"), &smpl}, {Want("pdta", "phdr"), &phdr}});
        // Opening looks at the outer header alone, so the damage has to come from the scan.
        EXPECT_FALSE(s.openFailed) << c.what;
        EXPECT_TRUE(s.scanFailed) << c.what;
        EXPECT_EQ(s.damage, c.damage) << c.what;
        // The smpl result is not checked, because in the cut header case a whole smpl chunk stands
        // ahead of the damage.
        EXPECT_TRUE(phdr.data.empty()) << c.what;
    }
}

TEST(RiffFile, OpenRefusesWhatIsNotARiffFile) {
    // Nothing at all, a header that ends after 5 bytes, the big-endian RIFX form and a MIDI file.
    // The RIFX one has a full 12-byte header, so its id is what must get it refused.
    const Bytes cases[] = {
        {},
        Bytes{'R', 'I', 'F', 'F', 4},
        Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
        Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60},
    };
    for (const Bytes& file : cases) {
        CMemFile mem(file.data(), unsigned(file.size()));
        Got any;
        EXPECT_TRUE(ScanFile(mem, {{Want("WAVE", "fmt "), &any}}).openFailed);
    }
}

} // namespace
