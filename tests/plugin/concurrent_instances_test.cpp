// Several instances of one plug-in library, created, resumed and rendered on
// several threads at once, as hosts that open a project do: each instance
// plays exactly what it plays alone, and instances of a patch the engine
// refuses show their message on every resume and stay silent. The library
// is a fresh copy, so the first instances of the process race through its
// start-up.
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

struct Setup {
    double rate;
    int32_t block;
};

// Each thread's host: its own sample rate and block size.
const Setup kSetups[] = {{44100, 512}, {48000, 256}, {44100, 64}, {96000, 128}, {22050, 333}, {44100, 1}};
constexpr int kResumes = 3;  // each instance of the demo is resumed this many times
// Instances of the refused patch, each resumed this many times.
constexpr size_t kRefusedInstances = 3;
constexpr int kRefusedResumes = 8;
constexpr double kSeconds = 0.25;

std::vector<HostEvent> Notes(double rate) {
    const auto at = [rate](double seconds) { return int64_t(seconds * rate); };
    return {
        {at(0.01), {0x90, 57, 100}, false}, {at(0.05), {0x90, 64, 90}, false},  {at(0.12), {0x80, 57, 64}, false},
        {at(0.15), {0x90, 69, 127}, false}, {at(0.20), {0x80, 64, 64}, false}, {at(0.22), {0x80, 69, 64}, false},
    };
}

// One instance's renders, one per resume; empty with error set when the
// plug-in could not be loaded.
struct Renders {
    std::vector<Channels> takes;
    std::string error;
};

Renders Play(const std::string& path, const Setup& setup, int resumes = kResumes) {
    Renders result;
    HostSettings settings;
    settings.sampleRate = setup.rate;
    settings.blockSize = setup.block;
    std::unique_ptr<PluginHost> host = PluginHost::Load(path, settings, result.error);
    if (!host) return result;
    for (int take = 0; take < resumes; ++take) {
        host->Resume();
        host->QueueEvents(Notes(setup.rate));
        Channels out;
        host->Render(int64_t(kSeconds * setup.rate), out);
        host->Suspend();
        result.takes.push_back(std::move(out));
    }
    return result;
}

float Peak(const Channels& channels) {
    float peak = 0;
    for (const auto& channel : channels)
        for (float x : channel) peak = std::max(peak, std::fabs(x));
    return peak;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(ConcurrentInstances, InstancesMadeAndResumedOnSeveralThreadsPlayAsEachPlaysAlone) {
    plugintest::ScratchFolder folder;
    const std::string path = folder.File("Concurrent.so");
    std::filesystem::copy_file(WAVEQUILL_VST_PATH, path);
    std::filesystem::copy_file(WAVEQUILL_DEMO_PATCH, folder.File("Concurrent.dat"));
    // The same library under a second name, with a feedback loop for patch.
    const std::string refusedPath = folder.File("Refused.so");
    std::filesystem::copy_file(WAVEQUILL_VST_PATH, refusedPath);
    plugintest::WriteBytes(folder.File("Refused.dat"), pluginpatches::FeedbackLoopPatch());

    constexpr size_t kCount = std::size(kSetups);
    constexpr size_t kThreads = kCount + kRefusedInstances;
    std::vector<Renders> together(kThreads);
    ::testing::internal::CaptureStderr();
    {
        std::atomic<size_t> ready{0};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                together[i] = i < kCount ? Play(path, kSetups[i])
                                         : Play(refusedPath, kSetups[i % kCount], kRefusedResumes);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(messages, "[message] This patch contains a FEEDBACK path"), kRefusedInstances * kRefusedResumes)
        << messages;

    for (size_t i = kCount; i < kThreads; ++i) {
        ASSERT_EQ(together[i].takes.size(), size_t(kRefusedResumes)) << together[i].error;
        for (const Channels& take : together[i].takes) {
            ASSERT_FALSE(take.empty());
            EXPECT_EQ(Peak(take), 0.0f);
        }
    }
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(::testing::Message() << kSetups[i].rate << " Hz, block " << kSetups[i].block);
        const Renders alone = Play(path, kSetups[i]);
        ASSERT_EQ(alone.takes.size(), size_t(kResumes)) << alone.error;
        ASSERT_EQ(together[i].takes.size(), size_t(kResumes)) << together[i].error;
        EXPECT_GT(Peak(alone.takes[0]), 0.05f);
        for (int take = 0; take < kResumes; ++take) {
            // Bit for bit: the same stream gives the same samples.
            EXPECT_TRUE(together[i].takes[size_t(take)] == alone.takes[0]) << "resume " << take;
            EXPECT_TRUE(alone.takes[size_t(take)] == alone.takes[0]) << "resume " << take << " alone";
        }
    }
}

}  // namespace
