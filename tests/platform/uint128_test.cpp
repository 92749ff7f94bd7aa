// The 128-bit arithmetic of builds whose compiler has no 128-bit integer,
// checked against the compiler's own on this one.
#include "platform/uint128.h"

#include <gtest/gtest.h>

#include <random>

#if defined(__SIZEOF_INT128__)
TEST(UInt128, ThePortableHalvesAgreeWithTheCompilersOwnIntegers) {
    using Native = unsigned __int128;
    std::mt19937_64 random(7);
    const uint64_t edges[] = {0, 1, 2, 0xFFFFFFFFu, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};
    auto pick = [&](int i) { return i < 7 ? edges[i] : random(); };
    // Both halves (the high one through two divisions by 2^32) and the
    // floating-point value.
    auto same = [](PortableUInt128 p, Native n) {
        const PortableUInt128 word(uint64_t(1) << 32);
        return uint64_t(p) == uint64_t(n) && uint64_t(p / word / word) == uint64_t(n >> 64) &&
               static_cast<long double>(p) == static_cast<long double>(n);
    };
    for (int i = 0; i < 400; ++i) {
        const uint64_t a = pick(i % 9), b = pick((i / 9) % 9), c = pick(i % 5 + 2), d = random() >> (i % 64);
        // A 128-bit value made of a product and a sum, then scaled and divided.
        const PortableUInt128 p = PortableUInt128(a) * PortableUInt128(b) + PortableUInt128(c);
        const Native n = Native(a) * Native(b) + Native(c);
        ASSERT_TRUE(same(p, n)) << a << " " << b << " " << c;
        ASSERT_TRUE(same(p * PortableUInt128(d & 0xFFFFFFFFu), n * Native(d & 0xFFFFFFFFu)));
        if (d != 0) {
            ASSERT_TRUE(same(p / PortableUInt128(d), n / Native(d))) << a << " " << b << " / " << d;
        }
        ASSERT_EQ(p < PortableUInt128(d), n < Native(d));
        ASSERT_EQ(PortableUInt128(d) < p, Native(d) < n);
    }
    EXPECT_TRUE(PortableUInt128(5) / PortableUInt128(0) == PortableUInt128(0));
}
#endif
