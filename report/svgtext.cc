/*
 * Turns integers, coordinates and doubles into FIT.SVG's texts through the record editors edit_iw,
 * fixed_ties_away and free_real, with exponent_form and drop_zero_decimals tidying their output.
 * visible and text_chars then work on finished text: one swaps lone hyphens for minus signs, the
 * other counts code points.
 */
#include "report/svgtext.h"

#include <algorithm>
#include <cmath>

#include "recio/edit.h"
#include "recio/numtext.h"

namespace {

// Coordinates are held within this, far outside the page but finite.
constexpr double coord_cap = 1e5;

// Only leading spaces go; an all-space text gives an empty string.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

// The digits of a free-form exponent field (d.dddD+eee), turned into the
// plain form d.ddde+e that scripts read, trailing zeros dropped.
std::string exponent_form(const std::string& free) {
  // Example: " 1.2500D-07" gives mantissa 1.25 and exponent digits 7, so "1.25e-7"; with no D the
  // mantissa alone is returned.
  std::string f = trim(free);
  const std::size_t dpos = f.find('D');
  std::string mant = f.substr(0, dpos);
  std::string expo = dpos == std::string::npos ? "" : f.substr(dpos + 1);
  while (!mant.empty() && mant.back() == '0') mant.pop_back();
  if (!mant.empty() && mant.back() == '.') mant.pop_back();
  if (expo.empty()) return mant;
  const char sign = expo[0];
  std::string digits = expo.substr(1);
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return mant + "e" + (sign == '-' ? "-" : "") + digits;
}

void drop_zero_decimals(std::string& f) {
  // Only a decimal with a point and no exponent is trimmed: "8.000" becomes "8", while "1200"
  // stays.
  if (f.find('.') == std::string::npos || f.find('e') != std::string::npos)
    return;
  while (f.back() == '0') f.pop_back();
  if (f.back() == '.') f.pop_back();
}

}  // namespace

std::string int_text(int32_t v) { return trim(edit_iw(v, 12)); }

std::string coord(double x) {
  // Non-finite values become 0, so no coordinate reads nan or inf.
  if (!std::isfinite(x)) x = 0;
  return fixed_ties_away(std::clamp(x, -coord_cap, coord_cap), 2);
}

std::string full_number(double x) {
  if (!std::isfinite(x)) return "n/a";
  const double a = std::fabs(x);
  if (a != 0 && (a < 1e-6 || a >= 1e15)) return exponent_form(free_real(x));
  // e is the decimal exponent, so 15 - e decimals give 16 significant digits: 123.456 has e = 2
  // and gets 13 decimals.
  const int e = a == 0 ? 0 : int(std::floor(std::log10(a)));
  std::string f = fixed_ties_away(x, std::max(0, 15 - e));
  drop_zero_decimals(f);
  return f;
}

std::string shown(double x, int d) {
  if (!std::isfinite(x)) return "n/a";
  if (std::fabs(x) >= 1e12) {
    std::string e = exponent_form(free_real(x));
    // Keep four decimals of the mantissa.
    const std::size_t p = e.find('.'), ep = e.find('e');
    // p + 5 keeps the point and four digits: "1.234567e13" becomes "1.2345e13".
    if (p != std::string::npos && ep != std::string::npos && ep - p > 5) {
      e.erase(p + 5, ep - p - 5);
    }
    return e;
  }
  return fixed_ties_away(x, d);
}

std::string trimmed(double x, int d) {
  std::string f = shown(x, d);
  drop_zero_decimals(f);
  return f;
}

std::string visible(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An option's "--" stays as typed: the reader types it.
    const bool option =
        c == '-' && ((i + 1 < text.size() && text[i + 1] == '-') ||
                     (i > 0 && text[i - 1] == '-'));
    if (c == '-' && !option) {
      out += "\u2212";
    } else {
      out += c;
    }
  }
  return out;
}

int text_chars(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) {
    // A UTF-8 continuation byte (10xxxxxx) starts no character, so only ASCII and lead bytes
    // count.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}
