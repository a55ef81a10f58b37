// Fixed-column input editing: Iw and Fw.d fields of an input line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What reading a record or a field gives.
enum class rd { ok, eof, error, overflow };

// One Iw field (its w characters). Blanks are ignored wherever they stand;
// an all-blank field is 0. error for anything but an optional sign and
// digits, overflow outside the 32-bit range.
rd read_iw(std::string_view field, int32_t& v);

// One Fw.d field. Blanks are ignored; without a point the last d digits are
// the fraction; an exponent (E, D or Q in either case, or a bare sign) may
// follow. The value is the nearest double; overflow above the largest double.
rd read_fwd(std::string_view field, int d, double& v);

// Fields taken left to right from one line, padded with blanks to
// record_len (recio/record.h) columns.
class in_record {
 public:
  explicit in_record(std::string_view line);
  rd iw(int w, int32_t& v);
  rd fwd(int w, int d, double& v);

 private:
  std::string_view take(int w);
  std::string line_;
  std::size_t col_ = 0;
};
