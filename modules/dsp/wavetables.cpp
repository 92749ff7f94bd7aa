// Band-limited wavetable sets, the pitch table and the shared noise state.
#include "modules/dsp/wavetables.h"

#include <cmath>
#include <numbers>

namespace {

struct Harmonic {
    int32_t number;
    double amplitude;
};

// Lists the harmonics in rising order of number, which the table spacing in BuildWavetableSet
// relies on. An unknown kind gives an empty list.
std::vector<Harmonic> MakeHarmonics(int32_t kind) {
    std::vector<Harmonic> h;
    double scale = 1.0;
    switch (kind) {
    case WAVETABLE_SINE:
    case WAVETABLE_COSINE:
        h.push_back({1, 1.0});
        break;
    case WAVETABLE_SAW:
        for (int32_t n = 1; n <= kWavetableHarmonicsSaw; ++n) h.push_back({n, -1.0 / n});
        scale = 0.64;
        break;
    case WAVETABLE_TRIANGLE:
        for (int32_t k = 0; k < kWavetableHarmonicsTriangle; ++k) {
            int32_t n = 2 * k + 1;
            // The sign alternates over the odd harmonics: k = 0, 1, 2 give 1, -1/9 and 1/25.
            double sign = (k % 2 == 0) ? 1.0 : -1.0;
            h.push_back({n, sign / (static_cast<double>(n) * n)});
        }
        scale = 0.81;
        break;
    default:
        break;
    }
    // The half brings the sine's peak to 0.5, which is 5 V.
    for (Harmonic& x : h) x.amplitude *= scale * 0.5;
    return h;
}

std::atomic<uint32_t> g_noiseState{0};

}  // namespace

// Works from the fundamental alone up to the full series and inserts each new table at the front,
// so the richest ends at index 0.
void BuildWavetableSet(WavetableSet& set, int32_t kind, bool rollOff) {
    set.clear();
    const std::vector<Harmonic> harmonics = MakeHarmonics(kind);
    if (harmonics.empty()) return;

    // One period of the basis wave at 512 points: sin(j 2 pi/512 h) is the
    // entry (j h) mod 512 of it.
    double basis[512];
    for (int k = 0; k < 512; ++k) {
        double a = k * (2.0 * std::numbers::pi / 512.0);
        basis[k] = (kind == WAVETABLE_COSINE) ? std::cos(a) : std::sin(a);
    }

    const double sqrt2 = std::numbers::sqrt2;
    const double sixthOctaveDown = std::pow(2.0, -1.0 / 6.0);
    const double semitoneDown = std::pow(2.0, -1.0 / 12.0);
    const size_t last = harmonics.size() - 1;
    std::vector<double> weighted(harmonics.size());

    size_t v = 0;
    for (;;) {
        // The table holds harmonics 0..v; the next one starts at the first
        // harmonic at least half an octave above harmonic v.
        size_t next = last;
        // For the saw the top harmonics go 1, 2, 3, 5, 8, 12 and so on. When no harmonic is far
        // enough above, next stays at last, so the final table holds the whole series.
        for (size_t k = v + 1; k <= last; ++k) {
            if (harmonics[k].number >= sqrt2 * harmonics[v].number) {
                next = k;
                break;
            }
        }

        auto table = std::make_unique<Uwavetable>();
        table->SetSize(kLookupTableSize);
        // An increment of 2^31 is half the sample rate. A top harmonic of 2 gives about 0.445 x
        // 2^31.
        uint32_t highest = static_cast<uint32_t>(2147483648.0 / harmonics[v].number * sixthOctaveDown);
        table->highest_increment = highest;
        set.insert(set.begin(), std::move(table));
        if (set.size() > 1) {
            // The poorer table takes over above this one's range, with a
            // semitone of hysteresis on the way down.
            set[1]->switch_down_increment = highest;
            set[1]->lowest_increment = static_cast<uint32_t>(highest * semitoneDown);
        }

        // The weights depend on v, so they are worked out anew for each table. Harmonic 1 always
        // gets weight 1, which leaves a one-harmonic table unchanged by the roll-off.
        for (size_t k = 0; k <= v; ++k) {
            double w = 1.0;
            if (rollOff)
                w = 0.54 + 0.46 * std::cos((harmonics[k].number - 1) * std::numbers::pi / static_cast<double>(v + 1));
            weighted[k] = w * harmonics[k].amplitude;
        }
        Uwavetable& t = *set[0];
        for (int32_t j = 0; j < kLookupTableSize; ++j) {
            double sum = 0.0;
            // The mask wraps the index at one period, so entries 512 and 513 repeat 0 and 1 and
            // interpolation can read past the last point.
            for (size_t k = 0; k <= v; ++k) sum += weighted[k] * basis[(j * harmonics[k].number) & 511];
            t.SetValue(j, static_cast<float>(sum));
        }
        // Set after the last entry is written, so a reader that sees the flag with acquire order
        // also sees the values.
        t.filled.store(1, std::memory_order_release);

        if (v == last) break;
        v = next;
    }
    // The richest table has no neighbour below it, so it serves down to increment 0.
    set[0]->switch_down_increment = 0;
    set[0]->lowest_increment = 0;
}

namespace {

struct BuiltOscillatorWavetables : OscillatorWavetables {
    BuiltOscillatorWavetables() {
        // The sine set must be built before silent, whose limits come from its only table.
        BuildWavetableSet(sine, WAVETABLE_SINE, true);
        BuildWavetableSet(saw_smooth, WAVETABLE_SAW, true);
        BuildWavetableSet(saw_plain, WAVETABLE_SAW, false);
        BuildWavetableSet(triangle, WAVETABLE_TRIANGLE, false);
        silent.SetSize(kLookupTableSize);
        for (int32_t j = 0; j < kLookupTableSize; ++j) silent.SetValue(j, 0.0f);
        silent.lowest_increment = sine[0]->highest_increment;
        silent.highest_increment = 0xFFFFFFFFu;
        silent.switch_down_increment = sine[0]->highest_increment;
        silent.filled.store(1, std::memory_order_release);
    }
};

}  // namespace

const OscillatorWavetables& GetOscillatorWavetables() {
    // Built by the first caller; others wait for it (static initialisation).
    static const BuiltOscillatorWavetables tables;
    return tables;
}

const WavetableSet& GetCosineWavetableSet() {
    // The lambda runs once, on the first call; concurrent first callers wait for it.
    static const WavetableSet set = [] {
        WavetableSet s;
        BuildWavetableSet(s, WAVETABLE_COSINE, true);
        return s;
    }();
    return set;
}

// ---------------------------------------------------------------------------
// Pitch

void FillOscPitchTable(ULookup_Integer& table, int32_t sampleRate) {
    table.SetSize(kLookupTableSize);
    // A rate of zero or less is computed as 44100 Hz, which also avoids a division by zero.
    const double fs = sampleRate > 0 ? static_cast<double>(sampleRate) : 44100.0;
    for (int32_t i = 0; i < kLookupTableSize; ++i) {
        // 3 + i/512, with the single-precision steps of the volts scale.
        float e = (static_cast<float>(i) * 0.0001953125f + 0.8f) * 10.0f - 5.0f;
        double inc = std::round(440.0 * std::exp2(static_cast<double>(e)) * 4294967296.0 / fs);
        // Entry 512 is 7040 Hz, so this limit matters only at sample rates of about that or lower.
        if (inc > 4294967295.0) inc = 4294967295.0;
        // Keeps the 32-bit pattern; large increments look negative here until
        // PitchToIncrementOctave casts them back to unsigned.
        table.SetValue(i, static_cast<int32_t>(static_cast<uint32_t>(inc)));
    }
}

const ULookup_Integer* GetOscPitchTable(int32_t sampleRate) {
    return GetLookupTableRegistry().GetFilledInteger(
        kOscPitchTableName, sampleRate, [sampleRate](ULookup_Integer& t) { FillOscPitchTable(t, sampleRate); });
}

// ---------------------------------------------------------------------------
// Noise

uint32_t GetNoiseState() { return g_noiseState.load(std::memory_order_relaxed); }
// Relaxed order is enough, because the state is a lone number that guards no other data.
void SetNoiseState(uint32_t state) { g_noiseState.store(state, std::memory_order_relaxed); }
