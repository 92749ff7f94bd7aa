// Documents that hold the patch-parameter modules and the MIDI Automator
// under their own archive classes load with the document tree alone (no
// engine): each module is of its class, and its parameter plug is bound to
// the patch parameter the document stores for it, with the stored value.

#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/patch_document.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/message_box.h"
#include "tests/support/doc_writer_param_modules.h"
#include "tests/support/plugin_patches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ParamModuleDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

std::string ClassOf(const CObject* object) { return object->GetRuntimeClass()->m_lpszClassName; }

TEST_F(ParamModuleDocuments, EachModuleLoadsAsItsClassWithItsStoredParameter) {
    const std::vector<docwriter::ParamModuleSpec> specs = docwriter::AllParamModuleSpecs();
    const std::vector<uint8_t> bytes = docwriter::WriteParamModulesDocument(specs);
    LoadedPatchDocument document;
    const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
    ASSERT_TRUE(result.ok()) << result.failureText.GetString();
    ASSERT_NE(document.root, nullptr);
    CPatchManager* memory = document.root->GetOwnPatchManager();
    ASSERT_NE(memory, nullptr);

    auto byTitle = [&](const std::string& title) -> CUG* {
        for (POSITION pos = document.root->GetChildren().GetHeadPosition(); pos;) {
            auto* module = dynamic_cast<CUG*>(document.root->GetChildren().GetNext(pos));
            if (module != nullptr && module->GetTitle() == CString(title.c_str())) return module;
        }
        return nullptr;
    };
    for (size_t i = 0; i < specs.size(); ++i) {
        const docwriter::ParamModuleSpec& spec = specs[i];
        SCOPED_TRACE(spec.typeId);
        CUG* module = byTitle(spec.title);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ClassOf(module), spec.className);
        PatchParameter_base* parameter = memory->GetParameter(int32_t(i));
        ASSERT_NE(parameter, nullptr);
        ASSERT_NE(parameter->GetPlug(), nullptr);
        EXPECT_EQ(parameter->GetPlug()->GetModuleObject(), module);
        EXPECT_EQ(parameter->GetName(), CString(spec.title.c_str()));
        if (auto* number = dynamic_cast<PatchParameterFloat*>(parameter))
            EXPECT_FLOAT_EQ(number->GetCurrentValue(), std::stof(spec.valueText));
        else if (auto* list = dynamic_cast<PatchParameterEnum*>(parameter))
            EXPECT_EQ(list->GetCurrentValue(), std::stoi(spec.valueText));
        else
            EXPECT_EQ(parameter->GetValueText(), CString(spec.valueText.c_str()));
    }
    CUG* automator = byTitle("MIDI Automator");
    ASSERT_NE(automator, nullptr);
    EXPECT_EQ(ClassOf(automator), "CMidiAutomator");
}

// The plug-in's synth patch (a MIDI Automator and a "PatchMemFloatIn" in its
// main module, signal modules described by their engine halves) needs no
// engine to be read.
TEST_F(ParamModuleDocuments, TheSynthPatchLoadsWithTheTreeAlone) {
    const std::vector<uint8_t> bytes = pluginpatches::SynthPatch();
    LoadedPatchDocument document;
    const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), document);
    EXPECT_TRUE(result.ok()) << result.failureText.GetString();
}

}  // namespace
