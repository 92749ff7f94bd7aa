/*
 * Checks the rectangles that the panel's layout groups give to themselves and their children,
 * using paint elements with a fixed preferred size. Each test builds a small tree by hand, reads
 * the preferred size, sets or derives the group's rectangle and compares the children's
 * rectangles, which are relative to their group. The auto-size test also draws the tree, to show
 * that the group's origin is subtracted when painting. The elements are locals of the tests, so
 * they are taken out of their parents before they are destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "panel/layout_groups.h"
#include "panel_fixtures.h"

using namespace panel_test;

namespace {

struct Child {
    SIZE preferred;
    int row, column;
    uint32_t flags = 0;
};
// `preferred` is what the group asks for, `given` what it is handed and `groupAfter` what it ends
// up with. `placed` follows the order of `children`, in group coordinates.
struct GridCase {
    const char* what;
    std::vector<Child> children;
    RECT given;
    SIZE preferred;
    RECT groupAfter;
    std::vector<RECT> placed;
};

}  // namespace

TEST(LayoutGroups, GridSizesAndPlacesItsCells) {
    // Each column adds 2 to the width and each row 4 to the height: 30 + 2 + 50 + 2 = 84 and 10 +
    // 4 = 14. Space beyond that goes to the growing column or row: given 100, the first column
    // gains 16 and becomes 46 wide, so the second starts at 48.
    const GridCase cases[] = {
        {"two columns, the first stretching",
         {{{30, 10}, 0, 0, panel::kVisGrowsHorizontally}, {{50, 10}, 0, 1}},
         {0, 0, 100, 14},
         {84, 14},
         {0, 0, 100, 14},
         {{0, 0, 46, 10}, {48, 0, 98, 10}}},
        {"a short child is centred vertically, a 0x800 child takes the row",
         {{{20, 30}, 0, 0}, {{20, 10}, 0, 1}, {{20, 10}, 0, 2, panel::kVisGrowsVertically}},
         {5, 5, 71, 39},
         {66, 34},
         {5, 5, 71, 39},
         {{0, 0, 20, 30}, {22, 10, 42, 20}, {44, 0, 64, 30}}},
        {"a rectangle smaller than preferred grows to it",
         {{{40, 20}, 0, 0}, {{40, 20}, 1, 0}},
         {0, 0, 10, 10},
         {42, 48},
         {0, 0, 42, 48},
         {{0, 0, 40, 20}, {0, 24, 40, 44}}},
        {"a centred child and a stretch row",
         {{{60, 10}, 0, 0}, {{20, 10}, 1, 0, panel::kVisCentred}, {{10, 10}, 2, 0, panel::kVisGrowsVertically}},
         {0, 0, 62, 60},
         {62, 42},
         {0, 0, 62, 60},
         {{0, 0, 60, 10}, {20, 14, 40, 24}, {0, 28, 10, 56}}},
    };
    for (const GridCase& c : cases) {
        TestRoot root(RECT{0, 0, 500, 500});
        panel::CGroup group;
        std::vector<std::unique_ptr<TestPaint>> kids;
        for (const Child& k : c.children) {
            kids.push_back(std::make_unique<TestPaint>("k"));
            kids.back()->preferred = k.preferred;
            kids.back()->SetFlags(k.flags, true);
            group.AddChildAt(kids.back().get(), k.row, k.column);
        }
        root.AddChild(&group, false);
        EXPECT_EQ(group.GetPreferredSize().cx, c.preferred.cx) << c.what;
        EXPECT_EQ(group.GetPreferredSize().cy, c.preferred.cy) << c.what;
        group.SetRect(&c.given);
        EXPECT_EQ(group.Rect(), c.groupAfter) << c.what;
        for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i]->Rect(), c.placed[i]) << c.what << " child " << i;
        // A move keeps the children where they are.
        const RECT moved{c.groupAfter.left + 7, c.groupAfter.top, c.groupAfter.right + 7, c.groupAfter.bottom};
        // Child rectangles are relative to the group, so the same `placed` values must hold 7
        // pixels further right.
        group.SetRect(&moved);
        for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i]->Rect(), c.placed[i]) << c.what;
        for (auto& k : kids) group.RemoveChild(k.get());
        EXPECT_EQ(group.GetPreferredSize().cx, 0) << c.what;
        root.RemoveChild(&group);
    }
}

TEST(LayoutGroups, LooseGroupsKeepPositionsAndFramesKeepAUserSize) {
    panel::GroupLoose loose;
    TestPaint a("a", {1000, 2000, 1010, 2010}), b("b", {1500, 1200, 1510, 1210});
    a.preferred = SIZE{30, 40};
    b.preferred = SIZE{5, 5};
    loose.AddChildAtBack(&a);
    loose.AddChildAtBack(&b);
    // The size reaches from the group's own origin to the furthest edge, not from the children's
    // common corner: 1500 + 5 = 1505 and 2000 + 40 = 2040.
    EXPECT_EQ(loose.GetPreferredSize().cx, 1505);
    EXPECT_EQ(loose.GetPreferredSize().cy, 2040);
    const RECT r{0, 0, 10, 10};
    loose.SetRect(&r);
    EXPECT_EQ(a.Rect(), (RECT{1000, 2000, 1030, 2040}));
    // Children all beyond 999 go back to the origin.
    loose.NormalizeOrigin();
    // The smallest left (1000) and the smallest top (1200) are subtracted from both children, so
    // their distance to each other stays.
    EXPECT_EQ(a.Rect(), (RECT{0, 800, 30, 840}));
    EXPECT_EQ(b.Rect(), (RECT{500, 0, 505, 5}));
    loose.RemoveChild(&a);
    loose.RemoveChild(&b);

    // A frame takes its face's preferred size, unless the face is sized by
    // the user (0x20) and larger.
    TestRoot root(RECT{0, 0, 500, 500});
    RectModule module;
    module.rects[128] = RECT{10, 10, 20, 20};
    panel::control_frame2 frame(&module);
    TestPaint face("face");
    face.preferred = SIZE{120, 40};
    frame.AddChild(&face, true);
    root.AddChild(&frame, false);
    // The corner (10, 10) comes from the module's rectangle and the size from the face: 10 + 120 =
    // 130, 10 + 40 = 50.
    frame.AutoSize(nullptr);
    EXPECT_EQ(frame.Rect(), (RECT{10, 10, 130, 50}));
    EXPECT_EQ(face.Rect(), (RECT{0, 0, 120, 40}));
    // The user makes the box of a user-sized face 200 x 100.
    face.SetFlags(panel::kVisUserSized, true);
    const RECT big{10, 10, 210, 110};
    frame.SetRect(&big);
    frame.AutoSize(nullptr);
    EXPECT_EQ(frame.Rect(), big);
    EXPECT_EQ(face.Rect(), (RECT{0, 0, 200, 100}));
    // The flag was set on the face only, yet the frame reports it too.
    EXPECT_TRUE(frame.TestFlags(panel::kVisUserSized));
    EXPECT_EQ(frame.GetPreferredSize().cx, 120);
    frame.RemoveChild(&face);
    root.RemoveChild(&frame);
}

TEST(LayoutGroups, AutoSizedGroupsFollowTheUnionOfTheirChildren) {
    TestRoot root(RECT{0, 0, 300, 200});
    panel::control_group_auto_size group(nullptr);
    RectModule ma, mb;
    ma.rects[128] = RECT{40, 30, 90, 60};
    mb.rects[128] = RECT{100, 50, 140, 90};
    TestPaint a("a", {}, &ma), b("b", {}, &mb);
    a.colour = RGB(255, 0, 0);
    b.colour = RGB(0, 0, 255);
    // Only the corner of this 1 x 1 rectangle lasts; the size is replaced by the children's union.
    const RECT at{10, 20, 11, 21};
    group.SetRect(&at);
    root.AddChild(&group, false);
    group.AddChild(&a, false);
    group.AddChild(&b, false);
    root.Open();
    // The union of the two module rectangles is (40, 30) to (140, 90), hence 100 x 60 with its
    // origin at (40, 30).
    EXPECT_EQ(group.GetPreferredSize().cx, 100);
    EXPECT_EQ(group.GetPreferredSize().cy, 60);
    EXPECT_EQ(group.Rect(), (RECT{10, 20, 110, 80}));
    EXPECT_EQ(group.GetOrigin(), (POINT{40, 30}));

    // The child at (40, 30) is drawn at the group's own top-left corner.
    Surface s(300, 200, false, 0);
    CDC dc;
    dc.SelectSurface(s.View());
    panel::DrawChildren(&root, &dc);
    EXPECT_EQ(ColorrefFromPixel(s.View().Pixel(10, 20)), RGB(255, 0, 0));
    EXPECT_EQ(ColorrefFromPixel(s.View().Pixel(9, 20)), RGB(0, 0, 0));
    EXPECT_EQ(ColorrefFromPixel(s.View().Pixel(70, 40)), RGB(0, 0, 255));  // b at (100, 50) - origin

    // Moving a child left of all the others moves the origin; the children
    // hear how far their window-backed descendants must follow.
    a.moves.clear();
    // Changing the module's rectangle is enough to lay the group out again. The group's corner
    // stays at (10, 20) while the origin goes from 40 to 20, so the reported shift is 40 - 20 =
    // 20.
    ma.SetRect(128, RECT{20, 30, 70, 60});
    EXPECT_EQ(group.GetOrigin(), (POINT{20, 30}));
    EXPECT_EQ(group.Rect(), (RECT{10, 20, 130, 80}));
    ASSERT_EQ(a.moves.size(), 1u);
    EXPECT_EQ(a.moves[0], (POINT{20, 0}));

    group.RemoveChild(&a);
    group.RemoveChild(&b);
    EXPECT_EQ(group.GetPreferredSize().cx, 0);
    root.RemoveChild(&group);
}
