// The Levenberg-Marquardt fit: Gauss-Jordan inversion against closed forms
// (the integer inverse of the Hilbert matrix), the steps of the fit of an
// exponential decay against hand-built damped normal equations, the damping
// schedule, fixed parameters and the covariance of a linear model against
// (X^T W X)^-1, and the fatal paths.
#include "main/geometry/lstsq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// Multiplies up one factor at a time, so each partial result is itself a binomial coefficient:
// binom(6, 2) goes 1, 5, 5 * 6 / 2 = 15. The final rounding removes division error, and k outside
// 0..n gives 0.
double binom(int n, int k) {
  if (k < 0 || k > n) return 0.0;
  double r = 1.0;
  for (int i = 1; i <= k; ++i) r = r * double(n - k + i) / double(i);
  return std::round(r);
}

// Element (i, j) of the inverse of the n x n Hilbert matrix.
double hilbert_inverse(int n, int i, int j) {
  // The sign alternates like a chessboard. For n = 6, element (5, 5) is +9 * binom(10, 1) *
  // binom(10, 1) * binom(8, 4)^2 = 9 * 10 * 10 * 4900 = 4410000.
  const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
  const double c = binom(i + j - 2, i - 1);
  return sign * double(i + j - 1) * binom(n + i - 1, n - j) * binom(n + j - 1, n - i) * c * c;
}

// Column-major 1-based access into a matrix with leading dimension ld.
double& at(std::vector<double>& m, int ld, int i, int j) {
  // With ld = 8, element (2, 3) is at offset 1 + 2 * 8 = 17. The stride is the leading dimension,
  // not the number of rows in use.
  return m[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}

class Lstsq : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // The options block outlives a single test, and the trace tests change ip(70), so each test
    // begins with a fresh one.
    kwopts = kwopts_blk{};
  }
};

// ---------------------------------------------------------------------------
// GAUSSJ

TEST_F(Lstsq, GaussjInvertsHilbertAndSolvesRightHandSides) {
  // Both leading dimensions exceed what is solved (n < np, two right-hand sides < mp), so the -9
  // filler and the third column of b reveal a wrong stride or a write out of range.
  const int n = 6, np = 8, mp = 3;
  std::vector<double> a(np * np, -9.0), b(np * mp, -9.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) at(a, np, i, j) = 1.0 / double(i + j - 1);
  // Two right-hand sides H x for known x; a third column that is not solved.
  const double x1[n] = {1, -2, 3, -4, 5, -6};
  const double x2[n] = {0.5, 0, 0, 0, 0, 2};
  // The right-hand sides have to be formed before the call, because GAUSSJ replaces a with its
  // inverse and b with the solutions.
  for (int i = 1; i <= n; ++i) {
    at(b, np, i, 1) = 0.0;
    at(b, np, i, 2) = 0.0;
    for (int j = 1; j <= n; ++j) {
      at(b, np, i, 1) += at(a, np, i, j) * x1[j - 1];
      at(b, np, i, 2) += at(a, np, i, j) * x2[j - 1];
    }
    at(b, np, i, 3) = 100.0 + i;
  }
  GAUSSJ(a.data(), n, np, b.data(), 2, mp);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double exact = hilbert_inverse(n, i, j);
      // The tolerance is relative because the entries run from 36 to over four million, and the
      // Hilbert matrix is so ill-conditioned that many digits are lost in the inversion.
      EXPECT_NEAR(at(a, np, i, j), exact, 1e-7 * std::fabs(exact)) << i << "," << j;
    }
  // Entries of the published table of the inverse.
  EXPECT_EQ(hilbert_inverse(n, 1, 1), 36.0);
  EXPECT_EQ(hilbert_inverse(n, 5, 5), 4410000.0);
  EXPECT_EQ(hilbert_inverse(n, 6, 6), 698544.0);
  // An off-diagonal entry with odd i + j also checks the sign: -(10 * binom(11, 1) * binom(10, 0)
  // * binom(9, 5)^2) = -(10 * 11 * 1 * 15876).
  EXPECT_EQ(hilbert_inverse(n, 6, 5), -1746360.0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(at(b, np, i, 1), x1[i - 1], 1e-6) << i;
    EXPECT_NEAR(at(b, np, i, 2), x2[i - 1], 1e-6) << i;
    EXPECT_EQ(at(b, np, i, 3), 100.0 + i);
  }
  // Rows and columns beyond n are not touched.
  for (int j = 1; j <= np; ++j) {
    EXPECT_EQ(at(a, np, 7, j), -9.0);
    EXPECT_EQ(at(a, np, j, 8), -9.0);
  }
  EXPECT_EQ(at(b, np, 7, 1), -9.0);
}

TEST_F(Lstsq, GaussjPivotsAcrossRowsAndColumns) {
  // A zero diagonal forces row and column interchanges; the inverse of a
  // scaled permutation is exact.
  const int n = 3;
  std::vector<double> a = {0, 0, 4, 2, 0, 0, 0, 0.5, 0};  // a(3,1)=4, a(1,2)=2, a(2,3)=0.5
  // Row by row the product is 2 * 2 = 4, 0.5 * 2 = 1 and 4 * 2 = 8. All values are powers of two
  // or small multiples, so exact comparison is justified.
  std::vector<double> b = {4, 1, 8};  // the matrix times (2, 2, 2)
  GAUSSJ(a.data(), n, n, b.data(), 1, 1);
  // Also column-major: inv(2,1) = 1/2, inv(3,2) = 1/0.5 and inv(1,3) = 1/4. The transposed
  // positions show that the interchanges were undone in the result.
  const std::vector<double> inv = {0, 0.5, 0, 0, 0, 2, 0.25, 0, 0};
  EXPECT_EQ(a, inv);
  EXPECT_EQ(b, (std::vector<double>{2, 2, 2}));
}

TEST_F(Lstsq, GaussjWithNoEquationsDoesNothing) {
  double a = 3.0, b = 5.0;
  GAUSSJ(&a, 0, 1, &b, 1, 1);
  EXPECT_EQ(a, 3.0);
  EXPECT_EQ(b, 5.0);
}

struct GaussjFailure {
  // Becomes the suffix of the test name through the generator lambda, so it must be unique and
  // consist of letters and digits.
  const char* name;
  int n, np;
  std::vector<double> a;
  Lines message;
};

class GaussjFatal : public Lstsq, public testing::WithParamInterface<GaussjFailure> {};

TEST_P(GaussjFatal, EndsTheRun) {
  const GaussjFailure& c = GetParam();
  // The parameter is const and shared, while GAUSSJ works in place, so it gets a copy.
  std::vector<double> a = c.a;
  std::vector<double> b(std::size_t(c.np), 1.0);  // rows of the one right-hand side
  EXPECT_EQ(dir_.fatal_message([&] { GAUSSJ(a.data(), c.n, c.np, b.data(), 1, 1); }), c.message);
}

// Every ordered comparison with NaN is false, so a matrix of NaNs offers no element that a search
// for the largest one could pick as pivot.
const double kNan = std::nan("");

// In the size messages n and the limit are printed four wide with no gap, so 1201 and 1200 run
// together. A breach of np reports the same 1200. TooMany supplies one element only, which relies
// on the size being refused before the matrix is read. ZeroRowAfterPivots passes two good pivots
// before nothing is left for the third.
INSTANTIATE_TEST_SUITE_P(
    Cases, GaussjFatal,
    testing::Values(
        GaussjFailure{"TooMany", 1201, 1201, {1.0}, {" problem too big for gaussj", " n > nmax :12011200"}},
        GaussjFailure{"AboveLeadingDimension", 3, 2, {1, 0, 0, 1}, {" problem too big for gaussj", " n > nmax :   31200"}},
        GaussjFailure{"RankOne", 2, 2, {1, 2, 2, 4}, {" singular matrix passed to gaussj"}},
        GaussjFailure{"ZeroRowAfterPivots", 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}, {" singular matrix passed to gaussj"}},
        GaussjFailure{"NoComparableElement", 2, 2, {kNan, kNan, kNan, kNan}, {" singular matrix passed to gaussj"}}),
    [](const testing::TestParamInfo<GaussjFailure>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// MRQMIN on y = A exp(-k x)

void decay(const double* x, const double* a, int i, double& ymod, double* dyda, int /*ma*/) {
  // The observation number i is 1-based while the arrays are 0-based. dyda receives the
  // derivatives by A and by k, in the order of the parameters in a.
  const double e = std::exp(-a[1] * x[i - 1]);
  ymod = a[0] * e;
  dyda[0] = e;
  dyda[1] = -a[0] * x[i - 1] * e;
}

// Model value offset switched on by a test to make a trial point worse.
double g_offset = 0.0;
void decay_offset(const double* x, const double* a, int i, double& ymod, double* dyda, int ma) {
  decay(x, a, i, ymod, dyda, ma);
  // Added after the derivatives are set: the offset shifts the residuals and chi-square but leaves
  // dyda as decay computed it.
  ymod += g_offset;
}

// Noise-free samples of A = 2, k = 0.7 at x = 0 to 4.4, so the best chi-square is zero up to
// rounding. The errors grow from 0.1 to 0.32, which makes a fit that ignores the weights take
// different steps.
struct DecayData {
  std::vector<double> x, y, sig;
  DecayData() {
    for (int i = 0; i < 12; ++i) {
      x.push_back(0.4 * i);
      y.push_back(2.0 * std::exp(-0.7 * x.back()));
      sig.push_back(0.1 + 0.02 * i);
    }
  }
  int n() const { return int(x.size()); }
};

// The damped Gauss-Newton step from a, solved by Cramer's rule, and the
// chi-square at a.
void hand_step(const DecayData& d, const double a[2], double lambda, double step[2], double& chisq) {
  // al collects the weighted products of the derivatives and be the weighted derivatives times the
  // residuals; step then solves al * step = be.
  double al[2][2] = {{0, 0}, {0, 0}}, be[2] = {0, 0};
  chisq = 0.0;
  for (int i = 0; i < d.n(); ++i) {
    const double e = std::exp(-a[1] * d.x[i]);
    const double g[2] = {e, -a[0] * d.x[i] * e};
    const double w = 1.0 / (d.sig[i] * d.sig[i]);
    const double r = d.y[i] - a[0] * e;
    for (int j = 0; j < 2; ++j) {
      be[j] += w * g[j] * r;
      for (int k = 0; k < 2; ++k) al[j][k] += w * g[j] * g[k];
    }
    chisq += w * r * r;
  }
  // Damping scales only the diagonal, and only after the sums are complete. With lambda = 0 the
  // plain Gauss-Newton step remains, while chisq does not depend on lambda at all.
  al[0][0] *= 1.0 + lambda;
  al[1][1] *= 1.0 + lambda;
  const double det = al[0][0] * al[1][1] - al[0][1] * al[1][0];
  step[0] = (be[0] * al[1][1] - al[0][1] * be[1]) / det;
  step[1] = (al[0][0] * be[1] - al[1][0] * be[0]) / det;
}

// Holds everything MRQMIN carries from one call to the next, so one object must serve a whole fit.
// The negative alamda makes the first call initialise; an initialiser such as {{1.0, 0.3}} sets a
// and leaves the other defaults in place.
struct Fit2 {
  double a[2];
  std::int32_t lista[2] = {1, 2};
  std::vector<double> covar = std::vector<double>(4, 0.0), alpha = std::vector<double>(4, 0.0);
  double beta[2] = {0, 0};
  double chisq = 0.0, alamda = -1.0;
  void step(const DecayData& d, LsqModel f = decay) {
    MRQMIN(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, 2, lista, 2, covar.data(), alpha.data(), beta,
           2, chisq, f, alamda);
  }
};

TEST_F(Lstsq, DecayFitRecoversTheParameters) {
  const DecayData d;
  Fit2 f{{1.0, 0.3}};
  double last = 1e300;
  // Close to the minimum rounding can make steps fail, each raising alamda tenfold, so the loop
  // also ends on large damping and not just on a tiny chi-square.
  for (int it = 0; it < 200 && f.alamda < 1e10; ++it) {
    f.step(d);
    EXPECT_LE(f.chisq, last);  // chisq never rises between calls
    last = f.chisq;
    if (f.chisq < 1e-24) break;
  }
  EXPECT_NEAR(f.a[0], 2.0, 1e-9);
  EXPECT_NEAR(f.a[1], 0.7, 1e-9);
}

TEST_F(Lstsq, FirstStepsAreDampedByOneHundredthThenTenfoldLess) {
  const DecayData d;
  Fit2 f{{1.9, 0.68}};
  double expect[2] = {1.9, 0.68};
  // The float constant widened to double differs from the decimal 0.01, and the exact comparison
  // of alamda below depends on using the same value.
  double lambda = double(0.01f);
  for (int call = 1; call <= 2; ++call) {
    double step[2], chisq_before;
    hand_step(d, expect, lambda, step, chisq_before);
    const double before = f.chisq;
    f.step(d);
    expect[0] += step[0];
    expect[1] += step[1];
    // Lowered only after the hand step has used it: call 1 is damped by 0.01 and call 2 by 0.001.
    lambda *= double(0.1f);
    EXPECT_NEAR(f.a[0], expect[0], 1e-12) << call;
    EXPECT_NEAR(f.a[1], expect[1], 1e-12) << call;
    EXPECT_EQ(f.alamda, lambda) << call;
    // Before the first call f.chisq is just the initial 0.0 of Fit2, so a drop can be checked only
    // from the second call on.
    if (call == 2) {
      EXPECT_LT(f.chisq, before);
    }
  }
  EXPECT_EQ(f.alamda, double(0.01f) * double(0.1f) * double(0.1f));
  EXPECT_NE(f.alamda, 1e-4);  // single-precision factors, not decimal ones
}

TEST_F(Lstsq, StepThatRaisesChisqKeepsTheBestPoint) {
  const DecayData d;
  Fit2 f{{1.5, 0.5}};
  g_offset = 0.0;
  f.step(d, decay_offset);
  const double chisq1 = f.chisq, lambda1 = f.alamda;
  const double a1[2] = {f.a[0], f.a[1]};
  const std::vector<double> alpha1 = f.alpha;
  const double beta1[2] = {f.beta[0], f.beta[1]};
  ASSERT_EQ(lambda1, double(0.01f) * double(0.1f));  // the first step succeeded

  // The residuals become about -5; the first point, with weight 1 / 0.1^2 = 100, alone adds
  // roughly 2500 to chi-square.
  g_offset = 5.0;  // every trial point now fits far worse
  f.step(d, decay_offset);
  // A failed step multiplies by an exact 10, a successful one by the float 0.1f, so one of each
  // does not quite restore alamda.
  EXPECT_EQ(f.alamda, lambda1 * 10.0);
  EXPECT_EQ(f.chisq, chisq1);
  EXPECT_EQ(f.a[0], a1[0]);
  EXPECT_EQ(f.a[1], a1[1]);
  // alpha and beta must still belong to the kept point, since the next step is solved from them.
  // Had the trial's sums replaced them, the hand-computed step below would not match.
  EXPECT_EQ(f.alpha, alpha1);
  EXPECT_EQ(f.beta[0], beta1[0]);
  EXPECT_EQ(f.beta[1], beta1[1]);

  // The next step starts from the kept point with the larger damping.
  g_offset = 0.0;
  double step[2], c;
  hand_step(d, a1, f.alamda, step, c);
  EXPECT_DOUBLE_EQ(c, chisq1);
  f.step(d, decay_offset);
  EXPECT_NEAR(f.a[0], a1[0] + step[0], 1e-12);
  EXPECT_NEAR(f.a[1], a1[1] + step[1], 1e-12);
  EXPECT_EQ(f.alamda, lambda1 * 10.0 * double(0.1f));
}

TEST_F(Lstsq, NoFittedParametersOnlyEvaluatesChisq) {
  const DecayData d;
  double a[2] = {1.0, 0.3};
  std::int32_t lista[2] = {0, 0};
  std::vector<double> covar(9, -1.0), alpha(9, -1.0);
  double beta[1] = {-1.0};
  double chisq = -1.0, alamda = -1.0;
  // With mfit = 0 the trial point equals the start, so chi-square cannot fall and the step counts
  // as failed: alamda ends at ten times its starting 0.01f. The zeros in lista are still completed
  // to 1, 2.
  MRQMIN(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, 2, lista, 0, covar.data(), alpha.data(), beta, 3,
         chisq, decay, alamda);
  double step[2], expect;
  hand_step(d, a, 0.0, step, expect);
  EXPECT_DOUBLE_EQ(chisq, expect);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(a[1], 0.3);
  EXPECT_EQ(lista[0], 1);
  EXPECT_EQ(lista[1], 2);
  EXPECT_EQ(alamda, double(0.01f) * 10.0);
  EXPECT_EQ(beta[0], -1.0);

  // Zero damping asks for the final covariance. With nothing fitted, the 2 x 2 corner becomes zero
  // and the filler at (3, 3) stays.
  alamda = 0.0;
  MRQMIN(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, 2, lista, 0, covar.data(), alpha.data(), beta, 3,
         chisq, decay, alamda);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(at(covar, 3, i, j), 0.0);
  EXPECT_EQ(at(covar, 3, 3, 3), -1.0);
}

// ---------------------------------------------------------------------------
// A fixed parameter and the covariance of a linear model

void quadratic(const double* x, const double* a, int i, double& ymod, double* dyda, int /*ma*/) {
  // The model is linear in its parameters, so the derivatives do not depend on a and the
  // covariance has a closed form.
  const double t = x[i - 1];
  ymod = a[0] + a[1] * t + a[2] * t * t;
  dyda[0] = 1.0;
  dyda[1] = t;
  dyda[2] = t * t;
}

TEST_F(Lstsq, FixedParameterAndCovarianceInParameterOrder) {
  std::vector<double> x, y, sig;
  for (int i = 0; i < 7; ++i) {
    x.push_back(-1.0 + 0.5 * i);
    y.push_back(1.5 + 0.25 * x.back() - 0.3 * x.back() * x.back());
    sig.push_back(0.2 * (1 + i % 3));
  }
  const int ma = 3, nca = 5;
  // a(2) already holds the 0.25 used to build y, so with it fixed the other two can still reach
  // 1.5 and -0.3 exactly.
  double a[ma] = {0.0, 0.25, 1.0};
  std::int32_t lista[ma] = {3, 1, 0};  // a(2) fixed, fitted in the order 3, 1
  std::vector<double> covar(nca * nca, -7.0), alpha(nca * nca, -7.0);
  double beta[2];
  double chisq = 0.0, alamda = -1.0;
  for (int it = 0; it < 60 && chisq >= 0.0; ++it) {
    MRQMIN(x.data(), y.data(), sig.data(), int(x.size()), a, ma, lista, 2, covar.data(), alpha.data(), beta,
           nca, chisq, quadratic, alamda);
    EXPECT_EQ(a[1], 0.25);
    // After convergence further steps stop improving chi-square and alamda climbs by tens, which
    // serves as the stopping test.
    if (alamda > 1e6) break;
  }
  // The free slot of lista was filled with the one parameter not named in it.
  EXPECT_EQ(lista[2], 2);
  EXPECT_NEAR(a[0], 1.5, 1e-12);
  EXPECT_NEAR(a[2], -0.3, 1e-12);

  alamda = 0.0;
  const double a0 = a[0], a2 = a[2], c0 = chisq;
  MRQMIN(x.data(), y.data(), sig.data(), int(x.size()), a, ma, lista, 2, covar.data(), alpha.data(), beta,
         nca, chisq, quadratic, alamda);
  EXPECT_EQ(a[0], a0);
  EXPECT_EQ(a[2], a2);
  EXPECT_EQ(chisq, c0);

  // (X^T W X)^-1 over the fitted columns 1 and x^2.
  double s00 = 0, s02 = 0, s22 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 1.0 / (sig[i] * sig[i]), q = x[i] * x[i];
    s00 += w;
    s02 += w * q;
    s22 += w * q * q;
  }
  const double det = s00 * s22 - s02 * s02;
  // covar is indexed by parameter number, not by place in lista: a(1) was fitted second, yet its
  // variance is at (1, 1). The fixed a(2) gets a zero row and column.
  EXPECT_NEAR(at(covar, nca, 1, 1), s22 / det, 1e-12);
  EXPECT_NEAR(at(covar, nca, 3, 3), s00 / det, 1e-12);
  EXPECT_NEAR(at(covar, nca, 1, 3), -s02 / det, 1e-12);
  EXPECT_EQ(at(covar, nca, 1, 3), at(covar, nca, 3, 1));
  for (int k = 1; k <= ma; ++k) {
    EXPECT_EQ(at(covar, nca, 2, k), 0.0) << k;
    EXPECT_EQ(at(covar, nca, k, 2), 0.0) << k;
  }
  // Outside the ma x ma corner nothing is written.
  for (int k = 1; k <= nca; ++k) {
    EXPECT_EQ(at(covar, nca, 4, k), -7.0);
    EXPECT_EQ(at(covar, nca, k, 5), -7.0);
  }
}

TEST_F(Lstsq, CovsrtSpreadsTheFittedBlock) {
  // Fitted order 4, 2 of four parameters: block [[a, b], [b, c]].
  const int nca = 4;
  // The 9s stand for stale contents that COVSRT must clear. Fitted place 1 moves to parameter 4
  // and place 2 to parameter 2, so 1 lands at (4, 4), 3 at (2, 2) and the shared 2 at (2, 4) and
  // (4, 2).
  std::vector<double> c(16, 9.0);
  at(c, nca, 1, 1) = 1.0;
  at(c, nca, 1, 2) = 2.0;
  at(c, nca, 2, 1) = 2.0;
  at(c, nca, 2, 2) = 3.0;
  const std::int32_t lista[4] = {4, 2, 1, 3};
  COVSRT(c.data(), nca, 4, lista, 2);
  const std::vector<double> expect = {0, 0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1};
  EXPECT_EQ(c, expect);
}

// ---------------------------------------------------------------------------
// The fatal paths of the fit

void flat_second(const double* x, const double* a, int i, double& ymod, double* dyda, int /*ma*/) {
  ymod = a[0] * x[i - 1];
  dyda[0] = x[i - 1];
  dyda[1] = 0.0;  // a(2) has no effect: singular normal equations
}

struct ListaCase {
  const char* name;
  std::vector<std::int32_t> lista;
  int mfit;
  Lines message;
};

class ListaFatal : public Lstsq, public testing::WithParamInterface<ListaCase> {};

TEST_P(ListaFatal, EndsTheRun) {
  const ListaCase& c = GetParam();
  // The number of parameters is the length of lista, so MoreFittedThanParameters has ma = 2 with
  // mfit = 3.
  const int ma = int(c.lista.size());
  std::vector<std::int32_t> lista = c.lista;
  std::vector<double> a(std::size_t(ma), 1.0);
  const std::size_t nn = std::size_t(ma) * std::size_t(ma);
  std::vector<double> covar(nn), alpha(nn), beta(c.lista.size());
  const double x[2] = {1, 2}, y[2] = {1, 2}, s[2] = {1, 1};
  double chisq = 0.0, alamda = -1.0;
  EXPECT_EQ(dir_.fatal_message([&] {
              MRQMIN(x, y, s, 2, a.data(), ma, lista.data(), c.mfit, covar.data(), alpha.data(), beta.data(),
                     ma, chisq, flat_second, alamda);
            }),
            c.message);
}

// The message shows lista after missing parameters were put into the free slots: {2, 2, 0} prints
// as 2 2 1, with no slot left for 3. In FifteenToALine the 14 free slots take 1 to 15 without 5,
// and the sixteenth entry wraps to a second line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListaFatal,
    testing::Values(
        ListaCase{"Twice", {2, 2, 0}, 2, {" mrqmin found improper permutation in lista", "   2   2   1"}},
        ListaCase{"OutOfRange", {1, 4, 0}, 2, {" mrqmin found improper permutation in lista", "   1   4   2"}},
        ListaCase{"FifteenToALine",
                  {5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  2,
                  {" mrqmin found improper permutation in lista",
                   "   5   5   1   2   3   4   6   7   8   9  10  11  12  13  14", "  15"}},
        ListaCase{"MoreFittedThanParameters", {1, 2}, 3, {" mrqmin found improper permutation in lista", "   1   2"}}),
    [](const testing::TestParamInfo<ListaCase>& i) { return std::string(i.param.name); });

// lista is valid here, so the run gets as far as the solver. The second diagonal element is zero,
// and damping multiplies it by 1 + alamda, which leaves it zero; no damping can rescue the matrix.
TEST_F(Lstsq, SingularNormalEquationsEndTheRun) {
  double a[2] = {1.0, 1.0};
  std::int32_t lista[2] = {1, 2};
  std::vector<double> covar(4), alpha(4);
  double beta[2], chisq = 0.0, alamda = -1.0;
  const double x[3] = {1, 2, 3}, y[3] = {2, 4, 6}, s[3] = {1, 1, 1};
  EXPECT_EQ(dir_.fatal_message([&] {
              MRQMIN(x, y, s, 3, a, 2, lista, 2, covar.data(), alpha.data(), beta, 2, chisq, flat_second,
                     alamda);
            }),
            Lines{" singular matrix passed to gaussj"});
}

// ---------------------------------------------------------------------------
// The trace at ip(70) >= 5

void constant(const double* /*x*/, const double* a, int /*i*/, double& ymod, double* dyda, int /*ma*/) {
  ymod = a[0];
  dyda[0] = 1.0;
}

TEST_F(Lstsq, TraceOfOneStep) {
  // The lowest level that traces; the matching test below uses 4. The step goes to the console and
  // the evaluations go to the file out.
  kwopts.ip(70) = 5;
  double a[1] = {0.0};
  std::int32_t lista[1] = {1};
  double covar[1], alpha[1], beta[1], chisq = 0.0, alamda = -1.0;
  const double x[2] = {0, 0}, y[2] = {1, 3}, s[2] = {1, 1};
  testing::internal::CaptureStdout();
  MRQMIN(x, y, s, 2, a, 1, lista, 1, covar, alpha, beta, 1, chisq, constant, alamda);
  const std::string console = testing::internal::GetCapturedStdout();
  // alpha = 2, beta = 4, the damped step 4 / 2.02.
  EXPECT_EQ(console, "ALPHA*(1+alamda)\n      2.020000\nBETA\n      4.000000\nDA\n      1.980198\n");
  const Lines out = dir_.lines("out");
  auto count = [&](const std::string& prefix) {
    int n = 0;
    for (const std::string& l : out)
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  };
  // Two evaluations of eight lines each, which is why the first chi-square is at index 7.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], "  mrqcof");
  EXPECT_EQ(out[1], " parameters:   0.0000000000000000     ");
  EXPECT_EQ(out[7], "  chisq:    10.000000000000000     ");  // (1 - 0)^2 + (3 - 0)^2
  EXPECT_EQ(count("  mrqcof"), 2);  // the start point and the trial point
  EXPECT_EQ(count(" parameters:"), 2);
  EXPECT_EQ(count(" parameters (active):"), 2);
  // Two observations in each of the two evaluations.
  EXPECT_EQ(count(" **** ix:"), 4);
  EXPECT_EQ(count("  chisq: "), 2);
  EXPECT_NEAR(a[0], 4.0 / (2.0 * (1.0 + double(0.01f))), 1e-15);
}

TEST_F(Lstsq, NoTraceBelowLevelFive) {
  kwopts.ip(70) = 4;
  double a[1] = {0.0};
  std::int32_t lista[1] = {1};
  double covar[1], alpha[1], beta[1], chisq = 0.0, alamda = -1.0;
  const double x[2] = {0, 0}, y[2] = {1, 3}, s[2] = {1, 1};
  testing::internal::CaptureStdout();
  MRQMIN(x, y, s, 2, a, 1, lista, 1, covar, alpha, beta, 1, chisq, constant, alamda);
  // Both destinations must stay empty, since the trace is split between the console and the file.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(dir_.lines("out").empty());
}

}  // namespace
