/*
 * Turns the outlier test's results into words. outlier_test_text picks one phrase from the kind of
 * test outcome. suspect_notes builds one note per flagged element from the per-element arrays of
 * fit_stats, which it indexes by element number minus one.
 */
#include "report/outliertext.h"

#include <cmath>

#include "report/shapetext.h"
#include "report/svgtext.h"
#include "recio/wording.h"
#include "recio/numtext.h"

std::string outlier_test_text(const fit_stats& st) {
  const std::string count =
      int_text(st.n) + (st.n == 1 ? " element" : " elements");
  switch (st.outlier_test) {
    case fit_stats::test::not_possible:
      return "not possible with " + count;
    // The limited case dereferences detectable_mhz, so that value must be set whenever
    // outlier_test is limited.
    case fit_stats::test::limited:
      return "with " + count + " only errors above " +
             fixed_ties_away(*st.detectable_mhz, 3) + " MHz can be found";
    case fit_stats::test::none_found:
      // Up to five elements the rule leaves one out: a second error can
      // hide the first.
      return st.n <= 5 ? "no outlier found (with " + count +
                             " two errors can hide each other)"
                       : "no outlier found";
    case fit_stats::test::flagged:
      return elements_named(st.outliers) + " flagged";
  }
  // A value outside the four named cases falls through to the same words as not_possible.
  return "not possible with " + count;
}

std::vector<std::string> suspect_notes(const fit_stats& st, bool model_misfit) {
  std::vector<std::string> notes;
  for (int k : st.outliers) {
    // outliers holds 1-based element numbers and the per-element arrays are 0-based, so element 4
    // reads index 3; each k must lie within the arrays.
    const std::size_t at = std::size_t(k - 1);
    const std::optional<double>& score = st.robust_score[at];
    const std::string why =
        " (robust score " +
        (score ? fixed_ties_away(std::fabs(*score), 2) : std::string("n/a")) +
        ", bound " +
        (st.outlier_bound ? fixed_ties_away(*st.outlier_bound, 2)
                          : std::string("n/a")) +
        ")";
    const std::optional<double>& above = st.above_others[at];
    const std::optional<double>& p1 = st.p1_without[at];
    const std::optional<double>& rms = st.rms_without[at];
    std::string line = "elemfit: element " + int_text(k);
    // The offset wording needs all three values computed without the element; if any of them is
    // missing, the note takes the other wording.
    if (above && p1 && rms) {
      // The sign picks the word, so an offset of -0.412 reads "0.412 MHz below".
      line += " lies " + fixed_ties_away(std::fabs(*above), 3) + " MHz " +
              (*above >= 0 ? "above" : "below") +
              " the fit of the other elements" + why +
              "; without it p1 = " + fixed_ties_away(*p1, 6) +
              " m and the RMS error " + fixed_ties_away(*rms, 3) + " MHz";
    } else {
      line += " is out of line with the other elements" + why +
              "; they cannot be fitted without it";
    }
    // When the model check fired, shape_outlier_caveat replaces the plain advice at the end of
    // each note.
    notes.push_back(line + ": " +
                    (model_misfit ? std::string(shape_outlier_caveat)
                                  : std::string("check that measurement")));
  }
  return notes;
}
