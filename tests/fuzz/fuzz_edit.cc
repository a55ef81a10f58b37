// The output editors on arbitrary doubles, integers and widths: Fw.d, Iw,
// the free-form integer and real, and the splitting of long free-form
// records. Every field is held against a slow reference built from the
// exact decimal expansion of the double, and must be exactly w characters.
//
// Input: the bits of a double, an integer, then bytes choosing w and d.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recio/edit.h"

namespace {

void check(bool ok, const char* what, double x, int w, int d,
           std::string_view got, std::string_view want) {
  if (ok) return;
  std::fprintf(stderr,
               "fuzz_edit: %s: x=%a (%.17g) w=%d d=%d\n  got  [%.*s]\n"
               "  want [%.*s]\n",
               what, x, x, w, d, int(got.size()), got.data(),
               int(want.size()), want.data());
  std::abort();
}

std::string justify(const std::string& text, int w) {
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

expansion expand(double ax) {
  static char buf[1600];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed,
                         1100);
  if (r.ec != std::errc()) std::abort();
  std::string s(buf, r.ptr);
  const std::size_t point = s.find('.');
  return {s.substr(0, point) + s.substr(point + 1), int(point)};
}

// Adds one unit at the last digit; may grow by a leading 1.
void bump(std::string& digits) {
  int i = int(digits.size()) - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) ++digits[i];
  else digits.insert(digits.begin(), '1');
}

// Digits of |x| rounded at the coarser of the d-th decimal and the 16th
// significant digit, on the first dropped digit, half away from zero; the
// positions after the 16th significant digit are 0. Returns the integer
// digits (no leading zeros, at least one) and exactly d decimals.
void round_fixed(double x, int d, std::string& ip, std::string& fp) {
  expansion e = expand(std::fabs(x));
  std::string& a = e.digits;
  const std::size_t first = a.find_first_not_of('0');
  int last = e.int_digits + d - 1;  // index of the last kept digit
  if (first != std::string::npos && int(first) + 15 < last) last = int(first) + 15;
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

std::string special(double x) {
  std::string t = std::isnan(x) ? "nan" : "inf";
  return std::signbit(x) ? "-" + t : t;
}

std::string ref_fwd(double x, int w, int d) {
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

std::string ref_iw(int32_t v, int w) { return justify(std::to_string(v), w); }

std::string ref_free_real(double x) {
  if (!std::isfinite(x)) return justify(special(x), 25);
  const double ax = std::fabs(x);
  if (ax == 0 || std::fpclassify(ax) == FP_SUBNORMAL ||
      (ax >= 0.00048828125 && ax < 1e6)) {
    return ref_fwd(x, 25, 16);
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
  char tail[8];
  std::snprintf(tail, sizeof tail, "D%c%03d", expo < 0 ? '-' : '+',
                std::abs(expo));
  std::string text = (std::signbit(x) ? "-" : "") + kept.substr(0, 1) + "." +
                     kept.substr(1) + "0" + tail;
  return justify(text, 25);
}

template <class T>
T take(const uint8_t*& p, std::size_t& left) {
  T v{};
  const std::size_t n = left < sizeof v ? left : sizeof v;
  std::memcpy(&v, p, n);
  p += n;
  left -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const uint8_t* p = bytes;
  std::size_t left = size;
  const double x = take<double>(p, left);
  const int32_t iv = take<int32_t>(p, left);
  const uint8_t shape = take<uint8_t>(p, left);
  const uint16_t w16 = take<uint16_t>(p, left);
  const uint16_t d16 = take<uint16_t>(p, left);
  // Mostly the narrow fields records use; sometimes very wide ones.
  int w, d;
  if (shape & 1) {
    w = int(w16 % 1400) - 2;
    d = int(d16 % 1060);
  } else {
    w = int(w16 % 48) - 2;
    d = int(d16 % 24);
  }

  std::string got = edit_fwd(x, w, d);
  check(got.size() == std::size_t(w < 0 ? 0 : w), "Fw.d width", x, w, d, got,
        "");
  std::string want = ref_fwd(x, w, d);
  check(got == want, "Fw.d", x, w, d, got, want);

  got = edit_iw(iv, w);
  want = ref_iw(iv, w);
  check(got == want, "Iw", double(iv), w, 0, got, want);

  got = free_real(x);
  want = ref_free_real(x);
  check(got == want, "free-form real", x, 25, 16, got, want);
  got = free_int(iv);
  want = ref_iw(iv, 12);
  check(got == want, "free-form integer", double(iv), 12, 0, got, want);

  // A long free-form record breaks before an item that would pass column
  // 1024; text is split at the limit. Nothing is lost or added.
  free_record rec;
  std::string all;
  const std::string text(std::size_t(d16 % 1500), 'T');
  for (int i = 0; i < (shape >> 1) % 64; ++i) {
    switch (i % 3) {
      case 0: rec.text(text); all += text; break;
      case 1: rec.item(iv); all += ref_iw(iv, 12); break;
      default: rec.item(x); all += ref_free_real(x); break;
    }
  }
  std::string joined;
  for (const std::string& r : rec.records()) {
    check(r.size() <= 1024, "record longer than 1024", x, w, d, r, "");
    joined += r;
  }
  check(joined == all, "free-form record", x, w, d, joined, all);
  return 0;
}
