// The fit chart: every element's frequency error against its length.
#pragma once

#include <cstdint>
#include <string>

// A step taken once FIT.PNG is saved and before the wait: it saves what
// else there is to save and returns the file name of the picture of the
// chart that it saved, one that shows every element, or an empty string.
// The prompt at the wait and the note on elements off the screen name it.
using chart_step = std::string (*)();

// Draws the chart, saves FIT.PNG, takes the step after_png, waits for a
// keyboard line and returns to text mode.
void plotfit(chart_step after_png);

// Draws one marker of the given kind at length x (mm) and error y (MHz).
void marker(const double& x, const double& y, const int32_t& kind);
