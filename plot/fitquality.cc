/*
 * Works out how well the fit is determined: the standard error of p1 from each element's effective
 * length and measured frequency, and the RMS error from ssq and neq. The fit-state overload builds
 * the effective lengths from the parameters and hands them to the vector overload; a result that
 * is undefined or not finite comes back empty.
 */
#include "plot/fitquality.h"

#include <cmath>

namespace {

constexpr double model_constant = 149.864729;

std::optional<double> if_finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> p1_standard_error(const std::vector<double>& den,
                                        const std::vector<double>& measured) {
  const std::size_t n = den.size();
  // n - 1 needs at least two elements, and every length needs a frequency.
  if (n < 2 || measured.size() != n) return std::nullopt;
  double ssr = 0;  // sum of the squared residuals
  double sjj = 0;  // sum of the squared derivatives
  for (std::size_t i = 0; i < n; ++i) {
    const double r = model_constant / den[i] - measured[i];
    ssr = ssr + r * r;
    const double j = -model_constant / (den[i] * den[i]);
    sjj = sjj + j * j;
  }
  // A zero derivative sum would divide by zero; for example, den of 1e300 squares J down to 0.
  if (!std::isfinite(ssr) || !std::isfinite(sjj) || !(sjj > 0)) {
    return std::nullopt;
  }
  const double var = ssr / double(n - 1);
  return if_finite(std::sqrt(var) / std::sqrt(sjj));
}

std::optional<double> p1_standard_error(const fit_state& s) {
  // Millimetres to metres by the single-precision 0.001, as in the model.
  const double k = double(0.001f);
  std::vector<double> den, measured;
  // Only the first ten elements count.
  for (int i = 1; i <= s.nel && i <= 10; ++i) {
    const double length = s.elem(i, 2) * k;
    const double diameter = s.elem(i, 1) * k;
    // A negative or NaN diameter has no real square root, so the result is empty.
    if (!(diameter >= 0)) return std::nullopt;
    den.push_back((1.0 - s.par(2)) * length + std::sqrt(diameter) * s.par(3) +
                  s.par(1));
    measured.push_back(s.elem(i, 3));
  }
  return p1_standard_error(den, measured);
}

std::optional<double> rms_error(const fit_state& s) {
  // With neq below 1, ssq / neq has no meaning.
  if (s.neq < 1 || !std::isfinite(s.ssq) || s.ssq < 0) return std::nullopt;
  return if_finite(std::sqrt(s.ssq / double(s.neq)));
}
