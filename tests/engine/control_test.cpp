// The control base and the container's control lists: plugs, filing by
// controller id, controller dispatch at the right sample with NRPN/RPN
// matching, program changes, panel notifications and MIDI output.
#include "docmodel/enum_list.h"
#include "tests/engine/support/test_graph.h"
#include "engine/midi_controller_sender.h"
#include "engine/ug_container.h"
#include "engine/ug_control.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kHostBlock = 64;  // sub-block 64

// A control that logs what the base asks of it.
class TestControl : public ug_control {
public:
    // One delivered value, stamped with the control's own clock at the moment of the call, which
    // lets the dispatch tests check the exact sample and not just the block.
    struct Controller {
        int32_t time;
        float value;
    };
    TestControl() {
        // Room is taken up front so that logging a call inside an allocation window does not
        // itself allocate. A test that logs more than 16 calls would need a larger reserve.
        patch_calls.reserve(16);
        controllers.reserve(16);
    }
    ug_base* Create() override { return new TestControl; }
    void SetValueFromPatch(int32_t program, bool send) override { patch_calls.emplace_back(program, send); }
    // Logs first and compares afterwards, so a repeated value still shows up in the log. The
    // result tells the base whether the value differs from the one held before.
    bool OnMidiController(float v) override {
        controllers.push_back({clock, v});
        const bool changed = v != value;
        value = v;
        return changed;
    }
    float GetValue() override { return value; }

    float value = 0.0f;
    std::vector<std::pair<int32_t, bool>> patch_calls;
    std::vector<Controller> controllers;
};

// A MIDI automator output as the container sees it.
class FakeAutomatorOut : public ug_base, public midi_controller_sender {
public:
    using Sent = std::tuple<int32_t, int32_t, int32_t, float>;  // time, id, number, value
    ug_base* Create() override { return new FakeAutomatorOut; }
    // Records the arguments untouched and in call order; the tests compare whole vectors, so
    // order, count and time are all checked at once.
    void SendController(int32_t time, int32_t id, int32_t number, float value) override {
        sent.emplace_back(time, id, number, value);
    }
    std::vector<Sent> sent;
};

// An enum source: its output "Id" drives a control's "MIDI Controller ID".
class EnumSource : public ug_base {
public:
    static constexpr int32_t kSetEvent = 100;
    // The source has no audio to compute, so its routine sleeps and all its work happens in
    // HandleEvent.
    EnumSource() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new EnumSource; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        // The plug is bound to the member, so whatever is in id is what a connected plug is given.
        // It starts at -1, the same as the plug's default.
        d.Add(InterfaceObject(&id, PlugMemberType::Short, "Id", DR_OUT, DT_ENUM, "-1", "", 0, "", nullptr));
    }
    void HandleEvent(ug_event* e) override {
        if (e->type == kSetEvent) {
            // The member is written before SetState, because announcing the change is what makes
            // connected plugs take the value. The event's own time is passed on, so the change
            // stays at its sample. The parameter is narrowed to 16 bits.
            id = static_cast<int16_t>(e->parm1);
            GetPlug(0)->SetState(e->time, ST_STATIC);
            return;
        }
        // Events the source does not know must still reach the base, or its own handling of them
        // would be lost.
        ug_base::HandleEvent(e);
    }
    int16_t id = -1;
};

// Puts a container, its master and the controls together at the fixed block size. Settings are
// made before Start, because opening is what files the controls; changes after that need a Refile
// or an event.
class Graph : public TestGraph {
public:
    Graph() : TestGraph(kHostBlock) {}

    TestControl* AddControl(int16_t id, int16_t number = 0) {
        auto* c = Add(new TestControl());
        // The fields are written directly, without passing through the plugs, so nothing is filed
        // at this point.
        c->controller_id = id;
        c->nrpn = number;
        return c;
    }
    void Start() {
        Build();
        master.Attach(root.get());
    }
    void Run(int32_t blocks = 1) {
        // Each round advances the clock by 64 samples, so an event posted at clock + n with n
        // below 64 falls in the next block.
        for (int32_t i = 0; i < blocks; ++i) master.ProcessBlock(kHostBlock);
    }
    // The controls of one list, in order.
    std::vector<ug_control*> List(int32_t n) const {
        std::vector<ug_control*> v;
        // Follows the filed_next links that the container threads through the controls themselves;
        // a control can therefore stand in one list at a time.
        for (ug_control* c = root->GetFirstFiledControl(n); c != nullptr; c = c->filed_next) v.push_back(c);
        return v;
    }
    // The lists that hold the control.
    std::vector<int32_t> ListsHolding(const ug_control* control) const {
        std::vector<int32_t> found;
        // Searches all the lists and adds a list number for each hit, so a control filed twice in
        // one list gives that number twice and fails a comparison with a single entry.
        for (int32_t n = 0; n < ug_container::kControllerLists; ++n)
            for (ug_control* c = root->GetFirstFiledControl(n); c != nullptr; c = c->filed_next)
                if (c == control) found.push_back(n);
        return found;
    }
};

// Takes the vector by value and orders it by address, for checks where membership counts and the
// filing order does not.
std::vector<ug_control*> Sorted(std::vector<ug_control*> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------- plugs

TEST(ControlPlugs, DescribesTheSixControlPlugsBoundToTheControlsSettings) {
    struct Row {
        const char* name;
        int32_t direction;
        int32_t datatype;
        const char* def;
        int32_t flags;
        const char* help;
    };
    const Row rows[] = {
        {"Channel", DR_IN, DT_ENUM, "-1", 0x103, "MIDI Channel"},
        {"MIDI In", DR_IN, DT_MIDI, "0", 0x100, ""},
        {"MIDI Out", DR_OUT, DT_MIDI, "", 0x100, ""},
        {"MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1", 0x1, "Sets which MIDI controller this sends/responds to"},
        {"Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", 0,
         "Prevents this control responding to patch changes from 'Patch Select' module"},
        {"MIDI NRPN", DR_PARAMETER, DT_ENUM, "0", 0,
         "Used with Controller 99 and 101 to provide user definable controllers"},
    };
    // The control is in no container here: describing the plugs needs nothing but the object,
    // whose member addresses are compared further down.
    TestControl control;
    InterfaceObjectArray d;
    control.DescribePlugs(d);
    ASSERT_EQ(d.GetSize(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(d[i].GetName().GetString(), rows[i].name);
        EXPECT_EQ(d[i].GetDirection(), rows[i].direction);
        EXPECT_EQ(d[i].GetDatatype(), rows[i].datatype);
        EXPECT_STREQ(d[i].GetDefaultValue().GetString(), rows[i].def);
        EXPECT_EQ(d[i].GetFlags(), rows[i].flags);
        EXPECT_STREQ(d[i].GetHelp().GetString(), rows[i].help);
    }
    EXPECT_STREQ(d[0].GetMetadata().GetString(), "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_STREQ(d[5].GetMetadata().GetString(), "range 0,16255");
    // The three parameter plugs must point at the control's own fields, since the rest of the
    // control code reads those. The starting values that follow match the textual defaults in the
    // table: "-1", "0" and "0".
    EXPECT_EQ(d[3].GetParameterMember(), &control.controller_id);
    EXPECT_EQ(d[4].GetParameterMember(), &control.ignore_program_change);
    EXPECT_EQ(d[5].GetParameterMember(), &control.nrpn);
    EXPECT_EQ(control.controller_id, -1);
    EXPECT_EQ(control.nrpn, 0);
    EXPECT_FALSE(control.ignore_program_change);
}

TEST(ControlPlugs, ControllerListOffersNoneThe128ControllersWithNrpnAndRpnFolded) {
    const CString list(ug_control::kControllerList);
    std::vector<int32_t> expected = {-1};
    // The expected values are -1, then 0 to 97, 99 and 101 to 127. 98 and 100 are left out because
    // the entries 99 and 101 each stand for a pair.
    for (int32_t v = 0; v <= 97; ++v) expected.push_back(v);
    expected.push_back(99);
    for (int32_t v = 101; v <= 127; ++v) expected.push_back(v);
    std::vector<int32_t> values;
    it_enum_list it(list);
    for (it.First(); !it.IsDone(); it.Next()) values.push_back(it.Current()->value);
    EXPECT_EQ(values, expected);
    // Kept as the system writes it.
    for (const char* text : {"98/99 - NRPN=99", "100/101 - RPN=101", "66 - Sustenuto", "92 - Tremelo Level",
                             "122 - local keybord on/off", "<none>=-1,0 - Bank Select"})
        EXPECT_NE(std::strstr(ug_control::kControllerList, text), nullptr) << text;
}

// --------------------------------------------------------------- filing

TEST(ControlFiling, ControllerIdsAreFiledUnderTheirListAndOthersNowhere) {
    struct Case {
        int16_t id;
        int32_t list;  // -1: filed nowhere
    };
    // 99 and 101 are filed under 6, the data entry controller, because that is the message that
    // carries an NRPN or RPN value. 98 has no such rule and stays under its own number. 127 is the
    // last list, so 128 and the negative ids are filed nowhere.
    const Case cases[] = {{0, 0},    {7, 7},     {98, 98},   {127, 127}, {99, 6},
                          {101, 6},  {-1, -1},   {-2, -1},   {128, -1},  {200, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Graph g;
        TestControl* control = g.AddControl(c.id);
        g.root->AddControl(control);
        const std::vector<int32_t> expected = c.list < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.list};
        // Comparing the whole vector checks the right list and a single filing together.
        EXPECT_EQ(g.ListsHolding(control), expected);
        // Filing again does not file twice.
        g.root->AddControl(control);
        EXPECT_EQ(g.ListsHolding(control), expected);
    }
}

TEST(ControlFiling, OpeningFilesTheControlAndRefilingFollowsItsId) {
    Graph g;
    TestControl* a = g.AddControl(7);
    TestControl* b = g.AddControl(7);
    TestControl* c = g.AddControl(7);
    TestControl* none = g.AddControl(-1);
    g.Start();
    // Opening files every control (in the order the voice opens them).
    EXPECT_EQ(Sorted(g.List(7)), Sorted({a, b, c}));
    EXPECT_TRUE(g.ListsHolding(none).empty());
    // Adding the controls again one after another leaves the list as a, b, c, whatever order
    // opening gave. The steps below depend on that known order.
    for (ug_control* m : {a, b, c}) g.root->AddControl(m);
    ASSERT_EQ(g.List(7), (std::vector<ug_control*>{a, b, c}));

    b->controller_id = 99;
    // Writing the id moves nothing by itself; Refile takes the control out of list 7 and puts it
    // in list 6, since 99 is filed there. The neighbours a and c keep their order.
    b->Refile();
    EXPECT_EQ(g.List(7), (std::vector<ug_control*>{a, c}));
    EXPECT_EQ(g.List(6), (std::vector<ug_control*>{b}));
    // 200 lies outside the lists, so refiling has to remove the control from its old list without
    // putting it in another.
    a->controller_id = 200;
    g.root->RefileControl(a);
    EXPECT_EQ(g.List(7), (std::vector<ug_control*>{c}));
    EXPECT_TRUE(g.ListsHolding(a).empty());
}

TEST(ControlFiling, ControllerIdChangesArrivingAtTheIdPlugRefileTheControl) {
    Graph g;
    auto* source = g.Add(new EnumSource());
    TestControl* wired = g.AddControl(7);
    TestControl* set = g.AddControl(7);
    // The wire is made before Start, so that opening already carries the source's value to the id
    // plug and overrides the 7 set above.
    ASSERT_NE(ug_base::ConnectPlugs(source->GetPlug(0), wired->GetPlug(ug_control::kControllerIdPlug)), nullptr);
    g.Start();
    g.Run();
    // The source's initial value (-1) reached the wired control at open.
    EXPECT_EQ(g.ListsHolding(wired), std::vector<int32_t>{});

    // One control gets its id through a wire and the other through a parameter event naming the
    // plug. Both paths have to refile as well as store the id, and they fall at different samples
    // of the same block.
    ASSERT_TRUE(source->PostEvent(g.master.clock + 5, EnumSource::kSetEvent, 99, 0, nullptr, true));
    ASSERT_TRUE(
        set->PostEvent(g.master.clock + 9, UET_PARAMETER_SET, ug_control::kControllerIdPlug, 101, nullptr, true));
    g.Run();
    EXPECT_EQ(wired->controller_id, 99);
    EXPECT_EQ(set->controller_id, 101);
    // 99 and 101 share list 6. The comparison ignores order, as the test is about membership.
    EXPECT_EQ(Sorted(g.List(6)), Sorted({wired, set}));
    EXPECT_TRUE(g.List(7).empty());
}

TEST(ControlFiling, ADeletedControlLeavesItsList) {
    Graph g;
    TestControl* a = g.AddControl(7);
    // Made without the graph's help so that the test can delete it itself. The container pointer
    // therefore has to be set by hand.
    auto* b = new TestControl();
    b->controller_id = 7;
    b->container = g.root.get();
    TestControl* c = g.AddControl(7);
    g.root->AddControl(a);
    g.root->AddControl(b);
    // c is filed after b, which puts b in the middle: its removal must join a to c, not just
    // shorten the list at one end.
    g.root->AddControl(c);
    delete b;
    EXPECT_EQ(g.List(7), (std::vector<ug_control*>{a, c}));
}

// ------------------------------------------------------------- dispatch

TEST(ControlDispatch, ControllerValuesArriveAtTheirSampleTime) {
    Graph g;
    TestControl* control = g.AddControl(7);
    g.Start();
    g.Run(2);  // the control has gone to sleep
    ASSERT_FALSE(control->IsInRunList());
    const int32_t t0 = g.master.clock;
    // The arguments are time, controller, current RPN, current NRPN and value, with -1 for no
    // current number. Both events fall in one block, so the sleeping control has to be woken and
    // then run at samples 17 and 40 separately.
    g.root->DispatchController(t0 + 17, 7, -1, -1, 0.25f);
    g.root->DispatchController(t0 + 40, 7, -1, -1, 1.0f);
    g.Run();
    ASSERT_EQ(control->controllers.size(), 2u);
    EXPECT_EQ(control->controllers[0].time, t0 + 17);
    EXPECT_EQ(control->controllers[0].value, 0.25f);
    EXPECT_EQ(control->controllers[1].time, t0 + 40);
    EXPECT_EQ(control->controllers[1].value, 1.0f);
}

// Each row is one control and one message. A control with id 99 compares its number with the NRPN
// and one with id 101 compares it with the RPN; other ids ignore both numbers.
TEST(ControlDispatch, NrpnAndRpnControlsReactOnlyWhileTheirNumberIsCurrent) {
    struct Case {
        int16_t id;
        int16_t number;
        int32_t controller;
        int32_t rpn;
        int32_t nrpn;
        bool receives;
    };
    // For example, id 99 with number 5 takes controller 6 while the NRPN is 5, but not while it is
    // 6 or while only the RPN is 5. Controller 99 itself does not reach it, as it is filed under
    // 6. Controllers 128 and -1 have no list and must be ignored.
    const Case cases[] = {
        {99, 5, 6, -1, 5, true},      {99, 5, 6, -1, 6, false},   {99, 5, 6, 5, -1, false},
        {99, 300, 6, -1, 300, true},  {101, 5, 6, 5, -1, true},   {101, 5, 6, -1, 5, false},
        {101, 5, 6, 4, 5, false},     {6, 0, 6, -1, 77, true},    {7, 0, 7, 3, 3, true},
        {7, 0, 6, -1, -1, false},     {99, 5, 99, -1, 5, false},  {7, 0, 128, -1, -1, false},
        {7, 0, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " number " << c.number << " controller " << c.controller
                                        << " rpn " << c.rpn << " nrpn " << c.nrpn);
        Graph g;
        TestControl* control = g.AddControl(c.id, c.number);
        g.Start();
        g.root->DispatchController(g.master.clock, c.controller, c.rpn, c.nrpn, 0.5f);
        g.Run();
        EXPECT_EQ(control->controllers.size(), c.receives ? 1u : 0u);
    }
}

TEST(ControlDispatch, ControlMovedFrom7To99FollowsTheCurrentNrpn) {
    Graph g;
    TestControl* control = g.AddControl(7);
    g.Start();
    control->controller_id = 99;
    control->nrpn = 300;
    // The id and number are both in place before refiling. Of the three messages below, the first
    // looks in list 7, where the control no longer is; the second finds it but has number 301; the
    // third matches 300.
    control->Refile();
    const int32_t t = g.master.clock;
    g.root->DispatchController(t + 1, 7, -1, -1, 0.1f);
    g.root->DispatchController(t + 2, 6, -1, 301, 0.2f);
    g.root->DispatchController(t + 3, 6, -1, 300, 0.3f);
    g.Run();
    ASSERT_EQ(control->controllers.size(), 1u);
    EXPECT_EQ(control->controllers[0].time, t + 3);
    EXPECT_EQ(control->controllers[0].value, 0.3f);
}

// ------------------------------------------------ programs and the panel

TEST(ControlPrograms, ProgramChangeTakesThePatchValueUnlessIgnored) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        Graph g;
        // An id of -1 shows that program changes do not depend on the control being filed for a
        // MIDI controller.
        TestControl* control = g.AddControl(-1);
        control->ignore_program_change = ignore;
        g.Start();
        control->QueueProgramChange(g.master.clock + 3, 4);
        g.Run();
        // The pair {4, false} means program 4 with no sending: a recalled value is taken over
        // without going out as MIDI.
        const std::vector<std::pair<int32_t, bool>> expected =
            ignore ? std::vector<std::pair<int32_t, bool>>{} : std::vector<std::pair<int32_t, bool>>{{4, false}};
        EXPECT_EQ(control->patch_calls, expected);
    }
}

TEST(ControlNotify, PanelChangesTakeThePatchValueAndOnlyCode1SendsMidi) {
    struct Case {
        int32_t code;
        bool automator;
        std::vector<std::pair<int32_t, bool>> patch_calls;
        bool sends;
    };
    // In the logged calls, -1 takes the place of a program number. Code 1 asks for sending even
    // without an automator, in which case nothing goes out; code 2 takes the value silently; code
    // 6 must leave the patch value alone.
    const Case cases[] = {
        {1, true, {{-1, true}}, true},
        {2, true, {{-1, false}}, false},
        {1, false, {{-1, true}}, false},
        {6, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.automator ? " with" : " without") << " automator");
        // Declared before the graph because the container keeps its bare address: locals are
        // destroyed in reverse order, so the automator outlives the container.
        FakeAutomatorOut automator;
        Graph g;
        if (c.automator) g.root->midi_automator_out = &automator;
        TestControl* control = g.AddControl(99, 300);
        control->value = 0.75f;
        g.Start();
        g.Run(2);
        const int32_t t = g.master.clock + 11;
        ASSERT_TRUE(control->PostEvent(t, UET_UI_NOTIFY, c.code, 0, nullptr, true));
        g.Run();
        EXPECT_EQ(control->patch_calls, c.patch_calls);
        // The message carries the time of the event, not the start of the block, and the control's
        // own id 99 with its number 300, although it is filed under 6.
        const std::vector<FakeAutomatorOut::Sent> expected =
            c.sends ? std::vector<FakeAutomatorOut::Sent>{{t, 99, 300, 0.75f}} : std::vector<FakeAutomatorOut::Sent>{};
        EXPECT_EQ(automator.sent, expected);
        g.root.reset();
    }
}

TEST(ControlMidiOut, SendAllControlValuesGoesListByListInFilingOrder) {
    FakeAutomatorOut automator;
    Graph g;
    TestControl* c10 = g.AddControl(10);
    TestControl* c7a = g.AddControl(7);
    TestControl* nrpn = g.AddControl(99, 300);
    TestControl* c7b = g.AddControl(7);
    g.AddControl(-1)->value = 0.9f;  // not filed: not sent
    c10->value = 0.1f;
    c7a->value = 0.2f;
    nrpn->value = 0.3f;
    c7b->value = 0.4f;
    g.Start();
    // Filing again in a known order makes the two controls of list 7 comparable, c7a before c7b.
    for (ug_control* m : {c10, c7a, nrpn, c7b}) g.root->AddControl(m);

    g.root->SendAllControlValues(50);  // no automator: nothing happens
    g.root->midi_automator_out = &automator;
    g.root->SendAllControlValues(60);
    // Lists are walked upwards: 6 gives the NRPN control, 7 gives c7a and c7b, and 10 comes last
    // although it was filed first. Every entry has the time handed in.
    const std::vector<FakeAutomatorOut::Sent> expected = {
        {60, 99, 300, 0.3f}, {60, 7, 0, 0.2f}, {60, 7, 0, 0.4f}, {60, 10, 0, 0.1f}};
    EXPECT_EQ(automator.sent, expected);

    automator.sent.clear();
    // A single control sends with its own clock, as no time is passed in.
    c7b->SendValueToMidi();
    EXPECT_EQ(automator.sent, (std::vector<FakeAutomatorOut::Sent>{{c7b->clock, 7, 0, 0.4f}}));
    g.root.reset();
}

TEST(ControlAudioThread, DispatchRefilingAndSendingAllocateNothing) {
    FakeAutomatorOut automator;
    // The fake's own log must not allocate inside the window, or the count would blame the engine
    // for it.
    automator.sent.reserve(16);
    Graph g;
    g.root->midi_automator_out = &automator;
    TestControl* a = g.AddControl(7);
    TestControl* b = g.AddControl(99, 5);
    g.Start();
    // These blocks run outside the window, so that opening and the first blocks are not counted.
    g.Run(2);
    int64_t allocations = 0;
    {
        alloc_counter::AllocationWindow window;
        g.root->DispatchController(g.master.clock + 3, 7, -1, -1, 0.5f);
        g.root->DispatchController(g.master.clock + 4, 6, -1, 5, 0.25f);
        // The message for controller 7 is already queued when the control moves to 101. It still
        // arrives, as the count of 1 below shows: the receiver is chosen when the message is
        // dispatched, not when it falls due.
        a->controller_id = 101;
        a->Refile();
        g.root->SendAllControlValues(g.master.clock);
        g.Run();
        // Read while the window is still open, into a variable outside its scope, so the checks
        // below can allocate freely.
        allocations = window.Allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(a->controllers.size(), 1u);
    EXPECT_EQ(b->controllers.size(), 1u);
    // Both controls are in list 6 by the time the values are sent, giving two messages. The
    // controller values that arrive in the block add none, so they are not sent out again.
    EXPECT_EQ(automator.sent.size(), 2u);
    g.root.reset();
}

}  // namespace
