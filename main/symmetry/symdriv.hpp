// The symmetry driver: two passes of the point-group library on geometry 1
// (by element, then by element and per-atom settings, with axis markers when
// only an Abelian subgroup is wanted), the point-group report, and the
// driver's small routines.
#pragma once

#include <cstdint>

// Point group, symmetrized geometry and symmetry tables of the job; reports
// "Molecular Point Group" and "Point Group used" on out (and the log).
// Also declared in main/geometry/ingeo.hpp for GEOMET.
void SYMDRIV();
// Copies xyz into molsave, geometries 2 and 3 and the point charges into
// symsav; ORIGMOL copies them back.
void SAVMOL();
void ORIGMOL();
// mode != 0: moves atoms, geometries 2 and 3 and the point charges to the
// centre of mass (mode 1 also stores the shift in symsav.comsav); irot >= 1:
// turns the atoms and geometries 2 and 3 by the &gen angles ang1..ang3
// (units of pi). Also declared in main/geometry/ingeo.hpp.
void MOVMOL(int iprint, int mode, int irot);
// Sets idoabe to 1 when the c, d or s group name carries an order above 8.
void NEEDABE(std::int32_t& idoabe, const char* name);
// Blanks every one of the first n characters that is not a digit, '+', '-'
// or '.'.
void DIGITONLY(char* text, int n);
// nred: atoms made images by the element-only pass whose per-atom settings
// differ from their representative's.
void DIDIREDUCE(std::int32_t& nred);
// Turns symmetry off (keep = 0, isymm = 0, input geometry, C1) when
// symmetrization breaks a Z-matrix constraint of the optimization.
void SYMBAD(std::int32_t& keep);
