// Test helper for Windows: closes the chart's window the way its close
// button does, by sending WM_CLOSE to the top-level window titled
// "elemfit". Waits up to 30 seconds for the window to appear.
//
// Usage: close_window.exe
#include <windows.h>

#include <cstdio>

int main() {
  for (int i = 0; i < 300; ++i) {
    if (HWND w = FindWindowW(nullptr, L"elemfit")) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      std::printf("closed\n");
      return 0;
    }
    Sleep(100);
  }
  std::fprintf(stderr, "close_window: no window titled elemfit\n");
  return 1;
}
