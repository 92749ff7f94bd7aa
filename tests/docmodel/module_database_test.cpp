// The module registry: the catalogue as the process's database holds it,
// registration and lookup rules, the file-type table, the default folder,
// and the scan of module libraries and folders.
#include "docmodel/module_database.h"

#include "docmodel/module_catalogue.h"
#include "docmodel/module_info.h"
#include "docmodel/panel_services.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Expected catalogue: id, flags as registered (0x1000 added except for the
// record types), legacy number, name string id, group string id.

struct ExpectedType {
    const char* id;
    int32_t flags;
    // The number old documents use for a type; -1 means that it has none. Several types share -1,
    // whereas the other numbers must be unique.
    int32_t legacy;
    // Number of a text resource for the name. A number here does not promise a visible name, as
    // the display name test shows with "Moog Filter".
    int32_t nameId;
    int32_t groupId;
};

// Row order does not matter, because the tests look types up by id. The first 43 rows are the
// built-in types, with legacy numbers 1 to 44 except 10, and the rest comes from the catalogue
// registration. A type added to the program needs a row here and new totals in the tests that
// expect 143.
const ExpectedType kExpectedTypes[] = {
    {"Audio Out", 0x1108, 1, 0, 0},
    {"ADSR", 0x1100, 2, 32821, 32820},
    {"Container", 0x1103, 3, 0, 0},
    {"IO Mod", 0x1106, 4, 0, 0},
    {"Slider", 0x1180, 5, 0, 0},
    {"Text Entry", 0x1180, 6, 0, 0},
    {"List Entry", 0x1180, 7, 0, 0},
    {"MIDI Player", 0x1100, 8, 0, 0},
    {"Midi to CV", 0x1160, 9, 0, 0},
    {"Level Adj", 0x1100, 11, 0, 0},
    {"SV Filter", 0x1100, 12, 0, 0},
    {"VCA", 0x1100, 13, 0, 0},
    {"Drum Trigger", 0x1160, 14, 0, 0},
    {"Patch Select", 0x1100, 15, 0, 0},
    {"MIDI In", 0x1100, 16, 0, 0},
    {"Delay", 0x1100, 17, 0, 0},
    {"MIDI Adder(obsolete)", 0x1008, 18, 0, 0},
    {"Clipper", 0x1100, 19, 0, 0},
    {"Monitor", 0x1180, 20, 0, 0},
    {"Filter2 obsolete", 0x1100, 21, 0, 0},
    {"Thrasher", 0x1100, 22, 0, 0},
    {"Switch", 0x1108, 23, 0, 0},
    {"Switch2", 0x1108, 24, 0, 0},
    {"Filter obs", 0x1108, 25, 0, 0},
    {"Inverter", 0x1100, 26, 0, 0},
    {"Sample Player obsolete", 0x1168, 27, 0, 0},
    {"Notesource", 0x1008, 28, 0, 0},
    {"Audio In", 0x1108, 29, 0, 0},
    {"MIDI Out", 0x1100, 30, 0, 0},
    {"Controllers", 0x1100, 31, 0, 0},
    {"VoiceMonitor", 0x1108, 32, 0, 0},
    {"Button", 0x1188, 33, 0, 0},
    {"Z-Filter obsolete", 0x1100, 34, 0, 0},
    {"Panel Group", 0x1080, 35, 0, 0},
    {"X-Mix", 0x1100, 36, 0, 0},
    {"Pan", 0x1100, 37, 0, 0},
    {"Switch (1->Many)", 0x1100, 38, 0, 0},
    {"Switch (Many->1)", 0x1100, 39, 0, 0},
    {"VST Plugin", 0x1108, 40, 0, 0},
    {"Peak Follower", 0x1100, 41, 0, 0},
    {"Line", 0x1108, 42, 0, 0},
    {"Group", 0x1088, 43, 0, 0},
    {"Step Sequencer", 0x1180, 44, 0, 0},
    {"Control Group", 0x1088, 120, 520, 32829},
    {"Image", 0x1180, -1, 32826, 131},
    {"Joystick Image", 0x1180, -1, 32834, 131},
    {"Tinted Image", 0x1180, -1, 32827, 131},
    {"List Entry2", 0x1180, -1, 32839, 131},
    {"Text Entry2", 0x1180, -1, 32838, 131},
    {"Sub Panel", 0x1080, 102, 502, 32828},
    {"Paged Group", 0x1180, -1, 32840, 32829},
    {"Freq Response Test", 0x1100, 59, 459, 32829},
    {"8 Stage Env", 0x1100, 50, 450, 32829},
    {"Float Adder", 0x1008, 71, 474, 32829},
    {"MIDI Adder2", 0x1008, 74, 474, 32829},
    {"Comparator", 0x1100, 98, 498, 303},
    {"Control Plugs", 0x1100, 121, 521, 32829},
    {"Trigger to MIDI", 0x1100, 126, 484, 292},
    {"Delay2", 0x1100, 117, 517, 317},
    {"Denormal Detector", 0x1100, 105, 505, 324},
    {"Denormal Cleaner", 0x1100, 104, 504, 324},
    {"Multistage Env", 0x1180, 96, 496, 32829},
    {"Feedback Delay", 0x1100, 124, 524, 324},
    {"1 Pole HP", 0x1100, 101, 501, 301},
    {"1 Pole LP", 0x1100, 58, 458, 301},
    {"All Pass", 0x1100, 67, 467, 301},
    {"Moog Filter", 0x1100, 48, 448, 301},
    {"Parametric EQ", 0x1100, 109, 509, 32829},
    {"Fixed Values", 0x1100, 62, 462, 32828},
    {"FloatToVolts", 0x100, -1, 141, 299},
    {"Freq Analyser", 0x1180, 68, 468, 32828},
    {"GenProg", 0x1100, 78, 478, 32829},
    {"GenProg Trigger", 0x1100, 79, 479, 32829},
    {"Peak Meter", 0x1180, 60, 460, 32828},
    {"LED Indicator", 0x1180, 49, 449, 32828},
    {"Binary Counter", 0x1100, 82, 482, 325},
    {"Step Counter2", 0x1100, 125, 525, 325},
    {"Step Counter", 0x1100, 93, 493, 32829},
    {"Decade Counter", 0x1100, 83, 483, 32829},
    {"NOR Gate", 0x1100, 57, 357, 325},
    {"NAND Gate", 0x1100, 55, 455, 325},
    {"XOR Gate", 0x1100, 54, 454, 325},
    {"OR Gate", 0x1100, 53, 453, 325},
    {"AND Gate", 0x1100, 52, 452, 325},
    {"NOT Gate", 0x1100, 56, 456, 325},
    {"Shift Register", 0x1100, 85, 485, 325},
    {"Ceil", 0x1100, 112, 512, 312},
    {"Divide", 0x1100, 107, 507, 312},
    {"Floor", 0x1100, 111, 511, 312},
    {"Multiply", 0x1100, 106, 506, 312},
    {"Subtract", 0x1100, 108, 508, 312},
    {"MIDI Automator", 0x1140, 90, 490, 292},
    {"MIDI Automator Output", 0x1008, 91, 491, 32829},
    {"MIDI Filter", 0x1100, 92, 492, 292},
    {"KeyBoard", 0x1180, 64, 464, 32828},
    {"MIDI Monitor", 0x1180, 77, 477, 292},
    {"MIDI Recorder", 0x1100, 81, 481, 32829},
    {"Monostable", 0x1100, 89, 489, 325},
    {"Ring Modulator", 0x1100, 61, 461, 317},
    {"Soundfont Oscillator", 0x1180, 114, 514, 32820},
    {"Oscillator", 0x1100, 0, 32819, 32820},
    {"Phase Dist Osc", 0x1100, 87, 32822, 32820},
    {"PatchMemListIn2", 0x100, -1, 139, 131},
    {"PatchMemFloatIn", 0x100, -1, 140, 131},
    {"Patch Mem - Text in", 0x1100, -1, 138, 131},
    {"Plugin", 0x1100, 113, 513, 32829},
    {"Quantiser", 0x1100, 103, 503, 303},
    {"random", 0x1100, -1, 148, 324},
    {"Rectifier", 0x1100, 51, 451, 303},
    {"Sample and Hold", 0x1100, 65, 465, 303},
    {"Soundfont Player", 0x11e0, 86, 486, 292},
    {"Sound In", 0x1100, 116, 516, 323},
    {"Sound Out", 0x1100, 115, 515, 323},
    {"Drum Sequencer", 0x1180, 46, 446, 292},
    {"OS Command", 0x1100, 110, 510, 324},
    {"1 KHz Tone", 0x1100, 80, 480, 32829},
    {"Voice Combiner", 0x1100, 118, 518, 324},
    {"Volt Meter", 0x1180, 100, 500, 32828},
    {"Voltage To List", 0x1100, 99, 499, 299},
    {"VoltsToFloat", 0x100, -1, 142, 299},
    {"VST Input", 0x1008, 94, 494, 32829},
    {"VST Output", 0x1008, 95, 495, 32829},
    {"Wave Player", 0x1100, 122, 522, 323},
    {"Wave Recorder", 0x1100, 123, 523, 323},
    {"WaveShaper", 0x1180, 47, 447, 303},
    {"WaveShaper2", 0x1180, 76, 476, 303},
    {"UiAnimationScaleDb", 0x100, -1, 147, 131},
    {"Image to Frame", 0x1100, -1, 136, 131},
    {"Bool Splitter", 0x1100, -1, 137, 131},
    {"Bools to List", 0x1100, -1, 133, 131},
    {"List To Bools", 0x1100, -1, 130, 131},
    {"UiFloatScaler", 0x100, -1, 145, 131},
    {"Float To Bool", 0x1100, -1, 132, 131},
    {"Increment", 0x1100, -1, 32837, 32829},
    {"Increment2", 0x1100, -1, 191, 131},
    {"Int to List", 0x1100, -1, 135, 131},
    {"PatchMemListIn_B", 0x100, -1, 196, 131},
    {"Patch Parameter - Level Out", 0x1100, -1, 32833, 32829},
    {"PatchMemFloatOut", 0x100, -1, 143, 131},
    {"PatchMemFloatOutB", 0x100, -1, 146, 131},
    {"Spring", 0x1100, -1, 32835, 131},
    {"System Command2", 0x1100, -1, 134, 131},
    {"Text To Float", 0x1100, -1, 32841, 131},
};

// One expected plug of a record type. The type column ties the row to its module and the remaining
// columns are compared with the descriptor's getters.
struct ExpectedPin {
    const char* type;
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* defaultValue;
    const char* metadata;
    int32_t flags;
};

// Within one type the rows must stand in plug order, because they are compared by position. Flags
// are the values after construction: "Volts In" is an audio input but has 0x200, so it does not
// gain 0x1.
const ExpectedPin kExpectedPins[] = {
    {"FloatToVolts", "Smoothing", DR_IN, DT_ENUM, "2", "None,Fast (4 samp),Smooth (30ms)", 0},
    {"FloatToVolts", "Float In", DR_IN, DT_FLOAT, "", "", 0},
    {"FloatToVolts", "Volts Out", DR_OUT, DT_AUDIO, "", "", 0},
    {"PatchMemListIn2", "Name", DR_IN, DT_TEXT, "", "", 0x400},
    {"PatchMemListIn2", "Value", DR_IN, DT_ENUM, "", "", 0x8400},
    {"PatchMemListIn2", "List Out", DR_OUT, DT_ENUM, "", "", 0},
    {"PatchMemFloatIn", "Name", DR_IN, DT_TEXT, "", "", 0x400},
    {"PatchMemFloatIn", "Value", DR_IN, DT_FLOAT, "", "", 0x8400},
    {"PatchMemFloatIn", "Animation Position", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatIn", "Min Value", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatIn", "Max Value", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatIn", "Value Out", DR_OUT, DT_FLOAT, "", "", 0},
    {"VoltsToFloat", "Volts In", DR_IN, DT_AUDIO, "", "None,Fast (4 samp),Smooth (30ms)", 0x200},
    {"VoltsToFloat", "Response", DR_IN, DT_ENUM, "4", "dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0},
    {"VoltsToFloat", "Update Rate", DR_IN, DT_ENUM, "10", "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0},
    {"VoltsToFloat", "Float Out", DR_OUT, DT_FLOAT, "", "", 0},
    {"UiAnimationScaleDb", "Animation Position", DR_IN, DT_FLOAT, "", "", 0x400},
    {"UiAnimationScaleDb", "Db", DR_OUT, DT_FLOAT, "", "", 0x400},
    {"UiFloatScaler", "Value In", DR_IN, DT_FLOAT, "", "", 0x400},
    {"UiFloatScaler", "Multiply by", DR_IN, DT_FLOAT, "", "", 0x400},
    {"UiFloatScaler", "Add", DR_IN, DT_FLOAT, "", "", 0x400},
    {"UiFloatScaler", "Value Out", DR_OUT, DT_FLOAT, "", "", 0x400},
    {"PatchMemListIn_B", "Name", DR_IN, DT_TEXT, "", "", 0x400},
    {"PatchMemListIn_B", "Value", DR_IN, DT_ENUM, "", "", 0x10400},
    {"PatchMemListIn_B", "List Out", DR_OUT, DT_ENUM, "", "", 0x400},
    {"PatchMemFloatOut", "Name", DR_IN, DT_TEXT, "", "", 0x400},
    {"PatchMemFloatOut", "Value", DR_IN, DT_FLOAT, "", "", 0x10400},
    {"PatchMemFloatOut", "P", DR_OUT, DT_FLOAT, "", "", 0x10100},
    {"PatchMemFloatOut", "Value In", DR_IN, DT_FLOAT, "", "", 0},
    {"PatchMemFloatOut", "Animation Position", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatOut", "Min Value", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatOut", "Max Value", DR_IN, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatOutB", "Name", DR_IN, DT_TEXT, "", "", 0x400},
    {"PatchMemFloatOutB", "Value Out", DR_OUT, DT_FLOAT, "", "", 0x400},
    {"PatchMemFloatOutB", "P", DR_OUT, DT_FLOAT, "", "", 0x10100},
    {"PatchMemFloatOutB", "Value In", DR_IN, DT_FLOAT, "", "", 0},
    {"PatchMemFloatOutB", "V", DR_IN, DT_FLOAT, "", "", 0x10500},
};

// The record types (plugs from pin records, no 0x1000).
const char* const kRecordTypes[] = {"FloatToVolts",       "PatchMemListIn2", "PatchMemFloatIn",
                                    "VoltsToFloat",       "UiAnimationScaleDb", "UiFloatScaler",
                                    "PatchMemListIn_B",   "PatchMemFloatOut", "PatchMemFloatOutB"};

// Keeps message boxes quiet and starts each test with an empty record.
class MessageBoxTest : public ::testing::Test {
protected:
    // The sink is shared by the whole process. Clearing it here keeps messages of earlier tests
    // out of the counts made below.
    void SetUp() override {
        DefaultMessageBoxSink().SetEcho(false);
        DefaultMessageBoxSink().Clear();
    }
    // Turns echo back on, since tests without this fixture use the same sink. Derived fixtures
    // that override this have to call it at their end.
    void TearDown() override {
        DefaultMessageBoxSink().Clear();
        DefaultMessageBoxSink().SetEcho(true);
    }
    // Copies the texts recorded so far into plain strings. An empty result is how the tests prove
    // that an operation stayed silent.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& r : DefaultMessageBoxSink().Records()) texts.push_back(r.text.str());
        return texts;
    }
};

// ---------------------------------------------------------------------------
// The catalogue in the process's database

TEST(ModuleCatalogue, HoldsExactlyTheCatalogueTypes) {
    // Reads the shared database of the process, not a fresh one, so this also checks that the
    // catalogue has been registered there.
    const ModuleDatabase& db = GetModuleDatabase();
    EXPECT_EQ(db.GetModuleCount(), 143);
    EXPECT_EQ(std::size(kExpectedTypes), 143u);
    std::set<std::string> expected;
    for (const ExpectedType& t : kExpectedTypes) expected.insert(t.id);
    // Together with the count of 143 this proves the two sets equal: the map has 143 distinct keys
    // and each of them must occur in a table of 143 rows.
    for (const auto& [key, descriptor] : db.GetModules()) EXPECT_TRUE(expected.count(key)) << key;
}

TEST(ModuleCatalogue, EveryTypeHasItsFlagsLegacyNumberAndStringIds) {
    const ModuleDatabase& db = GetModuleDatabase();
    for (const ExpectedType& t : kExpectedTypes) {
        const Module_Info* m = db.FindModule(t.id);
        // Stops at the first missing type, since the checks that follow read through the pointer.
        ASSERT_NE(m, nullptr) << t.id;
        EXPECT_EQ(m->GetId(), t.id);
        EXPECT_EQ(m->GetFlags(), t.flags) << t.id;
        EXPECT_EQ(m->GetLegacyNumber(), t.legacy) << t.id;
        EXPECT_EQ(m->GetNameStringId(), t.nameId) << t.id;
        EXPECT_EQ(m->GetGroupStringId(), t.groupId) << t.id;
        EXPECT_EQ(m->GetGroupText(), "") << t.id;
        EXPECT_EQ(m->GetExtraText(), "") << t.id;
    }
}

// Picks one type for each notable flag combination and writes the value out separately from the
// big table, so a careless edit of that table is noticed here.
TEST(ModuleCatalogue, SelectedFlags) {
    const struct {
        const char* id;
        int32_t flags;
    } cases[] = {
        {"Midi to CV", 0x1160},   {"Soundfont Player", 0x11E0}, {"VST Input", 0x1008},
        {"Panel Group", 0x1080},  {"FloatToVolts", 0x100},      {"Container", 0x1103},
        {"MIDI Automator", 0x1140}, {"Line", 0x1108},           {"Group", 0x1088},
    };
    for (const auto& c : cases) {
        const Module_Info* m = GetModuleDatabase().FindModule(c.id);
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->GetFlags(), c.flags) << c.id;
    }
}

TEST(ModuleCatalogue, RecordTypesExposeTheirPinsInOrder) {
    std::map<std::string, std::vector<const ExpectedPin*>> byType;
    // Groups the rows by type and keeps their order, which makes the index in each group the
    // expected plug index.
    for (const ExpectedPin& p : kExpectedPins) byType[p.type].push_back(&p);
    // Ensures that no type has pin rows while missing from the list of record types, where the
    // loop below would pass over it.
    ASSERT_EQ(byType.size(), std::size(kRecordTypes));
    for (const char* type : kRecordTypes) {
        const Module_Info* m = GetModuleDatabase().FindModule(type);
        ASSERT_NE(m, nullptr) << type;
        const InterfaceObjectArray& plugs = m->GetPlugList();
        const auto& expected = byType[type];
        // A mismatch has to end the test here, because the loop indexes the expected rows by the
        // descriptor's own plug count.
        ASSERT_EQ(plugs.GetSize(), int(expected.size())) << type;
        for (int i = 0; i < plugs.GetSize(); ++i) {
            const InterfaceObject& io = plugs[i];
            const ExpectedPin& p = *expected[size_t(i)];
            EXPECT_EQ(io.GetName(), p.name) << type << " pin " << i;
            EXPECT_EQ(io.GetDirection(), p.direction) << type << " " << p.name;
            EXPECT_EQ(io.GetDatatype(), p.datatype) << type << " " << p.name;
            EXPECT_EQ(io.GetDefaultValue(), p.defaultValue) << type << " " << p.name;
            EXPECT_EQ(io.GetMetadata(), p.metadata) << type << " " << p.name;
            EXPECT_EQ(io.GetFlags(), p.flags) << type << " " << p.name;
            EXPECT_EQ(io.GetHelp(), "");
            // Plugs made from pin records are not bound to members of a DSP object, so the pointer
            // must be null.
            EXPECT_EQ(io.GetParameterMember(), nullptr);
        }
    }
}

// Shows when a text exists. Built-in types display their id, even "ADSR", which has a name string
// number. "Oscillator" and "Phase Dist Osc" are not built in but have a name, and group number
// 32820 reads "Waveform". Where a number has no text the result is empty, as for "Moog Filter".
TEST(ModuleCatalogue, DisplayAndGroupNames) {
    const struct {
        const char* id;
        const char* display;
        const char* group;
    } cases[] = {
        {"VST Input", "VST Input", ""},          {"VST Output", "VST Output", ""},
        {"Oscillator", "Oscillator", "Waveform"}, {"Phase Dist Osc", "Phase Dist Osc", "Waveform"},
        {"ADSR", "ADSR", "Waveform"},             {"Audio Out", "Audio Out", ""},
        {"Step Sequencer", "Step Sequencer", ""}, {"Moog Filter", "", ""},
        {"Soundfont Oscillator", "", "Waveform"}, {"Multistage Env", "", ""},
        {"FloatToVolts", "", ""},                 {"Control Group", "", ""},
    };
    for (const auto& c : cases) {
        const Module_Info* m = GetModuleDatabase().FindModule(c.id);
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->GetDisplayName(), c.display) << c.id;
        EXPECT_EQ(m->GetGroupName(), c.group) << c.id;
    }
    // 43 built-in types show their id; of the others only four have a text.
    int named = 0;
    for (const auto& [key, m] : GetModuleDatabase().GetModules()) named += m->GetDisplayName().IsEmpty() ? 0 : 1;
    // 43 built-in types plus "VST Input", "VST Output", "Oscillator" and "Phase Dist Osc" make 47.
    EXPECT_EQ(named, 47);
}

// Ids match with their exact case. A text starting with upper-case "BI" is also read as a legacy
// number, in the manner of atoi: white space and a sign are accepted, and reading stops at the
// first non-digit. With no digits the number is 0, which belongs to "Oscillator".
TEST(ModuleCatalogue, LookupByIdAndLegacyNumber) {
    const struct {
        const char* id;
        const char* found;  // null: nothing
    } cases[] = {
        {"Moog Filter", "Moog Filter"},
        {"moog filter", nullptr},
        {"BI1", "Audio Out"},
        {"BI0", "Oscillator"},
        {"BI", "Oscillator"},
        {"BIx", "Oscillator"},         // no digit reads as 0
        {"BI 44", "Step Sequencer"},   // leading white space
        {"BI+44", "Step Sequencer"},
        {"BI44abc", "Step Sequencer"}, // conversion stops at the first other character
        {"BI126", "Trigger to MIDI"},
        {"BI10", nullptr},             // index 10 was rejected
        {"BI45", nullptr},             // the end marker is never registered
        {"bi1", nullptr},
        {"Bi1", nullptr},
        {"BI999", nullptr},
        {"BI-1", nullptr},             // not the first type without a legacy number
        {"BI-0", "Oscillator"},
        {"BI4294967297", nullptr},     // beyond 32 bits: saturates, does not wrap to 1
        {"", nullptr},
        {"B", nullptr},
        {"***", nullptr},
    };
    for (const auto& c : cases) {
        const Module_Info* m = GetModuleDatabase().FindModule(c.id);
        if (!c.found) {
            // The message tests the pointer again because it is evaluated just when something was
            // found against expectation.
            EXPECT_EQ(m, nullptr) << '"' << c.id << "\" found " << (m ? m->GetId().GetString() : "");
        } else {
            ASSERT_NE(m, nullptr) << c.id;
            EXPECT_EQ(m->GetId(), c.found) << c.id;
        }
    }
}

// The reverse lookup gives an empty id for an unused number. It must do so for -1 too, although
// many types carry -1, because that value means the absence of a number.
TEST(ModuleCatalogue, IdsOfLegacyNumbers) {
    const struct {
        int32_t number;
        const char* id;
    } cases[] = {
        {44, "Step Sequencer"}, {45, ""}, {126, "Trigger to MIDI"}, {0, "Oscillator"}, {1, "Audio Out"},
        {10, ""}, {120, "Control Group"}, {127, ""}, {-1, ""}, {-5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetModuleDatabase().GetIdByLegacyNumber(c.number), c.id) << c.number;

    // Legacy numbers are unique, and exactly these are unused.
    std::map<int32_t, int> uses;
    for (const auto& [key, m] : GetModuleDatabase().GetModules()) ++uses[m->GetLegacyNumber()];
    std::set<int32_t> unused;
    for (int32_t n = 0; n <= 130; ++n) {
        // Indexing the map creates a zero entry for a number nobody uses, so the read needs no
        // check first. The loop begins at 0 and thereby leaves out the shared -1.
        if (uses[n] == 0) unused.insert(n);
        EXPECT_LE(uses[n], 1) << n;
    }
    // 126 is the highest number in use, so 127 to 130 appear here merely because the loop runs
    // past it. A new type that takes one of the gaps has to be removed from this set.
    const std::set<int32_t> expected = {10, 45, 63, 66, 69, 70, 72, 73, 75, 84, 88, 97, 119, 127, 128, 129, 130};
    EXPECT_EQ(unused, expected);
}

// Explains the count of 43 seen elsewhere: of 46 rows, rows 0 and 10 have an empty id and row 45
// is the end marker, and none of these three is registered.
TEST(ModuleCatalogue, BuiltInTableEndsWithItsMarker) {
    ASSERT_EQ(GetBuiltInModuleCount(), 46);
    const BuiltInModuleEntry* table = GetBuiltInModuleTable();
    EXPECT_STREQ(table[0].id, "");
    EXPECT_STREQ(table[10].id, "");
    EXPECT_STREQ(table[45].id, "***");
    EXPECT_STREQ(table[44].id, "Step Sequencer");
}

TEST(ModuleCatalogue, TypesWithoutFactoriesMakeNothing) {
    // Until the document classes install their factories there is nothing to make.
    ModuleDatabase& db = GetModuleDatabase();
    // The result for a known type depends on whether a default factory is installed in this
    // process, so it is checked only without one. An unknown id must give null in either case.
    if (!GetDefaultDocumentFactory()) {
        EXPECT_EQ(db.CreateDocumentObject("VST Input"), nullptr);
    }
    EXPECT_EQ(db.CreateDocumentObject("No Such Type"), nullptr);
}

// ---------------------------------------------------------------------------
// Registration rules (on databases of their own)

int g_deletedDescriptors = 0;

// A descriptor that counts its own destruction. Since registration takes ownership, this is how a
// test sees that a refused descriptor was freed and not leaked.
class CountedInfo : public Module_Info {
public:
    // Has no factories and no string numbers. The tests pass legacy numbers from 5000 upwards, far
    // above the catalogue's 126, so they do not collide with real types.
    CountedInfo(const CString& id, int32_t legacy) : Module_Info(id, "", 0, 0, nullptr, nullptr, 0, "", legacy) {}
    ~CountedInfo() override { ++g_deletedDescriptors; }
};

using ModuleDatabaseRegistration = MessageBoxTest;

// "BI44" works because step 44 is in the built-in table, while "Oscillator" is absent: it arrives
// only with RegisterCatalogue.
TEST_F(ModuleDatabaseRegistration, ConstructorRegistersTheBuiltInTableOnly) {
    ModuleDatabase db;
    EXPECT_EQ(db.GetModuleCount(), 43);
    EXPECT_EQ(db.FindModule("BI44")->GetId(), "Step Sequencer");
    EXPECT_EQ(db.FindModule("BI10"), nullptr);
    EXPECT_EQ(db.FindModule("Oscillator"), nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ModuleDatabaseRegistration, CatalogueRegistersWithoutDuplicates) {
    ModuleDatabase db;
    RegisterCatalogue(db);
    EXPECT_EQ(db.GetModuleCount(), 143);
    // A duplicate id inside the catalogue would have been reported through the message box, so
    // silence shows that the ids are distinct.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ModuleDatabaseRegistration, DuplicateKeepsTheFirstDescriptorAndSaysSo) {
    ModuleDatabase db;
    RegisterCatalogue(db);
    const Module_Info* first = db.FindModule("Moog Filter");
    // Reset just before the call under test, as other tests using the same counter may have run
    // earlier.
    g_deletedDescriptors = 0;
    // Ownership passes to the database even when it refuses. The newcomer must be destroyed and
    // false returned, while pointers to the first descriptor stay valid.
    EXPECT_FALSE(db.RegisterModule(std::make_unique<CountedInfo>("Moog Filter", 5000)));
    EXPECT_EQ(g_deletedDescriptors, 1);
    EXPECT_EQ(db.FindModule("Moog Filter"), first);
    // The newcomer carried 5000, so reading 48 proves that the first descriptor was neither
    // replaced nor altered.
    EXPECT_EQ(first->GetLegacyNumber(), 48);
    EXPECT_EQ(db.GetModuleCount(), 143);
    const auto records = DefaultMessageBoxSink().Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "RegisterModule Error. Module found twice. Moog Filter");
    EXPECT_EQ(records[0].type, unsigned(MB_OK));
}

// Neither refusal shows a message, in contrast to a duplicate. The null pointer has nothing to
// destroy, so the counter stops at 1.
TEST_F(ModuleDatabaseRegistration, EmptyIdIsRefusedSilently) {
    ModuleDatabase db;
    g_deletedDescriptors = 0;
    EXPECT_FALSE(db.RegisterModule(std::make_unique<CountedInfo>("", 5000)));
    EXPECT_FALSE(db.RegisterModule(nullptr));
    EXPECT_EQ(g_deletedDescriptors, 1);
    EXPECT_EQ(db.GetModuleCount(), 43);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ModuleDatabaseRegistration, IdsAreKeyedByTheirFirst499Characters) {
    ModuleDatabase db;
    // Exactly as long as the key, so anything appended lies beyond the compared part. The id with
    // "-first" has 505 characters and is stored under these 499.
    const std::string base(499, 'x');
    const CString longId(base + "-first");
    ASSERT_TRUE(db.RegisterModule(std::make_unique<CountedInfo>(longId, 5000)));
    const Module_Info* m = db.FindModule(longId);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetId(), longId);  // the descriptor keeps its whole id
    EXPECT_EQ(db.FindModule(CString(base)), m);
    // A lookup text is cut to 499 characters in the same way, so an id that was never registered
    // still finds the descriptor when its beginning agrees. One character less is a different key.
    EXPECT_EQ(db.FindModule(CString(base + "-other")), m);
    EXPECT_EQ(db.FindModule(CString(std::string(498, 'x'))), nullptr);
    EXPECT_TRUE(db.GetModules().count(base));

    // Differs from the first id only after character 499, so it counts as a duplicate. The message
    // still shows the id in full.
    EXPECT_FALSE(db.RegisterModule(std::make_unique<CountedInfo>(CString(base + "-second"), 5001)));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "RegisterModule Error. Module found twice. " + base + "-second");
}

// Two legacy numbers are deliberately shared: ids starting with 'a' get 7001 and the other four
// 7000. The lookup must return the first id in key order, "B" and "a", independent of the order of
// registration.
TEST_F(ModuleDatabaseRegistration, LegacyLookupWalksIdsInByteOrder) {
    ModuleDatabase db;
    // Upper case before lower case, a prefix before its extensions, bytes
    // above 0x7F after ASCII.
    for (const char* id : {"zz", "\xE9t\xE9", "b", "B", "ab", "a"})
        ASSERT_TRUE(db.RegisterModule(std::make_unique<CountedInfo>(id, 7000 + (id[0] == 'a' ? 1 : 0))));
    EXPECT_EQ(db.GetIdByLegacyNumber(7000), "B");
    EXPECT_EQ(db.GetIdByLegacyNumber(7001), "a");
    std::vector<std::string> order;
    for (const auto& [key, m] : db.GetModules()) order.push_back(key);
    // Gives the index of a key in the walk. A key that is absent would give the index past the
    // end.
    auto pos = [&](const std::string& k) { return std::find(order.begin(), order.end(), k) - order.begin(); };
    EXPECT_LT(pos("B"), pos("a"));
    EXPECT_LT(pos("a"), pos("ab"));
    // Fails if bytes were compared as signed char, where 0xE9 is negative and would sort before
    // the ASCII letters.
    EXPECT_LT(pos("zz"), pos("\xE9t\xE9"));
    // A "BI" lookup has to choose the same descriptor as the reverse lookup when several share a
    // number.
    EXPECT_EQ(db.FindModule("BI7000")->GetId(), "B");
}

// ---------------------------------------------------------------------------
// Factories and hooks

int g_documentMarker = 0;
// Like the document marker, this only supplies an address that the tests can recognise. No object
// of the class exists behind it, so nothing may be called through the pointer.
int g_dspMarker = 0;
Module_Info* g_documentFactoryArgument = nullptr;
int g_dspFactoryCalls = 0;
int g_describerCalls = 0;
ug_base* g_describedObject = nullptr;

// Remembers the descriptor it was called with, which lets a test check that the factory receives
// the type it was registered for.
CDocOb* FakeDocumentFactory(Module_Info* type) {
    g_documentFactoryArgument = type;
    return reinterpret_cast<CDocOb*>(&g_documentMarker);
}

// Serves as a second, distinguishable factory address. The tests compare the pointer to it and do
// not depend on its result.
CDocOb* OtherDocumentFactory(Module_Info*) { return nullptr; }

// Counts its calls, so tests can tell when registration builds a DSP object and when it must not.
ug_base* FakeDspFactory() {
    ++g_dspFactoryCalls;
    return reinterpret_cast<ug_base*>(&g_dspMarker);
}

// Stands in for the code that lists the plugs of a DSP object. It adds an audio input with flags
// 0, which gains 0x1, and a float output, so both the count and the audio rule can be checked on
// the result.
void FakeDescriber(ug_base* object, InterfaceObjectArray& plugs) {
    ++g_describerCalls;
    g_describedObject = object;
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Signal In", DR_IN, DT_AUDIO, "0", "",
                              0, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::Float, "Out", DR_OUT, DT_FLOAT, "", "", 0, "", nullptr));
}

// Restores the hooks a test changes.
class ModuleDatabaseHooks : public MessageBoxTest {
protected:
    void SetUp() override {
        // Overriding hides the base version, so it has to be called explicitly to silence the
        // message boxes.
        MessageBoxTest::SetUp();
        // The hooks belong to the process. Saving them before the test changes them lets TearDown
        // put back whatever was installed, and not just null.
        savedDescriber_ = GetDspPlugDescriber();
        savedDefault_ = GetDefaultDocumentFactory();
        savedGuiDefault_ = GetDefaultGuiDocumentFactory();
        g_dspFactoryCalls = g_describerCalls = 0;
        g_describedObject = nullptr;
        g_documentFactoryArgument = nullptr;
    }
    // Runs after a failed assertion too, so a fake factory cannot remain installed for later
    // tests.
    void TearDown() override {
        SetDspPlugDescriber(savedDescriber_);
        SetDefaultDocumentFactory(savedDefault_);
        SetDefaultGuiDocumentFactory(savedGuiDefault_);
        MessageBoxTest::TearDown();
    }

private:
    DspPlugDescriber savedDescriber_ = nullptr;
    DocumentFactory savedDefault_ = nullptr;
    DocumentFactory savedGuiDefault_ = nullptr;
};

// Follows the whole registration path: the constructor calls the DSP factory once, passes the
// object to the describer and keeps the plugs it adds. Flags 0x100 come out as 0x1100, and the
// text "ignored" is not kept.
TEST_F(ModuleDatabaseHooks, RegistrationConstructorDescribesOneDspObject) {
    SetDspPlugDescriber(&FakeDescriber);
    Module_Info m("Test Osc", "", 0, 0, nullptr, &FakeDspFactory, 0x100, "ignored", 7);
    EXPECT_EQ(g_dspFactoryCalls, 1);
    EXPECT_EQ(g_describerCalls, 1);
    EXPECT_EQ(g_describedObject, reinterpret_cast<ug_base*>(&g_dspMarker));
    ASSERT_EQ(m.GetPlugList().GetSize(), 2);
    EXPECT_EQ(m.GetPlugList()[0].GetName(), "Signal In");
    EXPECT_EQ(m.GetPlugList()[0].GetFlags(), 1);
    EXPECT_EQ(m.GetFlags(), 0x1100);
    EXPECT_EQ(m.GetLegacyNumber(), 7);
    EXPECT_EQ(m.GetExtraText(), "");

    // CreateDspObject calls the factory again; no factory, no object.
    EXPECT_EQ(m.CreateDspObject(), reinterpret_cast<ug_base*>(&g_dspMarker));
    // The second call made an object without describing it again, which is why the describer count
    // checked at the end is still 1.
    EXPECT_EQ(g_dspFactoryCalls, 2);
    Module_Info none("Test None", "", 0, 0, nullptr, nullptr, 0, "", -1);
    EXPECT_EQ(none.CreateDspObject(), nullptr);
    EXPECT_EQ(none.CreateVisual(), nullptr);
    EXPECT_EQ(g_describerCalls, 1);
}

// With no describer to ask for plugs, the constructor must not call the factory at all, and the
// plug list stays empty.
TEST_F(ModuleDatabaseHooks, WithoutDescriberNoDspObjectIsBuilt) {
    SetDspPlugDescriber(nullptr);
    Module_Info m("Test Osc", "", 0, 0, nullptr, &FakeDspFactory, 0x100, "", 7);
    EXPECT_EQ(g_dspFactoryCalls, 0);
    EXPECT_EQ(m.GetPlugList().GetSize(), 0);
}

// Both hooks are installed to show that a record descriptor uses neither. Its plugs come from the
// pin records, a missing document factory stays null, 0x1000 is not added to the flags and the
// legacy number is -1.
TEST_F(ModuleDatabaseHooks, RecordDescriptorsTakeTheirValuesAsTheyAre) {
    SetDspPlugDescriber(&FakeDescriber);
    SetDefaultDocumentFactory(&FakeDocumentFactory);
    const PinRecord pins[] = {{u"In", DR_IN, DT_AUDIO, u"0", nullptr, 0}, {u"Out", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x400}};
    const ModuleRecord record{0, "Test Record", 141, 299, nullptr, &FakeDspFactory, 0x100, pins, 2};
    Module_Info m(record);
    EXPECT_EQ(g_dspFactoryCalls, 0);
    EXPECT_EQ(m.GetDocumentFactory(), nullptr);  // no default put in
    EXPECT_EQ(m.GetDspFactory(), &FakeDspFactory);
    EXPECT_EQ(m.GetFlags(), 0x100);
    EXPECT_EQ(m.GetLegacyNumber(), -1);
    EXPECT_EQ(m.GetNameStringId(), 141);
    EXPECT_EQ(m.GetGroupStringId(), 299);
    ASSERT_EQ(m.GetPlugList().GetSize(), 2);
    EXPECT_EQ(m.GetPlugList()[0].GetFlags(), 1);  // audio-input rule
    EXPECT_EQ(m.GetPlugList()[1].GetFlags(), 0x400);

    // The pin pointer is null although the count says 3. The null pointer has to win, otherwise
    // the constructor would read through it.
    const ModuleRecord noPins{0, "Test Record 2", 0, 0, nullptr, nullptr, 0, nullptr, 3};
    EXPECT_EQ(Module_Info(noPins).GetPlugList().GetSize(), 0);
}

// The default fills a gap and does not override: a registration with its own factory keeps it. The
// constructor that takes just an id is exempt and leaves the factory null and both string numbers
// at -1.
TEST_F(ModuleDatabaseHooks, DefaultDocumentFactoryFillsRegistrationsWithoutOne) {
    SetDefaultDocumentFactory(&FakeDocumentFactory);
    Module_Info generic("Test Generic", "", 0, 0, nullptr, nullptr, 0x100, "", -1);
    EXPECT_EQ(generic.GetDocumentFactory(), &FakeDocumentFactory);
    Module_Info own("Test Own", "", 0, 0, &OtherDocumentFactory, nullptr, 0x100, "", -1);
    EXPECT_EQ(own.GetDocumentFactory(), &OtherDocumentFactory);
    Module_Info empty("Test Empty");
    EXPECT_EQ(empty.GetDocumentFactory(), nullptr);
    EXPECT_EQ(empty.GetNameStringId(), -1);
    EXPECT_EQ(empty.GetGroupStringId(), -1);
    EXPECT_EQ(empty.GetFlags(), 0);
    EXPECT_EQ(empty.GetLegacyNumber(), -1);
    EXPECT_EQ(empty.GetDisplayName(), "");  // id -1 has no text

    // Panel-side descriptors have a default of their own, so it is set to a different factory than
    // the general one to show which is used.
    SetDefaultGuiDocumentFactory(&OtherDocumentFactory);
    EXPECT_EQ(Module_Info2("Test Gui").GetDocumentFactory(), &OtherDocumentFactory);
}

// The registered descriptor itself must reach the factory, not a copy, so the pointers are
// compared. The type can be named by its id or by its legacy number.
TEST_F(ModuleDatabaseHooks, CreateDocumentObjectAppliesTheFactoryToItsDescriptor) {
    ModuleDatabase db;
    ASSERT_TRUE(db.RegisterModule(
        std::make_unique<Module_Info>("Test Doc", "", 0, 0, &FakeDocumentFactory, nullptr, 0x100, "", 5000)));
    const Module_Info* m = db.FindModule("Test Doc");
    EXPECT_EQ(db.CreateDocumentObject("Test Doc"), reinterpret_cast<CDocOb*>(&g_documentMarker));
    EXPECT_EQ(g_documentFactoryArgument, m);
    // Cleared so that the check after the second call cannot pass on the value left by the first.
    g_documentFactoryArgument = nullptr;
    EXPECT_EQ(db.CreateDocumentObject("BI5000"), reinterpret_cast<CDocOb*>(&g_documentMarker));
    EXPECT_EQ(g_documentFactoryArgument, m);
    EXPECT_EQ(db.CreateDocumentObject("Not Registered"), nullptr);
    // A record type without document factory makes nothing.
    const ModuleRecord record{0, "Test Bare", 0, 0, nullptr, nullptr, 0x100, nullptr, 0};
    ASSERT_TRUE(db.RegisterModuleRecord(record));
    EXPECT_EQ(db.CreateDocumentObject("Test Bare"), nullptr);
}

// ---------------------------------------------------------------------------
// Panel sides

class FakeVisual : public CVisualOb {
public:
    // Records the last request instead of acting on it, so the test can see which bits
    // CreateVisual switches on in a new visual.
    bool SetFlags(uint32_t bits, bool on) override {
        setBits = bits;
        setOn = on;
        return true;
    }
    uint32_t setBits = 0;
    bool setOn = false;
};

// Shared by the tests and handed out by address. It has static lifetime, so whoever receives it
// from the factory must not delete it.
FakeVisual g_visual;
Module_Info2* g_visualFactoryArgument = nullptr;

CVisualOb* FakeVisualFactory(Module_Info2* type) {
    g_visualFactoryArgument = type;
    return &g_visual;
}

using ModuleDatabaseGui = MessageBoxTest;

TEST_F(ModuleDatabaseGui, GuiRecordMakesAPanelSideDescriptor) {
    ModuleDatabase db;
    const PinRecord pins[] = {{u"Title", DR_IN, DT_TEXT, u"Hello", nullptr, 0x400}};
    const GuiModuleRecord record{0, "Test Panel", 131, 32829, &FakeVisualFactory, 0x2080, pins, 1};
    EXPECT_TRUE(db.RegisterGuiModuleRecord(record));
    // The lookup returns the base type. The cast succeeds only if the record created a descriptor
    // with a panel side.
    auto* m = dynamic_cast<Module_Info2*>(db.FindModule("Test Panel"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNameStringId(), 131);
    EXPECT_EQ(m->GetGroupStringId(), 32829);
    EXPECT_EQ(m->GetFlags(), 0x2080);
    // Pins of a panel record go to the separate GUI list and leave the ordinary plug list empty.
    EXPECT_EQ(m->GetPlugList().GetSize(), 0);
    ASSERT_EQ(m->GetGuiPlugList().GetSize(), 1);
    EXPECT_EQ(m->GetGuiPlugList()[0].GetDefaultValue(), "Hello");

    g_visual.setBits = 0;
    EXPECT_EQ(m->CreateVisual(), &g_visual);
    EXPECT_EQ(g_visualFactoryArgument, m);
    // The value is 0x100. CreateVisual has to switch it on after the factory returns, as the fake
    // factory does not do so itself.
    EXPECT_EQ(g_visual.setBits, 256u);
    EXPECT_TRUE(g_visual.setOn);

    // A second record: a negative name id keeps the string ids, flags are
    // ORed, pins are appended.
    const PinRecord more[] = {{u"Colour", DR_IN, DT_INT, nullptr, nullptr, 0x400},
                              {u"Size", DR_IN, DT_INT, nullptr, nullptr, 0x400}};
    // Adds to the descriptor made above. With name number -1 the group number 5 is ignored along
    // with it, 0x2080 | 0x100 gives 0x2180, and two more pins make three.
    const GuiModuleRecord second{0, "Test Panel", -1, 5, &FakeVisualFactory, 0x100, more, 2};
    EXPECT_TRUE(db.RegisterGuiModuleRecord(second));
    EXPECT_EQ(db.FindModule("Test Panel"), m);
    EXPECT_EQ(m->GetNameStringId(), 131);
    EXPECT_EQ(m->GetGroupStringId(), 32829);
    EXPECT_EQ(m->GetFlags(), 0x2180);
    ASSERT_EQ(m->GetGuiPlugList().GetSize(), 3);
    EXPECT_EQ(m->GetGuiPlugList()[2].GetName(), "Size");
    EXPECT_TRUE(Messages().empty());
}

// A panel record that names a built-in type reports success yet must leave its flags, string
// numbers and address as they were, and must not add a second entry.
TEST_F(ModuleDatabaseGui, GuiRecordLeavesOtherDescriptorsUnchanged) {
    ModuleDatabase db;
    const Module_Info* audioOut = db.FindModule("Audio Out");
    const GuiModuleRecord record{0, "Audio Out", 131, 131, &FakeVisualFactory, 0x2000, nullptr, 0};
    EXPECT_TRUE(db.RegisterGuiModuleRecord(record));
    EXPECT_EQ(db.FindModule("Audio Out"), audioOut);
    EXPECT_EQ(audioOut->GetFlags(), 0x1108);
    EXPECT_EQ(audioOut->GetNameStringId(), 0);
    EXPECT_EQ(db.GetModuleCount(), 43);

    Module_Info2 bare("Test Bare Panel");
    // A panel descriptor without a visual factory gives null instead of failing.
    EXPECT_EQ(bare.CreateVisual(), nullptr);
}

// ---------------------------------------------------------------------------
// File types and the default folder

class ModuleDatabaseFiles : public MessageBoxTest {
protected:
    void TearDown() override {
        // The path is set through a free function and outlives the database, so it is replaced
        // here to keep it from reaching later tests.
        SetOwnModulePathForTesting("");
        MessageBoxTest::TearDown();
    }
};

// The folder is derived from the library's own path: the last extension is dropped, slashes become
// backslashes and one is appended. For "My.Organ.so" only ".so" goes. The file extension passed in
// makes no difference to the result.
TEST_F(ModuleDatabaseFiles, DefaultFolderIsTheLibraryFolderPlusItsName) {
    ModuleDatabase db;
    const struct {
        const char* own;
        const char* folder;
    } cases[] = {
        {"/x/Plugins/Organ.so", "\\x\\Plugins\\Organ\\"},
        {"/x/Plugins/My.Organ.so", "\\x\\Plugins\\My.Organ\\"},
        {"/opt/synth/organ", "\\opt\\synth\\organ\\"},
    };
    for (const auto& c : cases) {
        SetOwnModulePathForTesting(c.own);
        EXPECT_EQ(db.GetDefaultFolder("wav"), c.folder) << c.own;
        EXPECT_EQ(db.GetDefaultFolder(""), c.folder) << c.own;
    }
}

TEST_F(ModuleDatabaseFiles, FileTypeTable) {
    ModuleDatabase db;
    // Before InitFileTypes the rows exist but are blank, so reading the table early gives empty
    // texts.
    for (int i = 0; i < ModuleDatabase::kFileTypeCount; ++i) {
        EXPECT_EQ(db.GetFileType(i).extension, "");
        EXPECT_EQ(db.GetFileType(i).description, "");
        EXPECT_EQ(db.GetFileType(i).folder, "");
    }
    // Has to come before InitFileTypes, which fills the folder column from this path.
    SetOwnModulePathForTesting("/x/Plugins/Organ.so");
    db.InitFileTypes();
    const char* const expected[][2] = {
        {"*", "default"},     {"wav", "Wave Files"},      {"wq1", "Wavequill Files"}, {"mid", "MIDI Files"},
        {"sf2", "SoundFont Files"}, {"dll", "Plugin"},   {"fxb", "VST Bank"},        {"fxp", "VST Inst"},
        {"bmp", "Image Files"}, {"png", "Image Files"},  {"*", "Embeddable Files"},  {"", ""},
    };
    for (int i = 0; i < ModuleDatabase::kFileTypeCount; ++i) {
        EXPECT_EQ(db.GetFileType(i).extension, expected[i][0]) << i;
        EXPECT_EQ(db.GetFileType(i).description, expected[i][1]) << i;
        EXPECT_EQ(db.GetFileType(i).folder, "\\x\\Plugins\\Organ\\") << i;
    }

    // Matching ignores case but needs the whole extension, so "wavx" is unknown and falls back to
    // the default in row 0. "*" stands in rows 0 and 10 and finds the first. An empty text matches
    // the blank last row instead of falling back.
    const struct {
        const char* extension;
        int index;
    } finds[] = {{"WAV", 1}, {"wav", 1}, {"Png", 9}, {"txt", 0}, {"*", 0}, {"", 11}, {"wavx", 0}};
    // Compares addresses, because several rows have equal contents in some columns and the lookup
    // must return the row inside the table.
    for (const auto& f : finds) EXPECT_EQ(db.FindFileType(f.extension), &db.GetFileType(f.index)) << f.extension;
    EXPECT_EQ(db.FindFileType("WAV")->description, "Wave Files");
}

// ---------------------------------------------------------------------------
// The module scan

// Libraries of the fake loader: whether they export getModuleProperties and
// for how many indices it answers non-zero (-1: always).
struct FakeLibraryConfig {
    bool exportsProperties = true;
    int moduleCount = 0;
};

// The exported function is a plain function without a library argument, so this pointer tells it
// which configuration to answer from. It follows the library that is currently loaded, and the
// fake therefore supports one at a time.
const FakeLibraryConfig* g_activeLibrary = nullptr;
// The indices asked for, in order. They show where a scan started and what made it stop.
std::vector<int32_t> g_propertyCalls;
bool g_recordWasCleared = true;

// Answers 1 as long as the index is below the configured count. With a count of 2 the calls for 0
// and 1 succeed and the call for 2 ends the scan; a negative count succeeds for each index.
int32_t FakeGetModuleProperties(int32_t index, void* record) {
    g_propertyCalls.push_back(index);
    auto* bytes = static_cast<unsigned char*>(record);
    // The result is carried over from call to call, so one record that was not zeroed makes the
    // flag false for the rest of the test.
    for (int i = 0; i < 24; ++i) g_recordWasCleared = g_recordWasCleared && bytes[i] == 0;
    std::memset(record, 0xAB, 24);  // the next call must get a cleared record again
    if (!g_activeLibrary) return 0;
    return g_activeLibrary->moduleCount < 0 || index < g_activeLibrary->moduleCount ? 1 : 0;
}

class FakeLibrary : public DynamicLibrary {
public:
    // Points at the member copy, which lives as long as the library, and not at the argument.
    explicit FakeLibrary(const FakeLibraryConfig& config) : config_(config) { g_activeLibrary = &config_; }
    ~FakeLibrary() override { g_activeLibrary = nullptr; }
    // Returns null for other names and when the export is switched off, which is how a library
    // without module properties looks to the scan.
    void* Symbol(const char* name) override {
        if (config_.exportsProperties && std::strcmp(name, "getModuleProperties") == 0)
            return reinterpret_cast<void*>(&FakeGetModuleProperties);
        return nullptr;
    }

private:
    FakeLibraryConfig config_;
};

class FakeLoader : public LibraryLoader {
public:
    // Notes the path before looking it up, so failed attempts appear in the list too. Null means
    // that the library could not be loaded.
    std::unique_ptr<DynamicLibrary> Load(const std::string& path) override {
        loads.push_back(path);
        auto it = libraries.find(path);
        if (it == libraries.end()) return nullptr;
        return std::make_unique<FakeLibrary>(it->second);
    }
    std::map<std::string, FakeLibraryConfig> libraries;
    std::vector<std::string> loads;
};

// A properties reader as the hosting of module libraries would install it:
// names each module after its library and index.
int g_readerCalls = 0;
// Index 0 keeps the file name and later ones get their number appended, so a library "Pair" yields
// "Pair" and "Pair 1". Without such distinct ids the modules of one library would collide.
void IndexNamingReader(Module_Info_Plugin& d) {
    ++g_readerCalls;
    if (d.GetModuleIndex() > 0) d.ReplaceId(d.GetId() + CString(FormatC(" %d", d.GetModuleIndex())));
    d.ReplaceFlags(0x180);
}

class ModuleDatabaseScan : public MessageBoxTest {
protected:
    void SetUp() override {
        MessageBoxTest::SetUp();
        // Hands out a pointer to a member of the fixture, so TearDown must withdraw it before the
        // fixture is destroyed.
        SetLibraryLoader(&loader);
        g_propertyCalls.clear();
        g_recordWasCleared = true;
        g_readerCalls = 0;
    }
    void TearDown() override {
        SetLibraryLoader(nullptr);
        // An empty set of hooks removes the properties reader that a test may have installed.
        SetPluginModuleHooks(PluginModuleHooks{});
        MessageBoxTest::TearDown();
    }
    static std::vector<std::string> FileList(const ModuleDatabase& db) {
        std::vector<std::string> out;
        for (int i = 0; i < db.GetFileList().GetSize(); ++i) out.push_back(db.GetFileList()[i].str());
        return out;
    }
    FakeLoader loader;
};

// The arguments are sub-folder, file name and full path. Documents and .dll files are listed as
// sub-folder, backslash and name, so an empty sub-folder leaves a leading backslash. The extension
// ignores case, and "wq1" without a dot is not one. A .wqp file is loaded instead of listed.
TEST_F(ModuleDatabaseScan, ListsDocumentAndDllFilesOnly) {
    ModuleDatabase db;
    db.ScanModuleFile("Extras", "Song.wq1", "\\x\\Organ\\Extras\\Song.wq1");
    db.ScanModuleFile("Extras", "Host.dll", "\\x\\Organ\\Extras\\Host.dll");
    db.ScanModuleFile("", "Upper.WQ1", "\\x\\Organ\\Upper.WQ1");
    db.ScanModuleFile("Extras", "Mod.wqp", "\\x\\Organ\\Extras\\Mod.wqp");
    db.ScanModuleFile("Extras", "notes.txt", "\\x\\Organ\\Extras\\notes.txt");
    db.ScanModuleFile("Extras", "wq1", "\\x\\Organ\\Extras\\wq1");
    const std::vector<std::string> expected = {"Extras\\Song.wq1", "Extras\\Host.dll", "\\Upper.WQ1"};
    EXPECT_EQ(FileList(db), expected);
    // Only the module library was loaded, and it could not be: nothing else happened.
    EXPECT_EQ(loader.loads, std::vector<std::string>{"\\x\\Organ\\Extras\\Mod.wqp"});
    EXPECT_EQ(db.GetModuleCount(), 43);
    EXPECT_TRUE(Messages().empty());
}

// A library that loads but lacks the export still counts as one module with index 0. Its id is the
// file name without extension and its group text is the sub-folder.
TEST_F(ModuleDatabaseScan, LibraryWithoutExportMakesExactlyOneDescriptor) {
    ModuleDatabase db;
    loader.libraries["\\p\\Fuzz.wqm"] = FakeLibraryConfig{false, 0};
    db.ScanModuleFile("Mods", "Fuzz.wqm", "\\p\\Fuzz.wqm");
    EXPECT_EQ(db.GetModuleCount(), 44);
    auto* m = dynamic_cast<Module_Info_Plugin*>(db.FindModule("Fuzz"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetDllPath(), "\\p\\Fuzz.wqm");
    EXPECT_EQ(m->GetModuleIndex(), 0);
    EXPECT_EQ(m->GetGroupText(), "Mods");
    EXPECT_EQ(m->GetFlags(), 0x1100);
    // Taken from the count at the moment of creation, so it depends on how many types were
    // registered earlier: 43 here, and 44 for the next one.
    EXPECT_EQ(m->GetLegacyNumber(), 43);  // the number of descriptors before it
    EXPECT_EQ(m->GetNameStringId(), 0);
    EXPECT_EQ(m->GetDisplayName(), "Fuzz");
    EXPECT_TRUE(g_propertyCalls.empty());
    EXPECT_TRUE(FileList(db).empty());
}

TEST_F(ModuleDatabaseScan, OneDescriptorPerModuleIndexTheLibraryAnswers) {
    SetPluginModuleHooks(PluginModuleHooks{nullptr, nullptr, &IndexNamingReader});
    ModuleDatabase db;
    loader.libraries["\\p\\Pair.wqp"] = FakeLibraryConfig{true, 2};
    db.ScanModuleFile("Mods", "Pair.wqp", "\\p\\Pair.wqp");
    // The third call is the one that answers zero and ends the scan, so two modules need three
    // calls while the reader runs only twice.
    EXPECT_EQ(g_propertyCalls, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(g_recordWasCleared);
    EXPECT_EQ(g_readerCalls, 2);
    EXPECT_EQ(db.GetModuleCount(), 45);
    auto* first = dynamic_cast<Module_Info_Plugin*>(db.FindModule("Pair"));
    auto* second = dynamic_cast<Module_Info_Plugin*>(db.FindModule("Pair 1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetModuleIndex(), 0);
    EXPECT_EQ(second->GetModuleIndex(), 1);
    EXPECT_EQ(first->GetLegacyNumber(), 43);
    EXPECT_EQ(second->GetLegacyNumber(), 44);
    EXPECT_EQ(first->GetFlags(), 0x1180);  // the reader's flags; 0x1000 stays
    EXPECT_TRUE(Messages().empty());
}

// Both modules are called "Pair", so the second is dropped. It comes from the same library file as
// the first, and for that case no message is wanted, neither within one scan nor on a repeated
// one.
TEST_F(ModuleDatabaseScan, ModulesOfOneLibraryWithTheSameIdKeepTheFirstQuietly) {
    // Without a reader every module of a library carries the file name.
    ModuleDatabase db;
    loader.libraries["\\p\\Pair.wqp"] = FakeLibraryConfig{true, 2};
    db.ScanModuleFile("Mods", "Pair.wqp", "\\p\\Pair.wqp");
    EXPECT_EQ(db.GetModuleCount(), 44);
    EXPECT_EQ(dynamic_cast<Module_Info_Plugin*>(db.FindModule("Pair"))->GetModuleIndex(), 0);
    EXPECT_TRUE(Messages().empty());
    // Scanning the same file again says nothing either.
    db.ScanModuleFile("Mods", "Pair.wqp", "\\p\\Pair.wqp");
    EXPECT_EQ(db.GetModuleCount(), 44);
    EXPECT_TRUE(Messages().empty());
}

// Equal ids from two different files are worth telling the user about. The message names the
// refused file first and the one that was kept second.
TEST_F(ModuleDatabaseScan, SameIdFromAnotherLibraryIsReported) {
    ModuleDatabase db;
    loader.libraries["\\a\\Mod.wqp"] = FakeLibraryConfig{false, 0};
    loader.libraries["\\b\\Mod.wqp"] = FakeLibraryConfig{false, 0};
    db.ScanModuleFile("a", "Mod.wqp", "\\a\\Mod.wqp");
    db.ScanModuleFile("b", "Mod.wqp", "\\b\\Mod.wqp");
    EXPECT_EQ(db.GetModuleCount(), 44);
    EXPECT_EQ(dynamic_cast<Module_Info_Plugin*>(db.FindModule("Mod"))->GetDllPath(), "\\a\\Mod.wqp");
    const auto records = DefaultMessageBoxSink().Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Module FOUND TWICE!, only one loaded\n\\b\\Mod.wqp\n\\a\\Mod.wqp");
    EXPECT_EQ(records[0].type, unsigned(MB_OK));
}

// The existing type has no library path to name in a message. The library's module is dropped
// silently and the program's own descriptor stays in place.
TEST_F(ModuleDatabaseScan, LibraryModuleCannotReplaceAProgramType) {
    ModuleDatabase db;
    RegisterCatalogue(db);
    const Module_Info* oscillator = db.FindModule("Oscillator");
    loader.libraries["\\p\\Oscillator.wqp"] = FakeLibraryConfig{false, 0};
    db.ScanModuleFile("Mods", "Oscillator.wqp", "\\p\\Oscillator.wqp");
    EXPECT_EQ(db.FindModule("Oscillator"), oscillator);
    EXPECT_EQ(db.GetModuleCount(), 143);
    EXPECT_TRUE(Messages().empty());
}

// The count of -1 makes the library answer for each index. The scan has to stop by itself after
// 1000 calls; the modules share one id, so just the first is added and the total is 43 + 1.
TEST_F(ModuleDatabaseScan, LibraryThatNeverAnswersZeroDoesNotScanForEver) {
    ModuleDatabase db;
    loader.libraries["\\p\\Endless.wqp"] = FakeLibraryConfig{true, -1};
    db.ScanModuleFile("Mods", "Endless.wqp", "\\p\\Endless.wqp");
    EXPECT_EQ(g_propertyCalls.size(), 1000u);
    EXPECT_EQ(db.GetModuleCount(), 44);
}

// Unlike the listing, removal compares case, so "c.DLL" stays. The two matching entries sit at the
// front and the end of the list, which checks that removing one does not skip another.
TEST_F(ModuleDatabaseScan, RemovesListEntriesByTheirLastThreeCharacters) {
    ModuleDatabase db;
    for (const char* name : {"a.dll", "b.wq1", "c.DLL", "d.dll"}) db.ScanModuleFile("f", name, name);
    db.RemoveDllPathsEndingWith("dll");
    EXPECT_EQ(FileList(db), (std::vector<std::string>{"f\\b.wq1", "f\\c.DLL"}));
    db.RemoveDllPathsEndingWith(".wq1");  // four characters never equal the last three
    EXPECT_EQ(FileList(db).size(), 2u);
}

// Uses real files and directories, since the walk itself is under test. The expected lists also
// fix the order: a folder's own file comes before those of its sub-folder.
TEST_F(ModuleDatabaseScan, FolderWalkScansMatchingFilesWithTheirSubPaths) {
    namespace fs = std::filesystem;
    // The fixture's address in the name keeps the directory apart from others in the shared
    // temporary folder, and the removal that follows clears what an aborted run may have left.
    const fs::path root = fs::temp_directory_path() / FormatC("module_scan_%p", static_cast<void*>(this));
    fs::remove_all(root);
    fs::create_directories(root / "sub" / "deeper");
    for (const fs::path& p : {root / "a.wq1", root / "x.txt", root / "noext", root / "sub" / "b.dll",
                              root / "sub" / "m.wqp", root / "sub" / "deeper" / "c.wq1", root / "skip.fxb"})
        std::ofstream(p) << "x";

    // The walk receives a Windows-style folder, so the separators are turned into backslashes. The
    // trailing one matters because paths are built by appending to the folder, as the expected
    // library path shows.
    std::string folder = root.string() + "/";
    for (char& ch : folder) ch = ch == '/' ? '\\' : ch;
    ModuleDatabase db;
    // Extensions are separated by blanks. The last argument is the sub-path collected so far and
    // is empty at the top, which explains the leading backslash of "\a.wq1".
    db.ScanModuleFolder(folder.c_str(), "wq1 dll wqp", "");
    const std::vector<std::string> expected = {"\\a.wq1", "sub\\b.dll", "sub\\deeper\\c.wq1"};
    EXPECT_EQ(FileList(db), expected);
    // The library was found and passed to the loader with its full path. The loader knows no such
    // library, so it adds no module and no list entry.
    EXPECT_EQ(loader.loads, std::vector<std::string>{folder + "sub\\m.wqp"});
    fs::remove_all(root);
}

}  // namespace

namespace {

// Only its address matters. The tests compare the stored factory pointer and do not create an
// object with it.
ug_base* FakeOscillatorFactory() { return nullptr; }

// Writes through the output pointer for three ids and leaves it alone for others, so their factory
// remains unset. The document factory is ignored.
void LookupForTest(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (std::string(id) == "Oscillator" || std::string(id) == "ADSR" || std::string(id) == "VoltsToFloat")
        *dsp = &FakeOscillatorFactory;
}

TEST(ModuleFactoryLookup, FillsTheFactoriesOfRowsThatHaveNone) {
    // Must be set before the database is built, because the constructor already registers the
    // built-in rows. The three ids cover the three ways in: "ADSR" from the built-in table,
    // "Oscillator" from the catalogue and "VoltsToFloat" from a pin record.
    SetModuleFactoryLookup(&LookupForTest);
    {
        ModuleDatabase db;  // built-in table
        RegisterCatalogue(db);
        EXPECT_NE(db.FindModule("ADSR"), nullptr);
        EXPECT_EQ(db.FindModule("ADSR")->GetDspFactory(), &FakeOscillatorFactory);
        EXPECT_EQ(db.FindModule("Oscillator")->GetDspFactory(), &FakeOscillatorFactory);
        EXPECT_EQ(db.FindModule("VoltsToFloat")->GetDspFactory(), &FakeOscillatorFactory);
        EXPECT_EQ(db.FindModule("Moog Filter")->GetDspFactory(), nullptr);
    }
    // The lookup is global, so it is removed for the tests that follow. By then the inner scope
    // has ended and the database is gone.
    SetModuleFactoryLookup(nullptr);
}

}  // namespace
