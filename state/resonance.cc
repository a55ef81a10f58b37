#include "state/resonance.h"

#include <cmath>
#include <limits>

namespace {

// The rod law's effective length without p1, as effective_length forms it.
double stretched(double length, double diameter, double a) {
  const double g = rod_log(length / diameter) - 1.0;
  return length * (1.0 + a / g);
}

// Whether the law rises with the length there: g^2 + A g - A > 0.
bool rising(double length, double diameter, double a) {
  const double g = rod_log(length / diameter) - 1.0;
  return g * g + a * g - a > 0;
}

}  // namespace

double rod_shortest(double diameter, double a) {
  // Just above L/D = e the law falls for A > 0 (g is small); from there the
  // first doubling where it rises brackets its least value, found by
  // bisection until no double lies between. Every step is plain arithmetic
  // and rod_log, so every build finds the same bits.
  double low = diameter * 2.75;
  if (!(low > 0) || !std::isfinite(low) || rising(low, diameter, a)) return low;
  double high = low * 2;
  for (int i = 0; i < 2000 && std::isfinite(high); ++i) {
    if (rising(high, diameter, a)) break;
    low = high;
    high = high * 2;
  }
  if (!std::isfinite(high)) return std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 4000; ++i) {
    const double mid = low / 2 + high / 2;
    if (mid == low || mid == high) break;
    (rising(mid, diameter, a) ? high : low) = mid;
  }
  return high;
}

double rod_length_for(double target, double diameter, double a) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double low = rod_shortest(diameter, a);
  if (!(low > 0) || !std::isfinite(low) || !std::isfinite(target)) return nan;
  if (!(stretched(low, diameter, a) < target)) return nan;
  double high = low * 2;
  for (int i = 0; i < 2000 && std::isfinite(high); ++i) {
    if (stretched(high, diameter, a) >= target) break;
    low = high;
    high = high * 2;
  }
  if (!std::isfinite(high)) return nan;
  for (int i = 0; i < 4000; ++i) {
    const double mid = low / 2 + high / 2;
    if (mid == low || mid == high) break;
    (stretched(mid, diameter, a) < target ? low : high) = mid;
  }
  return high;
}
