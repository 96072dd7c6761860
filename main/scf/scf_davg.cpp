// Density averaging: the density of the new occupied orbitals is mixed with
// that of the previous iteration's orbitals (matrix 23), and the new
// orbitals become the natural orbitals of the mixed density. The mixed
// density is diagonalized with its sign reversed, so that the ascending
// block diagonalization puts the most occupied natural orbital first.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/diablk.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

namespace {

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

bool transition_metal(int z) {
  return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 57 && z <= 80) || z >= 89;
}

// d = c c^T over the first ncol columns of c (nfb rows); beta 1 adds to d.
void density(int ncol, const double* c, double beta, double* d) {
  const int nfb = basdim.nfb;
  SGEMM("n", "t", nfb, nfb, ncol, 1.0, c, nfb, c, nfb, beta, d, nfb);
}

// The natural orbitals of the negative density u: eigenvectors in u,
// occupations in denev, the canonical-orbital labels in lab.
void natural_orbitals(double* u, double* denev, std::int32_t* lab) {
  const int nfb = basdim.nfb;
  SMALLE(cuts.cut(20), orbsym.isosym.data(), lab);
  // A dropped function keeps its unit vector, placed far above the rest.
  for (int i = 1; i <= nfb; ++i)
    if (lab[i - 1] < 0) u[at(i, i, nfb)] = 20000.0 + i;
  ZDIABLK(0, 2, nfb, u, nfb, denev, lab);
  for (int i = 0; i < nfb; ++i) denev[i] *= -1.0;
  if (kwopts.ip(15) >= 9) {
    fio::lwrite(iout.iout, " Eigenvalue of Den_new+Den_old");
    fio::Items ev;
    for (int i = 0; i < orbcnt.norb; ++i) ev.add(denev[i]);
    fio::write(iout.iout, "(6f12.6)", ev);
  }
}

// u = -(wnew u + wold d1) with the weights of the DFT variants: the old
// weight follows the DIIS error, capped, and grows faster with d-block or
// f-block atoms in the molecule.
void mix_by_error(double* u, const double* d1) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  const std::size_t n = static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nfb);
  double dmax = 0.0;
  for (std::size_t e = 0; e < n; ++e) dmax = std::max(dmax, std::fabs(d1[e] - u[e]));
  if (kwopts.ip(15) >= 2) fio::lwrite(io, " Max(Abs(Dold-Dnew)) ", dmax);

  double wold = std::sqrt(scfiter.errmax);
  double cap = sp(0.7);
  if (transition_metal_atoms() > 0) {
    wold = std::sqrt(std::sqrt(scfiter.errmax));
    cap = sp(0.6);
  }
  wold = std::min(wold, cap);
  const double wnew = 1.0 - wold;
  if (kwopts.ip(15) >= 2) fio::lwrite(io, " Scaling for Dnew    ", wnew);
  for (std::size_t e = 0; e < n; ++e) u[e] = -(wnew * u[e] + wold * d1[e]);
}

}  // namespace

int transition_metal_atoms() {
  int n = 0;
  for (int a = 1; a <= molsize.natom; ++a)
    if (transition_metal(atomtab.iatno(a))) ++n;
  return n;
}

void DAVGHF(double* u, double* d1, double* d2, double* denev, std::int32_t* lab, int iter) {
  if (iter > 1) return;
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  // Each orbital weighted by the eighth root of its shell's coefficient.
  auto weight = [nfb, nocc](double* c) {
    for (int k = 1; k <= nocc; ++k) {
      const double f = std::sqrt(std::sqrt(std::sqrt(hamcoef.eff(hamshell.iorbshl(k)))));
      for (int i = 1; i <= nfb; ++i) c[at(i, k, nfb)] *= f;
    }
  };
  std::copy_n(u, static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nocc), d2);
  weight(d2);
  density(nocc, d2, 0.0, u);
  RDSTRIP(nfb, nocc, 23, 0, d2);
  weight(d2);
  density(nocc, d2, 0.0, d1);
  const std::size_t n = static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nfb);
  for (std::size_t e = 0; e < n; ++e) u[e] = -(u[e] + d1[e]) * 0.5;
  natural_orbitals(u, denev, lab);
}

void DAVGDFT(double* u, double* d1, double* d2, double* denev, std::int32_t* lab) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  std::copy_n(u, static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nocc), d2);
  density(nocc, d2, 0.0, u);
  RDSTRIP(nfb, nocc, 23, 0, d2);
  density(nocc, d2, 0.0, d1);
  mix_by_error(u, d1);
  natural_orbitals(u, denev, lab);
}

void DAVGDFTAB(double* u, double* d1, double* d2, double* denev, std::int32_t* lab) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  // The core orbitals come first and count twice: once as core, once among
  // the occupied orbitals.
  const int ncore = std::clamp(orbcnt.ncore, 0, nocc);
  std::copy_n(u, static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nocc), d2);
  density(ncore, d2, 0.0, u);
  density(nocc, d2, 1.0, u);
  RDSTRIP(nfb, nocc, 23, 0, d2);
  density(ncore, d2, 0.0, d1);
  density(nocc, d2, 1.0, d1);
  mix_by_error(u, d1);
  natural_orbitals(u, denev, lab);
}
