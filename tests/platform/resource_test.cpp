// Finding the embedded resource section in ELF files: hand-built images
// (intact, with unusual but valid headers, corrupt, truncated) and the
// fixture shared objects the build made with objcopy.
#include "platform/file_system.h"
#include "platform/resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The ELF reading of the Linux build (a Windows DLL's resources are the
// system's own).
#if !defined(_WIN32)
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Stores the low byte first whatever the byte order of the machine running the test. The three
// writers don't grow the vector, so the bytes from `at` on must already exist.
void Put16(Bytes& b, size_t at, uint16_t v) {
    for (int i = 0; i < 2; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// ELF section types. A kNobits section states a size but occupies no bytes in the file, so its
// offset and size mustn't be used to read anything.
constexpr uint32_t kProgbits = 1, kStrtab = 3, kNobits = 8;

// A small ELF64 little-endian image: header, name table, section bytes, and
// the section header table at the end (where linkers put it). Sections: 0
// null, 1 ".text", 2 ".wq1.165", 3 ".shstrtab".
struct ElfImage {
    Bytes bytes;
    // Kept apart from the header field at kShoff, as is shentsize from kShentsize: a case may
    // overwrite the fields in the bytes and Header() still finds the real table.
    uint64_t shoff = 0;
    uint16_t shentsize = 0;
    uint32_t wq1NameOffset = 0;   // of ".wq1.165" in the name table
    uint64_t namesOffset = 0;     // of the name table in the file

    // Position of a field in the image: with 64-byte headers, the size field (32) of section 2
    // lies at shoff + 2 * 64 + 32 = shoff + 160.
    size_t Header(size_t section, size_t field) const { return size_t(shoff) + section * shentsize + field; }
    void SetSection32(size_t section, size_t field, uint32_t v) { Put32(bytes, Header(section, field), v); }
    void SetSection64(size_t section, size_t field, uint64_t v) { Put64(bytes, Header(section, field), v); }
};

// Section header fields.
constexpr size_t kName = 0, kType = 4, kOffset = 24, kSize = 32, kLink = 40;
// File header fields.
constexpr size_t kShoff = 0x28, kShentsize = 0x3A, kShnum = 0x3C, kShstrndx = 0x3E;

// Zero bytes and bytes above 0x7F are included, so a lookup that stopped at a terminator would not
// return the whole payload.
const Bytes kPayload = {'W', 'Q', 0, 1, 0x7F, 0x80, 0xFF, 'e', 'n', 'd'};

// Appends the contents first and notes each offset as it goes. The header table can only be placed
// once they are all in, so the file header fields that point to it are written last. With 64-byte
// headers the table starts at 104 and the image is 360 bytes long.
ElfImage BuildElf(uint16_t shentsize = 64) {
    ElfImage img;
    Bytes& b = img.bytes;
    b.assign(64, 0);
    // After the magic come the 64-bit class (2), little-endian data (1) and the ELF version (1).
    // The corrupt cases change these one at a time.
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 2, b[5] = 1, b[6] = 1;
    Put16(b, 0x10, 3);   // shared object
    Put16(b, 0x12, 62);  // x86-64
    Put32(b, 0x14, 1);
    Put16(b, 0x34, 64);

    // The explicit length is needed because the names are separated by zero bytes; without it the
    // string would end at the first one and be empty. The pieces take 1 + 6 + 9 + 10 = 26 bytes.
    const std::string names = std::string("\0.text\0.wq1.165\0.shstrtab\0", 26);
    img.namesOffset = b.size();
    // The leading zero byte and ".text" with its terminator take the first 7 bytes.
    img.wq1NameOffset = 7;
    b.insert(b.end(), names.begin(), names.end());
    const uint64_t textOffset = b.size();
    b.insert(b.end(), {'c', 'o', 'd', 'e'});
    const uint64_t payloadOffset = b.size();
    b.insert(b.end(), kPayload.begin(), kPayload.end());
    while (b.size() % 8) b.push_back(0);

    // The padding above puts the table on an 8-byte boundary.
    img.shoff = b.size();
    img.shentsize = shentsize;
    // Zero-filled, so the fields not set below stay 0 and so does the whole null section. Larger
    // headers just leave more zeros after the fields.
    b.resize(b.size() + 4u * shentsize, 0);
    struct Row {
        uint32_t name, type;
        uint64_t offset, size;
    };
    // The first column is each name's offset in the name table: 1 for ".text", 7 for ".wq1.165"
    // and 16 for ".shstrtab".
    const Row rows[4] = {{0, 0, 0, 0},
                         {1, kProgbits, textOffset, 4},
                         {7, kProgbits, payloadOffset, kPayload.size()},
                         {16, kStrtab, img.namesOffset, names.size()}};
    for (size_t i = 0; i < 4; ++i) {
        img.SetSection32(i, kName, rows[i].name);
        img.SetSection32(i, kType, rows[i].type);
        img.SetSection64(i, kOffset, rows[i].offset);
        img.SetSection64(i, kSize, rows[i].size);
    }
    Put64(b, kShoff, img.shoff);
    Put16(b, kShentsize, shentsize);
    Put16(b, kShnum, 4);
    // Section 3 holds the names; a lookup by name has to go through it before it can compare
    // anything.
    Put16(b, kShstrndx, 3);
    return img;
}

std::optional<Bytes> Find(const ElfImage& img, const std::string& name = ".wq1.165") {
    return FindElfSection(img.bytes.data(), img.bytes.size(), name);
}

#endif

// A file that can't be opened gives an empty vector and no error, so callers have to check for
// that themselves.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The type is lower-cased and the id written in decimal. A null type counts as an empty one, which
// leaves the two dots side by side.
TEST(ResourceTest, SectionNamesFollowTypeAndId) {
    EXPECT_EQ(ResourceSectionName("WQ1", 165), ".wq1.165");
    EXPECT_EQ(ResourceSectionName("wq1", 165), ".wq1.165");
    EXPECT_EQ(ResourceSectionName("Skin", 7), ".skin.7");
    EXPECT_EQ(ResourceSectionName(nullptr, 1), "..1");
}

#if !defined(_WIN32)
TEST(ResourceTest, FindsSectionsInSoundImages) {
    struct Case {
        const char* what;
        std::function<void(ElfImage&)> change;
        std::string name;
        // Tells a section that is present but empty (an empty vector) from one that is absent
        // (nullopt).
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"the resource", [](ElfImage&) {}, ".wq1.165", kPayload},
        {"another section", [](ElfImage&) {}, ".text", ToBytes("code")},
        {"an absent section", [](ElfImage&) {}, ".wq1.166", std::nullopt},
        {"a prefix of a name", [](ElfImage&) {}, ".wq1.16", std::nullopt},
        {"the empty name", [](ElfImage&) {}, "", std::nullopt},
        {"an empty section", [](ElfImage& i) { i.SetSection64(2, kSize, 0); }, ".wq1.165", Bytes{}},
        {"count and name index in section 0 (many sections)",
         [](ElfImage& i) {
             // ELF's way out for numbers too large for the 16-bit header fields: a count of 0
             // means the real count is in section 0's size, and an index of 0xFFFF means the real
             // index is in section 0's link. Here they hold the usual 4 and 3, so the result must
             // not change.
             Put16(i.bytes, kShnum, 0);
             Put16(i.bytes, kShstrndx, 0xFFFF);
             i.SetSection64(0, kSize, 4);
             i.SetSection32(0, kLink, 3);
         },
         ".wq1.165", kPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh image, so changes don't add up.
        ElfImage img = BuildElf();
        c.change(img);
        EXPECT_EQ(Find(img, c.name), c.expected);
    }
    // Section headers larger than the 64 bytes read are stepped over whole.
    EXPECT_EQ(Find(BuildElf(80)), kPayload);
}

// A damaged file has no resource, and reading it touches nothing outside it
// (the sanitizers watch the reads).
TEST(ResourceTest, CorruptImagesHaveNoResource) {
    // Values this close to the top make a plain offset + size wrap round to a small number that
    // seems to lie inside the file.
    const uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* what;
        std::function<void(ElfImage&)> damage;
    };
    const Case cases[] = {
        {"empty", [](ElfImage& i) { i.bytes.clear(); }},
        {"header cut short", [](ElfImage& i) { i.bytes.resize(63); }},
        {"bad magic", [](ElfImage& i) { i.bytes[1] = 'X'; }},
        {"32-bit class", [](ElfImage& i) { i.bytes[4] = 1; }},
        {"big-endian", [](ElfImage& i) { i.bytes[5] = 2; }},
        {"unknown version", [](ElfImage& i) { i.bytes[6] = 0; }},
        {"no section table", [](ElfImage& i) { Put64(i.bytes, kShoff, 0); }},
        {"section table past the end", [](ElfImage& i) { Put64(i.bytes, kShoff, i.bytes.size()); }},
        {"section table offset wraps", [=](ElfImage& i) { Put64(i.bytes, kShoff, kMax - 10); }},
        {"section headers too short", [](ElfImage& i) { Put16(i.bytes, kShentsize, 32); }},
        {"more sections than the file holds", [](ElfImage& i) { Put16(i.bytes, kShnum, 0xFFFE); }},
        {"huge count in section 0",
         [](ElfImage& i) {
             // 2^40 headers of 64 bytes would need 2^46 bytes, far beyond the image, so the count
             // taken from section 0 must be checked against the file size as well.
             Put16(i.bytes, kShnum, 0);
             i.SetSection64(0, kSize, uint64_t(1) << 40);
         }},
        {"no sections at all", [](ElfImage& i) { Put16(i.bytes, kShnum, 0); }},
        {"name table index out of range", [](ElfImage& i) { Put16(i.bytes, kShstrndx, 4); }},
        {"name table index in section 0 out of range",
         [](ElfImage& i) {
             // The index taken from section 0 has to be checked against the section count too: 99
             // is out of range with 4 sections.
             Put16(i.bytes, kShstrndx, 0xFFFF);
             i.SetSection32(0, kLink, 99);
         }},
        {"name table not a string table", [](ElfImage& i) { i.SetSection32(3, kType, kProgbits); }},
        {"name table past the end", [](ElfImage& i) { i.SetSection64(3, kOffset, i.bytes.size()); }},
        {"name table size wraps", [=](ElfImage& i) { i.SetSection64(3, kSize, kMax); }},
        {"section name past the name table", [](ElfImage& i) { i.SetSection32(2, kName, 100000); }},
        {"section name not terminated inside the table",
         [](ElfImage& i) { i.SetSection64(3, kSize, i.wq1NameOffset + 8); }},
        {"section bytes past the end", [](ElfImage& i) { i.SetSection64(2, kOffset, i.bytes.size()); }},
        {"section bytes run past the end", [](ElfImage& i) { i.SetSection64(2, kSize, i.bytes.size()); }},
        {"section size wraps",
         [=](ElfImage& i) {
             // 100 + (2^64 - 51) wraps to 49, which is less than the image size, so a check of the
             // sum alone would accept it.
             i.SetSection64(2, kOffset, 100);
             i.SetSection64(2, kSize, kMax - 50);
         }},
        {"section without bytes in the file", [](ElfImage& i) { i.SetSection32(2, kType, kNobits); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfImage img = BuildElf();
        c.damage(img);
        EXPECT_EQ(Find(img), std::nullopt);
    }
    // A null image is refused even when the length claims there are bytes to read.
    EXPECT_EQ(FindElfSection(nullptr, 100, ".wq1.165"), std::nullopt);
}

TEST(ResourceTest, TruncatedImagesHaveNoResource) {
    const ElfImage img = BuildElf();
    // Without this, an image that was never readable would pass every cut below.
    ASSERT_EQ(Find(img), kPayload);
    // The section table is last, so every cut loses part of it.
    for (size_t length = 0; length < img.bytes.size(); ++length)
        ASSERT_EQ(FindElfSection(img.bytes.data(), length, ".wq1.165"), std::nullopt) << "length " << length;
}

TEST(ResourceTest, RandomDamageNeverReadsOutsideTheImage) {
    const ElfImage intact = BuildElf();
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        ElfImage img = intact;
        const int changes = 1 + int(next() % 4);
        for (int k = 0; k < changes; ++k) {
            // Mostly the headers, where the offsets and sizes live.
            const size_t at = (next() % 4 != 0) ? size_t(intact.shoff) + next() % (intact.bytes.size() - intact.shoff)
                                                : next() % 64;
            img.bytes[at] = uint8_t(next() >> 24);
        }
        // Some damage leaves the section readable or just changes its extent, so a result is
        // allowed. It can't be longer than the image it was copied from.
        const auto found = Find(img);
        if (found) {
            ASSERT_LE(found->size(), img.bytes.size());
        }
    }
}

#endif

#ifdef WQ_VST2_FIXTURE_WITH_RESOURCE

class ResourceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        payload = ReadFile(WQ_RESOURCE_PAYLOAD);
        // A fatal failure in SetUp keeps the test body from running, so no test compares against
        // an empty payload.
        ASSERT_FALSE(payload.empty());
    }
    Bytes payload;
};

TEST_F(ResourceFileTest, ReadsTheSectionObjcopyAdded) {
#if !defined(_WIN32)
    EXPECT_EQ(ReadElfSection(WQ_VST2_FIXTURE_WITH_RESOURCE, ".wq1.165"), payload);
#endif
    // The same bytes must come back when the section is asked for by module path, type and id.
    EXPECT_EQ(LoadModuleResource(WQ_VST2_FIXTURE_WITH_RESOURCE, "WQ1", 165), payload);
    EXPECT_EQ(LoadModuleResource(WQ_VST2_FIXTURE_WITH_RESOURCE, "WQ1", 166), std::nullopt);
    // The same object without the section, and files that are no objects.
    EXPECT_EQ(LoadModuleResource(WQ_VST2_FIXTURE, "WQ1", 165), std::nullopt);
    EXPECT_EQ(LoadModuleResource(WQ_RESOURCE_PAYLOAD, "WQ1", 165), std::nullopt);
    EXPECT_EQ(LoadModuleResource("/nonexistent/wq_plugin.so", "WQ1", 165), std::nullopt);
    EXPECT_EQ(LoadModuleResource(std::filesystem::temp_directory_path().string(), "WQ1", 165), std::nullopt);
    EXPECT_EQ(LoadModuleResource("", "WQ1", 165), std::nullopt);
}

TEST_F(ResourceFileTest, OwnResourceComesFromTheOwnFile) {
    // The test program itself carries no resource.
    EXPECT_EQ(LoadOwnResource("WQ1", 165), std::nullopt);
    // From here on the lookup reads the fixture instead of the test program, so the call that
    // found nothing above now returns the payload. The setting is not tied to the test object and
    // would otherwise stay in force for later tests.
    SetOwnModulePathForTesting(WQ_VST2_FIXTURE_WITH_RESOURCE);
    EXPECT_EQ(LoadOwnResource("WQ1", 165), payload);
    SetOwnModulePathForTesting("");
}

#if !defined(_WIN32)
TEST_F(ResourceFileTest, TruncatedFilesHaveNoResource) {
    namespace fs = std::filesystem;
    const Bytes whole = ReadFile(WQ_VST2_FIXTURE_WITH_RESOURCE);
    // Keeps whole.size() - 64 below from wrapping and makes sure that each listed length really is
    // a cut.
    ASSERT_GT(whole.size(), 4096u);
    ASSERT_EQ(FindElfSection(whole.data(), whole.size(), ".wq1.165"), payload);

    // The random suffix keeps test programs running at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() /
                         ("wq_resource_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path cut = dir / "cut.so";
    // From nothing, through the magic alone and the bare 64-byte file header, to a single missing
    // byte. That last cut relies on the section header table ending the file.
    for (size_t length : {size_t(0), size_t(4), size_t(64), whole.size() / 2, whole.size() - 64, whole.size() - 1}) {
        {
            // The inner scope closes the stream, so the bytes are on file before the reader opens
            // it.
            std::ofstream out(cut, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(length));
        }
        // A failed expectation doesn't leave the test, so the directory is still removed below.
        EXPECT_EQ(ReadElfSection(cut.string(), ".wq1.165"), std::nullopt) << "length " << length;
    }
    fs::remove_all(dir);

    // The same cuts in memory, at many more lengths.
    for (size_t length = 0; length < whole.size(); length += whole.size() / 211 + 1)
        ASSERT_EQ(FindElfSection(whole.data(), length, ".wq1.165"), std::nullopt) << "length " << length;
}

#endif

#else

// Stands in under the same name, so a build without the fixture reports a skipped test rather than
// none. The fixture class doesn't exist in this branch, hence the plain TEST.
TEST(ResourceFileTest, ReadsTheSectionObjcopyAdded) {
    GTEST_SKIP() << "objcopy (binutils) was not found when the build was configured, so the fixture "
                    "shared object with a .wq1.165 section was not built";
}

#endif

}  // namespace
