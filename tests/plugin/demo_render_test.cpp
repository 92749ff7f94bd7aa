// The demo synthesizer's rendering of the bundled song, sample for sample:
// against figures taken from it (every 1103rd sample of ten seconds), under
// any floating-point modes the host leaves set, and with the host's
// control state given back after every block.
#include "modules/midi/smf_reader.h"
#include "platform/cpu.h"
#include "tests/plugin/demo_render_figures.h"
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tools/host_events.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRoundTowardZero = 0x6000;
constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kExceptionFlags = 0x003F;

class DemoRender : public ::testing::Test {
protected:
    void TearDown() override { RestoreFpuControlWords(original_); }

    // The song through the demo plug-in, `block` samples a call, with the
    // host's MXCSR at `hostMxcsr` around every call; *changed is set when a
    // call returns with another one.
    std::vector<float> Render(int32_t block, uint32_t hostMxcsr, bool* changed) {
        const std::string path =
            plugintest::InstallPlugin(folder_, WAVEQUILL_VST_PATH, "Demo", plugintest::ReadBytes(WAVEQUILL_DEMO_PATCH));
        std::ifstream song(WQ_DEMO_SONG, std::ios::binary);
        const std::vector<uint8_t> midi((std::istreambuf_iterator<char>(song)), std::istreambuf_iterator<char>());
        SmfFile file;
        EXPECT_TRUE(file.Parse(midi)) << file.Error();
        HostSettings settings;
        settings.blockSize = block;
        auto host = plugintest::LoadHost(path, settings);
        if (host == nullptr) return {};
        if (exactCheck_) {
            // Straight into the plug-in's entry points: the whole state,
            // flags too, comes back as it was.
            AEffect* effect = host->Effect();
            host->Resume();
            std::vector<float> in(64), out(64);
            float* ins[] = {in.data(), in.data()};
            float* outs[] = {out.data(), out.data()};
            for (uint32_t flags : {0u, 0x21u}) {
                FpuControlWords host_state;
                host_state.mxcsr = hostMxcsr | flags;
                RestoreFpuControlWords(host_state);
                effect->processReplacing(effect, ins, outs, 64);
                const uint32_t after_replacing = SaveFpuControlWords().mxcsr;
                RestoreFpuControlWords(host_state);
                if (effect->process != nullptr) effect->process(effect, ins, outs, 64);
                const uint32_t after_process = SaveFpuControlWords().mxcsr;
                RestoreFpuControlWords(original_);
                EXPECT_EQ(after_replacing, host_state.mxcsr);
                EXPECT_EQ(after_process, host_state.mxcsr);
            }
            host->Suspend();
        }
        host->Resume();
        host->QueueEvents(EventsFromMidiFile(file, settings.sampleRate));
        std::vector<float> out;
        const int64_t total = int64_t(demorender::kSeconds * settings.sampleRate);
        for (int64_t done = 0; done < total; done += block) {
            FpuControlWords host_state;
            host_state.mxcsr = hostMxcsr;
            RestoreFpuControlWords(host_state);
            std::vector<std::vector<float>> part;
            host->Render(std::min<int64_t>(block, total - done), part);
            // The modes (the host's own work may raise exception flags).
            if ((SaveFpuControlWords().mxcsr & ~kExceptionFlags) != (hostMxcsr & ~kExceptionFlags)) *changed = true;
            RestoreFpuControlWords(original_);
            if (part.size() != 1) return {};
            out.insert(out.end(), part[0].begin(), part[0].end());
        }
        return out;
    }

    FpuControlWords original_ = SaveFpuControlWords();
    bool exactCheck_ = false;
    plugintest::ScratchFolder folder_;
};

TEST_F(DemoRender, TheBundledSongRendersItsFigures) {
    bool changed = false;
    const std::vector<float> out = Render(512, original_.mxcsr, &changed);
    ASSERT_EQ(out.size(), size_t(demorender::kSeconds * 44100));
    EXPECT_FALSE(changed);
    int far = 0;
    for (size_t i = 0; i < std::size(demorender::kFigures); ++i) {
        const size_t at = i * demorender::kStride;
        ASSERT_LT(at, out.size());
        if (std::fabs(out[at] - demorender::kFigures[i]) > 1e-6f && ++far <= 10)
            ADD_FAILURE() << "sample " << at << ": " << out[at] << ", not " << demorender::kFigures[i];
    }
    EXPECT_EQ(far, 0);
}

TEST_F(DemoRender, TheHostsFloatingPointModesNeitherReachTheSoundNorChange) {
    bool changed = false;
    const std::vector<float> plain = Render(256, original_.mxcsr, &changed);
    ASSERT_FALSE(plain.empty());
    EXPECT_FALSE(changed);
    // A host that runs with its own modes gets them back after every call,
    // and the samples are the same.
    const uint32_t modes[] = {original_.mxcsr | kFlushToZero | kDenormalsAreZero,
                              (original_.mxcsr & ~kFlushToZero & ~kDenormalsAreZero) | kRoundTowardZero};
    exactCheck_ = true;
    for (uint32_t mode : modes) {
        SCOPED_TRACE(mode);
        changed = false;
        const std::vector<float> out = Render(256, mode, &changed);
        EXPECT_FALSE(changed);
        ASSERT_EQ(out.size(), plain.size());
        size_t differing = 0;
        for (size_t i = 0; i < out.size(); ++i) differing += out[i] != plain[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
