// elemfit: fits the resonance model of rod elements to ELEMENT.DAT.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "fit/fit.h"
#include "recio/console.h"
#include "recio/stop.h"

namespace {

constexpr char usage[] =
    R"(Usage: elemfit [--help | --version]

Fits the resonant frequency model of straight rod elements (antenna
elements, for instance) to measurements:

  frequency (MHz) = 149.864729 / ((1 - p2) * L + p3 * sqrt(D) + p1)

with L the length and D the diameter in metres; the fit adjusts p1.

Files, all in the working directory:
  ELEMENT.DAT  read: one element per line, columns 1-2 element number (1, 2,
               ... in order; 0 or a blank line ends the table), 3-12 diameter
               (mm), 13-22 length (mm), 23-32 measured frequency (MHz); at
               most 9 elements and 5 diameters; created empty if missing
  PARNEW.DAT   written: the 20 model parameters, one binary record
  FIT.DAT      written: length, diameter, measured frequency, and model minus
               measured frequency of each element
  FIT.PNG      written: the chart of the frequency errors
  FIT.SVG      written: the same chart with axes, element numbers, p1 with
               its standard error, and the RMS error

elemfit prints one progress line per iteration and the fitted p1, writes
PARNEW.DAT, prints PRESS ENTER and waits for a line; then writes FIT.DAT and
FIT.PNG and FIT.SVG, shows the chart (in a window when DISPLAY,
WAYLAND_DISPLAY or SDL_VIDEODRIVER leads to a desktop session; the only
environment read) and waits for a line again; then prints the RMS frequency
error.
Answer each wait with an empty line. In a script:

  printf '\n\n' | elemfit

Standard error, never standard output, gets one line when ELEMENT.DAT ends
at a line that cannot be read (or at a Ctrl-Z with lines after it), naming
the line; one when FIT.PNG or FIT.SVG cannot be saved; and, only when
standard input and standard error are both a terminal, a prompt before the
chart's wait.

Exit status: 0 complete run; 1 a fatal diagnostic (a line "*ERR* ..."); 2 the
element table was refused (too many elements or diameters, elements out of
order, a diameter outside 1 to 32 mm).

Options:
  --help     print this help and exit
  --version  print the version and exit
Any other argument is ignored. See elemfit(1).
)";

constexpr char version[] = "elemfit " ELEMFIT_VERSION "\n";

// Prints the help or the version. These lines are not records of a run, so
// they end with a plain LF and bypass the console records. A standard
// output inherited in non-blocking mode is waited for, as in a run.
int show(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(1, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{1, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      std::fprintf(stderr, "elemfit: standard output: %s\n",
                   std::strerror(n == 0 ? EIO : errno));
      return exit_fatal;
    }
    text += n;
    left -= static_cast<std::size_t>(n);
  }
  return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on the console, and a file that reaches the size limit,
  // must end the run through a failed write, not a signal; so must the help
  // written into a closed pipe.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version answer before anything is opened; the first of
  // them on the command line wins. Any other argument is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return show(usage);
    if (std::strcmp(argv[i], "--version") == 0) return show(version);
  }
  // Keep descriptors 0 to 2 taken, so that no file is ever opened on the
  // console's numbers; a closed standard output still counts as closed.
  // Where one cannot be taken, the run stops before any file is opened.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    int null = ::open("/dev/null", O_RDWR);
    if (null != fd) {
      const int err = null < 0 ? errno : EBADF;
      if (null >= 0) ::close(null);
      std::fprintf(stderr,
                   "elemfit: descriptor %d is closed and cannot be filled: "
                   "/dev/null: %s\n",
                   fd, std::strerror(err));
      return exit_fatal;
    }
    if (fd == 1) con_output_closed();
  }
  install_last_resort();
  return run();
}
