// The Moog filter under a moving cutoff or resonance gives, sample for
// sample, the ladder with its coefficients worked out at every sample:
// pitches below 0 V and above 10 V, values that are not numbers, 1 V/kHz,
// and a pitch that holds still under a moving resonance.
#include "modules/dsp/ug_filter_biquad.h"
#include "tests/modules/dsp/filter_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace fr = filter_rig;
using Moog = ug_filter_biquad;

const std::vector<int32_t> kInputs = {Moog::PN_SIGNAL,    Moog::PN_PITCH,      Moog::PN_RESONANCE,
                                      Moog::PN_BOOST_CUT, Moog::PN_FREQ_SCALE, Moog::PN_MODE};

// The ladder sample by sample, CalcCoefficients (of an opened filter, for
// its tables) before each one.
std::vector<float> PerSampleLadder(Moog& m, const fr::Signal& in, const fr::Signal& pitch, const fr::Signal& res,
                                   int32_t n) {
    // The state starts at zero and lives in locals, so samples the filter has already rendered do
    // not affect the result. The filter itself supplies only p, k and r, which CalcCoefficients
    // overwrites each time.
    std::vector<float> out;
    float x1 = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0, oy1 = 0, oy2 = 0, oy3 = 0;
    for (int32_t t = 0; t < n; ++t) {
        m.CalcCoefficients(pitch(t), res(t));
        // The feedback uses y4 from the sample before, since the new one is not known yet.
        const float x = in(t) - m.r * y4;
        y1 = m.p * (x + x1) - m.k * y1;
        // Each stage adds its input's new and previous value: y1 is already updated while oy1
        // still holds the old one. The oy values may therefore be stored only after all the stages
        // have run.
        y2 = m.p * (y1 + oy1) - m.k * y2;
        y3 = m.p * (y2 + oy2) - m.k * y3;
        const float before = m.p * (y3 + oy3) - m.k * y4;
        // The cubic soft clip turns 1 into about 0.833, but beyond the square root of 6 (about
        // 2.45) it changes sign: 3 would give -1.5. Such results become 0.
        float clipped = before - before * before * before * 0.16666667f;
        if (std::signbit(clipped) != std::signbit(before)) clipped = 0.0f;
        x1 = x;
        oy1 = y1;
        oy2 = y2;
        oy3 = y3;
        // Adding and subtracting 1e-18 rounds values far smaller than that to exactly zero and
        // leaves ordinary levels alone, so a dying tail does not linger in the feedback as
        // denormals.
        y4 = (clipped + 1e-18f) - 1e-18f;
        out.push_back(y4);
    }
    return out;
}

TEST(MoogModulated, EverySampleIsTheLadderWithThatSamplesCoefficients) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Where both inputs move, the periods 997 and 1009 never put the NaN pitch and the infinite
    // resonance on the same sample within the 30000 rendered, so each is met with a finite
    // partner.
    struct Case {
        const char* what;
        int16_t scale;
        fr::Signal pitch;  // empty: static at pitch_value
        float pitch_value;
        fr::Signal res;  // empty: static at res_value
        float res_value;
    } cases[] = {
        {"a sweep from -2 V to 12 V", Moog::FS_VOLT_PER_OCTAVE,
         [](int32_t t) { return 0.5f + 0.7f * std::sin(0.0007f * float(t)); }, 0, {}, 0.5f},
        {"a still pitch under a moving resonance", Moog::FS_VOLT_PER_OCTAVE, {}, 0.45f,
         [nan](int32_t t) { return t % 1013 == 3 ? nan : 0.5f + 0.5f * std::sin(0.003f * float(t)); }, 0},
        {"both moving, some values not numbers", Moog::FS_VOLT_PER_OCTAVE,
         [nan](int32_t t) { return t % 997 == 5 ? nan : 0.4f + 0.3f * std::sin(0.0011f * float(t)); }, 0,
         [inf](int32_t t) { return t % 1009 == 7 ? inf : 0.6f + 0.3f * std::sin(0.0023f * float(t)); }, 0},
        {"1 V/kHz", Moog::FS_VOLT_PER_KHZ, [](int32_t t) { return 0.4f + 0.45f * std::sin(0.0009f * float(t)); }, 0,
         {}, 0.7f},
    };
    const int32_t n = 30000;
    const fr::Signal in = [](int32_t t) { return 0.3f * std::sin(0.043f * float(t)) + 0.1f * std::sin(0.29f * float(t)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference needs a value at every sample, so a static input becomes a constant
        // function here, while the rig below still gets it through SetStatic and sees a still
        // input.
        const fr::Signal pitch = c.pitch ? c.pitch : fr::Signal([v = c.pitch_value](int32_t) { return v; });
        const fr::Signal res = c.res ? c.res : fr::Signal([v = c.res_value](int32_t) { return v; });
        fr::Rig<Moog> rig(kInputs, {Moog::PN_OUTPUT});
        rig.SetRunning(fr::SIGNAL, in);
        if (c.pitch) rig.SetRunning(fr::PITCH, c.pitch); else rig.SetStatic(fr::PITCH, c.pitch_value);
        if (c.res) rig.SetRunning(fr::RESONANCE, c.res); else rig.SetStatic(fr::RESONANCE, c.res_value);
        rig.SetStatic(fr::FREQ_SCALE, float(c.scale));
        const std::vector<float> out = rig.Render(n);

        // A second filter serves the reference, because CalcCoefficients would disturb the one
        // being tested. Rendering one sample opens it and so fills its tables; the scale is set
        // afterwards, directly in the member.
        fr::Rig<Moog> tables(kInputs, {Moog::PN_OUTPUT});
        tables.Render(1);
        tables.filter.freq_scale = c.scale;
        const std::vector<float> expected = PerSampleLadder(tables.filter, in, pitch, res, n);
        ASSERT_EQ(out.size(), expected.size());
        int far = 0;
        // Written as "not within 1e-6" so that a NaN difference, which fails every comparison,
        // counts as far. All far samples are counted but just the first five are printed.
        for (size_t i = 0; i < out.size(); ++i)
            if (!(std::fabs(out[i] - expected[i]) <= 1e-6f) && ++far <= 5)
                ADD_FAILURE() << "sample " << i << ": " << out[i] << ", not " << expected[i];
        EXPECT_EQ(far, 0);
    }
}

}  // namespace
