/*
 * Drives WqAudioMaster directly with small hand-wired graphs and checks its timing sample by
 * sample. A host block is cut into pieces on a fixed sub-block grid, and the run list is walked
 * for each piece in descending sort order, so a module's place decides whether a wake-up takes
 * effect at once or one sub-block later. Messages queued between blocks raise a service request
 * and are handled when the next block starts. Modules go through Prepare, are wired, and are then
 * handed to Start before the first ProcessBlock. The last tests count heap allocations while a
 * mixed graph runs.
 */
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace core_test;

TEST(UpdateBlockSize, PicksTheSubBlockNearest96) {
    struct Case {
        int32_t host, sub;
    };
    // Each positive host size here is a whole multiple of its expected sub-block: 441 is 7 * 63,
    // 480 is 5 * 96, and the prime 191 stays whole. Sizes of zero and below are held at 1.
    const Case cases[] = {{512, 128}, {441, 63}, {100, 100}, {480, 96},  {190, 95},  {191, 191}, {1024, 128},
                          {2048, 128}, {4096, 128}, {64, 64},  {96, 96},  {1, 1},     {95, 95},   {256, 128},
                          {130, 130}, {240, 120}, {0, 1},     {-5, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(WqAudioMaster::ComputeSubBlockSize(c.host), c.sub) << c.host;
        // The static calculation and a real master must agree, so both are checked against the
        // same expected value.
        WqAudioMaster master;
        master.UpdateBlockSize(c.host);
        EXPECT_EQ(master.GetBlockSize(), c.sub) << c.host;
    }
}

// Records the length of every piece it is asked to process.
class PieceRecorder : public ug_base {
public:
    ug_base* Create() override { return new PieceRecorder; }
    // Notes the piece and the grid cell it lies in before passing the work on, so one call from
    // the master gives one entry in each vector.
    void Process(int n) override {
        pieces.push_back(n);
        boundaries.push_back(master->GetGridBoundary());
        ug_base::Process(n);
    }
    std::vector<int> pieces;
    std::vector<int32_t> boundaries;
};

// The cells are 128 samples long and their edges stay at multiples of 128 of the running clock,
// wherever the host blocks happen to begin.
TEST(ProcessBlock, CutsHostBlocksOnAFixedGrid) {
    WqAudioMaster master;
    master.UpdateBlockSize(512);
    ASSERT_EQ(master.GetBlockSize(), 128);
    PieceRecorder m;
    Prepare(master, &m);
    Start(master, {&m});
    master.ProcessBlock(100);
    EXPECT_EQ(m.pieces, (std::vector<int>{100}));
    m.pieces.clear();
    master.ProcessBlock(100);
    // This block starts at clock 100, so 28 samples reach the edge at 128 and 72 remain, ending at
    // 200.
    EXPECT_EQ(m.pieces, (std::vector<int>{28, 72}));
    m.pieces.clear();
    master.ProcessBlock(100);
    // From 200 it is 56 samples to the edge at 256. The last 44 belong to the cell beginning
    // there, which is the boundary checked next.
    EXPECT_EQ(m.pieces, (std::vector<int>{56, 44}));
    EXPECT_EQ(m.boundaries.back(), 256);
    m.pieces.clear();
    master.ProcessBlock(300);  // rest of the cell, whole cells, the rest
    // From 300: 84 samples to 384, the full cell to 512, then 88 up to 600.
    EXPECT_EQ(m.pieces, (std::vector<int>{84, 128, 88}));
    // Only the pieces were cleared between blocks, so this loop covers the boundaries of all four
    // host blocks.
    for (int32_t b : m.boundaries) EXPECT_EQ(b % 128, 0);
    EXPECT_EQ(master.clock, 600);
}

TEST(ProcessBlock, AnAlignedBlockOfTheSubBlockSizeRunsOnePiece) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    PieceRecorder m;
    Prepare(master, &m);
    Start(master, {&m});
    for (int i = 0; i < 3; ++i) master.ProcessBlock(64);
    EXPECT_EQ(m.pieces, (std::vector<int>{64, 64, 64}));
    // A piece that starts on the grid has its own start as its boundary.
    EXPECT_EQ(m.boundaries, (std::vector<int32_t>{0, 64, 128}));
}

TEST(ProcessBlock, ASubBlockSizeOfZeroCannotStopTheLoop) {
    WqAudioMaster master;
    // A host size of 0 yields a sub-block of 1, so the three samples below are worked through one
    // by one and the loop still advances.
    master.UpdateBlockSize(0);
    PieceRecorder m;
    Prepare(master, &m);
    Start(master, {&m});
    master.ProcessBlock(3);
    EXPECT_EQ(m.pieces, (std::vector<int>{1, 1, 1}));
    master.ProcessBlock(0);
    EXPECT_EQ(master.clock, 3);
}

// The sub-block size belongs to each master. Eight rounds bring one clock to 512 and the other to
// 4096, and neither graph may pick up the other's size.
TEST(ProcessBlock, TwoEnginesWithDifferentSubBlocksRunSideBySide) {
    WqAudioMaster small, large;
    small.UpdateBlockSize(64);
    large.UpdateBlockSize(512);
    StepSource s1, s2;
    Recorder r1(4096), r2(4096);
    Prepare(small, &s1, 4);
    Prepare(small, &r1, 0);
    Prepare(large, &s2, 4);
    Prepare(large, &r2, 0);
    ug_base::ConnectPlugs(s1.GetPlug(0), r1.GetPlug(0));
    ug_base::ConnectPlugs(s2.GetPlug(0), r2.GetPlug(0));
    // The plug buffers already have their own master's sub-block size before either engine is
    // started.
    EXPECT_EQ(s1.GetPlug(0)->GetBlock()->GetBlockSize(), 64);
    EXPECT_EQ(s2.GetPlug(0)->GetBlock()->GetBlockSize(), 128);
    Start(small, {&s1, &r1});
    Start(large, {&s2, &r2});
    s1.PostEvent(100, kSetLevelEvent, 1, 0, nullptr, true);
    // Sample 300 lies 44 samples into the cell that starts at 256, so the step must appear inside
    // a piece and not at its edge.
    s2.PostEvent(300, kSetLevelEvent, 2, 0, nullptr, true);
    for (int i = 0; i < 8; ++i) {
        small.ProcessBlock(64);
        large.ProcessBlock(512);
    }
    EXPECT_EQ(r1.samples[99], 0.0f);
    EXPECT_EQ(r1.samples[100], 1.0f);
    EXPECT_EQ(r1.samples[511], 1.0f);
    EXPECT_EQ(r2.samples[299], 0.0f);
    EXPECT_EQ(r2.samples[300], 2.0f);
    EXPECT_EQ(r2.samples[4095], 2.0f);
    EXPECT_EQ(s1.GetBlockSize(), 64);
    EXPECT_EQ(s2.GetBlockSize(), 128);
}

TEST(RunList, KeepsDescendingSortOrderWithNewcomersLastAmongEquals) {
    WqAudioMaster master;
    Sleeper a, b, c, d;
    a.sort_order = 8;
    b.sort_order = 4;
    c.sort_order = 4;
    d.sort_order = 12;
    for (Sleeper* s : {&a, &b, &c, &d}) {
        s->master = &master;
        master.InsertRunList(s);
    }
    std::vector<EventProcessor*> order;
    for (EventProcessor* p = master.GetRunListHead(); p != nullptr; p = p->run_next) order.push_back(p);
    // Inserted with orders 8, 4, 4 and 12. The two equal ones keep their order of insertion, b
    // before c.
    EXPECT_EQ(order, (std::vector<EventProcessor*>{&d, &a, &b, &c}));
    master.RemoveRunList(&a);
    master.RemoveRunList(&a);  // twice is harmless
    order.clear();
    for (EventProcessor* p = master.GetRunListHead(); p != nullptr; p = p->run_next) order.push_back(p);
    EXPECT_EQ(order, (std::vector<EventProcessor*>{&d, &b, &c}));
    // The sleepers are declared after the master and so are destroyed before it. Unlinking them
    // first leaves no pointers to them in its list.
    master.RemoveRunList(&b);
    master.RemoveRunList(&c);
    master.RemoveRunList(&d);
}

// Wakes another module while it processes.
class Waker : public ug_base {
public:
    Waker() { SetRoutine(&Waker::Run); }
    ug_base* Create() override { return new Waker; }
    void Run(int, int count) {
        // The comparison uses the clock at the moment the routine is called, so wake_at has to be
        // the start of a processed stretch, such as 64 with blocks of 64. The default of -1
        // matches no clock from 0 upwards.
        if (target != nullptr && clock == wake_at) target->PostEvent(clock + 5, UET_MIDI, 0, 0, nullptr, true);
        (void)count;
    }
    ug_base* target = nullptr;
    int32_t wake_at = -1;
};

TEST(RunList, AProcessorWokenByAnUpstreamOneRunsInTheSameSubBlock) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Waker w;
    Sleeper s;
    // With 8 against 0 the waker comes first in the run list, so the walk has yet to reach the
    // sleeper when the event is posted.
    Prepare(master, &w, 8);
    Prepare(master, &s, 0);
    Start(master, {&w, &s});
    master.ProcessBlock(64);
    ASSERT_TRUE(s.suspended);
    w.target = &s;
    w.wake_at = 64;
    master.ProcessBlock(64);
    // Posted at clock 64 for 64 + 5, and handled at exactly 69 within the same block.
    EXPECT_EQ(s.handled_times, (std::vector<int32_t>{69}));
    EXPECT_EQ(s.clock, 128);
}

TEST(RunList, AProcessorWokenByADownstreamOneWaitsForTheNextSubBlock) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Waker w;
    Sleeper s;
    // The orders are swapped compared with the test above: the sleeper's place now comes before
    // the waker's.
    Prepare(master, &w, 0);
    Prepare(master, &s, 8);
    Start(master, {&w, &s});
    master.ProcessBlock(64);
    ASSERT_TRUE(s.suspended);
    w.target = &s;
    w.wake_at = 64;
    master.ProcessBlock(64);
    // Its turn in this sub-block had passed: it resumes at the next one, where
    // the event (now overdue) acts on the first sample.
    EXPECT_TRUE(s.handled_times.empty());
    // The sleeper's clock already stands at the next sub-block while the event stamped 69 is still
    // in its queue.
    EXPECT_EQ(s.clock, 128);
    ASSERT_FALSE(s.events.IsEmpty());
    master.ProcessBlock(64);
    // The recorded time is 128, when the event was handled, and not its stamp of 69.
    EXPECT_EQ(s.handled_times, (std::vector<int32_t>{128}));
}

TEST(Notify, WithoutARunningEngineItIsHandledAtOnce) {
    WqAudioMaster master;
    Probe p;
    Prepare(master, &p);
    Start(master, {&p}, false);
    p.SendNotify(3, 4);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0].kind, 3);
    // 3 and 4 come back as 3 * 1000 + 4, so a single number shows that both arguments arrived.
    EXPECT_EQ(p.log[0].value, 3004);
}

TEST(Notify, WhileRunningItIsHandledAtTheNextBlocksFirstSample) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    Probe p;
    Prepare(master, &p);
    Start(master, {&p});
    master.ProcessBlock(100);
    p.SendNotify(3, 4);
    EXPECT_TRUE(p.log.empty());
    EXPECT_TRUE(master.IsServiceRequested());
    master.ProcessBlock(50);
    ASSERT_EQ(p.log.size(), 1u);
    // Handling happens at the host block's first sample, 100, even though that lies in the middle
    // of the grid cell from 64 to 128.
    EXPECT_EQ(p.log[0].time, 100);
    EXPECT_EQ(p.log[0].value, 3004);
}

TEST(Notify, AMessageForAnUnknownHandleDropsTheRestOfTheQueue) {
    WqAudioMaster master;
    Probe p;
    Prepare(master, &p);
    Start(master, {&p});
    {
        // This message is queued ahead of a valid one, which is then lost along with it. The later
        // notification shows that the queue still works afterwards.
        my_msg_que_output_stream s(&master.GetGuiQueue(), 12345, kMsgNotify);
        s.WriteInt(int32_t{0});
        s.Send();
    }
    p.SendNotify(1, 2);
    master.ProcessBlock(16);
    EXPECT_TRUE(p.log.empty());
    EXPECT_TRUE(master.GetGuiQueue().IsEmpty());
    p.SendNotify(5, 6);
    master.ProcessBlock(16);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0].value, 5006);
}

TEST(GetTimeInfo, MovesTheHostPositionToTheGridCell) {
    FakeHost host;
    WqAudioMaster master(&host);
    master.UpdateBlockSize(512);  // 128
    master.SetSampleRate(44100.0f);
    host.time_info.samplePos = 1000.0;
    host.time_info.tempo = 120.0;
    host.time_info.ppqPos = 2.0;
    host.time_info.barStartPos = 0.0;
    Start(master, {});
    master.ProcessBlock(100);  // the next block starts at 100, inside the cell that began at 0
    // The position is asked for between two blocks, so the block start is moved by hand to 100,
    // where the next block would begin.
    master.block_start = master.clock;
    VstTimeInfo* t = master.GetTimeInfo(kVstPpqPosValid | kVstBarsValid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(host.last_opcode, audioMasterGetTime);
    // 0x200 and 0x800 are the VST flags for a valid quarter-note position and valid bars. Both
    // must reach the host, and other bits may be set as well.
    EXPECT_EQ(host.last_value & 0xA00, 0xA00);
    const int32_t e = master.GetGridBoundary() - master.GetBlockStart();
    EXPECT_EQ(e, -100);
    // The host's 1000 belongs to the block start at 100. The cell began 100 samples earlier, hence
    // 900.
    EXPECT_DOUBLE_EQ(t->samplePos, 900.0);
    // MIDI clocks per sample, at 24 clocks per quarter note: 2880 / 2646000, or one clock every
    // 918.75 samples.
    const double f = 120.0 * 24.0 / (44100.0 * 60.0);
    EXPECT_NEAR(t->ppqPos, 2.0 + e * 120.0 / (60.0 * 44100.0), 1e-12);
    EXPECT_DOUBLE_EQ(t->barStartPos, 1.0);
    const double d = 2.0 * 24.0 + e * f;
    // d is about 47.891, so the last clock, 47, lies 818.75 samples back. The cast cuts towards
    // zero and gives -818; a negative value counts back to a clock already passed.
    EXPECT_EQ(t->samplesToNextClock, static_cast<int32_t>((std::floor(d) - d) / f));
    EXPECT_TRUE(t->flags & kVstPpqPosValid);
}

TEST(GetTimeInfo, NoAnswerGivesNullAndAZeroTempoLeavesThePosition) {
    FakeHost host;
    WqAudioMaster master(&host);
    host.give_time = false;
    EXPECT_EQ(master.GetTimeInfo(0), nullptr);
    host.give_time = true;
    // At tempo 0 the clocks-per-sample factor of the test above would be 0 and could not be
    // divided by. The position must come back unchanged.
    host.time_info.tempo = 0.0;
    host.time_info.ppqPos = 3.0;
    VstTimeInfo* t = master.GetTimeInfo(kVstPpqPosValid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ppqPos, 3.0);
    WqAudioMaster alone;
    // A master without a host also answers null, so callers have to check the pointer.
    EXPECT_EQ(alone.GetTimeInfo(kVstPpqPosValid), nullptr);
}

TEST(ServiceQueues, ApplicationNotificationsReachTheHostAtTheNextBlock) {
    FakeHost host;
    WqAudioMaster master(&host);
    EXPECT_EQ(master.FindTarget(77), &master);
    Start(master, {});
    master.ProcessBlock(10);
    EXPECT_EQ(host.engine_notifies, 0);  // nothing asked for service
    master.RequestAppNotify();
    EXPECT_TRUE(master.IsServiceRequested());
    // The request is served by one block and then cleared, so the following block does not notify
    // the host again.
    master.ProcessBlock(10);
    EXPECT_EQ(host.engine_notifies, 1);
    master.ProcessBlock(10);
    EXPECT_EQ(host.engine_notifies, 1);  // taken once
    // No block runs after this, so both the halt and the service request are still pending when
    // checked.
    EXPECT_TRUE(master.RequestHalt());
    EXPECT_TRUE(master.IsHaltRequested());
    EXPECT_TRUE(master.IsServiceRequested());
}

// A running graph: a step source feeding a recorder, sleeping modules woken
// by MIDI and scheduled calls, state changes of a float wire, a "noti"
// drained by the block. None of it may touch the heap.
class Pinger : public ug_base {
public:
    Pinger() { SetRoutine(&Pinger::Run); }
    ug_base* Create() override { return new Pinger; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&value, PlugMemberType::Float, "Out", DR_OUT, DT_FLOAT, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
    }
    int32_t Open() override {
        int32_t r = ug_base::Open();
        // Starts the chain of calls. Ping then schedules its own successor, so the calls fall at
        // 7, 44, 81 and so on after opening.
        ScheduleCall(clock + 7, &Pinger::Ping);
        return r;
    }
    void Run(int, int) {}
    void Ping() {
        // The value is the storage behind "Out", so it is raised before the state change is
        // announced to the receiver.
        value += 1.0f;
        GetPlug(0)->SetState(clock, ST_STATIC);
        // The word holds the status in its lowest byte, then the note, then the velocity:
        // 0x643C90.
        GetPlug(1)->GetMidiOutput()->Send(clock, 0x90 | (60 << 8) | (100 << 16));
        ScheduleCall(clock + 37, &Pinger::Ping);
    }
    float value = 0.0f;
};

TEST(ProcessBlock, ARunningGraphAllocatesNothing) {
    WqAudioMaster master;
    master.UpdateBlockSize(512);
    StepSource step;
    // Room for 65536 samples; the run takes 512 + 100 * 100 + 100 * 317 = 42212.
    Recorder rec(1 << 16);
    Pinger pinger;
    Probe probe;
    std::vector<std::unique_ptr<Sleeper>> sleepers;
    Prepare(master, &step, 8);
    Prepare(master, &pinger, 8);
    Prepare(master, &rec, 0);
    Prepare(master, &probe, 0);
    for (int i = 0; i < 20; ++i) {
        sleepers.push_back(std::make_unique<Sleeper>());
        Prepare(master, sleepers.back().get(), 4);
        // Reserved up front so that logging by the test modules cannot itself count as an
        // allocation.
        sleepers.back()->handled_times.reserve(4096);
    }
    ug_base::ConnectPlugs(step.GetPlug(0), rec.GetPlug(0));
    ug_base::ConnectPlugs(pinger.GetPlug(0), probe.GetPlug(0));
    ug_base::ConnectPlugs(pinger.GetPlug(1), probe.GetPlug(2));
    probe.log.reserve(1 << 14);
    Start(master, {&step, &rec, &pinger, &probe});
    for (auto& s : sleepers) s->Open();
    // One block runs before the window opens, so work done only on the first block is not counted.
    master.ProcessBlock(512);
    probe.SendNotify(1, 0);  // written on this thread before the window opens

    int64_t allocations = 0;
    {
        alloc_counter::AllocationWindow window;
        for (int i = 0; i < 200; ++i) {
            // Offsets 3 and 11 both fall inside the coming block, whose shortest length is 100.
            // The sleepers take turns, each being woken every 20 rounds.
            step.PostEvent(master.clock + 3, kSetLevelEvent, i, 0, nullptr, true);
            sleepers[static_cast<size_t>(i) % sleepers.size()]->PostEvent(master.clock + 11, UET_MIDI, 0, 0, nullptr,
                                                                           true);
            // Alternating between 100 and 317 keeps shifting the block starts against the 128
            // grid, which produces pieces of many lengths.
            master.ProcessBlock(i % 2 == 0 ? 100 : 317);
        }
        // Read while the window is still open, and checked after it closes so that the checks are
        // not measured.
        allocations = window.Allocations();
    }
    EXPECT_EQ(allocations, 0);
    // Guards against an idle graph passing the test: a ping every 37 samples gives over a thousand
    // in this run.
    EXPECT_GT(probe.log.size(), 100u);
    // Zero allocations must not come from events being thrown away.
    EXPECT_EQ(master.DroppedEventCount(), 0);
}

int* volatile g_escape = nullptr;  // keeps the optimiser from dropping the allocations below

TEST(AllocCounter, SeesAllocationsInsideItsWindow) {
    alloc_counter::AllocationWindow window;
    g_escape = new int(3);
    delete g_escape;
    g_escape = new int[10];
    delete[] g_escape;
    // Both forms of new count and the deletes do not. This gives the zero expected in the other
    // tests its meaning.
    EXPECT_EQ(window.Allocations(), 2);
}

}  // namespace
