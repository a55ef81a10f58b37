// Whether a fit reached the least-squares p1: the verdict that FIT.JSON,
// FIT.SVG, standard error and the exit status give on every fit. Plain
// arithmetic from the statistics (stats/fitstats.h); nothing here ends the
// run or changes the fit state.
#pragma once

#include <string>

#include "stats/fitstats.h"

struct fit_verdict {
  bool converged = false;
  std::string why;  // why not, a short clause; empty when converged
};

// The fit has reached the least-squares p1 when there is at least one
// element, every model frequency is finite and above zero, and the
// Gauss-Newton step sum r_i J_i / sum J_i^2 at the final p1 (J_i the
// derivative of f_i by p1) is at most 1e-3 of p1's standard error, or
// 1e-12 m or four units in the last place of p1 (the fit's final p1) where
// either is larger or the error missing. How the fit stopped does
// not matter: a fit that runs to the iteration limit while it sits on the
// optimum has converged.
fit_verdict judge_fit(const fit_stats& st, double p1);

// The warning on a fit that did not converge, for standard error and
// FIT.SVG's caption: "the fit did not reach the best p1 (why); do not use
// PARNEW.DAT or the lengths from it" (the selected model's parameter file).
std::string verdict_warning(const std::string& why);
