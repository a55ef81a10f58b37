#include <new>
#include <string>
#include <utility>
#include <vector>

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
#include "state/fitverdict.h"

namespace {

constexpr int parameter_unit = 26;

// Whether the fit reached the best p1, as the report judged it; a run that
// never reached the report has no verdict to give.
bool fit_converged = true;

// The report, FIT.SVG and FIT.JSON, written once FIT.PNG is saved; the
// picture it saved, the elements it flags, for the chart's prompt, notes
// and window, and the warning on a fit that did not converge.
chart_saved save_report() {
  report_saved r = report_save(fs, fit_end);
  fit_converged = r.converged;
  std::string warning;
  if (!r.converged) warning = "elemfit: " + verdict_warning(r.verdict);
  return {std::move(r.chart),
          std::vector<int32_t>(r.flagged.begin(), r.flagged.end()),
          std::move(warning)};
}

void run_sequence() {
  traced t("elemfit");
  initpar();
  loadel();
  fit();

  parnew_save(parameter_unit, fs.par.v);
  con_write(free_record().text("PRESS ENTER"));
  con_wait();

  open_unit(report_unit, "FIT.DAT");
  resid(resid_report);
  close_unit(report_unit);

  plotfit(save_report);

  // The mean over the element equations only; an empty table is 0/0.
  fs.ssq = gdiv(fs.ssq, fs.neq, "mean of the squared residuals");
  con_write(out_record()
                .text("RMS ERROR=")
                .fwd(gsqrt(fs.ssq, "RMS error"), 9, 4)
                .text(" MHz")
                .str());
}

}  // namespace

int run() {
  int status = exit_done;
  fit_converged = true;
  try {
    try {
      run_sequence();
    } catch (const std::bad_alloc&) {
      reset_trace();
      fatal("MO-02", "memory exhausted", "allocation");
    }
  } catch (const run_stop& s) {
    status = s.status;
  }
  reset_trace();
  close_all_units();
  // A complete run of a fit that did not converge; a diagnostic or a
  // refusal keeps its own status.
  if (status == exit_done && !fit_converged) status = exit_unconverged;
  return status;
}
