// Rotation matrices of Cartesian Gaussian shells, index and matrix
// compaction by shells, and a grid-weight damping.
//
// Shell types: 1 s, 2 p, 3 d, 4 f, 5 g, ...; type l has nf(l) = l(l+1)/2
// Cartesian components of degree l - 1, in the order of the shell tables
// (shtab). Matrices are column-major, addressed 1-based.
#pragma once

// The matrix A (lda x lda, leading nf(l) x nf(l) block used) that rotates the
// normalized Cartesian components of a shell of type l under the 3 x 3
// rotation rot (column-major): with every coordinate q replaced by
// sum_c rot(q, c) x_c, component i becomes sum_t a(i, t) (component t).
// l = 1 sets a(1, 1) = 1 and l = 2 copies rot, touching nothing else; from
// l = 3 on the whole lda x lda array is cleared first. iprint > 1 prints the
// matrix. lda < nf(l) ends the run, as does a type outside 1..17.
void GETLROT(const double* rot, double* a, int lda, int l, int iprint);
// The same; for l >= 3 the transpose of GETLROT's matrix, for l = 1 and 2
// exactly GETLROT's.
void GETLROT1(const double* rot, double* a, int lda, int l, int iprint);

// Appends the entries of one shell, starting at place i1, to the compacted
// part of ia (NSTAR) or of ia and ib (IISTAR): they go to places nout + 1
// onward and nout grows by their number. The entries of a shell of code
// itype: 1 for -1, 0, 1; 3 for +-2; nf(itype) above 2; 2|itype| - 1
// (spherical) below -2; none for 99. n, the arrays' length, is not used.
void IISTAR(int* ia, int* ib, int n, int i1, int& nout, int itype);
void NSTAR(int* ia, int i1, int& nout, int itype);

// For the columns j1..j2 of a (lda x m; MSTAR) or its rows j1..j2 (TMSTAR),
// moves the components of one shell, which start after place ioff (rows for
// MSTAR, columns for TMSTAR), to places iout + 1 onward; iout grows by their
// number. s and p shells move unchanged; shells of type 3..9 (Cartesian) and
// -3..-9 (spherical) are rebuilt from their Cartesian components with the
// LCAO tables of shaux (all nf(l) functions of the spherical order for a
// Cartesian shell, the 2l - 1 pure harmonics for a spherical one). m above
// nfmx (5000) ends the run, as does a shell type beyond the tables.
void MSTAR(double* a, int lda, int m, int j1, int j2, int ioff, int& iout, int itype);
void TMSTAR(double* a, int lda, int m, int j1, int j2, int ioff, int& iout, int itype);

// p holds npts grid points as four columns of leading dimension ld (x, y, z,
// weight); each weight is multiplied by exp(-alpha r^2), r the distance from
// atom iatom; wmax returns the largest new weight (0 when npts < 1).
void FIXWGT(double* p, int ld, int npts, double& wmax, int iatom, double alpha);
