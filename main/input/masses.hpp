// The isotope-mass file default.mass (unit 23) and the per-atom masses taken
// from it.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Most records the table holds.
inline constexpr int mxmass = 5000;

// Isotope-mass table: records of (atomic number, isotope number, mass,
// default flag), the elements ascending; the records of atomic number Z are
// ifirst(Z) .. ifirst(Z+1) - 1 (ifirst(104) = nmass + 1). Filled by READMASS.
struct masstab_blk {
  std::int32_t nmass;
  FArray<std::int32_t, mxmass> mzat;    // atomic number
  FArray<std::int32_t, mxmass> miso;    // isotope number, 0 = average mass
  FArray<double, mxmass> amass;         // mass, u
  FArray<std::int32_t, mxmass> mdef;    // 1 = the element's default isotope
  FArray<std::int32_t, 104> ifirst;
};
extern masstab_blk masstab;

// Reads default.mass on unit 23 into masstab. The unit takes the file named
// by $FORT23 when that is set, else "default.mass" in the working directory.
void READMASS();
// Gives every real atom whose mass is still 0 the mass of its isotope (the
// default isotope when the isotope number is negative).
void SETMASS();
