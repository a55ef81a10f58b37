#include "plot/fitquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double c = 149.864729;

struct element {
  double den, residual;  // m; MHz, model minus measured
};

std::optional<double> se_of(const std::vector<element>& els) {
  std::vector<double> den, measured;
  for (const element& e : els) {
    den.push_back(e.den);
    measured.push_back(c / e.den - e.residual);
  }
  return p1_standard_error(den, measured);
}

// Worked by hand: an effective length of sqrt(149.864729 / a) has the
// derivative J = -a, so the sums are easy to follow.
TEST(FitQuality, StandardErrorOfP1) {
  const double nan = std::nan("");
  auto den = [](double a) { return std::sqrt(c / a); };
  struct {
    const char* what;
    std::vector<element> els;
    double se;  // nan: cannot be computed
  } cases[] = {
      {"no element", {}, nan},
      {"one element: no degree of freedom", {{1, 1}}, nan},
      // J = -c twice; s^2 = (1 + 1) / 1; sum J^2 = 2 c^2; se = 1 / c.
      {"two of 1 m", {{1, 1}, {1, -1}}, 1 / c},
      // J = -3, -4: sum J^2 = 25; s^2 = (1 + 4) / 1 = 5; se = sqrt(5) / 5.
      {"3-4-5", {{den(3), 1}, {den(4), 2}}, 0.4472135954999579},
      // J = -1, -2, -2: sum J^2 = 9; s^2 = (1 + 1 + 4) / 2 = 3;
      // se = sqrt(3) / 3.
      {"three", {{den(1), 1}, {den(2), -1}, {den(2), 2}}, 0.5773502691896258},
      {"perfect fit", {{0.5, 0}, {2, 0}}, 0},
      {"residual squares overflow", {{1, 1e200}, {2, 0}}, nan},
      {"derivative overflows", {{1e-160, 0}, {1, 1}}, nan},
      {"no derivative", {{1e300, 0}, {1e300, 1}}, nan},
      {"zero effective length", {{0, 0}, {1, 1}}, nan},
  };
  for (const auto& t : cases) {
    const std::optional<double> se = se_of(t.els);
    if (std::isnan(t.se)) {
      EXPECT_FALSE(se.has_value()) << t.what << " " << *se;
    } else {
      ASSERT_TRUE(se.has_value()) << t.what;
      EXPECT_NEAR(*se, t.se, 1e-13 * (1 + t.se)) << t.what;
    }
  }
}

// From the fit state: with par(2) = 1 and par(3) = 0 every effective length
// is par(1).
TEST(FitQuality, FromTheFitState) {
  fit_state s{};
  s.par(1) = 1;
  s.par(2) = 1;
  s.par(3) = 0;
  s.nel = 2;
  s.elem(1, 1) = 6;
  s.elem(1, 2) = 1000;
  s.elem(1, 3) = c - 1;
  s.elem(2, 1) = 12;
  s.elem(2, 2) = 500;
  s.elem(2, 3) = c + 1;
  EXPECT_NEAR(*p1_standard_error(s), 1 / c, 1e-17);
  s.nel = 1;
  EXPECT_FALSE(p1_standard_error(s).has_value());
}

TEST(FitQuality, RmsError) {
  fit_state s{};
  EXPECT_FALSE(rms_error(s).has_value());
  // (1 + 4) / 2 = 2.5, the mean square of the RMS line.
  s.ssq = 5;
  s.neq = 2;
  EXPECT_DOUBLE_EQ(*rms_error(s), std::sqrt(2.5));
  s.ssq = INFINITY;
  EXPECT_FALSE(rms_error(s).has_value());
}

}  // namespace
