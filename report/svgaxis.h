// An axis of FIT.SVG: the range it shows and its round ticks, 1, 2 or 5
// times a power of ten apart, each labelled in at most six characters.
#pragma once

#include <string>
#include <vector>

struct axis {
  double lo = 0, hi = 1;
  struct tick {
    double value;
    std::string text;  // with the ASCII '-'
  };
  std::vector<tick> ticks;

  // Where value v lies between p0 (at lo) and p1 (at hi); finite for every
  // v, an infinity or nan included.
  double at(double v, double p0, double p1) const;
};

// The longest tick label, in characters.
inline constexpr int tick_chars = 6;

// The axis that covers every finite value of vals with a margin; a range
// that is a single value gets a width around it, no value at all the range
// empty_lo to empty_hi. Ticks are about six intervals apart, written in
// plain decimals, or as 2.5e12 where plain decimals would need more than
// tick_chars characters, the interval growing where even that is too long.
axis make_axis(std::vector<double> vals, double empty_lo, double empty_hi);
