#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "state/state.h"
#include "plot/frame_testing.h"
#include "plot/plot.h"
#include "plot/surface.h"
#include "plot/window.h"
#include "recio/replace_file.h"
#include "tests/console_capture.h"
#include "tests/scratch_dir.h"

namespace {

using frame_testing::diff;
using frame_testing::frame;

struct element {
  double dia, len, measured, model;
};

// The fit state as the loader and the report call leave it: classes from 10
// in order of first appearance.
void load(const std::vector<element>& els) {
  fs = fit_state{};
  int32_t next = 10;
  for (const element& e : els) {
    ++fs.nel;
    fs.elem(fs.nel, col_diameter) = e.dia;
    fs.elem(fs.nel, col_length) = e.len;
    fs.elem(fs.nel, col_frequency) = e.measured;
    fs.fmodel(fs.nel) = e.model;
    const int m = int(e.dia + 0.5);
    if (fs.dcls(m) == 0) fs.dcls(m) = next++;
  }
}

// Stands in for the report that a run saves once FIT.PNG is saved: FIT.SVG
// and FIT.JSON, each replaced as the report replaces them (a failure is one
// line on standard error); what was saved.
saved_files report_stand_in(const fit_outcome&) {
  saved_files saved;
  if (save_text("FIT.SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n")) {
    saved.picture = "FIT.SVG";
  }
  saved.json = save_text("FIT.JSON", "{}\n");
  return saved;
}

// Runs plotfit in a scratch directory with the window off and one line on
// the keyboard, taking the step after FIT.PNG; returns the run's stop status
// (-1: returned).
struct chart_run {
  int status;
  std::string out;  // console bytes
  std::string err;  // standard error
};

save_step step_after_png = report_stand_in;
// The outcome that plotfit is given: a converged fit, no element flagged.
fit_outcome drawn_outcome{{}, {}, {true, ""}};

chart_run draw(const std::vector<element>& els, std::string keyboard = "\n") {
  load(els);
  win_enable(false);
  console_capture con(std::move(keyboard));
  testing::internal::CaptureStderr();
  const int status =
      stop_status([] { plotfit(drawn_outcome, step_after_png); });
  const std::string err = testing::internal::GetCapturedStderr();
  win_enable(true);
  return {status, con.out(), err};
}

// The chart without markers: the zero line and the legend.
frame background(const std::vector<std::pair<int, uint8_t>>& legend) {
  frame f;
  f.line(0, 383, 1023, 383, 7);
  int col = 3;
  for (auto [dia, colour] : legend) {
    char label[8];
    std::snprintf(label, sizeof label, " %2d   ", dia);
    f.text(3, col, label, colour);
    col += 6;
  }
  return f;
}

// Decodes an indexed PNG into its indices; checks its header and palette.
std::vector<uint8_t> read_png(const char* name) {
  std::vector<uint8_t> px;
  FILE* fp = std::fopen(name, "rb");
  if (!fp) {
    ADD_FAILURE() << "cannot open " << name;
    return px;
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rows(1024 * 768);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    ADD_FAILURE() << "bad PNG";
    return px;
  }
  png_init_io(png, fp);
  png_read_info(png, info);
  EXPECT_EQ(png_get_image_width(png, info), 1024u);
  EXPECT_EQ(png_get_image_height(png, info), 768u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  png_colorp pal = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &pal, &n);
  EXPECT_EQ(n, 16);
  for (int i = 0; i < n && i < 16; ++i) {
    EXPECT_EQ(pal[i].red, frame_testing::palette[i][0]) << i;
    EXPECT_EQ(pal[i].green, frame_testing::palette[i][1]) << i;
    EXPECT_EQ(pal[i].blue, frame_testing::palette[i][2]) << i;
  }
  png_set_packing(png);
  png_read_update_info(png, info);
  if (png_get_image_width(png, info) == 1024 &&
      png_get_image_height(png, info) == 768 &&
      png_get_rowbytes(png, info) == 1024) {
    for (int y = 0; y < 768; ++y)
      png_read_row(png, rows.data() + y * 1024, nullptr);
    png_read_end(png, nullptr);
    px = rows;
  } else {
    ADD_FAILURE() << "unexpected PNG layout";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return px;
}

TEST(Plotfit, ZeroLineAloneWithoutElements) {
  scratch_dir dir;
  const chart_run r = draw({});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");  // the chart adds no console bytes
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(surf_graphics());  // back in text mode
  EXPECT_EQ(diff(surf_pixels(), background({})), "");
  for (int x = 0; x < 1024; ++x) ASSERT_EQ(surf_pixel(x, 383), 7) << x;
  EXPECT_EQ(fs.yscale, 1000.0);
  EXPECT_EQ(fs.yorig, 383.0);
  EXPECT_EQ(fs.xorig, 0.0);
  EXPECT_EQ(fs.xscale, 0.5);
}

// One element each: where its bold plus lands (rounding of row and column)
// and how it is cut at the edges. The whole picture is compared.
TEST(Plotfit, MarkerPositions) {
  struct {
    const char* what;
    element e;
    int col, row;
  } cases[] = {
      {"no error", {6, 1000, 280, 280}, 500, 383},
      {"+0.0005 MHz stays on the zero line", {6, 1000, 0.0005, 0}, 500, 383},
      {"-0.0005 MHz one row up", {6, 1000, -0.0005, 0}, 500, 382},
      {"+0.1 MHz below", {6, 1000, 0.1, 0}, 500, 483},
      {"-0.1 MHz above", {6, 1000, -0.1, 0}, 500, 283},
      {"-0.3835 MHz truncates to row 0", {6, 1000, -0.3835, 0}, 500, 0},
      {"1001.0 mm", {6, 1001.0, 0, 0}, 500, 383},
      {"1001.9 mm", {6, 1001.9, 0, 0}, 500, 383},
      {"left edge", {6, 2.0, 0, 0}, 1, 383},
      {"right edge", {6, 2047.9, 0, 0}, 1023, 383},
      {"bottom edge", {6, 1000, 0.3849, 0}, 500, 767},
      // 145.2 - 145.25 is a little below -0.05 in double precision.
      {"measured minus model", {6, 700, 145.2, 145.25}, 350, 332},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const chart_run r = draw({c.e});
    ASSERT_EQ(r.status, -1) << c.what << r.out;
    frame want = background({{6, 10}});
    want.plus(c.col, c.row, 10);
    EXPECT_EQ(diff(surf_pixels(), want), "") << c.what;
  }
}

TEST(Plotfit, BoldPlusHas45Pixels) {
  scratch_dir dir;
  draw({{6, 400, -0.2, 0}});  // centre (200, 183), clear of everything
  int n = 0;
  for (int y = 170; y < 200; ++y)
    for (int x = 185; x < 215; ++x) {
      const int dx = std::abs(x - 200), dy = std::abs(y - 183);
      const bool in = (dx <= 4 && dy <= 1) || (dx <= 1 && dy <= 4);
      EXPECT_EQ(surf_pixel(x, y), in ? 10 : 0) << x << "," << y;
      n += in;
    }
  EXPECT_EQ(n, 45);
}

// Five classes fill the legend: ordered by diameter, coloured by first
// appearance, on cells 3 to 32 of text row 3.
TEST(Plotfit, LegendOrderAndColours) {
  scratch_dir dir;
  draw({{12, 1600, 0.3, 0},
        {6, 1650, 0.3, 0},
        {3, 1700, 0.3, 0},
        {25, 1750, 0.3, 0},
        {32, 1800, 0.3, 0}});
  frame want = background({{3, 12}, {6, 11}, {12, 10}, {25, 13}, {32, 14}});
  want.plus(800, 683, 10);
  want.plus(825, 683, 11);
  want.plus(850, 683, 12);
  want.plus(875, 683, 13);
  want.plus(900, 683, 14);
  EXPECT_EQ(diff(surf_pixels(), want), "");
  // The legend's set pixels lie in pixel columns 16..255, rows 32..40, and
  // the last digit of the fifth entry ends at column 230.
  int left = 1024, right = -1, top = 768, bottom = -1;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 1024; ++x)
      if (surf_pixel(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(left, 16 + 8 + 8);  // first entry "  3": digit in the third cell
  EXPECT_EQ(right, 16 + 4 * 48 + 2 * 8 + 6);
  EXPECT_EQ(top, 32);
  EXPECT_EQ(bottom, 40);
}

TEST(Plotfit, LegendByDiameterColoursByAppearance) {
  scratch_dir dir;
  draw({{12, 1600, 0.3, 0}, {6, 1700, 0.3, 0}});
  frame want = background({{6, 11}, {12, 10}});
  want.plus(800, 683, 10);
  want.plus(850, 683, 11);
  EXPECT_EQ(diff(surf_pixels(), want), "");
  // "6" in the fifth cell, in light cyan; "12" in cells 10 and 11, light green.
  EXPECT_EQ(surf_pixel(4 * 8 + 2, 30 + 2), 11);  // top of the 6
  EXPECT_EQ(surf_pixel(9 * 8 + 3, 30 + 2), 10);  // top of the 1
}

TEST(Plotfit, DiameterRoundsToItsClass) {
  scratch_dir dir;
  // 9.5 mm belongs to the 10 mm class, 9.49 mm to the 9 mm class.
  draw({{10, 1600, 0.3, 0},
        {9, 1700, 0.3, 0},
        {9.5, 1800, 0.3, 0},
        {9.49, 1900, 0.3, 0}});
  EXPECT_EQ(surf_pixel(900, 683), 10);
  EXPECT_EQ(surf_pixel(950, 683), 11);
}

// Markers cover the zero line and the legend; a later marker covers an
// earlier one.
TEST(Plotfit, LaterDrawingCoversEarlier) {
  scratch_dir dir;
  draw({{6, 1000, 0.0, 0},
        {8, 1004, 0.002, 0},
        {6, 44, -0.347, 0},
        {8, 1004, 0.002, 0.002}});
  frame want = background({{6, 10}, {8, 11}});
  want.plus(500, 383, 10);
  want.plus(502, 385, 11);
  want.plus(22, 36, 10);  // over the legend's first entry
  want.plus(502, 383, 11);
  EXPECT_EQ(diff(surf_pixels(), want), "");
  EXPECT_EQ(surf_pixel(500, 383), 11);
}

// Positions beyond the screen reach the surface as their low 16 bits.
TEST(Plotfit, FarOffMarkersWrapAt16Bits) {
  struct {
    const char* what;
    element e;
    void (*expect)(frame&);
  } cases[] = {
      {"column 65536 + 100 wraps to 100",
       {6, 2.0 * 65636, 0, 0},
       [](frame& f) { f.plus(100, 383, 10); }},
      {"row 65536 + 300 wraps to 300",
       {6, 1000, 65.453, 0},
       [](frame& f) { f.plus(500, 300, 10); }},
      {"row -65536 + 200 wraps to 200",
       {6, 1000, -65.719, 0},
       [](frame& f) { f.plus(500, 200, 10); }},
      // Centre 32766: the bars' right ends pass 32767 and come back from the
      // far left, so the horizontal bars cross the whole screen.
      {"column 32766",
       {6, 65532, 0, 0},
       [](frame& f) {
         for (int y = 382; y <= 384; ++y) f.line(0, y, 1023, y, 10);
       }},
      {"far off everywhere", {6, 2.0e6, -1000.0, 0}, [](frame&) {}},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const chart_run r = draw({c.e});
    ASSERT_EQ(r.status, -1) << c.what;
    frame want = background({{6, 10}});
    c.expect(want);
    EXPECT_EQ(diff(surf_pixels(), want), "") << c.what;
  }
}

TEST(Plotfit, SavesThePictureBeforeTheWait) {
  scratch_dir dir;
  scratch_dir::write("FIT.PNG", "an old picture");
  const chart_run r =
      draw({{12, 1600, 0.05, 0}, {6, 700, -0.12, 0}, {3, 1200, 0.0, 0}});
  ASSERT_EQ(r.status, -1);
  EXPECT_EQ(r.err, "");
  const std::vector<uint8_t> png = read_png("FIT.PNG");
  ASSERT_EQ(png.size(), std::size_t(1024 * 768));
  EXPECT_TRUE(std::equal(png.begin(), png.end(), surf_pixels()));
  // Only FIT.PNG, FIT.SVG and FIT.JSON are left: no temporary file.
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"FIT.JSON", "FIT.PNG", "FIT.SVG"}));

  // A fatal answer to the wait leaves the complete picture saved.
  std::filesystem::remove("FIT.PNG");
  const chart_run bad = draw({{6, 700, -0.12, 0}}, "x\n");
  EXPECT_EQ(bad.status, exit_fatal);
  EXPECT_TRUE(std::filesystem::exists("FIT.PNG"));
}

// The step after FIT.PNG comes between the saved picture and the wait and
// is given the outcome, the picture it names is the one the note on missing
// elements points to, and the verdict's warning on a fit that did not
// converge follows that note.
std::vector<std::string> step_log;

saved_files logging_step(const fit_outcome& o) {
  step_log.push_back(std::filesystem::is_regular_file("FIT.PNG")
                         ? "after FIT.PNG"
                         : "without FIT.PNG");
  step_log.push_back(o.verdict.why);
  if (step_log.size() == 2) return {"OTHER.SVG", true};
  return {};
}

TEST(Plotfit, TakesTheStepBetweenThePictureAndTheWait) {
  const std::string missing =
      "elemfit: FIT.PNG shows 0 of 1 elements; element 1 lies outside its "
      "range";
  scratch_dir dir;
  step_log.clear();
  step_after_png = logging_step;
  drawn_outcome.verdict = {false, "a reason"};
  const chart_run named = draw({{6, 5000, 0, 0}}, "x\n");
  drawn_outcome.verdict = {true, ""};
  const chart_run unnamed = draw({{6, 5000, 0, 0}});
  step_after_png = report_stand_in;
  EXPECT_EQ(named.status, exit_fatal);  // the wait came after the step
  EXPECT_EQ(unnamed.status, -1);
  EXPECT_EQ(step_log, (std::vector<std::string>{"after FIT.PNG", "a reason",
                                                "after FIT.PNG", ""}));
  EXPECT_EQ(named.err, missing +
                           " (OTHER.SVG shows them all)\n"
                           "elemfit: the fit did not reach the best p1 (a "
                           "reason); do not use PARNEW.DAT or the lengths "
                           "from it\n");
  EXPECT_EQ(unnamed.err, missing + "\n");
}

// A picture that cannot be saved costs one line on standard error and
// changes nothing else.
TEST(Plotfit, UnsavablePictureOnlyWarns) {
  scratch_dir dir;
  std::filesystem::create_directories("FIT.PNG/keep");
  const chart_run r = draw({{6, 1000, 0.0, 0}});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("FIT.PNG"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory("FIT.PNG/keep"));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 3);  // FIT.SVG, FIT.JSON; the temporary file is gone
  frame want = background({{6, 10}});
  want.plus(500, 383, 10);
  EXPECT_EQ(diff(surf_pixels(), want), "");
}

// The same for the annotated chart: FIT.PNG is saved all the same.
TEST(Plotfit, UnsavableAnnotatedChartOnlyWarns) {
  scratch_dir dir;
  std::filesystem::create_directories("FIT.SVG/keep");
  const chart_run r = draw({{6, 1000, 0.0, 0}});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("elemfit: FIT.SVG not saved: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory("FIT.SVG/keep"));
  EXPECT_TRUE(std::filesystem::is_regular_file("FIT.PNG"));
}

// The same for the fit report: both pictures are saved all the same.
TEST(Plotfit, UnsavableFitReportOnlyWarns) {
  scratch_dir dir;
  std::filesystem::create_directories("FIT.JSON/keep");
  const chart_run r = draw({{6, 1000, 0.0, 0}});
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("elemfit: FIT.JSON not saved: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory("FIT.JSON/keep"));
  EXPECT_TRUE(std::filesystem::is_regular_file("FIT.PNG"));
  EXPECT_TRUE(std::filesystem::is_regular_file("FIT.SVG"));
}

// Elements that FIT.PNG does not show whole, in their place, are counted and
// named on standard error: a marker cut by the screen's edge or brought onto
// it by the 16-bit wrap does not count as shown. The picture is the same
// either way.
TEST(Plotfit, MissingElementsAreNoted) {
  const std::string svg = " outside its range (FIT.SVG shows them all)\n";
  struct {
    const char* what;
    std::vector<element> els;
    std::string err;
  } cases[] = {
      {"all on the screen",
       {{6, 1000, 0.1, 0},
        {6, 8, 0, 0},
        {6, 2038.9, 0, 0},
        {6, 1000, -0.379, 0},
        {6, 1000, 0.3809, 0}},
       ""},
      {"bar ends on the screen",
       {{6, 2054, 0, 0},
        {6, 1000, -0.387, 0},
        {6, 1000, 0.3889, 0},
        {6, 1000, 0.1, 0},
        {6, 6, 0, 0},
        {6, 1000, -0.3795, 0}},
       "elemfit: FIT.PNG shows 1 of 6 elements; 1, 2, 3, 5 and 6 lie" + svg},
      {"one beyond 2048 mm",
       {{6, 1000, 0, 0}, {6, 2058, 0, 0}},
       "elemfit: FIT.PNG shows 1 of 2 elements; element 2 lies" + svg},
      {"errors beyond the screen",
       {{6, 1000, 0.5, 0}, {6, 1000, -0.5, 0}, {8, 500, 0, 0}},
       "elemfit: FIT.PNG shows 1 of 3 elements; 1 and 2 lie" + svg},
      {"wrapped back onto the screen",
       {{6, 2.0 * 65636, 0, 0}},
       "elemfit: FIT.PNG shows 0 of 1 elements; element 1 lies" + svg},
      {"none shown",
       {{6, 5000, 0, 0}},
       "elemfit: FIT.PNG shows 0 of 1 elements; element 1 lies" + svg},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const chart_run r = draw(c.els);
    ASSERT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  // Without FIT.SVG the note does not promise it.
  scratch_dir dir;
  std::filesystem::create_directories("FIT.SVG/keep");
  const chart_run r = draw({{6, 5000, 0, 0}});
  EXPECT_NE(
      r.err.find("\nelemfit: FIT.PNG shows 0 of 1 elements; element 1 lies "
                 "outside its range\n"),
      std::string::npos)
      << r.err;
}

// The window's title names the flagged elements, or without any the
// elements off the chart, and points to the picture that shows them all.
TEST(Plotfit, WindowTitleNamesTheSuspects) {
  const std::string go_on = "press Enter here or in the terminal to go on";
  struct {
    const char* what;
    saved_files saved;
    std::vector<int> flagged;
    std::vector<int32_t> unshown;
    std::string title;
  } cases[] = {
      {"nothing to name", {"FIT.SVG"}, {}, {}, "elemfit: " + go_on},
      {"flagged and off the chart",
       {"FIT.SVG"},
       {4},
       {4, 6, 7, 8, 9},
       "elemfit: element 4 lies off this chart, see FIT.SVG; " + go_on},
      {"two flagged, off the chart",
       {"FIT.SVG"},
       {3, 8},
       {2, 3, 8},
       "elemfit: elements 3 and 8 lie off this chart, see FIT.SVG; " + go_on},
      {"flagged on the chart",
       {"FIT.SVG"},
       {2},
       {},
       "elemfit: element 2 is flagged as an outlier, see FIT.SVG; " + go_on},
      {"flagged on and off",
       {"FIT.SVG"},
       {2, 5, 7},
       {5},
       "elemfit: element 5 lies off this chart and elements 2 and 7 are "
       "flagged as outliers, see FIT.SVG; " +
           go_on},
      {"none flagged, three off",
       {"FIT.SVG"},
       {},
       {1, 2, 3},
       "elemfit: elements 1, 2 and 3 lie off this chart, see FIT.SVG; " +
           go_on},
      {"no picture to point to",
       {""},
       {4},
       {4},
       "elemfit: element 4 lies off this chart; " + go_on},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chart_title(c.saved, c.flagged, c.unshown), c.title) << c.what;
  }
}

// The wait follows the Enter-wait rules; faults in the chart end the run
// with their diagnostic, and the display is back in text mode either way.
TEST(Plotfit, WaitAndFaults) {
  struct {
    const char* what;
    element e;
    std::string keyboard;
    int status;
    std::string out_head;  // start of the console output
    bool picture_saved;
  } cases[] = {
      {"empty line", {6, 1000, 0, 0}, "\n", -1, "", true},
      {"blank first", {6, 1000, 0, 0}, " x\n", -1, "", true},
      {"digit first", {6, 1000, 0, 0}, "7abc\n", -1, "", true},
      {"letter", {6, 1000, 0, 0}, "q\n", exit_fatal, "*ERR* IO-07", true},
      {"end of input", {6, 1000, 0, 0}, "", exit_fatal, "*ERR* IO-09", true},
      {"length too large for an integer",
       {6, 4.3e9, 0, 0},
       "\n",
       exit_fatal,
       "*ERR* KO-06",
       false},
      {"error too large for an integer",
       {6, 1000, 2.2e6, 0},
       "\n",
       exit_fatal,
       "*ERR* KO-06",
       false},
      {"error overflows",
       {6, 1000, 1.5e308, -1.5e308},
       "\n",
       exit_fatal,
       "*ERR* KO-02",
       false},
      {"row overflows",
       {6, 1000, 1e306, 0},
       "\n",
       exit_fatal,
       "*ERR* KO-02",
       false},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const chart_run r = draw({c.e}, c.keyboard);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out.substr(0, c.out_head.size()), c.out_head) << c.what;
    if (c.status != -1) {
      EXPECT_NE(r.out.find("plotfit"), std::string::npos) << c.what << r.out;
    }
    EXPECT_FALSE(surf_graphics()) << c.what;
    EXPECT_EQ(std::filesystem::exists("FIT.PNG"), c.picture_saved) << c.what;
  }
}

// The marker kinds drawn directly at (100, 100), as pictures of the 15 x 9
// pixels around the centre; the current position is left at the end of the
// last stroke.
TEST(Marker, Kinds) {
  const char* const plus[9] = {
      "......###......", "......###......", "......###......",
      "...#########...", "...#########...", "...#########...",
      "......###......", "......###......", "......###......",
  };
  const char* const bold_cross[9] = {
      "#.##.......##.#", ".####.....####.", "...#.#...#.#...",
      "....#######....", "......###......", "....#######....",
      "...#.#...#.#...", ".####.....####.", "#.##.......##.#",
  };
  const char* const cross[9] = {
      "...............", "...............", ".....#...#.....",
      "......#.#......", ".......#.......", "......#.#......",
      ".....#...#.....", "...............", "...............",
  };
  struct {
    int32_t kind;
    const char* const* picture;
    int end_x, end_y;  // the current position afterwards
  } cases[] = {
      {0, plus, 99, 96},    {1, bold_cross, 105, 96}, {2, cross, 102, 98},
      {-1, cross, 102, 98}, {99, cross, 102, 98},
  };
  fs = fit_state{};
  fs.yscale = 1000.0;
  fs.yorig = 383.0;
  fs.xorig = 0.0;
  fs.xscale = 0.5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    surf_mode(260);
    surf_color(13);
    marker(200.0, -0.283, c.kind);  // centre (100, 100)
    std::string got, want;
    for (int y = 90; y <= 110; ++y) {
      for (int x = 88; x <= 112; ++x) {
        got += surf_pixel(x, y) == 13 ? '#' : surf_pixel(x, y) == 0 ? '.' : '?';
        const bool inside = std::abs(x - 100) <= 7 && std::abs(y - 100) <= 4;
        want += inside ? c.picture[y - 96][x - 93] : '.';
      }
      got += '\n';
      want += '\n';
    }
    EXPECT_EQ(got, want);
    surf_lineto(int16_t(c.end_x), 50);
    for (int y = 50; y <= c.end_y; ++y)
      EXPECT_EQ(surf_pixel(c.end_x, y), 13) << y;
    surf_mode(-1);
  }
  // The small cross: two diagonals of five pixels sharing their centre.
  surf_mode(260);
  surf_color(13);
  marker(200.0, -0.283, 5);
  int n = 0;
  for (int y = 90; y < 110; ++y)
    for (int x = 90; x < 110; ++x) n += surf_pixel(x, y) == 13;
  EXPECT_EQ(n, 9);
  surf_mode(-1);
}

}  // namespace
