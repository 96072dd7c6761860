// The d, f and g orbital matrices of single operations and of the operation
// list, and the norm tables of the Cartesian and pure functions.
//
// The operation matrices come from the axis-angle formula (Rodrigues) here,
// not from the library's search. The checks rest on group theory: the trace
// of a pure shell's matrix is the character 1 + 2 sum cos(m a) of the
// rotation, the matrices multiply like the operations, and they keep the
// Gaussian overlap of the shell's functions; the norms are compared with
// closed forms of the Gaussian moments.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;

// The three pure matrices of one operation (element a + p*b).
struct Pure {
  std::vector<double> d = std::vector<double>(25), f = std::vector<double>(49),
                      g = std::vector<double>(81);
  const std::vector<double>& shell(int l) const { return l == 2 ? d : l == 3 ? f : g; }
};
Pure pure(const Mat3& m) {
  Pure p;
  pg::makepurematrix(m, p.d.data(), p.f.data(), p.g.data());
  return p;
}
double trace(const std::vector<double>& m, int p) {
  double t = 0;
  for (int i = 0; i < p; ++i) t += m[i + p * i];
  return t;
}
// The character of a rotation by a on functions of momentum l.
double chi(int l, double a) {
  double t = 1;
  for (int m = 1; m <= l; ++m) t += 2 * std::cos(m * a);
  return t;
}
// c = b a as p x p matrices with element (row a, column b) at a + p*b.
std::vector<double> matmul(const std::vector<double>& x, const std::vector<double>& y, int p) {
  std::vector<double> c(p * p, 0.0);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j)
      for (int k = 0; k < p; ++k) c[i + p * j] += x[i + p * k] * y[k + p * j];
  return c;
}
const double* purenorm(int l) {
  return l == 2 ? pg::purenorm2 : l == 3 ? pg::purenorm3 : pg::purenorm4;
}

const std::vector<Vec3> kAxes = {{0, 0, 1},    {1, 0, 0},        {0, 1, 0},     {1, 1, 1},
                                 {1, -2, 0.5}, {0.3, 0.4, -1.2}, {-2, 0.1, 0.7}};
const std::vector<double> kAngles = {
    2 * kPi / 2,     2 * kPi / 3, 2 * kPi / 4, 2 * kPi * 3 / 4, 2 * kPi / 5,
    2 * kPi * 2 / 5, 2 * kPi / 6, 2 * kPi / 8, 1.234,           -0.4};

class Orbital : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    pg::makecartnorm();
    pg::makepurenorm();
  }
  void TearDown() override { pg::release_all(); }
};

// ---------------------------------------------------------------------------
// Single operations

TEST_F(Orbital, IdentityGivesUnitMatrices) {
  const Pure p = pure({1, 0, 0, 0, 1, 0, 0, 0, 1});
  for (int l = 2; l <= 4; ++l) {
    const int n = 2 * l + 1;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        EXPECT_NEAR(p.shell(l)[a + n * b], a == b ? 1.0 : 0.0, 1e-15) << l << " " << a << " " << b;
  }
}

TEST_F(Orbital, InversionIsEvenForDAndGOddForF) {
  const Pure p = pure({-1, 0, 0, 0, -1, 0, 0, 0, -1});
  for (int l = 2; l <= 4; ++l) {
    const int n = 2 * l + 1;
    const double sign = l == 3 ? -1.0 : 1.0;
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        EXPECT_NEAR(p.shell(l)[a + n * b], a == b ? sign : 0.0, 1e-15) << l << " " << a << " " << b;
  }
}

TEST_F(Orbital, C4AboutZCarriesXzToYzAndYzToMinusXz) {
  Mat3 m{};
  m[1] = -1;
  m[3] = 1;
  m[8] = 1;
  const Pure p = pure(m);
  // Rows: 0 the z-type function, 1 xz, 2 yz, 3 xx - yy, 4 xy.
  std::vector<double> want(25, 0.0);
  want[0 + 5 * 0] = 1;
  want[1 + 5 * 2] = 1;
  want[2 + 5 * 1] = -1;
  want[3 + 5 * 3] = -1;
  want[4 + 5 * 4] = -1;
  for (int i = 0; i < 25; ++i) EXPECT_NEAR(p.d[i], want[i], 1e-15) << i;
}

TEST_F(Orbital, TracesAreTheCharactersOfTheRotation) {
  for (const Vec3& u : kAxes)
    for (double a : kAngles) {
      const Pure c = pure(rot(u, a));
      const Pure s = pure(srot(u, a));
      for (int l = 2; l <= 4; ++l) {
        const int n = 2 * l + 1;
        EXPECT_NEAR(trace(c.shell(l), n), chi(l, a), 1e-12) << "C l=" << l << " a=" << a;
        // S(a) is the inversion times the rotation by a + pi.
        const double parity = l % 2 ? -1.0 : 1.0;
        EXPECT_NEAR(trace(s.shell(l), n), parity * chi(l, a + kPi), 1e-12)
            << "S l=" << l << " a=" << a;
      }
    }
}

// The matrices of a product are the products of the matrices, in the order
// of function composition: D(A B) = D(B) D(A).
TEST_F(Orbital, MatricesMultiplyLikeTheOperations) {
  const std::vector<Mat3> ops = {rot({1, -2, 0.5}, 1.234), srot({0.3, 0.4, -1.2}, 2 * kPi / 5),
                                 rot({1, 1, 1}, 2 * kPi / 3), srot({-2, 0.1, 0.7}, -0.4)};
  for (const Mat3& a : ops)
    for (const Mat3& b : ops) {
      const Pure pa = pure(a), pb = pure(b), pab = pure(mul(a, b));
      for (int l = 2; l <= 4; ++l) {
        const int n = 2 * l + 1;
        const std::vector<double> want = matmul(pb.shell(l), pa.shell(l), n);
        for (int i = 0; i < n * n; ++i)
          EXPECT_NEAR(pab.shell(l)[i], want[i], 1e-12) << l << " " << i;
      }
    }
}

// The pure functions of the tables are not all of one norm (xy and
// (xx - yy)/sqrt(2) differ by a factor 2), so a matrix is orthogonal only
// after the rescaling by the square roots of the pure norms; for operations
// that only permute and reflect the axes it is orthogonal as it stands.
TEST_F(Orbital, RescaledMatricesAreOrthogonal) {
  for (const Vec3& u : kAxes)
    for (double a : kAngles)
      for (const Mat3& m : {rot(u, a), srot(u, a)}) {
        const Pure p = pure(m);
        for (int l = 2; l <= 4; ++l) {
          const int n = 2 * l + 1;
          const double* w = purenorm(l);
          std::vector<double> o(n * n);
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
              o[i + n * j] = p.shell(l)[i + n * j] * std::sqrt(w[j] / w[i]);
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
              double s = 0;
              for (int k = 0; k < n; ++k) s += o[i + n * k] * o[j + n * k];
              ASSERT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << "l=" << l << " a=" << a;
            }
        }
      }
}

TEST_F(Orbital, SignedAxisPermutationsGiveOrthogonalMatrices) {
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int seen = 0;
  for (const auto& pm : perms)
    for (int sg = 0; sg < 8; ++sg) {
      Mat3 m{};
      for (int i = 0; i < 3; ++i) m[3 * i + pm[i]] = (sg >> i) & 1 ? -1.0 : 1.0;
      const Pure p = pure(m);
      for (int l = 2; l <= 4; ++l) {
        const int n = 2 * l + 1;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += p.shell(l)[i + n * k] * p.shell(l)[j + n * k];
            ASSERT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
          }
      }
      ++seen;
    }
  EXPECT_EQ(seen, 48);
}

// The Cartesian matrix is the substitution of the transposed matrix into
// the monomials: check it against direct evaluation at sample points.
TEST_F(Orbital, CartesianMatricesEvaluateTheMonomialsAtTheMovedPoint) {
  const Mat3 m = srot({0.3, 0.4, -1.2}, 1.1);
  double t2[36], t3[100], t4[225];
  pg::makecartmatrix(m, t2, t3, t4);
  const int exd[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  const int exf[10][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {2, 0, 1},
                          {1, 2, 0}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 1, 1}};
  const int exg[15][3] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {3, 1, 0}, {3, 0, 1},
                          {1, 3, 0}, {0, 3, 1}, {1, 0, 3}, {0, 1, 3}, {2, 2, 0},
                          {2, 0, 2}, {0, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
  auto mono = [](const int* e, const double* r) {
    return std::pow(r[0], e[0]) * std::pow(r[1], e[1]) * std::pow(r[2], e[2]);
  };
  for (const Vec3& r : std::vector<Vec3>{{0.7, -1.3, 0.4}, {-0.2, 0.5, 1.9}}) {
    // The point moved by the transpose of m.
    const double q[3] = {m[0] * r[0] + m[3] * r[1] + m[6] * r[2],
                         m[1] * r[0] + m[4] * r[1] + m[7] * r[2],
                         m[2] * r[0] + m[5] * r[1] + m[8] * r[2]};
    auto check = [&](const int(*ex)[3], int n, const double* t) {
      for (int k = 0; k < n; ++k) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += t[k + n * j] * mono(ex[j], r.data());
        EXPECT_NEAR(s, mono(ex[k], q), 1e-12) << n << " " << k;
      }
    };
    check(exd, 6, t2);
    check(exf, 10, t3);
    check(exg, 15, t4);
  }
}

// ---------------------------------------------------------------------------
// Norm tables

// (2a - 1)!! / 2^a: the Gaussian moment of x^(2a), exp(-x^2) normalized.
double moment2(int a) {
  double v = 1;
  for (int i = 1; i <= a; ++i) v *= (2 * i - 1) / 2.0;
  return v;
}
double moment(int n) { return n % 2 ? 0.0 : moment2(n / 2); }

TEST_F(Orbital, CartesianNormsAndOverlapsMatchTheGaussianMoments) {
  struct Shell {
    int n;
    const double* norm;
    const double* ovl;
    std::vector<std::array<int, 3>> ex;
  };
  const std::vector<Shell> shells = {
      {6,
       pg::cartnorm2,
       &pg::cartovl2[0][0],
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}}},
      {10,
       pg::cartnorm3,
       &pg::cartovl3[0][0],
       {{3, 0, 0},
        {0, 3, 0},
        {0, 0, 3},
        {2, 1, 0},
        {2, 0, 1},
        {1, 2, 0},
        {0, 2, 1},
        {1, 0, 2},
        {0, 1, 2},
        {1, 1, 1}}},
      {15,
       pg::cartnorm4,
       &pg::cartovl4[0][0],
       {{4, 0, 0},
        {0, 4, 0},
        {0, 0, 4},
        {3, 1, 0},
        {3, 0, 1},
        {1, 3, 0},
        {0, 3, 1},
        {1, 0, 3},
        {0, 1, 3},
        {2, 2, 0},
        {2, 0, 2},
        {0, 2, 2},
        {2, 1, 1},
        {1, 2, 1},
        {1, 1, 2}}}};
  for (const Shell& s : shells)
    for (int k = 0; k < s.n; ++k) {
      const auto& e = s.ex[k];
      const double self = moment2(e[0]) * moment2(e[1]) * moment2(e[2]);
      EXPECT_NEAR(s.norm[k], std::sqrt(self), 1e-15) << s.n << " " << k;
      for (int j = 0; j < s.n; ++j) {
        const auto& f = s.ex[j];
        const double m = moment(e[0] + f[0]) * moment(e[1] + f[1]) * moment(e[2] + f[2]);
        const double want = m / std::sqrt(self * moment2(f[0]) * moment2(f[1]) * moment2(f[2]));
        EXPECT_NEAR(s.ovl[k * s.n + j], want, 1e-15) << s.n << " " << k << " " << j;
      }
    }
  EXPECT_DOUBLE_EQ(pg::cartovl2[0][1], 1.0 / 3.0);  // xx with yy
  EXPECT_DOUBLE_EQ(pg::cartnorm4[0], std::sqrt(105.0 / 16.0));
}

// The Gaussian self-overlaps of the functions, worked out by hand from the
// moments: e.g. <xy, xy> = 1/4, <(xx - yy)/sqrt(2), same> = 1/2,
// <r^2/sqrt(3), same> = 5/4, <xyz, xyz> = 1/8, <r^4/sqrt(15), same> = 63/16.
TEST_F(Orbital, PureNormsMatchClosedForms) {
  const double d[6] = {0.5, 0.25, 0.25, 0.5, 0.25, 1.25};
  const double f[10] = {0.125,    0.25,     0.25,     0.25,     15 / 44.,
                        15 / 44., 15 / 44., 35 / 24., 35 / 24., 35 / 24.};
  const double g[15] = {0.375,    0.375,     0.375,     21 / 74.,  21 / 74.,
                        0.375,    21 / 152., 21 / 152., 21 / 152., 63 / 16.,
                        63 / 16., 21 / 16.,  21 / 16.,  21 / 16.,  63 / 16.};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(pg::purenorm2[i], d[i], 1e-14) << i;
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(pg::purenorm3[i], f[i], 1e-14) << i;
  for (int i = 0; i < 15; ++i) EXPECT_NEAR(pg::purenorm4[i], g[i], 1e-14) << i;
}

// Distinct functions of one shell (pure ones and the lower-momentum ones
// alike) are orthogonal under the Gaussian overlap: spherical harmonics of
// different momentum or component never overlap.
TEST_F(Orbital, FunctionsOfAShellAreMutuallyOrthogonal) {
  auto gram = [](int n, const double* sc, const double* ovl, int a, int b) {
    double s = 0;
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j) s += sc[a * n + k] * ovl[k * n + j] * sc[b * n + j];
    return s;
  };
  struct Shell {
    int n;
    const double* sc;
    const double* ovl;
    const double* norm;
  };
  for (const Shell& s : {Shell{6, &pg::scaled2[0][0], &pg::cartovl2[0][0], pg::purenorm2},
                         Shell{10, &pg::scaled3[0][0], &pg::cartovl3[0][0], pg::purenorm3},
                         Shell{15, &pg::scaled4[0][0], &pg::cartovl4[0][0], pg::purenorm4}})
    for (int a = 0; a < s.n; ++a)
      for (int b = 0; b < s.n; ++b)
        EXPECT_NEAR(gram(s.n, s.sc, s.ovl, a, b), a == b ? s.norm[a] : 0.0, 1e-14)
            << s.n << " " << a << " " << b;
}

TEST_F(Orbital, ScaledTablesCarryTheCartesianNorms) {
  // Row 5 of d is xy alone, row 0 of f xyz alone, row 14 of g is r^4.
  EXPECT_DOUBLE_EQ(pg::scaled2[4][3], 0.5);
  EXPECT_DOUBLE_EQ(pg::scaled3[0][9], std::sqrt(0.125));
  EXPECT_NEAR(pg::scaled4[14][0], std::sqrt(1 / 15.) * std::sqrt(105 / 16.), 1e-15);
  EXPECT_NEAR(pg::scaled4[14][9], std::sqrt(4 / 15.) * 0.75, 1e-15);
}

// ---------------------------------------------------------------------------
// The operation list

void fill_ops(const std::vector<Mat3>& mats) {
  pg::oplist.clear();
  for (const Mat3& m : mats) {
    pg::symop op;
    op.mat = m;
    pg::oplist.push_back(op);
  }
  pg::nops = int(mats.size());
}

void poison_tables() {
  for (double* t :
       {pg::cartnorm2, pg::cartnorm3, pg::cartnorm4, pg::purenorm2, pg::purenorm3, pg::purenorm4})
    t[0] = -99;
}

TEST_F(Orbital, HighestMomentumTwoBuildsOnlyDButAllNormTables) {
  const std::vector<Mat3> mats = {rot({0, 0, 1}, 0), rot({1, 1, 1}, 2 * kPi / 3),
                                  srot({0.3, 0.4, -1.2}, 2 * kPi / 5)};
  fill_ops(mats);
  poison_tables();
  ASSERT_EQ(pg::makeorbitalmatrix(2), 1);
  for (int g = 0; g < pg::nops; ++g) {
    const pg::symop& op = pg::oplist[g];
    ASSERT_EQ(op.dmat.size(), 25u);
    EXPECT_TRUE(op.fmat.empty());
    EXPECT_TRUE(op.gmat.empty());
    const Pure p = pure(mats[g]);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(op.dmat[i], p.d[i]);
  }
  EXPECT_NEAR(pg::cartnorm3[0], std::sqrt(15 / 8.), 1e-15);
  EXPECT_NEAR(pg::cartnorm4[0], std::sqrt(105 / 16.), 1e-15);
  EXPECT_NEAR(pg::purenorm3[0], 0.125, 1e-15);
  EXPECT_NEAR(pg::purenorm4[0], 0.375, 1e-15);
}

TEST_F(Orbital, HighestMomentumFourBuildsAllThreeShells) {
  const std::vector<Mat3> mats = {rot({0, 0, 1}, 0), srot({1, -2, 0.5}, 1.234)};
  fill_ops(mats);
  ASSERT_EQ(pg::makeorbitalmatrix(4), 1);
  for (int g = 0; g < pg::nops; ++g) {
    const Pure p = pure(mats[g]);
    ASSERT_EQ(pg::oplist[g].fmat.size(), 49u);
    ASSERT_EQ(pg::oplist[g].gmat.size(), 81u);
    for (int i = 0; i < 49; ++i) EXPECT_EQ(pg::oplist[g].fmat[i], p.f[i]);
    for (int i = 0; i < 81; ++i) EXPECT_EQ(pg::oplist[g].gmat[i], p.g[i]);
  }
  // A later call with momentum 3 drops the g matrices it does not build.
  ASSERT_EQ(pg::makeorbitalmatrix(3), 1);
  EXPECT_EQ(pg::oplist[1].fmat.size(), 49u);
  EXPECT_TRUE(pg::oplist[1].gmat.empty());
}

TEST_F(Orbital, MomentumOutsideTwoToFour) {
  fill_ops({rot({0, 0, 1}, 0)});
  poison_tables();
  EXPECT_EQ(pg::makeorbitalmatrix(1), 1);
  EXPECT_TRUE(pg::oplist[0].dmat.empty());
  EXPECT_EQ(pg::cartnorm2[0], -99);  // nothing built
  EXPECT_EQ(pg::makeorbitalmatrix(5), -1);
  EXPECT_TRUE(pg::oplist[0].dmat.empty());
  EXPECT_EQ(pg::purenorm2[0], -99);
  EXPECT_TRUE(dir_.lines("out").empty());  // no message
}

}  // namespace
