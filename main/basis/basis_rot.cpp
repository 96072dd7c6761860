// Bond-frame rotations: the p rotation that takes a bond vector to the z axis,
// and the rotations of the Cartesian d, f and g components built from it by
// the shell-rotation routine.
#include "main/basis/basis_rot.hpp"

#include <cmath>

#include "main/blocks/runtime.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// sqrt(a^2 + b^2). The plain formula for every length whose squares neither
// underflow nor overflow; outside that range (a component of 1e-170 would
// square to 0 and leave a zero length behind a nonzero vector) the scaled
// library routine.
double length2(double a, double b) {
  const double s = std::sqrt(a * a + b * b);
  if (s >= 1.0e-150 && s <= 1.0e150) return s;
  return std::hypot(a, b);
}

}  // namespace

void SETPROT1(const double* v, double* p, int iprint) {
  auto P = [p](int i, int j) -> double& { return p[(i - 1) + 3 * (j - 1)]; };
  const double x = v[0], y = v[1], z = v[2];
  if (x != 0.0 || y != 0.0) {
    const double rho = length2(x, y);
    const double r = length2(rho, z);
    const double cphi = x / rho, sphi = y / rho;
    const double cth = z / r, sth = rho / r;
    P(1, 1) = cth * cphi;
    P(1, 2) = cth * sphi;
    P(1, 3) = -sth;
    P(2, 1) = -sphi;
    P(2, 2) = cphi;
    P(2, 3) = 0.0;
    P(3, 1) = sth * cphi;
    P(3, 2) = sth * sphi;
    P(3, 3) = cth;
  } else {
    if (z == 0.0) {
      GIVEUP();
      fio::lwrite(iout.iout, " bummer setprot1 ");
      SPLAT();
    }
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 3; ++i) P(i, j) = i == j ? 1.0 : 0.0;
    }
    // Along -z: a half turn about y.
    if (z < 0.0) {
      P(1, 1) = -1.0;
      P(3, 3) = -1.0;
    }
  }
  if (iprint >= 2) {
    fio::lwrite(iout.iout, " transformation for p shell ");
    for (int i = 1; i <= 3; ++i) fio::fwrite(iout.iout, "(i4,3f7.4)", i, P(i, 1), P(i, 2), P(i, 3));
  }
}

void SETDROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 6, 3, iprint); }
void SETFROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 10, 4, iprint); }
void SETGROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 15, 5, iprint); }
