// The graphics screen as an image in memory: a 1024 x 768 raster of colour
// indices 0..15, also laid out as a grid of 128 x 50 text cells of 8 x 15
// pixels. No platform code here: the window and the image file only read the
// raster.
//
// Coordinates and colours arrive as 16-bit values. Lines are solid and one
// pixel wide, include both end points and are clipped to the screen before
// they are stepped, so any 16-bit end point is drawn in time proportional to
// its visible part. The pixels of a line are those of Bresenham's midpoint
// algorithm stepped along the longer axis from the first end point, where a
// tie (the line passing exactly through the midpoint between two pixels)
// steps the shorter axis.
//
// Text uses 8 x 14 glyphs in the top 14 rows of a cell. Only the blank and
// the digits 0 to 9 have glyphs; any other character fills its cell with
// colour 0 and sets no pixel, like the blank.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int surf_width = 1024;
inline constexpr int surf_height = 768;
inline constexpr int surf_text_cols = 128;
inline constexpr int surf_text_rows = 50;
inline constexpr int surf_cell_width = 8;
inline constexpr int surf_cell_height = 15;

// The mode numbers that surf_mode knows.
inline constexpr int16_t surf_mode_chart = 260;  // 1024 x 768, 16 colours
inline constexpr int16_t surf_mode_text = -1;    // back to text mode

// Red, green and blue levels (0..255) of the 16 colour indices.
extern const uint8_t surf_palette[16][3];

// 260 enters graphics: every pixel 0, the palette above, drawing colour and
// text colour 15, current position (0, 0), text position row 1 column 1,
// write mode replace; returns the 50 text rows. -1 returns to text mode and
// returns its 25 rows. Any other mode changes nothing and returns 0.
int16_t surf_mode(int16_t mode);
// Drawing colour of the lines that follow, taken modulo 16.
void surf_color(int16_t colour);
// Sets the current position; draws nothing.
void surf_moveto(int16_t x, int16_t y);
// Line from the current position to (x, y), which becomes the current
// position. Draws only in graphics mode.
void surf_lineto(int16_t x, int16_t y);
// Text cell (from 1) where the next text starts, clamped to the grid.
void surf_textpos(int16_t row, int16_t column);
// Colour of the characters that follow, taken modulo 16.
void surf_textcolor(int16_t colour);
// Each character fills its cell with colour 0, draws its glyph in the text
// colour and moves one column right; after column 128 the text goes on at
// column 1 of the next row, and after the last row at row 1. Draws only in
// graphics mode; the text position moves in any mode.
void surf_text(std::string_view text);
// 3 selects replace, the only write mode there is; other values are ignored.
void surf_writemode(int16_t mode);

// True between surf_mode(260) and surf_mode(-1).
bool surf_graphics();
// The raster, row by row, surf_width indices per row. It keeps the last
// picture after the return to text mode, until graphics is entered again.
const uint8_t* surf_pixels();
// One flag a row: 0 where the row has not been drawn on since graphics was
// last entered, which leaves it all 0.
const uint8_t* surf_drawn_rows();
uint8_t surf_pixel(int x, int y);

// Called by surf_mode(-1) when it leaves graphics mode (the window closes
// itself this way). nullptr for none.
void surf_on_leave(void (*hook)());
