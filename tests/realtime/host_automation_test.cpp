// Host automation played from the host's audio thread, through the plug-in
// shared object: the plug-in is made and resumed on one thread (the host's
// user-interface thread), then another thread (its audio thread) calls
// setParameter and processReplacing back to back, as many hosts do. That
// thread's calls into the plug-in must allocate nothing, must never wait, and
// the last value set for every parameter must reach the samples.
//
// The counting allocator of this binary counts on the audio thread only, and
// only around the plug-in's own calls. The longest block is reported (the
// test's "longest_block_us" property), never asserted on.
#include "tests/engine/support/alloc_counter.h"
#include "tests/realtime/audio_thread_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using realtimetest::AudioThreadHost;
using realtimetest::kBlock;
using realtimetest::RoundValue;

int64_t Microseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

TEST(AudioThreadAutomation, SettingParametersBetweenBlocksAllocatesNothingAndEveryValueSounds) {
    AudioThreadHost plugin(8);
    ASSERT_NE(plugin.effect, nullptr);
    constexpr int32_t kRounds = 400;
    int64_t allocations = -1;
    int64_t longestBlock = 0;
    int32_t wrongSamples = 0;
    std::thread audio([&] {
        // Warm up: the first blocks open the graph's modules.
        for (int i = 0; i < 8; ++i) plugin.Process();
        alloc_counter::AllocationWindow window;
        for (int32_t r = 0; r < kRounds; ++r) {
            const Clock::time_point start = Clock::now();
            for (int32_t k = 0; k < plugin.count; ++k) plugin.Set(k, RoundValue(k, r));
            plugin.Process();
            longestBlock = std::max(longestBlock, Microseconds(Clock::now() - start));
            // A value set before a block sounds from the start of the next
            // one at the latest.
            if (r > 0) {
                for (int32_t k = 0; k < plugin.count; ++k)
                    if (std::abs(plugin.outputs[size_t(k)].front() - RoundValue(k, r - 1)) > 1e-6f &&
                        std::abs(plugin.outputs[size_t(k)].front() - RoundValue(k, r)) > 1e-6f)
                        ++wrongSamples;
            }
        }
        allocations = window.Allocations();
        plugin.Process();
    });
    audio.join();
    ::testing::Test::RecordProperty("allocations", std::to_string(allocations));
    ::testing::Test::RecordProperty("longest_block_us", std::to_string(longestBlock));
    std::printf("audio-thread automation: %d blocks of %d frames, %d parameters set before each: "
                "%lld allocations, longest block %lld us\n",
                kRounds, kBlock, plugin.count, static_cast<long long>(allocations),
                static_cast<long long>(longestBlock));
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(wrongSamples, 0);
    for (int32_t k = 0; k < plugin.count; ++k) EXPECT_NEAR(plugin.Last(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
}

TEST(AudioThreadAutomation, AFloodFromTheAudioThreadNeverWaitsAndTheLatestValueOfEveryParameterArrives) {
    // 64 parameters set 60 times each between two blocks: about 46 KB of
    // host values against a 2 KB queue that only this thread drains.
    AudioThreadHost plugin(64);
    ASSERT_NE(plugin.effect, nullptr);
    constexpr int32_t kRounds = 60;
    int64_t floodMicroseconds = 0;
    int64_t longestBlock = 0;
    int64_t allocations = -1;
    std::vector<float> afterFirstBlock(size_t(plugin.count));
    std::thread audio([&] {
        for (int i = 0; i < 8; ++i) plugin.Process();
        alloc_counter::AllocationWindow window;
        const Clock::time_point start = Clock::now();
        for (int32_t r = 0; r < kRounds; ++r)
            for (int32_t k = 0; k < plugin.count; ++k) plugin.Set(k, RoundValue(k, r));
        floodMicroseconds = Microseconds(Clock::now() - start);
        // The queue took what fitted; the rest follows block by block.
        for (int i = 0; i < 4; ++i) {
            const Clock::time_point blockStart = Clock::now();
            plugin.Process();
            longestBlock = std::max(longestBlock, Microseconds(Clock::now() - blockStart));
            if (i == 0)
                for (int32_t k = 0; k < plugin.count; ++k) afterFirstBlock[size_t(k)] = plugin.Last(k);
        }
        allocations = window.Allocations();
    });
    audio.join();
    ::testing::Test::RecordProperty("flood_us", std::to_string(floodMicroseconds));
    ::testing::Test::RecordProperty("longest_block_us", std::to_string(longestBlock));
    std::printf("audio-thread flood: %d values in %lld us, longest of the next blocks %lld us, %lld allocations\n",
                kRounds * plugin.count, static_cast<long long>(floodMicroseconds),
                static_cast<long long>(longestBlock), static_cast<long long>(allocations));
    EXPECT_EQ(allocations, 0);
    for (int32_t k = 0; k < plugin.count; ++k) EXPECT_NEAR(plugin.Last(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
    // The queue was full: not every parameter could have its latest value in
    // the first block, so the values that arrived later came from the kept
    // ones.
    int32_t lateInFirstBlock = 0;
    for (int32_t k = 0; k < plugin.count; ++k)
        if (std::abs(afterFirstBlock[size_t(k)] - RoundValue(k, kRounds - 1)) > 1e-6f) ++lateInFirstBlock;
    EXPECT_GT(lateInFirstBlock, 0);
}

TEST(AudioThreadAutomation, OneValueSetBeforeTheFirstBlockSounds) {
    // Set right after the resume, before any block, and nothing after it.
    AudioThreadHost plugin(2);
    ASSERT_NE(plugin.effect, nullptr);
    std::thread audio([&] {
        plugin.Set(1, 0.25f);
        for (int i = 0; i < 4; ++i) plugin.Process();
    });
    audio.join();
    EXPECT_NEAR(plugin.Last(0), 0.0f, 1e-6f);
    EXPECT_NEAR(plugin.Last(1), 0.25f, 1e-6f);
}

TEST(AudioThreadAutomation, AQueueFilledBeforeTheFirstBlockStillDeliversTheLatestValues) {
    // Set right after the resume, before any block: the engine asked for no
    // drain yet, and the values fill the queue. The blocks that follow must
    // still empty it and bring every parameter's latest value.
    AudioThreadHost plugin(64);
    ASSERT_NE(plugin.effect, nullptr);
    constexpr int32_t kRounds = 8;
    std::thread audio([&] {
        for (int32_t r = 0; r < kRounds; ++r)
            for (int32_t k = 0; k < plugin.count; ++k) plugin.Set(k, RoundValue(k, r));
        for (int i = 0; i < 8; ++i) plugin.Process();
    });
    audio.join();
    for (int32_t k = 0; k < plugin.count; ++k) EXPECT_NEAR(plugin.Last(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
}

}  // namespace
