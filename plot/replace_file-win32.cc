#include "plot/replace_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "plot/temp_write.h"
#include "recio/syserr-win32.h"

namespace {

std::string os_error(const char* what, const std::string& name, DWORD err) {
  return std::string(what) + " " + name + ": " + win_error_text(err);
}

}  // namespace

std::string replace_file(const char* name,
                         const std::function<std::string(FILE*)>& write) {
  // The temporary file goes again on every way out, memory exhaustion
  // included, unless it has become the file.
  struct temp_file {
    std::string path;
    bool kept = true;
    ~temp_file() {
      if (!kept) DeleteFileW(win_name(path).c_str());
    }
  };
  // A file with the read-only attribute keeps what it holds, as FIT.DAT
  // does; the rename below would replace it.
  if (win_read_only(win_name(name))) {
    return os_error("cannot write", name, ERROR_ACCESS_DENIED);
  }
  temp_file tmp;
  // A name no other run uses at the same time: the process id and a
  // counter, tried until one is free.
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = 0;
  for (unsigned n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
    tmp.path = std::string(name) + "." + std::to_string(GetCurrentProcessId()) +
               "-" + std::to_string(n) + ".tmp";
    h = CreateFileW(win_name(tmp.path).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    err = GetLastError();
    if (h == INVALID_HANDLE_VALUE && err != ERROR_FILE_EXISTS &&
        err != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return os_error("cannot create", tmp.path, err);
  tmp.kept = false;

  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  FILE* fp = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!fp) {
    if (fd >= 0) _close(fd); else CloseHandle(h);
    return "cannot write " + tmp.path;
  }
  const std::string failed = temp_write(fp, tmp.path.c_str(), write, nullptr);
  if (!failed.empty()) return failed;
  if (!MoveFileExW(win_name(tmp.path).c_str(), win_name(name).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    return os_error("cannot replace", name, GetLastError());
  }
  tmp.kept = true;
  return {};
}
