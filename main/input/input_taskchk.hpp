// Checks of the settings that need the assembled basis set and the per-atom
// data files: the input wavefunction against the basis, the density grid,
// f functions against gradients, second derivatives, and the all-analytic
// option against the method.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Input wavefunction (iguess 1) against the current basis; may reset iguess
// to 10 and go on.
void ECWVCHK();
// The grid chosen for the electron density (geldens) must be available.
void EGRDCHK();
// The all-analytic option (nops 1) against MP2/LMP2, GVB/WOX and CPHF.
void NOPSCHK();
// f functions in the basis rule out gradients.
void FDERCHK();
// Second derivatives: numerical or analytic, IR intensities, symmetry.
void SECNDCHK();

// Switches symmetry off for the rest of the job (point group C1). Defined
// with the symmetry state (main/symmetry/defsym_state), which main/input may
// not include; declared there as well.
void SYMMOFF();

// The &guess basis check. Defined with the basis-set code
// (main/basis/basis_guess), which main/input may not include; declared there
// as well.
void KEYGSS0(std::int32_t& iproj, FixedStr<16>& gname, int iunit);
void GSSBAS(int iat, FixedStr<16>& gname);
