// The job settings listing: the SCF calculation type name, the narrative
// rows and their layouts (fixed fields, asterisks, the free lines), the rows
// that only print at the verbose level or when the user wrote a keyword, and
// the listing written twice (log, then output) leaving the job state as one
// listing on the output file does.
//
// Expected lines are written out by hand from the layouts: 3X,A,A for most
// lines, I4, I3, F6.3, 1PE10.2 and F18.11 fields behind the text.
#include "main/setup/fault.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/keyreg.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// Pads a type name with blanks to the 16 characters in which the listing stores and prints it, so
// "HF" becomes HF and 14 blanks. Comparing with the short name would fail, since the blanks are
// part of both the stored value and the printed row. A name longer than 16 would be cut.
std::string pad16(std::string s) {
  s.resize(16, ' ');
  return s;
}

// Enters a keyword in the registry as if the user had written it. Some rows stay silent at a
// default value until their keyword is registered, so tests call this before listing. The length
// is passed beside the text and must match it.
void set_by_user(const std::string& name) { SETUSRIN(name, static_cast<int>(name.size())); }

// Starts a test from the default job with empty tables; the test then changes the global blocks
// and reads the listing back through narrative() or with(). Both run the full listing, which
// itself writes to the blocks, so a second call in one test sees what the first one left there.
class FaultListing : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();

    // The defaults are loaded before the resets below, so that nothing INPDEF writes can undo
    // them.
    INPDEF();
    // These flags bring out rows even when the value is a default, so a test starts with them down
    // and raises just the ones it is about.
    std::fill(uset.uset.begin(), uset.uset.end(), 0);
    // The listing keeps the previous name when no rule for the type applies, so a leftover name
    // would show up in the result.
    scftyp.scftyp = "";
    chkset.nwox = 0;
    optcnt.nopt = 0;
    lagrtab.nlagr = 0;
    efldtab.nfield = 0;
    lmppair.nlmpair = 0;
    lmpdel.ndeloc = 0;
    hessopt.nhess = 0;
    // Pairs that a test counts in lie between real atoms, so the pair table
    // of the listing can label them.
    std::fill(gvbpair.igvb1.begin(), gvbpair.igvb1.end(), 1);
    std::fill(gvbpair.igvb2.begin(), gvbpair.igvb2.end(), 1);
    std::fill(lmppair.lmpai.begin(), lmppair.lmpai.end(), 1);
    std::fill(lmppair.lmpaj.begin(), lmppair.lmpaj.end(), 1);
    std::fill(lmpdel.ideloc.begin(), lmpdel.ideloc.end(), 1);
    // The count goes to zero while the atom indices above stay at 1. A test can then raise npair
    // alone, as the type cases do with npair = 2, and still have valid pairs for the tables.
    paircnt.npair = 0;
    // The checks clear lmp2 for a job without MP2.
    taskflg.lmp2 = 0;
  }

  // The narrative lines of one listing on the output file: what follows the
  // empty line and the heading, up to the blank line (a free line holding one
  // blank) that opens the tables.
  Lines narrative() {
    // Tests call this repeatedly with changed settings and compare whole results, so unit 6 is
    // connected again before each listing. The checks below rely on the file beginning with the
    // newest one.
    dir_.connect(6, "out");
    FAULT(6);
    // Buffered lines must reach the file before it is read back.
    fio::flush_all();
    const Lines all = read_lines(dir_ / "out");
    EXPECT_GE(all.size(), 2u);
    // EXPECT_GE records a failure but does not stop, and a function that returns a value cannot
    // use ASSERT, so this guard keeps the two index accesses below in range.
    if (all.size() < 2) return {};
    EXPECT_EQ(all[0], "");
    EXPECT_EQ(all[1], " Non-default options chosen:");
    Lines v(all.begin() + 2, all.end());
    // Drops everything from the first line of exactly two blanks. Rows that merely look empty
    // survive: the three blanks of a functional without a name, and the empty line that ends the
    // user-defined functional. If no such line exists, find returns end() and nothing is dropped.
    v.erase(std::find(v.begin(), v.end(), "  "), v.end());
    return v;
  }
  // The narrative lines that contain text.
  Lines with(const std::string& text) {
    // Runs a new listing and filters its rows, keeping their order. The match is case-sensitive
    // and may fall anywhere in the row, which is why some tests search for "nitial guess", to
    // catch both spellings of the first letter.
    Lines v;
    for (const std::string& l : narrative())
      if (l.find(text) != std::string::npos) v.push_back(l);
    return v;
  }

};

// ---------------------------------------------------------------------------
// SCF calculation type

struct TypeCase {
  int idft, multip, npair, ihamtyp;
  // The name stored before the listing runs. It decides the result just in the rows where no rule
  // fires.
  const char* before;
  const char* type;
};

// The rows pin down which input wins. Pairs beat multiplicity: multip 3 with npair 2 gives GVB,
// not ROHF. Hamiltonian 1 beats pairs and gives ATOMIC-AVG, while Hamiltonian 2 gives OSS without
// a functional but DFT with one. A multiplicity of 0 meets none of the HF or DFT rules.
TEST_F(FaultListing, ScfTypeFollowsMethodMultiplicityPairsAndHamiltonian) {
  const TypeCase cases[] = {
      {0, 1, 0, 0, "", "HF"},
      {0, 3, 0, 0, "", "ROHF"},
      {0, 3, 2, 0, "", "GVB"},
      {0, 1, 2, 0, "", "GVB"},
      {0, 3, 0, 2, "", "OSS"},
      {0, 1, 2, 1, "", "ATOMIC-AVG"},
      {0, 1, 0, 3, "", "USER_HAM"},
      {0, 1, 0, 4, "", "ATOMIC-AVG*"},
      {0, 2, 0, 5, "", "USER_HAM*"},
      {22111, 1, 0, 2, "", "DFT"},
      {22111, 2, 0, 0, "", "RODFT"},
      // No rule applies: the name stays as it was.
      {0, 0, 0, 0, "RODFT", "RODFT"},
      {22111, 0, 0, 0, "OSS", "OSS"},
      {0, 0, 0, 3, "GVB", "USER_HAM"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(std::string("expect ") + c.type);
    taskflg.idft = c.idft;
    paircnt.multip = c.multip;
    paircnt.npair = c.npair;
    hamopt.ihamtyp = c.ihamtyp;
    // Set again for each case, because the name that the previous case produced is still in the
    // block.
    scftyp.scftyp = c.before;
    // Has to run before the name is checked, since it is the listing that works out scftyp.
    const Lines v = narrative();
    EXPECT_EQ(scftyp.scftyp.str(), pad16(c.type));
    const Lines typed = with("SCF calculation type");
    // HF is the default type: the name is stored but no row is printed for it. Other types open
    // the narrative.
    if (std::string(c.type) == "HF") {
      EXPECT_TRUE(typed.empty());
    } else {
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(v[0], "   SCF calculation type: " + pad16(c.type));
    }
  }
}

// An empty narrative does not mean that nothing happened: the listing has still replaced the empty
// type name with HF.
TEST_F(FaultListing, DefaultJobHasNoNarrative) {
  EXPECT_TRUE(narrative().empty());
  EXPECT_EQ(scftyp.scftyp.str(), pad16("HF"));
}

TEST_F(FaultListing, GvbPairsLine) {
  // Twelve pairs between the two atoms of a small molecule.
  molsize.natom = 2;
  // Twelve pairs give a two-digit count, which the I4 field right-aligns as two blanks and 12
  // behind "GVB: ".
  paircnt.npair = 12;
  for (int i = 1; i <= 12; ++i) {
    gvbpair.igvb1(i) = 1;
    gvbpair.igvb2(i) = 2;
  }
  const Lines v = narrative();
  // Row 0 is the calculation type, which is GVB as soon as npair is above zero, so the count comes
  // second.
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[1], "   GVB:   12 pairs");
}

// ---------------------------------------------------------------------------
// Functionals

TEST_F(FaultListing, FunctionalNameCutAtLastNonBlank) {
  // The two rows treat trailing blanks differently. The type row keeps its padding to 16
  // characters, while the functional row, which starts with the same RODFT, ends at its last
  // letter.
  taskflg.idft = 101;
  paircnt.multip = 2;
  EXPECT_EQ(narrative(), (Lines{"   SCF calculation type: " + pad16("RODFT"), "   RODFT=Slater+VWN"}));
  // A code without a name prints the three blanks of the layout only.
  taskflg.idft = -6;
  // Back to multiplicity 1, so the type changes from RODFT to DFT along with the functional.
  paircnt.multip = 1;
  EXPECT_EQ(narrative(), (Lines{"   SCF calculation type: " + pad16("DFT"), "   "}));
}

TEST_F(FaultListing, UserDefinedFunctionalWithoutExactExchange) {
  taskflg.idft = -1;
  // The printed columns are not consecutive table entries: the exchange row takes xexl(1), xexl(9)
  // and xexnl(4) for its first, second and fourth columns. Distinct values show which entry landed
  // where, and the 7.0 set further down would appear if a wrong index were read. Columns left
  // alone print as 0.000000.
  kw29.xexl(1) = 1.0;
  kw29.xexl(9) = -0.25;
  kw29.xexnl(4) = 0.5;
  kw29.xcorl(2) = 1.0;
  kw29.xcornl(2) = 12.5;
  // Coefficients of the table that are not printed.
  kw29.xexnl(2) = 7.0;
  kw29.xcornl(3) = 7.0;
  const Lines expect = {
      "   SCF calculation type: " + pad16("DFT"),
      "   Customized Functional",
      "   User Defined Functional:",
      "   Exchange Functional Coefficients:",
      "   Local-functional    Non-local",
      " Slater    Xalpha    Becke88    PW-GGAIIX",
      "  1.000000 -0.250000  0.000000  0.500000",
      "   Correlation Functional Coefficients:",
      " Local-functional------------------",
      " VWN       VWN5      PZ81      PW91",
      "  0.000000  1.000000  0.000000  0.000000",
      " Non-local---------------",
      " Perdew86    LYP     PW-GGAIIC",
      "  0.000000 12.500000  0.000000",
      "",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, PostScfTypeLaterRulesWin) {
  struct Case {
    int jdft, multip, nwox, mp2;
    const char* type;
  };
  // The rules run in order and a later match replaces the name: jdft with the multiplicity gives
  // DFT or RODFT, nwox turns that into WOX, and mp2 turns it into LMP2. With none of them set, the
  // row is missing altogether.
  const Case cases[] = {
      {2011, 1, 0, 0, "DFT"}, {2011, 3, 0, 0, "RODFT"}, {0, 1, 1, 0, "WOX"},
      {2011, 1, 1, 0, "WOX"}, {0, 1, 1, 1, "LMP2"},     {0, 1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "none");
    // The four inputs are written for each case, so nothing carries over from the one before.
    kw28.jdft = c.jdft;
    paircnt.multip = c.multip;
    chkset.nwox = c.nwox;
    taskflg.mp2 = c.mp2;
    const Lines v = with("Post-SCF correlation type");
    if (c.type)
      EXPECT_EQ(v, (Lines{"   Post-SCF correlation type: " + pad16(c.type)}));
    else
      EXPECT_TRUE(v.empty());
  }
}

// ---------------------------------------------------------------------------
// MP2 and LMP2

TEST_F(FaultListing, Mp2FrozenCoreTextsDifferBetweenCanonicalAndLocal) {
  struct Case {
    int lmp2, mp2;
    Lines lines;
  };
  // The type row says LMP2 for canonical jobs too; just the energy text below it tells the two
  // apart.
  const std::string post = "   Post-SCF correlation type: " + pad16("LMP2");
  // The same mp2 value means different cores. With mp2 = 2 the canonical job freezes 2 electrons
  // for Li-Ar, while the local job already prints the split between Li-Ne and Na-Ar. That split
  // needs mp2 = 3 in a canonical job, and local jobs print it for both 2 and 3.
  const Case cases[] = {
      {0, 1, {post, "   All-electron MP2 energy will be computed"}},
      {0, 2, {post, "   MP2 energy will be computed with 2e frozen core for Li-Ar"}},
      {0,
       3,
       {post, "   MP2 energy will be computed with 2e frozen core for Li-Ne", "      and 10e frozen core for Na-Ar"}},
      {1, 1, {post, "   All-electron LMP2 energy will be computed"}},
      {1,
       2,
       {post, "   LMP2 energy will be computed with 2e frozen core for Li-Ne", "      and 10e frozen core for Na-Ar"}},
      {1,
       3,
       {post, "   LMP2 energy will be computed with 2e frozen core for Li-Ne", "      and 10e frozen core for Na-Ar"}},
      // Without user-specified bonds mp2 = 4 prints nothing of its own.
      {1, 4, {post}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lmp2) + "/" + std::to_string(c.mp2));
    taskflg.lmp2 = c.lmp2;
    taskflg.mp2 = c.mp2;
    EXPECT_EQ(narrative(), c.lines);
  }
}

TEST_F(FaultListing, LmpBondsDelocalizationAndLocalization) {
  taskflg.lmp2 = 1;
  taskflg.mp2 = 4;
  // Counts alone are enough here, because SetUp filled the pair and delocalization atoms with atom
  // 1. With bonds present, mp2 = 4 gains the text that it lacks in the test above.
  lmppair.nlmpair = 2;
  lmpdel.ndeloc = 1;
  lmpdel.iheter = 1;
  // Core and valence orbitals have separate switches with the same codes: 0 is not localized, 2 is
  // atomic and 3 is basis function Pipek-Mezey. Unequal values here would expose a mix-up of the
  // two.
  kw26.loclmp2c = 2;
  kw26.loclmp2v = 0;
  const Lines expect = {
      "   Post-SCF correlation type: " + pad16("LMP2"),
      "   LMP2 energy will be computed using only ",
      "      user-specified bonds",
      "   User-specified bonds will be LMP2 correlated",
      "   User-specified bonds will be delocalized in LMP2",
      "   Heteroatom bonds will be LMP2 correlated",
      "   Core orbitals localized via atomic Pipek-Mezey localization",
      "   Valence orbitals not localized",
  };
  EXPECT_EQ(narrative(), expect);
  // Localization lines belong to lmp2 = 1 only.
  taskflg.lmp2 = 2;
  EXPECT_TRUE(with(" orbitals ").empty());
  taskflg.lmp2 = 1;
  kw26.loclmp2c = 3;
  kw26.loclmp2v = 3;
  EXPECT_EQ(with(" orbitals "), (Lines{"   Core orbitals localized via basis function Pipek-Mezey localization",
                                       "   Valence orbitals localized via basis function Pipek-Mezey localization"}));
}

// ---------------------------------------------------------------------------
// Geometry optimization

TEST_F(FaultListing, VerboseTransitionStateSearchAtDefaults) {
  // Level 2 makes the listing report optimizer settings that are still at their defaults.
  kwopts.ip(192) = 2;
  taskflg.igeopt = 2;
  const Lines expect = {
      "   Transition state optimization",
      "   Geometry will be optimized in redundant internal coordinates",
      "   Use projection method to maintain geometry constraints",
      "   Optimize geometry with fixed trust radius",
      "   Use level-shifting to restrict geometry steps",
      "   RFO level-shifting used",
      "   Transition vector is lowest Hessian eigenvector",
      "   BFGS Hessian-updating used",
      "   Geometry DIIS turned off",
  };
  EXPECT_EQ(narrative(), expect);
  // The same job at the normal level says nothing about its defaults.
  kwopts.ip(192) = 1;
  // The first two rows describe the job itself and remain; the other seven were there because of
  // the print level.
  EXPECT_EQ(narrative(), (Lines{expect[0], expect[1]}));
}

// None of the values is changed. Marking them as written by the user, three by keyword and one
// through flag 77, is enough to bring out four default rows at the normal print level.
TEST_F(FaultListing, UserChoicesShowDefaultValues) {
  taskflg.igeopt = 1;
  for (const char* k : {"ilagr", "itradj", "itrcut"}) set_by_user(k);
  uset.uset(77) = 1;
  EXPECT_EQ(narrative(), (Lines{"   Geometry will be optimized in redundant internal coordinates",
                                "   Use projection method to maintain geometry constraints",
                                "   Optimize geometry with fixed trust radius",
                                "   Use level-shifting to restrict geometry steps", "   RFO level-shifting used"}));
}

TEST_F(FaultListing, CoordinateKinds) {
  taskflg.igeopt = 1;
  // Codes 1 and 2 have their own names, and both 0 and 3 fall through to Cartesian.
  const std::pair<int, const char*> cases[] = {{1, "redundant internal coordinates"},
                                               {2, "z-matrix coordinates"},
                                               {0, "Cartesian coordinates"},
                                               {3, "Cartesian coordinates"}};
  for (const auto& [intopt, text] : cases) {
    optset.intopt = intopt;
    EXPECT_EQ(narrative(), (Lines{std::string("   Geometry will be optimized in ") + text}));
  }
}

// A changed starting radius gets a row of its own and does not open the table of adjustment
// parameters, in contrast to the next test, where a changed threshold does.
TEST_F(FaultListing, CulotFletcherWithOnlyTrustChangedHasNoParameterTable) {
  taskflg.igeopt = 1;
  kw138.itradj = 1;
  kw138.trust = 0.2;
  set_by_user("trust");
  uset.uset(69) = 1;
  EXPECT_EQ(narrative(), (Lines{"   Geometry will be optimized in redundant internal coordinates",
                                "   Culot/Fletcher trust radius adjustment", "      initial trust radius:  0.200"}));
}

TEST_F(FaultListing, TrustRadiusTableOfSecondAdjustment) {
  taskflg.igeopt = 1;
  kw138.itradj = 2;
  kw138.trgmx = 0.05;
  // One changed threshold, trgmx, prints the whole parameter table, so the other five rows show
  // defaults.
  uset.uset(71) = 1;
  // These two leave their defaults, so their rows appear at the normal level without a registered
  // keyword.
  kw138.irfo = 0;
  kw138.itrcut = 0;
  const Lines expect = {
      "   Geometry will be optimized in redundant internal coordinates",
      "   Culot/Fletcher trust radius adjustment",
      "   Also use gradient error to set trust radius",
      "   Use step truncation to restrict geometry steps",
      "   Trust radius adjustment parameters:",
      "     tradmx...............        3.000E-01",
      "     tradmn...............        1.000E-02",
      "     tremx................        2.500E-01",
      "     treok................        2.000E-01",
      "     trescal..............        2.000E+00",
      "     trgmx................        5.000E-02",
      "   RFO level-shifting disabled",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, TransitionVectorChoice) {
  taskflg.igeopt = 2;
  // Particular negative codes select a kind of mode, while a positive value is the mode number
  // itself, printed in three columns: 3 appears as two blanks and 3.
  const std::pair<int, const char*> cases[] = {
      {-1, "   Transition vector is lowest non-torsional mode"},
      {-2, "   Transition vector is lowest stretching mode"},
      {-5, "   Transition vector is product-reactant geometry change"},
      {3, "   Transition vector is Hessian mode   3"},
  };
  for (const auto& [itrvec, line] : cases) {
    optset.itrvec = itrvec;
    EXPECT_EQ(with("Transition vector"), (Lines{line}));
  }
  // A negative code without a text of its own prints no row, instead of being shown as a mode
  // number.
  optset.itrvec = -3;
  EXPECT_TRUE(with("Transition vector").empty());
  // Only transition-state searches report the vector.
  taskflg.igeopt = 1;
  // The same value printed a row in the table above, so its absence here comes from igeopt alone.
  optset.itrvec = 3;
  EXPECT_TRUE(with("Transition vector").empty());
}

TEST_F(FaultListing, ForcesOnlyAndNoOptimizationSkipOptimizerDetails) {
  // Optimizer settings are moved off their defaults first. If they were left alone, the missing
  // rows would prove nothing about igeopt.
  optset.maxitg = 50;
  optset.iaccg = 1;
  optset.inhess = 1;
  optset.nogdiis = 0;
  optset.nhesref = 2;
  kw138.irfo = 0;
  taskflg.igeopt = -1;
  EXPECT_EQ(narrative(), (Lines{"   Forces will be computed, but geometry will not be optimized"}));
  taskflg.igeopt = 0;
  EXPECT_TRUE(narrative().empty());
}

TEST_F(FaultListing, OptimizerDetails) {
  taskflg.igeopt = 1;
  // One digit too many for the I4 field, so the row shows four asterisks instead of the number.
  optset.maxitg = 10000;
  optset.iaccg = 1;
  optset.igrado = 1;
  uset.uset(14) = 1;
  optset.nogdiis = 0;
  optset.inhess = 5;
  // Hessian updating during the optimization and during the refinement have separate switches,
  // ihuptyp and irefhup. Both are 3 here, so the same scheme is named in two rows.
  optset.ihuptyp = 3;
  optset.nhesref = 2;
  optset.irefhup = 3;
  const Lines expect = {
      "   Geometry will be optimized in redundant internal coordinates",
      "   Maximum number of geometry steps: ****",
      "   Tight geometry convergence criteria",
      "   Optimize geometry using gradients only",
      "   geometry convergence criteria:  maximum      rms",
      "     gradient.............        4.500E-04   3.000E-04",
      "     gdiis error vector...        1.000E-02   1.000E-02",
      "     displacement.........        1.800E-03   1.200E-03",
      "     total energy.........        5.000E-05",
      "   Initial Hessian:  analytic 2nd derivatives",
      "   mixed Murtagh-Sargent/Powell Hessian-updating used",
      "   Geometry DIIS extrapolation used",
      "   Refine initial Hessian along   2 lowest mode(s)",
      "   Hessian refinement will use mixed Murtagh-Sargent/Powell updates",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, FrozenCoordinatesCountedByTheListing) {
  taskflg.igeopt = 1;
  optcnt.nopt = 3;
  // Coordinate 1 is frozen, coordinate 2 carries both an izv and an izr mark, and coordinate 3 an
  // izr mark. A coordinate counts once under each mark it has, which gives the totals 1, 1 and 2
  // checked below.
  optcoord.izf(1) = 1;
  optcoord.izv(2) = 1;
  optcoord.izr(2) = 1;
  optcoord.izr(3) = 1;
  uset.uset(72) = 9;  // stale counts are replaced
  EXPECT_EQ(narrative(),
            (Lines{"   Geometry will be optimized in redundant internal coordinates",
                   "      user-selected coordinates frozen", "      user-selected coordinates constrained to be equal",
                   "   Refine initial Hessian along user-selected coordinates"}));
  // Read after narrative(), because the listing does the counting. A result of 1 rather than 10
  // shows that it starts from zero and does not add to the 9 stored above.
  EXPECT_EQ(uset.uset(72), 1);
  EXPECT_EQ(uset.uset(73), 1);
  EXPECT_EQ(uset.uset(74), 2);
  // The listing registers this name itself when it finds frozen coordinates, so running it changes
  // the keyword registry as well as the flags.
  EXPECT_EQ(ISUSRIN("_frozen_", 8), 1);
  // The marks live in a global block, and SetUp resets nopt but does not clear them itself, so the
  // test takes its own back.
  optcoord.izf(1) = 0;
  optcoord.izv(2) = 0;
  optcoord.izr(2) = 0;
  optcoord.izr(3) = 0;
}

// ---------------------------------------------------------------------------
// Solvation, derivatives, frequencies

TEST_F(FaultListing, GasPhaseEnergyAndSolvation) {
  taskflg.isolv = 1;
  taskflg.igeopt = 1;
  linflag.nogas = 1;
  // F18.11 leaves one blank before the 17 characters of -1234.50000000000.
  solvset.esolv0(1) = -1234.5;
  EXPECT_EQ(narrative(), (Lines{"   Geometry will be optimized in redundant internal coordinates",
                                "   Solvation energy will be computed via DelPhi",
                                "   Solvated optimization will not be preceded by gas phase optimization",
                                "   Gas phase energy from .in file:  -1234.50000000000 hartrees"}));
  // Value 2 keeps the row about skipping the gas phase optimization and adds one about the input
  // geometry. The lowercase search text leaves out the energy row, which begins with "Gas".
  linflag.nogas = 2;
  EXPECT_EQ(with("gas"), (Lines{"   Solvated optimization will not be preceded by gas phase optimization",
                                "   Input geometry is assumed to be the optimized gas-phase geometry"}));
}

TEST_F(FaultListing, DerivativesAndFrequencies) {
  hessopt.nmder = 2;
  optset.ihuptyp = -1;
  hessopt.nhess = -1;
  hessopt.ifreq = -1;
  hessopt.irder = 1;
  // Without this flag the IR row would be missing, whatever irder holds.
  uset.uset(23) = 1;
  // F6.3 rounds the factor, so 0.9613 is listed as 0.961.
  kw155.scalfr = 0.9613;
  kw155.isqm = 1;
  kwextra.massav = 1;
  kw154.press = 2.5;
  kwopts.ip(28) = 2;
  const Lines expect = {
      "   Numerical 2nd derivatives will be computed for each geometry",
      "    Numerical derivative calculation restarted",
      "   Vibrational frequencies and related properties will be computed",
      "      from initial Hessian",
      "   IR intensities will be computed",
      "   Vibrational frequencies will be scaled by a factor of  0.961",
      "   Vibrational frequencies will be scaled via SQM method",
      "   Naturally occuring average isotopic masses used ",
      "   Pressure in atmospheres:  2.500",
      "   Thermochemical data will be printed in Joules",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, ThermochemistryLinesOnlyAwayFromTheDefaultTemperature) {
  hessopt.ifreq = 1;
  EXPECT_TRUE(with("Thermochemical").empty());
  // 298.15 read as a 64-bit number is not the single-precision default.
  kw154.tmpini = 298.15;
  // The default is 298.15 rounded to single precision, about 298.149994, and the comparison is
  // exact. The 64-bit value therefore counts as changed, although both print as 298.15 with two
  // decimals.
  Lines v = narrative();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1], "   Thermochemical data will be computed for   1 temperatures starting at");
  EXPECT_EQ(v[2], "       298.15 K, at intervals of   10.00 K");
  // The starting temperature is back at its default, so it is the changed count and step that
  // bring the rows out now.
  kw154.tmpini = sp(298.15);
  kw154.ntemp = 12;
  kw154.tmpstp = 12.5;
  v = narrative();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1], "   Thermochemical data will be computed for  12 temperatures starting at");
  EXPECT_EQ(v[2], "       298.15 K, at intervals of   12.50 K");
}

TEST_F(FaultListing, IrIntensityLinesNeedTheUsersChoice) {
  hessopt.ifreq = 1;
  // The value 0 is silent until flag 23 marks it as the user's choice; then the listing states
  // that the intensities will not be computed.
  hessopt.irder = 0;
  EXPECT_TRUE(with("IR").empty());
  uset.uset(23) = 1;
  EXPECT_EQ(with("IR"), (Lines{"   IR intensities will not be computed"}));
  hessopt.ifreq = 2;
  EXPECT_EQ(with("second"), (Lines{"      from analytic second derivatives"}));
}

// ---------------------------------------------------------------------------
// Polarizabilities, Lewis structures, symmetry, constants

TEST_F(FaultListing, PolarizabilityMethods) {
  kw108.efield = sp(0.006);
  // The code selects the method as well as the quantities: 1 and 2 both use 3 points, but just 2
  // adds hyperpolarizabilities, and 7 does so with 7 points. The CPHF route, -1, has no field row,
  // and 3 prints nothing.
  const std::pair<int, Lines> cases[] = {
      {-1, {"   (Hyper)polarizabilities will be computed via CPHF equations"}},
      {1, {"   Polarizabilities will be computed (3 pt method)", "     using electric field of 0.006 A.U."}},
      {2,
       {"   Polarizabilities and hyperpolarizabilities will be computed (3 pt method)",
        "     using electric field of 0.006 A.U."}},
      {7,
       {"   Polarizabilities and hyperpolarizabilities will be computed (7 pt method)",
        "     using electric field of 0.006 A.U."}},
      {3, {}},
  };
  for (const auto& [ipolar, lines] : cases) {
    kw108.ipolar = ipolar;
    EXPECT_EQ(narrative(), lines) << ipolar;
  }
}

TEST_F(FaultListing, LewisStructureAndGvbSelection) {
  methflg.lewdot = 1;
  // The structure number is repeated in two rows, once for the GVB pairs and once for the radii,
  // as both igvball and ivanset are on.
  methflg.lewstr = 2;
  methflg.igvball = 2;
  methflg.ivanset = 1;
  methflg.igvbsel = 4;
  const Lines expect = {
      "   Lewis dot structure number   2 will be used to set GVB pairs",
      "   Lewis dot structure number   2 will be used to assign Van der Waals radii",
      "   GVB pairs will be used on heteroatoms only",
      "   GVB pairs will be limited to:",
      "          lone pairs only",
  };
  EXPECT_EQ(narrative(), expect);
  // A selection code without a text still prints the heading, with nothing under it. With igvball
  // and ivanset off, the structure number has no use to report and the general row about Lewis
  // structures takes its place.
  methflg.igvbsel = 9;
  methflg.igvball = 0;
  methflg.ivanset = 0;
  EXPECT_EQ(narrative(), (Lines{"   Lewis dot structures will be determined", "   GVB pairs will be limited to:"}));
  methflg.lewdot = -1;
  EXPECT_EQ(with("Lewis"), (Lines{"   Program will halt after Lewis dot analysis"}));
}

TEST_F(FaultListing, SymmetryOnlyWhenWrittenAndNotTheDefault) {
  symflag.isymm = 0;
  EXPECT_TRUE(narrative().empty());
  // isymm is already 0 in the call above and gives no row; the registered keyword is what makes
  // the same value appear.
  set_by_user("isymm");
  EXPECT_EQ(narrative(), (Lines{"   Molecular symmetry not used"}));
  // The keyword is still registered, so the silence comes from the value: 8 is the default.
  symflag.isymm = 8;
  EXPECT_TRUE(narrative().empty());
  symflag.isymm = 3;
  kw150.idoabe = 1;
  convfac.newcon = 0;
  EXPECT_EQ(narrative(), (Lines{"   Symmetry option set to:   3", "   Symmetry restricted to Abelian point group",
                                "   Physical constants: match Gaussian 86 program"}));
}

// ---------------------------------------------------------------------------
// Initial guess and SCF

TEST_F(FaultListing, InitialGuess) {
  // Codes 0, 1 and 3 have a text; 2 and -7 fall back to the number in an I4 field. The code 10,
  // tried below, prints no row at all.
  const std::pair<int, const char*> hf[] = {
      {0, "   HF Initial guess: diagonalize one-electron Hamiltonian"},
      {1, "   HF Initial guess: read from Torvex .in file"},
      {3, "   HF Initial guess: read from GVB2P5 .trn file"},
      {2, "   HF Initial guess: option number    2"},
      {-7, "   HF Initial guess: option number   -7"},
  };
  for (const auto& [iguess, line] : hf) {
    gsssrc.iguess = iguess;
    EXPECT_EQ(with("nitial guess"), (Lines{line}));
  }
  gsssrc.iguess = 10;
  EXPECT_TRUE(with("nitial guess").empty());
  // A single pair changes the prefix from HF to GVB for the same source codes.
  paircnt.npair = 1;
  gsssrc.iguess = 1;
  EXPECT_EQ(with("nitial guess"), (Lines{"   GVB Initial guess: read from Torvex .in file"}));
  gsssrc.iguess = 3;
  EXPECT_EQ(with("nitial guess"), (Lines{"   GVB Initial guess: read from GVB2P5 .trn file"}));
  // The pair is still there, but the GVB guess is now generated from an HF wavefunction. The
  // listing says so and labels the source row HF again.
  taskflg.ihfgvb = 2;
  EXPECT_EQ(with("nitial guess"), (Lines{"   input HF wavefunction will be used for generation of GVB initial guess",
                                         "   HF Initial guess: read from GVB2P5 .trn file"}));
}

TEST_F(FaultListing, ConvergenceAndRohfMethods) {
  struct Case {
    int iconv, irohf, npair, ihamtyp;
    Lines lines;
  };
  // With irohf = 0 the ROHF method follows iconv: 3 gives OCBSE, 4 gives GVBDIIS and 0 gives no
  // row. Codes 4, 5 and 8 name their own method. The last four cases are silent; in the final one,
  // pairs suppress even the GVBDIIS row that iconv = 4 printed above.
  const Case cases[] = {
      {3, 0, 0, 0, {"   DIIS off: use OCBSE convergence method", "  ROHF calculation using OCBSE method"}},
      {4, 0, 0, 0, {"   GVBDIIS convergence method", "  ROHF calculation using GVBDIIS method"}},
      {0, 0, 0, 0, {"   DIIS off: diagonalize Fock matrix"}},
      {6, 5, 0, 0, {"   Generalized Conjugate Gradient convergence", "  ROHF calculation using McWeeny and Diercksen"}},
      {1, 4, 0, 0, {"  ROHF calculation using Binkley, Pople, Dobosh"}},
      {1, 8, 0, 1, {"  ROHF calculation using Fock_alpha"}},
      {1, 2, 0, 0, {}},
      {1, 1, 0, 3, {}},
      {1, 1, 0, 5, {}},
      {4, 1, 2, 0, {}},
  };
  for (const Case& c : cases) {
    kw89.iconv = c.iconv;
    kw89.irohf = c.irohf;
    paircnt.npair = c.npair;
    hamopt.ihamtyp = c.ihamtyp;
    Lines v;
    // Changing pairs and Hamiltonian also produces type rows and others that this table does not
    // describe, so just the convergence and ROHF rows are kept.
    for (const std::string& l : narrative())
      if (l.find("ROHF") != std::string::npos || l.find("DIIS") != std::string::npos ||
          l.find("onvergence") != std::string::npos)
        v.push_back(l);
    EXPECT_EQ(v, c.lines) << c.iconv << "/" << c.irohf << "/" << c.npair << "/" << c.ihamtyp;
  }
}

TEST_F(FaultListing, DiisStartIsAFreeLine) {
  uset.uset(11) = 1;
  kw93.stdiis = 0.05;
  const Lines v = narrative();
  ASSERT_EQ(v.size(), 1u);
  const std::string head = " Start DIIS when error < ";
  ASSERT_EQ(v[0].substr(0, head.size()), head);
  // A free line has no fixed layout for its number, so the value is parsed and compared as a
  // double instead of as text. stod skips the blanks in front of it.
  EXPECT_DOUBLE_EQ(std::stod(v[0].substr(head.size())), 0.05);
}

TEST_F(FaultListing, ScfParameters) {
  kw89.maxit = 0;
  kw89.lastwv = 1;
  uset.uset(19) = 1;
  kw90.vshift = 0.5;
  uset.uset(20) = 1;
  kw90.idenavg = 1;
  uset.uset(21) = 1;
  kw100.ipvirt = 25;
  // No thresholds are set here: flags 13 and 16 bring out the two convergence criteria at their
  // default values.
  uset.uset(13) = 1;
  uset.uset(16) = 1;
  kw107.jksep = 1;
  kw94.noatcor = 1;
  kw94.noupdat = 1;
  kw107.iacc = 2;
  kw94.noauto = 4;
  const Lines expect = {
      "   Maximum number of SCF iterations:    0",
      "   Don't skip diagonalization on the last iteration",
      "   Level shift virtual orbitals by  0.500",
      "   Use density averaging for pre-DIIS iteration",
      "   Include   25 virtuals in output",
      "   Energy convergence criterion:  5.00E-05 hartrees",
      "   RMS density matrix convergence criterion:  5.00E-06",
      "   The J and K operators will be stored separately",
      "   Analytic corrections turned off",
      "   Fock matrix updating turned off",
      "   high accuracy cutoffs used in SCF",
      "   Ultrafine grid used for all SCF iterations",
  };
  EXPECT_EQ(narrative(), expect);
  // A negative count stands for all virtuals and replaces the number in the row.
  kw100.ipvirt = -1;
  EXPECT_EQ(with("virtuals"), (Lines{"   Include all virtuals in output"}));
}

// ---------------------------------------------------------------------------
// Properties

TEST_F(FaultListing, MultipoleMomentsAndChargeFit) {
  kw133.ldips = 2;
  EXPECT_TRUE(narrative().empty());
  // Same value as in the empty listing above, so registering the keyword is what prints the row.
  // The charge fit below is tested in the same way with icfit.
  set_by_user("ldips");
  EXPECT_EQ(narrative(), (Lines{"   Dipole moments will be calculated"}));
  kw133.ldips = 5;
  EXPECT_EQ(narrative(), (Lines{"   Dipole, Quadrupole, Octapole, and Hexadecapole moments will be calculated"}));
  molsize.icfit = 2;
  EXPECT_EQ(with("Electrostatic"), Lines{});
  set_by_user("icfit");
  EXPECT_EQ(with("Electrostatic"), (Lines{"   Electrostatic potential fit to point charges on atomic centers"}));
}

TEST_F(FaultListing, ChargeFitConstraintsByDecimalDigit) {
  // Read digit by digit from the right: 1 is the dipole, 0 the quadrupole and 1 the octapole,
  // hence yes, no, yes. The value 10 used below turns this around for the first two. Total charge
  // has no digit of its own, and -1 is a separate request to try the options in turn.
  kw133.incdip = 101;
  const Lines expect = {
      "   Electrostatic potential fitting constrained to reproduce",
      "     total charge:                yes",
      "     dipole moment:               yes",
      "     traceless quadrupole moment: no ",
      "     traceless octapole moment:   yes",
  };
  EXPECT_EQ(narrative(), expect);
  kw133.incdip = 10;
  const Lines v = narrative();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[2], "     dipole moment:               no ");
  EXPECT_EQ(v[3], "     traceless quadrupole moment: yes");
  kw133.incdip = -1;
  EXPECT_EQ(narrative(), (Lines{"   Try all electrostatic potential fitting constraint options."}));
}

TEST_F(FaultListing, GridsOfPotentialAndDensity) {
  // Both negative grid codes lead to rectangular grids, -2 for the potential and -3 for the
  // density. The 0.750 spacing of the density grid is not set in this test, so it comes from the
  // defaults, while wispc supplies the 0.500.
  kw118.ggrid(5) = -2;
  kw115.wispc = 0.5;
  kw33.ldens = -1;
  kw118.ggrid(7) = -3;
  kw133.mulken = 2;
  const Lines expect = {
      "   Electrostatic potential computed on rectangular",
      "      grid with spacing of  0.500 bohr",
      "   Electron density computed on grid number  -3",
      "      a rectangular grid with spacing of  0.750 bohr",
      "      density will be mapped to a 65x65x65 grid for use with DelPhi/Grasp",
      "   Mulliken populations computed by atom and basis function",
  };
  EXPECT_EQ(narrative(), expect);
}

// ---------------------------------------------------------------------------
// Solvation parameters, basis, limits, Q storage, remaining options

TEST_F(FaultListing, SolvationParametersAgainstTheirDefaults) {
  EXPECT_TRUE(narrative().empty());
  // The single-precision defaults read back as 64-bit numbers differ.
  solvset.sconv = 1.5e-4;
  solvset.epsout = 80.37;
  solvset.radprb = 1.4;
  // 4.0, 2.0 and 3.0 are exact in both precisions, so rounding cannot be what brings out their
  // rows, unlike 80.37 or 1.4. The E format with two decimals shows 80.37 as 8.04E+01.
  solvset.dlphsc = 4.0;
  solvset.epsin = 2.0;
  solvset.rionst = 0.15;
  solvset.exrad = 3.0;
  const Lines expect = {
      "   Solvation energy convergence criterion:  1.50E-04 hartrees",
      "   DelPhi scale factor:   4.00E+00",
      "   Internal dielectric constant:   2.00E+00",
      "   Continuum dielectric constant:   8.04E+01",
      "   Solvent ionic strength (mol/l):   1.50E-01",
      "   Ion exclusion layer thickness (Angstroms):   3.00E+00",
      "   Solvent probe molecule radius:   1.40E+00",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, BasisAndHamiltonianRequests) {
  uset.uset(1) = 1;
  gsssrc.numd = 6;
  gsssrc.idecon = 1;
  kw134.iordboy = 0;
  kw134.ixtrboy = 1;
  // Reported twice: as the calculation type in the first row and as a Hamiltonian request further
  // down.
  hamopt.ihamtyp = 4;
  gsssrc.nosuper = 2;
  kw147.mtest = 1;
  const Lines expect = {
      "   SCF calculation type: " + pad16("ATOMIC-AVG*"),
      "   Using 6 D orbitals",
      "   Internal decontraction of basis functions ",
      "      but no recontraction for SCF purposes",
      "      ONLY USE FOR DEBUGGING PURPOSES",
      "   Orbitals not reordered after Boys localization",
      "   Correct multiple-bond orbitals after Boys localization",
      "   Atomic average Hamiltonian calculation requested",
      "   Use of sp 'superblocks' disabled in gradient",
      "   Trial run to test memory and disk usage only",
  };
  EXPECT_EQ(narrative(), expect);
}

TEST_F(FaultListing, ProgramLimitsInFourDigits) {
  stripsz.mxstrip = 100;
  kw148.mxpage = 2000;
  kw148.mxpr = 50;
  kw148.mxrwr = 20;
  // Seven digits overflow the four-column field, which turns into asterisks right behind the text.
  // The 9999 below is the largest number that still fits.
  kw148.nbcmax = 2000000;
  kw149.ndisk = 9999;
  const Lines expect = {
      "   Maximum columns in NxN strip storage:  100",    "   Memory allocated in scf in chunks of ngblok*2000",
      "   Maximum pair block size in novoro:   50",       "   Max. number of dafs done at once in rwrcalc:   20",
      "   Maximum memory (words) in overlap/KE code****", "   J and K strips stored in core if nfb*nham < 9999",
  };
  EXPECT_EQ(narrative(), expect);
  // The sub-gridblock size is listed whenever the user wrote it.
  set_by_user("nbuck");
  EXPECT_EQ(with("sub-gridblocks"), (Lines{"   Maximum size of sub-gridblocks:   64"}));
}

TEST_F(FaultListing, QStorageByRemainderOfTheQType) {
  const struct {
    int level, q;
    const char* line;
  } cases[] = {
      {1, 0, "   Q will be computed as needed for coarse grid"},
      {1, 10, "   Q will be computed as needed for coarse grid"},
      {1, -1, nullptr},
      {2, 1000, "   Q will be computed as needed for medium grid"},
      {3, 11, "   Q will be stored on disk for fine grid"},
      {3, -1, nullptr},
      {3, -11, nullptr},
      {4, 20, "   Q will be computed as needed for ultrafine grid"},
      {6, -10, "   Q will be computed as needed for gradient grid"},
      {5, 0, nullptr},
  };
  for (const auto& c : cases) {
    // Each case changes a different level, so the defaults are reloaded to undo the one before.
    // lmp2 is cleared again afterwards, as in SetUp.
    INPDEF();
    taskflg.lmp2 = 0;
    kw118.iqdisk(c.level) = c.q;
    EXPECT_EQ(narrative(), c.line ? Lines{c.line} : Lines{}) << c.level << " " << c.q;
  }
}

TEST_F(FaultListing, CutoffMultiplierFieldWidths) {
  // The field is as wide as the exponent needs, up to two columns for positive and three for
  // negative values. Beyond that it overflows: 150 becomes two asterisks after "10**", and -150
  // becomes three.
  const std::pair<int, const char*> cases[] = {
      {5, "10**5"},   {9, "10**9"},   {1, "10**1"},     {10, "10**10"},   {99, "10**99"},    {150, "10****"},
      {-5, "10**-5"}, {-9, "10**-9"}, {-10, "10**-10"}, {-12, "10**-12"}, {-150, "10*****"},
  };
  for (const auto& [ichange, tail] : cases) {
    kwextra.ichange = ichange;
    EXPECT_EQ(narrative(), (Lines{std::string("   All cutoffs multiplied by ") + tail})) << ichange;
  }
}

TEST_F(FaultListing, RemainingOptions) {
  kw64.iunit = 3;
  bondtab.covfac = 1.2;
  kw94.nops = 1;
  set_by_user("nops");
  kw107.idiag = 30;
  kw107.itwice = 2;
  uset.uset(18) = 1;
  kw107.ipopsym = 1;
  kw113.kesep = 1;
  kw113.idelver = 4;
  const Lines expect = {
      "   Geometry input in angstroms & radians",
      "   Covalent radii fudge factor:   1.20E+00",
      "   Fully analytic SCF calculation: pseudospectral method not used",
      "   Using Lanczos method to obtain updated orbitals",
      "     Dimension of Krylov space:   30",
      "   Doing Aijg integrals twice each iteration",
      "   Don't allow # of electrons in each symmetry to change during SCF",
      "   Store KE, NAI, and pt. chg. terms separately",
      "   DelPhi version:    4",
  };
  EXPECT_EQ(narrative(), expect);
  // Separate one-electron terms are not reported for field or solvation jobs.
  efldtab.nfield = 1;
  EXPECT_TRUE(with("KE, NAI").empty());
}

// ---------------------------------------------------------------------------
// Two listings (log, then output) against one

struct Snapshot {
  // The blocks this test watches for changes made by a listing: the keyword registry with its
  // lookup counters, the flags and counts in uset, and the type name. They are held by value, so
  // later listings do not alter a snapshot.
  keyreg_blk reg;
  uset_blk flags;
  scftyp_blk type;
};
Snapshot snapshot() { return {keyreg, uset, scftyp}; }
void restore(const Snapshot& s) {
  keyreg = s.reg;
  uset = s.flags;
  scftyp = s.type;
}
// Compares raw bytes, so a difference in an entry that no test names is found too. This works as
// long as the blocks hold plain data without pointers or owned memory.
bool same_bytes(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(&a.reg, &b.reg, sizeof a.reg) == 0 && std::memcmp(&a.flags, &b.flags, sizeof a.flags) == 0 &&
         std::memcmp(&a.type, &b.type, sizeof a.type) == 0;
}

TEST_F(FaultListing, LogCopyLeavesTheStateAsOneListingDoes) {
  // An optimization with flagged coordinates and rows that ask the registry.
  taskflg.igeopt = 2;
  paircnt.multip = 2;
  optcnt.nopt = 2;
  optcoord.izf(1) = 1;
  optcoord.izr(2) = 1;
  for (const char* k : {"igeopt", "multip", "trust", "isymm", "itradj"}) set_by_user(k);
  // Taken after the keywords are registered and before the first listing, so that both runs can
  // begin from the same state.
  const Snapshot start = snapshot();

  FAULT(6);
  fio::flush_all();
  const Snapshot one = snapshot();
  const Lines out_once = read_lines(dir_ / "out");
  // Asking the registry about a keyword already moves its counter. Two listings would thus
  // normally leave higher counts than one, which is what the comparison below must rule out.
  EXPECT_GT(one.reg.nkylook, start.reg.nkylook);
  EXPECT_EQ(one.reg.nkywd, start.reg.nkywd + 1);  // "_frozen_"

  // Without this the second run would begin with "_frozen_" registered and the counters already
  // advanced, and could not be compared with the first.
  restore(start);
  dir_.connect(6, "out");
  // Log first, then output: this is the order in which the pair has to leave the state of a single
  // listing.
  FAULT(0);
  FAULT(6);
  fio::flush_all();
  EXPECT_TRUE(same_bytes(snapshot(), one));
  // same_bytes only answers yes or no; checking the two counters separately shows their values
  // when they differ.
  EXPECT_EQ(keyreg.nkylook, one.reg.nkylook);
  EXPECT_EQ(keyreg.nkyprobe, one.reg.nkyprobe);
  // This job requests none of the tables that go to the output alone, so both files must equal the
  // single listing line for line.
  EXPECT_EQ(read_lines(dir_ / "out"), out_once);
  EXPECT_EQ(read_lines(dir_ / "log.txt"), out_once);

  // Takes back the global marks, as in the frozen coordinates test.
  optcoord.izf(1) = 0;
  optcoord.izr(2) = 0;
}

}  // namespace
