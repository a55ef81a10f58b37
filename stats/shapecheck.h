// The check of the model's shape: whether freeing one of the parameters the
// model holds fixed, fitted together with p1, lowers the residual sum of
// squares by more than noise would. An extra-sum-of-squares F test per freed
// parameter, at 1 % over the number of tests made (Bonferroni), against
// tabulated critical values so that every build decides alike. Plain
// arithmetic on the table, no console output; the fit state is not touched.
#pragma once

#include <optional>
#include <vector>

#include "stats/robustfit.h"

// One parameter that the check may free, with the model's companions for
// it: the effective length (the model's denominator, whose zero is its
// pole) with the parameter at q, which is linear in q, and its derivative
// by q. A model lists its rows in shape_rows; a new model adds its own.
struct freed_parameter {
  const char* name;     // "p3", "A"
  const char* term;     // what it shapes, "diameter term"
  const char* reaches;  // whose lengths a misfit moves, "other diameters"
  int decimals;         // decimals of its values in the texts
  // The model's own relative frequency error, RMS, on the rods it was made
  // for: a misfit within it says nothing about the rods (0 where unknown).
  double model_error;
  // Whether the table can tell the parameter from p1 at all.
  bool (*testable)(const p1_table& t);
  // The value the model holds, and the table with it set to q.
  double (*held)(const p1_table& t);
  void (*hold)(p1_table& t, double q);
  // Row i's effective length, m, under p1 with the parameter at q.
  double (*effective)(const p1_table& t, int i, double p1, double q);
  // Its derivative by q, m per unit of q.
  double (*effective_by_q)(const p1_table& t, int i);
};

// A model's rows, in the order tested. The empirical model's: p3 (the
// diameter term) when the table has two or more diameters; p2 (the length
// term) when its longest element is more than 1.1 times its shortest. The
// rod law's: its constant A (held in p2), whose slope L / (ln(L/D) - 1)
// differs from row to row on the same tables, those with two or more
// diameters or lengths more than 10 % apart.
const std::vector<freed_parameter>& shape_rows(model_kind model);

struct pair_fit {
  bool ok = false;
  double p1 = 0;   // m
  double q = 0;    // the freed parameter
  double ssr = 0;  // MHz^2
};

// The least-squares p1 and q of all rows on the physical side of the pole
// (every effective length above zero). A far-off frequency can give the sum
// more than one valley, so Newton's steps (each halved where it would
// reach the pole or raise the sum) start from start (the one-parameter fit,
// q held), from the weighted linear fit of the effective lengths that the
// measured frequencies ask for and from that fit without each row in turn,
// and from each valley of a scan of q (the held value plus and minus 5 % of
// it times 1, 2, 4, ... 2^24, each with its own least-squares p1); the
// least sum wins. Not ok where the two cannot be told apart or every
// descent ends away from a stationary point.
pair_fit fit_p1_and(const p1_table& t, const freed_parameter& fp,
                    const p1_fit& start);

// F(1, nu)'s critical value at 1 % / tests, for tests = 1..2 and
// nu = 1..7 (3 to 9 elements); empty elsewhere.
std::optional<double> shape_critical(int tests, int nu);

// At most this many elements the check finds only a large misfit.
inline constexpr int shape_check_weak_n = 5;

struct shape_test {
  const freed_parameter* freed = nullptr;
  double held = 0;                 // the value the model holds
  std::optional<double> value;     // the freed parameter's fitted value
  std::optional<double> f;         // the F statistic
  std::optional<double> critical;  // F's critical value
  bool fires = false;
};

struct shape_check {
  int n = 0;                      // elements
  std::vector<shape_test> tests;  // one per testable row, in row order
  bool fired = false;             // some test fired
  // The other model (its --model name) and its RMS error (MHz) from a
  // one-parameter fit of the same table, for the texts of a fired test;
  // empty while there is none.
  const char* other_model = nullptr;
  std::optional<double> other_model_rms;
};

// With n >= 3: the one-parameter fit of every row, then per testable row of
// the table's model the pair fit and
//   F = (ssr_1 - ssr_2) / max(ssr_2 / (n - 2), floor^2),
// floor the scatter of frequencies written to 0.001 MHz
// (outlier_scale_floor), so that a table the model meets to its rounding
// is not taken for a misfit; where the row knows its model's own error,
// floor^2 also holds model_error^2 times the mean squared frequency, so that
// a table the model meets as well as the rods it was made for is not
// either. A test fires when F exceeds
// shape_critical(tests made, n - 2). No tests below 3 elements. When a
// test fires, the other model's RMS error, sqrt(ssr / n) as the run's RMS
// line, of fit_p1 on the same rows under that model's held parameters
// (model_held); none where that model has no value for a row or the fit
// fails.
shape_check check_shape(const p1_table& t);
