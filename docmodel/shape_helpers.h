// The wave shapers' curve text and formula, shared by the panel editors and
// the DSP wave shapers.
//
// Point text: groups "(" x "," y ")" in volts (-5..5), e.g. "(-5.0,-5.0)(0.0,0.0)".
// Points are kept in display units: x' = (x + 5) * 10, y' = (5 - y) * 10, so
// both run 0..100 with y' growing downwards.
#pragma once

class Evaluator;

struct ShapePoint {
    float x;
    float y;
};

constexpr int kShapePointCount = 11;

// Fills points[0..] from the groups of the text, in order, converted to
// display units. Reading stops at the end of the text or at the first group
// without a closing parenthesis; at most kShapePointCount groups are used and
// entries beyond the last group read keep their contents. Numbers are
// decimal and read with a point whatever the process locale; an empty or
// unreadable number is 0, and a group without a comma has y = 0. Any thread.
void ParseShapePoints(ShapePoint (&points)[kShapePointCount], const char* text);

// The value of the formula (its first 199 characters) with the variable "x"
// of the evaluator set to x; 0 when the evaluator rejects the formula. The
// evaluator keeps "x" and any variables the formula assigns.
double EvaluateShapeFormula(const char* formula, double x, Evaluator& evaluator);
// The same with the calling thread's own evaluator, created on first use.
double EvaluateShapeFormula(const char* formula, double x);
