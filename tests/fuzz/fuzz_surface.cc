// The chart's surface operations with arbitrary coordinates, colours, modes
// and text. A shadow model of the surface follows every call: lines are
// stepped pixel by pixel over the whole 16-bit plane by the reference in
// tests/reference/line.h and cut to the screen only when a pixel is set, so
// the clipping of the real surface must neither add, drop nor move a pixel.
// Text cells may hold only colour 0 and the text colour, digits alone set
// pixels, and a digit always looks the same. Pixels stay within 0..15.
//
// Input: a sequence of operations, each an opcode byte followed by its
// arguments as little-endian 16-bit values. Opcode bits 0-2 choose the
// operation; bit 3 folds coordinates to a band around the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/surface.h"
#include "tests/reference/line.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_surface: %s\n", what);
  std::abort();
}

struct model {
  std::vector<uint8_t> px = std::vector<uint8_t>(surf_width * surf_height);
  bool graphics = false;
  int colour = 15, textcolour = 15;
  int x = 0, y = 0, row = 1, col = 1;

  // The state right after entering graphics.
  void enter() {
    std::memset(px.data(), 0, px.size());
    graphics = true;
    colour = textcolour = 15;
    x = y = 0;
    row = col = 1;
  }
};

model m;
int leaves = 0;  // calls of the leave hook
int16_t glyph[10][surf_cell_height][surf_cell_width];  // -1: not seen yet

void put(int x, int y) {
  if (x >= 0 && x < surf_width && y >= 0 && y < surf_height)
    m.px[std::size_t(y) * surf_width + x] = uint8_t(m.colour);
}

void line(int x0, int y0, int x1, int y1) {
  ref::line(x0, y0, x1, y1, [](int64_t x, int64_t y) { put(int(x), int(y)); });
}

// Checks the cell just drawn on the real surface and copies it.
void take_cell(char ch) {
  const int x0 = surf_cell_width * (m.col - 1);
  const int y0 = surf_cell_height * (m.row - 1);
  const bool dig = ch >= '0' && ch <= '9';
  for (int r = 0; r < surf_cell_height; ++r) {
    for (int c = 0; c < surf_cell_width; ++c) {
      const uint8_t p = surf_pixel(x0 + c, y0 + r);
      check(p == 0 || (dig && p == m.textcolour), "cell colour");
      check(r < 14 || p == 0, "glyph below row 14");
      m.px[std::size_t(y0 + r) * surf_width + x0 + c] = p;
      if (dig && m.textcolour != 0) {
        int16_t& g = glyph[ch - '0'][r][c];
        const int16_t on = p != 0;
        if (g < 0) g = on;
        check(g == on, "digit glyph changed");
      }
    }
  }
}

struct reader {
  const uint8_t* p;
  std::size_t left;
  uint8_t byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  int16_t word() {
    const uint16_t lo = byte();
    return int16_t(uint16_t(lo | uint16_t(byte()) << 8));
  }
};

int16_t fold(int16_t v, int band, int below) {
  return int16_t(int(uint16_t(v) % band) - below);
}

void leave_hook() { ++leaves; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::memset(glyph, 0xff, sizeof glyph);
  surf_on_leave(leave_hook);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  reader in{bytes, size};
  // A known start: a fresh graphics screen, or text mode after it.
  surf_mode(surf_mode_chart);
  m.enter();
  if (in.byte() & 1) {
    surf_mode(surf_mode_text);
    m.graphics = false;
  }
  leaves = 0;
  int want_leaves = 0;

  while (in.left > 0) {
    const uint8_t op = in.byte();
    const bool near = op & 8;
    switch (op & 7) {
      case 0: {  // mode: the two real ones most of the time
        const uint8_t pick = in.byte();
        const int16_t mode = pick % 4 == 0   ? surf_mode_chart
                             : pick % 4 == 1 ? surf_mode_text
                                             : in.word();
        int16_t want = 0;
        if (mode == surf_mode_chart) {
          m.enter();
          want = surf_text_rows;
        } else if (mode == surf_mode_text) {
          if (m.graphics) ++want_leaves;
          m.graphics = false;
          want = 25;
        }
        check(surf_mode(mode) == want, "surf_mode result");
        break;
      }
      case 1: {
        const int16_t c = in.word();
        surf_color(c);
        m.colour = c & 15;
        break;
      }
      case 2:
      case 3: {
        int16_t x = in.word(), y = in.word();
        if (near) {
          x = fold(x, 1200, 88);
          y = fold(y, 900, 66);
        }
        if ((op & 7) == 2) {
          surf_moveto(x, y);
        } else {
          surf_lineto(x, y);
          if (m.graphics) line(m.x, m.y, x, y);
        }
        m.x = x;
        m.y = y;
        break;
      }
      case 4: {
        int16_t r = in.word(), c = in.word();
        if (near) {
          r = fold(r, 56, 3);
          c = fold(c, 134, 3);
        }
        surf_textpos(r, c);
        m.row = r < 1 ? 1 : r > surf_text_rows ? surf_text_rows : r;
        m.col = c < 1 ? 1 : c > surf_text_cols ? surf_text_cols : c;
        break;
      }
      case 5: {
        const int16_t c = in.word();
        surf_textcolor(c);
        m.textcolour = c & 15;
        break;
      }
      case 6: {
        std::string text(in.byte() % 200, ' ');
        for (char& ch : text) ch = char(in.byte());
        surf_text(text);
        for (char ch : text) {
          if (m.graphics) take_cell(ch);
          if (++m.col > surf_text_cols) {
            m.col = 1;
            if (++m.row > surf_text_rows) m.row = 1;
          }
        }
        break;
      }
      default:
        surf_writemode(in.word());
        break;
    }
    check(surf_graphics() == m.graphics, "graphics mode");
  }
  check(leaves == want_leaves, "leave hook calls");

  const uint8_t* px = surf_pixels();
  // The model only ever holds 0..15, so equal pixels are in range too.
  if (std::memcmp(px, m.px.data(), m.px.size()) != 0) {
    for (std::size_t i = 0; i < m.px.size(); ++i) {
      check(px[i] <= 15, "pixel outside 0..15");
    }
    check(false, "pixels differ from the model");
  }
  return 0;
}
