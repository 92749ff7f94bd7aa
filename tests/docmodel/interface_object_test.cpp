// Plug descriptors: the audio-input rule of both constructors, pin-record
// conversion, copying, range texts and the placeholder descriptor.
#include "docmodel/interface_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ---------------------------------------------------------------------------
// The audio-input rule

struct AudioRuleCase {
    // Direction, datatype and the incoming flag word are what both constructors receive. The name,
    // texts and member pointers are fixed by the tests, since the rule must depend on these three
    // values alone.
    int32_t direction;
    int32_t datatype;
    int32_t flags;
    // The complete flag word after construction, not just the added bit. The tests compare it for
    // equality, so a constructor that loses or adds some other bit fails as well.
    int32_t expected;
};

// The rows spell out one rule: an input (DR_IN) of type DT_AUDIO whose 0x200 bit is clear gains
// 0x1, and everything else passes through. So 0x10 becomes 0x11, 0x200 stays 0x200, and 0x201
// keeps both bits. An audio output with 0 stays 0, and a float input with 0x400 stays 0x400.
constexpr AudioRuleCase kAudioRuleCases[] = {
    {DR_IN, DT_AUDIO, 0, 0x1},
    {DR_IN, DT_AUDIO, 0x200, 0x200},
    {DR_IN, DT_AUDIO, 0x1, 0x1},
    {DR_IN, DT_AUDIO, 0x201, 0x201},
    {DR_IN, DT_AUDIO, 0x10, 0x11},
    {DR_IN, DT_AUDIO, 0x10000, 0x10001},
    {DR_OUT, DT_AUDIO, 0, 0},
    {DR_CONTAINER_IO, DT_AUDIO, 0x4C, 0x4C},
    {DR_PARAMETER, DT_AUDIO, 0, 0},
    {DR_IN, DT_ENUM, 0, 0},
    {DR_IN, DT_FLOAT, 0x400, 0x400},
    {DR_IN, DT_MIDI, 0, 0},
};

// Runs the same table as the pin-record test below, so the two constructors cannot drift apart
// without one of the tests failing.
TEST(InterfaceObjectAudioRule, DescribingConstructorMarksUnmarkedAudioInputs) {
    for (const AudioRuleCase& c : kAudioRuleCases) {
        InterfaceObject io(nullptr, PlugMemberType::SampleBlockPointer, "Signal", c.direction, c.datatype, "0", "",
                           c.flags, "", nullptr);
        EXPECT_EQ(io.GetFlags(), c.expected) << "direction " << c.direction << " datatype " << c.datatype
                                             << " flags " << c.flags;
    }
}

TEST(InterfaceObjectAudioRule, PinRecordConstructorMarksUnmarkedAudioInputs) {
    for (const AudioRuleCase& c : kAudioRuleCases) {
        // The record lists name, direction, datatype, default value, metadata and flags in that
        // order. Both texts are null here because the flag rule does not depend on them.
        const PinRecord pin{u"Signal", c.direction, c.datatype, nullptr, nullptr, c.flags};
        EXPECT_EQ(InterfaceObject(pin).GetFlags(), c.expected)
            << "direction " << c.direction << " datatype " << c.datatype << " flags " << c.flags;
    }
}

// The second record starts with flags 0 and gains 0x1 on construction. That bit must not influence
// the query, which has to answer from 0x200 alone.
TEST(InterfaceObjectAudioRule, Flag200DecidesTheControlMark) {
    const PinRecord signal{u"In", DR_IN, DT_AUDIO, nullptr, nullptr, 0x200};
    const PinRecord control{u"In", DR_IN, DT_AUDIO, nullptr, nullptr, 0};
    EXPECT_FALSE(InterfaceObject(signal).IsFlag200Clear());
    EXPECT_TRUE(InterfaceObject(control).IsFlag200Clear());
}

// ---------------------------------------------------------------------------
// Constructors and copying

TEST(InterfaceObjectFields, DescribingConstructorStoresEveryField) {
    // The locals only lend their addresses, as recognisable values for the two member pointers.
    // The checks compare addresses and read nothing through them.
    int parameter = 0;
    float* block = nullptr;
    InterfaceObject io(&parameter, PlugMemberType::Short, "Waveform", DR_IN, DT_ENUM, "1", "Sine,Saw", 0x4000,
                       "Shape of the wave", &block);
    EXPECT_EQ(io.GetParameterMember(), &parameter);
    EXPECT_EQ(io.GetValueMember(), static_cast<void*>(&block));
    EXPECT_EQ(io.GetName(), "Waveform");
    EXPECT_EQ(io.GetDirection(), DR_IN);
    EXPECT_EQ(io.GetDatatype(), DT_ENUM);
    EXPECT_EQ(io.GetDefaultValue(), "1");
    EXPECT_EQ(io.GetMetadata(), "Sine,Saw");
    EXPECT_EQ(io.GetFlags(), 0x4000);
    EXPECT_EQ(io.GetHelp(), "Shape of the wave");
}

TEST(InterfaceObjectFields, PinRecordTextsAreConvertedAndNullTextsAreEmpty) {
    const PinRecord pin{u"Volts In", DR_IN, DT_AUDIO, nullptr, u"None,Fast (4 samp)", 0x200};
    // A pin record carries neither member pointers nor a help text, so the descriptor has to
    // supply null and empty values for these itself.
    InterfaceObject io(pin);
    EXPECT_EQ(io.GetName(), "Volts In");
    EXPECT_EQ(io.GetDefaultValue(), "");
    EXPECT_EQ(io.GetMetadata(), "None,Fast (4 samp)");
    EXPECT_EQ(io.GetHelp(), "");
    EXPECT_EQ(io.GetParameterMember(), nullptr);
    EXPECT_EQ(io.GetValueMember(), nullptr);
    EXPECT_EQ(io.GetDirection(), DR_IN);
    EXPECT_EQ(io.GetDatatype(), DT_AUDIO);

    const PinRecord all_null{nullptr, DR_OUT, DT_TEXT, nullptr, nullptr, 0};
    InterfaceObject empty(all_null);
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetMetadata(), "");
}

// Checks the encoding byte by byte. The euro sign tells Windows-1252 from Latin-1: it becomes the
// single byte 0x80, while the accented letters become 0xE9 and 0xFC, the same as their Unicode
// numbers.
TEST(InterfaceObjectFields, PinRecordTextBecomesWindows1252) {
    const PinRecord pin{u"Caf\u00e9 \u20ac", DR_IN, DT_TEXT, u"\u00fc", nullptr, 0};
    InterfaceObject io(pin);
    // The blank in the literal also ends the hex escape, which would otherwise swallow following
    // hex digits.
    EXPECT_EQ(io.GetName().str(), std::string("Caf\xE9 \x80"));
    EXPECT_EQ(io.GetDefaultValue().str(), std::string("\xFC"));
}

TEST(InterfaceObjectFields, CopyAndAssignmentKeepAllNineFields) {
    int parameter = 0;
    int value = 0;
    // Every value differs from what an empty descriptor holds, so a field left out of a copy shows
    // up. As a float output it is outside the audio-input rule, and 0x20 must come back unchanged.
    const InterfaceObject original(&parameter, PlugMemberType::Float, "Gain", DR_OUT, DT_FLOAT, "0.5",
                                   "10,-10,10,-10", 0x20, "help", &value);
    // One set of checks serves the copy constructor, the assignment and the array element below. A
    // field added to the descriptor should be added here, so that all three routes cover it.
    auto check = [&](const InterfaceObject& io) {
        EXPECT_EQ(io.GetParameterMember(), &parameter);
        EXPECT_EQ(io.GetValueMember(), &value);
        EXPECT_EQ(io.GetName(), "Gain");
        EXPECT_EQ(io.GetDirection(), DR_OUT);
        EXPECT_EQ(io.GetDatatype(), DT_FLOAT);
        EXPECT_EQ(io.GetDefaultValue(), "0.5");
        EXPECT_EQ(io.GetMetadata(), "10,-10,10,-10");
        EXPECT_EQ(io.GetFlags(), 0x20);
        EXPECT_EQ(io.GetHelp(), "help");
    };
    InterfaceObject copy(original);
    check(copy);
    // Starts from a default-made object, so each value checked afterwards can only have arrived
    // through the assignment operator.
    InterfaceObject assigned;
    assigned = original;
    check(assigned);

    // Arrays grow by default-made elements that are then assigned.
    InterfaceObjectArray list;
    list.SetSize(1);
    EXPECT_EQ(list[0].GetName(), "");
    EXPECT_EQ(list[0].GetParameterMember(), nullptr);
    list[0] = original;
    check(list[0]);
}

// ---------------------------------------------------------------------------
// Range texts

struct RangeCase {
    const char* text;
    double first, second, third, fourth;
};

// A text counts only with exactly four items; otherwise all four values fall back to 100, 0, 10,
// 0. In "1 , 2, 3, 4" the blank ends the item "1" and the comma then ends an empty one, giving
// five items and the defaults. "a,b,c,d" does have four items, so it yields zeros instead of
// defaults.
constexpr RangeCase kRangeCases[] = {
    {"", 100, 0, 10, 0},
    {"100, 0, 10, 0", 100, 0, 10, 0},
    {"100, 0, 5, -5", 100, 0, 5, -5},
    {"-100, 0, 0, -10", -100, 0, 0, -10},
    {"5,-5,5,-5", 5, -5, 5, -5},
    {"10,-10,10,-10", 10, -10, 10, -10},
    {"2.5 0.25 1e2 -3", 2.5, 0.25, 100, -3},
    {"1,\t2,  3,4", 1, 2, 3, 4},       // white space after a separator is skipped
    {"1,2,3,4,", 1, 2, 3, 4},          // nothing after the last separator: no item
    {"1,,2,3", 1, 0, 2, 3},            // an empty item counts (and reads as 0)
    {"1,2,3", 100, 0, 10, 0},          // three items: defaults
    {"1,2,3,4,5", 100, 0, 10, 0},      // five items: defaults
    {"1 , 2, 3, 4", 100, 0, 10, 0},    // blank before a comma: an empty fifth item
    {"range 0,7", 100, 0, 10, 0},
    {"a,b,c,d", 0, 0, 0, 0},           // items that are not numbers read as 0
};

TEST(InterfaceObjectRange, SplitsAtBlanksAndCommasAndNeedsExactlyFourItems) {
    for (const RangeCase& c : kRangeCases) {
        PlugRange r(c.text);
        EXPECT_DOUBLE_EQ(r.first, c.first) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(r.second, c.second) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(r.third, c.third) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(r.fourth, c.fourth) << '"' << c.text << '"';
    }
}

TEST(InterfaceObjectRange, DescriptorRangeComesFromItsMetadata) {
    // The default value "5" is set beside the metadata to show that the range is taken from the
    // metadata text and not from the default.
    const PinRecord pin{u"Level", DR_IN, DT_AUDIO, u"5", u"100, 0, 5, -5", 0};
    PlugRange r = InterfaceObject(pin).GetRange();
    EXPECT_DOUBLE_EQ(r.first, 100);
    EXPECT_DOUBLE_EQ(r.third, 5);
    EXPECT_DOUBLE_EQ(r.fourth, -5);
    // A range made without a text must start from the same defaults that a malformed text falls
    // back to.
    PlugRange d;
    EXPECT_DOUBLE_EQ(d.first, 100);
    EXPECT_DOUBLE_EQ(d.third, 10);
}

// ---------------------------------------------------------------------------
// The placeholder descriptor

TEST(InterfaceObjectPlaceholder, IsAnUnboundAudioInputNamedQuestionMark) {
    const InterfaceObject& p = GetPlaceholderDescriptor();
    // Compares addresses: both calls must return the same shared object, so callers may recognise
    // the placeholder by its address.
    EXPECT_EQ(&p, &GetPlaceholderDescriptor());
    EXPECT_EQ(p.GetName(), "?");
    EXPECT_EQ(p.GetDirection(), DR_IN);
    EXPECT_EQ(p.GetDatatype(), DT_AUDIO);
    EXPECT_EQ(p.GetDefaultValue(), "-1");
    EXPECT_EQ(p.GetMetadata(), "");
    EXPECT_EQ(p.GetHelp(), "");
    // The value 1 agrees with the audio-input rule, which adds 0x1 to an input with no flags.
    EXPECT_EQ(p.GetFlags(), 1);
    EXPECT_EQ(p.GetParameterMember(), nullptr);
    EXPECT_EQ(p.GetValueMember(), nullptr);
}

}  // namespace
