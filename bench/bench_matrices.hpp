// Synthetic matrices of the SCF and GVB benchmarks and their storing.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "main/runtime/nxnstore.hpp"

// A symmetric (sign 1) or antisymmetric (sign -1) n x n matrix of entries
// from [-scale, scale), with diag added to the diagonal.
inline std::vector<double> random_sym(int n, unsigned seed, double scale, int sign = 1, double diag = 0.0) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<double> a(std::size_t(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) {
      const double v = u(g);
      a[i + std::size_t(n) * j] = v;
      a[j + std::size_t(n) * i] = sign * v;
    }
  for (int i = 0; i < n; ++i) a[i + std::size_t(n) * i] = sign > 0 ? a[i + std::size_t(n) * i] + diag : 0.0;
  return a;
}

// The nrow x ncol array a as matrix irec of the store.
inline void store(int irec, int nrow, int ncol, const std::vector<double>& a) {
  int nr = nrow, nc = ncol;
  WRSTRIP(nr, nc, irec, 0, a.data());
}
