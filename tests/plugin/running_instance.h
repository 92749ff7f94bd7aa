// A plug-in object made in this process from a patch document written into
// a scratch folder, switched on at 44.1 kHz with blocks of kBlock samples,
// and rendered block by block with the user-interface thread's idle call
// between blocks, as a host runs it.
#pragma once

#include "plugin/wq_vst.h"
#include "platform/file_system.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plugintest {

inline intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

class RunningInstance {
public:
    static constexpr int32_t kBlock = 256;

    ~RunningInstance() { Stop(); }

    // Any instance before is stopped first. Fails the test when the patch
    // does not load.
    void Start(const std::vector<uint8_t>& document, audioMasterCallback host = &QuietHost) {
        Stop();
        WriteBytes(folder.File("Instance.dat"), document);
        SetOwnModulePathForTesting(folder.File("Instance.so"));
        bool failed = false;
        effect = std::make_unique<WqVst>(host, &failed);
        SetOwnModulePathForTesting("");
        ASSERT_FALSE(failed);
        effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    void Stop() {
        if (effect) effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        effect.reset();
    }
    // The left channel of `blocks` blocks; `idle` (effIdle, or effEditIdle
    // with the editor open) runs after each.
    std::vector<float> Render(int blocks, int32_t idle = effIdle) {
        std::vector<float> in(kBlock, 0.0f), left(kBlock, 0.0f), right(kBlock, 0.0f), all;
        float* ins[] = {in.data(), in.data()};
        float* outs[] = {left.data(), right.data()};
        for (int b = 0; b < blocks; ++b) {
            effect->processReplacing(ins, outs, kBlock);
            all.insert(all.end(), left.begin(), left.end());
            effect->dispatcher(idle, 0, 0, nullptr, 0.0f);
        }
        return all;
    }
    // The output's last sample after `blocks` blocks.
    float Play(int blocks, int32_t idle = effIdle) { return Render(blocks, idle).back(); }

    ScratchFolder folder;
    std::unique_ptr<WqVst> effect;
};

}  // namespace plugintest
