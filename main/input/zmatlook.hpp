// Counts of the Cartesian atoms of the Z-matrix tables, and the lookups of
// Cartesian components, stretches, bends and torsions in an
// optimization-coordinate list.
#pragma once

#include <cstdint>

// Over the Cartesian atoms of the Z-matrix (zmatdef): iall = 1 when every
// atom is Cartesian, else 0; ncart counts the components with the frozen
// flag (izf) set and nghost those of them on atoms without a nucleus
// (iatnuc 0); nfrz counts the components with the constrained flag (izr)
// set; nvar those tied to a Z-variable used by more than one value.
void CARTIN(int& iall, int& ncart, int& nvar, int& nfrz, int& nghost);

// Number (1..nopt) of the first coordinate of the list that matches, 0 when
// none. kind(k) is the kind of coordinate k, atoms(k + (m-1) ld) its atom m.
//  IDIDCART: kind 6 + c (7, 8, 9 for x, y, z) on atom i.
//  IDIDBON: a stretch (kind 1) over (i, j) or (j, i).
//  IDIDANG: a bend (kind 2 or 6) over (i, j, k) or (k, j, i).
//  IDIDTOR: a torsion (kind 3) over (i, j, k, l), (l, k, j, i) or (l, j, k, i).
int IDIDCART(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int c);
int IDIDBON(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j);
int IDIDANG(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j, int k);
int IDIDTOR(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j, int k,
            int l);
