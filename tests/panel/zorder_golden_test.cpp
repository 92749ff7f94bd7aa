#include <gtest/gtest.h>

#include "panel/paint_object.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "tests/platform/gfx/support/golden.h"

using namespace panel_test;

// Overlapping elements painted in z-order: a wire, a group frame and two
// controls made in the wrong order and then raised and lowered; the frame
// holds a child that reaches past it; a closed control is not painted.
TEST(VisualPainting, OverlappingElementsPaintInZOrderByLayer) {
    TestRoot root(RECT{0, 0, 64, 48});
    TestPaint wire{"wire", {0, 20, 64, 24}};
    TestPaint frame{"frame", {4, 4, 40, 40}};
    TestPaint inFrame{"inFrame", {20, 20, 44, 30}};
    TestPaint knob{"knob", {30, 10, 50, 30}};
    TestPaint slider{"slider", {36, 16, 60, 44}};
    TestPaint closed{"closed", {0, 0, 64, 48}};
    wire.layer = panel::kLayerWire;
    frame.layer = panel::kLayerGroupFrame;
    wire.colour = RGB(255, 0, 0);
    frame.colour = RGB(0, 0, 160);
    inFrame.colour = RGB(0, 200, 200);
    knob.colour = RGB(0, 160, 0);
    slider.colour = RGB(240, 200, 0);
    closed.colour = RGB(255, 255, 255);

    // Made front to back in the wrong order: the wire first at the front.
    root.AddChild(&wire, false);
    root.AddChild(&slider, false);
    root.AddChild(&frame, false);
    root.AddChild(&knob, false);
    frame.AddChild(&inFrame, true);
    root.Open();
    root.AddChild(&closed, true);  // never opened

    // The wire can only get in front of other wires, the frame only in
    // front of frames and wires; the knob goes in front of the slider.
    wire.BringToFront();
    frame.BringToFront();
    knob.BringToFront();
    slider.SendToBack();
    ASSERT_EQ(root.Order(), "knob,closed,slider,frame,wire");

    Surface s(64, 48, false, 0x00404040);
    CDC dc;
    dc.SelectSurface(s.View());
    panel::DrawChildren(&root, &dc);

    const SurfaceView v = s.View();
    auto colour = [&](int x, int y) { return ColorrefFromPixel(v.Pixel(x, y)); };
    EXPECT_EQ(colour(2, 22), RGB(255, 0, 0)) << "the wire alone";
    EXPECT_EQ(colour(10, 22), RGB(0, 0, 160)) << "the frame over the wire";
    EXPECT_EQ(colour(26, 26), RGB(0, 200, 200)) << "the frame's child over the frame";
    EXPECT_EQ(colour(42, 26), RGB(0, 160, 0)) << "the knob over the frame's child";
    EXPECT_EQ(colour(55, 40), RGB(240, 200, 0)) << "the slider";
    EXPECT_EQ(colour(45, 20), RGB(0, 160, 0)) << "the knob over the slider";
    EXPECT_TRUE(MatchesGolden(v, "overlapping_z_order"));
}
