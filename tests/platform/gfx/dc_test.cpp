/*
 * Draws through CDC onto small bitmaps and checks the exact pixels left behind, together with the
 * state the context reports. Most tests use a Canvas, a white bitmap already selected into a
 * context, and read back the changed pixels through Marked(), which goes around the context's own
 * clip and origin. The tests cover lines, fills, state and clipping, the memory layout of bitmaps
 * and block copies. Several feed extreme coordinates, where sums pass the range of 32 bits and the
 * drawing must still stay inside its target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"

namespace {

// A COLORREF keeps red in its low byte while a pixel keeps it in the high byte of its 24 bits.
// White and black read the same both ways, which is why Marked() can compare with 0xFFFFFF
// directly.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A white 32-bit top-down DIB section selected into a memory context.
struct Canvas {
    // Declared before dc, so it is destroyed after it and stays alive as long as the context has
    // it selected.
    CBitmap bitmap;
    CDC dc;
    Canvas(int w, int h, int bpp = 32, bool bottomUp = false) {
        // A negative height gives top-down rows. EXPECT is used because a fatal assertion cannot
        // return from a constructor.
        EXPECT_TRUE(bitmap.CreateDIBSection(w, bottomUp ? h : -h, bpp));
        dc.CreateCompatibleDC();
        dc.SelectObject(&bitmap);
        // Filling also sets the context's background colour, so a new Canvas starts with a white
        // one.
        dc.FillSolidRect(0, 0, w, h, kWhite);
    }
    // Every pixel that is not white, in row order.
    std::vector<POINT> Marked() {
        std::vector<POINT> out;
        const PixelTarget t = bitmap.Target();
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                if (t.Get(x, y) != 0xFFFFFFu) out.push_back({x, y});
        return out;
    }
};

// Puts points in the row order Marked() returns, so the tables can list pixels in any convenient
// order.
std::vector<POINT> Sorted(std::vector<POINT> v) {
    std::sort(v.begin(), v.end(), [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return v;
}

struct LineCase {
    const char* what;
    int width;
    POINT from, to;
    std::vector<POINT> pixels;
};

// When a line passes exactly between two pixels, the rule depends on its slope and not on the
// drawing direction. From (0,0) to (4,2), y is 0.5 at x = 1 and goes down to 1, and 1.5 at x = 3
// goes to 2. From (0,0) to (2,4), x is 0.5 at y = 1 and goes left to 0. Drawn backwards, a line
// has the same inner pixels and only the omitted end changes. Wide pens stamp a square: width 2
// covers p - 1 to p, width 4 covers p - 2 to p + 1.
TEST(DcLines, LineToLeavesOutItsEndPixelAndRoundsHalvesByTheFixedRule) {
    const LineCase cases[] = {
        {"horizontal", 1, {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"horizontal backwards", 1, {5, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"vertical", 1, {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
        {"diagonal", 1, {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {"single step", 1, {7, 7}, {8, 7}, {{7, 7}}},
        {"zero length draws nothing", 1, {4, 4}, {4, 4}, {}},
        {"shallow, halves go down", 1, {0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {"shallow backwards, same inner pixels", 1, {4, 2}, {0, 0}, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"shallow rising, halves go down", 1, {0, 2}, {4, 0}, {{0, 2}, {1, 2}, {2, 1}, {3, 1}}},
        {"steep to the right, halves go left", 1, {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"steep to the left, halves go right", 1, {2, 0}, {0, 4}, {{2, 0}, {2, 1}, {1, 2}, {1, 3}}},
        {"steep to the left backwards", 1, {0, 4}, {2, 0}, {{2, 1}, {1, 2}, {1, 3}, {0, 4}}},
        {"one in five", 1, {0, 0}, {5, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {"wide 2: squares up and left of each pixel", 2, {2, 2}, {5, 2},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"wide 4: end left out", 4, {4, 4}, {4, 6},
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4},
          {2, 5}, {3, 5}, {4, 5}, {5, 5}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}},
    };
    for (const LineCase& c : cases) {
        Canvas canvas(10, 10);
        CPen pen(PS_SOLID, c.width, kBlack);
        canvas.dc.SelectObject(&pen);
        canvas.dc.MoveTo(c.from);
        canvas.dc.LineTo(c.to);
        // The position moves to the end point although that pixel is not drawn, so a following
        // LineTo starts there and fills it in.
        EXPECT_EQ(canvas.dc.GetCurrentPosition(), c.to) << c.what;
        const std::vector<POINT> got = canvas.Marked();
        EXPECT_EQ(got, Sorted(c.pixels)) << c.what;
    }
}

TEST(DcLines, PolylineCoversEveryCornerButTheLastPointAndKeepsThePosition) {
    Canvas canvas(8, 8);
    canvas.dc.SelectObject(GetStockPen(BLACK_PEN));
    // A position away from the polyline, so the last check can tell whether Polyline moved it.
    canvas.dc.MoveTo(6, 6);
    const POINT open[] = {{1, 1}, {4, 1}, {4, 3}};
    EXPECT_TRUE(canvas.dc.Polyline(open, 3));
    // The corner (4,1) is left out by the first segment and drawn by the second as its start. Only
    // (4,3), the end of the whole line, stays white.
    EXPECT_EQ(canvas.Marked(), (std::vector<POINT>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}));
    EXPECT_EQ(canvas.dc.GetCurrentPosition(), (POINT{6, 6}));

    Canvas null(8, 8);
    null.dc.SelectObject(GetStockPen(NULL_PEN));
    null.dc.MoveTo(0, 0);
    null.dc.LineTo(7, 7);
    EXPECT_TRUE(null.Marked().empty());
}

TEST(DcFills, RectanglesExcludeTheirRightColumnAndBottomRow) {
    Canvas canvas(8, 8);
    const RECT r{1, 2, 4, 5};
    canvas.dc.FillSolidRect(&r, kBlack);
    EXPECT_EQ(canvas.dc.GetBkColor(), kBlack);  // painted through the background colour
    std::vector<POINT> want;
    for (int y = 2; y < 5; ++y)
        for (int x = 1; x < 4; ++x) want.push_back({x, y});
    EXPECT_EQ(canvas.Marked(), want);

    Canvas frame(8, 8);
    CBrush brush(kBlack);
    const RECT f{1, 1, 5, 4};
    frame.dc.FrameRect(&f, &brush);
    // The frame is one pixel wide and lies inside the rectangle: columns 1 to 4 and rows 1 to 3,
    // which leaves (2,2) and (3,2) white.
    EXPECT_EQ(frame.Marked(), (std::vector<POINT>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3},
                                                  {3, 3}, {4, 3}}));

    Canvas hollow(8, 8);
    // A null brush must paint nothing at all, neither white nor the background colour.
    hollow.dc.FillRect(&f, GetStockBrush(NULL_BRUSH));
    hollow.dc.FrameRect(&f, GetStockBrush(NULL_BRUSH));
    EXPECT_TRUE(hollow.Marked().empty());
}

TEST(DcFills, RectangleOutlinesWithThePenAndShrinksWithTheNullPen) {
    // Pen outline, null brush: the same pixels as FrameRect.
    Canvas outline(8, 8);
    outline.dc.SelectObject(GetStockBrush(NULL_BRUSH));
    // No pen is selected here, so the outline comes from the context's default black pen.
    outline.dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(outline.Marked(), (std::vector<POINT>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3},
                                                    {3, 3}, {4, 3}}));
    // Reversed corners are put in order.
    Canvas reversed(8, 8);
    reversed.dc.SelectObject(GetStockBrush(NULL_BRUSH));
    reversed.dc.Rectangle(5, 4, 1, 1);
    EXPECT_EQ(reversed.Marked(), outline.Marked());

    // Null pen, black brush: one pixel less on the right and at the bottom.
    Canvas filled(8, 8);
    filled.dc.SelectObject(GetStockPen(NULL_PEN));
    filled.dc.SelectObject(GetStockBrush(BLACK_BRUSH));
    // With a pen this rectangle would cover columns and rows 1 to 3. Without one only 1 and 2 are
    // filled, so the result is 2 x 2.
    filled.dc.Rectangle(1, 1, 4, 4);
    EXPECT_EQ(filled.Marked(), (std::vector<POINT>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));

    // Pen and brush: outline with the pen, inside with the brush.
    Canvas both(8, 8);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    both.dc.SelectObject(&red);
    both.dc.SelectObject(GetStockBrush(BLACK_BRUSH));
    // The outline runs along 0 and 3 and the brush fills 1 and 2. The pixel (4,4) is on the
    // excluded edge and stays white.
    both.dc.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(both.dc.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(both.dc.GetPixel(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(both.dc.GetPixel(1, 2), kBlack);
    EXPECT_EQ(both.dc.GetPixel(4, 4), kWhite);
}

TEST(DcState, ViewportOriginMovesDrawingAndClipBoxIsLogical) {
    Canvas canvas(20, 20);
    EXPECT_EQ(canvas.dc.SetViewportOrg(-10, -4), (POINT{0, 0}));
    // Both calls return the origin as it was before. The offset adds to it: -10 + 2 = -8 and -4 +
    // 1 = -3.
    EXPECT_EQ(canvas.dc.OffsetViewportOrg(2, 1), (POINT{-10, -4}));
    EXPECT_EQ(canvas.dc.GetViewportOrg(), (POINT{-8, -3}));
    // Device coordinates are logical plus origin: 10 - 8 = 2 and 5 - 3 = 2.
    canvas.dc.SetPixel(10, 5, kBlack);  // device (2, 2)
    EXPECT_EQ(canvas.Marked(), (std::vector<POINT>{{2, 2}}));

    RECT box;
    EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{8, 3, 28, 23}));  // the whole bitmap, in logical terms
    // The rectangle is logical and becomes device (2,2) at its top left. Its far corner lies
    // beyond the bitmap, so the right and bottom edges stay where they were.
    EXPECT_EQ(canvas.dc.IntersectClipRect(10, 5, 100, 100), SIMPLEREGION);
    canvas.dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT{10, 5, 28, 23}));
    // The clip is held in device pixels: moving the origin moves it in logical terms.
    canvas.dc.SetViewportOrg(0, 0);
    canvas.dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT{2, 2, 20, 20}));
    // The clip is now 2 to 20 both ways. The first rectangle reaches pixel (2,2); the second ends
    // at the exclusive edge x = 2 and misses it. The third is the first with its corners exchanged
    // and must count as visible too.
    const RECT visible{0, 0, 3, 3}, hidden{0, 0, 2, 20}, reversed{3, 3, 0, 0};
    EXPECT_TRUE(canvas.dc.RectVisible(&visible));
    EXPECT_FALSE(canvas.dc.RectVisible(&hidden));
    EXPECT_TRUE(canvas.dc.RectVisible(&reversed));
    // Intersecting can only shrink the clip. Once it is empty, drawing fails until
    // SelectClipRgn(nullptr) drops it and the whole bitmap is open again.
    EXPECT_EQ(canvas.dc.IntersectClipRect(0, 0, 2, 2), NULLREGION);
    EXPECT_EQ(canvas.dc.GetClipBox(&box), NULLREGION);
    EXPECT_EQ(box, (RECT{}));
    EXPECT_EQ(canvas.dc.SetPixel(5, 5, kBlack), CLR_INVALID);
    canvas.dc.SelectClipRgn(nullptr);
    canvas.dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
}

TEST(DcState, ClippingCutsEveryPrimitive) {
    Canvas canvas(12, 12);
    canvas.dc.IntersectClipRect(3, 3, 6, 6);
    CPen wide(PS_SOLID, 4, kBlack);
    canvas.dc.SelectObject(&wide);
    canvas.dc.MoveTo(-100, 4);
    canvas.dc.LineTo(100, 4);
    // Nearly black but not white, so Marked() counts the pixels. Each primitive here would cover
    // far more than the clip if it were not cut.
    canvas.dc.FillSolidRect(0, 0, 12, 12, RGB(1, 1, 1));
    canvas.dc.SelectObject(GetStockBrush(BLACK_BRUSH));
    canvas.dc.Rectangle(-5, -5, 20, 20);
    for (const POINT& p : canvas.Marked()) {
        EXPECT_GE(p.x, 3);
        EXPECT_LT(p.x, 6);
        EXPECT_GE(p.y, 3);
        EXPECT_LT(p.y, 6);
    }
    // The clip holds 3 x 3 pixels. The count makes sure that they were all painted, since the loop
    // above would also pass on an untouched canvas.
    EXPECT_EQ(canvas.Marked().size(), 9u);
}

TEST(DcState, RestoreDcReturnsToTheSavedStateAtAnyDepth) {
    Canvas canvas(10, 10);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    canvas.dc.SetTextColor(RGB(1, 2, 3));
    // SaveDC returns the depth of the saved state, counted from 1. RestoreDC takes either that
    // number or a negative one relative to the latest save.
    const int first = canvas.dc.SaveDC();
    EXPECT_EQ(first, 1);
    canvas.dc.SelectObject(&red);
    canvas.dc.SetViewportOrg(3, 3);
    canvas.dc.IntersectClipRect(0, 0, 2, 2);
    canvas.dc.SetBkMode(TRANSPARENT);
    canvas.dc.SetTextAlign(TA_CENTER);
    canvas.dc.MoveTo(4, 4);
    EXPECT_EQ(canvas.dc.SaveDC(), 2);
    canvas.dc.SetTextColor(RGB(9, 9, 9));
    canvas.dc.SetViewportOrg(5, 5);
    // Goes back to the second save, which already held the red pen, the moved origin and the clip.
    // The text colour had been set before both saves, so it is the first one again.
    EXPECT_TRUE(canvas.dc.RestoreDC(-1));
    EXPECT_EQ(canvas.dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(canvas.dc.GetViewportOrg(), (POINT{3, 3}));
    EXPECT_EQ(canvas.dc.GetCurrentPen(), &red);
    EXPECT_EQ(canvas.dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(canvas.dc.GetTextAlign(), TA_CENTER);
    EXPECT_EQ(canvas.dc.GetCurrentPosition(), (POINT{4, 4}));
    // Names the level directly. This undoes all changes made after the first save, back to the
    // default pen, origin and clip.
    EXPECT_TRUE(canvas.dc.RestoreDC(first));
    EXPECT_EQ(canvas.dc.GetCurrentPen(), GetStockPen(BLACK_PEN));
    EXPECT_EQ(canvas.dc.GetViewportOrg(), (POINT{0, 0}));
    EXPECT_EQ(canvas.dc.GetBkMode(), OPAQUE);
    RECT box;
    canvas.dc.GetClipBox(&box);
    EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
    // Restoring removes the saved state, so the stack is empty now and even a relative restore
    // must fail.
    EXPECT_FALSE(canvas.dc.RestoreDC(-1));  // nothing left to restore
    EXPECT_FALSE(canvas.dc.RestoreDC(0));
}

TEST(DcState, NothingSelectedDrawsNothingAndGetPixelOutsideIsInvalid) {
    CDC dc;
    dc.CreateCompatibleDC();
    // Without a bitmap there is nothing to draw on. These calls must simply return.
    dc.FillSolidRect(0, 0, 10, 10, kBlack);
    dc.LineTo(5, 5);
    EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
    Canvas canvas(4, 4);
    EXPECT_EQ(canvas.dc.GetPixel(4, 0), CLR_INVALID);
    EXPECT_EQ(canvas.dc.GetPixel(-1, 0), CLR_INVALID);
    EXPECT_EQ(canvas.dc.SetPixel(INT32_MAX, INT32_MIN, kBlack), CLR_INVALID);
    canvas.dc.SetViewportOrg(INT32_MAX, INT32_MAX);
    // Logical plus origin is about twice INT32_MAX here. The sum does not fit 32 bits and must
    // still be recognised as outside the bitmap.
    EXPECT_EQ(canvas.dc.SetPixel(INT32_MAX, INT32_MAX, kBlack), CLR_INVALID);
    EXPECT_TRUE(canvas.Marked().empty());
}

TEST(DcBitmaps, DibSectionsLayTheirRowsOutAsWindowsDoes) {
    // 32 bits, positive height: bottom-up, the top row last in memory.
    Canvas up(3, 2, 32, true);
    up.dc.SetPixel(0, 0, RGB(0x11, 0x22, 0x33));
    const uint32_t* words = static_cast<const uint32_t*>(up.bitmap.GetBits());
    EXPECT_EQ(up.bitmap.GetStride(), 12);
    // A row is 3 words of 4 bytes. Stored bottom-up, the top row of the two is the second in
    // memory and starts at word 3.
    EXPECT_EQ(words[3], 0x00112233u);
    EXPECT_EQ(up.bitmap.View().Pixel(0, 0), 0x00112233u);

    // 24 bits: blue, green, red bytes, rows padded to 4 bytes.
    Canvas rgb(3, 2, 24, true);
    EXPECT_EQ(rgb.bitmap.GetStride(), 12);
    // The bottom row comes first in memory, and the third pixel starts at byte 2 * 3 = 6. The 9
    // bytes of a row are padded to 12.
    rgb.dc.SetPixel(2, 1, RGB(0x11, 0x22, 0x33));
    const uint8_t* bytes = static_cast<const uint8_t*>(rgb.bitmap.GetBits());
    EXPECT_EQ(bytes[6], 0x33);
    EXPECT_EQ(bytes[7], 0x22);
    EXPECT_EQ(bytes[8], 0x11);
    EXPECT_EQ(rgb.dc.GetPixel(2, 1), RGB(0x11, 0x22, 0x33));
    EXPECT_TRUE(rgb.bitmap.View().Empty());  // not a 32-bit surface

    // Monochrome: rows padded to 16 bits, the leftmost pixel in the top bit, 1 white.
    CBitmap mono;
    // Nine pixels need two bytes per row, and here the top row comes first. 0x80 sets the leftmost
    // pixel of row 0, and 0x01 sets pixel 7 of row 1.
    const uint8_t bits[] = {0x80, 0x00, 0x01, 0x00};
    ASSERT_TRUE(mono.CreateBitmap(9, 2, 1, 1, bits));
    EXPECT_EQ(mono.GetStride(), 2);
    EXPECT_EQ(mono.Target().Get(0, 0), 0xFFFFFFu);
    EXPECT_EQ(mono.Target().Get(1, 0), 0u);
    EXPECT_EQ(mono.Target().Get(7, 1), 0xFFFFFFu);

    CBitmap bad;
    // Refused in turn: an unsupported depth, an empty width, a size of 40 billion bytes that
    // 32-bit arithmetic would get wrong, and a bitmap with 8 bits per pixel.
    EXPECT_FALSE(bad.CreateDIBSection(4, 4, 16));
    EXPECT_FALSE(bad.CreateDIBSection(0, 4, 32));
    EXPECT_FALSE(bad.CreateDIBSection(100000, 100000, 32));
    EXPECT_FALSE(bad.CreateBitmap(4, 4, 1, 8, nullptr));
}

TEST(DcBlit, SrcCopyAndSrcAndBetweenColourSurfaces) {
    // The source is bottom-up and the destination top-down, so a copy that ignored the row order
    // would turn the picture upside down.
    Canvas src(4, 4, 32, true);
    src.dc.FillSolidRect(0, 0, 4, 4, RGB(0xF0, 0x0F, 0xFF));
    src.dc.SetPixel(1, 1, RGB(1, 2, 3));
    Canvas dst(6, 6);
    EXPECT_TRUE(dst.dc.BitBlt(2, 2, 2, 2, &src.dc, 1, 1, SRCCOPY));
    EXPECT_EQ(dst.dc.GetPixel(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(dst.dc.GetPixel(3, 3), RGB(0xF0, 0x0F, 0xFF));
    EXPECT_EQ(dst.dc.GetPixel(4, 4), kWhite);
    dst.dc.FillSolidRect(0, 0, 6, 6, RGB(0x3C, 0x3C, 0x3C));
    EXPECT_TRUE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, SRCAND));
    // Each channel is ANDed on its own: 0x3C with 0xF0 gives 0x30, with 0x0F gives 0x0C, and with
    // 0xFF stays 0x3C.
    EXPECT_EQ(dst.dc.GetPixel(0, 0), RGB(0x30, 0x0C, 0x3C));
    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00660046u));  // SRCINVERT is not offered
    // Within one surface, overlapping.
    Canvas self(5, 1);
    for (int x = 0; x < 5; ++x) self.dc.SetPixel(x, 0, RGB(uint8_t(x), 0, 0));
    // Shifts the row right by one over itself. Copying from left to right without a buffer would
    // overwrite pixels before reading them and spread pixel 0 across the row. The expected reds
    // are 0, 0, 1, 2, 3.
    self.dc.BitBlt(1, 0, 4, 1, &self.dc, 0, 0, SRCCOPY);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(self.dc.GetPixel(x, 0), RGB(uint8_t(x - 1), 0, 0));
}

TEST(DcBlit, MonochromeMasksTurnPixelsWithTransparencyBlack) {
    // A 24-bit image and a mask white where the image is transparent, ANDed
    // in through a context whose background is black and text white.
    Canvas image(3, 1, 24, true);
    image.dc.SetPixel(0, 0, RGB(10, 20, 30));
    image.dc.SetPixel(1, 0, RGB(40, 50, 60));
    image.dc.SetPixel(2, 0, RGB(70, 80, 90));
    CBitmap mask;
    // Created without initial bits; the checks below expect the pixels that are not set to read
    // black.
    ASSERT_TRUE(mask.CreateBitmap(3, 1, 1, 1, nullptr));
    CDC maskDc;
    maskDc.CreateCompatibleDC();
    maskDc.SelectObject(&mask);
    maskDc.SetPixel(1, 0, kWhite);
    EXPECT_EQ(maskDc.GetPixel(1, 0), kWhite);
    EXPECT_EQ(maskDc.GetPixel(0, 0), kBlack);
    // When a monochrome source is copied to colour, its white pixels take the destination's
    // background colour and its black ones the text colour. White in the mask thus becomes black,
    // and AND clears the pixel; black becomes white, and AND keeps it. With the two colours
    // exchanged the mask would work the other way round.
    image.dc.SetBkColor(kBlack);
    image.dc.SetTextColor(kWhite);
    EXPECT_TRUE(image.dc.BitBlt(0, 0, 3, 1, &maskDc, 0, 0, SRCAND));
    EXPECT_EQ(image.dc.GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(image.dc.GetPixel(1, 0), kBlack);
    EXPECT_EQ(image.dc.GetPixel(2, 0), RGB(70, 80, 90));

    // Colour to monochrome: the source's background colour gives white.
    Canvas colour(2, 1);
    colour.dc.SetPixel(0, 0, RGB(5, 5, 5));
    colour.dc.SetBkColor(RGB(5, 5, 5));
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(2, 1, 1, 1, nullptr));
    CDC targetDc;
    targetDc.SelectObject(&target);
    EXPECT_TRUE(targetDc.BitBlt(0, 0, 2, 1, &colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(targetDc.GetPixel(0, 0), kWhite);
    // This pixel is white in the source but turns black, because only a match with the source's
    // background colour gives white, not brightness.
    EXPECT_EQ(targetDc.GetPixel(1, 0), kBlack);
}

// x, y, w and h describe the destination in logical units; xs and ys are the source start;
// viewport is the destination's origin.
struct HostileBlit {
    const char* what;
    int x, y, w, h, xs, ys;
    POINT viewport;
};

TEST(DcBlit, HostileRectanglesAreCutToTheSourceAndTheDestination) {
    const HostileBlit cases[] = {
        {"huge extent", 0, 0, INT32_MAX, INT32_MAX, 0, 0, {0, 0}},
        {"negative destination", -3, -3, 8, 8, 0, 0, {0, 0}},
        {"negative source", 0, 0, 8, 8, -5, -2, {0, 0}},
        {"source far outside", 0, 0, 8, 8, INT32_MIN, INT32_MAX, {0, 0}},
        {"destination far outside", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, {0, 0}},
        {"origin overflowing", INT32_MAX, INT32_MAX, 10, 10, 0, 0, {INT32_MAX, INT32_MAX}},
        {"origin pulling back", INT32_MAX - 2, 0, 10, 10, 0, 0, {INT32_MIN + 1, 0}},
        {"negative extent", 4, 4, -8, -8, 0, 0, {0, 0}},
        {"mostly outside", 5, 5, 100, 100, 3, 3, {0, 0}},
    };
    for (const HostileBlit& c : cases) {
        // Guard words around both stores catch any write outside them.
        Canvas src(4, 4, 32, true);
        src.dc.FillSolidRect(0, 0, 4, 4, kBlack);
        // One guard word before and one after the 6 x 6 pixels. The view starts at the second word
        // with a stride of 6, so a write just past either end changes a guard.
        std::vector<uint32_t> store(2 + 6 * 6, 0xDEADBEEFu);
        SurfaceView view{store.data() + 1, 6, 6, 6, false};
        CDC dst;
        dst.SelectSurface(view);
        dst.FillSolidRect(0, 0, 6, 6, kWhite);
        // Set only after the white fill, which would otherwise be moved away from the surface.
        dst.SetViewportOrg(c.viewport);
        dst.BitBlt(c.x, c.y, c.w, c.h, &src.dc, c.xs, c.ys, SRCCOPY);
        // Repeats each case with the second raster operation, so both ways of combining pixels
        // face the same rectangles.
        dst.BitBlt(c.x, c.y, c.w, c.h, &src.dc, c.xs, c.ys, SRCAND);
        EXPECT_EQ(store.front(), 0xDEADBEEFu) << c.what;
        EXPECT_EQ(store.back(), 0xDEADBEEFu) << c.what;
    }
    // The cut keeps source and destination in step.
    // Source columns 1 to 3 land on destination columns -2 to 0... all but
    // one off the destination; with the source starting one further left
    // nothing is left at all.
    EXPECT_TRUE(ClampBlit(RECT{0, 0, 6, 6}, -3, 2, 4, 4, 1, -1, 8, 8).Empty());
    // The source is 4 x 4 and read from (1,-1), and the extent is 8 x 8. One column is off the
    // destination on the left, so dx becomes 0 and sx becomes 2, which leaves source columns 2 and
    // 3. One row is above the source, so sy becomes 0 and dy becomes 3, which leaves the three
    // rows down to the clip edge at 6.
    const BlitRect c = ClampBlit(RECT{0, 0, 6, 6}, -1, 2, 4, 4, 1, -1, 8, 8);
    EXPECT_EQ((std::vector<int>{c.dx, c.dy, c.sx, c.sy, c.w, c.h}), (std::vector<int>{0, 3, 2, 0, 2, 3}));
}

TEST(DcBlit, DrawTargetHandsTheTextLayerPixelsClipAndState) {
    Canvas canvas(8, 8);
    canvas.dc.SetViewportOrg(-2, -2);
    canvas.dc.IntersectClipRect(0, 0, 100, 3);
    canvas.dc.SetTextColor(RGB(1, 2, 3));
    canvas.dc.SetBkMode(TRANSPARENT);
    DcDrawTarget t;
    ASSERT_TRUE(canvas.dc.GetDrawTarget(&t));
    // The target points at the bitmap's own memory, so what the text layer draws lands in the
    // bitmap without a copy back.
    EXPECT_EQ(t.pixels.bits, static_cast<uint8_t*>(canvas.bitmap.GetBits()));
    // The clip is handed over in device pixels: 0 to 100 and 0 to 3 move by -2 and are cut to the
    // bitmap, leaving 0 to 8 and 0 to 1. The origin is passed separately and must be applied to
    // text positions, not to this clip again.
    EXPECT_EQ(t.clip, (RECT{0, 0, 8, 1}));
    EXPECT_EQ(t.viewportOrg, (POINT{-2, -2}));
    EXPECT_EQ(t.textColor, RGB(1, 2, 3));
    EXPECT_EQ(t.bkMode, TRANSPARENT);
    EXPECT_FALSE(canvas.dc.SelectedSurface().Empty());
}

}  // namespace
