// The two modules the voice machinery relies on:
//  - ug_voice_combiner ("Voice Combiner"): an adder that is never itself
//    polyphonic (module flag 0x40), so every voice's copy of a polyphonic
//    signal is summed into it;
//  - ug_voice_monitor ("VoiceMonitor"): made by the engine for each voice
//    that feeds modules outside the voice (Voice::InsertVoiceMonitors); it
//    watches the voice's outputs and, once the note is released and they
//    have fallen still, asks the note source to put the voice to sleep.
//
// Both are "Float Adder"s (ug_adder): plug 0 "Out", plug 1 "In", a
// by-reference input that sums every connection.
//
// Audio thread, except the connection hooks, PrepareAudioPlugs and Clone
// (graph build, user-interface thread, engine stopped).
#pragma once

#include "engine/ug_adder.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <cstdint>
#include <vector>

class Voice;

class ug_voice_combiner : public ug_adder {
public:
    ug_voice_combiner();
    static ug_base* CreateObject();
    ug_base* Create() override;
};

class ug_voice_monitor : public ug_adder {
public:
    ug_voice_monitor();
    static ug_base* CreateObject();
    ug_base* Create() override;

    // The adder's open; the routine sums nothing; running := 2 and
    // UpdateRunning is scheduled 4 samples after the clock.
    int32_t Open() override;
    // UET_STAT_CHANGE records the input's state and updates running; the
    // rest goes to ug_base.
    void HandleEvent(ug_event* e) override;
    // ug_base::Process; then, while no input runs, the countdown runs down;
    // once it is below 0 and the voice was released more than 30 samples
    // ago, UET_SUSPEND {ptr = the voice} is queued on the voice's note
    // source (with wake). A held voice is never retired.
    void Process(int sample_count) override;
    // ug_base::Clone; the clone watches the last voice of its container
    // (the voice being built).
    ug_base* Clone(ug_clone_lookup* lookup) override;

    // countdown := sub-block size; running := 2 when any input runs, else 0.
    void UpdateRunning();

    // Samples of stillness left before the voice may sleep.
    int32_t countdown = 0;
    // The voice watched.
    Voice* voice = nullptr;
    // 2 while one of the inputs is running, 0 otherwise.
    int32_t running = 0;
};
