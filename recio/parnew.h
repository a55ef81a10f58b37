// PARNEW.DAT: the model's parameters, all of them whether fitted or not, as
// one unformatted record (recio/units.h) of little-endian doubles. The run
// writes it; --cut reads it back. A rod-law run writes the same record to
// PARROD.DAT instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char parnew_file[] = "PARNEW.DAT";
inline constexpr char parrod_file[] = "PARROD.DAT";
// The parameters in the record.
inline constexpr std::size_t parnew_count = 20;
// The record's length, written before and after it.
inline constexpr std::size_t parnew_record = parnew_count * sizeof(double);
// The file: the record and its two 32-bit lengths.
inline constexpr std::size_t parnew_bytes = 4 + parnew_record + 4;

// Creates or replaces the file (PARNEW.DAT unless named) through the given
// unit, closed again after.
void parnew_save(int unit, const double (&p)[parnew_count],
                 const char* file = parnew_file);

// The parameters from the file's bytes. Returns an empty string and sets p,
// or says, as a sentence that begins with the file's name (PARNEW.DAT unless
// named), why the bytes are no such record.
std::string parnew_read(std::string_view bytes, double (&p)[parnew_count],
                        const char* file = parnew_file);
