// Coordinate-list adders (atom order, linear bends, full lists, rejected
// torsions and wags, trace lines) and the bend and torsion values, with the
// values checked against RDKit's on random chains.
#include "main/coords/coords.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kSentinel = -99;

struct P {
  double x, y, z;
};

void place(int i, P p) {
  atomtab.xyz(i, 1) = p.x;
  atomtab.xyz(i, 2) = p.y;
  atomtab.xyz(i, 3) = p.z;
}
void place_all(const std::vector<P>& pts) {
  for (std::size_t a = 0; a < pts.size(); ++a) place(static_cast<int>(a) + 1, pts[a]);
}

// The current geometry as c(3, natom) for GETANG and GETTOR.
std::vector<double> columns(int natom) {
  std::vector<double> c(3 * natom);
  for (int a = 1; a <= natom; ++a)
    for (int m = 1; m <= 3; ++m) c[3 * (a - 1) + (m - 1)] = atomtab.xyz(a, m);
  return c;
}

// A list of capacity mx; unused entries hold a sentinel so that writes past
// the count (or into the wrong column stride) show.
struct List {
  explicit List(int cap) : mx(cap), ty(cap, kSentinel), at(4 * cap, kSentinel) {}
  int mx;
  int n = 0;
  std::vector<std::int32_t> ty, at;
  int kind(int e) const { return ty[e - 1]; }
  std::array<int, 4> atoms(int e) const {
    return {at[e - 1], at[e - 1 + mx], at[e - 1 + 2 * mx], at[e - 1 + 3 * mx]};
  }
  // Fills entries 1..count with recognisable stretches.
  void fill(int count) {
    for (int e = 1; e <= count; ++e) {
      ty[e - 1] = 1;
      for (int c = 0; c < 4; ++c) at[e - 1 + c * mx] = 100 * e + c;
    }
    n = count;
  }
  bool untouched_after(int count) const {
    for (int e = count + 1; e <= mx; ++e) {
      if (ty[e - 1] != kSentinel) return false;
      for (int c = 0; c < 4; ++c)
        if (at[e - 1 + c * mx] != kSentinel) return false;
    }
    return true;
  }
  bool prefix_intact(int count) const {
    for (int e = 1; e <= count; ++e) {
      if (ty[e - 1] != 1) return false;
      for (int c = 0; c < 4; ++c)
        if (at[e - 1 + c * mx] != 100 * e + c) return false;
    }
    return true;
  }
  void cart(int iat, int& ierr) { ADDCART(ty.data(), at.data(), mx, n, iat, ierr); }
  void bon(int i, int j, int& ierr) { ADDBON(ty.data(), at.data(), mx, n, i, j, ierr); }
  void ang(int i, int j, int k, double tol, int& ierr) { ADDANG(ty.data(), at.data(), mx, n, i, j, k, tol, ierr); }
  void tor(int i, int j, int k, int l, double tol, int& ierr) {
    ADDTOR(ty.data(), at.data(), mx, n, i, j, k, l, tol, ierr);
  }
  void wag(int i, int j, int k, int l, double tol, int& ierr) {
    ADDWAG(ty.data(), at.data(), mx, n, i, j, k, l, tol, ierr);
  }
};

using Atoms = std::array<int, 4>;

class CoordsList : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest<>::SetUp();
    atomtab = {};
    kwopts = {};
  }
};

// ---------------------------------------------------------------- ADDCART

TEST_F(CoordsList, CartesianNeedsThreeFreeEntries) {
  struct Case {
    int mx, n0, ierr, n;
  };
  const Case cases[] = {
      {6, 3, 0, 6},  // exactly three free
      {9, 3, 0, 6},
      {5, 3, 1, 3},  // two free
      {4, 3, 1, 3},  // one free
      {3, 3, 1, 3},  // full
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE("mx " + std::to_string(cs.mx) + " n " + std::to_string(cs.n0));
    List list(cs.mx);
    list.fill(cs.n0);
    int ierr = 7;
    list.cart(12, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(list.n, cs.n);
    EXPECT_TRUE(list.prefix_intact(cs.n0));
    EXPECT_TRUE(list.untouched_after(cs.n));
    for (int e = cs.n0 + 1; e <= cs.n; ++e) {
      EXPECT_EQ(list.kind(e), 7 + (e - cs.n0 - 1));
      EXPECT_EQ(list.atoms(e), (Atoms{12, 0, 0, 0}));
    }
  }
}

// ----------------------------------------------------------------- ADDBON

TEST_F(CoordsList, StretchStoresTheSmallerAtomFirst) {
  struct Case {
    int i, j;
    Atoms want;
  };
  const Case cases[] = {{7, 3, {3, 7, 0, 0}}, {3, 7, {3, 7, 0, 0}}, {4, 4, {4, 4, 0, 0}}};
  List list(5);
  list.fill(1);
  for (const Case& cs : cases) {
    int ierr = 7;
    list.bon(cs.i, cs.j, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(list.kind(list.n), 1);
    EXPECT_EQ(list.atoms(list.n), cs.want);
  }
  EXPECT_EQ(list.n, 4);
  EXPECT_TRUE(list.prefix_intact(1));
  EXPECT_TRUE(list.untouched_after(4));
}

TEST_F(CoordsList, StretchIntoFullListIsRefused) {
  List list(3);
  list.fill(3);
  int ierr = 7;
  list.bon(1, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(list.n, 3);
  EXPECT_TRUE(list.prefix_intact(3));
}

// ----------------------------------------------------------------- ADDANG

// Atoms 1..4: a bend of 104.5 degrees 2-1-3, atom 4 on the far side of 1
// from 2 (2-1-4 = 180 degrees) and atom 5 on the ray 1->2 (2-1-5 = 0).
void bend_geometry() {
  const double a = 104.5 * kPi / 180.0;
  place_all({{0.2, -0.1, 0.3}, {1.9, -0.1, 0.3}, {0.2 + 1.7 * std::cos(a), -0.1 + 1.7 * std::sin(a), 0.3},
             {-2.0, -0.1, 0.3}, {3.1, -0.1, 0.3}});
}

TEST_F(CoordsList, BendStoresTheEndAtomsInOrder) {
  bend_geometry();
  List list(6);
  list.fill(2);
  int ierr = 7;
  list.ang(3, 1, 2, 0.1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(list.n, 3);
  EXPECT_EQ(list.kind(3), 2);
  EXPECT_EQ(list.atoms(3), (Atoms{2, 1, 3, 0}));
  list.ang(2, 1, 3, 0.1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(list.atoms(4), (Atoms{2, 1, 3, 0}));
  EXPECT_TRUE(list.prefix_intact(2));
  EXPECT_TRUE(list.untouched_after(4));
}

TEST_F(CoordsList, LinearBendIsStoredAsAPair) {
  bend_geometry();
  struct Case {
    int i, j, k;
    Atoms want;
  };
  // 4-1-2 at 180 degrees, 5-1-2 at 0 degrees.
  const Case cases[] = {{4, 1, 2, {2, 1, 4, 0}}, {2, 1, 4, {2, 1, 4, 0}}, {5, 1, 2, {2, 1, 5, 0}}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.i) + "-" + std::to_string(cs.j) + "-" + std::to_string(cs.k));
    List list(4);
    list.fill(1);
    int ierr = 7;
    list.ang(cs.i, cs.j, cs.k, 0.05, ierr);
    EXPECT_EQ(ierr, -1);
    EXPECT_EQ(list.n, 3);
    EXPECT_EQ(list.kind(2), 5);
    EXPECT_EQ(list.kind(3), 6);
    EXPECT_EQ(list.atoms(2), cs.want);
    EXPECT_EQ(list.atoms(3), cs.want);
    EXPECT_TRUE(list.prefix_intact(1));
    EXPECT_TRUE(list.untouched_after(3));
  }
}

// tol equal to the measured angle, or pi - tol equal to it, is linear; the
// next tolerance inward makes the same bend proper.
TEST_F(CoordsList, BendAtTheToleranceIsLinear) {
  // 2-1-3 acute, 2-1-4 obtuse (about 160 degrees).
  const double b = 160.0 * kPi / 180.0;
  place_all({{0.0, 0.0, 0.0}, {1.3, 0.0, 0.0}, {0.4, 0.9, 0.2}, {1.1 * std::cos(b), 1.1 * std::sin(b), 0.0}});
  double acute = 0.0, obtuse = 0.0;
  THVAL(1, 2, 3, acute);
  THVAL(1, 2, 4, obtuse);
  ASSERT_LT(acute, kPi / 2);
  ASSERT_GT(obtuse, kPi / 2);
  ASSERT_EQ(mathcon.pi - (mathcon.pi - obtuse), obtuse);  // pi - tol reproduces the angle exactly
  const double obtuse_up = std::nextafter(obtuse, 4.0);
  struct Case {
    const char* what;
    int k;
    double tol;
    int ierr;
  };
  const Case cases[] = {
      {"theta == tol", 3, acute, -1},
      {"theta just above tol", 3, std::nextafter(acute, 0.0), 0},
      {"theta == pi - tol", 4, mathcon.pi - obtuse, -1},
      {"theta just below pi - tol", 4, mathcon.pi - obtuse_up, 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    List list(3);
    int ierr = 7;
    list.ang(2, 1, cs.k, cs.tol, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    if (cs.ierr == -1) {
      EXPECT_EQ(list.n, 2);
      EXPECT_EQ(list.kind(1), 5);
      EXPECT_EQ(list.kind(2), 6);
      EXPECT_EQ(list.atoms(1), (Atoms{2, 1, cs.k, 0}));
      EXPECT_EQ(list.atoms(2), (Atoms{2, 1, cs.k, 0}));
    } else {
      EXPECT_EQ(list.n, 1);
      EXPECT_EQ(list.kind(1), 2);
    }
  }
}

TEST_F(CoordsList, BendIntoFullListLeavesItUnchanged) {
  bend_geometry();
  struct Case {
    const char* what;
    int k, free_entries, ierr, added;
  };
  const Case cases[] = {
      {"proper, none free", 3, 0, 2, 0},
      {"linear, none free", 4, 0, 1, 0},
      {"linear, one free", 4, 1, 1, 0},
      {"proper, one free", 3, 1, 0, 1},
      {"linear, two free", 4, 2, -1, 2},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    List list(5);
    const int n0 = 5 - cs.free_entries;
    list.fill(n0);
    int ierr = 7;
    list.ang(2, 1, cs.k, 0.05, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(list.n, n0 + cs.added);
    EXPECT_TRUE(list.prefix_intact(n0));
    EXPECT_TRUE(list.untouched_after(n0 + cs.added));
  }
}

// ----------------------------------------------------------------- ADDTOR

// Five atoms in general position: no three collinear, no four coplanar.
void chain_geometry() {
  place_all({{0.0, 0.0, 0.0}, {1.4, 0.1, -0.2}, {1.9, 1.4, 0.3}, {3.3, 1.6, 1.1}, {-0.6, -0.8, 1.0}});
}

TEST_F(CoordsList, TorsionSortsEndsAndMiddleSeparately) {
  chain_geometry();
  const std::vector<double> c = columns(5);
  struct Case {
    Atoms chain, stored;
    double sign;  // value of the stored torsion over the requested one
  };
  const Case cases[] = {
      {{5, 1, 2, 3}, {3, 1, 2, 5}, -1.0},
      {{1, 3, 2, 4}, {1, 2, 3, 4}, -1.0},
      {{4, 3, 2, 1}, {1, 2, 3, 4}, 1.0},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 1.0},
      {{4, 2, 3, 1}, {1, 2, 3, 4}, -1.0},
  };
  for (const Case& cs : cases) {
    const Atoms& q = cs.chain;
    SCOPED_TRACE(std::to_string(q[0]) + "-" + std::to_string(q[1]) + "-" + std::to_string(q[2]) + "-" +
                 std::to_string(q[3]));
    List list(3);
    list.fill(1);
    int ierr = 7;
    list.tor(q[0], q[1], q[2], q[3], 0.1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(list.n, 2);
    EXPECT_EQ(list.kind(2), 3);
    EXPECT_EQ(list.atoms(2), cs.stored);
    EXPECT_TRUE(list.prefix_intact(1));
    EXPECT_TRUE(list.untouched_after(2));
    const Atoms s = list.atoms(2);
    double asked = 0.0, stored = 0.0;
    GETTOR(c.data(), q[0], q[1], q[2], q[3], asked);
    GETTOR(c.data(), s[0], s[1], s[2], s[3], stored);
    ASSERT_GT(std::abs(std::sin(asked)), 0.1);  // a sign change would show
    EXPECT_NEAR(stored, cs.sign * asked, 1e-12);
  }
}

TEST_F(CoordsList, TorsionWithNearLinearBendIsRejected) {
  // 1-2-3 bends by 179.5 degrees, 6-2-3 by about 2.9 degrees; 2-3-4 and
  // 3-4-5 are proper.
  const double t = 0.5 * kPi / 180.0;
  place_all({{-1.5 * std::cos(t), 1.5 * std::sin(t), 0.0},
             {0.0, 0.0, 0.0},
             {1.4, 0.0, 0.0},
             {2.0, 1.2, 0.3},
             {3.3, 1.5, -0.6},
             {1.0, 0.05, 0.0}});
  double th = 0.0, small = 0.0;
  THVAL(2, 1, 3, th);
  THVAL(2, 6, 3, small);
  ASSERT_NEAR(th, kPi - t, 1e-12);
  ASSERT_NEAR(small, std::atan(0.05), 1e-12);
  struct Case {
    const char* what;
    Atoms chain;
    double tol;
    int ierr;
  };
  const Case cases[] = {
      {"first bend within tol of pi", {1, 2, 3, 4}, 0.01, 2},
      {"second bend within tol of pi", {4, 3, 2, 1}, 0.01, 2},
      {"first bend at pi - tol exactly", {1, 2, 3, 4}, mathcon.pi - th, 2},
      {"second bend at pi - tol exactly", {4, 3, 2, 1}, mathcon.pi - th, 2},
      {"tol below the bend's distance from pi", {1, 2, 3, 4}, 0.008, 0},
      {"first bend at tol exactly", {6, 2, 3, 4}, small, 2},
      {"second bend at tol exactly", {4, 3, 2, 6}, small, 2},
      {"first bend just above tol", {6, 2, 3, 4}, std::nextafter(small, 0.0), 0},
      {"proper chain", {2, 3, 4, 5}, 0.1, 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    List list(3);
    list.fill(1);
    int ierr = 7;
    list.tor(cs.chain[0], cs.chain[1], cs.chain[2], cs.chain[3], cs.tol, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(list.n, cs.ierr == 0 ? 2 : 1);
    EXPECT_TRUE(list.prefix_intact(1));
    EXPECT_TRUE(list.untouched_after(list.n));
  }
}

TEST_F(CoordsList, TorsionIntoFullListIsRefusedBeforeTheAngleTest) {
  place_all({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {3.0, 0.0, 0.0}});  // all linear
  kwopts.ip(70) = 4;
  List list(2);
  list.fill(2);
  int ierr = 7;
  list.tor(1, 2, 3, 4, 0.1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(list.n, 2);
  EXPECT_TRUE(list.prefix_intact(2));
  EXPECT_TRUE(dir_.lines().empty());  // no trace line either
}

// ----------------------------------------------------------------- ADDWAG

// Central atom 1; the angles at it set one by one through the outer atoms'
// directions (unit vectors at the given polar angles in the x-y plane, or
// out of it).
P dir(double deg, double elev = 0.0, double r = 1.2) {
  const double a = deg * kPi / 180.0, e = elev * kPi / 180.0;
  return {r * std::cos(e) * std::cos(a), r * std::cos(e) * std::sin(a), r * std::sin(e)};
}

TEST_F(CoordsList, WagAcceptsOnlyClearAngles) {
  struct Case {
    const char* what;
    P j, k, l;
    int ierr;
  };
  // Angles at atom 1: a1 = j-1-k, a2 = j-1-l, a3 = k-1-l.
  const Case cases[] = {
      {"pyramid", dir(0.0, -20.0), dir(120.0, -20.0), dir(240.0, -20.0), 0},
      {"planar, 120 degrees", dir(0.0), dir(120.0), dir(240.0), 0},
      {"a3 a right angle", dir(0.0), dir(135.0), dir(225.0), 2},
      {"a2 a right angle", dir(0.0), dir(130.0), dir(270.0), 2},
      {"a1 small", dir(0.0), dir(2.0, 0.0, 2.0), dir(110.0, 30.0), 2},
      {"a1 near 180 degrees", dir(0.0), dir(178.0), dir(110.0, 30.0), 2},
      {"a1 a right angle is fine", dir(0.0), dir(90.0), dir(200.0, 40.0), 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    place_all({{0.0, 0.0, 0.0}, cs.j, cs.k, cs.l});
    List list(3);
    list.fill(1);
    int ierr = 7;
    list.wag(1, 2, 3, 4, 0.1, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    if (cs.ierr == 0) {
      EXPECT_EQ(list.n, 2);
      EXPECT_EQ(list.kind(2), 4);
      EXPECT_EQ(list.atoms(2), (Atoms{1, 2, 3, 4}));
    } else {
      EXPECT_EQ(list.n, 1);
    }
    EXPECT_TRUE(list.prefix_intact(1));
    EXPECT_TRUE(list.untouched_after(list.n));
  }
}

// Each bound of the wag test met exactly (rejected or, for the two right-
// angle tests, accepted) and missed by one rounding step, with the other
// angles far from their bounds.
TEST_F(CoordsList, WagBoundaries) {
  enum Bound { kA3, kA1Low, kA1High, kA2 };
  struct Case {
    const char* what;
    P j, k, l;
    Bound bound;
    bool exact;  // tol at the bound, else one step past it (inward)
    int ierr;
  };
  const P pj = {1.1, 0.0, -0.4}, pk = {-0.5, 0.9, -0.4}, pl = {-0.5, -0.9, -0.35};
  const Case cases[] = {
      {"|a3 - pi/2| == tol", pk, pj, pl, kA3, true, 0},
      {"|a3 - pi/2| just below tol", pk, pj, pl, kA3, false, 2},
      {"|a2 - pi/2| == tol", pj, pl, pk, kA2, true, 0},
      {"|a2 - pi/2| just below tol", pj, pl, pk, kA2, false, 2},
      {"a1 == tol", dir(0.0), dir(10.0), dir(180.0, 3.0), kA1Low, true, 2},
      {"a1 just above tol", dir(0.0), dir(10.0), dir(180.0, 3.0), kA1Low, false, 0},
      {"a1 == pi - tol", dir(0.0), dir(170.0), dir(5.0, 2.0), kA1High, true, 2},
      {"a1 just below pi - tol", dir(0.0), dir(170.0), dir(5.0, 2.0), kA1High, false, 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const P c0 = {0.1, 0.2, -0.3};
    place_all({c0, {c0.x + cs.j.x, c0.y + cs.j.y, c0.z + cs.j.z}, {c0.x + cs.k.x, c0.y + cs.k.y, c0.z + cs.k.z},
               {c0.x + cs.l.x, c0.y + cs.l.y, c0.z + cs.l.z}});
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    THVAL(1, 2, 3, a1);
    THVAL(1, 2, 4, a2);
    THVAL(1, 3, 4, a3);
    const double half = 0.5 * mathcon.pi;
    double tol = 0.0;
    switch (cs.bound) {
      case kA3: tol = std::abs(a3 - half); break;
      case kA2: tol = std::abs(a2 - half); break;
      case kA1Low: tol = a1; break;
      case kA1High: tol = mathcon.pi - a1; break;
    }
    if (!cs.exact) {
      if (cs.bound == kA1High) tol = mathcon.pi - std::nextafter(a1, 4.0);  // exact: a1 and pi within a factor 2
      else if (cs.bound == kA1Low) tol = std::nextafter(tol, 0.0);
      else tol = std::nextafter(tol, 1.0);
    }
    // The bound under test is the binding one.
    EXPECT_LT(tol, 0.6);
    EXPECT_GT(std::abs(a3 - half), cs.bound == kA3 ? 0.0 : tol);
    EXPECT_GT(std::abs(a2 - half), cs.bound == kA2 ? 0.0 : tol);
    if (cs.bound == kA3 || cs.bound == kA2) {
      EXPECT_GT(a1, tol);
      EXPECT_LT(a1, mathcon.pi - tol);
    }
    List list(2);
    int ierr = 7;
    list.wag(1, 2, 3, 4, tol, ierr);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(list.n, cs.ierr == 0 ? 1 : 0);
    if (cs.ierr == 0) {
      EXPECT_EQ(list.kind(1), 4);
      EXPECT_EQ(list.atoms(1), (Atoms{1, 2, 3, 4}));
    }
    EXPECT_TRUE(list.untouched_after(list.n));
  }
}

TEST_F(CoordsList, WagKeepsTheCallersOrder) {
  place_all({{0.0, 0.0, 0.0}, dir(120.0, -20.0), dir(240.0, -20.0), dir(0.0, -20.0)});
  List list(3);
  int ierr = 7;
  list.wag(1, 4, 2, 3, 0.1, ierr);
  EXPECT_EQ(ierr, 0);
  list.wag(1, 3, 4, 2, 0.1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(list.n, 2);
  EXPECT_EQ(list.atoms(1), (Atoms{1, 4, 2, 3}));
  EXPECT_EQ(list.atoms(2), (Atoms{1, 3, 4, 2}));
  list.fill(3);
  list.wag(1, 4, 2, 3, 0.1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(list.n, 3);
  EXPECT_TRUE(list.prefix_intact(3));
}

// ------------------------------------------------------------ trace lines

TEST_F(CoordsList, TraceLinesAtPrintLevelFour) {
  // Around atom 1 at the origin: 2 on x, 3 on y, 4 on -x, 5 at (1, 0, 1),
  // 6 at (1, 1, 1).
  place_all({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}, {1.0, 0.0, 1.0},
             {1.0, 1.0, 1.0}});
  kwopts.ip(70) = 4;
  List list(5);
  int ierr = 0;
  list.ang(3, 1, 2, 0.1, ierr);       // addang: a right angle
  list.ang(2, 1, 4, 0.25, ierr);      // addlb1, addlb2: straight
  list.tor(3, 1, 2, 5, 0.05, ierr);   // addtor: bends 3-1-2 and 1-2-5 both right angles
  list.tor(4, 1, 2, 5, 0.05, ierr);   // badtor: 4-1-2 straight
  EXPECT_EQ(ierr, 2);
  list.wag(1, 3, 2, 5, 0.125, ierr);  // badwag: a2 = 3-1-5 a right angle
  EXPECT_EQ(ierr, 2);
  list.wag(1, 6, 2, 5, 0.125, ierr);  // addwag: a1 = acos(1/sqrt 3), a2 = 35.3, a3 = 45 degrees
  EXPECT_EQ(ierr, 0);
  list.ang(3, 1, 6, 0.5, ierr);       // badang, full: proper
  EXPECT_EQ(ierr, 2);
  list.ang(2, 1, 4, 0.5, ierr);       // badang, full: straight
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(list.n, 5);
  const std::vector<std::string> want = {
      "addang   1 :    3   1   2     :  1.571       ( 0.100 )",
      "addlb1   2 :    2   1   4     :  3.142       ( 0.250 )",
      "addlb2   3 :    2   1   4     :  3.142       ( 0.250 )",
      "addtor   4 :    3   1   2   5 :  1.571 1.571 ( 0.050 )",
      "badtor     :    4   1   2   5 :  3.142 1.571 ( 0.050 )",
      "badwag     :    1   3   2   5 :  1.571       ( 0.125 )",
      "addwag   5 :    1   6   2   5 :  0.955       ( 0.125 )",
      "badang     :    3   1   6     :  0.955       ( 0.500 )",
      "badang     :    2   1   4     :  3.142       ( 0.500 )",
  };
  EXPECT_EQ(dir_.lines(), want);
}

TEST_F(CoordsList, NoTraceBelowPrintLevelFour) {
  place_all({{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0}});
  kwopts.ip(70) = 3;
  List list(3);
  int ierr = 0;
  list.ang(3, 1, 2, 0.1, ierr);
  list.ang(2, 1, 4, 0.1, ierr);
  list.ang(2, 1, 4, 0.1, ierr);
  list.tor(4, 1, 2, 3, 0.1, ierr);
  EXPECT_EQ(list.n, 3);
  EXPECT_TRUE(dir_.lines().empty());
}

// ----------------------------------------------------------- GETANG, GETTOR

TEST_F(CoordsList, BendValueClosedForms) {
  const double s3 = std::sqrt(3.0);
  // Atoms in columns 2, 5 and 7 of a wider array, so the column stride counts.
  std::vector<double> c(3 * 8, 1e3);
  auto put = [&](int a, P p) {
    c[3 * (a - 1)] = p.x;
    c[3 * (a - 1) + 1] = p.y;
    c[3 * (a - 1) + 2] = p.z;
  };
  struct Case {
    const char* what;
    P i, j, k;
    double want;
  };
  const Case cases[] = {
      {"right angle", {2.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, {0.0, -3.0, 1.0}, kPi / 2},
      {"equilateral", {1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.5, 0.5 * s3, 0.0}, kPi / 3},
      {"straight", {-1.0, -1.0, -1.0}, {0.0, 0.0, 0.0}, {3.0, 3.0, 3.0}, kPi},
      // The cosine rounds to 1 + 2.2e-16 here: clamped, not NaN.
      {"folded", {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, 0.0},
      {"150 degrees", {1.0, 1.0, 0.0}, {1.0, 1.0, 1.0}, {1.5, 1.0, 1.0 + 0.5 * s3}, 5.0 * kPi / 6},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    put(5, cs.i);
    put(2, cs.j);
    put(7, cs.k);
    double theta = -1.0;
    GETANG(c.data(), 5, 2, 7, theta);
    EXPECT_NEAR(theta, cs.want, 1e-14);
    GETANG(c.data(), 7, 2, 5, theta);
    EXPECT_NEAR(theta, cs.want, 1e-14);
  }
}

TEST_F(CoordsList, TorsionValueSignAndRange) {
  // j at the origin, k on z; i leans along x, l turned by phi about z. The
  // components along the axis must not matter.
  // Planar chains (0 and pi) are checked with exact coordinates below: near
  // them s = sqrt(1 - cos^2) magnifies the cosine's rounding.
  const double phis[] = {0.4, kPi / 2, 2.5, -1.0, -2.9, 3.1};
  for (const double phi : phis) {
    SCOPED_TRACE("phi " + std::to_string(phi));
    const std::vector<P> pts = {{1.3, 0.0, -0.7}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.5},
                                {0.8 * std::cos(phi), 0.8 * std::sin(phi), 2.6}};
    std::vector<double> c;
    for (const P& p : pts) c.insert(c.end(), {p.x, p.y, p.z});
    double tau = 9.0;
    GETTOR(c.data(), 1, 2, 3, 4, tau);
    EXPECT_NEAR(tau, phi, 1e-12);
    // Reversing the chain keeps the value; mirroring the geometry changes the sign.
    double back = 9.0;
    GETTOR(c.data(), 4, 3, 2, 1, back);
    EXPECT_NEAR(back, tau, 1e-12);
    for (std::size_t m = 0; m < c.size(); m += 3) c[m] = -c[m];
    double mirrored = 9.0;
    GETTOR(c.data(), 1, 2, 3, 4, mirrored);
    EXPECT_NEAR(mirrored, -tau, 1e-12);
  }
}

TEST_F(CoordsList, TorsionOfPlanarChains) {
  // cis (both ends on the same side) 0, trans pi.
  const double cis[] = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 2.0, 1.3, 0.0};
  const double trans[] = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 2.0, -1.3, 0.0};
  double tau = 9.0;
  GETTOR(cis, 1, 2, 3, 4, tau);
  EXPECT_EQ(tau, 0.0);
  GETTOR(trans, 1, 2, 3, 4, tau);
  EXPECT_DOUBLE_EQ(tau, kPi);
}

// RDKit's bends and torsions of 500 random chains
// (tests/fixtures/rdkit_angles/chains.txt).
TEST_F(CoordsList, ValuesAgreeWithRdkit) {
  std::ifstream in(source_dir() / "tests/fixtures/rdkit_angles/chains.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double c[12], ang1 = 0.0, ang2 = 0.0, dih = 0.0;
    for (double& v : c) s >> v;
    s >> ang1 >> ang2 >> dih;
    ASSERT_TRUE(s) << line;
    ++count;
    SCOPED_TRACE("chain " + std::to_string(count));
    double theta = 0.0, tau = 0.0;
    GETANG(c, 1, 2, 3, theta);
    EXPECT_NEAR(theta, ang1, 1e-12);
    GETANG(c, 2, 3, 4, theta);
    EXPECT_NEAR(theta, ang2, 1e-12);
    GETTOR(c, 1, 2, 3, 4, tau);
    EXPECT_NEAR(tau, dih, 1e-12);
    EXPECT_EQ(std::signbit(tau), std::signbit(dih));
  }
  EXPECT_EQ(count, 500);
}

}  // namespace
