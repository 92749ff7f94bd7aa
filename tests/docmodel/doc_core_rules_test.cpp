// Connection rules of document plugs, wiring of spares and boundary plugs,
// and the behaviour of module objects and document objects.
#include "tests/docmodel/doc_core_test_util.h"

#include "docmodel/enum_list.h"
#include "docmodel/line.h"
#include "params/parameter_cug_xtra.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

using namespace doccore;

namespace {

// ---------------------------------------------------------------------------
// Connection rules

struct PlugRef {
    // Index into the three modules that the test creates for each row.
    int module;  // 0, 1 or 2
    int pin;
};

struct RuleCase {
    const char* name;
    // Each pair names the output first. These wires set up the state that a rule depends on, such
    // as an input that is already taken.
    std::vector<std::pair<PlugRef, PlugRef>> before;  // wires made first
    PlugRef from;
    PlugRef to;
    bool connects;
    // Kept apart from connects because a refusal can be silent: a plug dropped on itself does not
    // connect and gives no reason.
    const char* reason;  // "" when none
};

class ConnectionRules : public ::testing::TestWithParam<RuleCase> {};

// Asks CanConnect first and then makes the real attempt with ConnectTo; both must reach the same
// verdict. The question must not change anything, or the attempt after it would meet a different
// state.
TEST_P(ConnectionRules, DecideAndExplain) {
    const RuleCase& c = GetParam();
    TestPatch patch;
    CUG* modules[3] = {patch.AddModule(), patch.AddModule(), patch.AddModule()};
    auto plug = [&](PlugRef r) { return PlugAt(modules[r.module], r.pin); };
    for (const auto& [a, b] : c.before) ASSERT_NE(patch.root->CreateLine(plug(a), plug(b)), nullptr);
    CPlug2* from = plug(c.from);
    CPlug2* to = plug(c.to);

    // The old text shows whether CanConnect clears the reason. Rows that connect expect "", so a
    // reason left untouched would fail as "stale".
    CString reason = "stale";
    EXPECT_EQ(from->CanConnect(to, reason), c.connects);
    EXPECT_EQ(reason, c.reason);

    // Cleared after the setup and the question, so the records below come from ConnectTo alone. It
    // shows one box when there is a reason and none when there is not.
    DefaultMessageBoxSink().Clear();
    CLine2* wire = from->ConnectTo(to);
    EXPECT_EQ(wire != nullptr, c.connects);
    const auto boxes = DefaultMessageBoxSink().Records();
    if (std::string(c.reason).empty()) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.reason);
        EXPECT_EQ(boxes[0].type, unsigned(MB_OK));
    }
    if (wire) {
        // Asked from both ends, since each plug keeps its own record of the wire. This also covers
        // the row where the input is the one that starts the connection.
        EXPECT_TRUE(from->IsConnectedTo(to));
        EXPECT_TRUE(to->IsConnectedTo(from));
    }
}

// The texts are compared in full, so a change of wording in the rules must be made here as well.
constexpr const char* kDirectionText =
    "Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
constexpr const char* kDatatypeText = "Can't connect different plug types (eg you can't connect a voltage p_to a filename)";

// The one-wire limit belongs to the float input, not to the float output or the audio input. Its
// reason depends on who asks: from the input it speaks of one output, from the output of one
// input. Enum lists are compared once the output has a wire, so an unwired one accepts "A,B,C" and
// a wired one refuses it. The panel row joins two plugs on different sides and gets its own
// shorter text.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionRules,
    ::testing::Values(
        RuleCase{"APlugToItselfFailsSilently", {}, {0, kAudioOut}, {0, kAudioOut}, false, ""},
        RuleCase{"OutputToOutput", {}, {0, kAudioOut}, {1, kFloatOut}, false, kDirectionText},
        RuleCase{"InputToInput", {}, {0, kAudioIn}, {1, kAudioIn}, false, kDirectionText},
        RuleCase{"AudioToFloat", {}, {0, kAudioOut}, {1, kFloatIn}, false, kDatatypeText},
        RuleCase{"PanelPlugToPlainPlug", {}, {0, kFloatOut}, {1, kGuiFloat}, false, "Can't connect different plug types"},
        RuleCase{"OutputToInput", {}, {0, kAudioOut}, {1, kAudioIn}, true, ""},
        RuleCase{"InputToOutput", {}, {1, kFloatIn}, {0, kFloatOut}, true, ""},
        RuleCase{"SecondWireIntoAFloatInputAskedFromTheInput", {{{0, kFloatOut}, {1, kFloatIn}}}, {1, kFloatIn},
                 {2, kFloatOut}, false, "This type of plug accepts only one output"},
        RuleCase{"SecondWireIntoAFloatInputAskedFromTheOutput", {{{0, kFloatOut}, {1, kFloatIn}}}, {2, kFloatOut},
                 {1, kFloatIn}, false, "This type of plug accepts only one input"},
        RuleCase{"AnAudioInputTakesAnyNumber", {{{0, kAudioOut}, {1, kAudioIn}}}, {2, kAudioOut}, {1, kAudioIn}, true,
                 ""},
        RuleCase{"AnOutputFeedsAnyNumber", {{{0, kFloatOut}, {1, kFloatIn}}}, {0, kFloatOut}, {2, kFloatIn}, true, ""},
        RuleCase{"EnumListsWithTheSameValues", {{{0, kEnumOut}, {1, kEnumAB}}}, {2, kEnumABValues}, {0, kEnumOut},
                 true, ""},
        RuleCase{"EnumListsWithOtherValues", {{{0, kEnumOut}, {1, kEnumAB}}}, {2, kEnumABC}, {0, kEnumOut}, false,
                 "These plug's lists are not compatible"},
        RuleCase{"EnumReceiverThatTakesAnyList", {{{0, kEnumOut}, {1, kEnumAB}}}, {2, kEnumAny}, {0, kEnumOut}, true,
                 ""},
        RuleCase{"EnumListsAskedFromTheWiredOutput", {{{0, kEnumOut}, {1, kEnumAB}}}, {0, kEnumOut}, {2, kEnumABC},
                 false, "These plug's lists are not compatible"},
        RuleCase{"EnumAnyListAskedFromTheWiredOutput", {{{0, kEnumOut}, {1, kEnumAB}}}, {0, kEnumOut}, {2, kEnumAny},
                 true, ""},
        RuleCase{"AnUnwiredEnumOutputTakesAnyList", {}, {0, kEnumOut}, {1, kEnumABC}, true, ""},
        RuleCase{"AlreadyConnected", {{{0, kAudioOut}, {1, kAudioIn}}}, {0, kAudioOut}, {1, kAudioIn}, false,
                 "These two plugs are already connected"}),
    [](const auto& info) { return std::string(info.param.name); });

// A boundary spare has no direction or datatype of its own yet, so inputs, outputs and a panel
// plug all fit. CanConnect makes no wire, which is why one boundary plug can serve the whole loop.
TEST(ConnectionRulesBoundary, AnUnwiredBoundarySpareJoinsAnyDatatype) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    CPlug2* boundary = PlugAt(a, kBoundary);
    ASSERT_EQ(boundary->GetDirection(), DR_CONTAINER_IO);
    for (int pin : {kFloatOut, kAudioOut, kEnumOut, kGuiFloat, kFloatIn, kMidiIn}) {
        CString reason;
        EXPECT_TRUE(boundary->CanConnect(PlugAt(b, pin), reason)) << pin << " " << reason.GetString();
        EXPECT_TRUE(PlugAt(b, pin)->CanConnect(boundary, reason)) << pin << " " << reason.GetString();
    }
    // Two boundary plugs share a direction.
    CString reason;
    // Both ends report DR_CONTAINER_IO. Equal directions are refused here too, with the same text
    // as output to output.
    EXPECT_FALSE(boundary->CanConnect(PlugAt(b, kBoundary), reason));
    EXPECT_EQ(reason, kDirectionText);
}

// The engine must not run while the wiring changes. One connection gives one stop and one start.
TEST(ConnectionRulesSound, ConnectingStopsAndRestartsARunningEngine) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    patch.document.soundRunning = true;
    ASSERT_NE(PlugAt(a, kAudioOut)->ConnectTo(PlugAt(b, kAudioIn)), nullptr);
    EXPECT_EQ(patch.document.stops, 1);
    EXPECT_EQ(patch.document.starts, 1);
    EXPECT_GT(patch.document.modifiedCalls, 0);
    // With the engine at rest, connecting must not touch it: the count of stops remains at the 1
    // left by the first wire. The new wire closes a loop between the two modules and is still
    // accepted.
    patch.document.soundRunning = false;
    ASSERT_NE(PlugAt(b, kAudioOut)->ConnectTo(PlugAt(a, kAudioIn)), nullptr);
    EXPECT_EQ(patch.document.stops, 1);
}

// ---------------------------------------------------------------------------
// Spares and boundaries

TEST(SparePlugs, WiringASpareLeavesExactlyOneFreshSpare) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    CUG* c = patch.AddModule();
    CPlug2* spare = PlugAt(b, kSpare);
    ASSERT_EQ(CountPlugsNamed(b, "Spare"), 1);

    CLine2* first = PlugAt(a, kAudioOut)->ConnectTo(spare);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(spare->GetName(), "Audio Out");  // a nameable spare takes the far plug's name
    EXPECT_EQ(CountPlugsNamed(b, "Spare"), 1);
    // One more than before: the plug that was used stays, and the fresh spare is added.
    EXPECT_EQ(b->GetPlugCount(), kTestPinCount + 1);
    // The marker expands to the names of the plugs that grew out of spares. The enum list of the
    // plug at kAuto follows at once, without the module being rebuilt.
    EXPECT_EQ(b->ExpandAutoText("{AUTO}"), "Audio Out");
    EXPECT_EQ(PlugAt(b, kAuto)->GetEnumList(), "Audio Out");

    // The same spare wired again makes none.
    CLine2* second = PlugAt(c, kAudioOut)->ConnectTo(spare);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(b->GetPlugCount(), kTestPinCount + 1);

    // A spare left without wires goes.
    second->Delete();
    // One wire is left on the plug, so it must stay.
    EXPECT_EQ(b->GetPlugCount(), kTestPinCount + 1);
    // Taking the last wire removes the plug, so the pointer spare must not be used after this
    // line.
    first->Delete();
    EXPECT_EQ(b->GetPlugCount(), kTestPinCount);
    EXPECT_EQ(CountPlugsNamed(b, "Spare"), 1);
    EXPECT_EQ(b->ExpandAutoText("{AUTO}"), "<none>");
}

TEST(SparePlugs, ExpandAutoTextChangesOnlyTheExactMarker) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    EXPECT_EQ(a->ExpandAutoText("{AUTO}"), "<none>");
    EXPECT_EQ(a->ExpandAutoText("{auto}"), "{auto}");
    EXPECT_EQ(a->ExpandAutoText("A,B"), "A,B");
}

// The plug has no owner, no link and no wire. GetMaster then answers with the plug itself, and the
// getters that would otherwise ask the master must settle for null or empty text.
TEST(BoundaryPlugs, AChainOfBoundaryPlugsOnlyHasNoMaster) {
    CPlugIO2 lone(nullptr, 0, "", "x");
    EXPECT_EQ(lone.GetMaster(), &lone);
    EXPECT_EQ(lone.GetFlags(), 0x404C);
    EXPECT_EQ(lone.GetFeature(), nullptr);
    EXPECT_EQ(lone.GetEnumList(), "");
    EXPECT_EQ(lone.GetFileType(), "");
}

// The source lies outside the container and the io module inside it. Wiring the container's spare
// has to configure two plugs at once, the one outside and its partner within, and leave a new
// spare on both sides.
TEST(BoundaryPlugs, WiringAContainerSpareLinksItToTheIoModuleInside) {
    TestPatch patch;
    CUG* source = patch.AddModule();
    CContainer* sub = patch.AddContainer();
    CUG* io = patch.AddModule(TestIoType(), sub);
    CPlug2* outside = sub->FindContainerIoPlug();
    CPlug2* insideSpare = io->FindContainerIoPlug();
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(insideSpare, nullptr);

    ASSERT_NE(PlugAt(source, kAudioOut)->ConnectTo(outside), nullptr);
    EXPECT_EQ(outside->GetDirection(), DR_IN);
    EXPECT_EQ(outside->GetDatatype(), DT_AUDIO);
    EXPECT_EQ(outside->GetName(), "Audio Out");
    CPlug2* linked = outside->GetLinkedPlug();
    // The io module's existing spare becomes the partner; no additional plug is made for the link.
    ASSERT_EQ(linked, insideSpare);
    EXPECT_EQ(linked->GetLinkedPlug(), outside);
    // The directions mirror each other: what enters the container from outside leaves the io
    // module towards the modules inside.
    EXPECT_EQ(linked->GetDirection(), DR_OUT);
    EXPECT_EQ(linked->GetDatatype(), DT_AUDIO);
    EXPECT_EQ(linked->GetName(), "Audio Out");
    // Both sides have a fresh spare.
    EXPECT_EQ(sub->GetPlugCount(), 2);
    EXPECT_EQ(io->GetPlugCount(), 2);
    EXPECT_EQ(CountPlugsNamed(sub, "Spare"), 1);
    EXPECT_EQ(CountPlugsNamed(io, "Spare"), 1);
    // The outside plug's master is the source it stands for.
    EXPECT_EQ(outside->GetMaster(), PlugAt(source, kAudioOut));
}

// ---------------------------------------------------------------------------
// Plug values

TEST(PlugValues, AnEqualDefaultTextChangesNothing) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CPlug2* plug = PlugAt(a, kFloatIn);
    ASSERT_EQ(plug->GetStoredValueText(), "2.5");
    NotificationLog log(plug);
    // Building the patch may already have marked the document as modified, so the test compares
    // with the count at this point and not with zero.
    const int modified = patch.document.modifiedCalls;
    plug->SetDefaultValueText("2.5");
    EXPECT_EQ(patch.document.modifiedCalls, modified);
    plug->SetDefaultValueText("3");
    EXPECT_EQ(plug->GetStoredValueText(), "3");
    EXPECT_EQ(patch.document.modifiedCalls, modified + 1);
    // SetValueText always announces the value.
    plug->SetValueText("3");
    plug->SetValueText("4");
    // The two calls of SetValueText count, including the first, which repeats the stored "3". The
    // log was attached before SetDefaultValueText, so a count of exactly 2 also shows that the
    // defaults were not announced as values.
    EXPECT_EQ(log.Count(kNotifyValueChanged), 2);
}

// The text comes from the bound variable and not from the stored text: 2.5 reads "2.500". Setting
// a default of "1.25" must reach the variable, or the display would still show the old value.
TEST(PlugValues, ABoundFloatShowsThreeDecimals) {
    TestPatch patch;
    CPlug2* plug = PlugAt(patch.AddModule(), kFloatIn);
    plug->SetBoundVariable(new variable<float, MetaData_float>(2.5f));
    EXPECT_EQ(plug->GetPlugValueText(), "2.500");
    plug->SetDefaultValueText("1.25");  // pushed into the variable
    EXPECT_EQ(plug->GetPlugValueText(), "1.250");
}

// Audio values are kept as volts, ten for a normalised 1, so 0.5 is stored as "5". A text plug
// with a file type is marked as a file name already by its constructor.
TEST(PlugValues, AControledAudioPlugScalesNormalisedValuesToVolts) {
    CPlugControled plug(nullptr, -1, "0", "x", DR_IN, DT_AUDIO, "");
    plug.SetValueNormalised(0.5f);
    EXPECT_EQ(plug.GetStoredValueText(), "5");
    CPlugControled text(nullptr, -1, "", "x", DR_IN, DT_TEXT, "wav");
    EXPECT_TRUE(text.GetFlags() & PF_FILE_NAME);
}

// The clone keeps direction, datatype and value, but is named "Spare" instead of "Level" and
// starts without wires.
TEST(PlugValues, CloningAWiredFeaturePlugGivesAnUnwiredSpare) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    auto* feature = new CPlugFeature(a, -1, -1, "0.5", "Level", DR_IN, DT_FLOAT, "");
    a->AddPlug(feature);
    ASSERT_NE(PlugAt(a, kFloatOut), nullptr);
    // The clone is not added to a module, so the test owns it. The original was handed to the
    // module by AddPlug.
    std::unique_ptr<CPlug2> clone(feature->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "Spare");
    EXPECT_EQ(clone->GetDirection(), DR_IN);
    EXPECT_EQ(clone->GetDatatype(), DT_FLOAT);
    EXPECT_EQ(clone->GetPlugValueText(), "0.5");
    EXPECT_EQ(clone->GetWireCount(), 0);
}

// On the panel side a wire is a binding: the output's control is pointed at the variable of the
// input, and both then work on the same value.
TEST(PanelPlugs, AWireBindsTheOutputsControlToTheInputsVariable) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    auto* out = static_cast<CPlugFeature4*>(PlugAt(a, kGuiFloatOut));
    auto* in = static_cast<CPlugFeature4*>(PlugAt(b, kGuiFloat));
    // Init made each its own binding: a control for the output, a variable
    // for the input.
    ASSERT_TRUE(out->OwnsBindings());
    ASSERT_TRUE(in->OwnsBindings());
    ASSERT_NE(out->GetControl(), nullptr);
    ASSERT_NE(in->GetFeature(), nullptr);
    EXPECT_FALSE(out->GetControl()->IsAttached());

    CLine2* wire = out->ConnectTo(in);
    ASSERT_NE(wire, nullptr);
    EXPECT_TRUE(out->GetControl()->IsAttached());
    // The same object is expected, not an equal value. A copy would drift apart as soon as one
    // side changed.
    EXPECT_EQ(out->GetControl()->GetFeature(), in->GetFeature());
    // A panel output takes only one wire.
    CString reason;
    // Type and panel side match here, so the wire already present is the reason for refusal. A
    // plain float output, by comparison, feeds several inputs.
    EXPECT_FALSE(out->CanConnect(PlugAt(patch.AddModule(), kGuiFloat), reason));
    EXPECT_EQ(reason, "This type of plug accepts only one output");

    wire->Delete();
    // Deleting the wire must let go of the input's variable, since the control lives on with the
    // output and would otherwise refer to something it no longer shares.
    EXPECT_FALSE(out->GetControl()->IsAttached());
}

// The value travels against the direction of the wire: the output's own "9" is replaced by the
// "2.5" of the float input, so that connecting does not change what the destination had.
TEST(PlugValues, AStoredOutputTakesTheValueOfItsFirstDestination) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    CPlug2* out = PlugAt(a, kStoredOut);
    ASSERT_EQ(out->GetStoredValueText(), "9");
    ASSERT_NE(out->ConnectTo(PlugAt(b, kFloatIn)), nullptr);
    EXPECT_EQ(out->GetStoredValueText(), "2.5");
}

struct PlugStateCase {
    const char* name;
    int pin;
    bool wired;  // a wire from another module's matching plug
    bool editable;
    bool midiControllable;
    // True for an unwired input, whose value is the one stored in the document; a wire takes over
    // that role. A stored output has it as well.
    bool valueFromDocument;
    bool shown;
};

class PlugStates : public ::testing::TestWithParam<PlugStateCase> {};

TEST_P(PlugStates, FollowDirectionFlagsAndWires) {
    const PlugStateCase& c = GetParam();
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* other = patch.AddModule();
    CPlug2* plug = PlugAt(a, c.pin);
    if (c.wired) {
        // The far plug must suit the pin, so a wired row needs a pin that accepts it. The wired
        // audio input and the wired spare both receive a wire from kAudioOut.
        CPlug2* far = plug->GetDirection() == DR_OUT ? PlugAt(other, kFloatIn) : PlugAt(other, kAudioOut);
        ASSERT_NE(plug->ConnectTo(far), nullptr);
    }
    EXPECT_EQ(plug->IsEditable(), c.editable);
    EXPECT_EQ(plug->IsMidiControllable(), c.midiControllable);
    EXPECT_EQ(plug->IsValueFromDocument(), c.valueFromDocument);
    EXPECT_EQ(plug->IsShownOnModule(), c.shown);
}

// The spare appears twice to show what a wire changes: it becomes editable and open to MIDI
// control and stops taking its value from the document. The audio input stays closed to MIDI even
// when wired. The parameter plug is editable but has no place on the module.
INSTANTIATE_TEST_SUITE_P(
    Table, PlugStates,
    ::testing::Values(PlugStateCase{"UnwiredInput", kFloatIn, false, true, false, true, true},
                      PlugStateCase{"WiredAudioInput", kAudioIn, true, true, false, false, true},
                      PlugStateCase{"PlainOutput", kFloatOut, false, false, false, false, true},
                      PlugStateCase{"StoredOutput", kStoredOut, false, true, true, true, true},
                      PlugStateCase{"UnwiredSpare", kSpare, false, false, false, true, true},
                      PlugStateCase{"WiredSpare", kSpare, true, true, true, false, true},
                      PlugStateCase{"ParameterPlug", kFile, false, true, false, true, false},
                      PlugStateCase{"BoundarySpare", kBoundary, false, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The model gets a wire and settings that differ from a new module, and the copy must show them
// all. The wire is duplicated, not moved: the source's output can feed both modules.
TEST(ModuleObject, CopySettingsTakesWiresValuesPlaceTitleAndState) {
    TestPatch patch;
    CUG* source = patch.AddModule();
    CUG* model = patch.AddModule();
    CUG* copy = patch.AddModule();
    ASSERT_NE(PlugAt(source, kAudioOut)->ConnectTo(PlugAt(model, kAudioIn)), nullptr);
    PlugAt(model, kFloatIn)->SetDefaultValueText("7.5");
    model->SetRect(VIEW_STRUCTURE, RECT{40, 50, 60, 70});
    model->SetTitle("Model");
    model->SetDisabledFlag(true);
    copy->CopySettingsFrom(model);
    EXPECT_TRUE(PlugAt(copy, kAudioIn)->IsConnectedTo(PlugAt(source, kAudioOut)));
    EXPECT_EQ(PlugAt(copy, kFloatIn)->GetStoredValueText(), "7.5");
    EXPECT_EQ(copy->GetRect(VIEW_STRUCTURE), (RECT{40, 50, 60, 70}));
    EXPECT_EQ(copy->GetTitle(), "Model");
    EXPECT_TRUE(copy->GetDisabledFlag());
}

// Wires are children of the container just like modules. Deleting a module must also take its
// wires away from the plugs at the far end, which would otherwise hold pointers to deleted lines.
TEST(ModuleObject, DeletingAModuleRemovesItsWiresFromTheOtherPlugs) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    CUG* b = patch.AddModule();
    ASSERT_NE(PlugAt(a, kAudioOut)->ConnectTo(PlugAt(b, kAudioIn)), nullptr);
    ASSERT_NE(PlugAt(a, kFloatOut)->ConnectTo(PlugAt(b, kFloatIn)), nullptr);
    const int children = patch.root->GetChildCount();
    a->Delete();
    EXPECT_EQ(PlugAt(b, kAudioIn)->GetWireCount(), 0);
    EXPECT_EQ(PlugAt(b, kFloatIn)->GetWireCount(), 0);
    EXPECT_EQ(patch.root->GetChildCount(), children - 3);  // the module and its two wires
}

// The second argument selects another shade of the datatype's colour. A datatype without a colour,
// such as DT_BOOL or the unknown 99, gives 0.
TEST(PlugColours, ByDatatype) {
    EXPECT_EQ(CPlug2::GetDatatypeColour(DT_AUDIO, false), 0x960032u);
    EXPECT_EQ(CPlug2::GetDatatypeColour(DT_AUDIO, true), 0xFF3200u);
    EXPECT_EQ(CPlug2::GetDatatypeColour(DT_ENUM, true), 0x00C800u);
    EXPECT_EQ(CPlug2::GetDatatypeColour(DT_BOOL, true), 0u);
    EXPECT_EQ(CPlug2::GetDatatypeColour(DT_FLOAT, false), 0x8C5000u);
    EXPECT_EQ(CPlug2::GetDatatypeColour(99, false), 0u);
}

// ---------------------------------------------------------------------------
// Module objects

TEST(ModuleObject, MadeFromItsTypeWithOnePlugPerDescription) {
    CUG module(TestModuleType());
    EXPECT_EQ(module.GetTitle(), kTestModuleId);
    ASSERT_EQ(module.GetPlugCount(), kTestPinCount);
    for (int pin = 0; pin < kTestPinCount; ++pin) {
        CPlug2* plug = module.GetPlug(pin);
        EXPECT_EQ(plug->GetDescriptorIndex(), pin);
        EXPECT_EQ(plug->GetOwner(), &module);
        // The class follows from the description: a boundary pin gets the linkable class, a panel
        // pin the one with bindings, a spare or stored output the one that can carry a name of its
        // own. Ordinary pins use the base class.
        const CRuntimeClass* expected = pin == kBoundary                           ? RUNTIME_CLASS(CPlugIO2)
                                        : pin == kGuiFloat || pin == kGuiFloatOut   ? RUNTIME_CLASS(CPlugFeature4)
                                        : pin == kSpare || pin == kStoredOut        ? RUNTIME_CLASS(CPlugNameable)
                                                                                    : RUNTIME_CLASS(CPlug2);
        EXPECT_EQ(plug->GetRuntimeClass(), expected) << pin;
    }
    EXPECT_EQ(module.GetPlug(kBoundary)->GetStoredValueText(), "");
    EXPECT_EQ(module.GetPlug(kBoundary)->GetName(), "Boundary");
    EXPECT_EQ(module.GetPlug(kFloatIn)->GetStoredValueText(), "2.5");
    ASSERT_EQ(module.GetParameterList().GetCount(), 1);
    EXPECT_EQ(module.GetParameterList().GetHead()->GetName(), "Title");
}

// The title parameter exists even when the type describes nothing, and it works both ways: setting
// its text renames the module.
TEST(ModuleObject, ATypeWithoutPlugsHasOnlyTheTitle) {
    CUG module(EmptyModuleType());
    EXPECT_EQ(module.GetPlugCount(), 0);
    ASSERT_EQ(module.GetParameterList().GetCount(), 1);
    generic_parameter* title = module.FindParameter("Title", false);
    ASSERT_NE(title, nullptr);
    title->SetValueText("Renamed");
    EXPECT_EQ(module.GetTitle(), "Renamed");
}

// The type has two lists, both counted from 0. The module merges them by index with the panel side
// first, giving Gui 0, Dsp 0, Gui 1, Dsp 1.
TEST(ModuleObject, PanelSidePlugsStandBeforePlugsOfTheSameIndex) {
    struct GuiType : Module_Info2 {
        GuiType() : Module_Info2("D1 Gui Type") {
            plugs_.SetAtGrow(0, InterfaceObject(PinRecord{u"Dsp 0", DR_IN, DT_FLOAT, nullptr, nullptr, 0}));
            plugs_.SetAtGrow(1, InterfaceObject(PinRecord{u"Dsp 1", DR_OUT, DT_FLOAT, nullptr, nullptr, 0}));
            static constexpr PinRecord gui[] = {{u"Gui 0", DR_IN, DT_FLOAT, u"4", nullptr, PF_GUI},
                                                {u"Gui 1", DR_OUT, DT_FLOAT, nullptr, nullptr, PF_GUI}};
            MergeGuiRecord(GuiModuleRecord{0, "D1 Gui Type", -1, -1, nullptr, 0, gui, 2});
        }
    } type;
    // Declared after the type, so the module is destroyed first and its type outlives it.
    CUG module(&type);
    ASSERT_EQ(module.GetPlugCount(), 4);
    EXPECT_EQ(module.GetPlug(0)->GetName(), "Gui 0");
    EXPECT_TRUE(module.GetPlug(0)->IsGuiPlug());
    EXPECT_EQ(module.GetPlug(0)->GetStoredValueText(), "4");
    EXPECT_EQ(module.GetPlug(1)->GetName(), "Dsp 0");
    EXPECT_EQ(module.GetPlug(2)->GetName(), "Gui 1");
    EXPECT_EQ(module.GetPlug(3)->GetName(), "Dsp 1");
    // The DSP plug index skips panel plugs that are not patch parameters.
    EXPECT_EQ(module.GetDspPlugIndex(module.GetPlug(0)), -1);
    EXPECT_EQ(module.GetDspPlugIndex(module.GetPlug(1)), 0);
    EXPECT_EQ(module.GetDspPlugIndex(module.GetPlug(3)), 1);
}

// Commands from 34927 on select a program by their distance from it: 34927 + 57 gives 57, and
// 35126 gives 199, the last one. Commands on either side of the range must leave the value alone.
TEST(ModuleObject, ProgramCommandsSetTheProgramParameter) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    int32_t program = -1;
    a->AddParameter(new parameter_cug_xtra2(
        a, "Program", [&](int32_t n) { program = n; }, [&] { return program; }, CString()));
    struct Case {
        int command;
        int32_t expected;
    } cases[] = {{34927, 0}, {34927 + 57, 57}, {35126, 199}, {35127, 199}, {34913, 199}};
    // One module serves all rows in turn. The last two expect the 199 left by the row before them,
    // so the order matters.
    for (const Case& c : cases) {
        a->OnCommand(VIEW_PANEL, c.command);
        EXPECT_EQ(program, c.expected) << c.command;
    }
}

// The command flips the flag, sends one notification and restarts the running engine, which has to
// pick up the changed set of modules.
TEST(ModuleObject, ToggleDisabledAnnouncesAndRestartsTheSound) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    NotificationLog log(a);
    patch.document.soundRunning = true;
    a->OnCommand(VIEW_STRUCTURE, 34918);
    EXPECT_TRUE(a->GetDisabledFlag());
    EXPECT_EQ(log.Count(kNotifyOnOffToggled), 1);
    EXPECT_EQ(patch.document.starts, 1);
}

// GetDisabledFlag is a module's own setting, IsDisabled the effective state. A disabled container
// disables what lies within it, while a disabled child has no effect on its container.
TEST(ModuleObject, DisabledFollowsTheContainers) {
    TestPatch patch;
    CContainer* sub = patch.AddContainer();
    CUG* inner = patch.AddModule(TestModuleType(), sub);
    EXPECT_FALSE(inner->IsDisabled());
    sub->SetDisabledFlag(true);
    EXPECT_TRUE(inner->IsDisabled());
    sub->SetDisabledFlag(false);
    inner->SetDisabledFlag(true);
    EXPECT_TRUE(inner->IsDisabled());
    EXPECT_FALSE(sub->IsDisabled());
}

TEST(ModuleObject, StructureRectangleAnnouncesOnlyChanges) {
    CUG module(TestModuleType());
    NotificationLog log(&module);
    // Equal to the default rectangle of a new module, so nothing changes and nothing is announced.
    module.SetRect(VIEW_STRUCTURE, RECT{0, 0, 20, 20});
    EXPECT_EQ(log.Count(kNotifyRectChanged), 0);
    module.SetRect(VIEW_STRUCTURE, RECT{5, 5, 25, 25});
    EXPECT_EQ(log.Count(kNotifyRectChanged), 1);
    module.SetRect(VIEW_PANEL, RECT{1, 1, 2, 2});  // ignored
    EXPECT_EQ(log.Count(kNotifyRectChanged), 1);
    EXPECT_EQ(module.GetRect(VIEW_PANEL), RECT{});
    // Moves the top left corner and keeps the size: 20 by 20 at (5, 5) becomes 100 to 120 across
    // and 200 to 220 down.
    module.MoveTo(100, 200, VIEW_STRUCTURE);
    EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), (RECT{100, 200, 120, 220}));
}

// The container is told through a notification of its own, so that views listening to the
// container need not attach to each child. Repeating the same title is silent.
TEST(ModuleObject, ANewTitleIsAnnouncedToTheModuleAndItsContainer) {
    TestPatch patch;
    CUG* a = patch.AddModule();
    NotificationLog moduleLog(a);
    NotificationLog parentLog(patch.root);
    a->SetTitle("Osc 1");
    EXPECT_EQ(moduleLog.Count(kNotifyTitleChanged), 1);
    EXPECT_EQ(parentLog.Count(kNotifyChildTitleChanged), 1);
    a->SetTitle("Osc 1");
    EXPECT_EQ(moduleLog.Count(kNotifyTitleChanged), 1);
    feature_info info;
    ASSERT_TRUE(a->GetFeatureInfo(0, info));
    EXPECT_EQ(info.name, "Short Name");
    EXPECT_EQ(info.flags, 256);
    // The feature exposes the module's own title variable by address, so an edit through it
    // changes the title itself. It is the one feature here; index 1 is refused.
    EXPECT_EQ(info.feature, &a->GetTitleVariable());
    EXPECT_FALSE(a->GetFeatureInfo(1, info));
}

// These feed the title callback, which has no captures and so cannot reach the test's locals. Only
// the address of g_fakeTwin is used; the callback ignores the twin it is given.
int g_fakeTwin;
int32_t g_sortOrder, g_voice;
uint32_t g_twinFlags;

// The rows fix the format of the prefix. A negative sort order shows as "?", and a negative voice
// drops the "v" part. Flag 4 alone gives "+", together with 0x4000 it gives "*", and 0x4000 alone
// gives no mark.
TEST(ModuleObject, TheDisplayedTitleCarriesTheTwinsOrderAndVoice) {
    // The services are shared by the whole process, so the old set is put back at the end. The
    // test uses EXPECT throughout, because an ASSERT would return before that happens.
    UgTwinServices saved = GetUgTwinServices();
    UgTwinServices services;
    services.getTitleInfo = [](ug_base*, int32_t* sortOrder, int32_t* voice, uint32_t* flags) {
        *sortOrder = g_sortOrder;
        *voice = g_voice;
        *flags = g_twinFlags;
    };
    SetUgTwinServices(services);
    struct Case {
        int32_t sortOrder, voice;
        uint32_t flags;
        const char* text;
    } cases[] = {{12, 0, 4 | 0x4000, "*12 v0 Osc"}, {-1, -1, 4, "+? Osc"}, {7, 3, 0, "7 v3 Osc"}, {0, -1, 0x4000, "0 Osc"}};
    for (const Case& c : cases) {
        CUG module(TestModuleType());
        module.SetTitleQuiet("Osc");
        module.SetUg(reinterpret_cast<ug_base*>(&g_fakeTwin));
        g_sortOrder = c.sortOrder;
        g_voice = c.voice;
        g_twinFlags = c.flags;
        struct TitleLog : Notifiable {
            void OnNotify(Notifier*, int id, void* arg) override {
                if (id == kNotifyTitleChanged) text = static_cast<CString*>(arg)->GetString();
            }
            std::string text;
        } log;
        module.Attach(&log);
        module.UpdateTitle();
        EXPECT_EQ(log.text, c.text);
        // The log is destroyed before the module, since it was declared later, so it has to be
        // detached first. The made-up twin is dropped too, before the module goes away.
        module.Detach(&log);
        module.ClearUg();
    }
    SetUgTwinServices(saved);
}

// ---------------------------------------------------------------------------
// Document objects

TEST(DocumentObject, SelectionIsAnnouncedOnlyWhenItChanges) {
    CUG module(TestModuleType());
    NotificationLog log(&module);
    module.SetSelected(true, false);
    module.SetSelected(true, false);
    EXPECT_EQ(log.Count(kNotifySelectionChanged), 1);
    module.SetSelected(false, false);
    EXPECT_EQ(log.Count(kNotifySelectionChanged), 2);
}

// The name is the type id between "mdl_" and ".htm", with blanks and ">" replaced by "_". Brackets
// and the hyphen stay, so "->" becomes "-_". The second half checks that the help command hands
// this name to the document.
TEST(DocumentObject, HelpFileNameReplacesBlanksAndArrows) {
    std::unique_ptr<CDocOb> object(new CUG(GetModuleDatabase().FindModule("Switch (1->Many)")));
    EXPECT_EQ(object->GetHelpFileName(), "mdl_Switch_(1-_Many).htm");
    TestPatch patch;
    CUG* a = patch.AddModule();
    a->OnCommand(VIEW_PANEL, 34921);
    ASSERT_EQ(patch.document.helpFiles.size(), 1u);
    EXPECT_EQ(patch.document.helpFiles[0], "mdl_D1_Test_Module.htm");
}

// The inner module sits two levels down. Both the ancestry question and the search for the
// document must climb through the container and not stop at the direct parent.
TEST(DocumentObject, DescendantsAndDocumentComeThroughTheParents) {
    TestPatch patch;
    CContainer* sub = patch.AddContainer();
    CUG* inner = patch.AddModule(TestModuleType(), sub);
    EXPECT_TRUE(inner->IsDescendantOf(sub));
    EXPECT_TRUE(inner->IsDescendantOf(patch.root));
    EXPECT_FALSE(sub->IsDescendantOf(inner));
    EXPECT_EQ(inner->GetDocument(), &patch.document);
}

// ---------------------------------------------------------------------------
// Parameters of document objects

TEST(DocumentParameters, PropertyParameterFollowsItsGetterAndSetter) {
    CUG owner(EmptyModuleType());
    float level = 1.5f;
    parameter_cug_xtra2 number(&owner, "Level", [&](float v) { level = v; }, [&] { return level; });
    EXPECT_EQ(number.GetValueText(), "1.5");
    EXPECT_EQ(number.GetDatatype(), DT_TEXT);
    number.SetValueText("2.25");
    EXPECT_FLOAT_EQ(level, 2.25f);

    int32_t choice = 1;
    parameter_cug_xtra2 fixed(&owner, "Mode", [&](int32_t v) { choice = v; }, [&] { return choice; }, CString("a,b"));
    EXPECT_EQ(fixed.GetDatatype(), DT_ENUM);
    EXPECT_EQ(fixed.GetEnumList(), "a,b");
    // An enum parameter gives the number of the choice as text, not the entry "b".
    EXPECT_EQ(fixed.GetValueText(), "1");
    fixed.SetValueText("0");
    EXPECT_EQ(choice, 0);

    // Here the list is asked for through a function, so it can change while the parameter exists.
    // It must still count as an enum.
    parameter_cug_xtra2 computed(&owner, "Target", [&](int32_t v) { choice = v; }, [&] { return choice; },
                                 parameter_cug_xtra2::ListGetter([] { return CString("x,y,z"); }));
    EXPECT_EQ(computed.GetDatatype(), DT_ENUM);
    EXPECT_EQ(computed.GetEnumList(), "x,y,z");

    CString text = "a.wav";
    parameter_cug_xtra2 file(&owner, "File", [&](const CString& t) { text = t; }, [&] { return text; }, true,
                             CString("wav"));
    EXPECT_TRUE(file.IsFilename());
    EXPECT_EQ(file.GetFileType(), "wav");
    file.SetValueText("b.wav");
    EXPECT_EQ(text, "b.wav");
    EXPECT_FALSE(file.CanBeAutomated());
    EXPECT_FALSE(file.IsPerPatch());
    EXPECT_TRUE(file.IsEditable());
    EXPECT_EQ(file.GetMidiControllerId(), -1);
}

// 128 entries have 127 commas between them, numbered from 0 to 127. An unknown kind such as 7 does
// not fail: it answers "error" for name and value, and a maximum of 0.
TEST(DocumentParameters, ProgramNameListHas128EntriesStartingAtZero) {
    CContainer container(TestContainerType());
    parameter_cug_xtra names(&container, parameter_cug_xtra::kProgramName);
    EXPECT_EQ(names.GetName(), "Program Name");
    const CString list = names.GetEnumList();
    int commas = 0;
    for (int i = 0; i < list.GetLength(); ++i) commas += list[i] == ',' ? 1 : 0;
    EXPECT_EQ(commas, 127);
    EXPECT_EQ(GetEnumListFirstValue(list), 0);
    EXPECT_EQ(names.GetMaxValue(), 127);
    parameter_cug_xtra other(&container, 7);
    EXPECT_EQ(other.GetName(), "error");
    EXPECT_EQ(other.GetValueText(), "error");
    EXPECT_EQ(other.GetMaxValue(), 0);
}

}  // namespace
