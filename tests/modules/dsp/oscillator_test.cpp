// The "Oscillator" module measured on rendered samples: pitch in both
// scales at two sample rates, band limiting, table switching, waveforms,
// pulse width, hard sync, phase modulation and noise.
#include "modules/dsp/ug_oscillator2.h"

#include "modules/dsp/wavetables.h"
#include "osc_rig.h"
#include "signal_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using namespace osc_rig;
using signal_measure::Db;

// One full cycle in the units of the oscillator's 32-bit phase, which wraps by overflow.
constexpr double kTwoPow32 = 4294967296.0;

std::vector<float> Slice(const std::vector<float>& x, size_t first, size_t count) {
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(first),
                              x.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// Phase step per sample for a pitch on the octave scale. It goes through the module's own pitch
// table, so expected phases carry the same rounding as the oscillator's and don't drift apart over
// thousands of samples. It doesn't cover the kHz scale.
uint32_t IncrementFor(float fs, float pitch) {
    return PitchToIncrementOctave(GetOscPitchTable(static_cast<int32_t>(fs))->data.get(), pitch);
}

// Expected sine output, with a peak of 0.5. The phase is a double and may be negative or run past
// 2^32, since the sine repeats; callers needn't wrap it.
double SineAt(double phase) { return 0.5 * std::sin(2.0 * std::numbers::pi * phase / kTwoPow32); }

// ---------------------------------------------------------------------------
// Plugs

TEST(OscillatorPlugs, DescribesItsTenPlugsInOrder) {
    // A row's position is its plug index, so a plug added in the middle shifts the ones after it
    // and fails here.
    struct Row {
        const char* name;
        int32_t direction, datatype;
        const char* defaultValue;
        const char* metadata;
        int32_t flags;
        const char* help;
    } rows[] = {
        {"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A"},
        {"Pulse Width", DR_IN, DT_AUDIO, "5", "", 1, "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%"},
        {"Waveform", DR_IN, DT_ENUM, "1", "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 1,
         "Selects different wave shapes"},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, ""},
        {"Sync", DR_IN, DT_AUDIO, "0", "100, 0, 5, -5", 1,
         "Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly sound."},
        {"Phase Mod", DR_IN, DT_AUDIO, "0", "100, 0, 10, 0", 1,
         "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse "
         "waveform."},
        {"Freq Scale", DR_PARAMETER, DT_ENUM, "0", "1 Volt/Octave, 1 Volt/kHz ", 0,
         "Switches between 1 Volt per Octave or 1 Volt per kHz response."},
        {"PM Depth", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "Varies the phase modulation depth (0 to 10 Volts)"},
        {"Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", "", 0,
         "Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though."},
        {"Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0,
         "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on phase sync "
         "(usefull for phase modulation patches)"},
    };
    ug_oscillator2 osc;
    InterfaceObjectArray plugs;
    osc.DescribePlugs(plugs);
    ASSERT_EQ(plugs.GetSize(), 10);
    for (int i = 0; i < 10; ++i) {
        const InterfaceObject& p = plugs[i];
        const Row& r = rows[i];
        EXPECT_STREQ(p.GetName().GetString(), r.name) << i;
        EXPECT_EQ(p.GetDirection(), r.direction) << r.name;
        EXPECT_EQ(p.GetDatatype(), r.datatype) << r.name;
        EXPECT_STREQ(p.GetDefaultValue().GetString(), r.defaultValue) << r.name;
        EXPECT_STREQ(p.GetMetadata().GetString(), r.metadata) << r.name;
        EXPECT_EQ(p.GetFlags(), r.flags) << r.name;
        EXPECT_STREQ(p.GetHelp().GetString(), r.help) << r.name;
        // Audio plugs bind buffer pointers, the others module variables.
        EXPECT_EQ(p.GetValueMember() != nullptr, r.datatype == DT_AUDIO) << r.name;
        EXPECT_EQ(p.GetParameterMember() != nullptr, r.datatype != DT_AUDIO) << r.name;
    }
}

TEST(OscillatorPlugs, TheOutputRunsFromOpenOnAndTheModuleStaysInTheRunList) {
    Rig rig;
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    rig.Render(4096);
    EXPECT_EQ(rig.Osc().GetPlug(ug_oscillator2::PN_AUDIO_OUT)->GetState(), ST_RUN);
    EXPECT_TRUE(rig.Osc().IsInRunList());
    EXPECT_FALSE(rig.Osc().suspended);
}

// ---------------------------------------------------------------------------
// Pitch

TEST(OscillatorPitch, FrequencyFollowsThePitchScale) {
    // Volts become samples by a factor of 0.1. On scale 0 each volt above 5 doubles 440 Hz, so
    // 7.25 V gives 440 * 2^2.25, about 2093 Hz; on scale 1 the volts are kilohertz, so 0.44 V
    // gives 440 Hz.
    struct Case {
        float fs;
        int16_t waveform;
        float volts;
        int16_t scale;
        double hz;
    } cases[] = {
        {44100.0f, ug_oscillator2::WS_SINE, 5.0f, 0, 440.0},
        {48000.0f, ug_oscillator2::WS_SINE, 5.0f, 0, 440.0},
        {44100.0f, ug_oscillator2::WS_SINE, 6.0f, 0, 880.0},
        {48000.0f, ug_oscillator2::WS_SINE, 3.0f, 0, 110.0},
        {44100.0f, ug_oscillator2::WS_SINE, 7.25f, 0, 440.0 * std::pow(2.0, 2.25)},
        {48000.0f, ug_oscillator2::WS_SINE, 0.0f, 0, 13.75},
        {44100.0f, ug_oscillator2::WS_TRIANGLE, 5.0f, 0, 440.0},
        {48000.0f, ug_oscillator2::WS_TRIANGLE, 8.5f, 0, 440.0 * std::pow(2.0, 3.5)},
        {44100.0f, ug_oscillator2::WS_SINE, 1.0f, 1, 1000.0},  // 1 V per kHz
        {48000.0f, ug_oscillator2::WS_SINE, 0.44f, 1, 440.0},
    };
    for (const Case& c : cases) {
        std::vector<float> out =
            RenderStatic(c.fs, {{WAVEFORM, c.waveform}, {PITCH, c.volts * 0.1f}, {FREQ_SCALE, c.scale}},
                         static_cast<int32_t>(c.fs) + 1000);
        double f = signal_measure::ZeroCrossingFrequency(Slice(out, 1000, static_cast<size_t>(c.fs)), c.fs);
        EXPECT_NEAR(f, c.hz, 0.01 + c.hz * 1e-6) << c.fs << " " << c.waveform << " " << c.volts << " V";
    }
}

TEST(OscillatorPitch, TheSawPeaksAtItsPitchAtBothRates) {
    for (float fs : {44100.0f, 48000.0f}) {
        for (float volts : {4.0f, 5.0f, 6.5f}) {
            std::vector<float> out = RenderStatic(fs, {{PITCH, volts * 0.1f}}, 40000);
            std::vector<float> x = Slice(out, 2000, 32768);
            double hz = 440.0 * std::pow(2.0, volts - 5.0);
            // The fundamental of a saw that runs from -0.5 to 0.5 is 1/pi, about 0.318.
            double at = signal_measure::Amplitude(x, hz, fs, true);
            EXPECT_NEAR(at, 0.32, 0.01) << fs << " " << volts;
            // Half a semitone off, the fundamental is gone.
            EXPECT_LT(signal_measure::Amplitude(x, hz * 1.03, fs, true), 0.01) << fs << " " << volts;
            // At the lowest pitch, 220 Hz, 3 percent is 6.6 Hz. Bins are 48000 / 32768, about 1.46
            // Hz apart, so the probe sits some 4.5 bins off; a much shorter slice would let the
            // fundamental leak into it.
            EXPECT_LT(signal_measure::Amplitude(x, hz * 0.97, fs, true), 0.01) << fs << " " << volts;
        }
    }
}

TEST(OscillatorPitch, KilohertzScaleStopsAtZeroAndAtHalfTheRate) {
    // Negative values give 0 Hz: the phase holds, the output is constant.
    std::vector<float> held =
        RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_SINE}, {FREQ_SCALE, 1}, {PITCH, -0.2f}}, 3000);
    for (size_t t = 1; t < held.size(); ++t) EXPECT_EQ(held[t], held[0]) << t;
    // Above fs/2 the frequency is fs/2, past every table's band edge: silence.
    std::vector<float> high =
        RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_SAW}, {FREQ_SCALE, 1}, {PITCH, 3.0f}}, 3000);
    // Starts at 20 because a change of table is crossfaded over 20 samples, and the output may
    // still be fading until then.
    for (size_t t = 20; t < high.size(); ++t) EXPECT_EQ(high[t], 0.0f) << t;
}

TEST(OscillatorPitch, AGlideMovesTheFrequencyAlongWithThePitch) {
    // Pitch running from 5 V to 6 V over two seconds: the frequency rises
    // from 440 to 880 Hz, through table changes on the way.
    const float fs = 48000.0f;
    Rig rig(fs);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    // The pitch climbs one octave in 96000 samples and is then held by the min, so the late window
    // below measures a steady tone.
    rig.SetRunning(PITCH, [fs](int32_t t) { return 0.5f + 0.1f * std::min(1.0f, t / (2.0f * fs)); });
    std::vector<float> out = rig.Render(static_cast<int32_t>(2.5f * fs));
    // The measured value is the mean over the window. This one is centred on sample 2400, a
    // fortieth of the climb, so 440 * 2^0.025 is expected, about 447.7 Hz; the middle window is
    // centred on 48000, half an octave up.
    double early = signal_measure::ZeroCrossingFrequency(Slice(out, 0, 4800), fs);
    double late = signal_measure::ZeroCrossingFrequency(Slice(out, 2 * 48000 + 100, 20000), fs);
    double middle = signal_measure::ZeroCrossingFrequency(Slice(out, 48000 - 2400, 4800), fs);
    EXPECT_NEAR(early, 440.0 * std::pow(2.0, 0.025), 2.0);
    EXPECT_NEAR(middle, 440.0 * std::sqrt(2.0), 2.0);
    EXPECT_NEAR(late, 880.0, 0.05);
}

// ---------------------------------------------------------------------------
// Band limiting

struct BandCase {
    float fs;
    float volts;
    bool smooth;
};

TEST(OscillatorBandLimit, SawHarmonicsStayBelowTheBandEdgeAndNothingAliases) {
    const BandCase cases[] = {
        {44100.0f, 5.0f, true},  {44100.0f, 8.0f, true}, {48000.0f, 9.3f, true},
        {44100.0f, 10.3f, true}, {48000.0f, 6.5f, true}, {44100.0f, 7.0f, false},
    };
    const size_t n = 32768;
    for (const BandCase& c : cases) {
        std::vector<float> out = RenderStatic(c.fs, {{PITCH, c.volts * 0.1f}, {SMOOTH_PEAKS, c.smooth}}, 4096 + n);
        std::vector<double> mag = signal_measure::Spectrum(out, 4096, n);
        const double bin = c.fs / n;
        const double f = 440.0 * std::pow(2.0, c.volts - 5.0);
        // The band edge: 2^(-1/6) of half the sample rate.
        const double edge = 0.5 * c.fs * std::pow(2.0, -1.0 / 6.0);
        const double fundamental = mag[static_cast<size_t>(std::lround(f / bin))];
        ASSERT_GT(fundamental, 0.25) << c.volts;
        double worst = 0.0, worstHz = 0.0;
        int topHarmonic = 0;
        for (size_t b = 8; b < mag.size() - 4; ++b) {
            const double hz = b * bin;
            // Each bin is judged against its nearest harmonic. Within 8 bins, about 11 Hz at
            // 44100, it is that harmonic's own skirt; everything else, and harmonics past the
            // edge, competes for the worst stray level.
            const int k = static_cast<int>(std::lround(hz / f));
            const bool nearHarmonic = k >= 1 && std::fabs(hz - k * f) <= 8 * bin;
            if (nearHarmonic && k * f <= edge) {
                // The -100 dB floor keeps rounding noise beside an absent harmonic from counting
                // as one.
                if (Db(mag[b] / fundamental) > -100.0) topHarmonic = std::max(topHarmonic, k);
                continue;
            }
            if (mag[b] > worst) {
                worst = mag[b];
                worstHz = hz;
            }
        }
        // Nothing but the harmonics below the edge: no harmonic above it and
        // no alias of one.
        EXPECT_LT(Db(worst / fundamental), -80.0) << c.fs << " " << c.volts << " V, at " << worstHz << " Hz";
        // As bright as the edge allows: the top harmonic lies within the
        // upper half octave (tables are half an octave apart).
        EXPECT_LE(topHarmonic * f, edge) << c.volts;
        // At 5 V and 44100 the edge is about 19644 Hz and the table holds 36 harmonics, which
        // reach 15840 Hz: below the edge and above half of it, 9822 Hz.
        EXPECT_GT(topHarmonic * f, edge / 2.0) << c.volts;
    }
}

TEST(OscillatorBandLimit, A440HzSawUsesTheTableWithThirtySixHarmonics) {
    std::vector<float> out = RenderStatic(44100.0f, {{PITCH, 0.5f}}, 4096 + 32768);
    std::vector<float> x = Slice(out, 4096, 32768);
    const double h1 = signal_measure::Amplitude(x, 440.0, 44100.0, true);
    EXPECT_NEAR(h1, 0.32, 0.002);
    // The raised-cosine roll-off over 36 harmonics.
    for (int k : {2, 5, 20, 36}) {
        // The roll-off weight is 1 at k = 1 and about 0.082 at k = 36. With the saw's own 1/k that
        // leaves 0.082 / 36, about 0.00227 of the fundamental, which is the -52.9 dB checked
        // below.
        double w = 0.54 + 0.46 * std::cos((k - 1) * std::numbers::pi / 36.0);
        EXPECT_NEAR(signal_measure::Amplitude(x, 440.0 * k, 44100.0, true) / h1, w / k, 0.01 / k) << k;
    }
    EXPECT_NEAR(Db(signal_measure::Amplitude(x, 440.0 * 36, 44100.0, true) / h1), -52.9, 0.5);
    EXPECT_LT(Db(signal_measure::Amplitude(x, 440.0 * 37, 44100.0, true) / h1), -110.0);
    EXPECT_LT(Db(signal_measure::Amplitude(x, 440.0 * 40, 44100.0, true) / h1), -110.0);
}

TEST(OscillatorBandLimit, PitchesAboveTheEdgeCrossfadeToSilenceAndBack) {
    const float fs = 44100.0f;
    const int32_t up = 1000, down = 3000;
    Rig rig(fs);
    rig.ChangeStatic(up, PITCH, 1.07f);  // 10.7 V: about 21 kHz
    rig.ChangeStatic(down, PITCH, 0.5f);
    std::vector<float> out = rig.Render(8000);
    bool fading = false;
    for (int32_t t = up; t < up + 20; ++t) fading = fading || out[t] != 0.0f;
    EXPECT_TRUE(fading);
    for (int32_t t = up + 20; t < down; ++t) ASSERT_EQ(out[t], 0.0f) << t;

    // Back down: the top-36 table fades in over 20 samples with weights
    // 1/21, 2/21, ... 20/21, then plays alone.
    const OscillatorWavetables& w = GetOscillatorWavetables();
    const Uwavetable& t36 = *w.saw_smooth[w.saw_smooth.size() - 9];
    const uint32_t low = IncrementFor(fs, 0.5f), high = IncrementFor(fs, 1.07f);
    // The phase keeps advancing while the output is silent, 1000 samples at the low increment and
    // 2000 at the high one. The unsigned product wraps just as the oscillator's phase does.
    uint32_t phase = static_cast<uint32_t>(up) * low + static_cast<uint32_t>(down - up) * high;
    for (int32_t j = 0; j < 40; ++j) {
        const float full = ReadWavetable(t36.data.get(), phase);
        const float weight = j < 20 ? (j + 1) / 21.0f : 1.0f;
        EXPECT_NEAR(out[down + j], weight * full, 1e-6) << j;
        phase += low;
    }
    double f = signal_measure::ZeroCrossingFrequency(Slice(out, down + 100, 4000), fs);
    EXPECT_NEAR(f, 440.0, 0.5);
}

// ---------------------------------------------------------------------------
// Waveforms and routines

TEST(OscillatorWaveforms, RunningInputsHoldingAValueMatchTheStaticRoutines) {
    const int16_t waves[] = {ug_oscillator2::WS_SINE, ug_oscillator2::WS_SAW, ug_oscillator2::WS_RAMP,
                             ug_oscillator2::WS_TRIANGLE, ug_oscillator2::WS_PULSE};
    for (int16_t wave : waves) {
        std::vector<float> reference;
        // Each bit makes one input running instead of static: 1 is pitch, 2 phase modulation, 4
        // pulse width, so combo 5 runs pitch and pulse width. Combo 0 is the all-static reference
        // and has to come first.
        for (int combo = 0; combo < 8; ++combo) {
            const bool pitchRuns = combo & 1, pmRuns = combo & 2, pwRuns = combo & 4;
            // Pulse width is meant for the pulse wave, so the others go through four combinations
            // and the pulse through eight.
            if (pwRuns && wave != ug_oscillator2::WS_PULSE) continue;
            Rig rig(44100.0f, 100);  // host blocks off the sub-block grid
            rig.SetStatic(WAVEFORM, wave);
            auto set = [&](int input, float v, bool runs) {
                if (runs)
                    rig.SetRunning(input, [v](int32_t) { return v; });
                else
                    rig.SetStatic(input, v);
            };
            set(PITCH, 0.63f, pitchRuns);
            set(PHASE_MOD, 0.1f, pmRuns);
            set(PM_DEPTH, 0.5f, false);
            set(PULSE_WIDTH, 0.3f, pwRuns);
            std::vector<float> out = rig.Render(3000);
            if (combo == 0) {
                reference = out;
                continue;
            }
            for (size_t t = 0; t < out.size(); ++t)
                ASSERT_EQ(out[t], reference[t]) << wave << " combo " << combo << " t=" << t;
        }
    }
}

TEST(OscillatorWaveforms, RampIsTheSawUpsideDown) {
    std::vector<float> saw = RenderStatic(48000.0f, {{WAVEFORM, ug_oscillator2::WS_SAW}, {PITCH, 0.41f}}, 5000);
    std::vector<float> ramp = RenderStatic(48000.0f, {{WAVEFORM, ug_oscillator2::WS_RAMP}, {PITCH, 0.41f}}, 5000);
    // Exact equality: the ramp has to be the sign-flipped saw at the same phase, with no rounding
    // of its own. Samples 1000 and 1010 below lie about 0.91 and 0.96 of the way through a cycle
    // of some 204 samples, so no step falls between them.
    for (size_t t = 0; t < saw.size(); ++t) ASSERT_EQ(ramp[t], -saw[t]) << t;
    // The saw rises through each period and drops at its end.
    EXPECT_GT(saw[1000 + 10], saw[1000]);
}

TEST(OscillatorWaveforms, PulseWidthSetsTheHighPartOfEachCycle) {
    // The high part is (1 - width) / 2 of a cycle: 0.5 gives 0.25 and -0.5 gives 0.75. A positive
    // width therefore narrows the high part.
    struct Case {
        float width;      // "Pulse Width" sample (1.0 = 10 V)
        double highPart;  // fraction of each cycle above zero
    } cases[] = {{0.0f, 0.5}, {0.5f, 0.25}, {-0.5f, 0.75}, {0.9f, 0.05}};
    const float fs = 44100.0f;
    for (const Case& c : cases) {
        std::vector<float> out = RenderStatic(
            fs, {{WAVEFORM, ug_oscillator2::WS_PULSE}, {PITCH, 0.3f}, {PULSE_WIDTH, c.width}}, 4096 + 32768);
        std::vector<float> x = Slice(out, 4096, 32768);
        size_t high = 0;
        for (float v : x) high += v > 0.0f;
        EXPECT_NEAR(double(high) / x.size(), c.highPart, 0.02) << c.width;
        // An uneven pulse would carry a constant offset; the mean near 0 shows that the two levels
        // are shifted to cancel it.
        EXPECT_NEAR(signal_measure::Mean(x), 0.0, 0.002) << c.width;
    }
    // 0 V: a square wave, odd harmonics only.
    std::vector<float> sq =
        RenderStatic(fs, {{WAVEFORM, ug_oscillator2::WS_PULSE}, {PITCH, 0.3f}, {PULSE_WIDTH, 0.0f}}, 4096 + 32768);
    std::vector<float> x = Slice(sq, 4096, 32768);
    const double f = 110.0;
    const double h1 = signal_measure::Amplitude(x, f, fs, true);
    EXPECT_NEAR(h1, 0.64, 0.01);  // twice the saw's fundamental
    for (int k : {2, 4, 6, 10}) EXPECT_LT(Db(signal_measure::Amplitude(x, k * f, fs, true) / h1), -90.0) << k;
    EXPECT_NEAR(signal_measure::Amplitude(x, 3 * f, fs, true) / h1, 1.0 / 3.0, 0.01);
}

TEST(OscillatorWaveforms, PulseWidthBeyondNinePointNineVoltsIsHeldThere) {
    for (float sign : {1.0f, -1.0f}) {
        // At +9.9 V the high part is (1 - 0.99) / 2 = 0.005 of a cycle. At 440 Hz a cycle is about
        // 100 samples, so that is roughly half a sample, and larger settings must give the
        // identical output.
        std::vector<float> edge =
            RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_PULSE}, {PULSE_WIDTH, 0.99f * sign}}, 3000);
        for (float beyond : {1.0f, 2.0f, 100.0f}) {
            std::vector<float> out =
                RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_PULSE}, {PULSE_WIDTH, beyond * sign}}, 3000);
            for (size_t t = 0; t < out.size(); ++t) ASSERT_EQ(out[t], edge[t]) << beyond * sign << " t=" << t;
        }
    }
}

TEST(OscillatorWaveforms, ChangingTheWaveformKeepsThePhase) {
    const int32_t change = 2000;
    Rig rig(44100.0f);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    rig.ChangeStatic(change, WAVEFORM, ug_oscillator2::WS_SAW);
    std::vector<float> out = rig.Render(5000);
    // Rendered from sample 0 as a saw, so its phase at the change equals that of the switched
    // oscillator only if the switch didn't reset the phase.
    std::vector<float> saw = RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_SAW}}, 5000);
    std::vector<float> sine = RenderStatic(44100.0f, {{WAVEFORM, ug_oscillator2::WS_SINE}}, 5000);
    for (int32_t t = 0; t < change; ++t) ASSERT_EQ(out[t], sine[t]) << t;
    // The first 20 samples crossfade from the richest saw table to the one
    // the pitch calls for; then the output is the saw that ran from the start.
    for (int32_t t = change; t < change + 20; ++t) EXPECT_NEAR(out[t], saw[t], 0.35) << t;
    for (int32_t t = change + 20; t < 5000; ++t) ASSERT_EQ(out[t], saw[t]) << t;
}

// ---------------------------------------------------------------------------
// Sync

struct SyncEdgeCase {
    int32_t edge;     // first sample above zero
    float before;     // the sync sample before it
    float at;         // the sync sample at it
    double fraction;  // of one increment since the crossing
};

TEST(OscillatorSync, ARisingEdgeRestartsThePhaseAtTheTimeSinceTheCrossing) {
    // The fraction is at / (at - before), the part of the sample step that lies after a straight
    // line between the two samples crosses zero. For -0.25 and 0.75 that is 0.75 / 1.0 = 0.75; for
    // 0 and 0.5 it is 1.
    const SyncEdgeCase cases[] = {
        {1000, 0.0f, 0.5f, 1.0},  // crossing exactly on the previous sample: one full increment
        {1001, -0.25f, 0.75f, 0.75},
        {1024, -0.5f, 0.5f, 0.5},  // at a sub-block boundary: the stored last sample is used
        {1030, -1.0f, 0.0001f, 0.0001 / 1.0001},
    };
    const float fs = 44100.0f;
    const uint32_t inc = IncrementFor(fs, 0.5f);
    for (const SyncEdgeCase& c : cases) {
        Rig rig(fs, 512);
        rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
        rig.SetStatic(SYNC_XFADE, 0.0f);
        rig.SetRunning(SYNC, [c](int32_t t) { return t < c.edge - 1 ? -0.3f : (t == c.edge - 1 ? c.before : c.at); });
        std::vector<float> out = rig.Render(2000);
        // Before the edge the oscillator runs free from phase 0.
        for (int32_t t = 0; t < c.edge; t += 37) EXPECT_NEAR(out[t], SineAt(double(t) * inc), 1e-4) << t;
        // The phase is a whole number, so the restart value is cut to an integer. From there the
        // wave advances one increment per sample: at a fraction of 0.5 the sample at the edge
        // reads half an increment past phase 0.
        const double start = std::trunc(c.fraction * inc);
        for (int32_t j = 0; j < 50; ++j)
            EXPECT_NEAR(out[c.edge + j], SineAt(start + double(j) * inc), 1e-4) << c.edge << " " << j;
    }
}

TEST(OscillatorSync, HardSyncRepeatsTheWaveWithTheSyncPeriod) {
    const float fs = 48000.0f;
    // From sample 240 on, a rise happens at each multiple of 240 and goes from -0.5 to 0.5, so the
    // crossing is half a sample back each time and each restart gets the same phase. Without that
    // the comparison couldn't be exact.
    auto square = [](int32_t t) { return (t % 240) < 120 ? 0.5f : -0.5f; };  // 200 Hz, edges on samples
    Rig synced(fs);
    synced.SetStatic(SYNC_XFADE, 0.0f);
    synced.SetRunning(SYNC, square);
    std::vector<float> out = synced.Render(6000);
    for (int32_t t = 1000; t < 5000; ++t) ASSERT_EQ(out[t], out[t + 240]) << t;
    // Without sync the 440 Hz saw does not repeat every 240 samples.
    std::vector<float> free = RenderStatic(fs, {}, 6000);
    double diff = 0.0;
    // 240 samples are 5 ms, or 2.2 cycles of 440 Hz, so the free wave is a fifth of a cycle off
    // after each shift.
    for (int32_t t = 1000; t < 5000; ++t) diff = std::max(diff, double(std::fabs(free[t] - free[t + 240])));
    EXPECT_GT(diff, 0.1);
}

TEST(OscillatorSync, TheCrossfadeMixesTheOldWaveOutOverFourSamples) {
    const float fs = 44100.0f;
    const int32_t edge = 1200;
    auto sync = [edge](int32_t t) { return t < edge ? -0.5f : 0.5f; };
    auto render = [&](bool xfade, bool withSync) {
        Rig rig(fs);
        rig.SetStatic(PITCH, 0.57f);
        rig.SetStatic(SYNC_XFADE, xfade ? 1.0f : 0.0f);
        if (withSync)
            rig.SetRunning(SYNC, sync);
        else
            rig.SetRunning(SYNC, [](int32_t) { return -0.5f; });
        return rig.Render(2000);
    };
    std::vector<float> mixed = render(true, true);
    std::vector<float> restarted = render(false, true);
    std::vector<float> old = render(true, false);
    for (int32_t t = 0; t < edge; ++t) ASSERT_EQ(mixed[t], old[t]) << t;
    const float weights[] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (int j = 0; j < 4; ++j) {
        // The share of the old wave falls in steps of a fifth: at the edge the output is 0.2 of
        // the restarted wave plus 0.8 of the old, three samples later 0.8 and 0.2. The old wave
        // has to keep running at its own phase during those samples.
        const float x = weights[j];
        EXPECT_NEAR(mixed[edge + j], (1.0f - x) * restarted[edge + j] + x * old[edge + j], 1e-5) << j;
    }
    for (int32_t t = edge + 4; t < 2000; ++t) ASSERT_EQ(mixed[t], restarted[t]) << t;
}

TEST(OscillatorSync, AStaticRiseRestartsThePhaseAtZero) {
    const float fs = 44100.0f;
    const int32_t edge = 777;
    const uint32_t inc = IncrementFor(fs, 0.5f);
    Rig rig(fs);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    rig.SetStatic(SYNC_XFADE, 0.0f);
    rig.SetStatic(SYNC, -0.5f);
    rig.ChangeStatic(edge, SYNC, 0.5f);
    rig.ChangeStatic(edge + 300, SYNC, -0.5f);  // falling: nothing restarts
    std::vector<float> out = rig.Render(2000);
    // A static change has no sample-to-sample slope to measure, so the phase restarts at exactly
    // 0, not at a fraction of an increment. The 600 samples checked reach past the falling change
    // at 300, which would show up as a jump if it restarted the phase.
    for (int32_t j = 0; j < 600; j += 7) EXPECT_NEAR(out[edge + j], SineAt(double(j) * inc), 1e-4) << j;
}

TEST(OscillatorSync, NoiseIgnoresSync) {
    SetNoiseState(4242);
    Rig rig(44100.0f);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_WHITE_NOISE);
    rig.SetRunning(SYNC, [](int32_t t) { return (t % 50) < 25 ? 0.5f : -0.5f; });
    rig.SetRunning(PHASE_MOD, [](int32_t t) { return 0.001f * t; });
    std::vector<float> out = rig.Render(3000);
    // A private copy of the generator state, stepped once per sample beside the render. A sync or
    // phase input that drew, skipped or repeated a value would shift the two sequences apart.
    uint32_t s = 4242;
    for (size_t t = 0; t < out.size(); ++t) ASSERT_EQ(out[t], NextWhiteNoise(s)) << t;
}

// ---------------------------------------------------------------------------
// Phase modulation

TEST(OscillatorPhaseMod, AStaticOffsetShiftsThePhase) {
    const float fs = 44100.0f;
    const uint32_t inc = IncrementFor(fs, 0.5f);
    // The lag is the modulation times the depth, taken into the range of half a cycle either way:
    // 0.5 * 0.5 gives 0.25, and 0.75 * 1 comes round to -0.25.
    struct Case {
        float pm, depth;
        double cycles;  // the phase read lags by this much
    } cases[] = {{0.25f, 1.0f, 0.25}, {-0.125f, 1.0f, -0.125}, {0.5f, 0.5f, 0.25}, {0.75f, 1.0f, -0.25}};
    for (const Case& c : cases) {
        std::vector<float> out =
            RenderStatic(fs, {{WAVEFORM, ug_oscillator2::WS_SINE}, {PHASE_MOD, c.pm}, {PM_DEPTH, c.depth}}, 2000);
        for (int32_t t = 0; t < 2000; t += 13)
            EXPECT_NEAR(out[t], SineAt(double(t) * inc - c.cycles * kTwoPow32), 1e-4) << c.pm << " " << t;
    }
}

TEST(OscillatorPhaseMod, ModulationBeyondHalfACycleWrapsLikeAPhase) {
    // +7.5 V at full depth is three quarters of a cycle: the same as -2.5 V.
    for (bool runs : {false, true}) {
        auto render = [runs](float pm) {
            Rig rig(44100.0f);
            rig.SetStatic(PM_DEPTH, 1.0f);
            if (runs)
                rig.SetRunning(PHASE_MOD, [pm](int32_t) { return pm; });
            else
                rig.SetStatic(PHASE_MOD, pm);
            return rig.Render(2000);
        };
        // Bits must agree, so the offset is wrapped in whole phase units: 0.75 and -0.25 are exact
        // in binary and lie one full cycle apart.
        std::vector<float> a = render(0.75f), b = render(-0.25f);
        for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], b[t]) << runs << " " << t;
    }
}

TEST(OscillatorPhaseMod, ARunningModulationActsOneSampleLater) {
    const float fs = 44100.0f;
    const uint32_t inc = IncrementFor(fs, 0.5f);
    // The swing of 0.3 times a depth of at most 0.9 stays within 0.27 of a cycle, so no wrap
    // enters this comparison. The periods of 300 and 1700 samples differ, so modulation and depth
    // meet in many combinations.
    auto pm = [](int32_t t) { return 0.3f * std::sin(2.0f * 3.14159265f * t / 300.0f); };
    auto depth = [](int32_t t) { return 0.5f + 0.4f * std::sin(2.0f * 3.14159265f * t / 1700.0f); };
    Rig rig(fs);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    rig.SetRunning(PHASE_MOD, pm);
    rig.SetRunning(PM_DEPTH, depth);
    std::vector<float> out = rig.Render(3000);
    auto offset = [&](int32_t t) { return double(PhaseModOffset(pm(t), depth(t))); };
    // Sample 0 has no sample before it and uses its own modulation; from then on the offset comes
    // from the sample before, while the phase itself is that of the current one.
    EXPECT_NEAR(out[0], SineAt(-offset(0)), 1e-4);
    for (int32_t t = 1; t < 3000; ++t) ASSERT_NEAR(out[t], SineAt(double(t) * inc - offset(t - 1)), 1e-4) << t;
}

TEST(OscillatorPhaseMod, AStaticChangeShiftsThePhaseAtItsSample) {
    const float fs = 48000.0f;
    const uint32_t inc = IncrementFor(fs, 0.5f);
    const int32_t change = 1500;
    Rig rig(fs);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_SINE);
    rig.SetStatic(PM_DEPTH, 1.0f);
    // A static value applies from its own sample on, without the one-sample delay a running input
    // shows. At full depth, 0.25 is a quarter of a cycle.
    rig.ChangeStatic(change, PHASE_MOD, 0.25f);
    std::vector<float> out = rig.Render(3000);
    for (int32_t t = change - 100; t < change; ++t) EXPECT_NEAR(out[t], SineAt(double(t) * inc), 1e-4) << t;
    for (int32_t t = change; t < change + 100; ++t)
        EXPECT_NEAR(out[t], SineAt(double(t) * inc - 0.25 * kTwoPow32), 1e-4) << t;
}

// ---------------------------------------------------------------------------
// Noise

TEST(OscillatorNoise, WhiteNoiseIsTheSharedGeneratorsSequence) {
    SetNoiseState(0);
    Rig rig(44100.0f);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_WHITE_NOISE);
    rig.SetRunning(PITCH, [](int32_t t) { return 0.001f * (t % 700); });  // pitch means nothing to noise
    std::vector<float> out = rig.Render(2000);
    // Fixed values pin the generator itself for seed 0. The loop further down compares with
    // NextWhiteNoise and would follow along if that function changed.
    EXPECT_NEAR(out[0], 0.3668021f, 1e-6f);
    EXPECT_NEAR(out[1], 0.1262572f, 1e-6f);
    EXPECT_NEAR(out[2], 0.1012851f, 1e-6f);
    EXPECT_NEAR(out[3], 0.4478517f, 1e-6f);
    uint32_t s = 0;
    for (size_t t = 0; t < out.size(); ++t) ASSERT_EQ(out[t], NextWhiteNoise(s)) << t;
}

TEST(OscillatorNoise, TwoNoiseOscillatorsTakeTurnsInOneSequence) {
    SetNoiseState(99);
    Rig rig(44100.0f, 64, 2);  // sub-blocks of 64
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_WHITE_NOISE);
    rig.Render(640);
    uint32_t s = 99;
    for (int block = 0; block < 10; ++block) {
        // The oscillators share one generator state and are run in turn within a block: the first
        // takes draws 0 to 63, the second 64 to 127, then the first again 128 to 191. Reading in
        // this order makes one unbroken sequence.
        for (int osc = 0; osc < 2; ++osc) {
            for (int k = 0; k < 64; ++k)
                ASSERT_EQ(rig.Output(osc)[block * 64 + k], NextWhiteNoise(s)) << block << " " << osc << " " << k;
        }
    }
}

TEST(OscillatorNoise, PinkNoiseHasEqualPowerPerOctave) {
    SetNoiseState(12345);
    const float fs = 44100.0f;
    Rig rig(fs);
    rig.SetStatic(WAVEFORM, ug_oscillator2::WS_PINK_NOISE);
    // One frame of noise gives a very uneven spectrum, so 96 frames are summed as power; summing
    // is what lets the bands be held to half a decibel.
    const size_t frame = 4096, frames = 96;
    std::vector<float> out = rig.Render(static_cast<int32_t>(frame * frames + 4096));
    std::vector<double> power(frame / 2 + 1, 0.0);
    for (size_t f = 0; f < frames; ++f) {
        std::vector<double> mag = signal_measure::Spectrum(out, 4096 + f * frame, frame);
        for (size_t b = 0; b < mag.size(); ++b) power[b] += mag[b] * mag[b];
    }
    const double bin = fs / frame;
    std::vector<double> bands;
    // Seven octaves, from 100 to 12800 Hz. Bins are about 10.8 Hz apart, so the lowest band has 9
    // and each next one roughly twice as many; pink noise has correspondingly less power per bin,
    // which makes the sums equal.
    for (double lo = 100.0; lo * 2 <= 12800.0; lo *= 2) {
        double sum = 0.0;
        for (size_t b = 0; b < power.size(); ++b)
            if (b * bin >= lo && b * bin < 2 * lo) sum += power[b];
        bands.push_back(sum);
    }
    double mean = 0.0;
    for (double p : bands) mean += 10.0 * std::log10(p);
    mean /= bands.size();
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_NEAR(10.0 * std::log10(bands[i]), mean, 0.5) << "octave from " << 100 * (1 << i) << " Hz";
    EXPECT_NEAR(signal_measure::Mean(Slice(out, 4096, frame * frames)), 0.0, 0.05);
}

// ---------------------------------------------------------------------------
// Engines and odd inputs

TEST(OscillatorEngines, EnginesAtDifferentRatesPlayTheSamePitchSideBySide) {
    auto render = [](float fs) { return RenderStatic(fs, {{WAVEFORM, ug_oscillator2::WS_SINE}}, 50000); };
    std::vector<float> a44 = render(44100.0f), a48 = render(48000.0f);
    std::vector<float> b44, b48;
    // Each thread writes its own vector, and those are read after both joins. Results bit-equal to
    // the earlier renders show that two engines running at once don't disturb each other's output.
    std::thread t1([&] { b44 = render(44100.0f); });
    std::thread t2([&] { b48 = render(48000.0f); });
    t1.join();
    t2.join();
    EXPECT_EQ(a44, b44);
    EXPECT_EQ(a48, b48);
    EXPECT_NEAR(signal_measure::ZeroCrossingFrequency(Slice(a44, 1000, 44100), 44100.0), 440.0, 0.01);
    EXPECT_NEAR(signal_measure::ZeroCrossingFrequency(Slice(a48, 1000, 48000), 48000.0), 440.0, 0.01);
}

TEST(OscillatorEngines, InputsThatAreNotNumbersGiveFiniteSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int16_t wave = 0; wave <= 6; ++wave) {
        Rig rig(44100.0f, 100);
        rig.SetStatic(WAVEFORM, wave);
        // Pitch has a cycle of three samples, sync mixes cycles of five and two and the others
        // alternate, so the odd values meet in changing combinations. The large 1e30 is finite yet
        // far beyond what a 32-bit phase offset can hold.
        rig.SetRunning(PITCH, [=](int32_t t) { return t % 3 == 0 ? nan : (t % 3 == 1 ? inf : -inf); });
        rig.SetRunning(PULSE_WIDTH, [=](int32_t t) { return t % 2 ? nan : inf; });
        rig.SetRunning(SYNC, [=](int32_t t) { return t % 5 == 0 ? nan : (t % 2 ? 1.0f : -inf); });
        rig.SetRunning(PHASE_MOD, [=](int32_t t) { return t % 2 ? nan : 1e30f; });
        std::vector<float> out = rig.Render(1000);
        for (size_t t = 0; t < out.size(); ++t) ASSERT_TRUE(std::isfinite(out[t])) << wave << " " << t;
    }
}

TEST(OscillatorEngines, UnconnectedInputsReadAsZero) {
    // Set up without the rig, which feeds every input. Plugs are created before their storage, and
    // the module is attached once they are ready, since ProcessBlock then runs it.
    WqAudioMaster master;
    master.SetSampleRate(44100.0f);
    master.UpdateBlockSize(64);
    ug_oscillator2 osc;
    osc.master = &master;
    osc.CreateDescribedPlugs();
    osc.AllocatePlugStorage();
    osc.PrepareAudioPlugs();
    master.AttachModule(&osc);
    master.ProcessBlock(64);
    // Pitch 0 V: a 13.75 Hz saw (the variable's default) from phase 0, the
    // middle of its step.
    EXPECT_EQ(osc.increment, IncrementFor(44100.0f, 0.0f));
    // 64 samples advance the phase by about 0.02 of a cycle, so the saw is still near its lowest
    // level. The loop below starts at 20 to let the output settle from the middle of the step to
    // about -0.5.
    EXPECT_EQ(osc.phase, 64u * osc.increment);
    const float* out = osc.GetPlug(ug_oscillator2::PN_AUDIO_OUT)->GetSamplePointer();
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    for (int t = 20; t < 64; ++t) EXPECT_NEAR(out[t], -0.5f, 0.06f) << t;
}

}  // namespace
