/*
 * Exercises text buttons, text labels, module titles and text objects without a real window,
 * checking what they write to a parameter, which colour and text they show, how big they want to
 * be and what they paint. The button test goes from the input handlers through the button to
 * Switch, whose log of written texts is compared as a whole. The other tests change a variable, a
 * parameter or a title and read the result back from the control. Controls put under a root are
 * not owned by it, so they are taken out again before they go.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docmodel/ug.h"
#include "docmodel/module_database.h"
#include "panel/controls/module_title.h"
#include "panel/controls/text_label.h"
#include "panel/controls/text_object.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "panel/skins/skin_manager.h"
#include "panel/sys_colors.h"
#include "panel_fixtures.h"
#include "params/generic_parameter.h"

using namespace panel_test;

namespace {

// A bool parameter: "0" or "1".
class Switch : public generic_parameter {
public:
    CString GetUnitLabel() override { return ""; }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return value; }
    // The value is stored before the notification, so a listener that reads it back sees the new
    // text. Equal texts are logged and announced too, which lets the history show a write that
    // changes nothing.
    void SetValueText(const CString& text) override {
        value = text;
        history.push_back(text.str());
        NotifyValueChanged();
    }
    CString GetName() override { return "Switch"; }
    void SetName(const CString&) override {}
    int GetDatatype() override { return 4; }
    CString GetEnumList() override { return ""; }
    CString GetTitle() override { return "Switch"; }
    CString GetFileType() override { return ""; }
    bool IsFilename() override { return false; }

    CString value = "0";
    std::vector<std::string> history;
};

}  // namespace

TEST(TextButtons, MomentaryLatchingAndReadOnlyButtonsDriveTheirParameter) {
    struct Case {
        const char* what;
        bool latching, readOnly, byKey;
        std::vector<std::string> history;  // after two press-release pairs
    };
    // From "0", two momentary pairs write 1 on each press and 0 on each release, four entries. A
    // latching button writes once per pair, so the same input gives 1 and then 0. A read-only
    // button must leave the log empty.
    const Case cases[] = {
        {"momentary", false, false, false, {"1", "0", "1", "0"}},
        {"latching", true, false, false, {"1", "0"}},
        {"momentary by the space key", false, false, true, {"1", "0", "1", "0"}},
        {"latching by the space key", true, false, true, {"1", "0"}},
        {"read-only", false, true, false, {}},
    };
    for (const Case& c : cases) {
        TestRoot root;
        Switch p;
        panel::CMyTextButton button("Go", RECT{0, 0, 40, 16}, RGB(255, 0, 0), RGB(0, 0, 255));
        button.SetLatching(c.latching);
        button.SetFlags(panel::kVisReadOnly, c.readOnly);
        button.Watch(&p);
        // The button was built with red first and blue second; blue is its colour while the
        // parameter is "0", red while it is on.
        EXPECT_EQ(button.GetTextColour(), RGB(0, 0, 255)) << c.what;
        root.AddChild(&button, true);
        root.Open();
        for (int i = 0; i < 2; ++i) {
            if (c.byKey) {
                button.HandleKeyDown(32, 1, 0);
                // The lit colour is checked in the first pass only, because the second pair turns
                // a latching button off again. The read-only case is left out, as its parameter
                // stays at "0".
                if (i == 0 && !c.readOnly) {
                    EXPECT_EQ(button.GetTextColour(), RGB(255, 0, 0)) << c.what;
                }
                button.HandleKeyUp(32, 1, 0);
            } else {
                button.HandleLButtonDown(0, 2, 2);
                if (i == 0 && !c.readOnly) {
                    EXPECT_EQ(button.GetTextColour(), RGB(255, 0, 0)) << c.what;
                }
                button.HandleLButtonUp(0, 2, 2);
            }
        }
        EXPECT_EQ(p.history, c.history) << c.what;
        // p and button are local to the case, so the button lets go of the parameter and the root
        // of the button before either is destroyed.
        button.Watch(nullptr);
        root.RemoveChild(&button);
    }
}

TEST(TextLabels, LabelsTakeTheSkinColourTitlesAndParameterTexts) {
    SkinManager local;
    SkinInfo bare(&local, "none", 0);  // no font table: the default record
    struct SkinnedRoot : TestRoot {
        SkinInfo* skin;
        SkinInfo* GetSkin() override { return skin; }
    } root;
    // The pointer has no initial value, so it is set before a child is added or opened and can ask
    // for the skin.
    root.skin = &bare;
    panel::CMyTextLabel white("a", RECT{0, 0, 10, 10}, false);
    panel::CMyTextLabel red("b", RECT{0, 0, 10, 10}, false);
    red.SetTextColour(RGB(255, 0, 0));
    white.SetTextColour(0xFFFFFF);
    root.AddChild(&white, true);
    root.AddChild(&red, true);
    root.Open();
    EXPECT_EQ(white.GetTextColour(), DefaultFontInfo()->colour);
    EXPECT_EQ(red.GetTextColour(), RGB(255, 0, 0));

    // An empty label measures as one blank, never zero.
    panel::CMyTextLabel empty("", RECT{0, 0, 0, 0}, true);
    panel::CMyTextLabel blank(" ", RECT{0, 0, 0, 0}, true);
    EXPECT_GT(empty.GetPreferredSize().cx, 0);
    EXPECT_EQ(empty.GetPreferredSize().cx, blank.GetPreferredSize().cx);

    // Title changes set the text; a watched parameter shows its display text.
    CString title = "Renamed";
    // The new title travels as a pointer to a CString in the last argument, so title has to live
    // until the call returns.
    white.OnNotify(nullptr, kNotifyTitleChanged, &title);
    EXPECT_EQ(white.GetText(), "Renamed");
    Switch p;
    p.value = "1";
    red.Watch(&p);
    EXPECT_EQ(red.GetText(), p.GetDisplayText());
    red.Watch(nullptr);

    // A disabled module's title is one small icon wider.
    CUG module(GetModuleDatabase().FindModule("VoltsToFloat"));
    panel::CUGWndTitle title1(&module), title2(&module);
    title1.SetText("Osc");
    title2.SetText("Osc");
    title2.SetDisabledMark(true);
    EXPECT_EQ(title2.GetPreferredSize().cx, title1.GetPreferredSize().cx + panel::kSmallIconSize);
    panel::CUGWndTitle tiny(&module);
    tiny.SetText("");
    EXPECT_GE(tiny.GetPreferredSize().cx, 6);
    root.RemoveChild(&white);
    root.RemoveChild(&red);
}

namespace {

// The rows of a surface that hold any pixel other than the background.
int InkRows(const Surface& s, uint32_t background) {
    int rows = 0;
    for (int y = 0; y < s.Height(); ++y) {
        bool ink = false;
        // Once ink is true the || no longer reads a pixel. The index y * width + x takes the rows
        // to lie one after another without padding.
        for (int x = 0; x < s.Width(); ++x) ink = ink || s.Pixels()[size_t(y * s.Width() + x)] != background;
        rows += ink;
    }
    return rows;
}

}  // namespace

TEST(TextObjects, FeaturesLineModesAndReadOnlyClicks) {
    panel::CMyTextLabel2 label;
    struct Feature {
        const char* name;
        int datatype;
        const char* text;
        int relay;
    };
    const Feature features[] = {{"Text", 1, "", 1},
                                {"Style", 0, "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3", 0},
                                {"Mode", 0, "Normal,Read-Only", 0},
                                {"Multiline", 4, "", 0}};
    for (int i = 0; i < 4; ++i) {
        feature_info info;
        ASSERT_TRUE(label.GetFeatureInfo(i, info)) << i;
        EXPECT_EQ(info.name, features[i].name);
        EXPECT_EQ(info.datatype, features[i].datatype);
        EXPECT_EQ(info.text, features[i].text);
        EXPECT_EQ(info.value, features[i].relay);
        EXPECT_NE(info.control, nullptr);
    }
    feature_info none;
    // The indexes run from 0 to 3, and the first one past the end is refused instead of filled in.
    EXPECT_FALSE(label.GetFeatureInfo(4, none));

    // A long text in a narrow box: several lines, or one with Multiline off.
    variable<CString, MetaData_filename> text(CString("one two three four five six seven"));
    variable<bool, MetaData_none> multiline(true);
    variable<short, MetaData_enum> mode(short(0));
    label.TextDriver().Attach(&text);
    label.MultilineDriver().Attach(&multiline);
    label.ModeDriver().Attach(&mode);
    TestRoot root(RECT{0, 0, 60, 100});
    const RECT r{0, 0, 60, 100};
    label.SetRect(&r);
    root.AddChild(&label, false);
    root.Open();
    auto paint = [&] {
        // No skin: the default record's white text, on black.
        Surface s(60, 100, false, 0);
        CDC dc;
        dc.SelectSurface(s.View());
        panel::DrawChildren(&root, &dc);
        return InkRows(s, 0);
    };
    // Both paints use the same text and box and a fresh surface each, so only the Multiline
    // variable differs between the two counts.
    const int wrapped = paint();
    multiline.SetValue(false);
    const int single = paint();
    // The single line must leave ink first, or the next comparison could hold with one of the two
    // pictures empty. More than twice its rows asks for about three wrapped lines, not just a
    // second one.
    EXPECT_GT(single, 0);
    EXPECT_GT(wrapped, 2 * single);

    // Normal mode takes the mouse on a press; Read-Only does not.
    label.HandleLButtonDown(0, 5, 5);
    EXPECT_EQ(root.state.Capture(), &label);
    label.HandleLButtonUp(0, 5, 5);
    EXPECT_EQ(root.state.Capture(), nullptr);
    // The driver attached above passes the new mode to the label, so the very next press is
    // already treated as Read-Only, with no repaint or reopening between.
    mode.SetValue(1);
    label.HandleLButtonDown(0, 5, 5);
    EXPECT_NE(root.state.Capture(), &label);
    label.HandleLButtonUp(0, 5, 5);

    // Preferred sizes: 4 x 4 on the panel, the sizing text elsewhere.
    EXPECT_EQ(label.GetPreferredSize().cx, 4);
    panel::CMyTextLabel3 fixed;
    root.AddChild(&fixed, false);
    EXPECT_GT(fixed.GetPreferredSize().cx, 6 + 20);
    EXPECT_FALSE(fixed.TestFlags(panel::kVisGrowsVertically));
    root.RemoveChild(&fixed);
    root.RemoveChild(&label);
}
