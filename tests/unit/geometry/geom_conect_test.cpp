// The connectivity: neighbour shells by rule 1 (distance shells, bonds with
// the second try of unbonded atoms, the second shell through a common atom)
// and rule 2 (covalent-scaled distance), the isolated-atom warning, the
// connectivity print, the trimming of the dealiasing connectivity and the
// two histogram files.
//
// Distances are written into distmat directly (bohr); covalent radii are the
// element defaults in angstrom converted with the test's bohr, or 1 bohr. The
// free-form lines expected below were printed by gfortran from the same
// values.
#include "main/geometry/geom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

const double kBohr = double(0.52917725f);  // angstrom per bohr

struct Atom {
  const char* label;
  double cov;     // bohr
  int nuc = 1;    // the nuclear-charge flag
  int other = 1;  // the basis, grid and dealiasing flags
};

// Covalent radius of an element default (angstrom) in bohr.
double cov_of(double angstrom) { return double(float(angstrom)) / kBohr; }

class Conect : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    convfac.bohr = kBohr;
    molsize = molsize_blk{};
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    atprop = atprop_blk{};
    distmat = distmat_blk{};
    bondtab = bondtab_blk{};
    conpar = conpar_blk{};
    dafcon = dafcon_blk{};
    kwopts = kwopts_blk{};
    bondtab.covfac = sp(1.2);
    dafcon.rdaferr = sp(0.3);
    for (auto& m : dafcon.naydaf) m = 200;
  }

  void atoms(const std::vector<Atom>& list) {
    molsize.natom = int(list.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = list[std::size_t(i - 1)];
      atlabel.atlab(i) = a.label;
      atprop.cov(i) = a.cov;
      atomtab.iatnuc(i) = a.nuc;
      atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = a.other;
    }
  }
  static void dist(int i, int j, double r) { distmat.dist(i, j) = distmat.dist(j, i) = r; }
  // Distances from Cartesian positions in angstrom.
  static void positions(const std::vector<std::array<double, 3>>& xyz) {
    for (std::size_t i = 0; i < xyz.size(); ++i)
      for (std::size_t j = 0; j < xyz.size(); ++j) {
        const double dx = xyz[i][0] - xyz[j][0], dy = xyz[i][1] - xyz[j][1], dz = xyz[i][2] - xyz[j][2];
        distmat.dist(int(i + 1), int(j + 1)) = std::sqrt(dx * dx + dy * dy + dz * dz) / kBohr;
      }
  }
  // Rows 1..natom of a table.
  static std::vector<std::vector<int>> table(const BondMatrix& t) {
    std::vector<std::vector<int>> rows;
    for (int i = 1; i <= molsize.natom; ++i) {
      rows.emplace_back();
      for (int j = 1; j <= molsize.natom; ++j) rows.back().push_back(t(i, j));
    }
    return rows;
  }
  void water() {
    atoms({{"O1", cov_of(0.73)}, {"H2", cov_of(0.32)}, {"H3", cov_of(0.32)}});
    positions({{0.0, 0.0, 0.0}, {0.0, 0.757, 0.586}, {0.0, -0.757, 0.586}});
  }
  Lines out() { return dir_.lines("out"); }
};

const std::string kWarn1 = "  Warning: atom           1  is not bonded to any other atoms";
const std::string kWarn2 = "  Warning: atom           2  is not bonded to any other atoms";

// ---------------------------------------------------------------------------
// Rule 1

TEST_F(Conect, TwoCarbonsBondOnTheFirstPassOrOnTheRebuild) {
  struct Case {
    double r;  // angstrom
    int shell;
    Lines warnings;
  };
  // (0.77 + 0.77) x 1.2 = 1.848; unbonded, both retry: (0.924 + 0.924) x 1.2 = 2.2176.
  const Case cases[] = {
      {1.54, 1, {}},
      {1.9, 1, {}},
      {2.3, 3, {kWarn1, kWarn2}},
  };
  for (const Case& c : cases) {
    SetUp();
    atoms({{"C1", cov_of(0.77)}, {"C2", cov_of(0.77)}});
    dist(1, 2, c.r / kBohr);
    CONECTV230();
    EXPECT_EQ(table(bondtab.iconn), (std::vector<std::vector<int>>{{0, c.shell}, {c.shell, 0}})) << c.r;
    EXPECT_EQ(out(), c.warnings) << c.r;
  }
}

TEST_F(Conect, OnlyTheUnbondedAtomEnlargesItsRadius) {
  // C1-C2 bonded at 1.54; H3 off C1 at d: (0.77 + 0.32) x 1.2 = 1.308 fails,
  // (0.77 + 1.2 x 0.32) x 1.2 = 1.3848 holds, and a C1 radius enlarged as
  // well would reach (0.924 + 0.384) x 1.2 = 1.5696.
  struct Case {
    double d;
    int h_c1, h_c2;
    Lines warnings;
  };
  const Case cases[] = {
      {1.35, 1, 2, {}},
      {1.45, 3, 3, {"  Warning: atom           3  is not bonded to any other atoms"}},
  };
  for (const Case& c : cases) {
    SetUp();
    atoms({{"C1", cov_of(0.77)}, {"C2", cov_of(0.77)}, {"H3", cov_of(0.32)}});
    positions({{0.0, 0.0, 0.0}, {1.54, 0.0, 0.0}, {0.0, c.d, 0.0}});
    CONECTV230();
    EXPECT_EQ(bondtab.iconn(1, 2), 1) << c.d;
    EXPECT_EQ(bondtab.iconn(3, 1), c.h_c1) << c.d;
    EXPECT_EQ(bondtab.iconn(1, 3), c.h_c1) << c.d;
    EXPECT_EQ(bondtab.iconn(3, 2), c.h_c2) << c.d;
    EXPECT_EQ(out(), c.warnings) << c.d;
  }
}

TEST_F(Conect, WaterHydrogensShareTheSecondShellAndTheDiagonalIsZero) {
  water();
  conpar.naynum = 5;
  for (int k = 1; k <= 10; ++k) conpar.conpar(k) = 50.0;  // every pair inside every distance shell
  CONECTV230();
  EXPECT_EQ(table(bondtab.iconn), (std::vector<std::vector<int>>{{0, 1, 1}, {1, 0, 2}, {1, 2, 0}}));
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Conect, DistanceShellsTakeTheSmallestRadiusAboveTheDistance) {
  // Dummy-like atoms of 1 bohr on a line, too far apart to bond (2.64 bohr
  // at most): only the distance shells 3..naynum-1 and naynum apply.
  atoms({{"X1", 1.0, 0, 0}, {"X2", 1.0, 0, 0}, {"X3", 1.0, 0, 0}, {"X4", 1.0, 0, 0}});
  positions({{0.0, 0.0, 0.0}, {3.0 * kBohr, 0.0, 0.0}, {8.0 * kBohr, 0.0, 0.0}, {15.0 * kBohr, 0.0, 0.0}});
  conpar.naynum = 5;
  conpar.conpar(1) = conpar.conpar(2) = 100.0;  // shells below 3 are not distance shells
  conpar.conpar(3) = 4.0;
  conpar.conpar(4) = 6.0;
  conpar.conpar(5) = 100.0;  // nor is the last
  CONECTV230();
  // Distances 3, 8, 15 / 5, 12 / 7.
  EXPECT_EQ(table(bondtab.iconn),
            (std::vector<std::vector<int>>{{0, 3, 5, 5}, {3, 0, 4, 5}, {5, 4, 0, 5}, {5, 5, 5, 0}}));
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Conect, FewShellsStillLeaveDistantPairsBeyondTheBondedShells) {
  // A distant pair must not read as bonded (1) or as the atom itself (0)
  // however few shells the dealiasing file gives (none: naynum 0); rule 2
  // likewise must not read it as a bond.
  struct Case {
    int rule;
    int naynum;
    int shell;
  };
  const Case cases[] = {{1, 0, 3}, {1, 1, 3}, {1, 2, 3}, {1, 3, 3}, {1, 4, 4},
                        {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {2, 3, 3}};
  for (const Case& c : cases) {
    SetUp();
    atoms({{"X1", 1.0, 0, 0}, {"X2", 1.0, 0, 0}});
    dist(1, 2, 20.0);  // scaled 10: beyond every rule-2 limit
    conpar.naynum = c.naynum;
    if (c.rule == 2) kwopts.iopt(17) = -1;
    CONECT();
    EXPECT_EQ(bondtab.iconn(1, 2), c.shell) << c.rule << " " << c.naynum;
    EXPECT_EQ(bondtab.iconn(2, 1), c.shell) << c.rule << " " << c.naynum;
    EXPECT_EQ(bondtab.iconn(1, 1), 0) << c.rule << " " << c.naynum;
  }
}

TEST_F(Conect, NoWarningForOneAtomOrAnUnbondedDummy) {
  atoms({{"C1", cov_of(0.77)}});
  CONECTV230();
  EXPECT_EQ(bondtab.iconn(1, 1), 0);
  EXPECT_EQ(out(), Lines{});

  SetUp();
  water();
  atoms({{"O1", cov_of(0.73)}, {"H2", cov_of(0.32)}, {"H3", cov_of(0.32)}, {"X4", 1.0, 0, 0}});
  positions({{0.0, 0.0, 0.0}, {0.0, 0.757, 0.586}, {0.0, -0.757, 0.586}, {10.0, 0.0, 0.0}});
  CONECTV230();
  EXPECT_EQ(bondtab.iconn(4, 1), 3);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Conect, ABondToAnAtomOutsideTheCalculationDoesNotCount) {
  // C1 bonds only to a point without basis, grid, dealiasing or nucleus; a
  // ghost atom (basis functions, no nucleus) gets no warning of its own.
  atoms({{"C1", cov_of(0.77)}, {"X2", 1.0, 0, 0}, {"G3", cov_of(0.77), 0, 1}});
  positions({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 10.0, 0.0}});
  CONECTV230();
  EXPECT_EQ(bondtab.iconn(1, 2), 1);
  EXPECT_EQ(bondtab.iconn(1, 3), 3);
  EXPECT_EQ(out(), Lines{kWarn1});
}

TEST_F(Conect, SecondShellOfRandomClustersMatchesEveryTripleTested) {
  // Random clusters with dummy atoms (no nucleus) and atoms that coincide
  // (distance 0): the table must equal rule 1's table with every non-bonded
  // pair that shares a bonded real atom set to 2, found by testing every
  // triple, and the zero distances set to 0.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int trial = 0; trial < 20; ++trial) {
    SetUp();
    const int n = 10 + 7 * trial;
    std::vector<Atom> list;
    std::vector<std::array<double, 3>> xyz;
    for (int i = 0; i < n; ++i) {
      const int nuc = next() < 0.2 ? 0 : 1;
      list.push_back({"A", cov_of(0.3 + 0.6 * next()), nuc, 1});
      if (i > 0 && next() < 0.05)
        xyz.push_back(xyz.back());
      else
        xyz.push_back({6.0 * next(), 6.0 * next(), 6.0 * next()});
    }
    atoms(list);
    positions(xyz);
    conpar.naynum = 6;
    for (int k = 1; k <= 10; ++k) conpar.conpar(k) = 2.0 * k;
    CONECTV230();
    const auto got = table(bondtab.iconn);
    // The bonds are the 1s rule 1 left, and the coincident pairs, which bond
    // (any radius exceeds 0) before their entries are cleared at the end.
    auto bond = [&](int i, int j) { return got[i - 1][j - 1] == 1 || (i != j && distmat.dist(i, j) == 0.0); };
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        int want;
        if (got[i - 1][j - 1] == 1) continue;
        bool common = false;
        for (int k = 1; k <= n && !common; ++k) common = atomtab.iatnuc(k) == 1 && bond(i, k) && bond(j, k);
        common = common && !bond(i, j);
        if (distmat.dist(i, j) == 0.0)
          want = 0;
        else if (common)
          want = 2;
        else {
          want = std::max(conpar.naynum, 3);
          for (int k = std::min(conpar.naynum - 1, 10); k >= 3; --k)
            if (distmat.dist(i, j) < conpar.conpar(k)) want = k;
        }
        ASSERT_EQ(got[i - 1][j - 1], want) << "trial " << trial << " pair " << i << "," << j;
      }
  }
}

TEST_F(Conect, SecondShellNeedsACommonRealAtom) {
  // H1 and H3 both bond to atom 2; through a dummy they stay apart.
  for (int nuc : {1, 0}) {
    SetUp();
    atoms({{"H1", 1.0}, {"A2", 1.0, nuc, nuc}, {"H3", 1.0}});
    dist(1, 2, 2.0);
    dist(2, 3, 2.0);
    dist(1, 3, 3.9);
    CONECTV230();
    EXPECT_EQ(bondtab.iconn(1, 3), nuc == 1 ? 2 : 3) << nuc;
    EXPECT_EQ(bondtab.iconn(3, 1), nuc == 1 ? 2 : 3) << nuc;
  }
}

// ---------------------------------------------------------------------------
// Rule 2

TEST_F(Conect, RuleTwoSortsPairsByTheScaledDistance) {
  kwopts.iopt(17) = -1;
  conpar.naynum = 4;
  // Water: O-H scaled 0.957 / 1.05 = 0.911 (bond); H-H 1.514 / 0.64 = 2.37,
  // above 2.3: shell 3, with no second-shell rule.
  water();
  CONECT();
  EXPECT_EQ(table(bondtab.iconn), (std::vector<std::vector<int>>{{0, 1, 1}, {1, 0, 3}, {1, 3, 0}}));
  EXPECT_EQ(out(), Lines{});

  struct Case {
    double r;  // angstrom, two carbons
    int shell;
  };
  // Scaled by 1.54: 1.9 -> 1.234 (shell 2), then 1.9 / 1.848 = 1.028 (bond);
  // 3.0 -> 1.948 (shell 2, stays: 3.0 / 1.848 = 1.62); 4.0 -> 2.597 (3);
  // 6.0 -> 3.896 (naynum); 1e-5 -> practically the same point (0).
  const Case cases[] = {{1.9, 1}, {3.0, 2}, {4.0, 3}, {6.0, 4}, {1.0e-5, 0}};
  for (const Case& c : cases) {
    SetUp();
    kwopts.iopt(17) = -1;
    conpar.naynum = 4;
    atoms({{"C1", cov_of(0.77), 0}, {"C2", cov_of(0.77), 0}});
    dist(1, 2, c.r / kBohr);
    CONECT();
    EXPECT_EQ(table(bondtab.iconn), (std::vector<std::vector<int>>{{0, c.shell}, {c.shell, 0}})) << c.r;
  }
}

TEST_F(Conect, RuleTwoWarnsForAnIsolatedAtom) {
  kwopts.iopt(17) = -1;
  conpar.naynum = 4;
  atoms({{"C1", cov_of(0.77)}, {"C2", cov_of(0.77)}});
  dist(1, 2, 3.0 / kBohr);
  CONECT();
  EXPECT_EQ(out(), (Lines{kWarn1, kWarn2}));
}

TEST_F(Conect, RuleTwoGoesUpToFourShells) {
  kwopts.iopt(17) = -1;
  conpar.naynum = 5;
  water();
  EXPECT_EQ(dir_.fatal_message([] { CONECT(); }), Lines{"  Routine conectcov can only go up to naynum=4"});
}

// ---------------------------------------------------------------------------
// Connectivity print

TEST_F(Conect, PrintShowsTheLowerTriangle) {
  kwopts.ip(12) = 2;
  water();
  CONECT();
  EXPECT_EQ(out(), (Lines{"  Connectivity table:",
                          "         O1   H2   H3  ",
                          "  O1      0",
                          "  H2      1    0",
                          "  H3      1    2    0",
                          "  "}));
}

TEST_F(Conect, PrintBreaksBlocksAfterFourteenColumns) {
  // A chain of 16 atoms 2 bohr apart (bonds reach 2.4): iconn = |i - j|,
  // at most 3.
  kwopts.ip(12) = 2;
  std::vector<Atom> chain;
  const char* const names[] = {"C1", "C2",  "C3",  "C4",  "C5",  "C6",  "C7",  "C8",
                               "C9", "C10", "C11", "C12", "C13", "C14", "C15", "C16"};
  for (const char* n : names) chain.push_back({n, 1.0});
  atoms(chain);
  for (int i = 1; i <= 16; ++i)
    for (int j = 1; j <= 16; ++j) distmat.dist(i, j) = 2.0 * std::abs(i - j);
  CONECT();
  EXPECT_EQ(out(),
            (Lines{
                "  Connectivity table:",
                "         C1   C2   C3   C4   C5   C6   C7   C8   C9   C10  C11  C12  C13  C14 ",
                "  C1      0",
                "  C2      1    0",
                "  C3      2    1    0",
                "  C4      3    2    1    0",
                "  C5      3    3    2    1    0",
                "  C6      3    3    3    2    1    0",
                "  C7      3    3    3    3    2    1    0",
                "  C8      3    3    3    3    3    2    1    0",
                "  C9      3    3    3    3    3    3    2    1    0",
                "  C10     3    3    3    3    3    3    3    2    1    0",
                "  C11     3    3    3    3    3    3    3    3    2    1    0",
                "  C12     3    3    3    3    3    3    3    3    3    2    1    0",
                "  C13     3    3    3    3    3    3    3    3    3    3    2    1    0",
                "  C14     3    3    3    3    3    3    3    3    3    3    3    2    1    0",
                "  C15     3    3    3    3    3    3    3    3    3    3    3    3    2    1",
                "  C16     3    3    3    3    3    3    3    3    3    3    3    3    3    2",
                "         C15  C16 ",
                "  C15     0",
                "  C16     1    0",
                "  ",
            }));
}

TEST_F(Conect, NoPrintBelowLevelTwo) {
  kwopts.ip(12) = 1;
  water();
  CONECT();
  EXPECT_EQ(out(), Lines{});
}

// ---------------------------------------------------------------------------
// Dealiasing connectivity

class Dconect : public Conect {
 protected:
  // Atom 1 with three neighbours in shell 1 at the scaled distances x
  // (radii 1 bohr: r = 2x); the neighbours are in shell 2 of each other.
  void star(const std::array<double, 3>& x) {
    atoms({{"A1", 1.0}, {"B2", 1.0}, {"B3", 1.0}, {"B4", 1.0}});
    conpar.naynum = 3;
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) bondtab.iconn(i, j) = i == j ? 0 : (i == 1 || j == 1) ? 1 : 2;
    for (int j = 2; j <= 4; ++j) dist(1, j, 2.0 * x[std::size_t(j - 2)]);
    dist(2, 3, 3.0);
    dist(2, 4, 3.0);
    dist(3, 4, 3.0);
    dafcon.idafcon = 1;
    dafcon.naydaf(1) = 2;
  }
};

const std::string kModify = "   Modifiy daf connectivity?  =========================";

TEST_F(Dconect, BandAroundTheCutStaysTogether) {
  struct Case {
    const char* what;
    std::array<double, 3> x;  // atoms 2, 3, 4
    std::array<int, 3> connd; // row 1 afterwards
    Lines band;               // the rnay and nlow lines
    Lines rows;               // the changed-neighbour list
  };
  const Case cases[] = {
      {"band reaches over the cut: all stay", {0.9, 0.95, 1.0}, {1, 1, 1},
       {" rnay(),rlow,rhigh   0.94999999999999996       0.64999998807907100        1.2500000119209289     ",
        " nlow,nhigh            2           1"},
       {"A1      0.000000    0    0", "B2      0.900000    1    1", "B3      0.950000    1    1",
        "B4      1.000000    1    1"}},
      {"band below the cut: the far atom leaves", {0.5, 0.55, 1.0}, {1, 1, 2},
       {" rnay(),rlow,rhigh   0.55000000000000004       0.24999998807907109       0.85000001192092900     ",
        " nlow,nhigh            2           0"},
       {"A1      0.000000    0    0", "B2      0.500000    1    1", "B3      0.550000    1    1",
        "B4      1.000000    1    2"}},
      {"band across the cut, not mostly inside: it leaves whole", {1.05, 0.5, 1.0}, {2, 1, 2},
       {" rnay(),rlow,rhigh    1.0000000000000000       0.69999998807907104        1.3000000119209290     ",
        " nlow,nhigh            1           1"},
       {"A1      0.000000    0    0", "B2      1.050000    1    2", "B3      0.500000    1    1",
        "B4      1.000000    1    2"}},
  };
  for (const Case& c : cases) {
    SetUp();
    star(c.x);
    DCONECT();
    for (int j = 2; j <= 4; ++j) EXPECT_EQ(dafcon.connd(1, j), c.connd[std::size_t(j - 2)]) << c.what << " " << j;
    // Only row 1 changes: the rest is iconn.
    for (int i = 2; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) EXPECT_EQ(dafcon.connd(i, j), bondtab.iconn(i, j)) << c.what;
    Lines want = {kModify, "", " Atom_a A1   has too many            1 -th", " nearest-neighbohrs            3",
                  " maximum requested             2"};
    want.insert(want.end(), c.band.begin(), c.band.end());
    want.insert(want.end(), {" New list of changed neighbohrs ", " Atom_b  Rab  Connectivity",
                             "              Old    New   "});
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    want.push_back("");
    EXPECT_EQ(out(), want) << c.what;
  }
}

TEST_F(Dconect, NoAtomAllowedMovesTheWholeShell) {
  star({0.9, 0.95, 1.0});
  dafcon.naydaf(1) = 0;
  DCONECT();
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(dafcon.connd(1, j), 2) << j;
  const Lines got = out();
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[4], " maximum requested             0");
  EXPECT_EQ(got[5], " New list of changed neighbohrs ");
}

TEST_F(Dconect, ShellsWithinTheirLimitsAreCopied) {
  star({0.9, 0.95, 1.0});
  dafcon.naydaf(1) = 3;
  DCONECT();
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(dafcon.connd(i, j), bondtab.iconn(i, j));
  EXPECT_EQ(out(), (Lines{kModify, "  No all number of near-neigh look ok", ""}));
}

TEST_F(Dconect, PlainCopyOrTheSectionsTable) {
  star({0.9, 0.95, 1.0});
  dafcon.idafcon = 0;
  dafcon.connd(1, 2) = 7;
  dafcon.connd(5, 5) = 9;  // beyond natom: left alone
  DCONECT();
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(dafcon.connd(i, j), bondtab.iconn(i, j));
  EXPECT_EQ(dafcon.connd(5, 5), 9);

  dafcon.idafcon = 2;
  dafcon.connd(1, 2) = 7;
  DCONECT();
  EXPECT_EQ(dafcon.connd(1, 2), 7);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Dconect, ConectTrimsAfterBuildingTheTable) {
  // Rule 1 on a centre with three bonded neighbours, one per shell 1 allowed.
  atoms({{"A1", 1.0}, {"B2", 1.0}, {"B3", 1.0}, {"B4", 1.0}});
  for (int j = 2; j <= 4; ++j) dist(1, j, 1.8 + 0.1 * j);  // scaled 1.0, 1.05, 1.1
  dist(2, 3, 3.5);
  dist(2, 4, 3.5);
  dist(3, 4, 3.5);
  conpar.naynum = 3;
  dafcon.idafcon = 1;
  dafcon.naydaf(1) = 1;
  CONECT();
  EXPECT_EQ(bondtab.iconn(1, 3), 1);
  // Band 1.0 +- 0.3 holds all three: nlow 1 is not above nhigh 2, so the
  // band leaves whole (keep = m - nlow = 0), the first atom with it.
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(dafcon.connd(1, j), 2) << j;
  EXPECT_EQ(dafcon.connd(2, 1), 1);
  EXPECT_EQ(out()[0], kModify);
}

// ---------------------------------------------------------------------------
// Histograms

class Hist : public Conect {
 protected:
  // Five atoms of radius 1 bohr; atoms 4 and 5 without a nucleus. Pairs
  // (shell, r): 2-1 (1, 2.0), 3-1 (1, 2.2), 3-2 (2 through atom 1, 3.7),
  // 4-1 (1, 0.05), 4-2 and 4-3 (2 through atom 1, 9.0), 5-4 (3, 4.5),
  // 5-1, 5-2, 5-3 (4 = naynum, 25.0).
  void molecule() {
    atoms({{"A1", 1.0}, {"A2", 1.0}, {"A3", 1.0}, {"X4", 1.0, 0, 0}, {"X5", 1.0, 0, 0}});
    dist(1, 2, 2.0);
    dist(1, 3, 2.2);
    dist(2, 3, 3.7);
    dist(1, 4, 0.05);
    dist(2, 4, 9.0);
    dist(3, 4, 9.0);
    dist(4, 5, 4.5);
    for (int j = 1; j <= 3; ++j) dist(j, 5, 25.0);
    conpar.naynum = 4;
    conpar.conpar(3) = 5.0;
    kwopts.ip(12) = 3;
  }
  // The expected file: 200 lines of zeros in ncol columns, with the given
  // counts (bin, shell, count).
  static Lines expected(int ncol, const std::vector<std::array<int, 3>>& counts) {
    Lines want;
    for (int k = 1; k <= 200; ++k) {
      std::vector<int> c(std::size_t(ncol), 0);
      for (const auto& e : counts)
        if (e[0] == k) c[std::size_t(e[1] - 1)] += e[2];
      char buf[16];
      std::snprintf(buf, sizeof buf, "%5d     ", k);
      std::string line = buf;
      if (ncol == 0) line = line.substr(0, 5);
      for (int v : c) {
        std::snprintf(buf, sizeof buf, "%5d", v);
        line += buf;
      }
      want.push_back(line);
    }
    return want;
  }
};

TEST_F(Hist, ConectWritesBothFilesAtLevelThree) {
  molecule();
  CONECT();
  ASSERT_EQ(bondtab.iconn(3, 2), 2);
  ASSERT_EQ(bondtab.iconn(5, 4), 3);
  ASSERT_EQ(bondtab.iconn(5, 1), 4);

  const Lines gram = dir_.lines("hist.gram");
  ASSERT_EQ(gram.size(), 200u);
  EXPECT_EQ(gram[0], "    1         1    0    0    0");  // 0.05 bohr counts in the first bin
  EXPECT_EQ(gram[1], "    2         0    0    0    0");
  EXPECT_EQ(gram, expected(4, {{1, 1, 1}, {20, 1, 1}, {22, 1, 1}, {37, 2, 1}, {45, 3, 1}, {90, 2, 2}, {200, 4, 3}}));

  // Scaled by 2 bohr: 0.025, 1.0, 1.1, 1.85, 4.5, 2.25, 12.5.
  const Lines cov = dir_.lines("hist.cov");
  ASSERT_EQ(cov.size(), 200u);
  EXPECT_EQ(cov[0], "    1         1    0    0    0");
  EXPECT_EQ(cov, expected(4, {{1, 1, 1}, {10, 1, 1}, {11, 1, 1}, {18, 2, 1}, {45, 2, 2}, {22, 3, 1}, {125, 4, 3}}));

  // The pair lines on the output file: ten pairs for each histogram.
  const Lines got = out();
  // The table print (8 lines; the dealiasing copy prints nothing), then
  // two lines for each of the ten pairs in each histogram.
  ASSERT_EQ(got.size(), 8u + 2u * 20u);
  EXPECT_EQ(got[0], "  Connectivity table:");
  std::size_t at = 0;
  while (at < got.size() && got[at].rfind(" ia,ja", 0) != 0) ++at;
  ASSERT_LT(at + 1, got.size());
  EXPECT_EQ(got[at], " ia,ja,nayval              2           1           1");
  EXPECT_EQ(got[at + 1], " ia,ja,ival,rval           2           1          20   2.0000000000000000     ");
  EXPECT_EQ(got[at + 6], " ia,ja,nayval              4           1           1");
  EXPECT_EQ(got[at + 7], " ia,ja,ival,rval           4           1           1   5.0000000000000003E-002");
  // The same pair in the covalent histogram.
  EXPECT_EQ(got[at + 20 + 7], " ia,ja,ival,rval           4           1           1   2.5000000000000001E-002");
}

TEST_F(Hist, NoFilesBelowLevelThree) {
  molecule();
  kwopts.ip(12) = 2;
  CONECT();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hist.gram"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hist.cov"));
}

TEST_F(Hist, FilesAreRewrittenWhole) {
  molecule();
  {
    std::FILE* f = std::fopen((dir_ / "hist.gram").c_str(), "w");
    for (int k = 0; k < 300; ++k) std::fputs("old line\n", f);
    std::fclose(f);
  }
  NAYHISTG();
  NAYHISTG();
  EXPECT_EQ(dir_.lines("hist.gram").size(), 200u);
}

TEST_F(Hist, ShellsBeyondTenCountInTheLastColumn) {
  atoms({{"A1", 1.0}, {"A2", 1.0}, {"A3", 1.0}});
  dist(1, 2, 2.0);
  dist(1, 3, 3.0);
  dist(2, 3, 4.0);
  bondtab.iconn(2, 1) = 12;
  bondtab.iconn(3, 1) = 10;
  bondtab.iconn(3, 2) = 0;  // the atom itself: not counted
  conpar.naynum = 12;
  NAYHISTG();
  EXPECT_EQ(dir_.lines("hist.gram"), expected(10, {{20, 10, 1}, {30, 10, 1}}));
  const Lines got = out();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4], " ia,ja,nayval              3           2           0");
}

TEST_F(Hist, NoShellsNoColumns) {
  molecule();
  conpar.naynum = 0;
  NAYHISTC();
  const Lines cov = dir_.lines("hist.cov");
  ASSERT_EQ(cov.size(), 200u);
  EXPECT_EQ(cov[0], "    1");
  EXPECT_EQ(cov[199], "  200");
}

TEST_F(Hist, AnUnopenableFileIsFatal) {
  molecule();
  std::filesystem::create_directory(dir_ / "hist.cov");
  EXPECT_EQ(dir_.fatal_message([] { NAYHISTC(); }),
            (Lines{" Error opening file hist.cov in subr nayhistc", " [ runtime error code     10 ]"}));
}

}  // namespace
