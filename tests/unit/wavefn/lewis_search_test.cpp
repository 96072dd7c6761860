// The Lewis structure search: the valence table by element, the bond
// counting, closing sweep and metal-bond removal on hand-set tables, whole
// structures of textbook molecules with their printed blocks and scratch
// records, the charge placements, the duplicate rule, the structure store's
// limits, the failure paths and the warnings.
//
// Geometries are experimental ones (angstrom, converted to bohr here); the
// bonding radii are the program's covalent radii in bohr, as the geometry
// set-up leaves them in atprop.cov. Expected structures are the textbook
// Lewis structures, worked by hand through the search rules where the
// search order matters (which resonance structure comes first).
#include "main/wavefn/lewis.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"

namespace {

using Lines = std::vector<std::string>;

const double kBohr = double(0.52917725f);  // angstrom per bohr
const double kPi = 3.14159265358979323846;

template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

// The program's covalent radii (angstrom, single precision) of the
// elements used here.
double covalent(int z) {
  switch (z) {
    case 1: return double(0.32f);
    case 2: return double(0.93f);
    case 5: return double(0.82f);
    case 6: return double(0.77f);
    case 7: return double(0.75f);
    case 8: return double(0.73f);
    case 9: return double(0.72f);
    case 10: return double(0.71f);
    case 16: return double(1.02f);
    case 26: return double(1.17f);
    default: return 1.0;
  }
}

struct Atom {
  int z;
  const char* label;
  double x, y, w;  // angstrom
  int formal = 999;
};
using Mol = std::vector<Atom>;

// The molecule into the atom table, as the geometry set-up leaves it.
void load(const Mol& mol) {
  molsize.natom = int(mol.size());
  for (int i = 1; i <= int(mol.size()); ++i) {
    const Atom& a = mol[std::size_t(i - 1)];
    atomtab.xyz(i, 1) = a.x / kBohr;
    atomtab.xyz(i, 2) = a.y / kBohr;
    atomtab.xyz(i, 3) = a.w / kBohr;
    atomtab.iatno(i) = a.z;
    atomtab.ichg(i) = a.z;
    atomtab.charge(i) = a.z;
    atomtab.iatnuc(i) = 1;
    atlabel.atlab(i) = a.label;
    atinfo.iformal(i) = a.formal;
    atprop.cov(i) = covalent(a.z) * (1.0 / kBohr);
    atprop.vdw(i) = 1.5 / kBohr;
  }
}

// Textbook geometries (angstrom).
Mol water() {
  const double r = 0.9572, h = 104.52 * kPi / 360.0;
  return {{8, "O1", 0, 0, 0}, {1, "H1", r * std::sin(h), 0, r * std::cos(h)},
          {1, "H2", -r * std::sin(h), 0, r * std::cos(h)}};
}
// Three atoms around a centre in a plane at distance r.
Mol trigonal(int zc, const char* lc, int zo, const char* l1, const char* l2, const char* l3, double r) {
  const double c = std::cos(2 * kPi / 3), s = std::sin(2 * kPi / 3);
  return {{zc, lc, 0, 0, 0}, {zo, l1, r, 0, 0}, {zo, l2, r * c, r * s, 0}, {zo, l3, r * c, -r * s, 0}};
}
Mol nitrate() { return trigonal(7, "N1", 8, "O1", "O2", "O3", 1.24); }
Mol ammonium() {
  const double d = 1.017 / std::sqrt(3.0);
  return {{7, "N1", 0, 0, 0}, {1, "H1", d, d, d}, {1, "H2", -d, -d, d}, {1, "H3", -d, d, -d}, {1, "H4", d, -d, -d}};
}
// Benzene: carbons C1..C6 around the ring, then their hydrogens.
Mol benzene() {
  Mol m;
  static const char* cl[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
  static const char* hl[] = {"H1", "H2", "H3", "H4", "H5", "H6"};
  for (int k = 0; k < 6; ++k) {
    const double t = k * kPi / 3;
    m.push_back({6, cl[k], 1.39 * std::cos(t), 1.39 * std::sin(t), 0});
  }
  for (int k = 0; k < 6; ++k) {
    const double t = k * kPi / 3;
    m.push_back({1, hl[k], 2.48 * std::cos(t), 2.48 * std::sin(t), 0});
  }
  return m;
}

// The blocks the search reads or writes, back to a clean job.
void reset_job(JobDir& dir) {
  dir.use_units({punit::iolewis, punit::iolewscr});
  reset(lewsrch);
  reset(lewjob);
  reset(lewdata);
  reset(atomtab);
  reset(atlabel);
  reset(atinfo);
  reset(atprop);
  reset(solvset);
  reset(ringtab);
  reset(molsize);
  reset(kwopts);
  for (auto& v : kwopts.ip) v = 1;
  methflg = methflg_blk{};
  paircnt = paircnt_blk{};
  taskflg = taskflg_blk{};
  kw111 = kw111_blk{};
  pkaflg = pkaflg_blk{};
  convfac.bohr = kBohr;
}

template <class Base>
class LewisFixture : public JobTest<Base> {
 protected:
  void SetUp() override {
    JobTest<Base>::SetUp();
    reset_job(this->dir_);
  }

  Lines out() const { return this->dir_.lines("out"); }
  Lines scratch() const { return this->dir_.lines("fort.16"); }

  // LEWIS on the molecule; returns the output lines.
  Lines run(const Mol& m, int molchg = 0) {
    load(m);
    paircnt.molchg = molchg;
    LEWIS();
    return out();
  }
};
using LewisSearchTest = LewisFixture<::testing::Test>;

// Lines of the output from the first one equal to `first` (inclusive) for
// `count` lines.
Lines block(const Lines& l, const std::string& first, std::size_t count) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i] == first) return Lines(l.begin() + long(i), l.begin() + long(std::min(l.size(), i + count)));
  return {};
}

std::string count_line(int n) {
  // List-directed: the text, then the integer right-aligned in 12 columns.
  std::string num = std::to_string(n);
  return "  Number of Lewis structures found: " + std::string(12 - num.size(), ' ') + num;
}

// A scratch bond record and atom record in their fixed columns.
std::string bond_rec(int i, int j, int o) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "atom_a    %5d   atom_b    %5d   bond_order%5d", i, j, o);
  return buf;
}
std::string atom_rec(int a, int lp, int q) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "atom      %5d   lone_pair %5d   charge    %5d", a, lp, q);
  return buf;
}
std::string struct_rec(int s) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "structure %5d", s);
  return buf;
}
const std::string kNext = "next      ";
const std::string kEnd = "end       ";

// ---------------------------------------------------------------------------
// The valence table

struct Valence {
  int z;
  int nval, octet, maxel, excl;
  int octet_pass1;  // the target in the skeleton of the second pass
};

TEST_F(LewisSearchTest, ValenceTableByElement) {
  // By the rule: Z <= 2 closes at 2; 3..18 the main-group count g with 8
  // (2g for g < 3) and up to 8 in the first row, 2g below it; beyond, the
  // row position within 18 gives metals (excluded) and main-group atoms
  // with 8 and 2 nval.
  const Valence table[] = {
      {1, 1, 2, 2, 0, 2},     {2, 2, 2, 2, 0, 2},    {3, 1, 2, 2, 0, 2},    {5, 3, 8, 8, 0, 6},
      {6, 4, 8, 8, 0, 8},     {7, 5, 8, 8, 0, 8},    {8, 6, 8, 8, 0, 8},    {9, 7, 8, 8, 0, 8},
      {11, 1, 2, 2, 0, 2},    {13, 3, 8, 6, 0, 6},   {15, 5, 8, 10, 0, 8},  {16, 6, 8, 12, 0, 8},
      {17, 7, 8, 14, 0, 8},   {19, 1, 2, 2, 0, 2},   {20, 2, 4, 4, 0, 4},   {21, 3, 0, 18, 1, 0},
      {26, 8, 0, 18, 1, 0},   {30, 12, 0, 18, 1, 0}, {31, 3, 8, 6, 0, 8},   {35, 7, 8, 14, 0, 8},
      {36, 0, 0, 0, 0, 0},    {53, 7, 8, 14, 0, 8},
  };
  LewisAtoms at;
  at.n = int(std::size(table));
  for (int a = 1; a <= at.n; ++a) {
    at.iz(a) = table[a - 1].z;
    at.iformal(a) = 999;
  }
  lewsrch.npass = 0;
  GETNOVAL(at);
  for (int a = 1; a <= at.n; ++a) {
    const Valence& v = table[a - 1];
    SCOPED_TRACE("Z " + std::to_string(v.z));
    EXPECT_EQ(lewsrch.nval(a), v.nval);
    EXPECT_EQ(lewsrch.octet(a), v.octet);
    EXPECT_EQ(lewsrch.maxel(a), v.maxel);
    EXPECT_EQ(lewsrch.excl(a), v.excl);
  }
  lewsrch.npass = 1;
  GETNOVAL(at);
  for (int a = 1; a <= at.n; ++a) EXPECT_EQ(lewsrch.octet(a), table[a - 1].octet_pass1) << "Z " << table[a - 1].z;
}

TEST_F(LewisSearchTest, ValenceLessTheGivenFormalCharge) {
  LewisAtoms at;
  at.n = 3;
  at.iz(1) = 8, at.iformal(1) = -1;  // O-: 7
  at.iz(2) = 7, at.iformal(2) = 1;   // N+: 4
  at.iz(3) = 6, at.iformal(3) = 999;
  GETNOVAL(at);
  EXPECT_EQ(lewsrch.nval(1), 7);
  EXPECT_EQ(lewsrch.nval(2), 4);
  EXPECT_EQ(lewsrch.nval(3), 4);
}

TEST_F(LewisSearchTest, NegativeValenceIsFatal) {
  LewisAtoms at;
  at.n = 3;
  for (int a = 1; a <= 3; ++a) at.iz(a) = 1, at.iformal(a) = 999;
  at.iformal(3) = 2;
  const Lines msg = dir_.fatal_message([&] { GETNOVAL(at); });
  EXPECT_EQ(msg, (Lines{"  Negative number of valence electrons", "  found for atom            3"}));
}

// ---------------------------------------------------------------------------
// Bond counting, the closing sweep and the removal of metal bonds on
// hand-set tables (codes partner + (n+1)(order-1))

void open_all(int n) {
  for (int a = 1; a <= n; ++a) lewsrch.olist(a) = a, lewsrch.opos(a) = a;
  lewsrch.nolist = n;
}

TEST_F(LewisSearchTest, FormbonRaisesBothEntriesAndClosesAtTheTarget) {
  auto& s = lewsrch;
  s.n = 3;
  open_all(3);
  s.nnbr(1) = 2, s.nbr(1, 1) = 2, s.nbr(1, 2) = 3;
  s.nnbr(2) = 1, s.nbr(2, 1) = 1;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1;
  for (int a = 1; a <= 3; ++a) s.octet(a) = 8;
  s.ecnt(1) = 6, s.ecnt(2) = 7, s.ecnt(3) = 7;
  FORMBON(1, 2, 2);  // 1-3 becomes double
  EXPECT_EQ(s.nbr(1, 1), 2);
  EXPECT_EQ(s.nbr(1, 2), 3 + 4);
  EXPECT_EQ(s.nbr(3, 1), 1 + 4);
  EXPECT_EQ(s.nbr(2, 1), 1);
  EXPECT_EQ(s.ecnt(1), 7);
  EXPECT_EQ(s.ecnt(3), 8);
  // Atom 3 left the list; the slot past the end keeps its old content.
  EXPECT_EQ(s.nolist, 2);
  EXPECT_EQ(s.opos(3), 0);
  EXPECT_EQ(s.olist(3), 3);
  // Mode 1 only counts: 1-2 as appended.
  FORMBON(1, 1, 1);
  EXPECT_EQ(s.nbr(1, 1), 2);
  EXPECT_EQ(s.ecnt(1), 8);
  EXPECT_EQ(s.ecnt(2), 8);
  EXPECT_EQ(s.nolist, 0);
  EXPECT_EQ(s.opos(1), 0);
  EXPECT_EQ(s.opos(2), 0);
  // An atom that is already closed is counted but stays closed.
  FORMBON(1, 2, 2);
  EXPECT_EQ(lew_order(s.nbr(1, 2), 3), 3);
  EXPECT_EQ(s.ecnt(1), 9);
  EXPECT_EQ(s.nolist, 0);
}

TEST_F(LewisSearchTest, BonePassesOverAClosedAtomPastTheShrunkenList) {
  // Open list [1, 2, 3], bond 1-3, atom 2 without bonds. Position 1 raises
  // 1-3 and closes 3, so position 3 lies past the end and still names 3:
  // that atom is closed and its bond is not raised again (it would carry 9
  // electrons).
  auto& s = lewsrch;
  s.n = 3;
  open_all(3);
  s.nnbr(1) = 1, s.nbr(1, 1) = 3;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1;
  s.nnbr(2) = 0;
  for (int a = 1; a <= 3; ++a) s.octet(a) = 8;
  s.ecnt(1) = 5, s.ecnt(2) = 8, s.ecnt(3) = 7;
  BONE();
  EXPECT_EQ(lew_order(s.nbr(1, 1), 3), 2);
  EXPECT_EQ(lew_order(s.nbr(3, 1), 3), 2);
  EXPECT_EQ(s.ecnt(1), 6);
  EXPECT_EQ(s.ecnt(3), 8);
  EXPECT_EQ(s.nolist, 2);
  EXPECT_EQ(s.olist(1), 1);
  EXPECT_EQ(s.olist(2), 2);
  EXPECT_EQ(s.opos(2), 2);
}

TEST_F(LewisSearchTest, BoneVisitsAnOpenAtomPastTheShrunkenListAgain) {
  // Open list [1, 2, 3, 4], bonds 1-2 and 3-4. Position 1 raises 1-2 and
  // closes 2: the list is [1, 3, 4] with slot 4 still naming 4. Position 2
  // (atom 3) raises 3-4 and closes neither; position 3 (atom 4) raises it
  // again and closes 4; position 4 names 4, now closed: passed over.
  auto& s = lewsrch;
  s.n = 4;
  open_all(4);
  s.nnbr(1) = 1, s.nbr(1, 1) = 2;
  s.nnbr(2) = 1, s.nbr(2, 1) = 1;
  s.nnbr(3) = 1, s.nbr(3, 1) = 4;
  s.nnbr(4) = 1, s.nbr(4, 1) = 3;
  for (int a = 1; a <= 4; ++a) s.octet(a) = 8;
  s.ecnt(1) = 5, s.ecnt(2) = 7, s.ecnt(3) = 5, s.ecnt(4) = 6;
  BONE();
  EXPECT_EQ(lew_order(s.nbr(1, 1), 4), 2);
  EXPECT_EQ(lew_order(s.nbr(3, 1), 4), 3);
  EXPECT_EQ(s.ecnt(3), 7);
  EXPECT_EQ(s.ecnt(4), 8);
  EXPECT_EQ(s.nolist, 2);
  EXPECT_EQ(s.olist(1), 1);
  EXPECT_EQ(s.olist(2), 3);
}

TEST_F(LewisSearchTest, BoneLeavesAtomsWithTwoOpenNeighbours) {
  auto& s = lewsrch;
  s.n = 3;
  open_all(3);
  s.nnbr(1) = 2, s.nbr(1, 1) = 2, s.nbr(1, 2) = 3;
  s.nnbr(2) = 1, s.nbr(2, 1) = 1;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1;
  for (int a = 1; a <= 3; ++a) s.octet(a) = 8;
  s.ecnt(1) = 7, s.ecnt(2) = 6, s.ecnt(3) = 6;
  // 1 has two open neighbours: skipped; 2 raises 1=2 and 1 closes; 3's only
  // neighbour is then closed.
  BONE();
  EXPECT_EQ(lew_order(s.nbr(1, 1), 3), 2);
  EXPECT_EQ(lew_order(s.nbr(2, 1), 3), 2);
  EXPECT_EQ(lew_order(s.nbr(1, 2), 3), 1);
  EXPECT_EQ(s.ecnt(1), 8);
  EXPECT_EQ(s.ecnt(2), 7);
  EXPECT_EQ(s.ecnt(3), 6);
  EXPECT_EQ(s.nolist, 2);
  EXPECT_EQ(s.olist(1), 2);
  EXPECT_EQ(s.olist(2), 3);
}

TEST_F(LewisSearchTest, FixtmRemovesTheBondsOfExcludedAtoms) {
  // Metal 1 with two entries to hydrogen 2 and one to metal 3 (order 2).
  auto& s = lewsrch;
  s.n = 3;
  s.excl(1) = 1, s.excl(2) = 0, s.excl(3) = 1;
  s.nnbr(1) = 3, s.nbr(1, 1) = 2, s.nbr(1, 2) = 3 + 4, s.nbr(1, 3) = 2;
  s.nnbr(2) = 2, s.nbr(2, 1) = 1, s.nbr(2, 2) = 1;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1 + 4;
  s.ecnt(1) = 10, s.ecnt(2) = 3, s.ecnt(3) = 9;
  FIXTM();
  EXPECT_EQ(s.nnbr(1), 0);
  EXPECT_EQ(s.nnbr(2), 0);
  EXPECT_EQ(s.nnbr(3), 0);
  // Two bonds to the hydrogen: 2 each from the metal (the hydrogen keeps
  // them as its pair); the metal-metal bond: 1 from each.
  EXPECT_EQ(s.ecnt(1), 5);
  EXPECT_EQ(s.ecnt(2), 3);
  EXPECT_EQ(s.ecnt(3), 8);
}

TEST_F(LewisSearchTest, FixtmStopsAtAnEntryWithoutItsCounterpart) {
  auto& s = lewsrch;
  s.n = 3;
  s.excl(1) = 1;
  s.nnbr(1) = 2, s.nbr(1, 1) = 2, s.nbr(1, 2) = 3;
  s.nnbr(2) = 0;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1;
  s.ecnt(1) = 10;
  FIXTM();
  EXPECT_EQ(s.nnbr(1), 2);
  EXPECT_EQ(s.nbr(1, 1), 2);
  EXPECT_EQ(s.nnbr(3), 1);
  EXPECT_EQ(s.ecnt(1), 10);
}

// ---------------------------------------------------------------------------
// Whole structures

TEST_F(LewisSearchTest, WaterPrintsAndWritesItsStructure) {
  const Lines l = run(water());
  EXPECT_EQ(l, (Lines{
                   "  Lewis dot structure information:",
                   "",
                   "  Structure number:  1",
                   "",
                   "  Bonding information:",
                   "    - means single bond, = means double , % means triple",
                   "   O1  - H1  ",
                   "   O1  - H2  ",
                   "",
                   "           # Lone     Formal",
                   "  Atom     Pairs      Charge",
                   "   O1        2          0",
                   count_line(1),
               }));
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), bond_rec(1, 2, 1), bond_rec(1, 3, 1), atom_rec(1, 2, 0), kNext,
                              kEnd}));
  EXPECT_EQ(methflg.nlewis, 1);
  // No data file bound: fort.15 reads as an empty file (it is created).
  EXPECT_TRUE(fio::file_exists((dir_ / "fort.15").string()));
  EXPECT_EQ(read_file(dir_ / "fort.15"), "");
}

struct Case {
  const char* name;
  Mol mol;
  int molchg;
  Lines scratch;  // without "end"
};

std::vector<Case> molecules() {
  const double cc = 1.203 / 2, ch = 1.063;
  return {
      // O=C=O, two lone pairs on each O.
      {"co2",
       {{6, "C1", 0, 0, 0}, {8, "O1", 0, 0, 1.16}, {8, "O2", 0, 0, -1.16}},
       0,
       {struct_rec(1), bond_rec(1, 2, 2), bond_rec(1, 3, 2), atom_rec(2, 2, 0), atom_rec(3, 2, 0), kNext}},
      // N%N with one lone pair each.
      {"n2",
       {{7, "N1", 0, 0, 0}, {7, "N2", 0, 0, 1.0977}},
       0,
       {struct_rec(1), bond_rec(1, 2, 3), atom_rec(1, 1, 0), atom_rec(2, 1, 0), kNext}},
      // H-C%N.
      {"hcn",
       {{1, "H1", 0, 0, -1.064}, {6, "C1", 0, 0, 0}, {7, "N1", 0, 0, 1.156}},
       0,
       {struct_rec(1), bond_rec(1, 2, 1), bond_rec(2, 3, 3), atom_rec(3, 1, 0), kNext}},
      // H-C%C-H.
      {"c2h2",
       {{6, "C1", 0, 0, -cc}, {6, "C2", 0, 0, cc}, {1, "H1", 0, 0, -cc - ch}, {1, "H2", 0, 0, cc + ch}},
       0,
       {struct_rec(1), bond_rec(1, 2, 3), bond_rec(1, 3, 1), bond_rec(2, 4, 1), kNext}},
      // BF3: boron closes with six electrons in the second pass.
      {"bf3",
       trigonal(5, "B1", 9, "F1", "F2", "F3", 1.307),
       0,
       {struct_rec(1), bond_rec(1, 2, 1), bond_rec(1, 3, 1), bond_rec(1, 4, 1), atom_rec(2, 3, 0),
        atom_rec(3, 3, 0), atom_rec(4, 3, 0), kNext}},
      // NH4+: only the unit on nitrogen gives a structure (a hydrogen
      // without its electron takes no bond).
      {"nh4+",
       ammonium(),
       1,
       {struct_rec(1), bond_rec(1, 2, 1), bond_rec(1, 3, 1), bond_rec(1, 4, 1), bond_rec(1, 5, 1),
        atom_rec(1, 0, 1), kNext}},
      // NO3-: the three resonance structures. The unit on O1 gives the
      // double bond first to O3 (O2 takes the unit moved from N), then to
      // O2; the unit on O2 adds the double bond to O1.
      {"no3-",
       nitrate(),
       -1,
       {struct_rec(1), bond_rec(1, 2, 1), bond_rec(1, 3, 1), bond_rec(1, 4, 2), atom_rec(1, 0, 1),
        atom_rec(2, 3, -1), atom_rec(3, 3, -1), atom_rec(4, 2, 0), kNext,
        struct_rec(2), bond_rec(1, 2, 1), bond_rec(1, 3, 2), bond_rec(1, 4, 1), atom_rec(1, 0, 1),
        atom_rec(2, 3, -1), atom_rec(3, 2, 0), atom_rec(4, 3, -1), kNext,
        struct_rec(3), bond_rec(1, 2, 2), bond_rec(1, 3, 1), bond_rec(1, 4, 1), atom_rec(1, 0, 1),
        atom_rec(2, 2, 0), atom_rec(3, 3, -1), atom_rec(4, 3, -1), kNext}},
      // Benzene: the two Kekule structures from the resonance enumeration,
      // C1's first neighbour (C2) first.
      {"benzene",
       benzene(),
       0,
       {struct_rec(1), bond_rec(1, 2, 2), bond_rec(1, 6, 1), bond_rec(1, 7, 1), bond_rec(2, 3, 1),
        bond_rec(2, 8, 1), bond_rec(3, 4, 2), bond_rec(3, 9, 1), bond_rec(4, 5, 1), bond_rec(4, 10, 1),
        bond_rec(5, 6, 2), bond_rec(5, 11, 1), bond_rec(6, 12, 1), kNext,
        struct_rec(2), bond_rec(1, 2, 1), bond_rec(1, 6, 2), bond_rec(1, 7, 1), bond_rec(2, 3, 2),
        bond_rec(2, 8, 1), bond_rec(3, 4, 1), bond_rec(3, 9, 1), bond_rec(4, 5, 2), bond_rec(4, 10, 1),
        bond_rec(5, 6, 1), bond_rec(5, 11, 1), bond_rec(6, 12, 1), kNext}},
  };
}

class LewisMoleculeTest : public LewisFixture<::testing::TestWithParam<Case>> {};

TEST_P(LewisMoleculeTest, StructuresInTheScratchFile) {
  const Case& c = GetParam();
  const Lines l = run(c.mol, c.molchg);
  Lines expect = c.scratch;
  expect.push_back(kEnd);
  EXPECT_EQ(scratch(), expect);
  int n = 0;
  for (const auto& s : c.scratch) n += s.rfind("structure", 0) == 0;
  EXPECT_EQ(methflg.nlewis, n);
  EXPECT_EQ(l.back(), count_line(n));
}

INSTANTIATE_TEST_SUITE_P(Textbook, LewisMoleculeTest, ::testing::ValuesIn(molecules()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string s;
                           for (const char* p = i.param.name; *p; ++p)
                             s += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : (*p == '+' ? 'p' : 'm'));
                           return s;
                         });

TEST_F(LewisSearchTest, NitratePrintsItsFormalCharges) {
  const Lines l = run(nitrate(), -1);
  EXPECT_EQ(block(l, "  Structure number:  2", 14),
            (Lines{"  Structure number:  2", "", "  Bonding information:",
                   "    - means single bond, = means double , % means triple", "   N1  - O1  ", "   N1  = O2  ",
                   "   N1  - O3  ", "", "           # Lone     Formal", "  Atom     Pairs      Charge",
                   "   N1        0          1", "   O1        3         -1", "   O2        2          0",
                   "   O3        3         -1"}));
}

TEST_F(LewisSearchTest, TriplesPrintWithPercent) {
  const Lines l = run({{7, "N1", 0, 0, 0}, {7, "N2", 0, 0, 1.0977}});
  EXPECT_EQ(block(l, "  Bonding information:", 3),
            (Lines{"  Bonding information:", "    - means single bond, = means double , % means triple",
                   "   N1  % N2  "}));
}

TEST_F(LewisSearchTest, TwoUnitsRunOverEveryPlacementInOrder) {
  // Three BH3 far apart, charge -2: a unit on a hydrogen never gives a
  // structure, one on a boron closes it with six or eight electrons. The
  // placements (1,1), (2,1), ..., (n,1), (2,2), ..., (n,n) give the
  // structures in this order: B1 twice, B1 with B2, B1 with B3, B2 twice,
  // B2 with B3, B3 twice.
  Mol m;
  const char* names[3][4] = {{"B1", "H11", "H12", "H13"}, {"B2", "H21", "H22", "H23"}, {"B3", "H31", "H32", "H33"}};
  for (int f = 0; f < 3; ++f) {
    const Mol t = trigonal(5, names[f][0], 1, names[f][1], names[f][2], names[f][3], 1.19);
    for (Atom a : t) {
      a.w += 10.0 * f;
      m.push_back(a);
    }
  }
  run(m, -2);
  Lines atoms;
  for (const auto& s : scratch())
    if (s.rfind("atom    ", 0) == 0 || s.rfind("structure", 0) == 0) atoms.push_back(s);
  EXPECT_EQ(atoms, (Lines{struct_rec(1), atom_rec(1, 1, -2), struct_rec(2), atom_rec(1, 0, -1), atom_rec(5, 0, -1),
                          struct_rec(3), atom_rec(1, 0, -1), atom_rec(9, 0, -1), struct_rec(4), atom_rec(5, 1, -2),
                          struct_rec(5), atom_rec(5, 0, -1), atom_rec(9, 0, -1), struct_rec(6),
                          atom_rec(9, 1, -2)}));
}

TEST_F(LewisSearchTest, ScratchUsesAtomTableNumbersAndSkipsGhosts) {
  // A ghost atom (no nucleus) before the water: renumbered away, named by
  // its atom-table number in the scratch file.
  Mol m = water();
  m.insert(m.begin(), Atom{1, "X1", 5, 5, 5});
  load(m);
  atomtab.iatnuc(1) = 0;
  LEWIS();
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), bond_rec(2, 3, 1), bond_rec(2, 4, 1), atom_rec(2, 2, 0), kNext,
                              kEnd}));
  EXPECT_EQ(lewjob.at.n, 3);
  EXPECT_EQ(lewjob.at.itab(1), 2);
}

// ---------------------------------------------------------------------------
// The store: duplicates and limits

// The water structure as the search leaves it, on the tables directly.
void water_state(LewisJob& job) {
  job = LewisJob{};
  job.iout = iout.iout;
  job.at.n = 3;
  for (int a = 1; a <= 3; ++a) {
    job.at.iformal(a) = 999;
    job.at.itab(a) = a;
  }
  job.at.iz(1) = 8, job.at.iz(2) = 1, job.at.iz(3) = 1;
  job.at.label(1) = "O1", job.at.label(2) = "H1", job.at.label(3) = "H2";
  GETNOVAL(job.at);
  auto& s = lewsrch;
  s.n = 3;
  s.nnbr(1) = 2, s.nbr(1, 1) = 2, s.nbr(1, 2) = 3;
  s.nnbr(2) = 1, s.nbr(2, 1) = 1;
  s.nnbr(3) = 1, s.nbr(3, 1) = 1;
  s.ecnt(1) = 8, s.ecnt(2) = 2, s.ecnt(3) = 2;
  s.nolist = 0;
}

TEST_F(LewisSearchTest, DuplicateTakesNoNumberButCounts) {
  LewisJob job;
  water_state(job);
  job.lewstr = 0;
  int nfound = 1;
  DUMPSTR(nfound, job);
  EXPECT_EQ(job.nlewis, 1);
  nfound = 2;
  DUMPSTR(nfound, job);
  EXPECT_EQ(job.nlewis, 1);
  EXPECT_EQ(nfound, 2);
  EXPECT_EQ(lewsrch.lewbeg(1), 0);
  EXPECT_EQ(lewsrch.nlewbond(1), 2);
  EXPECT_EQ(lewsrch.nlewatom(1), 1);
  EXPECT_EQ(lewsrch.lewbeg(2), 4);  // one entry left empty between structures
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), bond_rec(1, 2, 1), bond_rec(1, 3, 1), atom_rec(1, 2, 0), kNext}));
  // Another structure (a lone pair moved to H1 by hand) is new.
  lewsrch.ecnt(1) = 6, lewsrch.ecnt(2) = 4;
  lewsrch.maxel(2) = 4;
  DUMPSTR(nfound, job);
  EXPECT_EQ(job.nlewis, 2);
  EXPECT_EQ(lewsrch.lewbeg(2), 4);
  EXPECT_EQ(lewsrch.nlewatom(2), 2);
}

TEST_F(LewisSearchTest, StructuresWithoutRecordsAreEqual) {
  // Two hydrogen atoms with one electron each and no bond: no record.
  LewisJob job;
  job.iout = iout.iout;
  job.at.n = 2;
  job.at.iz(1) = job.at.iz(2) = 1;
  job.at.iformal(1) = job.at.iformal(2) = 999;
  GETNOVAL(job.at);
  lewsrch.ecnt(1) = lewsrch.ecnt(2) = 1;
  int nfound = 1;
  DUMPSTR(nfound, job);
  DUMPSTR(nfound, job);
  EXPECT_EQ(job.nlewis, 1);
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), kNext}));
}

TEST_F(LewisSearchTest, ElectronTestRejects) {
  LewisJob job;
  water_state(job);
  lewsrch.ecnt(1) = 9;
  int nfound = 3;
  DUMPSTR(nfound, job);
  EXPECT_EQ(nfound, 2);
  EXPECT_EQ(job.nlewis, 0);
  EXPECT_EQ(read_file(dir_ / "fort.16"), "");
}

TEST_F(LewisSearchTest, SixHundredAndFirstStructureStopsTheRun) {
  LewisJob job;
  water_state(job);
  job.nlewis = lewlim::lewmx;
  lewsrch.lewbeg(lewlim::lewmx + 1) = 4800;
  int nfound = 601;
  // Even a duplicate of a stored structure stops the run.
  const Lines msg = dir_.fatal_message([&] { DUMPSTR(nfound, job); });
  EXPECT_EQ(msg, (Lines{"  Time to increase parameter lewmx", "  Newlew =          601", "  Lewmx  =          600",
                        "  Nilew      =         4800", "  Npa*Lewmx  =       120000"}));
  // A structure that fails the electron test does not.
  lewsrch.ecnt(1) = 9;
  DUMPSTR(nfound, job);
  EXPECT_EQ(nfound, 600);
}

TEST_F(LewisSearchTest, RecordTableFullStopsTheRun) {
  LewisJob job;
  water_state(job);
  job.nlewis = 1;
  lewsrch.lewbeg(2) = lewlim::kRecords - 1;  // room for one record only
  int nfound = 2;
  const Lines msg = dir_.fatal_message([&] { DUMPSTR(nfound, job); });
  EXPECT_EQ(msg, (Lines{"  Time to increase parameter lewmx", "  Newlew =            2", "  Lewmx  =          600",
                        "  Nilew      =       120001", "  Npa*Lewmx  =       120000"}));
  // Three records fit exactly.
  lewsrch.lewbeg(2) = lewlim::kRecords - 3;
  lewsrch.nlewbond(1) = 0, lewsrch.nlewatom(1) = 0;
  DUMPSTR(nfound, job);
  EXPECT_EQ(job.nlewis, 2);
}

// ---------------------------------------------------------------------------
// The driver's messages and failure paths

TEST_F(LewisSearchTest, SeveralStructuresWarnWhenOneIsUsed) {
  methflg.igvball = 1;
  const Lines l = run(nitrate(), -1);
  const std::size_t m = l.size();
  ASSERT_GE(m, 4u);
  EXPECT_EQ(Lines(l.end() - 4, l.end()),
            (Lines{count_line(3), "", "   Warning: more than one Lewis structure found.",
                   "   You can select another structure by using keyword lewstr."}));
}

TEST_F(LewisSearchTest, SeveralStructuresWithoutUseDoNotWarn) {
  kw111.isurf = 0;
  const Lines l = run(nitrate(), -1);
  EXPECT_EQ(l.back(), count_line(3));
}

TEST_F(LewisSearchTest, ChargeBeyondTwentyStopsTheSearch) {
  kw111.isurf = 1;
  const Lines l = run(water(), -21);
  // isurf stays on, so the prefactors follow (none, without a structure).
  EXPECT_EQ(l, (Lines{"  Lewis dot structure information:", "   molecular charge is too big ",
                      "   allowed range is [-20,20]", "", "  DGsa prefactor contributions:", "",
                      "    All prefactors set to 0", "    No first shell correction factor will be computed", "",
                      count_line(0)}));
  EXPECT_EQ(scratch(), (Lines{kEnd}));
  EXPECT_EQ(kw111.isurf, 1);  // not cleared
  EXPECT_EQ(lewjob.nostr, 0);
}

TEST_F(LewisSearchTest, NoRealAtom) {
  load(water());
  for (int i = 1; i <= 3; ++i) atomtab.iatnuc(i) = 0;
  LEWIS();
  EXPECT_EQ(out(), (Lines{count_line(0)}));
  EXPECT_EQ(scratch(), (Lines{kEnd}));
  EXPECT_EQ(read_file(dir_ / "fort.16"), "end       \n");
}

TEST_F(LewisSearchTest, FormalChargesThatDoNotAddUp) {
  // OH with O given -1 and the molecule neutral: warned, and the search
  // uses the given charge (no unit placed).
  Mol m = {{8, "O1", 0, 0, 0, -1}, {1, "H1", 0, 0, 0.97}};
  const Lines l = run(m, 0);
  EXPECT_EQ(Lines(l.begin(), l.begin() + 4),
            (Lines{"  Lewis dot structure information:", "   WARNING: formal charges don't add up to",
                   "   WARNING: molecular charge", "   iqtot is           -1  mulchg is            0"}));
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), bond_rec(1, 2, 1), atom_rec(1, 3, -1), kNext, kEnd}));
}

TEST_F(LewisSearchTest, NobleGasGivesTheWarningBlockAndTheLastState) {
  methflg.ivanset = 1;
  kw111.isurf = 1;
  const Lines l = run({{10, "Ne1", 0, 0, 0}});
  EXPECT_EQ(l, (Lines{
                   "  Lewis dot structure information:",
                   "",
                   "   --------- WARNING ----------",
                   "   Some atoms in this structure probably do not",
                   "   satisfy the octet rule (or other criteria).",
                   "   Therefore the van der Waals radii for the",
                   "   dielectric continuum boundary will not be",
                   "   assigned by functional group and no first",
                   "   shell correction factor will be computed.",
                   "",
                   "",
                   "  Structure number:  1",
                   "",
                   "           # Lone     Formal",
                   "  Atom     Pairs      Charge",
                   "   Ne1       4          0",
                   "",
                   "  van der Waals radii (in A):",
                   "",
                   "   Ne1     1.500",
                   "",
                   "",
                   count_line(1),
               }));
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), atom_rec(1, 4, 0), kNext, kEnd}));
  EXPECT_EQ(kw111.isurf, 0);
  EXPECT_EQ(lewjob.nostr, 1);
  EXPECT_DOUBLE_EQ(atprop.vdw(1), 1.5 / kBohr);
}

TEST_F(LewisSearchTest, ChosenStructureBeyondTheCountPrintsNothing) {
  methflg.lewstr = 5;
  const Lines l = run(water());
  EXPECT_EQ(l, (Lines{"  Lewis dot structure information:", "     only generating structure            5",
                      count_line(1)}));
  EXPECT_EQ(scratch().size(), 6u);
}

TEST_F(LewisSearchTest, ChosenStructureAloneIsPrinted) {
  methflg.lewstr = 2;
  const Lines l = run(nitrate(), -1);
  int printed = 0;
  for (const auto& s : l) printed += s.rfind("  Structure number:", 0) == 0;
  EXPECT_EQ(printed, 1);
  EXPECT_FALSE(block(l, "  Structure number:  2", 1).empty());
  EXPECT_EQ(scratch().size(), 3u * 9u + 1u);
}

TEST_F(LewisSearchTest, SeventhNeighbourIsLeftOutWithOneWarning) {
  // Sulphur with seven hydrogens at 1.34 A, spread over the sphere: the
  // seventh bond is not made. The hydrogen left over never closes, so the
  // whole pass schedule runs (many skeletons) and the last state is stored.
  Mol m = {{16, "S1", 0, 0, 0}};
  static const char* hl[] = {"H1", "H2", "H3", "H4", "H5", "H6", "H7"};
  const double r = 1.34;
  const double dirs[7][3] = {{0, 0, 1}, {1, 0, 0.2}, {-0.5, 0.866, 0.2}, {-0.5, -0.866, 0.2},
                             {0.5, 0.866, -0.8}, {0.5, -0.866, -0.8}, {-1, 0, -0.8}};
  for (int k = 0; k < 7; ++k) {
    const double nrm = std::sqrt(dirs[k][0] * dirs[k][0] + dirs[k][1] * dirs[k][1] + dirs[k][2] * dirs[k][2]);
    m.push_back({1, hl[k], r * dirs[k][0] / nrm, r * dirs[k][1] / nrm, r * dirs[k][2] / nrm});
  }
  const Lines l = run(m);
  int warnings = 0;
  for (const auto& s : l) warnings += s == " Warning: atom 1 has more than 6 bonds; the rest left out";
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(lewsrch.nnbr(1), 6);
  for (int a = 2; a <= 7; ++a) EXPECT_EQ(lewsrch.nnbr(a), 1);
  EXPECT_EQ(lewsrch.nnbr(8), 0);
  EXPECT_EQ(lewjob.nostr, 1);
}

TEST_F(LewisSearchTest, MetalStepBondsTheNearestOfMoreThanTenMetals) {
  // A hydrogen among eleven iron atoms, the nearest last in atom order. Only
  // the metal step bonds it; the bond is removed before storing and leaves
  // its pair on the hydrogen (H-, that iron +1 with three pairs).
  Mol m = {{1, "H1", 0, 0, 0}};
  static const char* fl[] = {"Fe1", "Fe2", "Fe3", "Fe4", "Fe5", "Fe6", "Fe7", "Fe8", "Fe9", "Fe10", "Fe11"};
  for (int k = 0; k < 10; ++k) {
    const double t = 2 * kPi * k / 10;
    m.push_back({26, fl[k], 1.8 * std::cos(t), 1.8 * std::sin(t), 0.3 * (k % 2 == 0 ? 1 : -1)});
  }
  m.push_back({26, fl[10], 0, 0, 1.6});
  run(m);
  Lines expect = {struct_rec(1), atom_rec(1, 1, -1)};
  for (int a = 2; a <= 11; ++a) expect.push_back(atom_rec(a, 4, 0));
  expect.push_back(atom_rec(12, 3, 1));
  expect.push_back(kNext);
  expect.push_back(kEnd);
  EXPECT_EQ(scratch(), expect);
  EXPECT_EQ(lewjob.nostr, 0);
}

TEST_F(LewisSearchTest, RadiiAndPrefactorsGoBackToTheAtomTable) {
  // Two ghosts around the water: vdw of the real atoms written back (here
  // unchanged), prefactors cleared over 0..natom.
  Mol m = water();
  m.push_back({1, "X1", 5, 5, 5});
  load(m);
  atomtab.iatnuc(4) = 0;
  atprop.vdw(4) = 7.0;
  for (int i = 0; i <= 200; ++i) solvset.solvpref(i) = 3.0;
  kw111.isurf = 0;
  LEWIS();
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(solvset.solvpref(i), 0.0) << i;
  EXPECT_EQ(solvset.solvpref(5), 3.0);
  EXPECT_DOUBLE_EQ(atprop.vdw(1), 1.5 / kBohr);
  EXPECT_EQ(atprop.vdw(4), 7.0);
  EXPECT_EQ(ringtab.nring, 0);
}

TEST_F(LewisSearchTest, PrefactorsByAtomTableNumber) {
  // PH3 after a ghost: the phosphorus with three hydrogens takes -0.5.
  const double r = 1.42, t = 93.3 * kPi / 180.0;
  const double c = std::cos(t), rho = std::sqrt((1 - c) / 1.5), h = std::sqrt(1 - rho * rho);
  Mol m = {{1, "X1", 6, 6, 6}, {15, "P1", 0, 0, 0}};
  static const char* hl[] = {"H1", "H2", "H3"};
  for (int k = 0; k < 3; ++k) {
    const double a = 2 * kPi * k / 3;
    m.push_back({1, hl[k], r * rho * std::cos(a), r * rho * std::sin(a), -r * h});
  }
  load(m);
  atomtab.iatnuc(1) = 0;
  kw111.isurf = 1;
  LEWIS();
  EXPECT_EQ(solvset.solvpref(2), -0.5);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(solvset.solvpref(i), 0.0) << i;
  EXPECT_EQ(scratch(), (Lines{struct_rec(1), bond_rec(2, 3, 1), bond_rec(2, 4, 1), bond_rec(2, 5, 1),
                              atom_rec(2, 1, 0), kNext, kEnd}));
}

// Naphthalene from two regular hexagons (C-C 1.40 A) sharing the bond
// C9-C10, hydrogens 1.08 A out along the bisectors.
Mol naphthalene() {
  const double a = 1.40, ch = 1.08, y = a * std::sqrt(3.0) / 2;
  Mol m;
  // Right ring centred at (+y, 0), left ring at (-y, 0); shared atoms on
  // the y axis at (0, +-a/2).
  struct P {
    double x, w;
  };
  const P c[10] = {{y, a}, {2 * y, a / 2}, {2 * y, -a / 2}, {y, -a}, {-y, -a}, {-2 * y, -a / 2},
                   {-2 * y, a / 2}, {-y, a}, {0, a / 2}, {0, -a / 2}};
  static const char* cl[] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};
  for (int k = 0; k < 10; ++k) m.push_back({6, cl[k], c[k].x, 0, c[k].w});
  static const char* hl[] = {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8"};
  for (int k = 0; k < 8; ++k) {
    const double cxr = c[k].x > 0 ? y : -y;  // centre of its ring
    const double dx = c[k].x - cxr, dw = c[k].w;
    const double nrm = std::sqrt(dx * dx + dw * dw);
    m.push_back({1, hl[k], c[k].x + ch * dx / nrm, 0, c[k].w + ch * dw / nrm});
  }
  return m;
}

TEST_F(LewisSearchTest, NaphthaleneHasItsThreeKekuleStructures) {
  // The resonance enumeration needs more than one level here: every
  // structure with one double bond per carbon, and no other.
  run(naphthalene());
  std::set<std::set<std::pair<int, int>>> found;
  std::set<std::pair<int, int>> doubles;
  for (const auto& s : scratch()) {
    int i = 0, j = 0, o = 0;
    if (std::sscanf(s.c_str(), "atom_a %d atom_b %d bond_order %d", &i, &j, &o) == 3 && o == 2)
      doubles.insert({i, j});
    if (s == kNext) {
      found.insert(doubles);
      doubles.clear();
    }
  }
  using D = std::set<std::pair<int, int>>;
  EXPECT_EQ(found, (std::set<D>{D{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, D{{1, 2}, {3, 4}, {5, 10}, {6, 7}, {8, 9}},
                                D{{1, 9}, {2, 3}, {4, 10}, {5, 6}, {7, 8}}}));
  EXPECT_EQ(methflg.nlewis, 3);
}

}  // namespace
