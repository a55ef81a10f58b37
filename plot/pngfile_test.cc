// Indexed PNG files of every bit depth, read back with libpng, which must
// find nothing to warn about.
#include "plot/pngfile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

struct decoded {
  bool ok = false;
  int width = 0, height = 0, depth = 0, colours = 0;
  std::vector<uint8_t> pixels;  // one index a byte
  std::vector<png_color> palette;
  std::string warnings;
};

void on_warning(png_structp png, png_const_charp msg) {
  static_cast<decoded*>(png_get_error_ptr(png))->warnings += msg;
}

decoded read_indexed(const char* name) {
  decoded d;
  FILE* fp = std::fopen(name, "rb");
  if (!fp) return d;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, nullptr, on_warning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    d.ok = false;
    return d;
  }
  png_init_io(png, fp);
  png_read_info(png, info);
  d.width = int(png_get_image_width(png, info));
  d.height = int(png_get_image_height(png, info));
  d.depth = png_get_bit_depth(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    png_colorp pal = nullptr;
    png_get_PLTE(png, info, &pal, &d.colours);
    d.palette.assign(pal, pal + d.colours);
    png_set_packing(png);
    png_read_update_info(png, info);
    d.pixels.resize(std::size_t(d.width) * std::size_t(d.height));
    for (int y = 0; y < d.height; ++y) {
      png_read_row(png, d.pixels.data() + std::size_t(y) * d.width, nullptr);
    }
    png_read_end(png, nullptr);
    d.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return d;
}

// Sizes that leave a partly filled last byte in every row, and rows long
// enough to pack in whole blocks, for each bit depth.
TEST(PngSave, EveryDepthAndRowLengthReadsBackUnchanged) {
  struct {
    int width, height, colours, depth;
  } cases[] = {
      {1, 1, 1, 1},     {13, 3, 2, 1},    {200, 5, 2, 1}, {7, 2, 3, 2},
      {131, 4, 4, 2},   {1, 2, 5, 4},     {5, 3, 16, 4},  {33, 2, 16, 4},
      {1024, 6, 16, 4}, {1027, 3, 16, 4}, {3, 2, 17, 8},  {100, 3, 256, 8},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    scratch_dir dir;
    std::vector<uint8_t> px(std::size_t(c.width) * c.height);
    // Runs of one colour with single pixels in between, as in the chart.
    for (std::size_t i = 0; i < px.size(); ++i) {
      px[i] = rng() % 4 == 0 ? uint8_t(rng() % c.colours)
                             : uint8_t(i / 37 % c.colours);
    }
    if (!px.empty()) px.back() = uint8_t(c.colours - 1);
    uint8_t pal[256][3];
    for (int i = 0; i < 256; ++i) {
      pal[i][0] = uint8_t(i);
      pal[i][1] = uint8_t(255 - i);
      pal[i][2] = uint8_t(i * 7);
    }
    const std::string what = std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ", " +
                             std::to_string(c.colours) + " colours";
    ASSERT_EQ(png_save("P.PNG", px.data(), c.width, c.height, pal, c.colours),
              "")
        << what;
    const decoded d = read_indexed("P.PNG");
    ASSERT_TRUE(d.ok) << what;
    EXPECT_EQ(d.width, c.width) << what;
    EXPECT_EQ(d.height, c.height) << what;
    EXPECT_EQ(d.depth, c.depth) << what;
    ASSERT_EQ(d.colours, c.colours) << what;
    for (int i = 0; i < c.colours; ++i) {
      EXPECT_EQ(d.palette[i].red, pal[i][0]) << what;
      EXPECT_EQ(d.palette[i].green, pal[i][1]) << what;
      EXPECT_EQ(d.palette[i].blue, pal[i][2]) << what;
    }
    EXPECT_EQ(d.pixels, px) << what;
    EXPECT_EQ(d.warnings, "") << what;
  }
}

// Pictures made of what the encoder treats apart: rows the same as the one
// above (after a blank row and after a drawn one), blank rows whose run of
// zeros goes on across many rows, and rows with no runs at all.
TEST(PngSave, RepeatedBlankAndRunlessRowsReadBackUnchanged) {
  struct {
    const char* name;
    int width, height, colours;
    uint8_t (*pixel)(int x, int y);
  } cases[] = {
      {"blank", 1024, 40, 16, [](int, int) { return uint8_t(0); }},
      {"one colour", 1027, 9, 16, [](int, int) { return uint8_t(9); }},
      {"columns, every row the same", 1024, 30, 16,
       [](int x, int) { return uint8_t(x % 50 == 0 ? 3 : 0); }},
      {"blank, drawn, blank again", 600, 60, 16,
       [](int x, int y) {
         return uint8_t(y >= 20 && y < 40 && x > 100 ? 1 + y % 3 : 0);
       }},
      {"noise", 333, 17, 16,
       [](int x, int y) { return uint8_t((x * 7 + y * 13 + x * y) % 16); }},
      {"bytes, rows the same", 300, 12, 200,
       [](int x, int y) { return uint8_t(y < 6 ? x % 200 : 199 - x % 200); }},
      {"single bits", 5, 700, 2,
       [](int x, int y) { return uint8_t(x + y > 3); }},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    std::vector<uint8_t> px;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) px.push_back(c.pixel(x, y));
    }
    uint8_t pal[256][3];
    for (int i = 0; i < 256; ++i)
      pal[i][0] = pal[i][1] = pal[i][2] = uint8_t(i);
    ASSERT_EQ(png_save("P.PNG", px.data(), c.width, c.height, pal, c.colours),
              "")
        << c.name;
    const decoded d = read_indexed("P.PNG");
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    EXPECT_EQ(d.pixels, px) << c.name;
    EXPECT_EQ(d.warnings, "") << c.name;

    // Told which rows are all 0, the encoder makes the same file without
    // reading them: an index no palette holds in such a row is never seen.
    std::vector<uint8_t> drawn(std::size_t(c.height), 0);
    std::vector<uint8_t> unread = px;
    for (int y = 0; y < c.height; ++y) {
      uint8_t* row = unread.data() + std::size_t(y) * c.width;
      drawn[y] = std::any_of(row, row + c.width, [](uint8_t v) { return v; });
      if (!drawn[y]) row[y % c.width] = 255;
    }
    const std::string whole = scratch_dir::read("P.PNG");
    ASSERT_EQ(png_save("P.PNG", unread.data(), c.width, c.height, pal,
                       c.colours, drawn.data()),
              "")
        << c.name;
    EXPECT_EQ(scratch_dir::read("P.PNG"), whole) << c.name;
  }
}

TEST(PngSave, IndexOutsideThePaletteWritesNothing) {
  struct {
    int width, height, colours;
    std::size_t at;  // where the bad index is
    uint8_t index;
  } cases[] = {
      {1024, 768, 16, 0, 16},
      {1024, 768, 16, 500000, 255},
      {1024, 768, 5, 64 * 3 + 5, 5},    // not a power of two
      {1027, 3, 16, 1027 * 3 - 1, 17},  // past the last whole block
      {7, 1, 2, 6, 2},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("P.PNG", "old");
    std::vector<uint8_t> px(std::size_t(c.width) * c.height, 1);
    px[c.at] = c.index;
    uint8_t pal[16][3] = {};
    EXPECT_EQ(png_save("P.PNG", px.data(), c.width, c.height, pal, c.colours),
              "colour index outside the palette")
        << c.at;
    EXPECT_EQ(scratch_dir::read("P.PNG"), "old") << c.at;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 1u) << c.at;
  }
}

}  // namespace
