// The fit without the suspects: the table's exact least-squares p1 once
// every element the outlier rule flags is left out, with the statistics a
// length to cut needs (its standard error and the scatter of the rest).
// --cut gives its lengths beside those of the whole table, so that a
// builder need not cut from a fit that a typing error has pulled.
#pragma once

#include <optional>
#include <vector>

#include "stats/robustfit.h"

struct suspect_fit {
  std::vector<int> left_out;  // element numbers (1-based), ascending
  double p1 = 0;              // m
  std::optional<double> se;   // standard error of p1, m
  std::optional<double> s;    // residual standard deviation, MHz
  int dof = 0;                // the rest's elements less one
};

// fit_p1 of every row of t but the flagged ones (element numbers, 1-based),
// on the physical side of the pole; for the m rows that remain
//   s^2 = ssr / (m - 1), se = s / sqrt(sum J_i^2), J_i = -f_i^2 / C
// at that p1. Empty without flags, with fewer than two rows left, or where
// the rest cannot be fitted or its statistics are not finite.
std::optional<suspect_fit> fit_without_suspects(
    const p1_table& t, const std::vector<int>& flagged);
