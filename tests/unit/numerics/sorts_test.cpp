// Index sorts, the singular value decomposition and the combinatorics.
#include "main/numerics/sorts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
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

// Fatal paths run in a child whose output file the parent reads back.
class SortsFatal : public ::testing::Test {
 protected:
  void redirect() { dir_.connect_output(); }
  std::string out() const { return read_file(dir_ / "out"); }
  JobDir dir_;
};

// ---------------------------------------------------------------------------
// Heapsort index.

std::vector<int> indexx(const std::vector<double>& a) {
  std::vector<int> ix(a.size(), -7);
  INDEXX(static_cast<int>(a.size()), a.data(), ix.data());
  return ix;
}
std::vector<int> indexi(const std::vector<int>& a) {
  std::vector<int> ix(a.size(), -7);
  INDEXI(static_cast<int>(a.size()), a.data(), ix.data());
  return ix;
}
std::vector<int> indexi2(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> ix(a.size(), -7);
  INDEXI2(static_cast<int>(a.size()), a.data(), b.data(), ix.data());
  return ix;
}

// On distinct keys the sorted order is unique: any sort must give it.
TEST(SortsHeapIndex, DistinctKeysAgreeWithAnIndependentSort) {
  std::mt19937 gen(11);
  for (int n : {1, 2, 3, 4, 5, 8, 17, 100, 1001}) {
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 1);
    std::shuffle(perm.begin(), perm.end(), gen);
    std::vector<double> a(n);
    std::vector<int> ia(n), k1(n), k2(n);
    for (int i = 0; i < n; ++i) {
      a[i] = perm[i] * 0.37 - 50.0;
      ia[i] = 3 * perm[i] - 1000;
      // Pairs distinct as pairs, many equal first keys.
      k1[i] = perm[i] % 4;
      k2[i] = perm[i];
    }
    std::vector<int> expect(n), expect2(n);
    std::iota(expect.begin(), expect.end(), 1);
    std::sort(expect.begin(), expect.end(), [&](int x, int y) { return a[x - 1] < a[y - 1]; });
    std::iota(expect2.begin(), expect2.end(), 1);
    std::sort(expect2.begin(), expect2.end(), [&](int x, int y) {
      return std::pair(k1[x - 1], k2[x - 1]) < std::pair(k1[y - 1], k2[y - 1]);
    });
    const std::vector<double> a0 = a;
    EXPECT_EQ(indexx(a), expect) << n;
    EXPECT_EQ(a, a0);
    EXPECT_EQ(indexi(ia), expect) << n;
    EXPECT_EQ(indexi2(k1, k2), expect2) << n;
  }
}

// Equal keys: the heapsort's own order, worked by hand from the algorithm
// (indx = 1..n; l = n/2 + 1, ir = n; "t" is the index being sifted).
//
// (1, 1, 1): l=2 -> l=1, t=1; j=2 (1<1 false, stays 2); 1<1 false; indx(1)=1
//   -> (1,2,3). Then t=indx(3)=3, indx(3)=indx(1)=1, ir=2; j=2, 1<1 false;
//   indx(1)=3 -> (3,2,1). Then t=indx(2)=2, indx(2)=3, ir=1: indx(1)=2
//   -> (2,3,1).
// (1, 1, 1, 1): l=3 -> l=2, t=2, j=4=ir, no move -> (1,2,3,4); l=1, t=1,
//   j=2, no move. t=4: indx(4)=1, ir=3, no move, indx(1)=4 -> (4,2,3,1);
//   t=3: indx(3)=4, ir=2, indx(1)=3 -> (3,2,4,1); t=2: indx(2)=3, ir=1,
//   indx(1)=2 -> (2,3,4,1).
// (2, 1, 2, 1): l=2, t=2 (key 1), j=4=ir, 1<1 false -> (1,2,3,4); l=1, t=1
//   (key 2), j=2 -> 3 (1<2), 2<2 false -> (1,2,3,4). t=4 (key 1):
//   indx(4)=1, ir=3; j=3 (1<2); 1<2 true: indx(1)=3, i=3; indx(3)=4
//   -> (3,2,4,1). t=4: indx(3)=3, ir=2; j=2, 1<1 false; indx(1)=4
//   -> (4,2,3,1). t=2: indx(2)=4, ir=1: indx(1)=2 -> (2,4,3,1).
// Pairs ((1,2), (1,2), (1,1)): l=1, t=1; j=2 ((1,2)<(1,1) false);
//   (1,2)<(1,2) false -> (1,2,3). t=3 ((1,1)): indx(3)=1, ir=2; j=2;
//   (1,1)<(1,2) true: indx(1)=2, i=2; indx(2)=3 -> (2,3,1). t=3:
//   indx(2)=2, ir=1: indx(1)=3 -> (3,2,1).
TEST(SortsHeapIndex, EqualKeysInTheHeapsortsOrder) {
  EXPECT_EQ(indexx({1.0, 1.0, 1.0}), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(indexi({1, 1, 1}), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(indexx({5.0, 5.0, 5.0, 5.0}), (std::vector<int>{2, 3, 4, 1}));
  EXPECT_EQ(indexi({-4, -4, -4, -4}), (std::vector<int>{2, 3, 4, 1}));
  EXPECT_EQ(indexx({2.0, 1.0, 2.0, 1.0}), (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(indexi({2, 1, 2, 1}), (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(indexi2({2, 1, 2, 1}, {7, 7, 7, 7}), (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(indexi2({1, 1, 1}, {2, 2, 1}), (std::vector<int>{3, 2, 1}));
}

TEST(SortsHeapIndex, SmallCases) {
  // n = 0 touches nothing.
  int untouched = -7;
  INDEXX(0, nullptr, &untouched);
  INDEXI2(0, nullptr, nullptr, &untouched);
  EXPECT_EQ(untouched, -7);
  EXPECT_EQ(indexx({42.0}), (std::vector<int>{1}));
  EXPECT_EQ(indexx({3.0, 1.0, 2.0}), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(indexi2({2, 1, 2}, {5, 9, 4}), (std::vector<int>{2, 3, 1}));
}

// ---------------------------------------------------------------------------
// Stable selection sorts: the same as a stable sort.

TEST(SortsSelectionIndex, StableAscending) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> key(0, 4);
  for (int n : {0, 1, 2, 9, 40}) {
    std::vector<int> ia(n), grp(n);
    std::vector<double> a(n);
    for (int i = 0; i < n; ++i) {
      ia[i] = key(gen);
      a[i] = 0.5 * key(gen);
      grp[i] = key(gen) % 3 - 1;
    }
    std::vector<int> ei(n), ex(n);
    std::iota(ei.begin(), ei.end(), 1);
    std::iota(ex.begin(), ex.end(), 1);
    std::stable_sort(ei.begin(), ei.end(), [&](int x, int y) { return ia[x - 1] < ia[y - 1]; });
    std::stable_sort(ex.begin(), ex.end(), [&](int x, int y) { return a[x - 1] < a[y - 1]; });
    std::vector<int> gi(n, -7), gx(n, -7);
    NINDEXI(n, ia.data(), gi.data());
    NINDEXX(n, a.data(), gx.data());
    EXPECT_EQ(gi, ei);
    EXPECT_EQ(gx, ex);

    // Per group label: that label's positions receive its indices, stably
    // sorted; nothing crosses labels.
    std::vector<int> eg(n);
    for (int label = -1; label <= 1; ++label) {
      std::vector<int> pos;
      for (int i = 1; i <= n; ++i)
        if (grp[i - 1] == label) pos.push_back(i);
      std::vector<int> members = pos;
      std::stable_sort(members.begin(), members.end(), [&](int x, int y) { return a[x - 1] < a[y - 1]; });
      for (std::size_t q = 0; q < pos.size(); ++q) eg[pos[q] - 1] = members[q];
    }
    std::vector<int> gg(n, -7);
    MNINDEXX(n, a.data(), grp.data(), gg.data());
    EXPECT_EQ(gg, eg);
  }
}

// ---------------------------------------------------------------------------
// Singular value decomposition, checked by its defining properties and
// against the eigenvalues of a^T a from LAPACK.

struct SvdShape {
  int m, n, mp, np;
};
void PrintTo(const SvdShape& s, std::ostream* os) { *os << s.m << "x" << s.n << " in " << s.mp << "x" << s.np; }

class SortsSvd : public ::testing::TestWithParam<SvdShape> {};

TEST_P(SortsSvd, ReconstructsWithOrthonormalFactors) {
  const auto [m, n, mp, np] = GetParam();
  std::mt19937 gen(m * 100 + n);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a0(static_cast<std::size_t>(mp) * np, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) a0[(i - 1) + (j - 1) * mp] = u(gen);
  std::vector<double> a = a0, w(np, -1.0), v(static_cast<std::size_t>(np) * np, 0.0);
  SVDCMP(a.data(), m, n, mp, np, w.data(), v.data());
  auto A0 = [&](int i, int j) { return a0[(i - 1) + (j - 1) * mp]; };
  auto U = [&](int i, int j) { return a[(i - 1) + (j - 1) * mp]; };
  auto V = [&](int i, int j) { return v[(i - 1) + (j - 1) * np]; };
  for (int k = 1; k <= n; ++k) EXPECT_GE(w[k - 1], 0.0);
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += U(i, k) * w[k - 1] * V(j, k);
      EXPECT_NEAR(s, A0(i, j), 1e-12) << i << "," << j;
    }
  }
  for (int k = 1; k <= n; ++k) {
    for (int l = 1; l <= n; ++l) {
      double vv = 0.0, uu = 0.0;
      for (int i = 1; i <= n; ++i) vv += V(i, k) * V(i, l);
      for (int i = 1; i <= m; ++i) uu += U(i, k) * U(i, l);
      EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, 1e-12);
      // Columns of u that belong to non-zero singular values are orthonormal.
      if (w[k - 1] > 1e-10 && w[l - 1] > 1e-10) {
        EXPECT_NEAR(uu, k == l ? 1.0 : 0.0, 1e-12);
      }
    }
  }
  // Squared singular values are the eigenvalues of a^T a.
  std::vector<double> ata(static_cast<std::size_t>(n) * n, 0.0), e(n), work(3 * n + 1);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= m; ++k) ata[(i - 1) + (j - 1) * n] += A0(k, i) * A0(k, j);
  int info = -1;
  SSYEV("N", "U", n, ata.data(), n, e.data(), work.data(), 3 * n + 1, info);
  ASSERT_EQ(info, 0);
  std::vector<double> w2(n);
  for (int k = 0; k < n; ++k) w2[k] = w[k] * w[k];
  std::sort(w2.begin(), w2.end());
  for (int k = 0; k < n; ++k) EXPECT_NEAR(w2[k], std::max(e[k], 0.0), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SortsSvd,
                         ::testing::Values(SvdShape{1, 1, 1, 1}, SvdShape{3, 3, 3, 3},
                                           SvdShape{6, 4, 8, 5}, SvdShape{20, 7, 20, 7},
                                           SvdShape{3, 5, 5, 5}));

TEST(SortsSvdCases, RankDeficientAndDiagonal) {
  // A diagonal matrix with a zero: singular values are the magnitudes.
  double a[9] = {-3, 0, 0, 0, 0, 0, 0, 0, 2};
  double w[3], v[9];
  SVDCMP(a, 3, 3, 3, 3, w, v);
  std::vector<double> ws(w, w + 3);
  std::sort(ws.begin(), ws.end());
  EXPECT_NEAR(ws[0], 0.0, 1e-15);
  EXPECT_NEAR(ws[1], 2.0, 1e-15);
  EXPECT_NEAR(ws[2], 3.0, 1e-15);
}

TEST_F(SortsFatal, SvdWorkVectorLimit) {
  auto body = [this] {
    redirect();
    double a[1] = {1}, w[1], v[1];
    SVDCMP(a, 10001, 1, 1, 1, w, v);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string o = out();
  EXPECT_NE(o.find(" svdcmp: increase nmax up to "), std::string::npos) << o;
  EXPECT_NE(o.find("10001"), std::string::npos) << o;
  EXPECT_NE(o.find("cannot recover from this error"), std::string::npos) << o;
}

// ---------------------------------------------------------------------------
// Extremes and the triple product.

TEST(SortsExtremes, LargestAndSmallest) {
  const double v[] = {2.0, -7.5, 9.25, 0.0, 9.0};
  double x = 0.0;
  MAXVEC(5, v, x);
  EXPECT_EQ(x, 9.25);
  MINVEC(5, v, x);
  EXPECT_EQ(x, -7.5);
  MAXVEC(1, v, x);
  EXPECT_EQ(x, 2.0);
  // A negative count gives the first element.
  MINVEC(-3, v + 2, x);
  EXPECT_EQ(x, 9.25);
}

TEST_F(SortsFatal, ExtremesOfNothing) {
  const double v[] = {1.0};
  double x;
  auto max0 = [&] { redirect(); MAXVEC(0, v, x); };
  EXPECT_EXIT(max0(), ExitedWithCode(1), "");
  EXPECT_NE(out().find(" illegal call to maxvec n=0"), std::string::npos) << out();
  auto min0 = [&] { redirect(); MINVEC(0, v, x); };
  EXPECT_EXIT(min0(), ExitedWithCode(1), "");
  EXPECT_NE(out().find(" illegal call to minvec n=0"), std::string::npos) << out();
}

TEST(SortsTripleProduct, IsTheDeterminant) {
  const double e1[] = {1, 0, 0}, e2[] = {0, 1, 0}, e3[] = {0, 0, 1};
  double t;
  VECPROT(t, e1, e2, e3);
  EXPECT_EQ(t, 1.0);
  VECPROT(t, e2, e1, e3);
  EXPECT_EQ(t, -1.0);
  // det [[1,2,3],[4,5,6],[7,8,10]] = -3.
  const double a[] = {1, 2, 3}, b[] = {4, 5, 6}, c[] = {7, 8, 10};
  VECPROT(t, a, b, c);
  EXPECT_EQ(t, -3.0);
  VECPROT(t, a, b, a);
  EXPECT_EQ(t, 0.0);
}

// ---------------------------------------------------------------------------
// Factorials, binomials, ln gamma.

TEST(SortsCombinatorics, FactorialsExactIn64Bits) {
  struct Case {
    int n;
    std::int64_t f;
  };
  const Case cases[] = {{0, 1},          {1, 1},          {5, 120},
                        {12, 479001600}, {13, 6227020800}, {20, 2432902008176640000}};
  // Out of order, so the table grows and is reused.
  for (const Case& c : cases) EXPECT_EQ(INFACT(c.n), c.f) << c.n;
  EXPECT_EQ(INFACT(3), 6);
}

TEST(SortsCombinatorics, BinomialsMatchPascalsTriangle) {
  std::vector<std::vector<std::int64_t>> p(21);
  for (int n = 0; n <= 20; ++n) {
    p[n].assign(n + 1, 1);
    for (int k = 1; k < n; ++k) p[n][k] = p[n - 1][k - 1] + p[n - 1][k];
    for (int k = 0; k <= n; ++k) {
      EXPECT_EQ(MBINCO(n, k), p[n][k]) << n << " " << k;
      EXPECT_EQ(NBINCO(n, k), p[n][k]) << n << " " << k;
    }
  }
  // Beyond the factorial range the logarithmic form still rounds right.
  EXPECT_EQ(NBINCO(40, 3), 9880);
}

TEST(SortsCombinatorics, LnGammaAndLnFactorial) {
  for (double x : {1.0, 1.5, 2.0, 3.7, 10.0, 100.25, 1000.0})
    EXPECT_NEAR(GAMMALN(x), std::lgamma(x), 2e-10 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
  for (int n : {0, 1, 2, 10, 50, 98, 99, 150}) {
    // Twice: the second answer comes from the table.
    EXPECT_NEAR(FACTLN(n), std::lgamma(n + 1.0), 1e-9 * std::max(1.0, std::lgamma(n + 1.0))) << n;
    EXPECT_EQ(FACTLN(n), GAMMALN(n + 1.0)) << n;
  }
}

TEST_F(SortsFatal, CombinatoricsRefuseBadArguments) {
  struct Case {
    void (*call)();
    const char* line;
  };
  const Case cases[] = {
      {[] { INFACT(-1); }, "futil: infact: factorial of negative int"},
      {[] { INFACT(21); }, "futil: infact: factorial too large for a 64-bit integer"},
      {[] { MBINCO(5, 6); }, "futil: infact: factorial of negative int"},
      {[] { FACTLN(-2); }, "futil: factln: factorial of negative int"},
      {[] { NBINCO(3, 4); }, "futil: factln: factorial of negative int"},
      {[] { NBINCO(100, 50); }, "futil: nbinco: binomial coefficient too large for a 64-bit integer"},
  };
  for (const Case& c : cases) {
    auto body = [this, &c] { redirect(); c.call(); };
    EXPECT_EXIT(body(), ExitedWithCode(1), "");
    const std::string o = out();
    EXPECT_NE(o.find(std::string(" ") + c.line + "\n"), std::string::npos) << o;
  }
}

// ---------------------------------------------------------------------------
// Helpers on the job-state blocks.

TEST(SortsFindplus, DiffuseBasisOfTheJobOrOfAnAtomInUse) {
  struct Case {
    const char* basis;
    const char* atom2;  // basis name of atom 2
    int ichg2;          // atom 2's entry in the integer table of atomtab
    const char* atom4;  // basis name of atom 4, beyond natom
    int iopt386;
    int iplus;
  };
  const Case cases[] = {
      {"6-31G**", "6-31G**", 8, "6-31G**", 0, 0},
      {"6-31+G*", "6-31G**", 8, "6-31G**", 0, 1},
      {"6-31G**", "6-31++G**", 8, "6-31G**", 0, 1},
      {"6-31G**", "6-31++G**", 0, "6-31G**", 0, 0},
      {"6-31G**", "6-31G**", 8, "aug+", 0, 0},
      {"6-31+G*", "6-31++G**", 8, "6-31G**", 1, 0},
      {"               +", "6-31G**", 8, "6-31G**", 0, 1},
  };
  for (const Case& c : cases) {
    molsize.natom = 3;
    atbasnm.basis = c.basis;
    for (int i = 1; i <= 4; ++i) {
      atbasnm.bname(i) = "6-31G**";
      atomtab.ichg(i) = 1;
    }
    atbasnm.bname(2) = c.atom2;
    atomtab.ichg(2) = c.ichg2;
    atbasnm.bname(4) = c.atom4;
    kwopts.iopt(386) = c.iopt386;
    int iplus = -1;
    FINDPLUS(iplus);
    EXPECT_EQ(iplus, c.iplus) << c.basis << " " << c.atom2 << " " << c.ichg2 << " " << c.atom4;
  }
  kwopts.iopt(386) = 0;
}

TEST(SortsSymatrix, AverageOfTheMatrixAndItsTranspose) {
  const int n = 5;
  basdim.nfb = n;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(n * n), b(n * n, 9.0);
  for (double& x : a) x = u(gen);
  const std::vector<double> a0 = a;
  SYMATRIX(a.data(), b.data());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double avg = 0.5 * (a0[i + j * n] + a0[j + i * n]);
      EXPECT_EQ(b[i + j * n], avg);
      EXPECT_EQ(a[i + j * n], avg);
    }
  }
}

TEST(SortsProcucv, RowsOfOneAtomsFunctions) {
  // Three atoms with 2, 3 and 1 functions: atom 2 owns functions 3..5.
  const int nfb = 6, nocc = 2, ld = 4;
  basdim.nfb = nfb;
  orbcnt.nocc = nocc;
  shcnt.mxnaf = ld;
  atshell.naf(1) = 2;
  atshell.naf(2) = 3;
  atshell.naf(3) = 1;
  atfunc.nast(0) = 0;
  atfunc.nast(1) = 2;
  atfunc.nast(2) = 5;
  atfunc.nast(3) = 6;
  std::vector<double> u(nfb * nocc), v(nfb * nfb);
  for (int j = 1; j <= nocc; ++j)
    for (int i = 1; i <= nfb; ++i) u[(i - 1) + (j - 1) * nfb] = 10 * i + j;
  for (int j = 1; j <= nfb; ++j)
    for (int i = 1; i <= nfb; ++i) v[(i - 1) + (j - 1) * nfb] = 100 * i + j;
  std::vector<double> cu(ld * nocc, -1.0), cv(ld * nfb, -1.0);
  PROCUCV(2, cu.data(), cv.data(), u.data(), v.data());
  for (int j = 1; j <= nocc; ++j)
    for (int k = 1; k <= ld; ++k) EXPECT_EQ(cu[(k - 1) + (j - 1) * ld], k <= 3 ? 10 * (2 + k) + j : 0.0);
  for (int j = 1; j <= nfb; ++j)
    for (int k = 1; k <= ld; ++k) EXPECT_EQ(cv[(k - 1) + (j - 1) * ld], k <= 3 ? 100 * (2 + k) + j : 0.0);
}

TEST(SortsNstwo, ClearsOrCopiesTheSecondList) {
  molsize.natom = 3;
  for (int i = 1; i <= 200; ++i) {
    bfblk.nsbl(i) = -i;
    bfblk.nsbl1(i) = i;
    bfblk.nsbl2(i) = 7;
  }
  NSTWO(1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(bfblk.nsbl2(i), i <= 3 ? 0 : 7) << i;
  NSTWO(0);
  for (int i = 1; i <= 200; ++i) EXPECT_EQ(bfblk.nsbl2(i), i);
  EXPECT_EQ(bfblk.nsbl(1), -1);
}

}  // namespace
