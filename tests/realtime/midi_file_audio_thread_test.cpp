// The MIDI file modules on the host's audio thread, through the plug-in
// shared object: a patch whose "MIDI Player" loops the file it embeds into
// a "MIDI Recorder" is made and resumed on one thread, then another thread
// calls processReplacing block after block. Playing and recording must
// allocate nothing there; the recording, written when the plug-in stops,
// holds every note the player sent.
#include "modules/midi/smf_reader.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/midi_file_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBlock = 256;

// Three notes a quarter apart at 120 bpm (division 96), the end at tick 288.
std::vector<uint8_t> Song() {
    const uint8_t track[] = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0x90, 0x3E, 0x64, 0x60,
                             0x80, 0x3E, 0x40, 0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x40, 0x00, 0xFF,
                             0x2F, 0x00};
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 uint8_t(sizeof track)};
    for (uint8_t b : track) file.push_back(b);
    return file;
}

TEST(MidiFileAudioThread, PlayingAndRecordingAllocateNothingAndTheRecordingHoldsEveryNote) {
    pluginpatches::PatchOptions options;
    options.embeddedFiles = {{"loop.mid", Song()}};
    midifilepatches::PlayerValues player;
    player.fileName = "loop";
    player.loopMode = "1";
    plugintest::ScratchFolder folder;
    const std::string path = plugintest::InstallPlugin(
        folder, WAVEQUILL_VST_PATH, "Looper", midifilepatches::PlayerToRecorderPatch(options, player, "rt"));
    HostSettings settings;
    settings.blockSize = kBlock;
    settings.editIdle = false;
    auto host = plugintest::LoadHost(path, settings);
    ASSERT_NE(host, nullptr);
    AEffect* effect = host->Effect();
    std::vector<std::vector<float>> outputs(size_t(std::max(effect->numOutputs, 1)), std::vector<float>(kBlock));
    std::vector<std::vector<float>> inputs(size_t(std::max(effect->numInputs, 1)), std::vector<float>(kBlock));
    std::vector<float*> out, in;
    for (auto& o : outputs) out.push_back(o.data());
    for (auto& i : inputs) in.push_back(i.data());
    host->Resume();

    // 2000 blocks: 11.6 s, the three-second loop played nearly four times.
    constexpr int32_t kBlocks = 2000;
    int64_t allocations = -1;
    std::thread audio([&] {
        for (int i = 0; i < 8; ++i) effect->processReplacing(effect, in.data(), out.data(), kBlock);
        alloc_counter::AllocationWindow window;
        for (int i = 8; i < kBlocks; ++i) effect->processReplacing(effect, in.data(), out.data(), kBlock);
        allocations = window.Allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
    host->Suspend();

    SmfFile recording;
    ASSERT_TRUE(recording.Parse(plugintest::ReadBytes(folder.File("Looper/rt.mid")))) << recording.Error();
    // Every quarter (500 ms) a note-off and a note-on: the engine ran
    // kBlocks x kBlock samples less the plug-in's one sub-block of delay.
    std::vector<uint64_t> on_times;
    for (const SmfEvent& e : recording.Events())
        if (e.kind == SmfEventKind::Channel && (e.status & 0xF0) == 0x90) on_times.push_back(e.tick);
    const int64_t played_ms = int64_t(kBlocks) * kBlock * 1000 / 44100;
    ASSERT_EQ(int64_t(on_times.size()), played_ms / 500 + 1);
    for (size_t i = 0; i < on_times.size(); ++i) EXPECT_EQ(on_times[i], i * 500) << i;
}

}  // namespace
