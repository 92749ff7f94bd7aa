// Seeds of the image fuzz target: PNG files of every colour type, depth and
// interlace (behind the mode bytes 0, colour, and 1, levels) and BMP files
// of every depth and header (behind mode byte 2).
#include "tests/platform/gfx/support/bmp_fixtures.h"
#include "tests/platform/gfx/support/png_fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened, as when dir does not exist, is skipped without a word, so the
// caller still returns 0 and make_fuzz_seeds exits as if it had succeeded.
void WriteSeed(const std::string& dir, const std::string& name, uint8_t mode, const std::vector<uint8_t>& body) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(mode, f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
}

}  // namespace

int WriteImageSeeds(const std::string& dir) {
    using namespace pngfixture;
    struct Format {
        const char* name;
        int colorType, depth;
        bool interlaced, transparency;
    };
    const Format formats[] = {
        {"grey1", kGray, 1, false, false},       {"grey16_adam7", kGray, 16, true, false},
        {"grey8_trns", kGray, 8, false, true},   {"greyalpha8", kGrayAlpha, 8, false, false},
        {"rgb8", kRgb, 8, false, false},         {"rgb16_trns", kRgb, 16, false, true},
        {"rgba8_adam7", kRgba, 8, true, false},  {"palette2", kPalette, 2, false, false},
        {"palette8_trns", kPalette, 8, false, true},
    };
    for (const Format& f : formats) {
        // 7 by 5 is enough for all seven Adam7 passes to hold pixels, and at depth 1 or 2 a row
        // ends inside a byte, so padding bits occur.
        Layout s;
        s.width = 7;
        s.height = 5;
        s.bitDepth = f.depth;
        s.colorType = f.colorType;
        s.interlaced = f.interlaced;
        const int max = (1 << f.depth) - 1;
        // The modulo keeps samples within the depth: at depth 2 they run 0, 1, 2, 3, 0. For
        // palette images they are indices, all below the max + 1 entries added next.
        for (int i = 0; i < s.width * s.height * Channels(f.colorType); ++i) s.samples.push_back(uint16_t(i * 37 % (max + 1)));
        if (f.colorType == kPalette) {
            for (int i = 0; i <= max; ++i) s.palette.push_back(uint32_t(i) * 0x00030507u);
            // Shorter than the palette on purpose or not, this is valid PNG: entries past the
            // alpha list are opaque.
            if (f.transparency) s.paletteAlpha = {0, 128};
        } else if (f.transparency) {
            s.hasTransparentColour = true;
        }
        const std::vector<uint8_t> png = Encode(s);
        WriteSeed(dir, std::string("png_") + f.name, 0, png);
        WriteSeed(dir, std::string("png_levels_") + f.name, 1, png);
    }
    struct Bmp {
        const char* name;
        int bpp;
        int32_t height;
        uint32_t compression, header;
    };
    // A negative height stores the rows top-down. Compression 3 means the channel masks are used,
    // and header sizes 12, 40 and 124 are the core, info and V5 headers.
    const Bmp bmps[] = {{"bmp1", 1, 4, 0, 40},         {"bmp4_core", 4, 4, 0, 12}, {"bmp8_topdown", 8, -4, 0, 40},
                        {"bmp16", 16, 4, 0, 40},       {"bmp16_565", 16, 4, 3, 40}, {"bmp24", 24, 4, 0, 40},
                        {"bmp32_v5_masks", 32, -4, 3, 124}};
    for (const Bmp& b : bmps) {
        bmpfixture::Layout s;
        s.width = 5;
        s.height = b.height;
        s.bitsPerPixel = b.bpp;
        s.compression = b.compression;
        s.headerSize = b.header;
        if (b.compression == 3) {
            s.masks[0] = b.bpp == 16 ? 0xF800 : 0x00FF0000;
            s.masks[1] = b.bpp == 16 ? 0x07E0 : 0x0000FF00;
            s.masks[2] = b.bpp == 16 ? 0x001F : 0x000000FF;
        }
        if (b.bpp <= 8)
            for (int i = 0; i < (1 << b.bpp); ++i) s.palette.push_back(uint32_t(i) * 0x00010203u);
        // The count uses 4, not s.height, which may be -4. Up to 8 bits the mask keeps indices
        // inside the palette: at 4 bits, i = 2 gives 0x66 & 15 = 6. Deeper formats take ~0u, since
        // shifting by 32 would be undefined.
        for (int i = 0; i < 5 * 4; ++i) s.values.push_back(uint32_t(i * 0x00112233u) & (b.bpp <= 8 ? (1u << b.bpp) - 1 : ~0u));
        WriteSeed(dir, b.name, 2, bmpfixture::Encode(s));
    }
    return 0;
}
