// EventProcessor: the base of every DSP module (ug_base) and of the engine
// master. It owns a time-ordered list of pending events, carries the module
// flags, its links in the master's run list, its clock (the sample time up
// to which it has processed) and its place in the processing order.
//
// Audio thread only, except during the graph build (user-interface thread,
// engine stopped).
#pragma once

#include "engine/ug_event.h"

#include <cstdint>

class WqAudioMaster;
class connector;

// Module flags (EventProcessor::flags).
enum : uint32_t {
    UGF_IO_MODULE = 0x1,            // a container's IO module: inputs fed from it are not real connections
    UGF_POLY_INPUT_OK = 0x2,        // polyphonic outputs may feed it directly (no voice monitor)
    UGF_POLYPHONIC = 0x4,           // copied into every voice
    UGF_UPSTREAM_MARK = 0x8,        // marked by the upstream pass of polyphony marking
    UGF_DOWNSTREAM_MARK = 0x10,     // marked by the downstream pass
    UGF_NOTE_SOURCE = 0x20,         // voice sleep and wake leave it alone
    UGF_NO_POLY_MARKING = 0x40,     // excluded from polyphony marking and voice-id propagation
    UGF_SLEEPING = 0x80,            // taken out of the run list by its voice; events do not wake it
    UGF_OPEN = 0x100,
    UGF_NEVER_SLEEPS = 0x200,       // ug_base::Sleep does nothing
    UGF_CLONE = 0x800,              // a copy made for a voice
    UGF_PROCESS_EARLY = 0x2000,     // sort order +200 (note sources, MIDI automator)
    UGF_PATCH_PARAM_SETTER = 0x40000,
    UGF_PATCH_PARAM_WATCHER = 0x80000,
};

class EventProcessor {
public:
    EventProcessor();
    // Deletes every pending event.
    virtual ~EventProcessor();
    EventProcessor(const EventProcessor&) = delete;
    EventProcessor& operator=(const EventProcessor&) = delete;

    // Puts a suspended processor back into its master's run list and clears
    // suspended.
    virtual void Resume();
    // One sub-block of sample_count samples; nothing in the base.
    virtual void Process(int sample_count);
    // Two hooks that do nothing here (modules use them for notifications and
    // event dispatch).
    virtual void OnNotify(int a, int b);
    virtual void HandleEvent(ug_event* e);

    // Queues an event. When wake is set and the processor is suspended and
    // not sleeping (UGF_SLEEPING), it resumes first. Null-safe (a dropped
    // event from an empty pool is simply not queued).
    void AddEvent(ug_event* e, bool wake);
    // Takes a record from the master's pool and queues it; false when it was
    // dropped (no master or the pool is empty).
    bool PostEvent(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, bool wake,
                   void* extra = nullptr);
    // A record from the master's pool, or null (no master, pool empty).
    ug_event* NewEvent(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, void* extra = nullptr);

    void DeleteAllEvents();
    // Of the type-0 events of the connector that lie before the master's
    // grid boundary, keeps the newest and deletes the older ones.
    void DropStaleEvents(connector* c);
    // Every event earlier than start (from the head) gets the time start;
    // the clock becomes start.
    void ClampEventTimes(int32_t start);
    // clock minus the master's grid boundary: the offset of the current
    // sample in the sub-block buffers.
    int32_t GetBlockPosition() const;

    bool HasPendingEvents() const { return !events.IsEmpty(); }
    bool IsSleeping() const { return (flags & UGF_SLEEPING) != 0; }
    bool IsInRunList() const { return in_run_list; }

    EventList events;
    uint32_t flags = 0;
    // Took itself out of the run list because it had nothing to do.
    bool suspended = false;
    // Run-list links (non-owning; the master keeps the list).
    EventProcessor* run_prev = nullptr;
    EventProcessor* run_next = nullptr;
    bool in_run_list = false;
    int32_t reserved_word = 0;
    int32_t clock = 0;
    WqAudioMaster* master = nullptr;
    // -1 before the processing order is computed.
    int32_t sort_order = -1;
};
