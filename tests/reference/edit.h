// A slow reference for the output editors (Iw, Fw.d and the free-form
// integer and real), built from the exact decimal expansion of the double and
// rounded by hand on its digits. The unit tests and the fuzz targets hold
// recio/edit against it; it shares no code with recio/.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ref {

inline std::string justify(const std::string& text, int w) {
  if (w < 1) return "";
  if (text.size() > std::size_t(w)) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

// The magnitude's exact decimal digits, integer part then 1100 decimals
// (every double's expansion ends before the 1075th decimal), with the
// number of integer digits.
struct expansion {
  std::string digits;
  int int_digits;
};

inline expansion expand(double ax) {
  char buf[1600];
  auto r =
      std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, 1100);
  if (r.ec != std::errc()) std::abort();
  std::string s(buf, r.ptr);
  const std::size_t point = s.find('.');
  return {s.substr(0, point) + s.substr(point + 1), int(point)};
}

// Adds one unit at the last digit; may grow by a leading 1.
inline void bump(std::string& digits) {
  int i = int(digits.size()) - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0)
    ++digits[i];
  else
    digits.insert(digits.begin(), '1');
}

// Digits of |x| rounded at the coarser of the d-th decimal and the 16th
// significant digit, on the first dropped digit, half away from zero; the
// positions after the 16th significant digit are 0. Returns the integer
// digits (no leading zeros, at least one) and exactly d decimals.
inline void round_fixed(double x, int d, std::string& ip, std::string& fp) {
  expansion e = expand(std::fabs(x));
  std::string& a = e.digits;
  const std::size_t first = a.find_first_not_of('0');
  int last = e.int_digits + d - 1;  // index of the last kept digit
  if (first != std::string::npos && int(first) + 15 < last)
    last = int(first) + 15;
  std::string kept = a.substr(0, std::size_t(last + 1));
  const char dropped = a[std::size_t(last + 1)];
  const std::size_t before = kept.size();
  if (dropped >= '5') bump(kept);
  const int shift = int(kept.size() - before);  // 1 after a carry out
  // Positions after the last kept one, down to the d-th decimal, are 0.
  kept.resize(std::size_t(e.int_digits + shift + d), '0');
  ip = kept.substr(0, std::size_t(e.int_digits + shift));
  fp = kept.substr(std::size_t(e.int_digits + shift));
  const std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
}

inline std::string special(double x) {
  std::string t = std::isnan(x) ? "nan" : "inf";
  return std::signbit(x) ? "-" + t : t;
}

inline std::string edit_fwd(double x, int w, int d) {
  if (!std::isfinite(x)) return justify(special(x), w);
  std::string ip, fp;
  round_fixed(x, d, ip, fp);
  const bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  const std::string sign = std::signbit(x) && !zero ? "-" : "";
  std::string text = sign + ip + "." + fp;
  if (w >= 1 && text.size() > std::size_t(w) && ip == "0") {
    text = sign + "." + fp;
  }
  return justify(text, w);
}

inline std::string edit_iw(int32_t v, int w) {
  return justify(std::to_string(v), w);
}

inline std::string free_real(double x) {
  if (!std::isfinite(x)) return justify(special(x), 25);
  const double ax = std::fabs(x);
  if (ax == 0 || std::fpclassify(ax) == FP_SUBNORMAL ||
      (ax >= 0.00048828125 && ax < 1e6)) {
    return edit_fwd(x, 25, 16);
  }
  expansion e = expand(ax);
  const std::size_t first = e.digits.find_first_not_of('0');
  int expo = e.int_digits - 1 - int(first);
  std::string kept = e.digits.substr(first, 16);
  const std::size_t before = kept.size();
  if (e.digits[first + 16] >= '5') bump(kept);
  if (kept.size() > before) {
    kept.pop_back();
    ++expo;
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "D%c%03d", expo < 0 ? '-' : '+',
                std::abs(expo));
  std::string text = std::signbit(x) ? "-" : "";
  text.append(kept, 0, 1).append(".").append(kept, 1).append("0").append(tail);
  return justify(text, 25);
}

}  // namespace ref
