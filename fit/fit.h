// The routines of the element resonance fit, in the order a run calls them.
#pragma once

#include <cstdint>

#include "state/fitend.h"
#include "stats/outcome.h"

// Reads ELEMENT.DAT into elem, nel and dcls. Where the table ends before
// the user may expect, one note on standard error:
//   elemfit: ELEMENT.DAT line N: what (K elements loaded)
// whose start, up to N, is element_note_head.
void loadel();
inline constexpr char element_note_head[] = "elemfit: ELEMENT.DAT line ";

// Checks the loaded table against the selected model (state/resonance.h):
// an element where the model has no value ends the run with status 2 and
// one line on standard error naming it; elements outside the model's
// calibrated range are named in one note on standard error.
void check_model_range();

// Model resonant frequency in MHz of a rod of the given length and diameter
// in metres.
double resfreq(const double& length, const double& diameter);

// Equation builder. iarg = 0: residuals into bvec (base call); iarg = j > 0:
// residual differences into column j of amat (difference call); iarg < 0:
// model frequencies into fmodel and one FIT.DAT record per element (report
// call). Always leaves ssq and neq = nel.
void resid(const int32_t& iarg);
inline constexpr int32_t resid_base = 0;
inline constexpr int32_t resid_report = -1;

// The unit FIT.DAT is connected to while the report call writes it.
inline constexpr int report_unit = 27;

// The damped least-squares fit of par(1..npar); returns how it ended.
fit_ending fit();

// Applies the solution: par(j) = par(j) - xsol(j) * dpar(j) * isgn for
// j = 1..npar. When every element's effective length is above zero before
// the step, the step is halved (all of it) as often as it would bring one
// of them to zero, below it or to NaN; from an unphysical start it is applied
// whole.
void apply_step(int32_t isgn);

// The damping schedule, after iteration iter that started at the sum of
// squares ssqcur (the previous one at ssqprev): lowers damp by 0.95, doubles
// it after a rise, follows the smallest damping in dampmin. Returns false
// when the fit ends: after iteration 1000, or once damp has risen to 8 times
// dampmin.
bool damping_goes_on(int32_t iter, double ssqcur, double ssqprev, double& damp,
                     double& dampmin);

// The whole run; returns the exit status. A diagnostic or a refusal ends it
// with its own status.
int run();

// The run after the report call, for the fit's outcome o (stats/outcome.h):
// the chart, FIT.SVG and FIT.JSON saved after FIT.PNG, the wait, the RMS
// line. Returns the status of the complete run: exit_unconverged for a fit
// that did not converge, else exit_done.
int finish_run(const fit_outcome& o);
