// Real solid harmonics and the AO/SH transformation: the pure columns of
// xrsh and xaosh against scipy's harmonics at 50 points and against the
// operators (Laplacian, L^2, L_z^2) of an independent polynomial algebra,
// orthonormality with the closed-form overlap, the table layout and counts,
// the d and p shells by hand, the inverse, the LCAO tables, the self-tests
// and print levels parsed from the output, the one-centre overlap and its
// one-dimensional factor in closed form, the L^2 and L_z matrices, and the
// accessor's fatal line.
#include "main/basis/basis_sh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/matprint.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/sh_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using shtest::Exps;
using shtest::Poly;

int nfn(int l) { return l * (l + 1) / 2; }
int nbefore(int l) { return (l - 1) * l * (l + 1) / 6; }  // sum of nfn below l

// The m of each column of a degree-L block, written out: +L, -L, ..., +1, -1, 0.
std::vector<int> m_order(int L) {
  std::vector<int> m;
  for (int k = L; k >= 1; --k) {
    m.push_back(k);
    m.push_back(-k);
  }
  m.push_back(0);
  return m;
}

// Column j (1-based) of shell l of xrsh, xaosh or xshao.
std::vector<double> rsh_col(int l, int j) {
  std::vector<double> v;
  for (int i = 1; i <= nfn(l); ++i) v.push_back(shaux.xrsh(shaux.ioffrsh(j, l) + i));
  return v;
}
std::vector<double> aosh_col(const FArray<double, 4917>& x, int l, int j) {
  std::vector<double> v;
  for (int i = 1; i <= nfn(l); ++i) v.push_back(x(shaux.ioffaosh(j, l) + i));
  return v;
}

// Largest coefficient of op_p - f p, relative to the largest of p: 0 when
// op_p is f times p.
double rel_diff(const Poly& op_p, const Poly& p, double f) {
  return shtest::norm_inf(shtest::add(op_p, p, -f)) / shtest::norm_inf(p);
}

void set_levels(int l47 = 1, int l147 = 1, int l247 = 1, int l6 = 1, int l99 = 1) {
  kwopts.ip(47) = l47;
  kwopts.ip(147) = l147;
  kwopts.ip(247) = l247;
  kwopts.ip(6) = l6;
  kwopts.ip(99) = l99;
}

class ShTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest<>::SetUp();
    set_levels();
  }
  // Number of output lines that begin with text.
  int count_starting(const std::string& text) {
    int n = 0;
    for (const std::string& s : dir_.lines())
      if (s.rfind(text, 0) == 0) ++n;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Layout and counts

TEST_F(ShTest, OffsetsRunShellAfterShellOverEveryPlace) {
  GETSHS();
  int off = 0;
  for (int l = 1; l <= 9; ++l)
    for (int j = 1; j <= 2 * l - 1; ++j) {
      EXPECT_EQ(shaux.ioffrsh(j, l), off) << l << " " << j;
      off += nfn(l);
    }
  EXPECT_EQ(off, 2145);
  off = 0;
  for (int l = 1; l <= 9; ++l)
    for (int k = 1; k <= nfn(l); ++k) {
      EXPECT_EQ(shaux.ioffaosh(k, l), off) << l << " " << k;
      off += nfn(l);
    }
  EXPECT_EQ(off, 4917);
  EXPECT_EQ(shtab.ncum(9), 165);
  // xrsh is zero past its 2145 places; every column of xaosh is nonzero.
  for (int i = 2146; i <= 4917; ++i) ASSERT_EQ(shaux.xrsh(i), 0.0) << i;
  for (int l = 1; l <= 9; ++l)
    for (int k = 1; k <= nfn(l); ++k) {
      double s = 0.0;
      for (double v : aosh_col(shaux.xaosh, l, k)) s += v * v;
      EXPECT_GT(s, 0.1) << l << " " << k;
    }
}

// ---------------------------------------------------------------------------
// The harmonics against scipy and the operators

TEST_F(ShTest, PureColumnsAreTheRealSolidHarmonicsOfScipy) {
  GETSHS();
  for (int L = 0; L <= 8; ++L) {
    const int l = L + 1;
    const std::vector<int> ms = m_order(L);
    for (int j = 1; j <= 2 * L + 1; ++j) {
      const int m = ms[std::size_t(j - 1)];
      const std::vector<double>& ref = shtest::fixture().values(L, m);
      const std::vector<double> r = rsh_col(l, j), z = aosh_col(shaux.xaosh, l, j);
      const Poly pr = shtest::poly_of_column(r.data(), l, false);
      const Poly pz = shtest::poly_of_column(z.data(), l, true);
      EXPECT_LT(shtest::proportional(shtest::at_points(pr), ref), 1e-12) << "xrsh L=" << L << " m=" << m;
      EXPECT_LT(shtest::proportional(shtest::at_points(pz), ref), 1e-12) << "xaosh L=" << L << " m=" << m;
    }
  }
}

TEST_F(ShTest, PureColumnsAreHarmonicEigenfunctionsOfL2AndLz2) {
  GETSHS();
  for (int L = 0; L <= 8; ++L) {
    const int l = L + 1;
    const std::vector<int> ms = m_order(L);
    for (int j = 1; j <= 2 * L + 1; ++j) {
      const int m = ms[std::size_t(j - 1)];
      const std::vector<double> r = rsh_col(l, j), z = aosh_col(shaux.xaosh, l, j);
      for (const Poly& p : {shtest::poly_of_column(r.data(), l, false), shtest::poly_of_column(z.data(), l, true)}) {
        EXPECT_LT(shtest::norm_inf(shtest::laplacian(p)) / shtest::norm_inf(p), 1e-12) << L << " " << m;
        EXPECT_LT(rel_diff(shtest::l2(p), p, L * (L + 1.0)), 1e-12) << L << " " << m;
        EXPECT_LT(rel_diff(shtest::lz2(p), p, double(m * m)), 1e-12) << L << " " << m;
      }
    }
  }
}

TEST_F(ShTest, CompanionColumnsAreR2PowersTimesLowerHarmonics) {
  // Column block k of shell L: r^2k times the harmonics of L - 2k, so L^2
  // gives L'(L'+1) and L_z^2 m^2, and dividing by r^2k leaves a harmonic.
  GETSHS();
  for (int L = 2; L <= 8; ++L) {
    const int l = L + 1;
    int col = 2 * L + 1;
    for (int lp = L - 2; lp >= 0; lp -= 2) {
      const std::vector<int> ms = m_order(lp);
      for (int j = 1; j <= 2 * lp + 1; ++j) {
        const int m = ms[std::size_t(j - 1)];
        const std::vector<double> z = aosh_col(shaux.xaosh, l, col + j);
        const Poly p = shtest::poly_of_column(z.data(), l, true);
        EXPECT_LT(rel_diff(shtest::l2(p), p, lp * (lp + 1.0)), 1e-12) << L << " " << lp << " " << m;
        EXPECT_LT(rel_diff(shtest::lz2(p), p, double(m * m)), 1e-12) << L << " " << lp << " " << m;
        // At the fixture's points p / r^(L - lp) is proportional to r^lp Y.
        std::vector<double> v = shtest::at_points(p);
        for (std::size_t k = 0; k < v.size(); ++k) {
          const auto& q = shtest::fixture().pts[k];
          v[k] /= std::pow(q[0] * q[0] + q[1] * q[1] + q[2] * q[2], (L - lp) / 2);
        }
        EXPECT_LT(shtest::proportional(v, shtest::fixture().values(lp, m)), 1e-12) << L << " " << lp << " " << m;
      }
      col += 2 * lp + 1;
    }
    EXPECT_EQ(col, nfn(l));
  }
}

TEST_F(ShTest, ColumnsAreOrthonormalUnderTheClosedFormOverlap) {
  GETSHS();
  for (int l = 1; l <= 9; ++l) {
    std::vector<Poly> z, r;
    for (int j = 1; j <= nfn(l); ++j) {
      const std::vector<double> c = aosh_col(shaux.xaosh, l, j);
      z.push_back(shtest::poly_of_column(c.data(), l, true));
    }
    for (int j = 1; j <= 2 * l - 1; ++j) {
      const std::vector<double> c = rsh_col(l, j);
      r.push_back(shtest::poly_of_column(c.data(), l, false));
    }
    for (std::size_t i = 0; i < z.size(); ++i)
      for (std::size_t j = 0; j <= i; ++j)
        EXPECT_NEAR(shtest::overlap(z[i], z[j]), i == j ? 1.0 : 0.0, 1e-12) << "xaosh l=" << l << " " << i << " " << j;
    for (std::size_t i = 0; i < r.size(); ++i)
      for (std::size_t j = 0; j <= i; ++j)
        EXPECT_NEAR(shtest::overlap(r[i], r[j]), i == j ? 1.0 : 0.0, 1e-12) << "xrsh l=" << l << " " << i << " " << j;
  }
}

// ---------------------------------------------------------------------------
// d and p by hand

TEST_F(ShTest, UnnormalizedDHarmonicsFromTheRecursionAlone) {
  // All spherical tables cleared, the offsets laid out here, then SETURSH
  // by itself: d over xx yy zz xy xz yz.
  std::memset(static_cast<void*>(&shaux.xrsh), 0, sizeof shaux.xrsh);
  std::memset(static_cast<void*>(&shaux.ioffrsh), 0, sizeof shaux.ioffrsh);
  int off = 0;
  for (int l = 1; l <= 9; ++l)
    for (int j = 1; j <= 2 * l - 1; ++j, off += nfn(l)) shaux.ioffrsh(j, l) = off;
  SETURSH();
  const std::vector<std::vector<double>> d = {
      {3, -3, 0, 0, 0, 0},      // 3xx - 3yy
      {0, 0, 0, 6, 0, 0},       // 6xy
      {0, 0, 0, 0, 3, 0},       // 3xz
      {0, 0, 0, 0, 0, 3},       // 3yz
      {-0.5, -0.5, 1, 0, 0, 0}  // zz - 0.5xx - 0.5yy
  };
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(rsh_col(3, j), d[std::size_t(j - 1)]) << j;
  EXPECT_EQ(rsh_col(1, 1), (std::vector<double>{1}));
  EXPECT_EQ(rsh_col(2, 1), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(rsh_col(2, 2), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(rsh_col(2, 3), (std::vector<double>{0, 0, 1}));
  // f, m = +3: 15 (x^3 - 3xy^2) over xxx yyy zzz xyy xxy xxz xzz yzz yyz xyz.
  EXPECT_EQ(rsh_col(4, 1), (std::vector<double>{15, 0, 0, -45, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ShTest, DShellOverNormalizedCartesiansByHand) {
  GETSHS();
  const double h = std::sqrt(3.0) / 2.0, s5 = 1.0 / std::sqrt(5.0);
  // (xx - yy) sqrt3/2, xy, xz, yz, zz - (xx + yy)/2 are unit functions over
  // normalized Cartesians; r^2 has norm^2 5.
  const std::vector<std::vector<double>> want = {{h, -h, 0, 0, 0, 0},  {0, 0, 0, 1, 0, 0},
                                                 {0, 0, 0, 0, 1, 0},   {0, 0, 0, 0, 0, 1},
                                                 {-0.5, -0.5, 1, 0, 0, 0}, {s5, s5, s5, 0, 0, 0}};
  for (int j = 1; j <= 6; ++j) {
    const std::vector<double> got = aosh_col(shaux.xaosh, 3, j);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(j - 1)][std::size_t(i)], 1e-14) << j << " " << i;
  }
}

TEST_F(ShTest, SAndPAreUnitMatrices) {
  GETSHS();
  // Unit to rounding: the normalization of s and p works out to 1.
  EXPECT_DOUBLE_EQ(shaux.xaosh(1), 1.0);
  EXPECT_DOUBLE_EQ(shaux.xshao(1), 1.0);
  for (int j = 1; j <= 3; ++j) {
    const std::vector<double> a = aosh_col(shaux.xaosh, 2, j), b = aosh_col(shaux.xshao, 2, j);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_DOUBLE_EQ(a[std::size_t(i - 1)], i == j ? 1.0 : 0.0) << i << " " << j;
      EXPECT_DOUBLE_EQ(b[std::size_t(i - 1)], i == j ? 1.0 : 0.0) << i << " " << j;
    }
  }
}

TEST_F(ShTest, ShaoIsTheTransposedInverseOfAosh) {
  GETSHS();
  for (int l = 1; l <= 9; ++l) {
    const int n = nfn(l);
    double worst1 = 0.0, worst2 = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double p = 0.0, q = 0.0;  // (aosh shao^T)(i, j), (shao^T aosh)(i, j)
        for (int k = 1; k <= n; ++k) {
          p += shaux.xaosh(shaux.ioffaosh(k, l) + i) * shaux.xshao(shaux.ioffaosh(k, l) + j);
          q += shaux.xshao(shaux.ioffaosh(i, l) + k) * shaux.xaosh(shaux.ioffaosh(j, l) + k);
        }
        worst1 = std::max(worst1, std::fabs(p - (i == j ? 1.0 : 0.0)));
        worst2 = std::max(worst2, std::fabs(q - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LT(worst1, 1e-12) << l;
    EXPECT_LT(worst2, 1e-12) << l;
  }
}

// ---------------------------------------------------------------------------
// LCAO tables

TEST_F(ShTest, LcaoTablesHoldTheNonzeroTermsOfAosh) {
  // Junk in the tables first: every place must come out as the matrix says.
  for (double& v : shaux.cocb) v = 7.5;
  for (std::int32_t& v : shaux.iocb) v = 99;
  for (std::int32_t& v : shaux.nocb) v = 42;
  GETSHS();
  EXPECT_EQ(shaux.nocb(1), 1);
  EXPECT_EQ(shaux.nocb(10), 3);  // r^2 of d
  EXPECT_EQ(shaux.iocb(1, 10), 1);
  EXPECT_EQ(shaux.iocb(2, 10), 2);
  EXPECT_EQ(shaux.iocb(3, 10), 3);
  for (int t = 1; t <= 3; ++t) EXPECT_NEAR(shaux.cocb(t, 10), 1.0 / std::sqrt(5.0), 1e-15);
  int most = 0;
  for (int l = 1; l <= 9; ++l)
    for (int j = 1; j <= nfn(l); ++j) {
      const int g = nbefore(l) + j;
      most = std::max(most, int(shaux.nocb(g)));
      std::vector<double> rebuilt(std::size_t(nfn(l)), 0.0);
      int prev = 0;
      for (int t = 1; t <= shaux.nocb(g); ++t) {
        EXPECT_GT(shaux.iocb(t, g), prev) << g;  // row order
        prev = shaux.iocb(t, g);
        rebuilt[std::size_t(prev - 1)] = shaux.cocb(t, g);
      }
      for (int t = shaux.nocb(g) + 1; t <= 15; ++t) {
        EXPECT_EQ(shaux.iocb(t, g), 0) << g;
        EXPECT_EQ(shaux.cocb(t, g), 0.0) << g;
      }
      std::vector<double> full = aosh_col(shaux.xaosh, l, j);
      for (double& v : full)
        if (std::fabs(v) <= 1e-10) v = 0.0;
      EXPECT_EQ(rebuilt, full) << g;
    }
  // k: the m = 0 harmonic and r^8 both reach the limit of 15 terms.
  EXPECT_EQ(most, 15);
  EXPECT_EQ(shaux.nocb(120 + 17), 15);
  EXPECT_EQ(shaux.nocb(165), 15);
}

// ---------------------------------------------------------------------------
// Self-tests, timer and print levels

TEST_F(ShTest, SelfTestsReportZeroOffDiagonalSums) {
  set_levels(1, 1, 2);
  GETSHS();
  const Lines out = dir_.lines();
  int soa = 0, head_a = 0, head_i = 0, checks = 0;
  for (const std::string& s : out) {
    if (s == "  testaosh ") ++head_a;
    if (s == "  testiaosh ") ++head_i;
    if (s.rfind("  Check  Z*S*Z = I for L=", 0) == 0) ++checks;
    const std::string key = "  SOA off-diag of Z*S*Z ";
    if (s.rfind(key, 0) != 0) continue;
    int l = 0;
    double sum = 0.0;
    ASSERT_EQ(std::sscanf(s.c_str() + key.size(), "%d %lf", &l, &sum), 2) << s;
    EXPECT_EQ(l, 2 + soa % 8) << s;
    EXPECT_LT(std::fabs(sum), 1e-12) << s;
    ++soa;
  }
  EXPECT_EQ(head_a, 1);
  EXPECT_EQ(head_i, 1);
  EXPECT_EQ(checks, 16);
  EXPECT_EQ(soa, 16);
  // Z, S and Z-S-Z from the first test, only Z-S-Z from the second.
  EXPECT_EQ(count_starting("   Z        "), 8);
  EXPECT_EQ(count_starting("   S        "), 8);
  EXPECT_EQ(count_starting("   Z-S-Z    "), 16);
}

TEST_F(ShTest, SelfTestsOnlyAboveLevelOne) {
  GETSHS();
  EXPECT_EQ(count_starting("  testaosh"), 0);
  EXPECT_EQ(count_starting("  SOA off-diag"), 0);
}

TEST_F(ShTest, SelfTestSumsSeeABrokenTable) {
  GETSHS();
  // One LCAO coefficient of f changed: the f line of testiaosh is off.
  shaux.cocb(1, 11) += 0.01;
  TESTIAOSH(1);
  bool seen = false;
  for (const std::string& s : dir_.lines()) {
    int l = 0;
    double sum = 0.0;
    if (std::sscanf(s.c_str(), "  SOA off-diag of Z*S*Z %d %lf", &l, &sum) != 2) continue;
    if (l == 4) {
      EXPECT_GT(sum, 1e-4);
      seen = true;
    } else {
      EXPECT_LT(sum, 1e-12);
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(ShTest, TimedUnderSetlcao) {
  set_levels(1, 1, 1, 3);
  GETSHS();
  EXPECT_EQ(count_starting("  cpu seconds-    setlcao   user:"), 1);
  set_levels(1, 1, 1, 2);
  GETSHS();
  EXPECT_EQ(count_starting("  cpu seconds-"), 1);
}

// Lines that begin with each text, by ip(47), ip(99) 2 (check sums).
struct LevelCase {
  int level;
  std::vector<std::pair<std::string, int>> counts;
};

TEST_F(ShTest, PrintoutsByLevel) {
  const std::vector<LevelCase> cases = {
      {1, {{"  Un-Normalized AO to SH", 0}, {"  Normalized AO to SH", 0}, {"  Normalized SH to AO", 0},
           {"  Unnormalized Real Spherical Harmonics", 0}, {"  SETSHAO ", 0}, {"  SH to AO  ", 0},
           {" S-aosh", 0}, {"   Xlm      ", 0}}},
      {2, {{"  Un-Normalized AO to SH", 0}, {"  Normalized AO to SH", 1}, {" S-aosh", 1}, {" K-aosh", 1},
           {"  SETSHAO ", 0}, {"  SH to AO  ", 0}}},
      {3, {{"  Un-Normalized AO to SH", 1}, {"  Normalized AO to SH", 1}, {" D-aosh", 2}, {"  SETSHAO ", 7},
           {"  SH to AO  ", 7}, {"  AO to SH  ", 0}, {"  Normalized SH to AO", 0},
           {"  Unnormalized Real Spherical Harmonics", 0}}},
      {4, {{"  Normalized SH to AO", 1}, {"  SH to AO  ", 9}, {"  AO to SH  ", 7}, {"  SH-to-AO  ", 0},
           {"  Unnormalized Real Spherical Harmonics", 1}, {"  Unnorm Spherical Harmonics ", 81},
           {"   Xlm      ", 0}}},
      {6, {{"  SH-to-AO  ", 0}, {"  AOSH*SHAO ", 0}, {"   Xlm      ", 0}, {"   Zlm      ", 0}, {"  AO to SH  ", 7}}},
      {7, {{"  SH-to-AO  ", 7}, {"  AOSH*SHAO ", 14}, {"   Xlm      ", 8}, {"   X-S-X    ", 8},
           {"   L2---    ", 16}, {"   X-S-L2-X ", 8}, {"   Lz---    ", 16}, {"   X-S-Lz-X ", 8},
           {"   Zlm      ", 8}, {"   Z-S-Z    ", 8}, {"   Z-S-L2-Z ", 8}, {"   Z-S-Lz-Z ", 8}}},
  };
  for (const LevelCase& c : cases) {
    SetUp();
    set_levels(c.level, 1, 1, 1, 2);
    GETSHS();
    for (const auto& [text, n] : c.counts) EXPECT_EQ(count_starting(text), n) << "ip(47)=" << c.level << " " << text;
  }
}

// The value of the check-sum line of each OUTMAT title, in order.
std::vector<double> check_sums(const Lines& out, const std::string& title) {
  std::vector<double> v;
  const std::string head = "  " + title + "      sum of all elements**2 =";
  for (const std::string& s : out)
    if (s.rfind(head, 0) == 0) v.push_back(std::atof(s.c_str() + head.size()));
  return v;
}

TEST_F(ShTest, DebugMatricesHoldUnitAndEigenvalueMatrices) {
  // At ip(47) 7 the check sums of the printed products: X^T S X = I gives
  // 2L+1, X^T S L^2 X = L(L+1) I gives (2L+1) (L(L+1))^2, X^T S Lz X pairs
  // m with -m at +-m, giving 2 sum m^2; Z^T S Z = I gives nfn; the two
  // AOSH*SHAO products nfn each.
  set_levels(7, 1, 1, 1, 2);
  GETSHS();
  const Lines out = dir_.lines();
  const auto xsx = check_sums(out, " X-S-X    "), xl2 = check_sums(out, " X-S-L2-X "),
             xlz = check_sums(out, " X-S-Lz-X "), zsz = check_sums(out, " Z-S-Z    "),
             zl2 = check_sums(out, " Z-S-L2-Z "), prod = check_sums(out, "AOSH*SHAO ");
  ASSERT_EQ(xsx.size(), 8u);
  ASSERT_EQ(xl2.size(), 8u);
  ASSERT_EQ(xlz.size(), 8u);
  ASSERT_EQ(zsz.size(), 8u);
  ASSERT_EQ(zl2.size(), 8u);
  ASSERT_EQ(prod.size(), 14u);
  for (int L = 1; L <= 8; ++L) {
    const std::size_t k = std::size_t(L - 1);
    const double ll = L * (L + 1.0);
    double m2 = 0.0, z2 = 0.0;
    for (int m = 1; m <= L; ++m) m2 += 2.0 * m * m;
    for (int lp = L; lp >= 0; lp -= 2) z2 += (2 * lp + 1) * std::pow(lp * (lp + 1.0), 2);
    EXPECT_NEAR(xsx[k], 2 * L + 1, 1e-8) << L;
    EXPECT_NEAR(xl2[k], (2 * L + 1) * ll * ll, 1e-6) << L;
    EXPECT_NEAR(xlz[k], m2, 1e-8) << L;
    EXPECT_NEAR(zsz[k], nfn(L + 1), 1e-8) << L;
    EXPECT_NEAR(zl2[k], z2, 1e-6) << L;
  }
  for (int l = 3; l <= 9; ++l) {
    EXPECT_NEAR(prod[std::size_t(2 * (l - 3))], nfn(l), 1e-8) << l;
    EXPECT_NEAR(prod[std::size_t(2 * (l - 3) + 1)], nfn(l), 1e-8) << l;
  }
}

TEST_F(ShTest, UnnormalizedHarmonicLines) {
  set_levels(4);
  GETSHS();
  const Lines out = dir_.lines();
  std::size_t k = 0;
  while (k < out.size() && out[k] != "  Unnorm Spherical Harmonics            2           0") ++k;
  ASSERT_LT(k + 2, out.size());
  EXPECT_EQ(out[k + 1], "   XX   YY   ZZ");
  EXPECT_EQ(out[k + 2], "      -0.5000000000      -0.5000000000       1.0000000000");
  // The first line of all: s, then p in the order +1, -1, 0.
  k = 0;
  while (k < out.size() && out[k] != "  Unnormalized Real Spherical Harmonics") ++k;
  ASSERT_LT(k + 12, out.size());
  EXPECT_EQ(out[k + 1], "  Unnorm Spherical Harmonics            0           0");
  EXPECT_EQ(out[k + 2], "    S");
  EXPECT_EQ(out[k + 3], "       1.0000000000");
  EXPECT_EQ(out[k + 4], "  Unnorm Spherical Harmonics            1           1");
  EXPECT_EQ(out[k + 5], "    X");
  EXPECT_EQ(out[k + 7], "  Unnorm Spherical Harmonics            1          -1");
  EXPECT_EQ(out[k + 8], "    Y");
  EXPECT_EQ(out[k + 10], "  Unnorm Spherical Harmonics            1           0");
}

// The F19.16 values of a printed line.
std::vector<double> f19_values(const std::string& line) {
  std::vector<double> v;
  for (std::size_t k = 0; k + 19 <= line.size(); k += 19) v.push_back(std::atof(line.substr(k, 19).c_str()));
  return v;
}

TEST_F(ShTest, AoshPrintsOfDBeforeAndAfterTheRatios) {
  // ip(47) 3: the d block over monomials normalized with N (xy as sqrt3 xy),
  // then over normalized Cartesian functions (xy as 1).
  set_levels(3);
  GETSHS();
  const Lines out = dir_.lines();
  const double r3 = std::sqrt(3.0), h = r3 / 2.0, s5 = 1.0 / std::sqrt(5.0);
  const std::vector<std::vector<double>> before = {{h, -h}, {r3}, {r3}, {r3}, {-0.5, -0.5, 1.0}, {s5, s5, s5}};
  const std::vector<std::vector<double>> after = {{h, -h}, {1.0}, {1.0}, {1.0}, {-0.5, -0.5, 1.0}, {s5, s5, s5}};
  const Lines labels = {"   XX   YY", "   XY", "   XZ", "   YZ", "   XX   YY   ZZ", "   XX   YY   ZZ"};
  std::size_t k = 0;
  for (const auto* want : {&before, &after}) {
    while (k < out.size() && out[k] != " D-aosh") ++k;
    ASSERT_LT(k + 12, out.size());
    for (std::size_t j = 0; j < 6; ++j) {
      EXPECT_EQ(out[k + 1 + 2 * j], labels[j]) << j;
      const std::vector<double> v = f19_values(out[k + 2 + 2 * j]);
      ASSERT_EQ(v.size(), (*want)[j].size()) << out[k + 2 + 2 * j];
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], (*want)[j][i], 1e-15) << j << " " << i;
    }
    ++k;
  }
}

TEST_F(ShTest, LcaoCountLines) {
  set_levels(7, 2);
  GETSHS();
  EXPECT_EQ(count_starting("  setiaosh"), 0);
  SetUp();
  set_levels(1, 3);
  GETSHS();
  const Lines out = dir_.lines();
  EXPECT_EQ(count_starting("  setiaosh"), 165);
  EXPECT_NE(std::find(out.begin(), out.end(), "  setiaosh          10           3"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "  setiaosh         165          15"), out.end());
}

// ---------------------------------------------------------------------------
// One-centre overlap, its factor, L^2 and L_z, ADDKNM

// Global Cartesian number of the monomial e.
int gnum(const Exps& e) { return shaux.ipos3(e[0] + 1, e[1] + 1, e[2] + 1); }

struct OvlCase {
  const char* name;
  Exps a, b;
  double za, zb, ca, cb;
  int iscale;
  double want;
};

TEST_F(ShTest, OverlapClosedForms) {
  const double pi32 = std::pow(std::acos(-1.0), 1.5);
  // p = za + zb; S = ca cb [ratios] pi^1.5 p^-1.5 h h h, h(n) = (n-1)!! (2p)^(-n/2).
  const std::vector<OvlCase> cases = {
      {"s s", {0, 0, 0}, {0, 0, 0}, 0.5, 1.5, 1.0, 1.0, 0, pi32 / std::pow(2.0, 1.5)},
      {"x y odd", {1, 0, 0}, {0, 1, 0}, 1.0, 1.0, 1.0, 1.0, 1, 0.0},
      {"x xx odd", {1, 0, 0}, {2, 0, 0}, 1.0, 1.0, 1.0, 1.0, 0, 0.0},
      {"xx yy", {2, 0, 0}, {0, 2, 0}, 1.0, 3.0, 2.0, 0.5, 0, pi32 / 8.0 / 64.0},
      {"xy xy", {1, 1, 0}, {1, 1, 0}, 1.0, 1.0, 1.0, 1.0, 0, pi32 / std::pow(2.0, 1.5) / 16.0},
      {"xy xy scaled", {1, 1, 0}, {1, 1, 0}, 1.0, 1.0, 1.0, 1.0, 1, 3.0 * pi32 / std::pow(2.0, 1.5) / 16.0},
      {"x xyy scaled", {1, 0, 0}, {1, 2, 0}, 0.25, 0.75, 1.0, 1.0, 1, std::sqrt(5.0) * pi32 / 4.0},
      {"x xyy", {1, 0, 0}, {1, 2, 0}, 0.25, 0.75, 1.0, 1.0, 0, pi32 / 4.0},
      {"x^8 z^0", {8, 0, 0}, {0, 0, 0}, 0.5, 0.5, 1.0, 1.0, 0, pi32 * 105.0 / 16.0},
  };
  for (const OvlCase& c : cases) {
    // Two primitives in a 4-row area: the rows below n stay untouched.
    const double zeta[2] = {c.za, c.zb}, co[2] = {c.ca, c.cb};
    const int ifn[2] = {gnum(c.a), gnum(c.b)};
    double s[8];
    for (double& v : s) v = -9.0;
    OVLPAT(2, zeta, co, ifn, s, 4, c.iscale);
    EXPECT_NEAR(s[1], c.want, 1e-14 * std::max(1.0, std::fabs(c.want))) << c.name;
    EXPECT_NEAR(s[4], c.want, 1e-14 * std::max(1.0, std::fabs(c.want))) << c.name;
    for (int i : {2, 3, 6, 7}) EXPECT_EQ(s[i], -9.0) << c.name;
  }
}

TEST_F(ShTest, OverlapOfNormalizedPrimitivesIsOne) {
  // N of any exponent normalizes x^L; with the ratios every Cartesian
  // function of the shell is normalized.
  for (int L = 0; L <= 8; ++L) {
    for (double z : {0.37, 1.0, 4.2}) {
      const double n = shtest::norm_n(L) * std::pow(z, L / 2.0 + 0.75);
      const int l = L + 1;
      std::vector<double> zeta(std::size_t(nfn(l)), z), c(std::size_t(nfn(l)), n);
      std::vector<int> ifn;
      for (int i = 1; i <= nfn(l); ++i) ifn.push_back(nbefore(l) + i);
      std::vector<double> s(std::size_t(nfn(l) * nfn(l)));
      OVLPAT(nfn(l), zeta.data(), c.data(), ifn.data(), s.data(), nfn(l), 1);
      for (int i = 0; i < nfn(l); ++i) EXPECT_NEAR(s[std::size_t(i * (nfn(l) + 1))], 1.0, 1e-13) << L << " " << z;
    }
  }
}

TEST_F(ShTest, OneDimensionalFactor) {
  // fac(k) = 10^(k-1): the result shows which entry was taken.
  const double fac[10] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  struct C { int i, j; double want; };
  const std::vector<C> cases = {{0, 0, 1.0}, {1, 1, 10.0}, {1, 3, 300.0}, {2, 2, 300.0}, {3, 5, 105e4},
                                {8, 8, 2027025e8}, {0, 1, 0.0}, {2, 3, 0.0}, {7, 0, 0.0}};
  for (const C& c : cases) {
    double s = 99.0;
    CVLPAT(c.i, c.j, fac, s);
    EXPECT_EQ(s, c.want) << c.i << " " << c.j;
  }
}

// The operator matrix a (column k = image of monomial k) applied to p over
// the monomials of shell l.
Poly apply(const double* a, int l, const Poly& p, bool scaled) {
  std::vector<double> v(std::size_t(nfn(l)), 0.0);
  for (int k = 1; k <= nfn(l); ++k) {
    const Exps e{shtab.lx(k, l) - 1, shtab.ly(k, l) - 1, shtab.lz(k, l) - 1};
    auto it = p.find(e);
    if (it == p.end()) continue;
    const double ck = it->second / (scaled ? shtab.rmfac(k, l) : 1.0);
    for (int i = 1; i <= nfn(l); ++i) v[std::size_t(i - 1)] += a[(i - 1) + 45 * (k - 1)] * ck;
  }
  return shtest::poly_of_column(v.data(), l, scaled);
}

TEST_F(ShTest, AngularMomentumMatricesMatchTheOperators) {
  for (int l = 1; l <= 9; ++l) {
    for (int iscale : {0, 1}) {
      std::vector<double> al2(45 * 45, -1.0), alz(45 * 45, -1.0);
      GETL2LZ(l, al2.data(), alz.data(), iscale);
      for (int k = 1; k <= nfn(l); ++k) {
        Poly mono;
        mono[{shtab.lx(k, l) - 1, shtab.ly(k, l) - 1, shtab.lz(k, l) - 1}] = 1.0;
        const Poly want2 = shtest::l2(mono), wantz = shtest::rot(mono, 0, 1);
        const Poly got2 = apply(al2.data(), l, mono, iscale == 1), gotz = apply(alz.data(), l, mono, iscale == 1);
        EXPECT_LT(shtest::norm_inf(shtest::add(got2, want2, -1.0)), 1e-12) << l << " " << k << " " << iscale;
        EXPECT_LT(shtest::norm_inf(shtest::add(gotz, wantz, -1.0)), 1e-12) << l << " " << k << " " << iscale;
      }
    }
  }
}

TEST_F(ShTest, AddknmAddsOneRowToTheMonomialsRow) {
  // x: 3 rows, 2 columns (leading dimension 3); row 2 goes onto xy of d
  // (row 4) and again onto yz (row 6) of t.
  const double x[6] = {1, 2, 3, 4, 5, 6};
  std::vector<double> t(45 * 2, 0.0);
  t[3] = 0.5;
  const int xy[3] = {1, 1, 0}, yz[3] = {0, 1, 1};
  ADDKNM(3, 2, xy, t.data(), x, 3, 2);
  ADDKNM(3, 2, yz, t.data(), x, 3, 2);
  std::vector<double> want(45 * 2, 0.0);
  want[3] = 2.5;
  want[45 + 3] = 5.0;
  want[5] = 2.0;
  want[45 + 5] = 5.0;
  EXPECT_EQ(t, want);
}

// ---------------------------------------------------------------------------
// Fatal lines

TEST_F(ShTest, UnknownAccessorWordsEndTheRun) {
  EXPECT_EQ(dir_.fatal_message([] {
              double a[45 * 17];
              MATXLM("fetch", 3, a);
            }),
            (Lines{"  Illegal call to matxlm "}));
  EXPECT_EQ(dir_.fatal_message(
                [] {
                  double a[45 * 45];
                  MATZLM("getxx", 3, a);
                },
                "out2"),
            (Lines{"  Illegal call to matzlm "}));
}

}  // namespace
