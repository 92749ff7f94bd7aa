// An unsigned 128-bit integer with the few operations exact time arithmetic
// needs (sums, products of a 128-bit and a 64-bit value, quotients by a
// 64-bit value, comparisons): the compiler's own where it has one, a pair of
// 64-bit halves where it has not (32-bit x86). Any thread.
#pragma once

#include <cstdint>

class PortableUInt128 {
    using UInt128 = PortableUInt128;

public:
    constexpr PortableUInt128() = default;
    constexpr PortableUInt128(uint64_t v) : lo_(v) {}

    friend constexpr UInt128 operator+(UInt128 a, UInt128 b) {
        UInt128 r;
        r.lo_ = a.lo_ + b.lo_;
        r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
        return r;
    }
    // The low 128 bits of the product.
    friend constexpr UInt128 operator*(UInt128 a, UInt128 b) {
        UInt128 r = Mul64(a.lo_, b.lo_);
        r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
        return r;
    }
    // Long division, one bit at a time; a zero divisor gives zero.
    friend constexpr UInt128 operator/(UInt128 n, UInt128 d) {
        if (d.hi_ == 0 && d.lo_ == 0) return UInt128();
        UInt128 q, r;
        for (int bit = 127; bit >= 0; --bit) {
            r = r.Shl1();
            if (n.Bit(bit)) r.lo_ |= 1;
            if (!(r < d)) {
                r = r.Minus(d);
                if (bit >= 64) q.hi_ |= uint64_t(1) << (bit - 64);
                else q.lo_ |= uint64_t(1) << bit;
            }
        }
        return q;
    }
    friend constexpr bool operator<(UInt128 a, UInt128 b) { return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_; }
    friend constexpr bool operator>(UInt128 a, UInt128 b) { return b < a; }
    friend constexpr bool operator==(UInt128 a, UInt128 b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }

    constexpr explicit operator uint64_t() const { return lo_; }
    constexpr explicit operator int64_t() const { return int64_t(lo_); }
    constexpr explicit operator long double() const {
        return static_cast<long double>(hi_) * 18446744073709551616.0L + static_cast<long double>(lo_);
    }

private:
    static constexpr UInt128 Mul64(uint64_t a, uint64_t b) {
        const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        UInt128 r;
        r.lo_ = (middle << 32) | (p00 & 0xFFFFFFFFu);
        r.hi_ = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
        return r;
    }
    constexpr bool Bit(int bit) const { return ((bit >= 64 ? hi_ >> (bit - 64) : lo_ >> bit) & 1) != 0; }
    constexpr UInt128 Shl1() const {
        UInt128 r;
        r.hi_ = (hi_ << 1) | (lo_ >> 63);
        r.lo_ = lo_ << 1;
        return r;
    }
    constexpr UInt128 Minus(UInt128 b) const {
        UInt128 r;
        r.lo_ = lo_ - b.lo_;
        r.hi_ = hi_ - b.hi_ - (lo_ < b.lo_ ? 1 : 0);
        return r;
    }

    uint64_t lo_ = 0;
    uint64_t hi_ = 0;
};

#if defined(__SIZEOF_INT128__)
using UInt128 = unsigned __int128;
#else
using UInt128 = PortableUInt128;
#endif
