// The arithmetic modules, sample by sample on audio-rate signals (1.0 is
// 10 V):
//
//   two inputs (ug_math_base)          one input (ug_generic_1_1)
//   "Divide"      Vz = Vx / Vy         "Ceil"       smallest whole volt >= x
//   "Multiply"    Vz = Vx Vy           "Floor"      largest whole volt <= x
//   "Subtract"    Vz = Vx - Vy         "Inverter"   -x
//   "Ring Modulator" / "Level Adj"     "Rectifier"  |x|
//                 Vz = Vx Vy / 10
//   "Quantiser"   x rounded to the nearest multiple of the step (half-way
//                 rounds up); steps of 1e-8 V and below count as 1e-8 V
//
// Each module keeps one routine per combination of input states: a
// per-sample loop while an input runs (a static input read once per call),
// and while all are static one computed value held for a static countdown,
// after which the module sleeps. The output announces the resulting state.
// "Multiply" and the ring modulator go static when one input stands at
// exactly 0 V, whatever the other does.
//
// "Divide" puts no infinite or not-a-number value out: a zero divisor (and
// any quotient too large for a float) gives 0 V.
//
// The one-input base also carries the NOT gate (ug_logic.h).
//
// Audio thread, except Create, DescribePlugs and Open (graph build).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/unwired_inputs.h"

#include <cstdint>

class ug_generic_1_1 : public ug_base {
public:
    enum : int32_t { PN_IN = 0, PN_OUT = 1 };

    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Output samples start .. start + count - 1 from the input samples.
    virtual void ProcessSamples(int start, int count) = 0;

    // The installed routines: forward to ProcessSamples (the subclass's).
    void ProcessRoutine(int start, int count) { ProcessSamples(start, count); }
    void StaticRoutine(int start, int count);

    float* in_ptr = nullptr;
    float* out_ptr = nullptr;

protected:
    unwired_inputs unwired_;
};

class ug_math_ceil : public ug_generic_1_1 {
public:
    static ug_base* CreateObject() { return new ug_math_ceil; }
    ug_base* Create() override { return new ug_math_ceil; }
    void ProcessSamples(int start, int count) override;
};

class ug_math_floor : public ug_generic_1_1 {
public:
    static ug_base* CreateObject() { return new ug_math_floor; }
    ug_base* Create() override { return new ug_math_floor; }
    void ProcessSamples(int start, int count) override;
};

class ug_inverter : public ug_generic_1_1 {
public:
    static ug_base* CreateObject() { return new ug_inverter; }
    ug_base* Create() override { return new ug_inverter; }
    void ProcessSamples(int start, int count) override;
};

class ug_rectifier : public ug_generic_1_1 {
public:
    static ug_base* CreateObject() { return new ug_rectifier; }
    ug_base* Create() override { return new ug_rectifier; }
    void ProcessSamples(int start, int count) override;
};

class ug_math_base : public ug_base {
public:
    enum : int32_t { PN_IN1 = 0, PN_IN2 = 1, PN_OUT = 2 };

    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // True only when both inputs carry the polyphonic mark.
    bool HasPolyphonicInput() override;

    // Both inputs read per sample / input 2 read once / input 1 read once.
    virtual void ProcessBothRunning(int start, int count) = 0;
    virtual void ProcessInput2Static(int start, int count) = 0;
    virtual void ProcessInput1Static(int start, int count) = 0;

    // The installed routines (forwarding to the subclass's operations).
    void BothRunningRoutine(int start, int count) { ProcessBothRunning(start, count); }
    void Input2StaticRoutine(int start, int count) { ProcessInput2Static(start, count); }
    void Input1StaticRoutine(int start, int count) { ProcessInput1Static(start, count); }
    // The first sample computed, then held.
    void StaticFirstRoutine(int start, int count);
    void HoldRoutine(int start, int count);

    float* in1_ptr = nullptr;
    float* in2_ptr = nullptr;
    float* out_ptr = nullptr;
    // A static input of exactly 0 makes the output static (Multiply, ring
    // modulator).
    bool zero_shortcut = false;
    float held_value = 0.0f;

protected:
    // The plugs of "Divide", "Multiply", "Subtract" and the ring modulator.
    void DescribeArithmeticPlugs(InterfaceObjectArray& plugs, int32_t in1_flags, int32_t in2_flags,
                                 const char* in1_help);

    unwired_inputs unwired_;
};

class ug_math_div : public ug_math_base {
public:
    static ug_base* CreateObject() { return new ug_math_div; }
    ug_base* Create() override { return new ug_math_div; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void ProcessBothRunning(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_math_mult : public ug_math_base {
public:
    ug_math_mult() { zero_shortcut = true; }
    static ug_base* CreateObject() { return new ug_math_mult; }
    ug_base* Create() override { return new ug_math_mult; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void ProcessBothRunning(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_math_sub : public ug_math_base {
public:
    static ug_base* CreateObject() { return new ug_math_sub; }
    ug_base* Create() override { return new ug_math_sub; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void ProcessBothRunning(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_multiplier : public ug_math_base {
public:
    ug_multiplier() { zero_shortcut = true; }
    static ug_base* CreateObject() { return new ug_multiplier; }
    ug_base* Create() override { return new ug_multiplier; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void ProcessBothRunning(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

class ug_quantiser : public ug_math_base {
public:
    static ug_base* CreateObject() { return new ug_quantiser; }
    ug_base* Create() override { return new ug_quantiser; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void ProcessBothRunning(int start, int count) override;
    void ProcessInput2Static(int start, int count) override;
    void ProcessInput1Static(int start, int count) override;
};

// Fills *dsp for the ids of the math modules when it is still null.
void LookUpMathFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
