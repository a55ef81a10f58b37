#include "stats/robustfit.h"

#include <cmath>
#include <limits>

#include "state/resonance.h"

namespace {

// Cutoffs for n = 3..9, from tools/calibrate-outliers.cc (200000 clean
// tables each).
constexpr double cutoff_table[] = {
    35.924, 8.892, 5.832, 9.448, 7.195, 6.162, 5.535,
};

// The error that is flagged in half of the tables, in units of the
// scatter, for n = 3 and 4 (the same tool).
constexpr double detectable_table[] = {33.4, 9.0};

// The p1 at which row i alone is met; not finite where its frequency is
// not above zero.
double own_p1(const p1_table& t, int i) {
  const std::size_t k = std::size_t(i);
  const double y = t.measured[k];
  if (!(y > 0) || !std::isfinite(y))
    return std::numeric_limits<double>::quiet_NaN();
  return resonance_p1(t.model, y, t.length[k], t.diameter[k], t.p2, t.p3);
}

}  // namespace

double p1_model(const p1_table& t, int i, double p1) {
  const std::size_t k = std::size_t(i);
  return resonance<plain_ops>(t.model, t.length[k], t.diameter[k], p1, t.p2,
                              t.p3);
}

namespace {

// The rows of one fit, each as its effective length before p1 and its
// measured frequency: p1_model(t, i, p1) is model_constant / (base + p1),
// the same rounding, without the parts that p1 leaves alone.
struct fit_rows {
  std::vector<double> base;
  std::vector<double> measured;
};

fit_rows rows_of(const p1_table& t, const std::vector<int>& rows) {
  fit_rows r;
  r.base.reserve(rows.size());
  r.measured.reserve(rows.size());
  for (int i : rows) {
    const std::size_t k = std::size_t(i);
    r.base.push_back(effective_base<plain_ops>(t.model, t.length[k],
                                               t.diameter[k], t.p2, t.p3));
    r.measured.push_back(t.measured[k]);
  }
  return r;
}

double sum_squares(const fit_rows& r, double p1) {
  double ssr = 0;
  const std::size_t n = r.base.size();
  for (std::size_t k = 0; k < n; ++k) {
    const double d = model_constant / (r.base[k] + p1) - r.measured[k];
    ssr = ssr + d * d;
  }
  return ssr;
}

// Whether p1 lies on the physical side of the pole for every row: each
// effective length above zero (and so every model frequency finite).
bool physical(const fit_rows& r, double p1) {
  for (double b : r.base) {
    if (!(b + p1 > 0)) return false;
  }
  return true;
}

}  // namespace

p1_fit fit_p1(const p1_table& t, const std::vector<int>& rows) {
  p1_fit fit;
  if (rows.empty()) return fit;
  const fit_rows fr = rows_of(t, rows);
  const std::size_t n = rows.size();
  // The start, on the physical side of the pole (every effective length
  // above zero), where the least sum of squares is sought. The candidates:
  // the mean of the rows' own p1 (the p1 at which each alone is met),
  // weighted as the least-squares fit weighs them near there (by the
  // square of the model's slope), then each row's own p1. One typing error
  // dominates the mean and can put it beyond the pole or far from the other
  // rows; the candidate with the least sum wins, the first of equal sums.
  double sw = 0, swp = 0;
  for (int i : rows) {
    const double own = own_p1(t, i);
    if (!std::isfinite(own)) continue;
    const double y = t.measured[std::size_t(i)];
    const double w = (y * y) * (y * y);
    sw = sw + w;
    swp = swp + w * own;
  }
  double p = 0, ssr = std::numeric_limits<double>::infinity();
  bool started = false;
  const auto consider = [&](double q) {
    if (!std::isfinite(q) || !physical(fr, q)) return;
    const double s = sum_squares(fr, q);
    if (!started || s < ssr) {
      p = q;
      ssr = s;
      started = true;
    }
  };
  if (sw > 0) consider(swp / sw);
  for (int i : rows) consider(own_p1(t, i));
  // Without a row met on the physical side (no frequency above zero), a p1
  // that makes the shortest effective length one metre.
  if (!started) {
    double shortest = std::numeric_limits<double>::infinity();
    for (double b : fr.base) shortest = std::fmin(shortest, b + 0.0);
    consider(1.0 - shortest);
  }
  if (!started || !std::isfinite(ssr)) return fit;

  // Newton's steps on the sum's derivative, whose second derivative takes
  // the residuals' curvature in (f'' = 2 f^3 / C^2), so that a large
  // residual does not slow the steps down; a Gauss-Newton step where that
  // curvature would make the second derivative 0 or negative. While the
  // steps shrink they are taken as they come: near the optimum the sum
  // changes by less than its rounding, and only the derivative still
  // points the way. A step no shorter than the one before must not raise
  // the sum, and is halved until it does not; the fit ends where no such
  // step is left, or a step no longer moves p1.
  double last = std::numeric_limits<double>::infinity();
  for (int it = 0; it < 200; ++it) {
    double g = 0, jj = 0, curv = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double f = model_constant / (fr.base[k] + p);
      const double j = resonance_by_p1(f);
      const double r = f - fr.measured[k];
      g = g + j * r;
      jj = jj + j * j;
      curv = curv + r * (2.0 * f * f * f / (model_constant * model_constant));
    }
    if (!(jj > 0) || !std::isfinite(jj) || !std::isfinite(g)) return fit;
    const double hess = jj + curv;
    double step = std::isfinite(hess) && hess > 0 ? -g / hess : -g / jj;
    // Never onto the pole or beyond: the far branch's frequencies are
    // negative, and its sums mean nothing for the table.
    for (int half = 0; half < 1100 && step != 0 && std::isfinite(step) &&
                       !physical(fr, p + step);
         ++half) {
      step = step / 2;
    }
    if (!(std::fabs(step) < last)) {
      double s2 = sum_squares(fr, p + step);
      for (int half = 0; half < 60 && s2 > ssr; ++half) {
        step = step / 2;
        s2 = sum_squares(fr, p + step);
      }
      if (!(s2 <= ssr)) break;
    }
    const double next = p + step;
    if (next == p || !std::isfinite(next)) break;
    last = std::fabs(step);
    p = next;
    ssr = sum_squares(fr, p);
  }
  // An optimum, not a place where the fit gave up: the derivative there is
  // rounding against the size of its terms, J f and J y. Rows that no
  // finite p1 fits (a frequency of 0 leaves p1 running off) fail here.
  double g = 0, size = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double f = model_constant / (fr.base[k] + p);
    const double j = resonance_by_p1(f);
    const double y = fr.measured[k];
    g = g + j * (f - y);
    size = size + std::fabs(j) * (std::fabs(f) + std::fabs(y));
  }
  if (!(std::fabs(g) <= 1e-9 * size)) return fit;
  fit.ok = std::isfinite(p) && std::isfinite(ssr);
  fit.p1 = p;
  fit.ssr = ssr;
  return fit;
}

namespace {

// The elements left out of the trimmed fit: one up to five, two from six.
int outlier_trim(int n) { return n <= 5 ? 1 : 2; }

}  // namespace

std::optional<double> outlier_cutoff(int n) {
  if (n < 3 || n > 9) return std::nullopt;
  return cutoff_table[n - 3];
}

std::optional<double> outlier_detectable(int n) {
  if (n < 3 || n > 4) return std::nullopt;
  return detectable_table[n - 3];
}

robust_outcome robust_outliers(const p1_table& t,
                               const std::vector<p1_fit>* without) {
  robust_outcome out;
  const int n = int(t.measured.size());
  out.score.assign(std::size_t(n), std::nullopt);
  out.flagged.assign(std::size_t(n), false);
  const std::optional<double> cutoff = outlier_cutoff(n);
  if (!cutoff) return out;

  // Every subset that leaves out trim elements (a, and b when two), in
  // order of the left-out element numbers; the first of equal sums wins.
  const int trim = outlier_trim(n);
  std::vector<bool> best_in;
  p1_fit best;
  std::vector<int> rows;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b <= (trim == 2 ? n - 1 : a + 1); ++b) {
      std::vector<bool> in(std::size_t(n), true);
      in[std::size_t(a)] = false;
      if (trim == 2) in[std::size_t(b)] = false;
      p1_fit f;
      if (trim == 1 && without) {
        f = (*without)[std::size_t(a)];
      } else {
        rows.clear();
        for (int i = 0; i < n; ++i) {
          if (in[std::size_t(i)]) rows.push_back(i);
        }
        f = fit_p1(t, rows);
      }
      if (f.ok && (!best.ok || f.ssr < best.ssr)) {
        best = f;
        best_in = std::move(in);
      }
    }
  }
  if (!best.ok) return out;

  const int h = n - trim;
  double scale = std::sqrt(best.ssr / double(h - 1));
  if (!(scale >= outlier_scale_floor)) scale = outlier_scale_floor;
  double sjj = 0;
  std::vector<double> jac(static_cast<std::size_t>(n));
  std::vector<double> res(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    const double f = p1_model(t, i, best.p1);
    jac[k] = resonance_by_p1(f);
    res[k] = f - t.measured[k];
    if (best_in[k]) sjj = sjj + jac[k] * jac[k];
  }
  if (!(sjj > 0) || !std::isfinite(sjj)) return out;
  out.possible = true;
  out.scale = scale;
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    const double lev = jac[k] * jac[k] / sjj;
    const double spread = best_in[k] ? 1.0 - lev : 1.0 + lev;
    if (!(spread > 0)) continue;
    const double z = res[k] / (scale * std::sqrt(spread));
    if (!std::isfinite(z)) continue;
    out.score[k] = z;
    out.flagged[k] = std::fabs(z) > *cutoff;
  }
  return out;
}
