// The filter tests' layer on the module rig: the source drives the chosen
// inputs of one filter, and one recorder per chosen output keeps its samples
// by time together with every state the output announced. Only the chosen
// inputs and outputs are wired.
#pragma once

#include "tests/modules/dsp/module_rig.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace filter_rig {

using module_rig::Recorder;
using module_rig::Signal;

// Outputs of the source.
enum Input : int {
    SIGNAL = 0,
    PITCH,
    RESONANCE,
    BOOST_CUT,
    FREQ_SCALE,
    MODE,
    INPUT_COUNT,
};

// One engine: the scripted source, one filter of type F, and a recorder per
// output in `output_plugs` (filter plug numbers). `input_plugs` maps each
// source output to the filter plug it feeds (-1 or missing: not wired).
template <class F>
struct Rig : module_rig::ModuleRig<F> {
    Rig(const std::vector<int32_t>& input_plugs, std::vector<int32_t> output_plugs, float sample_rate = 44100.0f,
        int32_t host_block = 512)
        : module_rig::ModuleRig<F>(std::move(output_plugs), sample_rate, host_block) {
        for (int k = 0; k < INPUT_COUNT; ++k) {
            const size_t i = static_cast<size_t>(k);
            // The filters' plug defaults: Pitch and Resonance 5 V.
            this->AddInput(k <= BOOST_CUT ? DT_AUDIO : DT_ENUM, i < input_plugs.size() ? input_plugs[i] : -1,
                           k == PITCH || k == RESONANCE ? 0.5f : 0.0f);
        }
    }
    bool FilterAsleep() const { return this->Asleep(); }

    F& filter = this->Module();
};

// A sine of amplitude a at f Hz (rate fs), as a running input.
inline Signal Sine(double a, double f, double fs) {
    return [=](int32_t t) { return static_cast<float>(a * std::sin(2.0 * 3.14159265358979323846 * f * t / fs)); };
}

}  // namespace filter_rig
