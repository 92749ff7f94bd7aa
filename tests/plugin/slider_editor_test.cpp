// The slider module in the plug-in's editor, on the headless presenter with
// the shipped skin: what the mouse, the keys and the wheel do to a knob
// reaches the engine at the next block and the host as automation; the
// host's own changes and program changes move the knob without an echo;
// every appearance draws from the skin, and the face is built anew when its
// appearance or readout changes.
#include "docmodel/container.h"
#include "docmodel/ctl_slider.h"
#include "docmodel/plug2.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/module_title.h"
#include "panel/controls/push_button.h"
#include "panel/controls/window_controls.h"
#include "panel/panel_view.h"
#include "panel/skins/skin_manager.h"
#include "panel/visual_iterators.h"
#include "panel/wavequill_view_vst.h"
#include "platform/message_box.h"
#include "platform/win/headless.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/platform/gfx/support/golden.h"
#include "tests/panel/support/visual_tree.h"
#include "tests/plugin/started_effect.h"
#include "tests/support/plugin_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using pluginpatches::SliderSpec;

constexpr int32_t kBlock = plugintest::StartedEffect::kBlock;
// A 32nd of a second of glide is over after 20 blocks of 256 samples.
constexpr int kSettle = 20;

std::vector<std::pair<int32_t, float>>* g_automated = nullptr;

intptr_t RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterAutomate && g_automated != nullptr) g_automated->emplace_back(index, opt);
    return opcode == audioMasterVersion ? 2400 : 0;
}

class SliderEditor : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultMessageBoxSink().SetEcho(false);
        savedSkins_ = GetSkinManager().GetSkinsFolder();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(CString(std::string(WQ_REPO_SKINS_DIR) + "/"));
        g_automated = &automated;
    }
    void TearDown() override {
        Stop();
        g_automated = nullptr;
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(savedSkins_);
    }
    void Stop() {
        driver.reset();
        instance.Stop();
        effect = nullptr;
    }
    // The patch loaded and running, its editor open without a screen.
    void Start(const std::vector<SliderSpec>& sliders, int32_t width, int32_t height, int32_t programs = 4) {
        Stop();
        pluginpatches::PatchOptions options;
        options.programCount = programs;
        options.panelWidth = width;
        options.panelHeight = height;
        instance.Start(pluginpatches::SliderPatch(options, sliders), "Slider", &RecordingHost);
        if (HasFatalFailure()) return;
        effect = instance.effect.get();
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        WindowSystem* system = View().GetWindowSystem();
        ASSERT_NE(system, nullptr);
        driver = std::make_unique<HeadlessDriver>(*system);
        Idle();
    }
    CWavequillViewVST& View() { return effect->GetVstEditor()->GetView(); }
    void Idle() { effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    // The rendered left channel of `blocks` blocks, the editor idling
    // between them as a host's would.
    std::vector<float> Play(int blocks) { return instance.Render(blocks); }
    float Settled() { return Play(kSettle).back(); }
    template <class T>
    std::vector<T*> Elements() {
        return paneltest::FindAll<T>(View().GetPanelView());
    }
    Ctl_Slider* Slider(int n = 0) {
        auto* main = dynamic_cast<CContainer*>(effect->GetMainModule());
        if (main == nullptr) return nullptr;
        for (POSITION p = main->GetFirstUGPosition(); p;) {
            if (auto* s = dynamic_cast<Ctl_Slider*>(main->GetNextUG(p)); s && n-- == 0) return s;
        }
        return nullptr;
    }
    static POINT Centre(panel::CVisualOb* element) {
        const RECT r = element->Rect();
        POINT p{0, 0};
        element->MapToScreen(&p, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
        return p;
    }
    CString ReadoutText() {
        const auto edits = Elements<panel::CMyEdit>();
        return edits.empty() ? CString("<no readout>") : edits[0]->GetWindowText();
    }

    plugintest::StartedEffect instance;
    WqVst* effect = nullptr;
    std::unique_ptr<HeadlessDriver> driver;
    std::vector<std::pair<int32_t, float>> automated;

private:
    CString savedSkins_;
};

SliderSpec Knob(double value) {
    SliderSpec s;
    s.appearance = "3";
    s.programValues = {value};
    return s;
}

TEST_F(SliderEditor, DragsKeysAndTheWheelMoveTheKnobByTheirStepsIntoTheEngineAndTheHost) {
    ASSERT_NO_FATAL_FAILURE(Start({Knob(3.2)}, 80, 120));
    EXPECT_NEAR(Settled(), 0.32f, 1e-6f);
    const auto knobs = Elements<panel::CMyBmpCtrl>();
    ASSERT_EQ(knobs.size(), 1u);
    ASSERT_EQ(std::string(knobs[0]->GetImageName().GetString()), "knob_med");
    const POINT c = Centre(knobs[0]);
    const int32_t latency = effect->getAeffect()->initialDelay;
    ASSERT_LT(latency, kBlock);

    // A vertical drag moves the value half a unit (of 100) per pixel, an
    // arrow key or a wheel notch one unit.
    struct Gesture {
        const char* what;
        std::function<void()> act;
        float step;  // normalised
    };
    HeadlessDriver& d = *driver;
    d.FocusIn();  // the host gives its editor window the keyboard
    const Gesture gestures[] = {
        {"a drag 20 pixels up", [&] { d.Drag(c.x, c.y, c.x, c.y - 20, 4); }, 0.10f},
        {"a drag 6 pixels down", [&] { d.Drag(c.x, c.y, c.x, c.y + 6, 3); }, -0.03f},
        {"three up-arrow keys", [&] { d.Key(VK_UP), d.Key(VK_UP), d.Key(VK_UP); }, 0.03f},
        {"a down-arrow key", [&] { d.Key(VK_DOWN); }, -0.01f},
        {"two wheel notches up", [&] { d.Wheel(c.x, c.y, 240); }, 0.02f},
        {"a wheel notch down", [&] { d.Wheel(c.x, c.y, -120); }, -0.01f},
    };
    float expected = 0.32f;
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        automated.clear();
        d.AdvanceClock(1000);  // no double clicks between gestures
        g.act();
        expected += g.step;
        Ctl_Slider* slider = Slider();
        ASSERT_NE(slider, nullptr);
        EXPECT_NEAR(slider->GetValueNormalised(), expected, 1e-5f);
        EXPECT_NEAR(slider->GetPatchFloatValue(-1), 10.0 * expected, 1e-4);
        ASSERT_FALSE(automated.empty());
        EXPECT_EQ(automated.back().first, 0);
        EXPECT_NEAR(automated.back().second, expected, 1e-5f);
        // The next block starts the glide, one sub-block later in the
        // output; before that the old value plays.
        const std::vector<float> next = Play(1);
        const float before = expected - g.step;
        for (int32_t i = 0; i < latency; ++i) ASSERT_NEAR(next[size_t(i)], before, 1e-5f) << i;
        EXPECT_GT(std::fabs(next[size_t(latency)] - before), 1e-7f);
        EXPECT_LT(std::fabs(next[size_t(latency)] - before), std::fabs(g.step));
        EXPECT_NEAR(Settled(), expected, 1e-5f);
    }

    // A number typed into the readout sets the value when the field is left.
    const auto edits = Elements<panel::CMyEdit>();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(std::string(ReadoutText().GetString()), "4.20");
    const POINT field = Centre(edits[0]);
    automated.clear();
    d.AdvanceClock(1000);
    d.Click(field.x, field.y);
    d.Key(VK_END);
    for (int i = 0; i < 4; ++i) d.Char(8);  // Backspace
    d.Char('6');
    d.Char('.');
    d.Char('5');
    EXPECT_TRUE(automated.empty()) << "nothing is written before the field is left";
    d.Char('\t');
    EXPECT_DOUBLE_EQ(Slider()->GetPatchFloatValue(-1), 6.5);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_NEAR(automated[0].second, 0.65f, 1e-6f);
    EXPECT_NEAR(Settled(), 0.65f, 1e-6f);
}

TEST_F(SliderEditor, HostAutomationMovesTheKnobWithoutAnEchoAndAProgramChangeRecallsIt) {
    SliderSpec spec = Knob(2.0);
    spec.programValues = {2.0, 7.5};
    ASSERT_NO_FATAL_FAILURE(Start({spec}, 80, 120));
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "slider_knob_at_0_2"));
    EXPECT_EQ(std::string(ReadoutText().GetString()), "2.00");

    effect->setParameter(0, 0.75f);
    Idle();
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "slider_knob_at_0_75"));
    EXPECT_EQ(std::string(ReadoutText().GetString()), "7.50");
    EXPECT_TRUE(automated.empty()) << "the host's own change came back to it";
    EXPECT_NEAR(Settled(), 0.75f, 1e-6f);

    // Program 0 stored 2, program 1 7.5: each recalls its value and image.
    effect->setParameter(0, 0.2f);
    Idle();
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    Idle();
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "slider_knob_at_0_75"));
    EXPECT_EQ(std::string(ReadoutText().GetString()), "7.50");
    EXPECT_NEAR(Settled(), 0.75f, 1e-6f);
    effect->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
    Idle();
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "slider_knob_at_0_2"));
    EXPECT_NEAR(effect->getParameter(0), 0.2f, 1e-6f);
    EXPECT_NEAR(Settled(), 0.2f, 1e-6f);
    EXPECT_TRUE(automated.empty());
}

TEST_F(SliderEditor, EveryAppearanceDrawsFromTheShippedSkin) {
    struct Shown {
        const char* appearance;
        double value;
        const char* readout;
    };
    // Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button
    // (toggle), Plain Button, Small Knob, Small Button, Small Button
    // (Toggle), with their readouts; a knob without one; no widget at all.
    const Shown shown[] = {{"0", 3.2, "1"}, {"1", 3.2, "1"}, {"2", 3.2, "1"}, {"3", 3.2, "1"},
                           {"4", 10.0, "1"}, {"5", 0.0, "1"}, {"6", 0.0, "1"}, {"7", 6.5, "1"},
                           {"8", 10.0, "1"}, {"9", 0.0, "1"}, {"3", 6.5, "0"}, {"-1", 1.0, "1"}};
    std::vector<SliderSpec> sliders;
    int32_t x = 4;
    for (const Shown& s : shown) {
        SliderSpec spec;
        spec.title = std::string("S") + s.appearance;
        spec.appearance = s.appearance;
        spec.showReadout = s.readout;
        spec.programValues = {s.value};
        spec.left = x;
        spec.top = 4;
        spec.right = x + 10;
        spec.bottom = 14;
        x += 98;
        sliders.push_back(spec);
    }
    ASSERT_NO_FATAL_FAILURE(Start(sliders, 400, 360));
    // Three rows of four: the panel shows every face where its module lies.
    for (size_t k = 0; k < sliders.size(); ++k) {
        Ctl_Slider* slider = Slider(int(k));
        ASSERT_NE(slider, nullptr);
        const int32_t left = 4 + int32_t(k % 4) * 98, top = 4 + int32_t(k / 4) * 118;
        slider->SetRect(VIEW_PANEL, RECT{left, top, left + 10, top + 10});
    }
    Idle();
    EXPECT_TRUE(MatchesGolden(driver->Surface(), "slider_appearances"));
    EXPECT_EQ(Elements<panel::CMySliderCtrl>().size(), 1u);
    EXPECT_EQ(Elements<panel::CMyButton>().size(), 1u);
    EXPECT_EQ(Elements<panel::CMyEdit>().size(), sliders.size() - 1);
    std::vector<std::string> images;
    for (panel::CMyBmpCtrl* c : Elements<panel::CMyBmpCtrl>())
        images.push_back(std::string(c->GetImageName().GetString()) + (c->IsLatching() ? " toggle" : ""));
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"button", "button toggle", "button_sm", "button_sm toggle",
                                                "hslider_med", "knob_med", "knob_med", "knob_sm", "vslider_med"}));
}

TEST_F(SliderEditor, TurningTheReadoutOffOrChangingTheAppearanceRebuildsTheFaceAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start({Knob(3.2)}, 80, 120));
    Ctl_Slider* slider = Slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(Elements<panel::CMyEdit>().size(), 1u);
    EXPECT_EQ(std::string(ReadoutText().GetString()), "3.20");

    ASSERT_EQ(Elements<panel::CUGWndTitle>().size(), 1u);

    slider->FindPlugByName("Show Readout")->SetDefaultValueText("0");
    Idle();
    EXPECT_TRUE(Elements<panel::CMyEdit>().empty());
    ASSERT_EQ(Elements<panel::CMyBmpCtrl>().size(), 1u);

    // The title leaves the face and comes back; the knob stays.
    slider->FindPlugByName("Show Title On Panel")->SetDefaultValueText("0");
    Idle();
    EXPECT_TRUE(Elements<panel::CUGWndTitle>().empty());
    EXPECT_EQ(Elements<panel::CMyBmpCtrl>().size(), 1u);
    slider->FindPlugByName("Show Title On Panel")->SetDefaultValueText("1");
    Idle();
    EXPECT_EQ(Elements<panel::CUGWndTitle>().size(), 1u);

    slider->FindPlugByName("Appearance")->SetDefaultValueText("8");
    Idle();
    auto buttons = Elements<panel::CMyBmpCtrl>();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(std::string(buttons[0]->GetImageName().GetString()), "button_sm");
    // As a button it plays an end of its range: 3.2 snaps to 0.
    EXPECT_FLOAT_EQ(slider->GetValueNormalised(), 0.0f);

    slider->FindPlugByName("Show Readout")->SetDefaultValueText("1");
    slider->FindPlugByName("Appearance")->SetDefaultValueText("6");
    Idle();
    EXPECT_TRUE(Elements<panel::CMyBmpCtrl>().empty());
    const auto pushes = Elements<panel::CMyButton>();
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(Elements<panel::CMyEdit>().size(), 1u);
    EXPECT_EQ(std::string(ReadoutText().GetString()), "0.000");

    // The plain button plays its top end while held, its bottom end after.
    const POINT c = Centre(pushes[0]);
    automated.clear();
    driver->MouseDown(c.x, c.y);
    EXPECT_NEAR(Settled(), 1.0f, 1e-6f);
    EXPECT_EQ(std::string(ReadoutText().GetString()), "10.00");
    driver->MouseMove(c.x + 200, c.y + 200);
    driver->MouseUp(c.x + 200, c.y + 200);
    EXPECT_NEAR(Settled(), 0.0f, 1e-6f);
    ASSERT_EQ(automated.size(), 2u);
    EXPECT_FLOAT_EQ(automated[0].second, 1.0f);
    EXPECT_FLOAT_EQ(automated[1].second, 0.0f);
}

}  // namespace
