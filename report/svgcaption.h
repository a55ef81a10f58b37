// The words of FIT.SVG: the caption under the chart, the tooltip of each
// marker and the <metadata> lines for scripts, all from the fit state and
// its statistics (stats/fitstats.h). Visible texts carry the minus sign
// U+2212; the metadata keeps the ASCII '-'.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "report/fitjson.h"
#include "stats/fitstats.h"
#include "stats/fitverdict.h"
#include "stats/shapecheck.h"
#include "state/state.h"

// The caption in lines of at most max_chars characters, broken after a
// comma or semicolon where possible: the number of elements; p1 with its
// standard error and 95 % interval; the RMS error; and the outlier test's
// outcome in FIT.JSON's words, with the robust score of each flagged
// element and the bound (and those in drawn_at_edge, element numbers, as
// drawn at the plot's edge); then, for each test of the model check that
// fired, "Model check: " and its sentence (report/shapetext.h), with the
// caveat for flagged elements. Joined with single blanks, the lines give
// the whole text.
std::vector<std::string> caption_lines(const fit_state& s, const fit_stats& st,
                                       const shape_check& shape,
                                       const std::vector<int>& drawn_at_edge,
                                       int max_chars);

// For a fit that did not converge, the warning that opens the caption, in
// lines of at most max_chars characters; none for a converged fit.
std::vector<std::string> warning_lines(const fit_verdict& v, int max_chars);

// The tooltip of element k (1-based): number, diameter, length, measured
// and model frequency, error in kHz and studentized residual.
std::string marker_tooltip(const fit_state& s, const fit_stats& st, int k);

// The names of the <metadata> lines, in the order written; the page's
// contract (fit/webcontract.cc) takes them from here.
enum class svg_meta {
  elements,
  p1,
  p1_standard_error,
  rms_mhz,
  degrees_of_freedom,
  p1_ci95_low,
  p1_ci95_high,
  residual_sd_mhz,
  outliers,
};
// A line that gives a member of FIT.JSON takes that member's name from its
// key table; the interval's two ends are FIT.SVG's own.
constexpr const char* json_name(report_key k) {
  return report_key_names[std::size_t(k)];
}
inline constexpr const char* svg_meta_names[] = {
    json_name(report_key::elements),
    json_name(report_key::p1),
    json_name(report_key::p1_standard_error),
    json_name(report_key::rms_mhz),
    json_name(report_key::degrees_of_freedom),
    "p1_ci95_low",
    "p1_ci95_high",
    json_name(report_key::residual_sd_mhz),
    json_name(report_key::outliers),
};
static_assert(std::size(svg_meta_names) == std::size_t(svg_meta::outliers) + 1);

// The name=value lines of <metadata>, each ending with a newline.
std::string metadata_lines(const fit_state& s, const fit_stats& st);
