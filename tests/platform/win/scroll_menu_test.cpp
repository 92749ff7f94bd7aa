// Scroll bars, popup menus through the menu sink, tooltips, message boxes
// and the About dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/win/headless.h"
#include "tests/platform/win/probe.h"

namespace {

TEST(ScrollBar, TheLimitIsTheMaximumLessThePageLessOne) {
    struct Case {
        int min, max;
        UINT page;
        int limit;
    };
    const Case cases[] = {
        {0, 100, 0, 100}, {0, 100, 1, 100}, {0, 100, 10, 91}, {0, 62, 12, 51},  // contents 50 px larger: 0..62
        {0, 3, 0, 3},     {5, 5, 0, 5},     {0, 10, 20, 0},   {-10, 10, 5, 6},
    };
    for (const Case& c : cases) {
        // The window is never created: scroll values are kept without one on the screen.
        Wnd w;
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        // Beyond the limit of every case, so the position read back shows the clamping.
        si.nPos = 1000;
        w.SetScrollInfo(SB_VERT, &si);
        EXPECT_EQ(w.GetScrollLimit(SB_VERT), c.limit) << c.min << ".." << c.max << " page " << c.page;
        EXPECT_EQ(w.GetScrollPos(SB_VERT), c.limit) << "positions stop at the limit";
        // SetScrollPos returns the position before the call, here still the limit; the new one, 5
        // below the minimum, is raised to the minimum.
        EXPECT_EQ(w.SetScrollPos(SB_VERT, c.min - 5), c.limit);
        EXPECT_EQ(w.GetScrollPos(SB_VERT), c.min);
    }
}

// S leaves a strip of 20 px of the root free on its right, and its bar takes the 17 px from x 83
// to 99. With range 0..100 and page 10, positions run from 0 to 91. Members are destroyed in
// reverse order, so the windows go before the log, the driver and the system they use.
struct Scrolled : ::testing::Test {
    WindowSystem sys{120, 100};
    HeadlessDriver drv{sys};
    Log log;
    ProbeWnd root{"R", &log, 0x202020};
    ProbeWnd s{"S", &log, 0x3060A0};

    void SetUp() override {
        root.Make(sys.Desktop(), RECT{0, 0, 120, 100});
        s.Make(root, RECT{0, 0, 100, 100}, WS_VSCROLL);
        SCROLLINFO si;
        // SIF_POS is left out, so the position is not set here and stays at 0.
        si.fMask = SIF_RANGE | SIF_PAGE;
        si.nMax = 100;
        si.nPage = 10;
        s.SetScrollInfo(SB_VERT, &si);
        drv.Pump();
        // Creation and the first paint have logged lines by now; the tests start from an empty
        // log.
        log.clear();
    }
};

// The bar's 17 px come off the client: 100 becomes 83, and a horizontal bar does the same to the
// height. A range of 0..0 takes the style bit away and a real range brings it back, each with one
// size call.
TEST_F(Scrolled, ABarShowsAndHidesWithItsRangeAndResizesTheClient) {
    RECT c;
    s.GetClientRect(&c);
    EXPECT_EQ(c, (RECT{0, 0, 83, 100}));
    s.SetScrollRange(SB_VERT, 0, 0);
    EXPECT_FALSE(s.GetStyle() & WS_VSCROLL);
    s.SetScrollRange(SB_VERT, 0, 62);
    EXPECT_TRUE(s.GetStyle() & WS_VSCROLL);
    s.ShowScrollBar(SB_HORZ);
    s.GetClientRect(&c);
    EXPECT_EQ(c, (RECT{0, 0, 83, 83}));
    EXPECT_EQ(log, (Log{"S: size 100x100", "S: size 83x100", "S: size 83x83"}));
}

// Each click sends its code and then 8 (SB_ENDSCROLL). The codes are 0 line up, 1 line down, 3
// page down and 2 page up. The position sent stays 0 because S does not move itself in answer.
TEST_F(Scrolled, ClicksOnTheBarSendTheScrollCodes) {
    drv.Click(90, 5);   // up arrow
    drv.Click(90, 95);  // down arrow
    drv.Click(90, 60);  // the track below the thumb
    // Puts the thumb at y 75 to 82, so that y 20, which was on the thumb before, is now track
    // above it.
    s.SetScrollPos(SB_VERT, 91);
    drv.Click(90, 20);  // the track above the thumb, now at the bottom
    EXPECT_EQ(log, (Log{"S: vscroll 0 0", "S: vscroll 8 0", "S: vscroll 1 0", "S: vscroll 8 0", "S: vscroll 3 0",
                        "S: vscroll 8 0", "S: vscroll 2 0", "S: vscroll 8 0"}));
}

// A drag sends 5 (SB_THUMBTRACK) for each move, then 4 (SB_THUMBPOSITION) and 8 on release. Moving
// 29 px gives 29 * 91 / 58 = 45.5, rounded to 46.
TEST_F(Scrolled, DraggingTheThumbTracksPositionsUntilTheRelease) {
    // Thumb: 8 px from y 17 at position 0, 58 px of travel for 91 positions.
    drv.Drag(90, 20, 90, 49, 1);
    SCROLLINFO si;
    s.GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS | SIF_POS);
    EXPECT_EQ(si.nTrackPos, 46);
    EXPECT_EQ(si.nPos, 0);  // the window moves its own position
    // The thumb is back at y 17 since nPos never changed, so the same start point grabs it again.
    // The first of the two moves covers 39 px, which is position 61; the second goes past the
    // travel and is held at 91.
    drv.Drag(90, 20, 90, 99, 2);
    EXPECT_EQ(log, (Log{"S: vscroll 5 46", "S: vscroll 4 46", "S: vscroll 8 0", "S: vscroll 5 61", "S: vscroll 5 91",
                        "S: vscroll 4 91", "S: vscroll 8 0"}));
}

// The last pixel lies right of S, where the root shows through.
TEST_F(Scrolled, TheBarIsDrawnBesideTheClient) {
    EXPECT_EQ(drv.PixelAt(50, 50), 0x3060A0u);
    EXPECT_EQ(drv.PixelAt(90, 60), 0xE0E0E0u);  // track
    EXPECT_EQ(drv.PixelAt(90, 20), 0xC0C0C0u);  // thumb
    EXPECT_EQ(drv.PixelAt(86, 3), 0xC0C0C0u);   // arrow button
    EXPECT_EQ(drv.PixelAt(110, 50), 0x202020u);
}

TEST_F(Scrolled, ScrollWindowMovesTheChildWindowsAndRepaints) {
    ProbeWnd child("C", &log, 0xFF0000);
    child.Make(s, RECT{10, 10, 20, 20});
    // Paints the new child now, so that the dirty list below holds just what the scroll adds.
    drv.Pump();
    // The child moves from y 10..20 to 5..15. Row 5 then shows the child, and row 17, which it
    // covered before, shows S again.
    s.ScrollWindow(0, -5);
    EXPECT_EQ(sys.DirtyRects(), (std::vector<RECT>{RECT{0, 0, 83, 100}}));
    drv.Pump();
    EXPECT_EQ(drv.PixelAt(15, 5), 0xFF0000u);
    EXPECT_EQ(drv.PixelAt(15, 17), 0x3060A0u);
}

// TrackPopupMenu returns only when the menu has closed, so the note after it marks the end of the
// handler. This override does not call the one in ProbeWnd, which is why no "context" line appears
// in the log.
struct MenuWnd : ProbeWnd {
    using ProbeWnd::ProbeWnd;
    void OnContextMenu(Wnd*, POINT p) override {
        // Taken on purpose, so that the test can see the menu give it up.
        SetCapture();
        Menu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 100, "One");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING | MF_CHECKED, 101, "Two");
        menu.AppendMenu(MF_STRING | MF_GRAYED, 102, "Three");
        menu.TrackPopupMenu(TPM_RIGHTBUTTON, p.x, p.y, this);
        menu.DestroyMenu();
        captureWhileOpen = GetCapture();
        Notes().push_back("menu closed");
    }
    Log& Notes() { return *notes; }
    // Must be set before the first right click, as Notes() dereferences it. The log pointer in
    // ProbeWnd is private and cannot be used from here.
    Log* notes = nullptr;
    // Starts as this, not null, so that a null found later proves the handler ran and the capture
    // was gone.
    Wnd* captureWhileOpen = this;
};

// The command is posted, not sent: it arrives once the handler has returned, so "menu closed"
// comes first in the log.
TEST(PopupMenu, TheChosenItemArrivesAsACommandAfterTheHandler) {
    WindowSystem sys(100, 100);
    HeadlessDriver drv(sys);
    Log log;
    MenuWnd w("M", &log);
    w.notes = &log;
    w.Make(sys.Desktop(), RECT{10, 10, 90, 90});
    log.clear();
    drv.RightClickChoose(30, 40, "Two");
    EXPECT_EQ(log, (Log{"menu closed", "M: command 101"}));
    EXPECT_EQ(w.captureWhileOpen, nullptr);  // tracking a menu releases the capture
    ASSERT_EQ(drv.Menus().size(), 1u);
    const TrackedMenu& m = drv.Menus()[0];
    // The handler receives screen coordinates; in client coordinates of this window the point
    // would be 20,30.
    EXPECT_EQ(m.point, (POINT{30, 40}));
    EXPECT_EQ(m.flags, UINT(TPM_RIGHTBUTTON));
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_TRUE(m.items[1].IsSeparator());
    EXPECT_TRUE(m.items[2].IsChecked());
    EXPECT_EQ(m.chosen, 101u);
    log.clear();
    // A grayed item cannot be chosen; a menu without a script is dismissed.
    drv.RightClickChoose(30, 40, "Three");
    // This is the third menu, hence index 2 below. Menus() keeps the earlier ones, and clearing
    // the log does not affect it.
    drv.RightClick(30, 40);
    EXPECT_EQ(log, (Log{"menu closed", "menu closed"}));
    EXPECT_EQ(drv.Menus()[2].chosen, 0u);
}

// The 201 items have the ids 34927 to 35127, so the one chosen is the last and lies far below what
// 100 px can show.
TEST(PopupMenu, ALongMenuScrollsToTheChosenItem) {
    WindowSystem sys(100, 100);
    HeadlessDriver drv(sys);
    Log log;
    ProbeWnd w("W", &log);
    w.Make(sys.Desktop(), RECT{0, 0, 100, 100});
    Menu menu;
    menu.CreatePopupMenu();
    for (int i = 0; i <= 200; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%d:p%d", i + 1, i);
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, 34927 + i, text));
    }
    // The choice has to be scripted first, since the next call does not return until the menu has
    // closed.
    drv.ChooseMenuItemId(35127);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, 5, 5, &w), 35127);
    const TrackedMenu& m = drv.Menus().back();
    EXPECT_TRUE(m.scrolls);
    // 100 px hold 5 rows: two arrow rows and 3 items, the last three.
    EXPECT_EQ(m.firstVisible, 198);
    // Gives a wrongly posted command the chance to arrive before the log is checked.
    drv.Pump();
    EXPECT_EQ(std::count(log.begin(), log.end(), "W: command 35127"), 0) << "TPM_RETURNCMD posts nothing";
}

// Rows are 18 px high, so 4 items need 72 px and y 72 is already past the last. When the menu
// scrolls, row 0 is the up arrow (-1), the last row the down arrow (1), and neither is an item.
// Scrolled by 5, y 144 is row 8, which holds item 5 + 8 - 1 = 12.
TEST(PopupMenu, TheScrollModelMapsRowsToItems) {
    MenuScroller fits(4, 100);
    EXPECT_FALSE(fits.Scrolls());
    EXPECT_EQ(fits.Height(), 72);
    EXPECT_EQ(fits.ItemAt(19), 1);
    EXPECT_EQ(fits.ItemAt(72), -1);
    MenuScroller tall(201, 180);  // 10 rows: arrows and 8 items
    ASSERT_TRUE(tall.Scrolls());
    EXPECT_EQ(tall.VisibleRows(), 8);
    EXPECT_EQ(tall.ArrowAt(5), -1);
    EXPECT_EQ(tall.ItemAt(5), -1);
    EXPECT_EQ(tall.ItemAt(18), 0);
    tall.ScrollBy(5);
    EXPECT_EQ(tall.ItemAt(18 * 8), 12);
    EXPECT_EQ(tall.ArrowAt(18 * 9), 1);
    // Held at 201 - 8 = 193, where the last 8 items fill the rows.
    tall.ScrollBy(1000);
    EXPECT_EQ(tall.FirstVisible(), 193);
    // Item 3 lies above the view, so the view moves up just far enough to have it first.
    tall.EnsureVisible(3);
    EXPECT_EQ(tall.FirstVisible(), 3);
}

// Answers for tools added with LPSTR_TEXTCALLBACK; the tool's id arrives in idFrom, so tool 2
// yields "dynamic 2". The text is cut to the size of szText.
struct TipWnd : ProbeWnd {
    using ProbeWnd::ProbeWnd;
    bool OnToolTipNeedText(TOOLTIPTEXT* t) override {
        std::snprintf(t->szText, sizeof t->szText, "dynamic %d", int(t->hdr.idFrom));
        return true;
    }
};

// Tools belong to T, yet the one at 50,50 also answers where the child covers T. Points without a
// tool give an empty text, over T and over the child alike.
TEST(ToolTips, TheTextAtAPointComesFromTheToolUnderIt) {
    WindowSystem sys(100, 100);
    HeadlessDriver drv(sys);
    TipWnd t("T", nullptr);
    t.Make(sys.Desktop(), RECT{0, 0, 100, 100});
    ProbeWnd inner("I", nullptr);
    inner.Make(t, RECT{50, 50, 100, 100});
    t.EnableToolTips();
    t.AddTool(RECT{0, 0, 20, 20}, 1, "static");
    t.AddTool(RECT{20, 0, 40, 20}, 2, LPSTR_TEXTCALLBACK);
    t.AddTool(RECT{50, 50, 60, 60}, 3, "over the child");
    struct Case {
        int x, y;
        const char* text;
    };
    const Case cases[] = {{5, 5, "static"}, {25, 5, "dynamic 2"}, {55, 55, "over the child"}, {45, 5, ""}, {80, 80, ""}};
    for (const Case& c : cases) EXPECT_EQ(drv.TooltipAt(c.x, c.y).str(), c.text) << c.x << "," << c.y;
    // Asking for a tooltip moves the cursor, so it now rests at the point of the last case.
    POINT cursor;
    t.GetCursorPos(&cursor);
    EXPECT_EQ(cursor, (POINT{80, 80}));
    t.EnableToolTips(false);
    EXPECT_EQ(drv.TooltipAt(5, 5).str(), "");
}

// With no script set, the headless driver answers OK to an MB_OK box and Yes to MB_YESNO, and
// records both. The About text goes to a list of its own, so the count of boxes stays at 2.
TEST(Dialogs, MessageBoxesAndTheAboutTextGoToTheEditorsSinks) {
    WindowSystem sys(50, 50);
    HeadlessDriver drv(sys);
    ProbeWnd w("W", nullptr);
    w.Make(sys.Desktop(), RECT{0, 0, 50, 50});
    EXPECT_EQ(w.MessageBox("Error Loading Image.  Check this file exists: x", "Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(w.MessageBox("Replace?", nullptr, MB_YESNO), IDYES);
    sys.ShowAboutDialog("About this patch");
    auto boxes = drv.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.str(), "Error Loading Image.  Check this file exists: x");
    EXPECT_EQ(boxes[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
    ASSERT_EQ(drv.AboutTexts().size(), 1u);
    EXPECT_EQ(drv.AboutTexts()[0].str(), "About this patch");
}

}  // namespace
