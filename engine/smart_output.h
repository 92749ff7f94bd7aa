// smart_output: drives an audio output from a value that changes now and
// then (a slider, a parameter, a converted MIDI value). Each new value is
// reached by a jump, a linear ramp or an S-shaped ramp over a number of
// samples. While it glides the output announces ST_RUN; at the exact sample
// where it arrives it announces ST_STATIC. It then writes the still value for
// one more sub-block, so the reused sample block holds it everywhere, and
// stops writing, so that its module can go to sleep.
//
// A module keeps one per such output and calls Process from its routine for
// every stretch of samples, starting each call with active set; when no
// output cleared it, the module may take ug_base::SleepRoutine.
//
// Audio thread only (Init and Attach also while the graph is built).
#pragma once

#include <cstdint>

class UPlug;

enum smart_output_mode : int32_t {
    SMART_JUMP = 0,
    SMART_LINEAR = 1,
    SMART_SCURVE = 2,
};

class smart_output {
public:
    // value 0, no plug, countdown 0, still, target 0.
    void Init(int32_t ramp_mode, int32_t default_ramp_length);
    // Binds the output plug, takes its sample pointer and sets the countdown
    // to the sub-block size. Call it after ug_base::Open, which gives the
    // output its block.
    void Attach(UPlug* output);
    // A countdown still running starts again at the sub-block size.
    void ResetStaticCountdown();
    // Glides to new_target over n samples from time. Nothing happens when the
    // output is still and already at new_target. n < 1 (or jump mode) jumps:
    // the target is written at the first rendered sample with ST_STATIC only;
    // otherwise ST_RUN is announced at time and ST_STATIC at the n-th
    // sample, which carries exactly the target.
    void SetValueRamped(int32_t time, float new_target, int32_t n);
    // The same with the default ramp length.
    void SetValue(int32_t time, float new_target);
    // Renders count samples from start (see above); clears active while the
    // output still writes.
    void Process(int32_t start, int32_t count, bool& active);
    // Writes the ramp; false when it ended within the stretch (the rest of
    // the stretch then holds the target).
    bool RenderRamp(int32_t start, int32_t count);

    bool IsStill() const { return still; }

    float value = 0.0f;
    UPlug* plug = nullptr;
    int32_t default_ramp = 0;
    int32_t mode = SMART_JUMP;
    int32_t countdown = 0;
    float* buffer = nullptr;
    bool still = true;
    // First, second and third forward differences of the ramp.
    float delta = 0.0f;
    float delta2 = 0.0f;
    float delta3 = 0.0f;
    // The next sample of the ramp.
    float ramp_value = 0.0f;
    // Samples left in the ramp after the next one.
    int32_t remaining = 0;
    float target = 0.0f;

private:
    int32_t SubBlockSize() const;
    void Fill(int32_t start, int32_t count, float v);
};
