// The "Moog Filter" module and the factory lookup of the filter family.
#include "modules/dsp/ug_filter_biquad.h"

#include "engine/denormal.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"
#include "modules/dsp/ug_filter_sv.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The resonance scaling exponent, as stored (single precision 1.38624895).
constexpr float kScaleExponent = 1.386249f;
// Highest frequency of the direct computation, as a fraction of the rate.
constexpr float kDirectLimit = 0.495f;

// k, p and scale of the cutoff curve for a frequency f at rate fs.
struct LadderCoefficients {
    float k, p, scale;
};

inline LadderCoefficients LadderFromFrequency(float f, float fs) {
    const float fc = 2.0f * f / fs;
    const float k = 3.6f * fc - 1.6f * fc * fc - 1.0f;
    const float p = (k + 1.0f) * 0.5f;
    return {k, p, std::exp((1.0f - p) * kScaleExponent)};
}

}  // namespace

void LookUpFilterFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Moog Filter") == 0 || std::strcmp(id, "Filter2 obsolete") == 0 ||
        std::strcmp(id, "Filter obs") == 0) {
        *dsp = &ug_filter_biquad::CreateObject;
    } else if (std::strcmp(id, "SV Filter") == 0) {
        *dsp = &ug_filter_sv::CreateObject;
    }
}

// ---------------------------------------------------------------------------
// Construction and plugs

ug_filter_biquad::ug_filter_biquad() = default;
ug_filter_biquad::~ug_filter_biquad() = default;

ug_base* ug_filter_biquad::CreateObject() { return new ug_filter_biquad(); }
ug_base* ug_filter_biquad::Create() { return new ug_filter_biquad(); }

void DescribeFilterSignalPlugs(InterfaceObjectArray& plugs, float** signal, float** pitch, float** resonance,
                               float** output) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal", DR_IN, DT_AUDIO, "0", "", 0x200, "", signal));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", pitch));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Emphasises the Cutoff frequency", resonance));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", output));
}

void DescribeFilterFreqScalePlug(InterfaceObjectArray& plugs, int16_t* freqScale) {
    plugs.Add(InterfaceObject(freqScale, PlugMemberType::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                              "1 Volt/Octave, 1 Volt/kHz ", 0,
                              "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr));
}

void ug_filter_biquad::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    DescribeFilterSignalPlugs(plugs, &signal_ptr, &pitch_ptr, &resonance_ptr, &output_ptr);
    plugs.Add(InterfaceObject(&mode, M::Short, "Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", 0x100, "Not used at present",
                              nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10",
                              0x101, "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT",
                              &boost_cut_ptr));
    DescribeFilterFreqScalePlug(plugs, &freq_scale);
}

// ---------------------------------------------------------------------------
// Tables and coefficients

void ug_filter_biquad::FillTables(ULookup& scale_t, ULookup& kp_t, float fs) {
    scale_t.SetSize(kLookupTableSize);
    kp_t.SetSize(kLookupTableSize);
    for (int32_t i = 0; i < kLookupTableSize; ++i) {
        // Entry i stands for i/512 of 10 V.
        float f = 440.0f * std::exp2(static_cast<float>(i) * 0.01953125f - 5.0f);
        if (f > 0.5f * fs) f = 0.5f * fs;
        const LadderCoefficients c = LadderFromFrequency(f, fs);
        kp_t.SetValue(i, c.k);
        scale_t.SetValue(i, c.scale);
    }
}

void ug_filter_biquad::CalcCoefficients(float v, float R) {
    if (!(v < 0.0f) && freq_scale != FS_VOLT_PER_KHZ) {
        // 0..10 V from the tables (above 10 V reads 10 V; not a number, 0 V).
        k = kp_table->GetInterpolated(v);
        scale = scale_table->GetInterpolated(v);
        p = (k + 1.0f) * 0.5f;
    } else {
        float f = freq_scale == FS_VOLT_PER_KHZ ? 10000.0f * v : 440.0f * std::exp2(10.0f * v - 5.0f);
        // Below 0 Hz the ladder's stages would be unstable: 0 Hz holds it.
        // Not a number counts as 0 Hz.
        if (!(f > 0.0f)) f = 0.0f;
        if (f > kDirectLimit * sample_rate_) f = kDirectLimit * sample_rate_;
        const LadderCoefficients c = LadderFromFrequency(f, sample_rate_);
        k = c.k;
        p = c.p;
        scale = c.scale;
    }
    // A resonance that is not a finite number would make the output not a
    // number for good: it counts as 0.
    if (!std::isfinite(R)) R = 0.0f;
    r = R * scale;
}

// ---------------------------------------------------------------------------
// Open and input changes

int32_t ug_filter_biquad::Open() {
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    {
        LookupFillLock scale_lock = GetSharedLookup("Moog LP Scale", &scale_table);
        LookupFillLock kp_lock = GetSharedLookup("Moog LP kp", &kp_table);
        if (scale_lock.MustFill() && scale_table->filled.load(std::memory_order_acquire) == 0) {
            FillTables(*scale_table, *kp_table, sample_rate_);
            // Both are marked, so that later users take no fill lock for kp.
            kp_table->filled.store(1, std::memory_order_release);
            scale_table->filled.store(1, std::memory_order_release);
        }
    }

    const int32_t result = ug_base::Open();

    // Inputs without a source read silence rather than nothing.
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    silence_.assign(static_cast<size_t>(block) + USampBlock::kSpareSamples, 0.0f);
    for (float** input : {&signal_ptr, &pitch_ptr, &resonance_ptr, &boost_cut_ptr})
        if (*input == nullptr) *input = silence_.data();
    if (output_ptr == nullptr) {
        scratch_out_.assign(silence_.size(), 0.0f);
        output_ptr = scratch_out_.data();
    }
    for (std::vector<float>* pass : {&pass_k_, &pass_p_, &pass_r_}) pass->assign(silence_.size(), 0.0f);

    ClearState();
    SetRoutine(&ug_filter_biquad::ModulatedRoutine);
    return result;
}

void ug_filter_biquad::ClearState() {
    x1 = y1 = y2 = y3 = y4 = 0.0f;
    oy1 = oy2 = oy3 = 0.0f;
}

bool ug_filter_biquad::IsRunning(int32_t plug) const {
    const UPlug* pl = GetPlug(plug);
    return pl != nullptr && pl->GetState() == ST_RUN;
}

float ug_filter_biquad::ValueAt(int32_t plug) const {
    const UPlug* pl = GetPlug(plug);
    return pl != nullptr ? pl->GetValueAtPosition() : 0.0f;
}

void ug_filter_biquad::ChooseRoutine() {
    pitch_running_ = IsRunning(PN_PITCH);
    signal_running_ = IsRunning(PN_SIGNAL);
    if (pitch_running_ || IsRunning(PN_RESONANCE)) {
        SetRoutine(&ug_filter_biquad::ModulatedRoutine);
    } else if (signal_running_) {
        SetRoutine(&ug_filter_biquad::FixedRoutine);
    } else {
        SetRoutine(&ug_filter_biquad::FixedGuardedRoutine);
    }
}

void ug_filter_biquad::OnPlugStateChange(int32_t /*time*/, connector* c, state_type /*state*/) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to != nullptr && (to == GetPlug(PN_PITCH) || to == GetPlug(PN_RESONANCE) || to == GetPlug(PN_FREQ_SCALE)))
        CalcCoefficients(ValueAt(PN_PITCH), ValueAt(PN_RESONANCE));
    // Any input change may move the output (a new resonance changes even a
    // settled level), so a sleeping filter that wakes announces a running
    // output again; the settle check puts it back to sleep.
    if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_RUN);
    ChooseRoutine();
    if (quiet) {
        quiet = false;
        ScheduleCall(AddSampleTime(clock, kFirstCheckDelay), &ug_filter_biquad::CheckSettled);
    }
}

// ---------------------------------------------------------------------------
// Routines

namespace {

// The ladder's state through a block: the four stages, the first three
// stages' outputs of the sample before and the input of the sample before.
struct LadderState {
    float s1, s2, s3, s4;
    float o1, o2, o3, px;
};

LadderState LoadLadder(const ug_filter_biquad& f) {
    return {f.y1, f.y2, f.y3, f.y4, f.oy1, f.oy2, f.oy3, f.x1};
}

void StoreLadder(ug_filter_biquad& f, const LadderState& s) {
    f.y1 = s.s1;
    f.y2 = s.s2;
    f.y3 = s.s3;
    f.y4 = s.s4;
    f.oy1 = s.o1;
    f.oy2 = s.o2;
    f.oy3 = s.o3;
    f.x1 = s.px;
}

// One sample through the four stages and the soft clip; returns the output.
// FlushStages flushes the first three stages, FlushOutput the output.
template <bool FlushStages, bool FlushOutput>
inline float LadderStep(LadderState& s, float in, float p, float k, float r) {
    const float x = in - r * s.s4;
    s.s1 = p * (x + s.px) - k * s.s1;
    if constexpr (FlushStages) s.s1 = FlushDenormal(s.s1);
    s.s2 = p * (s.s1 + s.o1) - k * s.s2;
    if constexpr (FlushStages) s.s2 = FlushDenormal(s.s2);
    s.s3 = p * (s.s2 + s.o2) - k * s.s3;
    if constexpr (FlushStages) s.s3 = FlushDenormal(s.s3);
    const float before = p * (s.s3 + s.o3) - k * s.s4;
    float clipped = before - before * before * before * 0.16666667f;
    // Driven past the clip's turning point the curve changes sign.
    if (std::signbit(clipped) != std::signbit(before)) clipped = 0.0f;
    s.px = x;
    s.o1 = s.s1;
    s.o2 = s.s2;
    s.o3 = s.s3;
    // Flushed while nothing runs, so that a settling output reaches 0
    // exactly; while the signal runs the audio block's flush-to-zero
    // mode keeps the denormal numbers out.
    s.s4 = FlushOutput ? FlushDenormal(clipped) : clipped;
    return s.s4;
}

}  // namespace

template <bool Modulated, bool Guarded>
void ug_filter_biquad::Run(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    const float* res = resonance_ptr + start;
    float* out = output_ptr + start;
    LadderState s = LoadLadder(*this);
    // Fixed coefficients are read once (the output buffer could alias them).
    const float p_fixed = p, k_fixed = k, r_fixed = r;
    for (int n = 0; n < count; ++n) {
        if constexpr (Modulated) {
            CalcCoefficients(pitch[n], res[n]);
            out[n] = LadderStep<Guarded, Guarded>(s, in[n], p, k, r);
        } else {
            out[n] = LadderStep<Guarded, Guarded>(s, in[n], p_fixed, k_fixed, r_fixed);
        }
    }
    s.px = FlushDenormal(s.px);
    StoreLadder(*this, s);
}

void ug_filter_biquad::CoefficientPass(const float* pitch, const float* res, int count) {
    float* kk = pass_k_.data();
    float* pp = pass_p_.data();
    float* rr = pass_r_.data();
    if (!pitch_running_) {
        // The pitch holds still: k, p and scale once, r per sample.
        CalcCoefficients(pitch[0], res[0]);
        const float k0 = k, p0 = p, scale0 = scale;
        for (int n = 0; n < count; ++n) {
            const float R = res[n];
            kk[n] = k0;
            pp[n] = p0;
            rr[n] = (std::isfinite(R) ? R : 0.0f) * scale0;
        }
    } else if (freq_scale != FS_VOLT_PER_KHZ && kp_table->size == kLookupTableSize &&
               scale_table->size == kLookupTableSize) {
        // The tables' interpolation (ULookup::GetInterpolated) for every
        // sample, with no branch in the loop; pitches below 0 V are worked
        // out again below.
        const float* kp_data = kp_table->data.get();
        const float* scale_data = scale_table->data.get();
        for (int n = 0; n < count; ++n) {
            float x = pitch[n];
            x = x > 0.0f ? x : 0.0f;
            x = x > 1.0f ? 1.0f : x;
            const float position = x * 512.0f;
            const int32_t i = static_cast<int32_t>(position);
            const float f = position - static_cast<float>(i);
            const float k_n = kp_data[i] + f * (kp_data[i + 1] - kp_data[i]);
            const float scale_n = scale_data[i] + f * (scale_data[i + 1] - scale_data[i]);
            const float R = res[n];
            kk[n] = k_n;
            pp[n] = (k_n + 1.0f) * 0.5f;
            rr[n] = (std::isfinite(R) ? R : 0.0f) * scale_n;
        }
        for (int n = 0; n < count; ++n) {
            if (!(pitch[n] < 0.0f)) continue;
            CalcCoefficients(pitch[n], res[n]);
            kk[n] = k;
            pp[n] = p;
            rr[n] = r;
        }
        // The members as the last sample leaves them.
        CalcCoefficients(pitch[count - 1], res[count - 1]);
        return;
    } else {
        for (int n = 0; n < count; ++n) {
            CalcCoefficients(pitch[n], res[n]);
            kk[n] = k;
            pp[n] = p;
            rr[n] = r;
        }
        return;
    }
    r = rr[count - 1];
}

template <bool FlushOutput>
void ug_filter_biquad::RunModulated(const float* in, const float* kk, const float* pp, const float* rr, float* out,
                                    int count) {
    LadderState s = LoadLadder(*this);
    // As in Run: the output flushed unless the signal runs.
    for (int n = 0; n < count; ++n) out[n] = LadderStep<false, FlushOutput>(s, in[n], pp[n], kk[n], rr[n]);
    StoreLadder(*this, s);
}

void ug_filter_biquad::ModulatedRoutine(int start, int count) {
    // A silent signal under a moving cutoff decays towards denormal
    // numbers; the audio block's flush-to-zero mode keeps them out.
    // The coefficients first, for as much of the call as the pass holds.
    const int chunk = static_cast<int>(pass_k_.size());
    if (chunk == 0) {
        if (signal_running_) Run<true, false>(start, count); else Run<true, true>(start, count);
        return;
    }
    while (count > 0) {
        const int n = count < chunk ? count : chunk;
        CoefficientPass(pitch_ptr + start, resonance_ptr + start, n);
        if (signal_running_)
            RunModulated<false>(signal_ptr + start, pass_k_.data(), pass_p_.data(), pass_r_.data(), output_ptr + start, n);
        else
            RunModulated<true>(signal_ptr + start, pass_k_.data(), pass_p_.data(), pass_r_.data(), output_ptr + start, n);
        start += n;
        count -= n;
    }
    x1 = FlushDenormal(x1);
}

void ug_filter_biquad::FixedRoutine(int start, int count) { Run<false, false>(start, count); }

void ug_filter_biquad::FixedGuardedRoutine(int start, int count) { Run<false, true>(start, count); }

// ---------------------------------------------------------------------------
// Settle check

void ug_filter_biquad::CheckSettled() {
    // A state that overflowed (or took in a value that is not a number) is
    // cleared as a whole; y4 alone could look finite while an earlier stage
    // is not.
    const float states[] = {x1, y1, y2, y3, y4, oy1, oy2, oy3};
    for (float s : states) {
        if (!std::isfinite(s)) {
            ClearState();
            break;
        }
    }
    if (quiet) return;
    if (IsRunning(PN_SIGNAL)) {
        ScheduleCall(AddSampleTime(clock, static_cast<int32_t>(sample_rate_)), &ug_filter_biquad::CheckSettled);
        return;
    }
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    const int32_t interval = 4 * block;
    if (std::fabs(x1) < 1.5e-6f) {
        x1 = 0.0f;
        if (std::fabs(y4) < 1.5e-6f && y4 != 0.0f && ValueAt(PN_SIGNAL) == 0.0f) {
            // The tail has decayed below audibility: cut it off.
            y4 = 0.0f;
            for (float* s : {&y1, &y2, &y3})
                if (std::fabs(*s) < 1.5e-6f) *s = 0.0f;
            ScheduleCall(AddSampleTime(clock, interval), &ug_filter_biquad::CheckSettled);
            return;
        }
    }
    const float first = output_ptr[0];
    bool constant = true;
    for (int32_t i = 1; i < block; ++i) {
        if (output_ptr[i] != first) {
            constant = false;
            break;
        }
    }
    if (constant) {
        quiet = true;
        if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(clock, ST_STOP);
        SetRoutine(&ug_base::SleepRoutine);
        return;
    }
    ScheduleCall(AddSampleTime(clock, interval), &ug_filter_biquad::CheckSettled);
}
