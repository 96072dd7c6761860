// One-dimensional overlap factors and dipole integrals over Cartesian
// Gaussian shells.
#include "main/numerics/dipints.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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

// psi4's AO dipole integrals of a three-atom molecule (tests/oracle/dipole_psi4.py).
#include "tests/fixtures/dipole_psi4.inc"

// Returns by value what CVLPY writes to its last argument, so a call can stand inside an
// expectation. pa and pb are the distances from the centre of the product Gaussian to the two
// shell centres, and g is 1 / (alpha + beta), as the quadrature test passes them.
double cvlpy(int l1, int l2, double pa, double pb, double g) {
  double v = 0.0;
  CVLPY(l1, l2, pa, pb, g, v);
  return v;
}

double dfact(int n) {  // n!! for odd n, (-1)!! = 1
  double r = 1.0;
  // The loop does not run for n <= 1, so -1 and 1 both give 1; n = 5 gives 5 * 3 = 15.
  for (int k = n; k > 1; k -= 2) r *= k;
  return r;
}
double binom(int n, int k) {
  double r = 1.0;
  // After step i, r is the binomial of n - k + i over i, a whole number, so the division leaves no
  // rounding error at these sizes. For binom(4, 2), r goes 1, 3, 6.
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// The binomial sum over i + j even; also returns the sum of magnitudes.
double binomial_sum(int l1, int l2, double pa, double pb, double g, double& scale) {
  double s = 0.0;
  scale = 0.0;
  for (int i = 0; i <= l1; ++i)
    for (int j = 0; j <= l2; ++j) {
      // Odd powers integrate to zero over a Gaussian centred at the origin.
      if ((i + j) % 2) continue;
      // The even moment of order i + j is (i + j - 1)!! (g/2)^((i + j)/2). With l1 = l2 = 1 two
      // terms remain: pa * pb from i = j = 0 and g/2 from i = j = 1.
      const double t = binom(l1, i) * binom(l2, j) * std::pow(pa, l1 - i) * std::pow(pb, l2 - j) *
                       dfact(i + j - 1) * std::pow(g / 2.0, (i + j) / 2);
      s += t;
      // Terms can cancel when pa and pb differ in sign, so callers scale their tolerance by this
      // sum and not by the result.
      scale += std::fabs(t);
    }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// CVLPY

TEST(DipintsCvlpy, SmallCasesOfClosedForm) {
  // The distances differ in sign and size, so a result that mixed them up would miss the wanted
  // value.
  const double pa = 0.37, pb = -1.21, g = 0.8;
  struct Case { int l1, l2; double want; };
  // The factors for power 6 are binom(6, i) * (i - 1)!!: 15 * 1 for i = 2, 15 * 3 = 45 for i = 4
  // and 1 * 15 for i = 6.
  const Case cases[] = {
      {0, 0, 1.0},
      {1, 1, pa * pb + g / 2},
      {2, 0, pa * pa + g / 2},
      {0, 2, pb * pb + g / 2},  // reordered, each power keeps its distance
      {0, 1, pb},
      {6, 0, std::pow(pa, 6) + 15 * (g / 2) * std::pow(pa, 4) + 45 * std::pow(g / 2, 2) * pa * pa +
                 15 * std::pow(g / 2, 3)},
      {0, 6, std::pow(pb, 6) + 15 * (g / 2) * std::pow(pb, 4) + 45 * std::pow(g / 2, 2) * pb * pb +
                 15 * std::pow(g / 2, 3)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(cvlpy(c.l1, c.l2, pa, pb, g), c.want, 1e-14 * std::max(1.0, std::fabs(c.want)))
        << c.l1 << "," << c.l2;
  // s-s is 1 whatever the distances.
  EXPECT_EQ(cvlpy(0, 0, 123.0, -7.0, 3.0), 1.0);
}

TEST(DipintsCvlpy, EveryPairMatchesTheBinomialSum) {
  // The fixed seed gives the same trials in every run; g is drawn from a positive range because it
  // is a reciprocal exponent sum.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> d(-1.5, 1.5), gg(0.05, 2.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double pa = d(gen), pb = d(gen), g = gg(gen);
    for (int l1 = 0; l1 <= 8; ++l1)
      for (int l2 = 0; l2 <= 8; ++l2) {
        double scale = 0.0;
        const double want = binomial_sum(l1, l2, pa, pb, g, scale);
        EXPECT_NEAR(cvlpy(l1, l2, pa, pb, g), want, 1e-14 * scale)
            << l1 << "," << l2 << " pa " << pa << " pb " << pb << " g " << g;
        // Swapping the powers together with their distances leaves the integrand the same, so both
        // orders must agree.
        EXPECT_NEAR(cvlpy(l2, l1, pb, pa, g), cvlpy(l1, l2, pa, pb, g), 1e-14 * scale);
      }
  }
}

TEST(DipintsCvlpy, OverlapMatchesNumericalQuadrature) {
  // Integral of (x-A)^l1 (x-B)^l2 exp(-alpha (x-A)^2 - beta (x-B)^2) over x
  // equals I(l1, l2) sqrt(pi g) exp(-alpha beta g (A-B)^2). The trapezoid
  // rule on a Gaussian integrand converges geometrically.
  struct Case { double alpha, beta, a, b; };
  const Case cases[] = {{1.0, 1.0, 0.0, 0.0}, {0.7, 2.3, -0.4, 0.9}, {5.0, 0.3, 1.1, -0.2},
                        {0.15, 0.25, 2.0, -1.0}};
  for (const Case& c : cases) {
    const double p = c.alpha + c.beta, g = 1.0 / p;
    // The product of the two Gaussians is one Gaussian of exponent p centred at px, times the
    // constant exponential in pref.
    const double px = (c.alpha * c.a + c.beta * c.b) * g;
    const double pref = std::sqrt(std::numbers::pi * g) *
                        std::exp(-c.alpha * c.beta * g * (c.a - c.b) * (c.a - c.b));
    // Step and range scale with the width 1 / sqrt(p), so each case takes about 28 / 0.02 = 1400
    // points. At the ends the exponential has dropped by exp(-196), so the cut-off tails do not
    // matter.
    const double step = 0.02 / std::sqrt(p), half = 14.0 / std::sqrt(p);
    for (int l1 = 0; l1 <= 8; ++l1)
      for (int l2 = 0; l2 <= 8; ++l2) {
        double sum = 0.0, mag = 0.0;
        for (double x = px - half; x <= px + half; x += step) {
          const double f = std::pow(x - c.a, l1) * std::pow(x - c.b, l2) *
                           std::exp(-c.alpha * (x - c.a) * (x - c.a) - c.beta * (x - c.b) * (x - c.b));
          sum += f;
          // The integral itself can vanish, as for an odd l1 + l2 with both centres at one place,
          // so the error is measured against the integral of the magnitude.
          mag += std::fabs(f);
        }
        sum *= step;
        mag *= step;
        const double got = cvlpy(l1, l2, px - c.a, px - c.b, g) * pref;
        EXPECT_NEAR(got, sum, 1e-11 * mag) << l1 << "," << l2 << " alpha " << c.alpha;
      }
  }
}

TEST(DipintsCvlpy, PowerAboveEightEndsTheRun) {
  JobDir dir;
  struct Case { int l1, l2; };
  for (const Case c : {Case{9, 2}, Case{2, 9}, Case{9, 0}}) {
    // The statement runs in a child process, so the test goes on after the exit and reads the
    // child's output back from the job directory.
    EXPECT_EXIT(
        {
          dir.connect_output();
          double v;
          CVLPY(c.l1, c.l2, 0.1, 0.2, 0.5, v);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = read_file(dir / "out");
    // The message holds 10 and the smaller power plus one: 10 and 3 for both (9, 2) and (2, 9), 10
    // and 1 for (9, 0).
    const int small = std::min(c.l1, c.l2) + 1;
    std::string want;
    for (const auto& r : fio::list_directed(fio::Items(" Illegal call to cvlpy ", 10, small))) want += r + "\n";
    EXPECT_NE(text.find(want), std::string::npos) << text;
    EXPECT_NE(text.find("Reason for exit"), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------------------
// DINTS over a basis held in the job-state tables.

namespace {

struct Prim { double zeta, coef; };
struct Shell { int l; std::vector<Prim> prims; };

// The basis of the psi4 fixture, shell by shell per element.
const std::vector<Shell> kOxygen = {
    {0, {{130.70932, 0.15432897}, {23.808861, 0.53532814}, {6.4436083, 0.44463454}}},
    {0, {{0.3803890, 1.0}}},
    {1, {{5.0331513, 0.15591627}, {1.1695961, 0.60768372}}},
    {2, {{1.2, 1.0}}},
    {3, {{0.9, 1.0}}},
    {4, {{0.7, 1.0}}}};
const std::vector<Shell> kHydrogen = {{0, {{3.42525091, 0.15432897}, {0.62391373, 0.53532814}}},
                                      {1, {{0.8, 1.0}}}};

// Norm of x^l exp(-zeta r^2) and the overlap of two such primitives.
double prim_norm(double z, int l) {
  // The square of this times prim_overlap(z, z, l) is 1.
  return std::pow(2.0, l + 0.75) * std::pow(z, l / 2.0 + 0.75) /
         std::sqrt(std::pow(std::numbers::pi, 1.5) * dfact(2 * l - 1));
}
double prim_overlap(double z1, double z2, int l) {
  const double p = z1 + z2;
  return std::pow(std::numbers::pi / p, 1.5) * dfact(2 * l - 1) / std::pow(2.0 * p, l);
}

// One function of the loaded basis: atom, shell on atom, exponents.
struct Func { int atom, shell, lx, ly, lz; };

// Builds a basis by hand in the global tables and runs DINTS on it. Call add_atom for each atom,
// then run, then read elements with d. Function i of the basis is described by funcs_[i - 1].
class DipintsBasis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    atbas = {};
    atprim = {};
    basfix = {};
    atomtab = {};
    funcs_.clear();
  }
  // Loads the shells of one atom at (x, y, z), contractions normalized.
  void add_atom(double x, double y, double z, const std::vector<Shell>& shells) {
    const int ia = ++natom_;
    atomtab.xyz(ia, 1) = x;
    atomtab.xyz(ia, 2) = y;
    atomtab.xyz(ia, 3) = z;
    // k counts primitives over all shells of the atom, while ish counts the shells.
    int k = 0, ish = 0;
    for (const Shell& s : shells) {
      ++ish;
      double norm = 0.0;
      for (const Prim& p : s.prims)
        for (const Prim& q : s.prims)
          norm += p.coef * q.coef * prim_norm(p.zeta, s.l) * prim_norm(q.zeta, s.l) *
                  prim_overlap(p.zeta, q.zeta, s.l);
      for (const Prim& p : s.prims) {
        ++k;
        atprim.lash(k, ia) = s.l + 1;
        atprim.zash(k, ia) = p.zeta;
        // Functions that come before this shell; all primitives of one contraction share the
        // offset.
        atprim.nfsh(k, ia) = nfb_;
        // The stored coefficient already includes the primitive's norm and the norm of the whole
        // contraction.
        basfix.rcoef(k, ia) = p.coef * prim_norm(p.zeta, s.l) / std::sqrt(norm);
      }
      const int t = s.l + 1;
      // shtab holds exponents plus one, just as lash holds l + 1.
      for (int m = 1; m <= shtab.ncart(t); ++m)
        funcs_.push_back({ia, ish, shtab.lx(m, t) - 1, shtab.ly(m, t) - 1, shtab.lz(m, t) - 1});
      nfb_ += shtab.ncart(t);
    }
    atbas.nash(ia) = k;
    molsize.natom = natom_;
    basdim.nfb = nfb_;
  }
  void run() {
    const std::size_t n2 = std::size_t(nfb_) * nfb_;
    // An element that DINTS left unwritten would show up as -9.
    dx_.assign(n2, -9.0);
    dy_.assign(n2, -9.0);
    dz_.assign(n2, -9.0);
    DINTS(nfb_, 200, natom_, 150, atbas.nash.data(), atprim.lash.data(), atprim.zash.data(),
          atprim.nfsh.data(), basfix.rcoef.data(), atomtab.xyz.data(), dx_.data(), dy_.data(), dz_.data());
  }
  double d(int c, int i, int j) const {
    const auto& m = c == 0 ? dx_ : (c == 1 ? dy_ : dz_);
    // Columns are contiguous and i, j start at 1: with nfb_ = 2, d(c, 1, 2) reads element 2.
    return m[std::size_t(j - 1) * nfb_ + (i - 1)];
  }
  int natom_ = 0, nfb_ = 0;
  std::vector<Func> funcs_;
  std::vector<double> dx_, dy_, dz_;
};

}  // namespace

TEST_F(DipintsBasis, TwoSFunctionsOnOneCentre) {
  // s with itself and with a second s: at the origin all zero, at B they are
  // B times the overlap (1 on the diagonal for normalized functions).
  const std::vector<Shell> ss = {{0, {{1.3, 1.0}}}, {0, {{0.4, 1.0}}}};
  add_atom(0.0, 0.0, 0.0, ss);
  run();
  for (int c = 0; c < 3; ++c)
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(d(c, i, j), 0.0) << c << i << j;

  SetUp();
  // SetUp clears the tables but not these counters; without the reset the new atom would become
  // number 2.
  natom_ = nfb_ = 0;
  add_atom(0.3, -1.2, 2.5, ss);
  run();
  // About 0.781 for exponents 1.3 and 0.4.
  const double s12 = std::pow(2.0 * std::sqrt(1.3 * 0.4) / 1.7, 1.5);  // closed-form s-s overlap
  const double b[3] = {0.3, -1.2, 2.5};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(d(c, 1, 1), b[c], 1e-14);
    EXPECT_NEAR(d(c, 2, 2), b[c], 1e-14);
    EXPECT_NEAR(d(c, 1, 2), b[c] * s12, 1e-14);
    EXPECT_NEAR(d(c, 2, 1), b[c] * s12, 1e-14);
  }
}

TEST_F(DipintsBasis, MatchesPsi4ForAMoleculeWithSpdfgShells) {
  // Atoms must be added in the fixture's order, since the match below compares atom numbers. The
  // Cartesian shells give 36 functions on oxygen and 4 on each hydrogen, 44 in all.
  add_atom(0.10, -0.20, 0.30, kOxygen);
  add_atom(1.50, 1.20, 0.10, kHydrogen);
  add_atom(-1.70, 0.90, -0.40, kHydrogen);
  ASSERT_EQ(nfb_, DIPOLE_PSI4_NFB);
  run();
  // Our function number -> psi4's, by atom, shell and exponents.
  std::vector<int> map(nfb_);
  for (int i = 0; i < nfb_; ++i) {
    map[i] = -1;
    for (int k = 0; k < nfb_; ++k) {
      const int* f = kPsi4Funcs[k];
      if (f[0] == funcs_[i].atom && f[1] == funcs_[i].shell && f[2] == funcs_[i].lx &&
          f[3] == funcs_[i].ly && f[4] == funcs_[i].lz)
        map[i] = k;
    }
    ASSERT_GE(map[i], 0) << i;
  }
  double worst = 0.0;
  for (int c = 0; c < 3; ++c)
    for (int i = 1; i <= nfb_; ++i)
      for (int j = 1; j <= nfb_; ++j) {
        const double want = kPsi4Dipole[c][map[i - 1] * nfb_ + map[j - 1]];
        const double err = std::fabs(d(c, i, j) - want);
        worst = std::max(worst, err);
        EXPECT_NEAR(d(c, i, j), want, 1e-11) << "component " << c << " functions " << i << "," << j;
        // Both triangles are computed separately: symmetric to rounding.
        EXPECT_NEAR(d(c, i, j), d(c, j, i), 1e-13);
      }
  RecordProperty("worst_abs_error", std::to_string(worst));
}

TEST_F(DipintsBasis, DipoleTakesAndGivesBackItsBlocks) {
  MEMINIT();
  add_atom(0.0, 0.0, 1.0, kHydrogen);
  add_atom(0.0, 0.0, -1.0, kHydrogen);
  const std::int64_t before = memtab.numarr;
  DIPOLE();
  EXPECT_EQ(memtab.numarr, before);
  EXPECT_EQ(memtab.numbyt, 0);
  // The peak must cover three nfb by nfb matrices of 8-byte reals: 3 * 8 * 64 = 1536 bytes for the
  // 8 functions here.
  EXPECT_GE(memtab.maxbyt, std::int64_t(3) * 8 * nfb_ * nfb_);
}
