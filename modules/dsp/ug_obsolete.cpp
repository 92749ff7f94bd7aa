/*
 * Keeps the ids "Switch", "Switch2" and "Button" creatable, each with its full plug list, and
 * shows a message when a ug_obsolete opens. The lookup hands out a CreateObject function, and
 * DescribePlugs on the new object then ties the plugs to its own fields and buffer pointers. No
 * signal is processed in these methods.
 */
#include "modules/dsp/ug_obsolete.h"

#include "engine/ug_control.h"

#include <cstring>

void LookUpObsoleteFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // An earlier match is left alone, so this lookup can follow others on the same dsp. The names
    // are compared exactly, which keeps "Switch" from also catching "Switch2".
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Switch") == 0) *dsp = &ug_obs_USwitch_v1::CreateObject;
    else if (std::strcmp(id, "Switch2") == 0) *dsp = &ug_obs_USwitch2_v1::CreateObject;
    else if (std::strcmp(id, "Button") == 0) *dsp = &ug_obs_UPushButton::CreateObject;
}

// The base class opens first, so the module is set up by the time the message appears. The result
// is 0 whatever the base returned.
int32_t ug_obsolete::Open() {
    ug_base::Open();
    ShowMessage(kMessage, 0);
    return 0;
}

ug_base* ug_obs_USwitch_v1::CreateObject() { return new ug_obs_USwitch_v1(); }
ug_base* ug_obs_USwitch_v1::Create() { return new ug_obs_USwitch_v1(); }

void ug_obs_USwitch_v1::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // Entries without "=" count from 0, as "Decibel" and "Linear" do in the peak meter, so the
    // default "0" selects the text "1".
    plugs.Add(InterfaceObject(&choice, M::Short, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input", DR_IN, DT_AUDIO, "", "", 0x200, "",
                              &input_ptr));
    // The names are literals that last as long as the program, so they stay valid after this call.
    // Each pass binds a separate element of output_ptr, which therefore needs room for 4 pointers.
    static const char* const kOutputs[] = {"Output 1", "Output 2", "Output 3", "Output 4"};
    for (int i = 0; i < 4; ++i)
        plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, kOutputs[i], DR_OUT, DT_AUDIO, "", "", 0, "",
                                  &output_ptr[i]));
}

ug_base* ug_obs_USwitch2_v1::CreateObject() { return new ug_obs_USwitch2_v1(); }
ug_base* ug_obs_USwitch2_v1::Create() { return new ug_obs_USwitch2_v1(); }

// The mirror image of the other switch: four inputs and one output. The inputs come before
// "Output", which puts them at plugs 1 to 4 and the output at 5.
void ug_obs_USwitch2_v1::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&choice, M::Short, "Choice", DR_IN, DT_ENUM, "0", "1,2,3,4", 0x1, "", nullptr));
    static const char* const kInputs[] = {"Input 1", "Input 2", "Input 3", "Input 4"};
    for (int i = 0; i < 4; ++i)
        plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, kInputs[i], DR_IN, DT_AUDIO, "", "", 0x200, "",
                                  &input_ptr[i]));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &output_ptr));
}

ug_base* ug_obs_UPushButton::CreateObject() { return new ug_obs_UPushButton(); }
ug_base* ug_obs_UPushButton::Create() { return new ug_obs_UPushButton(); }

void ug_obs_UPushButton::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // "All" is given the value -1 explicitly and the entries after it go on from there, so the
    // text "1" stands for 0 and "16" for 15.
    plugs.Add(InterfaceObject(&channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1",
                              "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x3, "MIDI Channel", nullptr));
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0,
                              "Use this to automate the control from a MIDI sequence", nullptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                              "Sends MIDI controller messages when control is changed", nullptr));
    // The choices come from ug_control, so this plug offers the same controller list as the
    // modules that use that constant; a change there shows up here as well.
    plugs.Add(InterfaceObject(&controller_id, M::Short, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "11",
                              ug_control::kControllerList, 0x1, "Sets which MIDI controller this sends/responds to",
                              nullptr));
    plugs.Add(InterfaceObject(&ignore_program_change, M::Bool, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "",
                              0, "Prevents this control responding to patch changes from 'Patch Select' module",
                              nullptr));
    plugs.Add(InterfaceObject(&nrpn, M::Short, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                              "Used with Controller 99 and 101 to provide user definable controllers", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &signal_out));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Inverse Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &inverse_out));
    // Both levels are parameters but typed as audio, so they are bound to buffer pointers like the
    // signal outputs and not to plain numbers. The defaults are 0 and 10.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Lo Value", DR_PARAMETER, DT_AUDIO, "0", "", 0, "",
                              &lo_value));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Hi Value", DR_PARAMETER, DT_AUDIO, "10", "", 0, "",
                              &hi_value));
    plugs.Add(InterfaceObject(&toggle, M::Bool, "Toggle", DR_PARAMETER, DT_BOOL, "0", "", 0,
                              "One click for ON one for OFF", nullptr));
}
