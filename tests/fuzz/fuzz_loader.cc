// The element table loader on an arbitrary ELEMENT.DAT, read through the
// program's own file units from a private scratch directory. The outcome,
// the element rows, the count and the diameter classes are held against the
// restatement of the table rules in tests/reference/loader.h; the file
// itself must come out unchanged.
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
#include "state/state.h"
#include "recio/console.h"
#include "recio/stop.h"
#include "recio/units.h"
#include "tests/reference/loader.h"

namespace {

// Gathers all console output through the hook set in LLVMFuzzerInitialize; it is cleared before
// each load, so it holds only that run's text.
std::string console_out;

void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_loader: %s: [%.*s]\n", what, int(detail.size()),
               detail.data());
  std::abort();
}

// Bitwise comparison, so two NaNs with the same bits count as equal and 0.0 differs from -0.0.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

ref::load_outcome want, got;
std::string scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

// Each fuzzing process works inside its own mkdtemp directory; the chdir makes the relative
// ELEMENT.DAT path land there, and atexit removes the directory.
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

  want = ref::load_outcome{};
  ref::load(file, want);

  got = ref::load_outcome{};
  // Resets the shared state so values from an earlier input cannot pass for this one's.
  fs = fit_state{};
  console_out.clear();
  // The loader stops by throwing run_stop; a load that ends normally keeps got.status at
  // load_outcome's starting value, which the count check further down takes as -1.
  try {
    loadel();
  } catch (const run_stop& s) {
    got.status = s.status;
  }
  // Clears the trace and closes the file units so the next input starts with none open.
  reset_trace();
  close_all_units();
  got.st = fs;
  got.text = console_out;

  check(got.status == want.status, "outcome", file);
  if (want.status == exit_fatal) {
    // On a fatal stop only the diagnostic's opening must match, as a prefix found at position 0.
    check(got.text.rfind(want.text, 0) == 0, "diagnostic", got.text);
  } else {
    check(got.text == want.text, "console", got.text);
  }
  check(got.st.nel == want.st.nel, "nel", file);
  // Compares every class 1..32 and rows 1..10, one more than a table may hold, so stray writes
  // also show.
  for (int i = 1; i <= 32; ++i)
    check(got.st.dcls(i) == want.st.dcls(i), "dcls", file);
  for (int n = 1; n <= 10; ++n)
    for (int c = 1; c <= 3; ++c)
      check(same(got.st.elem(n, c), want.st.elem(n, c)), "elem", file);
  if (got.status == -1) check(got.st.nel >= 0 && got.st.nel <= 9, "count");
  // The loader must only read the file.
  check(read_file() == file, "ELEMENT.DAT changed");
  return 0;
}
