/*
 * Checks the PNG reader and writer against files built with libpng and against each other. For the
 * format sweep, MakeLayout turns a FormatCase into sample data, the fixture encoder makes a file
 * of it, Read decodes it as colour words and as levels, and Expected works out both answers from
 * the samples. Other tests damage, truncate or relabel encoded files and look for a refusal, which
 * shows as a null pixel pointer. Colour words hold inverted alpha in the top byte, 0 being opaque,
 * with red, green and blue below.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/gfx/png_image.h"
#include "tests/platform/gfx/support/png_fixtures.h"

namespace {

using pngfixture::Layout;

// A decoded image, freed on scope exit; pixels stay null when the reader refused.
struct Decoded {
    // No image has a negative size, so a -7 still here after a read proves that the reader did not
    // touch the outputs.
    int width = -7, height = -7;
    void* pixels = nullptr;
    // Also runs after a refused read, so FreePngPixels has to accept null.
    ~Decoded() { FreePngPixels(pixels); }
    const uint32_t* Words() const { return static_cast<const uint32_t*>(pixels); }
    const uint8_t* Levels() const { return static_cast<const uint8_t*>(pixels); }
};

// With levels false the pixels are 32-bit words, to be read through Words(); with true they are
// one byte each, read through Levels(). Mixing the two up would misread the buffer.
void Read(const std::vector<uint8_t>& bytes, bool levels, Decoded* out) {
    ReadPngFromMemory(bytes.data(), int(bytes.size()), &out->width, &out->height, &out->pixels, levels);
}

std::vector<uint8_t> WriteToMemory(int w, int h, const void* pixels, bool levels) {
    CMemFile file;
    WritePngToStream(&file, &w, &h, pixels, levels);
    return file.Detach();
}

// A sample pattern that reaches both ends of the range of each depth.
uint16_t Sample(int x, int y, int c, int depth) {
    const uint32_t max = (1u << depth) - 1;
    // The factors differ for x, y and channel, so swapped axes or channels change the result.
    const uint32_t v = uint32_t(x * 37 + y * 91 + c * 53 + x * y * 7);
    // The maximum wins over zero, and zero over the mixed value. At 8 bits, (0, 0) gives 255 in
    // each channel, (0, 1) channel 0 gives 0, and (1, 1) channel 0 gives 37 + 91 + 7 = 135. In a
    // 13 by 9 image v stays at or below 2003, so at 16 bits it is multiplied by 997; otherwise the
    // high byte, which is what To8 keeps, would never pass 7.
    return uint16_t((x + y) % 5 == 0 ? max : (x + c) % 7 == 0 ? 0 : (depth == 16 ? v * 997 : v) % (max + 1));
}

// An 8-bit value as the reader scales it: grey below 8 bits repeats its
// bits, 16 bits keep their high byte.
uint8_t To8(uint16_t v, int depth) {
    if (depth == 16) return uint8_t(v >> 8);
    if (depth == 8) return uint8_t(v);
    // The factor is 255, 85 or 17 for 1, 2 or 4 bits, so the largest sample becomes 255. A 2-bit 2
    // (binary 10) gives 2 * 85 = 170, binary 10101010.
    return uint8_t(v * (255 / ((1 << depth) - 1)));
}

struct FormatCase {
    const char* what;
    int colorType;
    int depth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
};

Layout MakeLayout(const FormatCase& f, int w, int h) {
    Layout s;
    s.width = w;
    s.height = h;
    s.bitDepth = f.depth;
    s.colorType = f.colorType;
    s.interlaced = f.interlaced;
    const int channels = pngfixture::Channels(f.colorType);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) s.samples.push_back(Sample(x, y, c, f.depth));
    if (f.colorType == pngfixture::kPalette) {
        // Entries all differ, so a wrongly unpacked index shows up as a wrong colour.
        for (int i = 0; i < (1 << f.depth); ++i) s.palette.push_back(0x00010203u * uint32_t(i) ^ 0x00A05010u);
        if (f.transparency)
            for (int i = 0; i < (1 << f.depth) - 1; ++i) s.paletteAlpha.push_back(uint8_t(i * 40));  // the last entry opaque
    } else if (f.transparency) {
        s.hasTransparentColour = true;
        // Taking the colour from pixel (0, 1) guarantees that at least one pixel matches it. At 8
        // bits it is {0, 144, 197}; a grey image uses just the first value.
        for (int c = 0; c < 3; ++c) s.transparent[c] = Sample(0, 1, c, f.depth);
    }
    return s;
}

// What the reader must produce for pixel (x, y): colour word and level.
void Expected(const Layout& s, int x, int y, uint32_t* word, uint8_t* level) {
    const int channels = pngfixture::Channels(s.colorType);
    const uint16_t* p = s.samples.data() + (size_t(y) * size_t(s.width) + size_t(x)) * size_t(channels);
    // Here a is opacity as PNG stores it. The word takes 255 - a, so an opaque pixel gets 0x00 in
    // its top byte and a fully transparent one 0xFF.
    uint8_t r, g, b, a = 255;
    // Tells whether the format carries transparency, not whether this pixel is transparent. An
    // opaque pixel of such an image still takes its level from green.
    bool hasAlpha = false;
    switch (s.colorType) {
        case pngfixture::kGray:
            r = g = b = To8(p[0], s.bitDepth);
            if (s.hasTransparentColour) {
                hasAlpha = true;
                // The raw sample is compared before scaling, as tRNS holds a value at the image's
                // own depth.
                a = p[0] == s.transparent[0] ? 0 : 255;
            }
            break;
        case pngfixture::kGrayAlpha:
            r = g = b = To8(p[0], s.bitDepth);
            a = To8(p[1], s.bitDepth);
            hasAlpha = true;
            break;
        case pngfixture::kPalette: {
            const uint32_t e = s.palette[p[0]];
            r = uint8_t(e >> 16), g = uint8_t(e >> 8), b = uint8_t(e);
            if (!s.paletteAlpha.empty()) {
                hasAlpha = true;
                // A tRNS chunk may be shorter than the palette; indices past its end are opaque.
                a = p[0] < s.paletteAlpha.size() ? s.paletteAlpha[p[0]] : 255;
            }
            break;
        }
        default:
            r = To8(p[0], s.bitDepth), g = To8(p[1], s.bitDepth), b = To8(p[2], s.bitDepth);
            if (s.colorType == pngfixture::kRgba) {
                a = To8(p[3], s.bitDepth);
                hasAlpha = true;
            } else if (s.hasTransparentColour) {
                hasAlpha = true;
                a = p[0] == s.transparent[0] && p[1] == s.transparent[1] && p[2] == s.transparent[2] ? 0 : 255;
            }
    }
    *word = (uint32_t(255 - a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    const bool grey = s.colorType == pngfixture::kGray || s.colorType == pngfixture::kGrayAlpha;
    // Grey gives its level; colour gives blue, or green when it has alpha.
    *level = grey ? r : hasAlpha ? g : b;
}

TEST(PngRead, EveryDepthAndColourTypeDecodesToColourWordsAndLevels) {
    using namespace pngfixture;
    // PNG allows 1 to 16 bits for grey, up to 8 for palettes, and 8 or 16 for the other types, so
    // the rows stay within those pairs.
    const FormatCase cases[] = {
        {"grey 1", kGray, 1, false, false},
        {"grey 2", kGray, 2, false, false},
        {"grey 4", kGray, 4, false, false},
        {"grey 8", kGray, 8, false, false},
        {"grey 16", kGray, 16, false, false},
        {"grey 8 with a transparent level", kGray, 8, false, true},
        {"grey 2 with a transparent level", kGray, 2, false, true},
        {"grey and alpha 8", kGrayAlpha, 8, false, false},
        {"grey and alpha 16", kGrayAlpha, 16, false, false},
        {"rgb 8", kRgb, 8, false, false},
        {"rgb 16", kRgb, 16, false, false},
        {"rgb 8 with a transparent colour", kRgb, 8, false, true},
        {"rgba 8", kRgba, 8, false, false},
        {"rgba 16", kRgba, 16, false, false},
        {"palette 1", kPalette, 1, false, false},
        {"palette 2", kPalette, 2, false, false},
        {"palette 4", kPalette, 4, false, false},
        {"palette 8", kPalette, 8, false, false},
        {"palette 4 with tRNS", kPalette, 4, false, true},
        {"palette 8 with tRNS", kPalette, 8, false, true},
        {"interlaced grey 1", kGray, 1, true, false},
        {"interlaced grey 16", kGray, 16, true, false},
        {"interlaced palette 2 with tRNS", kPalette, 2, true, true},
        {"interlaced rgb 8", kRgb, 8, true, false},
        {"interlaced rgba 16", kRgba, 16, true, false},
    };
    for (const FormatCase& f : cases) {
        const Layout layout = MakeLayout(f, 13, 9);  // odd sizes reach every interlace pass and pad bytes
        const std::vector<uint8_t> file = Encode(layout);
        // Encode returns an empty vector when libpng reports an error, which would otherwise look
        // like a refusal by the reader.
        ASSERT_FALSE(file.empty()) << f.what;
        Decoded colour, levels;
        Read(file, false, &colour);
        Read(file, true, &levels);
        ASSERT_NE(colour.pixels, nullptr) << f.what;
        ASSERT_NE(levels.pixels, nullptr) << f.what;
        EXPECT_EQ(colour.width, 13);
        EXPECT_EQ(colour.height, 9);
        int wrong = 0, transparent = 0;
        for (int i = 0; i < 13 * 9; ++i) transparent += colour.Words()[i] >> 24 != 0;
        const bool alpha = f.transparency || f.colorType == kGrayAlpha || f.colorType == kRgba;
        // Guards the test data as well as the reader: a format with alpha must yield at least one
        // pixel that is not opaque, and a format without it must leave the top byte 0 throughout.
        EXPECT_EQ(transparent > 0, alpha) << f.what;
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                uint32_t word;
                uint8_t level;
                Expected(layout, x, y, &word, &level);
                if (colour.Words()[y * 13 + x] != word || levels.Levels()[y * 13 + x] != level) {
                    // The count starts again for each format and limits the messages to three;
                    // further mismatches are silent, but the test has failed by then.
                    if (wrong++ < 3)
                        ADD_FAILURE() << f.what << " at (" << x << ", " << y << "): " << std::hex
                                      << colour.Words()[y * 13 + x] << " / " << int(levels.Levels()[y * 13 + x])
                                      << ", expected " << word << " / " << int(level);
                }
            }
        }
    }
}

// Uses answers written out by hand, so an error shared by Expected and the reader cannot hide
// here. Fields left unset keep the Layout defaults: 1 by 1, 8 bits, RGB.
TEST(PngRead, PaletteTransparencyAndSixteenBitsAsTheReaderPromises) {
    using namespace pngfixture;
    // Palette with tRNS: the transparent entry reads TT 0xFF.
    Layout palette;
    palette.width = 2;
    palette.colorType = kPalette;
    palette.samples = {0, 1};
    palette.palette = {0x00112233u, 0x00445566u};
    palette.paletteAlpha = {0, 255};
    Decoded p;
    Read(Encode(palette), false, &p);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.Words()[0], 0xFF112233u);
    EXPECT_EQ(p.Words()[1], 0x00445566u);

    // 16-bit RGB: opaque 8-bit pixels.
    Layout deep;
    deep.width = 1;
    deep.bitDepth = 16;
    deep.colorType = kRgb;
    deep.samples = {0xABCD, 0x1234, 0xFFFF};
    Decoded d;
    Read(Encode(deep), false, &d);
    ASSERT_NE(d.pixels, nullptr);
    // Keeps the high bytes: 0xABCD gives AB, 0x1234 gives 12 and 0xFFFF gives FF, under a top byte
    // of 0 for opaque.
    EXPECT_EQ(d.Words()[0], 0x00AB12FFu);

    // Levels of colour images: green of RGBA, blue of RGB.
    Layout rgba;
    rgba.colorType = kRgba;
    rgba.samples = {10, 20, 30, 40};
    Decoded l;
    Read(Encode(rgba), true, &l);
    ASSERT_NE(l.pixels, nullptr);
    EXPECT_EQ(l.Levels()[0], 20);
    Layout rgb;
    rgb.samples = {10, 20, 30};
    Decoded b;
    Read(Encode(rgb), true, &b);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.Levels()[0], 30);
}

TEST(PngRoundTrip, ColourWordsAndLevelsComeBackUnchanged) {
    // Includes colours under full transparency, such as 0xFF123456, which would change if either
    // side premultiplied or cleared them.
    const std::vector<uint32_t> words = {0x00000000u, 0x80FFFFFFu, 0xFF123456u, 0x00ABCDEFu,
                                         0x80000000u, 0xFF000000u, 0x7F7F7F7Fu, 0x01020304u};
    Decoded c;
    Read(WriteToMemory(4, 2, words.data(), false), false, &c);
    ASSERT_NE(c.pixels, nullptr);
    EXPECT_EQ(c.width, 4);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(std::vector<uint32_t>(c.Words(), c.Words() + 8), words);

    const std::vector<uint8_t> levels = {0, 1, 127, 128, 254, 255};
    Decoded l;
    Read(WriteToMemory(3, 2, levels.data(), true), true, &l);
    ASSERT_NE(l.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(l.Levels(), l.Levels() + 6), levels);

    // Through files.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wq_png_round_trip_" + std::to_string(std::random_device{}()) + ".png");
    const int w = 4, h = 2;
    WritePngToFile(path.string().c_str(), &w, &h, words.data(), false);
    Decoded f;
    ReadPngFromFile(path.string().c_str(), &f.width, &f.height, &f.pixels, false);
    // Removed before the assertion, because a failing ASSERT leaves the function and would leave
    // the file behind.
    std::filesystem::remove(path);
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(f.Words(), f.Words() + 8), words);
}

TEST(PngRead, DamagedFilesAreRefusedAndLeaveTheOutputsAlone) {
    using namespace pngfixture;
    const FormatCase f{"interlaced rgba", kRgba, 8, true, false};
    const std::vector<uint8_t> good = Encode(MakeLayout(f, 9, 7));
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        Decoded d;
        Read(cut, false, &d);
        EXPECT_EQ(d.pixels, nullptr) << n;
        EXPECT_EQ(d.width, -7);
        EXPECT_EQ(d.height, -7);
    }
    // Every single changed byte in the signature, the header and the image
    // data fails a check (signature, CRC or zlib); none may crash.
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        // XOR with a non-zero value changes the byte whatever it was.
        bad[i] ^= 0x5A;
        Decoded d;
        Read(bad, false, &d);
        // The first 33 bytes are the signature (8), the length and type of IHDR (8), its data (13)
        // and its CRC (4). For later bytes the loop asserts nothing about the result; the read
        // merely has to return.
        if (i < 8 + 8 + 13 + 4) {
            EXPECT_EQ(d.pixels, nullptr) << i;  // signature and IHDR
        }
    }
    // One object serves three calls: a null buffer with a positive size, a negative size, and a
    // path that does not exist. Had any of them produced an image, pixels would no longer be null.
    Decoded none;
    ReadPngFromMemory(nullptr, 100, &none.width, &none.height, &none.pixels, false);
    ReadPngFromMemory(good.data(), -1, &none.width, &none.height, &none.pixels, false);
    ReadPngFromFile("/nonexistent/folder/image.png", &none.width, &none.height, &none.pixels, false);
    EXPECT_EQ(none.pixels, nullptr);
}

// The file with a new IHDR height and its checksum redone.
std::vector<uint8_t> WithHeight(std::vector<uint8_t> png, uint32_t height) {
    // The height follows the signature (8), chunk length (4), type (4) and width (4), so it starts
    // at byte 20, highest byte first. The input must hold at least the 33 bytes up to the end of
    // IHDR.
    for (int i = 0; i < 4; ++i) png[20 + size_t(i)] = uint8_t(height >> (24 - 8 * i));
    const uLong crc = crc32(0, png.data() + 12, 17);  // type and 13 bytes of IHDR
    // The CRC sits right after the bytes it covers: 12 + 17 = 29. The chunk length is not part of
    // it.
    for (int i = 0; i < 4; ++i) png[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST(PngRead, ImageDataShorterThanTheHeaderPromisesIsRefused) {
    using namespace pngfixture;
    const FormatCase f{"rgb", kRgb, 8, false, false};
    const std::vector<uint8_t> png = Encode(MakeLayout(f, 6, 4));
    Decoded same;
    // Control case: writing the true height back must still decode, so the refusals below come
    // from the missing rows and not from a bad checksum.
    Read(WithHeight(png, 4), false, &same);
    EXPECT_NE(same.pixels, nullptr);  // the checksum is redone correctly
    Decoded longer;
    Read(WithHeight(png, 8), false, &longer);
    EXPECT_EQ(longer.pixels, nullptr);
    // Interlaced data is stored in passes instead of plain rows, so running out of it is checked
    // separately.
    const FormatCase i{"interlaced", kRgba, 8, true, false};
    Decoded interlaced;
    Read(WithHeight(Encode(MakeLayout(i, 6, 4)), 9), false, &interlaced);
    EXPECT_EQ(interlaced.pixels, nullptr);
}

TEST(PngRead, ImagesBeyondTheSizeLimitsAreRefused) {
    using namespace pngfixture;
    Layout wide;
    wide.colorType = kGray;
    // One bit per pixel keeps these very wide rows small.
    wide.bitDepth = 1;
    wide.width = kPngMaxSide + 1;
    wide.samples.assign(size_t(wide.width), 1);
    Decoded d;
    Read(Encode(wide), false, &d);
    EXPECT_EQ(d.pixels, nullptr);
    // Exactly the maximum side must still be accepted, which pins the limit as inclusive.
    wide.width = kPngMaxSide;
    wide.samples.resize(size_t(wide.width));
    Decoded ok;
    Read(Encode(wide), true, &ok);
    EXPECT_NE(ok.pixels, nullptr);

    // Within the side limit, beyond the pixel limit.
    Layout big = wide;
    // The division rounds down, so one more row takes width times height past kPngMaxPixels for
    // any value of the two limits.
    big.height = int(kPngMaxPixels / kPngMaxSide) + 1;
    big.samples.assign(size_t(big.width) * size_t(big.height), 0);
    Decoded refused;
    Read(Encode(big), false, &refused);
    EXPECT_EQ(refused.pixels, nullptr);
}

TEST(PngWrite, AFailingStreamOrBadArgumentsWriteNothingHarmful) {
    const uint32_t words[4] = {1, 2, 3, 4};
    uint8_t small[16];
    CMemFile fixed(small, sizeof(small));  // writing past 16 bytes throws
    const int w = 2, h = 2, zero = 0;
    // The PNG signature and IHDR alone take 33 bytes, so the write must overrun the buffer. The
    // exception has to be caught inside WritePngToStream; if it escaped, the test would fail.
    WritePngToStream(&fixed, &w, &h, words, false);
    CMemFile empty;
    WritePngToStream(&empty, &zero, &h, words, false);
    WritePngToStream(&empty, &w, &h, nullptr, false);
    WritePngToStream(nullptr, &w, &h, words, false);
    // A zero width and null pixels must be turned down before the first byte, signature included,
    // reaches the stream.
    EXPECT_EQ(empty.GetLength(), 0u);
}

}  // namespace
