// The orbital, shell and pair printouts on hand-filled tables: the count
// lines of every Hamiltonian type, the shells with their whole coefficient
// columns and the debug lists (one shell, the ROHF pair of shells, eight
// shells and lists that wrap), the GVB pair table with its overlap column
// (equal coefficients included), and counts beyond the tables' sizes.
//
// Every expected line is written out from the printed layouts: labels and
// texts as they stand, integers right-aligned in their columns, reals in
// fixed point (Fortran's Infinity and NaN for the overlap of equal
// coefficients, as gfortran prints them in F12.9).
#include "main/wavefn/wavefn_print.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// A block back to its zero state (the large ones do not fit a stack frame
// comfortably).
template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

void reset_wavefn() {
  reset(orbcnt);
  reset(elecnt);
  reset(hamopt);
  reset(paircnt);
  reset(molsize);
  reset(kw147);
  reset(hamshell);
  reset(hamcoef);
  reset(gvbci);
  reset(pairlow);
}

// Lines [from, to) of the output.
Lines slice(const Lines& l, std::size_t from, std::size_t to) {
  return Lines(l.begin() + static_cast<long>(from), l.begin() + static_cast<long>(to));
}

// Index of the first line equal to `line` at or after `from` (size when none).
std::size_t find_line(const Lines& l, const std::string& line, std::size_t from = 0) {
  return static_cast<std::size_t>(std::find(l.begin() + static_cast<long>(from), l.end(), line) - l.begin());
}

// Orbital o gets shell s and Hamiltonian h.
void place(int o, int s, int h) {
  hamshell.iorbshl(o) = s;
  hamshell.iorbham(o) = h;
}

// ---------------------------------------------------------------------------
// ORBOUT

struct CountCase {
  const char* name;
  int ihamtyp, mtest;
  int nelec, nalpha, nbeta, navg;
  int norb, ncore, nopen, npair, ngvb, nocc, nvirt, nham, nshl;
  Lines expected;
};

const CountCase kCountCases[] = {
    // Water, closed shell: 10 electrons in 5 core orbitals of 25.
    {"water", 0, 0, 10, 5, 5, 0, 25, 5, 0, 0, 0, 5, 20, 1, 1,
     {" number of electrons..........         10",
      " number of alpha electrons....          5",
      " number of beta electrons.....          5",
      " number of orbitals, total....         25",
      " number of core orbitals......          5",
      " number of open shell orbs....          0",
      " number of occupied orbitals..          5",
      " number of virtual orbitals...         20",
      " number of hamiltonians.......          1",
      " number of shells.............          1"}},
    // OH radical, a doublet: one open orbital with a Hamiltonian of its own.
    {"doublet", 0, 0, 9, 5, 4, 0, 25, 4, 1, 0, 0, 5, 20, 2, 2,
     {" number of electrons..........          9",
      " number of alpha electrons....          5",
      " number of beta electrons.....          4",
      " number of orbitals, total....         25",
      " number of core orbitals......          4",
      " number of open shell orbs....          1",
      " number of occupied orbitals..          5",
      " number of virtual orbitals...         20",
      " number of hamiltonians.......          2",
      " number of shells.............          2"}},
    // Open-shell singlet: alpha and beta lines and the open-shell line.
    {"open_singlet", 2, 0, 16, 8, 8, 0, 30, 7, 2, 0, 0, 9, 21, 3, 3,
     {" number of electrons..........         16",
      " number of alpha electrons....          8",
      " number of beta electrons.....          8",
      " number of orbitals, total....         30",
      " number of core orbitals......          7",
      " number of open shell orbs....          2",
      " number of occupied orbitals..          9",
      " number of virtual orbitals...         21",
      " number of hamiltonians.......          3",
      " number of shells.............          3"}},
    // Carbon with its open 2p subshell averaged: the averaged-orbital line
    // in place of the open-shell line.
    {"avg_subshell", 1, 0, 6, 4, 2, 3, 14, 2, 3, 0, 0, 5, 9, 4, 2,
     {" number of electrons..........          6",
      " number of alpha electrons....          4",
      " number of beta electrons.....          2",
      " number of orbitals, total....         14",
      " number of core orbitals......          2",
      " number of average orbitals...          3",
      " number of occupied orbitals..          5",
      " number of virtual orbitals...          9",
      " number of hamiltonians.......          4",
      " number of shells.............          2"}},
    // Carbon with the whole valence shell averaged: no alpha and beta lines.
    {"avg_valence", 4, 0, 6, 0, 0, 4, 14, 1, 4, 0, 0, 5, 9, 5, 3,
     {" number of electrons..........          6",
      " number of orbitals, total....         14",
      " number of core orbitals......          1",
      " number of average orbitals...          4",
      " number of occupied orbitals..          5",
      " number of virtual orbitals...          9",
      " number of hamiltonians.......          5",
      " number of shells.............          3"}},
    // The two &ham styles: neither the open-shell nor the averaged line,
    // whatever nopen and navg hold.
    {"ham_morvath", 3, 0, 10, 5, 5, 2, 25, 4, 2, 0, 0, 6, 19, 3, 2,
     {" number of electrons..........         10",
      " number of orbitals, total....         25",
      " number of core orbitals......          4",
      " number of occupied orbitals..          6",
      " number of virtual orbitals...         19",
      " number of hamiltonians.......          3",
      " number of shells.............          2"}},
    {"ham_gvb2p5", 5, 0, 11, 6, 5, 3, 25, 4, 3, 0, 0, 7, 18, 4, 3,
     {" number of electrons..........         11",
      " number of orbitals, total....         25",
      " number of core orbitals......          4",
      " number of occupied orbitals..          7",
      " number of virtual orbitals...         18",
      " number of hamiltonians.......          4",
      " number of shells.............          3"}},
    // Water with two GVB pairs after three closed orbitals.
    {"gvb_pairs", 0, 0, 10, 5, 5, 0, 25, 3, 0, 2, 4, 7, 18, 5, 5,
     {" number of electrons..........         10",
      " number of alpha electrons....          5",
      " number of beta electrons.....          5",
      " number of orbitals, total....         25",
      " number of core orbitals......          3",
      " number of open shell orbs....          0",
      " number of gvb pairs..........          2",
      " number of gvb orbitals.......          4",
      " number of occupied orbitals..          7",
      " number of virtual orbitals...         18",
      " number of hamiltonians.......          5",
      " number of shells.............          5"}},
    // No electrons: the six lines with 0 electrons, 0 core and 0 occupied
    // orbitals, whatever the counts hold (here one core and one occupied
    // orbital, as the set-up leaves them).
    {"mtest", 0, 1, 7, 4, 3, 2, 12, 1, 1, 1, 2, 1, 11, 1, 1,
     {" number of electrons..........          0",
      " number of orbitals, total....         12",
      " number of core orbitals......          0",
      " number of occupied orbitals..          0",
      " number of hamiltonians.......          1",
      " number of shells.............          1"}},
};

void load_counts(const CountCase& c) {
  hamopt.ihamtyp = c.ihamtyp;
  kw147.mtest = c.mtest;
  elecnt = {c.nelec, c.nalpha, c.nbeta, c.navg};
  orbcnt.norb = c.norb;
  orbcnt.ncore = c.ncore;
  orbcnt.nopen = c.nopen;
  orbcnt.ngvb = c.ngvb;
  orbcnt.nocc = c.nocc;
  orbcnt.nvirt = c.nvirt;
  paircnt.npair = c.npair;
  molsize.nham = c.nham;
  hamshell.nshl = c.nshl;
}

class OrbOut : public JobTest<::testing::TestWithParam<CountCase>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_wavefn();
  }
};

TEST_P(OrbOut, CountLines) {
  load_counts(GetParam());
  ORBOUT(iout.iout);
  EXPECT_EQ(dir_.lines(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Types, OrbOut, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines go to the unit passed, not to the output unit.
TEST(OrbOutUnit, WritesOnTheUnitGiven) {
  JobDir dir({44});
  dir.connect_output();
  dir.connect(44, "counts");
  reset_wavefn();
  const CountCase& doublet = kCountCases[1];
  load_counts(doublet);
  ORBOUT(44);
  EXPECT_EQ(dir.lines("counts"), doublet.expected);
  EXPECT_TRUE(dir.lines().empty());
}

// ---------------------------------------------------------------------------
// HAMOUT

class HamOut : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_wavefn();
  }
};

// Water, closed shell: five orbitals in shell and Hamiltonian 1.
void closed_water() {
  orbcnt.ncore = 5;
  orbcnt.nocc = 5;
  molsize.nham = 1;
  hamshell.nshl = 1;
  hamshell.ncrshlst = 1;
  hamshell.ncrhamst = 1;
  for (int o = 1; o <= 5; ++o) place(o, 1, 1);
  hamshell.ihamshl(1) = 1;
  hamshell.norbshl(1) = 5;
  hamshell.norbham(1) = 5;
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
}

const Lines kOneShell = {
    "Shell     1",
    " fi =     1.000000",
    " Jij term: aij for j=1,i",
    "    2.000000",
    " Kij term: bij for j=1,i",
    "   -1.000000",
};

TEST_F(HamOut, OneShellWithoutDebugLines) {
  closed_water();
  for (int iprt : {1, 2}) {
    dir_.connect_output();
    HAMOUT(iprt);
    Lines want = {""};
    want.insert(want.end(), kOneShell.begin(), kOneShell.end());
    want.push_back("");
    EXPECT_EQ(dir_.lines(), want) << "iprt " << iprt;
  }
}

TEST_F(HamOut, OneShellWithDebugLines) {
  closed_water();
  HAMOUT(3);
  Lines want = {"",
                " nshl =            1",
                " nham =            1",
                " ncrshlst =            1",
                " ncrhamst =            1",
                " nopshlst =            0",
                " nophamst =            0",
                " nprshlst =            0",
                " nprhamst =            0"};
  want.insert(want.end(), kOneShell.begin(), kOneShell.end());
  for (const char* l : {" norbs/shl", "    5", " norbs/ham", "    5", " iorb -> shell",
                        "    1    1    1    1    1", " iorb -> ham", "    1    1    1    1    1",
                        " iham -> shell", "    1", ""})
    want.push_back(l);
  EXPECT_EQ(dir_.lines(), want);
}

// The ROHF set of a triplet with 7 closed and 2 open orbitals. aj is not
// symmetric there (aj(2,1) = 0.5, aj(1,2) = 1.0), so the printed columns
// show that each shell prints its column, not its row.
TEST_F(HamOut, RohfShellsPrintTheirColumns) {
  orbcnt.ncore = 7;
  orbcnt.nopen = 2;
  orbcnt.nocc = 9;
  molsize.nham = 2;
  hamshell.nshl = 2;
  hamshell.ncrshlst = 1;
  hamshell.nopshlst = 2;
  hamshell.ncrhamst = 1;
  hamshell.nophamst = 2;
  for (int o = 1; o <= 7; ++o) place(o, 1, 1);
  for (int o = 8; o <= 9; ++o) place(o, 2, 2);
  hamshell.ihamshl(1) = 1;
  hamshell.ihamshl(2) = 2;
  hamshell.norbshl(1) = hamshell.norbham(1) = 7;
  hamshell.norbshl(2) = hamshell.norbham(2) = 2;
  hamcoef.eff(1) = 1.0;
  hamcoef.eff(2) = 0.5;
  hamcoef.aj(1, 1) = 1.0;
  hamcoef.aj(2, 1) = 0.5;
  hamcoef.aj(1, 2) = 1.0;
  hamcoef.aj(2, 2) = 0.5;
  hamcoef.bk(1, 1) = hamcoef.bk(2, 1) = hamcoef.bk(1, 2) = -0.5;
  hamcoef.bk(2, 2) = 0.0;
  HAMOUT(3);
  const Lines want = {"",
                      " nshl =            2",
                      " nham =            2",
                      " ncrshlst =            1",
                      " ncrhamst =            1",
                      " nopshlst =            2",
                      " nophamst =            2",
                      " nprshlst =            0",
                      " nprhamst =            0",
                      "Shell     1",
                      " fi =     1.000000",
                      " Jij term: aij for j=1,i",
                      "    1.000000    0.500000",
                      " Kij term: bij for j=1,i",
                      "   -0.500000   -0.500000",
                      "Shell     2",
                      " fi =     0.500000",
                      " Jij term: aij for j=1,i",
                      "    1.000000    0.500000",
                      " Kij term: bij for j=1,i",
                      "   -0.500000    0.000000",
                      " norbs/shl",
                      "    7    2",
                      " norbs/ham",
                      "    7    2",
                      " iorb -> shell",
                      "    1    1    1    1    1    1    1    2    2",
                      " iorb -> ham",
                      "    1    1    1    1    1    1    1    2    2",
                      " iham -> shell",
                      "    1    2",
                      ""};
  EXPECT_EQ(dir_.lines(), want);
}

// Eight shells: the columns wrap after six values, and the lists of 18
// orbitals and 17 Hamiltonians after sixteen. The coefficient tables are
// filled beyond shell 8, so a column printed past nshl would show.
TEST_F(HamOut, ColumnsAndListsWrap) {
  orbcnt.nocc = 18;
  molsize.nham = 17;
  hamshell.nshl = 8;
  for (int i = 1; i <= plimit::mxham; ++i) {
    hamcoef.eff(i) = 0.1 * i;
    for (int j = 1; j <= plimit::mxham; ++j) {
      hamcoef.aj(j, i) = j + 0.01 * i;
      hamcoef.bk(j, i) = -(j + 0.01 * i);
    }
  }
  // Orbitals 1-2 closed; then shells of 1, 3, 5, 3, 1, 2 and 1 orbitals,
  // each orbital with a Hamiltonian of its own.
  const int shell_of[18] = {1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 6, 7, 7, 8};
  for (int o = 1; o <= 18; ++o) {
    const int h = o <= 2 ? 1 : o - 1;
    place(o, shell_of[o - 1], h);
    hamshell.ihamshl(h) = shell_of[o - 1];
    ++hamshell.norbshl(shell_of[o - 1]);
    ++hamshell.norbham(h);
  }
  HAMOUT(3);
  const Lines out = dir_.lines();

  const std::size_t s1 = find_line(out, "Shell     1");
  ASSERT_LT(s1 + 9, out.size());
  EXPECT_EQ(slice(out, s1, s1 + 9),
            (Lines{"Shell     1",
                   " fi =     0.100000",
                   " Jij term: aij for j=1,i",
                   "    1.010000    2.010000    3.010000    4.010000    5.010000    6.010000",
                   "    7.010000    8.010000",
                   " Kij term: bij for j=1,i",
                   "   -1.010000   -2.010000   -3.010000   -4.010000   -5.010000   -6.010000",
                   "   -7.010000   -8.010000",
                   "Shell     2"}));
  const std::size_t s8 = find_line(out, "Shell     8");
  ASSERT_LT(s8 + 9, out.size());
  EXPECT_EQ(slice(out, s8, s8 + 9),
            (Lines{"Shell     8",
                   " fi =     0.800000",
                   " Jij term: aij for j=1,i",
                   "    1.080000    2.080000    3.080000    4.080000    5.080000    6.080000",
                   "    7.080000    8.080000",
                   " Kij term: bij for j=1,i",
                   "   -1.080000   -2.080000   -3.080000   -4.080000   -5.080000   -6.080000",
                   "   -7.080000   -8.080000",
                   " norbs/shl"}));
  EXPECT_EQ(find_line(out, "Shell     9"), out.size());

  EXPECT_EQ(slice(out, s8 + 8, out.size()),
            (Lines{" norbs/shl",
                   "    2    1    3    5    3    1    2    1",
                   " norbs/ham",
                   "    2    1    1    1    1    1    1    1    1    1    1    1    1    1    1    1",
                   "    1",
                   " iorb -> shell",
                   "    1    1    2    3    3    3    4    4    4    4    4    5    5    5    6    7",
                   "    7    8",
                   " iorb -> ham",
                   "    1    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15",
                   "   16   17",
                   " iham -> shell",
                   "    1    2    3    3    3    4    4    4    4    4    5    5    5    6    7    7",
                   "    8",
                   ""}));
}

// Counts beyond the tables (a hand-set or restored state): 200 shells, 1200
// Hamiltonians, 6000 occupied orbitals. The counts print as they stand;
// each list stops at the end of its table (150 shells and 150 orbitals per
// shell, 150 Hamiltonian sizes, 5000 orbitals, 1000 Hamiltonian shells).
TEST_F(HamOut, CountsBeyondTheTablesStopAtTheirEnds) {
  hamshell.nshl = 200;
  molsize.nham = 1200;
  orbcnt.nocc = 6000;
  HAMOUT(3);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[1], " nshl =          200");
  EXPECT_EQ(out[2], " nham =         1200");

  EXPECT_LT(find_line(out, "Shell   150"), out.size());
  EXPECT_EQ(find_line(out, "Shell   151"), out.size());
  // Shell 150: 150 values of each column, 25 lines of six.
  const std::size_t j150 = find_line(out, " Jij term: aij for j=1,i", find_line(out, "Shell   150"));
  const std::size_t k150 = find_line(out, " Kij term: bij for j=1,i", j150);
  EXPECT_EQ(k150 - j150 - 1, 25u);
  EXPECT_EQ(out[j150 + 25], "    0.000000    0.000000    0.000000    0.000000    0.000000    0.000000");

  // Lines of 16 values after each label: 150 -> 10, 5000 -> 313, 1000 -> 63.
  const struct {
    const char* label;
    const char* next;
    std::size_t lines;
  } lists[] = {{" norbs/shl", " norbs/ham", 10},
               {" norbs/ham", " iorb -> shell", 10},
               {" iorb -> shell", " iorb -> ham", 313},
               {" iorb -> ham", " iham -> shell", 313},
               {" iham -> shell", "", 63}};
  for (const auto& l : lists) {
    const std::size_t at = find_line(out, l.label);
    ASSERT_LT(at, out.size()) << l.label;
    EXPECT_EQ(find_line(out, l.next, at + 1) - at - 1, l.lines) << l.label;
  }
  EXPECT_EQ(out.back(), "");
  EXPECT_EQ(find_line(out, " iham -> shell") + 1 + 63 + 1, out.size());
}

// Negative and zero counts print no shells and empty lists (each list
// still writes its one empty line).
TEST_F(HamOut, EmptyCountsPrintEmptyLists) {
  hamshell.nshl = -1;
  molsize.nham = 0;
  orbcnt.nocc = -3;
  HAMOUT(3);
  const Lines out = dir_.lines();
  const std::size_t at = find_line(out, " norbs/shl");
  ASSERT_EQ(at, 9u);
  EXPECT_EQ(slice(out, at, out.size()),
            (Lines{" norbs/shl", "", " norbs/ham", "", " iorb -> shell", "", " iorb -> ham", "",
                   " iham -> shell", "", ""}));
}

// ---------------------------------------------------------------------------
// PAIROUT

// The heading lines, built field by field.
Lines pair_heading() {
  const std::string d24(24, '-'), d11(11, '-');
  const std::string group = std::string(" orb") + " ham" + " shl" + "  " + " ci coeff. " + " ";
  const std::string dashes = std::string(" ---") + " ---" + " ---" + "  " + d11 + " ";
  return {"  GVB pair information:",
          "  ",
          std::string(6, ' ') + " first natural orbital  " + "  " + " second natural orbital ",
          std::string(6, ' ') + d24 + "  " + d24 + std::string(14, ' ') + "ci energy",
          " pair" + group + group + "  overlap  " + " " + " lowering  ",
          " ----" + dashes + dashes + d11 + " " + d11};
}

// Two pairs after three closed orbitals, as the pair set-up numbers them:
// the first natural orbitals 4 and 5, the second ones 6 and 7, with shells
// and Hamiltonians 2..5 in the order 4, 5, 6, 7.
void two_pairs() {
  orbcnt.ncore = 3;
  orbcnt.ngvb = 4;
  orbcnt.nocc = 7;
  paircnt.npair = 2;
  molsize.nham = 5;
  hamshell.nshl = 5;
  for (int o = 1; o <= 3; ++o) place(o, 1, 1);
  for (int o = 4; o <= 7; ++o) place(o, o - 2, o - 2);
  gvbci.iorbpr(1, 1) = 4;
  gvbci.iorbpr(1, 2) = 6;
  gvbci.iorbpr(2, 1) = 5;
  gvbci.iorbpr(2, 2) = 7;
  gvbci.cipr(1, 1) = 0.99;
  gvbci.cipr(1, 2) = -0.1;
  gvbci.cipr(2, 1) = 0.98;
  gvbci.cipr(2, 2) = -0.2;
}

// Overlaps: (0.99 - 0.1)/(0.99 + 0.1) = 0.89/1.09 = 0.8165137614...,
// (0.98 - 0.2)/(0.98 + 0.2) = 0.78/1.18 = 0.6610169491...
const Lines kTwoPairRows = {
    "   1   4   2   2   0.990000000   6   4   4  -0.100000000 0.816513761 0.000000000",
    "   2   5   3   3   0.980000000   7   5   5  -0.200000000 0.661016949 0.000000000",
};

class PairOut : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_wavefn();
  }
};

TEST_F(PairOut, TwoPairsAfterThreeClosedOrbitals) {
  two_pairs();
  PAIROUT();
  Lines want = pair_heading();
  want.insert(want.end(), kTwoPairRows.begin(), kTwoPairRows.end());
  want.push_back("  ");
  EXPECT_EQ(dir_.lines(), want);
}

// The overlap and lowering columns of one pair: equal coefficients give
// the quotient's infinity or NaN; a lowering fills its 12 columns.
TEST_F(PairOut, OverlapAndLoweringColumns) {
  const struct {
    double c1, c2, elow;
    const char* tail;  // the overlap and lowering columns
  } cases[] = {
      {0.7, 0.7, 0.0, "    Infinity 0.000000000"},
      {-0.7, -0.7, 0.0, "   -Infinity 0.000000000"},
      {0.0, 0.0, 0.0, "         NaN 0.000000000"},
      {0.6, -0.8, -0.012345678, "-0.142857143-0.012345678"},  // -0.2/1.4
      {0.9, 0.3, 0.25, " 2.000000000 0.250000000"},          // 1.2/0.6
  };
  two_pairs();
  paircnt.npair = 1;
  for (const auto& c : cases) {
    gvbci.cipr(1, 1) = c.c1;
    gvbci.cipr(1, 2) = c.c2;
    pairlow.elowpr(1) = c.elow;
    dir_.connect_output();
    PAIROUT();
    const Lines out = dir_.lines();
    ASSERT_EQ(out.size(), 8u) << c.c1 << " " << c.c2;
    const std::string row = out[6];
    ASSERT_EQ(row.size(), 80u) << row;
    EXPECT_EQ(row.substr(56), c.tail) << c.c1 << " " << c.c2;
  }
}

// HAMOUT ends with the pair table when there are pairs.
TEST_F(PairOut, ShellPrintoutEndsWithThePairs) {
  two_pairs();
  HAMOUT(1);
  const Lines out = dir_.lines();
  const std::size_t at = find_line(out, "  GVB pair information:");
  ASSERT_LT(at, out.size());
  EXPECT_EQ(out[at - 1], "");
  EXPECT_EQ(out[at - 2], "    0.000000    0.000000    0.000000    0.000000    0.000000");
  Lines want = pair_heading();
  want.insert(want.end(), kTwoPairRows.begin(), kTwoPairRows.end());
  want.push_back("  ");
  EXPECT_EQ(slice(out, at, out.size()), want);

  paircnt.npair = 0;
  dir_.connect_output();
  HAMOUT(1);
  EXPECT_EQ(find_line(dir_.lines(), "  GVB pair information:"), dir_.lines().size());
}

// More pairs than the pair tables hold print the 500 they hold; orbital
// numbers outside the orbital tables show Hamiltonian and shell 0.
TEST_F(PairOut, CountsAndOrbitalsBeyondTheTables) {
  paircnt.npair = 600;
  for (int k = 1; k <= plimit::nomx / 2; ++k) {
    gvbci.iorbpr(k, 1) = k;
    gvbci.iorbpr(k, 2) = k + 500;
    gvbci.cipr(k, 1) = 0.5;
    gvbci.cipr(k, 2) = -0.5;
    place(k, 7, 8);
  }
  gvbci.iorbpr(1, 1) = 0;
  gvbci.iorbpr(1, 2) = 6000;
  PAIROUT();
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 6u + 500u + 1u);
  EXPECT_EQ(out[6], "   1   0   0   0   0.5000000006000   0   0  -0.500000000 0.000000000 0.000000000");
  EXPECT_EQ(out[7], "   2   2   8   7   0.500000000 502   0   0  -0.500000000 0.000000000 0.000000000");
  EXPECT_EQ(out[505].substr(0, 4), " 500");
  EXPECT_EQ(out[506], "  ");
}

}  // namespace
