// Fit states built from element rows (diameter mm, length mm, frequency
// MHz), for the tests that need one: a fresh global state with the default
// parameters for the model and the fit, or a state as the report call
// leaves it for the statistics, the report and the chart.
#pragma once

#include <array>
#include <vector>

#include "state/resonance.h"
#include "state/state.h"

inline void load_elements(const std::vector<std::array<double, 3>>& rows) {
  fs = fit_state{};
  initpar();
  int n = 0;
  for (const auto& r : rows) {
    ++n;
    for (int c = 1; c <= 3; ++c) fs.elem(n, c) = r[c - 1];
  }
  fs.nel = n;
}

// The rows under p1, p2 and p3 (the other parameters zero) as the report
// call leaves them: fmodel the residual plus the measured frequency, ssq
// the sum of the squared residuals over neq = nel equations, and each
// diameter classed in the order it first appears, from first_class on.
inline fit_state report_state(const std::vector<std::array<double, 3>>& rows,
                              double p1, double p2, double p3) {
  fit_state s{};
  s.par(1) = p1;
  s.par(2) = p2;
  s.par(3) = p3;
  int next_class = first_class;
  for (const auto& r : rows) {
    ++s.nel;
    for (int c = 1; c <= 3; ++c) s.elem(s.nel, c) = r[c - 1];
    const double f =
        resonance<plain_ops>(r[1] * mm_to_m, r[0] * mm_to_m, p1, p2, p3);
    const double residual = f - r[2];
    s.fmodel(s.nel) = residual + r[2];
    s.ssq = s.ssq + residual * residual;
    if (!(r[0] >= 0.5 && r[0] < max_diameter + 0.5)) continue;
    const int d = int(r[0] + 0.5);
    if (s.dcls(d) == 0) s.dcls(d) = next_class++;
  }
  s.neq = s.nel;
  return s;
}
