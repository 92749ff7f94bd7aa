// The engine twins of patch parameters and their manager, driven by queue
// messages as the user interface and the host send them: "init" binding,
// values delivered at their sample, MIDI learn and controller filing, host
// automation, what goes back to the user interface.
#include "docmodel/enum_list.h"
#include "engine/dsp_patch_manager.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_modules.h"
#include "engine/wq_audio_master.h"
#include "params/patch_parameter.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/test_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A float, enum or bool input that records every value it is told of, with
// the sample at which it arrived.
class value_probe : public ug_base {
public:
    // The datatype is fixed for the probe's life and decides which member the plug is bound to.
    // The probe computes no audio, so its routine sleeps and it reacts to plug changes alone.
    explicit value_probe(int32_t datatype = DT_FLOAT) : datatype_(datatype) { SetRoutine(&ug_base::SleepRoutine); }
    // The copy must have the same datatype, or its plug would be described differently from the
    // original's.
    ug_base* Create() override { return new value_probe(datatype_); }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        // The plug writes through an untyped pointer, so the member has to match the datatype in
        // size: float, 16-bit integer for an enum, or bool for the rest.
        void* member = datatype_ == DT_FLOAT ? static_cast<void*>(&f) : datatype_ == DT_ENUM ? static_cast<void*>(&e)
                                                                                               : static_cast<void*>(&b);
        plugs.Add(InterfaceObject(member, PlugMemberType::None, "In", DR_IN, datatype_, "", "", 0, "", nullptr));
    }
    void OnPlugStateChange(int32_t time, connector*, state_type) override {
        // Reads the bound member that the plug has just updated. Repeated values are recorded too,
        // so the length of the list is the number of deliveries. Turning each value into a float
        // keeps one record type for all datatypes.
        seen.push_back({time, datatype_ == DT_FLOAT ? f : datatype_ == DT_ENUM ? float(e) : float(b)});
    }
    float f = 0.0f;
    int16_t e = 0;
    bool b = false;
    std::vector<std::pair<int32_t, float>> seen;

private:
    int32_t datatype_;
};

// An automation output that records what the twins tell it.
class automation_out_probe : public ug_base, public patch_parameter_change_listener {
public:
    ug_base* Create() override { return new automation_out_probe; }
    // Keeps the recall flag with each value, because the tests tell program recalls from panel
    // moves by it.
    void OnParameterChange(float normalised, int32_t id, bool recall) override {
        changes.push_back({normalised, id, recall});
    }
    struct change {
        float normalised;
        int32_t id;
        bool recall;
    };
    std::vector<change> changes;
};

// Gives the engine a real queue towards the user interface. Commits and overflow are left
// unanswered, as the tests empty the queue themselves with TakeUi.
class ui_queue_host : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    dsp_to_ui_que queue{this};
};

// One engine-to-user-interface message, its payload read by id: "lern" an
// int32; "ppc" a flag byte and a value of the twin's type.
struct ui_message {
    int32_t handle;
    uint32_t id;
    bool flag = false;
    float value = 0.0f;  // float value, or int value, enum, bool as a number
    int32_t learned = 0;  // "lern"
};

// The "init" messages are addressed to this handle, so it must differ from the twins' handles,
// which are numbered from 600 up in these tests.
constexpr int32_t kManagerHandle = 500;

// Stands in for the host and the user interface around one container. Twins are made with Init,
// audio begins with Start, values go in through the queues or the manager, and TakeUi reads what
// comes back. The host is declared before the graph, which is given its address and so must not
// outlive it.
class PatchTwinRig {
public:
    explicit PatchTwinRig(int32_t host_block = 64) : graph(host_block, 44100.0f, &host) {
        manager = std::make_unique<dsp_patch_manager>(kManagerHandle, root.get());
    }
    // Prepared and adopted as TestGraph::Add does, with a handle of its own.
    template <class T>
    T* Add(T* m) {
        graph.Add(m);
        // The "init" message names its module by handle, so the module needs one before any twin
        // can be bound to it.
        master.EnsureHandle(m);
        return m;
    }
    // "init" for a twin of the type, bound to the module's n-th parameter plug.
    template <class WriteRest>
    dsp_patch_parameter_base* Init(int32_t type, int32_t handle, ug_base* module, int32_t position, int32_t id,
                                   WriteRest&& rest) {
        // The order of these fields is the message format: type, twin handle, module handle,
        // position, controller id, then whatever the type adds. Handle 0 stands for no module.
        my_msg_que_output_stream out(&master.GetGuiQueue(), kManagerHandle, kMsgInit);
        out.WriteInt(type);
        out.WriteInt(handle);
        out.WriteInt(module != nullptr ? module->handle : 0);
        out.WriteInt(position);
        out.WriteInt(id);
        rest(out);
        EXPECT_TRUE(out.Send());
        // While the engine is not running, the message has been handled by the time Send returns,
        // so the twin can be looked up at once. After SetRunning(true) it waits in the queue and
        // this lookup does not find it yet.
        return manager->FindParameter(handle);
    }
    dsp_patch_parameter_base* InitFloat(int32_t handle, ug_base* module, int32_t position, int32_t id, float value,
                                        float lower = 0.0f, float upper = 10.0f) {
        // A float twin adds its value and its two bounds, in that order. They are passed as floats
        // and keep their fractions: the 2.5 in the first test arrives as 2.5.
        return Init(DSP_PP_TYPE_FLOAT, handle, module, position, id, [&](my_output_stream& s) {
            s.WriteInt(value);
            s.WriteInt(lower);
            s.WriteInt(upper);
        });
    }
    // The tests that process audio create their twins first, so the hidden sources made by binding
    // are already in the container when the modules are sorted and the voices prepared. Attaching
    // to the master comes last.
    void Start() {
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
        master.Attach(root.get());
    }
    void Run(int32_t n) { master.ProcessBlock(n); }

    // A message for a twin on the user-interface or the automation queue.
    template <class WritePayload>
    void Send(lock_free_fifo& queue, int32_t handle, uint32_t id, WritePayload&& payload) {
        my_msg_que_output_stream out(&queue, handle, id);
        payload(out);
        EXPECT_TRUE(out.Send());
    }

    // Everything the engine sent to the user interface; "ppc" values are
    // read as values of the engine type given.
    std::vector<ui_message> TakeUi(int32_t type = DSP_PP_TYPE_FLOAT) {
        // Reading empties the queue, so a second call returns what was sent since the first. Tests
        // also call it just to discard start-up messages.
        std::vector<ui_message> got;
        my_msg_que_input_stream in(&host.queue);
        while (in.Available() > 0) {
            // The members in braces are evaluated from left to right, which guarantees that the
            // handle is read before the id.
            ui_message m{in.ReadInt(), static_cast<uint32_t>(in.ReadInt())};
            if (m.id == kMsgLearn) {
                m.learned = in.ReadInt();
            } else if (m.id == kMsgPatchParam) {
                m.flag = in.ReadBool();
                // The message does not say what type its value has, so the caller must name it. A
                // wrong type would read the wrong number of bytes and put every later message out
                // of step.
                switch (type) {
                    case DSP_PP_TYPE_ENUM: m.value = float(in.ReadInt16()); break;
                    case DSP_PP_TYPE_BOOL: m.value = in.ReadBool() ? 1.0f : 0.0f; break;
                    case DSP_PP_TYPE_INT: m.value = float(in.ReadInt()); break;
                    case DSP_PP_TYPE_TEXT: {
                        // The text is not kept, but it has to be read to reach the start of the
                        // next message.
                        CString text;
                        in.ReadString(text);
                        break;
                    }
                    default: m.value = in.ReadFloat(); break;
                }
            } else {
                ADD_FAILURE() << "unexpected message id " << m.id;
                // The payload length of an unknown message cannot be known, so reading on would
                // take its bytes for headers.
                break;
            }
            got.push_back(m);
        }
        return got;
    }

    ui_queue_host host;
    TestGraph graph;
    WqAudioMaster& master = graph.master;
    std::unique_ptr<ug_container>& root = graph.root;
    // Deleted before the graph.
    std::unique_ptr<dsp_patch_manager> manager;
};

// A "PatchMemFloatIn" engine side whose "Value Out" feeds a probe.
struct FloatInPatch {
    explicit FloatInPatch(PatchTwinRig& rig) {
        module = rig.Add(new ug_param_float_in2());
        probe = rig.Add(new value_probe());
        // The probe sits behind the module, so a value it sees has gone all the way through the
        // twin, the parameter plug and the module itself.
        ug_base::ConnectPlugs(module->GetPlug(ug_param_float_in2::PN_VALUE_OUT), probe->GetPlug(0));
    }
    ug_param_float_in2* module;
    value_probe* probe;
};

// ------------------------------------------------------------------ binding

TEST(DspPatchParameter, InitBindsToTheModulePlugThroughAHiddenSourceAndDeliversTheValue) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    // The position counts parameter plugs from 0, and the first one on this module is its "Value"
    // input.
    dsp_patch_parameter_base* twin = rig.InitFloat(600, patch.module, 0, kMidiAutomationNone, 2.5f);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(rig.master.FindTarget(600), twin);
    ASSERT_EQ(twin->GetPlug(), patch.module->GetPlug(ug_param_float_in2::PN_VALUE));
    // The unwired input got its source on the container's setter.
    ug_base* setter = rig.root->GetPatchParamSetter();
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(twin->GetPlug()->connections.GetHead()->from->owner, setter);
    rig.Start();
    rig.Run(64);
    ASSERT_FALSE(patch.probe->seen.empty());
    // No message was sent for the value: the 2.5 carried by "init" has to arrive on its own once
    // the engine runs.
    EXPECT_FLOAT_EQ(patch.probe->seen.back().second, 2.5f);
}

TEST(DspPatchParameter, TwinsOfMissingModulesOrPlugsStayUnboundButKeepTheirValue) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    // Two ways to end without a plug: handle 0 for no module, and a position past the module's
    // parameter plugs. Both must still give a twin that can be found by its handle, since later
    // messages are addressed to it.
    dsp_patch_parameter_base* no_module = rig.InitFloat(601, nullptr, 0, kMidiAutomationNone, 1.0f);
    dsp_patch_parameter_base* no_plug = rig.InitFloat(602, patch.module, 5, kMidiAutomationNone, 3.0f);
    ASSERT_NE(no_module, nullptr);
    ASSERT_NE(no_plug, nullptr);
    EXPECT_FALSE(no_module->IsBound());
    EXPECT_FALSE(no_plug->IsBound());
    // Messages are still answered.
    rig.Send(rig.master.GetGuiQueue(), 602, kMsgPatchParam, [](my_output_stream& s) {
        s.WriteBool(false);
        s.WriteInt(7.0f);
    });
    EXPECT_FLOAT_EQ(static_cast<dsp_patch_parameter_float*>(no_plug)->GetValue(), 7.0f);
    // A value that came from the user interface is not sent back to it, even when there is no plug
    // to drive.
    EXPECT_TRUE(rig.TakeUi().empty());
}

TEST(DspPatchParameter, UnknownInitTypeDropsTheRestOfTheQueuedMessages) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    // Nothing drains while the messages are written: the engine "runs".
    rig.master.SetRunning(true);
    rig.master.MarkAudioAlive();
    // 19 is a type the manager does not know, so it cannot tell how long the payload is. It
    // discards everything queued behind the header, which costs the valid "init" for 701 as well.
    rig.Init(19, 700, patch.module, 0, -1, [](my_output_stream& s) { s.WriteInt(1.0f); });
    rig.InitFloat(701, patch.module, 0, -1, 4.0f);
    rig.master.DrainGuiQueue();
    EXPECT_TRUE(rig.manager->GetParameters().empty());
    EXPECT_TRUE(rig.master.GetGuiQueue().IsEmpty());
    // The queue reads in step afterwards.
    rig.InitFloat(702, patch.module, 0, -1, 4.0f);
    rig.master.DrainGuiQueue();
    ASSERT_EQ(rig.manager->GetParameters().size(), 1u);
    EXPECT_EQ(rig.manager->GetParameters()[0]->handle, 702);
}

// ------------------------------------------------------------------ values

TEST(DspPatchParameter, PanelValueReachesTheModuleOutputAtTheSampleOfItsEvent) {
    // The block sizes are one equal to 64, one that is not a multiple of it and one that is
    // several times it; the sample of arrival must be right however the host block is divided.
    for (int32_t host_block : {64, 100, 512}) {
        PatchTwinRig rig(host_block);
        FloatInPatch patch(rig);
        dsp_patch_parameter_base* twin = rig.InitFloat(600, patch.module, 0, kMidiAutomationNone, 1.0f);
        rig.Start();
        rig.Run(host_block);
        // Drops the starting value of 1.0, so that the count below covers just the controller.
        patch.probe->seen.clear();
        // A controller at sample 37 of the next block.
        const int32_t due = rig.master.clock + 37;
        rig.manager->SetMidiController(twin, 0x2000007);
        // The controller value is normalised: 0.25 on the range 0 to 10 gives 2.5 at the module.
        rig.manager->OnMidiController(due, 0x2000007, 0.25f);
        rig.Run(host_block);
        ASSERT_EQ(patch.probe->seen.size(), 1u) << host_block;
        EXPECT_EQ(patch.probe->seen[0].first, due) << host_block;
        EXPECT_FLOAT_EQ(patch.probe->seen[0].second, 2.5f);
    }
}

TEST(DspPatchParameter, ProgramRecallAndPanelValuesAreNotEchoedButReachTheAutomationOutput) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    auto* automation = rig.Add(new automation_out_probe());
    rig.root->midi_automator_out = automation;
    rig.InitFloat(600, patch.module, 0, 0x2000001, 1.0f);
    rig.Start();
    // Starting may already have reported the initial value, and the counts below are for the two
    // messages alone.
    automation->changes.clear();
    for (bool recall : {true, false}) {
        rig.Send(rig.master.GetGuiQueue(), 600, kMsgPatchParam, [&](my_output_stream& s) {
            s.WriteBool(recall);
            // On the default range 0 to 10 these are reported as 4 / 10 = 0.4 and 6 / 10 = 0.6.
            // The recall goes first, so the probe ends on 6.
            s.WriteInt(recall ? 4.0f : 6.0f);
        });
        rig.Run(64);
    }
    EXPECT_TRUE(rig.TakeUi().empty());
    ASSERT_EQ(automation->changes.size(), 2u);
    EXPECT_FLOAT_EQ(automation->changes[0].normalised, 0.4f);
    EXPECT_TRUE(automation->changes[0].recall);
    EXPECT_EQ(automation->changes[0].id, 0x2000001);
    EXPECT_FLOAT_EQ(automation->changes[1].normalised, 0.6f);
    EXPECT_FALSE(automation->changes[1].recall);
    EXPECT_FLOAT_EQ(patch.probe->seen.back().second, 6.0f);
}

TEST(DspPatchParameter, HostAutomationMovesTheValueAndIsReportedWithoutHostEcho) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    // The range 2 to 4 does not begin at 0, so a mapping that forgot the lower bound would give
    // 1.5 and not 3.5.
    rig.InitFloat(600, patch.module, 0, kMidiAutomationNone, 1.0f, 2.0f, 4.0f);
    rig.Start();
    rig.Run(64);
    rig.Send(rig.master.GetAutomationQueue(), 600, kMsgPatchParamAuto, [](my_output_stream& s) { s.WriteInt(0.75f); });
    // Unlike the user interface's queue in this rig, the automation queue is emptied by an
    // explicit call.
    rig.master.DrainAutomationQueue();
    rig.Run(64);
    EXPECT_FLOAT_EQ(patch.probe->seen.back().second, 3.5f);  // 2 + 0.75 x (4 - 2)
    const std::vector<ui_message> ui = rig.TakeUi();
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0].handle, 600);
    EXPECT_EQ(ui[0].id, kMsgPatchParam);
    EXPECT_TRUE(ui[0].flag);  // stored, not reported back to the host
    EXPECT_FLOAT_EQ(ui[0].value, 3.5f);
}

// ------------------------------------------------------------------ learn

TEST(DspPatchParameter, LearnTakesTheNextControllerReportsItAndFollowsLaterMessages) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    dsp_patch_parameter_base* twin = rig.InitFloat(600, patch.module, 0, kMidiAutomationNone, 1.0f);
    rig.Start();
    rig.Run(64);
    // -2 asks for learning. The twin then waits in the manager's single learn slot for whichever
    // controller comes next.
    rig.Send(rig.master.GetGuiQueue(), 600, kMsgMidiId, [](my_output_stream& s) { s.WriteInt(int32_t(-2)); });
    EXPECT_EQ(rig.manager->GetLearnTarget(), twin);

    const int32_t cc74 = kAutomationController | 74;
    patch.probe->seen.clear();
    // Nothing is filed under this controller yet. The waiting twin takes both the id and the value
    // that came with it, so the move that teaches the controller is already heard: 0.25 x 10 =
    // 2.5.
    rig.manager->OnMidiController(rig.master.clock + 5, cc74, 0.25f);
    rig.Run(64);
    EXPECT_EQ(rig.manager->GetLearnTarget(), nullptr);
    std::vector<ui_message> ui = rig.TakeUi();
    // The learned id comes before the value. 0x200004A is the controller flag with 74, or 4A in
    // hexadecimal.
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_EQ(ui[0].id, kMsgLearn);
    EXPECT_EQ(ui[0].handle, 600);
    EXPECT_EQ(ui[0].learned, 0x200004A);
    EXPECT_EQ(ui[1].id, kMsgPatchParam);
    EXPECT_FALSE(ui[1].flag);  // reported to the host by the user interface
    EXPECT_FLOAT_EQ(ui[1].value, 2.5f);
    ASSERT_EQ(patch.probe->seen.size(), 1u);
    EXPECT_FLOAT_EQ(patch.probe->seen[0].second, 2.5f);

    // The user interface answers with "CCID"; later controllers move it.
    rig.Send(rig.master.GetGuiQueue(), 600, kMsgMidiId, [&](my_output_stream& s) { s.WriteInt(cc74); });
    // Both messages fall on the same sample, so only their ids separate them. The twin follows 74
    // and gives 0.5 x 10 = 5; had it followed 75 as well, there would be a third record at the
    // probe and a second message below.
    const int32_t due = rig.master.clock + 17;
    rig.manager->OnMidiController(due, cc74, 0.5f);
    rig.manager->OnMidiController(due, kAutomationController | 75, 0.9f);  // not its controller
    rig.Run(64);
    ASSERT_EQ(patch.probe->seen.size(), 2u);
    EXPECT_EQ(patch.probe->seen[1].first, due);
    EXPECT_FLOAT_EQ(patch.probe->seen[1].second, 5.0f);
    ui = rig.TakeUi();
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_FLOAT_EQ(ui[0].value, 5.0f);
}

TEST(DspPatchParameter, FilingKeepsOrderAndASecondLearnRequestReplacesTheFirst) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    // Filing does not need a bound plug, so these twins have no module. a and c share one
    // controller while b has its own.
    auto* a = rig.InitFloat(601, nullptr, 0, 0x2000001, 0.0f);
    auto* b = rig.InitFloat(602, nullptr, 0, 0x2000002, 0.0f);
    auto* c = rig.InitFloat(603, nullptr, 0, 0x2000001, 0.0f);
    using list = std::vector<dsp_patch_parameter_base*>;
    EXPECT_EQ(rig.manager->GetFiled(0x2000001), (list{a, c}));
    // Refiling moves a parameter to the end of the order.
    rig.manager->SetMidiController(a, 0x2000001);
    EXPECT_EQ(rig.manager->GetFiled(0x2000001), (list{c, a}));
    // -1 unfiles and is not learning.
    rig.manager->SetMidiController(c, kMidiAutomationNone);
    EXPECT_EQ(rig.manager->GetFiled(0x2000001), (list{a}));
    EXPECT_EQ(rig.manager->GetLearnTarget(), nullptr);
    // Learn unfiles; a second learn request takes the slot.
    rig.manager->SetMidiController(a, kMidiAutomationLearn);
    rig.manager->SetMidiController(b, kMidiAutomationLearn);
    EXPECT_EQ(rig.manager->GetLearnTarget(), b);
    EXPECT_TRUE(rig.manager->GetFiled(0x2000001).empty());
    EXPECT_TRUE(rig.manager->GetFiled(0x2000002).empty());
    // Other negative ids file nothing and leave the learn slot alone.
    rig.manager->SetMidiController(c, -7);
    EXPECT_EQ(rig.manager->GetLearnTarget(), b);
}

// Filing order is the order of creation here, and it decides the order of the messages to the user
// interface. The handles run the other way, 602 before 601, so sorting by handle would be noticed.
TEST(DspPatchParameter, TwoParametersUnderOneControllerFollowInFilingOrder) {
    PatchTwinRig rig;
    FloatInPatch first(rig);
    FloatInPatch second(rig);
    rig.InitFloat(602, second.module, 0, 0x4000010, 0.0f);  // NRPN 16, filed first
    rig.InitFloat(601, first.module, 0, 0x4000010, 0.0f);
    rig.Start();
    rig.Run(64);
    // Throws away anything sent during start-up, so that the two messages below belong to the
    // controller.
    rig.TakeUi();
    rig.manager->OnMidiController(rig.master.clock + 3, 0x4000010, 1.0f);
    rig.Run(64);
    const std::vector<ui_message> ui = rig.TakeUi();
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_EQ(ui[0].handle, 602);
    EXPECT_EQ(ui[1].handle, 601);
    EXPECT_FLOAT_EQ(first.probe->seen.back().second, 10.0f);
    EXPECT_FLOAT_EQ(second.probe->seen.back().second, 10.0f);
}

// ------------------------------------------------------------------ types

TEST(DspPatchParameter, RepeatedControllerValuesDeduplicateOnlyForEnumAndBool) {
    struct Case {
        const char* name;
        int32_t type;
        float first, second;  // two controller values that map to one value
        size_t events;        // value events and "ppc" messages for both
    };
    // The enum starts at its first entry: 0.5 moves it to value 2, and 0.55 gives 2 again and is
    // dropped. The bool starts off, so 0.5 switches it on and 0.9 changes nothing. The float
    // passes both values on although they are equal, while int and text do not follow controllers
    // at all.
    const Case cases[] = {
        {"enum", DSP_PP_TYPE_ENUM, 0.5f, 0.55f, 1},
        {"float", DSP_PP_TYPE_FLOAT, 0.5f, 0.5f, 2},
        {"bool", DSP_PP_TYPE_BOOL, 0.5f, 0.9f, 1},  // 0.5 counts as on
        {"int", DSP_PP_TYPE_INT, 0.5f, 0.5f, 0},
        {"text", DSP_PP_TYPE_TEXT, 0.5f, 0.5f, 0},
    };
    for (const Case& k : cases) {
        PatchTwinRig rig;
        // These twins are created without a module, so binding has not made a setter for them; it
        // has to exist before the hidden plug can be added to it.
        auto* setter = FindOrMakePatchParamSetter(rig.root.get());
        auto* twin = rig.Init(k.type, 600, nullptr, 0, 0x2000001, [&](my_output_stream& s) {
            switch (k.type) {
                case DSP_PP_TYPE_ENUM: s.WriteInt16(0); s.WriteString("A,B,C,D"); break;
                case DSP_PP_TYPE_FLOAT: s.WriteInt(0.0f); s.WriteInt(0.0f); s.WriteInt(1.0f); break;
                case DSP_PP_TYPE_BOOL: s.WriteBool(false); break;
                case DSP_PP_TYPE_INT: s.WriteInt(int32_t(3)); break;
                default: s.WriteString("x"); s.WriteString(".wav"); break;
            }
        });
        ASSERT_NE(twin, nullptr) << k.name;
        // Bind it by hand to an input fed from the setter.
        value_probe* probe = rig.Add(new value_probe(DT_FLOAT));
        // The same float plug serves every type, because the test counts queued events and runs no
        // audio, so the value in the plug is not looked at.
        auto* hidden = new UPlug(setter, DR_OUT, DT_FLOAT);
        setter->AppendPlug(hidden);
        hidden->AllocateStorage();
        ug_base::ConnectPlugs(hidden, probe->GetPlug(0));
        twin->plug = probe->GetPlug(0);
        // The setter may hold events already, so the difference is counted and not the total.
        const int32_t before = setter->events.GetCount();
        rig.manager->OnMidiController(0, 0x2000001, k.first);
        rig.manager->OnMidiController(0, 0x2000001, k.second);
        EXPECT_EQ(size_t(setter->events.GetCount() - before), k.events) << k.name;
        // The events to the module and the messages to the user interface must agree in number;
        // dropping a repeat on one side alone would leave the two showing different things.
        EXPECT_EQ(rig.TakeUi(k.type).size(), k.events) << k.name;
        if (k.type == DSP_PP_TYPE_ENUM) {
            EXPECT_EQ(static_cast<dsp_patch_parameter_enum*>(twin)->GetValue(), 2) << k.name;
        }
        // The binding was made by hand, so it is undone by hand before the rig is taken down.
        twin->plug = nullptr;
    }
}

TEST(DspPatchParameter, NormalisedValuesForTheAutomationOutputByType) {
    struct Case {
        const char* name;
        int32_t type;
        float expected;
    };
    // The enum is placed by index, not by value: 7 is at index 2 of four entries, so 2 / (4 - 1) =
    // 2/3. The float gives (3 - 2) / (6 - 2) = 0.25. An int gives 0 whatever is stored, here 12.
    const Case cases[] = {
        {"enum third of four", DSP_PP_TYPE_ENUM, 2.0f / 3.0f},
        {"float", DSP_PP_TYPE_FLOAT, 0.25f},
        {"bool on", DSP_PP_TYPE_BOOL, 1.0f},
        {"int", DSP_PP_TYPE_INT, 0.0f},
        {"text", DSP_PP_TYPE_TEXT, -1.0f},  // never reported
    };
    for (const Case& k : cases) {
        PatchTwinRig rig;
        auto* twin = rig.Init(k.type, 600, nullptr, 0, -1, [&](my_output_stream& s) {
            switch (k.type) {
                case DSP_PP_TYPE_ENUM: s.WriteInt16(7); s.WriteString("A=1,B=3,C=7,D=9"); break;
                case DSP_PP_TYPE_FLOAT: s.WriteInt(3.0f); s.WriteInt(2.0f); s.WriteInt(6.0f); break;
                case DSP_PP_TYPE_BOOL: s.WriteBool(true); break;
                case DSP_PP_TYPE_INT: s.WriteInt(int32_t(12)); break;
                default: s.WriteString("x"); s.WriteString(".wav"); break;
            }
        });
        ASSERT_NE(twin, nullptr) << k.name;
        EXPECT_FLOAT_EQ(twin->GetNormalised(), k.expected) << k.name;
    }
}

TEST(DspPatchParameter, EnumMappingAgreesWithTheListFunctions) {
    // The lists cover plain entries, given values out of order, empty entries at either end,
    // rising and falling ranges, the empty list and a single entry.
    const char* lists[] = {"A,B,C,D", "None=10,0=0,1,2,3", "A,B,", ",A,B", "range 0,127", "range 10,0", "", "X"};
    for (const char* text : lists) {
        dsp_enum_mapping m;
        // The mapping is set up once from the text and then asked many times, while the list
        // functions take the text at each call. Both must give the same answers, also for
        // positions outside 0 to 1 and values that are not in the list.
        m.SetList(text);
        for (float x : {0.0f, 0.1f, 0.3f, 0.5f, 0.74f, 0.99f, 1.0f, -1.0f, 2.0f})
            EXPECT_EQ(m.FromNormalised(x), NormalizedToEnumValue(text, x)) << text << " " << x;
        for (int32_t v : {-1, 0, 1, 2, 3, 10, 64, 127, 200})
            EXPECT_FLOAT_EQ(m.ToNormalised(v), EnumValueToNormalized(text, v)) << text << " " << v;
    }
}

TEST(DspPatchParameter, MessagesConsumeExactlyTheirPayloads) {
    PatchTwinRig rig;
    auto* twin = static_cast<dsp_patch_parameter_float*>(rig.InitFloat(600, nullptr, 0, -1, 1.0f));
    // Marking the engine as running keeps all four messages in the queue, so that they are read
    // back to back in one drain.
    rig.master.SetRunning(true);
    rig.master.MarkAudioAlive();
    auto& q = rig.master.GetGuiQueue();
    rig.Send(q, 600, kMsgMidiId, [](my_output_stream& s) { s.WriteInt(int32_t(0x2000005)); });
    rig.Send(q, 600, kMsgMetaData, [](my_output_stream& s) {
        s.WriteInt(-1.0f);
        s.WriteInt(1.0f);
    });
    // An id that the twin does not know comes with no payload. It must be passed over without
    // reading anything, or the value message behind it would be misread.
    rig.Send(q, 600, MessageId("what"), [](my_output_stream&) {});
    rig.Send(q, 600, kMsgPatchParam, [](my_output_stream& s) {
        s.WriteBool(false);
        s.WriteInt(0.5f);
    });
    rig.master.DrainGuiQueue();
    EXPECT_EQ(twin->GetAutomationId(), 0x2000005);
    EXPECT_EQ(rig.manager->GetFiled(0x2000005).size(), 1u);
    // Each check belongs to one of the messages, and the last value, 0.5, can be right only if the
    // three before it used up exactly their own bytes.
    EXPECT_FLOAT_EQ(twin->GetMetaData().GetLower(), -1.0f);
    EXPECT_FLOAT_EQ(twin->GetMetaData().GetUpper(), 1.0f);
    EXPECT_FLOAT_EQ(twin->GetValue(), 0.5f);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(DspPatchParameter, TextValueTravelsWithItsEvent) {
    PatchTwinRig rig;
    auto* module = rig.Add(new ug_param_text_in());
    // A text twin's "init" adds the value and then the file extension.
    auto* twin = rig.Init(DSP_PP_TYPE_TEXT, 600, module, 0, -1, [](my_output_stream& s) {
        s.WriteString("first.wav");
        s.WriteString(".wav");
    });
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(twin->IsBound());
    rig.Start();
    rig.Run(64);
    EXPECT_EQ(module->GetValue(), CString("first.wav"));
    rig.Send(rig.master.GetGuiQueue(), 600, kMsgPatchParam, [](my_output_stream& s) {
        s.WriteBool(false);
        // The byte E9 is outside ASCII and must come through unchanged. The escape ends at the
        // dot, which is not a hexadecimal digit.
        s.WriteString("second \xE9.wav");
    });
    rig.Run(64);
    EXPECT_EQ(module->GetValue(), CString("second \xE9.wav"));
    // The module's own value and its text output are checked separately, since the new text has to
    // be passed on and not just stored.
    EXPECT_EQ(module->GetPlug(ug_param_text_in::PN_TEXT_OUT)->GetText(), CString("second \xE9.wav"));
}

}  // namespace

namespace {

TEST(DspPatchParameter, EnumInputPassesListValuesFromHostAndControllers) {
    PatchTwinRig rig;
    auto* module = rig.Add(new ug_param_enum_in2());
    auto* probe = rig.Add(new value_probe(DT_ENUM));
    ug_base::ConnectPlugs(module->GetPlug(ug_param_enum_in2::PN_LIST_OUT), probe->GetPlug(0));
    auto* twin = rig.Init(DSP_PP_TYPE_ENUM, 600, module, 0, 0x2000003, [](my_output_stream& s) {
        s.WriteInt16(10);
        // Entries without a number count on from the one before, so the five values are 10, 0, 1,
        // 2 and 3. Values and positions differ, which shows up any mix-up between them.
        s.WriteString("None=10,0=0,1,2,3");
    });
    ASSERT_TRUE(twin != nullptr && twin->IsBound());
    rig.Start();
    rig.Run(64);
    EXPECT_FLOAT_EQ(probe->seen.back().second, 10.0f);
    // The host sends a position from 0 to 1, not a list value: 1.0 picks the last entry, which is
    // 3.
    rig.Send(rig.master.GetAutomationQueue(), 600, kMsgPatchParamAuto, [](my_output_stream& s) { s.WriteInt(1.0f); });
    rig.master.DrainAutomationQueue();
    rig.Run(64);
    EXPECT_FLOAT_EQ(probe->seen.back().second, 3.0f);
    const int32_t due = rig.master.clock + 21;
    rig.manager->OnMidiController(due, 0x2000003, 0.3f);  // index 1 of 5
    rig.Run(64);
    EXPECT_EQ(probe->seen.back().first, due);
    EXPECT_FLOAT_EQ(probe->seen.back().second, 0.0f);
    const std::vector<ui_message> ui = rig.TakeUi(DSP_PP_TYPE_ENUM);
    // One message for each source, in order. The starting value of 10 caused none.
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_TRUE(ui[0].flag);   // host value: stored, not reported back
    EXPECT_FALSE(ui[1].flag);  // controller: reported to the host
    EXPECT_FLOAT_EQ(ui[1].value, 0.0f);
}

TEST(DspPatchParameter, ControllerMappedToAWatchedOutputQueuesNoValueEvent) {
    PatchTwinRig rig;
    auto* module = rig.Add(new ug_param_float_out2());
    // Described plugs include the panel-side "Value" (a parameter plug too):
    // "P" is the second parameter plug here.
    auto* twin = rig.InitFloat(600, module, 1, 0x2000009, 1.0f);
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(twin->GetPlug(), module->GetPlug(ug_param_float_out2::PN_P));
    ug_base* watcher = rig.root->GetPatchParamWatcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->GetPlugCount(), 3);  // MIDI In, MIDI Out, the watched "P"
    const int32_t module_events = module->events.GetCount();
    const int32_t watcher_events = watcher->events.GetCount();
    // The twin takes the value and tells the user interface, 0.5 x 10 = 5, but the module owns its
    // output. Neither the module nor the watcher may therefore be given an event, which the
    // unchanged counts confirm.
    rig.manager->OnMidiController(0, 0x2000009, 0.5f);
    EXPECT_EQ(module->events.GetCount(), module_events);
    EXPECT_EQ(watcher->events.GetCount(), watcher_events);
    const std::vector<ui_message> ui = rig.TakeUi();
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_FLOAT_EQ(ui[0].value, 5.0f);
}

}  // namespace

namespace {

TEST(DspPatchParameter, AudioThreadPathsOfNumberTwinsAllocateNothing) {
    PatchTwinRig rig;
    FloatInPatch patch(rig);
    auto* list = rig.Add(new ug_param_enum_in2());
    // Both twins are filed under the same controller, so the one controller message below goes
    // through the float path and the enum path.
    rig.InitFloat(600, patch.module, 0, 0x2000001, 1.0f);
    rig.Init(DSP_PP_TYPE_ENUM, 601, list, 0, 0x2000001, [](my_output_stream& s) {
        s.WriteInt16(0);
        s.WriteString("Off,Slow,Medium,Fast,Very fast,Extreme");
    });
    rig.Start();
    // The first block and its messages are dealt with before the window opens, so start-up work is
    // not counted.
    rig.Run(64);
    rig.TakeUi();
    // Queued as the user interface and the host would, drained as the audio
    // thread does.
    rig.master.SetRunning(true);
    rig.master.MarkAudioAlive();
    rig.Send(rig.master.GetGuiQueue(), 600, kMsgPatchParam, [](my_output_stream& s) {
        s.WriteBool(false);
        s.WriteInt(3.0f);
    });
    rig.Send(rig.master.GetGuiQueue(), 601, kMsgPatchParam, [](my_output_stream& s) {
        // Value messages differ by type after the flag: the enum twin reads a 16-bit integer where
        // the float twin reads a float.
        s.WriteBool(true);
        s.WriteInt16(int16_t(2));
    });
    rig.Send(rig.master.GetAutomationQueue(), 600, kMsgPatchParamAuto, [](my_output_stream& s) { s.WriteInt(0.5f); });
    rig.Send(rig.master.GetAutomationQueue(), 601, kMsgPatchParamAuto, [](my_output_stream& s) { s.WriteInt(0.9f); });
    int64_t allocations = 0;
    {
        patch.probe->seen.reserve(patch.probe->seen.size() + 16);  // the probe's own record
        // Opened after the messages are written and the probe has its room, so what is counted is
        // draining, the controller and the audio blocks.
        alloc_counter::AllocationWindow window;
        rig.master.DrainAutomationQueue();
        rig.master.DrainGuiQueue();
        rig.manager->OnMidiController(rig.master.clock + 7, 0x2000001, 0.2f);
        rig.Run(64);
        rig.Run(64);
        // Taken before the window closes; the checks come after it, where they may allocate.
        allocations = window.Allocations();
    }
    EXPECT_EQ(allocations, 0);
    // Three values were sent to this twin: 5 from the host, 3 from the panel and 0.2 x 10 = 2 from
    // the controller. The controller came last and is due 7 samples later, so the probe must end
    // on 2.
    EXPECT_FLOAT_EQ(patch.probe->seen.back().second, 2.0f);
}

}  // namespace
