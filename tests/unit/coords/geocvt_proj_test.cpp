// Constraint coordinates and the projector. The projector is checked
// against one built independently: the B matrix by central differences of
// the coordinate values, the null space of the held rows and the rigid-body
// motions, and the orthogonal projector onto the image of that null space.
// The generator's molecules (tests/fixtures/intcoord) must keep 3N-6 (3N-5
// linear) degrees of freedom.
#include "main/coords/geocvt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_sections.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat = std::vector<double>;  // column-major

// Water, bent, off every plane.
const double kWater[3][3] = {{0.1, -0.2, 0.05}, {1.85, 0.1, -0.1}, {-0.35, 1.6, 0.3}};

// Fixture that clears the shared blocks before each test, so print levels, flags and tangents set
// by one test cannot reach the next. A test fills a geometry with atoms(), a coordinate list with
// add(), sets any izf, izv or tangent entries, and only then calls projector(), whose CONCORD call
// orders the list from those flags.
class Proj : public coordtest::CoordsTest {
 protected:
  void SetUp() override {
    CoordsTest::SetUp();
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    kwopts = kwopts_blk{};
    // Every print level starts at 1; the trace tests raise ip(70) to 4 before the call whose
    // output they compare.
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    hessopt = hessopt_blk{};
    hessopt.freqfrag = -1;
    pathtan = pathtan_blk{};
    projrun = projrun_blk{};
    linflag = linflag_blk{};
    // With intopt at 1 MKPROJ builds the projector; CartesianChoiceGivesTheUnitMatrix sets it to 0
    // to get the other branch.
    optset.intopt = 1;
  }
  // Atoms in bohr, all real, unit masses.
  void atoms(const std::vector<std::array<double, 3>>& xyz) {
    // The geometry is stored twice, in atomtab.xyz and in c_; MKPROJ and reference() are both
    // handed c_, so the two are filled from the same numbers.
    molsize.natom = static_cast<int>(xyz.size());
    optcnt.nat3 = 3 * molsize.natom;
    c_.assign(std::size_t(optcnt.nat3), 0.0);
    for (int a = 1; a <= molsize.natom; ++a) {
      atomtab.iatnuc(a) = 1;
      atprop.atmass(a) = 1.0;
      atlabel.atlab(a) = std::to_string(a);
      for (int m = 1; m <= 3; ++m) {
        atomtab.xyz(a, m) = xyz[a - 1][m - 1];
        c_[3 * (a - 1) + m - 1] = xyz[a - 1][m - 1];
      }
    }
  }
  // Appends to the end of the list, so resetting optcnt.nopt to 0 starts a new list that
  // overwrites the old entries from 1. The frozen and tie flags izf and izv are left as they are.
  // Unused atom slots are zero.
  static void add(int kind, int a1, int a2, int a3 = 0, int a4 = 0) {
    const int n = ++optcnt.nopt;
    optcoord.izty(n) = kind;
    optcoord.iz(n, 1) = a1;
    optcoord.iz(n, 2) = a2;
    optcoord.iz(n, 3) = a3;
    optcoord.iz(n, 4) = a4;
  }
  // The triatomic with its three stretches and three bends.
  void triatomic() {
    atoms({{kWater[0][0], kWater[0][1], kWater[0][2]},
           {kWater[1][0], kWater[1][1], kWater[1][2]},
           {kWater[2][0], kWater[2][1], kWater[2][2]}});
    add(1, 1, 2);
    add(1, 1, 3);
    add(1, 2, 3);
    // For kind 2 the middle atom is the vertex, so coordinates 4, 5 and 6 are the angles at atoms
    // 1, 2 and 3. Tests refer to the list by these numbers.
    add(2, 2, 1, 3);
    add(2, 1, 2, 3);
    add(2, 1, 3, 2);
  }
  // The projector of the current list (the bookkeeping's order first).
  Mat projector() {
    // CONCORD must come first: it sets nindy and the position list iord, which decide which rows
    // are free and which are held.
    CONCORD();
    // Room for nopt coordinate rows, six rigid-body rows and one path tangent. For the triatomic
    // this is 13 while only 12 rows are used without a tangent, so the stride differs from the row
    // count and a mix-up of the two would show.
    const int ld = optcnt.nopt + 7;
    Mat p(std::size_t(ld) * ld, 0.0);
    MKPROJ(c_.data(), p.data(), ld);
    ld_ = ld;
    return p;
  }
  std::vector<double> c_;
  // Leading dimension of the matrix last returned by projector(); the checks need it to index that
  // matrix.
  int ld_ = 0;
};

// ------------------------------------------------------------ the reference

double coord_value(int ic, const std::vector<double>& c) {
  // Atom numbers count from 1 and c from 0, so atom 2 starts at c[3].
  const auto at = [&](int a) { return std::array<double, 3>{c[3 * (a - 1)], c[3 * (a - 1) + 1], c[3 * (a - 1) + 2]}; };
  const auto sub = [](std::array<double, 3> u, std::array<double, 3> v) {
    return std::array<double, 3>{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
  };
  const auto dot = [](std::array<double, 3> u, std::array<double, 3> v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const int kind = optcoord.izty(ic);
  const int i = optcoord.iz(ic, 1), j = optcoord.iz(ic, 2), k = optcoord.iz(ic, 3);
  switch (kind) {
    case 1: {
      const auto d = sub(at(i), at(j));
      return std::sqrt(dot(d, d));
    }
    case 2: {
      const auto u = sub(at(i), at(j)), v = sub(at(k), at(j));
      return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v)));
    }
    case 7:
    case 8:
    case 9:
      // Kinds 7, 8 and 9 are the x, y and z of atom i, at offsets 0, 1 and 2.
      return c[3 * (i - 1) + kind - 7];
    default:
      // Other kinds fail the test instead of passing with a zero row, so a list with further kinds
      // needs a new case here before reference() can be used on it.
      ADD_FAILURE() << "no reference value for kind " << kind;
      return 0.0;
  }
}

// Eigenvalues ascending and eigenvectors of the symmetric n x n a.
std::vector<double> eig(int n, Mat& a) {
  std::vector<double> w(static_cast<std::size_t>(n));
  std::vector<double> work(std::size_t(std::max(1, 64 * n)));
  int info = 0;
  // With "V" the eigenvectors replace the matrix, one per column in the order of w. Callers rely
  // on this: after eig() their ata and mmt no longer hold the products but the eigenvectors.
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), static_cast<int>(work.size()), info);
  EXPECT_EQ(info, 0);
  return w;
}

// The projector onto {B x : held rows of B x = 0}, with B the numerical B
// matrix in constraint coordinates, extended by the free rigid-body rows
// (unit weights), and the held positions nindy+1..nb.
struct Reference {
  Mat p;
  // nb counts the coordinates, the free rigid-body modes and the tangent if there is one; rank is
  // the number of degrees of freedom left, to be compared with optcnt.nfree. p is stored without
  // padding, with stride nb.
  int nb = 0, rank = 0;
};
// Reads nopt, nindy, iord, izv and the tangent from the shared blocks, so it must run after
// projector() has ordered the list and before anything changes it. The rows are assembled in
// position order, which puts the held ones behind the first nindy.
Reference reference(const std::vector<double>& c, const RigidFlags& free) {
  const int nopt = optcnt.nopt, n3 = optcnt.nat3;
  Mat bq(std::size_t(nopt) * n3);  // B in list order
  for (int col = 0; col < n3; ++col) {
    std::vector<double> cp = c, cm = c;
    // The truncation error of a central difference goes with h squared, about 1e-10, and rounding
    // adds about 1e-11, both far below the 1e-6 allowed in expect_reference().
    const double h = 1e-5;
    cp[col] += h;
    cm[col] -= h;
    for (int i = 1; i <= nopt; ++i) bq[(i - 1) + col * nopt] = (coord_value(i, cp) - coord_value(i, cm)) / (2 * h);
  }
  std::vector<std::vector<double>> rows;
  for (int p = 1; p <= nopt; ++p) {
    // Row p belongs to the coordinate at position p. A tied coordinate contributes its difference
    // from its partner: with izv(6) = 5 the row is B6 - B5, and a negative tie such as -2 adds row
    // 2 instead.
    const int i = optcoord.iord(p), k = optcoord.izv(i);
    std::vector<double> r(static_cast<std::size_t>(n3));
    for (int col = 0; col < n3; ++col) {
      r[col] = bq[(i - 1) + col * nopt];
      if (k != 0) r[col] -= (k > 0 ? 1.0 : -1.0) * bq[(std::abs(k) - 1) + col * nopt];
    }
    rows.push_back(r);
  }
  for (int mode = 1; mode <= 6; ++mode) {
    // Modes broken by held Cartesians get no row, which also makes nb smaller.
    if (free(mode) <= 0) continue;
    std::vector<double> r(static_cast<std::size_t>(n3));
    for (int a = 0; a < n3 / 3; ++a) {
      // Translations move every atom by one unit; a small rotation about z moves (x, y, z) by (-y,
      // x, 0), and the others follow cyclically. The rows need no normalization, because as held
      // rows they enter only through their null space.
      const double x = c[3 * a], y = c[3 * a + 1], z = c[3 * a + 2];
      double* g = &r[3 * a];
      if (mode <= 3) g[mode - 1] = 1.0;
      if (mode == 4) { g[1] = -z; g[2] = y; }
      if (mode == 5) { g[0] = z; g[2] = -x; }
      if (mode == 6) { g[0] = -y; g[1] = x; }
    }
    rows.push_back(r);
  }
  // The tangent is a weighted sum of the coordinate rows, weighted by position and not by list
  // number. It goes last, behind the rigid-body rows, and so is a held row as well.
  if (pathtan.ntang > 0) {
    std::vector<double> r(std::size_t(n3), 0.0);
    for (int p = 0; p < nopt; ++p)
      for (int col = 0; col < n3; ++col) r[col] += pathtan.tang(p + 1) * rows[p][col];
    rows.push_back(r);
  }
  Reference ref;
  const int nb = static_cast<int>(rows.size());
  ref.nb = nb;
  // Null space of the held rows: A^T A with A the rows nindy+1..nb.
  Mat ata(std::size_t(n3) * n3, 0.0);
  // Index nindy from 0 is position nindy + 1, the first held row. The sum therefore runs over
  // frozen and tied coordinates, rigid-body rows and the tangent.
  for (int r = optcnt.nindy; r < nb; ++r)
    for (int i = 0; i < n3; ++i)
      for (int j = 0; j < n3; ++j) ata[i + j * n3] += rows[r][i] * rows[r][j];
  // A^T A and A have the same null space, and the eigenvalues are squared singular values: the cut
  // at 1e-8 corresponds to 1e-4 in A. From here on ata holds the eigenvectors.
  const std::vector<double> w = eig(n3, ata);
  std::vector<int> nullcols;
  for (int i = 0; i < n3; ++i)
    if (w[i] < 1e-8) nullcols.push_back(i);
  // M = (free rows) x N, padded with zeros to nb rows; P = projector onto range(M).
  const int d = static_cast<int>(nullcols.size());
  // At least one column is allocated so that the array is not empty when no freedom is left. Rows
  // from nindy on stay zero, which gives the reference zero rows and columns at the held
  // positions.
  Mat m(std::size_t(nb) * std::max(d, 1), 0.0);
  for (int q = 0; q < d; ++q)
    for (int r = 0; r < optcnt.nindy; ++r) {
      double s = 0;
      for (int i = 0; i < n3; ++i) s += rows[r][i] * ata[i + nullcols[q] * n3];
      m[r + q * nb] = s;
    }
  Mat mmt(std::size_t(nb) * nb, 0.0);
  for (int i = 0; i < nb; ++i)
    for (int j = 0; j < nb; ++j)
      for (int q = 0; q < d; ++q) mmt[i + j * nb] += m[i + q * nb] * m[j + q * nb];
  // The eigenvectors of M M^T with nonzero eigenvalues are an orthonormal basis of the range of M.
  // Redundant coordinates only add zero eigenvalues, so the count of the others is the true number
  // of freedoms.
  const std::vector<double> e = eig(nb, mmt);
  ref.p.assign(std::size_t(nb) * nb, 0.0);
  for (int l = 0; l < nb; ++l) {
    if (e[l] < 1e-8) continue;
    ++ref.rank;
    // Summing v v^T over this basis gives the orthogonal projector, independent of the signs of
    // the eigenvectors and of the choice within degenerate groups.
    for (int i = 0; i < nb; ++i)
      for (int j = 0; j < nb; ++j) ref.p[i + j * nb] += mmt[i + l * nb] * mmt[j + l * nb];
  }
  return ref;
}

// P (nb x nb of p(ld, *)) is symmetric and idempotent with trace nfree, and
// removes every held position.
void expect_projector(const Mat& p, int ld, int nb, int nfree, int nindy) {
  double trace = 0;
  for (int i = 0; i < nb; ++i) {
    trace += p[i + i * ld];
    for (int j = 0; j < nb; ++j) {
      EXPECT_NEAR(p[i + j * ld], p[j + i * ld], 1e-12) << i << " " << j;
      double pp = 0;
      for (int k = 0; k < nb; ++k) pp += p[i + k * ld] * p[k + j * ld];
      EXPECT_NEAR(pp, p[i + j * ld], 1e-10) << i << " " << j;
      // Only columns are tested for zero; the symmetry check above carries the result over to the
      // held rows.
      if (j >= nindy) {
        EXPECT_NEAR(p[i + j * ld], 0.0, 1e-10) << "held column " << j + 1;
      }
    }
  }
  // The trace of a projector equals its rank, so this checks the number of freedoms without
  // another diagonalization.
  EXPECT_NEAR(trace, nfree, 1e-9);
}

void expect_reference(const Mat& p, int ld, const Reference& ref) {
  // The two matrices have different strides, ld for the computed one and ref.nb for the reference.
  // The tolerance is wider than in expect_projector() because the reference rests on finite
  // differences.
  for (int i = 0; i < ref.nb; ++i)
    for (int j = 0; j < ref.nb; ++j) EXPECT_NEAR(p[i + j * ld], ref.p[i + j * ref.nb], 1e-6) << i << " " << j;
}

RigidFlags all_free() {
  // Flags for lists in which no rigid-body motion is broken; all six come out positive, as the 13
  // rows of the tangent test (6 + 6 + 1) confirm. The held Cartesian test takes its flags from
  // COLDCOM instead.
  RigidFlags f{};
  FREZCOM(f);
  return f;
}

// -------------------------------------------------------- CONGEOM, USRGEOM

// Five coordinates: 3 tied to +1, 5 tied to -2, 4 frozen.
void tied_list() {
  // Two coordinates stay independent, so nindy is 2 and positions 3 to 5 hold the tied and frozen
  // ones. The order happens to be the identity, which is why the tests using this list also set a
  // permuted one.
  optcnt.nopt = 5;
  for (int i = 1; i <= 5; ++i) optcoord.izty(i) = 1;
  optcoord.izv(3) = 1;
  optcoord.izv(5) = -2;
  optcoord.izf(4) = 1;
  CONCORD();
}

TEST_F(Proj, ConstraintCoordinatesAndBack) {
  tied_list();
  ASSERT_EQ(optcnt.nindy, 2);
  const int iord[5] = {1, 2, 3, 4, 5};
  for (int p = 1; p <= 5; ++p) ASSERT_EQ(optcoord.iord(p), iord[p - 1]);
  // An order that is not the identity: positions 1..5 hold 2, 1, 5, 3, 4.
  const int perm[5] = {2, 1, 5, 3, 4};
  for (int p = 1; p <= 5; ++p) {
    // iord maps position to coordinate and iordx maps back; both are set so that they remain
    // inverse to each other.
    optcoord.iord(p) = perm[p - 1];
    optcoord.iordx(perm[p - 1]) = p;
  }
  const std::vector<double> q0 = {1.25, -0.7, 3.5, 0.3, 2.0};
  std::vector<double> q = q0;
  CONGEOM(q.data());
  // t = (1.25, -0.7, 3.5 - 1.25, 0.3, 2.0 + (-0.7)), then in position order.
  const std::vector<double> want = {-0.7, 1.25, 2.0 - 0.7, 3.5 - 1.25, 0.3};
  EXPECT_EQ(q, want);
  // The way back has to restore the partners' values before undoing the ties: coordinate 5 returns
  // as 1.3 - (-0.7) = 2.0.
  USRGEOM(q.data());
  EXPECT_EQ(q, q0);
}

TEST_F(Proj, CongeomTraceLine) {
  tied_list();
  kwopts.ip(70) = 4;
  std::vector<double> q(5, 1.0);
  CONGEOM(q.data());
  EXPECT_EQ(dir_.lines(), (Lines{"  CONGEOM: nopt,nindy           5           2"}));
}

TEST_F(Proj, ConbmatTurnsRowsIntoTheTiedDifferences) {
  tied_list();
  // Four columns are enough here and need not be a multiple of three, as the routine only combines
  // rows.
  optcnt.nat3 = 4;
  const int ld = 7;
  Mat b(std::size_t(ld) * 4, 0.0);
  // Each entry encodes its row and column, so a wrong row is visible in the value: in column 2 row
  // 3 becomes 32 - 12 = 20 and row 5 becomes 52 + 22 = 74.
  for (int i = 1; i <= ld; ++i)
    for (int col = 1; col <= 4; ++col) b[(i - 1) + (col - 1) * ld] = 10 * i + col;
  const Mat b0 = b;
  Mat tmp(std::size_t(ld) * 4);
  CONBMAT(b.data(), ld, tmp.data());
  const auto row = [&](const Mat& m, int i, int col) { return m[(i - 1) + (col - 1) * ld]; };
  for (int col = 1; col <= 4; ++col) {
    EXPECT_EQ(row(b, 1, col), row(b0, 1, col));
    EXPECT_EQ(row(b, 2, col), row(b0, 2, col));
    EXPECT_EQ(row(b, 3, col), row(b0, 3, col) - row(b0, 1, col));  // 3 = +1
    EXPECT_EQ(row(b, 4, col), row(b0, 4, col));
    EXPECT_EQ(row(b, 5, col), row(b0, 5, col) + row(b0, 2, col));  // 5 = -2
    EXPECT_EQ(row(b, 6, col), row(b0, 6, col));                     // beyond nopt
  }
  // The same through the work array, with a permuted order.
  const int perm[5] = {4, 1, 2, 5, 3};
  for (int p = 1; p <= 5; ++p) optcoord.iord(p) = perm[p - 1];
  // Starts from the untouched matrix again; b already has the ties applied and, from the identity
  // order, serves as the expected rows. Position 1 must then hold row 4 of b.
  Mat b2 = b0;
  ZCONBMAT(b2.data(), ld);
  for (int p = 1; p <= 5; ++p)
    for (int col = 1; col <= 4; ++col) EXPECT_EQ(row(b2, p, col), row(b, perm[p - 1], col)) << p;
}

// ------------------------------------------------------------------ MKPROJ

TEST_F(Proj, TriatomicWithThreeStretchesAndThreeBends) {
  triatomic();
  const Mat p = projector();
  // Nine independent rows are three internal freedoms plus six rigid-body rows, and removing the
  // six held ones leaves nfree = 3. The six coordinates thus contain three redundancies only
  // through the bends.
  EXPECT_EQ(optcnt.nindy, 6);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 3);
  EXPECT_EQ(projrun.nrbrow, 6);
  expect_projector(p, ld_, 12, 3, 6);
  const Reference ref = reference(c_, all_free());
  EXPECT_EQ(ref.rank, 3);
  expect_reference(p, ld_, ref);
}

TEST_F(Proj, FrozenStretchRemovesOneDegreeOfFreedom) {
  triatomic();
  optcoord.izf(2) = 1;
  const Mat p = projector();
  EXPECT_EQ(optcnt.nindy, 5);
  // The frozen coordinate moves behind the free ones to position 6. It keeps its row in B, so
  // nonred stays 9 and only nfree drops, from 3 to 2.
  EXPECT_EQ(optcoord.iord(6), 2);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 2);
  expect_projector(p, ld_, 12, 2, 5);
  expect_reference(p, ld_, reference(c_, all_free()));
}

TEST_F(Proj, TiedBendsHoldTheirDifference) {
  triatomic();
  optcoord.izv(6) = 5;  // bend at atom 3 tied to the bend at atom 2
  const Mat p = projector();
  EXPECT_EQ(optcnt.nindy, 5);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 2);
  expect_projector(p, ld_, 12, 2, 5);
  expect_reference(p, ld_, reference(c_, all_free()));
}

TEST_F(Proj, PathTangentIsOneMoreHeldRow) {
  triatomic();
  pathtan.ntang = 1;
  // Weights from -0.15 to 0.35. The extra row is a combination of coordinate rows, so nonred stays
  // 9, but as a held row it takes away one freedom.
  for (int i = 1; i <= 6; ++i) pathtan.tang(i) = 0.1 * i - 0.25;
  const Mat p = projector();
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 2);
  expect_projector(p, ld_, 13, 2, 6);
  const Reference ref = reference(c_, all_free());
  EXPECT_EQ(ref.nb, 13);
  expect_reference(p, ld_, ref);
}

// Cartesian coordinates of a triatomic with the x of atom 1 and the y of
// atom 2 frozen: translations x, y and the rotation about z are broken.
TEST_F(Proj, HeldCartesiansAndTheirBrokenModes) {
  triatomic();
  // Drops the internal list but keeps the geometry. The Cartesians are numbered 3(a - 1) + comp,
  // so coordinate 1 is the x of atom 1 and coordinate 5 the y of atom 2.
  optcnt.nopt = 0;
  for (int a = 1; a <= 3; ++a)
    for (int comp = 1; comp <= 3; ++comp) add(6 + comp, a, 0);
  optcoord.izf(1) = 1;
  optcoord.izf(5) = 1;
  const Mat p = projector();
  EXPECT_EQ(projrun.nrbrow, 3);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 4);  // 9 - 2 held - 3 free rigid motions
  expect_projector(p, ld_, 12, 4, 7);
  RigidFlags f{};
  COLDCOM(f);
  expect_reference(p, ld_, reference(c_, f));
}

// A linear molecule in Cartesian coordinates: the rotation about its axis is
// a zero row and not an independent rigid-body row.
TEST_F(Proj, LinearMoleculeHasFiveIndependentRigidRows) {
  // With every atom on the z axis x and y vanish, and the row (-y, x, 0) of the rotation about z
  // is zero. It still occupies a row, hence 9 + 6 = 15 rows but only five independent ones, and
  // nfree = 9 - 5 = 4.
  atoms({{0, 0, -2.1}, {0, 0, 0.1}, {0, 0, 2.0}});
  for (int a = 1; a <= 3; ++a)
    for (int comp = 1; comp <= 3; ++comp) add(6 + comp, a, 0);
  const Mat p = projector();
  EXPECT_EQ(projrun.nrbrow, 5);
  EXPECT_EQ(optcnt.nonred, 9);
  EXPECT_EQ(optcnt.nfree, 4);
  expect_projector(p, ld_, 15, 4, 9);
}

TEST_F(Proj, CartesianChoiceGivesTheUnitMatrix) {
  triatomic();
  CONCORD();
  optset.intopt = 0;
  // Arbitrary values that this branch must leave unchanged, as checked at the end.
  optcnt.nonred = 17;
  optcnt.nfree = 13;
  projrun.nrbrow = 4;
  const int ld = 13;
  Mat p(std::size_t(ld) * ld, 7.0);
  MKPROJ(c_.data(), p.data(), ld);
  for (int j = 1; j <= ld; ++j)
    for (int i = 1; i <= ld; ++i) {
      // The first nopt = 6 columns are written over the full leading dimension; the columns behind
      // keep the fill value 7.
      const double want = j <= 6 ? (i == j ? 1.0 : 0.0) : 7.0;
      EXPECT_EQ(p[(i - 1) + (j - 1) * ld], want) << i << " " << j;
    }
  EXPECT_EQ(optcnt.nonred, 17);
  EXPECT_EQ(optcnt.nfree, 13);
  EXPECT_EQ(projrun.nrbrow, 4);
}

TEST_F(Proj, WorkArrayBlocksAreGivenBack) {
  triatomic();
  const std::int64_t before = memtab.numarr;
  projector();
  EXPECT_EQ(memtab.numarr, before);
}

TEST_F(Proj, TraceLinesAtLevelFour) {
  triatomic();
  optcoord.izf(2) = 1;
  kwopts.ip(70) = 4;
  projector();
  const Lines l = dir_.lines();
  const auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has(" bproj: nbprjd,nb,nopt,nindy,nat3           13          12           6           5           9"));
  // The eigenvalues ascend, so 9 nonzero ones out of 12 start at 12 - 9 + 1 = 4. In the next line
  // one frozen and six rigid-body rows make 7, starting at 6, and 9 - 7 gives nfree = 2.
  EXPECT_TRUE(has("           9  nonzero eigenvalues, starting at            4"));
  EXPECT_TRUE(has("           7  nonzero eigenvalues, starting at            6"));
  EXPECT_TRUE(has("  nfree =            2"));
  int titles = 0;
  for (const std::string& s : l) {
    // Only the start of each title is compared, since the rest of the line is not fixed here.
    titles += s.rfind(" bproj: eigenvalues of (B.Bt) ", 0) == 0;
    titles += s.rfind(" bproj: eigenvalues of (P'.C.P') ", 0) == 0;
  }
  EXPECT_EQ(titles, 2);
}

// ------------------------------------------------------------ BPROJ, BTANG

TEST_F(Proj, BadNindyIsFatal) {
  triatomic();
  CONCORD();
  // The values just outside the range 1 to nopt = 6. They are set after CONCORD, and MKPROJ is
  // called directly, because projector() would compute nindy anew.
  for (int nindy : {0, 7}) {
    SCOPED_TRACE(nindy);
    optcnt.nindy = nindy;
    const int ld = 13;
    const Lines msg = dir_.fatal_message([&] {
      Mat p(std::size_t(ld) * ld);
      MKPROJ(c_.data(), p.data(), ld);
    });
    EXPECT_EQ(msg, (Lines{" Bad nindy in bproj"}));
  }
}

TEST_F(Proj, ProjectorTooSmallForItsRowsIsFatal) {
  triatomic();
  CONCORD();
  const Lines msg = dir_.fatal_message([&] {
    // Leading dimension 11 is one short of the 12 rows needed by six coordinates and six
    // rigid-body modes.
    Mat p(std::size_t(11) * 12);
    MKPROJ(c_.data(), p.data(), 11);
  });
  EXPECT_EQ(msg, (Lines{" bad input to bproj: ", " nb,ldb,ldp,m          12          13          11          13"}));
}

TEST_F(Proj, BtangRowAndItsRoom) {
  optcnt.nopt = 3;
  optcnt.nat3 = 2;
  const int ld = 5;
  // Column-major with five rows and two columns, so b[4] and b[9] are row 5. The expected entries
  // are the products of t with the first three rows, 1.5 and -0.5; row 6 would lie beyond the
  // leading dimension and is refused.
  Mat b = {1, 2, 3, 0, 0, /**/ -1, 0.5, 4, 0, 0};
  const double t[3] = {2.0, -1.0, 0.5};
  BTANG(5, t, b.data(), ld);
  EXPECT_DOUBLE_EQ(b[4], 2 * 1 - 2 + 0.5 * 3);
  EXPECT_DOUBLE_EQ(b[9], -2 - 0.5 + 0.5 * 4);
  const Lines msg = dir_.fatal_message([&] { BTANG(6, t, b.data(), ld); });
  EXPECT_EQ(msg, (Lines{" Not enough room in B matrix for the LST/QST path.", " ", " nbmatd:     5  itang:     6"}));
}

// ------------------------------------------------- the generator's molecules

std::filesystem::path fixture(const std::string& file) { return source_dir() / "tests/fixtures/intcoord" / file; }

int expected_freedom(const std::string& name) {
  for (const std::string& line : read_lines(fixture(name + ".rank"))) {
    std::istringstream s(line);
    std::string key;
    int v = 0;
    if (s >> key >> v && key == "expected") return v;
  }
  ADD_FAILURE() << "no expected count for " << name;
  // No valid count is negative, so the comparison in the caller fails too.
  return -1;
}

class ProjMolecules : public Proj, public ::testing::WithParamInterface<const char*> {};

// The geometry road up to the generator as the coordinate choice runs it,
// then the bookkeeping's order and the projector.
TEST_P(ProjMolecules, GeneratedListKeepsEveryDegreeOfFreedom) {
  const std::string name = GetParam();
  std::ifstream in(fixture(name + ".xyz"));
  ASSERT_TRUE(in);
  int n = 0;
  std::string line;
  in >> n;
  // The first call consumes the rest of the line with the atom count, the second skips the title
  // line.
  std::getline(in, line);
  std::getline(in, line);
  molsize.natom = n;
  optcnt.nat3 = 3 * n;
  c_.assign(std::size_t(3 * n), 0.0);
  for (int i = 1; i <= n; ++i) {
    std::string sym;
    double xyz[3];
    ASSERT_TRUE(in >> sym >> xyz[0] >> xyz[1] >> xyz[2]);
    // A dummy center gets atomic number 0 and cleared flags but keeps its coordinates, so it still
    // counts in natom and nat3.
    const bool dummy = sym == "X";
    atomtab.iatno(i) = dummy ? 0 : NUMATOMIC(sym);
    const int flag = dummy ? 0 : 1;
    atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = flag;
    atomtab.ichg(i) = atomtab.iatno(i);
    atomtab.charge(i) = atomtab.iatno(i);
    atlabel.atlab(i) = sym + std::to_string(i);
    for (int m = 1; m <= 3; ++m) {
      atomtab.xyz(i, m) = xyz[m - 1] / convfac.bohr;
      c_[3 * (i - 1) + m - 1] = atomtab.xyz(i, m);
    }
  }
  bondtab.covfac = sp(1.2);
  conpar = conpar_blk{};
  conpar.naynum = 4;
  conpar.conpar(3) = 6.0;
  dafcon.idafcon = 0;
  // The order matters: BONDIT reads the iconn table of the connectivity step, HBONDIT works on the
  // bond matrix it fills, and FINTX makes the coordinate list from that matrix.
  DEFRAD();
  UNITVEC();
  CONECT();
  BondMatrix ibond{};
  BONDIT(ibond, bondtab.iconn);
  HBONDIT(ibond);
  FINTX(ibond);
  ASSERT_GT(optcnt.nopt, 0);
  const Mat p = projector();
  const int nfree = expected_freedom(name);
  EXPECT_EQ(optcnt.nfree, nfree);
  // nonred includes the independent rigid-body rows, so taking off nrbrow, 6 or 5 for a linear
  // molecule, must give the same count as nfree.
  EXPECT_EQ(optcnt.nonred - projrun.nrbrow, nfree);
  // Nothing is held: all six rigid-body rows follow the coordinates.
  expect_projector(p, ld_, optcnt.nopt + 6, nfree, optcnt.nopt);
}

INSTANTIATE_TEST_SUITE_P(Intcoord, ProjMolecules,
                         ::testing::Values("h2o", "nh3", "ch4", "c2h6", "c2h4", "benzene", "cyclopropane", "propyne",
                                           "h2o2", "butyne", "hcn", "co2", "water_dimer", "acetylene_x"));

}  // namespace
