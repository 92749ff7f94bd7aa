/*
 * Checks skin images from their sources to the drawn pixel: blending and clipping, loading of BMP
 * and PNG files, records read from an archive, and the text descriptions that set frames and
 * padding. Small helpers bring each subject down to one value or object, such as a blit of a
 * single pixel or a record written and read back at a chosen version. The gamma tables are shared
 * state, so the blending tests that depend on them build them first. Skin messages wait in a queue
 * shared by the process, and the test that counts them compares with the count at its start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docmodel/doc_context.h"
#include "docmodel/utilities.h"
#include "panel/skins/anim_bitmap.h"
#include "panel/skins/skin_bitmap.h"
#include "panel/skins/skin_manager.h"
#include "panel/skins/skin_messages.h"
#include "platform/gfx/dc.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "support/skin_test_support.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_skins.h"

namespace {

using skintest::ScratchFolder;

// One colour pixel blended over one destination pixel.
uint32_t BlendOne(uint32_t source, uint32_t destination, bool gamma) {
    // The top byte of a colour pixel is its transparency, 0 for opaque and 0xFF for invisible. The
    // 1 x 1 surface starts as the destination, so the returned pixel is the blend itself.
    CSkinBitmap image("p", kSkinImageColour);
    image.SetColourPixels(1, 1, {source});
    Surface s(1, 1, true, destination);
    CDC dc;
    dc.SelectSurface(s.View());
    if (gamma)
        image.BlitGamma(&dc, 0, 0, 1, 1, 0, 0);
    else
        image.Blit(&dc, 0, 0, 1, 1, 0, 0);
    return s.Pixels()[0];
}

uint32_t TintOne(uint8_t level, COLORREF colour, uint32_t destination) {
    // Levels run the other way from the transparency byte: 0 draws nothing and 255 gives the full
    // colour.
    CSkinBitmap image("t", kSkinImageLevels);
    image.SetLevelPixels(1, 1, {level});
    Surface s(1, 1, true, destination);
    CDC dc;
    dc.SelectSurface(s.View());
    image.BlitTinted(&dc, 0, 0, 1, 1, 0, 0, colour);
    return s.Pixels()[0];
}

// The blend of one channel as the formulas give it.
int LinearFormula(int s, int d, int t) { return (s + (((d - s) * t) >> 8)) & 0xFF; }
// Blends in light space: both bytes go through the table, are mixed there, and the sum is turned
// back into a byte. The weight is t scaled from 0..255 to 0..16384 and rounded, so t = 128 gives
// (128 * 16384 + 127) / 255 = 8224.
int GammaFormula(int s, int d, int t) {
    const int32_t* g = GammaTable();
    const int32_t w = (t * 16384 + 127) / 255;
    return LinearToGammaByte(g[s] + ((g[d] - g[s]) * w) / 16384);
}

}  // namespace

TEST(SkinImageBlending, EachTransparencyBlendsAsItsFormulaSays) {
    BuildGammaTables();
    struct Case {
        uint32_t source, destination;
        uint32_t linear, gamma;
    };
    const Case cases[] = {
        {0x00123456, 0x00FFFFFF, 0x00123456, 0x00123456},  // opaque: copied
        {0xFF123456, 0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF},  // fully transparent: untouched
        {0x80000000, 0x00FFFFFF, 0x007F7F7F, 0x00BABABA},  // black half over white: 127 and 186
    };
    // The half-transparent row traced: the linear blend gives 0 + (255 * 128 >> 8) = 127, or 0x7F.
    // The gamma blend uses the weight 8224 and comes back as 186, or 0xBA, which is lighter
    // because the mixing is done in light space.
    for (const Case& c : cases) {
        EXPECT_EQ(BlendOne(c.source, c.destination, false), c.linear) << std::hex << c.source;
        EXPECT_EQ(BlendOne(c.source, c.destination, true), c.gamma) << std::hex << c.source;
    }
    // Every channel pair at a few weights, against the formulas.
    for (int t : {1, 0x40, 0x80, 0xC0, 0xFE}) {
        for (int s : {0, 17, 128, 255}) {
            for (int d : {0, 90, 255}) {
                // Red and blue go from s towards d while green goes from d towards s, so one pixel
                // tests both directions and would show swapped channels. The weights 0 and 255 are
                // left to the table above. At 255 the linear formula would turn 0 over 255 into
                // 254, so an invisible pixel can't go through it and stay untouched.
                const uint32_t src = uint32_t(t) << 24 | uint32_t(s) << 16 | uint32_t(d) << 8 | uint32_t(s);
                const uint32_t dst = uint32_t(d) << 16 | uint32_t(s) << 8 | uint32_t(d);
                const uint32_t lin = BlendOne(src, dst, false), gam = BlendOne(src, dst, true);
                EXPECT_EQ(int(lin >> 16 & 0xFF), LinearFormula(s, d, t));
                EXPECT_EQ(int(lin >> 8 & 0xFF), LinearFormula(d, s, t));
                EXPECT_EQ(int(gam >> 16 & 0xFF), GammaFormula(s, d, t));
                EXPECT_EQ(int(gam & 0xFF), GammaFormula(s, d, t));
                EXPECT_EQ(lin >> 24, 0u);
            }
        }
    }
}

TEST(SkinImageBlending, TintLevelsDrawTheColourOverWhatLiesBehind) {
    BuildGammaTables();
    // A COLORREF keeps red in its low byte, but a surface pixel keeps it in bits 16 to 23. The
    // tint has to swap them, which is why full red is expected as 0x00FF0000.
    const COLORREF red = RGB(255, 0, 0);
    EXPECT_EQ(TintOne(0, red, 0x00336699), 0x00336699u);  // not drawn
    EXPECT_EQ(TintOne(255, red, 0x00336699), 0x00FF0000u);
    // Level 128 of red over black: red channel in light space, weight 127/255.
    const int32_t w = ((255 - 128) * 16384 + 127) / 255;
    const int32_t* g = GammaTable();
    // The weight belongs to the background, so it comes from 255 - 128 = 127 and is 8160 of 16384.
    const uint32_t expectRed = uint32_t(LinearToGammaByte(g[255] + ((g[0] - g[255]) * w) / 16384));
    EXPECT_EQ(TintOne(128, red, 0x00000000), expectRed << 16);
}

TEST(SkinImageBlending, GammaWayBackInvertsTheTable) {
    BuildGammaTables();
    const int32_t* g = GammaTable();
    EXPECT_EQ(LinearToGammaByte(0), 0);
    EXPECT_EQ(LinearToGammaByte(16384), 255);
    EXPECT_EQ(LinearToGammaByte(8224), 186);
    // The round trip is checked from 3 upwards, so nothing is promised here for the codes 1 and 2.
    for (int k = 3; k <= 255; ++k) EXPECT_EQ(LinearToGammaByte(g[k]), k) << k;
}

TEST(SkinImageBlending, BlitsAreCutToTheClipTheImageAndThePixels) {
    // A 4 x 1 image of distinct opaque columns.
    CSkinBitmap image("strip", kSkinImageColour);
    image.SetColourPixels(4, 1, {0x000001, 0x000002, 0x000003, 0x000004});
    Surface s(6, 1, true, 0x00FFFFFF);
    CDC dc;
    dc.SelectSurface(s.View());
    dc.IntersectClipRect(2, 0, 6, 1);
    // Starting left of the clip: the visible part comes from the matching
    // source column.
    image.Blit(&dc, 0, 0, 4, 1, 0, 0);
    // Columns 0 and 1 fall left of the clip, and the image ends at x = 3, so the last two pixels
    // stay white.
    EXPECT_EQ(s.Pixels(), (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0x000003, 0x000004, 0xFFFFFF, 0xFFFFFF}));

    // Hostile rectangles: far outside, negative and huge sizes, source
    // offsets past the image. Nothing outside either is touched.
    Surface t(3, 3, true, 0x00FFFFFF);
    CDC dc2;
    dc2.SelectSurface(t.View());
    // Surface row 0 matches source row 5 here, below an image one row high, so nothing is drawn
    // although the columns would fit.
    image.Blit(&dc2, -5, -5, 1000000, 1000000, -3, 0);
    image.BlitGamma(&dc2, 1, 1, 50, 50, 3, 0);
    image.Blit(&dc2, 0, 0, 2, 2, 100, 100);
    // Position plus size is more than a 32-bit int can hold, so the clipping must not depend on
    // that sum.
    image.Blit(&dc2, 2147483000, 2147483000, 2147483647, 2147483647, 0, 0);
    // Only the second blit reaches the surface: source column 3 at (1, 1).
    std::vector<uint32_t> expected(9, 0x00FFFFFF);
    expected[4] = 0x000004;
    EXPECT_EQ(t.Pixels(), expected);
    // Reading outside the image gives 0, the same value as an opaque black pixel, so a caller
    // can't tell the two apart.
    EXPECT_EQ(image.GetPixel(-1, 0), 0u);
    EXPECT_EQ(image.GetPixel(4, 0), 0u);
    CSkinBitmap empty;
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
    EXPECT_EQ(empty.GetLevel(0, 0), 0);
    empty.Blit(&dc2, 0, 0, 3, 3, 0, 0);  // no pixels: nothing
}

TEST(SkinImageLoading, BmpKeyColourMaskAndOpaqueModes) {
    ScratchFolder dir;
    // 2 x 2: the top-left colour appears twice.
    const std::vector<uint32_t> px{0x00FF00FF, 0x00102030, 0x00405060, 0x00FF00FF};
    dir.Write("key.bmp", skintest::Bmp24(2, 2, px));
    dir.Write("masked.bmp", skintest::Bmp24(2, 2, px));
    // The mask is found by adding "_mask" to the image's name. Its brightness becomes the
    // transparency: white gives 0xFF, black 0 and the grey 0x80.
    dir.Write("masked_mask.bmp", skintest::Bmp24(2, 2, {0x00FFFFFF, 0x00000000, 0x00808080, 0x00000000}));
    const CString base = dir.Prefix();

    CSkinBitmap opaque("key", kSkinImageColour);
    // Load returns true on failure, hence ASSERT_FALSE for a good file. The position -1, -1 means
    // that no pixel names a key colour.
    ASSERT_FALSE(opaque.Load(base + "key.bmp", -1, -1));
    EXPECT_EQ(opaque.GetPixel(0, 0), 0x00FF00FFu);
    EXPECT_EQ(opaque.GetPixel(1, 1), 0x00FF00FFu);

    CSkinBitmap keyed("key", kSkinImageColour);
    ASSERT_FALSE(keyed.Load(base + "KEY.BMP", 0, 0));  // any case finds the file
    // A key pixel loses its colour as well as its opacity, while a masked pixel below keeps its
    // colour under the transparency byte.
    EXPECT_EQ(keyed.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(keyed.GetPixel(1, 0), 0x00102030u);
    EXPECT_EQ(keyed.GetPixel(1, 1), 0xFF000000u);

    // A key pixel outside the image names no colour.
    CSkinBitmap outside("key", kSkinImageColour);
    ASSERT_FALSE(outside.Load(base + "key.bmp", 7, 0));
    EXPECT_EQ(outside.GetPixel(0, 0), 0x00FF00FFu);

    CSkinBitmap masked("masked", kSkinImageColour);
    ASSERT_FALSE(masked.Load(base + "masked.bmp", 0, 0));  // the mask wins over the key
    EXPECT_EQ(masked.GetPixel(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(masked.GetPixel(1, 0), 0x00102030u);
    EXPECT_EQ(masked.GetPixel(0, 1), 0x80405060u);

    CSkinBitmap levels("key", kSkinImageLevels);
    ASSERT_FALSE(levels.Load(base + "key.bmp", -1, -1));
    EXPECT_EQ(levels.GetLevel(1, 0), (0x10 + 0x20 + 0x30) / 3);
}

TEST(SkinImageLoading, FilesThatCannotBeReadFailOrLeaveNoPixels) {
    ScratchFolder dir;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    dir.Write("broken.bmp", std::string("BM\x10\0\0\0", 6));
    dir.Write("broken.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
    dir.Write("good.png", skintest::SolidPng(3, 2, 0x40112233));
    DefaultMessageBoxSink().Clear();
    // Messages left by earlier tests may still be waiting, so only the increase is checked.
    const size_t before = PendingSkinMessageCount();

    CSkinBitmap missing("m", 0);
    EXPECT_TRUE(missing.Load(dir.Prefix() + "missing.png", -1, -1));
    CSkinBitmap bmp("b", 0);
    EXPECT_TRUE(bmp.Load(dir.Prefix() + "broken.bmp", -1, -1));
    EXPECT_FALSE(bmp.HasPixels());
    // The unreadable BMP is reported, but not while loading.
    EXPECT_EQ(PendingSkinMessageCount(), before + 1);
    EXPECT_TRUE(DefaultMessageBoxSink().Records().empty());

    // A PNG that exists loads "successfully" without pixels and says nothing.
    CSkinBitmap png("p", 0);
    EXPECT_FALSE(png.Load(dir.Prefix() + "broken.png", -1, -1));
    EXPECT_FALSE(png.HasPixels());
    EXPECT_EQ(PendingSkinMessageCount(), before + 1);

    CSkinBitmap good("g", 0);
    EXPECT_FALSE(good.Load(dir.Prefix() + "good.png", -1, -1));
    EXPECT_EQ(good.GetWidth(), 3);
    EXPECT_EQ(good.GetPixel(2, 1), 0x40112233u);
    // Shows and empties the queue, so tests that run later in the process don't count this
    // message.
    ShowPendingSkinMessages();
    EXPECT_EQ(PendingSkinMessageCount(), 0u);
}

namespace {

// A CAnimBitmap record read back through the loader.
std::unique_ptr<CAnimBitmap> ReadStoredImage(const docwriter::WSkinImage& w, int32_t version) {
    InstallSkinServices();
    ArchiveReader reader(docwriter::Write(w, version));
    // The writer and the load context must be given the same version, because it decides which
    // fields are stored and expected. The context has to be attached before ReadObject runs. The
    // caller owns the object that is read.
    DocumentLoadContext context(version);
    context.AttachTo(reader.ar());
    std::unique_ptr<CAnimBitmap> out(static_cast<CAnimBitmap*>(reader.ar().ReadObject(RUNTIME_CLASS(CAnimBitmap))));
    DocumentLoadContext::DetachFrom(reader.ar());
    return out;
}

}  // namespace

TEST(SkinImageRecords, StoredImagesLoadAtEachVersionAndDamagedSizesLeaveNoPixels) {
    docwriter::WSkinImage w;
    w.name = "knob";
    w.height = 2;
    w.width = 2;
    w.frameSize = SIZE{2, 1};
    w.lastFrame = 1;
    w.paddingLeft = 3;
    w.paddingTop = 4;

    // A PNG record: the decoded size replaces the stored one.
    w.png = skintest::SolidPng(2, 4, 0x00445566);
    auto png = ReadStoredImage(w, 95710);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->GetName(), "knob");
    EXPECT_EQ(png->GetHeight(), 4);
    // Row 3 lies outside the stored 2 x 2 size and would read as 0 if that size were kept. The
    // last frame stays at the stored 1 and isn't worked out again from the four decoded rows.
    EXPECT_EQ(png->GetPixel(1, 3), 0x00445566u);
    EXPECT_EQ(png->lastFrame, 1);
    EXPECT_EQ(png->GetFrameOrigin().x, 3);
    EXPECT_EQ(png->GetFrameOrigin().y, 4);

    // Before 95061 no padding is stored.
    auto noPadding = ReadStoredImage(w, 95060);
    ASSERT_TRUE(noPadding);
    EXPECT_EQ(noPadding->paddingLeft, 0);
    EXPECT_EQ(noPadding->GetPixel(0, 0), 0x00445566u);

    // Raw words below 94961.
    w.png.clear();
    w.words = {1, 2, 3, 4};
    auto raw = ReadStoredImage(w, 94960);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->GetPixel(1, 1), 4u);

    struct Damaged {
        const char* what;
        int32_t height, width;
        std::vector<uint32_t> words;
    };
    // The word count has to equal height times width exactly, and too many words fail just as too
    // few do. In the last row -2 * -2 is 4 and matches the four words, so only a check of the sign
    // can refuse it.
    const Damaged damaged[] = {
        {"zero words", 2, 2, {}},
        {"fewer words than the size", 4, 4, {1, 2, 3}},
        {"more words than the size", 1, 1, {1, 2, 3}},
        {"negative size", -2, -2, {1, 2, 3, 4}},
    };
    for (const Damaged& d : damaged) {
        w.height = d.height;
        w.width = d.width;
        w.words = d.words;
        auto im = ReadStoredImage(w, 94960);
        // A damaged size doesn't fail the load: the object still arrives, but without pixels and
        // with its frame data cleared, although the record holds a 2 x 1 frame and last frame 1.
        ASSERT_TRUE(im) << d.what;
        EXPECT_FALSE(im->HasPixels()) << d.what;
        EXPECT_EQ(im->GetPixel(0, 0), 0u) << d.what;
        EXPECT_EQ(im->frameSize.cx, 0) << d.what;
        EXPECT_EQ(im->lastFrame, 0) << d.what;
    }

    // A word count or PNG size beyond the bytes is refused before reading.
    w.words = {1};
    // Only the count is false; the record still holds one word. The loader must compare it with
    // the bytes left before it allocates or reads.
    w.wordCount = 100000000;
    EXPECT_THROW(ReadStoredImage(w, 94960), CArchiveException);
    w.wordCount.reset();
    w.png = skintest::SolidPng(1, 1, 0);
    w.pngSize = 1 << 30;
    EXPECT_THROW(ReadStoredImage(w, 95710), CArchiveException);
    // A negative size would pass a signed "larger than what is left" test, so it needs a check of
    // its own.
    w.pngSize = -5;
    EXPECT_THROW(ReadStoredImage(w, 95710), CArchiveException);
}

namespace {

std::unique_ptr<CAnimBitmap> Describe(const std::string& text, AnimDescriptionExtras* extras = nullptr) {
    auto im = std::make_unique<CAnimBitmap>("x", 0);
    AnimDescriptionExtras e;
    // Only the text is parsed, with no image to measure against, so the values are seen before any
    // clamping to an image. A caller that doesn't want the extras gets a local one that is thrown
    // away.
    ParseAnimDescription(text, *im, extras ? *extras : e);
    return im;
}

}  // namespace

TEST(SkinImageDescriptions, KeywordsSetTheirFields) {
    EXPECT_EQ(Describe("type slider")->type, kAnimSlider);
    EXPECT_EQ(Describe("type animated")->type, kAnimKnob);
    EXPECT_EQ(Describe("type button")->type, kAnimButton);
    EXPECT_EQ(Describe("type bargraph")->type, kAnimBarGraph);
    EXPECT_EQ(Describe("type Slider")->type, kAnimKnob);  // case-sensitive

    const auto padded = Describe("padding 1 2 3 4");
    EXPECT_EQ(padded->paddingTop, 1);
    EXPECT_EQ(padded->paddingBottom, 2);
    EXPECT_EQ(padded->paddingLeft, 3);
    EXPECT_EQ(padded->paddingRight, 4);
    // The text gives top, bottom, left, right. The default frame is 10 x 10, so the width is 10 +
    // 3 + 4 and the height 10 + 1 + 2.
    EXPECT_EQ(padded->GetPaddedFrameSize().cx, 10 + 7);
    EXPECT_EQ(padded->GetPaddedFrameSize().cy, 10 + 3);
    EXPECT_EQ(Describe("padding 1 2 3")->paddingTop, 0);  // all four or none

    struct ModeCase {
        const char* text;
        int32_t mode;
    };
    // Three keywords write the same field, so "orientation horizontal" and "tiled false" can't be
    // told apart afterwards. A missing or unknown value leaves the default of -1.
    const ModeCase modes[] = {
        {"orientation horizontal", 1}, {"tiled false", 1},         {"mouse_response step", 4},
        {"orientation vertical", 0},   {"tiled true", 0},          {"mouse_response click", 2},
        {"mouse_response rotary", 3},  {"orientation Horizontal", -1}, {"orientation", -1},
    };
    for (const ModeCase& m : modes) EXPECT_EQ(Describe(m.text)->mode, m.mode) << m.text;

    const auto handle = Describe("handle_rect 1,2,3,4\nhandle_range 7\nsegment_count 12");
    EXPECT_EQ(handle->handleRect.right, 3);
    EXPECT_EQ(handle->rangeFirst, 7);
    // With only one value given, the second keeps its default of 50.
    EXPECT_EQ(handle->rangeSecond, 50);
    EXPECT_EQ(handle->segmentCount, 12);
    EXPECT_EQ(Describe("line_end_length 6")->segmentCount, 6);
    EXPECT_EQ(Describe("segment 3 9")->rangeSecond, 9);

    AnimDescriptionExtras key;
    Describe("transparent_pixel 5", &key);
    EXPECT_EQ(key.transparentX, 5);
    EXPECT_EQ(key.transparentY, -1);
}

TEST(SkinImageDescriptions, CommentsBlanksWindowsLineEndsAndUnknownKeys) {
    const std::string unix = "; a knob\ntype slider\nframe_size 40 40 ; comment\nunknown 1 2\npadding 1 2 3 4\n";
    std::string windows;
    // Makes the same text with Windows line ends. A carriage return left on a value would spoil
    // "slider" or the last padding number.
    for (char c : unix) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {unix, windows}) {
        AnimDescriptionExtras e;
        const auto im = Describe(text, &e);
        EXPECT_EQ(im->type, kAnimSlider);
        EXPECT_TRUE(e.frameSizeGiven);
        EXPECT_EQ(im->frameSize.cx, 40);
        EXPECT_EQ(im->paddingRight, 4);
    }
    // A ";" after values ends the line; a leading blank makes one token.
    EXPECT_EQ(Describe("padding 1 2 ; 3 4")->paddingTop, 0);
    EXPECT_EQ(Describe(" type slider")->type, kAnimKnob);
}

TEST(SkinImageDescriptions, FramesComeFromTheImageAndAbsurdSizesAreClamped) {
    ScratchFolder dir;
    dir.Write("strip.png", skintest::SolidPng(40, 1280, 0));
    dir.Write("whole.png", skintest::SolidPng(30, 20, 0));
    struct Case {
        const char* description;
        int32_t frameW, frameH, lastFrame;
        int32_t padLeft;
    };
    // The last frame is the image height divided by the frame height, less one: 1280 / 40 - 1 =
    // 31. A frame height of 0 gives last frame 0 and must not reach the division. Frame sizes are
    // held between 0 and the image's size before the frames are counted, so 90000 becomes 1280 and
    // leaves one frame. Padding is held between 0 and 4096.
    const Case cases[] = {
        {"frame_size 40 40", 40, 40, 31, 0},
        {"frame_size 40 0", 40, 0, 0, 0},
        {"frame_size 4000 90000", 40, 1280, 0, 0},    // larger than the image
        {"frame_size -5 -7", 0, 0, 0, 0},             // negative
        {"frame_size 40 40\npadding 0 0 -9 0", 40, 40, 31, 0},
        {"frame_size 40 40\npadding 0 0 999999999 0", 40, 40, 31, 4096},
        {"frame_size 40 1", 40, 1, 1279, 0},
    };
    for (const Case& c : cases) {
        // Load reads the description from the .txt with the image's name, so each case rewrites
        // that file and loads a new object.
        dir.Write("strip.txt", std::string(c.description));
        CAnimBitmap im("strip", 0);
        ASSERT_FALSE(im.Load(dir.Prefix() + "strip.png")) << c.description;
        EXPECT_EQ(im.frameSize.cx, c.frameW) << c.description;
        EXPECT_EQ(im.frameSize.cy, c.frameH) << c.description;
        EXPECT_EQ(im.lastFrame, c.lastFrame) << c.description;
        EXPECT_EQ(im.paddingLeft, c.padLeft) << c.description;
    }
    // Without a description: one frame of the whole image, type 1, mode -1.
    CAnimBitmap whole("whole", 0);
    ASSERT_FALSE(whole.Load(dir.Prefix() + "whole.png"));
    EXPECT_EQ(whole.frameSize.cx, 30);
    EXPECT_EQ(whole.frameSize.cy, 20);
    EXPECT_EQ(whole.lastFrame, 0);
    EXPECT_EQ(whole.type, kAnimKnob);
    EXPECT_EQ(whole.mode, -1);
    // A handle rectangle outside the image is cut to it.
    dir.Write("whole.txt", std::string("handle_rect -5 -5 500 500"));
    CAnimBitmap handle("whole", 0);
    ASSERT_FALSE(handle.Load(dir.Prefix() + "whole.png"));
    EXPECT_EQ(handle.handleRect.left, 0);
    // The image is 30 x 20, so the right edge of 500 is cut to 30 and the bottom to 20.
    EXPECT_EQ(handle.handleRect.right, 30);
    EXPECT_EQ(handle.handleRect.bottom, 20);
}
