// Out-of-core N x N algebra: products, similarity transforms, sums and copies
// through the matrix store, checked against the same algebra done in memory
// with DGEMM, over layouts of one strip, uneven strips and memory-kept
// strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

// C = op(A) op(B) in memory, n x n.
Mat gemm(const Mat& a, const char* ta, const Mat& b, const char* tb, int n) {
  Mat c(std::size_t(n) * n);
  SGEMM(ta, tb, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
  return c;
}

bool same_bits(const Mat& a, const Mat& b) {
  // Compares bytes, so 0.0 and -0.0 differ and equal NaN patterns match. The sizes are compared
  // first, which keeps memcmp inside both arrays.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
}

// A store layout: function counts per atom, strip width, strips kept in the
// work array.
struct Layout {
  const char* name;
  std::vector<int> naf;
  int mxstrip;
  int iopt5;
};
// GoogleTest finds this function by argument lookup and prints the layout's name instead of its
// raw bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// The first layout has 12 functions, well below the width of 200. The other two have 20 against a
// width of 7, so one strip can't hold them, and they differ from each other only in iopt5.
const Layout kLayouts[] = {
    {"OneStrip", {4, 3, 5}, 200, 0},
    {"UnevenStrips", {4, 3, 5, 2, 6}, 7, 0},
    {"MemoryStrips", {4, 3, 5, 2, 6}, 7, 1},
};

class Ooc : public StoreTest<::testing::TestWithParam<Layout>> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const Layout& l = GetParam();
    // Set before the store is opened, so that the layout's option is already in force then.
    kwopts.iopt(5) = l.iopt5;
    open_store(l.naf, l.mxstrip);
    forget_memory_strips();
    n_ = basdim.nfb;
    // Each work array has room for mtrip columns of n_ rows, with both sizes read after the store
    // is opened.
    w1_.assign(std::size_t(n_) * stripsz.mtrip, 0.0);
    w2_.assign(std::size_t(n_) * stripsz.mtrip, 0.0);
    // Taken last, so blocks that the setup itself allocates belong to the baseline and are not
    // reported as leaks.
    arrays_ = memtab.numarr - held_blocks();
  }
  void TearDown() override {
    // Blocks kept for memory strips are subtracted on both sides, since they may rightly outlive
    // the call that took them.
    EXPECT_EQ(memtab.numarr - held_blocks(), arrays_) << "work-array blocks left behind";
    kwopts.iopt(5) = 0;
  }
  // Blocks that memory-kept strips took during the test (they stay).
  static std::int64_t held_blocks() {
    std::int64_t n = 0;
    for (int k = 1; k <= kMaxArrays; ++k) {
      // The name is compared with its blanks, and entries whose membpe is zero are not counted.
      if (memtab.membpe(k) != 0 && memtab.memnam(k) == " ionbyn ") ++n;
    }
    return n;
  }
  void put(int k, const Mat& a) {
    // Local copies, so the call can't alter n_ through its arguments.
    int nr = n_, nc = n_;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  Mat get(int k, int ncol = -1) {
    // A negative count, the default, reads the whole square matrix.
    if (ncol < 0) ncol = n_;
    Mat a(std::size_t(n_) * ncol);
    RDSTRIP(n_, ncol, k, 0, a.data());
    return a;
  }
  Lines out() { return dir_.lines(); }
  int n_ = 0;
  Mat w1_, w2_;
  std::int64_t arrays_ = 0;
};

// Absolute bound for results whose sums may be formed in another order than in the reference.
// Inputs and plain copies are compared bit for bit instead.
constexpr double kTol = 1e-13;

TEST_P(Ooc, ProductMatchesDgemm) {
  const Mat a = random_mat(n_, n_, 1), b = random_mat(n_, n_, 2);
  put(30, b);
  for (const char* tr : {"n", "t"}) {
    Mat aa = a;
    OOCNXN(tr, aa.data(), 30, 31, w1_.data(), w2_.data());
    EXPECT_LT(max_diff(get(31), gemm(a, tr, b, "n", n_)), kTol) << tr;
    EXPECT_TRUE(same_bits(aa, a)) << "left factor changed by " << tr;
    EXPECT_TRUE(same_bits(get(30), b)) << "stored factor changed by " << tr;
  }
  // Only the first character counts.
  Mat aa = a;
  OOCNXN("transpose", aa.data(), 30, 32, w1_.data(), w2_.data());
  EXPECT_LT(max_diff(get(32), gemm(a, "t", b, "n", n_)), kTol);
}

TEST_P(Ooc, ProductInPlace) {
  const Mat a = random_mat(n_, n_, 3), b = random_mat(n_, n_, 4);
  put(30, b);
  Mat aa = a;
  // Source and target are the same matrix. This can work strip by strip because a column of A B
  // depends only on the same column of B.
  OOCNXN("n", aa.data(), 30, 30, w1_.data(), w2_.data());
  EXPECT_LT(max_diff(get(30), gemm(a, "n", b, "n", n_)), kTol);
}

TEST_P(Ooc, AbanxnAllForms) {
  const Mat a = random_mat(n_, n_, 5), b = random_mat(n_, n_, 6), l = random_mat(n_, n_, 7);
  const Mat t = gemm(a, "n", b, "n", n_);
  struct Case {
    int iout, ileft;
  };
  // With T = A B, the result is L T when ileft is not negative and T' B otherwise. It goes to
  // matrix iout, or back into the array when iout is negative.
  for (Case c : {Case{40, 20}, Case{-1, 20}, Case{40, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(testing::Message() << "iout " << c.iout << " ileft " << c.ileft);
    put(10, b);
    put(20, l);
    const Mat want = c.ileft >= 0 ? gemm(l, "n", t, "n", n_) : gemm(t, "t", b, "n", n_);
    Mat aa = a;
    ABANXN(aa.data(), c.iout, 10, c.ileft, w1_.data(), w2_.data());
    if (c.iout >= 0) {
      EXPECT_LT(max_diff(get(c.iout), want), kTol);
      EXPECT_LT(max_diff(get(9), t), kTol);
      // With a stored result the array ends up holding the last left factor: L if one was given,
      // otherwise T, which matrix 9 also holds.
      EXPECT_TRUE(same_bits(aa, c.ileft >= 0 ? l : get(9)));
    } else {
      EXPECT_LT(max_diff(aa, want), kTol);
      // When the result returns in the array, matrix 9 holds that result and no longer T.
      EXPECT_TRUE(same_bits(get(9), aa));
    }
    EXPECT_TRUE(same_bits(get(10), b));
  }
}

TEST_P(Ooc, SimilarityTransformOfSymmetric) {
  Mat s = random_mat(n_, n_, 8);
  // Copies the upper triangle onto the lower. For symmetric S the form T' B = B' S' B equals B' S
  // B, which is what the reference computes.
  for (int j = 0; j < n_; ++j)
    for (int i = 0; i < j; ++i) s[j + i * n_] = s[i + j * n_];
  const Mat b = random_mat(n_, n_, 9);
  put(10, b);
  const Mat want = gemm(b, "t", gemm(s, "n", b, "n", n_), "n", n_);
  Mat aa = s;
  ABANXN(aa.data(), -1, 10, -1, w1_.data(), w2_.data());
  EXPECT_LT(max_diff(aa, want), kTol);
  EXPECT_TRUE(same_bits(get(9), aa));
}

TEST_P(Ooc, ZabanxnUsesTransposeOfStored) {
  const Mat a = random_mat(n_, n_, 10), b = random_mat(n_, n_, 11);
  put(30, a);
  put(10, b);
  // The result replaces matrix 30, so the reference has to use the in-memory copy a.
  ZABANXN(30, 10);
  // B' A' B, A not symmetric: the transpose of A is what enters.
  const Mat want = gemm(gemm(b, "t", a, "t", n_), "n", b, "n", n_);
  EXPECT_LT(max_diff(get(30), want), kTol);
}

TEST_P(Ooc, ZaxpyCopyMadd) {
  const Mat a = random_mat(n_, n_, 12), b = random_mat(n_, n_, 13), c = random_mat(n_, n_, 14);
  put(30, a);
  put(31, b);
  ZAXPYNXN(-0.75, 30, 31);
  Mat want = b;
  for (std::size_t k = 0; k < want.size(); ++k) want[k] += -0.75 * a[k];
  EXPECT_LT(max_diff(get(31), want), kTol);
  EXPECT_TRUE(same_bits(get(30), a));

  // A copy of the first three columns only.
  COPYNXN(30, 35, 3);
  EXPECT_TRUE(same_bits(get(35, 3), Mat(a.begin(), a.begin() + 3 * n_)));

  // a + 2 M(41) - 0.5 M(42), in that order; n = 0 reads nothing (M(43) and
  // beyond were never stored) and leaves a alone.
  put(41, b);
  put(42, c);
  const double coef[] = {2.0, -0.5};
  Mat acc = a, w(a.size());
  // The first argument is the number before the first matrix: 40 with n = 2 adds matrices 41 and
  // 42.
  MADDNXN(40, 2, coef, acc.data(), w.data());
  want = a;
  for (std::size_t k = 0; k < want.size(); ++k) want[k] += 2.0 * b[k];
  for (std::size_t k = 0; k < want.size(); ++k) want[k] += -0.5 * c[k];
  // Exact equality holds only if the terms are added one matrix after the other, as the two
  // separate loops above do; a combined sum could round differently.
  EXPECT_TRUE(same_bits(acc, want));
  Mat keep = a;
  MADDNXN(42, 0, coef, keep.data(), w.data());
  MADDNXN(42, -3, coef, keep.data(), w.data());
  EXPECT_TRUE(same_bits(keep, a));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Ooc, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

using OocDeath = Ooc;

TEST_P(OocDeath, IllegalTransposeFlag) {
  const Mat b = random_mat(n_, n_, 15);
  put(30, b);
  // The flag is case-sensitive: capital T and N are refused just like an unknown letter or an
  // empty string.
  for (const char* tr : {"T", "N", "x", ""}) {
    Mat a = random_mat(n_, n_, 16);
    // The call below runs in a child process, which could otherwise write out the parent's pending
    // text a second time.
    fio::flush_all();
    // The empty pattern accepts any text on stderr; the message itself is looked for in the output
    // file.
    EXPECT_EXIT(OOCNXN(tr, a.data(), 30, 31, w1_.data(), w2_.data()), ::testing::ExitedWithCode(1), "");
    const Lines o = out();
    // An empty flag is expected to print as one blank.
    const std::string want = std::string("  Illegal to oocnxn, first variable: ") + (*tr ? tr : " ");
    EXPECT_NE(std::find(o.begin(), o.end(), want), o.end()) << "flag '" << tr << "'\n" << testing::PrintToString(o);
  }
}

// The alias gives the death test a suite name of its own, so it can run on the first layout alone.
INSTANTIATE_TEST_SUITE_P(Layouts, OocDeath, ::testing::Values(kLayouts[0]),
                         [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

// The in-place transpose against a copy, inside a larger leading dimension;
// n = 1 and the band outside the leading block stay as they were.
TEST(Trnspoz, Table) {
  struct Case {
    int lda, n;
  };
  for (Case c : {Case{1, 1}, Case{5, 1}, Case{4, 4}, Case{9, 7}, Case{70, 70}, Case{101, 97}}) {
    SCOPED_TRACE(testing::Message() << "lda " << c.lda << " n " << c.n);
    // Adds two columns beyond the block when lda allows it, so stray writes there are seen: lda 9
    // with n 7 gives 9 columns, while lda 4 with n 4 stays at 4.
    const int ncol = c.n + 2 <= c.lda ? c.n + 2 : c.n;
    Mat a = random_mat(c.lda, ncol, 17);
    const Mat orig = a;
    TRNSPOZ(a.data(), c.lda, c.n);
    for (int j = 0; j < ncol; ++j) {
      for (int i = 0; i < c.lda; ++i) {
        const bool inside = i < c.n && j < c.n;
        // Inside the block, element (i, j) must equal the old (j, i); elsewhere it must be the old
        // value in place. A transpose only moves numbers, so the comparison is exact.
        const double want = inside ? orig[j + std::size_t(i) * c.lda] : orig[i + std::size_t(j) * c.lda];
        ASSERT_EQ(a[i + std::size_t(j) * c.lda], want) << i << "," << j;
      }
    }
  }
}

}  // namespace
