#include "plot/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const uint8_t surf_palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

namespace {

// Rows 1 to 14 of the digits 0 to 9, leftmost pixel in the top bit.
constexpr uint8_t digit_glyphs[10][14] = {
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
constexpr int glyph_rows = 14;

constexpr int16_t text_mode_rows = 25;

// The raster lies apart from the state below, which starts out non-zero:
// zero-initialised, it takes no room in the program file, and its pages
// are allocated only where something is drawn. drawn_rows marks the rows
// that have been drawn on since graphics was entered; every other row is
// all 0, and readers such as the image file need not look at it.
uint8_t px[surf_width * surf_height];
uint8_t drawn_rows[surf_height];

struct surface {
  bool graphics = false;
  bool drawn = false;  // graphics mode has been entered before
  uint8_t colour = 15;
  uint8_t textcolour = 15;
  int x = 0, y = 0;      // current position
  int row = 1, col = 1;  // text position
  void (*on_leave)() = nullptr;
};

surface s;

void put(int x, int y, uint8_t c) {
  px[y * surf_width + x] = c;
  drawn_rows[y] = 1;
}

// Bresenham's midpoint line from (x0, y0) to (x1, y1), both included. Step i
// along the major axis (0..n) sets the minor offset floor((2ia + n) / 2n),
// which is what the incremental algorithm produces when it steps the minor
// axis on a zero error term. The steps whose pixel is on the screen form one
// interval, found before any pixel is set.
void line(int x0, int y0, int x1, int y1) {
  const bool xmajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
  const int m0 = xmajor ? x0 : y0, m1 = xmajor ? x1 : y1;
  const int n0 = xmajor ? y0 : x0, n1 = xmajor ? y1 : x1;
  const int mmax = (xmajor ? surf_width : surf_height) - 1;
  const int nmax = (xmajor ? surf_height : surf_width) - 1;
  const int sm = m1 < m0 ? -1 : 1, sn = n1 < n0 ? -1 : 1;
  const int64_t n = std::abs(m1 - m0), a = std::abs(n1 - n0);
  auto off = [&](int64_t i) -> int64_t {
    return n == 0 ? 0 : (2 * i * a + n) / (2 * n);
  };

  // Steps whose major coordinate m0 + sm*i lies in 0..mmax.
  int64_t lo = sm > 0 ? -int64_t(m0) : int64_t(m0) - mmax;
  int64_t hi = sm > 0 ? int64_t(mmax) - m0 : int64_t(m0);
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, n);
  if (lo > hi) return;

  // The minor coordinate n0 + sn*off(i) lies in 0..nmax while off(i) lies in
  // olo..ohi; off never decreases, so the steps that qualify are contiguous.
  const int64_t olo = sn > 0 ? -int64_t(n0) : int64_t(n0) - nmax;
  const int64_t ohi = sn > 0 ? int64_t(nmax) - n0 : int64_t(n0);
  {  // first step with off >= olo
    int64_t l = lo, h = hi + 1;
    while (l < h) {
      const int64_t mid = l + (h - l) / 2;
      if (off(mid) >= olo)
        h = mid;
      else
        l = mid + 1;
    }
    lo = l;
  }
  {  // last step with off <= ohi
    int64_t l = lo - 1, h = hi;
    while (l < h) {
      const int64_t mid = h - (h - l) / 2;
      if (off(mid) <= ohi)
        l = mid;
      else
        h = mid - 1;
    }
    hi = l;
  }
  for (int64_t i = lo; i <= hi; ++i) {
    const int m = int(m0 + sm * i), k = int(n0 + sn * off(i));
    if (xmajor)
      put(m, k, s.colour);
    else
      put(k, m, s.colour);
  }
}

void draw_char(char ch) {
  const int x = surf_cell_width * (s.col - 1);
  const int y = surf_cell_height * (s.row - 1);
  for (int r = 0; r < surf_cell_height; ++r)
    for (int c = 0; c < surf_cell_width; ++c) put(x + c, y + r, 0);
  if (ch < '0' || ch > '9') return;
  const uint8_t* g = digit_glyphs[ch - '0'];
  for (int r = 0; r < glyph_rows; ++r)
    for (int c = 0; c < surf_cell_width; ++c)
      if (g[r] & (0x80 >> c)) put(x + c, y + r, s.textcolour);
}

}  // namespace

int16_t surf_mode(int16_t mode) {
  if (mode == surf_mode_chart) {
    // Only the rows drawn on need clearing: the rest are 0 already.
    if (s.drawn) {
      for (int y = 0; y < surf_height; ++y) {
        if (drawn_rows[y]) std::memset(px + y * surf_width, 0, surf_width);
      }
      std::memset(drawn_rows, 0, sizeof drawn_rows);
    }
    s.drawn = true;
    s.graphics = true;
    s.colour = 15;
    s.textcolour = 15;
    s.x = s.y = 0;
    s.row = s.col = 1;
    return surf_text_rows;
  }
  if (mode == surf_mode_text) {
    if (s.graphics) {
      s.graphics = false;
      if (s.on_leave) s.on_leave();
    }
    return text_mode_rows;
  }
  return 0;
}

void surf_color(int16_t colour) { s.colour = uint8_t(colour & 15); }

void surf_moveto(int16_t x, int16_t y) {
  s.x = x;
  s.y = y;
}

void surf_lineto(int16_t x, int16_t y) {
  if (s.graphics) line(s.x, s.y, x, y);
  s.x = x;
  s.y = y;
}

void surf_textpos(int16_t row, int16_t column) {
  s.row = std::clamp<int>(row, 1, surf_text_rows);
  s.col = std::clamp<int>(column, 1, surf_text_cols);
}

void surf_textcolor(int16_t colour) { s.textcolour = uint8_t(colour & 15); }

void surf_text(std::string_view text) {
  for (char ch : text) {
    if (s.graphics) draw_char(ch);
    if (++s.col > surf_text_cols) {
      s.col = 1;
      if (++s.row > surf_text_rows) s.row = 1;
    }
  }
}

// Replace is the only write mode: every value keeps it.
void surf_writemode(int16_t) {}

bool surf_graphics() { return s.graphics; }

const uint8_t* surf_pixels() { return px; }

const uint8_t* surf_drawn_rows() { return drawn_rows; }

uint8_t surf_pixel(int x, int y) { return px[y * surf_width + x]; }

void surf_on_leave(void (*hook)()) { s.on_leave = hook; }
