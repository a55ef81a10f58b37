// The browser build: the module's in-memory file system and the three
// console streams that web/elemfit-run.js connects.
#include "fit/startup.h"

#include <sys/stat.h>

void startup() {
  // Emscripten's C library starts with a file creation mask of 0777, which
  // would leave every replaced result file with no permission bits at all;
  // a new file gets what it gets on a usual system instead.
  umask(022);
}

// The runner always connects standard input, output and error.
bool hold_console() { return true; }
