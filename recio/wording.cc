/*
 * Builds English lists from strings or element numbers; elements_named uses the singular noun for
 * exactly one number.
 */
#include "recio/wording.h"

std::string listed(const std::vector<std::string>& items) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An empty vector yields an empty string.
    if (i > 0) s += i + 1 == items.size() ? " and " : ", ";
    s += items[i];
  }
  return s;
}

std::string number_list(const std::vector<int32_t>& ks) {
  std::vector<std::string> t;
  for (int32_t k : ks) t.push_back(std::to_string(k));
  return listed(t);
}

std::string elements_named(const std::vector<int32_t>& ks) {
  return (ks.size() == 1 ? "element " : "elements ") + number_list(ks);
}
