// Shared lookup tables, their registry and the sinc interpolation table.
#include "engine/lookup_table.h"

#include "docmodel/utilities.h"

#include <cmath>
#include <numbers>

LookupTable::~LookupTable() = default;

void ULookup::SetSize(int32_t n) {
    if (n < 0) n = 0;
    data.reset();
    data = std::make_unique<float[]>(static_cast<size_t>(n));
    size = n;
}

void ULookup_Integer::SetSize(int32_t n) {
    if (n < 0) n = 0;
    data.reset();
    data = std::make_unique<int32_t[]>(static_cast<size_t>(n));
    size = n;
}

// ---------------------------------------------------------------------------
// Registry

LookupFillLock LookupTableRegistry::GetLookupTable(const CString& name, LookupTable** table, int32_t sampleRate,
                                                   bool integer) {
    lookup_table_entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& e : entries_) {
            if (e->sample_rate == sampleRate && e->integer == integer && e->name.Compare(name) == 0) {
                entry = e.get();
                break;
            }
        }
        if (!entry) {
            auto e = std::make_unique<lookup_table_entry>();
            if (integer)
                e->table = std::make_unique<ULookup_Integer>();
            else
                e->table = std::make_unique<ULookup>();
            e->sample_rate = sampleRate;
            e->name = name;
            e->integer = integer;
            entry = e.get();
            entries_.push_back(std::move(e));
        }
    }
    // Entries are never removed, so the pointer stays valid outside the
    // registry's lock.
    *table = entry->table.get();
    if (entry->table->filled.load(std::memory_order_acquire)) return LookupFillLock();
    std::unique_lock<std::mutex> fill(entry->fill_mutex);
    // Another user may have filled it while this one waited.
    if (entry->table->filled.load(std::memory_order_acquire)) return LookupFillLock();
    return LookupFillLock(std::move(fill));
}

int LookupTableRegistry::GetCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(entries_.size());
}

LookupTableRegistry& GetLookupTableRegistry() {
    static LookupTableRegistry registry;
    return registry;
}

LookupFillLock GetSharedLookupTable(const CString& name, ULookup** table, int32_t sampleRate) {
    LookupTable* t = nullptr;
    LookupFillLock lock = GetLookupTableRegistry().GetLookupTable(name, &t, sampleRate, false);
    *table = static_cast<ULookup*>(t);
    return lock;
}

LookupFillLock GetSharedIntLookupTable(const CString& name, ULookup_Integer** table, int32_t sampleRate) {
    LookupTable* t = nullptr;
    LookupFillLock lock = GetLookupTableRegistry().GetLookupTable(name, &t, sampleRate, true);
    *table = static_cast<ULookup_Integer*>(t);
    return lock;
}

// ---------------------------------------------------------------------------
// "Sine-C Interpolation"

namespace {

constexpr int kSincRows = 32;  // fractional positions 0/32 .. 31/32
constexpr int kSincTaps = 8;
constexpr int kSincTableSize = 320;

// Hann-windowed sinc over 8 taps: cos^2(pi x / 8) sin(pi x) / (pi x).
long double WindowedSinc(long double x) {
    const long double pi = std::numbers::pi_v<long double>;
    long double c = std::cos(pi * x / 8.0L);
    return c * c * std::sin(pi * x) / (pi * x);
}

}  // namespace

void FillSincInterpolationTable(ULookup& t) {
    t.SetSize(kSincTableSize);
    float* d = t.data.get();
    // Row r holds the taps for fractional position r/32, taken at
    // x = r/32 - 4 .. r/32 + 3 and stored in descending x.
    for (int r = 0; r < kSincRows; ++r) {
        for (int j = 0; j < kSincTaps; ++j) {
            int b = r - 128 + 32 * j;
            int index = kSincTaps * r + 7 - j;
            if (b == 0)
                d[index] = 1.0f;  // the centre tap of fraction 0
            else
                d[index] = static_cast<float>(WindowedSinc(static_cast<long double>(b) / 32.0L));
        }
    }
    // Guard row for fraction 1.0: row 0 moved on by one tap.
    d[256] = 0.0f;
    d[257] = d[0];
    d[258] = d[1];
    d[259] = d[2];
    d[260] = 1.0f;
    d[261] = d[4];
    d[262] = d[5];
    d[263] = d[6];
    d[264] = d[7];
    // Every row sums to 1.
    for (int r = 0; r <= kSincRows; ++r) {
        float* row = d + kSincTaps * r;
        double sum = 0.0;
        for (int k = 0; k < kSincTaps; ++k) sum += row[k];
        for (int k = 0; k < kSincTaps; ++k) {
            float v = static_cast<float>(row[k] / sum);
            row[k] = IsDenormalFloat(v) ? 0.0f : v;
        }
    }
}

const ULookup* GetSincInterpolationTable() {
    return GetLookupTableRegistry().GetFilled("Sine-C Interpolation", -1, FillSincInterpolationTable);
}
