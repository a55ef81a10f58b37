// The Touchstone reader and the resonance finder on arbitrary bytes, read as
// a one-port and as a two-port file. A refusal must name the file; a sweep
// that is read must hold together (strictly increasing frequencies, one S11
// each, S21 for two ports, a positive reference); a resonance that is found
// must lie inside the sweep, with a positive step.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fit/sweep.h"
#include "recio/touchstone.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_touchstone: %s\n", what);
  std::abort();
}

void one(const std::string& name, std::string_view bytes) {
  touchstone_sweep s;
  try {
    s = touchstone_parse(name, bytes);
  } catch (const touchstone_error& e) {
    check(std::string_view(e.what()).rfind(name + ": ", 0) == 0,
          "a refusal that does not name the file");
    return;
  }
  check(s.ports == touchstone_ports_of(name), "port count");
  check(!s.hz.empty(), "a sweep without data");
  check(s.s11.size() == s.hz.size() && s.line.size() == s.hz.size(),
        "one S11 and line per frequency");
  check(s.s21.size() == (s.ports == 2 ? s.hz.size() : 0), "S21 per frequency");
  check(s.reference > 0 && std::isfinite(s.reference), "reference");
  for (std::size_t i = 0; i < s.hz.size(); ++i) {
    check(std::isfinite(s.hz[i]) && s.hz[i] >= 0, "frequency");
    check(i == 0 || s.hz[i] > s.hz[i - 1], "frequencies not increasing");
    check(i == 0 || s.line[i] > s.line[i - 1], "lines not increasing");
  }
  for (auto m : {sweep_method::x0, sweep_method::dip, sweep_method::s21}) {
    try {
      const sweep_result r = sweep_resonance(name, s, m);
      check(r.mhz >= s.hz.front() / 1e6 - 1e-9 * s.hz.back() / 1e6 &&
                r.mhz <= s.hz.back() / 1e6 * (1 + 1e-9),
            "a resonance outside the sweep");
      check(r.step_mhz > 0, "step");
    } catch (const touchstone_error& e) {
      check(std::string_view(e.what()).rfind(name + ": ", 0) == 0,
            "a sweep's refusal that does not name the file");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(bytes), size);
  one("rod.s1p", file);
  one("rod.s2p", file);
  return 0;
}
