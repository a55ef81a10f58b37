// Lines and fixed-column fields from arbitrary bytes: the line reader in
// file and console mode, the (I2,3F10.3) record of ELEMENT.DAT, long Iw and
// Fw.d fields, and the Enter wait under (F1.1). Each result is held against
// the plain restatement in tests/reference/fields.h.
//
// Input: one control byte, then the stream. Control bits 0-5 give the size
// of the pieces the source hands out (1 to 64 bytes; bit 6 set: as much as
// asked), bit 7 makes the source fail with EIO after the last byte.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recio/console.h"
#include "recio/infield.h"
#include "recio/lines.h"
#include "recio/stop.h"
#include "tests/reference/fields.h"

namespace {

std::string console_out;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz_lines: %s: [%.*s]\n", what, int(detail.size()),
               detail.data());
  std::abort();
}

void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void compare_lines(std::string_view data, std::size_t piece, bool fails,
                   bool console) {
  std::size_t pos = 0;
  line_reader r([&](char* buf, std::size_t size) -> ssize_t {
    if (pos == data.size() && fails) {
      errno = EIO;
      return -1;
    }
    std::size_t n = std::min({size, piece, data.size() - pos});
    std::memcpy(buf, data.data() + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  });
  const ref::split_result want = ref::split_lines(data, console, fails);
  std::string line;
  std::size_t k = 0;
  for (;; ++k) {
    const line_reader::got g = r.next(line, console);
    if (g != line_reader::got::line) {
      check(k == want.lines.size(), "line count");
      if (want.ended) {
        check(g == line_reader::got::end, "end expected");
      } else {
        check(g == line_reader::got::failure && errno == EIO,
              "failure expected");
      }
      // The end and a failure stay.
      check(r.next(line, console) == g, "end not sticky");
      check(r.ready(), "not ready at the end");
      return;
    }
    check(k < want.lines.size(), "extra line", line);
    check(line == want.lines[k], "line differs", line);
  }
}

void compare_element_record(const std::string& line) {
  // (I2,3F10.3), as the loader reads it.
  std::string padded = line.substr(0, record_len);
  padded.resize(record_len, ' ');
  in_record rec(line);
  int32_t n = -7, wn = -7;
  rd got = rec.iw(2, n);
  rd want = ref::iw(std::string_view(padded).substr(0, 2), wn);
  check(got == want, "I2 outcome", line);
  if (got != rd::ok) return;
  check(n == wn, "I2 value", line);
  for (int c = 0; c < 3; ++c) {
    double v = -7.0, wv = -7.0;
    got = rec.fwd(10, 3, v);
    want = ref::fwd(std::string_view(padded).substr(2 + 10 * c, 10), 3, wv);
    check(got == want, "F10.3 outcome", line);
    check(same(v, wv), "F10.3 value", line);
    if (got != rd::ok) return;
  }
}

void compare_long_fields(const std::string& line) {
  const int d = int(line.size() % 23);
  double v = -7.0, wv = -7.0;
  check(read_fwd(line, d, v) == ref::fwd(line, d, wv), "long Fw.d outcome",
        line);
  check(same(v, wv), "long Fw.d value", line);
  int32_t n = -7, wn = -7;
  check(read_iw(line, n) == ref::iw(line, wn), "long Iw outcome", line);
  check(n == wn, "long Iw value", line);
}

void compare_wait_answer(const std::string& line) {
  console_out.clear();
  bool accepted = true;
  try {
    con_wait_answer(line);
  } catch (const run_stop& s) {
    accepted = false;
    check(s.status == exit_fatal, "wait status");
    check(console_out.rfind("*ERR* IO-07 ", 0) == 0, "wait diagnostic",
          console_out);
  }
  reset_trace();
  check(accepted == ref::wait_accepts(line), "wait answer", line);
}

// The keyboard: Enter waits one after another until the run stops.
void compare_keyboard(std::string_view data) {
  const ref::split_result want = ref::split_lines(data, true, false);
  std::size_t waits = 0;
  const char* code = "*ERR* IO-09 ";
  for (const std::string& l : want.lines) {
    if (!ref::wait_accepts(l)) {
      code = "*ERR* IO-07 ";
      break;
    }
    ++waits;
  }
  con_set_input(std::string(data));
  console_out.clear();
  std::size_t done = 0;
  try {
    for (;; ++done) {
      check(done <= want.lines.size(), "keyboard never ends");
      con_wait();
    }
  } catch (const run_stop& s) {
    check(s.status == exit_fatal, "keyboard status");
  }
  reset_trace();
  check(done == waits, "waits taken");
  check(console_out.rfind(code, 0) == 0, "keyboard diagnostic", console_out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  con_set_output([](std::string_view s) { console_out.append(s); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = bytes[0];
  const std::string_view data(reinterpret_cast<const char*>(bytes) + 1,
                              size - 1);
  const std::size_t piece = control & 64 ? 1 << 20 : 1 + (control & 63);
  const bool fails = control & 128;

  compare_lines(data, piece, fails, false);
  compare_lines(data, piece, fails, true);

  for (const std::string& line : ref::split_lines(data, false, false).lines) {
    compare_element_record(line);
    compare_long_fields(line);
    compare_wait_answer(line);
  }
  compare_keyboard(data);
  return 0;
}
