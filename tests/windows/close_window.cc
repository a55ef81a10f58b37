// Test helper for Windows: closes the chart's window the way its close
// button does, by sending WM_CLOSE to the chart's top-level window, whose
// title begins with "elemfit:". Waits up to 30 seconds for it to appear.
//
// Usage: close_window.exe
#include <windows.h>

#include <cstdio>

int main() {
  for (int i = 0; i < 300; ++i) {
    if (HWND w = FindWindowW(
            nullptr, L"elemfit: press Enter here or in the terminal to go on")) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      std::printf("closed\n");
      return 0;
    }
    Sleep(100);
  }
  std::fprintf(stderr, "close_window: no window of elemfit\n");
  return 1;
}
