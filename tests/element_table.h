// A fresh fit state with the default parameters and the given element
// rows (diameter mm, length mm, frequency MHz), for tests of the model and
// the fit.
#pragma once

#include <array>
#include <vector>

#include "fit/fit.h"
#include "state/state.h"

inline void load_elements(const std::vector<std::array<double, 3>>& rows) {
  fs = fit_state{};
  initpar();
  int n = 0;
  for (const auto& r : rows) {
    ++n;
    for (int c = 1; c <= 3; ++c) fs.elem(n, c) = r[c - 1];
  }
  fs.nel = n;
}
