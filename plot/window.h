// The chart's window on a graphical display. The window library is loaded
// only when a window is asked for and the environment names a display or a
// video driver (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER is set); with none
// of them a run never loads it. When one is set, the library's own start-up
// decides whether a display is there. A system without the library still
// runs, without a window. (All of this is the POSIX side; on Windows the
// window is drawn with the system's own GDI and no environment is read.)
#pragma once

#include <cstdint>

// The end of the window's title: how to go on. The title starts with whose
// window it is ("elemfit: ") and may name elements in between.
inline constexpr char win_go_on[] =
    "press Enter here or in the terminal to go on";

// Shows a 1024 x 768 raster of colour indices with the 16-colour palette in a
// window with the given title (ASCII, copied). Returns false, and shows
// nothing, when windows are turned off, none of those variables is set, the
// library is missing or no display can be opened. The pixels are copied: later
// changes to the raster do not show.
bool win_open(const uint8_t* pixels, const uint8_t (*palette)[3],
              const char* title);

// True while the window is open.
bool win_is_open();

// Handles the window's pending events and redraws it when the display asks
// for it. True when Enter was pressed in the window or it was closed.
bool win_pump();

// Closes the window, if one is open.
void win_close();

// Turns windows on (the default) or off; tests turn them off.
void win_enable(bool on);
