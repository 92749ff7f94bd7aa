// Sample times wrap at 32 bits like the engine's clock: sums are taken
// modulo 2^32, never as a signed overflow.
// Any thread; no state.
#pragma once

#include <cstdint>

inline int32_t AddSampleTime(int32_t t, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(n));
}
