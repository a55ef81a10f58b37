#include "plot/surface.h"

#include <gtest/gtest.h>

#include "plot/frame_testing.h"

namespace {

using frame_testing::diff;
using frame_testing::frame;

TEST(Surface, ModesAndReturnToText) {
  static int left = 0;
  left = 0;
  surf_on_leave([] { ++left; });
  EXPECT_EQ(surf_mode(260), 50);
  EXPECT_TRUE(surf_graphics());
  surf_moveto(0, 0);
  surf_lineto(10, 0);
  EXPECT_EQ(surf_mode(18), 0);  // unknown mode: nothing changes
  EXPECT_TRUE(surf_graphics());
  EXPECT_EQ(surf_pixel(10, 0), 15);  // drawing colour after entering is 15

  EXPECT_EQ(surf_mode(-1), 25);
  EXPECT_FALSE(surf_graphics());
  EXPECT_EQ(left, 1);
  EXPECT_EQ(surf_mode(-1), 25);  // already in text mode: no second leave
  EXPECT_EQ(left, 1);
  // Text mode draws nothing; the last picture stays readable.
  surf_moveto(0, 5);
  surf_lineto(100, 5);
  surf_textpos(1, 1);
  surf_text("88");
  EXPECT_EQ(surf_pixel(50, 5), 0);
  EXPECT_EQ(surf_pixel(0, 2), 0);
  EXPECT_EQ(surf_pixel(10, 0), 15);

  // Entering graphics again clears every pixel.
  surf_mode(260);
  frame blank;
  EXPECT_EQ(diff(surf_pixels(), blank), "");
  surf_mode(-1);
  surf_on_leave(nullptr);
}

// Every line is compared with the incremental midpoint line over the whole
// 16-bit plane cut to the screen: clipping must neither add nor move pixels.
TEST(Surface, LinesClipToEveryEdge) {
  struct seg {
    int x0, y0, x1, y1;
  };
  const seg cases[] = {
      {0, 383, 1023, 383},        // the zero line
      {5, 5, 5, 5},               // a single point
      {10, 10, 20, 10},           // both end points included
      {20, 40, 10, 40},           // drawn right to left
      {100, 100, 130, 113},       // shallow
      {100, 100, 87, 130},        // steep, leftward
      {200, 200, 260, 140},       // 45 degrees
      {104, 104, 92, 96},         // bold-cross outer stroke
      {-50, 300, 50, 320},        // across the left edge
      {1000, 10, 1100, 40},       // across the right edge
      {300, -30, 320, 30},        // across the top edge
      {400, 740, 380, 800},       // across the bottom edge
      {-20, -10, 30, 20},         // across the top-left corner
      {1010, 760, 1040, 780},     // across the bottom-right corner
      {-100, 900, 1100, -200},    // in through one edge, out through another
      {-40, 10, -1, 700},         // wholly left
      {1024, 10, 1500, 20},       // wholly right
      {10, -1, 900, -60},         // wholly above
      {10, 768, 900, 800},        // wholly below
      {-32768, 383, 32767, 383},  // 16-bit extremes, horizontal
      {512, -32768, 512, 32767},  // 16-bit extremes, vertical
      {-32768, -32768, 32767, 32767},
      {-32768, 5, 32767, 700},
      {32767, -32768, -32768, 767},
      {-30000, 20000, 700, 300},
  };
  for (const seg& c : cases) {
    surf_mode(260);
    surf_color(9);
    surf_moveto(int16_t(c.x0), int16_t(c.y0));
    surf_lineto(int16_t(c.x1), int16_t(c.y1));
    frame want;
    want.line(c.x0, c.y0, c.x1, c.y1, 9);
    EXPECT_EQ(diff(surf_pixels(), want), "")
        << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    surf_mode(-1);
  }
}

TEST(Surface, CurrentPositionChainsLines) {
  surf_mode(260);
  surf_color(2);
  surf_moveto(10, 10);
  surf_lineto(20, 10);
  surf_lineto(20, 30);  // goes on from the end of the first line
  surf_moveto(-5, 50);  // moving off the screen draws nothing
  surf_lineto(3, 50);
  frame want;
  want.line(10, 10, 20, 10, 2);
  want.line(20, 10, 20, 30, 2);
  want.line(0, 50, 3, 50, 2);
  EXPECT_EQ(diff(surf_pixels(), want), "");
  surf_mode(-1);
}

TEST(Surface, ColoursTakenModulo16) {
  const struct {
    int16_t given;
    uint8_t used;
  } cases[] = {{7, 7},   {15, 15}, {16, 0},     {23, 7},
               {-1, 15}, {-16, 0}, {0x7FFF, 15}};
  for (const auto& c : cases) {
    surf_mode(260);
    surf_color(c.given);
    surf_moveto(0, 0);
    surf_lineto(0, 0);
    surf_textcolor(c.given);
    surf_textpos(2, 1);
    surf_text("1");
    EXPECT_EQ(surf_pixel(0, 0), c.used) << c.given;
    EXPECT_EQ(surf_pixel(3, 15 + 2), c.used) << c.given;  // top of the '1'
    surf_mode(-1);
  }
}

TEST(Surface, WriteModeReplaces) {
  surf_mode(260);
  surf_color(12);
  surf_moveto(0, 0);
  surf_lineto(9, 0);
  for (int16_t m : {3, 0, 1, 7}) {
    surf_writemode(m);
    surf_color(5);
    surf_moveto(0, 0);
    surf_lineto(9, 0);
    surf_color(0);
    surf_moveto(5, 0);
    surf_lineto(5, 0);
    EXPECT_EQ(surf_pixel(4, 0), 5) << m;
    EXPECT_EQ(surf_pixel(5, 0), 0) << m;
  }
  surf_mode(-1);
}

TEST(Surface, TextCellsAndGlyphs) {
  surf_mode(260);
  // Lines under the cells show that the whole 8 x 15 cell is filled with 0.
  surf_color(4);
  for (int y = 0; y < 768; y += 2) {
    surf_moveto(0, int16_t(y));
    surf_lineto(1023, int16_t(y));
  }
  frame want;
  for (int y = 0; y < 768; y += 2) want.line(0, y, 1023, y, 4);

  surf_textcolor(14);
  surf_textpos(3, 3);
  surf_text("0123456789 A-");  // other characters only clear their cell
  want.text(3, 3, "0123456789 A-", 14);

  surf_textcolor(11);
  surf_textpos(10, 127);
  surf_text("123");  // wraps after column 128 to column 1 of the next row
  want.text(10, 127, "12", 11);
  want.text(11, 1, "3", 11);

  surf_textpos(99, 500);  // clamped to row 50, column 128
  surf_text("78");        // past the last cell: back to row 1, column 1
  want.text(50, 128, "7", 11);
  want.text(1, 1, "8", 11);

  surf_textpos(-5, 5);  // clamped to row 1
  surf_text("6");
  want.text(1, 5, "6", 11);
  surf_textpos(2, 0);  // clamped to column 1
  surf_text("9");
  want.text(2, 1, "9", 11);

  EXPECT_EQ(diff(surf_pixels(), want), "");
  // Rows 750 to 767 belong to no cell.
  for (int y = 750; y < 768; y += 2) EXPECT_EQ(surf_pixel(1023, y), 4);
  surf_mode(-1);
}

// The flags of the rows drawn on: every row holding a non-zero index is
// flagged, a row flagged 0 is all 0, and entering graphics again clears
// both the pixels and the flags.
TEST(Surface, DrawnRowsCoverEveryPixelSet) {
  const auto check = [](const char* what) {
    const uint8_t* px = surf_pixels();
    const uint8_t* drawn = surf_drawn_rows();
    for (int y = 0; y < surf_height; ++y) {
      if (drawn[y]) continue;
      for (int x = 0; x < surf_width; ++x) {
        ASSERT_EQ(px[y * surf_width + x], 0) << what << ", row " << y;
      }
    }
  };
  surf_mode(260);
  surf_color(3);
  surf_moveto(-500, 900);  // steep, clipped at the bottom and left
  surf_lineto(40, -30);
  surf_moveto(0, 383);  // one row
  surf_lineto(1023, 383);
  surf_textpos(50, 1);  // the last text row
  surf_text("12");
  check("lines and text");
  const uint8_t* drawn = surf_drawn_rows();
  EXPECT_TRUE(drawn[383]);
  EXPECT_TRUE(drawn[735]);  // inside the last text row's cells
  EXPECT_FALSE(drawn[384]) << "a row nothing was drawn on";

  surf_mode(-1);
  surf_mode(260);
  for (int y = 0; y < surf_height; ++y) EXPECT_FALSE(drawn[y]) << y;
  frame blank;
  EXPECT_EQ(diff(surf_pixels(), blank), "");
  surf_moveto(7, 9);
  surf_lineto(7, 9);
  check("one pixel after clearing");
  EXPECT_TRUE(drawn[9]);
  surf_mode(-1);
}

}  // namespace
