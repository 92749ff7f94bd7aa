// The plug lists of the measuring family as patch documents store them:
// their order, names, directions, datatypes, defaults, lists, flags and
// help texts are what old documents are read against.
#include "engine/ug_control.h"
#include "modules/dsp/ug_freq_anal.h"
#include "modules/dsp/ug_genprog.h"
#include "modules/dsp/ug_meters.h"
#include "modules/dsp/ug_monitor.h"
#include "modules/dsp/ug_obsolete.h"
#include "modules/dsp/ug_small_sources.h"
#include "modules/dsp/ug_system_command.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using module_rig::ExpectPlugs;
using module_rig::Members;
using module_rig::PlugRow;

// Shared by the monitor and the button, whose channel plugs both default to "-1", the value this
// list gives to "All".
constexpr const char* kChannels = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

// A row's position is the plug number that documents store values and wires by, so inserting or
// swapping a plug would send old values to the wrong one. The modules are plain local objects
// here, with no engine behind them.
TEST(MeasurePlugs, MetersDescribeTheirPlugsInDocumentOrder) {
    ug_led led;
    // Threshold is plug 1, and its default of 3.333 V corresponds to a sample value of 0.3333, as
    // ten volts are 1.0 in the signal.
    ExpectPlugs(led,
                {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Input signal"},
                 {"Threshold", DR_IN, DT_AUDIO, "3.333", "100, 0, 10, 0", 0x200, "Voltage where light switches on"},
                 {"Appearance", DR_PARAMETER, DT_ENUM, "0", "LED", 0, "Not currently Used"},
                 {"MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, ""},
                 {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, ""}},
                Members::Checked);
    ug_peak_meter peak;
    // Response is an input and can be driven by a wire, whereas the volt meter's Mode and Update
    // Rate are parameters.
    ExpectPlugs(peak,
                {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Input signal"},
                 {"Response", DR_IN, DT_ENUM, "0", "Decibel, Linear", 0, ""},
                 {"MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, ""},
                 {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, ""}},
                Members::Checked);
    ug_volt_meter volt;
    // The default update rate "0" is not one of the listed values 2 and 5. The meter reports every
    // 22050 samples for it at 44100 Hz, the same as for 2, so documents that hold 0 read as
    // Regular.
    ExpectPlugs(volt,
                {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Input signal"},
                 {"Mode", DR_PARAMETER, DT_ENUM, "0", "DC,AC RMS", 0,
                  "Choose between DC Average Voltage, or AC RMS Voltage Readout"},
                 {"Update Rate", DR_PARAMETER, DT_ENUM, "0", "Regular=2, Fast=5", 0,
                  "Chooses how often the display is updated"},
                 {"MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, ""},
                 {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, ""}},
                Members::Checked);
    // The list type is spelled out because the three addresses have different pointer types and
    // nothing could be deduced from them. Comparing the masked value with both flags demands both;
    // testing it for non-zero would accept either one alone.
    for (const ug_base* m : std::initializer_list<const ug_base*>{&led, &peak, &volt})
        EXPECT_EQ(m->flags & (UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING), UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING);
}

TEST(MeasurePlugs, MonitorSourcesCommandAndAnalysersDescribeTheirPlugsInDocumentOrder) {
    ug_monitor monitor;
    // Print Time is plug 4 and Disp Mode plug 7, the numbers the document test stores its values
    // under. Disp Mode counts from zero, so the default "2" is "In Voltage" and "3" is "Denormal
    // Count".
    ExpectPlugs(monitor,
                {{"MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug"},
                 {"Channel", DR_IN, DT_ENUM, "-1", kChannels, 0x3, "MIDI Channel"},
                 {"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Signal to Monitor, passed direct through to Output"},
                 {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
                 {"Print Time", DR_PARAMETER, DT_DOUBLE, "0", "", 0,
                  "Time in seconds between debug window printouts. (0 for none"},
                 {"Print Input Stat Changes", DR_PARAMETER, DT_BOOL, "1", "", 0,
                  "Print changes in input status to debug window"},
                 {"Print 'tick' processing", DR_PARAMETER, DT_BOOL, "0", "", 0,
                  "Prints debug info for every processed sample (passthru routine)"},
                 {"Disp Mode", DR_IN, DT_ENUM, "2", "Func List, Func Changes, In Voltage, Denormal Count", 0, ""},
                 {"Use Trace Window", DR_PARAMETER, DT_BOOL, "0", "", 0,
                  "Kept for old patches: has no effect, the output always goes to the panel"},
                 {"Engine Overload test", DR_PARAMETER, DT_BOOL, "0", "", 0,
                  "Overloads audio engine briefly when pressed"}},
                Members::Checked);
    EXPECT_NE(monitor.flags & UGF_POLY_INPUT_OK, 0u);

    ug_random random;
    // The trigger's default is "1", so an unwired trigger stands high from the start; the document
    // test relies on this when it expects one value that is then held.
    ExpectPlugs(random, {{"Trigger in", DR_IN, DT_BOOL, "1", "", 1, ""}, {"Output", DR_OUT, DT_AUDIO, "", "", 0, ""}});
    // The detector and the cleaner share one layout, so a plug changed in just one of them fails
    // against these rows.
    const std::vector<PlugRow> one_input = {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, ""},
                                            {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0, ""}};
    ug_denormal_detect detect;
    ExpectPlugs(detect, one_input, Members::Checked);
    ug_denormal_stop stop;
    ExpectPlugs(stop, one_input, Members::Checked);
    ug_template skeleton;
    // This output has the default "0" and a help text, unlike the rows above, so it needs a list
    // of its own.
    ExpectPlugs(skeleton, {{"Signal in", DR_IN, DT_AUDIO, "0", "", 1, "Input signal"},
                           {"Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "Output Signal"}});

    ug_system_command command;
    // The trigger is an audio input, so the document test feeds it its signals, while the command
    // text stays empty there.
    ExpectPlugs(command,
                {{"Trigger in", DR_IN, DT_AUDIO, "0", "", 0x1,
                  "Whenever this input exceeds 3.33 Volts, the DOS command is executed."},
                 {"Command", DR_IN, DT_TEXT, "", "", 0, "The DOS command to execute."}},
                Members::Checked);

    ug_freq_anal analyser;
    // The default "1" selects Log; the document test stores "0" and so runs the linear scale.
    ExpectPlugs(analyser, {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                           {"Frequency Scale", DR_PARAMETER, DT_ENUM, "1", "Linear, Log", 0, "Changes Frequency scaling"}});
    UFreqResp response;
    // The number of test points is stored as the text "20" of a double parameter. Both frequency
    // plugs are audio outputs, which is why the document test records them.
    ExpectPlugs(response, {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                           {"Osc Freq", DR_OUT, DT_AUDIO, "", "", 0, ""},
                           {"Flt Freq", DR_OUT, DT_AUDIO, "", "", 0, ""},
                           {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0, ""}});
    UThrasher thrasher;
    // The layout resembles the frequency response module, but the input's flags are 1 instead of
    // 0x200 and both outputs carry flag 1 as well, so the rows cannot be shared.
    ExpectPlugs(thrasher, {{"Signal in", DR_IN, DT_AUDIO, "0", "", 1, ""},
                           {"Freq", DR_OUT, DT_AUDIO, "", "", 1, ""},
                           {"Resonance", DR_OUT, DT_AUDIO, "", "", 1, ""},
                           {"Number of test points", DR_PARAMETER, DT_DOUBLE, "20", "", 0, ""}});
    ug_genprog genprog;
    // There is no output plug, so the document test has nothing to record for this type and checks
    // its allocations only.
    ExpectPlugs(genprog, {{"Original", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                          {"Clone", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                          {"Mode", DR_PARAMETER, DT_ENUM, "0", "Program,Compare", 0, ""}});
    ug_genprog_trigger trigger;
    // Both plugs are MIDI outputs. With no audio plug at all, the document test neither feeds nor
    // records this module.
    ExpectPlugs(trigger, {{"MIDI Out(Original)", DR_OUT, DT_MIDI, "", "", 0, ""},
                          {"MIDI Out(Clone)", DR_OUT, DT_MIDI, "", "", 0, ""}});
}

// These types no longer process sound, yet their plug numbers still matter: wires in old documents
// name them, and a missing plug would leave such a wire without an end.
TEST(MeasurePlugs, ObsoleteModulesKeepTheirOldPlugs) {
    ug_obs_USwitch_v1 sw;
    // The outputs take numbers 2 to 5, after the choice and the single input. The audio input's
    // default is an empty text here, not the "0" of the meters.
    ExpectPlugs(sw, {{"Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, ""},
                     {"Input", DR_IN, DT_AUDIO, "", "", 0x200, ""},
                     {"Output 1", DR_OUT, DT_AUDIO, "", "", 0, ""},
                     {"Output 2", DR_OUT, DT_AUDIO, "", "", 0, ""},
                     {"Output 3", DR_OUT, DT_AUDIO, "", "", 0, ""},
                     {"Output 4", DR_OUT, DT_AUDIO, "", "", 0, ""}});
    ug_obs_USwitch2_v1 sw2;
    // The mirror image of the switch: four inputs at 1 to 4 and one output at 5, again six plugs
    // in all.
    ExpectPlugs(sw2, {{"Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, ""},
                      {"Input 1", DR_IN, DT_AUDIO, "", "", 0x200, ""},
                      {"Input 2", DR_IN, DT_AUDIO, "", "", 0x200, ""},
                      {"Input 3", DR_IN, DT_AUDIO, "", "", 0x200, ""},
                      {"Input 4", DR_IN, DT_AUDIO, "", "", 0x200, ""},
                      {"Output", DR_OUT, DT_AUDIO, "", "", 0, ""}});
    ug_obs_UPushButton button;
    // The controller list comes from ug_control instead of being written out, so a change to that
    // list is not caught by this row. Lo Value and Hi Value are audio parameters with defaults of
    // 0 and 10 volts; they are settings, not signal inputs.
    ExpectPlugs(button,
                {{"Channel", DR_IN, DT_ENUM, "-1", kChannels, 0x3, "MIDI Channel"},
                 {"MIDI In", DR_IN, DT_MIDI, "0", "", 0, "Use this to automate the control from a MIDI sequence"},
                 {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "Sends MIDI controller messages when control is changed"},
                 {"MIDI Controller ID", DR_PARAMETER, DT_ENUM, "11", ug_control::kControllerList, 0x1,
                  "Sets which MIDI controller this sends/responds to"},
                 {"Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 0,
                  "Prevents this control responding to patch changes from 'Patch Select' module"},
                 {"MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                  "Used with Controller 99 and 101 to provide user definable controllers"},
                 {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
                 {"Inverse Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
                 {"Lo Value", DR_PARAMETER, DT_AUDIO, "0", "", 0, ""},
                 {"Hi Value", DR_PARAMETER, DT_AUDIO, "10", "", 0, ""},
                 {"Toggle", DR_PARAMETER, DT_BOOL, "0", "", 0, "One click for ON one for OFF"}});
}

}  // namespace
