// Helpers of the tests that play a patch and work its panel: a copy of the
// plug-in with the patch and the shipped skins beside it, the patch read in
// this process with the skin manager on those skins, the elements of an
// open panel (tests/panel/support/visual_tree.h), and a measure of how bright a rendered sound is.
#pragma once

#include "panel/skins/skin_manager.h"
#include "platform/file_system.h"
#include "plugin/wavequill_app.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/plugin/plugin_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace paneltest {

// The plug-in as name.so with the patch as name.dat and the build's skins
// folder (the shipped "default" skin) beside it, as the plug-in is installed.
inline std::string InstallWithSkins(const plugintest::ScratchFolder& folder, const std::string& name,
                                    const std::vector<uint8_t>& patch) {
    const std::string path = plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
    std::filesystem::copy(std::filesystem::path(WAVEQUILL_VST_PATH).parent_path() / "skins", folder.File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return path;
}

// The process's skin manager on the skins beside the plug-in at `path` for
// the object's life (as it was afterwards): what the plug-in's panel in
// this process draws from.
class SkinsBesidePlugin {
public:
    explicit SkinsBesidePlugin(const std::string& path) : saved_(GetSkinManager().GetSkinsFolder()) {
        GetSkinManager().Reset();
        const std::filesystem::path skins = std::filesystem::path(path).parent_path() / "skins";
        GetSkinManager().SetSkinsFolder(CString((skins.string() + "/").c_str()));
    }
    ~SkinsBesidePlugin() {
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(saved_);
    }
    SkinsBesidePlugin(const SkinsBesidePlugin&) = delete;
    SkinsBesidePlugin& operator=(const SkinsBesidePlugin&) = delete;

private:
    CString saved_;
};

// The patch installed at `path` read by the plug-in's application in this
// process, drawing from the skins beside it.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path) : skins_(path) {
        SetOwnModulePathForTesting(path);
        loaded_ = app_.InitInstance(CString(path.c_str()));
        SetOwnModulePathForTesting("");
    }
    bool Loaded() const { return loaded_; }
    CWavequillAppVST& App() { return app_; }

private:
    SkinsBesidePlugin skins_;  // the document goes before the skins it uses
    CWavequillAppVST app_;
    bool loaded_ = false;
};

// The plug-in installed at `path` made in this process from the plug-in's
// own code, as a host makes a second instance of a loaded plug-in: the test
// reaches its editor's view. Its host callback keeps what the plug-in
// automated.
class InProcessPlugin {
public:
    explicit InProcessPlugin(const std::string& path) : skins_(path) {
        SetOwnModulePathForTesting(path);
        effect_ = CreateWavequillEffect(&InProcessPlugin::HostCallback);
        SetOwnModulePathForTesting("");
        if (effect_ != nullptr) effect_->user = this;
    }
    ~InProcessPlugin() {
        if (effect_ != nullptr) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    }
    InProcessPlugin(const InProcessPlugin&) = delete;
    InProcessPlugin& operator=(const InProcessPlugin&) = delete;

    AEffect* Effect() const { return effect_; }
    intptr_t Dispatch(int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
        return effect_->dispatcher(effect_, opcode, 0, value, ptr, 0.0f);
    }
    wq_vst_editor& Editor() { return *static_cast<WqVst*>(static_cast<AudioEffect*>(effect_->object))->GetVstEditor(); }
    // The host parameter of that name; -1 when there is none.
    int32_t ParameterIndex(const std::string& name) {
        for (int32_t i = 0; i < effect_->numParams; ++i) {
            char text[kVstMaxParamStrLen + 1] = {};
            effect_->dispatcher(effect_, effGetParamName, i, 0, text, 0.0f);
            if (name == text) return i;
        }
        return -1;
    }
    // `frames` samples of the first output (silent inputs).
    std::vector<float> Render(int32_t frames) {
        std::vector<std::vector<float>> ins(size_t(std::max(effect_->numInputs, 1)), std::vector<float>(size_t(frames)));
        std::vector<std::vector<float>> outs(size_t(std::max(effect_->numOutputs, 1)), std::vector<float>(size_t(frames)));
        std::vector<float*> inPointers, outPointers;
        for (auto& c : ins) inPointers.push_back(c.data());
        for (auto& c : outs) outPointers.push_back(c.data());
        effect_->processReplacing(effect_, inPointers.data(), outPointers.data(), frames);
        return outs[0];
    }
    // audioMasterAutomate: {parameter, value}.
    std::vector<std::pair<int32_t, float>> automation;

private:
    static intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
        if (opcode == audioMasterVersion) return kVstVersion;
        auto* self = effect != nullptr ? static_cast<InProcessPlugin*>(effect->user) : nullptr;
        if (opcode == audioMasterAutomate && self != nullptr) self->automation.emplace_back(index, opt);
        return 0;
    }

    SkinsBesidePlugin skins_;
    AEffect* effect_ = nullptr;
};

// Idle calls (about every 5 ms) until `done` holds, for at most 3 s.
inline bool IdleUntil(const std::function<void()>& idle, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        idle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    idle();
    return done();
}

// The mean square of a signal's sample-to-sample differences over its mean
// square: (2 sin(pi f / fs))^2 for a sine of f, so it grows with the weight
// of the upper partials, whatever the level.
inline double Brightness(const std::vector<float>& s) {
    double energy = 0, differences = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        energy += double(s[i]) * s[i];
        const double d = double(s[i]) - s[i - 1];
        differences += d * d;
    }
    return energy > 0 ? differences / energy : 0.0;
}

}  // namespace paneltest
