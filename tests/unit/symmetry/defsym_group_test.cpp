// Group structure of the point group (multiplication table, inverses, atom
// and atom-pair orbits, site subgroups and cosets, operation order, Abelian
// subgroup, cubic axes, local frames) and the shell rotations, checked
// against group-theory facts and closed forms on the point-group library's
// results for reference molecules and on small groups set up by hand.
#include "main/symmetry/defsym_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/refmolecules.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"
#include "tests/unit/symmetry/symmetry_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat3 = std::array<double, 9>;  // column-major
using Vec3 = std::array<double, 3>;

using symmetry_testing::reset_symmetry_blocks;
using symmetry_testing::zero;

std::string pad8(const std::string& s) { return s + std::string(8 - s.size(), ' '); }

// ---- Matrices --------------------------------------------------------------

Mat3 identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[3 * j + i] += a[3 * k + i] * b[3 * j + k];
  return c;
}

Vec3 unit(Vec3 v) {
  const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / r, v[1] / r, v[2] / r};
}

// Rotation by angle a about the unit axis u (right-hand rule), Rodrigues.
Mat3 rotation(const Vec3& u, double a) {
  const double c = std::cos(a), s = std::sin(a);
  Mat3 m{};
  const double x[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * j + i] = (i == j ? c : 0.0) + s * x[i][j] + (1 - c) * u[i] * u[j];
  // Entries within rounding of an integer made exact (C2 about z is
  // diag(-1, -1, 1) to the last bit).
  for (double& v : m)
    if (std::abs(v - std::round(v)) < 1e-15) v = std::round(v);
  return m;
}

// Reflection through the plane with unit normal n.
Mat3 reflection(const Vec3& n) {
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * j + i] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
  return m;
}

double det3(const double* r) {
  return r[0] * (r[4] * r[8] - r[7] * r[5]) - r[3] * (r[1] * r[8] - r[7] * r[2]) + r[6] * (r[1] * r[5] - r[4] * r[2]);
}

// Largest |a - b| over an n x n block of two column-major matrices with
// leading dimensions la and lb.
double maxdiff(int n, const double* a, int la, const double* b, int lb) {
  double d = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) d = std::max(d, std::abs(a[i + la * j] - b[i + lb * j]));
  return d;
}

std::vector<double> eye(int n, double s = 1.0) {
  std::vector<double> m(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i * n + i)] = s;
  return m;
}

std::vector<double> matmul(int n, const double* a, int la, const double* b, int lb) {
  std::vector<double> c(static_cast<std::size_t>(n * n), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i + n * j)] += a[i + la * k] * b[k + lb * j];
  return c;
}

double trace(int n, const double* a, int la) {
  double t = 0.0;
  for (int i = 0; i < n; ++i) t += a[i + la * i];
  return t;
}

// Character of a rotation (det +1) or rotation-reflection (det -1) whose
// angle t follows from the trace, on the homogeneous polynomials of degree
// n: the sum over a + b + c = n of cos((a - b) t), times (-1)^c when
// improper (c counts the powers of the coordinate along the axis).
double character(const double* r, int n) {
  const double s = det3(r) > 0 ? 1.0 : -1.0;
  const double tr = trace(3, r, 3);
  const double ct = std::clamp(s > 0 ? (tr - 1) / 2 : (tr + 1) / 2, -1.0, 1.0);
  const double t = std::acos(ct);
  double chi = 0.0;
  for (int a = 0; a <= n; ++a)
    for (int b = 0; a + b <= n; ++b) chi += std::cos((a - b) * t) * ((n - a - b) % 2 == 0 ? 1.0 : s);
  return chi;
}

// ---- Blocks ----------------------------------------------------------------

// The shell store with the given transforms of types 3..5 (shell-to-AO T and
// AO-to-shell U, nc x nc column-major), placed as the spherical-harmonic
// set-up places them.
void store_shell_matrices(int l, const std::vector<double>& t, const std::vector<double>& u) {
  const int n = shtab.ncart(l);
  std::vector<double> a(45 * 45, 0.0), b(45 * 45, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      a[static_cast<std::size_t>(i + 45 * j)] = t[static_cast<std::size_t>(i + n * j)];
      b[static_cast<std::size_t>(i + 45 * j)] = u[static_cast<std::size_t>(i + n * j)];
    }
  MATZLM("putshao", l, a.data());
  MATZLM("putaosh", l, b.data());
}

void reset_blocks() {
  reset_symmetry_blocks();
  for (int l = 3; l <= 5; ++l) store_shell_matrices(l, eye(shtab.ncart(l)), eye(shtab.ncart(l)));
}

// ---- Small groups set up by hand -------------------------------------------

struct Op {
  std::string name;
  Mat3 m;
  int ord, pow, sgn;
  Vec3 axis;
};

const Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

Op op_e() { return {"E", identity3(), 1, 1, 1, kZ}; }
Op op_c(int n, int k, const Vec3& u) {
  std::string name(1, 'C');
  name.append(std::to_string(n));
  if (k != 1) name.append(1, '^').append(std::to_string(k));
  return {name, rotation(u, 2 * M_PI * k / n), n, k, 1, u};
}
Op op_sigma(const Vec3& n) { return {"sigma", reflection(n), 1, 1, -1, n}; }

void set_ops(const std::vector<Op>& ops, const char* group) {
  symnam.grpnam = group;
  symcnt.nsymop = static_cast<int>(ops.size());
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    const Op& o = ops[static_cast<std::size_t>(k - 1)];
    symnam.opnam(k) = o.name;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) symmap.rotop(i, j, k) = o.m[static_cast<std::size_t>(3 * (j - 1) + i - 1)];
    symcnt.iopord(k) = o.ord;
    symcnt.ioppow(k) = o.pow;
    symcnt.iopsgn(k) = o.sgn;
    for (int c = 1; c <= 3; ++c) symrot.opaxis(c, k) = o.axis[static_cast<std::size_t>(c - 1)];
  }
}

// Atom i of element z at (x, y, z0), all four flags set (or none).
void put_atom(int i, int z, double x, double y, double z0, const char* label, int flags = 1) {
  molsize.natom = std::max(molsize.natom, i);
  atomtab.iatno(i) = z;
  atomtab.xyz(i, 1) = x;
  atomtab.xyz(i, 2) = y;
  atomtab.xyz(i, 3) = z0;
  atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = flags;
  atlabel.atlab(i) = label;
}

std::vector<Op> c2v_ops() { return {op_e(), op_c(2, 1, kZ), op_sigma(kY), op_sigma(kX)}; }

// Water in the xz plane with exact coordinates; operations in the library's
// order; the atom map.
void hand_water() {
  put_atom(1, 8, 0, 0, 0.25, "O");
  put_atom(2, 1, 1.5, 0, -1.0, "H1");
  put_atom(3, 1, -1.5, 0, -1.0, "H2");
  set_ops(c2v_ops(), "C2v");
  symflag.isymm = 8;
  GETIOPMAP();
}

class GroupTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_blocks();
  }
};

// ---- The library's results -------------------------------------------------

const std::map<std::string, int> kAtomicNumber = {{"H", 1},  {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},
                                                  {"F", 9},  {"P", 15},  {"S", 16},  {"Cl", 17}, {"Fe", 26},
                                                  {"Co", 27}, {"Cr", 24}, {"Si", 14}, {"Pt", 78}, {"Xe", 54},
                                                  {"W", 74},  {"U", 92},   {"Ru", 44}};

// Runs the point-group library on a reference molecule and reads its result
// back (RDSYM), as one pass of the symmetry driver does.
void run_library(JobDir& dir, const std::string& name) {
  salc_testing::start_exchange(dir);
  reset_blocks();
  symflag.isymm = 8;
  const RefMolecule& m = reference_molecule(name);
  int i = 0;
  for (const RefCentre& c : m.centres) {
    ++i;
    const int z = kAtomicNumber.at(c.element);
    salc_testing::add_atom(i, z, c.x[0], c.x[1], c.x[2]);
    atprop.atmass(i) = 2.0 * z;
  }
  salc_testing::run_library();
  ASSERT_EQ(symcnt.nsymop, m.nops) << name;
}

int find_op(const char* name) {
  for (int k = 1; k <= symcnt.nsymop; ++k)
    if (symnam.opnam(k) == name) return k;
  return 0;
}

const double* axis_of(int k) { return symrot.opaxis.at(1, k); }
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---- SETSYM0 on reference molecules: the group-theory facts ----------------

struct GroupCase {
  const char* molecule;
  const char* abelian;  // the largest subgroup of D2h type
  int nabel;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.molecule; }

class ReferenceGroup : public GroupTest, public ::testing::WithParamInterface<GroupCase> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    run_library(dir_, GetParam().molecule);
    SETSYM0();
  }
  int nsymop() const { return symcnt.nsymop; }
};

TEST_P(ReferenceGroup, MultiplicationTableIsAGroupTable) {
  const int n = nsymop();
  for (int i = 1; i <= n; ++i) {
    std::set<int> row, col;
    for (int j = 1; j <= n; ++j) {
      ASSERT_GE(symrun.multab(i, j), 1);
      ASSERT_LE(symrun.multab(i, j), n);
      row.insert(symrun.multab(i, j));
      col.insert(symrun.multab(j, i));
    }
    EXPECT_EQ(static_cast<int>(row.size()), n) << "row " << i;
    EXPECT_EQ(static_cast<int>(col.size()), n) << "column " << i;
    EXPECT_EQ(symrun.multab(1, i), i);
    EXPECT_EQ(symrun.multab(i, 1), i);
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; k += (n > 24 ? 7 : 1))
        ASSERT_EQ(symrun.multab(symrun.multab(i, j), k), symrun.multab(i, symrun.multab(j, k))) << i << j << k;
  // The entry is the product of the matrices.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      Mat3 a, b;
      std::copy_n(symmap.rotop.at(1, 1, i), 9, a.begin());
      std::copy_n(symmap.rotop.at(1, 1, j), 9, b.begin());
      const Mat3 p = mul(a, b);
      EXPECT_LT(maxdiff(3, p.data(), 3, symmap.rotop.at(1, 1, symrun.multab(i, j)), 3), 1e-8) << i << " " << j;
    }
}

TEST_P(ReferenceGroup, InversesFollowTheTable) {
  for (int i = 1; i <= nsymop(); ++i) {
    const int j = symatm.iopinv(i);
    ASSERT_GE(j, 1);
    EXPECT_EQ(symrun.multab(i, j), 1) << i;
    EXPECT_EQ(symrun.multab(j, i), 1) << i;
  }
}

TEST_P(ReferenceGroup, AtomOrbitsAndRepresentatives) {
  const int natom = molsize.natom;
  int total = 0;
  for (int a = 1; a <= natom; ++a) {
    std::set<int> orbit;
    for (int k = 1; k <= nsymop(); ++k) orbit.insert(symmap.iopmap(a, k));
    // The representative: the orbit's atom nearest the reference point.
    int rep = 0;
    double best = 1e300;
    for (int b : orbit) {
      double d = 0;
      for (int c = 1; c <= 3; ++c) d += std::pow(atomtab.xyz(b, c) - kw171.rndsym(c), 2);
      if (d < best) {
        best = d;
        rep = b;
      }
    }
    if (rep == a) {
      EXPECT_EQ(symatm.iatsym(a), static_cast<int>(orbit.size())) << "atom " << a;
      total += symatm.iatsym(a);
    } else {
      EXPECT_EQ(symatm.iatsym(a), -rep) << "atom " << a;
    }
    // Orbit-stabilizer: the site group's order times the orbit's size.
    const int s = symgrp.isgat(a);
    ASSERT_GE(s, 1);
    ASSERT_LE(s, symgrp.nsu);
    EXPECT_EQ(symgrp.nop(s) * static_cast<int>(orbit.size()), nsymop()) << "atom " << a;
    for (int m = 1; m <= symgrp.nop(s); ++m) EXPECT_EQ(symmap.iopmap(a, symgrp.isubgr(m, s)), a);
  }
  EXPECT_EQ(total, natom);
}

TEST_P(ReferenceGroup, PairOrbitsCountedByBurnside) {
  const int natom = molsize.natom, n = nsymop();
  // Burnside: the number of orbits of unordered pairs is the average number
  // of pairs an operation fixes.
  long fixed = 0;
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= natom; ++i)
      for (int j = 1; j <= i; ++j) {
        const int a = symmap.iopmap(i, k), b = symmap.iopmap(j, k);
        if ((a == i && b == j) || (a == j && b == i)) ++fixed;
      }
  ASSERT_EQ(fixed % n, 0);
  int canonical = 0;
  auto packed = [](int a, int b) { return std::max(a, b) * (std::max(a, b) - 1) / 2 + std::min(a, b); };
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j) {
      const int e = symatm.isympr(i, j);
      if (j <= i && e > 0) {
        ++canonical;
        EXPECT_EQ(e, packed(i, j));
      }
      if (j > i) {
        EXPECT_LT(e, 0) << i << " " << j;
      }
      // The pair operation carries the pair onto its canonical pair, the
      // sign telling whether the images come out in order.
      const int o = std::abs(symatm.iopspr(i, j));
      ASSERT_GE(o, 1);
      const int a = symmap.iopmap(i, o), b = symmap.iopmap(j, o);
      EXPECT_EQ(packed(a, b), std::abs(e)) << i << " " << j;
      if (e < 0) {
        EXPECT_EQ(symatm.iopspr(i, j) > 0, a >= b) << i << " " << j;
      }
    }
  EXPECT_EQ(canonical, fixed / n);
}

TEST_P(ReferenceGroup, SubgroupsAndTheirCosets) {
  const int n = nsymop();
  ASSERT_GE(symgrp.nsu, 2);
  EXPECT_EQ(symgrp.nop(1), 1);
  EXPECT_EQ(symgrp.isubgr(1, 1), 1);
  EXPECT_EQ(symgrp.nop(2), n);
  for (int s = 1; s <= symgrp.nsu; ++s) {
    std::set<int> h;
    for (int m = 1; m <= symgrp.nop(s); ++m) h.insert(symgrp.isubgr(m, s));
    ASSERT_EQ(static_cast<int>(h.size()), symgrp.nop(s));
    for (int a : h)
      for (int b : h) EXPECT_TRUE(h.count(symrun.multab(a, b))) << "subgroup " << s;
    EXPECT_EQ(symgrp.nop(s) * symgrp.ncomsu(s), n) << "subgroup " << s;
    std::vector<int> hit(static_cast<std::size_t>(n) + 1, 0);
    for (int c = 1; c <= symgrp.ncomsu(s); ++c)
      for (int x : h) ++hit[static_cast<std::size_t>(symrun.multab(x, symgrp.icomsu(c, s)))];
    EXPECT_EQ(std::count(hit.begin() + 1, hit.end(), 1), n) << "subgroup " << s;
  }
  // The site group of an atom pair fixes both atoms.
  for (int i = 1; i <= molsize.natom; ++i)
    for (int j = 1; j <= molsize.natom; ++j) {
      const int s = symgrp.isgpr(i, j);
      EXPECT_EQ(s, symgrp.isgpr(j, i));
      int fix = 0;
      for (int k = 1; k <= n; ++k) fix += symmap.iopmap(i, k) == i && symmap.iopmap(j, k) == j;
      EXPECT_EQ(symgrp.nop(s), fix) << i << " " << j;
    }
}

TEST_P(ReferenceGroup, AbelianSubgroupAndItsCosets) {
  const GroupCase& c = GetParam();
  const int n = nsymop();
  EXPECT_EQ(symrun.abenam.view(), pad8(c.abelian));
  ASSERT_EQ(symgrp.nabel, c.nabel);
  std::set<int> h;
  for (int m = 1; m <= symgrp.nabel; ++m) h.insert(symgrp.iabel(m));
  ASSERT_EQ(static_cast<int>(h.size()), c.nabel);
  EXPECT_EQ(symgrp.iabel(1), 1);
  // Closed, commutative, every element its own inverse.
  for (int a : h) {
    EXPECT_EQ(symrun.multab(a, a), 1) << a;
    for (int b : h) {
      EXPECT_TRUE(h.count(symrun.multab(a, b)));
      EXPECT_EQ(symrun.multab(a, b), symrun.multab(b, a));
    }
  }
  EXPECT_EQ(symgrp.nabcmp * symgrp.nabel, n);
  std::vector<int> hit(static_cast<std::size_t>(n) + 1, 0);
  for (int r = 1; r <= symgrp.nabcmp; ++r)
    for (int x : h) ++hit[static_cast<std::size_t>(symrun.multab(x, symgrp.iabcmp(r)))];
  EXPECT_EQ(std::count(hit.begin() + 1, hit.end(), 1), n);
  EXPECT_EQ(symgrp.iabcmp(1), 1);
}

TEST_P(ReferenceGroup, OperationsOrderedByKind) {
  const int n = nsymop();
  std::set<int> seen;
  for (int m = 1; m <= n; ++m) seen.insert(symgrp.iordsym(m));
  EXPECT_EQ(static_cast<int>(seen.size()), n);
  for (int m = 1; m < n; ++m)
    EXPECT_GE(symgrp.kopsym(symgrp.iordsym(m)), symgrp.kopsym(symgrp.iordsym(m + 1))) << m;
  for (int k = 1; k <= n; ++k) {
    const int key = symgrp.kopsym(k);
    const int expect = 10000 * symcnt.iopord(k) + 100 * symcnt.ioppow(k) + symcnt.iopsgn(k);
    EXPECT_EQ(key, expect == 10101 ? 1 : expect == 20099 ? 2 : expect) << k;
  }
  EXPECT_EQ(symgrp.iordsym(n), 1);  // the identity last
  const int inv = find_op("i");
  if (inv) {
    EXPECT_EQ(symgrp.iordsym(n - 1), inv);
  }
  // Mirror planes just before them.
  const int nsig = static_cast<int>(std::count_if(symnam.opnam.begin(), symnam.opnam.begin() + n,
                                                  [](const FixedStr<8>& s) { return s == "sigma"; }));
  for (int m = n - (inv ? 1 : 0) - nsig; m < n - (inv ? 1 : 0); ++m)
    EXPECT_EQ(symnam.opnam(symgrp.iordsym(m)).view(), pad8("sigma")) << m;
}

TEST_P(ReferenceGroup, CubicAxes) {
  const char g = symnam.grpnam(1);
  EXPECT_EQ(symgrp.icubic, g == 'T' || g == 'O' ? 1 : 0);
  if (symgrp.icubic != 1) return;
  for (int a = 1; a <= 3; ++a) {
    for (int b = 1; b <= 3; ++b) {
      double d = 0;
      for (int c = 1; c <= 3; ++c) d += symgrp.cubax(c, a) * symgrp.cubax(c, b);
      EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-12) << a << " " << b;
    }
    // Each column is the axis of a twofold rotation of the group.
    bool found = false;
    for (int k = 1; k <= nsymop(); ++k)
      if (symnam.opnam(k) == "C2" && std::abs(std::abs(dot(axis_of(k), symgrp.cubax.at(1, a))) - 1) < 1e-12)
        found = true;
    EXPECT_TRUE(found) << a;
  }
}

TEST_P(ReferenceGroup, ShellRotationTracesAreCharacters) {
  for (int k = 1; k <= nsymop(); ++k) {
    const double* r = symmap.rotop.at(1, 1, k);
    SCOPED_TRACE(std::string(symnam.opnam(k).trimmed()) + " (" + std::to_string(k) + ")");
    EXPECT_NEAR(trace(6, symatm.rotdao.at(1, 1, k), 6), character(r, 2), 1e-10);
    EXPECT_NEAR(trace(10, symrot.rotfao.at(1, 1, k), 10), character(r, 3), 1e-10);
    EXPECT_NEAR(trace(15, symrot.rotgao.at(1, 1, k), 15), character(r, 4), 1e-10);
    // With the identity shell transforms the shell matrices are the
    // Cartesian ones.
    EXPECT_EQ(maxdiff(6, symrot.rotdsh.at(1, 1, k), 6, symatm.rotdao.at(1, 1, k), 6), 0.0);
    EXPECT_EQ(maxdiff(10, symrot.rotfsh.at(1, 1, k), 10, symrot.rotfao.at(1, 1, k), 10), 0.0);
    EXPECT_EQ(maxdiff(15, symrot.rotgsh.at(1, 1, k), 15, symrot.rotgao.at(1, 1, k), 15), 0.0);
  }
}

TEST_P(ReferenceGroup, ShellRotationsRepresentTheGroup) {
  const int n = nsymop();
  const int step = n > 24 ? 5 : 1;
  for (int i = 1; i <= n; i += step)
    for (int j = 1; j <= n; j += step) {
      const int k = symrun.multab(i, j);
      const auto d = matmul(6, symatm.rotdao.at(1, 1, i), 6, symatm.rotdao.at(1, 1, j), 6);
      EXPECT_LT(maxdiff(6, d.data(), 6, symatm.rotdao.at(1, 1, k), 6), 1e-10) << i << " " << j;
      const auto f = matmul(10, symrot.rotfao.at(1, 1, i), 10, symrot.rotfao.at(1, 1, j), 10);
      EXPECT_LT(maxdiff(10, f.data(), 10, symrot.rotfao.at(1, 1, k), 10), 1e-10) << i << " " << j;
      const auto g = matmul(15, symrot.rotgao.at(1, 1, i), 15, symrot.rotgao.at(1, 1, j), 15);
      EXPECT_LT(maxdiff(15, g.data(), 15, symrot.rotgao.at(1, 1, k), 15), 1e-10) << i << " " << j;
    }
}

// The icosahedral groups keep three perpendicular twofold axes (D2, D2h),
// though the first axis perpendicular to a twofold one in their operation
// list is a fivefold axis.
INSTANTIATE_TEST_SUITE_P(
    Molecules, ReferenceGroup,
    ::testing::Values(GroupCase{"water", "C2v", 4}, GroupCase{"ammonia", "Cs", 2}, GroupCase{"benzene", "D2h", 8},
                      GroupCase{"methane", "D2", 4}, GroupCase{"hypochlorous_acid", "Cs", 2},
                      GroupCase{"hydrogen_peroxide", "C2", 2}, GroupCase{"centrosymmetric_dihaloethane", "Ci", 2},
                      GroupCase{"trans_difluorodiazene", "C2h", 4}, GroupCase{"ethylene", "D2h", 8},
                      GroupCase{"xenon_oxytetrafluoride", "C2v", 4}, GroupCase{"boron_trifluoride", "C2v", 4},
                      GroupCase{"boric_acid", "Cs", 2}, GroupCase{"staggered_ethane", "C2h", 4},
                      GroupCase{"eclipsed_ferrocene", "C2v", 4}, GroupCase{"staggered_ferrocene", "C2h", 4},
                      GroupCase{"tetrakis_s4", "C2", 2}, GroupCase{"hexakis_s6", "Ci", 2},
                      GroupCase{"propeller_c7", "C1", 1}, GroupCase{"chiral_tetrahedral_t", "D2", 4},
                      GroupCase{"hexanitrocobaltate", "D2h", 8}, GroupCase{"chiral_octahedral_o", "D2", 4},
                      GroupCase{"sulfur_hexafluoride", "D2h", 8}, GroupCase{"chiral_icosahedral_i", "D2", 4},
                      GroupCase{"buckminsterfullerene", "D2h", 8}),
    [](const auto& info) { return std::string(info.param.molecule); });

// ---- SETSYM0 on reference molecules: the named cases -----------------------

std::vector<std::string> names_of(int n, const FArray<std::int32_t, plimit::nopmx>& list) {
  std::vector<std::string> v;
  for (int m = 1; m <= n; ++m) v.emplace_back(symnam.opnam(list(m)).trimmed());
  return v;
}

TEST_F(GroupTest, WaterIsItsOwnAbelianSubgroup) {
  run_library(dir_, "water");
  SETSYM0();
  EXPECT_EQ(names_of(symgrp.nabel, symgrp.iabel), (std::vector<std::string>{"E", "C2", "sigma", "sigma"}));
  EXPECT_EQ(symgrp.nabcmp, 1);
  EXPECT_EQ(symgrp.iabcmp(1), 1);
  EXPECT_EQ(symrun.abenam.view(), pad8("C2v"));
}

TEST_F(GroupTest, AmmoniaKeepsOneMirrorPlane) {
  run_library(dir_, "ammonia");
  SETSYM0();
  EXPECT_EQ(names_of(symgrp.nabel, symgrp.iabel), (std::vector<std::string>{"E", "sigma"}));
  EXPECT_EQ(symrun.abenam.view(), pad8("Cs"));
  // Three cosets: E and the two threefold rotations represent them.
  EXPECT_EQ(names_of(symgrp.nabcmp, symgrp.iabcmp), (std::vector<std::string>{"E", "C3", "C3^2"}));
}

TEST_F(GroupTest, BenzeneKeepsThreePerpendicularAxes) {
  run_library(dir_, "benzene");
  SETSYM0();
  ASSERT_EQ(symgrp.nabel, 8);
  EXPECT_EQ(symrun.abenam.view(), pad8("D2h"));
  EXPECT_EQ(symgrp.nabcmp, 3);
  std::vector<int> c2, sig;
  int inv = 0;
  for (int m = 1; m <= 8; ++m) {
    const int k = symgrp.iabel(m);
    if (symnam.opnam(k) == "C2") c2.push_back(k);
    if (symnam.opnam(k) == "sigma") sig.push_back(k);
    if (symnam.opnam(k) == "i") ++inv;
  }
  EXPECT_EQ(inv, 1);
  ASSERT_EQ(c2.size(), 3u);
  ASSERT_EQ(sig.size(), 3u);
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = a + 1; b < 3; ++b) EXPECT_NEAR(dot(axis_of(c2[a]), axis_of(c2[b])), 0.0, 1e-12);
    // Each plane is perpendicular to one of the twofold axes.
    EXPECT_NEAR(std::abs(dot(axis_of(sig[a]), axis_of(c2[a]))), 1.0, 1e-12);
  }
  // The sixfold axis is one of them.
  EXPECT_NEAR(std::abs(dot(axis_of(c2[0]), axis_of(find_op("C6")))), 1.0, 1e-12);
}

TEST_F(GroupTest, MethaneTakesTheThreeTwofoldAxes) {
  run_library(dir_, "methane");
  SETSYM0();
  EXPECT_EQ(names_of(symgrp.nabel, symgrp.iabel), (std::vector<std::string>{"E", "C2", "C2", "C2"}));
  EXPECT_EQ(symrun.abenam.view(), pad8("D2"));
  EXPECT_EQ(symgrp.nabcmp, 6);
  EXPECT_EQ(symgrp.icubic, 1);
  for (int a = 1; a <= 3; ++a)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(symgrp.cubax(c, a), symrot.opaxis(c, symgrp.iabel(a + 1))) << a;
}

TEST_F(GroupTest, SiteGroupsOfWater) {
  run_library(dir_, "water");
  SETSYM0();
  // O lies on both planes: its site group is the whole group. Both H atoms
  // lie on the molecular plane only and share that site group.
  EXPECT_EQ(symgrp.isgat(1), 2);
  const int s = symgrp.isgat(2);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(symgrp.isgat(3), s);
  ASSERT_EQ(symgrp.nop(s), 2);
  EXPECT_EQ(symgrp.isubgr(1, s), 1);
  const int plane = symgrp.isubgr(2, s);
  EXPECT_EQ(symnam.opnam(plane).view(), pad8("sigma"));
  for (int a = 1; a <= 3; ++a) {
    double d = 0;
    for (int c = 1; c <= 3; ++c) d += atomtab.xyz(a, c) * symrot.opaxis(c, plane);
    EXPECT_NEAR(d, 0.0, 1e-12) << a;
  }
  // Every pair lies on that plane too.
  EXPECT_EQ(symgrp.nsu, 3);
  EXPECT_EQ(symgrp.isgpr(1, 2), s);
  EXPECT_EQ(symgrp.isgpr(3, 2), s);
  EXPECT_EQ(symgrp.isgpr(1, 1), 2);
  EXPECT_EQ(symgrp.ncomsu(1), 4);
  EXPECT_EQ(symgrp.ncomsu(2), 1);
  EXPECT_EQ(symgrp.ncomsu(3), 2);
}

TEST_F(GroupTest, InversionRotatesDShellsTrivially) {
  run_library(dir_, "benzene");
  SETSYM0();
  const int k = find_op("i");
  ASSERT_GT(k, 0);
  EXPECT_LT(maxdiff(6, symatm.rotdao.at(1, 1, k), 6, eye(6).data(), 6), 1e-14);
  EXPECT_LT(maxdiff(10, symrot.rotfao.at(1, 1, k), 10, eye(10, -1.0).data(), 10), 1e-14);
  EXPECT_LT(maxdiff(15, symrot.rotgao.at(1, 1, k), 15, eye(15).data(), 15), 1e-14);
}

TEST_F(GroupTest, IdentityOfAMirrorGroupGivesUnitMatrices) {
  run_library(dir_, "hypochlorous_acid");
  // Shell transforms that are not the identity: the shell matrices of the
  // identity stay the Cartesian identities only before the transformation.
  for (int l = 3; l <= 5; ++l) store_shell_matrices(l, eye(shtab.ncart(l), 2.0), eye(shtab.ncart(l), 3.0));
  SETSYM0();
  ASSERT_EQ(symcnt.nsymop, 2);
  EXPECT_EQ(maxdiff(6, symatm.rotdao.at(1, 1, 1), 6, eye(6).data(), 6), 0.0);
  EXPECT_EQ(maxdiff(10, symrot.rotfao.at(1, 1, 1), 10, eye(10).data(), 10), 0.0);
  EXPECT_EQ(maxdiff(15, symrot.rotgao.at(1, 1, 1), 15, eye(15).data(), 15), 0.0);
  EXPECT_EQ(maxdiff(6, symrot.rotdsh.at(1, 1, 1), 6, eye(6, 6.0).data(), 6), 0.0);
  EXPECT_EQ(maxdiff(15, symrot.rotgsh.at(1, 1, 1), 15, eye(15, 6.0).data(), 15), 0.0);
}

// An orthogonal shell-to-AO transform T that is not symmetric (a signed
// cyclic shift) with its AO-to-shell partner U = T^-T = T: the shell
// matrices T^T A T represent the group and keep the characters.
std::vector<double> signed_shift(int n) {
  std::vector<double> t(static_cast<std::size_t>(n * n), 0.0);
  for (int j = 0; j < n; ++j) t[static_cast<std::size_t>((j + 1) % n + n * j)] = j % 3 == 0 ? -1.0 : 1.0;
  return t;
}

TEST_F(GroupTest, ShellMatricesThroughTheStoredTransforms) {
  run_library(dir_, "ammonia");
  for (int l = 3; l <= 5; ++l) store_shell_matrices(l, signed_shift(shtab.ncart(l)), signed_shift(shtab.ncart(l)));
  SETSYM0();
  const int n = symcnt.nsymop;
  struct Shell {
    int nf;
    const double *ao, *sh;
    std::size_t stride;
  };
  const Shell shells[] = {{6, symatm.rotdao.data(), symrot.rotdsh.data(), 36},
                          {10, symrot.rotfao.data(), symrot.rotfsh.data(), 100},
                          {15, symrot.rotgao.data(), symrot.rotgsh.data(), 225}};
  for (const Shell& s : shells) {
    SCOPED_TRACE(s.nf);
    const std::vector<double> t = signed_shift(s.nf);
    for (int i = 1; i <= n; ++i) {
      const double* a = s.ao + s.stride * (i - 1);
      const double* h = s.sh + s.stride * (i - 1);
      EXPECT_NEAR(trace(s.nf, h, s.nf), trace(s.nf, a, s.nf), 1e-12);
      // T h T^T gives the Cartesian matrix back.
      std::vector<double> tt(t.size());
      for (int p = 0; p < s.nf; ++p)
        for (int q = 0; q < s.nf; ++q) tt[static_cast<std::size_t>(p + s.nf * q)] = t[static_cast<std::size_t>(q + s.nf * p)];
      const auto th = matmul(s.nf, t.data(), s.nf, h, s.nf);
      const auto back = matmul(s.nf, th.data(), s.nf, tt.data(), s.nf);
      EXPECT_LT(maxdiff(s.nf, back.data(), s.nf, a, s.nf), 1e-12) << i;
      for (int j = 1; j <= n; ++j) {
        const auto p = matmul(s.nf, h, s.nf, s.sh + s.stride * (j - 1), s.nf);
        EXPECT_LT(maxdiff(s.nf, p.data(), s.nf, s.sh + s.stride * (symrun.multab(i, j) - 1), s.nf), 1e-12);
      }
    }
    // The transform changed the matrices of the rotations.
    EXPECT_GT(maxdiff(s.nf, s.sh + s.stride, s.nf, s.ao + s.stride, s.nf), 0.1);
  }
}

TEST_F(GroupTest, OperationOrderOfBenzene) {
  run_library(dir_, "benzene");
  SETSYM0();
  EXPECT_EQ(symnam.opnam(symgrp.iordsym(1)).view(), pad8("C6^5"));
  EXPECT_EQ(symgrp.kopsym(symgrp.iordsym(1)), 60501);
  EXPECT_EQ(symnam.opnam(symgrp.iordsym(2)).view(), pad8("S6^5"));
  EXPECT_EQ(symnam.opnam(symgrp.iordsym(23)).view(), pad8("i"));
  EXPECT_EQ(symnam.opnam(symgrp.iordsym(24)).view(), pad8("E"));
  EXPECT_EQ(symgrp.kopsym(find_op("i")), 2);
  EXPECT_EQ(symgrp.kopsym(1), 1);
  EXPECT_EQ(symgrp.kopsym(find_op("sigma")), 10099);
}

TEST_F(GroupTest, SetsymDoesNothingWithSymmetryOff) {
  hand_water();
  symflag.isymm = 0;
  symgrp.nabel = 77;
  symatm.iopinv(2) = 9;
  kwopts.ip(198) = 5;
  kwopts.ip(61) = 5;
  SETSYM0();
  EXPECT_EQ(symgrp.nabel, 77);
  EXPECT_EQ(symatm.iopinv(2), 9);
  EXPECT_TRUE(dir_.lines().empty());
}

// ---- Hand-made groups: each routine on its own -----------------------------

TEST_F(GroupTest, AtomMapsOfHandWater) {
  hand_water();
  atomtab.iatbas(4) = 0;
  put_atom(4, 0, 3.0, 1.0, 2.0, "X", 0);  // a dummy atom
  GETIOPMAP();
  TBLMUL();
  ROTINV();
  IRATOM();
  // The reference point lies at positive x: H1 represents the hydrogens.
  EXPECT_EQ(symatm.iatsym(1), 1);
  EXPECT_EQ(symatm.iatsym(2), 2);
  EXPECT_EQ(symatm.iatsym(3), -2);
  EXPECT_EQ(symatm.iatsym(4), 0);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(symatm.iopinv(k), k);  // all involutions
  // Moved to negative x the reference point picks H2.
  kw171.rndsym(1) = -7.0;
  IRATOM();
  EXPECT_EQ(symatm.iatsym(2), -3);
  EXPECT_EQ(symatm.iatsym(3), 2);
  IRATMPR();
  ATMGRP();
  ATPRGRP();
  // The dummy atom keeps subgroup 1 with everything.
  EXPECT_EQ(symgrp.isgat(4), 1);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(symgrp.isgpr(4, j), 1) << j;
  EXPECT_EQ(symgrp.isgpr(2, 3), 3);
  // The pair (H2, O) has the packed index 4; C2 carries it onto (H1, O),
  // index 2, in order; its transpose (O, H2) comes out transposed.
  EXPECT_EQ(symatm.isympr(3, 1), -2);
  EXPECT_EQ(symatm.iopspr(3, 1), 2);
  EXPECT_EQ(symatm.iopspr(1, 3), -2);
}

TEST_F(GroupTest, InversesOfAThreefoldGroup) {
  set_ops({op_e(), op_c(3, 1, kZ), op_c(3, 2, kZ)}, "C3");
  ROTINV();
  EXPECT_EQ(symatm.iopinv(1), 1);
  EXPECT_EQ(symatm.iopinv(2), 3);
  EXPECT_EQ(symatm.iopinv(3), 2);
}

TEST_F(GroupTest, OperationListsThatAreNoGroup) {
  // {E, C3}: the square of C3 is missing, and so is its inverse.
  set_ops({op_e(), op_c(3, 1, kZ)}, "C3");
  EXPECT_EQ(dir_.fatal_message([] { TBLMUL(); }), Lines{"  Error in forming symmetry multiplication table"});
  symatm.iopinv(2) = 2;  // a stale entry from an earlier group
  EXPECT_EQ(dir_.fatal_message([] { ROTINV(); }), Lines{"  Error in forming inverse symmetry operations"});
  // A product within the table's tolerance of a listed operation is found.
  set_ops({op_e(), op_sigma(kX)}, "Cs");
  symmap.rotop(1, 1, 2) = -1.0 + 1e-5;  // the square misses I by 2e-5
  TBLMUL();
  EXPECT_EQ(symrun.multab(2, 2), 1);
  symmap.rotop(1, 1, 2) = -1.0 + 1e-4;  // by 2e-4
  EXPECT_EQ(dir_.fatal_message([] { TBLMUL(); }), Lines{"  Error in forming symmetry multiplication table"});
}

struct AbelianFailure {
  const char* name;
  std::vector<Op> ops;
  const char* group;
  Lines message;
};

TEST_F(GroupTest, AbelianSubgroupFailures) {
  const Vec3 d = unit({1, 1, 1});
  const std::vector<AbelianFailure> cases = {
      {"T with two C2",
       {op_e(), op_c(2, 1, kZ), op_c(2, 1, kX), op_c(3, 1, d)},
       "T",
       {"  Error in Setting Abelian Subgroup ", "  was expecting  3 C2 Sym Ops this group"}},
      {"O with two C4",
       {op_e(), op_c(4, 1, kZ), op_c(4, 3, kZ)},
       "O",
       {"  Error in Setting Abelian Subgroup ", "  was expecting  6 C4 Sym Ops this group"}},
      {"I with one C2",
       {op_e(), op_c(2, 1, kZ), op_c(5, 1, kZ)},
       "Ih",
       {"  Error in Setting Abelian Subgroup ", "  was expecting 15 C2 Sym Ops this group"}},
      {"no rotation",
       {op_e(), op_sigma(kX), op_sigma(kY)},
       "C2v",
       {"  Error in Setting Abelian Subgroup ", "  was expecting the group order to be >2"}},
      {"a group of two without a name",
       {op_e(), op_c(3, 1, kZ)},
       "C3",
       {"  Error in Setting Abelian Subgroup ", "  inv,nc2,nsig           0           0           0"}},
      {"three perpendicular planes without a twofold axis",
       {op_e(), op_c(3, 1, kZ), op_sigma(kZ), op_sigma(kX), op_sigma(kY)},
       "C3h",
       {"  Error in Setting Abelian Subgroup ", "  inv,nc2,nsig           0           0           3"}},
  };
  for (const AbelianFailure& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    set_ops(c.ops, c.group);
    EXPECT_EQ(dir_.fatal_message([] { ABEGRP(); }), c.message);
  }
}

TEST_F(GroupTest, AbelianCosetsOfANonClosedSubgroup) {
  // C2v whose table says sigma E = C2: the first coset meets C2 twice.
  set_ops(c2v_ops(), "C2v");
  TBLMUL();
  symrun.multab(3, 1) = 2;
  EXPECT_EQ(dir_.fatal_message([] { ABEGRP(); }),
            (Lines{"  operation            2  already used  for abelian subgroup iop=           1",
                   "  iuse()=           1           1           0           0"}));
}

TEST_F(GroupTest, CosetsOfSubgroups) {
  set_ops({op_e(), op_c(3, 1, kZ), op_c(3, 2, kZ)}, "C3");
  TBLMUL();
  // {E, C3} is no subgroup: C3 C3^2 meets E again.
  symgrp.nsu = 1;
  symgrp.nop(1) = 2;
  symgrp.isubgr(1, 1) = 1;
  symgrp.isubgr(2, 1) = 2;
  EXPECT_EQ(dir_.fatal_message([] { COMPGRP(); }),
            (Lines{"  operation            1  already used  for subgroup            1  iop=           3",
                   "  iuse()=           1           1           3"}));
  // {C3} alone: two disjoint cosets that miss an operation count.
  symgrp.nop(1) = 1;
  symgrp.isubgr(1, 1) = 2;
  EXPECT_EQ(dir_.fatal_message([] { COMPGRP(); }),
            (Lines{"  Fatal error in compgrp ", "  Did not find correct number of elements"}));
  symgrp.nop(1) = 3;
  symgrp.isubgr(1, 1) = 1;
  symgrp.isubgr(3, 1) = 3;
  COMPGRP();
  EXPECT_EQ(symgrp.ncomsu(1), 1);
  EXPECT_EQ(symgrp.icomsu(1, 1), 1);
}

TEST_F(GroupTest, FullSubgroupListFailsOnlyForANewSubgroup) {
  hand_water();
  TBLMUL();
  IRATOM();
  ATMGRP();  // subgroups 1, 2 and {E, sigma(y)} as 3
  ASSERT_EQ(symgrp.nsu, 3);
  symgrp.nsu = plimit::nopmx;
  for (int s = 4; s <= plimit::nopmx; ++s) symgrp.nop(s) = 0;
  ATPRGRP();  // every pair lies on the plane of subgroup 3
  EXPECT_EQ(symgrp.nsu, plimit::nopmx);
  EXPECT_EQ(symgrp.isgpr(3, 2), 3);
  // Without subgroup 3 in the list the pairs need a new one.
  symgrp.nop(3) = 0;
  EXPECT_EQ(dir_.fatal_message([] { ATPRGRP(); }), Lines{"  time to redimension isubgr() "});
}

TEST_F(GroupTest, CubicAxesNeedThreeTwofoldRotations) {
  set_ops({op_e(), op_c(2, 1, kZ), op_c(2, 1, kY), op_c(2, 1, kX), op_c(2, 1, kX)}, "Td");
  symgrp.nabel = 3;
  for (int m = 1; m <= 5; ++m) symgrp.iabel(m) = m;
  EXPECT_EQ(dir_.fatal_message([] { CUBGRP(); }), Lines{"  No of C2 axis <> 3 :           2"});
  symgrp.nabel = 5;
  EXPECT_EQ(dir_.fatal_message([] { CUBGRP(); }), Lines{"  No of C2 axis > 3 "});
  symgrp.nabel = 4;
  CUBGRP();
  EXPECT_EQ(symgrp.icubic, 1);
  EXPECT_EQ(symgrp.cubax(3, 1), 1.0);
  EXPECT_EQ(symgrp.cubax(2, 2), 1.0);
  EXPECT_EQ(symgrp.cubax(1, 3), 1.0);
  symnam.grpnam = "D2";
  CUBGRP();
  EXPECT_EQ(symgrp.icubic, 0);
}

// ---- Operation matrices in closed form -------------------------------------

struct MakeCase {
  int n, k, idet;
  double theta, phi;
};

TEST_F(GroupTest, OperationMatricesInClosedForm) {
  double r[9];
  MAKESYMF(2, 1, 1, 0.0, 0.0, r);
  const double c2z[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  EXPECT_LT(maxdiff(3, r, 3, c2z, 3), 1e-15);
  MAKESYMF(4, 1, -1, 0.0, 0.0, r);
  const double s4z[9] = {0, 1, 0, -1, 0, 0, 0, 0, -1};  // x -> y, y -> -x, z -> -z
  EXPECT_LT(maxdiff(3, r, 3, s4z, 3), 1e-15);
  MAKESYMF(2, 1, -1, 0.7, 2.1, r);
  EXPECT_LT(maxdiff(3, r, 3, eye(3, -1.0).data(), 3), 1e-15);  // S2 = i about any axis
  // C3 about (1, 1, 1): x -> y -> z -> x.
  MAKESYMF(3, 1, 1, std::acos(1 / std::sqrt(3.0)), M_PI / 4, r);
  const double c3d[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_LT(maxdiff(3, r, 3, c3d, 3), 1e-15);

  const MakeCase cases[] = {{5, 2, 1, 0.3, 1.2}, {6, 1, -1, 1.1, -0.4}, {3, 2, -1, 2.5, 3.0},
                            {1, 1, -1, 0.9, 0.5}, {8, 3, -1, 1.57, 0.8}, {4, 4, -1, 0.2, 0.1}};
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.k) + " " + std::to_string(c.idet));
    const Vec3 u = {std::sin(c.theta) * std::cos(c.phi), std::sin(c.theta) * std::sin(c.phi), std::cos(c.theta)};
    Mat3 want = rotation(u, 2 * M_PI * c.k / c.n);
    if (c.idet == -1 && c.k % 2 == 1) want = mul(want, reflection(u));
    MAKESYMF(c.n, c.k, c.idet, c.theta, c.phi, r);
    EXPECT_LT(maxdiff(3, r, 3, want.data(), 3), 1e-14);
  }
  EXPECT_EQ(dir_.fatal_message([] {
    double m[9];
    MAKESYMF(2, 1, 0, 0.0, 0.0, m);
  }),
            Lines{"  Incorrect determinant in makesymf "});
}

// ---- Local frames of atoms -------------------------------------------------

// frame rows x', y', z': orthonormal, right-handed, z' along the position.
void expect_frame(const double* f, int ia) {
  auto row = [f](int r) { return Vec3{f[r], f[3 + r], f[6 + r]}; };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(dot(row(a).data(), row(b).data()), a == b ? 1.0 : 0.0, 1e-12);
  double m[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * c + r] = f[3 * c + r];
  EXPECT_NEAR(det3(m), 1.0, 1e-12);
  const Vec3 p = unit({atomtab.xyz(ia, 1), atomtab.xyz(ia, 2), atomtab.xyz(ia, 3)});
  EXPECT_NEAR(dot(row(2).data(), p.data()), 1.0, 1e-12);
}

TEST_F(GroupTest, FrameFromAMirrorPlane) {
  hand_water();
  double f[9];
  int ifail = 7;
  const int ops[] = {1, 3};
  SETUR(2, f, 2, ops, ifail, 0);
  EXPECT_EQ(ifail, 0);
  expect_frame(f, 2);
  EXPECT_EQ(f[1], 0.0);  // y' = the plane's normal (0, 1, 0)
  EXPECT_EQ(f[4], 1.0);
  EXPECT_EQ(f[7], 0.0);
  // Only the plane that holds z' (its normal perpendicular to it) counts.
  const int other[] = {1, 4};
  SETUR(2, f, 2, other, ifail, 0);
  EXPECT_EQ(ifail, 1);
}

TEST_F(GroupTest, FrameOfACubicGroupIsTheCubicAxes) {
  run_library(dir_, "methane");
  SETSYM0();
  double f[9];
  int ifail = 7;
  std::vector<int> ops;
  for (int k = 1; k <= symcnt.nsymop; ++k)
    if (symmap.iopmap(2, k) == 2) ops.push_back(k);
  ASSERT_EQ(ops.size(), 6u);  // C3v
  SETUR(2, f, 6, ops.data(), ifail, 0);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(maxdiff(3, f, 3, symgrp.cubax.data(), 3), 0.0);
}

TEST_F(GroupTest, FrameFromNeighbours) {
  hand_water();
  UNITVEC1(atomtab.xyz);
  const int conn[3][3] = {{0, 1, 1}, {1, 0, 2}, {1, 2, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) bondtab.iconn(i, j) = conn[i - 1][j - 1];
  double f[9];
  int ifail = 7;
  NAYSYM(2, f, ifail, 3);
  EXPECT_EQ(ifail, 0);
  expect_frame(f, 2);
  // y' is normal to the plane of z' and the nearest neighbour (O).
  EXPECT_NEAR(std::abs(f[4]), 1.0, 1e-12);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "  Number of nearest neighbors            2");
  EXPECT_EQ(out[1], "  Ordered nearest neighbors            1           3");
  EXPECT_EQ(out[2], "  Shells of nearest neighbors            1           1");
}

TEST_F(GroupTest, FrameFromNeighboursFallsBackToPolarAngles) {
  // Three equidistant nearest neighbours.
  run_library(dir_, "ammonia");
  SETSYM0();
  ASSERT_GT(std::abs(atomtab.xyz(1, 3)), 0.01);
  UNITVEC1(atomtab.xyz);
  for (int j = 2; j <= 4; ++j) bondtab.iconn(1, j) = bondtab.iconn(j, 1) = 1;
  double f[9];
  int ifail = 0;
  NAYSYM(1, f, ifail, 0);
  EXPECT_EQ(ifail, 1);
  expect_frame(f, 1);
  EXPECT_NEAR(f[6], 0.0, 1e-15);  // x' in the xy plane

  // Every neighbour on the atom's own axis.
  SetUp();
  put_atom(1, 1, 0, 0, 2.0, "H");
  put_atom(2, 6, 0, 0, 0.0, "C");
  put_atom(3, 7, 0, 0, -2.2, "N");
  UNITVEC1(atomtab.xyz);
  bondtab.iconn(1, 2) = bondtab.iconn(2, 1) = 1;
  bondtab.iconn(1, 3) = bondtab.iconn(3, 1) = 2;
  NAYSYM(1, f, ifail, 0);
  EXPECT_EQ(ifail, 2);
  expect_frame(f, 1);

  // No neighbour at all.
  bondtab.iconn(1, 2) = bondtab.iconn(1, 3) = 0;
  EXPECT_EQ(dir_.fatal_message([&] { NAYSYM(1, f, ifail, 0); }), Lines{"  Can't find neighbor to atom           1"});
}

TEST_F(GroupTest, LocalFramesPrinted) {
  hand_water();
  TBLMUL();
  IRATOM();
  ORDSYM();
  UNITVEC1(atomtab.xyz);
  bondtab.iconn(1, 2) = bondtab.iconn(2, 1) = bondtab.iconn(1, 3) = bondtab.iconn(3, 1) = 1;
  bondtab.iconn(2, 3) = bondtab.iconn(3, 2) = 2;
  ATOMGRP();
  const Lines out = dir_.lines();
  // O and H1 represent their orbits.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0], "  Small group for atom            1");
  EXPECT_EQ(out[1], "  Number of sym op            4");
  EXPECT_EQ(out[2], " E       C2      sigma   sigma   ");
  EXPECT_EQ(out[3], "  ifail            0");
  EXPECT_EQ(out[7], "  Small group for atom            2");
  EXPECT_EQ(out[8], "  Number of sym op            2");
  EXPECT_EQ(out[10], "  ifail            0");
  EXPECT_EQ(out[11].substr(0, 4), "  xp");
}

// ---- Geometry deviation and prints -----------------------------------------

TEST_F(GroupTest, DeviationOfTheGeometry) {
  hand_water();
  SYMGEO();
  Lines out = dir_.lines();
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], "  Geometry is off symmetry by at most    0.0000000000000000     ");
  EXPECT_EQ(out[1], "                                angstroms");
  EXPECT_EQ(out.size(), 7u);  // heading, column line, three atoms, empty line

  // H2 moved by 1/4 bohr along x; the map still pairs the hydrogens.
  dir_.connect_output("moved");
  atomtab.xyz(3, 1) = -1.25;
  GETIOPMAP();
  SYMGEO();
  out = dir_.lines("moved");
  EXPECT_EQ(out[0], "  Geometry is off symmetry by at most   0.25000000000000000     ");
}

TEST_F(GroupTest, DeviationOnlyAtHigherPrintLevel) {
  hand_water();
  kwopts.ip(61) = 1;
  SETSYM0();
  EXPECT_TRUE(dir_.lines().empty());
  kwopts.ip(61) = 2;
  SETSYM0();
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "  Geometry is off symmetry by at most    0.0000000000000000     ");
}

TEST_F(GroupTest, AtomSymmetryArrayPrinted) {
  hand_water();
  kwopts.ip(197) = 2;
  IRATOM();
  EXPECT_EQ(dir_.lines(), (Lines{"  Atom Symmetry array", "   O    H1   H2  ", "    1    2   -2", "  "}));
}

TEST_F(GroupTest, MultiplicationTablePrinted) {
  // A mirror with one element off by 2^-20: the square misses I by
  // 2^-19 - 2^-40, the largest error of the table, at the pair (2, 2).
  set_ops({op_e(), op_sigma(kX)}, "Cs");
  symmap.rotop(1, 1, 2) = -1.0 + std::ldexp(1.0, -20);
  kwopts.ip(198) = 3;
  TBLMUL();
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "  Group Multiplication Table ");
  EXPECT_EQ(out[1], "    1  2");
  EXPECT_EQ(out[2], "    2  1");
  const std::string head = "  Maximum Error for Operation Pair            2           2";
  ASSERT_EQ(out[3].substr(0, head.size()), head);
  EXPECT_EQ(std::stod(out[3].substr(head.size())), std::ldexp(1.0, -19) - std::ldexp(1.0, -40));
}

TEST_F(GroupTest, ShellMatricesPrinted) {
  set_ops({op_e(), op_c(2, 1, kZ)}, "C2");
  symcnt.nsymop = 1;
  kwopts.ip(63) = 2;
  SETDFGOP();
  const Lines out = dir_.lines();
  auto at = [&](const std::string& line) {
    const auto it = std::find(out.begin(), out.end(), line);
    EXPECT_NE(it, out.end()) << line;
    return it - out.begin();
  };
  EXPECT_EQ(out[0], "  Doing symmetry operation E       ");
  const auto d = at("  DrotSH            6");
  ASSERT_LT(d + 6, static_cast<long>(out.size()));
  EXPECT_EQ(out[static_cast<std::size_t>(d + 1)], "  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000");
  EXPECT_EQ(out[static_cast<std::size_t>(d + 6)], "  0.0000  0.0000  0.0000  0.0000  0.0000  1.0000");
  const auto g = at("  GrotSH           15");
  ASSERT_LT(g + 30, static_cast<long>(out.size()));
  std::string ten, five;
  for (int j = 0; j < 10; ++j) ten += j == 0 ? "  1.0000" : "  0.0000";
  for (int j = 0; j < 5; ++j) five += "  0.0000";
  EXPECT_EQ(out[static_cast<std::size_t>(g + 1)], ten);
  EXPECT_EQ(out[static_cast<std::size_t>(g + 2)], five);
  at("  FrotSH           10");
}

TEST_F(GroupTest, AbelianSubgroupPrinted) {
  hand_water();
  TBLMUL();
  kwopts.ip(198) = 3;
  ABEGRP();
  CUBGRP();
  const Lines out = dir_.lines();
  auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
  EXPECT_TRUE(has("  Group name C2v     "));
  EXPECT_TRUE(has("  Group type other"));
  EXPECT_TRUE(has("  Maximum order for this group            2"));
  EXPECT_TRUE(has("    for symmetry operation C2      "));
  EXPECT_TRUE(has("  Number of Perpendicular axes           3"));
  EXPECT_TRUE(has("  Name of Abelian subgroup C2v     "));
  EXPECT_TRUE(has("  Complementary operations to abelian subgroup"));
  EXPECT_FALSE(has("  Orient atomic grid using cubic point group"));
}

}  // namespace
