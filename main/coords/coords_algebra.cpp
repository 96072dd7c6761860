// The parts of the coordinate algebra that the coordinate choice and the
// listings use.
#include "main/coords/optcoords.hpp"

#include <vector>

#include "main/blocks/all.hpp"

void MKPROJ(const double* /*c*/, double* /*p*/, int /*ldp*/) {}

void USRGEOM(double* q) {
  const int n = optcnt.nopt;
  std::vector<double> u(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i) u[std::size_t(i)] = q[optcoord.iordx(i) - 1];
  for (int i = 1; i <= n; ++i) {
    const int k = optcoord.izv(i);
    double v = u[std::size_t(i)];
    if (k > 0) v += u[std::size_t(k)];
    if (k < 0) v -= u[std::size_t(-k)];
    q[i - 1] = v;
  }
}
