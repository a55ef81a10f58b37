// ELEMENT.DAT's record, (I2,3F10.3): an element number and three numbers,
// the diameter, the length and the frequency, each in its fixed columns.
// The loader reads by this table and names a failed field by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/infield.h"

struct element_column {
  const char* name;
  std::size_t first, width;  // first column from 0
  int decimals;              // of an F field; the number is an I field
};

inline constexpr element_column element_columns[] = {
    {"element number", 0, 2, 0},
    {"diameter", 2, 10, 3},
    {"length", 12, 10, 3},
    {"frequency", 22, 10, 3},
};

// The numbers after the element number.
inline constexpr int element_values = int(std::size(element_columns)) - 1;

// Reads line's fields left to right into number and *values[0..2]; each is
// set as its field is read. ok, or what the first field that failed gave,
// with failed set to its index in element_columns.
rd read_element_record(std::string_view line, int32_t& number,
                       double* const (&values)[element_values], int& failed);
