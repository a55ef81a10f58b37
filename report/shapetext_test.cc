#include "report/shapetext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A check whose first test fired, under the model's rows, with the other
// model's RMS error or without it.
shape_check fired(model_kind model, double value, const char* other,
                  std::optional<double> rms) {
  shape_check c;
  c.n = 9;
  shape_test t;
  t.freed = &shape_rows(model).front();
  t.held = t.freed->held(
      p1_table{{}, {}, {}, model_held(model).p2, model_held(model).p3, model});
  t.value = value;
  t.f = 37.85;
  t.critical = 12.246383348435087;
  t.fires = true;
  c.tests.push_back(t);
  c.fired = true;
  c.other_model = other;
  c.other_model_rms = rms;
  return c;
}

// The sentence of a fired test, in each model's words, with the other
// model's RMS error where the check holds it.
TEST(ShapeText, FiredTestsNameTheOtherModel) {
  struct {
    shape_check c;
    const char* outcome;
    const char* line;
  } const cases[] = {
      {fired(model_kind::empirical, 0.35412, "rod", 0.0404),
       "the model's diameter term does not fit",
       "the model's diameter term does not fit these rods (p3 would be 0.354, "
       "not 0.733; F = 37.9 against 12.2): lengths for other diameters may be "
       "off by several mm; with --model rod the RMS error would be 0.040 MHz"},
      {fired(model_kind::rod, 0.35339, "empirical", 5.63319),
       "the model's shortening of bare rods does not fit",
       "the model's shortening of bare rods does not fit these rods (A would "
       "be 0.353, not 0.243; F = 37.9 against 12.2): lengths for other "
       "diameters and frequencies may be off by several mm; with --model "
       "empirical the RMS error would be 5.633 MHz"},
      {fired(model_kind::rod, -0.6894, nullptr, std::nullopt),
       "the model's shortening of bare rods does not fit",
       "the model's shortening of bare rods does not fit these rods (A would "
       "be -0.689, not 0.243; F = 37.9 against 12.2): lengths for other "
       "diameters and frequencies may be off by several mm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape_check_text(c.c), c.outcome);
    EXPECT_EQ(shape_misfits(c.c), std::vector<std::string>{c.line});
  }
}

}  // namespace
