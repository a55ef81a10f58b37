/*
 * Saves the parameters as one framed record through a unit. Reading checks the bytes' size and
 * both 32-bit lengths before copying the doubles out, so p stays untouched whenever a sentence
 * comes back.
 */
#include "recio/parnew.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "recio/units.h"

namespace {

// The doubles are the machine's own, written and read as they lie in memory.
static_assert(std::endian::native == std::endian::little);

uint32_t le32(std::string_view b, std::size_t at) {
  uint32_t v = 0;
  // Byte at+3 is taken first and ends in the top bits, so the length reads as little-endian.
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + std::size_t(i)]);
  return v;
}

}  // namespace

void parnew_save(int unit, const double (&p)[parnew_count], const char* file) {
  open_unit(unit, file);
  write_unformatted(unit, p, parnew_record);
  close_unit(unit);
}

std::string parnew_read(std::string_view bytes, double (&p)[parnew_count],
                        const char* file) {
  const std::string name = file;
  if (bytes.size() > parnew_bytes) {
    return name + " is longer than " + std::to_string(parnew_bytes) + " bytes";
  }
  if (bytes.size() != parnew_bytes) {
    return name + " is " + std::to_string(bytes.size()) + " bytes long, not " +
           std::to_string(parnew_bytes);
  }
  if (le32(bytes, 0) != parnew_record ||
      le32(bytes, parnew_bytes - 4) != parnew_record) {
    return name + " is not one record of " + std::to_string(parnew_record) +
           " bytes (the record length is missing at its start or end)";
  }
  // The doubles start after the 4-byte leading length.
  std::memcpy(p, bytes.data() + 4, parnew_record);
  return {};
}
