// The arithmetic modules.
#include "modules/dsp/ug_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using M = PlugMemberType;

// The smallest quantiser step (float units).
constexpr float kMinStep = 1e-9f;
// Ceil and Floor take a value this close (in volts) to a whole volt as that volt.
constexpr double kWholeVoltTolerance = 6.0e-7;

// Zero, negative and not-a-number steps all fail the comparison and become kMinStep, so the
// quantiser can divide by the result without a zero check.
inline float Step(float s) { return s > kMinStep ? s : kMinStep; }

// A quotient as "Divide" puts it out: 0 V where it is not finite.
inline float FiniteOrZero(double z) {
    // The test comes after the narrowing to float, so a quotient that is finite as a double but
    // too large for a float also becomes 0, as do infinities and 0 / 0.
    const float f = static_cast<float>(z);
    return std::isfinite(f) ? f : 0.0f;
}

struct FactoryRow {
    const char* id;
    DspFactory dsp;
};

// Ids are matched exactly, case and spaces included. "Ring Modulator" and "Level Adj" share one
// class, so a change to ug_multiplier alters both modules.
const FactoryRow kMathFactories[] = {
    {"Divide", &ug_math_div::CreateObject},
    {"Multiply", &ug_math_mult::CreateObject},
    {"Subtract", &ug_math_sub::CreateObject},
    {"Ring Modulator", &ug_multiplier::CreateObject},
    {"Level Adj", &ug_multiplier::CreateObject},
    {"Quantiser", &ug_quantiser::CreateObject},
    {"Ceil", &ug_math_ceil::CreateObject},
    {"Floor", &ug_math_floor::CreateObject},
    {"Inverter", &ug_inverter::CreateObject},
    {"Rectifier", &ug_rectifier::CreateObject},
};

}  // namespace

void LookUpMathFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // A factory already found is kept, so several such lookups can run one after another on the
    // same *dsp. An id without a row leaves it null.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    for (const FactoryRow& row : kMathFactories)
        if (std::strcmp(row.id, id) == 0) *dsp = row.dsp;
}

// ---------------------------------------------------------------------------
// One input

void ug_generic_1_1::DescribePlugs(InterfaceObjectArray& plugs) {
    // The order of the Add calls has to match PN_IN and PN_OUT, because OnPlugStateChange fetches
    // the output plug by that number.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &out_ptr));
}

int32_t ug_generic_1_1::Open() {
    // The per-sample routine is the starting choice; a later state change may swap it for
    // StaticRoutine.
    SetRoutine(&ug_generic_1_1::ProcessRoutine);
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&in_ptr}, {&out_ptr});
    return result;
}

// The output takes over the input's state at the same time stamp. Resume comes first because an
// earlier static stretch may have left the module on SleepRoutine.
void ug_generic_1_1::OnPlugStateChange(int32_t time, connector*, state_type state) {
    Resume();
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, state);
    if (state == ST_RUN) {
        SetRoutine(&ug_generic_1_1::ProcessRoutine);
    } else {
        // The countdown restarts at each change to a state other than ST_RUN, so the new steady
        // value is written for the full countdown before the module sleeps.
        ResetStaticCountdown();
        SetRoutine(&ug_generic_1_1::StaticRoutine);
    }
}

// Keeps computing each sample instead of holding one value. The countdown drops by whole calls and
// may pass below zero, hence the <= test: from 96, two calls of 64 leave 32 and then -32, and the
// second installs the sleep.
void ug_generic_1_1::StaticRoutine(int start, int count) {
    ProcessSamples(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_math_ceil::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    // Scales to volts, rounds and scales back. The tolerance absorbs float error: 0.3f times 10 is
    // about 3.0000001, which a bare ceil would turn into 4 V; less 6e-7 it gives 3 V, put out as
    // 0.3.
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(0.1 * std::ceil(10.0 * static_cast<double>(in[k]) - kWholeVoltTolerance));
}

void ug_math_floor::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    // The tolerance is added here, the mirror image of "Ceil": 0.7f times 10 is about 6.9999999,
    // which a bare floor would drop to 6 V; with 6e-7 added it gives 7 V.
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(0.1 * std::floor(10.0 * static_cast<double>(in[k]) + kWholeVoltTolerance));
}

void ug_inverter::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    for (int k = 0; k < count; ++k) out[k] = -in[k];
}

void ug_rectifier::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    for (int k = 0; k < count; ++k) out[k] = std::fabs(in[k]);
}

// ---------------------------------------------------------------------------
// Two inputs

void ug_math_base::DescribeArithmeticPlugs(InterfaceObjectArray& plugs, int32_t in1_flags, int32_t in2_flags,
                                           const char* in1_help) {
    // Plug order has to match PN_IN1, PN_IN2 and PN_OUT, which the state and polyphony methods use
    // to fetch the plugs.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input 1", DR_IN, DT_AUDIO, "8", "", in1_flags, in1_help,
                              &in1_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input 2", DR_IN, DT_AUDIO, "8", "", in2_flags, "",
                              &in2_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &out_ptr));
}

// Unlike the one-input base, this installs no routine of its own; OnPlugStateChange chooses it
// from the input states.
int32_t ug_math_base::Open() {
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&in1_ptr, &in2_ptr}, {&out_ptr});
    return result;
}

// A missing plug counts as not polyphonic.
bool ug_math_base::HasPolyphonicInput() {
    const UPlug* a = GetPlug(PN_IN1);
    const UPlug* b = GetPlug(PN_IN2);
    return a != nullptr && b != nullptr && (a->plug_flags & UPF_POLY_MARK) != 0 && (b->plug_flags & UPF_POLY_MARK) != 0;
}

// Picks the routine from both inputs' states, whichever of them changed, and announces the
// combined state on the output. A missing plug counts as ST_STOP.
void ug_math_base::OnPlugStateChange(int32_t time, connector*, state_type) {
    const UPlug* p1 = GetPlug(PN_IN1);
    const UPlug* p2 = GetPlug(PN_IN2);
    const state_type a = p1 != nullptr ? p1->GetState() : ST_STOP;
    const state_type b = p2 != nullptr ? p2->GetState() : ST_STOP;
    // Relies on ST_RUN ranking above the idle states, so one running input is enough to make the
    // output run.
    state_type s = std::max(a, b);
    // A factor resting at exactly 0 fixes the product at 0, so the output turns static even while
    // the other input runs. The a < ST_RUN and b < ST_RUN tests matter: a running signal that
    // merely passes through 0 must not stop the module.
    if (zero_shortcut) {
        if (a < ST_RUN && p1 != nullptr && p1->GetValueAtPosition() == 0.0f) s = ST_STATIC;
        if (b < ST_RUN && p2 != nullptr && p2->GetValueAtPosition() == 0.0f) s = ST_STATIC;
    }
    if (s == ST_RUN) {
        // At least one input runs here, so an idle input 1 means that input 2 is the running one,
        // and the last branch is left for both running.
        if (a < ST_RUN)
            SetRoutine(&ug_math_base::Input1StaticRoutine);
        else if (b < ST_RUN)
            SetRoutine(&ug_math_base::Input2StaticRoutine);
        else
            SetRoutine(&ug_math_base::BothRunningRoutine);
    } else {
        SetRoutine(&ug_math_base::StaticFirstRoutine);
        ResetStaticCountdown();
    }
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, s);
}

void ug_math_base::StaticFirstRoutine(int start, int count) {
    // Any of the three operations would do for a single sample, since reading an input once or per
    // sample is then the same. That also covers the zero shortcut, where input 2 may still be
    // running.
    ProcessInput2Static(start, 1);
    held_value = out_ptr[start];
    // HoldRoutine has to be installed before it is called below: that call may use up the
    // countdown and install SleepRoutine, which a later SetRoutine would overwrite.
    SetRoutine(&ug_math_base::HoldRoutine);
    if (count > 1) HoldRoutine(start + 1, count - 1);
}

void ug_math_base::HoldRoutine(int start, int count) {
    std::fill(out_ptr + start, out_ptr + start + count, held_value);
    // The sample computed by StaticFirstRoutine is not counted; only held samples reduce the
    // countdown.
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

// "Divide"

void ug_math_div::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribeArithmeticPlugs(plugs, 0x200, 0x1, "Input 1 is Divided by Input 2");
}

void ug_math_div::ProcessBothRunning(int start, int count) {
    const float* x = in1_ptr + start;
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    // With 1.0 standing for 10 V, the quotient of two signals needs the factor 0.1: 8 V / 2 V is
    // 0.8 / 0.2 * 0.1 = 0.4, which is 4 V.
    for (int k = 0; k < count; ++k) z[k] = FiniteOrZero(static_cast<double>(x[k]) / y[k] * 0.1);
}

void ug_math_div::ProcessInput2Static(int start, int count) {
    const float* x = in1_ptr + start;
    float* z = out_ptr + start;
    const double f = 0.1 / static_cast<double>(in2_ptr[start]);
    // Only a zero or not-a-number divisor gets here, as 0.1 over even the smallest float still
    // fits a double. Tiny divisors go on to the loop, where FiniteOrZero catches quotients too
    // large for a float.
    if (!std::isfinite(f)) {
        std::fill(z, z + count, 0.0f);
        return;
    }
    for (int k = 0; k < count; ++k) z[k] = FiniteOrZero(f * x[k]);
}

void ug_math_div::ProcessInput1Static(int start, int count) {
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    const double f = static_cast<double>(in1_ptr[start]) * 0.1;
    // The divisor changes per sample, so zero crossings are caught one by one: only the samples
    // where y is 0 are forced to 0 V.
    for (int k = 0; k < count; ++k) z[k] = FiniteOrZero(f / y[k]);
}

// "Multiply"

void ug_math_mult::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribeArithmeticPlugs(plugs, 0x200, 0x1, "The 2 inputs are Multiplied");
}

void ug_math_mult::ProcessBothRunning(int start, int count) {
    const float* x = in1_ptr + start;
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    // The factor 10 makes up for the 10 V unit: 2 V times 3 V is 0.2 * 0.3 * 10 = 0.6, which is 6
    // V. The cast keeps the whole product in double, so it is rounded to float once.
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(static_cast<double>(y[k]) * x[k] * 10.0);
}

void ug_math_mult::ProcessInput2Static(int start, int count) {
    const float* x = in1_ptr + start;
    float* z = out_ptr + start;
    const double f = static_cast<double>(in2_ptr[start]) * 10.0;
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(f * x[k]);
}

void ug_math_mult::ProcessInput1Static(int start, int count) {
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    const double f = static_cast<double>(in1_ptr[start]) * 10.0;
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(f * y[k]);
}

// "Subtract"

void ug_math_sub::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribeArithmeticPlugs(plugs, 0x1, 0x1, "Input 2 is Subtracted from Input 1");
}

void ug_math_sub::ProcessBothRunning(int start, int count) {
    const float* x = in1_ptr + start;
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    // A difference needs no unit factor, as both inputs and the output share one scale: 0.8 - 0.3
    // = 0.5 is 8 V - 3 V = 5 V.
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(static_cast<double>(x[k]) - y[k]);
}

void ug_math_sub::ProcessInput2Static(int start, int count) {
    const float* x = in1_ptr + start;
    float* z = out_ptr + start;
    const double y = in2_ptr[start];
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(x[k] - y);
}

void ug_math_sub::ProcessInput1Static(int start, int count) {
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    const double x = in1_ptr[start];
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(x - y[k]);
}

// The ring modulator

void ug_multiplier::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribeArithmeticPlugs(plugs, 0x200, 0x200,
                            "The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ");
}

void ug_multiplier::ProcessBothRunning(int start, int count) {
    const float* x = in1_ptr + start;
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    // The plain product already includes the division by 10: 5 V and 2 V are 0.5 * 0.2 = 0.1,
    // which is 1 V.
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(static_cast<double>(y[k]) * x[k]);
}

void ug_multiplier::ProcessInput2Static(int start, int count) {
    const float* x = in1_ptr + start;
    float* z = out_ptr + start;
    const double y = in2_ptr[start];
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(y * x[k]);
}

void ug_multiplier::ProcessInput1Static(int start, int count) {
    const float* y = in2_ptr + start;
    float* z = out_ptr + start;
    const double x = in1_ptr[start];
    for (int k = 0; k < count; ++k) z[k] = static_cast<float>(x * y[k]);
}

// "Quantiser"

void ug_quantiser::DescribePlugs(InterfaceObjectArray& plugs) {
    // The signal is input 1 and the step size input 2, so the base class's choice of routine
    // applies unchanged.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "",
                              &in1_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Step Size", DR_IN, DT_AUDIO, "1", "", 0x1,
                              "Quantisation step size in Volts", &in2_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &out_ptr));
}

void ug_quantiser::ProcessBothRunning(int start, int count) {
    const float* x = in1_ptr + start;
    const float* step = in2_ptr + start;
    float* z = out_ptr + start;
    for (int k = 0; k < count; ++k) {
        const double s = Step(step[k]);
        // Adding half a step before the floor rounds to the nearest multiple, with ties going up
        // for negative values too: at step 0.5, 0.75 gives floor(1.0 / 0.5) * 0.5 = 1.0, and -0.75
        // gives floor(-0.5 / 0.5) * 0.5 = -0.5.
        z[k] = static_cast<float>(s * std::floor((s * 0.5 + x[k]) / s));
    }
}

void ug_quantiser::ProcessInput2Static(int start, int count) {
    const float* x = in1_ptr + start;
    float* z = out_ptr + start;
    // The step is read once per call, so the loop multiplies by the reciprocal r instead of
    // dividing. The lower limit in Step keeps r finite, at about 1e9 at most.
    const float s = Step(in2_ptr[start]);
    const float h = s * 0.5f;
    const float r = 1.0f / s;
    for (int k = 0; k < count; ++k)
        z[k] = static_cast<float>(static_cast<double>(s) * std::floor((static_cast<double>(h) + x[k]) * r));
}

void ug_quantiser::ProcessInput1Static(int start, int count) {
    const float* step = in2_ptr + start;
    float* z = out_ptr + start;
    const double x = in1_ptr[start];
    for (int k = 0; k < count; ++k) {
        // The lower limit has to be applied to each sample here, since a running step signal may
        // pass through zero or go negative.
        const double s = Step(step[k]);
        z[k] = static_cast<float>(s * std::floor((x + s * 0.5) / s));
    }
}
