// The fit of Cartesians to internal-coordinate targets: recovery of a
// reference geometry from a perturbed start (checked after a quaternion
// superposition and against closed-form coordinate values), the stop rule,
// the torsion wrap of the residuals, the rigid-body points and their
// weight, the bounds check of the model; and the symmetrized geometry.
#include "main/coords/geocvt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Geo = std::vector<double>;  // c(3, natom)
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

struct Coord {
  int kind, a1, a2, a3 = 0, a4 = 0;
  int frozen = 0;
};

// ---- closed forms, independent of the routines ----------------------------

std::array<double, 3> sub(const Geo& c, int a, int b) {
  return {c[3 * (a - 1)] - c[3 * (b - 1)], c[3 * (a - 1) + 1] - c[3 * (b - 1) + 1],
          c[3 * (a - 1) + 2] - c[3 * (b - 1) + 2]};
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(const Geo& c, int a, int b) { return std::sqrt(dot(sub(c, a, b), sub(c, a, b))); }
double angle(const Geo& c, int i, int j, int k) {
  const auto u = sub(c, i, j), v = sub(c, k, j);
  return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v)));
}
// Dihedral i-j-k-l, IUPAC sign (clockwise seen along j->k is positive).
double dihedral(const Geo& c, int i, int j, int k, int l) {
  const auto b1 = sub(c, j, i), b2 = sub(c, k, j), b3 = sub(c, l, k);
  const auto n1 = cross(b1, b2), n2 = cross(b2, b3);
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2));
}
double value_of(const Geo& c, const Coord& q) {
  switch (q.kind) {
    case 1: return distance(c, q.a1, q.a2);
    case 2: return angle(c, q.a1, q.a2, q.a3);
    case 3: return dihedral(c, q.a1, q.a2, q.a3, q.a4);
    default: return c[3 * (q.a1 - 1) + q.kind - 7];
  }
}

// The largest deviation of moving from ref after the best rotation and
// translation (Horn's quaternion method: the eigenvector of the largest
// eigenvalue of the 4 x 4 key matrix of the centred correlation).
double superposed_deviation(const Geo& moving, const Geo& ref) {
  const int n = int(ref.size()) / 3;
  std::array<double, 3> cm{}, cr{};
  for (int a = 0; a < n; ++a)
    for (int k = 0; k < 3; ++k) {
      cm[k] += moving[3 * a + k] / n;
      cr[k] += ref[3 * a + k] / n;
    }
  double s[3][3] = {};
  for (int a = 0; a < n; ++a)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += (moving[3 * a + i] - cm[i]) * (ref[3 * a + j] - cr[j]);
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2],
               szx = s[2][0], szy = s[2][1], szz = s[2][2];
  std::array<double, 16> key = {sxx + syy + szz, syz - szy,       szx - sxz,        sxy - syx,
                                syz - szy,       sxx - syy - szz, sxy + syx,        szx + sxz,
                                szx - sxz,       sxy + syx,       -sxx + syy - szz, syz + szy,
                                sxy - syx,       szx + sxz,       syz + szy,        -sxx - syy + szz};
  std::array<double, 4> w{};
  std::vector<double> work(64);
  int info = 0;
  SSYEV("V", "U", 4, key.data(), 4, w.data(), work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  const double q0 = key[12], qx = key[13], qy = key[14], qz = key[15];
  const double r[3][3] = {{q0 * q0 + qx * qx - qy * qy - qz * qz, 2 * (qx * qy - q0 * qz), 2 * (qx * qz + q0 * qy)},
                          {2 * (qy * qx + q0 * qz), q0 * q0 - qx * qx + qy * qy - qz * qz, 2 * (qy * qz - q0 * qx)},
                          {2 * (qz * qx - q0 * qy), 2 * (qz * qy + q0 * qx), q0 * q0 - qx * qx - qy * qy + qz * qz}};
  double dmax = 0.0;
  for (int a = 0; a < n; ++a)
    for (int i = 0; i < 3; ++i) {
      double x = cr[i];
      for (int j = 0; j < 3; ++j) x += r[i][j] * (moving[3 * a + j] - cm[j]);
      dmax = std::max(dmax, std::abs(x - ref[3 * a + i]));
    }
  return dmax;
}

Geo perturbed(const Geo& c, double amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-amplitude, amplitude);
  Geo p = c;
  for (double& x : p) x += u(gen);
  return p;
}

// ---- molecules -------------------------------------------------------------

// Hydrogen peroxide (bohr): O1-O2 with H3 on O1 and H4 on O2, torsion about
// 115 degrees; its 3N - 6 coordinates.
const Geo kPeroxide = {0.0, 0.0, 0.0, 2.74, 0.0, 0.0, -0.45, 1.76, 0.3, 3.19, -0.72, 1.60};
const std::vector<Coord> kPeroxideList = {{1, 1, 2}, {1, 1, 3}, {1, 2, 4}, {2, 3, 1, 2}, {2, 1, 2, 4},
                                          {3, 3, 1, 2, 4}};
// Ammonia, slightly irregular, with the three H-H distances as well: a
// redundant list of nine.
const Geo kAmmonia = {0.05, -0.02, 0.22, 1.80, 0.0, -0.65, -0.86, 1.55, -0.70, -0.90, -1.50, -0.62};
const std::vector<Coord> kAmmoniaList = {{1, 1, 2},    {1, 1, 3},    {1, 1, 4},    {2, 2, 1, 3}, {2, 2, 1, 4},
                                         {2, 3, 1, 4}, {1, 2, 3},    {1, 2, 4},    {1, 3, 4}};

class Int2Car : public coordtest::CoordsTest {
 protected:
  void SetUp() override {
    CoordsTest::SetUp();
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    atprop = atprop_blk{};
    symflag = symflag_blk{};
    mqmdat = mqmdat_blk{};
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
  }

  // The molecule (every atom a real one) and its list, in position order
  // with the free coordinates first.
  void set_up(const Geo& c, const std::vector<Coord>& list) {
    molsize.natom = int(c.size()) / 3;
    optcnt.nat3 = int(c.size());
    for (int a = 1; a <= molsize.natom; ++a) {
      atomtab.iatnuc(a) = 1;
      const char* names[] = {"A1", "A2", "A3", "A4", "A5", "A6"};
      atlabel.atlab(a) = names[a - 1];
      for (int k = 1; k <= 3; ++k) atomtab.xyz(a, k) = c[std::size_t(3 * (a - 1) + k - 1)];
    }
    optcnt.nopt = int(list.size());
    int p = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Coord& q = list[i];
        if ((q.frozen != 0) != (pass == 1)) continue;
        const int ic = int(i) + 1;
        optcoord.izty(ic) = q.kind;
        optcoord.iz(ic, 1) = q.a1;
        optcoord.iz(ic, 2) = q.a2;
        optcoord.iz(ic, 3) = q.a3;
        optcoord.iz(ic, 4) = q.a4;
        optcoord.izf(ic) = q.frozen;
        optcoord.iord(++p) = ic;
        optcoord.iordx(ic) = p;
        if (pass == 0) optcnt.nindy = p;
      }
    list_ = list;
  }
  // Closed-form values of the list at c, in position order.
  std::vector<double> targets(const Geo& c) const {
    std::vector<double> x(list_.size());
    for (int p = 1; p <= optcnt.nopt; ++p) x[std::size_t(p - 1)] = value_of(c, list_[std::size_t(optcoord.iord(p) - 1)]);
    return x;
  }
  // The routines' own values at c, in position order.
  static std::vector<double> values(const Geo& c) {
    std::vector<double> q(std::size_t(std::max(optcnt.nopt, 1)));
    UNITVEC2(c.data());
    INTGEOM(c.data(), q.data());
    CONGEOM(q.data());
    return q;
  }
  // Iteration numbers of the trace lines " Iter: ...".
  std::vector<int> iterations() const {
    std::vector<int> it;
    for (const std::string& l : dir_.lines())
      if (l.rfind(" Iter: ", 0) == 0) it.push_back(std::stoi(l.substr(7, 4)));
    return it;
  }
  std::vector<Coord> list_;
};

struct FitCase {
  const char* what;
  const Geo* ref;
  const std::vector<Coord>* list;
};

TEST_F(Int2Car, PerturbedStartReturnsToTheReferenceGeometry) {
  const FitCase cases[] = {{"peroxide, 3N-6 coordinates", &kPeroxide, &kPeroxideList},
                           {"ammonia, redundant list", &kAmmonia, &kAmmoniaList}};
  for (const FitCase& fc : cases)
    for (unsigned seed : {1u, 2u, 3u}) {
      set_up(*fc.ref, *fc.list);
      const std::vector<double> x = targets(*fc.ref);
      // The routines' values agree with the closed forms (torsion sign included).
      const std::vector<double> q = values(*fc.ref);
      for (std::size_t p = 0; p < x.size(); ++p) ASSERT_NEAR(q[p], x[p], 1e-12) << fc.what << " position " << p + 1;

      const std::vector<double> v(x.size(), 1.0);
      Geo c = perturbed(*fc.ref, 0.05, seed);
      ASSERT_GT(superposed_deviation(c, *fc.ref), 0.01) << fc.what;
      double chisq = -1.0;
      INT2CAR(x.data(), c.data(), v.data(), chisq);
      EXPECT_LT(superposed_deviation(c, *fc.ref), 1e-6) << fc.what << " seed " << seed;
      EXPECT_LT(chisq, 1e-14) << fc.what << " seed " << seed;
      EXPECT_EQ(mqmdat.noptot, optcnt.nopt + 6);
      EXPECT_EQ(mqmdat.nbmatd, optcnt.nopt + 6);
    }
}

TEST_F(Int2Car, TargetsAtTheStartStopAtTheThirdIterationUnchanged) {
  set_up(kPeroxide, kPeroxideList);
  kwopts.ip(70) = 3;
  Geo c = perturbed(kPeroxide, 0.05, 7);
  const Geo start = c;
  const std::vector<double> x = values(c);
  const std::vector<double> v(x.size(), 1.0);
  double chisq = -1.0;
  INT2CAR(x.data(), c.data(), v.data(), chisq);
  EXPECT_EQ(chisq, 0.0);
  EXPECT_EQ(c, start);
  EXPECT_EQ(iterations(), (std::vector<int>{0, 1, 2, 3}));

  // The trace: the start values, then a damping ten times larger after
  // every step that does not lower chi-square.
  const Lines out = dir_.lines();
  const Lines want_head = {"",
                           " Iter:    0   Alamda:    -1.000000   Chisq:      0.000000000000",
                           "",
                           " cartesian geometry:    12"};
  ASSERT_GE(out.size(), 8u);
  EXPECT_EQ(Lines(out.begin(), out.begin() + 4), want_head);
  char row[64];
  std::snprintf(row, sizeof row, "%12.6f%12.6f%12.6f", start[3], start[4], start[5]);
  EXPECT_EQ(out[5], row);
  const std::vector<std::string> damping = {"    0.100000", "    1.000000", "   10.000000"};
  int k = 0;
  for (const std::string& l : out)
    if (l.rfind(" Iter: ", 0) == 0 && l.substr(7, 4) != "   0") {
      ASSERT_LT(k, 3);
      EXPECT_EQ(l.substr(11 + 11, 12), damping[std::size_t(k)]) << l;
      ++k;
    }
}

// The iteration limit: a start far from the targets runs into it, but never
// stops after the first iteration.
TEST_F(Int2Car, IterationLimitStillRunsTwoIterations) {
  struct Limit {
    int iopt370;
    std::vector<int> iters;
  };
  const Limit cases[] = {{1, {0, 1, 2}}, {2, {0, 1, 2}}, {3, {0, 1, 2, 3}}};
  for (const Limit& lc : cases) {
    dir_.connect_output();
    set_up(kPeroxide, kPeroxideList);
    kwopts.ip(70) = 3;
    kwopts.iopt(370) = lc.iopt370;
    const std::vector<double> x = targets(kPeroxide);
    const std::vector<double> v(x.size(), 1.0);
    Geo c = perturbed(kPeroxide, 0.3, 11);
    double chisq = 0.0;
    INT2CAR(x.data(), c.data(), v.data(), chisq);
    EXPECT_EQ(iterations(), lc.iters) << "iopt(370) = " << lc.iopt370;
    if (lc.iopt370 == 1) {
      EXPECT_GT(superposed_deviation(c, kPeroxide), 1e-6);
    }
  }
}

// Torsions 179 and -179 degrees are 2 degrees apart: the model value is
// moved to 181 degrees, so the residual is -2 degrees.
TEST_F(Int2Car, TorsionResidualIsTheShortWayRound) {
  const std::vector<Coord> list = {{1, 1, 2}, {2, 3, 1, 2}, {3, 3, 1, 2, 4}};
  // H3-O1-O2-H4 at -179 degrees, nearly trans.
  const double t = -179.0 * kDeg;
  const Geo c = {0.0, 0.0, 0.0, 2.74, 0.0, 0.0, -0.6, 1.8, 0.0, 3.34, 1.8 * std::cos(t), 1.8 * std::sin(t)};
  set_up(c, list);
  ASSERT_NEAR(dihedral(c, 3, 1, 2, 4), t, 1e-12);
  std::vector<double> x = targets(c);
  x[2] = 179.0 * kDeg;

  int ig = 0, ib = 0;
  mqmdat.noptot = optcnt.nopt + 6;
  mqmdat.nbmatd = optcnt.nopt + 6;
  mqmdat.mode = 2;
  for (int k = 1; k <= 6; ++k) mqmdat.irbfre(k) = 1;
  FMALLOC("mqmbmat ", 2, std::int64_t(optcnt.nat3) * mqmdat.nbmatd, ib);
  FMALLOC("mqmgeomi", 2, mqmdat.nbmatd, ig);
  mqmdat.ibmat = ib;
  mqmdat.igeomi = ig;
  std::vector<double> dyda(std::size_t(optcnt.nat3));
  double ymod = 0.0;
  for (int ix = 1; ix <= 3; ++ix) INT2CARFUNC(x.data(), c.data(), ix, ymod, dyda.data(), optcnt.nat3);
  EXPECT_NEAR(ymod, 181.0 * kDeg, 1e-12);
  EXPECT_NEAR(x[2] - ymod, -2.0 * kDeg, 1e-12);

  // Its derivatives are those of the torsion (central differences), and
  // the translation point along y is the unit translation.
  for (int j = 1; j <= optcnt.nat3; ++j) {
    Geo cp = c, cm = c;
    const double h = 1e-5;
    cp[std::size_t(j - 1)] += h;
    cm[std::size_t(j - 1)] -= h;
    EXPECT_NEAR(dyda[std::size_t(j - 1)], (dihedral(cp, 3, 1, 2, 4) - dihedral(cm, 3, 1, 2, 4)) / (2 * h), 1e-7)
        << "column " << j;
  }
  INT2CARFUNC(x.data(), c.data(), optcnt.nopt + 2, ymod, dyda.data(), optcnt.nat3);
  EXPECT_EQ(ymod, 0.0);
  for (int j = 1; j <= optcnt.nat3; ++j) EXPECT_EQ(dyda[std::size_t(j - 1)], j % 3 == 2 ? 1.0 : 0.0) << j;
  FFREE(ig);
  FFREE(ib);
}

// The standard deviation of the last rigid-body point, from the fit
// driver's trace of its data points.
double last_rigid_sigma(const Lines& out, int noptot) {
  double sig = -1.0;
  const std::string head = "**** ix:";
  for (const std::string& l : out) {
    const std::size_t at = l.find(head);
    if (at == std::string::npos) continue;
    std::istringstream in(l.substr(at + head.size()));
    int ix = 0;
    in >> ix;
    if (ix != noptot) continue;
    const std::size_t s = l.find("sig:");
    sig = std::stod(l.substr(s + 4));
  }
  return sig;
}

TEST_F(Int2Car, RigidBodyWeightIsOpt73WhenPositiveElse10000) {
  struct Weight {
    double opt73, sigma;
  };
  const Weight cases[] = {{0.0, 0.01}, {-2.0, 0.01}, {4.0, 0.5}, {10000.0, 0.01}};
  for (const Weight& wc : cases) {
    dir_.connect_output();
    set_up(kPeroxide, kPeroxideList);
    kwopts.ip(70) = 5;
    kwopts.iopt(370) = 1;
    kwopts.opt(73) = wc.opt73;
    const std::vector<double> x = targets(kPeroxide);
    const std::vector<double> v(x.size(), 1.0);
    Geo c = perturbed(kPeroxide, 0.05, 5);
    double chisq = 0.0;
    INT2CAR(x.data(), c.data(), v.data(), chisq);
    EXPECT_NEAR(last_rigid_sigma(dir_.lines(), optcnt.nopt + 6), wc.sigma, 1e-9) << "opt(73) = " << wc.opt73;
    EXPECT_TRUE(std::isfinite(chisq)) << "opt(73) = " << wc.opt73;
  }
}

// Held Cartesian coordinates of real atoms remove the rigid-body points
// they break; those of a dummy atom remove none.
TEST_F(Int2Car, HeldCartesiansDropRigidBodyPoints) {
  struct Held {
    const char* what;
    std::vector<Coord> extra;
    int dummy;  // atom without a nucleus, 0 for none
    int points;
  };
  const Held cases[] = {
      {"nothing held", {}, 0, 6},
      {"x of atom 1", {{7, 1, 0, 0, 0, 1}}, 0, 5},
      {"x of atom 1 and y of atom 2", {{7, 1, 0, 0, 0, 1}, {8, 2, 0, 0, 0, 1}}, 0, 3},
      {"x of a dummy atom", {{7, 4, 0, 0, 0, 1}}, 4, 6},
  };
  for (const Held& hc : cases) {
    std::vector<Coord> list = kPeroxideList;
    list.insert(list.end(), hc.extra.begin(), hc.extra.end());
    set_up(kPeroxide, list);
    if (hc.dummy > 0) atomtab.iatnuc(hc.dummy) = 0;
    const std::vector<double> x = targets(kPeroxide);
    std::vector<double> v(x.size(), 1.0);
    for (std::size_t p = std::size_t(optcnt.nindy); p < v.size(); ++p) v[p] = 10000.0;
    Geo c = perturbed(kPeroxide, 0.02, 9);
    double chisq = 0.0;
    INT2CAR(x.data(), c.data(), v.data(), chisq);
    EXPECT_EQ(mqmdat.noptot, optcnt.nopt + hc.points) << hc.what;
    // A held Cartesian of a dummy atom fights the rigid-body points; only
    // the count is checked there.
    if (hc.dummy > 0) continue;
    EXPECT_LT(superposed_deviation(c, kPeroxide), 1e-6) << hc.what;
    for (std::size_t i = kPeroxideList.size(); i < list.size(); ++i)
      EXPECT_NEAR(value_of(c, list[i]), value_of(kPeroxide, list[i]), 1e-6) << hc.what;
  }
}

TEST_F(Int2Car, ModelRefusesPointsOutsideTheData) {
  set_up(kPeroxide, kPeroxideList);
  mqmdat.noptot = 11;
  const std::vector<double> x(6, 0.0);
  std::vector<double> dyda(12);
  double ymod = 0.0;
  for (int ix : {0, 12}) {
    const Lines msg = dir_.fatal_message([&] { INT2CARFUNC(x.data(), kPeroxide.data(), ix, ymod, dyda.data(), 12); });
    char second[64];
    std::snprintf(second, sizeof second, " ix = %5d,  noptot =    11", ix);
    EXPECT_EQ(msg, (Lines{" index out of bounds in int2carfunc", second})) << ix;
  }
}

// ---- SYMGEOM ---------------------------------------------------------------

class SymGeom : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    set_up_constants();
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    symflag = symflag_blk{};
    symmap = symmap_blk{};
    symatm = symatm_blk{};
    symops = symops_blk{};
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
  }
};

TEST_F(SymGeom, SymmetryOffLeavesTheGeometryAndPrintsNothing) {
  usesym_testing::water_c2v();  // tables in place, but symmetry switched off
  symflag.isymm = 0;
  kwopts.ip(70) = 6;
  Geo c = perturbed({0, 0, 0.22, 1.43, 0, -0.89, -1.43, 0, -0.89}, 0.1, 3);
  const Geo c0 = c;
  SYMGEOM(c.data());
  EXPECT_EQ(c, c0);
  EXPECT_EQ(dir_.text(), "");
}

// Water in C2v (C2 along z, the molecule in the xz plane): the orbit
// average puts O on the axis and the hydrogens at (+-(x2 - x3)/2, 0,
// (z2 + z3)/2).
TEST_F(SymGeom, SymmetricMoleculeGetsTheOrbitAverage) {
  for (int level : {3, 4, 6}) {
    dir_.connect_output();
    usesym_testing::water_c2v();
    symatm.iatsym(1) = 1;
    symatm.iatsym(2) = 1;
    symatm.iatsym(3) = -2;
    atlabel.atlab(1) = "O1";
    atlabel.atlab(2) = "H2";
    atlabel.atlab(3) = "H3";
    kwopts.ip(70) = level;
    const Geo c0 = {0.03, -0.02, 0.25, 1.45, 0.04, -0.85, -1.40, -0.03, -0.92};
    Geo c = c0;
    SYMGEOM(c.data());
    const double hx = (c0[3] - c0[6]) / 2, hz = (c0[5] + c0[8]) / 2;
    const Geo want = {0, 0, c0[2], hx, 0, hz, -hx, 0, hz};
    for (std::size_t e = 0; e < want.size(); ++e) EXPECT_NEAR(c[e], want[e], 1e-14) << e;

    double sum = 0, dmax = 0;
    for (std::size_t e = 0; e < want.size(); ++e) {
      sum += (want[e] - c0[e]) * (want[e] - c0[e]);
      dmax = std::max(dmax, std::abs(want[e] - c0[e]));
    }
    char line[96];
    std::snprintf(line, sizeof line, " symmetrization error  RMS, MAX: %12.6f%12.6f", std::sqrt(sum / 3), dmax);
    const Lines out = dir_.lines();
    if (level < 4) {
      EXPECT_TRUE(out.empty()) << level;
      continue;
    }
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), line) << level;
    if (level == 4) {
      EXPECT_EQ(out.size(), 1u);
    } else {
      ASSERT_EQ(out.size(), 5u);
      EXPECT_EQ(out[0], " Original and symmetrized geometry");
      char row[128];
      std::snprintf(row, sizeof row, "H3     %12.6f%12.6f%12.6f   %12.6f%12.6f%12.6f", c0[6], c0[7], c0[8], c[6], c[7],
                    c[8]);
      EXPECT_EQ(out[3], row);
    }
  }
}

// With symmetry on, the fit's result is symmetric.
TEST_F(SymGeom, FitResultIsSymmetrized) {
  MEMINIT();
  kwopts.ip(70) = 1;
  usesym_testing::water_c2v();
  symatm.iatsym(1) = 1;
  symatm.iatsym(2) = 1;
  symatm.iatsym(3) = -2;
  Geo ref(9);
  for (int a = 1; a <= 3; ++a)
    for (int k = 1; k <= 3; ++k) ref[std::size_t(3 * (a - 1) + k - 1)] = atomtab.xyz(a, k);
  optcoord = optcoord_blk{};
  optcnt = optcnt_blk{};
  mqmdat = mqmdat_blk{};
  molsize.natom = 3;
  optcnt.nat3 = 9;
  const std::vector<Coord> list = {{1, 1, 2}, {1, 1, 3}, {2, 2, 1, 3}};
  optcnt.nopt = optcnt.nindy = 3;
  for (int i = 1; i <= 3; ++i) {
    const Coord& q = list[std::size_t(i - 1)];
    optcoord.izty(i) = q.kind;
    optcoord.iz(i, 1) = q.a1;
    optcoord.iz(i, 2) = q.a2;
    optcoord.iz(i, 3) = q.a3;
    optcoord.iord(i) = optcoord.iordx(i) = i;
  }
  // Targets: the O-H bonds 0.05 bohr longer, the angle 3 degrees wider.
  const std::vector<double> x = {value_of(ref, list[0]) + 0.05, value_of(ref, list[1]) + 0.05,
                                 value_of(ref, list[2]) + 3 * kDeg};
  const std::vector<double> v(3, 1.0);
  Geo c = perturbed(ref, 0.03, 4);
  double chisq = 0.0;
  INT2CAR(x.data(), c.data(), v.data(), chisq);
  EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(c[1], 0.0, 1e-12);
  EXPECT_NEAR(c[4], 0.0, 1e-12);
  EXPECT_NEAR(c[3], -c[6], 1e-12);
  EXPECT_NEAR(c[5], c[8], 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(value_of(c, list[std::size_t(k)]), x[std::size_t(k)], 1e-6) << k;
}

}  // namespace
