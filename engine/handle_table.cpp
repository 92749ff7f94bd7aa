#include "engine/handle_table.h"

#include <limits>

namespace {
thread_local HandleTable* t_current = nullptr;
}

int32_t HandleTable::Register(void* object, const void* kind) {
    // Skip handles still in use after the counter wrapped; the table can
    // never hold 2^31 - 1 entries, so a free one is always found.
    while (entries_.count(next_) != 0) {
        next_ = next_ == std::numeric_limits<int32_t>::max() ? 1 : next_ + 1;
    }
    const int32_t handle = next_;
    next_ = next_ == std::numeric_limits<int32_t>::max() ? 1 : next_ + 1;
    entries_.emplace(handle, Entry{object, kind});
    return handle;
}

void HandleTable::Unregister(int32_t handle) { entries_.erase(handle); }

void* HandleTable::Find(int32_t handle) const {
    auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : it->second.object;
}

void* HandleTable::Find(int32_t handle, const void* kind) const {
    auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

HandleTable* HandleTable::Current() { return t_current; }
void HandleTable::SetCurrent(HandleTable* table) { t_current = table; }
