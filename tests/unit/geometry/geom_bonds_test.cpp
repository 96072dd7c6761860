// The bond matrices: covalent bonds by distance with the second try of
// unbonded atoms, fragments joined at their closest contacts, hydrogen bonds
// by distance and angle, the bonds of highly connected atoms dropped, the
// difference lists and the union of two matrices, and the solvent-surface
// fragment test.
#include "main/geometry/geom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Pairs = std::set<std::pair<int, int>>;

const double kBohr = double(0.52917725f);  // angstrom per bohr
const double kPi = 3.14159265358979323846;

struct Atom {
  int z;
  double x, y, z_;  // angstrom
};

// Default radii (angstrom) of the elements used here: covalent, van der
// Waals, second van der Waals.
struct Radii {
  double cov, vdw, vdw2;
};
Radii radii_of(int z) {
  switch (z) {
    case 1: return {0.32, 1.5975, 1.15};
    case 6: return {0.77, 1.94915, 1.9};
    case 7: return {0.75, 1.83105, 1.6};
    case 8: return {0.73, 1.7023, 1.6};
    default: return {1.0, 1.5, 1.5};
  }
}

std::string label(int z, int i) {
  const char* sym = z == 1 ? "H" : z == 6 ? "C" : z == 7 ? "N" : z == 8 ? "O" : "X";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%s%d", sym, i);
  return buf;
}

// The bonds (i < j, entry (i, j) equal to 1) of a 200 x 200 matrix.
Pairs bonds_of(const BondMatrix& b) {
  Pairs p;
  for (int j = 1; j <= molsize.natom; ++j)
    for (int i = 1; i < j; ++i)
      if (b(i, j) == 1) p.insert({i, j});
  return p;
}

class BondsTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    kwopts = kwopts_blk{};
    for (auto& v : kwopts.ip) v = 1;
    convfac.bohr = kBohr;
    bondtab.covfac = double(1.2f);
    solvset.radprb = double(1.4f);
    taskflg.isolv = 0;
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    distmat = distmat_blk{};
    molsize.natom = 0;
  }

  // Atoms in angstrom: atomtab (bohr), labels, default radii in bohr, and
  // the distances.
  void set_atoms(const std::vector<Atom>& atoms) {
    molsize.natom = int(atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = atoms[std::size_t(i - 1)];
      atomtab.iatno(i) = a.z;
      atomtab.iatnuc(i) = 1;
      atomtab.xyz(i, 1) = a.x / kBohr;
      atomtab.xyz(i, 2) = a.y / kBohr;
      atomtab.xyz(i, 3) = a.z_ / kBohr;
      atlabel.atlab(i) = label(a.z, i);
      const Radii r = radii_of(a.z);
      atprop.cov(i) = r.cov / kBohr;
      atprop.vdw(i) = r.vdw / kBohr;
      atprop.vdw2(i) = r.vdw2 / kBohr;
    }
    for (int i = 1; i <= molsize.natom; ++i)
      for (int j = 1; j <= molsize.natom; ++j) {
        double s = 0.0;
        for (int k = 1; k <= 3; ++k) s += std::pow(atomtab.xyz(i, k) - atomtab.xyz(j, k), 2);
        distmat.dist(i, j) = std::sqrt(s);
      }
  }

  // n abstract atoms, every pair 10 angstrom apart unless given (angstrom).
  void set_table(int n, const std::vector<std::pair<std::pair<int, int>, double>>& d) {
    molsize.natom = n;
    for (int i = 1; i <= n; ++i) {
      atomtab.iatno(i) = 6;
      atomtab.iatnuc(i) = 1;
      for (int j = 1; j <= n; ++j) distmat.dist(i, j) = i == j ? 0.0 : 10.0 / kBohr;
    }
    for (const auto& [p, r] : d) {
      distmat.dist(p.first, p.second) = r / kBohr;
      distmat.dist(p.second, p.first) = r / kBohr;
    }
  }

  Lines out() { return dir_.lines("out"); }
};

BondMatrix with_bonds(const Pairs& p) {
  BondMatrix b{};
  for (const auto& [i, j] : p) b(i, j) = b(j, i) = 1;
  return b;
}

// ---------------------------------------------------------------------------
// COVBONDS

// Cases on abstract atoms of given covalent radii (angstrom), covfac 1.2.
struct CovCase {
  const char* what;
  std::vector<double> cov;
  std::vector<std::pair<std::pair<int, int>, double>> dist;
  Pairs bonds;
};

TEST_F(BondsTest, CovalentBondsByScaledRadiiWithASecondTryForUnbondedAtoms) {
  // Pair 1-2 (radii 0.75 each) is bonded below 1.8 angstrom.
  const CovCase cases[] = {
      {"inside the scaled sum", {0.75, 0.75}, {{{1, 2}, 1.79}}, {{1, 2}}},
      {"two unbonded atoms retry with both radii enlarged: (0.75+0.75)*1.44 = 2.16",
       {0.75, 0.75}, {{{1, 2}, 2.15}}, {{1, 2}}},
      {"beyond the enlarged sum", {0.75, 0.75}, {{{1, 2}, 2.17}}, {}},
      // Atoms 1-2 bonded (1.0 apart); atom 3 alone retries with 1.2 x its
      // radius against atom 2's own: (0.75 + 0.9) * 1.2 = 1.98.
      {"an unbonded atom joins a bonded one on the second try", {0.75, 0.75, 0.75},
       {{{1, 2}, 1.0}, {{2, 3}, 1.97}, {{1, 3}, 2.97}}, {{1, 2}, {2, 3}}},
      {"but not as far as both radii enlarged", {0.75, 0.75, 0.75},
       {{{1, 2}, 1.0}, {{2, 3}, 2.1}, {{1, 3}, 3.1}}, {{1, 2}}},
  };
  for (const CovCase& c : cases) {
    SetUp();
    set_table(int(c.cov.size()), c.dist);
    for (int i = 1; i <= molsize.natom; ++i) atprop.cov(i) = c.cov[std::size_t(i - 1)] / kBohr;
    BondMatrix b;
    for (auto& v : b) v = 7;
    COVBONDS(b.data(), plimit::npa);
    EXPECT_EQ(bonds_of(b), c.bonds) << c.what;
    for (int i = 1; i <= molsize.natom; ++i)
      for (int j = 1; j <= molsize.natom; ++j) {
        const bool bonded = c.bonds.count({std::min(i, j), std::max(i, j)}) > 0;
        EXPECT_EQ(b(i, j), bonded ? 1 : 0) << c.what << " " << i << "," << j;
      }
    EXPECT_EQ(b(molsize.natom + 1, 1), 7) << c.what;  // rows beyond natom untouched
    EXPECT_EQ(out(), Lines{}) << c.what;
  }
}

TEST_F(BondsTest, CovalentBondsUseTheCallersLeadingDimension) {
  // Water, in a 5 x 5 matrix.
  set_atoms({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}});
  std::vector<std::int32_t> b(25, 7);
  COVBONDS(b.data(), 5);
  auto e = [&](int i, int j) { return b[std::size_t((j - 1) * 5 + (i - 1))]; };
  const int expected[3][3] = {{0, 1, 1}, {1, 0, 0}, {1, 0, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(e(i, j), expected[i - 1][j - 1]) << i << "," << j;
  for (int i = 4; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(e(i, j), 7);
      EXPECT_EQ(e(j, i), 7);
    }
}

TEST_F(BondsTest, CovalentBondsPrintedAtPrintLevelTwo) {
  set_atoms({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}, {7, 5, 5, 5}});
  kwopts.ip(12) = 2;
  BondMatrix b{};
  COVBONDS(b.data(), plimit::npa);
  EXPECT_EQ(out(), (Lines{"  Covalent bonds (by distance):", "  O1    H2    H3  ", "  H2    O1  ",
                          "  H3    O1  ", "  N4  ", ""}));
}

TEST_F(BondsTest, CovalentBondsMatrixSmallerThanTheMoleculeIsFatal) {
  set_atoms({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}});
  std::vector<std::int32_t> b(4, 0);
  EXPECT_EQ(dir_.fatal_message([&] { COVBONDS(b.data(), 2); }), Lines{" ibond too small in covbonds"});
}

// ---------------------------------------------------------------------------
// BONDIT

// Water at (x0, 0, 0) with the hydrogens towards +x (dir 1) or -x (dir -1),
// in the xy plane: O-H 0.96 angstrom, H-O-H 104.5 degrees.
std::vector<Atom> water(double x0, int dir) {
  const double half = 104.5 / 2 * kPi / 180;
  const double hx = x0 + dir * 0.96 * std::cos(half), hy = 0.96 * std::sin(half);
  return {{8, x0, 0, 0}, {1, hx, hy, 0}, {1, hx, -hy, 0}};
}

std::vector<Atom> join(std::vector<Atom> a, const std::vector<Atom>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class BonditTest : public BondsTest {
 protected:
  // The covalent bonds of the atoms, as the connectivity would give them.
  BondMatrix covalent() {
    BondMatrix b{};
    COVBONDS(b.data(), plimit::npa);
    return b;
  }
};

const char* kTwoFragments = "  detected            2  molecular fragments";

TEST_F(BonditTest, HydrogenBondedWaterPairIsJoinedAtItsClosestOHContactOnly) {
  // Donor water 1-3 with H2 on the O...O line, acceptor O4 3 angstrom away:
  // H2...O4 = 2.04 angstrom is the closest contact; the 2 angstrom cap lies
  // below it, so no further cross bond can be made.
  const std::vector<Atom> donor = {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}};
  const double a = 127.0 * kPi / 180;  // acceptor hydrogens pointing away
  const std::vector<Atom> acceptor = {{8, 3.0, 0, 0},
                                      {1, 3.0 - 0.96 * std::cos(a), 0, 0.96 * std::sin(a)},
                                      {1, 3.0 - 0.96 * std::cos(a), 0, -0.96 * std::sin(a)}};
  set_atoms(join(donor, acceptor));
  const BondMatrix conn = covalent();
  BondMatrix b{};
  BONDIT(b, conn);
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {1, 3}, {4, 5}, {4, 6}, {2, 4}}));
  EXPECT_EQ(out(), Lines{kTwoFragments});
}

TEST_F(BonditTest, WatersFacingEachOtherGetTheClosestAndTheFurtherCrossBonds) {
  // O...O 3 angstrom with both pairs of hydrogens facing: H2...H5 and
  // H3...H6 are 1.825 angstrom apart (equal; the first one found is the
  // closest contact), O...H 2.53 angstrom.
  set_atoms(join(water(0, 1), water(3, -1)));
  ASSERT_NEAR(distmat.dist(2, 5) * kBohr, 1.825, 1e-3);
  ASSERT_EQ(distmat.dist(2, 5), distmat.dist(3, 6));
  const BondMatrix conn = covalent();

  BondMatrix b{};
  BONDIT(b, conn);
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {1, 3}, {4, 5}, {4, 6}, {2, 5}, {3, 6}}));
  EXPECT_EQ(out(), Lines{kTwoFragments});
  // Entries other than bonds keep the connectivity's values.
  EXPECT_EQ(b(1, 1), 0);

  SetUp();
  set_atoms(join(water(0, 1), water(3, -1)));
  kwopts.iopt(82) = 1;
  BONDIT(b, conn);
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {1, 3}, {4, 5}, {4, 6}, {2, 5}}));
  EXPECT_EQ(out(), Lines{kTwoFragments});
}

TEST_F(BonditTest, OneMoleculeIsLeftAsItsConnectivity) {
  set_atoms(water(0, 1));
  BondMatrix conn = covalent();
  conn(2, 3) = conn(3, 2) = 2;  // a second-shell entry is kept as it is
  BondMatrix b{};
  BONDIT(b, conn);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(b(i, j), conn(i, j)) << i << "," << j;
  EXPECT_EQ(out(), Lines{});
}

// Fragments {1,2}, {3,4}, {5}, {6} on a distance table (angstrom):
// closest contact 1-3 at 1.0, so rcut = 1.3; atom 5 is near 2 and 4, atom 6
// near 1 and 2.
const std::vector<std::pair<std::pair<int, int>, double>> kFourFragments = {
    {{1, 2}, 1.0}, {{3, 4}, 1.0}, {{1, 3}, 1.0}, {{2, 5}, 1.2},
    {{4, 5}, 1.25}, {{1, 6}, 1.05}, {{2, 6}, 1.1}};

TEST_F(BonditTest, FurtherContactsFollowTheJoinedFlags) {
  set_table(6, kFourFragments);
  const BondMatrix conn = with_bonds({{1, 2}, {3, 4}});
  BondMatrix b{};
  BONDIT(b, conn);
  // Pass 1: 1-3 closest; in row 5 atom 5 takes both 2 and 4 (its own flag is
  // read at the start of its row); in row 6 atom 2 is already joined, so 6
  // stays apart. Pass 2 joins 6 at its closest contact, 1-6.
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {3, 4}, {1, 3}, {2, 5}, {4, 5}, {1, 6}}));
  EXPECT_EQ(out(), Lines{"  detected            4  molecular fragments"});
}

TEST_F(BonditTest, OneCrossBondPerPassWithIopt82) {
  set_table(6, kFourFragments);
  kwopts.iopt(82) = 1;
  const BondMatrix conn = with_bonds({{1, 2}, {3, 4}});
  BondMatrix b{};
  BONDIT(b, conn);
  // Pass 1: 1-3; pass 2: 1-6 (1.05); pass 3: 2-5 (1.2).
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {3, 4}, {1, 3}, {1, 6}, {2, 5}}));
  EXPECT_EQ(out(), Lines{"  detected            4  molecular fragments"});
}

TEST_F(BonditTest, FurtherContactsAreCutAtTheSmallerOf1p3TimesTheClosestAnd2Angstrom) {
  struct Case {
    const char* what;
    double closest, other;
    bool bonded;
  };
  const Case cases[] = {
      {"1.3 x 1.0 = 1.3: 1.29 is inside", 1.0, 1.29, true},
      {"1.3 x 1.0 = 1.3: 1.31 is outside", 1.0, 1.31, false},
      {"1.3 x 1.8 = 2.34 is capped at 2: 1.99 is inside", 1.8, 1.99, true},
      {"1.3 x 1.8 = 2.34 is capped at 2: 2.01 is outside", 1.8, 2.01, false},
  };
  for (const Case& c : cases) {
    SetUp();
    // Fragments {1,2} and {3,4}: 1-3 the closest contact, 2-4 the other.
    set_table(4, {{{1, 2}, 1.0}, {{3, 4}, 1.0}, {{1, 3}, c.closest}, {{2, 4}, c.other}});
    const BondMatrix conn = with_bonds({{1, 2}, {3, 4}});
    BondMatrix b{};
    BONDIT(b, conn);
    EXPECT_EQ(b(2, 4) == 1 && b(4, 2) == 1, c.bonded) << c.what;
    EXPECT_EQ(b(1, 3), 1) << c.what;
  }
}

TEST_F(BonditTest, AnAtomWithoutNuclearChargeTakesPartInFurtherContactsOnly) {
  // Atom 3 has no nuclear charge: it is in no fragment, is never the closest
  // contact, but bonds to a not yet joined atom within the cut.
  set_table(4, {{{1, 2}, 1.0}, {{1, 3}, 0.5}, {{1, 4}, 1.5}, {{2, 3}, 1.6}});
  atomtab.iatnuc(3) = 0;
  const BondMatrix conn = with_bonds({{1, 2}});
  BondMatrix b{};
  BONDIT(b, conn);
  // Closest contact 1-4 (1.5; rcut 1.95); then row 3: atom 2, not joined,
  // at 1.6.
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {1, 4}, {2, 3}}));
  EXPECT_EQ(out(), Lines{kTwoFragments});
}

// ---------------------------------------------------------------------------
// HBONDIT

struct HbondCase {
  const char* what;
  int donor_z, acceptor_z;
  double d;      // H...acceptor, angstrom
  double angle;  // donor-H...acceptor, degrees
  bool donor_bonded;
  bool added;
};

class HbonditTest : public BondsTest {
 protected:
  // Donor 1 at the origin, H2 0.96 angstrom along x, acceptor 3 at distance d
  // from H2 with the angle 1-2-3 given.
  void place(int donor_z, int acceptor_z, double d, double angle_deg) {
    const double t = (180.0 - angle_deg) * kPi / 180;
    set_atoms({{donor_z, 0, 0, 0}, {1, 0.96, 0, 0}, {acceptor_z, 0.96 + d * std::cos(t), d * std::sin(t), 0}});
  }
};

TEST_F(HbonditTest, HydrogenBondsByElementDistanceAndAngle) {
  // 0.9 x (1.5975 + 1.7023) = 2.96982 angstrom; covalent sum 0.32 + 0.73.
  const HbondCase cases[] = {
      {"O-H...O 1.9 angstrom, 170 degrees", 8, 8, 1.9, 170, true, true},
      {"85 degrees", 8, 8, 1.9, 85, true, false},
      {"95 degrees", 8, 8, 1.9, 95, true, true},
      {"just inside the scaled van der Waals sum", 8, 8, 2.969, 170, true, true},
      {"just beyond it", 8, 8, 2.971, 170, true, false},
      {"closer than the covalent sum", 8, 8, 1.04, 170, true, false},
      {"at least the covalent sum", 8, 8, 1.06, 170, true, true},
      {"N-H...O", 7, 8, 1.9, 170, true, true},
      {"C-H...O: carbon is no donor", 6, 8, 1.9, 170, true, false},
      {"O-H...C: carbon is no acceptor", 8, 6, 1.9, 170, true, false},
      {"O...H...O without the O-H bond", 8, 8, 1.9, 170, false, false},
  };
  for (const HbondCase& c : cases) {
    SetUp();
    place(c.donor_z, c.acceptor_z, c.d, c.angle);
    BondMatrix b{};
    if (c.donor_bonded) b(1, 2) = b(2, 1) = 1;
    const BondMatrix before = b;
    HBONDIT(b);
    Pairs expected = bonds_of(before);
    if (c.added) expected.insert({2, 3});
    EXPECT_EQ(bonds_of(b), expected) << c.what;
    EXPECT_EQ(b(1, 1), 0) << c.what;
    EXPECT_EQ(out(), Lines{}) << c.what;
  }
}

TEST_F(HbonditTest, Iopt81LeavesTheMatrixUnchanged) {
  place(8, 8, 1.9, 170);
  kwopts.iopt(81) = 1;
  BondMatrix b{};
  b(1, 2) = b(2, 1) = 1;
  b(1, 3) = b(3, 1) = 3;
  const BondMatrix before = b;
  HBONDIT(b);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(b(i, j), before(i, j)) << i << "," << j;
}

TEST_F(HbonditTest, TraceLinesAtPrintLevelTwo) {
  place(8, 8, 1.9, 170);
  kwopts.ip(70) = 2;
  BondMatrix b{};
  b(1, 2) = b(2, 1) = 1;
  HBONDIT(b);
  const double cov = (0.32 + 0.73) / kBohr, vdw = double(0.9f) * (1.5975 + 1.7023) / kBohr;
  char line1[128], line2[128];
  std::snprintf(line1, sizeof line1, "HBONDIT: ja,ia,ka,rik,cov,vdw  1  2  3%10.6f%10.6f%10.6f", 1.9 / kBohr, cov,
                vdw);
  // The new bond makes the acceptor a second partner of the hydrogen, tried
  // in turn as a donor; the old donor is then too close to be an acceptor.
  std::snprintf(line2, sizeof line2, "HBONDIT: ja,ia,ka,rik,cov,vdw  3  2  1%10.6f%10.6f%10.6f", 0.96 / kBohr, cov,
                vdw);
  EXPECT_EQ(out(), (Lines{"HBONDIT: ja,ia  1  2      8   1", line1, "HBONDIT: ja,ia  3  2      8   1", line2}));
  EXPECT_EQ(bonds_of(b), (Pairs{{1, 2}, {2, 3}}));
}

// ---------------------------------------------------------------------------
// BREAKIT

TEST_F(BondsTest, BreakitDropsAtomsWithFiveBondsToLowerNumberedAtoms) {
  struct Case {
    const char* what;
    int centre;            // bonded to the atoms listed
    std::vector<int> partners;
    bool removed;
  };
  const Case cases[] = {
      {"atom 1 with six bonds: none to lower atoms", 1, {2, 3, 4, 5, 6, 7}, false},
      {"atom 7 bonded to atoms 1 to 6", 7, {1, 2, 3, 4, 5, 6}, true},
      {"five lower partners are enough", 7, {2, 3, 4, 5, 6}, true},
      {"four lower partners and two higher ones are not", 5, {1, 2, 3, 4, 6, 7}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    molsize.natom = 8;
    BondMatrix in{};
    for (int p : c.partners) in(c.centre, p) = in(p, c.centre) = 1;
    in(8, 1) = in(1, 8) = 1;           // an unrelated bond
    in(c.centre, 8) = in(8, c.centre) = 2;  // a second-shell entry
    BondMatrix out_m;
    for (auto& v : out_m) v = 9;
    BREAKIT(out_m, in);
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 8; ++j) {
        const bool cleared = c.removed && (i == c.centre || j == c.centre);
        EXPECT_EQ(out_m(i, j), cleared ? 0 : in(i, j)) << c.what << " " << i << "," << j;
      }
  }
}

// ---------------------------------------------------------------------------
// BONDUN

TEST_F(BondsTest, BondunReadsTheUpperTriangleOnly) {
  molsize.natom = 3;
  const int ld = 4;
  std::vector<std::int32_t> in(16, 0), out_m(16, 0);
  auto e = [ld](std::vector<std::int32_t>& m, int i, int j) -> std::int32_t& {
    return m[std::size_t((j - 1) * ld + (i - 1))];
  };
  e(in, 1, 2) = 1;  // upper: taken both ways
  e(in, 3, 2) = 1;  // lower: ignored
  e(in, 1, 3) = 2;  // not a bond
  e(in, 3, 4) = 1;  // beyond natom
  e(out_m, 2, 3) = 5;  // kept
  BONDUN(out_m.data(), ld, in.data());
  std::vector<std::int32_t> expected(16, 0);
  e(expected, 1, 2) = e(expected, 2, 1) = 1;
  e(expected, 2, 3) = 5;
  EXPECT_EQ(out_m, expected);
}

// ---------------------------------------------------------------------------
// BONDIFF

class BondiffTest : public BondsTest {
 protected:
  // Two ld x ld matrices over natom atoms that differ at the given upper
  // pairs (j < i as (j, i)); ib1 holds 1 there, ib2 0.
  void differ(int natom, const std::vector<std::pair<int, int>>& pairs) {
    molsize.natom = natom;
    ld = natom;
    ib1.assign(std::size_t(ld * ld), 0);
    ib2.assign(std::size_t(ld * ld), 0);
    for (const auto& [j, i] : pairs) ib1[std::size_t((i - 1) * ld + (j - 1))] = 1;
  }
  int ld = 0;
  std::vector<std::int32_t> ib1, ib2;
};

TEST_F(BondiffTest, DifferingPairsFillBothPartnersLists) {
  differ(4, {{1, 2}, {1, 3}, {2, 3}});
  // A difference below the diagonal is not read.
  ib1[std::size_t((1 - 1) * ld + (4 - 1))] = 1;
  const int ldl = 12;
  std::vector<std::int32_t> list(std::size_t(ldl * 4), 0), n(4, 0);
  // Atom 3 already lists atom 1: not repeated.
  list[std::size_t(2 * ldl)] = 1;
  n[2] = 1;
  BONDIFF(ib1.data(), ld, ib2.data(), list.data(), ldl, n.data());
  EXPECT_EQ(n, (std::vector<std::int32_t>{2, 2, 2, 0}));
  auto entries = [&](int a) {
    return std::vector<std::int32_t>(list.begin() + (a - 1) * ldl, list.begin() + (a - 1) * ldl + n[a - 1]);
  };
  EXPECT_EQ(entries(1), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(entries(2), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(entries(3), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(out(), (Lines{" BONDIFF: ia,ja   2     1", " BONDIFF: ia,ja   3     1", " BONDIFF: ia,ja   3     2",
                          "", " ia, nnay(ia)   1     2     2   3", " ia, nnay(ia)   2     2     1   3",
                          " ia, nnay(ia)   3     2     1   2"}));
}

TEST_F(BondiffTest, AFullListLeavesThePartnerOutWithALine) {
  differ(4, {{1, 2}, {1, 3}, {1, 4}});
  const int ldl = 2;
  // One spare column past the lists: nothing may be written there.
  std::vector<std::int32_t> list(std::size_t(ldl * 4 + 1), -5), n(4, 0);
  BONDIFF(ib1.data(), ld, ib2.data(), list.data(), ldl, n.data());
  EXPECT_EQ(n, (std::vector<std::int32_t>{2, 1, 1, 1}));
  EXPECT_EQ(list, (std::vector<std::int32_t>{2, 3, 1, -5, 1, -5, 1, -5, -5}));
  EXPECT_EQ(out(), (Lines{" BONDIFF: ia,ja   2     1", " BONDIFF: ia,ja   3     1", " BONDIFF: ia,ja   4     1",
                          " BONDIFF: partner list of atom   1 is full; atom   4 left out", "",
                          " ia, nnay(ia)   1     2     2   3"}));
}

TEST_F(BondiffTest, LongListsContinueInFourColumnsOnTheSameLine) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 2; i <= 14; ++i) pairs.push_back({1, i});
  differ(14, pairs);
  const int ldl = 13;
  std::vector<std::int32_t> list(std::size_t(ldl * 14), 0), n(14, 0);
  BONDIFF(ib1.data(), ld, ib2.data(), list.data(), ldl, n.data());
  const Lines lines = out();
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], " ia, nnay(ia)   1    13     2   3   4   5   6   7   8   9  10  11  12  13  14");
}

// ---------------------------------------------------------------------------
// FRAGSOLV and ZFRAGSOLV

// Two oxygens: second radius 1.6 angstrom, probe 1.4, s = sqrt(1.6 x 4.4) =
// 2.6533 angstrom each: one surface below 5.3066 angstrom apart.
const Lines kSplitSurface = {
    "  The van der Waals surface of this system",
    "  consists of            2  disjoint fragments.",
    "  The current solvation method was not designed",
    "  for fragments and may give unreliable results.",
    "  If you wish to proceed anyway, set iopt142=1 ",
    "  in the &gen section of the input and rerun.",
};

TEST_F(BondsTest, SolventSurfaceInOnePiecePasses) {
  set_atoms({{8, 0, 0, 0}, {8, 5.30, 0, 0}});
  BondMatrix ib;
  for (auto& v : ib) v = 4;
  FRAGSOLV(ib);
  EXPECT_EQ(ib(1, 1), 1);
  EXPECT_EQ(ib(2, 2), 1);
  EXPECT_EQ(ib(1, 2), 1);
  EXPECT_EQ(ib(2, 1), 1);
  EXPECT_EQ(ib(3, 1), 0);
  EXPECT_EQ(ib(plimit::npa, plimit::npa), 0);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(BondsTest, SolventSurfaceInPiecesIsFatalUnlessIopt142) {
  set_atoms({{8, 0, 0, 0}, {8, 5.32, 0, 0}});
  BondMatrix ib{};
  EXPECT_EQ(dir_.fatal_message([&] { FRAGSOLV(ib); }), kSplitSurface);

  SetUp();
  set_atoms({{8, 0, 0, 0}, {8, 5.32, 0, 0}});
  kwopts.iopt(142) = 1;
  FRAGSOLV(ib);
  EXPECT_EQ(ib(1, 2), 0);
  EXPECT_EQ(ib(1, 1), 1);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(BondsTest, LargerProbeJoinsTheSurface) {
  set_atoms({{8, 0, 0, 0}, {8, 5.32, 0, 0}});
  solvset.radprb = double(1.5f);  // s = sqrt(1.6 x 4.6) = 2.7129
  BondMatrix ib{};
  FRAGSOLV(ib);
  EXPECT_EQ(ib(1, 2), 1);
}

TEST_F(BondsTest, ZfragsolvChecksOnlySolvationJobs) {
  set_atoms({{8, 0, 0, 0}, {8, 5.32, 0, 0}});
  const auto arrays = memtab.numarr;
  ZFRAGSOLV();  // isolv 0: nothing
  EXPECT_EQ(out(), Lines{});

  taskflg.isolv = 2;
  kwopts.iopt(142) = 1;
  ZFRAGSOLV();
  EXPECT_EQ(memtab.numarr, arrays);  // its block given back
  EXPECT_EQ(out(), Lines{});

  kwopts.iopt(142) = 0;
  EXPECT_EQ(dir_.fatal_message([] { ZFRAGSOLV(); }), kSplitSurface);
}

}  // namespace
