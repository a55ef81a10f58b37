#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "state/state.h"
#include "plot/plot.h"
#include "plot/pngfile.h"
#include "plot/surface.h"
#include "plot/window.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"

namespace {

// The picture of the finished chart, replaced by every run.
constexpr char chart_file[] = "FIT.PNG";

// The surface takes the low 16 bits of a coordinate or colour.
int16_t lo16(int64_t v) { return static_cast<int16_t>(v); }

// Saves the chart. Failing to is no reason to end or change the run: one
// line on standard error says so. Returns whether it was saved.
bool save_chart() {
  const std::string err = png_save(chart_file, surf_pixels(), surf_width,
                                   surf_height, surf_palette, 16);
  if (!err.empty()) {
    con_note(std::string("elemfit: ") + chart_file + " not saved: " + err);
    return false;
  }
  return true;
}

// Tells a person at a terminal what the wait is for; standard output and
// scripts never see it.
void prompt(const std::string& text) {
  if (!con_interactive()) return;
  con_note("elemfit: " + text);
}

// Where the chart went, for the prompt: FIT.PNG when png, and other, the
// picture that the step after it saved, unless empty.
std::string saved_as(bool png, const std::string& other) {
  if (png && !other.empty()) return "chart saved as FIT.PNG and " + other;
  if (png) return "chart saved as FIT.PNG";
  if (!other.empty()) return "chart saved as " + other;
  return "the chart could not be saved";
}

// The wait for a keyboard line. With a window shown, the keyboard and the
// window are watched together; Enter in the window or closing it answers the
// wait like an empty line.
void wait_line(bool png, const std::string& other) {
  if (!win_open(surf_pixels(), surf_palette)) {
    prompt(saved_as(png, other) + "; press Enter to go on");
  } else {
    prompt("chart shown in a window; press Enter here or in the window to go "
           "on");
    if (con_wait_or(win_pump)) {
      con_wait_answer("");
      return;
    }
  }
  con_wait();
}

// Returns to text mode when the chart is left by a fatal diagnostic, so the
// window does not outlive it.
struct leave_chart {
  ~leave_chart() {
    if (surf_graphics()) surf_mode(surf_mode_text);
  }
};

struct segment {
  int fx, fy, tx, ty;
};

// Segments of the marker kinds, offsets from the centre, in drawing order.
constexpr segment bold_plus[] = {
    {4, 0, -4, 0}, {4, 1, -4, 1}, {4, -1, -4, -1},
    {0, 4, 0, -4}, {1, 4, 1, -4}, {-1, 4, -1, -4},
};
constexpr segment bold_cross[] = {
    {4, 4, -4, -4}, {-4, 4, 4, -4}, {7, 4, -5, -4},
    {-5, 4, 7, -4}, {5, 4, -7, -4}, {-7, 4, 5, -4},
};
constexpr segment small_cross[] = {
    {2, 2, -2, -2}, {-2, 2, 2, -2},
};

// A marker's centre on the screen, as marker() finds it.
void marker_centre(const double& x, const double& y, int32_t& ix, int32_t& iy) {
  ix = gint(gmul(gsub(x, fs.xorig, "marker column"), fs.xscale, "marker column"),
            "marker column");
  iy = gint(gadd(gmul(y, fs.yscale, "marker row"), fs.yorig, "marker row"),
            "marker row");
}

// Whether any pixel of the bold plus at (ix, iy) lands on the screen: its
// segments are level or upright, so one does when its extent, as the
// surface receives it, meets the screen.
bool plus_on_screen(int32_t ix, int32_t iy) {
  for (const segment& g : bold_plus) {
    const int16_t fx = lo16(int64_t(ix) + g.fx), tx = lo16(int64_t(ix) + g.tx);
    const int16_t fy = lo16(int64_t(iy) + g.fy), ty = lo16(int64_t(iy) + g.ty);
    if (std::max(fx, tx) >= 0 && std::min(fx, tx) < surf_width &&
        std::max(fy, ty) >= 0 && std::min(fy, ty) < surf_height) {
      return true;
    }
  }
  return false;
}

// When some elements lie wholly outside the screen's fixed range, one line
// on standard error says how many the picture shows, and which picture
// shows them all when the step after it saved one (other).
void note_missing(int32_t shown, bool png, const std::string& other) {
  if (shown >= fs.nel) return;
  con_note(std::string("elemfit: ") + (png ? chart_file : "the chart") +
           " shows " + std::to_string(shown) + " of " +
           std::to_string(fs.nel) + " elements; the others lie outside its range" +
           (other.empty() ? "" : " (" + other + " shows them all)"));
}

}  // namespace

void plotfit(chart_step after_png) {
  traced t("plotfit");
  surf_on_leave(win_close);
  fs.yscale = 1000.0;
  fs.yorig = 383.0;
  fs.xorig = 0.0;
  fs.xscale = 0.5;
  surf_mode(surf_mode_chart);
  leave_chart guard;

  surf_color(7);
  const int32_t iy0 = gint(fs.yorig, "zero line");
  surf_moveto(0, lo16(iy0));
  surf_lineto(1023, lo16(iy0));

  surf_textpos(3, 3);
  for (int32_t i = 1; i <= max_diameter; ++i) {
    if (fs.dcls(i) == 0) continue;
    surf_textcolor(lo16(fs.dcls(i)));
    std::string label = out_record().text(" ").iw(i, 2).text(" ").str();
    label.resize(6, ' ');
    surf_text(label);
  }

  int32_t shown = 0;
  for (int32_t k = 1; k <= fs.nel; ++k) {
    // The loader gave every element's diameter its class.
    surf_color(lo16(diameter_class(fs, fs.elem(k, col_diameter)).value_or(0)));
    surf_writemode(3);
    const double d = gsub(fs.elem(k, col_frequency), fs.fmodel(k), "frequency error");
    marker(fs.elem(k, col_length), d, 0);
    int32_t ix = 0, iy = 0;
    marker_centre(fs.elem(k, col_length), d, ix, iy);
    if (plus_on_screen(ix, iy)) ++shown;
  }

  const bool png = save_chart();
  const chart_report other = after_png();
  note_missing(shown, png, other.picture);
  if (!other.warning.empty()) con_note(other.warning);
  wait_line(png, other.picture);
  surf_mode(surf_mode_text);
}

void marker(const double& x, const double& y, const int32_t& kind) {
  traced t("marker");
  int32_t ix = 0, iy = 0;
  marker_centre(x, y, ix, iy);
  const segment* seg = small_cross;
  int n = 2;
  if (kind == 0) {
    seg = bold_plus;
    n = 6;
  } else if (kind == 1) {
    seg = bold_cross;
    n = 6;
  }
  // Sums are taken in 64 bits: their low 16 bits are those of the 32-bit
  // sums, which wrap where a 32-bit sum would overflow.
  for (int s = 0; s < n; ++s) {
    surf_moveto(lo16(int64_t(ix) + seg[s].fx), lo16(int64_t(iy) + seg[s].fy));
    surf_lineto(lo16(int64_t(ix) + seg[s].tx), lo16(int64_t(iy) + seg[s].ty));
  }
}
