// Sorting and duplicate removal of the coordinate list (keys worked by
// hand, merged flags, bends that give way to linear-bend pairs, the debug
// listings), the weeding of bends and torsions that are near-linear in any
// geometry of a path search, the symmetry completion on water, ammonia and
// a linear chain with hand-built atom maps (with the full list undone), and
// the saving and merging of the path-search lists.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

using Lines = std::vector<std::string>;
constexpr double kPi = std::numbers::pi;

// One coordinate of the list with its flags.
struct C {
  int kind, a1, a2, a3, a4;
  int f = 0, v = 0, r = 0;
  bool operator==(const C&) const = default;
};

std::ostream& operator<<(std::ostream& os, const C& c) {
  return os << "{" << c.kind << ": " << c.a1 << " " << c.a2 << " " << c.a3 << " " << c.a4 << " | " << c.f << " "
            << c.v << " " << c.r << "}";
}

void set_list(const std::vector<C>& cs) {
  optcnt.nopt = int(cs.size());
  for (std::size_t k = 0; k < cs.size(); ++k) {
    const int i = int(k) + 1;
    const C& c = cs[k];
    optcoord.izty(i) = c.kind;
    optcoord.iz(i, 1) = c.a1;
    optcoord.iz(i, 2) = c.a2;
    optcoord.iz(i, 3) = c.a3;
    optcoord.iz(i, 4) = c.a4;
    optcoord.izf(i) = c.f;
    optcoord.izv(i) = c.v;
    optcoord.izr(i) = c.r;
  }
}

std::vector<C> get_list() {
  std::vector<C> cs;
  for (int i = 1; i <= optcnt.nopt; ++i)
    cs.push_back({optcoord.izty(i), optcoord.iz(i, 1), optcoord.iz(i, 2), optcoord.iz(i, 3), optcoord.iz(i, 4),
                  optcoord.izf(i), optcoord.izv(i), optcoord.izr(i)});
  return cs;
}

struct P {
  double x, y, z;
};
void place(FArray<double, 200, 3>& xyz, const std::vector<P>& pts) {
  for (std::size_t k = 0; k < pts.size(); ++k) {
    xyz(int(k) + 1, 1) = pts[k].x;
    xyz(int(k) + 1, 2) = pts[k].y;
    xyz(int(k) + 1, 3) = pts[k].z;
  }
}

class CoordsSort : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    kwopts = kwopts_blk{};
    atomtab = atomtab_blk{};
    geo23 = geo23_blk{};
    symmap = symmap_blk{};
    symcnt = symcnt_blk{};
    molsize = molsize_blk{};
    optset.intopt = 1;
  }
  // The identity map for every atom under operations 1..nop, to be
  // overwritten where an operation moves atoms.
  static void identity_maps(int nop) {
    symcnt.nsymop = nop;
    for (int g = 1; g <= nop; ++g)
      for (int a = 1; a <= 200; ++a) symmap.iopmap(a, g) = a;
  }
  static void map(int g, const std::vector<int>& images) {
    for (std::size_t k = 0; k < images.size(); ++k) symmap.iopmap(int(k) + 1, g) = images[k];
  }
};

// ---------------------------------------------------------------- SORTOPT

TEST_F(CoordsSort, DuplicatesAndLinearPairsMergeTheirFlags) {
  struct Case {
    const char* name;
    std::vector<C> in, out;
  };
  const Case cases[] = {
      {"identical stretches keep one, frozen", {{1, 1, 2, 0, 0, 0, 0, 0}, {1, 1, 2, 0, 0, 1, -3, 0}},
       {{1, 1, 2, 0, 0, 1, -3, 0}}},
      {"flags combine, whichever is kept", {{1, 2, 3, 0, 0, 0, 4, 1}, {1, 2, 3, 0, 0, 1, 0, 0}},
       {{1, 2, 3, 0, 0, 1, 4, 1}}},
      {"bend then pair becomes one pair",
       {{5, 1, 2, 3, 0, 1, 0, 0}, {6, 1, 2, 3, 0, 0, 0, 1}, {2, 1, 2, 3, 0, 0, 4, 0}},
       {{5, 1, 2, 3, 0, 1, 4, 1}, {6, 1, 2, 3, 0, 1, 4, 1}}},
      {"halves of a pair share flags", {{6, 2, 1, 3, 0, 0, 0, 1}, {5, 2, 1, 3, 0, 1, 0, 0}},
       {{5, 2, 1, 3, 0, 1, 0, 1}, {6, 2, 1, 3, 0, 1, 0, 1}}},
      {"two pairs over one bend", {{5, 1, 2, 3, 0}, {6, 1, 2, 3, 0}, {5, 1, 2, 3, 0, 0, 2, 0}, {6, 1, 2, 3, 0}},
       {{5, 1, 2, 3, 0, 0, 2, 0}, {6, 1, 2, 3, 0, 0, 2, 0}}},
      {"empty slots go", {{0, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {0, 0, 0, 0, 0}}, {{1, 1, 3, 0, 0}}},
      {"bend and torsion over the same first atoms both stay", {{3, 1, 2, 3, 4}, {2, 1, 2, 3, 0}},
       {{2, 1, 2, 3, 0}, {3, 1, 2, 3, 4}}},
      {"Cartesians of one atom stay apart", {{9, 2, 0, 0, 0}, {7, 2, 0, 0, 0}, {8, 2, 0, 0, 0}},
       {{7, 2, 0, 0, 0}, {8, 2, 0, 0, 0}, {9, 2, 0, 0, 0}}},
  };
  molsize.natom = 4;
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    optcoord = optcoord_blk{};
    set_list(cs.in);
    SORTOPT();
    EXPECT_EQ(get_list(), cs.out);
    // The positions left behind are empty.
    for (int i = int(cs.out.size()) + 1; i <= int(cs.in.size()); ++i) {
      EXPECT_EQ(optcoord.izty(i), 0);
      EXPECT_EQ(optcoord.izf(i), 0);
    }
  }
}

TEST_F(CoordsSort, AListOfOneIsLeftAlone) {
  molsize.natom = 3;
  // Even an empty slot stays when it is the only entry.
  set_list({{0, 3, 1, 0, 0, 1, 2, 3}});
  SORTOPT();
  EXPECT_EQ(get_list(), (std::vector<C>{{0, 3, 1, 0, 0, 1, 2, 3}}));
  optcnt.nopt = 0;
  SORTOPT();
  EXPECT_EQ(optcnt.nopt, 0);
}

TEST_F(CoordsSort, OrderFollowsTheKeysWorkedByHand) {
  // N = 4: key 1 = (a1-1) 16 [+ (a2-1) 4 below kind 7] [+ (a3-1) for kinds
  // 2..6]; key 2 = the kind, or (a4-1) 4 + 3 for a torsion.
  molsize.natom = 4;
  const C tor{3, 1, 2, 3, 4, 0, 1}, s23{1, 2, 3, 0, 0, 0, 2}, b123{2, 1, 2, 3, 0, 0, 3}, x1{7, 1, 0, 0, 0, 0, 4},
      s12{1, 1, 2, 0, 0, 0, 5}, b213{2, 2, 1, 3, 0, 0, 6}, s13{1, 1, 3, 0, 0, 0, 7}, b134{2, 1, 3, 4, 0, 0, 8},
      z1{9, 1, 0, 0, 0, 0, 9}, y1{8, 1, 0, 0, 0, 0, 10}, x2{7, 2, 0, 0, 0, 0, 11};
  set_list({tor, s23, b123, x1, s12, b213, s13, b134, z1, y1, x2});
  SORTOPT();
  // Keys: x1 (0,7) y1 (0,8) z1 (0,9) s12 (4,1) b123 (6,2) tor (6,15)
  // s13 (8,1) b134 (11,2) x2 (16,7) b213 (18,2) s23 (24,1).
  EXPECT_EQ(get_list(), (std::vector<C>{x1, y1, z1, s12, b123, tor, s13, b134, x2, b213, s23}));
}

TEST_F(CoordsSort, ListingsBeforeAndAfterSorting) {
  molsize.natom = 3;
  kwopts.ip(70) = 3;
  // Keys (N = 3): stretch 2-3 (15, 1), the empty slot (-12, 0), bend 1-2-3
  // (5, 2): sorted positions 3, 1, 2.
  set_list({{1, 2, 3, 0, 0}, {0, 0, 0, 0, 0}, {2, 1, 2, 3, 0, 1, -2, 1}});
  SORTOPT();
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              " BEFORE SORTING",
                              " optvar     3   intopt    1",
                              " coord  type atom1 atom2 atom3 atom4   izf   izv   izr     indx",
                              "     1     1     2     3     0     0     0     0     0 :    3      15       1",
                              "     2     0     0     0     0     0     0     0     0 :    1     -12       0",
                              "     3     2     1     2     3     0     1    -2     1 :    2       5       2",
                              "",
                              " AFTER SORTING",
                              " optvar     2   intopt    1",
                              " coord  type atom1 atom2 atom3 atom4   izf   izv   izr",
                              "     1     2     1     2     3     0     1    -2     1",
                              "     2     1     2     3     0     0     0     0     0",
                          }));
}

TEST_F(CoordsSort, NoListingBelowPrintLevelThree) {
  molsize.natom = 3;
  kwopts.ip(70) = 2;
  set_list({{1, 2, 3, 0, 0}, {1, 1, 2, 0, 0}});
  SORTOPT();
  EXPECT_TRUE(dir_.lines().empty());
}

// -------------------------------------------------------------- WEEDCOORD

// Five atoms: a bend 1-2-5 folded to 0.1 rad only in the product geometry,
// a torsion 1-2-3-4 whose second bend is straight only in the reactant.
class Weed : public CoordsSort {
 protected:
  void SetUp() override {
    CoordsSort::SetUp();
    molsize.natom = 5;
    const std::vector<P> g1 = {{1.5, 0, 0}, {0, 0, 0}, {-0.5, 1.8, 0}, {0.5, 2.5, 1.0}, {0, -1.5, 0.8}};
    std::vector<P> g2 = g1, g3 = g1;
    g2[3] = {-0.75, 2.7, 0};  // on the line 2 -> 3: the bend 2-3-4 is pi
    g3[4] = {1.5 * std::cos(0.1), 1.5 * std::sin(0.1), 0};
    place(atomtab.xyz, g1);
    place(geo23.xyz2, g2);
    place(geo23.xyz3, g3);
    set_list({s12, b123, b125, t1234, s23});
  }
  const C s12{1, 1, 2, 0, 0}, b123{2, 1, 2, 3, 0, 1}, b125{2, 1, 2, 5, 0}, t1234{3, 1, 2, 3, 4}, s23{1, 2, 3, 0, 0};
};

TEST_F(Weed, BendsNearLinearInAnyGeometryGo) {
  kwopts.ip(70) = 2;
  geo23.natom2 = 5;
  geo23.natom3 = 5;
  WEEDCOORD();
  EXPECT_EQ(get_list(), (std::vector<C>{s12, b123, s23}));
  EXPECT_EQ(dir_.lines(), (Lines{
                              "WEEDCOORD: coord   3 izty  2   (  1-  2-  5)   &zmat3       0.10",
                              "WEEDCOORD: coord   4 izty  3   (  2-  3-  4)   &zmat2       3.14",
                          }));
}

TEST_F(Weed, OnlyTheGeometriesThatWereRead) {
  struct Case {
    int natom2, natom3;
    double tol;
    std::vector<C> out;
  };
  const Case cases[] = {
      {0, 0, 0.0, {s12, b123, t1234, b125, s23}},  // geometry 1 alone: all stay (sorted)
      {5, 0, 0.0, {s12, b123, b125, s23}},
      {0, 5, 0.0, {s12, b123, t1234, s23}},
      {0, 5, 0.05, {s12, b123, t1234, b125, s23}},  // opt(73): 0.1 rad is a proper bend
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.natom2) + " " + std::to_string(cs.natom3) + " " + std::to_string(cs.tol));
    set_list({s12, b123, b125, t1234, s23});
    geo23.natom2 = cs.natom2;
    geo23.natom3 = cs.natom3;
    kwopts.opt(73) = cs.tol;
    WEEDCOORD();
    EXPECT_EQ(get_list(), cs.out);
  }
  // Below print level 2 the removals are silent.
  EXPECT_TRUE(dir_.lines().empty());
}

// --------------------------------------------------------------- SYMCOORD

TEST_F(CoordsSort, WaterAddsNothing) {
  // C2v: E, C2 and one mirror exchange the hydrogens, the molecular plane
  // keeps them.
  molsize.natom = 3;
  place(atomtab.xyz, {{0, 0, 0}, {1.43, 1.1, 0}, {-1.43, 1.1, 0}});
  identity_maps(4);
  map(2, {1, 3, 2});
  map(3, {1, 3, 2});
  const std::vector<C> water = {{1, 1, 2, 0, 0, 1}, {1, 1, 3, 0, 0}, {2, 2, 1, 3, 0, 1, 2}};
  set_list(water);
  SYMCOORD();
  EXPECT_EQ(get_list(), water);
}

// Ammonia with the N on the axis and the three H in the plane below.
class Ammonia : public CoordsSort {
 protected:
  void SetUp() override {
    CoordsSort::SetUp();
    molsize.natom = 4;
    const double r = 1.77;
    place(atomtab.xyz, {{0, 0, 0.7},
                        {r, 0, 0},
                        {r * std::cos(2 * kPi / 3), r * std::sin(2 * kPi / 3), 0},
                        {r * std::cos(4 * kPi / 3), r * std::sin(4 * kPi / 3), 0}});
    // C3v: E, C3, C3^2 and the mirrors through H2, H3 and H4.
    identity_maps(6);
    map(2, {1, 3, 4, 2});
    map(3, {1, 4, 2, 3});
    map(4, {1, 2, 4, 3});
    map(5, {1, 4, 3, 2});
    map(6, {1, 3, 2, 4});
  }
};

TEST_F(Ammonia, BendImagesCarryTheFrozenFlagAndTie) {
  // One N-H stretch and one H-N-H bend: stretches are not imaged; the bend's
  // images are the other two bends, frozen and tied like it but not marked
  // constrained.
  set_list({{1, 1, 2, 0, 0, 1}, {2, 2, 1, 3, 0, 1, 7, 1}});
  SYMCOORD();
  EXPECT_EQ(get_list(), (std::vector<C>{
                            {1, 1, 2, 0, 0, 1, 0, 0},
                            {2, 2, 1, 3, 0, 1, 7, 1},
                            {2, 2, 1, 4, 0, 1, 7, 0},
                            {2, 3, 1, 4, 0, 1, 7, 0},
                        }));
}

TEST_F(Ammonia, CartesianImagesTakeTheFrozenFlag) {
  set_list({{7, 2, 0, 0, 0, 1, 3, 1}, {8, 2, 0, 0, 0, 1, 3, 1}, {9, 2, 0, 0, 0, 1, 3, 1}});
  SYMCOORD();
  std::vector<C> want;
  for (int a = 2; a <= 4; ++a)
    for (int k = 7; k <= 9; ++k) want.push_back(a == 2 ? C{k, a, 0, 0, 0, 1, 3, 1} : C{k, a, 0, 0, 0, 1, 0, 0});
  EXPECT_EQ(get_list(), want);
}

TEST_F(Ammonia, OneOperationIsNoSymmetry) {
  symcnt.nsymop = 1;
  const std::vector<C> unsorted = {{2, 2, 1, 3, 0}, {1, 1, 2, 0, 0}};
  set_list(unsorted);
  SYMCOORD();
  EXPECT_EQ(get_list(), unsorted);  // not even sorted
}

TEST_F(Ammonia, FullListWarnsAndRestoresTheWholeList) {
  // 1198 distinct stretches between far atoms (their places do not matter)
  // and the bend, unsorted: C3's image fills position 1200 and the sort
  // reorders the list; C3^2's image finds no room.
  molsize.natom = 200;
  std::vector<C> in;
  for (int a = 5; a <= 200 && in.size() < 1198; ++a)
    for (int b = 200; b > a && in.size() < 1198; --b) in.push_back({1, a, b, 0, 0, int(in.size() % 2)});
  in.push_back({2, 2, 1, 3, 0, 1, 7, 1});
  std::swap(in.front(), in.back());
  set_list(in);
  SYMCOORD();
  EXPECT_EQ(get_list(), in);
  EXPECT_EQ(dir_.lines(), (Lines{"WARNING: Too many optimization coordinates to symmetrize"}));
}

TEST_F(Ammonia, ListingsAroundSymmetrization) {
  kwopts.ip(70) = 3;
  set_list({{1, 1, 2, 0, 0}, {2, 2, 1, 3, 0}});
  symcnt.nsymop = 2;  // E and C3 only
  SYMCOORD();
  const Lines out = dir_.lines();
  const Lines head = {"", " BEFORE SYMMETRIZATION", " optvar     2   intopt    1",
                      " coord  type atom1 atom2 atom3 atom4   izf   izv   izr",
                      "     1     1     1     2     0     0     0     0     0",
                      "     2     2     2     1     3     0     0     0     0"};
  const Lines tail = {"", " AFTER SYMMETRIZATION", " optvar     3   intopt    1",
                      " coord  type atom1 atom2 atom3 atom4   izf   izv   izr",
                      "     1     1     1     2     0     0     0     0     0",
                      "     2     2     2     1     3     0     0     0     0",
                      "     3     2     3     1     4     0     0     0     0"};
  ASSERT_GE(out.size(), head.size() + tail.size());
  EXPECT_EQ(Lines(out.begin(), out.begin() + long(head.size())), head);
  EXPECT_EQ(Lines(out.end() - long(tail.size()), out.end()), tail);
}

TEST_F(CoordsSort, LinearPairImageKeepsBothFrozenFlags) {
  // A straight chain H1-C2-C3-H4 and its inversion centre: the pair over
  // 1-2-3 maps to the pair over 2-3-4; its second half was frozen.
  molsize.natom = 4;
  place(atomtab.xyz, {{-3.0, 0, 0}, {-1.1, 0, 0}, {1.1, 0, 0}, {3.0, 0, 0}});
  identity_maps(2);
  map(2, {4, 3, 2, 1});
  set_list({{5, 1, 2, 3, 0, 0, 5, 0}, {6, 1, 2, 3, 0, 1, 0, 0}});
  SYMCOORD();
  EXPECT_EQ(get_list(), (std::vector<C>{
                            {5, 1, 2, 3, 0, 1, 5, 0},
                            {6, 1, 2, 3, 0, 1, 5, 0},
                            {5, 2, 3, 4, 0, 1, 0, 0},
                            {6, 2, 3, 4, 0, 1, 0, 0},
                        }));
}

TEST_F(CoordsSort, TorsionImages) {
  // A staggered ethane-like chain 3-1-2-4 with a mirror exchanging 3 and 5
  // (both on atom 1) and 4 and 6 (both on atom 2): torsion 3-1-2-4 maps to
  // 5-1-2-6.
  molsize.natom = 6;
  place(atomtab.xyz, {{0, 0, 0}, {2.9, 0, 0}, {-0.7, 1.9, 0.5}, {3.6, -1.9, 0.5}, {-0.7, 1.9, -0.5},
                      {3.6, -1.9, -0.5}});
  identity_maps(2);
  map(2, {1, 2, 5, 6, 3, 4});
  set_list({{3, 3, 1, 2, 4, 1, 9, 1}});
  SYMCOORD();
  EXPECT_EQ(get_list(), (std::vector<C>{{3, 3, 1, 2, 4, 1, 9, 1}, {3, 5, 1, 2, 6, 1, 0, 0}}));
}

// ------------------------------------------------- SAVCOORDS, MERGCOORDS

TEST_F(CoordsSort, SaveCopiesAtomsAndKindsBehindPosition2400) {
  molsize.natom = 4;
  const std::vector<C> list = {{2, 1, 2, 3, 0, 1, 2, 1}, {3, 1, 2, 3, 4}, {1, 1, 2, 0, 0}};
  set_list(list);
  optcoord.nopt2 = 7;
  SAVCOORDS();
  EXPECT_EQ(optcoord.nopt2, 3);
  EXPECT_EQ(get_list(), list);  // the list itself is untouched (not sorted)
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(optcoord.izty(2400 + i), list[std::size_t(i - 1)].kind);
    EXPECT_EQ(optcoord.iz(2400 + i, 1), list[std::size_t(i - 1)].a1);
    EXPECT_EQ(optcoord.iz(2400 + i, 4), list[std::size_t(i - 1)].a4);
  }
  EXPECT_EQ(optcoord.izty(2404), 0);
}

TEST_F(CoordsSort, MergeAppendsUnflaggedAndSorts) {
  molsize.natom = 4;
  set_list({{1, 1, 2, 0, 0}, {2, 1, 2, 3, 0}, {1, 2, 3, 0, 0}, {3, 1, 2, 3, 4}});
  SAVCOORDS();
  // The next geometry's list; stale flags behind it must not reach the
  // merged coordinates.
  for (int i = 1; i <= 10; ++i) optcoord.izf(i) = optcoord.izv(i) = optcoord.izr(i) = 1;
  set_list({{1, 1, 2, 0, 0, 1}, {2, 1, 2, 4, 0, 0, 2}});
  MERGCOORDS();
  EXPECT_EQ(optcoord.nopt2, 0);
  EXPECT_EQ(get_list(), (std::vector<C>{
                            {1, 1, 2, 0, 0, 1, 0, 0},
                            {2, 1, 2, 3, 0, 0, 0, 0},
                            {3, 1, 2, 3, 4, 0, 0, 0},
                            {2, 1, 2, 4, 0, 0, 2, 0},
                            {1, 2, 3, 0, 0, 0, 0, 0},
                        }));
}

TEST_F(CoordsSort, MergeWithNothingSavedOnlySorts) {
  molsize.natom = 3;
  optcoord.izty(2401) = 1;  // a stale saved entry is not used
  optcoord.iz(2401, 1) = 1;
  optcoord.iz(2401, 2) = 3;
  set_list({{1, 2, 3, 0, 0, 1}, {1, 1, 2, 0, 0}, {1, 2, 3, 0, 0}});
  MERGCOORDS();
  EXPECT_EQ(get_list(), (std::vector<C>{{1, 1, 2, 0, 0}, {1, 2, 3, 0, 0, 1}}));
  EXPECT_EQ(optcoord.nopt2, 0);
}

TEST_F(CoordsSort, PathSearchEndsWithTheUnion) {
  // Geometry 2, then 3, then 1, as the geometry driver runs them.
  molsize.natom = 4;
  set_list({{1, 1, 2, 0, 0}, {1, 3, 4, 0, 0}});
  MERGCOORDS();
  SAVCOORDS();
  set_list({{1, 1, 2, 0, 0}, {1, 2, 3, 0, 0}});
  MERGCOORDS();
  SAVCOORDS();
  set_list({{1, 1, 2, 0, 0, 1}, {1, 1, 4, 0, 0}});
  MERGCOORDS();
  EXPECT_EQ(get_list(),
            (std::vector<C>{{1, 1, 2, 0, 0, 1}, {1, 1, 4, 0, 0}, {1, 2, 3, 0, 0}, {1, 3, 4, 0, 0}}));
}

// n distinct stretches among atoms first..200, starting at pair offset skip.
std::vector<C> stretches(int n, int skip) {
  std::vector<C> out;
  int seen = 0;
  for (int a = 1; a <= 200 && int(out.size()) < n; ++a)
    for (int b = a + 1; b <= 200 && int(out.size()) < n; ++b)
      if (seen++ >= skip) out.push_back({1, a, b, 0, 0});
  return out;
}

TEST_F(CoordsSort, MergeIsRefusedByTheSizeOfTheUnion) {
  molsize.natom = 200;
  // 800 saved and 800 present, 500 of them shared: a union of 1100 fits.
  set_list(stretches(800, 0));
  SAVCOORDS();
  set_list(stretches(800, 300));
  MERGCOORDS();
  EXPECT_EQ(optcnt.nopt, 1100);
  EXPECT_EQ(get_list(), stretches(1100, 0));
  // 700 and 600 distinct ones: 1300 do not.
  set_list(stretches(700, 0));
  SAVCOORDS();
  set_list(stretches(600, 700));
  EXPECT_EQ(dir_.fatal_message([] { MERGCOORDS(); }),
            (Lines{" Too many optimization coordinates (more than 1200)"}));
}

TEST_F(CoordsSort, TraceLinesOfSaveAndMerge) {
  molsize.natom = 3;
  kwopts.ip(70) = 4;
  set_list({{1, 1, 2, 0, 0}});
  SAVCOORDS();
  set_list({{1, 2, 3, 0, 0}, {1, 1, 3, 0, 0}});
  kwopts.ip(70) = 4;
  MERGCOORDS();
  const Lines out = dir_.lines();
  // The sort's own listing (print level 3 and up) sits between the merge's
  // two lines.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], " savcoords: nopt,nopt2,nopt3 (before)           1           0");
  EXPECT_EQ(out[1], " savcoords: nopt,nopt2,nopt3 (after)           1           1");
  EXPECT_EQ(out[2], " mergcoords: nopt,nopt2 (before)           2           1");
  EXPECT_EQ(out.back(), " mergcoords: nopt,nopt2 (after)           3           0");
}

}  // namespace
