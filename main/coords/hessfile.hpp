// The Hessian file (unit 89), the &hess writers, the rotation of Hessians and
// orbitals into the orientation of the written Z-matrix, and the lookups of
// Cartesian components, stretches, bends and torsions in the
// optimization-coordinate list.
//
// Hessians are square arrays of 64-bit reals, column-major with leading
// dimension ld, indexed by Cartesian coordinate 3(i-1)+c of atom i.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Hessian file, unit 89: record 1 the dimension n (32-bit), record 2 (only
// for n > 0) the leading n x n block of h column by column. The unit is
// rewound first when it is connected; a first transfer connects it under
// its default name.
void SAVHESS(const double* h, int ld, int n);
// Reads n and, for n > 0, the matrix into the leading n x n block of h.
// n = 0 reads nothing more. A dimension above ld, below 0, or not 3 natom
// ends the run ("rdhess", unit 89), as do read errors and end of file.
void RDHESS(double* h, int ld, int& n);
// The same on unit 36, reported as "savhessin" / "rdhessin".
void SAVHESSIN(const double* h, int ld, int n);
void RDHESSIN(double* h, int ld, int& n);

// The &hess body of a full Hessian: its lower triangle in blocks of five
// columns, a line (I4) with the block's first column k, then for rows
// r = k..n the line (I4, 5(1PE14.6)) with h(r, k..min(r, k + 4)).
void OUTHESS(int unit, const double* h, int ld, int n);
// The &hess body of a partial Hessian: the first k/2 columns (n values each,
// 5(1PE14.6)), then the energy gradient and the x, y and z dipole gradients
// of hesinp, atom by atom x, y, z.
void OUTHESC(int unit, const double* h, int ld, int n, int k);

// h = R h R^T, atom block by atom block, over the 3 natom coordinates; R is
// rot (3 x 3) for itrans 0, else its transpose. w is an ld x 3 natom scratch.
void HESSROT(int itrans, const double* rot, double* h, int ld, double* w);
// Rotates the coefficients of norb orbitals (columns of c, leading dimension
// nfb) shell by shell with rot; w is a scratch of the same shape. Shells
// beyond g end the run.
void ORBSROT(double* c, double* w, int norb, const double* rot);
