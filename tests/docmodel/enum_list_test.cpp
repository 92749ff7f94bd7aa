/*
 * Checks enumeration list texts, both comma lists and ranges, by comparing results as strings.
 * Each table row names a list, an operation and the expected text; the table test passes the row
 * to RunCase, which makes the call and formats its result, going through Walk when the entries
 * themselves matter. Two further tests drive the iterator directly: one follows its position
 * through successful and failed searches, the other steps it through its base class.
 */
#include "docmodel/enum_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A new operator also needs a case in RunCase, or its rows produce "?". Failure messages print the
// operator as a number counted from 0 in this order, so 3 means Contains.
enum class Op {
    Walk,            // the entries the walk yields, "value:text|..."
    Yields,          // the number of entries the walk yields
    Count,           // it_enum_list::Count
    Contains,        // EnumListContainsValue(arg)
    Valid,           // EnumListValidValue(arg)
    First,           // GetEnumListFirstValue
    Last,            // GetEnumListLastValue
    ToNormalized,    // EnumValueToNormalized(arg)
    FromNormalized,  // NormalizedToEnumValue(arg)
    Text,            // EnumValueToText(arg)
    SameValues,      // EnumListsHaveSameValues(list, other)
};

// arg is a double so that one field can hold list values, fractional positions and NaN; a double
// represents each int32_t exactly. Rows may leave out other, which then stays null, but a
// SameValues row has to supply it because RunCase passes it on unchecked.
struct Case {
    const char* list;
    Op op;
    double arg;
    const char* expected;
    const char* other = nullptr;
};

// Steps through the list and returns either the joined entries or their number. Both forms also
// check that each entry's index equals its position; a mismatch comes back as text, so the row
// fails and shows where the numbering broke.
std::string Walk(const char* list, bool count_only) {
    it_enum_list it(list);
    std::string out;
    int n = 0;
    for (it.First(); !it.IsDone(); it.Next()) {
        const enum_entry* e = it.Current();
        if (e->index != n) return "index " + std::to_string(e->index) + " at position " + std::to_string(n);
        if (n++ > 0) out += "|";
        out += std::to_string(e->value) + ":" + e->text.str();
        // Stops a walk that never finishes. The test follows the increment, so 1000 entries still
        // pass and the 1001st gives "runaway"; rows with the huge clamped range therefore use
        // operations other than Walk and Yields.
        if (n > 1000) return "runaway";
    }
    return count_only ? std::to_string(n) : out;
}

std::string RunCase(const Case& c) {
    // Converting NaN to an integer is undefined, so it becomes 0 here. Fractions truncate, 0.5 to
    // 0, which does no harm because FromNormalized reads c.arg itself. Any other arg must fit in
    // int32_t.
    const int32_t value = std::isnan(c.arg) ? 0 : int32_t(c.arg);
    switch (c.op) {
        case Op::Walk: return Walk(c.list, false);
        case Op::Yields: return Walk(c.list, true);
        case Op::Count: return std::to_string(it_enum_list(c.list).Count());
        case Op::Contains: return EnumListContainsValue(c.list, value) ? "true" : "false";
        case Op::Valid: return std::to_string(EnumListValidValue(c.list, value));
        case Op::First: return std::to_string(GetEnumListFirstValue(c.list));
        case Op::Last: return std::to_string(GetEnumListLastValue(c.list));
        // %g drops trailing zeros, so expected texts must read "0.5" and "1", not "0.500000" or
        // "1.0".
        case Op::ToNormalized: return FormatC("%g", double(EnumValueToNormalized(c.list, value)));
        case Op::FromNormalized: return std::to_string(NormalizedToEnumValue(c.list, float(c.arg)));
        case Op::Text: return EnumValueToText(c.list, value).str();
        case Op::SameValues: return EnumListsHaveSameValues(c.list, c.other) ? "true" : "false";
    }
    return "?";
}

// Has to stay above kCases: within one file, variables initialised at run time are set up in order
// of definition, and the table copies this value.
const double kNaN = std::nan("");

// Count and the walk may disagree, and rows pin both: "A,B," counts 3 but yields 2 entries, ",A"
// counts 1 but yields 2. The normalised rows depend on that count n. From a position, the index is
// x * n cut to a whole number: for "A,B,C", 0.33 * 3 = 0.99 gives 0 and 0.34 * 3 = 1.02 gives 1.
// The other way it is index / (n - 1), so index 1 of 3 gives 0.5.
const Case kCases[] = {
    // Explicit values, running values.
    {"None=10,0=0,1,2,3,4,5,6,7", Op::Walk, 0, "10:None|0:0|1:1|2:2|3:3|4:4|5:5|6:6|7:7"},
    {"None=10,0=0,1,2,3,4,5,6,7", Op::Count, 0, "9"},
    {"A,B=5,C", Op::Walk, 0, "0:A|5:B|6:C"},
    {"A,B=5,C", Op::Text, 6, "C"},
    {"A,B=5,C", Op::ToNormalized, 5, "0.5"},
    {"A=5,B=2,C", Op::Walk, 0, "5:A|2:B|3:C"},        // values may go backwards
    {"A=3,B=3,C", Op::Walk, 0, "3:A|3:B|4:C"},        // or repeat
    {"A=3,B=3,C", Op::Text, 3, "A"},                  // the first entry wins
    {"A=3,B=3,C", Op::ToNormalized, 3, "0"},
    {"Off = 3", Op::Walk, 0, "3:Off"},                // trailing blanks stripped
    {"A, B", Op::Walk, 0, "0:A|1: B"},                // leading blanks kept
    {"A \t,B", Op::Walk, 0, "0:A|1:B"},
    {"=5,A", Op::Walk, 0, "0:=5|1:A"},                // "=" first: all text
    {"==5", Op::Walk, 0, "5:="},                      // the "=" after the first character
    {"A=x,B", Op::Walk, 0, "0:A|1:B"},                // unreadable value is 0
    {"A= 7junk,B", Op::Walk, 0, "7:A|8:B"},
    {"A=-2,B", Op::Walk, 0, "-2:A|-1:B"},
    {"A=99999999999,B=-99999999999", Op::Walk, 0, "2147483647:A|-2147483648:B"},  // clamped
    {"A=2147483647,B", Op::Walk, 0, "2147483647:A|-2147483648:B"},  // running value wraps

    // Count from commas against what the walk yields.
    {"A,B,", Op::Count, 0, "3"},
    {"A,B,", Op::Walk, 0, "0:A|1:B"},
    {",A", Op::Count, 0, "1"},
    {",A", Op::Walk, 0, "0:|1:A"},
    {",A,B", Op::Count, 0, "2"},
    {",A,B", Op::Walk, 0, "0:|1:A|2:B"},
    {"A,,B", Op::Walk, 0, "0:A|1:|2:B"},
    {"", Op::Count, 0, "1"},
    {"", Op::Yields, 0, "0"},
    {"", Op::First, 0, "0"},
    {"", Op::Last, 0, "0"},
    {"", Op::Valid, 3, "0"},
    {"", Op::Contains, 0, "false"},
    {"", Op::Text, 0, ""},
    {"", Op::FromNormalized, 0.5, "0"},

    // Range form.
    {"range 0,127", Op::Count, 0, "128"},
    {"range 0,127", Op::Yields, 0, "128"},
    {"range 0,127", Op::First, 0, "0"},
    {"range 0,127", Op::Last, 0, "127"},
    {"range 0,127", Op::Text, 300, "300"},            // in range or not
    {"range 0,127", Op::Text, -5, "-5"},
    {"range 0,127", Op::Contains, 127, "true"},
    {"range 0,127", Op::Contains, 128, "false"},
    {"range 0,127", Op::Valid, 200, "0"},
    {"range 0,127", Op::ToNormalized, 127, "1"},
    {"range 0,127", Op::FromNormalized, 1.0, "127"},
    {"range 0,127", Op::FromNormalized, 0.5, "64"},
    {"range 5", Op::Walk, 0, "5:5"},
    {"range 5", Op::Count, 0, "1"},
    {"range -3,-1", Op::Walk, 0, "-3:-3|-2:-2|-1:-1"},
    {"range  2 , 4 volts", Op::Walk, 0, "2:2|3:3|4:4"},
    {"rangefoo", Op::Walk, 0, "0:0"},
    {"Range 1,2", Op::Walk, 0, "0:Range 1|1:2"},      // "range" is case-sensitive
    {"range 10,0", Op::Count, 0, "11"},
    {"range 10,0", Op::Yields, 0, "0"},
    {"range 10,0", Op::First, 0, "0"},
    {"range 10,0", Op::Last, 0, "0"},
    {"range 10,0", Op::Contains, 5, "false"},
    {"range 10,0", Op::Valid, 5, "0"},
    {"range 10,0", Op::ToNormalized, 5, "0"},
    {"range 10,0", Op::Text, 5, "5"},
    {"range -99999999999,99999999999", Op::Count, 0, "2147483647"},  // bounds clamped
    {"range -99999999999,99999999999", Op::First, 0, "-2147483648"},
    {"range -99999999999,99999999999", Op::Last, 0, "2147483647"},
    {"range -99999999999,99999999999", Op::Contains, -2147483643, "true"},
    {"range -99999999999,99999999999", Op::FromNormalized, 1e-9, "-2147483646"},
    {"range -99999999999,99999999999", Op::FromNormalized, 0.0, "-2147483648"},

    // Normalised positions.
    {"A,B,C", Op::FromNormalized, 1.0, "2"},          // index limited to n - 1
    {"A,B,C", Op::FromNormalized, 0.5, "1"},
    {"A,B,C", Op::FromNormalized, 0.34, "1"},
    {"A,B,C", Op::FromNormalized, 0.33, "0"},
    {"A,B,C", Op::FromNormalized, 0.0, "0"},
    {"A,B,C", Op::FromNormalized, 7.0, "2"},
    {"A,B,C", Op::ToNormalized, 2, "1"},
    {"A,B,C", Op::ToNormalized, 1, "0.5"},
    {"A", Op::ToNormalized, 0, "0"},                  // fewer than two
    {"A=4,B=8", Op::Valid, 5, "4"},
    {"A=4,B=8", Op::Valid, 8, "8"},
    {"A=4,B=8", Op::First, 0, "4"},
    {"A=4,B=8", Op::Last, 0, "8"},
    // Mended: results are always values of the list (or 0), and normalised
    // values stay within 0..1.
    {"A,B,C", Op::FromNormalized, -0.5, "0"},         // x below 0 reads as 0
    {"A=4,B=8", Op::FromNormalized, -1.0, "4"},
    {"A,B,C", Op::FromNormalized, kNaN, "0"},
    {"A,B,", Op::FromNormalized, 1.0, "1"},           // index 2 has no entry: last one
    {"A=4,B=8,", Op::FromNormalized, 0.9, "8"},
    {"A,B,", Op::FromNormalized, 0.5, "1"},
    {"range 10,0", Op::FromNormalized, 1.0, "0"},     // no entry at all
    {",A", Op::FromNormalized, 1.0, "0"},
    {",A,B", Op::ToNormalized, 2, "1"},               // index 2 of n = 2, at most 1
    {"A,B,C", Op::ToNormalized, 9, "0"},              // a value no entry has
    {"A=4,B=8", Op::ToNormalized, 5, "0"},

    // Same values, texts ignored.
    {"A,B,C", Op::SameValues, 0, "true", "range 0,2"},
    {"X=1", Op::SameValues, 0, "true", "Y=1"},
    {"A,B", Op::SameValues, 0, "false", "A,B,C"},
    {"A,B,C", Op::SameValues, 0, "false", "A,B"},
    {"A,B=5", Op::SameValues, 0, "false", "A,B"},
    {"A,B,", Op::SameValues, 0, "true", "A,B"},
    {"", Op::SameValues, 0, "true", "range 10,0"},
    {"range 1,3", Op::SameValues, 0, "true", "range 1,3"},
    {"range 1,3", Op::SameValues, 0, "false", "range 1,4"},
    {"range 3,1", Op::SameValues, 0, "true", "range 5,0"},
    {"range 3,1", Op::SameValues, 0, "false", "range 1,1"},
    {"range -99999999999,99999999999", Op::SameValues, 0, "true", "range -2147483648,2147483647"},
};

// EXPECT_EQ lets the remaining rows run after a failure, and the message repeats the row's inputs
// because all rows share this one line.
TEST(EnumList, Table) {
    for (const Case& c : kCases) {
        EXPECT_EQ(RunCase(c), c.expected) << "list \"" << c.list << "\", op " << int(c.op) << ", arg " << c.arg
                                      << (c.other ? std::string(", other \"") + c.other + "\"" : "");
    }
}

// Both lists have value 5 at index 1 and value 6 at index 2, so the same checks serve a comma list
// and a range. A replacement list must keep that layout.
TEST(EnumList, FindPositionsTheIterator) {
    for (const char* list : {"A,B=5,C", "range 4,6"}) {
        it_enum_list it(list);
        ASSERT_TRUE(it.FindValue(5)) << list;
        EXPECT_EQ(it.Current()->index, 1) << list;
        EXPECT_EQ(it.Current()->text, list[0] == 'A' ? "B" : "5") << list;
        // A search leaves the iterator in a state from which the walk can go on: after B=5 the
        // running value makes C 6, just as 6 follows 5 in the range.
        it.Next();
        ASSERT_FALSE(it.IsDone()) << list;
        EXPECT_EQ(it.Current()->value, 6) << list;
        EXPECT_EQ(it.Current()->index, 2) << list;

        // The iterator stands at index 2 here, so finding index 0 shows that a search also reaches
        // entries behind the current position.
        ASSERT_TRUE(it.FindIndex(0)) << list;
        EXPECT_EQ(it.Current()->value, list[0] == 'A' ? 0 : 4) << list;

        // An unsuccessful search leaves the iterator done, and Next keeps it so.
        EXPECT_FALSE(it.FindValue(99)) << list;
        EXPECT_TRUE(it.IsDone()) << list;
        // Current still returns a readable entry when the iterator is done, and its index of -1
        // marks that there is none.
        EXPECT_EQ(it.Current()->index, -1) << list;
        it.Next();
        EXPECT_TRUE(it.IsDone()) << list;
        // Index 3 is one past the end of both lists. The search for -1 below must fail too,
        // although a finished iterator's entry carries that very index.
        EXPECT_FALSE(it.FindIndex(3)) << list;
        EXPECT_TRUE(it.IsDone()) << list;
        EXPECT_FALSE(it.FindIndex(-1)) << list;
        EXPECT_TRUE(it.IsDone()) << list;

        // First restarts the walk.
        it.First();
        ASSERT_FALSE(it.IsDone()) << list;
        EXPECT_EQ(it.Current()->index, 0) << list;
    }
}

// Calls and deletion both go through the base pointer, so the stepping methods must be virtual,
// and so must the base destructor for the delete to be valid.
TEST(EnumList, IteratorsAreUsableThroughTheBase) {
    GenericIterator<enum_entry>* it = new it_enum_list("a,b");
    int n = 0;
    for (it->First(); !it->IsDone(); it->Next()) ++n;
    EXPECT_EQ(n, 2);
    delete it;
}

}  // namespace
