// Density averaging: the count of d- and f-block atoms; the mixing weights
// of the DFT variants (from the DIIS error, capped, larger with transition
// metals); the natural orbitals and occupations of the mixed density against
// LAPACK on the mixed density built here; the Hartree-Fock variant's
// iterations and its eighth-root weighting; core orbitals counted twice;
// dropped functions; the print lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat = std::vector<double>;

constexpr int N = 5;
std::size_t ix(int i, int j) { return std::size_t(i - 1) + std::size_t(j - 1) * N; }

// sum_k w_k c_k c_k^T over the first columns of c.
Mat density(const Mat& c, const std::vector<double>& w) {
  Mat d(N * N, 0.0);
  for (std::size_t k = 0; k < w.size(); ++k)
    for (int j = 1; j <= N; ++j)
      for (int i = 1; i <= N; ++i) d[ix(i, j)] += w[k] * c[ix(i, int(k) + 1)] * c[ix(j, int(k) + 1)];
  return d;
}

// Eigenvalues descending and eigenvectors of a symmetric matrix (LAPACK).
void eigen_desc(Mat a, int n, std::vector<double>& e, Mat& v) {
  std::vector<double> w(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(64 * n));
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  ASSERT_EQ(info, 0);
  e.assign(w.rbegin(), w.rend());
  v.assign(a.size(), 0.0);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) v[std::size_t(i + k * n)] = a[std::size_t(i + (n - 1 - k) * n)];
}

class Davg : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    orbcnt = orbcnt_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    orbsym = orbsym_blk{};
    smalltab = smalltab_blk{};
    cuts = cuts_blk{};
    atomtab = atomtab_blk{};
    scfiter = scfiter_blk{};
    for (int k = 1; k <= 200; ++k) kwopts.ip(k) = 0;
    set_store_options();
    open_store({3, 2}, 5);
    for (int i = 1; i <= N; ++i) {
      orbsym.isosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    cuts.cut(20) = 1.0e-6;
    atomtab.iatno(1) = 8;
    atomtab.iatno(2) = 1;
    orbcnt.ncore = 2;
    orbcnt.nocc = 2;
    orbcnt.norb = N;
    hamshell.nshl = 1;
    hamshell.iorbshl(1) = hamshell.iorbshl(2) = 1;
    hamcoef.eff(1) = 1.0;
    // New and previous orbitals: independent random columns.
    cnew_ = random_mat(N, N, 11);
    cold_ = random_mat(N, N, 12);
    int n = N, m = N;
    WRSTRIP(n, m, 23, 0, cold_.data());
  }
  // Runs a variant on u = the new orbitals.
  void run(int variant, int iter = 0) {
    u_ = cnew_;
    Mat d1(N * N, -3.0), d2(N * N, -4.0);
    denev_.assign(N, -5.0);
    lab_.assign(N, 99);
    if (variant == 0) DAVGHF(u_.data(), d1.data(), d2.data(), denev_.data(), lab_.data(), iter);
    if (variant == 1) DAVGDFT(u_.data(), d1.data(), d2.data(), denev_.data(), lab_.data());
    if (variant == 2) DAVGDFTAB(u_.data(), d1.data(), d2.data(), denev_.data(), lab_.data());
  }
  // The occupations and natural orbitals match those of the mixed density
  // (eigenvectors up to their sign).
  void expect_natural_orbitals(const Mat& dmix) {
    std::vector<double> e;
    Mat v;
    eigen_desc(dmix, N, e, v);
    for (int k = 1; k <= N; ++k) {
      EXPECT_NEAR(denev_[std::size_t(k - 1)], e[std::size_t(k - 1)], 1e-12) << k;
      double dot = 0.0;
      for (int i = 1; i <= N; ++i) dot += u_[ix(i, k)] * v[ix(i, k)];
      EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10) << k;
    }
  }
  Mat cnew_, cold_, u_;
  std::vector<double> denev_;
  std::vector<std::int32_t> lab_;
};

// ---------------------------------------------------------------------------

TEST(TransitionMetals, AtomicNumbersOfTheDAndFBlocks) {
  const std::vector<std::pair<int, bool>> z = {
      {0, false},  {1, false},  {20, false}, {21, true},  {26, true},  {30, true},  {31, false},
      {38, false}, {39, true},  {48, true},  {49, false}, {56, false}, {57, true},  {71, true},
      {80, true},  {81, false}, {88, false}, {89, true},  {103, true}, {118, true},
  };
  molsize.natom = static_cast<int>(z.size());
  int want = 0;
  for (std::size_t a = 0; a < z.size(); ++a) {
    atomtab.iatno(int(a) + 1) = z[a].first;
    want += z[a].second;
    molsize.natom = int(a) + 1;
    EXPECT_EQ(transition_metal_atoms(), want) << "Z = " << z[a].first;
  }
  // Atoms beyond natom do not count.
  molsize.natom = 4;
  EXPECT_EQ(transition_metal_atoms(), 1);
  molsize.natom = 0;
  EXPECT_EQ(transition_metal_atoms(), 0);
}

// The previous density's weight: sqrt(errmax) capped at 0.7 in single
// precision, or the fourth root capped at 0.6 with a d- or f-block atom.
struct WeightCase {
  const char* name;
  double errmax;
  int z2;  // atomic number of atom 2
  double wold;
};

class DftWeight : public Davg, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(DftWeight, MixesTheDensitiesWithTheWeightOfTheError) {
  const WeightCase& wc = GetParam();
  scfiter.errmax = wc.errmax;
  atomtab.iatno(2) = wc.z2;
  kwopts.ip(15) = 2;
  run(1);
  const Mat dn = density(cnew_, {1, 1}), dold = density(cold_, {1, 1});
  Mat dmix(N * N);
  for (std::size_t e = 0; e < dmix.size(); ++e) dmix[e] = (1.0 - wc.wold) * dn[e] + wc.wold * dold[e];
  expect_natural_orbitals(dmix);
  double dmax = 0.0;
  for (std::size_t e = 0; e < dn.size(); ++e) dmax = std::max(dmax, std::fabs(dn[e] - dold[e]));
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].substr(0, 22), "  Max(Abs(Dold-Dnew)) ");
  EXPECT_NEAR(std::stod(out[0].substr(22)), dmax, 1e-14);
  EXPECT_EQ(out[1].substr(0, 22), "  Scaling for Dnew    ");
  EXPECT_NEAR(std::stod(out[1].substr(22)), 1.0 - wc.wold, 1e-15);
  for (int i = 0; i < N; ++i) EXPECT_EQ(lab_[std::size_t(i)], 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DftWeight,
                         ::testing::Values(WeightCase{"Small", 0.04, 1, 0.2},
                                           WeightCase{"SmallWithIron", 0.04, 26, 0.4472135954999579},
                                           WeightCase{"Capped", 1.0, 1, 0.699999988079071},
                                           WeightCase{"CappedWithLanthanum", 1.0, 57, 0.6000000238418579},
                                           WeightCase{"QuarterWithZinc", 0.25, 30, 0.6000000238418579},
                                           WeightCase{"QuarterLight", 0.25, 20, 0.5},
                                           WeightCase{"NearlyConverged", 0.01, 1, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The open-shell variant counts the core orbitals twice.
TEST_F(Davg, OpenShellDftCountsTheCoreTwice) {
  orbcnt.ncore = 1;
  orbcnt.nocc = 3;
  hamshell.iorbshl(3) = 1;
  scfiter.errmax = 0.09;  // wold 0.3
  run(2);
  const Mat dn = density(cnew_, {2, 1, 1}), dold = density(cold_, {2, 1, 1});
  Mat dmix(N * N);
  for (std::size_t e = 0; e < dmix.size(); ++e) dmix[e] = 0.7 * dn[e] + 0.3 * dold[e];
  expect_natural_orbitals(dmix);
  // The occupations add up to the trace: 4 electrons' worth per density.
  double tr = 0.0;
  for (double x : denev_) tr += x;
  double want = 0.0;
  for (int i = 1; i <= N; ++i) want += dmix[ix(i, i)];
  EXPECT_NEAR(tr, want, 1e-12);
}

// Hartree-Fock: equal weights 0.5 in iterations 0 and 1 with eff 1.
TEST_F(Davg, HartreeFockAveragesTheDensitiesInTheFirstTwoIterations) {
  for (int iter : {0, 1}) {
    SCOPED_TRACE(iter);
    run(0, iter);
    const Mat dn = density(cnew_, {1, 1}), dold = density(cold_, {1, 1});
    Mat dmix(N * N);
    for (std::size_t e = 0; e < dmix.size(); ++e) dmix[e] = 0.5 * (dn[e] + dold[e]);
    expect_natural_orbitals(dmix);
  }
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(Davg, HartreeFockLeavesLaterIterationsAlone) {
  for (int iter : {2, 3, 50}) {
    run(0, iter);
    EXPECT_EQ(u_, cnew_);
    EXPECT_EQ(denev_, std::vector<double>(N, -5.0));
    EXPECT_EQ(lab_, std::vector<std::int32_t>(N, 99));
  }
}

// Each orbital's density is weighted by the fourth root of its shell's
// coefficient (the eighth root on each coefficient): 1/16 gives 1/2.
TEST_F(Davg, HartreeFockWeightsByTheEighthRootOfTheShellCoefficient) {
  hamshell.nshl = 2;
  hamshell.iorbshl(2) = 2;
  hamcoef.eff(2) = 0.0625;
  run(0, 1);
  const Mat dn = density(cnew_, {1, 0.5}), dold = density(cold_, {1, 0.5});
  Mat dmix(N * N);
  for (std::size_t e = 0; e < dmix.size(); ++e) dmix[e] = 0.5 * (dn[e] + dold[e]);
  expect_natural_orbitals(dmix);
}

// A function dropped by the small-overlap test gets label -1, keeps its
// unit vector with the occupation -(20000 + i) (the last place), and the
// rest is the natural-orbital problem without it.
TEST_F(Davg, DroppedFunctionKeepsItsUnitVector) {
  smalltab.smallv(3) = 1.0e-9;
  scfiter.errmax = 0.04;
  run(1);
  EXPECT_EQ(lab_, (std::vector<std::int32_t>{1, 1, -1, 1, 1}));
  EXPECT_EQ(denev_[N - 1], -20003.0);
  for (int i = 1; i <= N; ++i) EXPECT_EQ(std::fabs(u_[ix(i, N)]), i == 3 ? 1.0 : 0.0) << i;
  // The other four: the mixed density without function 3.
  const Mat dn = density(cnew_, {1, 1}), dold = density(cold_, {1, 1});
  const int idx[4] = {1, 2, 4, 5};
  Mat sub(16);
  for (int b = 0; b < 4; ++b)
    for (int a = 0; a < 4; ++a) {
      const std::size_t e = ix(idx[a], idx[b]);
      sub[std::size_t(a + 4 * b)] = 0.8 * dn[e] + 0.2 * dold[e];
    }
  std::vector<double> ev;
  Mat v;
  eigen_desc(sub, 4, ev, v);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(denev_[std::size_t(k)], ev[std::size_t(k)], 1e-12) << k;
    EXPECT_EQ(u_[ix(3, k + 1)], 0.0);
    double dot = 0.0;
    for (int a = 0; a < 4; ++a) dot += u_[ix(idx[a], k + 1)] * v[std::size_t(a + 4 * k)];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10) << k;
  }
}

// Different symmetry labels: the mixed density's couplings between them go,
// each block gives its own natural orbitals.
TEST_F(Davg, NaturalOrbitalsStayWithinTheirSymmetryType) {
  orbsym.isosym(2) = orbsym.isosym(4) = 2;
  scfiter.errmax = 0.04;
  run(1);
  EXPECT_EQ(lab_, (std::vector<std::int32_t>{1, 2, 1, 2, 1}));
  for (int k = 1; k <= N; ++k) {
    const bool in1 = std::fabs(u_[ix(1, k)]) + std::fabs(u_[ix(3, k)]) + std::fabs(u_[ix(5, k)]) > 0;
    const bool in2 = std::fabs(u_[ix(2, k)]) + std::fabs(u_[ix(4, k)]) > 0;
    EXPECT_NE(in1, in2) << k;
  }
  for (int k = 1; k < N; ++k) EXPECT_GE(denev_[std::size_t(k - 1)], denev_[std::size_t(k)]);
}

// ip(15) 9: the occupations of the first norb natural orbitals too.
TEST_F(Davg, PrintsTheOccupationsAtLevelNine) {
  orbcnt.norb = 4;
  kwopts.ip(15) = 9;
  run(0, 0);
  const Mat dn = density(cnew_, {1, 1}), dold = density(cold_, {1, 1});
  Mat dmix(N * N);
  for (std::size_t e = 0; e < dmix.size(); ++e) dmix[e] = 0.5 * (dn[e] + dold[e]);
  std::vector<double> e;
  Mat v;
  eigen_desc(dmix, N, e, v);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "  Eigenvalue of Den_new+Den_old");
  EXPECT_EQ(out[1], fio::format("(6f12.6)", fio::Items(e[0], e[1], e[2], e[3]))[0]);
}

TEST_F(Davg, PrintsNothingBelowLevelTwo) {
  kwopts.ip(15) = 1;
  scfiter.errmax = 0.5;
  run(1);
  run(2);
  EXPECT_EQ(dir_.lines(), Lines{});
}

}  // namespace
