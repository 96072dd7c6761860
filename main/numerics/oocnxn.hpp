// Out-of-core N x N algebra on the matrix store (N = nfb): products formed
// strip by strip, so that the stored factor and the result never exist whole
// in memory, and sums and copies of stored matrices.
//
// M(k) is stored matrix k. Arrays are column-major with leading dimension
// nfb; w1 and w2 are strip arrays of nfb x mtrip reals.
#pragma once

#include "main/win32/fixed.hpp"

// M(ic) = op(a) x M(ib), op(a) = a for trans "n", its transpose for "t" (a is
// transposed in place and back, so it is unchanged bit for bit). Any other
// first character, upper case included, is fatal. ic may equal ib.
void OOCNXN(Text trans, double* a, int ib, int ic, double* w1, double* w2);
// With B = M(ib) and T = a x B (left in M(9)): the result is M(ileft) x T when
// ileft >= 0, else T' x B. It is stored as M(iout) when iout >= 0 (a then
// holds M(ileft), or T when ileft < 0), else returned in a. M(9) is
// overwritten in every case.
void ABANXN(double* a, int iout, int ib, int ileft, double* w1, double* w2);
// M(ia) = M(ib)' x M(ia)' x M(ib), with scratch from the work array.
void ZABANXN(int ia, int ib);
// M(ic) = M(ic) + alpha x M(ib).
void ZAXPYNXN(double alpha, int ib, int ic);
// Stores the nfb x ncol matrix M(ia) as M(ib).
void COPYNXN(int ia, int ib, int ncol);
// a = a + sum of coef(k) x M(i0 + k), k = 1..n in order; w is the read
// buffer. Nothing when n <= 0.
void MADDNXN(int i0, int n, const double* coef, double* a, double* w);
// Transposes the leading n x n block of a (leading dimension lda) in place.
void TRNSPOZ(double* a, int lda, int n);
