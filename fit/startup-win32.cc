#include "fit/startup.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

// The standard streams in binary mode from the start, before main: every
// byte written is the byte that arrives (text mode would turn each LF into
// CR LF, the help text's lines included).
const bool binary_streams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

void startup() {
  // A fault is reported on the console, never in a dialog box that waits
  // for someone to click it away.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
}

// Files are opened by handle, never in place of a standard stream, so a
// missing stream needs nothing here: writing to it fails as a write.
bool hold_console() { return true; }
