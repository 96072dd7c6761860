// Shell rotation matrices (checked against rotated monomials evaluated
// directly, composition of rotations, and signed 90-degree cases that fix the
// index order), the shell compaction of index arrays and matrices, and the
// grid-weight damping.
#include "main/numerics/shellrot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using ::testing::ExitedWithCode;
using Mat = std::vector<double>;

// The newline that ends the text adds no empty last element, so the size of the result is the
// number of printed lines.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) v.push_back(l);
  return v;
}

// PREPL runs once for the suite, so the tests share the global tables and a change one of them
// makes there stays for the next. The output is per test: each fixture object has its own JobDir
// and connects it before the body runs. ShellDeath is an alias of this class, so its tests get the
// same preparation under another suite name.
class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override { dir_.connect_output(); }
  std::string out() const { return dir_.text(); }
  JobDir dir_;
};
using ShellDeath = ShellTest;

// Number of exponent triples that add up to l - 1, counted without the shell table: l = 1 gives 1,
// l = 3 gives 3 * 4 / 2 = 6, l = 9 gives 45.
int nf(int l) { return l * (l + 1) / 2; }

// Place of the component with exponents (ex, ey, ez) in shell l.
int comp(int l, int ex, int ey, int ez) {
  // The table holds each exponent plus one, hence the - 1; t is one-based like the table. When
  // nothing matches, the test is marked failed but goes on, and the returned 1 keeps the caller's
  // array index in range.
  for (int t = 1; t <= nf(l); ++t) {
    if (shtab.lx(t, l) - 1 == ex && shtab.ly(t, l) - 1 == ey && shtab.lz(t, l) - 1 == ez) return t;
  }
  ADD_FAILURE() << "no component " << ex << ey << ez << " in shell " << l;
  return 1;
}

// Double factorial (2k-1)!!.
double dfac(int k) {
  double v = 1.0;
  // For k = 0 the loop does not run and the result is 1, which an exponent of zero needs. For k =
  // 3 it is 1 * 3 * 5 = 15.
  for (int i = 1; i <= k; ++i) v *= 2 * i - 1;
  return v;
}

// Normalized Cartesian component t of shell l at the point p, from its
// exponents and the ratio sqrt((2L-1)!! / ((2a-1)!! (2b-1)!! (2c-1)!!)).
double phi(int l, int t, const std::array<double, 3>& p) {
  const int a = shtab.lx(t, l) - 1, b = shtab.ly(t, l) - 1, c = shtab.lz(t, l) - 1;
  // For l = 3 the ratio is sqrt(3 / 3) = 1 for xx and sqrt(3 / 1) for xy. Rotation mixes
  // components with different ratios, so the matrix elements only agree with phi if the routines
  // apply the same relative factors.
  const double n = std::sqrt(dfac(l - 1) / (dfac(a) * dfac(b) * dfac(c)));
  return n * std::pow(p[0], a) * std::pow(p[1], b) * std::pow(p[2], c);
}

// A random proper rotation (column-major) from a normalized quaternion.
Mat random_rotation(std::mt19937& g) {
  // Four normal deviates scaled to unit length give a unit quaternion, and the matrix built from
  // it is orthogonal with determinant +1. The generator is passed by reference, so successive
  // calls give different rotations while a fixed seed keeps the run repeatable.
  std::normal_distribution<double> nd;
  double q[4];
  double s = 0.0;
  for (double& x : q) { x = nd(g); s += x * x; }
  s = std::sqrt(s);
  for (double& x : q) x /= s;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  Mat m(9);
  for (int i = 0; i < 3; ++i) {
    // Row i, column j goes to i + 3 * j, the order in which the routines read rot(q, c).
    for (int j = 0; j < 3; ++j) m[i + 3 * j] = r[i][j];
  }
  return m;
}

// Plain product c = a * b of two n by n column-major matrices stored without gaps; the leading
// dimension has to equal n.
Mat matmul(const Mat& a, const Mat& b, int n) {
  Mat c(static_cast<std::size_t>(n * n), 0.0);
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      for (int i = 0; i < n; ++i) c[i + n * j] += a[i + n * k] * b[k + n * j];
    }
  }
  return c;
}

// An lda of 0 means tightly packed, with nf(l) as leading dimension, so callers can index with n
// directly. The result starts from zeros, and one selects GETLROT1 instead of GETLROT.
Mat lrot(const Mat& rot, int l, bool one, int lda = 0) {
  if (lda == 0) lda = nf(l);
  Mat a(static_cast<std::size_t>(lda * lda), 0.0);
  if (one) {
    GETLROT1(rot.data(), a.data(), lda, l, 0);
  } else {
    GETLROT(rot.data(), a.data(), lda, l, 0);
  }
  return a;
}

// ---------------------------------------------------------------------------

TEST_F(ShellTest, RotatedComponentIsTheMatrixCombination) {
  // phi_i(rot x) = sum_t a(i, t) phi_t(x), (rot x)_q = sum_c rot(q, c) x_c.
  std::mt19937 g(20240611);
  // Coordinates of at most 1.5 keep the degree 6 monomials of l = 7 small (1.5 to the 6th is about
  // 11.4), so one absolute tolerance serves for all the shells tested.
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int l = 1; l <= 7; ++l) {
    const int n = nf(l);
    for (int trial = 0; trial < 3; ++trial) {
      const Mat rot = random_rotation(g);
      const Mat a = lrot(rot, l, false);
      const Mat a1 = lrot(rot, l, true);
      for (int ip = 0; ip < 4; ++ip) {
        const std::array<double, 3> x = {u(g), u(g), u(g)};
        std::array<double, 3> rx{};
        for (int q = 0; q < 3; ++q) {
          for (int c = 0; c < 3; ++c) rx[q] += rot[q + 3 * c] * x[c];
        }
        for (int i = 1; i <= n; ++i) {
          double sum = 0.0, sum1 = 0.0;
          for (int t = 1; t <= n; ++t) {
            sum += a[(i - 1) + n * (t - 1)] * phi(l, t, x);
            // The indices are swapped against the line above: GETLROT1 keeps the component being
            // expanded in the column and the expansion terms in the rows.
            sum1 += a1[(t - 1) + n * (i - 1)] * phi(l, t, x);
          }
          EXPECT_NEAR(sum, phi(l, i, rx), 1e-12) << "l=" << l << " i=" << i;
          // For p GETLROT1 returns rot itself and not its transpose, so sum1 would apply the
          // inverse rotation there; the comparison holds only from d on.
          if (l >= 3) {
            EXPECT_NEAR(sum1, phi(l, i, rx), 1e-12) << "getlrot1 l=" << l << " i=" << i;
          }
        }
      }
      // From d on GETLROT1 is exactly the transpose; for s and p the same matrix.
      for (int i = 1; i <= n; ++i) {
        for (int t = 1; t <= n; ++t) {
          // Compared for equality, not within a tolerance: both routines have to reach the same
          // value for an element and its transposed partner.
          const double want = l >= 3 ? a[(t - 1) + n * (i - 1)] : a[(i - 1) + n * (t - 1)];
          EXPECT_EQ(a1[(i - 1) + n * (t - 1)], want) << l;
        }
      }
    }
  }
}

// Inserting r2 x into the expansion for r1 gives phi(r1 r2 x) = A(r1) A(r2) phi(x), so the shell
// matrices multiply in the same order as the rotations. The transposed matrices multiply in
// reverse order, which is why prod1 takes r2 first.
TEST_F(ShellTest, MatricesComposeLikeTheRotations) {
  std::mt19937 g(77);
  for (int l = 2; l <= 6; ++l) {
    const int n = nf(l);
    const Mat r1 = random_rotation(g), r2 = random_rotation(g);
    const Mat r12 = matmul(r1, r2, 3);
    const Mat prod = matmul(lrot(r1, l, false), lrot(r2, l, false), n);
    const Mat whole = lrot(r12, l, false);
    const Mat prod1 = matmul(lrot(r2, l, true), lrot(r1, l, true), n);
    const Mat whole1 = lrot(r12, l, true);
    for (int k = 0; k < n * n; ++k) {
      EXPECT_NEAR(prod[k], whole[k], 1e-12) << l;
      // For p GETLROT1 is not transposed, so the reversed product would be r2 * r1, which in
      // general differs from r12.
      if (l >= 3) {
        EXPECT_NEAR(prod1[k], whole1[k], 1e-12) << l;
      }
    }
    // The inverse rotation gives the inverse matrix.
    Mat rt(9);
    // A rotation is orthogonal, so its transpose is its inverse.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) rt[i + 3 * j] = r1[j + 3 * i];
    }
    const Mat id = matmul(lrot(r1, l, false), lrot(rt, l, false), n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) EXPECT_NEAR(id[i + n * j], i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

// Exact equality is possible because the elements are only 0 and 1: a diagonal element gets one
// product of ones, all other products are zero, and the normalization multiplies and divides by
// the same factor.
TEST_F(ShellTest, IdentityRotationGivesIdentity) {
  const Mat id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int l = 1; l <= 9; ++l) {
    const int n = nf(l);
    for (bool one : {false, true}) {
      const Mat a = lrot(id, l, one);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) EXPECT_EQ(a[i + n * j], i == j ? 1.0 : 0.0) << l;
      }
    }
  }
}

TEST_F(ShellTest, QuarterTurnFixesTheIndexOrder) {
  // rot(1,2) = 1, rot(2,1) = -1, rot(3,3) = 1: x -> y, y -> -x, z -> z.
  Mat rot(9, 0.0);
  // Written zero-based as (row - 1) + 3 * (column - 1). The rotated point is (y, -x, z), so an odd
  // power of the second coordinate changes the sign.
  rot[0 + 3 * 1] = 1.0;
  rot[1 + 3 * 0] = -1.0;
  rot[2 + 3 * 2] = 1.0;
  struct Case {
    int l;
    int from[3];
    int to[3];
    double value;
  };
  // Worked case: xyyy becomes y * (-x)^3 = -x^3 y, so from {1, 3, 0} leads to {3, 1, 0} with -1.
  // The turn merely permutes the exponents, so the normalization factors cancel and each value is
  // 1 or -1.
  const Case cases[] = {
      {3, {2, 0, 0}, {0, 2, 0}, 1.0},   // xx -> yy
      {3, {0, 2, 0}, {2, 0, 0}, 1.0},   // yy -> xx
      {3, {1, 1, 0}, {1, 1, 0}, -1.0},  // xy -> -xy
      {3, {1, 0, 1}, {0, 1, 1}, 1.0},   // xz -> yz (the transposed order would give -1)
      {3, {0, 1, 1}, {1, 0, 1}, -1.0},  // yz -> -xz
      {4, {3, 0, 0}, {0, 3, 0}, 1.0},   // xxx -> yyy
      {4, {0, 3, 0}, {3, 0, 0}, -1.0},  // yyy -> -xxx
      {5, {1, 3, 0}, {3, 1, 0}, -1.0},  // xyyy -> -xxxy
      {5, {0, 0, 4}, {0, 0, 4}, 1.0},
  };
  for (const Case& c : cases) {
    const int n = nf(c.l);
    const Mat a = lrot(rot, c.l, false);
    const Mat a1 = lrot(rot, c.l, true);
    const int i = comp(c.l, c.from[0], c.from[1], c.from[2]);
    const int t = comp(c.l, c.to[0], c.to[1], c.to[2]);
    // Each component goes to exactly one component.
    for (int k = 1; k <= n; ++k) {
      // The entire row is checked, and for GETLROT1 below the entire column, so a stray
      // contribution to another component also fails.
      EXPECT_NEAR(a[(i - 1) + n * (k - 1)], k == t ? c.value : 0.0, 1e-15) << c.l << " " << k;
      EXPECT_NEAR(a1[(k - 1) + n * (i - 1)], k == t ? c.value : 0.0, 1e-15) << c.l << " " << k;
    }
  }
  // p: both routines return rot itself.
  for (bool one : {false, true}) {
    const Mat a = lrot(rot, 2, one);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a[k], rot[k]);
  }
}

TEST_F(ShellTest, WhatIsTouched) {
  const Mat rot = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const int lda = 12;
  for (int l = 1; l <= 4; ++l) {
    // The 7.0 marks elements that were not written, as opposed to cleared ones. With lda = 12 even
    // the largest shell here, nf(4) = 10, leaves a border to inspect.
    Mat a(lda * lda, 7.0);
    GETLROT(rot.data(), a.data(), lda, l, 0);
    const int n = nf(l);
    for (int i = 0; i < lda; ++i) {
      for (int j = 0; j < lda; ++j) {
        const double v = a[i + lda * j];
        if (i < n && j < n) continue;
        // s and p leave the rest alone; from d on the whole array is cleared.
        EXPECT_EQ(v, l <= 2 ? 7.0 : 0.0) << l << " " << i << " " << j;
      }
    }
  }
}

TEST_F(ShellTest, PrintsTheMatrixAboveLevelOne) {
  const Mat id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Mat a(15 * 15);
  GETLROT(id.data(), a.data(), 15, 3, 1);
  EXPECT_EQ(out(), "");
  GETLROT(id.data(), a.data(), 15, 5, 2);
  const auto v = lines_of(out());
  // One heading, then two lines for each of the 15 rows. Row r fills v[2r - 1] and v[2r], so v[30]
  // ends row 15 and carries its diagonal 1.
  ASSERT_EQ(v.size(), 1u + 15u * 2u);
  EXPECT_EQ(v[0], fio::list_directed(fio::Items(" transformation for shell ", 5))[0]);
  // Row 1 of the unit matrix: ten fields of seven, then the other five.
  EXPECT_EQ(v[1], " 1.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
  EXPECT_EQ(v[2], " 0.0000 0.0000 0.0000 0.0000 0.0000");
  EXPECT_EQ(v[30], " 0.0000 0.0000 0.0000 0.0000 1.0000");
}

TEST_F(ShellDeath, LeadingDimensionBelowComponentCountIsFatal) {
  const Mat id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Case {
    int l, lda, nf;
    bool one;
  };
  for (const Case& c : {Case{3, 5, 6, false}, Case{3, 5, 6, true}, Case{2, 2, 3, false}}) {
    // Removes what the previous case left, so a message found below comes from this case.
    std::remove((dir_ / "out").c_str());
    auto body = [&] {
      // The body of EXPECT_EXIT runs in a child process, so the output is connected again there.
      // The parent then reads the message from the file, since changes to the child's memory do
      // not come back.
      SetUp();
      Mat a(36);
      if (c.one) {
        GETLROT1(id.data(), a.data(), c.lda, c.l, 0);
      } else {
        GETLROT(id.data(), a.data(), c.lda, c.l, 0);
      }
    };
    EXPECT_EXIT(body(), ExitedWithCode(1), "");
    const std::string o = out();
    const std::string line = fio::list_directed(fio::Items(" Illegal call to getlrot ", c.nf, c.lda))[0];
    EXPECT_NE(o.find(line + "\n"), std::string::npos) << o;
  }
}

// Positive types move the l(l + 1) / 2 Cartesian functions. Types -3 to -5 move 2|l| - 1, for
// example 7 for -4, while -2 still moves three. Types -1, 0 and 1 move one, and 99 moves none.
TEST_F(ShellTest, IndexCompactionCountsPerShellType) {
  struct Case {
    int itype, count;
  };
  const Case cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 3}, {-2, 3}, {3, 6},  {4, 10},
                        {5, 15}, {9, 45}, {-3, 5}, {-4, 7}, {-5, 9}, {99, 0}};
  for (const Case& c : cases) {
    std::vector<int> ia(60), ib(60);
    for (int k = 0; k < 60; ++k) { ia[k] = 100 + k; ib[k] = 200 + k; }
    // Two places count as filled already and the source starts at one-based place 5, so ia[4] =
    // 104 has to land in ia[2]. For type 9 the source 4..48 and the target 2..46 overlap, so the
    // move must not overwrite values it has yet to read.
    int nout = 2;
    IISTAR(ia.data(), ib.data(), 60, 5, nout, c.itype);
    EXPECT_EQ(nout, 2 + c.count) << c.itype;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(ia[2 + k], 104 + k);
      EXPECT_EQ(ib[2 + k], 204 + k);
    }
    EXPECT_EQ(ia[2 + c.count], 102 + c.count);  // the next place is not written
    int nout1 = 0;
    std::vector<int> ja(60);
    for (int k = 0; k < 60; ++k) ja[k] = k + 1;
    // Same compaction for a single array, here from place 3 to the front with nothing kept before.
    NSTAR(ja.data(), 3, nout1, c.itype);
    EXPECT_EQ(nout1, c.count);
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(ja[k], 3 + k);
  }
}

// LCAO terms of a spherical d shell made up for the test: function j of the
// shell is sum_k coef * (Cartesian component iocb).
void set_d_terms() {
  // The d functions follow the ncum(2) functions of the lower shells in the table. Zeros in idx
  // and cf only fill up the rows; the loop stops at nterm. Function 5, for example, is c3 - 0.25
  // c1 - 0.75 c2. The terms replace those in the shared shaux.
  const int base = shtab.ncum(2);
  const int nterm[6] = {2, 1, 1, 1, 3, 3};
  const int idx[6][3] = {{1, 2, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {3, 1, 2}, {1, 2, 3}};
  const double cf[6][3] = {{0.5, -0.5, 0}, {2.0, 0, 0}, {3.0, 0, 0}, {-1.0, 0, 0}, {1.0, -0.25, -0.75}, {1, 1, 1}};
  for (int j = 1; j <= 6; ++j) {
    const int g = base + j;
    shaux.nocb(g) = nterm[j - 1];
    for (int k = 1; k <= nterm[j - 1]; ++k) {
      shaux.cocb(k, g) = cf[j - 1][k - 1];
      shaux.iocb(k, g) = idx[j - 1][k - 1];
    }
  }
}

TEST_F(ShellTest, MatrixCompactionMovesAndRebuildsShells) {
  set_d_terms();
  // Rows: an s (1), a spherical d (6 Cartesian in, 5 out), a p (3): 10 rows.
  const int lda = 10, m = 4;
  Mat a(lda * m);
  for (int k = 0; k < lda * m; ++k) a[k] = 1.0 + k * 0.5;
  const Mat a0 = a;
  Mat t(m * lda);  // the transpose, for TMSTAR
  for (int i = 0; i < lda; ++i) {
    for (int j = 0; j < m; ++j) t[j + m * i] = a[i + lda * j];
  }
  int iout = 0;
  // The sixth argument counts the rows already read and iout those already written. The d shell
  // reads six rows but writes five, so the p shell starts after row 7 while iout is 6. The calls
  // must go in shell order because each continues from the iout of the one before.
  MSTAR(a.data(), lda, m, 1, m, 0, iout, 1);
  MSTAR(a.data(), lda, m, 1, m, 1, iout, -3);
  MSTAR(a.data(), lda, m, 1, m, 7, iout, 2);
  EXPECT_EQ(iout, 9);
  int iout1 = 0;
  // The transposed form compacts columns instead of rows, so t has leading dimension m and the
  // counts stay the same.
  TMSTAR(t.data(), m, m, 1, m, 0, iout1, 1);
  TMSTAR(t.data(), m, m, 1, m, 1, iout1, -3);
  TMSTAR(t.data(), m, m, 1, m, 7, iout1, 2);
  EXPECT_EQ(iout1, 9);
  for (int j = 0; j < m; ++j) {
    auto old = [&](int r) { return a0[(r - 1) + lda * j]; };
    const double d[6] = {old(2), old(3), old(4), old(5), old(6), old(7)};
    // Function 1 is written over row 2, yet function 5 still needs the old rows 2 and 3. The
    // values match only if the shell's input is held until all its functions are formed.
    const double want[9] = {old(1),
                            0.5 * d[0] - 0.5 * d[1],
                            2.0 * d[3],
                            3.0 * d[4],
                            -1.0 * d[5],
                            d[2] - 0.25 * d[0] - 0.75 * d[1],
                            old(8), old(9), old(10)};
    for (int r = 0; r < 9; ++r) {
      EXPECT_DOUBLE_EQ(a[r + lda * j], want[r]) << r << " " << j;
      EXPECT_DOUBLE_EQ(t[j + m * r], want[r]) << r << " " << j;
    }
    // Row 10 was copied to row 9 and keeps its own value as well.
    EXPECT_EQ(a[9 + lda * j], old(10));  // beyond the compacted rows: untouched
  }
  // A Cartesian d shell is rebuilt into all six functions of the table.
  Mat c(6);
  for (int k = 0; k < 6; ++k) c[k] = k + 1.0;
  int io = 0;
  MSTAR(c.data(), 6, 1, 1, 1, 0, io, 3);
  EXPECT_EQ(io, 6);
  EXPECT_DOUBLE_EQ(c[5], 1.0 + 2.0 + 3.0);
  // Shell code 99 moves nothing.
  io = 3;
  MSTAR(c.data(), 6, 1, 1, 1, 0, io, 99);
  EXPECT_EQ(io, 3);
}

TEST_F(ShellDeath, MatrixCompactionRefusals) {
  struct Case {
    bool transposed;
    int m, itype;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false, 5001, 1, {" Time to redimension temp in mstar", " Need to have temp() dimension > "}},
      {true, 5001, 1, {" Time to redimension temp in tmstar", " Need to have temp() dimension > "}},
      {false, 10, 10, {" Illegal shell type in mstar"}},
      {true, 10, -10, {" Illegal shell type in tmstar"}},
  };
  // The array holds 100 values, far fewer than 5001 columns of 10 rows, so the first two cases
  // must exit before the data are touched. The other two keep m at 10 and are refused for the
  // type, with either sign.
  for (const Case& c : cases) {
    auto body = [&] {
      SetUp();
      Mat a(100);
      int io = 0;
      if (c.transposed) {
        TMSTAR(a.data(), 10, c.m, 1, 1, 0, io, c.itype);
      } else {
        MSTAR(a.data(), 10, c.m, 1, 1, 0, io, c.itype);
      }
    };
    EXPECT_EXIT(body(), ExitedWithCode(1), "");
    const std::string o = out();
    for (const std::string& l : c.lines) EXPECT_NE(o.find(" " + l), std::string::npos) << o;
    // Only the size refusals have to name the requested dimension.
    if (c.m > 5000) {
      EXPECT_NE(o.find("5001"), std::string::npos) << o;
    }
  }
}

TEST_F(ShellTest, GridWeightsAreDampedByDistance) {
  atomtab.xyz(2, 1) = 0.5;
  atomtab.xyz(2, 2) = -1.0;
  atomtab.xyz(2, 3) = 2.0;
  const int ld = 5, npts = 3;
  Mat p(ld * 4, -9.0);
  // Each row is x, y, z and weight. The squared distances from atom 2 are 0, 1 and 8, so with
  // exponent 0.5 the weights become 0.25, about 1.213 and about 0.073.
  const double pts[3][4] = {{0.5, -1.0, 2.0, 0.25}, {1.5, -1.0, 2.0, 2.0}, {0.5, 1.0, 0.0, 4.0}};
  for (int i = 0; i < npts; ++i) {
    for (int c = 0; c < 4; ++c) p[i + ld * c] = pts[i][c];
  }
  double wmax = -1.0;
  FIXWGT(p.data(), ld, npts, wmax, 2, 0.5);
  EXPECT_DOUBLE_EQ(p[0 + ld * 3], 0.25);
  EXPECT_DOUBLE_EQ(p[1 + ld * 3], 2.0 * std::exp(-0.5));
  EXPECT_DOUBLE_EQ(p[2 + ld * 3], 4.0 * std::exp(-0.5 * 8.0));
  // The maximum is taken after damping: the third point has the largest weight on input, 4.0, but
  // the second is largest afterwards.
  EXPECT_DOUBLE_EQ(wmax, 2.0 * std::exp(-0.5));
  EXPECT_EQ(p[3 + ld * 3], -9.0);  // beyond npts
  // Without points wmax is reset to zero and does not keep the value of the previous call.
  FIXWGT(p.data(), ld, 0, wmax, 2, 0.5);
  EXPECT_EQ(wmax, 0.0);
}

}  // namespace
