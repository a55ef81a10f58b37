#include "plot/fitjson.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "plot/replace_file.h"
#include "recio/console.h"
#include "state/fitstats.h"

namespace {

constexpr char json_file[] = "FIT.JSON";

using json = nlohmann::ordered_json;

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
  if (j.is_number_float()) {
    o += json_number(j.get<double>());
    return;
  }
  if (!is_container(j)) {
    o += j.dump();
    return;
  }
  bool nested = false;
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
  if (nested && !first) new_line(level);
  o += close;
}

}  // namespace

std::string json_number(double x) {
  if (!std::isfinite(x)) return "null";
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x);
  std::string t(buf, r.ptr);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

std::string fit_json(const fit_state& s, const fit_ending& end) {
  const fit_stats st = fit_statistics(s);
  // Objects are made whole before members go in: the library's operator[]
  // on a null value marks it an object before it allocates one, and a
  // failed allocation there would leave a value that cannot be destroyed.
  json doc = json::object();
  doc["elements"] = st.n;
  doc["p1"] = number_or_null(s.par(1));
  doc["p1_standard_error"] = number_or_null(st.se);
  doc["degrees_of_freedom"] = st.dof;
  if (st.ci_low && st.ci_high) {
    doc["p1_ci95"] = json::array({*st.ci_low, *st.ci_high});
  } else {
    doc["p1_ci95"] = nullptr;
  }
  doc["residual_sd_mhz"] = number_or_null(st.s);
  doc["rms_mhz"] = number_or_null(st.rms);
  doc["iterations"] = end.iterations;
  doc["stopped_by"] = end.iteration_limit ? "iteration limit" : "damping";
  json par = json::array();
  for (int i = 1; i <= max_params; ++i) par.push_back(number_or_null(s.par(i)));
  doc["parameters"] = par;
  json rows = json::array();
  for (int i = 1; i <= st.n; ++i) {
    json row = json::object();
    row["element"] = i;
    row["diameter_mm"] = number_or_null(s.elem(i, col_diameter));
    row["length_mm"] = number_or_null(s.elem(i, col_length));
    row["measured_mhz"] = number_or_null(s.elem(i, col_frequency));
    row["model_mhz"] = number_or_null(st.model[std::size_t(i - 1)]);
    row["residual_mhz"] = number_or_null(st.residual[std::size_t(i - 1)]);
    row["studentized"] = number_or_null(st.studentized[std::size_t(i - 1)]);
    row["outlier"] = bool(st.outlier[std::size_t(i - 1)]);
    rows.push_back(row);
  }
  doc["rows"] = rows;
  doc["outliers"] = st.outliers;
  std::string o;
  write_json(doc, 0, o);
  o += "\n";
  return o;
}

bool json_save() { return save_text(json_file, fit_json(fs, fit_end)); }
