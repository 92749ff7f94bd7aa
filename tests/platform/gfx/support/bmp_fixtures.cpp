/*
 * Builds a BMP file in memory from a Layout, byte by byte. Encode first works out the sizes,
 * because the file header states the total size and the pixel offset ahead of the data they
 * describe, then writes headers, masks, palette and padded rows in that order. U16 and U32 append
 * little-endian values, and the bytes written before the pixels must add up to the computed
 * offset.
 */
#include "tests/platform/gfx/support/bmp_fixtures.h"

namespace bmpfixture {

namespace {
void U16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}
}  // namespace

std::vector<uint8_t> Encode(const Layout& s) {
    const int32_t rows = s.height < 0 ? -s.height : s.height;
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes for 9 bytes of colour.
    const size_t stride = (size_t(s.width) * size_t(s.bitsPerPixel) + 31) / 32 * 4;
    // The 12-byte header has 16-bit sizes and palette entries of three bytes instead of four.
    const bool core = s.headerSize == 12;
    // A 40-byte header has no room for the masks, so they follow it; longer headers hold them
    // inside, from byte 40.
    const size_t masksAfter = (s.compression == 3 && s.headerSize == 40) ? 12 : 0;
    const size_t paletteBytes = s.palette.size() * (core ? 3 : 4);
    const size_t offset = 14 + s.headerSize + masksAfter + paletteBytes;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    U32(b, uint32_t(offset + stride * size_t(rows)));
    U32(b, 0);
    U32(b, uint32_t(offset));
    U32(b, s.headerSize);
    if (core) {
        U16(b, uint32_t(s.width));
        U16(b, uint32_t(s.height));
        U16(b, 1);
        U16(b, uint32_t(s.bitsPerPixel));
    } else {
        U32(b, uint32_t(s.width));
        U32(b, uint32_t(s.height));
        U16(b, 1);
        U16(b, uint32_t(s.bitsPerPixel));
        U32(b, s.compression);
        U32(b, uint32_t(stride * size_t(rows)));
        U32(b, 2835);
        U32(b, 2835);
        U32(b, s.colorsUsed ? s.colorsUsed : uint32_t(s.palette.size()));
        U32(b, 0);
        // Fills the rest of a longer header: masks at bytes 40, 44 and 48 for bit fields, zeros
        // elsewhere.
        for (size_t i = 40; i < s.headerSize; i += 4) {
            const size_t k = (i - 40) / 4;
            U32(b, k < 3 && s.compression == 3 ? s.masks[k] : 0);
        }
        if (masksAfter)
            for (uint32_t m : s.masks) U32(b, m);
    }
    for (uint32_t c : s.palette) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        if (!core) b.push_back(0);
    }
    for (int32_t r = 0; r < rows; ++r) {
        // With three bottom-up rows, file row 0 holds image row 2.
        const int32_t y = s.height < 0 ? r : rows - 1 - r;  // file row r shows image row y
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < s.width; ++x) {
            // at() throws if the layout has fewer values than pixels.
            const uint32_t v = s.values.at(size_t(y) * size_t(s.width) + size_t(x));
            switch (s.bitsPerPixel) {
                // The leftmost pixel takes the highest bit; with 4 bits, even x takes the high
                // half of the byte.
                case 1: row[size_t(x) / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: row[size_t(x) / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: row[size_t(x)] = uint8_t(v); break;
                case 16:
                    row[size_t(x) * 2] = uint8_t(v);
                    row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
                    break;
                case 24:
                    row[size_t(x) * 3] = uint8_t(v);
                    row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
                    row[size_t(x) * 3 + 2] = uint8_t(v >> 16);
                    break;
                default:
                    for (int k = 0; k < 4; ++k) row[size_t(x) * 4 + size_t(k)] = uint8_t(v >> (8 * k));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace bmpfixture
