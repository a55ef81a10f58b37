// The importer on arbitrary rows: either it refuses them, or the
// ELEMENT.DAT it makes of them is read back by the program's own loader, in
// a private scratch directory, to exactly the rows' values. A frequency
// cell that names a sweep gets a resonance made up from the name.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "fit/fit.h"
#include "fit/import_rows.h"
#include "recio/console.h"
#include "recio/stop.h"
#include "recio/units.h"
#include "state/state.h"

namespace {

std::string console_out;

void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_import: %s: [%.*s]\n", what, int(detail.size()),
               detail.data());
  std::abort();
}

void write_file(std::string_view bytes) {
  const int fd = ::open("ELEMENT.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "cannot write ELEMENT.DAT");
  check(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()),
        "short write of ELEMENT.DAT");
  ::close(fd);
}

// A resonance from the sweep's name: its length and first byte, so that
// some are refused, some rounded and some exact.
std::string sweep(const std::string& path, sweep_resonance& r) {
  if (path.size() % 7 == 0) return "no option line";
  r.mhz = double(path.size()) * 13.0001 + double(uint8_t(path[0])) / 16;
  if (path.size() % 5 == 0) r.warnings.push_back("a warning");
  return {};
}

std::string scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch =
      (std::filesystem::temp_directory_path() / "fuzz_import-XXXXXX").string();
  check(::mkdtemp(scratch.data()) != nullptr, "mkdtemp");
  check(::chdir(scratch.c_str()) == 0, "chdir");
  std::atexit(remove_scratch);
  con_set_output([](std::string_view s) { console_out.append(s); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  import_table t;
  const std::string why = import_rows(text, "sweeps/", sweep, t);
  if (!why.empty()) {
    check(t.rows.size() < 10, "refused after ten rows", text);
    return 0;
  }
  const std::string file = import_file(t);
  check(!t.rows.empty() && t.rows.size() <= 9, "row count", text);
  check(file.size() == t.rows.size() * 34 + 4, "record lengths", file);
  write_file(file);

  fs = fit_state{};
  console_out.clear();
  int status = -1;
  try {
    loadel();
  } catch (const run_stop& s) {
    status = s.status;
  }
  reset_trace();
  close_all_units();
  check(status == -1, "the loader refused the table", file);
  check(console_out.empty(), "the loader wrote", console_out);
  check(fs.nel == int(t.rows.size()), "nel", file);
  for (int i = 1; i <= fs.nel; ++i) {
    const import_row& r = t.rows[std::size_t(i - 1)];
    check(r.number == i, "number", file);
    check(fs.elem(i, col_diameter) == double(r.diameter) / 1000, "diameter",
          file);
    check(fs.elem(i, col_length) == double(r.length) / 1000, "length", file);
    check(fs.elem(i, col_frequency) == double(r.frequency) / 1000, "frequency",
          file);
    check(r.diameter > 0 && r.length > 0 && r.frequency > 0, "above zero",
          file);
  }
  return 0;
}
