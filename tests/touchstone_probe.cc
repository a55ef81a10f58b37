// What the Touchstone reader and the resonance finder make of files, for the
// script tests that hold them against references:
//   touchstone_probe dump FILE             ports, reference, then a line per
//                                          frequency: Hz, S11 (re im), S21
//   touchstone_probe find METHOD FILE      the resonance in MHz and the step,
//                                          to every digit
//   touchstone_probe command ARGS...       elemfit --resonance ARGS...
// Numbers are the shortest text that reads back as the same double.
#include <cstdio>
#include <cstring>
#include <string>

#include "fit/resonance_cmd.h"
#include "fit/sweep.h"
#include "recio/numconv.h"
#include "recio/touchstone.h"

namespace {

std::string num(double x) {
  char buf[64];
  const auto r = format_shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "command") == 0)
    return resonance_command(argc - 2, argv + 2);
  try {
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
      const touchstone_sweep s = touchstone_read(argv[2]);
      std::printf("%d %s\n", s.ports, num(s.reference).c_str());
      for (std::size_t i = 0; i < s.hz.size(); ++i) {
        std::printf("%s %s %s", num(s.hz[i]).c_str(),
                    num(s.s11[i].real()).c_str(), num(s.s11[i].imag()).c_str());
        if (s.ports == 2)
          std::printf(" %s %s", num(s.s21[i].real()).c_str(),
                      num(s.s21[i].imag()).c_str());
        std::printf("\n");
      }
      return 0;
    }
    sweep_method m;
    if (argc == 4 && std::strcmp(argv[1], "find") == 0 &&
        sweep_method_of(argv[2], m)) {
      const sweep_result r =
          sweep_resonance(argv[3], touchstone_read(argv[3]), m);
      std::printf("%s %s\n", num(r.mhz).c_str(), num(r.step_mhz).c_str());
      return 0;
    }
  } catch (const touchstone_error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::fprintf(stderr,
               "usage: touchstone_probe dump|find METHOD|command ...\n");
  return 2;
}
