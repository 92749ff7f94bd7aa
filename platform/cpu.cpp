#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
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
