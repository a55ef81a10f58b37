// Generated element tables for the outlier rule's calibration
// (tools/calibrate-outliers.cc) and its unit test: p1 uniform in +-0.05 m
// under the starting p2 and p3; one to five diameters, uniform in 3-20 mm;
// lengths uniform in 300-3000 mm; Gaussian scatter whose standard deviation
// is log-uniform in 0.01-1 MHz; every value written to three decimals, as
// in ELEMENT.DAT. An error is a multiple of the scatter added to one
// frequency before it is written. Own generators, so that every build
// draws the same tables from a seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "state/resonance.h"
#include "stats/robustfit.h"

namespace outlier_tables {

// splitmix64: a small generator with the same stream everywhere.
struct rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int k) { return int(next() % std::uint64_t(k)); }
  double normal() {  // Box-Muller
    double u = uniform();
    while (u <= 0) u = uniform();
    return std::sqrt(-2.0 * std::log(u)) *
           std::cos(6.283185307179586 * uniform());
  }
};

inline double written(double x) { return std::round(x * 1000.0) / 1000.0; }

struct table {
  p1_table t;
  double sigma = 0;          // the scatter, MHz
  std::vector<int> planted;  // rows (0-based) given an error
};

// A table of n elements; errors multiples of sigma (each of random sign)
// added to as many distinct random rows. Made under the model given, with
// its held parameters.
inline table make_table(rng& g, int n, int errors = 0, double size = 20.0,
                        model_kind model = model_kind::empirical) {
  table tb;
  tb.t.model = model;
  tb.t.p2 = model_held(model).p2;
  tb.t.p3 = model_held(model).p3;
  const double p1 = g.uniform(-0.05, 0.05);
  std::vector<double> diameters(std::size_t(1 + g.below(5)));
  for (double& d : diameters) d = written(g.uniform(3, 20));
  tb.sigma = std::pow(10.0, g.uniform(-2, 0));
  std::vector<double> shift(std::size_t(n), 0.0);
  while (int(tb.planted.size()) < errors) {
    const int k = g.below(n);
    if (std::find(tb.planted.begin(), tb.planted.end(), k) !=
        tb.planted.end()) {
      continue;
    }
    tb.planted.push_back(k);
    shift[std::size_t(k)] = (g.below(2) ? size : -size) * tb.sigma;
  }
  for (int i = 0; i < n; ++i) {
    const double d = diameters[std::size_t(g.below(int(diameters.size())))];
    const double l = written(g.uniform(300, 3000));
    const double length = l * mm_to_m, diameter = d * mm_to_m;
    const double f =
        resonance<plain_ops>(model, length, diameter, p1, tb.t.p2, tb.t.p3);
    tb.t.length.push_back(length);
    tb.t.diameter.push_back(diameter);
    tb.t.measured.push_back(
        written(f + tb.sigma * g.normal() + shift[std::size_t(i)]));
  }
  return tb;
}

// The largest score in size of a table, 0 where the rule has none.
inline double largest_score(const robust_outcome& r) {
  double m = 0;
  for (const auto& z : r.score) {
    if (z) m = std::max(m, std::fabs(*z));
  }
  return m;
}

}  // namespace outlier_tables
