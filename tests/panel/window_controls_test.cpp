// The parameter-bound window controls on a panel window, driven through the
// headless presenter: what the user chooses, types, drags or steps reaches
// the parameter, and a change of the parameter shows on the control. The
// push button signals each press and release to all of its receivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "docmodel/utilities.h"
#include "panel/controls/window_controls.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/push_button.h"
#include "panel/controls/text_label.h"
#include "params/bindings.h"
#include "panel/panel_window.h"
#include "panel/sys_colors.h"
#include "panel/skins/skin_font.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/panel_control_factory.h"
#include "params/generic_parameter.h"
#include "platform/gfx/rect.h"
#include "platform/win/headless.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

using namespace panel;

// A parameter whose answers are fields; a float parameter keeps its
// normalised value as a number.
class Param : public generic_parameter {
public:
    Param(int type, CString valueText, CString enumList = "") : datatype(type), value(valueText), list(enumList) {}

    CString GetUnitLabel() override { return ""; }
    bool IsPerPatch() override { return true; }
    bool IsMidiControllable() override { return true; }
    bool IsEditable() override { return editable; }
    CString GetValueText() override { return value; }
    void SetValueText(const CString& text) override {
        // Every attempt is counted, even one that changes nothing, so a test can tell a second
        // write from none. An equal text returns before the notification, which also stops a
        // control and the parameter from answering each other without end.
        ++writes;
        if (text == value) return;
        value = text;
        NotifyValueChanged();
    }
    float GetValueNormalised() override {
        // For datatype 6 the text itself is the number, so "0.25" gives 0.25; other types leave
        // the conversion to the base class.
        return datatype == 6 ? float(StringToDouble(value.GetString())) : generic_parameter::GetValueNormalised();
    }
    void SetValueNormalised(float x) override {
        if (datatype != 6) return generic_parameter::SetValueNormalised(x);
        char text[32];
        // %g keeps six significant digits, so the float 0.9f becomes "0.9" and not its longer
        // binary value. The result goes through SetValueText, so it is counted and announced like
        // typed text.
        std::snprintf(text, sizeof text, "%g", double(x));
        SetValueText(text);
    }
    CString GetName() override { return "p"; }
    void SetName(const CString&) override {}
    int GetDatatype() override { return datatype; }
    CString GetEnumList() override { return list; }
    CString GetTitle() override { return "the hint"; }
    CString GetFileType() override { return ""; }
    bool IsFilename() override { return false; }

    void SetEditable(bool e) {
        editable = e;
        NotifyEditableChanged();
    }
    void SetList(const CString& l) {
        list = l;
        NotifyListChanged();
    }

    int datatype;
    CString value;
    CString list;
    bool editable = true;
    int writes = 0;
};

// One panel window on a headless screen.
struct Screen {
    // The members depend on their order: the driver refers to the system, and the root, declared
    // last, is destroyed first while both still exist.
    WindowSystem system{200, 160};
    HeadlessDriver driver{system};
    CPanelWindow root;

    Screen() {
        RECT r{0, 0, 200, 160};
        root.SetRect(&r);
        root.SetBackgroundPixel(0xD4D0C8);
    }
    void Open() {
        // The window has to exist before Open. A failed ASSERT only returns from this function, so
        // a caller that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        driver.Pump();
    }
    // Closes the tree; every test does so while its elements still live.
    void Close() { root.Close(); }
};

// Sets the rectangle before the element joins the tree and returns the same pointer. The element
// stays the caller's, so it must live until Close.
template <class T>
T* Place(Screen& s, T* element, RECT r) {
    element->SetRect(&r);
    s.root.AddChild(element, false);
    return element;
}

TEST(ParamCombobox, AChoiceFromTheDroppedListReachesTheParameterAndItsChangesShow) {
    Screen s;
    // The list pairs a label with the value to store: choosing On writes "5", not the row number
    // 1. The start value "3" belongs to neither item.
    Param p(0, "3", "Off=0,On=5");
    CMyCombobox combo(RECT{10, 10, 90, 30});
    s.root.AddChild(&combo, false);
    combo.Watch(&p);
    s.Open();
    ASSERT_TRUE(combo.IsWindow());
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetLBText(1), "On");
    EXPECT_EQ(combo.GetCurSel(), 0) << "a value not in the list shows the first item";

    s.driver.Click(40, 15);
    ASSERT_TRUE(combo.GetDroppedState());
    RECT list;
    combo.DropList()->GetWindowRect(&list);
    // The middle of the second row in screen coordinates: one pixel of border, one whole row, then
    // half a row.
    const int row1 = list.top + 1 + combo.ItemHeight() + combo.ItemHeight() / 2;
    s.driver.MouseMove(40, row1);
    s.driver.Click(40, row1);
    EXPECT_EQ(p.value, "5");
    // Exactly one write also proves that showing Off for the unknown "3" did not store "0" in the
    // parameter.
    EXPECT_EQ(p.writes, 1);

    // The parameter changed elsewhere moves the selection and repaints it.
    p.SetValueText("0");
    EXPECT_EQ(combo.GetCurSel(), 0);
    // Nothing is pumped after the change, so the area to repaint is still pending and can be seen
    // here.
    EXPECT_FALSE(s.system.DirtyRects().empty());

    // A new list keeps a value still in it, else shows the first item.
    p.SetValueText("5");
    p.SetList("Low=1,On=5,High=9");
    EXPECT_EQ(combo.GetCurSel(), 1);
    p.SetList("A=1,B=2");
    // Neither item has the value "5" now. The box shows A while the parameter keeps "5", so the
    // Down key below goes from A to B and writes "2".
    EXPECT_EQ(combo.GetCurSel(), 0);

    EXPECT_EQ(s.driver.TooltipAt(20, 15), "the hint");

    // Closed, the keys step through the list and write each step.
    combo.Wnd::SetFocus();
    p.writes = 0;
    s.driver.Key(VK_DOWN);
    EXPECT_EQ(p.value, "2");
    EXPECT_EQ(p.writes, 1);

    const SIZE cell = ControlEditFont(&combo)->GetCellSize();
    combo.SetWidthInChars(12);
    EXPECT_EQ(combo.GetPreferredSize().cx, 12 * cell.cx);
    s.Close();
}

TEST(ParamEdit, TypedTextReachesTheParameterOnceWhenTheFocusLeaves) {
    Screen s;
    Param number(8, "7");
    Param other(1, "x");
    CMyEdit field(8), next(1);
    Place(s, &field, RECT{10, 10, 80, 30});
    Place(s, &next, RECT{10, 40, 80, 60});
    field.SetTabIndex(0);
    next.SetTabIndex(1);
    field.Watch(&number);
    next.Watch(&other);
    s.Open();
    EXPECT_EQ(field.GetWindowText(), "7");
    EXPECT_FALSE(field.IsEdited());

    // Leaving without typing writes nothing.
    s.driver.Click(20, 20);
    s.driver.Click(20, 50);
    EXPECT_EQ(number.writes, 0);

    field.Wnd::SetFocus();  // tabbed into: the whole text is selected
    // With "7" selected, the first digit replaces it and the second is added, giving "12" instead
    // of "712".
    s.driver.Char('1');
    s.driver.Char('2');
    EXPECT_EQ(number.writes, 0) << "nothing is written while typing";
    // Character 9 is Tab. It is the focus leaving the field that writes the text, once for both
    // digits.
    s.driver.Char(9);
    EXPECT_EQ(number.value, "12");
    EXPECT_EQ(number.writes, 1);
    EXPECT_EQ(next.GetFocus(), static_cast<Wnd*>(&next)) << "Tab moves the focus on";

    // Enter is not inserted and moves the focus too.
    s.driver.Char('y');
    // Character 13 is Enter. Tab had selected the "x" in this field, so the typed letter replaced
    // it and the value is "y" alone.
    s.driver.Char(13);
    EXPECT_EQ(other.value, "y");
    EXPECT_EQ(next.GetWindowText(), "y");

    // A change of the parameter shows at once; one that takes away
    // editability makes the field read-only.
    number.SetValueText("440");
    EXPECT_EQ(field.GetWindowText(), "440");
    number.SetEditable(false);
    EXPECT_TRUE(field.IsReadOnly());
    EXPECT_TRUE(field.TestFlags(kVisReadOnly));
    s.driver.Click(20, 20);
    s.driver.Char('9');
    s.driver.Click(20, 50);
    EXPECT_EQ(number.value, "440");

    // Text written back is cut to 255 characters.
    number.SetEditable(true);
    // SetText puts in more than the limit without typing, and the direct call writes it without
    // waiting for the focus to leave.
    field.SetText(CString('a', 300));
    field.WriteTextToParameter();
    EXPECT_EQ(number.value.GetLength(), kMaxEditText);
    s.Close();
}

TEST(ParamSlider, TheThumbFollowsTheNormalisedValueUpsideDown) {
    Screen s;
    Param p(6, "0.25");
    CMySliderCtrl slider;
    Place(s, &slider, RECT{10, 10, 40, 126});
    slider.Watch(&p);
    s.Open();
    // Position 0 is at the top, so the position is 100 - 100 * 0.25 = 75.
    EXPECT_EQ(slider.GetPos(), 75) << "a quarter of the way up from the bottom";

    // Drag the thumb up to position 10.
    const int y = 10 + slider.PixelOf(75);
    // PixelOf counts from the slider's own top edge, which lies at 10 in the window, hence the
    // added 10. Position 10 then stores (100 - 10) / 100 = 0.9.
    s.driver.Drag(25, y, 25, 10 + slider.PixelOf(10), 3);
    EXPECT_EQ(slider.GetPos(), 10);
    EXPECT_FLOAT_EQ(float(StringToDouble(p.value.GetString())), 0.9f);

    p.SetValueText("0.5");
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_FALSE(s.system.DirtyRects().empty());
    s.Close();
}

TEST(ParamSpin, ArrowsStepTheBuddysNumberIntoTheParameterWithinItsRange) {
    Screen s;
    Param p(0, "126", "range 0,127");
    CMyEdit field(0);
    CMySpinButtonCtrl spin;
    Place(s, &field, RECT{10, 10, 60, 30});
    Place(s, &spin, RECT{60, 10, 78, 30});
    field.Watch(&p);
    // The spin gets the field as its buddy and watches the same parameter. A step changes the
    // number in the field and has to arrive in the parameter, whose range list sets the limits 0
    // and 127.
    spin.SetBuddyEdit(&field);
    spin.Watch(&p);
    s.Open();
    int lo = -1, hi = -1;
    spin.GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 127);

    // The spin covers y from 10 to 30: 12 hits the upper arrow, 28 the lower one.
    s.driver.Click(69, 12);
    EXPECT_EQ(p.value, "127");
    EXPECT_EQ(field.GetWindowText(), "127");
    s.driver.Click(69, 12);
    EXPECT_EQ(p.value, "127") << "stepping up from the top stays there";
    s.driver.Click(69, 28);
    EXPECT_EQ(p.value, "126");

    p.SetEditable(false);
    EXPECT_FALSE(spin.IsWindowEnabled());
    s.driver.Click(69, 28);
    EXPECT_EQ(p.value, "126");
    s.Close();
}

TEST(ParamSpin, WithoutABuddyAClickChangesNothing) {
    Screen s;
    CMySpinButtonCtrl spin;
    Place(s, &spin, RECT{60, 10, 78, 30});
    s.Open();
    int lo = -1, hi = -1;
    // With no parameter to give a range, the control keeps its own default of 1 to 128 and starts
    // at the lower end.
    spin.GetRange(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 128);
    EXPECT_EQ(spin.GetPos(), 1);
    s.driver.Click(69, 12);
    EXPECT_EQ(spin.GetPos(), 2);  // the control moves, nothing else hears it
    s.Close();
}

TEST(FeatureCombobox, ChoicesReachTheListVariableAndATransientBoxGoesWithTheFocus) {
    Screen s;
    variable<short, MetaData_enum> choice;
    choice.SetList("Off=0,On=5");
    choice.SetValue(5);
    auto* combo = new CMyComboBox2;
    RECT r{10, 10, 90, 30};
    combo->SetRect(&r);
    // The panel takes ownership here. The raw pointer is good only until the box is deleted, which
    // this test brings about itself.
    s.root.AddOwnedChild(combo, false);
    ASSERT_TRUE(combo->ListDriver().Attach(&choice));
    feature_info info;
    ASSERT_TRUE(combo->GetFeatureInfo(1, info));
    EXPECT_EQ(info.name, "Style");
    EXPECT_EQ(info.text, "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3");
    s.Open();
    EXPECT_EQ(combo->GetCurSel(), 1);

    choice.SetValue(0);
    EXPECT_EQ(combo->GetCurSel(), 0);
    choice.SetList("Low=1,Off=0,High=9");
    EXPECT_EQ(combo->GetCount(), 3);
    // The value 0 is kept and its item Off has moved from row 0 to row 1, so the selection is
    // looked up by value again.
    EXPECT_EQ(combo->GetCurSel(), 1);

    // A transient box: its own choice does not delete it, the loss of the
    // focus does.
    combo->SetTransient(true);
    combo->Wnd::SetFocus();
    combo->ShowDropDown(true);
    RECT list;
    combo->DropList()->GetWindowRect(&list);
    const int row2 = list.top + 1 + 2 * combo->ItemHeight() + combo->ItemHeight() / 2;
    s.driver.MouseMove(40, row2);
    s.driver.Click(40, row2);
    EXPECT_EQ(choice.GetValue(), 9);
    ASSERT_EQ(s.root.Children().size(), 1u);
    s.root.Wnd::SetFocus();
    // After this pump the box is gone and combo dangles, so the last checks ask only the root and
    // the variable.
    s.driver.Pump();
    EXPECT_TRUE(s.root.Children().empty());
    EXPECT_EQ(choice.GetValue(), 9);
    s.Close();
}

TEST(FeatureEdit, TheTextVariableTakesTheEditedTextAndMultilineKeepsReturn) {
    Screen s;
    variable<CString, MetaData_filename> text;
    variable<bool, MetaData_none> multiline;
    text.SetValue("abc");
    multiline.SetValue(true);
    auto* edit = new CMyEdit2;
    RECT r{10, 10, 110, 60};
    edit->SetRect(&r);
    s.root.AddOwnedChild(edit, false);
    ASSERT_TRUE(edit->TextDriver().Attach(&text));
    // Attached before Open because an edit window takes its multi-line style when it is created,
    // not later.
    ASSERT_TRUE(edit->MultilineDriver().Attach(&multiline));
    s.Open();
    EXPECT_EQ(edit->GetWindowText(), "abc");
    EXPECT_TRUE(edit->GetStyle() & ES_MULTILINE);

    edit->SetTransient(true);
    edit->Wnd::SetFocus();
    // End puts the caret behind "abc" and drops any selection, so the following characters are
    // added and do not replace the text. Return is stored as a carriage return and a line feed.
    s.driver.Key(VK_END);
    s.driver.Char(13);
    s.driver.Char('d');
    EXPECT_EQ(text.GetValue(), "abc") << "nothing is written while typing";
    s.root.Wnd::SetFocus();
    s.driver.Pump();
    EXPECT_EQ(text.GetValue(), "abc\r\nd");
    EXPECT_TRUE(s.root.Children().empty()) << "a transient editor goes when the focus leaves";
    s.Close();
}

TEST(ParamDefaultControls, EnumParametersGetADropDownOrANumberFieldWithASpin) {
    WindowControlFactory factory;
    // The factory is global state: the earlier one is kept and put back at the end, since this one
    // is a local that dies with the test.
    ParamControlFactory* before = SetParamControlFactory(&factory);
    Param list(0, "5", "Off=0,Medium=5");
    std::unique_ptr<::CVisualOb> a(list.CreateDefaultControl());
    auto* combo = dynamic_cast<CMyCombobox*>(a.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetWatchedParameter(), &list);
    const SIZE cell = ControlEditFont(combo)->GetCellSize();
    EXPECT_EQ(combo->GetPreferredSize().cx, ComboboxListRows(list.list) * cell.cx);

    // A range list: the field and its spin, the spin paired with the field.
    Param range(0, "3", "range 0,127");
    ParamControlFactory& f = GetParamControlFactory();
    std::unique_ptr<::CVisualOb> edit(f.CreateEdit(&range, 0));
    std::unique_ptr<::CVisualOb> spin(f.CreateSpinButton(&range, edit.get()));
    auto* s = dynamic_cast<CMySpinButtonCtrl*>(spin.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetBuddyEdit(), dynamic_cast<CMyEdit*>(edit.get()));
    SetParamControlFactory(before);
}

TEST(ParamDefaultControls, ThePanelsFactoryIsInstalledOnceAndMakesSkinImageControlsToo) {
    // Clearing the slot first makes sure that InstallPanelControlFactory has something to install.
    // A second call must find its own factory there and keep the same object.
    ParamControlFactory* before = SetParamControlFactory(nullptr);
    InstallPanelControlFactory();
    auto* installed = dynamic_cast<PanelControlFactory*>(&GetParamControlFactory());
    ASSERT_NE(installed, nullptr);
    InstallPanelControlFactory();
    EXPECT_EQ(&GetParamControlFactory(), installed);
    Param knob(6, "0.5");
    std::unique_ptr<::CVisualOb> bitmap(installed->CreateBmpCtrl("knob_med", &knob));
    EXPECT_NE(dynamic_cast<CMyBmpCtrl*>(bitmap.get()), nullptr);
    // A picture control needs a parameter: without one the factory returns null, not an unbound
    // control.
    EXPECT_EQ(installed->CreateBmpCtrl("knob_med", nullptr), nullptr);
    Param list(0, "5", "Off=0,Medium=5");
    std::unique_ptr<::CVisualOb> combo(installed->CreateCombobox(&list));
    EXPECT_NE(dynamic_cast<CMyCombobox*>(combo.get()), nullptr);
    SetParamControlFactory(before);
}

TEST(LoadMeter, PaintsTheBarInTheColourOfTheLoad) {
    // The bar and the black rest leave one pixel between them in the button face colour: at load
    // 50 the bar ends with pixel 49, pixel 50 is the gap and black runs from 51 to 99.
    struct Case {
        float load;
        int barEnd;    // bar pixels 0 .. barEnd - 1
        int blackFrom;  // black from here to 100; 100 for none
        COLORREF bar;
    } cases[] = {
        {50, 50, 51, RGB(205, 155, 0)},
        {100, 100, 100, RGB(255, 55, 0)},
        {0, 0, 1, 0},
        {250, 100, 100, RGB(255, 55, 0)},  // out of range: held at 100
    };
    for (const Case& c : cases) {
        WindowSystem system(120, 20);
        HeadlessDriver driver(system);
        CMyCpuLoadWnd meter;
        ASSERT_TRUE(meter.Create("load", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 110, 20}, &system.Desktop(), 1));
        meter.SetLoad(c.load);
        driver.Pump();
        auto at = [&](int x, int y) { return ColorrefFromPixel(driver.PixelAt(x, y)); };
        for (int x = 0; x < 110; ++x) {
            // Button face is the default: it covers the gap and the ten pixels from 100 to 109,
            // where the window is wider than the scale.
            COLORREF expected = GetSysColor(COLOR_BTNFACE);
            if (x < c.barEnd) expected = c.bar;
            else if (x >= c.blackFrom && x < 100) expected = RGB(0, 0, 0);
            ASSERT_EQ(at(x, 10), expected) << "load " << c.load << " x " << x;
        }
        // The bar does not fill the height of 20: rows 6 and 15 keep the button face at each load.
        EXPECT_EQ(at(10, 6), GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(at(10, 15), GetSysColor(COLOR_BTNFACE));
    }
}

TEST(ParamControlsLook, BoundControlsBeforeAndAfterTheirParametersChange) {
    Screen s;
    Param choice(0, "1", "Sine=0,Saw=1,Square=2");
    Param text(1, "Cutoff");
    Param level(6, "0.8");
    Param steps(0, "12", "range 0,127");
    CMyCombobox combo(RECT{10, 10, 90, 30});
    CMyEdit edit(1), number(0);
    CMySliderCtrl slider;
    CMySpinButtonCtrl spin;
    s.root.AddChild(&combo, false);
    Place(s, &edit, RECT{10, 40, 90, 60});
    Place(s, &slider, RECT{110, 10, 140, 96});
    Place(s, &number, RECT{10, 70, 50, 90});
    Place(s, &spin, RECT{50, 70, 68, 90});
    combo.Watch(&choice);
    edit.Watch(&text);
    slider.Watch(&level);
    number.Watch(&steps);
    spin.SetBuddyEdit(&number);
    spin.Watch(&steps);
    s.Open();
    EXPECT_TRUE(MatchesGolden(s.driver.Surface(), "window_controls_bound"));

    choice.SetValueText("2");
    text.SetValueText("Resonance");
    level.SetValueText("0.3");
    steps.SetValueText("99");
    // The four changes only mark areas for repainting; without this pump the surface would still
    // show the first picture.
    s.driver.Pump();
    EXPECT_TRUE(MatchesGolden(s.driver.Surface(), "window_controls_changed"));
    s.Close();
}

// ---- the push button ----

// A float parameter that logs every normalised value it is given.
class LoggedParam : public generic_parameter {
public:
    CString GetUnitLabel() override { return ""; }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return ""; }
    void SetValueText(const CString&) override {}
    void SetValueNormalised(float x) override { values.push_back(x); }
    CString GetName() override { return "p"; }
    void SetName(const CString&) override {}
    int GetDatatype() override { return 6; }
    CString GetEnumList() override { return ""; }
    CString GetTitle() override { return ""; }
    CString GetFileType() override { return ""; }
    bool IsFilename() override { return false; }
    std::vector<float> values;
};

class LoggedMapper : public control_mapper_bmc {
public:
    explicit LoggedMapper(std::vector<float>* log) : log_(log) {}
    void SetNormalised(float x) override { log_->push_back(x); }

private:
    std::vector<float>* log_;
};

// The variable of a feature wire: it keeps every value it is set to.
class LoggedVariable : public variable<float, MetaData_float> {
public:
    void SetValue(const float& v) override {
        // Logged before the base class is called, so repeated values are kept whatever the base
        // does with them.
        values.push_back(v);
        variable<float, MetaData_float>::SetValue(v);
    }
    std::vector<float> values;
};

// The button at (10, 10)-(50, 30) with all three receivers.
struct Wired {
    Screen s;
    LoggedParam param;
    std::vector<float> mapped;
    LoggedVariable position;
    // Declared after mapped because members are initialised in this order, and the mapper takes
    // the address of that vector.
    CMyButton* button = new CMyButton("Go", RECT{10, 10, 50, 30}, new LoggedMapper(&mapped));
    Wired() {
        s.root.AddOwnedChild(button, false);
        button->Watch(&param);
        button->PositionDriver().Attach(&position);
        // Emptied after attaching, so that the log starts with the first signal of the button.
        position.values.clear();
    }
    // Closing deletes the owned button in the destructor's body, before the receivers it points to
    // are destroyed as members.
    ~Wired() { s.Close(); }
    // All three receivers must have heard the same values in the same order. The logs are not
    // cleared between calls, so each call lists everything since the start.
    void ExpectAll(const std::vector<float>& want) {
        EXPECT_EQ(param.values, want);
        EXPECT_EQ(mapped, want);
        EXPECT_EQ(position.values, want);
    }
};

TEST(PushButton, HeldSpaceSignalsOnePerKeyDownAndZeroOnRelease) {
    Wired w;
    ASSERT_NO_FATAL_FAILURE(w.s.Open());
    ASSERT_TRUE(w.button->IsWindow());
    w.button->TakeWindowFocus();
    // Auto-repeat: three key-downs, then the release.
    w.s.driver.KeyDown(VK_SPACE);
    w.s.driver.KeyDown(VK_SPACE);
    w.s.driver.KeyDown(VK_SPACE);
    EXPECT_TRUE(w.button->IsPushed());
    w.s.driver.KeyUp(VK_SPACE);
    w.ExpectAll({1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_FALSE(w.button->IsPushed());
    // Other keys signal nothing.
    w.s.driver.Key('A');
    w.s.driver.Key(VK_RETURN);
    w.ExpectAll({1.0f, 1.0f, 1.0f, 0.0f});
}

TEST(PushButton, APressDraggedOffTheButtonStillEndsWithZero) {
    Wired w;
    ASSERT_NO_FATAL_FAILURE(w.s.Open());
    w.s.driver.MouseDown(30, 20);
    w.ExpectAll({1.0f});
    w.s.driver.MouseMove(100, 50);  // off the button, still captured
    // Off the button it no longer looks pushed, but the mouse stays captured, so the button-up
    // outside still reaches it and exactly one 0 follows the 1.
    EXPECT_FALSE(w.button->IsPushed());
    w.s.driver.MouseUp(100, 50);
    w.ExpectAll({1.0f, 0.0f});
    // An ordinary click: press and release on the button.
    w.s.driver.AdvanceClock(1000);
    w.s.driver.Click(20, 15);
    w.ExpectAll({1.0f, 0.0f, 1.0f, 0.0f});
    feature_info info;
    ASSERT_TRUE(w.button->GetFeatureInfo(0, info));
    EXPECT_EQ(std::string(info.name.GetString()), "Position");
    EXPECT_EQ(info.control, &w.button->PositionDriver());
    EXPECT_FALSE(w.button->GetFeatureInfo(1, info));
}

TEST(PushButton, WithoutReceiversItStillWorksAndItsSizeFollowsTheCaption) {
    Screen s;
    // No mapper, no watched parameter and no attached variable: a press and a release must then
    // pass without a receiver.
    auto* bare = new CMyButton("", RECT{0, 0, 2, 2}, nullptr);
    s.root.AddOwnedChild(bare, false);
    RECT r{10, 10, 40, 30};
    bare->SetRect(&r);
    ASSERT_NO_FATAL_FAILURE(s.Open());
    s.driver.Click(20, 20);
    bare->TakeWindowFocus();
    s.driver.Key(VK_SPACE);
    EXPECT_FALSE(bare->IsPushed());
    // An empty caption gives 20 x 15, not the size of the rectangle set above, which is 30 x 20.
    const SIZE empty = bare->GetPreferredSize();
    EXPECT_EQ(empty.cx, 20);
    EXPECT_EQ(empty.cy, 15);
    // Never added to a panel or opened: the preferred size needs no window. The expected size is
    // the measured text plus 8 across and 4 down.
    CMyButton captioned("Reset", RECT{0, 0, 2, 2}, nullptr);
    const SIZE text = MeasureCategoryText(nullptr, "control_edit", "Reset");
    const SIZE size = captioned.GetPreferredSize();
    EXPECT_EQ(size.cx, text.cx + 8);
    EXPECT_EQ(size.cy, text.cy + 4);
    s.Close();
}

}  // namespace
