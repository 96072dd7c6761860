// Symmetry-blocked diagonalization of real symmetric matrices, with a fixed
// order and fixed signs for the eigenvectors, and the permutation and sign
// routines it is built from.
//
// Matrices are column-major, 1-based in the comments, passed as the address
// of element (1,1) with their leading dimension. Labels and index arrays are
// 32-bit integers. Every failure ends the run through GIVEUP ... SPLAT.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Last info value of the block eigen-solver in DIABLK; first member of the
// degenerate run GIGOLO is collecting. Overwritten on every call.
extern int diablk_info;
extern int gigolo_first;

// Eigenvalues e(1..n) and eigenvectors (columns of a) of the symmetric n x n
// matrix a, diagonalized block by block of equal labels isym(1..n).
// iflag 1: degenerate eigenvectors are put in canonical order and form.
// isort: -1 label positions, descending; 0 or 1 label positions, ascending;
// >= 2 all ascending; <= -2 all descending. Takes its scratch from the work
// array.
void ZDIABLK(int iflag, int isort, int n, double* a, int lda, double* e,
             const std::int32_t* isym);

// ZDIABLK with the scratch passed in: wk3 3*lda reals, itmp1 and itmp2 lda
// integers, itmp3 3*lda integers.
void DIABLK(int iflag, int isort, int n, double* a, int lda, double* e,
            const std::int32_t* isym, double* wk3, std::int32_t* itmp1,
            std::int32_t* itmp2, std::int32_t* itmp3);

// Plain diagonalization of the whole matrix (SSYEV), then the treatment of
// degenerate runs and re-orthonormalization. name names the caller in the
// messages.
void OSSYEV(Text name, int n, double* a, int lda, double* e, double* work, int lwork,
            int& info);

// Hands each run of degenerate eigenvalues among e(start..start+n-1) (with
// columns start..start+n-1 of a) to DAYGLO. iprint is not used.
void GIGOLO(int iflag, int iprint, int n, int start, int lda, double* e, double* a,
            double* work);

// Orders one run of cnt degenerate eigenpairs, whose first member is number
// `first` of the n pairs beginning at column `start`; with iflag 1 it also
// brings the run to canonical form. Rows start..start+n-1 are examined.
void DAYGLO(int iflag, int lda, int n, int cnt, int first, int start, double* a,
            double* work, double* e);

// Permutations by an index array indx(1..n) (room for 3n integers; the
// first n are left unchanged): new element k = old element indx(k), then the
// order is reversed when idir < 0.
// Rows 1..n of a, over m columns.
void SORTMATI(int idir, int n, int m, double* a, int lda, std::int32_t* indx);
// Columns 1..n of a, over m rows.
void SORTMATJ(int idir, int n, int m, double* a, int lda, std::int32_t* indx);
void SORTVEC(int idir, int n, double* v, std::int32_t* indx);
void SORTIVEC(int idir, int n, std::int32_t* iv, std::int32_t* indx);

// Sign rules for the n columns (of length m) of v.
// Largest component positive; near-ties go to the earlier component.
void SGNEVEC(int m, int n, double* v, int ldv);
// First component of magnitude above 1.0e-6 positive.
void SGN2EVEC(int m, int n, double* v, int ldv);

// In the nfb x nfb matrix a (leading dimension nfb), the elements between
// different labels, or involving a negative label, become 0.
void ZEROSPC(double* a, const std::int32_t* isym);
// a(1..n) = 0.
void ZEROSP(int n, double* a);
