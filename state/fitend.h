// How the fit ended, which fit() returns for the fit's outcome
// (stats/outcome.h) and FIT.JSON.
#pragma once

#include <cstdint>

// The fit stops after this many iterations at the latest.
inline constexpr int32_t max_iterations = 1000;

struct fit_ending {
  int32_t iterations = 0;        // iterations run
  bool iteration_limit = false;  // ended by max_iterations, not by damping
};
