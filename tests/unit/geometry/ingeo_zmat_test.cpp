// The &zmat reader: orientation codes, value words with markers and
// variables, unit factors, atom lines in Cartesian and Z-matrix form with
// their errors, the atom limit, the flags of shared variables, the renaming
// of repeated labels, the built geometry, and the small vector routines.
#include "main/geometry/ingeo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_scan.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// SetUp stores this same value in convfac.bohr, so lengths the tests divide by it and lengths the
// reader converts start from one number and no rounding gap opens between them.
constexpr double kBohr = 0.5291772484779358;  // 0.52917725 in single precision
const double kPi = std::acos(-1.0);

// Tail of the fatal message for a bad orientation code, appended after the two lines that name the
// code. The empty first entry is the blank line between them, so dropping it shifts the
// comparison.
const Lines kOrientHelp = {"", "valid forms are: ab   a-b  -ab   -a-b", "                 a+b  +ab  +a+b  +a-b  -a+b",
                           "where a & b are two of the axes x, y & z"};

// Fixture for routines that work on global blocks and not on arguments. Those blocks outlive a
// test, so SetUp must bring back each one a test changes, or results would depend on the order in
// which tests run.
class Zmat : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Assigning a fresh block clears whole tables at once. The blocks set member by member further
    // down keep their other members, so a test that changes another member of those must restore
    // it.
    zmatdef = zmatdef_blk{};
    zvalue = zvalue_blk{};
    zvarnam = zvarnam_blk{};
    zvval = zvval_blk{};
    zvarval = zvarval_blk{};
    atlabel = atlabel_blk{};
    atomtab = atomtab_blk{};
    sectcnt = sectcnt_blk{};
    molsize.natom = 0;
    // The debug tests raise ip(70) from this level 1 to 2 or 3, while tests that compare the
    // complete output rely on the low level.
    for (int k = 1; k <= 500; ++k) {
      kwopts.ip(k) = 1;
      kwopts.iopt(k) = 0;
    }
    convfac.bohr = kBohr;
    mathcon.pi = kPi;
    mathcon.twopi = 2.0 * kPi;
    kw64.iunit = 0;  // bohr and radians unless a test says otherwise
    optset.intopt = 1;
    optcnt.nopt = 0;
    pkaflg.itypk = 0;
    pkaflg.ipkanohp = 0;
    linflag.ilinz = 0;
    // Every atom a real atom, as the second pass over &zmat leaves them.
    for (int i = 1; i <= 200; ++i) {
      atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    }
  }
  void TearDown() override { SETIONUM(); }

  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "in", text); }
  // An input file with the &zmat section of the given atom lines.
  void zmat(const Lines& atoms, const std::string& head = "&zmat") {
    // Another section stands before &zmat, so the reader has to search for its section. The head
    // may carry extra words such as an orientation code, and an empty atom list gives a section
    // that is present but holds no atoms.
    std::string t = "&gen\n ip24=2\n&\n" + head + "\n";
    for (const std::string& a : atoms) t += a + "\n";
    t += "&\n";
    input(t);
  }
  // Variable k of the &zvar tables.
  int var(const char* name, double value, int frz = 0, int con = 0) {
    // The increment comes first because variable numbers start at 1. Zero has to stay free: izv
    // uses 0 for a plain number, k for a use of the variable and -k for a use with a minus sign.
    const int k = ++zmatdef.nzvar;
    zvarnam.zvnam(k) = name;
    zvarnam.zvuse(k) = 0;
    zvval.zvval(k) = value;
    zvval.izvfrz(k) = frz;
    zvval.izvcon(k) = con;
    return k;
  }
  template <class F>
  Lines fatal(F body) {
    // The body must end in the fatal error; the lines of its message come back for comparison as a
    // whole, so spacing inside them counts.
    return dir_.fatal_message(body);
  }
  // Atoms and axes count from 1. The tolerance covers the rounding of sines and cosines in the
  // built positions, so tests that only move or negate numbers compare exactly instead.
  void expect_xyz(int i, double x, double y, double z) {
    EXPECT_NEAR(atomtab.xyz(i, 1), x, 1e-12) << "atom " << i;
    EXPECT_NEAR(atomtab.xyz(i, 2), y, 1e-12) << "atom " << i;
    EXPECT_NEAR(atomtab.xyz(i, 3), z, 1e-12) << "atom " << i;
  }
};

// ---------------------------------------------------------------------------
// Orientation codes

TEST(Getiz, ValidCodes) {
  struct Row {
    const char* code;
    int a, b, c;
  };
  // A third axis left out is added with the product of the two written signs: -zx gives -1 * 1, so
  // -2 for y, and -x-y gives +3. The order does not matter for the sign, as yx also gives +3. With
  // three axes written, each keeps its own sign, and blanks inside the code are skipped.
  const Row rows[] = {
      {"xy", 1, 2, 3},    {"-zx", -3, 1, -2}, {"x-y", 1, -2, -3},  {"+y-z", 2, -3, -1},
      {"xyz", 1, 2, 3},   {"zxy", 3, 1, 2},   {"-x-y", -1, -2, 3}, {"yx", 2, 1, 3},
      {"- z x", -3, 1, -2}, {"xy-z", 1, 2, -3}, {"-z-x-y", -3, -1, -2},
  };
  for (const Row& r : rows) {
    FixedStr<80> word(r.code);
    // No code yields 9, so an entry that GETIZ failed to set would show up here.
    std::int32_t io[3] = {9, 9, 9};
    GETIZ(word.view(), io);
    EXPECT_EQ(io[0], r.a) << r.code;
    EXPECT_EQ(io[1], r.b) << r.code;
    EXPECT_EQ(io[2], r.c) << r.code;
  }
}

TEST_F(Zmat, InvalidCodesAreFatal) {
  // The codes fail for different reasons: an axis used twice (xx, xzz, xyx, -x-x), only one axis
  // (x), a fourth axis (xyzx), two signs in a row (--xy, x+-y) and a letter that is no axis (xa).
  const char* codes[] = {"xx", "x", "xyzx", "--xy", "x+-y", "xa", "xzz", "xyx", "-x-x"};
  for (const char* code : codes) {
    Lines want = {" invalid orientation code on zmat line ", std::string(" ") + code};
    want.insert(want.end(), kOrientHelp.begin(), kOrientHelp.end());
    EXPECT_EQ(fatal([&] {
                FixedStr<80> word(code);
                std::int32_t io[3];
                GETIZ(word.view(), io);
              }),
              want)
        << code;
  }
}

// ---------------------------------------------------------------------------
// Value words

TEST_F(Zmat, ValueWords) {
  const int r1 = var("R1", 1.25);
  const int a1 = var("A1", 104.5, 1, 0);  // frozen in &zvar
  const int t1 = var("T1", -60.0, 0, 1);  // constrained in &zvar
  zvarval.nscan = 2;
  zvarval.iscan3(1) = a1;
  zvarval.iscan3(2) = a1;  // the last scan on the variable counts
  struct Row {
    const char* word;
    double value;
    int izf, izv, izr, iscan;
  };
  // Flags come from the word and from the variable together. For -T1 the value -60 turns into 60,
  // izv is -t1, and izr is 1 although the word has no star, because the variable is constrained.
  // The @ marker is accepted and sets no flag.
  const Row rows[] = {
      {"1.5", 1.5, 0, 0, 0, 0},      {"-2.5#", -2.5, 1, 0, 0, 0},  {"+.5*", 0.5, 0, 0, 1, 0},
      {".75*#", 0.75, 1, 0, 1, 0},   {"R1", 1.25, 0, r1, 0, 0},    {"-R1", -1.25, 0, -r1, 0, 0},
      {"+R1", 1.25, 0, r1, 0, 0},    {"A1", 104.5, 1, a1, 0, 2},   {"-T1", 60.0, 0, -t1, 1, 0},
      {"R1@", 1.25, 0, r1, 0, 0},
  };
  for (const Row& r : rows) {
    double v = -99.0;
    std::int32_t izf = -1, izv = -1, izr = -1;
    int iscan = -1;
    FixedStr<80> word(r.word);
    MATCHZV(word.view(), v, izf, izv, izr, iscan);
    // Exact comparison holds because the values in the table are short binary fractions, such as
    // 1.25 and 104.5, and a change of sign does not round.
    EXPECT_EQ(v, r.value) << r.word;
    EXPECT_EQ(izf, r.izf) << r.word;
    EXPECT_EQ(izv, r.izv) << r.word;
    EXPECT_EQ(izr, r.izr) << r.word;
    EXPECT_EQ(iscan, r.iscan) << r.word;
  }
  // Four rows use R1: plain, with minus, with plus and with @. A signed use counts like a plain
  // one, and rows with numbers count for no variable.
  EXPECT_EQ(zvarnam.zvuse(r1), 4);
  EXPECT_EQ(zvarnam.zvuse(a1), 1);
  EXPECT_EQ(zvarnam.zvuse(t1), 1);
}

TEST_F(Zmat, MarkerOnAUseMarksTheVariable) {
  const int k = var("R1", 1.0);
  double v = 0.0;
  std::int32_t izf = 0, izv = 0, izr = 0;
  int iscan = 0;
  // The marker is written back to the variable itself, so later uses see it. Uses read earlier
  // have already copied their flags, which is why FIXFLAGS must even them out afterwards.
  MATCHZV(FixedStr<80>("R1#").view(), v, izf, izv, izr, iscan);
  EXPECT_EQ(zvval.izvfrz(k), 1);
  EXPECT_EQ(zvval.izvcon(k), 0);
  MATCHZV(FixedStr<80>("R1*").view(), v, izf, izv, izr, iscan);
  // The second use inherits the freeze of the first and adds its constraint.
  EXPECT_EQ(izf, 1);
  EXPECT_EQ(izr, 1);
  EXPECT_EQ(zvval.izvcon(k), 1);
}

TEST_F(Zmat, UndefinedVariableIsFatal) {
  var("R1", 1.2345);
  var("Angle", -104.5);
  const Lines lines = fatal([] {
    double v = 0.0;
    std::int32_t izf = 0, izv = 0, izr = 0;
    int iscan = 0;
    MATCHZV(FixedStr<80>("-RX1#").view(), v, izf, izv, izr, iscan);
  });
  // The message shows the word in its full 80-character field: four characters and 76 blanks. The
  // minus sign is kept there, but the # marker has already been taken off.
  const std::string word = "-RX1" + std::string(76, ' ');
  EXPECT_EQ(lines, (Lines{" Z-matrix variable \"" + word + "\" used but not defined.",
                          " Only the following variables were defined: ",
                          "    R1       =           1.23450000", "    Angle    =        -104.50000000"}));
}

TEST_F(Zmat, NamesAreTheFirstEightCharacters) {
  const int k = var("LongName", 3.0);
  double v = 0.0;
  std::int32_t izf = 0, izv = 0, izr = 0;
  int iscan = 0;
  // The sign comes off before the name is cut, so LongNameX is compared as LongName. Cutting first
  // would count the minus as one of the eight characters and miss the variable.
  MATCHZV(FixedStr<80>("-LongNameX").view(), v, izf, izv, izr, iscan);
  EXPECT_EQ(v, -3.0);
  EXPECT_EQ(izv, -k);
}

// ---------------------------------------------------------------------------
// Atom lines

TEST_F(Zmat, WaterFromAZmatrix) {
  // With iunit 1 lengths are in angstrom and angles in degrees, so 0.96 becomes about 1.814 bohr.
  kw64.iunit = 1;
  zmat({"O", "H1 O 0.96", "H2 O 0.96 H1 104.5"});
  NEOGEO(1);
  ASSERT_EQ(molsize.natom, 3);
  const double r = 0.96 / kBohr, t = 104.5 * kPi / 180.0;
  expect_xyz(1, 0.0, 0.0, 0.0);
  expect_xyz(2, 0.0, 0.0, r);
  // The first atom sits at the origin, the second on the z axis and the third in the xz plane. An
  // angle of 104.5 degrees is wider than a right angle, so z is negative: about (1.756, 0,
  // -0.454).
  expect_xyz(3, r * std::sin(t), 0.0, r * std::cos(t));
  EXPECT_EQ(atomtab.iatno(1), 8);
  EXPECT_EQ(atomtab.iatno(3), 1);
  EXPECT_EQ(atlabel.atlab(2).view(), "H1  ");
  // References written as labels are stored as atom numbers, O as 1 and H1 as 2. The third atom
  // has no torsion, so its third reference stays 0.
  EXPECT_EQ(zmatdef.iz(3, 1), 1);
  EXPECT_EQ(zmatdef.iz(3, 2), 2);
  EXPECT_EQ(zmatdef.iz(3, 3), 0);
  // Without an orientation code the entries are z, x, y, which leaves the built axes where they
  // are; the row zx of the next test gives the same entries.
  EXPECT_EQ(zmatdef.iorient(1), 3);
  EXPECT_EQ(zmatdef.iorient(2), 1);
  EXPECT_EQ(zmatdef.iorient(3), 2);
}

TEST_F(Zmat, OrientationCodeMovesTheAxes) {
  // The built z column goes to the axis of the first entry, x to the second,
  // y to the third.
  struct Row {
    const char* code;
    int col[3];     // built column (1 x, 2 y, 3 z) that lands on x, y, z
    double sgn[3];
    int io[3];
  };
  // With y-x the entries are 2, -1, -3: built z lands on y, built x on -x and built y on -z. The
  // atom (0.1, 0.2, 0.3) therefore ends at (-0.1, 0.3, -0.2).
  const Row rows[] = {
      {"xyz", {3, 1, 2}, {1, 1, 1}, {1, 2, 3}},
      {"-zx", {1, 2, 3}, {1, -1, -1}, {-3, 1, -2}},
      {"zx", {1, 2, 3}, {1, 1, 1}, {3, 1, 2}},
      {"y-x", {1, 3, 2}, {-1, 1, -1}, {2, -1, -3}},
  };
  for (const Row& r : rows) {
    zmat({"C 0.1 0.2 0.3", "N 1.0 2.0 3.0", "O -1.5 0.5 2.5"}, std::string("&zmat orient ") + r.code);
    NEOGEO(1);
    // The fixture has lengths in bohr, so the factor is 1 and the reorientation only copies and
    // negates. That is why the coordinates can be compared without a tolerance.
    const double built[3][3] = {{0.1, 0.2, 0.3}, {1.0, 2.0, 3.0}, {-1.5, 0.5, 2.5}};
    for (int i = 1; i <= 3; ++i)
      for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(atomtab.xyz(i, c), r.sgn[c - 1] * built[i - 1][r.col[c - 1] - 1])
            << r.code << " atom " << i << " axis " << c;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(zmatdef.iorient(k), r.io[k - 1]) << r.code;
  }
}

TEST_F(Zmat, SectionLineErrors) {
  struct Row {
    const char* head;
    Lines message;
  };
  // The number in the message is the count of words on the section line: 2, 4 and 3. A line with
  // an orientation needs exactly three words, so both a missing code and a code split by a blank
  // are refused, while an unknown keyword has its own message with one blank less.
  const Row rows[] = {
      {"&zmat orient", {" invalid &zmat  line    2"}},
      {"&zmat orient x y", {" invalid &zmat  line    4"}},
      {"&zmat turn xy", {" invalid &zmat line    3"}},
  };
  for (const Row& r : rows) {
    zmat({"H 0 0 0"}, r.head);
    EXPECT_EQ(fatal([] { NEOGEO(1); }), r.message) << r.head;
  }
  zmat({"H 0 0 0"}, "&zmat orient xx");
  Lines want = {" invalid orientation code on zmat line ", " xx"};
  want.insert(want.end(), kOrientHelp.begin(), kOrientHelp.end());
  EXPECT_EQ(fatal([] { NEOGEO(1); }), want);

  // Two near-identical messages are told apart here: the first means that the file has no &zmat
  // section, the second that the section was found but had no atom lines.
  input("&gen\n&\n&zvar\nR1 1.0\n&\n");
  EXPECT_EQ(fatal([] { NEOGEO(1); }), Lines{" no geometry input! "});
  zmat({});
  EXPECT_EQ(fatal([] { NEOGEO(1); }), Lines{" no geometry was input! "});
}

TEST_F(Zmat, SignedVariablesByCoordinate) {
  const int r1 = var("R1", -1.5);
  const int a1 = var("A1", 1.5);
  const int t1 = var("T1", 1.0);
  zmat({"C1", "C2 C1 -R1", "C3 C2 R1 C1 -A1", "C4 C3 -R1 C2 A1 C1 -T1"});
  NEOGEO(1);
  // Distances and bond angles are stored without their sign, and the variable reference is then
  // positive too. R1 is -1.5, so both -R1 for atom 2 and R1 for atom 3 end as 1.5 with izv equal
  // to r1.
  EXPECT_EQ(zvalue.r(2), 1.5);
  EXPECT_EQ(zmatdef.izv(2, 1), r1);
  EXPECT_EQ(zvalue.r(3), 1.5);
  EXPECT_EQ(zmatdef.izv(3, 1), r1);
  EXPECT_EQ(zvalue.theta(3), 1.5);
  EXPECT_EQ(zmatdef.izv(3, 2), a1);
  EXPECT_EQ(zvalue.r(4), 1.5);
  EXPECT_EQ(zmatdef.izv(4, 1), r1);
  // A torsion keeps its sign, since turning one way or the other gives different geometries. Here
  // -T1 stays -1.0 and its reference stays -t1.
  EXPECT_EQ(zvalue.phi(4), -1.0);
  EXPECT_EQ(zmatdef.izv(4, 3), -t1);
  EXPECT_EQ(zvarnam.zvuse(r1), 3);
}

TEST_F(Zmat, TorsionsBuildCisAndTrans) {
  // Unit bonds and right angles: atom 4 lies over atom 1 (cis) or opposite.
  const char* lines3[] = {"C1", "C2 C1 1.0", "C3 C2 1.0 C1 1.5707963267948966"};
  struct Row {
    const char* torsion;
    double z4;
  };
  // The bond from atom 2 to atom 3 runs along x at height z = 1. Torsion 0 puts atom 4 one unit
  // below it, level with atom 1, and torsion pi puts it one unit above, at z = 2.
  for (const Row r : {Row{"0.0", 0.0}, Row{"3.141592653589793", 2.0}}) {
    zmat({lines3[0], lines3[1], lines3[2], std::string("C4 C3 1.0 C2 1.5707963267948966 C1 ") + r.torsion});
    NEOGEO(1);
    expect_xyz(1, 0.0, 0.0, 0.0);
    expect_xyz(2, 0.0, 0.0, 1.0);
    expect_xyz(3, 1.0, 0.0, 1.0);
    expect_xyz(4, 1.0, 0.0, r.z4);
  }
}

TEST_F(Zmat, UnitFactors) {
  struct Row {
    int iunit;
    const char* angle;
    double r, theta;
  };
  // The setting selects both factors: 1 is angstrom and degrees, 2 bohr and degrees, 3 angstrom
  // and radians, 0 bohr and radians. A value outside these, here 7, acts like 0.
  const Row rows[] = {
      {1, "90.0", 1.0 / kBohr, kPi / 2.0},
      {2, "90.0", 1.0, kPi / 2.0},
      {3, "1.5", 1.0 / kBohr, 1.5},
      {0, "1.5", 1.0, 1.5},
      {7, "1.5", 1.0, 1.5},
  };
  for (const Row& r : rows) {
    kw64.iunit = r.iunit;
    // The lines mix references by label and by number. The last one has four words and is
    // therefore Cartesian, which puts both kinds of row under each unit setting.
    zmat({"H", "H H 1.0", std::string("O 1 1.0 2 ") + r.angle, "He 2.0 -4.0 0.5"});
    NEOGEO(1);
    EXPECT_DOUBLE_EQ(zvalue.r(2), r.r) << r.iunit;
    EXPECT_DOUBLE_EQ(zvalue.theta(3), r.theta) << r.iunit;
    // A Cartesian atom keeps x, y and z in r, theta and phi. All three must take the length
    // factor; with iunit 1 an angle factor on theta would turn y = -4.0 into a wrong position.
    const double f = r.r;  // the length factor
    EXPECT_EQ(zvalue.r(4), 2.0 * f) << r.iunit;
    EXPECT_EQ(zvalue.theta(4), -4.0 * f) << r.iunit;
    EXPECT_EQ(zvalue.phi(4), 0.5 * f) << r.iunit;
  }
}

TEST_F(Zmat, FourWordLinesAreCartesian) {
  zmat({"C1 0.0 0.0 0.0", "O2 0.0 0.0 2.25#", "H3 1.5 -0.5 0.25*", "H4 C1 2.0 O2 1.9 H3 2.0"});
  NEOGEO(1);
  for (int i = 1; i <= 3; ++i) {
    // Type 2 marks a Cartesian row, and column 0 of izf repeats the type. The columns from 1 on
    // hold the frozen flags of the three coordinates.
    EXPECT_EQ(zmatdef.iztyp(i), 2) << i;
    EXPECT_EQ(zmatdef.izf(i, 0), 2) << i;
  }
  EXPECT_EQ(zmatdef.iztyp(4), 0);
  expect_xyz(2, 0.0, 0.0, 2.25);
  expect_xyz(3, 1.5, -0.5, 0.25);
  // A marker applies to the one number it follows: # on the z of atom 2 freezes only that entry,
  // and * on the z of atom 3 constrains only that one.
  EXPECT_EQ(zmatdef.izf(2, 3), 1);
  EXPECT_EQ(zmatdef.izr(3, 3), 1);
  EXPECT_EQ(zmatdef.iz(2, 1), 0);
  // The value -1 is set over the complete table and not just for the atoms read, so the last row,
  // 200, has it as well.
  EXPECT_EQ(zmatdef.izopt(2, 1), -1);
  EXPECT_EQ(zmatdef.izopt(200, 3), -1);
}

TEST_F(Zmat, ZmatrixRowAfterCartesianAtoms) {
  // Atom 2 may be a Z-matrix row after a Cartesian atom 1; extra words of
  // atom 1 are ignored.
  zmat({"N 0.0 0.0 0.0 extra", "N N 2.0"});
  NEOGEO(1);
  // Five words do not make a Cartesian line, so this first atom counts as a Z-matrix row of type 0
  // and is placed at the origin. The same atom with exactly four words, further down, gets type 2.
  EXPECT_EQ(zmatdef.iztyp(1), 0);
  expect_xyz(2, 0.0, 0.0, 2.0);
  zmat({"N 1.0 1.0 1.0", "N N 2.0"});
  NEOGEO(1);
  EXPECT_EQ(zmatdef.iztyp(1), 2);
  EXPECT_EQ(zmatdef.iz(2, 1), 1);
  EXPECT_EQ(zvalue.r(2), 2.0);
}

TEST_F(Zmat, AtomLineErrors) {
  struct Row {
    Lines atoms;
    Lines message;
  };
  // A Z-matrix line needs 3 words for atom 2, 5 for atom 3 and 7 from atom 4 on. An eighth word
  // selects the second-angle form and must be 1 or -1, so 2 and 0 are both refused. Atom 3 fails
  // as a Z-matrix row when either atom 1 or atom 2 is Cartesian.
  const Row rows[] = {
      {{"H", "H H"}, {" incomplete Z-matrix coordinates for atom   2"}},
      {{"H", "H H 1.0", "H H 1.0"}, {" incomplete Z-matrix coordinates for atom   3"}},
      {{"H", "H 1 1.0", "H 1 1.0 2 1.5", "H 1 1.0 2 1.5 3"}, {" incomplete Z-matrix coordinates for atom   4"}},
      {{"H 0 0 0", "H 1 1.0", "H 1 1.0 2 1.5"},
       {" bad Z-matrix coordinates for atom   3", " if either of first two atoms is cartesian,",
        " then third atom must be cartesian as well."}},
      {{"H", "H 0 0 1", "H 1 1.0 2 1.5"},
       {" bad Z-matrix coordinates for atom   3", " if either of first two atoms is cartesian,",
        " then third atom must be cartesian as well."}},
      {{"H", "H 1 1.0", "H 1 1.0 2 1.5", "H 1 1.0 2 1.5 3 1.5 2"},
       {" bad Z-matrix coordinates for atom   4", " eighth item must be either 1 or -1"}},
      {{"H", "H 1 1.0", "H 1 1.0 2 1.5", "H 1 1.0 2 1.5 3 1.5 0"},
       {" bad Z-matrix coordinates for atom   4", " eighth item must be either 1 or -1"}},
  };
  for (const Row& r : rows) {
    zmat(r.atoms);
    EXPECT_EQ(fatal([] { NEOGEO(1); }), r.message) << r.message[0];
  }
}

TEST_F(Zmat, SecondAngleRowsAndIntopt) {
  struct Row {
    const char* side;
    int intopt0, intopt;
  };
  // A row with side 1 changes intopt from 2 to 1. Side -1 leaves 2 alone, and a setting of 3
  // survives side 1 as well.
  const Row rows[] = {{"1", 2, 1}, {"-1", 2, 2}, {"1", 3, 3}};
  for (const Row& r : rows) {
    optset.intopt = r.intopt0;
    // The eighth word is the side, 1 or -1, and makes the last value a second bond angle and not a
    // torsion. A ninth word is read past without an error.
    zmat({"C", "H1 C 2.0", "H2 C 2.0 H1 1.9", std::string("H3 C 2.0 H1 1.9 H2 1.9 ") + r.side + " ignored"});
    NEOGEO(1);
    const int side = std::stoi(r.side);
    EXPECT_EQ(zmatdef.iztyp(4), side);
    EXPECT_EQ(zmatdef.izf(4, 0), side);
    EXPECT_EQ(optset.intopt, r.intopt) << r.side << " " << r.intopt0;
  }
}

TEST_F(Zmat, AtomLimit) {
  Lines atoms;
  // Each atom has its own number as x, so the check of atom 200 also shows that no line was
  // skipped or read twice.
  for (int i = 1; i <= 200; ++i) atoms.push_back("H " + std::to_string(i) + ".0 0.0 0.0");
  zmat(atoms);
  NEOGEO(1);
  EXPECT_EQ(molsize.natom, 200);
  expect_xyz(200, 200.0, 0.0, 0.0);
  atoms.push_back("H 201.0 0.0 0.0");
  zmat(atoms);
  // This one message covers both causes. Exactly 200 atoms are still accepted, so the reader has
  // to look at the line after the last allowed atom before it gives up.
  const Lines too_many = {" too many atoms, or end of &zmat not found", " atom limit for this copy of Torvex is  200"};
  EXPECT_EQ(fatal([] { NEOGEO(1); }), too_many);
  // A section without its end line runs into the end of the file.
  input("&zmat\nH 0 0 0\nH 0 0 1\n");
  EXPECT_EQ(fatal([] { NEOGEO(1); }), too_many);
}

TEST_F(Zmat, SectionOfGeometries2And3) {
  // The z of the second atom names the section it came from: 1.0 for &zmat, 2.0 for &zmat2 and 3.0
  // for &zmat3.
  input("&zmat\nH 0 0 0\nH 0 0 1\n&\n&zmat2\nH 0 0 0\nH 0 0 2\n&\n&zmat3\nH 0 0 0\nH 0 0 3\n&\n");
  struct Row {
    int igeo, zmat2, zmat3;
    double z;
  };
  // Geometries 2 and 3 read their own section only if its count in sectcnt is set. With a count of
  // 0 they fall back to &zmat even though the section stands in the file, hence z = 1.0 in the
  // last two rows.
  const Row rows[] = {{1, 1, 1, 1.0}, {2, 1, 1, 2.0}, {3, 1, 1, 3.0}, {2, 0, 1, 1.0}, {3, 1, 0, 1.0}};
  for (const Row& r : rows) {
    sectcnt.isect(sect::zmat2) = r.zmat2;
    sectcnt.isect(sect::zmat3) = r.zmat3;
    NEOGEO(r.igeo);
    EXPECT_EQ(atomtab.xyz(2, 3), r.z) << r.igeo << " " << r.zmat2 << r.zmat3;
  }
}

TEST_F(Zmat, ReaderResetsItsTables) {
  // The stale entries lie far past the single atom that is read, so a reset that stopped at the
  // new atom count would leave them behind.
  linflag.ilinz = 5;
  zmatdef.izv(7, 2) = 3;
  zmatdef.iz(150, 1) = 4;
  zvalue.phi(150) = 1.0;
  zmat({"H 0 0 0"});
  NEOGEO(1);
  EXPECT_EQ(linflag.ilinz, 0);
  EXPECT_EQ(zmatdef.izv(7, 2), 0);
  EXPECT_EQ(zmatdef.iz(150, 1), 0);
  EXPECT_EQ(zvalue.phi(150), 0.0);
  EXPECT_EQ(zmatdef.izopt(150, 2), -1);
}

TEST_F(Zmat, AtomCentresAtDebugLevel2) {
  kwopts.ip(70) = 2;
  zmat({"H 0 0 0", "H 0 0 1.5"});
  NEOGEO(1);
  EXPECT_EQ(dir_.lines(), (Lines{"...atcen:", "   1   0.0000000   0.0000000   0.0000000",
                                 "   2   0.0000000   0.0000000   1.5000000"}));
}

// ---------------------------------------------------------------------------
// Flags of shared variables

TEST_F(Zmat, SharedVariableFlagsAreTheOrOfAllUses) {
  const int r = var("R", 2.0);
  const int a = var("A", 1.9);
  const int q = var("Q", 1.0, 0, 1);  // constrained, not used
  molsize.natom = 4;
  // R used by atoms 2, 3 and 4; only the last use is frozen. A used by atoms
  // 3 (constrained) and 4 (as -A).
  zmatdef.izv(2, 1) = r;
  zmatdef.izv(3, 1) = r;
  zmatdef.izv(4, 1) = r;
  // Only the last use carries the flag, so FIXFLAGS must first collect over all uses and then
  // write back. A single forward pass would leave atoms 2 and 3 free.
  zmatdef.izf(4, 1) = 1;
  zmatdef.izv(3, 2) = a;
  zmatdef.izr(3, 2) = 1;
  // The reference is negative here, so the variable has to be found by its absolute value; the
  // constraint set at atom 3 then reaches this torsion too.
  zmatdef.izv(4, 3) = -a;
  FIXFLAGS();
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(zmatdef.izf(i, 1), 1) << i;
    EXPECT_EQ(zmatdef.izr(i, 1), 0) << i;
  }
  EXPECT_EQ(zvval.izvfrz(r), 1);
  EXPECT_EQ(zvval.izvcon(r), 0);
  EXPECT_EQ(zmatdef.izr(4, 3), 1);
  EXPECT_EQ(zmatdef.izf(4, 3), 0);
  EXPECT_EQ(zvval.izvcon(a), 1);
  // No atom uses this variable, so nothing is collected for it, and the flag it got in &zvar must
  // not be cleared.
  EXPECT_EQ(zvval.izvcon(q), 1);
  EXPECT_EQ(zvval.izvfrz(q), 0);
  EXPECT_EQ(zmatdef.izf(2, 2), 0);  // numbers are untouched
}

TEST_F(Zmat, MarkedUseFreezesEveryUseThroughTheReader) {
  const int r = var("R", 2.0);
  // The marker stands on the last line only. That atoms 2 and 3 are frozen as well shows that the
  // reader evens out the flags after the last atom line.
  zmat({"C", "H1 C R", "H2 C R H1 1.9", "H3 C R# H1 1.9 H2 2.0"});
  NEOGEO(1);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(zmatdef.izf(i, 1), 1) << i;
  EXPECT_EQ(zvval.izvfrz(r), 1);
  EXPECT_EQ(zmatdef.izf(3, 2), 0);
}

// ---------------------------------------------------------------------------
// Labels

TEST_F(Zmat, UniqueLabelsAreKept) {
  const char* labels[] = {"O", "H1", "H2"};
  molsize.natom = 3;
  for (int i = 1; i <= 3; ++i) atlabel.atlab(i) = labels[i - 1];
  // The labels go to atlab0 as read before any renaming, so the copy is filled even when no label
  // changes.
  ALABEL();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(atlabel.atlab(i), labels[i - 1]);
    EXPECT_EQ(atlabel.atlab0(i), labels[i - 1]);
  }
  EXPECT_TRUE(dir_.lines().empty());
}

TEST_F(Zmat, RepeatedLabelsAreRenamed) {
  const char* labels[] = {"O", "H", "H", "Du", "Cl"};
  const int z[] = {8, 1, 1, 0, 17};
  molsize.natom = 5;
  for (int i = 1; i <= 5; ++i) {
    atlabel.atlab(i) = labels[i - 1];
    atomtab.iatno(i) = z[i - 1];
  }
  ALABEL();
  // One repeated label is enough to rename every atom, O and Cl included. The new label is the
  // element symbol for the atomic number plus the atom number; atomic number 0 gives X, so Du at
  // place 4 becomes X4.
  const char* renamed[] = {"O1", "H2", "H3", "X4", "Cl5"};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(atlabel.atlab(i), renamed[i - 1]) << i;
    EXPECT_EQ(atlabel.atlab0(i), labels[i - 1]) << i;
  }
  EXPECT_EQ(dir_.lines(), (Lines{" input atom labels were not unique", " original atom labels:",
                                 " O    H    H    Du   Cl  ", " new atom labels:", " O1   H2   H3   X4   Cl5 ",
                                 ""}));
  // The log stays empty because the new labels are distinct. It receives text only when cutting
  // makes them clash again, as in the next test.
  EXPECT_TRUE(dir_.lines("log.txt").empty());
}

TEST_F(Zmat, LabelsCutToFourCharactersWarn) {
  // 100 chlorine atoms: atoms 10 and 100 both become Cl10; 16 atoms give
  // two label lines.
  molsize.natom = 100;
  for (int i = 1; i <= 100; ++i) {
    atlabel.atlab(i) = "Cl";
    atomtab.iatno(i) = 17;
  }
  ALABEL();
  EXPECT_EQ(atlabel.atlab(9), "Cl9");
  EXPECT_EQ(atlabel.atlab(10), "Cl10");
  EXPECT_EQ(atlabel.atlab(99), "Cl99");
  // Cl100 has five characters and the label holds four, so the last digit is lost and the label
  // equals that of atom 10.
  EXPECT_EQ(atlabel.atlab(100), "Cl10");
  const Lines out = dir_.lines();
  // The range that starts two before the end needs at least two lines, so a shorter output has to
  // stop the test here.
  ASSERT_GE(out.size(), 2u);
  const Lines warning = {" WARNING: atom labels are not unique; refer to these atoms by number:", "  10 100"};
  EXPECT_EQ(Lines(out.end() - 2, out.end()), warning);
  EXPECT_EQ(out[out.size() - 3], "");
  EXPECT_EQ(dir_.lines("log.txt"), warning);
  // Two headers, 7 lines of labels (15 to a line), a header, 7 lines, the
  // empty line and the warning.
  ASSERT_EQ(out.size(), 2u + 7u + 1u + 7u + 1u + 2u);
  EXPECT_EQ(out[2], " Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl   Cl  ");
  EXPECT_EQ(out[9], " new atom labels:");
  EXPECT_EQ(out[10], " Cl1  Cl2  Cl3  Cl4  Cl5  Cl6  Cl7  Cl8  Cl9  Cl10 Cl11 Cl12 Cl13 Cl14 Cl15");
  EXPECT_EQ(out[16], " Cl91 Cl92 Cl93 Cl94 Cl95 Cl96 Cl97 Cl98 Cl99 Cl10");
}

TEST_F(Zmat, PkaSiteLabelsKeepTheirForm) {
  const char* labels[] = {"O1pk", "H", "H", "H_pk", "Hpk", "Opkx"};
  const int z[] = {8, 1, 1, 1, 1, 8};
  molsize.natom = 6;
  for (int pka : {0, 1}) {
    pkaflg.itypk = pka;
    for (int i = 1; i <= 6; ++i) {
      atlabel.atlab(i) = labels[i - 1];
      atomtab.iatno(i) = z[i - 1];
    }
    ALABEL();
    // In a pKa job a label that ends in pk is kept, while the others are renamed. Opkx has pk in
    // the middle and becomes O6, and outside a pKa job the same suffix protects nothing.
    const char* want_pka[] = {"O1pk", "H2", "H3", "H_pk", "Hpk", "O6"};
    const char* want_plain[] = {"O1", "H2", "H3", "H4", "H5", "O6"};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(atlabel.atlab(i), (pka ? want_pka : want_plain)[i - 1]) << pka << i;
  }
  // Removing a proton alone also marks a pKa job.
  pkaflg.itypk = 0;
  pkaflg.ipkanohp = 1;
  // ALABEL has overwritten the labels, so they are set again. The atomic numbers are only read and
  // still hold from the loop.
  for (int i = 1; i <= 6; ++i) atlabel.atlab(i) = labels[i - 1];
  ALABEL();
  EXPECT_EQ(atlabel.atlab(4), "H_pk");
}

// ---------------------------------------------------------------------------
// Table reset and vector routines

TEST_F(Zmat, IzzmatResetsTheTables) {
  zmatdef.nzvar = 4;
  zmatdef.iztyp(200) = 2;
  zmatdef.izf(200, 0) = 2;
  zmatdef.izf(200, 1) = 1;
  zmatdef.iz(5, 3) = 2;
  zmatdef.izv(5, 3) = -2;
  zmatdef.izr(5, 3) = 1;
  zmatdef.izopt(5, 3) = 9;
  for (int k = 1; k <= 6; ++k) zmatdef.izaux(k) = 7;
  zmatdef.izaux(1200) = 7;
  // The count nopt limits how much of izaux is cleared: with 5 the entries 1 to 5 become 0 and
  // entry 6 keeps its 7. The later call with 5000 has to stop at the end of the table.
  optcnt.nopt = 5;
  IZZMAT();
  EXPECT_EQ(zmatdef.nzvar, 0);
  EXPECT_EQ(zmatdef.iztyp(200), 0);
  EXPECT_EQ(zmatdef.izf(200, 0), 0);
  EXPECT_EQ(zmatdef.izf(200, 1), 1);  // frozen flags stay
  EXPECT_EQ(zmatdef.iz(5, 3), 0);
  EXPECT_EQ(zmatdef.izv(5, 3), 0);
  EXPECT_EQ(zmatdef.izr(5, 3), 0);
  EXPECT_EQ(zmatdef.izopt(5, 3), -1);
  EXPECT_EQ(zmatdef.izopt(1, 1), -1);
  EXPECT_EQ(zmatdef.izaux(5), 0);
  EXPECT_EQ(zmatdef.izaux(6), 7);
  optcnt.nopt = 5000;  // more than the table holds
  IZZMAT();
  EXPECT_EQ(zmatdef.izaux(1200), 0);
}

TEST(VectorRoutines, SchmidtRemovesTheReferenceComponent) {
  // Three vectors of two elements with stride 3: vector k is (v(k), v(k+3)).
  double v[6] = {1.0, 2.0, -1.0, 0.0, 5.0, 7.0};
  // The arguments are the element count, the stride, the array, the reference and the first and
  // last vector to change. The reference is (1, 0), so (2, 5) becomes (0, 5) and (-1, 7) becomes
  // (0, 7).
  SCHMIDTT(2, 3, v, 1, 2, 3);
  const double want[6] = {1.0, 0.0, 0.0, 0.0, 5.0, 7.0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k], want[k]) << k;
  // A non-unit reference: each vector loses (v . r) r.
  double w[4] = {0.6, 0.8, 1.0, 2.0};  // r = (0.6, 0.8), x = (1, 2), stride 1, n 2
  SCHMIDTT(2, 1, w, 1, 3, 3);
  // The product is 2.2, which turns (1, 2) into (-0.32, 0.24). Since 0.36 + 0.64 is 1, the result
  // is perpendicular to r up to rounding.
  const double d = 0.6 * 1.0 + 0.8 * 2.0;
  EXPECT_DOUBLE_EQ(w[2], 1.0 - d * 0.6);
  EXPECT_DOUBLE_EQ(w[3], 2.0 - d * 0.8);
  EXPECT_NEAR(w[2] * 0.6 + w[3] * 0.8, 0.0, 1e-15);
}

TEST(VectorRoutines, NormaltScalesOrZeroes) {
  // With stride 2 the vector is (v[0], v[2]) = (3, 4), of length 5. The nines lie between its
  // elements and must not change.
  double v[4] = {3.0, 9.0, 4.0, 9.0};
  int ierr = -1;
  NORMALT(2, 2, v, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v[0], 0.6);
  EXPECT_EQ(v[2], 0.8);
  EXPECT_EQ(v[1], 9.0);
  // The threshold is 1e-12 in single precision: 9.999999960041972e-13.
  double at[2] = {9.999999960041972e-13, 0.0};
  NORMALT(2, 1, at, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(at[0], 0.0);
  double above[2] = {1e-12, 0.0};
  NORMALT(2, 1, above, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(above[0], 1.0);
}

TEST_F(Zmat, ScanCoordinatesAreConvertedOnce) {
  kw64.iunit = 1;
  const int r = var("R", 1.0);
  const int a = var("A", 90.0);
  const int x = var("X", 0.5);
  const int rows[] = {r, a, x};
  zvarval.nscan = 3;
  for (int m = 1; m <= 3; ++m) {
    zvarval.iscan3(m) = rows[m - 1];
    zvarval.iscan1(m) = 2;
    zvarval.scanv(m, 1) = 1.0;
    zvarval.scanv(m, 2) = 2.0;
    zvarval.scanx(m) = 0.5;
  }
  // R is used by two atoms, so its scan would be divided by bohr twice if each use converted it. X
  // stands for a Cartesian coordinate and therefore counts as a length.
  zmat({"C", "H1 C R", "H2 C R H1 A", "He X 0.0 0.0"});
  NEOGEO(1);
  const double flen = 1.0 / kBohr, fang = kPi / 180.0;
  // The kind is 1 for a length and 2 for an angle, recorded at the first use. The step is scaled
  // by the same factor as the points, or the two would no longer fit together.
  const int kind[] = {1, 2, 1};
  const double f[] = {flen, fang, flen};
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(zvarval.iscan5(m), kind[m - 1]) << m;
    EXPECT_DOUBLE_EQ(zvarval.scanv(m, 2), 2.0 * f[m - 1]) << m;
    EXPECT_DOUBLE_EQ(zvarval.scanx(m), 0.5 * f[m - 1]) << m;
  }
  EXPECT_DOUBLE_EQ(zvalue.r(3), flen);
  EXPECT_DOUBLE_EQ(zvalue.theta(3), kPi / 2.0);
  EXPECT_DOUBLE_EQ(zvalue.r(4), 0.5 * flen);
}

TEST_F(Zmat, DebugTablesAtLevel3) {
  kwopts.ip(70) = 3;
  var("R", 1.5);
  zmat({"C 0 0 0", "H C R#"});
  NEOGEO(1);
  // Three rows for the Cartesian atom, one for the distance of atom 2; the
  // reader's table has the value column, the final one the references only.
  const Lines out = dir_.lines();
  // The lines are the variable match, the newzmat line, a header, 3 + 1 rows, the centres with
  // their title, one line that is not compared, a second header and again 3 + 1 rows.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], "matchzv: R        ->    1    1.50000   1   0   1   0");
  EXPECT_EQ(out[1], " newzmat     2    1");
  EXPECT_EQ(out[2], " atom  type atom1 atom2 atom3     val     izf   izv   izr");
  EXPECT_EQ(out[6], "    2     0     1     0     0   1.50000     1     1     0");
  EXPECT_EQ(out[7], "...atcen:");
  EXPECT_EQ(out[11], " atom  type atom1 atom2 atom3   izf   izv   izr");
  EXPECT_EQ(out[12], "    1     2     0     0     0     0     0     0");
  EXPECT_EQ(out[15], "    2     0     1     0     0     1     1     0");
}

}  // namespace
