// The indicator modules on a panel of the shipped skin: the LED's lamp and
// the peak meter's bar follow the level their meter reports, the volt
// meter's readout shows the reading in volts, white on black, and none of
// them answers the mouse. The meters here are stand-ins whose display
// values the tests set; what a refresh reads is exactly that value.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docmodel/container.h"
#include "docmodel/ctl_indicators.h"
#include "docmodel/module_database.h"
#include "docmodel/utilities.h"
#include "panel/controls/panel_control_factory.h"
#include "panel/module_box.h"
#include "panel/my_view.h"
#include "panel_fixtures.h"
#include "support/indicator_face_probe.h"
#include "platform/gfx/dc.h"
#include "platform/surface.h"
#include "support/shipped_skin_fixture.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

// A meter twin as the panel sees it: nothing but its display value.
struct FakeMeter {
    alignas(16) float display = -1.0f;
    ug_base* AsTwin() { return reinterpret_cast<ug_base*>(this); }
};

bool ReadFake(ug_base* twin, float* value) {
    *value = reinterpret_cast<FakeMeter*>(twin)->display;
    return true;
}

using indicatortest::ImageOf;
using indicatortest::ReadoutOf;

// A panel holding an LED, a peak meter and a volt meter, each on a meter
// of its own.
class IndicatorPanel : public skintest::ShippedSkinTest {
protected:
    void SetUp() override {
        skintest::ShippedSkinTest::SetUp();
        panel::InstallStructureElements();
        previousFactory = SetParamControlFactory(&factory);
        SetMeterDisplayReader(&ReadFake);
        container = std::make_unique<CContainer>();
        container->SetSkin(skin);
        led = Place(new Ctl_LED(Type("LED Indicator")), "Gate", RECT{4, 4, 44, 40}, ledMeter);
        peak = Place(new Ctl_PeakMeter(Type("Peak Meter")), "Level", RECT{52, 4, 92, 90}, peakMeter);
        volt = Place(new Ctl_VoltMeter(Type("Volt Meter")), "Volts", RECT{100, 4, 160, 40}, voltMeter);
        root = std::make_unique<panel_test::TestRoot>(RECT{0, 0, 168, 96});
        auto* view = new panel::CMyView(container.get(), VIEW_PANEL);
        const RECT all{0, 0, 168, 96};
        view->SetRect(&all);
        root->AddOwnedChild(view, false);
        root->Open();
    }
    void TearDown() override {
        root->Close();
        root.reset();
        for (CControl* c : std::vector<CControl*>{led, peak, volt}) c->ClearUg();
        container.reset();
        SetMeterDisplayReader(nullptr);
        SetParamControlFactory(previousFactory);
        skintest::ShippedSkinTest::TearDown();
    }
    static Module_Info* Type(const char* id) { return GetModuleDatabase().FindModule(id); }
    template <class T>
    T* Place(T* control, const char* title, RECT r, FakeMeter& meter) {
        control->SetTitle(title);
        control->SetRect(VIEW_PANEL, r);
        control->SetUg(meter.AsTwin());
        container->InsertChild(control);
        return control;
    }
    // The engine's refresh arriving for each module.
    void RefreshAll() {
        for (CControl* c : std::vector<CControl*>{led, peak, volt}) c->OnUiMessage(MakeFourCC("refr"), nullptr);
    }
    Surface Render() {
        Surface s(168, 96, false, 0);
        CDC dc;
        dc.SelectSurface(s.View());
        panel::DrawChildren(root.get(), &dc);
        return s;
    }

    panel::PanelControlFactory factory;
    ParamControlFactory* previousFactory = nullptr;
    FakeMeter ledMeter, peakMeter, voltMeter;
    std::unique_ptr<CContainer> container;
    std::unique_ptr<panel_test::TestRoot> root;
    Ctl_LED* led = nullptr;
    Ctl_PeakMeter* peak = nullptr;
    Ctl_VoltMeter* volt = nullptr;
};

TEST_F(IndicatorPanel, FacesFollowTheirMetersLevelsAndReadings) {
    panel::CMyBmpCtrl* lamp = ImageOf(root.get(), led);
    panel::CMyBmpCtrl* bar = ImageOf(root.get(), peak);
    panel::CIndicatorReadout* readout = ReadoutOf(root.get(), volt);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(lamp->GetImageName(), "led");
    EXPECT_EQ(bar->GetImageName(), "bar_graph1");
    EXPECT_EQ(readout->GetBackgroundColour(), 0x000000u);
    EXPECT_EQ(readout->GetTextColour(), 0xFFFFFFu) << "white on black, whatever the skin's label colour";
    EXPECT_TRUE(readout->GetLabelFlags() & panel::kLabelRight);

    struct Case {
        const char* what;
        bool refresh;
        float ledDisplay, peakDisplay, voltDisplay;
        float ledLevel, peakLevel;
        const char* voltText;
        float voltForHost;
        const char* golden;
    };
    const Case cases[] = {
        {"before the first refresh", false, 100.0f, 50.0f, 0.2f, 0.0f, 0.0f, "0.000", 0.0f, "indicators_before_refresh"},
        {"lit, half, 2 V", true, 100.0f, 50.0f, 0.2f, 1.0f, 0.5f, "2.00", 0.2f, "indicators_lit_half_2v"},
        {"dark, full, -5 V", true, 0.0f, 100.0f, -0.5f, 0.0f, 1.0f, "-5.000", 0.0f, "indicators_dark_full_minus5v"},
        {"120 V", true, 0.0f, 100.0f, 12.0f, 0.0f, 1.0f, "120.0", 1.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ledMeter.display = c.ledDisplay;
        peakMeter.display = c.peakDisplay;
        voltMeter.display = c.voltDisplay;
        if (c.refresh) RefreshAll();
        EXPECT_FLOAT_EQ(led->GetDisplayLevel(), c.ledLevel);
        EXPECT_FLOAT_EQ(peak->GetDisplayLevel(), c.peakLevel);
        EXPECT_FLOAT_EQ(led->GetValueNormalised(), c.ledLevel);
        EXPECT_FLOAT_EQ(peak->GetValueNormalised(), c.peakLevel);
        EXPECT_FLOAT_EQ(lamp->GetValue(), c.ledLevel * 100.0f);
        EXPECT_FLOAT_EQ(bar->GetValue(), c.peakLevel * 100.0f);
        // The level is the one value, for program 0, as the meter gave it.
        EXPECT_DOUBLE_EQ(peak->GetPatchFloatValue(0), double(c.peakLevel));
        EXPECT_EQ(std::string(volt->GetValueText().GetString()), c.voltText);
        EXPECT_EQ(std::string(readout->GetText().GetString()), c.voltText);
        EXPECT_FLOAT_EQ(volt->GetValueNormalised(), c.voltForHost);
        if (c.golden) {
            EXPECT_TRUE(MatchesGolden(Render().View(), c.golden));
        }
    }
}

TEST_F(IndicatorPanel, LevelsOutsideTheMetersRangeReachTheHostAsZeroToOne) {
    // A Decibel peak meter reads -100 on silence; a reading may be lost to
    // a not-a-number.
    peakMeter.display = -100.0f;
    voltMeter.display = std::nanf("");
    ledMeter.display = 100.0f;
    RefreshAll();
    EXPECT_FLOAT_EQ(peak->GetDisplayLevel(), -1.0f);
    EXPECT_EQ(peak->GetValueNormalised(), 0.0f);
    EXPECT_EQ(ImageOf(root.get(), peak)->GetValue(), 0.0f);
    EXPECT_EQ(volt->GetValueNormalised(), 0.0f);
    // Without a twin a refresh reads nothing and changes nothing.
    led->ClearUg();
    ledMeter.display = 0.0f;
    led->OnUiMessage(MakeFourCC("refr"), nullptr);
    EXPECT_FLOAT_EQ(led->GetDisplayLevel(), 1.0f);
}

TEST_F(IndicatorPanel, TheMouseMovesNoIndicator) {
    ledMeter.display = 100.0f;
    peakMeter.display = 50.0f;
    RefreshAll();
    const Surface before = Render();
    for (CControl* c : std::vector<CControl*>{led, peak}) {
        panel::CMyBmpCtrl* face = ImageOf(root.get(), c);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->TestFlags(panel::kVisReadOnly));
        face->HandleLButtonDown(MK_LBUTTON, 4, 4);
        face->HandleMouseMove(MK_LBUTTON, 4, 60);
        face->HandleLButtonUp(0, 4, 60);
        EXPECT_FALSE(face->OnVisualMouseWheel(0, -240, 4, 4));
    }
    EXPECT_FLOAT_EQ(led->GetDisplayLevel(), 1.0f);
    EXPECT_FLOAT_EQ(peak->GetDisplayLevel(), 0.5f);
    const Surface after = Render();
    EXPECT_EQ(before.Pixels(), after.Pixels());
}

}  // namespace
