#include "recio/infield.h"
#include "recio/numconv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/reference/fields.h"
#include "tests/reference/seeds.h"

using namespace std::string_literals;

namespace {

// Field text with control characters shown, for failure messages.
std::string shown(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\0')
      out += "\\0";
    else
      out.push_back(c);
  }
  return "[" + out + "]";
}

const char* name(rd r) {
  switch (r) {
    case rd::ok:
      return "ok";
    case rd::eof:
      return "eof";
    case rd::error:
      return "error";
    case rd::overflow:
      return "overflow";
  }
  return "?";
}

// Doubles are compared bit for bit: the nearest double, and the sign of
// zero, are part of the result.
uint64_t bits(double x) { return bit_copy<uint64_t>(x); }

struct iw_case {
  std::string field;
  rd want;
  int32_t value;  // when want is ok
};

TEST(ReadIw, Table) {
  const std::string many9(200, '9');
  const std::vector<iw_case> cases = {
      {" 5", rd::ok, 5},
      {"5 ", rd::ok, 5},
      {"  ", rd::ok, 0},
      {"", rd::ok, 0},
      {"1 2", rd::ok, 12},
      {"- 7", rd::ok, -7},
      {"+42", rd::ok, 42},
      {"-0", rd::ok, 0},
      {"0007", rd::ok, 7},
      {"2147483647", rd::ok, INT32_MAX},
      {"-2147483648", rd::ok, INT32_MIN},
      {std::string(200, '0') + "5", rd::ok, 5},
      {"2147483648", rd::overflow, 0},
      {"-2147483649", rd::overflow, 0},
      {"4294967296", rd::overflow, 0},            // 2^32
      {"18446744073709551616", rd::overflow, 0},  // 2^64
      {many9, rd::overflow, 0},
      {"-" + many9, rd::overflow, 0},
      {"1.", rd::error, 0},
      {"1.0", rd::error, 0},
      {"+", rd::error, 0},
      {" - ", rd::error, 0},
      {"--1", rd::error, 0},
      {"+-1", rd::error, 0},
      {"1-", rd::error, 0},
      {"1+2", rd::error, 0},
      {"x", rd::error, 0},
      {"1E2", rd::error, 0},
      {"\t1", rd::error, 0},
      {"1\t", rd::error, 0},
      {"1\0"s, rd::error, 0},
      {"1,5", rd::error, 0},
      {"\xb9", rd::error, 0},
      {many9 + "x", rd::error, 0},  // an invalid character outranks overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.field));
    int32_t v = -99;
    const rd got = read_iw(c.field, v);
    EXPECT_STREQ(name(got), name(c.want));
    EXPECT_EQ(v, c.want == rd::ok ? c.value : -99);
  }
}

struct fwd_case {
  std::string field;
  int d;
  rd want;
  double value;  // when want is ok
};

TEST(ReadFwd, Table) {
  const double sentinel = -777.0;
  const std::vector<fwd_case> cases = {
      {"     1.234", 3, rd::ok, 1.234},
      {"      1234", 3, rd::ok, 1.234},
      {"  -12.5   ", 3, rd::ok, -12.5},
      {"          ", 3, rd::ok, 0.0},
      {"    2.45E3", 3, rd::ok, 2450.0},
      {"", 1, rd::ok, 0.0},
      {"7", 1, rd::ok, 0.7},
      {"5", 1, rd::ok, 0.5},
      {"   2.45   ", 3, rd::ok, 2.45},
      {"      2450", 3, rd::ok, 2.45},
      {"         5", 3, rd::ok, 0.005},
      {"1 2 3 4", 3, rd::ok, 1.234},
      {"12", 0, rd::ok, 12.0},
      {"5.", 3, rd::ok, 5.0},
      {".5", 3, rd::ok, 0.5},
      {"+.5", 3, rd::ok, 0.5},
      {"-.5E1", 3, rd::ok, -5.0},
      {"1.E2", 3, rd::ok, 100.0},
      {"00000", 3, rd::ok, 0.0},
      // exponent forms
      {"1.5E2", 3, rd::ok, 150.0},
      {"1.5e2", 3, rd::ok, 150.0},
      {"1.5d+2", 3, rd::ok, 150.0},
      {"1.5D-2", 3, rd::ok, 0.015},
      {"1.5Q2", 3, rd::ok, 150.0},
      {"1.5q2", 3, rd::ok, 150.0},
      {"1.5+2", 3, rd::ok, 150.0},
      {"1.5-2", 3, rd::ok, 0.015},
      {"-1.5-2", 3, rd::ok, -0.015},
      {"1.5E 2", 3, rd::ok, 150.0},
      {"1.5E002", 3, rd::ok, 150.0},
      // the exponent scales the implied fraction too
      {"15E1", 3, rd::ok, 0.15},
      {"1 5E 1", 3, rd::ok, 0.15},
      {"15+1", 3, rd::ok, 0.15},
      {"15E-1", 1, rd::ok, 0.15},
      {"15E4", 0, rd::ok, 150000.0},
      // sign of zero follows the field
      {"-0", 3, rd::ok, -0.0},
      {"-0.0E5", 3, rd::ok, -0.0},
      {"+0", 3, rd::ok, 0.0},
      {"0E999999999999", 3, rd::ok, 0.0},
      // overflow, underflow and rounding at the ends of the range
      {"9E99999", 3, rd::overflow, 0},
      {"1E400", 3, rd::overflow, 0},
      {"-1E400", 3, rd::overflow, 0},
      {"1E99999999999999999999", 3, rd::overflow, 0},
      {"1.7976931348623157E308", 3, rd::ok, DBL_MAX},
      {"1.7976931348623158E308", 3, rd::ok, DBL_MAX},  // below the midpoint
      {"1.7976931348623159E308", 3, rd::overflow, 0},  // above it
      {"1E-400", 3, rd::ok, 0.0},
      {"-1E-400", 3, rd::ok, -0.0},
      {"1E-99999999999999999999", 3, rd::ok, 0.0},
      {"4.9406564584124654E-324", 3, rd::ok, 4.9406564584124654E-324},
      {"3.E-324", 3, rd::ok, 4.9406564584124654E-324},
      {"2.E-324", 3, rd::ok, 0.0},
      {"3E-321", 3, rd::ok, 4.9406564584124654E-324},  // implied 3.E-324
      {"2.2250738585072011E-308", 3, rd::ok, 2.2250738585072011E-308},
      // correctly rounded: 2^53 + 1 is a tie that goes to even; any digit
      // beyond it, however far out, breaks the tie upwards
      {"9007199254740993", 0, rd::ok, 9007199254740992.0},
      {"9007199254740993.000000000000000000000001", 3, rd::ok,
       9007199254740994.0},
      {"9007199254740992999999999999999999999999", 24, rd::ok,
       9007199254740992.0},
      {"0.1000000000000000055511151231257827021181583404541015625", 3, rd::ok,
       0.1},
      {"1.00000000000000011102230246251565404236316680908203126", 3, rd::ok,
       1.0000000000000002},
      {"1.00000000000000011102230246251565404236316680908203125", 3, rd::ok,
       1.0},
      // errors
      {"    1,5   ", 3, rd::error, 0},
      {"x", 1, rd::error, 0},
      {".", 1, rd::error, 0},
      {"+", 3, rd::error, 0},
      {"-", 3, rd::error, 0},
      {"+.", 3, rd::error, 0},
      {"-.E1", 3, rd::error, 0},
      {"E5", 3, rd::error, 0},
      {"+E5", 3, rd::error, 0},
      {"1.5E", 3, rd::error, 0},
      {"1.5E+", 3, rd::error, 0},
      {"1.5+", 3, rd::error, 0},
      {"1.5E+-2", 3, rd::error, 0},
      {"1.5EE2", 3, rd::error, 0},
      {"1.5E2E2", 3, rd::error, 0},
      {"1.5E2.0", 3, rd::error, 0},
      {"1.5E2x", 3, rd::error, 0},
      {"1.5F2", 3, rd::error, 0},
      {"1.2.3", 3, rd::error, 0},
      {"--1", 3, rd::error, 0},
      {"1.5x", 3, rd::error, 0},
      {"0x10", 3, rd::error, 0},
      {"inf", 3, rd::error, 0},
      {"nan", 3, rd::error, 0},
      {"1\t5", 3, rd::error, 0},
      {"\t", 1, rd::error, 0},
      {"1\0"s
       "5",
       3, rd::error, 0},
      {"1.5E2\0"s, 3, rd::error, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.field) + " d=" + std::to_string(c.d));
    double v = sentinel;
    const rd got = read_fwd(c.field, c.d, v);
    EXPECT_STREQ(name(got), name(c.want));
    const double want = c.want == rd::ok ? c.value : sentinel;
    EXPECT_EQ(bits(v), bits(want)) << v << " vs " << want;
  }
}

// Fields of the widest record: hundreds of digits, and exponents that
// bring them back into range, convert exactly.
TEST(ReadFwd, LongFields) {
  struct long_case {
    std::string field;
    int d;
    rd want;
    double value;
  };
  const std::vector<long_case> cases = {
      {std::string("1").append(1023, '0'), 1023, rd::ok, 1.0},
      {std::string("1").append(1023, '0'), 0, rd::overflow, 0},
      {std::string("1").append(500, '0').append("."), 3, rd::overflow, 0},
      {std::string("1").append(500, '0').append("E-500"), 0, rd::ok, 1.0},
      {std::string("0.").append(300, '0').append("1E300"), 3, rd::ok, 0.1},
      {std::string("0.").append(1000, '0').append("1"), 3, rd::ok, 0.0},
      {std::string("-").append(900, '0').append("25E-1"), 0, rd::ok, -2.5},
      {std::string(600, '9') + "E-600", 0, rd::ok, 1.0},
      {std::string(1000, '7') + "x", 0, rd::error, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.substr(0, 40) + "... (" +
                 std::to_string(c.field.size()) + " chars)");
    double v = -777.0;
    EXPECT_STREQ(name(read_fwd(c.field, c.d, v)), name(c.want));
    EXPECT_EQ(bits(v), bits(c.want == rd::ok ? c.value : -777.0));
  }
}

// One ELEMENT.DAT row read with (I2,3F10.3).
struct element_row {
  int32_t n = -1;
  double dia = -1.0, len = -1.0, freq = -1.0;
};

rd read_element(std::string_view line, element_row& row) {
  in_record r(line);
  rd s = r.iw(2, row.n);
  if (s == rd::ok) s = r.fwd(10, 3, row.dia);
  if (s == rd::ok) s = r.fwd(10, 3, row.len);
  if (s == rd::ok) s = r.fwd(10, 3, row.freq);
  return s;
}

TEST(InRecord, ElementLines) {
  struct line_case {
    std::string line;
    rd want;
    element_row row;  // what the row holds afterwards
  };
  const std::vector<line_case> cases = {
      {" 1     6.350   445.000   144.100", rd::ok, {1, 6.35, 445.0, 144.1}},
      {"12      1234      2450    144100", rd::ok, {12, 1.234, 2.45, 144.1}},
      // columns after 32 are not read
      {" 2     6.350   445.000   144.100garbage\tx",
       rd::ok,
       {2, 6.35, 445.0, 144.1}},
      // short lines: missing columns are blanks
      {" 1", rd::ok, {1, 0.0, 0.0, 0.0}},
      {" 3     6.35", rd::ok, {3, 6.35, 0.0, 0.0}},
      {" 3     6.35   44", rd::ok, {3, 6.35, 0.044, 0.0}},
      {"", rd::ok, {0, 0.0, 0.0, 0.0}},
      {"                                ", rd::ok, {0, 0.0, 0.0, 0.0}},
      // a failing field stops the read; the fields before it keep their
      // values, the failing one and those after it are untouched
      {" 3     6.350   4x5.000   144.100", rd::error, {3, 6.35, -1.0, -1.0}},
      {" 3     6.350\t  445.000   144.100", rd::error, {3, 6.35, -1.0, -1.0}},
      {" 3     6.350   9E99999   144.100", rd::overflow, {3, 6.35, -1.0, -1.0}},
      {" 3     6.350   445.000   144,100", rd::error, {3, 6.35, 445.0, -1.0}},
      {"1.     6.350   445.000   144.100", rd::error, {-1, -1.0, -1.0, -1.0}},
      {"\t1     6.350", rd::error, {-1, -1.0, -1.0, -1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.line));
    element_row row;
    EXPECT_STREQ(name(read_element(c.line, row)), name(c.want));
    EXPECT_EQ(row.n, c.row.n);
    EXPECT_EQ(bits(row.dia), bits(c.row.dia));
    EXPECT_EQ(bits(row.len), bits(c.row.len));
    EXPECT_EQ(bits(row.freq), bits(c.row.freq));
  }
}

// The record is 1024 columns wide: a field that crosses its end sees only
// the columns inside it, and anything beyond reads as blanks.
TEST(InRecord, EndOfRecord) {
  std::string line(1020, ' ');
  line += "12345678";  // columns 1021-1028; 1025-1028 lie beyond the record
  in_record r(line);
  int32_t skip = -1;
  ASSERT_EQ(r.iw(1020, skip), rd::ok);
  EXPECT_EQ(skip, 0);
  double v = -1.0;
  ASSERT_EQ(r.fwd(10, 0, v), rd::ok);
  EXPECT_EQ(v, 1234.0);
  v = -1.0;
  ASSERT_EQ(r.fwd(10, 3, v), rd::ok);
  EXPECT_EQ(bits(v), bits(0.0));
  int32_t i = -1;
  ASSERT_EQ(r.iw(INT_MAX, i), rd::ok);
  EXPECT_EQ(i, 0);
  ASSERT_EQ(r.iw(INT_MAX, i), rd::ok);
  EXPECT_EQ(i, 0);

  // A field of the full record width.
  in_record wide(std::string(1024, '9'));
  i = -1;
  EXPECT_EQ(wide.iw(1024, i), rd::overflow);
  EXPECT_EQ(i, -1);
}

// A one-column field without a point: the digit is the tenths.
TEST(InRecord, OneColumnField) {
  in_record seven("7 ");
  double v = 0.0;
  ASSERT_EQ(seven.fwd(1, 1, v), rd::ok);
  EXPECT_EQ(v, 0.7);
}

// Random short fields of the characters that matter, and every (I2,3F10.3)
// field of the fuzz seeds' lines, against the plain restatement in
// tests/reference/fields.h: outcome and value bit for bit.
TEST(ReadFields, MatchTheReference) {
  std::vector<std::string> fields;
  std::mt19937_64 rng(1013);
  const std::string chars = " 0123456789+-.eEdDqQx\t";
  std::uniform_int_distribution<std::size_t> len(0, 12),
      pick(0, chars.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string f(len(rng), ' ');
    for (char& c : f) c = chars[pick(rng)];
    fields.push_back(f);
  }
  for (const char* target : {"lines", "loader"}) {
    for (const auto& [name, data] : ref::fuzz_seeds(target)) {
      for (std::string line : ref::split_lines(data, false, false).lines) {
        line.resize(32, ' ');
        fields.push_back(line.substr(0, 2));
        for (int c = 0; c < 3; ++c)
          fields.push_back(line.substr(2 + 10 * c, 10));
      }
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    SCOPED_TRACE(shown(f));
    int32_t n = -7, wn = -7;
    ASSERT_STREQ(name(read_iw(f, n)), name(ref::iw(f, wn)));
    ASSERT_EQ(n, wn);
    const int d = int(i % 5);
    double v = -7.0, wv = -7.0;
    ASSERT_STREQ(name(read_fwd(f, d, v)), name(ref::fwd(f, d, wv)))
        << "d=" << d;
    ASSERT_EQ(bit_copy<uint64_t>(v), bit_copy<uint64_t>(wv)) << "d=" << d;
  }
}

}  // namespace
