// "Delay" (ug_delay) and "Delay2" (ug_delay2): a circular buffer of "Delay
// Time (secs)" (at most ten seconds) read at a position that "Modulation"
// moves, with a "Feedback" of the output into the buffer and, optionally,
// linear interpolation of the read position.
//
// The delay is (0.5 + m) x size samples for "Delay" (m of -5 V .. +5 V as
// -0.5 .. +0.5) and m x size for "Delay2" (0 .. 10 V), limited to 0 ..
// size - 1. With feedback gain g ("Feedback" 10 V = 1), what went in at t
// comes out again at t + D + k (D + 1), k = 0, 1, ..., scaled by g^k.
//
// The buffer is made when the module opens, for the delay time it has then;
// a later, longer delay time is limited to that buffer (the block never
// allocates). A change of the delay time clears the buffer. A value that is
// not finite never enters the buffer (it is written as 0), so a NaN input
// cannot circulate through the feedback for good.
//
// While "Signal In" is not running, the module sleeps once it has put out
// size consecutive zero samples.
//
// Audio thread, except construction, plug description and Open (graph
// build, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"

#include <cstdint>
#include <memory>

class ug_delay : public ug_base {
public:
    enum : int32_t {
        PN_SIGNAL_IN = 0,
        PN_MODULATION = 1,
        PN_SIGNAL_OUT = 2,
        PN_DELAY_TIME = 3,
        PN_INTERPOLATE = 4,
        PN_FEEDBACK = 5,
    };
    static constexpr float kLongestSeconds = 10.0f;

    ug_delay();
    ~ug_delay() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Makes the buffer for the current delay time (first open only).
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // The buffer length for the current delay time: trunc(fs x time),
    // limited to 1 .. 10 x fs (a time that is not a number counts as 0).
    int32_t SizeForDelayTime() const;
    // Makes and clears a buffer of SizeForDelayTime samples. Not on the
    // audio thread.
    void AllocateBuffer();
    // The delay time changed: the new length, limited to the buffer made at
    // Open, and a cleared buffer. Audio thread, allocates nothing.
    void ResizeWithinBuffer();
    void SetDelayFromModulation(float m);
    void ChooseRoutine();

    template <bool kInterpolate, bool kModulationRuns, bool kFeedbackRuns>
    void DelayRoutine(int start, int count);
    // Runs the chosen routine, then watches the output for size zeros.
    void QuietInputRoutine(int start, int count);

    float delay_time = 0.25f;
    float modulation_offset = 0.5f;
    bool interpolate = false;
    float read_fraction = 0.0f;
    int32_t write_index = 0;
    int32_t size = 1;
    // Samples the buffer holds (its length as made at Open).
    int32_t capacity = 0;
    std::unique_ptr<float[]> buffer;
    int32_t read_offset = 1;
    float feedback = 0.0f;
    float previous_output = 0.0f;
    // Zero output samples still to come before the module sleeps.
    int32_t quiet_countdown = 0;
    float* signal_in = nullptr;
    float* signal_out = nullptr;
    float* modulation = nullptr;
    float* feedback_in = nullptr;
    ug_func saved_routine = nullptr;

private:
    input_silence silence_;
};

class ug_delay2 : public ug_delay {
public:
    ug_delay2();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
};

void LookUpDelayFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
