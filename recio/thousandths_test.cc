/*
 * Checks the decimal reader and the thousandths conversion against hand-worked cases, the refusal
 * of malformed or oversized input, and the three-decimal formatting.
 */
#include "recio/thousandths.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the text, its decimal mark and factor, and the expected rounded count, exactness
// and unrounded text; every case uses the limit 999999999.
TEST(Thousandths, ScalesAndRoundsInDecimal) {
  struct {
    const char* text;
    char mark;
    uint32_t factor;
    int64_t count;
    bool exact;
    const char* exact_text;
  } cases[] = {
      {"0.1", '.', 25400, 2540, true,
       "2.540"},  // 2.5400000000000005 as doubles
      {"0.0625", '.', 25400, 1588, false, "1.5875"},  // a tie: away from zero
      {"-0.0625", '.', 25400, -1588, false, "-1.5875"},
      {"37.4375", '.', 25400, 950913, false, "950.9125"},
      {"1.0005", '.', 1000, 1001, false, "1.0005"},
      {"1.00049999999999999999", '.', 1000, 1000, false,
       "1.00049999999999999999"},
      {"6.000000", '.', 1000, 6000, true, "6.000"},
      {"0006", '.', 1000, 6000, true, "6.000"},
      {"148,5", ',', 1000, 148500, true, "148.500"},
      {".5", '.', 1000, 500, true, "0.500"},
      {"5.", '.', 10000, 50000, true, "50.000"},
      {"123456.789", '.', 1, 123457, false, "123.456789"},
      {"0.0004", '.', 1000, 0, false, "0.0004"},
      {"999999.999", '.', 1000, 999999999, true, "999999.999"},
      {"0.144", '.', 1000000, 144000, true, "144.000"},
  };
  for (const auto& t : cases) {
    decimal_text d;
    ASSERT_TRUE(read_decimal(t.text, t.mark, d)) << t.text;
    thousandths th;
    ASSERT_TRUE(to_thousandths(d, t.factor, 999999999, th)) << t.text;
    EXPECT_EQ(th.count, t.count) << t.text;
    EXPECT_EQ(th.exact, t.exact) << t.text;
    EXPECT_EQ(th.exact_text, t.exact_text) << t.text;
  }
}

TEST(Thousandths, RefusesWhatIsNoDecimalOrTooLarge) {
  decimal_text d;
  for (const char* bad : {"", "+", "-", ".", "1.2.3", "1,5", "1e3", " 1", "1 ",
                          "0x10", "inf", "1_000"})
    EXPECT_FALSE(read_decimal(bad, '.', d)) << bad;
  // Only with the exponent flag does an exponent parse, and it is folded into the digits and scale
  // rather than kept apart.
  ASSERT_TRUE(read_decimal("1.5e3", '.', d, true));
  EXPECT_EQ(d.digits, "1500");
  EXPECT_EQ(d.scale, 0);
  ASSERT_TRUE(read_decimal("25e-5", '.', d, true));
  EXPECT_EQ(d.digits, "25");
  EXPECT_EQ(d.scale, 5);
  EXPECT_FALSE(read_decimal("1e", '.', d, true));
  // Four exponent digits are more than the reader takes, so the text is refused.
  EXPECT_FALSE(read_decimal("1e1234", '.', d, true));

  thousandths th;
  // One past the limit once rounded, and far past anything a field holds.
  ASSERT_TRUE(read_decimal("999999.9995", '.', d));
  EXPECT_FALSE(to_thousandths(d, 1000, 999999999, th));
  // Four hundred nines exceed the eighteen significant digits the conversion accepts.
  ASSERT_TRUE(read_decimal(std::string(400, '9'), '.', d));
  EXPECT_FALSE(to_thousandths(d, 1000, 999999999, th));
  // A value too small to reach a thousandth still converts, to zero, marked inexact.
  ASSERT_TRUE(read_decimal("0." + std::string(400, '0') + "5", '.', d));
  ASSERT_TRUE(to_thousandths(d, 1000, 999999999, th));
  EXPECT_EQ(th.count, 0);
  EXPECT_FALSE(th.exact);
}

TEST(Thousandths, TextHasThreeDecimals) {
  EXPECT_EQ(thousandths_text(0), "0.000");
  EXPECT_EQ(thousandths_text(7), "0.007");
  EXPECT_EQ(thousandths_text(-1588), "-1.588");
  EXPECT_EQ(thousandths_text(999999999), "999999.999");
}

}  // namespace
