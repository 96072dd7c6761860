// Symmetry-blocked diagonalization: order, signs and permutations.
//
// The reference values are worked out by hand (small matrices with known
// eigenpairs), checked against plain LAPACK dsyev per block, or checked by
// invariants (A v = lambda v, orthonormality, zeros off the block).
#include "main/numerics/diablk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/vecutil.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a,
                       const int* lda, double* w, double* work, const int* lwork, int* info,
                       std::size_t, std::size_t);

namespace {

using Lines = std::vector<std::string>;
using Ivec = std::vector<std::int32_t>;
using Dvec = std::vector<double>;

const double kR = 1.0 / std::sqrt(2.0);

bool contains_line(const Lines& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

class DiablkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    iout.iout = 6;
    ioerr.ioerr = 0;
    kwopts.iopt(16) = 0;
    kwopts.iopt(20) = 0;
    kwopts.ip(169) = 0;
    kwopts.ip(198) = 0;
    kwopts.ip(5) = 1;
  }
  // Unit 6 on a fresh file; lines() gives back what was written so far.
  void capture() { dir_.connect_output(); }
  Lines lines() const { return dir_.lines(); }
  // Runs a fatal call in a child process with unit 6 on a file and returns
  // that file's lines; the child must exit with code 1.
  template <class F>
  Lines fatal_lines(F&& f) {
    EXPECT_EXIT(
        {
          dir_.connect_output("fatal");
          f();
          std::exit(99);
        },
        testing::ExitedWithCode(1), "");
    return dir_.lines("fatal");
  }
  JobDir dir_;
};

// Column-major matrix with 1-based access.
struct Mat {
  int ld;
  Dvec v;
  Mat(int rows, int cols, double fill = 0.0) : ld(rows), v(std::size_t(rows) * cols, fill) {}
  double& operator()(int i, int j) { return v[(i - 1) + std::size_t(j - 1) * ld]; }
  double operator()(int i, int j) const { return v[(i - 1) + std::size_t(j - 1) * ld]; }
  double* data() { return v.data(); }
};

// ---------------------------------------------------------------------------
// Permutation routines

// new element k = old element indx(k), reversed for idir < 0, written out
// directly.
template <class T>
std::vector<T> permuted(const std::vector<T>& old, const Ivec& indx, int idir) {
  std::vector<T> out;
  for (std::size_t k = 0; k < indx.size(); ++k) out.push_back(old[indx[k] - 1]);
  if (idir < 0) std::reverse(out.begin(), out.end());
  return out;
}

Ivec random_permutation(int n, std::mt19937_64& g) {
  Ivec p(n);
  std::iota(p.begin(), p.end(), 1);
  std::shuffle(p.begin(), p.end(), g);
  return p;
}

TEST_F(DiablkTest, PermutationsMoveElementsByTheIndex) {
  std::mt19937_64 g(11);
  for (int n : {1, 2, 3, 7, 64}) {
    for (int idir : {0, 1, -1}) {
      SCOPED_TRACE("n=" + std::to_string(n) + " idir=" + std::to_string(idir));
      const Ivec p = random_permutation(n, g);
      Ivec indx(3 * n, -7);
      std::copy(p.begin(), p.end(), indx.begin());

      Dvec v(n);
      for (int k = 0; k < n; ++k) v[k] = 10.0 + k;
      const Dvec vwant = permuted(v, p, idir);
      SORTVEC(idir, n, v.data(), indx.data());
      EXPECT_EQ(v, vwant);
      EXPECT_TRUE(std::equal(p.begin(), p.end(), indx.begin())) << "index changed";

      Ivec iv(n);
      for (int k = 0; k < n; ++k) iv[k] = 100 + k;
      const Ivec ivwant = permuted(iv, p, idir);
      SORTIVEC(idir, n, iv.data(), indx.data());
      EXPECT_EQ(iv, ivwant);

      // Rows and columns of a matrix whose leading dimension exceeds n; the
      // elements outside the moved part stay where they are.
      const int lda = n + 2, m = 3;
      Mat rows(lda, m), cols(lda, n + 1);
      for (int j = 1; j <= m; ++j)
        for (int i = 1; i <= lda; ++i) rows(i, j) = 1000.0 * j + i;
      for (int j = 1; j <= n + 1; ++j)
        for (int i = 1; i <= lda; ++i) cols(i, j) = 1000.0 * j + i;
      const Mat rows0 = rows, cols0 = cols;
      SORTMATI(idir, n, m, rows.data(), lda, indx.data());
      SORTMATJ(idir, n, m, cols.data(), lda, indx.data());
      Ivec ident(n);
      std::iota(ident.begin(), ident.end(), 1);
      const Ivec moved = permuted(ident, p, idir);
      for (int j = 1; j <= m; ++j) {
        for (int k = 1; k <= n; ++k) EXPECT_EQ(rows(k, j), rows0(moved[k - 1], j));
        for (int k = n + 1; k <= lda; ++k) EXPECT_EQ(rows(k, j), rows0(k, j));
      }
      for (int k = 1; k <= n; ++k) {
        for (int i = 1; i <= m; ++i) EXPECT_EQ(cols(i, k), cols0(i, moved[k - 1]));
        for (int i = m + 1; i <= lda; ++i) EXPECT_EQ(cols(i, k), cols0(i, k));
      }
      for (int i = 1; i <= lda; ++i) EXPECT_EQ(cols(i, n + 1), cols0(i, n + 1));
      EXPECT_TRUE(std::equal(p.begin(), p.end(), indx.begin())) << "index changed";
    }
  }
}

TEST_F(DiablkTest, SortvecWithIdentityIndexAndNegativeDirectionReverses) {
  Dvec v = {1.5, -2.0, 3.25, 4.0, 0.0};
  Ivec indx = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SORTVEC(-1, 5, v.data(), indx.data());
  EXPECT_EQ(v, (Dvec{0.0, 4.0, 3.25, -2.0, 1.5}));
}

// Each routine refuses an index outside 1..n and (beyond a range check) one
// that repeats a value, naming the first offending position and its entry.
struct BadIndexCase {
  const char* routine;
  Ivec indx;
  const char* line;
};

void call_sort(const std::string& routine, Ivec indx) {
  const int n = static_cast<int>(indx.size());
  indx.resize(3 * n, 0);
  Dvec v(std::size_t(n) * n, 1.0);
  Ivec iv(n, 1);
  if (routine == "sortvec") SORTVEC(0, n, v.data(), indx.data());
  if (routine == "sortivec") SORTIVEC(0, n, iv.data(), indx.data());
  if (routine == "sortmati") SORTMATI(0, n, n, v.data(), n, indx.data());
  if (routine == "sortmatj") SORTMATJ(0, n, n, v.data(), n, indx.data());
}

TEST_F(DiablkTest, BadIndexArraysEndTheRun) {
  // Expected lines as gfortran's list-directed WRITE prints them.
  const BadIndexCase cases[] = {
      {"sortvec", {1, 0, 3}, "  bad index array in sortvec            2           0"},
      {"sortvec", {1, 2, 4}, "  bad index array in sortvec            3           4"},
      {"sortivec", {-1, 2, 3}, "  bad index array in sortivec            1          -1"},
      {"sortmati", {2, 9, 1}, "  bad index array in sortmati            2           9"},
      {"sortmatj", {3, 1, 2, 5}, "  bad index array in sortmatj            4           5"},
      // Repeated entries: every entry is in range, but it is no permutation.
      {"sortvec", {1, 2, 2}, "  bad index array in sortvec            3           2"},
      {"sortivec", {3, 3, 1}, "  bad index array in sortivec            2           3"},
      {"sortmati", {1, 1}, "  bad index array in sortmati            2           1"},
      {"sortmatj", {4, 2, 4, 1}, "  bad index array in sortmatj            3           4"},
      // A range fault is reported even when a repeat comes first.
      {"sortvec", {1, 1, 0}, "  bad index array in sortvec            3           0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " -> " + c.line);
    const Lines out = fatal_lines([&] { call_sort(c.routine, c.indx); });
    EXPECT_TRUE(contains_line(out, c.line));
    EXPECT_TRUE(contains_line(out, "  Torvex cannot recover from this error and will now abort."));
  }
}

// ---------------------------------------------------------------------------
// Sign rules

struct SignCase {
  Dvec in;
  Dvec sgn;   // after SGNEVEC
  Dvec sgn2;  // after SGN2EVEC
};

TEST_F(DiablkTest, SignRules) {
  const double big = 1.0 + 1.0e-9;    // wins over 1 at position 2
  const double near = 1.0 + 1.0e-11;  // within the tie margin at position 2
  const SignCase cases[] = {
      {{0.6, -0.8}, {-0.6, 0.8}, {0.6, -0.8}},
      {{0.5, -0.5}, {0.5, -0.5}, {0.5, -0.5}},
      {{-0.5, 0.5}, {0.5, -0.5}, {0.5, -0.5}},
      {{-1.0, near}, {1.0, -near}, {1.0, -near}},
      {{-1.0, big}, {-1.0, big}, {1.0, -big}},
      {{5.0e-7, -0.6, 0.8}, {5.0e-7, -0.6, 0.8}, {-5.0e-7, 0.6, -0.8}},
      {{-5.0e-7, 9.0e-7, 0.0}, {-5.0e-7, 9.0e-7, 0.0}, {-5.0e-7, 9.0e-7, 0.0}},
      {{9.0e-7, -5.0e-7, 0.0}, {9.0e-7, -5.0e-7, 0.0}, {9.0e-7, -5.0e-7, 0.0}},
      {{-9.0e-7, 5.0e-7, 0.0}, {9.0e-7, -5.0e-7, -0.0}, {-9.0e-7, 5.0e-7, 0.0}},
      {{0.0, 0.0, -0.3}, {-0.0, -0.0, 0.3}, {-0.0, -0.0, 0.3}},
  };
  for (const auto& c : cases) {
    const int m = static_cast<int>(c.in.size());
    // Two copies side by side with a sentinel row below each: the leading
    // dimension is honoured and the sentinel is left alone.
    const int ldv = m + 1;
    Dvec v(2 * ldv, 42.0);
    std::copy(c.in.begin(), c.in.end(), v.begin());
    std::copy(c.in.begin(), c.in.end(), v.begin() + ldv);
    Dvec w = v;
    SGNEVEC(m, 2, v.data(), ldv);
    SGN2EVEC(m, 2, w.data(), ldv);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < m; ++i) {
        EXPECT_EQ(v[i + j * ldv], c.sgn[i]) << "SGNEVEC in[0]=" << c.in[0] << " i=" << i;
        EXPECT_EQ(std::signbit(v[i + j * ldv]), std::signbit(c.sgn[i]));
        EXPECT_EQ(w[i + j * ldv], c.sgn2[i]) << "SGN2EVEC in[0]=" << c.in[0] << " i=" << i;
      }
      EXPECT_EQ(v[m + j * ldv], 42.0);
      EXPECT_EQ(w[m + j * ldv], 42.0);
    }
  }
}

// ---------------------------------------------------------------------------
// ZDIABLK on the labels (1, 2, 1, 2): the label-1 block [[2,1],[1,2]] has
// eigenvalues 1 and 3, the label-2 block [[1,1],[1,1]] 0 and 2; the vectors
// are (1,-1)/sqrt2 and (1,1)/sqrt2 on each block's rows.

Mat labels_1212() {
  Mat a(4, 4);
  const double upper[4][4] = {{2.0, 0.3, 1.0, 0.7},
                              {0.0, 1.0, 0.2, 1.0},
                              {0.0, 0.0, 2.0, 0.5},
                              {0.0, 0.0, 0.0, 1.0}};
  for (int i = 1; i <= 4; ++i)
    for (int j = i; j <= 4; ++j) a(i, j) = a(j, i) = upper[i - 1][j - 1];
  return a;
}

const Dvec kL1e1 = {kR, 0.0, -kR, 0.0};
const Dvec kL1e3 = {kR, 0.0, kR, 0.0};
const Dvec kL2e0 = {0.0, kR, 0.0, -kR};
const Dvec kL2e2 = {0.0, kR, 0.0, kR};

struct OrderCase {
  int isort;
  Dvec e;
  std::vector<Dvec> cols;
};

TEST_F(DiablkTest, LabelledBlocksComeBackInTheOrderOfIsort) {
  const OrderCase cases[] = {
      {0, {1, 0, 3, 2}, {kL1e1, kL2e0, kL1e3, kL2e2}},
      {1, {1, 0, 3, 2}, {kL1e1, kL2e0, kL1e3, kL2e2}},
      {-1, {3, 2, 1, 0}, {kL1e3, kL2e2, kL1e1, kL2e0}},
      {2, {0, 1, 2, 3}, {kL2e0, kL1e1, kL2e2, kL1e3}},
      {5, {0, 1, 2, 3}, {kL2e0, kL1e1, kL2e2, kL1e3}},
      {-2, {3, 2, 1, 0}, {kL1e3, kL2e2, kL1e1, kL2e0}},
      {-3, {3, 2, 1, 0}, {kL1e3, kL2e2, kL1e1, kL2e0}},
  };
  const Ivec isym = {1, 2, 1, 2};
  for (int iflag : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("iflag=" + std::to_string(iflag) + " isort=" + std::to_string(c.isort));
      Mat a = labels_1212();
      Dvec e(4);
      ZDIABLK(iflag, c.isort, 4, a.data(), 4, e.data(), isym.data());
      for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(e[i - 1], c.e[i - 1], 1e-13);
        for (int r = 1; r <= 4; ++r) {
          const double want = c.cols[i - 1][r - 1];
          if (want == 0.0) {
            EXPECT_EQ(a(r, i), 0.0) << "row " << r << " col " << i;
          } else {
            EXPECT_NEAR(a(r, i), want, 1e-13) << "row " << r << " col " << i;
          }
        }
      }
    }
  }
}

TEST_F(DiablkTest, OnlyTheUpperTriangleOfEachBlockIsRead) {
  const Ivec isym = {1, 2, 1, 2};
  Mat a = labels_1212();
  Mat b = labels_1212();
  b(3, 1) = 55.0;  // lower triangle inside block 1
  b(4, 2) = -9.0;  // lower triangle inside block 2
  b(2, 1) = 3.0;   // between blocks
  Dvec ea(4), eb(4);
  ZDIABLK(0, 0, 4, a.data(), 4, ea.data(), isym.data());
  ZDIABLK(0, 0, 4, b.data(), 4, eb.data(), isym.data());
  EXPECT_EQ(ea, eb);
  EXPECT_EQ(a.v, b.v);
}

TEST_F(DiablkTest, NegativeLabelsKeepTheirDiagonalAndUnitVectors) {
  // Positions 1 and 3 share the label -1 and are coupled; position 2 couples
  // to both. Position 4 with label 5 forms a 2 x 2 block with position 2.
  for (int isort : {0, -1, 2, -2}) {
    SCOPED_TRACE("isort=" + std::to_string(isort));
    const Ivec isym = {-1, 5, -1, 5};
    Mat a(4, 4);
    const double upper[4][4] = {{2.0, 0.9, 0.4, 0.1},
                                {0.0, 4.0, 0.3, 1.0},
                                {0.0, 0.0, 7.0, 0.2},
                                {0.0, 0.0, 0.0, 4.0}};
    for (int i = 1; i <= 4; ++i)
      for (int j = i; j <= 4; ++j) a(i, j) = a(j, i) = upper[i - 1][j - 1];
    Dvec e(4);
    ZDIABLK(1, isort, 4, a.data(), 4, e.data(), isym.data());
    // Block 5 has eigenvalues 3 and 5.
    Dvec want;
    std::vector<Dvec> cols;
    const Dvec u1 = {1, 0, 0, 0}, u3 = {0, 0, 1, 0};
    const Dvec b3 = {0, kR, 0, -kR}, b5 = {0, kR, 0, kR};
    switch (isort) {
      case 0: want = {2, 3, 7, 5}; cols = {u1, b3, u3, b5}; break;
      case -1: want = {2, 5, 7, 3}; cols = {u1, b5, u3, b3}; break;
      case 2: want = {2, 3, 5, 7}; cols = {u1, b3, b5, u3}; break;
      default: want = {7, 5, 3, 2}; cols = {u3, b5, b3, u1}; break;
    }
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(e[i - 1], want[i - 1], 1e-13);
      for (int r = 1; r <= 4; ++r) {
        if (cols[i - 1][r - 1] == 0.0 || cols[i - 1][r - 1] == 1.0) {
          EXPECT_EQ(a(r, i), cols[i - 1][r - 1]) << "row " << r << " col " << i;
        } else {
          EXPECT_NEAR(a(r, i), cols[i - 1][r - 1], 1e-13) << "row " << r << " col " << i;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Degenerate runs and the flags that steer them

struct FlagCase {
  int iflag;
  int iopt16;
  bool ordered;  // degenerate runs ordered and first-significant sign rule
};

TEST_F(DiablkTest, UnitMatrixIsOneDegenerateRun) {
  const FlagCase cases[] = {
      {1, 0, true}, {0, 0, false}, {0, 1, true}, {1, -1, false}, {1, 1, true}, {0, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("iflag=" + std::to_string(c.iflag) + " iopt16=" + std::to_string(c.iopt16));
    kwopts.iopt(16) = c.iopt16;
    Mat a(2, 2);
    a(1, 1) = a(2, 2) = 1.0;
    const Ivec isym = {3, 3};
    Dvec e(2);
    ZDIABLK(c.iflag, 0, 2, a.data(), 2, e.data(), isym.data());
    EXPECT_EQ(e, (Dvec{1.0, 1.0}));
    const Dvec want = c.ordered ? Dvec{0, 1, 1, 0} : Dvec{1, 0, 0, 1};
    EXPECT_EQ(a.v, want);
  }
}

TEST_F(DiablkTest, FlagSelectsTheSignRule) {
  // Eigenvector (0.6, -0.8) for 1 and (0.8, 0.6) for 2.
  const FlagCase cases[] = {
      {1, 0, true}, {0, 0, false}, {0, 1, true}, {1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("iflag=" + std::to_string(c.iflag) + " iopt16=" + std::to_string(c.iopt16));
    kwopts.iopt(16) = c.iopt16;
    Mat a(2, 2);
    a(1, 1) = 0.36 + 2 * 0.64;
    a(2, 2) = 0.64 + 2 * 0.36;
    a(1, 2) = a(2, 1) = -0.48 + 2 * 0.48;
    const Ivec isym = {0, 0};
    Dvec e(2);
    ZDIABLK(c.iflag, 0, 2, a.data(), 2, e.data(), isym.data());
    EXPECT_NEAR(e[0], 1.0, 1e-14);
    EXPECT_NEAR(e[1], 2.0, 1e-14);
    const double s = c.ordered ? 1.0 : -1.0;
    EXPECT_NEAR(a(1, 1), 0.6 * s, 1e-14);
    EXPECT_NEAR(a(2, 1), -0.8 * s, 1e-14);
    EXPECT_NEAR(a(1, 2), 0.8, 1e-14);
    EXPECT_NEAR(a(2, 2), 0.6, 1e-14);
  }
}

// GIGOLO's runs: neighbours within 1.0e-10 (the single-precision value) are
// one run, also when the run's spread is larger; DAYGLO puts the member with
// the largest component on the earliest row last.
struct RunCase {
  Dvec e;
  Ivec order;  // which unit vector ends at each position
};

TEST_F(DiablkTest, RunsOfDegenerateEigenvalues) {
  const double t = sp(1.0e-10);
  const double above = std::nextafter(t, 1.0);
  const RunCase cases[] = {
      {{0, t, 2 * t, 1, 1}, {3, 2, 1, 5, 4}},
      {{0, above, 2 * above, 1, 2}, {1, 2, 3, 4, 5}},
      {{0, t, 3 * t, 5, 5 + t / 2}, {2, 1, 3, 5, 4}},
      {{1, 1, 1, 1, 1}, {5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("e(2)=" + std::to_string(c.e[1]));
    const int n = 5;
    Mat a(n, n);
    for (int i = 1; i <= n; ++i) a(i, i) = 1.0;
    Dvec e = c.e;
    Dvec work(3 * n);
    GIGOLO(1, 0, n, 1, n, e.data(), a.data(), work.data());
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) EXPECT_EQ(a(i, j), i == c.order[j - 1] ? 1.0 : 0.0);
      EXPECT_EQ(e[j - 1], c.e[c.order[j - 1] - 1]) << "eigenvalue moves with its vector";
    }
  }
}

TEST_F(DiablkTest, GigoloLeavesSingleAndEmptySetsAlone) {
  Dvec a = {0.0, 1.0};
  Dvec e = {1.0};
  Dvec work(3);
  GIGOLO(1, 0, 1, 1, 2, e.data(), a.data(), work.data());
  GIGOLO(1, 0, 0, 1, 2, e.data(), a.data(), work.data());
  EXPECT_EQ(a, (Dvec{0.0, 1.0}));
}

// Random orthonormal basis (columns) of dimension k inside R^m.
Mat random_orthonormal(int m, int k, std::mt19937_64& g) {
  std::normal_distribution<double> nd;
  Mat q(m, k);
  for (int j = 1; j <= k; ++j) {
    for (int i = 1; i <= m; ++i) q(i, j) = nd(g);
    for (int pass = 0; pass < 2; ++pass) {
      for (int l = 1; l < j; ++l) {
        double d = 0;
        for (int i = 1; i <= m; ++i) d += q(i, l) * q(i, j);
        for (int i = 1; i <= m; ++i) q(i, j) -= d * q(i, l);
      }
    }
    double s = 0;
    for (int i = 1; i <= m; ++i) s += q(i, j) * q(i, j);
    for (int i = 1; i <= m; ++i) q(i, j) /= std::sqrt(s);
  }
  return q;
}

// With iflag 1 a degenerate run comes out in a form that depends only on the
// eigenspace, not on the basis the eigen-solver happened to return: rotate
// the run's basis and flip signs, and the same vectors come back.
TEST_F(DiablkTest, CanonicalFormDependsOnlyOnTheEigenspace) {
  std::mt19937_64 g(2024);
  const int m = 9, k = 4;
  for (int trial = 0; trial < 5; ++trial) {
    const Mat q = random_orthonormal(m, m, g);  // all eigenvectors
    const Mat r = random_orthonormal(k, k, g);  // a rotation inside the run
    Mat a1(m, m), a2(m, m);
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) a1(i, j) = a2(i, j) = q(i, j);
    // Columns 3..6 are the degenerate run; the second copy holds another
    // basis of the same space, with a sign flipped.
    for (int j = 1; j <= k; ++j) {
      for (int i = 1; i <= m; ++i) {
        double s = 0;
        for (int l = 1; l <= k; ++l) s += q(i, 2 + l) * r(l, j);
        a2(i, 2 + j) = (j == 2 ? -s : s);
      }
    }
    Dvec e1 = {-1, 0, 2, 2, 2, 2, 3, 4, 5}, e2 = e1, work(3 * m);
    for (Mat* a : {&a1, &a2}) {
      Dvec& e = (a == &a1) ? e1 : e2;
      GIGOLO(1, 0, m, 1, m, e.data(), a->data(), work.data());
      ORTHD(a->data(), m, m, m);
      SGN2EVEC(m, m, a->data(), m);
    }
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= m; ++i) EXPECT_NEAR(a1(i, j), a2(i, j), 1e-12) << i << "," << j;
    // The run is in echelon order: each member's first significant row lies
    // after that of the member behind it.
    auto first_row = [&](int j) {
      for (int i = 1; i <= m; ++i)
        if (std::fabs(a1(i, j)) > 1e-10) return i;
      return m + 1;
    };
    for (int j = 3; j < 6; ++j) EXPECT_GT(first_row(j), first_row(j + 1));
  }
}

// Near-ties on a row (within 1.0e-6) with iopt(20) = 1: a later row decides,
// else the sign at the first row where the two columns differ in sign.
struct TieCase {
  int iopt20;
  Dvec c1, c2;
  Dvec out1, out2;
};

TEST_F(DiablkTest, TieBreakingBetweenDegenerateVectors) {
  const TieCase cases[] = {
      // Without tie breaking the first column past the threshold is chosen.
      {0, {0.6, 0.5, 0.1}, {0.6, 0.7, 0.2}, {0.6, 0.7, 0.2}, {0.6, 0.5, 0.1}},
      // With it, row 2 decides for column 2, which is already last.
      {1, {0.6, 0.5, 0.1}, {0.6, 0.7, 0.2}, {0.6, 0.5, 0.1}, {0.6, 0.7, 0.2}},
      {1, {0.6, 0.7, 0.1}, {0.6, 0.5, 0.2}, {0.6, 0.5, 0.2}, {0.6, 0.7, 0.1}},
      // Within 1.0e-6 on row 1 counts as a tie.
      {1, {0.6, 0.5, 0.1}, {0.6 - 5e-7, 0.7, 0.2}, {0.6, 0.5, 0.1}, {0.6 - 5e-7, 0.7, 0.2}},
      // Equal magnitudes on every row: the signs decide (after the
      // first-significant rule), the column positive at the first differing
      // row goes last.
      {0, {0.6, -0.8, 0.0}, {0.6, 0.8, 0.0}, {0.6, 0.8, 0.0}, {0.6, -0.8, 0.0}},
      {1, {0.6, -0.8, 0.0}, {0.6, 0.8, 0.0}, {0.6, -0.8, 0.0}, {0.6, 0.8, 0.0}},
      {1, {-0.6, 0.8, 0.0}, {0.6, 0.8, 0.0}, {0.6, -0.8, -0.0}, {0.6, 0.8, 0.0}},
      {1, {0.6, 0.8, 0.0}, {-0.6, 0.8, 0.0}, {0.6, -0.8, -0.0}, {0.6, 0.8, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("iopt20=" + std::to_string(c.iopt20) + " c1=" + std::to_string(c.c1[0]) +
                 "," + std::to_string(c.c1[1]));
    kwopts.iopt(20) = c.iopt20;
    Dvec a = c.c1;
    a.insert(a.end(), c.c2.begin(), c.c2.end());
    Dvec e = {7.0, 7.0}, work(9);
    DAYGLO(2, 3, 3, 2, 1, 1, a.data(), work.data(), e.data());
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(a[i], c.out1[i]) << "column 1 row " << i + 1;
      EXPECT_DOUBLE_EQ(a[3 + i], c.out2[i]) << "column 2 row " << i + 1;
    }
  }
}

TEST_F(DiablkTest, DaygloFatalCases) {
  {
    SCOPED_TRACE("identical");
    const Lines out = fatal_lines([] {
      kwopts.iopt(20) = 1;
      Dvec a = {0.6, 0.8, 0.6, 0.8}, e = {1, 1}, work(6);
      DAYGLO(1, 2, 2, 2, 1, 1, a.data(), work.data(), e.data());
    });
    EXPECT_TRUE(contains_line(out, "  DayGlo: identical eigenvectors "));
  }
  {
    SCOPED_TRACE("unsortable");
    const Lines out = fatal_lines([] {
      Dvec a = {0.0, 1e-7, 0.0, 0.0}, e = {1, 1}, work(6);
      DAYGLO(1, 2, 2, 2, 1, 1, a.data(), work.data(), e.data());
    });
    EXPECT_TRUE(contains_line(out, "  DayGlo: could not sort all orbitals "));
  }
}

// With iflag 1 the members left in the run lose their component on each
// row already taken (t times the taken column is removed), before the
// re-orthonormalization.
TEST_F(DiablkTest, DaygloEliminatesTakenRows) {
  // lda 4, a set of n = 3 rows. Row 1: column 2 (1.0) beats column 1 (0.5)
  // and stays last; column 1 loses 0.5 times it over all lda elements:
  // (0.5, 1, 5e-18, 0.25) - 0.5 (1, 0, 0, 2) = (0, 1, 5e-18, -0.75), and of
  // its first n elements those at most 1.0e-17 become exactly 0.
  Dvec a = {0.5, 1.0, 5.0e-18, 0.25, 1.0, 0.0, 0.0, 2.0}, e = {3, 3}, work(12);
  DAYGLO(1, 4, 3, 2, 1, 1, a.data(), work.data(), e.data());
  EXPECT_EQ(a, (Dvec{0.0, 1.0, 0.0, -0.75, 1.0, 0.0, 0.0, 2.0}));
}

// ---------------------------------------------------------------------------
// Global sort with degenerate eigenvalues across blocks

TEST_F(DiablkTest, GlobalSortOrdersDegenerateRunsAcrossBlocks) {
  struct Case {
    int isort;
    Dvec e;
    Ivec unit;  // unit vector at each position
  };
  // diag(1, 3, 1) with three labels: the two eigenvalues 1 form one run
  // after the global sort; the vector on the earlier row goes last.
  const Case cases[] = {
      {2, {1, 1, 3}, {3, 1, 2}},
      {-2, {3, 1, 1}, {2, 3, 1}},
  };
  for (int iflag : {1, 0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("iflag=" + std::to_string(iflag) + " isort=" + std::to_string(c.isort));
      Mat a(3, 3);
      a(1, 1) = 1.0;
      a(2, 2) = 3.0;
      a(3, 3) = 1.0;
      const Ivec isym = {4, 2, 6};
      Dvec e(3);
      ZDIABLK(iflag, c.isort, 3, a.data(), 3, e.data(), isym.data());
      EXPECT_EQ(e, c.e);
      if (iflag == 1) {
        for (int j = 1; j <= 3; ++j)
          for (int i = 1; i <= 3; ++i) EXPECT_EQ(a(i, j), i == c.unit[j - 1] ? 1.0 : 0.0);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Random symmetric matrices with several labels, against plain LAPACK per
// block and the eigen-equation.

Dvec lapack_eigenvalues(const Mat& full, const std::vector<int>& rows) {
  const int m = static_cast<int>(rows.size());
  Dvec b(std::size_t(m) * m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) b[i + std::size_t(j) * m] = full(rows[i], rows[j]);
  Dvec w(m);
  int lwork = -1, info = 0;
  double q = 0;
  dsyev_("N", "U", &m, b.data(), &m, w.data(), &q, &lwork, &info, 1, 1);
  lwork = static_cast<int>(q);
  Dvec work(lwork);
  dsyev_("N", "U", &m, b.data(), &m, w.data(), work.data(), &lwork, &info, 1, 1);
  EXPECT_EQ(info, 0);
  return w;
}

struct RandomCase {
  int n;
  int extra;  // rows beyond n in the leading dimension
  int iflag;
  int isort;
  Ivec labels;  // label pool, drawn at random per position
};

TEST_F(DiablkTest, RandomBlocksSatisfyTheEigenEquation) {
  const RandomCase cases[] = {
      {40, 3, 0, 0, {1, 2, 3, 4}},    {40, 0, 1, 0, {1, 2, 3, 4}},
      {37, 2, 1, -1, {0, 7, -1, 3}},  {50, 1, 0, 2, {2, 9, 5}},
      {45, 0, 1, 3, {1, 2, -3, 4}},   {33, 4, 1, -2, {8, 1}},
      {30, 0, 0, -5, {0, -2, 6}},     {60, 2, 1, 1, {11}},
  };
  std::mt19937_64 g(77);
  std::uniform_real_distribution<double> ud(-1.0, 1.0);
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const auto& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " iflag=" + std::to_string(c.iflag) +
                 " isort=" + std::to_string(c.isort));
    const int n = c.n, lda = n + c.extra;
    Ivec isym(n);
    for (auto& l : isym) l = c.labels[g() % c.labels.size()];
    Mat full(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) full(i, j) = full(j, i) = ud(g);
    // What the routine must diagonalize: couplings within one label of 0 or
    // above only.
    Mat dec = full;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        if (i != j && (isym[i - 1] != isym[j - 1] || isym[i - 1] < 0)) dec(i, j) = 0.0;

    Mat a(lda, n, kNaN);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) a(i, j) = full(i, j);
    Dvec e(n);
    ZDIABLK(c.iflag, c.isort, n, a.data(), lda, e.data(), isym.data());

    // Rows beyond n are not touched.
    for (int j = 1; j <= n; ++j)
      for (int i = n + 1; i <= lda; ++i) EXPECT_TRUE(std::isnan(a(i, j)));

    double anorm = 0;
    for (double x : dec.v) anorm = std::max(anorm, std::fabs(x));
    for (int j = 1; j <= n; ++j) {
      // A v = lambda v.
      double res = 0;
      for (int i = 1; i <= n; ++i) {
        double s = 0;
        for (int k = 1; k <= n; ++k) s += dec(i, k) * a(k, j);
        res = std::max(res, std::fabs(s - e[j - 1] * a(i, j)));
      }
      EXPECT_LT(res, 1e-12 * n * anorm) << "column " << j;
      // Orthonormality.
      for (int l = 1; l <= j; ++l) {
        double d = 0;
        for (int i = 1; i <= n; ++i) d += a(i, l) * a(i, j);
        EXPECT_NEAR(d, l == j ? 1.0 : 0.0, 1e-12) << "columns " << l << "," << j;
      }
      // One label per column: the label of its largest component; every
      // row of another label is exactly zero, and a negative label gives a
      // unit vector.
      int imax = 1;
      for (int i = 2; i <= n; ++i)
        if (std::fabs(a(i, j)) > std::fabs(a(imax, j))) imax = i;
      const int label = isym[imax - 1];
      if (std::abs(c.isort) <= 1) {
        EXPECT_EQ(label, isym[j - 1]) << "column " << j;
      }
      for (int i = 1; i <= n; ++i) {
        if (isym[i - 1] != label || (label < 0 && i != imax)) {
          EXPECT_EQ(a(i, j), 0.0) << "row " << i << " col " << j;
        }
      }
      if (label < 0) {
        EXPECT_EQ(a(imax, j), 1.0);
        EXPECT_EQ(e[j - 1], full(imax, imax));
      }
      // Signs.
      if (c.iflag == 1) {
        for (int i = 1; i <= n; ++i) {
          if (std::fabs(a(i, j)) > 1e-6) {
            EXPECT_GT(a(i, j), 0.0) << "first significant component, column " << j;
            break;
          }
        }
      } else {
        EXPECT_GT(a(imax, j), 0.0) << "largest component, column " << j;
      }
    }

    // Eigenvalues per label against LAPACK.
    Ivec seen;
    for (int l : isym) {
      if (l < 0 || std::find(seen.begin(), seen.end(), l) != seen.end()) continue;
      seen.push_back(l);
      std::vector<int> rows;
      for (int i = 1; i <= n; ++i)
        if (isym[i - 1] == l) rows.push_back(i);
      const Dvec want = lapack_eigenvalues(full, rows);
      Dvec got;
      if (std::abs(c.isort) <= 1) {
        for (int i : rows) got.push_back(e[i - 1]);  // label positions, in order
        if (c.isort == -1) std::reverse(got.begin(), got.end());
      } else {
        for (int j = 1; j <= n; ++j) {
          double best = 0;
          int lab = 0;
          for (int i = 1; i <= n; ++i)
            if (std::fabs(a(i, j)) > best) best = std::fabs(a(i, j)), lab = isym[i - 1];
          if (lab == l) got.push_back(e[j - 1]);
        }
        std::sort(got.begin(), got.end());
      }
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-12 * n * anorm) << "label " << l << " #" << k;
    }
    if (c.isort >= 2) {
      EXPECT_TRUE(std::is_sorted(e.begin(), e.end()));
    }
    if (c.isort <= -2) {
      EXPECT_TRUE(std::is_sorted(e.rbegin(), e.rend()));
    }
  }
}

TEST_F(DiablkTest, WorkArrayBlocksTakenInOrderAndFreedInReverse) {
  const Ivec isym = {1, 2, 1, 2};
  Mat a = labels_1212();
  Dvec e(4);
  const auto arrays = memtab.numarr;
  const auto bytes = memtab.numbyt;
  capture();
  kwopts.ip(5) = 3;
  ZDIABLK(0, 0, 4, a.data(), 4, e.data(), isym.data());
  kwopts.ip(5) = 1;
  EXPECT_EQ(memtab.numarr, arrays);
  EXPECT_EQ(memtab.numbyt, bytes);
  // The allocator's trace names each block on its take and free lines.
  std::vector<std::string> seq;
  for (const auto& l : lines()) {
    const bool take = l.rfind("  fmalloc ", 0) == 0, give = l.rfind("  ffree ", 0) == 0;
    for (const char* name : {"wk3", "itmp1", "itmp2", "itmp3"}) {
      if ((take || give) && l.find(name) != std::string::npos) {
        const std::string item = std::string(take ? "take " : "free ") + name;
        if (seq.empty() || seq.back() != item) seq.push_back(item);
      }
    }
  }
  const std::vector<std::string> want = {"take wk3",   "take itmp1", "take itmp2", "take itmp3",
                                         "free itmp3", "free itmp2", "free itmp1", "free wk3"};
  EXPECT_EQ(seq, want);
}

// ---------------------------------------------------------------------------
// Printing at ip(169) >= 2

TEST_F(DiablkTest, PrintsBlockTableAndEigenvectors) {
  kwopts.ip(169) = 2;
  capture();
  // Labels (2, -1, 2): block 2 is [[2,1],[1,2]] on rows 1 and 3.
  Mat a(3, 3);
  a(1, 1) = 2.0;
  a(3, 3) = 2.0;
  a(1, 3) = a(3, 1) = 1.0;
  a(2, 2) = -4.5;
  a(1, 2) = a(2, 1) = 0.25;
  const Ivec isym = {2, -1, 2};
  Dvec e(3);
  ZDIABLK(0, 0, 3, a.data(), 3, e.data(), isym.data());
  const Lines want = {
      "  Number of Block             2",
      " Label of each Block  ",
      "    2   -1",
      " Number of elements in each Block  ",
      "    2    1",
      " Eigenvectors From Zdiablk",
      "    1    1.000000000",
      " 0.70710678 0.00000000-0.70710678",
      "    2   -4.500000000",
      " 0.00000000 1.00000000 0.00000000",
      "    3    3.000000000",
      " 0.70710678 0.00000000 0.70710678",
  };
  // A column whose sign is flipped also flips its zeros, which print as
  // "-0.00000000"; which columns the eigen-solver hands back negated depends
  // on the LAPACK build, so zeros are compared without their sign here.
  Lines got = lines();
  for (auto& l : got) {
    for (std::size_t p; (p = l.find("-0.00000000")) != std::string::npos;) l[p] = ' ';
  }
  EXPECT_EQ(got, want);
}

TEST_F(DiablkTest, BlockTableWrapsSixteenToALine) {
  kwopts.ip(169) = 2;
  capture();
  const int n = 18;
  Mat a(n, n);
  Ivec isym(n);
  for (int i = 1; i <= n; ++i) {
    a(i, i) = i;
    isym[i - 1] = 100 - i;
  }
  Dvec e(n);
  ZDIABLK(0, 0, n, a.data(), n, e.data(), isym.data());
  const Lines out = lines();
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[0], "  Number of Block            18");
  EXPECT_EQ(out[2], "   99   98   97   96   95   94   93   92   91   90   89   88   87   86   85   84");
  EXPECT_EQ(out[3], "   83   82");
  EXPECT_EQ(out[5], "    1    1    1    1    1    1    1    1    1    1    1    1    1    1    1    1");
  EXPECT_EQ(out[6], "    1    1");
}

// ---------------------------------------------------------------------------
// Failures of the eigen-solver and OSSYEV

TEST_F(DiablkTest, FailedBlockDiagonalizationEndsTheRun) {
  const Lines out = fatal_lines([] {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Mat a(3, 3, nan);
    const Ivec isym = {1, 1, 1};
    Dvec e(3);
    ZDIABLK(0, 0, 3, a.data(), 3, e.data(), isym.data());
  });
  bool found = false;
  for (const auto& l : out) found |= l.rfind("  diagonalization failed in diablk ", 0) == 0;
  EXPECT_TRUE(found);
}

TEST_F(DiablkTest, OssyevOrdersDegenerateRunsWithoutSignRule) {
  // Eigenvalue 1 twice (vectors e1, e2) and 4 once (e3).
  for (int iopt16 : {0, -1}) {
    SCOPED_TRACE("iopt16=" + std::to_string(iopt16));
    kwopts.iopt(16) = iopt16;
    Mat a(3, 3);
    a(1, 1) = a(2, 2) = 1.0;
    a(3, 3) = 4.0;
    Dvec e(3), work(9);
    int info = -5;
    OSSYEV("tester", 3, a.data(), 3, e.data(), work.data(), 9, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(e, (Dvec{1.0, 1.0, 4.0}));
    const Dvec ordered = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    const Dvec plain = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (std::size_t k = 0; k < 9; ++k)
      EXPECT_EQ(std::fabs(a.v[k]), iopt16 == -1 ? plain[k] : ordered[k]) << k;
  }
}

TEST_F(DiablkTest, OssyevFatalCases) {
  {
    const Lines out = fatal_lines([] {
      Dvec a(1), e(1), work(3);
      int info = 0;
      OSSYEV("zcaller", 0, a.data(), 1, e.data(), work.data(), 3, info);
    });
    EXPECT_TRUE(contains_line(out, " Gigolo: called for no orbitals "));
    EXPECT_TRUE(contains_line(out, " from zcaller"));
  }
  {
    const Lines out = fatal_lines([] {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      Mat a(3, 3, nan);
      Dvec e(3), work(9);
      int info = 0;
      OSSYEV("nancall", 3, a.data(), 3, e.data(), work.data(), 9, info);
    });
    EXPECT_TRUE(contains_line(out, " diagonalization failed in nancall"));
    bool code = false;
    for (const auto& l : out) code |= l.rfind(" return code = ", 0) == 0 && l.size() == 19;
    EXPECT_TRUE(code);
  }
  {
    // With iopt(16) = -1 it returns straight after the eigen-solver.
    kwopts.iopt(16) = -1;
    Dvec a(1), e(1), work(3);
    int info = 3;
    OSSYEV("zcaller", 0, a.data(), 1, e.data(), work.data(), 3, info);
    EXPECT_EQ(info, 0);
  }
}

// ---------------------------------------------------------------------------
// ZEROSPC and ZEROSP

TEST_F(DiablkTest, ZerospcRemovesCouplingsBetweenLabels) {
  basdim.nfb = 4;
  Dvec a(16);
  for (int k = 0; k < 16; ++k) a[k] = k + 1.0;
  const Ivec isym = {1, 2, 1, -1};
  ZEROSPC(a.data(), isym.data());
  // Kept: the diagonal and (1,3)/(3,1) (same label 1).
  const Dvec want = {1, 0, 3, 0, 0, 6, 0, 0, 9, 0, 11, 0, 0, 0, 0, 16};
  EXPECT_EQ(a, want);
  Dvec z = {1, 2, 3};
  ZEROSP(2, z.data());
  EXPECT_EQ(z, (Dvec{0, 0, 3}));
}

}  // namespace
