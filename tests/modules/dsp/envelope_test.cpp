// The envelopes ("ADSR", "8 Stage Env") measured on their rendered samples:
// segment lengths from the rate voltages against the full-scale time
// 2^((V x 1200 - 8000) / 1200) s computed here, levels, gate edges in every
// segment, retriggering, note cuts, running inputs, sleeping when idle, at
// several sample rates and host block sizes; their plug lists; their
// factories; their listing with a voice's note source.
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "engine/ug_container.h"
#include "engine/voice.h"
#include "modules/dsp/ug_adsr.h"
#include "modules/dsp/ug_env_8_stage.h"
#include "modules/dsp/ug_env_note_source.h"
#include "tests/modules/dsp/envelope_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using env_rig::Rig;
using module_rig::ExpectPlugs;
using module_rig::PlugRow;
using AdsrRig = Rig<ug_adsr>;
using StageRig = Rig<ug_8_stage>;

// The envelopes' factories, as the lead's registration will install them
// (adding the same lookup twice keeps one).
class EnvelopeFactories : public ::testing::Environment {
public:
    void SetUp() override { AddModuleFactoryLookup(&LookUpEnvelopeFactories); }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EnvelopeFactories);

// ---------------------------------------------------------------------------
// The timing formulas, computed independently of the module.

// Seconds for a full-scale (0 to 10 V) change at a rate of `volts`.
double FullScaleSeconds(double volts) { return std::pow(2.0, (volts * 1200.0 - 8000.0) / 1200.0); }
// Level change (1.0 = 10 V) per sample.
double StepOf(double volts, double fs) { return 1.0 / (FullScaleSeconds(volts) * fs); }
// Samples of a straight segment over `distance` (in units of 10 V): the
// quotient cut to an integer, at least 1.
int32_t LinearSamples(double distance, double step) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::trunc(std::fabs(distance) / step)));
}
// A case whose quotient lies too near an integer would test float rounding,
// not the rule.
void ExpectClearOfInteger(double distance, double step) {
    const double q = std::fabs(distance) / step;
    const double f = q - std::floor(q);
    EXPECT_TRUE(q < 0.5 || (f > 0.01 && f < 0.99)) << "ambiguous case, quotient " << q;
}
float V(double volts) { return static_cast<float>(volts * 0.1); }

// Checks a straight segment of the output that starts at sample `start` at
// level `from` and ends on `to` (both 1.0 = 10 V), times the static overall
// level `ol`; returns its length in samples.
int32_t ExpectSegment(const std::vector<float>& out, int32_t start, double from, float to, double step, float ol) {
    const int32_t n = LinearSamples(to - from, step);
    ExpectClearOfInteger(to - from, step);
    const double dir = to >= from ? 1.0 : -1.0;
    const size_t s = static_cast<size_t>(start);
    if (s + static_cast<size_t>(n) > out.size()) {
        ADD_FAILURE() << "segment at " << start << " of " << n << " samples runs past the rendered output";
        return n;
    }
    EXPECT_NEAR(out[s], ol * (from + dir * step), 1e-4) << "first sample at " << start;
    // The last sample lies exactly on the target.
    EXPECT_EQ(out[s + static_cast<size_t>(n) - 1], to * ol) << "last sample at " << start + n - 1;
    if (n >= 2) {
        EXPECT_NE(out[s + static_cast<size_t>(n) - 2], to * ol) << "segment ends early, at " << start + n - 2;
        // Straight: every sample one step on from the one before.
        for (int32_t k = 1; k < n - 1; ++k)
            EXPECT_NEAR(out[s + static_cast<size_t>(k)] - out[s + static_cast<size_t>(k) - 1], ol * dir * step, 1e-5)
                << "at " << start + k;
    }
    return n;
}

bool Announced(const env_rig::Recorder& r, int32_t time, state_type state) {
    for (const auto& a : r.announcements)
        if (a.time == time && a.state == state) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Plugs and factories

const char* const kGateHelp = "Triggers the Attack phase when greater then 0 V ";
const char* const kLevelHelp = "Controls the overall output level.  Handy for adding Velocity sensitivity";

TEST(EnvelopePlugs, AdsrDescribesItsSevenPlugsInOrder) {
    ug_adsr adsr;
    ExpectPlugs(adsr, {
                          {"Gate", DR_IN, DT_AUDIO, "1", "", 1, kGateHelp},
                          {"Attack", DR_IN, DT_AUDIO, "0", "", 1,
                           "Controls the rate of the attack, 0 V is quickest, 10 V slowest"},
                          {"Decay", DR_IN, DT_AUDIO, "5", "", 1, "The Decay rate"},
                          {"Sustain", DR_IN, DT_AUDIO, "7", "", 1,
                           "The 'hold' level, while the gate is high (key is down)"},
                          {"Release", DR_IN, DT_AUDIO, "4", "", 1, "The Release rate"},
                          {"Overall Level", DR_IN, DT_AUDIO, "10", "", 1, kLevelHelp},
                          {"Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                      });
}

TEST(EnvelopePlugs, EightStageDescribesRateLevelPairsThenTheRest) {
    const char* rates[] = {"2", "5", "6", "3", "6", "6", "6", "6"};
    const char* levels[] = {"10", "6", "8", "2", "0", "0", "0", "0"};
    static const char* const kRateNames[] = {"Rate 0", "Rate 1", "Rate 2", "Rate 3",
                                             "Rate 4", "Rate 5", "Rate 6", "Rate 7"};
    static const char* const kLevelNames[] = {"Level 0", "Level 1", "Level 2", "Level 3",
                                              "Level 4", "Level 5", "Level 6", "Level 7"};
    std::vector<PlugRow> rows = {{"Gate", DR_IN, DT_AUDIO, "1", "", 1, kGateHelp}};
    for (int i = 0; i < 8; ++i) {
        rows.push_back({kRateNames[i], DR_IN, DT_AUDIO, rates[i], "", 1, "Segment rate ( 0 - fastest, 10 - slowest )"});
        rows.push_back({kLevelNames[i], DR_IN, DT_AUDIO, levels[i], "", 1, "End level    (0 - 10V)"});
    }
    rows.push_back({"Overall Level", DR_IN, DT_AUDIO, "10", "", 1, kLevelHelp});
    rows.push_back({"Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, ""});
    rows.push_back({"Sus Seg", DR_IN, DT_ENUM, "2", "None=10,0=0,1,2,3,4,5,6,7", 0,
                    "Which segment to 'hold' at until key is released"});
    rows.push_back({"End Seg", DR_IN, DT_ENUM, "4", "range 0,7", 0,
                    "Which segment to stop at, subsequent segments are ignored."});
    ug_8_stage env;
    ExpectPlugs(env, rows);
}

TEST(EnvelopeFactoriesLookup, FillsOnlyItsOwnIdsAndOnlyEmptySlots) {
    DspFactory dsp = nullptr;
    LookUpEnvelopeFactories("ADSR", nullptr, &dsp);
    ASSERT_NE(dsp, nullptr);
    std::unique_ptr<ug_base> adsr(dsp());
    EXPECT_NE(dynamic_cast<ug_adsr*>(adsr.get()), nullptr);

    dsp = nullptr;
    LookUpEnvelopeFactories("8 Stage Env", nullptr, &dsp);
    ASSERT_NE(dsp, nullptr);
    std::unique_ptr<ug_base> stage(dsp());
    EXPECT_NE(dynamic_cast<ug_8_stage*>(stage.get()), nullptr);

    dsp = nullptr;
    LookUpEnvelopeFactories("Multistage Env", nullptr, &dsp);
    EXPECT_EQ(dsp, nullptr);

    // A slot already filled is left alone.
    DspFactory other = &ug_8_stage::CreateObject;
    LookUpEnvelopeFactories("ADSR", nullptr, &other);
    EXPECT_EQ(other, &ug_8_stage::CreateObject);
}

TEST(EnvelopeFactoriesLookup, DatabaseTypesMakeTheEnvelopesWithTheirDescribedPlugs) {
    for (const char* id : {"ADSR", "8 Stage Env"}) {
        SCOPED_TRACE(id);
        Module_Info* info = GetModuleDatabase().FindModule(id);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->GetDspFactory(), nullptr);
        std::unique_ptr<ug_base> object(info->CreateDspObject());
        ASSERT_NE(object, nullptr);
        InterfaceObjectArray described;
        object->DescribePlugs(described);
        const InterfaceObjectArray& listed = info->GetPlugList();
        ASSERT_EQ(listed.GetSize(), described.GetSize());
        for (int32_t i = 0; i < listed.GetSize(); ++i) {
            EXPECT_EQ(listed[i].GetName(), described[i].GetName()) << i;
            EXPECT_EQ(listed[i].GetDirection(), described[i].GetDirection()) << i;
            EXPECT_EQ(listed[i].GetDatatype(), described[i].GetDatatype()) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// ADSR timing

struct AdsrCase {
    float fs;
    int32_t host_block;
    double attack, decay, sustain, release, overall;  // volts
    int32_t gate_on, gate_off;
};

TEST(AdsrTiming, SegmentLengthsFollowTheRateVoltagesToTheSample) {
    const AdsrCase cases[] = {
        {44100.0f, 512, 0, 5, 7, 4, 10, 0, 10000},
        {48000.0f, 64, 2, 3, 5, 6, 5, 37, 5000},
        {96000.0f, 100, 1, 1, 2, 3, 8, 1000, 6000},
        {44100.0f, 100, 0, 0, 0, 0, 10, 3, 2000},
        {22050.0f, 96, 3.5, 1.5, 4, 2.5, 2.5, 250, 4000},
    };
    for (const AdsrCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, block " << c.host_block << ", A" << c.attack << " D"
                                        << c.decay << " S" << c.sustain << " R" << c.release);
        AdsrRig rig(c.fs, c.host_block);
        rig.SetStatic(ug_adsr::PN_ATTACK, c.attack);
        rig.SetStatic(ug_adsr::PN_DECAY, c.decay);
        rig.SetStatic(ug_adsr::PN_SUSTAIN, c.sustain);
        rig.SetStatic(ug_adsr::PN_RELEASE, c.release);
        rig.SetStatic(ug_adsr::PN_OVERALL_LEVEL, c.overall);
        if (c.gate_on > 0) {
            rig.SetStatic(ug_adsr::PN_GATE, 0);
            rig.ChangeStatic(c.gate_on, ug_adsr::PN_GATE, 5);
        }
        rig.ChangeStatic(c.gate_off, ug_adsr::PN_GATE, 0);
        const double fs = c.fs;
        const float ol = V(c.overall);
        const float sus = V(c.sustain);
        const int32_t ra = LinearSamples(1.0, StepOf(c.attack, fs));
        const int32_t rd = LinearSamples(1.0 - sus, StepOf(c.decay, fs));
        const int32_t rr = LinearSamples(sus, StepOf(c.release, fs));
        ASSERT_LT(c.gate_on + ra + rd, c.gate_off);
        const std::vector<float>& out = rig.Render(c.gate_off + rr + 3 * c.host_block);

        for (int32_t t = 0; t < c.gate_on; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
        EXPECT_EQ(ExpectSegment(out, c.gate_on, 0.0, 1.0f, StepOf(c.attack, fs), ol), ra);
        EXPECT_EQ(ExpectSegment(out, c.gate_on + ra, 1.0, sus, StepOf(c.decay, fs), ol), rd);
        // Sustain holds its level until the gate falls.
        for (int32_t t = c.gate_on + ra + rd - 1; t < c.gate_off; ++t)
            ASSERT_EQ(out[static_cast<size_t>(t)], sus * ol) << t;
        EXPECT_TRUE(Announced(rig.recorder, c.gate_on + ra + rd, ST_STATIC));
        if (c.sustain > 0) {
            EXPECT_EQ(ExpectSegment(out, c.gate_off, sus, 0.0f, StepOf(c.release, fs), ol), rr);
        }
        for (int32_t t = c.gate_off + rr - 1; t < rig.rendered; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
        EXPECT_TRUE(Announced(rig.recorder, c.gate_off + rr, ST_STATIC));
    }
}

TEST(AdsrTiming, KnownFiguresAtTheDefaultRates) {
    // 44.1 kHz, an unconnected gate at its 1 V default: the attack at 0 V
    // takes 434 samples (about 9.8 ms), the default decay 4167 samples to
    // 7 V, the default release 4861 samples from 7 V.
    AdsrRig rig(44100.0f, 512);
    rig.ChangeStatic(8000, ug_adsr::PN_GATE, 0);
    const std::vector<float>& out = rig.Render(8000 + 4861 + 1024);
    EXPECT_NEAR(out[0], 1.0 / 434.08217, 1e-6);
    EXPECT_LT(out[432], 1.0f);
    EXPECT_EQ(out[433], 1.0f);
    EXPECT_GT(out[434 + 4165], 0.7f);
    EXPECT_EQ(out[434 + 4166], 0.7f);
    EXPECT_GT(out[8000 + 4859], 0.0f);
    EXPECT_EQ(out[8000 + 4860], 0.0f);
    EXPECT_NEAR(FullScaleSeconds(0), 0.009843, 1e-6);
    EXPECT_NEAR(FullScaleSeconds(5), 0.3150, 1e-4);
    EXPECT_NEAR(FullScaleSeconds(10), 10.079, 1e-3);
}

TEST(AdsrTiming, SegmentWhoseTargetIsTheCurrentLevelLastsOneSample) {
    // Sustain 10 V: the decay starts at its target, lasts one sample and
    // the hold begins on the next.
    AdsrRig rig(44100.0f, 64);
    rig.SetStatic(ug_adsr::PN_SUSTAIN, 10);
    const int32_t ra = LinearSamples(1.0, StepOf(0, 44100.0));
    const std::vector<float>& out = rig.Render(2000);
    for (int32_t t = ra - 1; t < 2000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 1.0f) << t;
    EXPECT_TRUE(Announced(rig.recorder, ra + 1, ST_STATIC));
    EXPECT_FALSE(Announced(rig.recorder, ra, ST_STATIC));
}

// ---------------------------------------------------------------------------
// Gate edges in the middle of segments

struct MidSegmentCase {
    const char* what;
    int32_t gate_off;       // the falling edge
    int32_t gate_on_again;  // a second rising edge (0: none)
};

TEST(AdsrGate, FallingAndRisingMidSegmentContinueFromTheLevelReached) {
    const double fs = 44100.0;
    const double sa = StepOf(3, fs), sd = StepOf(5, fs), sr = StepOf(4.3, fs);
    const float sus = V(7);
    const int32_t ra = LinearSamples(1.0, sa);  // 3472
    const int32_t rd = LinearSamples(1.0 - sus, sd);
    const MidSegmentCase cases[] = {
        {"in the attack", 1500, 0},
        {"in the decay", ra + 2000, 0},
        {"in the sustain, retriggered in the release", ra + rd + 500, ra + rd + 500 + 2500},
        {"in the attack, retriggered in the release", 2900, 2900 + 1250},
    };
    for (const MidSegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        AdsrRig rig(44100.0f, 100);
        rig.SetStatic(ug_adsr::PN_ATTACK, 3);
        rig.SetStatic(ug_adsr::PN_RELEASE, 4.3);
        rig.ChangeStatic(c.gate_off, ug_adsr::PN_GATE, 0);
        if (c.gate_on_again > 0) rig.ChangeStatic(c.gate_on_again, ug_adsr::PN_GATE, 10);
        const std::vector<float>& out = rig.Render(30000);

        // The level reached when the gate falls, by the segment it falls in.
        double at_fall;
        if (c.gate_off < ra) at_fall = c.gate_off * sa;
        else if (c.gate_off < ra + rd) at_fall = 1.0 - (c.gate_off - ra) * sd;
        else at_fall = sus;
        EXPECT_NEAR(out[static_cast<size_t>(c.gate_off) - 1], at_fall, 1e-4);
        if (c.gate_on_again == 0) {
            // A fall before the sustain segment, or in it, starts the release.
            ExpectSegment(out, c.gate_off, at_fall, 0.0f, sr, 1.0f);
            continue;
        }
        // The retrigger restarts the attack from the level of the release,
        // not from 0, then decays to the sustain as usual.
        const double at_rise = at_fall - (c.gate_on_again - c.gate_off) * sr;
        ASSERT_GT(at_rise, 0.0);
        EXPECT_NEAR(out[static_cast<size_t>(c.gate_on_again) - 1], at_rise, 1e-4);
        const int32_t n = ExpectSegment(out, c.gate_on_again, at_rise, 1.0f, sa, 1.0f);
        EXPECT_EQ(ExpectSegment(out, c.gate_on_again + n, 1.0, sus, sd, 1.0f), rd);
    }
}

TEST(AdsrGate, RunningGateStartsAndReleasesOnItsExactSamples) {
    for (int32_t block : {64, 100, 512}) {
        SCOPED_TRACE(block);
        AdsrRig rig(48000.0f, block);
        // Above 0 V from sample 101 to 2999 (a small positive level counts).
        rig.SetRunning(ug_adsr::PN_GATE, [](int32_t t) { return (t > 100 && t < 3000) ? 0.001f : -0.5f; });
        rig.SetStatic(ug_adsr::PN_ATTACK, 1);
        const std::vector<float>& out = rig.Render(12000);
        const double fs = 48000.0;
        for (int32_t t = 0; t <= 100; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
        const int32_t ra = ExpectSegment(out, 101, 0.0, 1.0f, StepOf(1, fs), 1.0f);
        const int32_t rd = LinearSamples(0.3, StepOf(5, fs));
        // The decay is still running when the gate falls at 3000.
        ASSERT_GT(101 + ra + rd, 3000);
        const double at_fall = 1.0 - (3000 - 101 - ra) * StepOf(5, fs);
        ExpectSegment(out, 3000, at_fall, 0.0f, StepOf(4, fs), 1.0f);
        // A running gate keeps the envelope in the run list.
        EXPECT_TRUE(rig.env.IsInRunList());
    }
}

TEST(AdsrGate, ChangingSustainWhileHoldingJumpsAtTheSample) {
    AdsrRig rig(44100.0f, 64);
    rig.ChangeStatic(6000, ug_adsr::PN_SUSTAIN, 3);
    const std::vector<float>& out = rig.Render(7000);
    EXPECT_EQ(out[5999], V(7));
    for (int32_t t = 6000; t < 7000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], V(3)) << t;
}

// ---------------------------------------------------------------------------
// Running rate, level and overall level

TEST(AdsrRunningInputs, RunningRateEndsWhereTheLevelWouldPassTheTarget) {
    // A running attack rate is applied sample by sample; the segment ends on
    // the first sample whose step would reach or pass 10 V (ceil(1/step)
    // samples rather than the straight line's trunc(1/step)).
    AdsrRig rig(44100.0f, 64);
    rig.SetRunning(ug_adsr::PN_ATTACK, [](int32_t) { return 0.0f; });
    const std::vector<float>& out = rig.Render(6000);
    const double step = StepOf(0, 44100.0);
    const int32_t n = static_cast<int32_t>(std::ceil(1.0 / step));  // 435
    EXPECT_NEAR(out[0], step, 1e-6);
    EXPECT_LT(out[static_cast<size_t>(n) - 2], 1.0f);
    EXPECT_EQ(out[static_cast<size_t>(n) - 1], 1.0f);
    // The decay that follows (static rate) is a straight line again.
    ExpectSegment(out, n, 1.0, V(7), StepOf(5, 44100.0), 1.0f);
}

TEST(AdsrRunningInputs, RunningSustainIsFollowedWhileHolding) {
    AdsrRig rig(44100.0f, 100);
    rig.SetStatic(ug_adsr::PN_DECAY, 0);
    auto sustain = [](int32_t t) { return 0.5f + 0.2f * std::sin(static_cast<float>(t) * 0.001f); };
    rig.SetRunning(ug_adsr::PN_SUSTAIN, sustain);
    rig.SetStatic(ug_adsr::PN_OVERALL_LEVEL, 8);
    const std::vector<float>& out = rig.Render(6000);
    // The decay meets the moving sustain level and the output follows it.
    int32_t met = -1;
    for (int32_t t = 434; t < 6000 && met < 0; ++t)
        if (out[static_cast<size_t>(t)] == sustain(t) * V(8)) met = t;
    ASSERT_GT(met, 434);
    EXPECT_LT(met, 434 + LinearSamples(0.6, StepOf(0, 44100.0)) + 2);
    for (int32_t t = met; t < 6000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], sustain(t) * V(8)) << t;
}

TEST(AdsrRunningInputs, RunningOverallLevelScalesEverySample) {
    AdsrRig rig(44100.0f, 64);
    auto ol = [](int32_t t) { return 0.6f + 0.3f * std::cos(static_cast<float>(t) * 0.01f); };
    rig.SetRunning(ug_adsr::PN_OVERALL_LEVEL, ol);
    const std::vector<float>& out = rig.Render(6000);
    const double step = StepOf(0, 44100.0);
    const int32_t ra = LinearSamples(1.0, step);
    for (int32_t t = 0; t < ra - 1; ++t)
        ASSERT_NEAR(out[static_cast<size_t>(t)], (t + 1) * step * ol(t), 1e-5) << t;
    EXPECT_EQ(out[static_cast<size_t>(ra) - 1], 1.0f * ol(ra - 1));
    const int32_t rd = LinearSamples(0.3, StepOf(5, 44100.0));
    for (int32_t t = ra + rd - 1; t < 6000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], V(7) * ol(t)) << t;
}

// ---------------------------------------------------------------------------
// Note cuts

TEST(EnvelopeCut, CutInSustainFallsToZeroInFifteenSamplesAndStaysReleased) {
    AdsrRig rig(44100.0f, 64);
    rig.CutAt(6000);
    // The gate stays high after the cut: no new attack until it falls and
    // rises again.
    rig.ChangeStatic(7000, ug_adsr::PN_GATE, 0);
    rig.ChangeStatic(8000, ug_adsr::PN_GATE, 10);
    const std::vector<float>& out = rig.Render(9000);
    const float l = V(7);
    const float step = l * 0.06666667f;
    const int32_t n = static_cast<int32_t>(l / step);
    EXPECT_GE(n, 14);
    EXPECT_LE(n, 15);
    EXPECT_EQ(out[5999], l);
    EXPECT_NEAR(out[6000], l - step, 1e-6);
    EXPECT_GT(out[static_cast<size_t>(6000 + n - 2)], 0.0f);
    for (int32_t t = 6000 + n - 1; t < 8000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    // The next rising gate attacks from 0.
    ExpectSegment(out, 8000, 0.0, 1.0f, StepOf(0, 44100.0), 1.0f);
}

TEST(EnvelopeCut, CutOfAFinishedEnvelopeDoesNothing) {
    AdsrRig rig(44100.0f, 64);
    rig.SetStatic(ug_adsr::PN_GATE, 0);
    rig.CutAt(300);
    const std::vector<float>& out = rig.Render(2000);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    for (const auto& a : rig.recorder.announcements) EXPECT_NE(a.state, ST_RUN) << a.time;
    EXPECT_FALSE(rig.env.IsInRunList());
}

TEST(EnvelopeCut, CutDuringTheAttackWithARunningOverallLevel) {
    AdsrRig rig(44100.0f, 100);
    rig.SetStatic(ug_adsr::PN_ATTACK, 4);
    rig.SetRunning(ug_adsr::PN_OVERALL_LEVEL, [](int32_t) { return 0.5f; });
    rig.CutAt(1000);
    const std::vector<float>& out = rig.Render(2000);
    EXPECT_GT(out[999], 0.0f);
    int32_t zero = -1;
    for (int32_t t = 1000; t < 2000 && zero < 0; ++t)
        if (out[static_cast<size_t>(t)] == 0.0f) zero = t;
    EXPECT_GE(zero, 1000 + 13);
    EXPECT_LE(zero, 1000 + 14);
}

// ---------------------------------------------------------------------------
// Sleeping

TEST(EnvelopeSleep, FinishedOrHoldingWithStaticInputsSleepsAfterOneSubBlock) {
    AdsrRig rig(44100.0f, 64);
    rig.ChangeStatic(20000, ug_adsr::PN_GATE, 0);
    rig.ChangeStatic(30000, ug_adsr::PN_GATE, 10);
    const int32_t hold = 434 + 4167;
    rig.Render(hold + 64 + 64);
    // Holding at the sustain level: out of the run list.
    EXPECT_FALSE(rig.env.IsInRunList());
    EXPECT_TRUE(rig.env.suspended);
    rig.Render(20000 - rig.rendered);
    EXPECT_FALSE(rig.env.IsInRunList());
    // The falling gate wakes it on its sample; the release ends and it
    // sleeps again.
    rig.Render(4861 + 64 + 64);
    EXPECT_FALSE(rig.env.IsInRunList());
    const std::vector<float>& out = rig.Render(30000 + 500 - rig.rendered);
    EXPECT_EQ(out[20000 - 1], V(7));
    EXPECT_LT(out[20000], V(7));
    for (int32_t t = 20000 + 4860; t < 30000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    // Woken again by the rising gate, on its sample.
    EXPECT_NEAR(out[30000], StepOf(0, 44100.0), 1e-6);
    EXPECT_TRUE(rig.env.IsInRunList());
}

TEST(EnvelopeSleep, WakeOfAReusedVoiceStartsFinishedAtZero) {
    AdsrRig rig(44100.0f, 64);
    rig.Render(6000);
    ASSERT_EQ(rig.Out(5999), V(7));
    rig.env.Sleep();
    rig.env.Wake();
    const std::vector<float>& out = rig.Render(200);
    for (int32_t t = 6000; t < 6200; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    EXPECT_EQ(rig.StateAt(6000), ST_STATIC);
    EXPECT_FALSE(rig.env.IsInRunList());
}

// ---------------------------------------------------------------------------
// "8 Stage Env"

// The default segments: 0 to 10 V at 2 V, 1 to 6 V at 5 V, 2 (sustain) to
// 8 V at 6 V, 3 to 2 V at 3 V, 4 (end) to 0 at 6 V.
struct StageSegment {
    double rate;
    double to;
};
const StageSegment kStageDefaults[] = {{2, 10}, {5, 6}, {6, 8}, {3, 2}, {6, 0}};

TEST(EightStage, DefaultSegmentsPlayInOrderAndHoldAtSegmentTwo) {
    for (float fs : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(fs);
        StageRig rig(fs, 100);
        const int32_t off = 30000;
        rig.ChangeStatic(off, ug_8_stage::PN_GATE, 0);
        const std::vector<float>& out = rig.Render(off + 20000);
        int32_t t = 0;
        double from = 0.0;
        for (int i = 0; i < 3; ++i) {
            t += ExpectSegment(out, t, from, V(kStageDefaults[i].to), StepOf(kStageDefaults[i].rate, fs), 1.0f);
            from = V(kStageDefaults[i].to);
        }
        ASSERT_LT(t, off);
        for (int32_t k = t - 1; k < off; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], V(8)) << k;
        // The gate falls in the sustain segment: segments 3 and 4 play.
        t = off;
        for (int i = 3; i < 5; ++i) {
            t += ExpectSegment(out, t, from, V(kStageDefaults[i].to), StepOf(kStageDefaults[i].rate, fs), 1.0f);
            from = V(kStageDefaults[i].to);
        }
        for (int32_t k = t - 1; k < rig.rendered; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], 0.0f) << k;
    }
}

TEST(EightStage, GateFallingBeforeTheSustainGoesStraightToTheEndSegment) {
    const double fs = 44100.0;
    const int32_t r0 = LinearSamples(1.0, StepOf(2, fs));
    struct Case {
        const char* what;
        int32_t off;
        double level_at_off;
    } cases[] = {
        {"in segment 0", 800, 800 * StepOf(2, fs)},
        {"in segment 1", r0 + 1000, 1.0 - 1000 * StepOf(5, fs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig(44100.0f, 64);
        rig.SetStatic(ug_8_stage::RatePlug(4), 4.3);
        rig.ChangeStatic(c.off, ug_8_stage::PN_GATE, 0);
        const std::vector<float>& out = rig.Render(c.off + 20000);
        // Segment 4 at "Rate 4" from the level reached, to 0.
        const int32_t n = ExpectSegment(out, c.off, c.level_at_off, 0.0f, StepOf(4.3, fs), 1.0f);
        for (int32_t k = c.off + n - 1; k < rig.rendered; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], 0.0f) << k;
    }
}

TEST(EightStage, WithoutSustainRunsThroughToTheEndWhileTheGateIsHigh) {
    const double fs = 44100.0;
    StageRig rig(44100.0f, 512);
    rig.env.sustain_segment = ug_8_stage::kNoSustain;
    // The end segment falls to 0 whatever its level plug says.
    rig.SetStatic(ug_8_stage::LevelPlug(4), 5);
    const std::vector<float>& out = rig.Render(40000);
    int32_t t = 0;
    double from = 0.0;
    for (const StageSegment& s : kStageDefaults) {
        t += ExpectSegment(out, t, from, V(s.to), StepOf(s.rate, fs), 1.0f);
        from = V(s.to);
    }
    for (int32_t k = t - 1; k < 40000; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], 0.0f) << k;
    EXPECT_FALSE(rig.env.IsInRunList());
}

TEST(EightStage, EndAndSustainSegmentsComeFromTheirPlugs) {
    // End Seg 1, Sus Seg 0: attack to 10 V, hold; the fall plays segment 1,
    // which falls to 0 ("Level 1" is not used).
    const double fs = 44100.0;
    StageRig rig(44100.0f, 64);
    rig.env.sustain_segment = 0;
    rig.env.end_segment = 1;
    rig.ChangeStatic(5000, ug_8_stage::PN_GATE, 0);
    const std::vector<float>& out = rig.Render(20000);
    const int32_t r0 = ExpectSegment(out, 0, 0.0, 1.0f, StepOf(2, fs), 1.0f);
    for (int32_t k = r0 - 1; k < 5000; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], 1.0f) << k;
    const int32_t r1 = ExpectSegment(out, 5000, 1.0, 0.0f, StepOf(5, fs), 1.0f);
    for (int32_t k = 5000 + r1 - 1; k < 20000; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], 0.0f) << k;
}

TEST(EightStage, OutOfRangeSegmentNumbersNeitherCrashNorHang) {
    for (int16_t end : {int16_t{-3}, int16_t{0}, int16_t{12}}) {
        SCOPED_TRACE(end);
        StageRig rig(44100.0f, 64);
        rig.env.end_segment = end;
        rig.env.sustain_segment = 9;
        rig.ChangeStatic(3000, ug_8_stage::PN_GATE, 0);
        const std::vector<float>& out = rig.Render(6000);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        EXPECT_EQ(out[5999], 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Inputs that are not numbers

TEST(EnvelopeFaults, RateThatIsNotANumberCountsAsZeroVolts) {
    AdsrRig rig(44100.0f, 64);
    rig.SetStatic(ug_adsr::PN_ATTACK, std::numeric_limits<double>::quiet_NaN());
    const std::vector<float>& out = rig.Render(1000);
    EXPECT_EQ(ExpectSegment(out, 0, 0.0, 1.0f, StepOf(0, 44100.0), 1.0f), 434);
    for (float s : out) ASSERT_TRUE(std::isfinite(s));
}

TEST(EnvelopeFaults, RatesFarBeyondTenVoltsAreSlowNotInstant) {
    // Far beyond 10 V the step would round to 0 and a segment of step 0
    // would end at once; such rates crawl instead, for straight and
    // per-sample segments, and the segment count does not overflow.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        AdsrRig rig(44100.0f, 64);
        if (running) rig.SetRunning(ug_adsr::PN_ATTACK, [](int32_t) { return 30.0f; });
        else rig.SetStatic(ug_adsr::PN_ATTACK, 300);
        const std::vector<float>& out = rig.Render(500);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        EXPECT_LT(out[499], 1e-6f);
    }
    // Very fast rates (far below 0 V) take one sample.
    AdsrRig rig(44100.0f, 64);
    rig.SetStatic(ug_adsr::PN_ATTACK, -300);
    const std::vector<float>& out = rig.Render(50);
    EXPECT_EQ(out[0], 1.0f);
    for (float s : out) ASSERT_TRUE(std::isfinite(s));
}

// ---------------------------------------------------------------------------
// Voices: each voice's envelope is listed with that voice's note source

class ListingNoteSource : public ug_base, public voice_note_source, public envelope_note_source {
public:
    ListingNoteSource() { flags |= UGF_NOTE_SOURCE | UGF_POLYPHONIC | UGF_PROCESS_EARLY; }
    ug_base* Create() override { return new ListingNoteSource; }
    bool IsNoteSource() override { return true; }
    void AddEnvelope(ug_base* envelope) override { envelopes.push_back(envelope); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Gate", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    float* out = nullptr;
    std::vector<ug_base*> envelopes;
};

TEST(EnvelopeVoices, EachVoiceEnvelopeIsListedWithItsNoteSource) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    auto root = std::make_unique<ug_container>();
    auto prepare = [&](ug_base* m) {
        m->master = &master;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
    };
    prepare(root.get());
    root->FindPlugByName("Polyphony")->SetEnum(3);
    auto* ns = new ListingNoteSource;
    prepare(ns);
    root->AdoptModule(ns);
    auto* adsr = new ug_adsr;
    prepare(adsr);
    root->AdoptModule(adsr);
    ASSERT_NE(ug_base::ConnectPlugs(ns->GetPlug(0), adsr->GetPlug(ug_adsr::PN_GATE)), nullptr);
    root->DisconnectIo();
    root->SortModules();
    root->PrepareVoices();
    master.Attach(root.get());
    ASSERT_EQ(root->GetVoiceCount(), 3);
    for (int32_t v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        ListingNoteSource* source = nullptr;
        ug_adsr* envelope = nullptr;
        for (ug_base* m : root->VoiceList::GetVoice(v)->GetModules()) {
            if (auto* s = dynamic_cast<ListingNoteSource*>(m)) source = s;
            if (auto* e = dynamic_cast<ug_adsr*>(m)) envelope = e;
        }
        ASSERT_NE(source, nullptr);
        ASSERT_NE(envelope, nullptr);
        ASSERT_EQ(source->envelopes.size(), 1u);
        EXPECT_EQ(source->envelopes[0], envelope);
    }
    root.reset();
}

}  // namespace
