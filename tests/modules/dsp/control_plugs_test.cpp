// "Control Plugs" between its document side and the engine: an audio input
// reaches its plug's value as a running average reported ten times a second
// (and stops being reported once still); each change of a text input sends
// one "updt" with the whole text; reports stop two reports after every
// audio input has settled.
#include "docmodel/plug2.h"
#include "docmodel/small_modules.h"
#include "modules/dsp/ug_control_plugs.h"
#include "params/bindings.h"
#include "tests/engine/support/doc_patch_rig.h"
#include "tests/modules/dsp/module_rig.h"
#include "tests/modules/dsp/twin_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A text output whose text changes at scheduled samples.
class text_source : public ug_base {
public:
    text_source() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new text_source; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(&text, PlugMemberType::Text, "Out", DR_OUT, DT_TEXT, "", "", 0, "", nullptr));
    }
    int32_t Open() override {
        const int32_t r = ug_base::Open();
        for (const auto& c : changes) ScheduleCall(c.first, &text_source::Apply);
        return r;
    }
    void Apply() {
        for (const auto& c : changes) {
            if (c.first != clock) continue;
            text = c.second.c_str();
            GetPlug(0)->SetState(clock, ST_STATIC);
        }
    }
    CString text;
    std::vector<std::pair<int32_t, std::string>> changes;
};

struct ControlPlugsPatch {
    ControlPlugsPatch() {
        module = dynamic_cast<CControlPlugs*>(patch.Add("Control Plugs"));
        module->AddUserPlug(DR_IN, DR_OUT, DT_AUDIO, "");
        module->AddUserPlug(DR_IN, DR_OUT, DT_TEXT, "");
        patch.Build();
        twin = dynamic_cast<ug_control_plugs*>(module->GetUg());
        end = std::make_unique<twin_messages::document_end>(&patch.table, &patch.master, module);
        // The input plugs relay what they are given to whatever shows them
        // (a panel control); these variables stand in for it.
        Relay<float, MetaData_float>(0)->Attach(&value);
        Relay<CString, MetaData_filename>(1)->Attach(&text);
    }
    template <class T, class MD>
    control_relay<T, MD>* Relay(int user_plug) {
        return dynamic_cast<control_relay<T, MD>*>(module->GetUserPlug(user_plug)->GetBoundVariable());
    }
    void Start() {
        // The audio input: 5 V from the document's value plus what the
        // source adds; the text input from the text source.
        source.master = &patch.master;
        source.sort_order = 100;
        source.CreateDescribedPlugs();
        source.AllocatePlugStorage();
        source.PrepareAudioPlugs();
        patch.twin->AdoptModule(&source);
        texts.master = &patch.master;
        texts.sort_order = 100;
        texts.CreateDescribedPlugs();
        texts.AllocatePlugStorage();
        patch.twin->AdoptModule(&texts);
        ug_base::ConnectPlugs(source.GetPlug(0), AudioInput());
        // The text input's empty default came with a source of its own: the
        // text source takes its place.
        UPlug* text_in = twin->GetPlug(twin->GetPlugCount() - 1);
        text_in->DeleteConnectors();
        EXPECT_NE(ug_base::ConnectPlugs(texts.GetPlug(0), text_in), nullptr);
        patch.Start();
    }
    UPlug* AudioInput() {
        for (int32_t i = 1; i < twin->GetPlugCount(); ++i)
            if (twin->GetPlug(i)->datatype == DT_AUDIO && twin->GetPlug(i)->direction == DR_IN) return twin->GetPlug(i);
        return nullptr;
    }
    float DocumentValue() { return value.GetValue(); }
    CString DocumentText() { return text.GetValue(); }
    // Runs whole blocks up to the sample, then lets the panel side read.
    void RunTo(int32_t t) {
        while (rendered < t) {
            patch.Run();
            rendered += patch.block_size;
        }
        patch.ServiceUi();
    }

    variable<float, MetaData_float> value;
    variable<CString, MetaData_filename> text;
    doc_patch_rig::DocPatch patch{64};
    CControlPlugs* module = nullptr;
    ug_control_plugs* twin = nullptr;
    std::unique_ptr<twin_messages::document_end> end;
    // Adopted by the patch's container, which deletes them.
    module_rig::ScriptedSource& source = *new module_rig::ScriptedSource;
    text_source& texts = *new text_source;
    int32_t rendered = 0;
};

TEST(ControlPlugs, AnAudioInputReachesItsPlugAsARunningAverageReportedTenTimesASecond) {
    ControlPlugsPatch p;
    ASSERT_NE(p.twin, nullptr);
    ASSERT_NE(p.AudioInput(), nullptr);
    p.source.AddOutput(DT_AUDIO, 0.0f);
    p.source.SettingOf(0) = {true, 0.0f, [](int32_t) { return 0.5f; }};
    // Hold it still from 2 s on.
    p.source.changes.push_back({88200, 0, {false, 0.5f, {}}});
    p.Start();
    ASSERT_EQ(p.twin->entries.size(), 1u);
    EXPECT_EQ(p.twin->report_interval, 4410);
    p.RunTo(4410 * 3);
    // After three reports: the one-pole average of 1/1000 per sample on its
    // way to 5 V (0.5), seen by the document side.
    const float early = p.DocumentValue();
    EXPECT_GT(early, 0.4f);
    EXPECT_LT(early, 0.5f);
    p.RunTo(88200 + 4410 * 4);
    EXPECT_NEAR(p.DocumentValue(), 0.5f, 1e-5f);
    // Settled: two reports after the last change, then asleep.
    EXPECT_FALSE(p.twin->reporting);
    EXPECT_EQ(p.twin->routine, static_cast<ug_func>(&ug_base::SleepRoutine));
}

TEST(ControlPlugs, EachTextChangeSendsOneUpdateWithTheWholeText) {
    ControlPlugsPatch p;
    ASSERT_NE(p.twin, nullptr);
    p.source.AddOutput(DT_AUDIO, 0.0f);
    p.texts.changes = {{100, "drums\\kick.wav"}, {5000, "a much longer name for a loop.wav"}};
    p.Start();
    p.RunTo(1024);
    EXPECT_EQ(std::string(p.DocumentText().GetString()), "drums\\kick.wav");
    p.RunTo(6000);
    EXPECT_EQ(std::string(p.DocumentText().GetString()), "a much longer name for a loop.wav");
    int updates = 0;
    for (uint32_t id : p.end->ids) updates += id == kMsgUpdate;
    // One for the first value the input was given when the engine opened,
    // then one per change.
    EXPECT_EQ(updates, 3);
}

TEST(ControlPlugs, AverageOfLongRunsStaysBounded) {
    // Runs far longer than the average's coefficient allows in one step.
    module_rig::ModuleRig<ug_control_plugs> rig({}, 44100.0f, 2003);
    rig.Start();
    auto e = std::make_unique<ug_control_plugs::entry>();
    std::vector<float> ones(2003 + 8, 1.0f);
    e->samples = ones.data();
    rig.Module().entries.push_back(std::move(e));
    for (int i = 0; i < 20; ++i) rig.Module().AverageRoutine(0, 2003);
    const float avg = rig.Module().entries.back()->average.load();
    EXPECT_GT(avg, 0.99f);
    EXPECT_LE(avg, 1.0f);
}

}  // namespace
