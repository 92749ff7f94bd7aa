/*
 * Stores floats by bit pattern through the integer writers, and renders bytes as spaced hex text.
 */
#include "tests/support/archive_bytes.h"

#include <bit>
#include <cstdio>

Bytes& Bytes::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
Bytes& Bytes::f64(double v) { return u64(std::bit_cast<uint64_t>(v)); }

std::string Hex(const std::vector<uint8_t>& bytes, size_t max) {
    std::string s;
    // Two digits, a space and the terminator fill this buffer exactly.
    char buf[4];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        s += buf;
    }
    if (bytes.size() > max) s += "...";
    return s;
}
