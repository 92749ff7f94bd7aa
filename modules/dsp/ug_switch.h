// "Switch (1->Many)" (ug_switch, also the obsolete "Z-Filter obsolete") and
// "Switch (Many->1)" (ug_switch2): route one input to one of several outputs,
// or one of several inputs to one output, by "Choice" (limited to the plugs
// there are). The spare plugs repeat as they are wired; the routed plugs are
// plugs 2, 3, ... in document order.
//
// A deselected output of ug_switch falls to 0 V on the switching sample, is
// announced static there and is written with zeros for one sub-block.
// Either switch sleeps after one static countdown while its routed signal
// does not run, and at once with nothing on its spare side.
//
// Audio thread, except construction, plug description and Open (graph
// build, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/input_silence.h"

#include <cstdint>
#include <memory>
#include <vector>

class ug_switch : public ug_base {
public:
    enum : int32_t { PN_CHOICE = 0, PN_INPUT = 1, PN_FIRST_OUTPUT = 2 };

    ug_switch();
    ~ug_switch() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void Wake() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void SelectOutput();
    void CopyRoutine(int start, int count);
    void CopyAndClearRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    int32_t OutputCount() const { return GetPlugCount() > PN_FIRST_OUTPUT ? GetPlugCount() - PN_FIRST_OUTPUT : 0; }

    // Per output: zero samples still to be written after it was deselected
    // (-1 for the selected output while the input runs).
    std::unique_ptr<int32_t[]> clear_countdowns;
    UPlug* selected_plug = nullptr;
    float* input = nullptr;
    float* selected_samples = nullptr;
    state_type input_state = ST_STOP;
    int16_t choice = 0;
    int32_t selected_index = -1;

private:
    input_silence silence_;
};

class ug_switch2 : public ug_base {
public:
    enum : int32_t { PN_CHOICE = 0, PN_OUTPUT = 1, PN_FIRST_INPUT = 2 };

    ug_switch2();
    ~ug_switch2() override;
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void SelectInput();
    void ChooseRoutine();
    void CopyRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    int32_t InputCount() const { return GetPlugCount() > PN_FIRST_INPUT ? GetPlugCount() - PN_FIRST_INPUT : 0; }

    float* selected_samples = nullptr;
    float* output = nullptr;
    // The last state announced to each input (sized at Open).
    std::vector<state_type> input_states;
    int16_t selected_input = 0;
    int16_t choice = 0;

private:
    input_silence silence_;
};

void LookUpSwitchFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
