#include "fit/fit.h"
#include "fit/state.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"
#include "recio/units.h"

namespace {
constexpr int max_equations = 1000;
}  // namespace

double resfreq(const double& length, const double& diameter) {
  traced t("resfreq");
  // Effective length: shortened rod, plus a term in the root of the
  // diameter, plus a constant; summed in this order.
  double shortened = gmul(gsub(1.0, fs.par(2), "model"), length, "model");
  double thick = gmul(gsqrt(diameter, "root of the diameter"), fs.par(3),
                      "model");
  double den = gadd(gadd(shortened, thick, "model"), fs.par(1), "model");
  return gdiv(149.864729, den, "division by the effective length");
}

void resid(const int32_t& iarg) {
  traced t("resid");
  // Millimetres to metres, by the single-precision value of 0.001.
  const double k = double(0.001f);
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
    double r = gsub(resfreq(length, diameter), fm, "residual");
    fs.ssq = gadd(fs.ssq, gmul(r, r, "square of the residual"),
                  "sum of squares");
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
