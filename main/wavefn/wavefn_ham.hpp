// Electron counts, shells, Hamiltonians and coupling coefficients of the
// wavefunction (orbcnt, elecnt, hamopt, paircnt, molsize.nham, hamshell,
// hamcoef, gvbci, pairlow, orbeng). The energy expression the later
// programs build from the tables is
//   E = sum_i 2 eff(s_i) h_ii + sum_ij (aj(s_i,s_j) J_ij + bk(s_i,s_j) K_ij)
// over the occupied orbitals i, j with shells s_i, s_j.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Whole set-up from the job's charge, multiplicity, GVB pairs and
// Hamiltonian type; iprt is ip(149) - 1. Both roads of the setup program
// call it (the restart road after the state is restored).
void SETHAMS(int iprt);

// Clears the shell and Hamiltonian tables and sets the closed-shell
// coefficients of shell 1.
void HAMPRE();
// Refuses the Hamiltonian types the molecule does not allow.
void HAMCHK();
// Electron counts and orbital numbers of the GVB pairs.
void GVBINIT();
// Shells and Hamiltonians of the closed, open and pair orbitals.
void SHELLINIT();
// Shell occupations eff, then AB_CALC.
void FABINIT();
// aj and bk from eff, the Hamiltonian type and the pair coefficients.
void AB_CALC();
// Electrons of the s, p, d and f parts of an averaged valence shell of
// navg orbitals holding nel electrons.
void SETXNELL(FArray<double, 4>& xnell, int navg, int nel);
// Coupling of one averaged shell of n orbitals with x electrons with itself.
void AVGSAM(int n, double x, double& a, double& b);
// Coupling between two averaged shells.
void AVGDIF(int na, int nb, double xa, double xb, double& a, double& b);
// Moves nadd core orbitals into Hamiltonians of their own (no caller in the
// two programs).
void ADDHAM(int nadd);

// Element tables by atomic number 1..103: closed-shell electrons and
// averaged orbitals of the whole averaged valence shell (type 4), closed
// electrons and open-subshell orbitals of the averaged subshell (type 1).
extern const FArray<std::int32_t, 103> iclavg;
extern const FArray<std::int32_t, 103> navgtb;
extern const FArray<std::int32_t, 103> iclsub;
extern const FArray<std::int32_t, 103> nopsub;
