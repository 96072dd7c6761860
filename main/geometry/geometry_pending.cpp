// Empty steps of the geometry road; each is filled by its own subsystem.
#include "main/geometry/geometry_pending.hpp"

#include <cmath>

#include "main/blocks/all.hpp"

namespace {

// distmat for atoms 1..natom of xyz. A pair not farther apart than tiny
// counts as coincident: distance 1e-12, unit vector (1, dy, dz) with the raw
// differences.
void pair_tables(const FArray<double, plimit::npa, 3>& xyz, double tiny) {
  const int n = molsize.natom;
  const double coincident = sp(1.0e-12);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      distmat.dist(i, j) = 0.0;
      distmat.dist2(i, j) = 0.0;
      if (i == j) continue;
      const double dx = xyz(j, 1) - xyz(i, 1);
      const double dy = xyz(j, 2) - xyz(i, 2);
      const double dz = xyz(j, 3) - xyz(i, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double d = std::sqrt(d2);
      if (d > tiny) {
        distmat.unitx(i, j) = dx / d;
        distmat.unity(i, j) = dy / d;
        distmat.unitz(i, j) = dz / d;
        distmat.dist(i, j) = d;
        distmat.dist2(i, j) = d2;
      } else {
        distmat.unitx(i, j) = 1.0;
        distmat.unity(i, j) = dy;
        distmat.unitz(i, j) = dz;
        distmat.dist(i, j) = coincident;
        distmat.dist2(i, j) = coincident;
      }
    }
  }
}

}  // namespace

void UNITVEC1(const FArray<double, plimit::npa, 3>& xyz) { pair_tables(xyz, sp(1.0e-12)); }
// The distance tables of the current geometry; the pair screening and the
// rotation file come with the distance-table subsystem.
void UNITVEC() {
  for (int i = 1; i <= molsize.natom; ++i)
    for (int j = 1; j <= molsize.natom; ++j) pairscr.ipairx(i, j) = 0;
  pair_tables(atomtab.xyz, 0.0);
}
// Filled by the distance tables; until then every geometry passes.
void CKDREL(int& ireason) { ireason = 1; }
// Filled by the connectivity.
void CONECT() {}
// Filled by the distance tables.
void OUTDREL() {}
// Filled by the distance tables.
void THETA() {}
// Filled by the distance tables.
void PHI() {}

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
