#include "stats/robustfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "stats/fitstats.h"
#include "state/resonance.h"
#include "tests/element_table.h"
#include "tests/outlier_tables.h"

namespace {

// The sample table (examples/ELEMENT.DAT): diameter and length in mm,
// frequency in MHz.
struct element {
  double d, l, f;
};
const std::vector<element> sample = {
    {6, 1480, 94.606},  {6, 1205.5, 112.698}, {8, 1010, 130.158},
    {8, 862, 147.787},  {10, 750, 164.142},   {10, 612.5, 191.081},
    {12, 498, 219.778}, {16, 405, 246.526},   {16, 322, 283.469},
};

p1_table table_of(const std::vector<element>& els) {
  p1_table t;
  t.p2 = 0.0547;
  t.p3 = 0.733;
  for (const element& e : els) {
    t.length.push_back(e.l * mm_to_m);
    t.diameter.push_back(e.d * mm_to_m);
    t.measured.push_back(e.f);
  }
  return t;
}

std::vector<element> with_errors(std::vector<element> els,
                                 std::vector<std::pair<int, double>> errors) {
  for (auto [k, mhz] : errors) els[std::size_t(k - 1)].f += mhz;
  return els;
}

std::vector<int> all_rows(int n) {
  std::vector<int> rows(static_cast<std::size_t>(n));
  std::iota(rows.begin(), rows.end(), 0);
  return rows;
}

double ssr_at(const p1_table& t, const std::vector<int>& rows, double p1) {
  double s = 0;
  for (int i : rows) {
    const double r = p1_model(t, i, p1) - t.measured[std::size_t(i)];
    s += r * r;
  }
  return s;
}

// The fit is the optimum itself: no p1 near it has a smaller sum of
// squares, and the sum's derivative there vanishes to rounding; on
// frequencies the model gives exactly it returns their p1.
TEST(RobustFit, FitP1IsTheLeastSquaresOptimum) {
  const p1_table t = table_of(with_errors(sample, {{4, 10.0}}));
  for (const std::vector<int>& rows :
       {all_rows(9), std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8},
        std::vector<int>{3}, std::vector<int>{2, 7}}) {
    const p1_fit f = fit_p1(t, rows);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.ssr, ssr_at(t, rows, f.p1));
    for (double step : {1e-3, 1e-5, 1e-7, 1e-8}) {
      for (double sign : {-1.0, 1.0}) {
        EXPECT_GE(ssr_at(t, rows, f.p1 + sign * step), f.ssr)
            << rows.size() << " rows, step " << sign * step;
      }
    }
    // Closer in, the sum's rounding hides the optimum; its derivative,
    // summed in long double, is rounding against the size of its terms.
    long double g = 0, size = 0;
    for (int i : rows) {
      const long double fi = p1_model(t, i, f.p1);
      const long double j = -(fi * fi) / model_constant;
      const long double y = t.measured[std::size_t(i)];
      g += j * (fi - y);
      size += std::fabs(j) * (std::fabs(fi) + std::fabs(y));
    }
    EXPECT_LE(std::fabs(g), 1e-14L * size) << rows.size() << " rows";
  }

  p1_table exact = table_of(sample);
  for (int i = 0; i < 9; ++i)
    exact.measured[std::size_t(i)] = p1_model(exact, i, 0.0123);
  const p1_fit f = fit_p1(exact, all_rows(9));
  ASSERT_TRUE(f.ok);
  EXPECT_NEAR(f.p1, 0.0123, 1e-14);
  EXPECT_LT(f.ssr, 1e-24);
}

fit_state state_of(const std::vector<element>& els) {
  fit_state s{};
  s.par(1) = 0.1317;
  s.par(2) = 0.0547;
  s.par(3) = 0.733;
  s.nel = int(els.size());
  for (int i = 1; i <= s.nel; ++i) {
    s.elem(i, col_diameter) = els[std::size_t(i - 1)].d;
    s.elem(i, col_length) = els[std::size_t(i - 1)].l;
    s.elem(i, col_frequency) = els[std::size_t(i - 1)].f;
  }
  return s;
}

// Decimal-point typing errors put a row's own p1 beyond the model's pole or
// make it dominate the others; the fits without each element still end on
// the physical side (every effective length above zero), at the least sum
// of squares there: no p1 on a grid from the pole up has a smaller sum.
// The outcomes and p1 are those of the least-squares fits of the others.
TEST(RobustFit, SubsetFitsStayOnThePhysicalSide) {
  std::vector<element> one = sample;
  one[0].f = 946.060;  // 94.606
  std::vector<element> two = one;
  two[8].l = 32.2;  // 322.000
  const std::vector<element> five = {{6, 1480, 94.606},
                                     {8, 8620, 147.787},
                                     {10, 750, 164.142},
                                     {12, 498, 219.778},
                                     {16, 322, 2834.690}};  // 283.469
  struct pole_case {
    const char* what;
    std::vector<element> els;
    std::vector<int> flagged;
    int given;       // the element whose fit without it is given
    double p1, rms;  // that fit's p1 (m) and RMS error (MHz)
    double lo, hi;   // where every other fit without one element lies
  } cases[] = {
      // clang-format off
      {"element 1's frequency 946.060", one, {1}, 1, 0.131721, 0.191,
       0.0396, 0.0729},
      {"and element 9's length 32.200", two, {1, 9}, 9, 0.039601, 299.997,
       0.28, 0.33},
      {"five elements, element 5's frequency 2834.690", five, {5}, 5,
       0.128766, 64.913, -0.345, -0.343},
      // clang-format on
  };
  for (const pole_case& c : cases) {
    const fit_stats st = fit_statistics(state_of(c.els));
    EXPECT_EQ(st.outliers, c.flagged) << c.what;
    const int n = int(c.els.size());
    const p1_table t = table_of(c.els);
    for (int k = 1; k <= n; ++k) {
      const std::size_t at = std::size_t(k - 1);
      ASSERT_TRUE(st.p1_without[at] && st.rms_without[at]) << c.what << k;
      const double p1 = *st.p1_without[at];
      if (k == c.given) {
        EXPECT_NEAR(p1, c.p1, 5e-7) << c.what;
        EXPECT_NEAR(*st.rms_without[at], c.rms, 5e-4) << c.what;
      } else {
        EXPECT_GE(p1, c.lo) << c.what << ", without " << k;
        EXPECT_LE(p1, c.hi) << c.what << ", without " << k;
      }
      std::vector<int> others;
      double pole = -std::numeric_limits<double>::infinity();
      for (int j = 0; j < n; ++j) {
        if (j == k - 1) continue;
        others.push_back(j);
        const double e = effective_length<plain_ops>(t.length[std::size_t(j)],
                                                     t.diameter[std::size_t(j)],
                                                     0.0, t.p2, t.p3);
        pole = std::max(pole, -e);
        EXPECT_GT(effective_length<plain_ops>(t.length[std::size_t(j)],
                                              t.diameter[std::size_t(j)], p1,
                                              t.p2, t.p3),
                  0)
            << c.what << ", without " << k << ", row " << j + 1;
      }
      const double ssr = ssr_at(t, others, p1);
      for (double d = 1e-6; d < 100; d *= 1.01) {
        ASSERT_LE(ssr, ssr_at(t, others, pole + d) * (1 + 1e-12))
            << c.what << ", without " << k << ", at " << pole + d;
      }
    }
  }
}

// No rows, or values that are not finite, give no fit; the rule then says
// it could not be made, and flags nothing.
TEST(RobustFit, NoFitFromNothing) {
  const p1_table t = table_of(sample);
  EXPECT_FALSE(fit_p1(t, {}).ok);
  struct bad_case {
    const char* what;
    std::vector<element> els;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<bad_case> cases = {
      {"no element", {}},
      {"two elements", {sample[0], sample[1]}},
      {"frequencies not a number",
       {{6, 1480, nan}, {6, 1205.5, nan}, {8, 1010, nan}}},
      {"an infinite length",
       {{6, inf, 94.6}, {6, inf, 112.7}, {8, inf, 130.2}, {8, inf, 147.8}}},
  };
  for (const bad_case& c : cases) {
    const robust_outcome r = robust_outliers(table_of(c.els));
    EXPECT_FALSE(r.possible) << c.what;
    EXPECT_EQ(std::count(r.flagged.begin(), r.flagged.end(), true), 0)
        << c.what;
    EXPECT_EQ(r.flagged.size(), c.els.size()) << c.what;
  }
}

// Typing errors in the sample: one is found alone; two of opposite sign,
// which hide each other from the studentized residuals, are both found,
// and so are two decimal points typed one place left among six elements;
// the clean sample has no flag. Zero frequencies (a blank field) are errors
// like any other, and found without a crash.
TEST(RobustFit, FlagsTheErrorsAndOnlyThem) {
  struct flag_case {
    const char* what;
    std::vector<element> els;
    std::vector<int> want;  // flagged element numbers
  };
  const std::vector<flag_case> cases = {
      {"clean sample", sample, {}},
      {"element 4 10 MHz high", with_errors(sample, {{4, 10.0}}), {4}},
      {"elements 3 and 8 off by +-10 MHz",
       with_errors(sample, {{3, 10.0}, {8, -10.0}}),
       {3, 8}},
      {"elements 1 and 9 both 5 MHz low",
       with_errors(sample, {{1, -5.0}, {9, -5.0}}),
       {1, 9}},
      {"element 2 blank", with_errors(sample, {{2, -112.698}}), {2}},
      {"five elements, element 5 3 MHz high",
       with_errors({sample.begin(), sample.begin() + 5}, {{5, 3.0}}),
       {5}},
      {"six elements, 112.698 typed 11.270 and 164.142 typed 16.414",
       {{6, 1480, 94.606},
        {6, 1205.5, 11.270},
        {8, 1010, 130.158},
        {8, 862, 147.787},
        {10, 750, 16.414},
        {10, 612.5, 191.081}},
       {2, 5}},
  };
  for (const flag_case& c : cases) {
    const robust_outcome r = robust_outliers(table_of(c.els));
    ASSERT_TRUE(r.possible) << c.what;
    std::vector<int> got;
    for (std::size_t i = 0; i < r.flagged.size(); ++i) {
      if (r.flagged[i]) got.push_back(int(i) + 1);
      EXPECT_TRUE(r.score[i]) << c.what << ", element " << i + 1;
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// The same table through fit_statistics: the studentized residuals are
// masked by the two errors, the flags are not; the fits without each element
// are the exact fits of the others.
TEST(RobustFit, StatisticsCarryTheRuleAndTheFitsWithout) {
  const std::vector<element> els = with_errors(sample, {{3, 10.0}, {8, -10.0}});
  std::vector<std::array<double, 3>> rows;
  for (const element& e : els) rows.push_back({e.d, e.l, e.f});
  const fit_stats st =
      fit_statistics(report_state(rows, 0.1317, 0.0547, 0.733));
  EXPECT_EQ(st.outliers, (std::vector<int>{3, 8}));
  EXPECT_EQ(st.outlier_test, fit_stats::test::flagged);
  ASSERT_TRUE(st.outlier_bound);
  // The two-sided 5 % Bonferroni bound on t_i for 9 elements.
  const double bonferroni = boost::math::quantile(
      boost::math::complement(boost::math::students_t(7), 0.025 / 9));
  for (int k : {3, 8}) {
    ASSERT_TRUE(st.studentized[std::size_t(k - 1)]);
    EXPECT_LT(std::fabs(*st.studentized[std::size_t(k - 1)]), bonferroni);
  }
  const p1_table t = table_of(els);
  for (int k = 1; k <= 9; ++k) {
    std::vector<int> others;
    for (int j = 0; j < 9; ++j) {
      if (j != k - 1) others.push_back(j);
    }
    const p1_fit f = fit_p1(t, others);
    const std::size_t at = std::size_t(k - 1);
    ASSERT_TRUE(st.p1_without[at] && st.rms_without[at] && st.above_others[at]);
    EXPECT_EQ(*st.p1_without[at], f.p1) << k;
    EXPECT_EQ(*st.rms_without[at], std::sqrt(f.ssr / 8)) << k;
    EXPECT_EQ(*st.above_others[at], els[at].f - p1_model(t, k - 1, f.p1)) << k;
  }
  EXPECT_GT(*st.above_others[2], 9.0);
  EXPECT_LT(*st.above_others[7], -9.0);
}

// The outcome for every size of table: no test below three elements, the
// error the test can find for three and four, and no outlier above.
TEST(RobustFit, OutcomeBySize) {
  for (int n = 0; n <= 9; ++n) {
    fit_state s{};
    s.par(1) = 0.1317;
    s.par(2) = 0.0547;
    s.par(3) = 0.733;
    s.nel = n;
    for (int i = 1; i <= n; ++i) {
      s.elem(i, col_diameter) = sample[std::size_t(i - 1)].d;
      s.elem(i, col_length) = sample[std::size_t(i - 1)].l;
      s.elem(i, col_frequency) = sample[std::size_t(i - 1)].f;
    }
    const fit_stats st = fit_statistics(s);
    const fit_stats::test want = n < 3   ? fit_stats::test::not_possible
                                 : n < 5 ? fit_stats::test::limited
                                         : fit_stats::test::none_found;
    EXPECT_EQ(st.outlier_test, want) << n;
    EXPECT_TRUE(st.outliers.empty()) << n;
    if (want == fit_stats::test::limited) {
      ASSERT_TRUE(st.detectable_mhz && st.s) << n;
      EXPECT_EQ(*st.detectable_mhz, *outlier_detectable(n) * *st.s) << n;
    } else {
      EXPECT_FALSE(st.detectable_mhz) << n;
    }
    EXPECT_EQ(bool(st.outlier_bound), n >= 3) << n;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(bool(st.p1_without[std::size_t(i)]), n >= 2);
  }
}

// Three identical elements have no scatter; the error the test could find
// is then taken from the scatter of frequencies written to 0.001 MHz, never
// given as 0.
TEST(RobustFit, NoScatterStillNamesAnError) {
  fit_state s{};
  s.par(2) = 0.0547;
  s.par(3) = 0.733;
  s.par(1) = resonance_length(140, 6 * mm_to_m, 0, s.par(2), s.par(3)) *
                 (1.0 - s.par(2)) -
             1000 * mm_to_m * (1.0 - s.par(2));
  s.nel = 3;
  for (int i = 1; i <= 3; ++i) {
    s.elem(i, col_diameter) = 6;
    s.elem(i, col_length) = 1000;
    s.elem(i, col_frequency) = 140;
  }
  const fit_stats st = fit_statistics(s);
  ASSERT_TRUE(st.s);
  EXPECT_LT(*st.s, 1e-9);
  EXPECT_EQ(st.outlier_test, fit_stats::test::limited);
  ASSERT_TRUE(st.detectable_mhz);
  EXPECT_EQ(*st.detectable_mhz, *outlier_detectable(3) * outlier_scale_floor);
  EXPECT_TRUE(st.outliers.empty());
}

// The cutoffs re-derived by a short simulation of clean tables (a seed of
// their own): each constant lies within the sampling error of the 95th
// percentile of 20000 tables' largest scores, the order statistics four
// standard errors either side of it.
TEST(RobustFit, CutoffsReDerived) {
  constexpr int tables = 20000;
  const double sd = std::sqrt(tables * 0.05 * 0.95);
  for (int n : {3, 5, 6, 8}) {
    outlier_tables::rng g{std::uint64_t(7000 + n)};
    std::vector<double> largest;
    for (int k = 0; k < tables; ++k) {
      largest.push_back(outlier_tables::largest_score(
          robust_outliers(outlier_tables::make_table(g, n).t)));
    }
    std::sort(largest.begin(), largest.end());
    const double lo = largest[std::size_t(tables * 0.95 - 4 * sd)];
    const double hi = largest[std::size_t(tables * 0.95 + 4 * sd)];
    EXPECT_GE(*outlier_cutoff(n), lo) << n;
    EXPECT_LE(*outlier_cutoff(n), hi) << n;
  }
  for (int n : {2, 10}) EXPECT_FALSE(outlier_cutoff(n)) << n;
}

}  // namespace
