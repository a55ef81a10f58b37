/*
 * Prepares a POSIX process before it writes anything. startup ignores SIGPIPE and SIGXFSZ, so a
 * closed pipe or a file size limit makes a write fail with an error instead of ending the process.
 * hold_console opens /dev/null on any of descriptors 0 to 2 that is closed, so that no later open
 * can take one of them.
 */
#include "fit/startup.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "recio/console.h"
#include "recio/sysconsole-posix.h"

void startup() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool hold_console() {
  // Descriptors 0 to 2 stay taken; a closed standard output still counts as
  // closed.
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD succeeds only on an open descriptor, and an open one needs nothing done.
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    int null = ::open("/dev/null", O_RDWR);
    // open takes the lowest free descriptor, and the lower ones are already open at this point, so
    // any result other than fd means that open failed.
    if (null != fd) {
      const int err = null < 0 ? errno : EBADF;
      if (null >= 0) ::close(null);
      con_note(
          "elemfit: descriptor " + std::to_string(fd) +
          " is closed and cannot be filled: /dev/null: " + std::strerror(err));
      return false;
    }
    // Standard output now points at /dev/null, so the console is told that it was closed.
    if (fd == 1) sys_con_output_closed();
  }
  return true;
}
