// A text built in a fixed buffer with printf's number layouts, without the
// process locale and without allocating: what audio-thread code formats its
// messages with. A text that would overflow the buffer is cut.
// Any thread.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>

template <size_t N>
class fixed_text {
public:
    const char* c_str() const { return buf_; }
    size_t size() const { return len_; }

    fixed_text& Str(const char* s) {
        while (s != nullptr && *s != 0) Put(*s++);
        return *this;
    }
    // "%<width>d", or "%0<width>d" with zero_pad.
    fixed_text& Int(int64_t v, int width = 0, bool zero_pad = false) {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        const int n = static_cast<int>(r.ptr - tmp);
        const bool negative = v < 0;
        if (zero_pad && negative) Put('-');
        for (int k = n; k < width; ++k) Put(zero_pad ? '0' : ' ');
        for (const char* p = tmp + (zero_pad && negative ? 1 : 0); p < r.ptr; ++p) Put(*p);
        return *this;
    }
    // "%02x" of the low byte.
    fixed_text& Hex2(int32_t v) {
        static constexpr char kDigits[] = "0123456789abcdef";
        const unsigned b = static_cast<unsigned>(v) & 0xFFu;
        Put(kDigits[b >> 4]);
        Put(kDigits[b & 15u]);
        return *this;
    }
    // "%.<precision>f".
    fixed_text& Fixed(double v, int precision) {
        char tmp[400];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
        for (const char* p = tmp; p < r.ptr; ++p) Put(*p);
        return *this;
    }
    // "%.<precision>g".
    fixed_text& General(double v, int precision) {
        char tmp[64];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, precision);
        for (const char* p = tmp; p < r.ptr; ++p) Put(*p);
        return *this;
    }

private:
    void Put(char c) {
        if (len_ + 1 >= N) return;
        buf_[len_++] = c;
        buf_[len_] = 0;
    }

    char buf_[N] = {};
    size_t len_ = 0;
};
