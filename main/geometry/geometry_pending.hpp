// Steps of the geometry road whose subsystems are not yet in the tree: the
// optimization coordinates and the QST path. Each is an empty step under its
// routine's own name; filling one in replaces its body here.
#pragma once

// Optimization coordinates: empties the coordinate list.
void IZZERO();
// Optimization coordinates of geometry igeo.
void OPTVAR(int igeo);
// Saves the coordinate list of a path geometry.
void SAVCOORDS();
// Z-matrix references for an all-Cartesian geometry.
void CREATEZ();

// QST path: the starting geometry interpolated between reactant and product.
void QSTGEOM();
