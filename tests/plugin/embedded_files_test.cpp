// The files a patch document embeds, as the plug-in meets them: module
// libraries and other files are written into the plug-in's own folder (and
// nowhere else, whatever their stored names say), samples and MIDI files
// stay in memory, where the modules that open data files find them through
// the engine master; a damaged record refuses the whole document.
#include "docmodel/container.h"
#include "docmodel/imbedded_file.h"
#include "docmodel/module_database.h"
#include "docmodel/ug.h"
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "plugin/wavequill_app.h"
#include "tests/plugin/app_fixture.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pluginpatches::EmbeddedFileSpec;
using pluginpatches::PatchOptions;

// Every file below the folder, as sorted paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> ReadAll(CFile& file) {
    std::vector<uint8_t> bytes(size_t(file.GetLength()));
    if (!bytes.empty()) {
        EXPECT_EQ(file.Read(bytes.data(), unsigned(bytes.size())), bytes.size());
    }
    return bytes;
}

std::string RefusalLine(const char* format, const std::string& name) {
    CString text;
    text.Format(format, name.c_str());
    return std::string("[message] ") + text.GetString() + "\n";
}

// ------------------------------------------------------------ through the shared object

class EmbeddedFilesInThePlugIn : public ::testing::Test {
protected:
    // The built plug-in copied to <outer>/plugins/Organ.so with the document
    // beside it: its own folder for extracted files is plugins/Organ, and
    // the scratch folder around it shows whatever a name might reach.
    void SetUp() override { fs::create_directories(pluginFolder); }
    std::string Install(const std::vector<uint8_t>& patch, const std::string& name = "Organ") {
        const std::string path = (pluginFolder / (name + ".so")).string();
        fs::copy_file(WAVEQUILL_VST_PATH, path, fs::copy_options::overwrite_existing);
        plugintest::WriteBytes((pluginFolder / (name + ".dat")).string(), patch);
        return path;
    }
    static std::vector<float> Play(PluginHost& host) {
        host.Resume();
        std::vector<std::vector<float>> out;
        host.Render(4096, out);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? std::vector<float>() : out[0];
    }
    static std::unique_ptr<PluginHost> Load(const std::string& path, std::string& error) {
        return PluginHost::Load(path, HostSettings{}, error);
    }
    fs::path OwnFolder() const { return pluginFolder / "Organ"; }

    plugintest::ScratchFolder outer;
    const fs::path pluginFolder = outer.path() / "plugins";
};

TEST_F(EmbeddedFilesInThePlugIn, LibrariesAreWrittenIntoItsOwnFolderAndHostileNamesAreRefused) {
    const std::string absolute = (pluginFolder / "planted.dll").string();
    PatchOptions options;
    options.embeddedFiles = {
        {"Lib\\Filter.dll", Bytes("module bytes"), -1},
        {"art\\pic.png", Bytes("png"), -1},
        {"empty.bin", {}, -1},
        {"..\\escape.dll", Bytes("up"), -1},
        {"sub\\..\\..\\..\\far.dll", Bytes("far"), -1},
        {"C:\\Windows\\system.dll", Bytes("drive"), -1},
        {absolute, Bytes("absolute"), -1},
        {"\\root.dll", Bytes("root"), -1},
        {"loop.wav", Bytes("RIFF"), -1},
        {"song.mid", Bytes("MThd"), -1},
        {"bank.sf2", Bytes("sfbk"), -1},
    };
    const std::string path = Install(pluginpatches::OscillatorPatch(options));

    ::testing::internal::CaptureStderr();
    std::string error;
    auto host = Load(path, error);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(host, nullptr) << error;

    // Only the plain and relative names, reduced to their file names, in the
    // plug-in's own folder; samples and MIDI files are never written.
    EXPECT_EQ(FilesBelow(outer.path()), (std::vector<std::string>{"plugins/Organ.dat", "plugins/Organ.so",
                                                                  "plugins/Organ/Filter.dll", "plugins/Organ/empty.bin",
                                                                  "plugins/Organ/pic.png"}));
    EXPECT_EQ(plugintest::ReadBytes((OwnFolder() / "Filter.dll").string()), Bytes("module bytes"));
    EXPECT_EQ(fs::file_size(OwnFolder() / "empty.bin"), 0u);
    EXPECT_FALSE(fs::exists("/root.dll"));
    // Each refusal says so, naming the stored name.
    for (const char* name : {"..\\escape.dll", "sub\\..\\..\\..\\far.dll", "C:\\Windows\\system.dll", "\\root.dll"})
        EXPECT_NE(messages.find(RefusalLine(kEmbeddedNameOutside, name)), std::string::npos) << name << "\n" << messages;
    EXPECT_NE(messages.find(RefusalLine(kEmbeddedNameOutside, absolute)), std::string::npos) << messages;

    // The refusals do not stop the patch: it plays as it does without files.
    const std::vector<float> sound = Play(*host);
    auto plain = Load(Install(pluginpatches::OscillatorPatch(), "Plain"), error);
    ASSERT_NE(plain, nullptr) << error;
    EXPECT_GT(*std::max_element(sound.begin(), sound.end()), 0.4f);
    EXPECT_EQ(sound, Play(*plain));
}

TEST_F(EmbeddedFilesInThePlugIn, AnExtractedCopyIsRewrittenOnlyWhenThePlugInFileIsNewer) {
    PatchOptions options;
    options.embeddedFiles = {{"filter.dll", Bytes("from the document"), -1}};
    const std::string path = Install(pluginpatches::OscillatorPatch(options));
    const fs::path copy = OwnFolder() / "filter.dll";
    struct Case {
        const char* what;
        fs::file_time_type::duration copyAge;  // the copy's time minus the plug-in file's
        bool rewritten;
    };
    const Case cases[] = {
        {"newer copy", std::chrono::hours(1), false},
        {"older copy", -std::chrono::hours(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(OwnFolder());
        plugintest::WriteBytes(copy.string(), Bytes("edited"));
        fs::last_write_time(copy, fs::last_write_time(path) + c.copyAge);
        std::string error;
        auto host = Load(path, error);
        ASSERT_NE(host, nullptr) << error;
        EXPECT_EQ(plugintest::ReadBytes(copy.string()), Bytes(c.rewritten ? "from the document" : "edited"));
    }
}

TEST_F(EmbeddedFilesInThePlugIn, ADamagedRecordRefusesTheDocumentAndWritesNothing) {
    struct Case {
        const char* what;
        int64_t sizeField;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"negative size", -2, Bytes("abc")},
        {"size beyond the document", 0x7FFFFFFF, Bytes("abc")},
        {"size that swallows the rest", 1 << 20, Bytes("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchOptions options;
        // A good record first: a partly read list is never used.
        options.embeddedFiles = {{"first.dll", Bytes("good"), -1}, {"second.dll", c.bytes, c.sizeField}};
        const std::string path = Install(pluginpatches::OscillatorPatch(options));
        ::testing::internal::CaptureStderr();
        std::string error;
        auto host = Load(path, error);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(host, nullptr);
        EXPECT_FALSE(fs::exists(OwnFolder()));
        EXPECT_EQ(FilesBelow(outer.path()), (std::vector<std::string>{"plugins/Organ.dat", "plugins/Organ.so"}));
    }
}

// ------------------------------------------------------------ the module side

// No module that plays a sample or a MIDI file is built yet: this is the path
// they take, from a module of the running engine through its master to the
// application's data-file search.
class EmbeddedFilesForModules : public plugintest::InProcessApp {
protected:
    void SetUp() override {
        InProcessApp::SetUp();
        // The plug-in's own file must exist: its time stamps the extraction.
        plugintest::WriteBytes(modulePath, Bytes("elf"));
    }
    // Loads the document as the plug-in does and starts its engine; the
    // master as the oscillator's DSP module sees it.
    WqAudioMaster* Start(const std::vector<uint8_t>& document) {
        MakeApp(document);
        if (!app->InitInstance(CString(modulePath.c_str())) || !app->ConnectVstIo()) return nullptr;
        app->StartEngine(app->GetDocument()->GetRoot());
        CUG* main = app->GetDocument()->GetMainModule();
        auto* inner = dynamic_cast<CContainer*>(main);
        if (inner == nullptr || !app->IsSoundRunning()) return nullptr;
        for (POSITION p = inner->GetFirstUGPosition(); p;) {
            CUG* module = inner->GetNextUG(p);
            if (module->GetType() != nullptr && module->GetType()->GetId() == "Oscillator" && module->GetUg())
                return module->GetUg()->master;
        }
        return nullptr;
    }
    fs::path OwnFolder() const { return folder.path() / "Synth"; }

    static constexpr unsigned kReadFlags = CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary;
};

TEST_F(EmbeddedFilesForModules, TheDocumentsSamplesAndMidiFilesOpenFromTheRunningEngine) {
    PatchOptions options;
    options.embeddedFiles = {
        {"samples\\Loop.WAV", Bytes("embedded loop"), -1},
        {"songs/Tune.mid", Bytes("embedded tune"), -1},
        {"kick.wav", Bytes("embedded kick"), -1},
        {"x\\filter.dll", Bytes("library"), -1},
    };
    // A file on disk in the type's folder is found before an embedded one.
    fs::create_directories(OwnFolder());
    plugintest::WriteBytes((OwnFolder() / "kick.wav").string(), Bytes("kick on disk"));
    WqAudioMaster* master = Start(pluginpatches::OscillatorPatch(options));
    ASSERT_NE(master, nullptr);

    struct Case {
        const char* name;
        const char* type;
        const char* expected;  // null: not found
    };
    const Case cases[] = {
        {"loop", "wav", "embedded loop"},
        {"LOOP.wav", "wav", "embedded loop"},
        {"other folder\\loop.Wav", "wav", "embedded loop"},
        {"tune", "mid", "embedded tune"},
        {"/elsewhere/loop.wav", "wav", "embedded loop"},
        {"\\elsewhere\\TUNE.MID", "mid", "embedded tune"},
        {"kick", "wav", "kick on disk"},
        {"filter.dll", "dll", "library"},  // extracted, so found on disk
        {"loop", "mid", nullptr},
        {"missing", "wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFile> file = master->OpenDataFile(c.name, c.type, kReadFlags);
        if (c.expected == nullptr) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), Bytes(c.expected));
    }
    // The samples were never written to disk.
    EXPECT_EQ(FilesBelow(OwnFolder()), (std::vector<std::string>{"filter.dll", "kick.wav"}));
}

TEST_F(EmbeddedFilesForModules, AFileTheEngineWritesGoesIntoThePlugInsFolder) {
    WqAudioMaster* master = Start(pluginpatches::OscillatorPatch());
    ASSERT_NE(master, nullptr);
    fs::create_directories(OwnFolder());
    CFile file;
    ASSERT_TRUE(master->OpenFile(file, "take", "wav", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    const uint8_t bytes[] = {1, 2, 3};
    file.Write(bytes, 3);
    file.Close();
    EXPECT_EQ(plugintest::ReadBytes((OwnFolder() / "take.wav").string()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(EmbeddedFilesForModules, OnlyTheFirstDocumentsFilesStayWithTheApplication) {
    PatchOptions first;
    first.embeddedFiles = {{"first.wav", Bytes("1"), -1}};
    ASSERT_NE(Start(pluginpatches::OscillatorPatch(first)), nullptr);
    PatchOptions second;
    second.embeddedFiles = {{"second.wav", Bytes("2"), -1}, {"later.dll", Bytes("3"), -1}};
    plugintest::WriteBytes(folder.File("Synth.dat"), pluginpatches::OscillatorPatch(second));
    ASSERT_TRUE(app->LoadDocument(CString(modulePath.c_str())));
    EXPECT_NE(app->OpenDataFile("first", "wav", kReadFlags), nullptr);
    EXPECT_EQ(app->OpenDataFile("second", "wav", kReadFlags), nullptr);
    EXPECT_FALSE(fs::exists(OwnFolder() / "later.dll"));
}

}  // namespace
