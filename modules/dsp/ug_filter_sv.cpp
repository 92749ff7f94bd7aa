// The "SV Filter" module.
#include "modules/dsp/ug_filter_sv.h"

#include "engine/denormal.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// 2 pi in single precision.
constexpr float kTwoPi = 6.2831855f;

// One step of the recursion; returns high.
inline float Step(float in, float f, float qq, float& lo, float& bd) {
    // The order matters: low moves by the old band, high uses the new low, and band then uses that
    // high. With in = 1, f = 0.5, qq = 1 and both states 0, the first step gives low 0, high 1,
    // band 0.5; the second gives low 0.25, high 0.25, band 0.625.
    lo = lo + f * bd;
    const float hi = in - qq * bd - lo;
    bd = FlushDenormal(bd + f * hi);
    return hi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and plugs

ug_filter_sv::ug_filter_sv() = default;
ug_filter_sv::~ug_filter_sv() = default;

ug_base* ug_filter_sv::CreateObject() { return new ug_filter_sv(); }
ug_base* ug_filter_sv::Create() { return new ug_filter_sv(); }

// The order of the Add calls must match the PN_ values, since GetPlug finds the plugs by those
// numbers. Audio plugs hand over the address of a buffer pointer, Freq Scale the address of the
// value itself.
void ug_filter_sv::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal", DR_IN, DT_AUDIO, "0", "", 0x200, "",
                              &signal_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Resonance", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Emphasises the Cutoff frequency", &resonance_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Low Pass", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &low_pass_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Hi Pass", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &hi_pass_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Band Pass", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &band_pass_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Band Reject", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &band_reject_ptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                              "1 Volt/Octave, 1 Volt/kHz ", 0,
                              "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr));
}

// ---------------------------------------------------------------------------
// Tables and coefficients

void ug_filter_sv::FillCutoffTable(ULookup& t, float fs) {
    // F1FromPitch reads entries up to 512, so the table has to reach that far. Entry 256 is 5 V or
    // 440 Hz, which at 44100 Hz is stored as 0.0627.
    t.SetSize(kLookupTableSize);
    for (int32_t i = 0; i < kLookupTableSize; ++i) {
        // Entry i stands for i/512 of 10 V.
        float f = 440.0f * std::exp2(static_cast<float>(i) * 0.01953125f - 5.0f);
        // Holds the frequency at half the sample rate, so no entry exceeds pi.
        if (f > 0.5f * fs) f = 0.5f * fs;
        t.SetValue(i, f / fs * kTwoPi);
    }
}

void ug_filter_sv::FillLimitTable(ULookup& t) {
    t.SetSize(kLookupTableSize);
    for (int32_t i = 0; i < kLookupTableSize; ++i) {
        const double x = static_cast<double>(i);
        t.SetValue(i, static_cast<float>(((0.000025 * x + 0.009) * x + 7.8) * 0.1));
    }
}

float ug_filter_sv::ClampResonance(float R) {
    // Both tests are negated: a value that is not a number fails the first comparison and becomes
    // 0.
    if (!(R > 0.0f)) return 0.0f;
    if (!(R < kMaxResonance)) return kMaxResonance;
    return R;
}

// Runs from 2 at no resonance down to 0.0016 at the highest, so some damping is left at every
// setting.
float ug_filter_sv::QFromResonance(float R) { return 2.0f - 2.0f * ClampResonance(R); }

float ug_filter_sv::LimitFromResonance(float R) const {
    // No interpolation: the entry at or below R (at most entry 511).
    const int32_t i = static_cast<int32_t>(std::floor(512.0f * ClampResonance(R)));
    // Without a table the answer is 0.78, the same as entry 0.
    return limit_table != nullptr ? limit_table->GetValue(i) : 0.78f;
}

// The result is not limited: in 1 V/kHz it can be negative or not a number, so the callers apply
// kMinF1 and the resonance limit themselves.
float ug_filter_sv::F1FromPitch(float v) const {
    if (freq_scale == FS_VOLT_PER_KHZ) return 10000.0f * v * kTwoPi / sample_rate_;
    // Below the table's range the value is computed: v = -0.1 (-1 V) gives 440 / 64 = 6.875 Hz.
    if (v < 0.0f) return 440.0f * std::exp2(10.0f * v - 5.0f) * kTwoPi / sample_rate_;
    if (cutoff_data == nullptr) return kMinF1;  // not open yet
    // 0..10 V from the table (above 10 V reads 10 V; not a number, 0 V).
    if (v != v) v = 0.0f;
    const float pos = v * 512.0f;
    // Stops at the last entry before the interpolation, which reads i + 1; below 512 that index is
    // at most 512.
    if (!(pos < 512.0f)) return cutoff_data[512];
    const int32_t i = static_cast<int32_t>(pos);
    // Linear interpolation: v = 0.3 gives pos 153.6, hence entry 153 plus 0.6 of the step to entry
    // 154.
    return cutoff_data[i] + (cutoff_data[i + 1] - cutoff_data[i]) * (pos - static_cast<float>(i));
}

// Reads the member limit, so after a resonance change limit has to be updated before this is
// called.
float ug_filter_sv::CalcF1(float v) const {
    float f = F1FromPitch(v);
    // A coefficient at or below 0 (a negative frequency in 1 V/kHz, or not a
    // number) would make the recursion unstable.
    if (!(f > kMinF1)) f = kMinF1;
    return std::min(f, limit);
}

void ug_filter_sv::SetOutputsState(int32_t time, state_type state) {
    for (int32_t pn : {PN_LOW_PASS, PN_HI_PASS, PN_BAND_PASS, PN_BAND_REJECT})
        if (UPlug* out = GetPlug(pn)) out->SetState(time, state);
}

// ---------------------------------------------------------------------------
// Open and input changes

int32_t ug_filter_sv::Open() {
    // Set before the tables are taken, since FillCutoffTable scales its entries by this rate.
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    ScheduleCall(clock, &ug_filter_sv::PresetLowFromInput);
    {
        LookupFillLock lock = GetSharedLookup("ug_filter_sv Cutoff", &cutoff_table);
        // The flag is tested again while the lock is held, so a table that is already filled is
        // not written again. The release store after the fill pairs with the acquire load, which
        // makes the entries visible to whoever sees the flag. The block ends the first lock before
        // the second table is requested.
        if (lock.MustFill() && cutoff_table->filled.load(std::memory_order_acquire) == 0) {
            FillCutoffTable(*cutoff_table, sample_rate_);
            cutoff_table->filled.store(1, std::memory_order_release);
        }
    }
    {
        LookupFillLock lock = GetSharedLookup("ug_filter_sv Resonance Limit", &limit_table, false);
        if (lock.MustFill() && limit_table->filled.load(std::memory_order_acquire) == 0) {
            FillLimitTable(*limit_table);
            limit_table->filled.store(1, std::memory_order_release);
        }
    }
    cutoff_data = cutoff_table->data.get();

    const int32_t result = ug_base::Open();
    // This routine takes cutoff and damping from the input buffers, so it does not depend on f1
    // and q, which keep their initial values until an input change computes them.
    SetRoutine(&ug_filter_sv::FullRoutine);

    // Inputs without a source read silence, outputs without a block write
    // into scratch blocks.
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    const size_t length = static_cast<size_t>(block) + USampBlock::kSpareSamples;
    silence_.assign(length, 0.0f);
    // The routines index these buffers without testing for null. The plug pointers now point into
    // the vectors, so the vectors must not be resized while the routines use them.
    for (float** input : {&signal_ptr, &pitch_ptr, &resonance_ptr})
        if (*input == nullptr) *input = silence_.data();
    float** outputs[] = {&low_pass_ptr, &hi_pass_ptr, &band_pass_ptr, &band_reject_ptr};
    for (int i = 0; i < 4; ++i) {
        if (*outputs[i] != nullptr) continue;
        scratch_out_[i].assign(length, 0.0f);
        *outputs[i] = scratch_out_[i].data();
    }

    // With only one of the two main outputs wired a reduced routine serves.
    low_pass_only = high_pass_only = false;
    const auto wired = [this](int32_t pn) {
        const UPlug* pl = GetPlug(pn);
        return pl != nullptr && pl->IsConnected();
    };
    // The reduced routines leave both band outputs unwritten, so either one being wired rules them
    // out. With nothing wired both flags become true, and ChooseRoutine then takes the low-pass
    // branch first.
    if (!wired(PN_BAND_PASS) && !wired(PN_BAND_REJECT)) {
        low_pass_only = !wired(PN_HI_PASS);
        high_pass_only = !wired(PN_LOW_PASS);
    }
    return result;
}

void ug_filter_sv::PresetLowFromInput() {
    if (!IsRunning(PN_SIGNAL)) {
        const float v = ValueAt(PN_SIGNAL);
        // With band at 0 and low equal to the input, high is 0 as well, so the recursion starts
        // without a transient. An input that is not finite is replaced by 0.
        low = std::isfinite(v) ? v : 0.0f;
    }
}

bool ug_filter_sv::IsRunning(int32_t plug) const {
    const UPlug* pl = GetPlug(plug);
    return pl != nullptr && pl->GetState() == ST_RUN;
}

float ug_filter_sv::ValueAt(int32_t plug) const {
    const UPlug* pl = GetPlug(plug);
    return pl != nullptr ? pl->GetValueAtPosition() : 0.0f;
}

// A running resonance changes damping and limit per sample, which only FullRoutine follows. It
// also serves a high-pass filter whose pitch runs, as there is no modulated high-pass routine.
void ug_filter_sv::ChooseRoutine() {
    const bool pitch_runs = IsRunning(PN_PITCH);
    if (IsRunning(PN_RESONANCE)) {
        SetRoutine(&ug_filter_sv::FullRoutine);
    } else if (low_pass_only) {
        if (pitch_runs)
            SetRoutine(&ug_filter_sv::LowPassModulatedRoutine);
        else
            SetRoutine(&ug_filter_sv::LowPassRoutine);
    } else if (high_pass_only && !pitch_runs) {
        SetRoutine(&ug_filter_sv::HighPassRoutine);
    } else {
        SetRoutine(&ug_filter_sv::FullRoutine);
    }
}

void ug_filter_sv::OnPlugStateChange(int32_t /*time*/, connector* c, state_type /*state*/) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to != nullptr && to == GetPlug(PN_RESONANCE)) {
        const float R = ValueAt(PN_RESONANCE);
        // q and limit come before f1 because CalcF1 applies limit. At 44100 Hz a 10 V pitch asks
        // for about 2.006: resonance 0 holds it at 0.78, resonance 0.5 lets it rise to about
        // 1.174.
        q = QFromResonance(R);
        limit = LimitFromResonance(R);
        // From the pitch, not from the last f1: a cutoff that a low
        // resonance's limit held down comes back when the resonance rises.
        f1 = CalcF1(ValueAt(PN_PITCH));
    }
    if (to != nullptr && (to == GetPlug(PN_PITCH) || to == GetPlug(PN_FREQ_SCALE))) f1 = CalcF1(ValueAt(PN_PITCH));
    if (to != nullptr && to == GetPlug(PN_SIGNAL)) SetOutputsState(clock, ST_RUN);
    // Must come before the settle check: CheckSettled may install SettledRoutine, which a later
    // choice would replace.
    ChooseRoutine();
    if (quiet) {
        quiet = false;
        CheckSettled();
    }
}

// ---------------------------------------------------------------------------
// Routines

void ug_filter_sv::FullRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    const float* res = resonance_ptr + start;
    float* lp = low_pass_ptr + start;
    float* hp = hi_pass_ptr + start;
    float* bp = band_pass_ptr + start;
    float* br = band_reject_ptr + start;
    float lo = low, bd = band;
    for (int n = 0; n < count; ++n) {
        const float R = res[n];
        float f = F1FromPitch(pitch[n]);
        // The floor is applied before the cap. The smallest limit, 0.78, lies far above kMinF1, so
        // the result meets both bounds.
        if (!(f > kMinF1)) f = kMinF1;
        f = std::min(f, LimitFromResonance(R));
        const float hi = Step(in[n], f, QFromResonance(R), lo, bd);
        lp[n] = lo;
        hp[n] = hi;
        bp[n] = bd;
        // High plus low equals the input minus q times the previous band, which leaves the notch
        // at the cutoff.
        br[n] = hi + lo;
    }
    low = lo;
    band = bd;
}

void ug_filter_sv::LowPassModulatedRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    const float* pitch = pitch_ptr + start;
    float* lp = low_pass_ptr + start;
    float lo = low, bd = band;
    // Resonance is static while this routine is chosen, so the values from its last change hold
    // for the whole block.
    const float qq = q, lim = limit;
    for (int n = 0; n < count; ++n) {
        float f = F1FromPitch(pitch[n]);
        if (!(f > kMinF1)) f = kMinF1;
        f = std::min(f, lim);
        Step(in[n], f, qq, lo, bd);
        lp[n] = lo;
    }
    low = lo;
    band = bd;
}

void ug_filter_sv::LowPassRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    float* lp = low_pass_ptr + start;
    float lo = low, bd = band;
    // Both inputs are static here; OnPlugStateChange refreshes f1 and q when either changes.
    const float f = f1, qq = q;
    for (int n = 0; n < count; ++n) {
        Step(in[n], f, qq, lo, bd);
        lp[n] = lo;
    }
    low = lo;
    band = bd;
}

void ug_filter_sv::HighPassRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    float* hp = hi_pass_ptr + start;
    float lo = low, bd = band;
    const float f = f1, qq = q;
    // Low and band still advance although only high is written, because the next step needs both.
    for (int n = 0; n < count; ++n) hp[n] = Step(in[n], f, qq, lo, bd);
    low = lo;
    band = bd;
}

void ug_filter_sv::SettledRoutine(int start, int count) {
    std::fill(low_pass_ptr + start, low_pass_ptr + start + count, low);
    std::fill(band_reject_ptr + start, band_reject_ptr + start + count, low);
    std::fill(hi_pass_ptr + start, hi_pass_ptr + start + count, 0.0f);
    std::fill(band_pass_ptr + start, band_pass_ptr + start + count, 0.0f);
    static_countdown -= count;
    if (static_countdown <= 0) {
        SetRoutine(&ug_base::SleepRoutine);
        // The stop is stamped count samples after clock, behind the last held sample of this
        // block.
        SetOutputsState(AddSampleTime(clock, count), ST_STOP);
    }
}

// ---------------------------------------------------------------------------
// Settle check

void ug_filter_sv::CheckSettled() {
    // Done before any decision, so that a state that is not finite is cleared even while Signal
    // still runs.
    if (!std::isfinite(low)) low = 0.0f;
    if (!std::isfinite(band)) band = 0.0f;
    if (quiet) return;
    const int32_t second = static_cast<int32_t>(sample_rate_);
    if (IsRunning(PN_SIGNAL)) {
        ScheduleCall(AddSampleTime(clock, second), &ug_filter_sv::CheckSettled);
        return;
    }
    const float v = ValueAt(PN_SIGNAL);
    // The low state two steps ahead under the static input.
    const float n = low + f1 * band;
    const float t = n + f1 * FlushDenormal(band + f1 * (v - q * band - n));
    // At rest when two steps leave low unchanged in float precision, or when the remaining
    // distance is tiny: low off by 0.0000004 and band 0.0000003 add up to 0.0000007, which passes.
    if (low == t || std::fabs(low - v) + std::fabs(band) < 1e-6f) {
        // Snaps to the exact rest state, since SettledRoutine repeats low as the output.
        low = v;
        band = 0.0f;
        quiet = true;
        ResetStaticCountdown();
        SetRoutine(&ug_filter_sv::SettledRoutine);
        return;
    }
    // Still ringing: the current routine goes on and the state is tested again a second later.
    ScheduleCall(AddSampleTime(clock, second), &ug_filter_sv::CheckSettled);
}
