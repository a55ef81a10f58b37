#include "stats/shapecheck.h"

#include <cmath>
#include <limits>

#include "state/resonance.h"
#include "state/rodlaw.h"

namespace {

// F(1, nu) at 1 % and at 0.5 % (two tests), nu = 1..7, from Boost.Math's
// Fisher F quantile (stats/shapecheck_test.cc checks them against it).
constexpr double critical_table[2][7] = {
    {4052.180695476829, 98.502512562814061, 34.116221564529802,
     21.197689584391309, 16.258177039833658, 13.745022533304173,
     12.246383348435087},
    {16210.722720219752, 198.50125313283209, 55.551956739220749,
     31.332771624083819, 22.784780529962482, 18.634996242663696,
     16.235558091131907},
};

std::size_t at(int i) { return std::size_t(i); }

bool two_diameters(const p1_table& t) {
  for (double d : t.diameter) {
    if (d != t.diameter.front()) return true;
  }
  return false;
}

bool spread_lengths(const p1_table& t) {
  if (t.length.empty()) return false;
  double lo = t.length.front(), hi = lo;
  for (double l : t.length) {
    lo = std::fmin(lo, l);
    hi = std::fmax(hi, l);
  }
  return lo > 0 && hi > 1.1 * lo;
}

double held_p3(const p1_table& t) { return t.p3; }
double held_p2(const p1_table& t) { return t.p2; }
void hold_p3(p1_table& t, double q) { t.p3 = q; }
void hold_p2(p1_table& t, double q) { t.p2 = q; }

double effective_p3(const p1_table& t, int i, double p1, double q) {
  return effective_length<plain_ops>(model_kind::empirical, t.length[at(i)],
                                     t.diameter[at(i)], p1, t.p2, q);
}
double effective_p2(const p1_table& t, int i, double p1, double q) {
  return effective_length<plain_ops>(model_kind::empirical, t.length[at(i)],
                                     t.diameter[at(i)], p1, q, t.p3);
}
double p3_slope(const p1_table& t, int i) {
  return std::sqrt(t.diameter[at(i)]);
}
double p2_slope(const p1_table& t, int i) { return -t.length[at(i)]; }

// The rod law's constant A, held in p2: the effective length
// L * (1 + A / g) + p1, g = ln(L/D) - 1, rises by L / g per unit of A.
bool rod_testable(const p1_table& t) {
  return two_diameters(t) || spread_lengths(t);
}
double effective_a(const p1_table& t, int i, double p1, double q) {
  return effective_length<plain_ops>(model_kind::rod, t.length[at(i)],
                                     t.diameter[at(i)], p1, q, t.p3);
}
double a_slope(const p1_table& t, int i) {
  const double length = t.length[at(i)];
  return length / (rod_log(length / t.diameter[at(i)]) - 1.0);
}

struct pair_sums {
  bool physical = true;
  double ssr = 0;
};

pair_sums sums(const p1_table& t, const freed_parameter& fp, double p1,
               double q) {
  pair_sums s;
  const int n = int(t.measured.size());
  for (int i = 0; i < n; ++i) {
    const double e = fp.effective(t, i, p1, q);
    if (!(e > 0)) {
      s.physical = false;
      return s;
    }
    const double r = model_constant / e - t.measured[at(i)];
    s.ssr = s.ssr + r * r;
  }
  return s;
}

}  // namespace

const std::vector<freed_parameter>& shape_rows(model_kind model) {
  static const std::vector<freed_parameter> empirical = {
      {"p3", "diameter term", "other diameters", 3, 0.0, two_diameters, held_p3,
       hold_p3, effective_p3, p3_slope},
      {"p2", "length term", "other frequencies", 4, 0.0, spread_lengths,
       held_p2, hold_p2, effective_p2, p2_slope},
  };
  // A misfit of the law's shortening: the rods are not bare rods in free
  // space, and lengths away from the table follow them less well.
  static const std::vector<freed_parameter> rod = {
      {"A", "shortening of bare rods", "other diameters and frequencies", 3,
       rod_law_rms, rod_testable, held_p2, hold_p2, effective_a, a_slope},
  };
  return model == model_kind::rod ? rod : empirical;
}

namespace {

// The weighted linear fit of the effective lengths that the frequencies of
// the rows (all but skip) ask for, C / y = e(0, 0) + p1 + q g, weighted as
// the least-squares fit weighs them near there (by the square of the
// model's slope). False where the rows cannot tell p1 from q.
bool linear_start(const p1_table& t, const freed_parameter& fp, int skip,
                  double& p1, double& q) {
  double sw = 0, sg = 0, sgg = 0, sz = 0, sgz = 0;
  const int n = int(t.measured.size());
  for (int i = 0; i < n; ++i) {
    const double y = t.measured[at(i)];
    if (i == skip || !(y > 0)) continue;
    const double w = (y * y) * (y * y);
    const double g = fp.effective_by_q(t, i);
    const double z = model_constant / y - fp.effective(t, i, 0.0, 0.0);
    sw = sw + w;
    sg = sg + w * g;
    sgg = sgg + w * g * g;
    sz = sz + w * z;
    sgz = sgz + w * g * z;
  }
  const double det = sw * sgg - sg * sg;
  if (!(det > 0) || !std::isfinite(det)) return false;
  q = (sw * sgz - sg * sz) / det;
  p1 = (sz - q * sg) / sw;
  return std::isfinite(p1) && std::isfinite(q);
}

// Newton's steps from (p, q), on the physical side; each must lower
// the sum, halved until it does and first until it stays on that side. The
// steps end where none lowers the sum or a step no longer moves either
// parameter; not ok away from a stationary point.
pair_fit descend(const p1_table& t, const freed_parameter& fp, double p,
                 double q) {
  pair_fit fit;
  const int n = int(t.measured.size());
  const pair_sums s0 = sums(t, fp, p, q);
  if (!s0.physical || !std::isfinite(s0.ssr)) return fit;
  double ssr = s0.ssr;
  double ga = 0, gb = 0, size_a = 0, size_b = 0;
  for (int it = 0; it < 500; ++it) {
    double saa = 0, sab = 0, sbb = 0, caa = 0, cab = 0, cbb = 0;
    ga = gb = size_a = size_b = 0;
    for (int i = 0; i < n; ++i) {
      const double f = model_constant / fp.effective(t, i, p, q);
      const double y = t.measured[at(i)];
      const double a = resonance_by_p1(f);
      const double b = a * fp.effective_by_q(t, i);
      const double r = f - y;
      const double g = fp.effective_by_q(t, i);
      const double curv =
          r * (2.0 * f * f * f / (model_constant * model_constant));
      caa = caa + curv;
      cab = cab + curv * g;
      cbb = cbb + curv * g * g;
      saa = saa + a * a;
      sab = sab + a * b;
      sbb = sbb + b * b;
      ga = ga + a * r;
      gb = gb + b * r;
      size_a = size_a + std::fabs(a) * (std::fabs(f) + std::fabs(y));
      size_b = size_b + std::fabs(b) * (std::fabs(f) + std::fabs(y));
    }
    const double det = saa * sbb - sab * sab;
    if (!(det > 0) || !std::isfinite(det) || !std::isfinite(ga) ||
        !std::isfinite(gb))
      return fit;
    // Newton's step, whose second derivatives take the residuals'
    // curvature in (so that large residuals do not slow the steps down),
    // where they are positive definite; else the Gauss-Newton step.
    const double haa = saa + caa, hab = sab + cab, hbb = sbb + cbb;
    const double hdet = haa * hbb - hab * hab;
    const bool newton = haa > 0 && hdet > 0 && std::isfinite(hdet);
    double dp =
        newton ? -(hbb * ga - hab * gb) / hdet : -(sbb * ga - sab * gb) / det;
    double dq =
        newton ? -(haa * gb - hab * ga) / hdet : -(saa * gb - sab * ga) / det;
    pair_sums s = sums(t, fp, p + dp, q + dq);
    for (int half = 0; half < 1100 && !s.physical; ++half) {
      dp = dp / 2;
      dq = dq / 2;
      s = sums(t, fp, p + dp, q + dq);
    }
    for (int half = 0; half < 60 && s.physical && s.ssr > ssr; ++half) {
      dp = dp / 2;
      dq = dq / 2;
      s = sums(t, fp, p + dp, q + dq);
    }
    if (!s.physical || !(s.ssr <= ssr)) break;
    if (p + dp == p && q + dq == q) break;
    p = p + dp;
    q = q + dq;
    ssr = s.ssr;
  }
  // A stationary point, not a place where the steps gave up: each
  // derivative is rounding against the size of its terms.
  if (!(std::fabs(ga) <= 1e-8 * size_a) || !(std::fabs(gb) <= 1e-8 * size_b))
    return fit;
  fit.ok = std::isfinite(p) && std::isfinite(q) && std::isfinite(ssr);
  fit.p1 = p;
  fit.q = q;
  fit.ssr = ssr;
  return fit;
}

}  // namespace

pair_fit fit_p1_and(const p1_table& t, const freed_parameter& fp,
                    const p1_fit& start) {
  pair_fit best;
  const int n = int(t.measured.size());
  if (n < 2 || !start.ok) return best;
  const auto consider = [&](double p, double q) {
    const pair_fit f = descend(t, fp, p, q);
    if (f.ok && (!best.ok || f.ssr < best.ssr)) best = f;
  };
  consider(start.p1, fp.held(t));
  for (int skip = -1; skip < n; ++skip) {
    double p = 0, q = 0;
    if (linear_start(t, fp, skip, p, q)) consider(p, q);
  }
  // The scan of q, in increasing order, with the one-parameter fit at each.
  const double held = fp.held(t);
  const double unit = held != 0 ? 0.05 * std::fabs(held) : 0.01;
  std::vector<double> qs;
  for (int k = 24; k >= 0; --k) qs.push_back(held - unit * std::ldexp(1.0, k));
  qs.push_back(held);
  for (int k = 0; k <= 24; ++k) qs.push_back(held + unit * std::ldexp(1.0, k));
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(i);
  std::vector<p1_fit> scan;
  p1_table at_q = t;
  for (double q : qs) {
    fp.hold(at_q, q);
    scan.push_back(fit_p1(at_q, rows));
  }
  const auto sum_at = [&](std::size_t k) {
    return scan[k].ok ? scan[k].ssr : std::numeric_limits<double>::infinity();
  };
  for (std::size_t k = 0; k < qs.size(); ++k) {
    if (!scan[k].ok) continue;
    if (k > 0 && !(sum_at(k) < sum_at(k - 1))) continue;
    if (k + 1 < qs.size() && !(sum_at(k) <= sum_at(k + 1))) continue;
    consider(scan[k].p1, qs[k]);
  }
  return best;
}

namespace {

// The other model's RMS error on the same rows, for the texts of a fired
// test: the one-parameter fit under that model's held parameters.
void other_model_rms(const p1_table& t, const std::vector<int>& rows,
                     shape_check& c) {
  const model_kind other =
      t.model == model_kind::rod ? model_kind::empirical : model_kind::rod;
  p1_table u = t;
  u.model = other;
  const held_parameters held = model_held(other);
  u.p2 = held.p2;
  u.p3 = held.p3;
  for (int i : rows) {
    if (!resonance_defined(other, u.length[at(i)], u.diameter[at(i)])) return;
  }
  const p1_fit fit = fit_p1(u, rows);
  if (!fit.ok) return;
  const double rms = std::sqrt(fit.ssr / double(rows.size()));
  if (!std::isfinite(rms)) return;
  c.other_model = model_name(other);
  c.other_model_rms = rms;
}

}  // namespace

std::optional<double> shape_critical(int tests, int nu) {
  if (tests < 1 || tests > 2 || nu < 1 || nu > 7) return std::nullopt;
  return critical_table[tests - 1][nu - 1];
}

shape_check check_shape(const p1_table& t) {
  shape_check c;
  const int n = int(t.measured.size());
  c.n = n;
  if (n < 3) return c;
  for (const freed_parameter& fp : shape_rows(t.model)) {
    if (!fp.testable(t)) continue;
    shape_test st;
    st.freed = &fp;
    st.held = fp.held(t);
    c.tests.push_back(st);
  }
  if (c.tests.empty()) return c;
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(i);
  const p1_fit one = fit_p1(t, rows);
  const std::optional<double> critical =
      shape_critical(int(c.tests.size()), n - 2);
  for (shape_test& st : c.tests) {
    st.critical = critical;
    if (!one.ok) continue;
    const pair_fit two = fit_p1_and(t, *st.freed, one);
    if (!two.ok) continue;
    st.value = two.q;
    double scatter = two.ssr / double(n - 2);
    double floor = outlier_scale_floor * outlier_scale_floor;
    if (st.freed->model_error > 0) {
      double ff = 0;
      for (double y : t.measured) ff = ff + y * y;
      const double e = st.freed->model_error;
      floor = floor + e * e * (ff / double(n));
    }
    if (!(scatter >= floor)) scatter = floor;
    const double gain = one.ssr - two.ssr;
    const double f = gain > 0 ? gain / scatter : 0.0;
    if (!std::isfinite(f)) continue;
    st.f = f;
    st.fires = critical && f > *critical;
    c.fired = c.fired || st.fires;
  }
  if (c.fired) other_model_rms(t, rows, c);
  return c;
}
