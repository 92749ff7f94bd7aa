// The transforms against a direct DFT, and "Freq Analyser" on rendered
// input: where a 1 kHz sine peaks in both displays, the floor values of
// silence, and the hand-over of each analysis to the panel.
#include "modules/dsp/real_fft.h"
#include "modules/dsp/ug_freq_anal.h"
#include "tests/modules/dsp/measure_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using measure_rig::Rig;

constexpr double kPi = 3.14159265358979323846;

std::vector<std::complex<double>> NaiveDft(const std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, -2.0 * kPi * double(k * j % n) / double(n));
        out[k] = sum;
    }
    return out;
}

std::vector<float> TestSignal(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = d(gen) + 0.3f * std::sin(0.05f * i) + 0.2f;
    return x;
}

TEST(Fft, RealTransformMatchesTheDirectDftInItsPacking) {
    for (int32_t n : {4, 16, 1024}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = TestSignal(static_cast<size_t>(n), 7);
        std::vector<std::complex<double>> cx(x.begin(), x.end());
        const auto ref = NaiveDft(cx);
        std::vector<float> data = x;
        real_fft fft(n);
        fft.Forward(data.data());
        const double tol = 2e-4 * n;
        EXPECT_NEAR(data[0], ref[0].real(), tol);
        EXPECT_NEAR(data[1], ref[static_cast<size_t>(n / 2)].real(), tol);
        for (int32_t k = 1; k < n / 2; ++k) {
            EXPECT_NEAR(data[2 * k], ref[static_cast<size_t>(k)].real(), tol) << k;
            EXPECT_NEAR(data[2 * k + 1], ref[static_cast<size_t>(k)].imag(), tol) << k;
        }
    }
}

TEST(Fft, ComplexTransformMatchesTheDirectDft) {
    const int32_t n = 1024;
    const std::vector<float> re0 = TestSignal(n, 1), im0 = TestSignal(n, 2);
    std::vector<std::complex<double>> cx(n);
    for (int32_t i = 0; i < n; ++i) cx[static_cast<size_t>(i)] = {re0[static_cast<size_t>(i)], im0[static_cast<size_t>(i)]};
    const auto ref = NaiveDft(cx);
    std::vector<float> re = re0, im = im0;
    complex_fft fft(n);
    fft.Forward(re.data(), im.data());
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_NEAR(re[static_cast<size_t>(k)], ref[static_cast<size_t>(k)].real(), 0.2) << k;
        EXPECT_NEAR(im[static_cast<size_t>(k)], ref[static_cast<size_t>(k)].imag(), 0.2) << k;
    }
}

struct Displays {
    std::vector<float> linear = std::vector<float>(ug_freq_anal::kLinearBins);
    std::vector<float> bands = std::vector<float>(ug_freq_anal::kBandCount);
};

// Renders until `analyses` analyses have been taken by the "panel".
Displays Analyse(module_rig::Signal signal, int analyses, float sample_rate = 44100.0f) {
    Rig<ug_freq_anal> rig(64, sample_rate);
    const int in = rig.AddInput(DT_AUDIO, ug_freq_anal::PN_SIGNAL_IN, 0.0f);
    rig.SetRunning(in, std::move(signal));
    Displays d;
    for (int taken = 0, blocks = 0; taken < analyses && blocks < 10000; ++blocks) {
        rig.Run(64);
        if (rig.Module().TakeDisplays(d.linear.data(), d.bands.data())) ++taken;
    }
    return d;
}

TEST(FreqAnalyser, ASinePeaksInItsBinAndInTheBandNearestItsFrequency) {
    struct Case {
        double hz;
        long bin;   // the largest of the linear display
        long band;  // 528 x log2(f / 10) / 11, rounded
    };
    // 1 kHz: bin 1000 x 1024 / 44100 = 23.2, band 318.9.
    for (const Case c : {Case{1000.0, 23, 319}, Case{4000.0, 93, 415}, Case{10000.0, 232, 478}}) {
        SCOPED_TRACE(c.hz);
        const Displays d =
            Analyse([hz = c.hz](int32_t t) { return 0.5f * std::sin(2.0 * kPi * hz * t / 44100.0); }, 8);
        EXPECT_EQ(std::max_element(d.linear.begin(), d.linear.end()) - d.linear.begin(), c.bin);
        EXPECT_EQ(std::max_element(d.bands.begin(), d.bands.end()) - d.bands.begin(), c.band);
        // The line stands far above the bands an octave away.
        EXPECT_GT(d.bands[static_cast<size_t>(c.band)] - d.bands[static_cast<size_t>(c.band - 48)], 40.0f);
    }
}

TEST(FreqAnalyser, SilenceGivesTheFloorValues) {
    const float band_floor = 10.0f * std::log10(1e-11f * 0.1025390625f);     // -119.89
    const float linear_floor = 10.0f * std::log10(1e-11f * 0.00839843787f);  // -130.76
    // Bands above half the sample rate are 0 whatever the input (at 22050
    // Hz, the bands from about 11 kHz up).
    const Displays sine = Analyse([](int32_t t) { return 0.5f * std::sin(0.3f * t); }, 1, 22050.0f);
    for (int i = 490; i < ug_freq_anal::kBandCount; ++i) EXPECT_NEAR(sine.bands[i], band_floor, 0.01f) << i;
    EXPECT_GT(sine.bands[400], band_floor + 20.0f);

    const Displays one = Analyse([](int32_t) { return 0.0f; }, 1);
    for (float b : one.bands) EXPECT_NEAR(b, band_floor, 0.01f);
    // The linear display starts at -100 dB and moves a quarter of the way
    // to the floor per analysis.
    for (float v : one.linear) EXPECT_NEAR(v, 0.75f * -100.0f + 0.25f * linear_floor, 0.01f);
    const Displays many = Analyse([](int32_t) { return 0.0f; }, 60);
    for (float v : many.linear) EXPECT_NEAR(v, linear_floor, 0.01f);
}

TEST(FreqAnalyser, WaitsForThePanelBeforeAnalysingAgain) {
    Rig<ug_freq_anal> rig(64);
    const int in = rig.AddInput(DT_AUDIO, ug_freq_anal::PN_SIGNAL_IN, 0.0f);
    rig.SetRunning(in, [](int32_t t) { return t < 4000 ? 0.0f : 0.5f * std::sin(0.3f * t); });
    rig.Run(1024);
    ASSERT_TRUE(rig.Module().IsAnalysisWaiting());
    // Not taken: nothing new is captured, so the analysis the panel finds
    // later is still the one of the first 1024 (silent) samples.
    rig.Run(8000);
    Displays d;
    ASSERT_TRUE(rig.Module().TakeDisplays(d.linear.data(), d.bands.data()));
    EXPECT_FALSE(rig.Module().TakeDisplays(nullptr, nullptr));
    for (float b : d.bands) EXPECT_LT(b, -119.0f);
    // Taken: the next 1024 samples (now the sine) make the next analysis.
    rig.Run(1088);
    ASSERT_TRUE(rig.Module().TakeDisplays(d.linear.data(), d.bands.data()));
    EXPECT_GT(*std::max_element(d.bands.begin(), d.bands.end()), -60.0f);
}

TEST(FreqAnalyser, NotANumberInputGivesFiniteDisplays) {
    const Displays d = Analyse([](int32_t t) { return t % 100 == 3 ? NAN : 0.25f; }, 3);
    for (float v : d.linear) EXPECT_TRUE(std::isfinite(v));
    for (float v : d.bands) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
