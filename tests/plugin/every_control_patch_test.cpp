// A patch with every panel control module, written by the test-side
// writer: it loads with each control as its own class at its place, its
// editor draws the whole panel from the shipped skin, and it plays; a knob
// turned in the editor (the headless presenter) changes what it plays, and
// the host hears of it.
#include "docmodel/container.h"
#include "docmodel/control.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/panel_view.h"
#include "platform/surface.h"
#include "platform/win/headless.h"
#include "plugin/wq_vst_editor.h"
#include "tests/platform/gfx/support/golden.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/plugin/panel_patch_util.h"
#include "tests/support/control_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using pluginpatches::ControlPlace;

// The document class each module type is stored as.
const std::map<std::string, std::string> kClasses = {
    {"Slider", "Ctl_Slider"},         {"List Entry", "Ctl_Combo"},      {"Text Entry", "Ctl_Text"},
    {"LED Indicator", "Ctl_LED"},     {"Peak Meter", "Ctl_PeakMeter"}, {"Volt Meter", "Ctl_VoltMeter"},
    {"Button", "Ctl_PushButton"},
};

class EveryControlPatch : public ::testing::Test {
protected:
    plugintest::ScratchFolder folder;
    const std::string path = paneltest::InstallWithSkins(folder, "Controls", pluginpatches::EveryControlPatch());
};

TEST_F(EveryControlPatch, LoadsEachControlAsItsClassAtItsPlaceAndDrawsThePanelFromTheShippedSkin) {
    paneltest::LoadedPlugin plugin(path);
    ASSERT_TRUE(plugin.Loaded());
    auto* main = dynamic_cast<CContainer*>(plugin.App().GetDocument()->GetMainModule());
    ASSERT_NE(main, nullptr);
    std::map<std::string, CControl*> byTitle;
    for (POSITION p = main->GetFirstUGPosition(); p != nullptr;)
        if (auto* control = dynamic_cast<CControl*>(main->GetNextUG(p)))
            byTitle[std::string(control->GetTitle().GetString())] = control;
    for (const ControlPlace& place : pluginpatches::EveryControlPlaces()) {
        SCOPED_TRACE(place.title);
        ASSERT_EQ(byTitle.count(place.title), 1u);
        CControl* control = byTitle[place.title];
        EXPECT_EQ(std::string(control->GetRuntimeClass()->m_lpszClassName), kClasses.at(place.typeId));
        EXPECT_EQ(control->GetRect(128), place.rect);
    }

    Surface pixels;
    CString error;
    ASSERT_TRUE(RenderEditorHeadless(plugin.App().GetDocument(), pixels, error)) << error.GetString();
    EXPECT_TRUE(MatchesGolden(pixels.View(), "every_control_panel"));
}

double Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

TEST_F(EveryControlPatch, PlaysAndTheKnobTurnedInTheEditorRetunesItAndAutomatesTheHost) {
    paneltest::InProcessPlugin plugin(path);
    ASSERT_NE(plugin.Effect(), nullptr);
    const int32_t pitch = plugin.ParameterIndex("Pitch");
    ASSERT_GE(pitch, 0);
    EXPECT_NEAR(plugin.Effect()->getParameter(plugin.Effect(), pitch), 0.5f, 1e-6f);  // 5 V of 0..10
    plugin.Effect()->dispatcher(plugin.Effect(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.Effect()->dispatcher(plugin.Effect(), effSetBlockSize, 0, 512, nullptr, 0.0f);
    plugin.Dispatch(effMainsChanged, 1);

    // A saw at 440 Hz (5 V) through the filter at 8 V, finite and sounding.
    std::vector<float> before;
    for (int i = 0; i < 40; ++i) before = plugin.Render(512);
    for (float v : before) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(Rms(before), 0.01);
    std::vector<float> second;
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> block = plugin.Render(512);
        second.insert(second.end(), block.begin(), block.end());
    }
    EXPECT_NEAR(plugintest::MeasuredHz(second, 44100.0), 440.0, 1.0);

    // The editor without a screen: the knob "Pitch" dragged up.
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, nullptr), 1);
    CWavequillViewVST& view = plugin.Editor().GetView();
    ASSERT_NE(view.GetPanelView(), nullptr);
    std::vector<panel::CMyBmpCtrl*> knobs;
    for (panel::CMyBmpCtrl* c : paneltest::FindAll<panel::CMyBmpCtrl>(view.GetPanelView()->GetView()))
        if (c->GetImageName() == CString("knob_med")) knobs.push_back(c);
    ASSERT_EQ(knobs.size(), 1u);
    RECT r{};
    knobs[0]->GetRect(&r);
    POINT centre{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    knobs[0]->MapPointTo(view.GetPanelView()->GetView(), &centre);
    {
        HeadlessDriver driver(*view.GetWindowSystem());
        driver.Pump();
        driver.Drag(centre.x, centre.y, centre.x, centre.y - 20);
        driver.Pump();
    }
    plugin.Dispatch(effEditIdle);
    const float moved = plugin.Effect()->getParameter(plugin.Effect(), pitch);
    EXPECT_GT(moved, 0.55f);
    // The host heard of the knob (the meters report their readings too).
    float reported = -1.0f;
    for (const auto& [index, value] : plugin.automation)
        if (index == pitch) reported = value;
    EXPECT_FLOAT_EQ(reported, moved);

    // The oscillator follows at once: 1 V per octave.
    for (int i = 0; i < 8; ++i) plugin.Render(512);  // the knob's glide
    std::vector<float> after;
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> block = plugin.Render(512);
        after.insert(after.end(), block.begin(), block.end());
    }
    const double volts = 10.0 * moved;
    EXPECT_NEAR(plugintest::MeasuredHz(after, 44100.0), 440.0 * std::pow(2.0, volts - 5.0), 2.0) << volts << " V";
    plugin.Dispatch(effEditClose);
    plugin.Dispatch(effMainsChanged, 0);
}

}  // namespace
