#include "report/svgaxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Whatever the range, the ticks are three or more, evenly spaced by 1, 2 or
// 5 times a power of ten, inside the axis, and labelled in at most six
// characters; the axis holds every value.
TEST(SvgAxis, TicksAreRoundAndShort) {
  const std::vector<std::vector<double>> cases = {
      {-0.3, 0.3},
      {0, 1e6},
      {-1e5, 0},
      {1e-7, 2e-7},
      {-1e300, 1e300},
      {0.001, 0.0011},
      {-123456, 98765},
      {5e11, 5.0001e11},
      {-0.0005, 3},
      {42},
      {},
      {-2e-5, 1e-5, 0},
  };
  for (const auto& vals : cases) {
    const axis a = make_axis(vals, 0, 2000);
    const std::string what = testing::PrintToString(vals);
    ASSERT_GE(a.ticks.size(), 3u) << what;
    for (double v : vals) {
      EXPECT_LE(a.lo, v) << what;
      EXPECT_GE(a.hi, v) << what;
    }
    const double step = a.ticks[1].value - a.ticks[0].value;
    const double mant = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::fabs(mant - 1) < 1e-9 || std::fabs(mant - 2) < 1e-9 ||
                std::fabs(mant - 5) < 1e-9 || std::fabs(mant - 10) < 1e-9)
        << what << " step " << step;
    for (std::size_t i = 0; i < a.ticks.size(); ++i) {
      const axis::tick& t = a.ticks[i];
      EXPECT_LE(t.text.size(), 6u) << what << " " << t.text;
      EXPECT_NEAR(std::stod(t.text), t.value, std::fabs(step) * 1e-9)
          << what << " " << t.text;
      EXPECT_GE(t.value, a.lo) << what;
      EXPECT_LE(t.value, a.hi) << what;
      if (i > 0) {
        EXPECT_NEAR(t.value - a.ticks[i - 1].value, step, step * 1e-9) << what;
      }
    }
  }
}

// Plain decimals where they fit in six characters.
TEST(SvgAxis, PlainTicksWhereTheyFit) {
  std::vector<std::string> texts;
  for (const axis::tick& t : make_axis({-1, 0, 1}, -1, 1).ticks)
    texts.push_back(t.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"-1.0", "-0.5", "0", "0.5", "1.0"}));
  const axis mhz = make_axis({0, 999.999}, -1, 1);
  EXPECT_EQ(mhz.ticks.back().text, "1000");
}

// Positions are finite for every value: infinities and nan land at the
// ends of the range's reach.
TEST(SvgAxis, PositionsAreFinite) {
  const axis a = make_axis({0, 10}, 0, 1);
  EXPECT_DOUBLE_EQ(a.at(a.lo, 100, 500), 100);
  EXPECT_DOUBLE_EQ(a.at(a.hi, 100, 500), 500);
  for (double v :
       {double(INFINITY), -double(INFINITY), double(NAN), 1e308, -1e308}) {
    EXPECT_TRUE(std::isfinite(a.at(v, 100, 500))) << v;
  }
}

}  // namespace
