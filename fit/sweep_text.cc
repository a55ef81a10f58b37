/*
 * Formats the resonance sweep's frequencies and steps as text through recio's number-text
 * routines.
 */
#include "fit/sweep_text.h"

#include "recio/numtext.h"

std::string sweep_mhz_text(double mhz) { return fixed_ties_away(mhz, 3); }

std::string sweep_step_text(double x) { return general_ties_even(x, 6); }
