// The oscillator tests' layer on the module rig: the source drives every
// input of one or more oscillators, from their plug defaults, and a recorder
// keeps each oscillator's output by sample time.
#pragma once

#include "modules/dsp/ug_oscillator2.h"
#include "tests/modules/dsp/module_rig.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace osc_rig {

using module_rig::Signal;

// Outputs of the source, one per oscillator input, in the oscillator's order
// without "Audio Out".
enum Input : int {
    PITCH = 0,
    PULSE_WIDTH,
    WAVEFORM,
    SYNC,
    PHASE_MOD,
    FREQ_SCALE,
    PM_DEPTH,
    SMOOTH_PEAKS,
    SYNC_XFADE,
    INPUT_COUNT,
};

// The oscillator plug each source output feeds, its datatype, and the
// plug's default (pitch 5 V, pulse width 5 V, saw, PM depth 5 V, smooth
// peaks and sync crossfade on; 1.0 is 10 V).
inline constexpr int32_t kOscPlugOf[INPUT_COUNT] = {
    ug_oscillator2::PN_PITCH,    ug_oscillator2::PN_PULSE_WIDTH,  ug_oscillator2::PN_WAVEFORM,
    ug_oscillator2::PN_SYNC,     ug_oscillator2::PN_PHASE_MOD,    ug_oscillator2::PN_FREQ_SCALE,
    ug_oscillator2::PN_PM_DEPTH, ug_oscillator2::PN_SMOOTH_PEAKS, ug_oscillator2::PN_SYNC_XFADE,
};
inline constexpr int32_t kDatatypeOf[INPUT_COUNT] = {DT_AUDIO, DT_AUDIO, DT_ENUM, DT_AUDIO, DT_AUDIO,
                                                     DT_ENUM,  DT_AUDIO, DT_BOOL, DT_BOOL};
inline constexpr float kDefaultOf[INPUT_COUNT] = {0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f};

// One engine with a scripted source, `count` oscillators fed by it and a
// recorder per oscillator.
struct Rig : module_rig::ModuleRig<ug_oscillator2> {
    explicit Rig(float sample_rate = 44100.0f, int32_t host_block = 512, int oscillators = 1)
        : ModuleRig({ug_oscillator2::PN_AUDIO_OUT}, sample_rate, host_block, oscillators) {
        for (int k = 0; k < INPUT_COUNT; ++k) AddInput(kDatatypeOf[k], kOscPlugOf[k], kDefaultOf[k]);
    }
    ug_oscillator2& Osc(int i = 0) { return Module(static_cast<size_t>(i)); }
};

// One static input setting of RenderStatic; any number type converts.
struct StaticSetting {
    template <class V>
    StaticSetting(int i, V v) : input(i), value(static_cast<float>(v)) {}
    int input;
    float value;
};

// n samples of one oscillator with the given static settings, from sample 0.
inline std::vector<float> RenderStatic(float fs, std::initializer_list<StaticSetting> settings, int32_t n,
                                       int32_t host_block = 512) {
    Rig rig(fs, host_block);
    for (const StaticSetting& s : settings) rig.SetStatic(s.input, s.value);
    return rig.Render(n);
}

}  // namespace osc_rig
