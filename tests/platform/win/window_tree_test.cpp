// The window tree: hit testing, z-order, painter's order composition and
// invalidation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/win/headless.h"
#include "tests/platform/win/probe.h"

namespace {

// One colour per window, so that a pixel read from the surface tells which window painted it.
constexpr uint32_t kRoot = 0x101010, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Kept apart from the test fixture so that a test can build more trees of its own. On the surface
// A covers 10..60 both ways, B 40..100 by 40..90, and C 45..90, of which A lets 45..60 show.
// Changing a rectangle here shifts the numbers in nearly all the tests below.
struct TreeSetup {
    WindowSystem sys{200, 120};
    HeadlessDriver drv{sys};
    Log log;
    ProbeWnd root{"R", &log, kRoot};
    ProbeWnd a{"A", &log, kRed};
    ProbeWnd b{"B", &log, kGreen};
    ProbeWnd c{"C", &log, kBlue};

    // Returns void because a failed ASSERT_TRUE leaves the function with a plain return. The pump
    // empties the dirty list, so each test sees only its own damage.
    void Build() {
        ASSERT_TRUE(root.Make(sys.Desktop(), RECT{0, 0, 200, 120}));
        ASSERT_TRUE(a.Make(root, RECT{10, 10, 60, 60}));
        ASSERT_TRUE(b.Make(root, RECT{40, 40, 100, 90}));  // created later: below A
        ASSERT_TRUE(c.Make(a, RECT{35, 35, 80, 80}));      // reaches past A's right and bottom
        drv.Pump();
        log.clear();
    }
};

struct Tree : ::testing::Test, TreeSetup {
    void SetUp() override { Build(); }
};

// Returns a name rather than a pointer, so that a failed comparison prints something readable; no
// window at all gives "-".
std::string NameAt(WindowSystem& sys, int x, int y) { return ProbeWnd::NameOf(sys.WindowFromPoint(POINT{x, y})); }

TEST_F(Tree, HitTestingFindsTheTopmostVisibleWindowUnderThePoint) {
    struct Case {
        const char* what;
        // Takes the tree as an argument because the table is built before the trees it is applied
        // to; null means the tree stays as built.
        std::function<void(TreeSetup&)> change;
        int x, y;
        const char* expected;
    };
    const Case cases[] = {
        {"the root outside every child", nullptr, 150, 100, "R"},
        {"the overlap goes to the earlier sibling, on top", nullptr, 42, 42, "A"},
        {"the later sibling outside the overlap", nullptr, 80, 80, "B"},
        {"a child of A inside A", nullptr, 50, 50, "C"},
        {"a child's part outside its parent is not there", nullptr, 65, 65, "B"},
        {"right and bottom edges are outside", nullptr, 60, 20, "R"},
        {"B brought to the top", [](TreeSetup& t) { t.b.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, 42, 42, "B"},
        {"A sent to the bottom", [](TreeSetup& t) { t.a.SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, 42, 42, "B"},
        {"A placed just below B", [](TreeSetup& t) { t.a.SetWindowPos(&t.b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, 42, 42, "B"},
        {"A hidden", [](TreeSetup& t) { t.a.ShowWindow(SW_HIDE); }, 50, 50, "B"},
        {"A hidden and shown again", [](TreeSetup& t) { t.a.ShowWindow(SW_HIDE); t.a.ShowWindow(SW_SHOW); }, 50, 50, "C"},
        {"A moved away", [](TreeSetup& t) { t.a.MoveWindow(120, 0, 50, 50); }, 50, 50, "B"},
        {"A moved, C with it", [](TreeSetup& t) { t.a.MoveWindow(120, 0, 50, 50); }, 155, 35, "C"},
        {"A destroyed with C", [](TreeSetup& t) { t.a.DestroyWindow(); }, 50, 50, "B"},
    };
    for (const Case& k : cases) {
        // The changes move, hide or destroy windows, so a shared tree would carry one case over
        // into the next.
        TreeSetup t;  // a fresh tree for every case
        t.Build();
        if (k.change) k.change(t);
        EXPECT_EQ(NameAt(t.sys, k.x, k.y), k.expected) << k.what;
    }
}

// Points arrive in client coordinates: 30,30 is 20,20 in A. While C holds the capture it gets
// input from anywhere, even with negative coordinates: 190,5 less its origin 45,45 is 145,-40.
TEST_F(Tree, MouseInputGoesToTheWindowUnderThePointOrToTheCapture) {
    drv.Click(30, 30);
    drv.Click(150, 100);
    c.SetCapture();
    drv.MouseMove(150, 100);
    drv.Click(190, 5);
    // Releasing the button does not end a capture that the window took itself.
    EXPECT_EQ(sys.GetCapture(), &c);
    c.ReleaseCapture();
    drv.MouseMove(150, 100);
    EXPECT_EQ(log, (Log{"A: ldown 20,20", "A: lup 20,20", "R: ldown 150,100", "R: lup 150,100",
                        "C: move 105,55", "C: ldown 145,-40", "C: lup 145,-40", "R: move 150,100"}));
}

// C's rectangle is its own position, 10 + 35 = 45, to its full size; the part cut off by A is
// still counted. A border takes one pixel on each side, so F's window of 50 by 40 has a client of
// 48 by 38 that starts at 101,1.
TEST_F(Tree, GeometryConvertsBetweenClientAndScreen) {
    RECT r;
    c.GetWindowRect(&r);
    EXPECT_EQ(r, (RECT{45, 45, 90, 90}));
    POINT p{0, 0};
    c.ClientToScreen(&p);
    EXPECT_EQ(p, (POINT{45, 45}));
    ProbeWnd framed{"F", &log};
    ASSERT_TRUE(framed.Make(root, RECT{100, 0, 150, 40}, WS_BORDER));
    framed.GetClientRect(&r);
    EXPECT_EQ(r, (RECT{0, 0, 48, 38}));
    p = POINT{0, 0};
    framed.ClientToScreen(&p);
    EXPECT_EQ(p, (POINT{101, 1}));
    framed.ScreenToClient(&p);
    EXPECT_EQ(p, (POINT{0, 0}));
    RECT client{0, 0, 48, 38};
    framed.CalcWindowRect(&client);
    EXPECT_EQ(client, (RECT{-1, -1, 49, 39}));
    // The bar takes 17 of the 48 px, which leaves a client 31 wide.
    framed.ShowScrollBar(SB_VERT);
    client = RECT{0, 0, 31, 38};
    framed.CalcWindowRect(&client);  // the bars stay inside the rectangle
    EXPECT_EQ(client, (RECT{-1, -1, 32, 39}));
    client = RECT{0, 0, 31, 38};
    // With adjustOutside the bar is added as well: 31 + 17 + 1 for the border gives 49, where the
    // default stopped at 32.
    framed.CalcWindowRect(&client, Wnd::adjustOutside);
    EXPECT_EQ(client, (RECT{-1, -1, 49, 39}));
    EXPECT_EQ(framed.GetParent(), &root);
    // Rectangles from documents may be anything; they are held in range.
    framed.MoveWindow(INT32_MAX - 5, INT32_MIN, INT32_MAX, INT32_MAX);
    // The bottom is expected at the upper bound, not at the -1 that INT32_MIN + INT32_MAX would
    // give. Left and right end up equal, so the window has no width and cannot be hit.
    framed.GetWindowRect(&r);
    EXPECT_EQ(r, (RECT{WindowSystem::kMaxCoordinate, -WindowSystem::kMaxCoordinate, WindowSystem::kMaxCoordinate,
                       WindowSystem::kMaxCoordinate}));
    EXPECT_EQ(sys.WindowFromPoint(POINT{150, 10}), &root);
    // F was created last and so lies below its siblings; A is still on top.
    EXPECT_EQ(root.GetTopWindow(), &a);
}

// The points sit in pairs on either side of an edge: 59,20 is A's last column and 60,20 is root
// again; 44,44 is A and 45,45 is C. At 60,60 C would go on, but A cuts it, so B shows.
TEST_F(Tree, PaintingGoesParentFirstThenChildrenBottomToTopEachClipped) {
    // A view, not a copy: after the second pump the same object shows the new pixels.
    SurfaceView s = drv.Surface();
    struct Px {
        int x, y;
        uint32_t colour;
    };
    const Px pixels[] = {
        {5, 5, kRoot},    {10, 10, kRed},  {59, 20, kRed},   {60, 20, kRoot},  {50, 50, kBlue},
        {45, 45, kBlue},  {44, 44, kRed},  {59, 59, kBlue},  {60, 60, kGreen}, {65, 65, kGreen},
        {99, 89, kGreen}, {42, 42, kRed},  {100, 89, kRoot}, {39, 60, kRoot},
    };
    for (const Px& p : pixels) EXPECT_EQ(s.Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // Raising B paints it over A and C where they overlap.
    b.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    drv.Pump();
    EXPECT_EQ(s.Pixel(50, 50), kGreen);
    EXPECT_EQ(s.Pixel(39, 39), kRed);
}

// W sits at 5,5 in C, so its window starts at 50,50 and its client at 51,51. The clip ends at 60,
// A's edge, and rcPaint is the clip less the origin: 0,0,9,9.
TEST_F(Tree, ThePaintContextPlacesTheClientOriginInTheSurface) {
    struct OriginWnd : Wnd {
        void OnPaint(PaintContext& pc) override {
            // Copied, so that the test can look at the context after the paint is over.
            seen = pc;
            // The origin may lie outside the surface when a window is partly off it, so it is
            // checked before the write.
            if (pc.surface.Contains(pc.origin.x, pc.origin.y)) pc.surface.SetPixel(pc.origin.x, pc.origin.y, 0xABCDEF);
        }
        PaintContext seen;
    } w;
    ASSERT_TRUE(w.Create("x", "", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{5, 5, 25, 25}, &c, 7));
    drv.Pump();
    // C's client starts at (45, 45); W's client one pixel inside its border.
    EXPECT_EQ(w.seen.origin, (POINT{51, 51}));
    EXPECT_EQ(w.seen.clip, (RECT{51, 51, 60, 60}));  // cut by A, C's parent
    EXPECT_EQ(w.seen.rcPaint, (RECT{0, 0, 9, 9}));
    EXPECT_EQ(drv.PixelAt(51, 51), 0xABCDEFu);
    EXPECT_EQ(drv.PixelAt(50, 50), 0u);  // the border
    EXPECT_EQ(c.GetDlgItem(7), &w);
}

// The root's 30 by 30 area meets A in 10..30, which is 0..20 in A's own coordinates; B and C lie
// outside it and are not painted.
TEST_F(Tree, InvalidatingAParentAreaRepaintsTheChildrenOverIt) {
    for (ProbeWnd* w : {&root, &a, &b, &c}) w->logPaint = true;
    RECT r{0, 0, 30, 30};
    root.InvalidateRect(&r);
    EXPECT_EQ(sys.DirtyRects(), (std::vector<RECT>{RECT{0, 0, 30, 30}}));
    drv.Pump();
    EXPECT_EQ(log, (Log{"R: paint 0,0,30,30", "A: paint 0,0,20,20"}));
    log.clear();
    // A child's invalidation is cut to its parents and repaints what lies
    // under and over it, in order.
    c.Invalidate();
    EXPECT_EQ(sys.DirtyRects(), (std::vector<RECT>{RECT{45, 45, 60, 60}}));
    drv.Pump();
    EXPECT_EQ(log, (Log{"R: paint 45,45,60,60", "B: paint 5,5,20,20", "A: paint 35,35,50,50",
                        "C: paint 0,0,15,15"}));
    log.clear();
    // With nothing dirty, a pump paints nothing.
    drv.Pump();
    EXPECT_TRUE(log.empty());
}

// The two places are listed as separate rectangles, though they are not far apart; the root then
// fills the old one.
TEST_F(Tree, MovingAWindowRepaintsItsOldAndNewPlaceUnlessToldNotTo) {
    a.MoveWindow(100, 10, 50, 50);
    EXPECT_EQ(sys.DirtyRects(), (std::vector<RECT>{RECT{10, 10, 60, 60}, RECT{100, 10, 150, 60}}));
    drv.Pump();
    EXPECT_EQ(drv.PixelAt(20, 20), kRoot);
    EXPECT_EQ(drv.PixelAt(110, 20), kRed);
    // A is now at 0,0, but the surface still holds what the last pump painted.
    a.MoveWindow(0, 0, 50, 50, false);
    EXPECT_TRUE(sys.DirtyRects().empty());
    drv.Pump();
    EXPECT_EQ(drv.PixelAt(110, 20), kRed);  // stale until someone repaints
}

// The rectangles are 1 px wide with a gap of 1 px, so no two touch. One more than the list holds
// makes it collapse into a single rectangle around them all, from 0 to the right edge of the last,
// 2 * kMaxDirtyRects + 1.
TEST_F(Tree, TheDirtyListMergesIntoItsBoundWhenFull) {
    for (int i = 0; i <= int(WindowSystem::kMaxDirtyRects); ++i) {
        RECT r{i * 2, 0, i * 2 + 1, 1};
        sys.InvalidateSurfaceRect(r);
    }
    ASSERT_EQ(sys.DirtyRects().size(), 1u);
    EXPECT_EQ(sys.DirtyRects()[0], (RECT{0, 0, int(WindowSystem::kMaxDirtyRects) * 2 + 1, 1}));
}

// Present is called after painting: the pixel read inside it is already C's blue. The rectangle is
// C's visible part, cut by A.
TEST_F(Tree, ThePresenterReceivesTheComposedRectangles) {
    struct Recorder : Presenter {
        void Present(const SurfaceView& s, const std::vector<RECT>& rects) override {
            got = rects;
            pixel = s.Pixel(45, 45);
        }
        std::vector<RECT> got;
        uint32_t pixel = 0;
    } rec;
    sys.SetPresenter(&rec);
    c.Invalidate();
    drv.Pump();
    EXPECT_EQ(rec.got, (std::vector<RECT>{RECT{45, 45, 60, 60}}));
    EXPECT_EQ(rec.pixel, kBlue);
    // The recorder is a local and dies before the system does, so it is taken out first.
    sys.SetPresenter(nullptr);
}

}  // namespace
