// Geometry values, fragments, heteroatom tests and GVB orbitals.
#include "main/numerics/geomval.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

struct V { double x, y, z; };
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V a) { return std::sqrt(dot(a, a)); }

// IUPAC torsion of A-B-C-D: positive when, looking along B->C, A-B turns
// clockwise onto C-D.
double iupac_dihedral(V a, V b, V c, V d) {
  const V b1 = b - a, b2 = c - b, b3 = d - c;
  // Both atan2 arguments carry the same factor |b1 x b2||b2 x b3|, so nothing is divided or
  // normalised. For A(0,1,0), B(0,0,0), C(1,0,0), D(1,0,1) the first argument is 1 and the second
  // 0, which gives +pi/2.
  return std::atan2(norm(b2) * dot(b1, cross(b2, b3)), dot(cross(b1, b2), cross(b2, b3)));
}
// Angle between two vectors, without the law of cosines.
double vec_angle(V u, V v) { return std::atan2(norm(cross(u, v)), dot(u, v)); }

// Writes atom i, counted from 1, straight into the global blocks. Passing real = 0 marks a dummy
// atom, which may still carry a mass and a position.
void place(int i, V p, double mass = 1.0, int real = 1) {
  atomtab.xyz(i, 1) = p.x;
  atomtab.xyz(i, 2) = p.y;
  atomtab.xyz(i, 3) = p.z;
  atprop.atmass(i) = mass;
  atomtab.iatnuc(i) = real;
  // The atom count only grows here. A test that wants fewer atoms than before must call SetUp() or
  // set natom itself, or the old atoms still take part.
  molsize.natom = std::max(molsize.natom, i);
}
V at(int i) { return {atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)}; }

class Geomval : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so a test must not rely on it to reset
  // anything.
  static void SetUpTestSuite() { PREPL(); }
  // The blocks are globals that outlive a test. Some tests also call this in mid-body to begin a
  // second case from an empty molecule.
  void SetUp() override {
    atomtab = {};
    atprop = {};
    molsize = {};
  }
};

// Difference of two angles brought into [-pi, pi]. fmod leaves a value strictly between -2 pi and
// 2 pi, so one shift is enough: for 3.1 and -3.1 the difference 6.2 becomes about -0.083.
double wrap_diff(double a, double b) {
  double d = std::fmod(a - b, 2 * kPi);
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Distances and angles

TEST_F(Geomval, BondLengthAndZeroForOneAtom) {
  place(1, {0.1, 0.2, 0.3});
  place(2, {1.1, -1.8, 2.3});
  place(3, {-4.0, 5.0, 6.0});
  // The start value -1 is no possible length, so a result that was never written fails the test.
  double r = -1;
  BONDL(3, 3, r);
  EXPECT_EQ(r, 0.0);
  BONDL(1, 2, r);
  // The displacement is (1, -2, 2), so the length is sqrt(1 + 4 + 4) = 3.
  EXPECT_NEAR(r, 3.0, 1e-15);
  double r21 = -1;
  BONDL(2, 1, r21);
  // Swapping the atoms only flips the signs of the differences, and their squares are the same to
  // the last bit, hence the exact comparison.
  EXPECT_EQ(r, r21);
}

TEST_F(Geomval, AnglesOfRandomTriangles) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int trial = 0; trial < 200; ++trial) {
    for (int i = 1; i <= 4; ++i) place(i, {u(gen), u(gen), u(gen)});
    double th = 0;
    THVAL(1, 2, 3, th);  // at atom 1 between 2 and 3
    EXPECT_NEAR(th, vec_angle(at(2) - at(1), at(3) - at(1)), 1e-10) << trial;
    int isgn = 0;
    // The apex is the second argument here, while THVAL takes it first.
    TH2VAL(1, 2, 3, 4, th, isgn);  // at atom 2 between 1 and 4
    EXPECT_NEAR(th, vec_angle(at(1) - at(2), at(4) - at(2)), 1e-10) << trial;
    // The sign is that of the determinant of the three arms from atom 2.
    const V a = at(1) - at(2), b = at(2) - at(3), c = at(2) - at(4);
    const double det = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                       a.z * (b.x * c.y - b.y * c.x);
    // A zero determinant counts as positive, so isgn is expected to be 1 or -1 and not 0.
    EXPECT_EQ(isgn, det < 0 ? -1 : 1) << trial;
  }
}

TEST_F(Geomval, CollinearAnglesStayInRange) {
  // The angle is at i. In the last two rows the coordinates are not exact in binary, so a computed
  // cosine may round just past 1 or -1, where acos would give NaN.
  struct Case { V i, j, k; double want; };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {-2, 0, 0}, kPi},   // i between j and k
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0.0},    // j and k on one side
      {{0, 0, 0}, {0.1, 0.2, 0.3}, {-0.3, -0.6, -0.9}, kPi},
      {{0, 0, 0}, {0.1, 0.2, 0.3}, {0.7, 1.4, 2.1}, 0.0},
  };
  for (const Case& c : cases) {
    place(1, c.i);
    place(2, c.j);
    place(3, c.k);
    double th = -1;
    THVAL(1, 2, 3, th);
    EXPECT_FALSE(std::isnan(th));
    EXPECT_NEAR(th, c.want, 1e-7);  // acos near 1 resolves about sqrt(eps)
  }
  // Two atoms at one place: no NaN.
  place(4, {0, 0, 0});
  place(5, {0, 0, 0});
  double th = -1;
  int isgn = 0;
  // Atom 1 is still at the origin from the last table row, so all three atoms coincide and both
  // arms have zero length.
  THVAL(4, 5, 1, th);
  EXPECT_EQ(th, 0.0);
  // The apex is atom 4. The arm to atom 5 has zero length while the one to atom 2 does not, so
  // this covers a single degenerate arm.
  TH2VAL(5, 4, 1, 2, th, isgn);
  EXPECT_EQ(th, 0.0);
}

// ---------------------------------------------------------------------------
// Torsions

TEST_F(Geomval, TorsionWorkedCases) {
  // The expected iflag is 1 when i, j, k are collinear, 2 when j, k, l are, and 3, their sum, when
  // both hold.
  struct Case { V i, j, k, l; double phi; int iflag; };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, kPi / 2, 0},
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, -1}, -kPi / 2, 0},
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 0.0, 0},   // planar cis
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, kPi, 0},  // planar trans
      {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 0.0, 1},  // i, j, k collinear
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.0, 2},   // j, k, l collinear
      {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.0, 3},
  };
  for (const Case& c : cases) {
    place(1, c.i);
    place(2, c.j);
    place(3, c.k);
    place(4, c.l);
    double phi = -9;
    int iflag = -9;
    FINPHI(1, 2, 3, 4, phi, iflag);
    EXPECT_EQ(iflag, c.iflag);
    // There is no wrapping here, so the planar trans case must come out as +pi; -pi would fail.
    EXPECT_NEAR(phi, c.phi, 1e-7) << c.l.x << c.l.y << c.l.z;
    if (c.iflag) {
      // An undefined torsion must be exactly zero, which is stricter than the tolerance above.
      EXPECT_EQ(phi, 0.0);
    }
  }
}

TEST_F(Geomval, TorsionSignIsIupacOnRandomChains) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(-2.5, 2.5);
  // Counts the chains that pass the two collinearity filters. The check after the loop keeps the
  // test from succeeding with hardly any chain compared.
  int checked = 0;
  for (int trial = 0; trial < 500; ++trial) {
    for (int i = 1; i <= 4; ++i) place(i, {u(gen), u(gen), u(gen)});
    const V a = at(1), b = at(2), c = at(3), d = at(4);
    // Keep well away from the collinear threshold.
    if (dot(cross(a - b, c - b), cross(a - b, c - b)) < 1e-3) continue;
    if (dot(cross(c - d, c - b), cross(c - d, c - b)) < 1e-3) continue;
    double phi = 0;
    int iflag = -1;
    FINPHI(1, 2, 3, 4, phi, iflag);
    ASSERT_EQ(iflag, 0);
    EXPECT_GT(phi, -kPi - 1e-15);
    EXPECT_LE(phi, kPi + 1e-15);
    // Near trans the two methods may land on opposite sides of the cut, such as 3.1415 against
    // -3.1415. The plain difference would be about 6.283, the wrapped one about 0.0002.
    EXPECT_NEAR(wrap_diff(phi, iupac_dihedral(a, b, c, d)), 0.0, 1e-7) << trial;
    // The reversed chain has the same torsion.
    double rev = 0;
    FINPHI(4, 3, 2, 1, rev, iflag);
    EXPECT_NEAR(wrap_diff(rev, phi), 0.0, 1e-7);
    ++checked;
  }
  EXPECT_GT(checked, 400);
}

// ---------------------------------------------------------------------------
// Centre of mass and moments of inertia

TEST_F(Geomval, CentreOfMassSkipsDummyAtoms) {
  place(1, {1, 2, 3}, 16.0);
  place(2, {-1, 0, 5}, 1.0);
  place(3, {100, 100, 100}, 50.0, 0);  // dummy
  place(4, {0, 4, -1}, 3.0);
  double xc, yc, zc;
  GETCOM(xc, yc, zc, atomtab.xyz.data());
  // The real masses add up to 16 + 1 + 3 = 20, and x gives (16 - 1 + 0) / 20 = 0.75. Counting the
  // dummy's mass of 50 would make the divisor 70 and pull the centre towards 100.
  EXPECT_NEAR(xc, (16.0 - 1.0) / 20.0, 1e-15);
  EXPECT_NEAR(yc, (32.0 + 12.0) / 20.0, 1e-15);
  EXPECT_NEAR(zc, (48.0 + 5.0 - 3.0) / 20.0, 1e-15);
  // Only dummies: the origin instead of 0/0.
  SetUp();
  // The dummy has a mass and sits away from the origin, so zeros can only come from leaving it
  // out.
  place(1, {1, 1, 1}, 5.0, 0);
  GETCOM(xc, yc, zc, atomtab.xyz.data());
  EXPECT_EQ(xc, 0.0);
  EXPECT_EQ(yc, 0.0);
  EXPECT_EQ(zc, 0.0);
}

TEST_F(Geomval, PrincipalMomentsOfKnownAndRandomBodies) {
  MEMINIT();
  // Four equal masses on a square of half-side a in the xy plane, offset.
  const double m = 2.0, a = 1.5;
  // The shift by (3, 0, 1) makes the moments come out right only if they are taken about the
  // centre of mass.
  place(1, {a + 3, a, 1}, m);
  place(2, {-a + 3, a, 1}, m);
  place(3, {a + 3, -a, 1}, m);
  place(4, {-a + 3, -a, 1}, m);
  double tmass = 0, pm[3];
  INERT(tmass, pm);
  EXPECT_NEAR(tmass, 4 * m, 1e-15);
  // About an in-plane axis through the centre each mass is at distance a, giving 4 * 2 * 2.25 =
  // 18. About the normal the squared distance is 2a^2, giving 36, which must come last.
  EXPECT_NEAR(pm[0], 4 * m * a * a, 1e-12);
  EXPECT_NEAR(pm[1], 4 * m * a * a, 1e-12);
  EXPECT_NEAR(pm[2], 8 * m * a * a, 1e-12);

  // A random cloud: the moments are the roots of the tensor's
  // characteristic polynomial; check trace, sum of 2x2 minors and determinant.
  SetUp();
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-2, 2), w(1, 20);
  for (int i = 1; i <= 7; ++i) place(i, {u(gen), u(gen), u(gen)}, w(gen));
  // Only the nucleus flag is cleared; mass and position stay. The reference sums below therefore
  // stop at atom 6.
  atomtab.iatnuc(7) = 0;  // a dummy atom takes no part
  INERT(tmass, pm);
  double mt = 0, c[3] = {0, 0, 0};
  for (int i = 1; i <= 6; ++i) {
    mt += atprop.atmass(i);
    for (int k = 0; k < 3; ++k) c[k] += atprop.atmass(i) * atomtab.xyz(i, k + 1);
  }
  for (double& x : c) x /= mt;
  double t[3][3] = {};
  for (int i = 1; i <= 6; ++i) {
    // Positions are taken relative to the centre of mass, which c holds after the division by the
    // total mass.
    const double r[3] = {atomtab.xyz(i, 1) - c[0], atomtab.xyz(i, 2) - c[1], atomtab.xyz(i, 3) - c[2]};
    const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) t[p][q] += atprop.atmass(i) * ((p == q ? r2 : 0.0) - r[p] * r[q]);
  }
  // Trace, sum of minors and determinant are the three symmetric functions of the eigenvalues, so
  // together they fix the set of moments without a diagonaliser.
  const double tr = t[0][0] + t[1][1] + t[2][2];
  const double minors = t[0][0] * t[1][1] - t[0][1] * t[1][0] + t[0][0] * t[2][2] - t[0][2] * t[2][0] +
                        t[1][1] * t[2][2] - t[1][2] * t[2][1];
  const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                     t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                     t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
  EXPECT_NEAR(tmass, mt, 1e-12);
  EXPECT_NEAR(pm[0] + pm[1] + pm[2], tr, 1e-10 * tr);
  EXPECT_NEAR(pm[0] * pm[1] + pm[0] * pm[2] + pm[1] * pm[2], minors, 1e-10 * minors);
  EXPECT_NEAR(pm[0] * pm[1] * pm[2], det, 1e-10 * det);
  // The symmetric functions are blind to order, so the ascending order needs its own check.
  EXPECT_LE(pm[0], pm[1]);
  EXPECT_LE(pm[1], pm[2]);
}

// ---------------------------------------------------------------------------
// Fragments

namespace {

using Bonds = FArray<std::int32_t, 200, 200>;

// Connected components by union-find, numbered in order of lowest atom;
// dummy atoms -1.
std::vector<int> components(int n, const Bonds& b, const std::vector<int>& real, int& count) {
  // Slot 0 is unused so that indices match the atom numbers, which start at 1.
  std::vector<int> parent(n + 1);
  std::iota(parent.begin(), parent.end(), 0);
  // Each step points x at its grandparent, which shortens the path for later lookups.
  auto find = [&](int x) { while (parent[x] != x) x = parent[x] = parent[parent[x]]; return x; };
  // Only the value 1 joins two atoms, and both must be real, so a dummy atom can't bridge two
  // fragments.
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k)
      if (b(j, k) == 1 && real[j] && real[k]) parent[find(j)] = find(k);
  std::vector<int> label(n + 1, 0), id(n + 1, 0);
  count = 0;
  for (int i = 1; i <= n; ++i) {
    if (!real[i]) { label[i] = -1; continue; }
    const int r = find(i);
    // A root gets its number when its lowest atom is met, whichever atom the root is. With a bond
    // 1-3 the root is 3, yet atom 1 is seen first and the pair becomes fragment 1.
    if (!id[r]) id[r] = ++count;
    label[i] = id[r];
  }
  // A molecule without real atoms still counts as one fragment, the result also expected of FRAG.
  if (count == 0) count = 1;
  return label;
}

}  // namespace

TEST_F(Geomval, FragmentsOfTwoWatersAndADummy) {
  static Bonds b;
  b = {};
  auto bond = [](int i, int j) { b(i, j) = b(j, i) = 1; };
  bond(1, 2);
  bond(1, 3);
  bond(4, 5);
  bond(4, 6);
  for (int i = 1; i <= 6; ++i) place(i, {double(i), 0, 0});
  // Filled with 99, which is no valid label here, so an entry left unwritten shows up.
  std::vector<std::int32_t> f(200, 99);
  int nfrag = 0;
  FRAG(nfrag, f.data(), b.data());
  EXPECT_EQ(nfrag, 2);
  EXPECT_EQ(std::vector<std::int32_t>(f.begin(), f.begin() + 6), (std::vector<std::int32_t>{1, 1, 1, 2, 2, 2}));

  place(7, {9, 9, 9}, 0.0, 0);  // dummy atom
  // The bond to the dummy is set on purpose: it must neither give atom 7 a label nor change the
  // count.
  bond(6, 7);
  FRAG(nfrag, f.data(), b.data());
  EXPECT_EQ(nfrag, 2);
  EXPECT_EQ(f[6], -1);

  // No atoms, or only dummies: one fragment.
  molsize.natom = 0;
  FRAG(nfrag, f.data(), b.data());
  EXPECT_EQ(nfrag, 1);
  SetUp();
  place(1, {0, 0, 0}, 1.0, 0);
  place(2, {1, 0, 0}, 1.0, 0);
  FRAG(nfrag, f.data(), b.data());
  EXPECT_EQ(nfrag, 1);
  EXPECT_EQ(f[0], -1);
  EXPECT_EQ(f[1], -1);
}

TEST_F(Geomval, FragmentsMatchConnectedComponentsOfRandomGraphs) {
  static Bonds b;
  std::mt19937 gen(23);
  for (int trial = 0; trial < 40; ++trial) {
    // The last trial has 5 + 39 * 5 = 200 atoms, the full dimension of Bonds.
    const int n = 5 + trial * 5;  // up to 200 atoms
    // Gives each atom about 1.2 bonds on average at any size, so that isolated atoms and larger
    // clusters both turn up.
    const double pbond = 1.2 / n;
    std::bernoulli_distribution edge(pbond), dummy(0.1);
    // The matrix is static and keeps the bonds of the previous trial until it is cleared here.
    b = {};
    SetUp();
    std::vector<int> real(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      real[i] = dummy(gen) ? 0 : 1;
      // All atoms sit at the origin, so the labels can't be derived from distances.
      place(i, {0, 0, 0}, 1.0, real[i]);
    }
    for (int j = 1; j <= n; ++j)
      for (int k = j + 1; k <= n; ++k)
        if (edge(gen)) b(j, k) = b(k, j) = 1;
    // A value other than 1 is no bond.
    if (n > 3) b(1, n) = b(n, 1) = 2;
    int want_count = 0;
    const std::vector<int> want = components(n, b, real, want_count);
    std::vector<std::int32_t> f(200, 99);
    int nfrag = 0;
    FRAG(nfrag, f.data(), b.data());
    EXPECT_EQ(nfrag, want_count) << "n " << n;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(f[i - 1], want[i]) << "n " << n << " atom " << i;
  }
}

// ---------------------------------------------------------------------------
// Heteroatom tests

TEST(GeomvalHetero, IsHetero) {
  // Equal elements give 0, and so does carbon with hydrogen in either order. Hydrogen with oxygen
  // or nitrogen gives 1.
  struct Case { int z1, z2, ihet; };
  const Case cases[] = {{6, 8, 1}, {8, 6, 1}, {1, 6, 0}, {6, 1, 0}, {7, 7, 0},
                        {6, 6, 0}, {1, 1, 0}, {1, 8, 1}, {7, 1, 1}, {17, 6, 1}};
  for (const Case& c : cases) {
    int ihet = -1;
    ISHETERO(c.z1, c.z2, ihet);
    EXPECT_EQ(ihet, c.ihet) << c.z1 << "-" << c.z2;
  }
}

TEST(GeomvalHetero, GmpHetero) {
  // Unlike ISHETERO, equal pairs such as N-N and H-H give 1 here. C-C gives 1 for multiple bonds
  // with igvball 0 or 1 but 0 with igvball 4, while C-H stays 0 in every row.
  struct Case { int z1, z2, nbond, igvball, ihet; };
  const Case cases[] = {
      {6, 6, 2, 0, 1}, {6, 6, 2, 4, 0}, {6, 6, 1, 0, 0}, {6, 6, 1, 4, 0}, {6, 6, 3, 1, 1},
      {6, 1, 1, 0, 0}, {1, 6, 1, 0, 0}, {1, 6, 2, 4, 0}, {6, 8, 1, 0, 1}, {8, 6, 1, 4, 1},
      {7, 7, 1, 0, 1}, {8, 8, 2, 4, 1}, {1, 1, 1, 0, 1}, {6, 7, 0, 4, 1},
  };
  for (const Case& c : cases) {
    methflg.igvball = c.igvball;
    int ihet = -1;
    GMPHETERO(c.z1, c.z2, c.nbond, ihet);
    EXPECT_EQ(ihet, c.ihet) << c.z1 << "-" << c.z2 << " nbond " << c.nbond << " igvball " << c.igvball;
  }
  // This test has no fixture to restore the global flag, so it puts back 0 for the tests that
  // follow.
  methflg.igvball = 0;
}

// ---------------------------------------------------------------------------
// GVB orbitals

namespace {

class GeomvalGvb : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    gvbci = {};
    paircnt = {};
    basdim.nfb = 4;
  }
  JobDir dir_;
  // Members are initialised in order of declaration, so dir_ must stay above this one, which uses
  // it.
  const std::string out_ = (dir_ / "out").string();
};

}  // namespace

TEST_F(GeomvalGvb, PairFunctionIsKeptAndOverlapIsTheRatio) {
  // Natural orbitals 2 and 3 of four unit vectors; coefficients c1, c2.
  struct Case { double c1, c2; };
  // All rows have c1 > 0 and c2 <= 0. The last one gives a negative overlap, (0.3 - 0.9) / 1.2 =
  // -0.5, which is still usable.
  for (const Case cs : {Case{0.99388373, -0.11043153}, Case{0.8, -0.6}, Case{1.0, 0.0}, Case{0.3, -0.9}}) {
    paircnt.npair = 1;
    gvbci.cipr(1, 1) = cs.c1;
    gvbci.cipr(1, 2) = cs.c2;
    gvbci.iorbpr(1, 1) = 2;
    gvbci.iorbpr(1, 2) = 3;
    std::vector<double> c(16, 0.0);
    for (int k = 0; k < 4; ++k) c[k * 4 + k] = 1.0;
    GVBORBS(c.data());
    // Storage is by column with four rows, so offset 4 is orbital 2 and offset 8 is orbital 3.
    const double* a = &c[4];
    const double* b = &c[8];
    // Columns 1 and 4 are untouched.
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[15], 1.0);
    double sab = 0, saa = 0;
    for (int r = 0; r < 4; ++r) {
      sab += a[r] * b[r];
      saa += a[r] * a[r];
    }
    EXPECT_NEAR(saa, 1.0, 1e-14);
    // For 0.8 and -0.6 this is 0.2 / 1.4, about 0.143.
    EXPECT_NEAR(sab, (cs.c1 + cs.c2) / (cs.c1 - cs.c2), 1e-14);
    // (a b + b a)/2 = (c1 g g + c2 u u)/(c1 - c2).
    for (int p = 0; p < 4; ++p)
      for (int q = 0; q < 4; ++q) {
        const double lhs = 0.5 * (a[p] * b[q] + b[p] * a[q]);
        const double rhs = ((p == 1 && q == 1) ? cs.c1 : 0.0) + ((p == 2 && q == 2) ? cs.c2 : 0.0);
        EXPECT_NEAR(lhs, rhs / (cs.c1 - cs.c2), 1e-14);
      }
    if (cs.c2 == 0.0) {
      // h = 1, s = 0: orbital i unchanged, orbital j a copy of it.
      for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(a[r], r == 1 ? 1.0 : 0.0);
        EXPECT_EQ(b[r], a[r]);
      }
    }
  }
  // The output has to be flushed before the file is read. Usable coefficients must print no
  // warning.
  fio::flush(6);
  EXPECT_EQ(read_file(out_), "");
}

TEST_F(GeomvalGvb, UnusableCoefficientsKeepTheNaturalOrbitals) {
  struct Case { double c1, c2; };
  // In order: c1 - c2 is zero; c1 is negative; the overlap would be 1.0 / 0.8 = 1.25, beyond 1; c1
  // is zero and the overlap would be -1.
  const Case cases[] = {{0.5, 0.5}, {-0.9, 0.1}, {0.9, 0.1}, {0.0, -1.0}};
  paircnt.npair = 4;
  for (int k = 1; k <= 4; ++k) {
    gvbci.cipr(k, 1) = cases[k - 1].c1;
    // All four pairs share orbitals 1 and 2, so a change made for any one of them shows in the
    // single comparison at the end.
    gvbci.cipr(k, 2) = cases[k - 1].c2;
    gvbci.iorbpr(k, 1) = 1;
    gvbci.iorbpr(k, 2) = 2;
  }
  // Two columns of four rows, matching nfb = 4.
  std::vector<double> c = {0.6, 0.8, 0, 0, 0, 0, 1, 0};
  const std::vector<double> before = c;
  GVBORBS(c.data());
  EXPECT_EQ(c, before);
  for (double x : c) EXPECT_FALSE(std::isnan(x));
  fio::flush(6);
  std::string want;
  // One warning per pair, in pair order. The inner loop is there because list-directed output
  // comes back as a list of records.
  for (int k = 1; k <= 4; ++k)
    for (const auto& r : fio::list_directed(fio::Items(" Warning: GVB pair", k, " has CI coefficients",
                                                       cases[k - 1].c1, cases[k - 1].c2,
                                                       " : its natural orbitals are kept")))
      want += r + "\n";
  EXPECT_EQ(read_file(out_), want);
}
