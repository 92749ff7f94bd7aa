/*
 * Connects a control to its container's controller lists, the patch memory, the panel and MIDI
 * out, leaving the value itself to subclasses. Open and each change of the controller id plug
 * refile the control, so dispatched controller events reach it in HandleEvent. Program changes and
 * panel notifications lead to SetValueFromPatch, and a panel change may then send the value on as
 * MIDI. The base versions of the value operations do nothing or return zero or empty results.
 */
#include "engine/ug_control.h"

#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"

#include <cstring>

// An entry without "=" takes the number after the previous entry's, so "0 - Bank Select" follows
// -1 as 0. Where numbers are skipped the value must be written out: "98/99 - NRPN=99" comes after
// 97, and "100/101 - RPN=101" after 99.
const char* const ug_control::kControllerList =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    "6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,"
    "13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,"
    "18 - General Purpose Slider,19 - General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,"
    "38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,"
    "43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,"
    "49 - General Purpose LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,"
    "59,60,61,62,63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,"
    "69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,"
    "74 - Sound Brightness,75 - Sound Control,76 - Sound Control,77 - Sound Control,"
    "78 - Sound Control,79 - Sound Control,80 - General Purpose button,81 - General Purpose button,"
    "82 - General Purpose button,83 - General Purpose button,84,85,86,87,88,89,90,91 - Effects Level,"
    "92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - phaser level,"
    "96 - Data button Increment,97 - data button decrement,98/99 - NRPN=99,100/101 - RPN=101,102=102,"
    "103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - All sound off,"
    "121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,"
    "125 - Omni on,126 - Monophonic,127 - Polyphonic";

// The control has no processing of its own between events, so it starts with the sleep routine.
ug_control::ug_control() { SetRoutine(&ug_base::SleepRoutine); }

ug_control::~ug_control() {
    // The lists hold bare pointers, so a control destroyed while filed would leave its neighbours
    // or the list ends dangling. RemoveControl works from the stored list number and calls no
    // virtual method, which matters inside a destructor.
    if (filed_with != nullptr) filed_with->RemoveControl(this);
}

// The order of the Add calls must match the plug indexes in the header: HandleEvent and
// OnPlugStateChange recognise the controller id plug by index 3. A plug inserted before it would
// stop id changes from refiling the control.
void ug_control::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&channel_unused, PlugMemberType::Short, "Channel", DR_IN, DT_ENUM, "-1",
                              "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103, "MIDI Channel", nullptr));
    plugs.Add(InterfaceObject(&midi_in_unused, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100,
                              "", nullptr));
    plugs.Add(InterfaceObject(&midi_out_unused, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "",
                              0x100, "", nullptr));
    plugs.Add(InterfaceObject(&controller_id, PlugMemberType::Short, "MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1",
                              kControllerList, 0x1, "Sets which MIDI controller this sends/responds to", nullptr));
    plugs.Add(InterfaceObject(&ignore_program_change, PlugMemberType::Bool, "Ignore Program Change", DR_PARAMETER,
                              DT_BOOL, "0", "", 0,
                              "Prevents this control responding to patch changes from 'Patch Select' module",
                              nullptr));
    plugs.Add(InterfaceObject(&nrpn, PlugMemberType::Short, "MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", "range 0,16255", 0,
                              "Used with Controller 99 and 101 to provide user definable controllers", nullptr));
}

int32_t ug_control::Open() {
    const int32_t status = ug_base::Open();
    // Controller dispatch needs the control in its container's lists; the
    // build makes nothing else file it.
    Refile();
    return status;
}

void ug_control::HandleEvent(ug_event* e) {
    switch (e->type) {
        case UET_PROG_CHANGE: OnProgramChange(-1, e->parm1); return;
        case UET_CONTROLLER: {
            float value;
            // parm2 carries the bit pattern that DispatchController copied from the float, so it
            // is copied back rather than converted as an integer.
            std::memcpy(&value, &e->parm2, sizeof value);
            OnMidiController(value);
            return;
        }
        case UET_PARAMETER_SET:
            // The base class handles the event first, because Refile files the control under
            // whatever id it reads at that moment.
            ug_base::HandleEvent(e);
            if (e->parm1 == kControllerIdPlug) Refile();
            return;
        default: ug_base::HandleEvent(e); return;
    }
}

void ug_control::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c != nullptr && c->to == GetPlug(kControllerIdPlug)) Refile();
    ug_base::OnPlugStateChange(time, c, state);
}

void ug_control::OnNotify(int a, int b) {
    Resume();
    if (a == 1) {
        // Program -1 means the current one. The value is taken before SendValueToMidi, which reads
        // it back through GetValue.
        SetValueFromPatch(-1, true);
        SendValueToMidi();
    } else if (a == 2) {
        SetValueFromPatch(-1, false);
    } else if (a == 5) {
        // The panel's program changed (the host or the panel chose it).
        OnProgramChange(-1, b);
    } else {
        ug_base::OnNotify(a, b);
    }
}

void ug_control::OnProgramChange(int32_t, int32_t program) {
    if (ignore_program_change) return;
    SetValueFromPatch(program, false);
}

int32_t ug_control::GetControllerId() { return controller_id; }

int32_t ug_control::GetNrpn() { return nrpn; }

void ug_control::SetValueFromPatch(int32_t, bool) {}

bool ug_control::OnMidiController(float) { return false; }

CString ug_control::GetValueText() { return CString(); }

float ug_control::GetValue() { return 0.0f; }

void ug_control::SendValueToMidi() {
    if (container != nullptr) container->SendControlValue(clock, GetControllerId(), GetNrpn(), GetValue());
}

void ug_control::Refile() {
    if (container != nullptr) {
        container->RefileControl(this);
    } else if (filed_with != nullptr) {
        // Without a container there is nowhere to file the control again, so it only leaves the
        // list that still holds it.
        filed_with->RemoveControl(this);
    }
}

int32_t ug_control::FormatValueText(char* out, int32_t size) {
    // The size check keeps the terminating zero from being written into a buffer of no length.
    if (out != nullptr && size > 0) out[0] = 0;
    return 0;
}

void ug_control::SendValueToGui() {
    // The report is addressed by handle, so a module without one, or without a document object,
    // has no panel control to tell.
    if (master == nullptr || document_object == nullptr || handle == 0) return;
    dsp_to_ui_que* q = master->GetHost() != nullptr ? master->GetHost()->GetUiQueue() : nullptr;
    if (q == nullptr) return;
    char text[64];
    const int32_t n = FormatValueText(text, static_cast<int32_t>(sizeof text));
    my_msg_que_output_stream s(q, handle, MessageId("pval"));
    s.WriteInt(int32_t{-1});
    // The string is built from the returned count, not the terminator, so an override must return
    // no more than it wrote. A zero or negative count sends an empty text, and the base
    // FormatValueText returns 0.
    s.WriteString(std::string_view(text, static_cast<size_t>(n > 0 ? n : 0)));
    s.Send();
}
