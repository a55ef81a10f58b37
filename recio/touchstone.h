// Touchstone files (.s1p, .s2p): a VNA's sweep as frequencies and the
// reflection (and, for two ports, transmission) against the file's reference
// impedance. Versions 1.x and 2.0 (2.1 as 2.0: a keyword only it has is
// refused); one- and two-port networks. Anything the
// reader cannot take for certain is refused with the file's name and line.
#pragma once

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Limits that keep a stray or hostile file from eating the memory: a real
// sweep of 10001 two-port points is under 3 MB with lines of some 250 bytes.
inline constexpr std::size_t touchstone_max_bytes = 32u << 20;  // 32 MiB
inline constexpr std::size_t touchstone_max_line = 4096;

struct touchstone_sweep {
  int ports = 0;           // 1 or 2
  double reference = 50;   // ohms; every port's
  std::vector<double> hz;  // strictly increasing
  std::vector<long> line;  // the line each frequency stands on (from 1)
  std::vector<std::complex<double>> s11;
  std::vector<std::complex<double>> s21;  // two-port files only
};

// Why a file was refused. what() is "NAME: line N: reason" (or "NAME:
// reason" where no line is to blame).
class touchstone_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The port count that a name's extension gives: 1 for .s1p, 2 for .s2p (any
// case), another count for .sNp, 0 when the name has no such extension.
int touchstone_ports_of(std::string_view name);

// Reads the bytes of a file called name (for messages and its extension).
// A 2.0 file gives its port count by keyword, which must then agree with the
// extension when there is one; a 1.x file gives it by extension alone.
// Y and Z data are converted to S. Throws touchstone_error.
touchstone_sweep touchstone_parse(std::string_view name,
                                  std::string_view bytes);

// Reads the file at path, at most touchstone_max_bytes of it, and parses it.
touchstone_sweep touchstone_read(const std::string& path);
