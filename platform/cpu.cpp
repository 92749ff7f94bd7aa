#include "platform/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cstring>
#endif

bool CpuHasSse() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (d >> 25) & 1;
#else
    return false;
#endif
}

FpuControlWords SaveFpuControlWords() {
    FpuControlWords w;
#if defined(__x86_64__) || defined(__i386__)
    w.mxcsr = _mm_getcsr();
#endif
    return w;
}

void RestoreFpuControlWords(const FpuControlWords& words) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(words.mxcsr);
#else
    (void)words;
#endif
}

namespace {

constexpr uint32_t kDefaultMxcsr = 0x1F80;     // round to nearest, all exceptions masked
constexpr uint32_t kFlushToZero = 0x8000;      // MXCSR.FTZ
constexpr uint32_t kDenormalsAreZero = 0x0040;  // MXCSR.DAZ

#if defined(__x86_64__) || defined(__i386__)
// The processor takes DAZ when the MXCSR mask that FXSAVE stores has bit 6
// (a mask of 0 stands for the original 0xFFBF, without it). Every processor
// with SSE has FXSAVE; a 32-bit build has to say so.
__attribute__((target("fxsr"))) uint32_t SupportedBits() {
    alignas(16) unsigned char area[512];
    std::memset(area, 0, sizeof area);
    _fxsave(area);
    uint32_t mask = 0;
    std::memcpy(&mask, area + 28, sizeof mask);
    if (mask == 0) mask = 0xFFBF;
    return kFlushToZero | (mask & kDenormalsAreZero);
}
#endif

}  // namespace

uint32_t FlushDenormalsBits() {
#if defined(__x86_64__) || defined(__i386__)
    // Found out on first use by whichever thread comes first (FXSAVE is
    // cheap, every thread finds the same): no lock, as a static's guard
    // would take on the audio thread.
    static std::atomic<uint32_t> known{0};
    uint32_t bits = known.load(std::memory_order_relaxed);
    if (bits == 0) {
        bits = SupportedBits();
        known.store(bits, std::memory_order_relaxed);
    }
    return bits;
#else
    return 0;
#endif
}

ScopedFlushDenormals::ScopedFlushDenormals() : saved_(SaveFpuControlWords()) {
#if defined(__x86_64__) || defined(__i386__)
    // The exception flags the caller has raised stay as they are.
    const uint32_t wanted = kDefaultMxcsr | FlushDenormalsBits() | (saved_.mxcsr & 0x3Fu);
    if (saved_.mxcsr != wanted) _mm_setcsr(wanted);
#endif
}

ScopedFlushDenormals::~ScopedFlushDenormals() {
#if defined(__x86_64__) || defined(__i386__)
    if (_mm_getcsr() != saved_.mxcsr) RestoreFpuControlWords(saved_);
#endif
}
