#include <new>

#include "fit/fit.h"
#include "state/state.h"
#include "plot/plot.h"
#include "report/report.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/parnew.h"
#include "recio/stop.h"
#include "recio/units.h"
#include "state/resonance.h"
#include "stats/outcome.h"

namespace {

constexpr int parameter_unit = 26;

// The report, FIT.SVG and FIT.JSON, written once FIT.PNG is saved.
saved_files save_report(const fit_outcome& o) { return report_save(fs, o); }

int run_sequence() {
  traced t("elemfit");
  initpar();
  loadel();
  check_model_range();
  const fit_ending end = fit();

  parnew_save(parameter_unit, fs.par.v, model_parameter_file(selected_model));
  con_write(free_record().text("PRESS ENTER"));
  con_wait();

  open_unit(report_unit, "FIT.DAT");
  resid(resid_report);
  close_unit(report_unit);

  return finish_run(fit_outcome_of(fs, end));
}

}  // namespace

int finish_run(const fit_outcome& o) {
  plotfit(o, save_report);

  // The mean over the element equations only; an empty table is 0/0.
  fs.ssq = gdiv(fs.ssq, fs.neq, "mean of the squared residuals");
  con_write(out_record()
                .text("RMS ERROR=")
                .fwd(gsqrt(fs.ssq, "RMS error"), 9, 4)
                .text(" MHz")
                .str());
  // A complete run of a fit that did not converge.
  return o.verdict.converged ? exit_done : exit_unconverged;
}

int run() {
  int status = exit_done;
  try {
    try {
      status = run_sequence();
    } catch (const std::bad_alloc&) {
      reset_trace();
      fatal("MO-02", "memory exhausted", "allocation");
    }
  } catch (const run_stop& s) {
    status = s.status;
  }
  reset_trace();
  close_all_units();
  return status;
}
