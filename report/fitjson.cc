/*
 * Builds FIT.JSON's text from a fit state and its outcome. fit_json walks report_key_names in
 * order and asks member for each value. Rows, the model check and without_suspects are filled the
 * same way from their own key tables, so the tables fix both names and order, and ordered_json
 * keeps that order. number_or_null turns absent or non-finite numbers into null, and write_json
 * renders the tree, editing doubles itself through json_round_trip.
 */
#include "report/fitjson.h"

#include "state/resonance.h"
#include "recio/numtext.h"

#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "report/outliertext.h"
#include "report/shapetext.h"

namespace {

using json = nlohmann::ordered_json;

// An empty optional, a NaN and an infinity all become null, so the document never holds a value
// JSON cannot express.
json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

json number_or_null(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v;
}

bool is_container(const json& j) { return j.is_object() || j.is_array(); }

// The text of j. The library edits strings, integers and the literals; the
// doubles are edited here, since its own editing of them is not always the
// shortest. A container that holds containers puts each member on a line
// of its own, indented by two blanks a level; any other is written on one
// line.
void write_json(const json& j, int level, std::string& o) {
  // Doubles are taken before the container test, so each one at any depth goes through
  // json_round_trip rather than dump.
  if (j.is_number_float()) {
    o += json_round_trip(j.get<double>());
    return;
  }
  if (!is_container(j)) {
    o += j.dump();
    return;
  }
  bool nested = false;
  // A container is spread over several lines only when some member is itself an object or array;
  // an empty one stays on one line.
  for (const json& v : j) nested = nested || is_container(v);
  const char* close = j.is_object() ? "}" : "]";
  o += j.is_object() ? "{" : "[";
  // A line end and the indentation of the given level.
  auto new_line = [&o](int at) {
    o += '\n';
    o.append(std::size_t(2 * at), ' ');
  };
  bool first = true;
  auto member = [&](const json* key, const json& v) {
    // Example: the parameters array holds only numbers, so it reads [a, b, ...] on one line. The
    // document holds arrays, so it opens with a line end and two blanks before "format": 1, and
    // each later member follows a comma and a new line.
    if (!first) o += nested ? "," : ", ";
    if (nested) new_line(level + 1);
    first = false;
    if (key) o += key->dump() + ": ";
    write_json(v, level + 1, o);
  };
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const json key = it.key();
      member(&key, it.value());
    }
  } else {
    for (const json& v : j) member(nullptr, v);
  }
  // The closing bracket of a spread container goes on a line of its own at the container's own
  // indentation; for the rows array inside the document that is two blanks.
  if (nested && !first) new_line(level);
  o += close;
}

// Row i (1-based) of the document: one element.
json row_member(row_key k, const fit_state& s, const fit_stats& st, int i) {
  // Row i's statistics sit at index i - 1 of the per-element vectors, while elem takes i itself.
  const std::size_t at = std::size_t(i - 1);
  switch (k) {
    case row_key::element:
      return i;
    case row_key::diameter_mm:
      return number_or_null(s.elem(i, col_diameter));
    case row_key::length_mm:
      return number_or_null(s.elem(i, col_length));
    case row_key::measured_mhz:
      return number_or_null(s.elem(i, col_frequency));
    case row_key::model_mhz:
      return number_or_null(st.model[at]);
    case row_key::residual_mhz:
      return number_or_null(st.residual[at]);
    case row_key::studentized:
      return number_or_null(st.studentized[at]);
    case row_key::robust_score:
      return number_or_null(st.robust_score[at]);
    case row_key::outlier:
      // Converted so that it is written as a JSON true or false.
      return bool(st.outlier[at]);
    case row_key::p1_without:
      return number_or_null(st.p1_without[at]);
  }
  // Reached only for a value outside the enumerators, which gets null.
  return nullptr;
}

// One test of the model check.
json check_member(check_key k, const shape_test& t) {
  switch (k) {
    case check_key::freed:
      return t.freed->name;
    case check_key::value:
      return number_or_null(t.value);
    case check_key::f:
      return number_or_null(t.f);
    case check_key::critical:
      return number_or_null(t.critical);
    case check_key::fires:
      return t.fires;
  }
  return nullptr;
}

json model_check_member(model_check_key k, const shape_check& c) {
  switch (k) {
    case model_check_key::tests: {
      json tests = json::array();
      for (const shape_test& t : c.tests) {
        json test = json::object();
        // Each test object gets one member per check_key name, in table order. A name without a
        // case in check_member reads as null.
        for (int i = 0; i < int(std::size(check_key_names)); ++i) {
          test[check_key_names[i]] = check_member(check_key(i), t);
        }
        tests.push_back(test);
      }
      return tests;
    }
    case model_check_key::outcome:
      return shape_check_text(c);
  }
  return nullptr;
}

// The fit without the suspects, or null.
json without_suspects(const fit_stats& st) {
  // The member is null when there is no fit without the suspects.
  if (!st.without_suspects) return nullptr;
  const suspect_fit& w = *st.without_suspects;
  json o = json::object();
  for (int k = 0; k < int(std::size(suspect_key_names)); ++k) {
    json v;
    // v starts as null, so a suspect_key without a case here is written as null.
    switch (suspect_key(k)) {
      case suspect_key::elements:
        v = w.left_out;
        break;
      case suspect_key::p1:
        v = number_or_null(w.p1);
        break;
      case suspect_key::p1_standard_error:
        v = number_or_null(w.se);
        break;
      case suspect_key::residual_sd_mhz:
        v = number_or_null(w.s);
        break;
      case suspect_key::degrees_of_freedom:
        v = w.dof;
        break;
    }
    o[suspect_key_names[k]] = std::move(v);
  }
  return o;
}

// A member of the document.
json member(report_key k, const fit_state& s, const fit_outcome& o) {
  const fit_stats& st = o.stats;
  const fit_ending& end = o.ending;
  switch (k) {
    case report_key::format:
      return fit_json_format;
    case report_key::elements:
      return st.n;
    case report_key::p1:
      return number_or_null(s.par(1));
    case report_key::p1_standard_error:
      return number_or_null(st.se);
    case report_key::degrees_of_freedom:
      return st.dof;
    case report_key::p1_ci95:
      // The interval is written only when both bounds exist; if either is missing, the whole
      // member is null.
      if (st.ci_low && st.ci_high)
        return json::array({*st.ci_low, *st.ci_high});
      return nullptr;
    case report_key::residual_sd_mhz:
      return number_or_null(st.s);
    case report_key::rms_mhz:
      return number_or_null(st.rms);
    case report_key::iterations:
      return end.iterations;
    case report_key::stopped_by:
      // Any ending that did not hit the iteration limit is reported as damping.
      return end.iteration_limit ? "iteration limit" : "damping";
    case report_key::converged:
      return o.verdict.converged;
    case report_key::verdict:
      return o.verdict.why;
    case report_key::parameters: {
      json par = json::array();
      // Always max_params entries, starting from parameter 1, even for a table with no elements.
      for (int i = 1; i <= max_params; ++i)
        par.push_back(number_or_null(s.par(i)));
      return par;
    }
    case report_key::rows: {
      json rows = json::array();
      // One row per element from 1 to st.n, each built in row_key_names order; with no elements
      // the array is empty.
      for (int i = 1; i <= st.n; ++i) {
        json row = json::object();
        for (int k = 0; k < int(std::size(row_key_names)); ++k) {
          row[row_key_names[k]] = row_member(row_key(k), s, st, i);
        }
        rows.push_back(row);
      }
      return rows;
    }
    case report_key::outliers:
      return st.outliers;
    case report_key::outlier_test:
      return outlier_test_text(st);
    case report_key::model:
      return model_name(selected_model);
    case report_key::parameter_file:
      return model_parameter_file(selected_model);
    case report_key::model_check: {
      json check = json::object();
      for (int i = 0; i < int(std::size(model_check_key_names)); ++i) {
        check[model_check_key_names[i]] =
            model_check_member(model_check_key(i), o.shape);
      }
      return check;
    }
    case report_key::without_suspects:
      return without_suspects(st);
  }
  return nullptr;
}

}  // namespace

std::string fit_json(const fit_state& s, const fit_outcome& outcome) {
  // Objects are made whole before members go in: the library's operator[]
  // on a null value marks it an object before it allocates one, and a
  // failed allocation there would leave a value that cannot be destroyed.
  json doc = json::object();
  // Members go in in table order, and ordered_json writes them in that order.
  for (int k = 0; k < int(std::size(report_key_names)); ++k) {
    doc[report_key_names[k]] = member(report_key(k), s, outcome);
  }
  std::string o;
  write_json(doc, 0, o);
  // The text ends with a line end after the closing brace.
  o += "\n";
  return o;
}
