/*
 * Finds a rod's resonant frequency in a Touchstone sweep. sweep_find runs a single method. For x0
 * it computes the reactance from S11 and interpolates linearly at the first crossing from negative
 * to positive. For dip and s21 it converts S11 or S21 to dB and passes the values to extreme,
 * which uses vertex for the parabolic refinement. sweep_resonance calls sweep_find for the chosen
 * method, throws touchstone_error when nothing is found, adds warnings, and then runs the other
 * two methods to flag any that disagree.
 */
#include "fit/sweep.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "fit/sweep_text.h"

namespace {

constexpr double hz_per_mhz = 1e6;

// The magnitude is floored at 1e-20 before the logarithm, so log10 of zero never occurs.
double db(std::complex<double> v) {
  // A perfect match would be minus infinity; -400 dB keeps the parabola finite.
  return 20.0 * std::log10(std::max(std::abs(v), 1e-20));
}

// The vertex of the parabola through (x[i-1], y[i-1]), (x[i], y[i]),
// (x[i+1], y[i+1]); x[i] when the three points lie on a line.
double vertex(const std::vector<double>& x, const std::vector<double>& y,
              std::size_t i) {
  // a and b are the neighbours' offsets from x[i], and ya and yb are the slopes from x[i] to each
  // neighbour.
  const double a = x[i - 1] - x[i], b = x[i + 1] - x[i];
  const double ya = (y[i - 1] - y[i]) / a, yb = (y[i + 1] - y[i]) / b;
  // In y = y[i] + p*t + q*t^2 with t = x - x[i], q is the curvature, and the vertex lies at t =
  // -p/(2q). For points (0,4), (1,1), (2,0) with i = 1: q = 1, p = -2, and the vertex is at 2.
  const double q = (ya - yb) / (a - b);
  // q is zero for three points on a line and is not finite when two x values are equal; in both
  // cases x[i] itself is returned.
  if (q == 0 || !std::isfinite(q)) return x[i];
  const double p = ya - q * a;
  return x[i] - p / (2.0 * q);
}

// The extreme of y (lowest when low, else highest), refined by a parabola.
std::optional<sweep_finding> extreme(const touchstone_sweep& s,
                                     const std::vector<double>& y, bool low,
                                     const char* what, std::string& why,
                                     long& line) {
  const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
  // When every value is equal there is no extreme to refine, and no single line is to blame.
  if (*lo == *hi) {
    why = std::string(what) + " is the same at every frequency: no resonance";
    line = 0;
    return std::nullopt;
  }
  const std::size_t i = std::size_t((low ? lo : hi) - y.begin());
  // An extreme at the first or last point has no neighbour on one side for the parabola, and the
  // true extreme may lie beyond the sweep.
  if (i == 0 || i + 1 == y.size()) {
    why = std::string(low ? "the lowest " : "the highest ") + what +
          " lies at the sweep's edge (" + sweep_mhz_text(s.hz[i] / hz_per_mhz) +
          " MHz): the resonance may lie outside the sweep";
    line = s.line[i];
    return std::nullopt;
  }
  std::vector<double> mhz(3);
  std::vector<double> v(3);
  for (int k = 0; k < 3; ++k) {
    mhz[k] = s.hz[i - 1 + k] / hz_per_mhz;
    v[k] = y[i - 1 + k];
  }
  sweep_finding f;
  f.mhz = vertex(mhz, v, 1);
  // The step is the larger of the two spacings. With points at 144.985, 144.989 and 144.995 MHz it
  // is 0.006.
  f.step_mhz = std::max(mhz[1] - mhz[0], mhz[2] - mhz[1]);
  // The depth is measured over the whole sweep, as the highest dB value minus the lowest.
  f.depth_db = *hi - *lo;
  return f;
}

}  // namespace

bool sweep_method_of(const std::string& word, sweep_method& m) {
  for (auto k : {sweep_method::x0, sweep_method::dip, sweep_method::s21})
    if (word == sweep_method_name(k)) {
      m = k;
      return true;
    }
  return false;
}

const char* sweep_method_name(sweep_method m) {
  switch (m) {
    case sweep_method::x0:
      return "x0";
    case sweep_method::dip:
      return "dip";
    case sweep_method::s21:
      return "s21";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

std::optional<sweep_finding> sweep_find(const touchstone_sweep& s,
                                        sweep_method m, std::string& why,
                                        long& line) {
  line = 0;
  const std::size_t n = s.hz.size();
  // Fewer than three points cannot provide the three that the parabola needs.
  if (n < 3) {
    why = "a sweep of " + std::to_string(n) +
          (n == 1 ? " frequency" : " frequencies") +
          " cannot show a resonance (3 at least)";
    return std::nullopt;
  }
  if (m == sweep_method::x0) {
    // X = Im Z0 (1 + S) / (1 - S) = 2 Z0 Im S / |1 - S|^2: its sign is Im S's.
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
      // std::norm gives |1 - S|^2, the denominator in the formula above.
      const double d = std::norm(1.0 - s.s11[i]);
      x[i] = 2.0 * s.reference * s.s11[i].imag() / d;
    }
    sweep_finding f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // A crossing lies between points i and i+1 when Im S goes from below zero to zero or above.
      if (!(s.s11[i].imag() < 0 && s.s11[i + 1].imag() >= 0)) continue;
      // Every crossing is counted for the warning, but only the first one sets the frequency.
      if (++f.crossings > 1) continue;
      const double f0 = s.hz[i] / hz_per_mhz, f1 = s.hz[i + 1] / hz_per_mhz;
      // Linear interpolation to X = 0. With x = -10 and 30 ohms at 145.00 and 145.01 MHz, the
      // result is 145.0025.
      f.mhz = f0 + (f1 - f0) * (-x[i] / (x[i + 1] - x[i]));
      f.step_mhz = f1 - f0;
      // When |1 - S| is zero, the reactance is infinite and the interpolation gives no finite
      // number.
      if (!std::isfinite(f.mhz)) {
        why =
            "the reactance cannot be interpolated here (|S11| = 1 at 0 "
            "degrees)";
        line = s.line[i];
        return std::nullopt;
      }
    }
    if (f.crossings > 0) return f;
    bool neg = false, pos = false;
    // Each point sets either neg or pos, depending on the sign of its Im S.
    for (const auto& v : s.s11) (v.imag() < 0 ? neg : pos) = true;
    if (!pos) {
      why = "the reactance stays negative: the resonance lies above the sweep";
      // When the reactance is negative everywhere, the line blamed is the highest frequency, the
      // edge nearest the resonance.
      line = s.line[n - 1];
    } else if (!neg) {
      why = "the reactance stays positive: the resonance lies below the sweep";
      line = s.line[0];
    } else {
      why =
          "the reactance never crosses from negative to positive: no "
          "resonance in the sweep";
    }
    return std::nullopt;
  }
  if (m == sweep_method::s21 && s.ports != 2) {
    why = "the s21 method needs a two-port file (.s2p)";
    return std::nullopt;
  }
  const auto& v = m == sweep_method::dip ? s.s11 : s.s21;
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = db(v[i]);
  // dip looks for the lowest |S11|, and s21 for the highest |S21|.
  return extreme(s, y, m == sweep_method::dip,
                 m == sweep_method::dip ? "|S11|" : "|S21|", why, line);
}

sweep_result sweep_resonance(const std::string& name, const touchstone_sweep& s,
                             sweep_method m) {
  std::string why;
  long line = 0;
  const auto f = sweep_find(s, m, why, line);
  if (!f)
    throw touchstone_error(
        name + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") +
        why);
  sweep_result r;
  r.mhz = f->mhz;
  r.method = m;
  r.step_mhz = f->step_mhz;
  // A step of 0.01 MHz read from written frequencies differs from 0.01 in
  // its last bits; only a step coarser in fact earns the warning.
  if (r.step_mhz > sweep_fine_step_mhz * (1 + 1e-9))
    r.warnings.push_back("the step there, " + sweep_step_text(r.step_mhz) +
                         " MHz, is coarser than " +
                         sweep_step_text(sweep_fine_step_mhz) +
                         " MHz: the frequency is no finer than that");
  if (m == sweep_method::dip && f->depth_db < sweep_min_dip_db)
    r.warnings.push_back("the dip is only " + sweep_step_text(f->depth_db) +
                         " dB deep (under 3 dB): couple the loop closer");
  if (f->crossings > 1)
    r.warnings.push_back("the reactance crosses from negative to positive " +
                         std::to_string(f->crossings) +
                         " times; the first is taken");
  // Each other method serves only as a check. If it fails, or if its dip is shallower than 3 dB,
  // it is skipped; otherwise it earns a warning when it lies more than one step from the result.
  for (auto other : {sweep_method::x0, sweep_method::dip, sweep_method::s21}) {
    if (other == m) continue;
    std::string ignored;
    long at = 0;
    const auto g = sweep_find(s, other, ignored, at);
    if (!g || (other == sweep_method::dip && g->depth_db < sweep_min_dip_db))
      continue;
    if (std::abs(g->mhz - r.mhz) > r.step_mhz)
      r.warnings.push_back(std::string(sweep_method_name(other)) + " gives " +
                           sweep_mhz_text(g->mhz) +
                           " MHz, further from this than the step");
  }
  return r;
}
