// The indicators through the plug-in: audio from the host's inputs drives
// an LED, a peak meter and two volt meters; each meter's refresh reaches its
// control at the next editor idle, the editor's faces follow, and the host
// sees each indicator as a read-only parameter that reports its changes and
// takes nothing from the host. The old "Button" still loads and plays.
#include "docmodel/container.h"
#include "docmodel/ctl_indicators.h"
#include "docmodel/document_classes.h"
#include "engine/graph_build.h"
#include "modules/dsp/dsp_modules.h"
#include "modules/dsp/ug_meters.h"
#include "modules/dsp/ug_obsolete.h"
#include "panel/controls/bmp_ctrl.h"
#include "panel/panel_view.h"
#include "panel/skins/skin_manager.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"
#include "plugin/wq_vst.h"
#include "plugin/wq_vst_editor.h"
#include "tests/panel/support/indicator_face_probe.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/indicator_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using indicatorpatches::Indicator;

constexpr int32_t kBlock = 256;
constexpr float kRate = 44100.0f;
// The LED and the peak meter report every trunc(44100) / 6 samples.
constexpr int64_t kMeterPeriod = 7350;

std::vector<std::pair<int32_t, float>> g_automated;

intptr_t RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterAutomate) g_automated.emplace_back(index, opt);
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A signal on each host input: the sample value at a sample time.
using Signal = std::function<float(int32_t input, int64_t sample)>;

class IndicatorPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultMessageBoxSink().SetEcho(false);
        DefaultMessageBoxSink().Clear();
        // The skins shipped beside the built plug-in.
        savedSkins_ = GetSkinManager().GetSkinsFolder();
        GetSkinManager().Reset();
        const std::string plugin = WAVEQUILL_VST_PATH;
        GetSkinManager().SetSkinsFolder(CString((plugin.substr(0, plugin.find_last_of('/')) + "/skins/").c_str()));
    }
    void TearDown() override {
        if (effect) {
            effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
            effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        }
        effect.reset();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(savedSkins_);
    }

    void Start(const std::vector<uint8_t>& document, int32_t inputs) {
        inputs_ = inputs;
        plugintest::WriteBytes(folder.File("Meters.dat"), document);
        SetOwnModulePathForTesting(folder.File("Meters.so"));
        bool failed = false;
        effect = std::make_unique<WqVst>(&RecordingHost, &failed);
        SetOwnModulePathForTesting("");
        ASSERT_FALSE(failed);
        ASSERT_EQ(effect->getAeffect()->numInputs, inputs);
        effect->dispatcher(effSetSampleRate, 0, 0, nullptr, kRate);
        effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        // No screen: the editor's window tree runs headless.
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        g_automated.clear();
    }

    // One host block of the signal, then the editor's idle (the plug-in
    // drains the engine's messages there); the first output's samples.
    std::vector<float> Block(const Signal& signal) {
        std::vector<std::vector<float>> in(size_t(inputs_), std::vector<float>(kBlock, 0.0f));
        for (int32_t k = 0; k < inputs_; ++k)
            for (int32_t i = 0; i < kBlock; ++i) in[size_t(k)][size_t(i)] = signal(k + 1, played_ + i);
        std::vector<float*> ins;
        for (auto& v : in) ins.push_back(v.data());
        std::vector<float> left(kBlock, -1.0f), right(kBlock, -1.0f);
        float* outs[] = {left.data(), right.data()};
        effect->processReplacing(ins.data(), outs, kBlock);
        played_ += kBlock;
        effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        return left;
    }
    void Play(int blocks, const Signal& signal) {
        for (int b = 0; b < blocks; ++b) Block(signal);
    }

    template <class T>
    T* Find(const char* title) {
        auto* main = dynamic_cast<CContainer*>(effect->GetMainModule());
        if (main == nullptr) return nullptr;
        for (POSITION p = main->GetFirstUGPosition(); p;) {
            CUG* m = main->GetNextUG(p);
            if (m->GetTitle() == title) return dynamic_cast<T*>(m);
        }
        return nullptr;
    }
    int32_t HostIndex(const char* name) {
        for (int32_t i = 0; i < effect->getAeffect()->numParams; ++i) {
            char text[64] = {};
            effect->dispatcher(effGetParamName, i, 0, text, 0.0f);
            if (std::string(text) == name) return i;
        }
        return -1;
    }
    std::vector<float> AutomatedValues(int32_t index) const {
        std::vector<float> values;
        for (const auto& [i, v] : g_automated)
            if (i == index) values.push_back(v);
        return values;
    }
    // The editor's pixel at the centre of the element, as the screen would
    // get it.
    uint32_t PixelAtCentreOf(panel::CVisualOb* element) {
        WindowSystem* system = effect->GetVstEditor()->GetView().GetWindowSystem();
        if (system == nullptr || element == nullptr) return 0;
        HeadlessDriver driver(*system);
        driver.Pump();
        const RECT r = element->GetRectInWindow();
        return driver.PixelAt((r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFF;
    }
    panel::CVisualOb* Panel() {
        panel::CPanelViewWindow* w = effect->GetVstEditor()->GetView().GetPanelView();
        return w != nullptr ? w->GetView() : nullptr;
    }

    plugintest::ScratchFolder folder;
    std::unique_ptr<WqVst> effect;
    int32_t inputs_ = 0;
    int64_t played_ = 0;
    CString savedSkins_;
};

// In 1 the gate, In 2 the peak meter's signal, In 3 and In 4 the volt
// meters'.
std::vector<uint8_t> MeterPatch() {
    Indicator led{"LED Indicator", "Gate", {}, 1, RECT{4, 4, 44, 40}};
    Indicator peak{"Peak Meter", "Level", {"0", "1", "0", ""}, 2, RECT{52, 4, 92, 90}};
    Indicator dc{"Volt Meter", "DC Volts", {"0", "0", "0", "0", ""}, 3, RECT{100, 4, 170, 40}};
    Indicator ac{"Volt Meter", "AC Volts", {"0", "1", "0", "0", ""}, 4, RECT{100, 50, 170, 86}};
    return indicatorpatches::IndicatorPatch({led, peak, dc, ac}, 4);
}

TEST_F(IndicatorPlugin, TheLedLightsInTheBlockOfTheGateAndGoesDarkAtTheFirstReportAfterAWholePeriod) {
    ASSERT_NO_FATAL_FAILURE(Start(MeterPatch(), 4));
    auto* led = Find<Ctl_LED>("Gate");
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->IsPerPatch());
    panel::CMyBmpCtrl* lamp = indicatortest::ImageOf(Panel(), led);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->GetImage(), nullptr) << "the skin's \"led\"";
    const int32_t index = HostIndex("Gate");
    ASSERT_GE(index, 0);
    EXPECT_FALSE(effect->dispatcher(effCanBeAutomated, index, 0, nullptr, 0.0f));

    // 5 V (above the 3.333 V threshold) from sample 1000 to sample 20000.
    constexpr int64_t kOn = 1000, kOff = 20000;
    const Signal gate = [](int32_t input, int64_t t) { return input == 1 && t >= kOn && t < kOff ? 0.5f : 0.0f; };
    const uint32_t offPixel = PixelAtCentreOf(lamp);
    uint32_t onPixel = offPixel;
    int lit = -1, dark = -1;
    for (int b = 0; b < 160; ++b) {
        Block(gate);
        const bool on = led->GetDisplayLevel() == 1.0f;
        EXPECT_EQ(lamp->GetValue(), on ? 100.0f : 0.0f) << b;
        EXPECT_EQ(effect->getParameter(index), on ? 1.0f : 0.0f) << b;
        if (on && lit < 0) {
            lit = b;
            onPixel = PixelAtCentreOf(lamp);
        }
        if (!on && lit >= 0 && dark < 0) {
            dark = b;
            EXPECT_EQ(PixelAtCentreOf(lamp), offPixel) << "the lamp's dark frame again";
        }
    }
    EXPECT_NE(onPixel, offPixel) << "the lamp's lit frame";
    EXPECT_EQ(lit, int(kOn / kBlock));
    // Reports fall on multiples of the period; the first one after a whole
    // period without a sample above the threshold puts it out.
    const int64_t out = (kOff / kMeterPeriod + 2) * kMeterPeriod;
    EXPECT_EQ(dark, int(out / kBlock));
    // Each change once, as the host sees a display-only value.
    EXPECT_EQ(AutomatedValues(index), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(IndicatorPlugin, MetersShowTheirSignalsOnThePanelAndToTheHostAndTakeNothingBack) {
    ASSERT_NO_FATAL_FAILURE(Start(MeterPatch(), 4));
    auto* peak = Find<Ctl_PeakMeter>("Level");
    auto* dc = Find<Ctl_VoltMeter>("DC Volts");
    auto* ac = Find<Ctl_VoltMeter>("AC Volts");
    ASSERT_TRUE(peak && dc && ac);
    panel::CMyBmpCtrl* bar = indicatortest::ImageOf(Panel(), peak);
    panel::CIndicatorReadout* dcText = indicatortest::ReadoutOf(Panel(), dc);
    panel::CIndicatorReadout* acText = indicatortest::ReadoutOf(Panel(), ac);
    ASSERT_TRUE(bar && dcText && acText);

    struct Row {
        const char* name;
        CControl* control;
        std::string before, after;  // the value texts
        float host;                 // what the host reads afterwards
        std::string shown;          // the readout; empty: a bar
    };
    const Row rows[] = {
        {"Level", peak, "0.000", "0.500", 0.5f, ""},
        {"DC Volts", dc, "0.000", "-5.000", 0.0f, "-5.000"},
        {"AC Volts", ac, "0.000", "2.00", 0.2f, "2.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::string(r.control->GetValueText().GetString()), r.before);
        EXPECT_EQ(effect->getParameter(HostIndex(r.name)), 0.0f);
        // Read-only: the host is not offered to automate it.
        EXPECT_FALSE(effect->dispatcher(effCanBeAutomated, HostIndex(r.name), 0, nullptr, 0.0f));
    }
    EXPECT_EQ(std::string(dcText->GetText().GetString()), "0.000");
    EXPECT_EQ(bar->GetValue(), 0.0f);

    // A peak of 5 V on a linear meter (level 50), -5 V on the DC meter and
    // a square wave of +-2 V (mean square 0.04) on the AC RMS one, for
    // 1.2 s: two volt-meter reports after the averages settled.
    const Signal signals = [](int32_t input, int64_t t) {
        switch (input) {
        case 2: return 0.5f;
        case 3: return -0.5f;
        case 4: return (t / 50) % 2 ? 0.2f : -0.2f;
        default: return 0.0f;
        }
    };
    Play(207, signals);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::string(r.control->GetValueText().GetString()), r.after);
        EXPECT_NEAR(effect->getParameter(HostIndex(r.name)), r.host, 1e-5f);
        if (!r.shown.empty()) {
            EXPECT_EQ(std::string(indicatortest::ReadoutOf(Panel(), r.control)->GetText().GetString()), r.shown);
        }
    }
    EXPECT_DOUBLE_EQ(peak->GetPatchFloatValue(0), 0.5);
    EXPECT_EQ(bar->GetValue(), 50.0f);

    // The host's sets and a program change leave every indicator as it is,
    // and the host hears nothing back.
    g_automated.clear();
    for (const Row& r : rows) effect->setParameter(HostIndex(r.name), 0.9f);
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::string(r.control->GetValueText().GetString()), r.after);
        EXPECT_NEAR(effect->getParameter(HostIndex(r.name)), r.host, 1e-5f);
    }
    EXPECT_TRUE(g_automated.empty());
    EXPECT_EQ(bar->GetValue(), 50.0f);

    // A mean square below 0 (what a DC average leaves behind when the mode
    // turns to AC RMS) reads 0 V, not a number.
    auto* acTwin = dynamic_cast<ug_volt_meter*>(ac->GetUg());
    ASSERT_NE(acTwin, nullptr);
    const std::pair<float, std::string> readings[] = {{-0.25f, "0.000"}, {0.09f, "3.00"}};
    for (const auto& [meanSquare, text] : readings) {
        acTwin->display_value.store(meanSquare);
        acTwin->RequestGuiRefresh();
        effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(std::string(ac->GetValueText().GetString()), text);
        EXPECT_EQ(std::string(acText->GetText().GetString()), text);
    }
}

TEST_F(IndicatorPlugin, TheOldButtonLoadsKeepsAValuePerProgramAndItsTwinStaysSilent) {
    Indicator button{"Button", "Old button", {}, 0, RECT{4, 4, 60, 30}, {2.5, 7.5}};
    Indicator led{"LED Indicator", "Gate", {}, 1, RECT{4, 40, 44, 80}};
    ASSERT_NO_FATAL_FAILURE(Start(indicatorpatches::IndicatorPatch({button, led}, 1), 1));
    auto* pushButton = Find<Ctl_PushButton>("Old button");
    ASSERT_NE(pushButton, nullptr);
    EXPECT_EQ(pushButton->GetPatchCount(), 128);
    EXPECT_NE(dynamic_cast<ug_obs_UPushButton*>(pushButton->GetUg()), nullptr);
    const int32_t index = HostIndex("Old button");
    ASSERT_GE(index, 0);
    EXPECT_FALSE(effect->dispatcher(effCanBeAutomated, index, 0, nullptr, 0.0f));

    const Signal gate = [](int32_t, int64_t t) { return t >= 2000 ? 0.5f : 0.0f; };
    float loudest = 0.0f;
    for (int b = 0; b < 20; ++b)
        for (float s : Block(gate)) loudest = std::max(loudest, std::fabs(s));
    EXPECT_EQ(loudest, 0.0f) << "the obsolete twin's output stays at 0 V";
    const std::vector<MessageBoxRecord> boxes = DefaultMessageBoxSink().Records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text.GetString()),
              "Old button :  This patch contains an obsolete module, it will be disabled");
    // The engine's messages still flow: the LED beside it lit.
    EXPECT_EQ(Find<Ctl_LED>("Gate")->GetDisplayLevel(), 1.0f);

    EXPECT_EQ(pushButton->GetPatchFloatValue(-1), 2.5);
    EXPECT_FLOAT_EQ(effect->getParameter(index), 0.25f);
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(pushButton->GetPatchFloatValue(-1), 7.5);
    EXPECT_FLOAT_EQ(effect->getParameter(index), 0.75f);
    EXPECT_EQ(pushButton->GetPatchFloatValue(0), 2.5);
}

}  // namespace
