// "WaveShaper" and "WaveShaper2" on rendered samples: point curves and
// formula curves against the curves computed here, inputs beyond the curve's
// ends and not a number, point lists that leave parts of the curve
// unreached, formulas the evaluator rejects, and a point list changed while
// the engine runs re-announcing the static output.
#include "modules/dsp/ug_wave_shaper.h"

#include "docmodel/shape_helpers.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using module_rig::ModuleRig;

constexpr int32_t kBlock = 512;

const char kIdentity[] =
    "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)"
    "(4.0,4.0)(5.0,5.0)";

// The curve of a point text, computed here from the points the panel's
// parser reads: each segment from one point's entry to the next point's
// position (x' x 5.12), straight between the two points' outputs as the
// segment arithmetic places them; where no segment reaches, the last value.
std::vector<double> PointCurve(const char* text) {
    ShapePoint p[kShapePointCount] = {};
    ParseShapePoints(p, text);
    std::vector<double> e(513, std::nan(""));
    int i = 0;
    float b = 0.0f;
    for (int k = 0; k < 10; ++k) {
        const float c = p[k + 1].x * 5.12f;
        const double first = i;
        const int end = static_cast<int>(std::min(c, 512.0f));
        for (; i < end; ++i) {
            // From point k's output at position b, falling by the segment's
            // rise over (c - first).
            const double slope = (p[k].y - p[k + 1].y) * 0.01 / (c - first);
            e[static_cast<size_t>(i)] = (0.5 - p[k].y * 0.01) + slope * (i - b);
        }
        b = c;
    }
    const double hold = i > 0 ? e[static_cast<size_t>(i - 1)] : 0.5 - p[0].y * 0.01;
    for (; i < 512; ++i) e[static_cast<size_t>(i)] = hold;
    e[512] = 2 * e[511] - e[510];
    return e;
}

std::vector<double> FormulaCurve(double (*f)(double volts)) {
    std::vector<double> e(513);
    for (int i = 0; i <= 512; ++i) e[static_cast<size_t>(i)] = f((i / 512.0 - 0.5) * 10.0) / 10.0;
    return e;
}

// The curve read at input x (float units).
double Read(const std::vector<double>& e, double x) {
    const double p = (x + 0.5) * 512.0;
    if (!(p >= 0.0)) return e[0];
    if (p >= 512.0) return e[512];
    const size_t i = static_cast<size_t>(p);
    return e[i] + (e[i + 1] - e[i]) * (p - static_cast<double>(i));
}

// The rendered output for a running input sweeping -7 V .. +7 V and a few
// static inputs (not a number among them).
template <class S>
void ExpectShape(const std::string& text, const std::vector<double>& curve, double tolerance) {
    SCOPED_TRACE(text);
    ModuleRig<S> rig({ug_wave_shaper::PN_OUT}, 44100.0f, kBlock);
    const int in = rig.AddInput(DT_AUDIO, ug_wave_shaper::PN_IN);
    auto sweep = [](int32_t t) { return -0.7f + 1.4f * static_cast<float>(t) / 2000.0f; };
    rig.SetRunning(in, sweep);
    rig.modules[0]->shape = text.c_str();
    const std::vector<float>& out = rig.Render(2001);
    for (int32_t t = 0; t <= 2000; t += 7) ASSERT_NEAR(out[static_cast<size_t>(t)], Read(curve, sweep(t)), tolerance) << t;
    for (float x : {-0.5f, 0.0f, 0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        ModuleRig<S> still({ug_wave_shaper::PN_OUT}, 44100.0f, kBlock);
        still.AddInput(DT_AUDIO, ug_wave_shaper::PN_IN, x);
        still.modules[0]->shape = text.c_str();
        EXPECT_NEAR(still.Render(256)[200], Read(curve, x), tolerance) << x;
    }
}

TEST(WaveShaper, PointCurvesFollowTheirSegments) {
    const char* texts[] = {
        kIdentity,
        "(-5,0)(-4,3)(-3,4.5)(-2,5)(-1,5)(0,5)(1,5)(2,4)(3,0)(4,-3)(5,-5)",
        "(-5,5)(-3,-5)(-1,5)(1,-5)(3,5)(5,-5)(5,-5)(5,-5)(5,-5)(5,-5)(5,-5)",
        // Two points at one x, and a first point at -5 V.
        "(-5,-5)(0,-5)(0,5)(5,5)(5,5)(5,5)(5,5)(5,5)(5,5)(5,5)(5,5)",
        // Points stopping short of +5 V, and fewer than 11 points.
        "(-5,-5)(-2,2)(1,-1)(2,3)",
        // Beyond 11 points: the rest is ignored.
        "(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)(5,-5)(5,-5)",
        "",
    };
    for (const char* text : texts) ExpectShape<ug_wave_shaper>(text, PointCurve(text), 2e-6);
}

TEST(WaveShaper, TheIdentityLineGivesTheReferenceEntriesAndEndValues) {
    float entries[kLookupTableSize];
    BuildPointCurve(kIdentity, entries);
    EXPECT_NEAR(entries[0], -0.5, 1e-6);
    EXPECT_NEAR(entries[256], 0.0, 1e-6);
    EXPECT_NEAR(entries[511], 0.496538, 1e-6);
    EXPECT_NEAR(entries[512], 0.498462, 1e-6);
    // Within 0.02 V of the input across the range.
    for (int i = 0; i <= 512; ++i) EXPECT_NEAR(entries[i], i / 512.0 - 0.5, 0.002) << i;
}

TEST(WaveShaper, PointTextsWithUnreadableOrHugeNumbersGiveAFiniteCurve) {
    for (const char* text : {"(nan,nan)(5,5)", "(-5,inf)(inf,0)", "(-5,1e300)(0,-1e300)(5,5)", "(1e39,2)(-1e39,3)",
                             "((((", ")))", "(,)(,)(,)", "(5,5)(-5,-5)"}) {
        SCOPED_TRACE(text);
        float entries[kLookupTableSize];
        BuildPointCurve(text, entries);
        for (int i = 0; i <= 512; ++i) ASSERT_TRUE(std::isfinite(entries[i])) << i;
    }
}

double Identity(double x) { return x; }
double SquareOverFive(double x) { return x * x / 5.0; }
double Zero(double) { return 0.0; }

TEST(WaveShaper, FormulaCurvesFollowTheFormula) {
    ExpectShape<ug_wave_shaper2>("x", FormulaCurve(&Identity), 1e-6);
    ExpectShape<ug_wave_shaper2>("x*x/5", FormulaCurve(&SquareOverFive), 1e-6);
    ExpectShape<ug_wave_shaper2>("X * x / 5", FormulaCurve(&SquareOverFive), 1e-6);
    // Rejected formulas, and results that are not finite, give 0 V.
    for (const char* bad : {"x +* (", "sin(", "unknown(x)", "((((x", "1/(x-x)", ""})
        ExpectShape<ug_wave_shaper2>(bad, FormulaCurve(&Zero), 0.0);
}

TEST(WaveShaper, FormulaReferencePoints) {
    ModuleRig<ug_wave_shaper2> rig({ug_wave_shaper::PN_OUT}, 44100.0f, kBlock);
    const int in = rig.AddInput(DT_AUDIO, ug_wave_shaper::PN_IN, 0.5f);
    rig.ChangeStatic(1000, in, 0.0f);
    rig.ChangeStatic(2000, in, -0.5f);
    rig.modules[0]->shape = "x*x/5";
    const std::vector<float>& out = rig.Render(3000);
    EXPECT_NEAR(out[999], 0.5, 1e-6);
    EXPECT_NEAR(out[1999], 0.0, 1e-6);
    EXPECT_NEAR(out[2999], 0.5, 1e-6);
}

// A text output that takes a new text at a given sample.
class TextSource : public ug_base {
public:
    TextSource() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new TextSource; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&text, PlugMemberType::Text, "Text", DR_OUT, DT_TEXT, "", "", 0, "", nullptr));
    }
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        ScheduleCall(at, &TextSource::Change);
        return r;
    }
    void Change() {
        text = next.c_str();
        GetPlug(0)->SetState(clock, ST_STATIC);
    }
    CString text;
    std::string next;
    int32_t at = 0;
};

TEST(WaveShaper, APointListChangedWhileRunningIsRebuiltAndReannouncedAtItsSample) {
    WqAudioMaster master;
    master.SetSampleRate(44100.0f);
    master.UpdateBlockSize(kBlock);
    module_rig::ScriptedSource source;
    TextSource text;
    ug_wave_shaper shaper;
    module_rig::Recorder recorder;
    source.AddOutput(DT_AUDIO, 0.2f);
    text.text = kIdentity;
    text.next = "(-5,5)(5,-5)";
    text.at = 3000;
    int32_t order = 8;
    for (ug_base* m : std::initializer_list<ug_base*>{&source, &text, &shaper, &recorder}) {
        m->master = &master;
        m->sort_order = order;
        order -= 2;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
    }
    source.LoadVariables();
    ug_base::ConnectPlugs(source.GetPlug(0), shaper.GetPlug(ug_wave_shaper::PN_IN));
    ug_base::ConnectPlugs(text.GetPlug(0), shaper.GetPlug(ug_wave_shaper::PN_SHAPE));
    ug_base::ConnectPlugs(shaper.GetPlug(ug_wave_shaper::PN_OUT), recorder.GetPlug(0));
    master.AttachModule(&source);
    text.Open();
    shaper.Open();
    recorder.keep_own_initial_events = false;
    recorder.Open();
    recorder.samples.assign(4096, 0.0f);
    for (int b = 0; b < 8; ++b) master.ProcessBlock(kBlock);

    const std::vector<double> before = PointCurve(kIdentity);
    const std::vector<double> after = PointCurve("(-5,5)(5,-5)");
    EXPECT_NEAR(recorder.samples[2999], Read(before, 0.2), 1e-6);
    EXPECT_NEAR(recorder.samples[3000], Read(after, 0.2), 1e-6);
    EXPECT_NEAR(recorder.samples[4095], Read(after, 0.2), 1e-6);
    bool announced = false;
    for (const auto& a : recorder.announcements)
        if (a.time == 3000 && a.state == ST_STATIC) announced = true;
    EXPECT_TRUE(announced);
    EXPECT_TRUE(shaper.suspended);
}

}  // namespace
