#include "fit/fit.h"

#include <cmath>

#include "state/fitend.h"
#include "state/resonance.h"
#include "state/state.h"
#include "llsq/llsq.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"

bool damping_goes_on(int32_t iter, double ssqcur, double ssqprev, double& damp,
                     double& dampmin) {
  // The first iteration neither changes the damping nor ends the fit.
  if (iter == 1) return true;
  damp = damp * double(0.95f);
  // A rise of the sum of squares (strictly) doubles the damping.
  if (ssqcur > ssqprev) damp = gmul(damp, 2.0, "damping");
  if (damp < dampmin) dampmin = damp;
  return iter < max_iterations && gmul(8.0, dampmin, "damping") > damp;
}

namespace {

// True when every element's effective length in metres is above zero under
// p, with L and D formed as resid forms them. Plain arithmetic: a negative
// diameter or an overflow gives a NaN or an infinity here, never a
// diagnostic, and a NaN counts as not above zero.
bool lengths_positive(const arr1<double, max_params>& p) {
  const double k = mm_to_m;
  for (int32_t i = 1; i <= fs.nel; ++i) {
    double length = fs.elem(i, col_length) * k;
    double diameter = fs.elem(i, col_diameter) * k;
    double e = effective_length<plain_ops>(length, diameter, p(1), p(2), p(3));
    if (!(e > 0)) return false;
  }
  return true;
}

}  // namespace

void apply_step(int32_t isgn) {
  // The solution counts signed steps.
  arr1<double, max_params> u;
  for (int32_t j = 1; j <= fs.npar; ++j) {
    u(j) = gmul(gmul(fs.xsol(j), fs.dpar(j), "update"), double(isgn), "update");
  }
  // The model has a pole where an element's effective length is zero; a
  // step from the physical side never lands on it or beyond. Halving ends at
  // the latest when u has shrunk to zeros, where par - u is par itself and
  // so on the physical side. (The guarded product keeps u finite; were it
  // not, halving would never end, so a step that is not finite is left as
  // it is.)
  if (lengths_positive(fs.par)) {
    for (;;) {
      arr1<double, max_params> trial = fs.par;
      bool halvable = false;
      bool finite = true;
      for (int32_t j = 1; j <= fs.npar; ++j) {
        trial(j) = fs.par(j) - u(j);
        if (!std::isfinite(u(j))) finite = false;
        if (u(j) != 0) halvable = true;
      }
      if (!finite || !halvable || lengths_positive(trial)) break;
      for (int32_t j = 1; j <= fs.npar; ++j) u(j) = u(j) * 0.5;
    }
  }
  for (int32_t j = 1; j <= fs.npar; ++j) {
    fs.par(j) = gsub(fs.par(j), u(j), "update");
  }
}

fit_ending fit() {
  traced t("fit");
  // Damping starts at the single-precision value of 1e-6.
  double damp = double(1e-6f);
  double dampmin = damp;
  int32_t iter = 0;
  int32_t isgn = 1;
  double ssqcur = 0;
  double ssqprev = 0;
  for (;;) {
    ssqprev = ssqcur;
    iter = iter + 1;
    resid(resid_base);
    ssqcur = fs.ssq;
    // Steps alternate in sign; the first iteration steps downwards.
    isgn = -isgn;
    for (int32_t j = 1; j <= fs.npar; ++j) {
      double s = isgn;
      fs.par(j) = gadd(fs.par(j), gmul(s, fs.dpar(j), "step"), "step");
      resid(j);
      // Moved back by the same product, not restored from a copy.
      fs.par(j) = gsub(fs.par(j), gmul(s, fs.dpar(j), "step"), "step");
    }
    // One damping row per parameter: damp on its diagonal, 0 elsewhere.
    for (int32_t k = 1; k <= fs.npar; ++k) {
      fs.neq = fs.neq + 1;
      fs.bvec(fs.neq) = 0;
      for (int32_t m = 1; m <= fs.npar; ++m) fs.amat(m, fs.neq) = 0;
      fs.amat(k, fs.neq) = damp;
    }
    llsq();
    apply_step(isgn);
    con_write(out_record()
                  .iw(iter, 4)
                  .fwd(ssqcur, 20, 14)
                  .fwd(gmul(damp, 100000.0, "progress line"), 12, 8)
                  .fwd(fs.par(1), 12, 8)
                  .str());
    if (!damping_goes_on(iter, ssqcur, ssqprev, damp, dampmin)) break;
  }
  for (int32_t i = 1; i <= fs.npar; ++i) {
    con_write(free_record().item(i).item(fs.par(i)));
  }
  return {iter, iter >= max_iterations};
}
