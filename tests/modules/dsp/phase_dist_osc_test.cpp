// "Phase Dist Osc" and "1 KHz Tone" on rendered samples: each shape's wave
// against the cosine read through the shape's breakpoints (written here as
// closed forms of the phase p and depth w) after the 7 Hz offset tracker;
// alternating shapes; silence above the table's limit and back; the tone's
// frequency and level.
#include "modules/dsp/ug_oscillator_pd.h"
#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using module_rig::ModuleRig;
using PD = ug_oscillator_pd;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// 440 Hz at 44.1 kHz (5 V): 2^32 x 440 / 44100, rounded.
constexpr uint32_t k440Increment = 42852281u;

// The distorted phase y of each plain shape, and the window of each
// resonant one.
double PlainPhase(int16_t shape, double p, double w) {
    switch (shape) {
        case PD::PD_SAW: {
            const double x1 = 0.5 - 0.5 * w;
            return p < x1 ? 0.5 * p / x1 : 0.5 + 0.5 * (p - x1) / (1.0 - x1);
        }
        case PD::PD_SQUARE: {
            const double q = 0.25 * w;
            if (p < q) return 0.0;
            if (p < 0.5 - q) return 0.5 * (p - q) / (0.5 - 2.0 * q);
            if (p < 0.5 + q) return 0.5;
            if (p < 1.0 - q) return 0.5 + 0.5 * (p - 0.5 - q) / (0.5 - 2.0 * q);
            return 1.0;
        }
        case PD::PD_PULSE: {
            const double q = 0.5 * w;
            if (p < q) return 0.0;
            if (p < 1.0 - q) return (p - q) / (1.0 - 2.0 * q);
            return 1.0;
        }
        case PD::PD_DBL_SINE: {
            const double x1 = 0.5 - 0.5 * w;
            return p < x1 ? p / x1 : 1.0 + (p - x1) / (1.0 - x1);
        }
        default: {  // Saw-Pulse
            const double x2 = 1.0 - 0.5 * w;
            if (p < 0.5) return p;
            if (p < x2) return 0.5 + 0.5 * (p - 0.5) / (x2 - 0.5);
            return 1.0;
        }
    }
}

double Window(int16_t shape, double p) {
    switch (shape) {
        case PD::PD_RESO1: return 1.0 - p;
        case PD::PD_RESO2: return p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
        default: return p < 0.5 ? 1.0 : 2.0 * (1.0 - p);  // Reso3
    }
}

double ShapeValue(int16_t shape, double p, double w) {
    if (shape >= PD::PD_RESO1) {
        const double t = Window(shape, p);
        return 0.5 - 0.5 * t + t * 0.5 * std::cos(kTwoPi * p * (10.0 * w + 1.0));
    }
    return 0.5 * std::cos(kTwoPi * PlainPhase(shape, p, w));
}

// The expected output: shapes[cycle % shapes.size()] at each sample, minus
// the offset tracker.
std::vector<double> Expected(const std::vector<int16_t>& shapes, double w, uint32_t inc, size_t n, double fs) {
    std::vector<double> out(n);
    const auto m = static_cast<float>(2.0 * std::sin(7.0 * std::numbers::pi / fs));
    double dc = 0.0;
    uint32_t phase = 0;
    size_t cycle = 0;
    for (size_t i = 0; i < n; ++i) {
        const double p = static_cast<double>(phase >> 9) / 8388608.0;
        const double s = ShapeValue(shapes[cycle % shapes.size()], p, w);
        out[i] = s - dc;
        dc += m * (s - dc);
        const uint32_t before = phase;
        phase += inc;
        if (phase < before) ++cycle;
    }
    return out;
}

struct PdRig {
    PdRig(float pitch, float depth, int16_t wave1, int16_t wave2) : rig({PD::PN_AUDIO_OUT}, 44100.0f, 64) {
        pitch_input = rig.AddInput(DT_AUDIO, PD::PN_PITCH, pitch);
        rig.AddInput(DT_AUDIO, PD::PN_DEPTH, depth);
        rig.AddInput(DT_ENUM, PD::PN_WAVE1, wave1);
        rig.AddInput(DT_ENUM, PD::PN_WAVE2, wave2);
    }
    ModuleRig<PD> rig;
    int pitch_input = 0;
};

TEST(PhaseDistOsc, EachShapeIsTheCosineReadThroughItsBreakpoints) {
    struct Case {
        int16_t shape;
        float depth;  // float units; 1.0 (10 V) is held at 0.97
    } cases[] = {
        {PD::PD_SAW, 0.0f},         {PD::PD_SAW, 0.5f},       {PD::PD_SAW, 1.0f},
        {PD::PD_SQUARE, 0.0f},      {PD::PD_SQUARE, 0.6f},    {PD::PD_PULSE, 0.0f},
        {PD::PD_PULSE, 0.8f},       {PD::PD_DBL_SINE, 0.0f},  {PD::PD_DBL_SINE, 0.5f},
        {PD::PD_SAW_PULSE, 0.0f},   {PD::PD_SAW_PULSE, 0.7f}, {PD::PD_RESO1, 0.0f},
        {PD::PD_RESO1, 0.5f},       {PD::PD_RESO2, 0.3f},     {PD::PD_RESO3, 1.0f},
    };
    constexpr size_t kSamples = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " depth " << c.depth);
        PdRig pd(0.5f, c.depth, c.shape, PD::PD_NONE);
        const std::vector<float>& out = pd.rig.Render(kSamples);
        const double w = std::min(static_cast<double>(c.depth), 0.97);
        const std::vector<double> expected = Expected({c.shape}, static_cast<float>(w), k440Increment, kSamples, 44100.0);
        double worst = 0.0;
        for (size_t i = 0; i < kSamples; ++i) worst = std::max(worst, std::fabs(out[i] - expected[i]));
        // The 512-point table read linearly: within about 1e-5 of the cosine.
        EXPECT_LT(worst, 1e-4);
    }
}

TEST(PhaseDistOsc, AtZeroDepthThePlainShapesPlayAnUndistortedCosine) {
    for (int16_t shape : {PD::PD_SAW, PD::PD_SQUARE, PD::PD_PULSE, PD::PD_SAW_PULSE}) {
        SCOPED_TRACE(shape);
        PdRig pd(0.5f, 0.0f, shape, PD::PD_NONE);
        const std::vector<float>& out = pd.rig.Render(4410);
        // One cosine cycle per period of 44100 / 440 samples: 44 rising
        // zero crossings in a tenth of a second.
        int rising = 0;
        for (size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 0.0f && out[i] >= 0.0f;
        EXPECT_NEAR(rising, 44, 1);
        EXPECT_NEAR(*std::max_element(out.begin() + 2000, out.end()), 0.5, 0.01);
    }
}

TEST(PhaseDistOsc, OneVoltPerKilohertzPlaysAThousandHertzAtOneVolt) {
    PdRig pd(0.1f, 0.0f, PD::PD_SAW, PD::PD_NONE);
    pd.rig.AddInput(DT_ENUM, PD::PN_FREQ_SCALE, PD::FS_VOLT_PER_KHZ);
    const std::vector<float>& out = pd.rig.Render(44100);
    int rising = 0;
    for (size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 0.0f && out[i] >= 0.0f;
    EXPECT_NEAR(rising, 1000, 1);
}

TEST(PhaseDistOsc, WaveTwoAlternatesWithWaveOneCycleByCycle) {
    PdRig pd(0.5f, 0.0f, PD::PD_SAW, PD::PD_DBL_SINE);
    constexpr size_t kSamples = 3000;
    const std::vector<float>& out = pd.rig.Render(kSamples);
    const std::vector<double> expected =
        Expected({PD::PD_SAW, PD::PD_DBL_SINE}, 0.0, k440Increment, kSamples, 44100.0);
    for (size_t i = 0; i < kSamples; ++i) ASSERT_NEAR(out[i], expected[i], 1e-4) << i;
}

TEST(PhaseDistOsc, APitchAboveTheTableLimitIsSilentAndALowerPitchBringsTheSoundBack) {
    // 10.5 V is about 20.8 kHz: above 0.89 of half the sample rate.
    PdRig pd(1.05f, 0.5f, PD::PD_SAW, PD::PD_NONE);
    pd.rig.ChangeStatic(500, pd.pitch_input, 0.5f);
    pd.rig.ChangeRunning(1500, pd.pitch_input, [](int32_t t) { return t < 2000 ? 1.05f : 0.5f; });
    const std::vector<float>& out = pd.rig.Render(3000);
    for (size_t i = 0; i < 500; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[501], 0.0f);
    for (size_t i = 1500; i < 2000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    float peak = 0.0f;
    for (size_t i = 2100; i < 3000; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.3f);
}

TEST(TestTone, IsAThousandHertzSineOfFiveVolts) {
    ModuleRig<ug_test_tone> rig({0}, 44100.0f, 64);
    const std::vector<float>& out = rig.Render(44100);
    // The angle advances before the first sample.
    EXPECT_FLOAT_EQ(out[0], 0.5f * std::sin(6283.1855f / 44100.0f));
    int rising = 0;
    for (size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 0.0f && out[i] >= 0.0f;
    EXPECT_NEAR(rising, 1000, 1);
    const float peak = *std::max_element(out.begin(), out.end());
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
    EXPECT_LE(peak, 0.5f);
    // Against the sine itself after a second of wrapping angles.
    EXPECT_NEAR(out[44099], 0.5 * std::sin(kTwoPi * 1000.0 * 44100.0 / 44100.0), 2e-3);
}

}  // namespace
