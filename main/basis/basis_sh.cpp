// Real solid harmonics of L = 0 to 8 and the AO/SH transformation of every
// shell. The harmonics come from the usual three-term recursion in L as
// polynomials over the 165 Cartesian monomials; each shell's AO-to-SH
// matrix stacks the pure harmonics of L and r^2, r^4, ... times those of
// L - 2, L - 4, ... so that it is square. Normalization uses the closed-form
// one-centre overlap of unit-exponent primitives, the SH-to-AO matrix is the
// transposed inverse, and the sparse LCAO tables list the nonzero terms.
#include "main/basis/basis_sh.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kLd = 45;        // leading dimension of every work matrix
constexpr int kShells = 9;     // s to k
constexpr int kComps = 165;    // Cartesian functions of s to k
constexpr int kStore = 4917;   // places of xrsh, xaosh and xshao
constexpr int kMaxTerms = 15;  // LCAO terms per spherical function
// Magnitude at or below which a coefficient counts as zero in the printouts
// and the LCAO tables.
constexpr double kTiny = 1.0e-10;

using Mat = FArray<double, kLd, kLd>;

int nfn(int l) { return shtab.ncart(l); }
// Cartesian functions of the shells before shell l.
int nbefore(int l) { return shtab.ncum(l - 1); }

// The m of column j (1 to 2L+1) of the degree-L harmonics: +L, -L, +(L-1),
// -(L-1), ..., +1, -1, 0.
int m_of_column(int L, int j) { return j % 2 == 1 ? (2 * L + 1 - j) / 2 : (j - 2) / 2 - L; }

// Normalization of x^L exp(-r^2).
double gnorm(int L) { return std::pow(2.0, L + 0.75) / std::sqrt(mathcon.pi32 * mathcon.dfac(L)); }

// (2k-1)!! for k >= 0, exact in double for every k used here.
double odd_dfac(int k) {
  double f = 1.0;
  for (int i = 3; i <= 2 * k - 1; i += 2) f *= static_cast<double>(i);
  return f;
}

[[noreturn]] void fatal_int(std::string_view text, int value) {
  GIVEUP();
  fio::lwrite(iout.iout, text, value);
  SPLAT();
}

// Overlap of the monomials of shell l with exponent 1 and coefficient N
// (with their ratios when iscale is 1).
void shell_overlap(int l, int iscale, Mat& s) {
  const int n = nfn(l);
  double zeta[kLd], c[kLd];
  int ifn[kLd];
  const double cn = gnorm(l - 1);
  for (int i = 0; i < n; ++i) {
    zeta[i] = 1.0;
    c[i] = cn;
    ifn[i] = nbefore(l) + i + 1;
  }
  OVLPAT(n, zeta, c, ifn, s.data(), kLd, iscale);
}

// out (ncol x ncol) = x^T a y, with x and y n x ncol and a n x n.
void sandwich(const Mat& x, const Mat& a, const Mat& y, int n, int ncol, Mat& out) {
  Mat ay;
  SGEMM("n", "n", n, ncol, n, 1.0, a.data(), kLd, y.data(), kLd, 0.0, ay.data(), kLd);
  SGEMM("t", "n", ncol, ncol, n, 1.0, x.data(), kLd, ay.data(), kLd, 0.0, out.data(), kLd);
}

// Scales the ncol columns of x (over the monomials of shell l) to unit norm.
void normalize_columns(int l, int ncol, int iscale, Mat& x) {
  const int n = nfn(l);
  Mat s, m;
  shell_overlap(l, iscale, s);
  sandwich(x, s, x, n, ncol, m);
  for (int j = 1; j <= ncol; ++j) {
    const double f = 1.0 / std::sqrt(m(j, j));
    for (int i = 1; i <= n; ++i) x(i, j) *= f;
  }
}

// Debug printouts of SETNRSH and SETNAOSH: the columns, their overlap and
// the matrices of L^2 and L_z between them.
struct CheckTitles {
  Text cols, ovl, l2, l2x, lz, lzx;
};

void print_checks(int l, int ncol, int iscale, const Mat& x, const CheckTitles& t) {
  const int n = nfn(l);
  Mat s, m, al2, alz, op;
  shell_overlap(l, iscale, s);
  OUTMAT(t.cols, kLd, n, ncol, x.data());
  sandwich(x, s, x, n, ncol, m);
  OUTMAT(t.ovl, kLd, ncol, ncol, m.data());
  GETL2LZ(l, al2.data(), alz.data(), iscale);
  OUTMAT(t.l2, kLd, n, n, al2.data());
  SGEMM("n", "n", n, n, n, 1.0, s.data(), kLd, al2.data(), kLd, 0.0, op.data(), kLd);
  sandwich(x, op, x, n, ncol, m);
  OUTMAT(t.l2x, kLd, ncol, ncol, m.data());
  OUTMAT(t.lz, kLd, n, n, alz.data());
  SGEMM("n", "n", n, n, n, 1.0, s.data(), kLd, alz.data(), kLd, 0.0, op.data(), kLd);
  sandwich(x, op, x, n, ncol, m);
  OUTMAT(t.lzx, kLd, ncol, ncol, m.data());
}

// Polynomials of degree 0 to 8 as coefficients over the 165 monomials
// (global positions).
using Poly = std::vector<double>;

// dst += f * axis * src (axis 1 x, 2 y, 3 z).
void add_times_axis(Poly& dst, const Poly& src, int axis, double f) {
  for (int p = 1; p <= kComps; ++p) {
    const double v = src[std::size_t(p - 1)];
    if (v == 0.0) continue;
    int e[3] = {shaux.iexpc(p, 1), shaux.iexpc(p, 2), shaux.iexpc(p, 3)};
    ++e[axis - 1];
    dst[std::size_t(shaux.ipos3(e[0], e[1], e[2]) - 1)] += f * v;
  }
}

// dst += f * r^2 * src.
void add_times_r2(Poly& dst, const Poly& src, double f) {
  for (int axis = 1; axis <= 3; ++axis) {
    Poly t(kComps, 0.0);
    add_times_axis(t, src, axis, 1.0);
    add_times_axis(dst, t, axis, f);
  }
}

// The Cartesian monomial of shell l whose exponents are e(3): its position
// within the shell.
int shell_row(int l, const int* e) { return shaux.ipos3(e[0] + 1, e[1] + 1, e[2] + 1) - nbefore(l); }

// TESTAOSH and TESTIAOSH: Z^T S Z of every shell from l = 2 on, Z taken from
// xaosh or rebuilt from the LCAO tables.
void orthonormality_test(int iscale, bool from_lcao) {
  const int io = iout.iout;
  fio::lwrite(io, from_lcao ? " testiaosh " : " testaosh ");
  for (int l = 2; l <= kShells; ++l) {
    const int n = nfn(l);
    fio::lwrite(io, " Check  Z*S*Z = I for L=", l);
    Mat z{}, s, m;
    if (from_lcao) {
      for (int j = 1; j <= n; ++j) {
        const int g = nbefore(l) + j;
        for (int t = 1; t <= shaux.nocb(g); ++t) z(shaux.iocb(t, g), j) = shaux.cocb(t, g);
      }
    } else {
      MATZLM("getaosh", l, z.data());
    }
    shell_overlap(l, iscale, s);
    if (!from_lcao) {
      OUTMAT(" Z        ", kLd, n, n, z.data());
      OUTMAT(" S        ", kLd, n, n, s.data());
    }
    sandwich(z, s, z, n, n, m);
    OUTMAT(" Z-S-Z    ", kLd, n, n, m.data());
    double soa = 0.0;
    for (int j = 1; j <= n; ++j)
      for (int i = j + 1; i <= n; ++i) soa += std::fabs(m(i, j));
    fio::lwrite(io, " SOA off-diag of Z*S*Z ", l, soa);
  }
}

}  // namespace

void GETSHS() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);

  int off = 0;
  for (int l = 1; l <= kShells; ++l) {
    for (int j = 1; j <= 2 * l - 1; ++j) {
      shaux.ioffrsh(j, l) = off;
      off += nfn(l);
    }
  }
  if (off > kStore) fatal_int(" increase xrsh dimension to ", off);
  for (int i = 1; i <= off; ++i) shaux.xrsh(i) = 0.0;

  off = 0;
  for (int l = 1; l <= kShells; ++l) {
    for (int k = 1; k <= nfn(l); ++k) {
      shaux.ioffaosh(k, l) = off;
      off += nfn(l);
    }
  }
  if (off > kStore) fatal_int(" increase xaosh dimension to ", off);
  for (int i = 1; i <= off; ++i) shaux.xaosh(i) = shaux.xshao(i) = 0.0;

  SETURSH();
  SETNRSH();
  SETAOSH();
  SETNAOSH(0);
  SETSHGTO();
  SETSHAO();
  SETIAOSH();

  if (kwopts.ip(247) > 1) {
    TESTAOSH(1);
    TESTIAOSH(1);
  }
  TIME2(t1, t2, "  setlcao ");
}

void SETURSH() {
  // r[L][m + 8]: R(L, m) over all monomials.
  std::vector<std::vector<Poly>> r(kShells, std::vector<Poly>(17, Poly(kComps, 0.0)));
  auto R = [&r](int L, int m) -> Poly& { return r[std::size_t(L)][std::size_t(m + 8)]; };
  auto pos = [](int a, int b, int c) { return std::size_t(shaux.ipos3(a + 1, b + 1, c + 1) - 1); };
  R(0, 0)[pos(0, 0, 0)] = 1.0;
  R(1, 1)[pos(1, 0, 0)] = 1.0;
  R(1, -1)[pos(0, 1, 0)] = 1.0;
  R(1, 0)[pos(0, 0, 1)] = 1.0;
  for (int L = 2; L <= kShells - 1; ++L) {
    const double f = 2.0 * L - 1.0;
    add_times_axis(R(L, L), R(L - 1, L - 1), 1, f);
    add_times_axis(R(L, L), R(L - 1, -(L - 1)), 2, -f);
    add_times_axis(R(L, -L), R(L - 1, -(L - 1)), 1, f);
    add_times_axis(R(L, -L), R(L - 1, L - 1), 2, f);
    for (int m = -(L - 1); m <= L - 1; ++m) {
      const int am = m < 0 ? -m : m;
      const double d = static_cast<double>(L - am);
      Poly& dst = R(L, m);
      add_times_axis(dst, R(L - 1, m), 3, f / d);
      if (am <= L - 2) add_times_r2(dst, R(L - 2, m), -static_cast<double>(L - 1 + am) / d);
    }
  }

  for (int l = 1; l <= kShells; ++l) {
    const int L = l - 1;
    for (int j = 1; j <= 2 * L + 1; ++j) {
      const Poly& p = R(L, m_of_column(L, j));
      for (int i = 1; i <= nfn(l); ++i) shaux.xrsh(shaux.ioffrsh(j, l) + i) = p[std::size_t(nbefore(l) + i - 1)];
    }
  }

  if (kwopts.ip(47) <= 3) return;
  const int io = iout.iout;
  fio::lwrite(io, " Unnormalized Real Spherical Harmonics");
  for (int l = 1; l <= kShells; ++l) {
    const int L = l - 1;
    for (int j = 1; j <= 2 * L + 1; ++j) {
      const int m = m_of_column(L, j);
      fio::lwrite(io, " Unnorm Spherical Harmonics ", L, m);
      fio::Items labels, values;
      for (int i = 1; i <= nfn(l); ++i) {
        const double v = shaux.xrsh(shaux.ioffrsh(j, l) + i);
        if (std::fabs(v) <= kTiny) continue;
        labels.add(shaux.cartlab(nbefore(l) + i));
        values.add(v);
      }
      fio::write(io, "(16(1x,a4))", labels);
      fio::write(io, "(4f19.10)", values);
    }
  }
}

void SETNRSH() {
  static constexpr CheckTitles kTitles{" Xlm      ", " X-S-X    ", " L2---    ",
                                       " X-S-L2-X ", " Lz---    ", " X-S-Lz-X "};
  for (int l = 2; l <= kShells; ++l) {
    Mat x;
    MATXLM("get", l, x.data());
    normalize_columns(l, 2 * l - 1, 0, x);
    MATXLM("put", l, x.data());
    if (kwopts.ip(47) > 6) print_checks(l, 2 * l - 1, 0, x, kTitles);
  }
}

void SETAOSH() {
  for (int l = 1; l <= kShells; ++l) {
    const int L = l - 1;
    Mat z{};
    int col = 0;
    for (int lp = L; lp >= 0; lp -= 2) {
      const int k = (L - lp) / 2;
      const int sh = lp + 1;
      const int ncol = 2 * lp + 1;
      Mat x;
      MATXLM("get", sh, x.data());
      int nprod = 1;
      for (int i = 0; i < k; ++i) nprod *= 3;
      for (int i = 1; i <= nfn(sh); ++i) {
        const int g = nbefore(sh) + i;
        // Every ordered product of k factors x^2, y^2, z^2: the digits of t
        // in base 3 pick the factors.
        for (int t = 0; t < nprod; ++t) {
          int e[3] = {shaux.iexpc(g, 1) - 1, shaux.iexpc(g, 2) - 1, shaux.iexpc(g, 3) - 1};
          for (int q = 0, u = t; q < k; ++q, u /= 3) e[u % 3] += 2;
          ADDKNM(l, ncol, e, z.at(1, col + 1), x.data(), kLd, i);
        }
      }
      col += ncol;
    }
    if (col != nfn(l)) {
      GIVEUP();
      fio::lwrite(iout.iout, " error in setaosh");
      SPLAT();
    }
    MATZLM("putaosh", l, z.data());
  }
}

void SETNAOSH(int iscale) {
  static constexpr CheckTitles kTitles{" Zlm      ", " Z-S-Z    ", " L2---    ",
                                       " Z-S-L2-Z ", " Lz---    ", " Z-S-Lz-Z "};
  for (int l = 2; l <= kShells; ++l) {
    Mat z;
    MATZLM("getaosh", l, z.data());
    normalize_columns(l, nfn(l), iscale, z);
    MATZLM("putaosh", l, z.data());
    if (kwopts.ip(47) > 6) print_checks(l, nfn(l), iscale, z, kTitles);
  }
}

void SETSHGTO() {
  const int io = iout.iout;
  auto print_all = [] {
    for (int l = 1; l <= kShells; ++l) {
      Mat z;
      MATZLM("getaosh", l, z.data());
      const std::string title = std::string(shlett.shlet(l).view()) + "-aosh";
      OUTSPDF(title, kLd, nbefore(l), nfn(l), nfn(l), z.data());
    }
  };
  if (kwopts.ip(47) > 2) {
    fio::lwrite(io, " Un-Normalized AO to SH");
    print_all();
  }
  for (int l = 1; l <= kShells; ++l) {
    Mat z;
    MATZLM("getaosh", l, z.data());
    for (int i = 1; i <= nfn(l); ++i) {
      const double r = shtab.rmfac(i, l);
      for (int j = 1; j <= nfn(l); ++j) z(i, j) /= r;
    }
    MATZLM("putaosh", l, z.data());
  }
  if (kwopts.ip(47) >= 2) {
    fio::lwrite(io, " Normalized AO to SH");
    print_all();
  }
}

void SETSHAO() {
  const int io = iout.iout;
  const int lvl = kwopts.ip(47);
  if (lvl > 3) fio::lwrite(io, " Normalized SH to AO");
  for (int l = 1; l <= 2; ++l) {
    Mat z;
    MATZLM("getaosh", l, z.data());
    MATZLM("putshao", l, z.data());
    if (lvl > 3) OUTMAT("SH to AO  ", kLd, nfn(l), nfn(l), z.data());
  }
  for (int l = 3; l <= kShells; ++l) {
    const int n = nfn(l);
    if (lvl >= 3) {
      fio::write_record(io, "");
      fio::lwrite(io, " SETSHAO ", l);
    }
    Mat a{}, lu, b{};
    MATZLM("getaosh", l, a.data());
    if (lvl >= 4) OUTMAT("AO to SH  ", kLd, n, n, a.data());
    lu = a;
    for (int i = 1; i <= n; ++i) b(i, i) = 1.0;
    int ipiv[kLd];
    int info = 0;
    SGESV(n, n, lu.data(), kLd, ipiv, b.data(), kLd, info);
    if (info != 0) fatal_int(" setshao: error exit from sgesv ", info);
    if (lvl >= 7) OUTMAT("SH-to-AO  ", kLd, n, n, b.data());
    Mat s;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) s(i, j) = b(j, i);
    MATZLM("putshao", l, s.data());
    if (lvl >= 3) OUTMAT("SH to AO  ", kLd, n, n, s.data());
    if (lvl >= 7) {
      Mat p;
      SGEMM("n", "t", n, n, n, 1.0, a.data(), kLd, s.data(), kLd, 0.0, p.data(), kLd);
      OUTMAT("AOSH*SHAO ", kLd, n, n, p.data());
      SGEMM("t", "n", n, n, n, 1.0, s.data(), kLd, a.data(), kLd, 0.0, p.data(), kLd);
      OUTMAT("AOSH*SHAO ", kLd, n, n, p.data());
    }
  }
}

void SETIAOSH() {
  const int io = iout.iout;
  for (int l = 1; l <= kShells; ++l) {
    Mat z;
    MATZLM("getaosh", l, z.data());
    for (int j = 1; j <= nfn(l); ++j) {
      const int g = nbefore(l) + j;
      int nt = 0;
      for (int i = 1; i <= nfn(l); ++i) {
        if (std::fabs(z(i, j)) <= kTiny) continue;
        if (nt == kMaxTerms) {
          GIVEUP();
          fio::lwrite(io, " Illegal nocb value in setiaosh ");
          SPLAT();
        }
        ++nt;
        shaux.iocb(nt, g) = i;
        shaux.cocb(nt, g) = z(i, j);
      }
      shaux.nocb(g) = nt;
      // Unused term places are cleared, so the tables depend on nothing
      // left from before.
      for (int t = nt + 1; t <= kMaxTerms; ++t) {
        shaux.iocb(t, g) = 0;
        shaux.cocb(t, g) = 0.0;
      }
      if (kwopts.ip(147) > 2) fio::lwrite(io, " setiaosh", g, nt);
    }
  }
}

void ADDKNM(int l, int ncol, const int* iabc, double* t, const double* x, int ldx, int irow) {
  const View2<double> tv(t, kLd, ncol);
  const int row = shell_row(l, iabc);
  for (int k = 1; k <= ncol; ++k) tv(row, k) += x[(irow - 1) + std::size_t(k - 1) * std::size_t(ldx)];
}

void OVLPAT(int n, const double* zeta, const double* c, const int* ifn, double* S, int ldS, int iscale) {
  const View2<double> s(S, ldS, n);
  for (int j = 1; j <= n; ++j) {
    const int gj = ifn[j - 1];
    const int lj = shconst.lpos(gj);
    for (int i = 1; i <= n; ++i) {
      const int gi = ifn[i - 1];
      const int li = shconst.lpos(gi);
      const double p = zeta[i - 1] + zeta[j - 1];
      // fac(k) = (2p)^-(k-1), k = 1 to 9: the largest exponent sum is 16.
      double fac[9];
      fac[0] = 1.0;
      for (int k = 1; k < 9; ++k) fac[k] = fac[k - 1] / (2.0 * p);
      double h[3];
      for (int d = 1; d <= 3; ++d) CVLPAT(shaux.iexpc(gi, d) - 1, shaux.iexpc(gj, d) - 1, fac, h[d - 1]);
      double v = c[i - 1] * c[j - 1];
      if (iscale == 1) v *= shtab.rmfac(gi - nbefore(li), li) * shtab.rmfac(gj - nbefore(lj), lj);
      s(i, j) = v * mathcon.pi32 / (p * std::sqrt(p)) * h[0] * h[1] * h[2];
    }
  }
}

void GETL2LZ(int l, double* al2, double* alz, int iscale) {
  const int n = nfn(l);
  // The three components over the monomials: column k holds the operator
  // applied to monomial k.
  Mat lc[3];
  for (Mat& m : lc)
    for (double& v : m) v = 0.0;
  auto add = [l, n](Mat& m, int col, int ex, int ey, int ez, double f) {
    if (f == 0.0) return;
    const int e[3] = {ex, ey, ez};
    const int row = shell_row(l, e);
    if (row < 1 || row > n) {
      GIVEUP();
      fio::lwrite(iout.iout, " error in getl2lz ");
      SPLAT();
    }
    m(row, col) += f;
  };
  for (int k = 1; k <= n; ++k) {
    const int g = nbefore(l) + k;
    const int a = shaux.iexpc(g, 1) - 1, b = shaux.iexpc(g, 2) - 1, c = shaux.iexpc(g, 3) - 1;
    // L_x = y d/dz - z d/dy, L_y = z d/dx - x d/dz, L_z = x d/dy - y d/dx.
    if (c > 0) add(lc[0], k, a, b + 1, c - 1, c);
    if (b > 0) add(lc[0], k, a, b - 1, c + 1, -b);
    if (a > 0) add(lc[1], k, a - 1, b, c + 1, a);
    if (c > 0) add(lc[1], k, a + 1, b, c - 1, -c);
    if (b > 0) add(lc[2], k, a + 1, b - 1, c, b);
    if (a > 0) add(lc[2], k, a - 1, b + 1, c, -a);
  }
  // The real operators above are the angular momenta without their factor
  // -i, so their squares carry a minus sign: L^2 = -(Lx^2 + Ly^2 + Lz^2)
  // with the real Lx, Ly, Lz, whose eigenvalue on a harmonic of degree L is
  // L(L+1).
  Mat sq{};
  for (const Mat& m : lc) SGEMM("n", "n", n, n, n, -1.0, m.data(), kLd, m.data(), kLd, 1.0, sq.data(), kLd);
  const View2<double> o2(al2, kLd, n), oz(alz, kLd, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      // Over monomials with their ratios r: element (i, j) * r(j) / r(i).
      const double f = iscale == 1 ? shtab.rmfac(j, l) / shtab.rmfac(i, l) : 1.0;
      o2(i, j) = sq(i, j) * f;
      oz(i, j) = lc[2](i, j) * f;
    }
  }
}

void CVLPAT(int i, int j, const double* fac, double& s) {
  const int n = i + j;
  if (n % 2 != 0) {
    s = 0.0;
    return;
  }
  s = odd_dfac(n / 2) * fac[n / 2];
}

void TESTAOSH(int iscale) { orthonormality_test(iscale, false); }

void TESTIAOSH(int iscale) { orthonormality_test(iscale, true); }
