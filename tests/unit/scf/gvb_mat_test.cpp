// Matrix exponential, logarithm and orbital ordering of the GVB step: the
// exponential against closed forms and against scipy.linalg.expm (committed
// values), its orthogonality, the columns beyond n left alone, the logarithm
// as its inverse; the column reordering with ties and without rows, with its
// printed lines; the damped average against the closed form of two
// directions and the eigen-equation of the projector; the averaging switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/scf/gvb.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

double& el(Mat& a, int ld, int i, int j) { return a[std::size_t(i - 1 + (j - 1) * ld)]; }
double el(const Mat& a, int ld, int i, int j) { return a[std::size_t(i - 1 + (j - 1) * ld)]; }

// exp of r (n x n in an ld x ld array) through EXPMTX.
Mat expmtx(int n, int ld, Mat r) {
  Mat e(std::size_t(ld) * ld, 7.0), t(e.size(), 7.0), w(e.size(), 7.0);
  EXPMTX(n, ld, r.data(), e.data(), t.data(), w.data());
  return r;
}

// Largest |a'a - I| over the n x n block.
double orthogonality_error(const Mat& a, int n, int ld) {
  double err = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += el(a, ld, k, i) * el(a, ld, k, j);
      err = std::max(err, std::abs(s - (i == j ? 1.0 : 0.0)));
    }
  return err;
}

// The committed scipy case: the antisymmetric R and expm(R), column-major.
struct ExpmCase {
  int n = 0;
  Mat r, e;
};
ExpmCase read_expm_case() {
  std::ifstream in(source_dir() / "tests/fixtures/expm/expm6.txt");
  ExpmCase c;
  in >> c.n;
  c.r.assign(std::size_t(c.n) * c.n, 0.0);
  c.e = c.r;
  for (Mat* m : {&c.r, &c.e})
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) in >> el(*m, c.n, i, j);
  EXPECT_TRUE(in) << "fixture unreadable";
  return c;
}

// The list-directed line of these items.
std::string ld_line(const fio::Items& it) { return fio::list_directed(it).at(0); }

class GvbMat : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts.ip(143) = 1;
    kwopts.opt(136) = 0.0;
    kw93 = kw93_blk{};
  }
};

// ---------------------------------------------------------------------------
// EXPMTX, LNMTX

TEST_F(GvbMat, ExpOfZeroIsTheIdentity) {
  const Mat e = expmtx(3, 3, Mat(9, 0.0));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(el(e, 3, i, j), i == j ? 1.0 : 0.0) << i << "," << j;
}

TEST_F(GvbMat, ExpOfAPlaneAngleIsTheRotation) {
  for (double th : {0.05, 0.4, -0.3, 1.2}) {
    Mat r(4, 0.0);
    el(r, 2, 2, 1) = th;
    el(r, 2, 1, 2) = -th;
    const Mat e = expmtx(2, 2, r);
    EXPECT_NEAR(el(e, 2, 1, 1), std::cos(th), 1e-15) << th;
    EXPECT_NEAR(el(e, 2, 2, 2), std::cos(th), 1e-15) << th;
    EXPECT_NEAR(el(e, 2, 2, 1), std::sin(th), 1e-15) << th;
    EXPECT_NEAR(el(e, 2, 1, 2), -std::sin(th), 1e-15) << th;
  }
}

TEST_F(GvbMat, ExpOfRandomAntisymmetricMatchesScipyAndIsOrthogonal) {
  const ExpmCase c = read_expm_case();
  ASSERT_EQ(c.n, 6);
  const Mat e = expmtx(c.n, c.n, c.r);
  EXPECT_LT(orthogonality_error(e, c.n, c.n), 1e-13);
  for (std::size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], c.e[k], 1e-12) << k;
}

TEST_F(GvbMat, ExpWithNBelowLdReplacesOnlyTheFirstNColumns) {
  const int n = 2, ld = 4;
  const double th = 0.3;
  Mat r(std::size_t(ld) * ld);
  for (std::size_t k = 0; k < r.size(); ++k) r[k] = 10.0 + double(k);  // rubbish everywhere
  el(r, ld, 1, 1) = 0.0;
  el(r, ld, 2, 2) = 0.0;
  el(r, ld, 2, 1) = th;
  el(r, ld, 1, 2) = -th;
  const Mat before = r;
  const Mat e = expmtx(n, ld, r);
  EXPECT_NEAR(el(e, ld, 1, 1), std::cos(th), 1e-15);
  EXPECT_NEAR(el(e, ld, 2, 1), std::sin(th), 1e-15);
  EXPECT_NEAR(el(e, ld, 1, 2), -std::sin(th), 1e-15);
  EXPECT_NEAR(el(e, ld, 2, 2), std::cos(th), 1e-15);
  // The rubbish below the block does not enter; the result is 0 there.
  for (int j = 1; j <= n; ++j)
    for (int i = n + 1; i <= ld; ++i) EXPECT_EQ(el(e, ld, i, j), 0.0) << i << "," << j;
  for (int j = n + 1; j <= ld; ++j)
    for (int i = 1; i <= ld; ++i) EXPECT_EQ(el(e, ld, i, j), el(before, ld, i, j)) << i << "," << j;
}

TEST_F(GvbMat, LnInvertsExpForSmallAngles) {
  ExpmCase c = read_expm_case();
  const int n = c.n;
  Mat r = c.r;
  for (double& x : r) x *= 0.25;  // entries up to 0.1: ||exp(R) - I|| well below 1
  Mat a = expmtx(n, n, r);
  Mat t(a.size(), 3.0), e(a.size(), 3.0), w(a.size(), 3.0);
  LNMTX(n, n, a.data(), t.data(), e.data(), w.data());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], r[k], 1e-13) << k;
}

TEST_F(GvbMat, LnOfAPlaneRotationIsItsAngle) {
  const int n = 2, ld = 3;
  const double th = 0.2;
  Mat a(std::size_t(ld) * ld, 5.0);
  el(a, ld, 1, 1) = std::cos(th);
  el(a, ld, 2, 1) = std::sin(th);
  el(a, ld, 1, 2) = -std::sin(th);
  el(a, ld, 2, 2) = std::cos(th);
  Mat t(a.size()), e(a.size()), w(a.size());
  LNMTX(n, ld, a.data(), t.data(), e.data(), w.data());
  EXPECT_NEAR(el(a, ld, 2, 1), th, 1e-15);
  EXPECT_NEAR(el(a, ld, 1, 2), -th, 1e-15);
  EXPECT_NEAR(el(a, ld, 1, 1), 0.0, 1e-15);
  EXPECT_NEAR(el(a, ld, 2, 2), 0.0, 1e-15);
  EXPECT_EQ(el(a, ld, 3, 1), 0.0);
  EXPECT_EQ(el(a, ld, 1, 3), 5.0);  // column 3 not touched
}

TEST_F(GvbMat, LnOfADiagonalMatrixIsTheLogOfItsElements) {
  // X = diag(0.5, -0.4, 0): the series needs all its terms for 0.5.
  const int n = 3;
  Mat a(9, 0.0);
  el(a, n, 1, 1) = 1.5;
  el(a, n, 2, 2) = 0.6;
  el(a, n, 3, 3) = 1.0;
  Mat t(9), e(9), w(9);
  LNMTX(n, n, a.data(), t.data(), e.data(), w.data());
  EXPECT_NEAR(el(a, n, 1, 1), std::log(1.5), 1e-15);
  EXPECT_NEAR(el(a, n, 2, 2), std::log(0.6), 1e-15);
  EXPECT_EQ(el(a, n, 3, 3), 0.0);
}

// ---------------------------------------------------------------------------
// MATRORD

TEST_F(GvbMat, MatrordOrdersByWeightAndKeepsTiesInColumnOrder) {
  const int ld = 4, m = 2, n = 3;
  Mat a(std::size_t(ld) * n, 0.0);
  // Weights in rows 1..2: 0.5, 1.0, 1.0; row 3 does not count.
  el(a, ld, 1, 1) = 0.5;  el(a, ld, 2, 1) = 0.5;  el(a, ld, 3, 1) = 9.0;
  el(a, ld, 1, 2) = 1.0;  el(a, ld, 2, 2) = 0.0;  el(a, ld, 3, 2) = 0.1;
  el(a, ld, 1, 3) = 0.0;  el(a, ld, 2, 3) = -1.0; el(a, ld, 3, 3) = 0.2;
  el(a, ld, 4, 1) = 77.0;  // row ld > n: not moved
  const Mat a0 = a;
  Mat b(a.size()), s(n);
  std::vector<std::int32_t> indx(n);
  MATRORD(ld, m, n, a.data(), b.data(), s.data(), indx.data());

  EXPECT_EQ(indx, (std::vector<std::int32_t>{2, 3, 1}));
  EXPECT_DOUBLE_EQ(s[0], -0.5 + 1 * double(0.01f));
  EXPECT_DOUBLE_EQ(s[1], -1.0 + 2 * double(0.01f));
  EXPECT_DOUBLE_EQ(s[2], -1.0 + 3 * double(0.01f));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_EQ(el(a, ld, i, j), el(a0, ld, i, indx[j - 1])) << i << "," << j;
  EXPECT_EQ(el(a, ld, 4, 1), 77.0);
  EXPECT_EQ(dir_.lines(), (Lines{"  Overlaps ", "   -0.490000   -0.980000   -0.970000",
                                  "  Reorder by overlap ", "    2    3    1"}));
}

TEST_F(GvbMat, MatrordWithoutRowsKeepsTheOrderAndPrintsTheKeys) {
  const int ld = 7, n = 7;
  Mat a(std::size_t(ld) * n);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = double(k);
  const Mat a0 = a;
  Mat b(a.size()), s(n);
  std::vector<std::int32_t> indx(n);
  MATRORD(ld, 0, n, a.data(), b.data(), s.data(), indx.data());
  EXPECT_EQ(indx, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(a, a0);
  EXPECT_EQ(dir_.lines(),
            (Lines{"  Overlaps ",
                   "    0.010000    0.020000    0.030000    0.040000    0.050000    0.060000",
                   "    0.070000", "  Reorder by overlap ", "    1    2    3    4    5    6    7"}));
}

// ---------------------------------------------------------------------------
// MATAVEG

// One new vector (cos t, sin t) against the old e_1: the averaged first
// vector lies at the angle phi with tan 2 phi = sin 2t / (cos 2t + scale).
struct AvegCase {
  double opt136;
  double scale;  // the weight of the old vectors that applies
};

TEST_F(GvbMat, MatavegAveragesTwoDirectionsWithTheOldWeight) {
  const double th = 0.5;
  for (const AvegCase c : {AvegCase{0.0, 1.0}, AvegCase{5.0e-5, 1.0}, AvegCase{3.0, 3.0},
                           AvegCase{0.5, 0.5}}) {
    kwopts.opt(136) = c.opt136;
    const int ld = 2, m = 1, n = 2;
    Mat a(std::size_t(ld) * n, 0.0), b(a.size()), w(2), work(15000);
    el(a, ld, 1, 1) = std::cos(th);
    el(a, ld, 2, 1) = std::sin(th);
    MATAVEG(ld, m, n, a.data(), b.data(), w.data(), work.data());
    const double phi = 0.5 * std::atan2(std::sin(2 * th), std::cos(2 * th) + c.scale);
    EXPECT_NEAR(el(a, ld, 1, 1), std::cos(phi), 1e-14) << c.opt136;
    EXPECT_NEAR(el(a, ld, 2, 1), std::sin(phi), 1e-14) << c.opt136;
    EXPECT_NEAR(el(a, ld, 1, 2), -std::sin(phi), 1e-14) << c.opt136;
    EXPECT_NEAR(el(a, ld, 2, 2), std::cos(phi), 1e-14) << c.opt136;
    if (c.scale == 1.0) {
      // Equal weights: the bisector, eigenvalues w1 (1 +- cos t).
      EXPECT_NEAR(phi, th / 2, 1e-15);
      const double w1 = double(0.01f) - 1.0;
      EXPECT_NEAR(w[0], w1 * (1 + std::cos(th)), 1e-14);
      EXPECT_NEAR(w[1], w1 * (1 - std::cos(th)), 1e-14);
    }
  }
}

TEST_F(GvbMat, MatavegGivesTheEigenvectorsOfTheWeightedProjector) {
  const int ld = 4, m = 2, n = 3;
  kwopts.opt(136) = 0.7;
  // Two orthonormal new vectors in 3 dimensions.
  Mat a(std::size_t(ld) * n, 0.0);
  const double c = std::cos(0.3), s = std::sin(0.3), c2 = std::cos(0.2), s2 = std::sin(0.2);
  el(a, ld, 1, 1) = c;  el(a, ld, 2, 1) = s * c2;  el(a, ld, 3, 1) = s * s2;
  el(a, ld, 1, 2) = -s; el(a, ld, 2, 2) = c * c2;  el(a, ld, 3, 2) = c * s2;
  // The operator the average diagonalizes: sum of w_k (a_k a_k' + 0.7 e_k e_k').
  Mat bref(9, 0.0);
  for (int k = 1; k <= m; ++k) {
    const double wk = double(0.01f) * k - 1.0;
    for (int i = 1; i <= n; ++i)
      for (int l = 1; l <= n; ++l) el(bref, 3, i, l) += wk * el(a, ld, i, k) * el(a, ld, l, k);
    el(bref, 3, k, k) += 0.7 * wk;
  }
  Mat b(a.size()), w(3), work(15000);
  MATAVEG(ld, m, n, a.data(), b.data(), w.data(), work.data());
  EXPECT_LT(w[0], w[1]);
  EXPECT_LT(w[1], w[2]);
  EXPECT_LT(orthogonality_error(a, n, ld), 1e-14);
  for (int v = 1; v <= n; ++v) {
    EXPECT_GE(el(a, ld, v, v), 0.0) << v;  // phase: diagonal element not negative
    for (int i = 1; i <= n; ++i) {
      double bv = 0.0;
      for (int l = 1; l <= n; ++l) bv += el(bref, 3, i, l) * el(a, ld, l, v);
      EXPECT_NEAR(bv, w[std::size_t(v - 1)] * el(a, ld, i, v), 1e-14) << v << "," << i;
    }
  }
  EXPECT_EQ(dir_.text(), "");  // ip(143) 1: silent
}

TEST_F(GvbMat, MatavegPrintsScaleDiagonalAndEigenvaluesAtLevelTwo) {
  kwopts.ip(143) = 2;
  kwopts.opt(136) = 3.0;
  const int ld = 2, m = 1, n = 2;
  Mat a{1.0, 0.0, 0.0, 0.0}, b(4), w(2), work(15000);
  MATAVEG(ld, m, n, a.data(), b.data(), w.data(), work.data());
  // b = -0.99 (e1 e1' + 3 e1 e1'): diagonal (-3.96, 0), eigenvalues the same.
  EXPECT_EQ(dir_.lines(), (Lines{ld_line(fio::Items(" Mat_Aveg scale for old Orbs ", 3.0)),
                                 ld_line(fio::Items(" Diagonal for Mat_Aveg", 1, 2)),
                                 "   -3.960000    0.000000",
                                 ld_line(fio::Items(" Eigenvalue for Mat_Aveg", 1, 2)),
                                 "   -3.960000    0.000000"}));
  EXPECT_EQ(a, (Mat{1.0, 0.0, 0.0, 1.0}));
}

// ---------------------------------------------------------------------------
// SETDOAV

struct DoavCase {
  int iteravg, istavg, iavgoff;
  std::vector<int> averaging;  // iterations 1..10 that average
};

TEST_F(GvbMat, SetdoavFollowsPeriodStartAndOffSwitch) {
  const DoavCase cases[] = {
      {0, 0, 0, {}},
      {1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {3, 0, 0, {1, 4, 7, 10}},
      {3, 5, 0, {1, 2, 3, 4, 7, 10}},
      {0, 5, 0, {1, 2, 3, 4}},
      {3, 5, 1, {}},
      {1, 0, -2, {}},
  };
  for (const DoavCase& c : cases) {
    kw93.iteravg = c.iteravg;
    kw93.istavg = c.istavg;
    kw93.iavgoff = c.iavgoff;
    std::vector<int> got;
    for (int iter = 1; iter <= 10; ++iter) {
      int idoav = -7;
      SETDOAV(idoav, iter);
      ASSERT_TRUE(idoav == 0 || idoav == 1);
      if (idoav == 1) got.push_back(iter);
    }
    EXPECT_EQ(got, c.averaging) << c.iteravg << " " << c.istavg << " " << c.iavgoff;
  }
}

}  // namespace
