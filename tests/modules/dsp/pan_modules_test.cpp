// "Pan" and "X-Mix" on rendered samples: the three fade laws at the
// positions the laws are defined by, the Volume curve, running controls
// against the same laws computed here, and the states and sleep of static
// outputs.
#include "modules/dsp/ug_pan.h"

#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <numbers>
#include <vector>

namespace {

using module_rig::ModuleRig;

constexpr int32_t kBlock = 512;
constexpr float kIn = 0.4f;  // the signal, static or as a running level

// A law's curve read as its 514-entry table: entries at multiples of 1/512,
// linear in between.
double TableRead(double (*curve)(double), double a) {
    const double p = a * 512.0;
    const double i = std::floor(p);
    return curve(i / 512.0) + (p - i) * (curve((i + 1.0) / 512.0) - curve(i / 512.0));
}

double SineLaw(double a) { return std::sin(a * std::numbers::pi / 2.0); }
double SqrtLaw(double a) { return std::sqrt(a); }

// The two gains of a law at position x (float units), computed here.
std::pair<double, double> LawGains(int law, double x) {
    const double a = std::clamp(0.5 - x, 0.0, 1.0);
    switch (law) {
        case 0: return {a, 1.0 - a};
        case 1: return {TableRead(&SineLaw, a), TableRead(&SineLaw, 1.0 - a)};
        default: return {TableRead(&SqrtLaw, a), TableRead(&SqrtLaw, 1.0 - a)};
    }
}

// The Decibel curve of Volume v (float units), computed here.
double VolumeCurve(double v) {
    if (!(v > 0.0)) return 0.0;
    double e = (v - 1.0) * 3.8888888;
    if (e < -3.5) e = (e + 3.5) * 2.0 - 3.5;
    return std::pow(10.0, e / 2.0);
}

struct PanRig : ModuleRig<ug_pan> {
    PanRig() : ModuleRig({ug_pan::PN_LEFT, ug_pan::PN_RIGHT}, 44100.0f, kBlock) {
        input = AddInput(DT_AUDIO, ug_pan::PN_INPUT, kIn);
        pan = AddInput(DT_AUDIO, ug_pan::PN_PAN, 0.0f);
        volume = AddInput(DT_AUDIO, ug_pan::PN_VOLUME, 1.0f);
        law = AddInput(DT_ENUM, ug_pan::PN_FADE_LAW, 1.0f);
        recorders[0]->keep_own_initial_events = false;
    }
    int input, pan, volume, law;
};

TEST(Pan, FadeLawsAndVolumeSetBothSidesAtTheLawsPoints) {
    struct Case {
        int law;
        float pan, volume;
        bool running;  // Pan and Volume as running controls
    };
    std::vector<Case> cases;
    for (int law : {0, 1, 2})
        for (float pan : {-0.7f, -0.5f, -0.25f, 0.0f, 0.1f, 0.5f, 0.9f})
            for (float volume : {1.0f, 0.8f, 0.5f, 1.2f})
                for (bool running : {false, true}) cases.push_back({law, pan, volume, running});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "law " << c.law << ", pan " << c.pan << ", volume " << c.volume
                                        << (c.running ? ", running" : ", static"));
        PanRig rig;
        rig.SetStatic(rig.law, static_cast<float>(c.law));
        rig.SetRunning(rig.input, [](int32_t) { return kIn; });
        if (c.running) {
            rig.SetRunning(rig.pan, [p = c.pan](int32_t) { return p; });
            rig.SetRunning(rig.volume, [v = c.volume](int32_t) { return v; });
        } else {
            rig.SetStatic(rig.pan, c.pan);
            rig.SetStatic(rig.volume, c.volume);
        }
        rig.Render(256);
        const auto [g1, g2] = LawGains(c.law, c.pan);
        // Both volume paths read the same table (or the formula above 10 V).
        const double v = VolumeCurve(c.volume);
        const double tolerance = 2e-5;
        const double l = rig.Output(0)[200], r = rig.Output(1)[200];
        EXPECT_NEAR(l, kIn * g1 * v, tolerance);
        EXPECT_NEAR(r, kIn * g2 * v, tolerance);
        // The stereo sums each law keeps: the level (0 dB), the power (+3 dB
        // in the middle) or the square roots' squares.
        const double full = kIn * v;
        const double sum = c.law == 0 ? l + r : l * l + r * r;
        const double want_sum = c.law == 0 ? full : full * full;
        const double sum_tolerance = c.law == 0 ? tolerance : (c.law == 1 ? 1e-4 : 2e-3) * full * full;
        EXPECT_NEAR(sum, want_sum, sum_tolerance);
    }
}

TEST(Pan, ReferenceLevelsOfTheDefaults) {
    // Pan 0 V, Volume 8 V, Equal Power: 0.707107 x 0.408428 on both sides.
    PanRig rig;
    rig.SetStatic(rig.volume, 0.8f);
    rig.Render(256);
    EXPECT_NEAR(rig.Output(0)[200], kIn * 0.28880, 2e-5);
    EXPECT_NEAR(rig.Output(1)[200], kIn * 0.28880, 2e-5);
    // All left at -5 V: Right Out exactly 0.
    PanRig left;
    left.SetStatic(left.pan, -0.5f);
    left.Render(256);
    EXPECT_EQ(left.Output(1)[200], 0.0f);
    EXPECT_NEAR(left.Output(0)[200], kIn, 1e-6);
}

TEST(Pan, SilenceInOrAtZeroVolumeIsStaticWhateverThePanDoes) {
    struct Case {
        const char* name;
        float input, volume;
    };
    for (const Case& c : {Case{"input 0", 0.0f, 0.8f}, Case{"volume 0", kIn, 0.0f}}) {
        SCOPED_TRACE(c.name);
        PanRig rig;
        rig.SetStatic(rig.input, c.input);
        rig.SetStatic(rig.volume, c.volume);
        rig.SetRunning(rig.pan, [](int32_t t) { return 0.5f * std::sin(t * 0.01f); });
        rig.Render(2048);
        EXPECT_EQ(rig.Output(0)[2000], 0.0f);
        EXPECT_EQ(rig.Output(1)[2000], 0.0f);
        EXPECT_EQ(rig.AnnouncedAt(2047, 0), ST_STATIC);
        EXPECT_EQ(rig.AnnouncedAt(2047, 1), ST_STATIC);
        EXPECT_TRUE(rig.Asleep());
    }
}

TEST(Pan, AMovingPanFollowsTheLawSampleBySample) {
    PanRig rig;
    rig.SetStatic(rig.law, 2.0f);
    auto pan = [](int32_t t) { return -0.5f + t / 1000.0f; };
    rig.SetRunning(rig.pan, pan);
    rig.SetRunning(rig.input, [](int32_t) { return kIn; });
    rig.Render(1000);
    for (int32_t t : {0, 123, 250, 500, 777, 999}) {
        const auto [g1, g2] = LawGains(2, pan(t));
        EXPECT_NEAR(rig.Output(0)[t], kIn * g1, 2e-6) << t;
        EXPECT_NEAR(rig.Output(1)[t], kIn * g2, 2e-6) << t;
    }
    EXPECT_EQ(rig.AnnouncedAt(999), ST_RUN);
}

// ------------------------------------------------------------------- X-Mix

struct MixRig : ModuleRig<ug_cross_fade> {
    MixRig() : ModuleRig({ug_cross_fade::PN_OUT}, 44100.0f, kBlock) {
        a = AddInput(DT_AUDIO, ug_cross_fade::PN_INPUT_A, 0.3f);
        b = AddInput(DT_AUDIO, ug_cross_fade::PN_INPUT_B, -0.2f);
        mix = AddInput(DT_AUDIO, ug_cross_fade::PN_MIX, 0.0f);
        law = AddInput(DT_ENUM, ug_cross_fade::PN_XFADE_LAW, 1.0f);
        recorders[0]->keep_own_initial_events = false;
    }
    int a, b, mix, law;
};

TEST(CrossFade, MixesTheTwoInputsByTheLawAtEveryPosition) {
    for (int law : {0, 1, 2}) {
        for (float mix : {-0.6f, -0.5f, -0.2f, 0.0f, 0.3f, 0.5f, 0.8f}) {
            for (bool running : {false, true}) {
                SCOPED_TRACE(testing::Message() << "law " << law << ", mix " << mix << (running ? ", running" : ""));
                MixRig rig;
                rig.SetStatic(rig.law, static_cast<float>(law));
                rig.SetRunning(rig.a, [](int32_t) { return 0.3f; });
                if (running)
                    rig.SetRunning(rig.mix, [mix](int32_t) { return mix; });
                else
                    rig.SetStatic(rig.mix, mix);
                const std::vector<float>& out = rig.Render(256);
                const auto [g1, g2] = LawGains(law, mix);
                EXPECT_NEAR(out[200], 0.3 * g2 + -0.2 * g1, 2e-5);
            }
        }
    }
    // +5 V: A alone; -5 V: B alone; 0 V with law 0: the mean.
    MixRig a_alone, b_alone, mean;
    a_alone.SetStatic(a_alone.mix, 0.5f);
    b_alone.SetStatic(b_alone.mix, -0.5f);
    mean.SetStatic(mean.law, 0.0f);
    EXPECT_NEAR(a_alone.Render(256)[200], 0.3f, 1e-7);
    EXPECT_NEAR(b_alone.Render(256)[200], -0.2f, 1e-7);
    EXPECT_NEAR(mean.Render(256)[200], 0.05f, 1e-7);
}

TEST(CrossFade, StaticInputsAndMixGiveAStaticOutputAndSleep) {
    MixRig rig;
    rig.ChangeStatic(600, rig.a, 0.1f);
    const std::vector<float>& out = rig.Render(4096);
    const auto [g1, g2] = LawGains(1, 0.0);
    EXPECT_NEAR(out[599], 0.3 * g2 - 0.2 * g1, 2e-6);
    EXPECT_NEAR(out[600], 0.1 * g2 - 0.2 * g1, 2e-6);
    EXPECT_EQ(rig.AnnouncedAt(600), ST_STATIC);
    EXPECT_TRUE(rig.Asleep());
}

}  // namespace
