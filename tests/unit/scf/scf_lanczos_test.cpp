// Single-vector Lanczos refinement: SVLEIG against the dense LAPACK
// eigensolver, the one-vector Lanczos run SVLBE on cases with a known
// Krylov space, the Gram-Schmidt step REORTH2, the summary table and the
// trace and fatal lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/scf/scf.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Vec = std::vector<double>;

// A column-major n x m matrix.
struct Mat {
  int n = 0, m = 0;
  Vec x;
  Mat(int rows, int cols) : n(rows), m(cols), x(static_cast<std::size_t>(rows) * cols, 0.0) {}
  double& operator()(int i, int j) {
    return x[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n];
  }
  double operator()(int i, int j) const {
    return x[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n];
  }
  double* col(int j) { return x.data() + static_cast<std::size_t>(j - 1) * n; }
  const double* col(int j) const { return x.data() + static_cast<std::size_t>(j - 1) * n; }
};

double dot(int n, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Random symmetric matrix, entries uniform in (-1, 1).
Mat random_symmetric(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat a(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) a(i, j) = a(j, i) = u(rng);
  return a;
}

// All eigenpairs of the symmetric a (LAPACK), ascending.
void dense_eigen(const Mat& a, Vec& w, Mat& z) {
  z = a;
  w.assign(a.n, 0.0);
  Vec work(static_cast<std::size_t>(3) * a.n + 10);
  int info = 0;
  SSYEV("V", "U", a.n, z.x.data(), a.n, w.data(), work.data(), static_cast<int>(work.size()), info);
  ASSERT_EQ(info, 0);
}

// Modified Gram-Schmidt in place (test-side, for building start vectors).
void orthonormalize(Mat& v) {
  for (int j = 1; j <= v.m; ++j) {
    for (int l = 1; l < j; ++l) {
      const double s = dot(v.n, v.col(l), v.col(j));
      for (int i = 1; i <= v.n; ++i) v(i, j) -= s * v(i, l);
    }
    const double s = std::sqrt(dot(v.n, v.col(j), v.col(j)));
    for (int i = 1; i <= v.n; ++i) v(i, j) /= s;
  }
}

// ||a v - e v||.
double residual(const Mat& a, const double* v, double e) {
  double s = 0.0;
  for (int i = 1; i <= a.n; ++i) {
    double r = -e * v[i - 1];
    for (int k = 1; k <= a.n; ++k) r += a(i, k) * v[k - 1];
    s += r * r;
  }
  return std::sqrt(s);
}

struct Result {
  Mat v{0, 0};
  Vec e, est;
  std::vector<std::int32_t> steps, cycles, perm, blockend;
  int nbad = -1;
};

// SVLEIG with work arrays of exactly the documented sizes; K is nkrymx, or
// 51 when the Krylov dimension grows.
Result run_svleig(const Mat& a, const Mat& v0, std::vector<std::int32_t> blockend, int nreq, int nkrymx,
                  double errmx, int ncycmx, double est0 = 0.0) {
  const int n = a.n, nvec = v0.m;
  const int k = kwopts.iopt(148) > 0 ? 51 : nkrymx;
  Result r;
  r.v = v0;
  r.e.assign(nvec, 0.0);
  r.est.assign(nvec, est0);
  r.steps.assign(nvec, -1);
  r.cycles.assign(nvec, -1);
  r.perm.assign(nvec, 0);
  blockend.resize(50, -99);
  r.blockend = blockend;
  Vec w1(static_cast<std::size_t>(n) * nvec), w2(w1.size()), w3(static_cast<std::size_t>(nvec) * nvec),
      w4(static_cast<std::size_t>(n) * (k + 1));
  SVLEIG(a.x.data(), n, nvec, nreq, nkrymx, errmx, r.v.x.data(), r.e.data(), r.est.data(), r.steps.data(),
         r.nbad, r.blockend.data(), ncycmx, r.cycles.data(), w1.data(), w2.data(), w3.data(), w4.data(),
         r.perm.data());
  return r;
}

class Lanczos : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    kwopts = kwopts_blk{};
    kwopts.ip(147) = 1;
  }
  Lines out() const { return dir_.lines(); }
};

// ---------------------------------------------------------------------------
// SVLEIG against the dense eigensolver

struct DenseCase {
  const char* name;
  std::vector<int> size;  // order of each diagonal block of A
  std::vector<int> nvec;  // vectors started in each block
  int nreq;
  int nkrymx;
};

class LanczosDense : public Lanczos, public ::testing::WithParamInterface<DenseCase> {};

// A block-diagonal random matrix (so each block's space is invariant); the
// start vectors of block b are its lowest eigenvectors, perturbed within
// the block and orthonormalized. The nreq lowest refined pairs must match
// LAPACK's: eigenvalues to 1e-8 relative, vectors up to sign.
TEST_P(LanczosDense, ConvergesToLowestEigenpairs) {
  const DenseCase& c = GetParam();
  std::mt19937_64 rng(20240 + c.size.size());
  std::normal_distribution<double> g(0.0, 1.0);
  int n = 0, nvec = 0;
  for (std::size_t b = 0; b < c.size.size(); ++b) n += c.size[b], nvec += c.nvec[b];
  Mat a(n, n), v0(n, nvec);
  std::vector<double> exact_e(nvec);
  Mat exact_v(n, nvec);
  std::vector<std::int32_t> blockend;
  int off = 0, pos = 0;
  for (std::size_t b = 0; b < c.size.size(); ++b) {
    const int m = c.size[b];
    const Mat blk = random_symmetric(m, rng);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) a(off + i, off + j) = blk(i, j);
    Vec w;
    Mat z(m, m);
    dense_eigen(blk, w, z);
    const int p0 = pos;
    for (int r = 1; r <= c.nvec[b]; ++r) {
      ++pos;
      exact_e[pos - 1] = w[r - 1];
      for (int i = 1; i <= m; ++i) {
        exact_v(off + i, pos) = z(i, r);
        v0(off + i, pos) = z(i, r) + 0.03 * g(rng);
      }
    }
    // orthonormalize the block's start vectors among themselves
    Mat vb(n, c.nvec[b]);
    for (int r = 1; r <= c.nvec[b]; ++r) std::copy(v0.col(p0 + r), v0.col(p0 + r) + n, vb.col(r));
    orthonormalize(vb);
    for (int r = 1; r <= c.nvec[b]; ++r) std::copy(vb.col(r), vb.col(r) + n, v0.col(p0 + r));
    off += m;
    blockend.push_back(pos);
  }

  const Result r = run_svleig(a, v0, blockend, c.nreq, c.nkrymx, 1e-20, 21);
  EXPECT_EQ(r.nbad, 0);
  // The perm is the ascending order of e.
  for (int k = 1; k < nvec; ++k) EXPECT_LE(r.e[r.perm[k - 1] - 1], r.e[r.perm[k] - 1]);
  for (int k = 1; k <= c.nreq; ++k) {
    const int i = r.perm[k - 1];
    SCOPED_TRACE("position " + std::to_string(i));
    EXPECT_NEAR(r.e[i - 1], exact_e[i - 1], 1e-8 * std::fabs(exact_e[i - 1]));
    EXPECT_NEAR(std::fabs(dot(n, r.v.col(i), exact_v.col(i))), 1.0, 1e-8);
    EXPECT_LE(r.est[i - 1], 1e-20);
    EXPECT_GE(r.cycles[i - 1], 1);
    EXPECT_GE(r.steps[i - 1], r.cycles[i - 1]);
  }
  // The refined vectors stay unit vectors in their own block.
  pos = 0;
  off = 0;
  for (std::size_t b = 0; b < c.size.size(); ++b) {
    for (int q = 1; q <= c.nvec[b]; ++q) {
      ++pos;
      EXPECT_NEAR(dot(n, r.v.col(pos), r.v.col(pos)), 1.0, 1e-12);
      double outside = 0.0;
      for (int i = 1; i <= n; ++i)
        if (i <= off || i > off + c.size[b]) outside = std::max(outside, std::fabs(r.v(i, pos)));
      EXPECT_EQ(outside, 0.0);
    }
    off += c.size[b];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LanczosDense,
                         ::testing::Values(DenseCase{"OneBlock", {90}, {6}, 6, 20},
                                           DenseCase{"OneBlockFewRequired", {60}, {8}, 3, 12},
                                           DenseCase{"ThreeBlocks", {30, 40, 50}, {3, 4, 3}, 10, 20},
                                           DenseCase{
                                               "ThreeBlocksFewRequired", {40, 35, 45}, {4, 2, 3}, 4, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Krylov limit 1: no Lanczos step, no improvement

TEST_F(Lanczos, KrylovLimitOneNeverImproves) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 40, nvec = 4, ncyc = 5;
  const Mat a = random_symmetric(n, rng);
  Mat v0(n, nvec);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  // The Ritz values of the start space, independently.
  Mat h(nvec, nvec);
  for (int i = 1; i <= nvec; ++i)
    for (int j = 1; j <= nvec; ++j) {
      double s = 0.0;
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) s += v0(p, i) * a(p, q) * v0(q, j);
      h(i, j) = s;
    }
  Vec ritz;
  Mat z(nvec, nvec);
  dense_eigen(h, ritz, z);

  const Result r = run_svleig(a, v0, {nvec}, 2, 1, 1e-20, ncyc);
  EXPECT_EQ(r.nbad, 2);
  for (int i = 1; i <= nvec; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.cycles[i - 1], ncyc);
    EXPECT_EQ(r.steps[i - 1], ncyc);
    EXPECT_NEAR(r.e[i - 1], ritz[i - 1], 1e-12);
    const double res = residual(a, r.v.col(i), r.e[i - 1]);
    EXPECT_NEAR(r.est[i - 1], res * res, 1e-10 * res * res);
    EXPECT_GT(r.est[i - 1], 1e-3);
  }
}

// ---------------------------------------------------------------------------
// Exact eigenvector starts and exact breakdowns

// Unit vectors of a diagonal block have residual exactly 0: they come back
// after one step, converged, with steps 1 and cycles 0, untouched.
TEST_F(Lanczos, ExactEigenvectorStartIsKept) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 10;
  Mat a(n, n);
  for (int i = 1; i <= 5; ++i) a(i, i) = i;
  const Mat blk = random_symmetric(5, rng);
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) a(5 + i, 5 + j) = blk(i, j);
  Mat v0(n, 3);
  v0(1, 1) = 1.0;
  v0(2, 2) = 1.0;
  for (int i = 6; i <= n; ++i) v0(i, 3) = g(rng);
  orthonormalize(v0);

  const Result r = run_svleig(a, v0, {2, 3}, 3, 8, 1e-20, 21, 5.0);
  EXPECT_EQ(r.nbad, 0);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(r.steps[i - 1], 1);
    EXPECT_EQ(r.cycles[i - 1], 0);
    EXPECT_EQ(r.est[i - 1], 0.0);
    EXPECT_EQ(r.e[i - 1], static_cast<double>(i));
    for (int p = 1; p <= n; ++p) EXPECT_EQ(r.v(p, i), p == i ? 1.0 : 0.0);
  }
  EXPECT_EQ(r.cycles[2], 1);
  EXPECT_LT(residual(a, r.v.col(3), r.e[2]), 1e-10);
}

// x = (1,1,1,1)/2 on diag(1,3,1,3): the residual is a unit vector and the
// next Lanczos vector is exactly 0, so the run stops at dimension 2 with
// estimate 0 and an exact eigenvector; the basis is not written past q(:,3).
TEST_F(Lanczos, ExactBreakdownAtSecondStep) {
  kwopts.ip(147) = 3;
  const int n = 6, nk = 10;
  Mat a(n, n);
  const double d[6] = {1, 3, 1, 3, 7, 9};
  for (int i = 1; i <= n; ++i) a(i, i) = d[i - 1];
  Vec x = {0.5, 0.5, 0.5, 0.5, 0.0, 0.0}, y(n, -1.0);
  Vec q(static_cast<std::size_t>(n) * (nk + 1), 42.0);
  double err = -1.0;
  int nsteps = -1;
  SVLBE(a.x.data(), n, x.data(), 0.0, nk, err, nsteps, y.data(), q.data());
  EXPECT_EQ(nsteps, 2);
  EXPECT_EQ(err, 0.0);
  const double lam = dot(n, y.data(),
                         [&] {
                           Vec ay(n);
                           for (int i = 0; i < n; ++i) ay[i] = d[i] * y[i];
                           return ay;
                         }()
                             .data());
  EXPECT_TRUE(std::fabs(lam - 1.0) < 1e-14 || std::fabs(lam - 3.0) < 1e-14) << lam;
  EXPECT_LT(residual(a, y.data(), lam), 1e-14);
  EXPECT_NEAR(dot(n, y.data(), y.data()), 1.0, 1e-15);
  for (int i = 0; i < n; ++i) EXPECT_EQ(q[static_cast<std::size_t>(2 * n + i)], 0.0);
  for (std::size_t i = static_cast<std::size_t>(3 * n); i < q.size(); ++i) ASSERT_EQ(q[i], 42.0);
  EXPECT_EQ(out(), (Lines{"svlbe: nkrymn,nkrymx,err:     2   10  0.0000E+00",
                          "svlbe: nkry,betaf,nkrymx,err:     1  0.1000E+01   10  0.0000E+00",
                          "svlbe: nkry,betaf,nkrymx,err:     2  0.0000E+00   10  0.0000E+00"}));
}

// From a random start the estimate of the Ritz vector closest to the start
// goes up and down; the run returns the vector of the smallest estimate,
// whose true residual against its own Rayleigh quotient is that estimate.
TEST_F(Lanczos, RunKeepsBestVectorNotLast) {
  kwopts.ip(147) = 3;
  std::mt19937_64 rng(77);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 40, nk = 20;
  const Mat a = random_symmetric(n, rng);
  Mat x(n, 1);
  for (double& v : x.x) v = g(rng);
  orthonormalize(x);
  Vec y(n), q(static_cast<std::size_t>(n) * (nk + 1));
  double err = 0.0;
  int nsteps = 0;
  SVLBE(a.x.data(), n, x.x.data(), 0.0, nk, err, nsteps, y.data(), q.data());
  std::vector<double> est;  // squared estimate per Krylov dimension
  const std::string head = "svlbe: nkry,betaf,nkrymx,err: ";
  for (const std::string& l : out())
    if (l.rfind(head, 0) == 0) est.push_back(std::stod(l.substr(head.size() + 5, 12)));
  ASSERT_EQ(est.size(), static_cast<std::size_t>(nk));
  const int best = static_cast<int>(std::min_element(est.begin(), est.end()) - est.begin()) + 1;
  ASSERT_LT(best, nk) << "the last estimate is the smallest: the case shows nothing";
  EXPECT_EQ(nsteps, best);
  EXPECT_NEAR(err * err, est[best - 1], 1e-3 * est[best - 1]);  // 4 digits printed
  double rq = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) rq += y[i - 1] * a(i, k) * y[k - 1];
  EXPECT_NEAR(residual(a, y.data(), rq), err, 1e-6 * err);
  EXPECT_NEAR(dot(n, y.data(), y.data()), 1.0, 1e-12);
}

// A matrix with three distinct eigenvalues has Krylov spaces of dimension
// at most 3: every run ends there with an eigenvector, converged in one
// cycle, however large the limit.
TEST_F(Lanczos, SmallInvariantKrylovSpaceEndsTheRun) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 30;
  const double vals[3] = {-2.0, 0.5, 4.0};
  Mat a(n, n);
  for (int i = 1; i <= n; ++i) a(i, i) = vals[(i - 1) % 3];
  Mat v0(n, 1);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  const Result r = run_svleig(a, v0, {1}, 1, 20, 1e-20, 21);
  EXPECT_EQ(r.nbad, 0);
  EXPECT_EQ(r.steps[0], 3);
  EXPECT_EQ(r.cycles[0], 1);
  EXPECT_LE(r.est[0], 1e-20);
  EXPECT_TRUE(std::fabs(r.e[0] - vals[0]) < 1e-12 || std::fabs(r.e[0] - vals[1]) < 1e-12 ||
              std::fabs(r.e[0] - vals[2]) < 1e-12)
      << r.e[0];
  EXPECT_LT(residual(a, r.v.col(1), r.e[0]), 1e-12);
}

// ---------------------------------------------------------------------------
// Block list

// Positions 1..49 are blocks of one vector; entry 50 becomes nvec and the
// 50th block (positions 50..60) is rotated as one.
TEST_F(Lanczos, FiftiethBlockTakesTheRest) {
  std::mt19937_64 rng(50);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 80, nvec = 60;
  const Mat a = random_symmetric(n, rng);
  Mat v0(n, nvec);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  std::vector<std::int32_t> be;
  for (int b = 1; b <= 49; ++b) be.push_back(b);
  be.push_back(-3);
  const Result r = run_svleig(a, v0, be, 1, 1, 1e-20, 1);
  EXPECT_EQ(r.blockend[49], nvec);
  for (int b = 1; b <= 49; ++b) EXPECT_EQ(r.blockend[b - 1], b);
  for (int i = 1; i <= 49; ++i)
    for (int p = 1; p <= n; ++p) ASSERT_NEAR(r.v(p, i), v0(p, i), 1e-14) << i;
  // Within positions 50..60 A is now diagonal, with ascending values.
  for (int i = 50; i <= nvec; ++i)
    for (int j = 50; j <= nvec; ++j) {
      double s = 0.0;
      for (int p = 1; p <= n; ++p)
        for (int q = 1; q <= n; ++q) s += r.v(p, i) * a(p, q) * r.v(q, j);
      if (i == j)
        EXPECT_NEAR(s, r.e[i - 1], 1e-12);
      else
        EXPECT_NEAR(s, 0.0, 1e-12) << i << " " << j;
    }
  for (int i = 50; i < nvec; ++i) EXPECT_LE(r.e[i - 1], r.e[i]);
}

TEST_F(Lanczos, EarlierEndLeavesEntryFifty) {
  std::mt19937_64 rng(51);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 20, nvec = 6;
  const Mat a = random_symmetric(n, rng);
  Mat v0(n, nvec);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  std::vector<std::int32_t> be(50, -5);
  be[0] = 2;
  be[1] = nvec;
  // nreq above nvec counts every vector (none converges without steps).
  const Result r = run_svleig(a, v0, be, nvec + 4, 1, 1e-20, 1);
  EXPECT_EQ(r.blockend, be);
  EXPECT_EQ(r.nbad, nvec);
}

// A block end beyond nvec is taken as nvec: the last block is positions
// 5..6, rotated as one, and nothing beyond the vectors is touched.
TEST_F(Lanczos, BlockEndBeyondVectorsIsCut) {
  std::mt19937_64 rng(52);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 20, nvec = 6;
  const Mat a = random_symmetric(n, rng);
  Mat v0(n, nvec);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  const Result r = run_svleig(a, v0, {4, 99}, 1, 1, 1e-20, 1);
  EXPECT_EQ(r.blockend[1], 99);
  double s = 0.0;
  for (int p = 1; p <= n; ++p)
    for (int q = 1; q <= n; ++q) s += r.v(p, 5) * a(p, q) * r.v(q, 6);
  EXPECT_NEAR(s, 0.0, 1e-12);
  EXPECT_LE(r.e[4], r.e[5]);
}

// ---------------------------------------------------------------------------
// Krylov limit per cycle, from the trace of every Lanczos run

struct GrowthCase {
  int iopt148;
  std::vector<int> limits;
};

class LanczosGrowth : public Lanczos, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(LanczosGrowth, KrylovLimitPerCycle) {
  const GrowthCase& c = GetParam();
  kwopts.iopt(148) = c.iopt148;
  kwopts.ip(147) = 3;
  std::mt19937_64 rng(148);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 80;
  const Mat a = random_symmetric(n, rng);
  Mat v0(n, 1);
  for (double& x : v0.x) x = g(rng);
  orthonormalize(v0);
  // errmx 0: no estimate gets there, so every run goes to its limit.
  const int ncyc = static_cast<int>(c.limits.size());
  const Result r = run_svleig(a, v0, {1}, 1, 10, 0.0, ncyc);
  EXPECT_EQ(r.nbad, 1);
  EXPECT_EQ(r.cycles[0], ncyc);
  std::vector<int> limits;
  int steps_traced = 0;
  const std::string head = "svlbe: nkrymn,nkrymx,err: ";
  for (const std::string& l : out()) {
    if (l.rfind(head, 0) == 0) limits.push_back(std::stoi(l.substr(head.size() + 5, 5)));
    if (l.rfind("svlbe: nkry,betaf", 0) == 0) ++steps_traced;
  }
  EXPECT_EQ(limits, c.limits);
  int total = 0;
  for (int k : c.limits) total += k;
  EXPECT_EQ(steps_traced, total);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanczosGrowth,
                         ::testing::Values(GrowthCase{0, {10, 10, 10, 10}},
                                           GrowthCase{1,
                                                      {10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 51, 51}}));

// ---------------------------------------------------------------------------
// REORTH2

struct Reorth {
  Mat y{0, 0}, g{0, 0};
  std::vector<std::int32_t> keep;
  int mkept = -1;
};

Reorth reorth(const Mat& x) {
  Reorth r;
  r.y = Mat(x.n, x.m);
  std::fill(r.y.x.begin(), r.y.x.end(), std::numeric_limits<double>::quiet_NaN());
  r.g = Mat(x.m, x.m);
  r.keep.assign(x.m, -1);
  REORTH2(x.x.data(), x.n, x.m, r.y.x.data(), r.g.x.data(), r.keep.data(), r.mkept);
  return r;
}

void expect_orthonormal(const Mat& y, int m, double tol) {
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) EXPECT_NEAR(dot(y.n, y.col(i), y.col(j)), i == j ? 1.0 : 0.0, tol) << i << j;
}

TEST(LanczosReorth, OrthonormalSetIsUnchanged) {
  std::mt19937_64 rng(1);
  std::normal_distribution<double> g(0.0, 1.0);
  Mat x(15, 5);
  for (double& v : x.x) v = g(rng);
  orthonormalize(x);
  const Reorth r = reorth(x);
  EXPECT_EQ(r.mkept, 5);
  EXPECT_EQ(r.keep, (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
  for (std::size_t i = 0; i < x.x.size(); ++i) EXPECT_NEAR(r.y.x[i], x.x[i], 1e-14);
}

// Y^T Y = I, column j of Y lies in the span of x(1..j) (Y^T X upper
// triangular with a positive diagonal) and Y Y^T X = X.
TEST(LanczosReorth, GeneralSetGivesOrthonormalBasisOfItsSpan) {
  std::mt19937_64 rng(2);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 12, m = 6;
  Mat x(n, m);
  for (double& v : x.x) v = g(rng);
  for (int i = 1; i <= n; ++i) x(i, 4) = x(i, 1) + 1e-3 * x(i, 4);  // nearly dependent, still kept
  const Mat x0 = x;
  const Reorth r = reorth(x);
  EXPECT_EQ(x.x, x0.x);
  EXPECT_EQ(r.mkept, m);
  // Gram-Schmidt loses orthogonality in proportion to the condition number
  // (about 1e3 here).
  expect_orthonormal(r.y, m, 5e-12);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) {
      const double s = dot(n, r.y.col(i), x.col(j));
      if (i > j) {
        EXPECT_NEAR(s, 0.0, 1e-10);
      }
      if (i == j) {
        EXPECT_GT(s, 0.0);
      }
    }
  for (int j = 1; j <= m; ++j)
    for (int p = 1; p <= n; ++p) {
      double s = 0.0;
      for (int i = 1; i <= m; ++i) s += r.y(p, i) * dot(n, r.y.col(i), x.col(j));
      EXPECT_NEAR(s, x(p, j), 1e-10);
    }
}

// A combination of earlier columns and a zero column are dropped; the kept
// ones are packed to the front, orthonormal and span the independent ones.
TEST(LanczosReorth, DependentColumnsAreDropped) {
  std::mt19937_64 rng(4);
  std::normal_distribution<double> g(0.0, 1.0);
  const int n = 9;
  Mat x(n, 5);
  for (int i = 1; i <= n; ++i) {
    x(i, 1) = g(rng);
    x(i, 2) = g(rng);
    x(i, 4) = g(rng);
  }
  for (int i = 1; i <= n; ++i) x(i, 3) = 0.5 * x(i, 1) - 2.0 * x(i, 2);
  const Reorth r = reorth(x);
  EXPECT_EQ(r.keep, (std::vector<std::int32_t>{1, 1, 0, 1, 0}));
  EXPECT_EQ(r.mkept, 3);
  for (int j = 1; j <= 3; ++j)
    for (int p = 1; p <= n; ++p) ASSERT_TRUE(std::isfinite(r.y(p, j)));
  expect_orthonormal(r.y, 3, 1e-14);
  const int src[3] = {1, 2, 4};
  for (int c : src)
    for (int p = 1; p <= n; ++p) {
      double s = 0.0;
      for (int i = 1; i <= 3; ++i) s += r.y(p, i) * dot(n, r.y.col(i), x.col(c));
      EXPECT_NEAR(s, x(p, c), 1e-12);
    }
}

// Two start vectors of one block that both lie closest to the lowest
// eigenvector of diag(1..6): with the full Krylov space both refine to it,
// so the second refined vector depends on the first. It leaves the refined
// set, keeps its column and eigenvalue and stays unconverged, and nothing
// turns into NaN. In the next cycle it is refined alone, and (as vectors
// are not orthogonalized against converged ones) it becomes the same
// eigenvector once more.
TEST_F(Lanczos, DependentRefinedVectorKeepsItsColumn) {
  const int n = 6;
  Mat a(n, n);
  for (int i = 1; i <= n; ++i) a(i, i) = i;
  // A two-dimensional start space whose two Ritz vectors both have their
  // largest component on e1 (found by a seeded search).
  std::mt19937_64 rng(6);
  std::normal_distribution<double> g(0.0, 1.0);
  Mat v0(n, 2);
  bool found = false;
  for (int t = 0; t < 100000 && !found; ++t) {
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= n; ++i) v0(i, j) = (i == 1 ? 3.0 : 1.0) * g(rng);
    orthonormalize(v0);
    Mat h(2, 2);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        double s = 0.0;
        for (int p = 1; p <= n; ++p) s += v0(p, i) * a(p, p) * v0(p, j);
        h(i, j) = s;
      }
    Vec w;
    Mat z(2, 2);
    dense_eigen(h, w, z);
    found = true;
    for (int j = 1; j <= 2; ++j) {
      const double c1 = std::fabs(v0(1, 1) * z(1, j) + v0(1, 2) * z(2, j));
      for (int p = 2; p <= n; ++p)
        if (std::fabs(v0(p, 1) * z(1, j) + v0(p, 2) * z(2, j)) > 0.95 * c1) found = false;
    }
  }
  ASSERT_TRUE(found);
  // The columns after the first Ritz rotation.
  Mat ritz_v(n, 2), h(2, 2);
  Vec ritz_e(2);
  SSDIAGB(v0.x.data(), n, 2, a.x.data(), ritz_v.x.data(), ritz_e.data(), h.x.data());

  const Result r = run_svleig(a, v0, {2}, 2, n, 1e-20, 1);
  EXPECT_EQ(r.nbad, 1);
  EXPECT_NEAR(r.e[0], 1.0, 1e-13);
  EXPECT_NEAR(std::fabs(r.v(1, 1)), 1.0, 1e-13);
  EXPECT_EQ(r.cycles, (std::vector<std::int32_t>{1, 1}));
  EXPECT_LE(r.est[1], 1e-20);  // its own run converged, to the same vector
  EXPECT_EQ(r.e[1], ritz_e[1]);
  for (int p = 1; p <= n; ++p) EXPECT_EQ(r.v(p, 2), ritz_v(p, 2));
  for (double x : r.v.x) EXPECT_TRUE(std::isfinite(x));

  const Result r2 = run_svleig(a, v0, {2}, 2, n, 1e-20, 21);
  EXPECT_EQ(r2.nbad, 0);
  EXPECT_EQ(r2.cycles, (std::vector<std::int32_t>{1, 2}));
  EXPECT_NEAR(r2.e[1], 1.0, 1e-13);
  EXPECT_NEAR(std::fabs(r2.v(1, 2)), 1.0, 1e-13);
}

// ---------------------------------------------------------------------------
// Summary table and trace lines

TEST_F(Lanczos, SummaryLayout) {
  const std::int32_t be[50] = {2, 3};
  const double e[3] = {-1.5, 0.25, 1234.5};
  const double est[3] = {1.234e-10, 0.0, 7.0};
  const std::int32_t steps[3] = {5, 1, 120};
  const std::int32_t cycles[3] = {2, 0, 21};
  SVLSUMM(3, be, e, est, steps, cycles);
  EXPECT_EQ(out(), (Lines{"   #    block  steps   cycles   error estimate  eigenvalue",
                          "  ---   -----   -----   ------   --------------  ----------",
                          "    1      1      5      2        1.234E-10      -1.500000E+00",
                          "    2      1      1      0        0.000E+00       2.500000E-01",
                          "    3      2    120     21        7.000E+00       1.234500E+03"}));
}

// The whole trace of a run with one exact start vector: the settings, the
// summary with the entry values of est, the refinement and the summary
// after the cycle.
TEST_F(Lanczos, TraceLinesOfOneRun) {
  kwopts.ip(147) = 3;
  Mat a(2, 2);
  a(1, 1) = 2.0;
  a(2, 2) = 3.0;
  Mat v0(2, 1);
  v0(1, 1) = 1.0;
  run_svleig(a, v0, {1}, 1, 5, 1e-10, 21, 9.0);
  EXPECT_EQ(out(),
            (Lines{"svleig: nvec,nreq:     1    1", "svleig: nkrymx,ncycmx,errmx:     5   21  0.1000E-09",
                   "   #    block  steps   cycles   error estimate  eigenvalue",
                   "  ---   -----   -----   ------   --------------  ----------",
                   "    1      1      0      0        9.000E+00       2.000000E+00",
                   "...refining vector    1", "svlbe: nkrymn,nkrymx,err:     2    5  0.1000E-09",
                   "svlbe: nkry,betaf,nkrymx,err:     1  0.0000E+00    5  0.1000E-09",
                   "   #    block  steps   cycles   error estimate  eigenvalue",
                   "  ---   -----   -----   ------   --------------  ----------",
                   "    1      1      1      0        0.000E+00       2.000000E+00"}));
}

TEST_F(Lanczos, NoTraceBelowLevelThree) {
  kwopts.ip(147) = 2;
  Mat a(2, 2);
  a(1, 1) = 2.0;
  a(2, 2) = 3.0;
  a(1, 2) = a(2, 1) = 0.5;
  Mat v0(2, 1);
  v0(1, 1) = 1.0;
  run_svleig(a, v0, {1}, 1, 5, 1e-10, 21);
  EXPECT_EQ(out(), Lines{});
}

// ---------------------------------------------------------------------------
// Fatal paths

TEST_F(Lanczos, KrylovLimitAbove51IsFatal) {
  std::mt19937_64 rng(9);
  const Mat a = random_symmetric(60, rng);
  Mat v0(60, 1);
  v0(1, 1) = 1.0;
  const Lines msg = dir_.fatal_message([&] { run_svleig(a, v0, {1}, 1, 52, 1e-10, 21); }, "fatal.out");
  EXPECT_EQ(msg,
            (Lines{"  Krylov dimension above 51 is not allowed for the Lanczos refinement:          52"}));
  const Lines msg2 = dir_.fatal_message(
      [&] {
        Vec y(60), q(60 * 53);
        double err = 0.0;
        int ns = 0;
        SVLBE(a.x.data(), 60, v0.x.data(), 1e-10, 52, err, ns, y.data(), q.data());
      },
      "fatal2.out");
  EXPECT_EQ(msg2, msg);
}

// A chain matrix started from e1: the Lanczos vectors are e2, then
// (e3 + e4)/sqrt(2), whose product with A overflows in row 5, so the third
// diagonal element of T is NaN and the tridiagonal QL iteration fails.
TEST_F(Lanczos, TridiagonalFailureIsFatal) {
  const int n = 5;
  Mat a(n, n);
  a(1, 2) = a(2, 1) = 1.0;
  a(2, 3) = a(3, 2) = a(2, 4) = a(4, 2) = 1.0;
  a(3, 5) = a(5, 3) = a(4, 5) = a(5, 4) = 1.5e308;
  Vec x = {1.0, 0.0, 0.0, 0.0, 0.0};
  const Lines msg = dir_.fatal_message([&] {
    Vec y(n), q(static_cast<std::size_t>(n) * 6);
    double err = 0.0;
    int ns = 0;
    SVLBE(a.x.data(), n, x.data(), 1e-20, 5, err, ns, y.data(), q.data());
  });
  ASSERT_EQ(msg.size(), 1u);
  EXPECT_EQ(msg[0].rfind("  diagonalization failed in svlbe  ", 0), 0u) << msg[0];
}

// An all-NaN matrix: the dense eigensolver reports no convergence.
TEST_F(Lanczos, DenseFailureIsFatal) {
  const int n = 4, m = 3;
  Mat a(n, n);
  std::fill(a.x.begin(), a.x.end(), std::numeric_limits<double>::quiet_NaN());
  Mat v(n, m);
  for (int j = 1; j <= m; ++j) v(j, j) = 1.0;
  const Lines msg = dir_.fatal_message([&] {
    Mat w(n, m), h(m, m);
    Vec eig(m);
    SSDIAGB(v.x.data(), n, m, a.x.data(), w.x.data(), eig.data(), h.x.data());
  });
  ASSERT_EQ(msg.size(), 1u);
  EXPECT_EQ(msg[0].rfind("  diagonalization failed in ssdiagb  ", 0), 0u) << msg[0];
}

}  // namespace
