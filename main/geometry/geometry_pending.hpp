// Steps of the geometry road whose subsystems are not yet in the tree: the
// distance tables and connectivity, the optimization coordinates, the
// symmetry driver, the alignment of path geometries and the QST path. Each
// is an empty step under its routine's own name; filling one in replaces its
// body here.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Distance tables: the five atom-pair matrices of distmat from xyz (bohr).
void UNITVEC1(const FArray<double, plimit::npa, 3>& xyz);
// Distance tables of the current geometry, pair screening, rotation file.
void UNITVEC();
// The physical check of the atom distances; ireason 0 marks an unreasonable
// geometry. Until the distance tables exist every geometry passes.
void CKDREL(int& ireason);
// Connectivity of the current geometry.
void CONECT();
// Bond-length, bond-angle and torsion tables on the output file.
void OUTDREL();
void THETA();
void PHI();

// Optimization coordinates: empties the coordinate list.
void IZZERO();
// Optimization coordinates of geometry igeo.
void OPTVAR(int igeo);
// Saves the coordinate list of a path geometry.
void SAVCOORDS();
// Z-matrix references for an all-Cartesian geometry.
void CREATEZ();

// Symmetry driver: moves the molecule to its centre of mass.
void MOVMOL(int iprint, int mode, int irot);
// Symmetry driver: point group and symmetrized geometry 1.
void SYMDRIV();
// Alignment of a moving geometry xyz2 onto the target xyz1: rotation rot
// (3 x 3), translation t (3) and the fit measure chisq.
void ALIGNMOL(const FArray<double, plimit::npa, 3>& xyz1, FArray<double, plimit::npa, 3>& xyz2, double* rot,
              double* t, int ifitrot, int ifittrans, double& chisq);
// QST path: the starting geometry interpolated between reactant and product.
void QSTGEOM();
