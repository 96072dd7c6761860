// The centre index of the operation test: testop through the index gives
// the plain test's outcome and centre map (the plain rule is kept here as
// the oracle) for exact, rotated, slightly and moderately perturbed
// molecules of every reference group, crowded clouds, centres of type 0 and
// 200-centre molecules, under the molecules' own operations, candidates of
// every kind about many axes, operations turned by about the match distance
// and nearly orthogonal matrices; and whole runs of the library with and
// without the index write the same symtry.lis and console text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/refmolecules.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;
using Mat3 = pg::Mat3;
using Vec3 = pg::Vec3;
using Molecule = std::vector<CentreSpec>;

// The plain rule: for each centre i of nonzero type in index order, the
// first centre j of the same type, not yet taken, whose image lies within
// tol_r (squared distance) of i, with the images formed as x' = m x.
std::pair<int, std::vector<int>> plain(const Mat3& m) {
  const int n = pg::ncenter;
  std::vector<Vec3> y(n);
  for (int j = 0; j < n; ++j) {
    const double x = pg::cxyz.x[j], yy = pg::cxyz.y[j], z = pg::cxyz.z[j];
    y[j] = {m[0] * x + m[1] * yy + m[2] * z, m[3] * x + m[4] * yy + m[5] * z, m[6] * x + m[7] * yy + m[8] * z};
  }
  std::vector<int> map(n);
  std::vector<bool> taken(n, false);
  for (int j = 0; j < n; ++j) map[j] = j;
  for (int i = 0; i < n; ++i) {
    if (pg::unique[i] == 0) continue;
    int found = -1;
    for (int j = 0; j < n && found < 0; ++j) {
      if (taken[j] || pg::unique[j] != pg::unique[i]) continue;
      const double dx = pg::cxyz.x[i] - y[j][0], dy = pg::cxyz.y[i] - y[j][1], dz = pg::cxyz.z[i] - y[j][2];
      if (dx * dx + dy * dy + dz * dz < pg::tol_r) found = j;
    }
    if (found < 0) return {0, {}};
    taken[found] = true;
    map[found] = i;
  }
  return {1, map};
}

Mat3 random_rotation(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double u1 = u(g), u2 = u(g), u3 = u(g);
  const double w = std::sqrt(1 - u1) * std::sin(2 * kPi * u2), x = std::sqrt(1 - u1) * std::cos(2 * kPi * u2);
  const double y = std::sqrt(u1) * std::sin(2 * kPi * u3), z = std::sqrt(u1) * std::cos(2 * kPi * u3);
  return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
          2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
          2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// Turned by r, moved by noise uniform in [-amp, amp], centroid at the origin.
Molecule shaken(Molecule m, std::mt19937_64& g, bool turn, double amp) {
  const Mat3 r = turn ? random_rotation(g) : Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::uniform_real_distribution<double> u(-amp, amp);
  Vec3 mean{};
  for (CentreSpec& c : m) {
    Vec3 y = act(r, {c.x, c.y, c.z});
    if (amp > 0)
      for (double& v : y) v += u(g);
    c.x = y[0], c.y = y[1], c.z = y[2];
    mean[0] += y[0] / m.size(), mean[1] += y[1] / m.size(), mean[2] += y[2] / m.size();
  }
  for (CentreSpec& c : m) c.x -= mean[0], c.y -= mean[1], c.z -= mean[2];
  return m;
}

Molecule reference(const RefMolecule& r) {
  Molecule m;
  for (const RefCentre& c : r.centres) m.push_back({c.type, int(m.size()) + 1, c.x[0], c.x[1], c.x[2]});
  return m;
}

// C(k)H(2k+2), zig-zag carbons (type 1) with tetrahedral hydrogens (type 2).
Molecule alkane(int k) {
  const double cc = 2.91, ch = 2.06, half = 0.5 * std::acos(-1.0 / 3.0);
  const double dx = cc * std::sin(half), dy = cc * std::cos(half);
  Molecule m;
  auto put = [&](int t, double x, double y, double z) { m.push_back({t, int(m.size()) + 1, x, y, z}); };
  auto cy = [&](int i) { return i % 2 == 0 ? 0.0 : dy; };
  for (int i = 0; i < k; ++i) put(1, i * dx, cy(i), 0.0);
  for (int i = 0; i < k; ++i) {
    const double s = i % 2 == 0 ? -1.0 : 1.0;
    put(2, i * dx, cy(i) + s * ch * std::cos(half), ch * std::sin(half));
    put(2, i * dx, cy(i) + s * ch * std::cos(half), -ch * std::sin(half));
  }
  put(2, -dx * ch / cc, cy(1) * ch / cc, 0.0);
  put(2, (k - 1) * dx + dx * ch / cc, cy(k - 1) + (cy(k - 1) - cy(k - 2)) * ch / cc, 0.0);
  return m;
}

// Mo100C100: a 5 x 5 x 8 rock-salt block (C4v about z), two types.
Molecule moc_block() {
  Molecule m;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 8; ++k)
        m.push_back({(i + j + k) % 2 == 0 ? 1 : 2, int(m.size()) + 1, 4.03 * (i - 2), 4.03 * (j - 2), 4.03 * (k - 3.5)});
  return m;
}

// Centres of type 0 (dummies, markers) next to and on top of real ones.
Molecule with_dummies(Molecule m) {
  const std::size_t n = m.size();
  for (std::size_t i = 0; i < n; i += 3) m.push_back({0, -int(m.size()) - 1, m[i].x, m[i].y + 0.3, m[i].z});
  m.push_back({0, -int(m.size()) - 1, m[0].x, m[0].y, m[0].z});
  return m;
}

// Clouds of centres a fraction of the match distance apart, C4-symmetric up
// to a jitter near the match distance.
Molecule crowded(std::mt19937_64& g) {
  const double h = std::sqrt(1e-6);
  std::uniform_real_distribution<double> box(-4 * h, 4 * h), jit(-0.45 * h, 0.45 * h);
  std::uniform_int_distribution<int> typ(0, 2);
  Molecule m;
  for (int p = 0; p < 12; ++p) {
    Vec3 v{box(g) + 0.7, box(g), box(g)};
    const int t = typ(g);
    for (int r = 0; r < 4; ++r) {
      m.push_back({t, int(m.size()) + 1, v[0] + jit(g), v[1] + jit(g), v[2] + jit(g)});
      v = {-v[1], v[0], v[2]};
    }
  }
  std::shuffle(m.begin(), m.end(), g);
  for (std::size_t i = 0; i < m.size(); ++i) m[i].number = int(i) + 1;
  return m;
}

// The molecules of the comparisons: every reference molecule as built,
// rotated, rotated with noise of 1e-14, 3e-4 (inside the match distance of
// 1e-3) and 1.2e-3 (just outside), with dummies; the 200-centre alkane and
// block, rotated and shaken; crowded clouds.
std::vector<Molecule> cases() {
  std::vector<Molecule> list;
  std::mt19937_64 g(77003u);
  for (const RefMolecule& r : reference_molecules()) {
    const Molecule m = reference(r);
    list.push_back(m);
    list.push_back(shaken(m, g, true, 0.0));
    list.push_back(shaken(m, g, true, 1e-14));
    list.push_back(shaken(m, g, true, 3e-4));
    list.push_back(shaken(m, g, true, 1.2e-3));
    list.push_back(with_dummies(shaken(m, g, true, 0.0)));
  }
  for (const Molecule& m : {alkane(66), moc_block()}) {
    list.push_back(shaken(m, g, false, 0.0));
    list.push_back(shaken(m, g, true, 1e-14));
    list.push_back(shaken(m, g, true, 4e-4));
    list.push_back(with_dummies(shaken(m, g, true, 0.0)));
  }
  for (int k = 0; k < 20; ++k) list.push_back(crowded(g));
  return list;
}

class TestopIndex : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    unset_salc_switches();
    quiet_search();
  }
  void TearDown() override {
    pg::testop_index_drop();
    pg::testop_indexed = 1;
    pg::release_all();
  }
};

// Candidates: the operations the plain search finds, each also turned by
// about the match distance at the molecule's outer centres; C and S of
// orders 1 to 8 about the Cartesian axes and about axes through centres and
// pairs of centres; the inversion; nearly orthogonal matrices (within and
// outside what the index takes).
std::vector<Mat3> candidates() {
  std::vector<Mat3> mats;
  pg::Name16 name{};
  pg::testop_indexed = 0;
  pg::reset_search(true);
  pg::findgroup(name, 4);
  pg::testop_indexed = 1;
  double rmax = 1e-9;
  for (int j = 0; j < pg::ncenter; ++j)
    rmax = std::max(rmax, std::sqrt(pg::cxyz.x[j] * pg::cxyz.x[j] + pg::cxyz.y[j] * pg::cxyz.y[j] +
                                    pg::cxyz.z[j] * pg::cxyz.z[j]));
  for (int l = 0; l < pg::nops; ++l) {
    const Mat3 m = pg::oplist[l].mat;
    mats.push_back(m);
    for (double eps : {0.7e-3, 1.0e-3, 1.3e-3}) mats.push_back(mul(rot({0.3, -0.5, 0.8}, eps / rmax), m));
  }
  pg::reset_search(true);
  std::vector<Vec3> axes{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  const int n = pg::ncenter;
  for (int s = 0; s < 6 && n > 1; ++s) {
    const int a = (s * 7) % n, b = (s * 13 + 1) % n;
    axes.push_back({pg::cxyz.x[a], pg::cxyz.y[a], pg::cxyz.z[a]});
    axes.push_back({pg::cxyz.x[a] - pg::cxyz.x[b], pg::cxyz.y[a] - pg::cxyz.y[b], pg::cxyz.z[a] - pg::cxyz.z[b]});
  }
  for (Vec3 v : axes) {
    if (dot(v, v) < 1e-20) continue;
    pg::posz(v);
    double theta, phi;
    pg::vec2ang(v, theta, phi);
    for (char kind : {'C', 'S'})
      for (int order = 1; order <= 8; ++order) {
        Mat3 m;
        pg::makeop(kind, order, 1, theta, phi, m);
        mats.push_back(m);
      }
  }
  mats.push_back(Mat3{-1, 0, 0, 0, -1, 0, 0, 0, -1});
  for (double s : {1 + 1e-7, 1 + 1e-6, 1.01}) mats.push_back(Mat3{s, 0, 0, 0, s, 0, 0, 0, s});
  return mats;
}

TEST_F(TestopIndex, GivesThePlainOutcomeAndMap) {
  int passed = 0, failed = 0, molecules = 0;
  for (const Molecule& m : cases()) {
    ASSERT_EQ(load_centres(m), 1);
    const std::vector<Mat3> mats = candidates();
    pg::testop_index_build();
    int nonzero = 0;
    for (const CentreSpec& c : m) nonzero += c.type != 0;
    ASSERT_EQ(pg::testop_index_size(), nonzero) << "molecule " << molecules;
    for (std::size_t k = 0; k < mats.size(); ++k) {
      const auto want = plain(mats[k]);
      ASSERT_EQ(pg::testop(mats[k]), want.first) << "molecule " << molecules << " matrix " << k;
      if (want.first == 1) {
        ++passed;
        const pg::pvec<int>& map = pg::testop_map();
        ASSERT_EQ(std::vector<int>(map.begin(), map.end()), want.second) << "molecule " << molecules << " matrix " << k;
      } else {
        ++failed;
      }
    }
    pg::testop_index_drop();
    EXPECT_EQ(pg::testop_index_size(), -1);
    ++molecules;
  }
  // Both outcomes occur often.
  EXPECT_GT(passed, 1000);
  EXPECT_GT(failed, 1000);
}

TEST_F(TestopIndex, FollowsTheCentreListAndTheTolerance) {
  // Taken for 4 centres; after a new list of another size the plain test
  // serves (the index no longer fits), and a tolerance of 0 matches nothing.
  ASSERT_EQ(load_centres({{1, 1, 1, 0, 0}, {1, 2, -1, 0, 0}, {2, 3, 0, 2, 0}, {2, 4, 0, -2, 0}}), 1);
  pg::testop_index_build();
  Mat3 c2;
  pg::makeop('C', 2, 1, 0, 0, c2);
  ASSERT_EQ(pg::testop(c2), 1);
  EXPECT_EQ(std::vector<int>(pg::testop_map().begin(), pg::testop_map().end()), (std::vector<int>{1, 0, 3, 2}));
  ASSERT_EQ(load_centres({{1, 1, 1, 0, 0}, {1, 2, -1, 0, 0}, {1, 3, 0, 0, 3}}), 1);
  EXPECT_EQ(pg::testop(c2), plain(c2).first);
  pg::tol_r = 0;
  EXPECT_EQ(pg::testop(Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}), 0);
}

// ---------------------------------------------------------------------------
// Whole runs

struct Outcome {
  std::string lis, console;
};

Outcome salc_run(const Molecule& m, int indexed) {
  pg::testop_indexed = indexed;
  mem_files.xyz = xyz_lines(m, 1, 0);
  testing::internal::CaptureStdout();
  salcmain();
  Outcome r;
  r.console = testing::internal::GetCapturedStdout();
  r.lis = mem_files.lis;
  pg::testop_indexed = 1;
  return r;
}

class SalcIndex : public TestopIndex {
 protected:
  void SetUp() override {
    TestopIndex::SetUp();
    saved_ = use_mem_files();
  }
  void TearDown() override {
    salc_set_entries(saved_);
    TestopIndex::TearDown();
  }
  salc_entries saved_;
};

TEST_F(SalcIndex, WritesTheSameResultAsThePlainTest) {
  int k = 0, written = 0;
  for (const Molecule& m : cases()) {
    const Outcome want = salc_run(m, 0), got = salc_run(m, 1);
    ASSERT_EQ(got.lis, want.lis) << "molecule " << k;
    ASSERT_EQ(got.console, want.console) << "molecule " << k;
    written += !want.lis.empty();
    ++k;
  }
  EXPECT_GT(written, k / 2);
}

}  // namespace
