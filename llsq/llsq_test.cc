#include "llsq/llsq.h"
#include "recio/numconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "state/array1.h"
#include "state/state.h"
#include "tests/console_capture.h"
#include "tests/reference/llsq.h"

namespace {

// A system given by its columns (one vector per variable) and right-hand
// side.
struct system_in {
  std::vector<std::vector<double>> cols;
  std::vector<double> rhs;
  int npar() const { return static_cast<int>(cols.size()); }
  int neq() const { return static_cast<int>(rhs.size()); }
};

// Loads a system into the fit state. Every entry outside the system is set
// to a marker so that a write outside it shows.
constexpr double outside = -1234.5;

void load(const system_in& sys) {
  for (double& v : fs.amat.v) v = outside;
  for (double& v : fs.bvec.v) v = outside;
  for (double& v : fs.xsol.v) v = outside;
  fs.npar = sys.npar();
  fs.neq = sys.neq();
  for (int k = 1; k <= fs.npar; ++k) {
    for (int i = 1; i <= fs.neq; ++i) fs.amat(k, i) = sys.cols[k - 1][i - 1];
  }
  for (int i = 1; i <= fs.neq; ++i) fs.bvec(i) = sys.rhs[i - 1];
}

std::unique_ptr<ref::plain_state> plain_solve(const system_in& sys) {
  auto s = std::make_unique<ref::plain_state>();
  s->npar = sys.npar();
  s->neq = sys.neq();
  for (int k = 1; k <= s->npar; ++k) {
    for (int i = 1; i <= s->neq; ++i) s->amat(k, i) = sys.cols[k - 1][i - 1];
  }
  for (int i = 1; i <= s->neq; ++i) s->bvec(i) = sys.rhs[i - 1];
  // After a step that kept a previous pivot, the back substitution can read
  // an entry of xsol before it writes it: start from what load() leaves.
  for (double& v : s->xsol.v) v = outside;
  ref::plain_llsq(*s);
  return s;
}

// Runs llsq on the system; returns the console output.
std::string solve(const system_in& sys) {
  console_capture con;
  load(sys);
  llsq();
  return con.out();
}

// Entries outside the system that llsq changed, as a count.
int touched_outside(int npar, int neq) {
  int n = 0;
  for (int k = 1; k <= 20; ++k) {
    for (int i = 1; i <= 1000; ++i) {
      if ((k > npar || i > neq) && fs.amat(k, i) != outside) ++n;
    }
  }
  for (int i = neq + 1; i <= 1000; ++i) n += fs.bvec(i) != outside;
  for (int i = npar + 1; i <= 1000; ++i) n += fs.xsol(i) != outside;
  return n;
}

bool same_bits(double a, double b) {
  return bit_copy<uint64_t>(a) == bit_copy<uint64_t>(b);
}

// Compares the fit state after llsq with the plain solver's result: every
// bit of the factorisation, the right-hand side and the solution.
void expect_same_as_plain(const ref::plain_state& ref,
                          const std::string& what) {
  int diff = 0;
  for (int k = 1; k <= ref.npar; ++k) {
    for (int i = 1; i <= ref.neq; ++i) {
      diff += !same_bits(fs.amat(k, i), ref.amat(k, i));
    }
    diff += !same_bits(fs.xsol(k), ref.xsol(k));
  }
  for (int i = 1; i <= ref.neq; ++i)
    diff += !same_bits(fs.bvec(i), ref.bvec(i));
  EXPECT_EQ(diff, 0) << what;
  EXPECT_EQ(touched_outside(ref.npar, ref.neq), 0) << what;
}

// Random columns of very different scales, so that the pivot order differs
// from the natural one at most steps.
system_in random_system(std::mt19937_64& rng, int npar, int neq) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-20, 20);
  system_in sys;
  sys.cols.resize(npar);
  for (auto& c : sys.cols) {
    const double f = std::ldexp(1.0, scale(rng));
    for (int i = 0; i < neq; ++i) c.push_back(val(rng) * f);
  }
  for (int i = 0; i < neq; ++i) sys.rhs.push_back(val(rng) * 100.0);
  return sys;
}

// Columns that differ from the first only in the ninth significant digit:
// the running sums of squares lose all their digits, so some steps find no
// positive sum and keep the previous pivot (and the back substitution then
// reads xsol entries before writing them).
system_in nearly_dependent_system(std::mt19937_64& rng, int npar, int neq) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  system_in sys = random_system(rng, 1, neq);
  for (int k = 1; k < npar; ++k) {
    std::vector<double> c = sys.cols[0];
    for (double& v : c) v = v * (1.0 + 1e-9 * val(rng));
    sys.cols.push_back(c);
  }
  return sys;
}

// The tests load their systems into the process-wide fit state; the fixture
// gives it back as it found it, for the tests of other routines.
class Llsq : public ::testing::Test {
 protected:
  void TearDown() override { fs = *saved_; }

 private:
  std::unique_ptr<fit_state> saved_ = std::make_unique<fit_state>(fs);
};

TEST_F(Llsq, WorkedExamples) {
  struct example {
    const char* name;
    system_in sys;
    std::vector<double> xsol;
    double tol;
    std::vector<int32_t> ipiv;
  };
  const std::vector<example> examples = {
      {"one variable", {{{3, 4}}, {6, 8}}, {2}, 0, {1}},
      {"exchange at step 1",
       {{{1, 0, 0}, {0, 2, 0}}, {1, 4, 0}},
       {1, 2},
       1e-15,
       {2, 2}},
      // Exchanging whole columns instead of rows k..neq would give a second
      // value of about 0.923.
      {"exchanges at two steps",
       {{{0, 2, 0}, {2, 3, 0}, {1, -1, 2}}, {7, 5, 6}},
       {1, 2, 3},
       1e-15,
       {2, 3, 3}},
  };
  for (const auto& ex : examples) {
    // ipiv is private to llsq: it is read from the plain solver, which llsq
    // matches bit for bit.
    auto ref = plain_solve(ex.sys);
    for (int k = 1; k <= ex.sys.npar(); ++k) {
      EXPECT_EQ(ref->ipiv(k), ex.ipiv[k - 1]) << ex.name << " ipiv " << k;
    }
    EXPECT_EQ(solve(ex.sys), "") << ex.name;
    for (int k = 1; k <= ex.sys.npar(); ++k) {
      EXPECT_NEAR(fs.xsol(k), ex.xsol[k - 1], ex.tol) << ex.name << " x" << k;
    }
    expect_same_as_plain(*ref, ex.name);
  }
  // The first example in full: the reflection vector (t = 8, 4) and the
  // transformed right-hand side (-10, 0).
  solve(examples[0].sys);
  EXPECT_EQ(fs.amat(1, 1), 8.0);
  EXPECT_EQ(fs.amat(1, 2), 4.0);
  EXPECT_EQ(fs.bvec(1), -10.0);
  EXPECT_EQ(fs.bvec(2), 0.0);
  EXPECT_EQ(fs.xsol(1), 2.0);
}

// Equal sums of squares: the lower position is the pivot, both for the first
// pivot and for the search after a step. The pivot shows in the reflection
// vector's t: 3 + 5 = 8 for the lower column, 0 + 5 = 5 for the other.
TEST_F(Llsq, EqualSumsTakeTheLowerPosition) {
  struct tie_case {
    const char* name;
    system_in sys;
    int pos;  // position whose row entry holds t
    std::vector<double> xsol;
  };
  const std::vector<tie_case> cases = {
      {"first pivot", {{{3, 4, 0}, {0, 0, 5}}, {3, 4, 10}}, 1, {1, 2}},
      {"pivot after a step",
       {{{10, 0, 0, 0}, {0, 3, 4, 0}, {0, 0, 0, 5}}, {10, 6, 8, -5}},
       2,
       {1, 2, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(solve(c.sys), "") << c.name;
    EXPECT_EQ(fs.amat(c.pos, c.pos), 8.0) << c.name;
    for (int k = 1; k <= c.sys.npar(); ++k) {
      EXPECT_NEAR(fs.xsol(k), c.xsol[k - 1], 1e-15) << c.name << " x" << k;
    }
  }
}

// An exactly consistent system: integer coefficients and solution.
TEST_F(Llsq, ConsistentSystemGivesItsSolutionAndZeroResidual) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> coef(-9, 9);
  const int npar = 6;
  const int neq = 40;
  const std::vector<double> x0 = {3, -1, 4, 1, -5, 9};
  system_in sys;
  sys.cols.assign(npar, {});
  sys.rhs.assign(neq, 0.0);
  for (int i = 0; i < neq; ++i) {
    for (int k = 0; k < npar; ++k) {
      sys.cols[k].push_back(coef(rng));
      sys.rhs[i] += sys.cols[k][i] * x0[k];
    }
  }
  solve(sys);
  for (int k = 1; k <= npar; ++k) EXPECT_NEAR(fs.xsol(k), x0[k - 1], 1e-12);
  for (int i = npar + 1; i <= neq; ++i) EXPECT_NEAR(fs.bvec(i), 0.0, 1e-11);
}

TEST_F(Llsq, ReorderedVariablesReorderTheSolution) {
  std::mt19937_64 rng(11);
  for (int npar : {2, 5, 20}) {
    system_in sys = random_system(rng, npar, 60);
    solve(sys);
    std::vector<double> x(fs.xsol.v, fs.xsol.v + npar);
    std::vector<int> perm(npar);
    for (int k = 0; k < npar; ++k) perm[k] = npar - 1 - k;
    std::shuffle(perm.begin(), perm.end(), rng);
    system_in re = sys;
    for (int k = 0; k < npar; ++k) re.cols[k] = sys.cols[perm[k]];
    solve(re);
    for (int k = 0; k < npar; ++k) {
      const double want = x[perm[k]];
      EXPECT_NEAR(fs.xsol(k + 1), want, 1e-12 * std::fabs(want))
          << "npar " << npar << " variable " << perm[k] + 1;
    }
  }
}

TEST_F(Llsq, ZeroMatrixWritesItsRecordAndChangesNothing) {
  struct zero_case {
    const char* name;
    system_in sys;
  };
  const std::vector<zero_case> cases = {
      {"all zero", {{{0, 0, 0}, {0, -0.0, 0}}, {1, 2, 3}}},
      {"one variable", {{{0, 0}}, {5, 6}}},
      {"no equations", {{{}, {}}, {}}},
      {"no variables", {{}, {1, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(solve(c.sys), "  MATRIX IS ZERO\r\n") << c.name;
    for (int k = 1; k <= c.sys.npar(); ++k) {
      for (int i = 1; i <= c.sys.neq(); ++i) {
        EXPECT_TRUE(same_bits(fs.amat(k, i), c.sys.cols[k - 1][i - 1]))
            << c.name;
      }
    }
    for (int i = 1; i <= c.sys.neq(); ++i) {
      EXPECT_EQ(fs.bvec(i), c.sys.rhs[i - 1]) << c.name;
    }
    EXPECT_EQ(fs.xsol(1), outside) << c.name;
    EXPECT_EQ(touched_outside(c.sys.npar(), c.sys.neq()), 0) << c.name;
  }
}

// The fast solver against the plain one on random systems of many shapes,
// with exchanges at most steps, and on nearly dependent systems whose
// running sums run out.
TEST_F(Llsq, BitIdenticalToThePlainSolver) {
  std::mt19937_64 rng(2024);
  const std::vector<std::pair<int, int>> sizes = {
      {1, 1},   {1, 2},   {1, 10},  {1, 1000}, {2, 2},    {3, 3},
      {3, 20},  {4, 9},   {7, 8},   {8, 31},   {13, 50},  {19, 19},
      {20, 20}, {20, 21}, {20, 77}, {5, 1000}, {20, 1000}};
  for (auto [npar, neq] : sizes) {
    for (int rep = 0; rep < 3; ++rep) {
      system_in sys = random_system(rng, npar, neq);
      auto ref = plain_solve(sys);
      EXPECT_EQ(solve(sys), "");
      expect_same_as_plain(
          *ref, "random " + std::to_string(npar) + "x" + std::to_string(neq));
    }
  }
  // Systems at the edges of the range. Sums of squares near the largest
  // double add up past it in the solver's fault test without any operation
  // of the algorithm overflowing: the solve must go on undisturbed.
  const std::vector<std::pair<const char*, system_in>> edge = {
      {"sums of squares near the largest double",
       {{{8e153, 0, 0, 0},
         {0, 7.9e153, 0, 0},
         {0, 0, 7.8e153, 0},
         {0, 0, 0, 7.7e153}},
        {1, 2, 3, 4}}},
      {"small entries", {{{3e-150, 1e-150}, {-1e-150, 2e-150}}, {1, 2}}},
      {"signed zeros", {{{-0.0, 2, -0.0}, {1, -0.0, 0}}, {-0.0, 4, 0}}},
  };
  for (const auto& [name, sys] : edge) {
    auto ref = plain_solve(sys);
    EXPECT_EQ(solve(sys), "") << name;
    expect_same_as_plain(*ref, name);
  }

  int stale = 0;
  for (auto [npar, neq] :
       std::vector<std::pair<int, int>>{{3, 5}, {4, 30}, {6, 100}, {20, 200}}) {
    for (int rep = 0; rep < 5; ++rep) {
      system_in sys = nearly_dependent_system(rng, npar, neq);
      auto ref = plain_solve(sys);
      stale += ref->stale_pivot;
      EXPECT_EQ(solve(sys), "");
      expect_same_as_plain(*ref, "nearly dependent " + std::to_string(npar) +
                                     "x" + std::to_string(neq));
    }
  }
  EXPECT_GT(stale, 0) << "no system kept a previous pivot";
}

TEST_F(Llsq, FaultsEndTheRunWithTheirDiagnostic) {
  struct fault_case {
    const char* name;
    system_in sys;
    const char* head;
  };
  const std::vector<fault_case> cases = {
      // The second column's remainder is exactly zero: sigma * t = 0.
      {"dependent columns", {{{3, 4}, {3, 4}}, {1, 2}}, "*ERR* KO-01 "},
      {"sum of squares overflows", {{{1e200, 1}}, {1, 2}}, "*ERR* KO-02 "},
      // sigma * t is subnormal and its reciprocal overflows.
      {"tiny column", {{{1e-155, 0}}, {1, 2}}, "*ERR* KO-02 "},
      {"right-hand side product overflows",
       {{{1, 1}}, {1e308, 1e308}},
       "*ERR* KO-02 "},
  };
  for (const auto& c : cases) {
    console_capture con;
    load(c.sys);
    EXPECT_EQ(stop_status([] { llsq(); }), exit_fatal) << c.name;
    const std::string& out = con.out();
    EXPECT_EQ(out.rfind(c.head, 0), 0u) << c.name << ": " << out;
    const std::size_t eol = out.find("\r\n");
    ASSERT_NE(eol, std::string::npos) << c.name;
    EXPECT_NE(out.find("llsq", eol), std::string::npos)
        << c.name << ": " << out;
  }
}

}  // namespace
