/*
 * Checks the output editing of recio/edit.h: Iw fields, Fw.d fields with their rounding, fit and
 * sign rules, free-form reals and integers, and fixed-column and free-form records. Each table
 * pairs an input with the exact field it must produce, so a change in rounding, padding or
 * overflow shows up as a string mismatch. Thousands of random doubles are then compared with the
 * editor in tests/reference/edit.h.
 */
#include "recio/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/reference/edit.h"

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct IwCase {
  int32_t v;
  int w;
  const char* field;
};

// INT32_MIN needs 11 columns, so it fits exactly in 11 and overflows to asterisks in 10; -5 in one
// column overflows the same way.
TEST(EditIw, Fields) {
  const std::vector<IwCase> cases = {
      {7, 2, " 7"},
      {1000, 4, "1000"},
      {-123, 4, "-123"},
      {12345, 4, "****"},
      {-1234, 4, "****"},
      {0, 1, "0"},
      {0, 3, "  0"},
      {-5, 1, "*"},
      {-5, 2, "-5"},
      {INT32_MAX, 12, "  2147483647"},
      {INT32_MIN, 11, "-2147483648"},
      {INT32_MIN, 10, "**********"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(edit_iw(c.v, c.w), c.field) << c.v << " I" << c.w;
}

struct FwdCase {
  double x;
  int w, d;
  std::string field;
};

// The failing value is printed as a hexfloat so the exact double, not a rounded decimal, appears
// in the message.
void check_fwd(const std::vector<FwdCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(edit_fwd(c.x, c.w, c.d), c.field)
        << std::hexfloat << c.x << std::defaultfloat << " F" << c.w << "."
        << c.d;
  }
}

// Ties follow the stored double: 0.125 is exact and rounds away from zero to 0.13, while 2.675 is
// stored just below and drops to 2.67. A width one short drops the leading 0, as in .500.
TEST(EditFwd, DocumentedFields) {
  check_fwd({
      {0.5, 8, 3, "   0.500"},
      {-0.5, 8, 3, "  -0.500"},
      {-0.0004, 8, 3, "   0.000"},
      {-0.0006, 8, 3, "  -0.001"},
      {0.125, 8, 2, "    0.13"},  // exact tie goes away from zero
      {2.675, 8, 2, "    2.67"},  // stored just below 2.675
      {1.23456, 9, 4, "   1.2346"},
      {9999.5, 8, 3, "9999.500"},
      {12345.678, 8, 3, "********"},
      {0.1, 12, 8, "  0.10000000"},
      {-99.999999995, 12, 8, "-99.99999999"},
      {999.999999995, 12, 8, "************"},
      {1.0 / 3.0, 20, 14, "    0.33333333333333"},
      {123.45678901234568, 20, 14, "  123.45678901234570"},
      {99999.99999999999, 20, 14, "99999.99999999999000"},
      {0.5, 4, 3, ".500"},
      {-0.5, 5, 3, "-.500"},
      // 16 significant digits count from the first nonzero digit.
      {0.1361234567890123, 25, 16, "       0.1361234567890123"},
      {3.1415926535897932, 25, 16, "       3.1415926535897930"},
      {1.0 / 3.0, 25, 20, "   0.33333333333333330000"},
      // The RMS field and the damping field of the first progress line.
      {1.58113883, 9, 4, "   1.5811"},
      {12345.6, 9, 4, "*********"},
      {0.09999999974752427, 12, 8, "  0.10000000"},
  });
}

// Traced through round_at, 0.0005 in F8.3 has exp10 -4 and low -3, so it keeps no digits; its
// first dropped digit, 5, turns the empty prefix into 1 at 10^-3, giving 0.001. For 0.00004 the
// kept count is -1, so the value rounds to zero.
TEST(EditFwd, RoundingCarries) {
  check_fwd({
      {9.9995, 8, 3, "   9.999"},  // stored below the tie
      {99.995, 8, 2, "  100.00"},  // carry adds an integer digit
      {0.9999999, 4, 2, "1.00"},
      {0.96, 3, 1, "1.0"},
      {9.5, 3, 0, "10."},
      {9.5, 2, 0, "**"},
      {0.5, 2, 0, "1."},
      {2.5, 4, 0, "  3."},
      {-2.5, 4, 0, " -3."},
      {0.0005, 8, 3,
       "   0.001"},  // the first dropped digit is the first significant one
      {0.00004, 8, 3, "   0.000"},  // the first dropped digit is a leading zero
      {std::nextafter(0.01, 0.0), 25, 16, "       0.0100000000000000"},
      {std::nextafter(1.0, 0.0), 25, 16, "       0.9999999999999999"},
      {1.0000000000000002, 25, 16, "       1.0000000000000000"},
  });
}

// A value that rounds to zero loses its sign, so -0.4 in F2.0 is 0. For 0.4 in F1.0 the field
// needs 2 columns; dropping the 0 of a magnitude below 1 leaves ".", whereas 1.0 in F4.3 keeps its
// 1 and overflows.
TEST(EditFwd, FitAndSign) {
  check_fwd({
      {0.0, 4, 3, ".000"},
      {-0.0, 8, 3, "   0.000"},
      {-0.0006, 5, 3, "-.001"},
      {-0.0006, 4, 3, "****"},
      {1.0, 4, 3, "****"},  // only the 0 of a magnitude below 1 is dropped
      {0.4, 2, 0, "0."},
      {-0.4, 2, 0, "0."},
      {0.4, 1, 0, "."},
      {0.5, 1, 0, "*"},
      {9999.4999, 8, 3, "9999.500"},
      {-999.9994, 8, 3, "-999.999"},
      {-999.9996, 8, 3, "********"},
  });
}

// DBL_MAX has 309 integer digits, so F320.2 needs 312 columns and pads with 8 blanks, while
// -DBL_MAX needs 311 and overflows F310.0. Subnormals round to zero at 16 decimals, but 340
// decimals reach the first significant digit at decimal 324.
TEST(EditFwd, ExtremeMagnitudes) {
  const std::string zeros25 = "       0.0000000000000000";
  check_fwd({
      {1e22, 30, 5,
       " 10000000000000000000000.00000"},  // exact, short expansion
      {0x1p70, 30, 3,
       "    1180591620717411000000.000"},  // digits after the 16th print 0
      {1e23, 30, 1, "     99999999999999990000000.0"},
      {DBL_MAX, 25, 16, std::string(25, '*')},
      {DBL_MAX, 320, 2,
       std::string(8, ' ') + "1797693134862316" + std::string(293, '0') +
           ".00"},
      {-DBL_MAX, 310, 0, std::string(310, '*')},
      {1e-300, 25, 16, zeros25},
      {DBL_MIN, 25, 16, zeros25},
      {0x1p-1074, 25, 16, zeros25},
      {-0x1p-1074, 25, 16, zeros25},
      // The smallest subnormal, 4.9406564584124654e-324, to 340 decimals.
      {0x1p-1074, 342, 340, "0." + std::string(323, '0') + "49406564584124650"},
      {-0x1p-1074, 343, 340,
       "-0." + std::string(323, '0') + "49406564584124650"},
  });
}

// The minus comes from the sign bit, even for nan, and a field narrower than the text is all
// asterisks.
TEST(EditFwd, NanAndInfinity) {
  check_fwd({
      {kNan, 8, 3, "     nan"},
      {-kNan, 8, 3, "    -nan"},
      {kInf, 3, 1, "inf"},
      {-kInf, 4, 1, "-inf"},
      {-kInf, 3, 1, "***"},
      {kInf, 2, 0, "**"},
  });
}

struct FreeCase {
  double x;
  const char* field;
};

TEST(FreeReal, Fields) {
  const std::vector<FreeCase> cases = {
      {0.13405, "       0.1340500000000000"},
      {0.0, "       0.0000000000000000"},
      {-0.5, "      -0.5000000000000000"},
      {0.001, "       0.0010000000000000"},
      {123.456, "     123.4560000000000000"},
      {999999.0, "  999999.0000000000000000"},
      {1.2345e-5, "  1.2345000000000000D-005"},
      {-3.3e-4, " -3.3000000000000000D-004"},
      {1.0e6, "  1.0000000000000000D+006"},
      {0.0003, "  3.0000000000000000D-004"},
      {3.141592653589793, "       3.1415926535897930"},
      {-314159.2653589793, " -314159.2653589793000000"},
      // The fixed-form boundaries.
      {0x1p-11, "       0.0004882812500000"},
      {0.00048828124, "  4.8828124000000000D-004"},
      {std::nextafter(0x1p-11, 0.0), "  4.8828124999999990D-004"},
      {std::nextafter(1e6, 0.0), "  999999.9999999999000000"},
      // Rounding to 16 digits carries into the exponent: the doubles nearest
      // 1e-6, 1e-7 and 1e24 all lie just below them.
      {1e-6, "  1.0000000000000000D-006"},
      {1e-7, "  1.0000000000000000D-007"},
      {1e24, "  1.0000000000000000D+024"},
      {9.99999999999999999e-5, "  1.0000000000000000D-004"},
      {-DBL_MAX, " -1.7976931348623160D+308"},
      {DBL_MIN, "  2.2250738585072010D-308"},
      {1.5e300, "  1.5000000000000000D+300"},
      // Zero and subnormals stay in fixed form, without sign.
      {-0.0, "       0.0000000000000000"},
      {-0x1p-1074, "       0.0000000000000000"},
      {DBL_MIN / 2, "       0.0000000000000000"},
      {kNan, "                      nan"},
      {-kInf, "                     -inf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(free_real(c.x), c.field) << std::hexfloat << c.x;
}

TEST(FreeInt, I12) {
  EXPECT_EQ(free_int(1), "           1");
  EXPECT_EQ(free_int(INT32_MIN), " -2147483648");
}

// Each case chains fields onto one out_record; an overflowing field turns only its own columns
// into asterisks, as 10000.0 in F8.3 shows.
TEST(OutRecord, ProgramRecords) {
  struct Case {
    std::string rec, expected;
  };
  const std::vector<Case> cases = {
      // Progress line (I4,F20.14,2F12.8).
      {out_record()
           .iw(1, 4)
           .fwd(0.1234, 20, 14)
           .fwd(0.1, 12, 8)
           .fwd(0.13405, 12, 8)
           .str(),
       "   1    0.12340000000000  0.10000000  0.13405000"},
      // RMS line ('RMS ERROR=',F9.4,' MHz').
      {out_record().text("RMS ERROR=").fwd(1.58113883, 9, 4).text(" MHz").str(),
       "RMS ERROR=   1.5811 MHz"},
      {out_record().text("RMS ERROR=").fwd(12345.6, 9, 4).text(" MHz").str(),
       "RMS ERROR=********* MHz"},
      // Legend text (' ',I2,' ').
      {out_record().text(" ").iw(12, 2).text(" ").str(), " 12 "},
      {out_record().text(" ").iw(5, 2).text(" ").str(), "  5 "},
      // A FIT.DAT row: an overflowing field leaves the others intact.
      {out_record()
           .fwd(12.0, 8, 3)
           .fwd(10000.0, 8, 3)
           .fwd(-1.5, 8, 3)
           .fwd(0.0, 8, 3)
           .str(),
       "  12.000********  -1.500   0.000"},
      {out_record().text("  MATRIX IS ZERO").str(), "  MATRIX IS ZERO"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rec, c.expected);
}

// An I12 item followed by a 25-column real makes a 37-character record, well within one record.
TEST(FreeRecord, ParameterLines) {
  struct Case {
    int32_t i;
    double x;
    const char* rec;
  };
  const std::vector<Case> cases = {
      {1, 0.13405, "           1       0.1340500000000000"},
      {2, 0.0, "           2       0.0000000000000000"},
      {3, -0.5, "           3      -0.5000000000000000"},
      {6, 999999.0, "           6  999999.0000000000000000"},
      {7, 1.2345e-5, "           7  1.2345000000000000D-005"},
      {8, -3.3e-4, "           8 -3.3000000000000000D-004"},
      {9, 1.0e6, "           9  1.0000000000000000D+006"},
  };
  for (const auto& c : cases) {
    free_record r;
    r.item(c.i).item(c.x);
    EXPECT_EQ(r.records(), std::vector<std::string>{c.rec});
  }
  free_record msg;
  msg.text("PRESS ENTER");
  EXPECT_EQ(msg.records(), std::vector<std::string>{"PRESS ENTER"});
}

// The limit is 1024 characters. 1000 a's plus the 12-column integer make 1012, and the 25-column
// real would reach 1037, so it opens a second record.
TEST(FreeRecord, LongRecordsBreakAt1024) {
  // An item that does not fit in what is left begins a new record.
  free_record r;
  r.text(std::string(1000, 'a')).item(1).item(2.5);
  ASSERT_EQ(r.records().size(), 2u);
  EXPECT_EQ(r.records()[0], std::string(1000, 'a') + "           1");
  EXPECT_EQ(r.records()[1], "       2.5000000000000000");

  // An item that fits exactly stays.
  free_record exact;
  // With 999 a's the real ends at exactly 1024 and stays.
  exact.text(std::string(999, 'a')).item(2.5);
  ASSERT_EQ(exact.records().size(), 1u);
  EXPECT_EQ(exact.records()[0].size(), 1024u);

  // Text is split at the limit; filling a record exactly opens no new one.
  free_record t;
  // The integer leaves 1012 columns for b's; the other 1088 fill one full record and leave 64 for
  // a third.
  t.item(7).text(std::string(2100, 'b'));
  ASSERT_EQ(t.records().size(), 3u);
  EXPECT_EQ(t.records()[0], "           7" + std::string(1012, 'b'));
  EXPECT_EQ(t.records()[1], std::string(1024, 'b'));
  EXPECT_EQ(t.records()[2], std::string(64, 'b'));

  // Text that ends a record exactly opens no new one; only the next text does.
  free_record full;
  full.text(std::string(1024, 'c'));
  EXPECT_EQ(full.records().size(), 1u);
  full.text("d");
  EXPECT_EQ(full.records(),
            (std::vector<std::string>{std::string(1024, 'c'), "d"}));
}

// A mix of arbitrary bit patterns, everyday magnitudes, short binary
// fractions (exact ties and short expansions) and values near field limits.
std::vector<double> random_doubles(std::mt19937_64& rng, int n) {
  std::vector<double> v;
  std::uniform_int_distribution<int> kind(0, 3), e10(-9, 9), e2(-30, 20);
  std::uniform_int_distribution<uint64_t> bits;
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int64_t> small(0, 1 << 14);
  // Non-finite draws are skipped by continue, so exactly n values come back.
  while (int(v.size()) < n) {
    double x = 0.0;
    switch (kind(rng)) {
      // Any finite bit pattern, including zeros, subnormals and huge magnitudes.
      case 0: {
        uint64_t b = bits(rng);
        std::memcpy(&x, &b, sizeof x);
        if (!std::isfinite(x)) continue;
        break;
      }
      case 1:
        x = unit(rng) * std::pow(10.0, e10(rng));
        break;
      case 2:
        // A small integer times a power of two has a short exact expansion.
        x = std::ldexp(double(small(rng)), e2(rng));
        break;
      case 3:  // a tie at some decimal, as near as a double gets
        // Dividing k + 0.5 by 10^p, for p from 0 to 18, puts a 5 at decimal p + 1.
        x = (double(small(rng)) + 0.5) / std::pow(10.0, e10(rng) + 9);
        break;
    }
    // A separate draw picks the sign, so each kind is tested both ways.
    v.push_back(bits(rng) & 1 ? -x : x);
  }
  return v;
}

// The fixed seed draws the same values on every run, so a failure can be replayed.
TEST(EditFwd, MatchesExactReference) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int> dd(0, 20), extra(0, 12);
  for (double x : random_doubles(rng, 3000)) {
    const int d = dd(rng);
    // w lies between d and d + 12 and is at least 1, so many fields are too narrow and the
    // asterisk and dropped-zero paths get compared too.
    const int w = std::max(1, d + extra(rng));
    ASSERT_EQ(edit_fwd(x, w, d), ref::edit_fwd(x, w, d))
        << std::hexfloat << x << std::defaultfloat << " F" << w << "." << d;
  }
}

// The free form takes no width or decimals, so only the values vary.
TEST(FreeReal, MatchesExactReference) {
  std::mt19937_64 rng(7);
  for (double x : random_doubles(rng, 3000))
    ASSERT_EQ(free_real(x), ref::free_real(x)) << std::hexfloat << x;
}

}  // namespace
