// The optimization coordinates of a geometry optimization: the choice of
// Z-matrix, redundant internal or Cartesian coordinates with their fallbacks
// (optvar.cpp), the redundant internal coordinate generator and the Z-matrix
// helpers (fintx.cpp), the &connect and &coord sections (constraints.cpp),
// the bookkeeping of frozen, tied and constrained coordinates (bookkeep.cpp),
// sorting, weeding, symmetry completion and the merging of path-search
// lists (coords_sort.cpp), and the coordinate tables and labels
// (varlis.cpp). The list itself is the job-state block optcoord with its
// counts optcnt and the constraints lagrtab (main/blocks/optcoord.hpp); its
// adders are in coords.hpp.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/geometry/geom.hpp"
#include "main/win32/fixed.hpp"

namespace optlim {
inline constexpr int kList = 3 * 6 * plimit::npa;  // atoms and kinds: 3600 positions
inline constexpr int kCoords = 6 * plimit::npa;    // usable coordinates with flags: 1200
inline constexpr int kGen = 2 * 6 * plimit::npa;   // the generator's capacity: 2400
inline constexpr int kSaved = 2 * 6 * plimit::npa; // the saved list starts after position 2400
}  // namespace optlim

// Per-atom marks of the generator's peeling: -1 finished, else the bonds to
// atoms not finished (1 a terminal atom of the pass).
using AtomMarks = FArray<std::int32_t, plimit::npa>;

// ---------------------------------------------------------------------------
// Coordinate choice (optvar.cpp)

// The list of geometry igeom (1, 2, 3); geometry 1 also gets the
// bookkeeping. With igeopt <= 0 only nhmax and nhess.
void OPTVAR(int igeom);
// Geometric degrees of freedom: every atom with iall 1, else real atoms.
void NDEGREES(int& ndeg, int iall);
// The projector's counts for the present list, printed.
void CHECKFREE();
// Appends Z-matrix coordinates: mode 0 every value, 1 the constrained
// values, 2 those and the values involving a dummy atom.
void OPTZMAT(int mode);
// Appends the Cartesian coordinates of every atom; intopt = 1.
void OPTCART();

// ---------------------------------------------------------------------------
// Redundant internal coordinates and Z-matrix helpers (fintx.cpp)

// Appends the stretches, bends and torsions generated from ibond.
void FINTX(const BondMatrix& ibond);
// One bend it-iu-k and one torsion it-iu-k-l for terminal atom it; ierr 0
// (or the torsion adder's code), 3 nothing found, 1/2 list full, -1 only a
// linear-bend pair kept.
void GUDANGTOR(const BondMatrix& ibond, const AtomMarks& mark, int it, int iu, int ma, int mb, double tol,
               int& ierr);
// Torsions across the bend ia-ic-ib on the ib side (GUDTOR1) and the ia side
// (GUDTOR2); iall 1 every one, 0 the first.
void GUDTOR1(const BondMatrix& ibond, const AtomMarks& mark, int iall, int ia, int ic, int ib, int msel,
             double tol, int& ierr);
void GUDTOR2(const BondMatrix& ibond, const AtomMarks& mark, int iall, int ia, int ic, int ib, int msel,
             double tol, int& ierr);
// Z-matrix references for an all-Cartesian geometry.
void CREATEZ();
// Z-matrix references from the present list; iret 1 or 2 when rewritten.
void MAKEZ(int ifull, int& iret);
// Freezes near-linear bends and drops torsions over them.
void ANGFRZ();
// Cosine of the angle at atom i between j and k from the three distances.
void CTHVAL(int i, int j, int k, double& cth);

// ---------------------------------------------------------------------------
// &connect and &coord (constraints.cpp)

// Adds the bonds of &connect to ibond.
void KEYCONNECT(BondMatrix& ibond);
// Adds, freezes and constrains the coordinates of &coord.
void KEYCOORD();

// ---------------------------------------------------------------------------
// Bookkeeping (bookkeep.cpp)

// Empties the list.
void IZZERO();
// Freezes all stretches, bends or torsions by nooptr, noopta, nooptt.
void FRZALL();
// The dependency map of tied coordinates and their frozen flags.
void ZVREO();
// nindy, iord and iordx.
void CONCORD();
// izcl of every constraint.
void FINDLAGR();

// ---------------------------------------------------------------------------
// Sorting, weeding, symmetry completion, path-search lists (coords_sort.cpp)

void SORTOPT();
void WEEDCOORD();
void SYMCOORD();
void SAVCOORDS();
void MERGCOORDS();

// ---------------------------------------------------------------------------
// Tables and labels (varlis.cpp)

// The table of coordinates and variables, then the constraints.
void VARLIS();
// Reactant, transition-state and product values and the path tangent of
// every coordinate (vectors of nopt entries in the optimizer's order).
void TANGLIS(const double* xr, const double* xt, const double* xp, const double* tang);
// Label of the coordinate at optimizer position ivar.
void ICLABEL(int ivar, FixedStr<80>& text, int& ntext, FixedStr<7>& kword, int& nkword);
// Label of a coordinate given by kind and atoms.
void ICSTRING(int kind, int i1, int i2, int i3, int i4, FixedStr<80>& text, int& ntext, FixedStr<7>& kword,
              int& nkword);
// d = a - b over nhess entries, torsion and linear-bend differences wrapped
// into [-pi, pi].
void GETDISP(const double* a, const double* b, double* d);
