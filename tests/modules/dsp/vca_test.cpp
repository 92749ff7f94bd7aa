// The "VCA": its four response curves measured on rendered samples against
// the curve formulas computed here, the shared tables behind a running
// Volume, the switch to direct computation above 10 V, silence at and below
// 0 V, the static and running input combinations with the output states they
// announce, sleeping and waking, polyphony and the plug list.
#include "modules/dsp/ug_vca.h"

#include "docmodel/module_catalogue.h"
#include "docmodel/module_info.h"
#include "engine/lookup_table.h"
#include "tests/modules/dsp/vca_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace vca_rig;

constexpr int16_t kOld = ug_vca::RC_DECIBEL_OLD;
constexpr int16_t kExp = ug_vca::RC_EXPONENTIAL;
constexpr int16_t kLin = ug_vca::RC_LINEAR;
constexpr int16_t kDb = ug_vca::RC_DECIBEL;
constexpr int16_t kCurves[] = {kOld, kExp, kLin, kDb};
constexpr int16_t kTableCurves[] = {kOld, kExp, kDb};

const char* CurveName(int16_t c) {
    switch (c) {
    case kOld: return "Decibel (old)";
    case kExp: return "Exponential";
    case kLin: return "Linear";
    case kDb: return "Decibel";
    default: return "?";
    }
}

// ---------------------------------------------------------------------------
// The curves, computed independently in double precision.

// The curve's formula without the fade below 10 mV.
double CurveFormula(int16_t curve, double v) {
    const double c = v - 1.0;
    switch (curve) {
    case kOld: {
        double d = 5.0 * c;
        if (d < -4.0) d = (d + 4.0) * 3.0 - 4.0;
        return std::pow(10.0, d);
    }
    case kLin: return v;
    case kDb: {
        double e = c * 3.8888888;
        if (e < -3.5) e = (e + 3.5) * 2.0 - 3.5;
        return std::pow(10.0, e / 2.0);
    }
    default: return 1.0 - (1.0 - std::exp(-3.0 * (1.0 - v))) / (1.0 - std::exp(-3.0));
    }
}

// The gain for a static Volume: silence at and below 0, faded below 0.001.
double StaticGain(int16_t curve, double v) {
    if (!(v > 0.0)) return 0.0;
    double g = CurveFormula(curve, v);
    if (v < 0.001) g *= v * 1000.0;
    return g;
}

// Table entry i of a curve (entry i is Volume i/512; the decibel tables
// start with silence).
double TableEntry(int16_t curve, int i) {
    if (i == 0 && curve != kExp) return 0.0;
    return CurveFormula(curve, i / 512.0);
}

// A running Volume: the table read with linear interpolation up to 10 V,
// the formula above; Linear is the volume itself, never below 0.
double RunningGain(int16_t curve, float v) {
    if (curve == kLin) return v > 0.0f ? v : 0.0;
    if (v > 1.0f) return StaticGain(curve, v);
    const double p = v > 0.0f ? 512.0 * v : 0.0;
    const int i0 = static_cast<int>(p);
    const double a = static_cast<float>(TableEntry(curve, i0));
    const double b = static_cast<float>(TableEntry(curve, i0 + 1));
    return a + (b - a) * (p - i0);
}

// The accuracy the float module reaches against these references.
double Tol(double expected) { return 2e-6 * std::fabs(expected) + 1e-12; }

// ---------------------------------------------------------------------------
// Rendering helpers

// The gain the VCA applies, measured on rendered samples: Signal 5 V (0.5)
// static, or running at the same value; Volume static or running at v.
double MeasureGain(int16_t curve, float v, bool volume_runs, bool signal_runs = false) {
    Rig rig(64);
    rig.SetStatic(CURVE, curve);
    if (volume_runs)
        rig.SetRunning(VOLUME, [v](int32_t) { return v; });
    else
        rig.SetStatic(VOLUME, v);
    if (signal_runs)
        rig.SetRunning(SIGNAL, [](int32_t) { return 0.5f; });
    else
        rig.SetStatic(SIGNAL, 0.5f);
    const std::vector<float>& out = rig.Render(192);
    return out[150] * 2.0;
}

float TestSignal(int32_t t) { return 0.6f * static_cast<float>(std::sin(2.0 * std::numbers::pi * t / 97.0)) + 0.05f; }

// ---------------------------------------------------------------------------
// Curves

TEST(VcaCurves, KnownGainsAtStaticAndRunningVolume) {
    struct Case {
        float volume;
        double gains[4];  // Decibel (old), Exponential, Linear, Decibel
    } cases[] = {
        {1.0f, {1.0, 1.0, 1.0, 1.0}},
        {0.8f, {0.1, 0.525171, 0.8, 0.408424}},
        {0.5f, {0.003162, 0.182426, 0.5, 0.106605}},
        {0.2f, {0.0001, 0.043075, 0.2, 0.027826}},
        {1.2f, {10.0, 1.865194, 1.2, 2.448437}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            const int16_t curve = kCurves[k];
            SCOPED_TRACE(testing::Message() << CurveName(curve) << " at " << c.volume * 10.0f << " V");
            // Static Volume: the formula, to the six digits given.
            const double s = MeasureGain(curve, c.volume, false);
            EXPECT_NEAR(s, c.gains[k], 1e-6 + 1e-6 * c.gains[k]);
            EXPECT_NEAR(s, StaticGain(curve, c.volume), Tol(s));
            // A running Signal goes through the per-sample scaling: the same gain.
            EXPECT_NEAR(MeasureGain(curve, c.volume, false, true), s, Tol(s));
            // Running Volume: the table (within its interpolation error),
            // the formula above 10 V.
            const double r = MeasureGain(curve, c.volume, true);
            EXPECT_NEAR(r, RunningGain(curve, c.volume), Tol(r));
            EXPECT_NEAR(r, c.gains[k], 1e-3 * c.gains[k] + 1e-6);
        }
    }
}

TEST(VcaCurves, RunningVolumeReadsTheTablesBetweenTheirEntries) {
    // Volumes on table entries, halfway between entries and at odd
    // fractions, across the whole 0..10 V range.
    std::vector<float> volumes;
    for (int i : {0, 1, 2, 3, 50, 100, 101, 204, 255, 256, 300, 409, 460, 510, 511, 512}) {
        volumes.push_back(static_cast<float>(i) / 512.0f);
        if (i < 512) volumes.push_back((static_cast<float>(i) + 0.5f) / 512.0f);
        if (i < 512) volumes.push_back((static_cast<float>(i) + 0.125f) / 512.0f);
    }
    for (float v : {0.3f, 0.7f, 0.05f, 0.001f, 0.0005f, 0.999f}) volumes.push_back(v);
    const auto n = static_cast<int32_t>(volumes.size());

    for (int16_t curve : kCurves) {
        SCOPED_TRACE(CurveName(curve));
        Rig rig(128);
        rig.SetStatic(CURVE, curve);
        rig.SetStatic(SIGNAL, 0.5f);
        rig.SetRunning(VOLUME, [&volumes, n](int32_t t) { return volumes[static_cast<size_t>(t % n)]; });
        const std::vector<float>& out = rig.Render(n);
        EXPECT_EQ(rig.AnnouncedAt(0), ST_RUN);
        for (int32_t t = 0; t < n; ++t) {
            const float v = volumes[static_cast<size_t>(t)];
            SCOPED_TRACE(v);
            const double g = out[static_cast<size_t>(t)] * 2.0;
            EXPECT_NEAR(g, RunningGain(curve, v), Tol(RunningGain(curve, v)));
        }
    }
}

TEST(VcaCurves, TableReadsDifferFromTheFormulaWhereTheCurveBends) {
    // Halfway between two entries linear interpolation overshoots a convex
    // curve by a measurable amount: proof that the table, not the formula,
    // serves a running Volume below 10 V. A static Volume uses the formula.
    struct Case {
        int16_t curve;
        float volume;
    } cases[] = {
        {kOld, 100.5f / 512.0f},  // below -40 dB, three times as steep
        {kOld, 460.5f / 512.0f},
        {kDb, 30.5f / 512.0f},  // below -35 dB, twice as steep
        {kDb, 400.5f / 512.0f},
        {kExp, 510.5f / 512.0f},  // the exponential bends most near 10 V
    };
    auto tight = [](double x) { return 5e-7 * std::fabs(x) + 1e-12; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CurveName(c.curve) << " at " << c.volume);
        const double formula = StaticGain(c.curve, c.volume);
        const double table = RunningGain(c.curve, c.volume);
        ASSERT_GT(table - formula, 4.0 * tight(table));
        EXPECT_NEAR(MeasureGain(c.curve, c.volume, true), table, tight(table));
        EXPECT_NEAR(MeasureGain(c.curve, c.volume, false), formula, tight(formula));
    }
}

TEST(VcaCurves, AboveTenVoltsTheCurveIsComputedNotRead) {
    // 10 V reads entry 512 (unity); just above it, where entries 512 and 513
    // would give a different value, the formula is used.
    const float just_above = 1.0f + 1.0f / 1024.0f;
    for (int16_t curve : kCurves) {
        SCOPED_TRACE(CurveName(curve));
        EXPECT_EQ(MeasureGain(curve, 1.0f, true), 1.0);
        const double formula = CurveFormula(curve, just_above);
        EXPECT_NEAR(MeasureGain(curve, just_above, true), formula, 3e-7 * formula);
        if (curve != kLin) {
            const double interpolated = (TableEntry(curve, 512) + TableEntry(curve, 513)) / 2.0;
            EXPECT_GT(std::fabs(interpolated - formula), 2e-6);
        }
        // Far above: 30 V.
        EXPECT_NEAR(MeasureGain(curve, 3.0f, true), CurveFormula(curve, 3.0), 2e-6 * CurveFormula(curve, 3.0));
        EXPECT_NEAR(MeasureGain(curve, 3.0f, false), CurveFormula(curve, 3.0), 2e-6 * CurveFormula(curve, 3.0));
    }
}

TEST(VcaCurves, ZeroAndNegativeVolumeAreSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int16_t curve : kCurves) {
        SCOPED_TRACE(CurveName(curve));
        for (float v : {0.0f, -0.0001f, -0.3f, -1.5f, nan}) {
            SCOPED_TRACE(v);
            EXPECT_EQ(MeasureGain(curve, v, false), 0.0);
            EXPECT_EQ(MeasureGain(curve, v, false, true), 0.0);
            EXPECT_EQ(MeasureGain(curve, v, true), 0.0);
            EXPECT_EQ(MeasureGain(curve, v, true, true), 0.0);
        }
    }
}

TEST(VcaCurves, StaticVolumeBelowTenMillivoltsFadesToSilence) {
    // The static gain is multiplied by v x 1000 below 0.001; a running
    // Volume reads the tables (or the volume itself) without that fade.
    for (int16_t curve : kCurves) {
        SCOPED_TRACE(CurveName(curve));
        for (float v : {0.0005f, 0.0001f, 0.00099f}) {
            SCOPED_TRACE(v);
            const double faded = CurveFormula(curve, v) * v * 1000.0;
            EXPECT_NEAR(MeasureGain(curve, v, false), faded, Tol(faded));
            EXPECT_NEAR(MeasureGain(curve, v, true), RunningGain(curve, v), Tol(RunningGain(curve, v)));
        }
    }
    EXPECT_NEAR(MeasureGain(kLin, 0.0005f, false), 0.00025, 1e-10);
    EXPECT_NEAR(MeasureGain(kLin, 0.0005f, true), 0.0005, 1e-10);
    // At 0.001 the fade has ended.
    EXPECT_NEAR(MeasureGain(kExp, 0.001f, false), CurveFormula(kExp, 0.001f), Tol(CurveFormula(kExp, 0.001f)));
}

TEST(VcaCurves, ACurveValueOutsideTheListPlaysExponential) {
    for (int16_t curve : {int16_t{4}, int16_t{-1}, int16_t{100}}) {
        SCOPED_TRACE(curve);
        EXPECT_NEAR(MeasureGain(curve, 0.8f, false), 0.525171, 1e-6);
        EXPECT_NEAR(MeasureGain(curve, 0.3f, true), RunningGain(kExp, 0.3f), Tol(RunningGain(kExp, 0.3f)));
    }
}

// ---------------------------------------------------------------------------
// Shared tables

TEST(VcaTables, SharedTablesHoldTheCurvesAtEveryEntry) {
    ULookup* db = nullptr;
    ULookup* old_db = nullptr;
    BuildDbCurveTable(nullptr, &db);
    BuildOldDbCurveTable(nullptr, &old_db);
    Rig rig(64);
    rig.Render(64);
    const ULookup* exp = rig.vca.exp_table;
    struct Case {
        const char* name;
        const ULookup* table;
        int16_t curve;
    } cases[] = {
        {"db Curve", db, kDb},
        {"db Curve - old", old_db, kOld},
        {"UVCA Trunc Exp Curve", exp, kExp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.table, nullptr);
        ASSERT_EQ(c.table->size, 514);
        EXPECT_EQ(c.table->filled.load(), 1);
        EXPECT_EQ(c.table->GetValue(0), 0.0f);
        for (int i = 0; i < 514; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.table->GetValue(i), TableEntry(c.curve, i), 1e-7 * TableEntry(c.curve, i));
        }
        EXPECT_EQ(c.table->GetValue(512), 1.0f);
        // One table for every sample rate, shared by name.
        ULookup* again = nullptr;
        LookupFillLock lock = GetSharedLookupTable(c.name, &again, -1);
        EXPECT_FALSE(lock.MustFill());
        EXPECT_EQ(again, c.table);
    }
    // Every VCA uses the same tables, whatever the rate.
    Rig other(64, 96000.0f);
    other.Render(64);
    EXPECT_EQ(other.vca.exp_table, exp);
    EXPECT_EQ(other.vca.db_table, db);
    EXPECT_EQ(other.vca.old_db_table, old_db);
    // The builders hand out the same table again.
    ULookup* db2 = nullptr;
    BuildDbCurveTable(&rig.vca, &db2);
    EXPECT_EQ(db2, db);
}

// ---------------------------------------------------------------------------
// Input states, routines and sleeping

TEST(VcaStates, InputCombinationsGiveTheirOutputAndState) {
    const float g8 = static_cast<float>(StaticGain(kExp, 0.8f));
    auto ramp = [](int32_t t) { return static_cast<float>(t % 200) / 200.0f; };  // 0 .. 10 V
    struct Case {
        const char* name;
        bool signal_runs;
        float signal;  // when static
        bool volume_runs;
        float volume;  // when static
        state_type state;
        bool sleeps;
    } cases[] = {
        {"both static", false, 0.5f, false, 0.8f, ST_STATIC, true},
        {"signal runs, volume static", true, 0.0f, false, 0.8f, ST_RUN, false},
        {"signal static, volume runs", false, 0.5f, true, 0.0f, ST_RUN, false},
        {"both run", true, 0.0f, true, 0.0f, ST_RUN, false},
        {"signal static at 0, volume runs", false, 0.0f, true, 0.0f, ST_STATIC, true},
        {"signal static at 0, volume static", false, 0.0f, false, 0.8f, ST_STATIC, true},
        {"signal runs, volume static at 0", true, 0.0f, false, 0.0f, ST_STATIC, true},
        {"signal runs, volume static below 0", true, 0.0f, false, -0.2f, ST_STATIC, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(64);
        if (c.signal_runs)
            rig.SetRunning(SIGNAL, TestSignal);
        else
            rig.SetStatic(SIGNAL, c.signal);
        if (c.volume_runs)
            rig.SetRunning(VOLUME, ramp);
        else
            rig.SetStatic(VOLUME, c.volume);
        const std::vector<float>& out = rig.Render(1024);
        EXPECT_EQ(rig.AnnouncedAt(0), c.state);
        EXPECT_TRUE(rig.Later().empty());
        EXPECT_EQ(rig.VcaAsleep(), c.sleeps);
        for (int32_t t = 0; t < 1024; ++t) {
            const float sig = c.signal_runs ? TestSignal(t) : c.signal;
            const double g = c.volume_runs ? RunningGain(kExp, ramp(t)) : StaticGain(kExp, c.volume);
            const double expected = g * sig;
            ASSERT_NEAR(out[static_cast<size_t>(t)], expected, Tol(expected) + 1e-7 * std::fabs(g)) << "t " << t;
        }
        if (!c.signal_runs && !c.volume_runs && c.signal != 0.0f) {
            EXPECT_EQ(out[0], 0.5f * g8);
        }
    }
}

TEST(VcaStates, StaticOutputIsHeldForOneCountdownThenTheModuleSleeps) {
    Rig rig(64);  // sub-block of 64 samples
    rig.SetStatic(SIGNAL, 0.5f);
    rig.SetStatic(VOLUME, 0.5f);
    rig.Render(1);
    EXPECT_FALSE(rig.VcaAsleep());
    rig.Render(63);
    EXPECT_FALSE(rig.VcaAsleep());
    rig.Render(64);
    EXPECT_TRUE(rig.VcaAsleep());
    // Asleep, it keeps its block: the output holds the value.
    const std::vector<float>& out = rig.Render(512);
    const float held = static_cast<float>(0.5 * StaticGain(kExp, 0.5f));
    EXPECT_NEAR(out[0], held, Tol(held));
    for (float s : out) EXPECT_EQ(s, out[0]);
}

TEST(VcaStates, AVolumeChangeWakesTheModuleAtItsSample) {
    for (int32_t host_block : {64, 512, 100}) {
        SCOPED_TRACE(host_block);
        Rig rig(host_block);
        rig.SetStatic(SIGNAL, 0.5f);
        rig.SetStatic(VOLUME, 0.8f);
        rig.ChangeStatic(1037, VOLUME, 0.5f);
        rig.ChangeStatic(2500, VOLUME, 0.0f);
        rig.Render(1000);
        EXPECT_TRUE(rig.VcaAsleep());
        const std::vector<float>& out = rig.Render(3000);
        const float before = out[1036];
        EXPECT_NEAR(before, 0.5 * StaticGain(kExp, 0.8f), Tol(before));
        EXPECT_NEAR(out[1037], 0.5 * StaticGain(kExp, 0.5f), Tol(out[1037]));
        for (int32_t t = 1037; t < 2500; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], out[1037]) << "t " << t;
        for (int32_t t = 2500; t < 4000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << "t " << t;
        EXPECT_TRUE(rig.VcaAsleep());
        const auto later = rig.Later();
        ASSERT_EQ(later.size(), 2u);
        EXPECT_EQ(later[0].time, 1037);
        EXPECT_EQ(later[0].state, ST_STATIC);
        EXPECT_EQ(later[0].value, out[1037]);
        EXPECT_EQ(later[1].time, 2500);
        EXPECT_EQ(later[1].state, ST_STATIC);
        EXPECT_EQ(later[1].value, 0.0f);
    }
}

TEST(VcaStates, RunningVolumeThatStopsLeavesTheGainOfItsLastValue) {
    // Volume runs as a ramp, then holds 0.7 from sample 300 (Signal runs):
    // the output follows the table up to 299 and the formula's gain for 0.7
    // from 300 on.
    for (int16_t curve : kCurves) {
        SCOPED_TRACE(CurveName(curve));
        Rig rig(128);
        rig.SetStatic(CURVE, curve);
        rig.SetRunning(SIGNAL, TestSignal);
        auto ramp = [](int32_t t) { return static_cast<float>(t) / 400.0f; };
        rig.SetRunning(VOLUME, ramp);
        rig.ChangeStatic(300, VOLUME, 0.7f);
        const std::vector<float>& out = rig.Render(600);
        for (int32_t t = 0; t < 600; ++t) {
            const double g = t < 300 ? RunningGain(curve, ramp(t)) : StaticGain(curve, 0.7f);
            const double expected = g * TestSignal(t);
            ASSERT_NEAR(out[static_cast<size_t>(t)], expected, Tol(expected) + 1e-7 * g) << "t " << t;
        }
        EXPECT_EQ(rig.AnnouncedAt(0), ST_RUN);
        EXPECT_EQ(rig.AnnouncedAt(599), ST_RUN);
        EXPECT_FALSE(rig.VcaAsleep());
    }
}

TEST(VcaStates, SignalStaticAtZeroSilencesWhateverVolumeDoes) {
    // Signal runs, then holds exactly 0 from 200 while Volume keeps running
    // (above 10 V too): the output goes static at 200 and the module sleeps.
    Rig rig(64);
    rig.SetRunning(SIGNAL, TestSignal);
    rig.SetRunning(VOLUME, [](int32_t t) { return 1.5f * static_cast<float>(t % 50) / 50.0f; });
    rig.ChangeStatic(200, SIGNAL, 0.0f);
    rig.ChangeRunning(700, SIGNAL, TestSignal);
    const std::vector<float>& out = rig.Render(1000);
    for (int32_t t = 200; t < 700; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << "t " << t;
    EXPECT_NE(out[199], 0.0f);
    EXPECT_NE(out[701], 0.0f);
    EXPECT_EQ(rig.AnnouncedAt(0), ST_RUN);
    const auto later = rig.Later();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].time, 200);
    EXPECT_EQ(later[0].state, ST_STATIC);
    EXPECT_EQ(later[1].time, 700);
    EXPECT_EQ(later[1].state, ST_RUN);

    Rig sleeper(64);
    sleeper.SetRunning(SIGNAL, TestSignal);
    sleeper.SetRunning(VOLUME, [](int32_t t) { return static_cast<float>(t % 50) / 50.0f; });
    sleeper.ChangeStatic(200, SIGNAL, 0.0f);
    sleeper.Render(400);
    EXPECT_TRUE(sleeper.VcaAsleep());
}

TEST(VcaStates, LinearCurveWithRunningNegativeVolumeGivesZero) {
    Rig rig(64);
    rig.SetStatic(CURVE, kLin);
    rig.SetRunning(SIGNAL, TestSignal);
    // Volume swings -10 V .. +15 V.
    auto vol = [](int32_t t) { return -1.0f + 2.5f * static_cast<float>(t % 100) / 100.0f; };
    rig.SetRunning(VOLUME, vol);
    const std::vector<float>& out = rig.Render(300);
    for (int32_t t = 0; t < 300; ++t) {
        const float v = vol(t);
        const float expected = v > 0.0f ? TestSignal(t) * v : 0.0f;
        ASSERT_EQ(out[static_cast<size_t>(t)], expected) << "t " << t;
    }
    // A static negative Volume on Linear: silence as well.
    EXPECT_EQ(MeasureGain(kLin, -0.4f, false, true), 0.0);
}

TEST(VcaStates, CurveChangesTakeEffectAtTheirSample) {
    // Signal runs, Volume static 8 V: Exponential, Decibel from 256, Linear
    // from 512, Decibel (old) from 700.
    Rig rig(128);
    rig.SetRunning(SIGNAL, TestSignal);
    rig.SetStatic(VOLUME, 0.8f);
    rig.ChangeStatic(256, CURVE, kDb);
    rig.ChangeStatic(512, CURVE, kLin);
    rig.ChangeStatic(700, CURVE, kOld);
    const std::vector<float>& out = rig.Render(900);
    for (int32_t t = 0; t < 900; ++t) {
        const int16_t curve = t < 256 ? kExp : t < 512 ? kDb : t < 700 ? kLin : kOld;
        const double expected = StaticGain(curve, 0.8f) * TestSignal(t);
        ASSERT_NEAR(out[static_cast<size_t>(t)], expected, Tol(expected) + 1e-8) << "t " << t;
    }
}

TEST(VcaStates, CurveChangesWithRunningVolumeSwitchTables) {
    // Starting on Linear (no table yet), then each table curve in turn.
    Rig rig(64);
    rig.SetStatic(CURVE, kLin);
    rig.SetStatic(SIGNAL, 0.5f);
    auto vol = [](int32_t t) { return 1.2f * static_cast<float>(t % 64) / 64.0f; };
    rig.SetRunning(VOLUME, vol);
    rig.ChangeStatic(130, CURVE, kDb);
    rig.ChangeStatic(260, CURVE, kOld);
    rig.ChangeStatic(390, CURVE, kExp);
    const std::vector<float>& out = rig.Render(520);
    for (int32_t t = 0; t < 520; ++t) {
        const int16_t curve = t < 130 ? kLin : t < 260 ? kDb : t < 390 ? kOld : kExp;
        const double expected = RunningGain(curve, vol(t)) * 0.5;
        ASSERT_NEAR(out[static_cast<size_t>(t)], expected, Tol(expected)) << "t " << t;
    }
}

TEST(VcaStates, CurveChangeOfAStaticOutputIsAnnounced) {
    // Both inputs static, the module asleep: a new curve wakes it, the held
    // value changes at the change's sample and receivers are told.
    Rig rig(64);
    rig.SetStatic(SIGNAL, 0.5f);
    rig.SetStatic(VOLUME, 0.8f);
    rig.ChangeStatic(1000, CURVE, kDb);
    rig.Render(900);
    EXPECT_TRUE(rig.VcaAsleep());
    const std::vector<float>& out = rig.Render(1100);
    EXPECT_NEAR(out[999], 0.5 * StaticGain(kExp, 0.8f), Tol(out[999]));
    EXPECT_NEAR(out[1000], 0.5 * StaticGain(kDb, 0.8f), Tol(out[1000]));
    for (int32_t t = 1000; t < 2000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], out[1000]) << "t " << t;
    const auto later = rig.Later();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].time, 1000);
    EXPECT_EQ(later[0].state, ST_STATIC);
    EXPECT_EQ(later[0].value, out[1000]);
    EXPECT_TRUE(rig.VcaAsleep());
}

// ---------------------------------------------------------------------------
// Polyphony and plugs

TEST(VcaModule, PolyphonicOnlyWhenSignalAndVolumeBothAre) {
    struct Case {
        bool signal, volume, curve, output;
        bool expected;
    } cases[] = {
        {true, true, false, false, true},   {true, false, false, false, false}, {false, true, false, false, false},
        {false, false, true, true, false},  {true, false, true, false, false},  {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        ug_vca vca;
        vca.CreateDescribedPlugs();
        const bool marks[] = {c.signal, c.volume, c.output, c.curve};
        for (int32_t i = 0; i < 4; ++i)
            if (marks[i]) vca.GetPlug(i)->plug_flags |= UPF_POLY_MARK | UPF_POLY_PASSES;
        EXPECT_EQ(vca.HasPolyphonicInput(), c.expected) << c.signal << c.volume << c.curve << c.output;
    }
}

void ExpectVcaPlugList(const InterfaceObjectArray& plugs) {
    struct Row {
        const char* name;
        int32_t direction, datatype;
        const char* def;
        const char* list;
        int32_t flags;
        const char* help;
    } rows[] = {
        {"Signal", DR_IN, DT_AUDIO, "0", "", 0x200,
         "The 2 inputs are Multiplied (Ring Modulated). Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / "
         "10 "},
        {"Volume", DR_IN, DT_AUDIO, "8", "", 0x1, ""},
        {"Output", DR_OUT, DT_AUDIO, "0", "", 0, ""},
        {"Response Curve", DR_IN, DT_ENUM, "1", "Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
         "In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)"},
    };
    ASSERT_EQ(plugs.GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        const InterfaceObject& p = plugs[i];
        EXPECT_EQ(p.GetName(), rows[i].name);
        EXPECT_EQ(p.GetDirection(), rows[i].direction);
        EXPECT_EQ(p.GetDatatype(), rows[i].datatype);
        EXPECT_EQ(p.GetDefaultValue(), rows[i].def);
        EXPECT_EQ(p.GetMetadata(), rows[i].list);
        EXPECT_EQ(p.GetFlags(), rows[i].flags);
        EXPECT_EQ(p.GetHelp(), rows[i].help);
    }
}

TEST(VcaModule, PlugsMatchTheCatalogueRow) {
    ug_vca vca;
    InterfaceObjectArray plugs;
    vca.DescribePlugs(plugs);
    ExpectVcaPlugList(plugs);
    // "Response Curve" sets the module's curve variable.
    EXPECT_EQ(plugs[ug_vca::PN_RESPONSE_CURVE].GetParameterMember(), &vca.response_curve);
    EXPECT_EQ(vca.response_curve, ug_vca::RC_EXPONENTIAL);

    // "VCA" is entry 13 of the built-in table, flags 0x100, with no DSP
    // factory of its own: LookUpVcaFactories gives it, and the descriptor
    // made from the row lists the plugs the DSP object describes.
    ASSERT_GT(GetBuiltInModuleCount(), 13);
    const BuiltInModuleEntry& row = GetBuiltInModuleTable()[13];
    EXPECT_STREQ(row.id, "VCA");
    EXPECT_EQ(row.flags, 0x100);
    DocumentFactory document = row.documentFactory;
    DspFactory dsp = row.dspFactory;
    LookUpVcaFactories(row.id, &document, &dsp);
    EXPECT_EQ(dsp, &ug_vca::CreateObject);
    EXPECT_EQ(document, row.documentFactory);
    Module_Info info(row.id, "", row.nameStringId, row.groupStringId, document, dsp, row.flags, "", 13);
    ExpectVcaPlugList(info.GetPlugList());
    std::unique_ptr<ug_base> made(info.CreateDspObject());
    EXPECT_NE(dynamic_cast<ug_vca*>(made.get()), nullptr);
}

TEST(VcaModule, FactoryLookupFillsOnlyAnEmptyVcaSlot) {
    DspFactory dsp = nullptr;
    LookUpVcaFactories("Oscillator", nullptr, &dsp);
    EXPECT_EQ(dsp, nullptr);
    LookUpVcaFactories("vca", nullptr, &dsp);
    EXPECT_EQ(dsp, nullptr);
    DspFactory other = [] { return static_cast<ug_base*>(nullptr); };
    dsp = other;
    LookUpVcaFactories("VCA", nullptr, &dsp);
    EXPECT_EQ(dsp, other);
    std::unique_ptr<ug_base> made(ug_vca::CreateObject());
    std::unique_ptr<ug_base> fresh(made->Create());
    EXPECT_NE(dynamic_cast<ug_vca*>(fresh.get()), nullptr);
}

}  // namespace
