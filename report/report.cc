#include "report/report.h"

#include "recio/console.h"
#include "recio/replace_file.h"
#include "report/fitjson.h"
#include "report/outliertext.h"
#include "report/svgchart.h"
#include "stats/fitstats.h"

namespace {

constexpr char svg_file[] = "FIT.SVG";
constexpr char json_file[] = "FIT.JSON";

}  // namespace

report_saved report_save(const fit_state& s, const fit_ending& end) {
  const fit_stats st = fit_statistics(s);
  report_saved saved;
  saved.flagged = st.outliers;
  if (save_text(svg_file, svg_chart(s, st))) saved.chart = svg_file;
  saved.json = save_text(json_file, fit_json(s, end, st));
  saved.converged = st.converged;
  saved.verdict = st.verdict;
  for (const std::string& line : suspect_notes(st)) con_note(line);
  return saved;
}
