// Householder least squares with column pivoting.
//
// Speed without changing a single rounding. Every sum is formed from +0 with
// its terms in ascending equation order, and every update is the same single
// operation on the same operands as in the column-by-column form of the
// algorithm. What differs is only which independent sums advance side by
// side and how memory is walked: the coefficients of one equation are
// contiguous, so each step makes two passes over its equations, one forming
// the products of the reflection vector with every remaining column and with
// the right-hand side, the other applying the reflection to all of them and
// forming the next step's sum of squares on the way. The loops inside an
// equation run across columns (independent sums), never across equations.
//
// Faults. Single operations go through the guarded forms below. The results
// of a pass (a sum, the sum of an updated column's entries) are tested once
// the pass is done. With finite operands the first fault of a run of
// additions, subtractions and multiplications can only be an overflow, and
// an overflow is never absorbed back into a finite value here: a sum or an
// updated entry that overflowed stays infinite or becomes not-a-number, and
// no pivot comparison or division uses it before the test. When a test
// fails, the results are examined in the order in which the column-by-column
// form meets the operations, so the fault reported is the one that form
// would meet first.
//
// The column-by-column form is written out in tests/reference/llsq.h; the
// tests hold this code to it bit for bit on every size.

#include "llsq/llsq.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "state/array1.h"
#include "state/state.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/guard.h"
#include "recio/stop.h"

namespace {

// Distance between the coefficients of two successive equations in amat.
constexpr int stride = decltype(fs.amat)::rows();

// wrk(1..npar): running sums of squares of the columns; wrk(npar + k): the
// diagonal of the triangular factor. ipiv(k): the position exchanged with
// position k at step k. Nothing is carried from one call to the next.
arr1<double, 2 * max_params> wrk;
arr1<int32_t, max_params> ipiv;

// Diagnostics name llsq in their trace lines. The routine enters the trace
// only on the way to a diagnostic (or the console record), so the common
// path of a small solve stays free of it.
template <class F>
[[gnu::cold, gnu::noinline]] auto in_llsq(F f) {
  traced trc("llsq");
  return f();
}

// The guarded operations of recio/guard.h with their common case inline: an
// operation that faults goes to its helper, which reports it.
inline void check(double x, const char* step) {
  if (!std::isfinite(x)) [[unlikely]]
    in_llsq([&] { gfinite(x, step); });
}
inline double add_ck(double a, double b, const char* step) {
  const double r = a + b;
  if (!std::isfinite(r)) [[unlikely]] {
    return in_llsq([&] { return gadd(a, b, step); });
  }
  return r;
}
inline double mul_ck(double a, double b, const char* step) {
  const double r = a * b;
  if (!std::isfinite(r)) [[unlikely]] {
    return in_llsq([&] { return gmul(a, b, step); });
  }
  return r;
}
inline double div_ck(double a, double b, const char* step) {
  const double r = a / b;
  if (b == 0.0 || !std::isfinite(r)) [[unlikely]] {
    return in_llsq([&] { return gdiv(a, b, step); });
  }
  return r;
}
inline double sqrt_ck(double x, const char* step) {
  if (!(x >= 0.0)) [[unlikely]] {
    return in_llsq([&] { return gsqrt(x, step); });
  }
  return std::sqrt(x);
}

// The first entry that is not finite among rows k..neq of what was position
// j during step k, whose rows k+1..neq that step moved to position jk; 0 when
// there is none.
double first_nonfinite(int j, int jk, int k) {
  if (!std::isfinite(fs.amat(j, k))) return fs.amat(j, k);
  for (int i = k + 1; i <= fs.neq; ++i) {
    if (!std::isfinite(fs.amat(jk, i))) return fs.amat(jk, i);
  }
  return 0.0;
}

double first_nonfinite_rhs(int k) {
  for (int i = k; i <= fs.neq; ++i) {
    if (!std::isfinite(fs.bvec(i))) return fs.bvec(i);
  }
  return 0.0;
}

// The results of a step that faulted, for step_fault: per remaining
// position (index j - k - 1) its product and the sum of its new entries.
struct {
  double ds[max_params];
  double bd[max_params];
} fault;

// Reports the first fault of step k in the order of the column-by-column
// form: position by position its product, factor, update and running sum;
// then the right-hand side's product, factor and update. Rows k+1..neq of
// positions k+1 and q were exchanged after the update.
[[gnu::cold, gnu::noinline]] void step_fault(int k, int nj, int q, double u,
                                             double db, double bdb) {
  traced trc("llsq");
  for (int j = 0; j < nj; ++j) {
    const int pos = k + 1 + j;
    gfinite(fault.ds[j], "column product");
    gmul(u, fault.ds[j], "column product");
    if (!std::isfinite(fault.bd[j])) {
      const int moved = pos == k + 1 ? q : pos == q ? k + 1 : pos;
      gfinite(first_nonfinite(pos, moved, k), "column update");
    }
    gfinite(wrk(pos), "column sums of squares");
  }
  gfinite(db, "right-hand side product");
  gmul(u, db, "right-hand side product");
  if (!std::isfinite(bdb)) {
    gfinite(first_nonfinite_rhs(k), "right-hand side update");
  }
}

// The kernels below walk the equations through a pointer to one
// equation's coefficient of some position (row[0]); row[1], row[2], ... are
// the following positions. Their counts are template arguments, so the loops
// across positions unroll and the sums stay in registers.

// Sums of squares of positions 1..np over equations 1..neq, into wrk.
template <int np>
void column_sums() {
  double s[np] = {};
  const double* row = &fs.amat(1, 1);
  for (int i = 1; i <= fs.neq; ++i, row += stride) {
    for (int k = 0; k < np; ++k) s[k] = s[k] + row[k] * row[k];
  }
  for (int k = 0; k < np; ++k) wrk(k + 1) = s[k];
}

// The rest of step k once its reflection vector (t in row k) and its scale u
// are in place, for nj = npar - k remaining positions: applies the reflection
// to positions k+1..npar and to the right-hand side, updates the running sums
// and takes the pivot for step k+1 into p. Then exchanges rows k+1..neq of
// positions k+1 and p (when p > k+1) and leaves their new sum of squares in
// norm.
template <int nj>
void apply(int k, double t, double u, int& p, double& norm) {
  double* const rowk = &fs.amat(k, k);
  double* const rhs = &fs.bvec(k);
  const int n = fs.neq - k + 1;  // equations k..neq

  // Pass 1: the products of the reflection vector with the remaining
  // positions and with the right-hand side.
  double ds[nj + 1] = {};
  double db = 0.0;
  const double* crow = rowk;
  for (int i = 0; i < n; ++i, crow += stride) {
    const double v = crow[0];
    for (int j = 0; j < nj; ++j) ds[j] = ds[j] + v * crow[j + 1];
    db = db + v * rhs[i];
  }
  // Tested with the other results of the step at its end; until then an
  // overflowed factor feeds only entries that are tested too.
  double df[nj + 1];
  for (int j = 0; j < nj; ++j) df[j] = u * ds[j];
  const double dbf = u * db;

  // Pass 2, row k: the row of the triangular factor, the running sums and
  // the pivot for step k+1 among the positive sums (p stays when there is
  // none). bd and bdb add up the new entries: finite unless an entry
  // overflowed (or the sum did). Should a running sum have overflowed, the
  // test at the end of the step stops the run before the pivot is used.
  double bd[nj + 1];
  for (int j = 0; j < nj; ++j) {
    const double nv = rowk[j + 1] - df[j] * t;
    rowk[j + 1] = nv;
    bd[j] = nv;
    wrk(k + 1 + j) = wrk(k + 1 + j) - nv * nv;
  }
  rhs[0] = rhs[0] - dbf * t;
  double bdb = rhs[0];
  double rm = 0.0;
  for (int j = k + 1; j <= k + nj; ++j) {
    if (wrk(j) > rm) {
      rm = wrk(j);
      p = j;
    }
  }

  // Pass 2, rows k+1..neq, where position q (at row offset qo) and position
  // k+1 change places.
  const int q = p > k + 1 ? p : k + 1;
  const int qo = q - k;
  double nrm = 0.0;
  double* row = rowk + stride;
  for (int i = 1; i < n; ++i, row += stride) {
    const double v = row[0];
    for (int j = 0; j < nj; ++j) {
      const double nv = row[j + 1] - df[j] * v;
      row[j + 1] = nv;
      bd[j] = bd[j] + nv;
    }
    rhs[i] = rhs[i] - dbf * v;
    bdb = bdb + rhs[i];
    if constexpr (nj > 0) {
      const double e = row[qo];
      nrm = nrm + e * e;
      if (qo > 1) {
        row[qo] = row[1];
        row[1] = e;
      }
    }
  }
  norm = nrm;

  // The step faulted only if one of its results is not finite; then their
  // sum is not finite either (a sum of finite values that overflows merely
  // sends a sound step down the slow path, which finds no fault). A finite
  // factor u * d implies a finite d, since u is finite and not zero.
  double probe = dbf + bdb;
  for (int j = 0; j < nj; ++j) probe = probe + df[j] + bd[j] + wrk(k + 1 + j);
  if (!std::isfinite(probe)) [[unlikely]] {
    for (int j = 0; j < nj; ++j) {
      fault.ds[j] = ds[j];
      fault.bd[j] = bd[j];
    }
    step_fault(k, nj, q, u, db, bdb);
  }
}

template <int... n>
constexpr auto kernel_tables(std::integer_sequence<int, n...>) {
  struct tables {
    void (*sums[sizeof...(n)])();  // [np - 1], np = 1..max_params
    void (*apply[sizeof...(n)])(int, double, double, int&, double&);  // [nj]
  };
  return tables{{column_sums<n + 1>...}, {apply<n>...}};
}
constexpr auto kernels =
    kernel_tables(std::make_integer_sequence<int, max_params>());

}  // namespace

void llsq() {
  auto& a = fs.amat;
  auto& b = fs.bvec;
  auto& x = fs.xsol;
  const int npar = fs.npar;
  const int neq = fs.neq;

  // The first pivot: the largest sum of squares, the lowest position on
  // ties; a zero sum is never taken.
  if (npar > 0) kernels.sums[npar - 1]();
  double rmax = 0.0;
  int p = 0;
  for (int k = 1; k <= npar; ++k) {
    ipiv(k) = k;
    check(wrk(k), "column sums of squares");
    if (wrk(k) > rmax) {
      rmax = wrk(k);
      p = k;
    }
  }
  if (rmax == 0.0) {
    in_llsq([] { con_write(out_record().text("  MATRIX IS ZERO").str()); });
    return;
  }
  double sigma = sqrt_ck(rmax, "first column norm");

  // Step 1 exchanges its rows here; every later step finds them exchanged
  // and their sum of squares formed by the step before.
  if (p > 1) {
    for (int i = 1; i <= neq; ++i) std::swap(a(1, i), a(p, i));
  }
  double norm = 0.0;

  for (int k = 1; k <= npar; ++k) {
    if (p > k) std::swap(wrk(k), wrk(p));
    if (k > 1) {
      check(norm, "column norm");
      sigma = sqrt_ck(norm, "column norm");
    }
    if (a(k, k) < 0.0) sigma = -sigma;
    ipiv(p) = ipiv(k);
    ipiv(k) = p;

    // The reflection vector is a(k, k..neq) with t in row k.
    const double t = add_ck(a(k, k), sigma, "reflection vector");
    a(k, k) = t;
    const double u =
        div_ck(1.0, mul_ck(sigma, t, "reflection scale"), "reflection scale");
    wrk(npar + k) = -sigma;
    kernels.apply[npar - k](k, t, u, p, norm);
  }

  // Back substitution; storing each value undoes the exchange of its step.
  x(npar) = div_ck(b(npar), wrk(2 * npar), "back substitution");
  for (int r = npar - 1; r >= 1; --r) {
    double s = b(r);
    for (int m = r + 1; m <= npar; ++m) s = s - a(m, r) * x(m);
    check(s, "back substitution");
    s = div_ck(s, wrk(npar + r), "back substitution");
    x(r) = x(ipiv(r));
    x(ipiv(r)) = s;
  }
}
