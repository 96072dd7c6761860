// The first Hessian of a geometry optimization: the driver and the &hess
// readers (hess1.cpp) and the empirical models (hess1_models.cpp).
//
// Hessians h(ld, *) are Cartesian, coordinate 3(a-1)+c for component c of
// atom a, order nat3 = 3 natom. xyz holds x, y, z of atom 1, then atom 2,
// ... (bohr). A coordinate list is iz(mx, 4), izty(mx) as in optcoord.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/geometry/geom.hpp"
#include "main/win32/fixed.hpp"

using PairReal = FArray<double, plimit::npa, plimit::npa>;
using AtomXyz = FArray<double, plimit::npa, 3>;

// The bond matrix of the models: BONDIT's (2 marks second neighbours) plus
// HBONDIT's hydrogen bonds, built by HESS1.
extern BondMatrix hessbond;

// The atom count HESS1 records (the second word of molsize); one run, not
// in the state file, and no reader in these programs.
struct hessnat_blk {
  std::int32_t natcom;
};
extern hessnat_blk hessnat;

// The largest coordinate list the Fischer and Schlegel branches of HESS1 take
// (no limit by default; tests lower it to reach the unit-Hessian fallback).
extern int hess1_list_cap;

// ---------------------------------------------------------------------------
// Driver and &hess (hess1.cpp)

// The initial Hessian chosen by inhess.
void HESS1(double* h, int ld, const double* xyz);
void UNIHESS(double* h, int ld, int n);
void MIXHESS(const double* h, int ld, double* g);
// Reads &hess into h; fallback 1 when an internal-coordinate Hessian has
// the wrong size.
void KEYHESS(double* h, int ld, int& fallback);
// The partial Hessian and the four gradients of a numerical-Hessian restart
// with count n, from unit.
void INHESC(int unit, double* h, int ld, int nat3, int n);
// Projects the six rigid-body vectors v(nat3, 6) out of h; the vectors
// after the first nvec get the eigenvalue shift. p, t are nat3 x nat3.
void ZFIXHESS(double* h, int ld, const double* v, int nvec, double shift);
void FIXHESS(double* h, int ld, const double* v, int nvec, double shift, double* p, double* t);

// ---------------------------------------------------------------------------
// Models (hess1_models.cpp); distmat must hold the current geometry.

// mix 0: h cleared, all nuclear pairs; mix 1: added, pairs with ibond 1 or 2
// skipped.
void LINDH(double* h, int ld, const BondMatrix& ibond, int mix);
void BADGER(double* h, int ld, const double* xyz);
// r = the pair distances of xyz displaced by da along component c of atom a
// and db along component d of atom b.
void MOVAT(int a, int c, double da, int b, int d, double db, PairReal& r, const double* xyz);
// e = sum over pairs i < j of k(i, j) (dist(i, j) - r(i, j))^2.
void PSUM(const PairReal& r, const PairReal& k, double& e);
// The coordinate list of the Fischer and Schlegel models: n stored, ntot
// found.
void FINT(const BondMatrix& ibond, std::int32_t* iz, std::int32_t* izty, int mx, int& n, int& ntot, int nowag);
void FISCHER(const std::int32_t* iz, const std::int32_t* izty, int mx, int n, int nat3, const BondMatrix& ibond,
             const double* xyz, double* f);
// c = the cosine of the angle between the bond a-e and the plane a, b, d.
void GETCOSP(double& c, int a, int b, int d, int e, const AtomXyz& xyz);
void SCHLEGEL(const std::int32_t* iz, const std::int32_t* izty, int mx, int n, double* f);
// h = bmat^T diag(f) bmat; nat3 = 3 natom; t(nat3, n) scratch.
void INTOCA(double* h, int ld, const double* bmat, int ldb, int n, int& nat3, const double* f, double* t);
