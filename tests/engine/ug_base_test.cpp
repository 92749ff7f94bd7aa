/*
 * Runs small modules under a WqAudioMaster and checks when their events are handled, when they
 * leave and rejoin the run list, and how they open, pass on polyphony, clone and find their voice.
 * A timing case prepares its modules, wires their plugs, calls Start and then moves time forward
 * with ProcessBlock. Posted times are absolute samples, while a routine's start is an offset
 * within the current sub-block. Results are read from what the modules record about themselves.
 * Where a test has a master, it is declared before the modules, so they are destroyed first.
 */
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace core_test;

// Records the routine's calls as (start, count) pairs.
class Chunks : public ug_base {
public:
    Chunks() { SetRoutine(&Chunks::Run); }
    ug_base* Create() override { return new Chunks; }
    void Run(int start, int count) { calls.push_back({start, count}); }
    // Logs the time the event carries when it is handled, which for a late event is the module's
    // position and not the time it was created with. The base class still gets the event
    // afterwards.
    void HandleEvent(ug_event* e) override {
        handled.push_back(e->time);
        ug_base::HandleEvent(e);
    }
    // The defaulted comparison lets whole call lists be compared at once. A start counts from the
    // beginning of its sub-block, so it returns to 0 with each new one.
    struct Call {
        int start, count;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::vector<int32_t> handled;
};

// In the log, kind 2 is the MIDI event and kind 0 the change of A. The MIDI event keeps its place
// at the head of the queue, yet the 0.5 that belongs to the later entry is already in A when it is
// handled.
TEST(Process, AtOneTimeValuesArriveBeforeAnyEventIsHandled) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    FloatSource src;
    Probe sink;
    Prepare(master, &src, 4);
    Prepare(master, &sink, 0);
    ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    Start(master, {&src, &sink});
    master.ProcessBlock(64);
    // Drops the entries logged in the first block, so that the two events at sample 80 are the
    // whole log.
    sink.log.clear();

    // A MIDI event queued before a state change of A at the same time:
    // when the MIDI event is handled, A already holds its new value.
    sink.QueueMidiEvent(80, 0x90, sink.GetPlug(2));
    // The member is written first and SetState then announces it; the announcement carries the
    // time 80, which is 16 samples into the second block.
    src.value = 0.5f;
    src.GetPlug(0)->SetState(80, ST_STATIC);
    master.ProcessBlock(64);
    ASSERT_EQ(sink.log.size(), 2u);
    EXPECT_EQ(sink.log[0].kind, 2);
    EXPECT_EQ(sink.log[0].time, 80);
    EXPECT_EQ(sink.log[0].a, 0.5f);
    EXPECT_EQ(sink.log[1].kind, 0);
}

// A sub-block covers its start but not its end: the first one is samples 0 to 63, so an event at
// 64 belongs to the second.
TEST(Process, AnEventAtTheSubBlockEndWaitsForTheNextSubBlock) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Chunks m;
    Prepare(master, &m);
    Start(master, {&m});
    m.PostEvent(64, UET_MIDI, 0, 0, nullptr, true);
    m.PostEvent(70, UET_MIDI, 0, 0, nullptr, true);
    master.ProcessBlock(64);
    EXPECT_EQ(m.calls, (std::vector<Chunks::Call>{{0, 64}}));
    EXPECT_TRUE(m.handled.empty());
    master.ProcessBlock(64);
    EXPECT_EQ(m.handled, (std::vector<int32_t>{64, 70}));
    // The event at 64 falls on offset 0 and causes no empty call. The one at 70 splits the
    // sub-block at 70 - 64 = 6, leaving 64 - 6 = 58 samples for the last call.
    EXPECT_EQ(m.calls, (std::vector<Chunks::Call>{{0, 64}, {0, 6}, {6, 58}}));
    EXPECT_EQ(m.clock, 128);
}

TEST(Process, AnEventBeforeTheClockIsHandledAtOnce) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Chunks m;
    Prepare(master, &m);
    Start(master, {&m});
    master.ProcessBlock(64);
    // Puts the event straight into the module's list with time 10, although the module's clock
    // already stands at 64.
    m.events.InsertSorted(master.GetEventPool().Allocate(10, UET_MIDI, 0, 0, nullptr));
    master.ProcessBlock(64);
    // The late event is handled at 64, the clock's position, before the routine runs, so the block
    // stays in one piece and the clock still ends at 128.
    EXPECT_EQ(m.handled, (std::vector<int32_t>{64}));
    EXPECT_EQ(m.calls.back(), (Chunks::Call{0, 64}));
    EXPECT_EQ(m.clock, 128);
}

TEST(Process, ScheduledRoutinesRunAtTheirSample) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Probe p;
    Prepare(master, &p);
    Start(master, {&p});
    // Scheduled in reverse order on purpose: the calls must come out by time. Sample 3 lies in the
    // first 64 samples and sample 100 in the second.
    p.ScheduleCall(100, &Probe::Tick);
    p.ScheduleCall(3, &Probe::Tick);
    master.ProcessBlock(256);
    std::vector<int32_t> ticks;
    for (const auto& e : p.log) {
        if (e.kind == 4) ticks.push_back(e.time);
    }
    EXPECT_EQ(ticks, (std::vector<int32_t>{3, 100}));
}

// The step lands on its exact sample whatever the host's block sizes.
TEST(Process, AnEventTakesEffectAtItsSampleForAnyHostBlockSize) {
    struct Case {
        int32_t host_block;  // sets the sub-block size
        int32_t call_size;   // samples the host passes per call
    };
    // Some calls are smaller than the announced host block and some sizes are no multiple of 64,
    // so sub-blocks and host calls end at different samples.
    const Case cases[] = {{64, 64}, {100, 100}, {512, 512}, {512, 64}, {512, 100}, {441, 100}, {100, 37}};
    for (const Case& c : cases) {
        for (int32_t k : {0, 37, 63, 64, 127, 128, 300, 555}) {
            SCOPED_TRACE(testing::Message() << "host " << c.host_block << " call " << c.call_size << " k " << k);
            WqAudioMaster master;
            master.UpdateBlockSize(c.host_block);
            StepSource src;
            // The recorder needs more room than the 1024 samples examined, because the last call
            // may overshoot: eleven calls of 100 make 1100 samples.
            Recorder rec(2048);
            // The source has the higher sort order, 4 against 0, and must run before the recorder,
            // which reads the source's block in place; otherwise the step would show up late.
            Prepare(master, &src, 4);
            Prepare(master, &rec, 0);
            ug_base::ConnectPlugs(src.GetPlug(0), rec.GetPlug(0));
            Start(master, {&src, &rec});
            src.PostEvent(k, kSetLevelEvent, 1, 0, nullptr, true);
            for (int32_t done = 0; done < 1024; done += c.call_size) master.ProcessBlock(c.call_size);
            // Stays -1 if the step never arrives, which matches no k. Until the event the output
            // is 0, so the first non-zero sample is where the step landed.
            int32_t first_changed = -1;
            for (int32_t i = 0; i < 1024; ++i) {
                if (rec.samples[static_cast<size_t>(i)] != 0.0f) {
                    first_changed = i;
                    break;
                }
            }
            EXPECT_EQ(first_changed, k);
            EXPECT_EQ(rec.samples[1023], 1.0f);
        }
    }
}

// A suspended module differs from one put to sleep with Sleep(): it has left the run list, but
// posting an event is enough to put it back, before any further block is processed.
TEST(RunList, ASleepingRoutineLeavesTheListAndAnEventBringsItBack) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Sleeper s;
    Prepare(master, &s);
    Start(master, {&s});
    master.ProcessBlock(64);
    EXPECT_TRUE(s.suspended);
    EXPECT_FALSE(s.IsInRunList());
    const int32_t calls = s.calls;
    master.ProcessBlock(128);
    EXPECT_EQ(s.calls, calls);  // costs nothing while suspended

    // The engine has processed 64 + 128 = 192 samples by now, so this event lies 8 samples ahead.
    // The module's clock has to jump to 192 for the event to keep its own time.
    s.PostEvent(200, UET_MIDI, 0, 0, nullptr, true);
    EXPECT_TRUE(s.IsInRunList());
    EXPECT_FALSE(s.suspended);
    EXPECT_EQ(s.clock, master.clock);  // it resumes at the engine's position
    master.ProcessBlock(64);
    EXPECT_EQ(s.handled_times, (std::vector<int32_t>{200}));
    EXPECT_TRUE(s.suspended);
}

// After Sleep() events are still queued but do not bring the module back; only Wake() does. This
// holds for state changes arriving over a wire as well as for posted events.
TEST(RunList, ASleepingModuleIsNotWokenByEvents) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    FloatSource src;
    Sleeper s;
    Prepare(master, &src, 4);
    Prepare(master, &s, 0);
    // The added input becomes plug 0. Its storage is allocated before the wire is made, because
    // connecting copies the source's value into it.
    s.AppendPlug(new UPlug(&s, DR_IN, DT_FLOAT));
    s.AllocatePlugStorage();
    ug_base::ConnectPlugs(src.GetPlug(0), s.GetPlug(0));
    Start(master, {&s});
    master.ProcessBlock(64);
    s.Sleep();
    EXPECT_TRUE(s.flags & UGF_SLEEPING);
    src.GetPlug(0)->SetState(70, ST_STATIC);
    s.PostEvent(71, UET_MIDI, 0, 0, nullptr, true);
    EXPECT_FALSE(s.IsInRunList());
    master.ProcessBlock(64);
    EXPECT_TRUE(s.handled_times.size() == 1u);  // only the initial value, before the sleep

    // The engine is at 128 when the module wakes, so the events of 70 and 71 are both late and are
    // handled at 128.
    s.Wake();
    EXPECT_FALSE(s.flags & UGF_SLEEPING);
    EXPECT_TRUE(s.IsInRunList());
    master.ProcessBlock(64);
    // Both waited; they are handled at the engine's position on waking.
    ASSERT_EQ(s.handled_times.size(), 3u);
    EXPECT_EQ(s.handled_times[1], 128);
    EXPECT_EQ(s.handled_times[2], 128);
}

// UGF_NEVER_SLEEPS makes Sleep() do nothing: the module neither leaves the run list nor gets the
// sleeping flag.
TEST(RunList, SleepOnANeverSleepingModuleKeepsItRunning) {
    WqAudioMaster master;
    Chunks m;
    Prepare(master, &m);
    m.flags |= UGF_NEVER_SLEEPS;
    Start(master, {&m});
    m.Sleep();
    EXPECT_TRUE(m.IsInRunList());
    EXPECT_FALSE(m.flags & UGF_SLEEPING);
}

TEST(RunList, WakeRestoresTheStaticCountdown) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Chunks m;
    Prepare(master, &m);
    Start(master, {&m});
    // A countdown that was still going starts again from the full 64 on waking and does not resume
    // at 5. One that had reached 0 stays there.
    m.static_countdown = 5;
    m.Sleep();
    m.Wake();
    EXPECT_EQ(m.static_countdown, 64);
    m.static_countdown = 0;
    m.Sleep();
    m.Wake();
    EXPECT_EQ(m.static_countdown, 0);
}

TEST(UgBase, ModulesWithoutADocumentAreNamedByTheirClass) {
    Sleeper s;
    EXPECT_EQ(s.GetModuleName(), "core_test::Sleeper");
}

TEST(UgBase, ShowMessageSendsTheNamedTextAsAMessageBox) {
    FakeHost host;
    WqAudioMaster master(&host);
    Sleeper s;
    // The master alone is enough here: the message reaches the host's queue through it, and the
    // module needs no plugs.
    s.master = &master;
    s.ShowMessage("trouble", 0x30);
    my_msg_que_input_stream in(&host.queue);
    // The fields must be read in the order they were written: the handle, the message id, the text
    // with the module's name in front, then the box's flags.
    EXPECT_EQ(in.ReadInt(), 77);
    EXPECT_EQ(static_cast<uint32_t>(in.ReadInt()), kMsgMessageBox);
    CString text;
    ASSERT_TRUE(in.ReadString(text));
    EXPECT_EQ(text, "core_test::Sleeper : trouble");
    EXPECT_EQ(in.ReadInt(), 0x30);
}

TEST(UgBase, OpenBindsAudioSlotsAndSendsInitialValues) {
    WqAudioMaster master;
    FloatSource src;
    Probe sink;
    StepSource step;
    Prepare(master, &src, 8);
    Prepare(master, &sink, 0);
    Prepare(master, &step, 4);
    src.value = 3.0f;
    src.ivalue = 9;
    ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    ug_base::ConnectPlugs(src.GetPlug(1), sink.GetPlug(1));
    src.value = 4.0f;  // changed after the wire was made
    // Opening points step.out at its plug's block and hands the sources' current values to the
    // sink. That is why a and b are right before any block has run, and a is 4 and not the 3 it
    // had when the wire was made.
    Start(master, {&src, &sink, &step});
    EXPECT_EQ(step.out, step.GetPlug(0)->GetSamplePointer());
    EXPECT_TRUE(sink.flags & UGF_OPEN);
    EXPECT_EQ(sink.a, 4.0f);
    EXPECT_EQ(sink.b, 9);
    master.ProcessBlock(16);
    // One entry for each of the two wired inputs; the unconnected MIDI input adds none.
    ASSERT_EQ(sink.log.size(), 2u);
    EXPECT_EQ(sink.log[0].time, 0);
    EXPECT_EQ(sink.log[0].value, ST_STATIC);
    sink.Close();
    EXPECT_FALSE(sink.flags & UGF_OPEN);
}

TEST(UgBase, ParameterEventsSetThePlugAndAnnounceIt) {
    WqAudioMaster master;
    FloatSource src;
    Probe sink;
    Prepare(master, &src, 4);
    Prepare(master, &sink, 0);
    ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    Start(master, {&src, &sink});
    master.ProcessBlock(16);
    sink.log.clear();
    float v = 2.5f;
    int32_t bits;
    // The event's parameter is an integer, so the float travels as its bit pattern. Converting the
    // number instead would turn 2.5 into 2.
    std::memcpy(&bits, &v, 4);
    src.PostEvent(20, UET_PARAMETER_SET, 0, bits, nullptr, true);
    master.ProcessBlock(16);
    EXPECT_EQ(src.value, 2.5f);
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(sink.log[0].time, 20);
    EXPECT_EQ(sink.log[0].a, 2.5f);
}

// The marks are set in two walks along the wires, and ResolvePolyphony comes after both, since it
// turns the marks into UGF_POLYPHONIC.
TEST(UgBase, PolyphonyMarksFollowTheWires) {
    WqAudioMaster master;
    StepSource a;
    Recorder b;
    Prepare(master, &a);
    Prepare(master, &b);
    ug_base::ConnectPlugs(a.GetPlug(0), b.GetPlug(0));
    a.MarkPolyDownstream();
    EXPECT_TRUE(a.flags & UGF_DOWNSTREAM_MARK);
    EXPECT_TRUE(b.flags & UGF_DOWNSTREAM_MARK);
    EXPECT_TRUE(b.GetPlug(0)->plug_flags & UPF_POLY_MARK);
    // The input must be flagged as letting polyphony pass before the module counts as having a
    // polyphonic input.
    b.GetPlug(0)->plug_flags |= UPF_POLY_PASSES;
    EXPECT_TRUE(b.HasPolyphonicInput());
    b.MarkPolyUpstream();
    EXPECT_TRUE(a.flags & UGF_UPSTREAM_MARK);
    a.ResolvePolyphony();
    b.ResolvePolyphony();
    EXPECT_TRUE(a.flags & UGF_POLYPHONIC);
    EXPECT_TRUE(b.flags & UGF_POLYPHONIC);

    a.PropagateVoiceDown(3);
    EXPECT_EQ(a.voice_id, 3);
    EXPECT_EQ(b.voice_id, 3);
    b.PropagateVoiceUp(4);  // a module of two voices belongs to voice 0
    EXPECT_EQ(b.voice_id, 0);
    EXPECT_EQ(a.voice_id, 0);
}

TEST(UgBase, CloneCopiesTheModuleAndItsExtraPlugs) {
    WqAudioMaster master;
    Probe proto;
    Prepare(master, &proto, 12);
    proto.AppendPlug(new UPlug(&proto, DR_OUT, DT_AUDIO));
    // The appended output came after Prepare had handled the described plugs, so it needs this
    // second pass to get its block.
    proto.PrepareAudioPlugs();
    // Of these three flags only UGF_POLYPHONIC reaches the clone. It starts neither open nor
    // sleeping, and gains UGF_CLONE.
    proto.flags |= UGF_POLYPHONIC | UGF_OPEN | UGF_SLEEPING;
    ug_base* clone = proto.Clone(nullptr);
    EXPECT_EQ(proto.next_clone, clone);
    EXPECT_EQ(clone->GetPlugCount(), 4);
    EXPECT_EQ(clone->GetPlug(3)->datatype, DT_AUDIO);
    EXPECT_NE(clone->GetPlug(3)->GetBlock(), nullptr);
    EXPECT_EQ(clone->sort_order, 12);
    EXPECT_EQ(clone->flags, UGF_POLYPHONIC | UGF_CLONE);
    // The clone's plug must point at the clone's own member; pointing at the prototype's would
    // make both voices share one value.
    EXPECT_EQ(clone->GetPlug(0)->data, &static_cast<Probe*>(clone)->a);
    delete clone;
}

// A by-reference input's storage: it lists its sources.
class SourceList : public by_ref_storage {
public:
    void OnSourceConnected(UPlug* s) override { sources.push_back(s); }
    void OnSourceDisconnected(UPlug* s) override { std::erase(sources, s); }
    std::vector<UPlug*> sources;
};

class Collector : public ug_base {
public:
    ug_base* Create() override { return new Collector; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        // PF_BY_REFERENCE lets the input take several sources: it has no block of its own, and the
        // list is told of each connection instead.
        d.Add(InterfaceObject(static_cast<by_ref_storage*>(&list), PlugMemberType::FloatInputArray, "In", DR_IN,
                              DT_AUDIO, "0", "", PF_BY_REFERENCE, "", nullptr));
    }
    SourceList list;
};

class MapLookup : public ug_clone_lookup {
public:
    // Modules other than the prototype map to themselves, so the clone is wired to the same
    // neighbours as its prototype.
    ug_base* Lookup(ug_base* m) const override { return m == prototype ? clone : m; }
    ug_base* prototype = nullptr;
    ug_base* clone = nullptr;
};

TEST(UgBase, AClonedModuleIsWiredLikeItsPrototype) {
    WqAudioMaster master;
    StepSource source;
    Recorder poly;  // the prototype: fed by source, feeding collector
    Collector collector;
    Prepare(master, &source);
    Prepare(master, &poly);
    Prepare(master, &collector);
    poly.AppendPlug(new UPlug(&poly, DR_OUT, DT_AUDIO));
    poly.PrepareAudioPlugs();
    poly.flags |= UGF_POLYPHONIC;
    ug_base::ConnectPlugs(source.GetPlug(0), poly.GetPlug(0));
    ug_base::ConnectPlugs(poly.GetPlug(1), collector.GetPlug(0));
    EXPECT_TRUE(collector.GetPlug(0)->IsByReference());
    EXPECT_EQ(collector.GetPlug(0)->GetBlock(), nullptr);

    ug_base* clone = poly.Clone(nullptr);
    MapLookup lookup;
    lookup.prototype = &poly;
    lookup.clone = clone;
    // Clone made the module and its plugs; this step gives it the wires, following those of the
    // prototype and asking the lookup which module stands at the other end.
    clone->ConnectLikeOriginal(&poly, &lookup);
    // The shared source feeds the clone too; the clone feeds the same
    // collecting input, which now holds both voices.
    EXPECT_EQ(clone->GetPlug(0)->connections.GetHead()->from, source.GetPlug(0));
    EXPECT_EQ(collector.list.sources, (std::vector<UPlug*>{poly.GetPlug(1), clone->GetPlug(1)}));
    // Deleting the clone also removes its wires, so the collector is told and only the prototype's
    // output remains listed.
    delete clone;
    EXPECT_EQ(collector.list.sources, (std::vector<UPlug*>{poly.GetPlug(1)}));
}

TEST(UgBase, AModuleFindsItsVoiceInItsContainer) {
    WqAudioMaster master;
    ug_container root;
    root.master = &master;
    auto* m = new Sleeper;
    Prepare(master, m);
    root.AdoptModule(m);
    EXPECT_EQ(m->GetVoice(), nullptr);  // no voice assigned yet
    // voice_id is an index into the container's voices: 0 finds one, while 5 is past the end and
    // gives null, as does having no container.
    m->voice_id = 0;
    EXPECT_EQ(m->GetVoice(), root.VoiceList::GetVoice(0));
    m->voice_id = 5;
    EXPECT_EQ(m->GetVoice(), nullptr);
    Sleeper alone;
    EXPECT_EQ(alone.GetVoice(), nullptr);
}

TEST(UgBase, AnAudioOutputDefaultFillsItsBlockAndIsAnnounced) {
    WqAudioMaster master;
    StepSource s;
    Recorder r;
    Prepare(master, &s, 4);
    Prepare(master, &r, 0);
    ug_base::ConnectPlugs(s.GetPlug(0), r.GetPlug(0));
    Start(master, {&s, &r}, false);
    // Clears what opening left in the queue, so that the count below is of the default's
    // announcement alone.
    r.DeleteAllEvents();
    s.GetPlug(0)->SetDefaultFromText("-2.5");
    // The text is in volts and a sample is a tenth of that: -2.5 becomes -0.25, from the first
    // sample of the block to the last.
    EXPECT_FLOAT_EQ(s.out[0], -0.25f);
    EXPECT_FLOAT_EQ(s.out[master.GetBlockSize() - 1], -0.25f);
    // Announced through notify (1, 0), at once as the engine is not running.
    EXPECT_FALSE(s.GetPlug(0)->plug_flags & UPF_DEFAULT_PENDING);
    EXPECT_EQ(r.events.GetCount(), 1);
}

TEST(UgBase, DescribeAndDeleteListsThePlugs) {
    InterfaceObjectArray plugs;
    // The function deletes the Probe once its plugs are described, so the pointer is not kept
    // here.
    DescribeAndDeleteDspObject(new Probe, plugs);
    ASSERT_EQ(plugs.GetSize(), 3);
    EXPECT_EQ(plugs[2].GetName(), "MIDI In");
}

}  // namespace
