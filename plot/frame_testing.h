// Helpers for the chart's tests: an expected picture built independently of
// the surface, from the glyph table, the palette and the line rule
// (tests/reference/line.h). The glyphs and the palette are typed again here
// on purpose: a slip in the surface's tables must show as a wrong pixel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plot/surface.h"
#include "tests/reference/line.h"

namespace frame_testing {

inline constexpr int W = surf_width;
inline constexpr int H = surf_height;

// The 16 colours, 8-bit levels.
inline constexpr uint8_t palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Digit glyphs, rows 1 to 14.
inline constexpr uint8_t digits[10][14] = {
    {0x00, 0x00, 0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x7C, 0xC6, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC6, 0xFE, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x7C, 0xC6, 0x06, 0x06, 0x3C, 0x06, 0x06, 0xC6, 0x7C, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x0C, 0x1C, 0x3C, 0x6C, 0xCC, 0xFE, 0x0C, 0x0C, 0x1E, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0xFE, 0xC0, 0xC0, 0xC0, 0xFC, 0x06, 0x06, 0xC6, 0x7C, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x38, 0x60, 0xC0, 0xC0, 0xFC, 0xC6, 0xC6, 0xC6, 0x7C, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0xFE, 0xC6, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x30, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0x7C, 0xC6, 0xC6, 0xC6, 0x7C, 0x00,
     0x00, 0x00},
    {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0x7E, 0x06, 0x06, 0x0C, 0x78, 0x00,
     0x00, 0x00},
};

struct frame {
  std::vector<uint8_t> px = std::vector<uint8_t>(W * H, 0);

  uint8_t at(int x, int y) const { return px[y * W + x]; }
  // Sets a pixel; positions off the screen are dropped.
  void set(long x, long y, uint8_t c) {
    if (x >= 0 && x < W && y >= 0 && y < H) px[y * W + x] = c;
  }

  // A line by the reference rule; only its on-screen pixels are kept.
  void line(long x0, long y0, long x1, long y1, uint8_t c) {
    ref::line(x0, y0, x1, y1,
              [&](int64_t x, int64_t y) { set(long(x), long(y), c); });
  }

  // Text from cell (row, col), counted from 1, without wrapping.
  void text(int row, int col, std::string_view s, uint8_t c) {
    for (char ch : s) {
      const int x = 8 * (col - 1), y = 15 * (row - 1);
      for (int r = 0; r < 15; ++r)
        for (int k = 0; k < 8; ++k) set(x + k, y + r, 0);
      if (ch >= '0' && ch <= '9') {
        for (int r = 0; r < 14; ++r)
          for (int k = 0; k < 8; ++k)
            if (digits[ch - '0'][r] & (0x80 >> k)) set(x + k, y + r, c);
      }
      ++col;
    }
  }

  // The bold plus: 9 x 9 with bars 3 pixels thick.
  void plus(long cx, long cy, uint8_t c) {
    for (long d = -4; d <= 4; ++d)
      for (long t = -1; t <= 1; ++t) {
        set(cx + d, cy + t, c);
        set(cx + t, cy + d, c);
      }
  }
};

// Where two pictures differ, as "(x,y) got g want w" for the first few.
inline std::string diff(const uint8_t* got, const frame& want) {
  std::string out;
  int n = 0;
  for (int i = 0; i < W * H; ++i) {
    if (got[i] == want.px[i]) continue;
    if (++n <= 8) {
      out.append("(").append(std::to_string(i % W)).append(",");
      out.append(std::to_string(i / W)).append(") got ");
      out.append(std::to_string(got[i])).append(" want ");
      out.append(std::to_string(want.px[i])).append("; ");
    }
  }
  if (n > 8) out += std::to_string(n) + " pixels differ";
  return out;
}

}  // namespace frame_testing
