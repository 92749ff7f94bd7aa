/*
 * Checks that point lists written as text become display coordinates and that formulas in x become
 * numbers, with unreadable input giving zeros or no points instead of errors. The point tests go
 * through Parse, which marks a guarded array before parsing, and ExpectPoints, which checks the
 * written points and the untouched rest. The formula tests either pass an Evaluator, whose
 * variables can be inspected afterwards, or use the overload that keeps its variables per thread.
 * The locale test runs both helpers under a decimal comma.
 */
#include "docmodel/shape_helpers.h"

#include "docmodel/evaluator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lies outside the 0 to 100 range of the display points expected here, so an unwritten slot cannot
// pass for a parsed one.
constexpr float kUnset = -1.0f;

struct PointsUnderTest {
    ShapePoint points[kShapePointCount];
    ShapePoint guard;  // must never be written
};

struct ParseCase {
    const char* text;
    std::vector<ShapePoint> expected;  // the points written; the rest stay unset
};

void ExpectPoints(const PointsUnderTest& p, const std::vector<ShapePoint>& expected, const char* text) {
    for (int i = 0; i < kShapePointCount; ++i) {
        const ShapePoint want = i < int(expected.size()) ? expected[size_t(i)] : ShapePoint{kUnset, kUnset};
        EXPECT_FLOAT_EQ(p.points[i].x, want.x) << text << " point " << i;
        EXPECT_FLOAT_EQ(p.points[i].y, want.y) << text << " point " << i;
    }
    EXPECT_EQ(p.guard.x, kUnset) << text;
    EXPECT_EQ(p.guard.y, kUnset) << text;
}

PointsUnderTest Parse(const char* text) {
    PointsUnderTest p;
    // Marking each slot first exposes a parser that writes too many points or clears those it did
    // not read.
    for (ShapePoint& q : p.points) q = {kUnset, kUnset};
    p.guard = {kUnset, kUnset};
    ParseShapePoints(p.points, text);
    return p;
}

const char kIdentity[] =
    "(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)"
    "(4.0,4.0)(5.0,5.0)";

TEST(ShapeHelpersPoints, GroupsBecomeDisplayPoints) {
    std::vector<ShapePoint> identity;
    // Display x is (x + 5) * 10 and display y is (5 - y) * 10, so y grows downwards: (-5,-5) lands
    // on (0,100) and (5,5) on (100,0).
    for (int i = 0; i <= 10; ++i) identity.push_back({float(i * 10), float(100 - i * 10)});
    const ParseCase cases[] = {
        {"(0,0)", {{50, 50}}},
        {"(-5,5)", {{0, 0}}},
        {"(0,5)", {{50, 0}}},
        {"(1.5,-2.5)", {{65, 75}}},
        {" ( 1 , 2 ) ", {{60, 30}}},
        {"(0,0),(1,1) (2,2)", {{50, 50}, {60, 40}, {70, 30}}},  // anything between groups is skipped
        {kIdentity, identity},
        {"(1,1)(2,2", {{60, 40}}},                 // a group without ")" stops the reading
        {"(1,1)(2,2))(3,3)", {{60, 40}, {70, 30}}},  // so does a ")" right after a group
        {"(3)", {{80, 50}}},                       // no comma: y is 0
        {"(abc,)", {{50, 50}}},                    // unreadable numbers are 0
        {"", {}},
        {"no groups", {}},
        {"(1,1", {}},
    };
    for (const ParseCase& c : cases) ExpectPoints(Parse(c.text), c.expected, c.text);
}

TEST(ShapeHelpersPoints, AtMostElevenGroupsAreTaken) {
    std::string text;
    std::vector<ShapePoint> expected;
    // The groups run from x = -5 to x = 8; the last three must be dropped, and a write just past
    // the array would show in the guard.
    for (int i = 0; i < 14; ++i) {
        text += "(" + std::to_string(i - 5) + ",0)";
        if (i < kShapePointCount) expected.push_back({float(i * 10), 50});
    }
    ExpectPoints(Parse(text.c_str()), expected, text.c_str());
}

TEST(ShapeHelpersPoints, HugeNumbersStayFinite) {
    // 1e300 is beyond the range of a float, so plain narrowing would give infinity.
    const PointsUnderTest p = Parse("(1e300,-1e300)");
    EXPECT_TRUE(std::isfinite(p.points[0].x));
    EXPECT_TRUE(std::isfinite(p.points[0].y));
}

TEST(ShapeHelpersFormula, EvaluatesWithX) {
    Evaluator evaluator;
    EXPECT_DOUBLE_EQ(EvaluateShapeFormula("x*2", 1.5, evaluator), 3.0);
    EXPECT_DOUBLE_EQ(EvaluateShapeFormula("x*2", 1.5), 3.0);
    EXPECT_DOUBLE_EQ(EvaluateShapeFormula("5 * sin(x/PI)", 0.0, evaluator), 0.0);
    EXPECT_NEAR(EvaluateShapeFormula("5 * sin(x/PI)", 5.0, evaluator), 5 * std::sin(5 / M_PI), 1e-12);
    EXPECT_GT(EvaluateShapeFormula("5 * sin(x/PI)", 5.0, evaluator), 4.99);

    // The evaluator keeps x and what the formula assigns.
    EXPECT_DOUBLE_EQ(EvaluateShapeFormula("k = x + 1", 2.0, evaluator), 3.0);
    double value = 0;
    ASSERT_TRUE(evaluator.LookupValue("x", &value));
    EXPECT_EQ(value, 2.0);
    ASSERT_TRUE(evaluator.LookupValue("k", &value));
    EXPECT_EQ(value, 3.0);
}

TEST(ShapeHelpersFormula, RejectedFormulasGiveZero) {
    Evaluator evaluator;
    for (const char* formula : {"x+", "x $ 2", "", "1/0", "nosuch * x", static_cast<const char*>(nullptr)})
        EXPECT_EQ(EvaluateShapeFormula(formula, 3.0, evaluator), 0.0) << (formula ? formula : "(null)");
}

TEST(ShapeHelpersFormula, OnlyTheFirst199CharactersCount) {
    Evaluator evaluator;
    const std::string inside = "x" + std::string(196, ' ') + "+1";  // 199 characters
    EXPECT_EQ(EvaluateShapeFormula(inside.c_str(), 2.0, evaluator), 3.0);
    const std::string cut = "x" + std::string(197, ' ') + "+1";     // "1" is character 200
    EXPECT_EQ(EvaluateShapeFormula(cut.c_str(), 2.0, evaluator), 0.0);  // "x +" is incomplete
    // Here the plus is character 200 and is lost together with the 1, which leaves a valid "x" and
    // so 2 instead of 0.
    const std::string cut_after_plus = "x" + std::string(198, ' ') + "+1";
    EXPECT_EQ(EvaluateShapeFormula(cut_after_plus.c_str(), 2.0, evaluator), 2.0);
}

TEST(ShapeHelpersFormula, EachThreadHasItsOwnEvaluator) {
    ASSERT_EQ(EvaluateShapeFormula("shared = 7", 0.0), 7.0);
    // Shows that the variable survives between calls on this thread; without that, the 0 from the
    // other thread would prove nothing.
    ASSERT_EQ(EvaluateShapeFormula("shared", 0.0), 7.0);
    double other_thread = -1;
    std::thread t([&] { other_thread = EvaluateShapeFormula("shared", 0.0); });
    t.join();
    EXPECT_EQ(other_thread, 0.0);  // unknown there
}

TEST(ShapeHelpersLocale, DecimalCommaLocaleStillReadsPoints) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not available";
    const PointsUnderTest p = Parse("(1.5,-2.5)");
    Evaluator evaluator;
    const double value = EvaluateShapeFormula("x+1.5", 1.0, evaluator);
    // The locale is process-wide, so it is restored before the results, computed under the decimal
    // comma, are checked.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ExpectPoints(p, {{65, 75}}, "(1.5,-2.5)");
    EXPECT_EQ(value, 2.5);
}

}  // namespace
