/*
 * Keeps a processor's time-ordered event queue and its clock, with the master supplying event
 * records, run-list membership and the grid boundary. PostEvent draws a record through NewEvent
 * and passes it to AddEvent, which may first resume a suspended processor. Without a master no
 * record can be had, so posting fails.
 */
#include "engine/event_processor.h"

#include "engine/wq_audio_master.h"

EventProcessor::EventProcessor() = default;

EventProcessor::~EventProcessor() {
    if (master != nullptr && in_run_list) master->RemoveRunList(this);
    DeleteAllEvents();
}

void EventProcessor::Resume() {
    if (master != nullptr) master->ResumeProcessor(this);
    suspended = false;
}

void EventProcessor::Process(int) {}

void EventProcessor::OnNotify(int, int) {}

void EventProcessor::HandleEvent(ug_event*) {}

void EventProcessor::AddEvent(ug_event* e, bool wake) {
    if (e == nullptr) return;
    if (wake && suspended && !IsSleeping()) Resume();
    events.InsertSorted(e);
}

ug_event* EventProcessor::NewEvent(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, void* extra) {
    if (master == nullptr) {
        // No record will carry extra, so it is freed here; callers give it up even when they get
        // null.
        FreeEventExtra(extra);
        return nullptr;
    }
    return master->GetEventPool().Allocate(time, type, parm1, parm2, ptr, extra);
}

bool EventProcessor::PostEvent(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, bool wake,
                               void* extra) {
    ug_event* e = NewEvent(time, type, parm1, parm2, ptr, extra);
    if (e == nullptr) return false;
    AddEvent(e, wake);
    return true;
}

void EventProcessor::DeleteAllEvents() { events.DeleteAll(); }

void EventProcessor::DropStaleEvents(connector* c) {
    if (master == nullptr) return;
    const int32_t boundary = master->GetGridBoundary();
    bool kept = false;
    // Going from the tail, the first match is the newest and is kept: with boundary 96 and times
    // 10, 50 and 100, 100 is passed over, 50 stays and 10 goes.
    for (ug_event* e = events.GetTail(); e != nullptr;) {
        ug_event* before = e->prev;
        if (e->type == UET_STAT_CHANGE && e->ptr == c &&
            static_cast<uint32_t>(e->time) < static_cast<uint32_t>(boundary)) {
            if (kept) {
                events.Remove(e);
                ReleaseEvent(e);
            } else {
                kept = true;
            }
        }
        e = before;
    }
}

void EventProcessor::ClampEventTimes(int32_t start) {
    // The list is in time order, so the first event at or after start ends the walk; start 64
    // turns 10, 40, 70 into 64, 64, 70, still sorted.
    for (ug_event* e = events.GetHead(); e != nullptr; e = e->next) {
        if (static_cast<uint32_t>(e->time) >= static_cast<uint32_t>(start)) break;
        e->time = start;
    }
    clock = start;
}

int32_t EventProcessor::GetBlockPosition() const {
    return master != nullptr ? clock - master->GetGridBoundary() : 0;
}
