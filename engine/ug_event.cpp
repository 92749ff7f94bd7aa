/*
 * Event records circulate between a pool's free list and the time-ordered lists of the processors.
 * Allocate takes the front free record, InsertSorted links it into a list, RemoveHead unlinks it,
 * and ReleaseEvent sends it home through the record's own pool pointer. Both kinds of list use the
 * same next link, so a record must be unlinked before it is released.
 */
#include "engine/ug_event.h"

#include <new>

void* AllocateEventExtra(size_t bytes) { return ::operator new(bytes); }

void FreeEventExtra(void* block) {
    if (block != nullptr) ::operator delete(block);
}

ug_event_pool::ug_event_pool(int32_t capacity) : free_list_(nullptr), capacity_(0), free_count_(0) {
    Reserve(capacity);
}

ug_event_pool::~ug_event_pool() = default;

void ug_event_pool::AddRecords(ug_event* records, int32_t count) {
    // Fresh records go in front of the free list in array order, so that
    // they go out lowest first.
    for (int32_t i = count - 1; i >= 0; --i) {
        ug_event& e = records[i];
        e.pool = this;
        e.next = free_list_;
        free_list_ = &e;
    }
    free_count_ += count;
    capacity_ += count;
}

void ug_event_pool::Reserve(int32_t capacity) {
    // A capacity of zero or less, or one already reached, makes no block. Growing from 64 to 100
    // adds a separate block of 36, so the addresses of earlier records never move.
    if (capacity <= capacity_) return;
    const int32_t more = capacity - capacity_;
    blocks_.push_back(std::make_unique<ug_event[]>(static_cast<size_t>(more)));
    AddRecords(blocks_.back().get(), more);
}

ug_event* ug_event_pool::Allocate(int32_t time, int32_t type, int32_t parm1, int32_t parm2, void* ptr, void* extra) {
    ug_event* e = free_list_;
    if (e == nullptr) {
        ++dropped_;
        // The pool takes over extra with the call, even when it has no record to give: the caller
        // must not free it after a null result.
        FreeEventExtra(extra);
        return nullptr;
    }
    free_list_ = e->next;
    --free_count_;
    e->time = time;
    e->type = type;
    e->parm1 = parm1;
    e->ptr = ptr;
    e->parm2 = parm2;
    e->extra = extra;
    e->routine = nullptr;
    e->prev = nullptr;
    e->next = nullptr;
    return e;
}

void ug_event_pool::Release(ug_event* e) {
    FreeEventExtra(e->extra);
    e->extra = nullptr;
    e->prev = nullptr;
    e->next = free_list_;
    free_list_ = e;
    ++free_count_;
    // Nothing may touch the pool's members after this line, since the last record to return
    // deletes it.
    if (orphaned_ && free_count_ == capacity_) delete this;
}

void ug_event_pool::Orphan() {
    orphaned_ = true;
    if (free_count_ == capacity_) delete this;
}

void ReleaseEvent(ug_event* e) {
    if (e != nullptr) e->pool->Release(e);
}

void EventList::InsertSorted(ug_event* e) {
    // A time of -1 compares as 4294967295 and so sorts last.
    const uint32_t t = static_cast<uint32_t>(e->time);
    // Most events go to the tail: search from there for the last event whose
    // time is not greater, and insert after it.
    ug_event* after = tail_;
    while (after != nullptr && static_cast<uint32_t>(after->time) > t) after = after->prev;
    e->prev = after;
    if (after == nullptr) {
        e->next = head_;
        if (head_ != nullptr) head_->prev = e; else tail_ = e;
        head_ = e;
    } else {
        e->next = after->next;
        if (after->next != nullptr) after->next->prev = e; else tail_ = e;
        after->next = e;
    }
    ++count_;
}

void EventList::Remove(ug_event* e) {
    // A null prev is taken to mean that e is the head, so e must be in this very list.
    if (e->prev != nullptr) e->prev->next = e->next; else head_ = e->next;
    if (e->next != nullptr) e->next->prev = e->prev; else tail_ = e->prev;
    e->prev = e->next = nullptr;
    --count_;
}

ug_event* EventList::RemoveHead() {
    ug_event* e = head_;
    if (e != nullptr) Remove(e);
    return e;
}

void EventList::DeleteAll() {
    while (ug_event* e = RemoveHead()) ReleaseEvent(e);
}
