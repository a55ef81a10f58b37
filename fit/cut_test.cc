#include "fit/cut.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "report/fitjson.h"
#include "stats/fitstats.h"
#include "state/resonance.h"
#include "state/rodlaw.h"
#include "tests/element_table.h"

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
      {sample, 145, 6},           {sample, 28.5, 2},
      {sample, 432.1, 0.5},       {sample, 94.606, 32},
      {{0.01, -0.2, 0}, 1000, 1}, {{-0.5, 0.9, 2.5}, 1.25, 100},
      {sample, 1e-3, 6},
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

// The fit's statistics for the interval: n elements, se and s.
cut_fit statistics(int n, double se, double s) {
  cut_fit fit;
  fit.n = n;
  fit.se = se;
  fit.s = s;
  fit.t = boost::math::quantile(boost::math::students_t(n - 1), 0.975);
  return fit;
}

// The half-width of the prediction interval of a new element's frequency
// where the model gives f, in long double.
long double half_width(const cut_fit& fit, long double f) {
  const long double j = f * f / model_constant * fit.se;
  return fit.t * std::sqrt((long double)fit.s * fit.s + j * j);
}

// An end of the interval by a slow search of the frequencies, not the
// lengths: the first frequency, stepping from the target by a factor of
// 1.001 up (the lower end of the length) or down (its upper end), at
// which the target lies outside the prediction interval, then bisection in
// the frequency, and the model's inverse. Empty when no frequency that a
// positive length gives reaches it.
std::optional<double> slow_end(const cut_model& m, const cut_fit& fit,
                               double mhz, double diameter_mm, bool low) {
  const long double target = mhz;
  auto outside = [&](long double f) {
    return std::fabs(target - f) > half_width(fit, f);
  };
  // The frequency of a length of zero: no shorter length exists.
  const long double offset =
      std::sqrt((long double)diameter_mm * mm_to_m) * m.p3 + m.p1;
  const long double top = offset > 0 ? model_constant / offset : INFINITY;
  long double in = target, out = 0;
  for (;;) {
    const long double f = low ? in * 1.001L : in / 1.001L;
    if (low ? f >= top || f > 1e30L : f < 1e-300L) return std::nullopt;
    if (outside(f)) {
      out = f;
      break;
    }
    in = f;
  }
  for (int i = 0; i < 200; ++i) {
    const long double mid = (in + out) / 2;
    (outside(mid) ? out : in) = mid;
  }
  return cut_length(m, double(in), diameter_mm);
}

// The interval's ends against the slow search, the lengths that are n/a
// with their reason, and the interval of the sample at 145 MHz beside the
// earlier linear one (length -/+ t * sqrt(se_L^2 + (s / slope)^2)).
TEST(Cut, IntervalAgreesWithASlowSearchOfTheFrequencies) {
  const cut_fit sample_fit =
      statistics(9, 0.0002456487379959457, 0.2043852720748448);
  const cut_model far_pole{1.0, 0, 0};  // a length of zero gives 149.86 MHz
  const cut_model pole{-0.5, 0, 0};     // the pole at 500 mm
  struct {
    const char* what;
    cut_model m;
    cut_fit fit;
    double mhz, diameter_mm;
    const char* why;  // part of the reason; empty when both ends exist
  } cases[] = {
      {"the sample at 145 MHz", sample, sample_fit, 145, 6, ""},
      {"the sample at 28 MHz", sample, sample_fit, 28, 6, ""},
      {"the sample at 1 MHz", sample, sample_fit, 1, 6, ""},
      {"two elements, wide", sample, statistics(2, 0.001, 1.5), 300, 10, ""},
      {"no share of p1", {0.2, 0.1, 0.5}, statistics(5, 0, 0.3), 50, 4, ""},
      {"a pole at 500 mm", pole, statistics(4, 0.002, 0.5), 145, 2, ""},
      {"the target within t * s of zero", sample, sample_fit, 0.3, 6,
       "pi95_high_mm is n/a: no length is long enough to leave the 95 % "
       "prediction interval (the target lies within t * s = 0.471 MHz of "
       "zero)"},
      {"a length of zero within", far_pole, statistics(3, 0.001, 10), 140, 1,
       "pi95_low_mm is n/a: no positive length is short enough"},
      {"both ends beyond reach", far_pole, statistics(3, 0.001, 40), 20, 1,
       "pi95_low_mm is n/a: no positive length is short enough to leave the "
       "95 % prediction interval; pi95_high_mm is n/a"},
      {"an absurd standard error", sample, statistics(9, 1e200, 0.2), 145, 6,
       "pi95_low_mm is n/a"},
  };
  for (const auto& c : cases) {
    cut_row row{
        c.mhz, c.diameter_mm, cut_length(c.m, c.mhz, c.diameter_mm), {}, {}};
    const std::string why = cut_interval(c.m, c.fit, row);
    if (*c.why == '\0') {
      EXPECT_EQ(why, "") << c.what;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    for (const bool low : {true, false}) {
      const std::optional<double> got = low ? row.low_mm : row.high_mm;
      const std::optional<double> want =
          slow_end(c.m, c.fit, c.mhz, c.diameter_mm, low);
      ASSERT_EQ(got.has_value(), want.has_value())
          << c.what << (low ? " low" : " high");
      if (!got) continue;
      EXPECT_NEAR(*got, *want, 1e-9 * *want)
          << c.what << (low ? " low" : " high");
      EXPECT_GT(*got, 0) << c.what;
      EXPECT_TRUE(low ? *got < row.length_mm : *got > row.length_mm) << c.what;
    }
  }

  // Where the model barely curves the interval is the linear one to a few
  // hundredths of a millimetre, and a little longer on the side of the
  // longer lengths, where the frequency falls more slowly.
  cut_row row{145, 6, cut_length(sample, 145, 6), {}, {}};
  ASSERT_EQ(cut_interval(sample, sample_fit, row), "");
  const double f = model_mhz(sample, row.length_mm, 6);
  const double slope = f * f * (1 - sample.p2) / model_constant * mm_to_m;
  const double se_mm = sample_fit.se / (1 - sample.p2) / mm_to_m;
  const double half = sample_fit.t * std::hypot(se_mm, sample_fit.s / slope);
  EXPECT_NEAR(*row.low_mm, row.length_mm - half, 0.02);
  EXPECT_NEAR(*row.high_mm, row.length_mm + half, 0.02);
  EXPECT_GT(*row.high_mm - row.length_mm, row.length_mm - *row.low_mm);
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
      EXPECT_NE(got.find(c.problem), std::string::npos)
          << c.what << ": " << got;
      EXPECT_EQ(got.rfind("PARNEW.DAT ", 0), 0u) << got;
    }
  }
}

TEST(Cut, ValuesAreFiniteNumbersAboveZeroAndNothingElse) {
  struct {
    const char* text;
    double value;  // 0: refused
  } cases[] = {
      {"145", 145},       {"145.5", 145.5}, {"1.455e2", 145.5}, {".5", 0.5},
      {"1e-300", 1e-300}, {"abc", 0},       {"-5", 0},          {"0", 0},
      {"-0", 0},          {"nan", 0},       {"inf", 0},         {"infinity", 0},
      {"1e400", 0},       {"145x", 0},      {"145 ", 0},        {" 145", 0},
      {"+145", 0},        {"", 0},          {"0x10", 0},        {"1,5", 0},
      {"1e", 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(cut_value(c.text, v), c.value != 0) << "'" << c.text << "'";
    if (c.value != 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A FIT.JSON document for p1 with the given statistics and rows; extra
// members (",\"converged\": true") go after the statistics.
std::string report(
    const std::string& p1, const std::string& se, const std::string& s, int n,
    const std::string& rows,
    const std::string& extra = ", \"converged\": true, \"verdict\": \"\"",
    const std::string& outliers = "[]") {
  return "{\"elements\": " + std::to_string(n) + ", \"p1\": " + p1 +
         ", \"p1_standard_error\": " + se + ", \"residual_sd_mhz\": " + s +
         extra + ", \"rows\": [" + rows + "], \"outliers\": " + outliers + "}";
}

const std::string two_rows =
    "{\"diameter_mm\": 6.0, \"measured_mhz\": 94.606},"
    "{\"diameter_mm\": 16.0, \"measured_mhz\": 283.469}";

TEST(Cut, FitReportIsUsedOnlyForTheSameFit) {
  const double p1 = 0.13170373535387378;
  const std::string same = "0.13170373535387378";
  const std::string one_row =
      "{\"diameter_mm\": 6.0, \"measured_mhz\": 94.606}";
  const char* no_scatter =
      "the table shows no scatter; the interval cannot be estimated";
  enum { no, yes, unsaid };
  struct {
    const char* what;
    std::string text;
    const char* problem;  // part of the reason; empty when used
    bool ranges;          // the table's ranges are known
    int converged;
    const char* no_interval;  // part of the reason for no interval
  } cases[] = {
      {"the same fit", report(same, "0.00025", "0.2", 2, two_rows), "", true,
       yes, ""},
      {"an earlier version's", report(same, "0.00025", "0.2", 2, two_rows, ""),
       "", true, unsaid, ""},
      {"converged null",
       report(same, "0.00025", "0.2", 2, two_rows, ", \"converged\": null"), "",
       true, unsaid, ""},
      {"not converged",
       report(same, "0.00025", "0.2", 2, two_rows,
              ", \"converged\": false, \"verdict\": \"a model frequency is "
              "below zero\""),
       "", true, no, ""},
      {"no scatter", report(same, "0.0", "0.0", 2, two_rows), "", true, yes,
       no_scatter},
      {"one element", report(same, "null", "null", 1, one_row), "", true, yes,
       "the table has one element, so its scatter is unknown"},
      {"no element",
       report(same, "null", "null", 0, "", ", \"converged\": false"), "", false,
       no, "the table has no element"},
      {"an outlier",
       report(same, "0.00025", "0.2", 2, two_rows, ", \"converged\": true",
              "[2]"),
       "", true, yes, ""},
      // 16 digits read back as a neighbouring double.
      {"p1 one bit off",
       report("0.1317037353538738", "0.00025", "0.2", 2, two_rows),
       " is from another fit", false, unsaid, ""},
      {"not JSON", "elements=9\np1=0.13170373535387378\n", " cannot be read",
       false, unsaid, ""},
      {"cut short", report(same, "0.00025", "0.2", 2, two_rows).substr(0, 60),
       " cannot be read", false, unsaid, ""},
      {"no p1", "{\"elements\": 0, \"rows\": []}", " cannot be read (no p1)",
       false, unsaid, ""},
      {"rows missing", report(same, "0.00025", "0.2", 3, two_rows),
       "elements and rows do not agree", false, unsaid, ""},
      {"a row without its diameter",
       report(same, "0.00025", "0.2", 3,
              two_rows + ",{\"measured_mhz\": 100.0}"),
       "a row without its frequency and diameter", false, unsaid, ""},
      {"converged a string",
       report(same, "0.00025", "0.2", 2, two_rows, ", \"converged\": \"yes\""),
       "its converged is neither true nor false", false, unsaid, ""},
      {"outliers missing",
       "{\"elements\": 2, \"p1\": " + same +
           ", \"p1_standard_error\": 0.00025, "
           "\"residual_sd_mhz\": 0.2, \"converged\": true, \"rows\": [" +
           two_rows + "]}",
       "no list of outliers", true, yes, ""},
      {"an outlier beyond the table",
       report(same, "0.00025", "0.2", 2, two_rows, "", "[3]"),
       "an outlier that is no element", true, unsaid, ""},
      {"negative standard error", report(same, "-1.0", "0.2", 2, two_rows),
       " cannot be read", true, yes, ""},
      {"ten elements",
       report(same, "0.00025", "0.2", 10,
              two_rows + "," + two_rows + "," + two_rows + "," + two_rows +
                  "," + two_rows),
       "no 95 % quantile", true, yes, ""},
  };
  for (const auto& c : cases) {
    cut_fit fit;
    const std::string got = cut_read_fit(c.text, p1, fit);
    if (*c.problem == '\0') {
      EXPECT_EQ(got, "") << c.what;
      EXPECT_EQ(fit.converged.has_value(), c.converged != unsaid) << c.what;
      if (fit.converged) {
        EXPECT_EQ(*fit.converged, c.converged == yes) << c.what;
      }
      EXPECT_NE(fit.no_interval.find(c.no_interval), std::string::npos)
          << c.what << ": " << fit.no_interval;
      EXPECT_EQ(fit.no_interval.empty(), *c.no_interval == '\0') << c.what;
      if (fit.no_interval.empty()) {
        EXPECT_EQ(fit.n, 2) << c.what;
        EXPECT_EQ(fit.se, 0.00025) << c.what;
        EXPECT_EQ(fit.s, 0.2) << c.what;
        EXPECT_NEAR(fit.t, 12.706204736174694, 1e-12) << c.what;
      }
    } else {
      EXPECT_NE(got.find(c.problem), std::string::npos)
          << c.what << ": " << got;
    }
    ASSERT_EQ(fit.f_low.has_value(), c.ranges) << c.what;
    if (c.ranges) {
      EXPECT_EQ(*fit.f_low, 94.606) << c.what;
      EXPECT_EQ(*fit.d_low, 6.0) << c.what;
    }
  }
  cut_fit fit;
  ASSERT_EQ(cut_read_fit(cases[3].text, p1, fit), "");
  EXPECT_EQ(fit.verdict, "a model frequency is below zero");
  ASSERT_EQ(cut_read_fit(cases[7].text, p1, fit), "");
  EXPECT_EQ(fit.outliers, std::vector<int>{2});
}

// A FIT.JSON of this fit that says it did not converge refuses the cut
// however damaged the rest of it is: the verdict is read first, and what
// else is wrong is kept only as the reason.
TEST(Cut, AFitThatDidNotConvergeIsReadWhateverElseIsDamaged) {
  const double p1 = 0.13170373535387378;
  const std::string same = "0.13170373535387378";
  const std::string failed =
      ", \"converged\": false, \"verdict\": \"a model frequency is below "
      "zero\"";
  struct {
    const char* what;
    std::string text;
    const char* damaged;  // part of fit.damaged; empty when whole
  } cases[] = {
      {"whole", report(same, "0.00025", "0.2", 2, two_rows, failed), ""},
      {"an outlier of 99",
       report(same, "0.00025", "0.2", 2, two_rows, failed, "[99]"),
       "an outlier that is no element"},
      {"no standard error",
       "{\"elements\": 2, \"p1\": " + same + failed + ", \"rows\": [" +
           two_rows + "], \"outliers\": []}",
       "no standard error"},
      {"rows missing", report(same, "0.00025", "0.2", 3, two_rows, failed),
       "elements and rows do not agree"},
  };
  for (const auto& c : cases) {
    cut_fit fit;
    EXPECT_EQ(cut_read_fit(c.text, p1, fit), "") << c.what;
    EXPECT_EQ(fit.converged, std::optional<bool>(false)) << c.what;
    EXPECT_EQ(fit.verdict, "a model frequency is below zero") << c.what;
    EXPECT_NE(fit.damaged.find(c.damaged), std::string::npos)
        << c.what << ": " << fit.damaged;
    EXPECT_EQ(fit.damaged.empty(), *c.damaged == '\0') << c.what;
  }
  // Another fit's file says nothing of this one, whatever its verdict.
  cut_fit fit;
  EXPECT_NE(cut_read_fit(report("0.1317037353538738", "0.00025", "0.2", 2,
                                two_rows, failed, "[99]"),
                         p1, fit),
            "");
}

// FIT.JSON's verdict is printed on the terminal: its control characters
// (escape sequences, line breaks) are replaced as it is read.
TEST(Cut, TheVerdictIsReadWithoutControlCharacters) {
  cut_fit fit;
  ASSERT_EQ(cut_read_fit(report("0.125", "0.00025", "0.2", 2, two_rows,
                                ", \"converged\": false, \"verdict\": "
                                "\"\\u001b[2Jgone\\nelemfit: fine\\r\""),
                         0.125, fit),
            "");
  EXPECT_EQ(fit.verdict, "?[2Jgone?elemfit: fine?");
}

// The interval is given only where the table reaches: the target's
// diameter within the table's diameters and its frequency within the
// measured frequencies, each to the table's 0.001.
TEST(Cut, ReachIsTheTablesDiametersAndFrequencies) {
  cut_fit fit;
  fit.f_low = 143.0;
  fit.f_high = 147.0;
  fit.d_low = 6.0;
  fit.d_high = 6.0;
  const char* in = "";
  const char* diameter =
      "the table's diameters are 6.000 to 6.000 mm, and the model's diameter "
      "term is fixed, not fitted, so nothing checks a length for 16.000 mm: "
      "measure one rod near 16.000 mm, or fit with --model rod";
  struct {
    double mhz, mm;
    const char* reason;  // the whole reason, or a part of it
  } cases[] = {
      {145, 6, in},
      {143, 6, in},
      {147, 6, in},
      // Within half a thousandth the target prints as the table's end.
      {147.0004, 6.0004, in},
      {142.9996, 5.9996, in},
      {145, 16, diameter},
      {147.0006, 6, "the table's frequencies are 143.000 to 147.000 MHz"},
      {142.9994, 6, "nothing checks a length for 142.999 MHz"},
      {145, 6.0006, "the table's diameters are 6.000 to 6.000 mm, and"},
      {50, 6, "measure one rod near 50.000 MHz, or fit with --model rod"},
      {50, 16,
       "the table's diameters are 6.000 to 6.000 mm and its frequencies "
       "143.000 to 147.000 MHz, and the model's diameter term and its shape "
       "are fixed, not fitted, so nothing checks a length for 50.000 MHz on "
       "16.000 mm"},
  };
  for (const auto& c : cases) {
    cut_row r;
    r.mhz = c.mhz;
    r.diameter_mm = c.mm;
    const std::string got = cut_reach(sample, fit, r);
    EXPECT_EQ(got.empty(), *c.reason == '\0') << c.mhz << " " << c.mm;
    EXPECT_NE(got.find(c.reason), std::string::npos)
        << c.mhz << " " << c.mm << ": " << got;
  }
  cut_row r;
  r.mhz = 145;
  r.diameter_mm = 16;
  EXPECT_EQ(cut_reach(sample, fit, r), diameter);
  // Without the table's ranges (no FIT.JSON) there is nothing to decide.
  EXPECT_EQ(cut_reach(sample, cut_fit{}, r), "");
}

// The model of a scope, set back at its end.
struct model_scope {
  model_kind was = selected_model;
  explicit model_scope(model_kind k) { selected_model = k; }
  ~model_scope() { selected_model = was; }
};

// Under the rod law: every rod of L/D 50 to 2583 when p1 cannot be told
// from 0, where p1's interval is widened by the law's error as a length in
// quadrature; else only the table's frequencies, any diameter.
TEST(Cut, RodReachIsTheCalibrationAndAnOffsetsBand) {
  const model_scope rod(model_kind::rod);
  cut_fit fit = statistics(5, 4.17e-6, 0.0013);
  fit.f_low = 143.0;
  fit.f_high = 147.0;
  fit.d_low = 6.0;
  fit.d_high = 6.0;
  fit.row_length_mm = {988.979, 982.007, 975.132, 968.352, 961.665};
  const double mean_m = 975.227 * mm_to_m;
  // The law's error as a length, and a standard error as large as it: 0 is
  // told from p1 beyond t * sqrt(2) * law, not beyond t * 2 * law.
  const double law = rod_law_rms * mean_m;
  cut_fit even = fit;
  even.se = law;
  const char* band = "need not carry to other bands";
  const char* ratio =
      "outside L/D 50 to 2583, where the rod law was calibrated";
  struct {
    const char* what;
    double p1;
    const cut_fit& fit;
    double mhz, mm;
    const char* reason;  // part of it; empty for an interval
  } cases[] = {
      {"bare rods, other diameter", 0.00045, fit, 145, 16, ""},
      {"bare rods, other band", 0.00045, fit, 50, 6, ""},
      {"bare rods, both", 0.00045, fit, 450, 2, ""},
      {"bare rods, L/D too large", 0.00045, fit, 145, 0.3, ratio},
      {"bare rods, L/D too small", 0.00045, fit, 450, 25, ratio},
      {"an offset, in its band", 0.03, fit, 145, 6, ""},
      {"an offset, other diameter in its band", 0.03, fit, 146, 16, ""},
      {"an offset, other band", 0.03, fit, 50, 6, band},
      {"an offset below 0, other band", -0.03, fit, 147.0006, 6, band},
      {"an offset, L/D too large", 0.03, fit, 145, 0.3, ratio},
      {"p1 beyond each alone, within both", 1.3 * 2.776 * law, even, 50, 6, ""},
      {"p1 beyond both in quadrature", 1.6 * 2.776 * law, even, 50, 6, band},
  };
  for (const auto& c : cases) {
    const cut_model m{c.p1, rod_law_a, 0};
    cut_row r;
    r.mhz = c.mhz;
    r.diameter_mm = c.mm;
    r.length_mm = cut_length(m, c.mhz, c.mm);
    const std::string got = cut_reach(m, c.fit, r);
    EXPECT_EQ(got.empty(), *c.reason == '\0') << c.what << ": " << got;
    EXPECT_NE(got.find(c.reason), std::string::npos) << c.what << ": " << got;
  }
  // The reason in full, with p1's interval and the law's error in numbers.
  const cut_model offset{0.03, rod_law_a, 0};
  cut_row r{50, 6, cut_length(offset, 50, 6), {}, {}};
  EXPECT_EQ(cut_reach(offset, fit, r),
            "the table's frequencies are 143.000 to 147.000 MHz, and its p1 "
            "of 30.00 mm is no bare rod's (0 lies outside p1's 95 % "
            "interval, widened by the rod law's 0.088 % error to +/- 2.37 "
            "mm): an offset of the setup, which need not carry to other "
            "bands, so nothing checks a length for 50.000 MHz: measure one "
            "rod near 50.000 MHz");
  // Without statistics the interval is n/a for their reason, not this one.
  cut_fit one = fit;
  one.no_interval = "the table has one element";
  EXPECT_EQ(cut_reach(offset, one, r), "");
}

// Under the rod law the law's error joins the prediction variance: each end
// of the interval lies where the target is t * sqrt(s^2 + (J se)^2 +
// (rms f)^2) from the model frequency, and the interval is wider than the
// table's scatter alone would make it.
TEST(Cut, RodIntervalCarriesTheLawsError) {
  const model_scope rod(model_kind::rod);
  const cut_fit fit = statistics(5, 4.17e-6, 0.0013);
  const cut_model m{0.00045, rod_law_a, 0};
  for (const auto& [mhz, mm] :
       {std::pair{145.0, 16.0}, {50.0, 6.0}, {28.0, 2.0}, {432.0, 10.0}}) {
    cut_row row{mhz, mm, cut_length(m, mhz, mm), {}, {}};
    ASSERT_EQ(cut_interval(m, fit, row), "") << mhz;
    for (const double end : {*row.low_mm, *row.high_mm}) {
      const long double f = model_mhz(m, end, mm);
      const long double law = rod_law_rms * f;
      const long double half = std::sqrt(
          half_width(fit, f) * half_width(fit, f) + fit.t * fit.t * law * law);
      EXPECT_NEAR(std::fabs(mhz - f) / half, 1.0L, 1e-6) << mhz << " " << end;
    }
    // The relative half-width is at least t * rms: the law's own error.
    EXPECT_GT((*row.high_mm - *row.low_mm) / 2 / row.length_mm,
              0.99 * fit.t * rod_law_rms)
        << mhz;
  }
}

// Under the rod law the texts name the law's file and terms, never the
// empirical model's: p2 is the law's A, its effective length the stretched
// length and p1.
TEST(Cut, RodTextsNameTheLawsFileAndTerms) {
  const model_scope rod(model_kind::rod);
  struct {
    const char* what;
    std::string bytes;
    const char* problem;  // the whole message; empty when accepted
  } files[] = {
      {"a rod run's", parnew(0.00045, rod_law_a, 0), ""},
      {"A not finite", parnew(0.00045, nan, 0),
       "PARROD.DAT holds a p2 (the rod law's A) that is not a finite number"},
      {"p3 not finite", parnew(0.00045, rod_law_a, inf),
       "PARROD.DAT holds a p3 that is not a finite number"},
      {"A of 1", parnew(0.00045, 1, 0),
       "PARROD.DAT holds A = 1 (its p2), which --cut does not use (A must be "
       "below 1; a rod run writes A = 0.24318930920335988)"},
      {"short", parnew(0.00045, rod_law_a, 0).substr(8),
       "PARROD.DAT is 160 bytes long, not 168"},
  };
  for (const auto& c : files) {
    cut_model m;
    EXPECT_EQ(cut_parameters(c.bytes, m), c.problem) << c.what;
  }

  const cut_model law{0.00045, rod_law_a, 0};
  struct {
    const char* what;
    cut_model m;
    cut_row row;
    const char* problem;  // the whole message; empty when printable
  } rows[] = {
      {"a 6 mm rod at 145 MHz",
       law,
       {145, 6, cut_length(law, 145, 6), {}, {}},
       ""},
      // Just above L/D = e the law's denominator ln(L/D) - 1 is near 0.
      {"the stretched length not finite",
       cut_model{0.00045, 1.7e308, 0},
       {145, 6, 16.5, {}, {}},
       "its term L * (1 + A / (ln(L/D) - 1)) is no finite number"},
      // p3 is no term of the law: not even an infinite one is looked at.
      {"p3 not finite, unused",
       cut_model{0.00045, rod_law_a, inf},
       {145, 6, 950, {}, {}},
       ""},
      {"a length of 0.00",
       law,
       {991, 0.001, 0.0045, {}, {}},
       "the length comes out at 0.00 mm"},
  };
  for (const auto& c : rows) {
    EXPECT_EQ(cut_printable(c.m, c.row), c.problem) << c.what;
  }
}

// A length or an interval end that would print as 0.00 mm or below, or a
// term of the effective length that is not finite, is no length to cut.
TEST(Cut, LengthsThatPrintAsZeroOrTermsNotFiniteAreRefused) {
  const cut_model sample{0.13170373535387378, double(0.0547f), double(0.733f)};
  struct {
    const char* what;
    cut_model m;
    cut_row row;
    const char* problem;  // empty: printable
  } cases[] = {
      {"the sample's", sample, {145, 6, 893.97, 890.38, 897.58}, ""},
      {"no interval", sample, {145, 6, 893.97, {}, {}}, ""},
      {"the least that prints", sample, {145, 6, 0.005, {}, {}}, ""},
      {"a length of 0.00",
       sample,
       {145, 6, 0.0049, {}, {}},
       "the length comes out at 0.00 mm"},
      {"a lower end of 0.00",
       sample,
       {145, 6, 0.5, 0.004, 0.9},
       "the interval's lower end comes out at 0.00 mm"},
      {"a lower end below zero",
       sample,
       {145, 6, 0.5, -0.1, 0.9},
       "the interval's lower end comes out at -0.10 mm"},
      {"an upper end of 0.00",
       sample,
       {145, 6, 0.5, {}, 0.001},
       "the interval's upper end"},
      {"(1 - p2) * L not finite",
       cut_model{0.1, -1.7e308, 0.733},
       {145, 6, 2000, {}, {}},
       "its term (1 - p2) * L is no finite number"},
      {"p2 = -1.7e308",
       cut_model{0.1, -1.7e308, 0.733},
       {145, 6, cut_length(cut_model{0.1, -1.7e308, 0.733}, 145, 6), {}, {}},
       "the length comes out at 0.00 mm"},
  };
  for (const auto& c : cases) {
    const std::string got = cut_printable(c.m, c.row);
    EXPECT_EQ(got.empty(), *c.problem == '\0') << c.what << ": " << got;
    EXPECT_NE(got.find(c.problem), std::string::npos) << c.what << ": " << got;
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
      {"one wild of five",
       {{6, -0.11}, {6, -0.09}, {8, -0.1}, {8, -0.1}, {3, 0.4}}},
  };
  for (const auto& c : cases) {
    const double p1 = 0.13170373535387378, p2 = double(0.0547f),
                 p3 = double(0.733f);
    std::vector<std::array<double, 3>> rows;
    double length = 500;
    for (const auto& [d, e] : c.rows) {
      rows.push_back(
          {d, length,
           resonance<plain_ops>(length * mm_to_m, d * mm_to_m, p1, p2, p3) -
               e});
      length += 150;
    }
    const fit_state s = report_state(rows, p1, p2, p3);
    const fit_outcome o = fit_outcome_of(s, fit_ending{8, false});
    const fit_stats& st = o.stats;
    cut_fit fit;
    ASSERT_EQ(cut_read_fit(fit_json(s, o), s.par(1), fit), "") << c.what;
    EXPECT_EQ(fit.n, st.n) << c.what;
    EXPECT_EQ(fit.se, *st.se) << c.what;
    EXPECT_EQ(fit.s, *st.s) << c.what;
    EXPECT_EQ(fit.t, *t_975(st.n - 1)) << c.what;
    EXPECT_EQ(fit.outliers, st.outliers) << c.what;
    EXPECT_EQ(fit.converged, std::optional<bool>(o.verdict.converged))
        << c.what;
    double f_low = INFINITY, f_high = -INFINITY, d_low = INFINITY,
           d_high = -INFINITY;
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
    // The fit without the suspects, and the fit a cut from it reads: its
    // statistics, and the ranges of the rows it keeps (the wild element is
    // the only one of 3 mm).
    ASSERT_EQ(bool(fit.without_suspects), bool(st.without_suspects)) << c.what;
    if (!st.without_suspects) continue;
    const suspect_fit& w = *st.without_suspects;
    EXPECT_EQ(fit.without_suspects->elements, w.left_out) << c.what;
    EXPECT_EQ(fit.without_suspects->p1, w.p1) << c.what;
    const cut_fit kept = cut_fit_without(fit);
    EXPECT_EQ(kept.n, w.dof + 1) << c.what;
    EXPECT_EQ(kept.se, *w.se) << c.what;
    EXPECT_EQ(kept.s, *w.s) << c.what;
    EXPECT_EQ(kept.t, *t_975(w.dof)) << c.what;
    EXPECT_EQ(kept.no_interval, "") << c.what;
    EXPECT_TRUE(kept.outliers.empty()) << c.what;
    EXPECT_EQ(kept.d_low, 6) << c.what;
    EXPECT_EQ(kept.d_high, 8) << c.what;
  }
}

// A fit without the suspects that does not match the outliers it leaves
// out, or whose numbers are no numbers, leaves the whole FIT.JSON unread
// (the lengths unchecked); one that is null or absent (an earlier elemfit)
// gives no second table.
TEST(Cut, AFitWithoutTheSuspectsMustMatchItsOutliers) {
  const double p1 = 0.13170373535387378, p2 = double(0.0547f),
               p3 = double(0.733f);
  std::vector<std::array<double, 3>> rows;
  const double errors[] = {-0.11, -0.09, -0.1, -0.1, 0.4};
  const double diameters[] = {6, 6, 8, 8, 3};
  for (int i = 0; i < 5; ++i) {
    const double l = 500 + 150 * i;
    rows.push_back(
        {diameters[i], l,
         resonance<plain_ops>(l * mm_to_m, diameters[i] * mm_to_m, p1, p2, p3) -
             errors[i]});
  }
  const fit_state s = report_state(rows, p1, p2, p3);
  const fit_outcome o = fit_outcome_of(s, fit_ending{8, false});
  const nlohmann::ordered_json doc =
      nlohmann::ordered_json::parse(fit_json(s, o));
  ASSERT_EQ(doc["outliers"], nlohmann::ordered_json::array({5}));
  const char* bad =
      " cannot be read (its without_suspects is not a fit without its "
      "outliers)";
  using json = nlohmann::ordered_json;
  struct {
    const char* what;
    std::function<void(json&)> edit;
    const char* problem;
    bool second;  // a fit without the suspects is read
  } cases[] = {
      {"as written", [](json&) {}, "", true},
      {"null", [](json& w) { w = nullptr; }, "", false},
      {"absent", nullptr, "", false},
      {"another element", [](json& w) { w["elements"] = {4}; }, bad, false},
      {"no element", [](json& w) { w["elements"] = json::array(); }, bad,
       false},
      {"degrees of freedom that do not add up",
       [](json& w) { w["degrees_of_freedom"] = 2; }, bad, false},
      {"a p1 that is no number", [](json& w) { w["p1"] = "0.1"; }, bad, false},
      {"a standard error below zero",
       [](json& w) { w["p1_standard_error"] = -1.0; }, bad, false},
      {"no scatter given", [](json& w) { w.erase("residual_sd_mhz"); }, bad,
       false},
      {"a list", [](json& w) { w = json::array({5}); }, bad, false},
  };
  for (const auto& c : cases) {
    json j = doc;
    // Judged converged, so that a member that cannot be read is refused
    // rather than set aside with the verdict.
    j["converged"] = true;
    if (c.edit) {
      c.edit(j["without_suspects"]);
    } else {
      j.erase("without_suspects");
    }
    cut_fit fit;
    EXPECT_EQ(cut_read_fit(j.dump(), s.par(1), fit), c.problem) << c.what;
    EXPECT_EQ(bool(fit.without_suspects), c.second) << c.what;
  }
}

// The trim rate is the model's own slope at the row's length: positive,
// the kHz that each millimetre taken off adds, as a central difference of
// the model over a hundredth of a millimetre gives it; near 145 MHz about
// 133 kHz a millimetre.
TEST(Cut, TrimRateIsTheModelsSlopeByTheLength) {
  struct {
    const char* what;
    cut_model m;
    double mhz, diameter_mm;
  } cases[] = {
      {"the sample at 145 MHz", sample, 145, 6},
      {"the sample at 28 MHz", sample, 28, 6},
      {"thick rods at 432 MHz", sample, 432, 16},
      {"another p2", {0.05, 0.2, 0.733}, 145, 8},
      {"a p2 below zero", {0.1, -0.3, 0.5}, 50, 4},
  };
  for (const auto& c : cases) {
    cut_row r;
    r.mhz = c.mhz;
    r.diameter_mm = c.diameter_mm;
    r.length_mm = cut_length(c.m, c.mhz, c.diameter_mm);
    const double h = 0.005;
    const double diff = (model_mhz(c.m, r.length_mm - h, c.diameter_mm) -
                         model_mhz(c.m, r.length_mm + h, c.diameter_mm)) /
                        (2 * h) * 1000;
    const double trim = cut_trim(c.m, r);
    EXPECT_GT(trim, 0) << c.what;
    EXPECT_NEAR(trim, diff, 1e-5 * diff) << c.what;
  }
  cut_row near;
  near.mhz = 145;
  near.diameter_mm = 6;
  near.length_mm = cut_length(sample, 145, 6);
  EXPECT_NEAR(cut_trim(sample, near), 133, 1) << "near 145 MHz";
}

TEST(Cut, TableColumnsStandUnderTheirNames) {
  cut_row with{145, 6, 893.9749, 890.376, 897.578, 132.649};
  cut_row without{28, 12.5, 5462.635, {}, {}, 4.95};
  cut_row wide{0.001, 6, 154211338.126, 335389.561, {}, 0.04};
  // From 1e15 on the decimals would only show the digits of the binary
  // value: the shortest form that reads back. Below, as everywhere a person
  // reads a number, positions past the 16th significant digit show 0.
  cut_row huge{1e20, 1e23, 1e15, 999999999999999.875, 2e300, 1e18};
  EXPECT_EQ(cut_table({with, without, wide, huge}),
            "frequency_mhz diameter_mm length_mm pi95_low_mm pi95_high_mm "
            "trim_khz_per_mm\n"
            "      145.000       6.000    893.97      890.38       897.58 "
            "          132.6\n"
            "       28.000      12.500   5462.64         n/a          n/a "
            "            5.0\n"
            "        0.001       6.000 154211338.13   335389.56          n/a "
            "            0.0\n"
            "        1e+20       1e+23     1e+15 999999999999999.90       "
            "2e+300           1e+18\n");
}

}  // namespace
