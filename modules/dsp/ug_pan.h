// "Pan" (ug_pan) and "X-Mix" (ug_cross_fade).
//
// A position p (Pan or Mix, -5 V .. +5 V) becomes a = 0.5 - p, limited to
// 0..1, and the two gains follow the fade law: "Equal Intensity (0dB)" a and
// 1 - a, "Equal Power(+3dB)" sin(a pi / 2) and sin((1 - a) pi / 2), "Sqr
// Root" sqrt(a) and sqrt(1 - a), the last two read from shared tables. The
// pan puts gain 1 on Left Out and gain 2 on Right Out, both scaled by
// Volume through the VCA's Decibel curve (10 V = unity); the cross-fade puts
// out gain 2 x Input A + gain 1 x Input B (+5 V: A alone, -5 V: B alone).
//
// While the controls are static the gains are worked out once; running
// controls are read per sample. Outputs go static, and the module sleeps
// after a static countdown, when nothing it reads runs, when the pan's
// Input holds exactly 0, or when its static Volume is 0.
//
// Audio thread, except Create, DescribePlugs and Open (graph build).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/unwired_inputs.h"

#include <cstdint>

class ug_pan : public ug_base {
public:
    enum : int32_t { PN_INPUT = 0, PN_PAN = 1, PN_LEFT = 2, PN_RIGHT = 3, PN_VOLUME = 4, PN_FADE_LAW = 5 };
    enum : int16_t { LAW_LINEAR = 0, LAW_SINE = 1, LAW_SQRT = 2 };

    static ug_base* CreateObject() { return new ug_pan; }
    ug_base* Create() override { return new ug_pan; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes the shared tables (building them when needed), then opens the base.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Plug 0 polyphonic together with plug 1 or plug 4.
    bool HasPolyphonicInput() override;

    // The two gains of the fade law for position x (float units).
    void SetPosition(float x);
    // The Volume gain: the Decibel curve of the VCA.
    float VolumeGain(float v) const;
    void SelectLawTable();

    void FixedRoutine(int start, int count);
    void StaticRoutine(int start, int count);
    void LawModulatedRoutine(int start, int count);
    void LinearModulatedRoutine(int start, int count);

    int16_t fade_law = LAW_SINE;
    const ULookup* law_table = nullptr;
    ULookup* sine_table = nullptr;
    ULookup* sqrt_table = nullptr;
    ULookup* db_table = nullptr;
    float gain1 = 0.0f, gain2 = 0.0f;
    float* in_ptr = nullptr;
    float* pan_ptr = nullptr;
    float* left_ptr = nullptr;
    float* right_ptr = nullptr;
    float* volume_ptr = nullptr;

protected:
    // a for position x.
    static float Share(float x);
    bool IsRunning(int32_t plug) const;
    float ValueAt(int32_t plug) const;

    unwired_inputs unwired_;
};

class ug_cross_fade : public ug_pan {
public:
    enum : int32_t { PN_INPUT_A = 0, PN_INPUT_B = 1, PN_MIX = 2, PN_OUT = 3, PN_XFADE_LAW = 4 };

    static ug_base* CreateObject() { return new ug_cross_fade; }
    ug_base* Create() override { return new ug_cross_fade; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void FixedRoutine(int start, int count);
    void StaticRoutine(int start, int count);
    void LawModulatedRoutine(int start, int count);
    void LinearModulatedRoutine(int start, int count);

    float* in_b_ptr = nullptr;
};

// The shared tables "Sin Equal Power Curve" and "Equal Power Curve" (one for
// every sample rate), built on first use. Not on the audio thread.
void BuildFadeLawTables(ug_base* module, ULookup** sine_table, ULookup** sqrt_table);

// Fills *dsp for "Pan" and "X-Mix" when it is still null.
void LookUpPanFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
