// Guarded arithmetic: the faults that end a run with a diagnostic are found
// by explicit checks here, never by traps or signals. Every operand handed to
// these helpers is finite; step names the operation for the trace line.
#pragma once

#include <cstdint>

// a / b; KO-01 when b is zero (0/0 included), KO-02 when the quotient
// overflows.
double gdiv(double a, double b, const char* step);
// a * b, a + b, a - b; KO-02 on overflow.
double gmul(double a, double b, const char* step);
double gadd(double a, double b, const char* step);
double gsub(double a, double b, const char* step);
// Square root; LI-03 for a negative value or not-a-number. sqrt(-0.0) = -0.0.
double gsqrt(double x, const char* step);
// x truncated toward zero; KO-06 when the 32-bit integer cannot hold it.
int32_t gint(double x, const char* step);
// KO-02 when x is not finite: checks the result of a run of unguarded
// operations on finite values, where the first fault can only be an overflow.
void gfinite(double x, const char* step);

// The helpers above as an arithmetic policy, for formulas written once over
// guarded and plain arithmetic alike.
struct guarded_ops {
  static double mul(double a, double b, const char* step) {
    return gmul(a, b, step);
  }
  static double add(double a, double b, const char* step) {
    return gadd(a, b, step);
  }
  static double sub(double a, double b, const char* step) {
    return gsub(a, b, step);
  }
  static double div(double a, double b, const char* step) {
    return gdiv(a, b, step);
  }
  static double sqrt(double x, const char* step) { return gsqrt(x, step); }
};
