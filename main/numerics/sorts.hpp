// Index sorts, the singular value decomposition and the small combinatorial
// and matrix helpers of the shared numerical source.
//
// Arrays are passed by pointer to their first element and are addressed
// 1-based inside (element k is p[k - 1]); index arrays hold 1-based indices.
// Reals are 64-bit, counts and indices 32-bit.
#pragma once

#include <cstdint>

// Heapsort index: arr(indx(1)) <= arr(indx(2)) <= ... <= arr(indx(n)); arr
// is left unchanged. n must be at least 1. Equal keys come out in the order
// the heapsort leaves them (not their input order).
void INDEXX(int n, const double* arr, int* indx);
void INDEXI(int n, const int* iarr, int* indx);
// The same with the pair (iarr1, iarr2) compared lexicographically.
void INDEXI2(int n, const int* iarr1, const int* iarr2, int* indx);

// Stable ascending index by selection (equal keys keep ascending indices);
// quadratic in n.
void NINDEXI(int n, const int* iarr, int* indx);
void NINDEXX(int n, const double* arr, int* indx);
// The same selection, but only among positions of equal group label
// igrp(position): each label's positions end up holding that label's indices
// in stable ascending order.
void MNINDEXX(int n, const double* arr, const int* igrp, int* indx);

// a = u w v^T of the m x n matrix a (physical mp x np): u replaces a, the
// (unsorted, non-negative) singular values go to w(1..n), the right singular
// vectors to v (physical np x np).
void SVDCMP(double* a, int m, int n, int mp, int np, double* w, double* v);

// Largest / smallest of v(1..n); n = 0 ends the run.
void MAXVEC(int n, const double* v, double& vmax);
void MINVEC(int n, const double* v, double& vmin);
// t = a . (b x c) for 3-vectors.
void VECPROT(double& t, const double* a, const double* b, const double* c);

// iplus = 1 when the job's basis name or the basis name of an atom in use
// contains "+"; 0 otherwise or when iopt(386) is set.
void FINDPLUS(int& iplus);

// n! and the binomial coefficient, exact in 64-bit integers. A negative
// argument or a factorial beyond 64 bits (n > 20) ends the run.
std::int64_t INFACT(int n);
std::int64_t MBINCO(int n, int k);
// ln n! (tabulated for n < 99); a negative n ends the run.
double FACTLN(int n);
// The binomial coefficient rounded from exp(ln n! - ln k! - ln (n-k)!); a
// value beyond 64-bit integers ends the run.
std::int64_t NBINCO(int n, int k);
// ln gamma(x), x > 0, by the six-term Lanczos series.
double GAMMALN(double x);

// a = b = (a + a^T)/2 for the nfb x nfb matrices a and b (leading dim nfb).
void SYMATRIX(double* a, double* b);
// The rows of atom iatom's basis functions of u (nfb x nocc) and v
// (nfb x nfb) into cu and cv, whose leading dimension is the first word of
// shcnt; both are cleared first.
void PROCUCV(int iatom, double* cu, double* cv, const double* u, const double* v);
// iflag = 1 clears the second per-atom list of bfblk's trailing pair;
// otherwise copies the first into the second.
void NSTWO(int iflag);
