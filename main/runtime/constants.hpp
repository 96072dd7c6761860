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
#include "main/win32/fixed.hpp"

// Program limits: the fixed dimensions of the data model, as PARROT lists them.
namespace plimit {
inline constexpr int npa = 200;        // atoms
inline constexpr int nsh = 150;        // primitives per atom
inline constexpr int nomx = 1000;      // occupied orbitals
inline constexpr int nfmx = 5000;      // internal basis functions
inline constexpr int ntmx = 5000;
inline constexpr int mxham = 150;      // Hamiltonians
inline constexpr int ngblok = 128;
inline constexpr int ngat = 25000;
inline constexpr int nptr = 30;
inline constexpr int nafmx = 62;       // basis functions per atom
inline constexpr int ngrdx = 10;       // grids
inline constexpr int npchx = 20000;    // point charges
inline constexpr int maxl = 50;
inline constexpr int npgf = 1602;
inline constexpr int npr = 200;        // radial shells
inline constexpr int npcn = 169;
inline constexpr int npcb = 36;        // contraction blocks per atom
inline constexpr int npcbd = 136;
inline constexpr int nspda = 20;
inline constexpr int mrx = 201;
inline constexpr int lmx = 16;
inline constexpr int mxattyp = 8;      // atom types per element and basis
inline constexpr int nopmx = 120;      // symmetry operations
inline constexpr int npbp = 666;
inline constexpr int nspdfg = 35;      // Cartesian components of s..g
inline constexpr int npairs = 19900;   // atom pairs
inline constexpr int noac = 4;
inline constexpr int lfmax = 5;
inline constexpr int llfmax = 14;
inline constexpr int nshp = 2200;
inline constexpr int iablksz = 15;
inline constexpr int npcd = 12;
inline constexpr int nbcfmx = 128;
inline constexpr int nbcfmxx = 128;
inline constexpr int maxbatch = 128;
inline constexpr int mxbtaabc = 128;
}  // namespace plimit

// Fixed unit numbers (the log unit is the variable ioerr.ioerr).
namespace punit {
inline constexpr int iodaf = 9;      // dealiasing data file
inline constexpr int iogrid = 10;    // grid data file
inline constexpr int iobas = 11;     // basis-set library
inline constexpr int iogeo = 12;     // input file
inline constexpr int iocut = 13;     // cutoff data file
inline constexpr int ioxyza = 20;
inline constexpr int ioqmat = 30;
inline constexpr int ioxyz = 40;
inline constexpr int iosave = 50;    // state file
inline constexpr int iotmp = 70;     // shared temporary unit
inline constexpr int ioans = 64;
inline constexpr int ionbya = 80;
inline constexpr int ionbyn = 81;    // strip file of the N x N matrices
inline constexpr int iodiis = 83;
inline constexpr int iodenv = 84;
inline constexpr int ioopt = 88;
inline constexpr int iosudo = 87;
inline constexpr int iodrvab = 96;
}  // namespace punit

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
