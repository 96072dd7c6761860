// The optimizer's vector operations in constraint coordinates: zeroing of
// frozen gradient entries, the internal gradient, the projector, removal of
// rigid-body components and the Lagrange-multiplier entries.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

// Kinds, frozen and tie flags of coordinates 1..n, position list iord.
void set_list(const std::vector<int>& izf, const std::vector<int>& izv, const std::vector<int>& order, int nlagr) {
  const int n = int(izf.size());
  optcnt.nopt = n;
  lagrtab.nlagr = nlagr;
  optcnt.nhess = n + nlagr;
  for (int i = 1; i <= n; ++i) {
    optcoord.izty(i) = 1;
    optcoord.iz(i, 1) = 1;
    optcoord.iz(i, 2) = 2;
    optcoord.izf(i) = izf[std::size_t(i - 1)];
    optcoord.izv(i) = izv[std::size_t(i - 1)];
  }
  for (int p = 1; p <= n; ++p) {
    optcoord.iord(p) = order[std::size_t(p - 1)];
    optcoord.iordx(order[std::size_t(p - 1)]) = p;
  }
}

class Lagr : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    lagrtab = lagrtab_blk{};
    kwopts = kwopts_blk{};
    for (int i = 1; i <= 500; ++i) kwopts.ip(i) = 1;
  }
};

// ---- ZEGRAD, CONGRAD -----------------------------------------------------------

using ZeroFn = void (*)(const double*, double*);
class Zegrad : public Lagr, public ::testing::WithParamInterface<ZeroFn> {};

TEST_P(Zegrad, ZeroesOnlyFrozenPositions) {
  // Coordinates: 1 free, 2 frozen, 3 tied, 4 frozen flag 2; positions
  // 1 -> 3, 2 -> 2, 3 -> 4, 4 -> 1; two constraint entries behind.
  set_list({0, 1, 0, 2}, {0, 0, 1, 0}, {3, 2, 4, 1}, 2);
  const std::vector<double> g = {1, 2, 3, 4, 5, 6};
  std::vector<double> go(7, -1.0);
  GetParam()(g.data(), go.data());
  EXPECT_EQ(go, (std::vector<double>{1, 0, 3, 4, 5, 6, -1}));
}

TEST_P(Zegrad, WorksInPlace) {
  set_list({1, 0}, {0, 0}, {1, 2}, 1);
  std::vector<double> g = {7, 8, 9};
  GetParam()(g.data(), g.data());
  EXPECT_EQ(g, (std::vector<double>{0, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(Both, Zegrad, ::testing::Values(&ZEGRAD, &CONGRAD),
                         [](const auto& info) { return info.index == 0 ? "zegrad" : "congrad"; });

// ---- INTGRAD ---------------------------------------------------------------------

using coordtest::read_mbbmb_matrix;

TEST_F(Lagr, IntgradRecoversAnInternalGradientInTheRangeOfB) {
  // gx = B^T gq for gq = B y (in the range of B); binv^T gx = (B binv)^T gq
  // = gq with numpy's pseudo-inverse of the redundant ammonia B matrix.
  const auto b = read_mbbmb_matrix("b.txt"), pinv = read_mbbmb_matrix("pinv.txt");
  ASSERT_EQ(b.size(), 9u);
  optcnt.nopt = 9;
  optcnt.nat3 = 12;
  std::vector<double> y(12), gq(9, 0.0), gx(12, 0.0), binv(12 * 9), out(9, -1.0);
  for (int j = 0; j < 12; ++j) y[std::size_t(j)] = std::sin(1.0 + j);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 12; ++j) gq[std::size_t(i)] += b[std::size_t(i)][std::size_t(j)] * y[std::size_t(j)];
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 9; ++i) gx[std::size_t(j)] += b[std::size_t(i)][std::size_t(j)] * gq[std::size_t(i)];
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 9; ++i) binv[std::size_t(i * 12 + j)] = pinv[std::size_t(j)][std::size_t(i)];
  INTGRAD(gx.data(), binv.data(), out.data());
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[std::size_t(i)], gq[std::size_t(i)], 1e-10) << i;
  EXPECT_TRUE(dir_.lines().empty());
}

TEST_F(Lagr, IntgradIsBinvTransposedTimesGx) {
  optcnt.nopt = 2;
  optcnt.nat3 = 3;
  kwopts.ip(70) = 4;
  const std::vector<double> binv = {1, 2, 3, -1, 0, 4};  // columns (1,2,3), (-1,0,4)
  const std::vector<double> gx = {0.5, -1, 2};
  std::vector<double> gq(2);
  INTGRAD(gx.data(), binv.data(), gq.data());
  EXPECT_DOUBLE_EQ(gq[0], 0.5 - 2 + 6);
  EXPECT_DOUBLE_EQ(gq[1], -0.5 + 8);
  EXPECT_EQ(dir_.lines(), Lines{"  INTGRAD: nopt,nat3           2           3"});
}

// ---- PROJGEOM --------------------------------------------------------------------

TEST_F(Lagr, ProjgeomProjectsTheCoordinateEntriesOnly) {
  set_list({0, 0, 0}, {0, 0, 0}, {1, 2, 3}, 2);
  // The projector onto (1, 1, 0)/sqrt(2), leading dimension 10.
  const int ldp = 10;
  std::vector<double> p(std::size_t(ldp) * 3, 99.0);
  const double a[3][3] = {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p[std::size_t(j * ldp + i)] = a[i][j];
  const std::vector<double> x = {1, 3, 5, 7, 8};
  std::vector<double> xo(6, -1.0);
  PROJGEOM(x.data(), p.data(), ldp, xo.data());
  EXPECT_EQ(xo, (std::vector<double>{2, 2, 0, 7, 8, -1}));
  EXPECT_TRUE(dir_.lines().empty());
  // The same vector as input and result; the trace line at level 4.
  kwopts.ip(70) = 4;
  std::vector<double> v = x;
  PROJGEOM(v.data(), p.data(), ldp, v.data());
  EXPECT_EQ(v, (std::vector<double>{2, 2, 0, 7, 8}));
  EXPECT_EQ(dir_.lines(), Lines{"  PROJGEOM: nopt,nhess,nbprjd           3           5          10"});
}

// ---- FIXGRAD ---------------------------------------------------------------------

class Fixgrad : public Lagr {
 protected:
  void SetUp() override {
    Lagr::SetUp();
    // A non-planar molecule of four atoms, all modes free.
    const double c[12] = {0.1, 0.2, 0.3, 2.0, 0.1, -0.2, -0.5, 1.9, 0.4, 0.3, -0.6, 1.8};
    molsize.natom = 4;
    optcnt.nat3 = 12;
    optcnt.nopt = 0;
    atomtab = atomtab_blk{};
    hessopt.freqfrag = -1;  // every atom takes part in the modes
    for (int a = 1; a <= 4; ++a) {
      atomtab.iatnuc(a) = 1;
      atprop.atmass(a) = 1.0 + a;
    }
    c_.assign(c, c + 12);
    RigidFlags all{};
    for (int k = 1; k <= 6; ++k) all(k) = 1;
    v_.assign(72, 0.0);
    int nrb = 0;
    ROTRAN(2, c_.data(), all, v_.data(), nrb);
    ASSERT_EQ(nrb, 6);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        double s = 0.0;
        for (int k = 0; k < 12; ++k) s += v_[std::size_t(12 * i + k)] * v_[std::size_t(12 * j + k)];
        ASSERT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
      }
  }
  std::vector<double> c_, v_;
};

TEST_F(Fixgrad, TranslationAndRotationVanish) {
  std::vector<double> t(12), r(12);
  for (int a = 0; a < 4; ++a) {
    t[std::size_t(3 * a)] = 0.3, t[std::size_t(3 * a + 1)] = -1.1, t[std::size_t(3 * a + 2)] = 0.7;
    // A small rotation about z through the origin: (-y, x, 0).
    r[std::size_t(3 * a)] = -c_[std::size_t(3 * a + 1)], r[std::size_t(3 * a + 1)] = c_[std::size_t(3 * a)];
  }
  FIXGRAD(t.data(), v_.data(), 6);
  FIXGRAD(r.data(), v_.data(), 6);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(t[std::size_t(i)], 0.0, 1e-12);
    EXPECT_NEAR(r[std::size_t(i)], 0.0, 1e-12);
  }
}

TEST_F(Fixgrad, InternalMotionIsKept) {
  // Stretching atom 2 away from atom 1 along their bond, atom 1 the other
  // way in proportion: orthogonal to every rigid-body mode.
  std::vector<double> e(12, 0.0);
  double n = 0.0;
  for (int k = 0; k < 3; ++k) n += std::pow(c_[std::size_t(3 + k)] - c_[std::size_t(k)], 2);
  n = std::sqrt(n);
  for (int k = 0; k < 3; ++k) {
    e[std::size_t(3 + k)] = (c_[std::size_t(3 + k)] - c_[std::size_t(k)]) / n;
    e[std::size_t(k)] = -e[std::size_t(3 + k)];
  }
  std::vector<double> x = e;
  for (int a = 0; a < 4; ++a) x[std::size_t(3 * a + 2)] += 0.25;  // plus a translation along z
  FIXGRAD(x.data(), v_.data(), 6);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[std::size_t(i)], e[std::size_t(i)], 1e-12) << i;
  // n = 0 leaves the vector alone.
  std::vector<double> y = e;
  FIXGRAD(y.data(), v_.data(), 0);
  EXPECT_EQ(y, e);
}

// ---- INITLAGR, LAGRGRAD ------------------------------------------------------------

class Lagrange : public Lagr {
 protected:
  void SetUp() override {
    Lagr::SetUp();
    // Four coordinates, positions 1 -> 4, 2 -> 1, 3 -> 3, 4 -> 2; three
    // constraints on coordinates 1 and 2 and one without a coordinate.
    set_list({0, 0, 0, 0}, {0, 0, 0, 0}, {4, 1, 3, 2}, 3);
    lagrtab.izcl(1) = 1;
    lagrtab.izcl(2) = 0;
    lagrtab.izcl(3) = 2;
    q_ = {0.4, 1.1, 0.3, 2.2};  // position order: coordinate 1 at 2, 2 at 4
    lagrtab.lagval(1) = 1.1;
    lagrtab.lagval(2) = 5.0;
    lagrtab.lagval(3) = 2.2;
  }
  std::vector<double> q_;
};

TEST_F(Lagrange, InitlagrClearsMultipliersAndConstraintEntries) {
  for (int l = 1; l <= 3; ++l) lagrtab.xlagr(l) = 0.5 * l;
  lagrtab.xlagr(4) = 9.0;
  std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  INITLAGR(x.data());
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 8}));
  for (int l = 1; l <= 3; ++l) EXPECT_EQ(lagrtab.xlagr(l), 0.0);
  EXPECT_EQ(lagrtab.xlagr(4), 9.0);
}

TEST_F(Lagrange, SatisfiedConstraintsZeroOnlyTheirEntries) {
  std::vector<double> g = {0.1, 0.2, 0.3, 0.4, 7.0, 8.0, 9.0};
  LAGRGRAD(q_.data(), g.data());
  // Constraint 2 has no coordinate: its entry stays.
  EXPECT_EQ(g, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.0, 8.0, 0.0}));
}

TEST_F(Lagrange, MultipliersAndViolationsAtTheirPositions) {
  lagrtab.xlagr(1) = 0.05;
  lagrtab.xlagr(2) = 100.0;  // not applied: no coordinate
  lagrtab.xlagr(3) = -0.5;
  std::vector<double> q = q_;
  q[1] = 1.0;  // coordinate 1 short of its target by 0.1
  q[3] = 2.5;  // coordinate 2 beyond its target by 0.3
  std::vector<double> g = {0.1, 0.2, 0.3, 0.4, 7.0, 8.0, 9.0};
  LAGRGRAD(q.data(), g.data());
  EXPECT_DOUBLE_EQ(g[0], 0.1);
  EXPECT_DOUBLE_EQ(g[1], 0.2 - 0.05);
  EXPECT_DOUBLE_EQ(g[2], 0.3);
  EXPECT_DOUBLE_EQ(g[3], 0.4 + 0.5);
  EXPECT_DOUBLE_EQ(g[4], 1.1 - 1.0);
  EXPECT_DOUBLE_EQ(g[5], 8.0);
  EXPECT_DOUBLE_EQ(g[6], 2.2 - 2.5);
}

}  // namespace
