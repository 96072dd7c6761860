// Orbital and population printing on the output file: the orbital print
// under a numbered print option, the orbital header line, the per-atom
// composition tables, the coefficient table, and the writer of atomic
// orbitals to "atom.ig".
//
// Orbitals are columns of nfb internal-basis coefficients (leading dimension
// nfb); occupations, energies and symmetry labels are indexed by the orbital
// number.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Takes the work blocks ("evslprin": nfb x ncol reals, ncol = nocc or nfb
// for options 7 to 11, and nfb integers), calls PRINTEV, frees them.
void ZPRINTEV(int iprt, Text title);
// The orbital print under option iprt (2..16; 1 or less prints nothing):
// occupied / occupied and virtual / GVB orbitals, each as compositions,
// coefficient table, "(4f19.15)" or "(9f8.5)" listing, or matrix print. c
// holds ncol columns of stored matrix 6 on return (converted to the true
// basis for the listings and matrix prints); iw is nfb integers of scratch.
void PRINTEV(int iprt, Text title, double* c, int ncol, std::int32_t* iw);
// Coefficient table of the n orbitals in c in the true basis (c is
// converted in place), five orbitals per block, with the orbital energies
// 1..n; iw receives the atom of each function. ip(99) >= 2: the check sum only.
void TROUT(double* c, int n, std::int32_t* iw);
// For orbitals ioff+1..ioff+n (column i of c): the header line and the
// per-atom compositions in the true basis.
void CPRTEV(const double* c, int n, int ioff, const double* occ, const double* e,
            const std::int32_t* isym);
// The header line of orbital i: number, energy, occupation and, when
// 0 < isym <= nrep and nrep >= 2, the symmetry name.
void CPRTO(int i, double occ, double e, int isym);
// For orbitals ioff+1..ioff+n: a short header with the occupation and the
// symmetry name (a dashed line without a label), then per-atom compositions
// (ATPRTEV, or ATPRTEV0 when iopt(57) is set).
void NUPRTEV(const double* c, int n, int ioff, const double* occ);
// As NUPRTEV, the header carrying ival(i), compositions over the internal
// functions.
void NUPRTEV0(const double* c, int n, int ioff, const double* occ, const std::int32_t* ival);
// Composition table of atom iatom in the true basis: v(j) belongs to the
// atom's function j. iflag 0 sums whole true functions (populations, printed
// as thousandths when all are below 10); iflag not 0 takes each true
// function's coefficient. Functions above thr in magnitude are shown, with
// the functions of the same component type before them.
void ATPRTEV(int iatom, int iflag, const double* v, double thr);
// The same over the internal functions, without conversion.
void ATPRTEV0(int iatom, int iflag, const double* v, double thr);
// Takes an "evslprin" block of nfb x nfb reals, calls PRTOCC, frees it.
void ZPRTOCC(int iter);
// Writes the orbitals of a one-atom job to "atom.ig" (unit 70); more than
// one atom is fatal.
void PRTOCC(double* c, int iter);
