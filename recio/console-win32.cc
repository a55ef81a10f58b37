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

// Tests feed the keyboard from a string.
bool keyboard_fed = false;

// The Windows error of the last failed keyboard read, for its diagnostic.
DWORD read_error = 0;

// One read of the standard input handle (a console, a pipe or a file), like
// read(2): bytes read, 0 at the end, -1 on failure. A pipe whose writer has
// gone is the end of input.
ssize_t read_handle(char* buf, std::size_t size, DWORD& err) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
  if (ReadFile(in, buf, want, &got, nullptr)) return static_cast<ssize_t>(got);
  err = GetLastError();
  if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
  return -1;
}

// While the chart's window is shown the keyboard is read by a thread of its
// own, so that the program can wait for the read and the window's messages
// together: no kind of standard input (a console, a pipe, a file) can be
// waited for reliably otherwise. The thread makes one read and ends; its
// handle is signalled then.
struct background_read {
  HANDLE thread = nullptr;
  char buf[16384];
  ssize_t got = 0;
  DWORD err = 0;
};
background_read pending;

DWORD WINAPI read_in_background(void*) {
  pending.got = read_handle(pending.buf, sizeof pending.buf, pending.err);
  return 0;
}

ssize_t read_stdin(char* buf, std::size_t size) {
  DWORD err = 0;
  ssize_t n;
  if (pending.thread) {
    // A read already under way is waited for and taken first.
    WaitForSingleObject(pending.thread, INFINITE);
    CloseHandle(pending.thread);
    pending.thread = nullptr;
    n = pending.got;
    err = pending.err;
    if (n > 0) {
      n = static_cast<ssize_t>(std::min<std::size_t>(std::size_t(n), size));
      std::memcpy(buf, pending.buf, std::size_t(n));
    }
  } else {
    n = read_handle(buf, size, err);
  }
  if (n < 0) {
    read_error = err;
    errno = EIO;
  }
  return n;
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
  // Standard output itself is gone, so no diagnostic can be shown there:
  // the reason goes to standard error, once.
  if (!ok) {
    static bool told = false;
    if (!told) {
      told = true;
      const char* why = win_error_text(GetLastError());
      HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
      (void)put(err, "elemfit: standard output: ", 26);
      (void)put(err, why, std::strlen(why));
      (void)put(err, "\n", 1);
    }
    normal_stop(exit_fatal);
  }
}

std::string con_write_text(std::string_view text) {
  if (put(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size())) return {};
  return win_error_text(GetLastError());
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
  while (!con_input_ready()) {
    if (!pending.thread) {
      pending.thread =
          CreateThread(nullptr, 0, read_in_background, nullptr, 0, nullptr);
      if (!pending.thread) return false;
    }
    const DWORD r =
        MsgWaitForMultipleObjects(1, &pending.thread, FALSE, 100, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) con_input_fill();  // takes the finished read
    if (r == WAIT_FAILED) return false;
    if (answered()) return true;
  }
  return false;
}

bool con_interactive() {
  // A person is there when both are consoles; _isatty() also says so of
  // the null device.
  DWORD mode;
  return !keyboard_fed &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void con_set_output(std::function<void(std::string_view)> s) {
  sink() = std::move(s);
}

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
  keyboard() = std::make_unique<line_reader>(read_stdin);
}
