/*
 * Implements the guarded arithmetic: each helper does the plain operation, then checked turns a
 * non-finite result into a KO-02 fatal stop naming step. Division checks its divisor first for
 * KO-01, and square root checks its operand for LI-03.
 */
#include "recio/guard.h"

#include <cmath>

#include "recio/stop.h"

namespace {

[[noreturn]] void overflow(const char* step) {
  fatal("KO-02", "floating-point overflow", step);
}

double checked(double r, const char* step) {
  if (!std::isfinite(r)) overflow(step);
  return r;
}

}  // namespace

double gdiv(double a, double b, const char* step) {
  if (b == 0.0) fatal("KO-01", "division by zero", step);
  return checked(a / b, step);
}

double gmul(double a, double b, const char* step) {
  return checked(a * b, step);
}

double gadd(double a, double b, const char* step) {
  return checked(a + b, step);
}

double gsub(double a, double b, const char* step) {
  return checked(a - b, step);
}

double gsqrt(double x, const char* step) {
  // The NaN test is needed because x < 0.0 is false for NaN; -0.0 passes and yields -0.0.
  if (std::isnan(x) || x < 0.0) {
    fatal("LI-03", "square root of a negative value", step);
  }
  return std::sqrt(x);
}

int32_t gint(double x, const char* step) {
  // Anything above -2^31 - 1 and below 2^31 truncates into range.
  if (!(x > -2147483649.0 && x < 2147483648.0)) {
    fatal("KO-06", "real value too large for an integer", step);
  }
  return static_cast<int32_t>(x);
}

void gfinite(double x, const char* step) { checked(x, step); }
