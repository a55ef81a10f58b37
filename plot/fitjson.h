// The fit report for scripts, FIT.JSON: the numbers of the fit, its
// statistics and one row per element, written beside FIT.SVG.
//
// Every double is written as the shortest decimal that reads back as the
// same double, so p1 is PARNEW.DAT's p1 bit for bit and each residual is the
// unrounded one. A value that cannot be computed is null; no NaN or infinity
// is ever written.
#pragma once

#include <string>

#include "state/fitend.h"
#include "state/state.h"

// The document for the fit state as the report call leaves it (elem, nel,
// par, ssq and neq) and for the way the fit ended.
std::string fit_json(const fit_state& s, const fit_ending& end);

// The shortest decimal that reads back as x, with ".0" added where it would
// read as an integer; "null" for NaN and the infinities.
std::string json_number(double x);

// Writes FIT.JSON in the working directory, replacing it in one step like
// the pictures (plot/replace_file.h). A failure writes one line on standard
// error and nothing else; returns whether the file was written.
bool json_save();
