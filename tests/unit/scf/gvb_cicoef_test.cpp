// The GVB pair CI coefficients on a small matrix store. The shells come
// from SETHAMS (one closed orbital, then the pairs); the stored one-electron,
// Coulomb and exchange matrices are Q A Q^T with Q the stored (orthogonal)
// orbitals, so that every expectation value over an orbital is a diagonal
// element of A, chosen here and random where it must not matter. The
// references are the closed-form lower eigenvector of each pair's 2 x 2
// problem, a scalar model of the pair-by-pair passes (with its Jacobi
// counterpart to show that the order is seen), the fixed-point property at
// convergence, a field that flips the pairs back and forth every pass (it
// cannot converge), and the exact warning and fatal lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/wavefn/wavefn_testing.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

constexpr int kN = 7;       // basis functions and orbitals
constexpr int kMaxHam = 6;  // Hamiltonians of the largest set-up here

std::size_t ix(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }


// Expectation values over the orbitals: h(i), and J(i, k), K(i, k) of
// Hamiltonian k; random unless a test sets them.
struct Field {
  double h[kN + 1];
  double J[kN + 1][kMaxHam + 1];
  double K[kN + 1][kMaxHam + 1];
  explicit Field(unsigned seed) {
    const Mat r = random_mat(kN + 1, 2 * kMaxHam + 3, seed);
    for (int i = 0; i <= kN; ++i) {
      h[i] = r[ix(i + 1, 1, kN + 1)];
      for (int k = 0; k <= kMaxHam; ++k) {
        J[i][k] = r[ix(i + 1, k + 2, kN + 1)];
        K[i][k] = r[ix(i + 1, k + kMaxHam + 3, kN + 1)];
      }
    }
  }
};

// The pair energies of the scalar model: e1, e2 and x12 of pair p from the
// field and the current occupation of each Hamiltonian's shell.
struct PairTerms {
  double e1, e2, x12;
};
PairTerms pair_terms(const Field& f, int o1, int o2, const std::vector<double>& occ, int nham) {
  PairTerms t{f.h[o1] + 0.5 * f.K[o1][o1], f.h[o2] + 0.5 * f.K[o2][o2], f.K[o2][o1]};
  for (int k = 1; k <= nham; ++k) {
    if (k == o1 || k == o2) continue;
    t.e1 += (2.0 * f.J[o1][k] - f.K[o1][k]) * occ[std::size_t(k)];
    t.e2 += (2.0 * f.J[o2][k] - f.K[o2][k]) * occ[std::size_t(k)];
  }
  return t;
}

// The lower eigenpair of [[e1, x/2], [x/2, e2]] in closed form, c1 > 0.
struct Eigen2 {
  double lambda, c1, c2;
};
Eigen2 lower(const PairTerms& t) {
  const double mean = 0.5 * (t.e1 + t.e2), half = 0.5 * (t.e2 - t.e1), off = 0.5 * t.x12;
  const double lambda = mean - std::sqrt(half * half + off * off);
  double v1 = off, v2 = lambda - t.e1;
  const double norm = std::hypot(v1, v2);
  v1 /= norm;
  v2 /= norm;
  if (v1 < 0) {
    v1 = -v1;
    v2 = -v2;
  }
  return {lambda, v1, v2};
}

// The passes over the pairs of the model: Gauss-Seidel (each pair sees the
// pairs solved before it in the pass) or Jacobi (all see the last pass).
struct Model {
  int passes;
  std::vector<double> c1, c2, elow, occ;
};
Model iterate(const Field& f, int ncore, int npair, std::vector<double> occ, bool gauss_seidel) {
  const int nham = 1 + 2 * npair;
  Model m{101, std::vector<double>(npair + 1), std::vector<double>(npair + 1), std::vector<double>(npair + 1), {}};
  const int maxit = npair > 1 ? 100 : 1;
  double eold = 0.0;
  for (int it = 1; it <= maxit; ++it) {
    const std::vector<double> last = occ;
    double etot = 0.0;
    for (int p = 1; p <= npair; ++p) {
      const int o1 = ncore + p, o2 = ncore + npair + p;
      const PairTerms t = pair_terms(f, o1, o2, gauss_seidel ? occ : last, nham);
      const Eigen2 v = lower(t);
      occ[std::size_t(o1)] = v.c1 * v.c1;
      occ[std::size_t(o2)] = v.c2 * v.c2;
      m.c1[std::size_t(p)] = v.c1;
      m.c2[std::size_t(p)] = v.c2;
      m.elow[std::size_t(p)] = 2.0 * std::min(t.e1 - v.lambda, t.e2 - v.lambda);
      etot += v.lambda;
    }
    if (std::fabs(etot - eold) <= sp(1e-9)) {
      m.passes = it;
      break;
    }
    eold = etot;
  }
  m.occ = occ;
  return m;
}

std::string count_line(const std::string& text, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%12d", n);
  return " " + text + buf;
}

class CiCoef : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    reset_wavefn_job();
    set_store_options();
    jkrec = jkrec_blk{};
    enrgs = enrgs_blk{};
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }

  // One closed orbital and npair pairs (nuclear charge 2 + 2 npair), the
  // pairs started at c = (0.8, -0.6) and (0.9, -sqrt(0.19)); orbitals Q.
  void setup(int npair) {
    open_store({3, 2, 2}, 3);
    ASSERT_EQ(basdim.nfb, kN);
    orbcnt.norb = kN;
    atomtab.ichg(1) = atomtab.iatno(1) = 2 + 2 * npair;
    atomtab.iatnuc(1) = 1;
    paircnt.npair = paircnt.ngvbpr = npair;
    for (int p = 1; p <= npair; ++p) {
      gvbci.cipr(p, 1) = p == 1 ? 0.8 : 0.9;
      gvbci.cipr(p, 2) = p == 1 ? -0.6 : -std::sqrt(0.19);
    }
    SETHAMS(0);
    ASSERT_EQ(orbcnt.ncore, 1);
    ASSERT_EQ(orbcnt.nocc, 1 + 2 * npair);
    ASSERT_EQ(molsize.nham, 1 + 2 * npair);
    // Every orbital its own Hamiltonian and shell but the closed one.
    for (int i = 1; i <= orbcnt.nocc; ++i) {
      ASSERT_EQ(hamshell.iorbham(i), i);
      ASSERT_EQ(hamshell.iorbshl(i), i);
      ASSERT_EQ(hamshell.ihamshl(i), i);
    }
    jkrec.jkrec(1) = 1000;
    q_ = random_orthogonal(kN, 41);
    put(6, q_);
    arrays_ = memtab.numarr;
  }
  void put(int k, const Mat& a) {
    int nr = kN, nc = kN;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  // Q A Q^T with A random symmetric and diag(A) = d: <i|M|i> = d(i).
  void put_expectation(int k, const std::vector<double>& d, unsigned seed) {
    Mat a = random_mat(kN, kN, seed);
    for (int j = 1; j <= kN; ++j)
      for (int i = 1; i < j; ++i) a[ix(i, j, kN)] = a[ix(j, i, kN)];
    for (int i = 1; i <= kN; ++i) a[ix(i, i, kN)] = d[std::size_t(i)];
    Mat m(std::size_t(kN) * kN, 0.0);
    for (int j = 1; j <= kN; ++j)
      for (int i = 1; i <= kN; ++i) {
        double s = 0.0;
        for (int l = 1; l <= kN; ++l)
          for (int r = 1; r <= kN; ++r) s += q_[ix(i, l, kN)] * a[ix(l, r, kN)] * q_[ix(j, r, kN)];
        m[ix(i, j, kN)] = s;
      }
    put(k, m);
  }
  void store(const Field& f) {
    std::vector<double> d(kN + 1);
    for (int i = 0; i <= kN; ++i) d[std::size_t(i)] = f.h[i];
    put_expectation(17, d, 3);
    for (int k = 1; k <= molsize.nham; ++k) {
      for (int i = 0; i <= kN; ++i) d[std::size_t(i)] = f.J[i][k];
      put_expectation(jkrec.jkrec(1) + 2 * k - 1, d, 100 + k);
      for (int i = 0; i <= kN; ++i) d[std::size_t(i)] = f.K[i][k];
      put_expectation(jkrec.jkrec(1) + 2 * k, d, 200 + k);
    }
  }
  std::vector<double> occupations() const {
    std::vector<double> occ(kMaxHam + 1, 0.0);
    for (int k = 1; k <= molsize.nham; ++k) occ[std::size_t(k)] = hamcoef.eff(hamshell.ihamshl(k));
    return occ;
  }

  Mat q_;
  std::int64_t arrays_ = 0;
};

// ---------------------------------------------------------------------------
// One pair

TEST_F(CiCoef, OnePairIsTheLowerEigenvectorOfItsTwoByTwo) {
  setup(1);
  Field f(7);
  f.h[2] = -1.2, f.h[3] = -0.4;
  f.K[2][2] = 0.7, f.K[3][3] = 0.5;  // self-exchange = self-Coulomb
  f.K[3][2] = 0.15;                  // exchange of the two natural orbitals
  f.J[2][1] = 0.9, f.K[2][1] = 0.3;  // the closed shell's field
  f.J[3][1] = 0.6, f.K[3][1] = 0.1;
  store(f);
  // e1 = -1.2 + 0.35 + 1.5 and e2 = -0.4 + 0.25 + 1.1: the second natural
  // orbital lies higher, so |c2| < c1.
  const double e1 = 0.65, e2 = 0.95, x12 = 0.15;
  const Eigen2 v = lower({e1, e2, x12});
  ASSERT_NEAR(v.lambda, 0.8 - std::sqrt(0.15 * 0.15 + 0.075 * 0.075), 1e-15);
  for (double occ1 : {0.3, 1.7}) {  // the pair's own starting occupations do not enter
    hamcoef.eff(2) = occ1;
    ZCICOEF();
    EXPECT_NEAR(gvbci.cipr(1, 1), v.c1, 1e-13);
    EXPECT_NEAR(gvbci.cipr(1, 2), v.c2, 1e-13);
    EXPECT_GT(gvbci.cipr(1, 1), 0.0);
    EXPECT_LT(gvbci.cipr(1, 2), 0.0);
    EXPECT_LT(-gvbci.cipr(1, 2), gvbci.cipr(1, 1));
    EXPECT_NEAR(pairlow.elowpr(1), 2.0 * std::min(e1 - v.lambda, e2 - v.lambda), 1e-13);
    EXPECT_NEAR(hamcoef.eff(2), v.c1 * v.c1, 1e-13);
    EXPECT_NEAR(hamcoef.eff(3), v.c2 * v.c2, 1e-13);
    // The couplings follow (AB_CALC): exchange c1 c2 between the two.
    EXPECT_NEAR(hamcoef.bk(2, 3), v.c1 * v.c2, 1e-13);
    EXPECT_NEAR(hamcoef.aj(2, 2), 2.0 * v.c1 * v.c1, 1e-13);
    EXPECT_EQ(orbeng.occ(1), 1.0);
    EXPECT_EQ(orbeng.occ(2), hamcoef.eff(2));
    EXPECT_EQ(orbeng.occ(3), hamcoef.eff(3));
  }
  EXPECT_EQ(dir_.lines(), Lines{});
}

// A lower second natural orbital turns the pair round: |c2| > c1, still
// c1 > 0 > c2. One pass only: its energy is compared with 0, so the pass
// does not count as converged and the count printed at ip(149) 2 is 2,
// without a warning.
TEST_F(CiCoef, OnePairSecondOrbitalLowerAndPassCount) {
  setup(1);
  Field f(8);
  f.h[2] = 0.2, f.h[3] = -0.3;
  f.K[2][2] = 0.6, f.K[3][3] = 0.4, f.K[3][2] = 0.25;
  f.J[2][1] = 0.5, f.K[2][1] = 0.2, f.J[3][1] = 0.5, f.K[3][1] = 0.2;
  store(f);
  kwopts.ip(149) = 2;
  ZCICOEF();
  const PairTerms t = pair_terms(f, 2, 3, occupations(), 3);
  const Eigen2 v = lower(t);
  EXPECT_NEAR(gvbci.cipr(1, 1), v.c1, 1e-13);
  EXPECT_NEAR(gvbci.cipr(1, 2), v.c2, 1e-13);
  EXPECT_GT(-gvbci.cipr(1, 2), gvbci.cipr(1, 1));
  EXPECT_GT(gvbci.cipr(1, 1), 0.0);
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], count_line(" Number of gvb coef iter in Cicoef", 2));
  EXPECT_EQ(out[1], "  GVB pair information:");  // PAIROUT follows
}

// ---------------------------------------------------------------------------
// Two pairs

// Pair 1's second orbital feels pair 2's occupations and the other way
// round (weakly): the passes converge, in the number of passes the
// pair-by-pair model takes, and not in the number the Jacobi order would.
TEST_F(CiCoef, TwoPairsIterateInPairOrder) {
  setup(2);
  Field f(9);
  // Pairs (2, 4) and (3, 5); Hamiltonian k holds orbital k.
  for (int i = 2; i <= 5; ++i) {
    f.K[i][i] = 0.6;
    f.J[i][1] = 0.5, f.K[i][1] = 0.7;  // 2J - K = 0.3 from the closed shell
    for (int k = 2; k <= 5; ++k)
      if (k != i) f.J[i][k] = f.K[i][k] = 0.0;
  }
  f.h[2] = -1.0, f.h[4] = -0.9, f.h[3] = -0.7, f.h[5] = -0.75;
  f.K[4][2] = 0.2, f.K[5][3] = 0.2;
  const double x = 0.2, b1 = 0.3, b2 = -0.2;
  f.J[4][3] = -0.5 * b1 * x, f.J[4][5] = 0.5 * b1 * x;
  f.J[5][2] = -0.5 * b2 * x, f.J[5][4] = 0.5 * b2 * x;
  store(f);
  const std::vector<double> occ0 = occupations();
  const Model gs = iterate(f, 1, 2, occ0, true);
  const Model jac = iterate(f, 1, 2, occ0, false);
  ASSERT_LE(gs.passes, 10);
  ASSERT_NE(gs.passes, jac.passes);

  kwopts.ip(149) = 2;
  ZCICOEF();
  for (int p = 1; p <= 2; ++p) {
    EXPECT_NEAR(gvbci.cipr(p, 1), gs.c1[std::size_t(p)], 1e-12) << p;
    EXPECT_NEAR(gvbci.cipr(p, 2), gs.c2[std::size_t(p)], 1e-12) << p;
    EXPECT_NEAR(pairlow.elowpr(p), gs.elow[std::size_t(p)], 1e-12) << p;
  }
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(orbeng.occ(i), hamcoef.eff(i)) << i;
  // Converged: each pair is (nearly) the lower eigenvector in the field of
  // the other's final occupations.
  const std::vector<double> occ = occupations();
  for (int p = 1; p <= 2; ++p) {
    const Eigen2 v = lower(pair_terms(f, 1 + p, 3 + p, occ, 5));
    EXPECT_NEAR(gvbci.cipr(p, 1), v.c1, 1e-6) << p;
    EXPECT_NEAR(gvbci.cipr(p, 2), v.c2, 1e-6) << p;
  }
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], count_line(" Number of gvb coef iter in Cicoef", gs.passes));
}

// Strongly coupled pairs: an occupied second orbital of pair 2 pushes pair
// 1's second orbital up (pair 1 empties it) and an empty one pulls it down;
// pair 2 answers the other way round. Each pass flips both pairs, the pair
// energies differ between the two states, and 100 passes end unconverged.
TEST_F(CiCoef, FlippingPairsNeverConverge) {
  setup(2);
  Field f(10);
  for (int i = 2; i <= 5; ++i) {
    f.K[i][i] = 0.6;
    f.J[i][1] = 0.5, f.K[i][1] = 0.7;
    for (int k = 2; k <= 5; ++k)
      if (k != i) f.J[i][k] = f.K[i][k] = 0.0;
  }
  f.h[2] = f.h[4] = -1.0;
  f.h[3] = f.h[5] = -0.7;
  f.K[4][2] = 0.2, f.K[5][3] = 0.2;
  const double x = 0.2, b1 = 10.0, b2 = -6.0;
  f.J[4][3] = -0.5 * b1 * x, f.J[4][5] = 0.5 * b1 * x;
  f.J[5][2] = -0.5 * b2 * x, f.J[5][4] = 0.5 * b2 * x;
  store(f);
  const Model gs = iterate(f, 1, 2, occupations(), true);
  ASSERT_EQ(gs.passes, 101);

  kwopts.ip(149) = 2;
  ZCICOEF();
  for (int p = 1; p <= 2; ++p) {  // the last pass's coefficients stay
    EXPECT_NEAR(gvbci.cipr(p, 1), gs.c1[std::size_t(p)], 1e-12) << p;
    EXPECT_NEAR(gvbci.cipr(p, 2), gs.c2[std::size_t(p)], 1e-12) << p;
  }
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[0], "  warning: GVB ci coefficients failed to converge in          100  iterations");
  EXPECT_EQ(out[1], "  warning: GVB ci coefficients");
  EXPECT_EQ(out[2], "  required more than 10 iterations to converge");
  EXPECT_EQ(out[3], "  Number of gvb coef iter in Cicoef         101");
  EXPECT_EQ(out[4], "  GVB pair information:");
}

// ---------------------------------------------------------------------------
// No pairs, warnings, the zero exchange integral

TEST_F(CiCoef, NoPairsStillFillsOccupations) {
  setup(0);
  store(Field(11));
  for (int i = 1; i <= kN; ++i) orbeng.occ(i) = 9.0;
  ZCICOEF();
  EXPECT_EQ(orbeng.occ(1), 1.0);
  EXPECT_EQ(orbeng.occ(2), 9.0);  // beyond nocc untouched
  EXPECT_EQ(dir_.lines(), Lines{});

  orbeng.occ(1) = 9.0;
  kwopts.ip(149) = 2;
  ZCICOEF();
  EXPECT_EQ(orbeng.occ(1), 1.0);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], count_line(" Number of gvb coef iter in Cicoef", 1));
  EXPECT_EQ(out[1], "  GVB pair information:");
}

// e2 - e1 = 1000 x12: c2 about -1/2000, c1 within 1e-6 of 1.
TEST_F(CiCoef, LargeCoefficientWarning) {
  setup(1);
  Field f(12);
  f.h[2] = 0.0, f.h[3] = 100.0;
  f.K[2][2] = f.K[3][3] = 0.0, f.K[3][2] = 0.1;
  f.J[2][1] = f.K[2][1] = f.J[3][1] = f.K[3][1] = 0.0;
  store(f);
  ZCICOEF();
  EXPECT_LT(std::fabs(gvbci.cipr(1, 1) - 1.0), 1e-6);
  EXPECT_NEAR(gvbci.cipr(1, 2), -1.0 / 2000.0, 1e-9);
  EXPECT_EQ(dir_.lines(), (Lines{"  ", " *** WARNING : GVB PAIR HAS LARGE CI COEFF",
                                 " *** ENERGIES MAY NOT BE CONVERGED !!! ***", "  "}));
}

TEST_F(CiCoef, ZeroExchangeIntegralIsFatal) {
  setup(2);
  store(Field(13));
  // Pair 2 (orbitals 3 and 5): the exchange operator of orbital 3 vanishes.
  put(jkrec.jkrec(1) + 2 * 3, Mat(std::size_t(kN) * kN, 0.0));
  const Lines msg = dir_.fatal_message([] { ZCICOEF(); });
  EXPECT_EQ(msg, Lines{"  cicoef: zero exchange integral between the natural orbitals of GVB pair           2"});
}

}  // namespace
