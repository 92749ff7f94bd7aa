// Windows: the multimedia timer's millisecond count (winmm's timeGetTime),
// unless a test installed a clock of its own.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

// In a file of its own: <mmsystem.h> declares the system's timeGetTime,
// which this file's own would clash with.
uint32_t WqSystemTimeGetTime();

namespace {

class SystemClock : public MillisecondClock {
public:
    uint32_t NowMs() const override { return WqSystemTimeGetTime(); }
};

const SystemClock g_system;
std::atomic<const MillisecondClock*> g_clock{nullptr};

}  // namespace

void SetClock(const MillisecondClock* clock) { g_clock.store(clock); }

uint32_t timeGetTime() {
    const MillisecondClock* c = g_clock.load();
    return (c ? c : &g_system)->NowMs();
}

void SleepMs(unsigned ms) {
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
