// The face of "Text Entry" on a panel from the shipped skin: an edit box
// showing the current program's text, and beside a file-name input a browse
// button whose face is the built-in bitmap. The browse button asks the
// document's file chooser for the watched parameter's file type, starting
// at its file name, and writes only an accepted choice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/ctl_text.h"
#include "docmodel/document_classes.h"
#include "docmodel/patch_document.h"
#include "panel/controls/browse_button.h"
#include "panel/controls/panel_control_factory.h"
#include "panel/controls/window_controls.h"
#include "panel/layout_groups.h"
#include "panel/module_box.h"
#include "panel/panel_view.h"
#include "params/param_controls.h"
#include "platform/message_box.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "support/shipped_skin_fixture.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/platform/gfx/support/golden.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_controls.h"
#include "tests/support/recorded_chooser.h"

using namespace docwriter;

namespace {

std::string Text(const CString& s) { return std::string(s.GetString()); }

// A main module "Synth" holding one text entry "Name" (class "Ctl_Text")
// with the program texts given, at {10, 10, 110, 30} on the panel.
std::vector<uint8_t> TextEntryDocument(const std::vector<std::string>& texts) {
    // Owns all the records made below, which refer to each other by plain pointers, so it must
    // last until WriteDocument has produced the bytes.
    WriterArena arena;
    WControl* entry = arena.Make<WControl>("Ctl_Text");
    entry->m.docOb.typeId = "Text Entry";
    entry->m.title = "Name";
    entry->c.datatype = 1;
    entry->c.texts = texts;
    entry->c.panelRect = RECT{10, 10, 110, 30};
    WContainer* main = arena.Make<WContainer>();
    main->c.m.docOb.typeId = "Container";
    main->c.m.title = "Synth";
    // The nesting is root, "Synth", "Name"; Load walks down the same path by taking the first
    // child twice.
    main->c.children = {entry};
    WContainer* root = arena.Make<WContainer>();
    root->c.m.docOb.typeId = "Container";
    root->c.m.title = "Root";
    root->c.children = {main};
    DocumentFields d;
    d.root = root;
    return WriteDocument(d);
}

// A text entry whose "Text Out" stands for a wire to a file-name input of
// the type given.
class FileTextEntry : public Ctl_Text {
public:
    explicit FileTextEntry(Module_Info* type, const char* fileType) : Ctl_Text(type), fileType_(fileType) {}
    bool IsFilename() override { return true; }
    CString GetFileType() override { return fileType_; }

private:
    CString fileType_;
};

// The document's file chooser, answered from a script.
class ChooserDocument : public DocumentHost, public testsupport::RecordedChooser {
public:
    // Records the request and takes the reply from the scripted answer, so no dialog opens and a
    // test can check what was asked.
    bool BrowseForFile(bool open, const CString& fileType, CString& fileName) override {
        return Answer(open, fileType, fileName);
    }
};
using Request = testsupport::RecordedChooser::Request;

// A test calls Load, then ReplaceByFileEntry if it needs a file input, then Show. The order
// matters because the view is built from the modules main holds at that moment.
class TextEntryFace : public skintest::ShippedSkinTest {
protected:
    void SetUp() override {
        ShippedSkinTest::SetUp();
        DefaultMessageBoxSink().SetEcho(false);
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        // The factory is a member of the fixture, so the previous one is kept and must be
        // reinstalled before this object dies.
        previousFactory_ = SetParamControlFactory(&factory_);
    }
    // Takes things down in reverse: the view goes while its factory, modules and skin still exist,
    // then the factory is restored, and the base class resets the skin manager last.
    void TearDown() override {
        if (view) view->Close();
        view.reset();
        SetParamControlFactory(previousFactory_);
        ShippedSkinTest::TearDown();
    }
    void Load(const std::vector<std::string>& texts) {
        const std::vector<uint8_t> bytes = TextEntryDocument(texts);
        const PatchLoadResult r = LoadPatchDocument(bytes.data(), bytes.size(), doc);
        ASSERT_TRUE(r.ok()) << r.failureText.GetString();
        // A null position means no children. It turns into a null pointer here, so the assertion
        // reports it instead of GetNextUG being called with it.
        POSITION pos = doc.root->GetFirstUGPosition();
        main = pos ? dynamic_cast<CContainer*>(doc.root->GetNextUG(pos)) : nullptr;
        ASSERT_NE(main, nullptr);
        pos = main->GetFirstUGPosition();
        entry = pos ? dynamic_cast<Ctl_Text*>(main->GetNextUG(pos)) : nullptr;
        ASSERT_NE(entry, nullptr);
        // Makes the scripted chooser the document that browse requests from this panel reach.
        main->SetDocument(&chooser);
    }
    // A text entry standing for one wired to a file input, in place of the
    // loaded one.
    void ReplaceByFileEntry(const char* fileType, const char* text) {
        // The old entry supplies the type and the panel rectangle, so it is deleted only after the
        // new one is set up. From then on entry points to the replacement, and pointers to the
        // loaded one are dead.
        auto* wired = new FileTextEntry(entry->GetType(), fileType);
        main->InsertChild(wired);
        wired->Init(false);
        wired->SetTitle("Name");
        wired->SetRect(VIEW_PANEL, entry->GetRect(VIEW_PANEL));
        wired->SetPatchValueText(0, text);
        entry->Delete();
        entry = wired;
    }
    void Show(int32_t width, int32_t height) {
        // The driver and the view both refer to the window system, so it is made first. The final
        // pump handles the waiting messages, so the panel is painted before a test looks at it.
        system = std::make_unique<WindowSystem>(width, height);
        driver = std::make_unique<HeadlessDriver>(*system);
        view = panel::CreatePanelView(&system->Desktop(), main, {});
        ASSERT_NE(view, nullptr);
        driver->Pump();
    }
    panel::CMyEdit* Edit() {
        // Matches on the watched parameter, so an edit box belonging to something else is not
        // taken for this one. Null if there is none.
        return paneltest::FindFirst<panel::CMyEdit>(view.get(),
                                         [&](panel::CMyEdit* e) { return e->GetWatchedParameter() == entry; });
    }
    // Null when the panel has no browse button, which is what the plain text entry is checked for.
    panel::CMyBrowseButton* Browse() { return paneltest::FindFirst<panel::CMyBrowseButton>(view.get()); }

    // Members are destroyed from the last to the first: the view before the driver and window
    // system, those before the document, and the chooser and factory after it.
    panel::PanelControlFactory factory_;
    ParamControlFactory* previousFactory_ = nullptr;
    ChooserDocument chooser;  // outlives the document
    LoadedPatchDocument doc;
    // Both point into the loaded document and are not owned here.
    CContainer* main = nullptr;
    Ctl_Text* entry = nullptr;
    std::unique_ptr<WindowSystem> system;
    std::unique_ptr<HeadlessDriver> driver;
    std::unique_ptr<panel::CPanelViewWindow> view;
};

TEST_F(TextEntryFace, AloneItIsAnEditBoxShowingTheProgramsText) {
    // An assertion inside Load leaves only Load. This wrapper ends the test as well, which would
    // otherwise go on with null pointers.
    ASSERT_NO_FATAL_FAILURE(Load({"hello", "world"}));
    ASSERT_NO_FATAL_FAILURE(Show(140, 44));
    panel::CMyEdit* edit = Edit();
    ASSERT_NE(edit, nullptr);
    // The first of the two texts, since the document opens on its first program.
    EXPECT_EQ(Text(edit->GetText()), "hello");
    EXPECT_EQ(Browse(), nullptr);
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "text_entry_alone"));
}

TEST_F(TextEntryFace, BesideAFileInputTheBrowseButtonShowsItsBitmapRightOfTheEditBox) {
    ASSERT_NO_FATAL_FAILURE(Load({"x"}));
    ReplaceByFileEntry("wav", "loops\\beat.wav");
    ASSERT_NO_FATAL_FAILURE(Show(160, 44));
    panel::CMyEdit* edit = Edit();
    panel::CMyBrowseButton* browse = Browse();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->GetWatchedParameter(), static_cast<generic_parameter*>(entry));
    EXPECT_EQ(browse->GetStyle() & 0xFFFFFFFFu, panel::kBrowseButtonStyle | 0u);
    RECT e, b;
    edit->GetWindowRect(&e);
    browse->GetWindowRect(&b);
    // A rectangle's right edge is exclusive, so equal values mean that the two windows touch
    // without overlapping.
    EXPECT_EQ(b.left, e.right) << "no gap between the box and the button";
    EXPECT_EQ(b.right - b.left, 20);
    EXPECT_EQ(b.bottom - b.top, 20);

    // The button's face is the bitmap, pixel for pixel.
    CBitmap face;
    ASSERT_TRUE(panel::LoadBitmapResource("IDB_BROWSE_BTNU", face));
    ASSERT_EQ(face.GetWidth(), 20);
    ASSERT_EQ(face.GetHeight(), 20);
    const PixelTarget pixels = face.Target();
    // The mask drops the top byte, leaving the colour. The assertion stops at the first wrong
    // pixel instead of reporting up to 400.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(driver->PixelAt(b.left + x, b.top + y) & 0xFFFFFF, pixels.Get(x, y)) << x << ", " << y;
    // A failed load also clears the bitmap passed in: face was a valid 20 x 20 image until now.
    // The pixel comparison above therefore has to come first.
    EXPECT_FALSE(panel::LoadBitmapResource("IDB_NO_SUCH_BITMAP", face));
    EXPECT_FALSE(face.IsValid());
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "text_entry_browse"));
}

TEST_F(TextEntryFace, TheBrowseButtonAsksForTheParametersTypeAndWritesOnlyAnAcceptedChoice) {
    ASSERT_NO_FATAL_FAILURE(Load({"x"}));
    ReplaceByFileEntry("mid", "songs\\verse.mid");
    ASSERT_NO_FATAL_FAILURE(Show(160, 44));
    panel::CMyBrowseButton* browse = Browse();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(Text(browse->GetFileType()), "mid");
    EXPECT_EQ(Text(browse->GetFileName()), "songs\\verse.mid");
    // Taken once and used for all the clicks, as the button stays where it is.
    const POINT at = paneltest::Middle(*browse);

    // The chooser's answer is still empty, which counts as cancelling, so the text must not
    // change.
    driver->Click(at.x, at.y);  // cancelled
    EXPECT_EQ(Text(entry->GetPatchValueText(0)), "songs\\verse.mid");
    chooser.answer = "songs\\chorus.mid";
    driver->Click(at.x, at.y);
    // Both requests start at the verse: the cancelled one changed nothing, and the second was made
    // before its choice was written.
    EXPECT_EQ(chooser.asked, (std::vector<Request>{{true, "mid", "songs\\verse.mid"},
                                                                    {true, "mid", "songs\\verse.mid"}}));
    EXPECT_EQ(Text(entry->GetPatchValueText(0)), "songs\\chorus.mid");
    ASSERT_NE(Edit(), nullptr);
    // The choice is written to the parameter, and the edit box and the button both follow it from
    // there.
    EXPECT_EQ(Text(Edit()->GetText()), "songs\\chorus.mid");
    EXPECT_EQ(Text(browse->GetFileName()), "songs\\chorus.mid");

    // A change of the text elsewhere is where the next dialog starts.
    entry->SetPatchValueText(0, "songs\\bridge.mid");
    // An empty answer cancels again, so the third click only records where the dialog would start.
    chooser.answer.clear();
    driver->Click(at.x, at.y);
    ASSERT_EQ(chooser.asked.size(), 3u);
    EXPECT_EQ(chooser.asked[2].start, "songs\\bridge.mid");
}

TEST_F(TextEntryFace, ABrowseButtonWithoutAParameterAsksForWaveFilesAndKeepsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Load({"kept"}));
    ASSERT_NO_FATAL_FAILURE(Show(160, 60));
    auto* box = paneltest::FindFirst<panel::Ctl_Wnd>(view.get());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetGroup(), nullptr);
    ::CVisualOb* made = factory_.CreateBrowseButton(nullptr);
    auto* browse = dynamic_cast<panel::CMyBrowseButton*>(made);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(Text(browse->GetFileType()), "wav");
    // Hands the button's lifetime to its parent, so the test does not delete it.
    browse->SetFlags(kVisualOwnedByParent, true);
    factory_.AddChildAt(box->GetGroup(), browse, box->GetGroup()->NextRow(), 0);
    const RECT place{0, 0, 20, 20};  // in the group's top-left corner, over the title
    // The qualified name calls CWndOb's version directly and bypasses any override in the button's
    // class.
    browse->panel::CWndOb::SetRect(&place);
    // The panel is already open, so an element added now has to be opened by hand before it has a
    // window to click.
    browse->Open();
    driver->Pump();
    ASSERT_NE(browse->GetSafeHwnd(), nullptr);
    chooser.answer = "beat.wav";
    const POINT at = paneltest::Middle(*browse);
    driver->Click(at.x, at.y);
    // No file has been chosen yet, so the dialog starts with an empty name.
    EXPECT_EQ(chooser.asked, (std::vector<Request>{{true, "wav", ""}}));
    EXPECT_EQ(Text(browse->GetFileName()), "beat.wav");
    // The entry on the same panel keeps its text, so the choice went no further than the button.
    EXPECT_EQ(Text(entry->GetPatchValueText(0)), "kept");
}

}  // namespace
