// The fit chart: every element's frequency error against its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/outcome.h"

// A step taken once FIT.PNG is saved and before the wait: it saves the
// report of the fit's outcome and says what it saved. The prompt at the
// wait, the note on elements off the screen and the window's title name the
// picture it saved.
using save_step = saved_files (*)(const fit_outcome& o);

// Draws the chart, saves FIT.PNG, takes the step after_png on the fit's
// outcome o, notes the elements off the screen and, for a fit that did not
// converge, the verdict's warning on standard error, then waits for a
// keyboard line and returns to text mode. The window's title names the
// elements that o flags as outliers.
void plotfit(const fit_outcome& o, save_step after_png);

// The title of the chart's window, for what the step after FIT.PNG saved,
// the elements flagged as outliers and the elements not shown whole on the
// screen (numbers, ascending). The flagged elements are named, those not
// shown as lying off the chart; with none flagged, the elements not shown
// are; the picture that shows them all is pointed to; then how to go on:
// "elemfit: element 4 lies off this chart, see FIT.SVG; press Enter here or
// in the terminal to go on".
std::string chart_title(const saved_files& saved,
                        const std::vector<int>& flagged,
                        const std::vector<int32_t>& unshown);

// Draws one marker of the given kind at length x (mm) and error y (MHz).
void marker(const double& x, const double& y, const int32_t& kind);
