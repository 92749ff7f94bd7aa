// Drawing checked against golden images (see support/golden.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kMark = RGB(255, 220, 0);  // end points that lines must leave alone

// Lines in all eight directions from a centre, each end pre-marked: the
// marks must survive, since lines leave out their end pixel.
void Star(CDC& dc, int cx, int cy, int r) {
    const POINT ends[] = {{cx + r, cy}, {cx + r, cy + r / 2}, {cx + r / 2, cy + r}, {cx, cy + r},
                          {cx - r / 2, cy + r}, {cx - r, cy + r / 2}, {cx - r, cy}, {cx - r, cy - r / 2},
                          {cx - r / 2, cy - r}, {cx, cy - r}, {cx + r / 2, cy - r}, {cx + r, cy - r / 2}};
    for (const POINT& e : ends) {
        dc.SetPixel(e.x, e.y, kMark);
        dc.MoveTo(cx, cy);
        dc.LineTo(e);
    }
}

TEST(GoldenImages, DrawingPrimitivesAtTheirPixelConventions) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateDIBSection(64, -48, 32));
    CDC dc;
    dc.CreateCompatibleDC();
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 64, 48, kWhite);

    // Fills and frames: a 6 x 4 fill, a frame round the same rectangle one
    // pixel further out, a pen rectangle with the null brush and a brush
    // rectangle with the null pen (one pixel smaller).
    dc.FillSolidRect(3, 3, 6, 4, RGB(0, 0, 255));
    CBrush red(RGB(255, 0, 0));
    const RECT frame{2, 2, 10, 8};
    dc.FrameRect(&frame, &red);
    dc.SelectObject(GetStockBrush(NULL_BRUSH));
    dc.Rectangle(12, 2, 20, 8);
    dc.SelectObject(GetStockPen(NULL_PEN));
    dc.SelectObject(GetStockBrush(BLACK_BRUSH));
    dc.Rectangle(22, 2, 30, 8);
    CPen green(PS_SOLID, 1, RGB(0, 160, 0));
    CBrush grey(RGB(200, 200, 200));
    dc.SelectObject(&green);
    dc.SelectObject(&grey);
    dc.Rectangle(32, 2, 40, 8);

    // Lines: a star of 1-pixel lines, a 2- and a 4-pixel pen.
    dc.SelectObject(GetStockPen(BLACK_PEN));
    Star(dc, 12, 24, 8);
    CPen two(PS_SOLID, 2, RGB(128, 0, 128)), four(PS_SOLID, 4, RGB(0, 128, 128));
    dc.SelectObject(&two);
    dc.SetPixel(60, 12, kMark);
    dc.MoveTo(44, 12);
    dc.LineTo(60, 12);
    dc.SetPixel(58, 30, kMark);
    dc.MoveTo(44, 18);
    dc.LineTo(58, 30);
    dc.SelectObject(&four);
    dc.MoveTo(28, 14);
    dc.LineTo(28, 30);
    const POINT zigzag[] = {{34, 40}, {40, 34}, {46, 40}, {52, 34}};
    dc.SelectObject(GetStockPen(BLACK_PEN));
    dc.Polyline(zigzag, 4);

    // Clipping and the viewport: a star drawn with its centre moved and cut
    // to a 10 x 8 window, whose corners are marked outside the clip.
    dc.SaveDC();
    dc.SetViewportOrg(50, 40);
    dc.IntersectClipRect(-5, -4, 5, 4);
    Star(dc, 0, 0, 7);
    dc.RestoreDC(-1);
    for (POINT p : {POINT{44, 35}, POINT{55, 35}, POINT{44, 44}, POINT{55, 44}}) dc.SetPixel(p.x, p.y, RGB(255, 0, 0));

    EXPECT_TRUE(MatchesGolden(bitmap.View(), "primitives"));
}

// A scene that straddles the tile borders at x = 128 and 256, y = 128.
void DrawScene(CDC& dc, CDC& image) {
    dc.FillSolidRect(0, 0, 300, 200, RGB(230, 230, 240));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen wide(PS_SOLID, 4, RGB(200, 0, 0));
    dc.SelectObject(&pen);
    for (int i = 0; i < 6; ++i) {
        dc.MoveTo(100 + i * 7, 10);
        dc.LineTo(160 + i * 29, 190);  // slopes through both seams
    }
    dc.MoveTo(5, 127);
    dc.LineTo(295, 129);
    dc.SelectObject(&wide);
    dc.MoveTo(250, 20);
    dc.LineTo(262, 150);
    CBrush fill(RGB(40, 120, 220));
    dc.SelectObject(&fill);
    dc.SelectObject(&pen);
    dc.Rectangle(120, 120, 137, 136);
    const RECT frame{250, 100, 263, 140};
    CBrush frameBrush(RGB(0, 150, 0));
    dc.FrameRect(&frame, &frameBrush);
    // The image, over the corner where four tiles meet.
    dc.BitBlt(108, 110, 40, 30, &image, 0, 0, SRCCOPY);
    // And again, cut by the right edge of the picture.
    dc.BitBlt(280, 180, 40, 30, &image, 0, 0, SRCCOPY);
}

// Paints the update rectangle tile by tile: tiles start at the update's
// corner rounded down to a multiple of 4 and step by 128; each is cleared,
// drawn with the viewport moved to its corner and the clip cut to the
// update, and copied to the screen.
void PaintTiled(CDC& screen, CDC& tileDc, CBitmap& tile, const RECT& u, CDC& image) {
    for (int y = u.top / 4 * 4; y < u.bottom; y += 128) {
        for (int x = u.left / 4 * 4; x < u.right; x += 128) {
            std::memset(tile.GetBits(), 0, 128 * 128 * 4);
            const POINT old = tileDc.OffsetViewportOrg(-x, -y);
            const int w = std::min(128, int(u.right) - x), h = std::min(128, int(u.bottom) - y);
            tileDc.SelectClipRgn(nullptr);
            tileDc.IntersectClipRect(std::max(x, int(u.left)), std::max(y, int(u.top)), x + w, y + h);
            DrawScene(tileDc, image);
            screen.SaveDC();
            screen.IntersectClipRect(std::max(x, int(u.left)), std::max(y, int(u.top)), x + w, y + h);
            screen.BitBlt(x, y, w, h, &tileDc, x, y, SRCCOPY);
            screen.RestoreDC(-1);
            tileDc.SetViewportOrg(old);
        }
    }
}

TEST(GoldenImages, ABlitOverTheTileSeamsMatchesTheWholePicture) {
    // The image: a bottom-up 24-bit gradient with a dark border.
    CBitmap imageBits;
    ASSERT_TRUE(imageBits.CreateDIBSection(40, 30, 24));
    CDC image;
    image.SelectObject(&imageBits);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image.SetPixel(x, y, RGB(uint8_t(x * 6), uint8_t(y * 8), uint8_t(255 - x * 3)));
    CBrush dark(RGB(20, 20, 20));
    const RECT border{0, 0, 40, 30};
    image.FrameRect(&border, &dark);

    // In one piece.
    CBitmap whole;
    ASSERT_TRUE(whole.CreateDIBSection(300, -200, 32));
    CDC wholeDc;
    wholeDc.SelectObject(&whole);
    DrawScene(wholeDc, image);

    // Tile by tile, through a 128 x 128 bottom-up tile, for the whole
    // picture and for update rectangles that start inside a tile or lie
    // across a seam; outside the update nothing may change.
    CBitmap tile;
    ASSERT_TRUE(tile.CreateDIBSection(128, 128, 32));
    CDC tileDc;
    tileDc.SelectObject(&tile);
    CBitmap screen;
    ASSERT_TRUE(screen.CreateDIBSection(300, -200, 32));
    CDC screenDc;
    screenDc.SelectObject(&screen);
    const RECT updates[] = {{130, 7, 300, 60}, {3, 126, 260, 131}, {127, 127, 129, 129}, {0, 0, 300, 200}};
    for (const RECT& update : updates) {
        constexpr COLORREF kUntouched = RGB(1, 2, 3);
        screenDc.FillSolidRect(0, 0, 300, 200, kUntouched);
        PaintTiled(screenDc, tileDc, tile, update, image);
        int differing = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const bool inside = PtInRect(&update, {x, y});
                const uint32_t want = inside ? whole.View().Pixel(x, y) : PixelFromColorref(kUntouched);
                differing += screen.View().Pixel(x, y) != want;
            }
        }
        EXPECT_EQ(differing, 0) << update.left << "," << update.top << "," << update.right << "," << update.bottom;
    }
    EXPECT_TRUE(MatchesGolden(screen.View(), "tile_seam"));
}

}  // namespace
