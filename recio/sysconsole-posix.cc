#include "recio/sysconsole.h"
#include "recio/sysconsole-posix.h"

#include <cerrno>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "recio/console.h"

namespace {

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

}  // namespace

bool sys_con_write_record(std::string_view record, sys_error& err) {
  // Its descriptor holds /dev/null only to keep files off it.
  if (output_closed) {
    err = EBADF;
    return false;
  }
  // Record and CR LF in one system call, without building a copy.
  iovec v[2] = {{const_cast<char*>(record.data()), record.size()},
                {const_cast<char*>("\r\n"), 2}};
  int iv = 0;
  while (iv < 2) {
    ssize_t n = ::writev(1, v + iv, 2 - iv);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int e = errno;
      if (wait_ready(1, POLLOUT)) continue;
      errno = e;
    }
    if (n <= 0) {
      err = n == 0 ? EIO : static_cast<sys_error>(errno);
      return false;
    }
    for (std::size_t done = static_cast<std::size_t>(n); done > 0;) {
      std::size_t step = std::min(done, v[iv].iov_len);
      v[iv].iov_base = static_cast<char*>(v[iv].iov_base) + step;
      v[iv].iov_len -= step;
      done -= step;
      if (v[iv].iov_len == 0) ++iv;
    }
    while (iv < 2 && v[iv].iov_len == 0) ++iv;
  }
  return true;
}

bool sys_con_write_text(std::string_view text, sys_error& err) {
  if (output_closed) {
    err = EBADF;
    return false;
  }
  if (write_all(1, text.data(), text.size())) return true;
  err = static_cast<sys_error>(errno);
  return false;
}

void sys_con_write_error(const char* data, std::size_t size) {
  (void)write_all(2, data, size);
}

ssize_t sys_con_read(char* buf, std::size_t size, sys_error& err) {
  for (;;) {
    ssize_t n = ::read(0, buf, size);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int e = errno;
      if (wait_ready(0, POLLIN)) continue;
      errno = e;
    }
    if (n < 0) err = static_cast<sys_error>(errno);
    return n;
  }
}

sys_con_wait sys_con_wait_input() {
  pollfd p{0, POLLIN, 0};
  const int r = poll(&p, 1, 20);
  if (r < 0 && errno != EINTR) return sys_con_wait::failed;
  if (r > 0) {
    if (p.revents & POLLNVAL) return sys_con_wait::failed;
    return sys_con_wait::ready;
  }
  return sys_con_wait::idle;
}

bool sys_con_terminals() { return ::isatty(0) == 1 && ::isatty(2) == 1; }

void sys_con_output_closed() { output_closed = true; }
