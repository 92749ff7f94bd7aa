// "Comparator" and "Monostable".
//
// ug_comparator: the output is "Hi Out Val" while "Input A" is above "Input
// B" (strictly), else "Lo Out Val" (volts). It runs per sample while either
// input runs, writes a constant for one sub-block and sleeps otherwise.
//
// ug_monostable: a 5 V pulse of "Pulse Length" (10 V = 1 s; at least one
// sample) from each rising edge of "Signal in" (logic thresholds with
// hysteresis, gate.h). A rising edge during a pulse neither lengthens nor
// restarts it. A pulse longer than a sub-block ends through a scheduled call,
// so that it ends on its exact sample even while the module sleeps.
//
// Audio thread, except construction, plug description and Open (graph
// build, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"

#include <cstdint>

class ug_comparator : public ug_base {
public:
    enum : int32_t { PN_INPUT_A = 0, PN_INPUT_B = 1, PN_OUTPUT = 2, PN_HI = 3, PN_LO = 4 };

    ug_comparator();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void BothRunningRoutine(int start, int count);
    void BStaticRoutine(int start, int count);
    void AStaticRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    float* input_a = nullptr;
    float* input_b = nullptr;
    float* output = nullptr;
    double high_value = 5.0;
    double low_value = -5.0;

private:
    input_silence silence_;
};

class ug_monostable : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_PULSE_LENGTH = 1, PN_SIGNAL_OUT = 2 };
    // The pulse end while no pulse runs.
    static constexpr uint32_t kNoPulse = 0xFFFFFFFFu;
    // The longest pulse, in samples (about 6 hours at 48 kHz).
    static constexpr float kLongestPulse = 1073741824.0f;

    ug_monostable();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    // Only "Signal in" counts; a new "Pulse Length" takes effect at the next
    // trigger.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // At the module's clock: a rising edge with no pulse running starts one.
    void Trigger();
    void EndPulse();
    void ProcessRoutine(int start, int count);
    // Writes the output value up to count samples from start while the input
    // stays on its side of the threshold; triggers at a crossing. Advances
    // the clock by the samples written and returns their number.
    int Scan(int start, int count);

    float* input = nullptr;
    float* pulse_length = nullptr;
    float* output = nullptr;
    uint32_t pulse_end = kNoPulse;
    bool input_level = false;
    float output_value = 0.0f;
    state_type input_state = ST_STOP;

private:
    input_silence silence_;
};

void LookUpComparatorFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
