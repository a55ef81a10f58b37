#include "fit/cut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <span>

#include <nlohmann/json.hpp>

#include "recio/console.h"
#include "recio/numconv.h"
#include "recio/numtext.h"
#include "recio/parnew.h"
#include "recio/printable.h"
#include "recio/stop.h"
#include "recio/wholefile.h"
#include "recio/wording.h"
#include "report/fitjson.h"
#include "stats/fitstats.h"
#include "state/resonance.h"
#include "state/rodlaw.h"

namespace {

constexpr char report_file[] = "FIT.JSON";

// FIT.JSON of nine elements is a few kB; anything far larger is no report.
constexpr std::size_t report_limit = 1 << 20;

void note(const std::string& line) { con_note("elemfit: " + line); }

using json = nlohmann::json;

// A member that is a finite number.
template <class Key>
bool number_at(const json& j, Key key, double& v) {
  const json* m = report_member(j, key);
  if (!m || !m->is_number()) return false;
  v = m->get<double>();
  return std::isfinite(v);
}

}  // namespace

bool cut_value(const char* text, double& v) {
  const char* end = text + std::strlen(text);
  const std::from_chars_result r = parse_general(text, end, v);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v) && v > 0;
}

std::string cut_parameters(std::string_view bytes, cut_model& m) {
  const std::string file = model_parameter_file(selected_model);
  double p[parnew_count];
  const std::string bad = parnew_read(bytes, p, file.c_str());
  if (!bad.empty()) return bad;
  // Under the rod law p2 holds the law's constant A, and the texts say so.
  const bool rod = selected_model == model_kind::rod;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(p[i])) {
      return file + " holds a p" + std::to_string(i + 1) +
             (rod && i == 1 ? " (the rod law's A)" : "") +
             " that is not a finite number";
    }
  }
  if (!(p[1] < 1) && rod) {
    return file + " holds A = " + shortest_round_trip(p[1]) +
           " (its p2), which --cut does not use (A must be below 1; a rod "
           "run writes A = " +
           shortest_round_trip(rod_law_a) + ")";
  }
  if (!(p[1] < 1)) {
    return file + " holds p2 = " + shortest_round_trip(p[1]) +
           ", which the model cannot use (p2 must be below 1)";
  }
  m = cut_model{p[0], p[1], p[2]};
  return {};
}

double cut_trim(const cut_model& m, const cut_row& row) {
  const double length = row.length_mm * mm_to_m;
  const double diameter = row.diameter_mm * mm_to_m;
  const double f = resonance<plain_ops>(length, diameter, m.p1, m.p2, m.p3);
  // MHz per metre to kHz per millimetre.
  return -resonance_by_length(f, length, diameter, m.p2) * mm_to_m * 1000.0;
}

double cut_length(const cut_model& m, double mhz, double diameter_mm) {
  return resonance_length(mhz, diameter_mm * mm_to_m, m.p1, m.p2, m.p3) /
         mm_to_m;
}

namespace {

// One row of the fit: its frequency and diameter, which widen the table's
// ranges.
void add_row(cut_fit& fit, double f, double d) {
  fit.f_low = fit.f_low ? std::fmin(*fit.f_low, f) : f;
  fit.f_high = fit.f_high ? std::fmax(*fit.f_high, f) : f;
  fit.d_low = fit.d_low ? std::fmin(*fit.d_low, d) : d;
  fit.d_high = fit.d_high ? std::fmax(*fit.d_high, d) : d;
  fit.row_mhz.push_back(f);
  fit.row_mm.push_back(d);
}

// The elements and the ranges of their frequencies and diameters.
std::string read_rows(const json& j, cut_fit& fit) {
  const json* n = report_member(j, report_key::elements);
  const json* rows = report_member(j, report_key::rows);
  if (!n || !n->is_number_integer() || *n < 0 || *n > max_equations || !rows ||
      !rows->is_array() || rows->size() != n->get<std::size_t>()) {
    return " cannot be read (its elements and rows do not agree)";
  }
  fit.n = n->get<int>();
  for (const json& row : *rows) {
    double f, d;
    if (!row.is_object() || !number_at(row, row_key::measured_mhz, f) ||
        !number_at(row, row_key::diameter_mm, d)) {
      fit = cut_fit{};
      return " cannot be read (a row without its frequency and diameter)";
    }
    add_row(fit, f, d);
    double l;
    if (number_at(row, row_key::length_mm, l)) fit.row_length_mm.push_back(l);
  }
  if (fit.row_length_mm.size() != fit.row_mhz.size()) fit.row_length_mm.clear();
  return {};
}

// Whether the fit converged, and why not. An earlier elemfit wrote no
// verdict (no member, or null): the fit stays unchecked.
std::string read_verdict(const json& j, cut_fit& fit) {
  const json* c = report_member(j, report_key::converged);
  if (c && !c->is_null()) {
    if (!c->is_boolean()) {
      return " cannot be read (its converged is neither true nor false)";
    }
    fit.converged = c->get<bool>();
    const json* v = report_member(j, report_key::verdict);
    if (v && v->is_string())
      fit.verdict = printable_text(v->get<std::string>());
  }
  return {};
}

std::string read_outliers(const json& j, cut_fit& fit) {
  const json* outliers = report_member(j, report_key::outliers);
  if (!outliers || !outliers->is_array()) {
    return " cannot be read (no list of outliers)";
  }
  for (const json& o : *outliers) {
    if (!o.is_number_integer() || o < 1 || o > fit.n) {
      return " cannot be read (an outlier that is no element of the table)";
    }
    fit.outliers.push_back(o.get<int>());
  }
  return {};
}

// The standard error, the scatter and the quantile of the interval, or why
// the statistics give no interval.
std::string read_scatter(const json& j, cut_fit& fit) {
  const json* se = report_member(j, report_key::p1_standard_error);
  const json* s = report_member(j, report_key::residual_sd_mhz);
  if (!se || !s) {
    return " cannot be read (no standard error or residual standard deviation)";
  }
  if (se->is_null() || s->is_null()) {
    fit.no_interval =
        fit.n < 2 ? std::string("the table has ") +
                        (fit.n == 1 ? "one element" : "no element") +
                        ", so its scatter is unknown; the interval cannot be "
                        "estimated"
                  : "FIT.JSON holds no standard error of p1; the interval "
                    "cannot be estimated";
    return {};
  }
  if (!number_at(j, report_key::p1_standard_error, fit.se) ||
      !number_at(j, report_key::residual_sd_mhz, fit.s) || fit.se < 0 ||
      fit.s < 0) {
    return " cannot be read (its standard error or residual standard "
           "deviation is no number of 0 or more)";
  }
  const std::optional<double> t = t_975(fit.n - 1);
  if (!t) {
    return " cannot be read (no 95 % quantile for " + std::to_string(fit.n) +
           " elements)";
  }
  fit.t = *t;
  if (fit.s == 0) {
    fit.no_interval =
        "the table shows no scatter; the interval cannot be "
        "estimated";
  }
  return {};
}

// The fit without the suspects: absent (an earlier elemfit) or null leaves
// none; else it must leave out the outliers and keep the rest.
std::string read_without(const json& j, cut_fit& fit) {
  const json* w = report_member(j, report_key::without_suspects);
  if (!w || w->is_null()) return {};
  const std::string bad =
      " cannot be read (its without_suspects is not a fit "
      "without its outliers)";
  if (!w->is_object()) return bad;
  cut_fit::without o;
  const json* e = report_member(*w, suspect_key::elements);
  const json* dof = report_member(*w, suspect_key::degrees_of_freedom);
  if (!e || !e->is_array() || !dof || !dof->is_number_integer() ||
      !number_at(*w, suspect_key::p1, o.p1)) {
    return bad;
  }
  for (const json& k : *e) {
    if (!k.is_number_integer()) return bad;
    o.elements.push_back(k.get<int>());
  }
  std::vector<int> outliers = fit.outliers;
  std::sort(outliers.begin(), outliers.end());
  o.dof = dof->get<int>();
  if (o.elements != outliers || o.elements.empty() ||
      o.dof != fit.n - int(o.elements.size()) - 1 || o.dof < 1) {
    return bad;
  }
  for (auto [key, v] : {std::pair{suspect_key::p1_standard_error, &o.se},
                        std::pair{suspect_key::residual_sd_mhz, &o.s}}) {
    const json* m = report_member(*w, key);
    if (!m) return bad;
    if (m->is_null()) continue;
    double x;
    if (!number_at(*w, key, x) || x < 0) return bad;
    *v = x;
  }
  fit.without_suspects = std::move(o);
  return {};
}

}  // namespace

cut_fit cut_fit_without(const cut_fit& fit) {
  const cut_fit::without& w = *fit.without_suspects;
  cut_fit o;
  o.n = w.dof + 1;
  o.converged = fit.converged;
  for (std::size_t i = 0; i < fit.row_mhz.size(); ++i) {
    const int element = int(i) + 1;
    if (std::find(w.elements.begin(), w.elements.end(), element) !=
        w.elements.end()) {
      continue;
    }
    const double f = fit.row_mhz[i], d = fit.row_mm[i];
    add_row(o, f, d);
    if (!fit.row_length_mm.empty()) {
      o.row_length_mm.push_back(fit.row_length_mm[i]);
    }
  }
  const std::optional<double> t = t_975(w.dof);
  if (!w.se || !w.s || !t) {
    o.no_interval =
        "FIT.JSON holds no standard error of p1 for this fit; the interval "
        "cannot be estimated";
  } else {
    o.se = *w.se;
    o.s = *w.s;
    o.t = *t;
    if (o.s == 0) {
      o.no_interval =
          "the table shows no scatter; the interval cannot be estimated";
    }
  }
  return o;
}

std::string cut_read_fit(std::string_view text, double p1, cut_fit& fit) {
  fit = cut_fit{};
  if (text.size() > report_limit) {
    return " cannot be read (longer than " + std::to_string(report_limit) +
           " bytes)";
  }
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return " cannot be read (it is no JSON object)";
  }
  double their_p1;
  if (!number_at(j, report_key::p1, their_p1)) return " cannot be read (no p1)";
  if (bit_copy<uint64_t>(their_p1) != bit_copy<uint64_t>(p1)) {
    return std::string(" is from another fit (its p1 is not ") +
           model_parameter_file(selected_model) + "'s)";
  }
  // The verdict first: a fit that did not converge is refused whatever
  // else the file holds.
  std::string why = read_verdict(j, fit);
  if (!why.empty()) return why;
  for (auto step : {read_rows, read_outliers, read_scatter, read_without}) {
    why = step(j, fit);
    if (!why.empty()) break;
  }
  if (why.empty() || fit.converged != false) return why;
  const cut_fit failed = fit;
  fit = cut_fit{};
  fit.converged = false;
  fit.verdict = failed.verdict;
  fit.damaged = why;
  return {};
}

namespace {

// The prediction band of a row: whether a length lies outside the lengths
// whose predicted frequency, with its 95 % interval, can be the target.
struct band {
  const cut_model& m;
  double target;    // MHz
  double diameter;  // m
  const cut_fit& fit;

  bool outside(double length_mm) const {
    const double f =
        resonance<plain_ops>(length_mm * mm_to_m, diameter, m.p1, m.p2, m.p3);
    const double j = resonance_by_p1(f) * fit.se;
    double variance = fit.s * fit.s + j * j;
    // The rod law's own error against physics, in quadrature: the table's
    // rods and the new one each miss NEC-2 by about that much. Nothing is
    // added for the empirical model, whose sum keeps its bits.
    if (const double rms = resonance_law_rms(); rms != 0) {
      const double law = rms * f;
      variance += law * law;
    }
    const double half = fit.t * std::sqrt(variance);
    // NaN (at the pole, where f and the half-width are both infinite)
    // counts as within.
    return std::fabs(target - f) > half;
  }

  // The last length within, from one within and one outside, by bisection
  // until no double lies between them.
  double end(double in, double out) const {
    for (int i = 0; i < 4000; ++i) {
      const double mid = in / 2 + out / 2;
      if (mid == in || mid == out) break;
      (outside(mid) ? out : in) = mid;
    }
    return in;
  }
};

}  // namespace

std::string cut_interval(const cut_model& m, const cut_fit& fit, cut_row& row) {
  const band b{m, row.mhz, row.diameter_mm * mm_to_m, fit};
  std::string why;

  // Shorter lengths raise the frequency towards the pole, where the
  // effective length is zero, or towards the frequency of a length of zero.
  // Steps of a quarter of the way that is left find the first length
  // outside; the lengths just above the pole are always within (the
  // half-width grows with f^2 there), so the end is the one next to the
  // length, and those lengths next to the pole are no part of the
  // interval. A stretch outside so short that the steps pass over it is
  // taken as none: the end is then n/a.
  const double pole = resonance_pole(b.diameter, m.p1, m.p2, m.p3) / mm_to_m;
  const double floor = pole > 0 ? pole : 0.0;
  double in = row.length_mm;
  for (int k = 0; k < 4000; ++k) {
    const double l = floor + (in - floor) * 0.75;
    if (!(l < in) || !(l > floor)) break;
    if (b.outside(l)) {
      row.low_mm = b.end(in, l);
      break;
    }
    in = l;
  }
  if (!row.low_mm) {
    why =
        "pi95_low_mm is n/a: no positive length is short enough to leave "
        "the 95 % prediction interval";
  }

  // Longer lengths lower the frequency towards zero, where the half-width
  // is t * s: an end exists when the target lies farther than that from 0.
  in = row.length_mm;
  for (int k = 0; k < 4000; ++k) {
    const double l = in * 2;
    if (!std::isfinite(l)) break;
    if (b.outside(l)) {
      row.high_mm = b.end(in, l);
      break;
    }
    in = l;
  }
  if (!row.high_mm) {
    if (!why.empty()) why += "; ";
    why +=
        "pi95_high_mm is n/a: no length is long enough to leave the 95 % "
        "prediction interval (the target lies within t * s = " +
        fixed_ties_away_or_shortest(fit.t * fit.s, 3) + " MHz of zero)";
  }
  return why;
}

namespace {

// A value in the table's thousandths, as it is printed.
double thousandths_of(double v) { return std::round(v / cut_resolution); }

bool within(double v, double low, double high) {
  const double t = thousandths_of(v);
  return t >= thousandths_of(low) && t <= thousandths_of(high);
}

std::string mm_text(double v) { return fixed_ties_away_or_shortest(v, 3); }

// The rod law's reach. Only within L/D where the law was calibrated. A
// p1 that cannot be told from 0 is a table of bare rods, which the law
// carries to every band and diameter; 0 is told from p1 when it lies
// beyond p1's 95 % interval widened by the law's own error as a length
// (its RMS relative error times the table's mean length), the two
// combined in quadrature: |p1| > t * sqrt(se^2 + (rms * mean L)^2). Any
// other p1 is an offset of the setup, vouched for only within the table's
// frequencies.
std::string rod_reach(const cut_model& m, const cut_fit& fit,
                      const cut_row& row) {
  const std::string f = mm_text(row.mhz) + " MHz";
  if (!resonance_calibrated(row.length_mm * mm_to_m,
                            row.diameter_mm * mm_to_m)) {
    return "the rod's L/D is " +
           fixed_ties_away_or_shortest(row.length_mm / row.diameter_mm, 1) +
           ", outside L/D " +
           fixed_ties_away_or_shortest(rod_law_ratio_low, 0) + " to " +
           fixed_ties_away_or_shortest(rod_law_ratio_high, 0) +
           ", where the rod law was calibrated against NEC-2, so nothing "
           "checks its length: measure one rod near " +
           f + " on " + mm_text(row.diameter_mm) + " mm";
  }
  // Without statistics the interval is n/a for their own reason.
  if (!fit.no_interval.empty()) return {};
  double mean = 0;
  for (const double l : fit.row_length_mm) mean += l;
  if (!fit.row_length_mm.empty()) mean /= double(fit.row_length_mm.size());
  const double law = rod_law_rms * (mean * mm_to_m);
  const double reach = fit.t * std::sqrt(fit.se * fit.se + law * law);
  if (std::fabs(m.p1) <= reach) return {};
  if (within(row.mhz, *fit.f_low, *fit.f_high)) return {};
  return "the table's frequencies are " + mm_text(*fit.f_low) + " to " +
         mm_text(*fit.f_high) + " MHz, and its p1 of " +
         fixed_ties_away_or_shortest(m.p1 / mm_to_m, 2) +
         " mm is no bare rod's (0 lies outside p1's 95 % interval, widened "
         "by the rod law's " +
         fixed_ties_away_or_shortest(rod_law_rms * 100, 3) +
         " % error to +/- " + fixed_ties_away_or_shortest(reach / mm_to_m, 2) +
         " mm): an offset of the setup, which need not carry to other bands, "
         "so nothing checks a length for " +
         f + ": measure one rod near " + f;
}

}  // namespace

std::string cut_reach(const cut_model& m, const cut_fit& fit,
                      const cut_row& row) {
  if (!fit.f_low || !fit.d_low) return {};
  if (selected_model == model_kind::rod) return rod_reach(m, fit, row);
  const bool d_in = within(row.diameter_mm, *fit.d_low, *fit.d_high);
  const bool f_in = within(row.mhz, *fit.f_low, *fit.f_high);
  if (d_in && f_in) return {};
  const std::string diameters = "the table's diameters are " +
                                mm_text(*fit.d_low) + " to " +
                                mm_text(*fit.d_high) + " mm";
  const std::string frequencies =
      mm_text(*fit.f_low) + " to " + mm_text(*fit.f_high) + " MHz";
  const std::string d = mm_text(row.diameter_mm) + " mm";
  const std::string f = mm_text(row.mhz) + " MHz";
  const std::string measure = ": measure one rod near ";
  const std::string other = ", or fit with --model rod";
  if (!f_in && !d_in) {
    return diameters + " and its frequencies " + frequencies +
           ", and the model's diameter term and its shape are fixed, not "
           "fitted, so nothing checks a length for " +
           f + " on " + d + measure + f + " and " + d + other;
  }
  if (!d_in) {
    return diameters +
           ", and the model's diameter term is fixed, not fitted, so nothing "
           "checks a length for " +
           d + measure + d + other;
  }
  return "the table's frequencies are " + frequencies +
         ", and the model's p1 is fitted there under a shape that is fixed, "
         "not fitted, so nothing checks a length for " +
         f + measure + f + other;
}

std::string cut_printable(const cut_model& m, const cut_row& row) {
  const double length = row.length_mm * mm_to_m;
  const double diameter = row.diameter_mm * mm_to_m;
  struct term {
    const char* name;
    double value;
  };
  const term empirical[] = {{"(1 - p2) * L", (1.0 - m.p2) * length},
                            {"p3 * sqrt(D)", std::sqrt(diameter) * m.p3},
                            {"p1", m.p1}};
  // The rod law's effective length has two terms: the stretched length
  // and p1 (its p2 is the law's A, its p3 unused).
  const term rod[] = {{"L * (1 + A / (ln(L/D) - 1))",
                       effective_base<plain_ops>(model_kind::rod, length,
                                                 diameter, m.p2, m.p3)},
                      {"p1", m.p1}};
  const bool is_rod = selected_model == model_kind::rod;
  for (const term& t :
       is_rod ? std::span<const term>(rod) : std::span<const term>(empirical)) {
    if (!std::isfinite(t.value)) {
      return std::string("its term ") + t.name + " is no finite number";
    }
  }
  const struct {
    const char* name;
    std::optional<double> value;
  } lengths[] = {{"the length", row.length_mm},
                 {"the interval's lower end", row.low_mm},
                 {"the interval's upper end", row.high_mm}};
  for (const auto& l : lengths) {
    if (!l.value) continue;
    const std::string text = fixed_ties_away_or_shortest(*l.value, 2);
    if (!(*l.value > 0) || text == "0.00") {
      return std::string(l.name) + " comes out at " + text + " mm";
    }
  }
  return {};
}

std::string cut_table(const std::vector<cut_row>& rows) {
  const auto& names = cut_column_names;
  constexpr int columns = int(std::size(cut_column_names));
  auto value = [](const std::optional<double>& v) {
    return v ? fixed_ties_away_or_shortest(*v, 2) : std::string("n/a");
  };
  std::string o;
  auto line = [&o](const std::string(&cols)[columns]) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t width = std::strlen(names[c]);
      if (c > 0) o += ' ';
      if (cols[c].size() < width) o.append(width - cols[c].size(), ' ');
      o += cols[c];
    }
    o += '\n';
  };
  o += names[0];
  for (int c = 1; c < columns; ++c) o += std::string(" ") + names[c];
  o += '\n';
  for (const cut_row& r : rows) {
    const std::string cols[columns] = {
        fixed_ties_away_or_shortest(r.mhz, 3),
        fixed_ties_away_or_shortest(r.diameter_mm, 3),
        fixed_ties_away_or_shortest(r.length_mm, 2),
        value(r.low_mm),
        value(r.high_mm),
        fixed_ties_away_or_shortest(r.trim_khz_per_mm, 1)};
    line(cols);
  }
  return o;
}

namespace {

constexpr char run_first[] = "; run elemfit in this directory first";
constexpr char run_again[] = "; correct ELEMENT.DAT and run elemfit again";

// How the command ends before its table: the status and the reason line.
struct stop_reason {
  int status = exit_done;
  std::string line;
  bool stops() const { return !line.empty(); }
};

stop_reason refused_by(std::string line) {
  return {exit_refused, std::move(line)};
}

// The values after --cut, in pairs of a frequency and a diameter; or why
// they are refused.
std::string read_pairs(int count, char** values, std::vector<double>& v) {
  for (int i = 0; i < count; ++i) {
    double x;
    const bool frequency = i % 2 == 0;
    const char* what = frequency ? "frequency" : "diameter";
    if (!cut_value(values[i], x)) {
      return std::string("--cut: the ") + what + " '" + values[i] +
             "' is not a number above zero";
    }
    // Below the resolution of the table's columns a value would print as
    // 0.000: it is refused as typed.
    if (x < cut_resolution) {
      return std::string("--cut: the ") + what + " '" + values[i] +
             "' is below 0.001 " + (frequency ? "MHz" : "mm") +
             ", the resolution of the element table";
    }
    v.push_back(x);
  }
  if (v.empty() || v.size() % 2 != 0) {
    return "--cut takes pairs of a frequency in MHz and a diameter in "
           "mm (--cut 145 6), not " +
           std::to_string(v.size()) + (v.size() == 1 ? " value" : " values");
  }
  return {};
}

// The model that FIT.JSON names, selected for the whole cut, or why none
// can be: its parameters are then read from that model's own file, so that
// a rod fit's never pass for the empirical model's, nor a stale PARNEW.DAT
// for a rod fit's. Without a FIT.JSON that names one, the empirical model,
// as before FIT.JSON named models; but PARROD.DAT alone is never used
// unchecked.
std::string choose_model() {
  std::string bytes, why;
  if (read_whole_file(report_file, report_limit, bytes, why) ==
      whole_file::read) {
    const json j = json::parse(bytes, nullptr, false);
    const json* m =
        j.is_object() ? report_member(j, report_key::model) : nullptr;
    if (m && m->is_string()) {
      const std::string name = m->get<std::string>();
      if (name == model_name(model_kind::rod)) {
        selected_model = model_kind::rod;
      } else if (name != model_name(model_kind::empirical)) {
        return "--cut: FIT.JSON names the model '" + name +
               "', which this elemfit does not know" + run_first;
      }
      return {};
    }
  }
  std::string ignored;
  if (read_whole_file(parnew_file, parnew_bytes, bytes, ignored) ==
          whole_file::missing &&
      read_whole_file(parrod_file, parnew_bytes, bytes, ignored) !=
          whole_file::missing) {
    return std::string(
               "--cut: PARROD.DAT is a rod fit's, and without "
               "FIT.JSON it cannot be checked") +
           run_first + " with --model rod";
  }
  return {};
}

// The model from its parameter file, or why there is none: a file that is
// there but cannot be read is a fault; one that is missing or holds no
// usable parameters is refused.
stop_reason read_model(cut_model& m) {
  const std::string file = model_parameter_file(selected_model);
  std::string bytes, why;
  switch (read_whole_file(file.c_str(), parnew_bytes, bytes, why)) {
    case whole_file::missing:
      return refused_by("there is no " + file + " here" + run_first);
    case whole_file::failed:
      return {exit_fatal, file + " cannot be read: " + why + run_first};
    case whole_file::read:
      break;
  }
  const std::string bad = cut_parameters(bytes, m);
  if (!bad.empty()) return refused_by(bad + run_first);
  return {};
}

// FIT.JSON of this fit says whether the fit may be used at all: a refusal
// when it may not. unchecked says why FIT.JSON could not serve, if it could
// not.
std::string check_fit(const cut_model& m, cut_fit& fit,
                      std::string& unchecked) {
  std::string bytes, why;
  switch (read_whole_file(report_file, report_limit, bytes, why)) {
    case whole_file::missing:
      unchecked = "there is no FIT.JSON here";
      break;
    case whole_file::failed:
      unchecked = "FIT.JSON cannot be read (" + why + ")";
      break;
    case whole_file::read: {
      const std::string r = cut_read_fit(bytes, m.p1, fit);
      if (!r.empty()) unchecked = "FIT.JSON" + r;
      break;
    }
  }
  // The rod law's parameters are used only as FIT.JSON's checked fit.
  if (!unchecked.empty() && selected_model == model_kind::rod) {
    return "--cut: " + unchecked + "; the rod fit in " + parrod_file +
           " is used only with its own FIT.JSON" + run_again;
  }
  if (!unchecked.empty()) return {};
  if (fit.n == 0 && fit.damaged.empty()) {
    return std::string("--cut: ") + model_parameter_file(selected_model) +
           " holds no fit (FIT.JSON has 0 elements)" + run_again;
  }
  if (fit.converged == false) {
    return "--cut: the fit did not reach the best p1 (" +
           (fit.verdict.empty() ? std::string("FIT.JSON says so")
                                : fit.verdict) +
           "); its lengths must not be used" + run_again;
  }
  return {};
}

// The length of each pair, or a refusal where a pair has none.
std::string cut_rows(const cut_model& m, const std::vector<double>& v,
                     std::vector<cut_row>& rows) {
  for (std::size_t i = 0; i < v.size(); i += 2) {
    cut_row r;
    r.mhz = v[i];
    r.diameter_mm = v[i + 1];
    r.length_mm = cut_length(m, r.mhz, r.diameter_mm);
    if (!(r.length_mm > 0) || !std::isfinite(r.length_mm)) {
      const std::string comes =
          std::isfinite(r.length_mm)
              ? "comes out at " + fixed_ties_away_or_shortest(r.length_mm, 2) +
                    " mm"
              : "is no finite number";
      return "--cut: no length resonates at " +
             fixed_ties_away_or_shortest(r.mhz, 3) + " MHz on a diameter of " +
             fixed_ties_away_or_shortest(r.diameter_mm, 3) + " mm with " +
             model_parameter_file(selected_model) +
             "'s parameters (the length " + comes + ")";
    }
    r.trim_khz_per_mm = cut_trim(m, r);
    rows.push_back(r);
  }
  return {};
}

// The notes on the fit as a whole: unchecked, or with outliers.
void note_fit(const cut_fit& fit, const std::string& unchecked,
              std::vector<std::string>& notes) {
  if (!unchecked.empty()) {
    notes.push_back("the fit could not be checked (" + unchecked +
                    "); these lengths come from " +
                    model_parameter_file(selected_model) +
                    " unchecked: run elemfit again to check it");
  } else if (!fit.converged.has_value()) {
    notes.push_back(
        "the fit could not be checked (FIT.JSON does not say whether it "
        "converged: an earlier elemfit wrote it); run elemfit again to "
        "check it");
  }
  if (!fit.outliers.empty()) {
    const bool one = fit.outliers.size() == 1;
    notes.push_back(
        "FIT.JSON names " + elements_named(fit.outliers) +
        (one ? " as an outlier; these lengths include it: check that "
               "measurement"
             : " as outliers; these lengths include them: check those "
               "measurements") +
        " and run elemfit again" +
        (fit.without_suspects
             ? std::string("; the table after '") + cut_without_head +
                   number_list(fit.without_suspects->elements) +
                   "' is cut from the fit without " + (one ? "it" : "them")
             : std::string()));
  }
}

std::string row_name(const cut_row& r) {
  return fixed_ties_away_or_shortest(r.mhz, 3) + " MHz on " +
         fixed_ties_away_or_shortest(r.diameter_mm, 3) + " mm";
}

// Each row's interval where the fit can vouch for one, with one note where
// it cannot.
void add_intervals(const cut_model& m, const cut_fit& fit,
                   const std::string& unchecked, std::vector<cut_row>& rows,
                   std::vector<std::string>& notes,
                   const std::string& head = {}) {
  for (cut_row& r : rows) {
    std::string na;
    if (!unchecked.empty()) {
      na = "the interval is n/a: no FIT.JSON of this fit gives the scatter";
    } else if (const std::string out = cut_reach(m, fit, r); !out.empty()) {
      na = "the interval is n/a: " + out;
    } else if (!fit.no_interval.empty()) {
      na = "the interval is n/a: " + fit.no_interval;
    } else {
      na = cut_interval(m, fit, r);
    }
    // Without the long end, what to do instead, with the margin's length.
    if (!r.high_mm) {
      na += std::string("; ") + cut_rule_no_interval + " (3 % long: " +
            fixed_ties_away_or_shortest(r.length_mm * (1 + cut_margin), 2) +
            " mm)";
    }
    if (!na.empty()) notes.push_back(head + row_name(r) + ": " + na);
  }
}

stop_reason cut_run(int count, char** values) {
  std::vector<double> v;
  std::string refused = read_pairs(count, values, v);
  if (!refused.empty()) return refused_by(refused);
  refused = choose_model();
  if (!refused.empty()) return refused_by(refused);
  cut_model m;
  const stop_reason no_model = read_model(m);
  if (no_model.stops()) return no_model;
  cut_fit fit;
  std::string unchecked;
  refused = check_fit(m, fit, unchecked);
  if (!refused.empty()) return refused_by(refused);
  std::vector<cut_row> rows;
  refused = cut_rows(m, v, rows);
  if (!refused.empty()) return refused_by(refused);

  std::vector<std::string> notes;
  // The same rows from the fit without the suspects, when FIT.JSON holds
  // one that gives every row a printable length; else no second table.
  std::vector<cut_row> rows_without;
  std::vector<std::string> notes_without;
  if (fit.without_suspects) {
    cut_model m_without = m;
    m_without.p1 = fit.without_suspects->p1;
    const cut_fit fit_without = cut_fit_without(fit);
    const std::string head = std::string(cut_without_head + 2) +
                             number_list(fit.without_suspects->elements) + ": ";
    bool printable = cut_rows(m_without, v, rows_without).empty();
    if (printable) {
      add_intervals(m_without, fit_without, {}, rows_without, notes_without,
                    head);
    }
    for (const cut_row& r : rows_without) {
      printable = printable && cut_printable(m_without, r).empty();
    }
    if (!printable) {
      rows_without.clear();
      notes_without.assign(1, std::string(cut_without_head + 2) +
                                  number_list(fit.without_suspects->elements) +
                                  ": not every pair has a length under that "
                                  "fit; no table is given from it");
      fit.without_suspects.reset();
    }
  }
  note_fit(fit, unchecked, notes);
  add_intervals(m, fit, unchecked, rows, notes);
  for (const cut_row& r : rows) {
    refused = cut_printable(m, r);
    if (!refused.empty()) {
      return refused_by("--cut: no length can be given for " + row_name(r) +
                        " with " + model_parameter_file(selected_model) +
                        "'s parameters (" + refused + ")");
    }
  }
  for (const std::string& n : notes) note(n);
  for (const std::string& n : notes_without) note(n);
  std::string table = cut_table(rows);
  if (!rows_without.empty()) {
    table += std::string("\n") + cut_without_head +
             number_list(fit.without_suspects->elements) + "\n" +
             cut_table(rows_without);
  }
  const std::string failed = con_write_text(table);
  if (!failed.empty()) return {exit_fatal, "standard output: " + failed};
  if (!unchecked.empty() || !fit.converged.has_value()) {
    return {cut_exit_unchecked, {}};
  }
  if (!fit.outliers.empty()) return {cut_exit_suspects, {}};
  return {};
}

// Memory ran out where no exception could be thrown or caught any more (no
// memory for the exception itself; the JSON library's values allocate while
// they are destroyed).
[[noreturn]] void out_of_memory() {
  std::fputs("elemfit: memory exhausted\n", stderr);
  std::fflush(stderr);
  std::_Exit(exit_fatal);
}

}  // namespace

int cut_command(int count, char** values) {
  std::set_terminate(out_of_memory);
  try {
    const stop_reason r = cut_run(count, values);
    if (r.stops()) note(r.line);
    return r.status;
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}
