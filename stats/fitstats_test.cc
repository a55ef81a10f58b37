#include "stats/fitstats.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <numeric>
#include <vector>

#include "state/resonance.h"

namespace {

// Every quantile of the table against the library, to 1e-12 relative.
TEST(FitStats, QuantilesMatchTheLibrary) {
  using boost::math::quantile;
  using boost::math::students_t;
  for (int nu = 1; nu <= 8; ++nu) {
    const double want = quantile(students_t(nu), 0.975);
    EXPECT_NEAR(*t_975(nu), want, 1e-12 * want) << "nu = " << nu;
  }
  for (int nu : {0, 9, -1}) EXPECT_FALSE(t_975(nu)) << nu;
}

// With p1 = 1, p2 = 1 and p3 = 0 every effective length is 1 m, every model
// frequency the model's constant and every derivative J = -constant, so each
// element has the leverage 1/n.
fit_state equal_leverage(const std::vector<double>& residuals) {
  fit_state s{};
  s.par(1) = 1;
  s.par(2) = 1;
  s.par(3) = 0;
  s.nel = int(residuals.size());
  for (int i = 1; i <= s.nel; ++i) {
    s.elem(i, col_diameter) = 6;
    s.elem(i, col_length) = 1000;
    s.elem(i, col_frequency) = model_constant - residuals[i - 1];
    s.fmodel(i) = model_constant;
    s.ssq += residuals[i - 1] * residuals[i - 1];
  }
  s.neq = s.nel;
  return s;
}

// The externally studentized residual by its definition: element i's error
// against the mean of the others, over the others' scatter, for residuals
// that sum to zero (the least-squares fit of one constant).
double leave_one_out(const std::vector<double>& r, std::size_t i) {
  const double m = double(r.size() - 1);
  double mean = 0, ss = 0;
  for (std::size_t j = 0; j < r.size(); ++j) mean += j == i ? 0 : r[j];
  mean /= m;
  for (std::size_t j = 0; j < r.size(); ++j) {
    if (j != i) ss += (r[j] - mean) * (r[j] - mean);
  }
  return (r[i] - mean) / (std::sqrt(ss / (m - 1)) * std::sqrt(1 + 1 / m));
}

TEST(FitStats, StandardErrorIntervalAndStudentizedResiduals) {
  const double c = model_constant;
  struct {
    const char* what;
    std::vector<double> r;  // residuals, summing to zero
    std::vector<int> outliers;
  } cases[] = {
      {"two elements", {1, -1}, {}},
      {"three", {0.5, -0.2, -0.3}, {}},
      {"one wild of five", {-1.1, -0.9, -1, -1, 4}, {5}},
      {"nine, no outlier",
       {0.1, -0.2, 0.15, -0.05, 0.2, -0.1, -0.15, 0.05, 0},
       {}},
  };
  for (const auto& t : cases) {
    const fit_state s = equal_leverage(t.r);
    const fit_stats st = fit_statistics(s);
    const double n = double(t.r.size());
    const double ssr =
        std::inner_product(t.r.begin(), t.r.end(), t.r.begin(), 0.0);
    const double se = std::sqrt(ssr / (n - 1)) / std::sqrt(n * c * c);
    ASSERT_EQ(st.n, int(n)) << t.what;
    EXPECT_EQ(st.dof, int(n) - 1) << t.what;
    ASSERT_TRUE(st.se) << t.what;
    EXPECT_NEAR(*st.se, se, 1e-12 * se) << t.what;
    const double half = *t_975(int(n) - 1) * se;
    EXPECT_NEAR(*st.ci_low, 1 - half, 1e-12) << t.what;
    EXPECT_NEAR(*st.ci_high, 1 + half, 1e-12) << t.what;
    EXPECT_NEAR(*st.rms, std::sqrt(ssr / n), 1e-12) << t.what;
    EXPECT_EQ(st.outliers, t.outliers) << t.what;
    for (std::size_t i = 0; i < t.r.size(); ++i) {
      EXPECT_NEAR(st.residual[i], t.r[i], 1e-12) << t.what;
      if (n < 3) {
        EXPECT_FALSE(st.studentized[i]) << t.what;
        continue;
      }
      ASSERT_TRUE(st.studentized[i]) << t.what << " element " << i + 1;
      const double want = leave_one_out(t.r, i);
      EXPECT_NEAR(*st.studentized[i], want, 1e-9 * (1 + std::fabs(want)))
          << t.what << " element " << i + 1;
    }
  }
}

// The residual is the model's own, bit for bit, not the model frequency
// minus the measured one after rounding.
TEST(FitStats, ResidualIsTheModelsBitForBit) {
  fit_state s{};
  s.par(1) = 0.13405;
  s.par(2) = 0.0547;
  s.par(3) = 0.733;
  s.nel = 1;
  s.elem(1, col_diameter) = 6;
  s.elem(1, col_length) = 1000;
  s.elem(1, col_frequency) = 132.39;
  const double length = 1000 * mm_to_m, diameter = 6 * mm_to_m;
  const double den =
      (1.0 - s.par(2)) * length + std::sqrt(diameter) * s.par(3) + s.par(1);
  const double r = model_constant / den - 132.39;
  s.fmodel(1) = r + 132.39;
  EXPECT_EQ(fit_statistics(s).residual.at(0), r);
}

TEST(FitStats, ValuesThatCannotBeComputed) {
  struct {
    const char* what;
    std::vector<double> r;
    bool se;
    int studentized;  // how many have a value
    std::vector<int> outliers;
  } cases[] = {
      {"no element", {}, false, 0, {}},
      {"one element", {0.5}, false, 0, {}},
      // s = 0: the interval collapses onto p1; no studentized residual.
      {"no scatter", {0, 0, 0}, true, 0, {}},
      // Leaving out the wild one leaves no scatter at all: no studentized
      // residual for it, but the others' exact agreement flags it.
      {"the others agree", {-1, -1, -1, 3}, true, 3, {4}},
      {"squares overflow", {1e200, -1e200, 0}, false, 0, {}},
  };
  for (const auto& t : cases) {
    const fit_stats st = fit_statistics(equal_leverage(t.r));
    EXPECT_EQ(st.se.has_value(), t.se) << t.what;
    EXPECT_EQ(st.ci_low.has_value(), t.se) << t.what;
    int with_value = 0;
    for (const auto& v : st.studentized) with_value += v.has_value();
    EXPECT_EQ(with_value, t.studentized) << t.what;
    EXPECT_EQ(st.outliers, t.outliers) << t.what;
    if (t.r.size() == 1) {
      EXPECT_EQ(st.dof, 0) << t.what;
    }
  }
}

}  // namespace
