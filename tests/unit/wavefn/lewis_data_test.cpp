// The Lewis data file (unit 15): the bonding and hybridization sections into
// the per-element tables (groups, lists over several lines, every
// hybridization label), the radii section into the radius types of the
// atoms (criteria, radius in bohr, the radius of each pKa class, the
// catch-all last), sections of other types passed over, the notice line,
// the file connected on first use (also when it does not exist), every
// fatal end with its exact lines, and the shipped data/default.lewis
// against published van der Waals radii.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The tests write the data file under the literal name fort.15 and expect "unit 15" in the read
// error, so both depend on this constant being 15.
constexpr int kUnit = punit::iolewis;
// Rounded to single precision, the value is 0.5291772484779358. The expected bohr radii further
// down are worked out with that number; the plain double literal would shift them by about 1e-8,
// well beyond the 1e-12 tolerance.
const double kBohr = sp(0.52917725);  // angstrom per bohr

const Lines kIllegalData = {" Illegal data line in Lewis file"};
const Lines kIllegalHeader = {" Illegal header line in Lewis file"};
// Expected both when the file ends inside a section and when a number in a bonding or
// hybridization body cannot be read.
const Lines kReadError = {" Error reading from unit 15 in subr readtypes"};
const Lines kNotice = {"", "  Setting radii using lewisfile information"};

// An atom's position in the list and its atom-table number are kept apart because the pKa class is
// looked up by the latter.
struct Atom {
  int z;
  double vdw;    // bohr
  int itab = 0;  // atom-table number; 0: the position
};

// The accessors count from 1 and the vector from 0, hence a - 1. Atoms given without a table
// number get their position, so {{8, 3.0}, {1, 2.0}} yields the numbers 1 and 2.
LewisAtoms make_atoms(const std::vector<Atom>& list) {
  LewisAtoms at;
  at.n = int(list.size());
  for (int a = 1; a <= at.n; ++a) {
    const Atom& x = list[std::size_t(a - 1)];
    at.iz(a) = x.z;
    at.vdwrad(a) = x.vdw;
    at.itab(a) = x.itab ? x.itab : a;
  }
  return at;
}

// The tables are large: reset from a static copy, not from a temporary.
void reset_tables() {
  static const lewdata_blk empty{};
  lewdata = empty;
}

// The readers work on global blocks, so each test starts from cleared tables. A cleared pkaflg
// means a job without pKa; tests that need the pKa radii set itypk and the classes themselves
// after this set-up.
class LewisDataTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({kUnit});
    reset_tables();
    pkaflg = pkaflg_blk{};
    pkacls = pkacls_blk{};
    std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
  }
  // The data file under the unit's default name; the readers connect it.
  void data_file(const std::string& text) const { std::ofstream(dir_ / "fort.15") << text; }
  Lines out() const { return dir_.lines("out"); }
  JobDir& dir() { return dir_; }
};

// ---------------------------------------------------------------------------
// Bonding and hybridization sections

// Type 2 comes first and must be passed over whole; carbon's first group has
// lists over several lines, its second group empty lists; nitrogen follows
// after "*". The header words are compared lower-cased.
const char* const kTypesFile =
    "Lewis data for the tests\n"
    "bonding type 2\n"
    "6\n"
    "G\n"
    "single\n"
    "1\n"
    "9\n"
    "double\n"
    "0\n"
    "triple\n"
    "0\n"
    "end\n"
    "hybridization type 2\n"
    "6\n"
    "G\n"
    "1\n"
    "     s hybrid\n"
    "1\n"
    "9\n"
    "end\n"
    "BONDING Types 1 (hf)\n"
    "6\n"
    "G first group\n"
    "single bonds to\n"
    "3\n"
    "1 6\n"
    "8\n"
    "double bonds to\n"
    "2\n"
    "6, 8\n"
    "triple bonds to\n"
    "1\n"
    "7\n"
    "G\n"
    "single\n"
    "0\n"
    "double\n"
    "0\n"
    "triple\n"
    "0\n"
    "*\n"
    "7\n"
    "G\n"
    "single\n"
    "2\n"
    "1\n"
    "6\n"
    "double\n"
    "1\n"
    "8\n"
    "triple\n"
    "1\n"
    "6\n"
    "end of bonding\n"
    "hybridization type 1\n"
    "6\n"
    "G\n"
    "8\n"
    "     s hybrid\n"
    "1\n"
    "1\n"
    "     p hybrid\n"
    "0\n"
    "     d hybrid\n"
    "0\n"
    "xxxxxsp hybrid\n"
    "1\n"
    "6\n"
    "     sp2 hybrid\n"
    "2\n"
    "6\n"
    "7\n"
    "     sp3 hybrid\n"
    "3\n"
    "6 7\n"
    "8\n"
    "     sp3d hybrid\n"
    "1\n"
    "15\n"
    "     sp3d2 hybrid\n"
    "1\n"
    "16\n"
    "*\n"
    "8\n"
    "G\n"
    "0\n"
    "G\n"
    "1\n"
    "     sp3 hybrid\n"
    "1\n"
    "1\n"
    "end\n";

// Collects the stored partners of element z in its group g, where k is 1 for single, 2 for double
// and 3 for triple bonds. The length comes from the stored count, so comparing the vector checks
// count and contents together.
std::vector<int> bond_list(int z, int g, int k) {
  std::vector<int> v;
  for (int m = 1; m <= lewdata.nbondval(z, g, k); ++m) v.push_back(lewdata.bondval(z, g, k, m));
  return v;
}

// Same idea for hybridization. Here j is the position of the entry within group h, not the label's
// code: in the type 1 section hyb_list(6, 1, 6) is carbon's sp3 entry, whose code is 7.
std::vector<int> hyb_list(int z, int h, int j) {
  std::vector<int> v;
  for (int m = 1; m <= lewdata.nhybval(z, h, j); ++m) v.push_back(lewdata.hybval(z, h, j, m));
  return v;
}

// Elements 1, 8 and 9 occur in the bonding sections as partners but not as elements with groups of
// their own. Their zero counts at the end show that a list value is not mistaken for the start of
// a new element.
TEST_F(LewisDataTest, BondingGroupsWithTheirLists) {
  data_file(kTypesFile);
  READTYPES(1, iout.iout);
  EXPECT_EQ(lewdata.nbondgrp(6), 2);
  // The count line says 3 and the values stand on two lines, "1 6" and "8": reading goes on over
  // line ends until the count is met. A {9} here would mean that the type 2 section had been
  // taken.
  EXPECT_EQ(bond_list(6, 1, 1), (std::vector<int>{1, 6, 8}));
  EXPECT_EQ(bond_list(6, 1, 2), (std::vector<int>{6, 8}));
  EXPECT_EQ(bond_list(6, 1, 3), (std::vector<int>{7}));
  // After a count of 0 the next caption follows directly, with no list line in between.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(lewdata.nbondval(6, 2, k), 0) << k;
  EXPECT_EQ(lewdata.nbondgrp(7), 1);
  EXPECT_EQ(bond_list(7, 1, 1), (std::vector<int>{1, 6}));
  EXPECT_EQ(bond_list(7, 1, 2), (std::vector<int>{8}));
  EXPECT_EQ(bond_list(7, 1, 3), (std::vector<int>{6}));
  // Elements the section does not name have no group.
  for (int z : {1, 8, 9}) EXPECT_EQ(lewdata.nbondgrp(z), 0) << z;
  EXPECT_EQ(out(), Lines{});  // nothing printed
}

// Labels are matched from the sixth column on: "xxxxxsp hybrid" is taken as sp although its first
// five columns are not blank. The labels sp3, sp3d and sp3d2 begin alike, so a comparison cut off
// after sp3 would give all three the same code.
TEST_F(LewisDataTest, HybridizationEntriesWithEveryLabel) {
  data_file(kTypesFile);
  READTYPES(1, iout.iout);
  ASSERT_EQ(lewdata.nhybgrp(6), 1);
  ASSERT_EQ(lewdata.nhybent(6, 1), 8);
  // Labels in the file's order: s, p, d, sp, sp2, sp3, sp3d, sp3d2.
  const std::vector<int> codes = {1, 2, 3, 5, 6, 7, 8, 9};
  const std::vector<std::vector<int>> lists = {{1}, {}, {}, {6}, {6, 7}, {6, 7, 8}, {15}, {16}};
  for (int j = 1; j <= 8; ++j) {
    // Codes are not entry positions. The fourth entry, sp, has code 5, and no label in this file
    // gives 4.
    EXPECT_EQ(lewdata.hybcode(6, 1, j), codes[std::size_t(j - 1)]) << j;
    EXPECT_EQ(hyb_list(6, 1, j), lists[std::size_t(j - 1)]) << j;
  }
  // Oxygen: an empty group, then a group of one entry.
  ASSERT_EQ(lewdata.nhybgrp(8), 2);
  // A "G" line followed by the count 0 still makes a group, so the next "G" becomes group 2.
  EXPECT_EQ(lewdata.nhybent(8, 1), 0);
  EXPECT_EQ(lewdata.nhybent(8, 2), 1);
  EXPECT_EQ(lewdata.hybcode(8, 2, 1), 7);
  EXPECT_EQ(hyb_list(8, 2, 1), (std::vector<int>{1}));
}

// Reads the same file for type 2, whose sections come first. Nitrogen and oxygen have data in the
// type 1 sections alone, so their zero counts show that nothing is taken from there.
TEST_F(LewisDataTest, SectionOfAnotherTypeIsPassedOver) {
  data_file(kTypesFile);
  READTYPES(2, iout.iout);
  EXPECT_EQ(lewdata.nbondgrp(6), 1);
  EXPECT_EQ(bond_list(6, 1, 1), (std::vector<int>{9}));
  EXPECT_EQ(lewdata.nbondgrp(7), 0);
  EXPECT_EQ(lewdata.nhybgrp(6), 1);
  EXPECT_EQ(lewdata.nhybent(6, 1), 1);
  EXPECT_EQ(lewdata.hybcode(6, 1, 1), 1);
  EXPECT_EQ(hyb_list(6, 1, 1), (std::vector<int>{9}));
  EXPECT_EQ(lewdata.nhybgrp(8), 0);
}

TEST_F(LewisDataTest, CountsAreClearedOnEveryCall) {
  data_file(kTypesFile);
  READTYPES(1, iout.iout);
  ASSERT_EQ(lewdata.nbondgrp(7), 1);
  // The same unit, now positioned past the hybridization section, is
  // rewound: type 3 has no section at all.
  READTYPES(3, iout.iout);
  // With no section of type 3 nothing is stored, so a count other than zero could only be left
  // over from the first call.
  for (int z = 1; z <= lewlim::kElements; ++z) {
    EXPECT_EQ(lewdata.nbondgrp(z), 0) << z;
    EXPECT_EQ(lewdata.nhybgrp(z), 0) << z;
  }
  EXPECT_EQ(lewdata.nbondval(6, 1, 1), 0);
  EXPECT_EQ(lewdata.nhybent(6, 1), 0);
  // After the first call entry 5 was sp2, with code 6 and the two partners 6 and 7. Zeros here
  // show that the inner counts and codes are cleared too, not just the group counts.
  EXPECT_EQ(lewdata.nhybval(6, 1, 5), 0);
  EXPECT_EQ(lewdata.hybcode(6, 1, 5), 0);
  // And back to type 1 on the same connection.
  READTYPES(1, iout.iout);
  EXPECT_EQ(bond_list(6, 1, 1), (std::vector<int>{1, 6, 8}));
  EXPECT_EQ(lewdata.nhybent(6, 1), 8);
}

// A hybridization section of the wanted type is present, but without a bonding section of that
// type none of it is stored. The type 2 section ends right after its "*", which would be a read
// error in a section being read; here it is passed over.
TEST_F(LewisDataTest, NoBondingSectionMeansNoHybridizationEither) {
  data_file(
      "hybridization type 1\n"
      "6\n"
      "G\n"
      "1\n"
      "     sp3 hybrid\n"
      "1\n"
      "1\n"
      "end\n"
      "bonding type 2\n"
      "6\n"
      "*\n");
  READTYPES(1, iout.iout);
  EXPECT_EQ(lewdata.nhybgrp(6), 0);
  EXPECT_EQ(lewdata.nhybent(6, 1), 0);
  EXPECT_EQ(lewdata.nbondgrp(6), 0);
}

TEST_F(LewisDataTest, MarkersAreCaseSensitive) {
  // A lower-case "g" or an indented "G" ends the section: the element keeps
  // no group, and the hybridization section is still read.
  for (const char* marker : {"g\n", " G\n", "\n"}) {
    SCOPED_TRACE(marker);
    reset_tables();
    // Once the marker is refused, the lines from "single" to "end" are skipped in the search for
    // the hybridization header. Oxygen's group at the end proves that the search got there.
    data_file(std::string("bonding type 1\n6\n") + marker +
              "single\n1\n1\ndouble\n0\ntriple\n0\nend\n"
              "hybridization type 1\n8\nG\n0\nend\n");
    READTYPES(1, iout.iout);
    EXPECT_EQ(lewdata.nbondgrp(6), 0);
    EXPECT_EQ(lewdata.nhybgrp(8), 1);
    // Each round rewrites fort.15; closing the unit makes the next READTYPES connect the new file.
    fio::close(kUnit);
  }
}

// ---------------------------------------------------------------------------
// Fatal ends of the bonding and hybridization readers

struct FatalCase {
  // Also becomes the test's name, so it must be unique within its suite and hold letters and
  // digits only. In the radii suite a name beginning with "Pka" switches the pKa job on as well.
  const char* name;
  std::string file;
  Lines message;
};

// Supplies just the header; the body brings its element lines and, where the case needs one, its
// own "end".
std::string bonding(const std::string& body) { return "bonding type 1\n" + body; }
// The short bonding section in front, hydrogen without groups, is required: hybridization data is
// not read unless a bonding section of the same type was found.
std::string hybrid(const std::string& body) { return "bonding type 1\n1\nend\nhybridization type 1\n" + body; }
// One bonding group with c single-bond partners, each a 6 on its own line, and empty double and
// triple lists. group(2) gives G, single, 2, 6, 6, double, 0, triple, 0.
std::string group(int c) {
  std::string s = "G\nsingle\n" + std::to_string(c) + "\n";
  for (int m = 1; m <= c; ++m) s += "6\n";
  return s + "double\n0\ntriple\n0\n";
}
std::string groups(int n) {
  std::string s;
  for (int g = 0; g < n; ++g) s += group(1);
  return s;
}
// One hybridization group of e entries, each sp3 with the single partner 1. entries(0) is just "G"
// and "0", enough to count as a group.
std::string entries(int e) {
  std::string s = "G\n" + std::to_string(e) + "\n";
  for (int j = 0; j < e; ++j) s += "     sp3 hybrid\n1\n1\n";
  return s;
}

class TypesFatal : public LewisDataTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(TypesFatal, Message) {
  data_file(GetParam().file);
  EXPECT_EQ(dir().fatal_message([] { READTYPES(1, iout.iout); }), GetParam().message);
}

// A word as GETINT and GETREAL echo it: its whole 80-character slot.
std::string padded(const std::string& w) { return w + std::string(80 - w.size(), ' '); }
// The integer message shows the padded word between quotes after three blanks; the real-number
// message has the padded word bare, which is why those cases use padded() directly.
const std::string kIntWord = "   \"" + padded("x") + "\"";

// A bad third header word gives the integer message, while a bad number in a section body gives
// the read error. The limit cases go one past what the tables take: elements 1 to 103, five
// groups, 103 partners, ten entries. HybridizationListOf104 ends right after its count, so the
// illegal-data message also shows that the count is checked before any partner is read; otherwise
// the end of the file would be reported first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypesFatal,
    ::testing::Values(
        FatalCase{"HeaderOfTwoWords", "bonding type\n6\n", kIllegalHeader},
        FatalCase{"SecondWordNotType", "bonding kind 1\n6\n", kIllegalHeader},
        FatalCase{"HybridizationHeaderShort", "bonding type 1\n1\nend\nhybridization\n", kIllegalHeader},
        FatalCase{"ThirdWordNotInteger", "bonding type x\n",
                  {"  Expected the following to be an integer:", kIntWord}},
        FatalCase{"EndOfFileAfterElement", bonding("6\n"), kReadError},
        FatalCase{"EndOfFileAfterCaption", bonding("6\nG\nsingle\n"), kReadError},
        FatalCase{"EndOfFileInList", bonding("6\nG\nsingle\n3\n1 6\n"), kReadError},
        FatalCase{"EndOfFileAfterGroup", bonding("6\n" + group(1)), kReadError},
        FatalCase{"EndOfFileAfterStar", bonding("6\n*\n"), kReadError},
        FatalCase{"CountNotANumber", bonding("6\nG\nsingle\nx\n"), kReadError},
        FatalCase{"ElementNotANumber", bonding("carbon\n"), kReadError},
        FatalCase{"HybridizationTruncated", hybrid("6\nG\n2\n     sp3 hybrid\n1\n1\n"), kReadError},
        FatalCase{"HybridizationEntryCountMissing", hybrid("6\nG\n"), kReadError},
        FatalCase{"BadLabel", hybrid("6\nG\n1\n     sp4 hybrid\n1\n1\nend\n"),
                  {" Improper hybridization label in ", " default.lewis."}},
        FatalCase{"LabelInOtherColumns", hybrid("6\nG\n1\nsp3 hybrid\n1\n1\nend\n"),
                  {" Improper hybridization label in ", " default.lewis."}},
        FatalCase{"LabelUpperCase", hybrid("6\nG\n1\n     SP3 HYBRID\n1\n1\nend\n"),
                  {" Improper hybridization label in ", " default.lewis."}},
        FatalCase{"ElementZero", bonding("0\nend\n"), kIllegalData},
        FatalCase{"Element104", bonding("104\nend\n"), kIllegalData},
        FatalCase{"ElementAfterStar", bonding("6\n*\n-1\nend\n"), kIllegalData},
        FatalCase{"SixthBondingGroup", bonding("6\n" + groups(6) + "end\n"), kIllegalData},
        FatalCase{"BondingListOf104", bonding("6\n" + group(104) + "end\n"), kIllegalData},
        FatalCase{"SixthHybridizationGroup", hybrid("6\n" + entries(0) + entries(0) + entries(0) + entries(0) +
                                                    entries(0) + entries(0) + "end\n"),
                  kIllegalData},
        FatalCase{"EleventhEntry", hybrid("6\n" + entries(11) + "end\n"), kIllegalData},
        FatalCase{"HybridizationListOf104", hybrid("6\nG\n1\n     sp3 hybrid\n104\n"), kIllegalData},
        FatalCase{"HybridizationElement104", hybrid("104\n"), kIllegalData}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart of the limit cases above: groups(4) and group(103) make exactly five groups, the
// last with a full list, and element 103 follows after "*".
TEST_F(LewisDataTest, TablesTakeTheirLimits) {
  // Five groups, a full list of 103 and ten entries are taken.
  data_file(bonding("6\n" + groups(4) + group(103) + "*\n103\n" + group(1) + "end\n") +
            "hybridization type 1\n6\n" + entries(10) + "end\n");
  READTYPES(1, iout.iout);
  EXPECT_EQ(lewdata.nbondgrp(6), 5);
  EXPECT_EQ(lewdata.nbondval(6, 5, 1), 103);
  // The last slot of the last group, where a table one element too small would show.
  EXPECT_EQ(lewdata.bondval(6, 5, 1, 103), 6);
  EXPECT_EQ(lewdata.nbondgrp(103), 1);
  EXPECT_EQ(lewdata.nhybent(6, 1), 10);
  EXPECT_EQ(lewdata.hybcode(6, 1, 10), 7);
}

// ---------------------------------------------------------------------------
// Radii

// Water and a carbon atom, atom-table numbers 3, 4, 6, 7 (dummy atoms in
// between).
std::vector<Atom> water_and_carbon() {
  // The two hydrogens have different input radii, 2.0 and 2.1, so a catch-all type taken from the
  // wrong atom is noticed.
  return {{8, 3.0, 3}, {1, 2.0, 4}, {1, 2.1, 6}, {6, 3.5, 7}};
}

// A radii line holds the element, five criteria and the radius in angstrom, separated by blanks or
// commas. The two 9.99 values are traps: one stands in a type 2 section, the other after the
// closing line of element 0, and neither may reach the tables. Chlorine has a line but no atom in
// the molecule.
const char* const kRadiiFile =
    "radii type 2\n"
    "8 -1 -1 -1 -1 -1 9.99\n"
    "0 -1 -1 -1 -1 -1 0.0\n"
    "bonding type 1\n"
    "1\n"
    "end\n"
    "Radii Type 1\n"
    "8  7 2 11 -5 0 1.60\n"
    "8, -1, -1, -1, -1, -1, 1.52\n"
    "1 -1 101 -1 3 1 1.10\n"
    "17 -1 -1 -1 -1 -1 1.75\n"
    "6 -1 -1 -1 -1 -1 1.70\n"
    "0 -1 -1 -1 -1 -1 0.0\n"
    "6 -1 -1 -1 -1 -1 9.99\n";

struct RadType {
  std::vector<int> crit;
  double r;  // bohr
};

// Gathers the radius types of atom a in stored order, so that a comparison also checks the order
// in which they were added.
std::vector<RadType> types_of(int a) {
  std::vector<RadType> v;
  for (int t = 1; t <= lewdata.nradtyp(a); ++t) {
    RadType x{{}, lewdata.radtyp(a, t)};
    for (int c = 1; c <= 5; ++c) x.crit.push_back(lewdata.radcrit(a, t, c));
    v.push_back(x);
  }
  return v;
}

void expect_types(int a, const std::vector<RadType>& want) {
  SCOPED_TRACE("atom " + std::to_string(a));
  const std::vector<RadType> got = types_of(a);
  // Guards the indexing below. A failed ASSERT leaves only this helper, so the caller goes on to
  // its next atom.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t t = 0; t < want.size(); ++t) {
    EXPECT_EQ(got[t].crit, want[t].crit) << t;
    EXPECT_NEAR(got[t].r, want[t].r, 1e-12) << t;
  }
}

// Five times -1 is what the added last type carries. Lines of the file may hold the same values,
// so the two are told apart by position and radius.
const std::vector<int> kAny = {-1, -1, -1, -1, -1};

TEST_F(LewisDataTest, RadiusTypesWithCriteriaAndTheCatchAllLast) {
  data_file(kRadiiFile);
  const LewisAtoms at = make_atoms(water_and_carbon());
  READRAD(1, iout.iout, at, kBohr);
  // Angstrom / 0.5291772484779358: 1.60 -> 3.0235616 bohr and so on.
  expect_types(1, {{{7, 2, 11, -5, 0}, 3.023561584709197}, {kAny, 2.872383505473737}, {kAny, 3.0}});
  // 1.10 / 0.5291772484779358 = 2.0786986. Both hydrogens share this type and differ in the last
  // one.
  expect_types(2, {{{-1, 101, -1, 3, 1}, 2.078698589487573}, {kAny, 2.0}});
  expect_types(3, {{{-1, 101, -1, 3, 1}, 2.078698589487573}, {kAny, 2.1}});
  expect_types(4, {{kAny, 3.2125341837535215}, {kAny, 3.5}});
  EXPECT_EQ(out(), kNotice);
}

// The second call finds the unit open and the tables filled. Its result in slot 1 shows that the
// types are built anew rather than appended.
TEST_F(LewisDataTest, RadiiInBohr) {
  // The radius of a line is r / bohr exactly.
  data_file("radii type 1\n6 -1 -1 -1 -1 -1 1.70\n");
  const LewisAtoms at = make_atoms({{6, 1.0}});
  READRAD(1, iout.iout, at, kBohr);
  EXPECT_EQ(lewdata.radtyp(1, 1), 1.70 / kBohr);
  READRAD(1, iout.iout, at, 1.0);
  EXPECT_EQ(lewdata.radtyp(1, 1), 1.70);
}

TEST_F(LewisDataTest, PkaRadiusByClass) {
  // Word 7 for class 0 (and in a job without pKa), word 8 for classes 1, 2
  // and 4, word 9 for 3 and 5, word 10 for 6; the class is looked up by
  // atom-table number.
  data_file(
      "radii type 1\n"
      "1 -1 -1 -1 -1 -1 1.0 1.1 1.2 1.3\n"
      "8 -1 -1 -1 -1 -1 2.0 2.1 2.2\n"
      "7 -1 -1 -1 -1 -1 3.0 3.1\n"
      "0 -1 -1 -1 -1 -1 0.0\n");
  struct Case {
    int z, cls;
    double r;  // angstrom
  };
  // Word 1 is the element, words 2 to 6 the criteria and word 7 the first radius. For {1, 3, 1.2}
  // class 3 selects word 9 of the hydrogen line, the third radius. Oxygen and nitrogen have
  // shorter lines, so they appear just with classes whose word exists.
  const std::vector<Case> cases = {
      {1, 0, 1.0}, {1, 1, 1.1}, {1, 2, 1.1}, {1, 4, 1.1}, {1, 3, 1.2}, {1, 5, 1.2},
      {1, 6, 1.3}, {8, 0, 2.0}, {8, 2, 2.1}, {8, 3, 2.2}, {8, 5, 2.2}, {7, 1, 3.1},
      {7, 0, 3.0}, {7, 4, 3.1},
  };
  std::vector<Atom> list;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Gives the odd numbers 5, 7, 9 and so on, which differ from the positions 1, 2, 3. Using the
    // position as index would pick an unset slot, a 9 or another atom's class.
    const int itab = int(2 * k + 5);
    list.push_back({cases[k].z, 9.0, itab});
    pkacls.ivnew(itab) = cases[k].cls;
    pkacls.ivnew(itab - 1) = 9;  // a neighbouring slot that must not be read
  }
  const LewisAtoms at = make_atoms(list);
  // Both nonzero values of itypk select the radius by class; a bohr length of 1.0 keeps the radii
  // in angstrom for direct comparison.
  for (int itypk : {1, 2}) {
    pkaflg.itypk = itypk;
    READRAD(1, iout.iout, at, 1.0);
    for (std::size_t k = 0; k < cases.size(); ++k)
      EXPECT_DOUBLE_EQ(lewdata.radtyp(int(k + 1), 1), cases[k].r) << "case " << k << " itypk " << itypk;
  }
  pkaflg.itypk = 0;
  READRAD(1, iout.iout, at, 1.0);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Without pKa the classes set above have no effect, and each atom takes word 7 of its
    // element's line.
    const double r = cases[k].z == 1 ? 1.0 : cases[k].z == 8 ? 2.0 : 3.0;
    EXPECT_DOUBLE_EQ(lewdata.radtyp(int(k + 1), 1), r) << "case " << k;
  }
}

TEST_F(LewisDataTest, WithoutPkaSevenWordsAreEnough) {
  data_file("radii type 1\n1 -1 -1 -1 -1 -1 1.0\n8 -1 -1 -1 -1 -1 2.0\n0 -1 -1 -1 -1 -1 0\n");
  // Class 6 would ask for word 10, which these lines lack; with itypk at 0 it must not matter.
  pkacls.ivnew(1) = 6;
  const LewisAtoms at = make_atoms({{1, 5.0}, {8, 5.0}});
  READRAD(1, iout.iout, at, 1.0);
  EXPECT_DOUBLE_EQ(lewdata.radtyp(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(lewdata.radtyp(2, 1), 2.0);
}

TEST_F(LewisDataTest, NoticeAfterALineForAnAbsentElement) {
  struct Case {
    const char* name;
    std::string file;
    bool notice;
  };
  // The notice depends on a data line having been read before the section closes, not on whether
  // an atom uses it. The end of the file closes a radii section normally, whereas a bonding
  // section cut short is fatal. A line beginning with "calculations" closes it too, so the carbon
  // line after it is not read.
  const std::vector<Case> cases = {
      {"absent element", "radii type 1\n17 -1 -1 -1 -1 -1 1.75\n0 -1 -1 -1 -1 -1 0\n", true},
      {"only the closing line", "radii type 1\n0 -1 -1 -1 -1 -1 0\n6 -1 -1 -1 -1 -1 1.7\n", false},
      {"no radii section", "bonding type 1\n6\nend\n", false},
      {"section of another type", "radii type 3\n6 -1 -1 -1 -1 -1 1.7\n0 -1 -1 -1 -1 -1 0\n", false},
      {"ended by the end of the file", "radii type 1\n6 -1 -1 -1 -1 -1 1.7\n", true},
      {"ended by a calculation line", "radii type 1\ncalculations follow\n6 -1 -1 -1 -1 -1 1.7\n", false},
  };
  const LewisAtoms at = make_atoms({{6, 3.5}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Connected anew in each round so that out() holds the lines of this case alone.
    dir().connect_output("out");
    data_file(c.file);
    READRAD(1, iout.iout, at, kBohr);
    EXPECT_EQ(out(), c.notice ? kNotice : Lines{});
    // Carbon has a type of its own only where a carbon line was read.
    const bool carbon = std::string(c.name) == "ended by the end of the file";
    EXPECT_EQ(lewdata.nradtyp(1), carbon ? 2 : 1);
    // The catch-all is the last type in all six cases, even where the file has no matching
    // section.
    const int last = lewdata.nradtyp(1);
    EXPECT_EQ(lewdata.radtyp(1, last), 3.5);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(lewdata.radcrit(1, last, k), -1);
    fio::close(kUnit);
  }
}

// An atom has room for 20 types and the last is kept for the catch-all, which leaves 19 for the
// file. The limit counts per atom, so the 20 nitrogen lines use no room in a molecule without
// nitrogen.
TEST_F(LewisDataTest, NineteenTypesFromTheFileAndTheCatchAll) {
  std::string file = "radii type 1\n";
  for (int t = 1; t <= 19; ++t) file += "6 " + std::to_string(t) + " -1 -1 -1 -1 1.5\n";
  // Twenty lines of an element that the molecule does not hold are taken.
  for (int t = 1; t <= 20; ++t) file += "7 -1 -1 -1 -1 -1 1.5\n";
  data_file(file + "0 -1 -1 -1 -1 -1 0\n");
  const LewisAtoms at = make_atoms({{6, 3.5}});
  READRAD(1, iout.iout, at, 1.0);
  ASSERT_EQ(lewdata.nradtyp(1), 20);
  EXPECT_EQ(lewdata.radcrit(1, 19, 1), 19);
  EXPECT_EQ(lewdata.radcrit(1, 20, 1), -1);
  EXPECT_EQ(lewdata.radtyp(1, 20), 3.5);
}

// READTYPES leaves the unit at another place in the file, so the second READRAD must rewind it.
// Oxygen still has three types and carbon two, as after a single call.
TEST_F(LewisDataTest, RereadFromTheStartOfAnOpenUnit) {
  data_file(kRadiiFile);
  const LewisAtoms at = make_atoms(water_and_carbon());
  READRAD(1, iout.iout, at, kBohr);
  READTYPES(1, iout.iout);
  READRAD(1, iout.iout, at, kBohr);
  EXPECT_EQ(lewdata.nradtyp(1), 3);
  EXPECT_EQ(lewdata.nradtyp(4), 2);
}

class RadiiFatal : public LewisDataTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(RadiiFatal, Message) {
  data_file(GetParam().file);
  // An oxygen of pKa class 2, a hydrogen of class 6 and a carbon of class 3
  // (a class no carbon gets from the pKa set-up).
  pkaflg.itypk = std::string(GetParam().name).starts_with("Pka") ? 1 : 0;
  // These classes select word 8 for the oxygen, word 10 for the hydrogen and word 9 for the
  // carbon. They have no effect in the cases that run without pKa.
  pkacls.ivnew(1) = 2;
  pkacls.ivnew(2) = 6;
  pkacls.ivnew(3) = 3;
  const LewisAtoms at = make_atoms({{8, 3.0}, {1, 2.0}, {6, 3.5}});
  EXPECT_EQ(dir().fatal_message([&] { READRAD(1, iout.iout, at, kBohr); }), GetParam().message);
}

std::string radii(const std::string& body) { return "radii type 1\n" + body; }
// All 20 lines apply to the carbon of the test molecule; the last one would need the slot kept for
// the catch-all.
std::string twenty_carbon_lines() {
  std::string s;
  for (int t = 1; t <= 20; ++t) s += "6 -1 -1 -1 -1 -1 1.5\n";
  return s;
}

// The closing line needs its seven words like any other. In a pKa job the extra words are checked
// by line: nitrogen without word 8 is refused though the molecule has no nitrogen, and oxygen
// without word 9 is refused though its atom, of class 2, would use word 8. Carbon fails because
// its atom's class 3 asks for word 9 and the line has eight words.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadiiFatal,
    ::testing::Values(
        FatalCase{"HeaderOfOneWord", "radii\n", kIllegalHeader},
        FatalCase{"SecondWordNotType", "radii of 1\n", kIllegalHeader},
        FatalCase{"ShortLine", radii("8 -1 -1 -1 -1 1.5\n"), kIllegalData},
        FatalCase{"ShortClosingLine", radii("0\n"), kIllegalData},
        FatalCase{"ElementNegative", radii("-1 -1 -1 -1 -1 -1 1.5\n"), kIllegalData},
        FatalCase{"Element104", radii("104 -1 -1 -1 -1 -1 1.5\n"), kIllegalData},
        FatalCase{"TwentiethType", radii(twenty_carbon_lines()), kIllegalData},
        FatalCase{"CriterionNotInteger", radii("8 -1 x -1 -1 -1 1.5\n"),
                  {"  Expected the following to be an integer:", kIntWord}},
        FatalCase{"RadiusNotReal", radii("8 -1 -1 -1 -1 -1 x\n"),
                  {"  Error while reading input.", "  Expected the following to be a real number:", padded("x")}},
        FatalCase{"PkaWord8Missing", radii("7 -1 -1 -1 -1 -1 1.5\n"), kIllegalData},
        FatalCase{"PkaOxygenWord9Missing", radii("8 -1 -1 -1 -1 -1 1.5 1.6\n"), kIllegalData},
        FatalCase{"PkaHydrogenWord10Missing", radii("1 -1 -1 -1 -1 -1 1.1 1.2 1.3\n"), kIllegalData},
        FatalCase{"PkaClassWordMissing", radii("6 -1 -1 -1 -1 -1 1.7 1.8\n"), kIllegalData},
        FatalCase{"PkaWord8NotReal", radii("7 -1 -1 -1 -1 -1 1.5 y\n"),
                  {"  Error while reading input.", "  Expected the following to be a real number:", padded("y")}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The file connected on first use

TEST_F(LewisDataTest, MissingFileHoldsNoSection) {
  // As Fortran's implicit open: the default file is created empty and the
  // first read meets its end.
  ASSERT_FALSE(fs::exists(dir() / "fort.15"));
  const LewisAtoms at = make_atoms(water_and_carbon());
  // A stale count, so that the zero checked below proves the tables are cleared even when the file
  // is empty.
  lewdata.nbondgrp(6) = 4;
  READRAD(1, iout.iout, at, kBohr);
  READTYPES(1, iout.iout);
  for (int a = 1; a <= at.n; ++a) {
    ASSERT_EQ(lewdata.nradtyp(a), 1);
    EXPECT_EQ(lewdata.radtyp(a, 1), at.vdwrad(a));
  }
  EXPECT_EQ(lewdata.nbondgrp(6), 0);
  EXPECT_EQ(out(), Lines{});
  EXPECT_TRUE(fs::exists(dir() / "fort.15"));
  EXPECT_EQ(fs::file_size(dir() / "fort.15"), 0u);
}

TEST_F(LewisDataTest, FileNamedByFort15) {
  std::ofstream(dir() / "chosen.lewis") << kRadiiFile;
  data_file("radii type 1\n6 -1 -1 -1 -1 -1 9.0\n");  // not read
  ::setenv("FORT15", (dir() / "chosen.lewis").c_str(), 1);
  const LewisAtoms at = make_atoms(water_and_carbon());
  READRAD(1, iout.iout, at, 1.0);
  EXPECT_DOUBLE_EQ(lewdata.radtyp(4, 1), 1.70);
  // FORT15 naming a file that does not exist: created empty, no section.
  fio::close(kUnit);
  ::setenv("FORT15", (dir() / "absent.lewis").c_str(), 1);
  READRAD(1, iout.iout, at, 1.0);
  EXPECT_EQ(lewdata.nradtyp(4), 1);
  EXPECT_TRUE(fs::exists(dir() / "absent.lewis"));
}

// ---------------------------------------------------------------------------
// The shipped data file

fs::path shipped() { return source_dir() / "data" / "default.lewis"; }

TEST_F(LewisDataTest, ShippedFileHasPublishedRadii) {
  ::setenv("FORT15", shipped().c_str(), 1);
  // Bondi (J. Phys. Chem. 68 (1964) 441), Table I; hydrogen from Mantina et
  // al. (J. Phys. Chem. A 113 (2009) 5806), whose 1.10 the file takes in
  // place of Bondi's 1.20.
  struct Elem {
    int z;
    double r;
  };
  const std::vector<Elem> published = {{1, 1.10}, {6, 1.70}, {7, 1.55}, {8, 1.52}, {9, 1.47},
                                       {15, 1.80}, {16, 1.80}, {17, 1.75}, {18, 1.88}};
  std::vector<Atom> list;
  // The input radius 1.0 equals none of the published values in bohr, so a radius from the file
  // cannot be confused with the catch-all.
  for (const Elem& e : published) list.push_back({e.z, 1.0});
  list.push_back({27, 4.25});  // cobalt: no line, keeps its input radius
  const LewisAtoms at = make_atoms(list);
  for (int isect : {1, 2, 3}) {
    SCOPED_TRACE(isect);
    // The classes are all 0 here, so the pKa job also takes word 7 and must give the same radii.
    for (int itypk : {0, 1}) {
      pkaflg.itypk = itypk;
      dir().connect_output("out");
      READRAD(isect, iout.iout, at, kBohr);
      EXPECT_EQ(out(), kNotice);
      for (std::size_t k = 0; k < published.size(); ++k) {
        const int a = int(k + 1);
        // One type from the file and the catch-all; a second line for an element in the shipped
        // file would make this 3.
        ASSERT_EQ(lewdata.nradtyp(a), 2) << published[k].z;
        EXPECT_EQ(types_of(a)[0].crit, kAny);
        // Converted back to angstrom for comparison with the published value; the tolerance covers
        // the rounding of the division and multiplication.
        EXPECT_NEAR(lewdata.radtyp(a, 1) * kBohr, published[k].r, 1e-12) << published[k].z;
      }
      EXPECT_EQ(lewdata.nradtyp(at.n), 1);
      EXPECT_EQ(lewdata.radtyp(at.n, 1), 4.25);
    }
  }
}

TEST_F(LewisDataTest, ShippedFilePkaRadiiEqualTheRadius) {
  ::setenv("FORT15", shipped().c_str(), 1);
  pkaflg.itypk = 1;
  // Hydrogen's six classes reach words 8, 9 and 10 between them, and oxygen's classes 2 and 3
  // reach words 8 and 9, so each pKa radius of these two lines is compared.
  const int classes[] = {1, 2, 3, 4, 5, 6};
  std::vector<Atom> list;
  for (int c : classes) {
    list.push_back({1, 1.0});
    // After push_back the list size is the new atom's position counted from 1, which is also its
    // atom-table number because none is given.
    pkacls.ivnew(int(list.size())) = c;
  }
  for (int c : {2, 3}) {
    list.push_back({8, 1.0});
    pkacls.ivnew(int(list.size())) = c;
  }
  const LewisAtoms at = make_atoms(list);
  READRAD(1, iout.iout, at, 1.0);
  for (int a = 1; a <= at.n; ++a) EXPECT_DOUBLE_EQ(lewdata.radtyp(a, 1), at.iz(a) == 1 ? 1.10 : 1.52) << a;
}

// READTYPES must run through the shipped file for each of the three types without a fatal end and
// leave the group counts of all elements at zero.
TEST_F(LewisDataTest, ShippedFileHasNoGroups) {
  ::setenv("FORT15", shipped().c_str(), 1);
  for (int isect : {1, 2, 3}) {
    READTYPES(isect, iout.iout);
    for (int z = 1; z <= lewlim::kElements; ++z) {
      EXPECT_EQ(lewdata.nbondgrp(z), 0);
      EXPECT_EQ(lewdata.nhybgrp(z), 0);
    }
  }
}

TEST(LewisDataFile, EqualsTheGeneratorsOutput) {
  // The generator needs Debian's python3-openbabel.
  if (std::system("/usr/bin/python3 -c 'from openbabel import openbabel' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-openbabel";
  JobDir dir;
  const fs::path made = dir / "default.lewis";
  // The paths are passed through shell_word because the command goes to a shell; the generator's
  // error output is not redirected, so it stays visible when the run fails.
  const std::string cmd = "/usr/bin/python3 " + shell_word(source_dir() / "tools" / "make_default_lewis.py") + " " +
                          shell_word(made) + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Compares the whole text, so the generator and the shipped file have to be changed together.
  EXPECT_EQ(read_file(made), read_file(shipped()));
}

}  // namespace
