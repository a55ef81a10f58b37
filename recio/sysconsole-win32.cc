#include "recio/sysconsole.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include <algorithm>

namespace {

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

}  // namespace

ssize_t sys_con_read(char* buf, std::size_t size, sys_error& error) {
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
    error = err;
    errno = EIO;
  }
  return n;
}

namespace {

// Writes all of data to a standard handle; false when it cannot.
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

bool sys_con_write_record(std::string_view record, sys_error& err) {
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
  if (!ok) err = GetLastError();
  return ok;
}

bool sys_con_write_text(std::string_view text, sys_error& err) {
  if (put(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size())) {
    return true;
  }
  err = GetLastError();
  return false;
}

void sys_con_write_error(const char* data, std::size_t size) {
  (void)put(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

sys_con_wait sys_con_wait_input() {
  if (!pending.thread) {
    pending.thread =
        CreateThread(nullptr, 0, read_in_background, nullptr, 0, nullptr);
    if (!pending.thread) return sys_con_wait::failed;
  }
  const DWORD r =
      MsgWaitForMultipleObjects(1, &pending.thread, FALSE, 100, QS_ALLINPUT);
  if (r == WAIT_OBJECT_0) return sys_con_wait::ready;  // the read finished
  if (r == WAIT_FAILED) return sys_con_wait::failed;
  return sys_con_wait::idle;
}

bool sys_con_terminals() {
  // Both are consoles; _isatty() also says so of the null device.
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
