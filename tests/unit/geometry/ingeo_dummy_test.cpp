// Dummy and counterpoise atoms: the coordinates frozen so that each is held
// by three constraints relative to the real atoms, in both variants, with the
// exact lines on the output and log files; the fatal variant; linear bends
// of a Z-matrix coordinate list.
#include "main/geometry/ingeo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Flags = std::vector<std::array<int, 3>>;  // izf(i, 1..3) of atoms 1..natom

// One atom line: label, nucleus flag, line type and references.
struct Atom {
  const char* label;
  // A value of 0 alone marks an atom that has to be held, whatever its label says; the
  // counterpoise case below uses the label H4.
  int nuc;
  int typ;
  // The atoms that give the distance, the angle and the torsion, in this order; 0 where the row
  // has none.
  int r1, r2, r3;
};

constexpr int Z = 0;  // Z-matrix row
constexpr int C = 2;  // Cartesian atom

// Written once after the warnings of the single atoms, and on the output file only; the log gets
// the warnings and the freezing lines without it.
const Lines kSummary = {"", "Each dummy atom must have at least 3 geometric constraints, ",
                        "so that it's frozen with respect to the non-dummy atoms.", ""};

// Tests call molecule() after SetUp and set their own frozen flags, ties or switches after that,
// then run freeze(). SetUp blanks the tables, so settings made before it would be lost.
class Dummies : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    zmatdef = zmatdef_blk{};
    zvarnam = zvarnam_blk{};
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    // Both switches are globals that tests below turn on, so they have to be put back here or a
    // later test would run the wrong variant or stop with the fatal message.
    kwopts.iopt(275) = 0;
    kwopts.iopt(276) = 0;
  }
  void molecule(const std::vector<Atom>& atoms) {
    molsize.natom = static_cast<int>(atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = atoms[i - 1];
      atlabel.atlab(i) = a.label;
      atomtab.iatnuc(i) = a.nuc;
      zmatdef.iztyp(i) = a.typ;
      // Column 0 repeats the line type, while columns 1 to 3 are the frozen flags of the three
      // coordinates. Only those three are compared by frozen().
      zmatdef.izf(i, 0) = a.typ;
      zmatdef.iz(i, 1) = a.r1;
      zmatdef.iz(i, 2) = a.r2;
      zmatdef.iz(i, 3) = a.r3;
    }
  }
  // What NEOGEO does: DUMBIES, then the variant iopt(275) chooses.
  static void freeze() {
    // The order matters: the flags set here count as constraints in the variant that follows. In
    // the case of X3 and X4 below, the stretch X4-X3 frozen at this step is why X4 is reported
    // with 1 constraint and not 0.
    DUMBIES();
    if (kwopts.iopt(275) == 0)
      FREZDUMBIESV35();
    else
      FREZDUMBIES();
  }
  Flags frozen() const {
    Flags f;
    for (int i = 1; i <= molsize.natom; ++i) f.push_back({zmatdef.izf(i, 1), zmatdef.izf(i, 2), zmatdef.izf(i, 3)});
    return f;
  }
  Lines out() { return dir_.lines("out"); }
  Lines log() { return dir_.lines("log.txt"); }
};

// The left list is taken by value, so shared constants such as kSummary stay unchanged when
// expected outputs are put together from them.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Formaldehyde-like frame C1, O2, H3 and a fourth atom placed from them.
std::vector<Atom> frame_and(const char* label, int nuc) {
  // The fourth row has its stretch to C1, its bend over O2 and its torsion over H3, all real
  // atoms. DUMBIES therefore freezes nothing here, and holding the atom is left wholly to the
  // variant.
  return {{"C1", 1, Z, 0, 0, 0}, {"O2", 1, Z, 1, 0, 0}, {"H3", 1, Z, 2, 1, 0}, {label, nuc, Z, 1, 2, 3}};
}

// ---------------------------------------------------------------------------
// DUMBIES

TEST_F(Dummies, DumbiesFreezesWhatInvolvesOnlyAtomsWithoutANucleus) {
  // A coordinate is frozen only if the row's own atom and all atoms it runs through lack a
  // nucleus. C4 refers to dummy atoms alone but is real itself, so it stays free; the torsion of
  // X6 also passes through C4 and stays free like its bend.
  molecule({
      {"X1", 0, C, 0, 0, 0},  // Cartesian: all three frozen
      {"X2", 0, Z, 1, 0, 0},  // stretch to X1
      {"X3", 0, Z, 2, 1, 0},  // stretch and bend
      {"C4", 1, Z, 3, 2, 1},  // real: nothing
      {"X5", 0, Z, 3, 2, 1},  // stretch already frozen; bend and torsion
      {"X6", 0, Z, 3, 4, 1},  // the bend goes through C4: stretch only
      {"H7", 1, Z, 1, 2, 3},  // real
      {"X8", 0, C, 0, 0, 0},  // Cartesian, already frozen: no line
  });
  // Flags that are already set produce no line but remain set: X5 is reported for its bend and
  // torsion only and still ends with all three frozen.
  zmatdef.izf(5, 1) = 1;
  for (int j = 1; j <= 3; ++j) zmatdef.izf(8, j) = 1;
  DUMBIES();
  // The lines follow the order of the atoms, and within an atom stretch, bend, torsion. The blank
  // line belongs to the torsion message and comes before it.
  EXPECT_EQ(out(), (Lines{" freezing dummy-atom X1  ",
                          " freezing dummy-atom stretch X2  - X1  ",
                          " freezing dummy-atom stretch X3  - X2  ",
                          " freezing dummy-atom bend angle X3  - X2  - X1  ",
                          " freezing dummy-atom bend angle X5  - X3  - X2  ",
                          "",
                          " freezing dummy-atom torsion angle X5  - X3  - X2  - X1  ",
                          " freezing dummy-atom stretch X6  - X3  "}));
  EXPECT_EQ(log(), Lines{});
  EXPECT_EQ(frozen(), (Flags{{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}}));
}

TEST_F(Dummies, DumbiesLeavesAMoleculeWithoutDummiesAlone) {
  molecule({{"O1", 1, Z, 0, 0, 0}, {"H2", 1, Z, 1, 0, 0}, {"H3", 1, Z, 1, 2, 0}});
  DUMBIES();
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(frozen(), (Flags{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
}

// ---------------------------------------------------------------------------
// The two variants on the same molecules

struct Case {
  const char* what;
  std::vector<Atom> atoms;
  // Applied between molecule() and freeze(), so these flags already count when the constraints are
  // added up.
  std::vector<std::array<int, 3>> preset;  // atom, coordinate, 1: frozen by the user
  // The two files differ: the lines written by DUMBIES and the summary go to the output file
  // alone.
  Lines out, log;
  Flags frozen;
};

// Stretch, bend and torsion in this order; tests pick single lines by index when a coordinate is
// already held and needs no freezing.
const Lines kFreezeX4 = {" freezing X4  - C1   stretch to immobilize dummy atom X4  ",
                         " freezing X4  - C1  - O2   bend to immobilize dummy atom X4  ",
                         " freezing X4  - C1  - O2  - H3   torsion to immobilize dummy atom X4  "};

// Expectations that hold for both variants. With two dummy atoms defined from each other, X4
// begins with its stretch to X3 and adds its bend and torsion, which makes three. The row of X3
// offers only a stretch and a bend, so its third constraint has to come from a later row that runs
// through it, the torsion H5-C1-O2-X3. The flag is then set on the row of H5, a real atom, which
// is why H5 ends with {0, 0, 1}.
std::vector<Case> variant_cases() {
  return {
      {"dummy atom placed from real atoms",
       frame_and("X4", 0),
       {},
       Lines{"", "Warning: dummy atom X4   has only 0 geometric constraints"} + kSummary + kFreezeX4,
       Lines{"", "Warning: dummy atom X4   has only 0 geometric constraints"} + kFreezeX4,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
      {"its distance frozen by the user",
       frame_and("X4", 0),
       {{4, 1, 1}},
       Lines{"", "Warning: dummy atom X4   has only 1 geometric constraints"} + kSummary +
           Lines{kFreezeX4[1], kFreezeX4[2]},
       Lines{"", "Warning: dummy atom X4   has only 1 geometric constraints"} + Lines{kFreezeX4[1], kFreezeX4[2]},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
      {"a counterpoise atom is held like a dummy atom",
       frame_and("H4", 0),
       {},
       Lines{"", "Warning: dummy atom H4   has only 0 geometric constraints"} + kSummary +
           Lines{" freezing H4  - C1   stretch to immobilize dummy atom H4  ",
                 " freezing H4  - C1  - O2   bend to immobilize dummy atom H4  ",
                 " freezing H4  - C1  - O2  - H3   torsion to immobilize dummy atom H4  "},
       Lines{"", "Warning: dummy atom H4   has only 0 geometric constraints",
             " freezing H4  - C1   stretch to immobilize dummy atom H4  ",
             " freezing H4  - C1  - O2   bend to immobilize dummy atom H4  ",
             " freezing H4  - C1  - O2  - H3   torsion to immobilize dummy atom H4  "},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
      {"two dummy atoms defined from each other",
       {{"C1", 1, Z, 0, 0, 0}, {"O2", 1, Z, 1, 0, 0}, {"X3", 0, Z, 2, 1, 0}, {"X4", 0, Z, 3, 2, 1},
        {"H5", 1, Z, 1, 2, 3}},
       {},
       Lines{" freezing dummy-atom stretch X4  - X3  ", "",
             "Warning: dummy atom X3   has only 0 geometric constraints", "",
             "Warning: dummy atom X4   has only 1 geometric constraints"} +
           kSummary +
           Lines{" freezing X3  - O2   stretch to immobilize dummy atom X3  ",
                 " freezing X3  - O2  - C1   bend to immobilize dummy atom X3  ",
                 " freezing X4  - X3  - O2   bend to immobilize dummy atom X4  ",
                 " freezing X4  - X3  - O2  - C1   torsion to immobilize dummy atom X4  ",
                 " freezing H5  - C1  - O2  - X3   torsion to immobilize dummy atom X3  "},
       Lines{"", "Warning: dummy atom X3   has only 0 geometric constraints", "",
             "Warning: dummy atom X4   has only 1 geometric constraints",
             " freezing X3  - O2   stretch to immobilize dummy atom X3  ",
             " freezing X3  - O2  - C1   bend to immobilize dummy atom X3  ",
             " freezing X4  - X3  - O2   bend to immobilize dummy atom X4  ",
             " freezing X4  - X3  - O2  - C1   torsion to immobilize dummy atom X4  ",
             " freezing H5  - C1  - O2  - X3   torsion to immobilize dummy atom X3  "},
       {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 1}}},
      {"a frozen coordinate holds one atom only",
       {{"X1", 0, Z, 0, 0, 0}, {"X2", 0, Z, 1, 0, 0}, {"C3", 1, Z, 1, 2, 0}, {"O4", 1, Z, 3, 1, 2},
        {"H5", 1, Z, 3, 4, 1}},
       {},
       Lines{" freezing dummy-atom stretch X2  - X1  ", "",
             "Warning: dummy atom X1   has only 0 geometric constraints", "",
             "Warning: dummy atom X2   has only 1 geometric constraints"} +
           kSummary +
           Lines{" freezing C3  - X1   stretch to immobilize dummy atom X1  ",
                 " freezing C3  - X1  - X2   bend to immobilize dummy atom X2  ",
                 " freezing O4  - C3  - X1   bend to immobilize dummy atom X1  ",
                 " freezing O4  - C3  - X1  - X2   torsion to immobilize dummy atom X2  ",
                 " freezing H5  - C3  - O4  - X1   torsion to immobilize dummy atom X1  "},
       Lines{"", "Warning: dummy atom X1   has only 0 geometric constraints", "",
             "Warning: dummy atom X2   has only 1 geometric constraints",
             " freezing C3  - X1   stretch to immobilize dummy atom X1  ",
             " freezing C3  - X1  - X2   bend to immobilize dummy atom X2  ",
             " freezing O4  - C3  - X1   bend to immobilize dummy atom X1  ",
             " freezing O4  - C3  - X1  - X2   torsion to immobilize dummy atom X2  ",
             " freezing H5  - C3  - O4  - X1   torsion to immobilize dummy atom X1  "},
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {0, 0, 1}}},
      {"a dummy atom held by Cartesian coordinates",
       {{"C1", 1, Z, 0, 0, 0}, {"O2", 1, Z, 1, 0, 0}, {"X3", 0, C, 0, 0, 0}, {"H4", 1, Z, 1, 2, 3}},
       {},
       Lines{" freezing dummy-atom X3  "},
       Lines{},
       {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}}},
      {"real atoms only",
       {{"O1", 1, Z, 0, 0, 0}, {"H2", 1, Z, 1, 0, 0}, {"H3", 1, Z, 1, 2, 0}, {"H4", 1, Z, 1, 2, 3}},
       {{3, 1, 1}},
       Lines{},
       Lines{},
       {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
  };
}

// In the case where a frozen coordinate holds one atom only, the rows serve X1 and X2 in turn. X2
// counts its stretch, then the bend of C3 and the torsion of O4; X1 counts the stretch of C3, the
// bend of O4 and the torsion of H5. The bend C3-X1-X2 contains both atoms but is credited to X2
// alone; otherwise X1 would reach three too early and the last torsion would stay free.
TEST_F(Dummies, BothVariantsHoldEachDummyAtomByThreeConstraints) {
  for (int variant : {0, 1}) {
    for (const Case& c : variant_cases()) {
      // Every case needs blank tables, since flags frozen in the case before would count as
      // constraints in this one.
      SetUp();
      kwopts.iopt(275) = variant;
      molecule(c.atoms);
      for (const auto& [i, j, f] : c.preset) zmatdef.izf(i, j) = f;
      freeze();
      EXPECT_EQ(out(), c.out) << c.what << ", variant " << variant;
      EXPECT_EQ(log(), c.log) << c.what << ", variant " << variant;
      EXPECT_EQ(frozen(), c.frozen) << c.what << ", variant " << variant;
    }
  }
}

// A variable that sets the dummy atom's angle also sets H3's angle: the tie
// holds the dummy atom's angle without freezing it. The real use comes first
// and does not use up the tie.
class SharedAngle : public Dummies {
 protected:
  void SetUp() override {
    Dummies::SetUp();
    // Has to follow the base SetUp, which blanks the tables that the molecule and the variables
    // are written to.
    molecule(frame_and("X4", 0));
    zmatdef.nzvar = 2;
    zvarnam.zvnam(1) = "ang";
    zvarnam.zvnam(2) = "roh";
    // An entry of izv names the variable that sets coordinate j of atom i. Variable 1 sets the
    // angles of both H3 and X4, so its use count below is 2; the count is kept by hand here and
    // must agree with the entries.
    zmatdef.izv(3, 2) = 1;
    zmatdef.izv(4, 2) = 1;
    zvarnam.zvuse(1) = 2;
    zmatdef.izv(2, 1) = 2;  // a variable used once ties nothing
    zvarnam.zvuse(2) = 1;
  }
};

TEST_F(SharedAngle, CountsAsAConstraintInTheOtherVariant) {
  // This variant counts the tie: X4 starts with 1 constraint, and its stretch and torsion make
  // three. The bend flag stays 0, so the shared angle can still change together with that of H3.
  kwopts.iopt(275) = 1;
  freeze();
  const Lines warn = {"", "Warning: dummy atom X4   has only 1 geometric constraints"};
  EXPECT_EQ(out(), (warn + kSummary + Lines{kFreezeX4[0], kFreezeX4[2]}));
  EXPECT_EQ(log(), (warn + Lines{kFreezeX4[0], kFreezeX4[2]}));
  EXPECT_EQ(frozen(), (Flags{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
}

TEST_F(SharedAngle, IsFrozenInTheDefaultVariant) {
  // The default variant takes no notice of the tie. It starts from 0 constraints and freezes all
  // three coordinates of X4, the shared angle included, while the flag of H3 stays 0.
  freeze();
  EXPECT_EQ(log(), (Lines{"", "Warning: dummy atom X4   has only 0 geometric constraints"} + kFreezeX4));
  EXPECT_EQ(frozen(), (Flags{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}));
}

TEST_F(SharedAngle, NegativeUseOfTheVariableTiesToo) {
  kwopts.iopt(275) = 1;
  // A minus sign stands for the same variable, so the tie has to be found by the absolute value;
  // the flags are the same as with +1.
  zmatdef.izv(4, 2) = -1;
  freeze();
  EXPECT_EQ(frozen(), (Flags{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
}

TEST_F(Dummies, FrozenAngleOfARealAtomThroughTheDummyAtomHoldsIt) {
  // H5's angle H5-C1-X4 is frozen by the user: it is X4's first constraint.
  // The default variant then needs X4's stretch and torsion; the other one
  // counts constraints of any kind and takes X4's own stretch and angle.
  const std::vector<Atom> atoms = {{"C1", 1, Z, 0, 0, 0}, {"O2", 1, Z, 1, 0, 0}, {"H3", 1, Z, 2, 1, 0},
                                   {"X4", 0, Z, 1, 2, 3}, {"H5", 1, Z, 1, 4, 2}};
  const Lines warn = {"", "Warning: dummy atom X4   has only 1 geometric constraints"};
  struct Expected {
    Lines freezing;
    Flags frozen;
  };
  // Indexed by the variant number, so the entry of the default variant has to stay first. Both
  // start from the one constraint given by H5 and add two: the default takes stretch and torsion,
  // the other stretch and bend.
  const Expected expected[] = {
      {{kFreezeX4[0], kFreezeX4[2]}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 0}}},
      {{kFreezeX4[0], kFreezeX4[1]}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
  };
  for (int variant : {0, 1}) {
    SetUp();
    kwopts.iopt(275) = variant;
    molecule(atoms);
    // The frozen angle sits in the row of the real atom H5 and must still be set afterwards, as
    // the last flag row of each expectation shows.
    zmatdef.izf(5, 2) = 1;
    freeze();
    EXPECT_EQ(out(), warn + kSummary + expected[variant].freezing) << variant;
    EXPECT_EQ(log(), warn + expected[variant].freezing) << variant;
    EXPECT_EQ(frozen(), expected[variant].frozen) << variant;
  }
}

TEST_F(Dummies, TiedCartesianCoordinateCountsForItsAtom) {
  // Without DUMBIES first: an unfrozen Cartesian dummy atom whose y is tied
  // to another coordinate; x and z are frozen, y is held by the tie.
  molecule({{"C1", 1, Z, 0, 0, 0}, {"O2", 1, Z, 1, 0, 0}, {"X3", 0, C, 0, 0, 0}, {"H4", 1, Z, 1, 2, 3}});
  kwopts.iopt(275) = 1;
  zmatdef.nzvar = 1;
  zmatdef.izv(3, 2) = 1;
  // The second use of the variable is the stretch of the real atom O2. That makes the use count 2
  // and ties the y of X3 to something outside the dummy atom.
  zmatdef.izv(2, 1) = 1;
  zvarnam.zvuse(1) = 2;
  FREZDUMBIES();
  const Lines warn = {"", "Warning: dummy atom X3   has only 1 geometric constraints"};
  // The warning reports 1 constraint, the tied y. Freezing x and z completes the three, but for a
  // Cartesian atom this shows in the flags only; neither file gets a freezing line.
  EXPECT_EQ(out(), warn + kSummary);
  EXPECT_EQ(log(), warn);
  EXPECT_EQ(frozen(), (Flags{{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 0}}));
}

TEST_F(Dummies, TooFewConstraintsAreFatalWhenAsked) {
  molecule(frame_and("X4", 0));
  kwopts.iopt(275) = 1;
  // Turns the shortage into a fatal error instead of freezing further coordinates. The message is
  // the text of the summary without its blank lines.
  kwopts.iopt(276) = 1;
  EXPECT_EQ(dir_.fatal_message([] { freeze(); }),
            (Lines{"Each dummy atom must have at least 3 geometric constraints, ",
                   "so that it's frozen with respect to the non-dummy atoms."}));
  // The atom's own warning came first, on both files; nothing was frozen.
  const Lines got = out();
  // Only the first two lines are compared, as the fatal text may follow them on the same file; the
  // size is tested first so that the indexing stays in bounds.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ((Lines{got[0], got[1]}), (Lines{"", "Warning: dummy atom X4   has only 0 geometric constraints"}));
  const Lines lg = log();
  ASSERT_GE(lg.size(), 2u);
  EXPECT_EQ((Lines{lg[0], lg[1]}), (Lines{"", "Warning: dummy atom X4   has only 0 geometric constraints"}));
  // Each freezing line of the two variants contains this word, so its absence shows that the stop
  // came before any coordinate was frozen.
  for (const std::string& l : got) EXPECT_EQ(l.find("immobilize"), std::string::npos) << l;
}

TEST_F(Dummies, FatalSwitchDoesNothingWhenEveryAtomIsHeld) {
  molecule(frame_and("X4", 0));
  // All coordinates of X4 are frozen beforehand, so it already has three constraints: no warning
  // is due, and without a shortage the switch has nothing to stop.
  for (int j = 1; j <= 3; ++j) zmatdef.izf(4, j) = 1;
  kwopts.iopt(275) = 1;
  kwopts.iopt(276) = 1;
  freeze();
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(Dummies, ReferencesOutsideTheMoleculeAreNoCandidates) {
  // The references are checked later; a bad one must not be looked up.
  for (int variant : {0, 1}) {
    SetUp();
    // The molecule has four atoms, so 9 and 250 lie above the range and 0 and -1 below it. None of
    // them may be used as an index into the atom tables.
    molecule({{"C1", 1, Z, 0, 0, 0}, {"X2", 0, Z, 1, 0, 0}, {"X3", 0, Z, 0, 9, 0}, {"X4", 0, Z, 250, -1, 3}});
    kwopts.iopt(275) = variant;
    freeze();
    // X2 takes its stretch; X3 and X4 take whatever row lists them first.
    const Flags f = frozen();
    // Row 2 has only a distance and row 3 a distance and an angle, and no other row adds to them.
    // X2 thus ends with one flag and X3 with two, and the run still goes on to X4.
    EXPECT_EQ(f[1], (std::array<int, 3>{1, 0, 0})) << variant;
    EXPECT_EQ(f[2], (std::array<int, 3>{1, 1, 0})) << variant;
    EXPECT_EQ(f[3], (std::array<int, 3>{1, 1, 1})) << variant;
    const Lines lg = log();
    ASSERT_FALSE(lg.empty());
    // The references 250 and -1 are printed as blank labels, while the valid third one, X3,
    // appears by name.
    EXPECT_EQ(lg.back(), " freezing X4  -     -     - X3   torsion to immobilize dummy atom X4  ") << variant;
  }
}

// ---------------------------------------------------------------------------
// LINZMAT

class LinearBends : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    zmatdef = zmatdef_blk{};
    zvalue = zvalue_blk{};
    optcoord = optcoord_blk{};
    atlabel = atlabel_blk{};
  }
  // The Z-matrix list of a chain of n (at most 9) atoms A1, A2, ... in
  // which atom i refers to i-1, i-2, i-3.
  void chain(int n) {
    molsize.natom = n;
    int k = 0;
    // The list holds all distances, then all angles, then all torsions. For n atoms the angle of
    // atom i is entry (n-1)+(i-2) and its torsion entry (n-1)+(n-2)+(i-3): with n = 5 and i = 4
    // these are 6 and 8. The tests below address entries by these positions.
    for (int i = 2; i <= n; ++i) set(++k, 1, {i, i - 1, 0, 0});
    for (int i = 3; i <= n; ++i) set(++k, 2, {i, i - 1, i - 2, 0});
    for (int i = 4; i <= n; ++i) set(++k, 3, {i, i - 1, i - 2, i - 3});
    optcnt.nopt = k;
    for (int i = 1; i <= n; ++i) {
      // The label has room for a single digit, which is what limits the chain to 9 atoms.
      const char digit[] = {'A', static_cast<char>('0' + i), '\0'};
      atlabel.atlab(i) = digit;
      // 1.9 rad is about 109 degrees, well away from linear, so only the angles a test changes can
      // trigger a replacement.
      zvalue.theta(i) = 1.9;
    }
  }
  void set(int k, int kind, std::array<int, 4> at) {
    optcoord.izty(k) = kind;
    for (int m = 1; m <= 4; ++m) optcoord.iz(k, m) = at[m - 1];
  }
  // Reads only the first nopt entries. Kinds 1, 2 and 3 are distance, angle and torsion; 5 and 6
  // are the two halves of a linear bend.
  std::vector<int> kinds() const {
    std::vector<int> v;
    for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.izty(k));
    return v;
  }
  std::vector<int> flags() const {
    std::vector<int> v;
    for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.izf(k));
    return v;
  }
};

TEST_F(LinearBends, LinearAngleAndItsTorsionBecomeAFrozenPair) {
  chain(5);  // 4 distances, 3 angles (5..7), 2 torsions (8, 9)
  zvalue.theta(3) = 0.0;           // row 3 has no torsion: left alone
  // With A4, A3 and A2 on one line no plane is defined for the torsion of A4, so that torsion
  // cannot serve as a coordinate.
  zvalue.theta(4) = mathcon.pi;
  zvalue.theta(5) = mathcon.pi * (1.0 - 1e-12);  // not exactly linear
  LINZMAT();
  EXPECT_EQ(dir_.lines("out"), (Lines{" freezing linear bend A4   - A3   - A2  ",
                                      " replacing ill-defined torsion A4   - A3   - A2   - A1  ",
                                      " ... with frozen linear bend A4   - A3   - A2  ",
                                      " use cartesian coordinates if full", " optimization is desired"}));
  // Atom 4 changes in two places: its angle, entry 6, goes from kind 2 to 5 and its torsion, entry
  // 8, from 3 to 6, both frozen. Entries 7 and 9 of atom 5 keep kinds 2 and 3, since an angle
  // about 3e-12 below pi does not count as linear.
  EXPECT_EQ(kinds(), (std::vector<int>{1, 1, 1, 1, 2, 5, 2, 6, 3}));
  EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 1, 0}));
  // The second half is a bend over the same three atoms.
  for (int m = 1; m <= 4; ++m) EXPECT_EQ(optcoord.iz(8, m), (std::array<int, 4>{4, 3, 2, 0})[m - 1]) << m;
}

TEST_F(LinearBends, AlreadyFrozenPairIsReportedWithoutTheClosingLines) {
  chain(4);
  // An angle of 0 counts as linear just as pi does.
  zvalue.theta(4) = 0.0;
  // In a chain of four, entry 5 is the angle of atom 4 and entry 6 its torsion. With both frozen
  // already, the line about freezing the bend and the advice on Cartesian coordinates are left
  // out, but the kinds are still changed to 5 and 6.
  optcoord.izf(5) = 1;
  optcoord.izf(6) = 1;
  LINZMAT();
  EXPECT_EQ(dir_.lines("out"), (Lines{" replacing ill-defined torsion A4   - A3   - A2   - A1  ",
                                      " ... with frozen linear bend A4   - A3   - A2  "}));
  EXPECT_EQ(kinds(), (std::vector<int>{1, 1, 1, 2, 5, 6}));
}

TEST_F(LinearBends, SmallMoleculesAndShortListsAreLeftAlone) {
  // Three atoms have no torsion, so there is nothing to pair with the linear angle and it stays an
  // ordinary bend.
  chain(3);
  zvalue.theta(3) = mathcon.pi;
  LINZMAT();
  EXPECT_EQ(kinds(), (std::vector<int>{1, 1, 2}));
  chain(4);
  zvalue.theta(4) = mathcon.pi;
  // A full list for four atoms has 3 + 2 + 1 = 6 entries. With 5 the torsion that would become the
  // second half is not in the list, so the angle must not be changed alone.
  optcnt.nopt = 5;  // the torsion is missing
  LINZMAT();
  EXPECT_EQ(kinds(), (std::vector<int>{1, 1, 1, 2, 2}));
  // Covers both calls of LINZMAT above, as nothing clears the output between them.
  EXPECT_EQ(dir_.lines("out"), Lines{});
}

}  // namespace
