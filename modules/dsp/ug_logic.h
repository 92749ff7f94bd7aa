// The logic modules: audio-rate signals read as logic levels (high above
// 3.33 V, low below 1.67 V, unchanged in between and for a value that is not
// a number; gate.h), logic outputs of 0 V and 5 V (0.5). Every output
// change lands on the sample where an input crossed its threshold and is
// announced ST_STATIC there; while their inputs are static the modules sleep
// (the NOT gate keeps scanning, see below).
//
//   clocked (ug_logic_complex)      "Binary Counter" (B0..B7), "Step Counter",
//                                   "Step Counter2" (one output per wired
//                                   "Out"), "Decade Counter" (B0..B9),
//                                   "Shift Register" (B0..B9)
//   gates (ug_logic_gate)           "AND Gate", "NAND Gate", "NOR Gate",
//                                   "OR Gate", "XOR Gate", one input per
//                                   wired "Input"
//   "NOT Gate" (ug_logic_not)       on the one-input base (ug_math.h)
//
// A clock rise on the engine's first sample (time 0) counts for "Step
// Counter", "Decade Counter" and "Shift Register", not for "Step Counter2"
// and "Binary Counter". While Reset is high the counters ignore the clock;
// the shift register does not. A step counter with no wired output counts
// nothing.
//
// Audio thread, except Create, DescribePlugs, PrepareAudioPlugs and Open
// (graph build).
#pragma once

#include "engine/smart_output.h"
#include "modules/dsp/ug_math.h"

#include <cstdint>
#include <vector>

class ug_logic_complex : public ug_base {
public:
    // Sizes the level and cursor arrays and makes one smart output per audio
    // output (jump mode).
    void PrepareAudioPlugs() override;
    // Opens the base, attaches the outputs and starts rendering them.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Called with the module's clock at the sample evaluated.
    virtual void Evaluate() {}

    void ScanInputsRoutine(int start, int count);
    void RenderOutputsRoutine(int start, int count);

    // The input's value at the module's clock (0 for a missing input).
    float InputValue(size_t input) const;
    // Output k to 5 V or 0 V from the module's clock (nothing for a missing output).
    void SetOutput(size_t k, bool high);

    std::vector<smart_output> outputs;
    std::vector<bool> input_levels;
    std::vector<const float*> input_cursors;
    bool running = false;

protected:
    // Renders every output over [from, to) of the call's buffers; true when
    // all of them are idle.
    bool RenderOutputs(int from, int to);

    std::vector<UPlug*> input_plugs_;
    std::vector<UPlug*> output_plugs_;
    unwired_inputs unwired_;
};

class ug_logic_Bin_Count : public ug_logic_complex {
public:
    static ug_base* CreateObject() { return new ug_logic_Bin_Count; }
    ug_base* Create() override { return new ug_logic_Bin_Count; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void Evaluate() override;

    bool clock_level = false;
    bool reset_level = false;
    // Counts on past 2^32 clocks by wrapping; the outputs show the low 8 bits.
    uint32_t count = 0;
};

class ug_logic_counter : public ug_logic_complex {
public:
    static ug_base* CreateObject() { return new ug_logic_counter; }
    ug_base* Create() override { return new ug_logic_counter; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Steps = plug count - 2; output 0 starts high.
    int32_t Open() override;
    void Evaluate() override;

    int32_t steps = 0;
    int32_t step = 0;
    bool reset_level = false;
    bool clock_level = false;

protected:
    // A clock rise at time 0 is counted.
    bool counts_time_zero_ = true;
};

class ug_logic_counter2 : public ug_logic_counter {
public:
    ug_logic_counter2() { counts_time_zero_ = false; }
    static ug_base* CreateObject() { return new ug_logic_counter2; }
    ug_base* Create() override { return new ug_logic_counter2; }
};

class ug_logic_decade : public ug_logic_counter {
public:
    static ug_base* CreateObject() { return new ug_logic_decade; }
    ug_base* Create() override { return new ug_logic_decade; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
};

class ug_logic_shift : public ug_logic_complex {
public:
    static ug_base* CreateObject() { return new ug_logic_shift; }
    ug_base* Create() override { return new ug_logic_shift; }
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void Evaluate() override;

    uint32_t shift_register = 0;
    bool reset_level = false;
    bool data_level = false;
    bool clock_level = false;
};

class ug_logic_gate : public ug_base {
public:
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void PrepareAudioPlugs() override;
    // Opens the base and schedules the first evaluation at once.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Reads only the input levels.
    virtual bool TruthFunction() = 0;

    void Evaluate(int32_t time);
    void EvaluateNow() { Evaluate(clock); }
    void ScanInputsRoutine(int start, int count);

    int32_t input_count = 0;
    std::vector<bool> input_levels;
    state_type running = ST_STOP;
    std::vector<state_type> input_states;
    std::vector<const float*> input_cursors;
    float output_value = 0.0f;
    float* out_ptr = nullptr;

protected:
    int32_t HighCount() const;

    std::vector<UPlug*> input_plugs_;
    unwired_inputs unwired_;
};

class ug_logic_AND : public ug_logic_gate {
public:
    static ug_base* CreateObject() { return new ug_logic_AND; }
    ug_base* Create() override { return new ug_logic_AND; }
    bool TruthFunction() override { return HighCount() == input_count; }
};

class ug_logic_NAND : public ug_logic_gate {
public:
    static ug_base* CreateObject() { return new ug_logic_NAND; }
    ug_base* Create() override { return new ug_logic_NAND; }
    bool TruthFunction() override { return HighCount() < input_count; }
};

class ug_logic_OR : public ug_logic_gate {
public:
    static ug_base* CreateObject() { return new ug_logic_OR; }
    ug_base* Create() override { return new ug_logic_OR; }
    bool TruthFunction() override { return HighCount() > 0; }
};

class ug_logic_NOR : public ug_logic_gate {
public:
    static ug_base* CreateObject() { return new ug_logic_NOR; }
    ug_base* Create() override { return new ug_logic_NOR; }
    bool TruthFunction() override { return HighCount() == 0; }
};

class ug_logic_XOR : public ug_logic_gate {
public:
    static ug_base* CreateObject() { return new ug_logic_XOR; }
    ug_base* Create() override { return new ug_logic_XOR; }
    bool TruthFunction() override { return (HighCount() & 1) != 0; }
};

// Outputs 5 V from the first block (input low), 0 V while the input is
// high; it keeps its per-sample routine and sleeps only after a crossing
// of a static input.
class ug_logic_not : public ug_generic_1_1 {
public:
    static ug_base* CreateObject() { return new ug_logic_not; }
    ug_base* Create() override { return new ug_logic_not; }
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void ProcessSamples(int start, int count) override;
    void Evaluate();

    bool input_level = false;
    float output_value = 0.5f;
    state_type input_state = ST_STOP;
};

// Fills *dsp for the ids of the logic modules when it is still null.
void LookUpLogicFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
