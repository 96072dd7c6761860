// The Z-matrix value checks: out-of-range distances and angles folded back
// with a warning line each, impossible reference atoms fatal with their
// exact line, Cartesian atoms left alone.
#include "main/geometry/ingeo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

const double kDeg = 2.0 * 3.14159265358979323846 / 360.0;  // the reader's angle factor

// Each test starts from a chain that the check accepts, so a line on the output file can only come
// from the value the test itself changed.
class Stupid : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    // These blocks are globals. The table-driven tests below call SetUp again before each case and
    // rely on this blanking to drop the values left by the case before.
    zmatdef = zmatdef_blk{};
    zvalue = zvalue_blk{};
    // A well-formed five-atom chain: each atom refers to the ones before it.
    molsize.natom = 5;
    // Atom 1 has no references, and the j < i bound keeps the early rows short: atom 2 gets
    // reference 1, atom 3 gets 2 and 1, atom 5 gets 4, 3 and 2. Atom 4 thus refers to 3, 2, 1, the
    // numbers that the tests on identical references build on.
    for (int i = 2; i <= 5; ++i) {
      for (int j = 1; j <= 3 && j < i; ++j) zmatdef.iz(i, j) = i - j;
      zvalue.r(i) = 2.0;
      zvalue.theta(i) = 109.5 * kDeg;
      zvalue.phi(i) = 60.0 * kDeg;
    }
  }
  Lines out() { return dir_.lines("out"); }
  Lines log() { return dir_.lines("log.txt"); }
};

TEST_F(Stupid, WellFormedZmatrixPassesUnchanged) {
  zvalue.phi(4) = 180.0 * kDeg;    // +pi is in range
  zvalue.theta(5) = 0.0;           // a zero angle passes
  zvalue.phi(5) = -179.0 * kDeg;
  // The copy is compared with exact equality below, so a value in range has to come back bit for
  // bit, not folded out and back with a rounding error.
  const zvalue_blk before = zvalue;
  STUPID();
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(log(), Lines{});
  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(zvalue.r(i), before.r(i)) << i;
    EXPECT_EQ(zvalue.theta(i), before.theta(i)) << i;
    EXPECT_EQ(zvalue.phi(i), before.phi(i)) << i;
  }
}

struct Fold {
  const char* what;
  int atom;
  char field;        // 'r', 't' (theta) or 'p' (phi)
  double value;      // set before the check
  double expected;   // after it
  Lines lines;       // the warnings on the output file
};

// Returning a reference lets the same call set the value before the check and read it afterwards.
// Any letter other than 'r' and 't' selects the torsion.
double& field(int i, char f) { return f == 'r' ? zvalue.r(i) : f == 't' ? zvalue.theta(i) : zvalue.phi(i); }

TEST_F(Stupid, OutOfRangeValuesAreFoldedWithAWarning) {
  const double pi = 3.14159265358979323846;
  // Distances and angles end non-negative, torsions in the half-open range from -pi (left out) to
  // +pi (kept). 400 degrees is 6.98132 rad, and one turn less gives 40 degrees. -7.0 plus 2 pi is
  // -0.71681, still negative, so the sign is flipped as well and two lines appear. -3 pi plus one
  // turn is -pi, just outside the range, so a second turn brings it to +pi. The zero distance
  // draws the warning and stays zero.
  const Fold cases[] = {
      {"zero distance", 2, 'r', 0.0, 0.0,
       {" z-matrix warning: (atom  2)  non-positive bond length      0.00000 (fixed)"}},
      {"negative distance", 3, 'r', -1.5, 1.5,
       {" z-matrix warning: (atom  3)  non-positive bond length     -1.50000 (fixed)"}},
      {"angle of 400 degrees", 3, 't', 400.0 * kDeg, 40.0 * kDeg,
       {" z-matrix warning: (atom  3)  bond angle      6.98132 >= 2*pi (fixed)"}},
      {"angle of two turns and a bit", 4, 't', 4.0 * pi + 0.5, 0.5,
       {" z-matrix warning: (atom  4)  bond angle     13.06637 >= 2*pi (fixed)"}},
      {"angle of exactly 2 pi", 4, 't', 2.0 * pi, 0.0,
       {" z-matrix warning: (atom  4)  bond angle      6.28319 >= 2*pi (fixed)"}},
      {"negative angle", 5, 't', -1.0, 1.0,
       {" z-matrix warning: (atom  5)  non-positive bond angle     -1.00000 (fixed)"}},
      {"angle below -2 pi: folded, then flipped", 3, 't', -7.0, 7.0 - 2.0 * pi,
       {" z-matrix warning: (atom  3)  bond angle     -7.00000 <= -2*pi (fixed)",
        " z-matrix warning: (atom  3)  non-positive bond angle     -0.71681 (fixed)"}},
      {"torsion of -180 degrees becomes +180", 4, 'p', -180.0 * kDeg, 180.0 * kDeg,
       {" z-matrix warning: (atom  4)  torsion angle     -3.14159 < -pi (fixed)"}},
      {"torsion of 190 degrees", 5, 'p', 190.0 * kDeg, -170.0 * kDeg,
       {" z-matrix warning: (atom  5)  torsion angle      3.31613 > pi (fixed)"}},
      {"torsion of 3 turns and a half less a bit", 4, 'p', 7.0 * pi - 0.25, pi - 0.25,
       {" z-matrix warning: (atom  4)  torsion angle     21.74115 > pi (fixed)"}},
      {"torsion of -540 degrees", 5, 'p', -3.0 * pi, pi,
       {" z-matrix warning: (atom  5)  torsion angle     -9.42478 < -pi (fixed)"}},
  };
  for (const Fold& c : cases) {
    SetUp();
    field(c.atom, c.field) = c.value;
    STUPID();
    EXPECT_EQ(out(), c.lines) << c.what;
    // Adding or taking off turns of 2 pi rounds in the last digits, hence a tolerance here where
    // the unchanged values above are compared exactly.
    EXPECT_NEAR(field(c.atom, c.field), c.expected, 1e-12) << c.what;
    EXPECT_EQ(log(), Lines{}) << c.what;
  }
}

TEST_F(Stupid, SecondBondAngleIsFoldedLikeATorsion) {
  // With type -1 the third value of the row is a second bond angle, yet it follows the torsion
  // rule: 250 degrees (4.36332 rad) becomes -110 and keeps its minus sign, where a first bond
  // angle would be flipped to a positive value.
  zmatdef.iztyp(5) = -1;
  zvalue.phi(5) = 250.0 * kDeg;
  STUPID();
  EXPECT_EQ(out(), Lines{" z-matrix warning: (atom  5)  torsion angle      4.36332 > pi (fixed)"});
  EXPECT_NEAR(zvalue.phi(5), -110.0 * kDeg, 1e-12);
}

TEST_F(Stupid, CartesianAtomsAreSkipped) {
  // A Cartesian atom has no references and any coordinates.
  zmatdef.iztyp(3) = 2;
  // In a Z-matrix row a reference of 0 is fatal, so this test also shows that the reference checks
  // pass over the Cartesian atom.
  for (int j = 1; j <= 3; ++j) zmatdef.iz(3, j) = 0;
  // All three values would be altered in a Z-matrix row: a negative distance, an angle below -2 pi
  // and a torsion above pi. They are coordinates here and must stay exactly as they are.
  zvalue.r(3) = -1.0;
  zvalue.theta(3) = -20.0;
  zvalue.phi(3) = 20.0;
  // The rows after it are still checked.
  zvalue.r(4) = -0.5;
  STUPID();
  EXPECT_EQ(out(), Lines{" z-matrix warning: (atom  4)  non-positive bond length     -0.50000 (fixed)"});
  EXPECT_EQ(zvalue.r(3), -1.0);
  EXPECT_EQ(zvalue.theta(3), -20.0);
  EXPECT_EQ(zvalue.phi(3), 20.0);
}

TEST_F(Stupid, WarningsComeInPassOrder) {
  // All distances first, then all angles, then all torsions.
  zvalue.phi(4) = 200.0 * kDeg;
  // The faulty values sit so that atom order and pass order differ: a check going row by row would
  // report atom 3 first, while the expected output starts with the distance of atom 5.
  zvalue.theta(3) = -0.5;
  zvalue.r(5) = -1.0;
  STUPID();
  EXPECT_EQ(out(), (Lines{" z-matrix warning: (atom  5)  non-positive bond length     -1.00000 (fixed)",
                          " z-matrix warning: (atom  3)  non-positive bond angle     -0.50000 (fixed)",
                          " z-matrix warning: (atom  4)  torsion angle      3.49066 > pi (fixed)"}));
}

struct BadReference {
  const char* what;
  // Runs after SetUp, because SetUp blanks the reference table that it changes.
  std::function<void()> set;
  const char* line;
};

TEST_F(Stupid, ImpossibleReferencesAreFatal) {
  // An atom may refer only to earlier ones, so the limit printed last is its own number less one:
  // for atom 5 the reference 7 is reported as 7 > 4. The cases with identical atoms use the
  // chain's own references: atom 5 refers to 4, 3, 2, so a third reference of 4 repeats the first
  // and one of 3 repeats the second.
  const BadReference cases[] = {
      {"first atom number below 1", [] { zmatdef.iz(2, 1) = 0; },
       " z-matrix error: (atom  2)  first atom number    0 < 1"},
      {"first atom number negative", [] { zmatdef.iz(4, 1) = -3; },
       " z-matrix error: (atom  4)  first atom number   -3 < 1"},
      {"first atom number not earlier", [] { zmatdef.iz(3, 1) = 3; },
       " z-matrix error: (atom  3)  first atom number    3 >    2"},
      {"second atom number below 1", [] { zmatdef.iz(3, 2) = 0; },
       " z-matrix error: (atom  3)  second atom number    0 < 1"},
      {"second atom number not earlier", [] { zmatdef.iz(5, 2) = 7; },
       " z-matrix error: (atom  5)  second atom number    7 >    4"},
      {"first and second identical", [] { zmatdef.iz(4, 2) = 3; },
       " z-matrix error: (atom  4)  first & second atoms are identical :   3"},
      {"third atom number below 1", [] { zmatdef.iz(5, 3) = 0; },
       " z-matrix error: (atom  5)  third atom number    0 < 1"},
      {"fourth atom refers to itself", [] { zmatdef.iz(4, 3) = 4; },
       " z-matrix error: (atom  4)  third atom number    4 >    3"},
      {"first and third identical", [] { zmatdef.iz(5, 3) = 4; },
       " z-matrix error: (atom  5)  first and third atoms are identical :   4"},
      {"second and third identical", [] { zmatdef.iz(5, 3) = 3; },
       " z-matrix error: (atom  5)  second and third atoms are identical :   3"},
      {"a distance error comes before an earlier atom's angle error",
       [] {
         // Atom 3 has a bad angle reference and atom 5 a bad distance reference. The distance pass
         // covers all atoms before the angle pass begins, so atom 5 is the one reported.
         zmatdef.iz(3, 2) = 9;
         zmatdef.iz(5, 1) = 5;
       },
       " z-matrix error: (atom  5)  first atom number    5 >    4"},
  };
  for (const BadReference& c : cases) {
    SetUp();
    c.set();
    EXPECT_EQ(dir_.fatal_message([] { STUPID(); }), Lines{c.line}) << c.what;
  }
}

TEST_F(Stupid, WarningsBeforeAnErrorAreKept) {
  zvalue.r(2) = -2.0;
  // The second reference is looked at in the angle pass, after the distance pass has already
  // folded atom 2 and written its warning.
  zmatdef.iz(3, 2) = 0;
  dir_.fatal_message([] { STUPID(); });
  const Lines got = out();
  // Without this stop an empty output would make got[0] read past the end. Only the first line is
  // compared, as the fatal message may follow it.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], " z-matrix warning: (atom  2)  non-positive bond length     -2.00000 (fixed)");
}

}  // namespace
