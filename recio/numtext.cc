/*
 * Turns doubles into text. The F form comes from edit_fwd and is trimmed, and the shortest and %g
 * forms come from format_shortest and format_general. The column and JSON forms choose between
 * these or add to them.
 */
#include "recio/numtext.h"

#include <cmath>

#include "recio/edit.h"
#include "recio/numconv.h"

namespace {

// Wider than any F field of a double at the decimals used here: the text
// never comes out as asterisks.
constexpr int wide_field = 40;

}  // namespace

std::string fixed_ties_away(double x, int d) {
  std::string f = edit_fwd(x, wide_field, d);
  const std::size_t first = f.find_first_not_of(' ');
  // Drops the field's leading blanks; a field of blanks only becomes empty.
  f.erase(0, first == std::string::npos ? f.size() : first);
  if (!f.empty() && f.back() == '.') f.pop_back();
  // A value that rounded to zero keeps no minus: "-0.00" becomes "0.00", and "-0" (its point
  // already dropped) becomes "0".
  if (!f.empty() && f[0] == '-' &&
      f.find_first_not_of("0.", 1) == std::string::npos) {
    f.erase(0, 1);
  }
  return f;
}

std::string shortest_round_trip(double x) {
  char buf[64];
  const std::to_chars_result r = format_shortest(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string general_ties_even(double x, int digits) {
  char buf[512];
  const std::to_chars_result r =
      format_general(buf, buf + sizeof buf, x, digits);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

std::string fixed_ties_away_or_shortest(double x, int d) {
  // The negated comparison sends nan, as well as inf and anything from 1e15 up, to the shortest
  // form.
  if (!(std::fabs(x) < 1e15)) return shortest_round_trip(x);
  return fixed_ties_away(x, d);
}

std::string json_round_trip(double x) {
  if (!std::isfinite(x)) return "null";
  std::string t = shortest_round_trip(x);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}
