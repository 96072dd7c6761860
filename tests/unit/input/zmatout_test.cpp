// The Z-matrix builder (against Open Babel's builds in tests/fixtures/zmat,
// against the values it was given, and on its geometric edge cases) and the
// Z-matrix, Z-variable and scan writers.
#include "main/input/zmatout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;
using Vec = std::array<double, 3>;

const fs::path kFixtures = source_dir() / "tests/fixtures/zmat";
const double kPi = std::acos(-1.0);
const double kDeg = kPi / 180.0;
const double kBohr = 0.5291772484779358;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
double angle(const Vec& u, const Vec& v) { return std::acos(std::clamp(dot(u, v) / (norm(u) * norm(v)), -1.0, 1.0)); }
// Signed dihedral of the chain p1-p2-p3-p4 (atan2 form).
double dihedral(const Vec& p1, const Vec& p2, const Vec& p3, const Vec& p4) {
  const Vec b1 = sub(p2, p1), b2 = sub(p3, p2), b3 = sub(p4, p3);
  const Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
  return std::atan2(norm(b2) * dot(b1, n2), dot(n1, n2));
}
// The smaller of the two distances between two angles on the circle.
double angle_gap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
  return d > kPi ? 2.0 * kPi - d : d;
}

// One Z-matrix line: refs and values (lengths as given, angles in degrees);
// type 2 takes x, y, z from b, a, t.
struct Atom {
  std::string label;
  int r1 = 0;
  double b = 0;
  int r2 = 0;
  double a = 0;
  int r3 = 0;
  double t = 0;
  int type = 0;
};

struct ZValues {
  std::vector<double> r = std::vector<double>(200), th = std::vector<double>(200), ph = std::vector<double>(200);
};

// Loads the Z-matrix tables and returns the values in the builder's units
// (lengths times lfac, angles in radians).
ZValues load(const std::vector<Atom>& atoms, double lfac = 1.0) {
  zmatdef = zmatdef_blk{};
  atlabel = atlabel_blk{};
  molsize.natom = int(atoms.size());
  ZValues z;
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const int i = int(k) + 1;
    const Atom& at = atoms[k];
    atlabel.atlab(i) = at.label;
    zmatdef.iztyp(i) = at.type;
    zmatdef.izf(i, 0) = at.type;
    zmatdef.iz(i, 1) = at.r1;
    zmatdef.iz(i, 2) = at.r2;
    zmatdef.iz(i, 3) = at.r3;
    if (at.type == 2) {
      z.r[k] = at.b * lfac;
      z.th[k] = at.a * lfac;
      z.ph[k] = at.t * lfac;
    } else {
      z.r[k] = at.b * lfac;
      z.th[k] = at.a * kDeg;
      z.ph[k] = at.t * kDeg;
    }
  }
  zmatdef.iorient(1) = 3;
  zmatdef.iorient(2) = 1;
  zmatdef.iorient(3) = 2;
  return z;
}

Vec pos(const XyzTable& x, int i) { return {x(i, 1), x(i, 2), x(i, 3)}; }

// A Gaussian Z-matrix of the fixtures: "symbol [r1 b [r2 a [r3 t]]]" lines
// after the charge and multiplicity line.
std::vector<Atom> read_gzmat(const fs::path& p) {
  const Lines lines = read_lines(p);
  std::size_t k = 0;
  int blanks = 0;
  for (; k < lines.size() && blanks < 2; ++k)
    if (lines[k].empty()) ++blanks;
  ++k;  // charge and multiplicity
  std::vector<Atom> atoms;
  for (; k < lines.size() && !lines[k].empty(); ++k) {
    std::istringstream in(lines[k]);
    Atom a;
    in >> a.label >> a.r1 >> a.b >> a.r2 >> a.a >> a.r3 >> a.t;
    atoms.push_back(a);
  }
  return atoms;
}

struct Ref {
  std::vector<std::string> sym;
  std::vector<Vec> x;
};
Ref read_xyz(const fs::path& p) {
  Ref r;
  for (const auto& l : read_lines(p)) {
    std::istringstream in(l);
    std::string s;
    Vec v;
    if (in >> s >> v[0] >> v[1] >> v[2]) {
      r.sym.push_back(s);
      r.x.push_back(v);
    }
  }
  return r;
}

class ZmatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    dir_.connect_log("log");
    kwopts.ip(70) = 1;
    kw64.iunit = 1;
    convfac.bohr = kBohr;
    mathcon.pi = kPi;
    mathcon.twopi = 2.0 * kPi;
    atomtab = atomtab_blk{};
    zvarnam = zvarnam_blk{};
    zvarval = zvarval_blk{};
    optcnt = optcnt_blk{};
    optcoord = optcoord_blk{};
    for (int i = 1; i <= 200; ++i) atomtab.iatnuc(i) = 1;
  }
  Lines out() { return dir_.lines(); }
  std::string out_text() { return join(out()); }
  // Builds the geometry of atoms (lengths in angstroms) into atomtab (bohr).
  void geometry(const std::vector<Atom>& atoms) {
    const ZValues z = load(atoms, 1.0 / kBohr);
    GETXYZ(molsize.natom, zmatdef, z.r.data(), z.th.data(), z.ph.data(), atomtab.xyz);
  }
  JobDir dir_;
};

// ---------------------------------------------------------------------------
// GETXYZ against Open Babel

TEST_F(ZmatTest, GetxyzAgreesWithOpenBabel) {
  for (const char* name : {"water", "ethane", "h2o2", "nh3dummy"}) {
    SCOPED_TRACE(name);
    const auto atoms = read_gzmat(kFixtures / (std::string(name) + ".gzmat"));
    const Ref ref = read_xyz(kFixtures / (std::string(name) + ".xyz"));
    ASSERT_FALSE(atoms.empty());
    const ZValues z = load(atoms);
    auto xyz = std::make_unique<XyzTable>();
    GETXYZ(molsize.natom, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
    // Real atoms only: Open Babel drops the dummies.
    std::vector<Vec> ours;
    for (std::size_t k = 0; k < atoms.size(); ++k)
      if (atoms[k].label != "X") ours.push_back(pos(*xyz, int(k) + 1));
    ASSERT_EQ(ours.size(), ref.x.size());
    const std::size_t n = ours.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        EXPECT_NEAR(norm(sub(ours[i], ours[j])), norm(sub(ref.x[i], ref.x[j])), 1e-8) << i << "-" << j;
    int checked = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k)
          for (std::size_t l = 0; l < n; ++l) {
            if (i == j || i == k || i == l || j == k || j == l || k == l) continue;
            const Vec &a = ref.x[i], &b = ref.x[j], &c = ref.x[k], &d = ref.x[l];
            if (norm(cross(sub(b, a), sub(c, b))) < 1e-3 || norm(cross(sub(c, b), sub(d, c))) < 1e-3) continue;
            EXPECT_LT(angle_gap(dihedral(ours[i], ours[j], ours[k], ours[l]), dihedral(a, b, c, d)), 1e-7)
                << i << "-" << j << "-" << k << "-" << l;
            ++checked;
          }
    if (n >= 4) { EXPECT_GT(checked, 0); }
  }
}

// ---------------------------------------------------------------------------
// GETXYZ on its own

TEST_F(ZmatTest, TorsionZeroHalfTurnAndQuarterTurn) {
  // p1 = atom 1 at the origin, p2 = atom 2 on -z, p3 = atom 3 on the +x side.
  struct Case {
    double tors;
    Vec want;
  };
  const Case cases[] = {
      {0.0, {1.0, 0.0, 0.0}},    // in the plane, on p3's side of the p1-p2 line
      {180.0, {-1.0, 0.0, 0.0}}, // in the plane, on the other side
      {90.0, {0.0, 1.0, 0.0}},   // looking from p2 to p1 (+z), clockwise from p3
      {-90.0, {0.0, -1.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tors);
    const ZValues z = load({{"A", 0, 0, 0, 0, 0, 0, 2},
                            {"B", 0, 0, 0, 0, 0, -1, 2},
                            {"C", 0, 1, 0, 0, 0, -1.5, 2},
                            {"D", 1, 1.0, 2, 90.0, 3, c.tors, 0}});
    auto xyz = std::make_unique<XyzTable>();
    GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((*xyz)(4, k + 1), c.want[k], 1e-15) << k;
  }
}

TEST_F(ZmatTest, AtomThreeAndLinearAngles) {
  // First reference atom 1: beside atom 1; atom 2: beside atom 2.
  ZValues z = load({{"A"}, {"B", 1, 1.2}, {"C", 1, 0.9, 2, 90.0}});
  auto xyz = std::make_unique<XyzTable>();
  GETXYZ(3, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
  EXPECT_EQ(pos(*xyz, 2), (Vec{0.0, 0.0, 1.2}));
  EXPECT_NEAR((*xyz)(3, 1), 0.9, 1e-15);
  EXPECT_EQ((*xyz)(3, 2), 0.0);
  EXPECT_NEAR((*xyz)(3, 3), 0.0, 1e-15);
  z = load({{"A"}, {"B", 1, 1.2}, {"C", 2, 0.9, 1, 90.0}});
  GETXYZ(3, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
  EXPECT_NEAR((*xyz)(3, 1), 0.9, 1e-15);
  EXPECT_NEAR((*xyz)(3, 3), 1.2, 1e-15);

  // A straight angle puts the atom on the line through p2 and p1, beyond p1,
  // whatever the torsion or second angle says.
  for (int type : {0, 1, -1}) {
    z = load({{"A"}, {"B", 1, 1.0}, {"C", 2, 1.0, 1, 100.0}, {"D", 1, 0.7, 2, 180.0, 3, 33.0, type}});
    GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
    EXPECT_NEAR((*xyz)(4, 1), 0.0, 1e-15);
    EXPECT_NEAR((*xyz)(4, 3), -0.7, 1e-15);
  }
}

TEST_F(ZmatTest, SecondAngleSidesOnTheAxes) {
  // p1 at the origin, p2 on +x, p3 on +y, both angles 90 degrees.
  for (int type : {1, -1}) {
    const ZValues z = load({{"A", 0, 0, 0, 0, 0, 0, 2},
                            {"B", 0, 1, 0, 0, 0, 0, 2},
                            {"C", 0, 0, 0, 1, 0, 0, 2},
                            {"D", 1, 1.3, 2, 90.0, 3, 90.0, type}});
    auto xyz = std::make_unique<XyzTable>();
    GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
    EXPECT_NEAR((*xyz)(4, 1), 0.0, 1e-15);
    EXPECT_NEAR((*xyz)(4, 2), 0.0, 1e-15);
    EXPECT_NEAR((*xyz)(4, 3), 1.3 * type, 1e-15);
  }
}

// Directions drawn at random from p1 are rebuilt from their two angles and
// side, with the reference triangle in each coordinate plane (each
// elimination of the solver) and in general position.
TEST_F(ZmatTest, SecondAngleRebuildsRandomDirections) {
  std::mt19937 g(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::array<Vec, 3> planes[] = {
      {Vec{0.3, -0.2, 0.1}, Vec{0.3, 1.1, 0.4}, Vec{0.3, -0.5, 1.6}},  // x = const: a x b along x
      {Vec{0.2, 0.3, -0.1}, Vec{1.4, 0.3, 0.2}, Vec{-0.1, 0.3, 1.2}},  // y = const
      {Vec{-0.3, 0.1, 0.5}, Vec{0.9, 0.4, 0.5}, Vec{0.2, 1.3, 0.5}},   // z = const
      {Vec{0.1, 0.2, 0.3}, Vec{1.0, -0.4, 0.9}, Vec{-0.6, 1.1, 0.2}},  // general
  };
  for (const auto& p : planes) {
    for (int trial = 0; trial < 50; ++trial) {
      Vec v{u(g), u(g), u(g)};
      const double nv = norm(v);
      if (nv < 0.1) continue;
      for (double& x : v) x /= nv;
      const Vec a = sub(p[1], p[0]), b = sub(p[2], p[0]);
      const double th = angle(v, a) / kDeg, ph = angle(v, b) / kDeg;
      const int side = dot(v, cross(a, b)) >= 0.0 ? 1 : -1;
      const ZValues z = load({{"A", 0, p[0][0], 0, p[0][1], 0, p[0][2], 2},
                              {"B", 0, p[1][0], 0, p[1][1], 0, p[1][2], 2},
                              {"C", 0, p[2][0], 0, p[2][1], 0, p[2][2], 2},
                              {"D", 1, 1.1, 2, th, 3, ph, side}});
      auto xyz = std::make_unique<XyzTable>();
      GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR((*xyz)(4, k + 1), p[0][k] + 1.1 * v[k], 1e-9) << trial << " " << k;
    }
  }
}

TEST_F(ZmatTest, SecondAngleInThePlaneStaysFinite) {
  // 30 and 60 degrees from the +x and +y arms: the direction lies in their
  // plane, a double root that rounding may push below zero.
  const ZValues z = load({{"A", 0, 0, 0, 0, 0, 0, 2},
                          {"B", 0, 2, 0, 0, 0, 0, 2},
                          {"C", 0, 0, 0, 2, 0, 0, 2},
                          {"D", 1, 1.0, 2, 30.0, 3, 60.0, 1}});
  auto xyz = std::make_unique<XyzTable>();
  GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite((*xyz)(4, k)));
  EXPECT_NEAR((*xyz)(4, 1), std::cos(30.0 * kDeg), 1e-7);
  EXPECT_NEAR((*xyz)(4, 2), std::sin(30.0 * kDeg), 1e-7);
  EXPECT_NEAR((*xyz)(4, 3), 0.0, 1e-7);
}

TEST_F(ZmatTest, QuadRoots) {
  struct Case {
    double a, b, c, cscale;
    int ret;
    double x1, x2;
  };
  const Case cases[] = {
      {1.0, -3.0, 2.0, 0.0, 0, 2.0, 1.0},
      {2.0, 0.0, -8.0, 0.0, 0, 2.0, -2.0},
      {1.0, 2.0, 1.0, 0.0, 0, -1.0, -1.0},
      {1.0, 2.0, 1.0 + 1e-15, 0.0, 0, -1.0, -1.0},  // negative by rounding only
      {1.0, 0.0, 1.0, 0.0, 1, 0.0, 0.0},            // no real roots
      {1.0, 2.0, 1.001, 0.0, 1, -1.0, -1.0},
      // c the rounding residue of terms of size 2: a double root at 0.
      {1.0, 0.0, 1e-16, 2.0, 0, 0.0, 0.0},
      {1.0, 0.0, 1e-16, 0.0, 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    double x1 = 99, x2 = 99;
    EXPECT_EQ(QUAD(c.a, c.b, c.c, x1, x2, c.cscale), c.ret) << c.a << " " << c.b << " " << c.c;
    EXPECT_DOUBLE_EQ(x1, c.x1);
    EXPECT_DOUBLE_EQ(x2, c.x2);
  }
}

using ZmatDeath = ZmatTest;

TEST_F(ZmatDeath, ImpossibleSecondAnglesEndTheRun) {
  struct Case {
    const char* what;
    std::vector<Atom> atoms;
  };
  const Case cases[] = {
      // 30 + 30 degrees cannot reach arms 90 degrees apart.
      {"angles too small", {{"A", 0, 0, 0, 0, 0, 0, 2}, {"B", 0, 1, 0, 0, 0, 0, 2}, {"C", 0, 0, 0, 1, 0, 0, 2},
                            {"D", 1, 1.0, 2, 30.0, 3, 30.0, 1}}},
      // Collinear references give no plane.
      {"collinear references", {{"A", 0, 0, 0, 0, 0, 0, 2}, {"B", 0, 1, 0, 0, 0, 0, 2}, {"C", 0, 2, 0, 0, 0, 0, 2},
                                {"D", 1, 1.0, 2, 90.0, 3, 90.0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZValues z = load(c.atoms);
    auto xyz = std::make_unique<XyzTable>();
    EXPECT_EXIT(GETXYZ(4, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz), ExitedWithCode(1), "");
    const std::string line = fio::list_directed(fio::Items("Z-matrix is ill-defined for atom ", 4))[0];
    EXPECT_NE(out_text().find("\n" + line + "\n"), std::string::npos) << out_text();
  }
}

TEST_F(ZmatDeath, ZmatrixAtomThreeAfterCartesianAtom) {
  const ZValues z = load({{"A"}, {"B", 0, 0.0, 0, 0.0, 0, 1.0, 2}, {"C", 2, 1.0, 1, 90.0}});
  auto xyz = std::make_unique<XyzTable>();
  EXPECT_EXIT(GETXYZ(3, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("\n  bad Z-matrix coordinates for atom 3\n"
                            "  if either of first two atoms is cartesian,\n"
                            "  then third atom must be cartesian as well.\n"),
            std::string::npos)
      << out_text();
}

// ZVALUES recovers the values GETXYZ was given, from a table of its own and
// from atomtab.
TEST_F(ZmatTest, ZvaluesInvertsGetxyz) {
  const std::vector<Atom> atoms = {{"A"},
                                   {"B", 1, 1.3},
                                   {"C", 2, 1.1, 1, 104.0},
                                   {"D", 1, 0.9, 2, 111.0, 3, -67.0, 0},
                                   {"E", 2, 1.7, 1, 95.0, 3, 120.0, 1},
                                   {"F", 3, 1.2, 2, 80.0, 1, 100.0, -1},
                                   {"G", 0, 0.3, 0, -0.4, 0, 2.5, 2},
                                   {"H", 7, 1.0, 4, 130.0, 5, 179.0, 0}};
  const ZValues z = load(atoms);
  auto xyz = std::make_unique<XyzTable>();
  GETXYZ(8, zmatdef, z.r.data(), z.th.data(), z.ph.data(), *xyz);
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    if (!own) atomtab.xyz = *xyz;
    ZValues back;
    std::vector<std::int32_t> side(200, 9);
    ZVALUES(8, own ? *xyz : atomtab.xyz, zmatdef, back.r.data(), back.th.data(), back.ph.data(), side.data());
    for (int i = 0; i < 8; ++i) {
      if (i >= 1 || atoms[std::size_t(i)].type == 2) { EXPECT_NEAR(back.r[std::size_t(i)], z.r[std::size_t(i)], 1e-12); }
      if (i >= 2 || atoms[std::size_t(i)].type == 2) { EXPECT_NEAR(back.th[std::size_t(i)], z.th[std::size_t(i)], 1e-10); }
      if (i >= 3) { EXPECT_NEAR(back.ph[std::size_t(i)], z.ph[std::size_t(i)], 1e-10) << i; }
      const int type = atoms[std::size_t(i)].type;
      EXPECT_EQ(side[std::size_t(i)], (type == 1 || type == -1) ? type : 0) << i;
    }
    if (own) { EXPECT_EQ(atomtab.xyz(2, 3), 0.0); }  // atomtab not touched
  }
}

TEST_F(ZmatTest, ZxswapPermutesAndFlipsColumns) {
  struct Case {
    std::array<std::int32_t, 3> code;
    Vec want;
  };
  const Case cases[] = {
      {{3, 1, 2}, {1, 2, 3}},     // the default: unchanged
      {{1, 2, 3}, {3, 1, 2}},     // xyz: built z on x, built x on y, built y on z
      {{-3, 1, -2}, {1, -2, -3}}, // -zx
      {{-2, 3, -1}, {-2, -3, 1}}, // -y+z
      {{2, -1, -3}, {-1, 3, -2}}, // y-x
  };
  for (const Case& c : cases) {
    auto xyz = std::make_unique<XyzTable>();
    for (int i = 1; i <= 2; ++i)
      for (int k = 1; k <= 3; ++k) (*xyz)(i, k) = k * (i == 1 ? 1.0 : 10.0);
    std::int32_t iperm[3] = {3, 1, 2};
    ZXSWAP(2, *xyz, c.code.data(), iperm);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ((*xyz)(1, k + 1), c.want[k]) << c.code[0] << c.code[1] << " " << k;
      EXPECT_EQ((*xyz)(2, k + 1), 10.0 * c.want[k]);
    }
  }
}

// ---------------------------------------------------------------------------
// Writers

TEST_F(ZmatTest, WaterInAngstromsAndDegrees) {
  geometry({{"O"}, {"H1", 1, 0.96}, {"H2", 1, 0.96, 2, 104.5}});
  OUTZMAT(1, 6);
  const Lines want = {"  Z-matrix: (angstroms and degrees) ", "  O ", "  H1    O  0.9600000000",
                      "  H2    O  0.9600000000    H1  104.5000000000", "  "};
  EXPECT_EQ(out(), want);
}

TEST_F(ZmatTest, UnitsOfTheHeaderAndValues) {
  struct Case {
    int iunit;
    Lines want;
  };
  const double rb = 1.0 / kBohr;  // 1 angstrom in bohr
  char bohr[32];
  std::snprintf(bohr, sizeof bohr, "%.10f", rb);
  const Case cases[] = {
      {0, {"  Z-matrix: (bohr and radians) ", "  A", "  B    A  " + std::string(bohr), "  "}},
      {2, {"  Z-matrix: (bohr and degrees) ", "  A", "  B    A  " + std::string(bohr), "  "}},
      {3, {"  Z-matrix: (angstroms and radians) ", "  A", "  B    A  1.0000000000", "  "}},
  };
  for (const Case& c : cases) {
    dir_.connect(6, "out");
    kw64.iunit = 1;
    geometry({{"A"}, {"B", 1, 1.0}});
    kw64.iunit = c.iunit;
    OUTZMAT(1, 6);
    EXPECT_EQ(out(), c.want) << c.iunit;
  }
}

// H2O2 with variables r1 (a bond), a1 (an angle) and d1 tied negatively to
// a torsion, and a marked angle given as a number.
void peroxide() {
  zvarnam.zvnam(1) = "r1";
  zvarnam.zvnam(2) = "a1";
  zvarnam.zvnam(3) = "d1";
  zmatdef.nzvar = 3;
  zmatdef.izv(2, 1) = 1;
  zmatdef.izv(4, 2) = 2;
  zmatdef.izv(4, 3) = -3;
  zmatdef.izf(3, 2) = 1;
  zmatdef.izr(3, 2) = 1;
}

TEST_F(ZmatTest, VariablesMarksAndAlignment) {
  geometry({{"O1"}, {"O2", 1, 1.45}, {"H1", 1, 0.97, 2, 100.0}, {"H2", 2, 0.97, 1, 100.0, 3, 115.0}});
  peroxide();
  OUTZMAT(0, 6);
  OUTZVAR(1, 1, 6);
  const Lines want = {
      "  O1",
      "  O2    O1    r1        ",
      "  H1    O1  0.9700000000    O2  100.0000000000#*",
      "  H2    O2  0.9700000000    O1      a1              H1  -d1",
      "  Z-variables: (angstroms and degrees) ",
      "  r1 =    1.45",
      "  a1 =  100.0",
      "  d1 = -115.0",
      "  ",
  };
  EXPECT_EQ(out(), want);
}

TEST_F(ZmatTest, SecondAngleLineCarriesItsSide) {
  geometry({{"C"}, {"O", 1, 1.2}, {"H1", 1, 1.1, 2, 120.0}, {"H2", 1, 1.1, 2, 110.0, 3, 110.0, -1}});
  zvarnam.zvnam(1) = "ang";
  zmatdef.nzvar = 1;
  OUTZMAT(0, 6);
  zmatdef.izv(4, 3) = 1;
  int iend[7], istart[7];
  OZMAT(-1, iend, istart);
  OZMAT(6, iend, istart);
  OUTZVAR(0, 1, 6);
  const Lines got = out();
  ASSERT_EQ(got.size(), 9u);
  // The side is the eighth item of the line, for a number and for a name.
  EXPECT_EQ(got[3], "  H2    C  1.1000000000    O  110.0000000000    H1  110.0000000000  -1");
  EXPECT_EQ(got[7], "  H2    C  1.1000000000    O  110.0000000000    H1  ang  -1");
  // A variable's own value carries none.
  EXPECT_EQ(got[8], "  ang =  110.0");
}

TEST_F(ZmatTest, CartesianAtomsAndCounterpoiseLabels) {
  geometry({{"O"}, {"H", 1, 0.96}, {"Gh", 0, 1.5, 0, -0.25, 0, 2.0, 2}});
  atomtab.iatnuc(3) = 0;
  atomtab.iatbas(3) = atomtab.iatgrd(3) = atomtab.iatdaf(3) = 1;
  OUTZMAT(0, 6);
  const Lines want = {"  O  ", "  H      O  0.9600000000", "  Gh@       1.5000000000          -0.2500000000          2.0000000000"};
  EXPECT_EQ(out(), want);
}

TEST_F(ZmatTest, OrientationHeader) {
  struct Case {
    std::int32_t a, b;
    const char* want;
  };
  const Case cases[] = {{-2, 3, "&zmat orient -y+z"}, {1, 2, "&zmat orient +x+y"}, {-3, 1, "&zmat orient -z+x"}};
  for (const Case& c : cases) {
    zmatdef.iorient(1) = c.a;
    zmatdef.iorient(2) = c.b;
    OUTZHDR(6);
  }
  EXPECT_EQ(out(), (Lines{"&zmat orient -y+z", "&zmat orient +x+y", "&zmat orient -z+x"}));
}

TEST_F(ZmatTest, ScanDefinitions) {
  geometry({{"O1"}, {"O2", 1, 1.45}});
  zvarnam.zvnam(1) = "r1";
  zmatdef.nzvar = 1;
  zmatdef.izv(2, 1) = 1;
  zvarval.nscan = 1;
  zvarval.iscan3(1) = 1;
  zvarval.iscan5(1) = 1;
  struct Case {
    int style, count, index;
    std::vector<double> values;  // angstroms
    double step;
    const char* want;
  };
  const Case cases[] = {
      {2, 11, 1, {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0}, 0.1, "  r1 = 1.0 to 2.0 by 0.1"},
      {1, 11, 1, {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0}, 0.1, "  r1 = 1.0 to 2.0 in  11"},
      {3, 3, 2, {1.0, 1.25, 1.5}, 0.25, "  r1 = 1.0 by 0.25 in   3 index  2"},
      {4, 3, 1, {1.2, 1.45, 1.7}, 0.0, "  r1 at 1.2 1.45 1.7"},
  };
  Lines want;
  for (const Case& c : cases) {
    zvarval.iscan4(1) = c.style;
    zvarval.iscan1(1) = c.count;
    zvarval.iscan2(1) = c.index;
    zvarval.scanx(1) = c.step / kBohr;
    for (std::size_t k = 0; k < c.values.size(); ++k) zvarval.scanv(1, int(k) + 1) = c.values[k] / kBohr;
    OUTZVAR(0, 1, 6);
    want.push_back(c.want);
  }
  OUTZVAR(0, 0, 6);  // as a plain variable
  want.push_back("  r1 =    1.45");
  OUTZVAR(0, 2, 6);  // left out
  OUTSCAN(1, 1, 6);
  want.push_back("  Geometry scan coordinates: (angstroms and degrees) ");
  want.push_back("  r1 at 1.2 1.45 1.7");
  EXPECT_EQ(out(), want);
}

TEST_F(ZmatTest, R2strTexts) {
  struct Case {
    double x;
    int itrim;
    const char* want;
  };
  const Case cases[] = {
      {1.5, 1, "1.5"},      {2.0, 1, "2.0"},           {-0.25, 1, "-0.25"},
      {0.0, 1, "0.0"},      {123.456789012, 1, "123.45678901"}, {1.5, 0, "1.50000000"},
      {1.0e7, 1, "**************"},
  };
  for (const Case& c : cases) {
    FixedStr<40> t;
    int l = -1;
    R2STR(c.x, c.itrim, t, l);
    EXPECT_EQ(std::string(t.view().substr(0, std::size_t(l))), c.want) << c.x;
    EXPECT_EQ(t.trimmed(), c.want);
  }
}

TEST_F(ZmatTest, IzfupdtTakesMarksFromTheCoordinateList) {
  geometry({{"A"}, {"B", 1, 1.0}, {"C", 1, 1.0, 2, 100.0}, {"D", 1, 1.0, 2, 100.0, 3, 60.0, 0},
            {"E", 2, 1.0, 1, 100.0, 3, 100.0, -1}, {"F", 0, 1.0, 0, 2.0, 0, 3.0, 2}});
  auto put = [](int n, int kind, std::array<int, 4> at, int izf, int link, int izr) {
    optcoord.izty(n) = kind;
    for (int m = 1; m <= 4; ++m) optcoord.iz(n, m) = at[std::size_t(m - 1)];
    optcoord.izf(n) = izf;
    optcoord.izv(n) = link;
    optcoord.izr(n) = izr;
  };
  put(1, 1, {1, 2, 0, 0}, 1, 0, 0);   // B-A, frozen
  put(2, 2, {2, 1, 3, 0}, 0, 0, 1);   // C-A-B, constrained
  put(3, 3, {3, 2, 1, 4}, 0, -1, 1);  // D-A-B-C reversed, marks of coordinate 1
  put(4, 2, {3, 2, 5, 0}, 1, 0, 1);   // E-B-C: the second angle of E
  put(5, 8, {6, 0, 0, 0}, 1, 0, 0);   // y of F
  optcnt.nopt = 5;
  IZFUPDT();
  EXPECT_EQ(zmatdef.izf(2, 1), 1);
  EXPECT_EQ(zmatdef.izr(2, 1), 0);
  EXPECT_EQ(zmatdef.izf(3, 2), 0);
  EXPECT_EQ(zmatdef.izr(3, 2), 1);
  EXPECT_EQ(zmatdef.izf(4, 3), 1);  // linked to coordinate 1
  EXPECT_EQ(zmatdef.izr(4, 3), 0);
  EXPECT_EQ(zmatdef.izf(5, 3), 1);
  EXPECT_EQ(zmatdef.izr(5, 3), 1);
  EXPECT_EQ(zmatdef.izf(6, 2), 1);
  EXPECT_EQ(zmatdef.izf(6, 1), 0);
  EXPECT_EQ(zmatdef.izf(3, 1), 0);  // no stretch C-A in the list
}

TEST_F(ZmatDeath, IzfupdtRefusesUnknownLineTypes) {
  geometry({{"A"}, {"B", 1, 1.0}, {"C", 1, 1.0, 2, 100.0}, {"D", 1, 1.0, 2, 100.0, 3, 60.0, 0}});
  zmatdef.iztyp(4) = 5;
  optcnt.nopt = 1;
  optcoord.izty(1) = 1;
  EXPECT_EXIT(IZFUPDT(), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("\n Bad iztyp in izfupdt\n"), std::string::npos) << out_text();
}

TEST_F(ZmatTest, FixedLayoutPrintoutAndUnitVector) {
  geometry({{"O"}, {"H1", 1, 0.96}, {"H2", 1, 0.96, 2, 104.5}});
  zmatdef.izf(2, 1) = 1;
  OUTZMAT0(1, 6);
  const Lines want = {"  Z-matrix: (angstroms and degrees) ", "  O   ", "  H1      O       0.96000000#",
                      "  H2      O       0.96000000     H1    104.50000000 ", "  "};
  EXPECT_EQ(out(), want);
  double u[3];
  UVEC(u, 2, 1, atomtab.xyz);
  EXPECT_NEAR(u[0], 0.0, 1e-15);
  EXPECT_NEAR(u[2], 1.0, 1e-15);
}

}  // namespace
