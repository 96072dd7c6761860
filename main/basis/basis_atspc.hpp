// Atomic-space orbitals and guess populations: per atom a set of orbitals
// spanning its functions from atomic vectors (ATSPC1) and their valence
// rotation (ATSPC2), the populations of the atomic guess orbitals by the
// occupied orbitals (ZGSSPOP, GSSPOP), atom-pair blocks of N x N matrices
// (GETMAA, PUTMAA, XFRMAA) and the overlap between the functions of two
// atoms in two bases (SMIXAB). Matrices are column-major, N = nfb; work
// blocks are 62 x 62.
#pragma once

#include <cstdint>

// w(r, c) = a(nast(i-1) + r, nast(j-1) + c), r <= naf(i), c <= naf(j).
void GETMAA(const double* a, double* w, int i, int j);
// The reverse copy.
void PUTMAA(double* a, const double* w, int i, int j);
// b_kk <- a_kk^T b_kk a_kk for the diagonal block of every atom k with
// basis functions.
void XFRMAA(const double* a, double* b);
// Atomic-space orbitals into stored matrix 7 from the first nvec atomic
// vectors; b, c N x N work.
void ATSPC1(int nvec, double* b, double* c);
// Rotates each atom's valence orbitals of stored matrix 7; b, c, w N x N
// work.
void ATSPC2(int nvec, double* b, double* c, double* w);
// Takes the work arrays and calls GSSPOP.
void ZGSSPOP();
// Prints the guess orbitals atom by atom and their populations (popgss);
// w1 N x N, w2 and w3 N x m (m not used otherwise).
void GSSPOP(int m, double* w1, double* w2, double* w3);
// Overlap of the functions of atom ia (rows, first set of per-atom tables)
// with those of atom ib (columns, second set) into s (leading dimension ld);
// each set as the arguments of SINTAB.
void SMIXAB(int ia, int ib, int ld, int ld2, double* s, int natdim1, int nprdim1, const std::int32_t* nash1,
            const std::int32_t* lash1, const std::int32_t* nfsh1, const double* zash1, const double* rcoef1,
            const double* xyz1, int natdim2, int nprdim2, const std::int32_t* nash2, const std::int32_t* lash2,
            const std::int32_t* nfsh2, const double* zash2, const double* rcoef2, const double* xyz2);
