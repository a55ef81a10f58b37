/*
 * Tests sweep_resonance and resonance_run on sweeps built so that the exact answer is known. make
 * samples S functions at evenly spaced frequencies and numbers the data lines from 10. linear_x
 * makes the reactance linear, so x0's interpolation is exact. parabola_dip and parabola_peak make
 * the magnitude in dB a parabola, so the vertex refinement is exact. The found cases check
 * frequency, step, method and warnings. The refused cases check the touchstone_error text. The
 * command test writes files into a scratch directory and checks the status, out, and the start of
 * err.
 */
#include "fit/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "fit/resonance_cmd.h"
#include "tests/scratch_dir.h"

namespace {

using cplx = std::complex<double>;

// S against 50 ohms of an impedance.
cplx s_of(cplx z) { return (z - 50.0) / (z + 50.0); }
// S of a magnitude in dB at 0 degrees.
cplx s_db(double db) { return {std::pow(10.0, db / 20.0), 0}; }

// A sweep from start to stop MHz in n points; s11 (and s21) by frequency.
touchstone_sweep make(double start, double stop, int n,
                      const std::function<cplx(double)>& s11,
                      const std::function<cplx(double)>& s21 = nullptr) {
  touchstone_sweep s;
  // A sweep is two-port only when an S21 function is given; with s1p data the s21 method is
  // refused.
  s.ports = s21 ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    // Frequencies are evenly spaced: 144.9 to 145.1 MHz in 41 points gives a step of 0.005.
    const double mhz = start + (stop - start) * i / (n - 1);
    s.hz.push_back(mhz * 1e6);
    s.line.push_back(10 + i);
    s.s11.push_back(s11(mhz));
    if (s21) s.s21.push_back(s21(mhz));
  }
  return s;
}

// A reactance linear in frequency, zero at 145.0123 MHz: x0 is exact.
cplx linear_x(double mhz) { return s_of({60.0, 400.0 * (mhz - 145.0123)}); }
// |S11| a parabola in dB with its lowest point at 144.9876 MHz: dip is exact.
cplx parabola_dip(double mhz) {
  // A parabola in dB is exactly what the vertex fits, so the refined minimum comes out at
  // 144.9876.
  return s_db(-30.0 + 2000.0 * (mhz - 144.9876) * (mhz - 144.9876));
}
cplx parabola_peak(double mhz) {
  return s_db(-10.0 - 2000.0 * (mhz - 145.0456) * (mhz - 145.0456));
}

struct found_case {
  const char* label;
  touchstone_sweep sweep;
  sweep_method method;
  double mhz, step;
  std::vector<std::string> warnings;
};

const std::string coarse_step =
    "the step there, 0.1 MHz, is coarser than 0.01 MHz: the frequency is no "
    "finer than that";

std::vector<found_case> found_cases() {
  return {
      {"x0 fine",
       make(144.9, 145.1, 41, linear_x),
       sweep_method::x0,
       145.0123,
       0.005,
       {}},
      {"x0 coarse",
       make(144, 146, 21, linear_x),
       sweep_method::x0,
       145.0123,
       0.1,
       {coarse_step}},
      // Two resonances: the first counts, and the second is said.
      {"x0 two crossings",
       make(
           144, 146, 201,
           [](double f) {
             // The reactance rises through zero at 144.5 and 145.5 MHz and falls at 145.0, which
             // gives two upward crossings; the first, at 144.5, is the one reported.
             return s_of({60, 400.0 * (f - 144.5) * (f - 145.0) * (f - 145.5)});
           }),
       sweep_method::x0,
       144.5,
       0.01,
       {"the reactance crosses from negative to positive 2 times; the first "
        "is taken"}},
      {"dip",
       make(144.9, 145.1, 41, parabola_dip),
       sweep_method::dip,
       144.9876,
       0.005,
       {}},
      {"dip uneven steps",
       [] {
         auto s = make(144.9, 145.1, 41, parabola_dip);
         // The point at 144.99 moves to 144.989, so the spacings around the lowest point become
         // 0.004 and 0.006; the larger one, 0.006, is reported as the step.
         s.hz[18] -= 1000;  // 144.99 MHz moved down 1 kHz
         s.s11[18] = parabola_dip(s.hz[18] / 1e6);
         return s;
       }(),
       sweep_method::dip,
       144.9876,
       0.006,
       {}},
      {"dip shallow",
       make(144.9, 145.1, 41,
            [](double f) {
              // The depth is 100 * 0.1124^2 at the 145.1 edge minus 100 * 0.0024^2 at 144.99, that
              // is 1.2634 - 0.0006 = 1.2628 dB.
              return s_db(-2.0 + 100.0 * (f - 144.9876) * (f - 144.9876));
            }),
       sweep_method::dip,
       144.9876,
       0.005,
       {"the dip is only 1.2628 dB deep (under 3 dB): couple the loop closer"}},
      {"s21 peak",
       make(144.9, 145.1, 41, parabola_dip, parabola_peak),
       sweep_method::s21,
       145.0456,
       0.005,
       {"dip gives 144.988 MHz, further from this than the step"}},
      // A gap-fed rod whose |S11| dip lies off its reactance zero.
      {"x0 with dip elsewhere",
       make(144.9, 145.1, 41,
            [](double f) {
              // The resistance passes 50 ohms near 145.05 MHz, so |S11| is lowest there, away from
              // the reactance zero at 145.0123.
              return s_of({50.0 * std::exp(20.0 * (f - 145.05)),
                           400.0 * (f - 145.0123)});
            }),
       sweep_method::x0,
       145.0123,
       0.005,
       {"dip gives 145.046 MHz, further from this than the step"}},
  };
}

TEST(Sweep, FindsTheResonance) {
  for (const found_case& c : found_cases()) {
    SCOPED_TRACE(c.label);
    const sweep_result r = sweep_resonance("rod.s1p", c.sweep, c.method);
    EXPECT_NEAR(r.mhz, c.mhz, 1e-6);
    EXPECT_NEAR(r.step_mhz, c.step, 1e-9);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.warnings, c.warnings);
  }
}

struct refused_case {
  const char* label;
  touchstone_sweep sweep;
  sweep_method method;
  const char* message;
};

// Each row is a sweep and method that sweep_resonance must refuse, together with the full error
// text it must throw.
TEST(Sweep, RefusesWithTheReason) {
  const refused_case cases[] = {
      {"x0 below", make(145.1, 145.3, 5, linear_x), sweep_method::x0,
       "rod.s1p: line 10: the reactance stays positive: the resonance lies "
       "below the sweep"},
      {"x0 above", make(144.7, 144.9, 5, linear_x), sweep_method::x0,
       "rod.s1p: line 14: the reactance stays negative: the resonance lies "
       "above the sweep"},
      // Above resonance a rod's reactance falls again (its antiresonance).
      {"x0 falling only",
       make(144.9, 145.1, 5,
            [](double f) {
              // The reactance only falls through zero, so no crossing from negative to positive
              // exists anywhere in the sweep.
              return s_of({60, -400.0 * (f - 145)});
            }),
       sweep_method::x0,
       "rod.s1p: the reactance never crosses from negative to positive: no "
       "resonance in the sweep"},
      {"dip at the low edge", make(144.99, 145.1, 12, parabola_dip),
       sweep_method::dip,
       "rod.s1p: line 10: the lowest |S11| lies at the sweep's edge (144.990 "
       "MHz): the resonance may lie outside the sweep"},
      {"dip at the high edge", make(144.9, 144.98, 9, parabola_dip),
       sweep_method::dip,
       "rod.s1p: line 18: the lowest |S11| lies at the sweep's edge (144.980 "
       "MHz): the resonance may lie outside the sweep"},
      {"flat", make(144, 146, 5, [](double) { return cplx(0.5, 0); }),
       sweep_method::dip,
       "rod.s1p: |S11| is the same at every frequency: no resonance"},
      {"peak at the edge", make(145.05, 145.2, 4, parabola_dip, parabola_peak),
       sweep_method::s21,
       "rod.s1p: line 10: the highest |S21| lies at the sweep's edge (145.050 "
       "MHz): the resonance may lie outside the sweep"},
      {"s21 of one port", make(144.9, 145.1, 5, parabola_dip),
       sweep_method::s21,
       "rod.s1p: the s21 method needs a two-port file (.s2p)"},
      {"two points", make(144.9, 145.1, 2, linear_x), sweep_method::x0,
       "rod.s1p: a sweep of 2 frequencies cannot show a resonance (3 at "
       "least)"},
  };
  // Any return from sweep_resonance counts as a failure; only the thrown message is compared.
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      sweep_resonance("rod.s1p", c.sweep, c.method);
      ADD_FAILURE() << "accepted";
    } catch (const touchstone_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ResonanceCommand, LinesStatusAndNotes) {
  scratch_dir dir;
  std::string rod = "# MHz S RI R 50\n";
  // std::to_string writes six decimals, so the file's frequencies read back with a step of 0.005
  // MHz.
  for (int i = 0; i <= 40; ++i) {
    const double f = 144.9 + 0.005 * i;
    const cplx s = linear_x(f);
    rod += std::to_string(f) + " " + std::to_string(s.real()) + " " +
           std::to_string(s.imag()) + "\n";
  }
  scratch_dir::write("rod.s1p", rod);
  scratch_dir::write("bad.s1p", "# MHz S RI\n1 x 0\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"rod.s1p"},
       0,
       "rod.s1p: 145.012 MHz by x0, resolution 0.005 MHz\n",
       ""},
      {{"--method", "x0", "rod.s1p"},
       0,
       "rod.s1p: 145.012 MHz by x0, resolution 0.005 MHz\n",
       ""},
      {{"bad.s1p", "rod.s1p"},
       2,
       "rod.s1p: 145.012 MHz by x0, resolution 0.005 MHz\n",
       "elemfit: bad.s1p: line 2: the value 'x' is not a number\n"},
      {{"rod.s1p", "--method", "s21"},
       2,
       "",
       "elemfit: rod.s1p: the s21 method needs a two-port file (.s2p)\n"},
      {{},
       2,
       "",
       "elemfit: --resonance needs a Touchstone file (.s1p, .s2p)\n"},
      {{"rod.s1p", "--method"},
       2,
       "",
       "elemfit: --method takes one of x0, dip, s21, once\n"},
      {{"rod.s1p", "--method", "peak"},
       2,
       "",
       "elemfit: --method takes one of x0, dip, s21, once\n"},
      {{"rod.s1p", "--method", "x0", "--method", "dip"},
       2,
       "",
       "elemfit: --method takes one of x0, dip, s21, once\n"},
      {{"rod.s1p", "--replace"},
       2,
       "",
       "elemfit: --resonance: '--replace' is no option of it\n"},
      {{"missing.s1p"}, 2, "", "elemfit: missing.s1p: cannot be read ("},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(resonance_run(c.args, out, err), c.status);
    EXPECT_EQ(out, c.out);
    // Only the start of err is compared, because the reason after "cannot be read (" for a missing
    // file comes from the system.
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
  }
}

}  // namespace
