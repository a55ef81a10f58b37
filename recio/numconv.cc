// Doubles to text with {fmt}, text to doubles with fast_float, both used
// from their headers alone, in this one file.
#include "recio/numconv.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#define FMT_HEADER_ONLY
#include <fast_float/fast_float.h>
#include <fmt/format.h>

static_assert(FMT_VERSION >= 90000,
              "{fmt} 9 or later: exact output with a precision");

namespace {

// fmt's output in [first, last), or value_too_large when it is longer.
template <class... Args>
std::to_chars_result put(char* first, char* last, fmt::format_string<Args...> f,
                         Args&&... args) {
  const auto room = std::size_t(last - first);
  const auto r = fmt::format_to_n(first, room, f, std::forward<Args>(args)...);
  if (r.size > room) return {last, std::errc::value_too_large};
  return {r.out, std::errc()};
}

std::to_chars_result put_text(char* first, char* last, std::string_view s) {
  if (s.size() > std::size_t(last - first))
    return {last, std::errc::value_too_large};
  std::memcpy(first, s.data(), s.size());
  return {first + s.size(), std::errc()};
}

}  // namespace

std::to_chars_result format_fixed(char* first, char* last, double x,
                                  int precision) {
  // fmt 9 writes at most 767 significant digits in fixed notation, as many
  // as the longest exact expansion of a double has, and drops the zeros
  // that a longer precision asks for after them: they are put back.
  std::string s = fmt::format("{:.{}f}", x, precision);
  const std::size_t point = s.find('.');
  if (std::isfinite(x) && point != std::string::npos) {
    const std::size_t decimals = s.size() - point - 1;
    if (decimals < std::size_t(precision)) s.append(precision - decimals, '0');
  }
  return put_text(first, last, s);
}

std::to_chars_result format_scientific(char* first, char* last, double x,
                                       int precision) {
  return put(first, last, "{:.{}e}", x, precision);
}

std::to_chars_result format_general(char* first, char* last, double x,
                                    int precision) {
  return put(first, last, "{:.{}g}", x, precision);
}

std::to_chars_result format_shortest(char* first, char* last, double x) {
  if (!std::isfinite(x) || x == 0) return put(first, last, "{}", x);
  // fmt's "{}" holds the shortest digits that read back as x; take them
  // and their decimal exponent out of it: x = 0.DIGITS * 10^(exp10 + 1).
  char buf[48];
  const auto r = fmt::format_to_n(buf, sizeof buf, "{}", std::fabs(x));
  const std::string_view s(buf, r.size);
  std::string digits;
  int exp10 = 0;
  const std::size_t e = s.find('e');
  const std::string_view mant = s.substr(0, e);
  int point = -1;  // digits before the point in mant
  for (char c : mant) {
    if (c == '.')
      point = int(digits.size());
    else
      digits += c;
  }
  if (point < 0) point = int(digits.size());
  const std::size_t lead = digits.find_first_not_of('0');
  exp10 = point - 1 - int(lead);
  digits.erase(0, lead);
  if (e != std::string_view::npos) {
    int ex = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1),
                    s.data() + s.size(), ex);
    exp10 += ex;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = int(digits.size());
  const bool minus = std::signbit(x);

  const int sci_len = n + (n > 1) + 2 + (std::abs(exp10) >= 100 ? 3 : 2);
  const int fixed_len = exp10 >= 0 ? std::max(n, exp10 + 1) + (n > exp10 + 1)
                                   : 1 + 1 + (-exp10 - 1) + n;
  std::string out;
  if (minus) out += '-';
  if (fixed_len <= sci_len) {
    // A whole number is written with all its digits, not the shortest ones
    // padded with zeros.
    if (exp10 >= n - 1) return put(first, last, "{:.0f}", x);
    if (exp10 >= 0) {
      out.append(digits, 0, exp10 + 1);
      out += '.';
      out.append(digits, exp10 + 1);
    } else {
      out += "0.";
      out.append(-exp10 - 1, '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += fmt::format("e{}{:02}", exp10 < 0 ? '-' : '+', std::abs(exp10));
  }
  return put_text(first, last, out);
}

std::from_chars_result parse_general(const char* first, const char* last,
                                     double& v) {
  double w;
  const auto r =
      fast_float::from_chars(first, last, w, fast_float::chars_format::general);
  if (r.ec != std::errc()) return {r.ptr, r.ec};
  // fast_float rounds a number beyond the range to infinity or zero; such a
  // number is out of range and leaves v as it was.
  const char* p = first + (*first == '-');
  const bool named = *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N';
  if (!named) {
    bool nonzero = false;
    for (const char* q = p; q < r.ptr && *q != 'e' && *q != 'E'; ++q)
      nonzero = nonzero || (*q >= '1' && *q <= '9');
    if (std::isinf(w) || (w == 0 && nonzero))
      return {r.ptr, std::errc::result_out_of_range};
  }
  v = w;
  return {r.ptr, std::errc()};
}
