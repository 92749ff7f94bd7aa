/*
 * Checks how a bitmap control turns a value into a picture offset, and how mouse, wheel, keys and
 * menus change that value. The image strips are written into a scratch folder, so their frame
 * sizes and mouse responses are known exactly. OpenControl serves tests that need values, offsets
 * or painting without a window; Editor adds a headless window and a driver for input. Parameters
 * and SetPosition work in 0..1 while GetValue reports 0..100, so one unit is 0.01 normalised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/control_mappers.h"
#include "panel/panel_window.h"
#include "panel/skins/skin_manager.h"
#include "panel_fixtures.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "support/bmp_ctrl_support.h"
#include "support/skinned_panel.h"

using bmptest::NormalisedParameter;
using params_test::TestParameter;

namespace {

// For normalised values that went through the 0..100 scale and back, where float rounding rules
// out an exact match.
constexpr float kTolerance = 1e-5f;

// A scratch skin "t" with the images the tests use.
class ScratchSkin {
public:
    ScratchSkin() {
        using bmptest::WriteStrip;
        const std::vector<uint32_t> c = {0x00FF0000, 0x0000FF00, 0x000000FF};
        // Eleven frames of 32 rows put the last one at row 320, the largest offset this image can
        // give.
        WriteStrip(folder, "t", "knob11", 32, 32, 11, c, {"type knob", "frame_size 32 32", "mouse_response vertical"});
        WriteStrip(folder, "t", "hknob", 20, 20, 11, c, {"type knob", "frame_size 20 20", "mouse_response horizontal"});
        WriteStrip(folder, "t", "rot", 40, 40, 11, c, {"type knob", "frame_size 40 40", "mouse_response rotary"});
        // The handle is 10 rows high and travels 0..50, so at the far end it just reaches the
        // bottom of the 60-row image.
        WriteStrip(folder, "t", "vslider", 20, 60, 1, c,
                   {"type slider", "orientation vertical", "handle_rect 0 0 20 10", "handle_range 0 50"});
        WriteStrip(folder, "t", "bar", 10, 70, 2, c, {"type bargraph", "frame_size 10 70", "segment_count 5", "segment 2 10"});
        WriteStrip(folder, "t", "click", 16, 16, 2, c, {"type knob", "frame_size 16 16", "mouse_response click"});
        WriteStrip(folder, "t", "step5", 16, 16, 5, c, {"type knob", "frame_size 16 16", "mouse_response step"});
        // Has no mouse_response on purpose: it stands for the images that ignore the mouse.
        WriteStrip(folder, "t", "still", 16, 16, 2, c, {"type knob", "frame_size 16 16"});
        WriteStrip(folder, "t", "step1", 16, 16, 1, c, {"type knob", "frame_size 16 16", "mouse_response step"});
        // The strips have to be on disk before the manager is pointed at the folder and asked for
        // the skin.
        manager.SetSkinsFolder(folder.Prefix());
        skin = manager.FindSkin("t");
    }
    skintest::ScratchFolder folder;
    SkinManager manager;
    SkinInfo* skin = nullptr;
};

// Hands its skin to the controls below it, which look it up through the root. The skin is borrowed
// and has to outlive the root.
class SkinnedRoot : public panel_test::TestRoot {
public:
    explicit SkinnedRoot(SkinInfo* skin) : skin_(skin) {}
    SkinInfo* GetSkin() override { return skin_; }

private:
    SkinInfo* skin_;
};

// An open control on a parameter, in a tree with a skin but no window.
struct OpenControl {
    OpenControl(SkinInfo* skin, const char* image, float initial = 0.0f) : root(skin), param(initial) {
        control = new panel::CMyBmpCtrl(image, new panel::control_mapper_bmc_param(&param));
        // Joining the tree comes before asking the size, since the control reaches the skin image
        // through the root. Opening comes last and makes the control take the parameter's value
        // from its mapper.
        root.AddOwnedChild(control, false);
        const SIZE s = control->GetPreferredSize();
        RECT r{0, 0, s.cx, s.cy};
        control->SetRect(&r);
        root.Open();
    }
    // Closes while the parameter is still alive: members die in reverse order, so param goes
    // before root.
    ~OpenControl() { root.Close(); }
    SkinnedRoot root;
    NormalisedParameter param;
    panel::CMyBmpCtrl* control;
};

// A panel window with a skin, in a headless window system.
using skintest::SkinnedWindow;

// The members' order matters: the driver works on the window system, so it is built after it, and
// the root goes first on destruction. The root passes into the tree's ownership whatever Add is
// given, so tests never delete those controls.
struct Editor {
    explicit Editor(SkinInfo* skin, int w = 120, int h = 100) : system(w, h), driver(system), root(skin) {
        RECT r{0, 0, w, h};
        root.SetRect(&r);
    }
    // The control at (10, 10) at its preferred size.
    panel::CMyBmpCtrl* Add(panel::CMyBmpCtrl* c) {
        root.AddOwnedChild(c, false);
        const SIZE s = c->GetPreferredSize();
        RECT r{10, 10, 10 + s.cx, 10 + s.cy};
        c->SetRect(&r);
        return c;
    }
    void Create() {
        // A failed assertion leaves only this function; the test that called it runs on.
        ASSERT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        system.Compose();
    }
    ~Editor() { root.Close(); }
    // Presses far enough apart never count as double clicks.
    void Click(int x, int y) {
        driver.AdvanceClock(1000);
        driver.Click(x, y);
    }
    WindowSystem system;
    HeadlessDriver driver;
    SkinnedWindow root;
};

}  // namespace

TEST(SkinBitmapControl, TheOffsetFollowsTheValueByImageType) {
    ScratchSkin t;
    struct Case {
        const char* image;
        float position;  // normalised
        int offset;
    } cases[] = {
        {"knob11", 0.495f, 160},  // c 50: frame 5 of 0..10, 32 rows each
        {"knob11", 1.0f, 320},
        {"knob11", 0.0f, 0},
        {"knob11", 1.7f, 320},  // stored as it comes, clamped for the offset
        {"vslider", 0.0f, 50},  // a vertical handle sits at the range's end for 0
        {"vslider", 1.0f, 0},
        {"vslider", 0.25f, 37},
        {"bar", 0.5f, 31},  // int(6 x 0.5) x 10 + 2 - 1
        {"bar", 1.0f, 61},
        {"bar", 0.0f, 1},
    };
    for (const Case& c : cases) {
        OpenControl o(t.skin, c.image);
        ASSERT_TRUE(o.control->IsOpen()) << c.image;
        o.control->SetPosition(c.position);
        // The value is kept unclamped: 1.7 reads back as 170, although its offset stops at the
        // last frame.
        EXPECT_FLOAT_EQ(o.control->GetValue(), c.position * 100.0f);
        EXPECT_EQ(o.control->GetOffset(), c.offset) << c.image << " at " << c.position;
    }
}

// The frame is int(11 x m + 0.5). For 0.8, m is 0.7 and 8.2 is cut to 8; for 0, m is 0.5 and gives
// 6; for -3, m wraps from -0.25 to 0.75 and gives 8.
TEST(SkinBitmapControl, ARotarySwitchShiftsAndScalesItsFrames) {
    ScratchSkin t;
    OpenControl o(t.skin, "rot");
    o.control->SetFrameScale(0.25f);
    o.control->SetFrameOffset(0.5f);
    // m = normalised x 0.25 + 0.5, brought into one cycle of 11 frames of
    // 40 rows; frame 11 is frame 0 again.
    struct Case {
        float normalised;
        int frame;
    } cases[] = {
        {0.8f, int(11 * 0.7 + 0.5)},
        {0.0f, 6},
        {2.0f, 0},   // m = 1: one past the last frame
        {-3.0f, 8},  // m = -0.25 + 1
    };
    for (const Case& c : cases) {
        // Goes through the parameter, unlike the test above, so the mapper has to carry the change
        // to the control as well.
        o.param.SetValueNormalised(c.normalised);
        EXPECT_EQ(o.control->GetOffset(), c.frame * 40) << c.normalised;
    }
}

TEST(SkinBitmapControl, OpenTakesTheMappersValueAndSizeIsFramePlusPadding) {
    ScratchSkin t;
    OpenControl o(t.skin, "knob11", 0.3f);
    EXPECT_FLOAT_EQ(o.control->GetValue(), 30.0f);
    // This image has no padding, so the size is just its 32 x 32 frame.
    EXPECT_EQ(o.control->GetPreferredSize(), (SIZE{32, 32}));
    EXPECT_TRUE(o.control->TestFlags(panel::kBmpCtrlFlags));
    // An image the skin cannot supply leaves the control closed at 20 x 20
    // and only storing positions.
    OpenControl missing(t.skin, "no such image");
    EXPECT_FALSE(missing.control->IsOpen());
    EXPECT_EQ(missing.control->GetPreferredSize(), (SIZE{20, 20}));
    missing.control->SetPosition(0.5f);
    EXPECT_FLOAT_EQ(missing.control->GetValue(), 50.0f);
    EXPECT_EQ(missing.control->GetOffset(), 0);
    // Bar graphs and images without a mouse response ignore the mouse.
    OpenControl bar(t.skin, "bar"), still(t.skin, "still");
    EXPECT_FALSE(bar.control->AcceptsMouse());
    EXPECT_FALSE(still.control->AcceptsMouse());
    EXPECT_TRUE(o.control->AcceptsMouse());
    // A control without an image still accepts the mouse, unlike one whose image is there but
    // names no response.
    EXPECT_TRUE(missing.control->AcceptsMouse());
}

// Ten pixels at half a unit are 5 units, or 0.05; with Ctrl they are 1 unit, or 0.01. The last
// case moves on both axes to show that a horizontal knob counts the 20 pixels across and drops the
// 5 down.
TEST(SkinBitmapControl, DraggingMovesTheParameterHalfAUnitPerPixelAndATenthWithCtrl) {
    ScratchSkin t;
    struct Case {
        const char* image;
        int dx, dy;
        bool ctrl;
        float change;  // normalised
    } cases[] = {
        {"knob11", 0, -10, false, 0.05f},   // up raises
        {"knob11", 0, 16, false, -0.08f},   // down lowers
        {"knob11", 30, 0, false, 0.0f},     // a vertical control ignores x
        {"knob11", 0, -10, true, 0.01f},
        {"hknob", 12, 0, false, 0.06f},
        {"hknob", -20, 5, true, -0.02f},
    };
    for (const Case& c : cases) {
        // A new window for each case, so every drag starts from 0.5 and no press pairs with an
        // earlier one as a double click.
        Editor e(t.skin);
        NormalisedParameter param(0.5f);
        e.Add(new panel::CMyBmpCtrl(c.image, new panel::control_mapper_bmc_param(&param)));
        e.Create();
        if (c.ctrl) e.driver.KeyDown(VK_CONTROL);
        e.driver.Drag(20, 20, 20 + c.dx, 20 + c.dy, 4);
        if (c.ctrl) e.driver.KeyUp(VK_CONTROL);
        EXPECT_NEAR(param.norm, 0.5f + c.change, kTolerance) << c.image << " by " << c.dx << "," << c.dy;
    }
}

TEST(SkinBitmapControl, DraggingClampsAtBothEndsAndReadOnlyControlsIgnoreTheMouse) {
    ScratchSkin t;
    // The window is 300 high to leave room for a drag long enough to cross the whole range.
    Editor e(t.skin, 120, 300);
    NormalisedParameter param(0.9f);
    panel::CMyBmpCtrl* c = e.Add(new panel::CMyBmpCtrl("knob11", new panel::control_mapper_bmc_param(&param)));
    e.Create();
    // Up 40 pixels is 20 units, which would take 0.9 to 1.1.
    e.driver.Drag(20, 40, 20, 0, 8);
    EXPECT_FLOAT_EQ(param.norm, 1.0f);
    e.driver.AdvanceClock(1000);
    // Down 278 pixels is 139 units, more than the whole range, so the value has to stop at 0.
    e.driver.Drag(20, 12, 20, 290, 8);
    EXPECT_FLOAT_EQ(param.norm, 0.0f);

    // The value is at 0, so the drag and the wheel both go upwards: a control that still listened
    // would show it, while a downward move would be hidden by the clamp.
    c->SetFlags(panel::kVisReadOnly, true);
    e.driver.AdvanceClock(1000);
    e.driver.Drag(20, 40, 20, 10, 4);
    e.driver.Wheel(20, 20, 120);
    EXPECT_FLOAT_EQ(param.norm, 0.0f);
}

// The drag has two readings, a turn by angle and a plain rise by height, and the distance from the
// vertical centre line decides between them. In window coordinates the centre is (30, 30).
TEST(SkinBitmapControl, ARotaryDragTurnsAlongTheRimAndRisesNearTheCentreLine) {
    ScratchSkin t;
    // An eighth of a turn clockwise half way out on a 40 x 40 knob (centre
    // 20, 20 in its own coordinates; the window places it at 10, 10).
    Editor e(t.skin);
    NormalisedParameter param(0.5f);
    e.Add(new panel::CMyBmpCtrl("rot", new panel::control_mapper_bmc_param(&param)));
    e.Create();
    e.driver.MouseDown(40, 30);  // (10, 0) from the centre
    e.driver.MouseMove(40, 40);  // (10, 10): +pi/4 at r = 0.5
    e.driver.MouseUp(40, 40);
    // turn = pi/4 x 0.5 x 20 beats the rise s x 10 (s = 0 at |dx| 10): vote
    // 0.25 > 0, so the value turns.
    EXPECT_NEAR(param.norm, 0.5f + float(3.14159265358979 / 4 * 0.5 * 20) / 100.0f, 1e-4f);

    // Straight down the centre line: no angle, the value falls by the rise.
    e.driver.AdvanceClock(1000);
    // Taken from the parameter, so the second half checks only its own change and not the rounding
    // of the first.
    const float before = param.norm;
    e.driver.MouseDown(30, 32);
    e.driver.MouseMove(30, 38);
    e.driver.MouseUp(30, 38);
    // On the centre line the rise counts in full at one unit per pixel, so 6 pixels down take off
    // 0.06.
    EXPECT_NEAR(param.norm, before - 0.06f, 1e-4f);
}

TEST(SkinBitmapControl, ArrowKeysAndTheWheelStepOneUnitAndStopAtTheEnds) {
    ScratchSkin t;
    Editor e(t.skin);
    NormalisedParameter param(0.5f);
    e.Add(new panel::CMyBmpCtrl("knob11", new panel::control_mapper_bmc_param(&param)));
    e.Create();
    e.Click(20, 20);  // focuses the control; a click without movement changes nothing
    ASSERT_FLOAT_EQ(param.norm, 0.5f);
    struct Step {
        // No virtual key has the code 0, so it can mark the wheel rows. The steps run in order and
        // each expected value builds on the one before.
        UINT key;  // 0: the wheel by `wheel`
        int wheel;
        float expected;
    } steps[] = {
        {VK_UP, 0, 0.51f},   {VK_RIGHT, 0, 0.52f}, {VK_DOWN, 0, 0.51f}, {VK_LEFT, 0, 0.50f},
        {0, 120, 0.51f},     {0, -240, 0.49f},     {0, 60, 0.49f},      {0, 60, 0.50f},  // half notches add up
        {VK_SPACE, 0, 0.50f},  // no click response: space does nothing
    };
    for (const Step& s : steps) {
        if (s.key)
            e.driver.Key(s.key);
        else
            e.driver.Wheel(20, 20, s.wheel);
        // A full notch of 120 is one unit, so -240 takes 0.51 to 0.49. The first 60 changes
        // nothing but is remembered, and the second completes the notch.
        EXPECT_NEAR(param.norm, s.expected, kTolerance) << "key " << s.key << " wheel " << s.wheel;
    }
    param.SetValueNormalised(1.0f);
    e.driver.Key(VK_UP);
    e.driver.Wheel(20, 20, 120);
    EXPECT_FLOAT_EQ(param.norm, 1.0f);
}

// Records the value after press, release, space down and space up. A latching button flips on the
// press and keeps its state through the release, so the space bar turns it off again; the other
// kind is on only while held.
TEST(SkinBitmapControl, ClickButtonsLatchOrSpringBackByMouseAndSpaceBar) {
    ScratchSkin t;
    for (bool latching : {false, true}) {
        Editor e(t.skin);
        TestParameter on(DT_BOOL, "0");
        panel::CMyBmpCtrl* c = e.Add(new panel::CMyBmpCtrl("click", new panel::control_mapper_bmc_param(&on)));
        c->SetLatching(latching);
        e.Create();
        std::vector<std::string> seen;
        e.driver.AdvanceClock(1000);
        e.driver.MouseDown(15, 15);
        seen.push_back(on.value.GetString());
        e.driver.MouseUp(15, 15);
        seen.push_back(on.value.GetString());
        // The space bar reaches the button because the mouse press before it gave it the focus.
        e.driver.KeyDown(VK_SPACE);
        seen.push_back(on.value.GetString());
        e.driver.KeyUp(VK_SPACE);
        seen.push_back(on.value.GetString());
        if (latching)
            EXPECT_EQ(seen, (std::vector<std::string>{"1", "1", "0", "0"}));
        else
            EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "1", "0"}));
    }
}

// Five frames share the range evenly, at 0, 25, 50, 75 and 100, the same places as the five list
// entries. Each click moves one frame on, and the fifth comes back to 0.
TEST(SkinBitmapControl, StepPressesShowTheNextFrameAndWrapToTheFirst) {
    ScratchSkin t;
    Editor e(t.skin);
    // A five-entry list: its normalised positions are the step values.
    TestParameter choice(DT_ENUM, "0", "a,b,c,d,e");
    panel::CMyBmpCtrl* c = e.Add(new panel::CMyBmpCtrl("step5", new panel::control_mapper_bmc_param(&choice)));
    e.Create();
    std::vector<float> values;
    for (int i = 0; i < 5; ++i) {
        e.Click(15, 15);
        values.push_back(c->GetValue());
    }
    EXPECT_EQ(values, (std::vector<float>{25, 50, 75, 100, 0}));
    EXPECT_EQ(choice.value, "0");
    // Arrow keys do nothing in step mode.
    e.driver.Key(VK_UP);
    EXPECT_EQ(choice.value, "0");

    // A single frame has nothing to step to.
    TestParameter single(DT_ENUM, "0", "a,b");
    // Added after Create, so the root's opening has passed and the test opens the control itself.
    // It also moves it to x 60, because Add puts everything at (10, 10) on top of the first
    // button.
    panel::CMyBmpCtrl* one = e.Add(new panel::CMyBmpCtrl("step1", new panel::control_mapper_bmc_param(&single)));
    RECT r{60, 10, 76, 26};
    one->SetRect(&r);
    one->Open();
    e.Click(65, 15);
    // Counting the calls shows that the parameter is not written at all, which an unchanged value
    // alone would not prove.
    EXPECT_EQ(single.setValueTextCalls, 0);
    EXPECT_FLOAT_EQ(one->GetValue(), 0.0f);
}

// The menu mapper has no value to report back, so the control cannot wait for its step to be
// confirmed. Starting at 30, between the frames at 25 and 50, the press still has to finish; the
// value it ends on is left open within 0..100.
TEST(SkinBitmapControl, AStepPressThatIsNeverEchoedEndsAfterOneCycle) {
    ScratchSkin t;
    Editor e(t.skin);
    panel::control_mapper_bmc_menu* mapper = new panel::control_mapper_bmc_menu(panel::kMenuMapperHelp, nullptr);
    panel::CMyBmpCtrl* c = e.Add(new panel::CMyBmpCtrl("step5", mapper));
    e.Create();
    c->SetPosition(0.3f);  // off the frame grid
    e.Click(15, 15);       // returns: the walk is bounded
    EXPECT_GE(c->GetValue(), 0.0f);
    EXPECT_LE(c->GetValue(), 100.0f);
}

TEST(SkinBitmapControl, TheTooltipIsTheMappersHintAndMenuCommandsGoToTheMapper) {
    ScratchSkin t;
    OpenControl o(t.skin, "knob11");
    o.param.title = "Resonance";
    EXPECT_EQ(o.control->GetToolTipText(), "Resonance");

    // Declared before the root, so it outlives the control whose mapper points to it.
    bmptest::OwnerModule owner;
    SkinnedRoot root(t.skin);
    auto* c = new panel::CMyBmpCtrl("click", new panel::control_mapper_bmc_menu(panel::kMenuMapperFileMenu, &owner));
    root.AddOwnedChild(c, false);
    root.Open();
    // Called directly, without a window or a menu, to test just the way from control to mapper to
    // owner.
    c->HandleMenuCommand(34910, 0, 0);
    EXPECT_EQ(owner.commands, (std::vector<std::pair<int, int>>{{128, 34910}}));
    root.Close();
}

TEST(SkinBitmapControl, AnOnOffParametersDefaultControlLatchesAndOthersSpringBack) {
    ScratchSkin t;
    struct Case {
        int datatype;
        bool latching;
    } cases[] = {{DT_BOOL, true}, {DT_DOUBLE, false}};
    for (const Case& c : cases) {
        TestParameter p(c.datatype, "0");
        // This control never joins a tree, so the unique_ptr has to free it; further down, Add
        // passes the new control to the root instead.
        std::unique_ptr<panel::CMyBmpCtrl> control(panel::CreateParamBmpCtrl("click", &p));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->IsLatching(), c.latching);
        EXPECT_EQ(control->GetMapper()->GetControl(), control.get());
    }
    // A null parameter gives no control at all, so callers have to be ready for a null result.
    EXPECT_EQ(panel::CreateParamBmpCtrl("click", nullptr), nullptr);

    Editor e(t.skin);
    TestParameter on(DT_BOOL, "0");
    e.Add(panel::CreateParamBmpCtrl("click", &on));
    e.Create();
    // A click is a press and a release. The 1 that is left after it shows that the button latched,
    // since one that springs back would already read 0.
    e.Click(15, 15);
    EXPECT_EQ(on.value, "1");
    e.Click(15, 15);
    EXPECT_EQ(on.value, "0");
}

// Skin descriptions are text and may hold any number. The range from the lowest to the highest int
// spans more than an int can hold, the segment figures overflow when multiplied, and frame sizes
// of 0 invite a division by zero. The control has to open all the same and keep its offset within
// kMaxBmpOffset.
TEST(SkinBitmapControl, DescriptionsFarOutsideTheImageDrawNothingOutsideAndNeverFail) {
    skintest::ScratchFolder folder;
    const std::vector<uint32_t> c = {0x00FF0000, 0x0000FF00};
    bmptest::WriteStrip(folder, "t", "wild_slider", 10, 10, 2, c,
                        {"type slider", "orientation vertical", "handle_rect -5 -5 999999 999999",
                         "handle_range -2147483648 2147483647", "padding 9999 -3 70000 2"});
    bmptest::WriteStrip(folder, "t", "wild_hslider", 10, 10, 2, c,
                        {"type slider", "orientation horizontal", "handle_range 2147483647 -2147483648"});
    bmptest::WriteStrip(folder, "t", "wild_bar", 10, 10, 2, c,
                        {"type bargraph", "frame_size 10 0", "segment_count 2147483647", "segment 2147483647 2147483647"});
    bmptest::WriteStrip(folder, "t", "wild_knob", 10, 10, 3, c, {"type knob", "frame_size 0 5"});
    SkinManager manager;
    manager.SetSkinsFolder(folder.Prefix());
    SkinInfo* skin = manager.FindSkin("t");
    for (const char* image : {"wild_slider", "wild_hslider", "wild_bar", "wild_knob"}) {
        // Beyond the ordinary range come a negative position, one far too large for an int, and
        // NaN, which fails every ordered comparison and so slips through a clamp made of plain
        // less-than tests.
        for (float position : {0.0f, 0.37f, 1.0f, -5.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
            OpenControl o(skin, image);
            ASSERT_TRUE(o.control->IsOpen()) << image;
            o.control->SetPosition(position);
            // Widened before abs, because the lowest int has no positive counterpart of its own
            // type.
            EXPECT_LE(std::abs(int64_t(o.control->GetOffset())), int64_t(panel::kMaxBmpOffset));
            // Drawn into a small surface: the blits stay inside it.
            Surface s(16, 16, false, 0x00FFFFFF);
            CDC dc;
            dc.SelectSurface(s.View());
            o.control->Paint(&dc);
        }
    }
}

TEST(SkinBitmapControl, MenuButtonsOfferTheProgramListAndTheFileMenuOnRelease) {
    ScratchSkin t;
    Editor e(t.skin);
    // The range 0,3 includes both ends, which gives the four menu items expected below.
    TestParameter program(DT_ENUM, "0", "range 0,3");
    program.name = "Program";
    bmptest::OwnerModule owner;
    owner.parameters = {&program};
    auto* list = new panel::control_mapper_bmc_menu(panel::kMenuMapperProgramList, &owner);
    auto* file = new panel::control_mapper_bmc_menu(panel::kMenuMapperFileMenu, &owner);
    e.Add(new panel::CMyBmpCtrl("click", list));
    panel::CMyBmpCtrl* fileButton = e.Add(new panel::CMyBmpCtrl("click", file));
    // Moved aside, because Add places both buttons at (10, 10) and a click has to find just one of
    // them.
    RECT r{40, 10, 56, 26};
    fileButton->SetRect(&r);
    file->SetSecondVisual(fileButton);
    e.Create();

    // The choice is set up before the click, because the menu opens and ends while the click is
    // being handled.
    ASSERT_TRUE(e.driver.ChooseMenuItem("3:2"));
    e.Click(15, 15);
    ASSERT_EQ(e.driver.Menus().size(), 1u);
    EXPECT_EQ(e.driver.Menus()[0].items.size(), 4u);
    EXPECT_EQ(e.driver.Menus()[0].point, (POINT{10, 10}));  // the button's top-left corner
    ASSERT_TRUE(e.driver.ChooseMenuItem("Save Inst"));
    e.Click(45, 15);
    ASSERT_EQ(e.driver.Menus().size(), 2u);
    std::vector<CString> texts;
    for (const MenuItem& item : e.driver.Menus()[1].items) texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<CString>{"Load Bank", "Save Bank", "Load Inst", "Save Inst"}));
    EXPECT_EQ(e.driver.Menus()[1].point, (POINT{40, 10}));
    // Both chosen commands reach the owner through the buttons' mappers.
    EXPECT_EQ(owner.commands, (std::vector<std::pair<int, int>>{{128, panel::kProgramCommandFirst + 2}, {128, 34912}}));
}

// Paints each control straight onto a surface and reads one pixel column back as letters, so a
// misplaced frame, handle or bar shows as a shifted string.
TEST(SkinBitmapControl, PaintingPlacesTheFrameTheHandleAndTheBar) {
    skintest::ScratchFolder folder;
    const uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
    // Two frames of 20 x 30: the track red, the handle (rows 30..39) green.
    bmptest::WriteStrip(folder, "t", "slider", 20, 30, 2, {red, green},
                        {"type slider", "frame_size 20 30", "orientation vertical", "handle_rect 0 30 20 40",
                         "handle_range 0 20"});
    bmptest::WriteStrip(folder, "t", "bar", 4, 20, 2, {red, green},
                        {"type bargraph", "frame_size 4 20", "segment_count 9", "segment 1 2"});
    bmptest::WriteStrip(folder, "t", "knob", 4, 4, 3, {red, green, blue},
                        {"type knob", "frame_size 4 4", "padding 1 0 2 0"});
    SkinManager manager;
    manager.SetSkinsFolder(folder.Prefix());
    SkinInfo* skin = manager.FindSkin("t");

    // The colour of each row in column x: r, g, b, or . where nothing was drawn.
    auto column = [](panel::CMyBmpCtrl* c, int x, int rows) {
        // White is none of the strip colours, so a pixel that was never painted reads as a dot.
        Surface s(24, 40, false, 0x00FFFFFF);
        CDC dc;
        dc.SelectSurface(s.View());
        c->Paint(&dc);
        std::string out;
        for (int y = 0; y < rows; ++y) {
            const uint32_t p = s.View().Pixel(x, y);
            out += p == 0x00FF0000 ? 'r' : p == 0x0000FF00 ? 'g' : p == 0x000000FF ? 'b' : '.';
        }
        return out;
    };
    // The slider's offset is 20 x (1 - position): at 0.5 the handle covers rows 10..19 with track
    // above and below. In the bar the red first frame is the lit part and the green second one the
    // unlit part, which fills from the top down to the lit rows.
    struct Case {
        const char* image;
        float position;
        int x;
        std::string rows;
    } cases[] = {
        // The handle sits 20 rows down at 0 and at the top at 1.
        {"slider", 0.0f, 5, std::string(20, 'r') + std::string(10, 'g')},
        {"slider", 1.0f, 5, std::string(10, 'g') + std::string(20, 'r')},
        {"slider", 0.5f, 5, std::string(10, 'r') + std::string(10, 'g') + std::string(10, 'r')},
        // Lit rows from the bottom: int(10 x 0.5) x 2 + 1 - 1 = 10.
        {"bar", 0.5f, 1, std::string(10, 'g') + std::string(10, 'r')},
        {"bar", 1.0f, 1, std::string(20, 'r')},
        {"bar", 0.0f, 1, std::string(20, 'g')},
        // Frame 1 of 0..2 at one half, below one row of top padding, right
        // of two columns of left padding.
        {"knob", 0.5f, 2, ".gggg"},
        {"knob", 1.0f, 3, ".bbbb"},
        {"knob", 0.5f, 1, "....."},
    };
    for (const Case& c : cases) {
        OpenControl o(skin, c.image);
        o.control->SetPosition(c.position);
        // Only as many rows are read as the expected string has, so rows below that are not
        // checked.
        EXPECT_EQ(column(o.control, c.x, int(c.rows.size())), c.rows) << c.image << " at " << c.position;
    }
}
