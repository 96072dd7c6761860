// Bookkeeping of the coordinate list: emptying it, class freezing, the ties
// of coordinates that share a Z-matrix variable, the optimizer's order and
// the coordinate of each constraint (torsion orientation checked against
// dihedrals measured on a geometry).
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
using Ints = std::vector<int>;

constexpr double kPi = std::numbers::pi;

// One row of the coordinate list as load() writes it: kind, up to four atoms padded with 0, then
// the izf, izv and izr flags. The defaults describe a coordinate that is free, has no variable and
// carries no constraint.
struct Coord {
  int kind;
  Atoms at;
  int izf = 0, izv = 0, izr = 0;
};

// Replaces the list with the given rows, numbered from 1 in the order written. Entries beyond the
// new nopt keep their old contents, and iord and iordx are not touched.
void load(const std::vector<Coord>& list) {
  optcnt.nopt = 0;
  for (const Coord& c : list) {
    const int n = ++optcnt.nopt;
    optcoord.izty(n) = c.kind;
    for (int m = 1; m <= 4; ++m) optcoord.iz(n, m) = c.at[std::size_t(m - 1)];
    optcoord.izf(n) = c.izf;
    optcoord.izv(n) = c.izv;
    optcoord.izr(n) = c.izr;
  }
}

// Reads just the first nopt entries, so comparing with an expected list also checks the length.
// The four readers below work the same way.
Ints izf_list() {
  Ints v;
  for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.izf(k));
  return v;
}
Ints izv_list() {
  Ints v;
  for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.izv(k));
  return v;
}
Ints izr_list() {
  Ints v;
  for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.izr(k));
  return v;
}
Ints iord_list() {
  Ints v;
  for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.iord(k));
  return v;
}
Ints iordx_list() {
  Ints v;
  for (int k = 1; k <= optcnt.nopt; ++k) v.push_back(optcoord.iordx(k));
  return v;
}

// Appends one constraint. izcl starts at 99, which is no valid result in these tests, so a 0 or a
// coordinate number found there later must have been written by FINDLAGR.
void add_constraint(int kind, Atoms at, double value) {
  const int l = ++lagrtab.nlagr;
  lagrtab.lagty(l) = kind;
  for (int m = 1; m <= 4; ++m) lagrtab.lagat(l, m) = at[std::size_t(m - 1)];
  lagrtab.lagval(l) = value;
  lagrtab.izcl(l) = 99;
}
Atoms lagat_of(int l) {
  return {lagrtab.lagat(l, 1), lagrtab.lagat(l, 2), lagrtab.lagat(l, 3), lagrtab.lagat(l, 4)};
}

using Vec = std::array<double, 3>;
Vec pos(int i) { return {atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)}; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The signed dihedral of the chain a-b-c-d (atan2 form, IUPAC sign).
double dihedral(Atoms t) {
  const Vec p1 = pos(t[0]), p2 = pos(t[1]), p3 = pos(t[2]), p4 = pos(t[3]);
  const Vec b1 = sub(p2, p1), b2 = sub(p3, p2), b3 = sub(p4, p3);
  // With n1 = b1 x b2 and n2 = b2 x b3, the two atan2 arguments are |n1||n2| sin and |n1||n2| cos
  // of the angle. The common factor cancels, so nothing needs normalizing and the sign survives
  // over the full range.
  const Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2));
}

using coordtest::chain_molecule;

// Every test starts from the chain molecule with empty coordinate, constraint and Z-matrix blocks.
// The blocks are global, so without this reset one test's list and flags would leak into the next.
class Bookkeep : public JobTest<> {
 protected:
  static void SetUpTestSuite() { set_up_constants(); }
  void SetUp() override {
    JobTest<>::SetUp();
    chain_molecule();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    lagrtab = lagrtab_blk{};
    zmatdef = zmatdef_blk{};
    kwopts = kwopts_blk{};
    // Must follow the reset of kwopts, which would wipe it. At level 1 CONCORD and FINDLAGR print
    // no listing, which the checks for empty output rely on; the listing tests raise ip(70)
    // themselves.
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    kw138 = kw138_blk{};
  }
  Lines out() { return dir_.lines(); }
  template <class F>
  Lines fatal(F body) {
    return dir_.fatal_message(body);
  }
};

// ------------------------------------------------------------ IZZERO

TEST_F(Bookkeep, IzzeroEmptiesTheListAndLeavesTheSavedOne) {
  // Five atoms give the expected nat3 of 3 * 5 = 15. Everything else is filled with nonzero marks
  // first, so that a cleared entry can be told from one that was left alone.
  molsize.natom = 5;
  for (int i = 1; i <= optlim::kList; ++i) {
    optcoord.izty(i) = 3;
    for (int m = 1; m <= 4; ++m) optcoord.iz(i, m) = 10 * m + 1;
  }
  for (int i = 1; i <= optlim::kCoords; ++i) {
    optcoord.izf(i) = optcoord.izv(i) = optcoord.izr(i) = 1;
    // A descending order differs from both zero and the identity, so the check below notices if
    // IZZERO clears or renumbers it.
    optcoord.iord(i) = optcoord.iordx(i) = optlim::kCoords + 1 - i;
  }
  for (int i = 1; i <= plimit::npa; ++i)
    for (int k = 1; k <= 3; ++k) zmatdef.izopt(i, k) = 7;
  for (int i = 1; i <= optlim::kCoords; ++i) zmatdef.izaux(i) = 9;
  optcnt.nopt = 800;
  optcnt.nat3 = 4;
  zmatdef.nzvar = 12;
  optcoord.nopt2 = 300;

  IZZERO();

  EXPECT_EQ(optcnt.nopt, 0);
  EXPECT_EQ(optcnt.nat3, 15);
  EXPECT_EQ(zmatdef.nzvar, 0);
  EXPECT_EQ(optcoord.nopt2, 300);
  // Entries above kCoords belong to the saved list and must keep their marks, just as nopt2 keeps
  // its 300.
  for (int i = 1; i <= optlim::kList; ++i) {
    const bool cleared = i <= optlim::kCoords;
    ASSERT_EQ(optcoord.izty(i), cleared ? 0 : 3) << i;
    for (int m = 1; m <= 4; ++m) ASSERT_EQ(optcoord.iz(i, m), cleared ? 0 : 10 * m + 1) << i;
  }
  for (int i = 1; i <= optlim::kCoords; ++i) {
    ASSERT_EQ(optcoord.izf(i), 0);
    ASSERT_EQ(optcoord.izv(i), 0);
    ASSERT_EQ(optcoord.izr(i), 0);
    ASSERT_EQ(optcoord.iord(i), optlim::kCoords + 1 - i);
    ASSERT_EQ(optcoord.iordx(i), optlim::kCoords + 1 - i);
  }
  // The Z-matrix flags are reset by the current size only: izopt for atoms 1 to 5, izaux for the
  // first 15 entries. The rest keep 7 and 9.
  for (int i = 1; i <= plimit::npa; ++i)
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(zmatdef.izopt(i, k), i <= 5 ? -1 : 7) << i;
  for (int i = 1; i <= optlim::kCoords; ++i) ASSERT_EQ(zmatdef.izaux(i), i <= 15 ? 0 : 9) << i;
}

// ------------------------------------------------------------ FRZALL

TEST_F(Bookkeep, FrzallFreezesWholeKinds) {
  // One coordinate of every kind; the wag is frozen already.
  const std::vector<Coord> list = {{1, {1, 2, 0, 0}}, {2, {1, 2, 3, 0}}, {3, {1, 2, 3, 4}},
                                   {4, {2, 1, 3, 6}, 1}, {5, {1, 2, 5, 0}}, {6, {1, 2, 5, 0}},
                                   {7, {1, 0, 0, 0}},   {8, {1, 0, 0, 0}}, {9, {1, 0, 0, 0}}};
  // r, a and t go to nooptr, noopta and nooptt; izf is the expected flag for kinds 1 to 9 in
  // order. The bend switch also covers the linear bends 5 and 6, but none of the switches reaches
  // the wag or kinds 7 to 9.
  struct Case {
    int r, a, t;
    Ints izf;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {1, 0, 0, {1, 0, 0, 1, 0, 0, 0, 0, 0}},
      {0, 1, 0, {0, 1, 0, 1, 1, 1, 0, 0, 0}},
      {0, 0, 1, {0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {1, 1, 1, {1, 1, 1, 1, 1, 1, 0, 0, 0}},
      {2, 2, -1, {0, 0, 0, 1, 0, 0, 0, 0, 0}},  // only 1 asks for freezing
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.r) + " " + std::to_string(cs.a) + " " + std::to_string(cs.t));
    // Reloaded for each case because FRZALL only adds frozen flags here, and those of the previous
    // case would remain.
    load(list);
    kw138.nooptr = cs.r;
    kw138.noopta = cs.a;
    kw138.nooptt = cs.t;
    FRZALL();
    EXPECT_EQ(izf_list(), cs.izf);
  }
}

// ------------------------------------------------------------ ZVREO

TEST_F(Bookkeep, ZvreoPointsTiedCoordinatesAtTheFirst) {
  // Variables 3 and 5 are used with both signs; variable 7 only once.
  load({{1, {1, 2, 0, 0}, 0, 0},
        {1, {2, 3, 0, 0}, 0, 3},
        {1, {3, 4, 0, 0}, 0, 3},    // same sign as the first: +2
        {2, {1, 2, 3, 0}, 0, -3},   // opposite sign: -2
        {2, {2, 3, 4, 0}, 0, -5},
        {3, {1, 2, 3, 4}, 0, 5},    // opposite: -5
        {1, {1, 3, 0, 0}, 0, -5},   // same (both negative): +5
        {1, {1, 4, 0, 0}, 0, 7},
        {1, {2, 4, 0, 0}, 0, 3}});  // a third value of variable 3: +2
  zmatdef.nzvar = 7;
  ZVREO();
  // The results are coordinate numbers, not variable numbers: variable 3 is first used by
  // coordinate 2, hence the 2 and -2. Variable 5 happens to start at coordinate 5. A 0 marks an
  // independent coordinate, whether it had no variable, is the only user of one, or is the first
  // of a tie.
  EXPECT_EQ(izv_list(), (Ints{0, 0, 2, -2, 0, -5, 5, 0, 2}));
  // The variable numbers as they were are kept for the later programs.
  Ints aux;
  for (int k = 1; k <= 9; ++k) aux.push_back(zmatdef.izaux(k));
  EXPECT_EQ(aux, (Ints{0, 3, 3, -3, -5, 5, -5, 7, 3}));
  // The parentheses matter: Ints(9, 0) is nine zeros, while braces would make the two elements 9
  // and 0.
  EXPECT_EQ(izf_list(), (Ints(9, 0)));
}

TEST_F(Bookkeep, ZvreoSpreadsTheFrozenFlagOverATie) {
  // Variable 1: coordinates 1, 2, 4; the last one is frozen. Variable 2:
  // coordinates 3 and 5, neither frozen. Coordinate 6 has no variable.
  load({{1, {1, 2, 0, 0}, 0, 1},
        {1, {2, 3, 0, 0}, 0, 1},
        {1, {3, 4, 0, 0}, 0, 2},
        {1, {1, 3, 0, 0}, 1, -1},
        {1, {1, 4, 0, 0}, 0, 2},
        {1, {2, 4, 0, 0}, 0, 0}});
  zmatdef.nzvar = 2;
  ZVREO();
  // Pass 1 freezes 4 and its first coordinate 1, pass 2 coordinate 2.
  EXPECT_EQ(izf_list(), (Ints{1, 1, 0, 1, 0, 0}));
  // Freezing does not dissolve a tie: coordinate 4 still points at 1, with a minus sign because it
  // used variable 1 negatively.
  EXPECT_EQ(izv_list(), (Ints{0, 1, 0, -1, 3, 0}));
}

TEST_F(Bookkeep, ZvreoFrozenFirstCoordinateFreezesItsTies) {
  // The opposite sign of the third coordinate affects its tie but not the freezing, which reaches
  // it as well.
  load({{1, {1, 2, 0, 0}, 1, 4}, {1, {2, 3, 0, 0}, 0, 4}, {1, {3, 4, 0, 0}, 0, -4}});
  zmatdef.nzvar = 4;
  ZVREO();
  EXPECT_EQ(izf_list(), (Ints{1, 1, 1}));
}

TEST_F(Bookkeep, ZvreoMovesTheConstraintToTheIndependentCoordinate) {
  load({{1, {1, 2, 0, 0}, 0, 2, 0},
        {1, {2, 3, 0, 0}, 0, 2, 1},    // constrained, tied to 1
        {1, {3, 4, 0, 0}, 0, 0, 1},    // constrained, independent: stays
        {1, {1, 3, 0, 0}, 0, 6, 1},    // first of variable 6: stays
        {1, {1, 4, 0, 0}, 0, -6, 0}});
  zmatdef.nzvar = 6;
  ZVREO();
  // The flag of coordinate 2 moves to coordinate 1 and is cleared where it stood, so the
  // constraint is counted once and sits on a coordinate that is varied independently.
  EXPECT_EQ(izr_list(), (Ints{1, 0, 1, 1, 0}));
  EXPECT_EQ(izv_list(), (Ints{0, 1, 0, 0, -4}));
}

TEST_F(Bookkeep, ZvreoWithoutVariables) {
  // nzvar is still 0 from SetUp, so there is nothing to tie and the frozen flag given here must
  // come through unchanged.
  load({{1, {1, 2, 0, 0}, 1}, {2, {1, 2, 3, 0}}});
  ZVREO();
  EXPECT_EQ(izv_list(), (Ints{0, 0}));
  EXPECT_EQ(izf_list(), (Ints{1, 0}));
}

// ------------------------------------------------------------ CONCORD

std::vector<Coord> flagged(const std::string& pattern) {
  // f free, z frozen, d dependent (tied to coordinate 1)
  std::vector<Coord> list;
  // The tie is written as -1, as ZVREO leaves it for an opposite sign, so a dependent coordinate
  // has to be recognised by a nonzero izv and not by a positive one.
  for (char c : pattern) list.push_back({1, {1, 2, 0, 0}, c == 'z' ? 1 : 0, c == 'd' ? -1 : 0});
  return list;
}

TEST_F(Bookkeep, ConcordOrders) {
  struct Case {
    std::string pattern;
    int lead;
    int nindy;
    Ints iord;
  };
  const Case cases[] = {
      {"ffffff", 0, 6, {1, 2, 3, 4, 5, 6}},
      {"fzfdfzf", 0, 4, {1, 3, 5, 7, 2, 4, 6}},
      {"zzff", 0, 2, {3, 4, 1, 2}},
      {"ffzff", 2, 4, {4, 5, 1, 2, 3}},   // the two leading ones behind the others
      {"ffffz", 4, 4, {1, 2, 3, 4, 5}},
      {"fdfzf", 1, 3, {3, 5, 1, 2, 4}},
      {"zz", 0, 0, {1, 2}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.pattern + " iopt(90) " + std::to_string(cs.lead));
    load(flagged(cs.pattern));
    kwopts.iopt(90) = cs.lead;
    // For "ffzff" with lead 2 the free independent coordinates are 1, 2, 4, 5. The leading 1 and 2
    // go behind 4 and 5, and the frozen 3 comes last. Frozen and dependent coordinates share the
    // tail in their original order, as "fzfdfzf" shows.
    CONCORD();
    EXPECT_EQ(optcnt.nindy, cs.nindy);
    EXPECT_EQ(iord_list(), cs.iord);
    // iordx is the inverse of iord.
    Ints inverse(cs.iord.size());
    // iord gives the coordinate at each position, iordx the position of each coordinate. From 4 5
    // 1 2 3 the inverse is 3 4 5 1 2.
    for (std::size_t p = 0; p < cs.iord.size(); ++p) inverse[std::size_t(cs.iord[p] - 1)] = int(p) + 1;
    EXPECT_EQ(iordx_list(), inverse);
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(Bookkeep, ConcordRefusesLeadingCoordinatesThatAreNotFreeIndependent) {
  // lead counts original coordinates from the first, and each of them must be free and
  // independent; staying within nindy is not enough. nindy is kept as text with its padding, since
  // the message is compared character for character.
  struct Case {
    std::string pattern;
    int lead;
    std::string nindy;
  };
  const Case cases[] = {
      {"ffzff", 3, "    4"},   // the third is frozen
      {"fdff", 2, "    3"},    // the second is dependent
      {"fff", 4, "    3"},     // more than nindy
      {"fff", -1, "    3"},
      {"zfff", 3, "    3"},    // within nindy, but the first is frozen
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.pattern + " iopt(90) " + std::to_string(cs.lead));
    load(flagged(cs.pattern));
    kwopts.iopt(90) = cs.lead;
    EXPECT_EQ(fatal([] { CONCORD(); }),
              (Lines{" iopt(90) must name free independent coordinates, 0 to" + cs.nindy}));
  }
}

TEST_F(Bookkeep, ConcordListingAtPrintLevelThree) {
  // Seventeen coordinates with the second frozen give nindy 16 and one full row of fifteen plus a
  // short one.
  std::string pattern(17, 'f');
  pattern[1] = 'z';
  load(flagged(pattern));
  kwopts.ip(70) = 3;
  CONCORD();
  auto rows = [](const Ints& v) {
    Lines r;
    std::string line;
    for (std::size_t k = 0; k < v.size(); ++k) {
      char f[8];
      std::snprintf(f, sizeof f, "%4d", v[k]);
      line += f;
      // A row ends after fifteen numbers or at the last number. Joining both conditions avoids an
      // empty extra row when the count is a multiple of fifteen.
      if (k % 15 == 14 || k + 1 == v.size()) {
        r.push_back(line);
        line.clear();
      }
    }
    return r;
  };
  Lines want = {"", " indendent & dependent coords:  nindy    16"};
  for (const std::string& l : rows(iord_list())) want.push_back(l);
  want.push_back("");
  want.push_back(" mapping to original coords:");
  for (const std::string& l : rows(iordx_list())) want.push_back(l);
  EXPECT_EQ(out(), want);
  // The expected rows were built from CONCORD's own arrays, so these literals pin the order
  // itself: the frozen coordinate 2 comes last.
  EXPECT_EQ(want[2], "   1   3   4   5   6   7   8   9  10  11  12  13  14  15  16");
  EXPECT_EQ(want[3], "  17   2");
}

// ------------------------------------------------------------ FINDLAGR

TEST_F(Bookkeep, FindlagrFindsStretchesAndBends) {
  load({{1, {1, 2, 0, 0}}, {1, {2, 3, 0, 0}}, {2, {1, 2, 3, 0}}, {2, {2, 3, 4, 0}}});
  // Written from the other end than the stored stretch 2-3, which must still match. Reversing a
  // stretch or bend leaves its value unchanged, so atoms and target stay as given.
  add_constraint(1, {3, 2, 0, 0}, 2.5);
  add_constraint(2, {4, 3, 2, 0}, 1.9);
  add_constraint(2, {1, 2, 3, 0}, 2.0);
  FINDLAGR();
  EXPECT_EQ(lagrtab.izcl(1), 2);
  EXPECT_EQ(lagrtab.izcl(2), 4);
  EXPECT_EQ(lagrtab.izcl(3), 3);
  EXPECT_EQ(lagat_of(2), (Atoms{4, 3, 2, 0}));
  EXPECT_EQ(lagrtab.lagval(2), 1.9);
  EXPECT_TRUE(out().empty());
}

TEST_F(Bookkeep, FindlagrTorsionWrittenWithItsMiddleAtomsExchanged) {
  load({{1, {1, 2, 0, 0}}, {3, {1, 2, 3, 4}}});
  add_constraint(3, {1, 3, 2, 4}, 0.75);
  FINDLAGR();
  EXPECT_EQ(lagrtab.izcl(1), 2);
  EXPECT_EQ(lagat_of(1), (Atoms{1, 2, 3, 4}));
  // Exchanging only the middle atoms reverses the axis of the torsion but not its ends, so the
  // same geometry has the opposite sign and the target must be negated.
  EXPECT_EQ(lagrtab.lagval(1), -0.75);
}

TEST_F(Bookkeep, FindlagrTargetIsTheValueOfTheStoredTorsion) {
  // Every way of writing the torsion C1-C2-C3-C4, constrained to the value
  // it has on the geometry: the target must become the value of the stored
  // coordinate, and the rewritten atoms must still have that value.
  const Atoms stored = {1, 2, 3, 4};
  // The first two writings have the value tau, the last two -tau.
  const Atoms writings[] = {{1, 2, 3, 4}, {4, 3, 2, 1}, {1, 3, 2, 4}, {4, 2, 3, 1}};
  const double tau = dihedral(stored);
  // The angle must be away from 0 and pi, where a lost sign change would not show.
  ASSERT_NEAR(std::fabs(tau), kPi / 3.0, 1e-12);
  for (const Atoms& w : writings) {
    SCOPED_TRACE(std::to_string(w[0]) + std::to_string(w[1]) + std::to_string(w[2]) + std::to_string(w[3]));
    // add_constraint appends, so the previous writing has to be removed for the new one to be
    // number 1.
    lagrtab = lagrtab_blk{};
    load({{2, {1, 2, 3, 0}}, {3, stored}});
    add_constraint(3, w, dihedral(w));
    FINDLAGR();
    EXPECT_EQ(lagrtab.izcl(1), 2);
    EXPECT_NEAR(lagrtab.lagval(1), tau, 1e-12);
    EXPECT_NEAR(dihedral(lagat_of(1)), lagrtab.lagval(1), 1e-12);
  }
}

TEST_F(Bookkeep, FindlagrReportsAConstraintWithoutCoordinate) {
  load({{1, {1, 2, 0, 0}}, {2, {1, 2, 3, 0}}});
  add_constraint(1, {1, 4, 0, 0}, 3.0);
  add_constraint(1, {2, 1, 0, 0}, 2.0);
  add_constraint(3, {1, 2, 3, 4}, 1.0);
  FINDLAGR();
  EXPECT_EQ(lagrtab.nlagr, 3);
  // A constraint without a coordinate gets izcl 0 and a message, but stays in the table unchanged,
  // and the search goes on to the next one.
  EXPECT_EQ(lagrtab.izcl(1), 0);
  EXPECT_EQ(lagrtab.izcl(2), 1);
  EXPECT_EQ(lagrtab.izcl(3), 0);
  EXPECT_EQ(lagat_of(3), (Atoms{1, 2, 3, 4}));
  EXPECT_EQ(lagrtab.lagval(3), 1.0);
  EXPECT_EQ(out(), (Lines{" ** constrained coordinate C1-C4 not found among optimization coords **",
                          " ** constrained coordinate C1-C2-C3-C4 not found among optimization coords **"}));
}

TEST_F(Bookkeep, FindlagrFindsBothHalvesOfALinearBend) {
  // Coordinates 2, 3 and 4 share the same atoms, so only the kind can tell the plain bend from the
  // two halves of the linear one.
  load({{1, {1, 2, 0, 0}}, {2, {1, 2, 5, 0}}, {5, {1, 2, 5, 0}}, {6, {1, 2, 5, 0}}});
  add_constraint(5, {5, 2, 1, 0}, kPi);
  add_constraint(6, {5, 2, 1, 0}, kPi);
  FINDLAGR();
  EXPECT_EQ(lagrtab.izcl(1), 3);
  EXPECT_EQ(lagrtab.izcl(2), 4);
  EXPECT_TRUE(out().empty());
}

TEST_F(Bookkeep, FindlagrListingAtPrintLevelTwo) {
  load({{1, {1, 2, 0, 0}}, {3, {1, 2, 3, 4}}});
  add_constraint(1, {2, 1, 0, 0}, 2.75);
  add_constraint(3, {4, 2, 3, 1}, -1.25);
  kwopts.ip(70) = 2;
  FINDLAGR();
  // The torsion 4 2 3 1 is listed as 4 3 2 1: just its middle atoms are exchanged, and it is not
  // turned round to the stored 1 2 3 4. Its target changes from -1.25 to 1.25.
  EXPECT_EQ(out(), (Lines{"", " nlagr     2", " coord  type atom1 atom2 atom3 atom4  izcl      value",
                          "     1     1     2     1     0     0     1 :    2.7500000000",
                          "     2     3     4     3     2     1     2 :    1.2500000000"}));
}

// ------------------------------------------------------------ with &coord

TEST_F(Bookkeep, CoordSectionConstraintOnALinearBendIsRealisedByThePair) {
  kw64.iunit = 1;
  load({{1, {1, 2, 0, 0}}, {5, {1, 2, 5, 0}}, {6, {1, 2, 5, 0}}});
  dir_.connect_input(punit::iogeo, "job.in", "&coord\nC1 C2 N5 # 180\n&\n");
  KEYCOORD();
  // The single line of the section yields two constraints, one for each half of the linear bend.
  // This is an ASSERT because the checks below read both entries.
  ASSERT_EQ(lagrtab.nlagr, 2);
  FINDLAGR();
  EXPECT_EQ(lagrtab.izcl(1), 2);
  EXPECT_EQ(lagrtab.izcl(2), 3);
  // The 180 of the input is in degrees, while the stored target is in radians.
  EXPECT_DOUBLE_EQ(lagrtab.lagval(1), kPi);
  EXPECT_TRUE(out().empty());
}

}  // namespace
