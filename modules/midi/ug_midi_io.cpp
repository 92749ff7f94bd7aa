/*
 * Brings MIDI into a patch, ends it there, and merges several wires into one. The input module
 * works by blocks: Push adds records to the ring at one end, and Process takes out those that fall
 * due in the current block. The merger works by messages, passing each on as it arrives, while the
 * sink's routine is empty.
 */
#include "modules/midi/ug_midi_io.h"

namespace {

constexpr int32_t kActiveSensing = 0xFE;

}  // namespace

// ------------------------------------------------------------------ MIDI In

ug_midi_in::ug_midi_in() { ring.Init(); }

ug_base* ug_midi_in::CreateObject() { return new ug_midi_in(); }

ug_base* ug_midi_in::Create() { return new ug_midi_in(); }

void ug_midi_in::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_out, PlugMemberType::MidiOutput, "MIDI Data", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
}

int32_t ug_midi_in::Open() {
    reader_index = 0;
    earliest_allowed_time = 0;
    return ug_base::Open();
}

// Changes the caller's record too, as it comes by reference. The comparison is unsigned, so with
// the limit of 0 that Open sets no record is moved.
void ug_midi_in::Push(midi_message_rec& rec) {
    if (static_cast<uint32_t>(rec.time) < static_cast<uint32_t>(earliest_allowed_time)) rec.time = earliest_allowed_time;
    ring.Push(rec);
}

void ug_midi_in::Process(int sample_count) {
    const int32_t c = clock;
    bool sent = false;
    while (reader_index != ring.write_index) {
        // Times compare by their distance from the clock (the clock wraps).
        const midi_message_rec next = ring.PeekAt(reader_index);
        // Subtracting unsigned avoids signed overflow: clock 0x7FFFFFF0 and time 0x80000010 give
        // 32.
        const auto due = static_cast<int32_t>(static_cast<uint32_t>(next.time) - static_cast<uint32_t>(c));
        // Peeking first leaves this record in the ring. Records behind it wait as well, even if
        // due sooner, so the ring's order is kept.
        if (due >= sample_count) break;  // a later block's
        midi_message_rec rec = ring.PopAt(reader_index);
        // Skipped only after the pop; before it, the reader would stay on this record and the loop
        // would not end.
        if (rec.message == kActiveSensing) continue;
        // A record stamped before this block leaves at its first sample.
        if (due < 0) rec.time = c;
        midi_out.Send(rec);
        sent = true;
    }
    // One wake after the loop covers all messages of the block.
    if (sent) {
        if (UPlug* out = GetPlug(PN_MIDI_DATA)) out->WakeReceivers();
    }
    ug_base::Process(sample_count);
}

// ----------------------------------------------------------------- MIDI Out

ug_midi_out::ug_midi_out() {
    SetRoutine(&ug_midi_out::OnMidiData);
    flags |= UGF_NEVER_SLEEPS;
}

ug_base* ug_midi_out::CreateObject() { return new ug_midi_out(); }

ug_base* ug_midi_out::Create() { return new ug_midi_out(); }

void ug_midi_out::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
}

void ug_midi_out::OnMidiData(int, int) {}

// -------------------------------------------------------------- MIDI Adder2

ug_base* ug_adder_midi::CreateObject() { return new ug_adder_midi(); }

ug_base* ug_adder_midi::Create() { return new ug_adder_midi(); }

void ug_adder_midi::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "In", DR_IN, DT_MIDI, "", "", PF_BY_REFERENCE, "", nullptr));
}

void ug_adder_midi::OnMidiData(int32_t time, int32_t message) {
    // The time is passed on as received, so merging does not shift a message.
    midi_out.Send(time, message);
    if (UPlug* out = GetPlug(PN_OUT)) out->WakeReceivers();
}
