// How the last fit iteration ended, kept beside the fit state (which it
// does not touch) for the fit report, FIT.JSON.
#pragma once

#include <cstdint>

struct fit_ending {
  int32_t iterations = 0;        // iterations run
  bool iteration_limit = false;  // ended after iteration 1000, not by damping
};

// Written by fit() when its last iteration ends.
inline fit_ending fit_end;
