// The audio block's floating-point modes: denormal numbers are 0 inside the
// scope, whatever the caller's modes, and the caller's whole control state
// comes back however the scope is left.
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>

namespace {

constexpr uint32_t kRoundTowardZero = 0x6000;
constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kInexactFlag = 0x0020;

// Computed at run time, so that the compiler folds nothing.
float Halve(float v) {
    volatile float x = v;
    return x * 0.5f;
}

class FlushDenormalsScope : public ::testing::Test {
protected:
    void TearDown() override { RestoreFpuControlWords(original_); }
    static void Set(uint32_t mxcsr) {
        FpuControlWords w;
        w.mxcsr = mxcsr;
        RestoreFpuControlWords(w);
    }
    FpuControlWords original_ = SaveFpuControlWords();
};

TEST_F(FlushDenormalsScope, DenormalResultsAreZeroInsideAndNotOutside) {
    const float smallest_normal = FLT_MIN;
    EXPECT_GT(Halve(smallest_normal), 0.0f);  // a denormal number
    {
        const ScopedFlushDenormals scope;
        EXPECT_EQ(Halve(smallest_normal), 0.0f);
        EXPECT_EQ(SaveFpuControlWords().mxcsr & kFlushToZero, kFlushToZero);
        EXPECT_EQ(SaveFpuControlWords().mxcsr & kRoundTowardZero, 0u);  // round to nearest
    }
    EXPECT_GT(Halve(smallest_normal), 0.0f);
    // The modes as they were (the halving itself raises exception flags).
    EXPECT_EQ(SaveFpuControlWords().mxcsr & ~0x3Fu, original_.mxcsr & ~0x3Fu);
}

TEST_F(FlushDenormalsScope, TheCallersStateComesBackOnEveryWayOut) {
    const uint32_t states[] = {
        original_.mxcsr,
        original_.mxcsr | kFlushToZero | kDenormalsAreZero,
        (original_.mxcsr | kRoundTowardZero | kInexactFlag) & ~kFlushToZero,
        0x1F80u & ~0x0200u,  // division by zero unmasked
    };
    for (uint32_t state : states) {
        SCOPED_TRACE(state);
        Set(state);
        { const ScopedFlushDenormals scope; }
        EXPECT_EQ(SaveFpuControlWords().mxcsr, state);

        Set(state);
        try {
            const ScopedFlushDenormals scope;
            EXPECT_EQ(SaveFpuControlWords().mxcsr & kRoundTowardZero, 0u);
            throw std::runtime_error("left by an exception");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(SaveFpuControlWords().mxcsr, state);

        Set(state);
        {
            const ScopedFlushDenormals outer;
            { const ScopedFlushDenormals inner; }
            EXPECT_EQ(SaveFpuControlWords().mxcsr & FlushDenormalsBits(), FlushDenormalsBits());
        }
        EXPECT_EQ(SaveFpuControlWords().mxcsr, state);
        RestoreFpuControlWords(original_);
    }
}

}  // namespace
