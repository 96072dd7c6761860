// Two small vector routines of the symmetry code.
#include <cmath>

#include "main/symmetry/usesym.hpp"
#include "main/win32/fixed.hpp"

void RTOPOL(const double* v, double& theta, double& phi) {
  const double tiny = sp(1e-8);
  const double x = v[0], y = v[1], z = v[2];
  const double rxy = std::sqrt(x * x + y * y);
  theta = (std::fabs(rxy) < tiny && std::fabs(z) < tiny) ? 0.0 : std::atan2(rxy, z);
  phi = (std::fabs(y) < tiny && std::fabs(x) < tiny) ? 0.0 : std::atan2(y, x);
  if (phi < 0.0) {
    // The opposite direction, so that phi lies in [0, pi).
    phi += M_PI;
    theta = M_PI - theta;
  }
}

void CROSS(const double* a, const double* b, double* c) {
  const double c1 = a[1] * b[2] - a[2] * b[1];
  const double c2 = a[2] * b[0] - a[0] * b[2];
  const double c3 = a[0] * b[1] - a[1] * b[0];
  c[0] = c1;
  c[1] = c2;
  c[2] = c3;
}
