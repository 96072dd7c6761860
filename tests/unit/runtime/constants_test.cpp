// Program constants: conversion factors held as widened single-precision
// values, the mathematical tables against closed forms, the component
// tables and labels, the radius tables, the banner and the limits listing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// The single-precision value of a decimal constant, widened: the value a
// 32-bit REAL literal has.
double single(float f) { return static_cast<double>(f); }

// Multiplies and divides in turn, and the order matters: after step i the product is the binomial
// of n-k+i over i, so each division is exact in integers. For n = 8, k = 4 it runs 5, 15, 35, 70.
// With k = 0 the loop does not run and the result is 1.
long long binom(int n, int k) {
  long long r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

class Constants : public ::testing::Test {
 protected:
  // GoogleTest runs this once, before the first test of the suite, so the TEST_F(Constants, ...)
  // cases share one set of tables and must leave them as they found them. The plain TEST cases do
  // not get this call and run what they need themselves.
  static void SetUpTestSuite() { PREPL(); }
};

// ---------------------------------------------------------------------------
// Conversion factors

TEST(Factors, BohrRadiusByNewcon) {
  // The bohr column is double but its initialisers are float literals, so each holds the widened
  // single-precision value and can be compared exactly. Only 0 and -1 select values of their own;
  // 1, 5 and -7 give the same one.
  struct Case { int newcon; double bohr; };
  const Case cases[] = {
      {0, 0.52917707f}, {-1, 0.5291771f}, {1, 0.52917725f}, {5, 0.52917725f}, {-7, 0.52917725f}};
  for (const Case& c : cases) {
    convfac.newcon = c.newcon;
    FACTORS();
    EXPECT_EQ(convfac.bohr, c.bohr) << "newcon " << c.newcon;
    EXPECT_EQ(convfac.newcon, c.newcon);
  }
  // Spells out the widened value of 0.52917725f digit by digit, so a double literal 0.52917725
  // would fail here. It also leaves newcon at 1.
  convfac.newcon = 1;
  FACTORS();
  EXPECT_EQ(convfac.bohr, 0.5291772484779358);
}

TEST(Factors, WidenedSinglePrecisionValues) {
  convfac.newcon = 1;
  FACTORS();
  EXPECT_EQ(convfac.hkcal, 627.509521484375);
  EXPECT_EQ(convfac.debye, single(2.541765f));
  EXPECT_EQ(convfac.hkelv, single(3.16683e-6f));
  EXPECT_EQ(unitfac.amukg, single(1.66054e-27f));
  EXPECT_EQ(unitfac.avogad, single(6.0221367e23f));
  // Floats of this size lie 32 apart, so 299792458 becomes 299792448 when held in single
  // precision.
  EXPECT_EQ(unitfac.clight, 299792448.0);
  EXPECT_EQ(unitfac.finest, 0.007297352761020716);
  EXPECT_EQ(unitfac.hjoule, single(4.3597482e-18f));
  EXPECT_EQ(unitfac.planck, single(6.6260755e-34f));
}

// ---------------------------------------------------------------------------
// Mathematical constants and the binomial table

TEST_F(Constants, DoubleFactorialsAndConstants) {
  double df = 1.0;
  EXPECT_EQ(mathcon.dfac(0), 1.0);
  for (int k = 1; k <= 16; ++k) {
    // Repeats the product 1, 1, 3, 15, ... so that dfac(k) is (2k-1)!!, with dfac(0) = 1. Equality
    // holds up to k = 16: every product through 29!! fits a double exactly, and 31!! is a single
    // rounding of an exact product.
    df *= 2 * k - 1;
    EXPECT_EQ(mathcon.dfac(k), df) << k;
  }
  EXPECT_EQ(mathcon.dfac(3), 15.0);
  EXPECT_EQ(mathcon.pi, M_PI);
  EXPECT_EQ(mathcon.sqpi, std::sqrt(M_PI));
  EXPECT_EQ(mathcon.sqpi2, std::sqrt(M_PI) / 2);
  EXPECT_EQ(mathcon.twopi, 2 * M_PI);
  EXPECT_EQ(mathcon.sqrt3, std::sqrt(3.0));
  // Pi to the power 3/2. The tolerance admits a difference of one unit in the last place, about
  // 8.9e-16 for a value between 4 and 8.
  EXPECT_NEAR(mathcon.pi32, 5.568327996831708, 1e-15);
  // The last entry breaks the run: it is 15, not 6.
  const double small[6] = {1, 2, 3, 4, 5, 15};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(mathtab.fsmall(i), small[i - 1]);
}

TEST_F(Constants, BinomialTable) {
  for (int i = 1; i <= 10; ++i) {
    for (int j = 1; j <= 10; ++j) {
      const int n = i - 1, k = j - 1;
      // Both indices are shifted by one, so binom(i, j) is i-1 over j-1. Rows up to n = 8 are real
      // binomials for k <= n; the rest of the 10 x 10 table must hold 1.0, including the whole row
      // for n = 9. So (3,5), which is 2 over 4, gives 1, and (9,5), which is 8 over 4, gives 70.
      const double want = (n <= 8 && k <= n) ? double(binom(n, k)) : 1.0;
      EXPECT_EQ(mathtab.binom(i, j), want) << "B(" << i << "," << j << ")";
    }
  }
  EXPECT_EQ(mathtab.binom(3, 5), 1.0);
  EXPECT_EQ(mathtab.binom(9, 5), 70.0);
}

// ---------------------------------------------------------------------------
// Cartesian component tables

std::string exps(int m, int L) {
  // The tables hold each exponent plus one, and L is l plus one, so the loops start at 1 and stop
  // before the entry. Entries (2, 2, 1) become "xy". When no letter is added, as for the s
  // function, the text is "1".
  std::string s;
  for (int r = 1; r < shtab.lx(m, L); ++r) s += 'x';
  for (int r = 1; r < shtab.ly(m, L); ++r) s += 'y';
  for (int r = 1; r < shtab.lz(m, L); ++r) s += 'z';
  return s.empty() ? "1" : s;
}

TEST_F(Constants, ComponentOrders) {
  const std::vector<std::string> p = {"x", "y", "z"};
  const std::vector<std::string> d = {"xx", "yy", "zz", "xy", "xz", "yz"};
  // The f order follows no simple rule: xyy stands before xxy, but xxz before xzz. Code that
  // indexes components by position depends on exactly this order.
  const std::vector<std::string> f = {"xxx", "yyy", "zzz", "xyy", "xxy", "xxz", "xzz", "yzz", "yyz", "xyz"};
  // From l = 4 on the order runs from pure z to pure x, unlike the lower shells, which begin with
  // the pure powers x, y, z. Only the first six of the 15 g components are listed; the last is
  // checked separately.
  const std::vector<std::string> g6 = {"zzzz", "yzzz", "yyzz", "yyyz", "yyyy", "xzzz"};
  EXPECT_EQ(exps(1, 1), "1");
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(exps(m, 2), p[m - 1]);
  for (int m = 1; m <= 6; ++m) EXPECT_EQ(exps(m, 3), d[m - 1]);
  for (int m = 1; m <= 10; ++m) EXPECT_EQ(exps(m, 4), f[m - 1]);
  for (int m = 1; m <= 6; ++m) EXPECT_EQ(exps(m, 5), g6[m - 1]);
  EXPECT_EQ(exps(15, 5), "xxxx");
  // l = 0..3: entries up to 10 hold exponent 0; beyond n(l) otherwise 0.
  for (int L = 1; L <= 4; ++L) {
    // For L = 4 this is already 10, so the padding loop below does nothing and only the zero at
    // entry 11 is checked.
    const int nl = L * (L + 1) / 2;
    for (int m = nl + 1; m <= 10; ++m) {
      EXPECT_EQ(shtab.lx(m, L), 1);
      EXPECT_EQ(shtab.lz(m, L), 1);
    }
    EXPECT_EQ(shtab.lx(11, L), 0);
  }
  // Every l from 4 to 16 lists each exponent triple exactly once.
  for (int l = 4; l <= 16; ++l) {
    const int nl = (l + 1) * (l + 2) / 2;
    // One counter for each (ex, ey) pair, at ex * (l + 1) + ey. The z exponent needs no index of
    // its own, because the assertion on the sum fixes it as l - ex - ey.
    std::vector<int> seen((l + 1) * (l + 1), 0);
    for (int m = 1; m <= nl; ++m) {
      const int ex = shtab.lx(m, l + 1) - 1, ey = shtab.ly(m, l + 1) - 1, ez = shtab.lz(m, l + 1) - 1;
      ASSERT_EQ(ex + ey + ez, l);
      ++seen[ex * (l + 1) + ey];
    }
    for (int ex = 0; ex <= l; ++ex)
      for (int ey = 0; ey <= l - ex; ++ey) EXPECT_EQ(seen[ex * (l + 1) + ey], 1);
    // Only l = 16 reaches 17 * 18 / 2 = 153 components, and there the look at the following entry
    // is left out.
    if (nl < 153) {
      EXPECT_EQ(shtab.lx(nl + 1, l + 1), 0);
    }
  }
}

TEST_F(Constants, CountsAndCountToAngularMomentum) {
  for (int L = 1; L <= 30; ++L) EXPECT_EQ(shtab.ncart(L), L * (L + 1) / 2);
  // ncum(L) is the running total of ncart up to L, or L(L+1)(L+2)/6: 1 + 3 = 4 at L = 2, 165 at L
  // = 9 and 4960 at L = 30. ncum(0) = 0 lets it serve as the offset of the first block.
  EXPECT_EQ(shtab.ncum(0), 0);
  EXPECT_EQ(shtab.ncum(1), 1);
  EXPECT_EQ(shtab.ncum(2), 4);
  EXPECT_EQ(shtab.ncum(9), 165);
  EXPECT_EQ(shtab.ncum(30), 4960);
  struct Case { int count, value; };
  // A component count maps to l + 1, so 10 gives 4 and 153 gives 17. The count 4 is the exception:
  // it is no n(l), yet it maps to 1. Counts such as 2, 5 and 152 give 0.
  const Case cases[] = {{1, 1}, {4, 1}, {3, 2}, {6, 3}, {10, 4}, {153, 17}, {2, 0}, {5, 0}, {152, 0}};
  for (const Case& c : cases) EXPECT_EQ(shconst.lofn(c.count), c.value) << c.count;
}

TEST_F(Constants, NormalisationFactors) {
  // sqrt(DF(l) / (DF(ex) DF(ey) DF(ez))) with DF(k) = (2k-1)!!.
  auto df = [](int k) { double r = 1; for (int i = 1; i <= k; ++i) r *= 2 * i - 1; return r; };
  for (int L = 1; L <= 17; ++L) {
    const int l = L - 1, nl = L * (L + 1) / 2;
    for (int m = 1; m <= nl; ++m) {
      const int ex = shtab.lx(m, L) - 1, ey = shtab.ly(m, L) - 1, ez = shtab.lz(m, L) - 1;
      // The tolerance is relative to the factor itself, so it stays equally strict for large and
      // small factors.
      EXPECT_NEAR(shtab.rmfac(m, L), std::sqrt(df(l) / (df(ex) * df(ey) * df(ez))), 1e-12 * shtab.rmfac(m, L));
      // For a pure power the numerator and the one denominator factor that is not 1 are the same
      // number, so the factor must be exactly 1, without a tolerance.
      if (ex == l || ey == l || ez == l) {
        EXPECT_EQ(shtab.rmfac(m, L), 1.0);
      }
    }
  }
  EXPECT_EQ(shtab.rmfac(4, 3), std::sqrt(3.0));          // xy
  EXPECT_EQ(shtab.rmfac(1, 2), 1.0);                     // x
  // xxyy is (ex, ey, ez) = (2, 2, 0): sqrt(105 / 9).
  for (int m = 1; m <= 15; ++m) {
    // Looks the component up by its exponents instead of assuming its place in the g order; an
    // entry of 3 means exponent 2.
    if (shtab.lx(m, 5) == 3 && shtab.ly(m, 5) == 3) {
      EXPECT_DOUBLE_EQ(shtab.rmfac(m, 5), std::sqrt(105.0 / 9.0));
    }
  }
}

TEST_F(Constants, CombinedListAndIndexTable) {
  int pos = 0;
  for (int l = 0; l <= 8; ++l) {
    for (int m = 1; m <= (l + 1) * (l + 2) / 2; ++m) {
      ++pos;
      EXPECT_EQ(shconst.lpos(pos), l + 1);
      // iexpc gives the three exponents plus one for a place in the combined list, and ipos3 leads
      // back from them to the place. Place 5, for example, is xx, with entries (3, 1, 1), and
      // ipos3(3, 1, 1) is 5.
      const int ix = shaux.iexpc(pos, 1), iy = shaux.iexpc(pos, 2), iz = shaux.iexpc(pos, 3);
      EXPECT_EQ(ix, shtab.lx(m, l + 1));
      EXPECT_EQ(shaux.ipos3(ix, iy, iz), pos);
    }
  }
  EXPECT_EQ(pos, 165);
  // The loop above found 165 different places in ipos3. If exactly 165 entries are non-zero, no
  // other index triple points anywhere, so 0 marks a triple outside the list.
  int filled = 0;
  for (int v : shaux.ipos3) filled += v != 0;
  EXPECT_EQ(filled, 165);
}

TEST_F(Constants, SphericalDecompositionAndLabels) {
  // d block (positions 5..10): k = 2 with m = -2..2, then k = 0.
  const char* dlab[6] = {"D-2", "D-1", "D0", "D+1", "D+2", "S0"};
  // kpos holds k + 1: 3 for the five k = 2 entries and 1 for k = 0.
  const int dk[6] = {3, 3, 3, 3, 3, 1};
  // kmpos is k*k + k + m + 1, counted from 1 over all k and m: k = 2, m = -2 gives 5 and k = 0
  // gives 1. It repeats between blocks, unlike the position itself.
  const int dkm[6] = {5, 6, 7, 8, 9, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(shaux.sphlab(5 + i).view(), std::string(dlab[i]) + std::string(4 - std::strlen(dlab[i]), ' '));
    EXPECT_EQ(shconst.kpos(5 + i), dk[i]);
    EXPECT_EQ(shconst.kmpos(5 + i), dkm[i]);
  }
  EXPECT_EQ(shaux.sphlab(1).view(), "S0  ");
  EXPECT_EQ(shaux.sphlab(2).view(), "P-1 ");
  EXPECT_EQ(shaux.sphlab(4).view(), "P+1 ");
  EXPECT_EQ(shaux.sphlab(137).view(), "K+8 ");  // last entry of k = 8 in the l = 8 block
  EXPECT_EQ(shaux.sphlab(121).view(), "K-8 ");
}

TEST_F(Constants, CartesianLabels) {
  struct Case { int pos; const char* label; };
  // Up to l = 4 the label is the letters, right-justified in four places. From l = 5 it is the
  // shell letter and the x, y and z exponents as digits: H005 is z to the fifth at position 36,
  // and H500 is x to the fifth, 20 places later.
  const Case cases[] = {{1, "   S"}, {2, "   X"}, {4, "   Z"}, {5, "  XX"}, {8, "  XY"},
                        {11, " XXX"}, {14, " XYY"}, {20, " XYZ"}, {21, "ZZZZ"}, {22, "YZZZ"},
                        {35, "XXXX"}, {36, "H005"}, {56, "H500"}, {165, "K800"}, {121, "K008"}};
  for (const Case& c : cases) EXPECT_EQ(shaux.cartlab(c.pos).view(), c.label) << c.pos;
}

TEST_F(Constants, TextTables) {
  std::string letters, digs;
  for (int i = 1; i <= 9; ++i) letters += shlett.shlet(i).view();
  for (int i = 1; i <= 10; ++i) digs += digits.digit(i).view();
  EXPECT_EQ(letters, "SPDFGHIJK");
  EXPECT_EQ(digs, "0123456789");
  EXPECT_EQ(elemtab.elsymc(0).view(), "X ");
  EXPECT_EQ(elemtab.elsymc(2).view(), "He");
  EXPECT_EQ(elemtab.elsymc(103).view(), "Lw");
  EXPECT_EQ(elemtab.elsym(1).view(), "h ");
  EXPECT_EQ(elemtab.elsym(26).view(), "fe");
}

// A count beyond the field stops at the field's end: the bytes after it stay.
TEST(Radjstrg, CountBeyondTheFieldIsClamped) {
  struct Case { const char* field; int n; const char* out; };
  const Case cases[] = {{"AB", 4, "AB"}, {"A ", 4, " A"}, {"A ", 1000, " A"}, {"  ", 3, "  "}, {" B ", 9, "  B"}};
  for (const Case& c : cases) {
    const std::size_t len = std::strlen(c.field);
    // The five marks lie behind the field that TextRef describes, so a write past its end changes
    // them and shows up in the comparison of the whole string.
    std::string s = std::string(c.field) + "#####";
    RADJSTRG(TextRef(s.data(), len), c.n);
    EXPECT_EQ(s, std::string(c.out) + "#####") << '"' << c.field << "\" n=" << c.n;
  }
}

TEST(Radjstrg, Cases) {
  struct Case { const char* in; int n; const char* out; };
  // Only the trailing blanks of the first n characters move to the front. Leading and inner blanks
  // stay, and so does the text after n, as "AB  xy" with n = 4 shows.
  const Case cases[] = {{"AB  ", 4, "  AB"}, {"    ", 4, "    "}, {"ABCD", 4, "ABCD"},
                        {" A B  ", 6, "   A B"}, {"AB  xy", 4, "  ABxy"}, {"X", 1, "X"}};
  for (const Case& c : cases) {
    std::string s = c.in;
    RADJSTRG(TextRef(s.data(), s.size()), c.n);
    EXPECT_EQ(s, c.out) << '"' << c.in << "\" n=" << c.n;
  }
}

// ---------------------------------------------------------------------------
// Radius tables

TEST(Radii, DefaultsAndWorkingTables) {
  struct Def { int z; float vdw, vdw2; };
  const Def defs[] = {{1, 1.443f, 1.15f},   {2, 1.181f, 1.181f}, {6, 1.9255f, 1.9f},   {7, 1.83f, 1.6f},
                      {8, 1.75f, 1.6f},     {9, 1.682f, 1.682f}, {16, 2.0175f, 1.9f},  {17, 1.9735f, 1.9735f},
                      {26, 1.456f, 1.456f}, {53, 2.25f, 2.25f},  {103, 1.618f, 1.618f}};
  for (const Def& d : defs) {
    EXPECT_EQ(elemrad.vdwdef(d.z), single(d.vdw)) << d.z;
    EXPECT_EQ(elemrad.vdw2def(d.z), single(d.vdw2)) << d.z;
  }
  struct Cov { int z; float r; };
  const Cov covs[] = {{1, 0.32f}, {2, 0.93f}, {3, 1.23f},  {4, 0.9f},   {5, 0.82f},  {6, 0.77f}, {7, 0.75f},
                      {8, 0.73f}, {9, 0.72f}, {10, 0.71f}, {11, 1.54f}, {14, 1.11f}, {15, 1.06f}, {16, 1.02f},
                      {17, 0.99f}, {19, 2.03f}, {35, 1.14f}, {53, 1.33f}, {87, 2.6f}, {103, 1.56f}};
  for (const Cov& c : covs) EXPECT_EQ(elemrad.covrad(c.z), single(c.r)) << c.z;

  // RADII converts in place once; keep the starting covalent radii for the
  // rest of the process.
  const auto saved = elemrad.covrad;
  convfac.newcon = 1;
  FACTORS();
  RADII();
  // The reciprocal is formed first and then multiplied, because the comparisons below are exact
  // and a direct division by bohr could differ in the last bit.
  const double f = 1.0 / convfac.bohr;
  struct Work { int z; float r; };
  // Elements whose working radius is a value of its own and not the default: carbon has 1.94915
  // here against 1.9255 in vdwdef. The next loop samples elements that do use the default.
  const Work work[] = {{1, 1.5975f}, {6, 1.94915f}, {7, 1.83105f}, {8, 1.7023f}, {9, 1.736f},
                       {10, 1.736f}, {11, 2.3075f}, {14, 2.2175f}, {16, 2.07f}, {18, 1.9575f}};
  for (const Work& w : work) EXPECT_EQ(elemrad.vdwrad(w.z), single(w.r) * f) << w.z;
  for (int z : {2, 3, 4, 5, 19, 26, 103}) EXPECT_EQ(elemrad.vdwrad(z), elemrad.vdwdef(z) * f) << z;
  for (int z = 1; z <= 103; ++z) {
    EXPECT_EQ(elemrad.vdw2rad(z), elemrad.vdw2def(z) * f) << z;
    EXPECT_EQ(elemrad.covrad(z), saved(z) * f) << z;
  }
  elemrad.covrad = saved;
}

// ---------------------------------------------------------------------------
// Banner and limits listing

class Listing : public JobTest<> {
 protected:
  Lines out() { return dir_.lines(); }
  Lines log() { return dir_.lines("log.txt"); }
};

TEST_F(Listing, ParrotLayout) {
  PARROT();
  // The comparison covers every character, so the blanks in the "  " rows, the dot leaders and the
  // column widths are all part of the layout. A changed limit must be changed here as well.
  const Lines want = {
      "  ",
      "  program parameters",
      "   npa........    200   nsh........    150   nomx.......   1000",
      "   nfmx.......   5000   ntmx.......   5000   mxham......    150",
      "   ngblok.....    128   ngat.......  25000   nptr.......     30",
      "   nafmx......     62   ngrdx......     10   npchx......  20000",
      "   maxl.......     50   npgf.......   1602   npr........    200",
      "   npcn.......    169   npcb.......     36   npcbd......    136",
      "   nspda......     20   mrx........    201",
      "   lmx........     16   mxattyp....      8",
      "   nopmx......    120   npbp.......    666   nspdfg.....     35",
      "   npairs.....  19900   noac.......      4   lfmax......      5",
      "   llfmax.....     14   nshp.......   2200   iablksz....     15",
      "   npcd.......     12   nbcfmx.....    128   nbcfmxx....    128",
      "   maxbatch....    128   mxbtaabc....    128",
      "  ",
      "   ioerr......      0",
      "   iodaf......      9   iogrid.....     10   iobas......     11",
      "   iogeo......     12   iocut......     13   ioxyza.....     20",
      "   ioqmat.....     30   ioxyz......     40   iosave.....     50",
      "   iotmp......     70   ioans......     64   ionbya.....     80",
      "   ionbyn.....     81   iodiis.....     83   iodenv.....     84",
      "   ioopt......     88   iosudo.....     87   iodrvab....     96",
      "  ",
  };
  EXPECT_EQ(out(), want);
}

TEST_F(Listing, BannerLayout) {
  RIGHTS();
  const Lines o = out();
  // Stops the test on a wrong row count, since the lines below index up to o[8].
  ASSERT_EQ(o.size(), 9u);
  const std::string border = "  +" + std::string(68, '-') + "+";
  const std::string empty = "  |" + std::string(68, ' ') + "|";
  EXPECT_EQ(o[0], border);
  EXPECT_EQ(o[8], border);
  EXPECT_EQ(o[2], empty);
  EXPECT_EQ(o[5], empty);
  for (const std::string& row : o) {
    EXPECT_EQ(row.size(), 72u) << row;
    EXPECT_EQ(row.substr(0, 2), "  ");
  }
  for (int r : {1, 3, 4, 6, 7}) {
    EXPECT_EQ(o[r][2], '|');
    EXPECT_EQ(o[r].back(), '|');
  }
  // Version (iver / 1000) / 10 in F3.1 and release iver mod 1000 in I3.
  int iver = 0;
  GET_VERSION(iver);
  char vr[64];
  // Integer division drops the release before the division by 10.0. An iver of 75012 would give
  // version 7.5 and release 12, the latter padded to three places.
  std::snprintf(vr, sizeof vr, "Torvex version %3.1f, release %3d", (iver / 1000) / 10.0, iver % 1000);
  // The text is 31 characters as long as the version fits three places, so 5 + 31 + 35 + 1 makes
  // the row width of 72.
  EXPECT_EQ(o[1], "  |  " + std::string(vr) + std::string(35, ' ') + "|");
  // The log receives the bare text alone, without border or indentation.
  EXPECT_EQ(log(), Lines{vr});
}

}  // namespace
