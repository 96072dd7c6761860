// Empty steps of the geometry road; each is filled by its own subsystem.
#include "main/geometry/geometry_pending.hpp"

// Filled by the coordinate bookkeeping.
void IZZERO() {}
// Filled by the coordinate choice.
void OPTVAR(int /*igeo*/) {}
// Filled by the coordinate merging.
void SAVCOORDS() {}
// Filled by the redundant internal coordinate generation.
void CREATEZ() {}

// Filled by the symmetry driver.
void MOVMOL(int /*iprint*/, int /*mode*/, int /*irot*/) {}
// Filled by the symmetry driver.
void SYMDRIV() {}
// Filled by the alignment of geometries; until then geometry 2 or 3 keeps
// its orientation and the fit measure is 0.
void ALIGNMOL(const FArray<double, plimit::npa, 3>& /*xyz1*/, FArray<double, plimit::npa, 3>& /*xyz2*/,
              double* rot, double* /*t*/, int /*ifitrot*/, int /*ifittrans*/, double& chisq) {
  for (int k = 0; k < 9; ++k) rot[k] = (k % 4 == 0) ? 1.0 : 0.0;
  chisq = 0.0;
}
// Filled by the coordinate algebra.
void QSTGEOM() {}
