// The DIIS orbital step of a GVB wavefunction. The GVB energy has no single
// Fock operator whose eigenvectors are the optimal orbitals, so the step
// builds one in the orbital basis: its diagonal holds ordering keys and its
// off-diagonal elements are chosen so that diagonalizing it mixes orbitals i
// and j, to first order, by the angle A_ij/B_ij of the plain step. That
// matrix and an error matrix from the same rotations go through the SCF
// programs' Pulay extrapolation and eigen step. While the largest rotation
// is still at or above the DIIS start threshold only plain steps are made.
//
// Beside the step: pseudo-canonical orbitals (PCAN), the overlap of two
// stored orbital sets (GETSABMO), the symmetry-label printout (MO2COORD) and
// Gram-Schmidt orthonormalization (ORTHZ).
#include "main/scf/gvb.hpp"

#include <cmath>
#include <cstdint>
#include <span>

#include "main/blocks/all.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/decon.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/fockden.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/numerics/orbprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

gvbdiis_blk gvbdiis;

namespace {

// The pair (k, j) of the largest overlap ORTHZ met; kept from call to call.
int orthz_k = 0;
int orthz_j = 0;

// Set once the pseudo-Fock form has been named in this run.
bool fij_named = false;

std::size_t at(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }

void real_lines(int unit, const double* v, int n) {
  fio::write(unit, "(6f12.6)", fio::Items(std::span<const double>(v, std::size_t(n > 0 ? n : 0))));
}

void int_lines(int unit, const std::int32_t* v, int n) {
  fio::write(unit, "(16i5)", fio::Items(std::span<const std::int32_t>(v, std::size_t(n > 0 ? n : 0))));
}

void write_mat(int irec, const double* a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a);
}

// The rotation cap of the rotation-angle routines.
double rotation_cap() { return kwopts.opt(135) > sp(1.0e-6) ? kwopts.opt(135) : sp(0.4); }

// One projection-and-normalization pass over column j of a; returns the
// scale factor 1/norm. Records the overlap of largest magnitude in smax.
double orthz_pass(double* a, int lda, int n, int j, double& smax) {
  double* cj = a + at(1, j, lda);
  for (int k = 1; k < j; ++k) {
    const double* ck = a + at(1, k, lda);
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += ck[i] * cj[i];
    if (std::fabs(s) >= sp(1.0e-17))
      for (int i = 0; i < n; ++i) cj[i] -= s * ck[i];
    if (std::fabs(s) > std::fabs(smax)) {
      smax = s;
      orthz_k = k;
      orthz_j = j;
    }
  }
  double norm2 = 0.0;
  for (int i = 0; i < n; ++i) norm2 += cj[i] * cj[i];
  if (norm2 < sp(1.0e-12)) return -1.0;
  const double g = 1.0 / std::sqrt(norm2);
  for (int i = 0; i < n; ++i) {
    cj[i] *= g;
    if (std::fabs(cj[i]) < sp(1.0e-17)) cj[i] = 0.0;
  }
  return g;
}

[[noreturn]] void orthz_fail(int j) {
  GIVEUP();
  fio::fwrite(iout.iout, "(//,5x,' orthd: vector no. ',i2,' can''t be renormalized')", j);
  SPLAT();
}

}  // namespace

void GVBDIIS4(int iter, int noext) {
  const int io = iout.iout;
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  if (iter == 1) {
    gvbdiis.iocbse = 1;
    fij_named = false;
  }

  if (gvbdiis.iocbse > 0) {
    HAMCONV(iter, 0);
    if (kwopts.ip(149) > 2)
      fio::fwrite(io, "(a,2i5,2f14.6)", " Iter iocbse xmax xstdiis ", iter, gvbdiis.iocbse, scfiter.errmax,
                  diishist.diisthr);
    if (scfiter.errmax >= diishist.diisthr) return;
    gvbdiis.iocbse = 0;
    if (iter == 1) return;
  }

  const int nfb = basdim.nfb;
  const std::int64_t nn = std::int64_t(nfb) * nfb;
  const std::int64_t nstrip = std::int64_t(stripsz.mtrip) * nfb;
  int jf = 0, je = 0, jw1 = 0, jw2 = 0;
  FMALLOC("fockgvbd", 2, nn, jf);
  FMALLOC("errgvbdi", 2, nn, je);
  FMALLOC("wnxs1gvb", 2, nstrip, jw1);
  FMALLOC("wnxs2gvb", 2, nstrip, jw2);
  double* fock = wkarr.real(jf);
  double* err = wkarr.real(je);
  double* ws1 = wkarr.real(jw1);
  double* ws2 = wkarr.real(jw2);

  // Pseudo-canonical orbitals of the average Fock operator.
  GETFOCK(0, fock, err);
  PCAN(iter, fock, ws1, ws2);
  GETTCO(fock, ws1, ws2);
  ZPRINTEV(kwopts.ip(203), "Pcan orbs ");
  MO2CO(10, err, ws1, ws2);

  // Gradients and denominators over all orbital pairs, then the pseudo-Fock
  // and error matrices in the orbital basis.
  ROTALL(nfb, nfb, fock, err, ws1, ws2);
  int nneg = 0;
  double dmin = 0.0;
  CHCKROT(nfb, nfb, iter, nneg, dmin, fock);
  FCKERR(fock, err);
  ZEROSPC(fock, orbsym.imosym.data());
  ZEROSPC(err, orbsym.imosym.data());

  // Both to the canonical-orbital basis; the eigen step finds iuseo as set here.
  SMALLE(cuts.cut(20), orbsym.isosym.data(), scfuse.iuseo.data());
  ABANXN(fock, -1, 10, -1, ws1, ws2);
  ZEROSPC(fock, scfuse.iuseo.data());
  write_mat(8, fock);
  if (kwopts.iopt(137) < 2) {
    ABANXN(err, -1, 10, -1, ws1, ws2);
    ZEROSPC(err, scfuse.iuseo.data());
  }

  FFREE(jw2);
  FFREE(jw1);
  if (kwopts.iopt(137) < 2) GVBERRV(iter, fock, err);
  FFREE(je);
  FFREE(jf);
  if (kwopts.iopt(137) == 2) ZHFERRV(iter);
  if (noext == 0) ZDIIS(iter);
  TIME2(t1, t2, "gvbdiis   ");

  // The pseudo-Fock form is named once, at the first step that builds it
  // (iteration 1 itself always ends with the plain step above).
  if (kwopts.ip(143) >= 2 && !fij_named) {
    const int i39 = kwopts.iopt(39);
    if (i39 < 0)
      fio::lwrite(io, " GVBDIIS Fij = |i-j|*Aij/Bijij");
    else if (i39 <= 1)
      fio::lwrite(io, " GVBDIIS Fij = |ei-ej|*Aij/Bijij");
    else
      fio::lwrite(io, " GVBDIIS Fij = Aij ");
    fij_named = true;
  }

  if (scfiter.diisused == 1)
    ZEISRS(iter, noext);
  else
    HAMCONV(iter, 0);
}

void PCAN(int iter, double* f, double* w1, double* w2) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int nrep = reptab.nsytyp;
  if (kwopts.ip(149) > 2) fio::lwrite(iout.iout, " PCAN ", iter);
  ABANXN(f, -1, 6, -1, w1, w2);

  // One block per shell and symmetry type among the occupied orbitals, one
  // per symmetry type among the virtual ones; excluded orbitals in none.
  auto& lab = scfuse.iuseo;
  for (int i = 1; i <= nfb; ++i) {
    const int ms = orbsym.imosym(i);
    if (i <= nocc)
      lab(i) = (hamshell.iorbshl(i) - 1) * nrep + ms;
    else
      lab(i) = ms >= 0 ? ms + nrep * hamshell.nshl : ms;
  }
  ZDIABLK(1, 0, nfb, f, nfb, gvbdiis.peig.data(), lab.data());

  write_mat(9, f);
  RDSTRIP(nfb, nfb, 6, 0, f);
  OOCNXN("n", f, 9, 6, w1, w2);
}

void FCKERR(double* a, double* e) {
  const int io = iout.iout;
  const int n = basdim.nfb;
  const int ip143 = kwopts.ip(143);
  const auto& peig = gvbdiis.peig;
  if (ip143 >= 3) {
    fio::lwrite(io, " Occorb ");
    real_lines(io, orbeng.occ.data(), n);
    fio::lwrite(io, " Eval in fckerr ");
    real_lines(io, peig.data(), n);
  }

  for (std::size_t k = 0; k < std::size_t(n) * std::size_t(n); ++k) e[k] = a[k];

  // Diagonal keys: the shell counter x runs over the shells in orbital order
  // (all virtual orbitals share one value).
  double x = 0.0;
  int last = -100;
  const bool by_number = paircnt.npair > 0 || hamopt.ihamtyp == 1;
  for (int i = 1; i <= n; ++i) {
    e[at(i, i, n)] = 0.0;
    if (hamshell.iorbshl(i) != last) {
      x += 1.0;
      last = hamshell.iorbshl(i);
    }
    double key = by_number ? double(i) : x + peig(i);
    switch (kwopts.iopt(38)) {
      case 1: key = double(i); break;
      case 2: key = peig(i); break;
      case 3: key = x + peig(i); break;
      default: break;
    }
    a[at(i, i, n)] = key;
  }
  if (ip143 >= 3) {
    fio::lwrite(io, " Diag for fckerr ");
    fio::Items diag;
    for (int i = 1; i <= n; ++i) diag.add(a[at(i, i, n)]);
    fio::write(io, "(6f12.6)", diag);
  }

  double xmaxf = 0.0;
  SCLFCK(n, n, a, rotation_cap(), xmaxf);

  // Pseudo-Fock couplings from the capped ratios.
  const bool scaled = kwopts.iopt(39) <= 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      const double g = -a[at(i, j, n)];
      const double b = a[at(j, i, n)];
      const double f = scaled ? (a[at(i, i, n)] - a[at(j, j, n)]) * g / b : g;
      a[at(i, j, n)] = f;
      a[at(j, i, n)] = f;
    }

  // Error elements from the uncapped ratios, weighted up to twice for pairs
  // of very different occupation.
  const double w = kwopts.opt(139) > sp(1.0e-8) ? kwopts.opt(139) : sp(0.6);
  const int i139 = kwopts.iopt(139);
  const bool anti = kwopts.iopt(137) != 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      const double p = e[at(i, j, n)];
      const double q = e[at(j, i, n)];
      const double r = i139 == 0 ? p / q : i139 == 1 ? p / std::sqrt(std::fabs(q)) : p;
      const double d = 1.0 - std::fabs(orbeng.occ(i) - orbeng.occ(j));
      const double v = w * (2.0 - std::pow(d, 10)) * r;
      e[at(i, j, n)] = v;
      e[at(j, i, n)] = anti ? -v : v;
    }

  if (ip143 >= 2) fio::fwrite(io, "(a,f12.6)", " Occ-All: Maximum rotation      ", xmaxf);
  if (kwopts.ip(153) >= 2) {
    OUTMAT2("GDIIS Err ", n, n, n, e);
    OUTMAT2("GDIIS Fock", n, n, n, a);
  }
}

void GVBERRV(int iter, double* f, double* e) {
  const int n = basdim.nfb;
  for (int i = 1; i <= n; ++i) {
    e[at(i, i, n)] = 0.0;
    for (int j = 1; j < i; ++j) e[at(j, i, n)] = -e[at(i, j, n)];
  }
  RDSTRIP(n, n, 8, 0, f);
  PULAY(iter, f, e);
}

void GETSABMO(int ia, int ib, int ic, double* a, double* w1, double* w2) {
  const int n = basdim.nfb;
  RDSTRIP(n, n, 2, 0, a);
  OOCNXN("n", a, ib, 9, w1, w2);
  RDSTRIP(n, n, ia, 0, a);
  OOCNXN("t", a, 9, ic, w1, w2);
}

void MO2COORD(int irec, double* a) {
  const int io = iout.iout;
  const int n = basdim.nfb;
  RDSTRIP(n, n, irec, 0, a);
  fio::lwrite(io, " imosy ");
  int_lines(io, orbsym.imosym.data(), n);
  fio::lwrite(io, " isosy ");
  int_lines(io, orbsym.isosym.data(), n);
  write_mat(irec, a);
}

void ORTHZ(double* a, int lda, int n) {
  double smax = 0.0;
  for (int j = 1; j <= n; ++j) {
    double g = orthz_pass(a, lda, n, j, smax);
    if (g < 0.0) orthz_fail(j);
    if (g > 10.0) {
      g = orthz_pass(a, lda, n, j, smax);
      if (g < 0.0 || g > 10.0) orthz_fail(j);
    }
  }
  fio::lwrite(iout.iout, " Largest Off-Diagonal in Orthd ", orthz_k, orthz_j, smax);
}
