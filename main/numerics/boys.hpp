// Tables of the Boys function F_m(T) = integral_0^1 t^(2m) exp(-T t^2) dt,
// from the lower incomplete gamma function:
// F_m(T) = gamma(m + 1/2, T) / (2 T^(m + 1/2)).
//
// Table layout (FNU, FNUOLD): f has npt + 2 rows, 0..npt + 1, leading
// dimension npt + 2, and one column per order (column k holds m = k - 1);
// f points at element (0, 1).
//   row 0            T = infinity: the limit Gamma(m + 1/2) / 2;
//   rows 1..npt - 1  T_i = (npt - i) / i; for T > 1 the row holds
//                    F_m(T) T^(m + 1/2) = gamma(m + 1/2, T) / 2, for T <= 1
//                    it holds F_m(T) itself;
//   rows npt, npt+1  T = 0: F_m(0) = 1 / (2m + 1).
#pragma once

#include "main/win32/fixed.hpp"

// The order tables of FNU, one entry per order (at most 16 orders).
struct fnutab_blk {
  FArray<double, 16> gamnu;   // Gamma(k - 1/2)
  FArray<double, 16> anu;     // the order a = k - 1/2
  FArray<double, 16> gamrow;  // gamma(a_k, T) of the row being filled
};
extern fnutab_blk fnutab;

// Fills the table f for npt >= 2 grid points and nnu orders (1..lmx, 16);
// more than lmx orders ends the run.
void FNU(double* f, int npt, int nnu);
// The same table by the older method: erf-based order 0 with upward
// recursion for T >= 1, downward recursion from nine orders higher for
// T < 1. At most lmx (16) orders and 10000 rows.
void FNUOLD(double* f, int npt, int nnu);
// res = gamma(a, x), the lower incomplete gamma function (a > 0, x >= 0),
// by the series when x < a + 1, else as gam - Gamma(a, x); gam = Gamma(a).
void GAMM(double& res, double a, double x, double gam);
// res = gamma(a, x) by its power series (unnormalized).
void GSERU(double& res, double a, double x);
// res = Gamma(a, x), the upper incomplete gamma function, by its continued
// fraction (unnormalized).
void GCFU(double& res, double a, double x);
