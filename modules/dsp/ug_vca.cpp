// The "VCA" module and its shared curve tables.
#include "modules/dsp/ug_vca.h"

#include "engine/denormal.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Decibel curve: 3.8888888 x (v - 1) is the exponent of 10 that gives the
// gain squared; below -3.5 the curve falls twice as steeply.
constexpr double kDbScale = 3.8888888;

// The division scales the curve to exactly 0 at v = 0 and 1 at v = 1; v = 0.5 gives about 0.18.
// Above 1 it keeps rising.
inline double ExponentialCurve(double v) {
    return 1.0 - (1.0 - std::exp(-3.0 * (1.0 - v))) / (1.0 - std::exp(-3.0));
}

// Takes v - 1, not v. The steeper part starts at e = -3.5, which is v = 0.1 (1 V); both branches
// give -3.5 there, so the gain has no step.
inline double DecibelCurve(double c) {
    double e = c * kDbScale;
    if (e < -3.5) e = (e + 3.5) * 2.0 - 3.5;
    return std::pow(10.0, e * 0.5);
}

// Also takes v - 1. The bend is at v = 0.2 (2 V), where the gain is 10^-4; at v = 0.1, d goes from
// -4.5 to -5.5.
inline double OldDecibelCurve(double c) {
    double d = 5.0 * c;
    if (d < -4.0) d = (d + 4.0) * 3.0 - 4.0;
    return std::pow(10.0, d);
}

// Finds the shared table `name` (one for every sample rate) and, when this
// caller is the first user, fills its 514 entries with entry(i).
template <class Entry>
ULookup* SharedCurveTable(const char* name, Entry&& entry) {
    ULookup* t = nullptr;
    // The lock lives until the function returns, so it covers the whole fill.
    LookupFillLock lock = GetSharedLookupTable(name, &t, -1);
    if (lock.MustFill() && t->filled.load(std::memory_order_acquire) == 0) {
        t->SetSize(kLookupTableSize);
        for (int32_t i = 0; i < kLookupTableSize; ++i) t->SetValue(i, static_cast<float>(entry(i)));
        // Stored after the last entry with release order: a caller whose acquire load sees 1 also
        // sees all the entries.
        t->filled.store(1, std::memory_order_release);
    }
    return t;
}

// Entry i belongs to Volume i/512, so entry 512 is 10 V. Entry 513 lies beyond it because
// interpolation at exactly 10 V still reads a right-hand neighbour.
ULookup* TruncExpCurveTable() {
    return SharedCurveTable("UVCA Trunc Exp Curve",
                            [](int32_t i) { return ExponentialCurve(static_cast<double>(i) / 512.0); });
}

}  // namespace

void BuildDbCurveTable(ug_base* /*module*/, ULookup** table) {
    ULookup* t = SharedCurveTable("db Curve", [](int32_t i) {
        // The formula would leave a gain of about 0.007 at 0 V. Forcing entry 0 to 0 makes the
        // interpolated curve run down to silence over the first 1/512 of the range.
        if (i == 0) return 0.0;
        double e = (i * 0.001953125 - 1.0) * kDbScale;
        if (e < -3.5) e = (e + 3.5) * 2.0 - 3.5;
        return std::pow(10.0, e * 0.5);
    });
    if (table != nullptr) *table = t;
}

void BuildOldDbCurveTable(ug_base* /*module*/, ULookup** table) {
    ULookup* t = SharedCurveTable("db Curve - old", [](int32_t i) {
        if (i == 0) return 0.0;
        // The same curve as OldDecibelCurve, counted in decibels of power: the step is 50/512, so
        // i = 256 gives -25 and a gain of 10^-2.5, about 0.0032.
        double a = i * 0.09765625 - 50.0;
        if (a < -40.0) a = (a + 40.0) * 3.0 - 40.0;
        return std::pow(10.0, a * 0.1);
    });
    if (table != nullptr) *table = t;
}

void LookUpVcaFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id != nullptr && dsp != nullptr && *dsp == nullptr && std::strcmp(id, "VCA") == 0)
        *dsp = &ug_vca::CreateObject;
}

// ---------------------------------------------------------------------------
// Construction and plugs

ug_vca::ug_vca() = default;
ug_vca::~ug_vca() = default;

ug_base* ug_vca::CreateObject() { return new ug_vca(); }
ug_base* ug_vca::Create() { return new ug_vca(); }

void ug_vca::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by "
                              "2 V = 1V, (5 * 2 ) / 10 ",
                              &signal_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Volume", DR_IN, DT_AUDIO, "8", "", 0x1, "",
                              &volume_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &output_ptr));
    plugs.Add(InterfaceObject(&response_curve, M::Short, "Response Curve", DR_IN, DT_ENUM, "1",
                              "Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
                              "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)",
                              nullptr));
}

bool ug_vca::HasPolyphonicInput() {
    const UPlug* s = GetPlug(PN_SIGNAL);
    const UPlug* v = GetPlug(PN_VOLUME);
    return s != nullptr && v != nullptr && (s->plug_flags & UPF_POLY_MARK) != 0 &&
           (v->plug_flags & UPF_POLY_MARK) != 0;
}

// ---------------------------------------------------------------------------
// Open and input changes

int32_t ug_vca::Open() {
    exp_table = TruncExpCurveTable();
    BuildDbCurveTable(this, &db_table);
    BuildOldDbCurveTable(this, &old_db_table);
    // A module opened on the Linear curve has no table of its own yet; the
    // Exponential one stands in until a curve with a table is chosen.
    current_table = exp_table->data.get();
    SelectTable();

    const int32_t result = ug_base::Open();

    // Inputs without a source read silence rather than nothing.
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    // Done after the base has opened, so that only pointers still null then get a substitute. The
    // routines use all three pointers without a null test.
    silence_.assign(static_cast<size_t>(block) + USampBlock::kSpareSamples, 0.0f);
    if (signal_ptr == nullptr) signal_ptr = silence_.data();
    if (volume_ptr == nullptr) volume_ptr = silence_.data();
    if (output_ptr == nullptr) {
        // The output needs a buffer of its own: writing into silence_ would put sound into the
        // inputs that read it.
        scratch_out_.assign(silence_.size(), 0.0f);
        output_ptr = scratch_out_.data();
    }
    return result;
}

int16_t ug_vca::EffectiveCurve() const {
    // The range test relies on the curve values being contiguous from 0 to 3.
    return (response_curve >= RC_DECIBEL_OLD && response_curve <= RC_DECIBEL) ? response_curve
                                                                               : static_cast<int16_t>(RC_EXPONENTIAL);
}

bool ug_vca::IsRunning(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr && p->GetState() == ST_RUN;
}

float ug_vca::ValueAt(int32_t plug) const {
    const UPlug* p = GetPlug(plug);
    return p != nullptr ? p->GetValueAtPosition() : 0.0f;
}

void ug_vca::SelectTable() {
    const ULookup* t = nullptr;
    switch (EffectiveCurve()) {
    case RC_DECIBEL_OLD:
        t = old_db_table;
        break;
    case RC_EXPONENTIAL:
        t = exp_table;
        break;
    case RC_DECIBEL:
        t = db_table;
        break;
    default:  // Linear reads no table
        return;
    }
    if (t != nullptr) current_table = t->data.get();
}

// The fade comes on top of the curve: for Decibel at v = 0.0005 (5 mV) the formula gives about
// 0.0073 and the fade halves it to 0.0037. The negated comparison also catches not-a-number. Above
// 1 the gain exceeds unity, which CurveRoutine relies on for Volumes over 10 V.
float ug_vca::GainFromVolume(float v) const {
    if (!(v > 0.0f)) return 0.0f;
    const double c = static_cast<double>(v) - 1.0;
    double g;
    switch (EffectiveCurve()) {
    case RC_DECIBEL_OLD:
        g = OldDecibelCurve(c);
        break;
    case RC_LINEAR:
        g = v;
        break;
    case RC_DECIBEL:
        g = DecibelCurve(c);
        break;
    default:
        g = ExponentialCurve(v);
        break;
    }
    // The last 10 mV fade linearly to silence.
    if (v < 0.001) g = g * v * 1000.0;
    return FlushDenormal(static_cast<float>(g));
}

void ug_vca::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    const UPlug* p = c != nullptr ? c->to : nullptr;
    const bool curve_changed = p != nullptr && p == GetPlug(PN_RESPONSE_CURVE);
    if (curve_changed) {
        SelectTable();
        // The stored gain belongs to the old curve, and a static Volume may send no change of its
        // own to renew it.
        gain = GainFromVolume(ValueAt(PN_VOLUME));
    }
    // Once Volume stops running, its gain is frozen here for StaticRoutine and ScaleRoutine. The
    // routines for a running Volume do not read this field.
    if (p != nullptr && p == GetPlug(PN_VOLUME) && state < ST_RUN) gain = GainFromVolume(ValueAt(PN_VOLUME));

    const UPlug* signal = GetPlug(PN_SIGNAL);
    const UPlug* volume = GetPlug(PN_VOLUME);
    // The output is as active as its more active input. Taking the maximum relies on the state
    // values rising from ST_STOP through ST_STATIC to ST_RUN.
    state_type s = std::max(signal != nullptr ? signal->GetState() : ST_STOP,
                            volume != nullptr ? volume->GetState() : ST_STOP);
    // A new curve gives a static output a new value: announce it, even when
    // both inputs have long been still.
    if (curve_changed && s < ST_STATIC) s = ST_STATIC;
    // Silence in, silence out, whatever Volume does.
    if (!IsRunning(PN_SIGNAL) && ValueAt(PN_SIGNAL) == 0.0f) s = ST_STATIC;
    if (!IsRunning(PN_VOLUME)) {
        const float v = ValueAt(PN_VOLUME);
        const bool silent = EffectiveCurve() == RC_LINEAR ? v == 0.0f : !(v > 0.0f);
        if (silent) s = ST_STATIC;
    }

    // One input may still be running here while the other silences it. StaticRoutine stays
    // correct, because either the signal or the gain is 0 and so is the product.
    if (s < ST_RUN) {
        SetRoutine(&ug_vca::StaticRoutine);
        // Each change restarts the countdown, so the new value is written for its full length
        // before the module sleeps.
        ResetStaticCountdown();
    } else if (!IsRunning(PN_VOLUME)) {
        // With a still Volume the curve no longer matters, since gain already contains it; only a
        // running Volume needs a choice between the linear and the table routine.
        SetRoutine(&ug_vca::ScaleRoutine);
    } else if (EffectiveCurve() == RC_LINEAR) {
        SetRoutine(&ug_vca::LinearRoutine);
    } else {
        SetRoutine(&ug_vca::CurveRoutine);
    }
    if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(time, s);
}

// ---------------------------------------------------------------------------
// Routines

void ug_vca::StaticRoutine(int start, int count) {
    // The first sample stands for the whole static signal.
    const float y = signal_ptr[start] * gain;
    std::fill(output_ptr + start, output_ptr + start + count, y);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_vca::ScaleRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    float* out = output_ptr + start;
    const float g = gain;
    for (int k = 0; k < count; ++k) out[k] = g * in[k];
}

// The gain is the Volume itself with no upper limit, so 12 V amplifies by 1.2.
void ug_vca::LinearRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    const float* vol = volume_ptr + start;
    float* out = output_ptr + start;
    for (int k = 0; k < count; ++k) {
        // Negative (and not-a-number) volumes are silence.
        const float v = vol[k] > 0.0f ? vol[k] : 0.0f;
        out[k] = in[k] * v;
    }
}

void ug_vca::CurveRoutine(int start, int count) {
    const float* in = signal_ptr + start;
    const float* vol = volume_ptr + start;
    float* out = output_ptr + start;
    const float* table = current_table;
    for (int k = 0; k < count; ++k) {
        const float v = vol[k];
        float g;
        // The tables end just past 10 V, so a larger Volume would read beyond them; it takes the
        // slower formula for that sample instead.
        if (v > 1.0f) {
            g = GainFromVolume(v);
        } else {
            // Negative (and not-a-number) volumes read entry 0: silence.
            const float p = v > 0.0f ? 512.0f * v : 0.0f;
            // Example: v = 0.3 gives p = 153.6, so the gain lies 0.6 of the way from entry 153 to
            // entry 154. At v = 1, p is 512 and entry 513 is read with weight 0.
            const int i0 = static_cast<int>(p);
            g = table[i0] + (table[i0 + 1] - table[i0]) * (p - static_cast<float>(i0));
        }
        out[k] = g * in[k];
    }
}
