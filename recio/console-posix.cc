#include "recio/console.h"

#include <cerrno>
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

ssize_t read_stdin(char* buf, std::size_t size) { return ::read(0, buf, size); }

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
  // Record and CR LF in one system call, without building a copy.
  iovec v[2] = {{const_cast<char*>(record.data()), record.size()},
                {const_cast<char*>("\r\n"), 2}};
  int iv = 0;
  while (iv < 2) {
    ssize_t n = ::writev(1, v + iv, 2 - iv);
    if (n < 0 && errno == EINTR) continue;
    // Standard output itself is gone, so no diagnostic can be shown.
    if (n <= 0) normal_stop(exit_fatal);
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
  keyboard() = std::make_unique<line_reader>(read_stdin);
}
