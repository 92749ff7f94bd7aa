// Shared lookup tables: curves that modules compute once and share by name
// (cutoff tables, level curves, oscillator pitch tables), and the registry
// that keeps them for the life of the process.
//
// A table is keyed by its name (exact, case-sensitive), by the sample rate
// truncated to an integer (-1 for a table that does not depend on the rate)
// and by its kind (float or integer entries). Every user that asks with the
// same key gets the same object; a request with another rate gets a table of
// its own, so an engine running at one rate never sees a table refilled under
// it by an engine running at another.
//
// Filling. The first user fills a new table. The registry hands out a fill
// lock together with an unfilled table: while that lock is held no other
// thread gets the same table, and whoever asks next waits until the filler is
// done and then finds `filled` set. Tables are asked for while modules open
// (user-interface thread, or whichever thread builds an engine); the audio
// thread only reads filled tables.
#pragma once

#include "platform/cstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Entry count of the shared tables: entry i stands for i/512 of the table's
// range, plus guard entries for interpolation at the top.
inline constexpr int32_t kLookupTableSize = 514;

class LookupTable {
public:
    LookupTable() = default;
    virtual ~LookupTable();

    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    int32_t size = 0;
    // 0 until the user that created the table has written it; that user sets
    // it to 1. Read by other engines without the fill lock.
    std::atomic<int32_t> filled{0};
};

class ULookup : public LookupTable {
public:
    ULookup() = default;

    // Frees the old entries and allocates n (set to 0 until written).
    void SetSize(int32_t n);
    // Stores v; a non-zero v smaller than 1e-20 in magnitude is stored as 0,
    // so that tables hold no denormal numbers.
    void SetValue(int32_t i, float v) {
        if (v != 0.0f && v < 1e-20f && v > -1e-20f) v = 0.0f;
        data[i] = v;
    }
    float GetValue(int32_t i) const { return data[i]; }

    // The table read at position x of 0..1: data[i] + (p - i) x (data[i+1] -
    // data[i]) with p = x x 512. x below 0 (or not a number) reads as 0, x
    // above 1 as 1. Meant for tables of at least 514 entries; a position
    // past the end of a smaller one reads its last entry. Audio thread, wait-free.
    float GetInterpolated(float x) const {
        if (!(x > 0.0f)) x = 0.0f;
        if (x > 1.0f) x = 1.0f;
        float p = x * 512.0f;
        int32_t i = static_cast<int32_t>(p);
        if (i > size - 2) [[unlikely]]
            return size > 0 ? data[size - 1] : 0.0f;
        float f = p - static_cast<float>(i);
        return data[i] + f * (data[i + 1] - data[i]);
    }

    std::unique_ptr<float[]> data;
};

class ULookup_Integer : public LookupTable {
public:
    ULookup_Integer() = default;

    void SetSize(int32_t n);
    // Stores the 32 bits as given.
    void SetValue(int32_t i, int32_t v) { data[i] = v; }
    int32_t GetValue(int32_t i) const { return data[i]; }

    std::unique_ptr<int32_t[]> data;
};

// A table of one oscillator wavetable set: one period at 512 points plus two
// guard points, and the range of phase increments for which it is valid.
class Uwavetable : public ULookup {
public:
    Uwavetable() = default;

    // Lowest and highest phase increment (2^32 = one cycle per sample) for
    // which the table may play, and the increment below which the next
    // richer table of its set takes over.
    uint32_t lowest_increment = 0;
    uint32_t highest_increment = 0;
    uint32_t switch_down_increment = 0;
    // The rate the table was made for; -1 for tables that do not depend on it.
    int32_t sample_rate = -1;
};

// What the registry keeps per table.
struct lookup_table_entry {
    std::unique_ptr<LookupTable> table;
    int32_t sample_rate = -1;
    CString name;
    bool integer = false;
    std::mutex fill_mutex;  // held by the one user filling the table
};

// Held by the user that must fill a table; empty when the table was already
// filled. Releasing it (destruction) lets the next user of the table go on.
class LookupFillLock {
public:
    LookupFillLock() = default;
    explicit LookupFillLock(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
    LookupFillLock(LookupFillLock&&) noexcept = default;
    LookupFillLock& operator=(LookupFillLock&&) noexcept = default;

    bool MustFill() const { return lock_.owns_lock(); }
    void Release() {
        if (lock_.owns_lock()) lock_.unlock();
    }

private:
    std::unique_lock<std::mutex> lock_;
};

class LookupTableRegistry {
public:
    LookupTableRegistry() = default;
    LookupTableRegistry(const LookupTableRegistry&) = delete;
    LookupTableRegistry& operator=(const LookupTableRegistry&) = delete;

    // Finds the table of (name, sample rate, kind) or appends a new, empty
    // one (a ULookup for integer false, a ULookup_Integer for integer true).
    // When the table is not filled yet the returned lock is held: the caller
    // sizes it, writes every entry, sets `filled` and lets the lock go.
    // Any thread but the audio thread (it may wait for another filler).
    [[nodiscard]] LookupFillLock GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRate,
                                                bool integer);

    // The same with the filling done here: fill (table) runs once for a new
    // table, and `filled` is set after it. Returns the filled table.
    template <class Fill>
    ULookup* GetFilled(const CString& name, int32_t sampleRate, Fill&& fill) {
        LookupTable* t = nullptr;
        LookupFillLock lock = GetLookupTable(name, &t, sampleRate, false);
        auto* table = static_cast<ULookup*>(t);
        if (lock.MustFill() && !table->filled.load(std::memory_order_acquire)) {
            fill(*table);
            table->filled.store(1, std::memory_order_release);
        }
        return table;
    }
    template <class Fill>
    ULookup_Integer* GetFilledInteger(const CString& name, int32_t sampleRate, Fill&& fill) {
        LookupTable* t = nullptr;
        LookupFillLock lock = GetLookupTable(name, &t, sampleRate, true);
        auto* table = static_cast<ULookup_Integer*>(t);
        if (lock.MustFill() && !table->filled.load(std::memory_order_acquire)) {
            fill(*table);
            table->filled.store(1, std::memory_order_release);
        }
        return table;
    }

    // Number of tables held (tests).
    int GetCount() const;

private:
    mutable std::mutex mutex_;  // guards entries_
    std::vector<std::unique_ptr<lookup_table_entry>> entries_;
};

// The process's registry, made on first use (thread-safe) and kept until
// the process ends.
LookupTableRegistry& GetLookupTableRegistry();

// The forms modules use (ug_base forwards to these): a float table and an
// integer table of the process's registry. Same contract as
// LookupTableRegistry::GetLookupTable.
[[nodiscard]] LookupFillLock GetSharedLookupTable(const CString& name, ULookup** table, int32_t sampleRate);
[[nodiscard]] LookupFillLock GetSharedIntLookupTable(const CString& name, ULookup_Integer** table,
                                                     int32_t sampleRate);

// "Sine-C Interpolation": the windowed-sinc table of the sample players, 32
// fractional positions by 8 taps (rows 0..32 used, row 32 the guard row for
// fraction 1.0), every row summing to 1. Made once per process (rate -1).
// Not on the audio thread (the first call fills it; others may wait).
const ULookup* GetSincInterpolationTable();
// Writes that table into t (320 entries) without setting `filled`.
void FillSincInterpolationTable(ULookup& t);
