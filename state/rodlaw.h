// The rod law's constant A, in
//   f = model_constant / (L * (1 + A / (ln(L/D) - 1)) + p1),
// L and D in metres: fitted with p1 = 0 by least squares on the relative
// frequency error to the NEC-2 resonances of 276 bare rods, 2 to 25 mm and
// 28 to 450 MHz, L/D 50 to 2583 (tests/data/nec_rods.csv), which it meets
// to 0.088 % RMS and 0.187 % at most. tools/calibrate-rod prints it; a test
// checks that this is the value it prints.
#pragma once

inline constexpr double rod_law_a = 0.24318930920335988;

// The law's relative frequency error on those rods, RMS (the same tool
// prints it): what a table of bare rods still shows under the law.
inline constexpr double rod_law_rms_error = 0.00088;
