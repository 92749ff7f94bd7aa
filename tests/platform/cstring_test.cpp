/*
 * Pins down the string class's substring clamping, searching, in-place editing and formatting with
 * fixed inputs and results. Each test builds its own strings, so no objects pass between them. The
 * one thing shared with the rest of the process is the LC_NUMERIC locale, which the formatting
 * test changes and puts back at its end.
 */
#include "platform/c_locale.h"
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(CStringTest, SubstringsClampLikeTheClassLibrary) {
    CString s("Hello");
    EXPECT_EQ(s.Mid(1, 3), "ell");
    EXPECT_EQ(s.Mid(3), "lo");
    EXPECT_EQ(s.Mid(9), "");
    // A negative start moves to 0 while the count stays 2, giving "He" and not an empty string.
    EXPECT_EQ(s.Mid(-2, 2), "He");
    EXPECT_EQ(s.Left(0), "");
    EXPECT_EQ(s.Left(99), "Hello");
    EXPECT_EQ(s.Right(2), "lo");
    EXPECT_EQ(s.Right(-1), "");
    EXPECT_EQ(s.Right(9), "Hello");
}

TEST(CStringTest, FindAndCompare) {
    CString s("a\\b\\c.txt");
    EXPECT_EQ(s.Find('\\'), 1);
    EXPECT_EQ(s.Find('\\', 2), 3);
    EXPECT_EQ(s.Find("c.t"), 4);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find('a', 50), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 3);
    EXPECT_EQ(s.FindOneOf("./"), 5);
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    EXPECT_EQ(CString("WAV").CompareNoCase("wav"), 0);
    // Case aside, "ab" is a prefix of "ABC", and the shorter string sorts first.
    EXPECT_LT(CString("ab").CompareNoCase("ABC"), 0);
    // Bytes above 0x7F compare unsigned, as memcmp does.
    EXPECT_GT(CString("\xE9").Compare("z"), 0);
}

TEST(CStringTest, EditingOperations) {
    CString s("  a_b_c \t");
    s.Trim();
    EXPECT_EQ(s, "a_b_c");
    EXPECT_EQ(s.Replace('_', ' '), 2);
    EXPECT_EQ(s, "a b c");
    EXPECT_EQ(s.Replace("b", "xyz"), 1);
    EXPECT_EQ(s, "a xyz c");
    EXPECT_EQ(s.Remove(' '), 2);
    s.MakeUpper();
    EXPECT_EQ(s, "AXYZC");
    s.Insert(1, "--");
    // The insert made "A--XYZC"; deleting two characters from index 0 takes "A-".
    s.Delete(0, 2);
    EXPECT_EQ(s, "-XYZC");
    CString t("xxabcxx");
    t.TrimLeft('x').TrimRight("x");
    EXPECT_EQ(t, "abc");
}

TEST(CStringTest, FormatIgnoresTheProcessLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    std::string keep = saved ? saved : "C";
    // A failed setlocale leaves the locale unchanged, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    CString s;
    s.Format("%.2f|%d|%s|%g", 1.5, -3, "x", 0.25);
    EXPECT_EQ(s, "1.50|-3|x|0.25");
    EXPECT_DOUBLE_EQ(CStrToDouble("2.75"), 2.75);
    std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(CStringTest, LongFormatsAndEmbeddedZeros) {
    CString s;
    s.Format("%s", std::string(1000, 'q').c_str());
    EXPECT_EQ(s.GetLength(), 1000);
    CString z("a\0b", 3);
    EXPECT_EQ(z.GetLength(), 3);
    char* buf = z.GetBuffer(10);
    buf[0] = 'x';
    // With no length given, the new length runs to the first zero. The embedded zero at index 1 is
    // still there, so one character remains.
    z.ReleaseBuffer();
    EXPECT_EQ(z, "x");
}

}  // namespace
