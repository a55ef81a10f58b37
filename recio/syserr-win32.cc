#include "recio/syserr-win32.h"

#include <cstdio>

const char* win_error_text(DWORD err) {
  static char text[256];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_MAX_WIDTH_MASK;
  DWORD n = FormatMessageA(flags, nullptr, err,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                           sizeof text, nullptr);
  if (n == 0) n = FormatMessageA(flags, nullptr, err, 0, text, sizeof text, nullptr);
  if (n == 0) {
    std::snprintf(text, sizeof text, "Windows error %lu",
                  static_cast<unsigned long>(err));
    return text;
  }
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
    w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return w;
}

bool win_read_only(const std::wstring& name) {
  const DWORD attr = GetFileAttributesW(name.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) &&
         !(attr & FILE_ATTRIBUTE_DIRECTORY);
}
