// The natural logarithm of the rod law, from +, -, *, / and the bits of a
// double alone, so that every build (native, Windows, ARM, WebAssembly)
// gets the same bits: the C libraries' log differ in the last bit for a
// few arguments. Within 1 ulp of the true value for every positive double
// (rodlog_test.cc checks it against 50-digit arithmetic).
#pragma once

// log(x): -inf for 0, NaN for a negative x or a NaN, +inf for +inf.
double rod_log(double x);
