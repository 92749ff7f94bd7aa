// The shared small utilities: codes, flags, integer helpers, gamma lookup,
// enumerator names, byte order, number and text formatting, paths and the
// archive form of a standard string.
#include "docmodel/utilities.h"

#include "platform/archive.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Four-character codes

TEST(UtilitiesFourCC, PacksFirstCharacterMostSignificant) {
    // Each letter takes one byte from the top down: u=0x75, p=0x70, d=0x64, t=0x74 give
    // 0x75706474. Read from high byte to low, the code spells the text on a host of either byte
    // order.
    EXPECT_EQ(MakeFourCC("updt"), 0x75706474u);
    EXPECT_EQ(MakeFourCC("ppca"), 0x70706361u);
    // Only the first four characters count.
    EXPECT_EQ(MakeFourCC("updtXYZ"), 0x75706474u);
    // Bytes above 0x7F are packed as unsigned bytes.
    EXPECT_EQ(MakeFourCC("\xFF\x80\x01\x7F"), 0xFF80017Fu);
}

TEST(UtilitiesFourCC, ShortTextsDoNotReadPastTheirEnd) {
    // The terminator is the fourth byte; nothing after it is read.
    EXPECT_EQ(MakeFourCC("ppc"), 0x70706300u);
    // With one letter the terminator is already the second byte. The two bytes below it must also
    // come out as 0 and not be fetched from the memory behind the text.
    EXPECT_EQ(MakeFourCC("a"), 0x61000000u);
    // The empty text has only its terminator to offer, so the whole code is 0.
    EXPECT_EQ(MakeFourCC(""), 0u);
}

// Unlike MakeFourCC, this conversion fills missing places with 0x20 rather than 0. The way back
// yields four characters in every case here, so "ab" returns as "ab  " and "toolong" as "tool": a
// text survives the round trip unchanged only when it has exactly four characters.
TEST(UtilitiesFourCC, TextToFourCCPadsWithBlanksAndConvertsBack) {
    struct Case {
        const char* text;
        uint32_t code;
        const char* back;
    };
    const Case cases[] = {
        {"ab", 0x61622020u, "ab  "},
        {"", 0x20202020u, "    "},
        {"abc", 0x61626320u, "abc "},
        {"noti", 0x6E6F7469u, "noti"},
        {"toolong", 0x746F6F6Cu, "tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToFourCC(c.text), c.code);
        EXPECT_EQ(FourCCToText(c.code), c.back);
    }
}

// ---------------------------------------------------------------------------
// Flags and integers

TEST(UtilitiesFlags, SetFlagBitsReturnsTrueWhenTheWordDidNotChange) {
    struct Case {
        uint32_t before;
        uint32_t mask;
        bool on;
        uint32_t after;
        bool unchanged;
    };
    // The result answers "was the word already like this?", so a real change gives false. With 0x5
    // and mask 0x6 switched on, 0101 | 0110 = 0111, which is 0x7 and differs from 0x5. Switched
    // off, 0101 & ~0110 = 0001. An empty mask can change nothing and therefore reports true.
    const Case cases[] = {
        {0x0, 0x4, true, 0x4, false},
        {0x4, 0x4, true, 0x4, true},
        {0x4, 0x4, false, 0x0, false},
        {0x0, 0x4, false, 0x0, true},
        {0x5, 0x6, true, 0x7, false},   // partly set already
        {0x5, 0x6, false, 0x1, false},  // partly clear already
        {0xFF, 0x0, true, 0xFF, true},  // empty mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.mask << " " << c.on);
        // SetFlagBits writes through the pointer, so each case works on its own copy of the
        // starting word.
        uint32_t flags = c.before;
        EXPECT_EQ(SetFlagBits(&flags, c.mask, c.on), c.unchanged);
        EXPECT_EQ(flags, c.after);
    }
}

TEST(UtilitiesIntegers, DatatypesMatchOnlyWhenEqual) {
    EXPECT_TRUE(DatatypesMatch(3, 3));
    EXPECT_FALSE(DatatypesMatch(3, 4));
    // The sign counts: -1 and 1 are different datatypes, so comparing magnitudes would be wrong.
    EXPECT_FALSE(DatatypesMatch(-1, 1));
}

TEST(UtilitiesIntegers, PerMilleRoundsToNearestWithoutOverflow) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t a, b, expected;
    };
    // The result is a x 1000 / b rounded to nearest: 2 / 3 gives 666.67 and so 667, 1 / 2000 gives
    // exactly 0.5 and so 1, and 1 / 2001 gives 0.4998 and so 0. Ratios above one are legal, as 7 /
    // 2 = 3500 shows; only a result beyond 32 bits is held at the maximum.
    const Case cases[] = {
        {1, 3, 333},
        {2, 3, 667},
        {1, 2, 500},
        {3, 3, 1000},
        {7, 2, 3500},
        {0, 5, 0},
        {1, 2000, 1},            // 0.5 rounds up
        {1, 2001, 0},            // just below 0.5
        {kMax, kMax, 1000},      // a x 1000 would overflow 32 bits
        {kMax - 1, kMax, 1000},  // the remainder part too
        {kMax, 3, kMax},         // the result does not fit: clamped
        {5, 0, 0},               // no divisor: 0, no crash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(PerMilleRounded(c.a, c.b), c.expected);
    }
}

TEST(UtilitiesIntegers, MillisecondsToSamplesSplitsWholeSeconds) {
    struct Case {
        int32_t ms, rate, expected;
    };
    // Whole seconds and the rest can be converted apart: 1500 ms at 44100 is 44100 + 500 x 44100 /
    // 1000 = 66150. For 40000000 ms the plain product overflows although the answer, 40000 s x
    // 48000 = 1920000000, still fits in 32 bits. 100000 s at 96000 gives 9.6 thousand million,
    // which does not fit and is clamped.
    const Case cases[] = {
        {1500, 44100, 66150},
        {0, 44100, 0},
        {1, 44100, 44},              // 44.1 truncated
        {999, 48000, 47952},
        {1000, 96000, 96000},
        {40000000, 48000, 1920000000},  // rate x ms would overflow 32 bits
        {100000000, 96000, std::numeric_limits<int32_t>::max()},  // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.rate);
        EXPECT_EQ(MillisecondsToSamples(c.ms, c.rate), c.expected);
    }
}

TEST(UtilitiesIntegers, IsDenormalFloatOnlyForNonZeroSubnormals) {
    const float denormMin = std::numeric_limits<float>::denorm_min();
    // For a float, min() is the smallest positive normal value, not the most negative one. Half of
    // it therefore falls in the subnormal range, while the value itself must still count as
    // normal.
    const float normMin = std::numeric_limits<float>::min();
    EXPECT_TRUE(IsDenormalFloat(denormMin));
    EXPECT_TRUE(IsDenormalFloat(-denormMin));
    EXPECT_TRUE(IsDenormalFloat(normMin / 2));
    EXPECT_FALSE(IsDenormalFloat(0.0f));
    // Negative zero has its sign bit set but no fraction bits, so a test that compares the whole
    // bit pattern with 0 would get this one wrong.
    EXPECT_FALSE(IsDenormalFloat(-0.0f));
    EXPECT_FALSE(IsDenormalFloat(normMin));
    EXPECT_FALSE(IsDenormalFloat(1.0f));
    EXPECT_FALSE(IsDenormalFloat(std::numeric_limits<float>::infinity()));
}

// ---------------------------------------------------------------------------
// Gamma

TEST(UtilitiesGamma, TablesHoldTheReferenceLevels) {
    // The tables are built before their pointers are fetched. The second call must leave the same
    // contents, which the level checks below would reveal if it did not.
    BuildGammaTables();
    BuildGammaTables();  // idempotent
    const int32_t* g = GammaTable();
    const int32_t* m = GammaMidpoints();
    struct Entry {
        int index;
        int32_t level;
    };
    // The scale runs from 0 to 16384. Its dark end is so flat that indexes 0 to 2 share level 0,
    // so the table rises but not strictly, and a level does not always identify a single index.
    const Entry levels[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {64, 783}, {128, 3597}, {254, 16243}, {255, 16384}};
    for (const Entry& e : levels) EXPECT_EQ(g[e.index], e.level) << "G[" << e.index << "]";
    // A midpoint is the truncated mean of a level and the one before it: M[255] = (16243 + 16384)
    // / 2 = 16313, and M[3] = (0 + 1) / 2 = 0.
    const Entry mids[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {128, 3566}, {255, 16313}};
    for (const Entry& e : mids) EXPECT_EQ(m[e.index], e.level) << "M[" << e.index << "]";
    // The loop starts at 1 because each step looks at the entry before. Rising levels make the
    // midpoints rise too, which is what allows a lookup by search.
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(g[i - 1], g[i]) << i;
        EXPECT_EQ(m[i], (g[i - 1] + g[i]) / 2) << i;
    }
}

TEST(UtilitiesGamma, LinearToGammaByteTakesTheLowerLevelOnAMidpoint) {
    const int32_t* m = GammaMidpoints();
    struct Case {
        int32_t linear, level;
    };
    // A value equal to a midpoint stays below it: M[128] is 3566, so 3566 gives 127 and 3567 gives
    // 128. Linear 1 jumps straight to 3 because M[1] to M[3] are all 0 and so below it. Inputs
    // outside the scale end at 0 or 255.
    const Case cases[] = {
        {-5, 0}, {0, 0}, {1, 3}, {3566, 127}, {3567, 128}, {16313, 254}, {16314, 255}, {16384, 255}, {20000, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(LinearToGammaByte(c.linear), c.level) << c.linear;
    // Everywhere on the scale: the largest i with M[i] < x, else 0.
    for (int32_t x = 0; x <= 16384; ++x) {
        // A plain scan serves as the reference: the last index that passes is the largest. At x =
        // 0 no midpoint is smaller, so the starting value 0 stands.
        int32_t expected = 0;
        for (int i = 1; i < 256; ++i)
            if (m[i] < x) expected = i;
        // The assertion ends the test at the first wrong value, which keeps a broken lookup from
        // printing up to 16385 failures.
        ASSERT_EQ(LinearToGammaByte(x), expected) << x;
    }
}

// ---------------------------------------------------------------------------
// Enumerator names

TEST(UtilitiesNames, EventTypesAndStates) {
    // The position in this list is the event number, so inserting or reordering a name shifts the
    // expected text of those after it.
    const char* events[] = {"UET_STAT_CHANGE", "UET_SUSPEND", "UET_MIDI",     "UET_RUN_FUNCTION",
                            "UET_IO_FUNC",     "UET_UI_NOTIFY", "UET_PROG_CHANGE"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(GetEventTypeName(i), events[i]);
    // 7 is the first number past the list and -1 lies before it; both must reach the fallback text
    // instead of indexing outside the names. The fallback is compared letter for letter, with this
    // spelling.
    EXPECT_STREQ(GetEventTypeName(7), "UnKnowen");
    EXPECT_STREQ(GetEventTypeName(9), "UnKnowen");
    EXPECT_STREQ(GetEventTypeName(-1), "UnKnowen");

    EXPECT_STREQ(GetStatString(0), "ST_STOP");
    EXPECT_STREQ(GetStatString(1), "ST_STATIC");
    EXPECT_STREQ(GetStatString(2), "ST_RUN");
    // States have their own fallback text, different from the one for event types, and it too
    // applies on both sides of the valid range 0 to 2.
    EXPECT_STREQ(GetStatString(3), "GetStatString ERROR");
    EXPECT_STREQ(GetStatString(-1), "GetStatString ERROR");
}

// ---------------------------------------------------------------------------
// Byte order

TEST(UtilitiesByteOrder, SwapsReverseEachWord) {
    uint32_t w = 0x11223344u;
    SwapEndian32(&w);
    EXPECT_EQ(w, 0x44332211u);

    // The two words keep their places; only the bytes within each are reversed. Treating the pair
    // as one 64-bit value would exchange the words as well.
    uint32_t pair[2] = {0x4D546864u, 0x00000006u};
    SwapEndianPair(pair);
    EXPECT_EQ(pair[0], 0x6468544Du);
    EXPECT_EQ(pair[1], 0x06000000u);
    // This call receives the pair already swapped, so it must bring back the starting values:
    // reversing the bytes twice changes nothing.
    SwapEndianPairInPlace(pair);
    EXPECT_EQ(pair[0], 0x4D546864u);
    EXPECT_EQ(pair[1], 0x00000006u);

    // SwapBytes32 works on unaligned data and touches only count words.
    unsigned char bytes[10] = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE};
    // The words begin at offsets 1 and 5, so they are not aligned to four bytes. The 0xEE bytes at
    // both ends are guards that show a write before the first word or after the second.
    SwapBytes32(bytes + 1, 2);
    const unsigned char expected[10] = {0xEE, 4, 3, 2, 1, 8, 7, 6, 5, 0xEE};
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
    SwapBytes32(bytes + 1, 0);
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
}

// ---------------------------------------------------------------------------
// Text and numbers

TEST(UtilitiesText, StringToNumbers) {
    EXPECT_DOUBLE_EQ(StringToDouble("1.5"), 1.5);
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number: -2.25e1 is -22.5 and "xyz" is ignored. A text with no number at its start gives 0,
    // not an error.
    EXPECT_DOUBLE_EQ(StringToDouble("  -2.25e1xyz"), -22.5);
    EXPECT_DOUBLE_EQ(StringToDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(StringToDouble(""), 0.0);

    struct Case {
        const char* text;
        int base;
        int32_t value;
    };
    // Base 0 takes the base from the prefix: "0x1F" is hexadecimal 31 and "010" is octal 8. Values
    // outside 32 bits are held at the nearest limit, which must also happen on hosts where long
    // has 64 bits and the conversion itself does not overflow.
    const Case cases[] = {
        {"42", 10, 42},
        {"  -17abc", 10, -17},
        {"ff", 16, 255},
        {"0x1F", 0, 31},
        {"010", 0, 8},
        {"zz", 10, 0},
        {"99999999999", 10, std::numeric_limits<int32_t>::max()},
        {"-99999999999", 10, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToLong(c.text, c.base), c.value) << c.text;
}

TEST(UtilitiesText, StringToWideConvertsWindows1252AndTerminates) {
    char16_t out[8];
    // The '#' filling makes each element that is written, or wrongly left alone, visible
    // afterwards.
    std::fill(std::begin(out), std::end(out), u'#');
    StringToWide("A\x80\xE9", out, 8);  // euro sign, e acute
    EXPECT_EQ(out[0], u'A');
    // Byte 0x80 becomes U+20AC, so bytes must go through the code page; simply widening them would
    // give U+0080.
    EXPECT_EQ(out[1], u'\u20AC');
    EXPECT_EQ(out[2], u'\u00E9');
    EXPECT_EQ(out[3], u'\0');
    // Writing ends with the terminator: the rest of the buffer is not padded.
    EXPECT_EQ(out[4], u'#');

    // A text longer than the buffer is cut, never left unterminated.
    std::fill(std::begin(out), std::end(out), u'#');
    StringToWide("abcdefghij", out, 4);
    // Building the string reads up to the terminator, so this also proves that one was written. A
    // size of 4 includes it, leaving room for three characters.
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(out[4], u'#');

    std::fill(std::begin(out), std::end(out), u'#');
    // With no room even for a terminator, nothing may be written at all.
    StringToWide("abc", out, 0);
    EXPECT_EQ(out[0], u'#');
}

TEST(UtilitiesText, CopyStringToBufferAlwaysTerminates) {
    struct Case {
        const char* text;
        int size;
        const char* expected;
    };
    // The size includes the terminator. Seven characters fit a size of 8 exactly, the eighth and
    // later ones are dropped, and a size of 1 leaves only the terminator.
    const Case cases[] = {
        {"0123456789", 8, "0123456"},
        {"0123456", 8, "0123456"},
        {"abc", 8, "abc"},
        {"", 8, ""},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The buffer is larger than the biggest size in the table, so the element at index c.size
        // exists and acts as a guard.
        char buf[12];
        std::memset(buf, '#', sizeof buf);
        CopyStringToBuffer(c.text, buf, c.size);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    }
    char untouched = '#';
    CopyStringToBuffer("abc", &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(UtilitiesText, ToStdStringKeepsAtMost499Characters) {
    // The lengths sit around the limit: 498 and 499 must pass whole, 500 is the first to lose a
    // character.
    for (size_t n : {size_t(0), size_t(1), size_t(498), size_t(499), size_t(500), size_t(2000)}) {
        std::string text(n, 'x');
        // The letters depend on their position, so a result that has the right length but starts
        // at the wrong place is still noticed.
        for (size_t i = 0; i < n; ++i) text[i] = char('a' + i % 26);
        std::string converted = ToStdString(CString(text));
        EXPECT_EQ(converted, text.substr(0, 499)) << n;
        // The opposite direction has no such limit: even 2000 characters arrive complete.
        EXPECT_EQ(ToCString(text), CString(text)) << n;
    }
}

struct FloatTextCase {
    double value;
    const char* text;
};

// The texts are those of six decimals with trailing zeros, and then a bare point, taken away:
// 1.500000 becomes 1.5 and 2.000000 becomes 2. 0.000001 is the smallest step that shows, while
// 1e-7 rounds to zero and prints as "0".
const FloatTextCase kFloatToTextCases[] = {
    {0.0, "0"},       {1.5, "1.5"},     {2.0, "2"},          {-3.25, "-3.25"},  {100.0, "100"},
    {0.125, "0.125"}, {1e-7, "0"},      {1234567.0, "1234567"}, {0.000001, "0.000001"},
};

struct AutoDecimalsCase {
    float value;
    int decimals;
    const char* text;
};

// With decimals at -1 the magnitude chooses the precision, whatever the sign: 0.05 gets four
// decimals, 0.1 and 10 get two, 10.5 and 150 get one. The values 0.1 and 10 pin the edges of the
// middle range. A count of 0 or more is used as given, and trailing zeros stay in both modes.
const AutoDecimalsCase kAutoDecimalsCases[] = {
    {0.05f, -1, "0.0500"},
    {-0.05f, -1, "-0.0500"},
    {0.0f, -1, "0.0000"},
    {0.1f, -1, "0.10"},
    {10.0f, -1, "10.00"},
    {-10.0f, -1, "-10.00"},
    {10.5f, -1, "10.5"},
    {150.0f, -1, "150.0"},
    {std::nanf(""), -1, "nan"},
    {1.23456f, 0, "1"},
    {1.23456f, 3, "1.235"},
    {150.0f, 5, "150.00000"},
};

// Kept apart from the tests so that the same tables can be checked under the starting locale and
// again under one with a decimal comma.
void CheckFloatTexts() {
    for (const FloatTextCase& c : kFloatToTextCases) EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
    for (const AutoDecimalsCase& c : kAutoDecimalsCases)
        EXPECT_EQ(FloatToTextAutoDecimals(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
    EXPECT_EQ(IntToText(-42), "-42");
    // The smallest 32-bit value has no positive counterpart, so a conversion that negates first
    // and prints a minus sign would overflow here.
    EXPECT_EQ(IntToText(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(UtilitiesText, FloatAndIntTexts) { CheckFloatTexts(); }

// A host may run with a decimal comma; the texts must not change.
TEST(UtilitiesText, FloatTextsIgnoreADecimalCommaLocale) {
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite the text it points to.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    for (const char* name : names) {
        // A failed call returns null and leaves the locale as it was, so skipping the test below
        // needs no restoring.
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no decimal-comma locale installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Without this proof that the locale prints a comma, the checks that follow could pass without
    // showing anything.
    EXPECT_STREQ(probe, "1,5") << "locale " << chosen << " does not use a decimal comma";
    CheckFloatTexts();
    // Reading must ignore the locale as well: a parser that expects a comma would stop at the
    // point and return 1.
    EXPECT_DOUBLE_EQ(StringToDouble("1.5"), 1.5);
    // The locale belongs to the whole process, so leaving it changed would affect the tests that
    // run later.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(UtilitiesText, UnderscoresAndCapitals) {
    // Each underscore becomes one blank. Doubled ones are not merged and one at the end is not
    // trimmed.
    EXPECT_EQ(UnderscoresToSpaces("Gate_Out__2_"), "Gate Out  2 ");
    EXPECT_EQ(UnderscoresToSpaces(""), "");
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the first character is raised and all others are lowered, later words included. In
    // "1ST" the digit has no capital form, yet the rest is still lowered.
    const Case cases[] = {{"hELLO wORLD", "Hello world"}, {"a", "A"}, {"", ""}, {"1ST", "1st"}};
    for (const Case& c : cases) EXPECT_EQ(CapitaliseText(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------------------
// Paths

TEST(UtilitiesPaths, CombinePathPutsExactlyOneBackslashBetween) {
    struct Case {
        const char *folder, *file, *expected;
    };
    // The separator is added when neither side brings one and reduced to one when both do.
    // Backslashes inside the file part stay as they are.
    const Case cases[] = {
        {"C:\\a", "b.wav", "C:\\a\\b.wav"},
        {"C:\\a\\", "b.wav", "C:\\a\\b.wav"},
        {"C:\\a", "\\b.wav", "C:\\a\\b.wav"},
        {"C:\\a\\", "\\b.wav", "C:\\a\\b.wav"},
        {"C:\\a", "sub\\b.wav", "C:\\a\\sub\\b.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(CombinePath(c.folder, c.file), c.expected) << c.folder << " + " << c.file;
}

TEST(UtilitiesPaths, NameExtensionAndStem) {
    struct Case {
        const char* path;
        const char* name;       // FileNameFromPath
        const char* stem;       // StripExtension
        const char* extension;  // GetFileExtension
    };
    // Extensions come back in lower case without the dot, while name and stem keep their case. A
    // dot counts only after the last separator and not as the first character, so "dir.old" and
    // ".hidden" supply none. A closing dot is still cut from the stem although the extension is
    // empty.
    const Case cases[] = {
        {"C:\\a\\b.Mid", "b.Mid", "C:\\a\\b", "mid"},
        {"Song.WAV", "Song.WAV", "Song", "wav"},
        {"C:\\dir.old\\file", "file", "C:\\dir.old\\file", ""},
        {"dir.old/file", "dir.old/file", "dir.old/file", ""},  // '/' ends an extension search
        {".hidden", ".hidden", ".hidden", ""},
        {"a.tar.gz", "a.tar.gz", "a.tar", "gz"},
        {"a/b.txt", "a/b.txt", "a/b", "txt"},               // '/' is no separator for the name
        {"C:\\a\\", "", "C:\\a\\", ""},
        {"noext", "noext", "noext", ""},
        {"trailing.", "trailing.", "trailing", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameFromPath(c.path), c.name);
        EXPECT_EQ(StripExtension(c.path), c.stem);
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
    }
}

TEST(UtilitiesPaths, SplitPath) {
    struct Case {
        const char *path, *title, *folder, *extension;
    };
    // The folder keeps its final backslash, so folder and title can be joined directly. The last
    // dot divides title from extension: "x.y.z" gives "x.y" and "z".
    const Case cases[] = {
        {"C:\\a\\b.Mid", "b", "C:\\a\\", "mid"},
        {"b.Mid", "b", "", "mid"},
        {"C:\\dir.old\\file", "file", "C:\\dir.old\\", ""},
        {"\\\\server\\share\\x.y.z", "x.y", "\\\\server\\share\\", "z"},
        {"C:\\a\\", "", "C:\\a\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The outputs start with old text, so a part that is absent from the path must be cleared
        // and not just left alone.
        CString title = "old", folder = "old", extension = "old";
        SplitPath(c.path, title, folder, extension);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST(UtilitiesPaths, NativeToDocumentPathUsesBackslashes) {
    EXPECT_EQ(NativeToDocumentPath("/home/u/patch.wq1"), "\\home\\u\\patch.wq1");
    EXPECT_EQ(NativeToDocumentPath("rel/x"), "rel\\x");
    EXPECT_EQ(NativeToDocumentPath(""), "");
}

class UtilitiesFileExists : public ::testing::Test {
protected:
    // Each test gets a folder of its own, named after the test and a random number.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("wq_utilities_") + info->name() + "_" + std::to_string(std::rand()));
        std::filesystem::create_directories(dir_);
    }
    // This also runs after a failed assertion in the test body, so the folder does not stay
    // behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(UtilitiesFileExists, TrueOnlyForFilesThatOpen) {
    std::string file = (dir_ / "Take.wav").string();
    {
        // The inner block ends the life of the file object before the name is looked up again by
        // FileExists.
        CFile f;
        ASSERT_TRUE(f.Open(file.c_str(), CFile::modeCreate | CFile::modeWrite));
        f.Write("x", 1);
    }
    EXPECT_TRUE(FileExists(CString(file)));
    // Document form: backslashes and another letter case.
    EXPECT_TRUE(FileExists(NativeToDocumentPath((dir_ / "TAKE.WAV").string())));
    EXPECT_FALSE(FileExists(CString((dir_ / "missing.wav").string())));
    EXPECT_FALSE(FileExists(CString(dir_.string())));  // a folder is not a file
    EXPECT_FALSE(FileExists(CString()));
}

// ---------------------------------------------------------------------------
// Archive form of a standard string

TEST(UtilitiesArchive, StdStringHasTheNarrowCStringForm) {
    // The narrow form has a one-byte length up to 254 and a longer prefix from 255, so both sides
    // of that change are covered. 499 and 600 lie at and beyond the limit for reading.
    for (size_t n : {size_t(0), size_t(3), size_t(254), size_t(255), size_t(499), size_t(600)}) {
        SCOPED_TRACE(n);
        std::string text(n, 'q');
        for (size_t i = 0; i < n; ++i) text[i] = char('A' + i % 26);

        CMemFile viaStd, viaCString;
        {
            // The archive lives only in this block, so it is finished with the file before the
            // lengths and bytes are compared.
            CArchive ar(&viaStd, CArchive::store);
            CArchive_WriteStdString(ar, text);
            ar << int32_t(0x01020304);  // the string consumes exactly its bytes
        }
        {
            CArchive ar(&viaCString, CArchive::store);
            ar << CString(text);
            ar << int32_t(0x01020304);
        }
        ASSERT_EQ(viaStd.GetLength(), viaCString.GetLength());
        EXPECT_EQ(std::memcmp(viaStd.Data(), viaCString.Data(), size_t(viaStd.GetLength())), 0);

        // Writing left the position at the end, so loading has to start with a rewind.
        viaStd.SeekToBegin();
        CArchive in(&viaStd, CArchive::load);
        // Writing stores the full text, but reading returns at most 499 characters. For 600 the
        // remaining 101 must still be consumed, or the marker integer read next would come out of
        // the text.
        EXPECT_EQ(CArchive_ReadStdString(in), text.substr(0, 499));
        int32_t after = 0;
        in >> after;
        EXPECT_EQ(after, 0x01020304);
    }
}

TEST(UtilitiesArchive, ReadingATruncatedStringThrows) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        CArchive_WriteStdString(ar, "hello");
    }
    // The length prefix still promises five characters, but only three are left after cutting two
    // bytes.
    std::vector<uint8_t> bytes(file.Data(), file.Data() + file.GetLength() - 2);
    CMemFile cut(bytes.data(), unsigned(bytes.size()));
    CArchive in(&cut, CArchive::load);
    // A short read must surface as an exception rather than as the partial text "hel".
    EXPECT_THROW(CArchive_ReadStdString(in), CArchiveException);
}

// ---------------------------------------------------------------------------

TEST(UtilitiesException, CarriesCodeAndBothObjects) {
    // The exception receives addresses of local variables, so it may only point at its objects and
    // must never delete them.
    int a = 0, b = 0;
    try {
        throw WqException(WqException::kFeedbackPath, &a, &b);
    } catch (const WqException& e) {
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.first, &a);
        EXPECT_EQ(e.second, &b);
    }
    WqException nesting(WqException::kForbiddenNesting, &a, nullptr);
    // Copying takes over the code and both pointers, a null second object included.
    WqException copy = nesting;
    EXPECT_EQ(copy.code, 2);
    EXPECT_EQ(copy.first, &a);
    EXPECT_EQ(copy.second, nullptr);
}

}  // namespace
