// How well the fit is determined, for the annotated chart. Plain arithmetic:
// a value that cannot be computed, or is not finite, is empty; nothing here
// ends the run or changes the fit state.
#pragma once

#include <optional>
#include <vector>

#include "fit/state.h"

// The asymptotic standard error of p1, in metres, at the final parameters:
// s / sqrt(sum of J_i^2), where J_i = -149.864729 / den_i^2 is the derivative
// of element i's model frequency 149.864729 / den_i by p1, r_i the model
// minus the measured frequency and s^2 = sum of r_i^2 / (n - 1). den holds
// each element's effective length in metres, measured its frequency in MHz.
// Empty with fewer than two elements.
std::optional<double> p1_standard_error(const std::vector<double>& den,
                                        const std::vector<double>& measured);

// The same for the elements of the fit state at its parameters; den_i is
// (1 - par(2)) * length + sqrt(diameter) * par(3) + par(1), in metres, as
// the model sums it.
std::optional<double> p1_standard_error(const fit_state& s);

// The RMS frequency error in MHz, sqrt(ssq / neq), as the report call leaves
// ssq and neq. Empty without elements.
std::optional<double> rms_error(const fit_state& s);
