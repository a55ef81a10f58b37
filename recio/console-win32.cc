#include "recio/console.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <algorithm>

#include "recio/edit.h"
#include "recio/lines.h"
#include "recio/stop.h"
#include "recio/syserr-win32.h"

namespace {

std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

// The Windows error of the last failed keyboard read, for its diagnostic.
DWORD read_error = 0;

// Reads like read(2) from the standard input handle: a console, a pipe or a
// file. A pipe whose writer has gone is the end of input.
ssize_t read_stdin(char* buf, std::size_t size) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  if (ReadFile(in, buf, want, &got, nullptr)) return static_cast<ssize_t>(got);
  const DWORD err = GetLastError();
  if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
  read_error = err;
  errno = EIO;
  return -1;
}

std::unique_ptr<line_reader>& keyboard() {
  static std::unique_ptr<line_reader> k =
      std::make_unique<line_reader>(read_stdin);
  return k;
}

// Writes all of data to standard output; false when it cannot.
bool put(HANDLE out, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD step = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!WriteFile(out, data, step, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

// True when a key-down of Enter waits in the console's input queue, so that
// a read of the typed line will not block.
bool enter_queued(HANDLE in) {
  INPUT_RECORD rec[64];
  DWORD n = 0;
  if (!PeekConsoleInputW(in, rec, 64, &n)) return true;  // let the read tell
  for (DWORD i = 0; i < n; ++i) {
    if (rec[i].EventType == KEY_EVENT && rec[i].Event.KeyEvent.bKeyDown &&
        rec[i].Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
      return true;
    }
  }
  return false;
}

// Sleeps up to 20 ms, or until a message arrives for the thread's windows.
void nap() { MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT); }

}  // namespace

void con_write(std::string_view record) {
  if (sink()) {
    sink()(record);
    sink()("\r\n");
    return;
  }
  // Record and CR LF in one write where they fit the buffer (every record of
  // the program does); no allocation, so diagnostics come out without memory.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  char buf[2048];
  bool ok;
  if (record.size() + 2 <= sizeof buf) {
    std::memcpy(buf, record.data(), record.size());
    std::memcpy(buf + record.size(), "\r\n", 2);
    ok = put(out, buf, record.size() + 2);
  } else {
    ok = put(out, record.data(), record.size()) && put(out, "\r\n", 2);
  }
  // Standard output itself is gone, so no diagnostic can be shown.
  if (!ok) normal_stop(exit_fatal);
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
  fatal("IO-09", "keyboard", "keyboard read", win_error_text(read_error));
}

bool con_input_ready() { return keyboard()->ready(); }

void con_input_fill() { keyboard()->fill(); }

bool con_wait_or(bool (*answered)()) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // A console tells by its mode; a pipe by the bytes waiting in it. Anything
  // else (a file, the NUL device) never keeps a read waiting.
  const bool console = GetConsoleMode(in, &mode) != 0;
  const bool pipe = !console && GetFileType(in) == FILE_TYPE_PIPE;
  while (!con_input_ready()) {
    if (console) {
      const DWORD r =
          MsgWaitForMultipleObjects(1, &in, FALSE, 20, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) {
        if (enter_queued(in)) {
          con_input_fill();
        } else {
          nap();  // keys without Enter yet: the handle stays signalled
        }
      } else if (r == WAIT_FAILED) {
        return false;
      }
    } else if (pipe) {
      DWORD avail = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr) ||
          avail > 0) {
        con_input_fill();  // data, or the writer has gone: the read tells
      } else {
        nap();
      }
    } else {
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
