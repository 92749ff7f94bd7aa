// WAV files byte by byte for the tests, on the RIFF writer: a format chunk
// of any fields (plain or extensible), samples encoded here from values
// (independently of the reader), chunks before "data", a sampler loop, and
// forced sizes for damaged files.
#pragma once

#include "tests/modules/sample/support/riff_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wav_test {

using riff_test::Bytes;

struct Layout {
    uint16_t tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    uint16_t sub_tag = 1;  // extensible only
};

// A "fmt " chunk body (16 bytes, or 40 for extensible).
inline Bytes FormatBody(const Layout& l) {
    Bytes b;
    const uint16_t align = static_cast<uint16_t>(l.channels * (l.bits / 8));
    riff_test::Le16(b, l.tag);
    riff_test::Le16(b, l.channels);
    riff_test::Le32(b, l.rate);
    riff_test::Le32(b, l.rate * align);
    riff_test::Le16(b, align);
    riff_test::Le16(b, l.bits);
    if (l.tag == 0xFFFE) {
        riff_test::Le16(b, 22);
        riff_test::Le16(b, l.bits);
        riff_test::Le32(b, 0);
        riff_test::Le16(b, l.sub_tag);
        riff_test::Le16(b, 0);
        for (uint8_t g : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) b.push_back(g);
    }
    return b;
}

// Interleaved values (full scale 1.0) as samples of the layout: 8-bit
// unsigned (128 + 128 v), n-bit integers (v x 2^(n-1)), floats as they are.
inline Bytes Encode(const Layout& l, const std::vector<double>& values) {
    const uint16_t kind = l.tag == 0xFFFE ? l.sub_tag : l.tag;
    Bytes b;
    for (double v : values) {
        if (kind == 3 && l.bits == 32) {
            const float f = static_cast<float>(v);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            riff_test::Le32(b, u);
        } else if (kind == 3 && l.bits == 64) {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            riff_test::Le32(b, static_cast<uint32_t>(u));
            riff_test::Le32(b, static_cast<uint32_t>(u >> 32));
        } else if (l.bits == 8) {
            b.push_back(static_cast<uint8_t>(std::lround(128.0 + 128.0 * v)));
        } else {
            const int64_t i = std::llround(v * std::ldexp(1.0, l.bits - 1));
            for (int s = 0; s < l.bits; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(i) >> s));
        }
    }
    return b;
}

// A "smpl" chunk with one loop from frame start to frame end (inclusive).
inline Bytes SamplerChunk(uint32_t start, uint32_t end, uint32_t loops = 1) {
    Bytes b(36, 0);
    b[28] = static_cast<uint8_t>(loops);
    for (uint32_t v : {0u, 0u, start, end, 0u, 0u}) riff_test::Le32(b, v);
    return riff_test::Chunk("smpl", b);
}

// A WAV file: the format, `before` (chunks between "fmt " and "data"), the
// samples, `after` (chunks after "data").
inline Bytes File(const Layout& l, const Bytes& samples, const Bytes& before = {}, const Bytes& after = {}) {
    return riff_test::Riff("WAVE", riff_test::Concat({riff_test::Chunk("fmt ", FormatBody(l)), before,
                                                      riff_test::Chunk("data", samples), after}));
}

}  // namespace wav_test
