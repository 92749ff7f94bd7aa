// The one-pole and all-pass filters, and the factory lookup of the small
// filters.
#include "modules/dsp/ug_filter_1pole.h"

#include "engine/denormal.h"
#include "modules/dsp/sample_time.h"
#include "modules/dsp/ug_filter_eq.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

using M = PlugMemberType;

// 2 pi as stored (single precision).
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159274f;
// Highest one-pole frequency, as a fraction of the rate.
constexpr float kOnePoleLimit = 0.495f;

// A missing plug counts as static, and ValueOf reads it as 0.
inline bool Running(const UPlug* p) { return p != nullptr && p->GetState() == ST_RUN; }
inline float ValueOf(const UPlug* p) { return p != nullptr ? p->GetValueAtPosition() : 0.0f; }

const char* const kFreqScaleList = "1 Volt/Octave, 1 Volt/kHz ";
const char* const kFreqScaleHelp = "Switches between 1 Volt per Octave or 1 Volt per kHz response.";

}  // namespace

// Does nothing once *dsp is set, so a factory found by another lookup is not replaced.
void LookUpSmallFilterFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "1 Pole LP") == 0)
        *dsp = &ug_filter_1pole::CreateObject;
    else if (std::strcmp(id, "1 Pole HP") == 0)
        *dsp = &ug_filter_1pole_hp::CreateObject;
    else if (std::strcmp(id, "All Pass") == 0)
        *dsp = &ug_filter_allpass::CreateObject;
    else if (std::strcmp(id, "Parametric EQ") == 0)
        *dsp = &ug_filter_eq_parametric::CreateObject;
}

// ---------------------------------------------------------------------------
// One-pole

void ug_filter_1pole::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &signal_ptr));
    // The default of 5 V is 0.5 as a sample: 440 Hz at 1 V/octave, 5000 Hz at 1 V/kHz.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable",
                              &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &output_ptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList, 0x1,
                              kFreqScaleHelp, nullptr));
}

// Stores the pole for pitches from 0 V up at 1 V/octave. Entry i stands for the sample value i /
// 512, since 0.01953125 is 10 octaves / 512: entry 0 is 13.75 Hz and entry 256 is 440 Hz. The
// formula must stay equal to the one in SetCutoff, or the cutoff would jump where the pitch
// crosses 0 V.
void ug_filter_1pole::FillTable(ULookup& t, float fs) {
    t.SetSize(kLookupTableSize);
    for (int32_t i = 0; i < kLookupTableSize; ++i) {
        float f = 440.0f * std::exp2(static_cast<float>(i) * 0.01953125f - 5.0f);
        if (f > kOnePoleLimit * fs) f = kOnePoleLimit * fs;
        t.SetValue(i, std::exp(-kTwoPi * f / fs));
    }
}

// The sample rate and the table come first because SetCutoff reads both. The modulated routine is
// a starting choice that works for any pitch input, as it takes the pitch from the samples;
// ChooseRoutine replaces it at the next plug state change.
int32_t ug_filter_1pole::Open() {
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    // Scheduled rather than called, so that the preset is made after y is cleared below.
    ScheduleCall(clock, &ug_filter_1pole::PresetFromInput);
    {
        LookupFillLock lock = GetSharedLookup("1 pole l", &table);
        // The flag is tested again under the lock, so a table already filled is not written twice.
        // The release store pairs with the acquire load: whoever sees filled set also sees the
        // entries.
        if (lock.MustFill() && table->filled.load(std::memory_order_acquire) == 0) {
            FillTable(*table, sample_rate_);
            table->filled.store(1, std::memory_order_release);
        }
    }
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&signal_ptr, &pitch_ptr}, {&output_ptr});
    y = 0.0f;
    SetCutoff(ValueOf(GetPlug(PN_PITCH)));
    if (low_pass)
        SetRoutine(&ug_filter_1pole::LowPassModulatedRoutine);
    else
        SetRoutine(&ug_filter_1pole::HighPassModulatedRoutine);
    return result;
}

// Sets the pole a from a pitch sample (1.0 = 10 V). The table serves 1 V/octave from 0 V up;
// negative pitches and 1 V/kHz are computed directly. At 44100 Hz a pitch of 5 V gives 440 Hz and
// a near 0.939 at 1 V/octave, or 5000 Hz and a near 0.490 at 1 V/kHz.
void ug_filter_1pole::SetCutoff(float v) {
    if (!(v < 0.0f) && freq_scale != FS_VOLT_PER_KHZ) {
        // Above 10 V, and not a number, read at 10 V.
        a = table->GetInterpolated(v < 1.0f ? v : 1.0f);
        return;
    }
    float f = freq_scale == FS_VOLT_PER_KHZ ? 10000.0f * v : 440.0f * std::exp2(10.0f * v - 5.0f);
    // A negative frequency would put the pole outside the unit circle.
    if (!(f > 0.0f)) f = 0.0f;
    if (f > kOnePoleLimit * sample_rate_) f = kOnePoleLimit * sample_rate_;
    // At 0 Hz this is 1, and the filter state then stays where it is.
    a = std::exp(-kTwoPi * f / sample_rate_);
}

// Starts the state at the value of a static input, so the low-pass begins at its final level and
// the high-pass at 0 instead of gliding there from y = 0.
void ug_filter_1pole::PresetFromInput() {
    const UPlug* signal = GetPlug(PN_SIGNAL);
    if (!Running(signal)) y = ValueOf(signal);
}

// The fixed routines run on the a that SetCutoff set last, so the cutoff must be up to date before
// one is chosen.
void ug_filter_1pole::ChooseRoutine() {
    const bool modulated = Running(GetPlug(PN_PITCH));
    if (low_pass)
        SetRoutine(modulated ? &ug_filter_1pole::LowPassModulatedRoutine : &ug_filter_1pole::LowPassRoutine);
    else
        SetRoutine(modulated ? &ug_filter_1pole::HighPassModulatedRoutine : &ug_filter_1pole::HighPassRoutine);
}

void ug_filter_1pole::OnPlugStateChange(int32_t, connector* c, state_type) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to != nullptr && (to == GetPlug(PN_PITCH) || to == GetPlug(PN_FREQ_SCALE))) SetCutoff(ValueOf(GetPlug(PN_PITCH)));
    if (to != nullptr && to == GetPlug(PN_SIGNAL))
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_RUN);
    // This also replaces a settled or sleeping routine, so it has to come before CheckSettled,
    // which may put the settled one back.
    ChooseRoutine();
    // CheckSettled returns early while quiet is set, so the flag is cleared first. Going quiet
    // ended the chain of scheduled checks, and this call restarts it; a filter that is not quiet
    // gets no second chain.
    if (quiet) {
        quiet = false;
        CheckSettled();
    }
}

// The state moves towards the input by the fraction 1 - a each sample, and the high-pass is what
// remains. With a = 0.9 and an input stepping from 0 to 1, the low-pass gives 0.1, 0.19 and the
// high-pass 0.9, 0.81. The state lives in a local during the loop and returns to y at the end.
template <bool HighPass, bool Modulated>
void ug_filter_1pole::Run(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    float* out = output_ptr + start;
    float s = y;
    for (int k = 0; k < count; ++k) {
        if constexpr (Modulated) SetCutoff(pitch[k]);
        const float x = in[k];
        // Without the flush, a decay towards 0 would pass through denormal numbers, which many
        // processors handle slowly.
        s = FlushDenormal(x + a * (s - x));
        out[k] = HighPass ? x - s : s;
    }
    y = s;
}

void ug_filter_1pole::LowPassRoutine(int start, int count) { Run<false, false>(start, count); }
void ug_filter_1pole::HighPassRoutine(int start, int count) { Run<true, false>(start, count); }
void ug_filter_1pole::LowPassModulatedRoutine(int start, int count) { Run<false, true>(start, count); }
void ug_filter_1pole::HighPassModulatedRoutine(int start, int count) { Run<true, true>(start, count); }

// Writes the resting value until static_countdown runs out, then sleeps. A constant input passes
// the low-pass unchanged and leaves 0 from the high-pass.
void ug_filter_1pole::SettledRoutine(int start, int count) {
    const float v = low_pass ? y : 0.0f;
    for (int k = 0; k < count; ++k) output_ptr[start + k] = v;
    static_countdown -= count;
    if (static_countdown <= 0) {
        SetRoutine(&ug_base::SleepRoutine);
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(AddSampleTime(clock, count), ST_STOP);
    }
}

void ug_filter_1pole::CheckSettled() {
    // A state that is infinite or not a number would feed back into itself without end, so it
    // restarts from 0.
    if (!std::isfinite(y)) y = 0.0f;
    if (quiet) return;
    const int32_t second = static_cast<int32_t>(sample_rate_);
    const UPlug* signal = GetPlug(PN_SIGNAL);
    if (Running(signal)) {
        // A running signal cannot settle, so the filter looks again one second later.
        ScheduleCall(AddSampleTime(clock, second), &ug_filter_1pole::CheckSettled);
        return;
    }
    const float v = ValueOf(signal);
    // The state after one more sample of the constant input. If it equals y, rounding has stopped
    // the approach and further samples change nothing; otherwise a gap below 1e-6 is enough, such
    // as y = 0.5000005 for an input of 0.5.
    const float n = (y - v) * a + v;
    if (y == n || std::fabs(v - y) < 1e-6f) {
        y = v;
        quiet = true;
        ResetStaticCountdown();
        SetRoutine(&ug_filter_1pole::SettledRoutine);
        return;
    }
    ScheduleCall(AddSampleTime(clock, second), &ug_filter_1pole::CheckSettled);
}

// ---------------------------------------------------------------------------
// All-pass

void ug_filter_allpass::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &signal_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Controls the rollover frequency band width", &resonance_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &output_ptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0", kFreqScaleList, 0,
                              kFreqScaleHelp, nullptr));
}

// Both tables must be filled before CalcCoefficients reads them below. Their entries depend on the
// index alone, not on the sample rate, which enters later through e.
int32_t ug_filter_allpass::Open() {
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    {
        LookupFillLock lock_a = GetSharedLookup("ug_filter_allpass A", &table_a, false);
        if (lock_a.MustFill() && table_a->filled.load(std::memory_order_acquire) == 0) {
            table_a->SetSize(kLookupTableSize);
            // Entry i holds exp(-2 pi x) for x = i / 512; one table thus serves both the pole
            // radius and its square.
            for (int32_t i = 0; i < kLookupTableSize; ++i)
                table_a->SetValue(i, std::exp(-kTwoPi * static_cast<float>(i) / 512.0f));
            table_a->filled.store(1, std::memory_order_release);
        }
    }
    {
        LookupFillLock lock_b = GetSharedLookup("ug_filter_allpass B", &table_b, false);
        if (lock_b.MustFill() && table_b->filled.load(std::memory_order_acquire) == 0) {
            table_b->SetSize(kLookupTableSize);
            for (int32_t i = 0; i < kLookupTableSize; ++i)
                table_b->SetValue(i, 2.0f * std::cos(kTwoPi * static_cast<float>(i) / 512.0f));
            table_b->filled.store(1, std::memory_order_release);
        }
    }
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&signal_ptr, &pitch_ptr, &resonance_ptr}, {&output_ptr});
    SetRoutine(&ug_filter_allpass::ModulatedRoutine);
    s1 = s2 = 0.0f;
    CalcCoefficients(ValueOf(GetPlug(PN_PITCH)), ValueOf(GetPlug(PN_RESONANCE)));
    return result;
}

// Derives the feedback pair from pitch and resonance: with pole radius r = exp(-pi e c), b1 is 2 r
// cos(2 pi e) and b2 is r squared, where e is the frequency as a fraction of the sample rate. At
// 44100 Hz and 1 V/octave, 5 V on both inputs gives c = 1.25, e of about 0.00998, b1 of about
// 1.919 and b2 of about 0.925.
void ug_filter_allpass::CalcCoefficients(float v, float R) {
    float c = 1.5f * R + 0.5f;
    // The negated test also sends a resonance that is not a number to 0.5.
    if (!(c > 0.5f)) c = 0.5f;
    if (c > 4.0f) c = 4.0f;
    // A pitch that is not a number reads as 10 V (1 V/octave) or 0 (1 V/kHz).
    if (std::isnan(v)) v = freq_scale == ug_filter_1pole::FS_VOLT_PER_KHZ ? 0.0f : 1.0f;
    float f;
    if (freq_scale == ug_filter_1pole::FS_VOLT_PER_KHZ) {
        f = 10000.0f * v;
        if (!(f > 0.0f)) f = 0.0f;
    } else {
        f = 440.0f * std::exp2(10.0f * v - 5.0f);
    }
    float e = f / sample_rate_;
    if (!(e < 0.5f)) e = 0.5f;
    // Both branches evaluate the same formulas, this one directly and the other through the
    // tables, so a change to one must be made in both.
    if (v < 0.0f) {
        const float r = std::exp(-kPi * e * c);
        b1 = 2.0f * r * std::cos(kTwoPi * e);
        b2 = std::exp(-kTwoPi * e * c);
    } else {
        float m = e * c;
        // With e up to 0.5 and c up to 4 the product can reach 2; the cap keeps the lookup within
        // 0 to 1.
        if (m > 1.0f) m = 1.0f;
        b1 = table_a->GetInterpolated(0.5f * m) * table_b->GetInterpolated(e);
        b2 = table_a->GetInterpolated(m);
    }
}

void ug_filter_allpass::OnPlugStateChange(int32_t, connector* c, state_type) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to != nullptr &&
        (to == GetPlug(PN_PITCH) || to == GetPlug(PN_RESONANCE) || to == GetPlug(PN_FREQ_SCALE)))
        CalcCoefficients(ValueOf(GetPlug(PN_PITCH)), ValueOf(GetPlug(PN_RESONANCE)));
    if (to != nullptr && to == GetPlug(PN_SIGNAL))
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_RUN);
    // The fixed routine keeps using the coefficients set last, so they are renewed above before
    // the choice is made.
    if (Running(GetPlug(PN_PITCH)))
        SetRoutine(&ug_filter_allpass::ModulatedRoutine);
    else
        SetRoutine(&ug_filter_allpass::FixedRoutine);
    if (quiet) {
        quiet = false;
        CheckSettled();
    }
}

// Two-pole section whose output weights are the feedback weights in reverse order, which gives a
// gain of 1 at every frequency and changes only the phase. For a constant input both states settle
// at p, with input and output both p (1 - b1 + b2).
template <bool Modulated>
void ug_filter_allpass::Run(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    const float* res = resonance_ptr + start;
    float* out = output_ptr + start;
    float p1 = s1, p2 = s2;
    for (int k = 0; k < count; ++k) {
        if constexpr (Modulated) CalcCoefficients(pitch[k], res[k]);
        const float w = in[k] + b1 * p1 - b2 * p2;
        out[k] = p2 + b2 * w - b1 * p1;
        // The older state takes p1 before p1 is overwritten; the output above needs both old
        // values.
        p2 = p1;
        p1 = FlushDenormal(w);
    }
    s1 = p1;
    s2 = p2;
}

void ug_filter_allpass::FixedRoutine(int start, int count) { Run<false>(start, count); }
void ug_filter_allpass::ModulatedRoutine(int start, int count) { Run<true>(start, count); }

// Writes s1, which CheckSettled has set to the input's value: a constant passes an all-pass
// unchanged.
void ug_filter_allpass::SettledRoutine(int start, int count) {
    for (int k = 0; k < count; ++k) output_ptr[start + k] = s1;
    static_countdown -= count;
    if (static_countdown <= 0) {
        SetRoutine(&ug_base::SleepRoutine);
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(AddSampleTime(clock, count), ST_STOP);
    }
}

void ug_filter_allpass::CheckSettled() {
    // Both states are cleared together, since each sample mixes them and one bad value would spoil
    // the other.
    if (!std::isfinite(s1) || !std::isfinite(s2)) s1 = s2 = 0.0f;
    if (quiet) return;
    const int32_t second = static_cast<int32_t>(sample_rate_);
    const UPlug* signal = GetPlug(PN_SIGNAL);
    if (Running(signal)) {
        ScheduleCall(AddSampleTime(clock, second), &ug_filter_allpass::CheckSettled);
        return;
    }
    const float v = ValueOf(signal);
    // The next state for the constant input, computed and flushed as in Run so that the comparison
    // with s1 can be exact.
    const float w = FlushDenormal(b1 * s1 + v - b2 * s2);
    if (s1 == w || std::fabs(s1 - s2) < 1.5e-6f) {
        s1 = s2 = v;
        quiet = true;
        ResetStaticCountdown();
        SetRoutine(&ug_filter_allpass::SettledRoutine);
        return;
    }
    ScheduleCall(AddSampleTime(clock, second), &ug_filter_allpass::CheckSettled);
}
