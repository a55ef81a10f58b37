// ELEMENT.DAT's records as the loader reads them (I2,3F10.3): columns 1-2
// the element number, 3-12 the diameter, 13-22 the length, 23-32 the
// frequency, each value with three decimals, and CR LF as every text file
// the program writes. Values come as whole thousandths, so nothing is
// rounded on the way to the text.
#pragma once

#include <cstdint>
#include <string>

// The largest value an F10.3 field holds without a sign: 999999.999.
inline constexpr int64_t element_field_max = 999999999;

// One element's record; number 1..99, each value 0..element_field_max.
std::string element_record(int number, int64_t diameter, int64_t length,
                           int64_t frequency);

// The record that ends the table: element number 0.
inline constexpr char element_table_end[] = " 0\r\n";
