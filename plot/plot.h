// The fit chart: every element's frequency error against its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the step after FIT.PNG saved and found: the file name of the picture
// of the chart that it saved, one that shows every element, or an empty
// string; and the numbers of the elements that it flags as outliers, in
// ascending order. The prompt at the wait, the note on elements off the
// screen and the window's title name them.
struct chart_saved {
  std::string picture;
  std::vector<int32_t> flagged;
};

// A step taken once FIT.PNG is saved and before the wait: it saves what
// else there is to save and says what it saved and found.
using chart_step = chart_saved (*)();

// Draws the chart, saves FIT.PNG, takes the step after_png, waits for a
// keyboard line and returns to text mode.
void plotfit(chart_step after_png);

// The title of the chart's window, for what the step after FIT.PNG saved
// and the elements (numbers, ascending) not shown whole on the screen. The
// flagged elements are named, those not shown as lying off the chart; with
// none flagged, the elements not shown are; the picture that shows them all
// is pointed to; then how to go on: "elemfit: element 4 lies off this chart,
// see FIT.SVG; press Enter here or in the terminal to go on".
std::string chart_title(const chart_saved& saved,
                        const std::vector<int32_t>& unshown);

// Draws one marker of the given kind at length x (mm) and error y (MHz).
void marker(const double& x, const double& y, const int32_t& kind);
