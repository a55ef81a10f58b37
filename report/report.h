// The report of a fit: FIT.SVG, the annotated chart for a person, and
// FIT.JSON, the numbers for a program. Both are written from one set of
// statistics (stats/fitstats.h), computed once per run, so they always
// tell the same fit with the same numbers.
#pragma once

#include <string>
#include <vector>

#include "state/fitend.h"
#include "state/state.h"

// What report_save saved, and the verdict on the fit that both files give
// (stats/fitverdict.h).
struct report_saved {
  std::string chart;         // "FIT.SVG" when it was saved, else empty
  bool json = false;         // whether FIT.JSON was saved
  std::vector<int> flagged;  // the elements flagged as outliers, ascending
  bool converged = false;
  std::string verdict;  // why the fit did not converge; empty when it did
};

// Writes FIT.SVG and then FIT.JSON in the working directory, each replaced
// in one step (recio/replace_file.h), for the fit state as the report call
// leaves it (elem, fmodel, dcls, nel, par, ssq and neq) and the way the fit
// ended. A file that cannot be saved costs one line on standard error and
// nothing else.
report_saved report_save(const fit_state& s, const fit_ending& end);
