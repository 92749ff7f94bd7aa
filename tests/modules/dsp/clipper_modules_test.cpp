// "Clipper", "Peak Follower" and "Sample and Hold" on rendered samples:
// levels, the order of the limits, the follower's time constants, the
// sample at which a hold edge takes its value, and the states they announce.
#include "modules/dsp/ug_clipper.h"

#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using module_rig::ModuleRig;

constexpr int32_t kBlock = 512;

// ----------------------------------------------------------------- clipper

TEST(Clipper, LimitsTheSignalHighLimitFirst) {
    struct Case {
        float hi, lo, in, want;  // volts
    };
    const Case cases[] = {
        {5, -2, 7, 5}, {5, -2, -3, -2}, {5, -2, 1, 1}, {5, -2, 5, 5},
        // With Lo above Hi: above Hi gives Hi, anything else Lo.
        {1, 3, 2, 1}, {1, 3, 0, 3}, {1, 3, 5, 1}, {1, 3, 1, 3},
    };
    for (const Case& c : cases) {
        // A constant fed as a running signal must give the same level as a static one, so both
        // input states are held to one table.
        for (bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.in << " V in " << c.lo << " .. " << c.hi << (running ? " running" : ""));
            ModuleRig<ug_clipper> rig({ug_clipper::PN_OUT}, 44100.0f, kBlock);
            const int in = rig.AddInput(DT_AUDIO, ug_clipper::PN_IN, c.in / 10);
            rig.AddInput(DT_AUDIO, ug_clipper::PN_HI, c.hi / 10);
            rig.AddInput(DT_AUDIO, ug_clipper::PN_LO, c.lo / 10);
            if (running) rig.SetRunning(in, [v = c.in / 10](int32_t) { return v; });
            EXPECT_FLOAT_EQ(rig.Render(256)[200], c.want / 10);
        }
    }
}

// The input starts above Hi and is held at 0.5, then drops between the limits at sample 1000 and
// passes unchanged from that very sample. With no further change in the remaining 3096 samples,
// the module has to be asleep at the end.
TEST(Clipper, StaticInputsGiveAStaticOutputAndItSleeps) {
    ModuleRig<ug_clipper> rig({ug_clipper::PN_OUT}, 44100.0f, kBlock);
    rig.recorders[0]->keep_own_initial_events = false;
    const int in = rig.AddInput(DT_AUDIO, ug_clipper::PN_IN, 0.7f);
    rig.AddInput(DT_AUDIO, ug_clipper::PN_HI, 0.5f);
    rig.AddInput(DT_AUDIO, ug_clipper::PN_LO, -0.2f);
    rig.ChangeStatic(1000, in, 0.1f);
    const std::vector<float>& out = rig.Render(4096);
    EXPECT_EQ(out[999], 0.5f);
    EXPECT_EQ(out[1000], 0.1f);
    EXPECT_EQ(rig.AnnouncedAt(1000), ST_STATIC);
    EXPECT_TRUE(rig.Asleep());
}

// ----------------------------------------------------------- peak follower

TEST(PeakFollower, RisesAndFallsWithTheTimeConstantsOfItsRates) {
    struct Case {
        float attack, decay;  // float units (V / 10)
        double tau_rise_ms, tau_fall_ms;
    };
    // A time constant of V / 100 s (8 V: 8 ms); 0 V and below count as 10 mV.
    const Case cases[] = {{0.8f, 0.7f, 8.0, 7.0}, {0.2f, 3.0f, 2.0, 30.0}, {0.0f, -1.0f, 0.01, 0.01}};
    for (const Case& c : cases) {
        for (bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.attack << " / " << c.decay << (running ? " running" : ""));
            ModuleRig<ug_peak_det> rig({ug_peak_det::PN_OUT}, 44100.0f, kBlock);
            // -5 V for 0.5 s (followed by its magnitude), then silence.
            const int in = rig.AddInput(DT_AUDIO, ug_peak_det::PN_IN, -0.5f);
            const int a = rig.AddInput(DT_AUDIO, ug_peak_det::PN_ATTACK, c.attack);
            const int d = rig.AddInput(DT_AUDIO, ug_peak_det::PN_DECAY, c.decay);
            rig.ChangeStatic(22050, in, 0.0f);
            // Only the two rates are made running; the input stays a static step, so the expected
            // curve is the same in both passes.
            if (running) {
                rig.SetRunning(a, [v = c.attack](int32_t) { return v; });
                rig.SetRunning(d, [v = c.decay](int32_t) { return v; });
            }
            const std::vector<float>& out = rig.Render(44100);
            // The factor per sample, with 44.1 samples to the millisecond: 8 ms is 352.8 samples
            // and gives about 0.9972. That is why 353 is among the points checked below, where the
            // level is about 0.5 x (1 - 1/e) = 0.316.
            const double ka = std::exp(-1.0 / (c.tau_rise_ms * 44.1));
            const double kd = std::exp(-1.0 / (c.tau_fall_ms * 44.1));
            for (int32_t n : {1, 100, 353, 2000}) {
                // The level after n samples of the step: 0.5 (1 - k^n).
                EXPECT_NEAR(out[static_cast<size_t>(n - 1)], 0.5 * (1.0 - std::pow(ka, n)), 1e-4) << n;
            }
            // The last sample before the silence. The fall is measured from the level really
            // reached, so an error left from the rise isn't counted twice. Sample 22050 is already
            // one step down, so n = 1 reads that one.
            const double top = out[22049];
            for (int32_t n : {1, 300, 5000}) {
                EXPECT_NEAR(out[static_cast<size_t>(22049 + n)], top * std::pow(kd, n), 1e-4) << n;
            }
        }
    }
}

TEST(PeakFollower, KeepsRunningAndRecoversFromNotANumber) {
    ModuleRig<ug_peak_det> rig({ug_peak_det::PN_OUT}, 44100.0f, kBlock);
    const int in = rig.AddInput(DT_AUDIO, ug_peak_det::PN_IN, 0.5f);
    rig.AddInput(DT_AUDIO, ug_peak_det::PN_ATTACK, 0.8f);
    rig.AddInput(DT_AUDIO, ug_peak_det::PN_DECAY, 0.7f);
    // Ten samples, 1000 to 1009, are not a number. Each level is built on the one before, so a
    // single bad value let into the state would stay there for good; the finite level at 1600 and
    // the return to 0.5 show that it doesn't.
    rig.ChangeRunning(1000, in, [](int32_t t) { return t < 1010 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; });
    rig.ChangeStatic(2000, in, 0.5f);
    const std::vector<float>& out = rig.Render(44100);
    EXPECT_TRUE(std::isfinite(out[1600]));
    EXPECT_NEAR(out[44099], 0.5f, 1e-4);
    // The input has been static since sample 2000 and the level has long settled, yet the output
    // is still announced as running and the module stays awake.
    EXPECT_FALSE(rig.Asleep());
    EXPECT_EQ(rig.AnnouncedAt(44099), ST_RUN);
}

// --------------------------------------------------------- sample and hold

TEST(SampleAndHold, TakesOneSampleOnEachRisingHoldAndHoldsIt) {
    ModuleRig<ug_sample_hold> rig({ug_sample_hold::PN_OUT}, 44100.0f, kBlock);
    const int audio = rig.AddInput(DT_AUDIO, ug_sample_hold::PN_AUDIO);
    const int hold = rig.AddInput(DT_AUDIO, ug_sample_hold::PN_HOLD);
    // A ramp, so that the held value tells which sample was taken: 0.06 can only be sample 600.
    rig.SetRunning(audio, [](int32_t t) { return t * 1e-4f; });
    // Hold: 0 V, 8 V at 100 .. 399, exactly 0 V at 400 .. 599, 8 V from 600,
    // a drop below 0 V at 800 for one sample, 8 V after.
    rig.SetRunning(hold, [](int32_t t) {
        if (t < 100) return 0.0f;
        if (t < 400) return 0.8f;
        // Exactly 0 V counts as low: the return to 8 V at 600 is a new edge and takes a new
        // sample.
        if (t < 600) return 0.0f;
        // One low sample is enough to arm the next edge. At 800 the output still holds the value
        // of 600, and the edge at 801 takes 0.0801.
        if (t == 800) return -0.1f;
        return 0.8f;
    });
    const std::vector<float>& out = rig.Render(1024);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_FLOAT_EQ(out[100], 100e-4f);
    EXPECT_FLOAT_EQ(out[399], 100e-4f);
    EXPECT_FLOAT_EQ(out[599], 100e-4f);
    EXPECT_FLOAT_EQ(out[600], 600e-4f);
    EXPECT_FLOAT_EQ(out[800], 600e-4f);
    EXPECT_FLOAT_EQ(out[801], 801e-4f);
    EXPECT_FLOAT_EQ(out[1023], 801e-4f);
}

TEST(SampleAndHold, OutputTakesHoldsStateAndAnUnfiniteSampleIsHeldAsZero) {
    ModuleRig<ug_sample_hold> rig({ug_sample_hold::PN_OUT}, 44100.0f, kBlock);
    rig.recorders[0]->keep_own_initial_events = false;
    const int audio = rig.AddInput(DT_AUDIO, ug_sample_hold::PN_AUDIO, std::numeric_limits<float>::quiet_NaN());
    const int hold = rig.AddInput(DT_AUDIO, ug_sample_hold::PN_HOLD, 0.0f);
    // This edge meets the not-a-number input and must hold 0. The audio turns to 0.25 at 600 while
    // hold is low, so the output stays 0 through 699 and takes the new value only with the edge at
    // 700.
    rig.ChangeStatic(300, hold, 0.8f);
    rig.ChangeStatic(500, hold, 0.0f);
    rig.ChangeStatic(600, audio, 0.25f);
    rig.ChangeStatic(700, hold, 0.8f);
    const std::vector<float>& out = rig.Render(4096);
    EXPECT_EQ(out[300], 0.0f);
    EXPECT_EQ(out[699], 0.0f);
    EXPECT_EQ(out[700], 0.25f);
    EXPECT_EQ(rig.AnnouncedAt(700), ST_STATIC);
    EXPECT_TRUE(rig.Asleep());
}

}  // namespace
