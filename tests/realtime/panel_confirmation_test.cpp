// Values a host automates from its audio thread while the plug-in's idle does
// not run: the engine's confirmations of the new values overflow the queue to
// the user interface, which throws away what it holds at its next drain. The
// document must still end up with every parameter's latest value, so that
// the state the host saves plays as the host heard it.
//
// The counting allocator of this binary counts on the audio thread only.
#include "tests/engine/support/alloc_counter.h"
#include "tests/realtime/audio_thread_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using realtimetest::AudioThreadHost;
using realtimetest::RoundValue;

TEST(AudioThreadAutomation, ValuesConfirmedWhileTheIdleStalledReachTheSavedStateWithTheirLatestValues) {
    // 64 parameters moved before each of 200 blocks: the confirmations of
    // about a dozen blocks fill the queue to the user interface, the rest
    // find it discarding. Then the host's idle runs between a few blocks.
    AudioThreadHost plugin(64);
    ASSERT_NE(plugin.effect, nullptr);
    constexpr int32_t kRounds = 200;
    constexpr int32_t kIdleBlocks = 4;
    int64_t allocations = -1;
    std::atomic<int32_t> idleWanted{0};
    std::atomic<int32_t> idleDone{0};
    std::thread audio([&] {
        for (int i = 0; i < 8; ++i) plugin.Process();
        alloc_counter::AllocationWindow window;
        for (int32_t r = 0; r < kRounds; ++r) {
            for (int32_t k = 0; k < plugin.count; ++k) plugin.Set(k, RoundValue(k, r));
            plugin.Process();
        }
        // Nothing is set any more; the user-interface thread idles between
        // these blocks.
        for (int32_t i = 1; i <= kIdleBlocks; ++i) {
            idleWanted.store(i, std::memory_order_release);
            while (idleDone.load(std::memory_order_acquire) != i) std::this_thread::yield();
            plugin.Process();
        }
        allocations = window.Allocations();
    });
    for (int32_t i = 1; i <= kIdleBlocks; ++i) {
        while (idleWanted.load(std::memory_order_acquire) != i) std::this_thread::yield();
        plugin.host->Dispatch(effIdle);
        idleDone.store(i, std::memory_order_release);
    }
    audio.join();
    plugin.host->Dispatch(effIdle);
    EXPECT_EQ(allocations, 0);
    for (int32_t k = 0; k < plugin.count; ++k) {
        EXPECT_NEAR(plugin.Last(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
        EXPECT_NEAR(plugin.host->GetParameter(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
    }

    // The saved state, restored into a second instance, plays the latest
    // values.
    const std::vector<uint8_t> chunk = plugin.host->GetChunk();
    ASSERT_FALSE(chunk.empty());
    AudioThreadHost restored(64);
    ASSERT_NE(restored.effect, nullptr);
    restored.host->SetChunk(chunk);
    for (int i = 0; i < 8; ++i) {
        restored.Process();
        restored.host->Dispatch(effIdle);
    }
    for (int32_t k = 0; k < restored.count; ++k) {
        EXPECT_NEAR(restored.Last(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
        EXPECT_NEAR(restored.host->GetParameter(k), RoundValue(k, kRounds - 1), 1e-6f) << k;
    }
}

}  // namespace
