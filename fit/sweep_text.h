// The numbers that --resonance prints, in one place.
#pragma once

#include <string>

// A frequency in MHz to three decimals.
std::string sweep_mhz_text(double mhz);
// A step or a depth: six significant digits at most, no trailing zeros.
std::string sweep_step_text(double x);
