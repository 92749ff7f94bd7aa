// The application's file services: file names completed from the default
// folders, data files found on disk or among the embedded files, the
// extraction of embedded module libraries into the plug-in's folder only,
// the file dialog's texts and answers, and the shared lookup tables.
#include "plugin/app_file_services.h"

#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "tests/plugin/plugin_test_util.h"

#include <algorithm>

namespace plugintest {
namespace {

// Runs the file services against a scratch folder that is presented as the plug-in's own, so that
// default folders, extraction and lookups stay inside it. Files builds embedded files in memory,
// and ExtractEmbeddedFiles takes them over; the folder listings, GetEmbeddedFiles and OpenDataFile
// then show whether each went to disk, stayed in memory or was refused. A scripted dialog replaces
// the real one, so browsing can be checked without a user. The module path and the dialog are set
// through free functions and outlive a test, which is why they are reset afterwards.
EmbeddedFileList Files(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& contents) {
    EmbeddedFileList files;
    for (const auto& [name, bytes] : contents) {
        auto file = std::make_unique<imbedded_file>();
        file->SetContents(name.c_str(), bytes);
        files.push_back(std::move(file));
    }
    return files;
}

// Sorted because a directory iterator gives no fixed order. It lists one level only and throws if
// the folder does not exist, which fails the test.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a new folder, database and service object, so embedded files kept by one test
// cannot reach another.
class FileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default folders are derived from this path, so it has to be set before anything asks
        // for one. The file itself need not exist; only the extraction test writes it.
        SetOwnModulePathForTesting(folder.File("Organ.so"));
        database.InitFileTypes();
        DefaultMessageBoxSink().SetEcho(false);
    }
    void TearDown() override { SetOwnModulePathForTesting(""); }

    // The plug-in's folder and its own folder of extracted files, document form.
    CString PlugInFolder() const { return NativeToDocumentPath(folder.path().string()) + "\\"; }
    // The folder is named after the module file without its extension: Organ.so gives Organ.
    CString DefaultFolder() const { return PlugInFolder() + "Organ\\"; }

    ScratchFolder folder;
    // Declared before the services, which hold a pointer to it, so it is built first and destroyed
    // last.
    ModuleDatabase database;
    AppFileServices services{&database};
};

TEST_F(FileServicesTest, FolderOfThePlugIn) {
    EXPECT_EQ(GetModuleFolder(), PlugInFolder());
    EXPECT_EQ(database.GetDefaultFolder("dll"), DefaultFolder());
}

TEST_F(FileServicesTest, ExpandFilePathCompletesExtensionAndFolder) {
    struct Case {
        const char* name;
        const char* type;
        CString expected;
    };
    // An extension is added only if the last part of the name has none: the dot in "my.loops"
    // belongs to a folder and does not count, and "song.MID" keeps its spelling. A drive letter or
    // a leading slash of either kind marks a full path, which gets no default folder. An empty
    // name still gets folder and extension.
    const Case cases[] = {
        {"song", "mid", DefaultFolder() + "song.mid"},
        {"song.MID", "mid", DefaultFolder() + "song.MID"},
        {"loops\\beat", "wav", DefaultFolder() + "loops\\beat.wav"},
        {"my.loops\\beat", "wav", DefaultFolder() + "my.loops\\beat.wav"},
        {"C:\\Samples\\kick.wav", "wav", "C:\\Samples\\kick.wav"},
        {"C:\\Samples\\kick", "wav", "C:\\Samples\\kick.wav"},
        {"\\srv\\samples\\kick.wav", "wav", "\\srv\\samples\\kick.wav"},
        {"/srv/samples/kick.wav", "wav", "/srv/samples/kick.wav"},
        {"", "sf2", DefaultFolder() + ".sf2"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandFilePath(c.name, c.type), c.expected) << c.name;
}

TEST_F(FileServicesTest, DataFileFromDiskElseFromTheEmbeddedFilesInAnyCase) {
    std::filesystem::create_directories(folder.path() / "Organ");
    // Bytes that a text-mode open would change or stop at.
    const std::vector<uint8_t> onDisk = {'R', 'I', '\r', '\n', 0x1A, 0, 'F', '\n'};
    WriteBytes(folder.File("Organ/disk.wav"), onDisk);
    // The embedded disk.wav shares its name with the file on disk but holds a single byte, so the
    // content read shows which of the two was chosen.
    services.ExtractEmbeddedFiles(Files({{"samples\\Loop.WAV", {7, 8, 9}}, {"disk.wav", {1}}}));

    auto read = [](CFile& f) {
        std::vector<uint8_t> bytes(size_t(f.GetLength()));
        EXPECT_EQ(f.Read(bytes.data(), unsigned(bytes.size())), bytes.size());
        return bytes;
    };
    // On disk first, byte for byte.
    auto disk = services.OpenDataFile("disk", "wav", CFile::modeRead | CFile::typeText);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(read(*disk), onDisk);
    // Not on disk: the embedded file of that name, whatever the case.
    for (const char* name : {"loop.wav", "LOOP", "other\\Loop.Wav"}) {
        auto embedded = services.OpenDataFile(name, "wav", CFile::modeRead);
        ASSERT_NE(embedded, nullptr) << name;
        EXPECT_EQ(read(*embedded), (std::vector<uint8_t>{7, 8, 9})) << name;
    }
    EXPECT_EQ(services.OpenDataFile("missing.wav", "wav", CFile::modeRead), nullptr);
    // The extension is part of the match, so a wave file does not answer for a MIDI name.
    EXPECT_EQ(services.OpenDataFile("loop.mid", "mid", CFile::modeRead), nullptr);
}

TEST_F(FileServicesTest, EmbeddedLibrariesAreExtractedIntoThePlugInsFolderOnly) {
    // The extracted files are stamped with the plug-in file's write time.
    WriteBytes(folder.File("Organ.so"), {0x7f});
    // A plain subfolder is dropped, so "x\filter.dll" lands directly in Organ. A name that climbs
    // up or starts at a drive is refused as a whole, not cut down to its last part.
    services.ExtractEmbeddedFiles(Files({
        {"x\\filter.dll", {1, 2, 3, 4, 5}},
        {"..\\..\\escape.dll", {6}},
        {"C:\\Windows\\system.dll", {7}},
        {"bank.sf2", {8}},
        {"tune.mid", {9}},
        {"beat.wav", {10}},
    }));
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"Organ", "Organ.so"}));
    // Names that lead elsewhere are refused, never followed.
    EXPECT_EQ(Entries(folder.path() / "Organ"), (std::vector<std::string>{"filter.dll"}));
    EXPECT_EQ(ReadBytes(folder.File("Organ/filter.dll")), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Followed from Organ, the two steps up would end in the parent of the scratch folder, so that
    // is where a stray file would appear.
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.dll"));
    // The libraries were scanned; the samples and MIDI files stay in memory.
    const CStringArray& list = database.GetFileList();
    bool listed = false;
    // Searches within each entry, so it matches whether or not the entry includes a folder. Find
    // gives a negative value when there is no match.
    for (int i = 0; i < list.GetSize(); ++i) listed = listed || list[i].Find("filter.dll") >= 0;
    EXPECT_TRUE(listed);
    std::vector<std::string> kept;
    for (const auto& f : services.GetEmbeddedFiles()) kept.push_back(f->GetFileName().GetString());
    // The libraries leave the list, including the refused ones, and the rest keep their order.
    EXPECT_EQ(kept, (std::vector<std::string>{"bank.sf2", "tune.mid", "beat.wav"}));
}

TEST_F(FileServicesTest, OnlyTheFirstDocumentsEmbeddedFilesStay) {
    // An empty list does not count as the first document's files, so first.wav is still accepted
    // afterwards.
    services.ExtractEmbeddedFiles({});
    EXPECT_TRUE(services.GetEmbeddedFiles().empty());
    services.ExtractEmbeddedFiles(Files({{"first.wav", {1}}}));
    services.ExtractEmbeddedFiles(Files({{"second.wav", {2}}, {"later.dll", {3}}}));
    ASSERT_EQ(services.GetEmbeddedFiles().size(), 1u);
    EXPECT_EQ(services.GetEmbeddedFiles()[0]->GetFileName(), "first.wav");
    // The later list is ignored as a whole: its library is not written to disk either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Organ" / "later.dll"));
    EXPECT_EQ(services.OpenDataFile("second.wav", "wav", CFile::modeRead), nullptr);
}

TEST(FileDialogFilter, TextsPerType) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zeros, at which a plain C string would end. The text holds
    // pairs of label and pattern, each closed by a zero, with one more zero to end the list.
    // Bitmaps also offer PNG files.
    EXPECT_EQ(BrowseFileFilter("bmp", "Bitmap"),
              "Bitmap (*.bmp,*.png)\0*.bmp;*.png\0All Files (*.*)\0*.*\0\0"s);
    EXPECT_EQ(BrowseFileFilter("wav", "Wave File"), "Wave File (*.wav)\0*.wav\0All Files (*.*)\0*.*\0\0"s);
}

// Answers with a scripted choice and records what it was shown.
class ScriptedDialog : public FileDialog {
public:
    bool Show(bool open, const std::string& filter, const CString& defaultExtension, const CString& startFolder,
              CString& fileName) override {
        shownOpen = open;
        shownFilter = filter;
        shownExtension = defaultExtension;
        folder = startFolder;
        // Recorded before the answer overwrites the same variable.
        file = fileName;
        // An empty answer plays the user's cancel: the name stays as it was given.
        if (answer.IsEmpty()) return false;
        fileName = answer;
        return true;
    }
    CString answer;
    bool shownOpen = false;
    std::string shownFilter;
    CString shownExtension, folder, file;
};

TEST_F(FileServicesTest, BrowseForFileStartsInTheTypesFolderAndShortensTheChoice) {
    ScriptedDialog dialog;
    SetFileDialog(&dialog);
    const CString def = DefaultFolder();
    struct Case {
        const char* type;
        const char* given;
        bool open;
        CString answer;  // empty: cancelled
        CString startFolder, startFile;
        bool chosen;
        CString result;
    };
    // A choice below the start folder is shortened to the part after it: "drums\kick.wav" when
    // starting in the default folder, plain "knob2.bmp" when starting in the skin's "sub". A
    // choice elsewhere keeps its full path. A folder in the given name moves the start folder and
    // is split off from the file name.
    const Case cases[] = {
        {"wav", "kick.wav", true, def + "drums\\kick.wav", def, "kick.wav", true, "drums\\kick.wav"},
        {"wav", "drums\\kick.wav", false, "C:\\other\\kick.wav", def + "drums", "kick.wav", true,
         "C:\\other\\kick.wav"},
        {"wav", "C:\\s\\kick.wav", true, "", "C:\\s", "kick.wav", false, "C:\\s\\kick.wav"},
        {"bmp", "sub\\knob.bmp", true, def + "skins\\default\\sub\\knob2.bmp", def + "skins\\default\\sub",
         "knob.bmp", true, "knob2.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        dialog.answer = c.answer;
        CString name = c.given;
        EXPECT_EQ(services.BrowseForFile(c.open, c.type, name), c.chosen);
        EXPECT_EQ(name, c.result);
        EXPECT_EQ(dialog.shownOpen, c.open);
        EXPECT_EQ(dialog.shownExtension, c.type);
        EXPECT_EQ(dialog.folder, c.startFolder);
        EXPECT_EQ(dialog.file, c.startFile);
        EXPECT_EQ(dialog.shownFilter, BrowseFileFilter(c.type, database.FindFileType(c.type)->description));
    }
    // The dialog is a local object, so it has to be unregistered before the test ends. With none
    // set, browsing acts like a cancel and leaves the name alone.
    SetFileDialog(nullptr);
    CString name = "kick.wav";
    EXPECT_FALSE(services.BrowseForFile(true, "wav", name));
    EXPECT_EQ(name, "kick.wav");
}

TEST_F(FileServicesTest, LookupTablesAreSharedByNameRateAndKind) {
    LookupTable* a = nullptr;
    LookupTable* b = nullptr;
    LookupTable* c = nullptr;
    {
        // The first request for a table returns a lock that tells the caller to fill it. The table
        // is marked as filled inside the block, before the lock goes out of scope.
        LookupFillLock lock = services.GetLookupTable("file services test table", &a, 44100, false);
        ASSERT_TRUE(lock.MustFill());
        a->filled.store(1);
    }
    { LookupFillLock lock = services.GetLookupTable("file services test table", &b, 44100, false); }
    // The same name, rate and kind must give the same object, not an equal copy.
    EXPECT_EQ(a, b);
    EXPECT_NE(dynamic_cast<ULookup*>(a), nullptr);
    {
        LookupFillLock lock = services.GetLookupTable("file services test ints", &c, 44100, true);
        // The last argument selects the integer kind; the cast checks the real type behind the
        // common base pointer.
        EXPECT_NE(dynamic_cast<ULookup_Integer*>(c), nullptr);
    }
}

}  // namespace
}  // namespace plugintest
