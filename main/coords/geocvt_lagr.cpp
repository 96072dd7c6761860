// Vector operations of the optimizer on gradients and steps in constraint
// coordinates: the internal gradient from the Cartesian one, zeroing of
// frozen entries, the projector, removal of rigid-body components, and the
// constraint entries and multipliers of a Lagrangian vector (nopt coordinate
// entries, then one per constraint of lagrtab).
#include <algorithm>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/optcoords.hpp"
#include "main/craylib/craylib.hpp"
#include "main/win32/fio.hpp"

void ZEGRAD(const double* g, double* go) {
  const int nopt = optcnt.nopt, nhess = std::max(optcnt.nhess, nopt);
  std::copy(g, g + nhess, go);
  for (int p = 1; p <= nopt && p <= optlim::kCoords; ++p) {
    const int k = optcoord.iord(p);
    if (k >= 1 && k <= optlim::kCoords && optcoord.izf(k) == 1) go[p - 1] = 0.0;
  }
}

void CONGRAD(const double* g, double* go) { ZEGRAD(g, go); }

void INTGRAD(const double* gx, const double* binv, double* gq) {
  const int nopt = optcnt.nopt, nat3 = optcnt.nat3;
  if (kwopts.ip(70) >= 4) fio::lwrite(iout.iout, " INTGRAD: nopt,nat3", nopt, nat3);
  if (nopt < 1) return;
  SGEMV("t", nat3, nopt, 1.0, binv, nat3, gx, 1, 0.0, gq, 1);
}

void PROJGEOM(const double* x, const double* p, int ldp, double* xo) {
  const int nopt = optcnt.nopt, nhess = std::max(optcnt.nhess, nopt);
  if (kwopts.ip(70) >= 4) fio::lwrite(iout.iout, " PROJGEOM: nopt,nhess,nbprjd", nopt, nhess, ldp);
  // Through a copy, so that x and xo may be the same vector.
  std::vector<double> t(x, x + nhess);
  if (nopt >= 1) SGEMV("n", nopt, nopt, 1.0, p, ldp, t.data(), 1, 0.0, xo, 1);
  std::copy(t.begin() + nopt, t.end(), xo + nopt);
}

void FIXGRAD(double* x, const double* a, int n) {
  const int nat3 = optcnt.nat3;
  if (n < 1 || nat3 < 1) return;
  std::vector<double> t(std::size_t(n), 0.0);
  SGEMV("t", nat3, n, 1.0, a, nat3, x, 1, 0.0, t.data(), 1);
  SGEMV("n", nat3, n, -1.0, a, nat3, t.data(), 1, 1.0, x, 1);
}

void INITLAGR(double* x) {
  const int nopt = optcnt.nopt;
  for (int l = 1; l <= lagrtab.nlagr; ++l) {
    lagrtab.xlagr(l) = 0.0;
    x[nopt + l - 1] = 0.0;
  }
}

void LAGRGRAD(const double* q, double* g) {
  const int nopt = optcnt.nopt;
  for (int l = 1; l <= lagrtab.nlagr; ++l) {
    const int k = lagrtab.izcl(l);
    if (k < 1 || k > optlim::kCoords) continue;  // no coordinate realises it
    const int p = optcoord.iordx(k);
    if (p < 1 || p > nopt) continue;
    g[nopt + l - 1] = lagrtab.lagval(l) - q[p - 1];
    g[p - 1] -= lagrtab.xlagr(l);
  }
}
