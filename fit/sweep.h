// A rod's resonant frequency from a VNA sweep (recio/touchstone.h), by one of
// three methods:
//   x0   the input reactance crosses from negative to positive (a rod fed
//        at a centre gap), interpolated linearly between the two points
//        around the crossing; the first crossing counts.
//   dip  the minimum of |S11| in dB (a rod coupled to a small loop), refined
//        by the parabola through the lowest point and its two neighbours.
//   s21  the peak of |S21| in dB (a rod between two loops), refined alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recio/touchstone.h"

enum class sweep_method { x0, dip, s21 };

// "x0", "dip", "s21"; false for any other word.
bool sweep_method_of(const std::string& word, sweep_method& m);
const char* sweep_method_name(sweep_method m);

// Steps coarser than this, and dips shallower than this, earn a warning.
inline constexpr double sweep_fine_step_mhz = 0.01;
inline constexpr double sweep_min_dip_db = 3.0;

struct sweep_result {
  double mhz = 0;  // the resonance
  sweep_method method = sweep_method::x0;
  double step_mhz = 0;  // the sweep's step around it: its resolution
  std::vector<std::string> warnings;
};

// One method alone. Returns the frequency (MHz) and sets step_mhz and, for
// dip, depth_db; or empty, with why set to the reason and line to the data
// line to blame (0 for none).
struct sweep_finding {
  double mhz = 0, step_mhz = 0, depth_db = 0;
  int crossings = 0;  // x0: how many negative-to-positive crossings
};
std::optional<sweep_finding> sweep_find(const touchstone_sweep& s,
                                        sweep_method m, std::string& why,
                                        long& line);

// The resonance by method m with its warnings: a coarse step, a shallow
// dip, several crossings, another method that applies and disagrees by
// more than the step. A sweep that shows no resonance, or shows it at its
// edge, is refused: touchstone_error naming the file (and line).
sweep_result sweep_resonance(const std::string& name, const touchstone_sweep& s,
                             sweep_method m);
