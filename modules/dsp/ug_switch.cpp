/*
 * Routes audio between one plug and a chosen one of several by copying samples from buffer to
 * buffer. In both modules OnPlugStateChange reacts to a new choice by selecting another buffer and
 * to a new input state by passing it to the output, then picks the next routine. A running input
 * is copied on every call; any other is copied until static_countdown is used up, and then the
 * module sleeps. ug_switch also has to silence the outputs it leaves. Open sets up the per-plug
 * arrays and buffers that the copying relies on.
 */
#include "modules/dsp/ug_switch.h"

#include "docmodel/module_info.h"
#include "engine/uplug.h"

#include <algorithm>
#include <cstring>

void LookUpSwitchFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Switch (1->Many)") == 0 || std::strcmp(id, "Z-Filter obsolete") == 0)
        *dsp = &ug_switch::CreateObject;
    if (std::strcmp(id, "Switch (Many->1)") == 0) *dsp = &ug_switch2::CreateObject;
}

namespace {

constexpr const char* kChoiceHelp =
    "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";

}  // namespace

// ===========================================================================
// ug_switch

ug_switch::ug_switch() { SetRoutine(&ug_switch::CopyRoutine); }

ug_switch::~ug_switch() = default;

ug_base* ug_switch::CreateObject() { return new ug_switch; }

ug_base* ug_switch::Create() { return new ug_switch; }

void ug_switch::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&choice, M::Short, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp, nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input", DR_IN, DT_AUDIO, "0", "", 0x200, "", &input));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Spare Output", DR_OUT, DT_AUDIO, "", "", 0x4c, "",
                              nullptr));
}

int32_t ug_switch::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(input);
    const int32_t n = OutputCount();
    clear_countdowns = std::make_unique<int32_t[]>(static_cast<size_t>(n) + 1);
    // Samples that still have to be zeroed in each output. One block size reaches every position
    // of the buffer once, whatever pieces the calls come in; 0 or less means nothing is owed.
    for (int32_t i = 0; i < n; ++i) clear_countdowns[static_cast<size_t>(i)] = GetBlockSize();
    if (n == 0) SetRoutine(&ug_base::SleepRoutine);
    SelectOutput();
    return status;
}

void ug_switch::Wake() {
    ug_base::Wake();
    if (!clear_countdowns) return;  // not open yet
    for (int32_t i = 0; i < OutputCount(); ++i) {
        // A clear still under way starts over with a whole block; entries at 0 or below stay as
        // they are, so finished outputs are not zeroed again.
        if (clear_countdowns[static_cast<size_t>(i)] > 0) clear_countdowns[static_cast<size_t>(i)] = GetBlockSize();
    }
}

void ug_switch::SelectOutput() {
    const int32_t n = OutputCount();
    if (n == 0) return;
    if (selected_plug != nullptr) {
        // Done before selected_index moves, since the count belongs to the output being left: its
        // buffer still holds the last input samples and would keep them without a clear.
        clear_countdowns[static_cast<size_t>(selected_index - PN_FIRST_OUTPUT)] = GetBlockSize();
        selected_plug->SetState(clock, ST_STATIC);
    }
    // A choice outside the list goes to the nearest end: with 3 outputs, 7 gives k = 2 and -1
    // gives 0.
    const int32_t k = std::clamp<int32_t>(choice, 0, n - 1);
    selected_index = k + PN_FIRST_OUTPUT;
    selected_plug = GetPlug(selected_index);
    selected_samples = selected_plug->GetSamplePointer();
    silence_.CoverOutput(selected_samples);
    selected_plug->SetState(clock, input_state == ST_STOP ? ST_STATIC : input_state);
    ResetStaticCountdown();
}

void ug_switch::CopyRoutine(int start, int count) {
    std::copy(input + start, input + start + count, selected_samples + start);
}

void ug_switch::CopyAndClearRoutine(int start, int count) {
    bool any_left = false;
    for (int32_t i = 0; i < OutputCount(); ++i) {
        int32_t& left = clear_countdowns[static_cast<size_t>(i)];
        if (left <= 0) continue;
        if (float* s = GetPlug(i + PN_FIRST_OUTPUT)->GetSamplePointer()) std::fill(s + start, s + start + count, 0.0f);
        left -= count;
        if (left > 0) any_left = true;
    }
    // StaticRoutine calls this method too. Without the test on routine, the end of clearing would
    // put CopyRoutine in its place, and the module would go on copying instead of sleeping.
    if (!any_left && routine == static_cast<ug_func>(&ug_switch::CopyAndClearRoutine))
        SetRoutine(&ug_switch::CopyRoutine);
    // Comes last, so a selected output that was zeroed above ends up with the input samples.
    CopyRoutine(start, count);
}

void ug_switch::StaticRoutine(int start, int count) {
    CopyAndClearRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_switch::OnPlugStateChange(int32_t, connector* c, state_type state) {
    if (c != nullptr && c->to == GetPlug(PN_CHOICE)) {
        SelectOutput();
    } else if (c != nullptr && c->to == GetPlug(PN_INPUT)) {
        input_state = state;
        if (selected_plug != nullptr) selected_plug->SetState(clock, state);
    }
    if (OutputCount() == 0 || selected_plug == nullptr) {
        SetRoutine(&ug_base::SleepRoutine);
        return;
    }
    int32_t& own = clear_countdowns[static_cast<size_t>(selected_index - PN_FIRST_OUTPUT)];
    if (input_state == ST_RUN) {
        // The copy overwrites the selected output anyway, so its own clear is dropped; left
        // positive, it would make the test below pick the clearing routine.
        own = -1;
        bool any = false;
        for (int32_t i = 0; i < OutputCount(); ++i) any = any || clear_countdowns[static_cast<size_t>(i)] > 0;
        if (any) {
            SetRoutine(&ug_switch::CopyAndClearRoutine);
        } else {
            SetRoutine(&ug_switch::CopyRoutine);
        }
    } else {
        own = GetBlockSize();
        SetRoutine(&ug_switch::StaticRoutine);
        ResetStaticCountdown();
    }
}

// ===========================================================================
// ug_switch2

ug_switch2::ug_switch2() { SetRoutine(&ug_switch2::CopyRoutine); }

ug_switch2::~ug_switch2() = default;

ug_base* ug_switch2::CreateObject() { return new ug_switch2; }

ug_base* ug_switch2::Create() { return new ug_switch2; }

void ug_switch2::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&choice, M::Short, "Choice", DR_IN, DT_ENUM, "0", "{AUTO}", 0, kChoiceHelp, nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", &output));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Spare Input", DR_IN, DT_AUDIO, "", "", 0x24c, "",
                              nullptr));
}

int32_t ug_switch2::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.CoverOutput(output);
    // States are kept for every input, not just the selected one, so a later choice knows at once
    // whether its input runs. All count as stopped until they report.
    input_states.assign(static_cast<size_t>(InputCount()), ST_STOP);
    selected_samples = const_cast<float*>(silence_.Zeros());
    SelectInput();
    ChooseRoutine();
    return status;
}

void ug_switch2::SelectInput() {
    const int32_t n = InputCount();
    if (n == 0) return;
    selected_input = static_cast<int16_t>(std::clamp<int32_t>(choice, 0, n - 1));
    float* s = GetPlug(selected_input + PN_FIRST_INPUT)->GetSamplePointer();
    // An input without a buffer reads the shared zeros. The cast only fits the pointer's type, as
    // CopyRoutine just reads through it.
    selected_samples = s != nullptr ? s : const_cast<float*>(silence_.Zeros());
    const state_type st = input_states[static_cast<size_t>(selected_input)];
    if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, st < ST_STATIC ? ST_STATIC : st);
}

void ug_switch2::ChooseRoutine() {
    if (InputCount() == 0) {
        SetRoutine(&ug_base::SleepRoutine);
    } else if (input_states[static_cast<size_t>(selected_input)] == ST_RUN) {
        SetRoutine(&ug_switch2::CopyRoutine);
    } else {
        SetRoutine(&ug_switch2::StaticRoutine);
        ResetStaticCountdown();
    }
}

void ug_switch2::CopyRoutine(int start, int count) {
    std::copy(selected_samples + start, selected_samples + start + count, output + start);
}

void ug_switch2::StaticRoutine(int start, int count) {
    CopyRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_switch2::OnPlugStateChange(int32_t, connector* c, state_type state) {
    if (c == nullptr) return;
    if (c->to == GetPlug(PN_CHOICE)) {
        SelectInput();
        // Must follow SelectInput, because the routine depends on the state of the input just
        // chosen.
        ChooseRoutine();
        return;
    }
    const int32_t index = c->to->GetIndex() - PN_FIRST_INPUT;
    // Keeps out plugs ahead of the first input, which give a negative index, and input reports
    // that come while input_states is still empty.
    if (index < 0 || index >= static_cast<int32_t>(input_states.size())) return;
    input_states[static_cast<size_t>(index)] = state;
    if (index != selected_input) return;
    if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, state);
    ChooseRoutine();
}
