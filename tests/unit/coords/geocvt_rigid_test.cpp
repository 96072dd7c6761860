// Rigid-body modes: the modes that held Cartesian coordinates break, the
// free modes as B-matrix rows, and the orthonormal mode vectors. The mode
// vectors are checked against numerical derivatives of a translated and
// rotated geometry.
#include "main/coords/geocvt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

// Four atoms off every axis and plane, a dummy atom X5, and their masses.
const double kXyz[5][3] = {
    {0.3, -0.2, 0.1}, {2.1, 0.4, -0.3}, {-0.7, 1.8, 0.6}, {0.5, -0.9, 2.2}, {1.0, 1.0, 1.0}};
const double kMass[5] = {12.0, 14.0, 1.0, 16.0, 0.0};

class Rigid : public coordtest::CoordsTest {
 protected:
  void SetUp() override {
    CoordsTest::SetUp();
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    hessopt = hessopt_blk{};
    hessopt.freqfrag = -1;
    molsize.natom = 5;
    optcnt.nat3 = 15;
    for (int a = 1; a <= 5; ++a) {
      for (int m = 1; m <= 3; ++m) atomtab.xyz(a, m) = kXyz[a - 1][m - 1];
      atomtab.iatnuc(a) = a <= 4 ? 1 : 0;
      atprop.atmass(a) = kMass[a - 1];
    }
    c_.assign(15, 0.0);
    for (int a = 1; a <= 5; ++a)
      for (int m = 1; m <= 3; ++m) c_[3 * (a - 1) + m - 1] = kXyz[a - 1][m - 1];
  }
  // Appends the Cartesian coordinate (atom, component) with its flags.
  static void cartesian(int atom, int comp, int izf, int izv) {
    const int n = ++optcnt.nopt;
    optcoord.izty(n) = 6 + comp;
    optcoord.iz(n, 1) = atom;
    optcoord.izf(n) = izf;
    optcoord.izv(n) = izv;
  }
  std::vector<double> c_;
};

// The x, y, z of atom a after the rigid motion k (1-3 translation, 4-6
// rotation about x, y, z) by t.
std::array<double, 3> moved(int k, double t, const double* r) {
  std::array<double, 3> p{r[0], r[1], r[2]};
  if (k <= 3) {
    p[k - 1] += t;
    return p;
  }
  const int i = (k - 4 + 1) % 3, j = (k - 4 + 2) % 3;  // the plane of the rotation
  const double ct = std::cos(t), st = std::sin(t);
  p[i] = ct * r[i] - st * r[j];
  p[j] = st * r[i] + ct * r[j];
  return p;
}

// Component m of atom a of mode k with weight w: central differences.
double numeric_mode(int k, double w, const double* r, int m) {
  const double h = 1e-5;
  return w * (moved(k, h, r)[m] - moved(k, -h, r)[m]) / (2 * h);
}

// ------------------------------------------------------------------ COLDCOM

TEST_F(Rigid, HeldCartesiansBreakTheirModes) {
  struct Held {
    int atom, comp, izf, izv;
  };
  struct Case {
    const char* what;
    std::vector<Held> held;
    std::array<int, 6> flags;
  };
  const std::vector<Case> cases = {
      {"nothing held", {}, {1, 1, 1, 1, 1, 1}},
      {"free components", {{1, 1, 0, 0}, {2, 2, 0, 0}}, {1, 1, 1, 1, 1, 1}},
      {"x of atom 1", {{1, 1, 1, 0}}, {0, 1, 1, 1, 1, 1}},
      {"x of 1, y of 2", {{1, 1, 1, 0}, {2, 2, 1, 0}}, {0, 0, 1, 1, 1, 0}},
      {"x and y of atom 1", {{1, 1, 1, 0}, {1, 2, 1, 0}}, {0, 0, 1, 1, 1, 1}},
      {"x, y, z of atom 3", {{3, 1, 1, 0}, {3, 2, 1, 0}, {3, 3, 1, 0}}, {0, 0, 0, 1, 1, 1}},
      {"x of 1, z of 2", {{1, 1, 1, 0}, {2, 3, 1, 0}}, {0, 1, 0, 1, 0, 1}},
      {"y of 2, z of 4", {{2, 2, 1, 0}, {4, 3, 1, 0}}, {1, 0, 0, 0, 1, 1}},
      {"tied, not frozen", {{2, 3, 0, -4}}, {1, 1, 0, 1, 1, 1}},
      {"tied z of 2, y of 1", {{2, 3, 0, 7}, {1, 2, 1, 0}}, {1, 0, 0, 0, 1, 1}},
      {"x of the dummy atom", {{5, 1, 1, 0}}, {1, 1, 1, 1, 1, 1}},
      {"dummy x with y of 2", {{5, 1, 1, 0}, {2, 2, 1, 0}}, {1, 0, 1, 1, 1, 1}},
      // x and y of atom 1 fixed, then x of atom 2: the x of atom 2 and the
      // y of atom 1 lie on different atoms.
      {"x, y of 1 then x of 2", {{1, 1, 1, 0}, {1, 2, 1, 0}, {2, 1, 1, 0}}, {0, 0, 1, 1, 1, 0}},
      {"x of 1, x of 2, y of 1", {{1, 1, 1, 0}, {2, 1, 1, 0}, {1, 2, 1, 0}}, {0, 0, 1, 1, 1, 0}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    optcoord = optcoord_blk{};
    optcnt.nopt = 0;
    // A frozen stretch of atoms 1 and 2 ahead: not a Cartesian, breaks nothing.
    optcnt.nopt = 1;
    optcoord.izty(1) = 1;
    optcoord.iz(1, 1) = 1;
    optcoord.iz(1, 2) = 2;
    optcoord.izf(1) = 1;
    for (const Held& h : cs.held) cartesian(h.atom, h.comp, h.izf, h.izv);
    RigidFlags f;
    for (int k = 1; k <= 6; ++k) f(k) = 7;
    COLDCOM(f);
    EXPECT_EQ((std::array<int, 6>{f(1), f(2), f(3), f(4), f(5), f(6)}), cs.flags);
  }
}

TEST_F(Rigid, FrezcomFreesEveryMode) {
  RigidFlags f{};
  FREZCOM(f);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(f(k), 1);
}

TEST_F(Rigid, ColdcomTraceAtLevelFive) {
  kwopts.ip(70) = 5;
  cartesian(1, 1, 1, 0);
  cartesian(2, 2, 1, 0);
  RigidFlags f{};
  COLDCOM(f);
  const Lines want = {
      " coldcom ic,ia,ix           1           1           1",
      " coldcom ic,ia,ix           2           2           2",
      "coldcom  xx 0 : yy 0 : zz 1 : yz 1 : xz 1 : xy 0",
      "    0    1    1",
      "    1    0    2",
      "    1    2    0",
      "    0    1    1",
      "    1    0    2",
      "    1    2    0",
  };
  EXPECT_EQ(dir_.lines(), want);
}

// ------------------------------------------------------------------ TRIVIAL

TEST_F(Rigid, TrivialNeedsRoomForSixRows) {
  const int itriv = 4;
  RigidFlags f{};
  FREZCOM(f);
  const Lines msg = dir_.fatal_message([&] {
    std::vector<double> b(std::size_t(itriv + 4) * 15);
    TRIVIAL(itriv, c_.data(), f, 2, b.data(), itriv + 4);
  });
  const Lines want = {
      " Not enough room in B matrix for the",
      " frozen rotation-translation coordinates.",
      " ",
      " nbmatd:     8  itriv:     4",
  };
  EXPECT_EQ(msg, want);

  // Exactly six rows: all are written, the rows above are left alone.
  const int ld = itriv + 5;
  std::vector<double> b(std::size_t(ld) * 15, 9.0);
  TRIVIAL(itriv, c_.data(), f, 2, b.data(), ld);
  for (int col = 1; col <= 15; ++col) {
    for (int row = 1; row < itriv; ++row) EXPECT_EQ(b[(row - 1) + (col - 1) * ld], 9.0);
    for (int row = itriv; row <= ld; ++row) EXPECT_NE(b[(row - 1) + (col - 1) * ld], 9.0);
  }
}

// Every weighting, every pattern of free modes: the rows are the numerical
// derivatives of the moved geometry, in mode order, and the rows after the
// free ones are zero.
TEST_F(Rigid, TrivialRowsAreTheWeightedRigidMotions) {
  const std::array<std::array<int, 6>, 3> patterns = {
      {{1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 2, 0}}};
  for (int mode = 0; mode <= 2; ++mode)
    for (const auto& pat : patterns) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " pattern " << pat[0] << pat[1] << pat[2] << pat[3]
                                        << pat[4] << pat[5]);
      RigidFlags f;
      for (int k = 1; k <= 6; ++k) f(k) = pat[k - 1];
      const int ld = 10, itriv = 3;
      std::vector<double> b(std::size_t(ld) * 15, 5.0);
      TRIVIAL(itriv, c_.data(), f, mode, b.data(), ld);
      int row = itriv;
      for (int k = 1; k <= 6; ++k) {
        if (f(k) <= 0) continue;
        for (int a = 1; a <= 5; ++a) {
          double w = mode == 0 ? kMass[a - 1] : mode == 1 ? std::sqrt(kMass[a - 1]) : 1.0;
          if (a == 5 && mode != 2) w = 0.0;  // the dummy atom weighs 1 only with unit weights
          for (int m = 0; m < 3; ++m)
            EXPECT_NEAR(b[(row - 1) + (3 * (a - 1) + m) * ld], numeric_mode(k, w, kXyz[a - 1], m), 1e-8)
                << "mode " << k << " atom " << a << " component " << m;
        }
        ++row;
      }
      for (; row <= itriv + 5; ++row)
        for (int col = 0; col < 15; ++col) EXPECT_EQ(b[(row - 1) + col * ld], 0.0) << "row " << row;
    }
}

TEST_F(Rigid, MassWeightedTranslationCarriesRootMasses) {
  RigidFlags f{};
  FREZCOM(f);
  std::vector<double> b(std::size_t(6) * 15);
  TRIVIAL(1, c_.data(), f, 1, b.data(), 6);
  // Row 1 (x translation): sqrt(m) in the x column of every real atom.
  const double want[5] = {std::sqrt(12.0), std::sqrt(14.0), 1.0, 4.0, 0.0};
  for (int a = 1; a <= 5; ++a) {
    EXPECT_DOUBLE_EQ(b[0 + (3 * (a - 1)) * 6], want[a - 1]) << a;
    EXPECT_EQ(b[0 + (3 * (a - 1) + 1) * 6], 0.0);
    EXPECT_EQ(b[0 + (3 * (a - 1) + 2) * 6], 0.0);
  }
}

// ----------------------------------------------------------------- COMMODES

TEST_F(Rigid, CommodesPutsTheFreeModesFirst) {
  RigidFlags f;
  const int pat[6] = {0, 1, 1, 0, 1, 0};
  for (int k = 1; k <= 6; ++k) f(k) = pat[k - 1];
  std::vector<double> v(15 * 6, 3.0);
  int nrb = -1;
  COMMODES(2, c_.data(), f, v.data(), nrb);
  EXPECT_EQ(nrb, 3);
  const int order[6] = {2, 3, 5, 1, 4, 6};
  for (int col = 1; col <= 6; ++col)
    for (int a = 1; a <= 5; ++a) {
      // Unit weights, but the dummy atom never moves here.
      const double w = a == 5 ? 0.0 : 1.0;
      for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(v[(3 * (a - 1) + m) + (col - 1) * 15], numeric_mode(order[col - 1], w, kXyz[a - 1], m), 1e-8)
            << "column " << col << " atom " << a;
    }
}

TEST_F(Rigid, CommodesMovesOnlyTheChosenFragment) {
  const int frag[5] = {1, 2, 2, 1, 2};
  for (int a = 1; a <= 5; ++a) atomtab.iatfl5(a) = frag[a - 1];
  RigidFlags f{};
  FREZCOM(f);
  for (int ff : {-1, 0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "freqfrag " << ff);
    hessopt.freqfrag = ff;
    std::vector<double> v(15 * 6);
    int nrb = 0;
    COMMODES(0, c_.data(), f, v.data(), nrb);
    EXPECT_EQ(nrb, 6);
    for (int a = 1; a <= 5; ++a) {
      double w = a == 5 ? 0.0 : kMass[a - 1];
      if (ff >= 0 && frag[a - 1] != ff) w = 0.0;
      for (int k = 1; k <= 6; ++k)
        for (int m = 0; m < 3; ++m)
          EXPECT_NEAR(v[(3 * (a - 1) + m) + (k - 1) * 15], numeric_mode(k, w, kXyz[a - 1], m), 1e-7)
              << "mode " << k << " atom " << a;
    }
  }
}

// ------------------------------------------------------------ ORTNRM, ROTRAN

// The columns of v(n, 6) against each other.
std::array<std::array<double, 6>, 6> overlaps(const std::vector<double>& v, int n) {
  std::array<std::array<double, 6>, 6> s{};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int r = 0; r < n; ++r) s[i][j] += v[r + i * n] * v[r + j * n];
  return s;
}

TEST_F(Rigid, RotranGivesAnOrthonormalSetSpanningTheModes) {
  RigidFlags f{};
  FREZCOM(f);
  f(2) = 0;
  std::vector<double> raw(15 * 6), v(15 * 6);
  int nrb = 0;
  COMMODES(0, c_.data(), f, raw.data(), nrb);
  ROTRAN(0, c_.data(), f, v.data(), nrb);
  EXPECT_EQ(nrb, 5);
  const auto s = overlaps(v, 15);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(s[i][j], i == j ? 1.0 : 0.0, 1e-12) << i << " " << j;
  // Gram-Schmidt: column k lies in the span of the raw columns 1..k, so
  // raw column k is rebuilt from the first k orthonormal columns.
  for (int k = 0; k < 6; ++k) {
    std::vector<double> r(raw.begin() + 15 * k, raw.begin() + 15 * (k + 1));
    for (int j = 0; j <= k; ++j) {
      double d = 0;
      for (int i = 0; i < 15; ++i) d += v[i + 15 * j] * raw[i + 15 * k];
      for (int i = 0; i < 15; ++i) r[i] -= d * v[i + 15 * j];
    }
    for (double x : r) EXPECT_NEAR(x, 0.0, 1e-10) << "column " << k + 1;
  }
}

TEST_F(Rigid, RotationAboutTheAxisOfALinearMoleculeIsAZeroColumn) {
  // Three atoms on the z axis.
  molsize.natom = 3;
  optcnt.nat3 = 9;
  const double z[3] = {-2.2, 0.1, 1.9};
  std::vector<double> c(9, 0.0);
  for (int a = 1; a <= 3; ++a) {
    c[3 * (a - 1) + 2] = z[a - 1];
    atomtab.iatnuc(a) = 1;
    atprop.atmass(a) = kMass[a - 1];
  }
  RigidFlags f{};
  FREZCOM(f);
  std::vector<double> v(9 * 6);
  int nrb = 0;
  ROTRAN(2, c.data(), f, v.data(), nrb);
  EXPECT_EQ(nrb, 6);
  const auto s = overlaps(v, 9);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(s[i][j], (i == j && i != 5) ? 1.0 : 0.0, 1e-12) << i << " " << j;
  for (int r = 0; r < 9; ++r) EXPECT_EQ(v[r + 5 * 9], 0.0);
}

TEST_F(Rigid, OrtnrmDropsADependentColumnAndKeepsTheRest) {
  // Column 3 = column 1 + 2 column 2; column 5 below the length threshold.
  optcnt.nat3 = 6;
  std::vector<double> v = {
      1, 0, 0, 0, 0, 0,        //
      0, 1, 1, 0, 0, 0,        //
      1, 2, 2, 0, 0, 0,        //
      0, 0, 0, 3, 0, 0,        //
      0, 0, 0, 0, 0.009, 0,    //
      1, 1, 1, 1, 1, 1,        //
  };
  ORTNRM(v.data());
  const double r2 = 1.0 / std::sqrt(2.0);
  const std::vector<double> want = {
      1, 0, 0, 0, 0, 0,   //
      0, r2, r2, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0,   //
      0, 0, 0, 1, 0, 0,   //
      0, 0, 0, 0, 0, 0,   //
      0, 0, 0, 0, r2, r2,  //
  };
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(v[i], want[i], 1e-14) << i;
}

}  // namespace
