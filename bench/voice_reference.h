// The demo voice written by hand as one loop: the same saw wavetable read
// and pitch conversion as "Oscillator", the same Moog ladder equations and
// cutoff curve as "Moog Filter", the envelopes' sustain levels and the
// VCA's exponential curve, summed over the voices. It is the yardstick of
// the engine's cost: everything a module boundary adds (routine calls per
// sub-block, sample blocks between modules, the voice sum, the host copy)
// is absent here.
//
// The state is that of held notes with both envelopes in their sustain,
// which is where the engine runs its held voices too: static filter and VCA
// controls, running audio.
#pragma once

#include "modules/dsp/wavetables.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace voice_reference {

// The demo voice's settings (the synthesizer patch's defaults).
inline constexpr double kCutoffVolts = 4.0;
inline constexpr double kResonanceVolts = 3.0;
inline constexpr double kFilterSustain = 0.3;  // 3 V
inline constexpr double kFilterDepth = 0.3;    // "Overall Level" 3 V
inline constexpr double kAmpSustain = 0.7;     // 7 V
inline constexpr double kAmpLevel = 0.8;       // "Overall Level" 8 V

class Voices {
public:
    Voices(int32_t count, float sampleRate) {
        const int32_t* pitches = GetOscPitchTable(int32_t(sampleRate))->data.get();
        const WavetableSet& saws = GetOscillatorWavetables().saw_smooth;
        // Moog cutoff: 1 V per octave, 5 V = 440 Hz, from the filter's
        // "Pitch" (cutoff plus the envelope's sustain output).
        const float v = float(kCutoffVolts * 0.1 + kFilterSustain * kFilterDepth);
        float f = 440.0f * std::exp2(10.0f * v - 5.0f);
        if (f > 0.495f * sampleRate) f = 0.495f * sampleRate;
        const float fc = 2.0f * f / sampleRate;
        k_ = 3.6f * fc - 1.6f * fc * fc - 1.0f;
        p_ = (k_ + 1.0f) * 0.5f;
        const float scale = std::exp((1.0f - p_) * 1.386249f);
        r_ = float(kResonanceVolts * 0.1) * scale;
        // The VCA's exponential curve at the amplitude envelope's sustain.
        const double x = kAmpSustain * kAmpLevel;
        gain_ = float(1.0 - (1.0 - std::exp(-3.0 * (1.0 - x))) / (1.0 - std::exp(-3.0)));
        for (int32_t i = 0; i < count; ++i) {
            Voice voice;
            // The notes of the engine benchmark: a fifth apart from C2 up.
            const float pitch = float((5.0 + (36 + 7 * i - 69) / 12.0) * 0.1);
            voice.increment = PitchToIncrementOctave(pitches, pitch);
            size_t t = saws.size() - 1;
            while (t > 0 && saws[t]->switch_down_increment > voice.increment) --t;
            voice.table = saws[t]->data.get();
            voices_.push_back(voice);
        }
    }

    // Replaces out[0..n) by the sum of the voices.
    void Render(float* out, int32_t n) {
        for (int32_t i = 0; i < n; ++i) out[i] = 0.0f;
        const float p = p_, k = k_, r = r_, gain = gain_;
        for (Voice& v : voices_) {
            uint32_t ph = v.phase;
            float s1 = v.y1, s2 = v.y2, s3 = v.y3, s4 = v.y4;
            float o1 = v.o1, o2 = v.o2, o3 = v.o3, px = v.x1;
            for (int32_t i = 0; i < n; ++i) {
                const float osc = ReadWavetable(v.table, ph);
                ph += v.increment;
                const float x = osc - r * s4;
                s1 = p * (x + px) - k * s1;
                s2 = p * (s1 + o1) - k * s2;
                s3 = p * (s2 + o2) - k * s3;
                const float before = p * (s3 + o3) - k * s4;
                float clipped = before - before * before * before * 0.16666667f;
                if (std::signbit(clipped) != std::signbit(before)) clipped = 0.0f;
                px = x;
                o1 = s1;
                o2 = s2;
                o3 = s3;
                s4 = clipped;
                out[i] += s4 * gain;
            }
            v.phase = ph;
            v.y1 = s1;
            v.y2 = s2;
            v.y3 = s3;
            v.y4 = s4;
            v.o1 = o1;
            v.o2 = o2;
            v.o3 = o3;
            v.x1 = px;
        }
    }

private:
    struct Voice {
        const float* table = nullptr;
        uint32_t phase = 0;
        uint32_t increment = 0;
        float y1 = 0, y2 = 0, y3 = 0, y4 = 0, o1 = 0, o2 = 0, o3 = 0, x1 = 0;
    };
    std::vector<Voice> voices_;
    float k_ = 0, p_ = 0, r_ = 0, gain_ = 0;
};

}  // namespace voice_reference
