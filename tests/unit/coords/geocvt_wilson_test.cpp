// The Wilson B matrix against central differences of the coordinate values,
// its invariance under rigid-body motions, the ill-defined-coordinate stop,
// the linear-bend reference directions, the pair tables of a trial geometry,
// the value clamps and ranges, the whole-turn shifts and the trace lines.
#include "main/coords/geocvt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

struct Coord {
  int kind;
  std::array<int, 4> at;
  const char* name;
};

using Geom = std::vector<double>;  // c(3, natom)

// The atoms of geometry c, labelled A1, A2, ...
void set_atoms(const Geom& c) {
  const int n = int(c.size() / 3);
  atomtab = {};
  atlabel = {};
  distmat = {};
  molsize.natom = n;
  for (int a = 1; a <= n; ++a) {
    std::string label = "A";
    label += std::to_string(a);
    atlabel.atlab(a) = label;
    for (int m = 1; m <= 3; ++m) atomtab.xyz(a, m) = c[std::size_t(3 * (a - 1) + m - 1)];
    atomtab.iatnuc(a) = 1;
  }
}

// The list in optcoord, position order = list order.
void set_list(const std::vector<Coord>& list) {
  optcoord = optcoord_blk{};
  optcnt = optcnt_blk{};
  int n = 0;
  for (const Coord& e : list) {
    ++n;
    optcoord.izty(n) = e.kind;
    for (int m = 1; m <= 4; ++m) optcoord.iz(n, m) = e.at[std::size_t(m - 1)];
    optcoord.iord(n) = n;
    optcoord.iordx(n) = n;
  }
  optcnt.nopt = n;
}

// B(nopt, 3 natom) of geometry c for the list in optcoord.
std::vector<double> bmatrix(const Geom& c) {
  const int nopt = optcnt.nopt, ncol = int(c.size());
  std::vector<double> b(std::size_t(nopt * ncol), 0.0);
  UNITVEC2(c.data());
  WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, nopt, b.data(), nopt, ncol);
  return b;
}

std::vector<double> values(const Geom& c) {
  std::vector<double> q(std::size_t(optcnt.nopt), 0.0);
  UNITVEC2(c.data());
  INTGEOM(c.data(), q.data());
  return q;
}

bool periodic(int kind) { return kind == 3 || kind == 5 || kind == 6; }

// The test molecule: a chain 1-2-3-4 (bends near 116 and 110 degrees,
// torsion near 60), atom 5 above the plane 1-2-3 for a wag at atom 2, and
// atom 6 on the line 3-2 beyond atom 2, off it by `off` bohr. Atoms 1-5
// are moved at random by up to 0.25 bohr per component.
Geom random_molecule(unsigned seed, double off = 0.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  Geom c = {-1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 2.9, 0.0, 0.0, 3.9, 1.0, 1.73, 0.3, -0.8, 1.9, 0.0, 0.0, 0.0};
  for (int m = 0; m < 15; ++m) c[std::size_t(m)] += noise(gen);
  // Atom 6: 2.6 bohr from atom 2 away from atom 3.
  double u[3], r = 0.0;
  for (int m = 0; m < 3; ++m) {
    u[m] = c[std::size_t(6 + m)] - c[std::size_t(3 + m)];
    r += u[m] * u[m];
  }
  r = std::sqrt(r);
  const double perp[3] = {-u[1] / r, u[0] / r, 0.0};  // perpendicular to u
  for (int m = 0; m < 3; ++m) c[std::size_t(15 + m)] = c[std::size_t(3 + m)] - 2.6 * u[m] / r + off * perp[m];
  return c;
}

const std::vector<Coord>& every_kind() {
  static const std::vector<Coord> list = {
      {1, {1, 2, 0, 0}, "stretch 1-2"},       {1, {6, 2, 0, 0}, "stretch 6-2"},
      {2, {1, 2, 3, 0}, "bend 1-2-3"},        {2, {2, 3, 4, 0}, "bend 2-3-4"},
      {3, {1, 2, 3, 4}, "torsion 1-2-3-4"},   {3, {4, 3, 2, 1}, "torsion 4-3-2-1"},
      {3, {5, 2, 3, 4}, "torsion 5-2-3-4"},   {4, {2, 3, 1, 5}, "wag 5 on 2 (1, 3)"},
      {4, {3, 5, 2, 4}, "wag 4 on 3 (2, 5)"}, {5, {3, 2, 6, 0}, "linear bend 1 of 3-2-6"},
      {6, {3, 2, 6, 0}, "linear bend 2 of 3-2-6"}, {7, {4, 0, 0, 0}, "x of 4"},
      {8, {1, 0, 0, 0}, "y of 1"},            {9, {6, 0, 0, 0}, "z of 6"},
  };
  return list;
}

class WilsonTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    kwopts = kwopts_blk{};
    for (int i = 1; i <= 500; ++i) kwopts.ip(i) = 1;
    taskflg = taskflg_blk{};
    optset = optset_blk{};
  }
};

// Every row against central differences (h = 1e-5 bohr) of the values.
void expect_rows_match_differences(const Geom& c0, const std::vector<Coord>& list, double tol) {
  set_atoms(c0);
  set_list(list);
  const int nopt = optcnt.nopt, ncol = int(c0.size());
  const std::vector<double> b = bmatrix(c0);
  const double h = 1e-5;
  for (int col = 1; col <= ncol; ++col) {
    Geom cp = c0, cm = c0;
    cp[std::size_t(col - 1)] += h;
    cm[std::size_t(col - 1)] -= h;
    const std::vector<double> qp = values(cp), qm = values(cm);
    for (int ic = 1; ic <= nopt; ++ic) {
      double d = qp[std::size_t(ic - 1)] - qm[std::size_t(ic - 1)];
      if (periodic(list[std::size_t(ic - 1)].kind)) d = std::remainder(d, 2.0 * kPi);
      EXPECT_NEAR(b[std::size_t((ic - 1) + (col - 1) * nopt)], d / (2.0 * h), tol)
          << list[std::size_t(ic - 1)].name << ", column " << col;
    }
  }
}

TEST_F(WilsonTest, RowsAreDerivativesOfTheValues) {
  for (unsigned seed : {1u, 7u, 42u, 1234u, 98765u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_rows_match_differences(random_molecule(seed), every_kind(), 1e-7);
  }
}

// Largest difference between the rows and the central differences of the
// values.
double largest_row_error(const Geom& c0, const std::vector<Coord>& list) {
  set_atoms(c0);
  set_list(list);
  const int nopt = optcnt.nopt, ncol = int(c0.size());
  const std::vector<double> b = bmatrix(c0);
  const double h = 1e-5;
  double worst = 0.0;
  for (int col = 1; col <= ncol; ++col) {
    Geom cp = c0, cm = c0;
    cp[std::size_t(col - 1)] += h;
    cm[std::size_t(col - 1)] -= h;
    const std::vector<double> qp = values(cp), qm = values(cm);
    for (int ic = 1; ic <= nopt; ++ic) {
      const double d = std::remainder(qp[std::size_t(ic - 1)] - qm[std::size_t(ic - 1)], 2.0 * kPi) / (2.0 * h);
      worst = std::max(worst, std::abs(b[std::size_t((ic - 1) + (col - 1) * nopt)] - d));
    }
  }
  return worst;
}

// The rows of a linear bend hold the reference direction w fixed and take
// the end bonds as perpendicular to it: they are the derivatives of the
// value on a straight triple, and on a bent one where the bend lies in the
// plane perpendicular to w.
TEST_F(WilsonTest, LinearBendRowsOnStraightAndBentTriples) {
  const std::vector<Coord> pair = {{5, {1, 2, 3, 0}, "linear bend 1"}, {6, {1, 2, 3, 0}, "linear bend 2"}};
  for (unsigned seed : {3u, 11u, 2024u}) {
    SCOPED_TRACE("straight, seed " + std::to_string(seed));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Atom 2 at a random point, atoms 1 and 3 on a random line through it.
    Geom c(9);
    double axis[3], r = 0.0;
    for (int m = 0; m < 3; ++m) {
      axis[m] = u(gen);
      r += axis[m] * axis[m];
    }
    for (int m = 0; m < 3; ++m) {
      c[std::size_t(3 + m)] = u(gen);
      c[std::size_t(m)] = c[std::size_t(3 + m)] - 2.1 * axis[m] / std::sqrt(r);
      c[std::size_t(6 + m)] = c[std::size_t(3 + m)] + 2.7 * axis[m] / std::sqrt(r);
    }
    expect_rows_match_differences(c, pair, 1e-7);
  }
  {
    // Bent triples in the xy plane with iopt(73) 1: w2 is z for every axis
    // in that plane, perpendicular to both bonds, so the kind-6 row is exact
    // in all nine columns (its z entries zero).
    kwopts.iopt(73) = 1;
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE("bent in the xy plane, trial " + std::to_string(trial));
      const Geom c = {-2.0 + u(gen), 1.2 * u(gen), 0.0, u(gen), u(gen), 0.0, 2.5 + u(gen), 1.2 * u(gen), 0.0};
      expect_rows_match_differences(c, {{6, {1, 2, 3, 0}, "linear bend 2"}}, 1e-7);
    }
    // Atom 1 at (-2, 0.3, 0): the value is the polar angle of e(2->1) about
    // z measured from e(2->3) = x, pi - atan(0.3 / 2).
    const Geom c = {-2.0, 0.3, 0.0, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0};
    set_atoms(c);
    set_list({{6, {1, 2, 3, 0}, "lb"}});
    EXPECT_NEAR(values(c)[0], kPi - std::atan(0.15), 1e-14);
    kwopts.iopt(73) = 0;
  }
  // Off the line in general the rows are first-order approximations: ten
  // times less bend, ten times less error (against 1e-10 at the line).
  const std::vector<Coord> lb = {{5, {3, 2, 6, 0}, "linear bend 1"}, {6, {3, 2, 6, 0}, "linear bend 2"}};
  for (unsigned seed : {1u, 42u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const double e0 = largest_row_error(random_molecule(seed, 0.0), lb);
    const double e1 = largest_row_error(random_molecule(seed, 0.02), lb);
    const double e2 = largest_row_error(random_molecule(seed, 0.002), lb);
    EXPECT_LT(e0, 1e-8);
    EXPECT_GT(e2, 1e-6);
    EXPECT_GT(e1 / e2, 7.0);
    EXPECT_LT(e1 / e2, 13.0);
  }
}

TEST_F(WilsonTest, InternalRowsAreBlindToRigidMotions) {
  const Geom c = random_molecule(5);
  set_atoms(c);
  set_list(every_kind());
  const int nopt = optcnt.nopt, n = molsize.natom, ncol = 3 * n;
  const std::vector<double> b = bmatrix(c);
  for (int mode = 1; mode <= 6; ++mode) {
    // Translations along x, y, z; infinitesimal rotations about the axes
    // through the origin (v_a = e x x_a).
    std::vector<double> v(std::size_t(ncol), 0.0);
    for (int a = 0; a < n; ++a) {
      const double x = c[std::size_t(3 * a)], y = c[std::size_t(3 * a + 1)], z = c[std::size_t(3 * a + 2)];
      double* va = &v[std::size_t(3 * a)];
      switch (mode) {
        case 1: va[0] = 1.0; break;
        case 2: va[1] = 1.0; break;
        case 3: va[2] = 1.0; break;
        case 4: va[1] = -z; va[2] = y; break;
        case 5: va[0] = z; va[2] = -x; break;
        case 6: va[0] = -y; va[1] = x; break;
      }
    }
    for (int ic = 1; ic <= nopt; ++ic) {
      const int kind = every_kind()[std::size_t(ic - 1)].kind;
      if (kind >= 7) continue;
      // The linear-bend directions are fixed in space, so only
      // translations leave those values unchanged.
      if (kind >= 5 && mode >= 4) continue;
      double s = 0.0;
      for (int col = 1; col <= ncol; ++col) s += b[std::size_t((ic - 1) + (col - 1) * nopt)] * v[std::size_t(col - 1)];
      EXPECT_NEAR(s, 0.0, 1e-10) << every_kind()[std::size_t(ic - 1)].name << ", mode " << mode;
    }
  }
  // The translation sums, direction by direction, also show row entries
  // of the wrong atom.
  for (int ic = 1; ic <= nopt; ++ic) {
    if (every_kind()[std::size_t(ic - 1)].kind >= 7) continue;
    for (int m = 1; m <= 3; ++m) {
      double s = 0.0;
      for (int a = 1; a <= n; ++a) s += b[std::size_t((ic - 1) + (3 * (a - 1) + m - 1) * nopt)];
      EXPECT_NEAR(s, 0.0, 1e-12) << every_kind()[std::size_t(ic - 1)].name << ", direction " << m;
    }
  }
}

TEST_F(WilsonTest, ZeroesItsRowsOnlyAndWritesSingleCartesianOnes) {
  const Geom c = random_molecule(9);
  set_atoms(c);
  set_list({{1, {1, 2, 0, 0}, "s"}, {8, {3, 0, 0, 0}, "y3"}, {2, {1, 2, 3, 0}, "b"}});
  const int ldb = 5, ncol = 18;
  std::vector<double> b(std::size_t(ldb * ncol), 9.0);
  UNITVEC2(c.data());
  WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, 3, b.data(), ldb, ncol);
  for (int col = 1; col <= ncol; ++col) {
    const int atom = (col - 1) / 3 + 1;
    // Row 2: a single 1 in column y of atom 3.
    EXPECT_EQ(b[std::size_t(1 + (col - 1) * ldb)], col == 8 ? 1.0 : 0.0) << col;
    // Rows 1 and 3 hold nothing outside their atoms.
    if (atom > 2) {
      EXPECT_EQ(b[std::size_t((col - 1) * ldb)], 0.0) << col;
    }
    if (atom > 3) {
      EXPECT_EQ(b[std::size_t(2 + (col - 1) * ldb)], 0.0) << col;
    }
    // Rows beyond nopt are not touched.
    EXPECT_EQ(b[std::size_t(3 + (col - 1) * ldb)], 9.0);
    EXPECT_EQ(b[std::size_t(4 + (col - 1) * ldb)], 9.0);
  }
  // The stretch row: the opposite unit vectors of the bond.
  for (int m = 0; m < 3; ++m) {
    const double d = c[std::size_t(m)] - c[std::size_t(3 + m)];
    const double r = std::hypot(c[0] - c[3], c[1] - c[4], c[2] - c[5]);
    EXPECT_NEAR(b[std::size_t(m * ldb)], d / r, 1e-15);
    EXPECT_NEAR(b[std::size_t((3 + m) * ldb)], -d / r, 1e-15);
  }
}

// ---------------------------------------------------------------------------
// Ill-defined coordinates

// Atoms 1-2-3 straight on the x axis; atoms 4 and 5 off it, so that the
// chain 2-3-4-5 has proper bends and a defined torsion.
Geom straight_chain() { return {-2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0, 3.5, 1.5, 0.0, 4.0, 2.0, 1.6}; }

struct IllCase {
  const char* name;
  std::vector<Coord> list;
  int iopt498;
  std::vector<std::string> lines;  // the ill-defined lines, in order
};

void PrintTo(const IllCase& c, std::ostream* os) { *os << c.name; }

class WilsonIllDefined : public JobTest<::testing::TestWithParam<IllCase>> {
 protected:
  void SetUp() override {
    JobTest<::testing::TestWithParam<IllCase>>::SetUp();
    set_up_constants();
    kwopts = kwopts_blk{};
    for (int i = 1; i <= 500; ++i) kwopts.ip(i) = 1;
    taskflg = taskflg_blk{};
  }
};

std::vector<std::string> ill_lines(const std::vector<std::string>& out) {
  std::vector<std::string> r;
  for (const std::string& l : out)
    if (l.rfind(" The ", 0) == 0) r.push_back(l);
  return r;
}

TEST_P(WilsonIllDefined, NamesEveryFailureThenStops) {
  const IllCase& tc = GetParam();
  for (int igeopt : {0, 1}) {
    SCOPED_TRACE("igeopt " + std::to_string(igeopt));
    const std::string file = "out" + std::to_string(igeopt);
    const std::vector<std::string> msg = dir_.fatal_message(
        [&] {
          taskflg.igeopt = igeopt;
          kwopts.iopt(498) = tc.iopt498;
          set_atoms(straight_chain());
          set_list(tc.list);
          bmatrix(straight_chain());
        },
        file);
    const std::vector<std::string> out = dir_.lines(file);
    EXPECT_EQ(ill_lines(out), tc.lines);
    // The ill-defined lines come before the fatal header.
    const auto header = std::find_if(out.begin(), out.end(), [](const std::string& l) {
      return l.find("ERROR: fatal error -- debug information follows") != std::string::npos;
    });
    ASSERT_NE(header, out.end());
    EXPECT_TRUE(ill_lines(std::vector<std::string>(header, out.end())).empty());
    if (igeopt == 0) {
      EXPECT_TRUE(msg.empty());
    } else {
      const std::vector<std::string> six = {"  ",
                                            " One or more internal coordinates have become unusable.  Usually",
                                            " this means the atoms in those coordinates have become colinear.",
                                            "  ",
                                            " You should be able to proceed by restarting this calculation",
                                            " from the restart file."};
      EXPECT_EQ(msg, six);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WilsonIllDefined,
    ::testing::Values(
        IllCase{"straight_bend", {{1, {1, 2, 0, 0}, ""}, {2, {1, 2, 3, 0}, ""}}, 0,
                {" The A1-A2-A3 bend is ill-defined.  (coord    2)"}},
        IllCase{"torsion_over_straight_bend", {{3, {1, 2, 3, 4}, ""}, {2, {2, 3, 4, 0}, ""}}, 0,
                {" The A1-A2-A3-A4 torsion is ill-defined.  (coord    1)"}},
        IllCase{"two_failures",
                {{2, {3, 2, 1, 0}, ""},
                 {5, {1, 2, 3, 0}, ""},
                 {6, {1, 2, 3, 0}, ""},
                 {1, {4, 5, 0, 0}, ""},
                 {3, {4, 3, 2, 1}, ""}},
                0,
                {" The A3-A2-A1 bend is ill-defined.  (coord    1)",
                 " The A4-A3-A2-A1 torsion is ill-defined.  (coord    5)"}},
        IllCase{"every_torsion_by_iopt498",
                {{1, {1, 2, 0, 0}, ""}, {3, {2, 3, 4, 5}, ""}, {2, {3, 4, 5, 0}, ""}, {3, {5, 4, 3, 2}, ""}}, 3,
                {" The A2-A3-A4-A5 torsion is ill-defined.  (coord    2)",
                 " The A5-A4-A3-A2 torsion is ill-defined.  (coord    4)"}},
        IllCase{"unknown_kind", {{1, {1, 2, 0, 0}, ""}, {10, {1, 2, 0, 0}, ""}}, 0,
                {" The   is ill-defined.  (coord    2)"}}),
    [](const ::testing::TestParamInfo<IllCase>& info) { return std::string(info.param.name); });

TEST_F(WilsonTest, WellDefinedCoordinatesOfTheStraightChainPass) {
  // The same straight triple as a linear-bend pair, and the torsion of a
  // proper chain: finite rows, no stop.
  set_atoms(straight_chain());
  set_list({{5, {1, 2, 3, 0}, ""}, {6, {1, 2, 3, 0}, ""}, {3, {2, 3, 4, 5}, ""}, {2, {3, 4, 5, 0}, ""}});
  const std::vector<double> b = bmatrix(straight_chain());
  for (int ic = 1; ic <= 4; ++ic) {
    double norm = 0.0;
    for (int col = 1; col <= 15; ++col) {
      const double x = b[std::size_t((ic - 1) + (col - 1) * 4)];
      EXPECT_TRUE(std::isfinite(x));
      norm += x * x;
    }
    EXPECT_GT(norm, 0.1) << ic;
  }
  EXPECT_TRUE(ill_lines(dir_.lines()).empty());
}

// ---------------------------------------------------------------------------
// Linear-bend reference directions

void expect_vec(const double* v, std::array<double, 3> want, double tol) {
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(v[m], want[std::size_t(m)], tol) << "component " << m + 1;
}

TEST_F(WilsonTest, ReferenceDirectionsWithFixedAxesOption) {
  kwopts.iopt(73) = 1;
  double w1[3], w2[3];
  // Axis along z: (0, 0, 1) is rejected and (1, 0, 0) taken; w1 = w2 x a.
  const Geom cz = {0.5, -0.3, 1.0, 9.0, 9.0, 9.0, 0.5, -0.3, 3.2};
  set_atoms(cz);
  UNITVEC2(cz.data());
  LBENDVEC(1, 2, 3, w1, w2);
  expect_vec(w2, {1.0, 0.0, 0.0}, 0.0);
  expect_vec(w1, {0.0, -1.0, 0.0}, 0.0);
  // Axis along x: (0, 0, 1) serves.
  const Geom cx = {-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0};
  set_atoms(cx);
  UNITVEC2(cx.data());
  LBENDVEC(1, 2, 3, w1, w2);
  expect_vec(w2, {0.0, 0.0, 1.0}, 0.0);
  expect_vec(w1, {0.0, 1.0, 0.0}, 0.0);
}

TEST_F(WilsonTest, ReferenceDirectionsDefaultTrialVectors) {
  double w1[3], w2[3];
  // Axis along x: w2 is (0, 6.2, 5.21) normalised, with the single-precision
  // values of the constants (the double ones differ by about 1e-8).
  const Geom cx = {-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0};
  set_atoms(cx);
  UNITVEC2(cx.data());
  LBENDVEC(1, 2, 3, w1, w2);
  const double y = 6.199999809265137, z = 5.210000038146973, n = std::hypot(y, z);
  expect_vec(w2, {0.0, y / n, z / n}, 1e-15);
  expect_vec(w1, {0.0, z / n, -y / n}, 1e-15);

  // Axis along the first trial vector: the second, (7.19, 6.2, -5.21), is
  // used: w2 lies in the plane of that vector and the axis, perpendicular to
  // the axis, on the side of the trial vector.
  const double t1[3] = {7.190000057220459, 6.199999809265137, 5.210000038146973};
  const double t2[3] = {t1[0], t1[1], -t1[2]};
  const Geom ct = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0 + 0.3 * t1[0], 1.0 + 0.3 * t1[1], 1.0 + 0.3 * t1[2]};
  set_atoms(ct);
  UNITVEC2(ct.data());
  LBENDVEC(1, 2, 3, w1, w2);
  const double a[3] = {distmat.unitx(1, 3), distmat.unity(1, 3), distmat.unitz(1, 3)};
  const auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  EXPECT_NEAR(dot(w2, w2), 1.0, 1e-14);
  EXPECT_NEAR(dot(w2, a), 0.0, 1e-14);
  EXPECT_GT(dot(w2, t2), 0.0);
  // Coplanar with t2 and the axis.
  const double nrm[3] = {t2[1] * a[2] - t2[2] * a[1], t2[2] * a[0] - t2[0] * a[2], t2[0] * a[1] - t2[1] * a[0]};
  EXPECT_NEAR(dot(w2, nrm), 0.0, 1e-13);
  // w1 = w2 x a.
  expect_vec(w1, {w2[1] * a[2] - w2[2] * a[1], w2[2] * a[0] - w2[0] * a[2], w2[0] * a[1] - w2[1] * a[0]}, 1e-15);
}

// ---------------------------------------------------------------------------
// Pair tables, value clamps and ranges

TEST_F(WilsonTest, PairTablesOfCoincidentAndSeparateAtoms) {
  const Geom c = {1.0, 2.0, 3.0, 1.0 + 1e-14, 2.0 + 2e-14, 3.0 - 1e-14, 4.0, -2.0, 3.0};
  set_atoms(c);
  distmat.unitx(1, 1) = 7.0;
  distmat.dist(1, 1) = 7.0;
  UNITVEC2(c.data());
  const double tiny = 9.999999960041972e-13;
  EXPECT_EQ(distmat.dist(1, 2), tiny);
  EXPECT_EQ(distmat.dist2(1, 2), tiny);
  EXPECT_EQ(distmat.dist(2, 1), tiny);
  EXPECT_EQ(distmat.unitx(1, 2), 1.0);
  EXPECT_EQ(distmat.unity(1, 2), c[4] - c[1]);
  EXPECT_EQ(distmat.unitz(1, 2), c[5] - c[2]);
  EXPECT_EQ(distmat.unitx(2, 1), 1.0);
  EXPECT_EQ(distmat.unity(2, 1), c[1] - c[4]);
  // The diagonal: distances zeroed, unit vectors left alone.
  EXPECT_EQ(distmat.dist(1, 1), 0.0);
  EXPECT_EQ(distmat.dist2(1, 1), 0.0);
  EXPECT_EQ(distmat.unitx(1, 1), 7.0);
  // Atoms 1 and 3: 3-4-5 triangle scaled to (3, -4, 0).
  EXPECT_DOUBLE_EQ(distmat.dist(1, 3), 5.0);
  EXPECT_DOUBLE_EQ(distmat.dist2(1, 3), 25.0);
  EXPECT_DOUBLE_EQ(distmat.unitx(1, 3), 0.6);
  EXPECT_DOUBLE_EQ(distmat.unity(1, 3), -0.8);
  EXPECT_EQ(distmat.unitz(1, 3), 0.0);
  EXPECT_DOUBLE_EQ(distmat.unitx(3, 1), -0.6);
}

// A straight triple whose unit-vector dot product passes +1 or -1 by
// rounding (searched over directions), and its bend value.
TEST_F(WilsonTest, BendValueClampedAtZeroAndPi) {
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign > 0 ? "folded (dot > 1)" : "straight (dot < -1)");
    bool found = false;
    for (int t = 1; t <= 2000 && !found; ++t) {
      const double d[3] = {1.0, 0.3 + 0.000731 * t, 0.7 - 0.000417 * t};
      const Geom c = {d[0], d[1], d[2], 0.0, 0.0, 0.0, 3.3 * sign * d[0], 3.3 * sign * d[1], 3.3 * sign * d[2]};
      set_atoms(c);
      UNITVEC2(c.data());
      const double dot = distmat.unitx(2, 1) * distmat.unitx(2, 3) + distmat.unity(2, 1) * distmat.unity(2, 3) +
                         distmat.unitz(2, 1) * distmat.unitz(2, 3);
      if (std::abs(dot) <= 1.0) continue;
      found = true;
      set_list({{2, {1, 2, 3, 0}, "bend"}});
      const double q = values(c)[0];
      EXPECT_EQ(q, sign > 0 ? 0.0 : std::acos(-1.0));
      EXPECT_FALSE(std::isnan(q));
    }
    EXPECT_TRUE(found) << "no direction with a rounded dot product beyond 1";
  }
}

TEST_F(WilsonTest, LinearBendValueRange) {
  // A straight triple gives pi for both halves; a bent one values on both
  // sides of pi, never negative, mirror images at the same distance from pi.
  struct Case {
    double y1, z1;
  };
  for (int kind : {5, 6}) {
    for (Case cs : {Case{0.0, 0.0}, Case{0.4, 0.1}, Case{-0.4, -0.1}, Case{0.05, -0.6}, Case{-0.05, 0.6},
                    Case{1.5, 1.1}, Case{-1.5, -1.1}}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", atom 1 off the line by (" + std::to_string(cs.y1) + ", " +
                   std::to_string(cs.z1) + ")");
      const Geom c = {-2.0, cs.y1, cs.z1, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0};
      const Geom mirror = {-2.0, -cs.y1, -cs.z1, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0};
      set_atoms(c);
      set_list({{kind, {1, 2, 3, 0}, "lb"}});
      const double q = values(c)[0], qm = values(mirror)[0];
      EXPECT_GE(q, 0.0);
      EXPECT_LT(q, 2.0 * kPi);
      if (cs.y1 == 0.0 && cs.z1 == 0.0) {
        EXPECT_NEAR(q, kPi, 1e-15);
      } else {
        // The mirror image has the same axis direction up to the small
        // tilt of i->k, and so almost the same reference directions.
        EXPECT_NEAR(q - kPi, -(qm - kPi), 0.05);
      }
    }
  }
}

TEST_F(WilsonTest, WholeTurnShifts) {
  struct Case {
    int kind;
    double q, qref, want;
  };
  const Case cases[] = {
      {3, 3.5 * kPi, 0.0, -0.5 * kPi},  {2, 3.5 * kPi, 0.0, 3.5 * kPi},
      {3, -4.5 * kPi, 0.0, -0.5 * kPi}, {5, 0.1, 6.0, 0.1 + 2.0 * kPi},
      {6, 6.2, 0.05, 6.2 - 2.0 * kPi},  {3, kPi, 0.0, kPi},  // a difference of exactly pi stays
      {3, -kPi, 0.0, -kPi},             {1, 10.0, 0.0, 10.0},
      {9, -10.0, 0.0, -10.0},
  };
  for (const Case& cs : cases) {
    set_list({{cs.kind, {1, 2, 3, 4}, ""}});
    double q = cs.q;
    const double qref = cs.qref;
    ADJUSTG(&q, &qref);
    EXPECT_NEAR(q, cs.want, 1e-14) << "kind " << cs.kind << ", q " << cs.q;
    if (cs.want == cs.q) {
      EXPECT_EQ(q, cs.q) << "kind " << cs.kind;
    }
  }
  // Position order: position 1 is coordinate 2 (a torsion), position 2 is
  // coordinate 1 (a bend).
  set_list({{2, {1, 2, 3, 0}, ""}, {3, {1, 2, 3, 4}, ""}});
  optcoord.iord(1) = 2;
  optcoord.iord(2) = 1;
  optcoord.iordx(1) = 2;
  optcoord.iordx(2) = 1;
  double q[2] = {3.5 * kPi, 3.5 * kPi};
  const double qref[2] = {0.0, 0.0};
  ADJUSTG(q, qref);
  EXPECT_NEAR(q[0], -0.5 * kPi, 1e-14);
  EXPECT_EQ(q[1], 3.5 * kPi);
}

TEST_F(WilsonTest, CartesianAndStretchValues) {
  const Geom c = random_molecule(17);
  set_atoms(c);
  set_list({{7, {2, 0, 0, 0}, ""}, {8, {2, 0, 0, 0}, ""}, {9, {5, 0, 0, 0}, ""}, {1, {3, 4, 0, 0}, ""}});
  const std::vector<double> q = values(c);
  EXPECT_EQ(q[0], c[3]);
  EXPECT_EQ(q[1], c[4]);
  EXPECT_EQ(q[2], c[14]);
  EXPECT_NEAR(q[3], std::hypot(c[9] - c[6], c[10] - c[7], c[11] - c[8]), 1e-15);
}

TEST_F(WilsonTest, WagValueIsTheOutOfPlaneAngle) {
  // Atom 1 central, atoms 2 and 3 in the xy plane, atom 4 at 30 degrees
  // above it: p = iz(4), q = iz(3), s = iz(2), o = iz(1); the sign follows
  // e(o->q) x e(o->s).
  const double th = kPi / 6.0;
  const Geom c = {0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 1.7, 0.0, 1.5 * std::cos(th), 0.6, 1.5 * std::sin(th)};
  set_atoms(c);
  // e(o->q) x e(o->s) = y x x = -z: the angle is -30 degrees; swapping q
  // and s gives +30.
  set_list({{4, {1, 2, 3, 4}, ""}, {4, {1, 3, 2, 4}, ""}});
  const std::vector<double> q = values(c);
  const double s = 1.5 * std::sin(th) / std::hypot(1.5 * std::cos(th), 0.6, 1.5 * std::sin(th));
  EXPECT_NEAR(q[0], -std::asin(s), 1e-15);
  EXPECT_NEAR(q[1], std::asin(s), 1e-15);
}

// ---------------------------------------------------------------------------
// Trace lines

TEST_F(WilsonTest, HeaderAndRowTraceLines) {
  kwopts.ip(71) = 3;
  kwopts.iopt(73) = 1;
  // Bend 1-2-3 with a right angle at atom 2 (atom 1 at 2 bohr on x, atom 3
  // at 3 bohr on y), then the linear-bend half of 4-2-5 on the x axis with
  // w1 = z x x = y.
  const Geom c = {2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, -2.0, 0.0, 0.0, 2.5, 0.0, 0.0};
  set_atoms(c);
  set_list({{2, {1, 2, 3, 0}, ""}, {5, {4, 2, 5, 0}, ""}});
  std::vector<double> b(30, 0.0);
  UNITVEC2(c.data());
  WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, 2, b.data(), 2, 15);
  const std::vector<std::string> want = {
      " (wilson) nizd  3600  nopt     2",
      " coord  type atom1 atom2 atom3 atom4",
      "     1     2     1     2     3     0",
      "     2     5     4     2     5     0",
      "",
      "bond vec (atoms  2, 1) :    1.0000000   0.0000000   0.0000000",
      "bond vec (atoms  2, 3) :    0.0000000   1.0000000   0.0000000",
      "bmat (coord  1, atom  1) :    0.0000000  -0.5000000   0.0000000",
      "bmat (coord  1, atom  2) :    0.3333333   0.5000000   0.0000000",
      "bmat (coord  1, atom  3) :   -0.3333333   0.0000000   0.0000000",
      "rot vec (coord  2) :    0.0000000   1.0000000   0.0000000",
      "bond vec (atoms  2, 4) :   -1.0000000   0.0000000   0.0000000",
      "bond vec (atoms  2, 5) :    1.0000000   0.0000000   0.0000000",
      "bmat (coord  2, atom  4) :    0.0000000   0.0000000   0.5000000",
      "bmat (coord  2, atom  2) :    0.0000000   0.0000000  -0.9000000",
      "bmat (coord  2, atom  5) :    0.0000000   0.0000000   0.4000000",
  };
  std::vector<std::string> got = dir_.lines();
  // Negative zeros print as "-0.0000000"; compare their magnitude.
  for (std::string& l : got)
    for (std::size_t p; (p = l.find("  -0.0000000")) != std::string::npos;) l.replace(p, 12, "   0.0000000");
  EXPECT_EQ(got, want);
}

TEST_F(WilsonTest, HeaderOnlyAtLevelTwoAndLinearBendValueTrace) {
  kwopts.ip(71) = 2;
  const Geom c = {-2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0};
  set_atoms(c);
  set_list({{6, {1, 2, 3, 0}, ""}, {1, {1, 2, 0, 0}, ""}});
  bmatrix(c);
  const std::vector<std::string> got = dir_.lines();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], " (wilson) nizd  3600  nopt     2");
  values(c);
  const std::vector<std::string> more = dir_.lines();
  // A blank line, then six lines of the kind-6 half.
  ASSERT_EQ(more.size(), 4u + 7u);
  EXPECT_EQ(more[4], "");
  EXPECT_EQ(more[5].rfind(" rot vec 2", 0), 0u) << more[5];
  EXPECT_EQ(more[6].rfind(" ethx", 0), 0u) << more[6];
  EXPECT_EQ(more[7].rfind(" ethy", 0), 0u) << more[7];
  // At level 1 nothing is written.
  kwopts.ip(71) = 1;
  bmatrix(c);
  values(c);
  EXPECT_EQ(dir_.lines().size(), more.size());
}

}  // namespace

namespace {

TEST_F(WilsonTest, UndefinedRowsWriteNothingAndTheSecondLinearBendRow) {
  // Atoms 1-2-3 straight along x, 2 bohr and 2.5 bohr from the vertex.
  const Geom c = {-2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0, 2.5, 1.0, 0.0};
  set_atoms(c);
  UNITVEC2(c.data());
  std::vector<double> b(3 * 12, 5.0);
  int ierr = 0;
  BEND(2, 1, 2, 3, b.data(), 3, ierr);
  EXPECT_EQ(ierr, 1);
  ierr = 0;
  TORSION(2, 1, 2, 3, 4, b.data(), 3, ierr);
  EXPECT_EQ(ierr, 1);
  for (double x : b) EXPECT_EQ(x, 5.0);

  // BEND2: w = (0, 6.2, 5.21) normalised (single-precision constants) for
  // the axis x; kind 5 takes w, kind 6 a x w = (0, -5.21, 6.2) normalised;
  // g_1 = -v / 2, g_3 = -v / 2.5, g_2 = -(g_1 + g_3).
  const double y = 6.199999809265137, z = 5.210000038146973, n = std::hypot(y, z);
  for (int kind : {5, 6}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    std::fill(b.begin(), b.end(), 0.0);
    ierr = 1;
    BEND2(1, 1, 2, 3, b.data(), 3, kind, ierr);
    EXPECT_EQ(ierr, 0);
    const double v[3] = {0.0, kind == 5 ? y / n : -z / n, kind == 5 ? z / n : y / n};
    for (int m = 0; m < 3; ++m) {
      EXPECT_NEAR(b[std::size_t(3 * m)], -v[m] / 2.0, 1e-15);
      EXPECT_NEAR(b[std::size_t(3 * (3 + m))], v[m] * 0.9, 1e-15);
      EXPECT_NEAR(b[std::size_t(3 * (6 + m))], -v[m] / 2.5, 1e-15);
      EXPECT_EQ(b[std::size_t(3 * (9 + m))], 0.0);
    }
  }
}

}  // namespace
