// Alignment of geometries: the rotation helpers against closed forms and
// finite differences, UNROTMOL on identical, turned, inverted, flat and partly
// flagged geometries, the fit (BESTROT through ALIGNMOL) on known rotations
// and translations and against mass-weighted Kabsch fits by numpy
// (tests/fixtures/geometry/kabsch.txt, made by
// tests/oracle/align_kabsch/make_kabsch.py), its stopping rule, the trace,
// and the fatal paths.
#include "main/geometry/align.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/zmatout.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat = std::vector<double>;  // 3 x 3 column-major
using Vec = std::vector<double>;

const double kPi = std::acos(-1.0);

double at(const Mat& m, int i, int j) { return m[std::size_t((i - 1) + 3 * (j - 1))]; }

Mat mul(const Mat& a, const Mat& b) {
  Mat c(9, 0.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int l = 1; l <= 3; ++l) c[std::size_t((i - 1) + 3 * (j - 1))] += at(a, i, l) * at(b, l, j);
  return c;
}
Mat transpose(const Mat& a) {
  Mat t(9);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) t[std::size_t((i - 1) + 3 * (j - 1))] = at(a, j, i);
  return t;
}
// By rows, as a matrix is written on paper.
Mat rows(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
         double a33) {
  return {a11, a21, a31, a12, a22, a32, a13, a23, a33};
}
Mat rz(double t) { return rows(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1); }
Mat ry(double t) { return rows(std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)); }
Mat rx(double t) { return rows(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)); }
Mat eye() { return rows(1, 0, 0, 0, 1, 0, 0, 0, 1); }
double det(const Mat& m) {
  return at(m, 1, 1) * (at(m, 2, 2) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 2)) -
         at(m, 1, 2) * (at(m, 2, 1) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 1)) +
         at(m, 1, 3) * (at(m, 2, 1) * at(m, 3, 2) - at(m, 2, 2) * at(m, 3, 1));
}
Mat eulrot(double a1, double a2, double a3) {
  Mat r(9);
  const double e[3] = {a1, a2, a3};
  EULROT(e, r.data());
  return r;
}
double max_diff(const Mat& a, const Mat& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

struct Atom {
  double mass, x, y, z;
};

// The moving geometry's turn: x -> G x + d.
void place(XyzTable& xyz, const std::vector<Atom>& atoms, const Mat& g, const Vec& d) {
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const double p[3] = {atoms[k].x, atoms[k].y, atoms[k].z};
    for (int r = 1; r <= 3; ++r) {
      double s = d[std::size_t(r - 1)];
      for (int c = 1; c <= 3; ++c) s += at(g, r, c) * p[c - 1];
      xyz(int(k) + 1, r) = s;
    }
  }
}
double table_diff(int n, const XyzTable& a, const XyzTable& b) {
  double d = 0.0;
  for (int k = 1; k <= n; ++k)
    for (int c = 1; c <= 3; ++c) d = std::max(d, std::fabs(a(k, c) - b(k, c)));
  return d;
}
int count_starting(const Lines& lines, const std::string& head) {
  int n = 0;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) ++n;
  return n;
}

// An asymmetric five-atom molecule (bohr, amu) whose centre of mass is not
// at the origin.
const std::vector<Atom> kMolecule = {
    {12.0, 0.4, -0.3, 0.2}, {15.99491462, 2.6, 0.1, -0.5}, {1.00782503, -0.5, 1.7, 0.9},
    {1.00782503, -0.9, -1.6, 0.6}, {14.00307401, 0.7, -0.4, -2.4}};

class Align : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    set_molecule(kMolecule);
  }
  // Atom count, masses and all four flags; xyz1 holds the atoms.
  void set_molecule(const std::vector<Atom>& atoms) {
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    molsize.natom = int(atoms.size());
    for (int k = 1; k <= molsize.natom; ++k) {
      atprop.atmass(k) = atoms[std::size_t(k - 1)].mass;
      atomtab.iatbas(k) = atomtab.iatgrd(k) = atomtab.iatdaf(k) = atomtab.iatnuc(k) = 1;
    }
    xyz1_ = XyzTable{};
    xyz2_ = XyzTable{};
    place(xyz1_, atoms, eye(), {0, 0, 0});
  }
  // ALIGNMOL hands the moving geometry's centre of mass to the model
  // routine; BESTROT and ROTFUNC called on their own fit about the centre
  // handed last. This sets it to p with an alignment of a two-atom copy.
  void hand_centre(double x, double y, double z) {
    std::vector<Atom> pair = {{1.0, x - 1.0, y - 0.5, z}, {1.0, x + 1.0, y + 0.5, z}};
    set_molecule(pair);
    XyzTable moving = xyz1_;
    Mat rot(9);
    Vec t(3, 0.0);
    double chisq = 0.0;
    ALIGNMOL(xyz1_, moving, rot.data(), t.data(), 1, 0, chisq);
  }
  void use(const std::vector<Atom>& atoms) { set_molecule(atoms); }

  XyzTable xyz1_{}, xyz2_{};
};

// ---------------------------------------------------------------------------
// Rotation helpers

const double kAngles[][3] = {{0.3, 0.7, -1.1}, {0.0, 0.0, 0.0}, {-2.9, 2.5, 3.0},
                             {1.2, -0.4, 0.05}, {kPi, kPi / 2, -kPi / 3}, {0.6, 1e-7, 0.2}};

TEST(AlignRotations, EulrotIsTheZyzProductAndProper) {
  for (const auto& a : kAngles) {
    const Mat r = eulrot(a[0], a[1], a[2]);
    EXPECT_LT(max_diff(r, mul(rz(a[2]), mul(ry(a[1]), rz(a[0])))), 1e-15) << a[0] << " " << a[1] << " " << a[2];
    EXPECT_LT(max_diff(mul(transpose(r), r), eye()), 1e-15);
    EXPECT_NEAR(det(r), 1.0, 1e-15);
  }
}

TEST(AlignRotations, DeulrotMatchesCentralDifferences) {
  const double h = 1e-5;
  for (const auto& a : kAngles) {
    Mat d[3] = {Mat(9), Mat(9), Mat(9)};
    DEULROT(a, d[0].data(), d[1].data(), d[2].data());
    for (int j = 0; j < 3; ++j) {
      double ap[3] = {a[0], a[1], a[2]}, am[3] = {a[0], a[1], a[2]};
      ap[j] += h;
      am[j] -= h;
      const Mat rp = eulrot(ap[0], ap[1], ap[2]), rm = eulrot(am[0], am[1], am[2]);
      Mat fd(9);
      for (std::size_t k = 0; k < 9; ++k) fd[k] = (rp[k] - rm[k]) / (2 * h);
      EXPECT_LT(max_diff(d[j], fd), 1e-9) << "angle " << j + 1 << " at " << a[0] << " " << a[1] << " " << a[2];
    }
  }
}

struct InveulCase {
  const char* what;
  double from[3];
  double expect[3];
};

TEST(AlignRotations, InveulAngles) {
  const InveulCase cases[] = {
      {"regular", {0.3, 0.7, -1.1}, {0.3, 0.7, -1.1}},
      {"negative middle angle", {0.3, -0.7, -1.1}, {0.3 - kPi, 0.7, -1.1 + kPi}},
      {"middle angle below 1e-6: the turn about z goes into a1", {0.3, 1e-8, -1.1}, {-0.8, 0.0, 0.0}},
      {"identity", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
  };
  for (const InveulCase& c : cases) {
    const Mat r = eulrot(c.from[0], c.from[1], c.from[2]);
    double e[3];
    INVEUL(r.data(), e);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(e[j], c.expect[j], 1e-12) << c.what << ", angle " << j + 1;
  }
}

TEST(AlignRotations, InveulReproducesTheRotation) {
  // Half turns about axes in the xy plane (a2 = pi, where the general
  // formula would divide 0 by 0) and a spread of ordinary rotations.
  const Mat cases[] = {rows(1, 0, 0, 0, -1, 0, 0, 0, -1), rows(-1, 0, 0, 0, 1, 0, 0, 0, -1),
                       rows(0, 1, 0, 1, 0, 0, 0, 0, -1), eulrot(0.4, kPi, 1.0),
                       eulrot(2.0, 3.0, -0.5), eulrot(-1.0, 0.2, 2.5), mul(rx(0.7), ry(-1.3))};
  for (const Mat& r : cases) {
    double e[3];
    INVEUL(r.data(), e);
    for (double v : e) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(e[1], 0.0);
    EXPECT_LE(e[1], kPi);
    EXPECT_LT(max_diff(eulrot(e[0], e[1], e[2]), r), 1e-12);
  }
}

TEST(AlignRotations, AxisrotAboutXAndY) {
  Mat r(9);
  AXISROT(1, 0.4, r.data());
  EXPECT_LT(max_diff(r, rx(0.4)), 1e-16);
  AXISROT(2, -1.3, r.data());
  EXPECT_LT(max_diff(r, ry(-1.3)), 1e-16);
}

struct RotxyzCase {
  const char* what;
  Mat rot;
  double c[3];
  double from[3], to[3];
};

TEST(AlignRotations, RotxyzTurnsAboutTheCentreWithoutAddingItBack) {
  const RotxyzCase cases[] = {
      {"identity", eye(), {1, 0, 0}, {0.5, -2.0, 3.0}, {-0.5, -2.0, 3.0}},
      {"identity, origin", eye(), {1, 0, 0}, {0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}},
      {"quarter turn about z", rz(kPi / 2), {1, 2, 3}, {2, 2, 3}, {0, 1, 0}},
      {"quarter turn about z", rz(kPi / 2), {1, 2, 3}, {1, 4, 4}, {-2, 0, 1}},
  };
  for (const RotxyzCase& c : cases) {
    XyzTable xyz{};
    for (int j = 1; j <= 3; ++j) {
      xyz(1, j) = c.from[j - 1];
      xyz(2, j) = 7.0;  // beyond n: untouched
    }
    ROTXYZ(1, xyz, c.rot.data(), c.c);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(xyz(1, j), c.to[j - 1], 1e-15) << c.what;
      EXPECT_EQ(xyz(2, j), 7.0) << c.what;
    }
  }
}

class AlignFatal : public Align {};

TEST_F(AlignFatal, AxisrotBadAxis) {
  Mat r(9);
  EXPECT_EQ(dir_.fatal_message([&] { AXISROT(3, 0.1, r.data()); }), Lines{"  Bad axis in axisrot:           3"});
  EXPECT_EQ(dir_.fatal_message([&] { AXISROT(0, 0.1, r.data()); }), Lines{"  Bad axis in axisrot:           0"});
}

TEST_F(AlignFatal, RotfuncIndexOutOfRange) {
  // Five atoms: data points 1..15.
  const double a[6] = {0.1, 0.2, 0.3, 0, 0, 0};
  std::vector<double> x(15, 0.0);
  double ymod = 0.0, dyda[6];
  EXPECT_EQ(dir_.fatal_message([&] { ROTFUNC(x.data(), a, 0, ymod, dyda, 6); }),
            (Lines{" index out of bounds in rotfunc", " ix =     0,  nat3 =    15"}));
  EXPECT_EQ(dir_.fatal_message([&] { ROTFUNC(x.data(), a, 16, ymod, dyda, 6); }),
            (Lines{" index out of bounds in rotfunc", " ix =    16,  nat3 =    15"}));
}

// ---------------------------------------------------------------------------
// The model routine

TEST_F(Align, RotfuncTurnsAboutTheHandedCentreAndShifts) {
  hand_centre(0.5, -1.0, 2.0);
  use(kMolecule);
  const double c2[3] = {0.5, -1.0, 2.0};
  const double a[6] = {0.3, 0.9, -0.4, 0.25, -0.5, 1.5};
  const Mat r = eulrot(a[0], a[1], a[2]);
  Mat d[3] = {Mat(9), Mat(9), Mat(9)};
  DEULROT(a, d[0].data(), d[1].data(), d[2].data());
  const int n = molsize.natom;
  std::vector<double> x(std::size_t(3 * n));
  for (int k = 1; k <= n; ++k)
    for (int c = 1; c <= 3; ++c) x[std::size_t(3 * (k - 1) + c - 1)] = xyz1_(k, c) + 0.1 * k;
  for (int i = 1; i <= 3 * n; ++i) {
    const int k = (i - 1) / 3 + 1, c = (i - 1) % 3 + 1;
    double ymod = 0.0, dyda[6] = {-9, -9, -9, -9, -9, -9};
    ROTFUNC(x.data(), a, i, ymod, dyda, 6);
    double want = c2[c - 1] + a[3 + c - 1], dwant[3] = {0, 0, 0};
    for (int j = 1; j <= 3; ++j) {
      const double v = x[std::size_t(3 * (k - 1) + j - 1)] - c2[j - 1];
      want += at(r, j, c) * v;
      for (int p = 0; p < 3; ++p) dwant[p] += at(d[p], j, c) * v;
    }
    EXPECT_NEAR(ymod, want, 1e-14) << i;
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(dyda[p], dwant[p], 1e-14) << i;
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(dyda[2 + p], p == c ? 1.0 : 0.0) << i;
  }
}

TEST_F(Align, RotfuncWithoutTheFirstPointKeepsTheLastRotation) {
  hand_centre(0.0, 0.0, 0.0);
  use(kMolecule);
  const int n = molsize.natom;
  std::vector<double> x(std::size_t(3 * n));
  for (int k = 1; k <= n; ++k)
    for (int c = 1; c <= 3; ++c) x[std::size_t(3 * (k - 1) + c - 1)] = xyz1_(k, c);
  const double a[6] = {0.3, 0.9, -0.4, 0, 0, 0}, b[6] = {-1.0, 2.0, 0.5, 3, 3, 3};
  double y2a = 0.0, dyda[6];
  for (int i = 1; i <= 3 * n; ++i) {
    double ymod = 0.0;
    ROTFUNC(x.data(), a, i, ymod, dyda, 6);
    if (i == 2) y2a = ymod;
  }
  double ymod = 0.0;
  ROTFUNC(x.data(), b, 2, ymod, dyda, 6);
  EXPECT_EQ(ymod, y2a);
}

// ---------------------------------------------------------------------------
// UNROTMOL

TEST_F(Align, UnrotmolOfIdenticalGeometriesIsTheIdentity) {
  Mat r(9, -5.0);
  int ident = -1;
  double rmsd = -1.0;
  UNROTMOL(xyz1_, xyz1_, r.data(), ident, rmsd);
  EXPECT_LT(max_diff(r, eye()), 1e-13);
  EXPECT_EQ(ident, 1);
  EXPECT_LT(rmsd, 0.001);
  EXPECT_GE(rmsd, 0.0);
}

TEST_F(Align, UnrotmolOfOneAtom) {
  molsize.natom = 1;
  xyz2_(1, 1) = 4.0;
  Mat r(9, -5.0);
  int ident = -1;
  double rmsd = -1.0;
  UNROTMOL(xyz1_, xyz2_, r.data(), ident, rmsd);
  EXPECT_EQ(r, eye());
  EXPECT_EQ(ident, 1);
  EXPECT_EQ(rmsd, 0.0);
}

TEST_F(Align, UnrotmolFindsTheTurnOfAMovedCopy) {
  const Mat g = eulrot(0.8, 2.1, -1.7);
  place(xyz2_, kMolecule, g, {3.0, -1.0, 0.5});
  Mat r(9);
  int ident = 0;
  double rmsd = 1.0;
  UNROTMOL(xyz1_, xyz2_, r.data(), ident, rmsd);
  EXPECT_LT(max_diff(r, g), 1e-12);
  EXPECT_EQ(ident, 1);
  EXPECT_LT(rmsd, 1e-12);
}

TEST_F(Align, UnrotmolTurnsEachAxisOnItsOwn) {
  // The point-inverted copy: every axis is reversed, so R = -1 (not a
  // rotation), and R^T still maps the copy onto the molecule.
  for (int k = 1; k <= molsize.natom; ++k)
    for (int c = 1; c <= 3; ++c) xyz2_(k, c) = -xyz1_(k, c);
  Mat r(9);
  int ident = 0;
  double rmsd = 1.0;
  UNROTMOL(xyz1_, xyz2_, r.data(), ident, rmsd);
  EXPECT_LT(max_diff(r, rows(-1, 0, 0, 0, -1, 0, 0, 0, -1)), 1e-12);
  EXPECT_EQ(ident, 1);
  EXPECT_LT(rmsd, 1e-12);
}

struct Unrot {
  Mat rot = Mat(9);
  int ident = -1;
  double rmsd = -1.0;
};

TEST_F(Align, UnrotmolCountsOnlyFlaggedAtomsAndDividesByNatomPlusOne) {
  // A distorted copy: the agreement measure is sqrt(sum |R^T d2 - d1|^2) /
  // (natom + 1) over the atoms that carry any of the four flags. A
  // counterpoise atom (basis functions only) takes part without moving the
  // centre of mass; an atom without flags, far off and moved a lot, changes
  // neither R nor the sum, only the divisor.
  const Mat g = eulrot(-0.6, 1.3, 2.2);
  auto run = [&](bool ghost) {
    std::vector<Atom> atoms = kMolecule;
    atoms.push_back({1.0, 1.5, 1.5, 1.5});
    if (ghost) atoms.push_back({5.0, 40.0, -30.0, 20.0});
    use(atoms);
    atomtab.iatgrd(6) = atomtab.iatdaf(6) = atomtab.iatnuc(6) = 0;
    place(xyz2_, atoms, g, {1.0, 2.0, 3.0});
    xyz2_(2, 1) += 0.3;
    xyz2_(4, 3) -= 0.2;
    if (ghost) {
      atomtab.iatbas(7) = atomtab.iatgrd(7) = atomtab.iatdaf(7) = atomtab.iatnuc(7) = 0;
      xyz2_(7, 2) += 100.0;
    }
    Unrot u;
    UNROTMOL(xyz1_, xyz2_, u.rot.data(), u.ident, u.rmsd);
    return u;
  };
  const Unrot with = run(true), without = run(false);
  EXPECT_LT(max_diff(with.rot, without.rot), 1e-12);
  EXPECT_NEAR(with.rmsd * 8.0, without.rmsd * 7.0, 1e-13);

  // The measure by hand from R: atoms 1..6 (the counterpoise atom last),
  // the centres of mass of atoms 1..5.
  double c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0}, mt = 0.0;
  for (int k = 1; k <= 5; ++k) {
    const double m = kMolecule[std::size_t(k - 1)].mass;
    mt += m;
    for (int c = 1; c <= 3; ++c) {
      c1[c - 1] += m * xyz1_(k, c);
      c2[c - 1] += m * xyz2_(k, c);
    }
  }
  double sum = 0.0;
  for (int k = 1; k <= 6; ++k)
    for (int row = 1; row <= 3; ++row) {
      double q = 0.0;
      for (int c = 1; c <= 3; ++c) q += at(without.rot, c, row) * (xyz2_(k, c) - c2[c - 1] / mt);
      const double e = q - (xyz1_(k, row) - c1[row - 1] / mt);
      sum += e * e;
    }
  EXPECT_NEAR(without.rmsd, std::sqrt(sum) / 7.0, 1e-13);
  EXPECT_GT(without.rmsd, 0.001);
  EXPECT_EQ(without.ident, 0);
  EXPECT_EQ(with.ident, 0);
  // Still a fair first guess of the turn.
  EXPECT_LT(max_diff(without.rot, g), 0.2);
}

TEST_F(AlignFatal, UnrotmolFailedDiagonalization) {
  xyz2_ = xyz1_;
  xyz2_(2, 1) = std::nan("");
  Mat r(9);
  int ident = 0;
  double rmsd = 0.0;
  // A NaN coordinate: the eigenvalue iteration does not converge (the
  // code is the library's; reference LAPACK gives 2).
  const Lines msg = dir_.fatal_message([&] { UNROTMOL(xyz1_, xyz2_, r.data(), ident, rmsd); });
  ASSERT_EQ(msg.size(), 2u);
  EXPECT_EQ(msg[0], " error diagonalizing pseudo-moment matrix");
  // " info = " and a positive code in five columns.
  ASSERT_EQ(msg[1].size(), 13u) << msg[1];
  EXPECT_EQ(msg[1].substr(0, 8), " info = ");
  EXPECT_GT(std::stoi(msg[1].substr(8)), 0) << msg[1];
}

TEST_F(Align, UnrotmolTrace) {
  kwopts.ip(70) = 5;
  Mat r(9);
  int ident = 0;
  double rmsd = 0.0;
  UNROTMOL(xyz1_, xyz1_, r.data(), ident, rmsd);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], " ...unrotmol:");
  for (int i = 1; i <= 3; ++i) {
    std::istringstream in(out[std::size_t(i)]);
    double v[3];
    ASSERT_TRUE(in >> v[0] >> v[1] >> v[2]) << out[std::size_t(i)];
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v[j - 1], at(r, i, j));
  }
}

// ---------------------------------------------------------------------------
// ALIGNMOL and BESTROT

TEST_F(Align, AlignmolRecoversAKnownRotationAndTranslation) {
  // The molecule centred at its centre of mass, then turned by G and
  // shifted by d: the fit gives R = G and t = -d, and the moving geometry
  // lands on the target.
  std::vector<Atom> atoms = kMolecule;
  double m = 0.0, c[3] = {0, 0, 0};
  for (const Atom& a : atoms) {
    m += a.mass;
    c[0] += a.mass * a.x;
    c[1] += a.mass * a.y;
    c[2] += a.mass * a.z;
  }
  for (Atom& a : atoms) {
    a.x -= c[0] / m;
    a.y -= c[1] / m;
    a.z -= c[2] / m;
  }
  use(atoms);
  const Mat g = eulrot(1.9, 0.6, -2.4);
  const Vec d = {2.0, -3.5, 0.75};
  place(xyz2_, atoms, g, d);
  Mat r(9);
  Vec t(3, 0.0);
  double chisq = -1.0;
  ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 1, chisq);
  EXPECT_LT(max_diff(r, g), 1e-9);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[std::size_t(k)], -d[std::size_t(k)], 1e-9);
  EXPECT_LT(table_diff(molsize.natom, xyz2_, xyz1_), 1e-9);
  EXPECT_GE(chisq, 0.0);
  EXPECT_LT(chisq, 1e-16);
}

struct TurnCase {
  const char* what;
  double eul[3];
  double shift[3];
};

TEST_F(Align, AlignmolBringsATurnedCopyBackAsTheGeometryDriverCallsIt) {
  const TurnCase cases[] = {
      {"general", {0.8, 2.1, -1.7}, {3.0, -1.0, 0.5}},
      {"near the z-axis lock", {0.4, 1e-9, 0.3}, {0.0, 0.0, -2.0}},
      {"half turn about x", {-kPi / 2, kPi, kPi / 2}, {1.0, 1.0, 1.0}},
      {"half turn about z", {kPi, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      {"unturned", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
  };
  for (const TurnCase& c : cases) {
    use(kMolecule);
    const Mat g = eulrot(c.eul[0], c.eul[1], c.eul[2]);
    place(xyz2_, kMolecule, g, {c.shift[0], c.shift[1], c.shift[2]});
    XyzTable before = xyz2_;
    Mat r(9);
    Vec t(3, 0.0);
    double chisq = -1.0;
    ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
    EXPECT_LT(max_diff(r, g), 1e-9) << c.what;
    EXPECT_LT(table_diff(molsize.natom, xyz2_, xyz1_), 1e-9) << c.what;
    EXPECT_LT(chisq, 1e-16) << c.what;
    // The translation is not fitted: t = c1 - c2, c2 the moved centre.
    double m = 0.0, c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
    for (int k = 1; k <= molsize.natom; ++k) {
      const double w = kMolecule[std::size_t(k - 1)].mass;
      m += w;
      for (int j = 1; j <= 3; ++j) {
        c1[j - 1] += w * xyz1_(k, j);
        c2[j - 1] += w * before(k, j);
      }
    }
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(t[std::size_t(j)], (c1[j] - c2[j]) / m, 1e-12) << c.what;
  }
}

// Planar and linear molecules turned half way about an axis across them.
// The pseudo-moment axis across the plane (two axes across the line) has
// only vanishing projections, so either sign matches; the one that leaves
// the first guess a reflection would start the fit on the far side of a
// saddle it cannot leave (the tilt out of the plane has zero slope).
struct FlatCase {
  const char* what;
  std::vector<Atom> atoms;
  Mat turn;
};

TEST_F(Align, FlatMoleculesTurnedHalfWay) {
  const std::vector<Atom> planar = {{12.0, 0.0, 0.0, 0.0}, {12.0, 2.5, 0.3, 0.0}, {15.99, -1.4, 2.1, 0.0},
                                    {1.008, -1.1, -1.8, 0.0}, {1.008, 3.6, 2.0, 0.0}};
  // The same molecule in a tilted plane.
  std::vector<Atom> tilted = planar;
  const Mat q = eulrot(0.7, 1.1, -0.4);
  for (Atom& a : tilted) {
    const double p[3] = {a.x, a.y, a.z};
    a.x = at(q, 1, 1) * p[0] + at(q, 1, 2) * p[1] + at(q, 1, 3) * p[2];
    a.y = at(q, 2, 1) * p[0] + at(q, 2, 2) * p[1] + at(q, 2, 3) * p[2];
    a.z = at(q, 3, 1) * p[0] + at(q, 3, 2) * p[1] + at(q, 3, 3) * p[2];
  }
  const std::vector<Atom> linear = {{12.0, 0.0, 0.0, 0.0}, {15.99, 0.0, 0.0, 2.2}, {14.0, 0.0, 0.0, -2.1}};
  // Half turn about the in-plane axis q (1, 1, 0) / sqrt(2) of the tilted plane.
  const Mat half = mul(q, mul(mul(rz(kPi / 4), mul(rx(kPi), rz(-kPi / 4))), transpose(q)));
  const FlatCase cases[] = {
      {"planar, about x", planar, rx(kPi)},
      {"planar, about y", planar, ry(kPi)},
      {"planar, about z", planar, rz(kPi)},
      {"planar, about x and shifted", planar, rx(kPi)},
      {"tilted plane, about an axis in it", tilted, half},
      {"tilted plane, about its normal", tilted, mul(q, mul(rz(kPi), transpose(q)))},
      {"linear, about x", linear, rx(kPi)},
      {"linear, about y", linear, ry(kPi)},
  };
  for (const FlatCase& c : cases) {
    use(c.atoms);
    place(xyz2_, c.atoms, c.turn, {0.5, 0.5, 0.5});
    Mat r(9);
    int ident = 0;
    double rmsd = 1.0;
    UNROTMOL(xyz1_, xyz2_, r.data(), ident, rmsd);
    EXPECT_NEAR(det(r), 1.0, 1e-12) << c.what;
    EXPECT_LT(rmsd, 1e-12) << c.what;
    EXPECT_EQ(ident, 1) << c.what;
    Vec t(3, 0.0);
    double chisq = -1.0;
    ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
    EXPECT_LT(table_diff(molsize.natom, xyz2_, xyz1_), 1e-9) << c.what;
    EXPECT_LT(chisq, 1e-16) << c.what;
  }
}

// Linear moving geometries on the z axis: no data point depends on a3 (nor
// on a1 while a2 is 0), so those angles are held out of the fit instead of
// making its normal equations singular. For a line the best fit is known in
// closed form: atom k at signed distance s_k from the centre goes to
// c1 + s_k u, u along sum_k m_k s_k (y_k - c1).
struct LineCase {
  const char* what;
  std::vector<double> s;  // moving atoms at (0, 0, s_k)
  std::vector<Atom> target;
};

TEST_F(Align, LinearMovingGeometryOnTheZAxis) {
  const LineCase cases[] = {
      {"the same diatomic", {0.0, 1.4}, {{1.008, 0, 0, 0}, {1.008, 0, 0, 1.4}}},
      {"a longer diatomic", {0.0, 1.7}, {{1.008, 0, 0, 0}, {1.008, 0, 0, 1.4}}},
      {"a diatomic along x", {0.0, 1.4}, {{1.008, 0, 0, 0}, {1.008, -1.4, 0, 0}}},
      {"a linear triatomic, bent target",
       {-2.2, 0.0, 2.0},
       {{12.0, -1.1, 0.4, -1.9}, {14.0, 0.0, 0.0, 0.0}, {1.008, 1.2, -0.3, 1.5}}},
  };
  for (const LineCase& c : cases) {
    use(c.target);
    for (int k = 1; k <= molsize.natom; ++k) {
      xyz2_(k, 1) = xyz2_(k, 2) = 0.0;
      xyz2_(k, 3) = c.s[std::size_t(k - 1)];
    }
    double m = 0.0, c1[3] = {0, 0, 0}, sc = 0.0;
    for (int k = 1; k <= molsize.natom; ++k) {
      const double w = c.target[std::size_t(k - 1)].mass;
      m += w;
      sc += w * xyz2_(k, 3);
      for (int j = 1; j <= 3; ++j) c1[j - 1] += w * xyz1_(k, j);
    }
    for (double& v : c1) v /= m;
    sc /= m;
    double u[3] = {0, 0, 0};
    for (int k = 1; k <= molsize.natom; ++k)
      for (int j = 1; j <= 3; ++j)
        u[j - 1] += c.target[std::size_t(k - 1)].mass * (xyz2_(k, 3) - sc) * (xyz1_(k, j) - c1[j - 1]);
    const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    Mat r(9);
    Vec t(3, 0.0);
    double chisq = -1.0;
    const Vec s = c.s;
    ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
    for (int k = 1; k <= molsize.natom; ++k)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(xyz2_(k, j), c1[j - 1] + (s[std::size_t(k - 1)] - sc) * u[j - 1] / norm, 1e-8)
            << c.what << ", atom " << k;
    EXPECT_NEAR(det(r), 1.0, 1e-12) << c.what;
  }
}

TEST_F(Align, AnglesWithoutEffectAreHeldFixed) {
  // A diatomic on the z axis starting from a2 = 0: a1 and a3 have no
  // effect, only a2 is fitted; they go to the end of the list.
  use({{1.008, 0, 0, 0}, {1.008, 0, 0, 1.4}});
  xyz2_ = xyz1_;
  xyz2_(2, 3) = 1.5;
  kwopts.ip(70) = 2;
  Mat r(9);
  Vec t(3, 0.0);
  double chisq = -1.0;
  testing::internal::CaptureStdout();
  ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_starting(dir_.lines(), "  Neuler:            1   Indx():            2           4           5"
                                         "           6           1           3"),
            1);
  EXPECT_LT(max_diff(r, eye()), 1e-12);
}

TEST_F(Align, AlignmolOfOneAtomChangesNothing) {
  molsize.natom = 1;
  xyz2_(1, 1) = 4.0;
  xyz2_(1, 2) = -1.0;
  const XyzTable before = xyz2_;
  Mat r(9, -5.0);
  Vec t = {0.1, 0.2, 0.3};
  double chisq = 7.5;
  ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 1, chisq);
  EXPECT_EQ(r, eye());
  EXPECT_EQ(table_diff(plimit::npa, xyz2_, before), 0.0);
  EXPECT_EQ(t, (Vec{0.1, 0.2, 0.3}));
  EXPECT_EQ(chisq, 7.5);
  EXPECT_TRUE(dir_.lines().empty());
}

// The mass-weighted Kabsch fits of the fixture.
struct KabschMolecule {
  std::string name;
  std::vector<Atom> target;
  std::vector<std::vector<double>> moving, aligned;
  Mat rot = Mat(9);
};

std::vector<KabschMolecule> read_kabsch() {
  std::ifstream in(source_dir() / "tests/fixtures/geometry/kabsch.txt");
  EXPECT_TRUE(in) << "kabsch.txt";
  std::vector<KabschMolecule> mols;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "molecule") {
      mols.emplace_back();
      s >> mols.back().name;
    } else if (key == "target") {
      int k;
      Atom a;
      s >> k >> a.mass >> a.x >> a.y >> a.z;
      mols.back().target.push_back(a);
    } else if (key == "moving" || key == "aligned") {
      int k;
      std::vector<double> p(3);
      s >> k >> p[0] >> p[1] >> p[2];
      (key == "moving" ? mols.back().moving : mols.back().aligned).push_back(p);
    } else if (key == "rotation") {
      int i;
      s >> i;
      for (int j = 1; j <= 3; ++j) s >> mols.back().rot[std::size_t((i - 1) + 3 * (j - 1))];
    }
    EXPECT_FALSE(s.fail()) << line;
  }
  return mols;
}

TEST_F(Align, AlignmolMatchesMassWeightedKabschFits) {
  const std::vector<KabschMolecule> mols = read_kabsch();
  ASSERT_EQ(mols.size(), 5u);
  for (const KabschMolecule& mol : mols)
    for (int ifittrans : {0, 1}) {
      use(mol.target);
      ASSERT_EQ(mol.moving.size(), mol.target.size()) << mol.name;
      ASSERT_EQ(mol.aligned.size(), mol.target.size()) << mol.name;
      for (int k = 1; k <= molsize.natom; ++k)
        for (int c = 1; c <= 3; ++c) xyz2_(k, c) = mol.moving[std::size_t(k - 1)][std::size_t(c - 1)];
      Mat r(9);
      Vec t(3, 0.0);
      double chisq = -1.0;
      ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, ifittrans, chisq);
      EXPECT_LT(max_diff(r, mol.rot), 1e-6) << mol.name << " ifittrans " << ifittrans;
      double worst = 0.0;
      for (int k = 1; k <= molsize.natom; ++k)
        for (int c = 1; c <= 3; ++c)
          worst = std::max(worst, std::fabs(xyz2_(k, c) - mol.aligned[std::size_t(k - 1)][std::size_t(c - 1)]));
      EXPECT_LT(worst, 1e-6) << mol.name << " ifittrans " << ifittrans;
      EXPECT_GT(chisq, 0.0) << mol.name;  // the noise
    }
}

TEST_F(Align, BestrotFitsTheTranslationAlone) {
  // ifit1 = 0: the list of fitted parameters starts with the translation;
  // the angles stay as given.
  hand_centre(0.0, 0.0, 0.0);
  use(kMolecule);
  const double e0[3] = {0.3, 1.2, -0.7};
  const Mat g = eulrot(e0[0], e0[1], e0[2]);
  // xyz1 = R^T xyz2 + s: the model's image of xyz2 with the angles e0.
  XyzTable moving{};
  place(moving, kMolecule, g, {0, 0, 0});
  const Vec s = {1.5, -2.0, 0.25};
  XyzTable target{};
  for (int k = 1; k <= molsize.natom; ++k)
    for (int r = 1; r <= 3; ++r) target(k, r) = xyz1_(k, r) + s[std::size_t(r - 1)];
  std::vector<double> w(5, 1.0);
  double eul[3] = {e0[0], e0[1], e0[2]}, trans[3] = {0, 0, 0}, chisq = -1.0;
  const double change = BESTROT(target, moving, w.data(), eul, trans, 0, 1, chisq);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(eul[j], e0[j]);
    EXPECT_NEAR(trans[j], s[std::size_t(j)], 1e-10);
  }
  EXPECT_LT(chisq, 1e-18);
  EXPECT_LE(change, 1e-10);
}

TEST_F(Align, QuietFitsStopAfterThreeStepsEachTime) {
  // Identical geometries: chi-square starts at rounding level, so every
  // step counts as quiet. Two alignments in one run (as geometries 2 and 3
  // are aligned) make three steps each.
  kwopts.ip(70) = 2;
  Mat r(9);
  Vec t(3, 0.0);
  double chisq = -1.0;
  for (int call = 1; call <= 2; ++call) {
    xyz2_ = xyz1_;
    testing::internal::CaptureStdout();
    ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(table_diff(molsize.natom, xyz2_, xyz1_), 1e-12);
    EXPECT_LT(max_diff(r, eye()), 1e-12);
  }
  const Lines out = dir_.lines();
  EXPECT_EQ(count_starting(out, "  Iter:"), 6);
  EXPECT_EQ(count_starting(out, "  Neuler:"), 2);
  EXPECT_EQ(count_starting(out, "  WARNING"), 0);
}

// A fit that is never quiet: the target is the moving octahedron (one atom
// on each half-axis, all weights 1) turned and enlarged 2.198 times.
// The Gauss-Newton step then overshoots 2.198-fold; only the damped step at
// alamda = 0.1 lowers chi-square, and it nearly reverses the error
// (2.198 / 1.1 = 1.998 times the full step), so that accepted and rejected
// steps alternate and chi-square keeps falling by about 1e-8 of itself per
// accepted step.
class NeverQuiet : public Align {
 protected:
  void SetUp() override {
    Align::SetUp();
    hand_centre(0.0, 0.0, 0.0);
    const std::vector<Atom> oct = {{1, 1, 0, 0}, {1, -1, 0, 0}, {1, 0, 1, 0},
                                   {1, 0, -1, 0}, {1, 0, 0, 1}, {1, 0, 0, -1}};
    use(oct);
    const Mat q = eulrot(best_[0], best_[1], best_[2]);
    // Target y = 2.198 Q^T v: the best angles are those of Q.
    place(xyz2_, oct, eye(), {0, 0, 0});
    place(xyz1_, oct, transpose(q), {0, 0, 0});
    for (int k = 1; k <= 6; ++k)
      for (int c = 1; c <= 3; ++c) xyz1_(k, c) *= 2.198;
  }
  double fit(double& chisq) {
    std::vector<double> w(6, 1.0);
    double trans[3] = {0, 0, 0};
    return BESTROT(xyz1_, xyz2_, w.data(), eul_, trans, 1, 0, chisq);
  }
  double error() const {
    double e = 0.0;
    for (int j = 0; j < 3; ++j) e = std::max(e, std::fabs(eul_[j] - best_[j]));
    return e;
  }
  const double best_[3] = {0.4, kPi / 2, -0.9};
  double eul_[3] = {0.4 + 0.05, kPi / 2 - 0.05, -0.9 + 0.025};
};

TEST_F(NeverQuiet, StopsAfterAThousandStepsWithAWarning) {
  double chisq = 0.0;
  const double change = fit(chisq);
  EXPECT_EQ(dir_.lines(), Lines{"  WARNING: bestrot did not converge in 1000 steps"});
  EXPECT_GT(change, 1e-10);
  // The fit went the right way all the same.
  EXPECT_LT(error(), 0.01);
  EXPECT_GT(error(), 1e-5);
}

TEST_F(NeverQuiet, TraceShowsEveryStep) {
  kwopts.ip(70) = 2;
  double chisq = 0.0;
  fit(chisq);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.front(), "  Neuler:            3   Indx():            1           2           3           4"
                         "           5           6");
  EXPECT_EQ(count_starting(out, "  Iter:"), 1000);
  EXPECT_EQ(count_starting(out, " Euler: "), 1000);
  EXPECT_EQ(out.back(), "  WARNING: bestrot did not converge in 1000 steps");
  EXPECT_EQ(out[out.size() - 3].substr(0, 22), "  Iter:         1000  ");
}

TEST_F(Align, AlignmolTrace) {
  // A turned copy with short decimals: the trace shows the copy turned back
  // by the first guess and by the fit, both on the target.
  const std::vector<Atom> atoms = {{12.0, 0.5, -0.25, 0.125}, {16.0, 2.75, 0.5, -0.5}, {1.0, -0.5, 1.75, 1.0},
                                   {14.0, 0.25, -1.5, 2.5}};
  use(atoms);
  place(xyz2_, atoms, eulrot(0.8, 2.1, -1.7), {3.0, -1.0, 0.5});
  const XyzTable moving = xyz2_;
  kwopts.ip(70) = 2;
  Mat r(9);
  Vec t(3, 0.0);
  double chisq = 0.0;
  testing::internal::CaptureStdout();
  ALIGNMOL(xyz1_, xyz2_, r.data(), t.data(), 1, 0, chisq);
  const std::string console = testing::internal::GetCapturedStdout();

  const Lines target = {"TARGET MOLECULE", "   1         0.500000000      -0.250000000       0.125000000",
                        "   2         2.750000000       0.500000000      -0.500000000",
                        "   3        -0.500000000       1.750000000       1.000000000",
                        "   4         0.250000000      -1.500000000       2.500000000"};
  auto block = [](const Lines& lines, const std::string& title, std::size_t n) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == title && i + n < lines.size())
        return Lines(lines.begin() + long(i), lines.begin() + long(i + n + 1));
    return Lines{};
  };
  auto atoms_of = [](const Lines& b) { return Lines(b.begin() + 1, b.end()); };
  const Lines out = dir_.lines();
  EXPECT_EQ(block(out, "TARGET MOLECULE", 4), target);
  const Lines xyz = block(out, "XYZ MOLECULE", 4);
  ASSERT_EQ(xyz.size(), 5u);
  for (int k = 1; k <= 4; ++k) {
    std::istringstream in(xyz[std::size_t(k)]);
    int i;
    double v[3];
    ASSERT_TRUE(in >> i >> v[0] >> v[1] >> v[2]);
    EXPECT_EQ(i, k);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(v[c - 1], moving(k, c), 1e-9);
  }
  EXPECT_EQ(atoms_of(block(out, "UNROTMOL ROTATED TEST MOLECULE", 4)), atoms_of(target));
  EXPECT_EQ(atoms_of(block(out, "FINAL ROTATED MOLECULE", 4)), atoms_of(target));
  EXPECT_EQ(count_starting(out, "RMS difference:        0.000000000"), 2);
  EXPECT_EQ(block(out, "UNROTMOL ROT", 3).size(), 4u);
  EXPECT_EQ(block(out, "FINAL ROT", 3).size(), 4u);
  EXPECT_EQ(count_starting(out, " UNROTMOL Euler angles : "), 1);
  EXPECT_EQ(count_starting(out, " FINAL Euler angles : "), 1);

  // The console has the alignment's own lines; the output file has them
  // too, with the fit's trace in between.
  Lines own;
  for (const std::string& l : out)
    if (l.rfind("  Neuler:", 0) != 0 && l.rfind("  Iter:", 0) != 0 && l.rfind(" Euler:", 0) != 0) own.push_back(l);
  Lines shown;
  std::istringstream cin_(console);
  for (std::string l; std::getline(cin_, l);) shown.push_back(l);
  EXPECT_EQ(shown, own);
  EXPECT_EQ(own.size(), 5u + 5u + 4u + 5u + 1u + 1u + 1u + 4u + 5u + 1u);
  EXPECT_EQ(own.back(), "RMS difference:        0.000000000");
}

}  // namespace
