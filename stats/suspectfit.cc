/*
 * Refits p1 on every row except the flagged elements, then derives the residual deviation and p1's
 * standard error from the squared sensitivities summed at that p1.
 */
#include "stats/suspectfit.h"

#include <algorithm>
#include <cmath>

#include "state/resonance.h"

std::optional<suspect_fit> fit_without_suspects(
    const p1_table& t, const std::vector<int>& flagged) {
  if (flagged.empty()) return std::nullopt;
  const int n = int(t.measured.size());
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) {
    // Flags are 1-based element numbers, so row i is element i + 1; flag {3} drops row 2.
    if (std::find(flagged.begin(), flagged.end(), i + 1) == flagged.end())
      rows.push_back(i);
  }
  if (rows.size() < 2) return std::nullopt;
  const p1_fit f = fit_p1(t, rows);
  if (!f.ok || !std::isfinite(f.p1) || !std::isfinite(f.ssr)) {
    return std::nullopt;
  }
  suspect_fit o;
  o.left_out = flagged;
  std::sort(o.left_out.begin(), o.left_out.end());
  o.p1 = f.p1;
  // One fitted parameter leaves m - 1 degrees of freedom, at least 1 after the two-row check.
  o.dof = int(rows.size()) - 1;
  double sjj = 0;
  for (int i : rows) {
    const double j = resonance_by_p1(p1_model(t, i, f.p1));
    sjj = sjj + j * j;
  }
  const double s = std::sqrt(f.ssr / double(o.dof));
  // Written as !(sjj > 0) so a NaN sum is also refused.
  if (!std::isfinite(s) || !std::isfinite(sjj) || !(sjj > 0)) {
    return std::nullopt;
  }
  o.s = s;
  const double se = s / std::sqrt(sjj);
  if (std::isfinite(se)) o.se = se;
  return o;
}
