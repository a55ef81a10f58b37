// The resonance model, written once: the frequency in MHz of a straight rod
// is model_constant divided by its effective length in metres,
//   (1 - p2) * length + sqrt(diameter) * p3 + p1,
// summed in this order. The arithmetic is a policy so that the fit can run
// it guarded (a fault ends the run with its diagnostic) and the statistics
// and charts plainly, with bit-identical results wherever neither faults.
#pragma once

#include <cmath>

// The model's constant, in metre-MHz.
inline constexpr double model_constant = 149.864729;

// Millimetres to metres, by the single-precision value of 0.001.
inline constexpr double mm_to_m = double(0.001f);

// Arithmetic without checks, for callers that must not end the run.
struct plain_ops {
  static double mul(double a, double b, const char*) { return a * b; }
  static double add(double a, double b, const char*) { return a + b; }
  static double sub(double a, double b, const char*) { return a - b; }
  static double div(double a, double b, const char*) { return a / b; }
  static double sqrt(double x, const char*) { return std::sqrt(x); }
};

// The effective length in metres, ((1 - p2) * length + sqrt(diameter) * p3)
// + p1, for a length and a diameter in metres: the model's denominator,
// whose zero is its pole. Ops supplies mul, add, sub and sqrt, each with the
// name of its step for a diagnostic.
template <class Ops>
double effective_length(double length, double diameter, double p1, double p2,
                        double p3) {
  double shortened = Ops::mul(Ops::sub(1.0, p2, "model"), length, "model");
  double thick =
      Ops::mul(Ops::sqrt(diameter, "root of the diameter"), p3, "model");
  return Ops::add(Ops::add(shortened, thick, "model"), p1, "model");
}

// The model frequency for a length and a diameter in metres under the
// parameters p1, p2 and p3; Ops as for effective_length, and div.
template <class Ops>
double resonance(double length, double diameter, double p1, double p2,
                 double p3) {
  return Ops::div(model_constant,
                  effective_length<Ops>(length, diameter, p1, p2, p3),
                  "division by the effective length");
}

// The model's companions, in plain arithmetic, for the statistics and the
// lengths to cut. f is the model frequency (MHz) at the point in question,
// as resonance gives it.

// The derivative of the model frequency by p1, in MHz per metre:
// -f^2 / model_constant.
inline double resonance_by_p1(double f) { return -(f * f) / model_constant; }

// The derivative of the model frequency by the length, in MHz per metre,
// under p2: -f^2 * (1 - p2) / model_constant.
inline double resonance_by_length(double f, double p2) {
  return -(f * f) * (1.0 - p2) / model_constant;
}

// The model's inverse: the length in metres at which a rod of the diameter
// (metres) resonates at f MHz under p1, p2 and p3. Zero or below, or not
// finite, when no length does.
inline double resonance_length(double f, double diameter, double p1, double p2,
                               double p3) {
  const double rest = model_constant / f - std::sqrt(diameter) * p3 - p1;
  return rest / (1.0 - p2);
}
