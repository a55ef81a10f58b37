#include "recio/units.h"

#include <map>
#include <memory>

#include "recio/lines.h"
#include "recio/stop.h"
#include "recio/sysfile.h"

namespace {

struct connection {
  std::string name;
  sys_file file;
  int64_t pos = 0;           // where the next record is written
  bool not_console = false;  // the file was found apart from the console
  sys_error read_error = 0;  // why the last read failed
  std::unique_ptr<line_reader> reader;
};

std::map<int, connection>& units() {
  static std::map<int, connection> u;
  return u;
}

[[noreturn]] void system_failure(std::string_view name, const char* step,
                                 sys_error err) {
  fatal("IO-09", name, step, sys_error_text(err));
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
// written before; a file that has received no byte of this run at all keeps
// its earlier contents whole. The write and the cut are one step for the
// signals that end a run: one arriving meanwhile takes effect after the cut.
void put(connection& c, const std::string& bytes) {
  if (c.file.refused != 0) system_failure(c.name, "write", c.file.refused);
  if (c.file.readonly) {
    fatal("IO-30", c.name, "write", "write to a file opened for reading only");
  }
  // A file that is, or leads to, where the console goes (a link to
  // /dev/stdout with the output in a file, a hard link of that file) would
  // take records over the console's own lines: nothing of it is written.
  static constexpr const char* streams[] = {
      "the file is this run's own standard input",
      "the file is this run's own standard output",
      "the file is this run's own standard error"};
  // Neither the connection's file nor the standard streams change while
  // it is open, so the first record's look is the answer for the rest.
  if (!c.not_console) {
    if (const int s = sys_console_file(c.file); s >= 0) {
      fatal("IO-09", c.name, "write", streams[s]);
    }
    c.not_console = true;
  }
  bool ok = true;
  sys_error err = 0;
  sys_hold_signals([&] {
    std::size_t written = 0;
    if (!sys_write_at(c.file, c.pos, bytes.data(), bytes.size(), written,
                      err)) {
      ok = false;
      sys_error ignored = 0;
      const bool touched = c.pos > 0 || written > 0;
      if (c.file.regular && touched) (void)sys_cut(c.file, c.pos, ignored);
    } else {
      c.pos += static_cast<int64_t>(bytes.size());
      if (c.file.regular) ok = sys_cut(c.file, c.pos, err);
    }
  });
  if (!ok) system_failure(c.name, "write", err);
}

}  // namespace

void open_unit(int unit, const char* name, bool input) {
  close_unit(unit);
  sys_file file;
  sys_error err = 0;
  if (!sys_open(name, file, err, input)) system_failure(name, "open", err);
  // The map keeps the connection in place, so the reader may point at it.
  connection& c = units()[unit];
  c.name = name;
  c.file = file;
  c.reader = std::make_unique<line_reader>([&c](char* buf, std::size_t size) {
    return sys_read(c.file, buf, size, c.read_error);
  });
}

void close_unit(int unit) {
  auto it = units().find(unit);
  if (it == units().end()) return;
  sys_close(it->second.file);
  units().erase(it);
}

void close_all_units() {
  while (!units().empty()) close_unit(units().begin()->first);
}

bool read_line(int unit, std::string& line) {
  connection& c = connected(unit);
  const line_reader::got got = c.reader->next(line, false);
  if (got == line_reader::got::failure) {
    system_failure(c.name, "read", c.read_error);
  }
  return got == line_reader::got::line;
}

long unit_ctrl_z(int unit, bool& text_after) {
  connection& c = connected(unit);
  const long line = c.reader->ctrl_z_line();
  text_after = line != 0 && c.file.regular && c.reader->text_after_ctrl_z();
  return line;
}

long unit_cut_line(int unit) { return connected(unit).reader->cut_line(); }

std::string unit_rest(int unit, std::size_t max) {
  connection& c = connected(unit);
  if (!c.file.regular) return {};
  return c.reader->rest(max);
}

void write_record(int unit, std::string_view record) {
  std::string bytes(record);
  bytes += "\r\n";
  put(connected(unit), bytes);
}

void write_unformatted(int unit, const void* data, uint32_t size) {
  unsigned char len[4] = {static_cast<unsigned char>(size),
                          static_cast<unsigned char>(size >> 8),
                          static_cast<unsigned char>(size >> 16),
                          static_cast<unsigned char>(size >> 24)};
  std::string bytes(reinterpret_cast<const char*>(len), 4);
  bytes.append(static_cast<const char*>(data), size);
  bytes.append(reinterpret_cast<const char*>(len), 4);
  put(connected(unit), bytes);
}

namespace {

// A stop closes the files still open.
[[maybe_unused]] const bool stop_closes_units =
    (set_stop_closer(close_all_units), true);

}  // namespace
