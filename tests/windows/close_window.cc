// Test helper for Windows: closes the chart's window the way its close
// button does, by sending WM_CLOSE to the chart's top-level window, whose
// title begins with "elemfit:" (the rest names elements and how to go on).
// Waits up to 30 seconds for it to appear.
//
// Usage: close_window.exe
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

BOOL CALLBACK find_chart(HWND w, LPARAM found) {
  wchar_t title[512];
  const int n = GetWindowTextW(w, title, 512);
  if (n >= 8 && std::wcsncmp(title, L"elemfit:", 8) == 0) {
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main() {
  for (int i = 0; i < 300; ++i) {
    HWND w = nullptr;
    EnumWindows(find_chart, reinterpret_cast<LPARAM>(&w));
    if (w) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      std::printf("closed\n");
      return 0;
    }
    Sleep(100);
  }
  std::fprintf(stderr, "close_window: no window of elemfit\n");
  return 1;
}
