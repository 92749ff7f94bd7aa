// Files embedded in documents: their stored form, and their extraction
// into the plug-in's own folder, which hostile names cannot leave.
#include "docmodel/imbedded_file.h"
#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "tests/support/archive_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    // The extraction folder "plug" is made one level below the temporary folder, so a name that
    // climbs one step up still lands inside path_ and shows up in Files().
    TempFolder() {
        static int serial = 0;
        // Seed, serial number and object address together keep the names of folders in use at the
        // same time apart, and the remove_all below clears anything left under the same name.
        path_ = fs::temp_directory_path() /
                ("wq_d3_embedded_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(serial++) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(path_);
        fs::create_directories(path_ / "plug");
    }
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the whole test program.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // The extraction folder in document form (a trailing backslash).
    CString Folder() const { return NativeToDocumentPath((path_ / "plug").string()) + "\\"; }
    // Every file below the folder, as paths relative to it.
    std::vector<std::string> Files() const {
        // Directories are not listed, so an empty "plug" folder gives an empty list. The iteration
        // order is unspecified, hence the sort before tests compare with literal lists.
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(path_))
            if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), path_).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for existence as well.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The file clock may count from another epoch than the system clock, so the time is converted with
// from_sys instead of being passed on as a bare number.
void SetWriteTime(const fs::path& p, int64_t secondsSinceEpoch) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(secondsSinceEpoch));
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(when));
}

// The caller owns the returned object. The name ends at its first zero byte, while the contents
// are taken by length and may hold any bytes.
imbedded_file* MakeFile(const char* name, const std::string& bytes) {
    auto* f = new imbedded_file;
    f->SetContents(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return f;
}

TEST(EmbeddedFile, StoredFormAndItsLimits) {
    struct Case {
        Bytes bytes;
        bool ok;
        const char* name;
        size_t size;
    };
    // A record is a length byte, the name, a 32-bit size and that many bytes: 5, "a.wav", 3, "xyz"
    // gives a file of size 3. Name and size are placeholders in the failing rows, where they are
    // not compared.
    const Case cases[] = {
        {Bytes{}.u8(5).raw("a.wav").i32(3).raw("xyz"), true, "a.wav", 3},
        {Bytes{}.u8(1).raw("e").i32(0), true, "e", 0},
        {Bytes{}.u8(1).raw("e").i32(4).raw("xyz"), false, "", 0},   // cut short
        {Bytes{}.u8(1).raw("e").i32(-1), false, "", 0},            // negative
        {Bytes{}.u8(1).raw("e").i32(0x7FFFFFFF), false, "", 0},    // far past the end
        {Bytes{}.u8(1).raw("e"), false, "", 0},                    // no size
    };
    for (const Case& k : cases) {
        ArchiveReader reader(k.bytes);
        imbedded_file file;
        bool ok = true;
        try {
            file.Serialize(reader.ar());
        } catch (const CArchiveException& e) {
            ok = false;
            // A negative size and one far past the end must raise the same cause as data that is
            // simply cut short.
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
        EXPECT_EQ(ok, k.ok) << k.name;
        if (k.ok) {
            EXPECT_EQ(file.GetFileName(), k.name);
            EXPECT_EQ(size_t(file.GetSize()), k.size);
            // Nothing may be left over: a reader that stopped early would put whatever follows in
            // the archive out of step.
            EXPECT_EQ(reader.remaining(), 0u);
        }
    }
    ArchiveWriter writer;
    imbedded_file file;
    // Loading is supported but storing is not. FAIL is reached only if Serialize returns normally,
    // so a silent store cannot pass.
    try {
        file.Serialize(writer.ar());
        FAIL() << "stored";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

TEST(EmbeddedFile, TargetNamesAreTheLastComponentOfARelativeName) {
    const struct {
        const char* stored;
        const char* target;  // "": refused
    } cases[] = {
        {"filter.dll", "filter.dll"},
        {"x\\filter.dll", "filter.dll"},
        {"a\\b\\c", "c"},
        {"a\\b/c.so", "c.so"},
        {"x..y.dll", "x..y.dll"},
        {"..x\\y.dll", "y.dll"},
        {".\\y.dll", "y.dll"},
        // Names that could lead elsewhere.
        {"..\\x", ""},
        {"a/../../x.so", ""},
        {"a\\..\\x.dll", ""},
        {"..\\..\\", ""},
        {"..", ""},
        {"a\\..", ""},
        {"C:\\x", ""},
        {"C:", ""},
        {"C:x", ""},
        {"x:y.dll", ""},
        {"\\x.dll", ""},
        {"\\\\server\\share\\x.dll", ""},
        {"/tmp/x.so", ""},
        // Not a plain file name.
        {".", ""},
        {"", ""},
        {"a\\", ""},
        {"bad\x01name", ""},
    };
    // A ".." component refuses the name wherever it stands, even if the path would resolve inside
    // the folder, as "a\..\x.dll" does. Dots within a longer component, as in "x..y.dll", are
    // harmless. Both slash styles separate components.
    for (const auto& k : cases) EXPECT_EQ(EmbeddedFileTargetName(k.stored), k.target) << k.stored;
}

TEST(EmbeddedFile, NamesThatLeadOutOfTheFolderAreRefusedWithTheirMessage) {
    TempFolder temp;
    // The sink is shared between tests, and the full list of records is compared at the end, so
    // earlier messages must go first.
    DefaultMessageBoxSink().Clear();
    // This path lies beside "plug" within the temporary folder, so a file written there would be
    // caught by the Files() comparison.
    const std::string absolute = (temp.path() / "wq_d3_abs").string();
    const struct {
        std::string stored;
        const char* written;  // relative to the temp folder; null: refused
        const char* message;  // the refusal's format
    } cases[] = {
        {"a\\b\\c", "plug/c", nullptr},
        {"..\\wq_d3_up", nullptr, kEmbeddedNameOutside},
        {"../../../wq_d3_far", nullptr, kEmbeddedNameOutside},
        {"sub\\..\\..\\wq_d3_up", nullptr, kEmbeddedNameOutside},
        {"C:\\y", nullptr, kEmbeddedNameOutside},
        {"D:", nullptr, kEmbeddedNameOutside},
        {absolute, nullptr, kEmbeddedNameOutside},
        {"\\wq_d3_root", nullptr, kEmbeddedNameOutside},
        {"..", nullptr, kEmbeddedNameOutside},
        {"sub\\", nullptr, kEmbeddedNameNotPlain},
    };
    std::vector<std::string> expectedMessages;
    for (const auto& k : cases) {
        std::unique_ptr<imbedded_file> file(MakeFile(k.stored.c_str(), "data"));
        // A missing copy counts as time 0, so the stamp 1000 would cause a write for every row; an
        // absent file therefore comes from the refusal, not from the time check.
        const CString path = file->Extract(temp.Folder(), 1000);
        if (k.written) {
            EXPECT_EQ(path, temp.Folder() + "c") << k.stored;
            EXPECT_EQ(ReadAll(temp.path() / k.written), "data") << k.stored;
        } else {
            EXPECT_TRUE(path.IsEmpty()) << k.stored;
            CString text;
            text.Format(k.message, k.stored.c_str());
            expectedMessages.push_back(text.GetString());
        }
    }
    // Nothing was written anywhere else: not beside the folder, not above
    // it, not at the absolute path.
    EXPECT_EQ(temp.Files(), (std::vector<std::string>{"plug/c"}));
    EXPECT_FALSE(fs::exists(temp.path().parent_path() / "wq_d3_up"));
    EXPECT_FALSE(fs::exists(temp.path().parent_path() / "wq_d3_far"));
    std::vector<std::string> messages;
    for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) messages.push_back(r.text.GetString());
    // Comparing whole lists checks text, order and number at once: one message per refused name
    // and none for the accepted one.
    EXPECT_EQ(messages, expectedMessages);
}

TEST(EmbeddedFile, ACopyIsRewrittenOnlyWhenOlderThanTheStamp) {
    TempFolder temp;
    const fs::path target = temp.path() / "plug" / "f.bin";
    struct Case {
        bool exists;
        int64_t fileTime;
        int64_t stamp;
        bool rewritten;
    };
    const Case cases[] = {
        {false, 0, 500, true},    // missing counts as time 0
        {false, 0, 0, false},     // a stamp of 0 writes nothing, but gives the path
        {true, 500, 500, false},  // equal times: kept
        {true, 400, 500, true},   // older copy: rewritten
        {true, 600, 500, false},  // newer copy: kept
    };
    for (const Case& k : cases) {
        // Each row starts without a copy, so the result of the previous row cannot decide this
        // one.
        fs::remove(target);
        if (k.exists) {
            WriteFile(target, "old");
            SetWriteTime(target, k.fileTime);
        }
        std::unique_ptr<imbedded_file> file(MakeFile("dir\\f.bin", "new"));
        // The path comes back in every row, whether or not anything was written, and without the
        // stored "dir" component.
        EXPECT_EQ(file->Extract(temp.Folder(), k.stamp), temp.Folder() + "f.bin");
        const std::string now = fs::exists(target) ? ReadAll(target) : std::string("(none)");
        EXPECT_EQ(now, k.rewritten ? "new" : (k.exists ? "old" : "(none)")) << k.fileTime << " " << k.stamp;
    }
    // An empty file extracts to an empty file.
    fs::remove(target);
    std::unique_ptr<imbedded_file> empty(MakeFile("f.bin", ""));
    EXPECT_FALSE(empty->Extract(temp.Folder(), 10).IsEmpty());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(EmbeddedFile, StartUpExtractionKeepsMediaInMemoryAndScansTheRest) {
    TempFolder temp;
    const fs::path dll = temp.path() / "plug.so";
    WriteFile(dll, "elf");
    // The extraction folder follows from this path by dropping the extension: "plug.so" leads to
    // "plug", the folder TempFolder prepared. The file must exist here, because its write time
    // serves as the stamp.
    SetOwnModulePathForTesting(dll.string());
    ModuleDatabase database;
    EmbeddedFileList files;
    files.emplace_back(MakeFile("x\\filter.dll", "module"));
    files.emplace_back(MakeFile("loop.WAV", "wave"));
    files.emplace_back(MakeFile("..\\..\\evil.dll", "planted"));
    files.emplace_back(MakeFile("song.mid", "midi"));
    files.emplace_back(MakeFile("pic.png", "png"));
    files.emplace_back(MakeFile("bank.sf2", "sf2"));
    EmbeddedFileList kept = ExtractEmbeddedFiles(std::move(files), database);
    // The override outlives the call, so it is replaced before the first ASSERT, which could leave
    // the test early.
    SetOwnModulePathForTesting("");

    ASSERT_EQ(kept.size(), 3u);
    // The kept files stay in their original order, and ".WAV" shows that the extension is matched
    // without regard to case.
    EXPECT_EQ(kept[0]->GetFileName(), "loop.WAV");
    EXPECT_EQ(kept[1]->GetFileName(), "song.mid");
    EXPECT_EQ(kept[2]->GetFileName(), "bank.sf2");
    // The planted name is refused: neither written nor scanned.
    EXPECT_EQ(temp.Files(), (std::vector<std::string>{"plug.so", "plug/filter.dll", "plug/pic.png"}));
    EXPECT_EQ(ReadAll(temp.path() / "plug" / "filter.dll"), "module");
    // The file list names the extracted copies where they are.
    const CString folder = temp.Folder();
    std::vector<std::string> listed;
    for (int i = 0; i < database.GetFileList().GetSize(); ++i) listed.push_back(database.GetFileList()[i].GetString());
    // "pic.png" was extracted too but is not listed: being written to the folder does not by
    // itself put a file into the module list.
    EXPECT_EQ(listed, (std::vector<std::string>{(folder + "filter.dll").GetString()}));
}

TEST(EmbeddedFile, WithoutTheOwnFileNothingIsWrittenButPathsAreScanned) {
    TempFolder temp;
    SetOwnModulePathForTesting((temp.path() / "plug.so").string());  // no such file: time 0
    ModuleDatabase database;
    EmbeddedFileList files;
    files.emplace_back(MakeFile("filter.dll", "module"));
    EmbeddedFileList kept = ExtractEmbeddedFiles(std::move(files), database);
    SetOwnModulePathForTesting("");
    // The module is not handed back even though it was not written; only media files stay in
    // memory.
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(temp.Files().empty());
    EXPECT_TRUE(fs::is_directory(temp.path() / "plug"));
    // With stamp 0 even a missing copy is not older, so no file is made, yet the path Extract
    // returns still enters the list.
    ASSERT_EQ(database.GetFileList().GetSize(), 1);
    EXPECT_EQ(database.GetFileList()[0], temp.Folder() + "filter.dll");
}

TEST(EmbeddedFile, MadeFromAFileOnDisk) {
    TempFolder temp;
    const fs::path p = temp.path() / "img.png";
    // The explicit length 6 keeps the zero byte and the "x" after it; without it the string would
    // end after four bytes.
    WriteFile(p, std::string("\x89PNG\0x", 6));
    imbedded_file file(NativeToDocumentPath(p.string()));
    EXPECT_EQ(file.GetSize(), 6);
    EXPECT_EQ(file.GetBytes()[0], 0x89);

    DefaultMessageBoxSink().Clear();
    const CString missing = NativeToDocumentPath((temp.path() / "none.png").string());
    // A file that cannot be opened does not make the constructor throw: the object keeps the name,
    // has no contents, and exactly one message is shown.
    imbedded_file none(missing);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetFileName(), missing);
    ASSERT_EQ(DefaultMessageBoxSink().Records().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxSink().Records()[0].text, "Can't find/open imbeded file: " + missing);
}

}  // namespace
