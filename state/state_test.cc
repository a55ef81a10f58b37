#include "state/state.h"

#include <gtest/gtest.h>

namespace {

TEST(Initpar, SetsDefaultsAndSingleStepsOnly) {
  fs = fit_state{};
  initpar();
  EXPECT_EQ(fs.npar, 1);
  EXPECT_EQ(fs.par(1), 0.13405);
  EXPECT_EQ(fs.par(2), 0.0547);
  EXPECT_EQ(fs.par(3), 0.733);
  EXPECT_EQ(fs.dpar(1), 2.3405000089919669e-07);
  EXPECT_EQ(fs.dpar(2), 1.5470000109953617e-07);
  EXPECT_EQ(fs.dpar(3), 8.329999993869933e-07);
  for (int i = 4; i <= 20; ++i) {
    EXPECT_EQ(fs.par(i), 0.0);
    EXPECT_EQ(fs.dpar(i), 1.0000000123764039e-07);
  }
  EXPECT_EQ(fs.nel, 0);
  EXPECT_EQ(fs.neq, 0);
  EXPECT_EQ(fs.ssq, 0.0);
}

}  // namespace
