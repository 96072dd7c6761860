// The point groups of the reference molecules (tests/fixtures/pointgroup/
// molecules.txt, exact shapes of every family of groups): the operation
// search names each group with its operation count as built, after a random
// rotation and under rounding-level noise, keeps a subgroup under noise
// inside the operation test's tolerance, and loses the symmetry under large noise;
// a whole run of the library on the rotated molecule writes symtry.lis with
// the same group and a geometry that its own operations map onto itself
// exactly; and pymatgen's groups for the same molecules (a committed
// fixture) agree with the set but for the disagreements it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/refmolecules.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;
using namespace pg_testing;

using Centre = RefCentre;
using Molecule = RefMolecule;

// The molecules of the fixture, in file order.
const std::vector<Molecule>& molecules() { return reference_molecules(); }

std::vector<int> molecule_indices() {
  std::vector<int> idx(molecules().size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
  return idx;
}

// ---------------------------------------------------------------------------
// Geometry

// A random rotation (Shoemake's uniform quaternion).
Mat random_rotation(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double u1 = u(g), u2 = u(g), u3 = u(g);
  const double w = std::sqrt(1 - u1) * std::sin(2 * M_PI * u2), x = std::sqrt(1 - u1) * std::cos(2 * M_PI * u2);
  const double y = std::sqrt(u1) * std::sin(2 * M_PI * u3), z = std::sqrt(u1) * std::cos(2 * M_PI * u3);
  return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
          2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
          2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

// The molecule turned by a random rotation (seeded by its index), moved by
// noise uniform in [-amp, amp] per coordinate and then to its centroid, as
// the symmetry driver moves a molecule to its centre of mass (the centroid
// of an exact molecule lies on all its symmetry elements).
std::vector<Vec> perturbed(int index, double amp) {
  const Molecule& m = molecules()[index];
  std::mt19937_64 g(20240711u + 7919u * unsigned(index));
  const Mat r = random_rotation(g);
  std::uniform_real_distribution<double> u(-amp, amp);
  std::vector<Vec> x;
  Vec mean{};
  for (const Centre& c : m.centres) {
    Vec y = act(r, c.x);
    if (amp > 0)
      for (int k = 0; k < 3; ++k) y[k] += u(g);
    x.push_back(y);
    for (int k = 0; k < 3; ++k) mean[k] += y[k] / double(m.centres.size());
  }
  for (Vec& y : x)
    for (int k = 0; k < 3; ++k) y[k] -= mean[k];
  return x;
}

std::vector<Vec> as_built(int index) {
  std::vector<Vec> x;
  for (const Centre& c : molecules()[index].centres) x.push_back(c.x);
  return x;
}

// The molecule's centres at x, numbered from 1.
std::vector<CentreSpec> centre_specs(int index, const std::vector<Vec>& x) {
  std::vector<CentreSpec> list;
  for (std::size_t i = 0; i < x.size(); ++i)
    list.push_back({molecules()[index].centres[i].type, int(i) + 1, x[i][0], x[i][1], x[i][2]});
  return list;
}

// ---------------------------------------------------------------------------
// The operation search on one geometry

struct Found {
  int rc = 0;
  std::string name;
  int nops = 0;
};

void clear_switches() {
  unset_salc_switches();
  quiet_search();
  pg::tol_angle = 1e-5;
  pg::tol_small = 1e-6;
}

Found search(int index, const std::vector<Vec>& x) {
  clear_switches();
  Found f;
  if (load_centres(centre_specs(index, x)) != 1) return f;
  pg::reset_search(true);
  pg::Name16 name{};
  f.rc = pg::findgroup(name, 4);
  f.name = std::string(pg::name_of(name));
  f.nops = pg::nops;
  return f;
}

// The listed operations form a group that maps the centres onto centres of
// the same type: E first (the inversion second when present), the maps
// right, distinct matrices, closed under products, and either all proper or
// half of them improper.
void expect_group_of_operations(int index, const std::vector<Vec>& x) {
  const Molecule& m = molecules()[index];
  ASSERT_EQ(int(pg::oplist.size()), pg::nops);
  ASSERT_GE(pg::nops, 1);
  const Mat unit{1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_LT(max_diff(pg::oplist[0].mat, unit), 1e-9) << "E is not first";
  std::vector<Mat> mats;
  int improper = 0, inversion = -1;
  for (int k = 0; k < pg::nops; ++k) {
    const pg::symop& op = pg::oplist[k];
    const Mat& mat = op.mat;
    mats.push_back(mat);
    if (det(mat) < 0) ++improper;
    Mat minus{};
    for (int i = 0; i < 9; ++i) minus[i] = -unit[i];
    if (max_diff(mat, minus) < 1e-9) inversion = k;
    ASSERT_EQ(int(op.map.size()), int(x.size())) << "operation " << k;
    for (std::size_t j = 0; j < x.size(); ++j) {
      const int t = op.map[j];
      ASSERT_GE(t, 0);
      ASSERT_LT(t, int(x.size()));
      EXPECT_EQ(m.centres[t].type, m.centres[j].type) << "operation " << k << " centre " << j;
      EXPECT_LT(dist(act(mat, x[j]), x[t]), 1e-3) << "operation " << k << " centre " << j;
    }
    for (int l = 0; l < k; ++l) EXPECT_GT(max_diff(mats[l], mat), 1e-3) << "operations " << l << " and " << k;
  }
  if (inversion >= 0) {
    EXPECT_EQ(inversion, 1) << "the inversion is not second";
  }
  EXPECT_TRUE(improper == 0 || 2 * improper == pg::nops) << improper << " improper of " << pg::nops;
  for (const Mat& a : mats)
    for (const Mat& b : mats) {
      const Mat p = mul(a, b);
      EXPECT_TRUE(std::any_of(mats.begin(), mats.end(), [&](const Mat& c) { return max_diff(c, p) < 1e-3; }))
          << "a product outside the list";
    }
}

class PgGroups : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { pg::release_all(); }
  const Molecule& mol() const { return molecules()[GetParam()]; }
};

TEST_P(PgGroups, NamedWithItsCountAsBuilt) {
  const std::vector<Vec> x = as_built(GetParam());
  const Found f = search(GetParam(), x);
  ASSERT_EQ(f.rc, 1);
  EXPECT_EQ(f.name, mol().group);
  EXPECT_EQ(f.nops, mol().nops);
  expect_group_of_operations(GetParam(), x);
}

TEST_P(PgGroups, NamedWithItsCountAfterARandomRotation) {
  const std::vector<Vec> x = perturbed(GetParam(), 0.0);
  const Found f = search(GetParam(), x);
  ASSERT_EQ(f.rc, 1);
  EXPECT_EQ(f.name, mol().group);
  EXPECT_EQ(f.nops, mol().nops);
  expect_group_of_operations(GetParam(), x);
}

// The search keeps the full group under noise at the level of rounding:
// its planarity and coplanarity tests compare unnormalised products with
// 1e-12 and it groups centres into shells by radii equal to 1e-6 bohr, so it
// is built for geometries that are symmetric to the last digits (a
// Z-matrix, or coordinates symmetrized before), not for ones that are only
// within the 1e-3 bohr of the operation test.
TEST_P(PgGroups, NamedWithItsCountUnderRoundingNoise) {
  const std::vector<Vec> x = perturbed(GetParam(), 1e-14);
  const Found f = search(GetParam(), x);
  ASSERT_EQ(f.rc, 1);
  EXPECT_EQ(f.name, mol().group);
  EXPECT_EQ(f.nops, mol().nops);
  expect_group_of_operations(GetParam(), x);
}

// Noise of 1e-4 bohr, inside the operation test's tolerance but above the
// shell and plane tests: what the search finds is still a group of
// operations of the molecule, a subgroup of the one it was built with.
TEST_P(PgGroups, ModerateNoiseKeepsASubgroup) {
  const std::vector<Vec> x = perturbed(GetParam(), 1e-4);
  const Found f = search(GetParam(), x);
  ASSERT_EQ(f.rc, 1);
  EXPECT_LE(f.nops, mol().nops);
  EXPECT_EQ(mol().nops % f.nops, 0) << f.name << " in " << mol().group;
  expect_group_of_operations(GetParam(), x);
}

// Noise of 1e-2 bohr breaks every operation that moves a centre: one or two
// centres (always on a line) keep their group, three (always in a plane)
// keep only their plane, more keep nothing.
TEST_P(PgGroups, LargeNoiseLeavesOnlyWhatNoNoiseCanBreak) {
  const std::vector<Vec> x = perturbed(GetParam(), 1e-2);
  const Found f = search(GetParam(), x);
  ASSERT_EQ(f.rc, 1);
  const std::size_t n = mol().centres.size();
  if (n <= 2) {
    EXPECT_EQ(f.name, mol().group);
    EXPECT_EQ(f.nops, mol().nops);
  } else if (n == 3) {
    EXPECT_EQ(f.name, "Cs");
    EXPECT_EQ(f.nops, 2);
  } else {
    EXPECT_EQ(f.name, "C1");
    EXPECT_EQ(f.nops, 1);
  }
  expect_group_of_operations(GetParam(), x);
}

INSTANTIATE_TEST_SUITE_P(Molecules, PgGroups, ::testing::ValuesIn(molecule_indices()),
                         [](const ::testing::TestParamInfo<int>& info) { return molecules()[info.param].name; });

// ---------------------------------------------------------------------------
// A whole run of the library: symtry.xyz served from memory, symtry.lis
// collected in a string.

std::vector<std::string>& g_xyz = mem_files.xyz;
std::string& g_lis = mem_files.lis;
int& g_lis_opened = mem_files.lis_opened;

// symtry.xyz as the symmetry driver writes it (first pass, input orientation
// kept).
std::vector<std::string> xyz_lines(int index, const std::vector<Vec>& x) {
  return pg_testing::xyz_lines(centre_specs(index, x), 1, 0);
}

struct Lis {
  std::string title, group;
  std::vector<int> number;
  std::vector<Vec> x;
  int nops = -1;
  std::vector<Mat> mats;
  std::vector<int> dims;
  std::vector<double> first_row;  // characters of the first symmetry type
  bool complete = false;
};

// Reads the sections of symtry.lis that the checks use.
Lis parse_lis(const std::string& text) {
  Lis r;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, r.title)) return r;
  int n = 0;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "%d", &n) != 1) return r;
  for (int i = 0; i < n; ++i) {
    Vec v{};
    int num = 0;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "%d %lf %lf %lf", &num, &v[0], &v[1], &v[2]) != 4)
      return r;
    r.number.push_back(num);
    r.x.push_back(v);
  }
  const std::string head = "Symmetry Information for Point Group ";
  if (!std::getline(in, line) || line.compare(0, head.size(), head) != 0) return r;
  r.group = line.substr(head.size());
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "No of Symmetry Operations %d", &r.nops) != 1) return r;
  for (int k = 0; k < r.nops; ++k) {
    if (!std::getline(in, line)) return r;  // kind, order, power, angles, name
    Mat m{};
    for (int row = 0; row < 3; ++row)
      if (!std::getline(in, line) ||
          std::sscanf(line.c_str(), "%lf %lf %lf", &m[3 * row], &m[3 * row + 1], &m[3 * row + 2]) != 3)
        return r;
    r.mats.push_back(m);
  }
  int nirr = 0;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "No of Irreducible Representations %d", &nirr) != 1)
    return r;
  while (int(r.dims.size()) < nirr && std::getline(in, line)) {
    std::istringstream s(line);
    double d;
    while (s >> d) r.dims.push_back(int(std::lround(d)));
  }
  if (!std::getline(in, line) || line.rfind("Character Table", 0) != 0) return r;
  if (!std::getline(in, line)) return r;  // name and flag of the first row
  while (int(r.first_row.size()) < r.nops && std::getline(in, line)) {
    std::istringstream s(line);
    double d;
    while (s >> d) r.first_row.push_back(d);
  }
  r.complete = int(r.first_row.size()) == r.nops;
  return r;
}

class SalcRun : public JobTest<::testing::TestWithParam<int>> {
 protected:
  void SetUp() override {
    JobTest<::testing::TestWithParam<int>>::SetUp();
    saved_ = use_mem_files();
    clear_switches();
  }
  void TearDown() override {
    pg::release_all();
    salc_set_entries(saved_);
  }
  const Molecule& mol() const { return molecules()[GetParam()]; }

  // One run on x; checks the result file against the molecule and returns
  // its geometry.
  Lis run(const std::vector<Vec>& x, double shape_tol) {
    g_xyz = xyz_lines(GetParam(), x);
    testing::internal::CaptureStdout();
    salcmain();
    const std::string console = testing::internal::GetCapturedStdout();
    Lis r = parse_lis(g_lis);
    EXPECT_EQ(g_lis_opened, 1) << "symtry.lis not written; console:\n" << console;
    EXPECT_TRUE(r.complete) << "symtry.lis incomplete:\n" << g_lis;
    EXPECT_EQ(r.title, "Symmetrized geometry(AU) with " + mol().group + " symmetry");
    EXPECT_EQ(r.group, mol().group);
    EXPECT_EQ(r.nops, mol().nops);
    EXPECT_EQ(int(r.mats.size()), mol().nops);
    const int n = int(mol().centres.size());
    EXPECT_EQ(int(r.x.size()), n);
    if (int(r.x.size()) != n) return r;
    for (int i = 0; i < n; ++i) EXPECT_EQ(r.number[i], i + 1);
    // The irreducible representations: the squares of their dimensions add
    // up to the group order; the first row is the totally symmetric one.
    int sum = 0;
    for (int d : r.dims) sum += d * d;
    EXPECT_EQ(sum, r.nops);
    for (double c : r.first_row) EXPECT_NEAR(c, 1.0, 1e-12);
    // The same molecule: every distance within shape_tol of the exact one.
    const std::vector<Vec> exact = as_built(GetParam());
    double worst = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) worst = std::max(worst, std::abs(dist(r.x[i], r.x[j]) - dist(exact[i], exact[j])));
    EXPECT_LT(worst, shape_tol) << "the symmetrized molecule is not the input";
    expect_exactly_symmetric(r);
    return r;
  }

  // Every listed operation is orthogonal and carries every centre onto a
  // centre of the same element within 1e-12 bohr; the distance of every
  // pair equals that of its image pair within 1e-12 bohr.
  void expect_exactly_symmetric(const Lis& r) {
    const int n = int(r.x.size());
    double worst_map = 0, worst_pair = 0, worst_orth = 0;
    const Mat unit{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Mat& m : r.mats) {
      worst_orth = std::max(worst_orth, max_diff(mul(transpose(m), m), unit));
      std::vector<int> image(n, -1);
      for (int i = 0; i < n; ++i) {
        const Vec y = act(m, r.x[i]);
        double best = 1e30;
        for (int j = 0; j < n; ++j) {
          if (mol().centres[j].element != mol().centres[i].element) continue;
          const double d = dist(y, r.x[j]);
          if (d < best) best = d, image[i] = j;
        }
        worst_map = std::max(worst_map, best);
      }
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
          worst_pair = std::max(worst_pair, std::abs(dist(r.x[i], r.x[j]) - dist(r.x[image[i]], r.x[image[j]])));
    }
    EXPECT_LT(worst_orth, 1e-12);
    EXPECT_LT(worst_map, 1e-12) << "an operation does not map the symmetrized geometry onto itself";
    EXPECT_LT(worst_pair, 1e-12) << "equivalent pairs of different length";
  }

  salc_entries saved_;
};

TEST_P(SalcRun, RotatedMoleculeComesBackSymmetric) { run(perturbed(GetParam(), 0.0), 1e-9); }

TEST_P(SalcRun, NoisyRotatedMoleculeComesBackExactlySymmetric) { run(perturbed(GetParam(), 1e-14), 1e-9); }

// Under 1e-4 bohr of noise the run still ends with a result: a subgroup of
// the molecule's group and a geometry exactly symmetric under it.
TEST_P(SalcRun, ModeratelyNoisyMoleculeComesBackExactlySymmetricInASubgroup) {
  g_xyz = xyz_lines(GetParam(), perturbed(GetParam(), 1e-4));
  testing::internal::CaptureStdout();
  salcmain();
  const std::string console = testing::internal::GetCapturedStdout();
  const Lis r = parse_lis(g_lis);
  ASSERT_EQ(g_lis_opened, 1) << "symtry.lis not written; console:\n" << console;
  ASSERT_TRUE(r.complete) << g_lis;
  ASSERT_GE(r.nops, 1);
  EXPECT_EQ(mol().nops % r.nops, 0) << r.group << " in " << mol().group;
  ASSERT_EQ(r.x.size(), mol().centres.size());
  expect_exactly_symmetric(r);
}

INSTANTIATE_TEST_SUITE_P(Molecules, SalcRun, ::testing::ValuesIn(molecule_indices()),
                         [](const ::testing::TestParamInfo<int>& info) { return molecules()[info.param].name; });

// ---------------------------------------------------------------------------
// pymatgen's groups for the same molecules

struct PymatgenRow {
  std::string name, expected, as_built, rotated, verdict, reason;
};

std::vector<PymatgenRow> pymatgen_rows() {
  std::vector<PymatgenRow> rows;
  std::ifstream in(source_dir() / "tests/fixtures/pointgroup/pymatgen_groups.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    PymatgenRow r;
    s >> r.name >> r.expected >> r.as_built >> r.rotated >> r.verdict;
    std::getline(s, r.reason);
    const std::size_t b = r.reason.find_first_not_of(' ');
    r.reason = b == std::string::npos ? "" : r.reason.substr(b);
    rows.push_back(r);
  }
  return rows;
}

// All centres on one line through the first one.
bool collinear(const Molecule& m) {
  if (m.centres.size() < 3) return true;
  const Vec& a = m.centres[0].x;
  const Vec& b = m.centres[1].x;
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  for (const Centre& c : m.centres) {
    const Vec e{c.x[0] - a[0], c.x[1] - a[1], c.x[2] - a[2]};
    const Vec x{d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2], d[0] * e[1] - d[1] * e[0]};
    if (std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) > 1e-9) return false;
  }
  return true;
}

// The fixture covers the same molecules with the same expected groups; it
// agrees with them except where it says why: linear molecules (pymatgen's
// infinite groups), the single atom (Kh) and accidental tops.
TEST(PymatgenGroups, AgreeWithTheReferenceSetButForTheListedReasons) {
  const std::vector<PymatgenRow> rows = pymatgen_rows();
  const std::vector<Molecule>& mols = molecules();
  ASSERT_EQ(rows.size(), mols.size());
  ASSERT_GE(mols.size(), 30u);
  int linear = 0, atom = 0, accidental = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PymatgenRow& r = rows[i];
    const Molecule& m = mols[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(r.name, m.name);
    EXPECT_EQ(r.expected, m.group);
    const bool same = r.as_built == m.group && r.rotated == m.group;
    if (same) {
      EXPECT_EQ(r.verdict, "agrees");
      EXPECT_EQ(r.reason, "");
      continue;
    }
    EXPECT_EQ(r.verdict, "differs");
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(r.reason.find("UNEXPLAINED"), std::string::npos);
    if (m.centres.size() == 1) {
      ++atom;
      EXPECT_EQ(r.as_built, "Kh");
      EXPECT_EQ(r.rotated, "Kh");
      EXPECT_EQ(m.group, "D4h");
    } else if (collinear(m)) {
      ++linear;
      const std::string infinite = m.group == "D4h" ? "D*h" : "C*v";
      EXPECT_TRUE(m.group == "D4h" || m.group == "C4v");
      EXPECT_EQ(r.as_built, infinite);
      EXPECT_EQ(r.rotated, infinite);
    } else {
      ++accidental;
      EXPECT_EQ(m.name.rfind("accidental_", 0), 0u) << "an unexpected disagreement";
    }
  }
  EXPECT_EQ(atom, 1);
  EXPECT_GE(linear, 2);
  EXPECT_LE(accidental, 4);
}

}  // namespace
