// The fit state: the one record that every routine of the program shares.
// Members are in their storage order; all of them are zero at start-up.
#pragma once

#include <cstdint>
#include <optional>

#include "state/array1.h"

// The element table's vocabulary. Every array size and every check below
// and in the layers above uses these names.

// The columns of elem.
inline constexpr int col_diameter = 1;   // mm
inline constexpr int col_length = 2;     // mm
inline constexpr int col_frequency = 3;  // measured resonant frequency, MHz
inline constexpr int elem_columns = 3;

// The fixed limits. elem has max_rows rows; the loader reads one row past
// the last element, so at most max_rows - 1 hold elements.
inline constexpr int max_rows = 10;
// Diameters are classed by whole millimetres 1..max_diameter.
inline constexpr int max_diameter = 32;
// Class numbers, which are also the chart's colours: five classes.
inline constexpr int first_class = 10;
inline constexpr int last_class = 14;
inline constexpr int max_params = 20;
inline constexpr int max_equations = 1000;

struct fit_state {
  arr2<double, max_rows, elem_columns> elem;  // element rows, by the columns
  arr1<int32_t, max_diameter> dcls;  // class number per whole millimetre
  double yscale = 0;                 // chart: pixels per MHz of error
  double yorig = 0;                  // chart: pixel row of zero error
  double xorig = 0;                  // chart: length in mm at pixel column 0
  double xscale = 0;                 // chart: pixels per mm of length
  arr2<double, max_params, max_equations> amat;  // parameter j in equation i
  arr1<double, max_equations> bvec;              // right-hand side
  arr1<double, max_equations>
      xsol;                       // solution, in signed steps of each parameter
  arr1<double, max_params> par;   // model parameters
  arr1<double, max_params> dpar;  // finite-difference steps
  arr1<double, max_equations> fmodel;  // model frequency of each element, MHz
  double ssq = 0;                      // sum of squared residuals, MHz^2
  int32_t neq = 0;                     // equations in the system
  int32_t npar = 0;                    // fitted parameters
  int32_t nel = 0;                     // elements loaded
};

extern fit_state fs;

// The whole millimetre that a diameter in mm counts as for its class:
// dia + 0.5 truncated, when that is one of 1..max_diameter; none otherwise.
std::optional<int32_t> diameter_slot(double dia);

// The class number that the loader gave a diameter's whole millimetre; none
// when the diameter has no slot or its slot no class.
std::optional<int32_t> diameter_class(const fit_state& s, double dia);

// Default parameters, their steps and the number of fitted parameters.
void initpar();
