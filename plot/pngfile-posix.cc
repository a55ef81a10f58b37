/*
 * Checks a raster and palette, picks the smallest bit depth that holds every colour index, and
 * writes an indexed PNG through libpng. png_save checks everything before opening the file. encode
 * then runs inside replace_file, packs each row into the caller's buffer and hands it to libpng.
 * libpng errors longjmp back into encode and leave their message in the shared png_failure, which
 * becomes the returned text.
 */
#include "plot/pngfile.h"

#include "plot/replace_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct png_failure {
  char text[200];
};

void on_error(png_structp png, png_const_charp msg) {
  auto* f = static_cast<png_failure*>(png_get_error_ptr(png));
  // The message is copied before the longjmp, because the png struct that owns it is destroyed at
  // the setjmp.
  std::snprintf(f->text, sizeof f->text, "%s", msg);
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors fail the write.
void on_warning(png_structp, png_const_charp) {}

// The encoder proper. libpng reports its errors by longjmp back here, so
// nothing between the setjmp and the end of the function has a destructor;
// the row buffer belongs to the caller.
bool encode(FILE* fp, const uint8_t* pixels, int width, int height,
            const uint8_t (*palette)[3], int colours, int depth,
            uint8_t* row, png_failure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure,
                                            on_error, on_warning);
  if (!png) {
    std::snprintf(failure.text, sizeof failure.text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.text, sizeof failure.text, "out of memory");
    return false;
  }
  // Returns nonzero when on_error jumps back, and failure.text already holds libpng's message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  for (int i = 0; i < colours; ++i) {
    pal[i].red = palette[i][0];
    pal[i].green = palette[i][1];
    pal[i].blue = palette[i][2];
  }
  png_set_PLTE(png, info, pal, colours);
  png_write_info(png, info);
  const int per_byte = 8 / depth;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + std::size_t(y) * std::size_t(width);
    // Clears the packed bytes, since the loop below only ORs bits in. Packed rows are never longer
    // than width bytes, the size of the buffer.
    std::memset(row, 0, std::size_t((width + per_byte - 1) / per_byte));
    for (int x = 0; x < width; ++x) {
      const int shift = 8 - depth * (x % per_byte + 1);
      row[x / per_byte] |= uint8_t(src[x] << shift);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string png_save(const char* name, const uint8_t* pixels, int width,
                     int height, const uint8_t (*palette)[3], int colours) {
  // Rejects these before the file is touched, so a bad call leaves any existing file as it was.
  if (width <= 0 || height <= 0 || colours < 1 || colours > 256) {
    return "bad picture size or palette";
  }
  // 2 colours give depth 1, 3 or 4 give 2, 5 to 16 give 4 and 17 to 256 give 8; e.g. 5 colours use
  // 4 bits.
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  // Every index is checked, because a larger one would spill into its neighbour's bits when
  // packed.
  for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
    if (pixels[i] >= colours) return "colour index outside the palette";
  }

  return replace_file(name, [&](FILE* fp) -> std::string {
    std::vector<uint8_t> row(static_cast<std::size_t>(width));
    png_failure failure{};
    if (!encode(fp, pixels, width, height, palette, colours, depth,
                row.data(), failure)) {
      return failure.text;
    }
    return {};
  });
}
