#include "state/state.h"

#include "state/resonance.h"

fit_state fs;

void initpar() {
  for (int i = 1; i <= max_params; ++i) fs.par(i) = 0;
  fs.npar = 1;
  // The rod law starts from bare rods (p1 = 0) under its constant A.
  if (selected_model != model_kind::rod) fs.par(1) = 0.13405;
  const held_parameters held = model_held(selected_model);
  fs.par(2) = held.p2;
  fs.par(3) = held.p3;
  // Steps of a millionth of the parameter plus 0.1; both constants are
  // single-precision values.
  for (int i = 1; i <= max_params; ++i) {
    double a = fs.par(i) < 0 ? -fs.par(i) : fs.par(i);
    fs.dpar(i) = (a + double(0.1f)) * double(1e-6f);
  }
}

std::optional<int32_t> diameter_slot(double dia) {
  const double r = dia + 0.5;
  if (!(r >= 1 && r < max_diameter + 1)) return std::nullopt;
  return int32_t(r);
}

std::optional<int32_t> diameter_class(const fit_state& s, double dia) {
  const std::optional<int32_t> m = diameter_slot(dia);
  if (!m || s.dcls(*m) == 0) return std::nullopt;
  return s.dcls(*m);
}
