#include "plot/pngencode.h"

#include "recio/replace_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One byte of a packed row: 8 / depth indices, the leftmost in the top bits.
template <int depth>
uint8_t pack_byte(const uint8_t* src) {
  unsigned b = 0;
  for (int k = 0; k < 8 / depth; ++k) b = b << depth | src[k];
  return uint8_t(b);
}

// Packs one row of width indices into the bytes PNG stores for a bit depth
// below 8; the last byte is padded with zero bits. Whole blocks of a fixed
// size let the compiler pack many bytes at once.
template <int depth>
void pack_row(const uint8_t* __restrict src, int width,
              uint8_t* __restrict row) {
  constexpr int per_byte = 8 / depth;
  constexpr int block = 16;
  const int whole = width / per_byte;
  int i = 0;
  for (; i + block <= whole; i += block) {
    for (int j = 0; j < block; ++j) {
      row[i + j] = pack_byte<depth>(src + (i + j) * per_byte);
    }
  }
  for (; i < whole; ++i) row[i] = pack_byte<depth>(src + i * per_byte);
  if (const int rest = width - whole * per_byte) {
    unsigned b = 0;
    for (int k = 0; k < rest; ++k) b = b << depth | src[whole * per_byte + k];
    row[whole] = uint8_t(b << depth * (per_byte - rest));
  }
}

struct png_failure {
  char text[200];
};

void on_error(png_structp png, png_const_charp msg) {
  auto* f = static_cast<png_failure*>(png_get_error_ptr(png));
  std::snprintf(f->text, sizeof f->text, "%s", msg);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The encoder proper. libpng reports its errors by longjmp back here, so
// nothing between the setjmp and the end of the function has a destructor;
// the row buffer belongs to the caller.
bool encode(FILE* fp, const uint8_t* pixels, int width, int height,
            const uint8_t (*palette)[3], int colours, int depth, uint8_t* row,
            png_failure& failure) {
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
  // The chart is mostly one colour in long runs along its rows. Run-length
  // matching (repeats of the byte before) finds nearly all that a full
  // search does at a fraction of its cost, and needs neither a large window
  // nor large tables; the level does not matter to it. Row filters help
  // photographs, not indexed pictures.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_set_compression_mem_level(png, 2);
  png_set_compression_window_bits(png, 12);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + std::size_t(y) * std::size_t(width);
    switch (depth) {
      case 1:
        pack_row<1>(src, width, row);
        break;
      case 2:
        pack_row<2>(src, width, row);
        break;
      case 4:
        pack_row<4>(src, width, row);
        break;
      default:
        break;
    }
    png_write_row(png, depth == 8 ? src : row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string png_encode_file(const char* name, const uint8_t* pixels, int width,
                            int height, const uint8_t (*palette)[3],
                            int colours, int depth) {
  return replace_file(name, [&](FILE* fp) -> std::string {
    std::vector<uint8_t> row(static_cast<std::size_t>(width));
    png_failure failure{};
    if (!encode(fp, pixels, width, height, palette, colours, depth, row.data(),
                failure)) {
      return failure.text;
    }
    return {};
  });
}
