// Every module type whose document class exists is stored under the class
// name the catalogue gives it: a document holding one object of the type,
// written under that name, loads as an object of that class; a type whose
// class is not built yet falls back to the generic module, and nothing is
// registered under its name.
#include "docmodel/container.h"
#include "docmodel/doc_ob.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/patch_document.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "tests/plugin/module_hooks.h"
#include "tests/support/stored_patches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks each row of a table of type ids and class names in two ways: the module database makes an
// object directly, then a small document written under the row's class name is loaded and its
// object inspected. The first result decides whether the second step runs. The hooks are
// registered here, during static initialisation, because GoogleTest sets up global environments
// when the tests start to run. GoogleTest takes ownership of the environment, so it must not be
// deleted; the pointer exists just to make the call happen.
[[maybe_unused]] ::testing::Environment* const kDocumentClassHooks =
    ::testing::AddGlobalTestEnvironment(new plugintest::ModuleHooks);

// One expectation. The class name alone does not identify a row, since several types can share a
// class: "Monitor" and "MIDI Monitor" both expect Ctl_tty. Lookups and the search in the loaded
// document therefore go by typeId.
struct CatalogueClass {
    const char* typeId;
    const char* className;
};

// The catalogue's document class of every registered type: the built-in
// table, then the static and record registrations in registration order.
// "Line" is left out: it is the type of wires, whose objects are CLine2.
constexpr CatalogueClass kCatalogueClasses[] = {
    {"Audio Out", "CUG"},
    {"ADSR", "CUG"},
    {"Container", "CContainer"},
    {"IO Mod", "CUG"},
    {"Slider", "Ctl_Slider"},
    {"Text Entry", "Ctl_Text"},
    {"List Entry", "Ctl_Combo"},
    {"MIDI Player", "CUG"},
    {"Midi to CV", "CUG"},
    {"Level Adj", "CUG"},
    {"SV Filter", "CUG"},
    {"VCA", "CUG"},
    {"Drum Trigger", "CUG"},
    {"Patch Select", "Ctl_PatchSel"},
    {"MIDI In", "CUG"},
    {"Delay", "CUG"},
    {"MIDI Adder(obsolete)", "CUG"},
    {"Clipper", "CUG"},
    {"Monitor", "Ctl_tty"},
    {"Filter2 obsolete", "CUG"},
    {"Thrasher", "CUG"},
    {"Switch", "CUG"},
    {"Switch2", "CUG"},
    {"Filter obs", "CUG"},
    {"Inverter", "CUG"},
    {"Sample Player obsolete", "CUG"},
    {"Notesource", "CUG"},
    {"Audio In", "CUG"},
    {"MIDI Out", "CUG"},
    {"Controllers", "CUG"},
    {"VoiceMonitor", "CUG"},
    {"Button", "Ctl_PushButton"},
    {"Z-Filter obsolete", "CUG"},
    {"Panel Group", "CPanelBox2"},
    {"X-Mix", "CUG"},
    {"Pan", "CUG"},
    {"Switch (1->Many)", "CSwitch"},
    {"Switch (Many->1)", "CSwitch"},
    {"VST Plugin", "Ctl_VST_Plugin"},
    {"Peak Follower", "CUG"},
    {"Group", "CUG"},
    {"Step Sequencer", "CStepSeq2"},
    {"Control Group", "control_group_ob"},
    {"Image", "control_ob_bitmap"},
    {"Joystick Image", "control_ob_bitmap_joystick"},
    {"Tinted Image", "control_ob_bitmap_tinted"},
    {"List Entry2", "control_ob_list"},
    {"Text Entry2", "control_ob_text"},
    {"Sub Panel", "CPortal"},
    {"Paged Group", "CTabBox"},
    {"Freq Response Test", "Ctl_FreqResp"},
    {"8 Stage Env", "CUG"},
    {"Float Adder", "CUG"},
    {"MIDI Adder2", "CUG"},
    {"Comparator", "CUG"},
    {"Control Plugs", "CControlPlugs"},
    {"Trigger to MIDI", "CUG"},
    {"Delay2", "CUG"},
    {"Denormal Detector", "CUG"},
    {"Denormal Cleaner", "CUG"},
    {"Multistage Env", "Ctl_Env_Edit"},
    {"Feedback Delay", "CFeedbackDelay"},
    {"1 Pole HP", "CUG"},
    {"1 Pole LP", "CUG"},
    {"All Pass", "CUG"},
    {"Moog Filter", "CUG"},
    {"Parametric EQ", "CUG"},
    {"Fixed Values", "CUG"},
    {"FloatToVolts", "CUG"},
    {"Freq Analyser", "Ctl_FreqAn"},
    {"GenProg", "Ctl_GenProg"},
    {"GenProg Trigger", "CUG"},
    {"Peak Meter", "Ctl_PeakMeter"},
    {"LED Indicator", "Ctl_LED"},
    {"Binary Counter", "CUG"},
    {"Step Counter2", "CUG"},
    {"Step Counter", "CUG"},
    {"Decade Counter", "CUG"},
    {"NOR Gate", "CUG"},
    {"NAND Gate", "CUG"},
    {"XOR Gate", "CUG"},
    {"OR Gate", "CUG"},
    {"AND Gate", "CUG"},
    {"NOT Gate", "CUG"},
    {"Shift Register", "CUG"},
    {"Ceil", "CUG"},
    {"Divide", "CUG"},
    {"Floor", "CUG"},
    {"Multiply", "CUG"},
    {"Subtract", "CUG"},
    {"MIDI Automator", "CMidiAutomator"},
    {"MIDI Automator Output", "CUG"},
    {"MIDI Filter", "CUG"},
    {"KeyBoard", "Ctl_Keyboard2"},
    {"MIDI Monitor", "Ctl_tty"},
    {"MIDI Recorder", "CUG"},
    {"Monostable", "CUG"},
    {"Ring Modulator", "CUG"},
    {"Soundfont Oscillator", "Cosc_sf"},
    {"Oscillator", "CUG"},
    {"Phase Dist Osc", "CUG"},
    {"PatchMemListIn2", "ui_param_enum_in2"},
    {"PatchMemFloatIn", "ui_param_float_in2"},
    {"Patch Mem - Text in", "ui_param_text_in"},
    {"Plugin", "CUG"},
    {"Quantiser", "CUG"},
    {"random", "CUG"},
    {"Rectifier", "CUG"},
    {"Sample and Hold", "CUG"},
    {"Soundfont Player", "Ctl_SamplePlay2"},
    {"Sound In", "CUG"},
    {"Sound Out", "CUG"},
    {"Drum Sequencer", "CDrumSeq"},
    {"OS Command", "CUG"},
    {"1 KHz Tone", "CUG"},
    {"Voice Combiner", "CUG"},
    {"Volt Meter", "Ctl_VoltMeter"},
    {"Voltage To List", "CUG"},
    {"VoltsToFloat", "CUG"},
    {"VST Input", "CUG"},
    {"VST Output", "CUG"},
    {"Wave Player", "CUG"},
    {"Wave Recorder", "CUG"},
    {"WaveShaper", "Ctl_WaveShape"},
    {"WaveShaper2", "Ctl_WaveShape2"},
    {"UiAnimationScaleDb", "ui_animation_scaler_db"},
    {"Image to Frame", "ui_bitmap_frame"},
    {"Bool Splitter", "ui_bool_splitter"},
    {"Bools to List", "ui_bools_to_enum"},
    {"List To Bools", "ui_enum_to_bools"},
    {"UiFloatScaler", "ui_float_scaler"},
    {"Float To Bool", "ui_float_to_bool"},
    {"Increment", "ui_incrementor"},
    {"Increment2", "ui_incrementor2"},
    {"Int to List", "ui_int_to_list"},
    {"PatchMemListIn_B", "ui_param_enum_in_B"},
    {"Patch Parameter - Level Out", "ui_param_float_out"},
    {"PatchMemFloatOut", "ui_param_float_out2"},
    {"PatchMemFloatOutB", "ui_param_float_out_b"},
    {"Spring", "ui_spring"},
    {"System Command2", "ui_system_command"},
    {"Text To Float", "ui_text_to_float"},
};

// The object of the type among the root's children.
CDocOb* FindChildOfType(CContainer* root, const std::string& typeId) {
    // Looks at the direct children in order and returns the first match, without descending into
    // nested containers. A child may have no type, so the pointer is tested before its id is read.
    // Ids are compared as strings, by content and case.
    it_doc_ob it(root);
    for (it.First(); !it.IsDone(); it.Next()) {
        Module_Info* type = it.Current()->GetType();
        if (type != nullptr && std::string(type->GetId().GetString()) == typeId) return it.Current();
    }
    // No match is reported as null, which the caller has to test before using the result.
    return nullptr;
}

// Rows are independent: each makes its own object and, if the class exists, its own document.
// Failed EXPECT checks let the remaining rows run, while a failed ASSERT ends the test at that
// row.
TEST(DocumentClasses, EveryTypeWithAClassOfItsOwnLoadsUnderTheCatalogueName) {
    RecordingMessageBoxSink boxes;
    boxes.SetEcho(false);
    SetMessageBoxSink(&boxes);
    for (const CatalogueClass& row : kCatalogueClasses) {
        SCOPED_TRACE(std::string(row.typeId) + " as " + row.className);
        // Establishes that the type is registered first, so that a missing object further down
        // means its class is not built, not that the id is unknown.
        ASSERT_NE(GetModuleDatabase().FindModule(row.typeId), nullptr);
        std::unique_ptr<CDocOb> made(GetModuleDatabase().CreateDocumentObject(row.typeId));
        // A null object becomes an empty name, so the comparison below treats it as a mismatch
        // without dereferencing it.
        const std::string madeClass = made != nullptr ? made->GetRuntimeClass()->m_lpszClassName : "";
        // For "Slider", a made class of "Ctl_Slider" goes on to the document, "CUG" or no object
        // enters this branch, and another class such as "Ctl_Text" enters it and fails. Rows that
        // expect "CUG" match the generic module and so go through loading too.
        if (madeClass != row.className) {
            // Not built yet: the generic module (or, for a record, no
            // object at all), and no archive class of that name.
            EXPECT_TRUE(madeClass == "CUG" || madeClass.empty()) << madeClass;
            // Catches a class that is registered while its type still makes the generic module.
            // With a shared class this ties the rows together: once CSwitch is registered, both
            // "Switch" types that name it must create it.
            EXPECT_EQ(CRuntimeClass::FromName(row.className), nullptr);
            continue;
        }
        const std::vector<uint8_t> bytes = storedpatches::SingleObjectDocument(row.typeId, row.className);
        // Fresh for each row, so an object from an earlier document cannot satisfy the search.
        LoadedPatchDocument loaded;
        const PatchLoadResult result = LoadPatchDocument(bytes.data(), bytes.size(), loaded);
        ASSERT_TRUE(result.ok()) << result.archiveError.GetString();
        // Found by type, not position, so other children of the root would not matter. The pointer
        // refers into the loaded tree and is used only while that document is alive.
        CDocOb* object = FindChildOfType(loaded.root.get(), row.typeId);
        ASSERT_NE(object, nullptr);
        // The earlier comparison covered creation by type id; this one covers the class chosen
        // when reading the stored name, which could differ even when creation is right.
        EXPECT_EQ(std::string(object->GetRuntimeClass()->m_lpszClassName), row.className);
    }
    SetMessageBoxSink(nullptr);
}

}  // namespace
