// The annotated chart, FIT.SVG: the same frequency errors as the screen
// chart, drawn for a reader. Length in mm across; up, model minus measured
// frequency in kHz (the sign of FIT.DAT), so the picture has the shape of the
// screen chart. Axes with round ticks, a labelled zero line, one colour per
// diameter class in the screen's colours, each marker labelled with its
// element number, and a caption with p1, its standard error and the RMS
// error; the same numbers as key=value lines in <metadata>.
//
// Every number is edited by the record editing routines, so the file is the
// same on every platform. Ranges are taken from the data with a margin, and
// every coordinate is finite whatever the values.
#pragma once

#include <string>

#include "state/state.h"

// The SVG document for the fit state as the report call leaves it (elem,
// fmodel, dcls, nel, par(1), ssq and neq).
std::string svg_chart(const fit_state& s);

// Writes FIT.SVG in the working directory, replacing it in one step. A
// failure writes one line on standard error and nothing else; returns
// whether the file was written.
bool svg_save();
