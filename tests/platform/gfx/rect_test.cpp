/*
 * Pins the Windows-style rectangle and colour helpers to fixed answers. Rectangles include their
 * left and top edges and exclude right and bottom, and one without positive width and height
 * counts as empty. Most checks run from tables of inputs and expected results, while the offset
 * and inflate checks apply steps in turn to one rectangle, so their order matters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/gfx/rect.h"
#include "platform/surface.h"

namespace {

// The two flags are the return values expected from IntersectRect and UnionRect; the rectangles
// beside them are the expected outputs, all zero when the flag is false.
struct PairCase {
    RECT a, b;
    bool intersects;
    RECT intersection;
    bool unionNonEmpty;
    RECT united;
};

TEST(RectHelpers, IntersectAndUnionFollowTheWindowsRules) {
    const PairCase cases[] = {
        // overlapping
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
        // touching edges share no pixel: exclusive right edge
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, true, {0, 0, 20, 10}},
        // one inside the other
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, true, {0, 0, 10, 10}},
        // disjoint
        {{0, 0, 2, 2}, {5, 5, 6, 6}, false, {0, 0, 0, 0}, true, {0, 0, 6, 6}},
        // an empty rectangle takes no part in the union, wherever it lies
        {{100, 100, 100, 120}, {1, 2, 3, 4}, false, {0, 0, 0, 0}, true, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {-50, -50, -60, -40}, false, {0, 0, 0, 0}, true, {1, 2, 3, 4}},
        // two empty rectangles
        {{5, 5, 5, 5}, {7, 7, 6, 8}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
        // negative coordinates
        {{-10, -10, 0, 0}, {-5, -20, 5, -5}, true, {-5, -10, 0, -5}, true, {-10, -20, 5, 0}},
    };
    for (const PairCase& c : cases) {
        // Starts from values that no case expects, so a helper that returns false without clearing
        // its output is caught.
        RECT r{99, 99, 99, 99};
        EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.intersects);
        EXPECT_EQ(r, c.intersection);
        RECT u{99, 99, 99, 99};
        EXPECT_EQ(UnionRect(&u, &c.a, &c.b), c.unionNonEmpty);
        EXPECT_EQ(u, c.united);
    }
}

TEST(RectHelpers, PointsOnTheRightAndBottomEdgesAreOutside) {
    // The last pixel inside is (5, 7), one short of right 6 and bottom 8.
    const RECT r{2, 3, 6, 8};
    struct {
        POINT p;
        bool inside;
    } cases[] = {{{2, 3}, true}, {{5, 7}, true}, {{6, 3}, false}, {{2, 8}, false},
                 {{1, 3}, false}, {{2, 2}, false}, {{5, 8}, false}, {{6, 7}, false}};
    for (const auto& c : cases) EXPECT_EQ(PtInRect(&r, c.p), c.inside) << c.p.x << "," << c.p.y;
    // Left equals right, so x = 4 passes the left test but cannot be below the right edge.
    const RECT empty{4, 4, 4, 9};
    EXPECT_FALSE(PtInRect(&empty, {4, 5}));
}

TEST(RectHelpers, EmptinessOffsetInflateAndEquality) {
    struct {
        RECT r;
        bool empty;
    } cases[] = {{{0, 0, 1, 1}, false}, {{0, 0, 0, 1}, true}, {{0, 0, 1, 0}, true}, {{5, 5, 4, 9}, true},
                 {{-3, -3, -2, -2}, false}};
    for (const auto& c : cases) EXPECT_EQ(IsRectEmpty(&c.r), c.empty);

    RECT r;
    SetRect(&r, 1, 2, 3, 4);
    EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
    OffsetRect(&r, -5, 10);
    EXPECT_EQ(r, (RECT{-4, 12, -2, 14}));
    // Left and right move out by 2, top and bottom move in by 1: 12 and 14 meet at 13, which
    // leaves the rectangle empty.
    InflateRect(&r, 2, -1);
    EXPECT_EQ(r, (RECT{-6, 13, 0, 13}));
    EXPECT_TRUE(IsRectEmpty(&r));
    SetRectEmpty(&r);
    EXPECT_EQ(r, (RECT{}));

    const RECT a{1, 1, 1, 1}, b{2, 2, 2, 2}, c{1, 1, 1, 1};
    EXPECT_FALSE(EqualRect(&a, &b));  // both empty, at different places
    EXPECT_TRUE(EqualRect(&a, &c));

    // Coordinates wrap as 32-bit values instead of overflowing.
    RECT big{INT32_MAX - 1, 0, INT32_MAX, 1};
    // INT32_MAX - 1 + 2 is one past the largest value and wraps to INT32_MIN.
    OffsetRect(&big, 2, 0);
    EXPECT_EQ(big.left, INT32_MIN);
}

TEST(ColourHelpers, ChannelsOfAColorrefAndTheSurfaceWord) {
    // A COLORREF keeps red in its lowest byte, while the surface word keeps blue there, so
    // converting either way swaps the two.
    const COLORREF c = RGB(0x12, 0x34, 0x56);
    EXPECT_EQ(c, 0x00563412u);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
    EXPECT_EQ(PixelFromColorref(c), 0x00123456u);
    EXPECT_EQ(ColorrefFromPixel(0x00123456u), c);
}

}  // namespace
