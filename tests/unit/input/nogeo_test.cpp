// The first pass over the &zmat atoms: marker suffixes, labels to elements,
// nuclear charges, the per-atom switches of the second pass and the fatal
// messages of an absent, unterminated, empty or all-dummy section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/nogeo.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

// Checks the reading of the &zmat atoms, first through the helpers GETFREZ, GETATOM and GETCHG
// alone, then through whole runs of NOGEO on small input files. Results come back in global
// tables: a label in atlab leads to an element in iatno, and from there to ichg and charge.
// NOGEO(0) is the first pass, and NOGEO(1) also sets the per-atom switches. The fixture resets the
// option switches before each test and writes the input file that NOGEO reads.
class Nogeo : public ::testing::Test {
 protected:
  JobDir dir_;

  void SetUp() override {
    dir_.connect_output();
    kwopts.ip(194) = 1;
    pkaflg.itypk = 0;
    pkaflg.ipkanohp = 0;
  }
  void TearDown() override { SETIONUM(); }
  // The input file on unit 12.
  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "in", text); }
  // A &zmat section of the given atom lines, between other sections.
  void zmat(const std::vector<std::string>& atoms, const std::string& end = "&") {
    // The sections on both sides matter: NOGEO has to skip &gen to find &zmat and stop at the end
    // line, or "H1 1" of &atomic would be counted as one more atom.
    std::string t = "JOB: t\n&gen\n ip24=2\n&\n&zmat\n";
    for (const std::string& a : atoms) t += a + "\n";
    t += end + "\n&atomic\nH1 1\n&\n";
    input(t);
  }
  template <class F>
  std::vector<std::string> fatal(F body) {
    return dir_.fatal_message(body);
  }
};

struct FrezCase {
  const char* word;
  const char* left;  // the word after stripping
  int ifrz, icp, istar;
};

TEST(Getfrez, StripsTrailingMarkers) {
  // The markers # and * come off in either order, but @ depends on its place. "C1@#" loses both
  // markers, while "C1#@" keeps its # with ifrz 0, and "R1@*" keeps its @ with icp 0.
  const FrezCase cases[] = {
      {"R1", "R1", 0, 0, 0},     {"R1#", "R1", 1, 0, 0},   {"R1*", "R1", 0, 0, 1},
      {"R1*#", "R1", 1, 0, 1},   {"R1#*", "R1", 1, 0, 1},  {"C1@", "C1", 0, 1, 0},
      {"C1@#", "C1", 1, 1, 0},   {"C1#@", "C1#", 0, 1, 0}, {"R1@*", "R1@", 0, 0, 1},
      {"#", "", 1, 0, 0},        {"", "", 0, 0, 0},
  };
  for (const FrezCase& c : cases) {
    FixedStr<80> w(c.word);
    // Starting from -1 shows that GETFREZ also writes the zeros, for a word without markers too.
    int ifrz = -1, icp = -1, istar = -1;
    GETFREZ(w, ifrz, icp, istar);
    EXPECT_EQ(w.trimmed(), c.left) << c.word;
    EXPECT_EQ(ifrz, c.ifrz) << c.word;
    EXPECT_EQ(icp, c.icp) << c.word;
    EXPECT_EQ(istar, c.istar) << c.word;
  }
}

TEST(Getatom, LabelsToAtomicNumbers) {
  // Case and trailing digits don't matter, and a two-letter symbol wins over a one-letter one:
  // "Cl2" is 17, but "C12" is 6. X and Du are dummies with atomic number 0.
  const std::pair<const char*, int> cases[] = {
      {"H", 1},   {"h1", 1},  {"C12", 6}, {"Cl2", 17}, {"CL", 17}, {"Co1", 27}, {"O", 8},  {"Xe1", 54},
      {"X3", 0},  {"x", 0},   {"Du3", 0}, {"DU", 0},   {"Lw", 103}, {"U1", 92}, {"Na", 11}, {"N1", 7},
  };
  for (const auto& [label, z] : cases) {
    atlabel.atlab(5) = label;
    // No expected value is -7, so a dummy's 0 must come from GETATOM and not from the slot's
    // earlier content.
    atomtab.iatno(5) = -7;
    GETATOM(5);
    EXPECT_EQ(atomtab.iatno(5), z) << label;
  }
}

TEST_F(Nogeo, UnknownLabelIsFatal) {
  atlabel.atlab(12) = "Qq1";
  const auto lines = fatal([] { GETATOM(12); });
  // Stops here on a wrong count, because the next lines index the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Couldn't decipher the atom label for atom 12 :");
  EXPECT_EQ(lines[1], " atomic symbol \"Qq1 \" not recognized ");
}

TEST(Getchg, CounterpoiseAtomsHaveNoCharge) {
  atomtab.iatno(3) = 8;
  GETCHG(3, 0);
  EXPECT_EQ(atomtab.ichg(3), 8);
  EXPECT_EQ(atomtab.charge(3), 8.0);
  GETCHG(3, 1);
  EXPECT_EQ(atomtab.ichg(3), 0);
  EXPECT_EQ(atomtab.charge(3), 0.0);
}

TEST_F(Nogeo, FirstPassTakesLabelsElementsAndCharges) {
  // One atom of each kind: real, counterpoise (@), dummy, and a long label with a marker.
  // "Hydrogen4#" is stored as "Hydr" and still gives element 1.
  zmat({"O1 0.0 0.0 0.0", "Cl2@ O1 1.0", "X3 O1 1.0 Cl2 90.0", "Hydrogen4# O1 1.0 Cl2 90.0 X3 180.0"});
  // A nonzero start makes the reset to 0 visible.
  optset.nzmat = 2;
  NOGEO(0);
  ASSERT_EQ(molsize.natom, 4);
  EXPECT_EQ(optset.nzmat, 0);
  const char* labels[] = {"O1  ", "Cl2 ", "X3  ", "Hydr"};
  const int z[] = {8, 17, 0, 1};
  // The counterpoise atom keeps element 17 in iatno but has no charge.
  const int q[] = {8, 0, 0, 1};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(atlabel.atlab(i).view(), labels[i - 1]) << i;
    EXPECT_EQ(atomtab.iatno(i), z[i - 1]) << i;
    EXPECT_EQ(atomtab.ichg(i), q[i - 1]) << i;
    EXPECT_EQ(atomtab.charge(i), double(q[i - 1])) << i;
  }
  // Three coordinates for each of the four atoms, dummy and counterpoise included.
  EXPECT_EQ(optcnt.nat3, 12);
  EXPECT_EQ(optcnt.nopt, 0);
  EXPECT_EQ(lagrtab.nlagr, 0);
}

TEST_F(Nogeo, SecondPassSetsSwitchesByKind) {
  // "$end" must close the section just as "&" does.
  zmat({"O1 0.0 0.0 0.0", "H2@ O1 1.0", "Du3 O1 1.0 H2 90.0"}, "$end");
  // Nonzero values in atesp and molsz7 show that the second pass overwrites them.
  for (int i = 1; i <= 3; ++i) atsetr.atesp(i) = 5.0;
  molsize.molsz7 = 4;
  NOGEO(1);
  ASSERT_EQ(molsize.natom, 3);
  // real atom, counterpoise atom, dummy atom
  const int bas[] = {1, 1, 0}, nuc[] = {1, 0, 0};
  const double esp[] = {-123456792.0, 0.0, 0.0};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(atomtab.iatbas(i), bas[i - 1]) << i;
    EXPECT_EQ(atomtab.iatgrd(i), bas[i - 1]) << i;
    EXPECT_EQ(atomtab.iatdaf(i), bas[i - 1]) << i;
    EXPECT_EQ(atomtab.iatnuc(i), nuc[i - 1]) << i;
    EXPECT_EQ(atsetr.atesp(i), esp[i - 1]) << i;
  }
  EXPECT_EQ(molsize.molsz7, 0);
  EXPECT_EQ(optcnt.nat3, 9);
}

// The labels run from H1 to Hn; "H200" just fills the four characters of a label.
std::vector<std::string> many_atoms(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("H" + std::to_string(i) + " 0.0 0.0 " + std::to_string(i) + ".0");
  return v;
}

TEST_F(Nogeo, TwoHundredAtomsFit) {
  zmat(many_atoms(200));
  NOGEO(1);
  EXPECT_EQ(molsize.natom, 200);
  EXPECT_EQ(atlabel.atlab(200).view(), "H200");
  EXPECT_EQ(optcnt.nat3, 600);
}

// The section is properly closed, so the count alone brings the message: 200 atoms pass in the
// test above, and one more is fatal.
TEST_F(Nogeo, TwoHundredAndFirstAtomIsFatal) {
  zmat(many_atoms(201));
  const auto lines = fatal([] { NOGEO(0); });
  const std::vector<std::string> expect = {" There are too many atoms in your input geometry, or else",
                                           " we just couldn't find the end of the &zmat section.",
                                           " (This version of Torvex was compiled to handle at most  200 atoms.)"};
  EXPECT_EQ(lines, expect);
}

TEST_F(Nogeo, MissingSectionIsFatal) {
  // "&zmat2" must not be taken for &zmat, so the whole section name has to match.
  input("JOB: t\n&gen\n ip24=2\n&\n&zmat2\nH 0 0 0\n&\n");
  const auto lines = fatal([] { NOGEO(0); });
  EXPECT_EQ(lines, std::vector<std::string>{" There's no &zmat section in input file!"});
}

TEST_F(Nogeo, EmptySectionIsFatal) {
  // The section is present but holds no atom lines, which gives a different message from a missing
  // section.
  zmat({});
  const auto lines = fatal([] { NOGEO(0); });
  const std::vector<std::string> expect = {" No atoms were found in the &zmat section of",
                                           " the input file!  You need to have at one atom",
                                           " that's not a dummy or counterpoise atom."};
  EXPECT_EQ(lines, expect);
}

TEST_F(Nogeo, OnlyDummyAndCounterpoiseAtomsFailInTheSecondPass) {
  // Neither atom has a nucleus. The first pass accepts both and sets natom to 2, so the error can
  // come only from the second pass.
  zmat({"X1 0.0 0.0 0.0", "O2@ 0.0 0.0 1.0"});
  NOGEO(0);  // the first pass counts every atom
  EXPECT_EQ(molsize.natom, 2);
  const auto lines = fatal([] { NOGEO(1); });
  const std::vector<std::string> expect = {" No non-dummy atoms were found in the &zmat section",
                                           " of the input file!  You need to have at least one atom",
                                           " that's not a dummy or counterpoise atom."};
  EXPECT_EQ(lines, expect);
}

}  // namespace
