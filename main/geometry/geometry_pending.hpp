// Steps of the geometry road whose subsystems are not yet in the tree: the
// optimization coordinates, the symmetry driver, the alignment of path
// geometries and the QST path. Each is an empty step under its routine's own
// name; filling one in replaces its body here.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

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
