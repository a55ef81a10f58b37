#include "fit/cut.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "report/fitjson.h"
#include "state/fitstats.h"
#include "state/resonance.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The sample's fitted parameters.
const cut_model sample{0.13170373535387378, 0.0547, 0.733};

double model_mhz(const cut_model& m, double length_mm, double diameter_mm) {
  return resonance<plain_ops>(length_mm * mm_to_m, diameter_mm * mm_to_m, m.p1,
                              m.p2, m.p3);
}

// The model at the length gives back the target frequency, to a few
// rounding errors, for parameters far from the defaults too.
TEST(Cut, LengthGivesBackTheTargetFrequency) {
  struct {
    cut_model m;
    double mhz, diameter_mm;
  } cases[] = {
      {sample, 145, 6},         {sample, 28.5, 2},     {sample, 432.1, 0.5},
      {sample, 94.606, 32},     {{0.01, -0.2, 0}, 1000, 1},
      {{-0.5, 0.9, 2.5}, 1.25, 100},                   {sample, 1e-3, 6},
  };
  for (const auto& c : cases) {
    const double length = cut_length(c.m, c.mhz, c.diameter_mm);
    ASSERT_GT(length, 0) << c.mhz << " MHz";
    EXPECT_NEAR(model_mhz(c.m, length, c.diameter_mm), c.mhz, 1e-12 * c.mhz)
        << c.mhz << " MHz on " << c.diameter_mm << " mm";
  }
  // A frequency above what even a length of zero gives: no length.
  EXPECT_LE(cut_length(sample, 1200, 6), 0);
  EXPECT_LE(cut_length(sample, 145, 1e6), 0);
}

// The interval against a computation of its own: the quantile from the
// library, the slope by a central difference of the model.
TEST(Cut, IntervalAgreesWithAnIndependentComputation) {
  struct {
    cut_model m;
    int n;
    double se, s, mhz, diameter_mm;
  } cases[] = {
      {sample, 9, 0.0002456487379959457, 0.2043852720748448, 145, 6},
      {sample, 9, 0.0002456487379959457, 0.2043852720748448, 28, 6},
      {sample, 2, 0.001, 1.5, 300, 10},
      {{0.2, 0.1, 0.5}, 5, 0, 0.3, 50, 4},
      {{0.2, 0.1, 0.5}, 4, 0.002, 0, 70, 4},
  };
  for (const auto& c : cases) {
    cut_fit fit;
    fit.n = c.n;
    fit.se = c.se;
    fit.s = c.s;
    fit.t = boost::math::quantile(boost::math::students_t(c.n - 1), 0.975);
    cut_row row;
    row.mhz = c.mhz;
    row.diameter_mm = c.diameter_mm;
    row.length_mm = cut_length(c.m, c.mhz, c.diameter_mm);
    cut_interval(c.m, fit, row);

    const double h = row.length_mm * 1e-6;
    const double slope = (model_mhz(c.m, row.length_mm + h, c.diameter_mm) -
                          model_mhz(c.m, row.length_mm - h, c.diameter_mm)) /
                         (2 * h);
    EXPECT_NEAR(cut_slope(c.m, row.length_mm, c.diameter_mm), slope,
                1e-6 * std::fabs(slope));
    // An error of se in p1 moves the length by se / (1 - p2) metres.
    const double se_mm = c.se / (1 - c.m.p2) * 1000;
    const double half = fit.t * std::hypot(se_mm, c.s / std::fabs(slope));
    ASSERT_TRUE(row.se_mm && row.low_mm && row.high_mm) << c.mhz;
    EXPECT_NEAR(*row.se_mm, se_mm, 1e-6 * se_mm + 1e-12) << c.mhz;
    EXPECT_NEAR(*row.low_mm, row.length_mm - half, 1e-6 * half + 1e-9) << c.mhz;
    EXPECT_NEAR(*row.high_mm, row.length_mm + half, 1e-6 * half + 1e-9) << c.mhz;
  }
}

// PARNEW.DAT's bytes: the record length 160, twenty doubles, 160 again.
std::string parnew(double p1, double p2, double p3, uint32_t head = 160,
                   uint32_t tail = 160) {
  std::string b(168, '\0');
  std::memcpy(&b[0], &head, 4);
  const double p[3] = {p1, p2, p3};
  std::memcpy(&b[4], p, sizeof p);
  std::memcpy(&b[164], &tail, 4);
  return b;
}

TEST(Cut, ParameterFileIsCheckedBeforeUse) {
  struct {
    const char* what;
    std::string bytes;
    const char* problem;  // part of the message; empty when accepted
  } cases[] = {
      {"the sample's", parnew(sample.p1, sample.p2, sample.p3), ""},
      {"negative p2 and p3", parnew(0.1, -3, -1), ""},
      {"empty", "", "is 0 bytes long, not 168"},
      {"one byte short", parnew(0.1, 0, 0).substr(1), "is 167 bytes long"},
      {"one byte more", parnew(0.1, 0, 0) + "x", "is longer than 168 bytes"},
      {"another length first", parnew(0.1, 0, 0, 168), "not one record"},
      {"another length last", parnew(0.1, 0, 0, 160, 0), "not one record"},
      {"p1 not a number", parnew(nan, 0, 0), "p1 that is not a finite"},
      {"p2 infinite", parnew(0.1, -inf, 0), "p2 that is not a finite"},
      {"p3 infinite", parnew(0.1, 0, inf), "p3 that is not a finite"},
      {"p2 of 1", parnew(0.1, 1, 0), "p2 = 1,"},
      {"p2 above 1", parnew(0.1, 2.5, 0), "p2 = 2.5,"},
  };
  for (const auto& c : cases) {
    cut_model m;
    const std::string got = cut_parameters(c.bytes, m);
    if (*c.problem == '\0') {
      EXPECT_EQ(got, "") << c.what;
      double p[3];
      std::memcpy(p, c.bytes.data() + 4, sizeof p);
      EXPECT_EQ(m.p1, p[0]) << c.what;
      EXPECT_EQ(m.p2, p[1]) << c.what;
      EXPECT_EQ(m.p3, p[2]) << c.what;
    } else {
      EXPECT_NE(got.find(c.problem), std::string::npos) << c.what << ": " << got;
      EXPECT_EQ(got.rfind("PARNEW.DAT ", 0), 0u) << got;
    }
  }
}

TEST(Cut, ValuesAreFiniteNumbersAboveZeroAndNothingElse) {
  struct {
    const char* text;
    double value;  // 0: refused
  } cases[] = {
      {"145", 145},   {"145.5", 145.5}, {"1.455e2", 145.5}, {".5", 0.5},
      {"1e-300", 1e-300},
      {"abc", 0},     {"-5", 0},        {"0", 0},           {"-0", 0},
      {"nan", 0},     {"inf", 0},       {"infinity", 0},    {"1e400", 0},
      {"145x", 0},    {"145 ", 0},      {" 145", 0},        {"+145", 0},
      {"", 0},        {"0x10", 0},      {"1,5", 0},         {"1e", 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(cut_value(c.text, v), c.value != 0) << "'" << c.text << "'";
    if (c.value != 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A FIT.JSON document for p1 with the given statistics and rows.
std::string report(const std::string& p1, const std::string& se,
                   const std::string& s, int n, const std::string& rows) {
  return "{\"elements\": " + std::to_string(n) + ", \"p1\": " + p1 +
         ", \"p1_standard_error\": " + se + ", \"residual_sd_mhz\": " + s +
         ", \"rows\": [" + rows + "]}";
}

const std::string two_rows =
    "{\"diameter_mm\": 6.0, \"measured_mhz\": 94.606},"
    "{\"diameter_mm\": 16.0, \"measured_mhz\": 283.469}";

TEST(Cut, FitReportIsUsedOnlyForTheSameFit) {
  const double p1 = 0.13170373535387378;
  struct {
    const char* what;
    std::string text;
    const char* problem;  // part of the reason; empty when used
    bool ranges;          // the table's ranges are known
  } cases[] = {
      {"the same fit", report("0.13170373535387378", "0.00025", "0.2", 2, two_rows),
       "", true},
      // 16 digits read back as a neighbouring double.
      {"p1 one bit off", report("0.1317037353538738", "0.00025", "0.2", 2, two_rows),
       " is from another fit", false},
      {"one element", report("0.13170373535387378", "null", "null", 1,
                             "{\"diameter_mm\": 6.0, \"measured_mhz\": 94.606}"),
       " holds no standard error of p1 (1 element)", true},
      {"not JSON", "elements=9\np1=0.13170373535387378\n", " cannot be read", false},
      {"cut short", report("0.13170373535387378", "0.00025", "0.2", 2, two_rows)
                        .substr(0, 60), " cannot be read", false},
      {"no p1", "{\"elements\": 0, \"rows\": []}", " cannot be read (no p1)", false},
      {"rows missing", report("0.13170373535387378", "0.00025", "0.2", 3, two_rows),
       "elements and rows do not agree", false},
      {"a row without its diameter",
       report("0.13170373535387378", "0.00025", "0.2", 3,
              two_rows + ",{\"measured_mhz\": 100.0}"),
       "a row without its frequency and diameter", false},
      {"negative standard error",
       report("0.13170373535387378", "-1.0", "0.2", 2, two_rows), " cannot be read", true},
      {"ten elements", report("0.13170373535387378", "0.00025", "0.2", 10,
                              two_rows + "," + two_rows + "," + two_rows + "," +
                                  two_rows + "," + two_rows),
       "no 95 % quantile", true},
  };
  for (const auto& c : cases) {
    cut_fit fit;
    const std::string got = cut_read_fit(c.text, p1, fit);
    if (*c.problem == '\0') {
      EXPECT_EQ(got, "") << c.what;
      EXPECT_EQ(fit.n, 2) << c.what;
      EXPECT_EQ(fit.se, 0.00025) << c.what;
      EXPECT_EQ(fit.s, 0.2) << c.what;
      EXPECT_NEAR(fit.t, 12.706204736174694, 1e-12) << c.what;
    } else {
      EXPECT_NE(got.find(c.problem), std::string::npos) << c.what << ": " << got;
    }
    ASSERT_EQ(fit.f_low.has_value(), c.ranges) << c.what;
    if (c.ranges) {
      EXPECT_EQ(*fit.f_low, 94.606) << c.what;
      EXPECT_EQ(*fit.d_low, 6.0) << c.what;
    }
  }
}

// --cut reads what the report's writer writes: the statistics bit for bit
// and the ranges of the table, for tables with and without an outlier.
TEST(Cut, ReadsTheFitReportAsWritten) {
  struct {
    const char* what;
    std::vector<std::pair<double, double>> rows;  // diameter mm, error MHz
  } cases[] = {
      {"two elements", {{6, 0.1}, {16, -0.05}}},
      {"one wild of five", {{6, -0.11}, {6, -0.09}, {8, -0.1}, {8, -0.1}, {3, 0.4}}},
  };
  for (const auto& c : cases) {
    fit_state s{};
    s.par(1) = 0.13170373535387378;
    s.par(2) = double(0.0547f);
    s.par(3) = double(0.733f);
    double length = 500;
    for (const auto& [d, e] : c.rows) {
      ++s.nel;
      s.elem(s.nel, col_diameter) = d;
      s.elem(s.nel, col_length) = length;
      const double f = resonance<plain_ops>(length * mm_to_m, d * mm_to_m, s.par(1),
                                            s.par(2), s.par(3));
      s.elem(s.nel, col_frequency) = f - e;
      s.fmodel(s.nel) = f;
      s.ssq += e * e;
      length += 150;
    }
    s.neq = s.nel;
    const fit_stats st = fit_statistics(s);
    cut_fit fit;
    ASSERT_EQ(cut_read_fit(fit_json(s, fit_ending{8, false}, st), s.par(1), fit), "")
        << c.what;
    EXPECT_EQ(fit.n, st.n) << c.what;
    EXPECT_EQ(fit.se, *st.se) << c.what;
    EXPECT_EQ(fit.s, *st.s) << c.what;
    EXPECT_EQ(fit.t, *t_975(st.n - 1)) << c.what;
    double f_low = INFINITY, f_high = -INFINITY, d_low = INFINITY, d_high = -INFINITY;
    for (int i = 1; i <= s.nel; ++i) {
      f_low = std::min(f_low, s.elem(i, col_frequency));
      f_high = std::max(f_high, s.elem(i, col_frequency));
      d_low = std::min(d_low, s.elem(i, col_diameter));
      d_high = std::max(d_high, s.elem(i, col_diameter));
    }
    EXPECT_EQ(fit.f_low, f_low) << c.what;
    EXPECT_EQ(fit.f_high, f_high) << c.what;
    EXPECT_EQ(fit.d_low, d_low) << c.what;
    EXPECT_EQ(fit.d_high, d_high) << c.what;
  }
}

TEST(Cut, TableColumnsStandUnderTheirNames) {
  cut_row with{145, 6, 893.9749, 0.2649, 890.356, 897.574};
  cut_row without{28, 12.5, 5462.635, {}, {}, {}};
  cut_row wide{0.001, 6, 154211338.126, 0.26, 1.5e8, 1.6e8};
  EXPECT_EQ(cut_table({with, without, wide}),
            "frequency_mhz diameter_mm length_mm standard_error_mm "
            "ci95_low_mm ci95_high_mm\n"
            "      145.000       6.000    893.97              0.26      890.36"
            "       897.57\n"
            "       28.000      12.500   5462.64               n/a         n/a"
            "          n/a\n"
            "        0.001       6.000 154211338.13              0.26 "
            "150000000.00 160000000.00\n");
}

}  // namespace
