/*
 * Reads enumerations written as text, either a comma list such as "A,B=5,C" or a range such as
 * "range 1,10", and converts between value, index, text and a 0 to 1 position. The iterator holds
 * the current entry, and an index of -1 marks the end of a walk. Its constructor parses the form
 * but selects no entry, so First or one of the Find methods must run before Current is used. List
 * values depend on the entries before them, so lists are walked from the start, while ranges are
 * computed directly. Each free function builds its own iterator and shares no state with the
 * others.
 */
#include "docmodel/enum_list.h"

#include "platform/c_locale.h"

#include <cstring>
#include <limits>

namespace {

// strtol in base 10 (leading blanks, sign, stops at the first non-digit),
// clamped to the 32-bit range.
int32_t ReadInt32(const char* text) {
    long long v = CStrToLong(text, nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// value + 1 with the 32-bit wrap-around, without overflowing.
int32_t Successor(int32_t value) { return int32_t(uint32_t(value) + 1u); }

}  // namespace

it_enum_list::it_enum_list(const CString& list) : list_(list) {
    range_ = std::strncmp(list_.GetString(), "range", 5) == 0;
    if (range_) {
        const char* rest = list_.GetString() + 5;
        // For "range 1,10" the rest is " 1,10": parsing stops at the comma and gives 1, then 10 is
        // read after it. Without a comma both bounds are equal and the range holds one value.
        lo_ = ReadInt32(rest);
        const char* comma = std::strchr(rest, ',');
        hi_ = comma ? ReadInt32(comma + 1) : lo_;
    }
}

void it_enum_list::First() {
    current_.index = -1;
    if (range_) {
        // One below the first value, since Next steps before it reads. The 64-bit type keeps this
        // valid when lo_ is the smallest 32-bit number.
        range_value_ = int64_t(lo_) - 1;
    } else {
        position_ = 0;
        // Makes the first entry 0 when it has no explicit value.
        current_.value = -1;
    }
    Next();
}

void it_enum_list::Next() {
    if (range_) {
        ++range_value_;
        // An empty range, with lo_ above hi_, ends here on the first step. The index test stops
        // the increment below from overflowing.
        if (range_value_ > hi_ || current_.index == std::numeric_limits<int32_t>::max()) {
            current_.index = -1;
            return;
        }
        ++current_.index;
        current_.value = int32_t(range_value_);
        current_.text.Format("%d", current_.value);
        return;
    }

    const int length = list_.GetLength();
    if (position_ >= length) {
        current_.index = -1;
        // The value moves on even at the end, so the index alone tells that the walk is over.
        current_.value = Successor(current_.value);
        return;
    }
    ++current_.index;
    const int comma = list_.Find(',', position_);
    const int end = comma < 0 ? length : comma;
    CString piece = list_.Mid(position_, end - position_);
    // After the last piece this is length + 1, which the test above treats as the end. In "A,B,"
    // it equals the length after B, so the trailing comma adds no entry.
    position_ = end + 1;

    // The search starts at the second character, so a leading '=' belongs to the text. "A,B=5,C"
    // yields the values 0, 5 and 6, because an entry without a number continues from the one
    // before.
    const int equals = piece.Find('=', 1);
    if (equals > 0) {
        current_.text = piece.Left(equals);
        current_.value = ReadInt32(piece.GetString() + equals + 1);
    } else {
        current_.text = piece;
        current_.value = Successor(current_.value);
    }
    current_.text.TrimRight();
}

bool it_enum_list::IsDone() { return current_.index == -1; }

enum_entry* it_enum_list::Current() { return &current_; }

void it_enum_list::PositionInRange(int64_t value) {
    // Indexes are 32-bit: a walk of a wider range ends at index INT32_MAX.
    if (value < lo_ || value > hi_ || value - lo_ > std::numeric_limits<int32_t>::max()) {
        current_.index = -1;
        range_value_ = int64_t(hi_) + 1;  // a further Next stays done
        return;
    }
    range_value_ = value;
    current_.index = int32_t(value - lo_);
    current_.value = int32_t(value);
    current_.text.Format("%d", current_.value);
}

// The range form positions directly; the result is the one a walk would
// give, without stepping through a wide range.
bool it_enum_list::FindValue(int32_t value) {
    if (range_) {
        PositionInRange(value);
        return !IsDone();
    }
    // With duplicate values the first entry wins. A failed search leaves the iterator done.
    for (First(); !IsDone(); Next()) {
        if (current_.value == value) return true;
    }
    return false;
}

bool it_enum_list::FindIndex(int32_t index) {
    if (range_) {
        // A negative index becomes a value just above hi_, which PositionInRange turns into the
        // done state.
        PositionInRange(index < 0 ? int64_t(hi_) + 1 : int64_t(lo_) + index);
        return !IsDone();
    }
    for (First(); !IsDone(); Next()) {
        if (current_.index == index) return true;
    }
    return false;
}

int32_t it_enum_list::Count() const {
    if (range_) {
        // In 64 bits, because the full 32-bit range spans more than an int32_t holds; the count is
        // clamped below.
        int64_t span = int64_t(hi_) - int64_t(lo_);
        if (span < 0) span = -span;
        const int64_t count = span + 1;
        return count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(count);
    }
    int32_t count = 1;
    const int length = list_.GetLength();
    for (int i = 1; i < length; ++i) {
        if (list_[i] == ',') ++count;
    }
    return count;
}

bool EnumListContainsValue(const CString& list, int32_t value) {
    it_enum_list it(list);
    return it.FindValue(value);
}

int32_t EnumListValidValue(const CString& list, int32_t value) {
    it_enum_list it(list);
    if (it.FindValue(value)) return value;
    // The failed search left the iterator at its end, so it must restart to reach the first value.
    it.First();
    return it.IsDone() ? 0 : it.Current()->value;
}

int32_t GetEnumListFirstValue(const CString& list) {
    it_enum_list it(list);
    it.First();
    return it.IsDone() ? 0 : it.Current()->value;
}

int32_t GetEnumListLastValue(const CString& list) {
    it_enum_list it(list);
    if (it.IsRange()) return it.RangeHigh();
    int32_t last = 0;
    for (it.First(); !it.IsDone(); it.Next()) last = it.Current()->value;
    return last;
}

bool EnumListsHaveSameValues(const CString& a, const CString& b) {
    it_enum_list ia(a);
    it_enum_list ib(b);
    if (ia.IsRange() && ib.IsRange()) {
        const bool a_empty = ia.RangeLow() > ia.RangeHigh();
        const bool b_empty = ib.RangeLow() > ib.RangeHigh();
        // Two empty ranges count as equal whatever their bounds.
        if (a_empty || b_empty) return a_empty == b_empty;
        return ia.RangeLow() == ib.RangeLow() && ia.RangeHigh() == ib.RangeHigh();
    }
    // At least one is a list, so the lockstep walk ends after its entries.
    ia.First();
    ib.First();
    while (!ia.IsDone() && !ib.IsDone()) {
        // Values are compared in order and texts are ignored, so "A,B" matches "X=0,Y=1" but not
        // "Y=1,X=0".
        if (ia.Current()->value != ib.Current()->value) return false;
        ia.Next();
        ib.Next();
    }
    // Both must end together; otherwise one is merely the beginning of the other.
    return ia.IsDone() && ib.IsDone();
}

float EnumValueToNormalized(const CString& list, int32_t value) {
    it_enum_list it(list);
    const int32_t n = it.Count();
    // Also keeps the divisor n - 1 from being zero. In "A,B,C" the three values map to 0, 0.5 and
    // 1.
    if (n < 2) return 0.0f;
    if (!it.FindValue(value)) return 0.0f;
    // A list whose walk yields more entries than it counts (",A,B") can
    // place the value beyond n - 1.
    const int32_t index = it.Current()->index;
    if (index >= n - 1) return 1.0f;
    return float(double(index) / double(n - 1));
}

int32_t NormalizedToEnumValue(const CString& list, float x) {
    it_enum_list it(list);
    const int32_t n = it.Count();
    if (n <= 0) return 0;
    int32_t i = 0;
    // Splits 0 to 1 into n equal slices: with three entries 0.5 gives 1.5 and so index 1, while
    // 0.7 gives 2.1 and so index 2. Comparing before converting keeps a large x away from the
    // integer cast, and a NaN fails both tests and leaves index 0.
    const float product = x * float(n);
    if (product >= float(n - 1))
        i = n - 1;
    else if (product > 0.0f)
        i = int32_t(product);
    if (it.IsRange()) return it.FindIndex(i) ? it.Current()->value : 0;
    // The walk may yield fewer entries than counted ("A,B,"): take the last
    // one reached.
    int32_t value = 0;
    for (it.First(); !it.IsDone(); it.Next()) {
        value = it.Current()->value;
        if (it.Current()->index == i) break;
    }
    return value;
}

CString EnumValueToText(const CString& list, int32_t value) {
    it_enum_list it(list);
    // A range formats the number without checking it against the bounds, whereas a list returns
    // empty text for a value it lacks.
    if (it.IsRange()) {
        CString text;
        text.Format("%d", value);
        return text;
    }
    return it.FindValue(value) ? it.Current()->text : CString();
}
