// Atom-pair tables of a geometry and what is built on them: the distance and
// unit-vector tables with the pair screening and the physical check, the
// bond-length, angle and torsion prints, the connectivity (neighbour shells)
// with the dealiasing connectivity and the histograms, the bond matrices
// (covalent bonds, fragments joined, hydrogen bonds), and the bond-frame
// rotation file.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// A bond matrix over atom pairs, leading dimension 200: 1 bonded (2 a hydrogen
// bond where so stated), other values neighbour shells or 0.
using BondMatrix = FArray<std::int32_t, plimit::npa, plimit::npa>;

// ---------------------------------------------------------------------------
// Distance tables and geometry checks (geom_dist.cpp)

// distmat, the pair screening (pairscr.ipairx), the surviving-pair line and,
// with iopt(8) > 0, the rotation file, for the current geometry (atomtab).
void UNITVEC();
// distmat alone from xyz (bohr), for natom atoms.
void UNITVEC1(const FArray<double, plimit::npa, 3>& xyz);
// ireason 1 when the geometry of distmat is acceptable, 0 when two atoms are
// closer than 0.3 angstrom (unless iopt(290)); coincident atoms end the run.
void CKDREL(int& ireason);
// Bond lengths and interatomic distances, bond angles, torsions, by ip(11).
void OUTDREL();
void THETA();
void PHI();

// ---------------------------------------------------------------------------
// Connectivity (geom_conect.cpp)

// iconn of bondtab by rule 1 (iopt(17) >= 0) or rule 2, then the dealiasing
// connectivity, then at ip(12) >= 3 the histogram files.
void CONECT();
void CONECTV230();
void CONECTCOV();
void DCONECT();
void NAYHISTG();
void NAYHISTC();

// ---------------------------------------------------------------------------
// Bonds, fragments and hydrogen bonds (geom_bonds.cpp)

// Covalent bond matrix ibond (ldim x ldim) of atoms 1..natom from the
// distances; ldim below natom is fatal.
void COVBONDS(std::int32_t* ibond, int ldim);
// ibond = iconn with the fragments of the molecule joined by their closest
// contacts.
void BONDIT(BondMatrix& ibond, const BondMatrix& iconn);
// Adds hydrogen bonds to ibond (unless iopt(81)).
void HBONDIT(BondMatrix& ibond);
// out = in without the bonds of atoms with five or more bonds to
// lower-numbered atoms.
void BREAKIT(BondMatrix& out, const BondMatrix& in);
// The partners whose bonds differ between ib1 and ib2 (ld x ld), appended to
// each other's lists: ilist is ldl x natom, nlist the list lengths.
void BONDIFF(const std::int32_t* ib1, int ld, const std::int32_t* ib2, std::int32_t* ilist, int ldl,
             std::int32_t* nlist);
// out(i,j) = out(j,i) = 1 for the bonds i < j of in (ld x ld).
void BONDUN(std::int32_t* out, int ld, const std::int32_t* in);
// The solvent-surface fragment check of a solvation job (isolv 2).
void ZFRAGSOLV();
void FRAGSOLV(BondMatrix& ib);

// ---------------------------------------------------------------------------
// Bond-frame rotation file (geom_rotwrt.cpp)

// One record per ordered atom pair on unit 61: the bond vector and the p, d,
// f and g rotations into the bond frame.
void ROTWRT();
