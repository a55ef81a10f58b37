// Doubles to decimal text and back, the same bytes on every build.
//
// The results are those of the standard library's floating-point
// std::to_chars and std::from_chars on a complete C++17 library (GCC's), but
// every build takes them from here: some C++ libraries that elemfit is built
// with have neither. Fixed and scientific output with a precision is the
// exact decimal expansion, correctly rounded; shortest output is the fewest
// digits that read back as the same double.
#pragma once

#include <charconv>
#include <cstring>
#include <type_traits>

// std::to_chars(first, last, x): the shortest digits, in fixed or scientific
// notation, whichever is shorter (fixed on a tie). A whole number in fixed
// notation is written exactly.
std::to_chars_result format_shortest(char* first, char* last, double x);

// std::to_chars(first, last, x, std::chars_format::fixed, precision).
std::to_chars_result format_fixed(char* first, char* last, double x,
                                  int precision);

// std::to_chars(first, last, x, std::chars_format::scientific, precision).
std::to_chars_result format_scientific(char* first, char* last, double x,
                                       int precision);

// std::to_chars(first, last, x, std::chars_format::general, precision): as
// printf's %.Ng, fixed or scientific by the exponent, trailing zeros removed.
std::to_chars_result format_general(char* first, char* last, double x,
                                    int precision);

// When the text does not fit, each returns {last, std::errc::value_too_large}
// and what lies in [first, last) is unspecified.

// std::from_chars(first, last, v, std::chars_format::general): an optional
// minus, digits with an optional point and exponent, or inf, infinity, nan.
// A value too large or too small for a double is result_out_of_range and
// leaves v alone; text that is no number is invalid_argument.
std::from_chars_result parse_general(const char* first, const char* last,
                                     double& v);

// The bits of one object as another of the same size (std::bit_cast).
template <class To, class From>
To bit_copy(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(std::is_trivially_copyable_v<To> &&
                std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}
