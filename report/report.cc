/*
 * Writes FIT.SVG, then FIT.JSON, and records what was saved. It then prints the outlier notes and
 * the model-check misfit lines to standard error through con_note.
 */
#include "report/report.h"

#include "recio/console.h"
#include "recio/replace_file.h"
#include "report/fitjson.h"
#include "report/outliertext.h"
#include "report/shapetext.h"
#include "report/svgchart.h"

namespace {

constexpr char svg_file[] = "FIT.SVG";
constexpr char json_file[] = "FIT.JSON";

}  // namespace

saved_files report_save(const fit_state& s, const fit_outcome& o) {
  saved_files saved;
  // picture stays empty when the chart cannot be saved, but the JSON is still attempted.
  if (save_text(svg_file, svg_chart(s, o))) saved.picture = svg_file;
  saved.json = save_text(json_file, fit_json(s, o));
  for (const std::string& line : suspect_notes(o.stats, o.shape.fired))
    con_note(line);
  for (const std::string& line : shape_misfits(o.shape))
    con_note("elemfit: " + line);
  return saved;
}
