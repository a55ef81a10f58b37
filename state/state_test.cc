/*
 * Checks initpar's defaults and steps on the shared fit state, and how diameters map to
 * whole-millimetre slots and class numbers.
 */
#include "state/state.h"

#include <gtest/gtest.h>

namespace {

TEST(Initpar, SetsDefaultsAndSingleStepsOnly) {
  // fs is global, so it is reset first; the zero counts checked below hold only because initpar
  // leaves them untouched.
  fs = fit_state{};
  initpar();
  EXPECT_EQ(fs.npar, 1);
  EXPECT_EQ(fs.par(1), 0.13405);
  EXPECT_EQ(fs.par(2), 0.0547);
  EXPECT_EQ(fs.par(3), 0.733);
  // The step is (|p| + 0.1f) * 1e-6f, here 0.23405 times the float nearest 1e-6, hence the low
  // bits past 2.3405e-07.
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

// Half a millimetre rounds up; only whole millimetres 1..32 have a slot.
TEST(DiameterClass, SlotAndClassOfADiameter) {
  fit_state s{};
  // Only slots 6 and 32 get classes, so 0.5 has slot 1 but no class.
  s.dcls(6) = 10;
  s.dcls(32) = 11;
  struct {
    double dia;
    int slot;  // 0: none
    int cls;   // 0: none
  } cases[] = {
      {6.0, 6, 10},    {5.5, 6, 10}, {6.49, 6, 10}, {6.5, 7, 0},
      {0.5, 1, 0},     {0.49, 0, 0}, {-0.6, 0, 0},  {0.0, 0, 0},
      {32.49, 32, 11}, {32.5, 0, 0}, {1e300, 0, 0}, {-1e300, 0, 0},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(diameter_slot(t.dia).value_or(0), t.slot) << t.dia;
    EXPECT_EQ(diameter_class(s, t.dia).value_or(0), t.cls) << t.dia;
  }
}

}  // namespace
