// Time-stamped events of the DSP engine: the record, its type numbers, the
// time-ordered list every EventProcessor keeps, and the per-engine pool the
// records come from.
//
// Records never come from the heap while the engine runs: each engine master
// owns one ug_event_pool, preallocated when the master is made and grown to
// what its graph can queue at once when the graph is opened (user-interface
// thread, engine stopped), and every event of its graph is taken from it
// and returned to it. Overflow policy: when the pool is empty the event is
// dropped (an extra block handed over with it is freed) and the pool's
// dropped-event counter goes up; the caller sees a null record and carries
// on.
//
// Audio thread only, except during the graph build (user-interface thread,
// engine stopped). No locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ug_base;
class ug_event_pool;

// Event types. The names of 0 to 6 are the system's own (GetEventTypeName);
// the others are known by number and named here for readability.
enum ug_event_type : int32_t {
    UET_STAT_CHANGE = 0,       // ptr = connector, parm1 = new state, parm2 = value snapshot
    UET_SUSPEND = 1,           // ptr = the Voice to put to sleep (queued on its note source)
    UET_MIDI = 2,              // parm1 = MIDI word, ptr = receiving input UPlug
    UET_RUN_FUNCTION = 3,      // produced by nothing
    UET_IO_FUNC = 4,           // produced by nothing
    UET_UI_NOTIFY = 5,         // parm1 = a, parm2 = b of ug_base::SendNotify
    UET_PROG_CHANGE = 6,       // parm1 = program number
    UET_NOTE_ON = 7,           // parm1 = channel, ptr = velocity (as an integer), parm2 = note
    UET_NOTE_OFF = 8,          // parm1 = channel, parm2 = note
    UET_NOTE_CUT = 9,          // parm1 = channel, ptr = velocity 64, parm2 = note
    UET_PITCH_BEND = 10,       // note source's own
    UET_CHANNEL_PRESSURE = 11, // note source's own
    UET_PRIVATE_12 = 12,       // sample and drum modules' own
    UET_PRIVATE_14 = 14,       // sample and drum modules' own
    UET_CONTROLLER = 15,       // parm1 = controller number, parm2 = value
    UET_DELAY_PARTNER = 19,    // feedback delay's own
    UET_PARAMETER_SET = 20,    // parm1 = index of the receiving plug in the module, parm2 = value bits,
                               // extra = zero-terminated UTF-16 text for text values
    UET_CALL_ROUTINE = 21,     // routine = member routine called on the module
};

// A routine called by a UET_CALL_ROUTINE event (ug_base::ScheduleCall); it
// reads the module's clock for the time of the call.
using ug_scheduled_func = void (ug_base::*)();

struct ug_event {
    int32_t time;   // sample clock at which the event takes effect
    int32_t type;   // ug_event_type or a module's own number
    int32_t parm1;
    void* ptr;
    int32_t parm2;
    // An owned block (AllocateEventExtra), freed together with the event.
    void* extra;
    ug_scheduled_func routine;  // UET_CALL_ROUTINE only

    // List links, owned by the list that holds the event.
    ug_event* prev;
    ug_event* next;
    ug_event_pool* pool;  // where the record goes back to
};

// Extra blocks of events: raw storage that ReleaseEvent frees.
void* AllocateEventExtra(size_t bytes);
void FreeEventExtra(void* block);

// A fixed set of event records with a free list.
class ug_event_pool {
public:
    explicit ug_event_pool(int32_t capacity);
    ~ug_event_pool();
    ug_event_pool(const ug_event_pool&) = delete;
    ug_event_pool& operator=(const ug_event_pool&) = delete;

    // A record filled with the values, or null when the pool is empty (then
    // extra is freed and the dropped counter increments). Never allocates.
    ug_event* Allocate(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, void* extra = nullptr);
    // Frees the record's extra block and returns the record.
    void Release(ug_event* e);
    // Grows the pool to at least `capacity` records (never shrinks). Records
    // already out stay valid. Allocates: user-interface thread, engine
    // stopped.
    void Reserve(int32_t capacity);

    int32_t Capacity() const { return capacity_; }
    int32_t FreeCount() const { return free_count_; }
    int32_t InUse() const { return capacity_ - free_count_; }
    int32_t DroppedCount() const { return dropped_; }

    // The owner (the engine master) is going away. Records still held by
    // lists come back later; the pool deletes itself when the last returns
    // (at once when none is out).
    void Orphan();

private:
    // Threads `count` fresh records onto the free list, lowest first.
    void AddRecords(ug_event* records, int32_t count);

    // The blocks of records, the first made with the pool, the others by
    // Reserve.
    std::vector<std::unique_ptr<ug_event[]>> blocks_;
    ug_event* free_list_;
    int32_t capacity_;
    int32_t free_count_;
    int32_t dropped_ = 0;
    bool orphaned_ = false;
};

// Returns a record to its pool (frees its extra block). Null-safe.
void ReleaseEvent(ug_event* e);

// The time-ordered list of pending events of one processor, threaded through
// the records. Invariant: times never decrease from head to tail (unsigned
// comparison, so the order holds across the 32-bit wrap of the clock only as
// far as the engine's clock comparisons do).
class EventList {
public:
    EventList() = default;
    ~EventList() { DeleteAll(); }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    bool IsEmpty() const { return head_ == nullptr; }
    int32_t GetCount() const { return count_; }
    ug_event* GetHead() const { return head_; }
    ug_event* GetTail() const { return tail_; }

    // Inserts before the first event whose time is greater (unsigned), or at
    // the tail: events of equal time keep the order in which they came.
    void InsertSorted(ug_event* e);
    // Unlinks an event (it stays allocated).
    void Remove(ug_event* e);
    ug_event* RemoveHead();
    // Removes and releases every event.
    void DeleteAll();

private:
    ug_event* head_ = nullptr;
    ug_event* tail_ = nullptr;
    int32_t count_ = 0;
};
