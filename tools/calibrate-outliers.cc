// Derives the outlier rule's cutoffs (stats/robustfit.cc) by simulation and
// measures the rule on generated tables (tests/outlier_tables.h).
//
//   build/tests/calibrate_outliers [TABLES] [SEED]
//
// For n = 3..9 the cutoff is the 95th percentile of the largest score of
// TABLES clean tables (default 400000), so that a clean table is flagged in
// 5 % of cases. With these cutoffs, on fresh tables (a quarter as many for
// each line), it prints the share of clean tables with any flag, of tables
// with one error of 20 scatters whose element is flagged, and of tables with
// two such errors (each of random sign) where both are; and for n = 3 and 4
// the error, in scatters, flagged in half and in nine of ten tables. Last
// come the constants to paste. The rule's scores do not depend on the
// cutoffs, so the compiled ones play no part here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stats/robustfit.h"
#include "tests/outlier_tables.h"

using namespace outlier_tables;

namespace {

double cutoff_for(int n, long tables, std::uint64_t seed) {
  rng g{seed};
  std::vector<double> largest;
  largest.reserve(std::size_t(tables));
  for (long k = 0; k < tables; ++k) {
    largest.push_back(largest_score(robust_outliers(make_table(g, n).t)));
  }
  std::sort(largest.begin(), largest.end());
  return largest[std::size_t(double(tables) * 0.95)];
}

// The share of tables with `errors` errors of the size whose planted rows
// are all flagged (with no error: whose rows are none flagged, as a share
// of tables with a flag).
double rate(int n, int errors, double size, double cutoff, long tables,
            std::uint64_t seed) {
  rng g{seed};
  long hits = 0;
  for (long k = 0; k < tables; ++k) {
    const table tb = make_table(g, n, errors, size);
    const robust_outcome r = robust_outliers(tb.t);
    if (errors == 0) {
      hits += largest_score(r) > cutoff;
      continue;
    }
    bool all = true;
    for (int i : tb.planted) {
      const auto& z = r.score[std::size_t(i)];
      all = all && z && std::fabs(*z) > cutoff;
    }
    hits += all;
  }
  return double(hits) / double(tables);
}

// The error size flagged in the given share of tables, by bisection on a
// logarithmic scale with the same tables at every size.
double detectable(int n, double share, double cutoff, long tables,
                  std::uint64_t seed) {
  double lo = 1, hi = 10000;
  for (int i = 0; i < 40; ++i) {
    const double mid = std::sqrt(lo * hi);
    if (rate(n, 1, mid, cutoff, tables, seed) < share) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::sqrt(lo * hi);
}

}  // namespace

int main(int argc, char** argv) {
  const long tables = argc > 1 ? std::atol(argv[1]) : 400000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const long check = std::max(1L, tables / 4);
  double cut[10] = {}, det50[5] = {};
  std::printf("%2s %10s %8s %8s %8s %8s %10s %10s\n", "n", "cutoff", "clean",
              "one", "two", "one 10s", "half at", "0.9 at");
  for (int n = 3; n <= 9; ++n) {
    cut[n] = cutoff_for(n, tables, seed + std::uint64_t(n));
    const std::uint64_t s = seed * 1000 + std::uint64_t(n) * 10;
    const double clean = rate(n, 0, 0, cut[n], check, s + 1);
    const double one = rate(n, 1, 20, cut[n], check, s + 2);
    const double two = n >= 4 ? rate(n, 2, 20, cut[n], check, s + 3) : NAN;
    const double ten = rate(n, 1, 10, cut[n], check, s + 4);
    double h = NAN, h9 = NAN;
    if (n <= 4) {
      h = det50[n] = detectable(n, 0.5, cut[n], check / 10, s + 5);
      h9 = detectable(n, 0.9, cut[n], check / 10, s + 5);
    }
    std::printf("%2d %10.4f %8.4f %8.4f %8.4f %8.4f %10.2f %10.2f\n", n, cut[n],
                clean, one, two, ten, h, h9);
    std::fflush(stdout);
  }
  std::printf("\nconstexpr double cutoff_table[] = {\n   ");
  for (int n = 3; n <= 9; ++n) std::printf(" %.3f,", cut[n]);
  std::printf("\n};\nconstexpr double detectable_table[] = {%.1f, %.1f};\n",
              det50[3], det50[4]);
  return 0;
}
