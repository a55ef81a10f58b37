#include "plot/pngfile.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  std::snprintf(f->text, sizeof f->text, "%s", msg);
  png_longjmp(png, 1);
}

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

std::string os_error(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

}  // namespace

std::string png_save(const char* name, const uint8_t* pixels, int width,
                     int height, const uint8_t (*palette)[3], int colours) {
  if (width <= 0 || height <= 0 || colours < 1 || colours > 256) {
    return "bad picture size or palette";
  }
  const int depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
    if (pixels[i] >= colours) return "colour index outside the palette";
  }

  // The temporary file goes again on every way out, memory exhaustion
  // included, unless it has become the picture.
  struct temp_file {
    char path[4096];
    bool kept = false;
    ~temp_file() {
      if (!kept) unlink(path);
    }
  };
  temp_file tmp;
  if (std::snprintf(tmp.path, sizeof tmp.path, "%s.XXXXXX", name) >=
      int(sizeof tmp.path)) {
    tmp.kept = true;
    return "file name too long";
  }
  const int fd = mkstemp(tmp.path);
  if (fd < 0) {
    tmp.kept = true;  // nothing was created
    return os_error("cannot create", tmp.path);
  }
  // mkstemp makes the file private; give it the mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    const int err = errno;
    close(fd);
    errno = err;
    return os_error("cannot write", tmp.path);
  }
  std::vector<uint8_t> row;
  try {
    row.resize(static_cast<std::size_t>(width));
  } catch (...) {
    std::fclose(fp);
    throw;
  }
  png_failure failure{};
  const bool encoded = encode(fp, pixels, width, height, palette, colours,
                              depth, row.data(), failure);
  const bool closed = std::fclose(fp) == 0;
  if (!encoded) {
    return std::string("cannot write ") + tmp.path + ": " + failure.text;
  }
  if (!closed) return os_error("cannot write", tmp.path);
  if (std::rename(tmp.path, name) != 0) return os_error("cannot replace", name);
  tmp.kept = true;
  return {};
}
