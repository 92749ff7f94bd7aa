// The engine sides of "Slider", "List Entry" and "Text Entry" played from
// documents, their values sent through the engine's queue as their panel
// controls send them: the slider's ramps by appearance, jumps on program
// changes, MIDI controllers and value texts; the list and text entries'
// values as static changes at the sample.
#include "modules/dsp/ug_panel_controls.h"
#include "tests/modules/dsp/patch_doc_rig.h"
#include "tests/modules/dsp/value_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using patch_doc_rig::PatchWriter;
using patch_doc_rig::PlayedPatch;

// The six plugs every control has ("Channel" .. "MIDI NRPN") at their
// defaults, then the type's own from plug 6 on.
void AddControlPlugs(PatchWriter& w, docwriter::WModule* m, const std::vector<std::string>& own) {
    const char* common[] = {"-1", "0", "", "-1", "0", "0"};
    for (int16_t i = 0; i < 6; ++i) w.Plug(m, i, common[i]);
    // Position in `own` decides the plug: own[0] lands on plug 6, own[1] on plug 7, so a list must
    // follow the type's plug order without gaps, with "" holding a place.
    for (size_t i = 0; i < own.size(); ++i) w.Plug(m, static_cast<int16_t>(6 + i), own[i]);
}

// The limits are value texts in volts and land on plugs 7 and 8, the appearance on plug 9. A `lo`
// above `hi` is allowed and gives a reversed slider.
std::vector<uint8_t> SliderDocument(const std::string& appearance, const std::string& lo = "0",
                                    const std::string& hi = "10") {
    PatchWriter w;
    AddControlPlugs(w, w.Add("Slider", "Knob"), {"", lo, hi, appearance, "1", "1"});
    return w.Write();
}

// Plays one slider with a probe on its output, joined before the engine starts so that recording
// covers sample 0. If the twin is missing or of another type, the constructor returns early with
// `probe` null and the engine not started. It cannot abort the test itself, so each test asserts
// on `twin` before going on.
struct SliderPatch {
    explicit SliderPatch(const std::string& appearance, const std::string& lo = "0", const std::string& hi = "10")
        : p(SliderDocument(appearance, lo, hi)) {
        twin = dynamic_cast<ug_slider*>(p.Twin("Knob"));
        EXPECT_NE(twin, nullptr);
        if (twin == nullptr) return;
        // The buffer has a fixed 8192 samples and the probe drops later ones, so a test that runs
        // further needs a larger number here.
        probe = p.Probe("Knob", ug_slider::PN_SIGNAL_OUT, 8192);
        p.Start();
    }
    // Takes an absolute time, not a length. The engine advances in whole blocks of 64, so `t`
    // should be a multiple of 64 and never go back; otherwise `done` no longer matches the
    // engine's clock.
    void RunTo(int32_t t) {
        p.Run(t - done);
        done = t;
    }
    PlayedPatch p;
    ug_slider* twin = nullptr;
    patch_doc_rig::audio_probe* probe = nullptr;
    int32_t done = 0;
};

TEST(Slider, APanelChangeRampsByAppearanceAndAProgramChangeJumps) {
    struct Case {
        const char* appearance;
        // 44100 / 32 = 1378.125, with the fraction dropped.
        int32_t ramp;  // samples at 44.1 kHz
    } cases[] = {
        {"3", 1378},  // Knob: a 32nd of a second
        {"8", 1378},  // Small Button
        {"4", 4},     // Button
        {"6", 4},     // Plain Button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        SliderPatch s(c.appearance);
        ASSERT_NE(s.twin, nullptr);
        EXPECT_EQ(s.twin->appearance, std::stoi(c.appearance));
        // Stopping on a block boundary makes 640 the first sample that can show the panel's
        // change.
        s.RunTo(640);
        // The panel sets 5 V (for every program) and notifies a change.
        ASSERT_TRUE(SendControlValue(s.twin, -1, 5.0f, 1));
        s.RunTo(3200);
        // The reference stays good across the later RunTo, because the probe writes into a vector
        // that is already at full size.
        const std::vector<float>& out = s.probe->samples;
        EXPECT_EQ(out[639], 0.0f);
        EXPECT_GT(out[640], 0.0f);
        // The first step is taken on sample 640 itself, so a ramp of 4 reaches its target on
        // sample 643 and is still below it on 642. Halfway, the check allows an error of one step.
        EXPECT_LT(out[static_cast<size_t>(640 + c.ramp - 2)], 0.5f);
        EXPECT_EQ(out[static_cast<size_t>(640 + c.ramp - 1)], 0.5f);
        EXPECT_NEAR(out[static_cast<size_t>(640 + c.ramp / 2 - 1)], 0.25f, 0.5f / static_cast<float>(c.ramp) + 1e-6f);
        // The announcement must fall on the very sample that reaches the target. All of them are
        // searched, since others may come before or after it.
        bool static_at_end = false;
        for (const auto& a : s.probe->announcements)
            static_at_end = static_at_end || (a.time == 640 + c.ramp - 1 && a.state == ST_STATIC);
        EXPECT_TRUE(static_at_end);

        // Program 3 holds 2 V; switching to it jumps on its sample.
        ASSERT_TRUE(SendControlValue(s.twin, 3, 2.0f, 0));
        // 4000 is 62 blocks and 32 samples, so the jump must land inside a block. Until then the
        // value stored for program 3 leaves the output at 0.5.
        s.twin->QueueProgramChange(4000, 3);
        s.RunTo(6400);
        EXPECT_EQ(out[3999], 0.5f);
        EXPECT_EQ(out[4000], 0.2f);
        EXPECT_EQ(out[6399], 0.2f);
    }
}

// The position maps as lo + x * (hi - lo): -5 + 0.25 * 10 = -2.5 V, and with reversed limits 10 +
// 0.2 * -10 = 8 V. The return value tells whether the controller changed anything.
TEST(Slider, AMidiControllerMapsOntoTheLimitsAndARepeatDoesNothing) {
    struct Case {
        const char* lo;
        const char* hi;
        float x;
        float volts;
    } cases[] = {
        {"0", "10", 0.5f, 5.0f},
        {"-5", "5", 0.25f, -2.5f},
        {"10", "0", 0.2f, 8.0f},  // reversed limits map in reverse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " at " << c.x);
        SliderPatch s("0", c.lo, c.hi);
        ASSERT_NE(s.twin, nullptr);
        s.RunTo(640);
        EXPECT_TRUE(s.twin->OnMidiController(c.x));
        EXPECT_FALSE(s.twin->OnMidiController(c.x));
        s.RunTo(3200);
        // Samples carry a tenth of the volts, and 2560 samples after the change any ramp has to be
        // over.
        EXPECT_FLOAT_EQ(s.probe->samples[3199], c.volts * 0.1f);
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(c.volts));
        EXPECT_EQ(std::string(s.twin->GetValueText().GetString()), text);
    }
}

// `value` is in tenths of the volts while the limits are in volts: (5 - 2) / (6 - 2) = 0.75. 1 V
// would give -0.25 and is held at 0.
TEST(Slider, TheNormalisedValueFollowsTheLimitsAndEqualLimitsReadAsZero) {
    SliderPatch s("0", "2", "6");
    ASSERT_NE(s.twin, nullptr);
    s.twin->value = 0.5f;  // 5 V
    EXPECT_FLOAT_EQ(s.twin->GetValue(), 0.75f);
    s.twin->value = 0.1f;  // 1 V, below the low limit
    EXPECT_EQ(s.twin->GetValue(), 0.0f);
    // Both limits are now 6, so the span to divide by is zero and the reading must still be 0.
    s.twin->low_value = 6.0f;
    EXPECT_EQ(s.twin->GetValue(), 0.0f);
}

// The same set-up for controls whose output is a list value or a text; `Probe` supplies Attach and
// the `seen` list of time and value pairs. As in SliderPatch, a missing twin leaves `probe` null,
// and Changes would then dereference it, so tests check the cast twin first.
template <class Probe>
struct ValueControlPatch {
    ValueControlPatch(const char* type, std::vector<std::string> own) {
        PatchWriter w;
        AddControlPlugs(w, w.Add(type, "Control"), own);
        p = std::make_unique<PlayedPatch>(w.Write());
        twin = p->Twin("Control");
        EXPECT_NE(twin, nullptr);
        if (twin == nullptr) return;
        probe = Probe::Attach(p->patch.master, p->patch.twin, twin->GetPlug(6));
        p->Start();
    }
    // The values after the first sample.
    template <class T>
    std::vector<std::pair<int32_t, T>> Changes() const {
        std::vector<std::pair<int32_t, T>> out;
        for (const auto& s : probe->seen)
            if (s.first > 0) out.push_back({s.first, s.second});
        return out;
    }
    // Held by pointer because the document must be written before the patch can be constructed
    // from it.
    std::unique_ptr<PlayedPatch> p;
    ug_base* twin = nullptr;
    Probe* probe = nullptr;
};

TEST(ListEntry, ValuesFromThePanelAndFromProgramsArriveAsStaticChangesAtTheirSample) {
    ValueControlPatch<value_probe::enum_probe> c("List Entry", {"", "0", "1"});
    auto* list = dynamic_cast<ug_combobox*>(c.twin);
    ASSERT_NE(list, nullptr);
    c.p->Run(640);
    ASSERT_TRUE(SendControlValue(list, -1, int32_t{3}, 2));
    ASSERT_TRUE(SendControlValue(list, 7, int32_t{5}, 0));
    // Storing 5 for program 7 causes no event of its own; it shows only when the program is
    // switched, at sample 1000, in the middle of a block.
    list->QueueProgramChange(1000, 7);
    c.p->Run(1280);
    using Changes = std::vector<std::pair<int32_t, int16_t>>;
    EXPECT_EQ(c.Changes<int16_t>(), (Changes{{640, 3}, {1000, 5}}));
    EXPECT_EQ(std::string(list->GetValueText().GetString()), "5");
    // No list: a controller selects list value 0.
    EXPECT_TRUE(list->OnMidiController(0.9f));
    EXPECT_EQ(list->choice, 0);
    EXPECT_EQ(list->GetValue(), 0.0f);
}

// With four entries, 0.6 and 0.7 both truncate to entry 2 (2.4 and 2.8), so the second call
// reports no change. 1.0 would give entry 4, past the end, and must select the last one. The value
// read back is the entry's place over the last place, 2 / 3, not the controller's 0.6.
TEST(ListEntry, AControllerSelectsFromTheListAndTheValueReportsItsPlace) {
    ValueControlPatch<value_probe::enum_probe> c("List Entry", {"", "0", "1"});
    auto* list = dynamic_cast<ug_combobox*>(c.twin);
    ASSERT_NE(list, nullptr);
    list->SetList("Low=10,Mid=20,High=30,Top=40");
    EXPECT_TRUE(list->OnMidiController(0.6f));  // entry trunc(0.6 x 4) = 2
    EXPECT_EQ(list->choice, 30);
    EXPECT_FLOAT_EQ(list->GetValue(), 2.0f / 3.0f);
    EXPECT_FALSE(list->OnMidiController(0.7f));
    EXPECT_TRUE(list->OnMidiController(1.0f));
    EXPECT_EQ(list->choice, 40);
    EXPECT_EQ(list->GetValue(), 1.0f);
    // A range counts both ends: 5 to 9 is five values, and trunc(0.5 x 5) = 2 selects 7.
    list->SetList("range 5,9");
    EXPECT_TRUE(list->OnMidiController(0.5f));
    EXPECT_EQ(list->choice, 7);
}

TEST(TextEntry, AProgramChangeDeliversItsTextDownstreamAtTheSample) {
    ValueControlPatch<value_probe::text_probe> c("Text Entry", {"0", "1"});
    auto* entry = dynamic_cast<ug_text_entry*>(c.twin);
    ASSERT_NE(entry, nullptr);
    c.p->Run(640);
    ASSERT_TRUE(SendControlValue(entry, 5, std::string_view("loops\\beat.wav"), 0));
    ASSERT_TRUE(SendControlValue(entry, -1, std::string_view("default"), 0));
    // This has to come after the text for every program, so that program 5 ends up with its own
    // text again, while program 2 keeps "default".
    ASSERT_TRUE(SendControlValue(entry, 5, std::string_view("loops\\fill.wav"), 0));
    entry->QueueProgramChange(700, 5);
    entry->QueueProgramChange(900, 2);
    c.p->Run(1280);
    std::vector<std::pair<int32_t, std::string>> seen;
    for (const auto& [t, text] : c.probe->seen)
        if (t > 0) seen.push_back({t, std::string(text.GetString())});
    // Nothing is expected at 640: the three texts were only stored, and just the program changes
    // send one on.
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, std::string>>{{700, "loops\\fill.wav"}, {900, "default"}}));
}

}  // namespace
