// elemfit --cut MHZ MM [MHZ MM ...]: the length to cut a rod of a diameter
// to, so that it resonates at a target frequency under the fitted model,
// with a 95 % prediction interval for the length of one new element. Reads
// FIT.JSON and the parameter file of the model it names (PARNEW.DAT, or
// PARROD.DAT under the rod law) and nothing else; writes no file and never runs
// the fit. A fit that FIT.JSON says did not converge, or that had no
// elements, gives no length at all; an interval is given only where the
// fitted table reaches (cut_reach).
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The model's parameters from its file (PARNEW.DAT, or PARROD.DAT under the
// rod law, whose p2 is A).
struct cut_model {
  double p1 = 0, p2 = 0, p3 = 0;
};

// What FIT.JSON tells of the fit that wrote PARNEW.DAT.
struct cut_fit {
  int n = 0;                      // elements
  std::optional<bool> converged;  // empty: FIT.JSON does not say
  std::string verdict;            // why the fit did not converge
  // Why the rest of a FIT.JSON that says the fit did not converge cannot
  // be read: such a file refuses the cut whatever else is wrong in it.
  std::string damaged;
  std::vector<int> outliers;  // element numbers
  double se = 0;              // standard error of p1, m
  double s = 0;               // residual standard deviation, MHz
  double t = 0;               // t(0.975, n - 1)
  // Why no interval can be given for any length (one element, no scatter,
  // statistics missing); empty when se, s and t are set.
  std::string no_interval;
  // The ranges of the fitted table's measured frequencies (MHz) and
  // diameters (mm); empty without elements.
  std::optional<double> f_low, f_high, d_low, d_high;
  // Each row's measured frequency (MHz) and diameter (mm), in order.
  std::vector<double> row_mhz, row_mm;
  // Each row's length (mm), in order; empty when a row has none.
  std::vector<double> row_length_mm;
  // FIT.JSON's fit without the suspects (without_suspects), when it holds
  // one: the elements it leaves out, its p1, standard error, residual
  // standard deviation and degrees of freedom (se and s empty where null).
  struct without {
    std::vector<int> elements;
    double p1 = 0;
    std::optional<double> se, s;
    int dof = 0;
  };
  std::optional<without> without_suspects;
};

// The fit of the rows that the fit without the suspects keeps, as a cut
// reads it: that fit's standard error, scatter and quantile (or why they
// give no interval) and the ranges of the rows it keeps; no outliers.
// fit.without_suspects must be set.
cut_fit cut_fit_without(const cut_fit& fit);

// One line of the output.
struct cut_row {
  double mhz = 0, diameter_mm = 0, length_mm = 0;
  std::optional<double> low_mm, high_mm;
  double trim_khz_per_mm = 0;  // cut_trim
};

// The trim rate at a row's length: how far the model's frequency rises, in
// kHz, for each millimetre taken off the rod there; -df/dL of the model in
// use (state/resonance.h's resonance_by_length) at the row's length and
// diameter. Positive wherever the model's frequency falls with the length.
double cut_trim(const cut_model& m, const cut_row& row);

// How to cut from --cut's table, in the one wording that --cut's notes,
// --help, the manual, the guide and the page (through the contract) use.
inline constexpr const char* cut_rule =
    "cut to the interval's long end (pi95_high_mm), measure, then trim "
    "toward the length (length_mm): each millimetre taken off raises the "
    "resonance by about trim_khz_per_mm kHz";
// Where a row has no interval (beyond the table's reach, one element, no
// scatter): what to do instead. --cut's note gives the margin's length.
inline constexpr const char* cut_rule_no_interval =
    "with no interval, measure one rod near the target first, or cut 3 % "
    "long, measure, then trim toward the length";
inline constexpr double cut_margin = 0.03;

// Whether the fit (its parameters m) can vouch for a row's interval: empty
// when it can; else the reason, after "the interval is n/a: ", saying what
// lies outside the fitted table and why that matters. The one place where a
// model's reach is decided. The empirical model's diameter term is fixed
// and its p1 an offset: the target diameter must lie within the table's
// diameters and the target frequency within its measured frequencies, each
// to the table's resolution (as printed). The rod law reaches every rod of
// L/D 50 to 2583 (where it was calibrated; the row's length must be set)
// when p1 cannot be told from 0 (bare rods), and else only the table's
// frequencies: an offset of the setup need not carry to other bands. Empty
// without the table's ranges (no FIT.JSON of this fit: the interval is n/a
// for that reason).
std::string cut_reach(const cut_model& m, const cut_fit& fit,
                      const cut_row& row);

// Why a row's numbers cannot be printed as lengths, or empty: a term of the
// selected model's effective length that is not finite ((1 - p2) * L,
// p3 * sqrt(D), p1; or the rod law's L * (1 + A / (ln(L/D) - 1)), p1), or a
// length or an interval end that rounds to 0.00 mm or below.
std::string cut_printable(const cut_model& m, const cut_row& row);

// The smallest target frequency (MHz) and diameter (mm): the resolution of
// the element table's columns.
inline constexpr double cut_resolution = 0.001;

// A value of the command line: a finite decimal number above zero and
// nothing else (no blank, sign, or text after it).
bool cut_value(const char* text, double& v);

// Checks the selected model's parameter file's bytes (PARNEW.DAT or
// PARROD.DAT): 168 of them, the record length 160 at both ends, and p1, p2,
// p3 that the model can use (finite, p2 below 1; under the rod law p2 is A).
// Returns an empty string and sets m, or says what is wrong, naming A as
// such under the rod law.
std::string cut_parameters(std::string_view bytes, cut_model& m);

// The length in mm at which the model gives mhz for the diameter, by the
// model's own millimetre factor. Zero or below, or not finite, when no
// length does.
double cut_length(const cut_model& m, double mhz, double diameter_mm);

// Reads FIT.JSON's text for the fit whose p1 is given. Returns an empty
// string when the document is this fit's and can be read, and sets fit
// (whose no_interval may still say why its statistics give no interval);
// also when it is this fit's and says it did not converge, however damaged
// the rest (fit.damaged then says how);
// otherwise why it cannot serve, as the end of a sentence that begins with
// "FIT.JSON": " is from another fit ...", " cannot be read (...)".
std::string cut_read_fit(std::string_view text, double p1, cut_fit& fit);

// The 95 % prediction interval of a row whose length is set: the lengths
// L > 0 at which a new element's frequency, predicted with its 95 %
// interval, can be the target F:
//   |F - f(L)| <= t * sqrt(s^2 + (J(L) * se)^2),
// J = df/dp1 = -f^2 / model_constant. Since se = s / sqrt(sum J_i^2) this is
// t * s * sqrt(1 + J(L)^2 / sum J_i^2). Under the rod law its own error
// against NEC-2 joins the sum as (rod_law_rms * f(L))^2. Its ends are found by
// bracketing and bisection on the model, outward from the length; where a side
// has no end (every positive length on that side stays within), that end is
// left empty. Returns why an end is empty, or an empty string. The fit's
// statistics must be usable (no_interval empty).
std::string cut_interval(const cut_model& m, const cut_fit& fit, cut_row& row);

// The output's columns: the header line's names, left to right.
inline constexpr const char* cut_column_names[] = {
    "frequency_mhz", "diameter_mm",  "length_mm",
    "pi95_low_mm",   "pi95_high_mm", "trim_khz_per_mm",
};
// The line between the table and the same table from the fit without the
// suspects, before their numbers ("# without elements 5 and 8").
inline constexpr const char* cut_without_head = "# without elements ";

// The exit statuses of --cut, with a name and what each means; the page
// (fit/webcontract.cc) words a status from here.
struct cut_status {
  int status;
  const char* name;
  const char* meaning;
};
inline constexpr int cut_exit_suspects = 4;
inline constexpr int cut_exit_unchecked = 5;
// A reason line on standard error accompanies every status but 0, and
// every n/a. Of the statuses that give lengths, 5 wins over 4; a refusal
// (2) gives none.
inline constexpr cut_status cut_statuses[] = {
    {0, "lengths",
     "the lengths are computed from a converged fit checked against its "
     "FIT.JSON, with no suspect element"},
    {1, "fault",
     "a fault: a file could not be read, memory ran out, or standard output "
     "could not be written"},
    {2, "refused", "elemfit --cut refused"},
    {cut_exit_suspects, "suspects",
     "lengths given, but FIT.JSON names suspect elements"},
    {cut_exit_unchecked, "unchecked",
     "lengths given, but unchecked: no FIT.JSON of this fit, or one that "
     "cannot be read"},
};

// The output: the header and one line per row, LF-terminated, columns right
// aligned under their names; lengths with two decimals, the trim rate with
// one.
std::string cut_table(const std::vector<cut_row>& rows);

// The command, with the values after --cut. Returns the exit status of
// cut_statuses: 2 refused (one line on standard error, nothing on standard
// output), 1 a fault (nothing on standard output but what was written
// before standard output failed), else the table with status 0, 4 or 5.
int cut_command(int count, char** values);
