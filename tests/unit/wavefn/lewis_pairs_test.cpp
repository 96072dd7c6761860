// GVB pairs from the Lewis scratch file (bond and lone pairs of the chosen
// structure, the bond selection rules, the warnings and counts, the pair
// coefficients and the settings they change, the scratch-file errors and the
// pair limit) and the LMP2 spaces of aromatic ring bonds (next-neighbour and
// whole-ring spaces, shared bonds, entries of the input, the list limits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// Records of the scratch file in the search's fixed columns.
std::string structure(int s) {
  char b[32];
  std::snprintf(b, sizeof b, "structure %5d\n", s);
  return b;
}
std::string bond(int a, int b, int order) {
  char t[80];
  std::snprintf(t, sizeof t, "atom_a    %5d   atom_b    %5d   bond_order%5d\n", a, b, order);
  return t;
}
std::string atom(int a, int lone, int charge) {
  char t[80];
  std::snprintf(t, sizeof t, "atom      %5d   lone_pair %5d   charge    %5d\n", a, lone, charge);
  return t;
}
const std::string kNext = "next      \n";
const std::string kEnd = "end       \n";

// Ethylene C1=C2, H3 H4 on C1, H5 H6 on C2.
const std::string kEthylene =
    structure(1) + bond(1, 2, 2) + bond(1, 3, 1) + bond(1, 4, 1) + bond(2, 5, 1) + bond(2, 6, 1) + kNext + kEnd;
// Water O1 H2 H3 with two lone pairs on O.
const std::string kWater = structure(1) + bond(1, 2, 1) + bond(1, 3, 1) + atom(1, 2, 0) + kNext + kEnd;

struct Pair {
  int a, b, type;
  bool operator==(const Pair&) const = default;
};
void PrintTo(const Pair& p, std::ostream* os) { *os << "(" << p.a << "," << p.b << "," << p.type << ")"; }

std::vector<Pair> pairs() {
  std::vector<Pair> v;
  for (int k = 1; k <= paircnt.npair; ++k) v.push_back({gvbpair.igvb1(k), gvbpair.igvb2(k), gvbpair.igvb3(k)});
  return v;
}

// The count lines of a run: structures, pairs, bond pairs, lone pairs.
Lines counts(int nstruct, int npair, int nbond, int nlone) {
  char b[4][96];
  std::snprintf(b[0], 96, "  Number of structures read in: %12d", nstruct);
  std::snprintf(b[1], 96, "  Number of GVB pairs obtained from lewis structure: %12d", npair);
  std::snprintf(b[2], 96, "  Number of GVB bond pairs: %12d", nbond);
  std::snprintf(b[3], 96, "  Number of GVB lone pairs: %12d", nlone);
  return {"", b[0], b[1], b[2], b[3], ""};
}

class GvbLewdTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iolewscr});
    paircnt = paircnt_blk{};
    gvbpair = gvbpair_blk{};
    gvbci = gvbci_blk{};
    methflg = methflg_blk{};
    methflg.igvball = 1;
    methflg.igvbsel = 7;
    methflg.lewstr = 1;
    kw89 = kw89_blk{};
    kw89.iconv = 1;
    symflag = symflag_blk{};
    atomtab = atomtab_blk{};
    molsize = molsize_blk{};
  }
  void atoms(const std::vector<int>& z) {
    molsize.natom = int(z.size());
    for (int i = 1; i <= molsize.natom; ++i) atomtab.iatno(i) = z[std::size_t(i - 1)];
  }
  void scratch(const std::string& text) { dir_.connect_input(punit::iolewscr, "lewscr", text); }
};

TEST_F(GvbLewdTest, EthyleneGivesSigmaAndPiForTheDoubleBondAndFourCHPairs) {
  atoms({6, 6, 1, 1, 1, 1});
  scratch(kEthylene);
  GVBLEWD();
  const std::vector<Pair> want = {{1, 2, 1}, {1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}};
  EXPECT_EQ(pairs(), want);
  EXPECT_EQ(paircnt.ngvbpr, 6);
  EXPECT_EQ(dir_.lines(), counts(1, 6, 6, 0));
}

// igvbsel bits: 1 sigma pairs, 2 the further pairs of multiple bonds, 4 lone
// pairs; water has one lone-pair record of two pairs.
TEST_F(GvbLewdTest, SelectionBitsChooseSigmaPiAndLonePairs) {
  struct Case {
    const char* mol;
    int sel;
    std::vector<Pair> want;
    int nbond, nlone;
  };
  const std::vector<Case> cases = {
      {"water", 4, {{1, 1, 101}, {1, 1, 102}}, 0, 2},
      {"water", 7, {{1, 2, 1}, {1, 3, 1}, {1, 1, 101}, {1, 1, 102}}, 2, 2},
      {"water", 3, {{1, 2, 1}, {1, 3, 1}}, 2, 0},
      {"ethylene", 2, {{1, 2, 2}}, 1, 0},
      {"ethylene", 1, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}}, 5, 0},
      {"ethylene", 4, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mol) + " igvbsel " + std::to_string(c.sel));
    SetUp();
    const bool water = std::string(c.mol) == "water";
    atoms(water ? std::vector<int>{8, 1, 1} : std::vector<int>{6, 6, 1, 1, 1, 1});
    scratch(water ? kWater : kEthylene);
    methflg.igvbsel = c.sel;
    GVBLEWD();
    EXPECT_EQ(pairs(), c.want);
    EXPECT_EQ(dir_.lines(), counts(1, int(c.want.size()), c.nbond, c.nlone));
  }
}

// Bonds by igvball: 1 all; 2 between different elements except C-H; 3 all
// but C-C single and C-H; 4 all but C-C and C-H. The molecule has C1-C2
// single, C2=C3 double, C3-O4, O4-H5, C1-H6, O4=O7 (orders as written).
TEST_F(GvbLewdTest, BondSelectionRules) {
  const std::string text = structure(1) + bond(1, 2, 1) + bond(2, 3, 2) + bond(3, 4, 1) + bond(4, 5, 1) +
                           bond(1, 6, 1) + bond(4, 7, 2) + kNext + kEnd;
  struct Case {
    int igvball;
    std::vector<Pair> want;
  };
  const std::vector<Case> cases = {
      {1, {{1, 2, 1}, {2, 3, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 1}, {1, 6, 1}, {4, 7, 1}, {4, 7, 2}}},
      {2, {{3, 4, 1}, {4, 5, 1}}},
      {3, {{2, 3, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 1}, {4, 7, 1}, {4, 7, 2}}},
      {4, {{3, 4, 1}, {4, 5, 1}, {4, 7, 1}, {4, 7, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("igvball " + std::to_string(c.igvball));
    SetUp();
    atoms({6, 6, 6, 8, 1, 1, 8});
    scratch(text);
    methflg.igvball = c.igvball;
    GVBLEWD();
    EXPECT_EQ(pairs(), c.want);
  }
}

// Only the records of structure lewstr count; a triple bond gives types 1..3.
TEST_F(GvbLewdTest, OnlyTheChosenStructureGivesPairs) {
  atoms({6, 7, 1});
  const std::string text = structure(1) + bond(1, 2, 1) + atom(2, 1, 0) + kNext + structure(2) + bond(1, 2, 3) +
                           bond(1, 3, 1) + atom(2, 1, 0) + kNext + structure(3) + bond(1, 2, 2) + kNext + kEnd;
  scratch(text);
  methflg.lewstr = 2;
  GVBLEWD();
  const std::vector<Pair> want = {{1, 2, 1}, {1, 2, 2}, {1, 2, 3}, {1, 3, 1}, {2, 2, 101}};
  EXPECT_EQ(pairs(), want);
  EXPECT_EQ(dir_.lines(), counts(3, 5, 4, 1));
}

TEST_F(GvbLewdTest, GvbSectionPairsAreReplacedWithAWarning) {
  atoms({8, 1, 1});
  scratch(kWater);
  paircnt.npair = 3;
  for (int k = 1; k <= 3; ++k) {
    gvbpair.igvb1(k) = 9;
    gvbpair.igvb3(k) = 7;
  }
  GVBLEWD();
  Lines want = {"  --------  WARNING -------- ", "  ----- $gvb section ignored ",
                "  ----- Obtained GVB pairs from Lewis structure"};
  for (const std::string& l : counts(1, 4, 2, 2)) want.push_back(l);
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(paircnt.npair, 4);
  EXPECT_EQ(pairs()[0], (Pair{1, 2, 1}));
}

// igvbsel 0: the warning and no pairs; the &gvb pairs are gone and the file
// is not read (it need not exist).
TEST_F(GvbLewdTest, NoSelectionBitsWarnsAndTakesNoPair) {
  paircnt.npair = 2;
  paircnt.ngvbpr = 2;
  methflg.igvbsel = 0;
  kw89.iconv = 0;
  GVBLEWD();
  EXPECT_EQ(dir_.lines(), (Lines{"  --------  WARNING -------- ", "  ----- $gvb section ignored ",
                                 "  ----- Obtained GVB pairs from Lewis structure", "  --------  WARNING -------- ",
                                 "  ----- No GVB pairs to be selected from ",
                                 "  ----- Lewis structures even if lewstr>0 ???", ""}));
  EXPECT_EQ(paircnt.npair, 0);
  EXPECT_EQ(paircnt.ngvbpr, 2);
  EXPECT_EQ(kw89.iconv, 0);
  EXPECT_FALSE(fio::is_open(punit::iolewscr));
}

// lewstr beyond the stored structures: the file is read to its end, the
// counts are 0 and no setting changes.
TEST_F(GvbLewdTest, StructureBeyondTheStoredOnesGivesNoPair) {
  atoms({8, 1, 1});
  scratch(structure(1) + bond(1, 2, 1) + kNext + structure(2) + bond(1, 3, 1) + kNext + kEnd);
  methflg.lewstr = 3;
  paircnt.npair = 1;
  paircnt.ngvbpr = 1;
  kw89.iconv = 0;
  symflag.isymm = 8;
  gvbci.cipr(1, 1) = 0.5;
  GVBLEWD();
  Lines want = {"  --------  WARNING -------- ", "  ----- $gvb section ignored ",
                "  ----- Obtained GVB pairs from Lewis structure"};
  for (const std::string& l : counts(2, 0, 0, 0)) want.push_back(l);
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(paircnt.npair, 0);
  EXPECT_EQ(paircnt.ngvbpr, 1);
  EXPECT_EQ(kw89.iconv, 0);
  EXPECT_EQ(symflag.isymm, 8);
  EXPECT_EQ(gvbci.cipr(1, 1), 0.5);
}

// The pair coefficients 0.9 and -0.1 normalized, from the single-precision
// constants 0.9, -0.1 and 0.82 widened to 64 bits; the CI flag, electron
// count and orbital numbers cleared.
TEST_F(GvbLewdTest, PairCoefficientsAndClearedPairData) {
  atoms({6, 6, 1, 1, 1, 1});
  scratch(kEthylene);
  for (int k = 1; k <= 6; ++k) {
    gvbpair.iwox(k) = 1;
    gvbci.nelpr(k) = 2;
    gvbci.iorbpr(k, 1) = 4;
    gvbci.iorbpr(k, 2) = 5;
  }
  gvbci.cipr(7, 1) = 0.25;  // beyond the pairs: kept
  GVBLEWD();
  // float(0.9) / sqrt(float(0.82)) and float(-0.1) / sqrt(float(0.82)) in
  // 64-bit arithmetic (numpy: np.float64(np.float32(0.9)) /
  // np.sqrt(np.float64(np.float32(0.82))), and the same for -0.1).
  const double c1 = 0x1.fcde5373f8367p-1;
  const double c2 = -0x1.c453d9a1334e5p-4;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gvbci.cipr(k, 1), c1);
    EXPECT_EQ(gvbci.cipr(k, 2), c2);
    EXPECT_EQ(gvbpair.iwox(k), 0);
    EXPECT_EQ(gvbci.nelpr(k), 0);
    EXPECT_EQ(gvbci.iorbpr(k, 1), 0);
    EXPECT_EQ(gvbci.iorbpr(k, 2), 0);
  }
  EXPECT_NEAR(c1, 0.99388373, 1e-7);
  EXPECT_NEAR(c2, -0.11043153, 1e-7);
  EXPECT_NEAR(c1 * c1 + c2 * c2, 1.0, 1e-7);
  EXPECT_EQ(gvbci.cipr(7, 1), 0.25);
}

// With pairs: iconv 0 -> 3 and 1 -> 4, other schemes kept; isymm above 2
// switched off.
TEST_F(GvbLewdTest, ConvergenceSchemeAndSymmetryLevel) {
  const std::vector<std::tuple<int, int>> iconv = {{0, 3}, {1, 4}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  for (const auto& [in, out] : iconv) {
    SCOPED_TRACE("iconv " + std::to_string(in));
    SetUp();
    atoms({8, 1, 1});
    scratch(kWater);
    kw89.iconv = in;
    GVBLEWD();
    EXPECT_EQ(kw89.iconv, out);
  }
  const std::vector<std::tuple<int, int>> isymm = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {8, 0}};
  for (const auto& [in, out] : isymm) {
    SCOPED_TRACE("isymm " + std::to_string(in));
    SetUp();
    atoms({8, 1, 1});
    scratch(kWater);
    symflag.isymm = in;
    GVBLEWD();
    EXPECT_EQ(symflag.isymm, out);
  }
}

// A second call reads the file from its start again.
TEST_F(GvbLewdTest, RewindsTheScratchFile) {
  atoms({8, 1, 1});
  scratch(kWater);
  GVBLEWD();
  GVBLEWD();
  EXPECT_EQ(paircnt.npair, 4);
}

TEST_F(GvbLewdTest, ScratchFileErrorsAreFatal) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no end record", structure(1) + bond(1, 2, 1) + kNext},
      {"empty file", ""},
      {"foreign tag", structure(1) + "bond      " + kNext + kEnd},
      {"atom_b tag", structure(1) + "atom_b        1   atom_a        2   bond_order    1\n" + kEnd},
      {"field not an integer", structure(1) + "atom_a       x1   atom_b        2   bond_order    1\n" + kEnd},
      {"atom outside the molecule", structure(1) + bond(1, 4, 1) + kNext + kEnd},
      {"lone-pair atom outside the molecule", structure(1) + atom(0, 2, 0) + kNext + kEnd},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    atoms({8, 1, 1});
    scratch(text);
    const Lines msg = dir_.fatal_message([] { GVBLEWD(); });
    EXPECT_EQ(msg, (Lines{"  Error while reading internal io lewis file"}));
  }
}

// Records of other structures are not checked beyond their reading.
TEST_F(GvbLewdTest, OtherStructuresArePassedOver) {
  atoms({8, 1, 1});
  scratch(structure(1) + bond(1, 9, 1) + atom(9, 3, 0) + kNext + structure(2) + bond(1, 2, 1) + kNext + kEnd);
  methflg.lewstr = 2;
  GVBLEWD();
  EXPECT_EQ(pairs(), (std::vector<Pair>{{1, 2, 1}}));
}

// 500 pairs are taken; the 501st ends the run with the &gvb reader's lines.
TEST_F(GvbLewdTest, PairLimit) {
  atoms({8, 1, 1});
  scratch(structure(1) + atom(1, 500, 0) + kNext + kEnd);
  GVBLEWD();
  EXPECT_EQ(paircnt.npair, 500);
  EXPECT_EQ(gvbpair.igvb3(500), 600);
  EXPECT_EQ(gvbci.cipr(500, 1), 0x1.fcde5373f8367p-1);

  SetUp();
  atoms({8, 1, 1});
  scratch(structure(1) + bond(1, 2, 1) + atom(1, 500, 0) + kNext + kEnd);
  const Lines msg = dir_.fatal_message([] { GVBLEWD(); });
  EXPECT_EQ(msg, (Lines{" too many gvb pairs:   501", " current limit (nomx/2) is:   500"}));
}

// ---------------------------------------------------------------------------
// LMP2 spaces of aromatic ring bonds

struct Entry {
  int a, b;
  std::vector<int> space;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "(" << e.a << "," << e.b << ":";
  for (int c : e.space) *os << " " << c;
  *os << ")";
}

std::vector<Entry> entries() {
  std::vector<Entry> v;
  for (int e = 1; e <= lmpdel.ndeloc; ++e) {
    Entry x{lmpdel.ideloc(1, e), lmpdel.ideloc(2, e), {}};
    for (int k = 1; k <= lmpdel.ndelat(e); ++k) x.space.push_back(lmpdel.ideloc(k + 2, e));
    v.push_back(x);
  }
  return v;
}

void put_entry(const Entry& x) {
  const int e = ++lmpdel.ndeloc;
  lmpdel.ideloc(1, e) = x.a;
  lmpdel.ideloc(2, e) = x.b;
  for (std::size_t k = 0; k < x.space.size(); ++k) lmpdel.ideloc(int(k) + 3, e) = x.space[k];
  lmpdel.ndelat(e) = int(x.space.size());
}

const std::string kFull = " Warning: LMP2 delocalization list full; further bonds or atoms left out";

class RinglocTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ringtab = ringtab_blk{};
    lmpdel = lmpdel_blk{};
  }
  void ring(const std::vector<int>& members) {
    const int r = ++ringtab.nring;
    ringtab.ringsz(r) = int(members.size());
    for (std::size_t m = 0; m < members.size(); ++m) ringtab.ringat(r, int(m) + 1) = members[m];
  }
  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : dir_.lines())
      if (l == line) ++n;
    return n;
  }
};

// Benzene with atom-table numbers 1, 3, ..., 11 (hydrogens between).
TEST_F(RinglocTest, BenzeneNextNeighbours) {
  ringtab.ireson = 1;
  ring({1, 3, 5, 7, 9, 11});
  RINGLOC();
  const std::vector<Entry> want = {{1, 3, {11, 5}}, {3, 5, {1, 7}}, {5, 7, {3, 9}},
                                   {7, 9, {5, 11}}, {9, 11, {7, 1}}, {11, 1, {9, 3}}};
  EXPECT_EQ(entries(), want);
  EXPECT_EQ(dir_.lines(), (Lines{"  ", " LMP2 space of aromatic ring bonds", " expanded to next neighbors", "  "}));
}

TEST_F(RinglocTest, BenzeneWholeRing) {
  ringtab.ireson = 2;
  ring({1, 3, 5, 7, 9, 11});
  RINGLOC();
  const std::vector<int> all = {1, 3, 5, 7, 9, 11};
  const std::vector<Entry> want = {{1, 3, all}, {3, 5, all}, {5, 7, all}, {7, 9, all}, {9, 11, all}, {11, 1, all}};
  EXPECT_EQ(entries(), want);
  EXPECT_EQ(dir_.lines(),
            (Lines{"  ", " LMP2 space of aromatic ring bonds", " expanded to full ring delocalization", "  "}));
}

// Naphthalene: rings (1 2 3 4 5 6) and (1 6 7 8 9 10) share the bond 1-6,
// which the second ring extends instead of adding an entry.
TEST_F(RinglocTest, SharedBondOfFusedRingsIsExtended) {
  ringtab.ireson = 1;
  ring({1, 2, 3, 4, 5, 6});
  ring({1, 6, 7, 8, 9, 10});
  RINGLOC();
  const std::vector<Entry> want = {{1, 2, {6, 3}},  {2, 3, {1, 4}},  {3, 4, {2, 5}},  {4, 5, {3, 6}},
                                   {5, 6, {4, 1}},  {6, 1, {5, 2, 10, 7}}, {6, 7, {1, 8}},  {7, 8, {6, 9}},
                                   {8, 9, {7, 10}}, {9, 10, {8, 1}}, {10, 1, {9, 6}}};
  EXPECT_EQ(entries(), want);

  // Whole rings: the shared bond's space takes the second ring's new atoms.
  SetUp();
  ringtab.ireson = 2;
  ring({1, 2, 3, 4, 5, 6});
  ring({1, 6, 7, 8, 9, 10});
  RINGLOC();
  ASSERT_EQ(lmpdel.ndeloc, 11);
  EXPECT_EQ(entries()[5], (Entry{6, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));
  EXPECT_EQ(entries()[6], (Entry{6, 7, {1, 6, 7, 8, 9, 10}}));
}

// Rings of 7 or more atoms (and empty ones) are passed over; a five-ring is
// taken; a three-ring's bond has one neighbour, taken once.
TEST_F(RinglocTest, RingSizes) {
  ringtab.ireson = 1;
  ring({1, 2, 3, 4, 5, 6, 7});
  ring({});
  ring({11, 12, 13, 14, 15});
  ring({21, 22, 23});
  RINGLOC();
  const std::vector<Entry> want = {{11, 12, {15, 13}}, {12, 13, {11, 14}}, {13, 14, {12, 15}}, {14, 15, {13, 11}},
                                   {15, 11, {14, 12}}, {21, 22, {23}},     {22, 23, {21}},     {23, 21, {22}}};
  EXPECT_EQ(entries(), want);
}

// Entries of the &lmp2 section: the last entry of a bond (either order)
// takes the atoms it does not hold yet (its bond atoms count as held).
TEST_F(RinglocTest, InputEntriesAreExtended) {
  ringtab.ireson = 1;
  put_entry({2, 1, {9}});
  put_entry({40, 41, {42}});
  put_entry({1, 2, {3}});
  ring({1, 2, 3, 4, 5, 6});
  RINGLOC();
  const std::vector<Entry> e = entries();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0], (Entry{2, 1, {9}}));
  EXPECT_EQ(e[1], (Entry{40, 41, {42}}));
  EXPECT_EQ(e[2], (Entry{1, 2, {3, 6}}));
  EXPECT_EQ(e[3], (Entry{2, 3, {1, 4}}));

  SetUp();
  ringtab.ireson = 2;
  put_entry({1, 2, {6}});
  ring({1, 2, 3, 4, 5, 6});
  RINGLOC();
  EXPECT_EQ(entries()[0], (Entry{1, 2, {6, 3, 4, 5}}));
  EXPECT_EQ(lmpdel.ndeloc, 6);
}

// 50 entries and 198 space atoms at most; the excess is left out with one
// line per call.
TEST_F(RinglocTest, ListLimits) {
  ringtab.ireson = 1;
  std::vector<int> big;
  for (int k = 1; k <= 197; ++k) big.push_back(1000 + k);
  put_entry({2, 1, big});
  for (int e = 2; e <= 47; ++e) put_entry({100 + e, 200 + e, {}});
  ring({1, 2, 3, 4, 5, 6});
  RINGLOC();
  ASSERT_EQ(lmpdel.ndeloc, 50);
  EXPECT_EQ(lmpdel.ndelat(1), 198);
  EXPECT_EQ(lmpdel.ideloc(200, 1), 6);  // 6 taken, 3 left out
  EXPECT_EQ(entries()[47], (Entry{2, 3, {1, 4}}));
  EXPECT_EQ(entries()[48], (Entry{3, 4, {2, 5}}));
  EXPECT_EQ(entries()[49], (Entry{4, 5, {3, 6}}));
  EXPECT_EQ(count(kFull), 1);
}

// Ring counts beyond the member table: rings past the 50th have no members
// and are not read.
TEST_F(RinglocTest, RingsBeyondTheMemberTable) {
  ringtab.ireson = 1;
  for (int r = 1; r <= 50; ++r) ring({1, 2, 3, 4, 5, 6, 7});
  ringtab.nring = 60;
  for (int r = 51; r <= 60; ++r) ringtab.ringsz(r) = 6;
  RINGLOC();
  EXPECT_EQ(lmpdel.ndeloc, 0);
}

}  // namespace
