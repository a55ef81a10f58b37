// Lists of items and of element numbers in the words of the notes, the
// captions and the window's title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "1", "1 and 4", "1, 4 and 7".
std::string listed(const std::vector<std::string>& items);

// The same of element numbers: "4", "3 and 8", "4, 6, 7, 8 and 9".
std::string number_list(const std::vector<int32_t>& ks);

// "element 4" or "elements 3 and 8".
std::string elements_named(const std::vector<int32_t>& ks);
