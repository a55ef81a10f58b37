#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/state.h"
#include "plot/plot.h"
#include "plot/pngfile.h"
#include "plot/surface.h"
#include "plot/window.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"
#include "recio/wording.h"
#include "stats/fitverdict.h"
#include "stats/outcome.h"

namespace {

// The picture of the finished chart, replaced by every run.
constexpr char chart_file[] = "FIT.PNG";

// The surface takes the low 16 bits of a coordinate or colour.
int16_t lo16(int64_t v) { return static_cast<int16_t>(v); }

// Saves the chart. Failing to is no reason to end or change the run: one
// line on standard error says so. Returns whether it was saved.
bool save_chart() {
  const std::string err =
      png_save(chart_file, surf_pixels(), surf_width, surf_height, surf_palette,
               16, surf_drawn_rows());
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

// "element 4 lies" or "elements 3 and 8 lie".
std::string elements_verb(const std::vector<int32_t>& ks, const char* one,
                          const char* many) {
  return elements_named(ks) + " " + (ks.size() == 1 ? one : many);
}

}  // namespace

std::string chart_title(const saved_files& saved,
                        const std::vector<int>& flagged,
                        const std::vector<int32_t>& unshown) {
  std::vector<int32_t> off, on;
  for (int32_t k : flagged) {
    (std::find(unshown.begin(), unshown.end(), k) != unshown.end() ? off : on)
        .push_back(k);
  }
  if (flagged.empty()) off = unshown;
  std::string named;
  if (!off.empty())
    named = elements_verb(off, "lies", "lie") + " off this chart";
  if (!on.empty()) {
    if (!named.empty()) named += " and ";
    named += elements_verb(on, "is flagged as an outlier",
                           "are flagged as outliers");
  }
  if (!named.empty() && !saved.picture.empty())
    named += ", see " + saved.picture;
  if (!named.empty()) named += "; ";
  return "elemfit: " + named + win_go_on;
}

namespace {

// The wait for a keyboard line. With a window shown, the keyboard and the
// window are watched together; Enter in the window or closing it answers the
// wait like an empty line.
void wait_line(bool png, const saved_files& saved,
               const std::vector<int>& flagged,
               const std::vector<int32_t>& unshown) {
  if (!win_open(surf_pixels(), surf_palette,
                chart_title(saved, flagged, unshown).c_str())) {
    prompt(saved_as(png, saved.picture) + "; press Enter to go on");
  } else {
    prompt(
        "chart shown in a window; press Enter here or in the window to go "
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
    {2, 2, -2, -2},
    {-2, 2, 2, -2},
};

// A marker's centre on the screen, as marker() finds it.
void marker_centre(const double& x, const double& y, int32_t& ix, int32_t& iy) {
  ix =
      gint(gmul(gsub(x, fs.xorig, "marker column"), fs.xscale, "marker column"),
           "marker column");
  iy = gint(gadd(gmul(y, fs.yscale, "marker row"), fs.yorig, "marker row"),
            "marker row");
}

// Whether the whole bold plus at (ix, iy) lies on the screen, in its own
// place: a marker cut by the screen's edge, or brought onto it only by the
// surface's 16-bit wrap, does not show the element where it is.
bool plus_on_screen(int32_t ix, int32_t iy) {
  return ix >= 4 && ix <= surf_width - 5 && iy >= 4 && iy <= surf_height - 5;
}

// When some elements are not shown whole on the screen, one line on
// standard error says how many the picture shows, names the others, and
// names the picture that shows them all when the step after it saved one
// (other).
void note_missing(const std::vector<int32_t>& unshown, bool png,
                  const std::string& other) {
  if (unshown.empty()) return;
  // "element 4 lies", but "4, 6, 7, 8 and 9 lie" after "9 elements; ".
  const std::string outside = unshown.size() == 1
                                  ? elements_verb(unshown, "lies", "lie")
                                  : number_list(unshown) + " lie";
  con_note(std::string("elemfit: ") + (png ? chart_file : "the chart") +
           " shows " + std::to_string(fs.nel - int32_t(unshown.size())) +
           " of " + std::to_string(fs.nel) + " elements; " + outside +
           " outside its range" +
           (other.empty() ? "" : " (" + other + " shows them all)"));
}

}  // namespace

void plotfit(const fit_outcome& o, save_step after_png) {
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

  std::vector<int32_t> unshown;
  for (int32_t k = 1; k <= fs.nel; ++k) {
    // The loader gave every element's diameter its class.
    surf_color(lo16(diameter_class(fs, fs.elem(k, col_diameter)).value_or(0)));
    surf_writemode(3);
    const double d =
        gsub(fs.elem(k, col_frequency), fs.fmodel(k), "frequency error");
    marker(fs.elem(k, col_length), d, 0);
    int32_t ix = 0, iy = 0;
    marker_centre(fs.elem(k, col_length), d, ix, iy);
    if (!plus_on_screen(ix, iy)) unshown.push_back(k);
  }

  const bool png = save_chart();
  const saved_files saved = after_png(o);
  note_missing(unshown, png, saved.picture);
  if (!o.verdict.converged) {
    con_note("elemfit: " + verdict_warning(o.verdict.why));
  }
  wait_line(png, saved, o.stats.outliers, unshown);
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
