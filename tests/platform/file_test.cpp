/*
 * Exercises in-memory files, path lookup on disk, text conversion and message box recording, each
 * in its own test. The path test builds a small directory tree under the temporary folder and
 * removes it at the end. The message box test installs a process-wide sink and must uninstall it,
 * because the sink is a local object.
 */
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

TEST(MemFileTest, GrowsInStepsAndReadsShortAtTheEnd) {
    CMemFile f(1024);
    std::vector<uint8_t> data(1500, 7);
    f.Write(data.data(), unsigned(data.size()));
    // The length counts the bytes written, not the space reserved for them.
    EXPECT_EQ(f.GetLength(), 1500u);
    f.SeekToBegin();
    std::vector<uint8_t> back(2000);
    EXPECT_EQ(f.Read(back.data(), 2000), 1500u);
    EXPECT_EQ(f.Read(back.data(), 1), 0u);
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
    // Even one byte past the end is refused, so a seek cannot open a gap.
    EXPECT_THROW(f.Seek(1, CFile::end), CFileException);
    std::vector<uint8_t> out = f.Detach();
    EXPECT_EQ(out.size(), 1500u);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST(MemFileTest, FixedBuffersDoNotGrow) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    CMemFile f(buffer, 4, 0);
    EXPECT_EQ(f.GetLength(), 4u);
    // The position starts at 0, so this overwrites the first two bytes in the caller's own array.
    // Only a write at the end would need growth, which the 0 rules out.
    f.Write("ab", 2);
    EXPECT_EQ(buffer[1], 'b');
    f.Seek(0, CFile::end);
    EXPECT_THROW(f.Write("c", 1), CMemoryException);

    const uint8_t constant[2] = {9, 9};
    CMemFile ro(constant, 2);
    EXPECT_THROW(ro.Write("x", 1), CNotSupportedException);
}

TEST(FileSystemTest, DocumentPathsFindCaseInsensitiveMatches) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows finds names whatever their case: document paths are used as they are";
#endif
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("wq_fs_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir / "Skins" / "Default");
    { std::FILE* fp = std::fopen((dir / "Skins" / "Default" / "Knob.PNG").string().c_str(), "wb"); std::fclose(fp); }
    // Both the separators and the case differ from what is on disk.
    std::string doc = dir.string() + "\\skins\\default\\knob.png";
    EXPECT_EQ(ResolveDocumentPath(doc), (dir / "Skins" / "Default" / "Knob.PNG").string());
    CFile f;
    EXPECT_TRUE(f.Open(doc.c_str(), CFile::modeRead));
    std::string missing = dir.string() + "\\skins\\nothing.png";
    // Directories that exist take their real spelling; the part with no match stays as written.
    EXPECT_EQ(ResolveDocumentPath(missing), (dir / "Skins" / "nothing.png").string());
    CFileException err(CFileException::none, nullptr);
    CFile g;
    EXPECT_FALSE(g.Open(missing.c_str(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    fs::remove_all(dir);
}

TEST(TextEncodingTest, Windows1252RoundTrips) {
    std::string all;
    // Starts at 1, leaving out the zero byte; the codes that Windows-1252 leaves unassigned must
    // survive too.
    for (int i = 1; i < 256; ++i) all += char(i);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    // The three-byte character has no Windows-1252 equivalent and gives one question mark; the
    // lone lead byte 0xC3 gives the other.
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD\xC3"), "??");
}

TEST(MessageBoxTest, RecordsAndAnswersWithTheDefaultButton) {
    RecordingMessageBoxSink sink;
    sink.SetEcho(false);
    SetMessageBoxSink(&sink);
    EXPECT_EQ(AfxMessageBox("one", MB_OK), IDOK);
    EXPECT_EQ(AfxMessageBox("two", MB_YESNO | MB_ICONQUESTION), IDYES);
    // The third button of Yes/No/Cancel is Cancel.
    EXPECT_EQ(AfxMessageBox("three", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    SetMessageBoxSink(nullptr);
    auto r = sink.Records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].text, "two");
    EXPECT_EQ(r[1].type, unsigned(MB_YESNO | MB_ICONQUESTION));
}

}  // namespace
