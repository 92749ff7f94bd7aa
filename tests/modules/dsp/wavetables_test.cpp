// Band-limited wavetable sets, the pitch table and pitch conversion, the
// interpolated read, phase-modulation wrapping and the shared noise
// generator, measured on the tables and values themselves.
#include "modules/dsp/wavetables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Sine and cosine amplitude of harmonic n in one 512-point period.
struct HarmonicAmplitude {
    double sine;
    double cosine;
    // Combining both parts makes the result independent of phase, so a harmonic counts whether the
    // table holds it as sine, cosine or a mixture.
    double magnitude() const { return std::hypot(sine, cosine); }
};

// One period of sine fills entries 0 to 511 and one of cosine fills 512 to 1023. The table is
// built on the first call and kept for the life of the process, so the returned pointer stays
// valid and must not be freed.
const double* Basis(bool cosine) {
    static const std::vector<double> table = [] {
        std::vector<double> b(1024);
        for (int j = 0; j < 512; ++j) {
            b[j] = std::sin(2.0 * std::numbers::pi * j / 512.0);
            b[512 + j] = std::cos(2.0 * std::numbers::pi * j / 512.0);
        }
        return b;
    }();
    return table.data() + (cosine ? 512 : 0);
}

// Correlates one period of the table with a sine and a cosine of n cycles. The factor 2/512 turns
// the sums into amplitudes, which holds for n from 1 to 255. The guard points at 512 and 513 are
// left out, since counting them would weight the start of the period twice.
HarmonicAmplitude Analyse(const Uwavetable& t, int n) {
    const double* s = Basis(false);
    const double* c = Basis(true);
    HarmonicAmplitude h{0.0, 0.0};
    for (int j = 0; j < 512; ++j) {
        // The mask wraps the basis index into one period: for n = 3 and j = 200 the product 600
        // reads entry 88.
        h.sine += t.GetValue(j) * s[(n * j) & 511];
        h.cosine += t.GetValue(j) * c[(n * j) & 511];
    }
    h.sine *= 2.0 / 512.0;
    h.cosine *= 2.0 / 512.0;
    return h;
}

// The highest harmonic clearly present. A sine-phase harmonic 256 lies on
// the 512-point table's Nyquist and leaves no trace in it.
int TopHarmonic(const Uwavetable& t) {
    int top = 0;
    // Stopping at 255 means a table built up to harmonic 256 reports 255, which is why callers cap
    // their expected top at 255. A table with no harmonic at all reports 0.
    for (int n = 1; n < 256; ++n)
        if (Analyse(t, n).magnitude() > 1e-6) top = n;
    return top;
}

double Peak(const Uwavetable& t) {
    double p = 0.0;
    for (int j = 0; j < 512; ++j) p = std::max(p, double(std::fabs(t.GetValue(j))));
    return p;
}

struct SetCase {
    const char* name;
    const WavetableSet* set;
    std::vector<int> tops;  // from the poorest (last) table to the richest
    int harmonicStep;       // 1 for all harmonics, 2 for odd ones
};

// The sets are process-wide and the cases only point at them. Each list of tops runs from poorest
// to richest while the sets are stored richest first, so tops[k] belongs to set[size - 1 - k]. For
// the saw, with 15 tables, tops[0] = 1 describes set[14].
std::vector<SetCase> SetCases() {
    const OscillatorWavetables& w = GetOscillatorWavetables();
    std::vector<int> saw = {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256};
    std::vector<int> tri = {1, 3, 5, 9, 13, 19, 27, 39, 57, 81, 115, 163, 231, 255};
    return {
        {"sine", &w.sine, {1}, 1},
        {"saw smooth", &w.saw_smooth, saw, 1},
        {"saw plain", &w.saw_plain, saw, 1},
        {"triangle", &w.triangle, tri, 2},
        {"cosine", &GetCosineWavetableSet(), {1}, 1},
    };
}

TEST(WavetableSets, TablesAreHalfAnOctaveApartAndHoldNoHarmonicAboveTheirTop) {
    for (const SetCase& c : SetCases()) {
        // A fatal check, because the reversed indexing below would run outside the set if the two
        // lengths differed.
        ASSERT_EQ(c.set->size(), c.tops.size()) << c.name;
        for (size_t k = 0; k < c.tops.size(); ++k) {
            const Uwavetable& t = *(*c.set)[c.set->size() - 1 - k];
            // 512 points of one period plus two guard points.
            EXPECT_EQ(t.size, 514);
            EXPECT_EQ(t.filled, 1);
            EXPECT_EQ(TopHarmonic(t), std::min(c.tops[k], 255)) << c.name << " table " << k;
            // The guard points continue the period.
            EXPECT_FLOAT_EQ(t.GetValue(512), t.GetValue(0)) << c.name;
            EXPECT_NEAR(t.GetValue(513), t.GetValue(1), 1e-6) << c.name;
        }
    }
}

TEST(WavetableSets, EachTableIsValidUntilItsTopHarmonicNearsTheBandEdge) {
    // An increment is the part of a 2^32 cycle covered per sample, so 2^31 corresponds to fs/2.
    // The edge is about 1913190429, and a table whose top harmonic is 36 may be used up to an
    // increment of about 53.1 million.
    const double edge = 2147483648.0 * std::pow(2.0, -1.0 / 6.0);  // 2^(-1/6) of fs/2, as an increment
    for (const SetCase& c : SetCases()) {
        const WavetableSet& set = *c.set;
        for (size_t i = 0; i < set.size(); ++i) {
            const Uwavetable& t = *set[i];
            int top = c.tops[set.size() - 1 - i];
            // The top harmonic stays below the edge across the table's range,
            // and one more step of increment would pass it.
            EXPECT_LE(double(t.highest_increment) * top, edge) << c.name << " " << i;
            EXPECT_GT(double(t.highest_increment + 1) * top, edge) << c.name << " " << i;
            // The richest table serves the lowest pitches down to zero, so it has no richer
            // neighbour to hand over to.
            if (i == 0) {
                EXPECT_EQ(t.lowest_increment, 0u);
                EXPECT_EQ(t.switch_down_increment, 0u);
            } else {
                // Hands over to the richer table at its upper limit, and
                // stays a semitone below that on the way down.
                EXPECT_EQ(t.switch_down_increment, set[i - 1]->highest_increment);
                // The gap between the two limits gives hysteresis, so a pitch hovering at the
                // boundary does not flip between tables. The tolerance allows for whole-number
                // increments: at the smallest switch point, about 7.47 million, one unit is a
                // relative error of about 1.3e-7.
                EXPECT_NEAR(double(t.lowest_increment) / t.switch_down_increment, std::pow(2.0, -1.0 / 12.0), 2e-7);
                EXPECT_LT(t.lowest_increment, t.switch_down_increment);
            }
        }
    }
}

TEST(WavetableSets, AmplitudesFollowTheHarmonicSeries) {
    const OscillatorWavetables& w = GetOscillatorWavetables();
    // Sine: 0.5 sin; cosine: 0.5 cos.
    HarmonicAmplitude s = Analyse(*w.sine[0], 1);
    EXPECT_NEAR(s.sine, 0.5, 1e-6);
    EXPECT_NEAR(s.cosine, 0.0, 1e-6);
    HarmonicAmplitude c = Analyse(*GetCosineWavetableSet()[0], 1);
    EXPECT_NEAR(c.cosine, 0.5, 1e-6);
    EXPECT_NEAR(c.sine, 0.0, 1e-6);
    // Plain saw, richest table: -0.32/n in sine phase.
    for (int n : {1, 2, 3, 10, 100, 255}) {
        HarmonicAmplitude h = Analyse(*w.saw_plain[0], n);
        EXPECT_NEAR(h.sine, -0.32 / n, 1e-6) << n;
        EXPECT_NEAR(h.cosine, 0.0, 1e-6) << n;
    }
    // Smoothed saw, the table whose top is 36: a raised-cosine roll-off
    // over its 36 harmonics.
    const Uwavetable& t36 = *w.saw_smooth[w.saw_smooth.size() - 9];
    // The roll-off weight of harmonic n is 0.54 + 0.46 cos((n - 1) pi / 36), which is 1 for the
    // fundamental, so it keeps its full amplitude.
    EXPECT_NEAR(Analyse(t36, 1).sine, -0.32, 1e-6);
    // The weight here is about 0.99825, which takes -0.16 to -0.15972.
    EXPECT_NEAR(Analyse(t36, 2).sine, -0.15972, 1e-5);
    // At the top harmonic the weight has dropped to about 0.082, leaving roughly -0.00073 of the
    // unsmoothed -0.0089.
    EXPECT_NEAR(Analyse(t36, 36).sine, -0.32 / 36 * (0.54 + 0.46 * std::cos(35 * std::numbers::pi / 36)), 1e-6);
    // Triangle: odd harmonics, 0.405/n^2 with alternating signs.
    for (int n : {1, 3, 5, 7, 99}) {
        // Integer division makes the sign alternate over the odd harmonics: 1 gives 0 and plus, 3
        // gives 1 and minus, 5 gives 2 and plus.
        double sign = ((n / 2) % 2 == 0) ? 1.0 : -1.0;
        EXPECT_NEAR(Analyse(*w.triangle[0], n).sine, sign * 0.405 / (double(n) * n), 1e-6) << n;
        // n + 1 is even here, and a triangle has no even harmonics.
        EXPECT_NEAR(Analyse(*w.triangle[0], n + 1).magnitude(), 0.0, 1e-6) << n + 1;
    }
}

TEST(WavetableSets, PeaksAreAboutFiveVolts) {
    const OscillatorWavetables& w = GetOscillatorWavetables();
    for (const WavetableSet* set : {&w.sine, &w.saw_smooth, &w.triangle}) {
        for (const auto& t : *set) {
            // The lower bound leaves room for the poorest saw table, a lone harmonic of amplitude
            // 0.32.
            EXPECT_GT(Peak(*t), 0.30);
            EXPECT_LT(Peak(*t), 0.52);
        }
    }
    // The odd harmonics all add up at the crest: 0.405 times the sum of 1/n^2, which approaches
    // pi^2/8, gives about 0.4997.
    EXPECT_NEAR(Peak(*w.triangle[0]), 0.5, 0.01);
    // An ideal saw with these amplitudes peaks at 0.32 * pi/2, about 0.503.
    EXPECT_NEAR(Peak(*w.saw_smooth[0]), 0.5, 0.02);
    // Without roll-off the saw keeps its Gibbs overshoot (about 9%).
    EXPECT_NEAR(Peak(*w.saw_plain[0]), 0.32 * 1.8519, 0.01);
}

TEST(WavetableSets, SilenceStartsWhereTheSineTableEnds) {
    const OscillatorWavetables& w = GetOscillatorWavetables();
    EXPECT_EQ(w.silent.size, 514);
    for (int j = 0; j < 514; ++j) EXPECT_EQ(w.silent.GetValue(j), 0.0f);
    // The silent table takes over exactly where the sine ends and reaches the largest increment,
    // so no increment is left without a table.
    EXPECT_EQ(w.silent.lowest_increment, w.sine[0]->highest_increment);
    EXPECT_EQ(w.silent.highest_increment, 0xFFFFFFFFu);
    EXPECT_EQ(w.sine[0]->highest_increment, uint32_t(2147483648.0 * std::pow(2.0, -1.0 / 6.0)));
}

TEST(WavetableSets, AreBuiltOnceForAllThreads) {
    const OscillatorWavetables* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own element of seen, so the array needs no lock; the joins must
    // finish before it is read.
    for (int k = 0; k < 4; ++k) threads.emplace_back([&seen, k] { seen[k] = &GetOscillatorWavetables(); });
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, &GetOscillatorWavetables());
    const Uwavetable* first = GetOscillatorWavetables().saw_smooth[0].get();
    EXPECT_EQ(GetOscillatorWavetables().saw_smooth[0].get(), first);
}

TEST(WavetableSets, UnknownKindsGiveAnEmptySet) {
    WavetableSet set;
    BuildWavetableSet(set, WAVETABLE_SINE, false);
    EXPECT_EQ(set.size(), 1u);
    // The set still holds the sine table from the call above, so this also shows that an unknown
    // kind clears earlier contents.
    BuildWavetableSet(set, 3, true);
    EXPECT_TRUE(set.empty());
}

// ---------------------------------------------------------------------------
// Pitch

TEST(OscPitchTable, HoldsTheIncrementsOfTheEighthOctave) {
    for (int32_t fs : {44100, 48000, 96000}) {
        ULookup_Integer t;
        FillOscPitchTable(t, fs);
        ASSERT_EQ(t.size, 514);
        for (int32_t i : {0, 1, 100, 256, 511, 512, 513}) {
            // Entry i is the pitch 3 + i/512 octaves above 440 Hz, as an increment. Entry 0 at
            // 44100 Hz is 3520 * 2^32 / 44100, about 342818251. Entries 512 and 513 run past the
            // octave, so interpolation near its end has a following entry to read.
            double expected = 440.0 * std::pow(2.0, 3.0 + i / 512.0) * 4294967296.0 / fs;
            EXPECT_NEAR(double(uint32_t(t.GetValue(i))), expected, 2.0) << fs << " " << i;
        }
        for (int32_t i = 1; i < 514; ++i) EXPECT_GT(uint32_t(t.GetValue(i)), uint32_t(t.GetValue(i - 1)));
    }
    ULookup_Integer t;
    FillOscPitchTable(t, 44100);
    EXPECT_EQ(t.GetValue(0), 342818251);
}

TEST(OscPitchTable, IsSharedByNameAndRate) {
    const ULookup_Integer* a = GetOscPitchTable(44100);
    const ULookup_Integer* b = GetOscPitchTable(44100);
    const ULookup_Integer* c = GetOscPitchTable(48000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->filled, 1);
    EXPECT_EQ(c->filled, 1);
    EXPECT_NE(a->GetValue(0), c->GetValue(0));
    LookupTable* byName = nullptr;
    LookupFillLock lock = GetLookupTableRegistry().GetLookupTable("osc pitch lookup", &byName, 48000, true);
    EXPECT_EQ(byName, c);
}

TEST(PitchToIncrement, OneVoltPerOctaveWithFiveVoltsAt440Hz) {
    for (int32_t fs : {44100, 48000}) {
        const int32_t* table = GetOscPitchTable(fs)->data.get();
        for (float volts : {-10.0f, -1.0f, 0.0f, 1.0f, 2.5f, 4.99f, 5.0f, 6.0f, 7.3f, 9.0f, 10.48f, 11.0f}) {
            double expected = 440.0 * std::pow(2.0, volts - 5.0) * 4294967296.0 / fs;
            double got = PitchToIncrementOctave(table, volts * 0.1f);
            // 512 interpolated steps per octave; below 8 V the right shift
            // truncates to whole increments.
            EXPECT_NEAR(got, expected, 1.0 + expected * 1e-6) << fs << " " << volts;
        }
    }
    const int32_t* t44 = GetOscPitchTable(44100)->data.get();
    // 5 V lies three octaves below the table's 8 V start, so the first entry is shifted right by
    // 3: 342818251 / 8 truncates to 42852281.
    EXPECT_EQ(PitchToIncrementOctave(t44, 0.5f), 42852281u);
}

// At 44100 Hz, 11 V is 28160 Hz and still fits in 32 bits, but 12 V is 56320 Hz, more than one
// cycle per sample. Such pitches must saturate, since a wrapped increment would sound as some
// unrelated pitch.
TEST(PitchToIncrement, SaturatesHighAndStopsLow) {
    const int32_t* t = GetOscPitchTable(44100)->data.get();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float pitch;
        uint32_t expected;
    } cases[] = {
        {1.2f, 0xFFFFFFFFu},   // 12 V: the shift would lose bits
        {1.7f, 0xFFFFFFFFu},   // 17 V: shift beyond 8
        {1000.0f, 0xFFFFFFFFu}, {inf, 0xFFFFFFFFu},
        {-2.4f, 0u},             // floor(V) = -24
        {-2.39f, 0u},            // -23.9 V: shifted right by 31
        {-100.0f, 0u}, {-inf, 0u}, {nan, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(PitchToIncrementOctave(t, c.pitch), c.expected) << c.pitch;
    // -20 V still moves: the eighth octave's first increment shifted right by 28.
    EXPECT_EQ(PitchToIncrementOctave(t, -2.0f), 342818251u >> 28);
}

TEST(PitchToIncrement, OneVoltPerKilohertz) {
    const double fs = 44100.0;
    struct Case {
        float pitch;
        double hz;
    } cases[] = {
        {0.1f, 1000.0}, {0.0f, 0.0}, {-0.3f, 0.0}, {0.044f, 440.0}, {2.0f, 20000.0}, {3.0f, 22050.0}, {5.0f, 22050.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
    };
    for (const Case& c : cases) {
        // The pitch becomes hertz, is capped at fs/2 and is rounded to the nearest increment. A
        // pitch of 3.0 asks for 30000 Hz, is held at 22050 Hz and gives 2^31.
        double expected = std::trunc(std::min(double(c.pitch) * 10000.0, fs / 2) * 4294967296.0 / fs + 0.5);
        // Negative and not-a-number pitches need this override: the formula above would give a
        // negative value or a NaN, and a NaN never compares equal.
        if (c.hz == 0.0) expected = 0.0;
        EXPECT_EQ(double(PitchToIncrementKHz(c.pitch, fs)), expected) << c.pitch;
        EXPECT_NEAR(PitchToIncrementKHz(c.pitch, fs) * fs / 4294967296.0, c.hz, 0.01) << c.pitch;
    }
}

// ---------------------------------------------------------------------------
// Table read, phase modulation, noise

TEST(ReadWavetable, InterpolatesBetweenEntriesByThePhasesLowBits) {
    float t[514];
    // A ramp whose values equal their indices, so the result shows directly which position was
    // read.
    for (int j = 0; j < 514; ++j) t[j] = float(j);
    EXPECT_EQ(ReadWavetable(t, 0), 0.0f);
    EXPECT_EQ(ReadWavetable(t, 5u << 23), 5.0f);
    // The top 9 bits of the phase pick the entry and the low 23 bits are the fraction, so 1 << 22
    // is half a step.
    EXPECT_EQ(ReadWavetable(t, (5u << 23) + (1u << 22)), 5.5f);
    // The last phase interpolates from entry 511 towards guard entry 512, so the read needs a
    // table longer than one period.
    EXPECT_EQ(ReadWavetable(t, 0xFFFFFFFFu), 511.0f + float(0x7FFFFF) / float(1 << 23));
}

// The product of modulation and depth is in cycles, scaled to 2^32 and wrapped to a signed offset:
// 0.75 of a cycle forward is the same as a quarter back. Half a cycle either way lands on
// INT32_MIN, and inputs that are not finite give no offset.
TEST(PhaseModOffset, WrapsLikeAPhase) {
    struct Case {
        float pm, depth;
        int32_t expected;
    } cases[] = {
        {0.25f, 1.0f, 1 << 30},
        {-0.25f, 1.0f, -(1 << 30)},
        {0.5f, 1.0f, INT32_MIN},  // +5 V at full depth: half a cycle
        {-0.5f, 1.0f, INT32_MIN},
        {0.75f, 1.0f, -(1 << 30)},
        {0.5f, 0.5f, 1 << 30},
        {0.0f, 1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
        {std::numeric_limits<float>::infinity(), 1.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PhaseModOffset(c.pm, c.depth), c.expected) << c.pm << " " << c.depth;
}

TEST(WhiteNoise, FollowsTheSharedGeneratorFromStateZero) {
    uint32_t state = 0;
    const float expected[] = {0.3668021f, 0.1262572f, 0.1012851f, 0.4478517f};
    for (float e : expected) EXPECT_NEAR(NextWhiteNoise(state), e, 1e-6f);
    uint32_t s = 0;
    // Unsigned overflow wraps modulo 2^32, as the recurrence requires. Matching states after four
    // steps shows that each sample advances the generator exactly once.
    for (int i = 0; i < 4; ++i) s = s * 1664525u + 1013904223u;
    EXPECT_EQ(state, s);
}

TEST(WhiteNoise, IsUniformOverMinusHalfToHalf) {
    // A fixed seed makes the statistics below repeat exactly from run to run.
    uint32_t state = 12345;
    const int n = 1 << 20;
    double sum = 0.0, sumSq = 0.0;
    float lo = 1.0f, hi = -1.0f;
    int buckets[10] = {};
    for (int i = 0; i < n; ++i) {
        float v = NextWhiteNoise(state);
        sum += v;
        sumSq += double(v) * v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // The cap keeps a value just under 0.5 in the last bucket if the float arithmetic rounds
        // up to 10.
        ++buckets[std::min(9, int((v + 0.5f) * 10.0f))];
    }
    EXPECT_GE(lo, -0.5f);
    EXPECT_LT(hi, 0.5f);
    EXPECT_NEAR(sum / n, 0.0, 0.002);
    // A uniform distribution of width 1 and mean 0 has a mean square of 1/12.
    EXPECT_NEAR(sumSq / n, 1.0 / 12.0, 0.001);
    for (int b : buckets) EXPECT_NEAR(double(b) / n, 0.1, 0.003);
}

TEST(WhiteNoise, StateIsSharedByTheProcess) {
    // The state is put back at the end so that this test does not alter the noise sequence for
    // other users in the process.
    uint32_t saved = GetNoiseState();
    SetNoiseState(77);
    EXPECT_EQ(GetNoiseState(), 77u);
    SetNoiseState(saved);
}

}  // namespace
