// "MIDI In" (ug_midi_in), "MIDI Out" (ug_midi_out) and "MIDI Adder2"
// (ug_adder_midi): MIDI into, out of and across a patch's module graph.
//
// "MIDI In" drains a ring of time-stamped records that a MIDI input source
// fills (ug_midi_in::Push; nothing in the plug-in pushes, so it sends
// nothing there): records due before the current sub-block leave at its
// first sample, records due at or after its end wait, active sensing
// (0xFE) is dropped. "MIDI Out" is a sink with no device behind it: it
// discards what it receives and never sleeps. "MIDI Adder2" is the merger
// the container inserts when one MIDI input receives several wires: every
// wire ends on its "In", and it forwards each message unchanged, on every
// channel, at its own sample.
//
// Audio thread unless noted.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_midi_device.h"

#include <cstdint>

class ug_midi_in : public ug_base {
public:
    enum : int32_t { PN_MIDI_DATA = 0 };
    // The ring's size; see midi_message_ring for its overflow policy (a
    // writer that runs a whole ring ahead overwrites unread records).
    static constexpr int32_t kRingSize = midi_message_ring::kCapacity;

    // Sets up the ring (user-interface thread, graph build).
    ug_midi_in();
    static ug_base* CreateObject();

    // Drains the ring (see the file comment), then ug_base::Process.
    void Process(int sample_count) override;
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Reader index 0, earliest allowed time 0, then ug_base::Open.
    int32_t Open() override;

    // The MIDI input source's entry: a record earlier than the earliest
    // allowed time is moved to it, then appended to the ring. The source's
    // thread is the ring's one writer.
    void Push(midi_message_rec& rec);

    int32_t reader_index = 0;
    midi_output midi_out;
    midi_message_ring ring;
    int32_t earliest_allowed_time = 0;
};

class ug_midi_out : public ug_base {
public:
    enum : int32_t { PN_MIDI_IN = 0 };

    // Its routine is OnMidiData, which does nothing, every sub-block.
    ug_midi_out();
    static ug_base* CreateObject();

    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // The processing routine: nothing to write to.
    void OnMidiData(int start, int count);

    midi_input midi_in;
};

class ug_adder_midi : public ug_midi_device {
public:
    enum : int32_t { PN_OUT = 0, PN_IN = 1 };

    static ug_base* CreateObject();

    ug_base* Create() override;
    // "Out", then "In" (by reference: takes any number of wires); no
    // "Channel": the input takes every channel.
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Sends {time, 0, message} on "Out".
    void OnMidiData(int32_t time, int32_t message) override;

    midi_output midi_out;
};
