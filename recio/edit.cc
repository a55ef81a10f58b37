// Output editing of integers and doubles into record fields.
//
// Real fields are built from the exact decimal expansion of the double: the
// leading 17 significant digits are enough, since a field never keeps more
// than 16 and rounding looks only at the first dropped digit.
#include "recio/edit.h"
#include "recio/numconv.h"
#include "recio/record.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

constexpr int kMaxSig = 16;           // significant digits a real field shows
constexpr int kDigits = kMaxSig + 1;  // exact digits needed to round them

// The first 17 significant digits of the finite, nonzero magnitude ax,
// truncated (not rounded), and the decimal exponent of the first of them:
// ax = dig[0].dig[1]dig[2]... * 10^exp10.
struct exact_lead {
  char dig[kDigits];
  int exp10;
};

// Reads "d.ddd...e±x" written by format_scientific.
void take_digits(const char* first, const char* last, exact_lead& out) {
  out.dig[0] = first[0];
  std::memcpy(out.dig + 1, first + 2, kDigits - 1);
  const char* e =
      static_cast<const char*>(std::memchr(first, 'e', last - first));
  const bool neg = e[1] == '-';
  int mag = 0;
  std::from_chars(e + 2, last, mag);
  out.exp10 = neg ? -mag : mag;
}

// The digits of ax read off its binary form with integer arithmetic alone:
// ax = i + f / 2^k, the integer part i below 2^63 and the fraction f of at
// most 128 bits, whose digits come out one at a time as what spills over
// the top when it is multiplied by 10. Exact; false when ax lies outside
// that range (below 2^-75 or from 2^63 up).
bool lead_digits_binary(double ax, exact_lead& out) {
  int e;
  const double frac = std::frexp(ax, &e);
  const auto m = static_cast<uint64_t>(std::ldexp(frac, 53));  // exact
  const int k = 53 - e;  // bits after the binary point
  if (k > 128 || k < -10) return false;
  uint64_t i = 0, f = 0;
  if (k <= 0) {
    i = m << -k;
  } else if (k < 64) {
    i = m >> k;
    f = m & ((uint64_t(1) << k) - 1);
  } else {
    f = m;
  }
  // f left-aligned in four 32-bit limbs, the most significant first.
  uint32_t limb[4] = {};
  if (f) {
    const int s = 128 - k;  // 0 to 127 since f < 2^k
    const uint64_t hi = s >= 64 ? f << (s - 64) : s == 0 ? 0 : f >> (64 - s);
    const uint64_t lo = s >= 64 ? 0 : f << s;
    limb[0] = uint32_t(hi >> 32);
    limb[1] = uint32_t(hi);
    limb[2] = uint32_t(lo >> 32);
    limb[3] = uint32_t(lo);
  }
  auto next_digit = [&limb]() -> char {
    uint64_t carry = 0;
    for (int j = 3; j >= 0; --j) {
      const uint64_t t = uint64_t(limb[j]) * 10 + carry;
      limb[j] = uint32_t(t);
      carry = t >> 32;
    }
    return char('0' + carry);
  };
  int n = 0;
  if (i) {
    char b[24] = {};
    const auto r = std::to_chars(b, b + sizeof b, i);
    const int len = int(r.ptr - b);
    out.exp10 = len - 1;
    n = std::min(len, kDigits);
    std::memcpy(out.dig, b, std::size_t(n));
  } else {
    out.exp10 = 0;
    char c;
    do {
      --out.exp10;
      c = next_digit();
    } while (c == '0');
    out.dig[n++] = c;
  }
  while (n < kDigits) out.dig[n++] = next_digit();
  return true;
}

exact_lead lead_digits(double ax) {
  exact_lead out;
  if (lead_digits_binary(ax, out)) return out;
  char buf[64];
  // Fastest path: 18 correctly rounded digits. When the 18th is not 0, the
  // rounding moved ax by at most half a unit of it, which cannot cross into
  // another 17-digit prefix or exponent: the first 17 are exact.
  auto r = format_scientific(buf, buf + sizeof buf, ax, kDigits);
  if (buf[kDigits + 1] != '0') {
    take_digits(buf, r.ptr, out);
    return out;
  }
  // Fast path: 41 correctly rounded digits. When digits 18 to 41 are not all
  // zero, the rounding at digit 41 cannot have carried into digit 17 or the
  // exponent, so the first 17 digits are exact. All zeros means either the
  // expansion really is short, or a run of nines carried: go exact.
  constexpr int kFastPrec = 40;
  r = format_scientific(buf, buf + sizeof buf, ax, kFastPrec);
  bool tail_nonzero = false;
  for (int i = kDigits + 1; i <= kFastPrec + 1; ++i) {  // digits 18..41
    if (buf[i] != '0') {
      tail_nonzero = true;
      break;
    }
  }
  if (tail_nonzero) {
    take_digits(buf, r.ptr, out);
    return out;
  }
  // Exact path. ax = m * 2^e2 with m < 2^53 an integer. For e2 >= 0 ax is an
  // integer below 2^(53+e2); for e2 < 0 its significant digits are those of
  // m * 5^(-e2) < 10^(15.96 + 0.699 * (-e2)). A precision at least the digit
  // count of the expansion makes format_scientific print it exactly.
  int e;
  std::frexp(ax, &e);
  const int e2 = e - 53;
  const int prec =
      e2 >= 0 ? int(0.30103 * (53 + e2)) + 2 : int(15.96 + 0.69898 * -e2) + 2;
  char big[832];
  r = format_scientific(big, big + sizeof big, ax, prec);
  take_digits(big, r.ptr, out);
  return out;
}

std::string right_justify(const char* s, std::size_t n, int w) {
  if (n > std::size_t(w)) return std::string(w, '*');
  std::string f(w - n, ' ');
  f.append(s, n);
  return f;
}

std::string special_text(double x, int w) {
  const char* t = std::isnan(x) ? "-nan" : "-inf";
  return std::signbit(x) ? right_justify(t, 4, w) : right_justify(t + 1, 3, w);
}

// |x| rounded to keep the digits from 10^exp10 down to 10^low only: kept
// holds them (count = exp10 - low + 1, at most 17 after a carry), exp10 may
// grow by one on a carry. Returns false when the value rounds to zero.
struct rounded {
  char kept[kDigits + 1];
  int count;
  int exp10;
};

bool round_at(const exact_lead& d, int low, rounded& out) {
  int n = d.exp10 - low + 1;  // digits kept
  out.exp10 = d.exp10;
  if (n < 0) return false;  // the first dropped digit is a leading zero
  const char dropped = n < kDigits ? d.dig[n] : '0';
  if (n > kDigits) n = kDigits;  // never happens: low >= exp10 - 15
  std::memcpy(out.kept, d.dig, n);
  out.count = n;
  if (dropped >= '5') {
    int i = n - 1;
    while (i >= 0 && out.kept[i] == '9') out.kept[i--] = '0';
    if (i >= 0) {
      ++out.kept[i];
    } else {  // all nines, or nothing kept: becomes 10^(exp10 + 1)
      out.kept[0] = '1';
      std::memset(out.kept + 1, '0', n);
      out.count = n + 1;
      ++out.exp10;
    }
  }
  for (int i = 0; i < out.count; ++i)
    if (out.kept[i] != '0') return true;
  return false;
}

}  // namespace

std::string edit_iw(int32_t v, int w) {
  if (w < 1) return std::string();
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return right_justify(buf, r.ptr - buf, w);
}

std::string edit_fwd(double x, int w, int d) {
  if (w < 1) return std::string();
  if (d < 0) d = 0;
  if (!std::isfinite(x)) return special_text(x, w);

  rounded rv{};
  bool nonzero = false;
  if (x != 0.0) {
    const exact_lead lead = lead_digits(std::fabs(x));
    // Round at the d-th decimal or the 16th significant digit, whichever
    // comes first.
    const int low = std::max(-d, lead.exp10 - (kMaxSig - 1));
    nonzero = round_at(lead, low, rv);
  }

  // Sign, integer digits (at least one), point, d decimals.
  const int int_digits = nonzero && rv.exp10 >= 0 ? rv.exp10 + 1 : 1;
  const bool minus = nonzero && std::signbit(x);
  std::size_t len = std::size_t(minus) + int_digits + 1 + d;
  bool lead_zero = true;
  if (len > std::size_t(w) && (!nonzero || rv.exp10 < 0)) {
    lead_zero = false;  // drop the 0 of a magnitude below 1
    --len;
  }
  if (len > std::size_t(w)) return std::string(w, '*');

  std::string f(w, ' ');
  std::size_t pos = w - len;
  if (minus) f[pos++] = '-';
  // Digit at 10^q: taken from kept where it lies, 0 elsewhere.
  auto digit = [&](int q) -> char {
    if (!nonzero) return '0';
    const int i = rv.exp10 - q;
    return i >= 0 && i < rv.count ? rv.kept[i] : '0';
  };
  if (lead_zero)
    for (int q = int_digits - 1; q >= 0; --q) f[pos++] = digit(q);
  f[pos++] = '.';
  for (int q = -1; q >= -d; --q) f[pos++] = digit(q);
  return f;
}

out_record& out_record::text(std::string_view s) {
  rec_.append(s);
  return *this;
}

out_record& out_record::iw(int32_t v, int w) {
  rec_ += edit_iw(v, w);
  return *this;
}

out_record& out_record::fwd(double x, int w, int d) {
  rec_ += edit_fwd(x, w, d);
  return *this;
}

std::string free_int(int32_t v) { return edit_iw(v, 12); }

std::string free_real(double x) {
  constexpr int kWidth = 25;
  if (!std::isfinite(x)) return special_text(x, kWidth);
  const double ax = std::fabs(x);
  if (ax < DBL_MIN || (ax >= 0x1p-11 && ax < 1e6)) {
    return edit_fwd(x, kWidth, kMaxSig);
  }
  // d.ddddddddddddddddD±eee, rounded to 16 significant digits.
  rounded rv;
  const exact_lead lead = lead_digits(ax);
  round_at(lead, lead.exp10 - (kMaxSig - 1), rv);
  char buf[32];
  std::size_t n = 0;
  if (std::signbit(x)) buf[n++] = '-';
  buf[n++] = rv.kept[0];
  buf[n++] = '.';
  std::memcpy(buf + n, rv.kept + 1, kMaxSig - 1);
  n += kMaxSig - 1;
  buf[n++] = '0';
  buf[n++] = 'D';
  buf[n++] = rv.exp10 < 0 ? '-' : '+';
  const int ex = std::abs(rv.exp10);
  buf[n++] = char('0' + ex / 100);
  buf[n++] = char('0' + ex / 10 % 10);
  buf[n++] = char('0' + ex % 10);
  return right_justify(buf, n, kWidth);
}

free_record& free_record::text(std::string_view s) {
  while (!s.empty()) {
    if (recs_.back().size() == record_len) recs_.emplace_back();
    const std::size_t take =
        std::min(s.size(), record_len - recs_.back().size());
    recs_.back().append(s.substr(0, take));
    s.remove_prefix(take);
  }
  return *this;
}

free_record& free_record::item(int32_t v) {
  add(free_int(v));
  return *this;
}

free_record& free_record::item(double x) {
  add(free_real(x));
  return *this;
}

void free_record::add(const std::string& field) {
  if (recs_.back().size() + field.size() > record_len) recs_.emplace_back();
  recs_.back() += field;
}
