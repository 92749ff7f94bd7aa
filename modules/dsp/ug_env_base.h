// The segment engine of the envelope generators ("ADSR", "8 Stage Env" and
// the multistage envelope).
//
// ug_envelope_base: gate handling, segment sequencing, note cuts, sleeping,
// and the rendering routines every envelope shares (holds and straight
// lines). ug_envelope: the segment start and the routines for rate and
// level inputs that change every sample.
//
// Levels are floats with 1.0 = 10 V; the output is the envelope level times
// the "Overall Level" input (10 V = unity). An envelope is a chain of up to
// kMaxSegments segments, each moving in a straight line to its target at a
// rate. One segment may be the sustain segment: the envelope holds there
// while the gate is high. The end segment always falls to 0 and finishes
// the envelope. A gate rising (above 0 V) starts segment 0 from the level
// the envelope has; a gate falling jumps to the end segment, except that a
// gate falling in the sustain segment plays the segments after it.
//
// Rates: a rate input of V volts gives a full-scale change (0 to 10 V) in
// 2^((V x 1200 - 8000) / 1200) seconds; 0 V is about 9.8 ms, 10 V about
// 10.08 s.
//
// Two routines run at once: the module's processing routine (the outer
// routine: a plain loop, or a loop that splits the run at every edge of a
// running "Gate") calls the segment routine (the inner routine). An inner
// routine renders from the given offset, advances the module's clock by the
// samples it rendered, and may stop early where its segment ends, after
// choosing the next segment; the outer routine then goes on with the new
// inner routine. A finished or holding envelope with static inputs writes
// its constant for one sub-block and then sleeps until an event wakes it.
//
// In a container with a note source every voice has its own copy, listed
// with the voice's note source (envelope_note_source) so that a cut note
// (event UET_NOTE_CUT) brings it to 0 in about 15 samples.
//
// Audio thread only, except Open (graph build, engine stopped).
#pragma once

#include "engine/ug_control.h"

#include <cstdint>
#include <vector>

class ug_envelope_base : public ug_control {
public:
    static constexpr int32_t kMaxSegments = 8;
    // The step of a cut: the level falls to 0 in about fifteen samples.
    static constexpr float kCutStepFraction = 0.06666667f;

    // One segment: the plugs of its rate and level (null when absent) and
    // the level it moves to when it has no level plug. The sample pointers
    // are the members the plugs bind to when the module opens.
    struct Segment {
        UPlug* rate_plug = nullptr;
        UPlug* level_plug = nullptr;
        float** rate_samples = nullptr;
        float** level_samples = nullptr;
        float fixed_level = 0.0f;
    };

    ug_envelope_base();
    ~ug_envelope_base() override;

    // ---- ug_base ----

    // ug_control::Open, then: listed with the voice's note source; finished
    // (current = end, step 0) at its level; finds "Signal Out", "Gate" and
    // "Overall Level" and their samples; the static output is announced.
    int32_t Open() override;
    // A voice reused: level 0, finished, back in the run list.
    void Wake() override;
    // UET_NOTE_CUT cuts the envelope; the rest goes to ug_control.
    void HandleEvent(ug_event* e) override;

    // ---- added operations ----

    // Chooses the routines for the current segment from the states of the
    // inputs and announces the output state at the module's clock.
    virtual void StartSegment() = 0;
    // The current segment has reached its target, or the gate moved on:
    // advances (not past the sustain segment while the gate is high) or
    // finishes, then starts the segment.
    virtual void NextSegment();

    // ---- gate and cuts ----

    // A gate sample: nothing unless (sample > 0) differs from the gate state.
    void OnGate(float sample);
    // Released; an envelope still moving or above 0 falls to 0 at once.
    void CutNote();

    // ---- routines ----

    // Outer routines.
    void PlainLoop(int start, int count);
    void GateSplitLoop(int start, int count);

    // Inner routines shared by every envelope.
    void IdleRoutine(int start, int count);
    void StaticHoldRoutine(int start, int count);
    void HoldRunningLevelRoutine(int start, int count);
    void LinearStaticLevelRoutine(int start, int count);
    void LinearRunningLevelRoutine(int start, int count);

    template <class T>
    void SetInnerRoutine(void (T::*r)(int, int)) { inner_routine = static_cast<ug_func>(r); }

    // ---- queries ----

    bool IsGateRunning() const { return gate_plug != nullptr && gate_plug->GetState() == ST_RUN; }
    bool IsOverallLevelRunning() const {
        return overall_level_plug != nullptr && overall_level_plug->GetState() == ST_RUN;
    }
    // True while finished: holding past the last segment.
    bool IsFinished() const { return step == 0.0f && current_segment >= end_segment; }
    // The segment's record; null outside 0 .. segment count - 1.
    const Segment* SegmentAt(int32_t index) const;
    // A sample of a (static or running) input at the module's clock.
    float ValueAt(const float* samples) const;
    // Plain loop or gate splitting, by the state of "Gate".
    void ChooseOuterRoutine();

    // ---- envelope state ----

    int16_t sustain_segment = 10;
    int16_t end_segment = 7;
    int16_t current_segment = 7;
    int16_t segment_count = kMaxSegments;
    // Level change per sample of the moving segment; 0 while holding.
    float step = 0.0f;
    float level = 0.0f;
    float target = 0.0f;
    // Samples left in a straight segment.
    int32_t remaining = 0;
    // step and level times the Overall Level value (static Overall Level).
    float scaled_step = 0.0f;
    float scaled_level = 0.0f;
    // "Overall Level" sampled when a segment starts.
    float overall_level_value = 1.0f;
    // True while the gate was above 0.
    bool gate_state = false;
    // True from a falling gate (or a cut) to the next rising gate.
    bool released = true;
    // From a cut until the end segment has finished.
    bool cut = false;

    Segment segments[kMaxSegments];

    UPlug* out_plug = nullptr;
    UPlug* gate_plug = nullptr;
    UPlug* overall_level_plug = nullptr;
    float* out_ptr = nullptr;
    float* gate_ptr = nullptr;
    float* overall_level_ptr = nullptr;

    ug_func inner_routine;

protected:
    // Samples for inputs that have no source (all 0) and for an output that
    // has no block: sub-block size + spare samples, made at Open.
    std::vector<float> silence_;
    std::vector<float> scratch_out_;

private:
    // Calls the inner routine until count samples are rendered.
    void RunInner(int start, int count);
};

class ug_envelope : public ug_envelope_base {
public:
    ug_envelope();
    ~ug_envelope() override;

    // The smallest step of a rate (rates far beyond 10 V): a segment at it
    // outlasts any count of samples.
    static constexpr float kSmallestStep = 1e-20f;

    // The level change per sample of a rate sample (1.0 = 10 V) at fs.
    // A rate that is not a number counts as 0 V; the step is never below
    // kSmallestStep.
    static float RateToStep(float rate, float fs);
    // Full-scale time in seconds of a rate in volts.
    static double FullScaleSeconds(double volts);

    // The target of the current segment: 0 for the end segment (or beyond
    // it), else its level plug's value or its fixed level.
    float FindTarget() const;

    // ---- ug_base ----

    // "Gate" starting to run splits the runs at its edges; "Gate" settling
    // is a gate change with its value. While not finished, a change of
    // "Overall Level" or of the current segment's rate or level restarts the
    // segment from the current level.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // ---- ug_envelope_base ----

    void StartSegment() override;

    // ---- routines for running rate and level inputs ----

    // Holding at a level plug that runs.
    void FollowLevelRoutine(int start, int count);
    // Moving with a running rate.
    void RateRoutine(int start, int count);
    // Moving to a running level.
    void RateAndLevelRoutine(int start, int count);

    // +1 or -1: the way the per-sample routines move.
    float direction = 1.0f;

protected:
    // The segment's level plug, unless it is the end segment (which always
    // falls to 0).
    UPlug* LevelPlugOf(int32_t index) const;
    float* RateSamplesOf(int32_t index) const;
    float* LevelSamplesOf(int32_t index) const;
    // The engine's sample rate (the default rate without an engine).
    float EngineRate() const;
};
