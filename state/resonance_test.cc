#include "state/resonance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "state/rodlaw.h"

namespace {

struct point {
  model_kind model;
  double length, diameter, p1, p2, p3;  // metres; the parameters
};

constexpr model_kind emp = model_kind::empirical;
constexpr model_kind rod = model_kind::rod;

// The sample's fit, the defaults, and parameters far from both; rods of
// the rod law inside its calibrated range, at its ends and beyond them.
constexpr point points[] = {
    {emp, 0.9, 0.006, 0.13170373535387378, double(0.0547f), double(0.733f)},
    {emp, 2.4, 0.002, 0.13405, double(0.0547f), double(0.733f)},
    {emp, 0.05, 0.032, 0.01, -0.2, 0.0},
    {emp, 12.0, 0.1, -0.5, 0.9, 2.5},
    {rod, 0.975, 0.006, 0.0, rod_law_a, 0.0},
    {rod, 5.2, 0.002, 0.03, rod_law_a, 0.0},
    {rod, 0.3, 0.006, -0.01, rod_law_a, 0.0},
    {rod, 0.05, 0.006, 0.002, 0.5, 0.0},
};

// Selects a model for the life of a test step.
struct model_scope {
  model_kind was = selected_model;
  explicit model_scope(model_kind k) { selected_model = k; }
  ~model_scope() { selected_model = was; }
};

double f_at(const point& p) {
  return resonance<plain_ops>(p.length, p.diameter, p.p1, p.p2, p.p3);
}

// Each derivative against a central difference of the model itself; the
// step is small against the effective length, so the difference is good to
// about 1e-8 of the derivative.
TEST(Resonance, DerivativesMatchACentralDifference) {
  for (const point& p : points) {
    const model_scope m(p.model);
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
    EXPECT_NEAR(resonance_by_length(f, p.length, p.diameter, p.p2), by_length,
                1e-7 * std::fabs(by_length))
        << p.length;
  }
}

// The inverse gives back the length that gave the frequency, and the model
// at the inverse's length gives back the frequency; a frequency that no
// positive length reaches gives a length of zero or below.
TEST(Resonance, LengthForAFrequencyIsTheInverse) {
  for (const point& p : points) {
    const model_scope m(p.model);
    const double f = f_at(p);
    EXPECT_NEAR(resonance_p1(f, p.length, p.diameter, p.p2, p.p3), p.p1,
                1e-12 * (p.length + 1))
        << p.length;
    const double l = resonance_length(f, p.diameter, p.p1, p.p2, p.p3);
    EXPECT_NEAR(l, p.length, 1e-12 * (p.length + 1)) << p.length;
    point back = p;
    back.length = l;
    EXPECT_NEAR(f_at(back), f, 1e-13 * f) << p.length;
  }
  const model_scope m(emp);
  const point& s = points[0];
  // The model's ceiling for 6 mm is model_constant / (sqrt(d) p3 + p1).
  const double ceiling = model_constant / (std::sqrt(s.diameter) * s.p3 + s.p1);
  EXPECT_LE(resonance_length(ceiling * 1.01, s.diameter, s.p1, s.p2, s.p3), 0);
  EXPECT_GT(resonance_length(ceiling * 0.99, s.diameter, s.p1, s.p2, s.p3), 0);
}

// The rod law: where it has a value, where it was calibrated, where its
// rising branch starts (its least effective length), and its pole.
TEST(Resonance, RodLawHasAValueOnlyAboveLOverDOfE) {
  const model_scope m(rod);
  const double d = 0.006;
  EXPECT_TRUE(resonance_defined(0.975, d));
  EXPECT_FALSE(resonance_defined(d * 2.7, d));  // ln(2.7) < 1
  EXPECT_FALSE(resonance_defined(0.0, d));
  EXPECT_FALSE(resonance_defined(0.975, 0.0));
  EXPECT_FALSE(resonance_defined(-0.975, d));
  EXPECT_TRUE(resonance_calibrated(d * 50, d));
  EXPECT_TRUE(resonance_calibrated(d * 2583, d));
  EXPECT_FALSE(resonance_calibrated(d * 49.9, d));
  EXPECT_FALSE(resonance_calibrated(d * 2600, d));

  // Least effective length: g^2 + A g - A = 0, g = ln(L/D) - 1.
  const double a = rod_law_a;
  const double g = (-a + std::sqrt(a * a + 4 * a)) / 2;
  const double shortest = rod_shortest(d, a);
  EXPECT_NEAR(shortest, d * std::exp(1 + g), 1e-6 * shortest);
  // No length below the branch's least effective length, and the pole of a
  // negative p1 beyond it.
  const double least = effective_length<plain_ops>(shortest, d, 0, a, 0);
  EXPECT_TRUE(std::isnan(rod_length_for(least * 0.99, d, a)));
  EXPECT_EQ(resonance_pole(d, 0.0, a, 0), shortest);
  const double pole = resonance_pole(d, -0.5, a, 0);
  EXPECT_NEAR(effective_length<plain_ops>(pole, d, -0.5, a, 0), 0, 1e-15);
  EXPECT_GT(pole, shortest);

  // Under the empirical model the same calls keep their old answers.
  const model_scope e(emp);
  EXPECT_TRUE(resonance_defined(0.0, 0.0));
  EXPECT_TRUE(resonance_calibrated(d * 2.0, d));
}

}  // namespace
