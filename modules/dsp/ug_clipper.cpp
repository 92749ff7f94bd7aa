// The clipper, the peak follower and the sample and hold.
#include "modules/dsp/ug_clipper.h"

#include "engine/denormal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using M = PlugMemberType;

// The upper limit is tested first, which decides the result when the limits are crossed: with hi
// 0.1 and lo 0.3, an input of 0.2 gives 0.1 and an input of 0.05 gives 0.3.
inline float Clip(float in, float hi, float lo) {
    if (in > hi) return hi;
    if (in < lo) return lo;
    return in;
}

// A missing plug counts as stopped, so it does not by itself call for per-sample work.
inline state_type StateOf(const UPlug* p) { return p != nullptr ? p->GetState() : ST_STOP; }

}  // namespace

void LookUpClipperFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // The one test of *dsp up front keeps a factory that an earlier lookup has already filled in.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Clipper") == 0)
        *dsp = &ug_clipper::CreateObject;
    else if (std::strcmp(id, "Peak Follower") == 0)
        *dsp = &ug_peak_det::CreateObject;
    else if (std::strcmp(id, "Sample and Hold") == 0)
        *dsp = &ug_sample_hold::CreateObject;
}

// ---------------------------------------------------------------------------
// Clipper

void ug_clipper::DescribePlugs(InterfaceObjectArray& plugs) {
    // The rows must keep the order of the PN_ enum (in, high, low, out), because the state
    // handling fetches plugs by those numbers.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Hi Limit", DR_IN, DT_AUDIO, "5", "", 0x1,
                              "Clips any input signal above this voltage", &hi_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Lo Limit", DR_IN, DT_AUDIO, "-2", "-100, 0, 0, -10", 0x1,
                              "Clips any input signal below this voltage", &lo_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &out_ptr));
}

int32_t ug_clipper::Open() {
    const int32_t result = ug_base::Open();
    // Bind gets the addresses of the pointers, not their values, so that it can act on the
    // pointers themselves. It runs after the base Open.
    unwired_.Bind(*this, {&in_ptr, &hi_ptr, &lo_ptr}, {&out_ptr});
    SetRoutine(&ug_clipper::ClipRoutine);
    return result;
}

void ug_clipper::OnPlugStateChange(int32_t time, connector*, state_type) {
    // The busiest of the three inputs decides: one running limit is enough to need the per-sample
    // routine, even when the signal itself is still.
    const state_type s =
        std::max({StateOf(GetPlug(PN_IN)), StateOf(GetPlug(PN_LO)), StateOf(GetPlug(PN_HI))});
    if (s > ST_STATIC) {
        SetRoutine(&ug_clipper::ClipRoutine);
    } else {
        SetRoutine(&ug_clipper::StaticRoutine);
        ResetStaticCountdown();
    }
    // The output passes on the same combined state, stamped with the time of the change, so
    // modules downstream learn whether to expect moving samples.
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, s);
}

void ug_clipper::ClipRoutine(int start, int count) {
    const float* in = in_ptr + start;
    const float* hi = hi_ptr + start;
    const float* lo = lo_ptr + start;
    float* out = out_ptr + start;
    for (int k = 0; k < count; ++k) out[k] = Clip(in[k], hi[k], lo[k]);
}

void ug_clipper::StaticRoutine(int start, int count) {
    // With all inputs still, one sample from each stands for the whole run.
    const float v = Clip(in_ptr[start], hi_ptr[start], lo_ptr[start]);
    std::fill(out_ptr + start, out_ptr + start + count, v);
    // The constant goes on being written on each call until the countdown is used up; only then
    // does the module sleep. Any later state change sets the routine and the countdown anew.
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

// ---------------------------------------------------------------------------
// Peak follower

void ug_peak_det::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1,
                              "Input signal", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Attack", DR_IN, DT_AUDIO, "8", "", 0x1,
                              "Rate at which current_level rises to track input level", &attack_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Decay", DR_IN, DT_AUDIO, "7", "", 0x1,
                              "Rate at which current_level falls to track input level", &decay_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0,
                              "current_level Signal", &out_ptr));
}

float ug_peak_det::Coefficient(float v) const {
    // Not a number counts as the shortest rate too.
    const float rate = v > 0.001f ? v : 0.001f;
    // The factor by which the distance to the input shrinks per sample. A rate of 0.8 (8 V) at
    // 44100 Hz gives e^(-100 / 35280), about 0.9972. The lower bound on the rate also keeps the
    // divisor above zero.
    return std::exp(-100.0f / (rate * sample_rate_));
}

int32_t ug_peak_det::Open() {
    // Set before the coefficients are worked out below, since Coefficient divides by it.
    sample_rate_ = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
    const int32_t result = ug_base::Open();
    unwired_.Bind(*this, {&in_ptr, &attack_ptr, &decay_ptr}, {&out_ptr});
    const UPlug* a = GetPlug(PN_ATTACK);
    const UPlug* d = GetPlug(PN_DECAY);
    attack_coefficient = Coefficient(a != nullptr ? a->GetValueAtPosition() : 0.0f);
    decay_coefficient = Coefficient(d != nullptr ? d->GetValueAtPosition() : 0.0f);
    SetRoutine(&ug_peak_det::FixedRoutine);
    // The output is declared running once, here, because the level goes on moving towards the
    // input after the input has stopped changing.
    if (UPlug* out = GetPlug(PN_OUT)) out->SetState(clock, ST_RUN);
    return result;
}

void ug_peak_det::OnPlugStateChange(int32_t, connector* c, state_type) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    // Only the rate that changed is worked out again. This also matters when a rate stops running:
    // ModulatedRoutine leaves the coefficient of its last sample behind, and FixedRoutine needs
    // the settled one.
    if (to != nullptr && to == GetPlug(PN_ATTACK)) attack_coefficient = Coefficient(to->GetValueAtPosition());
    if (to != nullptr && to == GetPlug(PN_DECAY)) decay_coefficient = Coefficient(to->GetValueAtPosition());
    // A single running rate is enough for the modulated routine, which takes two exponentials per
    // sample; the fixed one uses the stored coefficients. The state of "Signal in" plays no part
    // in the choice.
    if (StateOf(GetPlug(PN_ATTACK)) > ST_STATIC || StateOf(GetPlug(PN_DECAY)) > ST_STATIC) {
        SetRoutine(&ug_peak_det::ModulatedRoutine);
    } else {
        SetRoutine(&ug_peak_det::FixedRoutine);
        ResetStaticCountdown();
    }
}

template <bool Modulated>
void ug_peak_det::Run(int start, int count) {
    const float* in = in_ptr + start;
    const float* att = attack_ptr + start;
    const float* dec = decay_ptr + start;
    float* out = out_ptr + start;
    // A level poisoned by a value that is not finite starts again.
    float l = std::isfinite(level) ? level : 0.0f;
    for (int k = 0; k < count; ++k) {
        // Settled at compile time, so the fixed version carries neither the test nor the
        // exponentials in its loop.
        if constexpr (Modulated) {
            attack_coefficient = Coefficient(att[k]);
            decay_coefficient = Coefficient(dec[k]);
        }
        const float d = std::fabs(in[k]);
        const float coefficient = d > l ? attack_coefficient : decay_coefficient;
        // Moves the level part of the way to the rectified input: from 0 towards 1 with a
        // coefficient of 0.9 it goes to 0.1, then 0.19. During silence the level shrinks by a
        // constant factor and would reach denormal numbers, which are slow on many processors.
        l = FlushDenormal(d + (l - d) * coefficient);
        out[k] = l;
    }
    level = l;
}

void ug_peak_det::FixedRoutine(int start, int count) { Run<false>(start, count); }
void ug_peak_det::ModulatedRoutine(int start, int count) { Run<true>(start, count); }

// ---------------------------------------------------------------------------
// Sample and hold

void ug_sample_hold::DescribePlugs(InterfaceObjectArray& plugs) {
    // These rows name no plug variables, unlike those of the other two modules, so Open fetches
    // the sample pointers itself.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Audio", DR_IN, DT_AUDIO, "8", "", 0x200, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Hold", DR_IN, DT_AUDIO, "8", "", 0x1,
                              "Freezes input signal on leading edge", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
}

int32_t ug_sample_hold::Open() {
    const int32_t result = ug_base::Open();
    SetRoutine(&ug_sample_hold::HoldRoutine);
    const UPlug* a = GetPlug(PN_AUDIO);
    const UPlug* h = GetPlug(PN_HOLD);
    const UPlug* o = GetPlug(PN_OUT);
    audio_ptr = a != nullptr ? a->GetSamplePointer() : nullptr;
    hold_ptr = h != nullptr ? h->GetSamplePointer() : nullptr;
    out_ptr = o != nullptr ? o->GetSamplePointer() : nullptr;
    // Must follow the three assignments above, which would otherwise overwrite any pointer that
    // Bind replaces.
    unwired_.Bind(*this, {&audio_ptr, &hold_ptr}, {&out_ptr});
    return result;
}

void ug_sample_hold::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    // The output can change only at an edge of "Hold", so a state change on "Audio" is not passed
    // on.
    if (to != nullptr && to == GetPlug(PN_HOLD))
        if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, state);
    if (StateOf(GetPlug(PN_AUDIO)) > ST_STATIC || StateOf(GetPlug(PN_HOLD)) > ST_STATIC) {
        SetRoutine(&ug_sample_hold::HoldRoutine);
    } else {
        SetRoutine(&ug_sample_hold::StaticRoutine);
        ResetStaticCountdown();
    }
}

void ug_sample_hold::HoldRoutine(int start, int count) {
    const float* audio = audio_ptr + start;
    const float* hold = hold_ptr + start;
    float* out = out_ptr + start;
    for (int k = 0; k < count; ++k) {
        // True at just two events: Hold above 0 while armed takes a sample, and Hold at or below 0
        // while disarmed arms again. With Hold 0, 1, 1, 0, 1 and Audio 0.1, 0.2, 0.3, 0.4, 0.5,
        // the output from a fresh start is 0, 0.2, 0.2, 0.2, 0.5.
        if ((hold[k] > 0.0f) == armed) {
            if (armed) held_value = std::isfinite(audio[k]) ? audio[k] : 0.0f;
            armed = !armed;
        }
        out[k] = held_value;
    }
}

void ug_sample_hold::StaticRoutine(int start, int count) {
    // A still Hold may just have stepped across 0, so the edge test has to run here too, before
    // the countdown lets the module sleep.
    HoldRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}
