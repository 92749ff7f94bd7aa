// The millisecond clock (timeGetTime) behind an interface that tests replace.
// Any thread, wait-free.
#pragma once

#include <cstdint>

class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32 like timeGetTime.
    virtual uint32_t NowMs() const = 0;
};

// Installs a clock (not owned); null restores the monotonic system clock.
void SetClock(const MillisecondClock* clock);
uint32_t timeGetTime();
// Yields the processor for about ms milliseconds (0: just yield).
void SleepMs(unsigned ms);
