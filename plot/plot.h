// The fit chart: every element's frequency error against its length.
#pragma once

#include <cstdint>
#include <string>

// What the step after FIT.PNG saved: the file name of the picture of the
// chart, one that shows every element, or an empty string; the prompt at
// the wait and the note on elements off the screen name it. And a warning
// for standard error, or an empty string, which comes after the notes on
// the chart and before the prompt.
struct chart_report {
  std::string picture;
  std::string warning;
};

// A step taken once FIT.PNG is saved and before the wait: it saves what
// else there is to save.
using chart_step = chart_report (*)();

// Draws the chart, saves FIT.PNG, takes the step after_png, waits for a
// keyboard line and returns to text mode.
void plotfit(chart_step after_png);

// Draws one marker of the given kind at length x (mm) and error y (MHz).
void marker(const double& x, const double& y, const int32_t& kind);
