// The plug-in driven as a host's audio thread drives it: made and resumed on
// the calling thread (the host's user-interface thread), then its
// setParameter and processReplacing called straight, with no host-side work
// and no idle calls in between.
#pragma once

#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace realtimetest {

constexpr int32_t kBlock = 256;

// The plug-in with LevelPatch beside it, loaded and resumed on the calling
// thread; buffers for direct processReplacing calls.
class AudioThreadHost {
public:
    explicit AudioThreadHost(int32_t parameters) : count(parameters) {
        const std::string path =
            plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, "Levels", pluginpatches::LevelPatch({}, parameters));
        HostSettings settings;
        settings.blockSize = kBlock;
        settings.editIdle = false;
        host = plugintest::LoadHost(path, settings);
        if (host == nullptr) return;
        effect = host->Effect();
        EXPECT_EQ(effect->numParams, parameters);
        EXPECT_EQ(effect->numOutputs, parameters);
        outputs.assign(size_t(effect->numOutputs), std::vector<float>(size_t(kBlock), 0.0f));
        inputs.assign(size_t(std::max(effect->numInputs, 1)), std::vector<float>(size_t(kBlock), 0.0f));
        for (auto& o : outputs) outputPointers.push_back(o.data());
        for (auto& i : inputs) inputPointers.push_back(i.data());
        host->Resume();
    }
    ~AudioThreadHost() {
        if (host != nullptr) host->Suspend();
    }

    // The host's calls, straight to the plug-in (no host-side work).
    void Set(int32_t index, float value) { effect->setParameter(effect, index, value); }
    void Process() { effect->processReplacing(effect, inputPointers.data(), outputPointers.data(), kBlock); }
    // The last sample of output k of the last block.
    float Last(int32_t k) const { return outputs[size_t(k)].back(); }

    const int32_t count;
    plugintest::ScratchFolder folder;
    std::unique_ptr<PluginHost> host;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> inputs;
    std::vector<float*> outputPointers;
    std::vector<float*> inputPointers;
};

// A distinct value in 0..1 for parameter k in round r.
inline float RoundValue(int32_t k, int32_t r) { return float((k * 37 + r * 11) % 97 + 1) / 100.0f; }

}  // namespace realtimetest
