/*
 * Checks every element's length-to-diameter ratio against the selected model. A ratio where the
 * model has no value stops the run with exit_refused, naming the element and its L/D. Ratios
 * outside the calibrated range are gathered and reported together in one note, and the run then
 * goes on with their frequencies extrapolated.
 */
#include "fit/fit.h"

#include <cstdint>
#include <string>
#include <vector>

#include "recio/console.h"
#include "recio/numtext.h"
#include "recio/stop.h"
#include "recio/wording.h"
#include "state/resonance.h"
#include "state/state.h"

void check_model_range() {
  std::vector<int32_t> outside;
  std::vector<std::string> ratios;
  for (int32_t i = 1; i <= fs.nel; ++i) {
    const double length = fs.elem(i, col_length) * mm_to_m;
    const double diameter = fs.elem(i, col_diameter) * mm_to_m;
    // Taken from the millimetre values, which give the same ratio as the metre ones; it is
    // formatted once and used by both notes.
    const std::string ratio = fixed_ties_away_or_shortest(
        fs.elem(i, col_length) / fs.elem(i, col_diameter), 1);
    // Refused before any file is written: the fit would divide by zero or
    // take the log of a ratio that is no length over a diameter.
    if (!resonance_defined(length, diameter)) {
      con_note("elemfit: element " + std::to_string(i) + " has L/D " + ratio +
               ", where the " + model_name(selected_model) +
               " model has no value (it needs ln(L/D) above 1, L/D above "
               "2.72); correct ELEMENT.DAT or fit it with --model empirical");
      // The stop comes at the first such element, so later elements are not checked.
      normal_stop(exit_refused);
    }
    // Only elements where the model has a value reach this point. Those outside calibration are
    // kept in table order, each index paired with its ratio.
    if (!resonance_calibrated(length, diameter)) {
      outside.push_back(i);
      ratios.push_back(ratio);
    }
  }
  if (outside.empty()) return;
  // For a single element, the note reads "has" and "its model frequency is"; for several, "have"
  // and "their model frequencies are".
  const bool one = outside.size() == 1;
  con_note("elemfit: " + elements_named(outside) + (one ? " has" : " have") +
           " L/D " + listed(ratios) + ", outside L/D " +
           fixed_ties_away_or_shortest(rod_law_ratio_low, 0) + " to " +
           fixed_ties_away_or_shortest(rod_law_ratio_high, 0) + ", where the " +
           model_name(selected_model) +
           " model was calibrated against NEC-2: " +
           (one ? "its model frequency is" : "their model frequencies are") +
           " extrapolated");
}
