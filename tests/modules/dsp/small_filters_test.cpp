// The one-pole low and high pass, the all-pass and the parametric EQ on
// rendered sines: amplitude and phase against the transfer functions
// computed here from the coefficient formulas (several pitches and test
// frequencies, two sample rates), the reference coefficients, the pole kept
// stable at negative frequencies, settling and sleep, and recovery from
// not-a-number input.
#include "modules/dsp/ug_filter_1pole.h"
#include "modules/dsp/ug_filter_eq.h"

#include "tests/modules/dsp/filter_rig.h"
#include "tests/modules/dsp/signal_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using filter_rig::Rig;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;

// Pitch in float units, where 1.0 is 10 V, at one octave per volt: 0.5 gives 440 Hz, 0.6 gives 880
// Hz and 1.0 gives 14080 Hz. There is no limit here, so callers cap the result where the filter
// does.
double OctaveHz(double pitch) { return 440.0 * std::pow(2.0, 10.0 * pitch - 5.0); }

// z^-1 at f Hz and rate fs.
Complex ZInv(double f, double fs) { return std::polar(1.0, -2.0 * kPi * f / fs); }

// The response of y = x + a (y1 - x), with y1 the previous output. The factor 1 - a makes the gain
// exactly 1 at 0 Hz, which the settling test relies on.
Complex OnePoleLowPass(double a, double f, double fs) { return (1.0 - a) / (1.0 - a * ZInv(f, fs)); }

// Pole radius r and angle w packed as b1 = 2 r cos(w) and b2 = r * r. b1 is subtracted in the
// denominator, unlike d1 of Biquad, which is added.
struct AllPassCoefficients {
    double b1, b2;
};

// The exact formulas. For 440 Hz, R = 0.5 and 44100 Hz, c is 1.25 and e is 0.009977, so b2 =
// e^(-0.07836) = 0.92463. Frequencies above half the rate count as half the rate.
AllPassCoefficients AllPassFor(double f, double R, double fs) {
    const double c = std::clamp(1.5 * R + 0.5, 0.5, 4.0);
    const double e = std::min(f / fs, 0.5);
    return {2.0 * std::exp(-kPi * e * c) * std::cos(2.0 * kPi * e), std::exp(-2.0 * kPi * e * c)};
}

// The same read from the shared tables for pitches from 0 V: A(x) =
// e^(-2 pi x) and B(x) = 2 cos(2 pi x), each interpolated between entries at
// multiples of 1/512.
double TableRead(double (*fn)(double), double x) {
    // x = 0.009977 gives p = 5.108, so the result lies 0.108 of the way from entry 5 to entry 6.
    // At x = 1 the fraction is 0 and entry 513 has no weight.
    const double p = std::clamp(x, 0.0, 1.0) * 512.0;
    const double i = std::floor(p);
    return fn(i / 512.0) + (p - i) * (fn((i + 1.0) / 512.0) - fn(i / 512.0));
}

AllPassCoefficients AllPassFromTables(double f, double R, double fs) {
    const double c = std::clamp(1.5 * R + 0.5, 0.5, 4.0);
    const double e = std::min(f / fs, 0.5);
    // e reaches 0.5 and c reaches 4, so the product can be 2, past the end of the table; it is
    // held at 1. Reading A at half of m gives the pole radius, whose square is b2.
    const double m = std::min(e * c, 1.0);
    auto A = [](double x) { return std::exp(-2.0 * kPi * x); };
    auto B = [](double x) { return 2.0 * std::cos(2.0 * kPi * x); };
    return {TableRead(A, 0.5 * m) * TableRead(B, e), TableRead(A, m)};
}

// The numerator is the denominator with its coefficients in reverse order. On the unit circle the
// two have equal magnitude, so the gain is 1 at all frequencies and only the phase depends on b1
// and b2.
Complex AllPass(const AllPassCoefficients& k, double f, double fs) {
    const Complex z = ZInv(f, fs);
    return (k.b2 - k.b1 * z + z * z) / (1.0 - k.b1 * z + k.b2 * z * z);
}

// Coefficients already divided by a0, so the denominator starts with an implied 1. c weighs the
// input, d the fed-back output.
struct Biquad {
    double c0, c1, c2, d1, d2;
};

// The cookbook's peaking EQ for pitch v (1 V/octave), band width R and
// boost B, float units.
Biquad PeakingFor(double v, double R, double B, double fs) {
    const double f = OctaveHz(v);
    const double A = std::pow(10.0, B * 100.0 / 40.0);
    const double w = 2.0 * kPi * f / fs;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 10.0 * R * w / std::sin(w));
    const double a0 = 1.0 + alpha / A;
    return {(1.0 + alpha * A) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos(w) / a0,
            (1.0 - alpha / A) / a0};
}

Complex Response(const Biquad& q, double f, double fs) {
    const Complex z = ZInv(f, fs);
    return (q.c0 + q.c1 * z + q.c2 * z * z) / (1.0 + q.d1 * z + q.d2 * z * z);
}

// The measured response at f: the output's bin over the input's, both over
// the second half of the rendering.
Complex Measured(const std::vector<float>& out, double f, double fs, double amplitude) {
    // The first half is dropped so that the filter's starting transient does not count as
    // response.
    const size_t half = out.size() / 2;
    std::vector<float> in(out.size() - half), tail(out.begin() + static_cast<long>(half), out.end());
    // The reference sine continues from sample index half, in step with the tail. Starting it at 0
    // would add a false phase shift to the measured response.
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = static_cast<float>(amplitude * std::sin(2.0 * kPi * f * static_cast<double>(k + half) / fs));
    // Dividing the two bins cancels the amplitude and whatever scaling Bin applies alike to both.
    return signal_measure::Bin(tail, f, fs, true) / signal_measure::Bin(in, f, fs, true);
}

// The magnitude tolerance is relative, the phase tolerance is in radians. Taking the angle of the
// ratio avoids the wrap at pi: phases of 3.14 and -3.14 differ by about 0.003, not 6.28. want must
// not be zero.
void ExpectResponse(Complex got, Complex want, double tolerance) {
    EXPECT_NEAR(std::abs(got), std::abs(want), tolerance * std::abs(want)) << "magnitude";
    EXPECT_NEAR(std::arg(got / want), 0.0, tolerance) << "phase, want " << std::arg(want);
}

constexpr double kFrequencies[] = {100.0, 700.0, 3000.0};
constexpr float kRates[] = {44100.0f, 48000.0f};

// ---------------------------------------------------------------- one-pole

TEST(OnePoleFilters, LowAndHighPassFollowTheirTransferFunctions) {
    for (float fs : kRates) {
        for (float pitch : {0.3f, 0.5f, 0.72f}) {
            // The three pitches give 110, 440 and about 2022 Hz, so the cap at 0.495 of the rate
            // is not reached with these values.
            const double f0 = std::min(OctaveHz(pitch), 0.495 * fs);
            const double a = std::exp(-2.0 * kPi * f0 / fs);
            for (double f : kFrequencies) {
                for (bool high : {false, true}) {
                    SCOPED_TRACE(testing::Message() << fs << " Hz, pitch " << pitch << ", " << f << " Hz, "
                                                    << (high ? "HP" : "LP"));
                    Rig<ug_filter_1pole> lp({0, 1}, {ug_filter_1pole::PN_OUTPUT}, fs);
                    Rig<ug_filter_1pole_hp> hp({0, 1}, {ug_filter_1pole::PN_OUTPUT}, fs);
                    const Complex lowpass = OnePoleLowPass(a, f, fs);
                    // The high pass is the input minus the low pass with the same pole, so one
                    // coefficient formula serves both.
                    const Complex want = high ? 1.0 - lowpass : lowpass;
                    std::vector<float> out;
                    if (high) {
                        hp.SetStatic(filter_rig::PITCH, pitch);
                        hp.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.4, f, fs));
                        out = hp.Render(static_cast<int32_t>(fs / 2));
                    } else {
                        lp.SetStatic(filter_rig::PITCH, pitch);
                        lp.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.4, f, fs));
                        out = lp.Render(static_cast<int32_t>(fs / 2));
                    }
                    ExpectResponse(Measured(out, f, fs, 0.4), want, 2e-3);
                }
            }
        }
    }
}

TEST(OnePoleFilters, TheReferencePoleAndTheLimitAboveTenVolts) {
    // The pitch change is queued for sample 1000. The first rendering stops at 900 and sees the
    // old pole; the next 200 samples carry on from there and pass the change.
    Rig<ug_filter_1pole> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
    rig.SetStatic(filter_rig::PITCH, 0.5f);
    rig.ChangeStatic(1000, filter_rig::PITCH, 1.7f);
    rig.Render(900);
    EXPECT_NEAR(rig.filter.a, 0.939235, 1e-6);
    rig.Render(200);
    // Above 10 V reads 10 V: 14080 Hz.
    EXPECT_NEAR(rig.filter.a, std::exp(-2.0 * kPi * 14080.0 / 44100.0), 1e-5);
}

// Below 0 Hz, e^(-2 pi f / fs) exceeds 1 and the fed-back output would grow with each sample.
// Static and running pitch are both tried, so the limit must hold in either case.
TEST(OnePoleFilters, ANegativePitchPerKilohertzHoldsThePoleInsteadOfGrowing) {
    for (bool running_pitch : {false, true}) {
        SCOPED_TRACE(running_pitch);
        // Plug numbers in the order signal, pitch, resonance, boost and frequency scale. The
        // one-pole has no resonance or boost, hence -1, and its Freq Scale is plug 3.
        Rig<ug_filter_1pole> rig({0, 1, -1, -1, 3}, {ug_filter_1pole::PN_OUTPUT});
        rig.SetStatic(filter_rig::FREQ_SCALE, 1.0f);
        if (running_pitch)
            rig.SetRunning(filter_rig::PITCH, [](int32_t) { return -0.1f; });
        else
            rig.SetStatic(filter_rig::PITCH, -0.1f);
        rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.4, 440.0, 44100.0));
        const std::vector<float>& out = rig.Render(44100);
        double peak = 0.0;
        for (float v : out) peak = std::max(peak, std::fabs(static_cast<double>(v)));
        // With a between 0 and 1 the output is a weighted mean of the input and the last output,
        // so it cannot exceed the input's peak of 0.4; the margin is for rounding.
        EXPECT_LE(peak, 0.4 + 1e-6);
        EXPECT_LE(rig.filter.a, 1.0f);
    }
}

TEST(OnePoleFilters, AStaticInputSettlesOnItsValueOrZeroAndTheFilterSleeps) {
    struct Case {
        bool high;
        float want;
    };
    // At 0 Hz the low pass has gain 1 and the high pass gain 0, hence 0.3 and 0.
    for (const Case& c : {Case{false, 0.3f}, Case{true, 0.0f}}) {
        SCOPED_TRACE(c.high ? "HP" : "LP");
        // A running signal, then a constant 3 V from sample 2000.
        auto run = [&](auto& rig) {
            rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.4, 300.0, 44100.0));
            rig.ChangeStatic(2000, filter_rig::SIGNAL, 0.3f);
            const std::vector<float>& out = rig.Render(3 * 44100);
            // Exact equality on purpose: the output must land on the final value, not merely come
            // close, before the filter stops.
            EXPECT_EQ(out.back(), c.want);
            EXPECT_TRUE(rig.FilterAsleep());
            // The last rendered sample must also carry the stopped state, so what follows can tell
            // that the signal no longer moves.
            EXPECT_EQ(rig.AnnouncedAt(3 * 44100 - 1), ST_STOP);
        };
        if (c.high) {
            Rig<ug_filter_1pole_hp> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
            run(rig);
        } else {
            Rig<ug_filter_1pole> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
            run(rig);
        }
    }
}

// The change must act on its own sample. With a = 0.94, a step from 0.3 to 0.1 gives 0.288 on the
// first sample and about 0.2767 on the next.
TEST(OnePoleFilters, ASleepingFilterWakesOnTheSampleOfTheNextChange) {
    Rig<ug_filter_1pole> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
    rig.SetStatic(filter_rig::SIGNAL, 0.3f);
    constexpr int32_t kWake = 44100 + 123;
    rig.ChangeStatic(kWake, filter_rig::SIGNAL, 0.1f);
    // Stops 10 samples short of the change, so the filter is seen asleep before it is woken.
    rig.Render(kWake - 10);
    EXPECT_TRUE(rig.FilterAsleep());
    // The output vector holds everything rendered so far, so indexes count from the first sample
    // and not from this call.
    const std::vector<float>& out = rig.Render(20);
    const float a = rig.filter.a;
    EXPECT_EQ(out[kWake - 1], 0.3f);
    EXPECT_FLOAT_EQ(out[kWake], 0.1f + a * (0.3f - 0.1f));
    EXPECT_FLOAT_EQ(out[kWake + 1], 0.1f + a * a * (0.3f - 0.1f));
    EXPECT_EQ(rig.AnnouncedAt(kWake), ST_RUN);
}

// ---------------------------------------------------------------- all-pass

TEST(AllPassFilter, KeepsEveryLevelAndShiftsThePhaseAsItsTransferFunction) {
    for (float fs : kRates) {
        for (float pitch : {0.4f, 0.5f}) {
            // These give c = 0.5, 1.25 and 3.5, from the lower limit to near the upper one.
            for (float R : {0.0f, 0.5f, 2.0f}) {
                const AllPassCoefficients k = AllPassFromTables(OctaveHz(pitch), R, fs);
                for (double f : {50.0, 518.5, 3000.0, 10000.0}) {
                    SCOPED_TRACE(testing::Message() << fs << " Hz, pitch " << pitch << ", R " << R << ", " << f);
                    Rig<ug_filter_allpass> rig({0, 1, 2}, {ug_filter_allpass::PN_OUTPUT}, fs);
                    rig.SetStatic(filter_rig::PITCH, pitch);
                    rig.SetStatic(filter_rig::RESONANCE, R);
                    rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.4, f, fs));
                    const std::vector<float>& out = rig.Render(static_cast<int32_t>(fs / 2));
                    const Complex got = Measured(out, f, fs, 0.4);
                    // Checked against 1 itself, apart from the computed response, so a wrong
                    // formula for AllPass could not hide a level error.
                    EXPECT_NEAR(std::abs(got), 1.0, 2e-3);
                    ExpectResponse(got, AllPass(k, f, fs), 2e-3);
                }
            }
        }
    }
}

TEST(AllPassFilter, ReferenceCoefficientsAndTheirLimits) {
    struct Case {
        const char* name;
        float pitch, resonance;
        int16_t freq_scale;
        double b1, b2;
    };
    // R = -1 gives -1 before clamping and so c = 0.5, as does the case's -0.3, which gives 0.05. R
    // = 7/3 gives exactly 4, where the case's 5.0 would give 8 without the clamp. Different inputs
    // beyond one limit must yield equal coefficients.
    const AllPassCoefficients lowest = AllPassFor(440.0, -1.0, 44100.0);
    const AllPassCoefficients highest = AllPassFor(440.0, 7.0 / 3.0, 44100.0);
    const Case cases[] = {
        {"defaults", 0.5f, 0.5f, 0, 1.91938, 0.924630},
        {"Resonance below 0 is c = 0.5", 0.5f, -0.3f, 0, lowest.b1, lowest.b2},
        {"Resonance 23.3 V and above is c = 4", 0.5f, 5.0f, 0, highest.b1, highest.b2},
        {"negative pitch per kHz is 0 Hz", -0.2f, 0.5f, 1, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<ug_filter_allpass> rig({0, 1, 2, -1, 4}, {ug_filter_allpass::PN_OUTPUT});
        rig.SetStatic(filter_rig::PITCH, c.pitch);
        rig.SetStatic(filter_rig::RESONANCE, c.resonance);
        rig.SetStatic(filter_rig::FREQ_SCALE, c.freq_scale);
        // No signal is set: only the coefficients are read, and a short rendering is enough for
        // them to be computed.
        rig.Render(256);
        // The tolerance leaves room for table interpolation. For the cosine table the error is at
        // most about 79 / (8 * 512 * 512), or 4e-5.
        EXPECT_NEAR(rig.filter.b1, c.b1, 2e-4);
        EXPECT_NEAR(rig.filter.b2, c.b2, 2e-4);
    }
}

// ---------------------------------------------------------------------- EQ

TEST(ParametricEq, BoostsAndCutsAsThePeakingBiquad) {
    struct Case {
        float pitch, bw, boost;
    };
    // Centres of 440, 880 and about 156 Hz, widths of 1, 2 and 0.5 octaves, and gains of +12, -9
    // and +6 dB.
    const Case cases[] = {{0.5f, 0.1f, 0.12f}, {0.6f, 0.2f, -0.09f}, {0.35f, 0.05f, 0.06f}};
    for (float fs : kRates) {
        for (const Case& c : cases) {
            const Biquad q = PeakingFor(c.pitch, c.bw, c.boost, fs);
            const double centre = OctaveHz(c.pitch);
            // The centre, the upper band edge half the width above it (622 Hz for the first case),
            // and two fixed frequencies that show how the gain falls back away from the band.
            for (double f : {centre, centre * std::pow(2.0, 10.0 * c.bw / 2.0), 60.0, 8000.0}) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, pitch " << c.pitch << ", " << f << " Hz");
                Rig<ug_filter_eq_parametric> rig({0, 1, 2, 5}, {ug_filter_eq_parametric::PN_OUTPUT}, fs);
                rig.SetStatic(filter_rig::PITCH, c.pitch);
                rig.SetStatic(filter_rig::RESONANCE, c.bw);
                rig.SetStatic(filter_rig::BOOST_CUT, c.boost);
                rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.2, f, fs));
                const std::vector<float>& out = rig.Render(static_cast<int32_t>(fs / 2));
                ExpectResponse(Measured(out, f, fs, 0.2), Response(q, f, fs), 2e-3);
            }
        }
    }
}

TEST(ParametricEq, TheReferenceBandGainsTwelveDecibelsAtItsCentreAndSixAtItsEdges) {
    const Biquad q = PeakingFor(0.5, 0.1, 0.12, 44100.0);
    // The expected formula is held to fixed numbers first, so a failure shows whether PeakingFor
    // or the filter has moved.
    EXPECT_NEAR(q.c0, 1.03275, 1e-5);
    EXPECT_NEAR(q.c1, -1.97414, 1e-5);
    EXPECT_NEAR(q.c2, 0.945275, 1e-5);
    EXPECT_NEAR(q.d2, 0.978027, 1e-5);
    // The edges lie half an octave either side, 440 divided and multiplied by the square root of
    // 2. The gain there is half the centre's in decibels.
    for (auto [f, db] : {std::pair{440.0, 12.0}, {311.127, 6.0}, {622.254, 6.0}}) {
        SCOPED_TRACE(f);
        Rig<ug_filter_eq_parametric> rig({0, 1, 2, 5}, {ug_filter_eq_parametric::PN_OUTPUT});
        rig.SetStatic(filter_rig::PITCH, 0.5f);
        rig.SetStatic(filter_rig::RESONANCE, 0.1f);
        rig.SetStatic(filter_rig::BOOST_CUT, 0.12f);
        rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.2, f, 44100.0));
        const std::vector<float>& out = rig.Render(44100);
        EXPECT_NEAR(signal_measure::Db(std::abs(Measured(out, f, 44100.0, 0.2))), db, 0.02);
        EXPECT_NEAR(rig.filter.c0, 1.03275, 1e-5);
        EXPECT_NEAR(rig.filter.d1, -1.97414, 1e-5);
    }
}

TEST(ParametricEq, ACentreAtOrAboveHalfTheRateOrAtZeroStillFilters) {
    // 1 V/kHz: 3 V is 30 kHz (above half of 44.1 kHz), 0 V is 0 Hz.
    for (float pitch : {0.3f, 0.0f, -0.5f}) {
        SCOPED_TRACE(pitch);
        Rig<ug_filter_eq_parametric> rig({0, 1, 2, 5, 6}, {ug_filter_eq_parametric::PN_OUTPUT});
        rig.SetStatic(filter_rig::FREQ_SCALE, 1.0f);
        rig.SetStatic(filter_rig::PITCH, pitch);
        rig.SetStatic(filter_rig::RESONANCE, 0.1f);
        rig.SetStatic(filter_rig::BOOST_CUT, 0.1f);
        rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.2, 1000.0, 44100.0));
        const std::vector<float>& out = rig.Render(44100);
        // In the formula of PeakingFor a centre at 0 Hz divides by zero, which would show up here
        // as not-a-number.
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        // Loose bounds around a plausible level: the input's RMS is 0.2 / sqrt(2) = 0.141, and the
        // full 10 dB boost would make it 0.447.
        EXPECT_GT(signal_measure::Rms(out), 0.05);
        EXPECT_LT(signal_measure::Rms(out), 1.0);
    }
}

// The boost has no effect at 0 Hz: the alpha terms cancel in the sums c0 + c1 + c2 and 1 + d1 +
// d2, which are then equal, so the gain is 1 and the output ends on the input's own 0.25.
TEST(ParametricEq, ConstantInputSettlesOnItsValueAndSleeps) {
    Rig<ug_filter_eq_parametric> rig({0, 1, 2, 5}, {ug_filter_eq_parametric::PN_OUTPUT});
    rig.SetStatic(filter_rig::BOOST_CUT, 0.12f);
    rig.SetRunning(filter_rig::SIGNAL, filter_rig::Sine(0.3, 200.0, 44100.0));
    rig.ChangeStatic(5000, filter_rig::SIGNAL, 0.25f);
    const std::vector<float>& out = rig.Render(3 * 44100);
    EXPECT_EQ(out.back(), 0.25f);
    EXPECT_TRUE(rig.FilterAsleep());
}

// ------------------------------------------------------------ not a number

// Each filter with a 440 Hz sine that carries 20 samples of not-a-number
// (or infinity) at 0.1 s: a little over a second later every output is
// finite and the level is the filter's own again.
TEST(SmallFilters, RecoverFromNotANumberAndInfiniteInput) {
    // Both values matter in a filter with feedback: once not-a-number is in the stored output it
    // feeds itself for good, and infinity turns into it at the first infinity minus infinity.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto signal = [bad](int32_t t) {
            if (t >= 4410 && t < 4430) return bad;
            return static_cast<float>(0.3 * std::sin(2.0 * kPi * 440.0 * t / 44100.0));
        };
        auto check = [](const std::vector<float>& out, double want_level) {
            // Starts 45570 samples after the burst ends, about 1.03 s, and leaves 16150 samples to
            // measure.
            const std::vector<float> tail(out.begin() + 50000, out.end());
            // A failed assertion leaves only this lambda, so the filters after it are still
            // tested.
            for (float v : tail) ASSERT_TRUE(std::isfinite(v));
            EXPECT_NEAR(signal_measure::Amplitude(tail, 440.0, 44100.0, true), want_level, 0.01);
        };
        // The pole for 440 Hz. No pitch is set in these rigs, so the expected levels rest on the
        // default pitch being 5 V. The sine then sits at the corner, where the low pass gives
        // about 0.212 and the high pass about 0.206.
        const double a = std::exp(-2.0 * kPi * 440.0 / 44100.0);
        {
            SCOPED_TRACE("1 Pole LP");
            Rig<ug_filter_1pole> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
            rig.SetRunning(filter_rig::SIGNAL, signal);
            check(rig.Render(66150), 0.3 * std::abs(OnePoleLowPass(a, 440.0, 44100.0)));
        }
        {
            SCOPED_TRACE("1 Pole HP");
            Rig<ug_filter_1pole_hp> rig({0, 1}, {ug_filter_1pole::PN_OUTPUT});
            rig.SetRunning(filter_rig::SIGNAL, signal);
            check(rig.Render(66150), 0.3 * std::abs(1.0 - OnePoleLowPass(a, 440.0, 44100.0)));
        }
        {
            SCOPED_TRACE("All Pass");
            Rig<ug_filter_allpass> rig({0, 1, 2}, {ug_filter_allpass::PN_OUTPUT});
            rig.SetRunning(filter_rig::SIGNAL, signal);
            check(rig.Render(66150), 0.3);
        }
        {
            SCOPED_TRACE("Parametric EQ");
            Rig<ug_filter_eq_parametric> rig({0, 1, 2, 5}, {ug_filter_eq_parametric::PN_OUTPUT});
            rig.SetStatic(filter_rig::RESONANCE, 0.1f);
            rig.SetStatic(filter_rig::BOOST_CUT, 0.12f);
            rig.SetRunning(filter_rig::SIGNAL, signal);
            // The sine sits on the default centre and gets the full 12 dB: 0.3 * 3.98 is about
            // 1.19.
            check(rig.Render(66150), 0.3 * std::pow(10.0, 12.0 / 20.0));
        }
    }
}

}  // namespace
