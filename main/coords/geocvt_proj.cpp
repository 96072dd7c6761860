// Constraint coordinates and the projector of the optimization coordinates.
#include "main/coords/geocvt.hpp"

#include <vector>

#include "main/blocks/all.hpp"

pathtan_blk pathtan;
projrun_blk projrun;

void CONGEOM(double* /*q*/) {}  // STUB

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

void CONBMAT(double* /*b*/, int /*ldb*/, double* /*tmp*/) {}  // STUB
void ZCONBMAT(double* /*b*/, int /*ldb*/) {}  // STUB
void BTANG(int /*itang*/, const double* /*t*/, double* /*b*/, int /*ldb*/) {}  // STUB
void BPROJ(const double* /*b*/, int /*ldb*/, int /*nb*/, double* /*p*/, int /*ldp*/, double* /*s*/, int /*m*/) {}  // STUB
void ZBPROJ(const double* /*b*/, int /*ldb*/, int /*nb*/, double* /*p*/, int /*ldp*/) {}  // STUB
void MKPROJ(const double* /*c*/, double* /*p*/, int /*ldp*/) {}  // STUB
