// The outcome of the outlier test in words, the same for FIT.JSON, the
// caption of FIT.SVG and the notes on standard error.
#pragma once

#include <string>
#include <vector>

#include "stats/fitstats.h"
#include "state/state.h"

// FIT.JSON's "outlier_test": "no outlier found" (up to five elements
// "no outlier found (with 5 elements two errors can hide each other)"),
// "not possible with 2
// elements", "with 3 elements only errors above 1.234 MHz can be found",
// "element 4 flagged" or "elements 3 and 8 flagged".
std::string outlier_test_text(const fit_stats& st);

// One note per flagged element, for standard error: where it lies against
// the exact fit of the others, its robust score and the bound, and p1 and
// the RMS error without it. When the model check fired (model_misfit), each
// ends with the caveat that the model may be what is off.
std::vector<std::string> suspect_notes(const fit_stats& st, bool model_misfit);
