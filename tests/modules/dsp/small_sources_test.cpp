// "random", "Denormal Detector" and "Denormal Cleaner" on rendered samples:
// the random values follow the module's 15-bit generator from its seed, and
// the denormal modules judge the bits of their input even while the block
// runs with flush-to-zero and denormals-are-zero.
#include "modules/dsp/ug_small_sources.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using module_rig::ModuleRig;

class FixedClock : public MillisecondClock {
public:
    explicit FixedClock(uint32_t ms) : ms_(ms) {}
    uint32_t NowMs() const override { return ms_; }

private:
    uint32_t ms_;
};

// The clock the random modules seed from, fixed while a test runs.
class ClockScope {
public:
    explicit ClockScope(uint32_t ms) : clock_(ms) { SetClock(&clock_); }
    ~ClockScope() { SetClock(nullptr); }

private:
    FixedClock clock_;
};

// The reference generator: s = s * 214013 + 2531011, value (s >> 16) & 0x7FFF.
std::vector<float> ExpectedValues(uint32_t seed, int n) {
    std::vector<float> v;
    uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        s = s * 214013u + 2531011u;
        v.push_back(static_cast<float>((s >> 16) & 0x7FFFu) * 3.0518509e-05f);
    }
    return v;
}

TEST(RandomSource, DrawsANewValueEachTimeTheTriggerIsTrueFromTheSeedOfTheClock) {
    ClockScope clock(1234567);  // seed 1234 (seconds)
    ModuleRig<ug_random> rig({ug_random::PN_OUTPUT}, 44100.0f, 64);
    const int trigger = rig.AddInput(DT_BOOL, ug_random::PN_TRIGGER_IN, 1.0f);
    rig.ChangeStatic(100, trigger, 0.0f);  // false draws nothing
    rig.ChangeStatic(200, trigger, 1.0f);
    rig.ChangeStatic(300, trigger, 1.0f);  // true again: a new value
    const std::vector<float>& out = rig.Render(1000);

    const std::vector<float> expected = ExpectedValues(1234, 3);
    EXPECT_EQ(out[1], expected[0]);
    EXPECT_EQ(out[199], expected[0]);
    EXPECT_EQ(out[201], expected[1]);
    EXPECT_EQ(out[299], expected[1]);
    EXPECT_EQ(out[301], expected[2]);
    EXPECT_EQ(out[999], expected[2]);
    for (float v : out) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Held: the module sleeps once the value stands.
    EXPECT_TRUE(rig.Asleep());
}

TEST(RandomSource, InstancesOpenedInTheSameSecondRepeatAndOthersDiffer) {
    auto first_value = [](uint32_t ms) {
        ClockScope clock(ms);
        ModuleRig<ug_random> rig({ug_random::PN_OUTPUT}, 44100.0f, 64);
        rig.AddInput(DT_BOOL, ug_random::PN_TRIGGER_IN, 1.0f);
        return rig.Render(64)[10];
    };
    EXPECT_EQ(first_value(5000), first_value(5999));
    EXPECT_NE(first_value(5000), first_value(6000));
}

TEST(DenormalModules, JudgeTheBitsOfEachSampleUnderFlushToZero) {
    struct Case {
        float in;
        float detected;  // Denormal Detector
        float cleaned;   // Denormal Cleaner (compared bit for bit)
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1e-40f, 5.0f, 0.0f},      {-1e-40f, 5.0f, 0.0f}, {FLT_MIN, 0.0f, FLT_MIN}, {1e-30f, 0.0f, 1e-30f},
        {0.0f, 0.0f, 0.0f},        {-0.0f, 0.0f, 0.0f},   {0.5f, 0.0f, 0.5f},       {-inf, 0.0f, -inf},
        {std::bit_cast<float>(0x00000001u), 5.0f, 0.0f},
    };
    const int n = static_cast<int>(std::size(cases));
    auto signal = [&](int32_t t) { return cases[t % n].in; };

    ModuleRig<ug_denormal_detect> detect({ug_generic_1_1::PN_OUT}, 44100.0f, 64);
    detect.SetRunning(detect.AddInput(DT_AUDIO, ug_generic_1_1::PN_IN), signal);
    ModuleRig<ug_denormal_stop> clean({ug_generic_1_1::PN_OUT}, 44100.0f, 64);
    clean.SetRunning(clean.AddInput(DT_AUDIO, ug_generic_1_1::PN_IN), signal);
    {
        ScopedFlushDenormals ftz;
        detect.Render(256);
        clean.Render(256);
    }
    for (int32_t t = 0; t < 256; ++t) {
        const Case& c = cases[t % n];
        SCOPED_TRACE(t);
        EXPECT_EQ(detect.Output()[static_cast<size_t>(t)], c.detected);
        EXPECT_EQ(std::bit_cast<uint32_t>(clean.Output()[static_cast<size_t>(t)]), std::bit_cast<uint32_t>(c.cleaned));
    }
}

TEST(DenormalModules, HoldAStaticResultAndSleep) {
    ModuleRig<ug_denormal_detect> rig({ug_generic_1_1::PN_OUT}, 44100.0f, 64);
    const int in = rig.AddInput(DT_AUDIO, ug_generic_1_1::PN_IN, 1e-40f);
    rig.ChangeStatic(300, in, 0.25f);
    const std::vector<float>& out = rig.Render(1000);
    EXPECT_EQ(out[10], 5.0f);
    EXPECT_EQ(out[299], 5.0f);
    EXPECT_EQ(out[300], 0.0f);
    EXPECT_EQ(out[999], 0.0f);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_EQ(rig.AnnouncedAt(999), ST_STATIC);
}

}  // namespace
