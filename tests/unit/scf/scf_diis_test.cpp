// The DIIS history and extrapolation: the threshold and size checks of the
// reset, entry bookkeeping, the stored Fock and error records and their
// inner products, the plain Pulay coefficients against an independent
// constrained least-squares solution, the divergence restarts, the
// large-coefficient fallback, the energy-aware coefficient search (closed
// forms of its two-entry cases, the caps, the fatal case), its restart rules,
// and the extrapolated Fock matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;
using Gram = std::vector<std::vector<double>>;

constexpr int kMaxd = 6;  // maxdiis of most tests

class Diis : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store({2, 2, 1}, 5);
    forget_memory_strips();
    n_ = basdim.nfb;
    diishist = diishist_blk{};
    scfiter = scfiter_blk{};
    kw93.maxdiis = kMaxd;
    kw93.stdiis = 100.0;
    kwopts.ip(15) = 1;
    kwopts.ip(143) = 1;
    kwopts.iopt(35) = 0;
    kwopts.iopt(379) = 0;
    kwopts.iopt(15) = 0;
    molsize.natom = 0;
    enrgs = enrgs_blk{};
    orbcnt = orbcnt_blk{};
    orbeng = orbeng_blk{};
  }
  Lines out() { return dir_.lines(); }

  std::size_t nn() const { return std::size_t(n_) * std::size_t(n_); }
  double& at(Mat& a, int i, int j) const { return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(n_)]; }
  double at(const Mat& a, int i, int j) const { return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(n_)]; }

  Mat sym(unsigned seed) const {
    Mat a = random_mat(n_, n_, seed);
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i < j; ++i) at(a, j, i) = at(a, i, j);
    return a;
  }
  Mat anti(unsigned seed, double scale = 1.0) const {
    Mat a = random_mat(n_, n_, seed);
    for (int j = 1; j <= n_; ++j) {
      at(a, j, j) = 0.0;
      for (int i = 1; i < j; ++i) {
        at(a, i, j) *= scale;
        at(a, j, i) = -at(a, i, j);
      }
    }
    return a;
  }
  void put(int irec, const Mat& a) {
    int nr = n_, nc = n_;
    WRSTRIP(nr, nc, irec, 0, a.data());
  }
  Mat get(int irec) {
    Mat a(nn());
    RDSTRIP(n_, n_, irec, 0, a.data());
    return a;
  }
  Mat tri(int rec, int isign) {
    Mat a(nn());
    RDNXNL(rec, a.data(), isign);
    return a;
  }
  // One entry through PULAY with copies of f and e (PULAY overwrites them).
  void store(int iter, const Mat& f, const Mat& e, double energy = 0.0) {
    enrgs.energy(1) = energy;
    Mat fc = f, ec = e;
    PULAY(iter, fc.data(), ec.data());
  }
  // Entries of the given error matrices, iterations 1, 2, ... unless given.
  void store_all(const std::vector<Mat>& fs, const std::vector<Mat>& es, std::vector<int> iters = {}) {
    for (std::size_t k = 0; k < es.size(); ++k) store(iters.empty() ? int(k) + 1 : iters[k], fs[k], es[k]);
  }
  int n_ = 0;
};
using DiisDeath = Diis;

double frob(const Mat& a, const Mat& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

Gram gram_of(const std::vector<Mat>& es) {
  Gram g(es.size(), std::vector<double>(es.size()));
  for (std::size_t i = 0; i < es.size(); ++i)
    for (std::size_t j = 0; j < es.size(); ++j) g[i][j] = frob(es[i], es[j]);
  return g;
}

// Solves the dense system a x = b by Gaussian elimination with partial
// pivoting.
std::vector<double> gauss(Gram a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    std::swap(b[c], b[p]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
  }
  return x;
}

// The minimizer of |sum c_k e_k|^2 subject to sum c_k = 1, with c_n
// eliminated: min |e_n + sum_{k<n} c_k (e_k - e_n)|^2 by its normal
// equations.
std::vector<double> constrained_min(const Gram& b) {
  const std::size_t n = b.size(), l = n - 1;
  Gram g(l, std::vector<double>(l));
  std::vector<double> r(l);
  for (std::size_t i = 0; i < l; ++i) {
    for (std::size_t j = 0; j < l; ++j) g[i][j] = b[i][j] - b[i][l] - b[l][j] + b[l][l];
    r[i] = -(b[i][l] - b[l][l]);
  }
  std::vector<double> c = gauss(g, r);
  double s = 0.0;
  for (double x : c) s += x;
  c.push_back(1.0 - s);
  return c;
}

// Places a Gram matrix into the history's bmat.
void set_bmat(const Gram& g) {
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = 0; j < g.size(); ++j) diishist.bmat(int(i) + 1, int(j) + 1) = g[i][j];
}

// ---------------------------------------------------------------------------
// DIINIT

TEST_F(Diis, InitThreshold) {
  struct Case {
    double thresh, want;
  } cases[] = {
      {0.0, 100.0},
      {-1.0, 100.0},
      // The limit is the single-precision 1e-9, widened: 1e-9 given in single
      // precision is at the limit; the double 1e-9 lies just above it.
      {sp(1.0e-9), 100.0},
      {1.0e-9, 1.0e-9},
      {1.0e-8, 1.0e-8},
      {0.05, 0.05},
  };
  for (const Case& c : cases) {
    diishist.ndiis = 7;
    diishist.bmat(3, 3) = 5.0;
    diishist.bmat(50, 1) = -2.0;
    DIINIT(c.thresh);
    EXPECT_EQ(diishist.diisthr, c.want) << c.thresh;
    EXPECT_EQ(diishist.ndiis, 0);
    EXPECT_EQ(diishist.bmat(3, 3), 0.0);
    EXPECT_EQ(diishist.bmat(50, 50), 0.0);
    EXPECT_EQ(diishist.bmat(50, 1), 1.0);
    EXPECT_EQ(diishist.bmat(1, 2), 1.0);
  }
  EXPECT_TRUE(out().empty());
  kwopts.ip(143) = 2;
  DIINIT(0.0);
  const Lines l = out();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].rfind(" Start DIIS when error <    100.0", 0), 0u) << l[0];
}

TEST_F(DiisDeath, InitRefusesHistorySizeOutsideRange) {
  for (int m : {0, 50, -3}) {
    kw93.maxdiis = m;
    const Lines msg = dir_.fatal_message([] { DIINIT(0.0); });
    const std::string v = std::to_string(m);
    EXPECT_EQ(msg, Lines{"  maxdiis must lie between 1 and 49:" + std::string(12 - v.size(), ' ') + v}) << m;
  }
}

TEST_F(Diis, InitAcceptsHistorySizeAtTheLimits) {
  for (int m : {1, 49}) {
    kw93.maxdiis = m;
    DIINIT(1.0e-3);
    EXPECT_EQ(diishist.diisthr, 1.0e-3);
  }
}

// ---------------------------------------------------------------------------
// GETNDIIS

TEST_F(Diis, EntriesFillThenReplaceTheOldest) {
  kw93.maxdiis = 3;
  DIINIT(0.0);
  int k = 0;
  for (int it : {5, 6, 7}) {
    enrgs.energy(1) = -1.0 * it;
    GETNDIIS(it, k);
    EXPECT_EQ(k, it - 4);
    EXPECT_EQ(diishist.iterno(k), it);
    EXPECT_EQ(diishist.ediis(k), -1.0 * it);
  }
  EXPECT_EQ(diishist.ndiis, 3);
  // The oldest entry, wherever it is, makes room.
  diishist.iterno(1) = 9;
  diishist.iterno(2) = 4;
  diishist.iterno(3) = 7;
  kwopts.ip(15) = 3;
  enrgs.energy(1) = -10.0;
  GETNDIIS(10, k);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(diishist.ndiis, 3);
  EXPECT_EQ(diishist.iterno(2), 10);
  EXPECT_EQ(diishist.ediis(2), -10.0);
  GETNDIIS(11, k);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(out(), (Lines{" DIIS ndiis,iter    3  10", " ITERDIIS     2", "    9   10    7",
                          " DIIS ndiis,iter    3  11", " ITERDIIS     3", "    9   10   11"}));
}

// ---------------------------------------------------------------------------
// PULAY

TEST_F(Diis, StoresFockAndErrorRecordsAndTheirInnerProducts) {
  DIINIT(0.0);
  const std::vector<Mat> fs = {sym(1), sym(2), sym(3)};
  const std::vector<Mat> es = {anti(11), anti(12), anti(13)};
  store_all(fs, es);
  ASSERT_EQ(diishist.ndiis, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(tri(3002 + k, 1), fs[std::size_t(k - 1)]) << k;
    EXPECT_EQ(tri(3002 + kMaxd + k, -1), es[std::size_t(k - 1)]) << k;
    EXPECT_EQ(diishist.iterno(k), k);
  }
  // 8 x the dot product of the packed upper triangles = 4 x the Frobenius
  // inner product of the full antisymmetric matrices.
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(diishist.bmat(j, k), 4.0 * frob(es[std::size_t(j - 1)], es[std::size_t(k - 1)]), 1e-12)
          << j << " " << k;
  double emax = 0.0;
  for (double x : es[2]) emax = std::max(emax, std::fabs(x));
  EXPECT_EQ(scfiter.errmax, emax);
  EXPECT_EQ(diishist.bmat(4, 1), 1.0);  // the border of DIINIT is untouched
}

TEST_F(Diis, StoresOnlyBelowTheThresholdOrWithAHistoryAndFromTheFirstIteration) {
  struct Case {
    double thresh;     // DIINIT threshold
    int iopt35;        // first storing iteration
    bool prior;        // an entry already in the history
    int iter;
    int want_ndiis;
  } cases[] = {
      {0.01, 0, false, 3, 0},   // error above threshold, empty history
      {0.01, 0, true, 3, 2},    // error above threshold, history not empty
      {0.0, 0, false, 3, 1},    // threshold 100
      {0.0, 4, false, 3, 0},    // before the first storing iteration
      {0.0, 3, false, 3, 1},
      {0.0, 4, true, 3, 1},
  };
  for (const Case& c : cases) {
    DIINIT(c.thresh);
    kwopts.iopt(35) = 0;
    if (c.prior) {
      DIINIT(0.0);
      store(1, sym(3), anti(4));
      diishist.diisthr = c.thresh;
    }
    kwopts.iopt(35) = c.iopt35;
    store(c.iter, sym(1), anti(2));
    EXPECT_EQ(diishist.ndiis, c.want_ndiis) << c.thresh << " " << c.iopt35 << " " << c.prior;
    EXPECT_GT(scfiter.errmax, 0.1);
  }
}

// An error at or below 1e-12 empties the history; the entries after it
// start afresh, while rows of bmat beyond them still hold inner products of
// the emptied history. The bordered system must not pick those up.
TEST_F(Diis, ConvergedErrorRestartsTheHistoryAndTheBorderIsRebuilt) {
  DIINIT(0.0);
  store_all({sym(1), sym(2), sym(3)}, {anti(11), anti(12), anti(13)});
  ASSERT_EQ(diishist.ndiis, 3);
  store(4, sym(4), anti(14, 1.0e-13));
  EXPECT_EQ(diishist.ndiis, 1);
  EXPECT_LE(scfiter.errmax, 1.0e-12);
  EXPECT_EQ(diishist.iterno(1), 4);
  EXPECT_EQ(tri(3003, 1), sym(4));
  const Mat e5 = anti(15);
  store(5, sym(5), e5);
  ASSERT_EQ(diishist.ndiis, 2);
  const double stale = diishist.bmat(3, 1);
  EXPECT_NE(stale, 1.0);
  double c[50] = {};
  int ireset = -1;
  NOJML(ireset, c, 5);
  EXPECT_EQ(ireset, 0);
  EXPECT_NEAR(c[0] + c[1], 1.0, 1e-12);
  // Two entries: c1 = (b22 - b12) / (b11 + b22 - 2 b12).
  const double b11 = diishist.bmat(1, 1), b22 = diishist.bmat(2, 2), b12 = diishist.bmat(1, 2);
  EXPECT_NEAR(c[0], (b22 - b12) / (b11 + b22 - 2.0 * b12), 1e-10);
  EXPECT_EQ(diishist.bmat(3, 1), stale);
  EXPECT_EQ(scfiter.diisused, 1);
}

// ---------------------------------------------------------------------------
// HFERRV

TEST_F(Diis, ErrorMatrixIsTheCommutatorOfFockAndDensity) {
  orbcnt.nocc = 2;
  orbeng.occ(1) = 1.0;
  orbeng.occ(2) = 0.5;
  const Mat f = sym(21);
  const Mat u = random_mat(n_, n_, 22);
  put(8, f);
  put(23, u);
  DIINIT(0.0);
  const std::int64_t live = memtab.numarr;
  ZHFERRV(1);
  EXPECT_EQ(memtab.numarr, live);
  Mat d(nn(), 0.0);
  for (int i = 1; i <= 2; ++i)
    for (int b = 1; b <= n_; ++b)
      for (int a = 1; a <= n_; ++a)
        at(d, a, b) += orbeng.occ(i) * at(u, a, i) * at(u, b, i);
  Mat e(nn(), 0.0);
  double emax = 0.0;
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) {
      double s = 0.0;
      for (int k = 1; k <= n_; ++k) s += at(f, i, k) * at(d, k, j) - at(d, i, k) * at(f, k, j);
      at(e, i, j) = s;
      emax = std::max(emax, std::fabs(s));
    }
  const Mat got = tri(3002 + kMaxd + 1, -1);
  for (std::size_t i = 0; i < nn(); ++i) EXPECT_NEAR(got[i], e[i], 1e-13) << i;
  EXPECT_NEAR(scfiter.errmax, emax, 1e-13);
  EXPECT_EQ(tri(3003, 1), f);
  EXPECT_NEAR(diishist.bmat(1, 1), 4.0 * frob(e, e), 1e-12);
}

// ---------------------------------------------------------------------------
// NOJML

TEST_F(Diis, PulayCoefficientsMinimizeTheErrorNorm) {
  for (int nent : {2, 3, 5}) {
    DIINIT(0.0);
    std::vector<Mat> fs, es;
    for (int k = 1; k <= nent; ++k) {
      fs.push_back(sym(unsigned(100 + k)));
      es.push_back(anti(unsigned(200 + k)));
    }
    store_all(fs, es);
    double c[50] = {};
    int ireset = 0;
    NOJML(ireset, c, nent);
    const std::vector<double> want = constrained_min(gram_of(es));
    double s = 0.0;
    for (int k = 0; k < nent; ++k) {
      EXPECT_NEAR(c[k], want[std::size_t(k)], 1e-9) << nent << " " << k;
      s += c[k];
    }
    EXPECT_NEAR(s, 1.0, 1e-12);
  }
}

struct KillCase {
  const char* name;
  int nent;
  std::vector<double> r;  // errhist of iter-1, iter-2, iter-3, iter-4
  double errmax;
  bool kill;
};

TEST_F(Diis, DivergenceRestartsFromTheCurrentIteration) {
  const KillCase cases[] = {
      {"jump", 5, {0.5, 0.1, 0.0, 0.0}, 1.0, true},
      {"jump, too few entries", 4, {0.5, 0.1, 0.0, 0.0}, 1.0, false},
      {"jump, error not far above", 5, {0.5, 0.3, 0.0, 0.0}, 1.0, false},
      {"falling before", 5, {0.05, 0.1, 0.0, 0.0}, 1.0, false},
      {"steady rise", 6, {0.9, 0.8, 0.7, 0.6}, 1.0, true},
      {"steady rise, too few entries", 5, {0.9, 0.8, 0.7, 0.6}, 1.0, false},
      {"rise with a tie", 6, {0.9, 0.8, 0.8, 0.6}, 1.0, false},
      {"current below", 6, {0.9, 0.8, 0.7, 0.6}, 0.85, false},
  };
  for (const KillCase& kc : cases) {
    DIINIT(0.0);
    // Entries stored out of order: the current iteration (9) is entry 3.
    std::vector<int> iters = {4, 5, 9, 6, 7, 8};
    iters.resize(std::size_t(kc.nent));
    std::vector<Mat> fs, es;
    for (int k = 1; k <= kc.nent; ++k) {
      fs.push_back(sym(unsigned(300 + k)));
      es.push_back(anti(unsigned(400 + k)));
      store(iters[std::size_t(k - 1)], fs.back(), es.back(), -0.1 * k);
    }
    const int iter = 9;
    for (int j = 1; j <= 4; ++j) scfiter.errhist(iter - j) = kc.r[std::size_t(j - 1)];
    scfiter.errmax = kc.errmax;
    const double b33 = diishist.bmat(3, 3);
    double c[50] = {};
    int ireset = 0;
    NOJML(ireset, c, iter);
    if (!kc.kill) {
      EXPECT_EQ(diishist.ndiis, kc.nent) << kc.name;
      continue;
    }
    EXPECT_EQ(diishist.ndiis, 1) << kc.name;
    EXPECT_EQ(c[0], 1.0) << kc.name;
    EXPECT_EQ(c[1], 0.0) << kc.name;
    EXPECT_EQ(diishist.iterno(1), 9) << kc.name;
    EXPECT_EQ(diishist.ediis(1), -0.1 * 3) << kc.name;
    EXPECT_EQ(diishist.bmat(1, 1), b33) << kc.name;
    EXPECT_EQ(diishist.bmat(1, 2), 1.0) << kc.name;
    EXPECT_EQ(diishist.diisthr, 200.0) << kc.name;
    EXPECT_EQ(tri(3003, 1), fs[2]) << kc.name;
    EXPECT_EQ(tri(3003 + kMaxd, -1), es[2]) << kc.name;
    EXPECT_EQ(scfiter.diisused, 1);
  }
}

TEST_F(Diis, KillWithoutTheCurrentIterationKeepsTheLastEntry) {
  DIINIT(0.0);
  const std::vector<Mat> fs = {sym(1), sym(2), sym(3)};
  const std::vector<Mat> es = {anti(4), anti(5), anti(6)};
  store_all(fs, es);
  double c[50];
  std::fill(c, c + 50, 7.0);
  KILLDIIS(12, c);
  EXPECT_EQ(diishist.ndiis, 1);
  EXPECT_EQ(diishist.iterno(1), 3);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.0);
  EXPECT_EQ(c[3], 7.0);
  EXPECT_EQ(tri(3003, 1), fs[2]);
  EXPECT_EQ(tri(3003 + kMaxd, -1), es[2]);
}

// ---------------------------------------------------------------------------
// NOJMLSC

// bmat = V diag(1, 4, 9) V^T with eigenvectors (0.8, 0.6, 0), (-0.6, 0.8, 0),
// (0, 0, 1); scaled to unit sums they are (4/7, 3/7, 0), (-3, 4, 0) and
// (0, 0, 1).
Gram rotated_gram() { return {{2.08, -1.44, 0.0}, {-1.44, 2.92, 0.0}, {0.0, 0.0, 9.0}}; }

TEST_F(Diis, LargeCoefficientsGiveWayToTheClosestBoundedEigenvector) {
  struct Case {
    std::vector<double> c0, want;
  } cases[] = {
      // (-3, 4, 0) is closer to c0 but has a coefficient of 3 or more.
      {{-9.0, 10.0, 0.0}, {4.0 / 7.0, 3.0 / 7.0, 0.0}},
      {{0.1, 0.0, 12.0}, {0.0, 0.0, 1.0}},
  };
  for (const Case& cs : cases) {
    DIINIT(0.0);
    diishist.ndiis = 3;
    set_bmat(rotated_gram());
    double c[50] = {};
    std::copy(cs.c0.begin(), cs.c0.end(), c);
    int ireset = 0;
    NOJMLSC(ireset, c);
    EXPECT_EQ(ireset, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], cs.want[std::size_t(k)], 1e-12) << k;
  }
}

TEST_F(Diis, PulayWithCoefficientsAboveTenTakesAnEigenvector) {
  DIINIT(0.0);
  // Nearly parallel errors: the Pulay solution is (-19, 20, 0).
  const Gram g = {{1.01, 0.96, 1.01}, {0.96, 0.9125, 0.96}, {1.01, 0.96, 1.26}};
  diishist.ndiis = 3;
  set_bmat(g);
  const std::vector<double> pulay = constrained_min(g);
  ASSERT_GT(std::fabs(pulay[1]), 10.0);
  double c[50] = {};
  int ireset = 0;
  kwopts.ip(15) = 2;
  NOJML(ireset, c, 3);
  double s = 0.0, cmax = 0.0;
  for (int k = 0; k < 3; ++k) {
    s += c[k];
    cmax = std::max(cmax, std::fabs(c[k]));
  }
  EXPECT_NEAR(s, 1.0, 1e-12);
  EXPECT_LT(cmax, 3.0);
  // c is an eigenvector of the entries' inner products.
  std::vector<double> bc(3, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) bc[std::size_t(i)] += g[std::size_t(i)][std::size_t(j)] * c[j];
  const double lam = (bc[0] * c[0] + bc[1] * c[1] + bc[2] * c[2]) / (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(bc[std::size_t(i)], lam * c[i], 1e-10);
  // The Pulay coefficients, then the eigenvector.
  const Lines l = out();
  int coef_lines = 0;
  for (const std::string& s2 : l)
    if (s2.rfind(" diis coefs. ", 0) == 0) ++coef_lines;
  EXPECT_EQ(coef_lines, 2);
  EXPECT_EQ(l[0], "  dinv diag info            0");
}

// ---------------------------------------------------------------------------
// APPDIIS

double objective(const Gram& b, const double* c) {
  double s = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) s += c[i] * c[j] * b[i][j];
  return s;
}

void appdiis(const Gram& g, const std::vector<double>& eerr, double lo, int nit, double* c, int& status) {
  double b[50 * 50] = {};
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = 0; j < g.size(); ++j) b[i + 50 * j] = g[i][j];
  APPDIIS(int(g.size()), b, 50, c, eerr.data(), lo, sp(2.61803), 0, status, nit);
}

TEST_F(Diis, SearchAlongOneOtherEntryIsTheTwoEntryOptimum) {
  // Entry 2 has the lowest energy and the smallest error.
  const Gram g = {{3.0, 1.0}, {1.0, 2.0}};
  for (int nit : {1, 20}) {
    double c[2] = {};
    int status = -1;
    appdiis(g, {-1.0, -2.0}, 2.0, nit, c, status);
    EXPECT_EQ(status, 0);
    // t = (b11 - b12) / (b11 + b22 - 2 b12) on entry 2.
    EXPECT_NEAR(c[1], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(c[0], 1.0 / 3.0, 1e-15);
  }
}

TEST_F(Diis, SweepsConvergeToTheConstrainedMinimum) {
  const Gram g = {{1.0, 0.3, 0.2, 0.1}, {0.3, 2.0, 0.4, 0.2}, {0.2, 0.4, 1.5, 0.3}, {0.1, 0.2, 0.3, 1.2}};
  const std::vector<double> want = constrained_min(g);
  double c1[4] = {}, c20[4] = {};
  int status = -1;
  appdiis(g, {-5.0, -1.0, -2.0, -3.0}, 2.0, 1, c1, status);
  EXPECT_EQ(status, 0);
  appdiis(g, {-5.0, -1.0, -2.0, -3.0}, 2.0, 20, c20, status);
  EXPECT_EQ(status, 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c20[k], want[std::size_t(k)], 1e-10) << k;
  EXPECT_GT(objective(g, c1), objective(g, c20) + 1e-12);
  EXPECT_NEAR(c1[0] + c1[1] + c1[2] + c1[3], 1.0, 1e-14);
}

TEST_F(Diis, LowestEnergyAgainstTheSecondLowest) {
  struct Case {
    const char* name;
    double b11, b22, b12, lo;
    int want_status;
    double c1, c2;
  } cases[] = {
      // b12 <= 0: c1 = b22 / (b22 - b12).
      {"b12 negative", 4.0, 1.0, -1.0, 2.0, 1, 0.5, 0.5},
      {"b12 zero", 4.0, 1.0, 0.0, 2.0, 1, 1.0, 0.0},
      // b12 > 0: x = (lo - 1) b12 / sqrt(b11 b22), c1 = 1 + x, c2 = -x.
      {"b12 positive", 4.0, 1.0, 1.0, 2.0, 1, 1.5, -0.5},
      {"b12 positive, lo 3", 4.0, 1.0, 0.5, 3.0, 1, 1.5, -0.5},
      // 1 + x = 2.75 above the cap: c1 = 2.61803 exactly, c2 = 1 - c1.
      {"capped", 4.0, 1.0, 3.5, 2.0, 2, sp(2.61803), 1.0 - sp(2.61803)},
  };
  for (const Case& cs : cases) {
    // Entry 1 the lowest energy, entry 2 the smallest error; entry 3 far off.
    const Gram g = {{cs.b11, cs.b12, 0.0}, {cs.b12, cs.b22, 0.0}, {0.0, 0.0, 50.0}};
    double c[3] = {9.0, 9.0, 9.0};
    int status = -1;
    appdiis(g, {-3.0, -2.0, -1.0}, cs.lo, 20, c, status);
    EXPECT_EQ(status, cs.want_status) << cs.name;
    EXPECT_NEAR(c[0], cs.c1, 1e-15) << cs.name;
    EXPECT_NEAR(c[1], cs.c2, 1e-15) << cs.name;
    EXPECT_EQ(c[2], 0.0) << cs.name;
  }
}

TEST_F(Diis, LargestCoefficientOfAnotherEntryScalesAll) {
  // The Gram matrix of the rows (-2, 1, -2), (-1, 0, -3), (1, -3, -3): the
  // constrained minimum is (18, -19, 8)/7; its largest coefficient 19/7 lies
  // on entry 2, so all are scaled by 7/19 about entry 1: (30, -19, 8)/19.
  const Gram g = {{9.0, 8.0, 1.0}, {8.0, 10.0, 8.0}, {1.0, 8.0, 19.0}};
  const std::vector<double> opt = constrained_min(g);
  EXPECT_NEAR(opt[1], -19.0 / 7.0, 1e-12);
  double c[3] = {};
  int status = -1;
  appdiis(g, {-3.0, -2.0, -1.0}, 2.0, 20, c, status);
  EXPECT_EQ(status, 3);
  EXPECT_NEAR(c[0], 30.0 / 19.0, 1e-10);
  EXPECT_NEAR(c[1], -1.0, 1e-10);
  EXPECT_NEAR(c[2], 8.0 / 19.0, 1e-10);
}

TEST_F(DiisDeath, NonPositiveCoefficientOfTheLowestEnergyEntryIsFatal) {
  // x = (lo - 1) b12 / sqrt(b11 b22) = -2 x 0.75: c(nemin) = -0.5.
  const Lines msg = dir_.fatal_message([] {
    double c[2] = {};
    int status = 0;
    appdiis({{4.0, 1.5}, {1.5, 1.0}}, {-2.0, -1.0}, -1.0, 20, c, status);
  });
  EXPECT_EQ(msg, Lines{"  Eeeeeeeeeh!   cvec(nemin) < 0. "});
}

// ---------------------------------------------------------------------------
// DIIS

// Two entries: entry 1 of lowest energy, entry 2 (the latest) of smallest
// error, b12 = b12v.
void two_entries(double b12v) {
  DIINIT(0.0);
  diishist.ndiis = 2;
  set_bmat({{4.0, b12v}, {b12v, 1.0}});
  diishist.ediis(1) = -2.0;
  diishist.ediis(2) = -1.0;
  diishist.iterno(1) = 1;
  diishist.iterno(2) = 2;
}

TEST_F(Diis, EnergyAwareRestartRules) {
  struct Case {
    const char* name;
    double b12;
    int igflag;
    int want_ireset, want_idstat, want_used;
    double c1, c2;
  } cases[] = {
      // Status 1 (lowest energy not the smallest error): restart from it.
      {"two entries", -1.0, 0, 1, 1, 1, 0.5, 0.5},
      // c1 = 1 / 2.5 below 0.5: boosted to 0.5, c2 = 0.6 x 0.5 / 0.6.
      {"boost", -1.5, 0, 1, 9, 1, 0.5, 0.5},
      // A new grid and disagreeing entries: the latest entry alone.
      {"new grid", -1.0, 1, 2, 0, 0, 0.0, 1.0},
  };
  for (const Case& cs : cases) {
    two_entries(cs.b12);
    scfiter.igflag = cs.igflag;
    scfiter.diisused = 7;
    double c[50] = {};
    int ireset = -1;
    DIIS(ireset, c);
    EXPECT_EQ(ireset, cs.want_ireset) << cs.name;
    EXPECT_EQ(diishist.idstat, cs.want_idstat) << cs.name;
    EXPECT_EQ(scfiter.diisused, cs.want_used) << cs.name;
    EXPECT_NEAR(c[0], cs.c1, 1e-15) << cs.name;
    EXPECT_NEAR(c[1], cs.c2, 1e-15) << cs.name;
  }
}

TEST_F(Diis, EnergyAwareMessages) {
  kwopts.ip(15) = 2;
  two_entries(-1.0);
  scfiter.igflag = 1;
  double c[50] = {};
  int ireset = 0;
  DIIS(ireset, c);
  EXPECT_EQ(out(), (Lines{"  no extrapolation done due to small coefficient for ufine grid ",
                          "  nemin,ngmin,n1,n0 ", "           1           2           2           1",
                          " diis coefs.     0.000000    1.000000",
                          "  Restart DIIS because of difficult convergence          10"}));
}

TEST_F(Diis, RankingByErrorAndTheTransitionMetalRule) {
  struct Case {
    const char* name;
    int igflag, iopt15, natom_fe, idstat;
    double shiftadd;
    int want_ireset, want_idstat;
  } cases[] = {
      // Ranked by energy: entry 1 against entry 2, status 1.
      {"by energy", 0, 0, 0, 0, 0.0, 1, 1},
      // Negative igflag ranks by error: entry 2 both ways, a line search.
      {"by error", -1, 0, 0, 0, 0.0, 0, 0},
      {"by energy again", -1, 1, 0, 0, 0.0, 1, 1},
      // Iron present, the last extrapolation not plain, no shift offset.
      {"transition metal", -1, 0, 1, 3, 0.0, 2, 0},
      {"transition metal, shifted", -1, 0, 1, 3, 0.5, 0, 0},
      {"transition metal, plain before", -1, 0, 1, 0, 0.0, 0, 0},
  };
  for (const Case& cs : cases) {
    two_entries(-1.0);
    scfiter.igflag = cs.igflag;
    kwopts.iopt(15) = cs.iopt15;
    molsize.natom = cs.natom_fe;
    atomtab.iatno(1) = 26;
    diishist.idstat = cs.idstat;
    scfiter.shiftadd = cs.shiftadd;
    double c[50] = {};
    int ireset = -1;
    DIIS(ireset, c);
    EXPECT_EQ(ireset, cs.want_ireset) << cs.name;
    EXPECT_EQ(diishist.idstat, cs.want_idstat) << cs.name;
    if (cs.want_idstat == 0) {
      // The line search from entry 2: c1 = (b22 - b12) / (b11 + b22 - 2 b12) = 2/7.
      EXPECT_NEAR(c[1], 5.0 / 7.0, 1e-15) << cs.name;
      EXPECT_NEAR(c[0], 2.0 / 7.0, 1e-15) << cs.name;
    }
  }
}

// ---------------------------------------------------------------------------
// ZDIIS, FCOMB, FILLMET, RSETDIIS

TEST_F(Diis, SingleEntryHistoryNeverExtrapolatesButStores) {
  kw93.maxdiis = 1;
  DIINIT(0.0);
  const Mat f8 = sym(50);
  put(8, f8);
  for (int it = 1; it <= 3; ++it) {
    store(it, sym(unsigned(60 + it)), anti(unsigned(70 + it)));
    EXPECT_EQ(diishist.ndiis, 1);
    EXPECT_EQ(diishist.iterno(1), it);
    EXPECT_EQ(tri(3003, 1), sym(unsigned(60 + it)));
    EXPECT_EQ(tri(3004, -1), anti(unsigned(70 + it)));
    ZDIIS(it);
    EXPECT_EQ(get(8), f8);
    EXPECT_EQ(scfiter.diisused, 0);
  }
  // One entry of a larger history does nothing either.
  kw93.maxdiis = kMaxd;
  DIINIT(0.0);
  store(4, sym(1), anti(2));
  ZDIIS(4);
  EXPECT_EQ(get(8), f8);
}

TEST_F(Diis, ExtrapolatedFockIsTheCombinationAndExactlySymmetric) {
  DIINIT(0.0);
  std::vector<Mat> fs, es;
  for (int k = 1; k <= 4; ++k) {
    fs.push_back(sym(unsigned(500 + k)));
    es.push_back(anti(unsigned(600 + k)));
  }
  store_all(fs, es);
  const std::int64_t live = memtab.numarr;
  ZDIIS(4);
  EXPECT_EQ(memtab.numarr, live);
  EXPECT_EQ(scfiter.diisused, 1);
  const std::vector<double> c = constrained_min(gram_of(es));
  for (double x : c) ASSERT_LT(std::fabs(x), 10.0);
  const Mat f8 = get(8);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) {
      double want = 0.0;
      for (int k = 0; k < 4; ++k) want += c[std::size_t(k)] * at(fs[std::size_t(k)], i, j);
      EXPECT_NEAR(at(f8, i, j), want, 1e-9);
      EXPECT_EQ(at(f8, i, j), at(f8, j, i));
    }
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(diishist.cvec(k), c[std::size_t(k - 1)], 1e-9);
  EXPECT_EQ(diishist.ndiis, 4);
}

TEST_F(Diis, FcombSumsTheStoredEntriesOnly) {
  DIINIT(0.0);
  const std::vector<Mat> fs = {sym(1), sym(2), sym(3)};
  store_all(fs, {anti(4), anti(5), anti(6)});
  diishist.ndiis = 2;  // the third record stays out
  const double c[3] = {0.25, 0.75, 100.0};
  Mat w(nn()), f(nn(), 5.0);
  FCOMB(c, w.data(), f.data());
  const Mat f8 = get(8);
  for (std::size_t i = 0; i < nn(); ++i) EXPECT_NEAR(f8[i], 0.25 * fs[0][i] + 0.75 * fs[1][i], 1e-15);
}

TEST_F(Diis, FillmetCopiesTheLowerTriangle) {
  const Mat a = random_mat(n_, n_, 77);
  put(9, a);
  Mat w(nn());
  FILLMET(9, w.data());
  Mat b = get(9);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(at(b, i, j), i >= j ? at(a, i, j) : at(a, j, i));
}

TEST_F(Diis, EnergyAwareRestartMovesTheRecords) {
  kwopts.iopt(379) = 1;
  DIINIT(0.0);
  const std::vector<Mat> fs = {sym(1), sym(2), sym(3)};
  // Entry 3's error a tenth of entry 2's, slightly turned: b23 > 0.
  const Mat e2 = anti(5), e6 = anti(6);
  Mat e3(nn());
  for (std::size_t i = 0; i < nn(); ++i) e3[i] = 0.1 * e2[i] + 0.01 * e6[i];
  const std::vector<Mat> es = {anti(4), e2, e3};
  const double energies[3] = {-1.0, -3.0, -2.0};
  for (int k = 0; k < 3; ++k) store(10 + k, fs[std::size_t(k)], es[std::size_t(k)], energies[k]);
  // Entry 2 has the lowest energy, entry 3 the smallest error.
  const double b22 = diishist.bmat(2, 2), b33 = diishist.bmat(3, 3), b23 = diishist.bmat(2, 3);
  ASSERT_LT(b33, b22);
  ZDIIS(12);
  // Status 1 against the second lowest energy (entry 3).
  ASSERT_GT(b23, 0.0);
  const double x = b23 / std::sqrt(b22 * b33);
  const double c2 = 1.0 + x, c3 = -x;
  const Mat f8 = get(8);
  for (std::size_t i = 0; i < nn(); ++i) EXPECT_NEAR(f8[i], c2 * fs[1][i] + c3 * fs[2][i], 1e-12);
  EXPECT_EQ(diishist.idstat, 1);
  EXPECT_EQ(diishist.ndiis, 1);
  EXPECT_EQ(diishist.iterno(1), 11);
  EXPECT_EQ(diishist.ediis(1), -3.0);
  EXPECT_EQ(diishist.bmat(1, 1), b22);
  EXPECT_EQ(diishist.bmat(1, 2), 1.0);
  EXPECT_EQ(diishist.diisthr, 200.0);
  EXPECT_EQ(tri(3003, 1), fs[1]);
  EXPECT_EQ(tri(3003 + kMaxd, -1), es[1]);
}

TEST_F(Diis, RsetdiisKeepsTheEntryButNotTheRecords) {
  DIINIT(0.0);
  const std::vector<Mat> fs = {sym(1), sym(2)};
  store_all(fs, {anti(3), anti(4)}, {7, 8});
  const double b22 = diishist.bmat(2, 2);
  diishist.ediis(2) = -4.5;
  RSETDIIS(2);
  EXPECT_EQ(diishist.ndiis, 1);
  EXPECT_EQ(diishist.iterno(1), 8);
  EXPECT_EQ(diishist.ediis(1), -4.5);
  EXPECT_EQ(diishist.bmat(1, 1), b22);
  EXPECT_EQ(diishist.diisthr, 200.0);
  EXPECT_EQ(tri(3003, 1), fs[0]);
}

}  // namespace
