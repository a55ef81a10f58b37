// The fit's outcome: how the fit ended, its statistics and the verdict on
// it, made once per run after the report call. The chart's warning, FIT.SVG,
// FIT.JSON and the exit status all read this one value; none of them
// computes or changes it.
#pragma once

#include <string>

#include "state/fitend.h"
#include "state/state.h"
#include "stats/fitstats.h"
#include "stats/fitverdict.h"
#include "stats/shapecheck.h"

struct fit_outcome {
  fit_ending ending;
  fit_stats stats;
  fit_verdict verdict;
  shape_check shape;  // the check of the model's shape
};

// The outcome of the fit state as the report call leaves it (elem, fmodel,
// nel, par, ssq and neq), which fit() ended as end: fit_statistics(s), then
// judge_fit on those statistics, and check_shape on the table.
fit_outcome fit_outcome_of(const fit_state& s, const fit_ending& end);

// What the step after FIT.PNG saved: the picture that shows every element
// (FIT.SVG) or an empty string, and whether FIT.JSON was saved.
struct saved_files {
  std::string picture;
  bool json = false;
};
