/*
 * Makes voltages on demand and filters samples by their bit patterns. The random source draws a
 * number only on a trigger notification: OnPlugStateChange passes it to the smart output, and
 * OutputRoutine writes the ramp until the module can sleep. The denormal modules keep no state
 * between samples here and decide with integer masks.
 */
#include "modules/dsp/ug_small_sources.h"

#include "platform/clock.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kExponentMask = 0x7F800000u;
constexpr uint32_t kFractionMask = 0x007FFFFFu;

inline uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

}  // namespace

void LookUpSmallSourceFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // A factory found earlier is kept and an unmatched id leaves *dsp null, so lookups can be
    // called one after another on the same pointer.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "random") == 0) *dsp = &ug_random::CreateObject;
    else if (std::strcmp(id, "Denormal Detector") == 0) *dsp = &ug_denormal_detect::CreateObject;
    else if (std::strcmp(id, "Denormal Cleaner") == 0) *dsp = &ug_denormal_stop::CreateObject;
}

// ---------------------------------------------------------------------------
// random

ug_random::ug_random() { output.Init(SMART_LINEAR, 4); }

ug_base* ug_random::CreateObject() { return new ug_random(); }
ug_base* ug_random::Create() { return new ug_random(); }

void ug_random::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&trigger, M::Bool, "Trigger in", DR_IN, DT_BOOL, "1", "", 1, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", nullptr));
}

int32_t ug_random::Open() {
    const int32_t status = ug_base::Open();
    output.Attach(GetPlug(PN_OUTPUT));
    generator.Seed(timeGetTime() / 1000u);
    return status;
}

void ug_random::Wake() {
    ug_base::Wake();
    output.ResetStaticCountdown();
}

void ug_random::OnPlugStateChange(int32_t time, connector* c, state_type) {
    // The notification's state is not looked at, only the plug's value: a fall to false ends here
    // and draws nothing.
    if (c == nullptr || c->to != GetPlug(PN_TRIGGER_IN) || !trigger) return;
    // Next gives 0 to 32767, so v runs from 0 to about 1.0, which is 10 V; a draw of 16384 gives
    // about 0.5, or 5 V.
    const float v = static_cast<float>(generator.Next()) * kScale;
    output.SetValueRamped(time, v, 1);
    SetRoutine(&ug_random::OutputRoutine);
}

void ug_random::OutputRoutine(int start, int count) {
    bool active = true;
    output.Process(start, count, active);
    if (active) SetRoutine(&ug_base::SleepRoutine);
}

// ---------------------------------------------------------------------------
// Denormal Detector and Cleaner

ug_base* ug_denormal_detect::CreateObject() { return new ug_denormal_detect(); }
ug_base* ug_denormal_detect::Create() { return new ug_denormal_detect(); }

void ug_denormal_detect::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    for (int i = 0; i < count; ++i) {
        const uint32_t b = Bits(in[i]);
        // The sign bit is in neither mask, so 0x80000001 gives 5.0 just as 0x00000001 does;
        // 0x00800000, the smallest normal, and both zeros give 0.
        out[i] = ((b & kExponentMask) == 0 && (b & kFractionMask) != 0) ? 5.0f : 0.0f;
    }
}

ug_base* ug_denormal_stop::CreateObject() { return new ug_denormal_stop(); }
ug_base* ug_denormal_stop::Create() { return new ug_denormal_stop(); }

void ug_denormal_stop::ProcessSamples(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    // Testing the exponent alone turns 0x80000000 (-0) and 0x807FFFFF into +0, while 0x00800000
    // passes unchanged.
    for (int i = 0; i < count; ++i) out[i] = (Bits(in[i]) & kExponentMask) == 0 ? 0.0f : in[i];
}

// ---------------------------------------------------------------------------
// template

ug_base* ug_template::CreateObject() { return new ug_template(); }
ug_base* ug_template::Create() { return new ug_template(); }

void ug_template::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 1,
                              "Input signal", &input_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Output Signal", &output_ptr));
}

int32_t ug_template::Open() {
    const int32_t status = ug_base::Open();
    // Index 1 is "Signal Out", the second plug that DescribePlugs adds.
    if (UPlug* out = GetPlug(1)) out->SetState(clock, ST_RUN);
    return status;
}
