// Holding back the signals that end a run from outside (Ctrl-C, SIGTERM, a
// closed terminal) while a file is being changed, so that they take effect
// only once the file is whole again.
#pragma once

#include <signal.h>

// Blocks SIGINT, SIGTERM and SIGHUP while it lives; a signal that arrives
// meanwhile is delivered when it ends. Holders may nest.
class signal_hold {
 public:
  signal_hold();
  ~signal_hold();
  signal_hold(const signal_hold&) = delete;
  signal_hold& operator=(const signal_hold&) = delete;

 private:
  sigset_t old_;
};
