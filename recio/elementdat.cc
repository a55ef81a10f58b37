#include "recio/elementdat.h"

namespace {

// in_record takes fields one after the other: the table must leave no gap.
constexpr bool columns_adjoin() {
  std::size_t at = 0;
  for (const element_column& c : element_columns) {
    if (c.first != at) return false;
    at += c.width;
  }
  return true;
}
static_assert(columns_adjoin());

}  // namespace

rd read_element_record(std::string_view line, int32_t& number,
                       double* const (&values)[element_values], int& failed) {
  in_record rec(line);
  failed = 0;
  rd r = rec.iw(int(element_columns[0].width), number);
  while (r == rd::ok && failed < element_values) {
    ++failed;
    const element_column& c = element_columns[failed];
    r = rec.fwd(int(c.width), c.decimals, *values[failed - 1]);
  }
  return r;
}
