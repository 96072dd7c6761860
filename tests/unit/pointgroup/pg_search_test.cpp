// The operation search: operation matrices against Rodrigues' formula, the
// centre test against a plain scan over all centres, the shells, and the
// groups found for real molecules with exact geometries (names, orders and
// the numbers of operations of each kind and order are group-theory facts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;
using Lines = std::vector<std::string>;

struct Centre {
  int type;
  double x, y, z;
  int number = 1;
};
using Molecule = std::vector<Centre>;

class SearchTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    quiet_search();
  }
  void TearDown() override {
    pg::salc_chatty = pg::salc_verbose = 0;
    pg::release_all();
  }
  void load(const Molecule& m) {
    std::vector<CentreSpec> list;
    for (std::size_t i = 0; i < m.size(); ++i)
      list.push_back({m[i].type, m[i].number > 0 ? int(i) + 1 : m[i].number, m[i].x, m[i].y, m[i].z});
    ASSERT_EQ(load_centres(list), 1);
    pg::reset_search(true);
  }
  std::string search(const Molecule& m) {
    load(m);
    pg::Name16 name;
    pg::set_name(name, "");
    EXPECT_EQ(pg::findgroup(name, 4), 1);
    return std::string(pg::name_of(name));
  }
  Lines out() { return dir_.lines("out"); }
};

// ---------------------------------------------------------------------------
// Molecules (bohr), each with its symmetry elements through the origin.

Molecule water() { return {{1, 0, 0, 0.12}, {2, 0, 1.43, -0.98}, {2, 0, -1.43, -0.98}}; }

Molecule ammonia() {
  Molecule m{{1, 0, 0, 0.13}};
  for (int k = 0; k < 3; ++k)
    m.push_back({2, 1.77 * std::cos(2 * kPi * k / 3), 1.77 * std::sin(2 * kPi * k / 3), -0.59});
  return m;
}

Molecule methane() {
  const double a = 1.19;
  return {{1, 0, 0, 0}, {2, a, a, a}, {2, a, -a, -a}, {2, -a, a, -a}, {2, -a, -a, a}};
}

Molecule benzene() {
  Molecule m;
  for (int k = 0; k < 6; ++k)
    m.push_back({1, 2.63 * std::cos(kPi * k / 3), 2.63 * std::sin(kPi * k / 3), 0});
  for (int k = 0; k < 6; ++k)
    m.push_back({2, 4.68 * std::cos(kPi * k / 3), 4.68 * std::sin(kPi * k / 3), 0});
  return m;
}

Molecule ethane() {
  Molecule m{{1, 0, 0, 1.45}, {1, 0, 0, -1.45}};
  for (int k = 0; k < 3; ++k)
    m.push_back({2, 1.94 * std::cos(2 * kPi * k / 3), 1.94 * std::sin(2 * kPi * k / 3), 2.1});
  for (int k = 0; k < 3; ++k)
    m.push_back({2, 1.94 * std::cos(2 * kPi * k / 3 + kPi / 3),
                 1.94 * std::sin(2 * kPi * k / 3 + kPi / 3), -2.1});
  return m;
}

Molecule allene() {
  return {{1, 0, 0, 0},        {1, 0, 0, 2.48},     {1, 0, 0, -2.48},   {2, 1.75, 0, 3.5},
          {2, -1.75, 0, 3.5},  {2, 0, 1.75, -3.5},  {2, 0, -1.75, -3.5}};
}

Molecule sf6() {
  return {{1, 0, 0, 0},  {2, 3, 0, 0},  {2, -3, 0, 0}, {2, 0, 3, 0},
          {2, 0, -3, 0}, {2, 0, 0, 3},  {2, 0, 0, -3}};
}

// Along (1, 1, 1): every centre has three equal components.
Molecule along_diagonal(std::vector<std::pair<int, double>> atoms) {
  Molecule m;
  for (auto [type, t] : atoms) {
    double c = t / std::sqrt(3.0);
    m.push_back({type, c, c, c});
  }
  return m;
}

Molecule icosahedron() {
  Molecule m;
  const double s = 1.5;
  for (int a : {-1, 1})
    for (int b : {-1, 1}) {
      m.push_back({1, 0, s * a, s * b * kGold});
      m.push_back({1, s * a, s * b * kGold, 0});
      m.push_back({1, s * b * kGold, 0, s * a});
    }
  return m;
}

// C60: the even permutations of (0, +-1, +-3g), (+-1, +-(2+g), +-2g),
// (+-g, +-2, +-(2g+1)), g the golden ratio.
Molecule c60() {
  const double g = kGold, s = 1.3;
  const double base[3][3] = {{0, 1, 3 * g}, {1, 2 + g, 2 * g}, {g, 2, 2 * g + 1}};
  Molecule m;
  for (const auto& b : base)
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        for (int sz : {-1, 1}) {
          if ((b[0] == 0 && sx < 0)) continue;
          double v[3] = {sx * b[0], sy * b[1], sz * b[2]};
          for (int r = 0; r < 3; ++r)
            m.push_back({1, s * v[r % 3], s * v[(r + 1) % 3], s * v[(r + 2) % 3]});
        }
  return m;
}

Molecule cubic_lattice(int n) {
  Molecule m;
  const double h = 2.0, o = (n - 1) / 2.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) m.push_back({1, h * (i - o), h * (j - o), h * (k - o)});
  return m;
}

Molecule rotated(Molecule m, const Mat3& r) {
  for (Centre& c : m) {
    Vec3 v = act(r, {c.x, c.y, c.z});
    c.x = v[0];
    c.y = v[1];
    c.z = v[2];
  }
  return m;
}

// Four different atoms in the plane through the origin with normal (1, 2, 3).
Molecule planar_four() {
  Vec3 nrm = unit({1, 2, 3});
  Vec3 e1 = unit({2, -1, 0});
  Vec3 e2{nrm[1] * e1[2] - nrm[2] * e1[1], nrm[2] * e1[0] - nrm[0] * e1[2],
          nrm[0] * e1[1] - nrm[1] * e1[0]};
  const double st[4][2] = {{0.5, 0.3}, {-1.2, 0.4}, {0.7, -0.9}, {2.1, 1.6}};
  Molecule m;
  for (int i = 0; i < 4; ++i)
    m.push_back({i + 1, st[i][0] * e1[0] + st[i][1] * e2[0], st[i][0] * e1[1] + st[i][1] * e2[1],
                 st[i][0] * e1[2] + st[i][1] * e2[2]});
  return m;
}

// ---------------------------------------------------------------------------
// Properties every search result must have.

using KindCount = std::map<std::pair<char, int>, int>;

KindCount kinds() {
  KindCount k;
  for (int i = 0; i < pg::nops; ++i) ++k[{pg::oplist[i].kind, pg::oplist[i].order}];
  return k;
}

void expect_valid_group() {
  const int n = pg::nops;
  ASSERT_EQ(int(pg::oplist.size()), n);
  ASSERT_GE(n, 1);
  EXPECT_EQ(pg::oplist[0].kind, 'C');
  EXPECT_EQ(pg::oplist[0].order, 1);
  if (pg::has_inv) {
    ASSERT_GE(n, 2);
    EXPECT_EQ(pg::oplist[1].kind, 'S');
    EXPECT_EQ(pg::oplist[1].order, 2);
  }
  for (int a = 0; a < n; ++a) {
    const pg::symop& op = pg::oplist[a];
    // The matrix is the record's operation, and carries every centre onto
    // its image of the same type.
    Mat3 m;
    pg::makeop(op.kind, op.order, op.power, op.theta, op.phi, m);
    EXPECT_LT(max_diff(m, op.mat), 1e-12);
    ASSERT_EQ(int(op.map.size()), pg::ncenter);
    std::vector<int> hit(pg::ncenter, 0);
    for (int j = 0; j < pg::ncenter; ++j) {
      int i = op.map[j];
      ASSERT_GE(i, 0);
      ASSERT_LT(i, pg::ncenter);
      ++hit[i];
      EXPECT_EQ(pg::unique[i], pg::unique[j]);
      if (pg::unique[j] == 0) {
        EXPECT_EQ(i, j);
        continue;
      }
      Vec3 y = act(op.mat, {pg::cxyz.x[j], pg::cxyz.y[j], pg::cxyz.z[j]});
      double d2 = std::pow(y[0] - pg::cxyz.x[i], 2) + std::pow(y[1] - pg::cxyz.y[i], 2) +
                  std::pow(y[2] - pg::cxyz.z[i], 2);
      EXPECT_LT(d2, pg::tol_r);
    }
    for (int i = 0; i < pg::ncenter; ++i) EXPECT_EQ(hit[i], 1);
    // Closed and without repeats, and the table says so.
    for (int b = 0; b < n; ++b) {
      if (b != a) {
        EXPECT_GT(max_diff(op.mat, pg::oplist[b].mat), 1e-3);
      }
      Mat3 prod{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k)
            prod[3 * i + j] += op.mat[3 * i + k] * pg::oplist[b].mat[3 * k + j];
      int p = pg::mlttbl[a][b];
      ASSERT_LT(p, n);
      EXPECT_LT(max_diff(prod, pg::oplist[p].mat), 1e-9);
    }
  }
  EXPECT_EQ(pg::mlt_done, n);
}

struct GroupCase {
  const char* label;
  Molecule (*make)();
  const char* name;
  int nops, has_inv, is_linear;
  KindCount kinds;
};

class FindGroupTest : public SearchTest, public testing::WithParamInterface<GroupCase> {};

TEST_P(FindGroupTest, FindsTheGroup) {
  const GroupCase& c = GetParam();
  EXPECT_EQ(search(c.make()), c.name);
  EXPECT_EQ(pg::nops, c.nops);
  EXPECT_EQ(pg::has_inv, c.has_inv);
  EXPECT_EQ(pg::is_linear, c.is_linear);
  EXPECT_EQ(kinds(), c.kinds);
  expect_valid_group();
  // The shells and the work arrays are given back.
  EXPECT_EQ(pg::nshell, 0);
  EXPECT_TRUE(pg::shellmember.empty());
  EXPECT_TRUE(out().empty());
}

Molecule single_atom() { return {{1, 0, 0, 0}}; }
Molecule co2() { return {{1, 0, 0, 0}, {2, 0, 0, 2.2}, {2, 0, 0, -2.2}}; }
Molecule hcn() { return {{1, 0, 0, -3.0}, {2, 0, 0, -1.0}, {3, 0, 0, 1.2}}; }
Molecule hcn_diagonal() { return along_diagonal({{1, -2.0}, {2, 0.0}, {3, 2.18}}); }
Molecule co2_diagonal() { return along_diagonal({{1, 0.0}, {2, 2.2}, {2, -2.2}}); }
Molecule methane_turned() { return rotated(methane(), rodrigues({0.3, -0.7, 0.5}, 0.9)); }
Molecule lattice27() { return cubic_lattice(3); }
Molecule lattice64() { return cubic_lattice(4); }

const KindCount kD4h{{{'C', 1}, 1}, {{'C', 4}, 2}, {{'C', 2}, 5}, {{'S', 2}, 1},
                     {{'S', 4}, 2}, {{'S', 1}, 5}};
const KindCount kC4v{{{'C', 1}, 1}, {{'C', 4}, 2}, {{'C', 2}, 1}, {{'S', 1}, 4}};
const KindCount kTd{{{'C', 1}, 1}, {{'C', 2}, 3}, {{'C', 3}, 8}, {{'S', 4}, 6}, {{'S', 1}, 6}};
const KindCount kOh{{{'C', 1}, 1}, {{'C', 4}, 6}, {{'C', 3}, 8}, {{'C', 2}, 9},
                    {{'S', 2}, 1}, {{'S', 4}, 6}, {{'S', 6}, 8}, {{'S', 1}, 9}};
const KindCount kIh{{{'C', 1}, 1},  {{'C', 5}, 24}, {{'C', 3}, 20}, {{'C', 2}, 15},
                    {{'S', 2}, 1},  {{'S', 10}, 24}, {{'S', 6}, 20}, {{'S', 1}, 15}};

INSTANTIATE_TEST_SUITE_P(
    Molecules, FindGroupTest,
    testing::Values(
        GroupCase{"water", water, "C2v", 4, 0, 0, {{{'C', 1}, 1}, {{'C', 2}, 1}, {{'S', 1}, 2}}},
        GroupCase{"ammonia", ammonia, "C3v", 6, 0, 0,
                  {{{'C', 1}, 1}, {{'C', 3}, 2}, {{'S', 1}, 3}}},
        GroupCase{"methane", methane, "Td", 24, 0, 0, kTd},
        GroupCase{"methane_turned", methane_turned, "Td", 24, 0, 0, kTd},
        GroupCase{"benzene", benzene, "D6h", 24, 1, 0,
                  {{{'C', 1}, 1}, {{'C', 6}, 2}, {{'C', 3}, 2}, {{'C', 2}, 7}, {{'S', 2}, 1},
                   {{'S', 3}, 2}, {{'S', 6}, 2}, {{'S', 1}, 7}}},
        GroupCase{"single_atom", single_atom, "D4h", 16, 1, 1, kD4h},
        GroupCase{"co2", co2, "D4h", 16, 1, 1, kD4h},
        GroupCase{"co2_diagonal", co2_diagonal, "D4h", 16, 1, 1, kD4h},
        GroupCase{"hcn", hcn, "C4v", 8, 0, 1, kC4v},
        GroupCase{"hcn_diagonal", hcn_diagonal, "C4v", 8, 0, 1, kC4v},
        GroupCase{"ethane", ethane, "D3d", 12, 1, 0,
                  {{{'C', 1}, 1}, {{'C', 3}, 2}, {{'C', 2}, 3}, {{'S', 2}, 1}, {{'S', 6}, 2},
                   {{'S', 1}, 3}}},
        GroupCase{"allene", allene, "D2d", 8, 0, 0,
                  {{{'C', 1}, 1}, {{'C', 2}, 3}, {{'S', 4}, 2}, {{'S', 1}, 2}}},
        GroupCase{"sf6", sf6, "Oh", 48, 1, 0, kOh},
        GroupCase{"lattice27", lattice27, "Oh", 48, 1, 0, kOh},
        GroupCase{"lattice64", lattice64, "Oh", 48, 1, 0, kOh},
        GroupCase{"icosahedron", icosahedron, "Ih", 120, 1, 0, kIh},
        GroupCase{"c60", c60, "Ih", 120, 1, 0, kIh},
        GroupCase{"planar", planar_four, "Cs", 2, 0, 0, {{{'C', 1}, 1}, {{'S', 1}, 1}}}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.label); });

TEST_F(SearchTest, PlanarMoleculeGetsItsPlaneAsMirror) {
  EXPECT_EQ(search(planar_four()), "Cs");
  ASSERT_EQ(pg::nops, 2);
  Vec3 n = pg::ang2vec(pg::oplist[1].theta, pg::oplist[1].phi);
  Vec3 want = unit({1, 2, 3});
  EXPECT_NEAR(n[0] * want[0] + n[1] * want[1] + n[2] * want[2], 1.0, 1e-12);
}

TEST_F(SearchTest, DifferentTypesAtOnePlaceAreNeverExchanged) {
  // Type 1 at +x and type 2 at -x: no operation may exchange the ends.
  EXPECT_EQ(search({{1, 1, 0, 0}, {2, -1, 0, 0}}), "C4v");
  EXPECT_EQ(pg::nops, 8);
  EXPECT_EQ(pg::has_inv, 0);
  // Water with a centre of another type on the first hydrogen: the
  // hydrogens may no longer be exchanged, only the molecular plane remains.
  Molecule m = water();
  m.push_back({3, 0, 1.43, -0.98});
  EXPECT_EQ(search(m), "Cs");
  EXPECT_EQ(pg::nops, 2);
  expect_valid_group();
  // With such a centre on both hydrogens the hydrogens are exchanged again,
  // each type onto its own.
  m.push_back({3, 0, -1.43, -0.98});
  EXPECT_EQ(search(m), "C2v");
  EXPECT_EQ(pg::nops, 4);
  expect_valid_group();
  const pg::symop& c2 = pg::oplist[1];
  ASSERT_EQ(c2.order, 2);
  EXPECT_EQ(c2.kind, 'C');
  EXPECT_EQ(std::vector<int>(c2.map.begin(), c2.map.end()), (std::vector<int>{0, 2, 1, 4, 3}));
}

TEST_F(SearchTest, TypeZeroCentresNeverBlock) {
  Molecule m = water();
  m.push_back({0, 0.3, 0.7, 0.1, -4});  // a dummy off every symmetry element
  EXPECT_EQ(search(m), "C2v");
  EXPECT_EQ(pg::nops, 4);
  expect_valid_group();
  for (int a = 0; a < pg::nops; ++a) EXPECT_EQ(pg::oplist[a].map[3], 3);
}

TEST_F(SearchTest, LinearTestUsesRealCentresOnly) {
  // A point charge off the axis of CO2 (negative centre number) leaves the
  // molecule linear; of its operations only the mirror through the axis and
  // the charge remains.
  Molecule m = co2();
  m.push_back({3, 1.5, 0, 0.7, -1});
  EXPECT_EQ(search(m), "Cs");
  EXPECT_EQ(pg::is_linear, 1);
  EXPECT_EQ(pg::nops, 2);
  expect_valid_group();
}

TEST_F(SearchTest, FailedClosureFallsBackToTheInversion) {
  // A planar ring of 70 atoms: the closure meets improper rotations of order
  // 70, which no classification fits, and the list falls back to E and the
  // inversion, with a multiplication table that fits it.
  Molecule m;
  for (int k = 0; k < 70; ++k)
    m.push_back({1, 9.0 * std::cos(2 * kPi * k / 70), 9.0 * std::sin(2 * kPi * k / 70), 0});
  EXPECT_EQ(search(m), "Ci");
  EXPECT_EQ(pg::nops, 2);
  EXPECT_EQ(out(), (Lines{"Fatal error in update_mlttbl: g_o_m failed."}));
  expect_valid_group();
  EXPECT_EQ(pg::mlttbl[0][1], 1);
  EXPECT_EQ(pg::mlttbl[1][1], 0);
}

TEST_F(SearchTest, LinearSearchAnnouncesItsFiniteGroup) {
  pg::salc_chatty = 1;
  testing::internal::CaptureStdout();
  search(co2());
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("Making D4h from D-infinity-h\n"), std::string::npos);
  testing::internal::CaptureStdout();
  search(hcn());
  text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("Making C4v from C-infinity-v\n"), std::string::npos);
  pg::salc_chatty = 0;
  testing::internal::CaptureStdout();
  search(hcn());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---------------------------------------------------------------------------
// makeop and the vector helpers

TEST(MakeOp, AgreesWithRodrigues) {
  const Vec3 axes[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}, {-0.4, 0.1, -0.9}};
  for (const Vec3& v : axes) {
    Vec3 u = unit(v);
    double theta = std::acos(u[2]), phi = std::atan2(u[1], u[0]);
    for (int n : {1, 2, 3, 4, 5, 6, 8, 12, 24})
      for (int k = 1; k <= std::max(1, n - 1); ++k)
        for (char kind : {'C', 'S', 'c', 's'}) {
          Mat3 m;
          pg::makeop(kind, n, k, theta, phi, m);
          bool improper = kind == 'S' || kind == 's';
          EXPECT_LT(max_diff(m, rodrigues(v, 2 * kPi * k / n, improper)), 1e-14)
              << kind << n << "^" << k;
        }
  }
}

TEST(MakeOp, ClosedFormMatrices) {
  struct Case {
    char kind;
    int n, k;
    double theta, phi;
    Mat3 want;
  } cases[] = {
      {'C', 1, 1, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {'C', 4, 1, 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {'C', 2, 1, pg::kHalfPi, 0, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {'C', 2, 1, pg::kHalfPi, pg::kHalfPi, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
      {'S', 2, 1, 0, 0, {-1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {'S', 1, 1, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
      {'S', 1, 1, pg::kHalfPi, 0, {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {'S', 4, 1, 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, -1}},
      {'C', 4, 1, pg::kHalfPi, 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
      // C3 about (1, 1, 1) permutes the axes: x -> y -> z -> x.
      {'C', 3, 1, std::acos(1 / std::sqrt(3.0)), kPi / 4, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Mat3 m;
    pg::makeop(c.kind, c.n, c.k, c.theta, c.phi, m);
    EXPECT_LT(max_diff(m, c.want), 1e-15) << c.kind << c.n << "^" << c.k;
  }
}

TEST(Vectors, AnglesAndHelpers) {
  double theta, phi;
  pg::vec2ang({0, 0, 0}, theta, phi);
  EXPECT_EQ(theta, 0);
  EXPECT_EQ(phi, 0);
  pg::vec2ang({0, 0, -0.0}, theta, phi);  // both arguments zero, whatever the sign
  EXPECT_EQ(theta, 0);
  EXPECT_EQ(phi, 0);
  pg::vec2ang({0, 0, -2}, theta, phi);
  EXPECT_DOUBLE_EQ(theta, kPi);
  EXPECT_EQ(phi, 0);
  pg::vec2ang({0, 3, 0}, theta, phi);
  EXPECT_DOUBLE_EQ(theta, kPi / 2);
  EXPECT_DOUBLE_EQ(phi, kPi / 2);
  pg::vec2ang({-1, -1, std::sqrt(2.0)}, theta, phi);
  EXPECT_DOUBLE_EQ(theta, kPi / 4);
  EXPECT_DOUBLE_EQ(phi, -3 * kPi / 4);
  Vec3 back = pg::ang2vec(theta, phi);
  EXPECT_NEAR(back[0], -0.5, 1e-15);
  EXPECT_NEAR(back[1], -0.5, 1e-15);
  EXPECT_NEAR(back[2], std::sqrt(0.5), 1e-15);

  Vec3 v{1, -2, -3};
  pg::posz(v);
  EXPECT_EQ(v, (Vec3{-1, 2, 3}));
  pg::posz(v);
  EXPECT_EQ(v, (Vec3{-1, 2, 3}));

  Vec3 c;
  pg::cross3({1, 0, 0}, {0, 1, 0}, c);
  EXPECT_EQ(c, (Vec3{0, 0, 1}));
  Vec3 a{1, 2, 3};
  pg::cross3(a, {4, 5, 6}, a);  // the result may overwrite an argument
  EXPECT_EQ(a, (Vec3{-3, 6, -3}));

  // axiscos is the dot product of the two unit vectors.
  const double angs[][2] = {{0.3, 1.2}, {2.0, -0.4}, {1.1, 3.0}, {0, 0}};
  for (const auto& p : angs)
    for (const auto& q : angs) {
      Vec3 u = pg::ang2vec(p[0], p[1]), w = pg::ang2vec(q[0], q[1]);
      EXPECT_NEAR(pg::axiscos(p[0], p[1], q[0], q[1]), u[0] * w[0] + u[1] * w[1] + u[2] * w[2],
                  1e-15);
    }
}

// ---------------------------------------------------------------------------
// testop

// The plain rule: for each centre i of nonzero type in index order, the
// first centre j of the same type, not yet taken, whose image is within
// tol_r (squared distance) of i.
std::pair<int, std::vector<int>> scan(const Mat3& m) {
  const int n = pg::ncenter;
  std::vector<Vec3> y(n);
  for (int j = 0; j < n; ++j) y[j] = act(m, {pg::cxyz.x[j], pg::cxyz.y[j], pg::cxyz.z[j]});
  std::vector<int> map(n);
  std::vector<bool> taken(n, false);
  for (int j = 0; j < n; ++j) map[j] = j;
  for (int i = 0; i < n; ++i) {
    if (pg::unique[i] == 0) continue;
    int found = -1;
    for (int j = 0; j < n && found < 0; ++j) {
      if (taken[j] || pg::unique[j] != pg::unique[i]) continue;
      double dx = pg::cxyz.x[i] - y[j][0], dy = pg::cxyz.y[i] - y[j][1],
             dz = pg::cxyz.z[i] - y[j][2];
      if (dx * dx + dy * dy + dz * dz < pg::tol_r) found = j;
    }
    if (found < 0) return {0, {}};
    taken[found] = true;
    map[found] = i;
  }
  return {1, map};
}

TEST_F(SearchTest, TestopAgreesWithThePlainScanOnCrowdedClouds) {
  // Clouds of centres a fraction of the match distance apart, symmetric
  // under C4 about z up to a jitter near the match distance: many centres
  // compete for each image, and some images find none.
  std::mt19937 rng(12345);
  const double h = std::sqrt(pg::tol_r);
  std::uniform_real_distribution<double> box(-4 * h, 4 * h), jit(-0.45 * h, 0.45 * h);
  std::uniform_int_distribution<int> typ(0, 2);
  Mat3 c4;
  pg::makeop('C', 4, 1, 0, 0, c4);
  const Mat3 mats[] = {c4, rodrigues({0, 0, 1}, kPi), Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1},
                       rodrigues({1, 2, 3}, 0.0004)};
  int passed = 0, failed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Molecule m;
    const double shift = trial % 3 == 0 ? 0.0 : 1e-3 * (trial % 7);
    for (int p = 0; p < 12; ++p) {
      Vec3 v{box(rng) + shift, box(rng), box(rng)};
      int t = typ(rng);
      for (int r = 0; r < 4; ++r) {
        m.push_back({t, v[0] + jit(rng), v[1] + jit(rng), v[2] + jit(rng)});
        v = act(c4, v);
      }
    }
    std::shuffle(m.begin(), m.end(), rng);
    load(m);
    for (const Mat3& mat : mats) {
      auto want = scan(mat);
      int got = pg::testop(mat);
      ASSERT_EQ(got, want.first) << "trial " << trial;
      if (got == 1) {
        ++passed;
        const pg::pvec<int>& map = pg::testop_map();
        ASSERT_EQ(std::vector<int>(map.begin(), map.end()), want.second) << "trial " << trial;
      } else {
        ++failed;
      }
    }
  }
  EXPECT_GT(passed, 100);
  EXPECT_GT(failed, 100);
}

TEST_F(SearchTest, TestopHandlesHugeCoordinatesLikeThePlainScan) {
  Molecule m{{1, 3e7, 0, 0}, {1, -3e7, 0, 0}, {2, 0, 1e9, 0}, {2, 0, -1e9, 0}, {1, 0.5, 0, 0}};
  load(m);
  Mat3 c2;
  pg::makeop('C', 2, 1, 0, 0, c2);
  auto want = scan(c2);
  EXPECT_EQ(pg::testop(c2), want.first);
  const Mat3 e{1, 0, 0, 0, 1, 0, 0, 0, 1};
  want = scan(e);
  ASSERT_EQ(pg::testop(e), 1);
  EXPECT_EQ(std::vector<int>(pg::testop_map().begin(), pg::testop_map().end()), want.second);
}

TEST_F(SearchTest, TestopMatchesTypesAndCarriesTypeZeroAlong) {
  // 0 and 2 (type 1) and 1 and 3 (type 2) sit pairwise at the same places.
  load({{1, 1, 0, 0}, {2, -1, 0, 0}, {1, -1, 0, 0}, {2, 1, 0, 0}, {0, 5, 1, 2}});
  Mat3 c2;
  pg::makeop('C', 2, 1, 0, 0, c2);
  ASSERT_EQ(pg::testop(c2), 1);
  EXPECT_EQ(std::vector<int>(pg::testop_map().begin(), pg::testop_map().end()),
            (std::vector<int>{2, 3, 0, 1, 4}));
  // Without its partner a type-1 centre cannot go where only type 2 is.
  load({{1, 1, 0, 0}, {2, -1, 0, 0}});
  EXPECT_EQ(pg::testop(c2), 0);
  EXPECT_EQ(pg::has_inversion(), 0);
}

// ---------------------------------------------------------------------------
// Shells

TEST_F(SearchTest, ShellsGroupByTypeAndChainedRadius) {
  // Radii 2, 2 + 0.6e-6 and 2 + 1.2e-6 of type 1 form one shell (each within
  // tol_r of the previous); 1 of type 1 and 1 of type 2 are separate shells;
  // the dummy (type 0) sorts first.
  load({{1, 0, 0, 2 + 1.2e-6},
        {2, 1, 0, 0},
        {1, 0, 2, 0},
        {0, 0, 0, 0.5},
        {1, 1, 0, 0},
        {1, -2 - 0.6e-6, 0, 0},
        {2, 0, -1, 0},
        {1, 0, 0, -3}});
  ASSERT_EQ(pg::makeshell(), 1);
  ASSERT_EQ(pg::nshell, 5);
  std::vector<std::vector<int>> got;
  for (int s = 0; s < pg::nshell; ++s) {
    ASSERT_EQ(pg::shellsize[s], int(pg::shellmember[s].size()));
    got.emplace_back(pg::shellmember[s].begin(), pg::shellmember[s].end());
  }
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{3}, {4}, {0, 2, 5}, {7}, {1, 6}}));
  EXPECT_EQ(pg::maxshell, 3);
}

TEST_F(SearchTest, VerboseShellPrint) {
  load({{1, 0, 0, 0.5}, {2, 0, 0.6, -0.8}, {2, 0, -0.6, -0.8}, {3, 2, 0, 0}, {3, 0, 2.0000008, 0},
        {3, 0, 0, 2.0000016}});
  pg::salc_verbose = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(pg::makeshell(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Maximum number of atoms in one shell  3 \n"
            "Shell structure\n"
            "\t3 shells:\n"
            "Shell 1) r=0.50000000 +/- 0.00000000,  atom-1\n"
            "Shell 2) r=1.00000000 +/- 0.00000000,  atom-2 atom-3\n"
            "Shell 3) r=2.00000080 +/- 0.00000080,  atom-4 atom-5 atom-6\n"
            "\n");
}

// ---------------------------------------------------------------------------
// newlist and addpowers

TEST_F(SearchTest, NewlistRefusesWhatIsNoOperation) {
  load(water());
  EXPECT_EQ(pg::newlist('C', 1, 1, 0, 0), 1);
  EXPECT_EQ(pg::newlist('C', 2, 1, 0, 0), 1);
  EXPECT_EQ(pg::newlist('C', 2, 1, kPi, 0), 0);  // the same axis, turned over
  EXPECT_EQ(pg::newlist('C', 4, 1, 0, 0), -1);
  EXPECT_TRUE(out().empty());
  pg::salc_verbose = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::newlist('S', 4, 3, kPi / 4, kPi / 2), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal error in newlist:  ");
  EXPECT_EQ(out(), (Lines{"Fatal error in newlist:  invalid operator. S4^3 45 90"}));
  EXPECT_EQ(pg::nops, 2);
  EXPECT_EQ(pg::axis_known(kPi, 0), 1);
  EXPECT_EQ(pg::axis_known(kPi / 2, 0), -1);
}

TEST_F(SearchTest, AddpowersAddsReducedPowersAndSkipsTheInversion) {
  load({{1, 0, 0, 0}});
  ASSERT_EQ(pg::newlist('C', 1, 1, 0, 0), 1);
  EXPECT_EQ(pg::addpowers('C', 6, 0, 0), 5);
  std::vector<std::pair<int, int>> got;
  for (int i = 1; i < pg::nops; ++i) got.emplace_back(pg::oplist[i].order, pg::oplist[i].power);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{6, 1}, {3, 1}, {2, 1}, {3, 2}, {6, 5}}));
  // S6: powers 1 and 5; the third is the inversion and is left out.
  EXPECT_EQ(pg::addpowers('S', 6, 0, 0), 2);
  EXPECT_EQ(pg::oplist[6].order, 6);
  EXPECT_EQ(pg::oplist[6].power, 1);
  EXPECT_EQ(pg::oplist[7].power, 5);
  // S2 itself is the inversion; S1 the mirror; S3 adds S3 only.
  EXPECT_EQ(pg::addpowers('S', 2, 0, 0), 1);
  EXPECT_EQ(pg::oplist[8].order, 2);
  EXPECT_EQ(pg::addpowers('S', 1, 0, 0), 1);
  EXPECT_EQ(pg::addpowers('S', 3, 0, 0), 1);
  EXPECT_EQ(pg::oplist[10].order, 3);
  EXPECT_EQ(pg::oplist[10].power, 1);
  // Every power of C6 is there already.
  EXPECT_EQ(pg::addpowers('C', 6, 0, 0), 0);
  // S9: the odd powers 1, 3, 5, 7; power 3 reduces to S3.
  EXPECT_EQ(pg::addpowers('S', 9, 0, 0), 3);
}

TEST_F(SearchTest, CollinearityUsesTheFirstTwoRealCentres) {
  Vec3 axis;
  load({{1, 0, 0, 0}});
  EXPECT_EQ(pg::is_collinear(axis), 1);
  EXPECT_EQ(axis, (Vec3{0, 0, 1}));
  load({{1, 1, 1, 1}, {2, 3, 2, 0}, {1, 5, 3, -1}, {2, 0.5, 0.5, 0.5, -1}});
  EXPECT_EQ(pg::is_collinear(axis), 1);
  EXPECT_EQ(axis, (Vec3{2, 1, -1}));
  load({{1, 1, 1, 1}, {2, 3, 2, 0}, {1, 5, 3, -0.99}});
  EXPECT_EQ(pg::is_collinear(axis), 0);
}

}  // namespace
