#include "stats/fitverdict.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "state/resonance.h"
#include "tests/element_table.h"

namespace {

struct row {
  double dia, length, measured;  // mm, mm, MHz
};

fit_state table(double p1, double p2, double p3, const std::vector<row>& rows) {
  std::vector<std::array<double, 3>> els;
  for (const row& r : rows) els.push_back({r.dia, r.length, r.measured});
  return report_state(els, p1, p2, p3);
}

// With p2 = 1 and p3 = 0 every effective length is p1 itself, so every
// model frequency is model_constant / p1, and the least-squares p1 is
// model_constant over the mean of the measured frequencies.
fit_state one_length(double p1, const std::vector<double>& measured) {
  std::vector<row> rows;
  for (double m : measured) rows.push_back({6, 1000, m});
  return table(p1, 1, 0, rows);
}

double best_p1(const std::vector<double>& measured) {
  double sum = 0;
  for (double m : measured) sum += m;
  return model_constant / (sum / double(measured.size()));
}

// p1's standard error at the least-squares p1.
double se_at_best(const std::vector<double>& measured) {
  return *fit_statistics(one_length(best_p1(measured), measured)).se;
}

TEST(FitVerdict, Cases) {
  const std::vector<double> scatter = {145, 146, 144};
  const double best = best_p1(scatter), se = se_at_best(scatter);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A table whose fit, unmended, ended on the far side of the pole.
  const std::vector<row> pole = {{10, 639.6, 238.036},
                                 {6, 1503.4, 104.822},
                                 {5, 611.9, 257.516},
                                 {6, 153.6, 975.165}};
  // One element 41 km long, whose p1 (the run's, the double nearest the
  // optimum) is so large that one unit in its last place is 7.3e-12 m.
  const std::vector<row> long_rod = {{6, 4.108e7, 87.385}};
  const double long_p1 = -38831.267628650334;
  struct {
    const char* what;
    fit_state s;
    bool converged;
    std::string why;  // the whole reason, or its start when it ends in "..."
  } cases[] = {
      {"no element", one_length(1, {}), false, "the table has no elements"},
      {"one element on its optimum", one_length(best_p1({145}), {145}), true,
       ""},
      {"one element, 1 nm off", one_length(best_p1({145}) + 1e-9, {145}), false,
       "one more step would move p1 by 1e-09 m"},
      {"41 km rod, on its optimum to p1's spacing",
       table(long_p1, 0.0547, 0.733, long_rod), true, ""},
      {"41 km rod, 100 units of p1's last place off",
       table(long_p1 + 100 * 7.275957614183426e-12, 0.0547, 0.733, long_rod),
       false, "one more step would move p1 by 7.3e-10 m"},
      {"two identical rows", one_length(best_p1({145, 145}), {145, 145}), true,
       ""},
      // Off the optimum, two identical rows scatter by exactly the step.
      {"two identical rows, 1 nm off",
       one_length(best_p1({145, 145}) + 1e-9, {145, 145}), false,
       "one more step would move p1 by 1e-09 m, 1 standard error"},
      {"scatter, on the optimum", one_length(best, scatter), true, ""},
      {"scatter, 0.0005 standard errors off",
       one_length(best + 0.0005 * se, scatter), true, ""},
      {"scatter, 0.002 standard errors off",
       one_length(best + 0.002 * se, scatter), false,
       "one more step would move p1 by 8.2e-06 m, 0.002 standard errors"},
      {"scatter, far off", one_length(best - 0.5, scatter), false,
       "one more step would move p1 by ..."},
      {"far side of the pole", table(-0.43713, 0.0547, 0.733, pole), false,
       "the model frequency of element 4 is zero or below"},
      {"negative length",
       table(0.13405, 0.0547, 0.733, {{6, 1000, 130}, {6, -1000, 200}}), false,
       "the model frequency of element 2 is zero or below"},
      {"zero effective length", one_length(0, {145}), false,
       "the model frequency of element 1 is not finite"},
      {"p1 not a number", one_length(nan, {145, 146}), false,
       "the model frequency of element 1 is not finite"},
      {"derivatives underflow", one_length(model_constant * 1e170, {145}),
       false, "the step to the best p1 cannot be computed"},
  };
  for (const auto& t : cases) {
    const fit_verdict v = judge_fit(fit_statistics(t.s), t.s.par(1));
    EXPECT_EQ(v.converged, t.converged) << t.what << ": " << v.why;
    const std::size_t dots = t.why.find("...");
    if (dots == std::string::npos) {
      EXPECT_EQ(v.why, t.why) << t.what;
    } else {
      EXPECT_EQ(v.why.substr(0, dots), t.why.substr(0, dots)) << t.what;
    }
  }
}

}  // namespace
