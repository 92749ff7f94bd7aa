// The faces of "List Entry" from the shipped skin, in a module box on a
// headless panel window: each appearance as it draws, the rotary switch's
// labels and ticks where its layout puts them, and what a click on each
// kind of face selects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "docmodel/ctl_combo.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/panel_control_factory.h"
#include "panel/controls/text_label.h"
#include "panel/controls/window_controls.h"
#include "panel/layout_groups.h"
#include "panel/module_box.h"
#include "panel/panel_window.h"
#include "panel/skins/skin_font.h"
#include "panel/visual_iterators.h"
#include "params/param_controls.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "support/shipped_skin_fixture.h"
#include "support/skinned_panel.h"
#include "support/visual_tree.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

// A list entry whose list and appearance are given (no wire, no plugs).
class ListEntry : public Ctl_Combo {
public:
    ListEntry(const char* entries, int look) : list(entries), appearance(look) { SetTitle("Wave"); }
    CString GetEnumList() override { return list; }
    int GetAppearance() override { return appearance; }
    CString list;
    int appearance;
};

// The module's box with its face on a headless panel window.
struct Panel {
    // The previous factory is kept as this one is installed, because the box builds its face
    // through whichever factory is current.
    Panel(SkinInfo* skin, ListEntry& module, int w = 160, int h = 150)
        : before(SetParamControlFactory(&factory)), system(w, h), driver(system), root(skin) {
        panel::InstallStructureElements();
        RECT r{0, 0, w, h};
        root.SetRect(&r);
        backdrop.SetRect(&r);
        module.SetRect(VIEW_PANEL, RECT{8, 8, 18, 18});
        box = new panel::Ctl_Wnd(&module);
        root.AddChild(box, false);
        root.AddChild(&backdrop, false);
        // A fatal assertion cannot be used in a constructor, so a failed creation is only recorded
        // and the set-up goes on.
        EXPECT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        system.Compose();
    }
    // The backdrop is a member, not a heap object like the box, so it leaves the root before
    // either is destroyed. The old factory must come back because the installed one dies with this
    // object.
    ~Panel() {
        root.Close();
        root.RemoveChild(&backdrop);
        SetParamControlFactory(before);
    }
    template <class T>
    std::vector<T*> All() {
        // The search starts at the box, so the backdrop, its sibling, is not among the results.
        // The tests rely on the results coming in entry order.
        return paneltest::FindAll<T>(box);
    }
    panel::CMyBmpCtrl* Image(const char* name, size_t n = 0) {
        // The count drops only when the name matches, since && stops early: n = 2 passes over two
        // images of that name and returns the third. With too few matches the result is null,
        // which ClickOn reports.
        for (panel::CMyBmpCtrl* b : All<panel::CMyBmpCtrl>())
            if (b->GetImageName() == name && n-- == 0) return b;
        return nullptr;
    }
    // The selector's value label: the face's last label.
    panel::CMyTextLabel* ValueLabel() {
        std::vector<panel::CMyTextLabel*> labels = All<panel::CMyTextLabel>();
        return labels.empty() ? nullptr : labels.back();
    }
    std::string ValueText() {
        panel::CMyTextLabel* label = ValueLabel();
        return label ? label->GetText().GetString() : "(no label)";
    }
    void ClickOn(panel::CVisualOb* e) {
        // A failed assertion leaves this helper only; the calling test carries on.
        ASSERT_NE(e, nullptr);
        const RECT r = e->Rect();
        POINT p{};
        // The rectangle serves only for its size: the middle is given in the element's own
        // coordinates and mapped to the screen, where the driver clicks.
        e->MapToScreen(&p, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
        driver.Click(p.x, p.y);
        // Two calls in a row on one button are thus separate clicks at different clock times.
        driver.AdvanceClock(1000);
        system.Compose();
    }
    // The panel's factory builds the face while the panel lives.
    panel::PanelControlFactory factory;
    // Members are built in declaration order, so `factory` exists before its address is installed
    // here, and `system` before the driver that takes it. Destruction runs backwards, so the root
    // goes while the window system still lives.
    ParamControlFactory* before;
    WindowSystem system;
    HeadlessDriver driver;
    skintest::Backdrop backdrop;
    skintest::SkinnedWindow root;
    panel::Ctl_Wnd* box = nullptr;
};

using ListEntryFace = skintest::ShippedSkinTest;

// Without explicit values the positions 0 to 3 are the values. The blank after a comma stays part
// of the entry's text, as in " Triangle".
constexpr const char* kWaves = "Sine, Saw, Ramp, Triangle";

// "E0,E1,..."
std::string Entries(int n) {
    std::string list;
    // The comma goes before every entry but the first, so Entries(3) gives "E0,E1,E2" and
    // Entries(0) an empty string.
    for (int i = 0; i < n; ++i) list += (i ? "," : "") + std::string("E") + std::to_string(i);
    return list;
}

TEST_F(ListEntryFace, EveryAppearanceDrawsFromTheShippedSkin) {
    // The table below keeps a pointer into this string, so it must outlive the loop.
    const std::string sixteen = Entries(16);
    struct Case {
        int appearance;
        const char* golden;
        const char* list = kWaves;
        int width = 160, height = 150;
    } cases[] = {
        {Ctl_Combo::AP_COMBO_BOX, "list_entry_combo_box"},
        {Ctl_Combo::AP_LED_STACK, "list_entry_led_stack"},
        {Ctl_Combo::AP_LABELED_LED_STACK, "list_entry_labeled_led_stack"},
        {Ctl_Combo::AP_SELECTOR, "list_entry_selector"},
        {Ctl_Combo::AP_BUTTON_STACK, "list_entry_button_stack"},
        {Ctl_Combo::AP_ROTARY_SWITCH, "list_entry_rotary_switch"},
        {Ctl_Combo::AP_ROTARY_SWITCH, "list_entry_rotary_switch_two_columns", sixteen.c_str(), 200, 170},
        {Ctl_Combo::AP_ROTARY_NO_TEXT, "list_entry_rotary_no_text"},
        {Ctl_Combo::AP_UP_DOWN_SELECT, "list_entry_up_down_select"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        ListEntry module(c.list, c.appearance);
        // Value 1 is the second entry, so a face that ignored the value and marked the first would
        // not match its image.
        module.SetValueText("1");
        Panel p(skin, module, c.width, c.height);
        EXPECT_TRUE(MatchesGolden(p.driver.Surface(), c.golden));
        if (c.appearance != Ctl_Combo::AP_COMBO_BOX) continue;
        // Dropped, the list shows every entry with the choice marked.
        std::vector<panel::CMyCombobox*> combos = p.All<panel::CMyCombobox>();
        ASSERT_EQ(combos.size(), 1u);
        RECT r;
        // This rectangle is already in screen coordinates, so the click needs no mapping as in
        // ClickOn.
        combos[0]->GetWindowRect(&r);
        p.driver.Click((r.left + r.right) / 2, r.top + 8);
        ASSERT_TRUE(combos[0]->GetDroppedState());
        p.system.Compose();
        EXPECT_TRUE(MatchesGolden(p.driver.Surface(), "list_entry_combo_box_open"));
    }
}

// The numbers of the rotary layout for a 12-pixel label font.
TEST(RotaryLayout, ColumnsRadiusAndAnglesFollowTheEntryCount) {
    struct Case {
        int n;
        bool twoColumns;
        int k;
        // One column shares a height of 70 among its entries at radius 35. With 3 entries h is 70
        // / 3, the first label lies 23.33 above the centre, and a0 is -asin(23.33 / 35) = -asin(2
        // / 3). Two columns use the font height as h and k * h / 2 as radius: 8 * 12 / 2 = 48.
        // With 17 entries k stays 8 and the step is a half turn divided by the other 9.
        double h, radius, a0, step;
    } cases[] = {
        {1, false, 1, 70.0, 35.0, 0.0, 0.0},
        {2, false, 2, 35.0, 35.0, -std::asin(0.5), 2.0 * std::asin(0.5)},
        {3, false, 3, 70.0 / 3.0, 35.0, -std::asin(2.0 / 3.0), std::asin(2.0 / 3.0)},
        {16, true, 8, 12.0, 48.0, -3.5 * std::numbers::pi / 8.0, std::numbers::pi / 8.0},
        {17, true, 8, 12.0, 48.0, -3.5 * std::numbers::pi / 9.0, std::numbers::pi / 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const RotaryLayout l = RotaryLayout::Compute(c.n, 12.0);
        EXPECT_EQ(l.twoColumns, c.twoColumns);
        EXPECT_EQ(l.k, c.k);
        EXPECT_NEAR(l.h, c.h, 1e-9);
        EXPECT_NEAR(l.radius, c.radius, 1e-9);
        EXPECT_NEAR(l.a0, c.a0, 1e-9);
        EXPECT_NEAR(l.step, c.step, 1e-9);
    }
    // A label as far from the centre as the radius, above or below, sits on
    // the centre line (no square root of a negative number).
    RotaryLayout far = RotaryLayout::Compute(3, 12.0);
    // Entries 0 and 2 now lie 60 above and below the centre, beyond the radius of 35, where 35² -
    // 60² is negative. Entry 1 is left out because it sits at centre height.
    far.h = 60.0;
    for (int i : {0, 2}) {
        // x starts at 1 so that the expected 0 can only come from the call.
        double x = 1.0, y = 0.0;
        far.LabelPoint(i, &x, &y);
        EXPECT_EQ(x, 0.0) << i;
        EXPECT_EQ(std::fabs(y), 60.0) << i;
    }
}


// Where the built labels and ticks lie, from the switch's centre: label
// left (right-hand labels) or right (left-hand labels) edge and centre
// height, the tick's inner angle and its end.
TEST_F(ListEntryFace, TheRotarySwitchsLabelsAndTicksLieWhereItsLayoutPutsThem) {
    // The figures below hold for a 12-pixel font only, so the size is set before the first panel
    // is built.
    skin->GetFontInfo("switch_label")->size = 12;
    struct Row {
        int n, i;
        // The edge is the circle's x at the label's height plus a gap of 4: for 3 entries sqrt(35²
        // - 23.333²) = 26.087, for 16 sqrt(48² - 42²) = 23.238.
        double edge, centreY;  // edge: the label's left (right of the switch) or right (left of it)
        double angle;
        // The ends are cut towards zero, not rounded: 26.087 becomes 26 and -17.5 becomes -17.
        int endX, endY;
    } rows[] = {
        // 3 entries: one column, labels spread to h = 70/3.
        {3, 0, 26.087 + 4, -23.333, -0.7297, 26, -23},
        {3, 1, 35 + 4, 0.0, 0.0, 35, 0},
        {3, 2, 26.087 + 4, 23.333, 0.7297, 26, 23},
        // 16 entries: two columns of 8 at R = 48, pi/8 apart; the outer
        // ticks bend to their labels' rows.
        {16, 0, 23.238 + 4, -42.0, -3.5 * std::numbers::pi / 8, 23, -42},
        {16, 3, 47.624 + 4, -6.0, -0.5 * std::numbers::pi / 8, 47, -6},
        {16, 8, -23.238 - 4, 42.0, 4.5 * std::numbers::pi / 8, -23, 42},
        {16, 15, -23.238 - 4, -42.0, -4.5 * std::numbers::pi / 8, -23, -42},
        // 1 and 2 entries.
        {1, 0, 35 + 4, 0.0, 0.0, 35, 0},
        {2, 0, 30.311 + 4, -17.5, -std::numbers::pi / 6, 30, -17},
        {2, 1, 30.311 + 4, 17.5, std::numbers::pi / 6, 30, 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.n) + " entries, entry " + std::to_string(row.i));
        ListEntry module(Entries(row.n).c_str(), Ctl_Combo::AP_ROTARY_SWITCH);
        Panel p(skin, module, 220, 200);
        std::vector<panel::GroupLoose*> groups = p.All<panel::GroupLoose>();
        ASSERT_EQ(groups.size(), 1u);
        // Searching the group instead of the whole box keeps labels outside it from shifting the
        // index, so position i is entry i.
        const std::vector<panel::CMyTextLabel*> labels = paneltest::FindAll<panel::CMyTextLabel>(groups[0]);
        const std::vector<panel::MultiLine*> ticks = paneltest::FindAll<panel::MultiLine>(groups[0]);
        ASSERT_EQ(labels.size(), size_t(row.n));
        ASSERT_EQ(ticks.size(), size_t(row.n));
        panel::CMyBmpCtrl* rotary = p.Image("switch_rotary");
        ASSERT_NE(rotary, nullptr);
        const RECT sw = rotary->Rect();
        const double w = sw.right - sw.left;
        // Half the size is cut to whole pixels, which keeps the centre whole and lets the tick's
        // end be compared exactly below.
        const double ox = sw.left + std::trunc(w / 2), oy = sw.top + std::trunc((sw.bottom - sw.top) / 2.0);

        panel::CMyTextLabel* label = labels[size_t(row.i)];
        EXPECT_EQ(std::string(label->GetText().GetString()), "E" + std::to_string(row.i));
        const RECT lr = label->Rect();
        // The sign of the expected edge tells the side: the edge facing the switch is the left one
        // for a label on the right, and the right one for a label on the left.
        const double edge = row.edge > 0 ? lr.left - ox : lr.right - ox;
        EXPECT_NEAR(edge, row.edge, 1.0);
        EXPECT_NEAR((lr.top + lr.bottom) / 2.0 - oy, row.centreY, 1.0);

        panel::MultiLine* tick = ticks[size_t(row.i)];
        const RECT tr = tick->Rect();
        const std::vector<POINT>& pts = tick->Points();
        ASSERT_GE(pts.size(), 2u);
        // A line's points are relative to its own rectangle, so its corner is added first. The
        // first point is the inner end and the last the outer, however many bends lie between.
        const double ix = tr.left + pts.front().x - ox, iy = tr.top + pts.front().y - oy;
        EXPECT_NEAR(std::hypot(ix, iy), 0.4 * w, 1.5);
        // y grows downwards, so negative angles lie above the centre. atan2 stays within a half
        // turn either way, which is why entry 15 of 16 is listed as -4.5 pi / 8 and not 11.5 pi /
        // 8.
        EXPECT_NEAR(std::atan2(iy, ix), row.angle, 0.1);
        EXPECT_EQ(tr.left + pts.back().x - ox, row.endX);
        EXPECT_EQ(tr.top + pts.back().y - oy, row.endY);
        // Nothing lies left of or above the face.
        EXPECT_GE(lr.left, 0);
        EXPECT_GE(lr.top, 0);
        EXPECT_GE(sw.left, 0);
        EXPECT_GE(sw.top, 0);
    }
}

// What a click on each kind of face selects, with a list of explicit
// values.
TEST_F(ListEntryFace, ClicksSelectTheEntrysValueAndTheFaceShowsIt) {
    // "None" has the value 10 at position 0; from "0=0" on the values count up by one. Values and
    // positions therefore differ throughout: value 6 is at position 7, and value 7 at position 8,
    // the last.
    const char* kValues = "None=10,0=0,1,2,3,4,5,6,7";
    {
        SCOPED_TRACE("button stack");
        ListEntry module(kValues, Ctl_Combo::AP_BUTTON_STACK);
        Panel p(skin, module, 160, 260);
        ASSERT_EQ(p.All<panel::CMyBmpCtrl>().size(), 9u);
        p.ClickOn(p.Image("button_sm", 0));
        EXPECT_EQ(module.GetPatchIntValue(-1), 10) << "the entry's value, not its position";
        p.ClickOn(p.Image("button_sm", 2));
        EXPECT_EQ(module.GetPatchIntValue(-1), 1);
        for (size_t i = 0; i < 9; ++i) EXPECT_EQ(p.Image("button_sm", i)->GetValue(), i == 2 ? 100.0f : 0.0f) << i;
        // The normalised value goes by position: position 2 out of a last position of 8.
        EXPECT_FLOAT_EQ(module.GetValueNormalised(), 2.0f / 8.0f);
    }
    {
        SCOPED_TRACE("LED stack");
        ListEntry module(kValues, Ctl_Combo::AP_LED_STACK);
        module.SetValueText("6");
        Panel p(skin, module, 160, 260);
        p.ClickOn(p.Image("led", 0));
        EXPECT_EQ(module.GetPatchIntValue(-1), 6) << "the lamps only show the choice";
        p.ClickOn(p.Image("button_sm"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 7);
        EXPECT_EQ(p.Image("led", 8)->GetValue(), 100.0f);
        p.ClickOn(p.Image("button_sm"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 10) << "past the last entry the first";
        EXPECT_EQ(p.Image("led", 0)->GetValue(), 100.0f);
        EXPECT_EQ(p.Image("led", 8)->GetValue(), 0.0f);
    }
    {
        SCOPED_TRACE("up/down select");
        ListEntry module(kValues, Ctl_Combo::AP_UP_DOWN_SELECT);
        module.SetValueText("10");
        Panel p(skin, module);
        EXPECT_EQ(p.ValueText(), "None");
        p.ClickOn(p.Image("arrow_left"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 7) << "before the first entry the last";
        EXPECT_EQ(p.ValueText(), "7");
        // From 7, the last entry, the first click wraps to "None" and the second reaches "0".
        p.ClickOn(p.Image("arrow_right"));
        p.ClickOn(p.Image("arrow_right"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 0);
        EXPECT_EQ(p.ValueText(), "0");
    }
    {
        SCOPED_TRACE("selector");
        ListEntry module(kWaves, Ctl_Combo::AP_SELECTOR);
        module.SetValueText("1");
        Panel p(skin, module);
        // From value 1 two steps lead to 3, the last entry, without wrapping.
        p.ClickOn(p.Image("button_sm"));
        p.ClickOn(p.Image("button_sm"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 3);
        EXPECT_EQ(p.ValueText(), " Triangle");
        ASSERT_NE(p.ValueLabel(), nullptr);
        // The panel was built with " Saw" chosen, so a label sized once to that text would be too
        // narrow here.
        const RECT r = p.ValueLabel()->Rect();
        EXPECT_GE(r.right - r.left, panel::MeasureCategoryText(skin, "selector_text", " Triangle").cx)
            << "room for the longest entry, chosen or not";
    }
    {
        SCOPED_TRACE("a range of a million");
        ListEntry module("range 0,999999", Ctl_Combo::AP_BUTTON_STACK);
        Panel p(skin, module);
        // A button stack has one image per entry, so the count shows that the face stops at its
        // limit instead of building a million buttons.
        EXPECT_EQ(p.All<panel::CMyBmpCtrl>().size(), size_t(Ctl_Combo::kMaxFaceEntries));
    }
    {
        SCOPED_TRACE("an empty choice");
        ListEntry module("<none>", Ctl_Combo::AP_LABELED_LED_STACK);
        Panel p(skin, module);
        EXPECT_EQ(p.All<panel::CMyBmpCtrl>().size(), 2u);  // one lamp and the step button
        p.ClickOn(p.Image("button_sm"));
        EXPECT_EQ(module.GetPatchIntValue(-1), 0);
    }
}

}  // namespace
