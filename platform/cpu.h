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

// The floating-point modes of one audio block: round to nearest, every
// exception masked, flush-to-zero and denormals-are-zero, whatever modes the
// caller runs with; the whole control state the caller had (every mode and
// flag of MXCSR) is put back on destruction, whichever way the block is
// left. Results that would be denormal numbers become 0, and denormal
// operands count as 0, so that decaying signals cost nothing extra.
// The thread that makes it; not copyable.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    FpuControlWords saved_;
};

// The MXCSR bits the scope sets (flush-to-zero, and denormals-are-zero
// where the processor has it).
uint32_t FlushDenormalsBits();
