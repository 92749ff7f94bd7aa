/*
 * Generates two kinds of tone: a phase-distortion oscillator that reads a cosine table at a bent
 * phase, and a plain 1 kHz sine. Open fetches the tables and BuildBreakpoints joins the shapes of
 * Wave1 and Wave2 into one list of points. For each sample WaveRoutine turns the phase into a
 * position in the cycle, ShapeSample maps it through the current shape's points, and a slow
 * running mean is subtracted; when the phase wraps, the next shape takes its turn.
 * PitchToIncrement also guards the upper pitch limit: crossing it changes the routine between
 * sound and silence.
 */
#include "modules/dsp/ug_oscillator_pd.h"

#include "docmodel/module_info.h"
#include "engine/uplug.h"
#include "modules/dsp/wavetables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// A factory that is already set is left alone, and an unknown id leaves the pointer null, so
// several such lookups can be called one after another on the same pointer.
void LookUpPhaseDistortionFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Phase Dist Osc") == 0) *dsp = &ug_oscillator_pd::CreateObject;
    if (std::strcmp(id, "1 KHz Tone") == 0) *dsp = &ug_test_tone::CreateObject;
}

namespace {

// One row per wave value; BuildBreakpoints indexes the table with the plug value, so the rows must
// keep the order of the enum lists. Just the first count points are copied.
struct shape_points {
    int32_t count;
    bool resonant;
    ug_oscillator_pd::breakpoint points[6];
};

// Saw, Square, Pulse, Dbl Sine, Saw-Pulse, Reso1, Reso2, Reso3. Resonant
// shapes keep the window value in c; their b is not read.
constexpr shape_points kShapes[8] = {
    {3, false, {{0, 0, 0}, {0.5f, -0.5f, 0.5f}, {1, 0, 1}}},
    {6, false, {{0, 0, 0}, {0, 0.25f, 0}, {0.5f, -0.25f, 0.5f}, {0.5f, 0.25f, 0.5f}, {1, -0.25f, 1}, {1, 0, 1}}},
    {4, false, {{0, 0, 0}, {0, 0.5f, 0}, {1, -0.5f, 1}, {1, 0, 1}}},
    {3, false, {{0, 0, 0}, {0.5f, -0.5f, 1}, {1, 0, 2}}},
    {4, false, {{0, 0, 0}, {0.5f, 0, 0.5f}, {1, -0.5f, 1}, {1, 0, 1}}},
    {2, true, {{0, 1, 0}, {1, 0, 0}}},
    {3, true, {{0, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}}},
    {3, true, {{0, 1, 0}, {0.5f, 1, 0}, {1, 0, 0}}},
};

// A phase of y cycles (any size), wrapped to 32 bits.
inline uint32_t WrapPhase(double cycles) {
    // The integer steps keep the low 32 bits, which are the fraction of a cycle: 1.25 cycles gives
    // 0x40000000 and -0.25 gives 0xC0000000. Converting the double straight to uint32_t would be
    // undefined for such values.
    const double x = cycles * 4294967296.0;
    // Keeps the value inside the int64_t range; a NaN fails both comparisons and returns 0 as
    // well.
    if (!(x > -9.0e18 && x < 9.0e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

}  // namespace

// ===========================================================================
// ug_oscillator_pd

ug_oscillator_pd::ug_oscillator_pd() { SetRoutine(&ug_oscillator_pd::WaveRoutine<false>); }

ug_base* ug_oscillator_pd::CreateObject() { return new ug_oscillator_pd; }

ug_base* ug_oscillator_pd::Create() { return new ug_oscillator_pd; }

void ug_oscillator_pd::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                              "1 Volt per Octave, 5V = Middle A", &pitch));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Modulation Depth", DR_IN, DT_AUDIO, "5", "", 1,
                              "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &depth));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    plugs.Add(InterfaceObject(&wave1, M::Short, "Wave1", DR_IN, DT_ENUM, "0",
                              "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1,
                              "Selects different wave shapes", nullptr));
    // None is -1, which BuildBreakpoints skips, so Wave1 then repeats alone.
    plugs.Add(InterfaceObject(&wave2, M::Short, "Wave2", DR_IN, DT_ENUM, "0",
                              "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1,
                              "Selects different wave shapes", nullptr));
    plugs.Add(InterfaceObject(&freq_scale, M::Short, "Freq Scale", DR_PARAMETER, DT_ENUM, "0",
                              "1 Volt/Octave, 1 Volt/kHz ", 0,
                              "Switches between 1 Volt per Octave or 1 Volt per kHz response.", nullptr));
}

int32_t ug_oscillator_pd::Open() {
    sample_rate = SampleRate() > 0.0f ? static_cast<double>(SampleRate()) : 44100.0;
    pitch_table = GetOscPitchTable(static_cast<int32_t>(sample_rate))->data.get();
    const WavetableSet& set = GetCosineWavetableSet();
    cosine = set.front()->data.get();
    highest_increment = set.front()->highest_increment;

    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(pitch);
    silence_.Cover(depth);
    silence_.CoverOutput(out);

    // The phase stands still until a pitch value arrives, through OnPlugStateChange or the
    // running-pitch routine.
    increment = 0;
    BuildBreakpoints();
    // The step of a one-pole average with its corner near 7 Hz, about 0.001 at 44100 Hz. It is
    // slow enough to follow the offset of a shape and leave audible pitches mostly alone.
    dc_coefficient = static_cast<float>(2.0 * std::sin(7.0 * std::numbers::pi / sample_rate));
    ChooseRoutine();
    if (UPlug* o = GetPlug(PN_AUDIO_OUT)) o->SetState(clock, ST_RUN);
    return status;
}

// Lays the chosen shapes end to end and starts again at the first. Saw followed by Reso1 gives
// shape_first = 0, 3, 0 and five breakpoints.
void ug_oscillator_pd::BuildBreakpoints() {
    current_breakpoint = 0;
    playing_shape = 0;
    breakpoint_count = 0;
    shape_count = 0;
    for (const int16_t wave : {wave1, wave2}) {
        if (wave < PD_SAW || wave > PD_RESO3) continue;  // None, or outside the lists: no breakpoints
        const shape_points& s = kShapes[wave];
        shape_first[shape_count] = breakpoint_count;
        shape_resonant[shape_count] = s.resonant;
        for (int32_t i = 0; i < s.count; ++i) breakpoints[breakpoint_count++] = s.points[i];
        ++shape_count;
    }
    // A 0 marks the end of the list. That is unambiguous because just the first shape can begin at
    // breakpoint 0.
    shape_first[shape_count] = 0;
}

// Has a side effect: it updates too_high and, when that flips, chooses the routine again. Callers
// that render must look at too_high afterwards.
uint32_t ug_oscillator_pd::PitchToIncrement(float p) {
    const uint32_t inc =
        freq_scale == FS_VOLT_PER_KHZ ? PitchToIncrementKHz(p, sample_rate) : PitchToIncrementOctave(pitch_table, p);
    const bool high = inc > highest_increment;
    if (high != too_high) {
        too_high = high;
        ChooseRoutine();
    }
    return inc;
}

// Above the limit a running pitch still has to be watched so that the sound can return. A still
// pitch can change only through OnPlugStateChange, so plain silence will do.
void ug_oscillator_pd::ChooseRoutine() {
    const UPlug* p = GetPlug(PN_PITCH);
    const bool runs = p != nullptr && p->GetState() == ST_RUN;
    if (too_high) {
        if (runs) {
            SetRoutine(&ug_oscillator_pd::TooHighRunningRoutine);
        } else {
            SetRoutine(&ug_oscillator_pd::SilentRoutine);
        }
    } else if (runs) {
        SetRoutine(&ug_oscillator_pd::WaveRoutine<true>);
    } else {
        SetRoutine(&ug_oscillator_pd::WaveRoutine<false>);
    }
}

void ug_oscillator_pd::OnPlugStateChange(int32_t, connector* c, state_type state) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if ((to == GetPlug(PN_PITCH) || to == GetPlug(PN_FREQ_SCALE)) && state != ST_RUN) {
        increment = PitchToIncrement(pitch[GetBlockPosition()]);
    }
    if (to == GetPlug(PN_WAVE1) || to == GetPlug(PN_WAVE2)) BuildBreakpoints();
    ChooseRoutine();
}

// Finds the two breakpoints around position p (0 to 1) at depth w and interpolates between them. A
// point lies at a + w x c: with a = 0.5, c = -0.5 and w = 0.8 it sits at 0.1, so what filled half
// the cycle is squeezed into a tenth. Resonant shapes keep their points fixed at a.
float ug_oscillator_pd::ShapeSample(float p, float w) {
    if (shape_count == 0) return 0.0f;
    const int32_t first = shape_first[playing_shape];
    const int32_t next = shape_first[playing_shape + 1];
    const int32_t last = (next != 0 ? next : breakpoint_count) - 1;
    const bool resonant = shape_resonant[playing_shape];
    // The segment of the previous sample is the starting guess. The clamp keeps k + 1 inside the
    // shape, and the search goes both ways because a change of depth moves the points under p.
    int32_t k = std::clamp(current_breakpoint, first, std::max(first, last - 1));
    auto position = [&](int32_t i) { return resonant ? breakpoints[i].a : breakpoints[i].a + w * breakpoints[i].c; };
    while (k + 1 < last && position(k + 1) <= p) ++k;
    while (k > first && position(k) > p) --k;
    current_breakpoint = k;
    const float x0 = position(k);
    const float x1 = position(k + 1);
    const float span = x1 - x0;
    // Points can coincide, for example two with a = 0.5 at depth 0; the test avoids a division by
    // zero.
    const float f = span > 0.0f ? (p - x0) / span : 0.0f;
    const breakpoint& b0 = breakpoints[k];
    const breakpoint& b1 = breakpoints[k + 1];
    if (!resonant) {
        const float y = b0.b + (b1.b - b0.b) * f;
        return ReadWavetable(cosine, WrapPhase(static_cast<double>(y)));
    }
    const float t = b0.c + (b1.c - b0.c) * f;
    // The cosine runs 10w + 1 times as fast as the cycle, for example 6 times at w = 0.5. The
    // window t falls to 0 at the end of each cycle, where the result is 0.5 whatever s is, which
    // hides the break when that factor is not whole.
    const float s = ReadWavetable(cosine, WrapPhase(static_cast<double>(p) * (10.0 * static_cast<double>(w) + 1.0)));
    return 0.5f - 0.5f * t + t * s;
}

template <bool kPitchRuns>
void ug_oscillator_pd::WaveRoutine(int start, int count) {
    const float* pi = pitch + start;
    const float* di = depth + start;
    float* o = out + start;
    for (int k = 0; k < count; ++k) {
        if constexpr (kPitchRuns) {
            increment = PitchToIncrement(pi[k]);
            // PitchToIncrement has just switched the routine, but that takes effect with the next
            // call, so this run is finished here.
            if (too_high) {
                // Above the table's limit: silence from here (the routine
                // was chosen again).
                std::fill(o + k, o + count, 0.0f);
                return;
            }
        }
        float w = di[k];
        // The negated test turns a NaN into 0 along with negative depths.
        if (!(w > 0.0f)) w = 0.0f;
        if (w > kMaxDepth) w = kMaxDepth;
        // Keeps the top 23 bits, which a float holds exactly, so p stays below 1 and cannot round
        // up to it. A phase of 0x80000000 gives 0.5.
        const float p = static_cast<float>(phase >> 9) * (1.0f / 8388608.0f);
        const float s = ShapeSample(p, w);
        o[k] = s - dc;
        dc += dc_coefficient * (s - dc);
        const uint32_t before = phase;
        phase += increment;
        // An unsigned sum smaller than before means the phase passed 2^32. With two shapes they
        // alternate, so the full pattern takes two cycles.
        if (phase < before && shape_count > 0) {
            // A new cycle: the next shape of the list.
            if (shape_first[playing_shape + 1] == 0) {
                playing_shape = 0;
                current_breakpoint = 0;
            } else {
                ++playing_shape;
                current_breakpoint = shape_first[playing_shape];
            }
        }
    }
}

void ug_oscillator_pd::TooHighRunningRoutine(int start, int count) {
    // One pitch sample per run is enough to notice the return below the limit. This run stays
    // silent, and the wave routine takes over from the next one.
    increment = PitchToIncrement(pitch[start]);
    std::fill(out + start, out + start + count, 0.0f);
}

void ug_oscillator_pd::SilentRoutine(int start, int count) { std::fill(out + start, out + start + count, 0.0f); }

// ===========================================================================
// ug_test_tone

ug_test_tone::ug_test_tone() { SetRoutine(&ug_test_tone::ToneRoutine); }

ug_base* ug_test_tone::CreateObject() { return new ug_test_tone; }

ug_base* ug_test_tone::Create() { return new ug_test_tone; }

void ug_test_tone::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Output Signal", &out));
}

int32_t ug_test_tone::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.CoverOutput(out);
    if (UPlug* o = GetPlug(0)) o->SetState(clock, ST_RUN);
    angle = 0.0f;
    const float fs = SampleRate() > 0.0f ? SampleRate() : 44100.0f;
    // 2 x pi x 1000 / fs, the angle per sample of a 1 kHz tone: about 0.1425 at 44100 Hz.
    step = 6283.1855f / fs;
    return status;
}

void ug_test_tone::OnPlugStateChange(int32_t, connector*, state_type) {}

void ug_test_tone::ToneRoutine(int start, int count) {
    float* o = out + start;
    float a = angle;
    for (int k = 0; k < count; ++k) {
        a += step;
        o[k] = 0.5f * std::sin(a);
        // Taking off a full turn keeps the angle small; a float that kept growing would lose
        // precision and the pitch would drift.
        if (a > 6.283185307179586) a -= 6.2831855f;
    }
    angle = a;
}
