// An envelope retriggered while it is still moving: the new attack starts
// from the level reached and takes only the samples that the rest of the way
// needs, trunc((target - level) / step), ending exactly on its target; it
// never overshoots. Retriggers land in every segment that a rising gate can
// meet (the release after a fall in each earlier segment, a note cut's fall,
// a finished envelope, and the segments after the sustain of an "8 Stage
// Env"), with static and running gates and Overall Levels.
#include "modules/dsp/ug_adsr.h"
#include "modules/dsp/ug_env_8_stage.h"
#include "tests/modules/dsp/envelope_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

double FullScaleSeconds(double volts) { return std::pow(2.0, (volts * 1200.0 - 8000.0) / 1200.0); }
double StepOf(double volts, double fs) { return 1.0 / (FullScaleSeconds(volts) * fs); }

struct RetriggerCase {
    const char* what;
    bool eight_stage;
    int32_t gate_off;   // the gate falls
    int32_t cut_at;     // a note cut (0: none)
    int32_t gate_on;    // the retrigger: the gate rises again
    bool running_gate;  // the gate is a running signal, else static changes
    double overall;     // "Overall Level" in volts
    bool running_overall;
};

// Renders the case; checks the attack that the retrigger starts and returns
// nothing. Attack rate: 1 V on the "ADSR", "Rate 0" 2 V on the "8 Stage Env"
// (whose segment 0 also rises to 10 V).
template <class Env>
void CheckRetrigger(const RetriggerCase& c, env_rig::Rig<Env>& rig, int gate, int overall, double attack_volts) {
    const double fs = 44100.0;
    const float ol = env_rig::Rig<Env>::V(c.overall);
    if (c.running_gate) {
        const int32_t off = c.gate_off, on = c.gate_on;
        rig.SetRunning(gate, [off, on](int32_t t) {
            const bool high = t >= 1000 && (t < off || t >= on);
            return high ? 0.5f : 0.0f;
        });
    } else {
        rig.SetStatic(gate, 0);
        rig.ChangeStatic(1000, gate, 5);
        rig.ChangeStatic(c.gate_off, gate, 0);
        rig.ChangeStatic(c.gate_on, gate, 5);
    }
    if (c.running_overall)
        rig.SetRunning(overall, [ol](int32_t) { return ol; });
    else
        rig.SetStatic(overall, c.overall);
    if (c.cut_at > 0) rig.CutAt(c.cut_at);
    const std::vector<float>& out = rig.Render(c.gate_on + 4000);

    // The level the retrigger starts from.
    const size_t on = static_cast<size_t>(c.gate_on);
    const double from = out[on - 1] / ol;
    ASSERT_GT(from, 0.0);
    ASSERT_LT(from, 1.0);
    const double step = StepOf(attack_volts, fs);
    const double q = (1.0 - from) / step;
    ASSERT_GT(q - std::floor(q), 0.02) << "ambiguous case, quotient " << q;
    ASSERT_LT(q - std::floor(q), 0.98) << "ambiguous case, quotient " << q;
    const auto n = static_cast<size_t>(std::trunc(q));
    ASSERT_GE(n, 2u);

    EXPECT_NEAR(out[on], ol * (from + step), 1e-4) << "the attack starts from the level reached";
    EXPECT_EQ(out[on + n - 1], ol) << "the attack's last sample, " << n << " samples on, is its target";
    EXPECT_LT(out[on + n - 2], ol) << "the attack ends early";
    for (size_t t = on; t < on + n; ++t) ASSERT_LE(out[t], ol) << "overshoot at " << t;
    // Then the envelope moves on towards its next level, below the peak.
    EXPECT_LT(out[on + n + 1], ol);
    const float peak = *std::max_element(out.begin() + int64_t(on), out.end());
    EXPECT_EQ(peak, ol);
}

TEST(EnvelopeRetrigger, TheNewAttackTakesOnlyTheRestOfTheWayAndEndsOnItsTarget) {
    // "ADSR" attack 1 V (869 samples for the full way), decay 5 V to 7 V,
    // release 7 V (a slow fall: about 2.4 s from 7 V). Gate high from 1000.
    // "8 Stage Env" segments as their defaults: 0 up to 10 V at 2 V, 1 to
    // 6 V, 2 (sustain) to 8 V, 3 to 2 V, 4 (end) to 0; its gate falls in
    // the sustain at 12000.
    const RetriggerCase cases[] = {
        {"ADSR: off at 12000 (sustain), on again at 17000 (release)", false, 12000, 0, 17000, false, 10, false},
        {"ADSR: the same, running gate", false, 12000, 0, 17000, true, 10, false},
        {"ADSR: the same, running Overall Level", false, 12000, 0, 17000, false, 8, true},
        {"ADSR: the same, running gate and Overall Level", false, 12000, 0, 17000, true, 8, true},
        {"ADSR: off in the attack, on in the release", false, 1500, 0, 2300, false, 10, false},
        {"ADSR: off in the decay, on in the release", false, 3000, 0, 9000, true, 10, false},
        {"ADSR: cut in the sustain, off and on in the cut's fall", false, 12002, 12000, 12005, false, 10, false},
        {"8 Stage Env: on in segment 3", true, 12000, 0, 12000 + 700, false, 10, false},
        {"8 Stage Env: on in segment 4", true, 12000, 0, 12000 + 1043 + 1200, true, 10, false},
        {"8 Stage Env: cut in the sustain, off and on in the cut's fall", true, 12002, 12000, 12004, false, 10, true},
    };
    for (const RetriggerCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t block : {64, 100, 512}) {
            SCOPED_TRACE(block);
            if (c.eight_stage) {
                env_rig::Rig<ug_8_stage> rig(44100.0f, block);
                CheckRetrigger(c, rig, ug_8_stage::PN_GATE, ug_8_stage::PN_OVERALL_LEVEL, 2.0);
            } else {
                env_rig::Rig<ug_adsr> rig(44100.0f, block);
                rig.SetStatic(ug_adsr::PN_ATTACK, 1);
                rig.SetStatic(ug_adsr::PN_RELEASE, 7);
                CheckRetrigger(c, rig, ug_adsr::PN_GATE, ug_adsr::PN_OVERALL_LEVEL, 1.0);
            }
        }
    }
}

}  // namespace
