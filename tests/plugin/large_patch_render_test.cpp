// Large patches play exactly from their first block: when the engine opens,
// every wire queues its first value at once, so a graph with more wires
// than a fixed event store holds would lose some of them and start with a
// wrong sum. The patches are many "Float Adder" modules (a chain, many summed
// into one, many pairs), fed a constant host input.
#include "engine/wq_audio_master.h"
#include "platform/file_system.h"
#include "plugin/wq_vst.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/scale_patches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using scalepatches::Shape;

constexpr int32_t kBlock = 512;
constexpr float kInput = 0.5f;

intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Case {
    Shape shape;
    int32_t modules;
    float expected;  // the output once the reported delay has passed
};

class LargePatchRender : public ::testing::TestWithParam<Case> {};

TEST_P(LargePatchRender, PlaysItsExactResultFromTheFirstBlock) {
    const Case c = GetParam();
    plugintest::ScratchFolder folder;
    plugintest::WriteBytes(folder.File("Large.dat"), scalepatches::AdderPatch(c.shape, c.modules));
    SetOwnModulePathForTesting(folder.File("Large.so"));
    bool failed = false;
    auto effect = std::make_unique<WqVst>(&QuietHost, &failed);
    SetOwnModulePathForTesting("");
    ASSERT_FALSE(failed);
    effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);

    std::vector<float> in(kBlock, kInput), left(kBlock, -1.0f), right(kBlock, -1.0f);
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    effect->processReplacing(ins, outs, kBlock);
    const int32_t delay = effect->getAeffect()->initialDelay;
    ASSERT_GT(delay, 0);
    ASSERT_LT(delay, kBlock);
    for (int32_t i = 0; i < delay; ++i) ASSERT_EQ(left[size_t(i)], 0.0f) << "sample " << i;
    for (int32_t i = delay; i < kBlock; ++i) ASSERT_EQ(left[size_t(i)], c.expected) << "sample " << i;
    effect->processReplacing(ins, outs, kBlock);
    for (int32_t i = 0; i < kBlock; ++i) ASSERT_EQ(left[size_t(i)], c.expected) << "second block, sample " << i;
    WqAudioMaster* master = effect->GetApplication().GetMaster();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->DroppedEventCount(), 0);
    effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
}

// Sums of 0.5 are exact in single precision up to far beyond these sizes.
INSTANTIATE_TEST_SUITE_P(Shapes, LargePatchRender,
                         ::testing::Values(Case{Shape::Sum, 5000, 4999 * kInput},
                                           Case{Shape::Sum, 12000, 11999 * kInput},
                                           Case{Shape::Chain, 5000, kInput}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(scalepatches::ShapeName(info.param.shape)) + "_" +
                                    std::to_string(info.param.modules);
                         });

}  // namespace
