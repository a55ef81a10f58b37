#include "plot/pngfile.h"

#include <cstddef>

#include "plot/pngencode.h"

namespace {

// The largest index of the raster, in blocks the compiler can vectorise.
uint8_t largest_index(const uint8_t* pixels, std::size_t n) {
  constexpr std::size_t block = 64;
  uint8_t top = 0;
  std::size_t i = 0;
  for (; i + block <= n; i += block) {
    for (std::size_t j = 0; j < block; ++j) {
      top = pixels[i + j] > top ? pixels[i + j] : top;
    }
  }
  for (; i < n; ++i) top = pixels[i] > top ? pixels[i] : top;
  return top;
}

}  // namespace

std::string png_save(const char* name, const uint8_t* pixels, int width,
                     int height, const uint8_t (*palette)[3], int colours) {
  if (width <= 0 || height <= 0 || colours < 1 || colours > 256) {
    return "bad picture size or palette";
  }
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  if (largest_index(pixels, std::size_t(width) * std::size_t(height)) >=
      colours) {
    return "colour index outside the palette";
  }
  return png_encode_file(name, pixels, width, height, palette, colours, depth);
}
