// The eigen step on synthetic Fock matrices in a small matrix store: Fock
// matrices built as Q diag(d) Q^T from a known orthogonal Q, so that the
// eigenpairs are known in closed form; the level shift checked on the
// eigenvalues of exact previous orbitals; the dropped-function, DIIS and
// averaging switches; the Lanczos road against LAPACK; the species-keeping
// road and its fatal lines; the copy to matrix 3104 and the debug prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

std::size_t ix(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }


// Q diag(d) Q^T.
Mat spectral(const Mat& q, const std::vector<double>& d) {
  const int n = static_cast<int>(d.size());
  Mat f(std::size_t(n) * n, 0.0);
  for (int k = 1; k <= n; ++k)
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) f[ix(i, j, n)] += q[ix(i, k, n)] * d[k - 1] * q[ix(j, k, n)];
  for (int j = 1; j <= n; ++j)  // exactly symmetric
    for (int i = j + 1; i <= n; ++i) f[ix(j, i, n)] = f[ix(i, j, n)];
  return f;
}

// a (n x n) times the first m columns of b (n x m).
Mat product(const Mat& a, const Mat& b, int n, int m) {
  Mat c(std::size_t(n) * m, 0.0);
  for (int j = 1; j <= m; ++j)
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i) c[ix(i, j, n)] += a[ix(i, k, n)] * b[ix(k, j, n)];
  return c;
}

// The columns of q in ascending order of d, and d sorted.
void sort_pairs(Mat& q, std::vector<double>& d) {
  const int n = static_cast<int>(d.size());
  std::vector<int> p(n);
  std::iota(p.begin(), p.end(), 0);
  std::sort(p.begin(), p.end(), [&](int a, int b) { return d[a] < d[b]; });
  Mat q2(q.size());
  std::vector<double> d2(n);
  for (int k = 0; k < n; ++k) {
    d2[k] = d[p[k]];
    std::copy_n(&q[std::size_t(p[k]) * n], n, &q2[std::size_t(k) * n]);
  }
  q = q2;
  d = d2;
}

// Eigenvalues (ascending) and eigenvectors of a symmetric matrix by LAPACK.
void lapack_eigen(Mat a, int n, Mat& vec, std::vector<double>& val) {
  val.assign(n, 0.0);
  std::vector<double> work(std::size_t(10) * n);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, val.data(), work.data(), static_cast<int>(work.size()), info);
  ASSERT_EQ(info, 0);
  vec = a;
}

// The sign a vector gets from the two phase rules.
int first_sign(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(v[i]) > 1e-6) return v[i] > 0 ? 1 : -1;
  return 1;
}
int largest_sign(const double* v, int n) {
  int b = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(v[i]) > std::fabs(v[b])) b = i;
  return v[b] > 0 ? 1 : -1;
}

// Largest difference of column j of a (n rows) from sign * column k of b.
double column_diff(const Mat& a, int j, const Mat& b, int k, int n, double sign) {
  double d = 0.0;
  for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(a[ix(i, j, n)] - sign * b[ix(i, k, n)]));
  return d;
}

std::string f12_6(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.6f", x);
  return buf;
}

int count_lines(const Lines& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class Eig : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    set_store_options();
    kw147 = kw147_blk{};
    orbcnt = orbcnt_blk{};
    orbsym = orbsym_blk{};
    reptab = reptab_blk{};
    symflag = symflag_blk{};
    symgrp = symgrp_blk{};
    occsym = occsym_blk{};
    kw35 = kw35_blk{};
    kw89 = kw89_blk{};
    kw90 = kw90_blk{};
    kw93 = kw93_blk{};
    kw107 = kw107_blk{};
    taskflg = taskflg_blk{};
    scfiter = scfiter_blk{};
    diishist = diishist_blk{};
    scfuse = scfuse_blk{};
    eisrsrun = eisrsrun_blk{};
    enrgs = enrgs_blk{};
    orbeng = orbeng_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    smalltab = smalltab_blk{};
    cuts = cuts_blk{};
    cuts.cut(20) = sp(5e-4);
    cuts.cut(26) = sp(1e-8);
    kw89.iconv = 0;  // no DIIS unless a test asks for it
    kw93.maxdiis = 10;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }

  // A store of the given atoms and strips; one symmetry type; nothing
  // dropped; matrix 1 the identity unless given.
  void setup(const std::vector<int>& naf, int mxstrip, int ncore, int nopen, int nosav) {
    open_store(naf, mxstrip);
    n_ = basdim.nfb;
    molsize.nham = 1;
    orbcnt.ncore = ncore;
    orbcnt.nopen = nopen;
    orbcnt.nocc = ncore + nopen;
    orbcnt.norb = n_;
    orbcnt.nvirt = n_ - orbcnt.nocc;
    orbcnt.nosav = nosav;
    // A closed shell and an open shell of half occupation.
    hamshell.nshl = nopen > 0 ? 2 : 1;
    hamcoef.eff(1) = 1.0;
    hamcoef.eff(2) = 0.5;
    for (int k = 1; k <= orbcnt.nocc; ++k) {
      hamshell.iorbshl(k) = k <= ncore ? 1 : 2;
      orbeng.occ(k) = hamcoef.eff(hamshell.iorbshl(k));
    }
    reptab.nsytyp = 1;
    orbsym.nsosym(1) = n_;
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = 1;
      orbsym.imosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    Mat one(std::size_t(n_) * n_, 0.0);
    for (int i = 1; i <= n_; ++i) one[ix(i, i, n_)] = 1.0;
    put(1, one);
    arrays_ = memtab.numarr;
  }
  void put(int k, const Mat& a, int ncol = -1) {
    int nr = n_, nc = ncol < 0 ? n_ : ncol;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  Mat get(int k, int ncol = -1) {
    if (ncol < 0) ncol = n_;
    Mat a(std::size_t(n_) * ncol);
    RDSTRIP(n_, ncol, k, 0, a.data());
    return a;
  }
  double e(int k) const { return enrgs.eorb(k); }

  int n_ = 0;
  std::int64_t arrays_ = 0;
};

const std::vector<double> kD7 = {0.9, -2.1, 3.0, -0.7, 1.6, -1.3, 0.2};  // unsorted on purpose

// ---------------------------------------------------------------------------
// Diagonalization, phases and the MO coefficients

struct DiagCase {
  const char* name;
  int ncore, nosav, iopt16;
};
void PrintTo(const DiagCase& c, std::ostream* os) { *os << c.name; }

class EigDiag : public Eig, public ::testing::WithParamInterface<DiagCase> {};

TEST_P(EigDiag, EigenvectorsPhasesAndCoefficients) {
  const DiagCase& c = GetParam();
  setup({3, 2, 2}, 3, c.ncore, 0, c.nosav);
  ASSERT_GT(striplay.nstrip, 1);
  kwopts.iopt(16) = c.iopt16;
  Mat q = random_orthogonal(n_, 11);
  std::vector<double> d = kD7;
  const Mat f = spectral(q, d);
  sort_pairs(q, d);
  // The two phase rules disagree on some vector, so the rule used shows.
  int disagree = 0;
  for (int k = 0; k < n_; ++k) disagree += first_sign(&q[std::size_t(k) * n_], n_) != largest_sign(&q[std::size_t(k) * n_], n_);
  ASSERT_GT(disagree, 0);

  const Mat m1 = random_mat(n_, n_, 5);
  put(1, m1);
  put(8, f);
  put(23, random_orthogonal(n_, 3));  // previous orbitals, unrelated
  EIGSOL(1, 0);

  const Mat u = get(23, c.nosav);
  for (int k = 1; k <= n_; ++k) EXPECT_NEAR(e(k), d[k - 1], 1e-12) << k;
  for (int k = 1; k <= c.nosav; ++k) {
    const double* qk = &q[std::size_t(k - 1) * n_];
    const double s = c.iopt16 < 0 ? largest_sign(qk, n_) : first_sign(qk, n_);
    EXPECT_LT(column_diff(u, k, q, k, n_, s), 1e-12) << "MO " << k;
    EXPECT_EQ(orbsym.imosym(k), 1);
  }
  // Matrix 6 = matrix 1 x matrix 23, over the columns the road forms.
  const int ncol6 = orbcnt.nocc < c.nosav ? n_ : orbcnt.nocc;
  const int ncheck = std::min(ncol6, c.nosav);
  const Mat m6 = get(6, ncol6);
  const Mat ref = product(m1, u, n_, ncheck);
  for (int j = 1; j <= ncheck; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_NEAR(m6[ix(i, j, n_)], ref[ix(i, j, n_)], 1e-12) << i << "," << j;
  EXPECT_TRUE(dir_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, EigDiag,
                         ::testing::Values(DiagCase{"InCoreFirstSign", 4, 4, 0},
                                           DiagCase{"InCoreLargestSign", 4, 4, -1},
                                           DiagCase{"StripsFirstSign", 3, 7, 0},
                                           DiagCase{"StripsLargestSign", 3, 7, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Level shift

struct ShiftCase {
  double vshift;
  int iopt128, iter;
  double applied;
};

class EigShift : public Eig, public ::testing::WithParamInterface<ShiftCase> {};

// With the previous orbitals the exact eigenvectors, the shift moves the
// core eigenvalues down by shift/2, the open-shell ones by shift/4 and
// leaves the virtual ones; a zero shift leaves matrix 8 as it was.
TEST_P(EigShift, LowersOccupiedEigenvalues) {
  const ShiftCase& c = GetParam();
  setup({3, 2, 2}, 3, 2, 2, 7);
  kw90.vshift = c.vshift;
  kwopts.iopt(128) = c.iopt128;
  Mat q = random_orthogonal(n_, 21);
  std::vector<double> d = {-5.0, -4.0, -2.0, -1.0, 1.0, 2.0, 3.0};
  const Mat f = spectral(q, d);
  put(8, f);
  put(23, q);
  EIGSOL(c.iter, 0);

  const double s = c.applied;
  const std::vector<double> want = {-5.0 - s / 2, -4.0 - s / 2, -2.0 - s / 4, -1.0 - s / 4, 1.0, 2.0, 3.0};
  for (int k = 1; k <= n_; ++k) EXPECT_NEAR(e(k), want[k - 1], 1e-12) << k;
  const Mat f8 = get(8);
  if (s == 0.0) {
    EXPECT_EQ(f8, f);  // bit for bit
  } else {
    // F - s/4 (P_occ + P_core), formed here from the previous orbitals.
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i <= n_; ++i) {
        double p = 0.0;
        for (int k = 1; k <= 4; ++k) p += q[ix(i, k, n_)] * q[ix(j, k, n_)] * (k <= 2 ? 2.0 : 1.0);
        EXPECT_NEAR(f8[ix(i, j, n_)], f[ix(i, j, n_)] - s / 4 * p, 1e-13);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Iterations, EigShift,
                         ::testing::Values(ShiftCase{0.0, 0, 1, 0.0}, ShiftCase{0.0, 5, 9, 0.0},
                                           ShiftCase{1.0, 0, 9, 1.0}, ShiftCase{1.0, 5, 1, 1.0},
                                           ShiftCase{1.0, 5, 5, 1.0}, ShiftCase{1.0, 5, 6, 0.5},
                                           ShiftCase{0.6, 2, 40, 0.3}));

TEST_F(Eig, LevelShiftLine) {
  setup({3, 2, 2}, 3, 2, 2, 7);
  kw90.vshift = 0.75;
  kwopts.ip(15) = 2;
  Mat q = random_orthogonal(n_, 21);
  put(8, spectral(q, kD7));
  put(23, q);
  EIGSOL(1, 0);
  EXPECT_EQ(dir_.lines(), Lines{" Level shift virtuals by     0.750000"});
}

// ---------------------------------------------------------------------------
// noext: the error entry is stored, but no extrapolation, shift or density
// averaging takes place.

class EigNoext : public Eig, public ::testing::WithParamInterface<int> {};

TEST_P(EigNoext, OnlyTheErrorEntry) {
  const int noext = GetParam();
  setup({3, 2, 2}, 3, 2, 1, 7);
  kw89.iconv = 1;
  kw90.vshift = 0.5;
  kw90.idenavg = 1;  // Hartree-Fock averaging, active in iteration 1
  DIINIT(100.0);
  Mat q1 = random_orthogonal(n_, 31), q2 = random_orthogonal(n_, 32);
  std::vector<double> d1 = kD7, d2 = {0.8, -2.0, 2.9, -0.6, 1.5, -1.2, 0.3};
  const Mat f1 = spectral(q1, d1), f2 = spectral(q2, d2);
  sort_pairs(q1, d1);
  sort_pairs(q2, d2);
  put(23, random_orthogonal(n_, 33));

  put(8, f1);
  EIGSOL(1, noext);
  EXPECT_EQ(diishist.ndiis, 1);
  const Mat u1 = get(23);
  bool eigvecs1 = true;
  for (int k = 1; k <= n_; ++k)
    eigvecs1 = eigvecs1 && (column_diff(u1, k, q1, k, n_, 1.0) < 1e-10 || column_diff(u1, k, q1, k, n_, -1.0) < 1e-10);

  put(8, f2);
  scfiter.diisused = 0;
  EIGSOL(2, noext);
  EXPECT_EQ(diishist.ndiis, 2);
  const Mat f8 = get(8);
  if (noext != 0) {
    EXPECT_TRUE(eigvecs1) << "the orbitals of iteration 1 were averaged";
    EXPECT_EQ(f8, f2) << "matrix 8 was shifted or extrapolated";
    EXPECT_EQ(scfiter.diisused, 0);
    for (int k = 1; k <= n_; ++k) EXPECT_NEAR(e(k), d2[k - 1], 1e-12);
  } else {
    EXPECT_FALSE(eigvecs1) << "no averaging in iteration 1";
    EXPECT_EQ(scfiter.diisused, 1);
    EXPECT_GT(max_diff(f8, f2), 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Switch, EigNoext, ::testing::Values(0, 1));

// ---------------------------------------------------------------------------
// A function dropped by the small-overlap test

TEST_F(Eig, DroppedFunctionGoesLast) {
  setup({3, 2, 2}, 3, 2, 1, 7);
  smalltab.smallv(3) = 1.0e-5;
  // The kept functions 1, 2, 4..7 carry Q6 D6 Q6^T; function 3 couples to
  // all of them.
  const int m = 6;
  Mat q6 = random_orthogonal(m, 41);
  std::vector<double> d6 = {0.4, -1.9, 2.2, -0.8, 1.1, -0.3};
  const Mat f6 = spectral(q6, d6);
  sort_pairs(q6, d6);
  const int keep[6] = {1, 2, 4, 5, 6, 7};
  Mat f(std::size_t(n_) * n_, 0.0);
  for (int a = 1; a <= m; ++a)
    for (int b = 1; b <= m; ++b) f[ix(keep[a - 1], keep[b - 1], n_)] = f6[ix(a, b, m)];
  for (int i = 1; i <= n_; ++i) f[ix(3, i, n_)] = f[ix(i, 3, n_)] = 0.3;
  f[ix(3, 3, n_)] = 0.1;
  put(8, f);
  put(23, random_orthogonal(n_, 3));
  EIGSOL(1, 0);

  EXPECT_EQ(scfuse.iuseo(3), -1);
  for (int k = 1; k <= m; ++k) EXPECT_NEAR(e(k), d6[k - 1], 1e-12) << k;
  EXPECT_EQ(e(7), 20003.0);
  const Mat u = get(23);
  for (int i = 1; i <= n_; ++i) EXPECT_EQ(u[ix(i, 7, n_)], i == 3 ? 1.0 : 0.0) << i;
  for (int k = 1; k <= m; ++k) EXPECT_EQ(u[ix(3, k, n_)], 0.0);
  EXPECT_EQ(orbsym.imosym(7), -1);
  EXPECT_EQ(orbsym.imosym(1), 1);
  // Matrix 8 keeps its diagonal but loses the couplings of function 3.
  const Mat f8 = get(8);
  for (int i = 1; i <= n_; ++i) {
    EXPECT_EQ(f8[ix(3, i, n_)], i == 3 ? 0.1 : 0.0);
    EXPECT_EQ(f8[ix(i, 3, n_)], i == 3 ? 0.1 : 0.0);
  }
}

// ---------------------------------------------------------------------------
// The copy of the cleaned Fock matrix

class EigIcomp : public Eig, public ::testing::WithParamInterface<int> {};

TEST_P(EigIcomp, KeepsMatrixBeforeOverlapCleaning) {
  const int icomp = GetParam();
  {
    setup({3, 2, 2}, 3, 2, 1, 7);
    kw35.icomp = icomp;
    smalltab.smallv(3) = 1.0e-5;
    const Mat f = spectral(random_orthogonal(n_, 51), kD7);
    put(8, f);
    put(23, random_orthogonal(n_, 3));
    EIGSOL(1, 0);
    if (icomp == 0) {
      EXPECT_LT(nxndir.indnxn(3104), 0);
    } else {
      EXPECT_EQ(get(3104), f);
      EXPECT_NE(get(8), f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Switch, EigIcomp, ::testing::Values(0, 1));

// ---------------------------------------------------------------------------
// Lanczos refinement

class EigLanczos : public Eig {
 protected:
  // A Fock matrix with a known spectrum and previous orbitals close to its
  // eigenvectors.
  void prepare(const std::vector<int>& naf, int ncore, unsigned seed) {
    setup(naf, *std::max_element(naf.begin(), naf.end()), ncore, 0, 0);
    orbcnt.nosav = n_;
    molsize.nham = 1;
    kw107.idiag = 6;
    cuts.cut(26) = 1e-20;
    d_.resize(n_);
    for (int k = 0; k < n_; ++k) d_[k] = -3.0 + 0.7 * k + 0.05 * std::sin(k);
    q_ = random_orthogonal(n_, seed);
    f_ = spectral(q_, d_);
    // The start: the eigenvectors mixed a little, orthonormalized.
    Mat s = q_;
    const Mat r = random_mat(n_, n_, seed + 1);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += 0.05 * r[i];
    for (int j = 1; j <= n_; ++j) {
      for (int k = 1; k < j; ++k) {
        double p = 0.0;
        for (int i = 1; i <= n_; ++i) p += s[ix(i, k, n_)] * s[ix(i, j, n_)];
        for (int i = 1; i <= n_; ++i) s[ix(i, j, n_)] -= p * s[ix(i, k, n_)];
      }
      double nrm = 0.0;
      for (int i = 1; i <= n_; ++i) nrm += s[ix(i, j, n_)] * s[ix(i, j, n_)];
      for (int i = 1; i <= n_; ++i) s[ix(i, j, n_)] /= std::sqrt(nrm);
    }
    put(8, f_);
    put(23, s);
    lapack_eigen(f_, n_, vec_, val_);
  }
  void expect_refined(int nlanc, double tol) {
    const Mat u = get(23);
    for (int k = 1; k <= nlanc; ++k) {
      EXPECT_NEAR(e(k), val_[k - 1], tol) << k;
      const double* vk = &vec_[std::size_t(k - 1) * n_];
      EXPECT_LT(column_diff(u, k, vec_, k, n_, first_sign(vk, n_)), std::sqrt(tol)) << "MO " << k;
    }
    for (int k = nlanc + 1; k <= n_; ++k) {
      EXPECT_EQ(e(k), double(k)) << k;
      for (int i = 1; i <= n_; ++i) EXPECT_EQ(u[ix(i, k, n_)], 0.0) << i << "," << k;
    }
    const Mat m6 = get(6);
    for (int k = nlanc + 1; k <= n_; ++k)
      for (int i = 1; i <= n_; ++i) EXPECT_EQ(m6[ix(i, k, n_)], 0.0);
  }
  std::vector<double> d_, val_;
  Mat q_, f_, vec_;
};

TEST_F(EigLanczos, RefinesTheLowestAndEmptiesTheRest) {
  prepare({4, 4, 4}, 3, 61);
  kwopts.iopt(146) = 1;  // nlanc = 4
  kwopts.ip(147) = 2;
  EIGSOL(1, 0);
  expect_refined(4, 1e-12);
  const Lines out = dir_.lines();
  EXPECT_EQ(count_lines(out, " nlanc,nosav,norb,nfb:           4          12          12          12"), 1);
  EXPECT_EQ(count_lines(out, "  number of bad eigenvectors in svleig            0"), 1);
  EXPECT_EQ(count_lines(out, "   #    krylov dim.   cycles   error estimate  eigenvalue"), 1);
  EXPECT_EQ(count_lines(out, "  EISRS   : MO -> Symmetry type (initial)"), 1);
}

// Not before iopt(145), not with more than one Hamiltonian, not from iconv
// 3 on: the plain diagonalization gives all eigenvalues.
struct RoadCase {
  int iter, iopt145, nham, iconv, lanczos;
};
class EigLanczosRoad : public EigLanczos, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(EigLanczosRoad, ConditionsOfTheRoad) {
  const RoadCase& c = GetParam();
  {
    prepare({4, 4, 4}, 3, 62);
    kwopts.iopt(145) = c.iopt145;
    molsize.nham = c.nham;
    kw89.iconv = c.iconv;
    EIGSOL(c.iter, 0);
    if (c.lanczos) {
      expect_refined(3, 1e-12);
    } else {
      for (int k = 1; k <= n_; ++k) EXPECT_NEAR(e(k), val_[k - 1], 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EigLanczosRoad,
                         ::testing::Values(RoadCase{1, 0, 1, 0, 1}, RoadCase{2, 2, 1, 0, 0}, RoadCase{3, 2, 1, 2, 1},
                                           RoadCase{1, 0, 2, 0, 0}, RoadCase{1, 0, 1, 3, 0}));

// Blocks by species: the vectors of each species are refined among
// themselves and the results sorted by eigenvalue.
TEST_F(EigLanczos, BlocksBySpecies) {
  setup({4, 4, 4}, 4, 4, 0, 12);
  kw107.idiag = 5;
  kwopts.iopt(147) = 1;
  cuts.cut(26) = 1e-20;
  // Functions 1..6 of species 1, 7..12 of species 2; F block diagonal.
  reptab.nsytyp = 2;
  orbsym.nsosym(1) = 6;
  orbsym.nsosym(2) = 6;
  for (int i = 1; i <= n_; ++i) orbsym.isosym(i) = i <= 6 ? 1 : 2;
  const std::vector<double> da = {-2.0, -1.1, 0.5, 1.0, 2.0, 3.0}, db = {-1.5, -0.2, 0.8, 1.3, 2.5, 3.5};
  const Mat qa = random_orthogonal(6, 71), qb = random_orthogonal(6, 72);
  const Mat fa = spectral(qa, da), fb = spectral(qb, db);
  Mat f(std::size_t(n_) * n_, 0.0), s(std::size_t(n_) * n_, 0.0);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) {
      f[ix(i, j, n_)] = fa[ix(i, j, 6)];
      f[ix(i + 6, j + 6, n_)] = fb[ix(i, j, 6)];
    }
  // Previous orbitals: exact eigenvectors of each block, interleaved as
  // species 2, 1, 2, 1, ... (the columns' order must not matter).
  // The first four start 0.1 rad away from the two lowest of each species
  // (rotated towards eigenvectors 5 and 6 of the species).
  const double cs = std::cos(0.1), sn = std::sin(0.1);
  for (int k = 1; k <= 6; ++k)
    for (int i = 1; i <= 6; ++i) {
      const double tb = k <= 2 ? cs * qb[ix(i, k, 6)] + sn * qb[ix(i, k + 4, 6)] : qb[ix(i, k, 6)];
      const double ta = k <= 2 ? cs * qa[ix(i, k, 6)] + sn * qa[ix(i, k + 4, 6)] : qa[ix(i, k, 6)];
      s[ix(i + 6, 2 * k - 1, n_)] = tb;
      s[ix(i, 2 * k, n_)] = ta;
    }
  for (int k = 1; k <= n_; ++k) orbsym.imosym(k) = k % 2 == 1 ? 2 : 1;
  put(8, f);
  put(23, s);
  EIGSOL(1, 0);
  // The four vectors: two of each species, the lowest of each.
  const std::vector<double> want = {-2.0, -1.5, -1.1, -0.2};
  const std::vector<int> species = {1, 2, 1, 2};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NEAR(e(k), want[k - 1], 1e-12) << k;
    EXPECT_EQ(orbsym.imosym(k), species[k - 1]) << k;
  }
  for (int k = 5; k <= n_; ++k) EXPECT_EQ(e(k), double(k));
}

TEST_F(EigLanczos, IdiagAbove51IsFatal) {
  prepare({4, 4, 4}, 3, 63);
  kw107.idiag = 52;
  const Lines msg = dir_.fatal_message([] { EIGSOL(1, 0); });
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(msg[0], "  idiag above 51 is not allowed for the Lanczos refinement:          52");
}

// The Lanczos basis of N x (K + 1): K = idiag, or 51 when the Krylov
// dimension may grow. The run is made to use all of it (an error criterion
// no estimate reaches), through the eigen step and through LANCZ with
// arrays of exactly the documented sizes, which the sanitizer build checks.
class EigKrylov : public EigLanczos, public ::testing::WithParamInterface<int> {};

TEST_P(EigKrylov, BasisOfDocumentedSize) {
  const int grow = GetParam();
  {
    prepare({15, 15, 15, 15}, 2, 64);
    kw107.idiag = 30;
    kwopts.iopt(148) = grow;
    cuts.cut(26) = 0.0;
    EIGSOL(1, 0);
    expect_refined(2, 1e-10);

    const int k = grow ? 51 : 30, nlanc = 2;
    Mat v(std::size_t(n_) * n_), u = f_, w1(std::size_t(nlanc) * n_), w2(std::size_t(nlanc) * n_),
        w3(std::size_t(nlanc) * nlanc), w4(std::size_t(n_) * (k + 1));
    put(23, q_);
    std::vector<double> ev(n_, 0.0);
    LANCZ(nlanc, v.data(), u.data(), ev.data(), w1.data(), w2.data(), w3.data(), w4.data());
    for (int j = 1; j <= nlanc; ++j) EXPECT_NEAR(ev[j - 1], val_[j - 1], 1e-10);
    for (int j = nlanc + 1; j <= n_; ++j) EXPECT_EQ(ev[j - 1], double(j));
  }
}

INSTANTIATE_TEST_SUITE_P(Growth, EigKrylov, ::testing::Values(0, 1));

// ---------------------------------------------------------------------------
// Keeping the species of the previous iteration

class EigSym : public Eig {
 protected:
  // Species 1 on functions 1..4, species 2 on 5..7; F with couplings
  // between the species, which the step removes.
  void prepare() {
    setup({3, 2, 2}, 3, 2, 1, 7);
    symflag.isymm = 8;
    kw107.ipopsym = 1;
    reptab.nsytyp = 2;
    orbsym.nsosym(1) = 4;
    orbsym.nsosym(2) = 3;
    for (int i = 1; i <= n_; ++i) orbsym.isosym(i) = i <= 4 ? 1 : 2;
    qa_ = random_orthogonal(4, 81);
    qb_ = random_orthogonal(3, 82);
    const Mat fa = spectral(qa_, da_), fb = spectral(qb_, db_);
    Mat f(std::size_t(n_) * n_, 0.25);
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 4; ++i) f[ix(i, j, n_)] = fa[ix(i, j, 4)];
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) f[ix(i + 4, j + 4, n_)] = fb[ix(i, j, 3)];
    put(8, f);
    put(23, random_orthogonal(n_, 3));
  }
  std::vector<double> da_ = {0.7, -1.4, 2.2, -0.1}, db_ = {1.9, -2.5, 0.3};
  Mat qa_, qb_;
};

TEST_F(EigSym, MosKeepTheirSpecies) {
  prepare();
  const std::vector<int> mosym = {2, 1, 1, 2, 1, 1, 2};
  for (int j = 1; j <= n_; ++j) orbsym.imosym(j) = mosym[j - 1];
  EIGSOL(1, 0);
  // Within each species ascending: species 1 -1.4, -0.1, 0.7, 2.2;
  // species 2 -2.5, 0.3, 1.9.
  const std::vector<double> want = {-2.5, -1.4, -0.1, 0.3, 0.7, 2.2, 1.9};
  for (int j = 1; j <= n_; ++j) {
    EXPECT_NEAR(e(j), want[j - 1], 1e-12) << j;
    EXPECT_EQ(orbsym.imosym(j), mosym[j - 1]) << j;
  }
  const std::vector<int> map = {5, 1, 2, 6, 3, 4, 7};
  for (int j = 1; j <= n_; ++j) EXPECT_EQ(eisrsrun.isomo(j), map[j - 1]) << j;
  const Mat u = get(23);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i)
      if ((i <= 4) != (mosym[j - 1] == 1)) {
        EXPECT_EQ(u[ix(i, j, n_)], 0.0) << i << "," << j;
      }
  const Mat f8 = get(8);
  EXPECT_EQ(f8[ix(1, 5, n_)], 0.0);
  EXPECT_EQ(f8[ix(7, 4, n_)], 0.0);
}

TEST_F(EigSym, UnlabelledFunctionIsFatal) {
  prepare();
  orbsym.isosym(5) = 0;
  const Lines msg = dir_.fatal_message([] { EIGSOL(1, 0); });
  EXPECT_EQ(msg, (Lines{"  EISRS   : SO -> Symmetry type ", "   isosy(i)=0 for  i=           5",
                        "    1    1    1    1    0    2    2"}));
}

// An MO of a species with no free function left: the map has a hole, and
// the reordering refuses it.
TEST_F(EigSym, SpeciesWithoutFreeFunctionStopsTheReordering) {
  prepare();
  const std::vector<int> mosym = {2, 2, 2, 2, 1, 1, 1};
  for (int j = 1; j <= n_; ++j) orbsym.imosym(j) = mosym[j - 1];
  const Lines msg = dir_.fatal_message([] { EIGSOL(1, 0); });
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(msg[0], "  bad index array in sortmatj            4           0");
}

// ---------------------------------------------------------------------------
// Prints

TEST_F(Eig, GapLine) {
  setup({3, 2, 2}, 3, 2, 1, 7);
  kwopts.ip(68) = 2;
  Mat q = random_orthogonal(n_, 91);
  std::vector<double> d = kD7;
  put(8, spectral(q, d));
  put(23, q);
  EIGSOL(1, 0);
  std::sort(d.begin(), d.end());
  std::string row1, row2;
  for (int k = 0; k < 6; ++k) row1 += f12_6(d[k]);
  row2 = f12_6(d[6]);
  const Lines want = {"  EISRS   : Eigenvalues ", row1, row2,
                      " GAP: " + f12_6(d[3] - d[2]) + f12_6(d[2]) + f12_6(d[3])};
  EXPECT_EQ(dir_.lines(), want);
}

TEST_F(Eig, DebugLines) {
  setup({3, 2, 2}, 3, 2, 1, 7);
  kwopts.ip(69) = 2;
  smalltab.smallv(2) = 1.0e-6;
  Mat q = random_orthogonal(n_, 92);
  put(8, spectral(q, kD7));
  put(23, q);
  EIGSOL(1, 0);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out[0], "  EISRS   : SO -> Symmetry type");
  EXPECT_EQ(out[1], "    1   -1    1    1    1    1    1");
  EXPECT_EQ(out[2], "  EISRS   : Diagonals ");
  EXPECT_EQ(out[3].substr(12, 12), f12_6(20002.0));
  EXPECT_EQ(out[5], " Refine orbitals using zdiablk, type 2");
  EXPECT_EQ(out[6], "  EISRS   : MO -> Symmetry type");
  EXPECT_EQ(out[7], "    1    1    1    1    1    1   -1");
  EXPECT_EQ(out[8], "  EISRS   : Eigenvalues ");
  EXPECT_EQ(out.size(), 11u);
  for (const char* once : {"  EISRS   : SO -> Symmetry type", "  EISRS   : Diagonals ",
                           " Refine orbitals using zdiablk, type 2", "  EISRS   : MO -> Symmetry type",
                           "  EISRS   : Eigenvalues "})
    EXPECT_EQ(count_lines(out, once), 1) << once;
}

}  // namespace
