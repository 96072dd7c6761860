// Vector utilities and orthonormalization of column sets.
//
// Arrays are passed by pointer to their first element, column-major with a
// leading dimension where they are matrices, and addressed 1-based inside.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// a(1..n) = 0; nothing for n <= 0.
void VZERO(double* a, int n);
// c = a x b for 3-vectors.
void VPROD(double* c, const double* a, const double* b);
// v(1..n) scaled to unit length; a zero vector ends the run.
void NORMAL(int n, double* v);
// Modified Gram-Schmidt with one re-orthogonalization: the first m columns
// (n long) of v (leading dimension ldv), orthonormalized in place in column
// order. A column that cannot be renormalized ends the run.
void ORTHD(double* v, int ldv, int n, int m);

// b(k, l) = a(i0 + k, j0 + l), k = 1..n, l = 1..m; a has leading dimension
// nfb, b leading dimension n.
void DINC(int n, int m, int i0, int j0, const double* a, double* b);
// Projects columns j1..j2 of a out of column k (not normalized).
void SCHMIDT(int n, int lda, double* a, int k, int j1, int j2);
// The leading n x n block of a (leading dimension lda) set to zero.
void MZERO(double* a, int lda, int n);
// Orthonormalizes the nocc orbitals in the columns of c (leading dimension
// nfb) with their overlap s (nocc x nocc, lower triangle) by an in-place
// Cholesky factorization; s returns the factor in its lower triangle.
void ORTHE(double* c, double* s);

// The point table, its groups and the per-atom nearest distances of DIST1.
// No routine of either program fills or reads it.
struct dist1blk_blk {
  FArray<double, 128, 3> pts;                     // point coordinates (bohr)
  FArray<double, plimit::npa, 128> r2;            // squared atom-point distances
  std::int32_t ngrp;                              // number of point groups
  FArray<std::int32_t, 128> lastpt;               // last point number of each group
  FArray<std::int32_t, plimit::npa, 128> nearpt;  // nearest point of each group, per atom
  FArray<double, plimit::npa, 128> dgrp;          // distance to the nearest point, per atom and group
};
extern dist1blk_blk dist1blk;

// For every atom and every group of dist1blk's points, the nearest point and
// its distance. x and y are not used. npt is at most 128.
void DIST1(const double* x, const double* y, int npt);
