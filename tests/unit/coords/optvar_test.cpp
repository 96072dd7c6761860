// The coordinate choice: Z-matrix coordinates from hand-set Z-matrix tables
// (flags, held values, dummy atoms, near-linear bends, ill-defined
// torsions), the Cartesian coordinates, the degree-of-freedom counts and
// their listing, and the choice itself where it does not depend on the
// generator (no optimization, frozen Cartesian values).
#include "main/coords/optcoords.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/win32/fio.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

constexpr int Z = 0;  // Z-matrix row
constexpr int C = 2;  // Cartesian atom

// One atom: label, position (bohr), real-nucleus flag, line type, references.
struct Atom {
  const char* label;
  double x, y, z;
  int nuc;
  int typ;
  int r1, r2, r3;
};

// One list entry: kind, four atoms, izf, izv, izr.
struct Entry {
  int kind, a1, a2, a3, a4, f, v, r;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.kind << ", " << e.a1 << "," << e.a2 << "," << e.a3 << "," << e.a4 << " | " << e.f << ","
      << e.v << "," << e.r << "}";
}

std::vector<Entry> list() {
  std::vector<Entry> l;
  for (int n = 1; n <= optcnt.nopt; ++n)
    l.push_back({optcoord.izty(n), optcoord.iz(n, 1), optcoord.iz(n, 2), optcoord.iz(n, 3), optcoord.iz(n, 4),
                 optcoord.izf(n), optcoord.izv(n), optcoord.izr(n)});
  return l;
}

// Water: O1; H2 O1 r; H3 O1 r H2 a.
const std::vector<Atom> kWater = {
    {"O1", 0.0, 0.0, 0.0, 1, Z, 0, 0, 0},
    {"H2", 1.81, 0.0, 0.0, 1, Z, 1, 0, 0},
    {"H3", -0.4532, 1.7524, 0.0, 1, Z, 1, 2, 0},
};

// Hydrogen peroxide: O1; O2 O1; H3 O1 O2; H4 O2 O1 H3 (a torsion of 120).
const std::vector<Atom> kPeroxide = {
    {"O1", 0.0, 0.0, 0.0, 1, Z, 0, 0, 0},
    {"O2", 2.64, 0.0, 0.0, 1, Z, 1, 0, 0},
    {"H3", -0.3143, 1.7825, 0.0, 1, Z, 1, 2, 0},
    {"H4", 2.9543, -0.8913, 1.5437, 1, Z, 2, 1, 3},
};

// Propyne's C-C-C axis with a dummy atom X3 over C2: C1; C2 C1; X3 C2 C1
// (90); C4 C2 X3 (90) C1; H5 C4 C2 (110) X3. H5's torsion across the axis
// (reference C1 instead of X3) is ill-defined.
std::vector<Atom> propyne(bool across_axis) {
  return {
      {"C1", 0.0, 0.0, 0.0, 1, Z, 0, 0, 0},
      {"C2", 2.3, 0.0, 0.0, 1, Z, 1, 0, 0},
      {"X3", 2.3, 1.9, 0.0, 0, Z, 2, 1, 0},
      {"C4", 5.0, 0.0, 0.0, 1, Z, 2, 3, 1},
      {"H5", 5.7045, 1.9358, 0.0, 1, Z, 4, 2, across_axis ? 1 : 3},
  };
}

// Two near-linear bends (about 178.6 and 178.3 degrees): C1; C2 C1;
// H3 C1 C2; H4 C2 C1 H3.
const std::vector<Atom> kBent = {
    {"C1", 0.0, 0.0, 0.0, 1, Z, 0, 0, 0},
    {"C2", 2.5, 0.0, 0.0, 1, Z, 1, 0, 0},
    {"H3", -2.0, 0.05, 0.0, 1, Z, 1, 2, 0},
    {"H4", 4.5, 0.0, 0.06, 1, Z, 2, 1, 3},
};

class OptVar : public coordtest::CoordsTest {
 protected:
  void SetUp() override {
    CoordsTest::SetUp();
    lagrtab = lagrtab_blk{};
    zmatdef = zmatdef_blk{};
    zvarnam = zvarnam_blk{};
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    linflag = linflag_blk{};
    symflag = symflag_blk{};
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    optset.intopt = 2;
    taskflg.igeopt = 1;
    pathtan = pathtan_blk{};
    projrun = projrun_blk{};
  }
  static void molecule(const std::vector<Atom>& atoms) {
    molsize.natom = static_cast<int>(atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = atoms[i - 1];
      atlabel.atlab(i) = a.label;
      atomtab.xyz(i, 1) = a.x;
      atomtab.xyz(i, 2) = a.y;
      atomtab.xyz(i, 3) = a.z;
      atomtab.iatnuc(i) = a.nuc;
      zmatdef.iztyp(i) = a.typ;
      zmatdef.izf(i, 0) = a.typ;
      zmatdef.iz(i, 1) = a.r1;
      zmatdef.iz(i, 2) = a.r2;
      zmatdef.iz(i, 3) = a.r3;
      for (int k = 1; k <= 3; ++k) zmatdef.izopt(i, k) = -1;
    }
    optcnt.nat3 = 3 * molsize.natom;
  }
  // Frozen flag, variable and constrained flag of value k of atom i.
  static void value(int i, int k, int f, int v, int r) {
    zmatdef.izf(i, k) = f;
    zmatdef.izv(i, k) = v;
    zmatdef.izr(i, k) = r;
  }
  static std::array<int, 3> table(int i) { return {zmatdef.izopt(i, 1), zmatdef.izopt(i, 2), zmatdef.izopt(i, 3)}; }
  Lines out() { return dir_.lines("out"); }
  Lines log() { return dir_.lines("log.txt"); }
};

// ------------------------------------------------------------------ OPTZMAT

TEST_F(OptVar, EveryValueWithTheFlagsOfItsValue) {
  molecule(kPeroxide);
  // Both O-H distances use variable 1; H3's is frozen (so both are);
  // H4's angle is constrained; the torsion is minus variable 2, used once.
  zvarnam.zvuse(1) = 2;
  zvarnam.zvuse(2) = 1;
  value(3, 1, 1, 1, 0);
  value(4, 1, 1, 1, 0);
  value(4, 2, 0, 0, 1);
  value(4, 3, 0, -2, 0);
  OPTZMAT(0);
  const std::vector<Entry> want = {
      {1, 1, 2, 0, 0, 0, 0, 0},   // O1-O2
      {1, 1, 3, 0, 0, 1, 1, 0},   // O1-H3
      {1, 2, 4, 0, 0, 1, 1, 0},   // O2-H4
      {2, 2, 1, 3, 0, 0, 0, 0},   // H3-O1-O2
      {2, 1, 2, 4, 0, 0, 0, 1},   // H4-O2-O1
      {3, 3, 1, 2, 4, 0, -2, 0},  // H4-O2-O1-H3 stored from its lower end
  };
  EXPECT_EQ(list(), want);
  EXPECT_EQ(table(1), (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(table(2), (std::array<int, 3>{1, -1, -1}));
  EXPECT_EQ(table(3), (std::array<int, 3>{2, 4, -1}));
  EXPECT_EQ(table(4), (std::array<int, 3>{3, 5, 6}));
  EXPECT_EQ(optset.intopt, 2);
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(OptVar, HeldValuesOnlyWhenAskedForConstraints) {
  molecule(kPeroxide);
  zvarnam.zvuse(1) = 2;
  zvarnam.zvuse(2) = 1;
  value(3, 1, 0, 1, 0);   // shares variable 1 with H4's distance
  value(4, 1, 0, 1, 0);
  value(3, 2, 0, 0, 1);   // constrained
  value(4, 3, 0, -2, 0);  // variable of its own: not held
  OPTZMAT(1);
  const std::vector<Entry> want = {
      {1, 1, 3, 0, 0, 0, 1, 0},
      {1, 2, 4, 0, 0, 0, 1, 0},
      {2, 2, 1, 3, 0, 0, 0, 1},
  };
  EXPECT_EQ(list(), want);
  EXPECT_EQ(table(2), (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(table(3), (std::array<int, 3>{1, 3, -1}));
  EXPECT_EQ(table(4), (std::array<int, 3>{2, -1, -1}));
}

TEST_F(OptVar, DummyAtomStretchFrozenOnlyInTheDefaultVariant) {
  molecule(propyne(false));
  const std::vector<Entry> base = {
      {1, 1, 2, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 4, 0, 0, 0, 0, 0},
      {1, 4, 5, 0, 0, 0, 0, 0}, {2, 1, 2, 3, 0, 0, 0, 0}, {2, 3, 2, 4, 0, 0, 0, 0},
      {3, 1, 2, 3, 4, 0, 0, 0}, {2, 2, 4, 5, 0, 0, 0, 0}, {3, 3, 2, 4, 5, 0, 0, 0},
  };
  for (int variant : {0, 1, 2}) {
    SCOPED_TRACE("iopt(275) " + std::to_string(variant));
    optcnt.nopt = 0;
    kwopts.iopt(275) = variant;
    OPTZMAT(0);
    std::vector<Entry> want = base;
    if (variant == 0) want[1].f = 1;  // X3-C2
    EXPECT_EQ(list(), want);
  }
}

TEST_F(OptVar, ModeTwoAddsTheValuesOfDummyAtoms) {
  molecule(propyne(false));
  OPTZMAT(1);
  EXPECT_EQ(optcnt.nopt, 0);  // nothing is held
  OPTZMAT(2);
  // H5's bend counts as involving X3 through its torsion reference.
  const std::vector<Entry> want = {
      {1, 2, 3, 0, 0, 1, 0, 0}, {2, 1, 2, 3, 0, 0, 0, 0}, {2, 3, 2, 4, 0, 0, 0, 0},
      {3, 1, 2, 3, 4, 0, 0, 0}, {2, 2, 4, 5, 0, 0, 0, 0}, {3, 3, 2, 4, 5, 0, 0, 0},
  };
  EXPECT_EQ(list(), want);
  EXPECT_EQ(table(2), (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(table(3), (std::array<int, 3>{1, 2, -1}));
  EXPECT_EQ(table(5), (std::array<int, 3>{-1, 5, 6}));
}

TEST_F(OptVar, CartesianAtomsAllThreeOrNone) {
  std::vector<Atom> atoms = kWater;
  atoms[2].typ = C;
  atoms.push_back({"X4", 0.0, 0.0, 2.0, 0, C, 0, 0, 0});
  molecule(atoms);
  value(3, 2, 0, 0, 1);  // H3's y constrained
  value(3, 3, 1, 0, 0);  // and z frozen
  struct Case {
    int mode;
    std::vector<Entry> want;
  };
  const Case cases[] = {
      {0,
       {{7, 3, 0, 0, 0, 0, 0, 0},
        {8, 3, 0, 0, 0, 0, 0, 1},
        {9, 3, 0, 0, 0, 1, 0, 0},
        {7, 4, 0, 0, 0, 1, 0, 0},  // a dummy atom's components are frozen
        {8, 4, 0, 0, 0, 1, 0, 0},
        {9, 4, 0, 0, 0, 1, 0, 0},
        {1, 1, 2, 0, 0, 0, 0, 0}}},
      {1, {{7, 3, 0, 0, 0, 0, 0, 0}, {8, 3, 0, 0, 0, 0, 0, 1}, {9, 3, 0, 0, 0, 1, 0, 0}}},
      {2,
       {{7, 3, 0, 0, 0, 0, 0, 0},
        {8, 3, 0, 0, 0, 0, 0, 1},
        {9, 3, 0, 0, 0, 1, 0, 0},
        {7, 4, 0, 0, 0, 1, 0, 0},
        {8, 4, 0, 0, 0, 1, 0, 0},
        {9, 4, 0, 0, 0, 1, 0, 0}}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE("mode " + std::to_string(cs.mode));
    optcnt.nopt = 0;
    OPTZMAT(cs.mode);
    EXPECT_EQ(list(), cs.want);
    EXPECT_EQ(table(3), (std::array<int, 3>{1, 2, 3}));
  }
}

TEST_F(OptVar, NearLinearBendsBecomePairsWithoutTheirTorsion) {
  molecule(kBent);
  OPTZMAT(0);
  const std::vector<Entry> want = {
      {1, 1, 2, 0, 0, 0, 0, 0}, {1, 1, 3, 0, 0, 0, 0, 0}, {1, 2, 4, 0, 0, 0, 0, 0}, {5, 2, 1, 3, 0, 0, 0, 0},
      {6, 2, 1, 3, 0, 0, 0, 0}, {5, 1, 2, 4, 0, 0, 0, 0}, {6, 1, 2, 4, 0, 0, 0, 0},
  };
  EXPECT_EQ(list(), want);
  EXPECT_EQ(table(3), (std::array<int, 3>{2, 0, -1}));
  EXPECT_EQ(table(4), (std::array<int, 3>{3, 0, 0}));
  EXPECT_EQ(optset.intopt, 1);
  const Lines lines = {
      " replacing ill-defined bend H3   - C1   - C2  ",
      " ... with a pair of linear bends H3   - C1   - C2  ",
      " replacing ill-defined bend H4   - C2   - C1   and torsion H4   - C2   - C1   - H3  ",
      " ... with a pair of linear bends H4   - C2   - C1  ",
  };
  EXPECT_EQ(out(), lines);
  EXPECT_EQ(log(), Lines{});
}

TEST_F(OptVar, LinearPairTakesTheFlagsOfBendAndTorsion) {
  struct Case {
    const char* name;
    std::array<int, 3> bend, torsion;  // izf, izv, izr of H4's values 2 and 3
    int f, r;
    bool variable;
  };
  const Case cases[] = {
      {"free", {0, 0, 0}, {0, 0, 0}, 0, 0, false},
      {"bend frozen", {1, 0, 0}, {0, 0, 0}, 1, 0, false},
      {"torsion frozen", {0, 0, 0}, {1, 0, 0}, 1, 0, false},
      {"torsion constrained", {0, 0, 0}, {0, 0, 1}, 0, 1, false},
      {"bend variable", {0, 1, 0}, {0, 0, 0}, 0, 0, true},
      {"torsion minus variable, frozen", {0, 0, 0}, {1, -2, 0}, 1, 0, true},
      {"all", {1, 1, 1}, {1, 2, 1}, 1, 1, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    SetUp();
    molecule(kBent);
    zvarnam.zvuse(1) = 1;
    zvarnam.zvuse(2) = 1;
    value(4, 2, cs.bend[0], cs.bend[1], cs.bend[2]);
    value(4, 3, cs.torsion[0], cs.torsion[1], cs.torsion[2]);
    OPTZMAT(0);
    ASSERT_EQ(optcnt.nopt, 7);
    for (int n = 6; n <= 7; ++n) {
      EXPECT_EQ(optcoord.izf(n), cs.f);
      EXPECT_EQ(optcoord.izv(n), 0);
      EXPECT_EQ(optcoord.izr(n), cs.r);
    }
    Lines lines = {
        " replacing ill-defined bend H3   - C1   - C2  ",
        " ... with a pair of linear bends H3   - C1   - C2  ",
        " replacing ill-defined bend H4   - C2   - C1   and torsion H4   - C2   - C1   - H3  ",
        " ... with a pair of linear bends H4   - C2   - C1  ",
    };
    if (cs.variable) lines.push_back(" ** z-variable constraints cannot be used for these coordinates and will be discarded. **");
    EXPECT_EQ(out(), lines);
    const Lines altered = {"WARNING: geometry constraints were altered", "see output file for details"};
    EXPECT_EQ(log(), cs.variable ? altered : Lines{});
  }
}

TEST_F(OptVar, LinearMoleculeDropsTheBendsAndKeepsTheZMatrix) {
  molecule(kBent);
  linflag.ilinear = 1;
  OPTZMAT(0);
  const std::vector<Entry> want = {{1, 1, 2, 0, 0, 0, 0, 0}, {1, 1, 3, 0, 0, 0, 0, 0}, {1, 2, 4, 0, 0, 0, 0, 0}};
  EXPECT_EQ(list(), want);
  for (int n = 4; n <= 7; ++n) {
    EXPECT_EQ(optcoord.izty(n), 0) << n;
    EXPECT_EQ(optcoord.iz(n, 1), 0) << n;
  }
  EXPECT_EQ(optset.intopt, 2);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(OptVar, OpenedToleranceMakesTheBendsProper) {
  // opt(73) below the 1.4 and 1.7 degrees of the two bends.
  molecule(kBent);
  kwopts.opt(73) = 0.01;
  OPTZMAT(0);
  EXPECT_EQ(optcnt.nopt, 6);
  EXPECT_EQ(optcoord.izty(4), 2);
  EXPECT_EQ(optcoord.izty(6), 3);
  EXPECT_EQ(optset.intopt, 2);
}

TEST_F(OptVar, IllDefinedTorsionGivesUpTheWholeZMatrix) {
  molecule(propyne(true));
  kwopts.ip(70) = 3;  // the final listing is not reached
  OPTZMAT(0);
  EXPECT_EQ(out(), Lines{" WARNING: Z-matrix torsion H5   - C4   - C2   - C1   is ill-defined and unusable."});
  EXPECT_EQ(optset.intopt, 1);
  EXPECT_EQ(optcnt.nopt, 0);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(optcoord.izty(n), 0) << n;
  EXPECT_EQ(table(4), (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(log(), Lines{});
}

TEST_F(OptVar, IllDefinedHeldTorsionIsDiscardedFromTheConstraints) {
  for (int frozen : {0, 1}) {
    SCOPED_TRACE(frozen ? "frozen" : "constrained");
    SetUp();
    molecule(propyne(true));
    optset.intopt = 1;
    value(5, 3, frozen, 0, 1 - frozen);
    value(2, 1, 1, 0, 0);  // one more held value, kept
    OPTZMAT(1);
    EXPECT_EQ(list(), (std::vector<Entry>{{1, 1, 2, 0, 0, 1, 0, 0}}));
    EXPECT_EQ(out(), (Lines{" WARNING: Z-matrix torsion H5   - C4   - C2   - C1   is ill-defined and unusable.",
                            " ** geometric constraints for this coordinate will be discarded **"}));
    EXPECT_EQ(log(), (Lines{"WARNING: geometry constraints were altered", "see output file for details"}));
    EXPECT_EQ(optset.intopt, 1);
  }
}

TEST_F(OptVar, IllDefinedFreeTorsionIsNotAskedFor) {
  molecule(propyne(true));
  OPTZMAT(1);
  EXPECT_EQ(optcnt.nopt, 0);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(OptVar, FinalListingOfTheZMatrix) {
  molecule(kWater);
  value(3, 2, 1, 0, 0);
  kwopts.ip(70) = 3;
  OPTZMAT(0);
  const Lines want = {
      "",
      " OPTZMAT FINAL",
      " optzmat     3   intopt    2",
      " coord  type atom1 atom2 atom3 atom4   izf   izv   izr",
      "     1     1     1     2     0     0     0     0     0",
      "     2     1     1     3     0     0     0     0     0",
      "     3     2     2     1     3     0     1     0     0",
  };
  EXPECT_EQ(out(), want);
}

// ------------------------------------------------------------------ OPTCART

TEST_F(OptVar, CartesianListAfterTheHeldValues) {
  molecule(kWater);
  optset.intopt = 0;
  optcnt.nopt = 2;
  for (int n = 1; n <= 12; ++n) optcoord.izf(n) = optcoord.izv(n) = optcoord.izr(n) = 7;  // stale flags
  OPTCART();
  ASSERT_EQ(optcnt.nopt, 11);
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) {
      const int n = 2 + 3 * (i - 1) + k;
      EXPECT_EQ(optcoord.izty(n), 6 + k);
      EXPECT_EQ(optcoord.iz(n, 1), i);
      EXPECT_EQ(optcoord.izf(n) + optcoord.izv(n) + optcoord.izr(n), 0);
      EXPECT_EQ(zmatdef.izopt(i, k), n);
    }
  EXPECT_EQ(optcoord.izf(1), 7);  // entries before it are left alone
  EXPECT_EQ(optset.intopt, 1);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(OptVar, CartesianTraceLine) {
  molecule(kWater);
  kwopts.ip(70) = 4;
  OPTCART();
  const Lines lines = out();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "OPTCART");
}

// ------------------------------------------------------------------ NDEGREES

TEST_F(OptVar, DegreesOfFreedom) {
  struct Case {
    int natom, dummies, ilinear, isymm, iall, ndeg;
  };
  const Case cases[] = {
      {3, 0, 0, 8, 1, 3},   // water: 3N - 6
      {3, 1, 0, 8, 1, 3},   // a dummy counts with iall 1 ...
      {3, 1, 0, 8, 0, 0},   // ... not otherwise: 3 x 2 - 6
      {3, 0, 1, 0, 1, 4},   // linear without symmetry: 3N - 5
      {3, 0, 1, 8, 1, 2},   // linear with symmetry: N - 1
      {4, 1, 1, 8, 0, 2},   // real atoms only: 3 - 1
      {4, 1, 1, 0, 0, 4},   // 3 x 3 - 5
      {2, 0, 1, 8, 1, 1},   // a diatomic on its axis
      {1, 0, 0, 0, 1, -3},  // one atom
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << "natom " << cs.natom << " dummies " << cs.dummies << " linear "
                                      << cs.ilinear << " isymm " << cs.isymm << " iall " << cs.iall);
    molsize.natom = cs.natom;
    for (int i = 1; i <= cs.natom; ++i) atomtab.iatnuc(i) = i <= cs.dummies ? 0 : 1;
    linflag.ilinear = cs.ilinear;
    symflag.isymm = cs.isymm;
    int ndeg = 99;
    NDEGREES(ndeg, cs.iall);
    EXPECT_EQ(ndeg, cs.ndeg);
  }
}

// ------------------------------------------------------------------ CHECKFREE

// Propyne's Z-matrix with its dummy atom: nine values of five points, all
// independent (3 x 5 - 6 = 9 non-redundant, 9 + 6 with the rigid-body rows);
// the stretch to the dummy atom is frozen, which leaves 8 free.
TEST_F(OptVar, CountsOfTheDegreeOfFreedomCheck) {
  molecule(propyne(false));
  OPTZMAT(0);
  ASSERT_EQ(optcnt.nopt, 9);
  ZVREO();
  CONCORD();
  ASSERT_EQ(optcnt.nindy, 8);
  CHECKFREE();
  const Lines want = {
      "",
      "Number of optimization coordinates:     9",
      "Number of independent coordinates:      8",
      "Number of non-redundant coordinates:   15",
      "Number of constrained coordinates:      1",
      "",
      "Number of geometric degrees of freedom:     8",
      "Maximum geometric degrees of freedom:       9",
      " \" \" \" \" \" excluding dummy atoms:           6",
      "",
  };
  EXPECT_EQ(out(), want);
  EXPECT_EQ(optcnt.nonred, 15);
  EXPECT_EQ(optcnt.nfree, 8);
}

// ------------------------------------------------------------------ OPTVAR

TEST_F(OptVar, WithoutOptimizationOnlyTheHessianOrders) {
  struct Case {
    int igeopt, nat3, nopt, nlagr, nhmax, nhess;
  };
  const Case cases[] = {
      {0, 9, 3, 0, 9, 3},
      {0, 9, 12, 2, 14, 14},
      {-1, 12, 5, 1, 13, 6},
      {0, 0, 0, 0, 0, 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << "igeopt " << cs.igeopt << " nat3 " << cs.nat3 << " nopt " << cs.nopt);
    molecule(kWater);
    optset.intopt = 2;
    zmatdef.izf(2, 1) = 1;  // would force Cartesians
    taskflg.igeopt = cs.igeopt;
    for (int n = 1; n <= 1200; ++n) {
      optcoord.izty(n) = n % 9;
      optcoord.izf(n) = n % 3;
    }
    optcnt.nat3 = cs.nat3;
    optcnt.nopt = cs.nopt;
    optcnt.nindy = 4;
    lagrtab.nlagr = cs.nlagr;
    optcoord_blk list0 = optcoord;
    const zmatdef_blk zmat0 = zmatdef;
    OPTVAR(1);
    EXPECT_EQ(std::memcmp(&optcoord, &list0, sizeof optcoord), 0);
    EXPECT_EQ(std::memcmp(&zmatdef, &zmat0, sizeof zmatdef), 0);
    EXPECT_EQ(optcnt.nopt, cs.nopt);
    EXPECT_EQ(optcnt.nat3, cs.nat3);
    EXPECT_EQ(optcnt.nindy, 4);
    EXPECT_EQ(optcnt.nhmax, cs.nhmax);
    EXPECT_EQ(optcnt.nhess, cs.nhess);
    EXPECT_EQ(optset.intopt, 2);
    EXPECT_EQ(out(), Lines{});
  }
}

// The choice for a geometry of a path search (no bookkeeping), with an input
// file without &coord and &connect.
class OptVarChoice : public OptVar {
 protected:
  void SetUp() override {
    OptVar::SetUp();
    dir_.connect_input(punit::iogeo, "job.in", "&gen\n&\n");
  }
  static int count(int kind, int atom) {
    int c = 0;
    for (int n = 1; n <= optcnt.nopt; ++n) c += optcoord.izty(n) == kind && optcoord.iz(n, 1) == atom;
    return c;
  }
};

TEST_F(OptVarChoice, FrozenCartesianValueOfARealAtomForcesCartesians) {
  std::vector<Atom> atoms = kWater;
  for (Atom& a : atoms) a.typ = C;
  molecule(atoms);
  value(2, 1, 1, 0, 0);  // H2's x frozen
  OPTVAR(2);
  EXPECT_EQ(optset.intopt, 1);
  // H2's held components, then all nine; the sort keeps one of each, with
  // the frozen flag.
  ASSERT_EQ(optcnt.nopt, 9);
  int frozen = 0;
  for (int n = 1; n <= 9; ++n) {
    EXPECT_GE(optcoord.izty(n), 7);
    if (optcoord.izf(n) == 1) {
      ++frozen;
      EXPECT_EQ(optcoord.izty(n), 7);
      EXPECT_EQ(optcoord.iz(n, 1), 2);
    }
  }
  EXPECT_EQ(frozen, 1);
  for (int a = 1; a <= 3; ++a)
    for (int kind = 7; kind <= 9; ++kind) EXPECT_EQ(count(kind, a), 1) << a << " " << kind;
  EXPECT_EQ(optcnt.nhmax, 9);
  EXPECT_EQ(optcnt.nhess, 9);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(OptVarChoice, FrozenCartesianValueOfADummyAtomKeepsTheZMatrix) {
  std::vector<Atom> atoms = kWater;
  atoms.push_back({"X4", 0.0, 0.0, 2.0, 0, C, 0, 0, 0});
  molecule(atoms);
  value(4, 1, 1, 0, 0);
  OPTVAR(2);
  EXPECT_EQ(optset.intopt, 2);
  ASSERT_EQ(optcnt.nopt, 6);
  EXPECT_EQ(count(7, 4) + count(8, 4) + count(9, 4), 3);
  for (int n = 1; n <= 6; ++n) {
    if (optcoord.izty(n) >= 7) {
      EXPECT_EQ(optcoord.izf(n), 1) << n;
    }
  }
  EXPECT_EQ(optcnt.nhmax, 12);
  EXPECT_EQ(optcnt.nhess, 6);
}

TEST_F(OptVarChoice, ListCountsAndConstraintsComeBackFromTheStateFile) {
  dir_.connect_input(punit::iogeo, "job.in", "&gen\n&\n&coord\nH2 O1 # 1.0\nH3 O1 H2 # 100.0\n&\n");
  dir_.use_units({punit::iosave});
  molecule(kWater);
  value(3, 1, 1, 0, 0);
  OPTVAR(1);
  ASSERT_EQ(optcnt.nopt, 3);
  ASSERT_EQ(lagrtab.nlagr, 2);
  const optcoord_blk list0 = optcoord;
  const optcnt_blk counts0 = optcnt;
  const lagrtab_blk lagr0 = lagrtab;
  // An empty matrix store, so that the store's directory is consistent.
  for (int k = 1; k <= 5000; ++k) nxndir.indnxn(k) = nxndir.indnxnl(k) = -1000;
  SAVEIT();
  fio::close(punit::iosave);
  std::memset(&optcoord, 0x5a, sizeof optcoord);
  std::memset(&optcnt, 0x5a, sizeof optcnt);
  std::memset(&lagrtab, 0x5a, sizeof lagrtab);
  READIT();
  // nopt2 is not part of the file.
  optcoord.nopt2 = list0.nopt2;
  EXPECT_EQ(std::memcmp(&optcoord, &list0, sizeof optcoord), 0);
  EXPECT_EQ(std::memcmp(&optcnt, &counts0, sizeof optcnt), 0);
  // Field by field: the block ends in padding.
  EXPECT_EQ(std::memcmp(&lagrtab.lagat, &lagr0.lagat, sizeof lagrtab.lagat), 0);
  EXPECT_EQ(std::memcmp(&lagrtab.lagty, &lagr0.lagty, sizeof lagrtab.lagty), 0);
  EXPECT_EQ(std::memcmp(&lagrtab.lagval, &lagr0.lagval, sizeof lagrtab.lagval), 0);
  EXPECT_EQ(std::memcmp(&lagrtab.xlagr, &lagr0.xlagr, sizeof lagrtab.xlagr), 0);
  EXPECT_EQ(std::memcmp(&lagrtab.izcl, &lagr0.izcl, sizeof lagrtab.izcl), 0);
  EXPECT_EQ(lagrtab.nlagr, 2);
  EXPECT_EQ(lagrtab.lagval(2), lagr0.lagval(2));
}

// ------------------------------------------------ the degree-of-freedom check

// HCN on the z axis: C1; N2 C1; H3 C1 N2 (180 degrees).
const std::vector<Atom> kHcn = {
    {"C1", 0.0, 0.0, 0.0, 1, Z, 0, 0, 0},
    {"N2", 0.0, 0.0, 2.19, 1, Z, 1, 0, 0},
    {"H3", 0.0, 0.0, -2.01, 1, Z, 1, 2, 0},
};

// Water's Z-matrix is complete: the counts are listed and the run goes on.
TEST_F(OptVarChoice, CompleteSetPassesTheDegreeOfFreedomCheck) {
  molecule(kWater);
  kwopts.iopt(275) = 1;
  OPTVAR(1);
  EXPECT_EQ(optcnt.nopt, 3);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 3);
  EXPECT_EQ(projrun.nrbrow, 6);
  const Lines l = out();
  const auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has("Number of non-redundant coordinates:    9"));
  EXPECT_TRUE(has("Number of geometric degrees of freedom:     3"));
}

// The linear molecule's Z-matrix bend is dropped: two stretches for four
// degrees of freedom (no symmetry) are refused.
TEST_F(OptVarChoice, MissingDegreesOfFreedomAreFatal) {
  molecule(kHcn);
  linflag.ilinear = 1;
  symflag.isymm = 0;
  kwopts.iopt(275) = 1;
  const Lines msg = dir_.fatal_message([] { OPTVAR(1); });
  const Lines want = {
      "The number of non-redundant optimization coordinates",
      "is less than the maximum geometric degrees of freedom.",
      "Some degrees of freedom would be unintentionally frozen.",
  };
  EXPECT_EQ(msg, want);
}

// Without the check the same list is kept.
TEST_F(OptVarChoice, WithoutTheCheckTheShortListIsKept) {
  molecule(kHcn);
  linflag.ilinear = 1;
  symflag.isymm = 0;
  OPTVAR(1);
  EXPECT_EQ(optcnt.nopt, 2);
  EXPECT_EQ(out(), Lines{});
}

// Cartesian coordinates of the same linear molecule are complete: of the six
// rigid-body rows the rotation about the axis is zero, so nine non-redundant
// rows less five independent rigid-body rows give the four degrees of
// freedom.
TEST_F(OptVarChoice, CartesiansOfALinearMoleculePass) {
  molecule(kHcn);
  linflag.ilinear = 1;
  symflag.isymm = 0;
  optset.intopt = 0;
  kwopts.iopt(275) = 1;
  OPTVAR(1);
  EXPECT_EQ(optcnt.nopt, 9);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(projrun.nrbrow, 5);
  EXPECT_EQ(optcnt.nfree, 4);
}

}  // namespace
