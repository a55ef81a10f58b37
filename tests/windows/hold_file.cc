// Test helper for Windows: holds a file open the way a spreadsheet holds a
// document it shows, letting others read it but not write it, until its
// standard input ends. Prints "held" once the file is open.
//
// Usage: hold_file.exe NAME
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_file NAME\n");
    return 2;
  }
  HANDLE h =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1],
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buf[256];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got,
                  nullptr) &&
         got > 0) {
  }
  CloseHandle(h);
  return 0;
}
