#include "recio/sysfile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "recio/syserr-win32.h"

namespace {

HANDLE handle_of(const sys_file& f) {
  return reinterpret_cast<HANDLE>(f.handle);
}

HANDLE open_file(const std::wstring& name, DWORD access, DWORD creation) {
  return CreateFileW(name.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool seek(HANDLE h, int64_t to) {
  LARGE_INTEGER li;
  li.QuadPart = to;
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

// Reads and writes go in steps a DWORD can count.
DWORD step_of(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
}

}  // namespace

// A FIFO has no name in a Windows directory, so input changes nothing.
bool sys_open(const char* name, sys_file& f, sys_error& err, bool) {
  f = sys_file{};
  const std::wstring wname = win_name(name);
  HANDLE h;
  if (win_read_only(wname)) {
    f.readonly = true;
    h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
  } else {
    h = open_file(wname, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION) {
        // Another program (a spreadsheet showing the file, say) lets others
        // read the file but not write it: it can still be read, and a write
        // fails with what the system said.
        h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
        f.refused = why;
      } else if (why == ERROR_ACCESS_DENIED || why == ERROR_WRITE_PROTECT) {
        h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
        f.readonly = true;
      }
      if (h == INVALID_HANDLE_VALUE) SetLastError(why);
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    return false;
  }
  f.regular = GetFileType(h) == FILE_TYPE_DISK;
  f.handle = reinterpret_cast<std::intptr_t>(h);
  return true;
}

ssize_t sys_read(const sys_file& f, char* buf, std::size_t size,
                 sys_error& err) {
  DWORD got = 0;
  if (ReadFile(handle_of(f), buf, step_of(size), &got, nullptr)) {
    return static_cast<ssize_t>(got);
  }
  const DWORD why = GetLastError();
  // A pipe whose writer has gone is the end of input.
  if (why == ERROR_HANDLE_EOF || why == ERROR_BROKEN_PIPE) return 0;
  err = why;
  errno = EIO;
  return -1;
}

bool sys_write_at(const sys_file& f, int64_t at, const char* data,
                  std::size_t size, std::size_t& written, sys_error& err) {
  HANDLE h = handle_of(f);
  std::size_t& done = written;
  done = 0;
  // Only a disk file has a position; a device or a pipe takes the bytes as
  // they come.
  if (f.regular && !seek(h, at)) {
    err = GetLastError();
    return false;
  }
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(h, data + done, step_of(size - done), &n, nullptr) ||
        n == 0) {
      err = GetLastError();
      if (err == ERROR_SUCCESS) err = ERROR_DISK_FULL;
      return false;
    }
    done += n;
  }
  return true;
}

bool sys_cut(const sys_file& f, int64_t length, sys_error& err) {
  HANDLE h = handle_of(f);
  if (seek(h, length) && SetEndOfFile(h)) return true;
  err = GetLastError();
  return false;
}

void sys_close(sys_file& f) {
  if (handle_of(f) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(f));
  f.handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

const char* sys_error_text(sys_error err) {
  return win_error_text(static_cast<DWORD>(err));
}

// Windows has no signals to block. A console's Ctrl-C or its closing ends
// the process from a handler thread of the system's, which this does not
// hold back.
void sys_hold_signals(const std::function<void()>& change) { change(); }

bool sys_open_read(const char* name, sys_file& f, sys_error& err) {
  f = sys_file{};
  HANDLE h = open_file(win_name(name), GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    return false;
  }
  f.regular = GetFileType(h) == FILE_TYPE_DISK;
  f.readonly = true;
  f.handle = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool sys_no_such_file(sys_error err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}
