// The SCF building blocks that the suite's SCF iteration drivers call every
// iteration: the Fock assembly and its incremental updates (scf_fock.cpp),
// the iteration table, J/K symmetrization and the canonical projection
// (scf_itr.cpp), the DIIS extrapolation (scf_diis.cpp), the population
// symmetry checks (scf_popsym.cpp), the density averaging (scf_davg.cpp),
// the single-vector Lanczos eigensolver (scf_lanczos.cpp) and the eigen step
// with its level shift and refinements (scf_eig.cpp).
//
// Matrices pass through the matrix store by matrix number (main/runtime/
// nxnstore.hpp) and the packed-triangle store by record number. N = nfb;
// work arrays are N x N column-major unless a routine says otherwise.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// The words of one SCF run that the iteration drivers and these routines
// share (not in the state file). nodiis, icut, igflag, errhist and shiftadd
// are written only by the drivers; diisused is cleared by the driver each
// iteration and set by the extrapolation; errmax is set by the error vector
// or the GVB step.
struct scfiter_blk {
  double errmax;                        // largest element of the current error matrix
  std::int32_t nodiis;                  // 1: no extrapolation this iteration
  std::int32_t diisused;                // 1: the Fock matrix was extrapolated
  std::int32_t icut;                    // cutoff level shown in the iteration table
  std::int32_t igflag;                  // grid-change flag of the DFT driver
  FArray<double, 1000> errhist;         // largest error element of each iteration
  double shiftadd;                      // virtual-shift offset added to vshift
};
extern scfiter_blk scfiter;

// The DIIS history (one per run).
struct diishist_blk {
  double diisthr;                       // entries are stored once errmax <= diisthr
  std::int32_t ndiis;                   // entries in use, 0..maxdiis
  FArray<double, 50, 50> bmat;          // error inner products, bordered by 1.0
  FArray<double, 50> ediis;             // total energy of each entry's iteration
  FArray<std::int32_t, 50> iterno;      // iteration of each entry
  FArray<double, 50> cvec;              // coefficients of the last extrapolation
  std::int32_t idstat;                  // status of the last energy-aware extrapolation
};
extern diishist_blk diishist;

// The canonical-orbital labels of the eigen step: the symmetry label of
// each function, -1 for functions the small-overlap test drops. Filled by
// the SCF and GVB steps that need them.
struct scfuse_blk {
  FArray<std::int32_t, plimit::nfmx> iuseo;
};
extern scfuse_blk scfuse;

// The eigen step's arrays that live for the whole run.
struct eisrsrun_blk {
  FArray<std::int32_t, plimit::nfmx> isosy;   // labels recomputed by EISRS
  FArray<std::int32_t, 3 * plimit::nfmx> isomo;  // SO -> MO map; density-averaging labels
  FArray<double, plimit::nfmx> denev;         // occupations of the averaged density
};
extern eisrsrun_blk eisrsrun;

// The atoms of the d and f blocks (Z 21-30, 39-48, 57-80, 89 and up).
int transition_metal_atoms();

// ---------------------------------------------------------------------------
// Fock assembly and incremental updates (scf_fock.cpp)

void AOFOCK(double* f, double* w);
void ZCOFHF();
void ZCOFHFM();
void FOKUPDATE();
void ZFUPDATE();
void FUPDATE(double* w, double* v);
void ZFUPDATJ();
void FUPDATJ(double* w, double* v);
void ZFUPDATJORKB();
void FUPDATJORKB(double* w, double* v);
void SAVOR();

// ---------------------------------------------------------------------------
// Iteration table, J/K symmetrization, canonical projection (scf_itr.cpp)

void ITRHEAD();
void ITRINFO(int iter, int igrid, double de, double drms);
void SYMFOCK(int mode);
void SYMMET(int irec, double* a);
void ZCANPROJ();
void CANPROJ(double* a, double* w1, double* w2);
void ZCANPROJORKB();
void CANPROJORKB(double* a, double* w1, double* w2);
void ZPRINTJK();
void PRINTJK(double* a);

// ---------------------------------------------------------------------------
// DIIS extrapolation (scf_diis.cpp)

void DIINIT(double thresh);
void ZHFERRV(int iter);
void HFERRV(int iter, double* f, double* e, double* v);
void PULAY(int iter, double* f, double* e);
void GETNDIIS(int iter, int& k);
void ZDIIS(int iter);
void FCOMB(const double* c, double* w, double* f);
void FILLMET(int irec, double* a);
void NOJML(int& ireset, double* c, int iter);
void NOJMLSC(int& ireset, double* c);
void KILLDIIS(int iter, double* c);
void DIIS(int& ireset, double* c);
// b(ldb, n) the error inner products, eerr(n) the ranking values.
void APPDIIS(int n, const double* b, int ldb, double* c, const double* eerr, double lo, double hi, int mode,
             int& status, int nit);
void RSETDIIS(int k);

// ---------------------------------------------------------------------------
// Population symmetry checks (scf_popsym.cpp)

void ZPOPSYM(int nmo, int iflag);
// pop(ldp, nsh1), ldp = nrep + 1, nsh1 = nshl + 1.
void POPSYM(int nmo, double tol, double* u, double* pop, int ldp, int nsh1, int iflag);
void NEARINT(double x, int& n);
// s N x N, c and w mx x N.
void CHKFOLD(int mx, double tol, double* s, double* c, double* w);
void SYMERR(int mode, const double* a, double& err);

// ---------------------------------------------------------------------------
// Density averaging (scf_davg.cpp); d1 N x N, d2 nocc x N.

void DAVGHF(double* u, double* d1, double* d2, double* denev, std::int32_t* lab, int iter);
void DAVGDFT(double* u, double* d1, double* d2, double* denev, std::int32_t* lab);
void DAVGDFTAB(double* u, double* d1, double* d2, double* denev, std::int32_t* lab);

// ---------------------------------------------------------------------------
// Single-vector Lanczos eigensolver (scf_lanczos.cpp)

// Refines the nvec orthonormal columns of v (blocks ending at blockend) as
// eigenvectors of the symmetric a(n, n). w1, w2 n x nvec; w3 nvec x nvec;
// w4 n x (K + 1), K the largest Krylov dimension reached.
void SVLEIG(const double* a, int n, int nvec, int nreq, int nkrymx, double errmx, double* v, double* e,
            double* est, std::int32_t* steps, int& nbad, std::int32_t* blockend, int ncycmx,
            std::int32_t* cycles, double* w1, double* w2, double* w3, double* w4, std::int32_t* perm);
// One Lanczos run from the unit vector x; q n x (nkrymx + 1).
void SVLBE(const double* a, int n, const double* x, double errmx, int nkrymx, double& err, int& nsteps,
           double* y, double* q);
// Rayleigh-Ritz of a in the span of the m orthonormal columns of v.
void SSDIAGB(const double* v, int n, int m, const double* a, double* w, double* eig, double* h);
// Modified Gram-Schmidt of the m columns of x into y. A column whose norm
// falls below 1e-12 of its original is dropped: keep(j) 0, the kept columns
// are packed to the front of y and mkept counts them.
void REORTH2(const double* x, int n, int m, double* y, double* g, std::int32_t* keep, int& mkept);
void SVLSUMM(int nvec, const std::int32_t* blockend, const double* e, const double* est,
             const std::int32_t* steps, const std::int32_t* cycles);

// ---------------------------------------------------------------------------
// Eigen step (scf_eig.cpp)

void EIGSOL(int iter, int noext);
void ZEISRS(int iter, int noext);
void VSHIFTCO(double shift, double* p, double* w);
void EISRS(double* u, int iter, int noext);
// w1, w2 nlanc x N, w3 nlanc x nlanc, w4 N x (K + 1).
void LANCZ(int nlanc, double* v, double* u, double* e, double* w1, double* w2, double* w3, double* w4);
