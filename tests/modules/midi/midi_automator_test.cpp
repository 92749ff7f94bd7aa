// "MIDI Automator" and its output module, built from a document patch as the
// engine builds it: controllers in (14-bit pairs, RPN/NRPN, the automation
// id the patch memory files under), controllers out (value x 16256 rounded,
// MSB/LSB pairs, parameter numbers first, dropped late sends), and a patch
// parameter moved by a controller at its sample, end to end.
#include "docmodel/container.h"
#include "docmodel/midi_automator_doc.h"
#include "docmodel/module_info.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "engine/dsp_patch_manager.h"
#include "engine/graph_build.h"
#include "engine/handle_table.h"
#include "engine/msg_targets.h"
#include "engine/patch_engine_link.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_automator.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"

#include "tests/engine/support/doc_patch_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Sub-block length in samples handed to DocPatch. The tests lean on it: offsets 0 to 63 stay
// inside one sub-block, and the send-all test expects its messages exactly this many samples after
// the program change.
constexpr int32_t kBlock = 64;

// A control filed under a controller id that records the values it gets.
class probe_control : public ug_control {
public:
    ug_base* Create() override { return new probe_control; }
    // Stores the module's own clock next to the value, so a test can tell whether the control was
    // called at the message's sample and not merely somewhere in the sub-block. The value is also
    // kept for GetValue().
    bool OnMidiController(float v) override {
        seen.push_back({clock, v});
        value = v;
        return true;
    }
    // Gives back the last value heard, or one a test wrote straight into the field, which is how
    // the send-all test sets what goes out.
    float GetValue() override { return value; }
    float value = 0.0f;
    std::vector<std::pair<int32_t, float>> seen;
};

// A MIDI input that records every message with its time.
class midi_sink : public ug_midi_device {
public:
    ug_base* Create() override { return new midi_sink; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        // This is the module's single plug, so it has index 0, the index that
        // AutomatorPatch::Sink() connects to.
        plugs.Add(InterfaceObject(&in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    }
    void OnMidiData(int32_t time, int32_t message) override { seen.push_back({time, message}); }
    midi_input in;
    std::vector<std::pair<int32_t, int32_t>> seen;
};

using doc_patch_rig::float_probe;

// Packs status, controller and data byte from the lowest byte upward: Cc(4, 39, 0) is 0x0027B4 and
// Cc(0, 7, 127) is 0x7F07B0. The channel counts from 0. Nothing is masked, so arguments must
// already be in range or they spill into neighbouring bytes.
int32_t Cc(int32_t channel, int32_t controller, int32_t value) { return 0xB0 | channel | controller << 8 | value << 16; }

// A root container holding a "MIDI Automator" (and what a test adds),
// built with the patch-memory link.
struct AutomatorPatch : doc_patch_rig::DocPatch {
    AutomatorPatch() : DocPatch(kBlock) { document = Add("MIDI Automator"); }
    // The automator is found through the document module's GetUg(), and its output module through
    // partner, so both pointers stay null until this has run. Fatal assertions need a function
    // returning void, so these checks cannot move into the constructor. Document modules and plug
    // settings are put in place before this call.
    void Build() {
        DocPatch::Build();
        ASSERT_NE(twin, nullptr);
        automator = dynamic_cast<ug_midi_automator*>(document->GetUg());
        ASSERT_NE(automator, nullptr);
        out = automator->partner;
        ASSERT_NE(out, nullptr);
    }
    // Added after the build: they sort last, after every module that feeds them.
    probe_control* Control(int16_t controller_id, int16_t nrpn = 0) {
        auto* c = new probe_control;
        c->master = &master;
        c->CreateDescribedPlugs();
        c->AllocatePlugStorage();
        c->controller_id = controller_id;
        c->nrpn = nrpn;
        twin->AdoptModule(c);
        return c;
    }
    // Call after Build(), since it needs both twin and automator. It returns a pointer, which
    // rules out a fatal assertion here, so the connection is checked with EXPECT_NE.
    midi_sink* Sink() {
        auto* s = new midi_sink;
        s->master = &master;
        s->CreateDescribedPlugs();
        twin->AdoptModule(s);
        // The automator's own "MIDI Out" leads to the output module's.
        EXPECT_NE(ug_base::ConnectPlugs(automator->GetPlug(ug_midi_automator::PN_MIDI_OUT), s->GetPlug(0)), nullptr);
        return s;
    }
    // Runs once straight after the start, so tests take master.clock as the base for their due
    // times only when that first run is over.
    void Start() {
        DocPatch::Start();
        Run();
    }
    // MIDI into the automator's "MIDI In" at a sample time.
    void Midi(int32_t time, int32_t message) {
        automator->QueueMidiEvent(time, message, automator->GetPlug(ug_midi_automator::PN_MIDI_IN));
    }

    CUG* document = nullptr;
    ug_midi_automator* automator = nullptr;
    ug_midi_automator_out* out = nullptr;
};

// ------------------------------------------------------------- the build

TEST(MidiAutomator, GraphBuildPairsTheOutputModuleWithTheContainer) {
    AutomatorPatch patch;
    ASSERT_NE(dynamic_cast<CMidiAutomator*>(patch.document), nullptr);
    patch.Build();
    // The pairing is held in several places, and each is checked: container to output module,
    // output module back to automator and container, and document module to output module.
    EXPECT_EQ(patch.twin->midi_automator_out, patch.out);
    EXPECT_EQ(patch.out->automator, patch.automator);
    EXPECT_EQ(patch.out->container, patch.twin);
    EXPECT_EQ(static_cast<CMidiAutomator*>(patch.document)->GetPairedOutput(), patch.out);
    EXPECT_EQ(patch.automator->GetPlug(ug_midi_automator::PN_MIDI_OUT)->linked,
              patch.out->GetPlug(ug_midi_automator_out::PN_MIDI_OUT));
    // The automator runs early, before everything it drives.
    EXPECT_TRUE(patch.automator->flags & UGF_PROCESS_EARLY);
    EXPECT_GT(patch.automator->sort_order, patch.out->sort_order);
    // Order counts as much as spelling, because plugs are reached by index, as with PN_MIDI_OUT
    // above.
    const char* names[] = {"Channel", "MIDI In", "MIDI Out", "Hidden Output", "Send All On Patch Change"};
    ASSERT_EQ(patch.automator->GetPlugCount(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(patch.automator->GetPlug(i)->name, CString(names[i])) << i;
    // The document outlives its DSP graph. Once the graph is gone, twin is cleared because it
    // points at a destroyed module, and the document module must no longer name its former output
    // module.
    DestroyDspGraph(patch.root.get(), patch.twin);
    patch.twin = nullptr;
    EXPECT_EQ(static_cast<CMidiAutomator*>(patch.document)->GetPairedOutput(), nullptr);
}

// ------------------------------------------------------------ controllers in

TEST(MidiAutomator, ControllerSevenAtFullGoesToItsControlsAndToThePatchMemoryAsController7) {
    AutomatorPatch patch;
    CUG* module = patch.Add("PatchMemFloatIn");
    patch.Build();
    auto* parameter = dynamic_cast<PatchParameterFloat*>(
        patch.root->GetOwnPatchManager()->FindParameterForPlug(module->FindPlugByName("Value")));
    ASSERT_NE(parameter, nullptr);
    probe_control* volume = patch.Control(7);
    probe_control* other = patch.Control(8);
    patch.twin->AddControl(volume);
    patch.twin->AddControl(other);
    patch.Start();
    // The patch memory learns the next controller: the id it files is the automator's.
    parameter->GetMidiAutomationVariable().SetValue(kMidiAutomationLearn);
    const int32_t due = patch.master.clock + 11;
    // The message becomes 0x80FF87B0. With the top bit of each data byte dropped, 0x87 is
    // controller 7 again and 0xFF is 127.
    patch.Midi(due, Cc(0, 7, 127) | 0x80808000);  // bits above 7 in the data bytes are ignored
    patch.Run();
    ASSERT_EQ(volume->seen.size(), 1u);
    EXPECT_EQ(volume->seen[0].first, due);
    // 127 x 128 is 16256, so a lone MSB of 127 already reaches exactly 1.0 without any LSB.
    EXPECT_FLOAT_EQ(volume->seen[0].second, 127.0f * 128.0f / 16256.0f);
    EXPECT_TRUE(other->seen.empty());
    // The parameter belongs to the document side, so its id and value are read only after the UI
    // side has been serviced.
    patch.ServiceUi();
    EXPECT_EQ(parameter->GetMidiAutomationId(), 0x2000007);
    EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), 10.0f);  // full scale of 0 .. 10
}

// The value is (MSB x 128 + LSB) / 16256. Controller 33 is the LSB partner of controller 1 (1 +
// 32), so 64 and 100 give 8292 / 16256 in either order. A full pair gives 16383, just over the
// scale, and is held at 1.0. Controller 74 has no partner, so its data byte counts as an MSB.
TEST(MidiAutomator, FourteenBitPairsAndSevenBitControllersScaleOn16256) {
    struct Case {
        std::vector<int32_t> messages;  // controller << 8 | value << 16 on channel 1
        int16_t control;                // the control that hears it
        float expected;
    };
    const Case cases[] = {
        {{Cc(0, 1, 64)}, 1, 8192.0f / 16256.0f},
        {{Cc(0, 1, 64), Cc(0, 33, 100)}, 1, (8192.0f + 100.0f) / 16256.0f},
        {{Cc(0, 33, 100), Cc(0, 1, 64)}, 1, (8192.0f + 100.0f) / 16256.0f},  // the LSB is kept
        {{Cc(0, 1, 127), Cc(0, 33, 127)}, 1, 1.0f},                            // 16383 is held at full
        {{Cc(0, 74, 1)}, 74, 128.0f / 16256.0f},
        {{Cc(0, 74, 0)}, 74, 0.0f},
    };
    // A fresh patch for each case keeps an LSB remembered from one case out of the next.
    for (const Case& k : cases) {
        AutomatorPatch patch;
        patch.Build();
        probe_control* c = patch.Control(k.control);
        patch.twin->AddControl(c);
        patch.Start();
        // All messages of a case share one sample, so their queue order is what tells the
        // MSB-first case from the LSB-first one.
        for (int32_t m : k.messages) patch.Midi(patch.master.clock + 1, m);
        patch.Run();
        ASSERT_FALSE(c->seen.empty()) << k.control;
        // Only the last value is compared, because each half of a pair may reach the control as a
        // call of its own.
        EXPECT_FLOAT_EQ(c->seen.back().second, k.expected) << k.control << " " << k.messages.size();
    }
}

TEST(MidiAutomator, NrpnSelectsDataEntryForItsControlAndThePatchMemory) {
    AutomatorPatch patch;
    CUG* module = patch.Add("PatchMemFloatIn");
    patch.Build();
    auto* parameter = dynamic_cast<PatchParameterFloat*>(
        patch.root->GetOwnPatchManager()->FindParameterForPlug(module->FindPlugByName("Value")));
    ASSERT_NE(parameter, nullptr);
    // The three controls differ in one respect each: another has a neighbouring number, and rpn
    // has the same number under controller 101. Only the control matching in both kind and number
    // may hear the data entry.
    probe_control* mine = patch.Control(99, 0x1234);
    probe_control* another = patch.Control(99, 0x1235);
    probe_control* rpn = patch.Control(101, 0x1234);
    for (probe_control* c : {mine, another, rpn}) patch.twin->AddControl(c);
    patch.Start();
    parameter->GetMidiAutomationVariable().SetValue(kMidiAutomationLearn);
    const int32_t t = patch.master.clock + 3;
    // The number is built from two 7-bit halves: 0x24 x 128 + 0x34 = 4608 + 52 = 4660, which is
    // 0x1234. Both halves come before the data entry, as they decide where it goes.
    patch.Midi(t, Cc(0, 99, 0x24));
    patch.Midi(t, Cc(0, 98, 0x34));
    patch.Midi(t + 1, Cc(0, 6, 127));
    patch.Run();
    EXPECT_EQ(patch.automator->CurrentNrpn(), 0x1234);
    EXPECT_EQ(patch.automator->CurrentRpn(), -1);
    ASSERT_EQ(mine->seen.size(), 1u);
    EXPECT_EQ(mine->seen[0].first, t + 1);
    EXPECT_FLOAT_EQ(mine->seen[0].second, 1.0f);
    EXPECT_TRUE(another->seen.empty());
    EXPECT_TRUE(rpn->seen.empty());
    patch.ServiceUi();
    // The learned id is that of the selected NRPN, not of controller 6, which carried the value.
    EXPECT_EQ(parameter->GetMidiAutomationId(), 0x4000000 + 0x1234);
    // A later RPN MSB clears the NRPN; data entry is then the RPN's.
    patch.Midi(patch.master.clock + 1, Cc(0, 101, 0));
    patch.Run();
    EXPECT_EQ(patch.automator->CurrentNrpn(), -1);
    // The second argument is the RPN and the third the NRPN, with -1 for none selected. Data entry
    // counts as plain controller 6 only when both are -1.
    EXPECT_EQ(MidiAutomationId(6, -1, -1), 0x2000006);
    EXPECT_EQ(MidiAutomationId(6, 5, -1), 0x3000005);
    EXPECT_EQ(MidiAutomationId(6, -1, 0x1234), 0x4001234);
}

// ----------------------------------------------------------- controllers out

TEST(MidiAutomator, SentValuesBecomeControllerMessagesAtTheirTime) {
    struct Case {
        int32_t controller_id;
        int32_t number;
        float value;
        std::vector<std::pair<int32_t, int32_t>> expected;  // controller, data byte
    };
    // The value is clamped to 0 .. 1, multiplied by 16256, rounded and split into 7-bit halves:
    // 0.5 gives 8128 = 63 x 128 + 64. Parameter numbers split the same way, so 5 goes out as 0 and
    // 5, ahead of data entry on 6 and 38. Controller 74 is above 31 and sends one message.
    const Case cases[] = {
        {7, 0, 1.0f, {{7, 127}, {39, 0}}},  // below 32 the LSB follows
        {1, 0, 0.5f, {{1, 63}, {33, 64}}},  // 8128
        {101, 5, 1.0f, {{101, 0}, {100, 5}, {6, 127}, {38, 0}}},
        {99, 0x1234, 0.5f, {{99, 0x24}, {98, 0x34}, {6, 63}, {38, 64}}},
        {74, 0, 2.0f, {{74, 127}}},  // held to full scale
        {74, 0, -1.0f, {{74, 0}}},
    };
    for (const Case& k : cases) {
        AutomatorPatch patch;
        patch.Build();
        midi_sink* sink = patch.Sink();
        patch.Start();
        // The output module takes its channel from the automator's MIDI input, so setting it there
        // is enough. It counts from 0, hence Cc(4, ...) in the expected messages.
        patch.automator->midi_in.channel = 4;  // channel 5
        const int32_t t = patch.master.clock + 17;
        patch.out->SendController(t, k.controller_id, k.number, k.value);
        patch.Run();
        ASSERT_EQ(sink->seen.size(), k.expected.size()) << k.controller_id;
        for (size_t i = 0; i < k.expected.size(); ++i) {
            EXPECT_EQ(sink->seen[i].first, t);
            EXPECT_EQ(sink->seen[i].second, Cc(4, k.expected[i].first, k.expected[i].second))
                << k.controller_id << " #" << i;
        }
    }
}

TEST(MidiAutomator, SendsAtTheSameTimeGoOutAndEarlierOnesAreDropped) {
    AutomatorPatch patch;
    patch.Build();
    midi_sink* sink = patch.Sink();
    patch.Start();
    const int32_t t = patch.master.clock + 20;
    patch.out->SendController(t, 74, 0, 1.0f);
    patch.out->SendController(t, 75, 0, 1.0f);
    patch.out->SendController(t - 1, 76, 0, 1.0f);  // before the last send: dropped
    patch.out->SendController(t, -1, 0, 1.0f);  // no controller: nothing
    patch.Run();
    // A count of two covers both refusals at once: the send one sample too early and the one with
    // controller -1.
    ASSERT_EQ(sink->seen.size(), 2u);
    EXPECT_EQ(sink->seen[0].second, Cc(0, 74, 127));  // "All" sends on channel 1
    EXPECT_EQ(sink->seen[1].second, Cc(0, 75, 127));
    EXPECT_EQ(sink->seen[1].first, t);
}

TEST(MidiAutomator, PatchParameterChangesGoOutByTheirAutomationId) {
    struct Case {
        int32_t id;
        bool recall;
        bool send_all;
        std::vector<int32_t> controllers;
    };
    // The high part of the id picks the kind: 0x2000000 a controller, 0x3000000 an RPN, 0x4000000
    // an NRPN, with the number in the low part. Recalls are sent only with the send-all setting,
    // and that setting does not make an unknown kind go out.
    const Case cases[] = {
        {0x2000000 | 74, false, false, {74}},
        {0x2000000 | 74, true, false, {}},  // a program recall stays quiet
        {0x2000000 | 74, true, true, {74}},
        {0x3000000 + 5, false, false, {101, 100, 6, 38}},
        {0x4000000 + 5, false, false, {99, 98, 6, 38}},
        {-1, false, false, {}},
        // Ids of no known kind name no controller: nothing goes out.
        {0x0000005, false, false, {}},
        {0x1000005, true, true, {}},
        {0x5000005, false, false, {}},
    };
    for (const Case& k : cases) {
        AutomatorPatch patch;
        // Set on the document plug before Build(), so that the engine module is built with it.
        patch.document->FindPlugByName("Send All On Patch Change")->SetDefaultValueText(k.send_all ? "1" : "0");
        patch.Build();
        midi_sink* sink = patch.Sink();
        patch.Start();
        patch.out->OnParameterChange(0.5f, k.id, k.recall);
        patch.Run();
        ASSERT_EQ(sink->seen.size(), k.controllers.size()) << std::hex << k.id;
        for (size_t i = 0; i < k.controllers.size(); ++i)
            EXPECT_EQ((sink->seen[i].second >> 8) & 0x7F, k.controllers[i]) << std::hex << k.id << " #" << i;
    }
}

// A program change makes the automator read the control's current value and send it as a
// controller message, without the control itself having moved.
TEST(MidiAutomator, SendAllOnPatchChangeSendsEveryControlOneSubBlockLater) {
    AutomatorPatch patch;
    patch.document->FindPlugByName("Send All On Patch Change")->SetDefaultValueText("1");
    patch.Build();
    midi_sink* sink = patch.Sink();
    probe_control* c = patch.Control(10);
    c->value = 1.0f;
    patch.twin->AddControl(c);
    patch.Start();
    patch.Run();
    // Drops whatever the first runs sent, so the count below covers only the program change.
    sink->seen.clear();
    const int32_t t = patch.master.clock + 5;
    patch.automator->QueueProgramChange(t, 3);
    // The messages are due at clock + 5 + 64, beyond the sub-block in which the program change
    // arrives, so one run would end too early to see them.
    patch.Run(3);
    ASSERT_EQ(sink->seen.size(), 2u);
    EXPECT_EQ(sink->seen[0].first, t + kBlock);
    // Value 1.0 is 16256, so controller 10 carries 127 and its LSB partner 42 (10 + 32) carries 0.
    EXPECT_EQ(sink->seen[0].second, Cc(0, 10, 127));
    EXPECT_EQ(sink->seen[1].second, Cc(0, 42, 0));
}

// --------------------------------------------------------------- end to end

TEST(MidiAutomator, ControllerMovesItsPatchParameterAtItsSample) {
    // The first, an inner and the last sample of a 64-sample sub-block.
    for (int32_t offset : {0, 37, 63}) {
        AutomatorPatch patch;
        CUG* module = patch.Add("PatchMemFloatIn");
        auto* parameter = dynamic_cast<PatchParameterFloat*>(
            patch.root->GetOwnPatchManager()->FindParameterForPlug(module->FindPlugByName("Value")));
        ASSERT_NE(parameter, nullptr);
        // Here the id is assigned before the build instead of learned, so the engine's patch
        // memory already has the parameter filed under controller 74 when the message comes, as
        // GetFiled() confirms.
        parameter->GetMidiAutomationVariable().SetValue(0x2000000 | 74);
        patch.Build();
        float_probe* probe = patch.Probe(module, "Value Out");
        patch.Start();
        dsp_patch_manager* memory = patch.twin->patch_manager;
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(memory->GetFiled(0x2000000 | 74).size(), 1u);
        // The probe may already hold values from the start, so the test counts from here and asks
        // for exactly one more.
        const size_t before = probe->seen.size();
        const int32_t due = patch.master.clock + offset;
        patch.Midi(due, Cc(0, 74, 64));
        patch.Run();
        // About 5.04 rather than 5, because 64 x 128 is slightly more than half of 16256.
        const float expected = 10.0f * 8192.0f / 16256.0f;  // range 0 .. 10
        ASSERT_EQ(probe->seen.size(), before + 1) << offset;
        EXPECT_EQ(probe->seen.back().first, due);
        EXPECT_FLOAT_EQ(probe->seen.back().second, expected);
        patch.ServiceUi();  // "ppc"
        EXPECT_FLOAT_EQ(parameter->GetCurrentValue(), expected) << offset;
    }
}

}  // namespace
