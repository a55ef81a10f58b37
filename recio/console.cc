/*
 * Output records go to a test sink set by con_set_output, or else to the system console; keyboard
 * lines come through a line_reader that tests can replace with one fed from a string. A failed
 * console write ends the run through output_failed. A failed keyboard read ends it through fatal
 * with IO-09, using the reason kept in read_error. At static initialisation the stop module is
 * handed con_write, so stop diagnostics become console records and reach the same sink.
 */
#include "recio/console.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <algorithm>

#include "recio/edit.h"
#include "recio/lines.h"
#include "recio/stop.h"
#include "recio/sysconsole.h"

namespace {

// A function-local static is built on its first call, so con_write can test it whatever the order
// of static initialisation.
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

// Tests feed the keyboard from a string.
bool keyboard_fed = false;

// Why the last keyboard read failed, for its diagnostic.
sys_error read_error = 0;

// read_error receives the reason of a failing read, which con_read_line then reports.
ssize_t read_keyboard(char* buf, std::size_t size) {
  return sys_con_read(buf, size, read_error);
}

std::unique_ptr<line_reader>& keyboard() {
  static std::unique_ptr<line_reader> k =
      std::make_unique<line_reader>(read_keyboard);
  return k;
}

// A console record could not be written: standard output itself is gone,
// so the reason goes to standard error (once; a diagnostic that follows
// cannot be written either) and the run ends as after a fatal diagnostic.
// Nothing here allocates.
[[noreturn]] void output_failed(sys_error err) {
  static bool told = false;
  if (!told) {
    told = true;
    char msg[512];
    // snprintf returns the untruncated length, or a negative value on error, so the min below
    // keeps a long reason to the 511 bytes actually held in msg.
    int len = std::snprintf(msg, sizeof msg, "elemfit: standard output: %s\n",
                            sys_error_text(err));
    if (len > 0) {
      sys_con_write_error(
          msg, std::min(static_cast<std::size_t>(len), sizeof msg - 1));
    }
  }
  normal_stop(exit_fatal);
}

}  // namespace

void con_write(std::string_view record) {
  // Under a sink, the record and its CR LF arrive as two separate calls.
  if (sink()) {
    sink()(record);
    sink()("\r\n");
    return;
  }
  sys_error err = 0;
  if (!sys_con_write_record(record, err)) output_failed(err);
}

std::string con_write_text(std::string_view text) {
  sys_error err = 0;
  if (sys_con_write_text(text, err)) return {};
  return sys_error_text(err);
}

void con_note(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  sys_con_write_error(line.data(), line.size());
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
  fatal("IO-09", "keyboard", "keyboard read", sys_error_text(read_error));
}

bool con_input_ready() { return keyboard()->ready(); }

void con_input_fill() { keyboard()->fill(); }

bool con_interactive() { return !keyboard_fed && sys_con_terminals(); }

// answered() is checked after every wake, idle ones included; a keyboard that is ready before the
// first wake returns false without answered() being called.
bool con_wait_or(bool (*answered)()) {
  while (!con_input_ready()) {
    switch (sys_con_wait_input()) {
      case sys_con_wait::ready:
        con_input_fill();
        break;
      case sys_con_wait::idle:
        break;
      case sys_con_wait::failed:
        return false;
    }
    if (answered()) return true;
  }
  return false;
}

void con_set_output(std::function<void(std::string_view)> s) {
  sink() = std::move(s);
}

// The text and the read position live in shared_ptrs, so every copy of the lambda shares them.
// Each read copies at most size bytes and returns 0 once the text is used up, which is the end of
// input: for "ab\n" and size 2, reads return 2, then 1, then 0.
void con_set_input(std::string text) {
  keyboard_fed = true;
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
  keyboard_fed = false;
  keyboard() = std::make_unique<line_reader>(read_keyboard);
}

namespace {

// A stop's diagnostic lines are console records.
[[maybe_unused]] const bool stop_writes_console =
    (set_stop_writer(static_cast<void (*)(std::string_view)>(con_write)), true);

}  // namespace
