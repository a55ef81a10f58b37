// The check of the model's shape (stats/shapecheck.h) in words: FIT.JSON's
// outcome, the line on standard error and in FIT.SVG's caption for each
// test that fires, and the caveat an outlier note carries then.
#pragma once

#include <string>
#include <vector>

#include "stats/shapecheck.h"

// FIT.JSON's "model_check" "outcome": "not possible with 2 elements",
// "nothing to free: one diameter, lengths within 10 %", "no misfit
// found", with five elements or fewer "no misfit found; with 5 elements
// only a large misfit can be found", "p3 cannot be fitted with p1", or
// "the model's diameter term does not fit" (and its length term).
std::string shape_check_text(const shape_check& c);

// One sentence per test that fired, in row order: "the model's diameter
// term does not fit these rods (p3 would be 0.354, not 0.733; F = 241.8
// against 12.2): lengths for other diameters may be off by several mm",
// and, where the check holds the other model's RMS error, "; with --model
// NAME the RMS error would be 0.040 MHz". The rod law's test reads "the
// model's shortening of bare rods does not fit these rods (A would be
// 0.318, not 0.243; ...): lengths for other diameters and frequencies may
// be off by several mm".
std::vector<std::string> shape_misfits(const shape_check& c);

// What an outlier note says instead of its last words when the check
// fired.
inline constexpr char shape_outlier_caveat[] =
    "check that measurement, though the model, not the measurement, may be "
    "what is off (see the model check)";
