// The single-precision-named linear-algebra entries and the argument-error
// handler that replaces the libraries' own.
#include "main/craylib/craylib.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"

namespace {

std::vector<double> random_vector(std::size_t n, unsigned rng_seed) {
  std::mt19937 gen(rng_seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

// Column-major m x n matrix element (1-based).
double& at(std::vector<double>& a, int ld, int i, int j) {
  return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld];
}

// ---------------------------------------------------------------------------
// Level-1 entries against direct loops, with unit and non-unit strides.

struct Stride {
  int incx, incy;
};
void PrintTo(const Stride& s, std::ostream* os) { *os << "incx " << s.incx << " incy " << s.incy; }

class CraylibLevel1 : public ::testing::TestWithParam<Stride> {};

TEST_P(CraylibLevel1, MatchDirectLoops) {
  const auto [incx, incy] = GetParam();
  const int n = 7;
  const std::vector<double> x0 = random_vector(n * incx, 1);
  const std::vector<double> y0 = random_vector(n * incy, 2);
  auto xi = [&](const std::vector<double>& x, int k) { return x[k * incx]; };
  auto yi = [&](const std::vector<double>& y, int k) { return y[k * incy]; };

  double dot = 0.0, asum = 0.0, nrm = 0.0, amax = -1.0;
  int imax = 0;
  for (int k = 0; k < n; ++k) {
    dot += xi(x0, k) * yi(y0, k);
    asum += std::fabs(xi(x0, k));
    nrm += xi(x0, k) * xi(x0, k);
    if (std::fabs(xi(x0, k)) > amax) {
      amax = std::fabs(xi(x0, k));
      imax = k + 1;
    }
  }
  EXPECT_NEAR(SDOT(n, x0.data(), incx, y0.data(), incy), dot, 1e-15);
  EXPECT_NEAR(SASUM(n, x0.data(), incx), asum, 1e-15);
  EXPECT_NEAR(SNRM2(n, x0.data(), incx), std::sqrt(nrm), 1e-15);
  EXPECT_EQ(ISAMAX(n, x0.data(), incx), imax);

  std::vector<double> y = y0;
  SAXPY(n, 0.5, x0.data(), incx, y.data(), incy);
  for (int k = 0; k < n; ++k) EXPECT_EQ(yi(y, k), yi(y0, k) + 0.5 * xi(x0, k));

  y = y0;
  SCOPY(n, x0.data(), incx, y.data(), incy);
  for (int k = 0; k < n; ++k) EXPECT_EQ(yi(y, k), xi(x0, k));

  std::vector<double> x = x0;
  SSCAL(n, -3.0, x.data(), incx);
  for (int k = 0; k < n; ++k) EXPECT_EQ(xi(x, k), -3.0 * xi(x0, k));

  x = x0;
  y = y0;
  SSWAP(n, x.data(), incx, y.data(), incy);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(xi(x, k), yi(y0, k));
    EXPECT_EQ(yi(y, k), xi(x0, k));
  }
  // Elements between the strided ones are not touched.
  if (incx > 1) {
    EXPECT_EQ(x[1], x0[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Strides, CraylibLevel1, ::testing::Values(Stride{1, 1}, Stride{2, 3}));

TEST(CraylibIsamax, TakesTheFirstOfEqualMagnitudes) {
  const double x[] = {1.0, -4.0, 4.0, 2.0};
  EXPECT_EQ(ISAMAX(4, x, 1), 2);
}

// ---------------------------------------------------------------------------
// Level-2/3 entries: long option texts reach the library as their first
// character.

struct GemmCase {
  const char* ta;
  const char* tb;
};
void PrintTo(const GemmCase& g, std::ostream* os) { *os << g.ta << " " << g.tb; }

class CraylibGemm : public ::testing::TestWithParam<GemmCase> {};

TEST_P(CraylibGemm, MatchesTripleLoop) {
  const auto [ta, tb] = GetParam();
  const bool at_t = (ta[0] == 'T' || ta[0] == 't');
  const bool bt_t = (tb[0] == 'T' || tb[0] == 't');
  const int m = 4, n = 3, k = 5;
  const int lda = (at_t ? k : m) + 1, ldb = (bt_t ? n : k) + 2, ldc = m + 1;
  std::vector<double> a = random_vector(static_cast<std::size_t>(lda) * (at_t ? m : k), 3);
  std::vector<double> b = random_vector(static_cast<std::size_t>(ldb) * (bt_t ? k : n), 4);
  std::vector<double> c0 = random_vector(static_cast<std::size_t>(ldc) * n, 5);
  std::vector<double> c = c0;
  SGEMM(ta, tb, m, n, k, 2.0, a.data(), lda, b.data(), ldb, -1.0, c.data(), ldc);
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int l = 1; l <= k; ++l)
        s += (at_t ? at(a, lda, l, i) : at(a, lda, i, l)) * (bt_t ? at(b, ldb, j, l) : at(b, ldb, l, j));
      EXPECT_NEAR(at(c, ldc, i, j), 2.0 * s - at(c0, ldc, i, j), 1e-14);
    }
  }
  // Row m+1 of c is padding and stays.
  EXPECT_EQ(at(c, ldc, m + 1, 1), at(c0, ldc, m + 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Flags, CraylibGemm,
                         ::testing::Values(GemmCase{"n", "n"}, GemmCase{"Transpose", "No"},
                                           GemmCase{"N", "transposed"}, GemmCase{"t", "T"}));

TEST(CraylibGemv, TransposeAndNot) {
  const int m = 4, n = 3, lda = 5;
  std::vector<double> a = random_vector(lda * n, 6);
  const std::vector<double> x = random_vector(4, 7);
  for (const char* trans : {"No transpose", "Transpose"}) {
    const bool t = trans[0] == 'T';
    const int ny = t ? n : m, nx = t ? m : n;
    std::vector<double> y0 = random_vector(static_cast<std::size_t>(ny), 8);
    std::vector<double> y = y0;
    SGEMV(trans, m, n, 1.5, a.data(), lda, x.data(), 1, 0.5, y.data(), 1);
    for (int i = 1; i <= ny; ++i) {
      double s = 0.0;
      for (int j = 1; j <= nx; ++j) s += (t ? at(a, lda, j, i) : at(a, lda, i, j)) * x[j - 1];
      EXPECT_NEAR(y[i - 1], 1.5 * s + 0.5 * y0[i - 1], 1e-14) << trans;
    }
  }
}

// ---------------------------------------------------------------------------
// LAPACK entries.

TEST(CraylibGesv, SolvesAndReportsSingularThroughInfo) {
  // a x = b with x = (1, -2, 3) for a well-conditioned a.
  std::vector<double> a = {4, 1, 2, 1, 5, 1, 2, 1, 6};  // symmetric, column-major
  const double x[] = {1, -2, 3};
  std::vector<double> b(3);
  for (int i = 0; i < 3; ++i) b[i] = a[i] * x[0] + a[i + 3] * x[1] + a[i + 6] * x[2];
  int ipiv[3];
  int info = -99;
  SGESV(3, 1, a.data(), 3, ipiv, b.data(), 3, info);
  EXPECT_EQ(info, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x[i], 1e-14);

  // A zero column: LAPACK reports the first zero pivot, the entry returns.
  std::vector<double> s = {1, 2, 0, 0, 0, 0, 3, 1, 1};
  std::vector<double> rhs = {1, 1, 1};
  SGESV(3, 1, s.data(), 3, ipiv, rhs.data(), 3, info);
  EXPECT_EQ(info, 2);
}

// The packed SPD matrix tridiag(-1, 2, -1) of order n.
std::vector<double> packed_laplacian(int n, bool upper) {
  std::vector<double> ap;
  for (int j = 1; j <= n; ++j) {
    if (upper) {
      for (int i = 1; i <= j; ++i) ap.push_back(i == j ? 2.0 : (i == j - 1 ? -1.0 : 0.0));
    } else {
      for (int i = j; i <= n; ++i) ap.push_back(i == j ? 2.0 : (i == j + 1 ? -1.0 : 0.0));
    }
  }
  return ap;
}

TEST(CraylibPackedCholesky, FactorSolveNormCondition) {
  const int n = 6;
  for (const char* uplo : {"Upper", "lower"}) {
    const bool upper = uplo[0] == 'U';
    const std::vector<double> ap0 = packed_laplacian(n, upper);
    std::vector<double> ap = ap0;
    std::vector<double> work(n);
    // 1-norm of the matrix: interior columns sum to 4; infinity norm alike.
    EXPECT_EQ(SLANSP("1-norm", uplo, n, ap.data(), work.data()), 4.0) << uplo;
    EXPECT_EQ(SLANSP("Max", uplo, n, ap.data(), work.data()), 2.0) << uplo;
    EXPECT_NEAR(SLANSP("Frobenius", uplo, n, ap.data(), work.data()),
                std::sqrt(4.0 * n + 2.0 * (n - 1)), 1e-14);
    int info = -1;
    SPPTRF(uplo, n, ap.data(), info);
    ASSERT_EQ(info, 0);
    // Solve L x = b with x = 1..n.
    std::vector<double> b(n);
    for (int i = 1; i <= n; ++i) {
      const double xm = i > 1 ? i - 1 : 0.0, xp = i < n ? i + 1 : 0.0;
      b[i - 1] = 2.0 * i - xm - xp;
    }
    SPPTRS(uplo, n, 1, ap.data(), b.data(), n, info);
    ASSERT_EQ(info, 0);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(b[i - 1], i, 1e-12);
    // rcond in the 1-norm: 1 / (||A||_1 ||A^-1||_1); ||A^-1||_1 of the
    // Laplacian of order n is known in closed form (max column sum of
    // min(i,j)(n+1-max(i,j))/(n+1)).
    double inv1 = 0.0;
    for (int j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += double(std::min(i, j) * (n + 1 - std::max(i, j))) / (n + 1);
      inv1 = std::max(inv1, s);
    }
    double rcond = -1.0;
    std::vector<double> w3(3 * n);
    std::vector<int> iw(n);
    SPPCON(uplo, n, ap.data(), 4.0, rcond, w3.data(), iw.data(), info);
    EXPECT_EQ(info, 0);
    // The estimator is exact for this matrix.
    EXPECT_NEAR(rcond, 1.0 / (4.0 * inv1), 1e-12) << uplo;
  }
}

TEST(CraylibPackedCholesky, NotPositiveDefiniteComesBackInInfo) {
  std::vector<double> ap = {1.0, 2.0, 1.0};  // upper packed [[1,2],[2,1]]
  int info = 0;
  SPPTRF("U", 2, ap.data(), info);
  EXPECT_EQ(info, 2);
}

// Eigenvalues of tridiag(-1, 2, -1): 2 - 2 cos(k pi / (n + 1)).
double laplacian_eigenvalue(int k, int n) {
  return 2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1));
}

TEST(CraylibSyev, UsesOnlyTheTriangleTheFlagNames) {
  const int n = 5, lda = 6;
  for (const char* uplo : {"Upper", "L"}) {
    const bool upper = uplo[0] == 'U';
    std::vector<double> a(lda * n, 0.0);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        const bool in_triangle = upper ? i <= j : i >= j;
        // The other triangle holds garbage that must not be read.
        at(a, lda, i, j) = in_triangle ? (i == j ? 2.0 : (std::abs(i - j) == 1 ? -1.0 : 0.0)) : 99.0;
      }
    }
    std::vector<double> w(n), work(3 * n);
    int info = -1;
    SSYEV("Vectors", uplo, n, a.data(), lda, w.data(), work.data(), 3 * n, info);
    ASSERT_EQ(info, 0);
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(w[k - 1], laplacian_eigenvalue(k, n), 1e-14) << uplo;
      // Eigenvector k is proportional to sin(i k pi / (n+1)).
      double dotp = 0.0, nrm = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double s = std::sin(i * k * std::numbers::pi / (n + 1));
        dotp += s * at(a, lda, i, k);
        nrm += s * s;
      }
      EXPECT_NEAR(std::fabs(dotp), std::sqrt(nrm), 1e-13);
    }
  }
}

TEST(CraylibSteqr, TridiagonalEigenvaluesAndVectors) {
  const int n = 6;
  std::vector<double> d(n, 2.0), e(n - 1, -1.0), z(n * n), work(2 * n);
  int info = -1;
  SSTEQR("Identity", n, d.data(), e.data(), z.data(), n, work.data(), info);
  ASSERT_EQ(info, 0);
  for (int k = 1; k <= n; ++k) {
    EXPECT_NEAR(d[k - 1], laplacian_eigenvalue(k, n), 1e-14);
    // T z_k = d_k z_k.
    for (int i = 1; i <= n; ++i) {
      double tz = 2.0 * at(z, n, i, k);
      if (i > 1) tz -= at(z, n, i - 1, k);
      if (i < n) tz -= at(z, n, i + 1, k);
      EXPECT_NEAR(tz, d[k - 1] * at(z, n, i, k), 1e-13);
    }
  }
}

TEST(CraylibZeroSize, PassesStraightThrough) {
  double dummy[1] = {7.0};
  double w[1] = {7.0};
  double work[1];
  int info = -1;
  SSYEV("V", "U", 0, dummy, 1, w, work, 1, info);
  EXPECT_EQ(info, 0);
  SGEMM("N", "N", 0, 0, 0, 1.0, dummy, 1, dummy, 1, 0.0, dummy, 1);
  SGEMV("N", 0, 0, 1.0, dummy, 1, dummy, 1, 0.0, dummy, 1);
  SAXPY(0, 1.0, dummy, 1, w, 1);
  SSCAL(0, 0.0, dummy, 1);
  EXPECT_EQ(SDOT(0, dummy, 1, dummy, 1), 0.0);
  EXPECT_EQ(SNRM2(0, dummy, 1), 0.0);
  EXPECT_EQ(ISAMAX(0, dummy, 1), 0);
  int ipiv[1];
  SGESV(0, 1, dummy, 1, ipiv, w, 1, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(dummy[0], 7.0);
  EXPECT_EQ(w[0], 7.0);
}

// ---------------------------------------------------------------------------
// The argument-error handler, run in a child process: its output file and
// its console (standard output) go to files that the parent reads back.

class CraylibArgumentError : public ::testing::Test {
 protected:
  // In the child: the output file on unit 6, standard output to a file.
  void redirect() {
    dir_.connect_output();
    std::fflush(stdout);
    const int fd = ::open(console_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  JobDir dir_;
  const std::string out_path_ = (dir_ / "out").string(), console_path_ = (dir_ / "console").string();
};

using ::testing::ExitedWithCode;

// The libraries bind xerbla_ through the global scope: the executable must
// export ours, ahead of the libraries' own.
TEST(CraylibXerblaBinding, ExecutableExportsXerbla) {
  void* sym = dlsym(RTLD_DEFAULT, "xerbla_");
  EXPECT_EQ(sym, reinterpret_cast<void*>(&xerbla_));
}

TEST_F(CraylibArgumentError, IllegalWorkLengthInsideDsyevEndsTheRun) {
  auto body = [this] {
    redirect();
    double a[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    double w[3], work[2];
    int info = 0;
    // The minimum work length of DSYEV for n = 3 is 8.
    SSYEV("V", "U", 3, a, 3, w, work, 2, info);
    std::fprintf(stderr, "returned\n");
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  EXPECT_EQ(read_file(console_path_), " ** On entry to DSYEV  parameter number  8 had an illegal value\n");
  const std::string out = read_file(out_path_);
  EXPECT_NE(out.find(" ERROR: fatal error -- debug information follows"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot recover from this error and will now abort."), std::string::npos) << out;
  EXPECT_NE(out.find("Reason for exit: "), std::string::npos) << out;
  // The console line is not on the output file.
  EXPECT_EQ(out.find("On entry to"), std::string::npos) << out;
}

TEST_F(CraylibArgumentError, IllegalDimensionInsideDgemm) {
  auto body = [this] {
    redirect();
    double a[4] = {}, b[4] = {}, c[4] = {};
    // lda = 1 below m = 2: DGEMM's argument 8.
    SGEMM("N", "N", 2, 2, 2, 1.0, a, 1, b, 2, 0.0, c, 2);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  EXPECT_EQ(read_file(console_path_), " ** On entry to DGEMM  parameter number  8 had an illegal value\n");
}

TEST_F(CraylibArgumentError, XerblaFieldsTruncateAndOverflow) {
  struct Case {
    const char* name;
    int info;
    const char* line;
  };
  const Case cases[] = {
      {"ABCDEFGH", 123, " ** On entry to ABCDEF parameter number ** had an illegal value\n"},
      {"XY", 3, " ** On entry to XY     parameter number  3 had an illegal value\n"},
      {"SRNAME", 99, " ** On entry to SRNAME parameter number 99 had an illegal value\n"},
  };
  for (const Case& c : cases) {
    auto body = [this, &c] {
      redirect();
      XERBLA(c.name, c.info);
    };
    EXPECT_EXIT(body(), ExitedWithCode(1), "");
    EXPECT_EQ(read_file(console_path_), c.line);
    EXPECT_NE(read_file(out_path_).find("cannot recover from this error"), std::string::npos);
  }
}

TEST_F(CraylibArgumentError, FortranEntryTakesTheHiddenLength) {
  auto body = [this] {
    redirect();
    const int info = 4;
    xerbla_("DPPTRFxyz", &info, 6);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  EXPECT_EQ(read_file(console_path_), " ** On entry to DPPTRF parameter number  4 had an illegal value\n");
}

// ---------------------------------------------------------------------------
// Loading on first use. These run in a new process each (the threadsafe
// death-test style executes the test program again), so that no earlier test
// has loaded a library yet.

bool library_loaded(const char* soname) {
  void* h = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// True when a loaded object's file name contains `part`.
bool object_loaded(const char* part) {
  auto visit = [](dl_phdr_info* info, std::size_t, void* data) -> int {
    return info->dlpi_name && std::strstr(info->dlpi_name, static_cast<const char*>(data)) ? 1 : 0;
  };
  return dl_iterate_phdr(visit, const_cast<char*>(part)) != 0;
}

[[noreturn]] void fail_child(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::_Exit(2);
}

// Nothing is mapped before the first call; a BLAS entry maps BLAS only, a
// LAPACK entry LAPACK; later calls load nothing more.
void check_lazy_loading() {
  const bool one_library = std::strcmp(craylib::kBlasSoname, craylib::kLapackSoname) == 0;
  if (library_loaded(craylib::kBlasSoname)) fail_child("BLAS mapped before the first call");
  if (library_loaded(craylib::kLapackSoname)) fail_child("LAPACK mapped before the first call");
  if (object_loaded("libgfortran")) fail_child("the Fortran runtime mapped before the first call");
  const double x[3] = {1, 2, 3};
  if (SDOT(3, x, 1, x, 1) != 14.0) fail_child("SDOT gave a wrong value");
  if (!library_loaded(craylib::kBlasSoname)) fail_child("BLAS not mapped after SDOT");
  if (!one_library && library_loaded(craylib::kLapackSoname)) fail_child("LAPACK mapped by a BLAS entry");
  double a[4] = {2, 1, 1, 2}, w[2], work[8];
  int info = -1;
  SSYEV("N", "U", 2, a, 2, w, work, 8, info);
  if (info != 0 || std::fabs(w[0] - 1.0) > 1e-14 || std::fabs(w[1] - 3.0) > 1e-14) fail_child("SSYEV gave a wrong result");
  if (!library_loaded(craylib::kLapackSoname)) fail_child("LAPACK not mapped after SSYEV");
  std::_Exit(0);
}

TEST(CraylibLazyLoad, NothingMappedBeforeTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_lazy_loading(), ExitedWithCode(0), "");
}

// The first LAPACK call of the process is the illegal one: the library,
// loaded just then, still reports through our XERBLA.
void first_lapack_call_illegal() {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the console line into the checked stream
  double a[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
  double w[3], work[2];
  int info = 0;
  SSYEV("V", "U", 3, a, 3, w, work, 2, info);
  std::fprintf(stderr, "returned\n");
  std::_Exit(3);
}

TEST(CraylibLazyLoad, ArgumentErrorOfTheFirstLapackCallReachesXerbla) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_lapack_call_illegal(), ExitedWithCode(1),
              regex_literal(" ** On entry to DSYEV  parameter number  8 had an illegal value"));
}

// A library that cannot be loaded, and a routine missing from a loaded one,
// end the run through the fatal path with a line that names the library and
// gives the loader's reason.
TEST_F(CraylibArgumentError, LibraryThatCannotBeLoadedEndsTheRun) {
  static constexpr const char* kMissing = "libvyr-no-such-library.so.7";
  auto body = [this] {
    redirect();
    craylib::open_library(kMissing);
    std::fprintf(stderr, "returned\n");
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string out = read_file(out_path_);
  EXPECT_NE(out.find(" ERROR: fatal error -- debug information follows"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("\n Cannot load the linear-algebra library ") + kMissing + ": " + kMissing +
                     ": cannot open shared object file"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("cannot recover from this error and will now abort."), std::string::npos) << out;
}

TEST_F(CraylibArgumentError, RoutineMissingFromTheLibraryEndsTheRun) {
  auto body = [this] {
    redirect();
    void* h = craylib::open_library(craylib::kBlasSoname);
    craylib::library_symbol(h, craylib::kBlasSoname, "dnosuchroutine_");
    std::fprintf(stderr, "returned\n");
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  const std::string out = read_file(out_path_);
  EXPECT_NE(out.find(std::string("\n Cannot find dnosuchroutine_ in the linear-algebra library ") +
                     craylib::kBlasSoname + ": "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("undefined symbol: dnosuchroutine_"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot recover from this error and will now abort."), std::string::npos) << out;
}

}  // namespace
