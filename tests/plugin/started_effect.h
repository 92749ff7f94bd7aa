// A plug-in instance made in this process from a patch document, as a host
// starts it: the document beside a plug-in path in a scratch folder, the
// effect built, 44.1 kHz, a fixed block size, switched on. Play runs blocks
// with the user-interface thread's idle calls between them, as a host's
// threads would.
#pragma once

#include "docmodel/document_classes.h"
#include "engine/graph_build.h"
#include "modules/dsp/dsp_modules.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "plugin/wq_vst.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plugintest {

// Tests of control modules made in this process: the document classes and
// the document, signal-module and graph-build hooks, message boxes quiet.
class ControlModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultMessageBoxSink().SetEcho(false);
        RegisterDocumentClasses();
        InstallDocumentModuleHooks();
        InstallDspModuleHooks();
        InstallGraphBuildHooks();
    }
};

class StartedEffect {
public:
    static constexpr int32_t kBlock = 256;

    StartedEffect() = default;
    StartedEffect(const StartedEffect&) = delete;
    StartedEffect& operator=(const StartedEffect&) = delete;
    ~StartedEffect() { Stop(); }

    // Starts the document as the plug-in `name`, answering the host calls
    // through `host`; a failure to load fails the test.
    void Start(const std::vector<uint8_t>& document, const std::string& name = "Patch",
               audioMasterCallback host = &QuietHost) {
        WriteBytes(folder.File(name + ".dat"), document);
        SetOwnModulePathForTesting(folder.File(name + ".so"));
        bool failed = false;
        effect = std::make_unique<WqVst>(host, &failed);
        SetOwnModulePathForTesting("");
        ASSERT_FALSE(failed);
        effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    // Closes an open editor, switches off and deletes the effect.
    void Stop() {
        if (!effect) return;
        effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        effect.reset();
    }
    // The left output of `blocks` blocks; the idle and the editor's idle
    // run after each.
    std::vector<float> Render(int blocks) {
        std::vector<float> in(kBlock, 0.0f), left(kBlock, 0.0f), right(kBlock, 0.0f), all;
        float* ins[] = {in.data(), in.data()};
        float* outs[] = {left.data(), right.data()};
        for (int b = 0; b < blocks; ++b) {
            effect->processReplacing(ins, outs, kBlock);
            all.insert(all.end(), left.begin(), left.end());
            effect->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        }
        return all;
    }
    // The left output's last sample after `blocks` blocks.
    float Play(int blocks) { return Render(blocks).back(); }

    ScratchFolder folder;
    std::unique_ptr<WqVst> effect;

    static intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

}  // namespace plugintest
