#include "fit/fit.h"
#include "state/fitend.h"
#include "state/state.h"
#include "llsq/llsq.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"

bool damping_goes_on(int32_t iter, double ssqcur, double ssqprev,
                     double& damp, double& dampmin) {
  // The first iteration neither changes the damping nor ends the fit.
  if (iter == 1) return true;
  damp = damp * double(0.95f);
  // A rise of the sum of squares (strictly) doubles the damping.
  if (ssqcur > ssqprev) damp = gmul(damp, 2.0, "damping");
  if (damp < dampmin) dampmin = damp;
  return iter < max_iterations && gmul(8.0, dampmin, "damping") > damp;
}

void fit() {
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
    // The solution counts signed steps; every solution is applied.
    for (int32_t j = 1; j <= fs.npar; ++j) {
      double step = gmul(gmul(fs.xsol(j), fs.dpar(j), "update"), double(isgn),
                         "update");
      fs.par(j) = gsub(fs.par(j), step, "update");
    }
    con_write(out_record()
                  .iw(iter, 4)
                  .fwd(ssqcur, 20, 14)
                  .fwd(gmul(damp, 100000.0, "progress line"), 12, 8)
                  .fwd(fs.par(1), 12, 8)
                  .str());
    if (!damping_goes_on(iter, ssqcur, ssqprev, damp, dampmin)) break;
  }
  fit_end.iterations = iter;
  fit_end.iteration_limit = iter >= max_iterations;
  for (int32_t i = 1; i <= fs.npar; ++i) {
    con_write(free_record().item(i).item(fs.par(i)));
  }
}
