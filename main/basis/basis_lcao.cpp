// The stored conventions of the spherical d, f and g functions and the
// axis-tuple tables of the Cartesian functions of s to g.
//
// Each convention is a table of integer polynomials over the Cartesian
// monomials of the 35 functions of the s to g shells. SETLCAO loads one into
// entries 1 to 35 of the LCAO tables, normalizes it, inverts the 35 x 35
// AO-to-SH matrix and writes the d, f and g blocks of xaosh and xshao; the h
// to k shells keep the solid-harmonic tables of GETSHS.
#include "main/basis/basis_lcao.hpp"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "main/basis/basis_sh.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/win32/fio.hpp"

namespace {

// The 35 functions of the s to g shells, in both numberings.
constexpr int kNfun = 35;
// Leading dimension of the 35 x 35 matrices.
constexpr int kLd = kNfun;
// Leading dimension of the shell matrices of MATZLM.
constexpr int kLd45 = 45;
// Terms of one spherical function at most (the width of cocb and iocb).
constexpr int kMaxTerms = 15;
// Shell indices of d, f and g.
constexpr int kShellD = 3;
constexpr int kShellG = 5;
// Axis tuples one Cartesian function may have (the width of iperm).
constexpr int kMaxPerm = 12;

// One term of a stored function: integer coefficient times the Cartesian
// monomial x^a y^b z^c named by its code 100 a + 10 b + c.
struct Term {
  int coef;
  int code;
};

// A stored convention: the term counts of the 35 functions and their terms,
// function after function, each in its listed order.
struct Convention {
  const int* count;
  const Term* terms;
};

// Current convention.
constexpr int kNewCount[kNfun] = {1, 1, 1, 1, 2, 1, 3, 1, 1, 3, 2, 2, 2, 1, 3, 3, 3, 3,
                                  3, 3, 3, 2, 2, 2, 4, 3, 3, 3, 6, 4, 3, 3, 3, 6, 6};
constexpr Term kNewTerms[] = {
    // s, p
    {1, 0}, {1, 100}, {1, 10}, {1, 1},
    // d
    {1, 200}, {-1, 20},
    {1, 101},
    {-1, 200}, {-1, 20}, {2, 2},
    {1, 11},
    {1, 110},
    {1, 200}, {1, 20}, {1, 2},
    // f
    {1, 300}, {-3, 120},
    {1, 30}, {-3, 210},
    {1, 201}, {-1, 21},
    {1, 111},
    {-1, 300}, {-1, 120}, {4, 102},
    {-1, 30}, {-1, 210}, {4, 12},
    {2, 3}, {-3, 201}, {-3, 21},
    {1, 300}, {1, 120}, {1, 102},
    {1, 30}, {1, 210}, {1, 12},
    {1, 3}, {1, 201}, {1, 21},
    // g
    {1, 40}, {-6, 220}, {1, 400},
    {1, 130}, {-1, 310},
    {3, 121}, {-1, 301},
    {1, 31}, {-3, 211},
    {6, 22}, {-1, 40}, {-6, 202}, {1, 400},
    {6, 112}, {-1, 130}, {-1, 310},
    {4, 103}, {-3, 121}, {-3, 301},
    {4, 13}, {-3, 31}, {-3, 211},
    {8, 4}, {-24, 22}, {3, 40}, {-24, 202}, {6, 220}, {3, 400},
    {1, 22}, {1, 40}, {-1, 202}, {-1, 400},
    {1, 112}, {1, 130}, {1, 310},
    {1, 103}, {1, 121}, {1, 301},
    {1, 13}, {1, 31}, {1, 211},
    {2, 4}, {1, 22}, {-1, 40}, {1, 202}, {-2, 220}, {-1, 400},
    {1, 4}, {2, 22}, {1, 40}, {2, 202}, {2, 220}, {1, 400},
};

// Older convention.
constexpr int kOldCount[kNfun] = {1, 1, 1, 1, 2, 1, 3, 1, 1, 3, 1, 2, 2, 2, 3, 3, 3, 3,
                                  3, 3, 2, 2, 2, 6, 4, 6, 3, 3, 3, 6, 4, 3, 3, 3, 6};
constexpr Term kOldTerms[] = {
    // s, p
    {1, 0}, {1, 100}, {1, 10}, {1, 1},
    // d
    {1, 200}, {-1, 20},
    {1, 101},
    {-1, 200}, {-1, 20}, {2, 2},
    {1, 11},
    {1, 110},
    {1, 200}, {1, 20}, {1, 2},
    // f
    {1, 111},
    {1, 120}, {-1, 102},
    {1, 210}, {-1, 12},
    {1, 201}, {-1, 21},
    {2, 300}, {-3, 120}, {-3, 102},
    {2, 30}, {-3, 210}, {-3, 12},
    {2, 3}, {-3, 201}, {-3, 21},
    {1, 300}, {1, 120}, {1, 102},
    {1, 30}, {1, 210}, {1, 12},
    {1, 3}, {1, 201}, {1, 21},
    // g
    {1, 301}, {-1, 103},
    {1, 31}, {-1, 13},
    {1, 130}, {-1, 310},
    {12, 220}, {-6, 202}, {-6, 22}, {2, 4}, {-1, 400}, {-1, 40},
    {6, 202}, {-6, 22}, {-1, 400}, {1, 40},
    {1, 400}, {1, 40}, {1, 4}, {-3, 220}, {-3, 202}, {-3, 22},
    {6, 211}, {-1, 31}, {-1, 13},
    {6, 121}, {-1, 301}, {-1, 103},
    {6, 112}, {-1, 310}, {-1, 130},
    {-2, 220}, {1, 202}, {1, 22}, {2, 4}, {-1, 400}, {-1, 40},
    {1, 202}, {-1, 22}, {1, 400}, {-1, 40},
    {1, 211}, {1, 31}, {1, 13},
    {1, 121}, {1, 301}, {1, 103},
    {1, 112}, {1, 310}, {1, 130},
    {1, 400}, {1, 40}, {1, 4}, {2, 220}, {2, 202}, {2, 22},
};

constexpr int total(const int* count) {
  int n = 0;
  for (int j = 0; j < kNfun; ++j) n += count[j];
  return n;
}
static_assert(total(kNewCount) == 93 && std::size(kNewTerms) == 93, "current convention: 93 terms");
static_assert(total(kOldCount) == 96 && std::size(kOldTerms) == 96, "older convention: 96 terms");
constexpr bool fits(const int* count) {
  for (int j = 0; j < kNfun; ++j)
    if (count[j] > kMaxTerms) return false;
  return true;
}
static_assert(fits(kNewCount) && fits(kOldCount), "at most 15 terms per function");

constexpr Convention kCurrent{kNewCount, kNewTerms};
constexpr Convention kOlder{kOldCount, kOldTerms};

// Element (i, j), 1-based, of a column-major matrix of leading dimension ld.
inline double& at(std::vector<double>& a, int ld, int i, int j) {
  return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}
inline double at(const double* a, int ld, int i, int j) {
  return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}

// Shell index of a global Cartesian function, and the functions before it.
int shell_of(int i) { return shconst.lpos(i); }
int before(int l) { return shtab.ncum(l - 1); }

// rmfac of a global Cartesian function.
double rmfac_of(int i) {
  const int l = shell_of(i);
  return shtab.rmfac(i - before(l), l);
}

// Exponent code 100 a + 10 b + c of a global Cartesian function.
int code_of(int i) {
  return 100 * (shaux.iexpc(i, 1) - 1) + 10 * (shaux.iexpc(i, 2) - 1) + (shaux.iexpc(i, 3) - 1);
}

// The global Cartesian function of s to g with the code, 0 when none has it.
int function_of_code(const int* codes, int code) {
  for (int i = 1; i <= kNfun; ++i) {
    if (codes[i - 1] == code) return i;
  }
  return 0;
}

// Primitive normalization of x^L exp(-r^2) (zeta 1).
double unit_norm(int L) {
  return std::pow(2.0, L + 0.75) / std::sqrt(mathcon.pi32 * mathcon.dfac(L));
}

// The terms of LCAO entry j: a line of their Cartesian labels (iocb as
// global numbers) and a line of their coefficients.
void print_terms(int j) {
  fio::Items labels, values;
  for (int t = 1; t <= shaux.nocb(j); ++t) {
    labels.add(shaux.cartlab(shaux.iocb(t, j)));
    values.add(shaux.cocb(t, j));
  }
  fio::write(iout.iout, "(16(1x,a4))", labels);
  fio::write(iout.iout, "(4f19.10)", values);
}

// Entries 1 to 35 of the LCAO tables from a stored convention, coefficients
// over the normalized Cartesian functions, then normalized.
void load(const Convention& conv) {
  int codes[kNfun];
  for (int i = 1; i <= kNfun; ++i) codes[i - 1] = code_of(i);

  if (kwopts.ip(147) > 3) fio::lwrite(iout.iout, " LCAO to form Spherical Harmonics ");
  const Term* term = conv.terms;
  for (int j = 1; j <= kNfun; ++j) {
    shaux.nocb(j) = conv.count[j - 1];
    for (int t = 1; t <= shaux.nocb(j); ++t, ++term) {
      const int i = function_of_code(codes, term->code);
      if (i == 0) {
        GIVEUP();
        fio::lwrite(iout.iout, " Fatal error in getshnew ");
        fio::lwrite(iout.iout, " Can not find following lmn", term->code);
        SPLAT();
      }
      shaux.iocb(t, j) = i;
      shaux.cocb(t, j) = double(term->coef) / rmfac_of(i);
    }
  }
  if (kwopts.ip(147) > 3) {
    for (int j = 1; j <= kNfun; ++j) {
      fio::lwrite(iout.iout, " LCAO number", j);
      print_terms(j);
    }
  }
  NRMSH();
}

// c (n x n, leading dimension 45) = a * b, a and b of leading dimension 35.
void product(int n, const double* a, const double* b, double* c) {
  SGEMM("n", "n", n, n, n, 1.0, a, kLd, b, kLd, 0.0, c, kLd45);
}

}  // namespace

void GETSHNEW() { load(kCurrent); }

void GETSHOLD() { load(kOlder); }

void NRMSH() {
  // The 35 Cartesian functions as unit-exponent primitives, with their
  // ratios: every one has unit norm.
  std::vector<double> zeta(kNfun, 1.0), c(kNfun);
  std::vector<int> ifn(kNfun);
  for (int i = 1; i <= kNfun; ++i) {
    c[std::size_t(i - 1)] = unit_norm(shell_of(i) - 1);
    ifn[std::size_t(i - 1)] = i;
  }
  std::vector<double> s(std::size_t(kLd) * kLd, 0.0);
  OVLPAT(kNfun, zeta.data(), c.data(), ifn.data(), s.data(), kLd, 1);

  for (int j = 1; j <= kNfun; ++j) {
    double n2 = 0.0;
    for (int t = 1; t <= shaux.nocb(j); ++t) {
      for (int u = 1; u <= shaux.nocb(j); ++u) {
        n2 += shaux.cocb(t, j) * shaux.cocb(u, j) * at(s, kLd, shaux.iocb(t, j), shaux.iocb(u, j));
      }
    }
    if (!(n2 > 0.0)) {
      GIVEUP();
      fio::lwrite(iout.iout, " null overlap ");
      SPLAT();
    }
    const double scale = 1.0 / std::sqrt(n2);
    for (int t = 1; t <= shaux.nocb(j); ++t) shaux.cocb(t, j) *= scale;
  }

  if (kwopts.ip(147) > 3) {
    // Overlaps of the normalized spherical functions: C^T S C with C the
    // 35 x 35 matrix of the entries (row Cartesian, column spherical).
    std::vector<double> cm(std::size_t(kLd) * kLd, 0.0), sc(cm.size(), 0.0), o(cm.size(), 0.0);
    for (int j = 1; j <= kNfun; ++j) {
      for (int t = 1; t <= shaux.nocb(j); ++t) at(cm, kLd, shaux.iocb(t, j), j) += shaux.cocb(t, j);
    }
    SGEMM("n", "n", kNfun, kNfun, kNfun, 1.0, s.data(), kLd, cm.data(), kLd, 0.0, sc.data(), kLd);
    SGEMM("t", "n", kNfun, kNfun, kNfun, 1.0, cm.data(), kLd, sc.data(), kLd, 0.0, o.data(), kLd);
    fio::lwrite(iout.iout, " Overlap between nomarlized SH");
    OUTMAT("SH overlap", kLd, kNfun, kNfun, o.data());
  }
}

void SETLCAO() {
  if (kwopts.iopt(147) == 1) {
    GETSHNEW();
  } else {
    GETSHOLD();
  }

  // A: row = spherical function, column = Cartesian function (global
  // numbers); the solver overwrites its own copy; b becomes A^-1.
  std::vector<double> a(std::size_t(kLd) * kLd, 0.0);
  for (int j = 1; j <= kNfun; ++j) {
    for (int t = 1; t <= shaux.nocb(j); ++t) at(a, kLd, j, shaux.iocb(t, j)) = shaux.cocb(t, j);
  }
  std::vector<double> work = a, b(a.size(), 0.0);
  for (int i = 1; i <= kNfun; ++i) at(b, kLd, i, i) = 1.0;
  if (kwopts.ip(147) > 5) OUTMAT("AO to SH  ", kLd, kNfun, kNfun, a.data());

  std::vector<int> ipiv(kNfun);
  int info = 0;
  SGESV(kNfun, kNfun, work.data(), kLd, ipiv.data(), b.data(), kLd, info);
  if (info != 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " error exit from sgesv ", info);
    SPLAT();
  }
  if (kwopts.ip(147) > 5) OUTMAT("SH to AO  ", kLd, kNfun, kNfun, b.data());

  // The diagonal blocks of d, f and g.
  static constexpr std::string_view kAoSh[3] = {"AO to SH:D", "AO to SH:F", "AO to SH:G"};
  static constexpr std::string_view kShAo[3] = {"SH to AO:D", "SH to AO:F", "SH to AO:G"};
  std::vector<double> prod(std::size_t(kLd45) * kLd45, 0.0);
  for (int l = kShellD; l <= kShellG; ++l) {
    const int n = shtab.ncart(l);
    const std::size_t off = std::size_t(before(l)) * (kLd + 1);
    const double* ab = a.data() + off;
    const double* bb = b.data() + off;
    if (kwopts.ip(147) > 4) {
      OUTMAT(kAoSh[l - kShellD], kLd, n, n, ab);
      OUTMAT(kShAo[l - kShellD], kLd, n, n, bb);
    }
    if (kwopts.ip(147) > 6) {
      product(n, ab, bb, prod.data());
      OUTMAT("AOSH*SHAO ", kLd45, n, n, prod.data());
      product(n, bb, ab, prod.data());
      OUTMAT("SHAO*AOSH ", kLd45, n, n, prod.data());
    }
  }

  // The final entries; iocb from global numbers to positions in the shell.
  for (int j = 1; j <= kNfun; ++j) {
    if (kwopts.ip(147) > 1) {
      fio::lwrite(iout.iout, " Final Spherical Harmonics LCAO ", j);
      print_terms(j);
    }
    for (int t = 1; t <= shaux.nocb(j); ++t) shaux.iocb(t, j) -= before(shell_of(shaux.iocb(t, j)));
  }

  OLDSHAO(a.data(), b.data());

  if (kwopts.ip(247) > 1) TESTIAOSH(1);
}

void OLDSHAO(const double* a, const double* ainv) {
  std::vector<double> z(std::size_t(kLd45) * kLd45, 0.0), w(z.size(), 0.0);
  for (int l = kShellD; l <= kShellG; ++l) {
    const int n = shtab.ncart(l);
    const int o = before(l);
    for (int k = 1; k <= n; ++k) {
      for (int i = 1; i <= n; ++i) {
        // xaosh: row k Cartesian, column i spherical = A(i, k).
        at(z, kLd45, k, i) = at(a, kLd, o + i, o + k);
        // xshao: row Cartesian, column spherical, as A^-1.
        at(w, kLd45, i, k) = at(ainv, kLd, o + i, o + k);
      }
    }
    MATZLM("putaosh", l, z.data());
    MATZLM("putshao", l, w.data());
  }
}

void SETPERM() {
  // Axis tuples of length 2, 3 and 4: tuple d (0-based within its length)
  // has axis 1 + (k-th base-3 digit of d) at position k.
  int tuple = 0;
  for (int n = 2; n <= 4; ++n) {
    int count = 1;
    for (int k = 1; k <= n; ++k) count *= 3;
    for (int d = 0; d < count; ++d) {
      ++tuple;
      int rest = d;
      for (int k = 1; k <= 4; ++k) {
        if (k <= n) {
          shaux.ipath(tuple, k) = rest % 3 + 1;
          rest /= 3;
        } else {
          shaux.ipath(tuple, k) = 0;
        }
      }
    }
  }
  const int ntuple = tuple;

  int codes[kNfun];
  for (int i = 1; i <= kNfun; ++i) {
    shaux.nperm(i) = 0;
    codes[i - 1] = code_of(i);
  }

  static constexpr int kAxisCode[3] = {100, 10, 1};
  for (int p = 1; p <= ntuple; ++p) {
    int code = 0;
    for (int k = 1; k <= 4; ++k) {
      const int axis = shaux.ipath(p, k);
      if (axis > 0) code += kAxisCode[axis - 1];
    }
    const int i = function_of_code(codes, code);
    if (i == 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " Can not find ang mom in setperm");
      fio::lwrite(iout.iout, " junk = ", code);
      SPLAT();
    }
    ++shaux.nperm(i);
    if (shaux.nperm(i) > kMaxPerm) {
      GIVEUP();
      fio::lwrite(iout.iout, " nperm(lao) too large ", i);
      SPLAT();
    }
    shaux.iperm(i, shaux.nperm(i)) = p;
  }
}
