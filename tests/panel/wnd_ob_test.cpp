/*
 * Checks that panel windows paint in tiles without visible seams, stack and place their windows as
 * the element tree says, and hand input to the right element. Helper elements log their calls or
 * draw known pixels, which are compared with values worked out by hand. Where a screen is needed,
 * a tree is built under a Panel's root, created and opened; painting then happens in Compose, and
 * a later change needs InvalidateRect and another Compose. The last test paints straight into a
 * guarded buffer instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel_window.h"
#include "panel/sys_colors.h"
#include "panel/wnd_ob.h"
#include "panel_fixtures.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_font.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "tests/platform/gfx/support/golden.h"

using namespace panel_test;

namespace {

const uint32_t kWindowPixel = PixelFromColorref(panel::GetSysColor(panel::COLOR_WINDOW));

// Paints the window colour over its clip, then logs the clip box and the
// viewport origin it was given.
class BackgroundProbe : public TestPaint {
public:
    using TestPaint::TestPaint;
    void Paint(CDC* dc) override {
        panel::FillWindowBackground(dc);
        RECT c;
        dc->GetClipBox(&c);
        // Both vectors gain one entry per Paint call, and Paint runs once per tile, so entries
        // with the same index describe the same tile.
        clips.push_back(c);
        origins.push_back(dc->GetViewportOrg());
    }
    std::vector<RECT> clips;
    std::vector<POINT> origins;
};

// An image whose pixels encode their own coordinates, copied with BitBlt.
class ImageElement : public TestPaint {
public:
    // Pixel (27, 10) holds 27 * 4 = 0x6C and 10 * 4 = 0x28 above the fixed 0x40, so 0x6C2840. A
    // copy shifted by one pixel gives another value there.
    ImageElement(RECT r, int w, int h) : TestPaint("image", r) {
        image.CreateDIBSection(w, h, 32);
        const SurfaceView v = image.View();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v.SetPixel(x, y, uint32_t((x * 4) << 16 | (y * 4) << 8 | 0x40));
    }
    // Draws the whole client area each time. The origin and clip of the dc decide which part
    // lands, so the same code serves a tile and a full-size surface.
    void Paint(CDC* dc) override {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        mem.SelectObject(&image);
        RECT c;
        GetClientArea(&c);
        dc->BitBlt(0, 0, c.right, c.bottom, &mem, 0, 0, SRCCOPY);
    }
    CBitmap image;
};

// The same image drawn with the direct-pixel blitter, a line and a text.
class DirectElement : public TestPaint {
public:
    DirectElement(RECT r, CBitmap* image) : TestPaint("direct", r), image_(image) {
        LOGFONT lf;
        lf.lfHeight = -13;
        lf.SetFaceName("Arial");
        font_.CreateFontIndirect(&lf);
    }
    void Paint(CDC* dc) override {
        // Copies 40 x 40 pixels from (8, 8) in the image to (2, 2) in the element.
        panel::BlitPixels(dc, 2, 2, image_->View(), 8, 8, 40, 40);
        CPen pen(PS_SOLID, 1, RGB(200, 0, 0));
        const CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(0, 0);
        dc->LineTo(60, 45);
        // The pen is a local, so the old one goes back before it is destroyed. The font is a
        // member and may stay selected.
        dc->SelectObject(old);
        dc->SelectObject(&font_);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 120));
        dc->TextOut(4, 30, "Seam", -1);
    }

private:
    CBitmap* image_;
    CFont font_;
};

// A window-backed element whose window paints only its own colour.
class ColourWindow : public panel::CPanelWindow {
public:
    explicit ColourWindow(COLORREF c = RGB(0, 0, 0)) { SetBackgroundPixel(PixelFromColorref(c)); }
    void OnPaint(PaintContext&) override {}
};

// Counts presses and keys and names where the press was.
class Target : public TestPaint {
public:
    using TestPaint::TestPaint;
    void HandleLButtonDown(UINT flags, int x, int y) override {
        presses.push_back(POINT{x, y});
        TestPaint::HandleLButtonDown(flags, x, y);
    }
    void HandleKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
    bool IsFocusable() override { return true; }
    std::vector<POINT> presses;
    std::vector<UINT> keys;
};

// One editor: a window system, its driver and a root panel window.
struct Panel {
    // Declaration order matters: the driver refers to the system and the root window lives on its
    // desktop, so the system is built first and destroyed last.
    WindowSystem system{320, 240};
    HeadlessDriver driver{system};
    panel::CPanelWindow root;

    explicit Panel(RECT r = RECT{0, 0, 320, 240}) { root.SetRect(&r); }
    // Add children before calling this, because Open opens the tree as it stands and Compose then
    // does the first paint. A failed ASSERT leaves only this function, not the calling test.
    void Create() {
        ASSERT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        system.Compose();
    }
};

}  // namespace

TEST(TiledPainting, AnUpdateAreaIsPaintedInTilesFromMultiplesOfFourClippedToIt) {
    Panel p;
    BackgroundProbe probe{"probe", {0, 0, 320, 240}};
    p.root.AddChild(&probe, true);
    p.Create();
    probe.clips.clear();
    probe.origins.clear();

    // Left and top are rounded down to multiples of four, 130 to 128 and 7 to 4, and tiles of 128
    // pixels start there. The first spans x 128 to 256, the second goes on from 256, and both stay
    // clipped to the update area. Each viewport origin is the negated tile corner.
    RECT update{130, 7, 300, 60};
    p.root.InvalidateRect(&update, false);
    p.system.Compose();
    EXPECT_EQ(probe.clips, (std::vector<RECT>{{130, 7, 256, 60}, {256, 7, 300, 60}}));
    EXPECT_EQ(probe.origins, (std::vector<POINT>{{-128, -4}, {-256, -4}}));
}

TEST(TiledPainting, ABlitOverTheTileSeamsEqualsOneFullSizePaint) {
    Panel p;
    BackgroundProbe background{"background", {0, 0, 320, 240}};
    ImageElement image{{100, 90, 170, 160}, 80, 80};
    DirectElement direct{{110, 110, 175, 170}, &image.image};
    p.root.AddChild(&background, false);
    p.root.AddChild(&image, true);
    p.root.AddChild(&direct, true);  // in front of the image
    p.Create();
    // Painted again through an update area that starts off the tile grid.
    RECT update{97, 83, 301, 203};
    p.root.InvalidateRect(&update, false);
    p.system.Compose();

    Surface whole(320, 240, false, 0);
    CDC dc;
    dc.SelectSurface(whole.View());
    panel::DrawChildren(&p.root, &dc);
    const SurfaceView tiled = p.system.Surface();
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) differing += tiled.Pixel(x, y) != whole.View().Pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(tiled.Pixel(127, 100), image.image.View().Pixel(27, 10)) << "the image left of the seam";
    EXPECT_EQ(tiled.Pixel(128, 100), image.image.View().Pixel(28, 10)) << "the image right of the seam";
    // The direct element starts at (110, 110), so this is its pixel (17, 17), and the blit's
    // offset of 8 - 2 makes that image pixel (23, 23). The line and the text do not reach it.
    EXPECT_EQ(tiled.Pixel(127, 127), image.image.View().Pixel(23, 23)) << "the direct blit across four tiles";
    EXPECT_TRUE(MatchesGolden(tiled, "tile_seam_blit"));
}

TEST(TiledPainting, AreasNoElementCoversShowNoEarlierTile) {
    Panel p;
    TestPaint red{"red", {0, 0, 120, 120}};
    red.colour = RGB(255, 0, 0);
    p.root.AddChild(&red, true);
    p.Create();
    // The second tile of the row has nothing to paint at (200, 50): it must
    // not show the red the first tile left in the shared pixels.
    EXPECT_EQ(p.system.Surface().Pixel(60, 60), 0xFF0000u);
    // The second tile starts at x 128, so this is its pixel (72, 60), a place the first tile
    // painted red. A 0 shows that the tile is reset between uses.
    EXPECT_EQ(p.system.Surface().Pixel(200, 60), 0u);
}

TEST(TiledPainting, TheTileLivesWhileAWindowBackedElementDoes) {
    // The count is shared by the whole process, so an element left alive by an earlier test would
    // upset the checks that follow.
    ASSERT_EQ(panel::CWndOb::LivingCount(), 0);
    EXPECT_EQ(panel::CWndOb::CurrentTile(), nullptr);
    {
        panel::CPanelWindow a;
        CBitmap* tile = panel::CWndOb::CurrentTile();
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetWidth(), 128);
        EXPECT_EQ(tile->GetHeight(), 128);
        EXPECT_TRUE(tile->IsBottomUp());
        EXPECT_EQ(tile->GetBitsPerPixel(), 32);
        {
            panel::CPanelWindow b;
            EXPECT_EQ(panel::CWndOb::LivingCount(), 2);
        }
        EXPECT_NE(panel::CWndOb::CurrentTile(), nullptr);
    }
    EXPECT_EQ(panel::CWndOb::CurrentTile(), nullptr);
    panel::CPanelWindow again;
    EXPECT_NE(panel::CWndOb::CurrentTile(), nullptr);
}

TEST(WindowBackedPainting, WindowsPaintOverWindowlessSiblingsAndFollowTheirZOrder) {
    Panel p;
    TestPaint front{"front", {20, 20, 120, 120}};  // first in the list
    front.colour = RGB(255, 0, 0);
    ColourWindow green(RGB(0, 200, 0));
    ColourWindow blue(RGB(0, 0, 200));
    // Green and blue overlap from (100, 100) to (160, 160), so (130, 130) tells which window is on
    // top. Front and green overlap from (60, 60) to (120, 120), probed at (80, 80).
    RECT g{60, 60, 160, 160}, b{100, 100, 200, 200};
    green.SetRect(&g);
    blue.SetRect(&b);
    p.root.AddChild(&blue, true);
    p.root.AddChild(&green, true);
    p.root.AddChild(&front, true);
    ASSERT_TRUE(p.root.CreateIn(&p.system.Desktop(), 1));
    // The list reads front, green, blue, since adding with true puts a child in front. Creating
    // green before blue gives the windows that same order.
    ASSERT_TRUE(green.CreateIn(&p.root, 2));
    ASSERT_TRUE(blue.CreateIn(&p.root, 3));  // new child windows go to the bottom
    p.root.Open();
    p.system.Compose();
    auto at = [&](int x, int y) { return ColorrefFromPixel(p.system.Surface().Pixel(x, y)); };
    EXPECT_EQ(at(40, 40), RGB(255, 0, 0));
    EXPECT_EQ(at(80, 80), RGB(0, 200, 0)) << "a window over the windowless element in front of it";
    EXPECT_EQ(at(130, 130), RGB(0, 200, 0));

    blue.BringToFront();
    p.system.Compose();
    EXPECT_EQ(at(130, 130), RGB(0, 0, 200)) << "raised in the tree, raised among the windows";
    EXPECT_EQ(at(80, 80), RGB(0, 200, 0));
    blue.SendToBack();
    p.system.Compose();
    EXPECT_EQ(at(130, 130), RGB(0, 200, 0)) << "lowered";
}

TEST(WindowBackedInput, MessagesReachTheElementUnderThePointInTheWindowThatGotThem) {
    Panel p;
    Target outer{"outer", {0, 0, 320, 240}};
    ColourWindow child;
    RECT c{100, 50, 200, 150};
    child.SetRect(&c);
    Target inner{"inner", {10, 10, 60, 60}};
    child.AddChild(&inner, true);
    p.root.AddChild(&child, true);
    p.root.AddChild(&outer, false);
    ASSERT_TRUE(p.root.CreateIn(&p.system.Desktop(), 1));
    ASSERT_TRUE(child.CreateIn(&p.root, 2));
    p.root.SetFocus();
    p.root.Open();

    // Surface (130, 70) less the child window's (100, 50) is (30, 20), and less inner's (10, 10)
    // it is (20, 10). Outer covers this point in the root but must not hear of the click.
    p.driver.Click(130, 70);  // in the child window, on the inner element
    ASSERT_EQ(inner.presses.size(), 1u);
    EXPECT_EQ(inner.presses[0], (POINT{20, 10}));
    EXPECT_TRUE(outer.presses.empty());
    p.driver.Key('A');
    EXPECT_EQ(inner.keys, (std::vector<UINT>{UINT('A')})) << "keys go to the focused element of the tree";

    p.driver.Clock().Advance(1000);  // not a double click
    p.driver.Click(20, 200);  // outside the child window
    ASSERT_EQ(outer.presses.size(), 1u);
    EXPECT_EQ(outer.presses[0], (POINT{20, 200}));
    EXPECT_EQ(inner.presses.size(), 1u);
    p.driver.Key('B');
    EXPECT_EQ(outer.keys, (std::vector<UINT>{UINT('B')}));

    // The inner element's corner on the surface, through its window.
    POINT s;
    inner.MapToScreen(&s, 0, 0);
    EXPECT_EQ(s, (POINT{110, 60}));
}

TEST(WindowBackedGeometry, TheWindowsClientAreaLandsOnTheElementsRectangle) {
    struct Case {
        DWORD style;
        RECT groupRect;
        const char* why;
    } cases[] = {
        {WS_CHILD | WS_VISIBLE, {0, 0, 320, 240}, "no frame, directly in the root"},
        {WS_CHILD | WS_VISIBLE | WS_BORDER, {0, 0, 320, 240}, "a border round the client area"},
        {WS_CHILD | WS_VISIBLE | WS_BORDER, {30, 20, 300, 220}, "inside a windowless group"},
    };
    for (const Case& k : cases) {
        Panel p;
        TestPaint group{"group", k.groupRect};
        ColourWindow w;
        RECT r{40, 30, 140, 90};
        w.SetRect(&r);
        group.AddChild(&w, true);
        p.root.AddChild(&group, true);
        ASSERT_TRUE(p.root.CreateIn(&p.system.Desktop(), 1));
        // The tree parent is a windowless group, so the window is created in the root and its
        // position must include the group's offset: in the third case 30 + 40 = 70 and 20 + 30 =
        // 50.
        ASSERT_TRUE(w.CreateIn(&p.root, 2, k.style));
        p.root.Open();
        POINT corner{0, 0};
        w.ClientToScreen(&corner);
        EXPECT_EQ(corner, (POINT{k.groupRect.left + 40, k.groupRect.top + 30})) << k.why;
        // The element measures 140 - 40 by 90 - 30. With WS_BORDER the window itself must be
        // larger for the client area to keep that size.
        RECT client;
        w.GetClientRect(&client);
        EXPECT_EQ(client, (RECT{0, 0, 100, 60})) << k.why;

        // Moving the group moves the window with it, without resizing it.
        group.OnAncestorMoved(POINT{5, -3});
        corner = POINT{0, 0};
        w.ClientToScreen(&corner);
        EXPECT_EQ(corner, (POINT{k.groupRect.left + 45, k.groupRect.top + 27})) << k.why;
        w.GetClientRect(&client);
        EXPECT_EQ(client, (RECT{0, 0, 100, 60})) << k.why;

        // Closing destroys the window; the element stays usable without it.
        w.Close();
        EXPECT_FALSE(w.IsWindow());
        w.InvalidateAll(true);
        RECT again{0, 0, 10, 10};
        w.SetRect(&again);
        w.GetClientArea(&client);
        EXPECT_EQ(client, (RECT{0, 0, 10, 10})) << k.why;
    }
}

TEST(DirectPixelPainting, HostileRectanglesNeverWriteOutsideTheSelectedPixels) {
    // A small target inside a larger guarded store: any write outside the
    // target's rows shows in the guard.
    constexpr int W = 20, H = 12, Pad = 8;
    std::vector<uint32_t> store(size_t(W + 2 * Pad) * (H + 2 * Pad), 0xABCDEFu);
    // Rows of the store are 36 pixels long, and the target starts 8 rows down and 8 pixels in, at
    // index 8 * 36 + 8 = 296. The stride steps over the guard pixels on both sides.
    SurfaceView target{store.data() + Pad * (W + 2 * Pad) + Pad, W, H, W + 2 * Pad, true};
    Surface source(16, 16, false, 0x123456);
    // Several cases push a sum of position, origin, source offset or size past the 32-bit range,
    // such as 14 + INT32_MAX. The one with origin (-1000, 7) lands at 995 - 1000 = -5 and 7 - 10 =
    // -3, partly off the target.
    struct Case {
        POINT origin;
        RECT clip;  // logical; empty for none
        int x, y, sx, sy, w, h;
    } cases[] = {
        {{0, 0}, {}, -5, -5, 0, 0, 100, 100},
        {{0, 0}, {}, 15, 8, 0, 0, 16, 16},
        {{0, 0}, {}, 0, 0, -10, -10, 30, 30},
        {{0, 0}, {}, 0, 0, 14, 14, INT32_MAX, INT32_MAX},
        {{INT32_MAX, INT32_MAX}, {}, INT32_MAX, INT32_MAX, 0, 0, 16, 16},
        {{INT32_MIN, INT32_MIN}, {}, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {{-1000, 7}, {}, 995, -10, 0, 0, 16, 16},
        {{3, 2}, {-100, -100, 1000, 1000}, -3, -2, 0, 0, 16, 16},
        {{0, 0}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0, 0, 0, 16, 16},
    };
    for (const Case& k : cases) {
        CDC dc;
        dc.SelectSurface(target);
        if (k.clip.right > k.clip.left) dc.IntersectClipRect(&k.clip);
        dc.SetViewportOrg(k.origin);
        panel::BlitPixels(&dc, k.x, k.y, source.View(), k.sx, k.sy, k.w, k.h);
        // The last case has origin 0 and a clip wider than the target, so its fill covers the
        // whole target and decides the colour checked after the loop.
        panel::FillWindowBackground(&dc);
    }
    int guardsTouched = 0;
    for (int y = 0; y < H + 2 * Pad; ++y)
        for (int x = 0; x < W + 2 * Pad; ++x) {
            const bool inside = x >= Pad && x < Pad + W && y >= Pad && y < Pad + H;
            if (!inside) guardsTouched += store[size_t(y) * (W + 2 * Pad) + x] != 0xABCDEFu;
        }
    EXPECT_EQ(guardsTouched, 0);
    EXPECT_EQ(target.Pixel(0, 0), kWindowPixel);

    // A paint context whose update area is far larger than its pixels.
    panel::CPanelWindow w;
    // Halving the limits keeps the width at INT32_MAX / 2 - INT32_MIN / 2 = INT32_MAX, the largest
    // that fits in an int.
    BackgroundProbe probe{"probe", {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}};
    w.AddChild(&probe, true);
    w.Open();
    // The element is opened but has no window, so the context is filled in by hand. Tiling must
    // follow the 20 x 12 pixels: stepping 128 at a time through the whole update area would mean
    // millions of tiles per row.
    PaintContext pc;
    pc.surface = target;
    pc.origin = POINT{-5, -3};
    pc.rcPaint = RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    pc.clip = RECT{0, 0, W, H};
    w.PaintTiled(pc);
    EXPECT_EQ(probe.clips.size(), 1u) << "one tile covers the 20 x 12 pixels";
    for (int y = 0; y < H + 2 * Pad; ++y)
        for (int x = 0; x < W + 2 * Pad; ++x) {
            const bool inside = x >= Pad && x < Pad + W && y >= Pad && y < Pad + H;
            if (!inside) guardsTouched += store[size_t(y) * (W + 2 * Pad) + x] != 0xABCDEFu;
        }
    EXPECT_EQ(guardsTouched, 0);
    w.Close();
}
