/*
 * Builds one ELEMENT.DAT record: the number right-aligned in two columns, each value's thousandths
 * text right-aligned in ten, then CR LF.
 */
#include "recio/element_record.h"

#include <cassert>

#include "recio/thousandths.h"

namespace {

// text right-aligned in width columns.
std::string right(const std::string& text, std::size_t width) {
  // Precondition: text.size() <= width; the pad is the difference.
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string element_record(int number, int64_t diameter, int64_t length,
                           int64_t frequency) {
  assert(number >= 1 && number <= 99);
  std::string r = right(std::to_string(number), 2);
  for (const int64_t v : {diameter, length, frequency}) {
    assert(v >= 0 && v <= element_field_max);
    r += right(thousandths_text(v), 10);
  }
  return r + "\r\n";
}
