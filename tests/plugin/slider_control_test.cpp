// The slider module's document side: its range, the snapping of its
// buttons, the normalised value the host and the widgets see, and what the
// engine plays for it.
#include "docmodel/container.h"
#include "docmodel/ctl_slider.h"
#include "docmodel/document_classes.h"
#include "docmodel/interface_object.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "engine/graph_build.h"
#include "modules/dsp/dsp_modules.h"
#include "params/features.h"
#include "platform/message_box.h"
#include "plugin/wq_vst.h"
#include "tests/plugin/started_effect.h"
#include "tests/support/plugin_patches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds Slider modules through the module registry and checks the rule that links a stored value,
// the value it plays and its normalised position. The tests on this fixture work on a lone
// document object with no engine: they set plug texts, then read values and texts back. The
// fixture derived from it loads a whole patch and checks the same rule in the rendered audio and
// in the parameter the host reads. Both share the plug helpers, so a range can be changed the same
// way on a lone slider and on one inside a running patch.
class SliderControl : public plugintest::ControlModuleTest {
protected:
    // A new slider of the registry's type, its plugs at these texts.
    std::unique_ptr<Ctl_Slider> MakeSlider(const char* appearance, const char* lo, const char* hi) {
        // The checks in this function are EXPECTs because gtest's ASSERTs cannot be used in a
        // function that returns a value. Failures come back as null, which callers test.
        Module_Info* type = GetModuleDatabase().FindModule("Slider");
        EXPECT_NE(type, nullptr);
        std::unique_ptr<CDocOb> made(type != nullptr ? type->GetDocumentFactory()(type) : nullptr);
        // Until the release below, both pointers hold the same object. If the cast fails, `made`
        // still owns the object and deletes it on the early return.
        auto slider = std::unique_ptr<Ctl_Slider>(dynamic_cast<Ctl_Slider*>(made.get()));
        EXPECT_NE(slider, nullptr) << "the registry makes a Ctl_Slider for \"Slider\"";
        if (!slider) return nullptr;
        made.release();
        slider->Init(false);
        SetPlug(*slider, "Appearance", appearance);
        SetPlug(*slider, "Lo Value", lo);
        SetPlug(*slider, "Hi Value", hi);
        return slider;
    }
    // The ASSERT leaves only this helper, so a missing plug is reported but the caller carries on.
    static void SetPlug(Ctl_Slider& slider, const char* name, const char* text) {
        CPlug2* plug = slider.FindPlugByName(name);
        ASSERT_NE(plug, nullptr) << name;
        plug->SetDefaultValueText(text);
    }
    static std::string PlugText(Ctl_Slider& slider, const char* name) {
        CPlug2* plug = slider.FindPlugByName(name);
        return plug != nullptr ? plug->GetPlugValueText().GetString() : "<none>";
    }
};

TEST_F(SliderControl, RangeButtonsAndNormalisedValuesFollowTheirRules) {
    struct Case {
        const char* what;
        const char* appearance;
        const char* lo;
        const char* hi;
        double stored;
        double played;      // GetPatchFloatValue: what the twin gets
        float normalised;   // GetValueNormalised
    };
    // Normalised is (value - lo) / (hi - lo), so 7.5 in 10..0 gives -2.5 / -10 = 0.25. Buttons
    // first snap to an end: in 10..0, 3 is nearer 0, which is Hi Value, hence 1. Equal ends would
    // divide by zero, so the result is 1 at or above them and 0 below. Clamping touches only the
    // normalised value: 12 still plays as 12.
    const Case cases[] = {
        {"a knob sits at the value", "3", "0", "10", 3.2, 3.2, 0.32f},
        {"a small knob is no button", "7", "0", "10", 3.2, 3.2, 0.32f},
        {"sliders do not snap", "1", "0", "10", 3.2, 3.2, 0.32f},
        {"a button snaps to the nearer end", "4", "0", "10", 3.2, 0.0, 0.0f},
        {"a tie goes to Hi Value", "4", "0", "10", 5.0, 10.0, 1.0f},
        {"a toggle button snaps", "5", "0", "10", 7.0, 10.0, 1.0f},
        {"the plain button snaps", "6", "0", "10", 4.9, 0.0, 0.0f},
        {"the small button snaps", "8", "0", "10", 5.1, 10.0, 1.0f},
        {"the small toggle snaps", "9", "0", "10", 2.0, 0.0, 0.0f},
        {"a button snaps within a reversed range", "4", "10", "0", 3.0, 0.0, 1.0f},
        {"a reversed range runs backwards", "3", "10", "0", 7.5, 7.5, 0.25f},
        {"equal ends read 1 on them", "3", "5", "5", 5.0, 5.0, 1.0f},
        {"equal ends read 1 above them", "3", "5", "5", 6.0, 6.0, 1.0f},
        {"equal ends read 0 below them", "3", "5", "5", 3.0, 3.0, 0.0f},
        {"values beyond the range are clamped", "3", "0", "10", 12.0, 12.0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto slider = MakeSlider(c.appearance, c.lo, c.hi);
        ASSERT_NE(slider, nullptr);
        slider->SetPatchFloatValue(-1, c.stored);
        EXPECT_DOUBLE_EQ(slider->GetPatchFloatValue(-1), c.played);
        EXPECT_FLOAT_EQ(slider->GetValueNormalised(), c.normalised);
    }
}

TEST_F(SliderControl, NormalisedSetsAndTextsUseTheRange) {
    struct Case {
        const char* lo;
        const char* hi;
        float x;
        double stored;
        const char* hostText;
    };
    // The stored value is lo + x * (hi - lo): 10 + 0.25 * -10 = 7.5, and with equal ends any x
    // gives 5. The first row widens 0.32f to double because the float is not exactly 0.32, and
    // EXPECT_DOUBLE_EQ would reject a plain 3.2.
    const Case cases[] = {
        {"0", "10", 0.32f, 10.0 * double(0.32f), "3.200"},
        {"10", "0", 0.25f, 7.5, "7.500"},
        {"5", "5", 0.3f, 5.0, "5.000"},
        {"-5", "5", 1.0f, 5.0, "5.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lo) + ".." + c.hi);
        auto slider = MakeSlider("3", c.lo, c.hi);
        ASSERT_NE(slider, nullptr);
        slider->SetValueNormalised(c.x);
        EXPECT_DOUBLE_EQ(slider->GetPatchFloatValue(-1), c.stored);
        EXPECT_EQ(std::string(slider->FormatNormalised(c.x).GetString()), c.hostText);
    }
    // The readout shows the control's value text.
    auto slider = MakeSlider("3", "0", "10");
    slider->SetPatchFloatValue(-1, 3.2);
    // Two decimals here, against the three of FormatNormalised for the same 3.2: the readout and
    // the host text are formatted separately.
    EXPECT_EQ(std::string(slider->GetValueText().GetString()), "3.20");
    EXPECT_TRUE(slider->CanBeAutomated());
    feature_info info;
    ASSERT_TRUE(slider->GetFeatureInfo(0, info));
    EXPECT_EQ(std::string(info.name.GetString()), "Short Name");
    EXPECT_EQ(info.flags, 0);
    // The slider offers one feature, so index 1 must be refused.
    EXPECT_FALSE(slider->GetFeatureInfo(1, info));
}

TEST_F(SliderControl, TheRangeOfAWiredParameterBecomesLoAndHiValue) {
    auto slider = MakeSlider("3", "0", "10");
    ASSERT_NE(slider, nullptr);
    // The last two numbers reach the plugs, the high end before the low one: 5 becomes Hi Value
    // and -5 Lo Value.
    slider->SetRange(PlugRange("100,0,5,-5"));
    EXPECT_EQ(PlugText(*slider, "Lo Value"), "-5.000");
    EXPECT_EQ(PlugText(*slider, "Hi Value"), "5.000");
    // A default range must overwrite -5..5 with 0..10, not leave the earlier range standing.
    slider->SetRange(PlugRange());
    EXPECT_EQ(PlugText(*slider, "Lo Value"), "0.000");
    EXPECT_EQ(PlugText(*slider, "Hi Value"), "10.000");
}

// ---------------------------------------------------------------- engine

// A 32nd of a second of glide is over after 20 blocks of 256 samples.
constexpr int kSettle = 20;

class SliderPlugin : public SliderControl {
protected:
    // Stopping first matters because the instance's own Start builds the new effect before the old
    // one is destroyed, and would delete the old one without switching it off. A fatal failure
    // inside returns only from the inner call, so tests wrap this in ASSERT_NO_FATAL_FAILURE.
    void Start(const pluginpatches::SliderSpec& spec) {
        pluginpatches::PatchOptions options;
        options.programCount = 4;
        instance.Stop();
        instance.Start(pluginpatches::SliderPatch(options, {spec}));
        effect = instance.effect.get();
    }
    float Play(int blocks) { return instance.Play(blocks); }
    plugintest::StartedEffect instance;
    // Borrowed from `instance`; each Start replaces it, so pointers taken from the earlier effect
    // are dead afterwards.
    WqVst* effect = nullptr;
};

TEST_F(SliderPlugin, TheEnginePlaysTheValueAButtonSnapsToAndTheHostSeesItNormalised) {
    struct Case {
        const char* appearance;
        const char* lo;
        const char* hi;
        double value;
        float played;  // volts / 10
        float host;
    };
    // Played is the snapped value over 10, whatever the range, while host is its position within
    // the range. For 6 in 2..8, the value 4 lies below the midpoint 5 and snaps to 2: played 0.2,
    // host 0.
    const Case cases[] = {
        {"3", "0", "10", 3.2, 0.32f, 0.32f},  {"4", "0", "10", 3.2, 0.0f, 0.0f},
        {"4", "0", "10", 5.0, 1.0f, 1.0f},    {"9", "-5", "5", 1.0, 0.5f, 1.0f},
        {"6", "2", "8", 4.0, 0.2f, 0.0f},     {"3", "10", "0", 2.5, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("appearance ") + c.appearance + " at " + std::to_string(c.value));
        pluginpatches::SliderSpec spec;
        spec.appearance = c.appearance;
        spec.lo = c.lo;
        spec.hi = c.hi;
        spec.programValues = {c.value};
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        EXPECT_NEAR(Play(kSettle), c.played, 1e-6f);
        EXPECT_NEAR(effect->getParameter(0), c.host, 1e-6f);
    }
}

TEST_F(SliderPlugin, ANewRangeGivesAButtonsTwinTheValuesItNowSnapsTo) {
    pluginpatches::SliderSpec spec;
    spec.appearance = "4";
    // Both programs store the same 3, so a different output after the switch can come only from
    // the new range.
    spec.programValues = {3.0, 3.0};
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    EXPECT_NEAR(Play(kSettle), 0.0f, 1e-6f);
    auto* main = dynamic_cast<CContainer*>(effect->GetMainModule());
    ASSERT_NE(main, nullptr);
    Ctl_Slider* slider = nullptr;
    // GetNextUG moves `p` on, and the cast gives null for other modules, so the loop ends at the
    // first slider or at the end of the list.
    for (POSITION p = main->GetFirstUGPosition(); p && !slider;) slider = dynamic_cast<Ctl_Slider*>(main->GetNextUG(p));
    ASSERT_NE(slider, nullptr);
    // 3 is now nearer "Hi Value": program 1, selected next, plays it.
    SetPlug(*slider, "Hi Value", "4");
    // With Hi Value at 4 the midpoint falls to 2, so the stored 3 snaps to 4 and plays as 0.4.
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_NEAR(Play(kSettle), 0.4f, 1e-6f);
}

}  // namespace
