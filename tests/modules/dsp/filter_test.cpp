// The "Moog Filter" and "SV Filter" modules, measured on rendered samples:
// the response of every output against the transfer function of each
// filter's difference equation, evaluated on the unit circle with
// coefficients computed here from the cutoff formulas; modulated cutoff and
// resonance; settling and sleep; and the guards that keep both filters
// finite and free of denormal numbers.
#include "modules/dsp/ug_filter_biquad.h"
#include "modules/dsp/ug_filter_sv.h"
#include "tests/modules/dsp/filter_rig.h"
#include "tests/modules/dsp/signal_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using cd = std::complex<double>;
using filter_rig::Rig;
using filter_rig::Sine;
namespace fr = filter_rig;
using module_rig::ExpectPlugs;

// The rate the helpers assume when none is given. Tests that time the once-a-second check write
// 44100 as a literal, so changing this constant alone would leave their expected times behind.
constexpr double kFs = 44100.0;
constexpr double kPi = std::numbers::pi;

// Frequency of 1 V/octave pitch v (float units).
double OctaveHz(double v) { return 440.0 * std::exp2(10.0 * v - 5.0); }

// The frequency nearest to f that has a whole number of periods in n samples.
double BinFrequency(double f, int n, double fs = kFs) { return std::max(1.0, std::round(f * n / fs)) * fs / n; }

// Copies the window [first, first + n). There is no range check, so the caller must have rendered
// at least first + n samples.
std::vector<float> Slice(const std::vector<float>& x, size_t first, size_t n) {
    return std::vector<float>(x.begin() + static_cast<long>(first), x.begin() + static_cast<long>(first + n));
}

// The complex gain from `in` to `out` at f over [first, first + n).
cd MeasuredGain(const std::vector<float>& in, const std::vector<float>& out, double f, size_t first, size_t n,
                double fs = kFs) {
    // Dividing the two bins cancels the source's own level and phase and leaves the filter's gain
    // as one complex number. Both bins must cover the same samples, and f should come from
    // BinFrequency for the same n, so that the window holds whole periods and nothing leaks in
    // from neighbouring bins.
    return signal_measure::Bin(Slice(out, first, n), f, fs) / signal_measure::Bin(Slice(in, first, n), f, fs);
}

// Evaluates the signal again, apart from the calls the rig makes, to get the input samples that a
// gain is measured against. This works only for a signal that depends on t alone; one with
// internal state would give a different sequence here.
std::vector<float> Render(const fr::Signal& s, size_t n) {
    std::vector<float> v(n);
    for (size_t t = 0; t < n; ++t) v[t] = s(static_cast<int32_t>(t));
    return v;
}

// `first` lets a test skip the samples before the filter has recovered. A start at or past the end
// gives true, so the render has to be long enough for the result to mean anything.
bool AllFinite(const std::vector<float>& x, size_t first = 0) {
    for (size_t t = first; t < x.size(); ++t)
        if (!std::isfinite(x[t])) return false;
    return true;
}

// Zero classifies as FP_ZERO, not FP_SUBNORMAL, so a tail that has been cut to exact silence
// passes.
bool AnySubnormal(const std::vector<float>& x) {
    for (float v : x)
        if (std::fpclassify(v) == FP_SUBNORMAL) return true;
    return false;
}

// The range is [first, end), cut at the vector's size, and an empty range gives 0. A not-a-number
// leaves the maximum unchanged, because std::max(m, NaN) returns m; bounds checked with this
// therefore need AllFinite beside them.
float MaxAbs(const std::vector<float>& x, size_t first = 0, size_t end = SIZE_MAX) {
    float m = 0.0f;
    for (size_t t = first; t < x.size() && t < end; ++t) m = std::max(m, std::fabs(x[t]));
    return m;
}

// Time of the first announcement of `state` at or after `from`, -1 when none.
int32_t FirstAnnounced(const std::vector<fr::Recorder::Announcement>& a, state_type state, int32_t from = 0) {
    // Takes the first match in list order, which is the earliest one only while announcements are
    // recorded in order of time.
    for (const auto& e : a)
        if (e.state == state && e.time >= from) return e.time;
    return -1;
}

// ===========================================================================
// Moog filter

using Moog = ug_filter_biquad;

// Source outputs feeding Signal, Pitch, Resonance, Boost/Cut, Freq Scale, Mode.
const std::vector<int32_t> kMoogInputs = {Moog::PN_SIGNAL,    Moog::PN_PITCH,      Moog::PN_RESONANCE,
                                          Moog::PN_BOOST_CUT, Moog::PN_FREQ_SCALE, Moog::PN_MODE};

// k is the recursion coefficient of one stage and p its input gain. scale turns the resonance R
// into the loop gain r = R * scale, so that the same R means a comparable amount of resonance at
// different cutoffs.
struct MoogCoefficients {
    double k, p, scale;
};

// The ladder's cutoff curve for f Hz.
MoogCoefficients MoogFromHz(double f, double fs = kFs) {
    // fc is the cutoff as a fraction of half the rate. For 440 Hz at 44100 Hz, fc = 880 / 44100 =
    // 0.0199546, so k = 0.0718367 - 0.0006371 - 1 = -0.928800 and p = 0.0355998. At half the rate
    // fc is 1 and both k and p become 1.
    const double fc = 2.0 * f / fs;
    const double k = 3.6 * fc - 1.6 * fc * fc - 1.0;
    // This choice of p gives each stage a gain of exactly one for a static input: 2p / (1 + k) =
    // 1.
    const double p = (k + 1.0) * 0.5;
    // The factor falls from about 4 at p = 0 to exactly 1 at p = 1. For 440 Hz it is exp(0.9644 *
    // 1.386249) = 3.807.
    return {k, p, std::exp((1.0 - p) * 1.386249)};
}

// The linear response (the soft clip left out: the tests stay at levels
// where it acts far below the tolerances) of
//   x = in - r y4[n-1]; four stages y = p (x + x[n-1]) - k y[n-1].
cd MoogResponse(const MoogCoefficients& c, double R, double f, double fs = kFs) {
    const cd zi = std::polar(1.0, -2.0 * kPi * f / fs);  // z^-1
    // One stage, y = p (x + x[n-1]) - k y[n-1], solved for y / x. Its numerator vanishes at half
    // the rate, where zi is -1.
    const cd stage = c.p * (1.0 + zi) / (1.0 + c.k * zi);
    const cd g = stage * stage * stage * stage;
    // The feedback takes the output of the previous sample, hence the extra zi in the loop.
    // Without it the phase around the loop, and with it the place and height of the resonant peak,
    // would be wrong. With R = 0 this is plain g.
    return g / (1.0 + R * c.scale * zi * g);
}

// The level a static input v settles on: unity gain through the stages,
// the feedback and the soft clip inside the last stage's recursion, which
// its gain 1 / (1 + k) magnifies.
double MoogDcLevel(const MoogCoefficients& c, double R, double v) {
    const double r = R * c.scale;
    double y4 = 0.0;
    // Iterates to the fixed point instead of solving the cubic. The first three stages have unity
    // gain at rest, so x is fed straight to the last one; the path to the level is not the
    // filter's transient, only the end value counts.
    for (int i = 0; i < 200000; ++i) {
        const double x = v - r * y4;
        // For a static x the stage's p (x + x[n-1]) is 2p x, which equals (1 + k) x.
        const double y = (1.0 + c.k) * x - c.k * y4;
        // The clipped value is what the recursion feeds back, so a small loss builds up. With v =
        // 0.1, no resonance and the 440 Hz coefficients, the clip takes only about 0.00016 per
        // pass, yet the level ends near 0.0978 instead of 0.1.
        y4 = y - y * y * y / 6.0;
    }
    return y4;
}

// The defaults in this table are text in volts, "5" for Pitch and Resonance, while the other tests
// set plugs in float units, where 5 V is 0.5. The blank at the end of the Freq Scale list is part
// of the expected text.
TEST(MoogFilter, DescribesTheCataloguePlugs) {
    Moog m;
    ExpectPlugs(m, {
                       {"Signal", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                       {"Pitch", DR_IN, DT_AUDIO, "5", "", 0x1,
                        "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"},
                       {"Resonance", DR_IN, DT_AUDIO, "5", "", 0x1, "Emphasises the Cutoff frequency"},
                       {"Output", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                       {"Mode", DR_IN, DT_ENUM, "0", "4 Pole LP", 0x100, "Not used at present"},
                       {"Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", 0x101,
                        "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT"},
                       {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                        "Switches between 1 Volt per Octave or 1 Volt per kHz response."},
                   },
                module_rig::Members::Checked);
}

// Three ids lead to the same Moog factory, and an id the lookup does not know leaves the caller's
// pointer as it was.
TEST(FilterFactories, LookUpFillsTheFilterIdsOnly) {
    struct Case {
        const char* id;
        DspFactory expected;
    } cases[] = {
        {"Moog Filter", &ug_filter_biquad::CreateObject},
        {"Filter2 obsolete", &ug_filter_biquad::CreateObject},
        {"Filter obs", &ug_filter_biquad::CreateObject},
        {"SV Filter", &ug_filter_sv::CreateObject},
        {"VCA", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Has to start as null for each case: the lookup keeps a factory that is already set, so a
        // value left from the case before would hide the result of this one.
        DspFactory dsp = nullptr;
        LookUpFilterFactories(c.id, nullptr, &dsp);
        EXPECT_EQ(dsp, c.expected);
    }
    // A factory already found is kept.
    DspFactory kept = &ug_filter_sv::CreateObject;
    LookUpFilterFactories("Moog Filter", nullptr, &kept);
    EXPECT_EQ(kept, &ug_filter_sv::CreateObject);
}

// Calls CalcCoefficients directly and compares it with the same curve computed in double
// precision. The cases cover pitches on and between table entries, beyond the table at both ends,
// and the limits of the 1 V/kHz scale.
TEST(MoogFilter, CoefficientsFollowTheCutoffCurve) {
    struct Case {
        const char* what;
        int16_t scale;
        float pitch;
        double hz;   // the frequency the coefficients stand for
        double tol;  // table interpolation allows a little more between entries
    } cases[] = {
        {"5 V, 440 Hz (table entry)", Moog::FS_VOLT_PER_OCTAVE, 0.5f, 440.0, 2e-6},
        {"3.75 V (table entry)", Moog::FS_VOLT_PER_OCTAVE, 0.375f, OctaveHz(0.375), 2e-6},
        {"4.1 V, between entries", Moog::FS_VOLT_PER_OCTAVE, 0.41f, OctaveHz(0.41), 1e-4},
        {"12 V reads 10 V", Moog::FS_VOLT_PER_OCTAVE, 1.2f, 14080.0, 2e-6},
        {"-1 V computed directly", Moog::FS_VOLT_PER_OCTAVE, -0.1f, OctaveHz(-0.1), 2e-6},
        {"1 V/kHz: 1 V is 1 kHz", Moog::FS_VOLT_PER_KHZ, 0.1f, 1000.0, 2e-6},
        {"1 V/kHz: limited to 0.495 fs", Moog::FS_VOLT_PER_KHZ, 5.0f, 0.495 * kFs, 2e-6},
        {"1 V/kHz: negative pitch holds at 0 Hz", Moog::FS_VOLT_PER_KHZ, -0.2f, 0.0, 2e-6},
    };
    Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
    // One sample is rendered before the direct calls, so that they meet a filter already running
    // at the rig's rate.
    rig.Render(1);
    Moog& m = rig.filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The field is written directly because CalcCoefficients reads it to tell volts per octave
        // from volts per kHz: a pitch of 0.1 is 1000 Hz on the kHz scale but 27.5 Hz on the octave
        // scale.
        m.freq_scale = c.scale;
        m.CalcCoefficients(c.pitch, 0.5f);
        const MoogCoefficients e = MoogFromHz(c.hz);
        EXPECT_NEAR(m.k, e.k, c.tol);
        EXPECT_NEAR(m.p, e.p, c.tol);
        // The wider tolerance follows from the exponential: an error in p is multiplied by up to
        // 1.386249 * 4, about 5.5, on its way into scale.
        EXPECT_NEAR(m.scale, e.scale, c.tol * 10.0);
        // r is the resonance passed in, here 0.5, times scale.
        EXPECT_NEAR(m.r, 0.5 * e.scale, c.tol * 10.0);
    }
    // The figures of 440 Hz at 44100 Hz.
    m.freq_scale = Moog::FS_VOLT_PER_OCTAVE;
    m.CalcCoefficients(0.5f, 0.0f);
    // Literal figures, so that a mistake shared by the module and MoogFromHz would still show.
    EXPECT_NEAR(m.k, -0.928800, 2e-6);
    EXPECT_NEAR(m.p, 0.0355998, 1e-6);
    EXPECT_NEAR(m.scale, 3.80722, 1e-5);
    EXPECT_EQ(m.r, 0.0f);
}

// Sends one sine at a time through the filter, from two octaves below to two octaves above the
// cutoff, and compares gain and phase with the formula. A new rig for each frequency keeps the
// state of one measurement out of the next.
TEST(MoogFilter, ResponseMatchesTheLadderTransferFunction) {
    struct Case {
        const char* what;
        int16_t scale;
        float pitch;
        float resonance;
        double hz;
        double fs;
    } cases[] = {
        {"440 Hz, no resonance", Moog::FS_VOLT_PER_OCTAVE, 0.5f, 0.0f, 440.0, kFs},
        {"440 Hz, resonance 5 V", Moog::FS_VOLT_PER_OCTAVE, 0.5f, 0.5f, 440.0, kFs},
        {"6.48 V, resonance 8 V", Moog::FS_VOLT_PER_OCTAVE, 0.6484375f, 0.8f, OctaveHz(0.6484375), kFs},
        {"1 V/kHz, 2 kHz, resonance 3 V", Moog::FS_VOLT_PER_KHZ, 0.2f, 0.3f, 2000.0, kFs},
        {"48 kHz, 6.02 V, resonance 6 V", Moog::FS_VOLT_PER_OCTAVE, 0.6015625f, 0.6f, OctaveHz(0.6015625), 48000.0},
    };
    // Length of the measuring window; BinFrequency and MeasuredGain must be given the same n.
    const int n = 16384;
    // Samples rendered before the window starts, so that the transient of the sine's onset has
    // died away and only the steady response is measured.
    const size_t warm = 16384;
    for (const Case& c : cases) {
        for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
            // Moves the probe to a whole number of periods. 440 Hz gives 440 * 16384 / 44100 =
            // 163.47, rounded to 163, so the probe runs at 438.74 Hz. The expected response is
            // taken at that moved frequency, not at 440.
            const double f = BinFrequency(c.hz * ratio, n, c.fs);
            SCOPED_TRACE(testing::Message() << c.what << " at " << f << " Hz");
            Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT}, static_cast<float>(c.fs));
            // The low level keeps the cubic clip out of a linear comparison. At an output of 0.01
            // the clip removes 1.7e-7 a pass, which 1 / (1 + k) = 14 at 440 Hz raises to 2.3e-6,
            // or 0.02 %, against a tolerance of 0.5 %.
            const fr::Signal in = Sine(0.01, f, c.fs);
            rig.SetRunning(fr::SIGNAL, in);
            rig.SetStatic(fr::PITCH, c.pitch);
            rig.SetStatic(fr::RESONANCE, c.resonance);
            rig.SetStatic(fr::FREQ_SCALE, c.scale);
            const std::vector<float>& out = rig.Render(static_cast<int32_t>(warm) + n);
            const cd measured = MeasuredGain(Render(in, out.size()), out, f, warm, n, c.fs);
            const cd expected = MoogResponse(MoogFromHz(c.hz, c.fs), c.resonance, f, c.fs);
            EXPECT_NEAR(std::abs(measured) / std::abs(expected), 1.0, 0.005);
            // The angle is taken from the quotient, not as a difference of two angles, so phases
            // on either side of plus and minus pi do not appear a full turn apart.
            EXPECT_NEAR(std::arg(measured / expected), 0.0, 0.005);
        }
    }
}

TEST(MoogFilter, TableTopIsHalfTheRateAtLowRates) {
    // At 22050 Hz the 10 V entry (14080 Hz) lies above half the rate: the
    // table holds 0.5 fs there (k = p = 1), the direct computation 0.495 fs.
    Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT}, 22050.0f);
    rig.Render(1);
    Moog& m = rig.filter;
    m.CalcCoefficients(1.0f, 0.0f);
    // fc = 1 gives k = 3.6 - 1.6 - 1 = 1, and p follows as 1.
    EXPECT_NEAR(m.k, 1.0, 1e-6);
    EXPECT_NEAR(m.p, 1.0, 1e-6);
    m.freq_scale = Moog::FS_VOLT_PER_KHZ;
    // 2.0 on the kHz scale asks for 20 kHz, above the limit of 0.495 * 22050 = 10914.75 Hz. There
    // fc = 0.99 and k = 0.99584, far enough from 1 for the tolerance to tell the two ceilings
    // apart.
    m.CalcCoefficients(2.0f, 0.0f);
    EXPECT_NEAR(m.k, MoogFromHz(0.495 * 22050.0, 22050.0).k, 1e-6);
}

TEST(MoogFilter, RunningPitchAndResonanceFollowEachSample) {
    // A Pitch or Resonance that runs at a constant value gives the fixed
    // routine's output exactly; one that steps gives, in each segment, the
    // response of its value there.
    const int seg = 16384;
    // Only the last 8192 samples of each segment are measured; the first half gives the filter
    // time to settle after the step.
    const int n = 8192;
    const double f = BinFrequency(700.0, n);
    const fr::Signal in = Sine(0.01, f, kFs);
    const std::vector<float> in_samples = Render(in, 4 * seg);

    Rig<Moog> fixed(kMoogInputs, {Moog::PN_OUTPUT});
    fixed.SetRunning(fr::SIGNAL, in);
    fixed.SetStatic(fr::PITCH, 0.55f);
    fixed.SetStatic(fr::RESONANCE, 0.6f);
    const std::vector<float>& reference = fixed.Render(seg);
    Rig<Moog> running(kMoogInputs, {Moog::PN_OUTPUT});
    running.SetRunning(fr::SIGNAL, in);
    running.SetRunning(fr::PITCH, [](int32_t) { return 0.55f; });
    running.SetRunning(fr::RESONANCE, [](int32_t) { return 0.6f; });
    // The comparison is exact, sample by sample: the per-sample routine must use the same
    // arithmetic as the fixed one, not merely come close.
    EXPECT_EQ(running.Render(seg), reference);

    struct Case {
        int input;
        float a, b;  // the values of even and odd segments
        float other;  // the other input's static value
    } cases[] = {{fr::PITCH, 0.45f, 0.6f, 0.5f}, {fr::RESONANCE, 0.1f, 0.7f, 0.55f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input == fr::PITCH ? "Pitch" : "Resonance");
        Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
        rig.SetRunning(fr::SIGNAL, in);
        // The value alternates by segment: t from 16384 to 32767 gives index 1 and so b. Both
        // captures are copies, so the signal does not depend on the loop variable's lifetime.
        rig.SetRunning(c.input, [c, seg](int32_t t) { return (t / seg) % 2 == 0 ? c.a : c.b; });
        rig.SetStatic(c.input == fr::PITCH ? fr::RESONANCE : fr::PITCH, c.other);
        const std::vector<float>& out = rig.Render(4 * seg);
        for (int s = 0; s < 4; ++s) {
            const float v = s % 2 == 0 ? c.a : c.b;
            // The stepped input supplies one of the two parameters and the static input the other,
            // so one formula serves both cases.
            const double pitch = c.input == fr::PITCH ? v : c.other;
            const double res = c.input == fr::PITCH ? c.other : v;
            const cd expected = MoogResponse(MoogFromHz(OctaveHz(pitch)), res, f);
            // The window ends with its segment. For s = 1 it starts at 16384 + 16384 - 8192 =
            // 24576 and stops just before the step at 32768.
            const cd measured = MeasuredGain(in_samples, out, f, static_cast<size_t>(s * seg + seg - n), n);
            EXPECT_NEAR(std::abs(measured) / std::abs(expected), 1.0, 0.01) << "segment " << s;
        }
    }
}

TEST(MoogFilter, ModeAndBoostCutChangeNothing) {
    const fr::Signal in = Sine(0.1, 300.0, kFs);
    Rig<Moog> plain(kMoogInputs, {Moog::PN_OUTPUT});
    plain.SetRunning(fr::SIGNAL, in);
    const std::vector<float>& reference = plain.Render(8192);
    Rig<Moog> changed(kMoogInputs, {Moog::PN_OUTPUT});
    changed.SetRunning(fr::SIGNAL, in);
    // The changes arrive during the render, at separate times, and Boost/Cut is also set running.
    // Since the outputs are compared exactly, neither the values nor the arrival of the events may
    // disturb a single sample.
    changed.ChangeStatic(1000, fr::MODE, 3);
    changed.ChangeStatic(2000, fr::BOOST_CUT, 0.7f);
    changed.ChangeRunning(3000, fr::BOOST_CUT, Sine(0.5, 50.0, kFs));
    EXPECT_EQ(changed.Render(8192), reference);
}

TEST(MoogFilter, SilenceAfterASignalSleepsWithOutputStopped) {
    // The sleep time must depend on the filter's own sub-blocks and not on the size of the host's
    // blocks, so both sizes are held to the same formula.
    for (int32_t host_block : {512, 64}) {
        SCOPED_TRACE(host_block);
        Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT}, 44100.0f, host_block);
        rig.SetRunning(fr::SIGNAL, Sine(0.3, 500.0, kFs));
        rig.ChangeStatic(4096, fr::SIGNAL, 0.0f);
        // Three seconds reach well past the expected stop, which comes a little over one second
        // in.
        const std::vector<float>& out = rig.Render(3 * 44100);
        EXPECT_TRUE(rig.FilterAsleep());
        const int32_t stop = FirstAnnounced(rig.Announcements(), ST_STOP);
        // While the signal ran the check came once a second (first one 50
        // samples after the first input change). The first one after it
        // stopped finds a tail below audibility and cuts it off; the next,
        // 4 sub-blocks later, finds a constant sub-block.
        EXPECT_EQ(stop, 50 + 44100 + 4 * rig.master.GetBlockSize());
        // When the input goes static the output must still be announced as running, because the
        // tail is yet to come.
        EXPECT_EQ(rig.AnnouncedAt(4096), ST_RUN);
        // If no stop was found, -1 converts to the largest size_t and the loop does not run,
        // leaving the failure to the check of `stop` above. ASSERT ends the test at the first
        // wrong sample instead of reporting thousands.
        for (size_t t = static_cast<size_t>(stop); t < out.size(); ++t) ASSERT_EQ(out[t], 0.0f) << t;
        EXPECT_FALSE(AnySubnormal(out));
        // The stages themselves must be at exact zero, not just the output, or a remnant would
        // still be there on waking.
        EXPECT_EQ(rig.filter.y1, 0.0f);
        EXPECT_EQ(rig.filter.y4, 0.0f);
    }
}

TEST(MoogFilter, StaticInputSettlesOnItsLevelAndSleeps) {
    Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
    rig.SetStatic(fr::SIGNAL, 0.1f);
    rig.SetStatic(fr::RESONANCE, 0.0f);
    const std::vector<float>& out = rig.Render(44100);
    ASSERT_TRUE(rig.FilterAsleep());
    const int32_t stop = FirstAnnounced(rig.Announcements(), ST_STOP);
    // Must end the test on failure, because `stop` is used as an index below.
    ASSERT_GT(stop, 0);
    // Pitch is left at its default of 5 V, hence the 440 Hz coefficients.
    const double level = MoogDcLevel(MoogFromHz(440.0), 0.0, 0.1);
    EXPECT_LT(level, 0.099);  // the clip shows at this level
    EXPECT_NEAR(out[static_cast<size_t>(stop)], level, 1e-5);
    // A stopped output has to hold one value to the bit; samples that still crept would contradict
    // the announcement.
    for (size_t t = static_cast<size_t>(stop); t < out.size(); ++t) ASSERT_EQ(out[t], out[static_cast<size_t>(stop)]);
}

TEST(MoogFilter, AResonanceChangeWakesASettledFilterAndMovesItsLevel) {
    // Feedback lowers the DC level (about in / (1 + r)): a sleeping filter
    // told of a new resonance announces a running output, takes the new
    // level and sleeps again.
    Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
    rig.SetStatic(fr::SIGNAL, 0.1f);
    rig.SetStatic(fr::RESONANCE, 0.0f);
    rig.ChangeStatic(44100, fr::RESONANCE, 0.5f);
    const std::vector<float>& out = rig.Render(3 * 44100);
    // Confirms that the filter had settled before the change; otherwise the later ST_RUN would not
    // show a waking.
    EXPECT_EQ(rig.AnnouncedAt(44099), ST_STOP);
    EXPECT_EQ(FirstAnnounced(rig.Announcements(), ST_RUN, 44100), 44100);
    EXPECT_TRUE(rig.FilterAsleep());
    EXPECT_NEAR(out[44099], MoogDcLevel(MoogFromHz(440.0), 0.0, 0.1), 1e-5);
    // With R = 0.5 the loop gain is 0.5 * 3.807 = 1.904, so the level drops to about 0.1 / 2.904 =
    // 0.0344.
    EXPECT_NEAR(out.back(), MoogDcLevel(MoogFromHz(440.0), 0.5, 0.1), 1e-5);
}

// Drives the filter with resonances and pitches far outside their normal range, including
// not-a-number, and requires the output to stay finite and within the range of the clip.
TEST(MoogFilter, StaysBoundedAndFiniteUnderAnyControl) {
    struct Case {
        const char* what;
        float resonance;
        int16_t scale;
        fr::Signal pitch;  // running when set
        float static_pitch;
    } cases[] = {
        {"full resonance rings, clip bounds it", 1.0f, Moog::FS_VOLT_PER_OCTAVE, nullptr, 0.3f},
        {"100 V resonance", 10.0f, Moog::FS_VOLT_PER_OCTAVE, nullptr, 0.5f},
        {"negative resonance", -3.0f, Moog::FS_VOLT_PER_OCTAVE, nullptr, 0.5f},
        {"resonance not a number", std::numeric_limits<float>::quiet_NaN(), Moog::FS_VOLT_PER_OCTAVE, nullptr, 0.5f},
        {"1 V/kHz negative static pitch", 0.5f, Moog::FS_VOLT_PER_KHZ, nullptr, -0.3f},
        {"1 V/kHz pitch swinging through 0", 0.5f, Moog::FS_VOLT_PER_KHZ, Sine(0.5, 3.0, kFs), 0.0f},
        {"pitch not a number", 0.5f, Moog::FS_VOLT_PER_OCTAVE,
         [](int32_t t) { return t % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
        // A 0.5 step for 64 samples strikes the filter hard before a steady tone takes over.
        rig.SetRunning(fr::SIGNAL, [](int32_t t) { return t < 64 ? 0.5f : 0.2f * std::sin(0.05f * t); });
        rig.SetStatic(fr::RESONANCE, c.resonance);
        rig.SetStatic(fr::FREQ_SCALE, c.scale);
        if (c.pitch)
            rig.SetRunning(fr::PITCH, c.pitch);
        else
            rig.SetStatic(fr::PITCH, c.static_pitch);
        const std::vector<float>& out = rig.Render(44100);
        // Checked apart from the bound below, since MaxAbs passes over a not-a-number.
        EXPECT_TRUE(AllFinite(out));
        // The clip curve y - y^3 / 6 peaks at y = sqrt(2) with 0.9428, so the limit leaves a small
        // margin above that peak.
        EXPECT_LE(MaxAbs(out), 0.95f);
    }
    // At full resonance and a low cutoff a single kick keeps ringing.
    Rig<Moog> ring(kMoogInputs, {Moog::PN_OUTPUT});
    ring.SetRunning(fr::SIGNAL, [](int32_t t) { return t < 16 ? 0.5f : 0.0f; });
    ring.SetStatic(fr::PITCH, 0.3f);
    ring.SetStatic(fr::RESONANCE, 1.0f);
    const std::vector<float>& out = ring.Render(44100);
    // The input has been zero since sample 16, so what remains after 40000 samples is kept up by
    // the feedback loop alone.
    EXPECT_GT(MaxAbs(out, 40000), 0.01f);
}

TEST(MoogFilter, NotANumberInTheSignalIsClearedByTheNextCheck) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
        // A single bad sample is enough: the recursion and the feedback carry it on into later
        // samples.
        rig.SetRunning(fr::SIGNAL, [bad](int32_t t) { return t == 1000 ? bad : 0.2f * std::sin(0.05f * t); });
        const std::vector<float>& out = rig.Render(2 * 44100);
        // The once-a-second check while the signal runs (at 50 + 44100)
        // clears the whole state; until then a not-a-number sticks (an
        // overflow may show as silence instead).
        if (bad != bad) {
            // Sample 20000 lies well between the bad one at 1000 and the check at 44150. This
            // shows that the fault really was in the state, so the recovery below is not passed by
            // default.
            EXPECT_FALSE(std::isfinite(out[20000]));
        }
        EXPECT_TRUE(AllFinite(out, 50 + 44100));
        // Finite samples alone could be silence; the level shows that the tone passes again after
        // the state was cleared.
        EXPECT_GT(MaxAbs(out, 60000), 0.05f);
    }
}

TEST(MoogFilter, DecayingTailsUnderAMovingCutoffStayNormal) {
    Rig<Moog> rig(kMoogInputs, {Moog::PN_OUTPUT});
    rig.SetRunning(fr::SIGNAL, [](int32_t t) { return t < 2000 ? 0.3f * std::sin(0.1f * t) : 0.0f; });
    rig.ChangeStatic(2000, fr::SIGNAL, 0.0f);
    // Swings between 3 V and 7 V over about 62800 samples, so the coefficients keep changing while
    // the tail dies away.
    rig.SetRunning(fr::PITCH, [](int32_t t) { return 0.5f + 0.2f * std::sin(0.0001f * t); });
    rig.SetStatic(fr::RESONANCE, 0.0f);
    const std::vector<float>& out = rig.Render(2 * 44100);
    EXPECT_FALSE(AnySubnormal(out));
    // The stages are inspected directly, because an inner one could hold a denormal value that the
    // output does not show.
    for (float s : {rig.filter.y1, rig.filter.y2, rig.filter.y3, rig.filter.y4, rig.filter.x1})
        EXPECT_NE(std::fpclassify(s), FP_SUBNORMAL);
    // Pitch is still running here: a moving cutoff must not keep a silent filter awake.
    EXPECT_TRUE(rig.FilterAsleep());
}

// ===========================================================================
// State-variable filter

using Sv = ug_filter_sv;

// The two -1 entries stand where the Moog list has Boost/Cut and Mode, which this filter lacks.
// They keep the positions equal, so that the same input names of the rig address the right plug on
// both filters.
const std::vector<int32_t> kSvInputs = {Sv::PN_SIGNAL, Sv::PN_PITCH, Sv::PN_RESONANCE, -1, Sv::PN_FREQ_SCALE, -1};
// The order matters: tests read Output(0) to Output(3) as low, high, band and reject, and one
// finds the index by subtracting PN_LOW_PASS, which relies on consecutive plug numbers.
const std::vector<int32_t> kSvAllOutputs = {Sv::PN_LOW_PASS, Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT};

double SvLimit(double R) {
    // The limit moves in 512 steps of resonance. R = 0.5 gives i = 256 and (0.0064 + 0.009) * 256
    // + 7.8 = 11.7424, so a limit of 1.17424. R = 0 gives 0.78, and the top step, i = 511, gives
    // 1.8927.
    const double i = std::floor(512.0 * std::clamp(R, 0.0, 0.9992));
    return ((0.000025 * i + 0.009) * i + 7.8) * 0.1;
}

// f1 and q for f Hz and resonance R.
struct SvCoefficients {
    double f1, q;
};
SvCoefficients SvFrom(double f, double R, double fs = kFs) {
    // f1 is the plain angle per sample, capped by the limit that belongs to this resonance.
    // Holding R at 0.9992 keeps q at 0.0016 or more, so some damping remains at full resonance.
    return {std::min(2.0 * kPi * f / fs, SvLimit(R)), 2.0 - 2.0 * std::clamp(R, 0.0, 0.9992)};
}

// Low pass, high pass, band pass and band reject of
//   low += f1 band[n-1]; high = in - q band[n-1] - low; band += f1 high.
struct SvResponse {
    cd low, high, band, reject;
};
SvResponse SvTransfer(const SvCoefficients& c, double f, double fs = kFs) {
    const cd zi = std::polar(1.0, -2.0 * kPi * f / fs);
    // d is zero at 0 Hz, where the divisions below would fail; BinFrequency keeps the probes at
    // one whole period or more.
    const cd d = 1.0 - zi;
    // From low = f1 zi band / d and high = band d / f1, put into in = high + q zi band + low, and
    // solved for band / in.
    const cd band = 1.0 / (d / c.f1 + c.q * zi + c.f1 * zi / d);
    const cd low = c.f1 * zi * band / d;
    const cd high = band * d / c.f1;
    // Band reject is the complex sum: the notch arises where low and high are equal in size and
    // opposite in phase, which a sum of magnitudes would miss.
    return {low, high, band, high + low};
}

TEST(SvFilter, DescribesTheCataloguePlugs) {
    Sv m;
    const char* pitch_help = "Controls the Filter's 'Cutoff'. 1 Volt per Octave";
    ExpectPlugs(m, {
                       {"Signal", DR_IN, DT_AUDIO, "0", "", 0x200, ""},
                       {"Pitch", DR_IN, DT_AUDIO, "5", "", 0x1, pitch_help},
                       {"Resonance", DR_IN, DT_AUDIO, "5", "", 0x1, "Emphasises the Cutoff frequency"},
                       {"Low Pass", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                       {"Hi Pass", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                       {"Band Pass", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                       {"Band Reject", DR_OUT, DT_AUDIO, "0", "", 0, ""},
                       {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
                        "Switches between 1 Volt per Octave or 1 Volt per kHz response."},
                   },
                module_rig::Members::Checked);
}

TEST(SvFilter, CoefficientsFromPitchAndResonance) {
    Rig<Sv> rig(kSvInputs, {Sv::PN_LOW_PASS});
    rig.Render(1);
    Sv& m = rig.filter;
    // Resonances above the range read as 0.9992, while negative ones and a not-a-number read as 0.
    // That is why 1.0 and 3.0 share one row of results and the last three cases another.
    struct ResCase {
        float R;
        double q, limit;
    } res_cases[] = {
        {0.5f, 1.0, 1.17424}, {1.0f, 0.0016, 1.89270}, {3.0f, 0.0016, 1.89270},
        {0.0f, 2.0, 0.78},    {-0.4f, 2.0, 0.78},      {std::numeric_limits<float>::quiet_NaN(), 2.0, 0.78},
    };
    for (const ResCase& c : res_cases) {
        SCOPED_TRACE(c.R);
        EXPECT_NEAR(Sv::QFromResonance(c.R), c.q, 1e-6);
        EXPECT_NEAR(m.LimitFromResonance(c.R), c.limit, 1e-5);
    }
    struct PitchCase {
        const char* what;
        int16_t scale;
        float pitch, R;
        double f1, tol;
    } pitch_cases[] = {
        {"440 Hz from the table", Sv::FS_VOLT_PER_OCTAVE, 0.5f, 0.5f, 0.0626894, 1e-7},
        {"between entries", Sv::FS_VOLT_PER_OCTAVE, 0.41f, 0.5f, 2 * kPi * OctaveHz(0.41) / kFs, 2e-5},
        {"-1 V computed directly", Sv::FS_VOLT_PER_OCTAVE, -0.1f, 0.5f, 2 * kPi * OctaveHz(-0.1) / kFs, 1e-7},
        {"10 V held by the limit", Sv::FS_VOLT_PER_OCTAVE, 1.0f, 0.0f, 0.78, 1e-6},
        {"15 V held by the top limit", Sv::FS_VOLT_PER_OCTAVE, 1.5f, 1.0f, 1.89270, 1e-5},
        {"1 V/kHz, 1 kHz", Sv::FS_VOLT_PER_KHZ, 0.1f, 0.5f, 2 * kPi * 1000.0 / kFs, 1e-6},
        {"1 V/kHz, negative: the minimum", Sv::FS_VOLT_PER_KHZ, -0.2f, 0.5f, 0.00001, 1e-9},
    };
    for (const PitchCase& c : pitch_cases) {
        SCOPED_TRACE(c.what);
        m.freq_scale = c.scale;
        // The limit must be set before CalcF1, which holds its result below this field. At 10 V
        // the pitch alone would give 2 pi * 14080 / 44100 = 2.006, above even the top limit of
        // 1.8927.
        m.limit = m.LimitFromResonance(c.R);
        EXPECT_NEAR(m.CalcF1(c.pitch), c.f1, c.tol);
    }
}

TEST(SvFilter, EveryOutputMatchesTheTransferFunction) {
    struct Case {
        const char* what;
        int16_t scale;
        float pitch, R;
        double hz;
        // Cases that leave out the last value run at 44100 Hz.
        double fs = kFs;
    } cases[] = {
        {"440 Hz, resonance 5 V", Sv::FS_VOLT_PER_OCTAVE, 0.5f, 0.5f, 440.0},
        {"7.03 V, resonance 9 V", Sv::FS_VOLT_PER_OCTAVE, 0.703125f, 0.9f, OctaveHz(0.703125)},
        {"2.97 V, no resonance", Sv::FS_VOLT_PER_OCTAVE, 0.296875f, 0.0f, OctaveHz(0.296875)},
        {"1 V/kHz, 3 kHz, resonance 2 V", Sv::FS_VOLT_PER_KHZ, 0.3f, 0.2f, 3000.0},
        {"10 V: cutoff held by the limit", Sv::FS_VOLT_PER_OCTAVE, 1.0f, 0.0f, 0.78 * kFs / (2 * kPi)},
        {"96 kHz, 6.02 V, resonance 7 V", Sv::FS_VOLT_PER_OCTAVE, 0.6015625f, 0.7f, OctaveHz(0.6015625), 96000.0},
    };
    const int n = 16384;
    const size_t warm = 16384;
    for (const Case& c : cases) {
        for (double ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
            // The cap keeps the probe clear of half the rate. It acts in the 10 V case, where the
            // limit puts the cutoff at 5474.6 Hz and the ratio 4 would ask for 21898 Hz.
            const double f = BinFrequency(std::min(c.hz * ratio, 20000.0), n, c.fs);
            SCOPED_TRACE(testing::Message() << c.what << " at " << f << " Hz");
            Rig<Sv> rig(kSvInputs, kSvAllOutputs, static_cast<float>(c.fs));
            // The modelled recursion is linear, so the level need not be as low as the 0.01 of the
            // Moog tests.
            const fr::Signal in = Sine(0.1, f, c.fs);
            rig.SetRunning(fr::SIGNAL, in);
            rig.SetStatic(fr::PITCH, c.pitch);
            rig.SetStatic(fr::RESONANCE, c.R);
            rig.SetStatic(fr::FREQ_SCALE, c.scale);
            rig.Render(static_cast<int32_t>(warm) + n);
            const std::vector<float> in_samples = Render(in, warm + n);
            const SvResponse e = SvTransfer(SvFrom(c.hz, c.R, c.fs), f, c.fs);
            // Same order as kSvAllOutputs, so that o selects matching entries here, in the names
            // and in the rig.
            const cd expected[] = {e.low, e.high, e.band, e.reject};
            const char* names[] = {"Low Pass", "Hi Pass", "Band Pass", "Band Reject"};
            for (size_t o = 0; o < 4; ++o) {
                SCOPED_TRACE(names[o]);
                const cd measured = MeasuredGain(in_samples, rig.Output(o), f, warm, n, c.fs);
                // Deep in a stop band the level is compared in absolute terms.
                EXPECT_NEAR(std::abs(measured), std::abs(expected[o]), 0.003 * std::abs(expected[o]) + 2e-5);
                // The phase is skipped where little signal is left, because rounding noise then
                // decides the angle.
                if (std::abs(expected[o]) > 0.01) {
                    EXPECT_NEAR(std::arg(measured / expected[o]), 0.0, 0.005);
                }
            }
        }
    }
}

// Checks two things: which routine the filter picks for a given wiring and set of running
// controls, and that the short routine's output equals the full routine's to the bit.
TEST(SvFilter, ReducedRoutinesServeTheWiredOutputAlone) {
    // The casts bring the member pointers to the type of the filter's `routine` field, so that
    // they can be compared.
    const ug_func full = static_cast<ug_func>(&Sv::FullRoutine);
    const ug_func lp = static_cast<ug_func>(&Sv::LowPassRoutine);
    const ug_func lp_mod = static_cast<ug_func>(&Sv::LowPassModulatedRoutine);
    const ug_func hp = static_cast<ug_func>(&Sv::HighPassRoutine);
    // In these cases the low pass alone keeps a reduced routine while only the pitch moves, and
    // the high pass alone only while both controls are static. A second wired output or a running
    // resonance calls for the full routine.
    struct Case {
        const char* what;
        std::vector<int32_t> outputs;
        bool pitch_runs, res_runs;
        ug_func expected;
    } cases[] = {
        {"low pass, static pitch", {Sv::PN_LOW_PASS}, false, false, lp},
        {"low pass, running pitch", {Sv::PN_LOW_PASS}, true, false, lp_mod},
        {"low pass, running resonance", {Sv::PN_LOW_PASS}, false, true, full},
        {"high pass, static pitch", {Sv::PN_HI_PASS}, false, false, hp},
        {"high pass, running pitch", {Sv::PN_HI_PASS}, true, false, full},
        {"low and high pass", {Sv::PN_LOW_PASS, Sv::PN_HI_PASS}, false, false, full},
        {"band pass", {Sv::PN_BAND_PASS}, false, false, full},
        {"low pass and band reject", {Sv::PN_LOW_PASS, Sv::PN_BAND_REJECT}, false, false, full},
    };
    const fr::Signal in = Sine(0.1, 900.0, kFs);
    // Pitch and resonance move slowly at different rates, within 4 V to 6 V and 2 V to 8 V, so
    // that a routine that skipped an update would drift away from the reference.
    const fr::Signal pitch = [](int32_t t) { return 0.5f + 0.1f * std::sin(0.001f * t); };
    const fr::Signal res = [](int32_t t) { return 0.5f + 0.3f * std::sin(0.0007f * t); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig<Sv> rig(kSvInputs, c.outputs);
        rig.SetRunning(fr::SIGNAL, in);
        if (c.pitch_runs) rig.SetRunning(fr::PITCH, pitch);
        if (c.res_runs) rig.SetRunning(fr::RESONANCE, res);
        rig.Render(4096);
        // Read after the render, when the choice reflects the wiring and the state of the
        // controls.
        EXPECT_TRUE(rig.filter.routine == c.expected);
        // The wired outputs carry what the full routine computes.
        Rig<Sv> all(kSvInputs, kSvAllOutputs);
        // Repeats the same signals with the four outputs wired, which forces the full routine and
        // yields the reference.
        all.SetRunning(fr::SIGNAL, in);
        if (c.pitch_runs) all.SetRunning(fr::PITCH, pitch);
        if (c.res_runs) all.SetRunning(fr::RESONANCE, res);
        all.Render(4096);
        for (size_t o = 0; o < c.outputs.size(); ++o)
            EXPECT_EQ(rig.Output(o), all.Output(static_cast<size_t>(c.outputs[o] - Sv::PN_LOW_PASS)));
    }
}

TEST(SvFilter, RunningPitchAndResonanceFollowEachSample) {
    const int seg = 16384;
    // The second half of each segment is measured, as in the Moog test, so the step's transient
    // stays out.
    const int n = 8192;
    const double f = BinFrequency(700.0, n);
    const fr::Signal in = Sine(0.1, f, kFs);
    const std::vector<float> in_samples = Render(in, 4 * seg);
    struct Case {
        const char* what;
        int input;
        float a, b, other;
        std::vector<int32_t> outputs;
    } cases[] = {
        {"pitch, all outputs", fr::PITCH, 0.45f, 0.6f, 0.5f, kSvAllOutputs},
        {"pitch, low pass alone", fr::PITCH, 0.45f, 0.6f, 0.5f, {Sv::PN_LOW_PASS}},
        {"resonance, all outputs", fr::RESONANCE, 0.1f, 0.8f, 0.55f, kSvAllOutputs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig<Sv> rig(kSvInputs, c.outputs);
        rig.SetRunning(fr::SIGNAL, in);
        rig.SetRunning(c.input, [c, seg](int32_t t) { return (t / seg) % 2 == 0 ? c.a : c.b; });
        rig.SetStatic(c.input == fr::PITCH ? fr::RESONANCE : fr::PITCH, c.other);
        rig.Render(4 * seg);
        for (int s = 0; s < 4; ++s) {
            const float v = s % 2 == 0 ? c.a : c.b;
            const double pitch = c.input == fr::PITCH ? v : c.other;
            const double res = c.input == fr::PITCH ? c.other : v;
            const SvResponse e = SvTransfer(SvFrom(OctaveHz(pitch), res), f);
            // Output 0 is the low pass in both wirings, so it is compared with e.low in each case.
            const cd measured = MeasuredGain(in_samples, rig.Output(0), f, static_cast<size_t>(s * seg + seg - n), n);
            EXPECT_NEAR(std::abs(measured) / std::abs(e.low), 1.0, 0.005) << "segment " << s;
        }
    }
}

TEST(SvFilter, StaticInputAfterASignalSettlesAtTheNextCheckAndSleeps) {
    for (int32_t host_block : {512, 64}) {
        SCOPED_TRACE(host_block);
        Rig<Sv> rig(kSvInputs, kSvAllOutputs, 44100.0f, host_block);
        rig.SetRunning(fr::SIGNAL, Sine(0.3, 500.0, kFs));
        rig.ChangeStatic(4096, fr::SIGNAL, 0.3f);
        rig.Render(2 * 44100);
        EXPECT_TRUE(rig.FilterAsleep());
        // The check runs at the first input change (time 0) and once a
        // second after; at 44100 the outputs have long converged. The
        // settled outputs then hold for one static countdown (one sub-block)
        // and are stopped at the end of the run that used it up.
        const int32_t block = rig.master.GetBlockSize();
        // Rounds 44100 + block up to the next multiple of the block by integer division. With a
        // block of 64: (44164 + 63) / 64 = 691, and 691 * 64 = 44224.
        const int32_t stop = (44100 + block + block - 1) / block * block;
        // At rest the low pass equals the input and the high and band passes are zero; band
        // reject, their sum of high and low, is the input again.
        const float expected[] = {0.3f, 0.0f, 0.0f, 0.3f};
        for (size_t o = 0; o < 4; ++o) {
            SCOPED_TRACE(o);
            EXPECT_EQ(FirstAnnounced(rig.Announcements(o), ST_STOP), stop);
            // Before the check the outputs are merely close to their levels. From 44100 on they
            // must match exactly, which shows that the check puts the state on its resting values.
            EXPECT_NEAR(rig.Output(o)[44000], expected[o], 1e-5);
            for (size_t t = 44100; t < rig.Output(o).size(); ++t) ASSERT_EQ(rig.Output(o)[t], expected[o]) << t;
        }
    }
}

TEST(SvFilter, AConstantInputFromTheStartIsAtRestAtOnce) {
    Rig<Sv> rig(kSvInputs, kSvAllOutputs);
    rig.SetStatic(fr::SIGNAL, 0.3f);
    rig.Render(2048);
    EXPECT_TRUE(rig.FilterAsleep());
    // The very first sample is already at the full level: a constant present from the start must
    // not produce a rise from zero.
    EXPECT_EQ(rig.Output(0)[0], 0.3f);
    EXPECT_EQ(rig.Output(0)[2047], 0.3f);
    EXPECT_EQ(rig.Output(1)[5], 0.0f);
    EXPECT_EQ(FirstAnnounced(rig.Announcements(0), ST_STOP), rig.master.GetBlockSize());
}

TEST(SvFilter, AResonanceRiseBringsBackACutoffThatALowerLimitHeld) {
    // 10 V pitch: at resonance 0 the limit holds f1 at 0.78; raised to
    // 9 V the cutoff follows the higher limit, as if set that way from the
    // start.
    const fr::Signal in = Sine(0.1, 5000.0, kFs);
    Rig<Sv> stepped(kSvInputs, kSvAllOutputs);
    stepped.SetRunning(fr::SIGNAL, in);
    stepped.SetStatic(fr::PITCH, 1.0f);
    stepped.SetStatic(fr::RESONANCE, 0.0f);
    stepped.ChangeStatic(1000, fr::RESONANCE, 0.9f);
    stepped.Render(2000);
    // R = 0.9 gives step 460 and a limit of 1.723. The 2.006 that 10 V asks for is held there,
    // well above the earlier 0.78.
    EXPECT_NEAR(stepped.filter.f1, SvLimit(0.9), 1e-5);
    Rig<Sv> direct(kSvInputs, kSvAllOutputs);
    direct.SetRunning(fr::SIGNAL, in);
    direct.SetStatic(fr::PITCH, 1.0f);
    direct.SetStatic(fr::RESONANCE, 0.9f);
    direct.Render(2000);
    // Exact equality shows that f1 is derived again from the pitch and not from the value the old
    // limit had cut.
    EXPECT_EQ(direct.filter.f1, stepped.filter.f1);
}

// Both controls run in each case, so bad values arrive sample by sample. The not-a-number samples
// come every 5th and every 7th time, so they meet the filter both singly and together.
TEST(SvFilter, StaysStableAndFiniteUnderAnyControl) {
    struct Case {
        const char* what;
        int16_t scale;
        fr::Signal pitch;
        fr::Signal res;
    } cases[] = {
        {"top pitch and resonance", Sv::FS_VOLT_PER_OCTAVE, [](int32_t) { return 2.0f; },
         [](int32_t) { return 1.5f; }},
        {"1 V/kHz pitch swinging through 0", Sv::FS_VOLT_PER_KHZ, Sine(0.5, 3.0, kFs), [](int32_t) { return 0.9f; }},
        {"huge 1 V/kHz pitch", Sv::FS_VOLT_PER_KHZ, [](int32_t) { return 1e6f; }, [](int32_t) { return 0.2f; }},
        {"controls not a number", Sv::FS_VOLT_PER_OCTAVE,
         [](int32_t t) { return t % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; },
         [](int32_t t) { return t % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig<Sv> rig(kSvInputs, kSvAllOutputs);
        // A kick, then a quiet tone that keeps the state moving.
        rig.SetRunning(fr::SIGNAL, [](int32_t t) { return t < 16 ? 0.5f : 0.01f * std::sin(0.05f * t); });
        rig.SetRunning(fr::PITCH, c.pitch);
        rig.SetRunning(fr::RESONANCE, c.res);
        rig.SetStatic(fr::FREQ_SCALE, c.scale);
        rig.Render(44100);
        for (size_t o = 0; o < 4; ++o) {
            EXPECT_TRUE(AllFinite(rig.Output(o)));
            // A high resonance can lift the output far above the input, so this bound is loose; it
            // separates ringing from growth without end.
            EXPECT_LT(MaxAbs(rig.Output(o)), 100.0f);
        }
    }
}

TEST(SvFilter, NotANumberInTheSignalIsClearedByTheNextCheck) {
    Rig<Sv> rig(kSvInputs, kSvAllOutputs);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rig.SetRunning(fr::SIGNAL, [nan](int32_t t) { return t == 1000 ? nan : 0.2f * std::sin(0.05f * t); });
    rig.Render(2 * 44100);
    for (size_t o = 0; o < 4; ++o) {
        // Shows that the bad sample had spread to the four outputs and was still there long before
        // the check.
        EXPECT_FALSE(std::isfinite(rig.Output(o)[20000]));
        // The limit is 44100 and not the Moog filter's 50 + 44100, because here the first check
        // falls at time 0.
        EXPECT_TRUE(AllFinite(rig.Output(o), 44100));
    }
    EXPECT_GT(MaxAbs(rig.Output(0), 50000), 0.05f);
}

TEST(SvFilter, DecayingTailsStayNormal) {
    Rig<Sv> rig(kSvInputs, kSvAllOutputs);
    // Unlike in the Moog test, the signal goes on running as zeros after sample 2000, so no change
    // to a static input tells the filter that the tail has begun.
    rig.SetRunning(fr::SIGNAL, [](int32_t t) { return t < 2000 ? 0.3f * std::sin(0.1f * t) : 0.0f; });
    rig.SetRunning(fr::PITCH, [](int32_t t) { return 0.5f + 0.2f * std::sin(0.0001f * t); });
    // q is 0.1 at this resonance, so the tail is lightly damped and rings down slowly.
    rig.SetStatic(fr::RESONANCE, 0.95f);
    rig.Render(3 * 44100);
    for (size_t o = 0; o < 4; ++o) EXPECT_FALSE(AnySubnormal(rig.Output(o)));
    // band and low carry the recursion from sample to sample, so they are checked too, in case a
    // denormal value stays in the state.
    EXPECT_NE(std::fpclassify(rig.filter.band), FP_SUBNORMAL);
    EXPECT_NE(std::fpclassify(rig.filter.low), FP_SUBNORMAL);
}

}  // namespace
