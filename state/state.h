// The fit state: the one record that every routine of the program shares.
// Members are in their storage order; all of them are zero at start-up.
#pragma once

#include <cstdint>

#include "state/array1.h"

// The columns of elem.
inline constexpr int col_diameter = 1;   // mm
inline constexpr int col_length = 2;     // mm
inline constexpr int col_frequency = 3;  // measured resonant frequency, MHz

struct fit_state {
  arr2<double, 10, 3> elem;    // element rows, by the columns above
  arr1<int32_t, 32> dcls;      // class number per whole-millimetre diameter
  double yscale = 0;           // chart: pixels per MHz of error
  double yorig = 0;            // chart: pixel row of zero error
  double xorig = 0;            // chart: length in mm at pixel column 0
  double xscale = 0;           // chart: pixels per mm of length
  arr2<double, 20, 1000> amat;  // amat(j, i): parameter j in equation i
  arr1<double, 1000> bvec;     // right-hand side
  arr1<double, 1000> xsol;     // solution, in signed steps of each parameter
  arr1<double, 20> par;        // model parameters
  arr1<double, 20> dpar;       // finite-difference steps
  arr1<double, 1000> fmodel;   // model frequency of each element, MHz
  double ssq = 0;              // sum of squared residuals, MHz^2
  int32_t neq = 0;             // equations in the system
  int32_t npar = 0;            // fitted parameters
  int32_t nel = 0;             // elements loaded
};

extern fit_state fs;

// Default parameters, their steps and the number of fitted parameters.
void initpar();
