// Decimal text as a whole count of thousandths of a unit, exactly: the
// digits are scaled by a whole factor and rounded in decimal, never through
// a double, so 0.1 in comes out as 2.540 mm and 6.000 as 6 000 thousandths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct decimal_text {
  bool negative = false;
  std::string digits;  // the digits without leading zeros ("" is zero)
  long scale = 0;      // how many of them follow the decimal mark
};

// Reads an optional sign, digits and an optional decimal mark (point or
// comma, as given) with digits; at least one digit. With exponent, an
// exponent (e or E, sign, at most three digits) may follow. False when the
// text is anything else.
bool read_decimal(std::string_view text, char mark, decimal_text& v,
                  bool exponent = false);

// The value times factor, in thousandths: v.digits * factor / 10^v.scale
// rounded half away from zero. Sets exact when nothing was rounded away and
// exact_text to the unrounded product in whole units (at least three
// decimals). False when the magnitude of the result would exceed limit.
struct thousandths {
  int64_t count = 0;
  bool exact = true;
  std::string exact_text;
};
bool to_thousandths(const decimal_text& v, uint32_t factor, int64_t limit,
                    thousandths& out);

// A count of thousandths as text with three decimals ("-12.345").
std::string thousandths_text(int64_t count);
