// Evaluator: computes the value of a short arithmetic formula typed by the
// user, such as the transfer curve of the formula wave shaper ("x" being the
// input). A recursive-descent parser that evaluates while it parses, in double
// precision, with a fixed table of functions, the constants "pi" and "e", up
// to 50 named variables and read access to environment variables (a name that
// begins with "_").
//
// Each Evaluator object has its own variables and parse state; one object is
// not reentrant, so every thread (user interface, each engine module) keeps
// its own. Variables persist across evaluations until deleted or cleared.
//
// Formula grammar (the text is lower-cased first, so names and functions are
// case-insensitive; blanks and tabs separate tokens):
//   statement := name "=" [sum]        assignment; an empty right side
//                                      deletes the variable
//              | sum
//   sum       := term { ("+" | "-") term }
//   term      := power { ("*" | "/" | "%") power }     % is fmod
//   power     := [sign] primary [ "^" [sign] primary ]
//   primary   := "(" statement ")" | number | name "(" args ")" | name
// Behaviour users rely on: the sign binds tighter than "^" (-2^2 is 4); only
// one "^" is taken (2^3^2 is 8, the rest ignored); tokens after the statement
// are ignored ("2 3" is 2); the closing parenthesis of a call is not checked
// ("sin(1 2)" is sin(1)); numbers have no exponent and "1.2.3" reads as 1.2.
#pragma once

#include <cstdint>

class Evaluator {
public:
    // Error codes returned by EvaluateExpression; ErrorText names them.
    enum : int {
        kOk = 0,
        kSyntaxError = 1,
        kUnbalancedParenthesis = 2,
        kDivisionByZero = 3,
        kUnknownVariable = 4,
        kMaxVariablesExceeded = 5,
        kUnrecognisedFunction = 6,
        kWrongArgumentCount = 7,
        kMissingArgument = 8,
        kEmptyExpression = 9,
    };

    static constexpr int kMaxVariables = 50;
    static constexpr int kMaxNameLength = 15;         // longer names are cut
    static constexpr int kMaxTokenLength = 31;        // longer tokens are cut
    static constexpr int kMaxExpressionLength = 300;  // longer texts are cut
    // Parentheses and calls nested deeper than this are refused with
    // kUnbalancedParenthesis. A balanced formula that fits in
    // kMaxExpressionLength never nests this deep.
    static constexpr int kMaxNestingDepth = 200;

    // Starts with no variables.
    Evaluator();
    virtual ~Evaluator();

    // Evaluates one statement of the text (null reads as empty). Returns the
    // error code, kOk on success. *result starts at 0 and receives the
    // statement's value; after an error it holds whatever part of the value
    // had been stored before the error. *was_assignment is 1 when the
    // statement was an assignment (or a deletion), else 0. Either pointer may
    // be null.
    int EvaluateExpression(const char* text, double* result, int* was_assignment);

    // Removes a variable of that name (cut to kMaxNameLength) and stores the
    // value in the first free slot; false when all slots are taken or the
    // name is empty.
    bool AssignVariable(const char* name, double value);
    // Frees the slot with exactly that name; false when there is none.
    bool DeleteVariable(const char* name);
    // A name that begins with "_" reads the environment variable named by
    // the rest (its leading number, locale-independent; false when unset).
    // Otherwise the variables (exact compare), then the constants.
    bool LookupValue(const char* name, double* out) const;
    void ClearVariables();

    // The message text of an error code; "" for kOk and unknown codes.
    static const char* ErrorText(int code);

    // About the last error: offset of the character after the offending
    // token minus 1, and a copy of that token (for kWrongArgumentCount the
    // function's name).
    int ErrorPosition() const { return error_position_; }
    const char* ErrorToken() const { return error_token_; }

private:
    enum class TokenType { kNone, kName, kDelimiter, kNumber };
    struct Variable {
        char name[kMaxNameLength + 1];
        double value;
    };
    struct Abort {};  // thrown by Fail, caught by EvaluateExpression

    void ReadToken();
    bool TokenIs(char delimiter) const;
    bool Statement(double* r);  // true when it was an assignment
    void Sum(double* r);
    void Term(double* r);
    void Power(double* r);
    void Signed(double* r);
    void Primary(double* r);
    void Call(double* r);
    void EnterNesting();
    [[noreturn]] void Fail(int code);

    Variable variables_[kMaxVariables];

    // Scanner state.
    char expression_[kMaxExpressionLength + 1];
    int cursor_ = 0;
    int token_end_ = 0;
    char token_[kMaxTokenLength + 1];
    TokenType type_ = TokenType::kNone;
    int depth_ = 0;

    // Error state.
    int error_code_ = kOk;
    int error_position_ = 0;
    char error_token_[kMaxTokenLength + 1];
};
