#include "stats/fitstats.h"

#include <algorithm>
#include <cmath>

#include "state/resonance.h"
#include "stats/robustfit.h"

namespace {

// t(0.975, nu), nu = 1..8.
constexpr double t975_table[] = {
    12.706204736174694, 4.3026527297494619, 3.1824463052837086,
    2.7764451051977934, 2.5705818356363146, 2.4469118511449794,
    2.3646242515927849, 2.3060041352041662,
};

std::optional<double> if_finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The robust outlier test and the fits without each element. Returns the
// trimmed fit's scale (MHz) when the test could be made.
std::optional<double> outlier_test(const fit_state& fs, fit_stats& st) {
  const int n = st.n;
  const p1_table t = p1_table_of(fs);

  std::vector<int> rows;
  std::vector<p1_fit> without(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows.clear();
    for (int j = 0; j < n; ++j) {
      if (j != i) rows.push_back(j);
    }
    const p1_fit f = without[std::size_t(i)] = fit_p1(t, rows);
    if (!f.ok) continue;
    st.p1_without[i] = f.p1;
    st.rms_without[i] = if_finite(std::sqrt(f.ssr / double(n - 1)));
    st.above_others[i] = if_finite(t.measured[i] - p1_model(t, i, f.p1));
  }

  const robust_outcome r = robust_outliers(t, &without);
  if (!r.possible) return std::nullopt;
  st.outlier_bound = outlier_cutoff(n);
  st.robust_score = r.score;
  for (int i = 0; i < n; ++i) {
    if (!r.flagged[i]) continue;
    st.outlier[i] = true;
    st.outliers.push_back(i + 1);
  }
  st.without_suspects = fit_without_suspects(t, st.outliers);
  if (!st.outliers.empty()) {
    st.outlier_test = fit_stats::test::flagged;
  } else if (outlier_detectable(n)) {
    st.outlier_test = fit_stats::test::limited;
  } else {
    st.outlier_test = fit_stats::test::none_found;
  }
  return r.scale;
}

}  // namespace

p1_table p1_table_of(const fit_state& fs) {
  const int n = std::clamp(fs.nel, 0, int(fs.elem.rows()));
  p1_table t;
  t.p2 = fs.par(2);
  t.p3 = fs.par(3);
  for (int i = 1; i <= n; ++i) {
    t.length.push_back(fs.elem(i, col_length) * mm_to_m);
    t.diameter.push_back(fs.elem(i, col_diameter) * mm_to_m);
    t.measured.push_back(fs.elem(i, col_frequency));
  }
  return t;
}

std::optional<double> t_975(int nu) {
  if (nu < 1 || nu > 8) return std::nullopt;
  return t975_table[nu - 1];
}

fit_stats fit_statistics(const fit_state& fs) {
  fit_stats st;
  const int n = std::clamp(fs.nel, 0, int(fs.elem.rows()));
  st.n = n;
  st.dof = n > 0 ? n - 1 : 0;
  st.studentized.assign(n, std::nullopt);
  st.robust_score.assign(n, std::nullopt);
  st.outlier.assign(n, false);
  st.p1_without.assign(n, std::nullopt);
  st.rms_without.assign(n, std::nullopt);
  st.above_others.assign(n, std::nullopt);

  if (fs.neq >= 1 && std::isfinite(fs.ssq) && fs.ssq >= 0) {
    st.rms = if_finite(std::sqrt(fs.ssq / double(fs.neq)));
  }

  std::vector<double> jac;  // derivative of each model frequency by p1
  double ssr = 0;           // sum of the squared residuals
  double sjj = 0;           // sum of the squared derivatives
  for (int i = 1; i <= n; ++i) {
    const double length = fs.elem(i, col_length) * mm_to_m;
    const double diameter = fs.elem(i, col_diameter) * mm_to_m;
    // The model frequency from the formula rather than from fmodel, which
    // holds the residual plus the measured frequency and so loses the low
    // bits of a model frequency far below the measured one.
    const double f =
        resonance<plain_ops>(length, diameter, fs.par(1), fs.par(2), fs.par(3));
    const double r = f - fs.elem(i, col_frequency);
    const double j = resonance_by_p1(f);
    st.model.push_back(f);
    st.residual.push_back(r);
    jac.push_back(j);
    ssr = ssr + r * r;
    sjj = sjj + j * j;
  }
  const std::optional<double> robust_scale = outlier_test(fs, st);
  const bool sums_ok = std::isfinite(ssr) && std::isfinite(sjj) && sjj > 0;
  if (n >= 2 && sums_ok) st.s = if_finite(std::sqrt(ssr / double(n - 1)));
  if (st.outlier_test == fit_stats::test::limited) {
    // In units of the scatter that the residuals show, or without it of
    // the trimmed fit's; never below the scatter of frequencies written to
    // 0.001 MHz, which no table escapes.
    const double scatter =
        std::max(st.s ? *st.s : *robust_scale, outlier_scale_floor);
    st.detectable_mhz = if_finite(*outlier_detectable(n) * scatter);
    if (!st.detectable_mhz) st.outlier_test = fit_stats::test::not_possible;
  }
  if (n < 2 || !sums_ok) return st;

  if (st.s) st.se = if_finite(*st.s / std::sqrt(sjj));
  if (st.se) {
    if (const std::optional<double> t = t_975(st.dof)) {
      const double half = *t * *st.se;
      st.ci_low = if_finite(fs.par(1) - half);
      st.ci_high = if_finite(fs.par(1) + half);
    }
  }

  if (n < 3) return st;
  for (int i = 0; i < n; ++i) {
    const double r = st.residual[i];
    const double h = jac[i] * jac[i] / sjj;
    if (!(h < 1)) continue;
    const double si2 = (ssr - r * r / (1 - h)) / double(n - 2);
    if (!(si2 > 0) || !std::isfinite(si2)) continue;
    st.studentized[i] = if_finite(r / (std::sqrt(si2) * std::sqrt(1 - h)));
  }
  return st;
}
