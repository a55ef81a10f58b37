#include "fit/startup.h"

#include <windows.h>

void startup() {
  // A fault is reported on the console, never in a dialog box that waits
  // for someone to click it away.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
}
