/*
 * Encodes a Layout as a PNG in memory through libpng. Encode packs the samples into rows, points
 * libpng at them and collects the output through Append, while Run makes the libpng calls that can
 * fail. The row buffer and pointer table belong to Encode and must outlive Run, because libpng
 * keeps the pointers without copying the rows.
 */
#include "tests/platform/gfx/support/png_fixtures.h"

#include <png.h>

#include <csetjmp>

namespace pngfixture {

// Grey and palette images both have a single sample per pixel.
int Channels(int colorType) {
    switch (colorType) {
        case kGrayAlpha: return 2;
        case kRgb: return 3;
        case kRgba: return 4;
        default: return 1;
    }
}

namespace {

void Append(png_structp png, png_bytep data, size_t count) {
    // The pointer is the output vector that Encode registered with png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void NoFlush(png_structp) {}

// Packs the samples into PNG rows (big-endian 16-bit, sub-byte samples from
// the highest bits).
std::vector<uint8_t> PackRows(const Layout& s, size_t* rowBytes) {
    const size_t perRow = size_t(s.width) * size_t(Channels(s.colorType));
    const size_t bits = perRow * size_t(s.bitDepth);
    *rowBytes = (bits + 7) / 8;
    std::vector<uint8_t> rows(*rowBytes * size_t(s.height), 0);
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = rows.data() + size_t(y) * *rowBytes;
        for (size_t i = 0; i < perRow; ++i) {
            // at() throws when the layout has too few samples for its size.
            const uint16_t v = s.samples.at(size_t(y) * perRow + i);
            if (s.bitDepth == 16) {
                row[i * 2] = uint8_t(v >> 8);
                row[i * 2 + 1] = uint8_t(v);
            } else if (s.bitDepth == 8) {
                row[i] = uint8_t(v);
            } else {
                const size_t bit = i * size_t(s.bitDepth);
                // Shifts the sample to its place from the top of the byte: at 2 bits, sample 1
                // starts at bit 2 and moves left by 8 - 2 - 2 = 4. A sample wider than the depth
                // would spill into its neighbours.
                row[bit / 8] |= uint8_t(v << (8 - s.bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

bool Run(png_structp png, png_infop info, const Layout& s, png_bytep* rowPointers) {
    // On an error libpng jumps back here and setjmp returns non-zero. The jump skips destructors,
    // so Run keeps just plain structs as locals and the vectors stay in Encode.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (s.colorType == kPalette) {
        for (size_t i = 0; i < s.palette.size() && i < 256; ++i)
            palette[i] = {png_byte(s.palette[i] >> 16), png_byte(s.palette[i] >> 8), png_byte(s.palette[i])};
        png_set_PLTE(png, info, palette, int(s.palette.size()));
        if (!s.paletteAlpha.empty())
            png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    } else if (s.hasTransparentColour) {
        png_color_16 c{};
        // Both grey and red are filled from the first value; libpng writes those that fit the
        // colour type.
        c.gray = s.transparent[0];
        c.red = s.transparent[0];
        c.green = s.transparent[1];
        c.blue = s.transparent[2];
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    png_set_rows(png, info, rowPointers);
    // The rows hold the full image even when interlaced; libpng splits them into the passes
    // itself.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::vector<uint8_t> Encode(const Layout& s) {
    size_t rowBytes = 0;
    std::vector<uint8_t> rows = PackRows(s, &rowBytes);
    std::vector<png_bytep> pointers(size_t(s.height));
    for (int y = 0; y < s.height; ++y) pointers[size_t(y)] = rows.data() + size_t(y) * rowBytes;
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, NoFlush);
    const bool ok = Run(png, info, s, pointers.data());
    // Reached on success and failure alike, since Run returns false after an error instead of
    // jumping further.
    png_destroy_write_struct(&png, &info);
    // Bytes written before an error are dropped, so an empty result means failure.
    if (!ok) out.clear();
    return out;
}

}  // namespace pngfixture
