// "MIDI Filter" (ug_midi_filter) and "Controllers" (ug_midi_controllers).
//
// The filter passes system messages always; channel messages only inside
// "Channel Lo" .. "Channel Hi" (1-based); note-offs (0x80) only with the
// note inside "Note Lo" .. "Note Hi"; note-ons (0x90, velocity 0 included)
// only with the velocity inside "Velocity Lo" .. "Velocity Hi" and the note
// inside the note range; every other channel message passes. A range whose
// low end lies above its high end passes nothing it tests.
//
// "Controllers" turns channel pressure (data1 / 127), pitch bend ((14-bit
// value - 8192) / 8192) and four chosen controllers ("Type" plugs; 14-bit
// pairs for controllers below 32 with their LSBs 32..63, value / 16256)
// into outputs that glide linearly over 1/60 s (trunc(sample rate) / 60
// samples) to each new value and then go still; the module sleeps once all
// six are still. Outputs are float signals (1.0 = 10 V).
//
// Audio thread unless noted.
#pragma once

#include "engine/smart_output.h"
#include "engine/ug_midi_device.h"

#include <array>
#include <cstdint>

class ug_midi_filter : public ug_midi_device {
public:
    enum : int32_t {
        PN_MIDI_IN = 0,
        PN_MIDI_OUT,
        PN_CHANNEL_LO,
        PN_CHANNEL_HI,
        PN_NOTE_LO,
        PN_NOTE_HI,
        PN_VELOCITY_LO,
        PN_VELOCITY_HI,
    };

    static ug_base* CreateObject();
    ug_base* Create() override;
    // Its own eight plugs; no "Channel" (the input takes every channel).
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void OnMidiData(int32_t time, int32_t message) override;

    // True when the message passes the current settings.
    bool Passes(int32_t message) const;

    midi_output midi_out;
    int16_t channel_hi = 16;
    int16_t channel_lo = 1;
    int16_t velocity_hi = 127;
    int16_t velocity_lo = 0;
    int16_t note_hi = 127;
    int16_t note_lo = 0;
};

class ug_midi_controllers : public ug_midi_device {
public:
    enum : int32_t {
        PN_MIDI_IN = 0,
        PN_CHANNEL = 1,
        PN_TYPE = 2,  // four of them, 2..5
        PN_AFTERTOUCH = 6,
        PN_BENDER = 7,
        PN_CONTROLLER = 8,  // four of them, 8..11
    };
    static constexpr int32_t kTypes = 4;
    static constexpr int32_t kOutputs = 6;
    static constexpr int32_t kAftertouch = 0;
    static constexpr int32_t kBender = 1;
    static constexpr int32_t kFirstController = 2;

    static ug_base* CreateObject();
    ug_base* Create() override;
    // ug_base::Wake, then every output's static countdown starts again.
    void Wake() override;
    // Its own twelve plugs ("MIDI In" before "Channel").
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Attaches the outputs, clears the 14-bit values, linear ramps of
    // trunc(sample rate) / 60 samples.
    int32_t Open() override;
    void OnMidiData(int32_t time, int32_t message) override;

    // The processing routine while any output moves.
    void RunOutputs(int start, int count);

    std::array<int16_t, kTypes> types{1, 2, 3, 4};
    std::array<int16_t, kTypes> values{};
    std::array<smart_output, kOutputs> outputs{};
    std::array<float*, kOutputs> output_blocks{};

private:
    void SetOutput(int32_t index, float value);
};
