// "Delay" and "Delay2" on rendered samples: the delay to the sample for
// several settings and sample rates, echoes of the feedback, the
// interpolated read of a modulated delay, a delay-time change within the
// buffer made at open (no allocation in the block), and sleeping once the
// output has been silent for the whole buffer.
#include "modules/dsp/ug_delay.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using module_rig::ModuleRig;

constexpr int32_t kImpulseAt = 10;

template <class D>
struct DelayRig {
    DelayRig(float rate, float seconds, float modulation, float feedback = 0.0f, bool interpolate = false)
        : rig({ug_delay::PN_SIGNAL_OUT}, rate, 64) {
        rig.Module().delay_time = seconds;
        rig.Module().interpolate = interpolate;
        in = rig.AddInput(DT_AUDIO, ug_delay::PN_SIGNAL_IN, 0.0f);
        mod = rig.AddInput(DT_AUDIO, ug_delay::PN_MODULATION, modulation);
        rig.AddInput(DT_AUDIO, ug_delay::PN_FEEDBACK, feedback);
    }
    // The samples at which the output is non-zero.
    std::vector<int32_t> NonZero(int32_t samples) {
        const std::vector<float>& out = rig.Render(samples);
        std::vector<int32_t> at;
        for (size_t t = 0; t < out.size(); ++t)
            if (out[t] != 0.0f) at.push_back(static_cast<int32_t>(t));
        return at;
    }
    ModuleRig<D> rig;
    int in = 0;
    int mod = 0;
};

module_rig::Signal Impulse(int32_t at = kImpulseAt) {
    return [at](int32_t t) { return t == at ? 1.0f : 0.0f; };
}

template <class D>
void ExpectDelay(float rate, float seconds, float modulation, int32_t delay) {
    DelayRig<D> d(rate, seconds, modulation);
    d.rig.SetRunning(d.in, Impulse());
    const std::vector<int32_t> at = d.NonZero(delay + 200);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], kImpulseAt + delay);
    EXPECT_EQ(d.rig.Output()[static_cast<size_t>(at[0])], 1.0f);
}

TEST(Delay, TheImpulseComesOutAfterTheSetDelayToTheSample) {
    struct Case {
        bool second;
        float rate;
        float seconds;
        float modulation;  // float units
        int32_t delay;
    } cases[] = {
        {false, 44100.0f, 0.25f, 0.5f, 11024},   // "Delay" at its defaults: size 11025
        {false, 44100.0f, 0.25f, -0.5f, 0},      // -5 V: the same sample
        {false, 48000.0f, 0.25f, 0.0f, 6000},    // 0 V: half the buffer
        {false, 44100.0f, 0.0f, 0.5f, 0},        // no time: a one-sample buffer
        {false, 44100.0f, 20.0f, 0.5f, 440999},  // limited to ten seconds
        {true, 44100.0f, 1.0f, 1.0f, 44099},     // "Delay2" at its defaults
        {true, 48000.0f, 0.5f, 0.5f, 12000},     // 5 V: half the delay time
        {true, 96000.0f, 0.125f, 0.25f, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.second ? "Delay2 " : "Delay ") << c.rate << " Hz, " << c.seconds
                                        << " s, modulation " << c.modulation);
        if (c.second) {
            ExpectDelay<ug_delay2>(c.rate, c.seconds, c.modulation, c.delay);
        } else {
            ExpectDelay<ug_delay>(c.rate, c.seconds, c.modulation, c.delay);
        }
    }
}

TEST(Delay, FeedbackRepeatsEachPassScaledByItsGain) {
    // Size 1000 at 48 kHz, full delay: D = 999 samples, and each pass
    // through the feedback adds the one sample it takes to re-enter.
    for (float gain : {0.5f, 1.0f, -0.25f}) {
        SCOPED_TRACE(gain);
        DelayRig<ug_delay> d(48000.0f, 1000.0f / 48000.0f, 0.5f, gain);
        d.rig.SetRunning(d.in, Impulse());
        const std::vector<float>& out = d.rig.Render(5200);
        const int32_t delay = 999;
        float level = 1.0f;
        for (int32_t k = 1; k <= 5; ++k) {
            const int32_t at = kImpulseAt + k * delay + (k - 1);
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(at)], level) << k;
            EXPECT_EQ(out[static_cast<size_t>(at - 1)], 0.0f) << k;
            EXPECT_EQ(out[static_cast<size_t>(at + 1)], 0.0f) << k;
            level *= gain;
        }
        // A gain of 1 with a silent input keeps circulating: no sleep.
        if (gain == 1.0f) {
            EXPECT_FALSE(d.rig.Asleep());
        }
    }
}

TEST(Delay, AModulatedDelayReadsBetweenTheTwoNeighboursByTheFraction) {
    // "Delay2" with a running modulation of 3 V over a 3000-sample buffer:
    // x = (1 - m) x size, read offset trunc(x), fraction x - trunc(x); the
    // output mixes the samples (size - offset) and (size - offset - 1) old.
    // The input is a ramp, so each output names what it read.
    const float m = 0.3137f;
    DelayRig<ug_delay2> d(48000.0f, 0.0625f, m, 0.0f, true);
    auto ramp = [](int32_t t) { return static_cast<float>(t) * 1e-4f; };
    d.rig.SetRunning(d.in, ramp);
    d.rig.SetRunning(d.mod, [m](int32_t) { return m; });
    const std::vector<float>& out = d.rig.Render(6000);
    const float x = (1.0f - m) * 3000.0f;
    const float whole = std::trunc(x);
    const float f = x - whole;
    const int32_t age = 3000 - static_cast<int32_t>(whole);
    ASSERT_GT(f, 0.0f);
    for (int32_t t : {4000, 4500, 5999}) {
        const float expected = (1.0f - f) * ramp(t - age) + f * ramp(t - age + 1);
        EXPECT_NEAR(out[static_cast<size_t>(t)], expected, 2e-6f) << t;
    }
    // Without interpolation the older neighbour alone.
    DelayRig<ug_delay2> plain(48000.0f, 0.0625f, m);
    plain.rig.SetRunning(plain.in, ramp);
    plain.rig.SetRunning(plain.mod, [m](int32_t) { return m; });
    EXPECT_FLOAT_EQ(plain.rig.Render(6000)[5000], ramp(5000 - age));
}

TEST(Delay, ALongerDelayTimeIsLimitedToTheBufferMadeAtOpenAndClearsIt) {
    ModuleRig<ug_delay> rig({ug_delay::PN_SIGNAL_OUT}, 44100.0f, 64);
    const int in = rig.AddInput(DT_AUDIO, ug_delay::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_delay::PN_MODULATION, 0.5f);
    const int time = rig.AddInput(DT_FLOAT, ug_delay::PN_DELAY_TIME, 0.015625f);  // 689 samples
    rig.SetRunning(in, [](int32_t t) { return t == 100 || t == 2000 ? 1.0f : 0.0f; });
    // Five seconds asked for at sample 1000: the 689 samples made at open.
    rig.ChangeStatic(1000, time, 5.0f);
    rig.Render(64);
    rig.recorders[0]->samples.resize(4096, 0.0f);
    const alloc_counter::AllocationWindow window;
    for (int32_t t = 64; t < 4096; t += 64) rig.master.ProcessBlock(64);
    EXPECT_EQ(window.Allocations(), 0);
    const std::vector<float>& out = rig.recorders[0]->samples;
    std::vector<int32_t> at;
    for (size_t t = 0; t < out.size(); ++t)
        if (out[t] != 0.0f) at.push_back(static_cast<int32_t>(t));
    EXPECT_EQ(at, (std::vector<int32_t>{100 + 688, 2000 + 688}));
    EXPECT_EQ(rig.Module().size, 689);
}

TEST(Delay, ChangingTheDelayTimeClearsWhatTheBufferHeld) {
    ModuleRig<ug_delay> rig({ug_delay::PN_SIGNAL_OUT}, 44100.0f, 64);
    const int in = rig.AddInput(DT_AUDIO, ug_delay::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_delay::PN_MODULATION, 0.5f);
    const int time = rig.AddInput(DT_FLOAT, ug_delay::PN_DELAY_TIME, 0.03125f);  // 1378 samples
    rig.SetRunning(in, Impulse(100));
    rig.ChangeStatic(500, time, 0.015625f);
    const std::vector<float>& out = rig.Render(3000);
    for (size_t t = 0; t < out.size(); ++t) ASSERT_EQ(out[t], 0.0f) << t;
}

TEST(Delay, SleepsAfterABufferOfSilenceAndWakesForTheNextInput) {
    ModuleRig<ug_delay> rig({ug_delay::PN_SIGNAL_OUT}, 44100.0f, 64);
    rig.Module().delay_time = 0.015625f;  // 689 samples
    const int in = rig.AddInput(DT_AUDIO, ug_delay::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_delay::PN_MODULATION, 0.5f);
    rig.ChangeStatic(200, in, 0.3f);
    rig.ChangeStatic(264, in, 0.0f);
    rig.Render(640);
    EXPECT_FALSE(rig.Asleep());
    const std::vector<float>& out = rig.Render(2000);
    // 64 samples of 3 V, 688 samples later.
    EXPECT_EQ(out[200 + 687], 0.0f);
    EXPECT_EQ(out[200 + 688], 0.3f);
    EXPECT_EQ(out[263 + 688], 0.3f);
    EXPECT_EQ(out[264 + 688], 0.0f);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_EQ(rig.Announcements().back().state, ST_STATIC);
}

TEST(Delay, ANanInputNeverCirculatesThroughTheFeedback) {
    DelayRig<ug_delay> d(44100.0f, 0.001f, 0.5f, 1.0f);  // 44 samples, gain 1
    d.rig.SetRunning(d.in, [](int32_t t) {
        if (t == 20) return std::numeric_limits<float>::quiet_NaN();
        if (t == 21) return std::numeric_limits<float>::infinity();
        return t == 30 ? 0.5f : 0.0f;
    });
    const std::vector<float>& out = d.rig.Render(2000);
    for (size_t t = 0; t < out.size(); ++t) ASSERT_TRUE(std::isfinite(out[t])) << t;
    // The impulse still circulates at full level.
    EXPECT_EQ(out[30 + 43 + 20 * 44], 0.5f);
}

}  // namespace
