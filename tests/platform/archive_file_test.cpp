// A loading archive over a disk file larger than its read-ahead: documents
// read the same as from memory, damaged ones (cut anywhere, counts and
// lengths beyond the end) fail cleanly at the same checks, and the file is
// left at the archive's position.
#include "platform/archive.h"
#include "platform/file.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

class ArchiveFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterArchiveFixtureClasses(); }
    void SetUp() override {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("wq_archive_file_" + std::to_string(seed()) + ".bin");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string Save(const std::vector<uint8_t>& bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path_.string();
    }
    std::filesystem::path path_;
};

// A holder of `kids` kids and back references to every other one: about
// 7 bytes a kid, so 30,000 kids span several read-aheads.
std::vector<uint8_t> GraphBytes(int kids) {
    CHolder h;
    for (int i = 0; i < kids; ++i) h.items.push_back(new CKid(uint32_t(i) * 2654435761u));
    for (int i = 0; i < kids; i += 2) h.items.push_back(h.items[size_t(i)]);
    ArchiveWriter w;
    w.ar() << static_cast<const CObject*>(&h);
    std::vector<uint8_t> bytes = w.bytes();
    h.items.resize(size_t(kids));  // the holder owns each kid once
    return bytes;
}

int CauseOfReading(const std::string& path) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead)) return -1;
    try {
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

TEST_F(ArchiveFileTest, ALargeDocumentReadsFromDiskAsFromMemory) {
    const std::vector<uint8_t> bytes = GraphBytes(30000);
    ASSERT_GT(bytes.size(), 3u * 64 * 1024);
    CFile file;
    ASSERT_TRUE(file.Open(Save(bytes).c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
    auto* h = dynamic_cast<CHolder*>(o.get());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->items.size(), 45000u);
    for (size_t i = 0; i < 30000; ++i) {
        auto* kid = dynamic_cast<CKid*>(h->items[i]);
        ASSERT_NE(kid, nullptr) << i;
        ASSERT_EQ(kid->value, uint32_t(i) * 2654435761u) << i;
    }
    for (size_t i = 30000; i < h->items.size(); ++i) ASSERT_EQ(h->items[i], h->items[(i - 30000) * 2]) << i;
    EXPECT_EQ(ar.GetPosition(), bytes.size());
    EXPECT_EQ(ar.BytesRemaining(), 0u);
    h->items.resize(30000);
}

TEST_F(ArchiveFileTest, ACutFileFailsCleanlyWhereverItEnds) {
    const std::vector<uint8_t> bytes = GraphBytes(30000);
    // Around the read-ahead's edges, mid-way, and just short of the end.
    const size_t cuts[] = {0, 1, 5, 64 * 1024 - 3, 64 * 1024, 64 * 1024 + 1, 128 * 1024 + 2, bytes.size() / 2,
                           bytes.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::string path = Save(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        const int cause = CauseOfReading(path);
        EXPECT_TRUE(cause == CArchiveException::endOfFile || cause == CArchiveException::badClass) << cause;
    }
}

TEST_F(ArchiveFileTest, LengthsAndCountsBeyondTheFileAreRefusedBeforeReading) {
    // A string whose length reaches one byte past the end, after enough
    // bytes to have filled the read-ahead once.
    const std::string filler(70000, 'f');
    const std::vector<uint8_t> bytes =
        Bytes().u8(0xFF).u16(0xFFFF).u32(uint32_t(filler.size())).raw(filler).u8(0x20).raw(
            std::string(0x1F, 'x')).vec();
    CFile file;
    ASSERT_TRUE(file.Open(Save(bytes).c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    CString s;
    ar >> s;
    EXPECT_EQ(s.GetLength(), int(filler.size()));
    EXPECT_EQ(ar.BytesRemaining(), 0x20u);
    EXPECT_THROW(ar.EnsureRemaining(0x21), CArchiveException);
    EXPECT_NO_THROW(ar.EnsureRemaining(0x20));
    EXPECT_NO_THROW(ar.EnsureRemaining(8, 4));
    EXPECT_THROW(ar.EnsureRemaining(9, 4), CArchiveException);
    const uint64_t before = ar.GetPosition();
    CString cut;
    EXPECT_THROW(ar >> cut, CArchiveException);  // 0x20 characters claimed, 0x1F follow
    EXPECT_EQ(ar.GetPosition(), before + 1);     // only the length byte was taken
}

TEST_F(ArchiveFileTest, TheFileIsLeftAtTheArchivesPositionAndPeekingTakesNothing) {
    const std::vector<uint8_t> bytes = Bytes().u32(7).u32(8).u32(9).vec();
    CFile file;
    ASSERT_TRUE(file.Open(Save(bytes).c_str(), CFile::modeRead));
    {
        CArchive ar(&file, CArchive::load);
        uint8_t peek[16] = {};
        EXPECT_EQ(ar.PeekBytes(peek, sizeof peek), 12u);
        EXPECT_EQ(peek[4], 8);
        uint32_t v = 0;
        ar >> v;
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(ar.PeekBytes(peek, 1), 1u);
        EXPECT_EQ(peek[0], 8);
        ar >> v;
        EXPECT_EQ(v, 8u);
    }
    EXPECT_EQ(file.GetPosition(), 8u);
    uint32_t rest = 0;
    EXPECT_EQ(file.Read(&rest, 4), 4u);
    EXPECT_EQ(rest, 9u);
}

}  // namespace
