// The &coord and &connect sections: coordinates added, frozen and
// constrained (with the unit conversions), linear-bend halves, the echo and
// the listing, and every fatal message of both sections.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "main/runtime/units.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Atoms = std::array<int, 4>;

constexpr double kPi = std::numbers::pi;
// One bohr in angstrom, the single-precision constant 0.52917725.
constexpr double kBohr = 0.5291772484779358;

// The string s must not be longer than n: the count n - s.size() is unsigned, so a longer s would
// wrap it to a huge number and the std::string constructor would throw.
std::string pad(const std::string& s, std::size_t n = 80) { return s + std::string(n - s.size(), ' '); }

// "labels : " with both items at their 80-character length.
std::string labels_line(const std::string& a, const std::string& b) { return "labels : " + pad(a) + " & " + pad(b); }

using coordtest::chain_molecule;

// Entry k counts from 1. Atom positions that the kind does not use read 0, so a stretch over atoms
// 1 and 2 compares equal to {1, 2, 0, 0}.
Atoms atoms_of(int k) {
  return {optcoord.iz(k, 1), optcoord.iz(k, 2), optcoord.iz(k, 3), optcoord.iz(k, 4)};
}
// Constraint entries hold the atoms in the order the input line gives them, unlike the sorted
// order atoms_of reads: "C3 C2 C1 # 120" gives {3, 2, 1, 0} here.
Atoms lagat_of(int l) {
  return {lagrtab.lagat(l, 1), lagrtab.lagat(l, 2), lagrtab.lagat(l, 3), lagrtab.lagat(l, 4)};
}

// Appends coordinate n of the list directly (kind, atoms, frozen flag).
void put_coord(int kind, Atoms at, int izf = 0) {
  // The count is raised first because entries are numbered from 1: on an empty list the first call
  // writes entry 1.
  const int n = ++optcnt.nopt;
  optcoord.izty(n) = kind;
  // The array counts from 0 and the block's columns from 1, hence m - 1.
  for (int m = 1; m <= 4; ++m) optcoord.iz(n, m) = at[std::size_t(m - 1)];
  optcoord.izf(n) = izf;
}

// Fills the list up to count entries with wags over atoms that no line names.
void fill_to(int count) {
  while (optcnt.nopt < count) put_coord(4, {0, 0, 0, 0});
}

// Fixture for both sections. The lists, options and units live in global blocks that outlast a
// test, so SetUp rebuilds them each time and a test states only what differs from that start.
class Coord : public JobTest<> {
 protected:
  // Runs once for the suite, ahead of SetUp, which already relies on convfac being filled.
  static void SetUpTestSuite() { set_up_constants(); }
  void SetUp() override {
    JobTest<>::SetUp();
    chain_molecule();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    lagrtab = lagrtab_blk{};
    kwopts = kwopts_blk{};
    // Level 1 in these options is the quiet default; option 70 is the one the echo test raises to
    // 2.
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    // Unit 1 means angstroms and degrees, so tests that do not set iunit write their values in
    // those units.
    kw64.iunit = 1;
    // Compared exactly, since the expected lengths are computed as value / kBohr. A mismatch ends
    // the test here instead of failing later in each converted value.
    ASSERT_EQ(convfac.bohr, kBohr);
  }
  // The input file holds these lines.
  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "job.in", text); }
  // KEYCOORD on a &coord section of these lines.
  void coord(const std::string& lines) {
    // The lines must end with a newline, or the closing "&" would run on from the last of them.
    // The &gen section in front means that &coord has to be searched for.
    input("&gen\n&\n&coord\n" + lines + "&\n");
    KEYCOORD();
  }
  Lines out() { return dir_.lines(); }
  template <class F>
  Lines fatal(F body) {
    return dir_.fatal_message(body);
  }
};

// ------------------------------------------------------------ adding

TEST_F(Coord, LineWithoutHashAddsTheMissingCoordinate) {
  struct Case {
    std::string line;
    int kind;
    Atoms stored;
  };
  // The number of atoms sets the kind: two give 1, three give 2, four give 3. In "C4 C3 C2 H6" the
  // middle pair 3, 2 becomes 2, 3 while the ends 4, 6 are already in order, so {4, 2, 3, 6} is
  // stored.
  const Case cases[] = {
      {"C2 C1", 1, {1, 2, 0, 0}},
      {"C3 C2 C1", 2, {1, 2, 3, 0}},
      {"4 3 2 1", 3, {1, 2, 3, 4}},
      {"C4 C3 C2 H6", 3, {4, 2, 3, 6}},  // middle atoms sorted, ends sorted
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.line);
    // KEYCOORD appends to the list it finds, so without this reset the previous case's coordinate
    // would still be counted. The constraint count needs no reset, as KEYCOORD empties it itself.
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    // An unrelated stretch takes entry 1, so the line's coordinate must land behind it as entry 2.
    put_coord(1, {2, 3, 0, 0});
    optcoord.izf(2) = optcoord.izv(2) = optcoord.izr(2) = 7;  // stale flags of a dropped entry
    coord(cs.line + "\n");
    ASSERT_EQ(optcnt.nopt, 2);
    EXPECT_EQ(optcoord.izty(2), cs.kind);
    EXPECT_EQ(atoms_of(2), cs.stored);
    EXPECT_EQ(optcoord.izf(2), 0);
    EXPECT_EQ(optcoord.izv(2), 0);
    EXPECT_EQ(optcoord.izr(2), 0);
    EXPECT_EQ(lagrtab.nlagr, 0);
  }
}

TEST_F(Coord, CoordinateAlreadyInTheListIsNotAddedAgain) {
  put_coord(1, {1, 2, 0, 0});
  put_coord(2, {1, 2, 3, 0});
  put_coord(3, {1, 2, 3, 4});
  // Lines are matched after their atoms are sorted: C2 C1 finds {1, 2}, C3 C2 C1 finds {1, 2, 3},
  // and the last two lines, one the reverse of the other, both find entry 3.
  coord("C2 C1\nC3 C2 C1\nC1 C2 C3 C4\nC4 C3 C2 C1\n");
  EXPECT_EQ(optcnt.nopt, 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(optcoord.izf(k), 0);
  EXPECT_EQ(lagrtab.nlagr, 0);
}

TEST_F(Coord, HashFreezesTheCoordinate) {
  put_coord(1, {1, 2, 0, 0});
  // The first line freezes an entry that is already there; the second has to add its bend and then
  // freeze it. A '#' with no value makes no constraint, so nlagr stays 0.
  coord("C2 C1 #\nC1 C2 C3 #\n");
  ASSERT_EQ(optcnt.nopt, 2);
  EXPECT_EQ(optcoord.izf(1), 1);
  EXPECT_EQ(optcoord.izty(2), 2);
  EXPECT_EQ(optcoord.izf(2), 1);
  EXPECT_EQ(lagrtab.nlagr, 0);
}

// ------------------------------------------------------------ constraints

TEST_F(Coord, ValueAfterHashIsAConstraintInBohrOrRadians) {
  struct Case {
    int iunit;
    std::string line;
    int kind;
    Atoms lagat;
    double value;
  };
  // Lengths are divided by the bohr constant and angles multiplied by pi / 180 as the unit asks:
  // 1.5 angstrom becomes about 2.8346 bohr and 120 degrees about 2.0944 radians.
  const Case cases[] = {
      // iunit 1: angstroms and degrees
      {1, "C1 C2 # 1.5", 1, {1, 2, 0, 0}, 1.5 / kBohr},
      {1, "C3 C2 C1 # 120", 2, {3, 2, 1, 0}, 120.0 * kPi / 180.0},
      {1, "C1 C2 C3 C4 # -60.5", 3, {1, 2, 3, 4}, -60.5 * kPi / 180.0},
      // iunit 0 (any value but 1, 2, 3): bohr and radians
      {0, "C1 C2 # 1.5", 1, {1, 2, 0, 0}, 1.5},
      {0, "C1 C2 C3 # 2.0", 2, {1, 2, 3, 0}, 2.0},
      {0, "C1 C2 C3 C4 # 1.0", 3, {1, 2, 3, 4}, 1.0},
      // iunit 2: bohr and degrees
      {2, "C2 C1 # 2.5", 1, {2, 1, 0, 0}, 2.5},
      {2, "C1 C2 C3 # 90", 2, {1, 2, 3, 0}, kPi / 2.0},
      // iunit 3: angstroms and radians
      {3, "C1 C2 # 1.5", 1, {1, 2, 0, 0}, 1.5 / kBohr},
      {3, "C1 C2 C3 # 2.0", 2, {1, 2, 3, 0}, 2.0},
      {3, "C1 C2 C3 C4 # 1.0", 3, {1, 2, 3, 4}, 1.0},
      {3, "C1 C2 # 1.5 more items", 1, {1, 2, 0, 0}, 1.5 / kBohr},  // items after the value are ignored
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE("iunit " + std::to_string(cs.iunit) + ": " + cs.line);
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    // Stretch 1-2 is present beforehand, so the stretch cases reuse entry 1, whereas bends and
    // torsions are added as entry 2. This is where k below comes from.
    put_coord(1, {1, 2, 0, 0});
    kw64.iunit = cs.iunit;
    coord(cs.line + "\n");
    ASSERT_EQ(lagrtab.nlagr, 1);
    EXPECT_EQ(lagrtab.lagty(1), cs.kind);
    EXPECT_EQ(lagat_of(1), cs.lagat);
    // EXPECT_DOUBLE_EQ allows a few rounding steps, so the conversion need not multiply and divide
    // in the same order as the expected expression.
    EXPECT_DOUBLE_EQ(lagrtab.lagval(1), cs.value);
    EXPECT_EQ(lagrtab.izcl(1), 0);
    // The coordinate is in the list, its flags untouched.
    const int k = cs.kind == 1 ? 1 : 2;
    EXPECT_EQ(optcnt.nopt, k);
    EXPECT_EQ(optcoord.izty(k), cs.kind);
    EXPECT_EQ(optcoord.izf(k), 0);
    EXPECT_EQ(optcoord.izr(k), 0);
  }
}

TEST_F(Coord, SeveralLinesCountTheirConstraints) {
  lagrtab.nlagr = 9;  // left from an earlier geometry
  coord("C1 C2 # 1.0\nC2 C3\nC1 C2 C3 # 100\nC2 C3 # 1.4\n");
  // Counting restarts from zero despite the 9 left behind, and the line without '#' adds no
  // constraint.
  ASSERT_EQ(lagrtab.nlagr, 3);
  EXPECT_EQ(lagrtab.lagty(1), 1);
  EXPECT_EQ(lagrtab.lagty(2), 2);
  EXPECT_EQ(lagrtab.lagty(3), 1);
  EXPECT_DOUBLE_EQ(lagrtab.lagval(3), 1.4 / kBohr);
  // Four lines give three coordinates: stretch 1-2, stretch 2-3 and bend 1-2-3. The last line
  // constrains the stretch that the second line added.
  EXPECT_EQ(optcnt.nopt, 3);
}

TEST_F(Coord, LinearBendHalfTakesTwoConstraintEntries) {
  put_coord(5, {1, 2, 5, 0});
  put_coord(6, {1, 2, 5, 0});
  // Kinds 5 and 6 are the two halves of one linear bend over the same atoms. One line therefore
  // fills two constraint entries with the same value, 170 degrees or about 2.967 radians, and adds
  // no coordinate.
  coord("N5 C2 C1 # 170\n");
  EXPECT_EQ(optcnt.nopt, 2);
  ASSERT_EQ(lagrtab.nlagr, 2);
  EXPECT_EQ(lagrtab.lagty(1), 5);
  EXPECT_EQ(lagrtab.lagty(2), 6);
  for (int l = 1; l <= 2; ++l) {
    EXPECT_EQ(lagat_of(l), (Atoms{5, 2, 1, 0}));
    EXPECT_DOUBLE_EQ(lagrtab.lagval(l), 170.0 * kPi / 180.0);
  }
  EXPECT_EQ(optcoord.izf(1), 0);
  EXPECT_EQ(optcoord.izf(2), 0);
}

TEST_F(Coord, FreezingALinearBendHalfFreezesThePair) {
  put_coord(5, {1, 2, 5, 0});
  put_coord(6, {1, 2, 5, 0});
  // The single line matches both halves, and both must be frozen: with one flag set, the other
  // half of the bend would stay free.
  coord("C1 C2 N5 #\n");
  EXPECT_EQ(optcoord.izf(1), 1);
  EXPECT_EQ(optcoord.izf(2), 1);
  EXPECT_EQ(lagrtab.nlagr, 0);
}

TEST_F(Coord, NewNearLinearBendIsAddedAsAPairAndTheLineEndsThere) {
  put_coord(1, {1, 2, 0, 0});
  // The bend is not in the list yet, so it is added as kinds 5 and 6 in entries 2 and 3. The value
  // 175 is not applied in that case, which is why nlagr is expected to stay 0.
  coord("C1 C2 N5 # 175\nC1 C2 N5 H6 #\n");
  ASSERT_EQ(optcnt.nopt, 3);
  EXPECT_EQ(optcoord.izty(2), 5);
  EXPECT_EQ(optcoord.izty(3), 6);
  EXPECT_EQ(atoms_of(3), (Atoms{1, 2, 5, 0}));
  EXPECT_EQ(optcoord.izf(2), 0);
  EXPECT_EQ(optcoord.izf(3), 0);
  // The torsion over the linear bend is refused: nothing added, nothing frozen.
  EXPECT_EQ(lagrtab.nlagr, 0);
}

TEST_F(Coord, SectionOfOnlyTheClosingLine) {
  put_coord(1, {1, 2, 0, 0});
  lagrtab.nlagr = 4;
  // Here the section opens the file and is closed by "&end" instead of a bare "&".
  input("&coord\n&end\n");
  KEYCOORD();
  EXPECT_EQ(lagrtab.nlagr, 0);
  EXPECT_EQ(optcnt.nopt, 1);
  EXPECT_TRUE(out().empty());
}

TEST_F(Coord, NoSectionStillEmptiesTheConstraints) {
  lagrtab.nlagr = 4;
  input("&gen\n&\n");
  KEYCOORD();
  EXPECT_EQ(lagrtab.nlagr, 0);
  EXPECT_EQ(optcnt.nopt, 0);
}

TEST_F(Coord, EchoAndListingAtPrintLevelTwo) {
  kwopts.ip(70) = 2;
  put_coord(1, {1, 2, 0, 0});
  // Runs of blanks and commas both separate items; the echo joins the items again with single
  // blanks.
  coord("C1   C2 # 1.5\nC1,C2,C3 #, 120.0\n");
  char row1[128], row2[128];
  // Seven integers of width 6, three characters of separator and a value of width 15 make 60
  // characters, well within the buffer. The value is listed in bohr, after conversion, not as
  // typed.
  std::snprintf(row1, sizeof row1, "%6d%6d%6d%6d%6d%6d%6d : %15.10f", 1, 1, 1, 2, 0, 0, 0, 1.5 / kBohr);
  std::snprintf(row2, sizeof row2, "%6d%6d%6d%6d%6d%6d%6d : %15.10f", 2, 2, 1, 2, 3, 0, 0, 120.0 * kPi / 180.0);
  EXPECT_EQ(out(), (Lines{"COORD:  C1 C2 # 1.5", "COORD:  C1 C2 C3 # 120.0", "", "KEYCOORD: nlagr     2",
                          " coord  type atom1 atom2 atom3 atom4  izcl      value", row1, row2}));
}

TEST_F(Coord, NothingPrintedAtTheDefaultLevel) {
  coord("C1 C2 # 1.5\n");
  EXPECT_EQ(lagrtab.nlagr, 1);
  EXPECT_TRUE(out().empty());
}

// ------------------------------------------------------------ fatal lines

const Lines kUnreadableText = {" Each line must contain 2, 3 or 4 unique atom labels,",
                               " possibly followed by a '#' to freeze the coordinate",
                               " or by '# <value>' to constrain it to some value.", ""};

TEST_F(Coord, UnreadableLines) {
  struct Case {
    std::string second_line;
    std::string items;
  };
  // A readable line has two to six items, the longest being four labels, '#' and a value. The
  // cases fall outside that range or put a wrong item where '#' belongs.
  const Case cases[] = {
      {"C1", " C1"},                                  // one item
      {"C1 C2 C3 C4 # 1.0 2.0", " C1 C2 C3 C4 # 1.0 2.0"},  // seven items
      {"C1 C2 C3 C4 N5", " C1 C2 C3 C4 N5"},        // five atom labels
      {"C1 C2 C3 C4 1.0", " C1 C2 C3 C4 1.0"},      // a value without '#'
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.second_line);
    Lines want = {" Line  2 of the &coord section is unreadable."};
    want.insert(want.end(), kUnreadableText.begin(), kUnreadableText.end());
    want.push_back(cs.items);
    EXPECT_EQ(fatal([&] { coord("C1 C2\n" + cs.second_line + "\n"); }), want);
  }
}

TEST_F(Coord, SameAtomTwice) {
  struct Case {
    std::string line, a, b;
    std::string atom;  // the atom number in three columns
  };
  // A label may be an element with its number or the number alone, so "C1" and "1" clash. The
  // message quotes both as typed, the earlier item first.
  const Case cases[] = {
      {"C1 1 # 1.0", "C1", "1", "  1"},      // items 1 and 2
      {"C2 C3 2", "C2", "2", "  2"},         // the third repeats the first
      {"C1 C2 C3 C2 #", "C2", "C2", "  2"},  // the fourth repeats the second
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.line);
    EXPECT_EQ(fatal([&] { coord(cs.line + "\n"); }),
              (Lines{" Atom labels in &coord refer to same atom", labels_line(cs.a, cs.b) + " --> atom " + cs.atom}));
  }
}

TEST_F(Coord, ValueForAFrozenCoordinate) {
  put_coord(1, {1, 2, 0, 0}, 1);
  EXPECT_EQ(fatal([&] { coord("C2 C3\n\nC1 C2 # 1.2\n"); }),
            (Lines{" Line  2 of the &coord section tries to assign a",
                   " value to a frozen coordinate. You have to unfreeze the",
                   " coordinate in the &zmat section if you want to assign", " it a value in the &coord section.",
                   "", " C1 C2 # 1.2"}));
}

TEST_F(Coord, FreezingAFrozenCoordinateIsAccepted) {
  put_coord(1, {1, 2, 0, 0}, 1);
  // Only a value is refused on an entry with flag 1; a bare '#' just asks for the state it already
  // has.
  coord("C1 C2 #\n");
  EXPECT_EQ(optcoord.izf(1), 1);
}

TEST_F(Coord, CoordinateAlreadyDefined) {
  // Flag 2 differs from the frozen flag 1: here even a bare '#' ends the run. C3 C2 C1 matches the
  // entry once its ends are sorted.
  put_coord(2, {1, 2, 3, 0}, 2);
  EXPECT_EQ(fatal([&] { coord("C3 C2 C1 #\n"); }),
            (Lines{" The coordinate on line  1 of the &coord section",
                   " has already been defined.  Please remove the redundant",
                   " definition before resubmitting the job.", "", " C3 C2 C1 #"}));
}

TEST_F(Coord, TooManyConstraints) {
  // 1199 coordinates: the first constraint fits (nlagr + nopt = 1199), the
  // second would reach 1200.
  put_coord(1, {1, 2, 0, 0});
  fill_to(1199);
  const Lines want = {" There are too may constrained coordinates in the &coord",
                      " section.  Torvex can only handle up to 1199 such", " coordinates."};
  // Both lines constrain the stretch already in entry 1, so nopt stays at 1199 and only nlagr
  // grows.
  EXPECT_EQ(fatal([&] { coord("C1 C2 # 1.0\nC1 C2 # 1.1\n"); }), want);
  // The first line alone is accepted, which shows that the second one caused the message.
  coord("C1 C2 # 1.0\n");
  EXPECT_EQ(lagrtab.nlagr, 1);
}

TEST_F(Coord, LinearBendPairNeedsRoomForBothEntries) {
  put_coord(5, {1, 2, 5, 0});
  put_coord(6, {1, 2, 5, 0});
  fill_to(1199);
  // nlagr + nopt = 1199 leaves room for one entry, the pair needs two.
  const Lines lines = fatal([&] { coord("C1 C2 N5 # 180\n"); });
  // Stops the test on an empty result, before lines[0] is read.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], " There are too may constrained coordinates in the &coord");
}

TEST_F(Coord, CoordinatesBeyond1200EndTheRun) {
  fill_to(1199);
  // Entry 1200 is the last usable one; with it taken, the next new coordinate is fatal.
  coord("C1 C2\n");
  EXPECT_EQ(optcnt.nopt, 1200);
  EXPECT_EQ(optcoord.izty(1200), 1);
  EXPECT_EQ(fatal([&] { coord("C2 C3\n"); }), (Lines{" Too many optimization coordinates (more than 1200)"}));
  // A linear-bend pair from position 1200 would pass the limit too.
  optcnt.nopt = 1199;
  EXPECT_EQ(fatal([&] { coord("C1 C2 N5\n"); }), (Lines{" Too many optimization coordinates (more than 1200)"}));
}

TEST_F(Coord, UnknownLabel) {
  // Labels are case-sensitive: "c2" does not find C2. The message shows the label filled up to
  // four characters.
  const Lines lines = fatal([&] { coord("C1 c2\n"); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "  Unrecognized atom label \"c2  \"");
}

TEST_F(Coord, ValueThatIsNotANumber) {
  const Lines lines = fatal([&] { coord("C1 C2 # abc\n"); });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "  Expected the following to be a real number:");
  EXPECT_EQ(lines[2], pad("abc"));
}

// ------------------------------------------------------------ &connect

class Connect : public Coord {
 protected:
  void SetUp() override {
    Coord::SetUp();
    // One bond is set beforehand, in one direction only. A routine that cleared the matrix or
    // mirrored old entries would change the count from its starting value of 1.
    for (int i = 1; i <= plimit::npa; ++i)
      for (int j = 1; j <= plimit::npa; ++j) bonds(i, j) = (i == 3 && j == 4) ? 1 : 0;
  }
  void connect(const std::string& lines) {
    // This section is closed with "$end", where coord() uses "&".
    input("&gen\n&\n&connect\n" + lines + "$end\n");
    KEYCONNECT(bonds);
  }
  // Counts matrix entries, so a bond set both ways adds 2.
  int bond_count() {
    int n = 0;
    for (int i = 1; i <= plimit::npa; ++i)
      for (int j = 1; j <= plimit::npa; ++j) n += bonds(i, j);
    return n;
  }
  BondMatrix bonds;
};

TEST_F(Connect, PairsBecomeBondsBothWays) {
  connect("C1 C4\n6,2\nC4 C1\n");
  EXPECT_EQ(bonds(1, 4), 1);
  EXPECT_EQ(bonds(4, 1), 1);
  EXPECT_EQ(bonds(6, 2), 1);
  EXPECT_EQ(bonds(2, 6), 1);
  EXPECT_EQ(bonds(3, 4), 1);  // kept
  // The entry kept from SetUp plus two new bonds stored both ways make 1 + 2 * 2 = 5; the repeated
  // pair C4 C1 sets entries that are already 1.
  EXPECT_EQ(bond_count(), 5);
  // Each pair is echoed as typed, the repeat included, without raising the print level.
  EXPECT_EQ(out(), (Lines{labels_line("C1", "C4"), labels_line("6", "2"), labels_line("C4", "C1")}));
}

TEST_F(Connect, NoSectionChangesNothing) {
  // The file does have a &coord section, which must not be taken for &connect.
  input("&gen\n&\n&coord\nC1 C2\n&\n");
  KEYCONNECT(bonds);
  EXPECT_EQ(bond_count(), 1);
  EXPECT_TRUE(out().empty());
}

TEST_F(Connect, WrongNumberOfItems) {
  struct Case {
    std::string line;
    std::vector<std::string> items;
  };
  const Case cases[] = {{"C1 C2 C3", {"C1", "C2", "C3"}}, {"C1", {"C1"}}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.line);
    Lines want = {" Wrong number of items found in $connect section",
                  " There must be exactly 2 atom labels per line ", " The following items were found on one line"};
    // The message lists the items one to a line, each filled up to 80 characters.
    for (const std::string& item : cs.items) want.push_back(pad(item));
    EXPECT_EQ(fatal([&] { connect("C1 C4\n" + cs.line + "\n"); }), want);
  }
}

TEST_F(Connect, SameAtomTwice) {
  EXPECT_EQ(fatal([&] { connect("C2 2\n"); }),
            (Lines{" Atom labels in &connect refer to same atom", labels_line("C2", "2") + " --> atom   2"}));
}

}  // namespace
