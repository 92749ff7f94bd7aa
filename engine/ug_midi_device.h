// ug_midi_device: the base of the MIDI-processing modules ("VST Output",
// the feedback delay's input half). It sleeps until MIDI arrives and hands
// every UET_MIDI event to OnMidiData. Audio thread.
#pragma once

#include "engine/ug_base.h"

#include <cstdint>

class ug_midi_device : public ug_base {
public:
    ug_midi_device() = default;

    // Routine SleepRoutine, then ug_base::Open.
    int32_t Open() override;
    // UET_MIDI -> OnMidiData (event time, MIDI word); others -> ug_base.
    void HandleEvent(ug_event* e) override;
    // One MIDI word at a sample time; nothing unless a subclass supplies it.
    virtual void OnMidiData(int32_t time, int32_t message);

    int16_t reserved_word16 = 0;
    // -1: all channels.
    int32_t midi_channel = -1;
};
