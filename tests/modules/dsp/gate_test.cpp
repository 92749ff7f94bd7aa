// Logic inputs with hysteresis: the level and whether it changed, for values
// around both thresholds.
#include "modules/dsp/gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(UpdateGateState, GoesHighAboveOneThirdAndLowBelowOneSixth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        bool level;
        float value;
        bool levelAfter;
        bool changed;
    } cases[] = {
        // Low level: only a value strictly above 0.33333334 raises it.
        {false, 0.33333334f, false, false},
        {false, std::nextafter(0.33333334f, 1.0f), true, true},
        {false, 0.5f, true, true},
        {false, 0.25f, false, false},  // between the thresholds
        {false, -1.0f, false, false},
        {false, inf, true, true},
        {false, nan, false, false},
        // High level: only a value strictly below 0.16666667 lowers it.
        {true, 0.16666667f, true, false},
        {true, std::nextafter(0.16666667f, 0.0f), false, true},
        {true, 0.0f, false, true},
        {true, 0.25f, true, false},
        {true, 2.0f, true, false},
        {true, -inf, false, true},
        {true, nan, true, false},
    };
    for (const Case& c : cases) {
        bool level = c.level;
        EXPECT_EQ(UpdateGateState(c.value, level), c.changed) << c.level << " " << c.value;
        EXPECT_EQ(level, c.levelAfter) << c.level << " " << c.value;
    }
}

TEST(UpdateGateState, ASlowRiseAndFallSwitchOnceEachWay) {
    // A ramp 0 -> 0.5 -> 0 in steps of 0.01 changes the level exactly twice:
    // high at the first value above 1/3, low at the first below 1/6.
    bool level = false;
    int changes = 0;
    float highAt = -1.0f, lowAt = -1.0f;
    for (int i = 0; i <= 100; ++i) {
        float v = (i <= 50 ? i : 100 - i) * 0.01f;
        if (UpdateGateState(v, level)) {
            ++changes;
            (level ? highAt : lowAt) = v;
        }
    }
    EXPECT_EQ(changes, 2);
    EXPECT_FLOAT_EQ(highAt, 0.34f);
    EXPECT_FLOAT_EQ(lowAt, 0.16f);
    EXPECT_FALSE(level);
}

}  // namespace
