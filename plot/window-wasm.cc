// The browser build has no window: the page shows the chart itself (FIT.SVG,
// and FIT.PNG from the pixels that pngencode-wasm.cc hands out), so a run
// goes on as on a system without a display, and says nothing about it.
#include "plot/window.h"

bool win_open(const uint8_t*, const uint8_t (*)[3], const char*) {
  return false;
}

bool win_is_open() { return false; }

bool win_pump() { return false; }

void win_close() {}

void win_enable(bool) {}
