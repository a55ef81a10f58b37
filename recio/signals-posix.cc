#include "recio/signals-posix.h"

signal_hold::signal_hold() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

signal_hold::~signal_hold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
