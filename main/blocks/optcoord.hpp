// Job-state blocks filled by the optimization-coordinate set-up.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Coordinate counts (entry 139): nat3 = 3 natom; nhmax = max(nat3, nopt) +
// nlagr, the largest order of the optimizer's Hessian; nindy the free
// independent coordinates; nfree and nonred the degrees of freedom and the
// non-redundant coordinates the projector finds; nhess = nopt + nlagr.
struct optcnt_blk {
  std::int32_t nopt;
  std::int32_t nat3;
  std::int32_t nhmax;
  std::int32_t nindy, nfree, nonred, nhess;
};
extern optcnt_blk optcnt;

// Coordinate list (entry 140): at most 6 npa (1200) coordinates. The atoms
// and kinds have three ranges of that size: the geometry being set up, an
// unused range, and the list saved from another geometry of a path search.
// Kinds: 1 stretch, 2 bend, 3 torsion, 4 wag, 5 and 6 the halves of a
// linear-bend pair, 7..9 Cartesian x, y, z; 0 an empty slot. Per
// coordinate: izf 1 frozen; izv the tie to a Z-matrix variable (while the
// list is built the signed variable number, after ZVREO +-j for a
// coordinate equal to +- coordinate j); izr 1 a constrained Z-matrix value;
// iord position -> coordinate for the optimizer and iordx its inverse.
struct optcoord_blk {
  FArray<std::int32_t, 3 * 6 * plimit::npa, 4> iz;                   // atoms
  FArray<std::int32_t, 3 * 6 * plimit::npa> izty;                    // kinds
  FArray<std::int32_t, 6 * plimit::npa> izf, izv, izr, iord, iordx;  // per coordinate
  std::int32_t nopt2;  // coordinates of the saved list (0: none); not in the state file
};
extern optcoord_blk optcoord;

// Constraints (entry 141): as many as coordinates, 6 npa.
struct lagrtab_blk {
  FArray<std::int32_t, 6 * plimit::npa, 4> lagat;  // atom numbers
  FArray<std::int32_t, 6 * plimit::npa> lagty;     // kinds
  FArray<double, 6 * plimit::npa> lagval;          // target values
  FArray<double, 6 * plimit::npa> xlagr;           // multipliers
  FArray<std::int32_t, 6 * plimit::npa> izcl;      // coordinate realising the constraint, 0 none
  std::int32_t nlagr;
};
extern lagrtab_blk lagrtab;

// Input Hessian gradient tables (entries 78, 156): five g(npa,3) arrays.
struct hesinp_blk {
  FArray<double, plimit::npa, 3> gdipx, gdipy;         // entry 78
  FArray<double, plimit::npa, 3> gdipz, ghes4, gener;  // entry 156
};
extern hesinp_blk hesinp;

// Z-matrix maker switches (entry 136).
struct zmatgen_blk {
  FArray<std::int32_t, 7> izmgen;
};
extern zmatgen_blk zmatgen;
