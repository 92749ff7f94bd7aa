// "Phase Dist Osc" (ug_oscillator_pd): a cosine table read through a
// piecewise-linear phase transfer function whose breakpoints move with
// "Modulation Depth" (0 .. 10 V = 0 .. 100 %, limited to 97 %). Five plain
// shapes distort the phase; three resonant shapes read a faster cosine
// (10 w + 1 times the pitch at depth w) under a window. "Wave2", when set,
// alternates with "Wave1" cycle by cycle. A tracker of about 7 Hz takes the
// offset of the distorted waves out.
//
// "1 KHz Tone" (ug_test_tone): a 1 kHz sine of +-5 V.
//
// Both run on the audio thread and never sleep; Open (graph build) takes
// the shared tables.
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"

#include <cstdint>

class ug_oscillator_pd : public ug_base {
public:
    enum : int32_t {
        PN_PITCH = 0,
        PN_DEPTH = 1,
        PN_AUDIO_OUT = 2,
        PN_WAVE1 = 3,
        PN_WAVE2 = 4,
        PN_FREQ_SCALE = 5,
    };
    // Shape values of "Wave1" and "Wave2".
    enum : int16_t {
        PD_NONE = -1,
        PD_SAW = 0,
        PD_SQUARE = 1,
        PD_PULSE = 2,
        PD_DBL_SINE = 3,
        PD_SAW_PULSE = 4,
        PD_RESO1 = 5,
        PD_RESO2 = 6,
        PD_RESO3 = 7,
    };
    enum : int16_t { FS_VOLT_PER_OCTAVE = 0, FS_VOLT_PER_KHZ = 1 };
    static constexpr int32_t kMaxBreakpoints = 18;
    static constexpr float kMaxDepth = 0.97f;

    // Position at zero depth, depth coefficient (window value for resonant
    // shapes), output phase.
    struct breakpoint {
        float a = 0.0f;
        float c = 0.0f;
        float b = 0.0f;
    };

    ug_oscillator_pd();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void BuildBreakpoints();
    uint32_t PitchToIncrement(float pitch);
    void ChooseRoutine();
    // One sample at phase fraction p and depth w (before the DC tracker).
    float ShapeSample(float p, float w);

    void TooHighRunningRoutine(int start, int count);
    void SilentRoutine(int start, int count);
    template <bool kPitchRuns>
    void WaveRoutine(int start, int count);

    uint32_t phase = 0;
    uint32_t increment = 0;
    float dc = 0.0f;
    float dc_coefficient = 0.0f;
    int16_t freq_scale = FS_VOLT_PER_OCTAVE;
    int16_t wave1 = PD_SAW;
    int16_t wave2 = PD_NONE;
    bool too_high = false;

    breakpoint breakpoints[kMaxBreakpoints];
    int32_t breakpoint_count = 0;
    // First breakpoint of each shape, ended by 0; a resonant flag per shape.
    int32_t shape_first[3] = {0, 0, 0};
    bool shape_resonant[2] = {false, false};
    int32_t shape_count = 0;
    int32_t playing_shape = 0;
    int32_t current_breakpoint = 0;

    const int32_t* pitch_table = nullptr;
    const float* cosine = nullptr;
    uint32_t highest_increment = 0;
    double sample_rate = 44100.0;
    float* pitch = nullptr;
    float* depth = nullptr;
    float* out = nullptr;

private:
    input_silence silence_;
};

class ug_test_tone : public ug_base {
public:
    ug_test_tone();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void ToneRoutine(int start, int count);

    float angle = 0.0f;
    float step = 0.0f;
    float* out = nullptr;

private:
    input_silence silence_;
};

void LookUpPhaseDistortionFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
