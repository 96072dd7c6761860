// Rotation gradients and capped rotation angles of the GVB orbital step.
//
// For every orbital pair I > J, rot(I,J) (below the diagonal) collects the
// gradient A_IJ of the energy for rotating I into J and rot(J,I) (above it)
// the approximate diagonal Hessian B_IJ, from the one-electron Hamiltonian
// (matrix 17) and the J and K matrices of every Hamiltonian (jkrec(1) +
// 2k - 1, jkrec(1) + 2k), each transformed to the orbitals (matrix 6). The
// pairs that must not rotate (same shell, different symmetry) are cleaned,
// small or negative denominators raised, and A/B turned into a capped,
// antisymmetric matrix of angles.
#include "main/scf/gvb.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

gvbstep_blk gvbstep;

namespace {

// Matrix-store numbers: the one-electron Hamiltonian and the orbitals.
constexpr int kOneElectron = 17;
constexpr int kOrbitals = 6;

// Element (i, j) of an array with leading dimension ld (1-based).
inline double& at(double* a, int ld, int i, int j) {
  return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}
inline double at(const double* a, int ld, int i, int j) {
  return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}

inline int shell_of(int i) { return hamshell.iorbshl(i); }

// Matrix irec of the store, nfb x nfb, in the orbital basis: all orbitals
// when full is set, else only the occupied block.
void to_orbital_basis(int irec, bool full, double* wnx, double* wo1, double* wo2) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, irec, 0, wnx);
  if (full)
    ABANXN(wnx, -1, kOrbitals, -1, wo1, wo2);
  else
    ABAOXO(wnx, wo1, wo2);
}

// The values rot(i, 1..i-1) of a row and rot(1..k-1, k) of a column, six a
// line.
void print_row(int ld, const double* rot, int k) {
  fio::Items it;
  for (int j = 1; j <= k - 1; ++j) it.add(at(rot, ld, k, j));
  fio::write(iout.iout, "(6f12.6)", it);
}
void print_col(int ld, const double* rot, int k) {
  fio::Items it;
  for (int j = 1; j <= k - 1; ++j) it.add(at(rot, ld, j, k));
  fio::write(iout.iout, "(6f12.6)", it);
}

// Largest |A/B| over all pairs i > j of the leading n x n block; a 0/0 of a
// pair without gradient does not count.
double largest_ratio(int n, int ld, const double* rot) {
  double xmax = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      const double x = std::abs(at(rot, ld, i, j) / at(rot, ld, j, i));
      if (x > xmax) xmax = x;
    }
  return xmax;
}

// The leading n x n block times f.
void scale_block(int n, int ld, double* rot, double f) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(rot, ld, i, j) *= f;
}

// The Fock operator of GETFACK: x h + sum of coef(q) M(jkrec(1) + q), kept
// between calls. Two coefficients per Hamiltonian.
struct FackTerms {
  double x = 0.0;
  int m = 0;
  std::array<double, 2 * plimit::nomx> coef{};
};
FackTerms fack;

}  // namespace

void ADDSHL(int ld, int n, double* rot, const double* m, const double* shcoef, double& e) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  auto c = [shcoef](int t) { return shcoef[t - 1]; };
  const double c1 = c(shell_of(1));
  auto mm = [m, nfb](int i, int j) { return at(m, nfb, i, j); };

  e = 0.0;
  for (int i = 1; i <= nocc; ++i) {
    const int ti = shell_of(i);
    const double v = c(ti);
    for (int j = 1; j < i; ++j) {
      const int tj = shell_of(j);
      const double u = tj != ti ? c(tj) - v : v;
      at(rot, ld, i, j) -= u * mm(i, j);
      at(rot, ld, j, i) += u * (mm(i, i) - mm(j, j));
    }
    e += v * mm(i, i);
    gvbstep.fdiag(i) += c1 * mm(i, i);
  }
  if (n == nocc) return;
  for (int i = nocc + 1; i <= n; ++i) {
    for (int j = 1; j <= nocc; ++j) {
      const double u = c(shell_of(j));
      at(rot, ld, i, j) -= u * mm(i, j);
      at(rot, ld, j, i) += u * (mm(i, i) - mm(j, j));
    }
    for (int j = nocc + 1; j < i; ++j) {
      at(rot, ld, i, j) -= c1 * mm(i, j);
      at(rot, ld, j, i) += c1 * (mm(i, i) - mm(j, j));
    }
    gvbstep.fdiag(i) += c1 * mm(i, i);
  }
}

void ABAOXO(double* a, double* c, double* w) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  RDSTRIP(nfb, nocc, kOrbitals, 0, c);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, a, nfb, c, nfb, 0.0, w, nfb);
  SGEMM("t", "n", nocc, nocc, nfb, 1.0, c, nfb, w, nfb, 0.0, a, nfb);
}

void ROTALL(int n, int ld, double* rot, double* wnx, double* wo1, double* wo2) {
  const int nfb = basdim.nfb;
  const int ncore = orbcnt.ncore;
  const bool full = ld > orbcnt.nocc;
  const bool exact_hessian = hamopt.irohfu == 0 && kwopts.iopt(333) == 0;
  auto& aj = hamcoef.aj;
  auto& bk = hamcoef.bk;

  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(rot, ld, i, j) = 0.0;
  for (int i = 1; i <= n; ++i) gvbstep.fdiag(i) = 0.0;
  double etot = enrgs.energy(2);
  double e = 0.0;

  to_orbital_basis(kOneElectron, full, wnx, wo1, wo2);
  ADDSHL(ld, n, rot, wnx, &hamcoef.eff(1), e);
  etot += 2.0 * e;

  for (int k = 1; k <= molsize.nham; ++k) {
    const int s = hamshell.ihamshl(k);
    // A Hamiltonian without orbitals (the closed shell of a wavefunction of
    // pairs only) has no shell, and its J and K are those of no density.
    if (s < 1) continue;
    // The orbital of Hamiltonian k (k >= 2); the Hessian terms below couple
    // it to the orbitals before it (none when it lies beyond the block).
    const int o = ncore + k - 1;
    const int ilast = o <= n ? o - 1 : 0;

    to_orbital_basis(jkrec.jkrec(1) + 2 * k - 1, full, wnx, wo1, wo2);
    ADDSHL(ld, n, rot, wnx, &aj(1, s), e);
    etot += e;
    for (int i = 1; i <= ilast; ++i) {
      if (exact_hessian) {
        const int t = shell_of(i);
        at(rot, ld, i, o) += (bk(t, t) + bk(s, s) - 2.0 * bk(t, s)) * at(wnx, nfb, i, i);
      } else {
        at(rot, ld, i, o) += kwopts.opt(333);
      }
    }

    to_orbital_basis(jkrec.jkrec(1) + 2 * k, full, wnx, wo1, wo2);
    ADDSHL(ld, n, rot, wnx, &bk(1, s), e);
    etot += e;
    if (exact_hessian) {
      for (int i = 1; i <= ilast; ++i) {
        const int t = shell_of(i);
        const double f = 2.0 * (aj(t, t) + aj(s, s) - 2.0 * aj(t, s)) +
                         (bk(t, t) + bk(s, s) - 2.0 * bk(t, s));
        at(rot, ld, i, o) += f * at(wnx, nfb, i, i);
      }
    }
  }
  gvbstep.egvb = etot;
}

void CHCKROT(int n, int ld, int iter, int& nneg, double& dmin, double* rot) {
  const int io = iout.iout;
  const int nocc = orbcnt.nocc;
  const int d = iter != 0 ? kwopts.ip(143) : 0;
  auto& mosym = orbsym.imosym;

  if (kwopts.ip(68) >= 3 || kwopts.ip(222) >= 2 || d >= 3) {
    for (int k = orbcnt.ncore + 1; k <= nocc; ++k) {
      fio::lwrite(io, " CHKROT Aij for core with open #", k);
      print_row(ld, rot, k);
      fio::lwrite(io, " CHKROT Bijij for core with open #", k);
      print_col(ld, rot, k);
    }
  }

  // Cleanup, in this order: same shell (two virtuals included), different
  // symmetry, negligible gradient, negligible denominator, small denominator
  // of a pair that rotates.
  double bmax = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      double& a = at(rot, ld, i, j);
      double& b = at(rot, ld, j, i);
      if (shell_of(i) == shell_of(j)) {
        a = 0.0;
        b = sp(1.0e-16);
      }
      if (mosym(i) != mosym(j)) {
        bmax = std::max(bmax, std::abs(a));
        a = 0.0;
      }
      if (std::abs(a) < sp(1.0e-14)) a = 0.0;
      if (std::abs(b) < sp(1.0e-14)) b = sp(1.0e-14);
      if (a != 0.0 && std::abs(b) < sp(0.005)) b = sp(0.005);
    }
  if (d >= 2) fio::lwrite(io, " Largest off symmetry Aij", bmax);

  // Statistics of the pairs that rotate.
  double dmin_oo = 1000.0, amax_oo = 0.0;
  int nneg_oo = 0;
  const int nlast = std::min(n, nocc);
  for (int i = 1; i <= nlast; ++i)
    for (int j = 1; j < i; ++j) {
      const double a = at(rot, ld, i, j), b = at(rot, ld, j, i);
      if (a == 0.0 || shell_of(i) == shell_of(j)) continue;
      dmin_oo = std::min(dmin_oo, b);
      if (b < 0.0) ++nneg_oo;
      amax_oo = std::max(amax_oo, std::abs(a / b));
    }
  if (d >= 2) {
    fio::fwrite(io, "(a,2i5)", " Occ-Occ : #  denominator <0 ", iter, nneg_oo);
    fio::fwrite(io, "(a,i5,f12.6)", " Occ-Occ : Min denominator   ", iter, dmin_oo);
    fio::fwrite(io, "(a,i5,f12.6)", " Occ-Occ : Max rotation      ", iter, amax_oo);
  }

  double dmin_ov = 1000.0, amax_ov = 0.0;
  int nneg_ov = 0;
  if (n > nocc) {
    for (int a_ = nocc + 1; a_ <= n; ++a_)
      for (int i = 1; i <= nocc; ++i) {
        const double a = at(rot, ld, a_, i), b = at(rot, ld, i, a_);
        if (a == 0.0) continue;
        dmin_ov = std::min(dmin_ov, b);
        if (b < 0.0) ++nneg_ov;
        amax_ov = std::max(amax_ov, std::abs(a / b));
      }
    if (d >= 2) {
      fio::fwrite(io, "(a,2i5)", " Occ-Virt: #  denominator <0 ", iter, nneg_ov);
      fio::fwrite(io, "(a,i5,f12.6)", " Occ-Virt: Min denominator   ", iter, dmin_ov);
      fio::fwrite(io, "(a,i5,f12.6)", " Occ-Virt: Max rotation      ", iter, amax_ov);
    }
  }

  nneg = nneg_oo + nneg_ov;
  dmin = std::min(dmin_oo, dmin_ov);

  // Raise all denominators so that the smallest becomes 0.01, or 0.03 when it
  // was zero or negative.
  const double target = dmin > 0.0 ? sp(0.01) : sp(0.03);
  const double offset = target - dmin;
  if (kwopts.ip(243) >= 2)
    fio::fwrite(io, "(a,2i5,f12.6)", " offset denominator ", nneg_oo, nneg_ov, offset);
  if (dmin < target) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) at(rot, ld, j, i) += offset;
    const double amax_all = largest_ratio(n, ld, rot);
    if (d >= 2) fio::fwrite(io, "(a,i5,f12.6)", " A rotmax ", iter, amax_all);
    scfiter.errmax = amax_all;
  } else {
    scfiter.errmax = n > nocc ? std::max(amax_oo, amax_ov) : amax_oo;
  }
}

void SCLFCK(int n, int ld, double* rot, double rotmax, double& xmax) {
  xmax = largest_ratio(n, ld, rot);
  if (xmax < rotmax) return;
  // At most 101 passes: the test follows each pass while fewer than 101
  // were made.
  for (int p = 1;; ++p) {
    const double shift = xmax > 1.0 ? sp(0.04) : sp(0.01);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) at(rot, ld, j, i) += shift;
    xmax = largest_ratio(n, ld, rot);
    if (kwopts.ip(143) >= 3) fio::fwrite(iout.iout, "(a,f12.6)", " B rotmax ", xmax);
    if (!(p <= 100 && xmax > rotmax)) break;
  }
}

void ROTDNM(int iter, int n, int ld, double& amax, double* rot) {
  const int io = iout.iout;
  const int ipr = kwopts.ip(143);
  auto& mosym = orbsym.imosym;

  int nneg = 0;
  double dmin = 0.0;
  CHCKROT(n, ld, iter, nneg, dmin, rot);

  if (ipr >= 4) {
    fio::lwrite(io, " imosy(i) ");
    fio::fwrite(io, "(16i5)", View1<std::int32_t>(&mosym(1), n));
    fio::lwrite(io, " iorb2shl(i) ");
    fio::fwrite(io, "(16i5)", View1<std::int32_t>(&hamshell.iorbshl(1), n));
    OUTMAT2(" Aij/Bij  ", ld, n, n, rot);
  }

  const double rotmax = kwopts.opt(135) > sp(1.0e-6) ? kwopts.opt(135) : sp(0.4);
  SCLFCK(n, ld, rot, rotmax, amax);
  if (ipr >= 4) OUTMAT2(" Aij/Bij  ", ld, n, n, rot);

  amax = 0.0;
  int imax = 0, jmax = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      if (mosym(i) != mosym(j) || shell_of(i) == shell_of(j)) continue;
      double& a = at(rot, ld, i, j);
      // A pair without gradient has no angle, whatever its denominator.
      if (a != 0.0) a = a / at(rot, ld, j, i);
      if (std::abs(a) > amax) {
        amax = std::abs(a);
        imax = i;
        jmax = j;
      }
    }
  if (ipr >= 4) OUTMAT2(" Aij/Bij  ", ld, n, n, rot);
  if (ipr >= 2) fio::fwrite(io, "(a,2i5,f12.6)", " Maximum rotation angle ", imax, jmax, amax);

  if (scfiter.nodiis > 0) {
    if (ipr >= 2) fio::lwrite(io, " Scale rotation by half");
    scale_block(n, ld, rot, 0.5);
    amax *= 0.5;
  }
  if (amax > rotmax) {
    const double f = rotmax / amax;
    if (ipr >= 2) fio::lwrite(io, " Scale rotation by ", f);
    scale_block(n, ld, rot, f);
  }

  for (int k = 1; k <= n; ++k) at(rot, ld, k, k) = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) at(rot, ld, j, i) = -at(rot, ld, i, j);
  if (ipr >= 4) OUTMAT2(" Rotate   ", ld, n, n, rot);
}

void GETFACK(int iflag, double* f, double* w) {
  const int nham = molsize.nham;
  auto& ihamshl = hamshell.ihamshl;
  // A Hamiltonian without orbitals has no shell (0): its terms are 0.
  if (iflag >= 1) {
    const int s = ihamshl(iflag);
    fack.x = s > 0 ? hamcoef.eff(s) : 0.0;
    fack.m = 2 * nham;
    for (int k = 1; k <= nham; ++k) {
      const int t = ihamshl(k);
      fack.coef[std::size_t(2 * k - 2)] = s > 0 && t > 0 ? hamcoef.aj(s, t) : 0.0;
      fack.coef[std::size_t(2 * k - 1)] = s > 0 && t > 0 ? hamcoef.bk(s, t) : 0.0;
    }
  } else if (iflag == 0) {
    fack.x = 1.0;
    fack.m = 2 * nham;
    for (int k = 1; k <= nham; ++k) {
      const int t = ihamshl(k);
      fack.coef[std::size_t(2 * k - 2)] = t > 0 ? 2.0 * hamcoef.eff(t) : 0.0;
      fack.coef[std::size_t(2 * k - 1)] = t > 0 ? -hamcoef.eff(t) : 0.0;
    }
  } else if (iflag >= -3) {
    // Fixed open-shell couplings of the first two Hamiltonians.
    static constexpr double kFixed[3][4] = {
        {1.0, -1.0, 1.0, -1.0}, {1.0, -1.0, 1.0, 0.0}, {1.0, 0.0, 1.0, -1.0}};
    fack.x = 1.0;
    fack.m = 4;
    for (int q = 0; q < 4; ++q) fack.coef[std::size_t(q)] = kFixed[-iflag - 1][q];
  }
  // Below -3 the factor and list of the previous call stay (0 and none
  // before the first).

  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, kOneElectron, 0, f);
  SSCAL(nfb * nfb, fack.x, f, 1);
  MADDNXN(jkrec.jkrec(1), fack.m, fack.coef.data(), f, w);
}

void ABAIJ(int irec, double* a, double* c, int i, int j) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, orbcnt.nocc, kOrbitals, 0, c);
  RDSTRIP(nfb, nfb, irec, 0, a);
  auto diag = [&](int p) {
    double x = 0.0;
    for (int mcol = 1; mcol <= nfb; ++mcol)
      for (int l = 1; l <= nfb; ++l) x += at(c, nfb, l, p) * at(c, nfb, mcol, p) * at(a, nfb, l, mcol);
    return x;
  };
  const double xi = diag(i);
  const double xj = diag(j);
  at(a, nfb, i, i) = xi;
  at(a, nfb, j, j) = xj;
}
