// What the test synthesizer answers to effVendorSpecific with index
// kTestSynthProbe: the value selects the count.
#pragma once

#include "platform/vst2.h"

#include <cstdint>

inline constexpr int32_t kTestSynthProbe = VstFourCharCode("WqTs");
inline constexpr int32_t kTestSynthPrograms = 3;
// The frames the delaying variant answers late.
inline constexpr int32_t kTestSynthDelay = 37;

enum TestSynthProbe : intptr_t {
    kProbeErrors = 0,      // breaches of the calling sequence; ptr (160 bytes) receives the first
    kProbeEditIdles = 1,   // effEditIdle calls
    kProbeBlocks = 2,      // process calls
    kProbeSampleRate = 3,  // as set by the host
    kProbeBlockSize = 4,
    kProbeTempoMilli = 5,  // tempo of the last time info, times 1000
};
