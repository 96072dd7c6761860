// Vector utilities and the orthonormalization of column sets.
#include "main/numerics/vecutil.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using ::testing::ExitedWithCode;

// Runs with the output file on a temporary file that the test reads back;
// fatal paths run in a child.
class VecutilOutput : public ::testing::Test {
 protected:
  // The print level lives in a global block shared by the whole process, so it goes back to 0
  // here; otherwise a later test's ORTHD calls could print.
  void TearDown() override { kwopts.ip(198) = 0; }
  // Fatal tests call this inside the child body, while the parent later reads the same file
  // through out().
  void redirect() { dir_.connect_output(); }
  std::string out() const { return dir_.text(); }
  JobDir dir_;
};

// Callers read the result column by column with rows as the leading dimension. Padding rows get
// random values too, so a stray write into them shows up. The seed fixes the sequence, which keeps
// failures repeatable.
std::vector<double> random_matrix(int rows, int cols, unsigned rng_seed) {
  std::mt19937 gen(rng_seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(rows) * cols);
  for (double& x : v) x = u(gen);
  return v;
}

// ---------------------------------------------------------------------------

TEST(VecutilVzero, ClearsExactlyNElements) {
  // With n = -2 and n = 0 no index satisfies i < n, so all six elements must keep 3.5; with n = 4
  // the last two act as guards.
  for (int n : {-2, 0, 1, 4}) {
    std::vector<double> a(6, 3.5);
    VZERO(a.data(), n);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], i < n ? 0.0 : 3.5) << n << " " << i;
  }
}

TEST(VecutilVprod, CrossProduct) {
  const double e1[] = {1, 0, 0}, e2[] = {0, 1, 0}, e3[] = {0, 0, 1};
  double c[3];
  VPROD(c, e1, e2);
  // Arrays are wrapped in vectors because comparing the raw arrays would compare addresses. A
  // component of -0.0 still equals 0.0.
  EXPECT_EQ(std::vector<double>(c, c + 3), std::vector<double>(e3, e3 + 3));
  VPROD(c, e3, e2);
  EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{-1, 0, 0}));
  // Random vectors: c is perpendicular to both, |c|^2 = |a|^2 |b|^2 - (a.b)^2.
  const std::vector<double> r = random_matrix(3, 2, 9);
  const double* a = r.data();
  const double* b = r.data() + 3;
  VPROD(c, a, b);
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  EXPECT_NEAR(dot(c, a), 0.0, 1e-15);
  EXPECT_NEAR(dot(c, b), 0.0, 1e-15);
  EXPECT_NEAR(dot(c, c), dot(a, a) * dot(b, b) - dot(a, b) * dot(a, b), 1e-14);
}

TEST(VecutilNormal, UnitLength) {
  // A single element is divided by its magnitude: -3 / 3 = -1, so the sign survives.
  std::vector<double> v = {-3.0};
  NORMAL(1, v.data());
  EXPECT_EQ(v[0], -1.0);
  // The length is sqrt(9 + 16) = 5, giving 3/5 and -4/5.
  v = {3.0, 0.0, -4.0};
  NORMAL(3, v.data());
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[2], -0.8);
  // Tiny but not zero: scaled without complaint.
  v = {1e-300, 1e-300};
  // Squaring 1e-300 in double underflows to 0, so a plain sum of squares would take this vector
  // for a zero one.
  NORMAL(2, v.data());
  EXPECT_NEAR(v[0], std::sqrt(0.5), 1e-15);
}

TEST_F(VecutilOutput, NormalOfZeroVectorIsFatal) {
  auto body = [this] {
    redirect();
    double v[3] = {0, 0, 0};
    NORMAL(3, v);
  };
  // The empty pattern accepts whatever the child puts on stderr; the message itself is looked for
  // in the output file below.
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string o = out();
  EXPECT_NE(o.find("  Can't normalize vector, subroutine normal \n"), std::string::npos) << o;
  EXPECT_NE(o.find("cannot recover from this error"), std::string::npos) << o;
}

// ---------------------------------------------------------------------------
// ORTHD

// q^T q = 1 and, for Gram-Schmidt, q^T a0 upper triangular with a positive
// diagonal: column j of q spans what columns 1..j of a0 span.
void expect_gram_schmidt(const std::vector<double>& q, const std::vector<double>& a0, int ld, int n,
                         int m, double tol) {
  // Columns k and l are 0-based and ld apart, but the sums stop at n, so padding rows do not
  // count.
  for (int k = 0; k < m; ++k) {
    for (int l = 0; l < m; ++l) {
      double qq = 0.0, qa = 0.0;
      for (int i = 0; i < n; ++i) {
        qq += q[i + k * ld] * q[i + l * ld];
        qa += q[i + k * ld] * a0[i + l * ld];
      }
      EXPECT_NEAR(qq, k == l ? 1.0 : 0.0, tol) << k << "," << l;
      // Original column l lies in the span of q's columns 0..l, so a later column k > l must be
      // perpendicular to it.
      if (k > l) {
        EXPECT_NEAR(qa, 0.0, tol) << k << "," << l;
      }
      // Orthonormality alone would also accept a column with its sign flipped; the positive
      // diagonal rules that out.
      if (k == l) {
        EXPECT_GT(qa, 0.0);
      }
    }
  }
}

TEST(VecutilOrthd, RandomColumnsBecomeOrthonormal) {
  // The shapes are a single column, a square set that fills its whole space, and a tall set; the
  // last two have ld > n and so carry padding rows.
  for (auto [n, m, ld] : {std::tuple{5, 1, 5}, std::tuple{8, 8, 10}, std::tuple{60, 25, 61}}) {
    const std::vector<double> a0 = random_matrix(ld, m, n * 7 + m);
    std::vector<double> q = a0;
    // ORTHD works in place, hence the untouched copy a0 for the checks.
    ORTHD(q.data(), ld, n, m);
    expect_gram_schmidt(q, a0, ld, n, m, 1e-12);
    // Padding rows below n are not touched.
    for (int j = 0; j < m; ++j)
      for (int i = n; i < ld; ++i) EXPECT_EQ(q[i + j * ld], a0[i + j * ld]);
  }
}

TEST(VecutilOrthd, OrthonormalInputStaysExceptTinyElements) {
  // Columns of the 4 x 4 Hadamard matrix halved: exactly orthonormal; a fifth
  // row of elements below 1.0e-17 changes neither lengths nor overlaps.
  const int n = 5, m = 4;
  const double h[4][4] = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}};
  std::vector<double> v(n * m);
  for (int j = 0; j < m; ++j) {
    // A column of four entries of size 1 has length 2, so halving gives unit length with values
    // that are exact in binary.
    for (int i = 0; i < 4; ++i) v[i + j * n] = 0.5 * h[i][j];
    // ld equals n here, so this fifth row is data rather than padding, and ORTHD is expected to
    // flush it to exactly 0.
    v[4 + j * n] = 4e-18;
  }
  ORTHD(v.data(), n, n, m);
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i + j * n], 0.5 * h[i][j]);
    EXPECT_EQ(v[4 + j * n], 0.0);
  }
}

TEST(VecutilOrthd, NearlyDependentColumnIsOrthogonalizedTwice) {
  // Column 2 = column 1 + 1% of a new direction: a tenth of its length is
  // not left after the first projection.
  const int n = 4;
  // The overlap of the two columns is 1, so projection leaves (0, 0.01, 0, -0.01), of length about
  // 0.014. Normalized, that is (0, 0.707, 0, -0.707), as checked below.
  std::vector<double> v = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5 + 0.01, 0.5, 0.5 - 0.01};
  const std::vector<double> a0 = v;
  ORTHD(v.data(), n, n, 2);
  expect_gram_schmidt(v, a0, n, n, 2, 1e-12);
  EXPECT_NEAR(v[n + 1], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(v[n + 3], -std::sqrt(0.5), 1e-12);
}

TEST_F(VecutilOutput, LargestOverlapLine) {
  redirect();
  kwopts.ip(198) = 2;
  // Columns (1,0), (1,1)/...: overlap of column 2 with column 1 is 3.
  std::vector<double> v = {1.0, 0.0, 0.0, 3.0, 4.0, 0.0, 0.0, 0.0, 2.0};
  // Column 2 is (3, 4, 0). Its overlap with (1, 0, 0) is 3, and column 3 is perpendicular to both,
  // so the pair (1, 2) stays the largest.
  ORTHD(v.data(), 3, 3, 3);
  // m = 1: only normalized; the recorded pair stays from the last call, the
  // overlap starts at 0.
  std::vector<double> w = {0.0, 2.0, 0.0};
  ORTHD(w.data(), 3, 3, 1);
  EXPECT_EQ(w, (std::vector<double>{0.0, 1.0, 0.0}));
  std::istringstream lines(out());
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  Largest Off-Diagonal in Orthd ", 0) == 0) found.push_back(line);
  // This must stop the test on a mismatch, because the loop below indexes found[0] and found[1].
  ASSERT_EQ(found.size(), 2u);
  struct Expect {
    int i, j;
    double o;
  };
  // The second entry depends on the order of the two calls: it repeats the pair 1, 2 left by the
  // first call, with a fresh overlap of 0.
  const Expect expect[] = {{1, 2, 3.0}, {1, 2, 0.0}};
  for (int k = 0; k < 2; ++k) {
    std::istringstream items(found[k].substr(std::string("  Largest Off-Diagonal in Orthd ").size()));
    int i = -1, j = -1;
    double o = -1.0;
    items >> i >> j >> o;
    EXPECT_EQ(i, expect[k].i) << found[k];
    EXPECT_EQ(j, expect[k].j) << found[k];
    EXPECT_EQ(o, expect[k].o) << found[k];
  }
}

// The column-by-column sweep: each column projected on every earlier one in
// order, normalized, and swept once more when less than a tenth is left.
struct PlainRecord {
  // The pair is 1-based, earlier column first, and o keeps its sign although the largest is chosen
  // by magnitude. All zeros means no non-zero overlap was met.
  int i = 0, j = 0;
  double o = 0.0;
};
// Reference for ORTHD that overwrites v. Columns go left to right, so those before j are already
// orthonormal when j is projected. The columns must be independent: a zero remainder would make f
// infinite.
PlainRecord plain_orthd(std::vector<double>& v, int ld, int n, int m) {
  PlainRecord r;
  for (int j = 0; j < m; ++j) {
    double* vj = v.data() + j * ld;
    for (int pass = 1; pass <= 2; ++pass) {
      for (int i = 0; i < j; ++i) {
        const double* vi = v.data() + i * ld;
        // The overlap is taken with what is left of column j after the earlier projections, not
        // with the original column, so the order of i affects the rounding.
        const double o = SDOT(n, vi, 1, vj, 1);
        // The bound is a float constant widened to double, which differs slightly from the double
        // 1.0e-17. An overlap below it is not subtracted but still takes part in the record.
        if (std::fabs(o) >= double(1.0e-17f)) SAXPY(n, -o, vi, 1, vj, 1);
        // The strict comparison keeps the first of equally large overlaps.
        if (std::fabs(o) > std::fabs(r.o)) r = {i + 1, j + 1, o};
      }
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += vj[k] * vj[k];
      const double f = 1.0 / std::sqrt(s);
      for (int k = 0; k < n; ++k) {
        vj[k] *= f;
        if (std::fabs(vj[k]) < double(1.0e-17f)) vj[k] = 0.0;
      }
      // f is the inverse of the length left. A remainder of 0.25 gives f = 4 and ends here; one of
      // 0.014 gives about 71 and needs the second sweep, since cancellation has magnified the
      // rounding errors.
      if (f <= 10.0) break;
    }
  }
  return r;
}

TEST_F(VecutilOutput, SameResultsAsTheColumnByColumnSweep) {
  redirect();
  kwopts.ip(198) = 2;
  const int n = 90, m = 75, ld = 91;
  std::vector<double> a = random_matrix(ld, m, 77);
  // Nearly dependent columns inside and across blocks of columns.
  for (auto [j, i] : {std::pair{40, 5}, std::pair{31, 30}, std::pair{70, 33}}) {
    // Indices are 1-based: column j becomes column i plus 1% of itself. Entries lie within 1 in
    // magnitude, so over 90 rows the new part is at most 0.01 * sqrt(90), about 0.095. That is
    // below a tenth, so these columns take the second sweep. No source column is also a target, so
    // the order of the pairs does not matter.
    for (int k = 0; k < ld; ++k) a[k + (j - 1) * ld] = a[k + (i - 1) * ld] + 0.01 * a[k + (j - 1) * ld];
  }
  std::vector<double> b = a;
  ORTHD(a.data(), ld, n, m);
  const PlainRecord r = plain_orthd(b, ld, n, m);
  // Exact equality, padding row included: a change in the order of ORTHD's arithmetic that alters
  // rounding fails here even if the result is still orthonormal.
  EXPECT_EQ(a, b);
  const std::string o = out();
  const std::string key = "  Largest Off-Diagonal in Orthd ";
  const std::size_t at = o.find(key);
  ASSERT_NE(at, std::string::npos) << o;
  std::istringstream items(o.substr(at + key.size()));
  int i = -1, j = -1;
  double ov = 0.0;
  items >> i >> j >> ov;
  EXPECT_EQ(i, r.i);
  EXPECT_EQ(j, r.j);
  // The overlap went through printed text, so it is compared with a relative tolerance, unlike the
  // matrices.
  EXPECT_NEAR(ov, r.o, 1e-8 * std::fabs(r.o));
}

TEST_F(VecutilOutput, QuietBelowPrintLevelTwo) {
  redirect();
  kwopts.ip(198) = 1;
  // The columns (1, 1) and (0, 1) overlap, so there is a pair to report and the silence comes from
  // the print level.
  std::vector<double> v = {1.0, 1.0, 0.0, 1.0};
  ORTHD(v.data(), 2, 2, 2);
  EXPECT_EQ(out(), "");
}

TEST_F(VecutilOutput, DependentColumnIsFatal) {
  auto body = [this] {
    redirect();
    // Column 3 repeats column 1, so projection leaves nothing to normalize; the message counts
    // vectors from 1.
    std::vector<double> v = {1.0, 2.0, 3.0, 0.0, 1.0, 0.0, 1.0, 2.0, 3.0};
    ORTHD(v.data(), 3, 3, 3);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string o = out();
  EXPECT_NE(o.find("\n\n\n      orthd: vector no.  3 can't be renormalized\n"), std::string::npos) << o;
  EXPECT_NE(o.find("cannot recover from this error"), std::string::npos) << o;
}

TEST_F(VecutilOutput, ZeroColumnIsFatal) {
  auto body = [this] {
    redirect();
    // With one column there is nothing to project on, so the failure comes straight from
    // normalizing.
    std::vector<double> v = {0.0, 0.0};
    ORTHD(v.data(), 2, 2, 1);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  EXPECT_NE(out().find("      orthd: vector no.  1 can't be renormalized\n"), std::string::npos) << out();
}

// ---------------------------------------------------------------------------

TEST(VecutilSchmidt, ProjectsOutTheNamedColumns) {
  const int n = 6, lda = 7;
  std::vector<double> a = random_matrix(lda, 5, 21);
  ORTHD(a.data(), lda, n, 3);  // columns 1..3 orthonormal
  const std::vector<double> a0 = a;
  // The arguments after the matrix are 1-based: column 5 is projected against columns 2 to 3.
  // Column 4 is still random and takes no part.
  SCHMIDT(n, lda, a.data(), 5, 2, 3);
  for (int j : {2, 3}) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) d += a[i + (j - 1) * lda] * a[i + 4 * lda];
    EXPECT_NEAR(d, 0.0, 1e-14);
  }
  // Column 5 - (its part along 2 and 3) only: its overlap with column 1 stays.
  double d1 = 0.0, d10 = 0.0;
  for (int i = 0; i < n; ++i) {
    d1 += a[i] * a[i + 4 * lda];
    d10 += a0[i] * a0[i + 4 * lda];
  }
  // Columns 2 and 3 are perpendicular to column 1, so removing them leaves this overlap alone. It
  // would change if column 5 were also rescaled.
  EXPECT_NEAR(d1, d10, 1e-14);
  // Only column k changes; nothing at all when j2 < j1.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < lda; ++i) EXPECT_EQ(a[i + j * lda], a0[i + j * lda]);
  std::vector<double> b = a;
  SCHMIDT(n, lda, b.data(), 5, 3, 2);
  EXPECT_EQ(b, a);
}

TEST(VecutilMzero, LeadingBlockOnly) {
  std::vector<double> a(4 * 3, 1.0);
  // 4 is the leading dimension and 2 the order of the cleared block, so rows 3 and 4 and column 3
  // keep their ones.
  MZERO(a.data(), 4, 2);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i + j * 4], (i < 2 && j < 2) ? 0.0 : 1.0);
}

TEST(VecutilDinc, CopiesTheBlockAfterRowAndColumnOffsets) {
  const int nfb = 6;
  // DINC gets no leading dimension for a as an argument; the size of the full matrix is set
  // through this block.
  basdim.nfb = nfb;
  std::vector<double> a(nfb * nfb);
  for (int j = 1; j <= nfb; ++j)
    for (int i = 1; i <= nfb; ++i) a[(i - 1) + (j - 1) * nfb] = 10 * i + j;
  std::vector<double> b(3 * 2, -1.0);
  // A 3 x 2 block after 2 rows and 4 columns: b(1,1) is a(3,5), which holds 35. The values 10 * i
  // + j make a swapped row and column visible.
  DINC(3, 2, 2, 4, a.data(), b.data());
  for (int l = 1; l <= 2; ++l)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(b[(k - 1) + (l - 1) * 3], 10 * (2 + k) + (4 + l));
}

// After ORTHE: c' orthonormal, L L^T = s0 in the lower triangle of s, and
// c' L^T = c0.
TEST(VecutilOrthe, CholeskyOrthonormalization) {
  const int nfb = 7, nocc = 4;
  // ORTHE has no size arguments, so both dimensions must be set in the blocks before the call.
  basdim.nfb = nfb;
  orbcnt.nocc = nocc;
  const std::vector<double> c0 = random_matrix(nfb, nocc, 33);
  std::vector<double> s0(nocc * nocc);
  for (int i = 0; i < nocc; ++i)
    for (int j = 0; j < nocc; ++j) {
      double t = 0.0;
      for (int k = 0; k < nfb; ++k) t += c0[k + i * nfb] * c0[k + j * nfb];
      // s must hold the overlaps of c's own columns on entry, because its Cholesky factor is what
      // orthonormalizes c.
      s0[i + j * nocc] = t;
    }
  std::vector<double> c = c0, s = s0;
  ORTHE(c.data(), s.data());
  // Above the diagonal s still holds the input overlaps, so L reads those places as 0.
  auto L = [&](int i, int j) { return i >= j ? s[i + j * nocc] : 0.0; };
  for (int i = 0; i < nocc; ++i) {
    for (int j = 0; j < nocc; ++j) {
      double cc = 0.0, ll = 0.0;
      for (int k = 0; k < nfb; ++k) cc += c[k + i * nfb] * c[k + j * nfb];
      for (int k = 0; k < nocc; ++k) ll += L(i, k) * L(j, k);
      EXPECT_NEAR(cc, i == j ? 1.0 : 0.0, 1e-12);
      EXPECT_NEAR(ll, s0[i + j * nocc], 1e-12);
      // The strict upper triangle of s is not touched.
      if (i < j) {
        EXPECT_EQ(s[i + j * nocc], s0[i + j * nocc]);
      }
    }
  }
  for (int r = 0; r < nfb; ++r)
    for (int j = 0; j < nocc; ++j) {
      double t = 0.0;
      for (int k = 0; k < nocc; ++k) t += c[r + k * nfb] * L(j, k);
      EXPECT_NEAR(t, c0[r + j * nfb], 1e-12);
    }
}

TEST_F(VecutilOutput, OrtheOfAVanishingOrbitalIsFatal) {
  auto body = [this] {
    redirect();
    basdim.nfb = 2;
    orbcnt.nocc = 2;
    // c is already orthonormal, so the failure comes from s alone: its second pivot is 1 - 1 * 1 =
    // 0.
    std::vector<double> c = {1, 0, 0, 1}, s = {1, 1, 1, 1};
    // After the first column the trailing element is exactly 0.
    ORTHE(c.data(), s.data());
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string o = out();
  EXPECT_NE(o.find("  Orthe: Can't renormalize orbital "), std::string::npos) << o;
}

TEST(VecutilDist1, NearestPointOfEachGroup) {
  molsize.natom = 2;
  atomtab.xyz(1, 1) = 0.0, atomtab.xyz(1, 2) = 0.0, atomtab.xyz(1, 3) = 0.0;
  atomtab.xyz(2, 1) = 4.0, atomtab.xyz(2, 2) = 0.0, atomtab.xyz(2, 3) = 0.0;
  // Points on the x axis at 1, -1 (a tie for atom 1), 3, then 10, 6.
  const double px[] = {1.0, -1.0, 3.0, 10.0, 6.0};
  for (int k = 1; k <= 5; ++k) {
    dist1blk.pts(k, 1) = px[k - 1];
    dist1blk.pts(k, 2) = 0.0;
    // Point 3 is lifted to (3, 0, 2), so its squared distance from atom 1 is 9 + 4 = 13.
    dist1blk.pts(k, 3) = k == 3 ? 2.0 : 0.0;
  }
  dist1blk.ngrp = 2;
  // lastpt holds running ends, not counts: group 1 is points 1..3 and group 2 is points 4..5.
  dist1blk.lastpt(1) = 3;
  dist1blk.lastpt(2) = 5;
  DIST1(nullptr, nullptr, 5);
  EXPECT_EQ(dist1blk.r2(1, 3), 13.0);
  // Atom 1: points 1 and 2 are equally near; the earlier one stays.
  EXPECT_EQ(dist1blk.nearpt(1, 1), 1);
  EXPECT_EQ(dist1blk.dgrp(1, 1), 1.0);
  // nearpt gives the number in the whole point list, so the second point of group 2 is 5. dgrp
  // holds the distance itself, while r2 holds squares.
  EXPECT_EQ(dist1blk.nearpt(1, 2), 5);
  EXPECT_EQ(dist1blk.dgrp(1, 2), 6.0);
  // Atom 2: point 3 at sqrt(1 + 4), point 1 at 3.
  EXPECT_EQ(dist1blk.nearpt(2, 1), 3);
  EXPECT_EQ(dist1blk.dgrp(2, 1), std::sqrt(5.0));
  EXPECT_EQ(dist1blk.nearpt(2, 2), 5);
  EXPECT_EQ(dist1blk.dgrp(2, 2), 2.0);
}

TEST_F(VecutilOutput, Dist1RefusesATableBeyondItsBounds) {
  struct Case {
    int npt, ngrp, last1;
  };
  // In turn: a point count that is refused although lastpt agrees with it, a group ending past the
  // 5 points, and a group ending before point 1.
  const Case cases[] = {{129, 1, 129}, {5, 1, 6}, {5, 1, 0}};
  for (const Case& c : cases) {
    auto body = [this, &c] {
      redirect();
      // The blocks are filled inside the body, so these bad values stay in the child and do not
      // reach later tests.
      molsize.natom = 1;
      dist1blk.ngrp = c.ngrp;
      dist1blk.lastpt(1) = c.last1;
      DIST1(nullptr, nullptr, c.npt);
    };
    EXPECT_EXIT(body(), ExitedWithCode(1), "");
    EXPECT_NE(out().find("  dist1: bad point table "), std::string::npos) << out();
  }
}

}  // namespace
