// Shared lookup tables: storage rules, interpolated reads, sharing by name
// and rate with one filler, and the sinc interpolation table.
#include "engine/lookup_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Storage

TEST(LookupTableStorage, FloatTablesFlushTinyValuesButKeepSmallNormalOnes) {
    // The limit is 1e-20 and applies to the magnitude, so negative values follow the same rule. A
    // value exactly at the limit is kept.
    struct Case {
        float in;
        float stored;
    } cases[] = {
        {1e-25f, 0.0f}, {-1e-25f, 0.0f}, {-1e-19f, -1e-19f}, {1e-19f, 1e-19f},
        {1e-20f, 1e-20f},  // not below the limit
        {0.0f, 0.0f},   {std::numeric_limits<float>::denorm_min(), 0.0f}, {-3.5f, -3.5f},
    };
    ULookup t;
    t.SetSize(4);
    EXPECT_EQ(t.size, 4);
    for (const Case& c : cases) {
        // The same entry is used for all cases, so each store also has to replace the value left
        // by the one before.
        t.SetValue(2, c.in);
        EXPECT_EQ(t.GetValue(2), c.stored) << c.in;
    }
}

TEST(LookupTableStorage, IntegerTablesStoreAllThirtyTwoBits) {
    ULookup_Integer t;
    t.SetSize(3);
    // All bits set reads back as -1. A float could not hold every 32-bit pattern, having only 24
    // bits of precision, so these entries must not pass through one.
    t.SetValue(0, static_cast<int32_t>(0xFFFFFFFFu));
    t.SetValue(1, 1);
    t.SetValue(2, INT32_MIN);
    EXPECT_EQ(static_cast<uint32_t>(t.GetValue(0)), 0xFFFFFFFFu);
    EXPECT_EQ(t.GetValue(1), 1);
    EXPECT_EQ(t.GetValue(2), INT32_MIN);
}

TEST(LookupTableStorage, ResizingReplacesTheEntries) {
    ULookup t;
    t.SetSize(10);
    t.SetValue(9, 1.0f);
    t.SetSize(514);
    EXPECT_EQ(t.size, 514);
    // The new last entry was never set and still reads 0, so growing the table leaves no undefined
    // contents. A negative size, below, counts as 0.
    EXPECT_EQ(t.GetValue(513), 0.0f);
    t.SetSize(-5);
    EXPECT_EQ(t.size, 0);
}

// ---------------------------------------------------------------------------
// Interpolated read

void FillSquares(ULookup& t, int32_t n) {
    // With squares, linear interpolation can be told from the exact curve: half way between 128
    // and 129 it gives 16512.5, while 128.5 squared is 16512.25. All values up to 513 squared are
    // exact in a float.
    t.SetSize(n);
    for (int32_t i = 0; i < n; ++i) t.SetValue(i, static_cast<float>(i) * static_cast<float>(i));
}

TEST(LookupTableInterpolation, ReadsAtPositionTimes512WithALinearStep) {
    ULookup t;
    // Position 1.0 falls on entry 512, and the 514 entries leave one more above it for the
    // interpolation step.
    FillSquares(t, 514);
    struct Case {
        float x;
        float expected;
    } cases[] = {
        {0.0f, 0.0f},
        {-0.5f, 0.0f},  // below 0 counts as 0
        {0.5f, 256.0f * 256.0f},
        {1.0f / 512.0f, 1.0f},
        {0.25f + 0.5f / 512.0f, (128.0f * 128.0f + 129.0f * 129.0f) / 2.0f},  // half way between 128 and 129
        {1.0f, 512.0f * 512.0f},
        {3.0f, 512.0f * 512.0f},  // above 1 counts as 1
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(t.GetInterpolated(c.x), c.expected) << c.x;
}

TEST(LookupTableInterpolation, SmallTablesAreNeverReadPastTheirEnd) {
    ULookup t;
    FillSquares(t, 10);
    // Positions beyond the table read its last entry (the sanitizer build
    // catches a read past the end).
    EXPECT_FLOAT_EQ(t.GetInterpolated(1.0f), 81.0f);
    // The position is still multiplied by 512, whatever the table size, so 1/512 reads entry 1
    // here too. Position 8.5 lies between the last two entries, 64 and 81, which gives 72.5.
    EXPECT_FLOAT_EQ(t.GetInterpolated(1.0f / 512.0f), 1.0f);
    EXPECT_FLOAT_EQ(t.GetInterpolated(8.5f / 512.0f), (64.0f + 81.0f) / 2.0f);
    ULookup one;
    FillSquares(one, 1);
    EXPECT_EQ(one.GetInterpolated(0.7f), 0.0f);
    // A table that was never sized has no entry to fall back on and must give 0.
    ULookup empty;
    EXPECT_EQ(empty.GetInterpolated(0.7f), 0.0f);
}

// ---------------------------------------------------------------------------
// Registry

TEST(LookupTableRegistry, SameNameAndRateGiveTheSameTableAndOnlyTheFirstFillsIt) {
    LookupTableRegistry registry;
    LookupTable* first = nullptr;
    {
        // The lock lives in its own scope so that it is released before the second request.
        // Holding it would make that request wait, since a later user waits for the filler.
        LookupFillLock lock = registry.GetLookupTable("cutoff", &first, 44100, false);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(lock.MustFill());
        EXPECT_NE(dynamic_cast<ULookup*>(first), nullptr);
        EXPECT_EQ(first->filled, 0);
        // The filler sets this itself, before the lock goes. It is what tells the next user that
        // there is nothing left to fill.
        first->filled = 1;
    }
    LookupTable* again = nullptr;
    LookupFillLock lock = registry.GetLookupTable("cutoff", &again, 44100, false);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(lock.MustFill());
    EXPECT_EQ(registry.GetCount(), 1);
}

TEST(LookupTableRegistry, KeysAreNameRateAndKind) {
    LookupTableRegistry registry;
    LookupTable* base = nullptr;
    (void)registry.GetLookupTable("curve", &base, 44100, false);
    struct Case {
        const char* name;
        int32_t rate;
        bool integer;
        bool same;
    } cases[] = {
        {"curve", 44100, false, true},  {"curve", 48000, false, false}, {"curve", -1, false, false},
        {"Curve", 44100, false, false},  // names compare case-sensitively
        {"curve ", 44100, false, false}, {"curve", 44100, true, false},
    };
    // Each row changes one part of the key, and the first repeats it unchanged. The other tables
    // must all be different objects from the first one.
    for (const Case& c : cases) {
        LookupTable* t = nullptr;
        (void)registry.GetLookupTable(c.name, &t, c.rate, c.integer);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t == base, c.same) << c.name << " " << c.rate << " " << c.integer;
        if (c.integer) {
            EXPECT_NE(dynamic_cast<ULookup_Integer*>(t), nullptr);
        }
    }
    // A table made for another rate leaves the first one filled as it was.
    base->filled = 1;
    LookupTable* other = nullptr;
    // A new rate gives a new, unfilled table, so its user has to fill it even though the table of
    // the same name is already filled.
    LookupFillLock lock = registry.GetLookupTable("curve", &other, 96000, false);
    EXPECT_TRUE(lock.MustFill());
    EXPECT_EQ(base->filled, 1);
}

TEST(LookupTableRegistry, AUserArrivingWhileAnotherFillsWaitsAndFindsItFilled) {
    LookupTableRegistry registry;
    LookupTable* t = nullptr;
    LookupFillLock lock = registry.GetLookupTable("slow", &t, 44100, false);
    ASSERT_TRUE(lock.MustFill());

    // Both start at values opposite to the expected ones, so the checks fail if the second thread
    // never stores its results.
    std::atomic<int> seenFilled{-1};
    std::atomic<bool> secondMustFill{true};
    std::thread second([&] {
        LookupTable* u = nullptr;
        LookupFillLock l = registry.GetLookupTable("slow", &u, 44100, false);
        secondMustFill = l.MustFill();
        seenFilled = u->filled.load();
    });
    auto* table = static_cast<ULookup*>(t);
    table->SetSize(514);
    for (int32_t i = 0; i < 514; ++i) table->SetValue(i, 1.0f);
    // Set before Release, because the second thread may read it as soon as the lock is free. The
    // test holds however the threads are timed: the second one either waits or arrives afterwards.
    table->filled = 1;
    lock.Release();
    second.join();
    EXPECT_FALSE(secondMustFill);
    EXPECT_EQ(seenFilled, 1);
}

TEST(LookupTableRegistry, ConcurrentUsersFillATableOnce) {
    LookupTableRegistry registry;
    std::atomic<int> fills{0};
    // Sized before the threads start. Each thread writes its own element, so the vector needs no
    // lock.
    std::vector<const ULookup*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        threads.emplace_back([&, k] {
            // GetFilled does the locking and runs the callback only for the thread that has to
            // fill; the others wait and get the same table.
            seen[k] = registry.GetFilled("shared", 48000, [&](ULookup& t) {
                ++fills;
                t.SetSize(514);
                for (int32_t i = 0; i < 514; ++i) t.SetValue(i, static_cast<float>(i));
            });
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(fills, 1);
    for (const ULookup* p : seen) {
        EXPECT_EQ(p, seen[0]);
        EXPECT_EQ(p->filled, 1);
        // The last entry shows that no thread got the table half filled.
        EXPECT_EQ(p->GetValue(513), 513.0f);
    }
}

TEST(LookupTableRegistry, ProcessRegistryHandsOutTypedTables) {
    ULookup* f = nullptr;
    ULookup_Integer* n = nullptr;
    {
        // Both locks are held at the same time under one name and rate. That works because the
        // float and the integer table are separate entries with separate locks.
        LookupFillLock a = GetSharedLookupTable("registry test table", &f, 22050);
        LookupFillLock b = GetSharedIntLookupTable("registry test table", &n, 22050);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(n, nullptr);
        EXPECT_NE(static_cast<LookupTable*>(f), static_cast<LookupTable*>(n));
    }
    ULookup* f2 = nullptr;
    (void)GetSharedLookupTable("registry test table", &f2, 22050);
    EXPECT_EQ(f2, f);
}

// ---------------------------------------------------------------------------
// "Sine-C Interpolation"

double WindowedSincReference(double x) {
    // A sinc multiplied by a squared cosine window that falls to 0 at x = 4 and x = -4. The value
    // at 0 is set by hand, because the formula would divide 0 by 0 there.
    if (x == 0.0) return 1.0;
    double c = std::cos(std::numbers::pi * x / 8.0);
    return c * c * std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

TEST(SincInterpolationTable, IsMadeOnceAndShared) {
    const ULookup* a = GetSincInterpolationTable();
    const ULookup* b = GetSincInterpolationTable();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->size, 320);
    EXPECT_EQ(a->filled, 1);
    LookupTable* byName = nullptr;
    // The table is registered with rate -1, so asking for it by name and that rate must find the
    // same object, already filled.
    LookupFillLock lock = GetLookupTableRegistry().GetLookupTable("Sine-C Interpolation", &byName, -1, false);
    EXPECT_FALSE(lock.MustFill());
    EXPECT_EQ(byName, a);
}

TEST(SincInterpolationTable, EveryRowSumsToOneAndTheWholeFractionsAreUnitTaps) {
    const ULookup* t = GetSincInterpolationTable();
    // There are 33 rows of 8 taps, one for each fraction from 0/32 to 32/32, with both ends
    // included.
    for (int r = 0; r <= 32; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k) sum += t->GetValue(8 * r + k);
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << r;
    }
    EXPECT_FLOAT_EQ(t->GetValue(3), 1.0f);
    // Entry 260 is tap 4 of row 32, at x = 1 + 3 - 4 = 0. Entry 3 is tap 3 of row 0, also at x =
    // 0. At both ends the whole weight is on one tap.
    EXPECT_FLOAT_EQ(t->GetValue(260), 1.0f);
    EXPECT_EQ(t->GetValue(256), 0.0f);
    for (int k = 0; k < 8; ++k) {
        if (k != 3) {
            EXPECT_NEAR(t->GetValue(k), 0.0f, 1e-6f) << k;
        }
    }
}

TEST(SincInterpolationTable, RowsHoldTheWindowedSincInDescendingPosition) {
    const ULookup* t = GetSincInterpolationTable();
    // Entry 8r + k is the tap at x = r/32 + 3 - k; within a row the ratios
    // of the windowed sinc survive the normalisation.
    for (int r : {1, 7, 16, 25, 31}) {
        double x3 = r / 32.0 + 3.0 - 3.0;  // tap k = 3
        for (int k = 0; k < 8; ++k) {
            double x = r / 32.0 + 3.0 - k;
            // Normalising scales a whole row by one factor, and dividing by tap 3 cancels it. In
            // row 16, taps 3 and 4 lie at 0.5 and -0.5, so their ratio is 1.
            double expected = WindowedSincReference(x) / WindowedSincReference(x3);
            EXPECT_NEAR(t->GetValue(8 * r + k) / t->GetValue(8 * r + 3), expected, 1e-5) << r << " " << k;
        }
    }
    // Fraction 1 - f mirrors fraction f.
    for (int r = 1; r < 32; ++r) {
        // For r = 8 and k = 3 this compares entry 195, at x = 0.75, with entry 68, at x = -0.75.
        // The windowed sinc is symmetric, so both are equal.
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(t->GetValue(8 * (32 - r) + k), t->GetValue(8 * r + 7 - k), 1e-6) << r << " " << k;
    }
}

}  // namespace
