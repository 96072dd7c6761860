// Bond-frame rotations: the p rotation of known and general bond vectors
// (closed forms, orthogonality, extreme magnitudes), its print and the zero
// vector's fatal line; the d, f and g rotations checked against closed forms
// (unit matrix, signed quarter-turn permutations over every component in the
// shell order, the bond-axis component as a power of the bond direction) and
// against the composition of two rotations.
#include "main/basis/basis_rot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "main/blocks/constants.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat = std::vector<double>;  // column-major, n x n
using Vec3 = std::array<double, 3>;
using Exps = std::array<int, 3>;  // exponents of x, y, z

class BondRot : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
};

Mat prot(const Vec3& v, int iprint = 0) {
  Mat p(9, -7.0);
  SETPROT1(v.data(), p.data(), iprint);
  return p;
}

double at(const Mat& a, int n, int i, int j) { return a[std::size_t((i - 1) + n * (j - 1))]; }

Mat matmul(const Mat& a, const Mat& b, int n) {
  Mat c(std::size_t(n * n), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) c[std::size_t(i + n * j)] += a[std::size_t(i + n * k)] * b[std::size_t(k + n * j)];
  return c;
}

Mat transpose(const Mat& a, int n) {
  Mat t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[std::size_t(j + n * i)] = a[std::size_t(i + n * j)];
  return t;
}

// The shell rotation of L = 2, 3, 4 (d, f, g) from the p rotation.
Mat shell(const Mat& p, int L) {
  const int n = (L + 1) * (L + 2) / 2;
  Mat r(std::size_t(n * n), -7.0);
  if (L == 2) SETDROT1(p.data(), r.data(), 0);
  if (L == 3) SETFROT1(p.data(), r.data(), 0);
  if (L == 4) SETGROT1(p.data(), r.data(), 0);
  return r;
}

// The Cartesian component order of the shells, written out: d and f by
// name, g as every (a, b, c), a ascending, then b ascending.
std::vector<Exps> components(int L) {
  if (L == 2) return {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  if (L == 3)
    return {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 0}, {2, 1, 0},
            {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}, {1, 1, 1}};
  std::vector<Exps> g;
  for (int a = 0; a <= L; ++a)
    for (int b = 0; b <= L - a; ++b) g.push_back({a, b, L - a - b});
  return g;
}

int place(const std::vector<Exps>& comps, const Exps& e) {
  for (std::size_t k = 0; k < comps.size(); ++k)
    if (comps[k] == e) return int(k) + 1;
  ADD_FAILURE() << "no component " << e[0] << e[1] << e[2];
  return 1;
}

double fact(int k) { return k <= 1 ? 1.0 : k * fact(k - 1); }
double dfact(int k) { return k <= 0 ? 1.0 : (2 * k - 1) * dfact(k - 1); }  // (2k-1)!!
// Norm of the normalized component x^a y^b z^c relative to z^L.
double nrm(const Exps& e) {
  return std::sqrt(dfact(e[0] + e[1] + e[2]) / (dfact(e[0]) * dfact(e[1]) * dfact(e[2])));
}

void expect_rotation(const Mat& p, const Vec3& v) {
  const double r = std::hypot(std::hypot(v[0], v[1]), v[2]);
  for (int i = 1; i <= 3; ++i) {
    const double pv = at(p, 3, i, 1) * v[0] + at(p, 3, i, 2) * v[1] + at(p, 3, i, 3) * v[2];
    // Scaled by r, so that huge and tiny vectors are checked alike.
    EXPECT_NEAR(pv / r, i == 3 ? 1.0 : 0.0, 1e-14) << "row " << i;
  }
  const Mat ppt = matmul(p, transpose(p, 3), 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(at(ppt, 3, i, j), i == j ? 1.0 : 0.0, 1e-14) << i << j;
  const double det = at(p, 3, 1, 1) * (at(p, 3, 2, 2) * at(p, 3, 3, 3) - at(p, 3, 2, 3) * at(p, 3, 3, 2)) -
                     at(p, 3, 1, 2) * (at(p, 3, 2, 1) * at(p, 3, 3, 3) - at(p, 3, 2, 3) * at(p, 3, 3, 1)) +
                     at(p, 3, 1, 3) * (at(p, 3, 2, 1) * at(p, 3, 3, 2) - at(p, 3, 2, 2) * at(p, 3, 3, 1));
  EXPECT_NEAR(det, 1.0, 1e-14);
  // A turn about z, then one about the new y: the y axis keeps no z part.
  EXPECT_EQ(at(p, 3, 2, 3), 0.0);
}

// ---------------------------------------------------------------------------

TEST_F(BondRot, KnownVectorsGiveTheirRotation) {
  const double h = std::sqrt(0.5);
  struct Case {
    Vec3 v;
    double rows[3][3];
  };
  const Case cases[] = {
      {{0, 0, 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {{0, 0, -2}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{0, 0, 1e-300}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {{3, 0, 0}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
      {{0, -5, 0}, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}},
      {{1, 1, 0}, {{0, 0, -1}, {-h, h, 0}, {h, h, 0}}},
      {{-1, 0, -1}, {{h, 0, -h}, {0, -1, 0}, {-h, 0, -h}}},
  };
  for (const Case& c : cases) {
    const Mat p = prot(c.v);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(at(p, 3, i, j), c.rows[i - 1][j - 1], 1e-15)
            << "v = " << c.v[0] << " " << c.v[1] << " " << c.v[2] << " (" << i << "," << j << ")";
    expect_rotation(p, c.v);
  }
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(BondRot, GeneralVectorsGoToPlusZ) {
  const Vec3 cases[] = {
      {1, 2, 3},        {-0.3, 0.7, -2},      {0.6, -0.8, 0},         {-1e-9, 2e-9, 1},
      {4, -1e-12, -3},  {1e-170, 2e-170, 0},  {1e-170, 0, 1},         {1e-200, 0, -1e-200},
      {1e200, -3e200, 5e199}, {0, 1e300, 1e300},
  };
  for (const Vec3& v : cases) {
    SCOPED_TRACE(::testing::Message() << "v = " << v[0] << " " << v[1] << " " << v[2]);
    const Mat p = prot(v);
    for (double x : p) ASSERT_TRUE(std::isfinite(x));
    expect_rotation(p, v);
  }
}

TEST_F(BondRot, ZeroVectorIsFatal) {
  const Lines msg = dir_.fatal_message([] { prot({0, 0, 0}); });
  EXPECT_EQ(msg, Lines{"  bummer setprot1 "});
}

TEST_F(BondRot, PrintsTheRotationFromLevelTwo) {
  prot({3, 0, 0}, 1);
  EXPECT_EQ(dir_.lines(), Lines{});
  prot({3, 0, 0}, 2);
  prot({0, 0, -1}, 3);
  // Element (2,1) is -sin(phi) = -0 for a vector along +x, printed as such.
  EXPECT_EQ(dir_.lines(), (Lines{"  transformation for p shell ", "   1 0.0000 0.0000-1.0000",
                                 "   2-0.0000 1.0000 0.0000", "   3 1.0000 0.0000 0.0000",
                                 "  transformation for p shell ", "   1-1.0000 0.0000 0.0000",
                                 "   2 0.0000 1.0000 0.0000", "   3 0.0000 0.0000-1.0000"}));
}

TEST_F(BondRot, ComponentOrderIsTheShellTables) {
  for (int L = 2; L <= 4; ++L) {
    const std::vector<Exps> comps = components(L);
    for (std::size_t k = 0; k < comps.size(); ++k) {
      const int t = int(k) + 1, l = L + 1;
      EXPECT_EQ((Exps{shtab.lx(t, l) - 1, shtab.ly(t, l) - 1, shtab.lz(t, l) - 1}), comps[k]) << L << " " << t;
    }
  }
}

TEST_F(BondRot, UnitRotationGivesUnitMatrices) {
  const Mat p = prot({0, 0, 1});
  for (int L = 2; L <= 4; ++L) {
    const int n = (L + 1) * (L + 2) / 2;
    const Mat r = shell(p, L);
    ASSERT_EQ(r.size(), std::size_t(n * n));
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_EQ(at(r, n, i, j), i == j ? 1.0 : 0.0) << L << " " << i << " " << j;
  }
}

TEST_F(BondRot, QuarterTurnAboutZPermutesTheComponents) {
  // p(1,2) = -1, p(2,1) = 1, p(3,3) = 1: p x = (-y, x, z). Column c of a
  // shell rotation holds component c taken at p x, so x^a y^b z^c goes to
  // (-1)^a x^b y^a z^c: xx -> yy, xy -> -xy, xz -> -yz, yz -> xz, ...
  Mat q(9, 0.0);
  q[0 + 3 * 1] = -1.0;
  q[1 + 3 * 0] = 1.0;
  q[2 + 3 * 2] = 1.0;
  for (int L = 2; L <= 4; ++L) {
    const int n = (L + 1) * (L + 2) / 2;
    const std::vector<Exps> comps = components(L);
    const Mat r = shell(q, L);
    for (int c = 1; c <= n; ++c) {
      const Exps e = comps[std::size_t(c - 1)];
      const int to = place(comps, {e[1], e[0], e[2]});
      const double sign = e[0] % 2 == 0 ? 1.0 : -1.0;
      for (int k = 1; k <= n; ++k)
        EXPECT_NEAR(at(r, n, k, c), k == to ? sign : 0.0, 1e-15) << "L " << L << " column " << c << " row " << k;
    }
  }
  // The d cases by name: xx -> yy, xy -> -xy, xz -> -yz.
  const Mat d = shell(q, 2);
  EXPECT_EQ(at(d, 6, 2, 1), 1.0);
  EXPECT_EQ(at(d, 6, 4, 4), -1.0);
  EXPECT_EQ(at(d, 6, 6, 5), -1.0);
}

TEST_F(BondRot, BondAxisComponentIsAPowerOfTheDirection) {
  // Row 3 of p is the bond direction u, so the column of z^L holds
  // (u . x)^L = sum over a + b + c = L of L!/(a! b! c!) u^(a,b,c) x^a y^b z^c,
  // each term in the normalized components.
  const Vec3 vs[] = {{1, 2, 3}, {-0.5, 0.25, -2}, {0, -1, 1}};
  for (const Vec3& v : vs) {
    const Mat p = prot(v);
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const Vec3 u = {v[0] / r, v[1] / r, v[2] / r};
    for (int L = 2; L <= 4; ++L) {
      const int n = (L + 1) * (L + 2) / 2;
      const std::vector<Exps> comps = components(L);
      const Mat m = shell(p, L);
      const int col = place(comps, {0, 0, L});
      for (int k = 1; k <= n; ++k) {
        const Exps e = comps[std::size_t(k - 1)];
        const double want = fact(L) / (fact(e[0]) * fact(e[1]) * fact(e[2])) * std::pow(u[0], e[0]) *
                            std::pow(u[1], e[1]) * std::pow(u[2], e[2]) / nrm(e);
        EXPECT_NEAR(at(m, n, k, col), want, 1e-14) << "L " << L << " row " << k;
      }
    }
  }
}

TEST_F(BondRot, ShellRotationsComposeInReverseOrder) {
  // phi_c(p1 p2 x) = sum_r S(p1)(r, c) phi_r(p2 x): S(p1 p2) = S(p2) S(p1);
  // the transposed p undoes a rotation.
  const Mat p1 = prot({1, -2, 0.5}), p2 = prot({-0.3, 0.4, -1.2});
  const Mat p12 = matmul(p1, p2, 3);
  for (int L = 2; L <= 4; ++L) {
    const int n = (L + 1) * (L + 2) / 2;
    const Mat prod = matmul(shell(p2, L), shell(p1, L), n);
    const Mat whole = shell(p12, L);
    const Mat back = matmul(shell(p1, L), shell(transpose(p1, 3), L), n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(at(whole, n, i, j), at(prod, n, i, j), 1e-13) << L << " " << i << " " << j;
        EXPECT_NEAR(at(back, n, i, j), i == j ? 1.0 : 0.0, 1e-13) << L << " " << i << " " << j;
      }
  }
}

}  // namespace
