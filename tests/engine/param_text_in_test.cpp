// "Patch Mem - Text in" read from a document that stores it under its own
// class: the text its patch parameter holds reaches "Text Out" in the
// engine, and so does a later change; its "File Dialog" input opens the
// application's file chooser on release.
#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/patch_document.h"
#include "docmodel/patch_param_modules.h"
#include "docmodel/plug2.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/message_box.h"
#include "tests/engine/support/doc_patch_rig.h"
#include "tests/support/doc_writer_param_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using doc_patch_rig::DocPatch;

// A text input that records every text it is told of and the sample.
class text_probe : public ug_base {
public:
    text_probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new text_probe; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(&text, PlugMemberType::Text, "In", DR_IN, DT_TEXT, "", "", 0, "", nullptr));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type) override {
        seen.push_back({time, std::string(text.GetString())});
    }
    CString text;
    std::vector<std::pair<int32_t, std::string>> seen;
};

// Records what the module asks of the application's file chooser.
class ChooserDocument : public DocumentHost {
public:
    bool BrowseForFile(bool open, const CString& fileType, CString& fileName) override {
        asked.push_back({open, std::string(fileType.GetString()), std::string(fileName.GetString())});
        if (answer.empty()) return false;
        fileName = answer.c_str();
        return true;
    }
    struct Request {
        bool open;
        std::string fileType;
        std::string start;
    };
    std::vector<Request> asked;
    std::string answer;  // empty: the user cancels
};

constexpr const char* kStored = "drums\\kick.wav";

class ParamTextIn : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
        const std::vector<uint8_t> bytes =
            docwriter::WriteParamModulesDocument({{"Patch Mem - Text in", "ui_param_text_in", "Sample", kStored}}, false);
        LoadedPatchDocument document;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
        ASSERT_TRUE(result.ok()) << result.failureText.GetString();
        patch.root = std::move(document.root);
        ASSERT_EQ(patch.root->GetChildCount(), 1);
        module = dynamic_cast<ui_param_text_in*>(patch.root->GetChildren().GetHead());
        ASSERT_NE(module, nullptr);
        parameter = dynamic_cast<PatchParameterText*>(patch.Memory()->FindParameterForPlug(module->ParameterPlug()));
        ASSERT_NE(parameter, nullptr);
    }

    // Builds the engine with a probe on "Text Out" and runs one block.
    text_probe* BuildAndRun() {
        patch.Build();
        if (patch.twin == nullptr || module->GetUg() == nullptr) return nullptr;
        auto* probe = new text_probe;
        probe->master = &patch.master;
        probe->CreateDescribedPlugs();
        probe->AllocatePlugStorage();
        patch.twin->AdoptModule(probe);
        ug_base::ConnectPlugs(module->GetUg()->FindPlugByName("Text Out"), probe->GetPlug(0));
        patch.Start();
        patch.Run();
        return probe;
    }

    DocPatch patch;
    ui_param_text_in* module = nullptr;
    PatchParameterText* parameter = nullptr;
};

TEST_F(ParamTextIn, TheStoredTextReachesTextOutAndSoDoesAChange) {
    EXPECT_EQ(std::string(module->Value().GetValue().GetString()), kStored);
    EXPECT_EQ(parameter->GetName(), "Sample");
    text_probe* probe = BuildAndRun();
    ASSERT_NE(probe, nullptr);
    ASSERT_FALSE(probe->seen.empty());
    EXPECT_EQ(probe->seen.back().second, kStored);

    // A new value on the panel side goes through the patch memory to the
    // engine at the next block.
    module->Value().SetValue("drums\\snare.wav");
    const size_t before = probe->seen.size();
    patch.Run();
    ASSERT_GT(probe->seen.size(), before);
    EXPECT_EQ(probe->seen.back().second, "drums\\snare.wav");
}

TEST_F(ParamTextIn, ReleasingFileDialogOpensTheChooserAndTakesTheChoice) {
    ChooserDocument chooser;
    patch.root->SetDocument(&chooser);
    CPlug2* button = module->PlugAt(ui_param_text_in::PN_FILE_DIALOG);
    ASSERT_NE(button, nullptr);

    // Pressing asks nothing; releasing asks once, for an open dialog
    // starting at the current value, with no file type while "Text Out" is
    // unwired. A cancel keeps the value.
    button->SetValueText("1");
    EXPECT_TRUE(chooser.asked.empty());
    button->SetValueText("0");
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_TRUE(chooser.asked[0].open);
    EXPECT_EQ(chooser.asked[0].fileType, "");
    EXPECT_EQ(chooser.asked[0].start, kStored);
    EXPECT_EQ(std::string(module->Value().GetValue().GetString()), kStored);

    // A choice becomes the value, and so the patch parameter's.
    chooser.answer = "loops\\beat.wav";
    button->SetValueText("1");
    button->SetValueText("0");
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_EQ(std::string(module->Value().GetValue().GetString()), "loops\\beat.wav");
    EXPECT_EQ(std::string(parameter->GetValueText().GetString()), "loops\\beat.wav");
    patch.root->SetDocument(nullptr);
}

}  // namespace
