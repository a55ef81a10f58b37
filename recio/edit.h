// Output editing: the Iw and Fw.d fields of fixed-column records, and
// free-form records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An integer right-justified in w columns; w asterisks when it does not fit.
std::string edit_iw(int32_t v, int w);

// A double in w columns with d digits after the point. The exact decimal
// expansion is rounded once, at the d-th decimal or at the 16th significant
// digit, whichever comes first, on the first dropped digit (5 to 9 go away
// from zero); positions after the 16th significant digit show 0. w asterisks
// when the field is too narrow. nan and inf are printed as text.
std::string edit_fwd(double x, int w, int d);

// A fixed-column output record built field by field.
class out_record {
 public:
  out_record& text(std::string_view s);
  out_record& iw(int32_t v, int w);
  out_record& fwd(double x, int w, int d);
  const std::string& str() const { return rec_; }

 private:
  std::string rec_;
};

// Free-form items: an integer as I12, a double in 25 columns (F25.16 when
// zero, subnormal or 2^-11 <= |x| < 10^6; otherwise d.ddddddddddddddddD+eee).
std::string free_int(int32_t v);
std::string free_real(double x);

// A free-form record. An item that does not fit in what is left of a
// record (recio/record.h) starts a new one; text is split at the limit.
class free_record {
 public:
  free_record& text(std::string_view s);
  free_record& item(int32_t v);
  free_record& item(double x);
  // The finished records, one or more.
  const std::vector<std::string>& records() const { return recs_; }

 private:
  void add(const std::string& field);
  std::vector<std::string> recs_{std::string()};
};
