/*
 * Checks how panel elements place, repaint, order and link themselves, without a real window. The
 * elements hang in a tree under a TestRoot, which logs the rectangles its descendants ask to have
 * repainted, and the expected logs are exact in both content and order. The repaint tests
 * therefore link the tree first, open it next and clear the log last, so that only the step under
 * test is recorded. The elements are locals that their parents reach through plain pointers, so no
 * parent may delete a child.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/paint_object.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"

using namespace panel_test;

TEST(PaintObjectInvalidation, MovingAnOpenElementRepaintsOldAndNewAreaInOneRequest) {
    TestRoot root;
    TestPaint group{"group", {10, 10, 60, 40}};
    TestPaint inner{"inner", {5, 5, 15, 15}};
    root.AddChild(&group, true);
    group.AddChild(&inner, true);
    root.Open();
    root.invalidated.clear();

    // The size stays 50 by 30, so this is a pure move by (5, 0). The single request expected is
    // the union of {10, 10, 60, 40} and {15, 10, 65, 40}; two separate requests would fail the
    // comparison. The child's own rectangle is relative to the group and stays as it is, but the
    // child is told the distance.
    RECT moved{15, 10, 65, 40};
    group.SetRect(&moved);
    EXPECT_EQ(root.invalidated, (std::vector<RECT>{{10, 10, 65, 40}}));
    ASSERT_EQ(inner.moves.size(), 1u);
    EXPECT_EQ(inner.moves[0], (POINT{5, 0}));

    // The rectangle already cached: nothing happens.
    root.invalidated.clear();
    group.SetRect(&moved);
    EXPECT_TRUE(root.invalidated.empty());

    // A child's request climbs translated into each parent's coordinates.
    inner.InvalidateSelf();
    // The inner element lies at {5, 5, 15, 15} in a group that now starts at (15, 10), which gives
    // {20, 15, 30, 25} in the root. The group's old origin would have given {15, 15, 25, 25}.
    EXPECT_EQ(root.invalidated, (std::vector<RECT>{{20, 15, 30, 25}}));
}

TEST(PaintObjectInvalidation, SettingTheCachedRectangleDoesNotReachTheModule) {
    TestRoot root;
    RectModule module;
    module.rects[128] = RECT{0, 0, 20, 20};
    TestPaint e{"e", {}, &module};
    root.AddChild(&e, true);
    root.Open();
    // Calls made while linking and opening must not count. RectModule counts a call before it
    // compares rectangles, so a count of 0 proves that the element itself stopped the request, not
    // that the module ignored it.
    module.setCalls = 0;
    root.invalidated.clear();
    RECT same{0, 0, 20, 20};
    e.SetRect(&same);
    EXPECT_EQ(module.setCalls, 0);
    EXPECT_TRUE(root.invalidated.empty());
}

TEST(PaintObjectInvalidation, ClosingRepaintsTheElementBeforeItsChildrenClose) {
    TestRoot root;
    TestPaint group{"group", {10, 10, 60, 40}};
    TestPaint inner{"inner", {5, 5, 15, 15}};
    root.AddChild(&group, true);
    group.AddChild(&inner, true);
    root.Open();
    root.invalidated.clear();
    group.Close();
    // The group's own area comes first, then the child's {5, 5, 15, 15} shifted by the group's
    // origin (10, 10). The child's request can still climb to the root at that moment, although
    // its parent is closing.
    EXPECT_EQ(root.invalidated, (std::vector<RECT>{{10, 10, 60, 40}, {15, 15, 25, 25}}));
    EXPECT_FALSE(inner.IsOpen());

    // Closed elements ask nothing.
    root.invalidated.clear();
    inner.InvalidateSelf();
    EXPECT_TRUE(root.invalidated.empty());
}

TEST(BorderLayout, TheBorderHoldsItsInnerElementsPreferredSize) {
    // The border adds 3 to each dimension when user-sized and 1 otherwise, so an inner 40 by 20
    // needs 43 by 23 or 41 by 21. A given rectangle smaller than that grows from its top left
    // corner.
    struct Case {
        bool userSized;
        RECT given;
        RECT expected;
        RECT inner;
    } cases[] = {
        {true, {0, 0, 10, 10}, {0, 0, 43, 23}, {0, 0, 40, 20}},
        {false, {0, 0, 10, 10}, {0, 0, 41, 21}, {0, 0, 40, 20}},
        // A larger rectangle is kept; the inner element takes all but the border.
        {false, {5, 5, 105, 55}, {5, 5, 105, 55}, {0, 0, 99, 49}},
    };
    for (const Case& c : cases) {
        TestRoot root;
        panel::CBorder border;
        border.SetFlags(panel::kVisUserSized, c.userSized);
        TestPaint inner{"inner"};
        inner.preferred = SIZE{40, 20};
        root.AddChild(&border, true);
        border.AddChild(&inner, true);
        // The flag, the child and its preferred size must all be in place by now, because this
        // call computes both rectangles from them.
        border.SetRect(&c.given);
        EXPECT_EQ(border.Rect(), c.expected);
        EXPECT_EQ(inner.Rect(), c.inner);
        EXPECT_EQ(border.GetPreferredSize().cx, 40 + (c.userSized ? 3 : 1));
        root.RemoveChild(&border);
        border.RemoveChild(&inner);
    }
}

TEST(BorderPainting, TheBevelIsDrawnOutsideThePanelViewOnly) {
    for (int view : {128, 256}) {
        TestRoot root;
        root.viewType = view;
        panel::CBorder border;
        root.AddChild(&border, true);
        RECT r{0, 0, 8, 6};
        border.SetRect(&r);
        Surface s(8, 6, false, 0x00FFFFFF);
        CDC dc;
        dc.SelectSurface(s.View());
        border.Draw(&dc);
        // Counts every pixel that differs from the white fill, so for view 128 a stray mark
        // anywhere in the 8 by 6 surface fails the test.
        int changed = 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) changed += s.View().Pixel(x, y) != 0x00FFFFFFu;
        }
        if (view == 128) {
            EXPECT_EQ(changed, 0);
        } else {
            // The mask drops the top byte, so only the colour counts. The samples sit in the last
            // column (7), the last row (5) and the first column and row, away from the corners
            // where two sides meet.
            EXPECT_EQ(s.View().Pixel(7, 3) & 0xFFFFFF, 0xA0A0A0u) << "shadow on the right";
            EXPECT_EQ(s.View().Pixel(3, 5) & 0xFFFFFF, 0xA0A0A0u) << "shadow at the bottom";
            EXPECT_EQ(s.View().Pixel(0, 3) & 0xFFFFFF, 0xB4B4B4u) << "grey on the left";
            EXPECT_EQ(s.View().Pixel(3, 0) & 0xFFFFFF, 0xB4B4B4u) << "grey at the top";
            EXPECT_EQ(s.View().Pixel(3, 3), 0x00FFFFFFu) << "inside untouched";
        }
        root.RemoveChild(&border);
    }
}

TEST(ChildIterators, ASingleSlotReplacedLetsGoOfItsFormerChild) {
    panel::CBorder border;
    TestPaint first{"first"}, second{"second"};
    border.AddChild(&first, true);
    EXPECT_EQ(first.GetParent(), &border);
    // The slot holds one child, so the second takes the place of the first. The former child must
    // lose its parent link, or it would go on pointing at a border that no longer lists it.
    border.AddChild(&second, true);
    EXPECT_EQ(border.GetInner(), &second);
    EXPECT_EQ(first.GetParent(), nullptr);
    auto it = border.CreateChildIterator();
    it->First();
    EXPECT_EQ(it->Current(), &second);
    it->Next();
    EXPECT_TRUE(it->IsDone());
    EXPECT_FALSE(it->Find(&first));
    border.RemoveChild(&second);
    EXPECT_EQ(border.GetInner(), nullptr);
}

TEST(ChildIterators, ListInsertionsNextToThePositionAndAtInvalidPositions) {
    std::list<panel::CVisualOb*> list;
    TestPaint a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"};
    panel::it_visual_ob_list it(list);
    // Inserting does not move the position, so the iterator is still done after each of these
    // three calls and the list becomes a, b, e.
    it.InsertBack(&b);
    it.InsertBefore(&a);  // done: at the head
    it.InsertAfter(&e);   // done: at the tail
    ASSERT_TRUE(it.Find(&b));
    // The position stays on b through both insertions: c lands right behind it and d right before
    // it. Had it moved to c, the result would be a, b, d, c, e.
    it.InsertAfter(&c);
    it.InsertBefore(&d);
    std::vector<panel::CVisualOb*> order(list.begin(), list.end());
    EXPECT_EQ(order, (std::vector<panel::CVisualOb*>{&a, &d, &b, &c, &e}));
    it.Last();
    EXPECT_EQ(it.Current(), &e);
    it.First();
    it.Prev();
    EXPECT_TRUE(it.IsDone());
    ASSERT_TRUE(it.Find(&d));
    // Removal hands back the removed element and steps to its successor, so a loop that removes
    // must not call Next() as well.
    EXPECT_EQ(it.RemoveCurrent(), &d);
    EXPECT_EQ(it.Current(), &b);
    panel::it_visual_ob_list_empty none;
    none.First();
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(none.RemoveCurrent(), nullptr);
}

TEST(PaintObjectNotifications, SelectionRepaintsOnlyElementsWithTheHighlightFlag) {
    for (bool highlight : {false, true}) {
        TestRoot root;
        RectModule module;
        module.rects[128] = RECT{5, 5, 25, 25};
        TestPaint e{"e", {}, &module};
        e.SetFlags(panel::kVisSelectionHighlight, highlight);
        root.AddChild(&e, true);
        root.Open();
        static_cast<Notifier&>(module).Attach(&e);
        root.invalidated.clear();
        module.SetSelected(true, false);
        EXPECT_EQ(root.invalidated.size(), highlight ? 1u : 0u);
        // The element is destroyed before the module, since locals die in reverse order, so it
        // must detach first or the module would keep a dangling pointer.
        static_cast<Notifier&>(module).Detach(&e);
    }
}

TEST(PaintObjectNotifications, BringToFrontRaisesEveryOpenElementOfTheModuleKeepingTheirOrder) {
    TestRoot root;
    RectModule module;
    TestPaint a{"a", {}, &module}, b{"b"}, c{"c", {}, &module}, d{"d"};
    // Passing false adds at the back, so the order from the front is b, a, d, c.
    for (TestPaint* p : {&b, &a, &d, &c}) root.AddChild(p, false);
    root.Open();
    // Linked after the root was opened, this element stays closed. It shows the same module, yet
    // neither notification may move it.
    TestPaint closed{"closed", {}, &module};
    root.AddChild(&closed, false);
    root.OnNotify(&module, panel::kNotifyBringToFront, static_cast<CUG*>(&module));
    EXPECT_EQ(root.Order(), "a,c,b,d,closed");
    root.OnNotify(&module, panel::kNotifySendToBack, static_cast<CUG*>(&module));
    EXPECT_EQ(root.Order(), "b,d,closed,a,c");
}
