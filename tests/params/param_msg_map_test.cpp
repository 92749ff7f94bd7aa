// MIDI controller mapping rows: the controller list exactly as the system
// has always written it, the four kinds of row, their refresh ids, their
// default controls and a row that outlives its target.
#include "params/param_msg_map.h"

#include "docmodel/enum_list.h"
#include "params_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using params_test::Describe;
using params_test::FactoryScope;
using params_test::TestParameter;

// Kept apart from the library's copy on purpose: a change to either shows.
const char kExpectedList[] =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,18 - General Purpose Slider,19 - General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,75 - Sound Control,76 - Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General Purpose button,81 - General Purpose button,82 - General Purpose button,83 - General Purpose button,84,85,86,87,88,89,90,91 - Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - phaser level,96 - Data button Increment,97 - data button decrement,98/99 - NRPN=99,100/101 - RPN=101,102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - All sound off,121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,125 - Omni on,126 - Monophonic,127 - Polyphonic";

TEST(MidiControllerList, IsExactlyAsWritten) {
    EXPECT_STREQ(GetMidiControllerEnumList(), kExpectedList);
}

TEST(MidiControllerList, EntriesAndValues) {
    const CString list = GetMidiControllerEnumList();
    it_enum_list it(list);
    EXPECT_EQ(it.Count(), 127);
    std::vector<int32_t> values;
    for (it.First(); !it.IsDone(); it.Next()) values.push_back(it.Current()->value);
    std::vector<int32_t> expected{-1};
    for (int32_t v = 0; v <= 97; ++v) expected.push_back(v);
    // 98 and 100 are skipped because '98/99 - NRPN=99' and '100/101 - RPN=101' each cover two
    // controller numbers in one entry and take the higher one as value.
    expected.push_back(99);
    for (int32_t v = 101; v <= 127; ++v) expected.push_back(v);
    EXPECT_EQ(values, expected);

    // The text comes back without its '=value' part, so 33 gives '33 - Mod Wheel LSB'. Values that
    // no entry carries, here 98 and 100, give an empty text.
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        {-1, "<none>"},        {0, "0 - Bank Select"},     {3, "3"},           {7, "7 - Volume"},
        {33, "33 - Mod Wheel LSB"}, {64, "64 - Hold Pedal"}, {99, "98/99 - NRPN"}, {101, "100/101 - RPN"},
        {102, "102"},          {127, "127 - Polyphonic"},  {98, ""},           {100, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EnumValueToText(list, c.value), c.text) << c.value;
}

// One row per kind: what it answers and where a written text goes.
struct KindCase {
    int kind;
    const char* title;
    const char* valueText;
    int datatype;
    const char* list;
    bool editable;
    const char* written;
    const char* effect;  // the target field the text reached: "name", "controller", "nrpn" or ""
};

// A row is itself a parameter that stands in front of one aspect of another parameter. Each case
// gets a fresh target, so a write that reaches a wrong field shows up in the checks on the other
// fields.
TEST(ParamMsgMap, EachKindPresentsOneAspectOfItsTarget) {
    const KindCase cases[] = {
        {30, "Parameter Name", "Cutoff", DT_TEXT, "", true, "Freq", "name"},
        {31, "Filter cutoff", "Mid", DT_TEXT, "", false, "High", ""},
        {32, "Controller", "7", DT_ENUM, kExpectedList, true, "74", "controller"},
        {33, "Non Registered Parameter Number", "300", DT_ENUM, "range 0,16383", true, "1025", "nrpn"},
    };
    for (const KindCase& c : cases) {
        // The stored text '1' picks the second entry of the list, which is why the row of kind 31
        // answers 'Mid' and not '1'.
        TestParameter target(DT_ENUM, "1", "Low,Mid,High");
        target.name = "Cutoff";
        target.title = "Filter cutoff";
        target.controller = 7;
        target.nrpn = 300;
        ParamMsgMap row(&target, c.kind);
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(row.GetTitle(), c.title);
        EXPECT_EQ(row.GetValueText(), c.valueText);
        EXPECT_EQ(row.GetDatatype(), c.datatype);
        EXPECT_EQ(row.GetEnumList(), c.list);
        EXPECT_EQ(row.IsEditable(), c.editable);
        // The answers from here to the normalised value are the same for each kind: a row does not
        // pass on the target's own, such as the name 'Cutoff' or its IsMidiControllable, which is
        // true.
        EXPECT_EQ(row.GetName(), "err");
        EXPECT_EQ(row.GetFileType(), "err");
        EXPECT_EQ(row.GetUnitLabel(), "");
        EXPECT_FALSE(row.IsPerPatch());
        EXPECT_FALSE(row.IsMidiControllable());
        EXPECT_FALSE(row.IsFilename());
        EXPECT_EQ(row.GetValueNormalised(), 0.0f);
        row.SetValueNormalised(1.0f);
        row.SetName("ignored");
        EXPECT_EQ(target.name, "Cutoff");

        row.SetValueText(c.written);
        const std::string effect = c.effect;
        EXPECT_EQ(target.name, effect == "name" ? c.written : "Cutoff");
        EXPECT_EQ(target.controller, effect == "controller" ? 74 : 7);
        EXPECT_EQ(target.nrpn, effect == "nrpn" ? 1025 : 300);
        // Stays '1' in all four cases, as even the row that shows the value does not write it.
        EXPECT_EQ(target.value, "1");

        EXPECT_EQ(row.GetFlags(), kVisualOwnedByParent);
        EXPECT_EQ(row.GetClientRect(), (RECT{-1, -1, -1, -1}));
    }
    // Whether a name can be edited depends on the target being MIDI controllable: the target's own
    // editable field is still true here, yet the row refuses.
    TestParameter fixedName(DT_INT, "0");
    fixedName.midiControllable = false;
    EXPECT_FALSE(ParamMsgMap(&fixedName, ParamMsgMap::kName).IsEditable());
}

// The row copies the target's controller into its choice while it is built, so a control attached
// later starts on the right entry. Doing this through the notifying path would write 7 straight
// back to the target and count a SetMidiControllerId call.
TEST(ParamMsgMap, ControllerRowStartsOnTheTargetsController) {
    TestParameter volume(DT_FLOAT, "1");
    volume.controller = 7;
    ParamMsgMap row(&volume, ParamMsgMap::kController);
    EXPECT_EQ(row.GetControllerChoice().GetValue(), 7);
    EXPECT_EQ(EnumValueToText(row.GetControllerChoice().GetMetaData()->GetList(), 7), "7 - Volume");
    EXPECT_EQ(row.GetStyle().GetValue(), 4);
    EXPECT_EQ(volume.setControllerCalls, 0) << "the start value is set quietly";

    TestParameter none(DT_FLOAT, "1");
    ParamMsgMap unassigned(&none, ParamMsgMap::kController);
    EXPECT_EQ(EnumValueToText(GetMidiControllerEnumList(), unassigned.GetControllerChoice().GetValue()), "<none>");

    // Other kinds keep an empty choice list.
    ParamMsgMap nrpn(&volume, ParamMsgMap::kNrpn);
    EXPECT_EQ(nrpn.GetControllerChoice().GetMetaData()->GetList(), "");
    EXPECT_EQ(nrpn.GetStyle().GetValue(), 0);
}

TEST(ParamMsgMap, ChoosingAControllerReachesTheTarget) {
    TestParameter target(DT_FLOAT, "1");
    ParamMsgMap row(&target, ParamMsgMap::kController);
    const CString list = row.GetEnumList();
    struct Case {
        const char* entry;
        int32_t controller;
    } cases[] = {{"98/99 - NRPN", 99}, {"100/101 - RPN", 101}, {"1 - Mod Wheel", 1}, {"<none>", -1}};
    for (const Case& c : cases) {
        it_enum_list it(list);
        int32_t chosen = -1000;
        for (it.First(); !it.IsDone(); it.Next())
            if (it.Current()->text == c.entry) chosen = it.Current()->value;
        EXPECT_EQ(chosen, c.controller) << c.entry;
        row.GetControllerChoice().SetValue(short(chosen));
        EXPECT_EQ(target.controller, c.controller) << c.entry;
    }
    // A change made on the target moves the choice without bouncing back.
    const int calls = target.setControllerCalls;
    // The target counts this call itself, so the total must grow by exactly one. A row that
    // answered the notification by writing its choice back would add a second call and could keep
    // the two notifying each other.
    target.SetMidiControllerId(11);
    EXPECT_EQ(row.GetControllerChoice().GetValue(), 11);
    EXPECT_EQ(target.setControllerCalls, calls + 1);
    EXPECT_EQ(row.GetValueText(), "11");

    // A value row does not hand its (unused) choice to the target.
    ParamMsgMap value(&target, ParamMsgMap::kDisplayValue);
    value.GetControllerChoice().SetValue(3);
    EXPECT_EQ(target.controller, 11);
}

// A row repeats to its watchers just the target notifications that concern its kind, and the id is
// the same number as the kind: of the eight ids sent, a row of kind 32 reacts to 32 alone.
TEST(ParamMsgMap, RefreshesOnTheIdOfItsKindOnly) {
    struct Watcher : ParamWatcher {
        void OnValueChanged() override { ++values; }
        int values = 0;
    };
    const int ids[] = {30, 31, 32, 33, 37, 38, 10, 28};
    for (int kind = 30; kind <= 33; ++kind) {
        TestParameter target(DT_INT, "5");
        ParamMsgMap row(&target, kind);
        Watcher w;
        w.Watch(&row);
        w.values = 0;
        for (int id : ids) target.Notify(id);
        EXPECT_EQ(w.values, 1) << "kind " << kind;
        // A change the signal-processing side reported refreshes a value
        // row as well.
        target.NotifyValueChangedFromDsp();
        EXPECT_EQ(w.values, kind == 31 ? 2 : 1) << "kind " << kind;
    }
    // A value row always shows the target's current display text.
    TestParameter target(DT_BOOL, "0");
    // The target is a bool storing '0', so 'false' shows that the row asks for the display text
    // and not for the stored text.
    ParamMsgMap row(&target, ParamMsgMap::kDisplayValue);
    EXPECT_EQ(row.GetValueText(), "false");
    target.SetValueText("1");
    EXPECT_EQ(row.GetValueText(), "true");
}

// A row offers one feature, and a caller that walks the indexes stops at the first false, here
// index 1.
TEST(ParamMsgMap, PublishesItsControllerChoiceAsAutoId) {
    TestParameter target(DT_INT, "5");
    ParamMsgMap row(&target, ParamMsgMap::kController);
    feature_info info;
    ASSERT_TRUE(row.GetFeatureInfo(0, info));
    EXPECT_EQ(info.name, "AUTO_ID");
    EXPECT_EQ(info.datatype, DT_ENUM);
    EXPECT_EQ(info.text, "");
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.feature, static_cast<generic_feature*>(&row.GetControllerChoice()));
    EXPECT_FALSE(row.GetFeatureInfo(1, info));
    EXPECT_EQ(FindFeature(&row, "AUTO_ID"), static_cast<generic_feature*>(&row.GetControllerChoice()));
}

TEST(ParamMsgMap, RowOutlivingItsTargetReadsAsEmpty) {
    auto target = std::make_unique<TestParameter>(DT_INT, "5");
    target->title = "T";
    std::vector<std::unique_ptr<ParamMsgMap>> rows;
    for (int kind = 30; kind <= 33; ++kind) rows.push_back(std::make_unique<ParamMsgMap>(target.get(), kind));
    // One entry per row: each row registers on the target by itself, which is how the target can
    // tell them all that it goes away.
    EXPECT_EQ(target->GetListenerCount(), 4);
    target.reset();
    for (auto& row : rows) {
        SCOPED_TRACE(row->GetKind());
        EXPECT_EQ(row->GetTarget(), nullptr);
        EXPECT_EQ(row->GetValueText(), "");
        EXPECT_FALSE(row->IsEditable());
        // Both writes have nowhere to go now. For the controller row the second would normally end
        // in SetMidiControllerId on the target, so it must check for a missing target first.
        row->SetValueText("3");
        row->GetControllerChoice().SetValue(9);
        EXPECT_NE(row->GetTitle(), "T");
        EXPECT_EQ(row->GetDisplayText(), "");
    }
}

// Two links in a chain: the watcher listens to the row and the row listens to the target, so the
// target counts one listener and not two. The row's destructor has to undo both.
TEST(ParamMsgMap, RowDestroyedFirstLeavesItsTargetAndReleasesItsWatchers) {
    struct Watcher : ParamWatcher {
        void OnValueChanged() override {}
    };
    TestParameter target(DT_INT, "5");
    Watcher w;
    {
        ParamMsgMap row(&target, ParamMsgMap::kNrpn);
        w.Watch(&row);
        EXPECT_EQ(target.GetListenerCount(), 1);
    }
    EXPECT_EQ(target.GetListenerCount(), 0);
    EXPECT_EQ(w.GetWatchedParameter(), nullptr);
    target.NotifyValueChanged();
}

TEST(ParamMsgMap, DefaultControlsByKind) {
    // The scope comes first so that the rows find the recording factory when they build their
    // controls, and the former factory returns only after the controls are gone.
    FactoryScope scope;
    TestParameter target(DT_INT, "5");
    target.name = "Gain";
    struct Case {
        int kind;
        bool controllable;
        const char* expected;
    } cases[] = {
        {30, true, "Edit[0x900 dt=1 watches=row]"},
        {30, false, "Label[0x900 text='Gain' watches=row]"},
        {31, true, "Label[0x900 text='5' watches=row]"},
        {33, true,
         "Group[0x900](Edit[0x900 tab=1 dt=0 watches=row]@0,0 Spin[0x100 buddy=Edit watches=row]@0,1)"},
    };
    // Describe gets the target as self, so 'watches=row' proves that a control follows the row;
    // one tied straight to the target would read 'watches=self'.
    for (const Case& c : cases) {
        target.midiControllable = c.controllable;
        ParamMsgMap row(&target, c.kind);
        std::unique_ptr<CVisualOb> control(row.CreateDefaultControl());
        EXPECT_EQ(Describe(control.get(), &target), c.expected) << c.kind;
    }

    // A controller row gets a list entry bound to "AUTO_ID" and the style.
    target.controller = 10;
    ParamMsgMap row(&target, ParamMsgMap::kController);
    std::unique_ptr<CVisualOb> control(row.CreateDefaultControl());
    auto* entry = params_test::RecordingFactory::As(control.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, "ListEntry");
    EXPECT_EQ(entry->listDriver->GetFeature(), static_cast<generic_feature*>(&row.GetControllerChoice()));
    EXPECT_EQ(entry->listDriver->GetVariable()->GetValue(), 10);
    EXPECT_EQ(entry->listDriver->GetVariable()->GetMetaData()->GetList(), kExpectedList);
    EXPECT_EQ(entry->styleDriver->GetVariable()->GetValue(), 4);
    entry->driverValueChanges = 0;
    // The target notifies 32, the row moves its choice to 64, and the choice tells the attached
    // driver, which calls OnControlValueChanged once.
    target.SetMidiControllerId(64);
    EXPECT_EQ(entry->driverValueChanges, 1) << "the list follows the target";
    // The list entry picks a controller.
    entry->listDriver->GetVariable()->SetValue(1);
    EXPECT_EQ(target.controller, 1);
}

}  // namespace
