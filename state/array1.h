// Fixed-size arrays indexed from 1, as the algorithms of this program are
// written. Two-dimensional arrays are stored column by column: the first index
// runs fastest, so a(1, j) .. a(R, j) are contiguous.
#pragma once

#include <cassert>

template <class T, int N>
struct arr1 {
  T v[N]{};
  T& operator()(int i) {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  const T& operator()(int i) const {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  static constexpr int size() { return N; }
};

template <class T, int R, int C>
struct arr2 {
  T v[R * C]{};
  T& operator()(int i, int j) {
    assert(i >= 1 && i <= R && j >= 1 && j <= C);
    return v[(i - 1) + R * (j - 1)];
  }
  const T& operator()(int i, int j) const {
    assert(i >= 1 && i <= R && j >= 1 && j <= C);
    return v[(i - 1) + R * (j - 1)];
  }
  static constexpr int rows() { return R; }
  static constexpr int cols() { return C; }
};
