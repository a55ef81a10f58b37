#include "recio/units.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "recio/lines.h"
#include "recio/stop.h"
#include "recio/syserr-win32.h"

namespace {

struct connection {
  std::string name;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool readonly = false;  // the read-only attribute is set
  DWORD locked = 0;       // another program holds the file against writing
  bool regular = false;   // only a disk file can have its length set
  LONGLONG pos = 0;       // where the next record is written
  DWORD read_error = 0;
  std::unique_ptr<line_reader> reader;
};

std::map<int, connection>& units() {
  static std::map<int, connection> u;
  return u;
}

[[noreturn]] void system_failure(const connection& c, const char* step,
                                 DWORD err) {
  fatal("IO-09", c.name, step, win_error_text(err));
}

connection& connected(int unit) {
  auto it = units().find(unit);
  if (it == units().end()) {
    fatal("IO-09", "unit not connected", "file access");
  }
  return it->second;
}

// The file names are fixed ASCII names in the working directory; the wide
// functions take them whatever characters the directory's path holds.
std::wstring wide(const char* name) {
  std::wstring w;
  for (const char* p = name; *p; ++p) {
    w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  return w;
}

HANDLE open_file(const std::wstring& name, DWORD access, DWORD creation) {
  return CreateFileW(name.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool seek(HANDLE h, LONGLONG to) {
  LARGE_INTEGER li;
  li.QuadPart = to;
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != 0;
}

// Cuts the file at offset to.
bool cut(HANDLE h, LONGLONG to) { return seek(h, to) && SetEndOfFile(h); }

// Writes bytes at the unit's position and cuts the file behind them. When
// the write fails, whatever part of the record reached the file is cut off
// again, so the file keeps the records written before.
void put(connection& c, const std::string& bytes) {
  if (c.locked != 0) system_failure(c, "write", c.locked);
  if (c.readonly) {
    fatal("IO-30", c.name, "write", "write to a file opened for reading only");
  }
  if (c.regular && !seek(c.h, c.pos)) {
    system_failure(c, "write", GetLastError());
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD step = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(c.h, bytes.data() + done, step, &n, nullptr) || n == 0) {
      DWORD err = GetLastError();
      if (err == ERROR_SUCCESS) err = ERROR_DISK_FULL;
      if (c.regular) (void)cut(c.h, c.pos);
      system_failure(c, "write", err);
    }
    done += n;
  }
  c.pos += static_cast<LONGLONG>(bytes.size());
  if (c.regular && !cut(c.h, c.pos)) {
    system_failure(c, "write", GetLastError());
  }
}

}  // namespace

void open_unit(int unit, const char* name) {
  close_unit(unit);
  connection c;
  c.name = name;
  const std::wstring wname = wide(name);
  // The read-only attribute forbids writing. It is looked at here rather
  // than left to the open, which does not refuse everyone (an administrator
  // under some systems) the right to write.
  const DWORD attr = GetFileAttributesW(wname.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) &&
      !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    c.readonly = true;
    c.h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
  } else {
    c.h = open_file(wname, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (c.h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
        // Another program (a spreadsheet showing the file, say) lets others
        // read the file but not write it: it can still be read, and a write
        // fails with what the system said.
        c.h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
        c.locked = err;
      } else if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) {
        c.h = open_file(wname, GENERIC_READ, OPEN_EXISTING);
        c.readonly = true;
      }
      if (c.h == INVALID_HANDLE_VALUE) SetLastError(err);
    }
  }
  if (c.h == INVALID_HANDLE_VALUE) system_failure(c, "open", GetLastError());
  c.regular = GetFileType(c.h) == FILE_TYPE_DISK;
  HANDLE h = c.h;
  c.reader = std::make_unique<line_reader>(
      [h, unit](char* buf, std::size_t size) -> ssize_t {
        DWORD got = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        if (ReadFile(h, buf, want, &got, nullptr)) {
          return static_cast<ssize_t>(got);
        }
        const DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
        units()[unit].read_error = err;
        errno = EIO;
        return -1;
      });
  units()[unit] = std::move(c);
}

void close_unit(int unit) {
  auto it = units().find(unit);
  if (it == units().end()) return;
  CloseHandle(it->second.h);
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
  system_failure(c, "read", c.read_error);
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
