/*
 * Turns Windows error codes into short printable text for diagnostics, widens the program's ASCII
 * file names for the wide-character API, checks the read-only attribute, and tells whether an open
 * handle is the same disk file as a standard stream. win_std_stream_of takes the handle's identity
 * once, then compares it with each standard handle's identity in turn.
 */
#include "recio/syserr-win32.h"

#include <cstdio>
#include <cstring>

const char* win_error_text(DWORD err) {
  static char text[256];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // English text is asked for first; when the system has none, language 0 lets it choose its
  // default.
  DWORD n = FormatMessageA(flags, nullptr, err,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                           sizeof text, nullptr);
  if (n == 0)
    n = FormatMessageA(flags, nullptr, err, 0, text, sizeof text, nullptr);
  if (n == 0) {
    std::snprintf(text, sizeof text, "Windows error %lu",
                  static_cast<unsigned long>(err));
    return text;
  }
  // Trailing spaces, periods and line ends are trimmed, so a message ending ".\r\n" loses all
  // three.
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '.' ||
                   text[n - 1] == '\r' || text[n - 1] == '\n')) {
    --n;
  }
  text[n] = '\0';
  for (DWORD i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7e) text[i] = '?';
  }
  return text;
}

std::wstring win_name(std::string_view name) {
  std::wstring w;
  for (char c : name) {
    // Each byte becomes one UTF-16 unit of the same value, which matches only for ASCII names.
    w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return w;
}

bool win_read_only(const std::wstring& name) {
  const DWORD attr = GetFileAttributesW(name.c_str());
  // A missing file gives INVALID_FILE_ATTRIBUTES and so counts as not read-only.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) &&
         !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The identity of an open disk file: its volume and its number there.
bool identity(HANDLE h, FILE_ID_INFO& id) {
  // A console or pipe handle is no disk file, so it has no identity and never matches.
  return GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) != 0;
}

// Whether two identities are one file. A volume number of 0 is unknown
// (Wine gives it so for a handle inherited from a POSIX descriptor); the
// file's number then decides alone.
bool same_file(const FILE_ID_INFO& a, const FILE_ID_INFO& b) {
  if (a.VolumeSerialNumber != 0 && b.VolumeSerialNumber != 0 &&
      a.VolumeSerialNumber != b.VolumeSerialNumber) {
    return false;
  }
  return std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0;
}

}  // namespace

int win_std_stream_of(HANDLE h) {
  FILE_ID_INFO file;
  if (!identity(h, file)) return -1;
  static const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                  STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    const HANDLE sh = GetStdHandle(streams[i]);
    FILE_ID_INFO std_file;
    // Null or invalid standard handles are skipped; the first match wins, in the order input,
    // output, error.
    if (sh != nullptr && sh != INVALID_HANDLE_VALUE && identity(sh, std_file) &&
        same_file(std_file, file)) {
      return i;
    }
  }
  return -1;
}
