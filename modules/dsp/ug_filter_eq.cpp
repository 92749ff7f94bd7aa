// The parametric equaliser.
#include "modules/dsp/ug_filter_eq.h"

#include "modules/dsp/ug_filter_biquad.h"

#include "engine/denormal.h"
#include "modules/dsp/sample_time.h"

#include <cmath>

namespace {

using M = PlugMemberType;

// The centre's limits: 1 Hz and this fraction of the sample rate.
constexpr double kLowestCentre = 1.0;
constexpr double kHighestCentre = 0.49;

}  // namespace

// The order of the calls fixes the plug numbers: the helper supplies plugs 0 to 3, then Mode,
// Boost/Cut and Freq Scale follow as 4 to 6, matching the PN_ values passed to GetPlug.
void ug_filter_eq_parametric::DescribePlugs(InterfaceObjectArray& plugs) {
    DescribeFilterSignalPlugs(plugs, &signal_ptr, &pitch_ptr, &resonance_ptr, &output_ptr);
    plugs.Add(InterfaceObject(&mode, M::Short, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", 0, "Not used at present",
                              nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", 0x1,
                              "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boost_ptr));
    DescribeFilterFreqScalePlug(plugs, &freq_scale);
}

float ug_filter_eq_parametric::ValueAt(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr ? p->GetValueAtPosition() : 0.0f;
}

// The sample rate is set first because CalcCoefficients divides by it. CheckSettled comes last:
// with a static Signal it replaces ModulatedRoutine by SettledRoutine, with a running one it
// schedules the next check instead.
int32_t ug_filter_eq_parametric::Open() {
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&signal_ptr, &pitch_ptr, &resonance_ptr, &boost_ptr}, {&output_ptr});
    SetRoutine(&ug_filter_eq_parametric::ModulatedRoutine);
    x1 = x2 = y1 = y2 = held_value = 0.0f;
    CalcCoefficients(ValueAt(PN_PITCH), ValueAt(PN_RESONANCE), ValueAt(PN_BOOST_CUT));
    CheckSettled();
    return result;
}

void ug_filter_eq_parametric::CalcCoefficients(float v, float R, float B) {
    // In float units 1.0 is 10 V, so v = 0.5 gives 440 Hz in the octave scale and 5000 Hz in 1
    // V/kHz.
    double f = freq_scale == 1 ? 10000.0 * v : 440.0 * std::exp2(10.0 * v - 5.0);
    const double highest = kHighestCentre * sample_rate_;
    // Negated, so that a pitch that is not a number also ends at the lowest centre.
    if (!(f > kLowestCentre)) f = kLowestCentre;
    if (f > highest) f = highest;
    // A is the square root of the gain at the centre: B = 0.1 (1 V) gives A = 10^0.25 = 1.778, and
    // A * A = 3.162 is 10 dB.
    const double A = std::pow(10.0, static_cast<double>(B) * 100.0 * 0.025);
    double bw = 10.0 * static_cast<double>(R);
    if (!(bw > 0.0)) bw = 0.0;
    const double w = 6.2831855 * f / sample_rate_;
    const double s = std::sin(w);
    const double c = std::cos(w);
    // The constant is half of ln 2, as the width is in octaves. A width of 0 makes alpha 0, and
    // numerator and denominator become equal. The centre limits keep s above 0 for the division.
    const double alpha = s * std::sinh(0.34657359 * bw * w / s);
    const double a0 = 1.0 + alpha / A;
    const float n0 = static_cast<float>((1.0 + alpha * A) / a0);
    // Numerator and denominator share this middle coefficient, so it serves as both c1 and d1.
    const float n1 = static_cast<float>(-2.0 * c / a0);
    const float n2 = static_cast<float>((1.0 - alpha * A) / a0);
    const float m2 = static_cast<float>((1.0 - alpha / A) / a0);
    // Tested after the narrowing to float, so a value too large for float is caught as well. The
    // fallback coefficients reduce the recursion to y = x.
    if (!std::isfinite(n0) || !std::isfinite(n1) || !std::isfinite(n2) || !std::isfinite(m2)) {
        c0 = 1.0f;
        c1 = c2 = d1 = d2 = 0.0f;
        return;
    }
    c0 = n0;
    c1 = n1;
    c2 = n2;
    d1 = n1;
    d2 = m2;
}

void ug_filter_eq_parametric::OnPlugStateChange(int32_t, connector* c, state_type) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to != nullptr && (to == GetPlug(PN_BOOST_CUT) || to == GetPlug(PN_RESONANCE) || to == GetPlug(PN_PITCH) ||
                          to == GetPlug(PN_FREQ_SCALE)))
        CalcCoefficients(ValueAt(PN_PITCH), ValueAt(PN_RESONANCE), ValueAt(PN_BOOST_CUT));
    if (to != nullptr && to == GetPlug(PN_SIGNAL)) {
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_RUN);
        // While quiet is false a check is already scheduled; another one here would start a second
        // chain of checks.
        if (quiet) {
            quiet = false;
            ScheduleCall(AddSampleTime(clock, static_cast<int32_t>(sample_rate_)),
                         &ug_filter_eq_parametric::CheckSettled);
        }
    }
    const UPlug* pitch = GetPlug(PN_PITCH);
    if (pitch != nullptr && pitch->GetState() == ST_RUN)
        SetRoutine(&ug_filter_eq_parametric::ModulatedRoutine);
    else
        SetRoutine(&ug_filter_eq_parametric::FixedRoutine);
}

template <bool Modulated>
void ug_filter_eq_parametric::Run(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    const float* res = resonance_ptr + start;
    const float* boost = boost_ptr + start;
    float* out = output_ptr + start;
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int k = 0; k < count; ++k) {
        // Rewrites the members c0 to d2 that the recursion below reads. The fixed variant skips
        // the sine, sinh and power per sample and uses the values from the last plug change.
        if constexpr (Modulated) CalcCoefficients(pitch[k], res[k], boost[k]);
        const float x = in[k];
        const float y = FlushDenormal(c0 * x + c1 * px1 + c2 * px2 - d1 * py1 - d2 * py2);
        // The older sample is moved before the newer one is overwritten.
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        out[k] = y;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

void ug_filter_eq_parametric::FixedRoutine(int start, int count) { Run<false>(start, count); }
void ug_filter_eq_parametric::ModulatedRoutine(int start, int count) { Run<true>(start, count); }

void ug_filter_eq_parametric::SettledRoutine(int start, int count) {
    for (int k = 0; k < count; ++k) output_ptr[start + k] = held_value;
    static_countdown -= count;
    if (static_countdown <= 0) {
        SetRoutine(&ug_base::SleepRoutine);
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_STOP);
    }
}

void ug_filter_eq_parametric::CheckSettled() {
    // One value that is not finite poisons the whole recursion: all of it
    // goes.
    if (!std::isfinite(held_value)) held_value = 0.0f;
    // The four are cleared together, because one bad value left in the history would spread
    // through y again.
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2))
        x1 = x2 = y1 = y2 = 0.0f;
    if (quiet) return;
    const UPlug* signal = GetPlug(PN_SIGNAL);
    if (signal != nullptr && signal->GetState() == ST_RUN) {
        ScheduleCall(AddSampleTime(clock, static_cast<int32_t>(sample_rate_)), &ug_filter_eq_parametric::CheckSettled);
        return;
    }
    // Numerator and denominator both sum to (2 - 2c) / a0 at 0 Hz, so the output for a constant
    // input is the input itself.
    held_value = ValueAt(PN_SIGNAL);
    quiet = true;
    ResetStaticCountdown();
    SetRoutine(&ug_filter_eq_parametric::SettledRoutine);
}
