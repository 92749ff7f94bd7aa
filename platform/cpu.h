// Processor services of the signal-processing code.
#pragma once

#include <cstdint>

// Processor identification leaf 1, EDX bit 25.
bool CpuHasSse();

// The floating-point control state (SSE MXCSR; there is no x87 word to keep
// on x86-64). Restoring it puts rounding and denormal modes back.
struct FpuControlWords {
    uint32_t mxcsr = 0;
};
FpuControlWords SaveFpuControlWords();
void RestoreFpuControlWords(const FpuControlWords& words);
