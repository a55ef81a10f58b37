#include "recio/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "recio/edit.h"
#include "recio/lines.h"
#include "recio/stop.h"

namespace {

std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

// Standard output was closed when the program started.
bool output_closed = false;

// Waits until fd is ready for events. A console stream inherited in
// non-blocking mode says "try again" instead of waiting itself. False when
// even poll fails.
bool wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  return r >= 0;
}

// Writes all bytes to fd, waiting where the stream is non-blocking. False,
// with errno set, when a write fails.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_ready(fd, POLLOUT)) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A console record could not be written: the reason goes to standard error
// (once; a diagnostic that follows cannot be written either) and the run
// ends as after a fatal diagnostic. Nothing here allocates.
[[noreturn]] void output_failed(int err) {
  static bool told = false;
  if (!told) {
    told = true;
    char msg[256];
    int len = std::snprintf(msg, sizeof msg, "elemfit: standard output: %s\n",
                            std::strerror(err));
    if (len > 0) {
      (void)write_all(2, msg,
                      std::min(static_cast<std::size_t>(len), sizeof msg - 1));
    }
  }
  normal_stop(exit_fatal);
}

ssize_t read_stdin(char* buf, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(0, buf, size);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int err = errno;
      if (wait_ready(0, POLLIN)) continue;
      errno = err;
    }
    return n;
  }
}

bool& keyboard_fed() {
  static bool fed = false;
  return fed;
}

std::unique_ptr<line_reader>& keyboard() {
  static std::unique_ptr<line_reader> k =
      std::make_unique<line_reader>(read_stdin);
  return k;
}

}  // namespace

void con_write(std::string_view record) {
  if (sink()) {
    sink()(record);
    sink()("\r\n");
    return;
  }
  // Its descriptor holds /dev/null only to keep files off it.
  if (output_closed) output_failed(EBADF);
  // Record and CR LF in one system call, without building a copy.
  iovec v[2] = {{const_cast<char*>(record.data()), record.size()},
                {const_cast<char*>("\r\n"), 2}};
  int iv = 0;
  while (iv < 2) {
    ssize_t n = ::writev(1, v + iv, 2 - iv);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int err = errno;
      if (wait_ready(1, POLLOUT)) continue;
      errno = err;
    }
    if (n <= 0) output_failed(n == 0 ? EIO : errno);
    for (std::size_t done = static_cast<std::size_t>(n); done > 0;) {
      std::size_t step = std::min(done, v[iv].iov_len);
      v[iv].iov_base = static_cast<char*>(v[iv].iov_base) + step;
      v[iv].iov_len -= step;
      done -= step;
      if (v[iv].iov_len == 0) ++iv;
    }
    while (iv < 2 && v[iv].iov_len == 0) ++iv;
  }
}

std::string con_write_text(std::string_view text) {
  if (write_all(1, text.data(), text.size())) return {};
  return std::strerror(errno);
}

void con_write(const free_record& rec) {
  for (const std::string& r : rec.records()) con_write(r);
}

bool con_read_line(std::string& line) {
  switch (keyboard()->next(line, true)) {
    case line_reader::got::line:
      return true;
    case line_reader::got::end:
      return false;
    case line_reader::got::failure:
      break;
  }
  fatal("IO-09", "keyboard", "keyboard read", std::strerror(errno));
}

bool con_input_ready() { return keyboard()->ready(); }

void con_input_fill() { keyboard()->fill(); }

int con_input_fd() { return 0; }

bool con_interactive() {
  return !keyboard_fed() && ::isatty(0) == 1 && ::isatty(2) == 1;
}

void con_output_closed() { output_closed = true; }

bool con_wait_or(bool (*answered)()) {
  while (!con_input_ready()) {
    pollfd p{con_input_fd(), POLLIN, 0};
    const int r = poll(&p, 1, 20);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      if (p.revents & POLLNVAL) break;
      con_input_fill();
    }
    if (answered()) return true;
  }
  return false;
}

void con_set_output(std::function<void(std::string_view)> s) {
  sink() = std::move(s);
}

void con_set_input(std::string text) {
  keyboard_fed() = true;
  auto data = std::make_shared<std::string>(std::move(text));
  auto pos = std::make_shared<std::size_t>(0);
  keyboard() = std::make_unique<line_reader>(
      [data, pos](char* buf, std::size_t size) -> ssize_t {
        std::size_t n = std::min(size, data->size() - *pos);
        std::memcpy(buf, data->data() + *pos, n);
        *pos += n;
        return static_cast<ssize_t>(n);
      });
}

void con_reset_input() {
  keyboard_fed() = false;
  keyboard() = std::make_unique<line_reader>(read_stdin);
}
