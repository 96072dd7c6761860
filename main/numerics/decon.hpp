// Conversions between the internal (decontracted) basis functions and the
// true contracted functions of the basis, and the orbital transforms of the
// matrix store built on them.
//
// Internal function i belongs to true function |ifbtru(i)| with the factor
// dcnfac(i) (block dcntab: ndc and dcn). Vectors in the true basis keep nfb
// places, of which the true functions use the first. M(k) is stored matrix k.
// Arrays are column-major and addressed 1-based.
#pragma once

// y = x converted from internal to true: y cleared, then in increasing i
// y(|ifbtru(i)|) = x(i) / dcnfac(i) (the last member of a group stays).
void VECDCN(const double* x, double* y);
// y(i) = x(|ifbtru(i)|) * dcnfac(i), true to internal.
void DCNVEC(const double* x, double* y);
// The first nfb rows of each of the ncol columns of a (leading dimension lda)
// converted in place, internal to true (MATDCN) or true to internal (DCNMAT).
void MATDCN(double* a, int lda, int ncol);
void DCNMAT(double* a, int lda, int ncol);

// M(23) = M(3) x M(2) x M(6) through the matrix store (M(9) is overwritten);
// a (nfb x nfb) holds M(3) on return, w1 and w2 are strip arrays.
void GETTCO(double* a, double* w1, double* w2);
// The same product; when nocc equals the number of stored orbital columns it
// is formed in memory on those nocc columns and stored nfb x nocc. w1 and w2
// hold nfb x max(mtrip, nocc) reals; m is not used.
void SETTCO(int m, double* a, double* w1, double* w2);
// M(ic) = M(6)' x M(2) x M(1) (M(9) is overwritten).
void MO2CO(int ic, double* a, double* w1, double* w2);
// GETTCO and SETTCO with their work arrays taken from the work array.
void ZGETTCO();
void ZSETTCO();

// The n x n internal matrix a contracted into the m x m true matrix b (both
// symmetric): iflag <= 0 takes the first member of each true function,
// divided by the factors; iflag > 0 sums over whole groups, weighted by the
// factors. igrp (n x 3) and ncnt (n) are work arrays. A true function with
// more than three members, or outside 1..n, ends the run.
void RTNDCN(const double* a, double* b, int n, int m, int* igrp, int* ncnt, int iflag);
// RTNDCN with its work arrays taken from the work array.
void ZRTNDCN(const double* a, double* b, int n, int m, int iflag);

// Trace print of the decontraction map applied to the function list ivec,
// which is then rewritten as its true functions with consecutive repeats
// dropped; itmp (nfb) is a work array.
void IVECDCN(int* ivec, int* itmp);
// Permutation that makes like components of consecutive equal-size shells of
// each atom adjacent (an sp shell stands alone); printed per atom.
void PSBFSRT(int* iorder);
