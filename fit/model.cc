/*
 * Computes each element's model resonant frequency and its residual against the measured one, the
 * step the fit repeats. resfreq reads the model parameters 1 to 3 from the shared fit state fs.
 * resid walks the element table, fills part of fs according to its argument, and routes every
 * arithmetic step through guarded operations that name their quantity.
 */
#include "fit/fit.h"
#include "state/resonance.h"
#include "state/state.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"
#include "recio/units.h"

double resfreq(const double& length, const double& diameter) {
  traced t("resfreq");
  return resonance<guarded_ops>(length, diameter, fs.par(1), fs.par(2),
                                fs.par(3));
}

// iarg 0 stores each residual in bvec. A positive iarg is a parameter's index: its amat column
// gets each residual minus that stored bvec value. A negative iarg keeps the model frequencies and
// writes FIT.DAT lines. Every call restarts neq and ssq.
void resid(const int32_t& iarg) {
  traced t("resid");
  const double k = mm_to_m;
  fs.ssq = 0;
  fs.neq = 0;
  for (int i = 1; i <= fs.nel; ++i) {
    fs.neq = fs.neq + 1;
    if (fs.neq > max_equations) {
      con_write(free_record().text("TOO MANY EQUATIONS"));
      normal_stop(exit_refused);
    }
    double fm = fs.elem(i, col_frequency);
    double length = gmul(fs.elem(i, col_length), k, "length in metres");
    double diameter = gmul(fs.elem(i, col_diameter), k, "diameter in metres");
    // With the default parameters, L 1000 mm, D 10 mm and a measured 129 MHz give a model of
    // 130.01754 MHz and a residual of 1.01754.
    double r = gsub(resfreq(length, diameter), fm, "residual");
    fs.ssq =
        gadd(fs.ssq, gmul(r, r, "square of the residual"), "sum of squares");
    if (iarg == 0) {
      fs.bvec(fs.neq) = r;
    } else if (iarg > 0) {
      fs.amat(iarg, fs.neq) = gsub(r, fs.bvec(fs.neq), "residual difference");
    } else {
      fs.fmodel(i) = gadd(r, fm, "model frequency");
      write_record(report_unit, out_record()
                                    .fwd(fs.elem(i, col_length), 8, 3)
                                    .fwd(fs.elem(i, col_diameter), 8, 3)
                                    .fwd(fs.elem(i, col_frequency), 8, 3)
                                    .fwd(r, 8, 3)
                                    .str());
    }
  }
}
