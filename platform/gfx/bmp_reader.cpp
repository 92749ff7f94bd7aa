/*
 * Turns the bytes of a BMP file into 0x00RRGGBB pixels, going from the headers to the masks or
 * palette and then to the rows. ReadBmpFromMemory checks each part before reading it and decodes
 * into a local vector, so *out is assigned only after the last check has passed. Pixels of 16 and
 * 32 bits are split by three Channel objects, while 1, 4 and 8 bits are indices into a palette.
 * ReadBmpToDIBSection runs the same decoder first and creates the bitmap only once it has a
 * decoded image to copy.
 */
#include "platform/gfx/bmp_reader.h"

#include <cstring>

#include "platform/gfx/bitmap.h"

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Answers false so that a check can give its reason and refuse in one return statement; a null why
// drops the text.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// One colour channel described by a mask: its position, its width, and the
// scaling of its value to 8 bits (narrower values repeat their bits, as
// 5-bit channels become (v << 3) | (v >> 2)).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds the lowest set bit, then counts the run of ones above it; bits left over after the run
    // mean a gap, and the answer is false. 0x03E0 gives shift 5 and bits 5, while 0x0505 stops
    // after one bit and is refused.
    bool Set(uint32_t m) {
        mask = m;
        shift = bits = 0;
        // A zero mask is accepted as an absent channel, which Get reads as 0; the search below
        // would find no set bit to stop at.
        if (m == 0) return true;
        while (!((m >> shift) & 1u)) ++shift;
        uint32_t v = m >> shift;
        while (v & 1u) {
            ++bits;
            v >>= 1;
        }
        return v == 0;  // contiguous
    }
    uint32_t Get(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        // With 5 bits and v = 22 the loop builds 22, then (22 << 5) | 22 = 726 with 10 bits
        // filled, and the last shift by 2 gives 181. A full value of any width becomes 255.
        uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return out >> (filled - 8);
    }
};

}  // namespace

bool ReadBmpFromMemory(const void* data, size_t length, BmpImage* out, std::string* why) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    if (!b || !out) return Fail(why, "no data");
    if (length < 14 + 12) return Fail(why, "too short for the headers");
    if (b[0] != 'B' || b[1] != 'M') return Fail(why, "not a BMP file");
    const uint32_t pixelOffset = U32(b + 10);
    const uint32_t headerSize = U32(b + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return Fail(why, "unknown header size");
    if (uint64_t(14) + headerSize > length) return Fail(why, "header beyond the end of the file");
    const uint8_t* h = b + 14;

    // 64 bits hold the negated height even for the smallest 32-bit value, and the product of the
    // two sides.
    int64_t width, height;
    unsigned planes, bpp;
    uint32_t compression = BI_RGB, colorsUsed = 0;
    // The 12-byte header has unsigned 16-bit sides, so such an image is always bottom-up, and the
    // compression and palette size keep their defaults.
    if (headerSize == 12) {
        width = U16(h + 4);
        height = U16(h + 6);
        planes = U16(h + 8);
        bpp = U16(h + 10);
    } else {
        width = int32_t(U32(h + 4));
        height = int32_t(U32(h + 8));
        planes = U16(h + 12);
        bpp = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
    }
    if (planes != 1) return Fail(why, "more than one plane");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(why, "unsupported bits per pixel");
    if (compression != BI_RGB && compression != BI_BITFIELDS) return Fail(why, "unsupported compression");
    if (compression == BI_BITFIELDS && bpp != 16 && bpp != 32) return Fail(why, "colour masks need 16 or 32 bits");
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0) return Fail(why, "empty image");
    if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels)
        return Fail(why, "image too large");

    // Colour masks: after a 40-byte header, or inside the later versions.
    Channel red, green, blue;
    size_t afterHeader = 14 + size_t(headerSize);
    if (compression == BI_BITFIELDS) {
        const uint8_t* m;
        // Headers of 52 bytes and more contain the masks at offset 40; after the 40-byte header
        // they are 12 separate bytes, which need their own length check.
        if (headerSize >= 52) {
            m = h + 40;
        } else {
            if (afterHeader + 12 > length) return Fail(why, "colour masks beyond the end of the file");
            m = b + afterHeader;
            afterHeader += 12;
        }
        if (!red.Set(U32(m)) || !green.Set(U32(m + 4)) || !blue.Set(U32(m + 8)))
            return Fail(why, "colour mask with a gap");
    } else if (bpp == 16) {
        // Without masks in the file, 16-bit pixels are 5-5-5 with the top bit ignored.
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    } else if (bpp == 32) {
        red.Set(0x00FF0000);
        green.Set(0x0000FF00);
        blue.Set(0x000000FF);
    }

    // Palette.
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        // The table gets 2^bpp entries whatever the file's own count, so the indices taken in the
        // row loop need no range check.
        const uint32_t full = 1u << bpp;
        const uint32_t count = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
        const size_t entry = headerSize == 12 ? 3 : 4;
        if (uint64_t(afterHeader) + uint64_t(count) * entry > length) return Fail(why, "palette beyond the end of the file");
        palette.resize(full, 0u);  // indices past the palette read black
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = b + afterHeader + size_t(i) * entry;
            // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
            palette[i] = uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16);
        }
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes for 15 used.
    const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
    if (pixelOffset < 14 + 12 || uint64_t(pixelOffset) + stride * uint64_t(height) > length)
        return Fail(why, "pixels beyond the end of the file");

    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int64_t y = 0; y < height; ++y) {
        // Output row 0 is the top one, which a bottom-up file stores last.
        const uint8_t* row = b + pixelOffset + size_t(topDown ? y : height - 1 - y) * stride;
        uint32_t* dst = pixels.data() + size_t(y) * size_t(width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t v;
            switch (bpp) {
                // The leftmost pixel sits in the highest bit of its byte, and for 4 bits in the
                // high half.
                case 1: v = palette[(row[x >> 3] >> (7 - (x & 7))) & 1u]; break;
                case 4: v = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu]; break;
                case 8: v = palette[row[x]]; break;
                case 24: {
                    const uint8_t* p = row + x * 3;
                    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
                    break;
                }
                default: {
                    const uint32_t raw = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
                    v = (red.Get(raw) << 16) | (green.Get(raw) << 8) | blue.Get(raw);
                    break;
                }
            }
            dst[x] = v;
        }
    }
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->pixels = std::move(pixels);
    return true;
}

bool ReadBmpToDIBSection(const void* data, size_t length, CBitmap* out, std::string* why) {
    if (!out) return Fail(why, "no bitmap");
    BmpImage image;
    if (!ReadBmpFromMemory(data, length, &image, why)) return false;
    // The negative height asks for top-down rows, the order image.pixels already has.
    if (!out->CreateDIBSection(image.width, -image.height, 32)) return Fail(why, "image too large");
    const SurfaceView v = out->View();
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(v.Row(y), image.pixels.data() + size_t(y) * size_t(image.width), size_t(image.width) * 4);
    return true;
}
