// The stored spherical conventions of d, f and g shells and the axis-tuple
// tables: the term counts of both tables; every pure function checked as a
// polynomial against scipy's real solid harmonics (which m fits, or which m
// span it), its Laplacian and its norm in closed form; hand-computed d
// coefficients; the d, f and g blocks of xaosh and xshao inverse to each
// other, the other blocks and LCAO entries left as GETSHS made them; the
// self-test sums; the print levels; the fatal lines; the caller's switch in
// a run of vyr; and the tuple tables against multinomial counts.
#include "main/basis/basis_lcao.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/basis/basis_sh.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/matprint.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/sh_testing.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using shtest::Exps;
using shtest::Poly;

constexpr int kNfun = 35;
constexpr int kLd45 = 45;

int before(int l) { return shtab.ncum(l - 1); }
// Shell index of a global function number 1..35 (s 1, p 2-4, d 5-10, f 11-20, g 21-35).
int shell_of(int g) { return g == 1 ? 1 : g <= 4 ? 2 : g <= 10 ? 3 : g <= 20 ? 4 : 5; }

class Lcao : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest<>::SetUp();
    for (int k = 1; k <= 500; ++k) {
      kwopts.ip(k) = 1;
      kwopts.iopt(k) = 0;
    }
    GETSHS();
  }
  // SETLCAO under convention iopt(147) = iopt.
  static void load(int iopt) {
    kwopts.iopt(147) = iopt;
    SETLCAO();
  }
};

// The polynomial of LCAO entry g (iocb as positions within the shell, after
// SETLCAO), over N-normalized monomials.
Poly entry_poly(int g) {
  const int l = shell_of(g);
  std::vector<double> col(std::size_t(shtab.ncart(l)), 0.0);
  for (int t = 1; t <= shaux.nocb(g); ++t) col[std::size_t(shaux.iocb(t, g) - 1)] += shaux.cocb(t, g);
  return shtest::poly_of_column(col.data(), l, true);
}

// A polynomial from (coefficient, x, y, z exponents) terms.
Poly poly(std::initializer_list<std::pair<double, Exps>> terms) {
  Poly p;
  for (const auto& [c, e] : terms) p[e] += c;
  return p;
}

// Largest deviation of the residual of ours after its least-squares fit by
// the real solid harmonics of degree L with the orders ms, relative to the
// largest |ours| (Gram-Schmidt, twice, over the 50 fixture points).
double fit_residual(const std::vector<double>& ours, int L, const std::vector<int>& ms) {
  std::vector<std::vector<double>> q;
  for (int m : ms) {
    std::vector<double> v = shtest::fixture().values(L, m);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& u : q) {
        double d = 0.0;
        for (std::size_t k = 0; k < v.size(); ++k) d += u[k] * v[k];
        for (std::size_t k = 0; k < v.size(); ++k) v[k] -= d * u[k];
      }
    }
    double n = 0.0;
    for (double x : v) n += x * x;
    n = std::sqrt(n);
    for (double& x : v) x /= n;
    q.push_back(v);
  }
  std::vector<double> r = ours;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& u : q) {
      double d = 0.0;
      for (std::size_t k = 0; k < r.size(); ++k) d += u[k] * r[k];
      for (std::size_t k = 0; k < r.size(); ++k) r[k] -= d * u[k];
    }
  }
  double dev = 0.0, big = 0.0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    dev = std::max(dev, std::abs(r[k]));
    big = std::max(big, std::abs(ours[k]));
  }
  return dev / big;
}

// The orders m of degree L that the function needs: those whose removal
// from the fit leaves a residual.
std::set<int> span_of(const std::vector<double>& ours, int L) {
  std::set<int> need;
  for (int drop = -L; drop <= L; ++drop) {
    std::vector<int> ms;
    for (int m = -L; m <= L; ++m)
      if (m != drop) ms.push_back(m);
    if (fit_residual(ours, L, ms) > 1e-6) need.insert(drop);
  }
  return need;
}

// ---------------------------------------------------------------------------
// The two stored tables

constexpr int kNone = 99;  // no single solid harmonic fits

struct PureFn {
  int g;              // function number
  int fit;            // the m whose solid harmonic is proportional, or kNone
  std::set<int> ms;   // the orders of degree L that span the function
};

struct Convention {
  int iopt;
  const char* name;
  std::vector<int> counts;
  int total;
  std::vector<PureFn> pure;
};

const std::vector<PureFn> kDPure = {{5, 2, {2}}, {6, 1, {1}}, {7, 0, {0}}, {8, -1, {-1}}, {9, -2, {-2}}};

std::vector<PureFn> with_d(std::vector<PureFn> fg) {
  std::vector<PureFn> all = kDPure;
  all.insert(all.end(), fg.begin(), fg.end());
  return all;
}

const Convention kConventions[] = {
    {1, "current",
     {1, 1, 1, 1, 2, 1, 3, 1, 1, 3, 2, 2, 2, 1, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 4, 3, 3, 3, 6, 4, 3, 3, 3, 6, 6},
     93,
     with_d({{11, 3, {3}},   {12, -3, {-3}}, {13, 2, {2}},   {14, -2, {-2}}, {15, 1, {1}},   {16, -1, {-1}},
             {17, 0, {0}},   {21, 4, {4}},   {22, -4, {-4}}, {23, 3, {3}},   {24, -3, {-3}}, {25, 2, {2}},
             {26, -2, {-2}}, {27, 1, {1}},   {28, -1, {-1}}, {29, 0, {0}}})},
    // The older f and g functions are cubic harmonics: pure, but several of
    // them mix two orders m about the z axis.
    {2, "older",
     {1, 1, 1, 1, 2, 1, 3, 1, 1, 3, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 2, 6, 4, 6, 3, 3, 3, 6, 4, 3, 3, 3, 6},
     96,
     with_d({{11, -2, {-2}},          {12, kNone, {1, 3}},     {13, kNone, {-3, -1}}, {14, 2, {2}},
             {15, kNone, {1, 3}},     {16, kNone, {-3, -1}},   {17, 0, {0}},          {21, kNone, {1, 3}},
             {22, kNone, {-3, -1}},   {23, -4, {-4}},          {24, kNone, {0, 4}},   {25, 2, {2}},
             {26, kNone, {0, 4}},     {27, kNone, {-3, -1}},   {28, kNone, {1, 3}},   {29, -2, {-2}}})},
};

void PrintTo(const Convention& c, std::ostream* os) { *os << c.name; }

class LcaoConv : public Lcao, public ::testing::WithParamInterface<Convention> {};

std::string conv_name(const ::testing::TestParamInfo<Convention>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Both, LcaoConv, ::testing::ValuesIn(kConventions), conv_name);

TEST_P(LcaoConv, TermCountsAreTheRowLengthsOfTheTable) {
  const Convention& c = GetParam();
  if (c.iopt == 1) GETSHNEW(); else GETSHOLD();
  int total = 0;
  for (int j = 1; j <= kNfun; ++j) {
    EXPECT_EQ(shaux.nocb(j), c.counts[std::size_t(j - 1)]) << "function " << j;
    total += shaux.nocb(j);
  }
  EXPECT_EQ(total, c.total);
  // Before SETLCAO the terms name global Cartesian functions of their shell.
  for (int j = 1; j <= kNfun; ++j) {
    const int l = shell_of(j);
    for (int t = 1; t <= shaux.nocb(j); ++t) {
      EXPECT_GT(shaux.iocb(t, j), before(l)) << j;
      EXPECT_LE(shaux.iocb(t, j), before(l) + shtab.ncart(l)) << j;
    }
  }
}

TEST_P(LcaoConv, PureFunctionsAreTheSolidHarmonicsOfTheirDegree) {
  const Convention& c = GetParam();
  load(c.iopt);
  for (const PureFn& f : c.pure) {
    const int L = shell_of(f.g) - 1;
    const std::vector<double> ours = shtest::at_points(entry_poly(f.g));
    int found = kNone, nfit = 0;
    for (int m = -L; m <= L; ++m) {
      if (shtest::proportional(ours, shtest::fixture().values(L, m)) < 1e-12) {
        found = m;
        ++nfit;
      }
    }
    EXPECT_LE(nfit, 1) << c.name << " function " << f.g;
    EXPECT_EQ(found, f.fit) << c.name << " function " << f.g;
    // Within the harmonics of degree L, spanned by exactly the listed orders.
    std::vector<int> all;
    for (int m = -L; m <= L; ++m) all.push_back(m);
    EXPECT_LT(fit_residual(ours, L, all), 1e-12) << c.name << " function " << f.g;
    EXPECT_EQ(span_of(ours, L), f.ms) << c.name << " function " << f.g;
  }
}

TEST_P(LcaoConv, PureFunctionsHaveZeroLaplacianAndAllUnitNorm) {
  const Convention& c = GetParam();
  load(c.iopt);
  std::set<int> pure;
  for (const PureFn& f : c.pure) pure.insert(f.g);
  for (int g = 1; g <= kNfun; ++g) {
    const Poly p = entry_poly(g);
    EXPECT_NEAR(shtest::overlap(p, p), 1.0, 1e-12) << c.name << " function " << g;
    if (pure.count(g)) {
      EXPECT_LT(shtest::norm_inf(shtest::laplacian(p)), 1e-12 * shtest::norm_inf(p)) << c.name << " " << g;
    } else if (g >= 5) {
      // The r^2 and r^4 companions are not harmonic.
      EXPECT_GT(shtest::norm_inf(shtest::laplacian(p)), 0.1 * shtest::norm_inf(p)) << c.name << " " << g;
    }
  }
}

TEST_P(LcaoConv, BlocksOfXaoshAndXshaoAreInverseAndHoldTheEntries) {
  const Convention& c = GetParam();
  load(c.iopt);
  std::vector<double> z(kLd45 * kLd45), w(kLd45 * kLd45);
  for (int l = 3; l <= 5; ++l) {
    const int n = shtab.ncart(l);
    MATZLM("getaosh", l, z.data());
    MATZLM("getshao", l, w.data());
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double zw = 0.0, wz = 0.0;  // (xaosh xshao^T)(i, j), (xshao^T xaosh)(i, j)
        for (int k = 0; k < n; ++k) {
          zw += z[std::size_t(i + kLd45 * k)] * w[std::size_t(j + kLd45 * k)];
          wz += w[std::size_t(k + kLd45 * i)] * z[std::size_t(k + kLd45 * j)];
        }
        EXPECT_NEAR(zw, i == j ? 1.0 : 0.0, 1e-12) << c.name << " l " << l << " (" << i + 1 << "," << j + 1 << ")";
        EXPECT_NEAR(wz, i == j ? 1.0 : 0.0, 1e-12) << c.name << " l " << l << " (" << i + 1 << "," << j + 1 << ")";
      }
    }
    // Column i of xaosh is LCAO entry before(l) + i, zeros included.
    for (int i = 1; i <= n; ++i) {
      const int g = before(l) + i;
      std::vector<double> col(std::size_t(n), 0.0);
      for (int t = 1; t <= shaux.nocb(g); ++t) {
        ASSERT_GE(shaux.iocb(t, g), 1) << g;
        ASSERT_LE(shaux.iocb(t, g), n) << g;
        col[std::size_t(shaux.iocb(t, g) - 1)] += shaux.cocb(t, g);
      }
      for (int k = 1; k <= n; ++k) EXPECT_EQ(z[std::size_t(k - 1 + kLd45 * (i - 1))], col[std::size_t(k - 1)]) << g << " " << k;
    }
  }
}

TEST_P(LcaoConv, OtherShellsAndEntriesKeepTheTablesOfGetshs) {
  const Convention& c = GetParam();
  std::vector<std::vector<double>> aosh(10), shao(10);
  for (int l = 1; l <= 9; ++l) {
    aosh[std::size_t(l)].assign(kLd45 * kLd45, 0.0);
    shao[std::size_t(l)].assign(kLd45 * kLd45, 0.0);
    MATZLM("getaosh", l, aosh[std::size_t(l)].data());
    MATZLM("getshao", l, shao[std::size_t(l)].data());
  }
  const auto keep = std::make_unique<shaux_blk>(shaux);
  const shaux_blk& old = *keep;
  load(c.iopt);
  for (int l : {1, 2, 6, 7, 8, 9}) {
    std::vector<double> z(kLd45 * kLd45, 0.0), w(kLd45 * kLd45, 0.0);
    MATZLM("getaosh", l, z.data());
    MATZLM("getshao", l, w.data());
    EXPECT_EQ(z, aosh[std::size_t(l)]) << "xaosh of shell " << l;
    EXPECT_EQ(w, shao[std::size_t(l)]) << "xshao of shell " << l;
  }
  for (int g = 36; g <= 165; ++g) {
    EXPECT_EQ(shaux.nocb(g), old.nocb(g)) << g;
    for (int t = 1; t <= 15; ++t) {
      EXPECT_EQ(shaux.iocb(t, g), old.iocb(t, g)) << g;
      EXPECT_EQ(shaux.cocb(t, g), old.cocb(t, g)) << g;
    }
  }
  // s and p: one unit term on their own component.
  for (int g = 1; g <= 4; ++g) {
    ASSERT_EQ(shaux.nocb(g), 1) << g;
    EXPECT_EQ(shaux.iocb(1, g), g == 1 ? 1 : g - 1) << g;
    EXPECT_NEAR(shaux.cocb(1, g), 1.0, 1e-15) << g;
  }
}

TEST_P(LcaoConv, SelfTestReportsZeroOffDiagonalSums) {
  const Convention& c = GetParam();
  kwopts.ip(247) = 2;
  dir_.connect_output("selftest");
  load(c.iopt);
  int n = 0;
  for (const std::string& line : dir_.lines("selftest")) {
    if (line.find(" SOA off-diag of Z*S*Z ") == std::string::npos) continue;
    ++n;
    std::istringstream words(line.substr(line.find("Z*S*Z") + 5));
    int l = 0;
    double sum = -1.0;
    words >> l >> sum;
    EXPECT_EQ(l, n + 1) << line;
    EXPECT_LT(std::abs(sum), 1e-12) << line;
  }
  EXPECT_EQ(n, 8) << "one sum per shell p to k";
}

// The d functions of both conventions, in order, and the first f function.
TEST_P(LcaoConv, DFunctionsInTheirOrder) {
  const Convention& c = GetParam();
  load(c.iopt);
  const Poly d[6] = {
      poly({{1, {2, 0, 0}}, {-1, {0, 2, 0}}}), poly({{1, {1, 0, 1}}}),
      poly({{2, {0, 0, 2}}, {-1, {2, 0, 0}}, {-1, {0, 2, 0}}}), poly({{1, {0, 1, 1}}}),
      poly({{1, {1, 1, 0}}}), poly({{1, {2, 0, 0}}, {1, {0, 2, 0}}, {1, {0, 0, 2}}})};
  for (int i = 0; i < 6; ++i) {
    const std::vector<double> ours = shtest::at_points(entry_poly(5 + i));
    EXPECT_LT(shtest::proportional(ours, shtest::at_points(d[i])), 1e-12) << c.name << " d function " << i + 1;
  }
  const Poly f1 = c.iopt == 1 ? poly({{1, {3, 0, 0}}, {-3, {1, 2, 0}}}) : poly({{1, {1, 1, 1}}});
  EXPECT_LT(shtest::proportional(shtest::at_points(entry_poly(11)), shtest::at_points(f1)), 1e-12) << c.name;
}

// Coefficients over normalized Cartesian functions, by hand: <xx|yy> = 1/3
// for normalized d functions, so x^2 - y^2 takes sqrt(3)/2, 2z^2 - x^2 - y^2
// takes 1/2 per unit and r^2 1/sqrt(5); a single component takes 1.
TEST_P(LcaoConv, DCoefficientsByHand) {
  const Convention& c = GetParam();
  load(c.iopt);
  struct Want {
    int g;
    std::vector<int> iocb;
    std::vector<double> cocb;
  };
  const double h3 = std::sqrt(3.0) / 2.0, r5 = 1.0 / std::sqrt(5.0);
  const Want want[] = {{5, {1, 2}, {h3, -h3}},       {6, {5}, {1.0}},  {7, {1, 2, 3}, {-0.5, -0.5, 1.0}},
                       {8, {6}, {1.0}},              {9, {4}, {1.0}},  {10, {1, 2, 3}, {r5, r5, r5}},
                       {c.iopt == 1 ? 14 : 11, {10}, {1.0}}};
  for (const Want& w : want) {
    ASSERT_EQ(shaux.nocb(w.g), int(w.iocb.size())) << w.g;
    for (std::size_t t = 0; t < w.iocb.size(); ++t) {
      EXPECT_EQ(shaux.iocb(int(t) + 1, w.g), w.iocb[t]) << w.g;
      EXPECT_NEAR(shaux.cocb(int(t) + 1, w.g), w.cocb[t], 1e-14) << w.g;
    }
  }
}

// The terms keep the order of the stored rows (sampled where it is not the
// component order): exponent codes 100a + 10b + c and signs of the terms.
TEST_P(LcaoConv, TermsKeepTheListedOrder) {
  const Convention& c = GetParam();
  if (c.iopt == 1) GETSHNEW(); else GETSHOLD();
  struct Row {
    int g;
    std::vector<int> codes, signs;
  };
  static const Row kCurrentRows[] = {{12, {30, 210}, {1, -1}},
                                     {21, {40, 220, 400}, {1, -1, 1}},
                                     {29, {4, 22, 40, 202, 220, 400}, {1, -1, 1, -1, 1, 1}},
                                     {34, {4, 22, 40, 202, 220, 400}, {1, 1, -1, 1, -1, -1}}};
  static const Row kOlderRows[] = {{13, {210, 12}, {1, -1}},
                                   {24, {220, 202, 22, 4, 400, 40}, {1, -1, -1, 1, -1, -1}},
                                   {29, {112, 310, 130}, {1, -1, -1}},
                                   {35, {400, 40, 4, 220, 202, 22}, {1, 1, 1, 1, 1, 1}}};
  const auto& rows = c.iopt == 1 ? kCurrentRows : kOlderRows;
  for (const Row& r : rows) {
    ASSERT_EQ(shaux.nocb(r.g), int(r.codes.size())) << r.g;
    for (std::size_t t = 0; t < r.codes.size(); ++t) {
      const int i = shaux.iocb(int(t) + 1, r.g);
      const Exps e = {shaux.iexpc(i, 1) - 1, shaux.iexpc(i, 2) - 1, shaux.iexpc(i, 3) - 1};
      EXPECT_EQ(100 * e[0] + 10 * e[1] + e[2], r.codes[t]) << c.name << " function " << r.g << " term " << t + 1;
      EXPECT_EQ(shaux.cocb(int(t) + 1, r.g) > 0.0 ? 1 : -1, r.signs[t]) << c.name << " function " << r.g;
    }
  }
}

// The current convention is orthonormal within each shell.
TEST_F(Lcao, CurrentConventionIsOrthonormalWithinEachShell) {
  load(1);
  for (int l = 1; l <= 5; ++l) {
    for (int i = 1; i <= shtab.ncart(l); ++i) {
      for (int j = 1; j <= shtab.ncart(l); ++j) {
        const double s = shtest::overlap(entry_poly(before(l) + i), entry_poly(before(l) + j));
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << "shell " << l << " (" << i << "," << j << ")";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Printing

std::size_t count_prefix(const Lines& lines, const std::string& prefix) {
  return std::size_t(std::count_if(lines.begin(), lines.end(),
                                   [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

struct PrintCase {
  int level;
  std::size_t final_lines, lcao_numbers, overlap, blocks, full, products;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << "ip(147) " << c.level; }

class LcaoPrint : public Lcao, public ::testing::WithParamInterface<PrintCase> {};

INSTANTIATE_TEST_SUITE_P(Levels, LcaoPrint,
                         ::testing::Values(PrintCase{1, 0, 0, 0, 0, 0, 0}, PrintCase{2, 35, 0, 0, 0, 0, 0},
                                           PrintCase{4, 35, 35, 1, 0, 0, 0}, PrintCase{5, 35, 35, 1, 1, 0, 0},
                                           PrintCase{6, 35, 35, 1, 1, 1, 0}, PrintCase{7, 35, 35, 1, 1, 1, 3}),
                         [](const ::testing::TestParamInfo<PrintCase>& i) { return "ip147_" + std::to_string(i.param.level); });

TEST_P(LcaoPrint, EachLevelAddsItsLines) {
  const PrintCase& pc = GetParam();
  dir_.connect_output("lcao");
  kwopts.ip(147) = pc.level;
  kwopts.ip(99) = 2;  // matrices as their check-sum lines
  load(1);
  const Lines out = dir_.lines("lcao");
  EXPECT_EQ(count_prefix(out, "  Final Spherical Harmonics LCAO "), pc.final_lines);
  EXPECT_EQ(count_prefix(out, "  LCAO number"), pc.lcao_numbers);
  EXPECT_EQ(count_prefix(out, "  LCAO to form Spherical Harmonics "), pc.overlap);
  EXPECT_EQ(count_prefix(out, "  Overlap between nomarlized SH"), pc.overlap);
  for (const char* t : {"AO to SH:D", "SH to AO:D", "AO to SH:F", "SH to AO:F", "AO to SH:G", "SH to AO:G"})
    EXPECT_EQ(count_prefix(out, std::string("  ") + t), pc.blocks) << t;
  EXPECT_EQ(count_prefix(out, "  AO to SH  "), pc.full);
  EXPECT_EQ(count_prefix(out, "  SH to AO  "), pc.full);
  // The products are unit matrices: their sums of squares are 6, 10 and 15.
  for (const char* t : {"  AOSH*SHAO ", "  SHAO*AOSH "}) {
    std::vector<double> sums;
    for (const std::string& s : out)
      if (s.rfind(t, 0) == 0) sums.push_back(std::stod(s.substr(s.find('=') + 1)));
    ASSERT_EQ(sums.size(), pc.products) << t;
    const double unit[3] = {6.0, 10.0, 15.0};
    for (std::size_t k = 0; k < sums.size(); ++k) EXPECT_NEAR(sums[k], unit[k], 1e-9) << t;
  }
}

TEST_F(Lcao, FinalLinesOfTheFirstDFunction) {
  dir_.connect_output("lcao");
  kwopts.ip(147) = 2;
  load(1);
  const Lines out = dir_.lines("lcao");
  const std::string head = fio::list_directed(fio::Items(" Final Spherical Harmonics LCAO ", 5))[0];
  const auto at = std::find(out.begin(), out.end(), head);
  ASSERT_NE(at, out.end());
  ASSERT_LT(std::distance(out.begin(), at) + 2, std::ptrdiff_t(out.size()));
  EXPECT_EQ(*(at + 1), "   XX   YY");  // labels right-adjusted in A4
  EXPECT_EQ(*(at + 2), "       0.8660254038      -0.8660254038");
}

// ---------------------------------------------------------------------------
// Fatal paths (reached only with broken shell tables)

TEST_F(Lcao, MissingComponentEndsTheLoad) {
  const Lines msg = dir_.fatal_message([] {
    shaux.iexpc(5, 1) = 1;  // xx no longer in the table
    GETSHOLD();
  });
  const Lines want = {"  Fatal error in getshnew ",
                      fio::list_directed(fio::Items(" Can not find following lmn", 200))[0]};
  EXPECT_EQ(msg, want);
}

TEST_F(Lcao, OverlapWithoutNormEndsTheNormalization) {
  const Lines msg = dir_.fatal_message([] {
    mathcon.pi32 = -1.0;  // every primitive normalization a NaN
    GETSHNEW();
  });
  EXPECT_EQ(msg, Lines{"  null overlap "});
}

TEST_F(Lcao, MissingComponentEndsSetperm) {
  const Lines msg = dir_.fatal_message([] {
    shaux.iexpc(5, 1) = 1;
    SETPERM();
  });
  const Lines want = {"  Can not find ang mom in setperm", fio::list_directed(fio::Items(" junk = ", 200))[0]};
  EXPECT_EQ(msg, want);
}

// ---------------------------------------------------------------------------
// Axis tuples

Exps exps_of(int g) {
  return {shaux.iexpc(g, 1) - 1, shaux.iexpc(g, 2) - 1, shaux.iexpc(g, 3) - 1};
}

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

TEST_F(Lcao, TuplesListEveryAxisStringOfLengthTwoToFour) {
  SETPERM();
  // Tuple 1 is (x, x), tuple 2 (y, x), tuple 10 (x, x, x), the last (z, z, z, z).
  const std::array<int, 4> t1{1, 1, 0, 0}, t2{2, 1, 0, 0}, t9{3, 3, 0, 0}, t10{1, 1, 1, 0}, t11{2, 1, 1, 0},
      t37{1, 1, 1, 1}, t117{3, 3, 3, 3};
  auto row = [](int p) { return std::array<int, 4>{shaux.ipath(p, 1), shaux.ipath(p, 2), shaux.ipath(p, 3), shaux.ipath(p, 4)}; };
  EXPECT_EQ(row(1), t1);
  EXPECT_EQ(row(2), t2);
  EXPECT_EQ(row(9), t9);
  EXPECT_EQ(row(10), t10);
  EXPECT_EQ(row(11), t11);
  EXPECT_EQ(row(37), t37);
  EXPECT_EQ(row(117), t117);
  // 9, 27 and 81 distinct strings of axes 1..3, zero beyond their length.
  std::set<std::array<int, 4>> seen;
  for (int p = 1; p <= 117; ++p) {
    const int n = p <= 9 ? 2 : p <= 36 ? 3 : 4;
    for (int k = 1; k <= 4; ++k) {
      if (k <= n) {
        EXPECT_GE(shaux.ipath(p, k), 1) << p;
        EXPECT_LE(shaux.ipath(p, k), 3) << p;
      } else {
        EXPECT_EQ(shaux.ipath(p, k), 0) << p;
      }
    }
    seen.insert(row(p));
  }
  EXPECT_EQ(seen.size(), 117u);
}

TEST_F(Lcao, PermutationCountsAreMultinomials) {
  SETPERM();
  int total = 0;
  for (int g = 1; g <= kNfun; ++g) {
    const Exps e = exps_of(g);
    const int L = e[0] + e[1] + e[2];
    const int want = L < 2 ? 0 : int(factorial(L) / (factorial(e[0]) * factorial(e[1]) * factorial(e[2])));
    EXPECT_EQ(shaux.nperm(g), want) << g;
    total += shaux.nperm(g);
    for (int k = 1; k <= shaux.nperm(g); ++k) {
      const int p = shaux.iperm(g, k);
      if (k > 1) {
        EXPECT_GT(p, shaux.iperm(g, k - 1)) << g;
      }
      // The tuple's axes multiply to the function.
      Exps got{0, 0, 0};
      for (int q = 1; q <= 4; ++q)
        if (shaux.ipath(p, q) > 0) ++got[std::size_t(shaux.ipath(p, q) - 1)];
      EXPECT_EQ(got, e) << g << " tuple " << p;
    }
  }
  EXPECT_EQ(total, 117);
  // The named cases: xy, xyz, xxyz (the limit of 12), xxxx, s and p.
  auto find = [](const Exps& e) {
    for (int g = 1; g <= kNfun; ++g)
      if (exps_of(g) == e) return g;
    return 0;
  };
  EXPECT_EQ(shaux.nperm(find({1, 1, 0})), 2);
  EXPECT_EQ(shaux.nperm(find({1, 1, 1})), 6);
  EXPECT_EQ(shaux.nperm(find({2, 1, 1})), 12);
  EXPECT_EQ(shaux.nperm(find({4, 0, 0})), 1);
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(shaux.nperm(g), 0) << g;
  EXPECT_EQ(shaux.iperm(find({1, 1, 0}), 1), 2);  // (y, x)
  EXPECT_EQ(shaux.iperm(find({1, 1, 0}), 2), 4);  // (x, y)
}

// ---------------------------------------------------------------------------
// The caller's switch, in a run of vyr on the example water job: only
// iopt(147) above 0 loads a stored convention; 1 the current one (the first
// f function x^3 - 3xy^2), 2 the older one (xyz).

std::string run_water(const JobDir& d, int iopt147) {
  std::string in = read_file(source_dir() / "examples/water/water.in");
  const std::string key = "basis=6-31g**\n";
  const std::size_t at = in.find(key);
  EXPECT_NE(at, std::string::npos);
  in.insert(at + key.size(), "iopt147=" + std::to_string(iopt147) + "\nip147=2\n");
  const fs::path dir = d / ("run" + std::to_string(iopt147 + 1));
  fs::create_directories(dir);
  std::ofstream(dir / "water.in") << in;
  const fs::path data = source_dir() / "data";
  const std::string cmd = "cd '" + dir.string() + "' && env -u FORT50 -u FORT81 -u FORT82 FORT12=water.in " + vyr_data_files() + " FORT23='" + (data / "default.mass").string() +
                          "' '" + (bin_dir() / "vyr").string() + "' '*PATH*water' >console 2>&1";
  const int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "vyr with iopt147=" << iopt147;
  return read_file(dir / "out");
}

std::size_t count_text(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LcaoJob, OnlyPositiveIopt147LoadsAConvention) {
  JobDir d;
  const std::string head = fio::list_directed(fio::Items(" Final Spherical Harmonics LCAO ", 11))[0];
  for (int iopt : {-1, 0}) EXPECT_EQ(count_text(run_water(d, iopt), " Final Spherical Harmonics LCAO "), 0u) << iopt;
  const std::string cur = run_water(d, 1), old = run_water(d, 2);
  EXPECT_EQ(count_text(cur, " Final Spherical Harmonics LCAO "), 35u);
  EXPECT_EQ(count_text(old, " Final Spherical Harmonics LCAO "), 35u);
  EXPECT_NE(cur.find(head + "\n  XXX  XYY\n"), std::string::npos);
  EXPECT_NE(old.find(head + "\n  XYZ\n"), std::string::npos);
}

}  // namespace
