// How well the fit is determined, for the chart, FIT.JSON and the lengths
// to cut. Read from the fit state after the report call, which leaves the
// final parameters in par, the model frequencies in fmodel and ssq, neq for
// the RMS line. Plain arithmetic: a value that cannot be computed, or is not
// finite, is empty; nothing here ends the run or changes the fit state.
#pragma once

#include <optional>
#include <vector>

#include "state/state.h"
#include "stats/robustfit.h"

// The elements of the fit state (its nel rows) in the model's units, under
// its p2 and p3, for the exact fits of the outlier rule and the shape check.
p1_table p1_table_of(const fit_state& fs);
#include "stats/suspectfit.h"

// Student's t quantile t(0.975, nu) for nu = 1..8, kept as a constant so
// that every build gives the same bits; empty outside that range.
std::optional<double> t_975(int nu);

struct fit_stats {
  int n = 0;                     // elements
  int dof = 0;                   // degrees of freedom, n - 1 (0 without)
  std::optional<double> s;       // residual standard deviation, MHz
  std::optional<double> se;      // standard error of p1, m
  std::optional<double> ci_low;  // 95 % interval of p1, m
  std::optional<double> ci_high;
  std::optional<double> rms;     // RMS error, MHz, as the RMS line
  std::vector<double> model;     // per element: model frequency, MHz
  std::vector<double> residual;  // per element: model minus measured, MHz
  std::vector<std::optional<double>> studentized;  // per element
  // The outlier test (stats/robustfit.h): each element's robust score, the
  // cutoff for n, the flags and the flagged element numbers.
  std::vector<std::optional<double>> robust_score;  // per element
  std::optional<double> outlier_bound;
  std::vector<bool> outlier;  // per element
  std::vector<int> outliers;  // element numbers of the outliers
  // What the test could tell: nothing (n < 3, or no subset could be
  // fitted); for n = 3 and 4 without a flag, that only errors above
  // detectable_mhz could have been found; no outlier; or the flags.
  enum class test { not_possible, limited, none_found, flagged };
  test outlier_test = test::not_possible;
  std::optional<double> detectable_mhz;
  // Per element, the exact least-squares fit of the others (empty where
  // they cannot be fitted): its p1, its RMS error and how far this element's
  // measured frequency lies above the frequency it gives (MHz).
  std::vector<std::optional<double>> p1_without;
  std::vector<std::optional<double>> rms_without;
  std::vector<std::optional<double>> above_others;
  // The exact fit of the table without every flagged element
  // (stats/suspectfit.h); empty without flags or where it cannot be made.
  std::optional<suspect_fit> without_suspects;
};

// For n elements with the model frequencies f_i and residuals r_i = f_i
// minus the measured frequency (both bit for bit as the report call forms
// them) and the derivatives by p1, J_i = -f_i^2 / model_constant:
//   s^2 = sum r_i^2 / (n - 1), se = s / sqrt(sum J_i^2), n >= 2;
//   the interval p1 -/+ t_975(n - 1) * se;
//   for n >= 3 the externally studentized residual
//   t_i = r_i / (s_(i) * sqrt(1 - h_i)), h_i = J_i^2 / sum J^2,
//   s_(i)^2 = (sum r^2 - r_i^2 / (1 - h_i)) / (n - 2), empty where
//   s_(i)^2 <= 0 or h_i >= 1.
// The outliers are those of robust_outliers (stats/robustfit.h) on the
// table under the fit's p2 and p3, which two gross errors among six or
// more elements cannot mask as they mask t_i; detectable_mhz is
// outlier_detectable(n) times s, or times the scale's floor where s is below
// it. The verdict on the fit is judged from these (stats/fitverdict.h).
fit_stats fit_statistics(const fit_state& s);
