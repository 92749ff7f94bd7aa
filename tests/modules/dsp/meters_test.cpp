// The meters' display values, sample by sample: when the LED lights and
// goes dark, the peak meter's level and fall, the volt meter's averages and
// report times, and that a large sub-block keeps the average stable.
#include "modules/dsp/ug_meters.h"
#include "tests/modules/dsp/measure_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using measure_rig::Changes;
using measure_rig::Rig;

constexpr int32_t kMeterPeriod = 44100 / 6;  // 7350

TEST(LedIndicator, LightsOnTheSampleAboveTheThresholdAndGoesDarkAfterAWholePeriodWithout) {
    struct Case {
        const char* name;
        float value;
        bool lights;
    };
    constexpr float kThreshold = 0.3333f;  // the plug's default, 3.333 V
    const Case cases[] = {{"3.4 V", 0.34f, true}, {"exactly the threshold", kThreshold, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<ug_led> rig;
        const float pulse = c.value;
        const int in = rig.AddInput(DT_AUDIO, ug_led::PN_SIGNAL_IN, 0.0f);
        rig.AddInput(DT_AUDIO, ug_led::PN_THRESHOLD, kThreshold);
        rig.SetRunning(in, [pulse](int32_t t) { return t == 1000 ? pulse : 0.0f; });
        const auto trace = rig.Trace<float>(3 * kMeterPeriod, [&] { return rig.Module().GetDisplayValue(); });
        const auto changes = Changes(trace);
        if (!c.lights) {
            for (float v : trace) EXPECT_EQ(v, 0.0f);
            continue;
        }
        // Dark from the first report, lit at sample 1000, kept through the
        // report at 7350 (the period that held the sample), dark at 14700.
        ASSERT_EQ(changes.size(), 3u);
        EXPECT_EQ(changes[0], (std::pair<int32_t, float>{0, 0.0f}));
        EXPECT_EQ(changes[1], (std::pair<int32_t, float>{1000, 100.0f}));
        EXPECT_EQ(changes[2], (std::pair<int32_t, float>{2 * kMeterPeriod, 0.0f}));
    }
}

TEST(LedIndicator, SleepsOnceAStillInputHasBeenReportedDarkAndWakesAtTheNextChange) {
    Rig<ug_led> rig(1);
    const int in = rig.AddInput(DT_AUDIO, ug_led::PN_SIGNAL_IN, 0.0f);
    rig.AddInput(DT_AUDIO, ug_led::PN_THRESHOLD, 0.3333f);
    rig.ChangeStatic(30000, in, 0.5f);
    rig.Run(3 * kMeterPeriod);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_FALSE(rig.Module().IsReporting());
    EXPECT_EQ(rig.Module().GetDisplayValue(), 0.0f);
    rig.Run(30000 - 3 * kMeterPeriod);
    EXPECT_EQ(rig.Module().GetDisplayValue(), 0.0f);
    rig.Run(1);  // sample 30000
    EXPECT_EQ(rig.Module().GetDisplayValue(), 100.0f);
    EXPECT_TRUE(rig.Module().IsReporting());
}

TEST(PeakMeter, ReadsTheLevelOfThePeakAndFallsTwentyPerReport) {
    struct Case {
        const char* name;
        int16_t response;
        float peak;
        float reading;
    };
    const Case cases[] = {{"5 V, decibel", ug_led::RESPONSE_DECIBEL, 0.5f, 90.0f},
                          {"10 V, decibel", ug_led::RESPONSE_DECIBEL, 1.0f, 96.7735f},
                          {"10 V, linear", ug_led::RESPONSE_LINEAR, 1.0f, 100.0f},
                          {"negative, decibel", ug_led::RESPONSE_DECIBEL, -0.5f, -100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<ug_peak_meter> rig;
        const int in = rig.AddInput(DT_AUDIO, ug_led::PN_SIGNAL_IN, c.peak);
        rig.AddInput(DT_ENUM, ug_led::PN_RESPONSE, c.response);
        rig.ChangeStatic(8000, in, 0.0f);
        const auto trace = rig.Trace<float>(20 * kMeterPeriod, [&] { return rig.Module().GetDisplayValue(); });
        if (c.peak <= 0.0f) {
            // Nothing to show: from the start value down by 20 per report
            // to the floor.
            EXPECT_EQ(trace[kMeterPeriod], -41.0f);
            EXPECT_EQ(trace.back(), -100.0f);
            continue;
        }
        // The first report (time 0) has seen no sample yet; the second shows
        // the peak and the one after still holds it.
        EXPECT_NEAR(trace[kMeterPeriod], c.reading, 1e-3f);
        EXPECT_NEAR(trace[2 * kMeterPeriod], c.reading, 1e-3f);
        if (c.response != ug_led::RESPONSE_DECIBEL) continue;
        // Then the silence: at most 20 down per report, changing only at
        // report times, down to the floor.
        for (const auto& [t, v] : Changes(trace)) {
            if (t <= 2 * kMeterPeriod) continue;
            EXPECT_EQ(t % kMeterPeriod, 0) << t;
            EXPECT_NEAR(v, std::max(c.reading - 20.0f * (t / kMeterPeriod - 2), -100.0f), 1e-3f) << t;
        }
        EXPECT_EQ(trace.back(), -100.0f);
    }
}

TEST(PeakMeter, HoldsTheTopOfASineThroughEachReportPeriod) {
    // A 5 V sine of period 44 samples reaches exactly its peak at t = 11.
    struct Case {
        int16_t response;
        float reading;
    };
    for (const Case c : {Case{ug_led::RESPONSE_DECIBEL, 90.0f}, Case{ug_led::RESPONSE_LINEAR, 50.0f}}) {
        SCOPED_TRACE(c.response);
        Rig<ug_peak_meter> rig(64);
        const int in = rig.AddInput(DT_AUDIO, ug_led::PN_SIGNAL_IN, 0.0f);
        rig.AddInput(DT_ENUM, ug_led::PN_RESPONSE, c.response);
        rig.SetRunning(in, [](int32_t t) { return 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * t / 44.0)); });
        rig.Run(kMeterPeriod + 1);  // the report at time 0 has seen nothing yet
        for (int report = 1; report <= 4; ++report) {
            rig.Run(kMeterPeriod);
            EXPECT_NEAR(rig.Module().GetDisplayValue(), c.reading, 1e-3f) << report;
        }
    }
}

TEST(VoltMeter, AveragesWithATimeConstantOfAThousandSamples) {
    // DC: a constant 5 V reaches 1 - 1/e of its value after about 1000
    // samples and settles on it; AC RMS: a 5 V square's mean square.
    struct Case {
        const char* name;
        int16_t mode;
        module_rig::Signal signal;
        float after_1000;
        float settled;
    };
    const Case cases[] = {
        {"DC", ug_volt_meter::MODE_DC, [](int32_t) { return 0.5f; }, 0.5f * (1.0f - std::exp(-1.0f)), 0.5f},
        {"AC RMS", ug_volt_meter::MODE_AC_RMS, [](int32_t t) { return (t / 50) % 2 ? 0.5f : -0.5f; },
         0.25f * (1.0f - std::exp(-1.0f)), 0.25f},
        // A 5 V sine: 3.54 V RMS, mean square 0.125.
        {"AC RMS, sine", ug_volt_meter::MODE_AC_RMS,
         [](int32_t t) { return 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * t / 40.0)); },
         0.125f * (1.0f - std::exp(-1.0f)), 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<ug_volt_meter> rig(40);
        const int in = rig.AddInput(DT_AUDIO, ug_volt_meter::PN_SIGNAL_IN, 0.0f);
        rig.AddInput(DT_ENUM, ug_volt_meter::PN_MODE, c.mode);
        rig.SetRunning(in, c.signal);
        rig.Run(1000);
        EXPECT_NEAR(rig.Module().GetAverage(), c.after_1000, 0.01f);
        rig.Run(3 * 22050);
        // (The mean square of a sine ripples at twice its frequency.)
        EXPECT_NEAR(rig.Module().GetDisplayValue(), c.settled, 5e-4f);
    }
}

TEST(VoltMeter, ReportsTwiceOrFiveTimesASecond) {
    struct Case {
        int16_t rate;  // "Update Rate" (0: the default)
        int32_t interval;
    };
    for (const Case c : {Case{0, 22050}, Case{2, 22050}, Case{5, 8820}}) {
        SCOPED_TRACE(c.rate);
        Rig<ug_volt_meter> rig;
        const int in = rig.AddInput(DT_AUDIO, ug_volt_meter::PN_SIGNAL_IN, 0.0f);
        rig.AddInput(DT_ENUM, ug_volt_meter::PN_UPDATE_RATE, c.rate);
        rig.SetRunning(in, [](int32_t t) { return 0.3f + 0.1f * std::sin(0.01f * t); });
        const auto trace = rig.Trace<float>(3 * c.interval + 10, [&] { return rig.Module().GetDisplayValue(); });
        std::vector<int32_t> times;
        for (const auto& change : Changes(trace)) times.push_back(change.first);
        EXPECT_EQ(times, (std::vector<int32_t>{0, c.interval, 2 * c.interval, 3 * c.interval}));
    }
}

TEST(VoltMeter, StaysStableOnSubBlocksAboveAThousandSamples) {
    // A prime host block size gives a sub-block of its own size.
    Rig<ug_volt_meter> rig(2003);
    ASSERT_GT(rig.master.GetBlockSize(), 1000);
    rig.AddInput(DT_AUDIO, ug_volt_meter::PN_SIGNAL_IN, 0.5f);
    rig.Run(20 * 2003);
    EXPECT_NEAR(rig.Module().GetAverage(), 0.5f, 1e-4f);
}

TEST(VoltMeter, PublishesANotANumberOnceThenStartsAgainFromZero) {
    Rig<ug_volt_meter> rig(64);
    const int in = rig.AddInput(DT_AUDIO, ug_volt_meter::PN_SIGNAL_IN, 0.0f);
    rig.SetRunning(in, [](int32_t t) { return t < 100 ? NAN : 0.5f; });
    rig.Run(22050 + 64);
    EXPECT_TRUE(std::isnan(rig.Module().GetDisplayValue()));
    rig.Run(22050);
    EXPECT_TRUE(std::isfinite(rig.Module().GetAverage()));
    rig.Run(22050);
    EXPECT_NEAR(rig.Module().GetDisplayValue(), 0.5f, 0.01f);
}

}  // namespace
