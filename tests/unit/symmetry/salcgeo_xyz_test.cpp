// The molecule file symtry.xyz: the equivalence types (which settings split
// a type, the point-charge tolerance, the partner types of a path search,
// dummy atoms), the exact file of a pass with every kind of centre, the
// fields of large coordinates, the echo on the output file, the unit
// routines, and the fatal ends of the opener, the writer and the reader.
#include "main/symmetry/salcgeo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

// The helpers write straight into the shared global blocks (atomtab, atprop, pchg, geo23) that
// GETATIND and SALCGEO read, so a test is a matter of filling the blocks, calling the routine and
// looking at its tables or at the file. Indices of atoms, charges and coordinates start at 1, as
// in the blocks.
class XyzTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    salc_testing::start_exchange(dir_);
  }
  // Atom i: element z at (x, y, z) bohr, all four flags set, the same
  // basis, radii, mass and "fun" entry for every atom of an element.
  void atom(int i, int iatno, double x = 0.0, double y = 0.0, double z = 0.0) {
    salc_testing::add_atom(i, iatno, x, y, z);
    // The values depend on the element number alone, so two atoms of one element agree exactly and
    // different elements differ. Carbon gets 7.5, 8.5, 6.5 and a mass of 12.0.
    atprop.vdw(i) = 1.5 + iatno;
    atprop.vdw2(i) = 2.5 + iatno;
    atprop.cov(i) = 0.5 + iatno;
    atprop.atmass(i) = 2.0 * iatno;
    atlabel.atnam(i) = "b3";
  }
  // A dummy atom: no flag set.
  void dummy(int i, int iatno, double x = 0.0, double y = 0.0, double z = 0.0) {
    atom(i, iatno, x, y, z);
    // This has to follow atom(), which sets the four flags that are cleared here.
    atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 0;
  }
  void charge(int j, double q, double x = 0.0, double y = 0.0, double z = 0.0) {
    // The count only grows, so charges may be set in any order. A test that wants fewer charges
    // must lower npch itself.
    pchg.npch = std::max(pchg.npch, j);
    pchg.pcq(j) = q;
    pchg.pcxyz(j, 1) = x;
    pchg.pcxyz(j, 2) = y;
    pchg.pcxyz(j, 3) = z;
  }
  // Rows of atoms are atom numbers and its columns 1 to 3 are the geometries; charges has a single
  // type per point charge.
  struct Types {
    AtomTypes atoms{};
    ChargeTypes charges{};
  };
  std::unique_ptr<Types> types(int mode) {
    auto t = std::make_unique<Types>();
    // The filler -99 is no valid type, so an entry that GETATIND fails to write shows up in the
    // comparisons instead of passing for a zero.
    std::fill(t->atoms.begin(), t->atoms.end(), -99);
    std::fill(t->charges.begin(), t->charges.end(), -99);
    GETATIND(mode, t->atoms, t->charges);
    return t;
  }
  // Only the rows of the current atoms are taken. The rows beyond natom are checked separately in
  // TablesAreClearedBeyondTheCurrentCounts.
  std::vector<int> column(const Types& t, int c) {
    std::vector<int> v;
    for (int i = 1; i <= molsize.natom; ++i) v.push_back(t.atoms(i, c));
    return v;
  }
  std::vector<int> charges(const Types& t) {
    std::vector<int> v;
    for (int j = 1; j <= pchg.npch; ++j) v.push_back(t.charges(j));
    return v;
  }
  Lines file() { return dir_.lines("symtry.xyz"); }
};

// ---------------------------------------------------------------------------
// GETATIND

struct SplitCase {
  const char* what;
  // The change edits the global blocks directly and so must run after the atoms are in place;
  // atom(2, 6) would overwrite most of these settings.
  std::function<void()> change;  // applied to atom 2
  bool splits_in_mode_1;
  // This expectation serves mode 2 as well, since the loop uses splits_in_mode_1 for mode 1 alone.
  bool splits_in_mode_0;
};

TEST_F(XyzTest, ModeOneSplitsOnEveryPerAtomSetting) {
  // Each case alters one setting of atom 2, so a wrong result points to one comparison. The radius
  // case shows that radii are compared exactly: 7.5 and 7.5 + 1e-12 are distinct doubles and must
  // give two types.
  const SplitCase cases[] = {
      {"identical atoms", [] {}, false, false},
      {"basis name", [] { atbasnm.bname(2) = "cc-pVTZ"; }, true, false},
      {"basis flag", [] { atomtab.iatbas(2) = 0; }, true, false},
      {"grid flag", [] { atomtab.iatgrd(2) = 0; }, true, false},
      {"dealiasing flag", [] { atomtab.iatdaf(2) = 0; }, true, false},
      {"counterpoise atom (no nucleus)", [] { atomtab.iatnuc(2) = 0; }, true, false},
      {"van der Waals radius", [] { atprop.vdw(2) += 1e-12; }, true, false},
      {"second van der Waals radius", [] { atprop.vdw2(2) = 0.0; }, true, false},
      {"covalent radius", [] { atprop.cov(2) *= 1.5; }, true, false},
      {"mass", [] { atprop.atmass(2) = 13.003355; }, true, false},
      {"fun entry", [] { atlabel.atnam(2) = "b4"; }, true, false},
      {"element", [] { atomtab.iatno(2) = 7; }, true, true},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one test body and the same global blocks, so the fixture is set up again by
    // hand to keep one case's change out of the next.
    SetUp();
    atom(1, 6);
    atom(2, 6);
    atom(3, 1);
    c.change();
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(mode);
      const bool splits = mode == 1 ? c.splits_in_mode_1 : c.splits_in_mode_0;
      const auto t = types(mode);
      // The hydrogen at the end shows that numbering goes on correctly after the pair: it is type
      // 3 if the carbons split and type 2 if they share type 1.
      EXPECT_EQ(column(*t, 1), splits ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 1, 2}));
      // Without path geometries the partner columns stay empty.
      EXPECT_EQ(column(*t, 2), (std::vector<int>{0, 0, 0}));
      EXPECT_EQ(column(*t, 3), (std::vector<int>{0, 0, 0}));
    }
  }
}

TEST_F(XyzTest, AnAtomJoinsTheFirstTypeOfItsKind) {
  atom(1, 6);
  atom(2, 1);
  atom(3, 6);
  atom(4, 1);
  atom(5, 8);
  atom(6, 1);
  // Types are numbered by first appearance: carbon 1, hydrogen 2, oxygen 3. Atom 3 goes back to
  // type 1 although type 2 was made in between.
  EXPECT_EQ(column(*types(1), 1), (std::vector<int>{1, 2, 1, 2, 3, 2}));
}

TEST_F(XyzTest, PathGeometriesTakeConsecutiveTypesPerNewKind) {
  atom(1, 8);
  atom(2, 1);
  atom(3, 1);
  charge(1, 0.4);
  geo23.natom2 = 3;
  geo23.natom3 = 3;
  auto t = types(1);
  // With both extra geometries a new kind reserves three numbers, one per geometry: oxygen takes
  // 1, 2, 3 and hydrogen 4, 5, 6. The second hydrogen joins and reserves nothing. The charge has
  // no partners and takes the single number 7.
  EXPECT_EQ(column(*t, 1), (std::vector<int>{1, 4, 4}));
  EXPECT_EQ(column(*t, 2), (std::vector<int>{2, 5, 5}));
  EXPECT_EQ(column(*t, 3), (std::vector<int>{3, 6, 6}));
  EXPECT_EQ(charges(*t), std::vector<int>{7});

  // Geometry 2 alone: two numbers per kind.
  geo23.natom3 = 0;
  t = types(1);
  EXPECT_EQ(column(*t, 1), (std::vector<int>{1, 3, 3}));
  EXPECT_EQ(column(*t, 2), (std::vector<int>{2, 4, 4}));
  EXPECT_EQ(column(*t, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(charges(*t), std::vector<int>{5});
}

struct ChargeCase {
  const char* what;
  std::vector<double> q;
  // Numbers begin at 2 because the carbon atom has taken type 1.
  std::vector<int> types;  // after the one atom type
};

TEST_F(XyzTest, PointChargesWithinOneMillionthShareAType) {
  // The tolerance is inclusive: a difference equal to it still joins, while the double 1e-6,
  // larger by about 2.5e-14, does not. In the chain, 0.5000018 is 9e-7 from its neighbour but
  // 1.8e-6 from the representative 0.5, so it opens type 3.
  const ChargeCase cases[] = {
      {"+0.5 and +0.5000005", {0.5, 0.5000005}, {2, 2}},
      {"+0.5 and +0.501", {0.5, 0.501}, {2, 3}},
      {"opposite charges", {0.5, -0.5}, {2, 3}},
      // The tolerance is the single-precision 1e-6: 1e-6 itself lies beyond it.
      {"exactly the tolerance", {0.0, 9.999999974752427e-07}, {2, 2}},
      {"the double 1e-6", {0.0, 1e-6}, {2, 3}},
      // Compared with the representative, not with the previous charge.
      {"a chain of small steps", {0.5, 0.5000009, 0.5000018}, {2, 2, 3}},
      // Near two types: the one made first wins.
      {"between two types", {0.5000018, 0.5, 0.5000009}, {2, 3, 2}},
      {"repeats", {-1.0, 2.0, -1.0, 2.0, 0.0}, {2, 3, 2, 3, 4}},
  };
  for (const ChargeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    atom(1, 6);
    for (std::size_t j = 0; j < c.q.size(); ++j) charge(int(j) + 1, c.q[j]);
    const auto t = types(1);
    EXPECT_EQ(column(*t, 1), std::vector<int>{1});
    EXPECT_EQ(charges(*t), c.types);
  }
}

TEST_F(XyzTest, ManyDistinctChargesEachGetTheirOwnType) {
  // 20000 charges, 10000 distinct values 1e-5 apart, each given twice.
  atom(1, 6);
  // The spacing is ten times the tolerance, so neighbours stay apart. Charge 10001 is computed
  // from the same operands as charge 1, hence equal to it, and must return to type 2.
  for (int j = 1; j <= plimit::npchx; ++j) charge(j, 1e-5 * ((j - 1) % 10000));
  const auto t = types(0);
  // ASSERT stops at the first mismatch, where EXPECT could report thousands.
  for (int j = 1; j <= plimit::npchx; ++j) ASSERT_EQ(t->charges(j), 2 + (j - 1) % 10000) << j;
}

TEST_F(XyzTest, DummyAtomsAreTypeZeroButUseUpTypeNumbers) {
  // A dummy of no element makes the first type and a dummy of carbon joins
  // the carbon type (mode 0) or makes its own (mode 1); both end as 0.
  dummy(1, 0);
  atom(2, 6);
  dummy(3, 6);
  atom(4, 6);
  charge(1, 1.0);
  geo23.natom2 = 4;
  geo23.natom3 = 4;
  auto t = types(0);
  // The first dummy uses up 1 to 3, so the carbon of atom 2 gets 4, 5, 6 in the three columns.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(column(*t, c), (std::vector<int>{0, 3 + c, 0, 3 + c})) << c;
  EXPECT_EQ(charges(*t), std::vector<int>{7});
  t = types(1);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(column(*t, c), (std::vector<int>{0, 3 + c, 0, 3 + c})) << c;
  // The charge is the only visible trace of the mode. In mode 0 the carbon dummy shares 4 to 6 and
  // the charge follows as 7; in mode 1 the dummy uses up 7 to 9 and the charge becomes 10.
  EXPECT_EQ(charges(*t), std::vector<int>{10});
}

TEST_F(XyzTest, TablesAreClearedBeyondTheCurrentCounts) {
  atom(1, 6);
  charge(1, 0.5);
  const auto t = types(1);
  // This works because types() fills the tables with -99 first; a zero here must have been written
  // by GETATIND.
  for (int i = 2; i <= plimit::npa; ++i)
    for (int c = 1; c <= 3; ++c) ASSERT_EQ(t->atoms(i, c), 0);
  for (int c = 2; c <= 3; ++c) EXPECT_EQ(t->atoms(1, c), 0);
  for (int j = 2; j <= plimit::npchx; ++j) ASSERT_EQ(t->charges(j), 0);
}

// ---------------------------------------------------------------------------
// SALCGEO

TEST_F(XyzTest, MoleculeWithoutExtrasListsItsAtoms) {
  atom(1, 8, 0.0, 0.0, -0.125);
  atom(2, 1, 1.4375, 0.0, 0.96875);
  atom(3, 1, -1.4375, 0.0, 0.96875);
  // The first number of the header counts the lines after it, here the three atoms. The
  // coordinates are binary fractions, so sixteen decimals show them without rounding.
  SALCGEO(0, 0, 0);
  EXPECT_EQ(file(), (Lines{
                        "    3    0    0",
                        "        1        1    0.0000000000000000    0.0000000000000000   -0.1250000000000000",
                        "        2        2    1.4375000000000000    0.0000000000000000    0.9687500000000000",
                        "        2        3   -1.4375000000000000    0.0000000000000000    0.9687500000000000",
                    }));
  EXPECT_EQ(dir_.lines("out"), Lines{});
}

// A molecule with a dummy atom between its real atoms, a point charge and
// the geometries of a path search.
class XyzFileTest : public XyzTest {
 protected:
  void SetUp() override {
    XyzTest::SetUp();
    atom(1, 8, 0.0, 0.0, 0.25);
    dummy(2, 0, 1.5, -2.0, 0.0);
    atom(3, 1, 0.75, -0.5, 1.0);
    charge(1, 0.3, 3.0, 4.0, 5.0);
    geo23.natom2 = geo23.natom3 = 3;
    // These tables count from 0 and the blocks from 1, hence the shifted indices in the loop. The
    // dummy's row in g2 repeats its place in geometry 1.
    const double g2[3][3] = {{0.0, 0.0, -0.25}, {1.5, -2.0, 0.0}, {0.75, 0.5, -1.0}};
    const double g3[3][3] = {{2.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, 2.0}};
    for (int i = 1; i <= 3; ++i)
      for (int c = 1; c <= 3; ++c) {
        geo23.xyz2(i, c) = g2[i - 1][c - 1];
        geo23.xyz3(i, c) = g3[i - 1][c - 1];
      }
    kwopts.iopt(164) = 1;
  }
  // Mode 1: O 1..3, the dummy 4..6 (then 0), H 7..9, the charge 10.
  const Lines expected_ = {
      "   16    1    1",
      "        1        1    0.0000000000000000    0.0000000000000000    0.2500000000000000",
      "        7        3    0.7500000000000000   -0.5000000000000000    1.0000000000000000",
      "        0       -2    1.5000000000000000   -2.0000000000000000    0.0000000000000000",
      "       10       -1    3.0000000000000000    4.0000000000000000    5.0000000000000000",
      "        2       -1    0.0000000000000000    0.0000000000000000   -0.2500000000000000",
      "        0       -2    1.5000000000000000   -2.0000000000000000    0.0000000000000000",
      "        8       -3    0.7500000000000000    0.5000000000000000   -1.0000000000000000",
      "        3       -1    2.0000000000000000    0.0000000000000000    0.0000000000000000",
      "        0       -2    0.0000000000000000    2.0000000000000000    0.0000000000000000",
      "        9       -3    0.0000000000000000    0.0000000000000000    2.0000000000000000",
      "       -1        0  120.0000000000000000    0.0000000000000000    0.0000000000000000",
      "       -1        0 -120.0000000000000000    0.0000000000000000    0.0000000000000000",
      "       -2        0    0.0000000000000000  140.0000000000000000    0.0000000000000000",
      "       -2        0    0.0000000000000000 -140.0000000000000000    0.0000000000000000",
      "       -3        0    0.0000000000000000    0.0000000000000000  160.0000000000000000",
      "       -3        0    0.0000000000000000    0.0000000000000000 -160.0000000000000000",
  };
};

TEST_F(XyzFileTest, EveryKindOfCentreInItsOrderWithMarkersLast) {
  // The 16 lines are three atoms with the dummy moved behind the real ones, one charge, three
  // centres each for geometries 2 and 3 in plain atom order, and six markers. The second column is
  // the positive atom number only for real atoms of geometry 1; the other centres carry it
  // negated, and markers have 0.
  SALCGEO(1, 1, 1);
  // The raw text is compared, so the line ends count too.
  EXPECT_EQ(dir_.text("symtry.xyz"), join(expected_));
  EXPECT_EQ(dir_.lines("out"), Lines{});
}

TEST_F(XyzFileTest, WithoutMarkersAndInModeZero) {
  // Mode 0 gives the same types here (no two atoms share an element); no
  // markers for a marker switch of 0 or below.
  for (int marker : {0, -1}) {
    SALCGEO(0, marker, 0);
    // The markers are the last six lines, so the header count drops from 16 to 10.
    Lines want(expected_.begin(), expected_.end() - 6);
    want[0] = "   10    1    0";
    EXPECT_EQ(file(), want) << marker;
  }
}

TEST_F(XyzFileTest, PrintLevelAboveThreeEchoesEveryLineAndTheTypes) {
  kwopts.ip(27) = 4;
  SALCGEO(1, 1, 1);
  // The header is echoed before the type table and the remaining lines after it. The dummy appears
  // in the table with its numbers 4 to 6, although the file gives it type 0: the table shows the
  // numbers as handed out, before dummies are zeroed.
  Lines want = {expected_[0],
                "",
                "getatind",
                "indx    1 : atom   1   1 1 1 1",
                "indx    2 : atom2  1   1 1 1 1",
                "indx    3 : atom3  1   1 1 1 1",
                "indx    4 : atom   2   0 0 0 0",
                "indx    5 : atom2  2   0 0 0 0",
                "indx    6 : atom3  2   0 0 0 0",
                "indx    7 : atom   3   1 1 1 1",
                "indx    8 : atom2  3   1 1 1 1",
                "indx    9 : atom3  3   1 1 1 1",
                "indx   10 : ptchg     1       0.300000"};
  want.insert(want.end(), expected_.begin() + 1, expected_.end());
  EXPECT_EQ(dir_.lines("out"), want);
  EXPECT_EQ(file(), expected_);

  // Level 3: nothing on the output file.
  kwopts.ip(27) = 3;
  // The output file holds the echo of the first pass, so it is connected anew before it is
  // expected to be empty.
  dir_.connect_output();
  SALCGEO(1, 1, 1);
  EXPECT_EQ(dir_.lines("out"), Lines{});
}

TEST_F(XyzTest, AtomsJoiningATypeArePrintedWithoutIndx) {
  kwopts.ip(27) = 4;
  atom(1, 6);
  atom(2, 6);
  charge(1, -0.25);
  charge(2, -0.25);
  Types t;
  GETATIND(0, t.atoms, t.charges);
  // Atom 2 joins type 1 and gets a line without the word, whereas the second charge joins type 2
  // and gets no line at all.
  EXPECT_EQ(dir_.lines("out"), (Lines{"", "getatind", "indx    1 : atom   1   1 1 1 1",
                                      "        1 : atom   2   1 1 1 1", "indx    2 : ptchg     1      -0.250000"}));
}

struct WideCase {
  double x;
  // The text includes the separating blank in front of the number.
  const char* field;
};

TEST_F(XyzTest, CoordinatesThatWouldFillTheirFieldKeepASeparatingBlank) {
  // A normal field is 22 characters wide. -999.5 and 9999.5 need 21 with their sixteen decimals
  // and just leave room for the blank; -1000 and 10000 need 22, so the field grows to 23. The last
  // case grows to 25.
  const WideCase cases[] = {
      {-999.5, " -999.5000000000000000"},
      {9999.5, " 9999.5000000000000000"},
      {-1000.0, " -1000.0000000000000000"},
      {10000.0, " 10000.0000000000000000"},
      {-123456.25, " -123456.2500000000000000"},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.x);
    // The wide value stands on both sides of an ordinary y, so a field that ran into its neighbour
    // would spoil the reading of y as well.
    atom(1, 6, c.x, 0.5, c.x);
    SALCGEO(0, 0, 0);
    const Lines f = file();
    ASSERT_EQ(f.size(), 2u);
    const std::string field = c.field;
    EXPECT_EQ(f[1], "        1        1" + field + "    0.5000000000000000" + field);
    // Read back blank-separated, as the library does.
    std::istringstream in(f[1]);
    int type = 0, number = 0;
    double x = 0, y = 0, z = 0;
    in >> type >> number >> x >> y >> z;
    // Reading z reaches the end of the string, which sets only the end-of-file state; the stream
    // converts to false only if an extraction failed.
    EXPECT_TRUE(in) << f[1];
    EXPECT_EQ(type, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(z, c.x);
  }
}

TEST_F(XyzTest, ASecondPassReplacesTheWholeFile) {
  atom(1, 6, 1.0, 2.0, 3.0);
  atom(2, 8);
  charge(1, 0.5);
  SALCGEO(0, 1, 0);
  // Header, two atoms, one charge and six markers make ten lines. The next pass writes only two,
  // so any leftover of this one would show.
  EXPECT_EQ(file().size(), 10u);
  molsize.natom = 1;
  pchg.npch = 0;
  SALCGEO(1, 0, 1);
  EXPECT_EQ(dir_.text("symtry.xyz"),
            "    1    0    1\n        1        1    1.0000000000000000    2.0000000000000000    3.0000000000000000\n");
}

TEST_F(XyzTest, AWriteFailureEndsTheRun) {
  // More than the file layer's buffer, so the failure shows at a write.
  atom(1, 6);
  for (int j = 1; j <= plimit::npchx; ++j) charge(j, 0.1);
  // On Linux, writes to /dev/full fail for lack of space. The unit is connected to it beforehand
  // because the opener only rewinds a unit that is already open, so SALCGEO writes there and not
  // to symtry.xyz.
  EXPECT_EQ(dir_.fatal_message([] {
              fio::OpenSpec full;
              full.file = "/dev/full";
              full.status = fio::Status::Old;
              fio::open(punit::iosymxyz, full);
              SALCGEO(0, 0, 0);
            }),
            (Lines{" Error writing to unit 18 in subr salcgeo", " [ runtime error code     11 ]"}));
}

// ---------------------------------------------------------------------------
// OPSYMXYZ, WRSYMXYZ, RDSYMXYZ

std::string read_line(std::size_t len) {
  // The question marks prove that the reader fills the whole buffer, blanks after a short line
  // included.
  std::string buf(len, '?');
  RDSYMXYZ(buf.data(), len);
  return buf;
}

TEST_F(XyzTest, TheOpenerReusesAnExistingFileAndRewindsAnOpenUnit) {
  // The temporary stream closes at the end of this statement, so both lines are on disk before the
  // opener runs.
  std::ofstream(dir_ / "symtry.xyz") << "kept line\nsecond\n";
  OPSYMXYZ();
  EXPECT_EQ(read_line(12), "kept line   ");
  EXPECT_EQ(read_line(3), "sec");
  // Both lines have been consumed by now, so reading "kept" again is possible only after a rewind.
  // The earlier read of "sec" also shows that a short buffer is enough to take a line.
  OPSYMXYZ();
  EXPECT_EQ(read_line(4), "kept");
  EXPECT_EQ(fio::inquire_name(punit::iosymxyz), "symtry.xyz");
}

TEST_F(XyzTest, LinesWrittenWholeAndReadBackPaddedOrCut) {
  OPSYMXYZ();
  WRSYMXYZ("  two  ");
  WRSYMXYZ("");
  // The line is longer than the 1024 characters read back below, which separates the two rules:
  // the writer keeps all 1030, the reader cuts to its buffer.
  WRSYMXYZ(std::string(1030, 'x'));
  OPSYMXYZ();
  EXPECT_EQ(read_line(9), "  two    ");
  EXPECT_EQ(read_line(5), "     ");
  EXPECT_EQ(read_line(1024), std::string(1024, 'x'));
  EXPECT_EQ(dir_.text("symtry.xyz"), "  two  \n\n" + std::string(1030, 'x') + "\n");
}

TEST_F(XyzTest, ReadingPastTheEndIsFatal) {
  EXPECT_EQ(dir_.fatal_message([] {
              OPSYMXYZ();
              read_line(10);
            }),
            (Lines{" Error reading from unit 18 in subr rdsymxyz", " [ runtime error code     -1 ]"}));
}

struct OpenerCase {
  const char* file;
  void (*open)();
  const char* message;
  // The name also becomes the suffix of the test name, where GoogleTest accepts only letters,
  // digits and underscores.
  const char* routine;
};

class OpenFailureTest : public JobTest<::testing::TestWithParam<OpenerCase>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iosymxyz, punit::iosymlis});
  }
};

TEST_P(OpenFailureTest, TwelveFailedAttemptsEndTheRun) {
  const OpenerCase& c = GetParam();
  // A directory under the file's name makes each attempt to open it for writing fail, whatever the
  // permissions of the user.
  std::filesystem::create_directory(dir_ / c.file);
  // A zero wait keeps the twelve attempts from slowing the test.
  set_open_retry_wait(0);
  const Lines msg = dir_.fatal_message([&] { c.open(); });
  EXPECT_EQ(msg, (Lines{std::string(" Error opening file ") + c.file + " in subr " + c.routine,
                        " [ runtime error code     10 ]"}));
  const Lines out = dir_.lines("out");
  // The size is asserted first because the loop below indexes the first twelve lines without a
  // check.
  ASSERT_GE(out.size(), 14u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(out[std::size_t(k)], std::string(" ") + c.message) << k;
  // The loop proves that the first twelve lines are the message; the count proves that there is no
  // thirteenth attempt further down.
  EXPECT_EQ(std::count(out.begin(), out.end(), std::string(" ") + c.message), 12);
  EXPECT_EQ(dir_.lines("log.txt"),
            (Lines{"  ERROR: fatal error -- see standard output",
                   std::string(" Error opening file ") + c.file + " in subr " + c.routine + " ( 10)"}));
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, OpenFailureTest,
    ::testing::Values(
        OpenerCase{"symtry.xyz", OPSYMXYZ, "** ERROR OPENING SYMTRY.XYZ IN SUBR OPENSYM **", "opsymxyz"},
        OpenerCase{"symtry.lis", OPSYMLIS, "** ERROR OPENING SYMTRY.LIS IN SUBR OPSYMLIS **", "opsymlis"}),
    [](const auto& info) { return std::string(info.param.routine); });

}  // namespace
