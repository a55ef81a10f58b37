// The run after the report call takes the fit's outcome as given: the
// verdict in it, and nothing recomputed, decides FIT.JSON's converged and
// verdict, FIT.SVG's warning, the line on standard error and the exit
// status.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "plot/window.h"
#include "recio/stop.h"
#include "stats/outcome.h"
#include "stats/robustfit.h"
#include "tests/console_capture.h"
#include "tests/element_table.h"
#include "tests/scratch_dir.h"

namespace {

TEST(RunOutcome, TheVerdictReachesEveryOutput) {
  const std::string warning =
      "elemfit: the fit did not reach the best p1 (set_by_the_test); do not "
      "use PARNEW.DAT or the lengths from it\n";
  struct {
    const char* what;
    fit_verdict verdict;
    int status;
  } cases[] = {
      // The table's fit converges; the outcome says otherwise.
      {"not converged", {false, "set_by_the_test"}, exit_unconverged},
      {"converged", {true, ""}, exit_done},
  };
  const std::vector<std::array<double, 3>> rows = {{6, 1480, 94.606},
                                                   {6, 1205.5, 112.698},
                                                   {8, 1010, 130.158},
                                                   {8, 862, 147.787},
                                                   {10, 750, 164.142}};
  // At the table's least-squares p1, which the verdict judges converged.
  p1_table t;
  t.p2 = 0.0547;
  t.p3 = 0.733;
  for (const auto& r : rows) {
    t.diameter.push_back(r[0] * mm_to_m);
    t.length.push_back(r[1] * mm_to_m);
    t.measured.push_back(r[2]);
  }
  const p1_fit best = fit_p1(t, {0, 1, 2, 3, 4});
  ASSERT_TRUE(best.ok);
  for (const auto& c : cases) {
    fs = report_state(rows, best.p1, t.p2, t.p3);
    fit_outcome o = fit_outcome_of(fs, {12, false});
    ASSERT_TRUE(o.verdict.converged) << c.what;
    o.verdict = c.verdict;

    scratch_dir dir;
    win_enable(false);
    int status = -2;
    std::string err;
    {
      console_capture con("\n");
      testing::internal::CaptureStderr();
      const int stopped = stop_status([&] { status = finish_run(o); });
      err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(stopped, -1) << c.what;
      EXPECT_EQ(con.out().rfind("RMS ERROR=", 0), 0u) << c.what << con.out();
    }
    win_enable(true);
    EXPECT_EQ(status, c.status) << c.what;

    const nlohmann::json j =
        nlohmann::json::parse(scratch_dir::read("FIT.JSON"));
    EXPECT_EQ(j["converged"], c.verdict.converged) << c.what;
    EXPECT_EQ(j["verdict"], c.verdict.why) << c.what;

    const std::string svg = scratch_dir::read("FIT.SVG");
    EXPECT_EQ(
        svg.find("The fit did not reach the best p1") != std::string::npos,
        !c.verdict.converged)
        << c.what;
    EXPECT_EQ(svg.find("(set_by_the_test);") != std::string::npos,
              !c.verdict.converged)
        << c.what;

    // The warning is the last line before the wait, and the only one.
    EXPECT_EQ(err, c.verdict.converged ? "" : warning) << c.what;
  }
}

}  // namespace
