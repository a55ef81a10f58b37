/*
 * Checks fit_json against the statistics it is given. table builds a fit state from a fixed model
 * with chosen frequency errors. Each test runs fit_outcome_of on that state, parses the written
 * text back with nlohmann-json and compares members by exact equality, so any rounding in the
 * writer fails. The first test walks eight tables, from none to a trend, and checks key order,
 * nulls by element count, and the outlier and model-check wording. The second reads every member
 * back through the schema tables and report_member.
 */
#include "report/fitjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "stats/fitstats.h"
#include "state/resonance.h"

namespace {

// Elements on the sample's model with the given frequency errors; the fit
// state as the report call leaves it.
fit_state table(const std::vector<double>& errors) {
  // The loop below adds to ssq, so it relies on this value-initialized start.
  fit_state s{};
  s.par(1) = 0.1317037353538738;
  s.par(2) = 0.0547;
  s.par(3) = 0.733;
  // Parameter 20 is the last one the document lists, so setting it lets the parameters check see a
  // value at the far end of the array.
  s.par(20) = -2.5;
  s.nel = int(errors.size());
  for (int i = 1; i <= s.nel; ++i) {
    // Element i has diameter 4 + 2i and length 1500 - 120i millimetres: element 1 is 6 by 1380,
    // element 8 is 20 by 540.
    const double d = 4 + 2 * i, l = 1500 - 120 * i;
    // The model frequency comes from the length and diameter, converted to metres, and the first
    // three parameters.
    const double f = resonance<plain_ops>(l * mm_to_m, d * mm_to_m, s.par(1),
                                          s.par(2), s.par(3));
    s.elem(i, col_diameter) = d;
    s.elem(i, col_length) = l;
    // The measured frequency sits errors[i-1] below the model, so the errors set how far each
    // element misfits.
    s.elem(i, col_frequency) = f - errors[std::size_t(i - 1)];
    s.fmodel(i) = f;
    // ssq is the sum of squared errors: for {0.25, -0.125} it is 0.0625 + 0.015625 = 0.078125.
    s.ssq += errors[std::size_t(i - 1)] * errors[std::size_t(i - 1)];
  }
  s.neq = s.nel;
  return s;
}

// The document read back holds the statistics' values bit for bit, in the
// order of the keys, with null where a value cannot be computed.
TEST(FitJson, DocumentHoldsTheStatisticsBitForBit) {
  // Spelled out rather than taken from report_key_names, so a renamed or reordered table entry
  // fails here.
  const std::vector<std::string> keys = {"format",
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
                                         "without_suspects"};
  const std::vector<std::string> row_keys = {
      "element",   "diameter_mm",  "length_mm",   "measured_mhz",
      "model_mhz", "residual_mhz", "studentized", "robust_score",
      "outlier",   "p1_without"};
  // Each case holds a name for failure messages, the errors for table, the fit's ending, and the
  // expected outlier-test and model-check wording.
  struct {
    const char* what;
    std::vector<double> errors;
    fit_ending end;
    const char* test;   // "outlier_test"
    const char* check;  // "model_check"'s "outcome"
  } cases[] = {
      {"no element",
       {},
       {1000, true},
       "not possible with 0 elements",
       "not possible with 0 elements"},
      {"one element",
       {0.25},
       {7, false},
       "not possible with 1 element",
       "not possible with 1 element"},
      {"two elements",
       {0.25, -0.125},
       {12, false},
       "not possible with 2 elements",
       "not possible with 2 elements"},
      {"one wild of five",
       {-0.11, -0.09, -0.1, -0.1, 0.4},
       {15, false},
       "element 5 flagged",
       "no misfit found; with 5 elements only a large misfit can be found"},
      {"two wild of seven",
       {-0.11, 0.5, -0.09, -0.1, -0.1, 0.4, -0.12},
       {15, false},
       "elements 2 and 6 flagged",
       "no misfit found"},
      {"six without error",
       {0.01, -0.02, 0.015, 0, -0.01, 0.005},
       {15, false},
       "no outlier found",
       "no misfit found"},
      // Up to five elements the rule leaves out one: two errors can hide
      // each other, and the outcome says so.
      {"five without error",
       {0.01, -0.02, 0.015, 0, -0.01},
       {15, false},
       "no outlier found (with 5 elements two errors can hide each other)",
       "no misfit found; with 5 elements only a large misfit can be found"},
      {"a trend in the errors",
       {-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6},
       {15, false},
       "no outlier found",
       "the model's diameter and length terms do not fit"},
  };
  for (const auto& c : cases) {
    const fit_state s = table(c.errors);
    // The outcome comes from the same state and ending the writer gets, so the expected values
    // come from the statistics code itself.
    const fit_outcome o = fit_outcome_of(s, c.end);
    const fit_stats& st = o.stats;
    const std::string text = fit_json(s, o);
    // An assertion: a missing final line end ends the whole test before any parse.
    ASSERT_EQ(text.back(), '\n') << c.what;
    // No NaN may appear as text, since non-finite values must be null.
    EXPECT_EQ(text.find("NaN"), std::string::npos) << c.what;
    // ordered_json keeps the file's member order, which the key check below needs.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> got;
    // Keys are collected in document order.
    for (auto it = j.begin(); it != j.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, keys) << c.what;

    const int n = int(c.errors.size());
    EXPECT_EQ(j["format"], 1) << c.what;
    EXPECT_EQ(j["elements"], n) << c.what;
    // Exact double equality: the written p1 must read back as the very same double.
    EXPECT_EQ(j["p1"].get<double>(), s.par(1)) << c.what;
    EXPECT_EQ(j["degrees_of_freedom"], st.dof) << c.what;
    EXPECT_EQ(j["iterations"], c.end.iterations) << c.what;
    EXPECT_EQ(j["stopped_by"],
              c.end.iteration_limit ? "iteration limit" : "damping")
        << c.what;
    EXPECT_EQ(j["converged"], o.verdict.converged) << c.what;
    EXPECT_EQ(j["verdict"], o.verdict.why) << c.what;
    // With no elements the fit must not count as converged, and the verdict says why.
    if (n == 0) {
      EXPECT_EQ(j["converged"], false);
      EXPECT_EQ(j["verdict"], "the table has no elements");
    }
    // Twenty parameters in every case, including the empty table.
    ASSERT_EQ(j["parameters"].size(), 20u) << c.what;
    for (int i = 1; i <= 20; ++i) {
      EXPECT_EQ(j["parameters"][std::size_t(i - 1)].get<double>(), s.par(i))
          << c.what;
    }
    // Standard error, residual SD and the interval need at least two elements; with fewer they
    // must be null.
    if (n >= 2) {
      EXPECT_EQ(j["p1_standard_error"].get<double>(), *st.se) << c.what;
      EXPECT_EQ(j["residual_sd_mhz"].get<double>(), *st.s) << c.what;
      EXPECT_EQ(j["p1_ci95"][0].get<double>(), *st.ci_low) << c.what;
      EXPECT_EQ(j["p1_ci95"][1].get<double>(), *st.ci_high) << c.what;
    } else {
      EXPECT_TRUE(j["p1_standard_error"].is_null()) << c.what;
      EXPECT_TRUE(j["residual_sd_mhz"].is_null()) << c.what;
      EXPECT_TRUE(j["p1_ci95"].is_null()) << c.what;
    }
    // The RMS needs only one element.
    if (n >= 1) {
      EXPECT_EQ(j["rms_mhz"].get<double>(), *st.rms) << c.what;
    } else {
      EXPECT_TRUE(j["rms_mhz"].is_null()) << c.what;
    }
    // The flagged element numbers, in the statistics' order.
    EXPECT_EQ(j["outliers"].get<std::vector<int>>(), st.outliers) << c.what;
    EXPECT_EQ(j["outlier_test"], c.test) << c.what;
    // The model check: each test's values bit for bit, its outcome.
    const auto& check = j["model_check"];
    EXPECT_EQ(check["outcome"], c.check) << c.what;
    ASSERT_EQ(check["tests"].size(), o.shape.tests.size()) << c.what;
    // The model check has tests only from three elements up; with two or fewer its list is empty.
    EXPECT_EQ(o.shape.tests.empty(), n < 3) << c.what;
    for (std::size_t t = 0; t < o.shape.tests.size(); ++t) {
      const shape_test& want = o.shape.tests[t];
      const auto& test = check["tests"][t];
      EXPECT_EQ(test["freed"], want.freed->name) << c.what;
      // Value, F and critical value are dereferenced, so each test present must carry all three.
      EXPECT_EQ(test["value"].get<double>(), *want.value) << c.what;
      EXPECT_EQ(test["f"].get<double>(), *want.f) << c.what;
      EXPECT_EQ(test["critical"].get<double>(), *want.critical) << c.what;
      EXPECT_EQ(test["fires"], want.fires) << c.what;
    }
    // The fit without the flagged elements: null without flags, else its
    // members in the table's order, bit for bit.
    const auto& w = j["without_suspects"];
    // without_suspects is null exactly when nothing was flagged.
    if (st.outliers.empty()) {
      EXPECT_TRUE(w.is_null()) << c.what;
    } else {
      ASSERT_TRUE(st.without_suspects && w.is_object()) << c.what;
      const suspect_fit& f = *st.without_suspects;
      got.clear();
      // Its members must come in suspect_key_names order.
      for (auto it = w.begin(); it != w.end(); ++it) got.push_back(it.key());
      EXPECT_EQ(got, (std::vector<std::string>{
                         "elements", "p1", "p1_standard_error",
                         "residual_sd_mhz", "degrees_of_freedom"}))
          << c.what;
      EXPECT_EQ(w["elements"].get<std::vector<int>>(), st.outliers) << c.what;
      EXPECT_EQ(w["p1"].get<double>(), f.p1) << c.what;
      EXPECT_EQ(w["p1_standard_error"].get<double>(), *f.se) << c.what;
      EXPECT_EQ(w["residual_sd_mhz"].get<double>(), *f.s) << c.what;
      // One fewer than the elements left in: seven elements with two flagged leave 7 - 2 - 1 = 4.
      EXPECT_EQ(w["degrees_of_freedom"], n - int(st.outliers.size()) - 1)
          << c.what;
    }
    // One row per element, and none for the empty table.
    ASSERT_EQ(j["rows"].size(), std::size_t(n)) << c.what;
    for (int i = 1; i <= n; ++i) {
      const auto& row = j["rows"][std::size_t(i - 1)];
      got.clear();
      for (auto it = row.begin(); it != row.end(); ++it)
        got.push_back(it.key());
      EXPECT_EQ(got, row_keys) << c.what;
      const std::size_t k = std::size_t(i - 1);
      // Rows are numbered from 1 and keep the table's order.
      EXPECT_EQ(row["element"], i);
      EXPECT_EQ(row["diameter_mm"].get<double>(), s.elem(i, col_diameter));
      EXPECT_EQ(row["length_mm"].get<double>(), s.elem(i, col_length));
      EXPECT_EQ(row["measured_mhz"].get<double>(), s.elem(i, col_frequency));
      // The writer takes model_mhz from the statistics, so this also checks that they agree with
      // the state's fmodel.
      EXPECT_EQ(row["model_mhz"].get<double>(), s.fmodel(i));
      EXPECT_EQ(row["residual_mhz"].get<double>(), st.residual[k]) << c.what;
      // Studentized and robust scores may be absent for a row; absent ones must be null.
      if (st.studentized[k]) {
        EXPECT_EQ(row["studentized"].get<double>(), *st.studentized[k])
            << c.what;
      } else {
        EXPECT_TRUE(row["studentized"].is_null()) << c.what;
      }
      if (st.robust_score[k]) {
        EXPECT_EQ(row["robust_score"].get<double>(), *st.robust_score[k])
            << c.what;
      } else {
        EXPECT_TRUE(row["robust_score"].is_null()) << c.what;
      }
      EXPECT_EQ(row["outlier"], bool(st.outlier[k])) << c.what;
      // p1_without must hold a number from two elements up and be null below that.
      if (n >= 2) {
        EXPECT_EQ(row["p1_without"].get<double>(), *st.p1_without[k]) << c.what;
      } else {
        EXPECT_TRUE(row["p1_without"].is_null()) << c.what;
      }
    }
  }
}

// What the writer wrote, read back by key through the schema's table (as
// --cut reads it): every member of the document and of each row is found
// under its table name, in the table's order, with the value the writer
// was given, and nothing else is there.
TEST(FitJson, EveryKeyReadsBackThroughTheTable) {
  // Element 1 is 2 MHz off while the other seven sit near -0.285, so it is the one flagged; eight
  // elements give every statistic.
  const fit_state s =
      table({2.0, -0.28, -0.29, -0.285, -0.29, -0.28, -0.285, -0.29});
  // The fit hit the iteration limit, so stopped_by must read iteration limit.
  const fit_ending end{15, true};
  const fit_outcome o = fit_outcome_of(s, end);
  const fit_stats& st = o.stats;
  // Guards the preconditions that the value checks below dereference.
  ASSERT_TRUE(st.se && st.s && st.ci_low && st.rms && !st.outliers.empty());
  // Parsed twice: plain json for lookups by key, ordered_json because plain json does not keep
  // member order.
  const nlohmann::json doc = nlohmann::json::parse(fit_json(s, o));
  const nlohmann::ordered_json ordered =
      nlohmann::ordered_json::parse(fit_json(s, o));
  // Reads a member as a double.
  auto number = [](const nlohmann::json* m) { return m->get<double>(); };

  std::size_t i = 0;
  // The written order must match report_key_names entry by entry, with no member before or after.
  for (auto it = ordered.begin(); it != ordered.end(); ++it, ++i) {
    ASSERT_LT(i, std::size(report_key_names));
    EXPECT_EQ(it.key(), report_key_names[i]);
  }
  EXPECT_EQ(i, std::size(report_key_names));
  for (int k = 0; k < int(std::size(report_key_names)); ++k) {
    const report_key key = report_key(k);
    // Every key, without_suspects included, must be found under its table name.
    const nlohmann::json* m = report_member(doc, key);
    ASSERT_NE(m, nullptr) << key_name(key);
    switch (key) {
      case report_key::format:
        EXPECT_EQ(*m, fit_json_format);
        break;
      case report_key::elements:
        EXPECT_EQ(*m, st.n);
        break;
      case report_key::p1:
        EXPECT_EQ(number(m), s.par(1));
        break;
      case report_key::p1_standard_error:
        EXPECT_EQ(number(m), *st.se);
        break;
      case report_key::degrees_of_freedom:
        EXPECT_EQ(*m, st.dof);
        break;
      case report_key::p1_ci95:
        EXPECT_EQ((*m)[0].get<double>(), *st.ci_low);
        EXPECT_EQ((*m)[1].get<double>(), *st.ci_high);
        break;
      case report_key::residual_sd_mhz:
        EXPECT_EQ(number(m), *st.s);
        break;
      case report_key::rms_mhz:
        EXPECT_EQ(number(m), *st.rms);
        break;
      case report_key::iterations:
        EXPECT_EQ(*m, end.iterations);
        break;
      case report_key::stopped_by:
        EXPECT_EQ(*m, "iteration limit");
        break;
      case report_key::converged:
        EXPECT_EQ(*m, o.verdict.converged);
        break;
      case report_key::verdict:
        EXPECT_EQ(*m, o.verdict.why);
        break;
      case report_key::model:
        // The test expects the model in use to be named empirical, with its parameters in
        // PARNEW.DAT.
        EXPECT_EQ(*m, "empirical");
        break;
      case report_key::parameter_file:
        EXPECT_EQ(*m, "PARNEW.DAT");
        break;
      case report_key::parameters:
        ASSERT_EQ(m->size(), std::size_t(max_params));
        for (int p = 1; p <= max_params; ++p) {
          EXPECT_EQ((*m)[std::size_t(p - 1)].get<double>(), s.par(p)) << p;
        }
        break;
      case report_key::rows:
        EXPECT_EQ(m->size(), std::size_t(st.n));
        break;
      case report_key::outliers:
        EXPECT_EQ(m->get<std::vector<int>>(), st.outliers);
        break;
      case report_key::outlier_test:
        // With element 1 the only flag, the outlier wording names it alone.
        EXPECT_EQ(*m, "element 1 flagged");
        break;
      case report_key::model_check: {
        const nlohmann::json* tests = report_member(*m, model_check_key::tests);
        ASSERT_NE(tests, nullptr);
        ASSERT_EQ(tests->size(), o.shape.tests.size());
        ASSERT_FALSE(o.shape.tests.empty());
        for (std::size_t t = 0; t < tests->size(); ++t) {
          const nlohmann::json& test = (*tests)[t];
          const shape_test& want = o.shape.tests[t];
          // A test object holds exactly as many members as check_key has names.
          EXPECT_EQ(test.size(), std::size(check_key_names));
          EXPECT_EQ(*report_member(test, check_key::freed), want.freed->name);
          EXPECT_EQ(number(report_member(test, check_key::value)), *want.value);
          EXPECT_EQ(number(report_member(test, check_key::f)), *want.f);
          EXPECT_EQ(number(report_member(test, check_key::critical)),
                    *want.critical);
          EXPECT_EQ(*report_member(test, check_key::fires), want.fires);
        }
        EXPECT_EQ(*report_member(*m, model_check_key::outcome),
                  "no misfit found");
        // The model check holds only its two members, tests and outcome.
        EXPECT_EQ(m->size(), std::size(model_check_key_names));
        break;
      }
    }
  }

  // Row lookups go through the same table helper.
  const nlohmann::json& rows = *report_member(doc, report_key::rows);
  for (int e = 1; e <= st.n; ++e) {
    const nlohmann::json& row = rows[std::size_t(e - 1)];
    const std::size_t at = std::size_t(e - 1);
    EXPECT_EQ(row.size(), std::size(row_key_names)) << e;
    for (int k = 0; k < int(std::size(row_key_names)); ++k) {
      const row_key key = row_key(k);
      const nlohmann::json* m = report_member(row, key);
      ASSERT_NE(m, nullptr) << key_name(key) << " of row " << e;
      switch (key) {
        case row_key::element:
          EXPECT_EQ(*m, e);
          break;
        case row_key::diameter_mm:
          EXPECT_EQ(number(m), s.elem(e, col_diameter));
          break;
        case row_key::length_mm:
          EXPECT_EQ(number(m), s.elem(e, col_length));
          break;
        case row_key::measured_mhz:
          EXPECT_EQ(number(m), s.elem(e, col_frequency));
          break;
        case row_key::model_mhz:
          EXPECT_EQ(number(m), st.model[at]);
          break;
        case row_key::residual_mhz:
          EXPECT_EQ(number(m), st.residual[at]);
          break;
        case row_key::studentized:
          if (st.studentized[at]) {
            EXPECT_EQ(number(m), *st.studentized[at]) << e;
          } else {
            EXPECT_TRUE(m->is_null()) << e;
          }
          break;
        case row_key::robust_score:
          // Dereferenced without a check, so this table must give every row a robust score.
          EXPECT_EQ(number(m), *st.robust_score[at]) << e;
          break;
        case row_key::outlier:
          EXPECT_EQ(*m, bool(st.outlier[at])) << e;
          break;
        case row_key::p1_without:
          // With eight elements, each row has a fit without it.
          EXPECT_EQ(number(m), *st.p1_without[at]) << e;
          break;
      }
    }
  }
}

}  // namespace
