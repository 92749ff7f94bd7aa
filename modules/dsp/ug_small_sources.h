// Small sources and cleaners:
//  - "random" (ug_random): a new random voltage, 0 to 10 V, each time
//    "Trigger in" turns (or is announced again) true; the output ramps to it
//    over one sample and holds it.
//  - "Denormal Detector" (ug_denormal_detect): 5.0 (50 V) for an input
//    sample whose bits are a denormal single (exponent field 0, fraction not
//    0), else 0. It reads the bits, not float arithmetic, so it sees them
//    whatever flush-to-zero mode the engine runs in.
//  - "Denormal Cleaner" (ug_denormal_stop): the input unchanged, except that
//    a sample whose exponent field is 0 (a denormal or either zero) becomes
//    +0.
//  - ug_template: a module skeleton registered under no id.
//
// Audio thread (Open: graph build).
#pragma once

#include "engine/smart_output.h"
#include "engine/ug_base.h"
#include "modules/dsp/ug_math.h"

#include <cstdint>

// The generator that the random modules draw from: the classic 15-bit
// linear congruential generator (0 .. 32767), one state per module.
class rand15 {
public:
    static constexpr int32_t kMax = 32767;
    void Seed(uint32_t seed) { state_ = seed; }
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_ = 1;
};

class ug_random : public ug_base {
public:
    enum : int32_t { PN_TRIGGER_IN = 0, PN_OUTPUT = 1 };
    // 1 / 32767 as the single nearest it (bits 0x38000100).
    static constexpr float kScale = 3.0518509e-05f;

    ug_random();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Seeds the generator with the seconds of the engine's clock (the
    // replaceable millisecond clock), so modules opened within the same
    // second give the same sequence, and a render with a fixed clock repeats.
    int32_t Open() override;
    void Wake() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void OutputRoutine(int start, int count);

    bool trigger = true;
    smart_output output;
    rand15 generator;
};

class ug_denormal_detect : public ug_generic_1_1 {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ProcessSamples(int start, int count) override;
};

class ug_denormal_stop : public ug_generic_1_1 {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ProcessSamples(int start, int count) override;
};

class ug_template : public ug_base {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Announces "Signal Out" running; its block keeps its zeros.
    int32_t Open() override;

    float* input_ptr = nullptr;
    float* output_ptr = nullptr;
};

void LookUpSmallSourceFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
