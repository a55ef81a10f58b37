/*
 * Checks resfreq against a hand evaluation of the empirical law with the default parameters. It
 * also checks resid's three kinds of call on small tables: which of bvec, amat and FIT.DAT each
 * one fills, FIT.DAT's F8.3 records with their asterisk overflow, an empty table, and the fatal
 * diagnostics the guarded arithmetic raises.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fit/fit.h"
#include "state/state.h"
#include "recio/units.h"
#include "tests/console_capture.h"
#include "tests/element_table.h"
#include "tests/scratch_dir.h"

namespace {

TEST(Model, DefaultParametersGiveTheKnownFrequency) {
  load_elements({});
  double len = 1.0, dia = 0.01;
  double f = resfreq(len, dia);
  EXPECT_NEAR(f, 130.01754, 1e-5);
  // Evaluated as (1 - p2) * L + sqrt(D) * p3 + p1, in that order.
  double den = (1 - 0.0547) * len + std::sqrt(dia) * 0.733 + 0.13405;
  // Exact equality, not a tolerance: the guarded evaluation must match this order of operations
  // bit for bit, with p1, p2 and p3 at the defaults written here.
  EXPECT_EQ(f, 149.864729 / den);
}

TEST(Resid, EachCallFillsOnlyItsOwnPart) {
  load_elements({{10, 1000, 129}, {6, 500, 280}});
  // Equation 3 lies past the table's two, so resid(1) must leave it at 42; a write beyond fs.neq
  // would show up here.
  fs.amat(1, 3) = 42;  // a damping row from an earlier iteration
  resid(resid_base);
  EXPECT_EQ(fs.neq, 2);
  double r1 = fs.bvec(1), r2 = fs.bvec(2);
  EXPECT_NEAR(r1, 1.01754, 1e-5);
  EXPECT_EQ(fs.ssq, r1 * r1 + r2 * r2);

  // Unchanged parameters: a column of exact zeros, bvec kept.
  resid(1);
  EXPECT_EQ(fs.amat(1, 1), 0.0);
  EXPECT_EQ(fs.amat(1, 2), 0.0);
  EXPECT_EQ(fs.amat(1, 3), 42.0);
  EXPECT_EQ(fs.bvec(1), r1);

  // A moved parameter: the plain difference, not divided by the step.
  fs.par(1) += 0.001;
  resid(1);
  // The literal arguments are the element's 1000 mm and 10 mm after resid's multiplication by
  // mm_to_m, to the last bit, so the expectation can be exact.
  EXPECT_EQ(fs.amat(1, 1),
            (resfreq(1.0000000474974513, 0.010000000474974513) - 129) - r1);
  // A larger p1 lengthens the denominator, so the model frequency, and with it the residual,
  // falls.
  EXPECT_LT(fs.amat(1, 1), 0.0);
  EXPECT_EQ(fs.bvec(1), r1);
}

TEST(Resid, ReportCallWritesFitDat) {
  scratch_dir dir;
  load_elements({{10, 1000, 129}, {12345.678, 10000, -999.9996}});
  // The size check below shows that the two records leave none of these 400 characters behind.
  scratch_dir::write("FIT.DAT", std::string(400, '#'));
  open_unit(report_unit, "FIT.DAT");
  resid(resid_report);
  close_unit(report_unit);
  EXPECT_EQ(fs.neq, 2);
  EXPECT_NEAR(fs.fmodel(1), 130.01754, 1e-5);
  // Fields that do not fit in F8.3 are asterisks; the others stay.
  std::string want = "1000.000  10.000 129.000   1.018\r\n";
  std::string got = scratch_dir::read("FIT.DAT");
  EXPECT_EQ(got.substr(0, want.size()), want);
  // 12345.678 and 10000 need nine characters, one more than F8.3's eight, so the first two fields
  // are all asterisks.
  EXPECT_EQ(got.substr(want.size(), 16), "****************");
  EXPECT_EQ(got.size(), 2 * want.size());
}

TEST(Resid, AnEmptyTableFormsNoEquation) {
  scratch_dir dir;
  load_elements({});
  scratch_dir::write("FIT.DAT", "kept\r\n");
  open_unit(report_unit, "FIT.DAT");
  resid(resid_report);
  close_unit(report_unit);
  EXPECT_EQ(fs.neq, 0);
  EXPECT_EQ(fs.ssq, 0.0);
  // With no element there is no equation and no record: FIT.DAT keeps its content.
  EXPECT_EQ(scratch_dir::read("FIT.DAT"), "kept\r\n");
}

TEST(Resid, ModelFaultsAreDiagnosed) {
  struct {
    const char* what;
    std::array<double, 3> element;
    double par1;
    const char* prefix;
  } cases[] = {
      {"negative diameter", {-4, 1000, 100}, 0.13405, "*ERR* LI-03 "},
      // 0.9453 * L + 0.733 * sqrt(0) + p1 = 0
      {"zero denominator",
       {0, 1000, 100},
       -((1 - 0.0547) * (1000 * double(0.001f))),
       "*ERR* KO-01 "},
      {"square overflows", {6, 1000, -1e300}, 0.13405, "*ERR* KO-02 "},
  };
  for (const auto& c : cases) {
    load_elements({c.element});
    fs.par(1) = c.par1;
    console_capture con;
    // stop_status catches the stop, so the loop goes on to the next case. Each fault must end with
    // exit_fatal and a console line that starts with its *ERR* code.
    EXPECT_EQ(stop_status([] { resid(resid_base); }), exit_fatal) << c.what;
    EXPECT_EQ(con.out().rfind(c.prefix, 0), 0u) << c.what << con.out();
  }
}

}  // namespace
