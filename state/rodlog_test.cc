#include "state/rodlog.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "recio/numconv.h"

namespace {

using big = boost::multiprecision::cpp_bin_float_50;

// The error of rod_log(x) in units in the last place of the true value,
// taken from 50-digit arithmetic. At a power of two the smaller spacing
// (towards zero) counts, so the measure never flatters; where the value is
// 0 (x = 1) only 0 passes.
double ulps(double x) {
  const big truth = boost::multiprecision::log(big(x));
  if (truth == 0) return rod_log(x) == 0.0 ? 0.0 : 1e9;
  const double nearest = truth.convert_to<double>();
  const double mag = std::fabs(nearest);
  const double spacing = mag - std::nextafter(mag, 0.0);
  const big err = abs(big(rod_log(x)) - truth) / big(spacing);
  return err.convert_to<double>();
}

double worst_of(const std::vector<double>& xs, double* at) {
  double worst = 0.0;
  for (double x : xs) {
    const double u = ulps(x);
    if (!(u <= worst)) {  // a NaN counts as the worst
      worst = u;
      *at = x;
    }
  }
  return worst;
}

// Doubles from a fixed seed: uniform bit patterns over every positive
// finite double, uniform values near 1 (where log is smallest against its
// argument), and the rod law's range of L/D, 2 to 1e5, log-uniform.
std::vector<double> samples() {
  std::mt19937_64 g(20261213);
  std::vector<double> xs;
  std::uniform_int_distribution<std::uint64_t> any(1, 0x7fefffffffffffffu);
  for (int i = 0; i < 40000; ++i) xs.push_back(bit_copy<double>(any(g)));
  std::uniform_real_distribution<double> near_one(0.5, 2.0);
  for (int i = 0; i < 20000; ++i) xs.push_back(near_one(g));
  std::uniform_real_distribution<double> ratio(std::log(2.0), std::log(1e5));
  for (int i = 0; i < 30000; ++i) xs.push_back(std::exp(ratio(g)));
  return xs;
}

TEST(RodLog, WithinOneUlpOverAWideSample) {
  double at = 0.0;
  EXPECT_LE(worst_of(samples(), &at), 1.0) << "at x = " << at;
}

// Every power of two, normal and subnormal; the doubles next to 1 and to
// the binade edges around sqrt(2), where the reduction switches; subnormals
// of every width.
TEST(RodLog, WithinOneUlpAtTheEdges) {
  std::vector<double> xs;
  for (int e = -1074; e <= 1023; ++e) xs.push_back(std::ldexp(1.0, e));
  for (double x : {1.0, std::sqrt(2.0), std::sqrt(0.5), 2.0}) {
    double up = x, down = x;
    for (int i = 0; i < 500; ++i) {
      up = std::nextafter(up, 3.0);
      down = std::nextafter(down, 0.0);
      xs.push_back(up);
      xs.push_back(down);
    }
  }
  for (std::uint64_t b = 1; b < (std::uint64_t(1) << 52); b = b * 3 + 1) {
    xs.push_back(bit_copy<double>(b));
  }
  xs.push_back(std::numeric_limits<double>::max());
  xs.push_back(std::numeric_limits<double>::min());
  double at = 0.0;
  EXPECT_LE(worst_of(xs, &at), 1.0) << "at x = " << at;
}

TEST(RodLog, ExactWhereTheValueIsExact) {
  EXPECT_EQ(bit_copy<std::uint64_t>(rod_log(1.0)), 0u);  // +0, not -0
  EXPECT_EQ(rod_log(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(rod_log(-0.0), -std::numeric_limits<double>::infinity());
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(rod_log(inf), inf);
  EXPECT_TRUE(std::isnan(rod_log(-1.0)));
  EXPECT_TRUE(std::isnan(rod_log(-inf)));
  EXPECT_TRUE(std::isnan(rod_log(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(rod_log(-std::numeric_limits<double>::denorm_min())));
}

}  // namespace
