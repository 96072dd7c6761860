// The CI one-electron density and the real-symmetric eigensolver.
//
// RS1 (Householder + rational QL, or + implicit QL with vectors) against
// LAPACK's dsyev and against closed forms; Z1DENE on hand-made densities;
// WOXDEN after an in-process run of the driver on the fixture jobs of
// tests/fixtures/wox: its lines, and its density against the determinant
// oracle's ground-state density (density.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_den.hpp"
#include "main/wox/wox_driver.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/wox/wox_ci_testing.hpp"
#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"
#include "tools/woxfix/woxwrite.hpp"

namespace {

namespace fs = std::filesystem;
using woxtest::DenEntry;
using woxtest::fixture_dir;
using woxtest::read_density;

// ---------------------------------------------------------------------------
// The eigensolver

// A column-major n x n matrix with leading dimension nm.
struct Sym {
  int nm = 0, n = 0;
  std::vector<double> a;
  Sym(int nm_, int n_) : nm(nm_), n(n_), a(std::size_t(std::max(nm_, 1)) * std::size_t(std::max(n_, 1)), 0.0) {}
  double& operator()(int i, int j) { return a[std::size_t(i - 1) + std::size_t(nm) * std::size_t(j - 1)]; }
  double operator()(int i, int j) const { return a[std::size_t(i - 1) + std::size_t(nm) * std::size_t(j - 1)]; }
};

Sym random_symmetric(int nm, int n, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sym s(nm, n);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) s(i, j) = s(j, i) = u(g);
  return s;
}

// LAPACK's eigenvalues and (columns, n x n) eigenvectors.
std::vector<double> lapack(const Sym& s, std::vector<double>& vecs) {
  const int n = s.n;
  std::vector<double> a(std::size_t(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a[std::size_t(i - 1) + std::size_t(n) * (j - 1)] = s(i, j);
  std::vector<double> w(static_cast<std::size_t>(n)), work(std::size_t(66 * n + 10));
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  vecs = a;
  return w;
}

struct Result {
  std::vector<double> w;
  Sym z;
  int ierr = -1;
};

Result rs1(Sym a, int matz) {
  Result r{std::vector<double>(std::size_t(std::max(a.n, 1))), Sym(a.nm, a.n)};
  std::vector<double> fv1(std::size_t(std::max(a.n, 1))), fv2(std::size_t(std::max(a.n, 1)));
  RS1(a.nm, a.n, a.a.data(), r.w.data(), matz, r.z.a.data(), fv1.data(), fv2.data(), r.ierr);
  return r;
}

// max |A z_j - w_j z_j| and max |Z'Z - 1| over the leading n x n block.
double residual(const Sym& a, const Result& r) {
  double d = 0.0;
  for (int j = 1; j <= a.n; ++j)
    for (int i = 1; i <= a.n; ++i) {
      double s = 0.0;
      for (int k = 1; k <= a.n; ++k) s += a(i, k) * r.z(k, j);
      d = std::max(d, std::fabs(s - r.w[std::size_t(j - 1)] * r.z(i, j)));
    }
  return d;
}
double orthonormality(const Result& r, int n) {
  double d = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double s = 0.0;
      for (int k = 1; k <= n; ++k) s += r.z(k, i) * r.z(k, j);
      d = std::max(d, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return d;
}

struct Size {
  int n, nm;
};

class Rs1Random : public ::testing::TestWithParam<Size> {};

TEST_P(Rs1Random, MatchesLapack) {
  const Size sz = GetParam();
  const Sym a = random_symmetric(sz.nm, sz.n, 1000 + 17 * sz.n + sz.nm);
  std::vector<double> lv;
  const std::vector<double> lw = lapack(a, lv);

  const Result r0 = rs1(a, 0);
  ASSERT_EQ(r0.ierr, 0);
  const Result r1 = rs1(a, 1);
  ASSERT_EQ(r1.ierr, 0);
  for (int j = 1; j <= sz.n; ++j) {
    EXPECT_NEAR(r0.w[std::size_t(j - 1)], lw[std::size_t(j - 1)], 1e-12) << "matz 0, eigenvalue " << j;
    EXPECT_NEAR(r1.w[std::size_t(j - 1)], lw[std::size_t(j - 1)], 1e-12) << "matz 1, eigenvalue " << j;
  }
  for (int j = 1; j < sz.n; ++j) {
    EXPECT_LE(r0.w[std::size_t(j - 1)], r0.w[std::size_t(j)]);
    EXPECT_LE(r1.w[std::size_t(j - 1)], r1.w[std::size_t(j)]);
  }
  // The vectors up to their sign (random spectra have no near degeneracy).
  for (int j = 1; j <= sz.n; ++j) {
    double dot = 0.0;
    for (int i = 1; i <= sz.n; ++i) dot += r1.z(i, j) * lv[std::size_t(i - 1) + std::size_t(sz.n) * (j - 1)];
    const double sgn = dot < 0.0 ? -1.0 : 1.0;
    double d = 0.0;
    for (int i = 1; i <= sz.n; ++i)
      d = std::max(d, std::fabs(r1.z(i, j) - sgn * lv[std::size_t(i - 1) + std::size_t(sz.n) * (j - 1)]));
    EXPECT_LT(d, 1e-9) << "vector " << j;
  }
  EXPECT_LT(residual(a, r1), 1e-12);
  EXPECT_LT(orthonormality(r1, sz.n), 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Rs1Random,
                         ::testing::Values(Size{2, 2}, Size{3, 5}, Size{4, 4}, Size{7, 7}, Size{16, 20}, Size{45, 45},
                                           Size{100, 103}),
                         [](const auto& info) {
                           char b[32];
                           std::snprintf(b, sizeof b, "n%d_nm%d", info.param.n, info.param.nm);
                           return std::string(b);
                         });

// Only the lower triangle is read: whatever stands above the diagonal, the
// result is that of the symmetric matrix.
TEST(Rs1, ReadsTheLowerTriangleOnly) {
  const Sym a = random_symmetric(9, 8, 77);
  Sym b = a;
  for (int j = 2; j <= 8; ++j)
    for (int i = 1; i < j; ++i) b(i, j) = 1.0e300;
  for (int matz : {0, 1}) {
    const Result ra = rs1(a, matz), rb = rs1(b, matz);
    ASSERT_EQ(rb.ierr, 0);
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(rb.w[std::size_t(j - 1)], ra.w[std::size_t(j - 1)], 1e-13) << matz;
    if (matz == 1) {
      EXPECT_LT(residual(a, rb), 1e-12);
    }
  }
}

// The second-difference matrix: eigenvalues 2 - 2 cos(k pi/(n+1)),
// eigenvectors sqrt(2/(n+1)) sin(i k pi/(n+1)).
TEST(Rs1, SecondDifferenceMatrixInClosedForm) {
  const int n = 12;
  Sym a(n, n);
  for (int i = 1; i <= n; ++i) {
    a(i, i) = 2.0;
    if (i > 1) a(i, i - 1) = a(i - 1, i) = -1.0;
  }
  const double pi = std::acos(-1.0), h = pi / (n + 1);
  const Result r0 = rs1(a, 0), r1 = rs1(a, 1);
  ASSERT_EQ(r0.ierr, 0);
  ASSERT_EQ(r1.ierr, 0);
  for (int k = 1; k <= n; ++k) {
    const double want = 2.0 - 2.0 * std::cos(k * h);
    EXPECT_NEAR(r0.w[std::size_t(k - 1)], want, 1e-13) << k;
    EXPECT_NEAR(r1.w[std::size_t(k - 1)], want, 1e-13) << k;
    const double sgn = r1.z(1, k) < 0.0 ? -1.0 : 1.0;
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(r1.z(i, k), sgn * std::sqrt(2.0 / (n + 1)) * std::sin(i * k * h), 1e-12) << i << "," << k;
  }
}

// Repeated eigenvalues: Q diag(1, 1, 1, 2, 2, 3) Q' with a random
// orthogonal Q (a product of Householder reflections).
TEST(Rs1, DegenerateSpectrum) {
  const int n = 6;
  const double lam[n] = {1, 1, 1, 2, 2, 3};
  std::mt19937_64 g(5);
  std::normal_distribution<double> u;
  std::vector<double> q(std::size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) q[std::size_t(i) * (n + 1)] = 1.0;
  for (int r = 0; r < 3; ++r) {
    std::vector<double> v(static_cast<std::size_t>(n));
    double s = 0.0;
    for (double& x : v) {
      x = u(g);
      s += x * x;
    }
    for (double& x : v) x /= std::sqrt(s);
    // q = (1 - 2 v v') q
    for (int j = 0; j < n; ++j) {
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += v[std::size_t(i)] * q[std::size_t(i) + std::size_t(n) * j];
      for (int i = 0; i < n; ++i) q[std::size_t(i) + std::size_t(n) * j] -= 2.0 * d * v[std::size_t(i)];
    }
  }
  Sym a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k)
        s += q[std::size_t(i - 1) + std::size_t(n) * k] * lam[k] * q[std::size_t(j - 1) + std::size_t(n) * k];
      a(i, j) = s;
    }
  const Result r0 = rs1(a, 0), r1 = rs1(a, 1);
  ASSERT_EQ(r0.ierr, 0);
  ASSERT_EQ(r1.ierr, 0);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(r0.w[std::size_t(k)], lam[k], 1e-13);
    EXPECT_NEAR(r1.w[std::size_t(k)], lam[k], 1e-13);
  }
  EXPECT_LT(residual(a, r1), 1e-13);
  EXPECT_LT(orthonormality(r1, n), 1e-13);
}

// Matrices whose reduction meets zero columns: the zero matrix, a diagonal
// one (eigenvalues the sorted diagonal, vectors unit vectors) and a block
// diagonal one with a zero row between its blocks.
TEST(Rs1, ZeroColumnsInTheReduction) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;  // lower triangle, by rows
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {"zero", {{0}, {0, 0}, {0, 0, 0}}, {0, 0, 0}},
      {"diagonal", {{3}, {0, -1}, {0, 0, 2}, {0, 0, 0, 0.5}}, {-1, 0.5, 2, 3}},
      // [[1,2],[2,1]] (eigenvalues -1, 3), a zero row, [5]
      {"blocks", {{1}, {2, 1}, {0, 0, 0}, {0, 0, 0, 5}}, {-1, 0, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.rows.size());
    Sym a(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) a(i, j) = a(j, i) = c.rows[std::size_t(i - 1)][std::size_t(j - 1)];
    const Result r0 = rs1(a, 0), r1 = rs1(a, 1);
    ASSERT_EQ(r0.ierr, 0);
    ASSERT_EQ(r1.ierr, 0);
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(r0.w[std::size_t(k)], c.want[std::size_t(k)], 1e-13) << k;
      EXPECT_NEAR(r1.w[std::size_t(k)], c.want[std::size_t(k)], 1e-14) << k;
    }
    EXPECT_LT(residual(a, r1), 1e-14);
    EXPECT_LT(orthonormality(r1, n), 1e-14);
  }
}

// n = 1: the element itself, and with vectors the vector 1.
TEST(Rs1, OneByOne) {
  for (int matz : {0, 1}) {
    Sym a(3, 1);
    a(1, 1) = -2.75;
    const Result r = rs1(a, matz);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.w[0], -2.75);
    if (matz != 0) {
      EXPECT_EQ(r.z(1, 1), 1.0);
    }
  }
}

// n > nm: ierr = 10 n at once, none of the arrays touched.
TEST(Rs1, OrderAboveTheLeadingDimension) {
  for (int matz : {0, 1}) {
    const double mark = 12345.5;
    const int nm = 3, n = 4;
    std::vector<double> a(16, mark), w(4, mark), z(16, mark), fv1(4, mark), fv2(4, mark);
    int ierr = -7;
    RS1(nm, n, a.data(), w.data(), matz, z.data(), fv1.data(), fv2.data(), ierr);
    EXPECT_EQ(ierr, 40);
    for (const std::vector<double>* v : {&a, &w, &z, &fv1, &fv2})
      EXPECT_TRUE(std::all_of(v->begin(), v->end(), [&](double x) { return x == mark; })) << "matz " << matz;
  }
}

// n = 0: nothing to do, no error and nothing written.
TEST(Rs1, EmptyMatrix) {
  for (int matz : {0, 1}) {
    const double mark = 1.5;
    std::vector<double> a(4, mark), w(2, mark), z(4, mark), fv1(2, mark), fv2(2, mark);
    int ierr = -7;
    RS1(2, 0, a.data(), w.data(), matz, z.data(), fv1.data(), fv2.data(), ierr);
    EXPECT_EQ(ierr, 0);
    for (const std::vector<double>* v : {&a, &w, &z, &fv1, &fv2})
      EXPECT_TRUE(std::all_of(v->begin(), v->end(), [&](double x) { return x == mark; })) << "matz " << matz;
  }
}

// The tridiagonal routines on their own: TQL2 from the unit matrix gives
// the eigenvectors of the tridiagonal matrix itself, TQLRAT the same
// eigenvalues from the squared subdiagonal.
TEST(Rs1, TridiagonalSolversAlone) {
  const int n = 5;
  const double diag[n] = {4, 1, -2, 0.5, 3}, sub[n] = {0, 0.7, -1.1, 0.3, 2.0};  // sub(1) unused
  Sym t(n, n);
  for (int i = 1; i <= n; ++i) {
    t(i, i) = diag[i - 1];
    if (i > 1) t(i, i - 1) = t(i - 1, i) = sub[i - 1];
  }
  std::vector<double> lv;
  const std::vector<double> lw = lapack(t, lv);
  std::vector<double> d(diag, diag + n), e(sub, sub + n), e2(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) e2[std::size_t(i)] = sub[i] * sub[i];
  int ierr = -1;
  TQLRAT(n, d.data(), e2.data(), ierr);
  ASSERT_EQ(ierr, 0);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(d[std::size_t(k)], lw[std::size_t(k)], 1e-13);
  Result r{std::vector<double>(diag, diag + n), Sym(n, n)};
  for (int i = 1; i <= n; ++i) r.z(i, i) = 1.0;
  TQL2(n, n, r.w.data(), e.data(), r.z.a.data(), r.ierr);
  ASSERT_EQ(r.ierr, 0);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(r.w[std::size_t(k)], lw[std::size_t(k)], 1e-13);
  EXPECT_LT(residual(t, r), 1e-13);
}

// ---------------------------------------------------------------------------
// Z1DENE

class Z1dene : public ::testing::Test {
 protected:
  void SetUp() override {
    cipairs = cipairs_blk{};
    woxint = woxint_blk{};
    ciden = ciden_blk{};
  }
};

// D = 0 gives 0; D = 1 on the diagonal gives the trace of heff over the
// 2 nwox CI orbitals; an off-diagonal place counts once; the open-shell
// orbitals above the CI orbitals do not count.
TEST_F(Z1dene, ContractsThePackedTriangleOfTheCiOrbitals) {
  cipairs.nwox = 2;
  const int norb = 5;  // 4 CI orbitals and one open orbital
  for (int a = 1; a <= norb; ++a)
    for (int b = 1; b <= a; ++b) woxint.heff(ipack(a, b)) = a == b ? 0.5 * a : 10.0 * a + b;
  double e = -1.0;
  Z1DENE(e);
  EXPECT_EQ(e, 0.0);

  for (int a = 1; a <= norb; ++a) ciden.den(ipack(a, a)) = 1.0;
  Z1DENE(e);
  EXPECT_DOUBLE_EQ(e, 0.5 + 1.0 + 1.5 + 2.0);

  ciden.den(ipack(3, 1)) = 2.0;  // heff 31
  ciden.den(ipack(5, 2)) = 7.0;  // the open orbital: not counted
  Z1DENE(e);
  EXPECT_DOUBLE_EQ(e, 5.0 + 2.0 * 31.0);
}

// ---------------------------------------------------------------------------
// WOXDEN after the driver

// The cases with an oracle density whose CI the start space solves whole.
std::vector<std::string> density_cases() {
  return woxtest::fixture_cases({"density.txt", "job.fix", "spectrum.txt"}, [](const fs::path& p) {
    return woxtest::data_lines(p / "spectrum.txt").size() <= 300;
  });
}

// A fixture job run as the program does up to its CI: the job state and
// matrix store written into the current folder and restored, the CI pairs
// selected, the integrals transformed, then the driver. The output of the
// driver goes to "driver.out", the lines of WOXDEN to "out" after it.
class WoxdenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    woxtest::use_ci_units(dir_);
    dir_.connect_log();
    dir_.connect_output("driver.out");
  }

  void run_driver(const std::string& name) {
    const fs::path d = fixture_dir(name);
    fcidump::Integrals ints;
    std::string error;
    ASSERT_TRUE(fcidump::read((d / "FCIDUMP").string(), ints, error)) << error;
    woxfix::Job job;
    ASSERT_TRUE(woxfix::read_job((d / "job.fix").string(), job, error)) << error;
    ASSERT_TRUE(woxfix::check_job(job, ints, "job.fix", error)) << error;
    woxfix::write_job(job, ints);
    if (fio::is_open(punit::iosave)) fio::close(punit::iosave);
    restore_state(fs::current_path() / fio::default_name(punit::iosave));
    ::setenv(("FORT" + std::to_string(punit::iospin)).c_str(), (source_dir() / "data" / "spinperm.dat").c_str(), 1);
    MEMINIT();
    INITIO();
    SYMSCF();
    woxtest::reset_ci_blocks();
    cisub = cisub_blk{};
    woxtest::select_ci_pairs();
    ASSERT_GT(cipairs.nwox, 0);
    woxtest::transform_integrals();
    WOXMAIN();
    dir_.connect_output("out");
    dir_.connect_log("den.log");
  }

  // Overwrites the storage the driver gave back (its spin coupling array
  // among it) with NaN: WOXDEN must not read what the driver left there.
  static void scribble() {
    const std::int64_t ns = spintab.nsefrec, nm = spintab.nsefmx;
    const std::int64_t n = 112 * ns * (ns + 1) / 2 + 112 * nm * nm + 6 * std::int64_t(civec.reclen) + 1000;
    int off = 0;
    FMALLOC("scribble", 2, n, off);
    std::fill_n(wkarr.real(off), n, std::numeric_limits<double>::quiet_NaN());
    FFREE(off);
  }

  // The packed density over the CI orbitals.
  static std::vector<double> density() {
    const int n = woxlim::packed(2 * cipairs.nwox);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (int ab = 1; ab <= n; ++ab) d[std::size_t(ab - 1)] = ciden.den(ab);
    return d;
  }

  // The oracle density in the packed form: an off-diagonal place holds
  // D(a, b) + D(b, a).
  static std::vector<double> oracle_density(const std::string& name) {
    std::vector<double> d(std::size_t(woxlim::packed(2 * cipairs.nwox)), 0.0);
    for (const DenEntry& e : read_density(name)) {
      EXPECT_LE(std::max(e.i, e.j), 2 * cipairs.nwox);
      d[std::size_t(ipack(e.i, e.j) - 1)] = e.i == e.j ? e.v : 2.0 * e.v;
    }
    return d;
  }

  JobDir dir_;
};

// The number that closes a line of fixed-point values.
double last_value(const std::string& line) {
  const std::size_t p = line.find_last_of(' ');
  return std::stod(line.substr(p + 1));
}

// A blank, the text, two blanks, the count in 6 columns.
std::string count_line(const char* text, int n) {
  char b[128];
  std::snprintf(b, sizeof b, " %s  %6d", text, n);
  return b;
}

class WoxdenFixture : public WoxdenTest, public ::testing::WithParamInterface<std::string> {};

// The density of the first start vector is the oracle's ground-state
// density; its trace is 2 nwox; the printed energies add up to heff . D.
TEST_P(WoxdenFixture, DensityEqualsTheOracle) {
  const std::string name = GetParam();
  run_driver(name);
  if (HasFatalFailure()) return;
  scribble();
  const std::int64_t live = memtab.numarr;
  WOXDEN();
  EXPECT_EQ(memtab.numarr, live) << "every block given back";
  const std::vector<double> got = density(), want = oracle_density(name);
  double trace = 0.0;
  for (int a = 1; a <= 2 * cipairs.nwox; ++a) trace += got[std::size_t(ipack(a, a) - 1)];
  EXPECT_NEAR(trace, 2.0 * cipairs.nwox, 1e-10);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "packed place " << k + 1;

  // The energies: the three contributions sum to heff . D_oracle.
  double e = 0.0;
  for (std::size_t k = 0; k < want.size(); ++k) e += woxint.heff(int(k) + 1) * want[k];
  const std::vector<std::string> out = dir_.lines("out");
  double parts = 0.0, active = 0.0, total = 0.0;
  int nparts = 0;
  for (const std::string& l : out) {
    if (l.rfind(" 1-e contrib from WOX ", 0) == 0) {
      parts += last_value(l);
      ++nparts;
    }
    if (l.rfind(" 1-e contrib from active WOX space", 0) == 0) active = last_value(l);
    if (l.rfind(" Total 1-e Energy from WOX den mat", 0) == 0) total = last_value(l);
  }
  EXPECT_EQ(nparts, 3);
  EXPECT_NEAR(parts, e, 3e-11);
  EXPECT_NEAR(active, e, 1e-9);
  EXPECT_NEAR(total, woxint.eoutside + e + woxint.ecore + enrgs.energy(2), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WoxdenFixture, ::testing::ValuesIn(density_cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WoxdenFixture);

// The lines of WOXDEN for H2: its CI pair's coefficients come from the
// 2 x 2 pair CI, so the ground state is the GVB function itself and all of
// the one-electron energy comes from within the configurations:
// 2 c1^2 heff(g,g) + 2 c2^2 heff(u,u); the singles and doubles add 0.
TEST_F(WoxdenTest, LinesForH2) {
  run_driver("h2_sto3g_074");
  if (HasFatalFailure()) return;
  WOXDEN();
  const double c1 = cidrv.cicoef1(1), c2 = cidrv.cicoef2(1);
  const double e = 2.0 * c1 * c1 * woxint.heff(1) + 2.0 * c2 * c2 * woxint.heff(3);
  const double total = woxint.eoutside + e + woxint.ecore + enrgs.energy(2);
  auto f18 = [](double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%18.11f", x);
    return std::string(b);
  };
  const std::vector<std::string> want = {
      " Starting 1-e density matrix calculation",
      " WOX Calculation for    1  WOX pairs in the field of    0  GVB pairs",
      "                     0  permanently open pairs and    0  odd orbital",
      " After (not calling) Spinmake",
      " Number of WOX Spatial Configs. .........     3",
      " Number of WOX Config. State Functs. ....     3",
      "  ",
      "  ",
      " Record length for H*C Vectors     300",
      count_line("Record length for Config. File", ciconf.lenconf),
      count_line("IO length for Intras  File", ciconf.lenints),
      count_line("IO length for Intrad  File", ciconf.lenintd),
      count_line("IO length for Interd  File", ciconf.lenintm),
      "  ",
      "  ",
      " 1-e contrib from WOX  DIAGPSB  .....  " + f18(e),
      "",  // singles: checked below
      "",  // doubles: checked below
      " WOX 1-e Density Matrix Done.",
      " 1-e contrib from active WOX space .....  " + f18(e),
      "  ",
      " Total 1-e Energy from WOX den mat .....  " + f18(total),
  };
  const std::vector<std::string> got = dir_.lines("out");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    if (!want[k].empty()) {
      EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
    }
  for (std::size_t k : {16u, 17u}) {
    const std::string& l = got[k];
    EXPECT_EQ(l.substr(0, 37), k == 16 ? " 1-e contrib from WOX NINTRAPSD ....." : " 1-e contrib from WOX INTRADPSD .....");
    EXPECT_EQ(l.size(), 37u + 2 + 18);
    EXPECT_LT(std::fabs(last_value(l)), 1e-10) << l;
  }
  EXPECT_EQ(dir_.lines("den.log"),
            (std::vector<std::string>{" CALL DIAGPSBD", " CALL NINTRAPSD", " CALL INTRADPSD"}));
}

// The counts of a case with open shells and more pairs than the CI holds.
TEST_F(WoxdenTest, CountLinesOfAnOpenShellCase) {
  run_driver("ch_631g_doublet");  // 2 CI pairs, 3 open orbitals
  if (HasFatalFailure()) return;
  const int reclen = civec.reclen;
  WOXDEN();
  const std::vector<std::string> got = dir_.lines("out");
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[1], " WOX Calculation for    2  WOX pairs in the field of    0  GVB pairs");
  EXPECT_EQ(got[2], "                     1  permanently open pairs and    1  odd orbital");
  EXPECT_EQ(got[5], " Number of WOX Config. State Functs. ....    42");
  char b[64];
  std::snprintf(b, sizeof b, " Record length for H*C Vectors  %6d", reclen);
  EXPECT_EQ(got[8], b);
  EXPECT_EQ(reclen, 300);
}

// Beyond the start space the driver iterates and unit 76 holds the
// normalized vectors of its last restart (or the start vectors): their
// density still has the trace 2 nwox and occupations between 0 and 2.
TEST_F(WoxdenTest, AfterTheIteration) {
  const std::string name = "c2h4_sto3g_6ci";
  if (!fs::exists(fixture_dir(name) / "job.fix")) GTEST_SKIP() << "no " << name;
  run_driver(name);
  if (HasFatalFailure()) return;
  ASSERT_GT(ciconf.ncsf, 300);
  WOXDEN();
  const std::vector<double> d = density();
  double trace = 0.0;
  for (int a = 1; a <= 2 * cipairs.nwox; ++a) {
    const double x = d[std::size_t(ipack(a, a) - 1)];
    EXPECT_GE(x, -1e-12) << a;
    EXPECT_LE(x, 2.0 + 1e-12) << a;
    trace += x;
  }
  EXPECT_NEAR(trace, 2.0 * cipairs.nwox, 1e-9);
}

// The density passes read the orbital rows of the CI pairs only: with the
// rows of the open-shell pseudo-pairs and of the odd unit cleared after the
// driver (WOXDEN fills rows 1..nwox alone), the density is still the
// oracle's.
class WoxdenOpenShell : public WoxdenTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WoxdenOpenShell, PseudoPairRowsAreNotRead) {
  const std::string name = GetParam();
  run_driver(name);
  if (HasFatalFailure()) return;
  ASSERT_GT(orbcnt.nopen, 0);
  for (int k = cipairs.nwox + 1; k <= woxlim::mxunit; ++k) cidrv.iporb(k, 1) = cidrv.iporb(k, 2) = 0;
  WOXDEN();
  const std::vector<double> got = density(), want = oracle_density(name);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "packed place " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WoxdenOpenShell,
                         ::testing::Values("ch_631g_doublet", "ch2_631g_triplet", "oh_631g_doublet",
                                           "o2_631g_singlet"),
                         [](const auto& info) { return info.param; });

// WOXDEN reads the vector files with the record length they were opened
// with (civec.reclen), whatever the CSF count: here 40 reals, 20 CSFs of
// the two start vectors a record, the configurations five a record, where
// a rule of its own (2 ncsf = 422) would misread every record.
TEST(WoxdenRecords, FollowsTheRecordLengthOfTheVectorFiles) {
  const std::string name = "n2_631g_5ci";
  JobDir dir;
  woxtest::use_ci_units(dir);
  dir.connect_output("driver.out");
  dir.connect_log();
  // The start vectors from a road with the usual record length, written
  // to unit 76 of a road with records of 40 reals.
  std::vector<double> vecs;
  int ncsf = 0;
  {
    woxtest::CiRun full;
    full.setup_fixture(name);
    if (::testing::Test::HasFatalFailure()) return;
    ncsf = full.ncsf;
    ASSERT_GT(ncsf, 40);
    ASSERT_LE(ncsf, 300);
    woxtest::eigen(full.start_matrix(), &vecs);
  }
  woxtest::CiRun small;
  small.setup_fixture(name, 40, 5 * (3 + 3) + 2);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(civec.reclen, 40);
  ASSERT_EQ(small.ncsf, ncsf);
  const auto column = [&](int j) {
    return std::vector<double>(vecs.begin() + std::ptrdiff_t(j) * ncsf, vecs.begin() + std::ptrdiff_t(j + 1) * ncsf);
  };
  woxtest::write_vectors(punit::iovec2, {column(0), column(1)});
  fio::flush_all();
  dir.connect_output("out");
  WOXDEN();
  const std::vector<std::string> out = dir.lines("out");
  ASSERT_GE(out.size(), 9u);
  EXPECT_EQ(out[8], " Record length for H*C Vectors      40");
  std::vector<double> want(std::size_t(woxlim::packed(2 * cipairs.nwox)), 0.0);
  for (const DenEntry& e : read_density(name)) want[std::size_t(ipack(e.i, e.j) - 1)] = e.i == e.j ? e.v : 2.0 * e.v;
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(ciden.den(int(k) + 1), want[k], 1e-9) << k + 1;
}

}  // namespace
