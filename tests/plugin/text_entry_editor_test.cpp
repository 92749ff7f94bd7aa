// "Text Entry" through the plug-in with its editor open on the headless
// presenter: a text typed into the entry's edit box and committed becomes
// the control's text for the program and reaches the engine twin's "Text
// Out" through the queue; a program change recalls each program's text and
// redraws it; the face holds a browse button exactly while "Text Out" feeds
// a file-name input, and the file dialog's choice becomes the text. Titled
// "Program Name" the entry lists the programs' texts.
#include "docmodel/container.h"
#include "docmodel/ctl_text.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "engine/graph_build.h"
#include "modules/dsp/dsp_modules.h"
#include "modules/dsp/ug_panel_controls.h"
#include "panel/controls/browse_button.h"
#include "panel/controls/window_controls.h"
#include "panel/layout_groups.h"
#include "panel/wavequill_view_vst.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/win/headless.h"
#include "plugin/app_file_services.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/plugin/started_effect.h"
#include "tests/support/plugin_patches.h"
#include "tests/support/recorded_chooser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const CString& s) { return std::string(s.GetString()); }

// Counts the face rebuilds a control asks its container for.
class RebuildLog : public Notifiable {
public:
    RebuildLog(CContainer* container, CControl* control) : container_(container), control_(control) {
        container_->Attach(this);
    }
    ~RebuildLog() override { container_->Detach(this); }
    void OnNotify(Notifier*, int id, void* arg) override {
        if (id == kNotifyModuleChanged && arg == static_cast<void*>(static_cast<CDocOb*>(control_))) ++count;
    }
    int count = 0;

private:
    CContainer* container_;
    CControl* control_;
};

// The plug-in's file dialog answered from a script.
class ScriptedDialog : public FileDialog, public testsupport::RecordedChooser {
public:
    bool Show(bool open, const std::string&, const CString& extension, const CString&, CString& fileName) override {
        return Answer(open, extension, fileName);
    }
};

class TextEntryEditor : public ::testing::Test {
protected:
    // The plug-in registers the document classes and module hooks itself.
    void SetUp() override { DefaultMessageBoxSink().SetEcho(false); }
    void Start(const std::vector<uint8_t>& document) {
        ASSERT_NO_FATAL_FAILURE(run.Start(document, "Text"));
        effect = run.effect.get();
        main = dynamic_cast<CContainer*>(effect->GetMainModule());
        ASSERT_NE(main, nullptr);
        for (POSITION p = main->GetFirstUGPosition(); p;)
            if (auto* t = dynamic_cast<Ctl_Text*>(main->GetNextUG(p))) entry = t;
        ASSERT_NE(entry, nullptr);
    }
    void OpenEditor() {
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        view = &effect->GetVstEditor()->GetView();
        ASSERT_NE(view->GetWindowSystem(), nullptr);
        driver = std::make_unique<HeadlessDriver>(*view->GetWindowSystem());
        driver->Pump();
    }
    void TearDown() override {
        driver.reset();
        run.Stop();
    }
    void Play(int blocks) { run.Play(blocks); }
    // A new module of the type in the main module, placed as a user places
    // one.
    CUG* AddModule(const char* typeId) {
        Module_Info* type = GetModuleDatabase().FindModule(typeId);
        auto* module = type != nullptr ? dynamic_cast<CUG*>(CUG::Create(type)) : nullptr;
        if (module == nullptr) return nullptr;
        main->InsertChild(module);
        module->Init(false);
        return module;
    }
    std::string TwinText() {
        auto* twin = dynamic_cast<ug_text_entry*>(entry->GetUg());
        return twin != nullptr ? Text(twin->text) : "<no twin>";
    }
    panel::CVisualOb* Panel() { return view != nullptr ? view->GetPanelView() : nullptr; }
    panel::CMyEdit* Edit() {
        for (panel::CMyEdit* e : paneltest::FindAll<panel::CMyEdit>(Panel()))
            if (e->GetWatchedParameter() == entry) return e;
        return nullptr;
    }
    panel::CMyBrowseButton* Browse() {
        for (panel::CMyBrowseButton* b : paneltest::FindAll<panel::CMyBrowseButton>(Panel()))
            if (b->GetWatchedParameter() == entry) return b;
        return nullptr;
    }
    void Type(const std::string& keys) {
        for (char c : keys) driver->Char(UINT(static_cast<unsigned char>(c)));
    }

    plugintest::StartedEffect run;
    WqVst* effect = nullptr;
    CContainer* main = nullptr;
    Ctl_Text* entry = nullptr;
    CWavequillViewVST* view = nullptr;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(TextEntryEditor, ATypedTextCommittedByReturnOrByLeavingReachesTheTwinAndEachProgramKeepsItsOwn) {
    pluginpatches::PatchOptions options;
    options.programCount = 4;
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::TextEntryPatch(options, "Name", {"alpha", "beta"})));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    Play(2);
    EXPECT_EQ(TwinText(), "alpha");
    panel::CMyEdit* edit = Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Text(edit->GetText()), "alpha");
    EXPECT_EQ(Browse(), nullptr) << "no browse button while Text Out feeds nothing";

    // Typing goes in at the caret (the click beyond the text puts it at
    // the end); nothing is written before the commit.
    const POINT at = paneltest::Middle(*edit);
    driver->Click(at.x, at.y);
    Type("gamma");
    EXPECT_EQ(Text(edit->GetText()), "alphagamma");
    EXPECT_EQ(Text(entry->GetPatchValueText(0)), "alpha");
    driver->KeyDown(VK_RETURN);  // as the keyboard delivers Return
    driver->Char(13);
    driver->KeyUp(VK_RETURN);
    EXPECT_EQ(Text(entry->GetPatchValueText(0)), "alphagamma");
    EXPECT_EQ(Text(entry->GetPatchValueText(1)), "beta");
    Play(2);
    EXPECT_EQ(TwinText(), "alphagamma");

    // Program 1: its own text shows; an edit committed by the focus leaving
    // (a click on the panel beside the entry) is program 1's alone.
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    driver->Pump();
    EXPECT_EQ(Text(edit->GetText()), "beta");
    Play(2);
    EXPECT_EQ(TwinText(), "beta");
    driver->Click(at.x, at.y);
    Type("delta");
    driver->Click(300, 250);
    EXPECT_EQ(Text(entry->GetPatchValueText(1)), "betadelta");
    Play(2);
    EXPECT_EQ(TwinText(), "betadelta");

    // Back and forth: each program's text is recalled and redrawn.
    const struct {
        int program;
        const char* text;
    } recalls[] = {{0, "alphagamma"}, {2, ""}, {1, "betadelta"}};
    for (const auto& r : recalls) {
        SCOPED_TRACE(r.program);
        effect->dispatcher(effSetProgram, 0, r.program, nullptr, 0.0f);
        driver->Pump();
        EXPECT_EQ(Text(edit->GetText()), r.text);
        Play(2);
        EXPECT_EQ(TwinText(), r.text);
    }

    // Leaving without typing writes nothing.
    driver->Click(at.x, at.y);
    driver->Click(300, 250);
    EXPECT_EQ(Text(entry->GetPatchValueText(1)), "betadelta");
}

TEST_F(TextEntryEditor, BesideAWavePlayersFileNameTheBrowseButtonsChoiceBecomesTheText) {
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::TextEntryPatch({}, "File Name", {"loop.wav"}, true)));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NE(Edit(), nullptr);
    panel::CMyBrowseButton* browse = Browse();
    ASSERT_NE(browse, nullptr);
    // The edit box and the button share one row of a gapless group.
    auto* group = dynamic_cast<panel::CGroup*>(browse->panel::CVisualOb::GetParent());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Edit()->panel::CVisualOb::GetParent(), group);
    ASSERT_EQ(group->ColumnWidths().size(), 2u);
    RECT editRect, buttonRect;
    Edit()->GetWindowRect(&editRect);
    browse->GetWindowRect(&buttonRect);
    EXPECT_EQ(buttonRect.left, editRect.right);
    EXPECT_EQ(buttonRect.right - buttonRect.left, 20);
    EXPECT_EQ(Text(browse->GetFileType()), "wav");
    EXPECT_EQ(Text(browse->GetFileName()), "loop.wav");

    ScriptedDialog dialog;
    SetFileDialog(&dialog);
    const POINT at = paneltest::Middle(*browse);
    driver->Click(at.x, at.y);  // cancelled
    dialog.answer = run.folder.File("drums.wav");
    driver->Click(at.x, at.y);
    SetFileDialog(nullptr);
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_TRUE(dialog.asked[0].open);
    EXPECT_EQ(dialog.asked[0].type, "wav");
    EXPECT_NE(dialog.asked[0].start.find("loop.wav"), std::string::npos) << dialog.asked[0].start;
    EXPECT_EQ(Text(entry->GetPatchValueText(-1)), run.folder.File("drums.wav"));
    EXPECT_EQ(Text(Edit()->GetText()), run.folder.File("drums.wav"));
    Play(2);
    EXPECT_EQ(TwinText(), run.folder.File("drums.wav"));
}

// Wiring "Text Out" while the editor is open: the face is rebuilt with the
// browse button for a file-name input; adopting the file type "xxx" (the
// type a new entry starts with) rebuilds nothing of its own.
TEST_F(TextEntryEditor, WiringToAFileInputRebuildsTheFaceWithTheBrowseButton) {
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::TextEntryPatch({}, "Name", {"a"})));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NE(Edit(), nullptr);
    ASSERT_EQ(Browse(), nullptr);
    EXPECT_FALSE(entry->IsFilename());
    EXPECT_EQ(Text(entry->GetFileType()), "");
    EXPECT_EQ(Text(entry->GetSizeText()), "xxx");

    // A text input whose file type is "xxx": the wire adopts the input's
    // name (which lays the face out again once) and nothing more.
    CUG* odd = AddModule("Float Adder");
    ASSERT_NE(odd, nullptr);
    auto* oddInput = new CPlugControled(odd, 100, "", "Odd File", DR_IN, DT_TEXT, "xxx");
    odd->AddPlug(oddInput);
    CPlug2* out = entry->FindPlugByName("Text Out");
    ASSERT_NE(out, nullptr);
    {
        RebuildLog log(main, entry);
        ASSERT_NE(out->ConnectTo(oddInput), nullptr);
        EXPECT_EQ(log.count, 1);
    }
    EXPECT_EQ(Text(entry->GetSizeText()), "xxx");
    EXPECT_EQ(Text(entry->GetName()), "Odd File");
    out->DisconnectAll();
    driver->Pump();

    // A Wave Player's "File Name": the type "wav" lays the face out again.
    CUG* player = AddModule("Wave Player");
    ASSERT_NE(player, nullptr);
    CPlug2* fileName = player->FindPlugByName("File Name");
    ASSERT_NE(fileName, nullptr);
    {
        RebuildLog log(main, entry);
        ASSERT_NE(out->ConnectTo(fileName), nullptr);
        EXPECT_EQ(log.count, 2);
    }
    driver->Pump();
    EXPECT_TRUE(entry->IsFilename());
    EXPECT_EQ(Text(entry->GetFileType()), "wav");
    EXPECT_EQ(Text(entry->GetSizeText()), "wav");
    ASSERT_NE(Edit(), nullptr);
    ASSERT_NE(Browse(), nullptr);
    EXPECT_EQ(Text(Browse()->GetFileType()), "wav");

    // Unwired again: the next layout has the edit box alone.
    out->DisconnectAll();
    entry->SetSizeText("");
    driver->Pump();
    EXPECT_NE(Edit(), nullptr);
    EXPECT_EQ(Browse(), nullptr);
}

TEST_F(TextEntryEditor, OnlyANewFileTypeLaysTheFaceOutAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::TextEntryPatch({}, "Name", {"a"})));
    RebuildLog log(main, entry);
    const struct {
        const char* type;
        int rebuilds;
    } steps[] = {{"xxx", 0}, {"wav", 1}, {"wav", 1}, {"mid", 2}, {"", 3}, {"", 3}, {"xxx", 4}};
    for (const auto& s : steps) {
        entry->SetSizeText(s.type);
        EXPECT_EQ(log.count, s.rebuilds) << s.type;
        EXPECT_EQ(Text(entry->GetSizeText()), s.type);
    }
}

TEST_F(TextEntryEditor, TitledProgramNameItListsTheProgramsTexts) {
    pluginpatches::PatchOptions options;
    options.programCount = 3;
    ASSERT_NO_FATAL_FAILURE(Start(pluginpatches::TextEntryPatch(options, "Program Name", {"A", "B", "C"})));
    ASSERT_EQ(entry->GetPatchCount(), 128);
    const CString list = entry->GetEnumList();
    EXPECT_EQ(Text(list.Left(9)), "=0,A,B,C,");
    int commas = 0;
    for (int i = 0; i < list.GetLength(); ++i) commas += list[i] == ',';
    EXPECT_EQ(commas, 128) << "one entry per program after the first";
    EXPECT_EQ(entry->GetMaxValue(), 127);

    // One program kept: the one text, and 0 as the largest value.
    CPlug2* ignore = entry->FindPlugByName("Ignore Program Change");
    ASSERT_NE(ignore, nullptr);
    ignore->SetDefaultValueText("1");
    ASSERT_EQ(entry->GetPatchCount(), 1);
    EXPECT_EQ(Text(entry->GetEnumList()), "=0,A");
    EXPECT_EQ(entry->GetMaxValue(), 0);

    // A control that keeps three programs lists exactly their texts.
    class ThreePrograms : public Ctl_Text {
    public:
        explicit ThreePrograms(Module_Info* type) : Ctl_Text(type) {
            SetKeptProgramCount(3);
            SetDatatype(DT_CONTROL_TEXT);
        }
    };
    auto* three = new ThreePrograms(entry->GetType());
    main->InsertChild(three);
    three->Init(false);
    three->SetTitle("Program Name");
    for (int p = 0; p < 3; ++p) three->SetPatchValueText(p, CString(std::string(1, char('A' + p)).c_str()));
    ASSERT_EQ(three->GetPatchCount(), 3);
    EXPECT_EQ(Text(three->GetEnumList()), "=0,A,B,C");
    EXPECT_EQ(three->GetMaxValue(), 2);

    // Any other title: no list, and the default largest value.
    entry->SetTitle("Name");
    EXPECT_EQ(Text(entry->GetEnumList()), "");
    EXPECT_EQ(entry->GetMaxValue(), 0);
}

}  // namespace
