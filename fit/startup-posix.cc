#include "fit/startup.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void startup() {
  // A closed pipe on the console must end the run through a failed write,
  // not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Keep descriptors 0 to 2 taken, so that no file is ever opened on the
  // console's numbers.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}
