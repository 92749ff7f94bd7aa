/*
 * Thins out a MIDI stream in one module and turns controller messages into glides in the other.
 * The filter asks Passes about each packed message and forwards an accepted one unchanged. The
 * converter decodes the message, updates a 14-bit value where one is kept, and calls SetOutput,
 * which starts the matching smart_output and puts RunOutputs in charge of the blocks that follow.
 * RunOutputs hands over to the sleep routine once nothing moves, and the next SetOutput takes
 * control back. Open must come before the first message, because it attaches the outputs to their
 * plugs.
 */
#include "modules/midi/ug_midi_filter.h"

#include "engine/uplug.h"

namespace {

constexpr int32_t kNoteOff = 0x80;
constexpr int32_t kNoteOn = 0x90;
constexpr int32_t kControlChange = 0xB0;
constexpr int32_t kChannelPressure = 0xD0;
constexpr int32_t kPitchBend = 0xE0;
constexpr int32_t kSystem = 0xF0;

// Both ends belong to the range, so lo == hi lets exactly one value through.
bool Inside(int32_t v, int16_t lo, int16_t hi) { return v >= lo && v <= hi; }

}  // namespace

// ------------------------------------------------------------------ filter

ug_base* ug_midi_filter::CreateObject() { return new ug_midi_filter(); }

ug_base* ug_midi_filter::Create() { return new ug_midi_filter(); }

// The Add calls follow the order of the PN_ enum, by which OnMidiData looks up its output; a plug
// inserted here needs the same place there.
void ug_midi_filter::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr));
    plugs.Add(
        InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "MIDI Output Plug", nullptr));
    plugs.Add(InterfaceObject(&channel_lo, M::Short, "Channel Lo", DR_IN, DT_ENUM, "1", "range 1,16", 1,
                              "MIDI Channel Low", nullptr));
    plugs.Add(InterfaceObject(&channel_hi, M::Short, "Channel Hi", DR_IN, DT_ENUM, "16", "range 1,16", 1,
                              "MIDI Channel Hi", nullptr));
    plugs.Add(InterfaceObject(&note_lo, M::Short, "Note Lo", DR_IN, DT_ENUM, "0", "range 0,127", 1, "Note Low", nullptr));
    plugs.Add(InterfaceObject(&note_hi, M::Short, "Note Hi", DR_IN, DT_ENUM, "127", "range 0,127", 1, "Note Hi", nullptr));
    plugs.Add(InterfaceObject(&velocity_lo, M::Short, "Velocity Lo", DR_IN, DT_ENUM, "0", "range 0,127", 1,
                              "Velocity Low", nullptr));
    plugs.Add(InterfaceObject(&velocity_hi, M::Short, "Velocity Hi", DR_IN, DT_ENUM, "127", "range 0,127", 1,
                              "Velocity Hi", nullptr));
}

// The status byte is the lowest byte of the word, data1 sits in bits 8..15 and data2 in bits
// 16..23.
bool ug_midi_filter::Passes(int32_t message) const {
    const int32_t status = message & 0xF0;
    // This test must precede the channel test: the low nibble of a system status is part of its
    // type, so 0xF8 would otherwise be judged as channel nibble 8.
    if (status == kSystem) return true;
    const int32_t channel = message & 0x0F;
    // The plugs count channels from 1, the message from 0: "Channel Lo" 3 and "Channel Hi" 5 let
    // the nibbles 2..4 through.
    if (channel < channel_lo - 1 || channel > channel_hi - 1) return false;
    const int32_t note = (message >> 8) & 0x7F;
    const int32_t velocity = (message >> 16) & 0x7F;
    // Release velocity is not tested, so a note-off outside the velocity range still gets through.
    if (status == kNoteOff) return Inside(note, note_lo, note_hi);
    if (status == kNoteOn) return Inside(velocity, velocity_lo, velocity_hi) && Inside(note, note_lo, note_hi);
    return true;
}

void ug_midi_filter::OnMidiData(int32_t time, int32_t message) {
    if (!Passes(message)) return;
    midi_out.Send(time, message);
    if (UPlug* out = GetPlug(PN_MIDI_OUT)) out->WakeReceivers();
}

// ------------------------------------------------------------- controllers

ug_base* ug_midi_controllers::CreateObject() { return new ug_midi_controllers(); }

ug_base* ug_midi_controllers::Create() { return new ug_midi_controllers(); }

// Plug numbers follow from the order here: two inputs, the four types at 2..5, then the six
// outputs at 6..11, in the order of the kAftertouch, kBender and kFirstController indices.
void ug_midi_controllers::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    // The setting goes straight into the input record, and OnMidiData makes no channel test of its
    // own.
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 3,
                              "MIDI Channel", nullptr));
    const char* defaults[kTypes] = {"1", "2", "3", "4"};
    for (int32_t i = 0; i < kTypes; ++i)
        plugs.Add(InterfaceObject(&types[static_cast<size_t>(i)], M::Short, "Type", DR_IN, DT_ENUM, defaults[i],
                                  midi_controller_list, 1,
                                  "Choose which MIDI controller you want converted to a Voltage output", nullptr));
    const char* names[kOutputs] = {"Aftertouch", "Bender", "Controller", "Controller", "Controller", "Controller"};
    for (int32_t i = 0; i < kOutputs; ++i)
        plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, names[i], DR_OUT, DT_AUDIO, "", "", 0, "",
                                  &output_blocks[static_cast<size_t>(i)]));
}

int32_t ug_midi_controllers::Open() {
    const int32_t status = ug_midi_device::Open();
    // Integer division gives whole samples: 44100 / 60 = 735.
    const int32_t ramp = static_cast<int32_t>(SampleRate()) / 60;
    for (int32_t i = 0; i < kOutputs; ++i) {
        smart_output& o = outputs[static_cast<size_t>(i)];
        o.Init(SMART_LINEAR, ramp);
        // Output i belongs to plug 6 + i, the same pairing that DescribePlugs sets up.
        o.Attach(GetPlug(PN_AFTERTOUCH + i));
    }
    values.fill(0);
    return status;
}

void ug_midi_controllers::Wake() {
    ug_base::Wake();
    for (smart_output& o : outputs) o.ResetStaticCountdown();
}

// The time argument is not used; SetOutput starts each change at the module's clock.
void ug_midi_controllers::OnMidiData(int32_t, int32_t message) {
    const int32_t status = message & 0xF0;
    const int32_t data1 = (message >> 8) & 0x7F;
    const int32_t data2 = (message >> 16) & 0x7F;
    switch (status) {
        case kControlChange:
            // The loop does not stop at a match, because several "Type" plugs may name the same
            // controller. One message can also play two parts: controller 40 is the LSB for type 8
            // and the main value for type 40.
            for (int32_t i = 0; i < kTypes; ++i) {
                int16_t& value = values[static_cast<size_t>(i)];
                const int32_t type = types[static_cast<size_t>(i)];
                if (data1 == type) {
                    // The output moves on the MSB without waiting for an LSB, since many
                    // controllers send none; an LSB that follows refines the value with a second
                    // change.
                    SetMidi14BitMsb(value, data2);
                    SetOutput(kFirstController + i, Midi14BitToFloat(value));
                }
                // A "Type" of "<none>" (-1) thus takes controller 31 as its LSB.
                if (data1 == type + 32 && data1 < 64) {
                    // The bound of 64 in the test keeps LSB pairing to controllers below 32: for
                    // type 40, controller 72 is not taken as an LSB.
                    SetMidi14BitLsb(value, data2);
                    SetOutput(kFirstController + i, Midi14BitToFloat(value));
                }
            }
            return;
        case kChannelPressure: SetOutput(kAftertouch, static_cast<float>(data1) * (1.0f / 127.0f)); return;
        case kPitchBend:
            // data1 holds the low 7 bits: (0, 64) gives 8192 - 8192 = 0, (0, 0) gives -1, and
            // (127, 127) gives 8191 / 8192, just short of 1.
            SetOutput(kBender, static_cast<float>(data1 + data2 * 128 - 8192) / 8192.0f);
            return;
        default: return;
    }
}

void ug_midi_controllers::SetOutput(int32_t index, float value) {
    // Needed on each call, because RunOutputs may have switched to the sleep routine since the
    // last change and the new glide would then not be rendered.
    SetRoutine(&ug_midi_controllers::RunOutputs);
    smart_output& o = outputs[static_cast<size_t>(index)];
    o.SetValue(clock, value);
    o.countdown = GetBlockSize();
}

void ug_midi_controllers::RunOutputs(int start, int count) {
    bool idle = true;
    // The flag starts true and is passed through all six outputs without an early exit, so each
    // gets its block processed even when another has already reported movement.
    for (int32_t i = kOutputs; i-- > 0;) outputs[static_cast<size_t>(i)].Process(start, count, idle);
    if (idle) SetRoutine(&ug_base::SleepRoutine);
}
