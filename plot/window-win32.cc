#include "plot/window.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024;
constexpr int height = 768;
constexpr wchar_t class_name[] = L"elemfit chart";

bool enabled = true;
HWND window = nullptr;
bool answered = false;  // Enter pressed in the window, or the window closed

// The picture as a top-down 8-bit device-independent bitmap with the
// 16-colour palette.
struct picture_info {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};
picture_info info;
std::vector<uint8_t> picture;

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!picture.empty()) {
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, picture.data(),
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client area
    case WM_KEYDOWN:
      if (wp == VK_RETURN) answered = true;
      return 0;
    case WM_CLOSE:
      // Closing answers the wait; the window goes when the chart is left.
      answered = true;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

bool win_open(const uint8_t* pixels, const uint8_t (*palette)[3],
              const char* title) {
  if (window) return true;
  if (!enabled) return false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = class_name;
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  // The client area is the chart's 1024 x 768 pixels; the window is not
  // resized, so every pixel shows as it is.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, FALSE, 0);

  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down rows
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 16;
  for (int i = 0; i < 16; ++i) {
    info.colours[i].rgbRed = palette[i][0];
    info.colours[i].rgbGreen = palette[i][1];
    info.colours[i].rgbBlue = palette[i][2];
  }
  picture.assign(pixels, pixels + std::size_t(width) * height);

  answered = false;
  // The title is ASCII, so each character widens as it is.
  const std::wstring wide(title, title + std::strlen(title));
  window = CreateWindowExW(0, class_name, wide.c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, instance, nullptr);
  if (!window) {
    picture.clear();
    return false;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  return true;
}

bool win_is_open() { return window != nullptr; }

bool win_pump() {
  if (!window) return false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return answered;
}

void win_close() {
  if (!window) return;
  DestroyWindow(window);
  window = nullptr;
  picture.clear();
  // Let the window's last messages go by.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void win_enable(bool on) { enabled = on; }
