// LMP2 delocalization entries of a path search: the bonds made or broken
// between the geometries and the bonds next to them, each with the atoms
// its localized orbitals may spread over, merged into the lists of lmpdel.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Entries built by TSDELOC: a bond pair and up to npa atoms (the pair first).
inline constexpr int kTsEntries = 50;
struct TsDelocList {
  FArray<std::int32_t, 2, kTsEntries> ipair;
  FArray<std::int32_t, kTsEntries> nat;
  FArray<std::int32_t, plimit::npa, kTsEntries> list;
};

// Takes "ibond1", "ibond2", "ibond3" (natom^2 integers each), TSDELOC,
// MERGEDELOC, frees them.
void ZTSDELOC();
// nd entries from the bonds of geometries 1, 2 and 3 (natom x natom each).
void TSDELOC(int& nd, std::int32_t* ibond1, std::int32_t* ibond2, std::int32_t* ibond3, int natom,
             TsDelocList& e);
// Merges the nd entries into lmpdel.
void MERGEDELOC(int nd, const TsDelocList& e);
