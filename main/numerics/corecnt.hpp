// Per-atom core and minimal-basis orbital counts, the contraction-group and
// first-function tables of the basis, normalized contraction coefficients,
// the small-overlap-eigenvalue test, the Mulliken populations and a few
// per-atom tables of the basis.
//
// Two-dimensional arguments are column-major with leading dimension ld and
// addressed 1-based, as the per-atom tables of the basis (nsh x npa).
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Core orbitals (icor) and minimal-basis orbitals (imin) of every atom from
// the element tables, less half the electrons of the atom's effective core
// potential (rounded up when iopt(222) is 1); atoms that are no real nucleus,
// and atomic numbers outside 1..104, count 0. ncor and nmin are the sums.
void COUNTCOR2(int& ncor, int& nmin, int* icor, int* imin);
// COUNTCOR2 with its own per-atom arrays.
void COUNTCOR(int& ncor, int& nmin);
// nfrz = the core count when the &gen keyword mp2 is 2 or more, else 0.
void FREZMP(int& nfrz);

// jcont(1..n): for ng consecutive groups of ncount(g) entries, the first
// entry of a group holds its size, the others minus the place of the first.
void SETJCONT(int n, int ng, const int* ncount, int* jcont);
// For j = 1..n and shell i = 1..nsh(j): ifirst(i, j) = the functions before
// the shell when inew(i, j) > 0 (ntot then grows by nf(ltype(i, j))), else
// the ifirst of the shell before it. A sharing first shell ends the run.
void SETNFSH(int n, int ld, const int* nsh, const int* ltype, const int* inew, int* ifirst,
             int& ntot);
// rcoef(i, j) = coef(i, j) times the normalization of the primitive
// x^L exp(-alpha r^2), L = ltype(i, j) - 1, for i = 1..npr(j), j = 1..n.
void SETRCOEF(int n, int ld, const int* npr, const int* ltype, const double* alpha,
              const double* coef, double* rcoef);
// isymout = isymin, with -1 for every function not already negative whose
// overlap eigenvalue (smalltab) is below thresh in magnitude; ip(22) prints.
void SMALLE(double thresh, const int* isymin, int* isymout);

// Mulliken populations of the stored orbitals on the output file: ZMULLPOP
// takes the work blocks and calls MULLPOP(s, c, t) with s nfb x nfb, c and t
// nfb x nocc.
void ZMULLPOP();
void MULLPOP(double* s, double* c, double* t);

// Per-atom blocks read from the unit iosudo (87): one record of npa atom
// flags and a count, then that many reals, which fill k x k blocks (k at most
// kSudoMax) of the flagged atoms in atom order; the other atoms get zero
// blocks.
inline constexpr int kSudoMax = 36;
struct sudotab_blk {
  FArray<double, kSudoMax, kSudoMax, plimit::npa> sudo;
  FArray<double, kSudoMax, kSudoMax, plimit::npa> sudot;  // the blocks transposed (SYMSUDO)
  FArray<std::int32_t, plimit::npa> isudo;                // the flags read
};
extern sudotab_blk sudotab;
void RDSUDO(int k);
void SYMSUDO(int k);

// The smallest primitive exponent of each shell (contraction group) of every
// atom; 1e6 in the places of an atom beyond its shells.
struct crudetab_blk {
  FArray<double, plimit::nsh, plimit::npa> expsh;   // CRUDEST: the basis of atprim
  FArray<double, plimit::nsh, plimit::npa> expsh2;  // CRUDEST2ND: the shell set of shset2
};
extern crudetab_blk crudetab;
// A second set of shells per atom, in the layout of atprim: primitive count,
// exponents and contraction heads (jcont). Nothing in either program fills it.
struct shset2_blk {
  FArray<std::int32_t, plimit::npa> nash;
  FArray<double, plimit::nsh, plimit::npa> zash;
  FArray<std::int32_t, plimit::nsh, plimit::npa> jcont;
};
extern shset2_blk shset2;
void CRUDEST();
void CRUDEST2ND();
