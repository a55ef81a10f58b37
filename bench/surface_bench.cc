// Times the surface's line drawing on lines whose end points lie far off the
// screen: clipping before stepping keeps them as fast as their visible part.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "plot/surface.h"

namespace {

struct segment {
  int16_t x0, y0, x1, y1;
};

void bm_line(benchmark::State& st, segment s) {
  surf_mode(surf_mode_chart);
  surf_color(9);
  for (auto _ : st) {
    surf_moveto(s.x0, s.y0);
    surf_lineto(s.x1, s.y1);
  }
  surf_mode(surf_mode_text);
}

BENCHMARK_CAPTURE(bm_line, zero_line, segment{0, 383, 1023, 383});
BENCHMARK_CAPTURE(bm_line, extremes_horizontal,
                  segment{-32768, 383, 32767, 383});
BENCHMARK_CAPTURE(bm_line, extremes_diagonal,
                  segment{-32768, -32768, 32767, 32767});
BENCHMARK_CAPTURE(bm_line, wholly_off_screen,
                  segment{-30000, 20000, -20000, 30000});

}  // namespace

BENCHMARK_MAIN();
