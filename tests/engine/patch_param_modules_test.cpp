// The patch-parameter modules in a document patch built with the engine
// link (program recall, host automation, MIDI learn and watched outputs end
// to end), and the level-measuring modules on rendered signals.
#include "docmodel/container.h"
#include "docmodel/document_classes.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/dsp_patch_manager.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/graph_build.h"
#include "engine/handle_table.h"
#include "engine/message_streams.h"
#include "engine/patch_engine_link.h"
#include "engine/ug_container.h"
#include "engine/ug_level_modules.h"
#include "engine/ug_patch_param_modules.h"
#include "docmodel/patch_param_modules.h"
#include "engine/wq_audio_master.h"
#include "params/host_parameters.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/message_box.h"
#include "tests/engine/support/test_graph.h"

#include "tests/engine/support/doc_patch_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Runs its registrations once, before the first test of the program, since a GoogleTest
// environment is set up ahead of all suites. The tests here add modules by class name such as
// "PatchMemFloatIn", so the classes and factories have to be known by then.
class PatchParamHooks : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        AddModuleFactoryLookup(&LookUpPatchParamFactories);
        RegisterPatchParamDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

// Initialising this namespace-scope variable is what registers the environment, ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the object and deletes it, so nothing here may. The
// pointer itself is not read again, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kPatchParamHooks =
    ::testing::AddGlobalTestEnvironment(new PatchParamHooks);

// The host as the host parameters see it: set from a thread other than the
// creating one, so host values travel as "ppca".
class recording_site : public HostParameterSite {
public:
    // The master is borrowed: it must outlive the site, because QueueAutomation writes into its
    // queue.
    explicit recording_site(WqAudioMaster* m) : master(m) {}
    bool IsCreatingThread() override { return false; }
    bool HasEngine() override { return true; }
    // Keeps each report to the host as an index and value pair, so a test can check both that a
    // report came and that none did.
    void AutomateHost(int32_t index, float value) override { automated.push_back({index, value}); }
    // Packs the host's change as one message, addressed by handle and id, into the master's
    // automation queue. A payload of length zero sends the message with no body. The result of
    // Send goes back to the caller, so a refused message is not taken for a sent one.
    bool QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) override {
        my_msg_que_output_stream out(&master->GetAutomationQueue(), handle, id);
        if (length > 0) out.Write(payload, length);
        return out.Send();
    }
    void RequestPendingApply() override {}
    // Answers that nothing was applied directly to the twin, which leaves the queue as the way for
    // a host value to reach the engine.
    bool ApplyToEngineTwin(generic_parameter*, float) override { return false; }
    WqAudioMaster* master;
    std::vector<std::pair<int32_t, float>> automated;
};

using doc_patch_rig::DocPatch;
using doc_patch_rig::float_probe;

// A "PatchMemFloatIn" whose patch parameter the host sees at hostIndex,
// built and running with a probe on its "Value Out"; beforeBuild may set the
// parameter up first.
struct HostedFloatIn {
    // Initialisation follows the order of declaration: patch comes first, because module is made
    // in it and parameter is looked up from module. The probe is attached after Build, when the
    // engine modules exist, and before Start, so that it sees the first values.
    explicit HostedFloatIn(int32_t hostIndex, const std::function<void(PatchParameterFloat&)>& beforeBuild = {})
        : module(patch.Add("PatchMemFloatIn")), parameter(patch.ParameterOf(module, "Value")) {
        EXPECT_NE(parameter, nullptr);
        // A constructor cannot use ASSERT, so a missing parameter is only recorded as a failure
        // and the rest is skipped. The probe then stays null and host_parameter empty, which is
        // why every test using this rig checks f.parameter before anything else.
        if (parameter == nullptr) return;
        // Runs ahead of Build so that what it stores, for example a program slot, is already in
        // the parameter when the engine twin is made.
        if (beforeBuild) beforeBuild(*parameter);
        patch.Build();
        probe = patch.Probe(module, "Value Out");
        host_parameter = std::make_unique<param_info_new>(parameter);
        host_parameter->AttachToHost(&site, hostIndex);
        patch.Start();
        patch.Run();
    }
    DocPatch patch;
    CUG* module;
    PatchParameterFloat* parameter;
    float_probe* probe = nullptr;
    recording_site site{&patch.master};
    // Declared last so that it is destroyed first, while the site it is attached to and the patch
    // holding its parameter still exist.
    std::unique_ptr<param_info_new> host_parameter;
};

// ------------------------------------------------------------ document patch

TEST(PatchParamModules, FloatInParameterHasTheModuleRangeAndItsTwinFeedsValueOut) {
    DocPatch patch;
    CUG* module = patch.Add("PatchMemFloatIn");
    ASSERT_NE(dynamic_cast<ui_param_float_in2*>(module), nullptr);
    PatchParameterFloat* parameter = patch.ParameterOf(module, "Value");
    ASSERT_NE(parameter, nullptr);
    // Min 0 and Max 10: the host sees a range, not just 0 or 1.
    parameter->SetNormalised(0.3f);
    EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), 3.0f);
    EXPECT_FLOAT_EQ(parameter->GetNormalised(), 0.3f);
    auto* in = static_cast<ui_param_float_in2*>(module);
    // Setting the parameter also moves the module's own position on the panel side, before an
    // engine has been built.
    EXPECT_FLOAT_EQ(in->Position().GetValue(), 0.3f);

    patch.Build();
    ASSERT_NE(patch.twin, nullptr);
    ASSERT_NE(patch.twin->patch_manager, nullptr);
    float_probe* probe = patch.Probe(module, "Value Out");
    patch.Start();
    patch.Run();
    ASSERT_FALSE(probe->seen.empty());
    EXPECT_FLOAT_EQ(probe->seen.back().second, 3.0f);
    // A panel change (position 0.8) reaches the engine.
    in->Position().SetValue(0.8f);
    // The position is a fraction of the range: 0.8 of 0 to 10 arrives as 8.0. The change is
    // visible only after another block has run.
    patch.Run();
    EXPECT_FLOAT_EQ(probe->seen.back().second, 8.0f);
}

// Writing "Value" moves "Position" to (value - min) / (max - min), also when min is greater than
// max. With min 10 and max 0, a value of 12 gives (12 - 10) / (0 - 10) = -0.2.
TEST(PatchParamModules, FloatInPositionAndValueFollowEachOther) {
    struct Case {
        float min, max;
        float value;  // written into "Value"
        float position;
    };
    // The expected positions show a value being held at the lower number of the range but not at
    // the higher. In 0 to 10, -3 is raised to 0 and gives position 0, while 12 stays and gives
    // 1.2. In 10 to 0, -5 is also raised to 0, which is position 1 there.
    const Case cases[] = {{0, 10, 12, 1.2f}, {0, 10, -3, 0}, {10, 0, 12, -0.2f}, {10, 0, -5, 1}, {0, 10, 2.5f, 0.25f}};
    for (const Case& k : cases) {
        DocPatch patch;
        auto* in = dynamic_cast<ui_param_float_in2*>(patch.Add("PatchMemFloatIn"));
        ASSERT_NE(in, nullptr);
        in->Min().SetValue(k.min);
        in->Max().SetValue(k.max);
        in->Value().SetValue(k.value);
        EXPECT_NEAR(in->Position().GetValue(), k.position, 1e-6) << k.min << " " << k.max << " " << k.value;
        // The limits keep the direction of the plugs: for a reversed range the lower limit is 10
        // and the upper is 0, not sorted.
        EXPECT_FLOAT_EQ(in->Value().GetMetaData()->GetLower(), k.min);
        EXPECT_FLOAT_EQ(in->Value().GetMetaData()->GetUpper(), k.max);
    }
}

TEST(PatchParamModules, NamePlugShowsAndSetsTheParameterName) {
    for (const char* id : {"PatchMemFloatIn", "PatchMemFloatOut", "PatchMemFloatOutB", "PatchMemListIn2"}) {
        DocPatch patch;
        auto* module = dynamic_cast<ui_param_module_base*>(patch.Add(id));
        ASSERT_NE(module, nullptr) << id;
        PatchParameter_base* parameter = module->Parameter();
        ASSERT_NE(parameter, nullptr) << id;
        generic_feature* name = module->FindPlugByName("Name")->GetFeature();
        auto* text = dynamic_cast<variable_base<CString, MetaData_filename>*>(name);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_EQ(text->GetValue(), parameter->GetName()) << id;
        text->SetValue("Cutoff");
        EXPECT_EQ(parameter->GetName(), CString("Cutoff")) << id;
        // The opposite direction: a name changed at the parameter has to show in the plug, so the
        // two are kept equal whichever side is written.
        parameter->GetNameVariable().SetValue("Resonance");
        EXPECT_EQ(text->GetValue(), CString("Resonance")) << id;
    }
}

TEST(PatchParamModules, ListModuleTakesTheListAndValueAnnouncedByItsWiredPlug) {
    DocPatch patch;
    auto* module = dynamic_cast<ui_param_enum_in2*>(patch.Add("PatchMemListIn2"));
    ASSERT_NE(module, nullptr);
    CUG* meter = patch.Add("VoltsToFloat");
    ASSERT_NE(meter, nullptr);
    CPlug2* response = meter->FindPlugByName("Response");
    ASSERT_NE(response, nullptr);
    // Hands the module the plug at the other end directly, without making a wire. From it the
    // module takes both the entry list and the value that plug holds, here 4.
    module->QueryPlugProperty(module->FindPlugByName("Value"), response, 27);
    EXPECT_EQ(module->Value().GetMetaData()->GetList(), response->GetEnumList());
    EXPECT_EQ(module->Value().GetValue(), 4);
    PatchParameter_base* parameter = module->Parameter();
    ASSERT_NE(parameter, nullptr);
    // An enumerated value is normalised over the steps of its list: entry 4 with a highest entry
    // of 6 is 4/6. The engine twin has to show the same fraction after Build, which it could not
    // without the list.
    EXPECT_FLOAT_EQ(parameter->GetNormalised(), 4.0f / 6.0f);
    // The engine twin gets the list with its "init".
    patch.Build();
    ASSERT_EQ(patch.twin->patch_manager->GetParameters().size(), 1u);
    EXPECT_FLOAT_EQ(patch.twin->patch_manager->GetParameters()[0]->GetNormalised(), 4.0f / 6.0f);
}

TEST(PatchParamModules, ProgramRecallReachesTheEngineWithoutHostReport) {
    // Slot 3 gets its value before the engine is built, while the current program still gives 0,
    // so the later 7.5 can only come from the recall.
    HostedFloatIn f(0, [](PatchParameterFloat& p) { p.SetSlot(3, 7.5f); });
    ASSERT_NE(f.parameter, nullptr);
    DocPatch& patch = f.patch;
    float_probe* probe = f.probe;
    recording_site& site = f.site;
    EXPECT_FLOAT_EQ(probe->seen.back().second, 0.0f);
    patch.Memory()->SetCurrentProgram(3);
    patch.Run();
    EXPECT_FLOAT_EQ(probe->seen.back().second, 7.5f);
    // Messages from the engine are handled here, so a report to the host caused by the recall
    // would have been recorded by the time the list is checked.
    patch.ServiceUi();
    EXPECT_TRUE(site.automated.empty());
}

TEST(PatchParamModules, HostAutomationArrivesAtTheEngineWithoutEchoToTheHost) {
    HostedFloatIn f(4);
    ASSERT_NE(f.parameter, nullptr);
    DocPatch& patch = f.patch;
    PatchParameterFloat* parameter = f.parameter;
    float_probe* probe = f.probe;
    recording_site& site = f.site;
    param_info_new& host_parameter = *f.host_parameter;
    const size_t before = probe->seen.size();
    // The value travels from the host parameter through QueueAutomation of the site into the
    // master's queue, and waits there until the queue is drained. Being normalised, 0.25 becomes
    // 2.5 in the range 0 to 10.
    host_parameter.SetValueQueued(0.25f);
    patch.master.DrainAutomationQueue();  // the audio thread's service
    patch.Run();
    ASSERT_EQ(probe->seen.size(), before + 1);
    EXPECT_FLOAT_EQ(probe->seen.back().second, 2.5f);
    // The engine reports it; the user interface stores it, tells nobody.
    patch.ServiceUi();
    EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), 2.5f);
    EXPECT_TRUE(site.automated.empty());
    // One more block gives a value stored by the user interface the chance to travel back. An
    // unchanged count shows that the loop from engine to panel to engine is not closed.
    patch.Run();
    EXPECT_EQ(probe->seen.size(), before + 1);  // nothing came back to the engine
}

TEST(PatchParamModules, MidiLearnThroughTheUserInterfaceAndTheHostIsTold) {
    HostedFloatIn f(2);
    ASSERT_NE(f.parameter, nullptr);
    DocPatch& patch = f.patch;
    PatchParameterFloat* parameter = f.parameter;
    float_probe* probe = f.probe;
    recording_site& site = f.site;

    parameter->GetMidiAutomationVariable().SetValue(kMidiAutomationLearn);  // "CCID" -2
    dsp_patch_manager* engine_memory = patch.twin->patch_manager;
    ASSERT_NE(engine_memory, nullptr);
    // The learn request is already in force in the engine before another block has run, so the
    // controller event below finds a target waiting.
    ASSERT_NE(engine_memory->GetLearnTarget(), nullptr);
    const int32_t cc = kAutomationController | 16;
    // Nine samples into the coming block: the probe must see the change at exactly this time and
    // not at the start of the block.
    const int32_t due = patch.master.clock + 9;
    engine_memory->OnMidiController(due, cc, 0.8f);
    patch.Run();
    EXPECT_EQ(probe->seen.back().first, due);
    EXPECT_FLOAT_EQ(probe->seen.back().second, 8.0f);
    patch.ServiceUi();  // "lern", then "ppc" flag 0
    EXPECT_EQ(parameter->GetMidiAutomationId(), cc);
    EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), 8.0f);
    ASSERT_EQ(site.automated.size(), 1u);
    EXPECT_EQ(site.automated[0].first, 2);
    // The host is told the normalised 0.8, while the parameter itself holds 8.0. The first number
    // of the pair is the host index given to the rig, 2.
    EXPECT_FLOAT_EQ(site.automated[0].second, 0.8f);
    // The answer "CCID" filed it: the next controller moves it.
    ASSERT_EQ(engine_memory->GetFiled(cc).size(), 1u);
    // The controller now finds the parameter by its number, without learning: 0.1 of the range 0
    // to 10 is 1.0.
    engine_memory->OnMidiController(patch.master.clock + 1, cc, 0.1f);
    patch.Run();
    EXPECT_FLOAT_EQ(probe->seen.back().second, 1.0f);
}

TEST(PatchParamModules, WatchedOutputValuesReachThePatchParameterAndTheHost) {
    for (const char* id : {"PatchMemFloatOut", "PatchMemFloatOutB"}) {
        DocPatch patch;
        CUG* module = patch.Add(id);
        ASSERT_NE(module, nullptr);
        PatchParameterFloat* parameter = patch.ParameterOf(module, std::string(id) == "PatchMemFloatOut" ? "Value" : "V");
        ASSERT_NE(parameter, nullptr) << id;
        patch.Build();
        recording_site site(&patch.master);
        // Declared after the site so that it is destroyed before it, since it is attached to the
        // site by address.
        param_info_new host_parameter(parameter);
        host_parameter.AttachToHost(&site, 1);
        // Drive "Value In" through its source (made here when the document
        // left it without one).
        ug_base* dsp = module->GetUg();
        ASSERT_NE(dsp, nullptr);
        ASSERT_NE(patch.twin->GetPatchParamWatcher(), nullptr) << id;
        UPlug* value_in = dsp->FindPlugByName("Value In");
        ASSERT_NE(value_in, nullptr);
        ug_base* source = FindOrMakePatchParamSetter(patch.twin);
        // An input that is already wired is driven through its present source plug. Only an
        // unwired one gets a new output on the setter module.
        UPlug* out = value_in->IsConnected() ? value_in->connections.GetHead()->from : nullptr;
        if (out == nullptr) {
            out = new UPlug(source, DR_OUT, DT_FLOAT);
            // The plug must belong to the module before the event is posted, because the event
            // names its target by the plug's index.
            source->AppendPlug(out);
            out->AllocateStorage();
            ASSERT_NE(ug_base::ConnectPlugs(out, value_in), nullptr);
        }
        // The event has to go to the module that owns the plug, which need not be the setter when
        // the input was already wired.
        source = out->owner;
        patch.Start();
        patch.Run();
        patch.ServiceUi();
        // Drops whatever the starting value reported, so that the single report expected below is
        // the one for 6.0.
        site.automated.clear();
        float six = 6.0f;
        int32_t bits;
        // The event carries its value in an integer argument, so the bits of the float are copied
        // unchanged. A conversion would send the integer 6, whose bits are a different float.
        std::memcpy(&bits, &six, 4);
        source->PostEvent(patch.master.clock + 10, UET_PARAMETER_SET, out->GetIndex(), bits, out, true);
        patch.Run(2);  // a source made after the sort runs last: its receivers see it a block later
        patch.ServiceUi();
        EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), 6.0f) << id;
        ASSERT_EQ(site.automated.size(), 1u) << id;
        EXPECT_FLOAT_EQ(site.automated[0].second, 0.6f) << id;  // range 0 .. 10
    }
}

TEST(PatchParamModules, DisabledModuleLeavesItsTwinUnbound) {
    DocPatch patch;
    CUG* module = patch.Add("PatchMemFloatIn");
    module->SetDisabledFlag(true);
    patch.Build();
    dsp_patch_manager* engine_memory = patch.twin->patch_manager;
    ASSERT_NE(engine_memory, nullptr);
    ASSERT_EQ(engine_memory->GetParameters().size(), 1u);
    // The twin still exists, because the patch parameter does, but no module is bound to it. A
    // program change must cope with such a twin.
    EXPECT_FALSE(engine_memory->GetParameters()[0]->IsBound());
    patch.Start();
    patch.Memory()->SetCurrentProgram(2);  // nothing to deliver to, nothing breaks
    patch.Run();
}

// ------------------------------------------------------------ level modules

// An audio source: the samples of a function of the sample clock; running,
// or static when told so.
class signal_source : public ug_base {
public:
    explicit signal_source(std::function<float(int32_t)> f) : f_(std::move(f)) {
        SetRoutine(&signal_source::Generate);
    }
    ug_base* Create() override { return new signal_source(f_); }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0,
                                  "", &out_));
    }
    // The base class opens first, then the output is declared running from the current clock, so
    // that receivers know its samples change.
    int32_t Open() override {
        const int32_t status = ug_base::Open();
        GetPlug(0)->SetState(clock, ST_RUN);
        return status;
    }
    // start is the offset into the block buffer, while the function is given the sample clock. The
    // signal therefore continues without a jump however the blocks are divided.
    void Generate(int start, int count) {
        for (int i = 0; i < count; ++i) out_[start + i] = f_(clock + i);
    }
    // From the time on the output is the constant value, and static.
    void StopAt(int32_t time, float value) {
        // There is room for one pending stop: a second call before the first has run replaces its
        // value, though both calls stay scheduled.
        stop_time_ = time;
        stop_value_ = value;
        ScheduleCall(time, &signal_source::Stop);
    }
    // Changes the samples only. If the output has gone static, the caller must also set it to
    // ST_RUN for receivers to take notice.
    void SetFunction(std::function<float(int32_t)> f) { f_ = std::move(f); }
    void Stop() {
        // The value is captured by copy, so a later StopAt does not alter the constant being
        // output. The function is replaced before the output is declared static, and Generate goes
        // on writing the same number.
        f_ = [v = stop_value_](int32_t) { return v; };
        GetPlug(0)->SetState(clock, ST_STATIC);
    }

private:
    std::function<float(int32_t)> f_;
    float* out_ = nullptr;
    int32_t stop_time_ = 0;
    float stop_value_ = 0.0f;
};

constexpr float kRate = 44100.0f;

// "VoltsToFloat" fed by a signal, with a probe on "Float Out".
struct VoltsRig {
    // Response and update rate are set on the plugs before Build and Attach, so the meter opens
    // with them and the first update already uses them.
    VoltsRig(std::function<float(int32_t)> f, int16_t response, int16_t rate = 10) : graph(64, kRate) {
        source = graph.Add(new signal_source(std::move(f)));
        meter = graph.Add(new ug_volts_to_float());
        probe = graph.Add(new float_probe());
        TestGraph::Wire(source, 0, meter, ug_volts_to_float::PN_VOLTS_IN);
        TestGraph::Wire(meter, ug_volts_to_float::PN_FLOAT_OUT, probe, 0);
        meter->GetPlug(ug_volts_to_float::PN_RESPONSE)->SetEnum(response);
        meter->GetPlug(ug_volts_to_float::PN_UPDATE_RATE)->SetEnum(rate);
        graph.Build();
        graph.master.Attach(graph.root.get());
    }
    // Advances in whole blocks of 64, so the clock usually ends past the target: RunTo(44100)
    // stops at 44160. Tests that need the exact time read the clock afterwards.
    void RunTo(int32_t samples) {
        while (graph.master.clock < samples) graph.master.ProcessBlock(64);
    }
    // What the meter reported: the probe's first value is the one the
    // meter's output had when the engine opened.
    std::vector<std::pair<int32_t, float>> Reports() const {
        // Without this check, begin() + 1 on an empty list would point past its end.
        if (probe->seen.empty()) return {};
        return {probe->seen.begin() + 1, probe->seen.end()};
    }
    TestGraph graph;
    signal_source* source;
    ug_volts_to_float* meter;
    float_probe* probe;
};

// The followers, computed here sample by sample from their definitions.
struct FollowerModel {
    // A time t becomes the factor exp(-1 / (rate * t)) by which the distance to the input shrinks
    // at each sample. For 0.1 s that is exp(-1/4410), about 0.99977. An attack of zero gives the
    // factor 0, so the follower jumps to a higher input at once. k smooths the squared signal with
    // a corner at 100 Hz.
    FollowerModel(float attack_time, float release_time, int kind)
        : attack(attack_time > 0 ? std::exp(-1.0 / (double(kRate) * double(attack_time))) : 0.0),
          release(std::exp(-1.0 / (double(kRate) * double(release_time)))),
          k(std::exp(-2.0 * M_PI * 100.0 / kRate)),
          kind(kind) {}
    void Step(double x) {
        if (kind == 0) {  // RMS
            power = x * x + k * (power - x * x);
            const double r = std::sqrt(power);
            // A negative distance means the input is above the follower, so the attack factor
            // applies, otherwise the release factor. With attack 0 in the peak branch, a state of
            // 0 and an input of 0.25 give d = -0.25 * 0, and the state is 0.25 after one sample.
            double d = state - r;
            d *= d < 0 ? attack : release;
            state = r + d;
        } else if (kind == 1) {  // peak
            const double a = std::fabs(x);
            double d = state - a;
            d *= d < 0 ? attack : release;
            state = a + d;
        } else {  // average
            // Works on the signed input, so the halves of a symmetric wave cancel and only its
            // offset remains. The attack factor is not used here.
            state = x + release * (state - x);
        }
    }
    double attack, release, k;
    int kind;
    double power = 0, state = 0;
};

TEST(LevelModules, SilentInputInADbModeReportsMinus150OnceThenSleeps) {
    VoltsRig rig([](int32_t) { return 0.0f; }, 0);
    rig.source->StopAt(1, 0.0f);
    rig.RunTo(44100);
    const auto reports = rig.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, 0);
    // The lowest reading: a level under 1e-8 counts as -160 dB, and the dB modes add 10.
    EXPECT_FLOAT_EQ(reports[0].second, -150.0f);
    EXPECT_FALSE(rig.meter->IsUpdateScheduled());
    EXPECT_FALSE(rig.meter->IsInRunList());
}

TEST(LevelModules, UpdatesComeEveryPeriodAndReadTheFollowers) {
    struct Case {
        const char* name;
        int16_t response;
        float amplitude;
        float attack, release;
        int kind;
        bool db;
    };
    const Case cases[] = {
        {"dB VU", 0, 0.5f, 0.1f, 0.1f, 0, true},      {"dB PPM", 1, 0.5f, 0.017f, 0.65f, 0, true},
        {"dB Peak", 2, 1.0f, 0.0f, 0.03f, 1, true},   {"dB HeadRoom", 3, 1.0f, 0.0f, 0.03f, 1, true},
        {"Volts RMS", 6, 0.3f, 0.1f, 0.1f, 0, false}, {"Volts DC Average", 5, 0.3f, 0.1f, 0.1f, 2, false},
    };
    for (const Case& c : cases) {
        const float a = c.amplitude;
        // 441 Hz, plus an offset for the averaging case.
        auto wave = [a, &c](int32_t n) {
            // At 441 Hz a cycle is exactly 100 samples. The sine averages to zero over a cycle, so
            // the averaging case would have little to measure without the offset of 0.2.
            return float(a * std::sin(2.0 * M_PI * 441.0 * n / kRate) + (c.kind == 2 ? 0.2 : 0.0));
        };
        VoltsRig rig(wave, c.response);
        // The period is cut to whole samples: 44100 / 10.03 is 4396.8, giving 4396. The added 0.03
        // is part of the rule, since 44100 / 10 would give 4410.
        const int32_t period = int32_t(kRate / (10 + 0.03));
        ASSERT_EQ(period, 4396);
        rig.RunTo(period * 10 + 1);
        FollowerModel model(c.attack, c.release, c.kind);
        const auto reports = rig.Reports();
        ASSERT_GE(reports.size(), 10u) << c.name;
        int32_t n = 0;
        for (size_t u = 0; u < 10; ++u) {
            const int32_t at = reports[u].first;
            EXPECT_EQ(at, int32_t(u) * period) << c.name;
            // The model takes only the samples before the update, 0 to at - 1. The first update,
            // at time 0, therefore reads followers that have seen nothing. n carries on between
            // updates, so each sample is stepped once.
            for (; n < at; ++n) model.Step(wave(n));
            double expected;
            if (c.db) {
                const double db = model.state < 1e-8 ? -160.0 : 20.0 * std::log10(model.state);
                // Head room is the peak reading with its sign turned: a full-scale peak of 1.0 is
                // 0 dB, so it shows as +10 in one mode and -10 in the other.
                expected = c.response == 3 ? -(db + 10.0) : db + 10.0;
            } else {
                expected = model.state * 10.0;
            }
            EXPECT_NEAR(reports[u].second, expected, 2e-3) << c.name << " update " << u;
        }
        if (c.response == 2) {
            EXPECT_NEAR(reports[9].second, 10.0f, 0.4f);  // full scale settles near +10
        }
    }
}

TEST(LevelModules, ConstantInputInVoltsDcFastGivesItsVoltsAndThenSleeps) {
    VoltsRig rig([](int32_t) { return 0.5f; }, 4);
    rig.source->StopAt(100, 0.5f);
    rig.RunTo(44100);
    const auto reports = rig.Reports();
    // The source runs until sample 100 and then holds the same value, yet only the update at time
    // 0 is reported. That one already reads the full 5.0, from 0.5 times 10, without a follower
    // having to rise.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, 0);
    EXPECT_FLOAT_EQ(reports[0].second, 5.0f);
    EXPECT_FALSE(rig.meter->IsInRunList());
    // A new running signal wakes it: the next update comes one period later.
    const int32_t restart = rig.graph.master.clock;
    rig.source->SetFunction([](int32_t) { return 0.7f; });
    rig.source->GetPlug(0)->SetState(restart, ST_RUN);
    rig.RunTo(restart + 5000);
    EXPECT_EQ(rig.probe->seen.back().first, restart + 4396);
    EXPECT_FLOAT_EQ(rig.probe->seen.back().second, 7.0f);
}

TEST(LevelModules, FasterUpdateRateShortensTheNextPeriod) {
    VoltsRig rig([](int32_t n) { return float(std::sin(n * 0.05)); }, 0);
    rig.RunTo(4396 + 10);
    // The reports at 0 and 4396 have come, and the update at 8792 is already scheduled when the
    // rate changes.
    ASSERT_EQ(rig.Reports().size(), 2u);
    // "Update Rate" becomes 40 Hz while measuring.
    ug_base* setter = FindOrMakePatchParamSetter(rig.graph.root.get());
    auto* rate = new UPlug(setter, DR_OUT, DT_ENUM);
    setter->AppendPlug(rate);
    rate->AllocateStorage();
    ug_base::ConnectPlugs(rate, rig.meter->GetPlug(ug_volts_to_float::PN_UPDATE_RATE));
    // An enumerated value goes into the event as the plain integer, unlike a float, whose bits
    // have to be copied.
    setter->PostEvent(rig.graph.master.clock, UET_PARAMETER_SET, rate->GetIndex(), 40, rate, true);
    rig.RunTo(2 * 4396 + 3 * 1101 + 10);
    // By the same rule as for the slower rate, 44100 / 40.03 is 1101.67, cut to 1101. It counts
    // from the update at 8792, so the next ones fall at 9893 and 10994.
    EXPECT_EQ(rig.meter->GetUpdatePeriod(), 1101);
    const auto reports = rig.Reports();
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports[2].first, 2 * 4396);  // scheduled before the change
    EXPECT_EQ(reports[3].first, 2 * 4396 + 1101);
    EXPECT_EQ(reports[4].first, 2 * 4396 + 2 * 1101);
}

TEST(LevelModules, CoefficientsOfTheTwoModulesDifferOnlyInDcAverage) {
    struct Case {
        int16_t mode;
        float level_attack, level_release, volts_attack, volts_release;
    };
    // Only the last row differs between the modules: mode 5 uses 0.017 s and 0.65 s in the level
    // module but 0.1 s for both times in the volts module.
    const Case cases[] = {
        {0, 0.1f, 0.1f, 0.1f, 0.1f}, {1, 0.017f, 0.65f, 0.017f, 0.65f}, {2, 0, 0.03f, 0, 0.03f},
        {3, 0, 0.03f, 0, 0.03f},     {4, 0, 0.03f, 0, 0.03f},           {5, 0.017f, 0.65f, 0.1f, 0.1f},
    };
    // Turns a time into the expected factor, with 0 for a time of zero, where the division would
    // have no meaning.
    auto c = [](float t) { return t > 0 ? float(std::exp(-1.0 / (double(kRate) * double(t)))) : 0.0f; };
    for (const Case& k : cases) {
        TestGraph graph(64, kRate);
        auto* level = graph.Add(new ug_param_float_out());
        auto* volts = graph.Add(new ug_volts_to_float());
        level->GetPlug(ug_param_float_out::PN_RESPONSE)->SetEnum(k.mode);
        volts->GetPlug(ug_volts_to_float::PN_RESPONSE)->SetEnum(k.mode);
        graph.Build();
        graph.master.Attach(graph.root.get());
        EXPECT_FLOAT_EQ(level->GetAttack(), c(k.level_attack)) << k.mode;
        EXPECT_FLOAT_EQ(level->GetRelease(), c(k.level_release)) << k.mode;
        EXPECT_FLOAT_EQ(volts->GetAttack(), c(k.volts_attack)) << k.mode;
        EXPECT_FLOAT_EQ(volts->GetRelease(), c(k.volts_release)) << k.mode;
        // Unwired, they measure nothing and keep running safely.
        for (int i = 0; i < 4; ++i) graph.master.ProcessBlock(64);
    }
}

TEST(LevelModules, LevelOutKeepsThePeakAndHeadRoomReadings) {
    for (int16_t mode : {int16_t(2), int16_t(3)}) {
        TestGraph graph(64, kRate);
        auto* source = graph.Add(new signal_source([](int32_t) { return 0.25f; }));
        auto* level = graph.Add(new ug_param_float_out());
        TestGraph::Wire(source, 0, level, ug_param_float_out::PN_SIGNAL_IN);
        level->GetPlug(ug_param_float_out::PN_RESPONSE)->SetEnum(mode);
        graph.Build();
        graph.master.Attach(graph.root.get());
        for (int i = 0; i < 100; ++i) graph.master.ProcessBlock(64);
        // A constant 0.25 holds the peak follower at 0.25.
        EXPECT_NEAR(level->GetLevel(), mode == 3 ? 0.75f : 0.25f, 1e-6) << mode;
    }
}

TEST(LevelModules, UpdateRateOfZeroOrBelowStillGivesAPeriod) {
    // Put into the period rule used above, a rate of 0 gives 44100 / 0.03, a very long period,
    // while -5 gives a negative number. A period below 1 would not move the next update forward in
    // time, so the meter has to keep it at 1 or more.
    for (int16_t rate : {int16_t(0), int16_t(-5)}) {
        VoltsRig rig([](int32_t n) { return float(std::sin(n * 0.01)); }, 0, rate);
        rig.RunTo(640);
        EXPECT_GE(rig.meter->GetUpdatePeriod(), 1) << rate;
    }
}

}  // namespace
