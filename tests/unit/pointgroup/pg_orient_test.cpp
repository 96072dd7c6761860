// The geometry steps between the operation searches: alignment with the
// symmetry elements, the Mulliken orientation, the return to the input's
// handedness and axes, exact operation matrices, the two symmetrizations,
// the symmetric eigen-solver and the shell-to-Gaussian table.
//
// The operation lists are built here by hand from closed-form rotations
// (Rodrigues), independent of the library's search: kind, order, power and
// axis of each operation, its matrix and its centre map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Vectors and matrices

// C or S of order n and power k about the axis.
Mat3 op_matrix(char kind, int n, int k, const Vec3& axis) {
  return kind == 'C' ? rot(axis, 2 * kPi * k / n) : srot(axis, 2 * kPi * k / n);
}
std::vector<Vec3> moved(const Mat3& q, const std::vector<Vec3>& pts) {
  std::vector<Vec3> out;
  for (const Vec3& p : pts) out.push_back(act(q, p));
  return out;
}

// Orientations for the molecules handed over in general position.
const std::vector<Mat3> kTurns = {rot({0.3, -0.5, 0.8}, 0.9), rot({1, 2, 3}, 2.1),
                                  rot({-0.7, 0.2, 0.1}, -1.3), rot({0.1, 0.9, -0.4}, 0.4)};

// ---------------------------------------------------------------------------
// Molecules (bohr)

struct Mol {
  std::vector<Vec3> xyz;
  std::vector<int> type;
};

Mol water() {  // C2 along z, in the yz plane
  return {{{0, 0, -0.124}, {0, 1.43, 0.986}, {0, -1.43, 0.986}}, {1, 2, 2}};
}
Mol benzene() {  // C6 along z, a carbon on +x
  Mol m;
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3;
    m.xyz.push_back({2.64 * std::cos(a), 2.64 * std::sin(a), 0});
    m.type.push_back(1);
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3;
    m.xyz.push_back({4.69 * std::cos(a), 4.69 * std::sin(a), 0});
    m.type.push_back(2);
  }
  return m;
}
constexpr double kCH = 1.19;
Mol methane() {  // the C2 axes along x, y, z
  const double a = kCH;
  return {{{0, 0, 0}, {a, a, a}, {-a, -a, a}, {-a, a, -a}, {a, -a, -a}}, {1, 2, 2, 2, 2}};
}
Mol sf6() {
  const double b = 2.95;
  return {{{0, 0, 0}, {b, 0, 0}, {-b, 0, 0}, {0, b, 0}, {0, -b, 0}, {0, 0, b}, {0, 0, -b}},
          {1, 2, 2, 2, 2, 2, 2}};
}
Mol icosahedron() {  // the vertices (0, +-1, +-phi) and their cyclic permutations
  Mol m;
  for (int c = 0; c < 3; ++c)
    for (double s1 : {1.0, -1.0})
      for (double s2 : {1.0, -1.0}) {
        Vec3 v{};
        v[(c + 1) % 3] = s1;
        v[(c + 2) % 3] = s2 * kGold;
        m.xyz.push_back(v);
        m.type.push_back(1);
      }
  return m;
}

// ---------------------------------------------------------------------------
// The fixture: the centres and a hand-built operation list in the library.

class Orient : public JobTest<> {
 public:
  void TearDown() override {
    pg::release_all();
    pg::salc_chatty = 0;
  }

  void load(const Mol& m) {
    const int n = int(m.xyz.size());
    std::vector<CentreSpec> list;
    for (int i = 0; i < n; ++i) list.push_back({m.type[i], i + 1, m.xyz[i][0], m.xyz[i][1], m.xyz[i][2]});
    ASSERT_EQ(load_centres(list), 1);
    pg::cxyz0 = pg::cxyz;
    ASSERT_EQ(pg::newvector(pg::cxyzw.x, n), 1);
    ASSERT_EQ(pg::newvector(pg::cxyzw.y, n), 1);
    ASSERT_EQ(pg::newvector(pg::cxyzw.z, n), 1);
    pg::oplist.clear();
    pg::nops = 0;
  }

  // Appends C or S (order n, power k) about the axis: its matrix, (theta,
  // phi) of the axis turned to z >= 0, and the centre map of the current
  // coordinates (the nearest centre of the same type; type 0 stays).
  void add(char kind, int n, int k, Vec3 axis) {
    axis = unit(axis);
    if (axis[2] < 0) axis = {-axis[0], -axis[1], -axis[2]};
    pg::symop op;
    op.kind = kind;
    op.order = n;
    op.power = k;
    op.theta = std::atan2(std::hypot(axis[0], axis[1]), axis[2]);
    op.phi = axis[0] == 0 && axis[1] == 0 ? 0.0 : std::atan2(axis[1], axis[0]);
    op.mat = op_matrix(kind, n, k, axis);
    const std::vector<Vec3> now = coords();
    op.map.resize(now.size());
    for (std::size_t j = 0; j < now.size(); ++j) {
      if (pg::unique[j] == 0) {
        op.map[j] = int(j);
        continue;
      }
      const Vec3 img = act(op.mat, now[j]);
      int best = -1;
      for (std::size_t i = 0; i < now.size(); ++i)
        if (pg::unique[i] == pg::unique[j] &&
            (best < 0 || dist(img, now[i]) < dist(img, now[best])))
          best = int(i);
      op.map[j] = best;
    }
    pg::oplist.push_back(op);
    pg::nops = int(pg::oplist.size());
  }
  void E() { add('C', 1, 1, {0, 0, 1}); }
  // The last operation's matrix rounded to whole numbers (for operations
  // about the Cartesian axes, free of the formula's rounding).
  void exact_last() {
    for (double& v : pg::oplist.back().mat) v = std::round(v);
  }
  // E, C2 about z and the mirrors with normals x and y, exact.
  void c2v_exact() {
    E();
    exact_last();
    add('C', 2, 1, {0, 0, 1});
    exact_last();
    sigma({1, 0, 0});
    exact_last();
    sigma({0, 1, 0});
    exact_last();
  }
  void sigma(const Vec3& normal) { add('S', 1, 1, normal); }

  std::vector<Vec3> coords() const {
    std::vector<Vec3> v;
    for (int i = 0; i < pg::ncenter; ++i)
      v.push_back({pg::cxyz.x[i], pg::cxyz.y[i], pg::cxyz.z[i]});
    return v;
  }
  static pg::Name16 name(const char* text) {
    pg::Name16 n;
    pg::set_name(n, text);
    return n;
  }
  int align(const char* group) {
    int mode = -9;
    const int rc = pg::align_geo(name(group), mode);
    mode_ = mode;
    return rc;
  }
  int mode_ = -9;
};

// All pair distances of two geometries agree (a rigid motion).
void expect_same_shape(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) EXPECT_NEAR(dist(a[i], a[j]), dist(b[i], b[j]), 1e-10);
}
// The signed volume of the first four centres: its sign is the handedness.
double volume(const std::vector<Vec3>& p) {
  return dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])));
}
// The sign rule of the orientation: sum of (coordinate)^3 / k not negative.
void expect_cube_sums_not_negative(const std::vector<Vec3>& p) {
  for (int a = 0; a < 3; ++a) {
    double t = 0;
    for (std::size_t i = 0; i < p.size(); ++i) t += std::pow(p[i][a], 3) / double(i + 1);
    EXPECT_GE(t, -1e-12) << "axis " << a;
  }
}

// ---------------------------------------------------------------------------
// align_geo

class AlignWater : public Orient, public ::testing::WithParamInterface<int> {};

TEST_P(AlignWater, TwofoldAxisBecomesZAndTheMoleculeLiesInYz) {
  const Mat3 q = kTurns[GetParam() % 4];
  const Mol w = water();
  load({moved(q, w.xyz), w.type});
  E();
  add('C', 2, 1, act(q, {0, 0, 1}));
  // The two mirrors in either order.
  const Vec3 nx = act(q, {1, 0, 0}), ny = act(q, {0, 1, 0});
  sigma(GetParam() < 4 ? nx : ny);
  sigma(GetParam() < 4 ? ny : nx);
  ASSERT_EQ(align("C2v"), 1);
  EXPECT_EQ(mode_, 4);
  const std::vector<Vec3> p = coords();
  for (const Vec3& c : p) EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(p[0][1], 0.0, 1e-12);
  EXPECT_NEAR(p[1][2], p[2][2], 1e-12);
  EXPECT_NEAR(p[1][1], -p[2][1], 1e-12);
  expect_same_shape(p, w.xyz);
  expect_cube_sums_not_negative(p);
}
INSTANTIATE_TEST_SUITE_P(Turns, AlignWater, ::testing::Range(0, 8));

class AlignBenzene : public Orient, public ::testing::WithParamInterface<int> {};

TEST_P(AlignBenzene, SixfoldAxisBecomesZAndXRunsThroughAtoms) {
  const Mat3 q = kTurns[GetParam() % 4];
  const bool atoms_first = GetParam() < 4;
  const Mol b = benzene();
  load({moved(q, b.xyz), b.type});
  const Vec3 u = act(q, {0, 0, 1});
  E();
  add('C', 6, 1, u);
  add('C', 3, 1, u);
  add('C', 2, 1, u);
  add('C', 3, 2, u);
  add('C', 6, 5, u);
  add('S', 2, 1, u);
  add('S', 6, 1, u);
  add('S', 3, 1, u);
  add('S', 3, 5, u);
  add('S', 6, 5, u);
  sigma(u);
  // In-plane twofold axes through atoms (0, 60, 120 degrees) and between
  // them (30, 90, 150), in either order; mirror normals alike.
  std::vector<Vec3> through, between;
  for (int k = 0; k < 3; ++k) {
    through.push_back(act(q, {std::cos(k * kPi / 3), std::sin(k * kPi / 3), 0}));
    between.push_back(
        act(q, {std::cos(kPi / 6 + k * kPi / 3), std::sin(kPi / 6 + k * kPi / 3), 0}));
  }
  const auto& first = atoms_first ? through : between;
  const auto& second = atoms_first ? between : through;
  for (const Vec3& a : first) add('C', 2, 1, a);
  for (const Vec3& a : second) add('C', 2, 1, a);
  for (const Vec3& a : second) sigma(a);
  for (const Vec3& a : first) sigma(a);
  ASSERT_EQ(align("D6h"), 1);
  EXPECT_EQ(mode_, 4);
  const std::vector<Vec3> p = coords();
  int on_x = 0, carbons = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_NEAR(p[i][2], 0.0, 1e-12);
    if (std::fabs(p[i][1]) < 1e-9) {
      ++on_x;
      carbons += pg::unique[i] == 1;
    }
  }
  EXPECT_EQ(on_x, 4);
  EXPECT_EQ(carbons, 2);
  expect_same_shape(p, b.xyz);
}
INSTANTIATE_TEST_SUITE_P(Turns, AlignBenzene, ::testing::Range(0, 8));

void tetrahedral_ops(Orient& t, const Mat3& q) {
  t.E();
  const double a = kCH;
  for (const Vec3& h : std::vector<Vec3>{{a, a, a}, {-a, -a, a}, {-a, a, -a}, {a, -a, -a}}) {
    t.add('C', 3, 1, act(q, h));
    t.add('C', 3, 2, act(q, h));
  }
  for (const Vec3& c : std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}})
    t.add('C', 2, 1, act(q, c));
  for (const Vec3& c : std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}) {
    t.add('S', 4, 1, act(q, c));
    t.add('S', 4, 3, act(q, c));
  }
  for (const Vec3& n :
       std::vector<Vec3>{{1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}, {0, 1, 1}, {0, 1, -1}})
    t.sigma(act(q, n));
}

class AlignMethane : public Orient, public ::testing::WithParamInterface<int> {};

TEST_P(AlignMethane, TwofoldAxesBecomeXYZ) {
  const Mat3 q = kTurns[GetParam()];
  const Mol m = methane();
  load({moved(q, m.xyz), m.type});
  tetrahedral_ops(*this, q);
  ASSERT_EQ(align("Td"), 1);
  EXPECT_EQ(mode_, 1);
  const std::vector<Vec3> p = coords();
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[0][a], 0.0, 1e-12);
  for (int i = 1; i < 5; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(std::fabs(p[i][a]), kCH, 1e-12) << i << " " << a;
  expect_same_shape(p, m.xyz);
  EXPECT_GT(volume(p) * volume(m.xyz), 0);  // a rotation, no mirror image
}
INSTANTIATE_TEST_SUITE_P(Turns, AlignMethane, ::testing::Range(0, 4));

TEST_F(Orient, OctahedralFourfoldAxesBecomeXYZ) {
  for (const Mat3& q : kTurns) {
    const Mol m = sf6();
    load({moved(q, m.xyz), m.type});
    E();
    for (const Vec3& c : std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}})
      add('C', 2, 1, act(q, c));
    for (const Vec3& c : std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}) {
      add('C', 4, 1, act(q, c));
      add('C', 4, 3, act(q, c));
    }
    add('C', 3, 1, act(q, {1, 1, 1}));
    ASSERT_EQ(align("Oh"), 1);
    EXPECT_EQ(mode_, 2);
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 1; i < p.size(); ++i) {
      int zeros = 0;
      for (int a = 0; a < 3; ++a) zeros += std::fabs(p[i][a]) < 1e-12;
      EXPECT_EQ(zeros, 2) << i;
    }
    expect_same_shape(p, m.xyz);
  }
}

TEST_F(Orient, IcosahedralTwofoldAxesBecomeXYZ) {
  for (const Mat3& q : kTurns) {
    const Mol m = icosahedron();
    load({moved(q, m.xyz), m.type});
    E();
    // Twofold axes through the midpoints of the 30 edges (length 2).
    std::vector<Vec3> axes;
    for (std::size_t i = 0; i < m.xyz.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        if (std::fabs(dist(m.xyz[i], m.xyz[j]) - 2.0) > 1e-9) continue;
        const Vec3 mid =
            unit({m.xyz[i][0] + m.xyz[j][0], m.xyz[i][1] + m.xyz[j][1], m.xyz[i][2] + m.xyz[j][2]});
        bool known = false;
        for (const Vec3& a : axes) known |= std::fabs(std::fabs(dot(a, mid)) - 1) < 1e-9;
        if (!known) axes.push_back(mid);
      }
    ASSERT_EQ(axes.size(), 15u);
    add('C', 5, 1, act(q, m.xyz[0]));
    for (const Vec3& a : axes) add('C', 2, 1, act(q, a));
    ASSERT_EQ(align("Ih"), 1);
    EXPECT_EQ(mode_, 3);
    const std::vector<Vec3> p = coords();
    for (const Vec3& v : p) {
      std::array<double, 3> s{std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
      std::sort(s.begin(), s.end());
      EXPECT_NEAR(s[0], 0.0, 1e-12);
      EXPECT_NEAR(s[1], 1.0, 1e-12);
      EXPECT_NEAR(s[2], kGold, 1e-12);
    }
  }
}

// Operations listed as the search lists them about the Cartesian axes.
TEST_F(Orient, AnAlignedMoleculeIsRotatedByTheUnitMatrix) {
  const Mat3 unit_q{1, 0, 0, 0, 1, 0, 0, 0, 1};
  {
    const Mol m = methane();
    load(m);
    tetrahedral_ops(*this, unit_q);
    ASSERT_EQ(align("Td"), 1);
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]);
  }
  for (bool y_first : {true, false}) {
    const Mol w = water();
    load(w);
    E();
    add('C', 2, 1, {0, 0, 1});
    sigma(y_first ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    sigma(y_first ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
    ASSERT_EQ(align("C2v"), 1);
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], w.xyz[i][a]);
  }
}

// Axes listed against the Cartesian directions (phi = pi, -pi/2): rows of
// the rotation that point backwards are turned round.
TEST_F(Orient, AxesPointingBackwardsStillGiveTheUnitMatrix) {
  const Mol m = methane();
  load(m);
  E();
  add('C', 2, 1, {0, 0, 1});
  add('C', 2, 1, {0, -1, 0});
  add('C', 2, 1, {-1, 0, 0});
  ASSERT_EQ(align("T"), 1);
  const std::vector<Vec3> p = coords();
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]);
}

// D2d (allene) on its axes, the in-plane twofold axes listed in either
// order: the in-plane axis with the larger x component stays x.
TEST_F(Orient, AlignedAxialGroupWithoutConventionStaysPut) {
  for (bool x_first : {true, false}) {
    const Mol m{{{0, 0, 0},
                 {0, 0, 2.5},
                 {0, 0, -2.5},
                 {1.2, 1.2, 3.4},
                 {-1.2, -1.2, 3.4},
                 {1.2, -1.2, -3.4},
                 {-1.2, 1.2, -3.4}},
                {1, 1, 1, 2, 2, 2, 2}};
    load(m);
    E();
    add('S', 4, 1, {0, 0, 1});
    add('C', 2, 1, {0, 0, 1});
    add('S', 4, 3, {0, 0, 1});
    add('C', 2, 1, x_first ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
    add('C', 2, 1, x_first ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    sigma({1, 1, 0});
    sigma({1, -1, 0});
    ASSERT_EQ(align("D2d"), 1);
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]) << x_first;
  }
}

// An aligned icosahedron whose list starts with oblique twofold axes: the
// axes nearest to the Cartesian ones are used first, so nothing moves.
TEST_F(Orient, AlignedIcosahedronStaysPutWhateverTheAxisOrder) {
  const Mol m = icosahedron();
  load(m);
  E();
  std::vector<Vec3> oblique, cartesian;
  for (std::size_t i = 0; i < m.xyz.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      if (std::fabs(dist(m.xyz[i], m.xyz[j]) - 2.0) > 1e-9) continue;
      const Vec3 mid =
          unit({m.xyz[i][0] + m.xyz[j][0], m.xyz[i][1] + m.xyz[j][1], m.xyz[i][2] + m.xyz[j][2]});
      bool known = false;
      for (const auto* list : {&oblique, &cartesian})
        for (const Vec3& a : *list) known |= std::fabs(std::fabs(dot(a, mid)) - 1) < 1e-9;
      if (known) continue;
      int zeros = 0;
      for (double c : mid) zeros += std::fabs(c) < 1e-12;
      (zeros == 2 ? cartesian : oblique)
          .push_back(zeros == 2 ? Vec3{std::round(mid[0]), std::round(mid[1]), std::round(mid[2])}
                                : mid);
    }
  ASSERT_EQ(oblique.size(), 12u);
  ASSERT_EQ(cartesian.size(), 3u);
  for (const Vec3& a : oblique) add('C', 2, 1, a);
  for (const Vec3& a : cartesian) add('C', 2, 1, a);
  ASSERT_EQ(align("Ih"), 1);
  const std::vector<Vec3> p = coords();
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]);
}

TEST_F(Orient, MirrorOfCsBecomesTheXyPlane) {
  const Mat3 q = kTurns[1];
  // HOCl in the xy plane before the turn.
  const Mol m{{{0, 0, 0}, {1.8, 0.3, 0}, {-0.6, 2.9, 0}}, {1, 2, 3}};
  load({moved(q, m.xyz), m.type});
  E();
  sigma(act(q, {0, 0, 1}));
  ASSERT_EQ(align("Cs"), 1);
  EXPECT_EQ(mode_, 4);
  const std::vector<Vec3> p = coords();
  double sx = 0, sy = 0;
  for (const Vec3& c : p) {
    EXPECT_NEAR(c[2], 0.0, 1e-12);
    sx += c[0] * c[0];
    sy += c[1] * c[1];
  }
  EXPECT_LE(sx, sy);
  expect_same_shape(p, m.xyz);
}

TEST_F(Orient, NoAlignmentForC1AndCi) {
  for (const char* g : {"C1", "Ci"}) {
    const Mol m{{{0.1, 0.2, 0.3}, {1.1, -0.4, 0.9}}, {1, 2}};
    load(m);
    E();
    ASSERT_EQ(align(g), 1);
    EXPECT_EQ(mode_, 0);
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]);
  }
  EXPECT_TRUE(dir_.lines("out").empty());
}

TEST_F(Orient, WrongReferenceCountsFail) {
  struct Case {
    const char* group;
    int c2, c4;
  };
  // Td with two twofold axes, Oh with four fourfold operations, Ih with
  // three twofold axes, a group whose highest order is 1, Cs without its
  // mirror.
  for (const Case& c : {Case{"Td", 2, 0}, Case{"Oh", 3, 4}, Case{"Ih", 3, 0}, Case{"C2v", 0, 0},
                        Case{"Cs", 0, 0}}) {
    const Mol m = sf6();
    load(m);
    E();
    const Vec3 axes[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < c.c2; ++i) add('C', 2, 1, axes[i]);
    for (int i = 0; i < c.c4; ++i) add('C', 4, i % 2 ? 3 : 1, axes[i / 2]);
    EXPECT_EQ(align(c.group), -1) << c.group;
    const std::vector<Vec3> p = coords();
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], m.xyz[i][a]);
  }
  EXPECT_EQ(dir_.lines("out"), Lines(5, "Fatal error in align_geo "));
}

// ---------------------------------------------------------------------------
// orient_mulliken

struct MullCase {
  const char* label;
  const char* group;
  std::vector<Vec3> in, want;
};

class Mulliken : public Orient, public ::testing::WithParamInterface<MullCase> {};

TEST_P(Mulliken, Orients) {
  const MullCase& c = GetParam();
  load({c.in, std::vector<int>(c.in.size(), 1)});
  EXPECT_EQ(pg::orient_mulliken(name(c.group)), 1);
  const std::vector<Vec3> p = coords();
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[i][a], c.want[i][a], 1e-14) << i << " " << a;
}

const double kR2 = std::sqrt(2.0);
INSTANTIATE_TEST_SUITE_P(
    Cases, Mulliken,
    ::testing::Values(
        // Planar D2h: the axis through most atoms becomes z, the normal x.
        MullCase{"Ethylene",
                 "D2h",
                 {{1.26, 0, 0},
                  {-1.26, 0, 0},
                  {2.33, 1.75, 0},
                  {2.33, -1.75, 0},
                  {-2.33, 1.75, 0},
                  {-2.33, -1.75, 0}},
                 {{0, 0, 1.26},
                  {0, 0, -1.26},
                  {0, 1.75, 2.33},
                  {0, -1.75, 2.33},
                  {0, 1.75, -2.33},
                  {0, -1.75, -2.33}}},
        // Two atoms on x, two on y: the atoms close to x make x the z axis.
        MullCase{"D2hCloseness",
                 "D2h",
                 {{1, 0, 0},
                  {-1, 0, 0},
                  {0, 1.5, 0},
                  {0, -1.5, 0},
                  {2, 0, 0.3},
                  {2, 0, -0.3},
                  {-2, 0, 0.3},
                  {-2, 0, -0.3}},
                 {{0, 0, 1},
                  {0, 0, -1},
                  {0, 1.5, 0},
                  {0, -1.5, 0},
                  {0.3, 0, 2},
                  {-0.3, 0, 2},
                  {0.3, 0, -2},
                  {-0.3, 0, -2}}},
        // C2v in the xz plane: x has the larger sum of squares, so x and y trade.
        MullCase{"WaterXz",
                 "C2v",
                 {{0, 0, -0.124}, {1.43, 0, 0.986}, {-1.43, 0, 0.986}},
                 {{0, 0, -0.124}, {0, 1.43, 0.986}, {0, -1.43, 0.986}}},
        // The sum of z^3/k is negative: z changes sign.
        MullCase{"WaterFlip",
                 "C2v",
                 {{0, 0, 0.2}, {0, -1.4, -0.8}, {0, 1.4, -0.8}},
                 {{0, 0, -0.2}, {0, 1.4, 0.8}, {0, -1.4, 0.8}}},
        // D3h with a fluorine on y: it moves to x.
        MullCase{"BF3",
                 "D3h",
                 {{0, 0, 0},
                  {0, 2.4, 0},
                  {2.4 * 0.8660254037844386, -1.2, 0},
                  {-2.4 * 0.8660254037844386, -1.2, 0}},
                 {{0, 0, 0},
                  {2.4, 0, 0},
                  {-1.2, 2.4 * 0.8660254037844386, 0},
                  {-1.2, -2.4 * 0.8660254037844386, 0}}},
        // D4h with the ligands on the diagonals: turned onto the axes.
        MullCase{"XeF4",
                 "D4h",
                 {{0, 0, 0}, {1.5, 1.5, 0}, {-1.5, -1.5, 0}, {1.5, -1.5, 0}, {-1.5, 1.5, 0}},
                 {{0, 0, 0},
                  {1.5 * kR2, 0, 0},
                  {-1.5 * kR2, 0, 0},
                  {0, 1.5 * kR2, 0},
                  {0, -1.5 * kR2, 0}}},
        // Groups without a convention stay as they are.
        MullCase{"D2d", "D2d", {{0, 0, -0.5}, {1, 1, 0.3}}, {{0, 0, -0.5}, {1, 1, 0.3}}}),
    [](const ::testing::TestParamInfo<MullCase>& i) { return std::string(i.param.label); });

TEST_F(Orient, EightfoldRingIsTurnedOntoTheAxes) {
  Mol m;
  for (int k = 0; k < 8; ++k) {
    const double a = (22.5 + 45 * k) * kPi / 180;
    m.xyz.push_back({2 * std::cos(a), 2 * std::sin(a), 0});
    m.type.push_back(1);
  }
  load(m);
  pg::orient_mulliken(name("D8h"));
  int on_x = 0;
  for (const Vec3& c : coords()) {
    on_x += std::fabs(c[1]) < 1e-12;
    const double ang = std::atan2(c[1], c[0]) * 4 / kPi;  // in units of 45 degrees
    EXPECT_NEAR(ang, std::round(ang), 1e-12);
  }
  EXPECT_EQ(on_x, 2);
}

// D3h without atoms on x or y (apart from the centre): the axis the atoms
// lie closer to becomes x.
TEST_F(Orient, ThreefoldTieIsSettledByCloseness) {
  Mol m{{{0, 0, 0}}, {1}};
  for (double base : {0.0, 120.0, 240.0})
    for (double off : {10.0, -10.0}) {
      const double a = (base + off + 90) * kPi / 180;  // nearer to y before
      m.xyz.push_back({2 * std::cos(a), 2 * std::sin(a), 0});
      m.type.push_back(1);
    }
  load(m);
  auto closeness = [this](int a) {
    double s = 0;
    for (const Vec3& c : coords())
      s += 1 / (c[(a + 1) % 3] * c[(a + 1) % 3] + c[(a + 2) % 3] * c[(a + 2) % 3] + 0.001);
    return s;
  };
  ASSERT_LT(closeness(0), closeness(1));
  pg::orient_mulliken(name("D3h"));
  EXPECT_GT(closeness(0), closeness(1));
  expect_cube_sums_not_negative(coords());
}

TEST_F(Orient, ChattyPrintsTheMullikenGeometry) {
  load({{{0, 0, -0.5}, {0, 1.25, 0.75}, {0, -1.25, 0.75}}, {1, 2, 2}});
  pg::salc_chatty = 1;
  testing::internal::CaptureStdout();
  pg::orient_mulliken(name("C2v"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\tThe Mulliken oriented geometry \n"
            "\t 1   0.0000000000000000   0.0000000000000000  -0.5000000000000000 \n"
            "\t 2   0.0000000000000000   1.2500000000000000   0.7500000000000000 \n"
            "\t 3   0.0000000000000000  -1.2500000000000000   0.7500000000000000 \n");
}

// ---------------------------------------------------------------------------
// keep_orientation

// An irregular molecule (no symmetry) of distinct centres.
const std::vector<Vec3> kChiral = {
    {0.1, 0.2, 0.05}, {1.9, 0.3, -0.2}, {-0.4, 1.7, 0.6}, {-0.2, -0.5, 1.5}, {0.8, -1.1, -0.9}};

TEST_F(Orient, KeepsARotatedMoleculeAsItIs) {
  const std::vector<Vec3> now = moved(kTurns[0], kChiral);
  load({kChiral, std::vector<int>(5, 1)});
  for (int i = 0; i < 5; ++i) {
    pg::cxyz.x[i] = now[i][0];
    pg::cxyz.y[i] = now[i][1];
    pg::cxyz.z[i] = now[i][2];
  }
  pg::keep_orientation(0);
  const std::vector<Vec3> p = coords();
  for (int i = 0; i < 5; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], now[i][a]);
}

TEST_F(Orient, MirrorImageIsReflectedThroughItsFlattestPlane) {
  for (const Mat3& q : kTurns) {
    const std::vector<Vec3> now = moved(mul(q, mirror({0.2, 1, -0.3})), kChiral);
    load({kChiral, std::vector<int>(5, 1)});
    for (int i = 0; i < 5; ++i) {
      pg::cxyz.x[i] = now[i][0];
      pg::cxyz.y[i] = now[i][1];
      pg::cxyz.z[i] = now[i][2];
    }
    // The coordinate with the smallest sum of squares.
    int flat = 0;
    double least = 1e300;
    for (int a = 0; a < 3; ++a) {
      double s = 0;
      for (const Vec3& c : now) s += c[a] * c[a];
      if (s < least) least = s, flat = a;
    }
    pg::keep_orientation(0);
    const std::vector<Vec3> p = coords();
    EXPECT_GT(volume(p) * volume(kChiral), 0);
    for (int i = 0; i < 5; ++i)
      for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], a == flat ? -now[i][a] : now[i][a]);
  }
}

// A molecule given on its axes, but not in the standard orientation: the
// alignment moves it and keep_orientation with the switch brings it back.
TEST_F(Orient, SwitchTurnsTheAlignedMoleculeBackOntoTheInputAxes) {
  // Water with its C2 axis along x, in the xz plane.
  const Mol w{{{-0.124, 0, 0}, {0.986, 0, 1.43}, {0.986, 0, -1.43}}, {1, 2, 2}};
  load(w);
  E();
  add('C', 2, 1, {1, 0, 0});
  sigma({0, 0, 1});
  sigma({0, 1, 0});
  ASSERT_EQ(align("C2v"), 1);
  ASSERT_NEAR(coords()[0][0], 0.0, 1e-12);  // moved: the axis is z now
  pg::keep_orientation(1);
  const std::vector<Vec3> p = coords();
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[i][a], w.xyz[i][a], 1e-12) << i << " " << a;
}

// In general position the result is the aligned molecule with its axes
// exchanged and signed, a rotation: each new axis is +- one aligned axis.
TEST_F(Orient, SwitchOnlyExchangesAndSignsTheAlignedAxes) {
  for (const Mat3& q : kTurns) {
    const Mol m = methane();
    load({moved(q, m.xyz), m.type});
    tetrahedral_ops(*this, q);
    ASSERT_EQ(align("Td"), 1);
    const std::vector<Vec3> aligned = coords();
    pg::keep_orientation(1);
    const std::vector<Vec3> p = coords();
    Mat3 perm{};
    for (int i = 0; i < 3; ++i) {
      int hits = 0;
      for (int j = 0; j < 3; ++j)
        for (double s : {1.0, -1.0}) {
          bool same = true;
          for (std::size_t c = 0; c < p.size(); ++c) same &= p[c][i] == s * aligned[c][j];
          // Both signs match only an axis that is zero on every centre.
          if (same && perm[3 * i + j] == 0) {
            perm[3 * i + j] = s;
            ++hits;
          }
        }
      EXPECT_EQ(hits, 1) << "axis " << i;
    }
    const double det = perm[0] * (perm[4] * perm[8] - perm[5] * perm[7]) -
                       perm[1] * (perm[3] * perm[8] - perm[5] * perm[6]) +
                       perm[2] * (perm[3] * perm[7] - perm[4] * perm[6]);
    EXPECT_EQ(det, 1.0);
  }
}

// A long molecule turned by 40 degrees about z: both current x and y lie
// closest to input x. Each input axis still receives exactly one current
// axis, here the unchanged ones (the closest rotation).
TEST_F(Orient, SwitchNeverPutsTwoAxesOntoOne) {
  const std::vector<Vec3> in = {{3.0, 0.3, 0.2},
                                {-3.1, 0.25, -0.1},
                                {2.9, -0.35, -0.15},
                                {-2.8, -0.2, 0.3},
                                {0.5, 0.1, 0.05}};
  const std::vector<Vec3> now = moved(rot({0, 0, 1}, 40 * kPi / 180), in);
  // The fixture shows the conflict: for current x and y alike, input x is
  // the closest input axis.
  for (int j = 0; j < 2; ++j) {
    double cost[3];
    for (int i = 0; i < 3; ++i) {
      double p = 0, m = 0;
      for (std::size_t c = 0; c < in.size(); ++c) {
        p += std::pow(in[c][i] + now[c][j], 2);
        m += std::pow(in[c][i] - now[c][j], 2);
      }
      cost[i] = std::min(p, m);
    }
    ASSERT_LT(cost[0], cost[1]);
    ASSERT_LT(cost[0], cost[2]);
  }
  load({in, std::vector<int>(in.size(), 1)});
  for (std::size_t i = 0; i < in.size(); ++i) {
    pg::cxyz.x[i] = now[i][0];
    pg::cxyz.y[i] = now[i][1];
    pg::cxyz.z[i] = now[i][2];
  }
  pg::keep_orientation(1);
  const std::vector<Vec3> p = coords();
  for (std::size_t i = 0; i < in.size(); ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p[i][a], now[i][a]);
}

// ---------------------------------------------------------------------------
// perfectops

class Perfect : public Orient {
 protected:
  void ops(const std::vector<Mat3>& mats) {
    load({{{0, 0, 0}}, {1}});
    for (const Mat3& m : mats) {
      pg::symop op;
      op.mat = m;
      op.map = {0};
      pg::oplist.push_back(op);
    }
    pg::nops = int(mats.size());
  }
};

TEST_F(Perfect, NearExactElementsAreSnapped) {
  const double c72 = 0.30901699437494745, s72 = 0.9510565162951535;
  ops({{1.0004, 0, 0, 0, 1, 0, 0, 0, 0.9992},
       {0.7070, -0.7071, 0, 0.7072, 0.7070, 0, 0, 0, 1},
       {0.3090, -0.9511, 0.0004, 0.9510, 0.3091, 0, -0.0009, 0, -1},
       {-0.5, -0.8661, 0, 0.8660, -0.4995, 0, 0, 0, 1},
       {0.809, 0.5878, 0, -0.5878, 0.809, 0, 0, 0, 1}});
  EXPECT_EQ(pg::perfectops(), 1);
  const double r = 0.7071067811865476, h = 0.8660254037844386;
  const std::vector<Mat3> want = {{1, 0, 0, 0, 1, 0, 0, 0, 1},
                                  {r, -r, 0, r, r, 0, 0, 0, 1},
                                  {c72, -s72, 0, s72, c72, 0, 0, 0, -1},
                                  {-0.5, -h, 0, h, -0.5, 0, 0, 0, 1},
                                  {0.8090169943749475, 0.5877852522924732, 0, -0.5877852522924732,
                                   0.8090169943749475, 0, 0, 0, 1}};
  for (int g = 0; g < 5; ++g)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pg::oplist[g].mat[i], want[g][i]) << g << " " << i;
}

TEST_F(Perfect, OneElementOffEveryExactValuePreventsAllSnapping) {
  const std::vector<Mat3> mats = {{0.7070, -0.7071, 0, 0.7072, 0.7070, 0, 0, 0, 1},
                                  {1, 0, 0, 0, 0.65, 0, 0, 0, 1}};
  ops(mats);
  EXPECT_EQ(pg::perfectops(), 0);
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pg::oplist[g].mat[i], mats[g][i]);
}

TEST_F(Perfect, ChattyReportsTheResult) {
  pg::salc_chatty = 1;
  ops({{1, 0, 0, 0, 1, 0, 0, 0, 1}});
  testing::internal::CaptureStdout();
  pg::perfectops();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tFound perfect set of operations \n");
  ops({{0.65, 0, 0, 0, 1, 0, 0, 0, 1}});
  testing::internal::CaptureStdout();
  pg::perfectops();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tDid not find perfect set of operations \n");
}

// ---------------------------------------------------------------------------
// symgeo_avg and symgeo_orbit

// Ammonia (C3v about z) with a ghost centre of type 0 off the axis.
Mol ammonia() {
  Mol m{{{0, 0, 0.13}}, {1}};
  for (int k = 0; k < 3; ++k) {
    const double a = 2 * kPi * k / 3;
    m.xyz.push_back({1.77 * std::cos(a), 1.77 * std::sin(a), -0.6});
    m.type.push_back(2);
  }
  m.xyz.push_back({0.7, -0.3, 2.2});
  m.type.push_back(0);
  return m;
}
const std::vector<Vec3> kNudge = {
    {1e-4, -2e-4, 3e-4}, {-3e-4, 1e-4, 2e-4}, {2e-4, 2e-4, -1e-4}, {1e-4, -3e-4, -2e-4}, {0, 0, 0}};

class Symmetrize : public Orient, public ::testing::WithParamInterface<bool> {
 protected:
  // The group in a general orientation, maps from the exact geometry, then
  // the centres moved slightly.
  void setup() {
    const Mat3 q = kTurns[2];
    const Mol m = ammonia();
    load({moved(q, m.xyz), m.type});
    const Vec3 u = act(q, {0, 0, 1});
    E();
    add('C', 3, 1, u);
    add('C', 3, 2, u);
    for (int k = 0; k < 3; ++k) {
      const double a = 2 * kPi * k / 3 + kPi / 2;  // normals of the planes through each H
      sigma(act(q, {std::cos(a), std::sin(a), 0}));
    }
    for (int i = 0; i < 5; ++i) {
      pg::cxyz.x[i] += kNudge[i][0];
      pg::cxyz.y[i] += kNudge[i][1];
      pg::cxyz.z[i] += kNudge[i][2];
    }
    before_ = coords();
  }
  std::vector<Vec3> before_;
};

TEST_P(Symmetrize, MakesTheCentresExactlySymmetric) {
  setup();
  if (GetParam())
    pg::symgeo_orbit();
  else
    pg::symgeo_avg();
  const std::vector<Vec3> p = coords();
  for (int g = 0; g < pg::nops; ++g)
    for (int j = 0; j < 4; ++j) {  // the ghost is carried along untested
      const Vec3 img = act(pg::oplist[g].mat, p[j]);
      const Vec3& to = p[pg::oplist[g].map[j]];
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(img[a], to[a], 1e-12) << g << " " << j;
    }
  for (int h = 2; h <= 3; ++h) {
    EXPECT_NEAR(dist(p[0], p[h]), dist(p[0], p[1]), 1e-12);
    EXPECT_NEAR(dist(p[1], p[h]), dist(p[2], p[3]), 1e-12);
  }
  for (int i = 0; i < 4; ++i) EXPECT_LT(dist(p[i], before_[i]), 1e-3);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(p[4][a], before_[4][a]);  // the ghost stays
}
INSTANTIATE_TEST_SUITE_P(Variants, Symmetrize, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Orbit" : "Average");
                         });

// The average of all images is the projection onto the symmetric
// positions: an atom on the axis goes to the axis point nearest to it.
TEST_F(Orient, AverageProjectsAnAxisAtomOntoTheAxis) {
  const Mol w = water();
  load(w);
  c2v_exact();
  pg::cxyz.x[0] = 0.01;
  pg::cxyz.y[0] = -0.02;
  pg::symgeo_avg();
  EXPECT_EQ(pg::cxyz.x[0], 0.0);
  EXPECT_EQ(pg::cxyz.y[0], 0.0);
  EXPECT_EQ(pg::cxyz.z[0], -0.124);
}

TEST_F(Orient, OrbitZeroesTinyComponents) {
  const Mol w = water();
  load(w);
  c2v_exact();
  pg::cxyz.x[1] = 4e-7;
  pg::cxyz.x[2] = 5e-7;
  pg::symgeo_orbit();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pg::cxyz.x[i], 0.0) << i;
  EXPECT_EQ(pg::cxyz.y[1], 1.43);
  EXPECT_EQ(pg::cxyz.y[2], -1.43);
}

TEST_F(Orient, ChattySymmetrizedGeometries) {
  load({{{0, 0, 0.5}, {0.5, 1, -0.25}, {-0.5, -1, -0.25}}, {1, 2, 2}});
  E();
  exact_last();
  add('C', 2, 1, {0, 0, 1});
  exact_last();
  pg::salc_chatty = 1;
  const std::string lines =
      "\t 1   0.0000000000000000   0.0000000000000000   0.5000000000000000 \n"
      "\t 2   0.5000000000000000   1.0000000000000000  -0.2500000000000000 \n"
      "\t 3  -0.5000000000000000  -1.0000000000000000  -0.2500000000000000 \n";
  testing::internal::CaptureStdout();
  pg::symgeo_avg();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tA:The new symmetrized geometry \n" + lines);
  testing::internal::CaptureStdout();
  pg::symgeo_orbit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tThe new symmetrized geometry \n" + lines);
}

// ---------------------------------------------------------------------------
// TRED2, TQLI, eigsort, newmat

struct Square {
  explicit Square(int n) : n(n), v(n * n), rows(n) { point(); }
  Square(const Square& o) : n(o.n), v(o.v), rows(o.n) { point(); }
  void point() {
    for (int i = 0; i < n; ++i) rows[i] = v.data() + i * n;
  }
  int n;
  std::vector<double> v;
  std::vector<double*> rows;
  double* operator[](int i) { return rows[i]; }
};

// Q diag(lambda) Q^T with Q a product of plane rotations.
Square dense(const std::vector<double>& lambda, std::vector<std::vector<double>>& q) {
  const int n = int(lambda.size());
  q.assign(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) q[i][i] = 1;
  double ang = 0.37;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j, ang += 0.41) {
      const double c = std::cos(ang), s = std::sin(ang);
      for (int k = 0; k < n; ++k) {
        const double a = q[k][i], b = q[k][j];
        q[k][i] = c * a - s * b;
        q[k][j] = s * a + c * b;
      }
    }
  Square a(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) a[i][j] += q[i][k] * lambda[k] * q[j][k];
  return a;
}

TEST_F(Orient, EigenSolverFindsKnownEigenpairs) {
  for (const std::vector<double>& lambda :
       std::vector<std::vector<double>>{{3.5, -1.25, 0.5}, {2.0, 7.0, -3.0, 0.25, 1.0}, {4.0}}) {
    std::vector<std::vector<double>> q;
    Square a = dense(lambda, q);
    const Square orig = a;
    const int n = a.n;
    std::vector<double> d(n), e(n);
    pg::TRED2(a.rows.data(), n, d.data(), e.data());
    ASSERT_EQ(pg::TQLI(d.data(), e.data(), n, a.rows.data()), 1);
    pg::eigsort(d.data(), a.rows.data(), n);
    std::vector<double> sorted = lambda;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(d[k], sorted[k], 1e-13);
      for (int i = 0; i < n; ++i) {
        double av = 0;
        for (int j = 0; j < n; ++j) av += orig.v[i * n + j] * a[j][k];
        EXPECT_NEAR(av, d[k] * a[i][k], 1e-13);
      }
      for (int l = 0; l < n; ++l) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += a[i][k] * a[i][l];
        EXPECT_NEAR(s, k == l ? 1.0 : 0.0, 1e-13);
      }
    }
  }
}

// The second-difference matrix of order n: eigenvalues 2 - 2 cos(k pi / (n + 1)).
TEST_F(Orient, QlOnATridiagonalMatrix) {
  const int n = 6;
  std::vector<double> d(n, 2.0), e(n, -1.0);
  e[0] = 0;  // e[i] couples i and i - 1
  Square z(n);
  for (int i = 0; i < n; ++i) z[i][i] = 1;
  ASSERT_EQ(pg::TQLI(d.data(), e.data(), n, z.rows.data()), 1);
  pg::eigsort(d.data(), z.rows.data(), n);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(d[k], 2 - 2 * std::cos((k + 1) * kPi / (n + 1)), 1e-14);
  // The eigenvectors are sin(i j pi / (n + 1)) up to sign and norm.
  for (int k = 0; k < n; ++k) {
    const double s = z[0][k] / std::sin((k + 1) * kPi / (n + 1));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(z[i][k], s * std::sin((i + 1) * (k + 1) * kPi / (n + 1)), 1e-13);
  }
}

TEST_F(Orient, QlGivesUpAfterTwentyNineIterations) {
  std::vector<double> d = {1.0, NAN, 3.0}, e = {0.0, 0.5, 0.5};
  Square z(3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::TQLI(d.data(), e.data(), 3, z.rows.data()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many iterations in TQLI \n");
}

TEST_F(Orient, EigsortTakesTheLastOfEqualValues) {
  std::vector<double> d = {3.0, 1.0, 1.0, 0.5};
  Square v(4);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) v[i][k] = 10 * k + i;  // column k marked by 10 k
  pg::eigsort(d.data(), v.rows.data(), 4);
  EXPECT_EQ(d, (std::vector<double>{0.5, 1.0, 1.0, 3.0}));
  // Position 0 takes column 3 (column 0 moves to position 3); position 1
  // takes the last 1.0, column 2, and column 1 moves to position 2.
  const int want[4] = {3, 2, 1, 0};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i][k], 10 * want[k] + i) << k;
}

TEST_F(Orient, NewmatGivesZeroedRows) {
  pg::ptable<double> m;
  ASSERT_EQ(pg::newmat(m, 3, 4), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m[i], m.block.data() + 4 * i);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], 0.0);
  }
}

// ---------------------------------------------------------------------------
// setshtog

TEST_F(Orient, ShellToGaussianTable) {
  pg::makecartnorm();
  pg::makepurenorm();
  std::fill(&pg::shtog[0][0], &pg::shtog[0][0] + 35 * 35, -1.0);
  ASSERT_EQ(pg::setshtog(2), 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 35; ++j) EXPECT_EQ(pg::shtog[i][j], i == j ? 1.0 : 0.0);
  // The r2 row of d over normalized xx: sqrt(1/3) sqrt(3/4) = 1/2.
  EXPECT_NEAR(pg::shtog[9][4], 0.5, 1e-15);
  EXPECT_EQ(pg::shtog[9][10], 0.0);
  // xyz of f, xy of d.
  EXPECT_NEAR(pg::shtog[10][19], std::sqrt(0.125), 1e-15);
  EXPECT_NEAR(pg::shtog[8][7], 0.5, 1e-15);
  EXPECT_TRUE(dir_.lines("out").empty());
}

TEST_F(Orient, ShellToGaussianRefusesMomentumAboveFour) {
  EXPECT_EQ(pg::setshtog(4), 1);
  EXPECT_EQ(pg::setshtog(5), -1);
  EXPECT_EQ(dir_.lines("out"), Lines{"Fatal error setshtog: Lamx > 4 ."});
}

}  // namespace
