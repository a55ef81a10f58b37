#include "recio/units.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "recio/lines.h"
#include "recio/signals-posix.h"
#include "recio/stop.h"

namespace {

struct connection {
  std::string name;
  int fd = -1;
  bool readonly = false;
  bool regular = false;  // only a regular file can have its length set
  off_t pos = 0;         // where the next record is written
  std::unique_ptr<line_reader> reader;
};

std::map<int, connection>& units() {
  static std::map<int, connection> u;
  return u;
}

[[noreturn]] void system_failure(const connection& c, const char* step) {
  fatal("IO-09", c.name, step, std::strerror(errno));
}

connection& connected(int unit) {
  auto it = units().find(unit);
  if (it == units().end()) {
    fatal("IO-09", "unit not connected", "file access");
  }
  return it->second;
}

// Writes bytes at the unit's position and cuts the file behind them. When
// the write fails (a full disk, the file size limit), whatever part of the
// record reached the file is cut off again, so the file keeps the records
// written before. The write and the cut are one step for the signals that
// end a run: one arriving meanwhile takes effect after the cut.
void put(connection& c, const std::string& bytes) {
  if (c.readonly) {
    fatal("IO-30", c.name, "write", "write to a file opened for reading only");
  }
  int err = 0;
  {
    signal_hold hold;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(c.fd, bytes.data() + done, bytes.size() - done,
                           c.pos + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n == 0 ? ENOSPC : errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (err != 0) {
      if (c.regular) (void)::ftruncate(c.fd, c.pos);
    } else {
      c.pos += static_cast<off_t>(bytes.size());
      if (c.regular && ::ftruncate(c.fd, c.pos) != 0) err = errno;
    }
  }
  if (err != 0) {
    errno = err;
    system_failure(c, "write");
  }
}

}  // namespace

void open_unit(int unit, const char* name) {
  close_unit(unit);
  connection c;
  c.name = name;
  c.fd = ::open(name, O_RDWR | O_CLOEXEC);
  if (c.fd < 0 && errno == ENOENT) {
    c.fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } else if (c.fd < 0 && (errno == EACCES || errno == EROFS ||
                          errno == EPERM || errno == ETXTBSY)) {
    c.fd = ::open(name, O_RDONLY | O_CLOEXEC);
    c.readonly = true;
  }
  if (c.fd < 0) system_failure(c, "open");
  struct stat st;
  c.regular = ::fstat(c.fd, &st) == 0 && S_ISREG(st.st_mode);
  int fd = c.fd;
  c.reader = std::make_unique<line_reader>(
      [fd](char* buf, std::size_t size) { return ::read(fd, buf, size); });
  units()[unit] = std::move(c);
}

void close_unit(int unit) {
  auto it = units().find(unit);
  if (it == units().end()) return;
  ::close(it->second.fd);
  units().erase(it);
}

void close_all_units() {
  while (!units().empty()) close_unit(units().begin()->first);
}

bool read_line(int unit, std::string& line) {
  connection& c = connected(unit);
  switch (c.reader->next(line, false)) {
    case line_reader::got::line:
      return true;
    case line_reader::got::end:
      return false;
    case line_reader::got::failure:
      break;
  }
  system_failure(c, "read");
}

long unit_ctrl_z(int unit, bool& text_after) {
  connection& c = connected(unit);
  const long line = c.reader->ctrl_z_line();
  text_after = line != 0 && c.regular && c.reader->text_after_ctrl_z();
  return line;
}

void write_record(int unit, std::string_view record) {
  std::string bytes(record);
  bytes += "\r\n";
  put(connected(unit), bytes);
}

void write_unformatted(int unit, const void* data, uint32_t size) {
  unsigned char len[4] = {
      static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
      static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 24)};
  std::string bytes(reinterpret_cast<const char*>(len), 4);
  bytes.append(static_cast<const char*>(data), size);
  bytes.append(reinterpret_cast<const char*>(len), 4);
  put(connected(unit), bytes);
}
