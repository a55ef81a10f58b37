// The report of a fit: FIT.SVG, the annotated chart for a person, and
// FIT.JSON, the numbers for a program. Both are written from the fit's
// outcome (stats/outcome.h), computed once per run, so they always tell the
// same fit with the same numbers and the same verdict.
#pragma once

#include "state/state.h"
#include "stats/outcome.h"

// Writes FIT.SVG and then FIT.JSON in the working directory, each replaced
// in one step (recio/replace_file.h), for the fit state as the report call
// leaves it (elem, fmodel, dcls, nel, par, ssq and neq) and its outcome,
// then notes the suspect elements on standard error. A file that cannot be
// saved costs one line on standard error and nothing else. Returns what
// was saved.
saved_files report_save(const fit_state& s, const fit_outcome& o);
