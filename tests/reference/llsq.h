// The least-squares solver written step by step, one column at a time,
// every sum in its defining order and nothing else: Householder reflections
// with column pivoting on its own copy of the system. llsq must agree with
// it bit for bit on every size.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "state/array1.h"

namespace ref {

struct plain_state {
  arr2<double, 20, 1000> amat;
  arr1<double, 1000> bvec;
  arr1<double, 1000> xsol;
  arr1<double, 40> wrk;
  arr1<int32_t, 20> ipiv;
  int npar = 0;
  int neq = 0;
  bool zero = false;    // the matrix was zero
  int stale_pivot = 0;  // steps where no remaining sum was positive
};

inline void plain_llsq(plain_state& s) {
  auto& a = s.amat;
  auto& b = s.bvec;
  auto& wrk = s.wrk;
  auto& ipiv = s.ipiv;
  const int npar = s.npar;
  const int neq = s.neq;
  double rmax = 0;
  int p = 0;
  for (int k = 1; k <= npar; ++k) {
    ipiv(k) = k;
    double sum = 0;
    for (int i = 1; i <= neq; ++i) sum = sum + a(k, i) * a(k, i);
    wrk(k) = sum;
    if (sum > rmax) {
      rmax = sum;
      p = k;
    }
  }
  if (rmax == 0) {
    s.zero = true;
    return;
  }
  double sigma = std::sqrt(rmax);
  for (int k = 1; k <= npar; ++k) {
    if (p > k) {
      std::swap(wrk(k), wrk(p));
      for (int i = k; i <= neq; ++i) std::swap(a(k, i), a(p, i));
    }
    if (k > 1) {
      double sum = 0;
      for (int i = k; i <= neq; ++i) sum = sum + a(k, i) * a(k, i);
      sigma = std::sqrt(sum);
    }
    if (a(k, k) < 0) sigma = -sigma;
    ipiv(p) = ipiv(k);
    ipiv(k) = p;
    const double t = a(k, k) + sigma;
    a(k, k) = t;
    const double u = 1.0 / (sigma * t);
    wrk(npar + k) = -sigma;
    if (k < npar) {
      rmax = 0;
      bool found = false;
      for (int j = k + 1; j <= npar; ++j) {
        double d = 0;
        for (int i = k; i <= neq; ++i) d = d + a(k, i) * a(j, i);
        d = u * d;
        for (int i = k; i <= neq; ++i) a(j, i) = a(j, i) - d * a(k, i);
        wrk(j) = wrk(j) - a(j, k) * a(j, k);
        if (wrk(j) > rmax) {
          rmax = wrk(j);
          p = j;
          found = true;
        }
      }
      if (!found) ++s.stale_pivot;
    }
    double d = 0;
    for (int i = k; i <= neq; ++i) d = d + a(k, i) * b(i);
    d = u * d;
    for (int i = k; i <= neq; ++i) b(i) = b(i) - d * a(k, i);
  }
  s.xsol(npar) = b(npar) / wrk(2 * npar);
  for (int r = npar - 1; r >= 1; --r) {
    double sum = b(r);
    for (int m = r + 1; m <= npar; ++m) sum = sum - a(m, r) * s.xsol(m);
    sum = sum / wrk(npar + r);
    s.xsol(r) = s.xsol(ipiv(r));
    s.xsol(ipiv(r)) = sum;
  }
}

}  // namespace ref
