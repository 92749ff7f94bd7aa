// However a host cuts one stream into process calls, the plug-in plays the
// same samples: its engine runs on a grid fixed from the start of the
// stream, every host event lands on its stream sample, and the MIDI it
// sends leaves at the same stream frames. Each render below is compared bit
// for bit with the render in whole announced blocks.
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

constexpr int32_t kAnnouncedBlock = 512;  // the engine's grid cell is 128
constexpr int64_t kFrames = 12000;

// One way to cut kFrames into calls of at most the announced block.
struct Partition {
    const char* name;
    std::function<std::vector<int32_t>()> calls;
};

// Calls that start with `head` and go on in whole announced blocks.
std::vector<int32_t> StartingWith(std::vector<int32_t> head) {
    int64_t done = 0;
    for (int32_t n : head) done += n;
    while (done < kFrames) {
        const auto n = int32_t(std::min<int64_t>(kAnnouncedBlock, kFrames - done));
        head.push_back(n);
        done += n;
    }
    return head;
}

// Calls of the given lengths in turn, the last one cut at kFrames.
std::vector<int32_t> Repeating(const std::vector<int32_t>& lengths) {
    std::vector<int32_t> calls;
    int64_t done = 0;
    for (size_t i = 0; done < kFrames; ++i) {
        const auto n = int32_t(std::min<int64_t>(lengths[i % lengths.size()], kFrames - done));
        calls.push_back(n);
        done += n;
    }
    return calls;
}

std::vector<int32_t> RandomLengths(uint32_t seed, int32_t longest) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> length(1, longest);
    std::vector<int32_t> calls;
    int64_t done = 0;
    while (done < kFrames) {
        const auto n = int32_t(std::min<int64_t>(length(random), kFrames - done));
        calls.push_back(n);
        done += n;
    }
    return calls;
}

// The first note of every stream below is at frame 441.
const std::vector<Partition>& Partitions() {
    static const std::vector<Partition> partitions = {
        {"one frame a call", [] { return Repeating({1}); }},
        {"split at the note", [] { return StartingWith({441, 71}); }},
        {"split one before the note", [] { return StartingWith({440, 72}); }},
        {"split one after the note", [] { return StartingWith({442, 70}); }},
        {"splits at grid multiples", [] { return Repeating({128, 256, 384, 128}); }},
        {"splits next to grid multiples", [] { return Repeating({127, 129, 1, 255}); }},
        {"random lengths", [] { return RandomLengths(11, kAnnouncedBlock); }},
        {"short random lengths", [] { return RandomLengths(12, 40); }},
    };
    return partitions;
}

struct Render {
    Channels audio;
    std::vector<HostEvent> midi;
    int32_t initialDelay = 0;
    bool loaded = false;
};

class HostCallPartition : public ::testing::Test {
protected:
    std::string Install(const std::string& name, const std::vector<uint8_t>& patch) {
        return plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
    }

    // A fresh instance, resumed, fed the events and rendered in the calls
    // given (whole announced blocks when empty).
    Render Play(const std::string& path, const std::vector<HostEvent>& events, std::vector<int32_t> calls,
                const Channels* input = nullptr) {
        HostSettings settings;
        settings.blockSize = kAnnouncedBlock;
        auto host = plugintest::LoadHost(path, settings);
        Render r;
        if (host == nullptr) return r;
        host->Resume();
        host->QueueEvents(events);
        if (calls.empty()) calls = Repeating({kAnnouncedBlock});
        host->RenderCalls(calls, r.audio, input);
        r.midi = host->MidiOutput();
        r.initialDelay = host->Effect()->initialDelay;
        r.loaded = true;
        return r;
    }

    // Every partition against whole blocks: the same samples, the same MIDI
    // at the same frames.
    void ExpectEveryPartitionPlaysAlike(const std::string& path, const std::vector<HostEvent>& events,
                                        const Channels* input = nullptr) {
        const Render reference = Play(path, events, {}, input);
        ASSERT_TRUE(reference.loaded);
        for (const Partition& p : Partitions()) {
            SCOPED_TRACE(p.name);
            const Render got = Play(path, events, p.calls(), input);
            EXPECT_EQ(got.initialDelay, reference.initialDelay);
            ASSERT_EQ(got.audio.size(), reference.audio.size());
            for (size_t c = 0; c < got.audio.size(); ++c) {
                const std::vector<float>& a = reference.audio[c];
                const std::vector<float>& b = got.audio[c];
                ASSERT_EQ(a.size(), b.size());
                if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0) continue;
                size_t first = 0;
                while (first < a.size() && std::memcmp(&a[first], &b[first], sizeof(float)) == 0) ++first;
                double worst = 0;
                for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
                ADD_FAILURE() << "channel " << c << " differs from frame " << first << " on, by up to " << worst;
            }
            ASSERT_EQ(got.midi.size(), reference.midi.size());
            for (size_t i = 0; i < got.midi.size(); ++i) {
                EXPECT_EQ(got.midi[i].frame, reference.midi[i].frame) << "event " << i;
                EXPECT_EQ(got.midi[i].bytes, reference.midi[i].bytes) << "event " << i;
            }
        }
    }

    plugintest::ScratchFolder folder;
};

// Notes, a controller and a pitch bend on the demo synthesizer.
std::vector<HostEvent> DemoEvents() {
    return {
        {441, {0x90, 69, 100}},  {1200, {0xB0, 74, 90}},  {2999, {0x90, 72, 80}}, {3000, {0x90, 76, 70}},
        {4097, {0xE0, 0, 80}},   {5000, {0x80, 69, 64}},  {6400, {0x80, 72, 64}}, {6401, {0x80, 76, 64}},
        {8191, {0x90, 64, 127}}, {10000, {0x80, 64, 0}},
    };
}

TEST_F(HostCallPartition, TheDemoSynthesizerPlaysTheSameSamplesHoweverTheHostCutsItsCalls) {
    const std::vector<uint8_t> demo = plugintest::ReadBytes(WAVEQUILL_DEMO_PATCH);
    ASSERT_FALSE(demo.empty());
    ExpectEveryPartitionPlaysAlike(Install("Demo", demo), DemoEvents());
}

TEST_F(HostCallPartition, APatchWithoutMidiPlaysTheSameSamplesHoweverTheHostCutsItsCalls) {
    pluginpatches::PatchOptions options;
    options.pitchText = "5.3";
    ExpectEveryPartitionPlaysAlike(Install("Osc", pluginpatches::OscillatorPatch(options, 2)), {});
}

TEST_F(HostCallPartition, MidiLeavesAtTheSameStreamFramesHoweverTheHostCutsItsCalls) {
    const std::string path = Install("Through", pluginpatches::MidiThroughPatch());
    std::vector<HostEvent> events;
    for (int64_t f : {0, 1, 127, 128, 129, 440, 441, 442, 511, 512, 513, 3000, 7777, 11800})
        events.push_back({f, {0x90, uint8_t(f % 128), 100}});
    ExpectEveryPartitionPlaysAlike(path, events);

    // Each event leaves at its own frame, later by the delay the plug-in
    // reports to the host.
    const Render r = Play(path, events, {});
    ASSERT_EQ(r.midi.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(r.midi[i].frame, events[i].frame + r.initialDelay) << "event " << i;
        EXPECT_EQ(r.midi[i].bytes, events[i].bytes) << "event " << i;
    }
}

}  // namespace
