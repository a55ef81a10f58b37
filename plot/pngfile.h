// Saving a raster of colour indices as an indexed-colour PNG file. This is
// the only place where the chart touches a file.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height indices (row by row, each below colours) with the
// given palette of 8-bit red, green, blue levels to the file name in the
// working directory, replacing it in one step (recio/replace_file.h).
// Returns an empty string on success, otherwise what failed; no file is left
// behind then. drawn_rows, when given, holds a flag for each row: a row
// whose flag is 0 is all index 0 and is not read.
std::string png_save(const char* name, const uint8_t* pixels, int width,
                     int height, const uint8_t (*palette)[3], int colours,
                     const uint8_t* drawn_rows = nullptr);
