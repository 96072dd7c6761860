// The GVB orbital steps that the suite's GVB program calls every iteration:
// matrix exponential, logarithm and orbital ordering (gvb_mat.cpp), rotation
// gradients and capped rotation angles (gvb_rot.cpp), the plain orbital step
// (gvb_step.cpp), the DIIS orbital step (gvb_diis.cpp), the pair CI
// coefficients (gvb_cicoef.cpp) and the virtual orbitals (gvb_virt.cpp).
//
// Matrices pass through the matrix store by number (6 the orbitals, 17 the
// one-electron Hamiltonian, J and K of Hamiltonian k at jkrec(1) + 2k - 1
// and jkrec(1) + 2k); work arrays are column-major.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// The GVB energy and the diagonal of the first shell's Fock operator of the
// last ROTALL (the plain step overwrites fdiag with closed-shell
// eigenvalues when nham is 1); left for the caller, one run.
struct gvbstep_blk {
  double egvb;
  FArray<double, plimit::nfmx> fdiag;
};
extern gvbstep_blk gvbstep;

// DIIS orbital step data: iocbse 1 while plain steps are taken; peig the
// pseudo-canonical orbital energies of the last PCAN (one run).
struct gvbdiis_blk {
  std::int32_t iocbse;
  FArray<double, plimit::nfmx> peig;
};
extern gvbdiis_blk gvbdiis;

// ---------------------------------------------------------------------------
// Matrix exponential, logarithm and ordering (gvb_mat.cpp); leading n x n
// blocks of ld x ld arrays.

void EXPMTX(int n, int ld, double* r, double* e, double* t, double* w);
void LNMTX(int n, int ld, double* a, double* t, double* e, double* w);
void MATRORD(int ld, int m, int n, double* a, double* b, double* s, std::int32_t* indx);
void MATAVEG(int ld, int m, int n, double* a, double* b, double* w, double* work);
void SETDOAV(int& idoav, int iter);

// ---------------------------------------------------------------------------
// Rotation gradients and capped angles (gvb_rot.cpp). rot(ld, n): gradients
// A_IJ below the diagonal, denominators B_IJ above it; after ROTDNM the
// antisymmetric angles.

void ROTALL(int n, int ld, double* rot, double* wnx, double* wo1, double* wo2);
void ADDSHL(int ld, int n, double* rot, const double* m, const double* shcoef, double& e);
void ABAOXO(double* a, double* c, double* w);
void CHCKROT(int n, int ld, int iter, int& nneg, double& dmin, double* rot);
void SCLFCK(int n, int ld, double* rot, double rotmax, double& xmax);
void ROTDNM(int iter, int n, int ld, double& amax, double* rot);
void GETFACK(int iflag, double* f, double* w);
void ABAIJ(int irec, double* a, double* c, int i, int j);

// ---------------------------------------------------------------------------
// The plain orbital step (gvb_step.cpp)

void HAMCONV(int iter, int mode);
void ZOCCMIX(int iter);
void OCCMIX(int iter, double* rot, double* wnx, double* wo1, double* wo2);
void TRNUP(const double* rot, double* wnx, double* wo1);
void ZVIRTMIX(int iter, int mode);
void VIRTMIX(int iter, int mode, double* transvir, double* fockvirt, double* workspac);
// f(nfb, *) the Fock matrix of the small space; rot(nsm) out.
void ROTINFO(int iter, int nown, int nsm, double* f, double* rot, double& xmax);

// ---------------------------------------------------------------------------
// The DIIS orbital step (gvb_diis.cpp)

void GVBDIIS4(int iter, int noext);
void PCAN(int iter, double* f, double* w1, double* w2);
void FCKERR(double* a, double* e);
void GVBERRV(int iter, double* f, double* e);
void GETSABMO(int ia, int ib, int ic, double* a, double* w1, double* w2);
void MO2COORD(int irec, double* a);
void ORTHZ(double* a, int lda, int n);

// ---------------------------------------------------------------------------
// Pair CI coefficients (gvb_cicoef.cpp)

void ZCICOEF();
void CICOEF(double* wnx, double* wnxg, double* evsl, double* jmo, double* kmo);

// ---------------------------------------------------------------------------
// Virtual orbitals (gvb_virt.cpp)

void ZGETVIRT();
void GETVIRT(int mx, double* a, double* b, double* w);
void ZH0DIAG();
void H0DIAG(double* a, double* w1, double* w2);
void ZNERGV(int iprint);
void DIAGVIRT(int iprint, double* a, double* w1, double* w2);
