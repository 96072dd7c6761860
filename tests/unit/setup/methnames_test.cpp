// Method names of SCF settings and functional codes, and the babel command
// files.
#include "main/setup/methnames.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

// ---------------------------------------------------------------------------
// Names (no files involved).

struct DftCase {
  // A positive code is read digit by digit, and npair and iopen choose the prefix or, for code 0,
  // the whole name.
  int code, npair, iopen;
  const char* name;
};

// Each decimal place of a positive code picks one part of the name. In 22111 the ten-thousands
// digit 2 gives Becke_3_Parameter/HF, the units 1 Slater, the tens 1 Becke88, the hundreds 1 VWN
// and the thousands 2 LYP. Code 10 has units 0 and no mixing digit, so it starts with plain HF.
// Negative codes select fixed names, and at code 0 a pair count wins over the open-shell flag.
TEST(MethodNames, FunctionalCodesSpelledOut) {
  const std::vector<DftCase> cases = {
      {22111, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+VWN+LYP (B3LYP)"},
      {21411, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+PW91+Perdew86 (B3P86)"},
      {24411, 0, 0, "DFT=Becke_3_Parameter/HF+Slater+Becke88+PW91+PW-GGAIIC (B3GGA-II)"},
      {2011, 0, 0, "DFT=Slater+Becke88+LYP (BLYP)"},
      {1311, 0, 0, "DFT=Slater+Becke88+PZ81+Perdew86"},
      {101, 0, 0, "DFT=Slater+VWN"},
      {101, 3, 1, "RODFT=Slater+VWN"},
      {10, 0, 0, "DFT=HF+Becke88"},
      {10209, 0, 0, "DFT=Half_and_Half/HF+Xalpha+VWN5"},
      {4041, 0, 0, "DFT=Slater+PW-GGAIIX+PW-GGAIIC"},
      // A digit without a name adds only its "+".
      {50, 0, 0, "DFT=HF+"},
      {0, 2, 1, "GVB"},
      {0, 0, 0, "HF"},
      {0, 0, 1, "ROHF"},
      {-1, 0, 0, "Customized Functional"},
      {-2, 0, 0, "G92/BHandH"},
      {-5, 0, 0, "G92/Becke3LYP"},
  };
  for (const DftCase& c : cases) {
    // The old text is longer than short results such as "HF", so a routine that failed to blank
    // the rest would be caught.
    FixedStr<70> name("leftover text from an earlier name");
    DFTNAM(name, 70, c.code, c.npair, c.iopen);
    EXPECT_EQ(name.view(), FixedStr<70>(c.name).view()) << c.code;
  }
}

// The length argument, not the declared width of the text, limits the blanking: columns 11 to 20
// keep their x.
TEST(MethodNames, DftnamBlanksOnlyItsLength) {
  FixedStr<20> name("xxxxxxxxxxxxxxxxxxxx");
  DFTNAM(name, 10, 0, 0, 0);
  EXPECT_EQ(name.view(), "HF        xxxxxxxxxx");
}

TEST(MethodNamesDeath, DftnamRefusesATooShortText) {
  FixedStr<70> name;
  // The name for 22111 takes 55 characters. The variable could hold them, but the length passed is
  // 20, and that decides. The empty pattern leaves the message unchecked.
  EXPECT_EXIT(DFTNAM(name, 20, 22111, 0, 0), ExitedWithCode(1), "");
}

struct ScfCase {
  // The last two flags go to SPARMETH alone; SCFMETH never receives them.
  int idft, npair, iopen, lmp2, mp2;
  const char* scf;
  const char* spar;
};

// A nonzero lmp2 changes the SPARMETH name only for plain HF: with pairs (ROGVB) or a functional
// (SVWN) it has no effect, nor does mp2 on its own. Code 111 is a valid digit combination without
// a short name and falls back to "DFT".
TEST(MethodNames, ScfMethodNames) {
  const std::vector<ScfCase> cases = {
      {0, 0, 0, 0, 0, "RHF", "T:RHF"},
      {0, 0, 1, 0, 0, "ROHF", "T:ROHF"},
      {0, 2, 0, 0, 0, "RGVB", "T:RGVB"},
      {0, 2, 1, 1, 0, "ROGVB", "T:ROGVB"},
      {0, 0, 0, 1, 0, "RHF", "T:RLMP2"},
      {0, 0, 2, 3, 0, "ROHF", "T:ROLMP2"},
      {0, 0, 0, 0, 1, "RHF", "T:RHF"},
      {101, 0, 0, 1, 0, "SVWN", "T:SVWN"},
      {1311, 0, 0, 0, 0, "BP", "T:BP"},
      {2011, 0, 0, 0, 0, "BLYP", "T:BLYP"},
      {22111, 0, 0, 0, 0, "B3LYP", "T:B3LYP"},
      {21411, 0, 0, 0, 0, "B3P86", "T:B3P86"},
      {24411, 0, 0, 0, 0, "B3GGA2", "T:B3GGA2"},
      {111, 0, 0, 0, 0, "DFT", "T:DFT"},
      {-3, 0, 0, 0, 0, "G92/BHandHLYP", "T:G92/BHandHLYP"},
      {-4, 0, 0, 0, 0, "G92/Becke3P86", "T:G92/Becke3P86"},
  };
  for (const ScfCase& c : cases) {
    FixedStr<70> name("stale");
    SCFMETH(name, c.idft, c.npair, c.iopen);
    EXPECT_EQ(name.view(), FixedStr<70>(c.scf).view()) << c.idft;
    // The variable is reused, so it is made stale again to test SPARMETH's own blanking.
    name = "stale";
    SPARMETH(name, c.idft, c.npair, c.iopen, c.lmp2, c.mp2);
    EXPECT_EQ(name.view(), FixedStr<70>(c.spar).view()) << c.idft;
  }
}

// ---------------------------------------------------------------------------
// Babel command files.

class Babel : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    inphdr.jobnam = "Water";
    // The request lists are global and outlive a test, so both counts must return to zero here.
    babelset.nbabel = 0;
    babelset.nbabelg = 0;
  }
  static void request(bool g, const char* option, const char* file) {
    if (g) {
      // Entries count from 1, so the count is raised first and then serves as the index. The same
      // number appears in the warnings.
      ++babelset.nbabelg;
      babelset.babelg1(babelset.nbabelg) = option;
      babelset.babelg2(babelset.nbabelg) = file;
    } else {
      ++babelset.nbabel;
      babelset.babel1(babelset.nbabel) = option;
      babelset.babel2(babelset.nbabel) = file;
    }
  }
  std::string file(const char* name) { return dir_.text(name); }
};

TEST_F(Babel, WaterExample) {
  request(false, "mol", "mol");
  request(false, "pdb", "");
  request(true, "mol", "mol");
  request(true, "xyz", "");
  PRTBABEL(0);
  // An empty second text gives the bare job name, without a dot.
  EXPECT_EQ(file("babel.com"),
            "babel -itolm restart.in -omol  Water.mol\n"
            "babel -itolm restart.in -opdb  Water\n");
  // This list lowercases the job name, Water to water, while the first keeps its case.
  EXPECT_EQ(file("babelg.com"),
            "babel -ix out.xyz -omol  water.mol -split\n"
            "babel -ix out.xyz -oxyz  water -split\n");
  // The blank line goes to the unit given, nothing to the output file.
  EXPECT_EQ(file("log.txt"), "\n");
  EXPECT_EQ(file("out"), "");
  EXPECT_FALSE(fio::is_open(70));
}

// Both files are written every time: with no request they are empty, also
// when an earlier job left lines in them, and no blank line follows.
TEST_F(Babel, EmptyListsLeaveEmptyFiles) {
  std::ofstream("babel.com") << "babel -itolm restart.in -oold  Old.old\n";
  std::ofstream("babelg.com") << "babel -ix out.xyz -oold  old.old -split\n";
  // Unit 6 is the output file, so a stray blank line would show up in the check of "out" below.
  PRTBABEL(6);
  EXPECT_TRUE(fs::exists(dir_ / "babel.com"));
  EXPECT_EQ(file("babel.com"), "");
  EXPECT_EQ(file("babelg.com"), "");
  EXPECT_EQ(file("out"), "");
}

// A job name or a request with anything but letters, digits and "._+-" is
// not written to a file that a shell runs; the output file says so.
TEST_F(Babel, RefusesTextsAShellWouldInterpret) {
  request(false, "mol", "mol");
  request(false, "mol;rm", "x");
  request(false, "pdb", "a b");
  request(true, "mol$(id)", "");
  // Together these two texts use all four permitted punctuation marks, and the request must pass
  // although its neighbour is refused.
  request(true, "C_2.x+y-z", "f.1");
  PRTBABEL(6);
  EXPECT_EQ(file("babel.com"), "babel -itolm restart.in -omol  Water.mol\n");
  EXPECT_EQ(file("babelg.com"), "babel -ix out.xyz -oC_2.x+y-z  water.f.1 -split\n");
  // Requests are numbered within their own list, and a refused one keeps its number. The blank
  // line still follows, once, after the warnings.
  EXPECT_EQ(file("out"),
            " Warning: babel request 2 not written to babel.com: the job name and the request may hold only "
            "letters, digits and ._+-\n"
            " Warning: babel request 3 not written to babel.com: the job name and the request may hold only "
            "letters, digits and ._+-\n"
            " Warning: babel request 1 not written to babelg.com: the job name and the request may hold only "
            "letters, digits and ._+-\n"
            "\n");
}

// The job name is part of every command, so a bad one refuses even requests that are fine
// themselves.
TEST_F(Babel, RefusesAnUnsafeJobName) {
  inphdr.jobnam = "Water`id`";
  request(false, "mol", "mol");
  request(true, "mol", "mol");
  PRTBABEL(0);
  EXPECT_EQ(file("babel.com"), "");
  EXPECT_EQ(file("babelg.com"), "");
  // Warnings go to the output file even when another unit is passed; only the blank line follows
  // the argument.
  const std::string o = file("out");
  EXPECT_NE(o.find(" Warning: babel request 1 not written to babel.com:"), std::string::npos) << o;
  EXPECT_NE(o.find(" Warning: babel request 1 not written to babelg.com:"), std::string::npos) << o;
  EXPECT_EQ(file("log.txt"), "\n");
}

}  // namespace
