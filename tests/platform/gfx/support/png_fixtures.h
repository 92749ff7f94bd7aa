// PNG files of any format, written with libpng directly, for the reader's
// tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pngfixture {

enum ColorType { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

struct Layout {
    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = kRgb;
    bool interlaced = false;
    // Samples, row-major from the top, channels interleaved (grey, grey and
    // alpha, red green blue [alpha], or a palette index), each fitting the
    // bit depth.
    std::vector<uint16_t> samples;
    std::vector<uint32_t> palette;       // 0x00RRGGBB
    std::vector<uint8_t> paletteAlpha;   // tRNS of a palette image
    bool hasTransparentColour = false;   // tRNS of a grey or RGB image
    uint16_t transparent[3] = {0, 0, 0};  // grey, or red, green, blue
};

int Channels(int colorType);
std::vector<uint8_t> Encode(const Layout& layout);

}  // namespace pngfixture
