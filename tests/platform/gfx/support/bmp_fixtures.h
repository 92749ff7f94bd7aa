// BMP files of any layout the reader takes, for its tests and fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmpfixture {

struct Layout {
    int32_t width = 1;
    int32_t height = 1;  // positive: bottom-up rows; negative: top-down
    int bitsPerPixel = 24;
    uint32_t compression = 0;  // 0 BI_RGB, 3 BI_BITFIELDS
    uint32_t headerSize = 40;  // 12, 40, 108 or 124
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue for BI_BITFIELDS
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    uint32_t colorsUsed = 0;        // 0: the palette's size
    // Row-major from the top: a palette index, a raw 16- or 32-bit word, or
    // 0x00RRGGBB for 24 bits.
    std::vector<uint32_t> values;
};

std::vector<uint8_t> Encode(const Layout& layout);

}  // namespace bmpfixture
