// The conversions against the standard library's floating-point to_chars
// and from_chars, which they stand in for: same bytes, same errors.
#include "recio/numconv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// ELEMFIT_NUMCONV_COUNT=N runs N random doubles per case instead of the
// default, for a longer search.
long count_or(long dflt) {
  // Text that atol cannot read gives 0, so the random loops then run no cases at all.
  const char* n = std::getenv("ELEMFIT_NUMCONV_COUNT");
  return n ? std::atol(n) : dflt;
}

// A failure becomes "<error N>" with the errc's integer value, so the standard library's results
// and these conversions compare as plain strings, errors included.
std::string text(std::to_chars_result r, char* first) {
  if (r.ec != std::errc()) return "<error " + std::to_string(int(r.ec)) + ">";
  return std::string(first, r.ptr);
}

std::string std_shortest(double x) {
  char b[400];
  return text(std::to_chars(b, b + sizeof b, x), b);
}
std::string our_shortest(double x) {
  char b[400];
  return text(format_shortest(b, b + sizeof b, x), b);
}
// The buffer has one spare byte, but only room bytes are offered to the conversion, so a small
// room drives it into its too-long error.
std::string std_prec(double x, std::chars_format f, int p, std::size_t room) {
  std::vector<char> b(room + 1);
  return text(std::to_chars(b.data(), b.data() + room, x, f, p), b.data());
}
std::string our_prec(double x, std::chars_format f, int p, std::size_t room) {
  std::vector<char> b(room + 1);
  char* first = b.data();
  // Any other format, general included, goes to format_general.
  switch (f) {
    case std::chars_format::fixed:
      return text(format_fixed(first, first + room, x, p), first);
    case std::chars_format::scientific:
      return text(format_scientific(first, first + room, x, p), first);
    default:
      return text(format_general(first, first + room, x, p), first);
  }
}

// Doubles of every kind: any bit pattern, short decimals, whole numbers
// around 2^53 and beyond, tiny and huge magnitudes.
double draw(std::mt19937_64& rng) {
  // Each call picks one of six kinds of double from the next draw modulo 6.
  switch (rng() % 6) {
    case 0: {
      double x;
      do {
        // NaN and infinity patterns are drawn again; the specials list covers them.
        x = bit_copy<double>(uint64_t(rng()));
      } while (!std::isfinite(x));
      return x;
    }
    case 1:  // a few significant digits at any power of ten
      // An integer from -100000 to 100000 times 10^k, with k from -40 to 39.
      return double(int64_t(rng() % 200001) - 100000) *
             std::pow(10.0, int(rng() % 80) - 40);
    case 2:  // whole numbers from 2^50 to 2^75
      // Shifting off 11 bits leaves at most 53, so the double holds the integer exactly; the scale
      // 2^-3 to 2^22 then reaches up to 2^75.
      return std::ldexp(double(rng() >> 11), int(rng() % 26) - 3);
    case 3:  // the magnitudes of lengths, frequencies and parameters
      return std::uniform_real_distribution<double>(-1e4, 1e4)(rng);
    case 4:  // near the ends of the range, subnormals included
      // Small: 53-bit values scaled by 2^-1127 up to 2^-1008 land among the subnormals and the
      // smallest normals; large: scaled by at most 2^971 they stay below 2^1024, so they are
      // finite.
      return rng() % 2
                 ? std::ldexp(double(rng() >> 11), int(rng() % 120) - 1127)
                 : std::ldexp(double(rng() >> 11), 971 - int(rng() % 120));
    default:  // powers of ten and their neighbours
      // The neighbour just below or just above 10^k, k from -300 to 299, with either sign.
      return std::nextafter(std::pow(10.0, int(rng() % 600) - 300),
                            rng() % 2 ? 0.0 : 1e308) *
             (rng() % 2 ? 1 : -1);
  }
}

TEST(NumConv, ShortestAsToChars) {
  // Values where fixed and scientific notation swap, such as 1e-4 against 1e-5, 1e15 and 1e16, and
  // 1e21 to 1e23, together with 2^56, the smallest subnormal, the smallest normal and the largest
  // double.
  const double specials[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             1e5,
                             1e-4,
                             1e-5,
                             1e15,
                             1e16,
                             1e21,
                             1e22,
                             1e23,
                             123456789012345680.0,
                             1.2345678901234568e+20,
                             72057594037927936.0,
                             5e-324,
                             -5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             0.1,
                             0.3,
                             2.5,
                             100.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (double x : specials) EXPECT_EQ(our_shortest(x), std_shortest(x)) << x;
  // A fixed seed makes every run the same; a mismatch prints the bits of the double so it can be
  // rerun.
  std::mt19937_64 rng(27);
  const long n = count_or(200000);
  for (long i = 0; i < n; ++i) {
    const double x = draw(rng);
    ASSERT_EQ(our_shortest(x), std_shortest(x))
        << "bits " << bit_copy<uint64_t>(x);
  }
}

TEST(NumConv, FixedScientificAndGeneralAsToChars) {
  std::mt19937_64 rng(2727);
  const long n = count_or(100000);
  for (long i = 0; i < n; ++i) {
    const double x = draw(rng);
    const std::chars_format formats[] = {std::chars_format::fixed,
                                         std::chars_format::scientific,
                                         std::chars_format::general};
    const auto f = formats[rng() % 3];
    // Mostly the precisions the program uses; now and then one long
    // enough for the whole expansion.
    const int p = rng() % 50 == 0 ? int(rng() % 1100) : int(rng() % 45);
    ASSERT_EQ(our_prec(x, f, p, 1500), std_prec(x, f, p, 1500))
        << "bits " << bit_copy<uint64_t>(x) << " precision " << p;
  }
}

TEST(NumConv, TooLongIsAnErrorAsInToChars) {
  // At the exact length it fits; one byte less does not.
  const double xs[] = {0.5, -1234.5678, 1e300, 6.02e23, -0.0};
  for (double x : xs) {
    for (auto f : {std::chars_format::fixed, std::chars_format::scientific}) {
      for (int p : {0, 3, 20}) {
        // The length is measured with ample room, then both conversions get exactly that much and
        // one byte less.
        const std::size_t len = std_prec(x, f, p, 1500).size();
        EXPECT_EQ(our_prec(x, f, p, len), std_prec(x, f, p, len));
        EXPECT_EQ(our_prec(x, f, p, len - 1), "<error 75>") << x << " " << p;
        EXPECT_EQ(std_prec(x, f, p, len - 1), "<error 75>");
      }
    }
    char b[64];
    const std::size_t len = std_shortest(x).size();
    EXPECT_EQ(text(format_shortest(b, b + len, x), b), std_shortest(x));
    EXPECT_EQ(text(format_shortest(b, b + len - 1, x), b), "<error 75>");
  }
}

TEST(NumConv, ParseAsFromChars) {
  std::vector<std::string> texts = {
      "1",
      "-1",
      "+1",
      " 1",
      "",
      "-",
      ".",
      "1.",
      ".5",
      "1.e5",
      "1e",
      "1e+",
      "1e-",
      "0x10",
      "1,5",
      "1_",
      "00012",
      "-0",
      "0e500",
      "1e-310",
      "1e-400",
      "-1e-400",
      "1e400",
      "-1e400",
      "4.9e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "inf",
      "-inf",
      "INF",
      "infinity",
      "Infinity",
      "infx",
      "nan",
      "-nan",
      "NaN",
      "nan(123)",
      "nan(",
      "0.000000000000000000000000000000000000000000001e-300",
      "1000000000000000000000000000000000000000000000000000000000e260",
      "12.5E3",
      "3.14159265358979323846264338327950288",
      "e5",
      "-.e1"};
  std::mt19937_64 rng(72);
  const long n = count_or(100000);
  for (long i = 0; i < n; ++i) {
    std::string t = std_shortest(draw(rng));
    if (rng() % 4 == 0) t[rng() % t.size()] = "0123456789.e-+x"[rng() % 15];
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    // Both start at the same value, so a parse that leaves v untouched on error still compares
    // equal.
    double a = -7.25, b = -7.25;
    const char* first = t.data();
    const char* last = first + t.size();
    const auto ra = std::from_chars(first, last, a, std::chars_format::general);
    const auto rb = parse_general(first, last, b);
    ASSERT_EQ(int(rb.ec), int(ra.ec)) << '"' << t << '"';
    ASSERT_EQ(rb.ptr - first, ra.ptr - first) << '"' << t << '"';
    // NaNs are compared by kind and sign only, since their payload bits may differ.
    if (std::isnan(a)) {
      ASSERT_TRUE(std::isnan(b)) << t;
      ASSERT_EQ(std::signbit(a), std::signbit(b)) << t;
    } else {
      // Comparing bits tells -0 from 0, which == cannot.
      ASSERT_EQ(bit_copy<uint64_t>(b), bit_copy<uint64_t>(a))
          << '"' << t << '"';
    }
  }
}

TEST(NumConv, BitCopy) {
  // The IEEE 754 binary64 patterns of 1.0, of -0.0 (the sign bit alone) and of infinity.
  EXPECT_EQ(bit_copy<uint64_t>(1.0), 0x3ff0000000000000u);
  EXPECT_EQ(bit_copy<uint64_t>(-0.0), 0x8000000000000000u);
  EXPECT_EQ(bit_copy<double>(uint64_t(0x7ff0000000000000u)),
            std::numeric_limits<double>::infinity());
}

}  // namespace
