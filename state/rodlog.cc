#include "state/rodlog.h"

#include <cstdint>
#include <limits>

#include "recio/numconv.h"

// x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), and with
// s = f / (2 + f),
//   log(1 + f) = 2 atanh(s) = 2s + s R,  R = sum 2 s^2n / (2n + 1), n >= 1,
// where 2s = f - f^2/2 + s f^2/2, so that
//   log(1 + f) = f - (f^2/2 - s (f^2/2 + R)):
// the large term f is exact and only small corrections are rounded. |s| is
// at most 0.1716 (z = s^2 at most 0.0295), so the series to z^11 leaves
// less than 1e-19 of R. k log 2 is k * ln2_hi, exact because ln2_hi has 32
// significant bits and |k| < 2^11, plus k * ln2_lo.

namespace {

constexpr double ln2_hi = 0x1.62e42fee00000p-1;
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;
constexpr double sqrt2 = 0x1.6a09e667f3bcdp+0;  // the double nearest sqrt(2)
constexpr double two54 = 0x1p54;

constexpr std::uint64_t exponent_mask = 0x7ff0000000000000u;
constexpr std::uint64_t one_bits = 0x3ff0000000000000u;  // 1.0

// R(z) = 2/3 z + 2/5 z^2 + ... + 2/23 z^11, by Horner's rule.
double atanh_tail(double z) {
  constexpr double c[] = {2.0 / 3,  2.0 / 5,  2.0 / 7,  2.0 / 9,
                          2.0 / 11, 2.0 / 13, 2.0 / 15, 2.0 / 17,
                          2.0 / 19, 2.0 / 21, 2.0 / 23};
  double r = c[10];
  for (int i = 9; i >= 0; --i) r = c[i] + z * r;
  return z * r;
}

}  // namespace

double rod_log(double x) {
  if (x != x || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (x == std::numeric_limits<double>::infinity()) return x;
  int k = 0;
  if (x < std::numeric_limits<double>::min()) {  // subnormal: scale up
    x *= two54;
    k = -54;
  }
  const std::uint64_t bits = bit_copy<std::uint64_t>(x);
  k += int((bits & exponent_mask) >> 52) - 1023;
  double m = bit_copy<double>((bits & ~exponent_mask) | one_bits);  // [1, 2)
  if (m > sqrt2) {
    m = m / 2.0;  // exact
    ++k;
  }
  const double f = m - 1.0;  // exact (Sterbenz)
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double r = atanh_tail(z);
  const double hfsq = 0.5 * f * f;
  if (k == 0) return f - (hfsq - s * (hfsq + r));
  const double dk = double(k);
  return dk * ln2_hi - ((hfsq - (s * (hfsq + r) + dk * ln2_lo)) - f);
}
