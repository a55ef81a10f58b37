#include "recio/sysfile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

namespace {

// The working directory's full path as one spelling for every way to name
// it: links and short names resolved where the system can, upper case,
// without the long-path prefix and the closing separator, and with '/' for
// the separators, which an object name may not hold.
std::wstring directory_key() {
  std::wstring path;
  HANDLE h =
      CreateFileW(L".", FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, flags);
    if (n > 0) {
      path.resize(n);
      const DWORD got = GetFinalPathNameByHandleW(h, path.data(), n, flags);
      path.resize(got < n ? got : 0);
    }
    CloseHandle(h);
  }
  if (path.empty()) {
    const DWORD n = GetFullPathNameW(L".", 0, nullptr, nullptr);
    if (n == 0) return {};
    path.resize(n);
    const DWORD got = GetFullPathNameW(L".", n, path.data(), nullptr);
    path.resize(got < n ? got : 0);
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  if (!path.empty()) {
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  }
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

}  // namespace

int sys_console_file(const sys_file& f) {
  return win_std_stream_of(handle_of(f));
}

// A named mutex per directory, owned by this thread until the process ends;
// the system releases it however the process ends. The name is the
// directory's path, or a hash of it when the path is too long for a name.
sys_dir_lock sys_lock_directory() {
  const std::wstring key = directory_key();
  if (key.empty()) return sys_dir_lock::unavailable;
  const std::wstring prefix = L"Local\\elemfit-directory:";
  std::wstring name = prefix + key;
  if (name.size() >= MAX_PATH) {
    // FNV-1a over the path's UTF-16 units.
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t c : key) {
      hash ^= static_cast<unsigned short>(c);
      hash *= 1099511628211ull;
    }
    wchar_t hex[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) {
      hex[i] = L"0123456789abcdef"[hash & 15];
    }
    hex[16] = L'\0';
    name = prefix + L"#" + std::to_wstring(key.size()) + L"-" + hex;
  }
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  if (m == nullptr) return sys_dir_lock::unavailable;
  switch (WaitForSingleObject(m, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      return sys_dir_lock::held;  // the handle stays open for the run
    case WAIT_TIMEOUT:
      CloseHandle(m);
      return sys_dir_lock::busy;
    default:
      CloseHandle(m);
      return sys_dir_lock::unavailable;
  }
}
