// The redundant internal coordinate generator and its searches (lists of
// water, CH3F, benzene, 2-butyne, linear and dummy-atom cases worked by hand
// through the peeling; result codes and the full list), the Z-matrix
// references of a Cartesian geometry and of a coordinate list, the freezing
// of near-linear coordinates and the law-of-cosines cosine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/optcoords.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/zmatout.hpp"
#include "main/numerics/geomval.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

using Lines = std::vector<std::string>;
using Entry = std::array<int, 5>;  // kind, four atoms
using Bonds = std::vector<std::pair<int, int>>;

constexpr double kBohr = 0.5291772484779358;
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int kSavedKind = 9;  // what the saved path-search list holds in these tests

struct Atom {
  const char* label;
  double x, y, z;  // angstrom
  int nuc = 1;
};

// The current geometry: atoms, labels, distance tables.
void place(const std::vector<Atom>& atoms) {
  atomtab = atomtab_blk{};
  atlabel = atlabel_blk{};
  molsize.natom = static_cast<int>(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    atomtab.xyz(i, 1) = atoms[k].x / kBohr;
    atomtab.xyz(i, 2) = atoms[k].y / kBohr;
    atomtab.xyz(i, 3) = atoms[k].z / kBohr;
    atomtab.iatnuc(i) = atoms[k].nuc;
    atlabel.atlab(i) = atoms[k].label;
  }
  optcnt.nat3 = 3 * molsize.natom;
  UNITVEC1(atomtab.xyz);
}

std::unique_ptr<BondMatrix> bond_matrix(const Bonds& bonds) {
  auto ib = std::make_unique<BondMatrix>();
  for (auto [a, b] : bonds) (*ib)(a, b) = (*ib)(b, a) = 1;
  return ib;
}

std::vector<Entry> list_entries(int from = 1) {
  std::vector<Entry> v;
  for (int e = from; e <= std::min(static_cast<int>(optcnt.nopt), optlim::kGen); ++e)
    v.push_back({optcoord.izty(e), optcoord.iz(e, 1), optcoord.iz(e, 2), optcoord.iz(e, 3), optcoord.iz(e, 4)});
  return v;
}

int count_kind(const std::vector<Entry>& v, int kind) {
  int n = 0;
  for (const Entry& e : v) n += e[0] == kind;
  return n;
}

// Entries 1..n hold filler stretches; the saved list (2401..3600) holds a
// sentinel that no routine here may touch.
void fill_list(int n) {
  for (int e = 1; e <= n; ++e) {
    optcoord.izty(e) = 1;
    optcoord.iz(e, 1) = 150;
    optcoord.iz(e, 2) = 151;
  }
  optcnt.nopt = n;
}
void mark_saved_list() {
  for (int e = optlim::kSaved + 1; e <= optlim::kList; ++e) {
    optcoord.izty(e) = kSavedKind;
    for (int c = 1; c <= 4; ++c) optcoord.iz(e, c) = 77;
  }
}
bool saved_list_intact() {
  for (int e = optlim::kSaved + 1; e <= optlim::kList; ++e) {
    if (optcoord.izty(e) != kSavedKind) return false;
    for (int c = 1; c <= 4; ++c)
      if (optcoord.iz(e, c) != 77) return false;
  }
  return true;
}

// Tetrahedral directions about the axis: polar angle 109.47 degrees from +z.
Atom tetra(const char* label, double r, double phi_deg, double theta_deg = 109.4712206) {
  const double th = theta_deg * kDeg, ph = phi_deg * kDeg;
  return {label, r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th)};
}

const std::vector<Atom> kWater = {{"O1", 0, 0, 0}, {"H2", 0.757, 0.586, 0}, {"H3", -0.757, 0.586, 0}};
const Bonds kWaterBonds = {{1, 2}, {1, 3}};

// CH3F with the hydrogens first: C1, H2, H3, H4, F5.
std::vector<Atom> ch3f() {
  return {{"C1", 0, 0, 0}, tetra("H2", 1.09, 0), tetra("H3", 1.09, 120), tetra("H4", 1.09, 240),
          {"F5", 0, 0, 1.38}};
}
const Bonds kCh3fBonds = {{1, 2}, {1, 3}, {1, 4}, {1, 5}};

// Benzene: carbons 1..6 round the ring, hydrogen 6 + i on carbon i.
std::vector<Atom> benzene() {
  static const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6", "H7", "H8", "H9", "H10", "H11", "H12"};
  std::vector<Atom> v;
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 0; i < 6; ++i) {
      const double r = ring == 0 ? 1.39 : 2.48, a = 60.0 * i * kDeg;
      v.push_back({names[6 * ring + i], r * std::cos(a), r * std::sin(a), 0.0});
    }
  return v;
}
Bonds benzene_bonds() {
  Bonds b;
  for (int i = 1; i <= 6; ++i) {
    b.push_back({i, i % 6 + 1});
    b.push_back({i, i + 6});
  }
  return b;
}

// 2-butyne along z: C1, C2, C3, C4 collinear, H5-H7 on C1, H8-H10 on C4.
std::vector<Atom> butyne() {
  std::vector<Atom> v = {{"C1", 0, 0, 0}, {"C2", 0, 0, 1.46}, {"C3", 0, 0, 2.67}, {"C4", 0, 0, 4.13}};
  const char* h1[] = {"H5", "H6", "H7"};
  const char* h4[] = {"H8", "H9", "H10"};
  for (int k = 0; k < 3; ++k) v.push_back(tetra(h1[k], 1.09, 120.0 * k, 110.0));
  for (int k = 0; k < 3; ++k) {
    Atom a = tetra(h4[k], 1.09, 60.0 + 120.0 * k, 70.0);
    a.z += 4.13;
    v.push_back(a);
  }
  return v;
}
const Bonds kButyneBonds = {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {1, 6}, {1, 7}, {4, 8}, {4, 9}, {4, 10}};

class Fintx : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    kwopts = kwopts_blk{};
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    linflag = linflag_blk{};
    optset = optset_blk{};
    zmatdef = zmatdef_blk{};
    zvalue = zvalue_blk{};
  }
  // Marks as the first pass of the peeling gives them: the bonds of each
  // real atom (dummy atoms -1).
  static AtomMarks first_marks(const BondMatrix& ib) {
    AtomMarks m;
    for (int a = 1; a <= molsize.natom; ++a) {
      m(a) = atomtab.iatnuc(a) == 0 ? -1 : 0;
      if (m(a) < 0) continue;
      for (int b = 1; b <= molsize.natom; ++b)
        if (b != a && atomtab.iatnuc(b) != 0 && ib(a, b) == 1) ++m(a);
    }
    return m;
  }
};

// ------------------------------------------------------------------ FINTX

TEST_F(Fintx, WaterGetsTwoStretchesAndOneBend) {
  place(kWater);
  const auto ib = bond_matrix(kWaterBonds);
  FINTX(*ib);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {2, 2, 1, 3, 0}}));
  EXPECT_EQ(optcnt.nopt, 3);
}

TEST_F(Fintx, AppendsAfterTheListItFindsAndClearsOnlyTheNewFlags) {
  place(kWater);
  int ierr = 0;
  ADDCART(optcoord.izty.data(), optcoord.iz.data(), optlim::kList, optcnt.nopt, 2, ierr);
  for (int e = 1; e <= 6; ++e) optcoord.izf(e) = optcoord.izv(e) = optcoord.izr(e) = 1;
  const auto ib = bond_matrix(kWaterBonds);
  FINTX(*ib);
  ASSERT_EQ(optcnt.nopt, 6);
  EXPECT_EQ(list_entries(4), (std::vector<Entry>{{1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {2, 2, 1, 3, 0}}));
  for (int e = 1; e <= 6; ++e) {
    const int want = e <= 3 ? 1 : 0;
    EXPECT_EQ(optcoord.izf(e), want) << e;
    EXPECT_EQ(optcoord.izv(e), want) << e;
    EXPECT_EQ(optcoord.izr(e), want) << e;
  }
}

TEST_F(Fintx, WaterSearchFindsNothingButTheBareBendOfTheLastPair) {
  place(kWater);
  const auto ib = bond_matrix(kWaterBonds);
  const AtomMarks mark = first_marks(*ib);
  const std::pair<int, int> pairs[] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {1, 0}, {0, 0}};
  for (int it : {2, 3})
    for (auto [ma, mb] : pairs) {
      SCOPED_TRACE("it " + std::to_string(it) + " pair " + std::to_string(ma) + "," + std::to_string(mb));
      optcoord = optcoord_blk{};
      optcnt.nopt = 0;
      int ierr = 99;
      GUDANGTOR(*ib, mark, it, 1, ma, mb, 0.25, ierr);
      if (ma == 0 && mb == 0) {
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(list_entries(), (std::vector<Entry>{{2, 2, 1, 3, 0}}));
      } else {
        EXPECT_EQ(ierr, 3);
        EXPECT_EQ(optcnt.nopt, 0);
      }
    }
}

TEST_F(Fintx, MethylFluorideGivesTheSameListUnderEverySequence) {
  // No atom but the carbon is non-terminal, so every terminal atom ends at
  // (0,0) with its first free bend partner and the first fourth atom.
  const std::vector<Entry> want = {
      {1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}, {1, 1, 5, 0, 0},
      {2, 2, 1, 3, 0}, {3, 2, 1, 3, 4},  // H2-C1-H3-H4
      {2, 3, 1, 4, 0}, {3, 2, 1, 4, 3},  // H3-C1-H4-H2 (H2-C1-H3 exists)
      {2, 2, 1, 4, 0}, {3, 3, 1, 2, 4},  // H4-C1-H2-H3
      {2, 2, 1, 5, 0}, {3, 3, 1, 2, 5},  // F5-C1-H2-H3
  };
  for (int choice : {0, 1, 2, 3}) {
    SCOPED_TRACE("iopt(75) " + std::to_string(choice));
    optcoord = optcoord_blk{};
    optcnt.nopt = 0;
    place(ch3f());
    kwopts.iopt(75) = choice;
    const auto ib = bond_matrix(kCh3fBonds);
    FINTX(*ib);
    EXPECT_EQ(list_entries(), want);
  }
}

TEST_F(Fintx, MethylHydrogensOfMethanolBySequence) {
  // C1, H2-H4 on C1, O5, H6 on O5.
  std::vector<Atom> atoms = {{"C1", 0, 0, 0}, tetra("H2", 1.09, 0), tetra("H3", 1.09, 120), tetra("H4", 1.09, 240),
                             {"O5", 0, 0, 1.43}};
  Atom h6 = tetra("H6", 0.96, 180, 71.5);
  h6.z += 1.43;
  atoms.push_back(h6);
  const Bonds bonds = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {5, 6}};
  const std::vector<Entry> stretches = {{1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}, {1, 1, 5, 0, 0},
                                        {1, 5, 6, 0, 0}};
  struct Case {
    int choice;
    std::vector<Entry> rest;
  };
  const Case cases[] = {
      // Default: the third atom not terminal (the oxygen), the fourth a
      // lower terminal atom on the carbon.
      {0,
       {{2, 2, 1, 5, 0}, {3, 2, 1, 5, 6},    // H2: (1,0), H2-C1-O5-H6
        {2, 3, 1, 5, 0}, {3, 2, 1, 5, 3},    // H3: (1,-1), H3-C1-O5-H2
        {2, 4, 1, 5, 0}, {3, 2, 1, 5, 4},    // H4: (1,-1), H4-C1-O5-H2
        {2, 1, 5, 6, 0}, {3, 3, 1, 5, 6}}},  // H6: (1,0), H6-O5-C1-H3
      // Terminal atoms first: the last hydrogen gets the bend H4-C1-H2 and
      // the torsion H4-C1-H2-H3, whose fourth atom is bonded to the carbon.
      {1,
       {{2, 2, 1, 5, 0}, {3, 2, 1, 5, 6},    // H2: (1,0)
        {2, 2, 1, 3, 0}, {3, 3, 1, 2, 5},    // H3: (-1,1), H3-C1-H2-O5
        {2, 2, 1, 4, 0}, {3, 3, 1, 2, 4},    // H4: (-1,-1), H4-C1-H2-H3
        {2, 1, 5, 6, 0}, {3, 3, 1, 5, 6}}},  // H6: (1,0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("iopt(75) " + std::to_string(c.choice));
    optcoord = optcoord_blk{};
    optcnt.nopt = 0;
    place(atoms);
    kwopts.iopt(75) = c.choice;
    const auto ib = bond_matrix(bonds);
    FINTX(*ib);
    std::vector<Entry> want = stretches;
    want.insert(want.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(list_entries(), want);
  }
}

TEST_F(Fintx, BenzeneIsPeeledFromItsHydrogensThenOpenedAtTheFirstCarbon) {
  place(benzene());
  const auto ib = bond_matrix(benzene_bonds());
  FINTX(*ib);
  const std::vector<Entry> v = list_entries();
  EXPECT_EQ(count_kind(v, 1), 12);
  EXPECT_EQ(count_kind(v, 2), 12);
  EXPECT_EQ(count_kind(v, 3), 12);
  ASSERT_EQ(v.size(), 36u);
  const std::vector<Entry> want = {
      {1, 1, 2, 0, 0},   {1, 2, 3, 0, 0},   {1, 3, 4, 0, 0},  {1, 4, 5, 0, 0},  {1, 1, 6, 0, 0},
      {1, 5, 6, 0, 0},   {1, 1, 7, 0, 0},   {1, 2, 8, 0, 0},  {1, 3, 9, 0, 0},  {1, 4, 10, 0, 0},
      {1, 5, 11, 0, 0},  {1, 6, 12, 0, 0},
      // pass 1, the hydrogens with (1,1): bend H-C-C and torsion H-C-C-C
      {2, 2, 1, 7, 0},   {3, 3, 1, 2, 7},   {2, 1, 2, 8, 0},  {3, 6, 1, 2, 8},  {2, 2, 3, 9, 0},
      {3, 1, 2, 3, 9},   {2, 3, 4, 10, 0},  {3, 2, 3, 4, 10}, {2, 4, 5, 11, 0}, {3, 3, 4, 5, 11},
      {2, 1, 6, 12, 0},  {3, 2, 1, 6, 12},
      // ring step at C1: the bend C2-C1-C6 with a torsion on either side
      {2, 2, 1, 6, 0},   {3, 2, 1, 6, 5},   {3, 3, 1, 2, 6},
      // C1 as terminal atom of the ring pass, towards C2 and C6
      {2, 1, 2, 3, 0},   {3, 1, 2, 3, 4},   {2, 1, 6, 5, 0},  {3, 1, 5, 6, 4},
      // C2 and C6
      {2, 2, 3, 4, 0},   {3, 2, 3, 4, 5},   {2, 4, 5, 6, 0},  {3, 3, 4, 5, 6},
      // C3 closes the ring with the bare bend at C4
      {2, 3, 4, 5, 0},
  };
  EXPECT_EQ(v, want);
}

TEST_F(Fintx, TripleBondGetsTorsionsAboutTheBendThroughTheLinearSegment) {
  place(butyne());
  const auto ib = bond_matrix(kButyneBonds);
  FINTX(*ib);
  const std::vector<Entry> want = {
      {1, 1, 2, 0, 0}, {1, 2, 3, 0, 0}, {1, 3, 4, 0, 0}, {1, 1, 5, 0, 0},  {1, 1, 6, 0, 0},
      {1, 1, 7, 0, 0}, {1, 4, 8, 0, 0}, {1, 4, 9, 0, 0}, {1, 4, 10, 0, 0},
      // H5: H5-C1-C2-C3 is ill-defined; the chain is followed to C4 and gives
      // the bend H5-C1-C4 and the torsion H5-C1-C4-H8.
      {2, 4, 1, 5, 0}, {3, 5, 1, 4, 8},
      {2, 2, 1, 6, 0}, {3, 5, 1, 2, 6}, {2, 2, 1, 7, 0}, {3, 5, 1, 2, 7},
      // H8: the same from the other end; H8-C4-C1-H5 exists, so H6.
      {2, 1, 4, 8, 0}, {3, 6, 1, 4, 8},
      {2, 3, 4, 9, 0}, {3, 8, 3, 4, 9}, {2, 3, 4, 10, 0}, {3, 8, 3, 4, 10},
      // C1 and C4: only linear-bend pairs over the triple bond
      {5, 1, 2, 3, 0}, {6, 1, 2, 3, 0}, {5, 2, 3, 4, 0}, {6, 2, 3, 4, 0},
  };
  EXPECT_EQ(list_entries(), want);
  // No torsion of the list has a near-linear bend.
  for (const Entry& e : list_entries()) {
    if (e[0] != 3) continue;
    double t1 = 0, t2 = 0;
    THVAL(e[2], e[1], e[3], t1);
    THVAL(e[3], e[2], e[4], t2);
    EXPECT_GT(std::min({t1, t2, 3.14159265 - t1, 3.14159265 - t2}), 0.25);
  }
}

TEST_F(Fintx, DiatomicAndLinearMoleculesGetStretchesOnly) {
  place({{"H1", 0, 0, 0}, {"F2", 0, 0, 0.92}});
  auto ib = bond_matrix({{1, 2}});
  FINTX(*ib);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{1, 1, 2, 0, 0}}));

  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  place({{"O1", 0, 0, -1.16}, {"C2", 0, 0, 0}, {"O3", 0, 0, 1.16}});
  linflag.ilinear = 1;
  kwopts.ip(70) = 4;
  ib = bond_matrix({{1, 2}, {2, 3}});
  FINTX(*ib);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{1, 1, 2, 0, 0}, {1, 2, 3, 0, 0}}));
  EXPECT_EQ(dir_.lines(), (Lines{"FINTX", "** linear system - no bends or torsions **", " fintx     2",
                                 " coord  type atom1 atom2 atom3 atom4", "     1     1     1     2     0     0",
                                 "     2     1     2     3     0     0"}));
}

TEST_F(Fintx, DummyAtomsTakePartInNothing) {
  // Water with a dummy atom bonded to the oxygen, numbered first and last.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "dummy first" : "dummy last");
    optcoord = optcoord_blk{};
    optcnt.nopt = 0;
    std::vector<Atom> atoms = kWater;
    const Atom dummy = {"X", 0, -1.0, 0, 0};
    if (first)
      atoms.insert(atoms.begin(), dummy);
    else
      atoms.push_back(dummy);
    place(atoms);
    const int o = first ? 2 : 1, h1 = o + 1, h2 = o + 2, x = first ? 1 : 4;
    const auto ib = bond_matrix({{o, h1}, {o, h2}, {o, x}, {x, h1}});
    FINTX(*ib);
    EXPECT_EQ(list_entries(), (std::vector<Entry>{{1, o, h1, 0, 0}, {1, o, h2, 0, 0}, {2, h1, o, h2, 0}}));
  }
}

TEST_F(Fintx, ListingAtPrintLevelThree) {
  place(kWater);
  kwopts.ip(70) = 3;
  const auto ib = bond_matrix(kWaterBonds);
  FINTX(*ib);
  EXPECT_EQ(dir_.lines(), (Lines{" fintx     3", " coord  type atom1 atom2 atom3 atom4",
                                 "     1     1     1     2     0     0", "     2     1     1     3     0     0",
                                 "     3     2     2     1     3     0"}));
}

TEST_F(Fintx, FullListPushesTheCountPastTheCapacityAndSparesTheSavedList) {
  place(kWater);
  mark_saved_list();
  fill_list(optlim::kGen - 1);
  const auto ib = bond_matrix(kWaterBonds);
  FINTX(*ib);
  // One stretch fits; the bends of H2 and H3 find no room and count one
  // entry each.
  EXPECT_EQ(optcnt.nopt, optlim::kGen + 2);
  EXPECT_EQ(optcoord.izty(optlim::kGen), 1);
  EXPECT_EQ(optcoord.iz(optlim::kGen, 1), 1);
  EXPECT_EQ(optcoord.iz(optlim::kGen, 2), 2);
  EXPECT_TRUE(saved_list_intact());
}

// --------------------------------------------------------------- GUDANGTOR

// A straight four-atom chain (no terminal partner off the axis).
const std::vector<Atom> kRod = {{"C1", 0, 0, 0}, {"C2", 0, 0, 1.2}, {"C3", 0, 0, 2.6}, {"C4", 0, 0, 3.8}};
const Bonds kRodBonds = {{1, 2}, {2, 3}, {3, 4}};

TEST_F(Fintx, LinearBendPartnerIsKeptAsAPairWhenNoTorsionExists) {
  place(kRod);
  const auto ib = bond_matrix(kRodBonds);
  const AtomMarks mark = first_marks(*ib);
  int ierr = 99;
  GUDANGTOR(*ib, mark, 1, 2, 1, 0, 0.25, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{5, 1, 2, 3, 0}, {6, 1, 2, 3, 0}}));
}

TEST_F(Fintx, FullListResultsRaiseTheCountByTheEntriesTheBendNeeded) {
  struct Case {
    const char* what;
    bool rod;
    int start, ierr, nopt;
  };
  const Case cases[] = {
      {"plain bend, no room", false, optlim::kGen, 2, optlim::kGen + 1},
      {"linear pair, one free entry", true, optlim::kGen - 1, 1, optlim::kGen + 1},
      {"linear pair, no room", true, optlim::kGen, 1, optlim::kGen + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optcoord = optcoord_blk{};
    place(c.rod ? kRod : kWater);
    const auto ib = bond_matrix(c.rod ? kRodBonds : kWaterBonds);
    const AtomMarks mark = first_marks(*ib);
    mark_saved_list();
    fill_list(c.start);
    int ierr = 99;
    if (c.rod)
      GUDANGTOR(*ib, mark, 1, 2, 1, 0, 0.25, ierr);
    else
      GUDANGTOR(*ib, mark, 2, 1, 0, 0, 0.25, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(optcnt.nopt, c.nopt);
    EXPECT_TRUE(saved_list_intact());
    for (int e = c.start + 1; e <= optlim::kGen; ++e) EXPECT_EQ(optcoord.izty(e), 0) << e;
  }
}

TEST_F(Fintx, TorsionThatFindsNoRoomKeepsItsBend) {
  place(ch3f());
  const auto ib = bond_matrix(kCh3fBonds);
  const AtomMarks mark = first_marks(*ib);
  mark_saved_list();
  fill_list(optlim::kGen - 1);
  int ierr = 99;
  GUDANGTOR(*ib, mark, 2, 1, 0, 0, 0.25, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(optcnt.nopt, optlim::kGen);
  EXPECT_EQ(list_entries(optlim::kGen), (std::vector<Entry>{{2, 2, 1, 3, 0}}));
  EXPECT_TRUE(saved_list_intact());
}

// ---------------------------------------------------------- GUDTOR1/GUDTOR2

// C1-C2 bent at C2, C2-C3-C4 straight, C5 bent off C4.
const std::vector<Atom> kKinked = {
    {"C1", 1.0, 0, -0.5}, {"C2", 0, 0, 0}, {"C3", 0, 0, 1.46}, {"C4", 0, 0, 2.67}, {"C5", 1.0, 0, 3.2}};

TEST_F(Fintx, TorsionSearchesAcrossABend) {
  struct Case {
    const char* what;
    bool second;  // GUDTOR2
    Bonds bonds;
    int iall, ia, ic, ib, ierr;
    std::vector<Entry> added;
  };
  const Case cases[] = {
      {"across the near-linear C3 to C5", false, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 0, 1, 2, 3, 0,
       {{3, 1, 2, 4, 5}}},
      {"ill-defined and no way past it", false, {{1, 2}, {2, 3}, {3, 4}}, 1, 1, 2, 3, 2, {}},
      {"no neighbour of ib", false, {{1, 2}, {2, 3}}, 1, 1, 2, 3, 3, {}},
      // Bend C3-C4-C5 with C2 on the C3 side: C2-C3-C4 is straight, so the
      // torsion C1-C2-C4-C5 about C2-C4.
      {"GUDTOR2 past the near-linear C3", true, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 1, 3, 4, 5, 0,
       {{3, 1, 2, 4, 5}}},
      {"GUDTOR2 without a neighbour of ia", true, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 1, 5, 4, 3, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optcoord = optcoord_blk{};
    optcnt.nopt = 0;
    place(kKinked);
    const auto ib = bond_matrix(c.bonds);
    const AtomMarks mark = first_marks(*ib);
    int ierr = 99;
    if (c.second)
      GUDTOR2(*ib, mark, c.iall, c.ia, c.ic, c.ib, 0, 0.25, ierr);
    else
      GUDTOR1(*ib, mark, c.iall, c.ia, c.ic, c.ib, 0, 0.25, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(list_entries(), c.added);
  }
}

TEST_F(Fintx, TorsionSearchOnAFullList) {
  place(benzene());
  const auto ib = bond_matrix(benzene_bonds());
  const AtomMarks mark = first_marks(*ib);
  mark_saved_list();
  fill_list(optlim::kGen);
  int ierr = 99;
  GUDTOR1(*ib, mark, 1, 2, 1, 6, 0, 0.25, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(optcnt.nopt, optlim::kGen);
  EXPECT_TRUE(saved_list_intact());
}

TEST_F(Fintx, TorsionSearchAllOrFirst) {
  // Across the ring bend C2-C1-C6 of benzene with the hydrogens still there:
  // C6 has neighbours C5 and H12.
  place(benzene());
  const auto ib = bond_matrix(benzene_bonds());
  const AtomMarks mark = first_marks(*ib);
  int ierr = 99;
  GUDTOR1(*ib, mark, 1, 2, 1, 6, 0, 0.25, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{3, 2, 1, 6, 5}, {3, 2, 1, 6, 12}}));
  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  GUDTOR1(*ib, mark, 0, 2, 1, 6, 0, 0.25, ierr);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{3, 2, 1, 6, 5}}));
  // Not terminal (msel 1): H12 is passed over.
  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  GUDTOR1(*ib, mark, 1, 2, 1, 6, 1, 0.25, ierr);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{3, 2, 1, 6, 5}}));
  // The C2 side: C3 and H8.
  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  GUDTOR2(*ib, mark, 1, 2, 1, 6, 0, 0.25, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{3, 3, 1, 2, 6}, {3, 6, 1, 2, 8}}));
}

// ---------------------------------------------------------------- CREATEZ

// Loads a Cartesian geometry into the Z-matrix tables as the reader leaves
// it (values in bohr); atomtab is left stale on purpose, as in the reader.
void load_cartesian(const std::vector<Atom>& atoms) {
  zmatdef = zmatdef_blk{};
  molsize.natom = static_cast<int>(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    zmatdef.iztyp(i) = 2;
    zmatdef.izf(i, 0) = 2;
    for (int c = 1; c <= 3; ++c) {
      zmatdef.izf(i, c) = 1;
      zmatdef.izv(i, c) = 5;
      zmatdef.izr(i, c) = 1;
    }
    zvalue.r(i) = atoms[k].x / kBohr;
    zvalue.theta(i) = atoms[k].y / kBohr;
    zvalue.phi(i) = atoms[k].z / kBohr;
  }
  zmatdef.nzvar = 4;
  atomtab = atomtab_blk{};
}

std::vector<std::array<int, 3>> references() {
  std::vector<std::array<int, 3>> v;
  for (int i = 1; i <= molsize.natom; ++i) v.push_back({zmatdef.iz(i, 1), zmatdef.iz(i, 2), zmatdef.iz(i, 3)});
  return v;
}

double distance(const XyzTable& x, int a, int b) {
  double s = 0;
  for (int c = 1; c <= 3; ++c) s += (x(a, c) - x(b, c)) * (x(a, c) - x(b, c));
  return std::sqrt(s);
}

TEST_F(Fintx, CartesianGeometriesGetNearestAtomReferences) {
  struct Case {
    const char* what;
    std::vector<Atom> atoms;
    std::vector<std::array<int, 3>> refs;
  };
  const Case cases[] = {
      {"water", kWater, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
      // Equal C-H distances: the lower number wins.
      {"equal distances",
       {{"C", 0, 0, 0}, {"H", 1.09, 0, 0}, {"H", 0, 1.09, 0}, {"H", 0, 0, 1.09}, {"H", -0.63, -0.63, -0.63}},
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {1, 2, 3}}},
      // Atom 4 sits on the line of 1 and 2 next to atom 1; atom 5's torsion
      // reference skips it for the farther atom 3, which is off that line.
      {"collinear candidate skipped",
       {{"A", 0, 0, 0}, {"B", 0, 0, 1.0}, {"C", 1.2, 0, -0.4}, {"D", 0, 0, -1.1}, {"E", -0.9, 0.5, 0.1}},
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {1, 2, 3}}},
      // The bond reference is the nearest earlier atom, not the previous one.
      {"chain out of order",
       {{"C", 0, 0, 0}, {"C", 1.54, 0, 0}, {"H", -0.36, 1.03, 0}, {"C", 2.1, 1.45, 0}, {"H", 1.9, -1.03, 0.1}},
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 3}, {2, 1, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_cartesian(c.atoms);
    const int n = static_cast<int>(c.atoms.size());
    XyzTable before{};
    for (int i = 1; i <= n; ++i) {
      before(i, 1) = zvalue.r(i);
      before(i, 2) = zvalue.theta(i);
      before(i, 3) = zvalue.phi(i);
    }
    CREATEZ();
    EXPECT_EQ(references(), c.refs);
    EXPECT_EQ(zmatdef.nzvar, 0);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(zmatdef.iztyp(i), 0);
      for (int k = 0; k <= 3; ++k) EXPECT_EQ(zmatdef.izf(i, k), 0);
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(zmatdef.izv(i, k), 0);
        EXPECT_EQ(zmatdef.izr(i, k), 0);
      }
    }
    // The new Z-matrix values rebuild the same molecule.
    XyzTable after{};
    GETXYZ(n, zmatdef, zvalue.r.data(), zvalue.theta.data(), zvalue.phi.data(), after);
    for (int a = 1; a <= n; ++a)
      for (int b = a + 1; b <= n; ++b) EXPECT_NEAR(distance(after, a, b), distance(before, a, b), 1e-9) << a << b;
  }
}

TEST_F(Fintx, CreatezListing) {
  load_cartesian(kWater);
  kwopts.ip(70) = 3;
  CREATEZ();
  const double roh = std::hypot(0.757, 0.586) / kBohr;
  const double hoh = 2.0 * std::atan2(0.757, 0.586);
  char r2[32], r3[32], a3[32];
  std::snprintf(r2, sizeof r2, "%12.6f", roh);
  std::snprintf(r3, sizeof r3, "%12.6f", roh);
  std::snprintf(a3, sizeof a3, "%12.6f", hoh);
  EXPECT_EQ(dir_.lines(), (Lines{" createz     3", " atom  type atom1 atom2 atom3     val     izf   izv   izr",
                                 std::string("    2     0     1     0     0") + r2 + "     0     0     0",
                                 std::string("    3     0     1     2     0") + r3 + "     0     0     0",
                                 std::string("    3     0     1     2     0") + a3 + "     0     0     0"}));
}

// ------------------------------------------------------------------ MAKEZ

// C1; C2 bonded to C1; C3 to C2 (angle at C2 to C1); H4 to C2 with angle
// reference C3 and torsion reference C1 (its stored torsion has its middle
// atoms in the order opposite to its ends); H5 to C1, angle C2, torsion C3.
const std::vector<Atom> kFive = {
    {"C1", 0, 0, 0}, {"C2", 1.5, 0, 0}, {"C3", 2.2, 1.3, 0}, {"H4", 2.0, -0.6, 0.8}, {"H5", -0.5, 0.9, 0.3}};
const std::array<int, 3> kFiveRefs[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 1}, {1, 2, 3}};

// The list OPTZMAT(0) makes of that Z-matrix: stretches, then per atom its
// bend and torsion; frozen flags on the bend of C3 and the torsion of H4.
void five_list(bool with_h5_angles = true) {
  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  int ierr = 0, &n = optcnt.nopt;
  std::int32_t *ty = optcoord.izty.data(), *at = optcoord.iz.data();
  const int mx = optlim::kList;
  for (int i = 2; i <= 5; ++i) ADDBON(ty, at, mx, n, i, kFiveRefs[i - 1][0], ierr);
  for (int i = 3; i <= 5; ++i) {
    if (i == 5 && !with_h5_angles) break;
    const auto& r = kFiveRefs[i - 1];
    ADDANG(ty, at, mx, n, i, r[0], r[1], 0.25, ierr);
    ASSERT_EQ(ierr, 0);
    if (i == 3) optcoord.izf(n) = 1;
    if (i < 4) continue;
    ADDTOR(ty, at, mx, n, i, r[0], r[1], r[2], 0.25, ierr);
    ASSERT_EQ(ierr, 0);
    if (i == 4) optcoord.izf(n) = 1;
  }
}

TEST_F(Fintx, MakezRebuildsTheZmatrixOfItsList) {
  place(kFive);
  five_list();
  // The torsion of H4 is stored with its middle atoms exchanged.
  EXPECT_EQ(list_entries(7), (std::vector<Entry>{{3, 1, 2, 3, 4}, {2, 2, 1, 5, 0}, {3, 3, 1, 2, 5}}));
  for (int i = 1; i <= 5; ++i)
    for (int c = 1; c <= 3; ++c) zmatdef.iz(i, c) = 9, zmatdef.izv(i, c) = 3, zmatdef.izr(i, c) = 1;
  int iret = 0;
  MAKEZ(1, iret);
  EXPECT_EQ(iret, 2);  // all 3N - 6 coordinates placed
  EXPECT_EQ(optcnt.nfree, 9);
  std::vector<std::array<int, 3>> want(std::begin(kFiveRefs), std::end(kFiveRefs));
  EXPECT_EQ(references(), want);
  for (int i = 1; i <= 5; ++i)
    for (int c = 1; c <= 3; ++c) {
      const int frozen = (i == 3 && c == 2) || (i == 4 && c == 3);
      EXPECT_EQ(zmatdef.izf(i, c), frozen) << i << c;
      EXPECT_EQ(zmatdef.izv(i, c), 0);
      EXPECT_EQ(zmatdef.izr(i, c), 0);
    }
}

TEST_F(Fintx, MakezGivesUpOnAListThatIsNoZmatrix) {
  place(kFive);
  five_list();
  int ierr = 0;
  ADDBON(optcoord.izty.data(), optcoord.iz.data(), optlim::kList, optcnt.nopt, 3, 5, ierr);
  zmatdef.iz(4, 1) = 7;
  int iret = 9;
  MAKEZ(1, iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(zmatdef.iz(4, 1), 7);
  EXPECT_EQ(zmatdef.iz(3, 1), 0);
}

TEST_F(Fintx, MakezPassesOverAnAtomWithoutItsAngles) {
  place(kFive);
  five_list(false);
  int iret = 0;
  MAKEZ(0, iret);
  EXPECT_EQ(iret, 1);  // 6 placed + 3 <= 9
  EXPECT_EQ(references(), (std::vector<std::array<int, 3>>{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 1}, {0, 0, 0}}));
}

// ----------------------------------------------------------------- ANGFRZ

TEST_F(Fintx, NearLinearBendIsFrozenAndTorsionsOverItDropped) {
  place({{"C1", -1.0, 1.0, 0},
         {"C2", 0, 0, 0},
         {"C3", 1.2, 0, 0},
         {"C4", 2.4, 0.005, 0},
         {"C5", 3.0, 1.0, 0.3},
         {"C6", 3.2, 2.0, 1.4}});
  optset.intopt = 2;
  int ierr = 0, &n = optcnt.nopt;
  std::int32_t *ty = optcoord.izty.data(), *at = optcoord.iz.data();
  const int mx = optlim::kList;
  for (int i = 1; i <= 5; ++i) ADDBON(ty, at, mx, n, i, i + 1, ierr);  // 1..5
  ADDANG(ty, at, mx, n, 1, 2, 3, 0.01, ierr);                          // 6
  ADDANG(ty, at, mx, n, 2, 3, 4, 0.001, ierr);                         // 7, 179.76 degrees
  ASSERT_EQ(ierr, 0);
  ADDANG(ty, at, mx, n, 3, 4, 5, 0.01, ierr);      // 8
  ADDTOR(ty, at, mx, n, 1, 2, 3, 4, 0.001, ierr);  // 9, over the bend
  ADDTOR(ty, at, mx, n, 2, 3, 4, 5, 0.001, ierr);  // 10, over the bend, frozen
  ADDTOR(ty, at, mx, n, 3, 4, 5, 6, 0.001, ierr);  // 11, kept
  ASSERT_EQ(n, 11);
  optcoord.izf(10) = 1;
  optcoord.izv(11) = -3;
  optcoord.izr(11) = 1;
  ANGFRZ();
  EXPECT_EQ(list_entries(), (std::vector<Entry>{{1, 1, 2, 0, 0},
                                                {1, 2, 3, 0, 0},
                                                {1, 3, 4, 0, 0},
                                                {1, 4, 5, 0, 0},
                                                {1, 5, 6, 0, 0},
                                                {2, 1, 2, 3, 0},
                                                {2, 2, 3, 4, 0},
                                                {2, 3, 4, 5, 0},
                                                {3, 3, 4, 5, 6}}));
  EXPECT_EQ(optcoord.izf(7), 1);
  EXPECT_EQ(optcoord.izf(6), 0);
  EXPECT_EQ(optcoord.izf(8), 0);
  EXPECT_EQ(optcoord.izf(9), 0);
  EXPECT_EQ(optcoord.izv(9), -3);
  EXPECT_EQ(optcoord.izr(9), 1);
  for (int e = 10; e <= 11; ++e) {
    EXPECT_EQ(optcoord.izty(e), 0);
    EXPECT_EQ(optcoord.izf(e) + optcoord.izv(e) + optcoord.izr(e), 0);
  }
  EXPECT_EQ(linflag.ilinz, 1);
  EXPECT_EQ(optset.intopt, 1);
  EXPECT_EQ(dir_.lines(), (Lines{" freezing near-linear bond angle C2   - C3   - C4  ",
                                 "torsional angle defined relative to 3 colinear atoms -- discarded",
                                 "C1   - C2   - C3   - C4  ",
                                 " use cartesian coordinates if full optimization is desired"}));
}

TEST_F(Fintx, NothingNearLinearLeavesTheListAlone) {
  place(ch3f());
  const auto ib = bond_matrix(kCh3fBonds);
  FINTX(*ib);
  const std::vector<Entry> before = list_entries();
  optset.intopt = 2;
  ANGFRZ();
  EXPECT_EQ(list_entries(), before);
  for (int e = 1; e <= optcnt.nopt; ++e) EXPECT_EQ(optcoord.izf(e), 0);
  EXPECT_EQ(linflag.ilinz, 0);
  EXPECT_EQ(optset.intopt, 2);
  EXPECT_TRUE(dir_.lines().empty());
}

// ----------------------------------------------------------------- CTHVAL

TEST_F(Fintx, CosineByTheLawOfCosines) {
  struct Case {
    std::vector<Atom> atoms;
    double cth;
  };
  const double s3 = std::sqrt(3.0);
  const Case cases[] = {
      {{{"A", 0, 0, 0}, {"B", 3, 0, 0}, {"C", 0, 4, 0}}, 0.0},                 // right angle at A
      {{{"A", 0, 0, 0}, {"B", 2, 0, 0}, {"C", 1, s3, 0}}, 0.5},                // equilateral
      {{{"A", 0, 0, 0}, {"B", 1, 1, 0}, {"C", 2, 0, 0}}, std::sqrt(0.5)},      // 45 degrees
      {{{"A", 0, 0, 0}, {"B", -1, 0, 0}, {"C", 1.0, 1e-9, 0}}, -1.0},          // straight through
      {{{"A", 0.1, 0.2, 0.3}, {"B", 0.7, 0.8, 0.9}, {"C", 0.3, 0.4, 0.5}}, 1.0},  // B and C on one side
      {{{"A", 0, 0, 0}, {"B", 0, 0, 0}, {"C", 1, 0, 0}}, 1.0},                 // zero-length arm
  };
  for (const Case& c : cases) {
    place(c.atoms);
    double cth = 7;
    CTHVAL(1, 2, 3, cth);
    EXPECT_NEAR(cth, c.cth, 1e-12);
    EXPECT_LE(std::abs(cth), 1.0);
    double cth2 = 7;
    CTHVAL(1, 3, 2, cth2);
    EXPECT_DOUBLE_EQ(cth2, cth);
  }
}

}  // namespace
