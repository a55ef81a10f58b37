#include "report/svgaxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "report/svgtext.h"

namespace {

// Values beyond this are drawn at it, so no range computation overflows.
constexpr double value_cap = 1e300;

// A tick value m * 10^k written exactly from its integer parts: plain
// decimals, or d.ddde+k.
std::string tick_text(int64_t m, int k, bool exp_form) {
  if (m == 0) return "0";
  const bool neg = m < 0;
  std::string digits = int_text(int32_t(neg ? -m : m));
  std::string s;
  if (exp_form) {
    const int e = k + int(digits.size()) - 1;
    std::string rest = digits.substr(1);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    s = digits.substr(0, 1);
    if (!rest.empty()) s.append(".").append(rest);
    s.append(e < 0 ? "e-" : "e").append(int_text(e < 0 ? -e : e));
  } else if (k >= 0) {
    s = digits + std::string(std::size_t(k), '0');
  } else {
    const std::size_t dec = std::size_t(-k);
    if (digits.size() <= dec) digits.insert(0, dec - digits.size() + 1, '0');
    s = digits.substr(0, digits.size() - dec) + "." +
        digits.substr(digits.size() - dec);
  }
  return neg ? s.insert(0, 1, '-') : s;
}

// The range and ticks.
axis build(std::vector<double> vals, double empty_lo, double empty_hi) {
  axis ax;
  if (vals.empty()) vals = {empty_lo, empty_hi};
  double a = value_cap, b = -value_cap;
  for (double v : vals) {
    if (!std::isfinite(v)) continue;
    v = std::clamp(v, -value_cap, value_cap);
    a = std::min(a, v);
    b = std::max(b, v);
  }
  if (a > b) a = b = 0;
  const double mag = std::max(std::fabs(a), std::fabs(b));
  double span = b - a;
  // A range narrower than a ten-thousandth of its values (or one of
  // numbers next to nothing) gets a width whose round ticks stay short.
  if (span <= mag * 1e-4 || span < 1e-100) {
    span = mag > 1e-100 ? mag * 0.2 : 1.0;
  }
  const double mid = a / 2 + b / 2;
  ax.lo = std::min(mid - span * 0.56, a);
  ax.hi = std::max(mid + span * 0.56, b);

  // About six intervals of 1, 2 or 5 times a power of ten; wider ones
  // while the labels do not fit.
  const double raw = (ax.hi / 6 - ax.lo / 6);
  int k = int(std::floor(std::log10(raw)));
  const double f = raw / std::pow(10.0, k);
  int nice = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
  if (nice == 10) {
    nice = 1;
    ++k;
  }
  std::optional<axis> fallback;
  for (int attempt = 0; attempt < 30; ++attempt) {
    const double unit = std::pow(10.0, std::abs(k));
    auto value_of = [&](int64_t m) {
      return k >= 0 ? double(m) * unit : double(m) / unit;
    };
    const double step = value_of(nice);
    int64_t first = int64_t(std::ceil(ax.lo / step));
    int64_t last = int64_t(std::floor(ax.hi / step));
    // Intervals too wide for three ticks inside the range widen it to
    // three round ones.
    axis wide = ax;
    if (last - first < 2) {
      first = int64_t(std::floor(ax.lo / step));
      last = std::max(int64_t(std::ceil(ax.hi / step)), first + 2);
      wide.lo = std::min(ax.lo, value_of(first * nice));
      wide.hi = std::max(ax.hi, value_of(last * nice));
    }
    for (bool exp_form : {false, true}) {
      axis t = wide;
      bool fits = true;
      for (int64_t i = first; i <= last && t.ticks.size() < 30; ++i) {
        t.ticks.push_back(
            {value_of(i * nice), tick_text(i * nice, k, exp_form)});
        if (text_chars(t.ticks.back().text) > tick_chars) fits = false;
      }
      if (fits) return t;
      if (!fallback && exp_form) fallback = t;
    }
    nice = nice == 1 ? 2 : nice == 2 ? 5 : 1;
    if (nice == 1) ++k;
  }
  // The first attempt's exponent form is kept whenever it does not fit.
  return *fallback;
}

}  // namespace

double axis::at(double v, double p0, double p1) const {
  if (!std::isfinite(v)) v = v > 0 ? value_cap : -value_cap;
  v = std::clamp(v, -value_cap, value_cap);
  const double t = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
  return p0 + t * (p1 - p0);
}

axis make_axis(std::vector<double> vals, double empty_lo, double empty_hi) {
  return build(std::move(vals), empty_lo, empty_hi);
}
