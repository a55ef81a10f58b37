#include "state/resonance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct point {
  double length, diameter, p1, p2, p3;  // metres; the parameters
};

// The sample's fit, the defaults, and parameters far from both.
constexpr point points[] = {
    {0.9, 0.006, 0.13170373535387378, double(0.0547f), double(0.733f)},
    {2.4, 0.002, 0.13405, double(0.0547f), double(0.733f)},
    {0.05, 0.032, 0.01, -0.2, 0.0},
    {12.0, 0.1, -0.5, 0.9, 2.5},
};

double f_at(const point& p) {
  return resonance<plain_ops>(p.length, p.diameter, p.p1, p.p2, p.p3);
}

// Each derivative against a central difference of the model itself; the
// step is small against the effective length, so the difference is good to
// about 1e-8 of the derivative.
TEST(Resonance, DerivativesMatchACentralDifference) {
  for (const point& p : points) {
    const double f = f_at(p);
    const double h = 1e-6 * (p.length + 1);
    point lo = p, hi = p;
    lo.p1 -= h;
    hi.p1 += h;
    const double by_p1 = (f_at(hi) - f_at(lo)) / (2 * h);
    EXPECT_NEAR(resonance_by_p1(f), by_p1, 1e-7 * std::fabs(by_p1)) << p.length;
    lo = p;
    hi = p;
    lo.length -= h;
    hi.length += h;
    const double by_length = (f_at(hi) - f_at(lo)) / (2 * h);
    EXPECT_NEAR(resonance_by_length(f, p.p2), by_length,
                1e-7 * std::fabs(by_length))
        << p.length;
  }
}

// The inverse gives back the length that gave the frequency, and the model
// at the inverse's length gives back the frequency; a frequency that no
// positive length reaches gives a length of zero or below.
TEST(Resonance, LengthForAFrequencyIsTheInverse) {
  for (const point& p : points) {
    const double f = f_at(p);
    const double l = resonance_length(f, p.diameter, p.p1, p.p2, p.p3);
    EXPECT_NEAR(l, p.length, 1e-12 * (p.length + 1)) << p.length;
    point back = p;
    back.length = l;
    EXPECT_NEAR(f_at(back), f, 1e-13 * f) << p.length;
  }
  const point& s = points[0];
  // The model's ceiling for 6 mm is model_constant / (sqrt(d) p3 + p1).
  const double ceiling = model_constant / (std::sqrt(s.diameter) * s.p3 + s.p1);
  EXPECT_LE(resonance_length(ceiling * 1.01, s.diameter, s.p1, s.p2, s.p3), 0);
  EXPECT_GT(resonance_length(ceiling * 0.99, s.diameter, s.p1, s.p2, s.p3), 0);
}

}  // namespace
