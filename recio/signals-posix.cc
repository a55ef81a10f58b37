#include "recio/signals-posix.h"

#include <initializer_list>

namespace {

sigset_t held() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT}) {
    sigaddset(&set, sig);
  }
  // The C library keeps the few real-time signals that it uses itself below
  // SIGRTMIN.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

}  // namespace

signal_hold::signal_hold() {
  const sigset_t set = held();
  sigprocmask(SIG_BLOCK, &set, &old_);
}

signal_hold::~signal_hold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
