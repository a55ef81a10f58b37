// The annotated chart, FIT.SVG: the same frequency errors as the screen
// chart, drawn for a reader. Length in mm across; up, model minus measured
// frequency (the sign of FIT.DAT) in kHz, or in MHz where kHz would need
// long tick labels, so the picture has the shape of the screen chart. Axes
// with round ticks, a labelled zero line, one shape and colour per diameter
// class, each marker labelled with its element number next to it and
// carrying a tooltip, and a caption with p1, its standard error and 95 %
// interval, the RMS error and the outliers; the same numbers as key=value
// lines in <metadata>.
//
// An outlier that would squeeze the other elements into a sliver of the
// plot is drawn at the plot's edge with an arrow and its value, off the
// scale of the others. Every number is edited by the record editing
// routines, so the file is the same on every platform; every coordinate is
// finite whatever the values.
#pragma once

#include <string>

#include "state/state.h"
#include "stats/outcome.h"

// The SVG document for the fit state as the report call leaves it (elem,
// fmodel, dcls, nel, par, ssq and neq) and its outcome, o =
// fit_outcome_of(s, end): the statistics and the verdict. report_save
// (report/report.h) writes it to FIT.SVG.
std::string svg_chart(const fit_state& s, const fit_outcome& o);
