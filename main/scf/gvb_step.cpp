// The plain GVB orbital step (no extrapolation): first the occupied orbitals
// of different shells are mixed among themselves by the exponential of the
// capped rotation angles, then, Hamiltonian by Hamiltonian, each
// Hamiltonian's own orbitals and the virtual orbitals of its symmetry are
// re-determined as eigenvectors of its Fock operator in that small space,
// with the virtual diagonal shifted and a too large step damped by averaging
// with the previous orbitals. Everything passes through the matrix store:
// matrix 6 the orbitals, 9 and 10 scratch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/fockden.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

namespace {

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

// The small space of the current Hamiltonian and its by-products, kept for
// the whole run like the rest of the step's arrays: the labels (first of
// every orbital, then compressed to the small space), the orbital behind
// each small-space column, the eigenvalues, the averaging weights, the
// per-orbital rotation measure.
struct virtmix_blk {
  FArray<std::int32_t, plimit::nfmx> indx;
  FArray<std::int32_t, plimit::nfmx> ifew2all;
  FArray<double, plimit::nfmx> eig;
  FArray<double, plimit::nfmx> wght;
  FArray<double, plimit::nfmx> rotv;
  double xmax;
};
virtmix_blk virtmix;

// The largest capped angle of the last occupied-occupied step.
double occamax = 0.0;

void int_lines(int unit, const std::int32_t* v, int n) {
  fio::fwrite(unit, "(15i5)", std::span<const std::int32_t>(v, static_cast<std::size_t>(std::max(n, 0))));
}

void real_lines(int unit, const double* v, int n) {
  fio::fwrite(unit, "(6f12.6)", std::span<const double>(v, static_cast<std::size_t>(std::max(n, 0))));
}

void read_whole(int irec, double* a) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, irec, 0, a);
}

void write_whole(int irec, const double* a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a);
}

// Column k of u negated wherever its diagonal element is negative, over the
// nsm rows of the small space.
void diagonal_phases(int nsm, double* u, int ld) {
  for (int k = 1; k <= nsm; ++k) {
    if (u[at(k, k, ld)] < 0.0) {
      double* col = &u[at(1, k, ld)];
      for (int i = 0; i < nsm; ++i) col[i] = -col[i];
    }
  }
}

}  // namespace

void HAMCONV(int iter, int mode) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  if (mode == 0) scfiter.errmax = 0.0;
  if (orbcnt.nocc != orbcnt.ncore && mode >= 0 && hamshell.nshl > 1 && orbcnt.nocc > 1) ZOCCMIX(iter);
  ZVIRTMIX(iter, mode);
  TIME2(t1, t2, "hamconv   ");
}

void ZOCCMIX(int iter) {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t nocc = orbcnt.nocc;
  int irot = 0, iwnx = 0, iwo1 = 0, iwo2 = 0;
  FMALLOC("rotoccmi", 2, nocc * nocc, irot);
  FMALLOC("wnxnoccm", 2, nfb * nfb, iwnx);
  FMALLOC("wnxo1occ", 2, nocc * nfb, iwo1);
  FMALLOC("wnxo2occ", 2, nocc * nfb, iwo2);
  OCCMIX(iter, wkarr.real(irot), wkarr.real(iwnx), wkarr.real(iwo1), wkarr.real(iwo2));
  FFREE(iwo2);
  FFREE(iwo1);
  FFREE(iwnx);
  FFREE(irot);
}

void OCCMIX(int iter, double* rot, double* wnx, double* wo1, double* wo2) {
  const int n = orbcnt.nocc;
  ROTALL(n, n, rot, wnx, wo1, wo2);
  ROTDNM(iter, n, n, occamax, rot);
  EXPMTX(n, n, rot, wnx, wo1, wo2);
  TRNUP(rot, wnx, wo1);
}

void TRNUP(const double* rot, double* wnx, double* wo1) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  if (kwopts.ip(143) >= 4) OUTMAT2(" Exp(Rot) ", nocc, nocc, nocc, rot);
  read_whole(6, wnx);
  std::copy_n(wnx, static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nocc), wo1);
  // Only the occupied columns turn; the virtual ones stay as they are.
  SGEMM("n", "n", nfb, nocc, nocc, 1.0, wo1, nfb, rot, nocc, 0.0, wnx, nfb);
  write_whole(6, wnx);
}

void ZVIRTMIX(int iter, int mode) {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t mtrip = stripsz.mtrip;
  if (mtrip > nfb) {
    GIVEUP();
    fio::lwrite(iout.iout, " Can't have mtrip > nfb ", stripsz.mtrip, basdim.nfb);
    SPLAT();
  }
  int itrans = 0, ifock = 0, iwork = 0;
  FMALLOC("transvir", 2, nfb * nfb, itrans);
  FMALLOC("fockvirt", 2, nfb * nfb, ifock);
  FMALLOC("workspac", 2, mtrip * nfb, iwork);
  VIRTMIX(iter, mode, wkarr.real(itrans), wkarr.real(ifock), wkarr.real(iwork));
  FFREE(iwork);
  FFREE(ifock);
  FFREE(itrans);
}

void VIRTMIX(int iter, int mode, double* transvir, double* fockvirt, double* workspac) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  const int ip143 = kwopts.ip(143);
  auto& indx = virtmix.indx;
  auto& ifew2all = virtmix.ifew2all;
  auto& eig = virtmix.eig;
  auto& w = virtmix.wght;
  const std::size_t nn = static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nfb);

  for (int jham = 1; jham <= molsize.nham; ++jham) {
    const int nown = hamshell.norbham(jham);
    if (nown == 0) continue;
    const int nsma = orbcnt.nvirt + nown;

    // The small space: the Hamiltonian's own orbitals and every other
    // orbital of no Hamiltonian, in orbital order; orbitals of the other
    // Hamiltonians and excluded orbitals (negative labels) stay out.
    for (int i = 1; i <= nfb; ++i) {
      indx(i) = orbsym.imosym(i);
      const int h = hamshell.iorbham(i);
      if (h != 0 && h != jham && indx(i) > 0) indx(i) = -100 - indx(i);
    }
    int nsm = 0;
    for (int i = 1; i <= nfb; ++i) {
      if (indx(i) >= 0) {
        ++nsm;
        ifew2all(nsm) = i;
        indx(nsm) = indx(i);
      }
    }
    if (ip143 > 2) {
      fio::lwrite(io, " jham,nsma,nsm ", jham, nsma, nsm);
      fio::lwrite(io, " indx for ham ", jham);
      int_lines(io, indx.data(), nfb);
      fio::lwrite(io, " ifew2all for ham ", jham);
      int_lines(io, ifew2all.data(), nsm);
    }
    if (nsm > nsma) {
      GIVEUP();
      fio::fwrite(io, "(a)", " virtmix: orbital mapping corrupted");
      fio::lwrite(io, " jham,nsma,nsm ", jham, nsma, nsm);
      fio::fwrite(io, "(a)", " indx ");
      int_lines(io, indx.data(), nfb);
      fio::fwrite(io, "(a)", " ifew2all ");
      int_lines(io, ifew2all.data(), nsm);
      SPLAT();
    }
    if (mode == -1 && nown == 1) continue;

    // Matrix 10: the small-space orbitals moved to the front, zeros behind.
    // ifew2all grows strictly, so no source column is overwritten early.
    read_whole(6, transvir);
    for (int k = 1; k <= nsm; ++k) {
      const int j = ifew2all(k);
      if (j != k) std::copy_n(&transvir[at(1, j, nfb)], nfb, &transvir[at(1, k, nfb)]);
    }
    std::fill(transvir + at(1, nsm + 1, nfb), transvir + nn, 0.0);
    write_whole(10, transvir);
    if (ip143 > 4) OUTMAT2("Sml_trn   ", nfb, nfb, nsm, transvir);

    // The Fock operator of this Hamiltonian in the small space.
    GETFOCK(jham, fockvirt, transvir);
    ABANXN(fockvirt, -1, 10, -1, transvir, workspac);

    ROTINFO(iter, nown, nsm, fockvirt, virtmix.rotv.data(), virtmix.xmax);
    const double xmax = virtmix.xmax;
    const double rotmax = kwopts.opt(135) > sp(1.0e-6) ? kwopts.opt(135) : sp(0.4);
    double fac = scfiter.nodiis > 0 ? 0.5 : 1.0;
    if (xmax > rotmax) fac = rotmax / xmax;
    if (mode == 0) scfiter.errmax = std::max(scfiter.errmax, xmax);
    if (ip143 > 2) {
      fio::fwrite(io, "(a)", " rotamax rotmax xmax fac ");
      fio::fwrite(io, "(6f12.6)", rotmax, xmax, scfiter.errmax, fac);
    }

    const double shift = scfiter.shiftadd + kw90.vshift;
    for (int k = nown + 1; k <= nsm; ++k) fockvirt[at(k, k, nfb)] += shift;
    if (kwopts.ip(122) >= 2) OUTMAT2("F_virtmix ", nfb, nsm, nsm, fockvirt);

    // Lowest eigenvectors of each symmetry take the own orbitals' places.
    ZDIABLK(1, 0, nsm, fockvirt, nfb, eig.data(), indx.data());
    if (molsize.nham == 1)
      for (int i = 1; i <= nown; ++i) gvbstep.fdiag(i) = eig(i);
    if (kwopts.ip(68) >= 2) {
      fio::lwrite(io, " Eigenvalue of F_occ,virt ", jham, nsm);
      real_lines(io, eig.data(), nsm);
    }
    if (ip143 > 4) OUTMAT2("U_virtmix ", nfb, nsm, nsm, fockvirt);
    diagonal_phases(nsm, fockvirt, nfb);

    if (ip143 > 2) {
      // How much of each own orbital comes from the previous virtuals.
      for (int i = 1; i <= nown; ++i) {
        double ov = 0.0;
        for (int k = nown + 1; k <= nsm; ++k) ov += fockvirt[at(k, i, nfb)] * fockvirt[at(k, i, nfb)];
        w(i) = ov;
      }
      fio::fwrite(io, "(a)", " Overlap with previous virtuals");
      real_lines(io, w.data(), nown);
    }

    if (fac < 1.0) {
      // Average the new own orbitals with the previous ones (the unit
      // vectors of the small space) in the ratio fac : 1 - fac, through the
      // weighted projector A; distinct decreasing weights keep the own
      // orbitals in their order.
      for (int i = 1; i <= nown; ++i) w(i) = 1.0 / std::sqrt(99.0 + i);
      for (int i = 1; i <= nsm; ++i)
        for (int j = 1; j <= nsm; ++j) {
          double a = 0.0;
          for (int k = 1; k <= nown; ++k) a += fockvirt[at(j, k, nfb)] * fockvirt[at(i, k, nfb)] * w(k);
          transvir[at(j, i, nfb)] = a;
        }
      for (int k = 1; k <= nown; ++k) transvir[at(k, k, nfb)] += w(k) * (1.0 - fac) / fac;
      for (int i = 1; i <= nsm; ++i)
        for (int j = 1; j <= nsm; ++j) fockvirt[at(j, i, nfb)] = -transvir[at(j, i, nfb)];
      ZDIABLK(1, 0, nsm, fockvirt, nfb, w.data(), indx.data());
      if (ip143 > 2) {
        fio::fwrite(io, "(a)", " Eigenvalue of Averaging U_virt ");
        real_lines(io, w.data(), nsm);
      }
      diagonal_phases(nsm, fockvirt, nfb);
    }
    if (ip143 > 4) OUTMAT2("U_virtmix ", nfb, nsm, nsm, fockvirt);

    // U as matrix 9, zero outside the small space, so that the product with
    // the small basis is exactly the rotated small space.
    for (int j = 1; j <= nfb; ++j)
      for (int i = 1; i <= nfb; ++i)
        if (i > nsm || j > nsm) fockvirt[at(i, j, nfb)] = 0.0;
    write_whole(9, fockvirt);
    read_whole(10, transvir);
    OOCNXN("n", transvir, 9, 10, workspac, fockvirt);
    read_whole(10, fockvirt);
    if (kwopts.iopt(16) >= 0) {
      SGN2EVEC(nfb, nsm, fockvirt, nfb);
    } else {
      SGNEVEC(nfb, nsm, fockvirt, nfb);
    }

    read_whole(6, transvir);
    for (int k = 1; k <= nsm; ++k) {
      const int j = ifew2all(k);
      if (ip143 >= 2) fio::lwrite(io, " ibig ", k, j);
      std::copy_n(&fockvirt[at(1, k, nfb)], nfb, &transvir[at(1, j, nfb)]);
    }
    write_whole(6, transvir);
  }
}

void ROTINFO(int /*iter*/, int nown, int nsm, double* f, double* rot, double& xmax) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  const int ip143 = kwopts.ip(143);
  std::fill(rot, rot + std::max(nsm, 0), 0.0);
  int nneg = 0;
  double gmax = 0.0;
  double dmin = 1.0e6;
  const double small = sp(0.04);
  for (int a = nown + 1; a <= nsm; ++a) {
    for (int i = 1; i <= nown; ++i) {
      double& fia = f[at(i, a, nfb)];
      const double g = fia;
      const double d = f[at(a, a, nfb)] - f[at(i, i, nfb)];
      gmax = std::max(gmax, std::fabs(g));
      dmin = std::min(dmin, d);
      if (d > 0.0) {
        const double x = (g / d) * (g / d);
        rot[i - 1] += x;
        rot[a - 1] += x;
      } else {
        // No usable gap: a small fixed coupling instead of a runaway step.
        ++nneg;
        fia = g >= 0.0 ? small : -small;
      }
    }
  }
  xmax = nsm >= 1 ? rot[0] : 0.0;
  int imax = 1;
  double total = 0.0;
  for (int k = 1; k <= nsm; ++k) {
    total += rot[k - 1];
    if (rot[k - 1] > xmax) {
      xmax = rot[k - 1];
      imax = k;
    }
  }
  total = std::sqrt(total);
  xmax = std::sqrt(xmax);

  if (ip143 >= 2) {
    fio::fwrite(io, "(a,10i5)", " Occ-Virt: No of denominator <0. ", nneg);
    fio::fwrite(io, "(a,f12.6)", " Occ-Virt: Minimum denominator   ", dmin);
    fio::fwrite(io, "(a,f12.6)", " Occ-Virt: Maximum gradient      ", gmax);
    fio::fwrite(io, "(a,i5,f12.6)", " Occ-Virt: Maximum rotation  ", imax, xmax);
    fio::fwrite(io, "(a,f12.6)", " Occ-Virt: Total   rotation      ", total);
  }
  if (ip143 >= 3) {
    fio::fwrite(io, "(a)", " Rotation for each orbital");
    real_lines(io, rot, nsm);
  }
  if (ip143 > 4) OUTMAT2("F_virtmix ", nfb, nsm, nsm, f);
}
