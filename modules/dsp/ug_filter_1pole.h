// "1 Pole LP", "1 Pole HP" (ug_filter_1pole, ug_filter_1pole_hp) and "All
// Pass" (ug_filter_allpass).
//
// One-pole: y = in + a (y - in), a = e^(-2 pi f / fs); the low pass puts out
// y, the high pass in - y. Pitch gives f at 1 V/octave (5 V = 440 Hz; 0..10 V
// from the shared table "1 pole l", above 10 V as 10 V) or 1 V/kHz, limited
// to 0..0.495 fs: a negative frequency (1 V/kHz with a negative pitch) holds
// the filter at 0 Hz rather than making it grow.
//
// All-pass: w = in + b1 s1 - b2 s2, out = s2 + b2 w - b1 s1 with
// c = 1.5 Resonance + 0.5 (0.5..4), e = f / fs (at most 0.5),
// b1 = 2 e^(-pi e c) cos(2 pi e), b2 = e^(-2 pi e c), read from the shared
// tables "ug_filter_allpass A" and "ug_filter_allpass B" for pitches from 0.
//
// Coefficients follow Pitch per sample only while it runs. A settle check
// runs at the first input change and then once a second: it clears a state
// that is not finite, and once Signal is static and the state has come to
// rest the filter holds its output for a static countdown, announces
// ST_STOP and sleeps.
//
// Audio thread, except Create, DescribePlugs and Open (graph build; Open may
// wait for another engine filling the same shared table).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/unwired_inputs.h"

#include <cstdint>

class ug_filter_1pole : public ug_base {
public:
    enum : int32_t { PN_SIGNAL = 0, PN_PITCH = 1, PN_OUTPUT = 2, PN_FREQ_SCALE = 3 };
    enum : int16_t { FS_VOLT_PER_OCTAVE = 0, FS_VOLT_PER_KHZ = 1 };

    static ug_base* CreateObject() { return new ug_filter_1pole; }
    ug_base* Create() override { return new ug_filter_1pole; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // a for a Pitch value (float units).
    void SetCutoff(float v);
    // The state starts at a static Signal's value.
    void PresetFromInput();
    void CheckSettled();

    void LowPassRoutine(int start, int count);
    void HighPassRoutine(int start, int count);
    void LowPassModulatedRoutine(int start, int count);
    void HighPassModulatedRoutine(int start, int count);
    void SettledRoutine(int start, int count);

    // Fills "1 pole l" for rate fs.
    static void FillTable(ULookup& table, float fs);

    int16_t freq_scale = FS_VOLT_PER_OCTAVE;
    bool low_pass = true;
    float y = 0.0f;
    float a = 0.0f;
    ULookup* table = nullptr;
    float* signal_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* output_ptr = nullptr;
    bool quiet = true;

private:
    template <bool HighPass, bool Modulated>
    void Run(int start, int count);
    void ChooseRoutine();

    float sample_rate_ = 44100.0f;
    unwired_inputs unwired_;
};

class ug_filter_1pole_hp : public ug_filter_1pole {
public:
    ug_filter_1pole_hp() { low_pass = false; }
    static ug_base* CreateObject() { return new ug_filter_1pole_hp; }
    ug_base* Create() override { return new ug_filter_1pole_hp; }
};

class ug_filter_allpass : public ug_base {
public:
    enum : int32_t { PN_SIGNAL = 0, PN_PITCH = 1, PN_RESONANCE = 2, PN_OUTPUT = 3, PN_FREQ_SCALE = 4 };

    static ug_base* CreateObject() { return new ug_filter_allpass; }
    ug_base* Create() override { return new ug_filter_allpass; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void CalcCoefficients(float v, float R);
    void CheckSettled();

    void FixedRoutine(int start, int count);
    void ModulatedRoutine(int start, int count);
    void SettledRoutine(int start, int count);

    float s1 = 0.0f, s2 = 0.0f;
    float b1 = 0.0f, b2 = 0.0f;
    int16_t freq_scale = ug_filter_1pole::FS_VOLT_PER_OCTAVE;
    ULookup* table_a = nullptr;
    ULookup* table_b = nullptr;
    float* signal_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* resonance_ptr = nullptr;
    float* output_ptr = nullptr;
    bool quiet = true;

private:
    template <bool Modulated>
    void Run(int start, int count);

    float sample_rate_ = 44100.0f;
    unwired_inputs unwired_;
};

// Fills *dsp for "1 Pole LP", "1 Pole HP", "All Pass" and "Parametric EQ"
// when it is still null.
void LookUpSmallFilterFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
