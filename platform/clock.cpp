/*
 * Answers milliseconds from an installed clock or, without one, the steady clock; sleeping ignores
 * the installed clock.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SteadyClock : public MillisecondClock {
public:
    uint32_t NowMs() const override {
        using namespace std::chrono;
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

const SteadyClock g_steady;
std::atomic<const MillisecondClock*> g_clock{nullptr};

}  // namespace

void SetClock(const MillisecondClock* clock) { g_clock.store(clock); }

uint32_t timeGetTime() {
    // Loaded once, so a concurrent SetClock(nullptr) cannot slip between the test and the call.
    // The installed clock must outlive such calls.
    const MillisecondClock* c = g_clock.load();
    return (c ? c : &g_steady)->NowMs();
}

void SleepMs(unsigned ms) {
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
