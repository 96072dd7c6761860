// The distance tables (closed-form distances and unit vectors, the
// coincident-pair rules of both builders), the pair screening and its
// surviving-pair line, the coincident- and close-atom check, and the
// bond-length, angle and torsion prints with their exact lines.
#include "main/geometry/geom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// No builder can produce -7 by itself: a distance is not negative and a unit vector component lies
// between -1 and 1. An entry that still holds it was therefore not written.
constexpr double kUntouched = -7.0;  // table entries no builder may write
// This is 1e-12 rounded to single precision and held as a double. The tests compare it with
// EXPECT_EQ, so the plain double literal 1e-12 would not match.
constexpr double kCoincident = 9.999999960041972e-13;

// Fixture for tests of routines that take their input from global blocks and leave results there
// or in output files. A test places atoms, runs a builder to fill the distance tables, then checks
// the tables or runs a routine that reads them. Tests with several cases call SetUp() again for
// each one, so that neither block contents nor printed lines carry over.
class DistTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    convfac.newcon = 0;
    FACTORS();
    kwopts = kwopts_blk{};
    // The screening cutoff, which the estimates in the pair screening tests are chosen around.
    cuts.cut(11) = sp(1e-9);
    // atom() only ever raises natom, so without this reset a case with fewer atoms would keep the
    // larger count of the case before.
    molsize.natom = 0;
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    bondtab = bondtab_blk{};
    // This also returns the expmin values to 0. A pair with a zero exponent survives the
    // screening, so tests that set no exponents have no negligible pairs.
    pairscr = pairscr_blk{};
    for (auto* m : {&distmat.dist, &distmat.dist2, &distmat.unitx, &distmat.unity, &distmat.unitz})
      std::fill(m->begin(), m->end(), kUntouched);
  }
  // Atom i at (x, y, z) bohr with all four flags set.
  void atom(int i, const char* lab, double x, double y, double z) {
    // natom becomes the highest index used, so atoms may be placed in any order, but a skipped
    // index would still count as an atom.
    molsize.natom = std::max(molsize.natom, i);
    atomtab.xyz(i, 1) = x;
    atomtab.xyz(i, 2) = y;
    atomtab.xyz(i, 3) = z;
    // CKDREL passes over an atom whose four flags are all 0, so atoms get all of them here and a
    // test clears those it wants off.
    atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    atlabel.atlab(i) = lab;
  }
  // The same, in angstrom.
  void atom_a(int i, const char* lab, double x, double y, double z) {
    // convfac.bohr is the length of one bohr in angstrom, hence the division. SetUp() must have
    // run before it is read.
    const double b = convfac.bohr;
    atom(i, lab, x / b, y / b, z / b);
  }
  // Sets both triangles of iconn. The shell is the number of bonds between the atoms: 1 for
  // bonded, 2 for atoms that share a neighbour, 3 for the ends of a four-atom chain.
  void conn(int i, int j, int shell) { bondtab.iconn(i, j) = bondtab.iconn(j, i) = shell; }
  Lines out() { return dir_.lines("out"); }
  Lines log() { return dir_.lines("log.txt"); }
};

// ---------------------------------------------------------------------------
// Distance tables

TEST_F(DistTest, OneAtomHasAZeroDistanceAndOneSurvivingPair) {
  atom(1, "He1", 1.0, 2.0, 3.0);
  // Level 2 is the lowest at which UNITVEC prints the surviving-pair line.
  kwopts.ip(5) = 2;
  UNITVEC();
  EXPECT_EQ(distmat.dist(1, 1), 0.0);
  EXPECT_EQ(distmat.dist2(1, 1), 0.0);
  EXPECT_EQ(distmat.unitx(1, 1), kUntouched);  // the diagonal of the unit vectors is not written
  EXPECT_EQ(pairscr.ipairx(1, 1), 0);
  // An atom paired with itself counts, so n atoms give n(n+1)/2 pairs: 1 for one atom, 3 for two,
  // 10 for four.
  EXPECT_EQ(out(), Lines{"  number of surviving atom pairs:     1  out of:     1"});
}

TEST_F(DistTest, TablesHoldDistancesAndOpposedUnitVectors) {
  // Differences (3, 4, 12) and (-2, 0, 0): distances 13 and 2, and
  // atom 3 to atom 2 is (-5, -4, -12), sqrt(185). Both builders agree on
  // separated atoms.
  for (auto build : {std::function<void()>(UNITVEC), std::function<void()>([] { UNITVEC1(atomtab.xyz); })}) {
    // The tables go back to kUntouched before each builder, so the second one cannot pass on
    // values the first one left.
    SetUp();
    atom(1, "C1", 1.0, 2.0, 3.0);
    atom(2, "C2", 4.0, 6.0, 15.0);
    atom(3, "C3", -1.0, 2.0, 3.0);
    build();
    EXPECT_DOUBLE_EQ(distmat.dist(1, 2), 13.0);
    EXPECT_DOUBLE_EQ(distmat.dist2(1, 2), 169.0);
    // Entry (i, j) points from atom i to atom j: x runs from 1 to 4, so the component is +3/13,
    // and (2, 1) holds the opposite sign.
    EXPECT_DOUBLE_EQ(distmat.unitx(1, 2), 3.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.unity(1, 2), 4.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.unitz(1, 2), 12.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.unitx(2, 1), -3.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.unity(2, 1), -4.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.unitz(2, 1), -12.0 / 13.0);
    EXPECT_DOUBLE_EQ(distmat.dist(3, 1), 2.0);
    EXPECT_DOUBLE_EQ(distmat.unitx(1, 3), -1.0);
    EXPECT_EQ(distmat.unity(1, 3), 0.0);
    EXPECT_DOUBLE_EQ(distmat.dist(2, 3), std::sqrt(185.0));
    EXPECT_DOUBLE_EQ(distmat.dist2(3, 2), 185.0);
    EXPECT_DOUBLE_EQ(distmat.unitz(3, 2), 12.0 / std::sqrt(185.0));
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(distmat.dist(i, i), 0.0);
      EXPECT_EQ(distmat.dist2(i, i), 0.0);
      // Exact comparison on purpose: both triangles must hold the same value to the last bit.
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(distmat.dist(i, j), distmat.dist(j, i));
    }
    // Only rows and columns 1..natom are written.
    EXPECT_EQ(distmat.dist(4, 1), kUntouched);
    EXPECT_EQ(distmat.dist(1, 4), kUntouched);
    EXPECT_EQ(distmat.unitx(3, 4), kUntouched);
    EXPECT_EQ(distmat.dist2(4, 4), kUntouched);
  }
}

TEST_F(DistTest, CoincidentAtomsGetTheTinyDistanceAndTheXAxis) {
  atom(1, "O1", 0.5, -1.0, 2.0);
  atom(2, "O2", 0.5, -1.0, 2.0);
  UNITVEC();
  for (auto [i, j] : {std::array{1, 2}, std::array{2, 1}}) {
    EXPECT_EQ(distmat.dist(i, j), kCoincident);
    // dist2 holds the tiny distance itself, not its square, so dist2 = dist * dist does not hold
    // for a coincident pair.
    EXPECT_EQ(distmat.dist2(i, j), kCoincident);
    // Both directions get +1, so for coincident atoms the vectors (1, 2) and (2, 1) are equal
    // instead of opposed.
    EXPECT_EQ(distmat.unitx(i, j), 1.0);
    EXPECT_EQ(distmat.unity(i, j), 0.0);
    EXPECT_EQ(distmat.unitz(i, j), 0.0);
  }
}

struct NearCase {
  const char* what;
  double dy;          // atom 2 is at (0, dy, 0), atom 1 at the origin
  // True where UNITVEC1 is expected to treat the pair as coincident; UNITVEC treats none of these
  // cases so.
  bool unitvec1_coincident;
};

// UNITVEC takes only an exact zero for coincidence; UNITVEC1 takes any pair
// not farther apart than 1e-12 bohr and keeps the raw differences.
TEST_F(DistTest, CoincidenceThresholdsOfTheTwoBuilders) {
  // The middle case sits exactly on the limit and shows that UNITVEC1 includes it.
  const NearCase cases[] = {
      {"5e-14 apart", 5e-14, true},
      {"exactly the tiny distance apart", kCoincident, true},
      {"just above the tiny distance", 2e-12, false},
  };
  for (const NearCase& c : cases) {
    SetUp();
    atom(1, "H1", 0.0, 0.0, 0.0);
    atom(2, "H2", 0.0, c.dy, 0.0);
    UNITVEC();
    EXPECT_EQ(distmat.dist(1, 2), c.dy) << c.what;
    // For 5e-14 the square is 2.5e-27. UNITVEC stores it as it is, without raising it to the tiny
    // distance.
    EXPECT_EQ(distmat.dist2(1, 2), c.dy * c.dy) << c.what;
    EXPECT_EQ(distmat.unitx(1, 2), 0.0) << c.what;
    EXPECT_EQ(distmat.unity(1, 2), 1.0) << c.what;
    EXPECT_EQ(distmat.unity(2, 1), -1.0) << c.what;

    // Runs on the same atoms without a new SetUp(), so in the coincident cases it has to replace
    // the ordinary values UNITVEC has just stored.
    UNITVEC1(atomtab.xyz);
    if (c.unitvec1_coincident) {
      EXPECT_EQ(distmat.dist(1, 2), kCoincident) << c.what;
      EXPECT_EQ(distmat.dist2(1, 2), kCoincident) << c.what;
      EXPECT_EQ(distmat.unitx(1, 2), 1.0) << c.what;
      // The y component is the plain difference, 5e-14 in the first case, and not the 1.0 that
      // division by the distance gave in UNITVEC.
      EXPECT_EQ(distmat.unity(1, 2), c.dy) << c.what;
      EXPECT_EQ(distmat.unity(2, 1), -c.dy) << c.what;
      EXPECT_EQ(distmat.unitz(1, 2), 0.0) << c.what;
    } else {
      EXPECT_EQ(distmat.dist(1, 2), c.dy) << c.what;
      EXPECT_EQ(distmat.unitx(1, 2), 0.0) << c.what;
      EXPECT_EQ(distmat.unity(1, 2), 1.0) << c.what;
    }
  }
}

TEST_F(DistTest, Unitvec1LeavesTheScreeningAndTheOutputAlone) {
  atom(1, "C1", 0.0, 0.0, 0.0);
  atom(2, "C2", 40.0, 0.0, 0.0);
  // The exponents give 5 * 5 / 10 * 40^2 = 4000, and exp(-4000) underflows to 0, far below the
  // cutoff.
  pairscr.expmin(1) = pairscr.expmin(2) = 5.0;  // a negligible pair for UNITVEC
  // UNITVEC writes only 0 or 1 here in these tests, so a 9 that is still there shows the entry was
  // not touched.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) pairscr.ipairx(i, j) = 9;
  // At this level UNITVEC would print its pair line, so the empty output below is not just the
  // effect of a low print level.
  kwopts.ip(5) = 2;
  UNITVEC1(atomtab.xyz);
  EXPECT_DOUBLE_EQ(distmat.dist(1, 2), 40.0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(pairscr.ipairx(i, j), 9);
  EXPECT_EQ(out(), Lines{});
}

// ---------------------------------------------------------------------------
// Pair screening

struct ScreenCase {
  const char* what;
  // The estimate is 2 pi exp(-h) / (a1 + a2) with h = a1 a2 / (a1 + a2) * r^2.
  double a1, a2;      // expmin of atoms 1 and 2
  double r;           // their distance, bohr
  // 1 when the estimate falls below cut(11), 0 when the pair survives.
  int negligible;     // ipairx(1, 2) expected
};

// The remaining cases by the same estimate: exponents 0.1 and 1e9 at 20 bohr give h of about 40
// and a value near 3e-26, which is negligible. Exponents 0 and 2 give h = 0 and a value of pi,
// which survives. Exponents 1 and 1 at 2 bohr give h = 2 and about 0.43, which survives too.
TEST_F(DistTest, PairScreeningByTheOverlapEstimate) {
  // With exponents 0.1 the estimate is 2 pi exp(-0.05 r^2) / 0.2: about
  // 6.5e-8 at 20 bohr, 1.2e-9 at 21.9 and 7.8e-10 at 22.1 (cut(11) 1e-9).
  const ScreenCase cases[] = {
      {"20 bohr, exponents 0.1 (estimate 6.5e-8)", 0.1, 0.1, 20.0, 0},
      {"21.9 bohr, just above the cut", 0.1, 0.1, 21.9, 0},
      {"22.1 bohr, just below the cut", 0.1, 0.1, 22.1, 1},
      {"large exponents (h = 200, estimate 0)", 1.0, 1.0, 20.0, 1},
      {"an atom without primitives (1e9)", 0.1, 1e9, 20.0, 1},
      {"exponents not written yet (0)", 0.0, 0.0, 20.0, 0},
      {"one exponent 0: h = 0", 0.0, 2.0, 20.0, 0},
      {"close atoms with large exponents", 1.0, 1.0, 2.0, 0},
  };
  for (const ScreenCase& c : cases) {
    SetUp();
    atom(1, "C1", 0.0, 0.0, 0.0);
    atom(2, "C2", 0.0, 0.0, c.r);
    pairscr.expmin(1) = c.a1;
    pairscr.expmin(2) = c.a2;
    // 7 is neither possible result, so the checks below also prove that the diagonal is written.
    pairscr.ipairx(1, 1) = pairscr.ipairx(1, 2) = pairscr.ipairx(2, 1) = pairscr.ipairx(2, 2) = 7;
    kwopts.ip(5) = 2;
    UNITVEC();
    EXPECT_EQ(pairscr.ipairx(1, 2), c.negligible) << c.what;
    EXPECT_EQ(pairscr.ipairx(2, 1), c.negligible) << c.what;
    EXPECT_EQ(pairscr.ipairx(1, 1), 0) << c.what;
    EXPECT_EQ(pairscr.ipairx(2, 2), 0) << c.what;
    // The negligible pair is stored in both triangles but taken off the count once: 3 - 1 = 2.
    const Lines line = {c.negligible ? "  number of surviving atom pairs:     2  out of:     3"
                                     : "  number of surviving atom pairs:     3  out of:     3"};
    EXPECT_EQ(out(), line) << c.what;
  }
}

// The same pair survives at the default cutoff of 1e-9, so the changed result comes from cut(11)
// alone, which UNITVEC reads when it is called.
TEST_F(DistTest, ScreeningFollowsTheCutoff) {
  atom(1, "C1", 0.0, 0.0, 0.0);
  atom(2, "C2", 0.0, 0.0, 20.0);
  pairscr.expmin(1) = pairscr.expmin(2) = 0.1;
  cuts.cut(11) = 1e-7;  // the estimate 6.5e-8 is now below it
  UNITVEC();
  EXPECT_EQ(pairscr.ipairx(1, 2), 1);
}

TEST_F(DistTest, SurvivingPairsAmongSeveralAtoms) {
  // Atoms 1 and 2 close, atom 3 far from both: two negligible pairs; atom 4
  // has no exponent and survives with everyone.
  atom(1, "C1", 0.0, 0.0, 0.0);
  atom(2, "C2", 1.0, 0.0, 0.0);
  atom(3, "C3", 0.0, 30.0, 0.0);
  atom(4, "C4", 0.0, 0.0, 50.0);
  // Pair 1-2 has h = 0.25 * 1 and survives. Pairs 1-3 and 2-3 have h of about 225 and are
  // negligible. Atom 4 keeps the 0 from SetUp().
  pairscr.expmin(1) = pairscr.expmin(2) = pairscr.expmin(3) = 0.5;
  kwopts.ip(5) = 10;
  UNITVEC();
  EXPECT_EQ(pairscr.ipairx(1, 2), 0);
  EXPECT_EQ(pairscr.ipairx(1, 3), 1);
  EXPECT_EQ(pairscr.ipairx(3, 2), 1);
  EXPECT_EQ(pairscr.ipairx(4, 3), 0);
  // Four atoms make 4 * 5 / 2 = 10 pairs, less the two negligible ones.
  EXPECT_EQ(out(), Lines{"  number of surviving atom pairs:     8  out of:    10"});
}

TEST_F(DistTest, SurvivingPairLineOnlyAtPrintLevels2To10) {
  // Both ends of the printing range, with the levels just outside them.
  const std::pair<int, bool> cases[] = {{0, false}, {1, false}, {2, true}, {10, true}, {11, false}};
  for (auto [ip5, shown] : cases) {
    SetUp();
    atom(1, "N1", 0.0, 0.0, 0.0);
    atom(2, "N2", 0.0, 0.0, 2.0);
    kwopts.ip(5) = ip5;
    UNITVEC();
    EXPECT_EQ(out(), shown ? Lines{"  number of surviving atom pairs:     3  out of:     3"} : Lines{})
        << "ip(5) = " << ip5;
  }
}

// ---------------------------------------------------------------------------
// Geometry check

TEST_F(DistTest, CoincidentAtomsEndTheRun) {
  atom(1, "O1", 0.0, 0.0, 0.0);
  atom(2, "O2", 0.0, 0.0, 0.0);
  // CKDREL works from the distance tables, so a builder has to run first. Here it stores the tiny
  // distance for the pair.
  UNITVEC();
  // The run ends inside CKDREL, so ireason has no result to check; the message is compared
  // instead.
  EXPECT_EQ(dir_.fatal_message([] {
    int ireason = 0;
    CKDREL(ireason);
  }),
            Lines{" Atoms   1 and  2 have the same coordinates!"});
}

TEST_F(DistTest, CoincidentPairIsNamedLowerAtomFirst) {
  // Atoms 2 and 4 are 0.0005 bohr apart (below 0.001): the first pair found.
  atom(1, "C1", 0.0, 0.0, 0.0);
  atom(2, "H2", 0.0, 3.0, 0.0);
  atom(3, "H3", 0.0, -3.0, 0.0);
  atom(4, "H4", 0.0, 3.0005, 0.0);
  UNITVEC();
  // The message gives atom numbers, not labels, and the run ends at this first pair.
  EXPECT_EQ(dir_.fatal_message([] {
    int ireason = 0;
    CKDREL(ireason);
  }),
            Lines{" Atoms   2 and  4 have the same coordinates!"});
}

TEST_F(DistTest, CloseAtomsAreWarnedAboutOnOutputAndLog) {
  const Lines warning = {"WARNING: atoms  1 and  2 are < 0.3 A apart"};
  // A nonzero iopt(290) lets the close pair pass with ireason 1, but the warning is still written
  // to both files.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}};  // iopt(290), ireason
  for (auto [iopt290, expected] : cases) {
    SetUp();
    atom_a(1, "H1", 0.0, 0.0, 0.0);
    atom_a(2, "H2", 0.2, 0.0, 0.0);
    kwopts.iopt(290) = iopt290;
    UNITVEC();
    // CKDREL returns 0 or 1, so the start value -5 shows that it sets ireason in both cases.
    int ireason = -5;
    CKDREL(ireason);
    EXPECT_EQ(ireason, expected) << "iopt(290) = " << iopt290;
    EXPECT_EQ(out(), warning);
    EXPECT_EQ(log(), warning);
  }
}

TEST_F(DistTest, EveryClosePairIsReported) {
  // A row at 0.2 angstrom steps: 1-2 and 2-3 are close, 1-3 (0.4) is not;
  // atom 4 is 0.29 angstrom from atom 3, atom 5 0.31 from atom 4.
  atom_a(1, "H1", 0.0, 0.0, 0.0);
  atom_a(2, "H2", 0.2, 0.0, 0.0);
  atom_a(3, "H3", 0.4, 0.0, 0.0);
  atom_a(4, "H4", 0.4, 0.29, 0.0);
  atom_a(5, "H5", 0.4, 0.6, 0.0);
  UNITVEC();
  // Starts at the opposite of the expected result, so the 0 must come from CKDREL. Unlike a
  // coincident pair, a close pair does not stop the search.
  int ireason = 1;
  CKDREL(ireason);
  EXPECT_EQ(ireason, 0);
  const Lines warnings = {"WARNING: atoms  1 and  2 are < 0.3 A apart",
                          "WARNING: atoms  2 and  3 are < 0.3 A apart",
                          "WARNING: atoms  3 and  4 are < 0.3 A apart"};
  EXPECT_EQ(out(), warnings);
  EXPECT_EQ(log(), warnings);
}

// The closest atoms are 0.957 angstrom apart, well over the 0.3 limit, so the check returns 1 and
// writes nothing.
TEST_F(DistTest, AcceptableGeometryPasses) {
  atom_a(1, "O1", 0.0, 0.0, 0.0);
  atom_a(2, "H2", 0.0, 0.757, 0.586);
  atom_a(3, "H3", 0.0, -0.757, 0.586);
  UNITVEC();
  int ireason = 0;
  CKDREL(ireason);
  EXPECT_EQ(ireason, 1);
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(DistTest, DummyAtomOnARealAtomIsNotReported) {
  atom(1, "O1", 0.0, 0.0, 0.0);
  atom(2, "X2", 0.0, 0.0, 0.0);
  atom(3, "H3", 0.0, 0.0, 1.8);
  // atom() has just set these flags. With any of them left on, the pair would be checked and, at
  // zero distance, would end the run.
  atomtab.iatbas(2) = atomtab.iatgrd(2) = atomtab.iatdaf(2) = atomtab.iatnuc(2) = 0;
  UNITVEC();
  int ireason = 0;
  CKDREL(ireason);
  EXPECT_EQ(ireason, 1);
  EXPECT_EQ(out(), Lines{});
  EXPECT_EQ(log(), Lines{});
}

TEST_F(DistTest, AnyOneFlagMakesAnAtomChecked) {
  // These pointers are taken once and used after each SetUp(), so they rely on atomtab keeping its
  // storage when SetUp() assigns a fresh block to it.
  std::int32_t* const flags[] = {&atomtab.iatbas(2), &atomtab.iatgrd(2), &atomtab.iatdaf(2), &atomtab.iatnuc(2)};
  for (int f = 0; f < 4; ++f) {
    SetUp();
    atom_a(1, "H1", 0.0, 0.0, 0.0);
    atom_a(2, "H2", 0.0, 0.2, 0.0);
    // Clears the four flags that atom() set, so that the one switched on next is the only reason
    // for atom 2 to be checked.
    atomtab.iatbas(2) = atomtab.iatgrd(2) = atomtab.iatdaf(2) = atomtab.iatnuc(2) = 0;
    *flags[f] = 1;
    UNITVEC();
    int ireason = 1;
    CKDREL(ireason);
    EXPECT_EQ(ireason, 0) << "flag " << f;
    EXPECT_EQ(out(), Lines{"WARNING: atoms  1 and  2 are < 0.3 A apart"}) << "flag " << f;
  }
}

TEST_F(DistTest, CheckReadsTheTablesOfTheLastBuild) {
  // The current geometry is fine; a geometry with two close atoms built by
  // UNITVEC1 is what CKDREL checks.
  atom_a(1, "H1", 0.0, 0.0, 0.0);
  atom_a(2, "H2", 0.0, 0.0, 1.0);
  // A copy, so the change to atom 2 below does not reach the coordinates UNITVEC uses later.
  FArray<double, plimit::npa, 3> other = atomtab.xyz;
  // Moves atom 2 from 1.0 to 0.2 angstrom from atom 1, under the 0.3 limit.
  other(2, 3) = 0.2 / convfac.bohr;
  UNITVEC1(other);
  int ireason = 1;
  CKDREL(ireason);
  EXPECT_EQ(ireason, 0);
  // Rebuilds the tables from atomtab, which replaces the close pair and makes the same check pass.
  UNITVEC();
  CKDREL(ireason);
  EXPECT_EQ(ireason, 1);
}

// ---------------------------------------------------------------------------
// Prints

class PrintTest : public DistTest {
 protected:
  // Hydrogen peroxide (angstrom): bonds O1-O2, O1-H3, O2-H4; O1-H4 and
  // O2-H3 in the second shell, H3-H4 in the third.
  void h2o2() {
    atom_a(1, "O1", 0.0, 0.0, 0.0);
    atom_a(2, "O2", 1.45, 0.0, 0.0);
    atom_a(3, "H3", -0.25, 0.95, 0.0);
    atom_a(4, "H4", 1.75, 0.3, 0.85);
    // The shells are entered by hand and have to agree with the bonds meant above, because the
    // prints choose their pairs, angles and torsions by iconn.
    conn(1, 2, 1);
    conn(1, 3, 1);
    conn(2, 4, 1);
    conn(1, 4, 2);
    conn(2, 3, 2);
    conn(3, 4, 3);
    // Runs after the atoms are placed, since the prints depend on its tables. ip(5) is 0 after
    // SetUp(), so it adds no line to the output.
    UNITVEC();
  }
  void water() {
    atom_a(1, "O1", 0.0, 0.0, 0.0);
    atom_a(2, "H2", 0.0, 0.757, 0.586);
    atom_a(3, "H3", 0.0, -0.757, 0.586);
    conn(1, 2, 1);
    conn(1, 3, 1);
    conn(2, 3, 2);
    UNITVEC();
  }
  // Returns the whole output file, not just the new lines, so one call per SetUp() gives the lines
  // of a single routine.
  Lines print(void (*routine)(), int level) {
    kwopts.ip(11) = level;
    routine();
    return out();
  }
};

// H2O2 distances (angstrom): O1-O2 1.45, O1-H3 0.982344, O1-H4 1.968502,
// O2-H3 1.947434, O2-H4 0.95, H3-H4 2.268259.
const Lines kH2o2BondsLevel2 = {
    "",
    "  bond lengths (angstroms):",
    "",
    "  O1   O2  :   1.450000       O1   H3  :   0.982344",
    "  O2   H4  :   0.950000",
    "",
};

// Level 3 adds the second-shell pairs to the list, in atom order rather than after the bonds, and
// then the distance triangle.
const Lines kH2o2BondsLevel3 = {
    "",
    "  bond lengths (angstroms):",
    "",
    "  O1   O2  :   1.450000       O1   H3  :   0.982344",
    "  O1   H4  :   1.968502       O2   H3  :   1.947434",
    "  O2   H4  :   0.950000",
    "",
    "  internuclear distances in angstroms:",
    "             O1            O2            H3            H4  ",
    "  O1        0.000000",
    "  O2        1.450000      0.000000",
    "  H3        0.982344      1.947434      0.000000",
    "  H4        1.968502      0.950000      2.268259      0.000000",
    "  ",
};

// H3-H4 is in the third shell: it joins the list at level 4.
Lines h2o2_bonds_level4() {
  // Works on a copy so that the level 3 lines stay as they are.
  Lines l = kH2o2BondsLevel3;
  // Element 5 is the last line of the list and has its second column free, so the extra pair adds
  // no line and the rest keeps its place.
  l[5] = "  O2   H4  :   0.950000       H3   H4  :   2.268259";
  return l;
}

const Lines kH2o2AnglesBonded = {
    "  bond angles",
    "",
    "  H3   O1   O2  : 104.743563       H4   O2   O1  : 108.408480",
    "",
};

// Each of the 4 atoms is the vertex of 3 pairs, which makes 12 angles. The three angles of one
// triangle add up to 180: 104.743563 + 29.197486 + 46.058951 for O1, O2 and H3.
const Lines kH2o2AnglesAll = {
    "  bond angles",
    "",
    "  H3   O1   O2  : 104.743563       H4   O1   O2  :  27.252034",
    "  H4   O1   H3  :  94.523183       H3   O2   O1  :  29.197486",
    "  H4   O2   O1  : 108.408480       H4   O2   H3  :  96.985463",
    "  O2   H3   O1  :  46.058951       H4   H3   O1  :  59.899163",
    "  H4   H3   O2  :  24.564318       O2   H4   O1  :  44.339486",
    "  H3   H4   O1  :  25.577654       H3   H4   O2  :  58.450219",
    "",
};

// H3-O1-O2-H4 is the only chain of four atoms joined by three bonds.
const Lines kH2o2TorsionBonded = {
    "  torsional angles",
    "",
    "  H3   O1   O2   H4  :  70.559965",
    "",
};

// Four atoms have 24 orders, and a chain read backwards is the same torsion, so 12 remain, each
// with its lower-numbered end first. Swapping the two middle atoms changes the sign: O1-O2-H3-H4
// is 115.65 and O1-H3-O2-H4 is -115.65.
const Lines kH2o2TorsionAll = {
    "  torsional angles",
    "",
    "  O1   O2   H3   H4  : 115.653575       O1   O2   H4   H3  : -27.610020",
    "  O1   H3   O2   H4  :-115.653575       O1   H3   H4   O2  :  48.612308",
    "  O1   H4   O2   H3  :  27.610020       O1   H4   H3   O2  : -48.612308",
    "  O2   O1   H3   H4  : -25.667600       O2   O1   H4   H3  : 113.823929",
    "  O2   H3   O1   H4  :  25.667600       O2   H4   O1   H3  :-113.823929",
    "  H3   O1   O2   H4  :  70.559965       H3   O2   O1   H4  : -70.559965",
    "",
};

// One print routine at one level with the full output expected. Empty lines mean that not even the
// heading is printed.
struct LevelCase {
  const char* what;
  void (*routine)();
  int level;
  Lines lines;
};

// The levels mark where each routine widens its list: OUTDREL takes in one more shell at 3 and
// again at 4, THETA goes from bonded to all angles at 4, and PHI does so for torsions only at 5.
TEST_F(PrintTest, HydrogenPeroxideByPrintLevel) {
  const LevelCase cases[] = {
      {"OUTDREL at 1", OUTDREL, 1, {}},
      {"OUTDREL at 2", OUTDREL, 2, kH2o2BondsLevel2},
      {"OUTDREL at 3", OUTDREL, 3, kH2o2BondsLevel3},
      {"OUTDREL at 4", OUTDREL, 4, h2o2_bonds_level4()},
      {"THETA at 1", THETA, 1, {}},
      {"THETA at 2", THETA, 2, kH2o2AnglesBonded},
      {"THETA at 3", THETA, 3, kH2o2AnglesBonded},
      {"THETA at 4", THETA, 4, kH2o2AnglesAll},
      {"PHI at 1", PHI, 1, {}},
      {"PHI at 2", PHI, 2, kH2o2TorsionBonded},
      {"PHI at 4", PHI, 4, kH2o2TorsionBonded},
      {"PHI at 5", PHI, 5, kH2o2TorsionAll},
  };
  for (const LevelCase& c : cases) {
    SetUp();
    h2o2();
    EXPECT_EQ(print(c.routine, c.level), c.lines) << c.what;
  }
}

// One or three angles leave the last line with a single entry, which must still be written. The
// two equal angles at the hydrogens fit the sum: 104.512496 + 2 * 37.743752 = 180. A torsion needs
// four atoms, so PHI prints no heading either.
TEST_F(PrintTest, WaterHasAnOddAngleAndNoTorsions) {
  const LevelCase cases[] = {
      {"OUTDREL at 2", OUTDREL, 2,
       {"", "  bond lengths (angstroms):", "", "  O1   H2  :   0.957311       O1   H3  :   0.957311", ""}},
      {"THETA at 2", THETA, 2, {"  bond angles", "", "  H3   O1   H2  : 104.512496", ""}},
      {"THETA at 4: every angle, bonded or not", THETA, 4,
       {"  bond angles", "", "  H3   O1   H2  : 104.512496       H3   H2   O1  :  37.743752",
        "  H2   H3   O1  :  37.743752", ""}},
      {"PHI at 5: three atoms", PHI, 5, {}},
  };
  for (const LevelCase& c : cases) {
    SetUp();
    water();
    EXPECT_EQ(print(c.routine, c.level), c.lines) << c.what;
  }
}

TEST_F(PrintTest, TooFewAtomsForAnglesPrintNothing) {
  atom(1, "H1", 0.0, 0.0, 0.0);
  atom(2, "H2", 0.0, 0.0, 1.4);
  conn(1, 2, 1);
  UNITVEC();
  // At level 5 both routines would list everything they have, so the empty output is due to the
  // two atoms alone.
  kwopts.ip(11) = 5;
  THETA();
  PHI();
  EXPECT_EQ(out(), Lines{});
}

TEST_F(PrintTest, DistanceTriangleInBlocksOfFiveColumns) {
  // Seven atoms on a line 1.5 angstrom apart; iconn is the index distance.
  const char* const labels[] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7"};
  for (int i = 1; i <= 7; ++i) atom_a(i, labels[i - 1], 1.5 * (i - 1), 0.0, 0.0);
  // Neighbours get shell 1 and next neighbours shell 2, so level 3 lists 6 + 5 = 11 pairs: five
  // full lines and one with a single entry.
  for (int i = 1; i <= 7; ++i)
    for (int j = 1; j <= 7; ++j) bondtab.iconn(i, j) = std::abs(i - j);
  UNITVEC();
  // Seven columns split into blocks of 5 and 2. The second block starts at row C6, because the
  // rows above it have nothing to show in the lower triangle.
  const Lines expected = {
      "",
      "  bond lengths (angstroms):",
      "",
      "  C1   C2  :   1.500000       C1   C3  :   3.000000",
      "  C2   C3  :   1.500000       C2   C4  :   3.000000",
      "  C3   C4  :   1.500000       C3   C5  :   3.000000",
      "  C4   C5  :   1.500000       C4   C6  :   3.000000",
      "  C5   C6  :   1.500000       C5   C7  :   3.000000",
      "  C6   C7  :   1.500000",
      "",
      "  internuclear distances in angstroms:",
      "             C1            C2            C3            C4            C5  ",
      "  C1        0.000000",
      "  C2        1.500000      0.000000",
      "  C3        3.000000      1.500000      0.000000",
      "  C4        4.500000      3.000000      1.500000      0.000000",
      "  C5        6.000000      4.500000      3.000000      1.500000      0.000000",
      "  C6        7.500000      6.000000      4.500000      3.000000      1.500000",
      "  C7        9.000000      7.500000      6.000000      4.500000      3.000000",
      "             C6            C7  ",
      "  C6        0.000000",
      "  C7        1.500000      0.000000",
      "  ",
  };
  EXPECT_EQ(print(OUTDREL, 3), expected);
}

TEST_F(PrintTest, ColinearChainsAreReportedAtOnce) {
  // A five-ring 1-3-2-5-4-1 (bohr) in which atoms 1, 4 and 5 lie on the x
  // axis. Chain 1-4-5-2 has i, j, k colinear, chain 3-1-4-5 has j, k, l
  // colinear; both lines come as the chains are met, the first while
  // torsion 1-3-2-5 waits for its partner.
  atom(1, "C1", 0.0, 0.0, 0.0);
  atom(2, "C2", 4.0, 1.0, 2.0);
  atom(3, "C3", 0.0, 2.0, 1.0);
  atom(4, "C4", 2.0, 0.0, 0.0);
  atom(5, "C5", 4.0, 0.0, 0.0);
  // Puts every pair in the second shell first. The ring bonds must be set after this loop, or it
  // would overwrite them.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) bondtab.iconn(i, j) = i == j ? 0 : 2;
  conn(1, 3, 1);
  conn(3, 2, 1);
  conn(2, 5, 1);
  conn(5, 4, 1);
  conn(4, 1, 1);
  UNITVEC();
  // The ring has five chains, met as 1-3-2-5, 1-4-5-2, 2-3-1-4, 3-1-4-5 and 3-2-5-4. The first
  // torsion is held until the third chain fills its line, so the colinear line of the second chain
  // comes out before it. Chains 1-4-5-2 and 3-1-4-5 share the atoms 1, 4 and 5 and so print the
  // same line.
  const Lines expected = {
      "  torsional angles",
      "",
      "  C1   C4   C5       : colinear",
      "  C1   C3   C2   C5  :  34.892705       C2   C3   C1   C4  : -18.541978",
      "  C1   C4   C5       : colinear",
      "  C3   C2   C5   C4  : -18.541978",
      "",
  };
  EXPECT_EQ(print(PHI, 2), expected);
}

TEST_F(PrintTest, FourColinearAtoms) {
  const char* const labels[] = {"N1", "N2", "N3", "N4"};
  // Places the atoms at z = 2, 4, 6 and 8 bohr, so both bond angles of the only bonded chain are
  // 180 degrees.
  for (int i = 1; i <= 4; ++i) atom(i, labels[i - 1], 0.0, 0.0, 2.0 * i);
  conn(1, 2, 1);
  conn(2, 3, 1);
  conn(3, 4, 1);
  conn(1, 3, 2);
  conn(2, 4, 2);
  conn(1, 4, 3);
  UNITVEC();
  // When the whole chain is straight, one line names all four atoms, instead of a three-atom line
  // for each straight angle.
  EXPECT_EQ(print(PHI, 2), (Lines{"  torsional angles", "", "  N1   N2   N3   N4  : colinear", ""}));
}

}  // namespace
