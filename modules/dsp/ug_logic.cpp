// The logic modules.
#include "modules/dsp/ug_logic.h"

#include "modules/dsp/gate.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using M = PlugMemberType;

constexpr float kHigh = 0.5f;
// smart_output's default ramp (the outputs are switched to jumps).
constexpr int32_t kDefaultRamp = 4;

// No block-pointer variable is bound; the modules reach the samples through their plug lists, so
// the number of inputs can vary.
void AddInput(InterfaceObjectArray& plugs, const char* name, int32_t flags = 0x1) {
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, name, DR_IN, DT_AUDIO, "", "", flags, "", nullptr));
}

void AddOutput(InterfaceObjectArray& plugs, const char* name, int32_t flags = 0) {
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, name, DR_OUT, DT_AUDIO, "", "", flags, "", nullptr));
}

// "B0" .. "B<n-1>".
void AddBitOutputs(InterfaceObjectArray& plugs, int n) {
    // Ten names, so n must not exceed 10.
    static const char* const kNames[] = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"};
    for (int k = 0; k < n; ++k) AddOutput(plugs, kNames[k]);
}

struct FactoryRow {
    const char* id;
    DspFactory dsp;
};

const FactoryRow kLogicFactories[] = {
    {"Binary Counter", &ug_logic_Bin_Count::CreateObject},
    {"Step Counter", &ug_logic_counter::CreateObject},
    {"Step Counter2", &ug_logic_counter2::CreateObject},
    {"Decade Counter", &ug_logic_decade::CreateObject},
    {"Shift Register", &ug_logic_shift::CreateObject},
    {"AND Gate", &ug_logic_AND::CreateObject},
    {"NAND Gate", &ug_logic_NAND::CreateObject},
    {"NOR Gate", &ug_logic_NOR::CreateObject},
    {"OR Gate", &ug_logic_OR::CreateObject},
    {"XOR Gate", &ug_logic_XOR::CreateObject},
    {"NOT Gate", &ug_logic_not::CreateObject},
};

// One sample's level update, as UpdateGateState; true when it changed.
inline bool ScanLevel(float v, std::vector<bool>::reference level) {
    // An element of vector<bool> is a proxy and cannot bind to a bool reference, hence the local
    // copy and the write back.
    bool l = level;
    const bool changed = UpdateGateState(v, l);
    if (changed) level = l;
    return changed;
}

}  // namespace

void LookUpLogicFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    for (const FactoryRow& row : kLogicFactories)
        if (std::strcmp(row.id, id) == 0) *dsp = row.dsp;
}

// ---------------------------------------------------------------------------
// Clocked modules

void ug_logic_complex::PrepareAudioPlugs() {
    ug_base::PrepareAudioPlugs();
    input_plugs_.clear();
    output_plugs_.clear();
    for (auto& p : plugs) {
        if (p->datatype != DT_AUDIO) continue;
        if (p->direction == DR_IN) input_plugs_.push_back(p.get());
        if (p->direction == DR_OUT) output_plugs_.push_back(p.get());
    }
    input_levels.assign(input_plugs_.size(), false);
    input_cursors.assign(input_plugs_.size(), nullptr);
    outputs.assign(output_plugs_.size(), smart_output{});
    for (smart_output& o : outputs) o.Init(SMART_LINEAR, kDefaultRamp);
}

int32_t ug_logic_complex::Open() {
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {}, {});
    for (size_t k = 0; k < outputs.size(); ++k) {
        outputs[k].Attach(output_plugs_[k]);
        // Makes an output switch within one sample instead of ramping.
        outputs[k].mode = SMART_JUMP;
    }
    SetRoutine(&ug_logic_complex::RenderOutputsRoutine);
    return result;
}

// An input that does not exist reads as 0, a low level.
float ug_logic_complex::InputValue(size_t input) const {
    return input < input_plugs_.size() ? input_plugs_[input]->GetValueAtPosition() : 0.0f;
}

void ug_logic_complex::SetOutput(size_t k, bool high) {
    if (k < outputs.size()) outputs[k].SetValue(clock, high ? kHigh : 0.0f);
}

void ug_logic_complex::OnPlugStateChange(int32_t, connector*, state_type) {
    Resume();
    // Looks at all inputs, not just the one that changed, because a single running input is enough
    // to require scanning.
    running = std::any_of(input_plugs_.begin(), input_plugs_.end(), [](const UPlug* p) { return p->GetState() == ST_RUN; });
    if (running) {
        SetRoutine(&ug_logic_complex::ScanInputsRoutine);
    } else {
        SetRoutine(&ug_logic_complex::RenderOutputsRoutine);
        // With no input running nobody scans for edges, so the new value has to be evaluated right
        // here.
        Evaluate();
    }
}

bool ug_logic_complex::RenderOutputs(int from, int to) {
    bool idle = true;
    // The range is empty when a change falls on the first sample still to be rendered; then there
    // is nothing to write.
    if (to > from)
        for (smart_output& o : outputs) o.Process(from, to - from, idle);
    return idle;
}

// Splits the block at each level change, so outputs switch on the exact sample. With a change at
// sample 20 of 64, samples 0 to 19 are rendered with the old values, Evaluate runs with the clock
// moved on by 20, and samples 20 to 63 get the new ones.
void ug_logic_complex::ScanInputsRoutine(int start, int count) {
    const size_t n = input_plugs_.size();
    for (size_t i = 0; i < n; ++i) {
        const float* p = input_plugs_[i]->GetSamplePointer();
        input_cursors[i] = (p != nullptr ? p : unwired_.Silence()) + start;
    }
    const int32_t first_clock = clock;
    int rendered = 0;
    for (int k = 0; k < count; ++k) {
        bool changed = false;
        // The |= updates every input's level. Stopping at the first change would leave the others
        // stale and report them one sample late.
        for (size_t i = 0; i < n; ++i) changed |= ScanLevel(input_cursors[i][k], input_levels[i]);
        if (!changed) continue;
        RenderOutputs(start + rendered, start + k);
        rendered = k;
        clock = AddSampleTime(first_clock, k);
        Evaluate();
    }
    // Evaluate needed the clock at the change; the block's own start time has to be back before
    // the routine returns.
    clock = first_clock;
    RenderOutputs(start + rendered, start + count);
}

void ug_logic_complex::RenderOutputsRoutine(int start, int count) {
    const bool idle = RenderOutputs(start, start + count);
    // Sleeping is allowed only when the outputs have settled and no input can bring an edge.
    if (idle && !running) SetRoutine(&ug_base::SleepRoutine);
}

// "Binary Counter"

void ug_logic_Bin_Count::DescribePlugs(InterfaceObjectArray& plugs) {
    AddInput(plugs, "Clock");
    AddInput(plugs, "Reset");
    AddBitOutputs(plugs, 8);
}

void ug_logic_Bin_Count::Evaluate() {
    const uint32_t old = count;
    // Reset is handled before the clock, so a clock edge on the same sample, or while reset stays
    // high, is not counted.
    if (UpdateGateState(InputValue(1), reset_level) && reset_level) count = 0;
    // UpdateGateState comes first in the condition so that clock_level follows the input even when
    // the edge is ignored. An edge at sample time 0 is ignored too, so a clock that is high from
    // the start does not count.
    if (UpdateGateState(InputValue(0), clock_level) && clock_level && !reset_level && clock != 0) ++count;
    // Only bits that differ are sent: from 3 to 4, B0 and B1 fall and B2 rises. The count itself
    // runs on past 255, where all eight outputs return to low.
    for (size_t k = 0; k < 8; ++k) {
        const bool bit = ((count >> k) & 1u) != 0;
        if (bit != (((old >> k) & 1u) != 0)) SetOutput(k, bit);
    }
}

// "Step Counter", "Step Counter2", "Decade Counter"

void ug_logic_counter::DescribePlugs(InterfaceObjectArray& plugs) {
    AddInput(plugs, "Clock");
    AddInput(plugs, "Reset");
    AddOutput(plugs, "Out", 0x8);
}

void ug_logic_decade::DescribePlugs(InterfaceObjectArray& plugs) {
    AddInput(plugs, "Clock");
    AddInput(plugs, "Reset");
    AddBitOutputs(plugs, 10);
}

int32_t ug_logic_counter::Open() {
    const int32_t result = ug_logic_complex::Open();
    // Every plug except Clock and Reset is taken as a step output; the decade counter's 12 plugs
    // give 10 steps.
    steps = GetPlugCount() - 2;
    // Output 0 is high before the first clock. This follows the base class's Open, which attaches
    // the outputs.
    if (steps >= 1) SetOutput(0, true);
    return result;
}

// Keeps exactly one output high, the one numbered step. After the last step it wraps to 0, so a
// counter with one step never changes. The outputs are compared with the step on entry, so a reset
// at step 0 sends nothing.
void ug_logic_counter::Evaluate() {
    const int32_t old = step;
    if (UpdateGateState(InputValue(1), reset_level) && reset_level) step = 0;
    if (UpdateGateState(InputValue(0), clock_level) && clock_level && !reset_level &&
        (counts_time_zero_ || clock != 0) && steps > 0) {
        if (++step >= steps) step = 0;
    }
    if (step != old) {
        SetOutput(static_cast<size_t>(old), false);
        SetOutput(static_cast<size_t>(step), true);
    }
}

// "Shift Register"

void ug_logic_shift::DescribePlugs(InterfaceObjectArray& plugs) {
    AddInput(plugs, "Clock");
    AddInput(plugs, "Input");
    AddInput(plugs, "Reset");
    AddBitOutputs(plugs, 10);
}

void ug_logic_shift::Evaluate() {
    const uint32_t old = shift_register;
    if (UpdateGateState(InputValue(2), reset_level) && reset_level) shift_register = 0;
    // Read before the clock edge is tested, so data that changes on the same sample as the clock
    // is the data shifted in.
    UpdateGateState(InputValue(1), data_level);
    // The new bit enters at B0 and the rest move up: 101 with high data becomes 1011, so B1 and B3
    // rise, B2 falls and B0 stays. A reset on the same sample has already cleared the register, so
    // only the new bit remains.
    if (UpdateGateState(InputValue(0), clock_level) && clock_level)
        shift_register = (shift_register << 1) | (data_level ? 1u : 0u);
    for (size_t k = 0; k < outputs.size() && k < 32; ++k) {
        const bool bit = ((shift_register >> k) & 1u) != 0;
        if (bit != (((old >> k) & 1u) != 0)) SetOutput(k, bit);
    }
}

// ---------------------------------------------------------------------------
// Gates

void ug_logic_gate::DescribePlugs(InterfaceObjectArray& plugs) {
    // The output must stay the first plug: OnPlugStateChange subtracts one from a plug index to
    // get the input number.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", &out_ptr));
    AddInput(plugs, "Input", 0x49);
}

void ug_logic_gate::PrepareAudioPlugs() {
    ug_base::PrepareAudioPlugs();
    input_plugs_.clear();
    for (auto& p : plugs)
        if (p->datatype == DT_AUDIO && p->direction == DR_IN) input_plugs_.push_back(p.get());
    input_count = static_cast<int32_t>(input_plugs_.size());
    input_levels.assign(input_plugs_.size(), false);
    input_states.assign(input_plugs_.size(), ST_STOP);
    input_cursors.assign(input_plugs_.size(), nullptr);
}

int32_t ug_logic_gate::Open() {
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {}, {&out_ptr});
    SetRoutine(&ug_logic_gate::ScanInputsRoutine);
    // A gate that is true with all inputs low, such as NOR, must go high without waiting for an
    // input edge.
    ScheduleCall(clock, &ug_logic_gate::EvaluateNow);
    return result;
}

int32_t ug_logic_gate::HighCount() const {
    return static_cast<int32_t>(std::count(input_levels.begin(), input_levels.end(), true));
}

void ug_logic_gate::OnPlugStateChange(int32_t, connector* c, state_type state) {
    const int32_t k = (c != nullptr && c->to != nullptr ? c->to->GetIndex() : -1) - 1;
    // A missing connector gives -2 and the output plug -1; both are turned away here.
    if (k < 0 || k >= input_count) return;
    input_states[static_cast<size_t>(k)] = state;
    // Takes the busiest state over all inputs, which relies on ST_RUN being the highest that
    // matters. It is computed before the static state is lowered, so this call still counts it.
    running = *std::max_element(input_states.begin(), input_states.end());
    // A static value is announced once; it counts as still from now on.
    if (state == ST_STATIC) input_states[static_cast<size_t>(k)] = ST_STOP;
    SetRoutine(&ug_logic_gate::ScanInputsRoutine);
}

void ug_logic_gate::Evaluate(int32_t time) {
    const float v = TruthFunction() ? kHigh : 0.0f;
    if (v == output_value) return;
    output_value = v;
    if (UPlug* out = FindPlugByName("Output")) out->SetState(time, ST_STATIC);
    // Starts the countdown again so that the new level is written for a full stretch before the
    // module may sleep.
    ResetStaticCountdown();
    SetRoutine(&ug_logic_gate::ScanInputsRoutine);
}

void ug_logic_gate::ScanInputsRoutine(int start, int count) {
    const size_t n = input_plugs_.size();
    for (size_t i = 0; i < n; ++i) {
        const float* p = input_plugs_[i]->GetSamplePointer();
        input_cursors[i] = (p != nullptr ? p : unwired_.Silence()) + start;
    }
    float* out = out_ptr + start;
    // Samples to charge against the countdown. If a change at sample 20 of 64 has restarted it,
    // only the 44 samples from there on count.
    int since_change = count;
    for (int k = 0; k < count; ++k) {
        bool changed = false;
        for (size_t i = 0; i < n; ++i) changed |= ScanLevel(input_cursors[i][k], input_levels[i]);
        if (changed) {
            Evaluate(AddSampleTime(clock, k));
            since_change = count - k;
        }
        out[k] = output_value;
    }
    // While an input runs the countdown stands still, as an edge can arrive at any sample.
    if (running < ST_RUN) {
        static_countdown -= since_change;
        if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
    }
}

// ---------------------------------------------------------------------------
// "NOT Gate"

void ug_logic_not::OnPlugStateChange(int32_t, connector*, state_type state) {
    Resume();
    input_state = state;
    if (state == ST_RUN) {
        SetRoutine(&ug_generic_1_1::ProcessRoutine);
        ResetStaticCountdown();
    } else {
        Evaluate();
    }
}

void ug_logic_not::Evaluate() {
    const UPlug* in = GetPlug(PN_IN);
    // Without a level change the output stays as it is, and receivers are not told anything.
    if (!UpdateGateState(in != nullptr ? in->GetValueAtPosition() : 0.0f, input_level)) return;
    output_value = input_level ? 0.0f : kHigh;
    SetRoutine(&ug_generic_1_1::ProcessRoutine);
    ResetStaticCountdown();
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(clock, ST_STATIC);
}

void ug_logic_not::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    const int32_t first_clock = clock;
    for (int k = 0; k < count; ++k) {
        const float v = in[k];
        // The two thresholds give hysteresis: a value between them keeps the present level, so
        // noise around one threshold does not toggle the output.
        const bool crosses = input_level ? v < kGateLowThreshold : v > kGateHighThreshold;
        if (crosses) {
            // Evaluate stamps the output change with the clock, so the clock is moved to the
            // crossing for the call and put back after the loop.
            clock = AddSampleTime(first_clock, k);
            Evaluate();
            if (input_state < ST_RUN) {
                static_countdown -= count - k;
                if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
            }
        }
        out[k] = output_value;
    }
    clock = first_clock;
}
