// The resonance model, written once: the frequency in MHz of a straight rod
// is model_constant divided by its effective length in metres. Two models
// give that length, chosen once per process (selected_model):
//   empirical: (1 - p2) * length + sqrt(diameter) * p3 + p1, summed in this
//              order;
//   rod:       length * (1 + p2 / (ln(length / diameter) - 1)) + p1, with
//              p2 the rod law's constant A (state/rodlaw.h) and ln rod_log.
// Everything above this file reaches the model through the companions
// below, so that the fit, the statistics, the chart and --cut serve both. The
// arithmetic is a policy so that the fit can run it guarded (a fault ends the
// run with its diagnostic) and the statistics and charts plainly, with
// bit-identical results wherever neither faults.
#pragma once

#include <cmath>

#include "recio/parnew.h"
#include "state/rodlaw.h"
#include "state/rodlog.h"

// The models, in the order of model_names.
enum class model_kind { empirical, rod };
inline constexpr const char* model_names[] = {"empirical", "rod"};
// The file each model's parameters are saved to: a rod run's parameters
// never pass for the empirical model's.
inline constexpr const char* model_parameter_files[] = {parnew_file,
                                                        parrod_file};

// The model of this process: chosen once, before the run or the cut reads
// anything (--model, or FIT.JSON's model for --cut).
inline model_kind selected_model = model_kind::empirical;

inline const char* model_name(model_kind k) { return model_names[int(k)]; }
inline const char* model_parameter_file(model_kind k) {
  return model_parameter_files[int(k)];
}

// The parameters a model holds fixed, p2 and p3, as a run starts from
// them: the empirical model's shape, or the rod law's constant A.
struct held_parameters {
  double p2 = 0;
  double p3 = 0;
};
inline held_parameters model_held(model_kind k) {
  if (k == model_kind::rod) return {rod_law_a, 0.0};
  return {0.0547, 0.733};
}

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

// The effective length before p1 is added (the last step of either model),
// for fits that vary p1 alone: effective_length is this plus p1, rounded.
template <class Ops>
double effective_base(model_kind model, double length, double diameter,
                      double p2, double p3) {
  if (model == model_kind::rod) {
    const double ratio = Ops::div(length, diameter, "length over diameter");
    const double g = Ops::sub(rod_log(ratio), 1.0, "rod law");
    const double stretch = Ops::add(1.0, Ops::div(p2, g, "rod law"), "rod law");
    return Ops::mul(length, stretch, "rod law");
  }
  double shortened = Ops::mul(Ops::sub(1.0, p2, "model"), length, "model");
  double thick =
      Ops::mul(Ops::sqrt(diameter, "root of the diameter"), p3, "model");
  return Ops::add(shortened, thick, "model");
}

// The effective length in metres, ((1 - p2) * length + sqrt(diameter) * p3)
// + p1 or the rod law's, for a length and a diameter in metres: the model's
// denominator, whose zero is its pole. Ops supplies mul, add, sub and sqrt,
// each with the name of its step for a diagnostic. Each companion comes in
// two forms: under the model named, for the statistics that weigh one model
// against the other, and under the selected one.
template <class Ops>
double effective_length(model_kind model, double length, double diameter,
                        double p1, double p2, double p3) {
  return Ops::add(effective_base<Ops>(model, length, diameter, p2, p3), p1,
                  "model");
}
template <class Ops>
double effective_length(double length, double diameter, double p1, double p2,
                        double p3) {
  return effective_length<Ops>(selected_model, length, diameter, p1, p2, p3);
}

// The model frequency for a length and a diameter in metres under the
// parameters p1, p2 and p3; Ops as for effective_length, and div.
template <class Ops>
double resonance(model_kind model, double length, double diameter, double p1,
                 double p2, double p3) {
  return Ops::div(model_constant,
                  effective_length<Ops>(model, length, diameter, p1, p2, p3),
                  "division by the effective length");
}
template <class Ops>
double resonance(double length, double diameter, double p1, double p2,
                 double p3) {
  return resonance<Ops>(selected_model, length, diameter, p1, p2, p3);
}

// The model's companions, in plain arithmetic, for the statistics and the
// lengths to cut. f is the model frequency (MHz) at the point in question,
// as resonance gives it.

// The derivative of the model frequency by p1, in MHz per metre:
// -f^2 / model_constant (both models add p1 to the effective length).
inline double resonance_by_p1(double f) { return -(f * f) / model_constant; }

// The model's own error against physics, as a relative frequency error: the
// rod law's RMS against NEC-2 (state/rodlaw.h); 0 for the empirical model,
// which has no such figure (its cuts stay within its table instead).
inline double resonance_law_rms() {
  return selected_model == model_kind::rod ? rod_law_rms : 0.0;
}

// The derivative of the effective length by the length, for a length and a
// diameter in metres: 1 - p2, or for the rod law 1 + A/g - A/g^2 with
// g = ln(length / diameter) - 1.
inline double effective_by_length(double length, double diameter, double p2) {
  if (selected_model == model_kind::rod) {
    const double g = rod_log(length / diameter) - 1.0;
    return 1.0 + p2 / g - p2 / (g * g);
  }
  return 1.0 - p2;
}

// The derivative of the model frequency by the length, in MHz per metre:
// -f^2 * (the derivative of the effective length) / model_constant.
inline double resonance_by_length(double f, double length, double diameter,
                                  double p2) {
  return -(f * f) * effective_by_length(length, diameter, p2) / model_constant;
}

// The p1 at which a rod of the length and diameter (metres) resonates at
// f MHz under p2 and p3: model_constant / f less the rest of the effective
// length.
inline double resonance_p1(model_kind model, double f, double length,
                           double diameter, double p2, double p3) {
  if (model == model_kind::rod) {
    return model_constant / f -
           effective_length<plain_ops>(model, length, diameter, 0.0, p2, p3);
  }
  return model_constant / f - (1.0 - p2) * length - std::sqrt(diameter) * p3;
}
inline double resonance_p1(double f, double length, double diameter, double p2,
                           double p3) {
  return resonance_p1(selected_model, f, length, diameter, p2, p3);
}

// Whether the model has a value for a rod of the length and diameter
// (metres): always for the empirical model; for the rod law, both above
// zero and ln(length / diameter) above 1.
inline bool resonance_defined(model_kind model, double length,
                              double diameter) {
  if (model != model_kind::rod) return true;
  return length > 0 && diameter > 0 && rod_log(length / diameter) > 1.0;
}
inline bool resonance_defined(double length, double diameter) {
  return resonance_defined(selected_model, length, diameter);
}

// Whether the rod lies where the model was calibrated: always for the
// empirical model; for the rod law, L/D within the NEC-2 rods' range.
inline constexpr double rod_law_ratio_low = 50;
inline constexpr double rod_law_ratio_high = 2583;
inline bool resonance_calibrated(double length, double diameter) {
  if (selected_model != model_kind::rod) return true;
  const double r = length / diameter;
  return r >= rod_law_ratio_low && r <= rod_law_ratio_high;
}

// The rod law's inverse and shortest length (state/resonance.cc): the
// length in metres whose effective length without p1 is target, on the
// branch where the law rises with the length (NaN when none there); and
// the length at which that branch starts.
double rod_length_for(double target, double diameter, double a);
double rod_shortest(double diameter, double a);

// The model's inverse: the length in metres at which a rod of the diameter
// (metres) resonates at f MHz under p1, p2 and p3. Zero or below, or not
// finite, when no length does.
inline double resonance_length(double f, double diameter, double p1, double p2,
                               double p3) {
  if (selected_model == model_kind::rod) {
    return rod_length_for(model_constant / f - p1, diameter, p2);
  }
  const double rest = model_constant / f - std::sqrt(diameter) * p3 - p1;
  return rest / (1.0 - p2);
}

// The length in metres below which the model gives no physical frequency
// for the diameter: the pole, where the effective length is zero (below 0
// when there is none at a positive length); for the rod law, at least where
// its rising branch starts.
inline double resonance_pole(double diameter, double p1, double p2, double p3) {
  if (selected_model == model_kind::rod) {
    const double shortest = rod_shortest(diameter, p2);
    const double pole = rod_length_for(-p1, diameter, p2);
    return pole > shortest ? pole : shortest;
  }
  const double offset = std::sqrt(diameter) * p3 + p1;
  return -offset / (1.0 - p2);
}
