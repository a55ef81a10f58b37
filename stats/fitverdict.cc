#include "stats/fitverdict.h"

#include <cmath>
#include <limits>

#include "recio/numtext.h"
#include "state/resonance.h"

namespace {

// A fit whose next Gauss-Newton step would move p1 by no more than this
// share of p1's standard error has reached the best p1.
constexpr double verdict_se_share = 1e-3;
// The smallest step that counts, in metres: it serves a fit whose standard
// error is zero (no scatter) or does not exist (one element).
constexpr double verdict_floor_m = 1e-12;
// Nor does a step within this many units in the last place of p1 count: p1
// cannot be written any closer to the optimum than its own spacing.
constexpr double verdict_floor_ulps = 4;

fit_verdict not_converged(std::string why) { return {false, std::move(why)}; }

}  // namespace

fit_verdict judge_fit(const fit_stats& st, double p1) {
  if (st.n < 1 || st.model.size() != std::size_t(st.n) ||
      st.residual.size() != std::size_t(st.n)) {
    return not_converged("the table has no elements");
  }
  for (int i = 0; i < st.n; ++i) {
    const double f = st.model[std::size_t(i)];
    const std::string element =
        "the model frequency of element " + std::to_string(i + 1);
    if (!std::isfinite(f)) return not_converged(element + " is not finite");
    if (!(f > 0)) return not_converged(element + " is zero or below");
  }
  double srj = 0;  // sum of r_i J_i
  double sjj = 0;  // sum of J_i^2
  for (int i = 0; i < st.n; ++i) {
    const double j = resonance_by_p1(st.model[std::size_t(i)]);
    srj = srj + st.residual[std::size_t(i)] * j;
    sjj = sjj + j * j;
  }
  const double step = std::fabs(srj / sjj);
  if (!std::isfinite(step)) {
    return not_converged("the step to the best p1 cannot be computed");
  }
  const bool has_se = st.se && std::isfinite(*st.se) && *st.se > 0;
  double allowed = verdict_floor_m;
  const double spacing =
      std::nextafter(std::fabs(p1), std::numeric_limits<double>::infinity()) -
      std::fabs(p1);
  if (verdict_floor_ulps * spacing > allowed) {
    allowed = verdict_floor_ulps * spacing;
  }
  if (has_se && verdict_se_share * *st.se > allowed) {
    allowed = verdict_se_share * *st.se;
  }
  if (step <= allowed) return {true, ""};
  std::string why =
      "one more step would move p1 by " + general_ties_even(step, 2) + " m";
  if (has_se) {
    const std::string ratio = general_ties_even(step / *st.se, 2);
    why +=
        ", " + ratio + (ratio == "1" ? " standard error" : " standard errors");
  }
  return not_converged(why);
}

std::string verdict_warning(const std::string& why) {
  return "the fit did not reach the best p1 (" + why + "); do not use " +
         model_parameter_file(selected_model) + " or the lengths from it";
}
