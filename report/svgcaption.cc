/*
 * Builds the texts of FIT.SVG. caption_lines gathers the fit summary, the outlier outcome and each
 * model-check sentence as chunks, and wraps each group with fill_lines so that every group starts
 * a fresh line. warning_lines wraps the non-convergence warning the same way. marker_tooltip and
 * metadata_lines give per-element and machine-readable text. Visible texts pass through visible()
 * only after wrapping, so line widths are measured before that step; the metadata writes numbers
 * with full_number.
 */
#include "report/svgcaption.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/outliertext.h"
#include "report/shapetext.h"
#include "report/svgtext.h"
#include "stats/fitverdict.h"
#include "recio/wording.h"
#include "state/resonance.h"
#include "recio/numtext.h"

namespace {

// Decimals of p1 and its interval: down to the second significant digit of
// the standard error, eight without one.
int p1_decimals(const fit_stats& st) {
  // Two significant digits of the standard error: se = 0.00034 gives log10 -3.47, floor -4, so 5
  // decimals and "0.00034"; se = 25 gives 0. The result is clamped to 0..15.
  if (st.se && *st.se > 0) {
    return std::clamp(1 - int(std::floor(std::log10(*st.se))), 0, 15);
  }
  // A standard error that is missing or zero gives eight decimals.
  return 8;
}

std::string or_na(const std::optional<double>& v) {
  return v ? full_number(*v) : "n/a";
}

// Chunks joined into lines of at most max_chars characters; a chunk that
// is longer on its own is broken at blanks.
void fill_lines(const std::vector<std::string>& chunks, int max_chars,
                std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& c : chunks) {
    // A chunk that fits stays whole even if it holds blanks; only an overlong chunk is split into
    // its words.
    if (text_chars(c) <= max_chars) {
      words.push_back(c);
      continue;
    }
    std::size_t from = 0;
    while (from <= c.size()) {
      const std::size_t blank = c.find(' ', from);
      words.push_back(c.substr(
          from, blank == std::string::npos ? std::string::npos : blank - from));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
  }
  std::string line;
  for (const std::string& w : words) {
    // Words are packed greedily, each after one blank. A single word longer than max_chars still
    // goes on a line of its own.
    if (!line.empty() && text_chars(line) + 1 + text_chars(w) > max_chars) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  // The last partial line is flushed; no words at all add no line.
  if (!line.empty()) lines.push_back(line);
}

}  // namespace

std::vector<std::string> caption_lines(const fit_state& s, const fit_stats& st,
                                       const shape_check& shape,
                                       const std::vector<int>& drawn_at_edge,
                                       int max_chars) {
  const int d = p1_decimals(st);
  std::vector<std::string> chunks;
  chunks.push_back(std::string(model_name(selected_model)) + " model:");
  chunks.push_back(int_text(st.n) + (st.n == 1 ? " element;" : " elements;"));
  chunks.push_back("p1 = " + shown(s.par(1), d) + " m,");
  if (st.se) {
    chunks.push_back("standard error " + shown(*st.se, d) + " m,");
    if (st.ci_low && st.ci_high) {
      chunks.push_back("95 % interval " + shown(*st.ci_low, d) + " to " +
                       shown(*st.ci_high, d) + " m (" + int_text(st.dof) +
                       (st.dof == 1 ? " degree" : " degrees") +
                       " of freedom);");
    } else {
      // With a standard error but no interval, the chunk's trailing comma becomes the semicolon
      // that ends the sentence.
      chunks.back().back() = ';';
    }
  } else {
    chunks.push_back(st.n == 0   ? "standard error n/a (no element);"
                     : st.n == 1 ? "standard error n/a (one element);"
                                 : "standard error n/a;");
  }
  chunks.push_back("RMS error " +
                   (st.rms ? shown(*st.rms, 4) + " MHz" : std::string("n/a")));
  std::vector<std::string> lines;
  fill_lines(chunks, max_chars, lines);

  // The outlier test's outcome in FIT.JSON's words, with the scores and
  // the bound of the flagged elements.
  const std::size_t m = st.outliers.size();
  // The outcome ends the sentence when nothing is flagged; otherwise a comma leads into the
  // scores.
  chunks = {"Outlier test:", outlier_test_text(st) + (m == 0 ? "." : ",")};
  if (m > 0) {
    std::vector<std::string> z;
    for (int k : st.outliers) {
      const std::optional<double>& v = st.robust_score[std::size_t(k - 1)];
      z.push_back(v ? fixed_ties_away(*v, 2) : std::string("n/a"));
    }
    chunks.push_back(std::string(m == 1 ? "robust score " : "robust scores ") +
                     listed(z));
    chunks.push_back("beyond the bound \u00b1" +
                     (st.outlier_bound ? fixed_ties_away(*st.outlier_bound, 2)
                                       : std::string("n/a")) +
                     (drawn_at_edge.empty() ? "." : ";"));
    if (!drawn_at_edge.empty()) {
      // One edge element with one flagged element reads "it is drawn"; one edge element among
      // several flagged reads "element 3 is drawn"; several edge elements read "elements ... are
      // drawn".
      chunks.push_back(
          (drawn_at_edge.size() == 1
               ? (m == 1
                      ? std::string("it is drawn")
                      : "element " + number_list(drawn_at_edge) + " is drawn")
               : "elements " + number_list(drawn_at_edge) + " are drawn") +
          " at the plot's edge, off the scale.");
    }
  }
  fill_lines(chunks, max_chars, lines);

  // Each test of the model check that fired, and what it means for the
  // flagged elements.
  for (const std::string& misfit : shape_misfits(shape)) {
    // "F = 241.9" and "--model rod" stay on one line.
    std::string text = "Model check: " + misfit + ".";
    for (std::size_t at = text.find("F = "); at != std::string::npos;
         at = text.find("F = ", at)) {
      // fill_lines breaks only at ASCII blanks, so non-breaking spaces keep these words together.
      // The replaced text no longer matches, so resuming the search at the same spot moves on.
      text.replace(at, 4, "F\u00a0=\u00a0");
    }
    for (std::size_t at = text.find("--model "); at != std::string::npos;
         at = text.find("--model ", at)) {
      text.replace(at, 8, "--model\u00a0");
    }
    if (!st.outliers.empty()) {
      text += std::string(st.outliers.size() == 1 ? " The flagged element"
                                                  : " The flagged elements") +
              " may be right and the model what is off.";
    }
    // Each misfit is wrapped on its own, so each one starts a new line.
    fill_lines({text}, max_chars, lines);
  }
  for (std::string& l : lines) l = visible(l);
  return lines;
}

std::vector<std::string> warning_lines(const fit_verdict& v, int max_chars) {
  std::vector<std::string> lines;
  if (v.converged) return lines;
  std::string text = verdict_warning(v.why) + ".";
  // text always ends with the appended period, so text[0] exists; it is capitalised to open the
  // sentence.
  text[0] = 'T';
  fill_lines({text}, max_chars, lines);
  for (std::string& l : lines) l = visible(l);
  return lines;
}

std::string marker_tooltip(const fit_state& s, const fit_stats& st, int k) {
  const double measured = s.elem(k, col_frequency);
  const double model = s.fmodel(k);
  // The studentized residual is indexed k-1, since k is 1-based.
  const std::optional<double>& t = st.studentized[std::size_t(k - 1)];
  const std::string text = "Element " + int_text(k) + ": diameter " +
                           trimmed(s.elem(k, col_diameter), 3) +
                           " mm, length " + trimmed(s.elem(k, col_length), 3) +
                           " mm; measured " + shown(measured, 3) +
                           " MHz, model " + shown(model, 4) + " MHz; error " +
                           shown((model - measured) * 1000.0, 1) +
                           " kHz (model - measured); studentized residual " +
                           (t ? fixed_ties_away(*t, 2) : std::string("n/a"));
  return visible(text);
}

std::string metadata_lines(const fit_state& s, const fit_stats& st) {
  std::string o;
  auto line = [&o](svg_meta m, const std::string& value) {
    // Each name comes from svg_meta_names, indexed by the enum, so the lines follow svg_meta's
    // order.
    o += std::string(svg_meta_names[int(m)]) + "=" + value + "\n";
  };
  line(svg_meta::elements, int_text(st.n));
  line(svg_meta::p1, full_number(s.par(1)));
  line(svg_meta::p1_standard_error, or_na(st.se));
  line(svg_meta::rms_mhz, or_na(st.rms));
  line(svg_meta::degrees_of_freedom, int_text(st.dof));
  line(svg_meta::p1_ci95_low, or_na(st.ci_low));
  line(svg_meta::p1_ci95_high, or_na(st.ci_high));
  line(svg_meta::residual_sd_mhz, or_na(st.s));
  std::string ks;
  // Flagged elements are joined by commas without blanks, for example outliers=3,8; with none, the
  // value is empty.
  for (int k : st.outliers) {
    if (!ks.empty()) ks.push_back(',');
    ks.append(int_text(k));
  }
  line(svg_meta::outliers, ks);
  return o;
}
