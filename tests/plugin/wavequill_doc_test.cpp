// The document of the plug-in: finding the patch (the resource section of
// the plug-in's own file, else the ".dat" file beside it), the load's
// failures (no data, a newer document, a damaged one), the main module and
// the document-wide settings, new and closed documents.
#include "plugin/wavequill_doc.h"

#include "docmodel/utilities.h"
#include "platform/file_system.h"
#include "tests/docmodel/container_test_util.h"
#include "plugin/app_file_services.h"
#include "tests/plugin/plugin_test_util.h"

namespace plugintest {
namespace {

using namespace docwriter;
using d3test::MakeContainer;
using d3test::MakeModule;

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new d3test::ContainerTestEnvironment);

// A current document whose root "Main" holds, in file order, the modules
// "First" (enabled), "Second" (enabled) and "Third" (disabled); the root
// lists them in the reverse order, so the main module is "Second".
std::vector<uint8_t> PatchDocument(const std::string& uniqueId, const std::string& vendor,
                                   int32_t version = kCurrentVersion, const char* extraEmbeddedName = nullptr) {
    // The writer's tree is linked by raw pointers into nodes the arena hands out, so the arena has
    // to live until WriteDocument has turned the tree into bytes.
    WriterArena arena;
    DocumentFields d;
    d.version = version;
    d.uniqueIdText = uniqueId;
    d.vendorText = vendor;
    // The flag word, program count and mono setting differ from what a document without them gives
    // (0, 16 and true in the old-document test), so a load that dropped one of them would show.
    d.flagWord = 9;
    d.programCount = 32;
    d.canMono = 0;
    d.panelWidth = 640;
    d.panelHeight = 480;
    // The embedded file's name is the caller's, while its content is fixed at three bytes; the
    // sample test checks that length.
    if (extraEmbeddedName) {
        WEmbeddedFile* file = arena.Make<WEmbeddedFile>();
        file->name = extraEmbeddedName;
        file->data = {1, 2, 3};
        d.embeddedFiles = {file};
    }
    WContainer* root = MakeContainer(arena, "Main", version);
    auto first = MakeModule(arena, "First", version);
    auto second = MakeModule(arena, "Second", version);
    auto third = MakeModule(arena, "Third", version);
    // Disabling the last module in file order makes the main-module choice visible: a search from
    // the end that ignored the flag would give "Third", and a search from the start would give
    // "First".
    third.module->m.disabled = 1;
    root->c.children = {first.module, second.module, third.module};
    d.root = root;
    return WriteDocument(d);
}

class PluginDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The module path and the message box records live outside the fixture, so both are set
        // afresh here; otherwise a box left by an earlier test would break the checks on Boxes().
        SetOwnModulePathForTesting(modulePath);
        DefaultMessageBoxSink().Clear();
    }
    void TearDown() override { SetOwnModulePathForTesting(""); }

    std::vector<MessageBoxRecord> Boxes() const { return DefaultMessageBoxSink().Records(); }

    // Declaration order matters from here on: both paths are built from the folder, and the
    // document takes a pointer to the application, so the application must be constructed before
    // it and destroyed after it.
    ScratchFolder folder;
    const std::string modulePath = folder.File("Organ.so");
    const std::string dataPath = folder.File("Organ.dat");
    RecordingApplication app;
    CWavequillDocVST doc{&app};
};

TEST_F(PluginDocumentTest, DataFileBesideThePlugInLoadsWithItsSettingsAndMainModule) {
    WriteBytes(dataPath, PatchDocument("WQab", "Acme", kCurrentVersion, "x\\filter.dll"));

    // Nothing was written at the module path, so there is no resource to find and the load goes on
    // to Organ.dat, the module's name with its extension replaced.
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetTitle(), "Main");
    CUG* main = doc.GetMainModule();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetTitle(), "Second");
    EXPECT_EQ(doc.GetUniqueId(), int32_t(MakeFourCC("WQab")));
    EXPECT_EQ(doc.GetVendorText(), "Acme");
    EXPECT_EQ(doc.GetFlagWord(), 9);
    EXPECT_EQ(doc.GetProgramCount(), 32);
    EXPECT_FALSE(doc.GetCanMono());
    EXPECT_EQ(doc.GetPanelWidth(), 640);
    EXPECT_EQ(doc.GetPanelHeight(), 480);
    // Editing-mode items stay empty in the plug-in.
    EXPECT_TRUE(doc.GetProductText().IsEmpty());
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.GetFileVersion(), 95710);
    // The application is told of the embedded file under its stored name, folder and backslash
    // included.
    EXPECT_EQ(app.fileNames, std::vector<std::string>{"x\\filter.dll"});
    EXPECT_TRUE(Boxes().empty());
    // The root is linked to this document.
    EXPECT_EQ(doc.GetRoot()->GetOwnDocument(), &doc);
}

TEST_F(PluginDocumentTest, EmbeddedSamplesOfTheDocumentOpenThroughTheApplication) {
    WriteBytes(dataPath, PatchDocument("WQab", "Acme", kCurrentVersion, "drums\\Kick.wav"));
    // Real file services take the place of the recording application, and they are declared before
    // the document that points to them so that they outlive it.
    AppFileServices services;
    CWavequillDocVST withServices(&services);
    ASSERT_TRUE(withServices.LoadPluginData(GetOwnModulePath().c_str()));
    // Stored as "drums\Kick.wav" and asked for as "kick" with type "wav": the lookup must
    // disregard the folder and the letter case and add the extension itself.
    auto file = services.OpenDataFile("kick", "wav", CFile::modeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), 3u);
}

TEST_F(PluginDocumentTest, MainModuleIsNullWithoutAnEnabledModule) {
    WriterArena arena;
    DocumentFields d;
    WContainer* root = MakeContainer(arena, "Main", kCurrentVersion);
    auto off = MakeModule(arena, "Off", kCurrentVersion);
    off.module->m.disabled = 1;
    root->c.children = {off.module};
    d.root = root;
    WriteBytes(dataPath, WriteDocument(d));
    // Having no enabled module is not a load error: the load succeeds, and a caller has to check
    // the main module for null separately.
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetMainModule(), nullptr);
    EXPECT_EQ(CWavequillDocVST().GetMainModule(), nullptr);  // no root at all
}

TEST_F(PluginDocumentTest, OldDocumentsGiveTheDefaults) {
    // Version 55 stores no unique id, program count, flag word or can-mono.
    WriterArena arena;
    DocumentFields d;
    d.version = 55;
    WContainer* root = MakeContainer(arena, "Main", 55);
    root->c.m.legacyType = 3;
    d.root = root;
    WriteBytes(dataPath, WriteDocument(d));
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    // Without a stored id the document reports this fixed value, not zero.
    EXPECT_EQ(doc.GetUniqueId(), int32_t(0x20202020));
    EXPECT_EQ(doc.GetProgramCount(), 16);
    EXPECT_EQ(doc.GetFlagWord(), 0);
    EXPECT_TRUE(doc.GetCanMono());
    // The file was written as version 55, yet 95710 is reported after the load, so this getter
    // does not tell which version the file on disk had.
    EXPECT_EQ(doc.GetFileVersion(), 95710);
}

TEST_F(PluginDocumentTest, MissingDataFileIsReportedWithItsNameAndPath) {
    // Neither the module file nor the data file has been written, so both places to look come up
    // empty.
    ASSERT_FALSE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text.GetString()), "Organ: Can't find plugin data file. (" + dataPath + ")");
    // The mask keeps the icon bits of the message box type, so the check does not depend on which
    // buttons the box has.
    EXPECT_EQ(boxes[0].type & 0xF0u, unsigned(MB_ICONWARNING));
}

TEST_F(PluginDocumentTest, NewerDocumentIsRefusedWithItsVersion) {
    // 95711 is one above the 95710 that the document reports as its own version, the smallest step
    // that must be refused. The message shows it with the last two digits as decimals: 95711
    // becomes V957.11.
    WriteBytes(dataPath, PatchDocument("WQab", "Acme", 95711));
    ASSERT_FALSE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetFileVersion(), 95710);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Load Cancelled.  File created by a newer version of Wavequill (V957.11). "
                             "See Wavequill web site for latest version.");
    EXPECT_EQ(boxes[0].type & 0xF0u, unsigned(MB_ICONINFORMATION));
    EXPECT_TRUE(app.fileNames.empty());
}

TEST_F(PluginDocumentTest, ResourceOfThePlugInWinsOverTheDataFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "writes the resource as the Linux build keeps it (an ELF section); the DLL's own resource is "
                    "tested through the plug-in";
#endif
    std::vector<uint8_t> embedded = PatchDocument("WQrs", "FromResource");
    // Scrambling works in place, and the load undoes it when it reads the section, so the bytes
    // must be scrambled before they are wrapped in the ELF file.
    ScrambleResourceBytes(embedded.data(), embedded.size());
    WriteBytes(modulePath, ElfWithSection(".wq1.165", embedded));
    // The data file is valid too but has another id and vendor, so the values read below tell
    // which of the two sources was used.
    WriteBytes(dataPath, PatchDocument("WQdt", "FromDataFile"));

    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetVendorText(), "FromResource");
    EXPECT_EQ(doc.GetUniqueId(), int32_t(MakeFourCC("WQrs")));
    ASSERT_NE(doc.GetMainModule(), nullptr);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PluginDocumentTest, ResourceIsReadUnscrambled) {
#if defined(_WIN32)
    GTEST_SKIP() << "writes the resource as the Linux build keeps it (an ELF section); the DLL's own resource is "
                    "tested through the plug-in";
#endif
    // The resource holds the scrambled bytes: the plain document stored as
    // the resource does not read.
    const std::vector<uint8_t> plain = PatchDocument("WQrs", "FromResource");
    std::vector<uint8_t> twice = plain;
    ScrambleResourceBytes(twice.data(), twice.size());
    // Without this check a scramble that changed nothing would also pass the round trip below.
    EXPECT_NE(twice, plain);
    // Scrambling is its own inverse, which is why the tests can prepare a resource with the same
    // function that restores it.
    ScrambleResourceBytes(twice.data(), twice.size());
    EXPECT_EQ(twice, plain);

    // The load scrambles these plain bytes instead of restoring them, so what it parses is no
    // document. No data file exists here that could make the load succeed.
    WriteBytes(modulePath, ElfWithSection(".wq1.165", plain));
    EXPECT_FALSE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

TEST_F(PluginDocumentTest, OtherSectionsDoNotCountAsTheResource) {
#if defined(_WIN32)
    GTEST_SKIP() << "writes the resource as the Linux build keeps it (an ELF section); the DLL's own resource is "
                    "tested through the plug-in";
#endif
    // The section name differs from the resource's in its last digit alone, so a match on a prefix
    // would pick up these three bytes and fail the load.
    WriteBytes(modulePath, ElfWithSection(".wq1.166", {1, 2, 3}));
    WriteBytes(dataPath, PatchDocument("WQdt", "FromDataFile"));
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    EXPECT_EQ(doc.GetVendorText(), "FromDataFile");
}

TEST_F(PluginDocumentTest, DamagedDocumentFailsCleanlyAndDropsThePreviousRoot) {
    const std::vector<uint8_t> good = PatchDocument("WQab", "Acme", kCurrentVersion, "a.wav");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool asResource;
    };
    const Case cases[] = {
        {"empty file", {}, false},
        {"version only", std::vector<uint8_t>(good.begin(), good.begin() + 4), false},
        {"cut inside the root", std::vector<uint8_t>(good.begin(), good.end() - 12), false},
        {"cut half way", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), false},
        {"garbage", std::vector<uint8_t>(200, 0xEE), false},
        {"resource cut inside the root", std::vector<uint8_t>(good.begin(), good.end() - 12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(_WIN32)
        if (c.asResource) continue;  // the resource as an ELF section is the Linux build's
#endif
        // Removes a plug-in file that an earlier case may have left, since its resource would win
        // over the good data file. Removing a file that does not exist is no error.
        std::filesystem::remove(modulePath);
        WriteBytes(dataPath, good);
        app.fileNames.clear();
        // Each case starts from a successful load, so that a root exists for the failing load to
        // drop.
        ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
        // The good load has just reported "a.wav"; clearing the list again leaves only what the
        // damaged load reports.
        app.fileNames.clear();
        if (c.asResource) {
            std::vector<uint8_t> scrambled = c.bytes;
            ScrambleResourceBytes(scrambled.data(), scrambled.size());
            // The good data file is still in place for this case, so the failure expected below
            // also shows that a damaged resource does not fall back to the data file.
            WriteBytes(modulePath, ElfWithSection(".wq1.165", scrambled));
        } else {
            WriteBytes(dataPath, c.bytes);
        }
        DefaultMessageBoxSink().Clear();
        EXPECT_FALSE(doc.LoadPluginData(modulePath.c_str()));
        EXPECT_EQ(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetMainModule(), nullptr);
        EXPECT_EQ(doc.GetFileVersion(), 95710);
        // A damaged document fails without a message box, unlike a missing data file or a newer
        // document, which show one each; the caller learns of it from the return value.
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(app.fileNames.empty());
    }
}

TEST_F(PluginDocumentTest, StoringArchiveIsRefusedWithTheWriteOnlyError) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    std::unique_ptr<CContainer> root;
    try {
        doc.LoadArchive(ar, root, false);
        // Reached only if the load returns normally. An exception of another type is not caught
        // here and fails the test through the framework.
        ADD_FAILURE() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    // The caller's root pointer must stay empty when the load throws.
    EXPECT_EQ(root, nullptr);
}

TEST_F(PluginDocumentTest, NewAndClosedDocuments) {
    ASSERT_TRUE(doc.NewDocument());
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetTitle(), "Main");
    EXPECT_EQ(doc.GetRoot()->GetOwnDocument(), &doc);
    doc.CloseDocument();
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // The count covers both calls: closing stops the application once, and creating the document
    // did not stop it.
    EXPECT_EQ(app.stopCount, 1);
}

TEST_F(PluginDocumentTest, SnapshotRestoreReplacesTheRoot) {
    WriteBytes(dataPath, PatchDocument("WQab", "Acme"));
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    // A snapshot of a root holding the one module "Saved" (the tree's
    // classes only load here, so the test writes the snapshot bytes).
    WriterArena arena;
    WContainer* saved = MakeContainer(arena, "Main", kCurrentVersion);
    saved->c.children = {MakeModule(arena, "Saved", kCurrentVersion).module};
    // A snapshot is the root's tree alone, without the document-wide fields that WriteDocument
    // puts in a patch.
    std::vector<uint8_t> bytes = WriteRoot(*saved);
    CMemFile snapshot(bytes.data(), unsigned(bytes.size()));
    // Kept just to compare addresses; the restore replaces this tree, so the pointer must not be
    // followed afterwards.
    CContainer* before = doc.GetRoot();
    doc.RestoreSnapshot(snapshot);
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_NE(doc.GetRoot(), before);
    EXPECT_EQ(doc.GetRoot()->GetOwnDocument(), &doc);
    ASSERT_NE(doc.GetMainModule(), nullptr);
    EXPECT_EQ(doc.GetMainModule()->GetTitle(), "Saved");

    // A damaged snapshot keeps the tree.
    CContainer* kept = doc.GetRoot();
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 8);
    CMemFile damaged(cut.data(), unsigned(cut.size()));
    // A failed restore differs from a failed LoadPluginData, which leaves no root: here the tree
    // restored before stays in place, at the same address.
    doc.RestoreSnapshot(damaged);
    EXPECT_EQ(doc.GetRoot(), kept);
}

// The handler is a plain function with no access to the fixture, so visits are gathered in a
// global that the test has to clear before use.
std::vector<CDocOb*> g_visited;
void RecordVisit(CDocOb* object) { g_visited.push_back(object); }

TEST_F(PluginDocumentTest, FileUpdateVisitsTheRootAndItsChildren) {
    WriteBytes(dataPath, PatchDocument("WQab", "Acme"));
    ASSERT_TRUE(doc.LoadPluginData(modulePath.c_str()));
    g_visited.clear();
    vi_OnFileUpdate::SetHandler(RecordVisit);
    doc.NotifyFileUpdate();
    // The handler is set on the class and not on this document, so it would stay installed for
    // later tests if it were not taken out.
    vi_OnFileUpdate::SetHandler(nullptr);
    ASSERT_FALSE(g_visited.empty());
    EXPECT_EQ(g_visited.front(), doc.GetRoot());
    // One visit for the root and one for each child: with the three modules PatchDocument writes,
    // 1 + 3 = 4. The disabled module counts as well.
    EXPECT_EQ(g_visited.size(), size_t(1 + doc.GetRoot()->GetChildCount()));
}

}  // namespace
}  // namespace plugintest
