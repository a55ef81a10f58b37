// The fit chart: every element's frequency error against its length.
#pragma once

#include <cstdint>

// Draws the chart, waits for a keyboard line and returns to text mode.
void plotfit();

// Draws one marker of the given kind at length x (mm) and error y (MHz).
void marker(const double& x, const double& y, const int32_t& kind);
