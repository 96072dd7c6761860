// Orbital counts and fragment occupations of an atomic guess: the counts of
// real molecules (water, a copper ammine complex, FeCl2 and HI with
// effective core potentials) against hand-computed values, the extra
// valence orbitals and transition metals at every boundary of the element
// tables, dummy and counterpoise atoms, the fragments left when the
// metal-ligand bonds are cut, the fragment spins, the molecule checks, the
// final occupation check, and the prints at each level of ip(10). Printed
// lines as gfortran writes them (list-directed and 16I5).
#include "main/basis/basis_atorb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Ints = std::vector<int>;

constexpr int kNone = 999;

struct Atom {
  int z;
  int charge = kNone;  // formal charge
  int mult = kNone;    // formal multiplet
  int ecp = 0;         // core electrons of the ECP
  int real = 1;
};

// An atom that is not a real nucleus: a dummy (z 0) or a counterpoise atom.
Atom ghost(int z) { return {z, kNone, kNone, 0, 0}; }

struct Bond {
  int i, j, kind = 1;  // 1 bonded; 2 the second-neighbour shell of the connectivity
};

struct Molecule {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  int molchg = 0, ncore = 0, nopen = 0;
};

template <class A>
Ints head(const A& a, int n) {
  return Ints(a.begin(), a.begin() + n);
}

// Copper(II) tetraammine: Cu, then four NH3 (N first), each N bonded to Cu.
// The formal charge and the doublet sit on the copper. 29 + 40 - 2 = 67
// electrons: 33 doubly occupied orbitals and one open shell.
Molecule copper_ammine() {
  Molecule m;
  m.atoms.push_back({29, 2, 2});
  for (int k = 0; k < 4; ++k) {
    const int n = 2 + 4 * k;
    m.atoms.push_back({7});
    for (int h = 1; h <= 3; ++h) m.atoms.push_back({1});
    m.bonds.push_back({1, n});
    for (int h = 1; h <= 3; ++h) {
      m.bonds.push_back({n, n + h});
      m.bonds.push_back({1, n + h, 2});
      for (int g = h + 1; g <= 3; ++g) m.bonds.push_back({n + h, n + g, 2});
    }
    for (int o = n + 4; o <= 17; o += 4) m.bonds.push_back({n, o, 2});
  }
  m.molchg = 2;
  m.ncore = 33;
  m.nopen = 1;
  return m;
}

// FeCl2 with a 10-electron core on iron: Fe(2+) quintet and two Cl(-).
// Valence electrons 16 + 34 = 50 with four open shells: 23 doubly occupied.
Molecule iron_chloride() {
  Molecule m;
  m.atoms = {{26, 2, 5, 10}, {17, -1}, {17, -1}};
  m.bonds = {{1, 2}, {1, 3}, {2, 3, 2}};
  m.ncore = 23;
  m.nopen = 4;
  return m;
}

Molecule water() { return {{{8}, {1}, {1}}, {{1, 2}, {1, 3}, {2, 3, 2}}, 0, 5, 0}; }

class AtomOrbitals : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    molsize.natom = 0;
    atomtab = atomtab_blk{};
    ecptab = ecptab_blk{};
    bondtab = bondtab_blk{};
    atorbs = atorbs_blk{};
    orbcnt = orbcnt_blk{};
    std::fill(atinfo.iformal.begin(), atinfo.iformal.end(), kNone);
    std::fill(atinfo.atini2.begin(), atinfo.atini2.end(), kNone);
    paircnt.molchg = 0;
    kwopts.ip(10) = 1;
    kwopts.iopt(222) = 0;
  }

  static void load(const Molecule& m) {
    molsize.natom = int(m.atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = m.atoms[std::size_t(i - 1)];
      atomtab.iatno(i) = a.z;
      atomtab.iatnuc(i) = a.real;
      atomtab.iatbas(i) = 1;
      ecptab.lpcor(i) = a.ecp;
      atinfo.iformal(i) = a.charge;
      atinfo.atini2(i) = a.mult;
    }
    for (const Bond& b : m.bonds) {
      bondtab.iconn(b.i, b.j) = b.kind;
      bondtab.iconn(b.j, b.i) = b.kind;
    }
    paircnt.molchg = m.molchg;
    orbcnt.ncore = m.ncore;
    orbcnt.nopen = m.nopen;
  }

  Lines out() const { return dir_.lines(); }
};

// ---------------------------------------------------------------------------
// Real molecules, counted by hand

struct Counts {
  const char* name;
  Molecule mol;
  Ints ninnat, nminat;
  int ninntot, nivtot;
  Ints itmat;
  Ints ifrag, ifchfr, imulfr, ndocfr, nsocfr;
};

std::vector<Counts> counts_cases() {
  return {
      // O: 1 inner, 5 minimal; H: 0 and 1. No formal data: 10 electrons.
      {"water", water(), {1, 0, 0}, {5, 1, 1}, 1, 7, {}, {1, 1, 1}, {kNone}, {kNone}, {5}, {0}},
      // Cu: 9 and 15 plus 3 d orbitals beyond the minimal count; N: 1 and 5.
      // Cut at the copper: Cu(2+) with 27 electrons (13 + 1 open, the
      // doublet given) and four NH3 of 10.
      {"copper ammine",
       copper_ammine(),
       {9, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       {15, 5, 1, 1, 1, 5, 1, 1, 1, 5, 1, 1, 1, 5, 1, 1, 1},
       13,
       50,
       {1},
       {1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5},
       {2, kNone, kNone, kNone, kNone},
       {2, kNone, kNone, kNone, kNone},
       {13, 5, 5, 5, 5},
       {1, 0, 0, 0, 0}},
      // Fe with 10 core electrons: 9 - 5 inner, 15 - 5 minimal, plus 3;
      // Cl: 5 and 9. Fe(2+) has 14 electrons, the quintet moves two pairs
      // into four open shells; Cl(-) 18 each.
      {"FeCl2 with an ECP on iron",
       iron_chloride(),
       {4, 5, 5},
       {10, 9, 9},
       14,
       31,
       {1},
       {1, 2, 3},
       {2, -1, -1},
       {5, kNone, kNone},
       {5, 9, 9},
       {4, 0, 0}},
      // I with 46 core electrons: 23 - 23 inner, 27 - 23 minimal; 1 + 7
      // valence electrons.
      {"HI with an ECP on iodine",
       {{{1}, {53, kNone, kNone, 46}}, {{1, 2}}, 0, 4, 0},
       {0, 0},
       {1, 4},
       0,
       5,
       {},
       {1, 1},
       {kNone},
       {kNone},
       {4},
       {0}},
      // Li: 1 inner, 2 minimal, 3 empty p orbitals; not a transition metal,
      // so nothing is cut. 4 electrons.
      {"LiH", {{{3}, {1}}, {{1, 2}}, 0, 2, 0}, {1, 0}, {2, 1}, 1, 6, {}, {1, 1}, {kNone}, {kNone}, {2}, {0}},
  };
}

TEST_F(AtomOrbitals, RealMoleculesGiveTheHandCountedOrbitalsAndOccupations) {
  for (const Counts& c : counts_cases()) {
    SCOPED_TRACE(c.name);
    load(c.mol);
    const int n = molsize.natom;
    SETATINF();
    EXPECT_EQ(head(atorbs.ninnat, n), c.ninnat);
    EXPECT_EQ(head(atorbs.nminat, n), c.nminat);
    EXPECT_EQ(atorbs.ninntot, c.ninntot);
    EXPECT_EQ(atorbs.nivtot, c.nivtot);
    EXPECT_EQ(head(atorbs.itmat, atorbs.ntmat), c.itmat);

    FROGFORMAL();
    const int nf = atorbs.nfrag;
    EXPECT_EQ(nf, int(c.ndocfr.size()));
    EXPECT_EQ(head(atorbs.ifrag, n), c.ifrag);
    EXPECT_EQ(head(atorbs.ifchfr, nf), c.ifchfr);
    EXPECT_EQ(head(atorbs.imulfr, nf), c.imulfr);
    EXPECT_EQ(head(atorbs.ndocfr, nf), c.ndocfr);
    EXPECT_EQ(head(atorbs.nsocfr, nf), c.nsocfr);
  }
  EXPECT_EQ(out(), Lines{});  // nothing printed at ip(10) = 1
}

// ---------------------------------------------------------------------------
// Element tables

struct Element {
  int z, extra, metal;
};

// Every boundary of the two tables, and one atomic number beyond them.
constexpr Element kElements[] = {
    {1, 0, 0},  {2, 0, 0},  {3, 3, 0},  {4, 3, 0},  {5, 0, 0},  {10, 0, 0}, {11, 3, 0}, {12, 3, 0},
    {13, 0, 0}, {18, 0, 0}, {19, 3, 0}, {20, 3, 0}, {21, 3, 1}, {26, 3, 1}, {30, 3, 1}, {31, 0, 0},
    {36, 0, 0}, {37, 3, 0}, {38, 3, 0}, {39, 3, 1}, {48, 3, 1}, {49, 0, 0}, {54, 0, 0}, {55, 3, 0},
    {56, 3, 0}, {57, 3, 1}, {58, 0, 0}, {71, 0, 0}, {72, 3, 1}, {80, 3, 1}, {81, 0, 0}, {86, 0, 0},
    {87, 3, 0}, {88, 3, 0}, {89, 3, 1}, {90, 0, 0}, {103, 0, 0}, {104, 0, 0},
};

TEST_F(AtomOrbitals, ExtraValenceOrbitalsAndTransitionMetalsByElement) {
  for (const Element& e : kElements) {
    SCOPED_TRACE("Z " + std::to_string(e.z));
    load({{{e.z}}, {}, 0, 0, 0});
    SETATINF();
    EXPECT_EQ(atorbs.nivtot - atorbs.nminat(1), e.extra);
    EXPECT_EQ(atorbs.ntmat, e.metal);
    if (e.metal) {
      EXPECT_EQ(atorbs.itmat(1), 1);
    }
  }
}

TEST_F(AtomOrbitals, TransitionMetalsAreListedInAtomOrder) {
  // Cl, Zn, O, a counterpoise Fe, Y, La, Hf, Ac.
  load({{{17}, {30}, {8}, ghost(26), {39}, {57}, {72}, {89}}, {}, 0, 0, 0});
  SETATINF();
  EXPECT_EQ(head(atorbs.itmat, atorbs.ntmat), (Ints{2, 5, 6, 7, 8}));
}

// ---------------------------------------------------------------------------
// Atoms that are not real nuclei

TEST_F(AtomOrbitals, DummyAndCounterpoiseAtomsCountNothingAndBelongToNoFragment) {
  // Water with a dummy atom after O and a counterpoise iron atom "bonded" to
  // the oxygen: no orbitals, no extra d orbitals, no metal, no cut, no
  // electrons.
  Molecule m = water();
  m.atoms.insert(m.atoms.begin() + 1, ghost(0));
  m.atoms.push_back(ghost(26));
  m.bonds = {{1, 3}, {1, 4}, {3, 4, 2}, {1, 5}};
  load(m);
  SETATINF();
  EXPECT_EQ(head(atorbs.ninnat, 5), (Ints{1, 0, 0, 0, 0}));
  EXPECT_EQ(head(atorbs.nminat, 5), (Ints{5, 0, 1, 1, 0}));
  EXPECT_EQ(atorbs.ninntot, 1);
  EXPECT_EQ(atorbs.nivtot, 7);
  EXPECT_EQ(atorbs.ntmat, 0);
  FROGFORMAL();
  EXPECT_EQ(atorbs.nfrag, 1);
  EXPECT_EQ(head(atorbs.ifrag, 5), (Ints{1, -1, 1, 1, -1}));
  EXPECT_EQ(atorbs.ndocfr(1), 5);
  EXPECT_EQ(atorbs.nsocfr(1), 0);
}

// ---------------------------------------------------------------------------
// Fragments

struct Split {
  const char* name;
  Molecule mol;
  Ints ifrag;
};

std::vector<Split> split_cases() {
  return {
      // Cl-Cu-Cl: the metal and each ligand on its own, numbered by their
      // first atom; the second-neighbour entry between the chlorines does
      // not join them. 17 + 29 + 17 electrons, all odd.
      {"metal with two ligands", {{{17}, {29}, {17}}, {{1, 2}, {2, 3}, {1, 3, 2}}, 0, 30, 3}, {1, 2, 3}},
      // Side-on peroxo: the two oxygens bonded to each other stay together.
      {"ligands bonded to each other", {{{29}, {8}, {8}}, {{1, 2}, {1, 3}, {2, 3}}, 0, 22, 1}, {1, 2, 2}},
      // Cl-Cu-Cu-Cl: the metal-metal bond stays.
      {"bonded metals", {{{29}, {29}, {17}, {17}}, {{1, 2}, {1, 3}, {2, 4}}, 0, 45, 2}, {1, 1, 2, 3}},
      // Zn-Fe and Fe-C: every bond has a metal at one end but only the one
      // to carbon is cut. 30 + 26 + 6 + 8 = 70 electrons.
      {"metals and a carbonyl", {{{30}, {26}, {6}, {8}}, {{1, 2}, {2, 3}, {3, 4}}, 0, 35, 0}, {1, 1, 2, 2}},
      // No metal: nothing is cut; two unbonded waters stay apart.
      {"two waters",
       {{{8}, {1}, {1}, {8}, {1}, {1}}, {{1, 2}, {1, 3}, {4, 5}, {4, 6}, {1, 5, 2}}, 0, 10, 0},
       {1, 1, 1, 2, 2, 2}},
  };
}

TEST_F(AtomOrbitals, MetalLigandBondsAreCutOnACopyOfTheBondTable) {
  for (const Split& s : split_cases()) {
    SCOPED_TRACE(s.name);
    bondtab = bondtab_blk{};
    load(s.mol);
    const Ints before(bondtab.iconn.begin(), bondtab.iconn.end());
    FROGFORMAL();
    const int n = molsize.natom;
    EXPECT_EQ(head(atorbs.ifrag, n), s.ifrag);
    EXPECT_EQ(atorbs.nfrag, *std::max_element(s.ifrag.begin(), s.ifrag.end()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bondtab.iconn.begin()));
  }
}

// ---------------------------------------------------------------------------
// Fragment spins

struct Spin {
  const char* name;
  Atom atom;
  int ndoc, nsoc;
};

TEST_F(AtomOrbitals, AGivenMultipletMovesPairsIntoOpenShells) {
  const Spin cases[] = {
      {"N quartet: delta 2", {7, kNone, 4}, 2, 3},
      {"N doublet: as counted", {7, kNone, 2}, 3, 1},
      {"O triplet", {8, kNone, 3}, 3, 2},
      {"O singlet", {8, kNone, 1}, 4, 0},
      {"C quintet: delta 4", {6, kNone, 5}, 1, 4},
      {"Fe quintet", {26, kNone, 5}, 11, 4},
      {"Fe(3+) sextet", {26, 3, 6}, 9, 5},
      {"Cu(+) without a multiplet", {29, 1}, 14, 0},
      {"Na without formal data", {11}, 5, 1},
  };
  for (const Spin& c : cases) {
    SCOPED_TRACE(c.name);
    const int charge = c.atom.charge == kNone ? 0 : c.atom.charge;
    load({{c.atom}, {}, charge, c.ndoc, c.nsoc});
    FROGFORMAL();
    EXPECT_EQ(atorbs.nfrag, 1);
    EXPECT_EQ(atorbs.ndocfr(1), c.ndoc);
    EXPECT_EQ(atorbs.nsocfr(1), c.nsoc);
  }
}

struct Fatal {
  const char* name;
  Molecule mol;
  Lines message;
};

void expect_fatal(JobDir& dir, const std::vector<Fatal>& cases, void (*load)(const Molecule&)) {
  int k = 0;
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.name);
    const Molecule m = c.mol;
    EXPECT_EQ(dir.fatal_message([&] {
      load(m);
      FROGFORMAL();
    }, "out" + std::to_string(++k)),
              c.message);
  }
}

TEST_F(AtomOrbitals, AMultipletThatCannotBeReachedEndsTheRun) {
  expect_fatal(dir_,
               {
                   // 8 electrons as a doublet: delta 1 is odd.
                   {"O doublet", {{{8, kNone, 2}}, {}, 0, 4, 1}, {"  Can't satisfy spin on fragment            1"}},
                   // 7 electrons as a singlet: delta -1.
                   {"N singlet", {{{7, kNone, 1}}, {}, 0, 3, 0}, {"  Can't satisfy spin on fragment            1"}},
                   // The fragment named is the one that fails: Cu on its
                   // own, then the oxygen.
                   {"second fragment",
                    {{{29}, {8, kNone, 2}}, {{1, 2}}, 0, 18, 1},
                    {"  Can't satisfy spin on fragment            2"}},
               },
               load);
}

// Fragments whose counts would come out negative while the sums over the
// molecule still match ncore and nopen: each ends the run instead.
TEST_F(AtomOrbitals, NegativeOccupationsEndTheRunEvenWhenTheSumsMatch) {
  expect_fatal(
      dir_,
      {
          // Sc (21, one open shell, doublet) and an H2 ligand given a
          // quintet: 2 electrons cannot fill four open shells (1 - 2 doubly
          // occupied). Sums 10 - 1 = 9 and 1 + 4 = 5 match.
          {"quintet on two electrons",
           {{{21, kNone, 2}, {1, kNone, 5}, {1}}, {{1, 2}, {1, 3}, {2, 3}}, 0, 9, 5},
           {"  Can't satisfy spin on fragment            2"}},
          // Sc quartet and an N2 ligand given multiplet -1: -2 open shells.
          // Sums 9 + 8 = 17 and 3 - 2 = 1 match.
          {"multiplet below 1",
           {{{21, kNone, 4}, {7, kNone, -1}, {7}}, {{1, 2}, {1, 3}, {2, 3}}, 0, 17, 1},
           {"  Can't satisfy spin on fragment            2"}},
          // Sc(3-) and H(3+): the hydrogen fragment would hold -2 electrons.
          // Sums 12 - 1 = 11 and 0 match.
          {"charge above the electrons",
           {{{21, -3}, {1, 3}}, {{1, 2}}, 0, 11, 0},
           {"  Formal charge exceeds the electrons of fragment            2"}},
      },
      load);
}

// ---------------------------------------------------------------------------
// Molecule checks and the final occupation check

TEST_F(AtomOrbitals, FormalDataMustMatchTheMolecule) {
  expect_fatal(dir_,
               {
                   // One charge given, on O, but the molecule is neutral.
                   {"formal charge",
                    {{{8, 1}, {1}, {1}}, {{1, 2}, {1, 3}}, 0, 5, 0},
                    {" Sum of formal charge <> total molecular charge", "           1           0"}},
                   // Charges of 0 given count as given: H2O+ against a sum of 0.
                   {"zero charges",
                    {{{8, 0}, {1, 0}, {1}}, {{1, 2}, {1, 3}}, 1, 4, 1},
                    {" Sum of formal charge <> total molecular charge", "           0           1"}},
                   // Triplet O given, closed-shell molecule.
                   {"multiplet",
                    {{{8, kNone, 3}, {1}, {1}}, {{1, 2}, {1, 3}}, 0, 5, 0},
                    {" Number of fragment open shell orbs <> molecular open shell orbs",
                     "           2           0"}},
                   // Two doublets add up to 2 open shells, the molecule has 0.
                   {"multiplets add",
                    {{{29, 1, 2}, {17, -1, 2}}, {{1, 2}}, 0, 23, 0},
                    {" Number of fragment open shell orbs <> molecular open shell orbs",
                     "           2           0"}},
                   // Both wrong: the charge check comes first.
                   {"both",
                    {{{8, -2, 4}, {1}, {1}}, {{1, 2}, {1, 3}}, 0, 5, 0},
                    {" Sum of formal charge <> total molecular charge", "          -2           0"}},
               },
               load);
}

TEST_F(AtomOrbitals, OccupationsThatMissTheMoleculeEndTheRunInGetnofrag) {
  Molecule forgot = iron_chloride();
  forgot.atoms[0].mult = kNone;  // charges right, the quintet left out
  Molecule cation = water();     // H2O+ without formal data: no molecule check
  cation.molchg = 1;
  cation.ncore = 4;
  cation.nopen = 1;
  Molecule doubly = water();
  doubly.ncore = 6;
  Molecule singly = {{{8}, {1}}, {{1, 2}}, 0, 4, 3};  // OH counted as a quartet
  expect_fatal(dir_,
               {
                   {"multiplet left out",
                    forgot,
                    {"  Wrong number of occupied orbitals found", " doubly occ found             25",
                     " doubly occ desired           23", " singly occ found              0",
                     " singly occ desired            4"}},
                   {"charge without formal data",
                    cation,
                    {"  Wrong number of occupied orbitals found", " doubly occ found              5",
                     " doubly occ desired            4", " singly occ found              0",
                     " singly occ desired            1"}},
                   {"doubly only",
                    doubly,
                    {"  Wrong number of occupied orbitals found", " doubly occ found              5",
                     " doubly occ desired            6"}},
                   {"singly only",
                    singly,
                    {"  Wrong number of occupied orbitals found", " singly occ found              1",
                     " singly occ desired            3"}},
               },
               load);
}

TEST_F(AtomOrbitals, GetnofragWorksOnTheFragmentTablesAsGiven) {
  // Two fragments set by hand, atom 3 in none: N (7, quartet given) and
  // O(2-) with 10 electrons; the carbon of atom 3 adds nothing.
  load({{{7}, {8}, {6}}, {}, 0, 7, 3});
  atorbs.nfrag = 2;
  atorbs.ifrag(1) = 1;
  atorbs.ifrag(2) = 2;
  atorbs.ifrag(3) = -1;
  atorbs.ifchfr(1) = kNone;
  atorbs.imulfr(1) = 4;
  atorbs.ifchfr(2) = -2;
  atorbs.imulfr(2) = kNone;
  GETNOFRAG();
  EXPECT_EQ(head(atorbs.ndocfr, 2), (Ints{2, 5}));
  EXPECT_EQ(head(atorbs.nsocfr, 2), (Ints{3, 0}));
}

// ---------------------------------------------------------------------------
// Prints

TEST_F(AtomOrbitals, SetatinfPrintsTheCountsFromLevel2AndTheRunningSumsFrom3) {
  const Lines level2 = {
      "  Atomic orbitals info ",
      "  Atom  Inner Total ECP ",
      "        Orbs  Orbs  Orbs ",
      "    1    4   10",
      "    2    5    9",
      "    3    5    9",
      "  Total number of inner shell   orbitals           14",
      "  Total number of inner+valence orbitals           31",
  };
  Lines level3 = level2;
  level3.insert(level3.begin() + 6, {"  AZA            1          10           3          13",
                                     "  AZA            2           9           0          22",
                                     "  AZA            3           9           0          31"});
  const std::pair<int, Lines> cases[] = {{0, {}}, {1, {}}, {2, level2}, {3, level3}, {4, level3}};
  for (const auto& [level, want] : cases) {
    SCOPED_TRACE("ip(10) " + std::to_string(level));
    dir_.connect_output("out" + std::to_string(level));
    kwopts.ip(10) = level;
    load(iron_chloride());
    SETATINF();
    EXPECT_EQ(dir_.lines("out" + std::to_string(level)), want);
  }
}

TEST_F(AtomOrbitals, FrogformalPrintsFragmentsFromLevel3AndOccupationsFrom4) {
  // The copper complex and a dummy atom: 18 atoms fill one line of 16 and
  // two more; values not given print as charge 0 and multiplet 1.
  Molecule m = copper_ammine();
  m.atoms.push_back(ghost(0));
  const Lines level3 = {
      "  Number of fragments found            5",
      "  Fragment index ",
      "    1    2    2    2    2    3    3    3    3    4    4    4    4    5    5    5",
      "    5   -1",
      "  Formal charge on each fragment ",
      "    2    0    0    0    0",
      "  Formal multiplet on each fragment ",
      "    2    1    1    1    1",
  };
  Lines level4 = level3;
  level4.insert(level4.end(), {"  No. of doubly orbitals on each fragment", "   13    5    5    5    5",
                               "  No. of singly orbitals on each fragment", "    1    0    0    0    0"});
  const std::pair<int, Lines> cases[] = {{1, {}}, {2, {}}, {3, level3}, {4, level4}, {5, level4}};
  for (const auto& [level, want] : cases) {
    SCOPED_TRACE("ip(10) " + std::to_string(level));
    dir_.connect_output("out" + std::to_string(level));
    kwopts.ip(10) = level;
    load(m);
    FROGFORMAL();
    EXPECT_EQ(dir_.lines("out" + std::to_string(level)), want);
  }
}

}  // namespace
