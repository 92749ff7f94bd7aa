// Menus on the screen, without the screen: the popup's rows, hit testing,
// hot row, keys and scrolling, and its look.
#include "panel/screen_menu.h"

#include "platform/surface.h"
#include "platform/win/menu.h"
#include "platform/win/win_defs.h"
#include "tests/platform/gfx/support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using panel::MenuPopup;

constexpr int kRow = MenuScroller::kRowHeight;
constexpr int kTop = MenuPopup::kFrame;

// Five rows that cover the kinds of item: plain, separator, checked, greyed and plain again. The
// tests rely on the separator being at index 1 and the greyed row at 3.
Menu SmallMenu() {
    Menu m;
    m.CreatePopupMenu();
    m.AppendMenu(MF_STRING, 101, "About...");
    m.AppendMenu(MF_SEPARATOR);
    m.AppendMenu(MF_STRING | MF_CHECKED, 102, "Snap to grid");
    m.AppendMenu(MF_STRING | MF_GRAYED, 103, "Paste");
    m.AppendMenu(MF_STRING, 104, "Program 1");
    return m;
}

// Rows are counted on the popup, not in the menu. In a scrolling popup row 0 is the upper arrow,
// so the first item shown is in row 1.
POINT RowCentre(const MenuPopup& p, int row) { return POINT{p.Width() / 2, kTop + row * kRow + kRow / 2}; }

TEST(ScreenMenu, RowsAnswerTheirItemsSeparatorsAndTheFrameNone) {
    Menu m = SmallMenu();
    MenuPopup p(m, 720);
    // The separator takes a full row like the others, so five items give five row heights plus the
    // frame at top and bottom.
    EXPECT_EQ(p.Height(), 5 * kRow + 2 * kTop);
    EXPECT_FALSE(p.Scroller().Scrolls());
    struct Case {
        POINT at;
        int item;
        UINT command;
    };
    // A separator has no item, while a greyed row has one but no command. The last four points are
    // in the top frame, left of the popup, and exactly at its width and height, which already
    // count as outside.
    for (const Case& c : {Case{RowCentre(p, 0), 0, 101u}, Case{RowCentre(p, 1), -1, 0u}, Case{RowCentre(p, 2), 2, 102u},
                          Case{RowCentre(p, 3), 3, 0u /* greyed */}, Case{RowCentre(p, 4), 4, 104u},
                          Case{POINT{p.Width() / 2, 1}, -1, 0u}, Case{POINT{-1, kTop + 2}, -1, 0u},
                          Case{POINT{p.Width(), kTop + 2}, -1, 0u}, Case{POINT{5, p.Height()}, -1, 0u}}) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        EXPECT_EQ(p.ItemAt(c.at), c.item);
        EXPECT_EQ(p.CommandOf(p.ItemAt(c.at)), c.command);
    }
    // The widest text decides the width, within its limits.
    EXPECT_GE(p.Width(), MenuPopup::kMinWidth);
    EXPECT_LE(p.Width(), MenuPopup::kMaxWidth);
}

TEST(ScreenMenu, TheArrowKeysSkipSeparatorsAndGreyedRowsAndWrap) {
    Menu m = SmallMenu();
    MenuPopup p(m, 720);
    EXPECT_EQ(p.Hot(), -1);
    // From no hot row, down goes to 0, passes the separator at 1 and the greyed row at 3, and
    // wraps from 4 to 0.
    const int downs[] = {0, 2, 4, 0};
    for (int want : downs) {
        p.MoveHot(+1);
        EXPECT_EQ(p.Hot(), want);
    }
    p.MoveHot(-1);
    EXPECT_EQ(p.Hot(), 4);
    p.MoveHot(-1);
    EXPECT_EQ(p.Hot(), 2);
    // The mouse over a separator clears the hot row; over a greyed row it
    // marks it, but it chooses nothing.
    EXPECT_TRUE(p.HoverAt(RowCentre(p, 1)));
    EXPECT_EQ(p.Hot(), -1);
    p.HoverAt(RowCentre(p, 3));
    EXPECT_EQ(p.Hot(), 3);
    EXPECT_EQ(p.CommandOf(p.Hot()), 0u);
}

TEST(ScreenMenu, ALongMenuScrollsWithItsArrowRowsAndKeepsTheHotRowInView) {
    Menu m;
    m.CreatePopupMenu();
    // The commands run from 34927 to 35127, so the item in place i has command 34927 + i.
    for (int i = 0; i < 201; ++i) m.AppendMenu(MF_STRING, UINT(34927 + i), ("Program " + std::to_string(i)).c_str());
    MenuPopup p(m, 720);
    ASSERT_TRUE(p.Scroller().Scrolls());
    EXPECT_LE(p.Height(), 720);
    const int visible = p.Scroller().VisibleRows();
    EXPECT_EQ(p.ArrowAt(RowCentre(p, 0)), -1);
    // The items fill rows 1 to visible, with one arrow row above and one below, so the lower arrow
    // is in row visible + 1.
    EXPECT_EQ(p.ArrowAt(RowCentre(p, visible + 1)), 1);
    EXPECT_EQ(p.ItemAt(RowCentre(p, 1)), 0);
    EXPECT_FALSE(p.Scroll(-1)) << "already at the top";
    EXPECT_TRUE(p.Scroll(3));
    EXPECT_EQ(p.ItemAt(RowCentre(p, 1)), 3);
    // After scrolling by 3 the first row shows item 3, and 34927 + 3 = 34930.
    EXPECT_EQ(p.CommandOf(p.ItemAt(RowCentre(p, 1))), 34930u);
    // Up from nothing wraps to the last program, scrolled into view.
    p.MoveHot(-1);
    EXPECT_EQ(p.Hot(), 200);
    // The list scrolls just far enough that item 200 is in the last visible row, not at the top.
    EXPECT_EQ(p.Scroller().FirstVisible() + visible - 1, 200);
    EXPECT_EQ(p.ItemAt(RowCentre(p, visible)), 200);
}

TEST(ScreenMenu, LooksLikeAClassicMenu) {
    Menu m = SmallMenu();
    MenuPopup p(m, 720);
    p.MoveHot(+1);
    p.MoveHot(+1);  // "Snap to grid" hot, with its check mark
    Surface pixels(p.Width(), p.Height());
    p.Paint(pixels.View());
    EXPECT_TRUE(MatchesGolden(pixels.View(), "screen_menu"));

    Menu longMenu;
    longMenu.CreatePopupMenu();
    for (int i = 0; i < 12; ++i) longMenu.AppendMenu(MF_STRING, UINT(1 + i), ("Item " + std::to_string(i)).c_str());
    // The height limit leaves eight rows, two of them for the arrows, so six of the twelve items
    // fit. Scrolled by 2 it shows "Item 2" to "Item 7", with more to reach in both directions.
    MenuPopup scrolling(longMenu, 8 * kRow + 2 * kTop);
    scrolling.Scroll(2);
    Surface pixels2(scrolling.Width(), scrolling.Height());
    scrolling.Paint(pixels2.View());
    EXPECT_TRUE(MatchesGolden(pixels2.View(), "screen_menu_scrolling"));
}

}  // namespace
