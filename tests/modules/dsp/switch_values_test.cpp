// The switches, "Fixed Values" and "Voltage To List" on rendered samples.
// The switches and the fixed values are played from documents (their plugs
// are the spares the document wires); "Voltage To List" takes its list from
// a three-entry list in the rig.
#include "modules/dsp/ug_value_converters.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/dsp/patch_doc_rig.h"
#include "tests/modules/dsp/value_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using patch_doc_rig::PatchWriter;
using patch_doc_rig::PlayedPatch;

// A tone split over three outputs by a Choice that the test drives, the
// three outputs joined again by a "Switch (Many->1)" that takes the first.
std::vector<uint8_t> SwitchPatch() {
    PatchWriter w;
    auto* tone = w.Add("1 KHz Tone", "Tone");
    auto* tone_out = w.Plug(tone, 0, "0");
    auto* split = w.Add("Switch (1->Many)", "Split", "CSwitch");
    w.Plug(split, 0, "");  // Choice: driven by the test
    auto* split_in = w.Plug(split, 1, "0");
    auto* merge = w.Add("Switch (Many->1)", "Merge", "CSwitch");
    w.Plug(merge, 0, "0");
    w.Plug(merge, 1, "");
    w.Wire(tone_out, split_in);
    for (int i = 0; i < 3; ++i) w.Wire(w.Plug(split, 2, ""), w.Plug(merge, 2, ""));
    w.Plug(split, 2, "");  // the unused spares
    w.Plug(merge, 2, "");
    return w.Write();
}

TEST(Switches, RoutingFollowsTheChoiceAtItsSampleAndADeselectedOutputFallsToZero) {
    PlayedPatch p(SwitchPatch());
    ASSERT_TRUE(p.loaded);
    ASSERT_NE(p.Twin("Split"), nullptr);
    ASSERT_EQ(p.Twin("Split")->GetPlugCount(), 5);
    ASSERT_EQ(p.Twin("Merge")->GetPlugCount(), 5);
    const int choice = p.Drive("Split", 0, DT_ENUM, 0.0f);
    // Above the last output selects the last, below the first the first.
    p.ChangeAt(300, choice, {false, 1.0f, {}});
    p.ChangeAt(600, choice, {false, 7.0f, {}});
    p.ChangeAt(900, choice, {false, -2.0f, {}});
    constexpr size_t kLength = 1300;
    auto* tone = p.Probe("Tone", 0, kLength);
    patch_doc_rig::audio_probe* outs[3];
    for (int i = 0; i < 3; ++i) outs[i] = p.Probe("Split", 2 + i, kLength);
    auto* merged = p.Probe("Merge", 1, kLength);
    p.Start();
    p.Run(static_cast<int32_t>(kLength));

    auto selected = [](size_t t) { return t < 300 ? 0 : t < 600 ? 1 : t < 900 ? 2 : 0; };
    for (size_t t = 0; t < kLength; ++t) {
        for (int i = 0; i < 3; ++i) {
            const float expected = selected(t) == i ? tone->samples[t] : 0.0f;
            ASSERT_EQ(outs[i]->samples[t], expected) << "output " << i << " at " << t;
        }
        ASSERT_EQ(merged->samples[t], outs[0]->samples[t]) << t;
    }
    EXPECT_NE(tone->samples[310], 0.0f);
    // The deselected output is announced static on the switching sample.
    bool announced = false;
    for (const auto& a : outs[0]->announcements) announced = announced || (a.time == 300 && a.state == ST_STATIC);
    EXPECT_TRUE(announced);
    // The merge takes the first input only: the other inputs start and stop
    // running at 300, 600 and 900, but its output is told only of the first
    // one's changes (static at 300, running again at 900).
    std::vector<std::pair<int32_t, state_type>> merged_states;
    for (const auto& a : merged->announcements)
        if (a.time > 0) merged_states.push_back({a.time, a.state});
    EXPECT_EQ(merged_states, (std::vector<std::pair<int32_t, state_type>>{{300, ST_STATIC}, {900, ST_RUN}}));
}

TEST(Switches, ASwitchWithNothingOnItsSpareSideSleeps) {
    PatchWriter w;
    auto* split = w.Add("Switch (1->Many)", "Split", "CSwitch");
    w.Plug(split, 0, "0");
    w.Plug(split, 1, "0");
    w.Plug(split, 2, "");
    auto* merge = w.Add("Switch (Many->1)", "Merge", "CSwitch");
    w.Plug(merge, 0, "0");
    w.Plug(merge, 1, "");
    w.Plug(merge, 2, "");
    PlayedPatch p(w.Write());
    ASSERT_TRUE(p.loaded);
    p.Start();
    p.Run(640);
    for (const char* title : {"Split", "Merge"}) {
        SCOPED_TRACE(title);
        ug_base* twin = p.Twin(title);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->GetPlugCount(), 2);
        EXPECT_TRUE(twin->suspended);
    }
}

TEST(FixedValues, EachOutputCarriesItsStoredVoltage) {
    PatchWriter w;
    auto* values = w.Add("Fixed Values", "Values");
    auto* high = w.Plug(values, 0, "2.5");
    auto* low = w.Plug(values, 0, "-7");
    w.Plug(values, 0, "0");
    // Comparators read them: 2.5 V against -7 V and the other way round.
    for (const char* title : {"Above", "Below"}) {
        auto* cmp = w.Add("Comparator", title);
        auto* a = w.Plug(cmp, 0, "8");
        auto* b = w.Plug(cmp, 1, "8");
        w.Plug(cmp, 2, "0");
        w.Plug(cmp, 3, "3");
        w.Plug(cmp, 4, "-2");
        w.Wire(std::string(title) == "Above" ? high : low, a);
        w.Wire(std::string(title) == "Above" ? low : high, b);
    }
    PlayedPatch p(w.Write());
    ASSERT_TRUE(p.loaded);
    auto* first = p.Probe("Values", 0, 512);
    auto* second = p.Probe("Values", 1, 512);
    auto* above = p.Probe("Above", 2, 512);
    auto* below = p.Probe("Below", 2, 512);
    p.Start();
    p.Run(512);
    for (size_t t : {size_t{0}, size_t{100}, size_t{511}}) {
        EXPECT_EQ(first->samples[t], 0.25f) << t;
        EXPECT_EQ(second->samples[t], -0.7f) << t;
        EXPECT_FLOAT_EQ(above->samples[t], 0.3f) << t;
        EXPECT_FLOAT_EQ(below->samples[t], -0.2f) << t;
    }
    EXPECT_TRUE(p.Twin("Values")->suspended);
}

// "Voltage To List" on the rig with the list "A=10,B=20,C=30" (or another),
// its "List Out" recorded by a probe.
struct ListRig {
    explicit ListRig(const char* list) : rig({}, 44100.0f, 64) {
        rig.Module().list_text = list;
        input = rig.AddInput(DT_AUDIO, ug_voltage_to_enum::PN_SIGNAL_IN, 0.0f);
    }
    void Start() {
        rig.Start();
        probe.reset(value_probe::enum_probe::Attach(rig.master, nullptr, rig.Module().GetPlug(1)));
        probe->Open();
    }
    // n samples in sub-blocks (the rig records no audio output here).
    void Render(int32_t n) {
        for (int32_t t = 0; t < n; t += 64) rig.master.ProcessBlock(64);
    }
    // The values put out after the first sample, with their times.
    std::vector<std::pair<int32_t, int16_t>> Changes() const {
        std::vector<std::pair<int32_t, int16_t>> out;
        for (const auto& s : probe->seen)
            if (s.first > 0) out.push_back(s);
        return out;
    }
    module_rig::ModuleRig<ug_voltage_to_enum> rig;
    std::unique_ptr<value_probe::enum_probe> probe;
    int input = 0;
};

TEST(VoltageToList, ARunningInputChangesEntryOnlyBeyondTheHysteresisBand) {
    // 0 V to 10 V over 10000 samples, then back down.
    auto ramp = [](int32_t t) {
        const float x = static_cast<float>(t < 10000 ? t : 20000 - t) * 0.0001f;
        return x;
    };
    ListRig l("A=10,B=20,C=30");
    l.rig.SetRunning(l.input, [&](int32_t t) { return t == 0 ? 0.0f : ramp(t); });
    l.Start();
    l.Render(20000);
    // The first sample beyond each band's edge, from the formula's bounds:
    // a third of an entry width (1/3 of the range) past each entry.
    auto first_above = [&](float bound, int32_t from) {
        int32_t t = from;
        while (!(ramp(t) > bound)) ++t;
        return t;
    };
    auto first_below = [&](float bound, int32_t from) {
        int32_t t = from;
        while (!(ramp(t) < bound)) ++t;
        return t;
    };
    const float w = 1.0f / 3.0f, third = w * 0.33333334f;
    const int32_t to_b = first_above(w + third, 1);                 // about 4.44 V
    const int32_t to_c = first_above(2.0f * w + third, to_b);      // about 7.78 V
    const int32_t back_b = first_below(2.0f * w - third, 10000);   // about 5.56 V
    const int32_t back_a = first_below(w - third, back_b);         // about 2.22 V
    const std::vector<std::pair<int32_t, int16_t>> expected = {{to_b, 20}, {to_c, 30}, {back_b, 20}, {back_a, 10}};
    EXPECT_EQ(l.Changes(), expected);
    EXPECT_NEAR(to_b, 4444, 2);
    EXPECT_NEAR(to_c, 7778, 2);
    EXPECT_NEAR(back_b, 20000 - 5556, 2);
}

TEST(VoltageToList, AStaticInputChoosesTheNearestEntryAtItsSample) {
    struct Step {
        int32_t time;
        float volts;
        int16_t value;  // -1: no change is sent
    } steps[] = {
        {100, 2.5f, 20},   // nearest to the second entry
        {200, 12.0f, 30},  // above the range: the last
        {300, -4.0f, 10},  // below: the first
        {400, std::numeric_limits<float>::quiet_NaN(), -1},
        {500, 9.0f, 30},
    };
    ListRig l("A=10,B=20,C=30");
    for (const Step& s : steps) l.rig.ChangeStatic(s.time, l.input, s.volts * 0.1f);
    l.Start();
    l.Render(640);
    std::vector<std::pair<int32_t, int16_t>> expected;
    for (const Step& s : steps)
        if (s.value >= 0) expected.push_back({s.time, s.value});
    EXPECT_EQ(l.Changes(), expected);
    EXPECT_TRUE(l.rig.Asleep());
}

TEST(VoltageToList, RepeatedValuesSingleEntriesAndEmptyListsSendOnlyRealChanges) {
    struct Case {
        const char* list;
        int16_t first;  // the output after the input's first value (0 V)
        std::vector<std::pair<int32_t, int16_t>> expected;
    } cases[] = {
        // Entries 0 and 1 share a value: moving between them sends nothing.
        {"A=5,B=5,C=9", 5, {{300, 9}}},
        // One entry: the first value puts it out, and nothing changes after.
        {"Only=4", 4, {}},
        // No entry: nothing to choose, the output stays at 0.
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ListRig l(c.list);
        l.rig.ChangeStatic(100, l.input, 0.0f);
        l.rig.ChangeStatic(200, l.input, 0.5f);
        l.rig.ChangeStatic(300, l.input, 1.0f);
        l.Start();
        l.Render(640);
        EXPECT_EQ(l.Changes(), c.expected);
        EXPECT_EQ(l.rig.Module().list_value, c.expected.empty() ? c.first : c.expected.back().second);
        const bool sent_first = !l.probe->seen.empty() && l.probe->seen.front().first == 0;
        if (c.first != 0) {
            EXPECT_TRUE(sent_first);
        }
    }
}

}  // namespace
