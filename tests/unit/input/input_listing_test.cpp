// The keyword settings listing: which groups each print level and the grid
// flag bring, the DFT blocks, fields that overflow, and the per-atom table
// with its Lewis part and its write-error path.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_listing.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

// Whole lines are compared, so leading and trailing blanks count and a heading inside a longer
// line is not a match.
bool has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// Every heading of the listing, in order, with the print condition it
// belongs to.
enum class Group { Main, Grid, Flags };
struct Heading {
  const char* line;
  Group group;
};
// The tests look these lines up one by one, so they prove presence or absence, not the order. The
// texts must match the listing to the blank.
const Heading kHeadings[] = {
    {"  keygen settings ", Group::Main},
    {"  keydaf settings ", Group::Main},
    {"  keytweak settings ", Group::Main},
    {"  keygvb settings ", Group::Main},
    {"  keylmp2 settings ", Group::Main},
    {"  keydeloc settings ", Group::Main},
    {"  keygeo settings ", Group::Main},
    {"  keygrid settings ", Group::Grid},
    {"  keyscf settings ", Group::Main},
    {"  keyopt settings ", Group::Main},
    {"  geometry convergence criteria:  maximum      rms", Group::Main},
    {"  trust radius adjustment parameters:", Group::Main},
    {"  keysolv settings ", Group::Main},
    {"  keynerg settings ", Group::Main},
    {"  NBO analysis settings ", Group::Main},
    {"  atom    vdw   vdw2    cov     mass  grid  daf  charge   basis", Group::Main},
    {"    Atom  Basis   Grid    Daf Charge   Frag  ", Group::Flags},
};

// Fixture for the whole listing, through INPRT, and for the atom table alone, through PALLAT. The
// settings are globals, so a test changes them after SetUp and then prints. Tests with several
// cases call SetUp again before each one, which restores the defaults and starts the output file
// afresh; without that, lines and settings of the case before would be counted too.
class InputListing : public ::testing::Test {
 protected:
  JobDir dir_{44};
  // The path is built from dir_, so this member has to stay declared after it: members are
  // initialised in the order of their declaration.
  const std::string out_ = (dir_ / "out").string();
  void SetUp() override {
    dir_.connect_output();
    INPDEF();
    FACTORS();
    // These values are set by hand after INPDEF so that the header lines and the DFT blocks do not
    // depend on what an earlier test left. With idft and jdft at 0 no DFT block is printed, and
    // with natom at 0 the atom tables have no rows.
    atbasnm.basis = "6-31g**";
    paircnt.molchg = 0;
    paircnt.multip = 1;
    molsize.natom = 0;
    taskflg.idft = 0;
    kw28.jdft = 0;
  }
  void TearDown() override { SETIONUM(); }
  std::vector<std::string> listing() {
    INPRT();
    return dir_.lines();
  }
  // Two atoms: an oxygen with a numeric ESP and a hydrogen at the defaults.
  void two_atoms() {
    molsize.natom = 2;
    const char* lab[] = {"O1", "H2"};
    for (int i = 1; i <= 2; ++i) {
      atlabel.atlab(i) = lab[i - 1];
      // The table shows lengths multiplied by convfac.bohr, so dividing by it here gives round
      // numbers: 1.0 / bohr is printed as 1.000. The factor has to be set before this runs, hence
      // the call comes after SetUp.
      atprop.vdw(i) = 1.0 / convfac.bohr;
      atprop.vdw2(i) = 2.0 / convfac.bohr;
      atprop.cov(i) = 0.5 / convfac.bohr;
      atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
      atomtab.iatfl5(i) = 0;
      // From here to atesp the values are those of an atom without Lewis settings: 999 for the two
      // integers, 0 for atinr1 and the large negative number for the ESP. While both atoms keep
      // them, and iatfl5 is 0, the Lewis part is left out.
      atinfo.iformal(i) = 999;
      atinfo.atini2(i) = 999;
      atinfo.atinr1(i) = 0.0;
      atsetr.atesp(i) = -123456792.0;
    }
    atprop.atmass(1) = 15.99491462;
    atprop.atmass(2) = 1.00782503;
    atbasnm.bname(1) = "6-31g**";
    atbasnm.bname(2) = "";
    // A zero here prints as N in the daf column of the atom table, where the 1 of the other atom
    // prints as Y.
    atomtab.iatdaf(2) = 0;
  }
};

TEST_F(InputListing, DefaultsPrintOnlyTheHeader) {
  const std::vector<std::string> expect = {"  basis set:             6-31g**         ",
                                           "  net molecular charge:    0", "  multiplicity:            1", "  "};
  EXPECT_EQ(listing(), expect);
}

TEST_F(InputListing, HeaderValuesTooWideForTheirFields) {
  paircnt.molchg = -100;
  paircnt.multip = 1000;
  const auto l = listing();
  // The size is asserted first because the lines below index the vector; a short listing then ends
  // the test instead of reading past the end.
  ASSERT_GE(l.size(), 3u);
  // The number field is three characters wide. Both -100 and 1000 need four, so the field is
  // filled with asterisks.
  EXPECT_EQ(l[1], "  net molecular charge:  ***");
  EXPECT_EQ(l[2], "  multiplicity:          ***");
}

// Print level and grid flag -> the groups printed.
TEST_F(InputListing, GroupsByPrintLevelAndGridFlag) {
  struct Case {
    int ip24, uset4;
    bool main, grid, flags;
  };
  // The main groups appear from level 2 on. The grid group comes with them or with the uset 4 flag
  // alone, even at level 0. The atom flag table is absent at level 4 and present at level 5.
  const Case cases[] = {
      {1, 0, false, false, false}, {1, 1, false, true, false}, {2, 0, true, true, false},
      {4, 0, true, true, false},   {5, 0, true, true, true},   {0, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SetUp();
    kwopts.ip(24) = c.ip24;
    uset.uset(4) = c.uset4;
    const auto l = listing();
    for (const Heading& h : kHeadings) {
      // Each heading is checked in all six cases, so a group that is printed when it should not be
      // fails just like one that is missing.
      const bool want = h.group == Group::Main ? c.main : h.group == Group::Grid ? c.grid : c.flags;
      EXPECT_EQ(has(l, h.line), want) << "ip24 " << c.ip24 << " uset4 " << c.uset4 << ": " << h.line;
    }
  }
}

TEST_F(InputListing, GridFlagAloneGivesTheGridTable) {
  uset.uset(4) = 1;
  const auto l = listing();
  // The print level stays at its default, so the listing is the four header lines and the grid
  // group. Comparing the whole vector also fixes the order of the lines and the blank lines
  // between them.
  const std::vector<std::string> expect = {
      "  basis set:             6-31g**         ",
      "  net molecular charge:    0",
      "  multiplicity:            1",
      "  ",
      "  keygrid settings ",
      "    wispc.....   7.500E-01",
      "    ldens.....   0",
      "    denspc....   7.500E-01",
      "  ",
      "   grid     daf set  nls  grid set  Q type",
      "  ------    -------  ---  --------  ------",
      "  coarse       1      1       1        1",
      "  medium       2      2       2        1",
      "  fine         3      2       3        0",
      "  ultrafine    4      2       4        1",
      "  charge       0      1      -1        1",
      "  gradient     5      2       4        1",
      "  density      0      1       4        0",
      "  DFT-fine     0      1     -11        2",
      "  DFT-med.     0      1     -10        2",
      "  DFT-grad     0      1     -12        2",
      "  ",
  };
  EXPECT_EQ(l, expect);
}

TEST_F(InputListing, DftBlocksFollowIdftAndJdft) {
  const std::string scf = "    Density Functional Parameters";
  const std::string post = "    Post-SCF Density Functional Parameters";
  const std::string corr = "    Correlation Functional Coefficients:";
  const std::string grid = "  idftgrdm  100";
  struct Case {
    int idft, jdft;
    bool scf, post, grid;
    int corr_lines;
  };
  // The SCF block and the idftgrdm line follow a nonzero idft, negative values included, and the
  // post-SCF block follows a nonzero jdft. The last case has both blocks but one coefficient
  // heading: the coefficients belong to idft, and jdft alone, as in the third case, brings none.
  const Case cases[] = {
      {0, 0, false, false, false, 0}, {22111, 0, true, false, true, 1},
      {0, 111, false, true, false, 0}, {-1, 1, true, true, true, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    kwopts.ip(24) = 2;
    taskflg.idft = c.idft;
    kw28.jdft = c.jdft;
    const auto l = listing();
    EXPECT_EQ(has(l, scf), c.scf) << c.idft << " " << c.jdft;
    EXPECT_EQ(has(l, post), c.post) << c.idft << " " << c.jdft;
    EXPECT_EQ(has(l, grid), c.grid) << c.idft << " " << c.jdft;
    EXPECT_EQ(std::count(l.begin(), l.end(), corr), c.corr_lines) << c.idft << " " << c.jdft;
  }
}

TEST_F(InputListing, DftCoefficientBlock) {
  kwopts.ip(24) = 2;
  taskflg.idft = 22111;
  // The five coefficients differ from each other, so a value printed in the wrong column is
  // noticed. For example, xcornl(2) is 0.81 and must appear under LYP, the second non-local
  // correlation column.
  kw29.xhf = sp(0.2);
  kw29.xexl(1) = sp(0.8);
  kw29.xexnl(1) = sp(0.72);
  kw29.xcorl(1) = sp(0.19);
  kw29.xcornl(2) = sp(0.81);
  const auto l = listing();
  const auto at = std::find(l.begin(), l.end(), "    Density Functional Parameters");
  ASSERT_NE(at, l.end());
  const std::vector<std::string> expect = {
      "    Density Functional Parameters",
      "    Exact Exchange   0.200000",
      "    Exchange Functional Coefficients:",
      "    Local-functional    Non-local",
      "    Slater    Xalpha    Becke88    PW-GGAIIX",
      "  0.800000  0.000000  0.720000  0.000000",
      "    Correlation Functional Coefficients:",
      "    Local-functional------------------",
      "    VWN       VWN5      PZ81      PW91",
      "  0.190000  0.000000  0.000000  0.000000",
      "    Non-local---------------",
      "    Perdew86    LYP     PW-GGAIIC",
      "  0.000000  0.810000  0.000000",
      "",
      "  ",
      "  keydaf settings ",
  };
  // The distance to the end is checked before the copy below, which would otherwise run past the
  // last line if the block were cut short.
  ASSERT_GE(l.end() - at, long(expect.size()));
  EXPECT_EQ(std::vector<std::string>(at, at + long(expect.size())), expect);

  // Without exact exchange only that line goes.
  SetUp();
  kwopts.ip(24) = 2;
  taskflg.idft = 22111;
  const auto m = listing();
  EXPECT_FALSE(std::any_of(m.begin(), m.end(), [](const std::string& s) { return s.starts_with("    Exact"); }));
  EXPECT_TRUE(has(m, "    Slater    Xalpha    Becke88    PW-GGAIIX"));
  // The second listing is shorter by exactly one line, so coefficients that are all zero are still
  // printed with their headings.
  EXPECT_EQ(l.size(), m.size() + 1);
}

TEST_F(InputListing, IntegerFieldsOverflowToAsterisks) {
  kwopts.ip(24) = 2;
  // The field is four wide: 10000 has five digits and overflows, -999 just fits, and -1000
  // overflows because the sign takes a place. The nbcmax field is seven wide, so the eight digits
  // of 10000000 overflow as well.
  gsssrc.iguess = 10000;
  gsssrc.idecon = -999;
  kw133.incdip = -1000;
  kw148.nbcmax = 10000000;
  const auto l = listing();
  EXPECT_TRUE(has(l, "    iguess....****    idecon....-999    incdip....****"));
  EXPECT_TRUE(has(l, "    nbuck.....     64    nbcmax....*******"));
  EXPECT_TRUE(has(l, "    iordboy...   1    ixtrboy...   0"));
}

TEST_F(InputListing, AtomFlagTableWithoutAtoms) {
  kwopts.ip(24) = 5;
  const auto l = listing();
  ASSERT_GE(l.size(), 3u);
  // The table comes last in the listing, so its end is compared without counting the lines before
  // it. With no atoms, the heading is followed directly by the closing blank line.
  const std::vector<std::string> tail(l.end() - 3, l.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"  ", "    Atom  Basis   Grid    Daf Charge   Frag  ", "  "}));
}

TEST_F(InputListing, AtomFlagRows) {
  kwopts.ip(24) = 5;
  two_atoms();
  // The value turns up in the Frag column of the second row, while the 0 in that row's Daf column
  // comes from two_atoms.
  atomtab.iatfl5(2) = 3;
  const auto l = listing();
  ASSERT_GE(l.size(), 4u);
  const std::vector<std::string> tail(l.end() - 3, l.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"      1      1      1      1      1      0",
                                            "      2      1      1      0      1      3", "  "}));
}

TEST_F(InputListing, AtomTableAtDefaults) {
  two_atoms();
  PALLAT(6);
  // The file is read here by its path while unit 6 is still connected, so buffered lines have to
  // be written out first.
  fio::flush(6);
  const std::vector<std::string> expect = {
      "  atom    vdw   vdw2    cov     mass  grid  daf  charge   basis",
      "  O1    1.000  2.000  0.500   15.995    Y    Y      Y    6-31g**",
      "  H2    1.000  2.000  0.500    1.008    Y    N      Y     ",
  };
  EXPECT_EQ(read_lines(out_), expect);
}

TEST_F(InputListing, AtomTableWithLewisSettings) {
  two_atoms();
  atsetr.atesp(1) = -0.5;
  atinfo.iformal(2) = -1;
  atinfo.atinr1(2) = 0.25;
  atomtab.iatfl5(2) = 2;
  PALLAT(6);
  fio::flush(6);
  const auto l = read_lines(out_);
  // Three lines of the basic table, a blank line, the Lewis heading and two rows make seven. Both
  // atoms have a row because each has at least one setting changed above.
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[3], "  ");
  EXPECT_EQ(l[4], "  atom  formal  multip     esp    mulk    frag");
  EXPECT_EQ(l[5], "  O1     999     999    -0.500   0.000       0");
  // An ESP that is not set prints as Y, where the first atom shows its number.
  EXPECT_EQ(l[6], "  H2      -1     999        Y    0.250       2");
}

TEST_F(InputListing, AtomTableEachLewisSettingCounts) {
  // One non-default setting of atom 2 at a time brings the Lewis part.
  const std::function<void()> set[] = {
      [] { atinfo.iformal(2) = 0; },    [] { atinfo.atini2(2) = 2; },   [] { atsetr.atesp(2) = -123456783.0; },
      [] { atinfo.atinr1(2) = -0.1; }, [] { atomtab.iatfl5(2) = 1; },
  };
  for (const auto& f : set) {
    SetUp();
    two_atoms();
    f();
    PALLAT(6);
    fio::flush(6);
    const auto l = read_lines(out_);
    // Six lines and not seven: atom 1 has no Lewis setting, so it gets no row in that part, and
    // the row of atom 2 follows the heading directly.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_TRUE(l[5].starts_with("  H2  "));
  }
  // The "not set" marker's neighbourhood: -123456784 is neither set nor unset.
  SetUp();
  two_atoms();
  // One unit further from zero than the -123456783 used above, which does count as set. Here the
  // Lewis part stays away, and just the heading and the two atom rows remain.
  atsetr.atesp(2) = -123456784.0;
  PALLAT(6);
  fio::flush(6);
  EXPECT_EQ(read_lines(out_).size(), 3u);
}

TEST_F(InputListing, AtomTableWriteErrorIsFatal) {
  two_atoms();
  // A unit connected for unformatted records refuses formatted lines.
  EXPECT_EXIT(
      {
        fio::OpenSpec conn;
        conn.file = (dir_ / "unf").string();
        conn.form = fio::Form::Unformatted;
        conn.status = fio::Status::Replace;
        fio::open(44, conn);
        PALLAT(44);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // The child writes its message to the output file and not to a stream the macro could match, so
  // the parent reads it from that file afterwards.
  EXPECT_TRUE(has(read_lines(out_), " Error writing to unit 44 in subr pallat"));
}

}  // namespace
