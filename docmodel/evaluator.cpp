/*
 * Evaluates a formula in one pass over a private, lower-cased copy of the text. EvaluateExpression
 * reads the first token and starts Statement, which descends through Sum, Term, Power and Signed
 * to Primary. Each of these expects its first token already read and leaves the first token it
 * does not use as the current one. ReadToken also skips the blanks after a token, so the character
 * at cursor_ is a one-character lookahead for "=" and "(". Errors leave through Fail, which throws
 * to EvaluateExpression, so no parsing method checks a return code.
 */
#include "docmodel/evaluator.h"

#include "platform/c_locale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Constant {
    const char* name;
    double value;
};

const Constant kConstants[] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
};

// Call passes fn an array of kMaxArguments values and compares args with the number parsed before
// calling it, so fn may read only the first args elements.
struct Function {
    const char* name;
    int args;
    double (*fn)(const double* a);
};

// Domain errors are not reported: sqrt(-1) yields NaN with kOk. log is the natural logarithm, and
// sgn(0) is 1.
const Function kFunctions[] = {
    {"sin", 1, [](const double* a) { return std::sin(a[0]); }},
    {"cos", 1, [](const double* a) { return std::cos(a[0]); }},
    {"tan", 1, [](const double* a) { return std::tan(a[0]); }},
    {"asin", 1, [](const double* a) { return std::asin(a[0]); }},
    {"acos", 1, [](const double* a) { return std::acos(a[0]); }},
    {"atan", 1, [](const double* a) { return std::atan(a[0]); }},
    {"sinh", 1, [](const double* a) { return std::sinh(a[0]); }},
    {"cosh", 1, [](const double* a) { return std::cosh(a[0]); }},
    {"tanh", 1, [](const double* a) { return std::tanh(a[0]); }},
    {"exp", 1, [](const double* a) { return std::exp(a[0]); }},
    {"log", 1, [](const double* a) { return std::log(a[0]); }},
    {"log10", 1, [](const double* a) { return std::log10(a[0]); }},
    {"sqrt", 1, [](const double* a) { return std::sqrt(a[0]); }},
    {"floor", 1, [](const double* a) { return std::floor(a[0]); }},
    {"ceil", 1, [](const double* a) { return std::ceil(a[0]); }},
    {"abs", 1, [](const double* a) { return std::fabs(a[0]); }},
    {"hypot", 2, [](const double* a) { return std::hypot(a[0], a[1]); }},
    {"deg", 1, [](const double* a) { return a[0] * 57.29577951308232; }},
    {"rad", 1, [](const double* a) { return a[0] * 0.017453292519943295; }},
    {"sgn", 1, [](const double* a) { return a[0] >= 0 ? 1.0 : -1.0; }},
    {"min", 2, [](const double* a) { return a[0] < a[1] ? a[0] : a[1]; }},
    {"max", 2, [](const double* a) { return a[0] > a[1] ? a[0] : a[1]; }},
};

// Must be at least the largest args in kFunctions. One spare place lets a surplus argument be
// parsed and counted, so "min(1,2,3)" reports the wrong count.
constexpr int kMaxArguments = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies at most size - 1 characters and terminates.
void CopyCut(char* out, const char* text, int size) {
    int n = 0;
    while (n < size - 1 && text[n]) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

}  // namespace

// The character arrays have no initializers, so they are terminated here; the variable slots must
// be cleared before a search compares their names.
Evaluator::Evaluator() {
    expression_[0] = '\0';
    token_[0] = '\0';
    error_token_[0] = '\0';
    ClearVariables();
}

Evaluator::~Evaluator() = default;

// An empty name marks a free slot; the searches skip such slots.
void Evaluator::ClearVariables() {
    for (Variable& v : variables_) {
        v.name[0] = '\0';
        v.value = 0.0;
    }
}

bool Evaluator::AssignVariable(const char* name, double value) {
    if (!name || !*name) return false;
    char cut[kMaxNameLength + 1];
    CopyCut(cut, name, sizeof cut);
    // Deleting first keeps names unique and lets an existing variable be reassigned when all slots
    // are taken. It needs the cut name, since DeleteVariable compares the whole text.
    DeleteVariable(cut);
    for (Variable& v : variables_) {
        if (v.name[0] == '\0') {
            std::memcpy(v.name, cut, sizeof cut);
            v.value = value;
            return true;
        }
    }
    return false;
}

bool Evaluator::DeleteVariable(const char* name) {
    if (!name || !*name) return false;
    for (Variable& v : variables_) {
        if (v.name[0] != '\0' && std::strcmp(v.name, name) == 0) {
            v.name[0] = '\0';
            v.value = 0.0;
            return true;
        }
    }
    return false;
}

bool Evaluator::LookupValue(const char* name, double* out) const {
    if (!name || !*name) return false;
    // Such names never reach the variables or constants. From a formula the name arrives
    // lower-cased and cut to 15 characters, the "_" included.
    if (name[0] == '_') {
        const char* text = std::getenv(name + 1);
        if (!text) return false;
        if (out) *out = CAtof(text);
        return true;
    }
    // Variables come before constants, so after "pi=3" the name reads 3 until that variable is
    // deleted.
    for (const Variable& v : variables_) {
        if (v.name[0] != '\0' && std::strcmp(v.name, name) == 0) {
            if (out) *out = v.value;
            return true;
        }
    }
    for (const Constant& c : kConstants) {
        if (std::strcmp(c.name, name) == 0) {
            if (out) *out = c.value;
            return true;
        }
    }
    return false;
}

const char* Evaluator::ErrorText(int code) {
    switch (code) {
        case kSyntaxError: return "Syntax error";
        case kUnbalancedParenthesis: return "Unbalanced parenthesis";
        case kDivisionByZero: return "Division by zero";
        case kUnknownVariable: return "Unknown variable";
        case kMaxVariablesExceeded: return "Maximum variables exceeded";
        case kUnrecognisedFunction: return "Unrecognised funtion";
        case kWrongArgumentCount: return "Wrong number of arguments to funtion";
        case kMissingArgument: return "Missing an argument";
        case kEmptyExpression: return "Empty expression";
        default: return "";
    }
}

int Evaluator::EvaluateExpression(const char* text, double* result, int* was_assignment) {
    double local_result = 0.0;
    int local_assignment = 0;
    if (!result) result = &local_result;
    if (!was_assignment) was_assignment = &local_assignment;
    *result = 0.0;
    *was_assignment = 0;

    CopyCut(expression_, text ? text : "", sizeof expression_);
    for (char* p = expression_; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    }
    // Everything is reset because a failed evaluation leaves cursor_ and depth_ wherever the error
    // struck.
    cursor_ = 0;
    token_end_ = 0;
    depth_ = 0;
    error_code_ = kOk;
    error_position_ = 0;
    error_token_[0] = '\0';

    // When Abort is thrown, Statement does not return, so *was_assignment stays 0 even if the
    // failing text was an assignment.
    try {
        ReadToken();
        if (type_ == TokenType::kNone) Fail(kEmptyExpression);
        *was_assignment = Statement(result) ? 1 : 0;
    } catch (const Abort&) {
        return error_code_;
    }
    return kOk;
}

void Evaluator::Fail(int code) {
    error_code_ = code;
    // This is the offset of the token's last character: in "2+q" the unknown q ends at 3, giving
    // 2. For the empty text it is -1.
    error_position_ = token_end_ - 1;
    std::memcpy(error_token_, token_, sizeof token_);
    throw Abort{};
}

// At the end of the text the type stays kNone and the cursor does not move, so reading again is
// harmless.
void Evaluator::ReadToken() {
    type_ = TokenType::kNone;
    token_[0] = '\0';
    while (IsBlank(expression_[cursor_])) ++cursor_;

    const char c = expression_[cursor_];
    int n = 0;
    if (c == '\0') {
        token_end_ = cursor_;
        return;
    }
    if (IsDigit(c) || c == '.') {
        type_ = TokenType::kNumber;
        while (IsDigit(expression_[cursor_]) || expression_[cursor_] == '.') {
            // Characters beyond the limit are dropped but still consumed, so the rest of a long
            // number does not become a second token. Names below work the same way, so two names
            // with the same first 15 characters are one variable.
            if (n < kMaxTokenLength) token_[n++] = expression_[cursor_];
            ++cursor_;
        }
    } else if (IsLower(c) || c == '_') {
        type_ = TokenType::kName;
        for (char d = c; IsLower(d) || IsDigit(d) || d == '_'; d = expression_[cursor_]) {
            if (n < kMaxNameLength) token_[n++] = d;
            ++cursor_;
        }
    } else if (std::strchr("%()*+,-/=^", c)) {
        // The end of the text was handled above; strchr would otherwise find the terminating zero
        // and accept it as a delimiter.
        type_ = TokenType::kDelimiter;
        token_[n++] = c;
        ++cursor_;
    } else {
        // The character is stored and token_end_ moved past it before Fail, which copies both into
        // the error state.
        token_[0] = c;
        token_[1] = '\0';
        token_end_ = ++cursor_;
        Fail(kSyntaxError);
    }
    token_[n] = '\0';
    // Taken before the trailing blanks are skipped, so error positions refer to the token itself.
    token_end_ = cursor_;
    while (IsBlank(expression_[cursor_])) ++cursor_;
}

bool Evaluator::TokenIs(char delimiter) const {
    return type_ == TokenType::kDelimiter && token_[0] == delimiter;
}

// Primary and Call come back here, so assignments nest: "(a=2)*3" stores 2 in a and yields 6. The
// right side is a Sum, so "a=b=2" gives a the present value of b and ignores "=2".
bool Evaluator::Statement(double* r) {
    if (type_ == TokenType::kName && expression_[cursor_] == '=') {
        char name[kMaxNameLength + 1];
        // ReadToken overwrites token_, so the name is saved first.
        CopyCut(name, token_, sizeof name);
        ReadToken();  // the "="
        ReadToken();
        // Only the end of the text deletes; "(a=)" reaches Primary with ")" and is a syntax error.
        if (type_ == TokenType::kNone) {
            DeleteVariable(name);
            return true;
        }
        Sum(r);
        if (!AssignVariable(name, *r)) Fail(kMaxVariablesExceeded);
        return true;
    }
    Sum(r);
    return false;
}

void Evaluator::Sum(double* r) {
    Term(r);
    // The loop groups from the left: 8-3-2 is 3.
    while (TokenIs('+') || TokenIs('-')) {
        const char op = token_[0];
        ReadToken();
        double t = 0.0;
        Term(&t);
        if (op == '+')
            *r += t;
        else
            *r -= t;
    }
}

void Evaluator::Term(double* r) {
    Power(r);
    while (TokenIs('*') || TokenIs('/') || TokenIs('%')) {
        const char op = token_[0];
        ReadToken();
        double t = 0.0;
        Power(&t);
        if (op == '*') {
            *r *= t;
        } else {
            // Covers "/" and "%". The left operand is already stored, so "5/0" leaves 5 in the
            // result. The remainder takes the sign of the left operand: -7%3 is -1.
            if (t == 0.0) Fail(kDivisionByZero);
            *r = op == '/' ? *r / t : std::fmod(*r, t);
        }
    }
}

void Evaluator::Power(double* r) {
    Signed(r);
    // A second "^" stays as the current token. At the top level it is ignored, but "(2^3^2)" fails
    // with kUnbalancedParenthesis because Primary then expects ")".
    if (TokenIs('^')) {
        ReadToken();
        double t = 0.0;
        Signed(&t);
        *r = std::pow(*r, t);
    }
}

void Evaluator::Signed(double* r) {
    char op = 0;
    // Takes a single sign: "2--3" is 5, as Sum uses the first one, while "--2" is a syntax error.
    if (TokenIs('+') || TokenIs('-')) {
        op = token_[0];
        ReadToken();
    }
    Primary(r);
    if (op == '-') *r = -*r;
}

// Bounds the recursion, since each nesting level adds a chain of calls from Statement to Primary.
void Evaluator::EnterNesting() {
    if (++depth_ > kMaxNestingDepth) Fail(kUnbalancedParenthesis);
}

void Evaluator::Primary(double* r) {
    if (TokenIs('(')) {
        EnterNesting();
        ReadToken();
        if (TokenIs(')')) Fail(kMissingArgument);
        Statement(r);
        if (!TokenIs(')')) Fail(kUnbalancedParenthesis);
        ReadToken();
        --depth_;
    } else if (type_ == TokenType::kNumber) {
        *r = CAtof(token_);
        ReadToken();
    } else if (type_ == TokenType::kName) {
        // A name is a function only before "(", so "sin" alone is looked up as a variable. "sin
        // (1)" is a call, as the blanks are already skipped.
        if (expression_[cursor_] == '(') {
            Call(r);
        } else {
            if (!LookupValue(token_, r)) Fail(kUnknownVariable);
            ReadToken();
        }
    } else {
        // Reached by a misplaced operator or the end of the text, as in "2+".
        Fail(kSyntaxError);
    }
}

void Evaluator::Call(double* r) {
    const Function* function = nullptr;
    // The lookup comes before any ReadToken, while token_ still holds the name.
    for (const Function& f : kFunctions) {
        if (std::strcmp(f.name, token_) == 0) {
            function = &f;
            break;
        }
    }
    if (!function) Fail(kUnrecognisedFunction);
    EnterNesting();

    ReadToken();  // the "("
    double args[kMaxArguments] = {};
    int n = 0;
    // For "hypot(3,4)" the first pass stores 3 and stops at ",", the second stores 4 and stops at
    // ")", leaving n at 2.
    do {
        ReadToken();  // past "(" or ","
        if (TokenIs(')') || TokenIs(',')) Fail(kMissingArgument);
        Statement(&args[n]);
        ++n;
    } while (n < kMaxArguments && TokenIs(','));
    ReadToken();  // taken as the closing parenthesis, whatever it is

    // Checked after parsing, so assignments inside the arguments have already taken effect. The
    // error position belongs to the token after the call, although the error token is the
    // function's name.
    if (n != function->args) {
        CopyCut(token_, function->name, sizeof token_);
        Fail(kWrongArgumentCount);
    }
    *r = function->fn(args);
    --depth_;
}
