// The back-transformation of an optimizer step and its checks: the
// generalized inverse of the B matrix against numpy, the Newton iteration's
// step scaling, convergence and warnings, the fit path, held coordinates,
// bends through 180 degrees, the centre-of-mass check and the small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// One list entry: kind, atoms, frozen, tie, constrained.
struct C {
  int kind, a1, a2 = 0, a3 = 0, a4 = 0;
  int f = 0, v = 0, r = 0;
};

// The list in coordinate order; iord(p) = order[p-1] (identity when empty).
void set_list(const std::vector<C>& cs, std::vector<int> order = {}) {
  const int n = int(cs.size());
  if (order.empty())
    for (int i = 1; i <= n; ++i) order.push_back(i);
  optcnt.nopt = n;
  optcnt.nhess = n + lagrtab.nlagr;
  int nindy = 0;
  for (int i = 1; i <= n; ++i) {
    const C& c = cs[std::size_t(i - 1)];
    optcoord.izty(i) = c.kind;
    optcoord.iz(i, 1) = c.a1;
    optcoord.iz(i, 2) = c.a2;
    optcoord.iz(i, 3) = c.a3;
    optcoord.iz(i, 4) = c.a4;
    optcoord.izf(i) = c.f;
    optcoord.izv(i) = c.v;
    optcoord.izr(i) = c.r;
    if (c.f == 0 && c.v == 0 && c.r == 0) ++nindy;
  }
  for (int p = 1; p <= n; ++p) {
    optcoord.iord(p) = order[std::size_t(p - 1)];
    optcoord.iordx(order[std::size_t(p - 1)]) = p;
  }
  optcnt.nindy = nindy;
}

// Atoms with labels, masses and coordinates (bohr); c(3, natom) returned.
std::vector<double> set_atoms(const std::vector<std::string>& labels, const std::vector<double>& masses,
                              const std::vector<double>& c) {
  const int n = int(labels.size());
  molsize.natom = n;
  optcnt.nat3 = 3 * n;
  for (int a = 1; a <= n; ++a) {
    atlabel.atlab(a) = labels[std::size_t(a - 1)];
    atprop.atmass(a) = masses[std::size_t(a - 1)];
    atomtab.iatnuc(a) = 1;
    for (int k = 1; k <= 3; ++k) atomtab.xyz(a, k) = c[std::size_t(3 * (a - 1) + k - 1)];
  }
  return c;
}

// Water in the xy plane: O1 at the origin, O-H 1.8 bohr, H-O-H 104.5 degrees.
std::vector<double> water() {
  const double r = 1.8, t = 104.5 * kDeg;
  return set_atoms({"O1", "H2", "H3"}, {15.995, 1.008, 1.008},
                   {0.0, 0.0, 0.0, r, 0.0, 0.0, r * std::cos(t), r * std::sin(t), 0.0});
}

// The Cartesian list of every atom (kinds 7, 8, 9).
std::vector<C> cartesian_list(int natom) {
  std::vector<C> cs;
  for (int a = 1; a <= natom; ++a)
    for (int k = 7; k <= 9; ++k) cs.push_back({k, a});
  return cs;
}

double dist(const std::vector<double>& c, int i, int j) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += std::pow(c[std::size_t(3 * (j - 1) + k)] - c[std::size_t(3 * (i - 1) + k)], 2);
  return std::sqrt(s);
}

// The angle at j between i and k.
double angle(const std::vector<double>& c, int i, int j, int k) {
  double u[3], w[3], uu = 0.0, ww = 0.0, uw = 0.0;
  for (int x = 0; x < 3; ++x) {
    u[x] = c[std::size_t(3 * (i - 1) + x)] - c[std::size_t(3 * (j - 1) + x)];
    w[x] = c[std::size_t(3 * (k - 1) + x)] - c[std::size_t(3 * (j - 1) + x)];
    uu += u[x] * u[x];
    ww += w[x] * w[x];
    uw += u[x] * w[x];
  }
  return std::acos(uw / std::sqrt(uu * ww));
}

using coordtest::read_mbbmb_matrix;

int count(const Lines& lines, const std::string& text) {
  return int(std::count(lines.begin(), lines.end(), text));
}

bool has_prefix(const Lines& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class Back : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    lagrtab = lagrtab_blk{};
    kwopts = kwopts_blk{};
    for (int i = 1; i <= 500; ++i) kwopts.ip(i) = 1;
    symflag = symflag_blk{};
    optset.intopt = 1;
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    atprop = atprop_blk{};
    molsize = molsize_blk{};
  }
};

// ---- MBBMB: the generalized inverse against numpy ---------------------------

class Mbbmb : public Back {
 protected:
  void SetUp() override {
    Back::SetUp();
    b_ = read_mbbmb_matrix("b.txt");
    pinv_ = read_mbbmb_matrix("pinv.txt");
    mwinv_ = read_mbbmb_matrix("mwinv.txt");
    const auto m = read_mbbmb_matrix("masses.txt");
    ASSERT_EQ(b_.size(), 9u);
    ASSERT_EQ(b_[0].size(), 12u);
    ASSERT_EQ(m.size(), 4u);
    molsize.natom = 4;
    optcnt.nopt = 9;
    optcnt.nat3 = 12;
    for (int a = 1; a <= 4; ++a) atprop.atmass(a) = m[std::size_t(a - 1)][0];
    // Rows behind nopt (rigid-body and tangent rows of the caller) must not
    // take part.
    bmat_.assign(std::size_t(ld_) * 12, 99.0);
    for (int i = 1; i <= 9; ++i)
      for (int j = 1; j <= 12; ++j) bmat_[std::size_t((j - 1) * ld_ + i - 1)] = b_[std::size_t(i - 1)][std::size_t(j - 1)];
  }
  std::vector<double> inverse() {
    std::vector<double> binv(12 * 9, -7.0);
    ZMBBMB(bmat_.data(), ld_, binv.data());
    return binv;
  }
  static double at(const std::vector<double>& binv, int j, int i) { return binv[std::size_t((i - 1) * 12 + j - 1)]; }
  // (B binv)(i, k)
  double bx(const std::vector<double>& binv, int i, int k) const {
    double s = 0.0;
    for (int j = 1; j <= 12; ++j) s += b_[std::size_t(i - 1)][std::size_t(j - 1)] * at(binv, j, k);
    return s;
  }

  const int ld_ = 16;
  std::vector<std::vector<double>> b_, pinv_, mwinv_;
  std::vector<double> bmat_;
};

TEST_F(Mbbmb, UnitWeightsGiveNumpysPseudoInverse) {
  kwopts.iopt(86) = 1;
  const auto binv = inverse();
  double worst = 0.0;
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 9; ++i) worst = std::max(worst, std::abs(at(binv, j, i) - pinv_[std::size_t(j - 1)][std::size_t(i - 1)]));
  EXPECT_LT(worst, 1e-10);
}

TEST_F(Mbbmb, RedundantSetDropsTheZeroEigenvalues) {
  // Nine coordinates of rank six: B binv is the projector onto range(B), of
  // trace 6, and B binv B = B. An inverted zero eigenvalue would blow up.
  kwopts.iopt(86) = 1;
  const auto binv = inverse();
  double trace = 0.0, worst = 0.0;
  for (int i = 1; i <= 9; ++i) {
    trace += bx(binv, i, i);
    for (int j = 1; j <= 12; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 9; ++k) s += bx(binv, i, k) * b_[std::size_t(k - 1)][std::size_t(j - 1)];
      worst = std::max(worst, std::abs(s - b_[std::size_t(i - 1)][std::size_t(j - 1)]));
    }
  }
  EXPECT_NEAR(trace, 6.0, 1e-10);
  EXPECT_LT(worst, 1e-10);
  for (double x : binv) EXPECT_LT(std::abs(x), 10.0);
}

TEST_F(Mbbmb, MassWeightedFormIsTheMInverseWeightedInverse) {
  kwopts.iopt(86) = 0;
  const auto binv = inverse();
  double worst = 0.0, differs = 0.0;
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 9; ++i) {
      worst = std::max(worst, std::abs(at(binv, j, i) - mwinv_[std::size_t(j - 1)][std::size_t(i - 1)]));
      differs = std::max(differs, std::abs(at(binv, j, i) - pinv_[std::size_t(j - 1)][std::size_t(i - 1)]));
    }
  EXPECT_LT(worst, 1e-9);
  EXPECT_GT(differs, 1e-3);  // the weighting matters for this molecule
  // B binv is still the projector onto range(B): the same as B pinv(B).
  double proj = 0.0;
  for (int i = 1; i <= 9; ++i)
    for (int k = 1; k <= 9; ++k) {
      double s = 0.0;
      for (int j = 1; j <= 12; ++j) s += b_[std::size_t(i - 1)][std::size_t(j - 1)] * pinv_[std::size_t(j - 1)][std::size_t(k - 1)];
      proj = std::max(proj, std::abs(bx(binv, i, k) - s));
    }
  EXPECT_LT(proj, 1e-10);
  // M binv lies in the row space of B: (I - pinv(B) B) M binv = 0.
  double off = 0.0;
  for (int j = 1; j <= 12; ++j)
    for (int k = 1; k <= 9; ++k) {
      double s = atprop.atmass((j - 1) / 3 + 1) * at(binv, j, k);
      for (int l = 1; l <= 12; ++l) {
        double pb = 0.0;
        for (int i = 1; i <= 9; ++i) pb += pinv_[std::size_t(j - 1)][std::size_t(i - 1)] * b_[std::size_t(i - 1)][std::size_t(l - 1)];
        s -= pb * atprop.atmass((l - 1) / 3 + 1) * at(binv, l, k);
      }
      off = std::max(off, std::abs(s));
    }
  EXPECT_LT(off, 1e-9);
}

TEST_F(Mbbmb, EigenvaluesPrintedAtLevelFour) {
  kwopts.iopt(86) = 1;
  kwopts.ip(70) = 4;
  inverse();
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "  eigenvalues of (BmB)^-1 ");
}

// ---- CARGEOM0: the Newton iteration ------------------------------------------

class Cargeom0 : public Back {
 protected:
  void SetUp() override {
    Back::SetUp();
    c0_ = water();
    c_.assign(c0_.size(), 0.0);
  }
  // A Cartesian list: B is the unit matrix, every step exactly linear.
  void cartesian(double step, double thr) {
    set_list(cartesian_list(3));
    q_.assign(9, 0.0);
    dq_.assign(9, 0.0);
    dq_[0] = step;
    qt_ = c0_;
    qt_[0] += step;
    CARGEOM0(c0_.data(), dq_.data(), qt_.data(), thr, c_.data(), q_.data());
  }
  std::vector<double> c0_, c_, q_, dq_, qt_;
};

TEST_F(Cargeom0, LargeStepIsScaledToFivePercent) {
  kwopts.ip(70) = 2;
  cartesian(1.0, 0.01);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], " cargeom: iter, cutloop, max disp:  1   0.100E-01   0.950E+00");
  EXPECT_EQ(out[1], " cargeom: iter, cdispmn, max cdisp:  1   0.500E-01   0.500E-01");
  EXPECT_EQ(out[2], " cargeom: iter, dcutloop, max ddisp:  1   0.200E-02   0.250E-02");
  EXPECT_TRUE(has_prefix(out, " int-car transformation converged in "));
  EXPECT_NEAR(c_[0], c0_[0] + 1.0, 0.01);
}

TEST_F(Cargeom0, SmallStepIsScaledByTwoThirds) {
  kwopts.ip(70) = 2;
  cartesian(0.005, 0.01);
  const Lines out = dir_.lines();
  const Lines want = {" cargeom: iter, cutloop, max disp:  1   0.100E-01   0.165E-02",
                      " cargeom: iter, cdispmn, max cdisp:  1   0.335E-02   0.335E-02",
                      " cargeom: iter, dcutloop, max ddisp:  1   0.200E-02   0.224E-02",
                      " int-car transformation converged in   1 iterations"};
  EXPECT_EQ(out, want);
  EXPECT_NEAR(c_[0] - c0_[0], 0.67 * 0.005, 1e-9);
  for (int i = 1; i < 9; ++i) EXPECT_NEAR(c_[std::size_t(i)], c0_[std::size_t(i)], 1e-14);
  EXPECT_TRUE(dir_.lines("log.txt").empty());
}

// Water's two stretches and bend, in a position order that differs from the
// list order; the targets are reached and the iteration keeps the centroid
// (unit weights) or the centre of mass (mass weights) where it was.
struct WaterCase {
  int iopt86;
};
class Cargeom0Water : public Back, public ::testing::WithParamInterface<WaterCase> {
 protected:
  void SetUp() override { Back::SetUp(); }
};

TEST_P(Cargeom0Water, SmallStepConvergesToTheTarget) {
  kwopts.iopt(86) = GetParam().iopt86;
  kwopts.ip(70) = 2;
  const auto c0 = water();
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}}, {3, 1, 2});
  // Targets in position order: bend, O1-H2, O1-H3.
  std::vector<double> qt = {106.0 * kDeg, 1.85, 1.78};
  std::vector<double> q0 = {104.5 * kDeg, 1.8, 1.8};
  std::vector<double> dq(3), q(3), c(9);
  for (int p = 0; p < 3; ++p) dq[std::size_t(p)] = qt[std::size_t(p)] - q0[std::size_t(p)];
  const double thr = 1e-7;
  CARGEOM0(c0.data(), dq.data(), qt.data(), thr, c.data(), q.data());
  EXPECT_TRUE(has_prefix(dir_.lines(), " int-car transformation converged in "));
  EXPECT_NEAR(angle(c, 2, 1, 3), qt[0], 1e-6);
  EXPECT_NEAR(dist(c, 1, 2), qt[1], 1e-6);
  EXPECT_NEAR(dist(c, 1, 3), qt[2], 1e-6);
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(q[std::size_t(p)], qt[std::size_t(p)], 1e-6);
  // The steps lie in the (weighted) row space of B, free of translations.
  for (int k = 0; k < 3; ++k) {
    double s0 = 0.0, s1 = 0.0;
    for (int a = 1; a <= 3; ++a) {
      const double w = GetParam().iopt86 == 1 ? 1.0 : atprop.atmass(a);
      s0 += w * c0[std::size_t(3 * (a - 1) + k)];
      s1 += w * c[std::size_t(3 * (a - 1) + k)];
    }
    EXPECT_NEAR(s1, s0, 1e-10) << "component " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Weights, Cargeom0Water, ::testing::Values(WaterCase{1}, WaterCase{0}),
                         [](const auto& info) { return info.param.iopt86 == 1 ? "unit" : "masses"; });

TEST_F(Cargeom0, TwoHundredIterationsWithoutConvergence) {
  // 0.05 bohr per iteration cannot cover 100 bohr: the warnings, the last
  // geometry (ten bohr on) stays, the listing of the last five iterations.
  kwopts.ip(70) = 2;
  cartesian(100.0, 1e-8);
  const Lines out = dir_.lines();
  EXPECT_EQ(count(out, " cargeom iteration"), 5);
  EXPECT_EQ(count(out, " WARNING: failure to converge transformation"), 1);
  EXPECT_EQ(count(out, " of displacements from internal to cartesians"), 1);
  EXPECT_EQ(count(out, " after 200 iterations"), 1);
  EXPECT_FALSE(has_prefix(out, " int-car transformation converged"));
  EXPECT_EQ(dir_.lines("log.txt"), Lines{" WARNING: internal->cartesian conversion failed to converge"});
  EXPECT_NEAR(c_[0] - c0_[0], 10.0, 1e-5);
  EXPECT_NEAR(dq_[0], 90.0, 1e-5);  // the remaining step
}

TEST_F(Cargeom0, WarningOnTheLogOnlyAtLowPrintLevel) {
  cartesian(100.0, 1e-8);
  EXPECT_TRUE(dir_.lines().empty());
  EXPECT_EQ(dir_.lines("log.txt"), Lines{" WARNING: internal->cartesian conversion failed to converge"});
}

TEST_F(Cargeom0, StallWithSymmetryOffStopsAfterOneIteration) {
  // The remaining step matches its linear prediction (error below the cut):
  // symmetry is off, so nothing can be relaxed and the iteration stops.
  kwopts.ip(70) = 2;
  cartesian(100.0, 0.01);
  const Lines out = dir_.lines();
  EXPECT_EQ(count(out, " after   1 iterations"), 1);
  EXPECT_EQ(count(out, " WARNING: failure to converge transformation"), 1);
  EXPECT_EQ(dir_.lines("log.txt"), Lines{" WARNING: internal->cartesian conversion failed to converge"});
  EXPECT_NEAR(c_[0] - c0_[0], 0.05, 1e-8);
}

// ---- CARGEOM: the fit or the iteration ---------------------------------------

TEST_F(Back, CargeomFitsTheTargetsAndReturnsTheirValues) {
  const auto c0 = water();
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}});
  std::vector<double> qt = {1.9, 1.75, 100.0 * kDeg}, dq = {0.1, -0.05, -4.5 * kDeg}, q(3), c(9);
  CARGEOM(c0.data(), dq.data(), qt.data(), 1e-6, c.data(), q.data());
  EXPECT_NEAR(dist(c, 1, 2), 1.9, 1e-6);
  EXPECT_NEAR(dist(c, 1, 3), 1.75, 1e-6);
  EXPECT_NEAR(angle(c, 2, 1, 3), 100.0 * kDeg, 1e-6);
  // q holds the values of the returned geometry, not the targets as given.
  EXPECT_NEAR(q[0], dist(c, 1, 2), 1e-12);
  EXPECT_NEAR(q[1], dist(c, 1, 3), 1e-12);
  EXPECT_NEAR(q[2], angle(c, 2, 1, 3), 1e-12);
  EXPECT_FALSE(has_prefix(dir_.lines(), " cargeom:"));
}

TEST_F(Back, CargeomUsesTheIterationOnRequest) {
  kwopts.iopt(83) = 1;
  kwopts.ip(70) = 2;
  const auto c0 = water();
  set_list(cartesian_list(3));
  std::vector<double> qt = c0, dq(9, 0.0), q(9), c(9);
  qt[4] += 0.005;
  dq[4] = 0.005;
  CARGEOM(c0.data(), dq.data(), qt.data(), 0.01, c.data(), q.data());
  EXPECT_TRUE(has_prefix(dir_.lines(), " cargeom: iter, cutloop, max disp:  1"));
  EXPECT_NEAR(c[4] - c0[4], 0.67 * 0.005, 1e-9);
}

// ---- BUNGLE ------------------------------------------------------------------

struct BungleCase {
  double q, dq, want;  // degrees
};
class Bungle : public Back, public ::testing::WithParamInterface<BungleCase> {};

TEST_P(Bungle, BendStepsStopShortOf180Degrees) {
  water();
  // Position 1 holds the bend (coordinate 3), position 2 and 3 the stretches.
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}}, {3, 1, 2});
  const BungleCase& t = GetParam();
  std::vector<double> q = {t.q * kDeg, 1.8, 1.8}, dq = {t.dq * kDeg, 0.3, -0.2};
  BUNGLE(dq.data(), q.data());
  EXPECT_NEAR(dq[0], t.want * kDeg, 1e-12);
  EXPECT_EQ(dq[1], 0.3);
  EXPECT_EQ(dq[2], -0.2);
  EXPECT_TRUE(dir_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, Bungle,
                         ::testing::Values(BungleCase{170.0, 20.0, 5.0}, BungleCase{100.0, 100.0, 40.0},
                                           BungleCase{170.0, 5.0, 5.0}, BungleCase{170.0, -20.0, -20.0},
                                           BungleCase{120.0, 59.0, 59.0}));

TEST_F(Back, BungleReportsTheAdjustedBend) {
  kwopts.ip(192) = 2;
  water();
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}}, {3, 1, 2});
  std::vector<double> q = {170.0 * kDeg, 1.8, 1.8}, dq = {20.0 * kDeg, 0.0, 0.0};
  BUNGLE(dq.data(), q.data());
  const Lines want = {"  displacement adjusted:", "  bond angle   H2    O1    H3  ",
                      "  (internal coordinate number     3)", "  became greater than 180 degrees."};
  EXPECT_EQ(dir_.lines(), want);
}

TEST_F(Back, BungleSeesTheBendThroughItsTie) {
  // Coordinate 3 is tied to coordinate 4 (both bends): the test is made on
  // the values and steps in list order, not on the constraint coordinates.
  water();
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3, 0, 0, 4}, {2, 3, 1, 2}});
  // Constraint coordinates: bend 3 minus bend 4 = 5 degrees; bend 4 = 165.
  std::vector<double> q = {1.8, 1.8, 5.0 * kDeg, 165.0 * kDeg};
  std::vector<double> dq = {0.0, 0.0, 0.0, 20.0 * kDeg};
  // In list order bend 3 = 170 with step 20, bend 4 = 165 with step 20: both
  // cross 180 and become (180 - 170)/2 = 5 and (180 - 165)/2 = 7.5; back in
  // constraint coordinates: 5 - 7.5 and 7.5.
  BUNGLE(dq.data(), q.data());
  EXPECT_NEAR(dq[2], -2.5 * kDeg, 1e-12);
  EXPECT_NEAR(dq[3], 7.5 * kDeg, 1e-12);
}

// ---- CNTCON, SYMFAILURE --------------------------------------------------------

TEST_F(Back, CntconCountsEachFlagByPosition) {
  water();
  set_list({{1, 1, 2, 0, 0, 1}, {1, 1, 3, 0, 0, 1, 1}, {2, 2, 1, 3, 0, 0, 0, 1}, {1, 2, 3, 0, 0, 0, -1, 1}},
           {3, 4, 1, 2});
  int nfrz = -1, nvar = -1, ncon = -1;
  CNTCON(nfrz, nvar, ncon);
  EXPECT_EQ(nfrz, 2);
  EXPECT_EQ(nvar, 2);
  EXPECT_EQ(ncon, 2);
}

const Lines kSymExplanation = {" WARNING: failure to converge transformation",
                               " of displacements from internal to cartesians.",
                               " ",
                               " May be due to coordinates or constraints",
                               " that are not explicitly consistent with",
                               " molecular symmetry.  Try defining symmetric",
                               " Z-matrix coordinates or optimizing in",
                               " cartesian coordinates (intopt=0).",
                               " "};

TEST_F(Back, SymfailureSwitchesSymmetryOff) {
  water();
  set_list({{1, 1, 2, 0, 0, 1}, {1, 1, 3}});
  symflag.isymm = 1;
  int ioff = -1;
  SYMFAILURE(ioff);
  Lines want = kSymExplanation;
  want.insert(want.end(), {" Continuing calculation with symmetry off", " (use keyword iopt99=1 to force symmetry on)", " "});
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(dir_.lines("log.txt"), Lines{" WARNING: turning off symmetry"});
  EXPECT_EQ(ioff, 1);
  EXPECT_EQ(symflag.isymm, 0);
}

TEST_F(Back, SymfailureKeepsSymmetryWithIopt99) {
  water();
  set_list({{1, 1, 2}, {1, 1, 3, 0, 0, 0, 1}});
  symflag.isymm = 1;
  kwopts.iopt(99) = 1;
  int ioff = -1;
  SYMFAILURE(ioff);
  EXPECT_EQ(dir_.lines(), kSymExplanation);
  EXPECT_TRUE(dir_.lines("log.txt").empty());
  EXPECT_EQ(ioff, 0);
  EXPECT_EQ(symflag.isymm, 1);
}

TEST_F(Back, SymfailureSilentWithoutSymmetryOrHeldCoordinates) {
  water();
  struct Case {
    int isymm;
    C held;
  };
  for (const Case& t : {Case{0, {1, 1, 2, 0, 0, 1}}, Case{1, {1, 1, 2, 0, 0, 0, 0, 1}}}) {
    set_list({t.held, {1, 1, 3}});
    symflag.isymm = t.isymm;
    int ioff = -1;
    SYMFAILURE(ioff);
    EXPECT_EQ(ioff, 0);
    EXPECT_EQ(symflag.isymm, t.isymm);
  }
  EXPECT_TRUE(dir_.lines().empty());
}

// ---- CHKCONS -------------------------------------------------------------------

class Chkcons : public Back {
 protected:
  void SetUp() override {
    Back::SetUp();
    water();
    // Coordinate 1 frozen (position 2), coordinate 3 tied to coordinate 2.
    set_list({{1, 1, 2, 0, 0, 1}, {1, 1, 3}, {2, 2, 1, 3, 0, 0, 2}}, {2, 1, 3});
  }
  // Constraint values (position order): stretch O1-H3, frozen O1-H2 moved by
  // `move`, the tied coordinate's deviation.
  void run(double move, double tiedmove = 0.0) {
    qt_ = {1.8, 1.8, 0.0};
    q_ = {1.9, 1.8 + move, tiedmove};
    CHKCONS(eps_, 1.0e4, qt_.data(), q_.data(), ioff_);
  }
  std::vector<double> qt_, q_;
  double eps_ = -1.0;
  int ioff_ = -1;
};

struct MoveCase {
  double move;
  const char* value;
  const char* error;
};
class ChkconsMove : public Chkcons, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ChkconsMove, FrozenCoordinateMovedIsReported) {
  kwopts.iopt(99) = 1;
  run(GetParam().move);
  const Lines want = {" Frozen-coordinate constraint violated for O1-H2 stretch (coord   1)",
                      std::string("    value:") + GetParam().value + "  target:    1.8000000  error:" + GetParam().error};
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(ioff_, 0);
  EXPECT_EQ(eps_, sp(1.0e-6));
}

TEST_P(ChkconsMove, FrozenCoordinateMovedIsFatalWithSymmetryOff) {
  for (int intopt : {1, 0}) {
    optset.intopt = intopt;
    const Lines msg = dir_.fatal_message([&] { run(GetParam().move); });
    Lines want = {" Failure to keep constraints on geometry"};
    if (intopt != 0) want.insert(want.end(), {" May be due to inconsistent constraints", " Check your input geometry"});
    want.insert(want.end(), {" Max error     1.0000000", " Cutoff        0.1000000"});
    EXPECT_EQ(msg, want) << "intopt " << intopt;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, ChkconsMove,
                         ::testing::Values(MoveCase{-1.0, "    0.8000000", "   -1.0000000"},
                                           MoveCase{1.0, "    2.8000000", "    1.0000000"}),
                         [](const auto& info) { return info.param.move < 0 ? "down" : "up"; });

TEST_F(Chkcons, TiedCoordinateIsReportedAsZVariable) {
  kwopts.iopt(99) = 1;
  run(0.0, -0.5);
  const Lines want = {" Z-variable constraint violated for H2-O1-H3 bend (coord   3)",
                      "    value:   -0.5000000  target:    0.0000000  error:   -0.5000000"};
  EXPECT_EQ(dir_.lines(), want);
}

TEST_F(Chkcons, SymmetryOnGivesTheBoxAndSwitchesItOff) {
  symflag.isymm = 1;
  run(1.0);
  const Lines want = {" Frozen-coordinate constraint violated for O1-H2 stretch (coord   1)",
                      "    value:    2.8000000  target:    1.8000000  error:    1.0000000",
                      "",
                      "++++++++++++++++++++++++++++++++++++++++++",
                      "++++++++++++++    WARNING    +++++++++++++",
                      "    Can't keep constraints on geometry",
                      " Continuing calculation with symmetry off",
                      "++++++++++++++++++++++++++++++++++++++++++",
                      "",
                      "(use keyword iopt99=1 to force symmetry on)",
                      ""};
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning off symmetry"});
  EXPECT_EQ(ioff_, 1);
  EXPECT_EQ(symflag.isymm, 0);
}

TEST_F(Chkcons, Iopt99KeepsSymmetryOn) {
  symflag.isymm = 1;
  kwopts.iopt(99) = 1;
  run(1.0);
  EXPECT_EQ(dir_.lines().size(), 2u);
  EXPECT_TRUE(dir_.lines("log.txt").empty());
  EXPECT_EQ(ioff_, 0);
  EXPECT_EQ(symflag.isymm, 1);
}

TEST_F(Chkcons, SmallErrorsPassAndEnterTheStatistics) {
  // Errors 0.03 (frozen) and -0.04 (tied): RMS sqrt((0.0009+0.0016)/2).
  kwopts.ip(70) = 4;
  run(0.03, -0.04);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].rfind("  Change in constraint RMS ", 0), 0u);
  ASSERT_EQ(out[1].rfind("  Change in constraint MAX ", 0), 0u);
  EXPECT_NEAR(std::stod(out[0].substr(27)), std::sqrt(0.0025 / 2.0), 1e-12);
  EXPECT_NEAR(std::stod(out[1].substr(27)), 0.04, 1e-12);
  EXPECT_EQ(ioff_, 0);
}

TEST_F(Chkcons, NothingHeldLeavesEverything) {
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}});
  run(1.0);
  EXPECT_EQ(eps_, -1.0);
  EXPECT_EQ(ioff_, 0);
  EXPECT_TRUE(dir_.lines().empty());
}

TEST_F(Chkcons, TorsionDifferenceIsWrapped) {
  // A frozen torsion at 179 degrees against a target of -179: 2 degrees
  // apart, inside the cutoff of 0.1 (5.7 degrees), not 358.
  set_atoms({"C1", "C2", "C3", "C4"}, {12.0, 12.0, 12.0, 12.0},
            {0, 1, 0, 0, 0, 0, 1.5, 0, 0, 1.5, -1, 0.01});
  set_list({{3, 1, 2, 3, 4, 1}});
  std::vector<double> qt = {-179.0 * kDeg}, q = {179.0 * kDeg};
  CHKCONS(eps_, 1.0e4, qt.data(), q.data(), ioff_);
  EXPECT_TRUE(dir_.lines().empty());
  EXPECT_EQ(ioff_, 0);
}

TEST_F(Chkcons, ValueVectorsOfNoptEntriesWithConstraints) {
  // The Lagrangian entries behind nopt are not read: vectors of nopt only.
  lagrtab.nlagr = 3;
  optcnt.nhess = optcnt.nopt + 3;
  kwopts.iopt(99) = 1;
  auto qt = std::make_unique<double[]>(3);
  auto q = std::make_unique<double[]>(3);
  qt[0] = 1.8, qt[1] = 1.8, qt[2] = 0.0;
  q[0] = 1.8, q[1] = 2.8, q[2] = 0.0;
  CHKCONS(eps_, 1.0e4, qt.get(), q.get(), ioff_);
  EXPECT_EQ(dir_.lines().size(), 2u);
}

// ---- FIXDIS, MAXRMS -------------------------------------------------------------

TEST_F(Back, FixdisSetsFrozenAndClearsTiedPositions) {
  water();
  // Coordinates: free, frozen, tied, frozen and tied, frozen flag 2.
  set_list({{1, 1, 2}, {1, 1, 3, 0, 0, 1}, {2, 2, 1, 3, 0, 0, 1}, {1, 2, 3, 0, 0, 1, -1}, {1, 1, 2, 0, 0, 2}},
           {5, 4, 3, 2, 1});
  std::vector<double> d = {9, 9, 9, 9, 9}, a = {1, 2, 3, 4, 5}, b = {0.5, 0.5, 0.5, 0.5, 0.5};
  FIXDIS(d.data(), a.data(), b.data());
  // Positions: 1 -> coord 5 (izf 2), 2 -> 4 (tied), 3 -> 3 (tied), 4 -> 2 (frozen), 5 -> 1 (free).
  EXPECT_EQ(d, (std::vector<double>{9, 0, 0, 3.5, 9}));
}

TEST_F(Back, MaxrmsOfAVector) {
  const std::vector<double> v = {3.0, -4.0, 0.0, 1.0};
  double rms = -1.0, vmax = -1.0;
  MAXRMS(4, rms, vmax, v.data());
  EXPECT_DOUBLE_EQ(vmax, 4.0);
  EXPECT_DOUBLE_EQ(rms, std::sqrt(26.0 / 4.0));
  MAXRMS(0, rms, vmax, v.data());
  EXPECT_EQ(rms, 0.0);
  EXPECT_EQ(vmax, 0.0);
}

// ---- CHKCOM ---------------------------------------------------------------------

class Chkcom : public Back {
 protected:
  void SetUp() override {
    Back::SetUp();
    old_ = water();
    molsize.natcom = 2;  // old geometry in column 2, new in column 3
    // The new geometry: a deformation (H2 out by 0.2, which moves the centre
    // of mass too) and a shift of the whole molecule.
    now_ = old_;
    now_[3] += 0.2;
    for (int a = 0; a < 3; ++a) {
      now_[std::size_t(3 * a)] += 0.1;
      now_[std::size_t(3 * a + 1)] -= 0.2;
      now_[std::size_t(3 * a + 2)] += 0.3;
    }
    g_.assign(9 * 4, -5.0);
    std::copy(old_.begin(), old_.end(), g_.begin() + 9);
    std::copy(now_.begin(), now_.end(), g_.begin() + 18);
  }
  double com(const double* c, int k) const {
    double s = 0.0, m = 0.0;
    for (int a = 1; a <= 3; ++a) {
      s += atprop.atmass(a) * c[3 * (a - 1) + k];
      m += atprop.atmass(a);
    }
    return s / m;
  }
  std::vector<double> old_, now_, g_;
};

TEST_F(Chkcom, FreeTranslationsMoveTheCentreBack) {
  set_list({{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}});
  CHKCOM(g_.data());
  const double mx = 0.1 + 0.2 * 1.008 / (15.995 + 2 * 1.008);
  ASSERT_NEAR(mx, 0.11119, 1e-5);
  EXPECT_EQ(dir_.lines(), (Lines{" center of mass moved by:",
                                 "     x:     0.1112E+00     y:    -0.2000E+00     z:     0.3000E+00", " "}));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(com(g_.data() + 18, k), com(old_.data(), k), 1e-12);
  // The shape is kept: the new geometry minus one common shift.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(g_[std::size_t(18 + i)] - now_[std::size_t(i)], g_[std::size_t(18 + i % 3)] - now_[std::size_t(i % 3)], 1e-12);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(g_[std::size_t(i)], -5.0);
    EXPECT_EQ(g_[std::size_t(9 + i)], old_[std::size_t(i)]);
    EXPECT_EQ(g_[std::size_t(27 + i)], -5.0);
  }
}

TEST_F(Chkcom, OnlyTheFreeDirectionsAreShifted) {
  // The frozen x of atom 1 breaks the x translation only.
  auto cs = cartesian_list(3);
  cs[0].f = 1;
  set_list(cs);
  kwopts.ip(192) = 2;
  CHKCOM(g_.data());
  for (int i = 0; i < 9; i += 3) EXPECT_EQ(g_[std::size_t(18 + i)], now_[std::size_t(i)]);
  EXPECT_NEAR(com(g_.data() + 18, 1), com(old_.data(), 1), 1e-12);
  EXPECT_NEAR(com(g_.data() + 18, 2), com(old_.data(), 2), 1e-12);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3], " after reorientation, center of mass moved by:");
  // x still moved, y and z back.
  EXPECT_NEAR(std::stod(out[4].substr(7, 15)), com(now_.data(), 0) - com(old_.data(), 0), 1e-4);
  EXPECT_LT(std::abs(std::stod(out[4].substr(29, 15))), 1e-12);
  EXPECT_LT(std::abs(std::stod(out[4].substr(51, 15))), 1e-12);
  EXPECT_EQ(out[5], " ");
}

TEST_F(Chkcom, AllTranslationsBrokenChangesNothing) {
  auto cs = cartesian_list(3);
  cs[0].f = 1;  // x of atom 1
  cs[4].f = 1;  // y of atom 2
  cs[8].v = 1;  // z of atom 3, tied
  set_list(cs);
  const auto before = g_;
  CHKCOM(g_.data());
  EXPECT_EQ(g_, before);
  EXPECT_TRUE(dir_.lines().empty());
  kwopts.ip(192) = 2;
  CHKCOM(g_.data());
  EXPECT_EQ(g_, before);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], " center of mass moved by:");
  EXPECT_EQ(out[2], " ");
}

TEST_F(Chkcom, NoColumnBeforeTheFirstIsFatal) {
  set_list({{1, 1, 2}});
  molsize.natcom = 0;
  EXPECT_EQ(dir_.fatal_message([&] { CHKCOM(g_.data()); }), Lines{" Bad natcom in chkcom"});
}

}  // namespace
