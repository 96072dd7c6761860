// Gradient assembly by shell type: the four layouts against an evaluation
// derived from the derivative of normalized Cartesian Gaussians, the sp
// parts, the in-place scaling of the element layouts, the block walk of an
// atom, the refusals and the force table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/grad2.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

using Lines = std::vector<std::string>;
using Shell = std::vector<std::string>;  // function names in shell order ("" is s)

const Shell kS = {""};
const Shell kP = {"x", "y", "z"};
const Shell kSP = {"", "x", "y", "z"};
const Shell kDs = {"xx", "yy", "zz", "xy", "xz", "yz"};
const Shell kFs = {"xxx", "yyy", "zzz", "xyy", "xxy", "xxz", "xzz", "yzz", "yyz", "xyz"};

using Pow = std::array<int, 3>;

Pow powers(const std::string& name) {
  Pow n{0, 0, 0};
  for (char ch : name) ++n[static_cast<std::size_t>(ch - 'x')];
  return n;
}

// Product of (2 n_i - 1)!! over the components: the Cartesian function x^n
// of a shell has the normalization 1/sqrt of it, up to a factor of the
// shell.
double dfprod(const Pow& n) {
  double p = 1.0;
  for (int v : n)
    for (int k = 2 * v - 1; k > 1; k -= 2) p *= k;
  return p;
}

int find(const Shell& sh, const Pow& n) {
  for (std::size_t i = 0; i < sh.size(); ++i)
    if (powers(sh[i]) == n) return static_cast<int>(i);
  return -1;
}

// Logical arrays: value of function k at element e.
struct Logical {
  int nfun = 0, n = 0;
  std::vector<double> v;
  Logical(int nf, int ne) : nfun(nf), n(ne), v(static_cast<std::size_t>(nf * ne)) {}
  double& operator()(int k, int e) { return v[static_cast<std::size_t>(k * n + e)]; }
  double operator()(int k, int e) const { return v[static_cast<std::size_t>(k * n + e)]; }
};

// The three components of the contraction: for every function of the
// differentiated shell `dif` (density functions doff.. of den) and every
// component c, the raised function (factor sqrt(P(n+c)/P(n)) / sqrt(2L+1))
// and the lowered one (n_c sqrt(P(n-c)/P(n)) sqrt(2L-1)) where the
// derivative shell `der` has it. single: the block layouts' single-precision
// roots of 0.2 and 0.6 in place of 1/sqrt5 and sqrt(3/5). mag: the sum of
// the magnitudes of the terms, for the rounding tolerance.
struct Ref {
  std::array<double, 3> g{0, 0, 0};
  double mag = 0.0;
};

Ref reference(const Shell& der, const Shell& dif, const Logical& ints, const Logical& den, int doff, bool single) {
  Ref r;
  const auto dot = [&](int k, int m, double& mag) {
    double s = 0.0;
    for (int e = 0; e < den.n; ++e) {
      s += den(k + doff, e) * ints(m, e);
      mag += std::fabs(den(k + doff, e) * ints(m, e));
    }
    return s;
  };
  const auto adjust = [&](double f) {
    if (!single) return f;
    if (std::fabs(f - 1.0 / std::sqrt(5.0)) < 1e-12) return std::sqrt(double(0.2f));
    if (std::fabs(f - std::sqrt(0.6)) < 1e-12) return std::sqrt(double(0.6f));
    return f;
  };
  for (std::size_t k = 0; k < dif.size(); ++k) {
    const Pow n = powers(dif[k]);
    const int l = n[0] + n[1] + n[2];
    for (int c = 0; c < 3; ++c) {
      Pow up = n;
      ++up[static_cast<std::size_t>(c)];
      const int mu = find(der, up);
      if (mu >= 0) {
        const double f = adjust(std::sqrt(dfprod(up) / dfprod(n)) / std::sqrt(2.0 * l + 1.0));
        double m = 0.0;
        r.g[static_cast<std::size_t>(c)] += f * dot(int(k), mu, m);
        r.mag += std::fabs(f) * m;
      }
      if (n[static_cast<std::size_t>(c)] > 0) {
        Pow dn = n;
        --dn[static_cast<std::size_t>(c)];
        const int md = find(der, dn);
        if (md >= 0) {
          const double f = n[static_cast<std::size_t>(c)] * std::sqrt(dfprod(dn) / dfprod(n)) * std::sqrt(2.0 * l - 1.0);
          double m = 0.0;
          r.g[static_cast<std::size_t>(c)] += f * dot(int(k), md, m);
          r.mag += std::fabs(f) * m;
        }
      }
    }
  }
  return r;
}

Logical random_logical(int nfun, int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Logical a(nfun, n);
  for (double& x : a.v) x = u(rng);
  return a;
}

std::vector<double> junk(std::size_t size, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(50.0, 90.0);  // far from the data: a stray read shows
  std::vector<double> v(size);
  for (double& x : v) x = u(rng);
  return v;
}

enum class Lay { Block, Prod, Elem, Trans };
const char* lay_name(Lay l) {
  switch (l) {
    case Lay::Block: return "block";
    case Lay::Prod: return "product";
    case Lay::Elem: return "element";
    case Lay::Trans: return "transposed";
  }
  return "";
}

// Packs the logical arrays in a layout and runs its dispatcher on g. For the
// product layout den is split as a(k, e) w(e) (w drawn here), and the
// logical density is replaced by the product actually passed.
void run_layout(Lay lay, int iat, int lnew, int lold, Logical& ints, Logical& den, GradArray& g, std::mt19937& rng,
                std::vector<double>* ints_out = nullptr) {
  const int n = ints.n;
  std::vector<double> ia, da;
  switch (lay) {
    case Lay::Block:
    case Lay::Prod: {
      // The weights first, so that equal seeds give equal weights for any
      // pair of shell types.
      std::uniform_real_distribution<double> u(0.5, 1.5);
      std::vector<double> w(static_cast<std::size_t>(n));
      if (lay == Lay::Prod)
        for (double& x : w) x = u(rng);
      ia = junk(static_cast<std::size_t>(128 * lnew), rng);
      da = junk(static_cast<std::size_t>(128 * lold), rng);
      for (int k = 0; k < lnew; ++k)
        for (int e = 0; e < n; ++e) ia[static_cast<std::size_t>(k * 128 + e)] = ints(k, e);
      if (lay == Lay::Block) {
        for (int k = 0; k < lold; ++k)
          for (int e = 0; e < n; ++e) da[static_cast<std::size_t>(k * 128 + e)] = den(k, e);
        GASSBL(iat, lnew, lold, n, ia.data(), da.data(), g);
      } else {
        for (int k = 0; k < lold; ++k)
          for (int e = 0; e < n; ++e) {
            da[static_cast<std::size_t>(k * 128 + e)] = den(k, e);
            den(k, e) = den(k, e) * w[static_cast<std::size_t>(e)];
          }
        GASSBLJ(iat, lnew, lold, n, ia.data(), da.data(), w.data(), g);
      }
      break;
    }
    case Lay::Elem: {
      ia.resize(static_cast<std::size_t>(n * lnew));
      da.resize(static_cast<std::size_t>(n * lold));
      for (int e = 0; e < n; ++e) {
        for (int k = 0; k < lnew; ++k) ia[static_cast<std::size_t>(e * lnew + k)] = ints(k, e);
        for (int k = 0; k < lold; ++k) da[static_cast<std::size_t>(e * lold + k)] = den(k, e);
      }
      GASSEMJ(iat, lnew, lold, n, ia.data(), g, da.data());
      break;
    }
    case Lay::Trans: {
      ia = ints.v;
      da = den.v;
      GASSEMJT(iat, lnew, lold, n, ia.data(), g, da.data());
      break;
    }
  }
  if (ints_out) *ints_out = ia;
}

struct Row {
  int lold, lnew;
  const Shell* der;  // derivative shell the member reads
  const Shell* dif;  // differentiated shell the member reads
  int doff;          // first density function it reads (the p part of sp: 1)
};

// The choice table, with the "any" and "other" columns represented by
// several shell types.
const Row kRows[] = {
    {1, 3, &kP, &kS, 0},   {1, 6, &kP, &kS, 0},  // lold 1, any lnew: p from s
    {3, 1, &kS, &kP, 0},   {3, 6, &kDs, &kP, 0},  {3, 10, &kDs, &kP, 0},
    {4, 1, &kS, &kP, 1},   {4, 3, &kP, &kS, 0},   {4, 4, &kSP, &kSP, 0},
    {4, 6, &kDs, &kP, 1},  {4, 10, &kDs, &kP, 1}, {6, 3, &kP, &kDs, 0},
    {6, 10, &kFs, &kDs, 0},
};

class GassTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
  }
};

GradArray seeded_gradient(std::mt19937& rng) {
  GradArray g{};
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int a = 1; a <= 200; ++a)
    for (int c = 1; c <= 3; ++c) g(a, c) = u(rng);
  return g;
}

// Every row of the table in every layout, at a small element count and at
// the block stride; only row iat changes, by the evaluated terms.
TEST_F(GassTest, EveryLayoutMatchesTheDerivativeTermsForEveryChoice) {
  std::mt19937 rng(20240611);
  for (const Row& row : kRows) {
    for (int n : {1, 7, 128}) {
      const Logical ints0 = random_logical(row.lnew, n, rng);
      const Logical den0 = random_logical(row.lold, n, rng);
      for (Lay lay : {Lay::Block, Lay::Prod, Lay::Elem, Lay::Trans}) {
        SCOPED_TRACE(std::string(lay_name(lay)) + " lold " + std::to_string(row.lold) + " lnew " +
                     std::to_string(row.lnew) + " n " + std::to_string(n));
        Logical ints = ints0, den = den0;
        GradArray g = seeded_gradient(rng);
        const GradArray g0 = g;
        const int iat = 37;
        run_layout(lay, iat, row.lnew, row.lold, ints, den, g, rng);
        const bool single = lay == Lay::Block || lay == Lay::Prod;
        const Ref r = reference(*row.der, *row.dif, ints0, den, row.doff, single);
        for (int c = 1; c <= 3; ++c)
          EXPECT_NEAR(g(iat, c) - g0(iat, c), r.g[static_cast<std::size_t>(c - 1)], 1e-13 * (1.0 + r.mag)) << c;
        for (int a : {1, 36, 38, 200})
          for (int c = 1; c <= 3; ++c) EXPECT_EQ(g(a, c), g0(a, c));
      }
    }
  }
}

// The s and p parts of an sp density: lold 4 with lnew
// 1 gives exactly the sums of lold 3 on the p part, lold 4 with lnew 3 those
// of lold 1 on the s part, in every layout.
TEST_F(GassTest, SpDensityPartsEqualThePlainShells) {
  std::mt19937 rng(7);
  const int n = 11;
  struct Part { int lnew_sp, lold_plain, lnew_plain, first, count; };
  const Part parts[] = {{1, 3, 1, 1, 3}, {3, 1, 3, 0, 1}, {6, 3, 6, 1, 3}};
  for (const Part& pt : parts) {
    const Logical ints0 = random_logical(std::max(pt.lnew_sp, 3), n, rng);
    const Logical sp4 = random_logical(4, n, rng);
    Logical plain(pt.count, n);
    for (int k = 0; k < pt.count; ++k)
      for (int e = 0; e < n; ++e) plain(k, e) = sp4(pt.first + k, e);
    for (Lay lay : {Lay::Block, Lay::Prod, Lay::Elem, Lay::Trans}) {
      SCOPED_TRACE(std::string(lay_name(lay)) + " lnew " + std::to_string(pt.lnew_sp));
      GradArray g1{}, g2{};
      Logical i1 = ints0, i2 = ints0, d1 = sp4, d2 = plain;
      std::mt19937 r1(99), r2(99);  // the same weights for the product layout
      run_layout(lay, 5, pt.lnew_sp, 4, i1, d1, g1, r1);
      run_layout(lay, 5, pt.lnew_plain, pt.lold_plain, i2, d2, g2, r2);
      for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(g1(5, c), g2(5, c)) << c;
        EXPECT_NE(g1(5, c), 0.0);
      }
    }
  }
}

// The element and transposed d-from-p and f-from-d members scale the
// caller's integrals: the off-diagonal d integrals by 1/sqrt3; xyy..yyz by
// 1/sqrt5 and xyz by 1/sqrt15. A second call on the same array sums the
// scaled integrals.
TEST_F(GassTest, ElementDFromPAndFFromDScaleTheirIntegrals) {
  std::mt19937 rng(3);
  const int n = 9;
  struct Case { int lnew, lold; std::vector<double> factor; };
  const double r3 = 1.0 / std::sqrt(3.0), r5 = 1.0 / std::sqrt(5.0), r15 = 1.0 / std::sqrt(15.0);
  const Case cases[] = {{6, 3, {1, 1, 1, r3, r3, r3}}, {10, 6, {1, 1, 1, r5, r5, r5, r5, r5, r5, r15}}};
  for (const Case& cs : cases)
    for (Lay lay : {Lay::Elem, Lay::Trans}) {
      SCOPED_TRACE(std::string(lay_name(lay)) + " lnew " + std::to_string(cs.lnew));
      const Logical ints0 = random_logical(cs.lnew, n, rng);
      const Logical den0 = random_logical(cs.lold, n, rng);
      std::vector<double> ia, da;
      if (lay == Lay::Elem) {
        for (int e = 0; e < n; ++e) {
          for (int k = 0; k < cs.lnew; ++k) ia.push_back(ints0(k, e));
          for (int k = 0; k < cs.lold; ++k) da.push_back(den0(k, e));
        }
      } else {
        ia = ints0.v;
        da = den0.v;
      }
      const auto call = [&](GradArray& g) {
        if (lay == Lay::Elem) GASSEMJ(2, cs.lnew, cs.lold, n, ia.data(), g, da.data());
        else GASSEMJT(2, cs.lnew, cs.lold, n, ia.data(), g, da.data());
      };
      GradArray g1{}, g2{};
      call(g1);
      // The array now holds the scaled integrals.
      Logical scaled = ints0;
      for (int k = 0; k < cs.lnew; ++k)
        for (int e = 0; e < n; ++e) {
          scaled(k, e) *= cs.factor[static_cast<std::size_t>(k)];
          const double got = lay == Lay::Elem ? ia[static_cast<std::size_t>(e * cs.lnew + k)]
                                              : ia[static_cast<std::size_t>(k * n + e)];
          EXPECT_NEAR(got, scaled(k, e), 1e-15 * std::fabs(scaled(k, e))) << k << " " << e;
        }
      call(g2);
      // The second sums differ from the first and are those of the scaled
      // integrals.
      const Ref r = reference(cs.lold == 3 ? kDs : kFs, cs.lold == 3 ? kP : kDs, scaled, den0, 0, false);
      for (int c = 1; c <= 3; ++c) {
        EXPECT_GT(std::fabs(g2(2, c) - g1(2, c)), 1e-3 * (1.0 + std::fabs(g1(2, c)))) << c;
        EXPECT_NEAR(g2(2, c), r.g[static_cast<std::size_t>(c - 1)], 1e-13 * (1.0 + r.mag)) << c;
      }
    }
}

// The block and product layouts leave the integrals alone: a second call
// adds the same sums again.
TEST_F(GassTest, BlockLayoutsRepeatTheirSums) {
  std::mt19937 rng(5);
  for (Lay lay : {Lay::Block, Lay::Prod})
    for (const Row& row : {Row{3, 6, &kDs, &kP, 0}, Row{6, 10, &kFs, &kDs, 0}}) {
      Logical ints = random_logical(row.lnew, 20, rng), den = random_logical(row.lold, 20, rng);
      std::vector<double> before, after;
      GradArray g1{}, g2{};
      std::mt19937 r1(1), r2(1);
      Logical d1 = den, d2 = den;
      run_layout(lay, 1, row.lnew, row.lold, ints, d1, g1, r1, &before);
      run_layout(lay, 1, row.lnew, row.lold, ints, d2, g2, r2, &after);
      EXPECT_EQ(before, after);
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(g1(1, c), g2(1, c));
    }
}

// ---------------------------------------------------------------------------
// GASSEM over a block table: atom 2 has the blocks s, sp, p, d of its own
// functions (1 to 4) and nine derivative blocks (5 to 13) whose partners are
// those; atom 1 comes first, so both function offsets are nonzero.

struct Block { int l, partner, first; };

class GassemTest : public GassTest {
 protected:
  void SetUp() override {
    GassTest::SetUp();
    bfblk = bfblk_blk{};
    atfunc = atfunc_blk{};
    shcnt = shcnt_blk{};
    basdim = basdim_blk{};
    atfunc.nast(0) = 0;
    atfunc.nast(1) = 4;  // atom 1: four functions of its own
    atfunc.nast1(0) = 0;
    atfunc.nast1(1) = 7;  // and seven derivative functions
    const Block own[] = {{1, 0, 5}, {4, 0, 6}, {3, 0, 10}, {6, 0, 13}};
    const Block drv[] = {{3, 1, 8},  {1, 2, 11}, {3, 2, 12}, {6, 2, 15}, {4, 2, 21},
                         {1, 3, 25}, {6, 3, 26}, {3, 4, 32}, {10, 4, 35}};
    int k = 0;
    for (const Block& b : own) set_block(++k, b);
    bfblk.nsbl1(2) = k;
    for (const Block& b : drv) set_block(++k, b);
    bfblk.nsbl2(2) = k;
    shcnt.mxnaf = 16;  // density element stride: 14 functions of atom 2
    shcnt.nshc2 = 40;  // integral element stride: 37 derivative functions
    basdim.nfb = 6;
  }
  void set_block(int k, const Block& b) {
    bfblk.nblkf(2, k) = b.l;
    bfblk.mama(2, k) = b.partner;
    bfblk.ifstrt(2, k) = b.first;
  }
};

TEST_F(GassemTest, WalksTheDerivativeBlocksOfTheAtom) {
  std::mt19937 rng(11);
  const int n = basdim.nfb;
  std::vector<double> ints = junk(static_cast<std::size_t>(n * 40), rng);
  std::vector<double> den = junk(static_cast<std::size_t>(n * 16), rng);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int e = 0; e < n; ++e) {
    for (int f = 0; f < 37; ++f) ints[static_cast<std::size_t>(e * 40 + f)] = u(rng);
    for (int f = 0; f < 14; ++f) den[static_cast<std::size_t>(e * 16 + f)] = u(rng);
  }
  // Expected: each derivative block with its partner, read from the arrays
  // by the atom-relative positions (integrals after 7, density after 4).
  struct Expect { int block; const Shell* der; const Shell* dif; int doff; };
  const Expect want[] = {{5, &kP, &kS, 0},  {6, &kS, &kP, 1},   {7, &kP, &kS, 0},
                         {8, &kDs, &kP, 1}, {9, &kSP, &kSP, 0}, {10, &kS, &kP, 0},
                         {11, &kDs, &kP, 0}, {12, &kP, &kDs, 0}, {13, &kFs, &kDs, 0}};
  Ref total;
  for (const Expect& w : want) {
    const int f = bfblk.ifstrt(2, w.block) - 7 - 1;
    const int p = bfblk.mama(2, w.block);
    const int fp = bfblk.ifstrt(2, p) - 4 - 1;
    Logical il(static_cast<int>(w.der->size()), n), dl(bfblk.nblkf(2, p), n);
    for (int e = 0; e < n; ++e) {
      for (int m = 0; m < il.nfun; ++m) il(m, e) = ints[static_cast<std::size_t>(e * 40 + f + m)];
      for (int m = 0; m < dl.nfun; ++m) dl(m, e) = den[static_cast<std::size_t>(e * 16 + fp + m)];
    }
    const Ref r = reference(*w.der, *w.dif, il, dl, w.doff, false);
    for (int c = 0; c < 3; ++c) total.g[static_cast<std::size_t>(c)] += r.g[static_cast<std::size_t>(c)];
    total.mag += r.mag;
  }
  GradArray g = seeded_gradient(rng);
  const GradArray g0 = g;
  GASSEM(2, ints.data(), g, den.data());
  for (int c = 1; c <= 3; ++c)
    EXPECT_NEAR(g(2, c) - g0(2, c), total.g[static_cast<std::size_t>(c - 1)], 1e-13 * (1.0 + total.mag)) << c;
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(g(1, c), g0(1, c));
    EXPECT_EQ(g(3, c), g0(3, c));
  }
}

TEST_F(GassemTest, AnAtomWithoutDerivativeBlocksAddsNothing) {
  std::vector<double> ints(10, 1.0), den(10, 1.0);
  GradArray g{};
  GASSEM(1, ints.data(), g, den.data());
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(g(1, c), 0.0);
}

TEST_F(GassemTest, RefusesABadBlock) {
  std::vector<double> ints(400, 0.0), den(400, 0.0);
  GradArray g{};
  struct Case { int block, l, partner; Lines msg; };
  const Case cases[] = {
      {7, 2, 2, {"  bad block in gassem            2           7           2           4"}},
      {9, 15, 3, {"  bad block in gassem            2           9          15           3"}},
      // A partner outside the block table.
      {6, 1, 0, {"  bad block in gassem            2           6           1           0"}},
      {6, 1, 37, {"  bad block in gassem            2           6           1           0"}},
  };
  for (const Case& cs : cases) {
    const Lines msg = dir_.fatal_message([&] {
      bfblk.nblkf(2, cs.block) = cs.l;
      bfblk.mama(2, cs.block) = cs.partner;
      GASSEM(2, ints.data(), g, den.data());
    });
    EXPECT_EQ(msg, cs.msg);
  }
}


// ---------------------------------------------------------------------------
// Refusals of the dispatchers

TEST_F(GassTest, DispatchersRefuseUnknownShellPairsAndLongContractions) {
  std::vector<double> ints(128 * 10, 0.0), den(128 * 10, 0.0), w(128, 1.0);
  struct Case { int lnew, lold, n, iat; };
  const Case cases[] = {{3, 2, 5, 1}, {1, 10, 5, 4}, {6, 0, 1, 3}, {1, 5, 129, 2}, {3, 1, 5, 0}, {3, 1, 5, 201}};
  for (const Case& cs : cases) {
    char tail4[64], tail3[64];
    std::snprintf(tail4, sizeof tail4, "%12d%12d%12d%12d", cs.iat, cs.lnew, cs.lold, cs.n);
    std::snprintf(tail3, sizeof tail3, "%12d%12d%12d", cs.iat, cs.lnew, cs.lold);
    GradArray g{};
    EXPECT_EQ(dir_.fatal_message([&] { GASSBL(cs.iat, cs.lnew, cs.lold, cs.n, ints.data(), den.data(), g); }),
              Lines{std::string("  bad input to gassbl: ") + tail4});
    EXPECT_EQ(dir_.fatal_message(
                  [&] { GASSBLJ(cs.iat, cs.lnew, cs.lold, cs.n, ints.data(), den.data(), w.data(), g); }),
              Lines{std::string("  bad input to gassblj: ") + tail4});
    EXPECT_EQ(dir_.fatal_message([&] { GASSEMJ(cs.iat, cs.lnew, cs.lold, cs.n, ints.data(), g, den.data()); }),
              Lines{std::string("  bad input to gassemj: ") + tail3});
    EXPECT_EQ(dir_.fatal_message([&] { GASSEMJT(cs.iat, cs.lnew, cs.lold, cs.n, ints.data(), g, den.data()); }),
              Lines{std::string("  bad input to gassemj: ") + tail3});
  }
}

// Called directly, a member names its own shell pair.
TEST_F(GassTest, MembersRefuseLongContractions) {
  std::vector<double> ints(128 * 10, 0.0), den(128 * 10, 0.0), w(128, 1.0);
  GradArray g{};
  EXPECT_EQ(dir_.fatal_message([&] { FFROMD(3, 129, ints.data(), den.data(), g); }),
            Lines{"  bad input to gassbl:            3          10           6         129"});
  EXPECT_EQ(dir_.fatal_message([&] { SFROMPJ(3, 200, ints.data(), den.data(), w.data(), g); }),
            Lines{"  bad input to gassblj:            3           1           3         200"});
}

// Only the block layouts are bounded by the stride: a valid pair with 129
// elements fails there and nowhere else.
TEST_F(GassTest, OnlyTheBlockLayoutsRefuseMoreThan128Elements) {
  std::vector<double> ints(129 * 10, 0.0), den(129 * 10, 0.0), w(129, 1.0);
  GradArray g{};
  EXPECT_EQ(dir_.fatal_message([&] { GASSBL(2, 3, 1, 129, ints.data(), den.data(), g); }),
            Lines{"  bad input to gassbl:            2           3           1         129"});
  EXPECT_EQ(dir_.fatal_message([&] { GASSBLJ(2, 3, 1, 129, ints.data(), den.data(), w.data(), g); }),
            Lines{"  bad input to gassblj:            2           3           1         129"});
  GASSEMJ(2, 3, 1, 129, ints.data(), g, den.data());
  GASSEMJT(2, 3, 1, 129, ints.data(), g, den.data());
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(g(2, c), 0.0);
}

// The element layouts agree with each other far beyond the block stride.
TEST_F(GassTest, ElementLayoutsAgreeForLongContractions) {
  std::mt19937 rng(77);
  for (const Row& row : kRows) {
    const int n = 300;
    const Logical ints0 = random_logical(row.lnew, n, rng);
    const Logical den0 = random_logical(row.lold, n, rng);
    GradArray ge{}, gt{};
    Logical i1 = ints0, d1 = den0, i2 = ints0, d2 = den0;
    run_layout(Lay::Elem, 5, row.lnew, row.lold, i1, d1, ge, rng);
    run_layout(Lay::Trans, 5, row.lnew, row.lold, i2, d2, gt, rng);
    const Ref r = reference(*row.der, *row.dif, ints0, den0, row.doff, false);
    for (int c = 1; c <= 3; ++c) {
      EXPECT_NEAR(ge(5, c), r.g[static_cast<std::size_t>(c - 1)], 1e-12 * (1.0 + r.mag));
      EXPECT_NEAR(gt(5, c), r.g[static_cast<std::size_t>(c - 1)], 1e-12 * (1.0 + r.mag));
    }
  }
}

// ---------------------------------------------------------------------------
// Force table

TEST_F(GassTest, DeroutPrintsMinusTheGradientWithTotals) {
  molsize.natom = 3;
  atlabel.atlab(1) = "C1";
  atlabel.atlab(2) = "H12";
  atlabel.atlab(3) = "O3";
  GradArray g{};
  g(1, 1) = 1.25;
  g(1, 2) = -0.5;
  g(1, 3) = 0.0;
  g(2, 1) = -1.0e-3;
  g(2, 2) = 123456.75;
  g(2, 3) = -9.9999995;
  g(3, 1) = 2.5e-7;
  g(3, 2) = -0.375;
  g(3, 3) = 4.0;
  g(4, 1) = 99.0;  // beyond natom: not printed, not summed
  DEROUT("final gradient and more", g, 14);
  const Lines want = {
      "  ",
      "  forces (hartrees/bohr) : final gradient",
      "  ",
      " atom  label          x              y              z",
      " ----  -----   -------------  -------------  -------------",
      "   1    C1     -1.250000E+00   5.000000E-01  -0.000000E+00",
      "   2    H12     1.000000E-03  -1.234568E+05   9.999999E+00",
      "   3    O3     -2.500000E-07   3.750000E-01  -4.000000E+00",
      " -----------   -------------  -------------  -------------",
      "    total      -1.249000E+00  -1.234559E+05   5.999999E+00",
      "  ",
  };
  EXPECT_EQ(dir_.lines(), want);
}

// The totals line is the sum of the printed forces, to their printed
// precision, for a larger seeded molecule.
TEST_F(GassTest, DeroutTotalsAreTheSumsOfTheForces) {
  std::mt19937 rng(17);
  molsize.natom = 12;
  GradArray g = seeded_gradient(rng);
  for (int a = 1; a <= 12; ++a) {
    char lab[8];
    std::snprintf(lab, sizeof lab, "X%d", a);
    atlabel.atlab(a) = lab;
  }
  DEROUT("g", g, 1);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out[1], "  forces (hartrees/bohr) : g");
  std::array<double, 3> sum{0, 0, 0};
  for (int a = 1; a <= 12; ++a) {
    const std::string& line = out[static_cast<std::size_t>(4 + a)];
    ASSERT_EQ(line.size(), 58u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 4)), a);
    for (int c = 0; c < 3; ++c) {
      const double f = std::stod(line.substr(static_cast<std::size_t>(13 + 15 * c), 15));
      EXPECT_NEAR(f, -g(a, c + 1), 6e-7 * std::fabs(g(a, c + 1))) << line;
      sum[static_cast<std::size_t>(c)] += f;
    }
  }
  const std::string& tot = out[18];
  ASSERT_EQ(tot.substr(0, 13), "    total    ");
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(std::stod(tot.substr(static_cast<std::size_t>(13 + 15 * c), 15)), sum[static_cast<std::size_t>(c)],
                1e-5 * (1.0 + std::fabs(sum[static_cast<std::size_t>(c)])));
}

}  // namespace
