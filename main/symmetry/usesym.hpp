// Symmetry in the programs that run after the setup program: the operation
// lists for grids and folding with their atom-pair tables (usesym_switch),
// the symmetrization of matrices of basis-set size by atom-pair blocks
// (usesym_fold), the same for the RWR items of the pseudospectral programs
// (usesym_rwr), and the symmetry labels of orbitals (usesym_orbital).
//
// Matrices are column-major and addressed 1-based through the address of
// element (1, 1). Every failure is fatal (GIVEUP, the routine's lines on
// out, SPLAT).
#pragma once

#include <cstdint>

// Largest block of one atom pair (basis functions of one atom) and largest
// batch of grid points the block routines hold.
inline constexpr int kSymBlock = 62;
inline constexpr int kSymBatch = 128;

// ---------------------------------------------------------------------------
// Operation lists (usesym_switch.cpp)

// ngrdop/igrdop and nfoldop/ifoldop from isymm; IRATPR over the fold list
// when isymm > 0. Print level ip(198).
void SYMSCF();
// igrdsym from isymm.
void SYMGRID();
// The lists of RWR item rwrtab.nrwr; lskip 1 when the item is skipped.
void SYMRWR1(std::int32_t& lskip);
// isympr, iopspr and symops.iprfac for the nops operations iops(1..nops).
// Print level ip(197).
void IRATPR(int nops, const std::int32_t* iops);
// Decodes a packed pair index: ij >= 0 gives i >= j; ij < 0 the transposed
// pair.
void IJM(int ij, int& i, int& j);

// ---------------------------------------------------------------------------
// Matrices of basis-set size (usesym_fold.cpp)

// Rotation r (leading dimension ldr) of the functions of shell type ltype
// under operation iop, mode "ao" (Cartesian) or "sh" (shell functions);
// inorm 0 rescales by the component normalization.
void GETROT(const char* mode, double* r, int ldr, int iop, int ltype, int inorm);
// y = R_ia(iop) x R_ib(iop)^T (ROTMAT) or R_ia^T x R_ib (ROTTAM) for the
// naf(ia) x naf(ib) block x; w is scratch; leading dimension ld.
void ROTMAT(int ia, int ib, const double* x, double* y, double* w, int iop, int ld);
void ROTTAM(int ia, int ib, const double* x, double* y, double* w, int iop, int ld);
// Averages every canonical atom-pair block of f (nfb x nfb) over the fold
// operations and regenerates the equivalent blocks; irec >= 0 reads and
// writes matrix irec of the store. Print level ip(64).
void FOLDMAT(int irec, int idum, double* f);
// Regenerates the equivalent blocks from the canonical ones and reports the
// difference. Print level ip(65).
void SYMMAT(int irec, int itrans, double* f);
// Images of a batch of grid points (pts 128 x 4: x, y, z, weight) under grid
// operation igrdop(k).
void SYMXYZ(int k, int nat, int npt, std::int32_t& iflag, double* pts, std::int32_t* iat);
// Polar angle and azimuth of v, the azimuth folded into [0, pi).
void RTOPOL(const double* v, double& theta, double& phi);
// c = a x b.
void CROSS(const double* a, const double* b, double* c);

// ---------------------------------------------------------------------------
// RWR items (usesym_rwr.cpp)

// Classifies the items: irrwr, irwrgr, irwrop, the list of irreducible items.
void SYMRWR0();
// Per-atom function tables rwratm from shell list k, which must hold nt
// functions.
void USEIBC(int nrwr, int nt, int k);
// Column shell list of the numj functions of item mrwr.
void USEIB(int mrwr, int numj);
// Atom-pair block (ia, ib) of the packed RWR matrix p to x (mode -1) or back
// (mode 1).
void EXCHRWR(double* p, int n, double* x, int ld, int mode, int ia, int ib);
void ROTRWR(int ia, int ib, const double* x, double* y, double* w, int iop, int ld);
void ROTRHS(int ic, int numj, double* x, double* y, int ld, int idum, int iop);
void FOLDRWR(double* p, int n, double* x1, double* x2, double* x3, double* b, int ld);
void SYMRHS(int nrwr, int mrwr, int ntnc, int nt, int numj, int numx, const double* a, double* b, double* c,
            double* d);

// ---------------------------------------------------------------------------
// Orbital symmetry (usesym_orbital.cpp)

// imosym(i1..i2) from the orbitals c (nfb x n over the symmetry functions).
void GETMOSY(int i1, int i2, const double* c);
// Occupied orbitals per symmetry type from stored matrix 23; warns when the
// counts change (ichk nonzero).
void EVECNT(double* c, int ichk);
// Zeroes the elements of matrix irec that couple different symmetry types.
void SYMZERO(int irec, double* f);
