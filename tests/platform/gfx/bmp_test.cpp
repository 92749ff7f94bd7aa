/*
 * Encodes small BMP files in memory from a Layout, decodes them and compares the resulting 32-bit
 * pixels with values worked out independently of the reader. Cases() supplies the accepted
 * variants, which run through one loop, so a new format needs only a new entry. The refusal tests
 * start from one file, damage a single aspect at a time and expect an error message with the
 * output image left alone. Pixel values are listed from the top row down, whatever row order the
 * file stores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp_reader.h"
#include "tests/platform/gfx/support/bmp_fixtures.h"

namespace {

using bmpfixture::Layout;

// A 5 x 3 image (odd widths leave pad bytes in every row) whose pixel
// (x, y) is palette entry or channel pattern (x + 2 * y) % n.
struct BmpCase {
    // Printed with each failure, since all the cases share one loop.
    const char* what;
    Layout layout;
    std::vector<uint32_t> expected;  // 0x00RRGGBB from the top
};

// Row 0 counts up from 0, and each row below starts two higher, so swapped rows or columns change
// the picture. The largest sum is 4 + 2 * 2 = 8, so values wrap only when n is 8 or less.
std::vector<uint32_t> Values(int n, int w = 5, int h = 3) {
    std::vector<uint32_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(uint32_t((x + 2 * y) % n));
    return v;
}

// Takes a plain function pointer, so a lambda passed here must not capture anything.
std::vector<uint32_t> Map(const std::vector<uint32_t>& v, uint32_t (*f)(uint32_t)) {
    std::vector<uint32_t> out;
    for (uint32_t x : v) out.push_back(f(x));
    return out;
}

// A negative height asks for top-down rows; the values are given from the top in both cases. The
// width is fixed at 5, which the tests rely on.
Layout Make(int bpp, int32_t height, std::vector<uint32_t> values, uint32_t header = 40) {
    Layout s;
    s.width = 5;
    s.height = height;
    s.bitsPerPixel = bpp;
    s.headerSize = header;
    s.values = std::move(values);
    return s;
}

// The multiplication comes before the mask. Entry(0) is 0x102030 and Entry(1) is 0x204060; from
// Entry(15) on the product passes 24 bits and the mask cuts it, giving 0x020300.
uint32_t Entry(uint32_t i) { return 0x00102030u * (i + 1) & 0x00FFFFFFu; }

std::vector<BmpCase> Cases() {
    std::vector<BmpCase> cases;
    for (int bpp : {1, 4, 8}) {
        // The 8-bit palette lists 200 colours, fewer than the 256 possible, so its size has to
        // come from the header and not from the depth.
        const int n = bpp == 1 ? 2 : bpp == 4 ? 16 : 200;
        // Both row orders expect the same picture, because the sign of the height affects only
        // storage.
        for (int32_t h : {3, -3}) {
            Layout s = Make(bpp, h, Values(n));
            for (int i = 0; i < n; ++i) s.palette.push_back(Entry(uint32_t(i)));
            cases.push_back({h > 0 ? "palette, bottom-up" : "palette, top-down", s, Map(Values(n), Entry)});
        }
    }
    // A short palette: the file lists only the colours it uses.
    {
        Layout s = Make(8, 3, Values(3));
        s.palette = {Entry(0), Entry(1), Entry(2)};
        cases.push_back({"8 bits, 3 colours used", s, Map(Values(3), Entry)});
    }
    // The core header with 3-byte palette entries.
    {
        Layout s = Make(4, 3, Values(16), 12);
        for (int i = 0; i < 16; ++i) s.palette.push_back(Entry(uint32_t(i)));
        cases.push_back({"core header, 4 bits", s, Map(Values(16), Entry)});
    }
    // Gives the three channels different values, so exchanging red and blue shows up: 1 becomes
    // 0x416189.
    auto rgbOf = [](uint32_t i) { return (i * 0x00314159u + 0x00102030u) & 0x00FFFFFFu; };
    std::vector<uint32_t> colours;
    for (uint32_t v : Values(15)) colours.push_back(rgbOf(v));
    cases.push_back({"24 bits bottom-up", Make(24, 3, colours), colours});
    cases.push_back({"24 bits top-down", Make(24, -3, colours), colours});
    cases.push_back({"24 bits, core header", Make(24, 3, colours, 12), colours});
    cases.push_back({"32 bits, the fourth byte ignored", Make(32, 3, Map(colours, [](uint32_t c) { return c | 0xAB000000u; })),
                     colours});
    // 16 bits: 5-5-5 by default; 5-bit channels widen as (v << 3) | (v >> 2).
    {
        // Fifteen values for the 5 x 3 pixels, including single lowest bits and full channels.
        // 0x8000 sets only the top bit, which 5-5-5 does not use, so it reads black there; with
        // the 5-6-5 masks it is red 16, widened to 132.
        const std::vector<uint32_t> raw = {0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x4210, 0x8000,
                                           0x5294, 0x2108, 0x7BDE, 0x0001, 0x0020, 0x0400, 0x3DEF};
        Layout s = Make(16, 3, raw);
        // Repeating the top bits makes the full value reach white: 31 gives 248 | 7 = 255, where a
        // plain shift would stop at 248.
        auto w5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
        std::vector<uint32_t> want;
        for (uint32_t r : raw) want.push_back((w5((r >> 10) & 31) << 16) | (w5((r >> 5) & 31) << 8) | w5(r & 31));
        cases.push_back({"16 bits 5-5-5", s, want});
        // 5-6-5 masks after a 40-byte header, and inside a 124-byte header.
        Layout m = Make(16, -3, raw);
        // Compression 3 means that the channels are given by bit masks, in the order red, green,
        // blue.
        m.compression = 3;
        m.masks[0] = 0xF800;
        m.masks[1] = 0x07E0;
        m.masks[2] = 0x001F;
        auto w6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
        std::vector<uint32_t> want565;
        // Red needs no mask after the shift, because the raw values have 16 bits. Green has six
        // bits and widens with w6, where 63 gives 252 | 3 = 255.
        for (uint32_t r : raw) want565.push_back((w5(r >> 11) << 16) | (w6((r >> 5) & 63) << 8) | w5(r & 31));
        cases.push_back({"16 bits 5-6-5 masks", m, want565});
        m.headerSize = 124;
        cases.push_back({"16 bits 5-6-5, version 5 header", m, want565});
    }
    {
        // 32-bit masks in an unusual order: blue high, red low.
        Layout m = Make(32, 3, Map(colours, [](uint32_t c) { return ((c & 0xFF) << 24) | ((c >> 8 & 0xFF) << 16) | (c >> 16 & 0xFF); }));
        m.compression = 3;
        // Bits 8 to 15 belong to no channel. The colour 0x416189 is stored as 0x89610041, and the
        // masks must bring it back.
        m.masks[0] = 0x000000FF;
        m.masks[1] = 0x00FF0000;
        m.masks[2] = 0xFF000000;
        cases.push_back({"32 bits with masks", m, colours});
        m.headerSize = 108;
        cases.push_back({"32 bits with masks, version 4 header", m, colours});
    }
    return cases;
}

TEST(BmpRead, EveryDepthHeaderAndRowOrderGivesTheSameColours) {
    for (const BmpCase& c : Cases()) {
        const std::vector<uint8_t> file = bmpfixture::Encode(c.layout);
        BmpImage image;
        std::string why;
        ASSERT_TRUE(ReadBmpFromMemory(file.data(), file.size(), &image, &why)) << c.what << ": " << why;
        EXPECT_EQ(image.width, 5) << c.what;
        EXPECT_EQ(image.height, 3) << c.what;
        EXPECT_EQ(image.pixels, c.expected) << c.what;
    }
    // As a DIB section for drawing.
    const std::vector<uint8_t> file = bmpfixture::Encode(Cases().front().layout);
    CBitmap bitmap;
    ASSERT_TRUE(ReadBmpToDIBSection(file.data(), file.size(), &bitmap));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 32);
    EXPECT_EQ(bitmap.View().Pixel(1, 0), Cases().front().expected[1]);
}

TEST(BmpRead, DamagedAndUnsupportedFilesAreRefused) {
    Layout base = Make(8, 3, Values(4));
    base.palette = {1, 2, 3, 4};
    const std::vector<uint8_t> good = bmpfixture::Encode(base);
    // The width of 99 is a marker: it must survive a refusal, which shows that the reader leaves
    // the caller's image alone on failure. A reason must be given as well.
    auto refused = [](std::vector<uint8_t> bytes, const char* what) {
        BmpImage image;
        image.width = 99;
        std::string why;
        EXPECT_FALSE(ReadBmpFromMemory(bytes.data(), bytes.size(), &image, &why)) << what;
        EXPECT_FALSE(why.empty()) << what;
        EXPECT_EQ(image.width, 99) << what;
    };
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) refused(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)), "truncated");

    // Overwrites bytes in a copy without changing the file size, so no two damages add up. Numbers
    // are written with the low byte first.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    refused(patched(0, {'B', 'A'}), "signature");
    refused(patched(10, {0xFF, 0xFF, 0xFF, 0x7F}), "pixel offset far beyond the end");
    refused(patched(10, {0, 0, 0, 0}), "pixel offset inside the file header");
    refused(patched(14, {41, 0, 0, 0}), "header size");
    refused(patched(14, {200, 0, 0, 0}), "header size beyond the end");
    refused(patched(18, {0, 0, 0, 0}), "zero width");
    refused(patched(18, {0xFF, 0xFF, 0xFF, 0xFF}), "negative width");
    // This is -2147483648, which has no positive counterpart in 32 bits, so taking its absolute
    // value the usual way would overflow.
    refused(patched(22, {0, 0, 0, 0x80}), "the most negative height");
    refused(patched(18, {0, 0, 1, 0}), "width beyond the limit");
    // Eight bytes replace width and height together. Each is 0x2000 = 8192, and the product of
    // 67108864 pixels is what must be refused.
    refused(patched(18, {0x00, 0x20, 0, 0, 0x00, 0x20, 0, 0}), "8192 x 8192 beyond the pixel limit");
    refused(patched(22, {0xE8, 0x03, 0, 0}), "1000 rows beyond the end");
    refused(patched(26, {2, 0}), "two planes");
    refused(patched(28, {7, 0}), "7 bits per pixel");
    refused(patched(30, {1, 0, 0, 0}), "RLE compression");
    refused(patched(30, {3, 0, 0, 0}), "masks for 8 bits");
    refused(patched(30, {4, 0, 0, 0}), "JPEG");
    refused(patched(46, {0, 1, 0, 0}), "a palette of 256 colours beyond the end");

    Layout gap = Make(32, 3, Values(4));
    gap.compression = 3;
    gap.masks[0] = 0x00FF00FF;  // not one run of bits
    gap.masks[1] = 0x0000FF00;
    refused(bmpfixture::Encode(gap), "mask with a gap");

    BmpImage image;
    // The size claims 100 bytes, so the null pointer itself has to be checked. The reason argument
    // may be left out.
    EXPECT_FALSE(ReadBmpFromMemory(nullptr, 100, &image));
}

// Two colours are listed, but the pixels use indices up to 8. Such a file is accepted, and the
// missing entries read as black instead of whatever follows the palette.
TEST(BmpRead, PaletteIndicesPastTheListedColoursReadBlack) {
    Layout s = Make(4, 3, Values(16));
    s.palette = {0x00FFFFFFu, 0x00FF0000u};
    const std::vector<uint8_t> file = bmpfixture::Encode(s);
    BmpImage image;
    ASSERT_TRUE(ReadBmpFromMemory(file.data(), file.size(), &image));
    EXPECT_EQ(image.pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(image.pixels[1], 0x00FF0000u);
    EXPECT_EQ(image.pixels[2], 0u);
}

}  // namespace
