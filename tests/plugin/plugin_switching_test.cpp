// Switching the plug-in on and off while the host's audio thread keeps
// calling: the host MIDI handed in before a resume is dropped, what comes
// after it plays, and a resume racing with the audio thread's calls leaves
// a working plug-in.
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

// One MIDI event in a list the plug-in reads during effProcessEvents.
struct OneEvent {
    explicit OneEvent(std::vector<uint8_t> bytes, int32_t delta = 0) : list(VstEventsBytes(1)) {
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = delta;
        for (size_t i = 0; i < bytes.size() && i < 3; ++i) event.midiData[i] = bytes[i];
        auto* events = reinterpret_cast<VstEvents*>(list.data());
        events->numEvents = 1;
        events->events[0] = reinterpret_cast<VstEvent*>(&event);
    }
    void* Ptr() { return list.data(); }
    VstMidiEvent event{};
    std::vector<uint8_t> list;
};

class PluginSwitching : public ::testing::Test {
protected:
    std::unique_ptr<PluginHost> Load(const std::string& name, const std::vector<uint8_t>& patch, int32_t block) {
        const std::string path = plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
        HostSettings settings;
        settings.blockSize = block;
        return plugintest::LoadHost(path, settings);
    }
    plugintest::ScratchFolder folder;
};

TEST_F(PluginSwitching, MidiHandedInBeforeAResumeIsDroppedMidiAfterItPlays) {
    auto host = Load("Through", pluginpatches::MidiThroughPatch(), 128);
    ASSERT_NE(host, nullptr);
    OneEvent before({0x90, 50, 100});
    EXPECT_EQ(host->Dispatch(effProcessEvents, 0, 0, before.Ptr()), 1);
    host->Resume();
    // Between the resume and the first block: kept for that block.
    OneEvent after({0x90, 60, 100}, 5);
    EXPECT_EQ(host->Dispatch(effProcessEvents, 0, 0, after.Ptr()), 1);
    Channels out;
    host->Render(512, out);
    const int32_t delay = host->Effect()->initialDelay;
    ASSERT_EQ(host->MidiOutput().size(), 1u);
    EXPECT_EQ(host->MidiOutput()[0].frame, 5 + delay);
    EXPECT_EQ(host->MidiOutput()[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
}

TEST_F(PluginSwitching, ResumesWhileTheAudioThreadCallsLeaveAPlayingPlugin) {
    auto host = Load("Osc", pluginpatches::OscillatorPatch(), 256);
    ASSERT_NE(host, nullptr);
    AEffect* effect = host->Effect();
    ASSERT_EQ(effect->numOutputs, 1);
    host->Dispatch(effMainsChanged, 0, 1);

    // The audio thread: events and blocks without pause.
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> buffer(256);
        float* outs[] = {buffer.data()};
        OneEvent note({0x90, 69, 100}, 3);
        while (!done.load()) {
            effect->dispatcher(effect, effProcessEvents, 0, 0, note.Ptr(), 0.0f);
            effect->processReplacing(effect, nullptr, outs, 256);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        host->Dispatch(effMainsChanged, 0, 0);
        host->Dispatch(effMainsChanged, 0, 1);
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 2) std::this_thread::yield();
    }
    done.store(true);
    audio.join();

    // Still switched on and playing its 440 Hz saw after the delay.
    std::vector<float> buffer(256);
    float* outs[] = {buffer.data()};
    float peak = 0;
    for (int b = 0; b < 4; ++b) {
        effect->processReplacing(effect, nullptr, outs, 256);
        for (float v : buffer) peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.1f);
    host->Dispatch(effMainsChanged, 0, 0);
}

}  // namespace
