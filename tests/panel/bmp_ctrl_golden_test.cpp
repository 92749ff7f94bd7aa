/*
 * Compares skinned bitmap controls, drawn in a headless window, with stored golden pictures. Each
 * test builds an Editor, adds controls bound to parameters through mappers, then calls Create,
 * which puts the root on the desktop, opens it and composes the first picture. After that the
 * driver sends mouse input or the test changes a parameter, and Compose has to run before the
 * surface is compared again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/panel_window.h"
#include "panel/skins/skin_manager.h"
#include "panel/skins/skin_messages.h"
#include "platform/gfx/dc.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "support/bmp_ctrl_support.h"
#include "support/shipped_skin_fixture.h"
#include "support/skin_test_support.h"
#include "support/skinned_panel.h"
#include "tests/platform/gfx/support/golden.h"

using bmptest::NormalisedParameter;

namespace {

using skintest::Backdrop;
using skintest::SkinnedWindow;

// The shipped "default" skin in a headless editor window.
using ShippedSkinPanel = skintest::ShippedSkinTest;

struct Editor {
    Editor(SkinInfo* skin, int w, int h) : system(w, h), driver(system), root(skin) {
        RECT r{0, 0, w, h};
        root.SetRect(&r);
        backdrop.SetRect(&r);
    }
    // The backdrop is a plain member and not an owned child, so it is taken out of the root by
    // hand. Members die in reverse order, which destroys the root before the backdrop.
    ~Editor() {
        root.Close();
        root.RemoveChild(&backdrop);
    }
    // The control joins the tree before its size is asked, because it knows its image only by name
    // and reaches the skin through the root.
    panel::CMyBmpCtrl* Add(panel::CMyBmpCtrl* c, int x, int y) {
        root.AddOwnedChild(c, false);
        const SIZE s = c->GetPreferredSize();
        RECT r{x, y, x + s.cx, y + s.cy};
        c->SetRect(&r);
        return c;
    }
    void Create() {
        root.AddChild(&backdrop, false);
        ASSERT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        system.Compose();
    }
    WindowSystem system;
    HeadlessDriver driver;
    Backdrop backdrop;
    SkinnedWindow root;
};

}  // namespace

// Every control image of the skin, each at two positions: knobs, the rotary
// switch, both sliders, the buttons, the LED, the arrows and the meter.
TEST_F(ShippedSkinPanel, EveryControlImageDrawsAtItsPositions) {
    struct Placed {
        const char* image;
        float position;
        int x, y;
    } placed[] = {
        {"knob_med", 0.0f, 4, 4},       {"knob_med", 0.7f, 40, 4},     {"knob_sm", 0.25f, 76, 10},
        {"knob_sm", 1.0f, 100, 10},     {"switch_rotary", 0.0f, 124, 4}, {"switch_rotary", 0.4f, 160, 4},
        {"vslider_med", 0.3f, 4, 44},   {"vslider_med", 1.0f, 28, 44}, {"hslider_med", 0.6f, 52, 44},
        {"hslider_med", 0.0f, 52, 68},  {"button", 0.0f, 140, 44},     {"button", 1.0f, 168, 44},
        {"button_sm", 0.0f, 140, 74},   {"button_sm", 1.0f, 160, 74},  {"led", 0.0f, 140, 96},
        {"led", 1.0f, 156, 96},         {"arrow_left", 0.0f, 52, 96},  {"arrow_right", 1.0f, 68, 96},
        {"bar_graph1", 0.55f, 100, 60}, {"bar_graph1", 1.0f, 114, 60},
    };
    Editor e(skin, 200, 128);
    std::vector<std::unique_ptr<NormalisedParameter>> params;
    for (const Placed& p : placed) {
        // The mapper is given a plain pointer, so each parameter is allocated on its own and keeps
        // its address while the vector grows.
        params.push_back(std::make_unique<NormalisedParameter>(p.position));
        panel::CMyBmpCtrl* c = e.Add(new panel::CMyBmpCtrl(p.image, new panel::control_mapper_bmc_param(params.back().get())), p.x, p.y);
        EXPECT_NE(c->GetImage(), nullptr) << p.image << " is missing from the skin";
    }
    e.Create();
    EXPECT_TRUE(MatchesGolden(e.driver.Surface(), "bmp_ctrl_skin_images"));
}

// A value that changes elsewhere (the host, a program change) redraws the
// control: only its own area, with the new frame.
TEST_F(ShippedSkinPanel, AParameterChangeRedrawsTheKnob) {
    Editor e(skin, 48, 48);
    NormalisedParameter param(0.2f);
    panel::CMyBmpCtrl* knob = e.Add(new panel::CMyBmpCtrl("knob_med", new panel::control_mapper_bmc_param(&param)), 8, 8);
    e.Create();
    EXPECT_TRUE(MatchesGolden(e.driver.Surface(), "bmp_ctrl_knob_before"));

    param.SetValueNormalised(0.8f);
    // Create has already composed once, so this pass reports just what the new value made dirty:
    // one rectangle, the knob's own.
    const std::vector<RECT> dirty = e.system.Compose();
    EXPECT_EQ(dirty, (std::vector<RECT>{knob->Rect()}));
    EXPECT_TRUE(MatchesGolden(e.driver.Surface(), "bmp_ctrl_knob_after"));

    // Dragging it back down to 0.2 (60 pixels at half a unit each) gives the
    // first picture again.
    e.driver.Drag(24, 20, 24, 80, 6);
    // One drag takes off 60 x 0.5 = 30 units, so 0.8 becomes 0.5 here and 0.2 after the second.
    // The pointer ends at y 80, below the 48-pixel window, so the drag has to go on outside it.
    EXPECT_NEAR(param.norm, 0.5f, 1e-5f);
    // The pause keeps the second press from counting as a double click.
    e.driver.AdvanceClock(1000);
    e.driver.Drag(24, 20, 24, 80, 6);
    EXPECT_NEAR(param.norm, 0.2f, 1e-5f);
    e.system.Compose();
    EXPECT_TRUE(MatchesGolden(e.driver.Surface(), "bmp_ctrl_knob_before"));
}
