// The pixels of a line from (x0, y0) to (x1, y1), both included: the
// incremental midpoint line stepped one pixel at a time along the longer
// axis from the first end point, stepping the shorter axis when the error
// term reaches zero. Nothing is clipped: put(x, y) is called for every pixel
// of the whole line, wherever it lies, and decides what to keep. The chart's
// tests and the surface's fuzz target hold plot/surface against it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace ref {

template <class Put>
void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Put&& put) {
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  if (dx >= dy) {
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0, x = x0, y = y0; i <= dx; ++i, x += sx) {
      put(x, y);
      if (err >= 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
    }
  } else {
    int64_t err = 2 * dx - dy;
    for (int64_t i = 0, x = x0, y = y0; i <= dy; ++i, y += sy) {
      put(x, y);
      if (err >= 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
    }
  }
}

}  // namespace ref
