#include "plot/pngfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plot/pngencode.h"

namespace {

// Whether every index of the raster lies below colours. The bytes are
// or-ed together eight at a time first: no index exceeds the or of them
// all, so when that lies below colours every index does, found without a
// step per pixel (the page's first run steps through unoptimised code);
// otherwise each index is looked at.
bool indices_below_in(const uint8_t* pixels, std::size_t n, int colours) {
  uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, pixels + i, 8);
    any |= word;
  }
  uint8_t bits = 0;
  for (int b = 0; b < 8; ++b) bits |= uint8_t(any >> (8 * b));
  for (; i < n; ++i) bits |= pixels[i];
  if (bits < colours) return true;
  for (i = 0; i < n; ++i) {
    if (pixels[i] >= colours) return false;
  }
  return true;
}

// The same for the rows drawn on, or for the whole raster.
bool indices_below(const uint8_t* pixels, int width, int height, int colours,
                   const uint8_t* drawn_rows) {
  const std::size_t w = std::size_t(width);
  if (!drawn_rows)
    return indices_below_in(pixels, w * std::size_t(height), colours);
  for (int y = 0; y < height; ++y) {
    if (drawn_rows[y] &&
        !indices_below_in(pixels + std::size_t(y) * w, w, colours)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string png_save(const char* name, const uint8_t* pixels, int width,
                     int height, const uint8_t (*palette)[3], int colours,
                     const uint8_t* drawn_rows) {
  if (width <= 0 || height <= 0 || colours < 1 || colours > 256) {
    return "bad picture size or palette";
  }
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  if (!indices_below(pixels, width, height, colours, drawn_rows)) {
    return "colour index outside the palette";
  }
  return png_encode_file(name, pixels, width, height, palette, colours, depth,
                         drawn_rows);
}
