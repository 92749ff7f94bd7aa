/*
 * Runs formula texts through Evaluator and checks four things: the returned code, the value, the
 * assignment flag and the error state. The two table tests build a new Evaluator for each row. The
 * other tests reuse one on purpose, so their steps build on variables or error state left by
 * earlier calls and must keep their order. Environment variables and the numeric locale belong to
 * the whole process, so the tests that change them put them back.
 */
#include "docmodel/evaluator.h"
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Must be the exact double the evaluator holds for "pi": the shadowing test compares with
// EXPECT_EQ, without a tolerance.
constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// A formula that must succeed, and the value it must give without counting as an assignment.
struct ValueCase {
    const char* text;
    double value;
};

TEST(EvaluatorValues, FormulasGiveTheirValues) {
    // Where a rule is unusual, the row pins it with its number: "-2^2" is (-2)^2 = 4, "2^3^2"
    // stops after 2^3 = 8, and sgn(0) is 1 because zero counts as positive. In the long last row,
    // the 31 characters kept are a 1 and 30 zeros, hence 1e30.
    const ValueCase cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"10 % 4", 2},
        {"-5 % 3", -2},              // fmod keeps the sign of the dividend
        {"7.5 % 2", 1.5},
        {"-2^2", 4},                 // the sign belongs to the base
        {"2^3^2", 8},                // one "^" only, the rest is ignored
        {"2^-1", 0.5},
        {"7 - 2 - 1", 4},            // left to right
        {"8 / 2 / 2", 2},
        {"1 - -1", 2},
        {"2*-3", -6},
        {"+4", 4},
        {"SIN(0)", 0},               // lower-cased first
        {"pi", kPi},
        {"PI", kPi},
        {"e", kE},
        {".5", 0.5},
        {"1.2.3", 1.2},              // digits and dots, read as far as they make a number
        {"2 3", 2},                  // tokens after the statement are ignored
        {"sin(1 2)", std::sin(1.0)}, // the closing parenthesis of a call is not checked
        {"sin(1", std::sin(1.0)},
        {" \t1 +\t2  ", 3},
        {"sin (0)", 0},
        {"cos(0)", 1},
        {"tan(0)", 0},
        {"asin(1)", kPi / 2},
        {"acos(1)", 0},
        {"atan(1)", kPi / 4},
        {"sinh(0)", 0},
        {"cosh(0)", 1},
        {"tanh(0)", 0},
        {"exp(1)", kE},
        {"log(e)", 1},
        {"log10(1000)", 3},
        {"sqrt(16)", 4},
        {"floor(-1.5)", -2},
        {"ceil(1.2)", 2},
        {"abs(-3)", 3},
        {"hypot(3,4)", 5},
        {"deg(pi)", 180},
        {"rad(180)", kPi},
        {"sgn(0)", 1},
        {"sgn(-0.1)", -1},
        {"min(1,2)", 1},
        {"max(1,2)", 2},
        {"max(min(3,4), 2) * 2", 6},
        {"(y=4)+1", 5},              // an assignment inside parentheses
        {"1000000000000000000000000000000000000000", 1e30},  // number token cut at 31 characters
    };
    for (const ValueCase& c : cases) {
        // A new evaluator for each row keeps the y stored by one formula out of the next.
        Evaluator evaluator;
        double result = -1;
        // -1 is neither flag value, so a call that leaves the flag unwritten fails the check
        // below.
        int was_assignment = -1;
        EXPECT_EQ(evaluator.EvaluateExpression(c.text, &result, &was_assignment), Evaluator::kOk) << c.text;
        // The tolerance has a relative and an absolute part. For 1e30 it allows about 1e18. For an
        // expected 0 the relative part vanishes and 1e-12 remains, which rounding in the math
        // functions needs.
        EXPECT_NEAR(result, c.value, 1e-12 * std::fabs(c.value) + 1e-12) << c.text;
        // This holds for "(y=4)+1" too: the flag describes the whole statement, not an assignment
        // nested in it.
        EXPECT_EQ(was_assignment, 0) << c.text;
    }
}

// A formula that must fail, and its code. The text may be null, which has to act like an empty
// formula.
struct ErrorCase {
    const char* text;
    int code;
};

TEST(EvaluatorErrors, MalformedFormulasGiveTheirCodes) {
    // Near neighbours separate the codes. "()" lacks an argument, while "2+)" is a syntax error
    // because an operator still waits for its operand. An operand takes one sign, so "--2" fails
    // although "1 - -1" is accepted in the value table. An unclosed "(1+2" is unbalanced, while an
    // unclosed call such as "sin(1" evaluates.
    const ErrorCase cases[] = {
        {"1/0", Evaluator::kDivisionByZero},
        {"5 % 0", Evaluator::kDivisionByZero},
        {"1/(2-2)", Evaluator::kDivisionByZero},
        {"", Evaluator::kEmptyExpression},
        {" \t  ", Evaluator::kEmptyExpression},
        {nullptr, Evaluator::kEmptyExpression},
        {"max(1)", Evaluator::kWrongArgumentCount},
        {"sin(1,2)", Evaluator::kWrongArgumentCount},
        {"max(1,2,3)", Evaluator::kWrongArgumentCount},
        {"max(1,2,3,4)", Evaluator::kWrongArgumentCount},  // at most 3 arguments are read
        {"foo(1)", Evaluator::kUnrecognisedFunction},
        {"sin()", Evaluator::kMissingArgument},
        {"max(1,)", Evaluator::kMissingArgument},
        {"max(,1)", Evaluator::kMissingArgument},
        {"()", Evaluator::kMissingArgument},
        {"2 $ 3", Evaluator::kSyntaxError},
        {"$", Evaluator::kSyntaxError},
        {"2+", Evaluator::kSyntaxError},
        {"2+)", Evaluator::kSyntaxError},
        {"*3", Evaluator::kSyntaxError},
        {"--2", Evaluator::kSyntaxError},
        {"y==3", Evaluator::kSyntaxError},
        {"(y=)", Evaluator::kSyntaxError},
        {"1+\xE9", Evaluator::kSyntaxError},  // bytes outside ASCII start no token
        {"(1+2", Evaluator::kUnbalancedParenthesis},
        {"((1)", Evaluator::kUnbalancedParenthesis},
        {"nosuch", Evaluator::kUnknownVariable},
        {"1+nosuch*2", Evaluator::kUnknownVariable},
    };
    for (const ErrorCase& c : cases) {
        Evaluator evaluator;
        double result = 0;
        int was_assignment = 0;
        EXPECT_EQ(evaluator.EvaluateExpression(c.text, &result, &was_assignment), c.code)
            << (c.text ? c.text : "(null)");
    }
}

// One evaluator takes three failing formulas in a row, so each check also shows that the error
// state of the previous call was replaced.
TEST(EvaluatorErrors, ErrorStateNamesTheOffendingToken) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    EXPECT_EQ(evaluator.EvaluateExpression("2 $ 3", &result, &was_assignment), Evaluator::kSyntaxError);
    EXPECT_STREQ(evaluator.ErrorToken(), "$");
    // Positions count from zero: "2" is at 0, the blank at 1 and "$" at 2.
    EXPECT_EQ(evaluator.ErrorPosition(), 2);

    EXPECT_EQ(evaluator.EvaluateExpression("1 + max(1)", &result, &was_assignment),
              Evaluator::kWrongArgumentCount);
    // A wrong argument count is blamed on the function's name, not on the argument or parenthesis
    // where reading stopped.
    EXPECT_STREQ(evaluator.ErrorToken(), "max");

    EXPECT_EQ(evaluator.EvaluateExpression("1+abc", &result, &was_assignment), Evaluator::kUnknownVariable);
    EXPECT_STREQ(evaluator.ErrorToken(), "abc");
    // The position is that of the token's last character: a, b and c stand at 2, 3 and 4. For the
    // one-character "$" above, first and last are the same.
    EXPECT_EQ(evaluator.ErrorPosition(), 4);
}

TEST(EvaluatorErrors, ResultIsResetAndKeepsOnlyWhatWasStored) {
    Evaluator evaluator;
    // Both outputs start with values other than the expected 0, so the checks prove that a failing
    // call writes them.
    double result = 99;
    int was_assignment = 1;
    EXPECT_EQ(evaluator.EvaluateExpression("", &result, &was_assignment), Evaluator::kEmptyExpression);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(was_assignment, 0);
    // Set again, because the call before has already left 0 here.
    result = 99;
    EXPECT_EQ(evaluator.EvaluateExpression("$", &result, &was_assignment), Evaluator::kSyntaxError);
    EXPECT_EQ(result, 0);
    // Null output pointers are allowed.
    EXPECT_EQ(evaluator.EvaluateExpression("1/0", nullptr, nullptr), Evaluator::kDivisionByZero);
    // Success has a value to store, so the null pointers are tried on that path as well as on the
    // failing one.
    EXPECT_EQ(evaluator.EvaluateExpression("1+1", nullptr, nullptr), Evaluator::kOk);
}

TEST(EvaluatorErrors, ErrorTexts) {
    // Indexed by error code and compared character by character, so any change to a text or to the
    // order of the codes must be made here too.
    const char* const texts[] = {
        "",
        "Syntax error",
        "Unbalanced parenthesis",
        "Division by zero",
        "Unknown variable",
        "Maximum variables exceeded",
        "Unrecognised funtion",
        "Wrong number of arguments to funtion",
        "Missing an argument",
        "Empty expression",
    };
    for (int code = 0; code < 10; ++code) EXPECT_STREQ(Evaluator::ErrorText(code), texts[code]) << code;
    // 10 and -1 lie just outside the table on either side. Such codes give an empty text, the same
    // as code 0.
    EXPECT_STREQ(Evaluator::ErrorText(10), "");
    EXPECT_STREQ(Evaluator::ErrorText(-1), "");
}

// Follows one variable through creation, use, reassignment and deletion. Each step needs the state
// left by the one before.
TEST(EvaluatorVariables, LifeCycle) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    EXPECT_EQ(evaluator.EvaluateExpression("y = 3", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(was_assignment, 1);

    EXPECT_EQ(evaluator.EvaluateExpression("y*2", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(was_assignment, 0);

    // The right side is worked out with the old value before the store: 3 + 1 = 4. "Y" is
    // lower-cased first, so this changes y and creates no second variable.
    EXPECT_EQ(evaluator.EvaluateExpression("Y = y + 1", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 4);
    double value = 0;
    ASSERT_TRUE(evaluator.LookupValue("y", &value));
    EXPECT_EQ(value, 4);

    // An assignment with nothing after "=" deletes the variable. It still succeeds and still
    // counts as an assignment.
    EXPECT_EQ(evaluator.EvaluateExpression("y =", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(was_assignment, 1);
    EXPECT_FALSE(evaluator.LookupValue("y", &value));

    EXPECT_EQ(evaluator.EvaluateExpression("y", &result, &was_assignment), Evaluator::kUnknownVariable);
}

TEST(EvaluatorVariables, DirectAccess) {
    Evaluator evaluator;
    double value = 0;
    EXPECT_TRUE(evaluator.AssignVariable("a", 1.5));
    ASSERT_TRUE(evaluator.LookupValue("a", &value));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(evaluator.LookupValue("A", &value));  // the API compares exactly

    // A variable shadows a constant; deleting it uncovers the constant again.
    EXPECT_TRUE(evaluator.AssignVariable("pi", 3));
    ASSERT_TRUE(evaluator.LookupValue("pi", &value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(evaluator.DeleteVariable("pi"));
    ASSERT_TRUE(evaluator.LookupValue("pi", &value));
    // The exact comparison shows that the constant itself was hidden, not overwritten, by the
    // variable.
    EXPECT_EQ(value, kPi);
    // Returns false although a lookup of "pi" still succeeds, so a found name is not necessarily
    // one that can be deleted.
    EXPECT_FALSE(evaluator.DeleteVariable("pi"));  // constants are not variables

    EXPECT_FALSE(evaluator.AssignVariable("", 1));
    EXPECT_FALSE(evaluator.DeleteVariable("nosuch"));

    // Only "a" is left to clear here, since the variable "pi" was deleted above.
    evaluator.ClearVariables();
    EXPECT_FALSE(evaluator.LookupValue("a", &value));
}

TEST(EvaluatorVariables, NamesAreCutToFifteenCharacters) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    // Both long names shrink to "abcdefghijklmno", so the second formula reads what the first one
    // stored: 2 * 3 = 6.
    EXPECT_EQ(evaluator.EvaluateExpression("abcdefghijklmnopqrst = 2", &result, &was_assignment),
              Evaluator::kOk);
    EXPECT_EQ(evaluator.EvaluateExpression("abcdefghijklmnoxyz * 3", &result, &was_assignment),
              Evaluator::kOk);
    EXPECT_EQ(result, 6);
    double value = 0;
    EXPECT_TRUE(evaluator.LookupValue("abcdefghijklmno", &value));

    // Assigning a long name through the API replaces the cut one.
    EXPECT_TRUE(evaluator.AssignVariable("abcdefghijklmnoLONG", 5));
    // One delete must leave nothing under the cut name. Had the assignment above added a second
    // entry, the lookup that follows would still find one.
    EXPECT_TRUE(evaluator.DeleteVariable("abcdefghijklmno"));
    EXPECT_FALSE(evaluator.LookupValue("abcdefghijklmno", &value));
}

TEST(EvaluatorVariables, FiftyFirstVariableIsRefused) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    // Fills v0 to v49. The names v49 and v50 further down assume that kMaxVariables is 50 and must
    // change with it.
    for (int i = 0; i < Evaluator::kMaxVariables; ++i) {
        const std::string text = "v" + std::to_string(i) + " = " + std::to_string(i);
        // Stops at the first failure, because the later steps mean nothing unless the table is
        // full.
        ASSERT_EQ(evaluator.EvaluateExpression(text.c_str(), &result, &was_assignment), Evaluator::kOk) << i;
    }
    EXPECT_EQ(evaluator.EvaluateExpression("v50 = 1", &result, &was_assignment),
              Evaluator::kMaxVariablesExceeded);
    // The direct call reports a full table by returning false, where a formula gets its own error
    // code.
    EXPECT_FALSE(evaluator.AssignVariable("other", 1));

    // Reassigning an existing variable still works when all slots are taken.
    EXPECT_EQ(evaluator.EvaluateExpression("v7 = 70", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(evaluator.EvaluateExpression("v7 + v49", &result, &was_assignment), Evaluator::kOk);
    // 70 + 49: v7 holds its new value, and the variable in the last slot is intact.
    EXPECT_EQ(result, 119);

    // A freed slot takes a new variable.
    EXPECT_EQ(evaluator.EvaluateExpression("v3 =", &result, &was_assignment), Evaluator::kOk);
    // The same formula was refused above. It succeeds now only because deleting v3 freed a slot.
    EXPECT_EQ(evaluator.EvaluateExpression("v50 = 1", &result, &was_assignment), Evaluator::kOk);

    // Construction starts with no variables.
    Evaluator fresh;
    EXPECT_EQ(fresh.EvaluateExpression("v50 = 1", &result, &was_assignment), Evaluator::kOk);
}

// Both stores come before either read, so with shared variables the second store would make a give
// 2 instead of 1.
TEST(EvaluatorVariables, EachEvaluatorHasItsOwnVariables) {
    Evaluator a;
    Evaluator b;
    double result = 0;
    int was_assignment = 0;
    ASSERT_EQ(a.EvaluateExpression("x = 1", &result, &was_assignment), Evaluator::kOk);
    ASSERT_EQ(b.EvaluateExpression("x = 2", &result, &was_assignment), Evaluator::kOk);
    ASSERT_EQ(a.EvaluateExpression("x", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(b.EvaluateExpression("x", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 2);
}

TEST(EvaluatorEnvironment, UnderscoreNamesReadTheEnvironment) {
    // Only the leading number of the text counts: "2.5xyz" reads as 2.5, and 2.5 * 2 = 5.
    ASSERT_TRUE(SetProcessEnvironment("wqevaltest", "2.5xyz"));
    // Makes sure the name is unset, whatever environment the test process was started with.
    ClearProcessEnvironment("wqevalunset");
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    EXPECT_EQ(evaluator.EvaluateExpression("_wqevaltest * 2", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 5);
    // The formula is lower-cased, so the environment name is too.
    EXPECT_EQ(evaluator.EvaluateExpression("_WQEVALTEST", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 2.5);
    EXPECT_EQ(evaluator.EvaluateExpression("_wqevalunset", &result, &was_assignment),
              Evaluator::kUnknownVariable);

    // Changed while the evaluator exists, so the next result shows that the environment is read at
    // evaluation and not kept from earlier. A set variable without a leading number gives 0 and
    // succeeds, whereas an unset one is an unknown variable.
    ASSERT_TRUE(SetProcessEnvironment("wqevaltest", "not a number"));
    EXPECT_EQ(evaluator.EvaluateExpression("_wqevaltest", &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 0);

    double value = 0;
    // An underscore with no name after it finds nothing.
    EXPECT_FALSE(evaluator.LookupValue("_", &value));
    ClearProcessEnvironment("wqevaltest");
}

TEST(EvaluatorLocale, DecimalCommaLocaleStillReadsPoints) {
    // A null locale only queries the current one. The name is copied into a string because a later
    // setlocale call may overwrite the buffer it returns.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // This locale uses a decimal comma, so locale-dependent parsing would stop at the point:
    // "1.5+1" would give 2 and "0.25" would give 0. A failed setlocale changes nothing, so
    // skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not available";
    ASSERT_TRUE(SetProcessEnvironment("wqevallocale", "0.25"));
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    // Results are only collected while the locale is switched. They are checked after locale and
    // environment are put back, so a failed expectation cannot leave either changed.
    const int code = evaluator.EvaluateExpression("1.5+1", &result, &was_assignment);
    double env_value = 0;
    const bool env_found = evaluator.LookupValue("_wqevallocale", &env_value);
    std::setlocale(LC_NUMERIC, previous.c_str());
    ClearProcessEnvironment("wqevallocale");
    EXPECT_EQ(code, Evaluator::kOk);
    EXPECT_EQ(result, 2.5);
    EXPECT_TRUE(env_found);
    EXPECT_EQ(env_value, 0.25);
}

TEST(EvaluatorBounds, LongTextsAreCut) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    // Only the first 300 characters are read.
    const std::string fits = "1" + std::string(298, ' ') + "$";
    // 1 + 298 + 1 = 300 characters, so the "$" is the last one read. A character that starts no
    // token is an error even after a complete statement, where a readable token would be ignored.
    EXPECT_EQ(evaluator.EvaluateExpression(fits.c_str(), &result, &was_assignment), Evaluator::kSyntaxError);
    const std::string cut = "1" + std::string(299, ' ') + "$";
    // One more blank makes the "$" character 301. It is cut off, leaving "1" and blanks.
    EXPECT_EQ(evaluator.EvaluateExpression(cut.c_str(), &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 1);
}

TEST(EvaluatorBounds, DeepNestingIsRefused) {
    Evaluator evaluator;
    double result = 0;
    int was_assignment = 0;
    // The deepest balanced nesting that fits evaluates normally.
    const std::string balanced = std::string(149, '(') + "1" + std::string(149, ')');
    // 149 + 1 + 149 = 299 characters. Another pair of parentheses would make 301 and lose the last
    // one to the 300-character cut.
    EXPECT_EQ(evaluator.EvaluateExpression(balanced.c_str(), &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 1);
    const std::string calls = [] {
        std::string s;
        // 59 calls take 59 * 4 + 2 + 59 = 297 characters; a sixtieth would need 302. The innermost
        // abs turns -2 into 2 and the others keep it.
        for (int i = 0; i < 59; ++i) s += "abs(";
        return s + "-2" + std::string(59, ')');
    }();
    EXPECT_EQ(evaluator.EvaluateExpression(calls.c_str(), &result, &was_assignment), Evaluator::kOk);
    EXPECT_EQ(result, 2);

    // Beyond the limit the evaluation stops before it reads further.
    const std::string deep = std::string(201, '(') + "$";
    // The code shows where evaluation stopped: had it reached the "$", the result would be a
    // syntax error, as it is with 200 parentheses below.
    EXPECT_EQ(evaluator.EvaluateExpression(deep.c_str(), &result, &was_assignment),
              Evaluator::kUnbalancedParenthesis);
    const std::string very_deep(5000, '(');
    // Even after the cut to 300 characters this is deeper than the limit, so it ends the same way.
    EXPECT_EQ(evaluator.EvaluateExpression(very_deep.c_str(), &result, &was_assignment),
              Evaluator::kUnbalancedParenthesis);
    const std::string shallow_but_bad = std::string(200, '(') + "$";
    // With 200 open parentheses the "$" is still reached. Together with the 201 case this fixes
    // the limit exactly, so a change to it must update both.
    EXPECT_EQ(evaluator.EvaluateExpression(shallow_but_bad.c_str(), &result, &was_assignment),
              Evaluator::kSyntaxError);
}

}  // namespace
