#include "report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "report/fitjson.h"
#include "report/svgchart.h"
#include "stats/fitstats.h"
#include "tests/scratch_dir.h"

namespace {

// Four elements of 6 mm, the last one far off.
fit_state table() {
  fit_state s{};
  s.par(1) = 0.13405;
  s.par(2) = double(0.0547f);
  s.par(3) = double(0.733f);
  const double lengths[] = {600, 800, 1000, 1200};
  const double errors[] = {0.01, -0.02, 0.015, 0.4};
  s.dcls(6) = 10;
  for (int i = 0; i < 4; ++i) {
    ++s.nel;
    s.elem(s.nel, col_diameter) = 6;
    s.elem(s.nel, col_length) = lengths[i];
    s.elem(s.nel, col_frequency) = 140;
    s.fmodel(s.nel) = 140 + errors[i];
    s.ssq += errors[i] * errors[i];
  }
  s.neq = s.nel;
  return s;
}

// FIT.SVG and then FIT.JSON, each the document of the one set of
// statistics; a file that cannot be saved costs one line on standard error
// and leaves the other saved, and what was saved is returned. The table's
// frequencies do not follow its lengths, so the model check's line for the
// length term follows on standard error.
TEST(Report, SavesTheChartThenTheNumbers) {
  struct {
    const char* what;
    const char* blocked;  // a directory in the way, or nullptr
    const char* chart;    // saved_files::picture
    bool json;
    const char* err;  // the start of standard error
  } cases[] = {
      {"both saved", nullptr, "FIT.SVG", true, ""},
      {"FIT.SVG in the way", "FIT.SVG", "", true,
       "elemfit: FIT.SVG not saved: "},
      {"FIT.JSON in the way", "FIT.JSON", "FIT.SVG", false,
       "elemfit: FIT.JSON not saved: "},
  };
  const fit_state s = table();
  const fit_ending end{9, false};
  const fit_outcome o = fit_outcome_of(s, end);
  for (const auto& c : cases) {
    scratch_dir dir;
    if (c.blocked)
      std::filesystem::create_directories(std::string(c.blocked) + "/keep");
    testing::internal::CaptureStderr();
    const saved_files saved = report_save(s, o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved.picture, c.chart) << c.what;
    EXPECT_EQ(saved.json, c.json) << c.what;
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(err.empty() ? 0 : std::count(err.begin(), err.end(), '\n'),
              c.blocked ? 2 : 1)
        << c.what;
    EXPECT_NE(err.find("elemfit: the model's length term does not fit these "
                       "rods (p2 would be "),
              std::string::npos)
        << c.what << ": " << err;
    if (!saved.picture.empty()) {
      EXPECT_EQ(scratch_dir::read("FIT.SVG"), svg_chart(s, o)) << c.what;
    }
    if (saved.json) {
      EXPECT_EQ(scratch_dir::read("FIT.JSON"), fit_json(s, o)) << c.what;
    }
  }
}

}  // namespace
