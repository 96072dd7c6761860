// The CI coefficients of the GVB pairs for fixed orbitals. Each pair is a
// two-configuration problem (g1^2 and g2^2) in the field of all other
// shells; the pairs are solved one after another, each with the
// occupations left by those before it, and the passes repeat until the sum
// of the pair energies stands still. Occupations and coupling coefficients
// are brought up to date after every pair.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/fockden.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "main/wavefn/wavefn_print.hpp"
#include "main/win32/fio.hpp"

void ZCICOEF() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t ngvb = orbcnt.ngvb;
  const std::int64_t nham = molsize.nham;
  int iwnx = 0, iwnxg = 0, ievsl = 0, ijmo = 0, ikmo = 0;
  FMALLOC("wnxncico", 2, nfb * nfb, iwnx);
  FMALLOC("wnxgcico", 2, ngvb * nfb, iwnxg);
  FMALLOC("evslcico", 2, std::int64_t(orbcnt.nocc) * nfb, ievsl);
  FMALLOC("jmo cico", 2, ngvb * nham, ijmo);
  FMALLOC("kmo cico", 2, ngvb * nham, ikmo);
  CICOEF(wkarr.real(iwnx), wkarr.real(iwnxg), wkarr.real(ievsl), wkarr.real(ijmo), wkarr.real(ikmo));
  FFREE(ikmo);
  FFREE(ijmo);
  FFREE(ievsl);
  FFREE(iwnxg);
  FFREE(iwnx);
  TIME2(t1, t2, "cicoef    ");
}

void CICOEF(double* wnx, double* wnxg, double* evsl, double* jmo, double* kmo) {
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int ngvb = orbcnt.ngvb;
  const int nham = molsize.nham;
  const int npair = paircnt.npair;
  const int first = orbcnt.ncore + orbcnt.nopen;  // orbitals before the pair orbitals
  const int maxit = npair > 1 ? 100 : 1;

  // Diagonal elements of h, J_k and K_k over the pair orbitals, fixed for
  // the whole call.
  RDSTRIP(nfb, nocc, 6, 0, evsl);
  const double* cg = evsl + std::int64_t(first) * nfb;
  std::vector<double> hgvb(static_cast<std::size_t>(std::max(ngvb, 1)), 0.0);
  DIANERG(17, hgvb.data(), wnx, wnxg, cg, ngvb);
  for (int k = 1; k <= nham; ++k) {
    const std::int64_t col = std::int64_t(k - 1) * ngvb;
    DIANERG(jkrec.jkrec(1) + 2 * k - 1, jmo + col, wnx, wnxg, cg, ngvb);
    DIANERG(jkrec.jkrec(1) + 2 * k, kmo + col, wnx, wnxg, cg, ngvb);
  }
  auto J = [&](int g, int k) { return jmo[std::size_t(g - 1) + std::size_t(k - 1) * std::size_t(ngvb)]; };
  auto K = [&](int g, int k) { return kmo[std::size_t(g - 1) + std::size_t(k - 1) * std::size_t(ngvb)]; };

  double eold = 0.0;
  int npass = maxit + 1;
  for (int it = 1; it <= maxit; ++it) {
    double etot = 0.0;
    for (int p = 1; p <= npair; ++p) {
      const int i1 = gvbci.iorbpr(p, 1), i2 = gvbci.iorbpr(p, 2);
      const int s1 = hamshell.iorbshl(i1), s2 = hamshell.iorbshl(i2);
      const int h1 = hamshell.iorbham(i1), h2 = hamshell.iorbham(i2);
      const int g1 = i1 - first, g2 = i2 - first;

      double e1 = hgvb[std::size_t(g1 - 1)] + 0.5 * K(g1, h1);
      double e2 = hgvb[std::size_t(g2 - 1)] + 0.5 * K(g2, h2);
      const double x12 = K(g2, h1);
      for (int k = 1; k <= nham; ++k) {
        // A Hamiltonian without orbitals (no shell) adds no field.
        if (k == h1 || k == h2 || hamshell.ihamshl(k) < 1) continue;
        const double occ = hamcoef.eff(hamshell.ihamshl(k));
        e1 += (2.0 * J(g1, k) - K(g1, k)) * occ;
        e2 += (2.0 * J(g2, k) - K(g2, k)) * occ;
      }
      // Two orbitals without exchange do not couple: the 2 x 2 problem has
      // no defined pair function.
      if (x12 == 0.0) {
        GIVEUP();
        fio::lwrite(io, " cicoef: zero exchange integral between the natural orbitals of GVB pair", p);
        SPLAT();
      }

      // Lower eigenvector of [[e1, x12/2], [x12/2, e2]], c1 > 0.
      const double x = (e2 - e1) / x12;
      const double t = x - std::sqrt(x * x + 1.0);
      const double c1 = 1.0 / std::sqrt(t * t + 1.0);
      const double c2 = t * c1;
      gvbci.cipr(p, 1) = c1;
      gvbci.cipr(p, 2) = c2;
      hamcoef.eff(s1) = c1 * c1;
      hamcoef.eff(s2) = c2 * c2;
      AB_CALC();

      const double e = c1 * c1 * e1 + c2 * c2 * e2 + c1 * c2 * x12;
      etot += e;
      pairlow.elowpr(p) = 2.0 * std::min(e1 - e, e2 - e);
    }
    if (std::fabs(etot - eold) <= sp(1.0e-9)) {
      npass = it;
      break;
    }
    eold = etot;
  }

  if (npass > maxit && maxit > 1)
    fio::lwrite(io, " warning: GVB ci coefficients failed to converge in ", maxit, " iterations");
  if (npass > 10) {
    fio::lwrite(io, " warning: GVB ci coefficients");
    fio::lwrite(io, " required more than 10 iterations to converge");
  }
  if (kwopts.ip(149) >= 2) fio::lwrite(io, " Number of gvb coef iter in Cicoef", npass);

  for (int i = 1; i <= nocc; ++i) orbeng.occ(i) = hamcoef.eff(hamshell.iorbshl(i));

  for (int p = 1; p <= npair; ++p) {
    if (std::fabs(gvbci.cipr(p, 1) - 1.0) < sp(1.0e-6)) {
      fio::lwrite(io, " ");
      fio::lwrite(io, "*** WARNING : GVB PAIR HAS LARGE CI COEFF");
      fio::lwrite(io, "*** ENERGIES MAY NOT BE CONVERGED !!! ***");
      fio::lwrite(io, " ");
    }
  }
  if (kwopts.ip(149) >= 2) PAIROUT();
}
