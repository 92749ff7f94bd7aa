/*
 * Turns gate crossings into note messages, and program choices into program changes. For the gate,
 * OnPlugStateChange either installs ScanGate for a running signal or looks once at a settled one;
 * both end in Evaluate, which sends only when the gate differs from gate_state. For programs, the
 * panel's notification and incoming MIDI meet in SendProgram, which reads current_program, so the
 * new value must be stored before it is called.
 */
#include "modules/midi/ug_cv_midi.h"

#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"

#include <cmath>

namespace {

constexpr int32_t kNoteOn = 0x90;
constexpr int32_t kNoteOff = 0x80;
constexpr int32_t kProgramChange = 0xC0;
constexpr int32_t kNoteOffVelocity = 64;

}  // namespace

// ---------------------------------------------------------- Trigger to MIDI

ug_cv_midi::ug_cv_midi() { SetRoutine(&ug_base::SleepRoutine); }

ug_base* ug_cv_midi::CreateObject() { return new ug_cv_midi(); }

ug_base* ug_cv_midi::Create() { return new ug_cv_midi(); }

void ug_cv_midi::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The order of these entries must match the PN_ numbers, since GetPlug finds the gate and the
    // MIDI output by them.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, "0", "", 1,
                              "Triggers the Note on message", &gate));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "", 1,
                              "Sets the note pitch", &pitch));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Velocity", DR_IN, DT_AUDIO, "5", "", 1,
                              "Sets the note velocity", &velocity));
    plugs.Add(InterfaceObject(&channel, M::Short, "Channel", DR_IN, DT_ENUM, "0", kMidiChannelList, 3, "MIDI Channel",
                              nullptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                              "1 Volt/Octave, 1 Volt/kHz ", 0,
                              "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr));
}

// At 1 V per octave the extra half makes the final truncation round to the nearest note: 0.5 is 5
// V, 69.5, note 69. At 1 V per kHz the same 0.5 is 5000 Hz, about 111.1, note 111.
int32_t ug_cv_midi::NoteOf(float pitch_value, int16_t scale) {
    const double volts = static_cast<double>(pitch_value) * 10.0;
    double note;
    if (scale == kVoltPerKHz)
        note = 12.0 * std::log2(volts * 1000.0 / 440.0) + 69.0;
    else
        note = (volts - 5.0) * 12.0 + 69.5;
    // Held in floating point first: a pitch of 0 or below (log2 gives -inf
    // or NaN) is note 0.
    if (!(note >= 1.0)) return 0;
    if (note >= 127.0) return 127;
    return static_cast<int32_t>(note);
}

int32_t ug_cv_midi::VelocityOf(float velocity_value) {
    const float v = velocity_value * 127.0f;
    // The floor is 1 because a note-on with velocity 0 is read as a note-off. The negated test
    // sends NaN here too; 0.5 gives 63.5, so 63.
    if (!(v >= 2.0f)) return 1;
    if (v >= 127.0f) return 127;
    return static_cast<int32_t>(v);
}

void ug_cv_midi::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c == nullptr || c->to != GetPlug(PN_GATE)) return;
    Resume();
    if (state == ST_RUN) {
        SetRoutine(&ug_cv_midi::ScanGate);
    } else {
        // A settled gate has one value to look at, so a single evaluation is enough before
        // sleeping.
        Evaluate(time, GetBlockPosition());
        SetRoutine(&ug_base::SleepRoutine);
    }
}

void ug_cv_midi::ScanGate(int start, int count) {
    if (gate == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const bool on = gate[start + i] > 0.0f;
        if (on == gate_state) continue;
        // The time counts from clock but the buffer index from start. The unsigned addition lets
        // the sample clock wrap without signed overflow.
        Evaluate(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(i)), start + i);
    }
}

void ug_cv_midi::Evaluate(int32_t time, int32_t offset) {
    const float g = gate != nullptr ? gate[offset] : 0.0f;
    const bool on = g > 0.0f;
    if (on == gate_state) return;
    gate_state = on;
    const int32_t ch = TransmitChannelOf(channel);
    if (on) {
        const int32_t v = VelocityOf(velocity != nullptr ? velocity[offset] : 0.5f);
        // Kept for the note-off, which must name the note that was started even if the pitch has
        // moved since.
        last_note = NoteOf(pitch != nullptr ? pitch[offset] : 0.5f, freq_scale);
        // Status goes in the low byte, then note, then velocity: note 69 at velocity 63 with
        // channel bits 0 is 0x3F4590.
        midi_out.Send(time, kNoteOn | ch | last_note << 8 | v << 16);
    } else {
        midi_out.Send(time, kNoteOff | ch | last_note << 8 | kNoteOffVelocity << 16);
    }
    if (UPlug* out = GetPlug(PN_MIDI_OUT)) out->WakeReceivers();
}

// ------------------------------------------------------------- Patch Select

ug_base* ug_patch_sel::CreateObject() { return new ug_patch_sel(); }

ug_base* ug_patch_sel::Create() { return new ug_patch_sel(); }

void ug_patch_sel::DescribePlugs(InterfaceObjectArray& plugs) {
    // The base's plugs must come first: PN_MIDI_OUT is 2 and counts them.
    ug_midi_device::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(&midi_out, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0,
                              "Transmits MIDI Program change messages", nullptr));
}

void ug_patch_sel::OnNotify(int a, int b) {
    if (a == kNotifyProgramChosen) {
        SendProgram();
        return;
    }
    ug_base::OnNotify(a, b);
}

void ug_patch_sel::SendProgram() {
    if ((flags & UGF_OPEN) == 0) return;
    const int32_t program = current_program.load(std::memory_order_acquire);
    midi_out.Send(clock, kProgramChange | TransmitChannelOf(midi_in.channel) | (program & 0x7F) << 8);
    if (UPlug* out = GetPlug(PN_MIDI_OUT)) {
        out->SetState(clock, ST_STATIC);
        out->WakeReceivers();
    }
    if (container != nullptr) container->BroadcastProgramChange(container, program);
}

void ug_patch_sel::OnMidiData(int32_t, int32_t message) {
    if ((message & 0xF0) != kProgramChange) return;
    const auto program = static_cast<uint16_t>((message >> 8) & 0x7F);
    // A repeat of the current program ends here, so it is neither sent on nor broadcast again.
    if (program == current_program.load(std::memory_order_acquire)) return;
    current_program.store(program, std::memory_order_release);
    SendProgram();
    RequestGuiRefresh();
}
