/*
 * Checks how a module's pending events are ordered, clamped and thinned out, and how their records
 * go back to the master's pool. The tests queue events on a module and then read its list from the
 * head, comparing times or parm1. Records come from the pool of the module's master, so the master
 * pointer has to be set before an event can be queued. A full pool makes the post fail and raises
 * a counter. The last tests destroy the master first, while records are still queued on the
 * module.
 */
#include "engine/event_processor.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace core_test;

// Follows next from the head, so the result shows the stored order; an empty list gives an empty
// vector.
std::vector<int32_t> Times(const EventList& list) {
    std::vector<int32_t> out;
    for (ug_event* e = list.GetHead(); e != nullptr; e = e->next) out.push_back(e->time);
    return out;
}

TEST(EventList, EqualTimesKeepTheirArrivalOrder) {
    WqAudioMaster master;
    Sleeper p;
    p.master = &master;
    for (int32_t t : {10, 5, 10, 7}) {
        // GetCount is read before the event is added, so parm1 is the arrival number: 10, 5, 10, 7
        // get 0, 1, 2, 3. That tells the two tens apart below.
        p.AddEvent(p.NewEvent(t, UET_MIDI, p.events.GetCount(), 0, nullptr), false);
    }
    ASSERT_EQ(Times(p.events), (std::vector<int32_t>{5, 7, 10, 10}));
    // The first 10 came when no event was pending, the second when two were.
    ug_event* first10 = p.events.GetHead()->next->next;
    EXPECT_EQ(first10->parm1, 0);
    EXPECT_EQ(first10->next->parm1, 2);
}

TEST(EventList, OrderIsUnsignedSoLargeTimesSortAfterSmallOnes) {
    WqAudioMaster master;
    Sleeper p;
    p.master = &master;
    p.AddEvent(p.NewEvent(-1, UET_MIDI, 0, 0, nullptr), false);  // 0xFFFFFFFF
    p.AddEvent(p.NewEvent(3, UET_MIDI, 0, 0, nullptr), false);
    // Compared as unsigned, -1 is 4294967295, so it sorts last although it was added first.
    EXPECT_EQ(Times(p.events), (std::vector<int32_t>{3, -1}));
}

TEST(EventList, ClampMovesEarlyEventsUpToTheStartAndSetsTheClock) {
    WqAudioMaster master;
    Sleeper p;
    p.master = &master;
    for (int32_t t : {90, 95, 120}) p.AddEvent(p.NewEvent(t, UET_MIDI, 0, 0, nullptr), false);
    // 90 and 95 lie before the start and become 100; 120 is already later and stays.
    p.ClampEventTimes(100);
    EXPECT_EQ(Times(p.events), (std::vector<int32_t>{100, 100, 120}));
    EXPECT_EQ(p.clock, 100);
}

TEST(EventList, DropStaleEventsKeepsTheNewestOldStateOfThatConnectionOnly) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    FloatSource src;
    Probe sink;
    Prepare(master, &src, 4);
    Prepare(master, &sink, 0);
    connector* ca = ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    connector* cb = ug_base::ConnectPlugs(src.GetPlug(1), sink.GetPlug(1));
    // Move the grid boundary to 128.
    Start(master, {});
    master.ProcessBlock(192);
    // The drop below depends on this boundary: the times up to 40 lie before it, 140 after it.
    ASSERT_EQ(master.GetGridBoundary(), 128);

    sink.AddEvent(sink.NewEvent(10, UET_STAT_CHANGE, ST_STATIC, 0, ca), false);
    sink.AddEvent(sink.NewEvent(20, UET_STAT_CHANGE, ST_STATIC, 0, cb), false);
    sink.AddEvent(sink.NewEvent(30, UET_STAT_CHANGE, ST_STATIC, 0, ca), false);
    sink.AddEvent(sink.NewEvent(40, UET_MIDI, 0, 0, ca), false);
    sink.AddEvent(sink.NewEvent(140, UET_STAT_CHANGE, ST_STATIC, 0, ca), false);
    sink.DropStaleEvents(ca);
    // 10 (older than 30, same connector) goes; the other connector, other
    // types and events after the boundary stay.
    EXPECT_EQ(Times(sink.events), (std::vector<int32_t>{20, 30, 40, 140}));
}

TEST(EventList, SleepingModuleKeepsOneOldStatePerConnectionPlusTheNewOne) {
    WqAudioMaster master;
    master.UpdateBlockSize(64);
    FloatSource src;
    Probe sink;
    Prepare(master, &src, 4);
    Prepare(master, &sink, 0);
    connector* c = ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    Start(master, {&src, &sink});
    master.ProcessBlock(256);
    sink.Sleep();
    // Clears whatever start-up left in the list, so the check below sees just the states set in
    // the loop.
    sink.DeleteAllEvents();
    for (int32_t t : {10, 20, 30}) {
        src.value = static_cast<float>(t);
        // When 20 arrives, 10 is the newest old state and stays. When 30 arrives, 20 takes that
        // role and 10 goes.
        src.GetPlug(0)->SetState(t, ST_STATIC);
    }
    EXPECT_EQ(Times(sink.events), (std::vector<int32_t>{20, 30}));
    EXPECT_FALSE(sink.IsInRunList());
    for (ug_event* e = sink.events.GetHead(); e != nullptr; e = e->next) EXPECT_EQ(e->ptr, c);
}

TEST(EventPool, AnEmptyPoolDropsTheEventAndCountsIt) {
    WqAudioMaster master(nullptr, 3);
    Sleeper p;
    p.master = &master;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(p.PostEvent(i, UET_MIDI, 0, 0, nullptr, false));
    void* extra = AllocateEventExtra(16);  // freed by the pool when dropped
    // The three posts above used every record, so this one fails and the list stays at 3.
    EXPECT_FALSE(p.PostEvent(4, UET_MIDI, 0, 0, nullptr, false, extra));
    EXPECT_EQ(master.DroppedEventCount(), 1);
    EXPECT_EQ(p.events.GetCount(), 3);
    // Handled or deleted events go back to the pool.
    p.DeleteAllEvents();
    EXPECT_EQ(master.GetEventPool().FreeCount(), 3);
    EXPECT_TRUE(p.PostEvent(5, UET_MIDI, 0, 0, nullptr, false));
}

TEST(EventPool, GrowingKeepsTheRecordsOutAndAddsFreeOnes) {
    auto master = std::make_unique<WqAudioMaster>(nullptr, 3);
    auto p = std::make_unique<Sleeper>();
    p->master = master.get();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(p->PostEvent(i, UET_MIDI, i, 0, nullptr, false));
    ug_event_pool& pool = master->GetEventPool();
    pool.Reserve(2);  // never shrinks
    EXPECT_EQ(pool.Capacity(), 3);
    pool.Reserve(6);
    EXPECT_EQ(pool.Capacity(), 6);
    // Two of the records are still queued, so 6 - 2 = 4 are free. The four posts below use them up
    // and the next one is dropped.
    EXPECT_EQ(pool.FreeCount(), 4);
    for (int i = 2; i < 6; ++i) ASSERT_TRUE(p->PostEvent(i, UET_MIDI, i, 0, nullptr, false, AllocateEventExtra(8)));
    EXPECT_FALSE(p->PostEvent(6, UET_MIDI, 6, 0, nullptr, false));
    EXPECT_EQ(master->DroppedEventCount(), 1);
    std::vector<int32_t> parms;
    for (ug_event* e = p->events.GetHead(); e != nullptr; e = e->next) parms.push_back(e->parm1);
    EXPECT_EQ(parms, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // Records of both blocks outlive the master and go back to the orphan.
    master.reset();
    p.reset();
}

TEST(EventPool, ModulesMayOutliveTheirMasterWithEventsPending) {
    auto master = std::make_unique<WqAudioMaster>(nullptr, 8);
    auto p = std::make_unique<Sleeper>();
    Prepare(*master, p.get());
    Start(*master, {p.get()});  // in the run list, registered under a handle
    ASSERT_TRUE(p->IsInRunList());
    ASSERT_EQ(master->FindTarget(p->handle), p.get());
    p->PostEvent(1, UET_MIDI, 0, 0, nullptr, false, AllocateEventExtra(8));
    // The dying master takes the module out of the run list and clears its pointer, so the module
    // can be destroyed later without reaching for it.
    master.reset();
    EXPECT_FALSE(p->IsInRunList());
    EXPECT_EQ(p->master, nullptr);
    p.reset();  // returns its event to the orphaned pool, which then goes
}

TEST(EventPool, WithoutAMasterNothingIsQueued) {
    Sleeper p;
    // The test keeps no pointer to the extra, so ownership passes to PostEvent even when it fails.
    EXPECT_FALSE(p.PostEvent(1, UET_MIDI, 0, 0, nullptr, true, AllocateEventExtra(8)));
    EXPECT_TRUE(p.events.IsEmpty());
}

}  // namespace
