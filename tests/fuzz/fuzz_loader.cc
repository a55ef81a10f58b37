// The element table loader on an arbitrary ELEMENT.DAT, read through the
// program's own file units from a private scratch directory. The outcome,
// the element rows, the count and the diameter classes are held against a
// plain restatement of the table rules; the file itself must come out
// unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit.h"
#include "fit/state.h"
#include "recio/console.h"
#include "recio/stop.h"
#include "recio/units.h"
#include "tests/fuzz/reference.h"

namespace {

std::string console_out;

void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_loader: %s: [%.*s]\n", what, int(detail.size()),
               detail.data());
  std::abort();
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct outcome {
  int status = -1;    // -1: the loader returned
  std::string text;   // console: the whole message, or a diagnostic's prefix
  fit_state st;       // elem, dcls, nel
};

// The table rules, one record at a time.
void load_reference(std::string_view file, outcome& o) {
  fit_state& s = o.st;
  const auto refuse = [&](const char* msg) {
    o.status = exit_refused;
    o.text = std::string(msg) + "\r\n";
  };
  const std::vector<std::string> lines =
      ref::split_lines(file, false, false).lines;
  std::size_t next = 0;
  s.nel = 0;
  int icls = 10;
  for (;;) {
    s.nel += 1;
    if (s.nel > 10) return refuse("Too many elements in ELEMENT.DAT!");
    if (next == lines.size()) break;
    std::string line = lines[next++];
    line.resize(ref::line_limit, ' ');
    const std::string_view v(line);
    int32_t ielno = 0;
    if (ref::iw(v.substr(0, 2), ielno) != rd::ok) break;
    bool readable = true;
    for (int c = 1; c <= 3 && readable; ++c) {
      readable = ref::fwd(v.substr(2 + 10 * (c - 1), 10), 3,
                          s.elem(s.nel, c)) == rd::ok;
    }
    if (!readable || ielno == 0) break;
    const double r = s.elem(s.nel, col_diameter) + 0.5;
    if (!(r > -2147483649.0 && r < 2147483648.0)) {
      o.status = exit_fatal;
      o.text = "*ERR* KO-06 ";
      return;
    }
    const int kdia = int(r);
    if (kdia < 1 || kdia > 32) {
      return refuse("Element diameter out of range in ELEMENT.DAT!");
    }
    if (s.dcls(kdia) == 0) {
      s.dcls(kdia) = icls++;
      if (icls > 15) return refuse("TOO MANY ELEMENT DIAMETERS");
    }
    if (ielno != s.nel) {
      return refuse("Elements not in correct order in ELEMENT.DAT!");
    }
  }
  s.nel -= 1;
}

void write_file(std::string_view bytes) {
  const int fd = ::open("ELEMENT.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "cannot write ELEMENT.DAT");
  check(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()),
        "short write of ELEMENT.DAT");
  ::close(fd);
}

std::string read_file() {
  std::string s;
  const int fd = ::open("ELEMENT.DAT", O_RDONLY);
  check(fd >= 0, "ELEMENT.DAT is gone");
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
  ::close(fd);
  return s;
}

outcome want, got;
std::string scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch =
      (std::filesystem::temp_directory_path() / "fuzz_loader-XXXXXX").string();
  check(::mkdtemp(scratch.data()) != nullptr, "mkdtemp");
  check(::chdir(scratch.c_str()) == 0, "chdir");
  std::atexit(remove_scratch);
  con_set_output([](std::string_view s) { console_out.append(s); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  write_file(file);

  want = outcome{};
  load_reference(file, want);

  got = outcome{};
  fs = fit_state{};
  console_out.clear();
  try {
    loadel();
  } catch (const run_stop& s) {
    got.status = s.status;
  }
  reset_trace();
  close_all_units();
  got.st = fs;
  got.text = console_out;

  check(got.status == want.status, "outcome", file);
  if (want.status == exit_fatal) {
    check(got.text.rfind(want.text, 0) == 0, "diagnostic", got.text);
  } else {
    check(got.text == want.text, "console", got.text);
  }
  check(got.st.nel == want.st.nel, "nel", file);
  for (int i = 1; i <= 32; ++i)
    check(got.st.dcls(i) == want.st.dcls(i), "dcls", file);
  for (int n = 1; n <= 10; ++n)
    for (int c = 1; c <= 3; ++c)
      check(same(got.st.elem(n, c), want.st.elem(n, c)), "elem", file);
  if (got.status == -1) check(got.st.nel >= 0 && got.st.nel <= 9, "count");
  check(read_file() == file, "ELEMENT.DAT changed");
  return 0;
}
