// The empirical first-Hessian models: Lindh's pair terms (closed forms, the
// row table, the exponent cut, the mixed mode, dummy atoms), Badger's
// numerical Hessian against its closed form and the 4k eigenvalue of a
// diatomic, the coordinate list of the Fischer and Schlegel models (ethane,
// water, acetonitrile, linear molecules, the capacity retry), their force
// constants against hand-computed values, and B^T diag(f) B.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/hess1.hpp"
#include "main/craylib/craylib.hpp"
#include "main/geometry/geom.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

using Lines = std::vector<std::string>;
using Bonds = std::vector<std::pair<int, int>>;
using Entry = std::array<int, 5>;  // kind, four atoms

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Atom {
  int z;
  double x, y, z_;  // bohr
  int nuc = 1;
};

// The current geometry (atomtab, natom) and its distance tables.
void place(const std::vector<Atom>& atoms) {
  atomtab = atomtab_blk{};
  molsize.natom = static_cast<int>(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    atomtab.xyz(i, 1) = atoms[k].x;
    atomtab.xyz(i, 2) = atoms[k].y;
    atomtab.xyz(i, 3) = atoms[k].z_;
    atomtab.iatno(i) = atoms[k].z;
    atomtab.iatnuc(i) = atoms[k].nuc;
  }
  UNITVEC1(atomtab.xyz);
}

// x, y, z of atom 1, then atom 2, ... of the current geometry.
std::vector<double> packed_xyz() {
  std::vector<double> v;
  for (int i = 1; i <= molsize.natom; ++i)
    for (int c = 1; c <= 3; ++c) v.push_back(atomtab.xyz(i, c));
  return v;
}

std::unique_ptr<BondMatrix> bond_matrix(const Bonds& bonds, int value = 1) {
  auto ib = std::make_unique<BondMatrix>();
  for (auto [a, b] : bonds) (*ib)(a, b) = (*ib)(b, a) = value;
  return ib;
}

// A square matrix h(ld, ld) with 1-based access.
struct Mat {
  explicit Mat(int ld_, double fill = 0.0) : ld(ld_), v(static_cast<std::size_t>(ld_) * ld_, fill) {}
  double& operator()(int i, int j) { return v[(i - 1) + static_cast<std::size_t>(j - 1) * ld]; }
  double operator()(int i, int j) const { return v[(i - 1) + static_cast<std::size_t>(j - 1) * ld]; }
  double* data() { return v.data(); }
  int ld;
  std::vector<double> v;
};

// Eigenvalues of the leading n x n block, ascending.
std::vector<double> eigenvalues(const Mat& h, int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n), w(n), work(10 * n + 10);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a[(i - 1) + static_cast<std::size_t>(j - 1) * n] = h(i, j);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), static_cast<int>(work.size()), info);
  EXPECT_EQ(info, 0);
  return w;
}

// The pair Hessian of a sum of terms fc (R - R0)^2 / 2 at its minimum:
// fc u u^T on the two atom blocks, minus it on the coupling blocks.
void add_pair_block(Mat& h, int i, int j, double fc) {
  const double u[3] = {distmat.unitx(i, j), distmat.unity(i, j), distmat.unitz(i, j)};
  for (int c = 1; c <= 3; ++c)
    for (int d = 1; d <= 3; ++d) {
      const double k = fc * u[c - 1] * u[d - 1];
      h(3 * (i - 1) + c, 3 * (i - 1) + d) += k;
      h(3 * (j - 1) + c, 3 * (j - 1) + d) += k;
      h(3 * (i - 1) + c, 3 * (j - 1) + d) -= k;
      h(3 * (j - 1) + c, 3 * (i - 1) + d) -= k;
    }
}

double max_abs_diff(const Mat& a, const Mat& b, int n) {
  double m = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) m = std::max(m, std::abs(a(i, j) - b(i, j)));
  return m;
}

class Models : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    kwopts.ip(70) = 1;
    kwopts.opt(74) = 0.0;
    kwopts.iopt(103) = 0;
    linflag = linflag_blk{};
    atbasnm.basis = "6-31g*";
    atprop = atprop_blk{};
  }
  Lines out() { return dir_.lines(); }
};

// ===================================================================== Lindh

TEST_F(Models, LindhTwoHydrogensAtTheReferenceDistance) {
  // Along (1, 2, 2)/3 at 1.35 bohr: g = 0, fc = 0.45 in single precision.
  const double r = sp(1.35);
  place({{1, 0, 0, 0}, {1, r / 3, 2 * r / 3, 2 * r / 3}});
  const auto ib = bond_matrix({});
  Mat h(8, 99.0);
  LINDH(h.data(), 8, *ib, 0);
  const double u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  for (int c = 1; c <= 3; ++c)
    for (int d = 1; d <= 3; ++d) {
      const double k = 0.44999998807907104 * u[c - 1] * u[d - 1];
      EXPECT_NEAR(h(c, d), k, 1e-14);
      EXPECT_NEAR(h(3 + c, 3 + d), k, 1e-14);
      EXPECT_NEAR(h(c, 3 + d), -k, 1e-14);
      EXPECT_NEAR(h(3 + c, d), -k, 1e-14);
    }
  // Only the 6 x 6 block is written.
  EXPECT_EQ(h(7, 1), 99.0);
  EXPECT_EQ(h(1, 7), 99.0);
  EXPECT_EQ(h(7, 7), 99.0);
}

TEST_F(Models, LindhParametersByPeriodicRow) {
  struct Case {
    int z1, z2;
    double alpha, rref, r;
  };
  // Row 1: Z 1-2, row 2: Z 3-10, row 3: Z 11 on.
  const Case cases[] = {
      {1, 2, 1.0, 1.35, 1.5},     {2, 3, 0.3949, 2.10, 2.0}, {1, 10, 0.3949, 2.10, 2.2},
      {1, 11, 0.3949, 2.53, 2.7}, {3, 10, 0.28, 2.87, 2.5},  {9, 17, 0.28, 3.40, 3.1},
      {11, 92, 0.28, 3.40, 4.0},  {103, 6, 0.28, 3.40, 3.6},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.z1) + "-" + std::to_string(cs.z2));
    place({{cs.z1, 0, 0, 0}, {cs.z2, cs.r, 0, 0}});
    const auto ib = bond_matrix({});
    Mat h(6);
    LINDH(h.data(), 6, *ib, 0);
    const double rr = sp(cs.rref);
    const double fc = sp(0.45) * std::exp(sp(cs.alpha) * (rr * rr - cs.r * cs.r));
    EXPECT_NEAR(h(1, 1), fc, 1e-14);
    EXPECT_NEAR(h(4, 4), fc, 1e-14);
    EXPECT_NEAR(h(1, 4), -fc, 1e-14);
    EXPECT_EQ(h(2, 2), 0.0);
    EXPECT_EQ(h(3, 6), 0.0);
  }
}

TEST_F(Models, LindhExponentCutAtMinusThirteen) {
  // C-C: g = 0.28 (2.87^2 - R^2); g = -12.99 is kept, -13.01 dropped.
  kwopts.ip(70) = 3;
  const double a = sp(0.28), rr = sp(2.87);
  for (double g : {-12.99, -13.01}) {
    SCOPED_TRACE(g);
    const double r = std::sqrt(rr * rr - g / a);
    place({{6, 0, 0, 0}, {6, 0, r, 0}});
    const auto ib = bond_matrix({});
    Mat h(6, 5.0);
    LINDH(h.data(), 6, *ib, 0);
    if (g > -13.0) {
      EXPECT_NEAR(h(2, 2), sp(0.45) * std::exp(g), 1e-18);
      EXPECT_NEAR(h(2, 5), -sp(0.45) * std::exp(g), 1e-18);
    } else {
      for (double x : h.v) EXPECT_EQ(x, 0.0);
    }
  }
  // One line for the kept pair only.
  const double r = std::sqrt(rr * rr + 12.99 / a);
  char want[128];
  std::snprintf(want, sizeof want, " LINDH: ia,ja,drel(A),rexp,fc   2   1%8.2f  -12.99  0.000001", r * convfac.bohr);
  EXPECT_EQ(out(), (Lines{want}));
}

TEST_F(Models, LindhPrintsOneLinePerPair) {
  kwopts.ip(70) = 3;
  place({{1, 0, 0, 0}, {1, sp(1.35), 0, 0}});
  const auto ib = bond_matrix({});
  Mat h(6);
  LINDH(h.data(), 6, *ib, 0);
  EXPECT_EQ(out(), (Lines{" LINDH: ia,ja,drel(A),rexp,fc   2   1    0.71    0.00  0.450000"}));
}

TEST_F(Models, LindhMixedSkipsBondsAndHydrogenBondsAndAdds) {
  // H1-H2 bonded (1), H2...H3 a hydrogen bond (2), H1 H3 not bonded; X4 a
  // dummy. Only the pair 3-1 is added to what h held.
  place({{1, 0, 0, 0}, {1, 1.4, 0, 0}, {1, 0.3, 1.7, 0.4}, {0, 0.5, 0.5, 0.5, 0}});
  auto ib = bond_matrix({{1, 2}});
  (*ib)(2, 3) = (*ib)(3, 2) = 2;
  Mat h(12, 7.0);
  LINDH(h.data(), 12, *ib, 1);

  Mat want(12, 7.0);
  const double rr = sp(1.35);
  add_pair_block(want, 3, 1, sp(0.45) * std::exp(rr * rr - distmat.dist2(3, 1)));
  EXPECT_LT(max_abs_diff(h, want, 12), 1e-15);
  EXPECT_NE(h(1, 7), 7.0);  // the added pair is really there
}

TEST_F(Models, LindhDummyAtomGetsOnlyItsDiagonal) {
  const auto ib = bond_matrix({});
  place({{8, 0, 0, 0}, {1, 1.8, 0.1, 0}, {1, -0.5, 1.7, 0.2}});
  Mat ref(9);
  LINDH(ref.data(), 9, *ib, 0);

  place({{8, 0, 0, 0}, {0, 0.4, 0.4, 0.4, 0}, {1, 1.8, 0.1, 0}, {1, -0.5, 1.7, 0.2}});
  Mat h(12, 3.0);
  LINDH(h.data(), 12, *ib, 0);
  const int map[] = {1, 0, 2, 3};  // new atom -> reference atom
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b)
      for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d) {
          const double x = h(3 * (a - 1) + c, 3 * (b - 1) + d);
          if (a == 2 || b == 2) {
            EXPECT_EQ(x, (a == b && c == d) ? sp(1.0e-5) : 0.0);
          } else {
            EXPECT_EQ(x, ref(3 * (map[a - 1] - 1) + c, 3 * (map[b - 1] - 1) + d));
          }
        }
}

// ==================================================================== Badger

// The closed form of Badger's Hessian: each nuclear pair contributes
// E = k (R - R0)^2, whose Cartesian Hessian at R0 is 2k u u^T in the pair
// blocks.
Mat badger_closed_form(const std::vector<double>& c, int ld) {
  Mat h(ld);
  const int n = molsize.natom;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      if (!atomtab.iatnuc(i) || !atomtab.iatnuc(j)) continue;
      const double r = distmat.dist(i, j);
      add_pair_block(h, i, j, 2.0 * c[i - 1] * c[j - 1] / (r * r * r));
    }
  return h;
}

TEST_F(Models, BadgerDiatomicHasTheSingleEigenvalueFourK) {
  // E = k (R - r0)^2: d2E/dR2 = 2k, and the Cartesian Hessian 2k [uu, -uu;
  // -uu, uu] has the one non-zero eigenvalue 2 x 2k.
  struct Case {
    int z;
    double c;  // c(Z); the partner is H, c = 0.692
  };
  const Case cases[] = {{1, 0.692},   {2, 0.0},    {3, 1.196},  {9, 1.827},  {10, 0.0},  {11, 1.447},
                        {17, 2.21},   {18, 0.0},   {19, 1.642}, {29, 1.908}, {35, 2.315}, {36, 0.0},
                        {37, 1.737},  {41, 3.851}, {53, 2.485}, {54, 0.0},   {55, 1.869}, {56, 2.442},
                        {57, 2.5},    {69, 2.5},   {70, 2.496}, {73, 4.461}, {79, 2.367}, {85, 2.3},
                        {86, 0.0},    {103, 0.0}};
  const double r = 2.3;
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.z);
    place({{cs.z, 0.1, -0.2, 0.3}, {1, 0.1 + r * 0.48, -0.2 + r * 0.6, 0.3 + r * 0.64}});
    const auto xyz = packed_xyz();
    Mat h(6);
    BADGER(h.data(), 6, xyz.data());
    const double k = sp(cs.c) * sp(0.692) / (r * r * r);
    const auto w = eigenvalues(h, 6);
    for (int e = 0; e < 5; ++e) EXPECT_NEAR(w[e], 0.0, 1e-8);
    EXPECT_NEAR(w[5], 4.0 * k, 1e-7 * std::max(k, 1e-3));
  }
}

TEST_F(Models, BadgerTriatomicMatchesTheClosedForm) {
  place({{6, 0, 0, 0}, {8, 2.2, 0.3, -0.1}, {1, -0.9, 1.8, 0.5}});
  const auto xyz = packed_xyz();
  Mat h(11, -4.0);
  BADGER(h.data(), 11, xyz.data());
  const Mat want = badger_closed_form({sp(2.104), sp(2.14), sp(0.692)}, 11);
  EXPECT_LT(max_abs_diff(h, want, 9), 1e-7);
  EXPECT_GT(std::abs(want(1, 4)), 0.05);  // the couplings are far from zero
  EXPECT_EQ(h(10, 10), -4.0);             // outside 3 natom untouched
}

TEST_F(Models, BadgerDummyAtomGetsOnlyItsDiagonal) {
  place({{6, 0, 0, 0}, {8, 2.2, 0.3, -0.1}, {1, -0.9, 1.8, 0.5}});
  auto xyz = packed_xyz();
  Mat ref(9);
  BADGER(ref.data(), 9, xyz.data());

  place({{6, 0, 0, 0}, {0, 1.0, 1.0, 1.0, 0}, {8, 2.2, 0.3, -0.1}, {1, -0.9, 1.8, 0.5}});
  xyz = packed_xyz();
  Mat h(12, 2.0);
  BADGER(h.data(), 12, xyz.data());
  const int map[] = {1, 0, 2, 3};
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b)
      for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d) {
          const double x = h(3 * (a - 1) + c, 3 * (b - 1) + d);
          if (a == 2 || b == 2) {
            EXPECT_EQ(x, (a == b && c == d) ? sp(1.0e-5) : 0.0);
          } else {
            EXPECT_EQ(x, ref(3 * (map[a - 1] - 1) + c, 3 * (map[b - 1] - 1) + d));
          }
        }
}

TEST_F(Models, MovatDisplacesAndFillsBothTriangles) {
  place({{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 2, 0}});
  const auto xyz = packed_xyz();
  auto r = std::make_unique<PairReal>();
  for (int i = 1; i <= 3; ++i) (*r)(i, i) = -1.0;
  // Both displacements on z of atom 2: it moves by 0.75.
  MOVAT(2, 3, 0.5, 2, 3, 0.25, *r, xyz.data());
  EXPECT_DOUBLE_EQ((*r)(1, 2), std::sqrt(1.0 + 0.5625));
  EXPECT_DOUBLE_EQ((*r)(2, 1), std::sqrt(1.0 + 0.5625));
  EXPECT_DOUBLE_EQ((*r)(2, 3), std::sqrt(1.0 + 4.0 + 0.5625));
  EXPECT_DOUBLE_EQ((*r)(1, 3), 2.0);
  EXPECT_DOUBLE_EQ((*r)(3, 1), 2.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ((*r)(i, i), -1.0);

  // Two atoms: x of atom 1 by -1, y of atom 3 by +1.
  MOVAT(1, 1, -1.0, 3, 2, 1.0, *r, xyz.data());
  EXPECT_DOUBLE_EQ((*r)(1, 2), 2.0);
  EXPECT_DOUBLE_EQ((*r)(1, 3), std::sqrt(1.0 + 9.0));
  EXPECT_DOUBLE_EQ((*r)(3, 2), std::sqrt(1.0 + 9.0));
}

TEST_F(Models, PsumWeighsTheUpperTriangle) {
  place({{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 2, 0}});
  auto r = std::make_unique<PairReal>();
  auto k = std::make_unique<PairReal>();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      (*r)(i, j) = distmat.dist(i, j);
      (*k)(i, j) = 1000.0;  // the lower triangle is not read
    }
  (*r)(1, 2) += 0.5;
  (*r)(1, 3) -= 0.25;
  (*r)(2, 3) += 2.0;
  (*r)(2, 1) += 9.0;
  (*k)(1, 2) = 2.0;
  (*k)(1, 3) = 4.0;
  (*k)(2, 3) = 0.5;
  double e = -1.0;
  PSUM(*r, *k, e);
  EXPECT_DOUBLE_EQ(e, 2.0 * 0.25 + 4.0 * 0.0625 + 0.5 * 4.0);
}

// ================================================================ FINT list

struct ListBuf {
  explicit ListBuf(int mx_) : mx(mx_), iz(4 * static_cast<std::size_t>(mx_), -7), izty(mx_, -7) {}
  int mx;
  std::vector<std::int32_t> iz, izty;
  int n = -1, ntot = -1;
  Entry entry(int e) const {
    return {izty[e - 1], iz[e - 1], iz[e - 1 + mx], iz[e - 1 + 2 * mx], iz[e - 1 + 3 * mx]};
  }
  int count(int kind) const {
    int c = 0;
    for (int e = 1; e <= n; ++e) c += izty[e - 1] == kind;
    return c;
  }
};

ListBuf run_fint(const BondMatrix& ib, int mx, int nowag = 0) {
  ListBuf L(mx);
  FINT(ib, L.iz.data(), L.izty.data(), mx, L.n, L.ntot, nowag);
  return L;
}

// Staggered ethane: C1, C2 on z; H3-H5 on C1, H6-H8 on C2 (tetrahedral).
std::vector<Atom> ethane() {
  std::vector<Atom> v = {{6, 0, 0, 0}, {6, 0, 0, 2.9}};
  const double th = 70.5287794 * kDeg, r = 2.06;
  for (int k = 0; k < 3; ++k) {
    const double ph = 120.0 * k * kDeg;
    v.push_back({1, r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), -r * std::cos(th)});
  }
  for (int k = 0; k < 3; ++k) {
    const double ph = (120.0 * k + 60.0) * kDeg;
    v.push_back({1, r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), 2.9 + r * std::cos(th)});
  }
  return v;
}
const Bonds kEthaneBonds = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}};

// Acetonitrile: C1 methyl, C2, N3 on z (C1-C2-N3 linear), H4-H6 on C1.
std::vector<Atom> acetonitrile(double bend_deg = 180.0) {
  const double b = (180.0 - bend_deg) * kDeg;
  std::vector<Atom> v = {{6, 0, 0, 0}, {6, 0, 0, 2.76}, {7, 2.19 * std::sin(b), 0, 2.76 + 2.19 * std::cos(b)}};
  const double th = 70.5287794 * kDeg, r = 2.06;
  for (int k = 0; k < 3; ++k) {
    const double ph = (120.0 * k + 90.0) * kDeg;
    v.push_back({1, r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), -r * std::cos(th)});
  }
  return v;
}
const Bonds kAcetonitrileBonds = {{1, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}};

TEST_F(Models, FintEthane) {
  place(ethane());
  const auto ib = bond_matrix(kEthaneBonds);
  ListBuf L = run_fint(*ib, 100);
  // 7 stretches, 6 bends at each carbon, 9 H-C-C-H torsions, 12 wags at each
  // carbon (4 choices of the bond, 3 pairs of the other three).
  EXPECT_EQ(L.count(1), 7);
  EXPECT_EQ(L.count(2), 12);
  EXPECT_EQ(L.count(3), 9);
  EXPECT_EQ(L.count(4), 24);
  EXPECT_EQ(L.n, 52);
  EXPECT_EQ(L.ntot, 52);
  EXPECT_EQ(L.entry(1), (Entry{1, 1, 2, 0, 0}));
  EXPECT_EQ(L.entry(7), (Entry{1, 2, 8, 0, 0}));
  EXPECT_EQ(L.entry(8), (Entry{2, 2, 1, 3, 0}));   // vertex 1: ends 2 and 3
  EXPECT_EQ(L.entry(20), (Entry{3, 3, 1, 2, 6}));  // first torsion: a = 3
  EXPECT_EQ(L.entry(29), (Entry{4, 1, 3, 4, 2}));  // centre 1, bond to 2 last
  EXPECT_EQ(L.entry(52), (Entry{4, 2, 6, 7, 8}));
  // The rest of the list is cleared.
  EXPECT_EQ(L.entry(53), (Entry{0, 0, 0, 0, 0}));
  EXPECT_EQ(L.entry(100), (Entry{0, 0, 0, 0, 0}));

  ListBuf W = run_fint(*ib, 100, 1);
  EXPECT_EQ(W.n, 28);
  EXPECT_EQ(W.ntot, 28);
  EXPECT_EQ(W.count(4), 0);
}

TEST_F(Models, FintWaterWithItsListing) {
  kwopts.ip(70) = 3;
  place({{8, 0, 0, 0}, {1, 1.43, 1.11, 0}, {1, -1.43, 1.11, 0}});
  const auto ib = bond_matrix({{1, 2}, {1, 3}});
  ListBuf L = run_fint(*ib, 10);
  EXPECT_EQ(L.n, 3);
  EXPECT_EQ(L.ntot, 3);
  EXPECT_EQ(out(), (Lines{" fint      3  (     3)", "  coord  type atom1 atom2 atom3 atom4  nopt",
                          "     1     1     1     2     0     0", "     2     1     1     3     0     0",
                          "     3     2     2     1     3     0"}));
}

TEST_F(Models, FintHydrogenBondsTakeNoPart) {
  place({{8, 0, 0, 0}, {1, 1.43, 1.11, 0}, {1, -1.43, 1.11, 0}});
  auto ib = bond_matrix({{1, 2}, {1, 3}});
  (*ib)(2, 3) = (*ib)(3, 2) = 2;
  ListBuf L = run_fint(*ib, 10);
  EXPECT_EQ(L.n, 3);
}

TEST_F(Models, FintLinearBendPairCountsTwoAndIllDefinedTorsionsNone) {
  // Acetonitrile: 5 stretches, 6 bends at C1, the linear pair at C2 (two
  // entries); the three H-C1-C2-N3 torsions are refused as linear; 12 wags at
  // C1.
  place(acetonitrile());
  const auto ib = bond_matrix(kAcetonitrileBonds);
  ListBuf L = run_fint(*ib, 60);
  EXPECT_EQ(L.count(1), 5);
  EXPECT_EQ(L.count(2), 6);
  EXPECT_EQ(L.count(5), 1);
  EXPECT_EQ(L.count(6), 1);
  EXPECT_EQ(L.count(3), 0);
  EXPECT_EQ(L.count(4), 12);
  EXPECT_EQ(L.entry(12), (Entry{5, 1, 2, 3, 0}));
  EXPECT_EQ(L.entry(13), (Entry{6, 1, 2, 3, 0}));
  EXPECT_EQ(L.n, 25);
  EXPECT_EQ(L.ntot, 25);  // a list of ntot entries holds everything
}

TEST_F(Models, FintBendToleranceFromOpt74) {
  // A 170-degree bend is linear under the default 0.25 rad, a bend under 0.1.
  place(acetonitrile(170.0));
  const auto ib = bond_matrix(kAcetonitrileBonds);
  EXPECT_EQ(run_fint(*ib, 60).count(5), 1);
  kwopts.opt(74) = 0.1;
  ListBuf L = run_fint(*ib, 60);
  EXPECT_EQ(L.count(5), 0);
  EXPECT_EQ(L.count(2), 7);
  EXPECT_EQ(L.count(3), 3);  // the torsions over the bend now exist
}

TEST_F(Models, FintCapacityRetryHoldsEverything) {
  struct Case {
    const char* name;
    std::vector<Atom> atoms;
    Bonds bonds;
    int mx;
    int n;       // stored in the small list
    int common;  // leading entries equal to the full list's
  };
  const Case cases[] = {
      {"ethane, 6", ethane(), kEthaneBonds, 6, 6, 6},
      {"acetonitrile, 6", acetonitrile(), kAcetonitrileBonds, 6, 6, 6},
      // 11 entries before the linear pair: with one free entry the pair is
      // not stored and the first wag takes the entry.
      {"acetonitrile, 12", acetonitrile(), kAcetonitrileBonds, 12, 12, 11},
      {"acetonitrile, 11", acetonitrile(), kAcetonitrileBonds, 11, 11, 11},
      {"acetonitrile, 13", acetonitrile(), kAcetonitrileBonds, 13, 13, 13},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    place(cs.atoms);
    const auto ib = bond_matrix(cs.bonds);
    ListBuf big = run_fint(*ib, 200);
    ListBuf small = run_fint(*ib, cs.mx);
    EXPECT_EQ(small.n, cs.n);
    EXPECT_GE(small.ntot, big.n);
    for (int e = 1; e <= cs.common; ++e) EXPECT_EQ(small.entry(e), big.entry(e));
    ListBuf again = run_fint(*ib, small.ntot);
    EXPECT_EQ(again.n, big.n);
    EXPECT_LE(again.ntot, small.ntot);
    for (int e = 1; e <= big.n; ++e) EXPECT_EQ(again.entry(e), big.entry(e));
  }
}

TEST_F(Models, FintLinearMoleculeGetsStretchesAndBendsOnly) {
  // CO2: two stretches and the linear pair.
  linflag.ilinear = 1;
  place({{8, -2.2, 0, 0}, {6, 0, 0, 0}, {8, 2.2, 0, 0}});
  auto ib = bond_matrix({{1, 2}, {2, 3}});
  ListBuf L = run_fint(*ib, 10);
  EXPECT_EQ(L.n, 4);
  EXPECT_EQ(L.ntot, 4);
  EXPECT_EQ(L.entry(3), (Entry{5, 1, 2, 3, 0}));
  EXPECT_EQ(L.entry(4), (Entry{6, 1, 2, 3, 0}));

  // The flag alone decides: ethane flagged linear loses its torsions and wags.
  place(ethane());
  ib = bond_matrix(kEthaneBonds);
  L = run_fint(*ib, 100);
  EXPECT_EQ(L.n, 19);
  EXPECT_EQ(L.ntot, 19);
  EXPECT_EQ(L.count(3) + L.count(4), 0);
}

// ============================================================ Fischer model

TEST_F(Models, GetcospCosineOfBondAndPlane) {
  // Plane a, b, d is the xy-plane; the bond a-e rises at the given angle.
  auto xyz = std::make_unique<AtomXyz>();
  molsize.natom = 4;
  for (double elev : {0.0, 30.0, 55.0, 90.0}) {
    SCOPED_TRACE(elev);
    const double t = elev * kDeg;
    const double pts[4][3] = {{0.5, -0.2, 1.0}, {2.5, -0.2, 1.0}, {0.5, 1.3, 1.0},
                              {0.5 - 1.7 * std::cos(t) * 0.6, -0.2 + 1.7 * std::cos(t) * 0.8, 1.0 + 1.7 * std::sin(t)}};
    for (int i = 1; i <= 4; ++i)
      for (int c = 1; c <= 3; ++c) (*xyz)(i, c) = pts[i - 1][c - 1];
    UNITVEC1(*xyz);
    double c = -5.0;
    GETCOSP(c, 1, 2, 3, 4, *xyz);
    // Normal to the plane the radicand is zero up to rounding, which the
    // square root magnifies.
    EXPECT_NEAR(c, std::cos(t), elev == 90.0 ? 1e-7 : 1e-12);
    EXPECT_FALSE(std::isnan(c));
  }
}

class Fischer : public Models {
 protected:
  // Covalent radii chosen so that every exponent below is 0: H 0.6, O 1.2,
  // N 1.3 bohr.
  void radii(const std::vector<double>& cov) {
    for (std::size_t k = 0; k < cov.size(); ++k) atprop.cov(static_cast<int>(k) + 1) = cov[k];
  }
  std::vector<double> run(const std::vector<Entry>& list, const BondMatrix& ib) {
    const int mx = 10;
    std::vector<std::int32_t> iz(4 * mx, 0), izty(mx, 0);
    for (std::size_t e = 0; e < list.size(); ++e) {
      izty[e] = list[e][0];
      for (int c = 0; c < 4; ++c) iz[e + static_cast<std::size_t>(c) * mx] = list[e][c + 1];
    }
    const auto xyz = packed_xyz();
    std::vector<double> f(list.size(), -1.0);
    FISCHER(iz.data(), izty.data(), mx, static_cast<int>(list.size()), 3 * molsize.natom, ib, xyz.data(), f.data());
    return f;
  }
};

// H1-O2-O3-H4: O-H 1.8 = 0.6 + 1.2, O-O 2.4, bends 100 degrees, torsion 120.
std::vector<Atom> peroxide() {
  const double b = 100.0 * kDeg, t = 120.0 * kDeg;
  return {{1, 1.8 * std::cos(b), 1.8 * std::sin(b), 0},
          {8, 0, 0, 0},
          {8, 2.4, 0, 0},
          {1, 2.4 - 1.8 * std::cos(b), 1.8 * std::sin(b) * std::cos(t), 1.8 * std::sin(b) * std::sin(t)}};
}

TEST_F(Fischer, StretchAtTheSumOfRadiiIs0_3601) {
  place({{7, 0, 0, 0}, {8, 0.4, 2.5, -0.3}});
  const double r = distmat.dist(1, 2);
  radii({0.45 * r, 0.55 * r});
  const auto ib = bond_matrix({{1, 2}});
  const auto f = run({{1, 1, 2, 0, 0}}, *ib);
  EXPECT_NEAR(f[0], 0.36010000109672546, 1e-15);

  // 0.2 bohr longer: exp(-1.944 x 0.2).
  radii({0.45 * r - 0.1, 0.55 * r - 0.1});
  EXPECT_NEAR(run({{1, 1, 2, 0, 0}}, *ib)[0], 0.3601 * std::exp(-1.944 * 0.2), 1e-7);
}

TEST_F(Fischer, BendAndTorsionOfHydrogenPeroxide) {
  place(peroxide());
  radii({0.6, 1.2, 1.2, 0.6});
  const auto ib = bond_matrix({{1, 2}, {2, 3}, {3, 4}});
  const auto f = run({{2, 1, 2, 3, 0}, {5, 1, 2, 3, 0}, {6, 2, 3, 4, 0}, {3, 1, 2, 3, 4}}, *ib);
  // Bend: 0.089 + 0.11 (1.8 x 2.4)^0.42 = 0.089 + 0.11 x 1.848856
  const double bend = 0.089 + 0.11 * std::pow(4.32, 0.42);
  EXPECT_NEAR(f[0], bend, 1e-7);
  EXPECT_NEAR(f[1], bend, 1e-7);
  EXPECT_NEAR(f[2], bend, 1e-7);
  // Torsion: L = 2 (H1 on O2, H4 on O3); 0.0015 + 14 x 2^0.57 / (2.4 x 2.4)^4.
  EXPECT_NEAR(f[3], 0.0015 + 14.0 * std::pow(2.0, 0.57) / std::pow(5.76, 4.0), 1e-8);
  EXPECT_NEAR(f[0], 0.089 + 0.11 * 1.848856, 1e-6);
  EXPECT_NEAR(f[3], 0.0015 + 14.0 * 1.48456 / 1100.753, 1e-6);

  // Radii 0.05 smaller: the bend's exponent is -0.44 x 0.2, the torsion's
  // -2.85 x 0.1.
  radii({0.55, 1.15, 1.15, 0.55});
  const auto g = run({{2, 1, 2, 3, 0}, {3, 1, 2, 3, 4}}, *ib);
  EXPECT_NEAR(g[0], 0.089 + 0.11 * std::pow(1.7 * 2.3, 0.42) * std::exp(-0.088), 1e-7);
  EXPECT_NEAR(g[1], 0.0015 + 14.0 * std::pow(2.0, 0.57) * std::exp(-0.285) / std::pow(2.3 * 2.4, 4.0), 1e-8);
}

TEST_F(Fischer, TorsionCountsEveryBondOfTheCentralAtoms) {
  // An extra hydrogen H5 on O2 bonded also to O3 counts twice: L = 4. O-H5
  // and O-O distances do not enter the torsion's exponent.
  std::vector<Atom> m = peroxide();
  m.push_back({1, 1.2, -1.5, 0.3});
  place(m);
  radii({0.6, 1.2, 1.2, 0.6, 0.6});
  const auto ib = bond_matrix({{1, 2}, {2, 3}, {3, 4}, {2, 5}, {3, 5}});
  const auto f = run({{3, 1, 2, 3, 4}}, *ib);
  EXPECT_NEAR(f[0], 0.0015 + 14.0 * std::pow(4.0, 0.57) / std::pow(5.76, 4.0), 1e-8);
}

TEST_F(Fischer, WagOfAPyramidalCentre) {
  // N1 centre, H2 and H3 in the xy-plane, the bond N1-H4 30 degrees above it:
  // cos = cos 30, cos^4 = 9/16; every N-H 1.9 = 1.3 + 0.6.
  const double t = 30.0 * kDeg, r = 1.9;
  place({{7, 0, 0, 0},
         {1, r, 0, 0},
         {1, 0, r, 0},
         {1, -r * std::cos(t) / std::sqrt(2.0), -r * std::cos(t) / std::sqrt(2.0), r * std::sin(t)}});
  radii({1.3, 0.6, 0.6, 0.6});
  const auto ib = bond_matrix({{1, 2}, {1, 3}, {1, 4}});
  const auto f = run({{4, 1, 2, 3, 4}}, *ib);
  EXPECT_NEAR(f[0], 0.0025 + 0.0061 * std::pow(3.61, 0.8) * 0.5625, 1e-8);
  EXPECT_NEAR(f[0], 0.0025 + 0.0061 * 2.792581 * 0.5625, 1e-7);

  // Radii 0.05 smaller: the exponent is -3.0 x 0.1.
  radii({1.25, 0.55, 0.55, 0.55});
  EXPECT_NEAR(run({{4, 1, 2, 3, 4}}, *ib)[0], 0.0025 + 0.0061 * std::pow(1.8 * 1.8, 0.8) * 0.5625 * std::exp(-0.3),
              1e-8);
}

TEST_F(Fischer, DummyAtomsKeepTheFloorAndTheListingPrints) {
  kwopts.ip(70) = 3;
  place({{7, 0, 0, 0}, {8, 0.4, 2.5, -0.3}, {0, 1, 1, 1, 0}});
  const double r = distmat.dist(1, 2);
  radii({0.45 * r, 0.55 * r, 0.5});
  const auto ib = bond_matrix({{1, 2}, {1, 3}});
  const auto f = run({{1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {2, 2, 1, 3, 0}}, *ib);
  EXPECT_EQ(f[1], sp(1.0e-5));
  EXPECT_EQ(f[2], sp(1.0e-5));
  EXPECT_EQ(out(), (Lines{" coord  type atom1 atom2 atom3 atom4   f.c.",
                          "     1     1     1     2     0     0     3.60100E-01",
                          "     2     1     1     3     0     0     1.00000E-05",
                          "     3     2     2     1     3     0     1.00000E-05"}));
}

TEST_F(Fischer, BadKindIsFatal) {
  place({{7, 0, 0, 0}, {8, 0.4, 2.5, -0.3}});
  radii({1.0, 1.0});
  const auto ib = bond_matrix({{1, 2}});
  for (int kind : {7, 0}) {
    SCOPED_TRACE(kind);
    const Lines msg = dir_.fatal_message([&] { run({{1, 1, 2, 0, 0}, {kind, 1, 2, 0, 0}}, *ib); });
    char want[64];
    std::snprintf(want, sizeof want, "  bad izty in fischer %12d", kind);
    EXPECT_EQ(msg, (Lines{want}));
  }
}

// =========================================================== Schlegel model

std::vector<double> run_schlegel(const std::vector<Entry>& list) {
  const int mx = 8;
  std::vector<std::int32_t> iz(4 * mx, 0), izty(mx, 0);
  for (std::size_t e = 0; e < list.size(); ++e) {
    izty[e] = list[e][0];
    for (int c = 0; c < 4; ++c) iz[e + static_cast<std::size_t>(c) * mx] = list[e][c + 1];
  }
  std::vector<double> f(list.size(), -1.0);
  SCHLEGEL(iz.data(), izty.data(), mx, static_cast<int>(list.size()), f.data());
  return f;
}

TEST_F(Models, SchlegelHydrogenStretchAndTheStoFactor) {
  place({{1, 0, 0, 0}, {1, 0, 1.4, 0}});
  const double want = 1.734 / std::pow(1.4 + 0.2573, 3);
  EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], want, 1e-7);
  EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], sp(1.734) / std::pow(1.4 - sp(-0.2573), 3), 1e-15);
  atbasnm.basis = "sto-3g";
  EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], 1.3 * want, 1e-7);
  atbasnm.basis = "STO-3G";  // the name is compared as it stands
  EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], want, 1e-7);
}

TEST_F(Models, SchlegelStretchParametersByRow) {
  struct Case {
    int z1, z2;
    double b_default, b_alt;
  };
  const Case cases[] = {
      {1, 1, -0.2573, -0.244}, {2, 3, 0.3401, 0.352},   {1, 11, 0.6937, 0.660},  {19, 1, 0.7126, 0.660},
      {1, 54, 0.8335, 0.660},  {55, 1, 0.9491, 0.660},  {10, 10, 0.9652, 1.085}, {6, 17, 1.2843, 1.522},
      {36, 7, 1.4725, 1.522},  {9, 37, 1.6549, 1.522},  {8, 82, 1.719, 1.522},   {18, 18, 1.6925, 2.068},
      {16, 26, 1.8238, 2.068}, {53, 15, 2.1164, 2.068}, {17, 79, 2.3185, 2.068}, {35, 35, 2.0203, 2.068},
      {30, 50, 2.2137, 2.068}, {86, 32, 2.5206, 2.068}, {47, 47, 2.3718, 2.068}, {51, 56, 2.511, 2.068},
      {103, 78, 2.511, 2.068},
  };
  const double r = 4.0;
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.z1) + "-" + std::to_string(cs.z2));
    place({{cs.z1, 0, 0, 0}, {cs.z2, 0, 0, r}});
    kwopts.iopt(103) = 0;
    EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], 1.734 / std::pow(r - cs.b_default, 3), 1e-7);
    kwopts.iopt(103) = 1;
    EXPECT_NEAR(run_schlegel({{1, 1, 2, 0, 0}})[0], 1.734 / std::pow(r - cs.b_alt, 3), 1e-7);
  }
}

TEST_F(Models, SchlegelStretchAtExactlyB) {
  place({{6, 0, 0, 0}, {6, 0, 0, 3}});
  distmat.dist(1, 2) = distmat.dist(2, 1) = sp(0.9652);
  EXPECT_EQ(run_schlegel({{1, 1, 2, 0, 0}})[0], 1.0);
}

TEST_F(Models, SchlegelBendTorsionAndWag) {
  // N1 centre with H2, C3 in the xy-plane and the bond N1-C4 30 degrees above
  // it; cov N 1.3, C 1.4, H 0.6.
  const double t = 30.0 * kDeg;
  place({{7, 0, 0, 0},
         {1, 1.9, 0, 0},
         {6, 0, 2.7, 0},
         {6, -2.6 * std::cos(t) / std::sqrt(2.0), -2.6 * std::cos(t) / std::sqrt(2.0), 2.6 * std::sin(t)},
         {8, 0.0, 2.7 + 2.5, 0.0}});
  atprop.cov(1) = 1.3;
  atprop.cov(2) = 0.6;
  atprop.cov(3) = 1.4;
  atprop.cov(4) = 1.4;
  atprop.cov(5) = 1.2;
  for (bool sto : {false, true}) {
    SCOPED_TRACE(sto);
    atbasnm.basis = sto ? "sto-3g" : "6-31g";
    const double s = sto ? 1.3 : 1.0;
    const auto f = run_schlegel({{2, 2, 1, 3, 0},    // an end is hydrogen
                                 {5, 3, 1, 4, 0},    // no hydrogen
                                 {6, 1, 3, 2, 0},    // hydrogen at the other end
                                 {3, 2, 1, 3, 5},    // R(1,3) = 2.7 = 1.3 + 1.4
                                 {3, 5, 3, 1, 4},    // R(3,1) again, through (b, c) = (3, 1)
                                 {3, 2, 1, 4, 3},    // R(1,4) = 2.6 < 2.7
                                 {3, 1, 3, 5, 4},    // R(3,5) = 2.5 < 2.6
                                 {4, 1, 2, 3, 4}});  // w = x X y = z, |w . u(1,4)| = sin 30
    EXPECT_NEAR(f[0], 0.16 * s, 1e-7);
    EXPECT_NEAR(f[1], 0.25 * s, 1e-7);
    EXPECT_NEAR(f[2], 0.16 * s, 1e-7);
    EXPECT_NEAR(f[3], 0.0023 * s, 1e-9);
    EXPECT_NEAR(f[4], 0.0023 * s, 1e-9);
    EXPECT_NEAR(f[5], 0.0023 * s + 0.07 * s * 0.1, 1e-9);
    EXPECT_NEAR(f[6], 0.0023 * s + 0.07 * s * 0.1, 1e-9);
    EXPECT_NEAR(f[7], 0.045 * s / 16.0, 1e-9);
  }
}

TEST_F(Models, SchlegelDummyAtomsAndListing) {
  kwopts.ip(70) = 3;
  place({{1, 0, 0, 0}, {1, 0, 1.4, 0}, {0, 1, 1, 1, 0}});
  const auto f = run_schlegel({{2, 1, 2, 3, 0}, {2, 2, 1, 3, 0}});
  EXPECT_EQ(f[0], sp(1.0e-5));
  EXPECT_EQ(out(), (Lines{" coord  type atom1 atom2 atom3 atom4   f.c.",
                          "     1     2     1     2     3     0     1.00000E-05",
                          "     2     2     2     1     3     0     1.00000E-05"}));
}

TEST_F(Models, SchlegelBadKindIsFatal) {
  place({{1, 0, 0, 0}, {1, 0, 1.4, 0}});
  for (int kind : {9, -1}) {
    SCOPED_TRACE(kind);
    const Lines msg = dir_.fatal_message([&] { run_schlegel({{kind, 1, 2, 0, 0}}); });
    char want[64];
    std::snprintf(want, sizeof want, "  bad izty in schlegel %12d", kind);
    EXPECT_EQ(msg, (Lines{want}));
  }
}

// ==================================================================== INTOCA

TEST_F(Models, IntocaIsBTransposeDiagFB) {
  molsize.natom = 3;
  const int nat3w = 9, n = 5, ldb = 7, ld = 11;
  std::mt19937 g(17);
  std::uniform_real_distribution<double> d(-2.0, 2.0);
  std::vector<double> b(static_cast<std::size_t>(ldb) * nat3w), f(n), t(static_cast<std::size_t>(nat3w) * n);
  for (double& x : b) x = d(g);
  for (double& x : f) x = d(g);
  Mat h(ld, 42.0);
  int nat3 = -1;
  INTOCA(h.data(), ld, b.data(), ldb, n, nat3, f.data(), t.data());
  EXPECT_EQ(nat3, 9);
  for (int p = 1; p <= ld; ++p)
    for (int q = 1; q <= ld; ++q) {
      if (p > 9 || q > 9) {
        EXPECT_EQ(h(p, q), 42.0);
        continue;
      }
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += b[(i - 1) + (p - 1) * ldb] * f[i - 1] * b[(i - 1) + (q - 1) * ldb];
      EXPECT_NEAR(h(p, q), s, 1e-12);
    }
}

}  // namespace
