#include "recio/replace_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "recio/temp_write.h"
#include "recio/syserr-win32.h"

namespace {

std::string os_error(const char* what, const std::string& name, DWORD err) {
  return std::string(what) + " " + name + ": " + win_error_text(err);
}

}  // namespace

std::string replace_refusal(const char* name) {
  const std::wstring wname = win_name(name);
  const DWORD attr = GetFileAttributesW(wname.c_str());
  // Nothing there yet; or what is there cannot be looked at, and the
  // replacement itself will tell why it fails.
  if (attr == INVALID_FILE_ATTRIBUTES) return {};
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    return "cannot replace " + std::string(name) + ": Is a directory";
  }
  // A file with the read-only attribute keeps what it holds, as FIT.DAT
  // does; the rename would replace it.
  if (win_read_only(wname)) {
    return os_error("cannot write", name, ERROR_ACCESS_DENIED);
  }
  // Opened for its attributes only, which no other program's sharing
  // refuses and which never waits.
  HANDLE h =
      CreateFileW(wname.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string refused;
  static const char* const streams[] = {"standard input", "standard output",
                                        "standard error"};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    refused = "cannot replace " + std::string(name) + ": not a regular file";
  } else if (const int s = win_std_stream_of(h); s >= 0) {
    refused = "cannot replace " + std::string(name) + ": it is " + streams[s];
  }
  CloseHandle(h);
  return refused;
}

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
  const std::string refused = replace_refusal(name);
  if (!refused.empty()) return refused;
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
  if (h == INVALID_HANDLE_VALUE)
    return os_error("cannot create", tmp.path, err);
  tmp.kept = false;

  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  FILE* fp = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!fp) {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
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
