/*
 * Drives the process-wide skin manager through lookup by name and index, image fallback and
 * caching, deferred message boxes, and skins stored inside documents. Each test starts with a
 * reset manager and an empty scratch folder, writes the skin files it needs, then asks the manager
 * or a loaded document for the result. Messages are queued by the skin code and reach the message
 * box sink when ShowPendingSkinMessages runs, so a check on boxes has to flush first. The document
 * tests write bytes with the docwriter records and load them into the same manager, where stored
 * and folder skins meet.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/patch_document.h"
#include "panel/skins/skin_manager.h"
#include "panel/skins/skin_messages.h"
#include "platform/message_box.h"
#include "support/skin_test_support.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_skins.h"

namespace {

using skintest::ScratchFolder;

// The process's manager, emptied and pointed at a scratch skins folder.
class SkinManagerTest : public ::testing::Test {
protected:
    // The old folder is read before the manager is redirected, so that TearDown can restore it.
    // Pending messages are shown first and the sink cleared second; the other way round, messages
    // left by an earlier test would be counted in this one.
    void SetUp() override {
        InstallSkinServices();
        saved_ = GetSkinManager().GetSkinsFolder();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(dir.Prefix());
        ShowPendingSkinMessages();
        DefaultMessageBoxSink().Clear();
    }
    // Runs before the member dir is destroyed, so the manager has dropped its skins and points
    // elsewhere by the time the scratch folder is deleted.
    void TearDown() override {
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(saved_);
        ShowPendingSkinMessages();
        DefaultMessageBoxSink().Clear();
    }
    SkinManager& m() { return GetSkinManager(); }
    // Copies the texts out, so the result survives a later Clear. Messages still pending are not
    // in it.
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) out.push_back(r.text.str());
        return out;
    }

    ScratchFolder dir;
    CString saved_;
};

// A null skin becomes a name of its own, so a failed lookup shows up as a mismatch instead of a
// null dereference.
CString NameOf(SkinInfo* s) { return s ? s->GetName() : CString("(null)"); }

}  // namespace

TEST_F(SkinManagerTest, NamesResolveIgnoringCaseThenByFolderThenToDefault) {
    EXPECT_EQ(m().FindSkin("anything"), nullptr);  // no skins at all

    // Folders are created and looked up in the order given, then name is asked for and must
    // resolve to found.
    struct Case {
        std::vector<std::string> folders;
        const char* name;
        const char* found;
    };
    // Without a "default" folder the first skin made wins: {"a", "b"} with "missing" gives "a".
    // The name ".." does exist on disk as the parent directory, so getting "default" for it shows
    // that it is not followed as a path.
    const Case cases[] = {
        {{"a", "default", "b"}, "Default", "default"},
        {{"a", "default", "b"}, "missing", "default"},
        {{"a", "b"}, "missing", "a"},
        {{"a", "Mine"}, "mine", "mine"},  // the folder found ignoring case
        {{"a", "default"}, "..", "default"},
        {{"a", "default"}, "a/../b", "default"},
    };
    for (const Case& c : cases) {
        // Deleted at the end of each round, so the next round must reset and redirect the manager
        // before it looks anything up.
        ScratchFolder skins;
        for (const std::string& f : c.folders) std::filesystem::create_directories(skins.Path() / f);
        m().Reset();
        m().SetSkinsFolder(skins.Prefix());
        // Each lookup makes that folder's skin, which fixes the order the fallback to the first
        // skin depends on.
        for (const std::string& f : c.folders) m().FindSkin(CString(f));
        EXPECT_EQ(NameOf(m().FindSkin(c.name)).CompareNoCase(c.found), 0) << c.name;
    }

    // Out-of-range indices give the skin "default".
    ScratchFolder skins;
    for (const char* f : {"a", "default", "b"}) std::filesystem::create_directories(skins.Path() / f);
    m().Reset();
    m().SetSkinsFolder(skins.Prefix());
    // The folders "a" and "b" exist on disk but have not been asked for since the reset, so
    // "default" is the first skin made.
    SkinInfo* def = m().FindSkin("default");
    ASSERT_NE(def, nullptr);
    // The two indices just outside the range: one below the first, and the count itself, which is
    // one past the last.
    EXPECT_EQ(m().GetSkinByIndex(-1), def);
    EXPECT_EQ(m().GetSkinByIndex(m().GetSkinCount()), def);
    EXPECT_EQ(m().GetSkinByIndex(0), def);
    // A folder skin is made once.
    EXPECT_EQ(m().FindSkin("A"), m().FindSkin("a"));

    // Enumeration: "global" first, then the folders with indices from 1.
    m().EnumerateSkins();
    // One "global" plus three folders. Enumeration replaces the earlier order: index 0 was
    // "default" and is now "global", so indices taken before the call no longer hold.
    ASSERT_EQ(m().GetSkinCount(), 4);
    EXPECT_EQ(m().GetSkinByIndex(0)->GetName(), "global");
    EXPECT_EQ(m().GetSkinByIndex(1)->GetName(), "a");
    EXPECT_EQ(m().GetSkinByIndex(3)->GetIndex(), 3);
    // Without this flush the next check would pass even if enumeration had queued a message.
    ShowPendingSkinMessages();
    EXPECT_TRUE(Boxes().empty());
    ScratchFolder empty;
    m().SetSkinsFolder(empty.Prefix());
    m().EnumerateSkins();
    ShowPendingSkinMessages();
    ASSERT_EQ(Boxes().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(Boxes()[0].rfind("Error: Can't find the default skin directory.  You may need to re-install Wavequill.  ", 0), 0u);
}

TEST_F(SkinManagerTest, ImagesFallBackToDefaultAndAreCachedPerNameAndKind) {
    // Only "default" has the knob and only "mine" has the face, so the pixel colour tells which
    // folder an image came from.
    dir.Write("default/knob_med.png", skintest::SolidPng(4, 4, 0x00112233));
    dir.Write("mine/face.png", skintest::SolidPng(2, 2, 0x00445566));
    dir.Write("mine/face.txt", std::string("frame_size 2 1\r\n"));
    SkinInfo* mine = m().FindSkin("mine");
    ASSERT_NE(mine, nullptr);

    SkinImageRef knob = mine->GetImage("knob_med", kSkinImageColour);
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->GetPixel(0, 0), 0x00112233u);
    // Cached under the asking skin: the disk is not asked again.
    std::filesystem::remove(dir.Path() / "default" / "knob_med.png");
    // The name now carries an extension the first request lacked, yet the same object comes back:
    // both spellings share one cache entry. With the file gone, a fresh load could not succeed.
    EXPECT_EQ(mine->GetImage("knob_med.bmp", kSkinImageColour), knob);

    // ".bmp" asked, only ".png" there: the PNG. Its description applies.
    SkinImageRef face = mine->GetImage("face.bmp", kSkinImageColour);
    ASSERT_TRUE(face);
    // The image is 2 x 2 and the description sets frames of 2 x 1, so there are 2 / 1 = 2 frames
    // and the last index is 1.
    EXPECT_EQ(face->lastFrame, 1);
    // Another kind is another entry.
    const size_t before = mine->ImageCacheSize();
    SkinImageRef levels = mine->GetImage("face", kSkinImageLevels);
    ASSERT_TRUE(levels);
    EXPECT_NE(levels, face);
    EXPECT_EQ(mine->ImageCacheSize(), before + 1);
    // An element keeps its image when the skin goes.
    m().Reset();
    // The reference held by the test keeps the pixels alive after the reset has destroyed the skin
    // and its cache.
    EXPECT_EQ(face->GetPixel(1, 1), 0x00445566u);
}

TEST_F(SkinManagerTest, AMissingImageIsReportedOnceAndOnlyAfterTheOpen) {
    std::filesystem::create_directories(dir.Path() / "default");
    // Just the two signature bytes of a BMP: the file is found, but reading its header fails.
    dir.Write("mine/broken.bmp", std::string("BM"));
    SkinInfo* mine = m().FindSkin("mine");
    ASSERT_NE(mine, nullptr);
    // Three requests, one of them with an extension, must end in a single box, so the failure is
    // remembered under the name without its extension.
    EXPECT_FALSE(mine->GetImage("nothing", kSkinImageColour));
    EXPECT_FALSE(mine->GetImage("nothing", kSkinImageColour));
    EXPECT_FALSE(mine->GetImage("nothing.png", kSkinImageColour));
    // Nothing is shown while the panel opens.
    EXPECT_TRUE(Boxes().empty());
    ShowPendingSkinMessages();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("Error Loading Image.  Check this file exists: ", 0), 0u) << Boxes()[0];
    // The request went to "mine", but the box names the file in "default", the last folder tried,
    // with ".bmp" added to the bare name.
    EXPECT_NE(Boxes()[0].find("default\\nothing.bmp"), std::string::npos) << Boxes()[0];

    // A damaged BMP: the reader's box, then the image box for the default
    // folder's try; later requests are silent.
    DefaultMessageBoxSink().Clear();
    EXPECT_FALSE(mine->GetImage("broken", kSkinImageColour));
    EXPECT_FALSE(mine->GetImage("broken", kSkinImageColour));
    ShowPendingSkinMessages();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].find("broken.bmp"), std::string::npos);
    EXPECT_NE(Boxes()[1].find("Error Loading Image."), std::string::npos);
}

namespace {

// A document storing the given skins before a root container that uses
// the skin `used`.
std::vector<uint8_t> DocumentWithSkins(const std::vector<docwriter::StoredSkin>& skins, const std::string& used,
                                       int32_t version = docwriter::kCurrentVersion) {
    // The root and the skins are only pointed to or captured by reference below, so the document
    // has to be written before this function returns.
    docwriter::WContainer root;
    root.c.m.title = "Main";
    root.c.m.docOb = docwriter::Typed("Container");
    root.c.skinName = used;
    docwriter::DocumentFields d;
    d.version = version;
    d.root = &root;
    // Stays 1 however many skins are passed; the list itself is written by the callback, which
    // also gets the version because the stored layout depends on it.
    d.embeddedSkins = 1;
    d.writeSkins = [&](CArchive& ar) { docwriter::WriteStoredSkins(ar, version, skins); };
    return docwriter::WriteDocument(d);
}

}  // namespace

TEST_F(SkinManagerTest, StoredSkinsLoadAndResolveBeforeAnyFolder) {
    // The folder's font size is 30 and the stored one 9, so the size read back tells which source
    // was used.
    dir.Write("default/global.txt", std::string("FONT_CATEGORY control_label\r\nfont-size 30\r\n"));
    dir.Write("mine/background.png", skintest::SolidPng(1, 1, 0x00000000));  // a folder of the same name
    docwriter::WSkinImage background;
    background.name = "background";
    background.width = background.height = 2;
    background.png = skintest::SolidPng(2, 2, 0x00ABCDEF);
    background.mode = 0;
    docwriter::WSkinFont label;
    label.category = "control_label";
    label.size = 9;
    label.colour = 0x0000FF;
    // The records are held by pointer and must live until the document is written. The skin is
    // stored as "Mine" and used as "mine", so finding it also depends on ignoring case.
    const std::vector<docwriter::StoredSkin> skins{{"Mine", {&background}, {&label}}};

    LoadedPatchDocument doc;
    const std::vector<uint8_t> bytes = DocumentWithSkins(skins, "mine");
    ASSERT_TRUE(LoadPatchDocument(bytes.data(), bytes.size(), doc).ok());
    ASSERT_TRUE(doc.root);
    SkinInfo* skin = doc.root->GetSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetName(), "Mine");
    SkinImageRef image = skin->GetImage("background", kSkinImageColour);
    ASSERT_TRUE(image);
    // Pixel (1, 1) lies inside the stored 2 x 2 image but outside the folder's 1 x 1 one.
    EXPECT_EQ(image->GetPixel(1, 1), 0x00ABCDEFu);
    EXPECT_EQ(image->mode, 0);
    // The stored category is found before the folder's.
    EXPECT_EQ(skin->GetFontInfo("control_label")->size, 9);

    // A second document storing a skin of that name: the first one stays,
    // images included.
    docwriter::WSkinImage other = background;
    // Only the pixels differ from the first image, so the colour alone shows which document's
    // image survived.
    other.png = skintest::SolidPng(2, 2, 0x00111111);
    LoadedPatchDocument second;
    const std::vector<uint8_t> again = DocumentWithSkins({{"mine", {&other}, {}}}, "MINE");
    ASSERT_TRUE(LoadPatchDocument(again.data(), again.size(), second).ok());
    // The manager was not reset between the loads, so "mine" and "MINE" both meet the existing
    // "Mine" and the second root gets the very same object.
    EXPECT_EQ(second.root->GetSkin(), skin);
    EXPECT_EQ(skin->GetImage("background", kSkinImageColour)->GetPixel(0, 0), 0x00ABCDEFu);
}

TEST_F(SkinManagerTest, DamagedStoredSkinsAreRefused) {
    docwriter::WSkinImage image;
    image.name = "x";
    image.png = skintest::SolidPng(1, 1, 0);
    struct Case {
        const char* what;
        std::vector<docwriter::StoredSkin> skins;
        int32_t version;
    };
    // The same image record twice: the second is a back reference.
    const Case cases[] = {
        {"image listed twice", {{"twice", {&image, &image}, {}}}, docwriter::kCurrentVersion},
    };
    for (const Case& c : cases) {
        LoadedPatchDocument doc;
        const std::vector<uint8_t> bytes = DocumentWithSkins(c.skins, "twice", c.version);
        EXPECT_FALSE(LoadPatchDocument(bytes.data(), bytes.size(), doc).ok()) << c.what;
        // Truncated anywhere inside the skins: refused, never a crash.
        for (size_t cut = 60; cut < bytes.size(); cut += 7) {
            // A new document for each length, so nothing from one partial load carries over to the
            // next. The lengths run 60, 67, 74 and so on.
            LoadedPatchDocument part;
            EXPECT_FALSE(LoadPatchDocument(bytes.data(), cut, part).ok()) << cut;
        }
    }
}

TEST_F(SkinManagerTest, OlderDocumentsStoreExactlyOneSkinWithoutACount) {
    docwriter::WSkinImage image;
    image.name = "background";
    image.width = image.height = 1;
    // A 1 x 1 image takes a single word. No PNG is set here, so the pixel travels as a raw value
    // and must come back unchanged.
    image.words = {0x00010203};
    const int32_t version = 58;
    LoadedPatchDocument doc;
    const std::vector<uint8_t> bytes = DocumentWithSkins({{"old", {&image}, {}}}, "old", version);
    ASSERT_TRUE(LoadPatchDocument(bytes.data(), bytes.size(), doc).ok());
    ASSERT_NE(m().FindSkin("old"), nullptr);
    // The scratch folder is empty, so the image can only have come from the document.
    SkinImageRef im = m().FindSkin("old")->GetImage("background", 0);
    ASSERT_TRUE(im);
    EXPECT_EQ(im->GetPixel(0, 0), 0x00010203u);
}

TEST_F(SkinManagerTest, TheRepositorysDefaultSkinHasWhatThePanelDraws) {
    m().SetSkinsFolder(skintest::RepositorySkinsFolder());
    // An unknown name, so the skin is reached through the same fallback a panel with a missing
    // skin would use.
    SkinInfo* skin = m().FindSkin("no such skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetName(), "default");
    SkinImageRef background = skin->GetImage("background", kSkinImageColour);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->mode, 0);  // tiled
    SkinImageRef lines = skin->GetImage("lines", kSkinImageColour);
    ASSERT_TRUE(lines);
    // The frame image: an odd block with a line thickness beside and below.
    EXPECT_EQ(lines->frameSize.cx % 2, 1);
    // What remains beside the frame is the line thickness. It must be positive and equal in both
    // directions: a 13 x 13 frame in a 15 x 15 image would leave 2 each way.
    EXPECT_GT(lines->GetWidth() - lines->frameSize.cx, 0);
    EXPECT_EQ(lines->GetWidth() - lines->frameSize.cx, lines->GetHeight() - lines->frameSize.cy);
    // Leaves at least one pixel between two runs of segmentCount pixels: with 3 segments an odd
    // frame must be at least 7 wide.
    EXPECT_GT(lines->frameSize.cx, 2 * lines->segmentCount);
    // Compares addresses: a category the skin does not define would yield the shared default entry
    // itself.
    for (const char* category : {"control_label", "module_title", "plug", "control_edit", "switch_label",
                                 "selector_text", "panel_group", "tty", "sdk"})
        EXPECT_NE(skin->GetFontInfo(category), DefaultFontInfo()) << category;
    for (int style = 0; style <= 6; ++style) EXPECT_NE(skin->GetStyleFontInfo(style), DefaultFontInfo()) << style;
    // Flushes first, so an image that failed to load above would be seen here.
    ShowPendingSkinMessages();
    EXPECT_TRUE(Boxes().empty());
}
