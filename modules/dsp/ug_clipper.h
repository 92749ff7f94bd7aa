// "Clipper" (ug_clipper), "Peak Follower" (ug_peak_det) and "Sample and
// Hold" (ug_sample_hold).
//
// Clipper: Hi Limit when the input is above it, else Lo Limit when below
// that, else the input (so with Lo above Hi everything not above Hi gives
// Lo). Sleeps one static countdown after its inputs go static.
//
// Peak follower: level = |in| + (level - |in|) k, with k = e^(-100 / (V fs))
// for a rate of V (at least 0.001, i.e. 10 mV): the Attack rate while |in|
// is above the level, the Decay rate otherwise; a time constant of V / 100
// seconds (8 V: 8 ms). It runs from Open on and never sleeps. A level that
// is not finite (a not-a-number or infinite input) starts again from 0 at
// the next block.
//
// Sample and hold: takes Audio on the first sample at which Hold is above
// 0 V after having been at or below it, and holds it; a taken sample that
// is not finite is held as 0 V. Output takes Hold's state.
//
// Audio thread, except Create, DescribePlugs and Open (graph build).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/unwired_inputs.h"

#include <cstdint>

class ug_clipper : public ug_base {
public:
    enum : int32_t { PN_IN = 0, PN_HI = 1, PN_LO = 2, PN_OUT = 3 };

    static ug_base* CreateObject() { return new ug_clipper; }
    ug_base* Create() override { return new ug_clipper; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void ClipRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    float* in_ptr = nullptr;
    float* out_ptr = nullptr;
    float* hi_ptr = nullptr;
    float* lo_ptr = nullptr;

private:
    unwired_inputs unwired_;
};

class ug_peak_det : public ug_base {
public:
    enum : int32_t { PN_IN = 0, PN_ATTACK = 1, PN_DECAY = 2, PN_OUT = 3 };

    static ug_base* CreateObject() { return new ug_peak_det; }
    ug_base* Create() override { return new ug_peak_det; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // k for a rate value v (float units).
    float Coefficient(float v) const;

    void FixedRoutine(int start, int count);
    void ModulatedRoutine(int start, int count);

    float level = 0.0f;
    float* in_ptr = nullptr;
    float* attack_ptr = nullptr;
    float* decay_ptr = nullptr;
    float* out_ptr = nullptr;
    float attack_coefficient = 0.0f;
    float decay_coefficient = 0.0f;

private:
    template <bool Modulated>
    void Run(int start, int count);

    float sample_rate_ = 44100.0f;
    unwired_inputs unwired_;
};

class ug_sample_hold : public ug_base {
public:
    enum : int32_t { PN_AUDIO = 0, PN_HOLD = 1, PN_OUT = 2 };

    static ug_base* CreateObject() { return new ug_sample_hold; }
    ug_base* Create() override { return new ug_sample_hold; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void HoldRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    float* audio_ptr = nullptr;
    float* hold_ptr = nullptr;
    float* out_ptr = nullptr;
    bool armed = true;
    float held_value = 0.0f;

private:
    unwired_inputs unwired_;
};

// Fills *dsp for "Clipper", "Peak Follower" and "Sample and Hold" when it
// is still null.
void LookUpClipperFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
