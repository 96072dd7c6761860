// The map from the internal basis functions (the pieces a split shell line
// of the library gives) to the true contracted functions, the basis-function
// counts, and the renormalization of the contraction coefficients through the
// one-atom overlap table.
#include "main/basis/basis_decon.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/dipints.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Internal functions one true function may be split into.
constexpr int kMaxPieces = 3;
// The leading dimension of the one-atom overlap table (functions per atom).
constexpr int kLdS = plimit::nafmx;
// Highest power CVLPY accepts along one axis.
constexpr int kMaxPower = 8;

// The first function and the function count of an atom as the primitive
// tables give them (column ia of nash/lash/nfsh).
struct AtomSpan {
  int first;  // nfsh of the atom's first primitive (0-based offset)
  int count;  // functions from there to the end of the last contraction
};

AtomSpan atom_span(int ia, int nprdim, const std::int32_t* nash, const std::int32_t* lash,
                   const std::int32_t* nfsh) {
  const std::ptrdiff_t col = std::ptrdiff_t(ia - 1) * nprdim;
  const int n = nash[ia - 1];
  const int first = nfsh[col];
  const int last = nfsh[col + n - 1] + shtab.ncart(lash[col + n - 1]);
  return {first, last - first};
}

// The renormalization stops here when a contraction (one internal function,
// or the true function its pieces make) has no norm: the library gave it
// only zero coefficients, or pieces that cancel.
[[noreturn]] void zero_norm(int ia, int k) {
  GIVEUP();
  fio::lwrite(iout.iout, " renorm: contraction of zero norm on atom ", ia, ", primitive ", k);
  fio::lwrite(iout.iout, " Check basis set file.");
  SPLAT();
}

// The one-atom overlap table of atom ia with the current rcoef.
void atom_overlap(int ia, std::vector<double>& s) {
  SINTAB(ia, ia, kLdS, kLdS, s.data(), plimit::npa, plimit::nsh, atbas.nash.data(), atprim.lash.data(),
         atprim.nfsh.data(), atprim.zash.data(), basfix.rcoef.data(), atomtab.xyz.data());
}

}  // namespace

void DECONPAS() {
  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  auto& ndc = dcntab.ndc;

  for (int f = 1; f <= nfb; ++f) ndc(f) = f;

  if (gsssrc.idecon == 0) {
    for (int f = 1; f <= plimit::nfmx; ++f) ndc(f) = 0;
    int nastru = 0;
    for (int i = 1; i <= natom; ++i) {
      if (kwopts.ip(27) > 3) fio::lwrite(iout.iout, " ia nastru ", i, nastru);
      if (atbas.nash(i) == 0) continue;
      // The head function of every internal contraction names its true
      // function; the other components follow it one by one.
      for (int k = 1; k <= atbas.nash(i); ++k) ndc(atprim.nfsh(k, i) + 1) = nastru + basloc.iftru(k, i) + 1;
      const int f0 = atfunc.nast(i - 1) + 1;
      const int f1 = atfunc.nast(i - 1) + atshell.naf(i);
      for (int f = f0; f <= f1; ++f)
        if (ndc(f) == 0) ndc(f) = (f == f0 ? nastru : ndc(f - 1)) + 1;
      if (f1 >= f0) nastru = ndc(f1);
    }
  }

  dcntab.ntrue = nfb > 0 ? ndc(nfb) : 0;

  // Every internal function after the first of its true function is marked
  // by a negative entry.
  {
    std::vector<int> count(std::size_t(plimit::nfmx) + 1, 0);
    for (int f = 1; f <= nfb; ++f) {
      const int t = std::abs(ndc(f));
      if (++count[std::size_t(t)] > 1) ndc(f) = -t;
    }
  }

  // The Cartesian functions beyond the spherical ones: one per d block and
  // three per f block, each true block counted once.
  int n6d = 0;
  int f = 1;
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= bfblk.nsbl(ia); ++k) {
      const int nb = bfblk.nblkf(ia, k);
      if (f <= nfb && ndc(f) > 0) {
        if (nb == 6) n6d += 1;
        if (nb == 10) n6d += 3;
      }
      f += nb;
    }
  }
  dcntab.n6d = n6d;

  const int io = iout.iout;
  fio::lwrite(io, " number of basis functions.... ", gsssrc.numd == 5 ? dcntab.ntrue - n6d : dcntab.ntrue);
  if (kwopts.ip(27) > 3) {
    if (gsssrc.numd == 5) fio::lwrite(io, " external no of bas. funcs.... ", dcntab.ntrue, " (6d)");
    fio::lwrite(io, " internal no of bas. funcs.... ", nfb);
    fio::lwrite(io, " max. basis functions/atom.... ", shcnt.mxnaf);
    fio::lwrite(io, " Array to go from internal SR-LR decontracted functions", "    to true contracted functions");
    fio::fwrite(io, "(20i4)", std::span<const std::int32_t>(ndc.data(), std::size_t(std::max(nfb, 0))));
  }
}

void RENORM() {
  const int io = iout.iout;
  const int iopt2 = kwopts.iopt(2);
  if (iopt2 > 5) return;
  if (iopt2 >= 1) {
    fio::lwrite(io, " renormalization of basis set coefficients ", "disabled at user request");
    return;
  }

  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  auto& dcn = dcntab.dcn;
  auto& ndc = dcntab.ndc;
  std::vector<double> s1(std::size_t(nfb) + 1, 0.0), s2(std::size_t(nfb) + 1, 0.0);
  std::vector<double> s(std::size_t(kLdS) * kLdS, 0.0);
  auto S = [&s](int i, int j) -> double& { return s[std::size_t(j - 1) * kLdS + std::size_t(i - 1)]; };

  for (int f = 1; f <= nfb; ++f) dcn(f) = 1.0;

  // Self-overlaps of the internal functions as read.
  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    atom_overlap(ia, s);
    const int f0 = atfunc.nast(ia - 1);
    for (int i = 1; i <= atshell.naf(ia); ++i) s1[std::size_t(f0 + i)] += S(i, i);
  }
  for (int f = 1; f <= nfb; ++f) dcn(f) = dcn(f) * std::sqrt(s1[std::size_t(f)]);

  // Every internal contraction to unit norm (its x^L component; the
  // component ratios give the others the same norm).
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const double self = s1[std::size_t(atprim.nfsh(k, ia) + 1)];
      if (!(self > 0.0)) zero_norm(ia, k);
      const double d = std::sqrt(self);
      basfix.rcoef(k, ia) = basfix.rcoef(k, ia) / d;
      atprim.coef(k, ia) = atprim.coef(k, ia) / d;
    }
  }

  // Norm of every true function as the weighted sum of its pieces.
  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    atom_overlap(ia, s);
    const int f0 = atfunc.nast(ia - 1);
    const int n = atshell.naf(ia);
    for (int i = 1; i <= n; ++i) {
      const int fi = f0 + i;
      const int t = std::abs(ndc(fi));
      for (int j = 1; j <= n; ++j) {
        const int fj = f0 + j;
        if (std::abs(ndc(fj)) == t) s2[std::size_t(t)] += S(i, j) * dcn(fi) * dcn(fj);
      }
    }
  }
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const int fh = atprim.nfsh(k, ia);
      for (int m = 1; m <= shtab.ncart(atprim.lash(k, ia)); ++m) {
        const int t = std::abs(ndc(fh + m));
        if (t >= 1 && t <= nfb && !(s2[std::size_t(t)] > 0.0)) zero_norm(ia, k);
      }
    }
  }
  for (int f = 1; f <= nfb; ++f) dcn(f) = dcn(f) / std::sqrt(s2[std::size_t(std::abs(ndc(f)))]);

  // A true function takes at most three internal functions.
  std::vector<int> count(std::size_t(nfb) + 1, 0);
  for (int f = 1; f <= nfb; ++f) ++count[std::size_t(std::abs(ndc(f)))];
  const int most = nfb > 0 ? *std::max_element(count.begin() + 1, count.end()) : 0;
  if (most > kMaxPieces) {
    GIVEUP();
    fio::lwrite(io, " too many internal contractions");
    fio::lwrite(io, " Max(ndcn) ", most, "    ndcnx ", kMaxPieces);
    SPLAT();
  }
}

void SINTAB(int ia, int ja, int ld, int /*ld2*/, double* s, int natdim, int nprdim, const std::int32_t* nash,
            const std::int32_t* lash, const std::int32_t* nfsh, const double* zash, const double* rcoef,
            const double* xyz) {
  const AtomTables t{natdim, nprdim, nash, lash, nfsh, zash, rcoef, xyz};
  overlap_tables(ia, t, ja, t, ld, s);
}

int atom_function_count(int ia, const AtomTables& t) { return atom_span(ia, t.nprdim, t.nash, t.lash, t.nfsh).count; }

void overlap_tables(int ia, const AtomTables& ta, int ib, const AtomTables& tb, int ld, double* s) {
  if (ta.nash[ia - 1] <= 0 || tb.nash[ib - 1] <= 0) return;
  auto S = [s, ld](int i, int j) -> double& { return s[std::ptrdiff_t(j - 1) * ld + (i - 1)]; };
  const std::ptrdiff_t cola = std::ptrdiff_t(ia - 1) * ta.nprdim;
  const std::ptrdiff_t colb = std::ptrdiff_t(ib - 1) * tb.nprdim;

  const AtomSpan fa = atom_span(ia, ta.nprdim, ta.nash, ta.lash, ta.nfsh);
  const AtomSpan fb = atom_span(ib, tb.nprdim, tb.nash, tb.lash, tb.nfsh);
  for (int j = 1; j <= fb.count; ++j)
    for (int i = 1; i <= fa.count; ++i) S(i, j) = 0.0;

  double a[3], b[3], r[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = ta.xyz[std::ptrdiff_t(c) * ta.natdim + (ia - 1)];
    b[c] = tb.xyz[std::ptrdiff_t(c) * tb.natdim + (ib - 1)];
    r[c] = a[c] - b[c];
  }
  const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];

  // One-dimensional factors I(i, j) per axis for the current primitive pair.
  double s1d[3][kMaxPower + 1][kMaxPower + 1];

  for (int p = 1; p <= ta.nash[ia - 1]; ++p) {
    const double alpha = ta.zash[cola + p - 1];
    const double ca = ta.rcoef[cola + p - 1];
    const int tpa = ta.lash[cola + p - 1];
    const int la = tpa - 1;
    const int na = shtab.ncart(tpa);
    const int rowa = ta.nfsh[cola + p - 1] - fa.first;
    for (int q = 1; q <= tb.nash[ib - 1]; ++q) {
      const double beta = tb.zash[colb + q - 1];
      const double cb = tb.rcoef[colb + q - 1];
      const int tpb = tb.lash[colb + q - 1];
      const int lb = tpb - 1;
      const int nb = shtab.ncart(tpb);
      const int colq = tb.nfsh[colb + q - 1] - fb.first;

      const double g = 1.0 / (alpha + beta);
      const double k = ca * cb * mathcon.pi32 * g * std::sqrt(g) * std::exp(-alpha * beta * g * r2);
      // P - A = beta (B - A) / p and P - B = alpha (A - B) / p: exactly 0 on
      // one centre.
      for (int c = 0; c < 3; ++c) {
        const double pa = -beta * g * r[c];
        const double pb = alpha * g * r[c];
        for (int i = 0; i <= la; ++i)
          for (int j = 0; j <= lb; ++j) {
            double v = 0.0;
            CVLPY(i, j, pa, pb, g, v);  // a power above kMaxPower ends the run here
            s1d[c][i][j] = v;
          }
      }
      for (int nu = 1; nu <= nb; ++nu) {
        const int bx = shtab.lx(nu, tpb) - 1, by = shtab.ly(nu, tpb) - 1, bz = shtab.lz(nu, tpb) - 1;
        const double kb = k * shtab.rmfac(nu, tpb);
        for (int mu = 1; mu <= na; ++mu) {
          const int ax = shtab.lx(mu, tpa) - 1, ay = shtab.ly(mu, tpa) - 1, az = shtab.lz(mu, tpa) - 1;
          S(rowa + mu, colq + nu) += kb * shtab.rmfac(mu, tpa) * s1d[0][ax][bx] * s1d[1][ay][by] * s1d[2][az][bz];
        }
      }
    }
  }
}
