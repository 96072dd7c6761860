// Nuclear repulsion, Fock operators from the stored one-electron, Coulomb
// and exchange matrices, orbital expectation values, densities from the
// stored orbitals, and range fills.
#pragma once

#include <cstdint>

// The nuclear repulsion energy of the current geometry (atomtab, distmat),
// the nuclear-point-charge energy and the point-charge repulsion (pchg):
// stored as the second to fourth energies of enrgs and printed. With ip(117)
// below 2 the stored nuclear repulsion includes the other two. Atom pairs
// whose charge product is zero (dummy atoms) contribute nothing, and a
// point-charge pair closer than 1e-6 bohr is left out.
void NUCREP();
// f (nfb x nfb) = c0 M(17) + sum of c(m) M(jkrec(1) + m), the Fock operator
// of Hamiltonian iflag (iflag > 0), the average operator (iflag = 0), or the
// fixed open-shell operators 0..3 when irohfu > 0; w is the read buffer. Any
// other combination is fatal.
void GETFOCK(int iflag, double* f, double* w);
// e(k) = c(k)' M(imat) c(k) for the n columns of c (nfb rows each); w
// receives M(imat) and t the product M(imat) c (nfb x n).
void DIANERG(int imat, double* e, double* w, double* t, const double* c, int n);
// Elements i1..i2 of ia (a) set to ival (val); n is not used; nothing when
// i2 < i1.
void IFILL(std::int32_t* ia, int n, int i1, int i2, std::int32_t ival);
void RFILL(double* a, int n, int i1, int i2, double val);
// d (nfb x nfb) = fac x (sum over the ncore closed orbitals of c(i) c(i)' +
// sum over the other occupied orbitals of eff(shell of i) c(i) c(i)'); c
// (nfb x nocc) receives the stored orbitals, M(6).
void DENTAL(double fac, double* d, double* c);
// da = sum over the closed orbitals of c(i) c(i)'; db = da + the same over
// the other occupied orbitals with unit weights; c receives M(6).
void DENTALB(double* da, double* db, double* c);
// The rows of the DENTAL density that belong to the functions of atom
// iatom, from the caller's orbitals c (nfb x nocc), into d (leading
// dimension mxnaf, nfb columns), scaled by fac.
void DENTALA(int iatom, double fac, double* d, const double* c);
