// Spin eigenfunctions of the open pairs of the CI: branching-diagram paths,
// their expansion in products of pair spin functions, the CSF counts and
// offsets of a configuration, the subsets of the pair slots, and the
// spin-function file (unit 57) that NMRS reads back.
#pragma once

#include <cstdint>

// Builds the tables of spintab and writes unit 57; returns the number of
// spin-function records written. Limits are checked before any table or
// the file is written.
void SPINMAKE3(int maxexc, int nopp, int nodd, int multip, int& nsefrec);

// The subsets of n slots with at most kmax members (spintab.nsubs, nexsl,
// lexsl, iexsl, iexcnt).
void IEXINI2(int n, int kmax);

// binomial(n, k) in 32-bit integers: 1 for k = 0 or k = n, 0 for k > n.
int IACB2(int n, int k);

// Index of a CSF within a configuration of nsl open pairs whose triplet set
// is members(1..k) (increasing): base for k = 0, else
// isefof(k, nsl) + colex rank * nsef(k) + base.
int IINDEX2(int nsl, int k, const std::int32_t* members, int base);

// Branching-diagram paths of n open electrons with spin s, one column of
// lpath (leading dimension ld) per path; iflag != 0 excludes singlet-coupled
// pairs. At most maxpath paths are stored (all are counted in nlist);
// maxpath < 0 stores every path.
void BLIST2(int n, double s, int iflag, std::int32_t* lpath, int ld, int& nlist, int maxpath = -1);

// Expansion of one path into terms coef(t), codes(1..npos, t) (leading
// dimension ld). At most maxterm terms are stored (all are counted in nterm);
// maxterm < 0 stores every term.
void BFN2X(int n, double s, double m, const std::int32_t* path, double* coef, std::int32_t* codes, int ld, int& nterm,
           int maxterm = -1);

// Clebsch-Gordan coefficients: a spin-1 (k = 1..3; 0 for a singlet pair)
// pair with projection +1, 0, -1 (m = 1..3), and one electron (k = 1, 2;
// m = 1 alpha, 2 beta), coupled to a previous spin to give s, m.
double SBCOEF(int k, int m, double s, double mm);
double BCOEF(int k, int m, double s, double mm);
