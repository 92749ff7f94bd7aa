// The arithmetic modules on rendered samples: every operation at a few
// values (0, negative, not a number and the edge cases of each), the same
// results from the per-sample routines as from the static ones, the zero
// shortcut of the multipliers, the division guard, the states they announce
// and their sleep.
#include "modules/dsp/ug_math.h"

#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using module_rig::ModuleRig;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kBlock = 512;  // host block; the sub-block is 128

// A two-input module with both inputs static at x and y (float units); the
// output sample at time 200.
template <class M>
float Static2(float x, float y) {
    ModuleRig<M> rig({M::PN_OUT}, 44100.0f, kBlock);
    rig.AddInput(DT_AUDIO, M::PN_IN1, x);
    rig.AddInput(DT_AUDIO, M::PN_IN2, y);
    return rig.Render(256)[200];
}

// The same with input 1 (which = 1), input 2 (which = 2) or both (3)
// running at their constant values: the per-sample routines.
template <class M>
float Running2(float x, float y, int which) {
    ModuleRig<M> rig({M::PN_OUT}, 44100.0f, kBlock);
    const int a = rig.AddInput(DT_AUDIO, M::PN_IN1, x);
    const int b = rig.AddInput(DT_AUDIO, M::PN_IN2, y);
    if (which & 1) rig.SetRunning(a, [x](int32_t) { return x; });
    if (which & 2) rig.SetRunning(b, [y](int32_t) { return y; });
    return rig.Render(256)[200];
}

template <class M>
float Static1(float x) {
    ModuleRig<M> rig({M::PN_OUT}, 44100.0f, kBlock);
    rig.AddInput(DT_AUDIO, M::PN_IN, x);
    return rig.Render(256)[200];
}

template <class M>
float Running1(float x) {
    ModuleRig<M> rig({M::PN_OUT}, 44100.0f, kBlock);
    const int a = rig.AddInput(DT_AUDIO, M::PN_IN, x);
    rig.SetRunning(a, [x](int32_t) { return x; });
    return rig.Render(256)[200];
}

// Equal, both not a number, or within a relative 1e-6.
void ExpectValue(float got, double want) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << got;
        return;
    }
    EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want))) << "want " << want;
}

struct TwoCase {
    const char* name;
    float (*stat)(float, float);
    float (*run)(float, float, int);
    double x_volts, y_volts;
    double want_volts;
};

template <class M>
TwoCase Two(const char* name, double x, double y, double want) {
    return {name, &Static2<M>, &Running2<M>, x, y, want};
}

TEST(MathModules, EveryTwoInputOperationGivesItsResultInEveryRoutine) {
    const double nan = std::nan("");
    const TwoCase cases[] = {
        Two<ug_math_div>("Divide 8/2", 8, 2, 4),
        Two<ug_math_div>("Divide -3/4", -3, 4, -0.75),
        Two<ug_math_div>("Divide 0/5", 0, 5, 0),
        // No infinite or not-a-number output: 0 V instead.
        Two<ug_math_div>("Divide 5/0", 5, 0, 0),
        Two<ug_math_div>("Divide -5/0", -5, 0, 0),
        Two<ug_math_div>("Divide 0/0", 0, 0, 0),
        Two<ug_math_div>("Divide nan/2", nan, 2, 0),
        Two<ug_math_mult>("Multiply 5x2", 5, 2, 10),
        Two<ug_math_mult>("Multiply -3x4", -3, 4, -12),
        Two<ug_math_mult>("Multiply 0x7", 0, 7, 0),
        Two<ug_math_mult>("Multiply nan", nan, 1, nan),
        Two<ug_math_sub>("Subtract 5-2", 5, 2, 3),
        Two<ug_math_sub>("Subtract -1-4", -1, 4, -5),
        Two<ug_math_sub>("Subtract nan", 1, nan, nan),
        Two<ug_multiplier>("Ring 5x2", 5, 2, 1),
        Two<ug_multiplier>("Ring -10x3", -10, 3, -3),
        Two<ug_quantiser>("Quantiser 0.5 V by 1 V", 0.5, 1, 1),
        Two<ug_quantiser>("Quantiser -0.5 V by 1 V", -0.5, 1, 0),
        Two<ug_quantiser>("Quantiser 2.26 by 0.5", 2.26, 0.5, 2.5),
        Two<ug_quantiser>("Quantiser -2.26 by 0.5", -2.26, 0.5, -2.5),
        Two<ug_quantiser>("Quantiser 1.74 by 0.5", 1.74, 0.5, 1.5),
        Two<ug_quantiser>("Quantiser 3.3 by 0", 3.3, 0, 3.3),
        Two<ug_quantiser>("Quantiser 3.3 by -1", 3.3, -1, 3.3),
        Two<ug_quantiser>("Quantiser 3.3 by nan", 3.3, nan, 3.3),
    };
    for (const TwoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float x = static_cast<float>(c.x_volts / 10.0);
        const float y = static_cast<float>(c.y_volts / 10.0);
        const double want = c.want_volts / 10.0;
        ExpectValue(c.stat(x, y), want);
        for (int which : {1, 2, 3}) {
            SCOPED_TRACE(which);
            ExpectValue(c.run(x, y, which), want);
        }
    }
}

TEST(MathModules, QuantiserStepsAtOrBelowTheSmallestCountAsItAcrossTheRange) {
    // A step of 0 behaves as 1e-9 (1e-8 V): the signal passes within that
    // (and the float's own resolution).
    for (float x : {0.123456f, -0.4f, 0.0f}) {
        const float got = Static2<ug_quantiser>(x, 0.0f);
        EXPECT_NEAR(got, x, 2e-8f);
        EXPECT_NEAR(Running2<ug_quantiser>(x, 0.0f, 3), x, 2e-8f);
    }
}

struct OneCase {
    const char* name;
    float (*stat)(float);
    float (*run)(float);
    float x;
    double want;
};

template <class M>
OneCase One(const char* name, float x, double want) {
    return {name, &Static1<M>, &Running1<M>, x, want};
}

TEST(MathModules, EveryOneInputOperationGivesItsResultInEveryRoutine) {
    const double nan = std::nan("");
    const OneCase cases[] = {
        // 0.2f lies slightly above 2 V: still 2 V.
        One<ug_math_ceil>("Ceil 2 V", 0.2f, 0.2),
        One<ug_math_ceil>("Ceil 2.1 V", 0.21f, 0.3),
        One<ug_math_ceil>("Ceil -2.5 V", -0.25f, -0.2),
        One<ug_math_ceil>("Ceil 0", 0.0f, 0.0),
        One<ug_math_ceil>("Ceil nan", kNan, nan),
        // Less than 6e-7 V below 2 V: 2 V.
        One<ug_math_floor>("Floor just under 2 V", static_cast<float>(0.2 - 4e-8), 0.2),
        One<ug_math_floor>("Floor 2.9 V", 0.29f, 0.2),
        One<ug_math_floor>("Floor -2.5 V", -0.25f, -0.3),
        One<ug_math_floor>("Floor nan", kNan, nan),
        One<ug_inverter>("Inverter 3 V", 0.3f, -0.3),
        One<ug_inverter>("Inverter -7 V", -0.7f, 0.7),
        One<ug_inverter>("Inverter 0", 0.0f, 0.0),
        One<ug_rectifier>("Rectifier -4 V", -0.4f, 0.4),
        One<ug_rectifier>("Rectifier 4 V", 0.4f, 0.4),
        One<ug_rectifier>("Rectifier nan", kNan, nan),
    };
    for (const OneCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectValue(c.stat(c.x), c.want);
        ExpectValue(c.run(c.x), c.want);
    }
}

TEST(MathModules, DivideByARunningDivisorCrossingZeroStaysFinite) {
    ModuleRig<ug_math_div> rig({ug_math_div::PN_OUT}, 44100.0f, kBlock);
    const int x = rig.AddInput(DT_AUDIO, ug_math_div::PN_IN1, 0.5f);
    const int y = rig.AddInput(DT_AUDIO, ug_math_div::PN_IN2, 0.0f);
    // A divisor that passes exactly through 0 every 64 samples, and a
    // dividend that is 0 at the same samples.
    rig.SetRunning(y, [](int32_t t) { return static_cast<float>((t % 64) - 32) / 32.0f; });
    rig.SetRunning(x, [](int32_t t) { return t % 128 == 32 ? 0.0f : 0.5f; });
    const std::vector<float>& out = rig.Render(1024);
    for (int32_t t = 0; t < 1024; ++t) {
        ASSERT_TRUE(std::isfinite(out[t])) << t;
        if (t % 64 == 32) {
            EXPECT_EQ(out[t], 0.0f) << t;
        }
    }
    EXPECT_NEAR(out[48], 0.5 / 0.5 * 0.1, 1e-6);
}

TEST(MathModules, MultipliersGoStaticAtZeroWhileTheOtherInputRuns) {
    auto make = [](auto* tag) {
        using M = std::remove_pointer_t<decltype(tag)>;
        auto rig = std::make_unique<ModuleRig<M>>(std::vector<int32_t>{M::PN_OUT}, 44100.0f, kBlock);
        rig->AddInput(DT_AUDIO, M::PN_IN1, 0.0f);
        const int b = rig->AddInput(DT_AUDIO, M::PN_IN2, 0.0f);
        rig->SetRunning(b, [](int32_t t) { return 0.3f * std::sin(0.05f * t); });
        rig->recorders[0]->keep_own_initial_events = false;
        rig->Render(2048);
        return std::make_pair(rig->AnnouncedAt(2047), rig->Asleep());
    };
    auto [mult_state, mult_asleep] = make(static_cast<ug_math_mult*>(nullptr));
    EXPECT_EQ(mult_state, ST_STATIC);
    EXPECT_TRUE(mult_asleep);
    auto [ring_state, ring_asleep] = make(static_cast<ug_multiplier*>(nullptr));
    EXPECT_EQ(ring_state, ST_STATIC);
    EXPECT_TRUE(ring_asleep);
    // Subtract and Divide have no shortcut: they keep running.
    auto [sub_state, sub_asleep] = make(static_cast<ug_math_sub*>(nullptr));
    EXPECT_EQ(sub_state, ST_RUN);
    EXPECT_FALSE(sub_asleep);
    auto [div_state, div_asleep] = make(static_cast<ug_math_div*>(nullptr));
    EXPECT_EQ(div_state, ST_RUN);
    EXPECT_FALSE(div_asleep);
}

TEST(MathModules, AStaticChangeLandsOnItsSampleAndTheModuleSleepsAfterOneCountdown) {
    ModuleRig<ug_math_sub> rig({ug_math_sub::PN_OUT}, 44100.0f, kBlock);
    const int a = rig.AddInput(DT_AUDIO, ug_math_sub::PN_IN1, 0.5f);
    rig.AddInput(DT_AUDIO, ug_math_sub::PN_IN2, 0.2f);
    rig.ChangeStatic(777, a, 0.1f);
    const std::vector<float>& out = rig.Render(2048);
    EXPECT_NEAR(out[776], 0.3f, 1e-7);
    EXPECT_NEAR(out[777], -0.1f, 1e-7);
    EXPECT_NEAR(out[2047], -0.1f, 1e-7);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_EQ(rig.AnnouncedAt(777), ST_STATIC);

    // A running input wakes it and the output follows sample by sample.
    ModuleRig<ug_math_sub> woken({ug_math_sub::PN_OUT}, 44100.0f, kBlock);
    const int w = woken.AddInput(DT_AUDIO, ug_math_sub::PN_IN1, 0.5f);
    woken.AddInput(DT_AUDIO, ug_math_sub::PN_IN2, 0.0f);
    woken.ChangeRunning(1500, w, [](int32_t t) { return t * 1e-4f; });
    const std::vector<float>& o = woken.Render(2048);
    EXPECT_NEAR(o[1499], 0.5f, 1e-7);
    EXPECT_NEAR(o[1500], 0.15f, 1e-6);
    EXPECT_NEAR(o[2000], 0.2f, 1e-6);
    EXPECT_FALSE(woken.Asleep());
}

TEST(MathModules, PolyphonyPassesOnlyWhenBothInputsArePolyphonic) {
    ug_math_mult m;
    m.CreateDescribedPlugs();
    EXPECT_FALSE(m.HasPolyphonicInput());
    m.GetPlug(0)->plug_flags |= UPF_POLY_MARK;
    EXPECT_FALSE(m.HasPolyphonicInput());
    m.GetPlug(1)->plug_flags |= UPF_POLY_MARK;
    EXPECT_TRUE(m.HasPolyphonicInput());
}

}  // namespace
