// plot/pngencode.h for every system that writes files itself: the picture
// is encoded in memory by plot/pngwrite.h and written in one step.
#include "plot/pngencode.h"

#include "plot/pngwrite.h"
#include "recio/replace_file.h"

#include <cstdio>
#include <vector>

std::string png_encode_file(const char* name, const uint8_t* pixels, int width,
                            int height, const uint8_t (*palette)[3],
                            int colours, int depth, const uint8_t* drawn_rows) {
  const std::vector<uint8_t> bytes = png_file_bytes(
      pixels, width, height, palette, colours, depth, drawn_rows);
  return replace_file(name, [&](FILE* fp) -> std::string {
    if (std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
      return "write failed";
    }
    return {};
  });
}
