// Program constants: the banner, the program-limits listing, the conversion
// factors and physical constants, the mathematical constants and the tables
// of Cartesian Gaussian components, and the per-element radius tables.
//
// The tables are job-state blocks (saved with the state file, read back by
// the restart road and by the later programs); they are filled once per
// fresh setup run.
#pragma once

#include <cstdint>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/limits.hpp"  // plimit, listed by PARROT
#include "main/runtime/units.hpp"  // punit, listed by PARROT
#include "main/win32/fixed.hpp"

// The blocks filled here (convfac, unitfac, mathcon, mathtab, shtab,
// shconst, the parts of shaux named below, the constant text tables and
// elemrad) are declared in main/blocks/constants.hpp and basis.hpp.

// Start-up banner on the output unit, version line on the log unit.
void RIGHTS();
// Listing of the program limits and unit numbers on the output unit.
void PARROT();
// Fills convfac (the bohr radius chosen by newcon) and unitfac.
void FACTORS();
// Fills mathcon, mathtab, the Cartesian tables of shtab, shconst, the
// component lists, index table and labels of shaux and the constant tables
// of shell letters, element symbols and digits; calls SETRMFAC.
void PREPL();
// Normalisation factors rmfac from the exponent tables and double factorials.
void SETRMFAC();
// Fills the working radius tables and converts the covalent radii, in bohr.
void RADII();
// Right-adjusts text within its first n characters.
void RADJSTRG(TextRef text, int n);
