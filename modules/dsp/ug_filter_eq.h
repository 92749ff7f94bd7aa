// "Parametric EQ" (ug_filter_eq_parametric): a one-band peaking equaliser,
// the peaking biquad of the Audio EQ Cookbook in its band-width form, run in
// direct form I. Pitch is the centre (1 V/octave, 5 V = 440 Hz, or 1 V/kHz),
// Resonance the band width in octaves (1 V per octave), Boost/Cut the gain
// at the centre (10 dB per volt). "Mode" is accepted and has no effect.
//
// The centre is kept between 1 Hz and 0.49 of the sample rate (at half the
// rate, and at 0 Hz, the coefficient formulas divide by zero); a negative
// band width counts as 0 (no boost or cut), and coefficients that do not
// come out finite leave the signal unchanged.
//
// Coefficients follow Pitch per sample only while it runs (Resonance and
// Boost/Cut then per sample too). A settle check once a second clears the
// whole state when any of it is not finite, so a not-a-number input leaves
// no trace a second after it has gone; once Signal is static the filter
// holds Signal's value (its gain at 0 Hz is 1) for a static countdown,
// announces ST_STOP and sleeps.
//
// Audio thread, except Create, DescribePlugs and Open (graph build).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/unwired_inputs.h"

#include <cstdint>

class ug_filter_eq_parametric : public ug_base {
public:
    enum : int32_t {
        PN_SIGNAL = 0,
        PN_PITCH = 1,
        PN_RESONANCE = 2,
        PN_OUTPUT = 3,
        PN_MODE = 4,
        PN_BOOST_CUT = 5,
        PN_FREQ_SCALE = 6,
    };

    static ug_base* CreateObject() { return new ug_filter_eq_parametric; }
    ug_base* Create() override { return new ug_filter_eq_parametric; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // c0 .. d2 for pitch v, resonance R and boost B (float units).
    void CalcCoefficients(float v, float R, float B);
    void CheckSettled();

    void FixedRoutine(int start, int count);
    void ModulatedRoutine(int start, int count);
    void SettledRoutine(int start, int count);

    int16_t mode = 0;
    int16_t freq_scale = 0;
    float x1 = 0.0f, x2 = 0.0f;
    float held_value = 0.0f;
    float c0 = 1.0f, c1 = 0.0f, c2 = 0.0f, d1 = 0.0f, d2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;
    float* signal_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* resonance_ptr = nullptr;
    float* output_ptr = nullptr;
    float* boost_ptr = nullptr;
    bool quiet = false;

private:
    template <bool Modulated>
    void Run(int start, int count);
    float ValueAt(int32_t plug) const;

    float sample_rate_ = 44100.0f;
    unwired_inputs unwired_;
};
