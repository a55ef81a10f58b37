// Holding back the signals that end a run from outside (Ctrl-C, Ctrl-\,
// SIGTERM, a closed terminal, a timer, a user's kill) while a file is being
// changed, so that they take effect only once the file is whole again.
#pragma once

#include <signal.h>

// Blocks, while it lives, every signal whose default action ends the
// process and that does not come from a fault of the program itself: HUP,
// INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, XCPU, IO (POLL), PWR,
// STKFLT where it exists, and the real-time signals. A signal that arrives
// meanwhile is delivered when it ends. The faults (SEGV, BUS, FPE, ILL,
// ABRT, TRAP, SYS) are never held; PIPE and XFSZ are ignored for the whole
// run (fit/startup-posix.cc), so a failed write shows as an error, and need
// no holding. Holders may nest.
class signal_hold {
 public:
  signal_hold();
  ~signal_hold();
  signal_hold(const signal_hold&) = delete;
  signal_hold& operator=(const signal_hold&) = delete;

 private:
  sigset_t old_;
};
