// The decontraction map and the renormalization: the overlap table against
// closed-form overlaps of normalized Cartesian Gaussians (Obara-Saika
// recursion written here, s to g, one and two centres, the component order
// and placement of the rows and columns, the table's own dimensions), the
// map from internal to true functions with its counts and print lines, the
// renormalized coefficients against the normalized unsplit contractions, the
// user switch, and the fatal paths (zero norm, too many pieces).
#include "main/basis/basis_decon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/basis_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Exps = std::array<int, 3>;

constexpr double kPi = std::numbers::pi;
constexpr double kUntouched = -7.25;

using basis_testing::reset;

double dfact(int n) {  // n!! for odd n, (-1)!! = 1
  double r = 1.0;
  for (int k = n; k > 1; k -= 2) r *= k;
  return r;
}

// The Cartesian components of angular momentum L in the system's order.
std::vector<Exps> components(int L) {
  switch (L) {
    case 0: return {{0, 0, 0}};
    case 1: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case 2: return {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    case 3:
      return {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 0}, {2, 1, 0},
              {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}, {1, 1, 1}};
    default: {
      std::vector<Exps> v;
      for (int a = 0; a <= L; ++a)
        for (int b = 0; b <= L - a; ++b) v.push_back({a, b, L - a - b});
      return v;
    }
  }
}

// Normalization constant of x^a y^b z^c exp(-zeta r^2).
double norm(double zeta, const Exps& e) {
  const int L = e[0] + e[1] + e[2];
  return std::pow(2.0 * zeta / kPi, 0.75) * std::pow(4.0 * zeta, L / 2.0) /
         std::sqrt(dfact(2 * e[0] - 1) * dfact(2 * e[1] - 1) * dfact(2 * e[2] - 1));
}
double norm_xl(double zeta, int L) { return norm(zeta, {L, 0, 0}); }

// Integral over x of (x-A)^i (x-B)^j exp(-alpha (x-A)^2 - beta (x-B)^2) by
// the Obara-Saika recursion.
double os1d(int i, int j, double alpha, double beta, double a, double b) {
  const double p = alpha + beta;
  const double px = (alpha * a + beta * b) / p;
  const double xpa = px - a, xpb = px - b;
  double t[12][12] = {};
  t[0][0] = std::sqrt(kPi / p) * std::exp(-alpha * beta / p * (a - b) * (a - b));
  for (int m = 0; m <= i; ++m)
    for (int n = 0; n <= j; ++n) {
      if (m == 0 && n == 0) continue;
      if (m > 0) {
        t[m][n] = xpa * t[m - 1][n];
        if (m > 1) t[m][n] += (m - 1) / (2 * p) * t[m - 2][n];
        if (n > 0) t[m][n] += n / (2 * p) * t[m - 1][n - 1];
      } else {
        t[m][n] = xpb * t[m][n - 1];
        if (n > 1) t[m][n] += (n - 1) / (2 * p) * t[m][n - 2];
      }
    }
  return t[i][j];
}

// Overlap of two normalized Cartesian primitives.
double prim_overlap(double alpha, const Exps& ea, const double* A, double beta, const Exps& eb, const double* B) {
  double s = norm(alpha, ea) * norm(beta, eb);
  for (int c = 0; c < 3; ++c) s *= os1d(ea[c], eb[c], alpha, beta, A[c], B[c]);
  return s;
}

// ---------------------------------------------------------------------------
// A basis loaded into the job-state tables as the reader, FIXBASIS and the
// block routines leave them.

struct Prim {
  double zeta, c, cp = 0.0;  // cp: the p coefficient of an sp line
};
struct Line {
  int l;                    // angular momentum; -1 for an sp line
  std::vector<Prim> prims;
  std::vector<int> pieces = {};  // primitive counts of the pieces; none: one piece
};
struct AtomDef {
  std::array<double, 3> xyz;
  std::vector<Line> lines;  // none: an atom without basis functions
};

// One contraction of the loaded basis as the test sees it.
struct Contraction {
  int atom, l, head;                      // head primitive
  int first;                              // first basis function (1-based)
  std::vector<double> zeta, coef;         // as the library gave them
  std::vector<double> line_zeta, line_c;  // the whole (unsplit) line, this part
};

class DeconTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    reset(atprim);
    reset(atbas);
    reset(atshell);
    reset(atfunc);
    reset(basfix);
    reset(basloc);
    reset(bfblk);
    reset(dcntab);
    reset(basdim);
    reset(shcnt);
    reset(atomtab);
    reset(kwopts);
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    gsssrc = gsssrc_blk{};
    molsize.natom = 0;
    cons_.clear();
  }

  void load(const std::vector<AtomDef>& atoms) {
    int nfb = 0, mxnaf = 0;
    molsize.natom = int(atoms.size());
    for (int ia = 1; ia <= int(atoms.size()); ++ia) {
      const AtomDef& at = atoms[std::size_t(ia - 1)];
      for (int c = 0; c < 3; ++c) atomtab.xyz(ia, c + 1) = at.xyz[std::size_t(c)];
      atomtab.iatbas(ia) = at.lines.empty() ? 0 : 1;
      int k = 0, toff = 0, naf = 0, nsbl = 0;
      auto add_contraction = [&](int l, const Line& line, int from, int n, bool ppart, int tru) {
        Contraction con{ia, l, k + 1, nfb + 1, {}, {}, {}, {}};
        for (const Prim& p : line.prims) {
          con.line_zeta.push_back(p.zeta);
          con.line_c.push_back(ppart ? p.cp : p.c);
        }
        for (int i = 0; i < n; ++i) {
          const Prim& p = line.prims[std::size_t(from + i)];
          ++k;
          const double c = ppart ? p.cp : p.c;
          atprim.zash(k, ia) = p.zeta;
          atprim.coef(k, ia) = c;
          atprim.lash(k, ia) = l + 1;
          atprim.jcont(k, ia) = i == 0 ? n : -con.head;
          atprim.nfsh(k, ia) = nfb;
          basfix.rcoef(k, ia) = c * norm_xl(p.zeta, l);
          basloc.iftru(k, ia) = tru;
          con.zeta.push_back(p.zeta);
          con.coef.push_back(c);
        }
        const int ncart = (l + 1) * (l + 2) / 2;
        nfb += ncart;
        naf += ncart;
        cons_.push_back(con);
      };
      for (const Line& line : at.lines) {
        std::vector<int> pieces = line.pieces;
        if (pieces.empty()) pieces = {int(line.prims.size())};
        int from = 0;
        for (int n : pieces) {
          if (line.l < 0) {  // an sp piece: its s shell and its p shell, one superblock
            add_contraction(0, line, from, n, false, toff);
            add_contraction(1, line, from, n, true, toff + 1);
            bfblk.nblkf(ia, ++nsbl) = 4;
          } else {
            add_contraction(line.l, line, from, n, false, toff);
            bfblk.nblkf(ia, ++nsbl) = (line.l + 1) * (line.l + 2) / 2;
          }
          from += n;
        }
        toff += line.l < 0 ? 4 : (line.l + 1) * (line.l + 2) / 2;
      }
      atbas.nash(ia) = k;
      atshell.naf(ia) = naf;
      atfunc.nast(ia) = atfunc.nast(ia - 1) + naf;
      bfblk.nsbl(ia) = nsbl;
      mxnaf = std::max(mxnaf, naf);
    }
    basdim.nfb = nfb;
    shcnt.mxnaf = mxnaf;
  }

  std::vector<int> ndc() const {
    std::vector<int> v;
    for (int f = 1; f <= basdim.nfb; ++f) v.push_back(dcntab.ndc(f));
    return v;
  }

  // The overlap table of the job's atoms ia and ja with leading dimension 62.
  std::vector<double> table(int ia, int ja) const {
    std::vector<double> s(62 * 62, kUntouched);
    SINTAB(ia, ja, 62, 62, s.data(), 200, 150, atbas.nash.data(), atprim.lash.data(), atprim.nfsh.data(),
           atprim.zash.data(), basfix.rcoef.data(), atomtab.xyz.data());
    return s;
  }
  static double at(const std::vector<double>& s, int i, int j) { return s[std::size_t((j - 1) * 62 + (i - 1))]; }

  std::vector<Contraction> cons_;
};

// ---------------------------------------------------------------------------
// Fixtures.

// A basis with split pieces: atom 1 an s line, an sp line in two pieces, a d
// line in two pieces, an f line; atom 2 without basis functions; atom 3 an s
// line in two pieces and a p line.
std::vector<AtomDef> split_basis() {
  return {
      {{0.1, -0.2, 0.3},
       {{0, {{130.7, 0.154}, {23.8, 0.535}, {6.44, 0.445}}},
        {-1, {{5.03, -0.0999, 0.156}, {1.17, 0.400, 0.608}, {0.38, 0.700, 0.392}}, {2, 1}},
        {2, {{2.9, 0.25}, {1.1, 0.6}, {0.4, 0.35}, {0.15, 0.2}}, {3, 1}},
        {3, {{0.8, 1.0}}}}},
      {{2.0, 2.0, 2.0}, {}},
      {{1.2, 0.4, -0.9}, {{0, {{3.43, 0.154}, {0.62, 0.535}}, {1, 1}}, {1, {{0.8, 0.7}, {0.25, 0.4}}}}},
  };
}

// The same shells with every line whole.
std::vector<AtomDef> whole_basis() {
  std::vector<AtomDef> b = split_basis();
  for (AtomDef& a : b)
    for (Line& l : a.lines) l.pieces.clear();
  return b;
}

// ---------------------------------------------------------------------------
// SINTAB

TEST_F(DeconTest, OverlapTableMatchesClosedFormsOnTwoCentres) {
  // Contracted and single s, p, d on both centres, f and g on the first.
  const std::vector<AtomDef> atoms = {
      {{0.3, -0.4, 0.2},
       {{0, {{4.0, 0.4}, {0.9, 0.7}}},
        {1, {{1.3, 1.0}}},
        {2, {{0.8, 1.0}}},
        {3, {{0.6, 1.0}}},
        {4, {{0.5, 1.0}}}}},
      {{-0.5, 0.9, 1.1}, {{0, {{1.1, 1.0}}}, {1, {{2.2, 0.5}, {0.45, 0.6}}}, {2, {{0.7, -0.8}}}}},
  };
  load(atoms);
  const double A[3] = {0.3, -0.4, 0.2}, B[3] = {-0.5, 0.9, 1.1};
  const double* centre[3] = {nullptr, A, B};

  for (auto [ia, ja] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{1, 1}, std::pair{2, 2}}) {
    const std::vector<double> s = table(ia, ja);
    int checked = 0;
    for (const Contraction& ca : cons_) {
      if (ca.atom != ia) continue;
      const std::vector<Exps> ea = components(ca.l);
      for (const Contraction& cb : cons_) {
        if (cb.atom != ja) continue;
        const std::vector<Exps> eb = components(cb.l);
        for (std::size_t mu = 0; mu < ea.size(); ++mu)
          for (std::size_t nu = 0; nu < eb.size(); ++nu) {
            double want = 0.0;
            for (std::size_t p = 0; p < ca.zeta.size(); ++p)
              for (std::size_t q = 0; q < cb.zeta.size(); ++q)
                want += ca.coef[p] * cb.coef[q] *
                        prim_overlap(ca.zeta[p], ea[mu], centre[ia], cb.zeta[q], eb[nu], centre[ja]);
            const int row = ca.first - atfunc.nast(ia - 1) + int(mu);
            const int col = cb.first - atfunc.nast(ja - 1) + int(nu);
            EXPECT_NEAR(at(s, row, col), want, 1e-14 * std::max(1.0, std::fabs(want)))
                << "atoms " << ia << "," << ja << " l " << ca.l << "," << cb.l << " components " << mu << ","
                << nu;
            ++checked;
          }
      }
    }
    EXPECT_EQ(checked, atshell.naf(ia) * atshell.naf(ja));
    // Beyond the atoms' functions the table is not written.
    for (int j = 1; j <= 62; ++j)
      for (int i = 1; i <= 62; ++i)
        if (i > atshell.naf(ia) || j > atshell.naf(ja)) {
          ASSERT_EQ(at(s, i, j), kUntouched) << i << "," << j;
        }
  }
}

TEST_F(DeconTest, OverlapOfTwoSFunctionsIsTheGaussianProductFormula) {
  const double a = 1.7, b = 0.35;
  load({{{0.0, 0.0, 0.0}, {{0, {{a, 1.0}}}}}, {{0.6, -1.1, 0.8}, {{0, {{b, 1.0}}}}}});
  const double r2 = 0.36 + 1.21 + 0.64;
  const double want = std::pow(kPi / (a + b), 1.5) * std::exp(-a * b / (a + b) * r2) * norm_xl(a, 0) * norm_xl(b, 0);
  EXPECT_NEAR(at(table(1, 2), 1, 1), want, 1e-15);
  EXPECT_NEAR(at(table(2, 1), 1, 1), want, 1e-15);
  EXPECT_NEAR(at(table(1, 1), 1, 1), 1.0, 1e-15);
}

TEST_F(DeconTest, OneCentreOverlapsOfNormalizedComponents) {
  // Within one shell on one centre: prod (a+a'-1)!! / sqrt(prod (2a-1)!!
  // (2a'-1)!!) when every a + a' is even, else 0 (<xx|yy> = 1/3,
  // <xxx|xyy> = 1/sqrt(5)); 1 on the diagonal.
  load({{{0.5, 0.5, 0.5}, {{2, {{0.9, 1.0}}}, {3, {{0.9, 1.0}}}, {4, {{0.9, 1.0}}}, {5, {{0.9, 1.0}}}}}});
  const std::vector<double> s = table(1, 1);
  EXPECT_NEAR(at(s, 1, 2), 1.0 / 3.0, 1e-15);            // xx, yy
  EXPECT_NEAR(at(s, 7, 10), 1.0 / std::sqrt(5.0), 1e-15);  // xxx, xyy
  int f0 = 0;
  for (int l : {2, 3, 4, 5}) {
    const std::vector<Exps> e = components(l);
    for (std::size_t m = 0; m < e.size(); ++m)
      for (std::size_t n = 0; n < e.size(); ++n) {
        double want = 1.0;
        for (std::size_t c = 0; c < 3; ++c) {
          const int u = e[m][c], v = e[n][c];
          want *= (u + v) % 2 ? 0.0 : dfact(u + v - 1) / std::sqrt(dfact(2 * u - 1) * dfact(2 * v - 1));
        }
        EXPECT_NEAR(at(s, f0 + int(m) + 1, f0 + int(n) + 1), want, 1e-14) << "l " << l << " " << m << "," << n;
      }
    f0 += int(e.size());
  }
}

TEST_F(DeconTest, OverlapTableIsSymmetricBetweenAtomOrders) {
  load(split_basis());
  const std::vector<double> s13 = table(1, 3), s31 = table(3, 1);
  for (int i = 1; i <= atshell.naf(1); ++i)
    for (int j = 1; j <= atshell.naf(3); ++j)
      EXPECT_NEAR(at(s13, i, j), at(s31, j, i), 1e-15 * std::max(1.0, std::fabs(at(s13, i, j)))) << i << "," << j;
  const std::vector<double> s11 = table(1, 1);
  for (int i = 1; i <= atshell.naf(1); ++i)
    for (int j = 1; j <= atshell.naf(1); ++j) EXPECT_NEAR(at(s11, i, j), at(s11, j, i), 1e-15) << i << "," << j;
}

TEST_F(DeconTest, OverlapTableFollowsTheCallersDimensions) {
  // Per-atom tables of 4 primitives for 3 atoms, a leading dimension of 5:
  // atom 2 has an s and a p primitive, atom 3 one s primitive.
  constexpr int kPr = 4, kAt = 3, kLd = 5;
  std::vector<std::int32_t> nash = {0, 2, 1}, lash(kPr * kAt, 0), nfsh(kPr * kAt, 0);
  std::vector<double> zash(kPr * kAt, 0.0), rcoef(kPr * kAt, 0.0), xyz(kAt * 3, 0.0);
  const double A[3] = {0.2, 0.1, -0.3}, B[3] = {-0.4, 0.6, 0.5};
  for (int c = 0; c < 3; ++c) {
    xyz[std::size_t(c * kAt + 1)] = A[c];
    xyz[std::size_t(c * kAt + 2)] = B[c];
  }
  lash[kPr + 0] = 1, zash[kPr + 0] = 1.4, nfsh[kPr + 0] = 7, rcoef[kPr + 0] = norm_xl(1.4, 0);
  lash[kPr + 1] = 2, zash[kPr + 1] = 0.6, nfsh[kPr + 1] = 8, rcoef[kPr + 1] = norm_xl(0.6, 1);
  lash[2 * kPr] = 1, zash[2 * kPr] = 0.9, nfsh[2 * kPr] = 11, rcoef[2 * kPr] = norm_xl(0.9, 0);
  std::vector<double> s(kLd * 2, kUntouched);
  SINTAB(2, 3, kLd, 0, s.data(), kAt, kPr, nash.data(), lash.data(), nfsh.data(), zash.data(), rcoef.data(),
         xyz.data());
  const std::vector<Exps> rows = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double za[4] = {1.4, 0.6, 0.6, 0.6};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(s[std::size_t(i)], prim_overlap(za[i], rows[std::size_t(i)], A, 0.9, {0, 0, 0}, B), 1e-15) << i;
  EXPECT_EQ(s[4], kUntouched);
  for (int k = 5; k < 2 * kLd; ++k) EXPECT_EQ(s[std::size_t(k)], kUntouched) << k;

  // An atom without primitives on either side: nothing is written.
  std::vector<double> t(kLd * 2, kUntouched);
  SINTAB(1, 2, kLd, 0, t.data(), kAt, kPr, nash.data(), lash.data(), nfsh.data(), zash.data(), rcoef.data(),
         xyz.data());
  SINTAB(3, 1, kLd, 0, t.data(), kAt, kPr, nash.data(), lash.data(), nfsh.data(), zash.data(), rcoef.data(),
         xyz.data());
  for (double v : t) EXPECT_EQ(v, kUntouched);
}

// ---------------------------------------------------------------------------
// DECONPAS

TEST_F(DeconTest, MapOfSplitPiecesToTrueFunctions) {
  load(split_basis());
  ASSERT_EQ(basdim.nfb, 36);
  DECONPAS();
  const std::vector<int> want = {1,  2,  3,  4,  5,  -2, -3, -4, -5, 6,  7,   8,  9,  10, 11, -6, -7, -8,
                                 -9, -10, -11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -22, 23, 24, 25};
  EXPECT_EQ(ndc(), want);
  EXPECT_EQ(dcntab.ntrue, 25);
  EXPECT_EQ(dcntab.n6d, 4);  // the d line once, the f line three
  // Beyond nfb the map holds nothing.
  EXPECT_EQ(dcntab.ndc(37), 0);
}

TEST_F(DeconTest, WithoutPiecesOrWithDecontractionTheMapIsTheIdentity) {
  struct Case {
    const char* name;
    bool split;
    int idecon, ntrue, n6d;
  };
  const Case cases[] = {
      {"whole lines, idecon 0", false, 0, 25, 4},
      {"split lines, idecon -1", true, -1, 36, 5},  // both d pieces are counted
      {"split lines, idecon 1", true, 1, 36, 5},
  };
  for (const Case& c : cases) {
    SetUp();
    load(c.split ? split_basis() : whole_basis());
    gsssrc.idecon = c.idecon;
    for (int f = 1; f <= 5000; ++f) dcntab.ndc(f) = -99;
    DECONPAS();
    std::vector<int> id(std::size_t(basdim.nfb));
    for (int f = 1; f <= basdim.nfb; ++f) id[std::size_t(f - 1)] = f;
    EXPECT_EQ(ndc(), id) << c.name;
    EXPECT_EQ(dcntab.ntrue, c.ntrue) << c.name;
    EXPECT_EQ(dcntab.n6d, c.n6d) << c.name;
  }
}

TEST_F(DeconTest, PrintedFunctionCountBySphericalOrCartesianD) {
  // s, two d, f and g: 1 + 6 + 6 + 10 + 15 = 38 Cartesian functions, 5
  // more than the spherical ones; the g shell never reduces the count.
  const std::vector<AtomDef> atoms = {{{0, 0, 0},
                                       {{0, {{1.0, 1.0}}},
                                        {2, {{1.0, 1.0}}},
                                        {2, {{0.3, 1.0}}},
                                        {3, {{0.5, 1.0}}},
                                        {4, {{0.5, 1.0}}}}}};
  struct Case {
    int numd;
    const char* line;
  };
  const Case cases[] = {{5, "  number of basis functions....           33"},
                        {6, "  number of basis functions....           38"},
                        {0, "  number of basis functions....           38"}};
  for (const Case& c : cases) {
    SetUp();
    load(atoms);
    gsssrc.numd = c.numd;
    DECONPAS();
    EXPECT_EQ(dcntab.ntrue, 38);
    EXPECT_EQ(dcntab.n6d, 5);
    EXPECT_EQ(dir_.lines(), Lines{c.line}) << c.numd;
  }
}

TEST_F(DeconTest, DebugPrintOfTheMap) {
  load(split_basis());
  kwopts.ip(27) = 4;
  gsssrc.numd = 5;
  DECONPAS();
  const Lines want = {
      "  ia nastru            1           0",
      "  ia nastru            2          21",
      "  ia nastru            3          21",
      "  number of basis functions....           21",
      "  external no of bas. funcs....           25  (6d)",
      "  internal no of bas. funcs....           36",
      "  max. basis functions/atom....           31",
      "  Array to go from internal SR-LR decontracted functions    to true contracted functions",
      "   1   2   3   4   5  -2  -3  -4  -5   6   7   8   9  10  11  -6  -7  -8  -9 -10",
      " -11  12  13  14  15  16  17  18  19  20  21  22 -22  23  24  25",
  };
  EXPECT_EQ(dir_.lines(), want);

  // With Cartesian d there is no external line; at level 3 only the count.
  SetUp();
  load(split_basis());
  kwopts.ip(27) = 4;
  gsssrc.numd = 6;
  DECONPAS();
  Lines lines = dir_.lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3], "  number of basis functions....           25");
  EXPECT_EQ(lines[4], "  internal no of bas. funcs....           36");

  SetUp();
  load(split_basis());
  kwopts.ip(27) = 3;
  DECONPAS();
  EXPECT_EQ(dir_.lines(), Lines{"  number of basis functions....           25"});
}

// ---------------------------------------------------------------------------
// RENORM

// Self-overlap of the x^L component of a contraction given by its library
// coefficients (one centre).
double contraction_norm2(const std::vector<double>& z, const std::vector<double>& c, int L) {
  double s = 0.0;
  for (std::size_t p = 0; p < z.size(); ++p)
    for (std::size_t q = 0; q < z.size(); ++q) {
      const double a = z[p] + z[q];
      s += c[p] * c[q] * norm_xl(z[p], L) * norm_xl(z[q], L) * std::pow(kPi / a, 1.5) * dfact(2 * L - 1) /
           std::pow(2.0 * a, L);
    }
  return s;
}

TEST_F(DeconTest, RenormalizedPiecesAndTrueFunctionsHaveUnitNorm) {
  load(split_basis());
  DECONPAS();
  RENORM();
  const int nfb = basdim.nfb;
  std::vector<double> s2(std::size_t(nfb) + 1, 0.0);
  for (int ia : {1, 3}) {
    const std::vector<double> s = table(ia, ia);
    const int f0 = atfunc.nast(ia - 1), n = atshell.naf(ia);
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(at(s, i, i), 1.0, 1e-14) << "atom " << ia << " function " << i;
      for (int j = 1; j <= n; ++j)
        if (std::abs(dcntab.ndc(f0 + i)) == std::abs(dcntab.ndc(f0 + j)))
          s2[std::size_t(std::abs(dcntab.ndc(f0 + i)))] += at(s, i, j) * dcntab.dcn(f0 + i) * dcntab.dcn(f0 + j);
    }
  }
  for (int t = 1; t <= dcntab.ntrue; ++t) EXPECT_NEAR(s2[std::size_t(t)], 1.0, 1e-14) << "true function " << t;
}

TEST_F(DeconTest, PiecesTimesTheirFactorsGiveTheNormalizedWholeContraction) {
  // The true function sum_f dcn(f) phi_f has, at each primitive, the library
  // coefficient times the primitive's norm over the norm of the whole line.
  load(split_basis());
  DECONPAS();
  RENORM();
  int nk = 0;
  for (const Contraction& c : cons_) {
    const double whole = contraction_norm2(c.line_zeta, c.line_c, c.l);
    const double piece = contraction_norm2(c.zeta, c.coef, c.l);
    const int ncart = (c.l + 1) * (c.l + 2) / 2;
    for (int m = 1; m < ncart; ++m)
      EXPECT_NEAR(dcntab.dcn(c.first + m), dcntab.dcn(c.first), 1e-14 * dcntab.dcn(c.first)) << c.first << " " << m;
    for (std::size_t p = 0; p < c.zeta.size(); ++p) {
      const int k = c.head + int(p);
      const double want = c.coef[p] * norm_xl(c.zeta[p], c.l) / std::sqrt(whole);
      EXPECT_NEAR(dcntab.dcn(c.first) * basfix.rcoef(k, c.atom), want, 1e-13 * std::fabs(want))
          << "atom " << c.atom << " primitive " << k;
      // Each piece by itself is normalized, in both coefficient tables.
      EXPECT_NEAR(basfix.rcoef(k, c.atom), c.coef[p] * norm_xl(c.zeta[p], c.l) / std::sqrt(piece),
                  1e-13 * std::fabs(want))
          << k;
      EXPECT_NEAR(atprim.coef(k, c.atom), c.coef[p] / std::sqrt(piece), 1e-13 * std::fabs(c.coef[p])) << k;
      ++nk;
    }
  }
  EXPECT_EQ(nk, atbas.nash(1) + atbas.nash(3));
}

TEST_F(DeconTest, UncontractedPrimitiveGetsItsNormalizationConstant) {
  load({{{0.0, 0.0, 0.0}, {{1, {{0.55, 0.7}}}, {2, {{1.3, -2.0}}}}}});
  DECONPAS();
  RENORM();
  EXPECT_NEAR(basfix.rcoef(1, 1), norm_xl(0.55, 1), 1e-14);
  EXPECT_NEAR(basfix.rcoef(2, 1), -norm_xl(1.3, 2), 1e-13);
  EXPECT_NEAR(atprim.coef(1, 1), 1.0, 1e-15);
  EXPECT_NEAR(atprim.coef(2, 1), -1.0, 1e-15);
  for (int f = 1; f <= 9; ++f) EXPECT_NEAR(dcntab.dcn(f), 1.0, 1e-15) << f;
}

TEST_F(DeconTest, UserSwitchDisablesTheRenormalization) {
  struct Case {
    int iopt2;
    bool runs;
    Lines out;
  };
  const Lines msg = {"  renormalization of basis set coefficients disabled at user request"};
  const Case cases[] = {{-1, true, {}}, {0, true, {}}, {1, false, msg}, {3, false, msg},
                        {5, false, msg}, {6, false, {}}, {40, false, {}}};
  for (const Case& c : cases) {
    SetUp();
    load(split_basis());
    DECONPAS();
    dir_.connect_output();
    for (int f = 1; f <= 5000; ++f) dcntab.dcn(f) = kUntouched;
    std::vector<double> before;
    for (int k = 1; k <= atbas.nash(1); ++k) before.push_back(atprim.coef(k, 1));
    const double r1 = basfix.rcoef(1, 1);
    kwopts.iopt(2) = c.iopt2;
    RENORM();
    EXPECT_EQ(dir_.lines(), c.out) << c.iopt2;
    if (c.runs) {
      EXPECT_NE(basfix.rcoef(1, 1), r1) << c.iopt2;
      EXPECT_NE(dcntab.dcn(1), kUntouched) << c.iopt2;
    } else {
      EXPECT_EQ(basfix.rcoef(1, 1), r1) << c.iopt2;
      for (int k = 1; k <= atbas.nash(1); ++k) EXPECT_EQ(atprim.coef(k, 1), before[std::size_t(k - 1)]) << c.iopt2;
      for (int f = 1; f <= 5000; ++f) ASSERT_EQ(dcntab.dcn(f), kUntouched) << c.iopt2 << " " << f;
    }
  }
}

TEST_F(DeconTest, ContractionOfZeroNormEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<AtomDef> atoms;
    Lines message;
  };
  const Case cases[] = {
      {"all coefficients zero",
       {{{0, 0, 0}, {{0, {{1.0, 1.0}}}}},
        {{1, 0, 0}, {}},
        {{0, 1, 0}, {{0, {{2.0, 1.0}}}, {1, {{1.5, 0.0}, {0.5, 0.0}}}}}},
       {"  renorm: contraction of zero norm on atom            3 , primitive            2",
        "  Check basis set file."}},
      {"pieces that cancel",
       {{{0, 0, 0}, {{0, {{4.0, 1.0}}}, {0, {{1.3, 0.5}, {1.3, -0.5}}, {1, 1}}}}},
       {"  renorm: contraction of zero norm on atom            1 , primitive            2",
        "  Check basis set file."}},
  };
  for (const Case& c : cases) {
    SetUp();
    load(c.atoms);
    DECONPAS();
    EXPECT_EQ(dir_.fatal_message([] { RENORM(); }), c.message) << c.name;
  }
}

TEST_F(DeconTest, FourPiecesOfOneTrueFunctionEndTheRun) {
  load({{{0, 0, 0}, {{0, {{9.0, 0.1}, {3.0, 0.3}, {1.0, 0.5}, {0.3, 0.4}}, {1, 1, 1, 1}}, {1, {{0.7, 1.0}}}}}});
  DECONPAS();
  EXPECT_EQ(dir_.fatal_message([] { RENORM(); }),
            (Lines{"  too many internal contractions", "  Max(ndcn)            4     ndcnx            3"}));

  // Three pieces pass.
  SetUp();
  load({{{0, 0, 0}, {{0, {{9.0, 0.1}, {3.0, 0.3}, {1.0, 0.5}}, {1, 1, 1}}}}});
  DECONPAS();
  RENORM();
  EXPECT_EQ(dcntab.ntrue, 1);
}

}  // namespace
