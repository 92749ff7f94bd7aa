// Band-limited wavetables and the small pieces of oscillator arithmetic that
// the oscillators share: table sets built from additive harmonic series, the
// pitch table and pitch-to-increment conversion, the interpolated table read,
// the phase-modulation offset and the shared white-noise generator.
//
// Phase is an unsigned 32-bit accumulator, 2^32 being one cycle; an
// increment is the phase step per sample. The table sets do not depend on the
// sample rate (a table's valid increments are fractions of the sample rate),
// so they are built once per process on first use and never change after.
#pragma once

#include "engine/lookup_table.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

// A set of wavetables ordered from the richest (index 0, for the lowest
// pitches) to the poorest (last, the fundamental only). Each table has 514
// entries: one period at 512 points and two guard points.
using WavetableSet = std::vector<std::unique_ptr<Uwavetable>>;

// Harmonic series of BuildWavetableSet.
enum : int32_t {
    WAVETABLE_SINE = 0,      // harmonic 1, sine phase, amplitude 0.5
    WAVETABLE_COSINE = 1,    // harmonic 1, cosine phase, amplitude 0.5
    WAVETABLE_SAW = 2,       // harmonics 1..256, -1/n, scale 0.64
    WAVETABLE_TRIANGLE = 5,  // odd harmonics 1..255, +1/1, -1/9, +1/25 ..., scale 0.81
};

inline constexpr int32_t kWavetableHarmonicsSaw = 256;
inline constexpr int32_t kWavetableHarmonicsTriangle = 128;

// Replaces the contents of set by the tables of one harmonic series, spaced
// half an octave apart, each valid up to the increment at which its top
// harmonic reaches 2^(-1/6) of half the sample rate, with a semitone of
// hysteresis below. With roll-off every table weights its harmonics by a
// raised cosine (0.54 + 0.46 cos((h - 1) pi / count)), which smooths the
// ripple at the wave's edges. A kind not listed leaves the set empty.
// Any thread but the audio thread (it allocates).
void BuildWavetableSet(WavetableSet& set, int32_t kind, bool rollOff);

// The process's oscillator table sets, built on first use and only read
// afterwards. Any thread: the first caller builds them while others wait;
// later calls only read. Engines call it when their oscillators open.
struct OscillatorWavetables {
    WavetableSet sine;        // one table
    WavetableSet saw_smooth;  // saw with roll-off
    WavetableSet saw_plain;   // saw without roll-off
    WavetableSet triangle;    // without roll-off
    // 514 zeros, valid from the sine table's highest increment upwards:
    // pitches above every set's band edge play silence.
    Uwavetable silent;
};
const OscillatorWavetables& GetOscillatorWavetables();

// The cosine set (one table, roll-off, amplitude 0.5), built on first use;
// same threading as GetOscillatorWavetables.
const WavetableSet& GetCosineWavetableSet();

// ---------------------------------------------------------------------------
// Pitch

// Name of the shared integer pitch table.
inline constexpr const char* kOscPitchTableName = "osc pitch lookup";

// Entry i = round(440 x 2^(3 + i/512) x 2^32 / fs): the increment for
// 8 + i/512 volts (1 V per octave, 5 V = 440 Hz), limited to 32 bits.
// The table is keyed by the integer rate and computed for it.
void FillOscPitchTable(ULookup_Integer& table, int32_t sampleRate);

// The shared "osc pitch lookup" table for a rate, filled on first use. Not
// on the audio thread (it may wait for another engine filling it).
const ULookup_Integer* GetOscPitchTable(int32_t sampleRate);

// 1 V per octave: pitch is the sample value (1.0 = 10 V). The fraction of a
// volt picks and interpolates the pitch table at 512 steps per octave; the
// whole volts shift the result. Saturates to 0xFFFFFFFF above the 32-bit
// range and gives 0 below about -23 V. Audio thread, wait-free.
inline uint32_t PitchToIncrementOctave(const int32_t* pitchTable, float pitch) {
    double v = static_cast<double>(pitch) * 10.0;
    if (!(v > -64.0)) return 0;  // also a value that is not a number
    if (v > 64.0) return 0xFFFFFFFFu;
    // v + 1.5 x 2^20 has a unit in its last place of 2^-32: the high word
    // carries floor(v), the low word the fraction scaled by 2^32.
    uint64_t bits = std::bit_cast<uint64_t>(v + 1572864.0);
    int32_t whole = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)) - 0x41380000;
    uint32_t fraction = static_cast<uint32_t>(bits);
    uint32_t index = fraction >> 23;
    uint32_t a = static_cast<uint32_t>(pitchTable[index]);
    uint32_t b = static_cast<uint32_t>(pitchTable[index + 1]);
    uint32_t inc = a + static_cast<uint32_t>((static_cast<uint64_t>(b - a) * (fraction & 0x7FFFFFu)) >> 23);
    if (whole > 8) {
        int shift = whole - 8;
        if (shift > 8 || (inc >> (32 - shift)) != 0) return 0xFFFFFFFFu;
        return inc << shift;
    }
    int shift = 8 - whole;
    if (shift > 31) return 0;
    return inc >> shift;
}

// 1 V per kHz: f = pitch x 10000 Hz, limited to 0..fs/2.
inline uint32_t PitchToIncrementKHz(float pitch, double sampleRate) {
    double f = static_cast<double>(pitch) * 10000.0;
    if (!(f > 0.0)) f = 0.0;
    if (f > sampleRate * 0.5) f = sampleRate * 0.5;
    return static_cast<uint32_t>(static_cast<int64_t>(f * 4294967296.0 / sampleRate + 0.5));
}

// ---------------------------------------------------------------------------
// Table read and phase modulation

// Linear interpolation between entry phase >> 23 and the next, the fraction
// being the phase's low 23 bits.
inline float ReadWavetable(const float* table, uint32_t phase) {
    uint32_t i = phase >> 23;
    float f = std::bit_cast<float>(0x3F800000u | (phase & 0x7FFFFFu)) - 1.0f;
    float a = table[i];
    return a + (table[i + 1] - a) * f;
}

// trunc(pm x depth x 2^32), wrapped to 32 bits (a modulation of half a
// cycle or more wraps as a phase does). A value that is not a number, or a
// product too large to mean a phase, gives 0.
inline int32_t PhaseModOffset(float pm, float depth) {
    double x = static_cast<double>(pm * depth) * 4294967296.0;
    if (!(x > -4.0e18 && x < 4.0e18)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x))));
}

// ---------------------------------------------------------------------------
// White noise

// One step of the oscillators' 32-bit linear congruential generator and the
// sample it gives: the low 23 bits as the mantissa of a float in [1, 2),
// minus 1.5, so uniform in -0.5..0.5.
inline float NextWhiteNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return std::bit_cast<float>(0x3F800000u | (state & 0x7FFFFFu)) - 1.5f;
}

// The generator's state, shared by every noise oscillator of the process
// (0 at load). A noise routine loads it once, runs its samples and stores
// it back, so oscillators of one engine take consecutive parts of one
// sequence. Any thread, wait-free.
uint32_t GetNoiseState();
void SetNoiseState(uint32_t state);
