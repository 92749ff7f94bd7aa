// The same samples whatever the sub-block: each module of the math, logic,
// small filter, pan, clipper and wave shaper families gives identical output
// for host blocks that make sub-blocks of 128, 63, 64 and 100 samples, with a
// running input and static changes that fall anywhere in a sub-block.
#include "modules/dsp/ug_clipper.h"
#include "modules/dsp/ug_filter_1pole.h"
#include "modules/dsp/ug_filter_eq.h"
#include "modules/dsp/ug_logic.h"
#include "modules/dsp/ug_math.h"
#include "modules/dsp/ug_pan.h"
#include "modules/dsp/ug_wave_shaper.h"

#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using module_rig::ModuleRig;

// 66150 samples: the last scripted change is at 50021, which leaves over 16000 samples for a late
// difference to show.
constexpr int32_t kLength = 3 * 44100 / 2;

// Stays within -0.55 to 0.55. A fast sine of about 483 samples rides on a slow one of about 8976,
// so sub-blocks do not keep meeting the same values.
float Wobble(int32_t t) { return 0.45f * std::sin(t * 0.013f) + 0.1f * std::sin(t * 0.0007f); }

// Every output of module type M over kLength samples: input 0 runs, the
// other audio inputs step between static values at odd samples.
template <class M>
std::vector<std::vector<float>> Render(int32_t host_block, std::vector<int32_t> outputs, std::vector<int32_t> inputs,
                                       const char* shape = nullptr) {
    ModuleRig<M> rig(outputs, 44100.0f, host_block);
    for (size_t k = 0; k < inputs.size(); ++k) {
        const int in = rig.AddInput(DT_AUDIO, inputs[k], 0.2f + 0.1f * static_cast<float>(k));
        // The order of the list matters, not the plug number: "Subtract" lists {1, 0}, so its plug
        // 1 runs and its plug 0 steps.
        if (k == 0) {
            rig.SetRunning(in, &Wobble);
        } else {
            // For k = 1 this is sample 1038, which lies 14 samples into a sub-block of 128 or 64,
            // 30 into one of 63 and 38 into one of 100. The factor of k keeps the early steps of
            // two inputs apart.
            rig.ChangeStatic(1001 + 37 * static_cast<int32_t>(k), in, 0.4f);
            rig.ChangeStatic(20011 + 53 * static_cast<int32_t>(k), in, -0.1f);
            // k is captured by value because the function is called during rendering, after this
            // loop has ended. The shift of 977 samples per input keeps the running inputs from
            // moving in step.
            rig.ChangeRunning(40009, in, [k](int32_t t) { return Wobble(t + 977 * static_cast<int32_t>(k)); });
            rig.ChangeStatic(50021, in, 0.3f);
        }
    }
    if (shape != nullptr) {
        // The compile-time test is needed because the assignment must not be compiled for modules
        // without a shape member. For those a shape text would be ignored.
        if constexpr (std::is_base_of_v<ug_wave_shaper, M>) rig.modules[0]->shape = shape;
    }
    rig.Render(kLength);
    std::vector<std::vector<float>> out;
    for (size_t o = 0; o < outputs.size(); ++o) out.push_back(rig.Output(o));
    return out;
}

// The function hides the module type, so that all families fit in one array.
struct Case {
    const char* name;
    std::function<std::vector<std::vector<float>>(int32_t host_block)> render;
};

template <class M>
Case Make(const char* name, std::vector<int32_t> outputs, std::vector<int32_t> inputs, const char* shape = nullptr) {
    // The vectors are copied into the closure, but the shape is only a pointer: its text must
    // outlive the case, as a string literal does.
    return {name, [=](int32_t block) { return Render<M>(block, outputs, inputs, shape); }};
}

TEST(SignalModuleBlocks, EveryModuleGivesTheSameSamplesForAnySubBlock) {
    const Case cases[] = {
        Make<ug_math_div>("Divide", {2}, {0, 1}),
        Make<ug_math_mult>("Multiply", {2}, {0, 1}),
        Make<ug_math_sub>("Subtract", {2}, {1, 0}),
        Make<ug_multiplier>("Ring Modulator", {2}, {0, 1}),
        Make<ug_quantiser>("Quantiser", {2}, {0, 1}),
        Make<ug_math_ceil>("Ceil", {1}, {0}),
        Make<ug_math_floor>("Floor", {1}, {0}),
        Make<ug_inverter>("Inverter", {1}, {0}),
        Make<ug_rectifier>("Rectifier", {1}, {0}),
        Make<ug_logic_not>("NOT Gate", {1}, {0}),
        Make<ug_logic_Bin_Count>("Binary Counter", {2, 3, 4, 5}, {0, 1}),
        Make<ug_logic_decade>("Decade Counter", {2, 3, 4, 11}, {0, 1}),
        Make<ug_logic_shift>("Shift Register", {3, 4, 5, 12}, {0, 1, 2}),
        Make<ug_filter_1pole>("1 Pole LP", {2}, {0, 1}),
        Make<ug_filter_1pole_hp>("1 Pole HP", {2}, {0, 1}),
        Make<ug_filter_allpass>("All Pass", {3}, {0, 1, 2}),
        Make<ug_filter_eq_parametric>("Parametric EQ", {3}, {0, 2, 5}),
        Make<ug_pan>("Pan", {2, 3}, {0, 1, 4}),
        Make<ug_cross_fade>("X-Mix", {3}, {0, 1, 2}),
        Make<ug_clipper>("Clipper", {3}, {0, 1, 2}),
        Make<ug_peak_det>("Peak Follower", {3}, {0, 1, 2}),
        Make<ug_sample_hold>("Sample and Hold", {2}, {0, 1}),
        Make<ug_wave_shaper>("WaveShaper", {1}, {0}, "(-5,0)(-4,3)(-3,4.5)(-2,5)(-1,5)(0,5)(1,5)(2,4)(3,0)(4,-3)(5,-5)"),
        Make<ug_wave_shaper2>("WaveShaper2", {1}, {0}, "x*x/5 - 1"),
    };
    // Host blocks of 512, 441, 64 and 100 samples: sub-blocks of 128, 63, 64, 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every render builds a new rig, so no module state carries over from one block size to
        // the next.
        const auto reference = c.render(512);
        for (int32_t block : {441, 64, 100}) {
            SCOPED_TRACE(block);
            const auto other = c.render(block);
            ASSERT_EQ(other.size(), reference.size());
            for (size_t o = 0; o < other.size(); ++o) {
                // kLength stands for "no difference", so a failure prints the first sample that
                // differs.
                size_t first_difference = kLength;
                for (size_t t = 0; t < static_cast<size_t>(kLength); ++t) {
                    const float a = reference[o][t], b = other[o][t];
                    // The comparison is exact, with no tolerance. Not-a-number never equals
                    // itself, so two of them at the same sample are let through as a match.
                    if (a != b && !(std::isnan(a) && std::isnan(b))) {
                        first_difference = t;
                        break;
                    }
                }
                EXPECT_EQ(first_difference, static_cast<size_t>(kLength)) << "output " << o;
            }
        }
    }
}

}  // namespace
