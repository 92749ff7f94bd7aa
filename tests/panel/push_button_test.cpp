// The panel's push button on a headless screen: every press signals 1 and
// every release 0, to its parameter, its mapper and its "Position" feature
// at once, by the mouse and by the space bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/controls/control_mappers.h"
#include "panel/controls/push_button.h"
#include "panel/controls/text_label.h"
#include "panel/panel_window.h"
#include "params/bindings.h"
#include "params/generic_parameter.h"
#include "platform/win/headless.h"

namespace {

using namespace panel;

// A float parameter that logs every normalised value it is given.
class LoggedParam : public generic_parameter {
public:
    CString GetUnitLabel() override { return ""; }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return ""; }
    void SetValueText(const CString&) override {}
    // Nothing is filtered, so repeated equal values stay visible; the auto-repeat test depends on
    // that.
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

// The log lives outside the mapper because the mapper is handed over to the button; the test reads
// the vector without keeping a pointer to the mapper.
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
        // Logs first and then lets the base class store the value, so the variable still behaves
        // as a real one.
        values.push_back(v);
        variable<float, MetaData_float>::SetValue(v);
    }
    std::vector<float> values;
};

struct Screen {
    WindowSystem system{120, 60};
    HeadlessDriver driver{system};
    CPanelWindow root;
    Screen() {
        RECT r{0, 0, 120, 60};
        root.SetRect(&r);
        root.SetBackgroundPixel(0xD4D0C8);
    }
    // Kept apart from the constructor because ASSERT_TRUE needs a function returning void. A
    // failure only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void Open() {
        ASSERT_TRUE(root.CreateIn(&system.Desktop(), 1));
        root.Open();
        driver.Pump();
    }
};

// The button at (10, 10)-(50, 30) with all three receivers.
struct Wired {
    Screen s;
    LoggedParam param;
    std::vector<float> mapped;
    LoggedVariable position;
    // The mapper is given the address of mapped, which must be declared earlier. The root takes
    // ownership of the button in the constructor, so this plain pointer is never deleted here.
    CMyButton* button = new CMyButton("Go", RECT{10, 10, 50, 30}, new LoggedMapper(&mapped));
    Wired() {
        s.root.AddOwnedChild(button, false);
        button->Watch(&param);
        button->PositionDriver().Attach(&position);
        // Drops anything logged while attaching, so all three logs start empty and can be compared
        // with the same list.
        position.values.clear();
    }
    // Members die in reverse order, so the receivers go before the screen that holds the button.
    // Closing the root here shuts the button down while they are all still alive.
    ~Wired() { s.root.Close(); }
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
    // Keys go to the focused window, so without this the key-downs would not reach the button.
    w.button->TakeWindowFocus();
    // Auto-repeat: three key-downs, then the release.
    w.s.driver.KeyDown(VK_SPACE);
    w.s.driver.KeyDown(VK_SPACE);
    w.s.driver.KeyDown(VK_SPACE);
    EXPECT_TRUE(w.button->IsPushed());
    w.s.driver.KeyUp(VK_SPACE);
    // Three key-downs give three ones, though the button was already pushed for the last two, and
    // the single release gives one zero.
    w.ExpectAll({1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_FALSE(w.button->IsPushed());
    // Other keys signal nothing.
    w.s.driver.Key('A');
    w.s.driver.Key(VK_RETURN);
    // The logs are never cleared, so the unchanged list means that neither key added a value.
    w.ExpectAll({1.0f, 1.0f, 1.0f, 0.0f});
}

TEST(PushButton, APressDraggedOffTheButtonStillEndsWithZero) {
    Wired w;
    ASSERT_NO_FATAL_FAILURE(w.s.Open());
    w.s.driver.MouseDown(30, 20);
    w.ExpectAll({1.0f});
    // The button ends at x = 50, so this point is well outside. Leaving changes the pushed look,
    // but the zero belongs to the release, which the button still receives through the capture.
    w.s.driver.MouseMove(100, 50);  // off the button, still captured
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
    // Index 0 is the single feature; asking for the next one must answer false, which is how a
    // caller finds the end.
    EXPECT_FALSE(w.button->GetFeatureInfo(1, info));
}

TEST(PushButton, WithoutReceiversItStillWorksAndItsSizeFollowsTheCaption) {
    Screen s;
    // No mapper, no watched parameter and nothing attached to the driver: a press by mouse or key
    // must cope with all three missing.
    auto* bare = new CMyButton("", RECT{0, 0, 2, 2}, nullptr);
    s.root.AddOwnedChild(bare, false);
    RECT r{10, 10, 40, 30};
    bare->SetRect(&r);
    ASSERT_NO_FATAL_FAILURE(s.Open());
    s.driver.Click(20, 20);
    bare->TakeWindowFocus();
    s.driver.Key(VK_SPACE);
    EXPECT_FALSE(bare->IsPushed());
    // The button is 30 by 20 here, so 20 by 15 shows that the preferred size does not follow the
    // current rectangle. With a caption it is the text plus 8 across and 4 down.
    const SIZE empty = bare->GetPreferredSize();
    EXPECT_EQ(empty.cx, 20);
    EXPECT_EQ(empty.cy, 15);
    CMyButton captioned("Reset", RECT{0, 0, 2, 2}, nullptr);
    const SIZE text = MeasureCategoryText(nullptr, "control_edit", "Reset");
    const SIZE size = captioned.GetPreferredSize();
    EXPECT_EQ(size.cx, text.cx + 8);
    EXPECT_EQ(size.cy, text.cy + 4);
    s.root.Close();
}

}  // namespace
