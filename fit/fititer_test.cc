#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fit/fit.h"
#include "state/fitend.h"
#include "state/state.h"
#include "state/resonance.h"
#include "tests/console_capture.h"
#include "tests/element_table.h"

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
  EXPECT_EQ(damp,
            d0 * double(0.95f) * 2 * double(0.95f) * 2 * double(0.95f) * 2);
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
  EXPECT_EQ(out.substr(1000 * 50), "           1       0.1340500000000000\r\n");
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

// The table of four elements whose fit crossed the pole of its 153.6 mm
// element from the default start: that element's effective length is zero
// at p1 = -0.2020 m.
const std::vector<std::array<double, 3>> pole_table = {{10, 639.6, 238.036},
                                                       {6, 1503.4, 104.822},
                                                       {5, 611.9, 257.516},
                                                       {6, 153.6, 975.165}};

// A noise-free table (p1 = -0.1 m) with a 120 mm element, whose pole lies
// at p1 = -0.170 m.
const std::vector<std::array<double, 3>> short_table = {
    {6, 120, 2134.401}, {10, 700, 236.004}, {8, 1500, 108.322}};

TEST(Step, HalvedWhileItWouldCrossThePole) {
  const std::vector<std::array<double, 3>> negative_length = {
      {10, 639.6, 238.036}, {6, -300, 500}};
  // p1 at which the 153.6 mm element's effective length is exactly zero.
  const double k = mm_to_m;
  const double on_pole =
      -((1 - 0.0547) * (153.6 * k) + std::sqrt(6 * k) * 0.733);
  struct {
    const char* what;
    const std::vector<std::array<double, 3>>& rows;
    double p1;      // par(1) before the step
    double target;  // par(1) that the whole step would give
    int isgn;
    int halvings;
  } cases[] = {
      {"across the pole: once", pole_table, 0.13405, -0.5, -1, 1},
      {"far across: five times", pole_table, 0.13405, -10, 1, 5},
      {"onto the pole itself", pole_table, 0.0, on_pole, -1, 1},
      {"short of the pole: whole", pole_table, 0.13405, -0.19, -1, 0},
      {"away from the pole: whole", pole_table, -0.19, 1e6, 1, 0},
      {"a negative length: whole", negative_length, 0.13405, -10, -1, 0},
      {"on the pole already: whole", pole_table, on_pole, -10, -1, 0},
      {"no elements: whole", {}, 0.13405, -10, -1, 0},
  };
  for (const auto& c : cases) {
    load_elements(c.rows);
    fs.par(1) = c.p1;
    // A unit step size, so that par(1) - u is the target exactly.
    fs.dpar(1) = 1;
    fs.xsol(1) = (c.p1 - c.target) * c.isgn;
    double u = fs.xsol(1) * c.isgn;
    apply_step(c.isgn);
    EXPECT_EQ(fs.par(1), c.p1 - std::ldexp(u, -c.halvings)) << c.what;
    EXPECT_EQ(fs.par(2), 0.0547) << c.what;
    EXPECT_EQ(fs.par(3), 0.733) << c.what;
  }
}

// The least-squares step from p1 (sum of r J over the sum of J squared,
// J = dF/dp1) at the fit's end, in metres.
double gauss_newton_step() {
  resid(resid_base);
  double rj = 0, jj = 0;
  for (int i = 1; i <= fs.nel; ++i) {
    double f = fs.bvec(i) + fs.elem(i, col_frequency);
    double den = model_constant / f;
    double j = -model_constant / (den * den);
    rj += fs.bvec(i) * j;
    jj += j * j;
  }
  return rj / jj;
}

TEST(Fit, EndsAtTheOptimumOnThePhysicalSide) {
  struct {
    const char* what;
    const std::vector<std::array<double, 3>>& rows;
    double p1;
    const char* first_line;
  } cases[] = {
      // The first step, to -0.2542 m, is halved; the line shows the result.
      {"pole table", pole_table, -0.0482947,
       "   1********************  0.10000000 -0.06009930\r\n"},
      {"120 mm element", short_table, -0.1, nullptr},
  };
  for (const auto& c : cases) {
    console_capture con;
    load_elements(c.rows);
    const fit_ending end = fit();
    EXPECT_NEAR(fs.par(1), c.p1, 5e-8) << c.what;
    EXPECT_LT(end.iterations, 30) << c.what;
    EXPECT_LT(std::fabs(gauss_newton_step()), 1e-12) << c.what;
    if (c.first_line) {
      EXPECT_EQ(con.out().substr(0, 50), c.first_line) << c.what;
    }
  }
}

}  // namespace
