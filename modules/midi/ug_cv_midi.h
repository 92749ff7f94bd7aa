// "Trigger to MIDI" (ug_cv_midi) and "Patch Select" (ug_patch_sel).
//
// Trigger to MIDI sends a note-on at the exact sample where "Gate" rises
// above 0 and a note-off (the last note, velocity 64) where it falls back to
// 0 or below. The note comes from "Pitch" (1 V per octave, 5 V = note 69,
// rounded to the nearest semitone; or 1 V per kHz, truncated), the velocity
// from "Velocity" (x 127, truncated, held to 1..127); both are read at the
// gate's crossing, and nothing else sends.
//
// Patch Select follows the program changes it receives: a program that
// differs from the current one becomes current, is sent again on "MIDI
// Out", goes to every voice of the module's container as a program change,
// and the panel is asked to refresh (its document side then selects the
// program in the container's patch memory). The panel writes a program it
// chose into current_program and sends notification 5, which sends it the
// same way.
//
// Audio thread unless noted.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_midi_device.h"

#include <atomic>
#include <cstdint>

class ug_cv_midi : public ug_base {
public:
    enum : int32_t { PN_GATE = 0, PN_PITCH, PN_VELOCITY, PN_CHANNEL, PN_MIDI_OUT, PN_FREQ_SCALE };
    enum : int16_t { kVoltPerOctave = 0, kVoltPerKHz = 1 };

    ug_cv_midi();
    static ug_base* CreateObject();

    ug_base* Create() override;
    // A change of "Gate": a running gate is scanned sample by sample;
    // otherwise it is evaluated once, now, and the module sleeps.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    // The processing routine while the gate runs.
    void ScanGate(int start, int count);

    // The note of a pitch value (1.0 = 10 V) on a frequency scale, 0..127;
    // the velocity of a velocity value, 1..127. Any value, NaN included, has
    // an answer.
    static int32_t NoteOf(float pitch, int16_t scale);
    static int32_t VelocityOf(float velocity);

    float* gate = nullptr;
    float* pitch = nullptr;
    float* velocity = nullptr;
    midi_output midi_out;
    bool gate_state = false;
    int16_t channel = 0;
    int32_t last_note = 0;
    int16_t freq_scale = kVoltPerOctave;

private:
    // The gate at the sample `offset` of the sub-block buffers, time `time`.
    void Evaluate(int32_t time, int32_t offset);
};

class ug_patch_sel : public ug_midi_device {
public:
    enum : int32_t { PN_MIDI_OUT = 2 };
    enum : int32_t { kNotifyProgramChosen = 5 };

    static ug_base* CreateObject();

    // 5: SendProgram; else ug_base's.
    void OnNotify(int a, int b) override;
    ug_base* Create() override;
    // The device's "Channel" and "MIDI In", then "MIDI Out".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Program changes that change the program (see the file comment).
    void OnMidiData(int32_t time, int32_t message) override;

    // Only while open: the program change on "MIDI Out" at the module
    // clock, then to every voice of the container.
    void SendProgram();

    // Written by the panel before it sends notification 5, read here; read
    // back by the panel after "refr". Any thread, wait-free.
    std::atomic<uint16_t> current_program{0};
    midi_output midi_out;
};
