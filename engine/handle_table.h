// Message handles: the 32-bit numbers by which a pair of twin objects (a
// user-interface object and its engine-side twin) is addressed in the
// inter-thread queues. A handle is never an address: each plug-in instance
// owns one HandleTable that hands out unique non-zero handles and maps them
// back to their objects, so a stale or corrupt handle finds nothing instead of
// pointing into freed memory.
//
// User-interface thread only: registration, unregistration and lookups all
// happen there. The engine side keeps its own map (handle -> dsp_msg_target)
// in the engine master and never reads this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Registers an object and returns its handle: positive, non-zero and
    // different from every handle currently registered. Handles count upwards
    // and are not handed out again until the counter has wrapped past 2^31,
    // so a handle that was unregistered does not come back soon. The optional
    // kind is a tag that Find can insist on (ui_msg_target uses one so that a
    // handle of some other kind of object is never taken for a target).
    // User-interface thread only.
    int32_t Register(void* object, const void* kind = nullptr);

    // Forgets a handle; unknown handles (and 0) are ignored.
    // User-interface thread only.
    void Unregister(int32_t handle);

    // The object registered under the handle, or null when none is (or when
    // a kind is asked for and the entry was registered with another kind).
    // User-interface thread only.
    void* Find(int32_t handle) const;
    void* Find(int32_t handle, const void* kind) const;

    std::size_t Count() const { return entries_.size(); }

    // The table that objects constructed without an explicit table register
    // in (see ui_msg_target). It is per thread, so two plug-in instances can
    // each build their objects while their own table is current. Null when
    // none is set. User-interface thread only.
    static HandleTable* Current();
    static void SetCurrent(HandleTable* table);

    // Makes a table current for the lifetime of the scope, then restores the
    // previous one.
    class CurrentScope {
    public:
        explicit CurrentScope(HandleTable* table) : previous_(Current()) { SetCurrent(table); }
        ~CurrentScope() { SetCurrent(previous_); }
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        HandleTable* previous_;
    };

private:
    struct Entry {
        void* object;
        const void* kind;
    };
    std::unordered_map<int32_t, Entry> entries_;
    int32_t next_ = 1;
};
