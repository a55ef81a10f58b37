/*
 * Turns decimal text into an exact count of thousandths without floating point. read_decimal
 * splits the text into sign, digit string and scale. to_thousandths multiplies the digits by a
 * whole factor as a decimal string, splits off the last scale digits as the part rounded away, and
 * rounds in decimal. thousandths_text prints a count back with three decimals.
 */
#include "recio/thousandths.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// digits (most significant first) times a small factor, as digits.
std::string times(const std::string& digits, uint32_t factor) {
  // A uint32_t factor has at most ten digits, so the product needs at most ten digits more than
  // the input; the unused leading zeros are erased at the end.
  std::string out(digits.size() + 10, '0');
  uint64_t carry = 0;
  std::size_t at = out.size();
  for (std::size_t i = digits.size(); i-- > 0;) {
    const uint64_t p = uint64_t(digits[i] - '0') * factor + carry;
    out[--at] = char('0' + p % 10);
    carry = p / 10;
  }
  while (carry != 0) {
    out[--at] = char('0' + carry % 10);
    carry /= 10;
  }
  out.erase(0, at);
  return out;
}

}  // namespace

bool read_decimal(std::string_view text, char mark, decimal_text& v,
                  bool exponent) {
  v = decimal_text{};
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    v.negative = text[i++] == '-';
  std::string digits;
  long scale = 0;
  while (i < text.size() && digit(text[i])) digits += text[i++];
  if (i < text.size() && text[i] == mark) {
    ++i;
    while (i < text.size() && digit(text[i])) {
      digits += text[i++];
      ++scale;
    }
  }
  if (digits.empty()) return false;
  if (exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      minus = text[i++] == '-';
    const std::size_t first = i;
    long e = 0;
    // Reading stops after three digits, so a longer exponent leaves text unread and the check for
    // unread text refuses it, as with 1e1234.
    while (i < text.size() && digit(text[i]) && i - first < 3)
      e = e * 10 + (text[i++] - '0');
    if (i == first) return false;
    // A positive exponent lowers the scale and a negative one raises it: 1.5e3 has scale 1, then
    // -2, and below becomes digits 1500 with scale 0.
    scale -= minus ? -e : e;
  }
  if (i != text.size()) return false;
  if (scale < 0) {
    digits.append(std::size_t(-scale), '0');
    scale = 0;
  }
  const std::size_t lead =
      std::min(digits.find_first_not_of('0'), digits.size());
  v.digits = digits.substr(lead);
  v.scale = scale;
  return true;
}

bool to_thousandths(const decimal_text& v, uint32_t factor, int64_t limit,
                    thousandths& out) {
  out = thousandths{};
  // The product is digits * factor / 10^scale thousandths: its last scale
  // digits are the part rounded away.
  std::string p = times(v.digits, factor);
  const std::size_t scale = std::size_t(v.scale);
  // Pads so that whole keeps at least one digit: 0.0004 times 1000 is 4000 with scale 4, padded to
  // 04000, giving whole 0 and rest 4000.
  if (p.size() < scale + 1) p.insert(0, scale + 1 - p.size(), '0');
  const std::string whole = p.substr(0, p.size() - scale);
  const std::string rest = p.substr(p.size() - scale);
  const std::size_t lead =
      std::min(whole.find_first_not_of('0'), whole.size() - 1);
  // More than 18 significant digits can exceed int64_t in strtoll, so such values are refused
  // before parsing.
  if (whole.size() - lead > 18) return false;
  int64_t n = std::strtoll(whole.c_str() + lead, nullptr, 10);
  out.exact = rest.find_first_not_of('0') == std::string::npos;
  // Rounds the magnitude half up, which is half away from zero once the sign is applied: 0.0625
  // times 25400 gives whole 1587 and rest 5000, so 1588.
  if (!rest.empty() && rest[0] >= '5') ++n;
  if (n > limit) return false;
  out.count = v.negative ? -n : n;

  // The unrounded value in whole units: the product's digits with the
  // mark scale + 3 places from the right, trailing zeros after the third
  // decimal dropped.
  std::string all = whole.substr(lead) + rest;
  std::size_t decimals = scale + 3;
  if (all.size() < decimals + 1) all.insert(0, decimals + 1 - all.size(), '0');
  std::string text = all.substr(0, all.size() - decimals) + "." +
                     all.substr(all.size() - decimals);
  while (decimals > 3 && text.back() == '0') {
    text.pop_back();
    --decimals;
  }
  if (v.negative && n != 0) text.insert(text.begin(), '-');
  out.exact_text = text;
  return true;
}

std::string thousandths_text(int64_t count) {
  // Negating in unsigned arithmetic keeps the most negative int64_t from overflowing.
  const uint64_t m = count < 0 ? 0 - uint64_t(count) : uint64_t(count);
  std::string text = count < 0 ? "-" : "";
  text += std::to_string(m / 1000);
  text += '.';
  const std::string frac = std::to_string(m % 1000);
  text.append(3 - frac.size(), '0');
  return text += frac;
}
