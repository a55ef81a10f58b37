// A stand-in for a headless run of the sample that makes only the run's
// system calls and touches a raster as large as the chart's, computing
// nothing: what is left of a run's cost when its own computing is taken
// away. Linux only; built by hand, not by CMake:
//   g++ -O2 -o syscall_standin bench/syscall_standin.cc
// Arguments leave parts out: no-raster, no-files (FIT.PNG, FIT.SVG and
// FIT.JSON), no-records (FIT.DAT); drawn-rows touches the raster as elemfit
// does now instead (zero-initialised, only the rows drawn on written and
// read back); --version prints a line and ends, the
// cost of starting the process. Run it like elemfit, in a directory with
// ELEMENT.DAT, answers on standard input.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// As the chart's state: the raster beside non-zero members, so that it is a
// copy in the program file, paid for a page at a time.
struct surface {
  unsigned char px[1024 * 768]{};
  int colour = 15;
};
surface s;

// As elemfit's raster now: apart from the state, zero-initialised, so
// that only the pages drawn on are allocated.
unsigned char px_apart[1024 * 768];

void line(const char* t) {
  iovec v[2] = {{const_cast<char*>(t), std::strlen(t)},
                {const_cast<char*>("\r\n"), 2}};
  (void)writev(1, v, 2);
}

// A file written in place record by record, each write and the cut behind
// it with the signals held, as elemfit writes PARNEW.DAT and FIT.DAT.
void record_file(const char* name, int records, std::size_t len) {
  int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct stat st;
  fstat(fd, &st);
  fstat(fd, &st);
  for (int k = 0; k <= 2; ++k) fstat(k, &st);
  char buf[256];
  std::memset(buf, 'x', sizeof buf);
  sigset_t all, old;
  sigfillset(&all);
  for (int r = 0; r < records; ++r) {
    sigprocmask(SIG_BLOCK, &all, &old);
    (void)pwrite(fd, buf, len, off_t(std::size_t(r) * len));
    (void)ftruncate(fd, off_t(std::size_t(r + 1) * len));
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  close(fd);
}

// A file made under a temporary name, given its mode and renamed over the
// old one, as elemfit writes FIT.PNG, FIT.SVG and FIT.JSON.
void whole_file(const char* name, std::size_t size) {
  struct stat st;
  lstat(name, &st);
  stat(name, &st);
  std::string tmp = std::string(name) + ".XXXXXX";
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const int fd = mkstemp(tmp.data());
  const mode_t m = umask(0);
  umask(m);
  fchmod(fd, 0666 & ~m);
  FILE* f = fdopen(fd, "w");
  const std::string data(size, 'y');
  std::fwrite(data.data(), 1, size, f);
  std::fclose(f);
  std::rename(tmp.c_str(), name);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool raster = true, files = true, records = true, drawn_rows = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--version") {
      std::cout << "stand-in " << std::sqrt(double(argc)) << "\n";
      return 0;
    }
    raster = raster && a != "no-raster";
    files = files && a != "no-files";
    records = records && a != "no-records";
    drawn_rows = drawn_rows || a == "drawn-rows";
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  flock(dir, LOCK_EX | LOCK_NB);
  struct stat st;
  stat("ELEMENT.DAT", &st);
  const int fd = open("ELEMENT.DAT", O_RDWR | O_CLOEXEC);
  fstat(fd, &st);
  char buf[16384];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
  for (int i = 0; i < 16; ++i)
    line("   1    4.11633602995579  0.1000000000000");
  record_file("PARNEW.DAT", 1, 168);
  line("PRESS ENTER");
  (void)read(0, buf, sizeof buf);
  if (records) record_file("FIT.DAT", 9, 34);
  unsigned any = 0;
  if (raster && drawn_rows) {
    // The sample's chart: about a hundred rows drawn on, on 25 pages.
    for (int y = 30; y < 768; y += 30) {
      for (int k = 0; k < 4; ++k) {
        unsigned char* row = px_apart + (y + k) * 1024;
        row[y] = 1;
        for (int x = 0; x < 1024; ++x) any |= row[x];
      }
    }
  } else if (raster) {
    for (std::size_t i = 0; i < sizeof s.px; i += 4096) s.px[i] = 1;
    for (unsigned char p : s.px) any |= p;
  }
  if (files) {
    whole_file("FIT.PNG", 998 + (any & 1));
    whole_file("FIT.SVG", 9715);
    whole_file("FIT.JSON", 3503);
  }
  line("RMS ERROR=   0.1927 MHz");
  return 0;
}
