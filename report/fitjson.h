// The fit report for scripts, FIT.JSON: the numbers of the fit, its
// statistics and one row per element, written beside FIT.SVG.
//
// Every double is written as the shortest decimal that reads back as the
// same double, so p1 is PARNEW.DAT's p1 bit for bit and each residual is the
// unrounded one. A value that cannot be computed is null; no NaN or infinity
// is ever written.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "state/state.h"
#include "stats/outcome.h"

// FIT.JSON's schema: the members of the document and of each row, in the
// order they are written. The writer (fit_json), every reader (--cut) and
// the page (through its generated contract, fit/webcontract.cc) name a
// member only through these tables.
enum class report_key {
  format,
  elements,
  p1,
  p1_standard_error,
  degrees_of_freedom,
  p1_ci95,
  residual_sd_mhz,
  rms_mhz,
  iterations,
  stopped_by,
  converged,
  verdict,
  parameters,
  rows,
  outliers,
  outlier_test,
  model,
  parameter_file,
  model_check,
  without_suspects,
};
inline constexpr const char* report_key_names[] = {
    "format",
    "elements",
    "p1",
    "p1_standard_error",
    "degrees_of_freedom",
    "p1_ci95",
    "residual_sd_mhz",
    "rms_mhz",
    "iterations",
    "stopped_by",
    "converged",
    "verdict",
    "parameters",
    "rows",
    "outliers",
    "outlier_test",
    "model",
    "parameter_file",
    "model_check",
    "without_suspects",
};
// The value of "format": raised whenever a member changes its meaning, so
// that a script can refuse a document it was not written for. Members only
// added leave it as it is.
inline constexpr int fit_json_format = 1;

static_assert(std::size(report_key_names) ==
              std::size_t(report_key::without_suspects) + 1);

enum class row_key {
  element,
  diameter_mm,
  length_mm,
  measured_mhz,
  model_mhz,
  residual_mhz,
  studentized,
  robust_score,
  outlier,
  p1_without,
};
inline constexpr const char* row_key_names[] = {
    "element",      "diameter_mm", "length_mm",    "measured_mhz", "model_mhz",
    "residual_mhz", "studentized", "robust_score", "outlier",      "p1_without",
};
static_assert(std::size(row_key_names) == std::size_t(row_key::p1_without) + 1);

// "model_check" is an object: "tests", one object per freed parameter with
// the members of check_key, and "outcome", the check's outcome in words
// (report/shapetext.h).
enum class model_check_key { tests, outcome };
inline constexpr const char* model_check_key_names[] = {"tests", "outcome"};
static_assert(std::size(model_check_key_names) ==
              std::size_t(model_check_key::outcome) + 1);

enum class check_key { freed, value, f, critical, fires };
inline constexpr const char* check_key_names[] = {"freed", "value", "f",
                                                  "critical", "fires"};
static_assert(std::size(check_key_names) == std::size_t(check_key::fires) + 1);

// The members of without_suspects: the fit without every flagged element
// (stats/suspectfit.h), or null without flags or where it cannot be made.
enum class suspect_key {
  elements,
  p1,
  p1_standard_error,
  residual_sd_mhz,
  degrees_of_freedom,
};
inline constexpr const char* suspect_key_names[] = {
    "elements",           "p1", "p1_standard_error", "residual_sd_mhz",
    "degrees_of_freedom",
};
static_assert(std::size(suspect_key_names) ==
              std::size_t(suspect_key::degrees_of_freedom) + 1);

constexpr const char* key_name(report_key k) {
  return report_key_names[int(k)];
}
constexpr const char* key_name(row_key k) { return row_key_names[int(k)]; }
constexpr const char* key_name(model_check_key k) {
  return model_check_key_names[int(k)];
}
constexpr const char* key_name(check_key k) { return check_key_names[int(k)]; }
constexpr const char* key_name(suspect_key k) {
  return suspect_key_names[int(k)];
}

// The member k of a FIT.JSON object j (the document, or a row for a
// row_key, without_suspects for a suspect_key) read by nlohmann-json, or
// nullptr when j has none.
template <class Json, class Key>
const Json* report_member(const Json& j, Key k) {
  const auto it = j.find(key_name(k));
  return it == j.end() ? nullptr : &*it;
}

// The document for the fit state as the report call leaves it (elem, nel,
// par, ssq and neq) and its outcome o = fit_outcome_of(s, end): the
// statistics, the verdict and the way the fit ended. report_save
// (report/report.h) writes it to FIT.JSON.
std::string fit_json(const fit_state& s, const fit_outcome& o);
