// The system's side of plot/pngfile.h: encoding a checked raster as an
// indexed-colour PNG file: pngencode.cc where elemfit writes files itself
// (through plot/pngwrite.h), pngencode-wasm.cc in the page, which encodes
// the picture in its canvas. The checks and the choice of bit depth are the
// same everywhere.
#pragma once

#include <cstdint>
#include <string>

// Writes the picture at depth bits a pixel (1, 2, 4 or 8, enough for every
// index below colours) to the file name, replacing it in one step
// (recio/replace_file.h). The size is positive, the palette holds 1 to 256
// colours and every index is below colours. Returns an empty string on
// success, otherwise what failed. drawn_rows as for png_save: null, or 0
// for a row known to be all index 0.
std::string png_encode_file(const char* name, const uint8_t* pixels, int width,
                            int height, const uint8_t (*palette)[3],
                            int colours, int depth, const uint8_t* drawn_rows);
