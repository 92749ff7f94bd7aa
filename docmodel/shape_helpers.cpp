#include "docmodel/shape_helpers.h"

#include "docmodel/evaluator.h"
#include "platform/c_locale.h"

#include <algorithm>
#include <cfloat>
#include <string>

namespace {

// strtod of the piece; 0 when it is empty or does not start with a number.
double ReadNumber(const std::string& text, size_t first, size_t last) {
    if (last <= first) return 0.0;
    const std::string piece = text.substr(first, last - first);
    return CStrToDouble(piece.c_str());
}

// Display units, kept within the float range.
float ToDisplay(double value) {
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

constexpr int kFormulaBufferSize = 200;  // at most 199 characters are evaluated

}  // namespace

void ParseShapePoints(ShapePoint (&points)[kShapePointCount], const char* text) {
    std::string rest = text ? text : "";
    if (rest.empty()) return;
    size_t open = rest.find('(');
    for (int n = 0; n < kShapePointCount;) {
        const size_t close = rest.find(')');
        if (close == std::string::npos || close == 0) return;
        // The group runs from after its "(" (or from the start of the text
        // when there is none before the ")") to the ")".
        const size_t start = (open != std::string::npos && open < close) ? open + 1 : 0;
        const size_t comma = rest.find(',', start);
        double x = 0.0;
        double y = 0.0;
        if (comma != std::string::npos && comma < close) {
            x = ReadNumber(rest, start, comma);
            y = ReadNumber(rest, comma + 1, close);
        } else {
            x = ReadNumber(rest, start, close);
        }
        points[n].x = ToDisplay((x + 5.0) * 10.0);
        points[n].y = ToDisplay((5.0 - y) * 10.0);
        ++n;

        rest.erase(0, close + 1);
        if (rest.empty()) return;
        open = rest.find('(');
    }
}

double EvaluateShapeFormula(const char* formula, double x, Evaluator& evaluator) {
    std::string buffer = formula ? formula : "";
    if (buffer.size() > kFormulaBufferSize - 1) buffer.resize(kFormulaBufferSize - 1);
    evaluator.AssignVariable("x", x);
    double result = 0.0;
    int was_assignment = 0;
    if (evaluator.EvaluateExpression(buffer.c_str(), &result, &was_assignment) != Evaluator::kOk) return 0.0;
    return result;
}

double EvaluateShapeFormula(const char* formula, double x) {
    thread_local Evaluator evaluator;
    return EvaluateShapeFormula(formula, x, evaluator);
}
