// The least-squares p1 of any subset of the elements, and the outlier rule
// built on it. The run's fit is damped and stops near its optimum; these fits
// go to the optimum itself, for the rows they are given, and leave the fit
// state alone. Plain arithmetic, no console output: a fit that cannot be
// formed comes back as not ok.
#pragma once

#include <optional>
#include <vector>

#include "state/resonance.h"

// The elements in the model's units, with the parameters held fixed, under
// a model: the selected one unless the table names another (as the shape
// check does to weigh the other model on the same rows).
struct p1_table {
  std::vector<double> length;    // metres
  std::vector<double> diameter;  // metres
  std::vector<double> measured;  // MHz
  double p2 = 0;
  double p3 = 0;
  model_kind model = selected_model;
};

struct p1_fit {
  bool ok = false;
  double p1 = 0;   // the least-squares p1 of the rows, m
  double ssr = 0;  // their sum of squared residuals, MHz^2
};

// The model frequency of row i (0-based) under p1.
double p1_model(const p1_table& t, int i, double p1);

// The p1 that minimises the sum of squared residuals of the given rows
// (0-based) on the physical side of the model's pole (every effective
// length above zero), by Newton's steps from the rows' own p1 (the p1 at
// which each alone is met) or their weighted mean, whichever on that side
// has the least sum; halved where they would reach the pole or raise the
// sum, until the derivative vanishes to rounding (the steps stop
// shrinking). Not ok without rows, where a value is not finite, or where
// no finite p1 is an optimum.
p1_fit fit_p1(const p1_table& t, const std::vector<int>& rows);

// The rule for elements whose frequency is out of line with the others,
// for n = 3..9 elements. Of every subset that leaves out trim(n) elements
// (one up to five elements, two from six) the one with the least sum of
// squares is fitted (a least-trimmed-squares fit); its scale is
// s = sqrt(ssr / (n - trim - 1)), at least the scatter of frequencies
// written to 0.001 MHz. Each element's score is its residual from that fit
// over s * sqrt(1 - h) inside the subset and s * sqrt(1 + h) outside, h its
// leverage J^2 / sum of the subset's J^2. An element is flagged when its
// score exceeds outlier_cutoff(n) in size. Two errors among six or more
// elements cannot hide each other: the subset leaves both out. With five
// elements, leaving two out would cost a single error's detection (found in
// 86 % of tables at 20 scatters instead of 96 %), so there two errors can
// still hide each other.

// The cutoffs, from tools/calibrate-outliers.cc: the 95th percentile of a
// clean table's largest score, so that a table without error is flagged in
// 5 % of cases. Empty outside n = 3..9.
std::optional<double> outlier_cutoff(int n);

// For n = 3 and 4 the rule can find only large errors: the error, in units
// of the frequencies' scatter, that it flags in half of the tables. Empty
// for other n.
std::optional<double> outlier_detectable(int n);

// The scale's floor, MHz: the scatter of rounding to 0.001 MHz.
inline constexpr double outlier_scale_floor = 0.001 / 3.4641016151377544;

struct robust_outcome {
  bool possible = false;  // false for n < 3 or when no subset can be fitted
  double scale = 0;       // the trimmed fit's scale s, MHz
  std::vector<std::optional<double>> score;  // per element
  std::vector<bool> flagged;                 // per element
};

// without, when given, holds the fits of the table without each element
// (fit_p1 of all rows but that one), which the rule then takes instead of
// fitting them again.
robust_outcome robust_outliers(const p1_table& t,
                               const std::vector<p1_fit>* without = nullptr);
