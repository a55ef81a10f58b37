#include "recio/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Ties are those of the double's exact decimal value: 145.0625 is one, 2.675
// (stored as 2.67499999...) is not. They go away from zero on either sign,
// where rounding to even would go to 145.062, 0.12 and 2. A value that
// rounds to zero never shows a minus.
TEST(NumText, FixedTiesAwayFromZero) {
  struct {
    double x;
    int d;
    const char* text;
  } cases[] = {
      {145.0625, 3, "145.063"},
      {-145.0625, 3, "-145.063"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.375, 2, "0.38"},
      {2.5, 0, "3"},
      {1.5, 0, "2"},
      {-0.5, 0, "-1"},
      {0.015625, 5, "0.01563"},
      {2.675, 2, "2.67"},
      {1.005, 2, "1.00"},
      {-0.005, 2, "-0.01"},
      {0.0, 2, "0.00"},
      {-0.0, 2, "0.00"},
      {-0.0, 0, "0"},
      {-0.001, 2, "0.00"},
      {-0.4, 0, "0"},
      {1205.5, 1, "1205.5"},
      // Past the 16th significant digit the positions show 0.
      {12345678901234.567, 3, "12345678901234.570"},
      {0.1, 20, "0.10000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_ties_away(c.x, c.d), c.text) << c.x << " to " << c.d;
  }
}

// A column's number: the F rule below 1e15, the shortest form from there
// on, where the decimals would be digits no input has.
TEST(NumText, ColumnsTurnShortestFrom1e15) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double x;
    const char* text;
  } cases[] = {
      {145.0625, "145.063"}, {999999999999999.9, "999999999999999.900"},
      {1e15, "1e+15"},       {-2.5e15, "-2.5e+15"},
      {inf, "inf"},          {-inf, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_ties_away_or_shortest(c.x, 3), c.text) << c.x;
  }
}

// Doubles whose shortest decimal a general-purpose editor can miss (these
// come out one digit longer from a Grisu2 editor), and the edges.
TEST(NumText, JsonNumbersAreTheShortestThatReadBack) {
  struct {
    double x;
    const char* text;
  } cases[] = {
      {6.0, "6.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.1317037353538738, "0.1317037353538738"},
      {917.51323608509, "917.51323608509"},
      {-414.0062116415302, "-414.0062116415302"},
      {2.317417490382675e-178, "2.317417490382675e-178"},
      {1e-7, "1e-07"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    const std::string t = json_round_trip(c.x);
    EXPECT_EQ(t, c.text);
    if (std::isfinite(c.x)) {
      EXPECT_EQ(std::strtod(t.c_str(), nullptr), c.x) << t;
    }
  }
}

}  // namespace

// Short figures in a sentence: significant digits, ties to even, the
// notation %g would choose.
TEST(NumText, GeneralTiesToEven) {
  struct {
    double x;
    int digits;
    const char* want;
  } cases[] = {
      {0.125, 2, "0.12"},    {0.375, 2, "0.38"},  {1.7e-12, 2, "1.7e-12"},
      {-0.0, 2, "-0"},       {0.005, 6, "0.005"}, {1234567.0, 6, "1.23457e+06"},
      {0.0001, 2, "0.0001"}, {2.5, 1, "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(general_ties_even(c.x, c.digits), c.want) << c.x;
  }
}
