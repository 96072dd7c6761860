// Rotation matrices of Cartesian shells, shell compaction of index arrays and
// matrices, and the grid-weight damping.
#include "main/numerics/shellrot.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/vecutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Highest shell type of the component tables.
constexpr int kMaxType = 17;
// Highest shell type of the LCAO tables and the largest shell they hold.
constexpr int kMaxLcaoType = 9;
constexpr int kMaxLcaoComp = 45;
// Terms per function in the LCAO tables.
// Lines the compaction scratch of MSTAR and TMSTAR was sized for: one per
// basis function.
constexpr int kMaxLines = plimit::nfmx;

// Highest shell type whose expansion terms are kept between calls (28
// components of 729 terms for type 7; the g shell has 15 of 81).
constexpr int kMaxTermType = 7;

// The expansion of every component of shell type l, which does not depend
// on the rotation: for component i (table order) its 3^L terms in the order
// of their base-3 term numbers, each the target component t and the offsets
// (q - 1) + 3 (c - 1) in rot of its L factors rot(q, c). The exponents it
// was built from are kept, so that a changed shell table builds it again.
struct LrotTerms {
  std::vector<int> lx, ly, lz;
  std::vector<int> target;  // nf x 3^L
  std::vector<int> factor;  // nf x 3^L x L
};

const LrotTerms& lrot_terms(int l) {
  static std::array<LrotTerms, kMaxTermType + 1> cache;
  LrotTerms& c = cache[static_cast<std::size_t>(l)];
  const int nf = shtab.ncart(l);
  bool same = static_cast<int>(c.lx.size()) == nf;
  for (int t = 1; t <= nf && same; ++t) {
    const std::size_t u = static_cast<std::size_t>(t - 1);
    same = c.lx[u] == shtab.lx(t, l) && c.ly[u] == shtab.ly(t, l) && c.lz[u] == shtab.lz(t, l);
  }
  if (same) return c;
  c = LrotTerms{};
  const int L = l - 1;
  std::vector<int> place(static_cast<std::size_t>((L + 1) * (L + 1)), 0);
  for (int t = 1; t <= nf; ++t) {
    c.lx.push_back(shtab.lx(t, l));
    c.ly.push_back(shtab.ly(t, l));
    c.lz.push_back(shtab.lz(t, l));
    place[static_cast<std::size_t>((shtab.lx(t, l) - 1) * (L + 1) + shtab.ly(t, l) - 1)] = t;
  }
  int nterm = 1;
  for (int m = 0; m < L; ++m) nterm *= 3;
  std::vector<int> j(static_cast<std::size_t>(L));
  for (int i = 1; i <= nf; ++i) {
    int p = 0;
    for (int r = 1; r < shtab.lx(i, l); ++r) j[static_cast<std::size_t>(p++)] = 1;
    for (int r = 1; r < shtab.ly(i, l); ++r) j[static_cast<std::size_t>(p++)] = 2;
    for (int r = 1; r < shtab.lz(i, l); ++r) j[static_cast<std::size_t>(p++)] = 3;
    for (int term = 0; term < nterm; ++term) {
      int rest = term;
      int cnt[4] = {0, 0, 0, 0};
      for (int m = 0; m < L; ++m) {
        const int k = rest % 3 + 1;
        rest /= 3;
        ++cnt[k];
        c.factor.push_back((j[static_cast<std::size_t>(m)] - 1) + 3 * (k - 1));
      }
      c.target.push_back(place[static_cast<std::size_t>(cnt[1] * (L + 1) + cnt[2])]);
    }
  }
  return c;
}

// Builds the rotation of shell type l; `transposed` stores a(t, i) in place
// of a(i, t). Each product runs over the factors of its term in order and
// each element sums its terms in term order, from the kept expansion up to
// type 7 and from the term numbers themselves above it.
void build_lrot(const double* rot, double* a, int lda, int l, int iprint, bool transposed) {
  if (l < 1 || l > kMaxType) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal shell type in getlrot ", l);
    SPLAT();
  }
  const int nf = shtab.ncart(l);
  if (lda < nf) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal call to getlrot ", nf, lda);
    SPLAT();
  }
  const std::size_t ld = static_cast<std::size_t>(lda);
  auto A = [a, ld](int i, int j) -> double& { return a[(i - 1) + (j - 1) * ld]; };
  auto R = [rot](int q, int c) { return rot[(q - 1) + (c - 1) * 3]; };

  if (l == 1) {
    A(1, 1) = 1.0;
  } else if (l == 2) {
    for (int k = 1; k <= 3; ++k) {
      for (int j = 1; j <= 3; ++j) A(j, k) = R(j, k);
    }
  } else if (l <= kMaxTermType) {
    VZERO(a, lda * lda);
    const LrotTerms& terms = lrot_terms(l);
    const int L = l - 1;
    const int nterm = static_cast<int>(terms.target.size()) / nf;
    const int* tgt = terms.target.data();
    const int* f = terms.factor.data();
    for (int i = 1; i <= nf; ++i) {
      for (int term = 0; term < nterm; ++term, ++tgt, f += L) {
        double prod = rot[f[0]];
        for (int m = 1; m < L; ++m) prod *= rot[f[m]];
        if (transposed) {
          A(*tgt, i) += prod;
        } else {
          A(i, *tgt) += prod;
        }
      }
    }
  } else {
    VZERO(a, lda * lda);
    const int L = l - 1;
    // Place within the shell of each exponent pair (ex, ey); ez = L - ex - ey.
    std::vector<int> place(static_cast<std::size_t>((L + 1) * (L + 1)), 0);
    for (int t = 1; t <= nf; ++t) {
      place[static_cast<std::size_t>((shtab.lx(t, l) - 1) * (L + 1) + shtab.ly(t, l) - 1)] = t;
    }
    long long nterm = 1;
    for (int m = 0; m < L; ++m) nterm *= 3;
    std::vector<int> j(static_cast<std::size_t>(L));
    std::vector<int> k(static_cast<std::size_t>(L));
    for (int i = 1; i <= nf; ++i) {
      // The monomial of component i as a list of coordinate numbers.
      int p = 0;
      for (int r = 1; r < shtab.lx(i, l); ++r) j[static_cast<std::size_t>(p++)] = 1;
      for (int r = 1; r < shtab.ly(i, l); ++r) j[static_cast<std::size_t>(p++)] = 2;
      for (int r = 1; r < shtab.lz(i, l); ++r) j[static_cast<std::size_t>(p++)] = 3;
      // Every list of coordinates of the expansion: the base-3 digits of the
      // term number, lowest first.
      for (long long term = 0; term < nterm; ++term) {
        long long rest = term;
        int cnt[4] = {0, 0, 0, 0};
        for (int m = 0; m < L; ++m) {
          const int c = static_cast<int>(rest % 3) + 1;
          rest /= 3;
          k[static_cast<std::size_t>(m)] = c;
          ++cnt[c];
        }
        double prod = R(j[0], k[0]);
        for (int m = 1; m < L; ++m) prod *= R(j[static_cast<std::size_t>(m)], k[static_cast<std::size_t>(m)]);
        const int t = place[static_cast<std::size_t>(cnt[1] * (L + 1) + cnt[2])];
        if (transposed) {
          A(t, i) += prod;
        } else {
          A(i, t) += prod;
        }
      }
    }
  }
  if (l >= 3) {
    for (int i = 1; i <= nf; ++i) {
      for (int t = 1; t <= nf; ++t) {
        if (transposed) {
          A(t, i) = A(t, i) * shtab.rmfac(i, l) / shtab.rmfac(t, l);
        } else {
          A(i, t) = A(i, t) * shtab.rmfac(i, l) / shtab.rmfac(t, l);
        }
      }
    }
  }

  if (iprint > 1) {
    fio::lwrite(iout.iout, " transformation for shell ", l);
    std::vector<double> row(static_cast<std::size_t>(nf));
    for (int i = 1; i <= nf; ++i) {
      for (int t = 1; t <= nf; ++t) row[static_cast<std::size_t>(t - 1)] = A(i, t);
      fio::fwrite(iout.iout, "(10f7.4)", std::span<const double>(row));
    }
  }
}

// Input and output counts of one shell in MSTAR and TMSTAR, and its shell
// type in the tables (0 for s and p, which move unchanged).
struct ShellMove {
  int nin = 0;
  int nout = 0;
  int l = 0;
};

ShellMove shell_move(int itype, const char* who) {
  ShellMove s;
  if (itype == 99) return s;
  if (itype >= -1 && itype <= 1) {
    s.nin = s.nout = 1;
  } else if (itype == 2 || itype == -2) {
    s.nin = s.nout = 3;
  } else if (itype <= kMaxLcaoType && itype >= -kMaxLcaoType) {
    s.l = itype > 0 ? itype : -itype;
    s.nin = s.l * (s.l + 1) / 2;
    s.nout = itype > 0 ? s.nin : 2 * s.l - 1;
  } else {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal shell type in ", who, itype);
    SPLAT();
  }
  return s;
}

void check_lines(int m, const char* who) {
  if (m > kMaxLines) {
    GIVEUP();
    fio::lwrite(iout.iout, " Time to redimension temp in ", who);
    fio::lwrite(iout.iout, " Need to have temp() dimension > ", m);
    SPLAT();
  }
}

// New components of one line from its old ones: in(c) is Cartesian
// component c of the shell, out(j) receives function j.
template <class In>
void rebuild(const ShellMove& s, In in, double* out) {
  if (s.l == 0) {
    for (int c = 1; c <= s.nin; ++c) out[c - 1] = in(c);
    return;
  }
  const int base = shtab.ncum(s.l - 1);
  for (int jf = 1; jf <= s.nout; ++jf) {
    const int g = base + jf;
    double v = 0.0;
    for (int k = 1; k <= shaux.nocb(g); ++k) v += shaux.cocb(k, g) * in(shaux.iocb(k, g));
    out[jf - 1] = v;
  }
}

// Number of entries of one shell of code itype.
int shell_count(int itype) {
  if (itype == 99) return 0;
  if (itype >= -1 && itype <= 1) return 1;
  if (itype == 2 || itype == -2) return 3;
  if (itype > 2) return itype * (itype + 1) / 2;
  return -2 * itype - 1;
}

}  // namespace

void GETLROT(const double* rot, double* a, int lda, int l, int iprint) {
  build_lrot(rot, a, lda, l, iprint, false);
}

void GETLROT1(const double* rot, double* a, int lda, int l, int iprint) {
  build_lrot(rot, a, lda, l, iprint, true);
}

void IISTAR(int* ia, int* ib, int /*n*/, int i1, int& nout, int itype) {
  const int cnt = shell_count(itype);
  for (int k = 0; k < cnt; ++k) {
    ia[nout + k] = ia[i1 - 1 + k];
    ib[nout + k] = ib[i1 - 1 + k];
  }
  nout += cnt;
}

void NSTAR(int* ia, int i1, int& nout, int itype) {
  const int cnt = shell_count(itype);
  for (int k = 0; k < cnt; ++k) ia[nout + k] = ia[i1 - 1 + k];
  nout += cnt;
}

void MSTAR(double* a, int lda, int m, int j1, int j2, int ioff, int& iout, int itype) {
  check_lines(m, "mstar");
  const ShellMove s = shell_move(itype, "mstar");
  if (s.nout == 0) return;
  const std::size_t ld = static_cast<std::size_t>(lda);
  std::array<double, kMaxLcaoComp> tmp{};
  for (int j = j1; j <= j2; ++j) {
    double* col = a + static_cast<std::size_t>(j - 1) * ld;
    rebuild(s, [col, ioff](int c) { return col[ioff + c - 1]; }, tmp.data());
    for (int c = 1; c <= s.nout; ++c) col[iout + c - 1] = tmp[static_cast<std::size_t>(c - 1)];
  }
  iout += s.nout;
}

void TMSTAR(double* a, int lda, int m, int j1, int j2, int ioff, int& iout, int itype) {
  check_lines(m, "tmstar");
  const ShellMove s = shell_move(itype, "tmstar");
  if (s.nout == 0) return;
  const std::size_t ld = static_cast<std::size_t>(lda);
  std::array<double, kMaxLcaoComp> tmp{};
  for (int j = j1; j <= j2; ++j) {
    double* row = a + (j - 1);
    rebuild(s, [row, ld, ioff](int c) { return row[static_cast<std::size_t>(ioff + c - 1) * ld]; },
            tmp.data());
    for (int c = 1; c <= s.nout; ++c) {
      row[static_cast<std::size_t>(iout + c - 1) * ld] = tmp[static_cast<std::size_t>(c - 1)];
    }
  }
  iout += s.nout;
}

void FIXWGT(double* p, int ld, int npts, double& wmax, int iatom, double alpha) {
  wmax = 0.0;
  const std::size_t l = static_cast<std::size_t>(ld);
  for (int i = 1; i <= npts; ++i) {
    double r2 = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double d = p[(i - 1) + (c - 1) * l] - atomtab.xyz(iatom, c);
      r2 += d * d;
    }
    double& w = p[(i - 1) + 3 * l];
    w *= std::exp(-alpha * r2);
    if (i == 1 || w > wmax) wmax = w;
  }
}
