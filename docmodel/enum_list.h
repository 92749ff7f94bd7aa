// Enum lists: the short text with which plugs, parameters and panel controls
// describe a set of choices, and the functions that map between values,
// positions and texts. Lists are parsed afresh on every use.
//
// Two forms:
// - Range: the text begins with exactly "range"; the rest is read as lo and,
//   after its first comma, hi (base 10, leading blanks skipped, trailing
//   characters ignored, clamped to 32 bits); without a comma hi = lo. The
//   entries are lo, lo + 1, ..., hi, each with its "%d" as text ("range 10,0"
//   has no entries).
// - List: any other text. Entries are the pieces between commas; a comma at
//   the very end adds no entry, so the empty text has none. A piece with an
//   "=" after its first character has the text before that "=" and the value
//   after it (base 10); any other piece is all text and takes the previous
//   value + 1 (0 for the first). Trailing white space of a text is stripped,
//   leading white space kept. "None=10,0=0,1,2" gives 10, 0, 1, 2;
//   "A,B=5,C" gives 0, 5, 6; "=5" is the text "=5" with the running value.
//
// Count() is computed from the commas, not by walking, and can differ from
// the number of entries the walk yields ("A,B," counts 3 but yields 2, ",A"
// counts 1 but yields 2, "range 10,0" counts 11 but yields none).
#pragma once

#include "docmodel/iterators.h"
#include "platform/cstring.h"

#include <cstdint>

struct enum_entry {
    int32_t index = -1;  // 0-based position; -1 once the walk is done
    int32_t value = 0;
    CString text;
};

class it_enum_list : public GenericIterator<enum_entry> {
public:
    explicit it_enum_list(const CString& list);

    void First() override;
    void Next() override;
    bool IsDone() override;
    // The current entry (index -1 when done).
    enum_entry* Current() override;

    // Positions on the first entry with that value / index; false (and
    // done) when there is none.
    bool FindValue(int32_t value);
    bool FindIndex(int32_t index);
    // Range: |hi - lo| + 1; list: 1 + the commas after the first character.
    int32_t Count() const;

    bool IsRange() const { return range_; }
    int32_t RangeLow() const { return lo_; }
    int32_t RangeHigh() const { return hi_; }

private:
    void PositionInRange(int64_t value);

    CString list_;
    enum_entry current_;
    bool range_ = false;
    int32_t lo_ = 0;
    int32_t hi_ = 0;
    int64_t range_value_ = 0;  // range form: the value of the current entry
    int position_ = 0;         // list form: where the next piece starts
};

// True when an entry has that value.
bool EnumListContainsValue(const CString& list, int32_t value);
// The value itself when an entry has it, else the first entry's value; 0
// when the list yields no entry.
int32_t EnumListValidValue(const CString& list, int32_t value);
// The first entry's value; 0 when there is none.
int32_t GetEnumListFirstValue(const CString& list);
// Range: hi (even when the range is empty); list: the last entry's value, 0
// when there is none.
int32_t GetEnumListLastValue(const CString& list);
// True when both lists yield the same number of entries with equal values in
// the same order; texts are not compared.
bool EnumListsHaveSameValues(const CString& a, const CString& b);
// With n = Count(): 0 when n < 2, else the index of the first entry with
// that value divided by n - 1, at most 1. A value that no entry has gives 0.
float EnumValueToNormalized(const CString& list, int32_t value);
// With n = Count(): index i = x * n truncated toward zero and limited to
// 0..n - 1 (x below 0 or not a number reads as 0); the value of entry i.
// When the walk yields fewer than i + 1 entries the last entry's value is
// taken, and 0 when it yields none, so the result is always a value of the
// list (or 0).
int32_t NormalizedToEnumValue(const CString& list, float x);
// Range: the value as "%d", whether or not it lies in the range; list: the
// text of the first entry with that value, empty when none.
CString EnumValueToText(const CString& list, int32_t value);
