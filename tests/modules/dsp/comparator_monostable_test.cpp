// "Comparator" and "Monostable" on rendered samples: the comparator's levels
// for each combination of static and running inputs (equal inputs give the
// low value), and the monostable's pulse to the sample, with and without the
// module asleep in the middle of it.
#include "modules/dsp/ug_comparator.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using module_rig::ModuleRig;

TEST(Comparator, OutputsHighOnlyWhileAIsAboveBForEveryInputCombination) {
    struct Case {
        const char* name;
        bool a_runs;
        bool b_runs;
    } cases[] = {{"both static", false, false}, {"A runs", true, false}, {"B runs", false, true}, {"both run", true, true}};
    // A and B cross each other; where they are equal the output is low.
    auto a_signal = [](int32_t t) { return 0.001f * static_cast<float>(t % 200) - 0.1f; };
    auto b_signal = [](int32_t t) { return 0.05f - 0.0005f * static_cast<float>(t % 100); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRig<ug_comparator> rig({ug_comparator::PN_OUTPUT}, 44100.0f, 64);
        rig.Module().high_value = 3.0;
        rig.Module().low_value = -2.0;
        const int a = rig.AddInput(DT_AUDIO, ug_comparator::PN_INPUT_A, 0.02f);
        const int b = rig.AddInput(DT_AUDIO, ug_comparator::PN_INPUT_B, 0.02f);
        if (c.a_runs) rig.SetRunning(a, a_signal);
        if (c.b_runs) rig.SetRunning(b, b_signal);
        const std::vector<float>& out = rig.Render(1000);
        for (int32_t t = 0; t < 1000; ++t) {
            const float av = c.a_runs ? a_signal(t) : 0.02f;
            const float bv = c.b_runs ? b_signal(t) : 0.02f;
            ASSERT_EQ(out[static_cast<size_t>(t)], av > bv ? 0.3f : -0.2f) << t;
        }
        if (!c.a_runs && !c.b_runs) {
            EXPECT_TRUE(rig.Asleep());
        }
    }
}

TEST(Comparator, AStaticChangeSwitchesTheOutputAtItsSampleThenSleeps) {
    ModuleRig<ug_comparator> rig({ug_comparator::PN_OUTPUT}, 44100.0f, 64);
    const int a = rig.AddInput(DT_AUDIO, ug_comparator::PN_INPUT_A, 0.8f);
    rig.AddInput(DT_AUDIO, ug_comparator::PN_INPUT_B, 0.8f);
    rig.ChangeStatic(300, a, 0.9f);
    rig.ChangeStatic(700, a, std::numeric_limits<float>::quiet_NaN());
    const std::vector<float>& out = rig.Render(1200);
    // The defaults: +5 V and -5 V.
    EXPECT_EQ(out[299], -0.5f);
    EXPECT_EQ(out[300], 0.5f);
    EXPECT_EQ(out[699], 0.5f);
    // A value that is not a number is never above: low, and finite.
    EXPECT_EQ(out[700], -0.5f);
    EXPECT_EQ(rig.AnnouncedAt(300), ST_STATIC);
    EXPECT_TRUE(rig.Asleep());
}

// A monostable fed by `input`, its pulse length static at `length` (float
// units: 0.1 is 1 V, a tenth of a second).
std::vector<float> Pulses(const module_rig::Signal& input, bool input_runs, float length, int32_t samples,
                          const std::vector<std::pair<int32_t, float>>& static_changes = {}) {
    ModuleRig<ug_monostable> rig({ug_monostable::PN_SIGNAL_OUT}, 44100.0f, 64);
    const int in = rig.AddInput(DT_AUDIO, ug_monostable::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_monostable::PN_PULSE_LENGTH, length);
    if (input_runs) rig.SetRunning(in, input);
    for (const auto& [t, v] : static_changes) rig.ChangeStatic(t, in, v);
    return rig.Render(samples);
}

// The first and one past the last sample of each run of 5 V.
std::vector<std::pair<int32_t, int32_t>> PulseSpans(const std::vector<float>& out) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (size_t t = 0; t < out.size(); ++t) {
        const bool on = out[t] == 0.5f;
        const bool was = t > 0 && out[t - 1] == 0.5f;
        if (on && !was) spans.push_back({static_cast<int32_t>(t), -1});
        if (!on && was) spans.back().second = static_cast<int32_t>(t);
        if (!on) {
            EXPECT_EQ(out[t], 0.0f) << t;
        }
    }
    return spans;
}

TEST(Monostable, PulseLengthFollowsTheLengthInputToTheSample) {
    struct Case {
        float length;
        int32_t samples;
    } cases[] = {
        {0.1f, 4410},  // 1 V: a tenth of a second
        {0.01f, 441},
        {0.0f, 1},
        {-0.3f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 1},
    };
    // A running input rising above 3.33 V at sample 100.
    auto step = [](int32_t t) { return t >= 100 ? 0.5f : 0.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<std::pair<int32_t, int32_t>> spans = PulseSpans(Pulses(step, true, c.length, 6000));
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].first, 100);
        EXPECT_EQ(spans[0].second, 100 + c.samples);
    }
}

TEST(Monostable, AnEdgeDuringThePulseIsIgnoredAndOneAfterItStartsANewPulse) {
    // Rising at 100, falling at 1000 (a logic low below 1.67 V), rising at
    // 2000 inside the first pulse, and rising again at 5000 after it.
    auto input = [](int32_t t) {
        if (t < 100) return 0.0f;
        if (t < 1000) return 0.4f;
        if (t < 2000) return 0.1f;
        if (t < 4800) return 0.4f;
        if (t < 5000) return 0.0f;
        return 0.4f;
    };
    const std::vector<std::pair<int32_t, int32_t>> spans = PulseSpans(Pulses(input, true, 0.05f, 9000));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], std::make_pair(100, 100 + 2205));
    EXPECT_EQ(spans[1], std::make_pair(5000, 5000 + 2205));
}

TEST(Monostable, APulseLongerThanASubBlockEndsOnItsSampleWhileTheModuleSleeps) {
    ModuleRig<ug_monostable> rig({ug_monostable::PN_SIGNAL_OUT}, 44100.0f, 64);
    const int in = rig.AddInput(DT_AUDIO, ug_monostable::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_monostable::PN_PULSE_LENGTH, 0.1f);
    rig.ChangeStatic(333, in, 0.5f);
    rig.Render(2000);
    // Asleep within the pulse: nothing but the scheduled end is pending.
    EXPECT_EQ(rig.Module().routine, static_cast<ug_func>(&ug_base::SleepRoutine));
    const std::vector<float>& out = rig.Render(6000);
    EXPECT_EQ(out[332], 0.0f);
    EXPECT_EQ(out[333], 0.5f);
    EXPECT_EQ(out[333 + 4409], 0.5f);
    EXPECT_EQ(out[333 + 4410], 0.0f);
    EXPECT_EQ(rig.AnnouncedAt(333), ST_STATIC);
    EXPECT_EQ(rig.Announcements().back().time, 333 + 4410);
    EXPECT_TRUE(rig.Asleep());
}

}  // namespace
