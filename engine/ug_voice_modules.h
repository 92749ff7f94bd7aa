// The two modules the voice machinery relies on:
//  - ug_voice_combiner ("Voice Combiner"): an adder that is never itself
//    polyphonic (module flag 0x40), so every voice's copy of a polyphonic
//    signal is summed into it;
//  - ug_voice_monitor ("VoiceMonitor"): made by the engine for each voice
//    that feeds modules outside the voice (Voice::InsertVoiceMonitors); it
//    watches the voice's outputs and, once the note is released and they
//    have fallen still, asks the note source to put the voice to sleep.
//
// Both are adders like the "Float Adder": plug 0 "Out", plug 1 "In", a
// by-reference input that sums every connection (static connections folded
// into one constant, running ones added sample by sample in a fixed order).
// The "Float Adder" class lives with the signal-processing modules, which
// the engine may not depend on, so the engine keeps its own adder core
// here with the same behaviour.
//
// Audio thread, except the connection hooks, PrepareAudioPlugs and Clone
// (graph build, user-interface thread, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <cstdint>
#include <vector>

class Voice;

class ug_voice_adder : public ug_base {
public:
    ug_voice_adder();
    ~ug_voice_adder() override;

    // Records the connection's state (and, below ST_RUN, the value its
    // source holds from now on), then chooses the routine.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Plug 0 "Out", plug 1 "In" (by reference, collects every connection).
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Gives "Out" its block and binds "In" to the input array.
    void PrepareAudioPlugs() override;
    int32_t Open() override;

    // Rebuilds the constant and the running table, picks the routine and
    // announces the output's new state at time.
    void ChooseRoutine(int32_t time);

    // out = constant for one static countdown, then SleepRoutine.
    void AllStaticRoutine(int start, int count);
    // out = constant + r0, then r(last) ... r1 added in that order.
    void ConstPlusRunningRoutine(int start, int count);
    // out = r0, then r(last) ... r1 added in that order.
    void CopyThenAddRoutine(int start, int count);

    // The connections of "In", in the order they were made.
    class input_array : public by_ref_storage {
    public:
        void OnSourceConnected(UPlug* source) override;
        void OnSourceDisconnected(UPlug* source) override;
        // Stores the state in every entry of the connector's source.
        void SetState(const connector* c, state_type state);
        int32_t GetCount() const { return static_cast<int32_t>(sources.size()); }
        // ST_STOP for an index outside the array.
        state_type GetState(int32_t index) const;

        std::vector<UPlug*> sources;
        std::vector<state_type> states;
        std::vector<float> static_values;
    };
    input_array inputs;

    float constant = 0.0f;
    // Sample buffers of the running connections, sized while connections
    // are made, so choosing a routine allocates nothing.
    std::vector<float*> running_table;
    int32_t last_running = -1;
    float* output_buffer = nullptr;
    USampBlock* sum_block = nullptr;
};

class ug_voice_combiner : public ug_voice_adder {
public:
    ug_voice_combiner();
    static ug_base* CreateObject();
    ug_base* Create() override;
};

class ug_voice_monitor : public ug_voice_adder {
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
