#include <gtest/gtest.h>

#include <vector>

#include "fit/fit.h"
#include "state/state.h"
#include "tests/console_capture.h"

namespace {

// Runs the schedule over the given sums of squares, one per iteration from
// iteration 1, and returns how many iterations ran.
int iterations(const std::vector<double>& ssq, double* damp_out = nullptr,
               double* dampmin_out = nullptr) {
  double damp = double(1e-6f), dampmin = damp, prev = 0;
  int iter = 0;
  for (double cur : ssq) {
    ++iter;
    bool on = damping_goes_on(iter, cur, prev, damp, dampmin);
    prev = cur;
    if (!on) break;
  }
  if (damp_out) *damp_out = damp;
  if (dampmin_out) *dampmin_out = dampmin;
  return iter;
}

TEST(Damping, ThreeRisesGoOnAndAFourthEnds) {
  struct {
    const char* what;
    std::vector<double> ssq;
    int ran;
  } cases[] = {
      // Iteration 2 is judged against iteration 1.
      {"three rises", {1, 2, 3, 4, 1, 1}, 6},
      {"four rises", {1, 2, 3, 4, 5, 1, 1}, 5},
      {"equal sums are no rise", {1, 1, 1, 1, 1, 1, 1}, 7},
      // A fall in between lowers damp only by 0.95: two more rises end it.
      {"a fall between rises", {1, 2, 3, 1, 2, 3, 4, 5, 1}, 6},
      {"rise at iteration 1 only counts from 2", {5, 5, 6, 7, 8, 1}, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iterations(c.ssq), c.ran) << c.what;
  }
}

TEST(Damping, RisesMultiplyBy095Times2) {
  double damp, dampmin;
  iterations({1, 2, 3, 4}, &damp, &dampmin);
  double d0 = double(1e-6f);
  EXPECT_EQ(dampmin, d0);
  EXPECT_EQ(damp, d0 * double(0.95f) * 2 * double(0.95f) * 2 * double(0.95f) * 2);
  EXPECT_NEAR(damp / d0, 6.859, 1e-6);
}

TEST(Damping, StopsAfterIteration1000) {
  EXPECT_EQ(iterations(std::vector<double>(1200, 0.0)), 1000);
}

TEST(Fit, EmptyTableRunsAllIterations) {
  console_capture con;
  fs = fit_state{};
  initpar();
  fit();
  const std::string& out = con.out();
  ASSERT_EQ(out.size(), 1000 * 50u + 39u);
  EXPECT_EQ(out.substr(0, 50),
            "   1    0.00000000000000  0.10000000  0.13405000\r\n");
  EXPECT_EQ(out.substr(999 * 50, 4), "1000");
  // Nothing to fit: par(1) stays put.
  EXPECT_EQ(out.substr(1000 * 50),
            "           1       0.1340500000000000\r\n");
  EXPECT_EQ(fs.neq, 1);
}

TEST(Fit, OneElementMovesOnlyTheFirstParameter) {
  console_capture con;
  fs = fit_state{};
  initpar();
  fs.nel = 1;
  fs.elem(1, col_diameter) = 10;
  fs.elem(1, col_length) = 1000;
  fs.elem(1, col_frequency) = 129;
  fit();
  const std::string& out = con.out();
  // First line: the default model's residual 1.0175... squared, the initial
  // damping times 1e5.
  EXPECT_EQ(out.substr(0, 36), "   1    1.03539728272624  0.10000000");
  EXPECT_GT(fs.par(1), 0.13405);  // the model was too high: longer element
  for (int i = 2; i <= 20; ++i) {
    EXPECT_EQ(fs.par(i), i == 2 ? 0.0547 : i == 3 ? 0.733 : 0.0) << i;
  }
  EXPECT_EQ(fs.neq, 2);  // one element row, one damping row
}

}  // namespace
