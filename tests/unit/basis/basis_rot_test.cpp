// Bond-frame rotations: the p rotation of known and general bond vectors
// (closed forms, orthogonality, extreme magnitudes), its print and the zero
// vector's fatal line; the d, f and g rotations checked against closed forms
// (unit matrix, signed quarter-turn permutations over every component in the
// shell order, the bond-axis component as a power of the bond direction) and
// against the composition of two rotations; the block and vector transforms
// against explicit products with the full rotation of each shell size, the
// s part of the s-and-p size, the round trip of the orthogonal sizes and the
// console line of a bad size.
#include "main/basis/basis_rot.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "main/blocks/constants.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"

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

// ---------------------------------------------------------------------------
// Block and vector transforms.

const int kSizes[] = {1, 3, 4, 6, 10, 15};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A general matrix, column-major with its row count as leading dimension.
struct Gen {
  int rows = 0, cols = 0;
  Mat a;
  double operator()(int i, int j) const { return a[std::size_t((i - 1) + rows * (j - 1))]; }
  double& operator()(int i, int j) { return a[std::size_t((i - 1) + rows * (j - 1))]; }
};

Gen zeros(int rows, int cols) { return {rows, cols, Mat(std::size_t(rows * cols), 0.0)}; }

Gen mul(const Gen& x, const Gen& y) {
  Gen z = zeros(x.rows, y.cols);
  for (int i = 1; i <= x.rows; ++i)
    for (int j = 1; j <= y.cols; ++j)
      for (int k = 1; k <= x.cols; ++k) z(i, j) += x(i, k) * y(k, j);
  return z;
}

Gen trans(const Gen& x) {
  Gen t = zeros(x.cols, x.rows);
  for (int i = 1; i <= x.rows; ++i)
    for (int j = 1; j <= x.cols; ++j) t(j, i) = x(i, j);
  return t;
}

// Values without structure (no zeros, no symmetry), different per seed.
Gen filled(int rows, int cols, double seed) {
  Gen g = zeros(rows, cols);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) g(i, j) = std::sin(1.3 * i + 0.7 * j + seed) + 0.05 * i - 0.03 * j;
  return g;
}

// The rotations of one atom pair for a bond vector without special
// direction, and the full rotation R(m) of each shell size written out:
// the unit for 1, the s and p shell as diag(1, p).
class BlockRot : public BondRot {
 protected:
  void SetUp() override {
    BondRot::SetUp();
    p_ = prot({0.37, -0.81, 0.52});
    d_ = shell(p_, 2);
    f_ = shell(p_, 3);
    g_ = shell(p_, 4);
  }

  Gen full(int m) const {
    Gen r = zeros(m, m);
    const Mat* src = m == 6 ? &d_ : m == 10 ? &f_ : m == 15 ? &g_ : &p_;
    const int off = m == 1 || m == 4 ? 1 : 0;
    r(1, 1) = 1.0;
    const int k = m - off;
    for (int i = 1; i <= k; ++i)
      for (int j = 1; j <= k; ++j) r(off + i, off + j) = at(*src, k, i, j);
    return r;
  }

  Mat p_, d_, f_, g_;
};

void expect_close(const Gen& got, const Gen& want, const std::string& what) {
  ASSERT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.cols, want.cols);
  for (int i = 1; i <= want.rows; ++i)
    for (int j = 1; j <= want.cols; ++j)
      ASSERT_NEAR(got(i, j), want(i, j), 1e-12 * (1.0 + std::fabs(want(i, j)))) << what << " (" << i << "," << j << ")";
}

using Gxbt = void (*)(int, int, int, double*, const double*, const double*, const double*, const double*,
                      const double*);

TEST_F(BlockRot, FullRotationsOfTheSizes) {
  // The written-out R(m) of the test: rotations for 1, 3 and 4 (orthogonal),
  // and the shell matrices of d, f, g at their places.
  for (int m : {1, 3, 4}) {
    const Gen r = full(m);
    const Gen rtr = mul(trans(r), r);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= m; ++j) EXPECT_NEAR(rtr(i, j), i == j ? 1.0 : 0.0, 1e-14) << m;
  }
  EXPECT_EQ(full(4)(1, 1), 1.0);
  EXPECT_EQ(full(4)(3, 4), at(p_, 3, 2, 3));
  EXPECT_EQ(full(10)(7, 2), at(f_, 10, 7, 2));
}

TEST_F(BlockRot, RowBlocksMatchTheirProducts) {
  // out = in R^T (GXBTD), in R (GXBTM), old out + in R (GXBTMI) on n x mi
  // blocks of leading dimension ld: rows of the padding of in hold NaN (never
  // read), those of out a mark (never written); out starts as NaN where the
  // routine must not read it.
  struct Shape {
    int n, ld;
  };
  const Shape shapes[] = {{1, 1}, {5, 7}, {17, 19}};
  const double mark = 777.25;
  for (int m : kSizes) {
    const Gen r = full(m);
    for (const Shape& sh : shapes) {
      const Gen x = filled(sh.n, m, 0.1 * m);
      const Gen old = filled(sh.n, m, 2.0 + m);
      struct Case {
        const char* name;
        Gxbt fn;
        Gen want;
        bool add;
      };
      Gen plus = mul(x, r);
      for (std::size_t k = 0; k < plus.a.size(); ++k) plus.a[k] += old.a[k];
      const Case cases[] = {{"gxbtd", GXBTD, mul(x, trans(r)), false},
                            {"gxbtm", GXBTM, mul(x, r), false},
                            {"gxbtmi", GXBTMI, plus, true}};
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " mi " << m << " n " << sh.n << " ld " << sh.ld);
        Mat in(std::size_t(sh.ld * m), kNaN), out(std::size_t(sh.ld * m), mark);
        for (int i = 1; i <= sh.n; ++i)
          for (int j = 1; j <= m; ++j) {
            in[std::size_t((i - 1) + sh.ld * (j - 1))] = x(i, j);
            out[std::size_t((i - 1) + sh.ld * (j - 1))] = c.add ? old(i, j) : kNaN;
          }
        c.fn(sh.ld, sh.n, m, out.data(), in.data(), p_.data(), d_.data(), f_.data(), g_.data());
        Gen got = zeros(sh.n, m);
        for (int i = 1; i <= sh.ld; ++i)
          for (int j = 1; j <= m; ++j) {
            const double v = out[std::size_t((i - 1) + sh.ld * (j - 1))];
            if (i <= sh.n)
              got(i, j) = v;
            else
              ASSERT_EQ(v, mark) << "padding row " << i << " column " << j;
          }
        expect_close(got, c.want, c.name);
      }
    }
  }
}

TEST_F(BlockRot, VectorMatchesItsProduct) {
  for (int m : kSizes) {
    const Gen x = filled(m, 1, 0.3 * m);
    const Gen want = mul(full(m), x);
    Mat out(std::size_t(m) + 1, kNaN);
    out[std::size_t(m)] = 777.25;
    VXBTD(m, out.data(), x.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    EXPECT_EQ(out[std::size_t(m)], 777.25);
    out.resize(std::size_t(m));
    expect_close(Gen{m, 1, out}, want, "vxbtd " + std::to_string(m));
  }
}

TEST_F(BlockRot, BlocksMatchTheirProducts) {
  // Every pair of sizes, square and not, one after another through the same
  // scratch: R(mi)^T B R(mj) and R(mi) B R(mj)^T.
  for (int mi : kSizes)
    for (int mj : kSizes) {
      const Gen b = filled(mi, mj, 0.2 * mi - 0.1 * mj);
      const Gen ri = full(mi), rj = full(mj);
      Gen df = b, mf = b;
      DF2MFBL(mi, mj, df.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
      MF2DFBL(mi, mj, mf.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
      const std::string at = " mi " + std::to_string(mi) + " mj " + std::to_string(mj);
      expect_close(df, mul(mul(trans(ri), b), rj), "df2mfbl" + at);
      expect_close(mf, mul(mul(ri, b), trans(rj)), "mf2dfbl" + at);
    }
}

TEST_F(BlockRot, SizeFourKeepsItsSPart) {
  // The s component is passed on unchanged: the s column of a row block, the
  // s value of a vector, and of a 4 x 4 block whose s row and column couple
  // to nothing the s value and the zeros of that row and column.
  const int n = 3, ld = 4;
  const Gen x = filled(ld, 4, 0.9);
  const Gen old = filled(ld, 4, 1.7);
  for (Gxbt fn : {GXBTD, GXBTM, GXBTMI}) {
    Gen out = old;
    fn(ld, n, 4, out.a.data(), x.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    for (int i = 1; i <= n; ++i) EXPECT_EQ(out(i, 1), fn == GXBTMI ? old(i, 1) + x(i, 1) : x(i, 1)) << i;
  }
  double v[4] = {0.6, -1.2, 0.4, 2.0}, w[4];
  VXBTD(4, w, v, p_.data(), d_.data(), f_.data(), g_.data());
  EXPECT_EQ(w[0], 0.6);

  Gen b = filled(4, 4, 0.4);
  for (int k = 2; k <= 4; ++k) b(1, k) = b(k, 1) = 0.0;
  for (auto fn : {DF2MFBL, MF2DFBL}) {
    Gen c = b;
    fn(4, 4, c.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    EXPECT_EQ(c(1, 1), b(1, 1));
    for (int k = 2; k <= 4; ++k) {
      EXPECT_EQ(c(1, k), 0.0) << k;
      EXPECT_EQ(c(k, 1), 0.0) << k;
    }
    // The p part did turn.
    EXPECT_GT(std::fabs(c(2, 3) - b(2, 3)), 1e-3);
    // An s value against an s value, a column of four against the s shell.
    Gen s = zeros(1, 1);
    s(1, 1) = -0.8;
    fn(1, 1, s.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    EXPECT_EQ(s(1, 1), -0.8);
    Gen col = filled(4, 1, 0.2), row = filled(1, 4, 0.5);
    const double c1 = col(1, 1), r1 = row(1, 1);
    fn(4, 1, col.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    fn(1, 4, row.a.data(), p_.data(), d_.data(), f_.data(), g_.data());
    EXPECT_EQ(col(1, 1), c1);
    EXPECT_EQ(row(1, 1), r1);
  }
}

double roundtrip_error(int mi, int mj, const Mat& p, const Mat& d, const Mat& f, const Mat& g) {
  const Gen b = filled(mi, mj, 0.6 + mi + 0.5 * mj);
  Gen c = b;
  MF2DFBL(mi, mj, c.a.data(), p.data(), d.data(), f.data(), g.data());
  DF2MFBL(mi, mj, c.a.data(), p.data(), d.data(), f.data(), g.data());
  double e = 0.0;
  for (std::size_t k = 0; k < b.a.size(); ++k) e = std::max(e, std::fabs(c.a[k] - b.a[k]));
  return e;
}

TEST_F(BlockRot, RoundTripRestoresOrthogonalSizes) {
  // R^T (R B R^T) R = B where R is orthogonal: the unit, p, and s with p.
  for (int mi : {1, 3, 4})
    for (int mj : {1, 3, 4}) EXPECT_LT(roundtrip_error(mi, mj, p_, d_, f_, g_), 1e-14) << mi << " " << mj;
  // The shell matrices of normalized Cartesian d, f, g are not orthogonal:
  // the same round trip moves the block visibly.
  for (int m : {6, 10, 15}) {
    EXPECT_GT(roundtrip_error(m, m, p_, d_, f_, g_), 1e-2) << m;
    EXPECT_GT(roundtrip_error(m, 1, p_, d_, f_, g_), 1e-2) << m;
  }
}

TEST_F(BlockRot, BadSizeEndsTheRunOnTheConsole) {
  // The line is list-directed (gfortran: a blank, the text, the integer in
  // 12 columns) on standard output, not in the output file.
  const double* p = p_.data();
  const double* d = d_.data();
  const double* f = f_.data();
  const double* g = g_.data();
  double a[15 * 15] = {}, b[15 * 15] = {};
  struct Case {
    std::string line;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"  bad angular momentum in gxbtd, mi=            5", [&] { GXBTD(15, 2, 5, a, b, p, d, f, g); }},
      {"  bad angular momentum in gxbtm, mi=            5", [&] { GXBTM(15, 2, 5, a, b, p, d, f, g); }},
      {"  bad angular momentum in gxbtmi, mi=            5", [&] { GXBTMI(15, 2, 5, a, b, p, d, f, g); }},
      {"  bad angular momentum in vxbtd, mi=            5", [&] { VXBTD(5, a, b, p, d, f, g); }},
      {"  bad angular momentum in df2mfbl, mi=            5", [&] { DF2MFBL(5, 3, a, p, d, f, g); }},
      {"  bad angular momentum in df2mfbl, mj=            5", [&] { DF2MFBL(3, 5, a, p, d, f, g); }},
      {"  bad angular momentum in df2mfbl, mi=            5", [&] { DF2MFBL(5, 5, a, p, d, f, g); }},
      {"  bad angular momentum in mf2dfbl, mi=            5", [&] { MF2DFBL(5, 6, a, p, d, f, g); }},
      {"  bad angular momentum in mf2dfbl, mj=            5", [&] { MF2DFBL(15, 5, a, p, d, f, g); }},
      {"  bad angular momentum in gxbtd, mi=            0", [&] { GXBTD(15, 2, 0, a, b, p, d, f, g); }},
      {"  bad angular momentum in gxbtm, mi=            2", [&] { GXBTM(15, 2, 2, a, b, p, d, f, g); }},
      {"  bad angular momentum in vxbtd, mi=           16", [&] { VXBTD(16, a, b, p, d, f, g); }},
      {"  bad angular momentum in mf2dfbl, mj=           -1", [&] { MF2DFBL(1, -1, a, p, d, f, g); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EXIT(
        {
          dir_.connect_output("fatal.out");
          ::dup2(2, 1);  // the console into the text the death test matches
          c.call();
        },
        ::testing::ExitedWithCode(1), "(^|\n)" + regex_literal(c.line) + "\n");
    const Lines out = read_lines(dir_ / "fatal.out");
    EXPECT_NE(std::find_if(out.begin(), out.end(),
                           [](const std::string& l) {
                             return l.find("ERROR: fatal error -- debug information follows") != std::string::npos;
                           }),
              out.end())
        << join(out);
    EXPECT_EQ(message_lines(out), Lines{}) << join(out);
    for (const std::string& l : out) EXPECT_EQ(l.find("bad angular"), std::string::npos) << l;
  }
}

}  // namespace
