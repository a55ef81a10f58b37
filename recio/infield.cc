// Fixed-column input editing.
//
// Decisions on inputs the field rules leave open:
// - An invalid character makes the field an input error even when the digits
//   before it are already out of range: error takes precedence over overflow.
// - A minus sign on a zero value keeps the sign of zero: "-0" in Fw.d reads
//   as -0.0 (it compares equal to 0.0). An all-blank field is +0.0.
// - A real field overflows when its value, rounded to nearest, is beyond the
//   largest double (IEEE overflow). Values between the largest double and
//   the rounding boundary above it read as the largest double.
// - Underflow is silent: the nearest subnormal, or zero with the field's
//   sign.
#include "recio/infield.h"
#include "recio/record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exp_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// The field with its blanks removed. Only 0x20 is a blank.
std::string squeeze(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ') s.push_back(c);
  return s;
}

// Beyond this a decimal exponent is held at the limit; any value whose
// exponent reaches it is far outside the double range whatever its digits.
constexpr long long exp_limit = 1000000000LL;

}  // namespace

rd read_iw(std::string_view field, int32_t& v) {
  const std::string s = squeeze(field);
  if (s.empty()) {
    v = 0;
    return rd::ok;
  }
  std::size_t i = 0;
  bool neg = false;
  if (is_sign(s[0])) {
    neg = s[0] == '-';
    ++i;
  }
  if (i == s.size()) return rd::error;  // a sign without digits
  // The magnitude saturates just above 2^31, so any number of digits is
  // safe and still seen as out of range.
  constexpr uint64_t cap = uint64_t{1} << 32;
  uint64_t mag = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return rd::error;
    if (mag < cap) mag = mag * 10 + uint64_t(s[i] - '0');
  }
  const uint64_t limit = neg ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (mag > limit) return rd::overflow;
  v = neg ? int32_t(-int64_t(mag)) : int32_t(mag);
  return rd::ok;
}

rd read_fwd(std::string_view field, int d, double& v) {
  const std::string s = squeeze(field);
  if (s.empty()) {
    v = 0.0;
    return rd::ok;
  }
  std::size_t i = 0;
  bool neg = false;
  if (is_sign(s[i])) {
    neg = s[i] == '-';
    ++i;
  }

  // Mantissa: digits with at most one point. Leading zeros are dropped; the
  // value is digits * 10^(scale), scale counting the fraction digits.
  std::string digits;
  bool any_digit = false;
  bool point = false;
  long long frac = 0;  // digits after the point
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      if (point) ++frac;
      if (!digits.empty() || c != '0') digits.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return rd::error;
  // Without a point the last d digits are the fraction.
  if (!point) frac = d;

  // Exponent: a letter with an optional sign, or a sign alone, then digits.
  long long expo = 0;
  if (i < s.size()) {
    if (is_exp_letter(s[i]))
      ++i;
    else if (!is_sign(s[i]))
      return rd::error;
    bool eneg = false;
    if (i < s.size() && is_sign(s[i])) {
      eneg = s[i] == '-';
      ++i;
    }
    if (i == s.size()) return rd::error;  // an exponent without digits
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return rd::error;
      if (expo < exp_limit) expo = expo * 10 + (s[i] - '0');
    }
    if (eneg) expo = -expo;
  }

  if (digits.empty()) {  // a zero mantissa, whatever the exponent
    v = neg ? -0.0 : 0.0;
    return rd::ok;
  }
  const long long scale = expo - frac;
  // Decimal exponent of the leading digit: the value lies in
  // [10^lead, 10^(lead+1)). Far outside the double range the result is
  // known without converting; inside it the exponent stays small.
  const long long lead = scale + (long long)(digits.size()) - 1;
  if (lead > 400) return rd::overflow;
  if (lead < -400) {
    v = neg ? -0.0 : 0.0;
    return rd::ok;
  }

  // A canonical text without a decimal point, so the locale plays no part;
  // strtod rounds it to the nearest double.
  std::string text;
  text.reserve(digits.size() + 16);
  if (neg) text.push_back('-');
  text += digits;
  text.push_back('e');
  text += std::to_string(scale);
  const double x = std::strtod(text.c_str(), nullptr);
  if (std::isinf(x)) return rd::overflow;
  v = x;
  return rd::ok;
}

in_record::in_record(std::string_view line)
    : line_(line.substr(0, record_len)) {
  line_.resize(record_len, ' ');
}

// The next w columns. Columns past the end of the buffer read as blanks,
// and blanks are ignored in every field, so the view simply stops at the
// end of the buffer.
std::string_view in_record::take(int w) {
  const std::size_t n = w > 0 ? std::size_t(w) : 0;
  const std::size_t start = col_ < line_.size() ? col_ : line_.size();
  const std::size_t len = std::min(n, line_.size() - start);
  col_ = start + len;
  return std::string_view(line_).substr(start, len);
}

rd in_record::iw(int w, int32_t& v) { return read_iw(take(w), v); }

rd in_record::fwd(int w, int d, double& v) { return read_fwd(take(w), d, v); }
