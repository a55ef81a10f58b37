// The rows people keep (a spreadsheet's CSV or copy, whitespace-separated
// columns) read into an element table for ELEMENT.DAT: every value exact to
// the thousandth of its column's unit, or refused with the line and column
// that hold it. Refuses what the loader or the model would: more than nine
// elements, elements not numbered 1, 2, 3, ... in order, a sixth diameter
// class, a diameter outside the loader's range, a value zero or below or
// wider than its field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A sweep's resonance, from a Touchstone file named in the frequency
// column.
struct sweep_resonance {
  double mhz = 0;
  std::vector<std::string> warnings;  // printed under the table
  std::string how;  // how it was found, for its note: "by x0, ..."; or empty
};

// Reads the sweep at path: returns an empty string and sets r, or why no
// resonance can be given. An empty function: no sweep reader in this build.
using resonance_reader = std::function<std::string(const std::string& path,
                                                   struct sweep_resonance& r)>;

struct import_row {
  long line = 0;  // in the rows file, from 1
  int number = 0;
  int64_t diameter = 0, length = 0, frequency = 0;  // thousandths: mm, MHz
};

struct import_table {
  std::vector<import_row> rows;
  // Which values were converted or rounded, and a sweep's warnings, one
  // line each.
  std::vector<std::string> notes;
};

// Reads the rows file's text. folder is where the file lies: a sweep's file
// name is taken relative to it. Returns an empty string and fills table, or
// the refusal: "line N, <column>: why" or, for the file as a whole, why.
std::string import_rows(std::string_view text, const std::string& folder,
                        const resonance_reader& sweep, import_table& table);

// ELEMENT.DAT's bytes for the table: one record per row, then " 0".
std::string import_file(const import_table& table);

// The table as printed: a heading, the records, the notes; LF-terminated.
std::string import_listing(const import_table& table);
