// Group closure, classification of matrices, naming and the order check.
// Matrices come from Rodrigues' formula (independent of makeop); expected
// names and orders are group-theory facts; the console and output lines are
// written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;
using Lines = std::vector<std::string>;

// The angle of k steps about an n-fold axis, in radians: k = 2, n = 5 gives 4 pi / 5, or 144
// degrees.
double kTwoPiOf(int k, int n) { return 2 * kPi * k / n; }

// The results come back through theta (from the z axis) and phi (from x towards y); the return
// value is 0 in every case and callers ignore it. A vector along z has no azimuth, and atan2 of
// two zeros then gives phi = 0. The length of v does not matter, but it must not be zero.
double angle_of(const Vec3& v, double& theta, double& phi) {
  Vec3 u = unit(v);
  theta = std::acos(u[2]);
  phi = std::atan2(u[1], u[0]);
  return 0;
}

// Cosine between an axis (theta, phi) and a vector.
double cos_to(double theta, double phi, Vec3 v) {
  // Both vectors have unit length from here on, so their dot product is the cosine itself: 1 for
  // the same direction, -1 for the opposite one. The sign lets the Gop tests tell an axis from its
  // reverse.
  v = unit(v);
  Vec3 a = pg::ang2vec(theta, phi);
  return a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
}

// Library state for a single centre at the origin: every matrix is an
// operation, so lists of any operations can be built by hand.
class ClosureTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    quiet_search();
    const double xyz[3] = {0, 0, 0};
    const int type[1] = {1}, number[1] = {1};
    // A fatal failure in SetUp also keeps the test body from running, so no test builds a list on
    // centres that were never set.
    ASSERT_EQ(pg::set_centres(1, xyz, type, number), 1);
    pg::reset_search(true);
  }
  // The two output switches and the operation list are globals of pg. They are put back here so
  // that a test that turned on messages does not change the output the next test compares.
  void TearDown() override {
    pg::salc_chatty = pg::salc_verbose = 0;
    pg::release_all();
  }
  // Expects 1, an operation new to the list, so adding the same one twice is reported as a
  // failure. The ASSERT leaves this helper only; the calling test carries on.
  void add(char kind, int n, int k, Vec3 v) {
    double theta, phi;
    angle_of(v, theta, phi);
    ASSERT_EQ(pg::newlist(kind, n, k, theta, phi), 1) << kind << n << "^" << k;
  }
  Lines out() { return dir_.lines("out"); }
};

// ---------------------------------------------------------------------------
// ratio

TEST(Ratio, FindsTheFirstFractionWithinTolerance) {
  // Each x is to be written as n/k. The tolerance lies near 0.001: 2.0009 still counts as 2/1
  // while 2.0011 fits nothing. n goes up to 24, so 25.0 has no fraction, and 1.04 falls between 1
  // and 24/23 = 1.0435. The answer is in lowest terms: 12/5, not 24/10. No fit is reported as 0,
  // 0.
  struct Case {
    double x;
    int n, k;
  } cases[] = {
      {1.0, 1, 1},      {1.0009, 1, 1},  {2.0, 2, 1},     {2.0009, 2, 1},  {2.5, 5, 2},
      {1.5, 3, 2},      {3.0, 3, 1},     {4.0 / 3, 4, 3}, {1.2, 6, 5},     {24.0, 24, 1},
      {24.0 / 23, 24, 23}, {24.0 / 7, 24, 7}, {25.0, 0, 0}, {1.04, 0, 0},   {2.0011, 0, 0},
      {12.0 / 5, 12, 5},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that ratio itself writes the zeros of the cases without a fit.
    int n = -1, k = -1;
    pg::ratio(c.x, n, k);
    EXPECT_EQ(n, c.n) << c.x;
    EXPECT_EQ(k, c.k) << c.x;
  }
}

// ---------------------------------------------------------------------------
// eig3

TEST(Eig3, RotationHasEigenvaluesOneAndThePhasePair) {
  const Vec3 axes[] = {{0, 0, 1}, {1, 0, 0}, {1, 2, 3}, {-0.3, 0.8, -0.2}, {1, 1, 1}};
  const double angles[] = {kPi / 2, 2 * kPi / 3, 4 * kPi / 5, 2 * kPi / 7, 0.4, kPi * 0.93};
  for (const Vec3& v : axes)
    for (double a : angles) {
      double wr[3], wi[3], vec[3][3];
      pg::eig3(rodrigues(v, a), wr, wi, vec);
      // A rotation by a has the eigenvalues 1, exp(ia) and exp(-ia). The order in which eig3
      // returns them is not fixed by this test, so each wanted value is searched for among the
      // three.
      std::vector<std::complex<double>> got, want{{1, 0}, std::polar(1.0, a), std::polar(1.0, -a)};
      for (int m = 0; m < 3; ++m) got.emplace_back(wr[m], wi[m]);
      int one = -1;
      for (const auto& w : want) {
        // The chosen angles stay well away from 0 and pi, so the three eigenvalues are at least
        // about 0.4 apart and a match within 1e-9 cannot be ambiguous.
        int hit = -1;
        for (int m = 0; m < 3; ++m)
          if (std::abs(got[m] - w) < 1e-9) hit = m;
        ASSERT_GE(hit, 0) << "angle " << a << " eigenvalue " << w;
        // The exact comparison is sound because w comes from the literal {1, 0} in want, not from
        // eig3. It records which column of vec belongs to the axis.
        if (w == std::complex<double>(1, 0)) one = hit;
      }
      // The real part of the eigenvector of 1 lies along the axis.
      Vec3 e{vec[0][one], vec[1][one], vec[2][one]};
      // The vector is not assumed to be normalised, so its length is divided out below. The lower
      // bound rejects a vector so short that its direction would be rounding noise.
      double r = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      ASSERT_GT(r, 1e-3);
      Vec3 u = unit(v);
      // An eigenvector is fixed only up to its sign, hence the absolute value.
      EXPECT_NEAR(std::fabs((e[0] * u[0] + e[1] * u[1] + e[2] * u[2]) / r), 1.0, 1e-9);
    }
}

// A matrix that is neither symmetric nor a rotation, with three different real eigenvalues 1, 4
// and 6. They are sorted first because their order is not part of the check.
TEST(Eig3, TriangularMatrixGivesItsDiagonal) {
  const Mat3 m{1, 2, 3, 0, 4, 5, 0, 0, 6};
  double wr[3], wi[3], vec[3][3];
  pg::eig3(m, wr, wi, vec);
  std::vector<double> got{wr[0], wr[1], wr[2]};
  std::sort(got.begin(), got.end());
  EXPECT_NEAR(got[0], 1, 1e-9);
  EXPECT_NEAR(got[1], 4, 1e-9);
  EXPECT_NEAR(got[2], 6, 1e-9);
  for (double w : wi) EXPECT_NEAR(w, 0, 1e-9);
}

// The comparisons are exact on purpose: the identity must come through without any rounding, with
// the unit matrix as its eigenvectors.
TEST(Eig3, IdentityIsLeftAlone) {
  const Mat3 m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  double wr[3], wi[3], vec[3][3];
  pg::eig3(m, wr, wi, vec);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(wr[i], 1);
    EXPECT_EQ(wi[i], 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(vec[i][j], i == j ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------
// GOP

struct Classified {
  int rc, error;
  char kind;
  int order, power;
  double theta, phi;
};
// The braces zero the whole struct first, so an output that GOP does not write reads as 0 and not
// as garbage.
Classified classify(const Mat3& m) {
  Classified c{};
  c.rc = pg::GOP(m, c.kind, c.order, c.power, c.theta, c.phi, c.error);
  return c;
}

// Two fifths of a turn is 144 degrees about v and equally 216 degrees about -v, so C5^2 on one
// direction and C5^3 on the other are the same matrix. Either answer is accepted, provided that
// the power and the direction of the axis belong together.
TEST(Gop, RotationByTwoFifthsIsC5SquaredOrCubedByDirection) {
  const Vec3 axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 2, 3}, {-2, 1, 0.5}, {0.1, -0.9, 0.3}, {1, 1, 1}};
  for (const Vec3& v : axes) {
    Classified c = classify(rodrigues(v, kTwoPiOf(2, 5)));
    ASSERT_EQ(c.rc, 1);
    EXPECT_EQ(c.kind, 'C');
    EXPECT_EQ(c.order, 5);
    double cs = cos_to(c.theta, c.phi, v);
    if (c.power == 2)
      EXPECT_NEAR(cs, 1, 1e-9);
    else {
      EXPECT_EQ(c.power, 3);
      EXPECT_NEAR(cs, -1, 1e-9);
    }
  }
}

// S3^5 turns by 5 x 120 = 600 degrees, which is 240, and reflects an odd number of times; about -v
// the same matrix is a turn by 120 degrees with a reflection, S3^1. The power cannot be 2, since
// two reflections cancel and leave a proper rotation.
TEST(Gop, ImproperRotationByTwoThirdsIsS3FifthOrS3ByDirection) {
  const Vec3 axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 2, 3}, {-2, 1, 0.5}, {0.1, -0.9, 0.3}};
  for (const Vec3& v : axes) {
    Classified c = classify(rodrigues(v, kTwoPiOf(2, 3), true));
    ASSERT_EQ(c.rc, 1);
    EXPECT_EQ(c.kind, 'S');
    EXPECT_EQ(c.order, 3);
    double cs = cos_to(c.theta, c.phi, v);
    if (c.power == 5)
      EXPECT_NEAR(cs, 1, 1e-9);
    else {
      EXPECT_EQ(c.power, 1);
      EXPECT_NEAR(cs, -1, 1e-9);
    }
  }
}

TEST(Gop, IdentityInversionMirrorAndTwofoldAxis) {
  const Vec3 v{0.3, -0.5, 0.8};
  Classified e = classify(Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(e.rc, 1);
  EXPECT_EQ(e.kind, 'C');
  EXPECT_EQ(e.order, 1);
  EXPECT_EQ(e.power, 1);
  EXPECT_EQ(e.theta, 0);
  EXPECT_EQ(e.phi, 0);

  // The inversion is a half turn followed by a reflection, S2, about whatever axis one likes. With
  // no axis to find, the angles must be exactly 0, as for the identity.
  Classified i = classify(Mat3{-1, 0, 0, 0, -1, 0, 0, 0, -1});
  EXPECT_EQ(i.rc, 1);
  EXPECT_EQ(i.kind, 'S');
  EXPECT_EQ(i.order, 2);
  EXPECT_EQ(i.power, 1);
  EXPECT_EQ(i.theta, 0);
  EXPECT_EQ(i.phi, 0);

  // With a zero angle only the reflection is left, so this is the mirror plane with normal v,
  // written S1. The normal may point either way, hence the absolute value; the same goes for the
  // twofold axis below.
  Classified s = classify(rodrigues(v, 0, true));
  EXPECT_EQ(s.rc, 1);
  EXPECT_EQ(s.kind, 'S');
  EXPECT_EQ(s.order, 1);
  EXPECT_EQ(s.power, 1);
  EXPECT_NEAR(std::fabs(cos_to(s.theta, s.phi, v)), 1, 1e-9);

  Classified c2 = classify(rodrigues(v, kPi));
  EXPECT_EQ(c2.rc, 1);
  EXPECT_EQ(c2.kind, 'C');
  EXPECT_EQ(c2.order, 2);
  EXPECT_EQ(c2.power, 1);
  EXPECT_NEAR(std::fabs(cos_to(c2.theta, c2.phi, v)), 1, 1e-9);
}

// Every proper and improper rotation of order up to 24 is recognised: the
// classified operation rebuilds the matrix, has the reduced order, and an
// improper operation of odd order has an odd power.
TEST(Gop, EveryRotationUpToOrder24IsRecognised) {
  const Vec3 axes[] = {{0, 0, 1}, {0.2, 0.4, -0.9}, {1, -1, 0}, {0.7, 0.1, 0.2}};
  int checked = 0;
  for (const Vec3& v : axes)
    for (int n = 2; n <= 24; ++n)
      for (int k = 1; k < n; ++k) {
        // A fraction with a common factor belongs to a lower order: 2/6 of a turn is C3, which n =
        // 3 covers, and would not be classified as order 6.
        if (std::gcd(n, k) != 1) continue;
        for (bool improper : {false, true}) {
          if (improper && n == 2) continue;  // the inversion
          Mat3 m = rodrigues(v, 2 * kPi * k / n, improper);
          Classified c = classify(m);
          ASSERT_EQ(c.rc, 1) << n << "^" << k << (improper ? " S" : " C");
          EXPECT_EQ(c.kind, improper ? 'S' : 'C');
          EXPECT_EQ(c.order, n);
          // Only odd n needs this check: an even n has no common factor with k only if k is odd.
          // For n = 3 and k = 2 the matrix has to come out with an odd power, such as S3^5.
          if (improper && n % 2 == 1) {
            EXPECT_EQ(c.power % 2, 1);
          }
          Mat3 r;
          pg::makeop(c.kind, c.order, c.power, c.theta, c.phi, r);
          // The axis and the power may both be reversed against v and k, so the matrices are
          // compared and not the labels.
          EXPECT_LT(max_diff(r, m), 1e-9) << n << "^" << k;
          EXPECT_NEAR(std::fabs(cos_to(c.theta, c.phi, v)), 1, 1e-9);
          ++checked;
        }
      }
  // Guards against loops that skip their cases. There are 179 pairs without a common factor,
  // giving 2 x 179 - 1 = 357 matrices for each axis and 1428 in all.
  EXPECT_GT(checked, 1000);
}

TEST_F(ClosureTest, GopFailureExplainsItselfOnlyWhenVerbose) {
  // The eigenvalues are 2, 3 and 4. None is 1 or -1, so there is no axis to pick, which the zero
  // counts and the -1 indices in the message below show.
  const Mat3 m{2, 0, 0, 0, 3, 0, 0, 0, 4};
  Classified c = classify(m);
  EXPECT_EQ(c.rc, -1);
  EXPECT_EQ(c.error, 1);
  EXPECT_EQ(c.kind, '?');
  EXPECT_EQ(c.order, 0);
  EXPECT_EQ(c.power, 0);
  EXPECT_TRUE(out().empty());

  pg::salc_verbose = 1;
  c = classify(m);
  EXPECT_EQ(c.rc, -1);
  EXPECT_EQ(out(), (Lines{" GOP: Error 1 ", " matrix ", " 2.000000 0.000000 0.000000 ",
                          " 0.000000 3.000000 0.000000 ", " 0.000000 0.000000 4.000000 ",
                          " num1P 0  num1M 0  uniqueP -1  uniqueM -1 "}));
}

TEST(Gop, RotationOfOrderAbove24Fails) {
  // 25-fold: no fraction of ratio fits, so the rebuilt matrix cannot agree.
  Classified c = classify(rodrigues(Vec3{0, 0, 1}, 2 * kPi / 25));
  EXPECT_EQ(c.rc, -1);
  EXPECT_EQ(c.error, 2);
  // A matrix that is no operation at all although it has the eigenvalue 1:
  // a shear.
  Classified s = classify(Mat3{1, 0.5, 0, 0, 1, 0, 0, 0, 0.2});
  // Only the failure is checked here; which error number a shear gives is left open.
  EXPECT_EQ(s.rc, -1);
}

// ---------------------------------------------------------------------------
// Closure

TEST_F(ClosureTest, ThreefoldAxisClosesWithItsSquareAndTrace) {
  // The identity goes in first and so has index 0. Table entries are indices into oplist, which is
  // why the checks below read 0 as the identity and 1 as C3.
  add('C', 1, 1, {0, 0, 1});
  add('C', 3, 1, {0, 0, 1});
  pg::salc_chatty = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::update_mlttbl(), 1);
  std::string trace = testing::internal::GetCapturedStdout();
  // The count in the trace rises from 2 to 3 when C3^2 joins the list. The last line stands alone:
  // it is the pass that finds the table complete, and the second call below prints just that line.
  EXPECT_EQ(trace,
            " Update 1 grporder 2 \n Update 1 \n"
            " Update 1 grporder 2 \n Update 1 \n Update 2 grporder 2 \n"
            " Update 1 grporder 3 \n Update 1 \n"
            " Update 1 grporder 3 \n");
  EXPECT_EQ(pg::nops, 3);
  EXPECT_EQ(pg::mlt_done, 3);
  EXPECT_EQ(pg::mlt_dim, 12);  // grown to nops + 10 at the first update
  EXPECT_EQ(pg::oplist[2].order, 3);
  // C3 x C3 is the third operation, C3 x C3^2 the identity.
  EXPECT_EQ(pg::mlttbl[1][1], 2);
  EXPECT_EQ(pg::mlttbl[1][2], 0);
  // C3^2 times itself is C3^4, a full turn more than C3, so the entry is index 1.
  EXPECT_EQ(pg::mlttbl[2][2], 1);
  pg::Name16 name;
  EXPECT_EQ(pg::namegroup(name), 3);
  EXPECT_EQ(pg::name_of(name), "C3");
  // Closed already: nothing more to do.
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::update_mlttbl(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Update 1 grporder 3 \n");
}

// The table of a closed list is the group's: each row and column a
// permutation, and every entry the product of the two matrices.
void expect_group_table() {
  const int n = pg::nops;
  for (int a = 0; a < n; ++a) {
    std::vector<int> row(n, 0), col(n, 0);
    for (int b = 0; b < n; ++b) {
      int p = pg::mlttbl[a][b];
      // The entry has to be a valid list index before it is used to count in row; an entry that is
      // no index of the list stops the check here.
      ASSERT_LT(p, n);
      ++row[p];
      ++col[pg::mlttbl[b][a]];
      Mat3 prod{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k)
            prod[3 * i + j] += pg::oplist[a].mat[3 * i + k] * pg::oplist[b].mat[3 * k + j];
      // Ties the indices to geometry: a table could have permutations in all rows and columns and
      // still name the wrong products.
      EXPECT_LT(max_diff(prod, pg::oplist[p].mat), 1e-9);
    }
    for (int p = 0; p < n; ++p) {
      EXPECT_EQ(row[p], 1);
      EXPECT_EQ(col[p], 1);
    }
  }
}

// Three listed operations grow to eight: four turns about z, the identity among them, and four
// twofold axes perpendicular to z.
TEST_F(ClosureTest, FourfoldAxisAndPerpendicularTwofoldCloseToD4) {
  add('C', 1, 1, {0, 0, 1});
  add('C', 4, 1, {0, 0, 1});
  add('C', 2, 1, {1, 0, 0});
  ASSERT_EQ(pg::update_mlttbl(), 1);
  EXPECT_EQ(pg::nops, 8);
  expect_group_table();
  pg::Name16 name;
  EXPECT_EQ(pg::namegroup(name), 3);
  EXPECT_EQ(pg::name_of(name), "D4");
  EXPECT_EQ(pg::checkgroup(name, pg::nops), 1);
}

TEST_F(ClosureTest, UnclassifiableProductFailsTheClosure) {
  add('C', 1, 1, {0, 0, 1});
  // Put straight into the list, past newlist, because no kind, order and axis describe this
  // matrix. Its product with the identity is itself, but its square is four times the unit matrix,
  // which GOP cannot classify.
  pg::symop bad;
  bad.kind = 'C';
  bad.order = 2;
  bad.mat = Mat3{2, 0, 0, 0, 2, 0, 0, 0, 2};
  bad.map.assign(1, 0);
  pg::oplist.push_back(std::move(bad));
  // The count is kept apart from the vector, so it has to be set by hand after the push.
  pg::nops = 2;
  EXPECT_EQ(pg::update_mlttbl(), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in update_mlttbl: g_o_m failed."}));
}

TEST_F(ClosureTest, ProductThatIsNoOperationFailsTheClosure) {
  // Water: a fourfold axis put into the list by hand gives C2 (an operation)
  // and then C4^3, which newlist refuses.
  const double xyz[9] = {0, 0, 0.12, 0, 1.43, -0.98, 0, -1.43, -0.98};
  const int type[3] = {1, 2, 2}, number[3] = {1, 2, 3};
  // Replaces the single centre from SetUp. Here the centres do restrict the operations: a half
  // turn about z swaps the two centres of type 2, while a quarter turn takes them out of their
  // plane.
  ASSERT_EQ(pg::set_centres(3, xyz, type, number), 1);
  pg::reset_search(true);
  add('C', 1, 1, {0, 0, 1});
  pg::symop c4;
  c4.kind = 'C';
  c4.order = 4;
  pg::makeop('C', 4, 1, 0, 0, c4.mat);
  c4.map.assign(3, 0);
  pg::oplist.push_back(std::move(c4));
  pg::nops = 2;
  pg::salc_verbose = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::update_mlttbl(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal error in newlist:  ");
  EXPECT_EQ(pg::nops, 3);  // C2 was added
  Lines got = out();
  ASSERT_EQ(got.size(), 2u);
  // A prefix test: rfind from position 0 finds only a match at the very start. The rest of the
  // line, with the power and the axis, is left open.
  EXPECT_EQ(got[0].rfind("Fatal error in newlist:  invalid operator. C4^", 0), 0u) << got[0];
  EXPECT_EQ(got[1], "Fatal error in update_mlttbl: op failed.");
}

// ---------------------------------------------------------------------------
// namegroup and checkgroup on lists closed from generators

struct Gen {
  // One generator, entered with power 1; the higher powers have to come from the closure.
  char kind;
  int n;
  Vec3 axis;
};
struct NameCase {
  // The label becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores. The result is the value expected from namegroup.
  const char* label;
  std::vector<Gen> gens;
  const char* name;
  int order, result;
};

// The fixture already descends from the gtest base class through JobTest, so the parameter comes
// in by the interface class and not by TestWithParam, which would bring in a second base.
class NameTest : public ClosureTest, public testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, ClosesAndNames) {
  const NameCase& c = GetParam();
  add('C', 1, 1, {0, 0, 1});
  for (const Gen& g : c.gens) {
    double theta, phi;
    angle_of(g.axis, theta, phi);
    // Unlike add, this also takes a return of 0; only a negative one, a refusal, stops the test.
    ASSERT_GE(pg::newlist(g.kind, g.n, 1, theta, phi), 0);
  }
  ASSERT_EQ(pg::update_mlttbl(), 1);
  EXPECT_EQ(pg::nops, c.order);
  expect_group_table();
  pg::Name16 name;
  EXPECT_EQ(pg::namegroup(name), c.result);
  EXPECT_EQ(pg::name_of(name), c.name);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::checkgroup(name, pg::nops), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A threefold turn about kD cycles the x, y and z axes. Together with a twofold axis on z it
// therefore yields those on x and y as well, and the two generators close to the 12 operations of
// T.
const Vec3 kZ{0, 0, 1}, kX{1, 0, 0}, kY{0, 1, 0}, kD{1, 1, 1};
const Vec3 kFive{0, 1, kGold};  // a fivefold axis of the icosahedron with twofold x, y, z

INSTANTIATE_TEST_SUITE_P(
    Groups, NameTest,
    testing::Values(
        NameCase{"C1", {}, "C1", 1, 3}, NameCase{"Ci", {{'S', 2, kZ}}, "Ci", 2, 3},
        NameCase{"Cs", {{'S', 1, kD}}, "Cs", 2, 3}, NameCase{"C3", {{'C', 3, kD}}, "C3", 3, 3},
        NameCase{"C7", {{'C', 7, kY}}, "C7", 7, 3},
        NameCase{"D4", {{'C', 4, kZ}, {'C', 2, kX}}, "D4", 8, 3},
        NameCase{"D2", {{'C', 2, kZ}, {'C', 2, kX}}, "D2", 4, 3},
        NameCase{"S4", {{'S', 4, kZ}}, "S4", 4, 3}, NameCase{"S8", {{'S', 8, kZ}}, "S8", 8, 3},
        NameCase{"S6", {{'C', 3, kZ}, {'S', 2, kZ}}, "S6", 6, 3},
        NameCase{"D2d", {{'S', 4, kZ}, {'C', 2, kX}}, "D2d", 8, 3},
        NameCase{"D4d", {{'S', 8, kZ}, {'C', 2, kX}}, "D4d", 16, 3},
        NameCase{"C2v", {{'C', 2, kZ}, {'S', 1, kX}}, "C2v", 4, 3},
        NameCase{"C3v", {{'C', 3, kZ}, {'S', 1, kX}}, "C3v", 6, 3},
        NameCase{"C4v", {{'C', 4, kZ}, {'S', 1, kX}}, "C4v", 8, 3},
        NameCase{"C3h", {{'C', 3, kZ}, {'S', 1, kZ}}, "C3h", 6, 3},
        NameCase{"C5h", {{'C', 5, kZ}, {'S', 1, kZ}}, "C5h", 10, 3},
        NameCase{"C2h", {{'C', 2, kZ}, {'S', 2, kZ}}, "C2h", 4, 3},
        NameCase{"C4h", {{'C', 4, kZ}, {'S', 2, kZ}}, "C4h", 8, 3},
        NameCase{"D2h", {{'C', 2, kZ}, {'C', 2, kX}, {'S', 2, kZ}}, "D2h", 8, 3},
        NameCase{"D3h", {{'C', 3, kZ}, {'C', 2, kX}, {'S', 1, kZ}}, "D3h", 12, 3},
        NameCase{"D3d", {{'C', 3, kZ}, {'C', 2, kX}, {'S', 2, kZ}}, "D3d", 12, 3},
        NameCase{"D6h", {{'C', 6, kZ}, {'C', 2, kX}, {'S', 1, kZ}}, "D6h", 24, 3},
        NameCase{"T", {{'C', 2, kZ}, {'C', 3, kD}}, "T", 12, 2},
        NameCase{"Th", {{'C', 2, kZ}, {'C', 3, kD}, {'S', 2, kZ}}, "Th", 24, 3},
        NameCase{"Td", {{'S', 4, kZ}, {'C', 3, kD}}, "Td", 24, 1},
        NameCase{"O", {{'C', 4, kZ}, {'C', 3, kD}}, "O", 24, 1},
        NameCase{"Oh", {{'C', 4, kZ}, {'C', 3, kD}, {'S', 2, kZ}}, "Oh", 48, 1},
        NameCase{"I", {{'C', 2, kZ}, {'C', 3, kD}, {'C', 5, kFive}}, "I", 60, 1},
        NameCase{"Ih", {{'C', 2, kZ}, {'C', 3, kD}, {'C', 5, kFive}, {'S', 2, kZ}}, "Ih", 120, 1}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(CheckGroup, D4hWithFifteenOperationsFails) {
  pg::Name16 name;
  pg::set_name(name, "D4h");
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::checkgroup(name, 15), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\tThe highest symmetry point group found is D4h.\n"
            "\tNumber of symmetry operations 15 \n"
            "\n\tERROR Invalid number of symmetry operations \n\n");
}

// C9 passes with 3 operations and D7h with 1, so a name outside the known ones is not checked at
// all. Case matters: c2v passes with 5. Among the known names the count must be exact, for example
// 4 x 8 = 32 for D8h.
TEST(CheckGroup, KnownOrdersPassAndUnknownNamesAlwaysPass) {
  struct Case {
    const char* name;
    int n, rc;
  } cases[] = {
      {"C1", 1, 1},   {"C1", 2, -1},  {"Cs", 2, 1},   {"Ci", 2, 1},   {"D4h", 16, 1},
      {"D6h", 24, 1}, {"D8h", 32, 1}, {"Td", 24, 1},  {"Td", 12, -1}, {"Th", 24, 1},
      {"Oh", 48, 1},  {"Oh", 24, -1}, {"I", 60, 1},   {"Ih", 120, 1}, {"Ih", 60, -1},
      {"T", 12, 1},   {"S4", 4, 1},   {"S6", 6, 1},   {"S8", 8, 1},   {"D5d", 20, 1},
      {"C9", 9, 1},   {"C9", 3, 1},   {"D7h", 1, 1},  {"ERROR!", 5, 1}, {"c2v", 5, 1},
  };
  for (const Case& c : cases) {
    pg::Name16 name;
    pg::set_name(name, c.name);
    // Captured only to keep the error text of the failing cases out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(pg::checkgroup(name, c.n), c.rc) << c.name << " " << c.n;
    testing::internal::GetCapturedStdout();
  }
}

// ---------------------------------------------------------------------------
// printmlttbl

TEST_F(ClosureTest, MultiplicationTableOfCi) {
  add('C', 1, 1, kZ);
  add('S', 2, 1, kZ);
  ASSERT_EQ(pg::update_mlttbl(), 1);
  testing::internal::CaptureStdout();
  pg::printmlttbl();
  // The printed numbers are the list indices plus one. The inversion times itself is the identity,
  // hence the 1 at the end of row 2. The rule is four characters plus four for each column.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\tOperator multiplication table:\n"
            "\n\t\t1   2   "
            "\n\t    ____"
            "________"
            "\n\t1   |   1   2   "
            "\n\t2   |   2   1   "
            "\n\t"
            "\n");
}

TEST_F(ClosureTest, MultiplicationTableSplitsIntoBlocksOfFifteen) {
  add('C', 1, 1, kZ);
  add('C', 4, 1, kZ);
  add('C', 2, 1, kX);
  add('S', 2, 1, kZ);
  ASSERT_EQ(pg::update_mlttbl(), 1);
  // One more than the 15 columns of a block, so the second block holds a single column.
  ASSERT_EQ(pg::nops, 16);
  testing::internal::CaptureStdout();
  pg::printmlttbl();
  std::string text = testing::internal::GetCapturedStdout();
  std::string head1 = "\n\t\t";
  // Every number is padded to a width of four, so 1 takes three blanks and 10 takes two.
  for (int c = 1; c <= 15; ++c) head1 += (std::to_string(c) + "    ").substr(0, 4);
  head1 += "\n\t    ____" + std::string(60, '_');
  std::string head2 = "\n\t\t16  \n\t    ________";
  ASSERT_NE(text.find(head1), std::string::npos);
  ASSERT_NE(text.find(head2), std::string::npos);
  EXPECT_LT(text.find(head1), text.find(head2));
  // Row 1 is the identity: its entries are the column numbers.
  std::string row1 = "\n\t1   |   ";
  for (int c = 1; c <= 15; ++c) row1 += (std::to_string(c) + "    ").substr(0, 4);
  EXPECT_NE(text.find(row1 + "\n\t2   |"), std::string::npos);
  // The same row in the second block: right after column 16 the next row begins.
  EXPECT_NE(text.find("\n\t1   |   16  \n\t2   |"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\n\t\n");
}

// ---------------------------------------------------------------------------
// The operation limit

TEST_F(ClosureTest, TheTwoHundredFiftyFifthOperationIsTheLast) {
  // The identity and 254 twofold axes make 255. The polar angles run from 0.005 to 1.27, below pi
  // / 2, so no two axes are opposite; opposite ones would be the same half turn.
  add('C', 1, 1, kZ);
  // Twofold axes at distinct polar angles: distinct matrices.
  for (int i = 1; i < pg::kMaxOps; ++i)
    ASSERT_EQ(pg::newlist('C', 2, 1, 0.005 * i, 0.3), 1) << i;
  EXPECT_EQ(pg::nops, 255);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::newlist('C', 2, 1, 2.0, 0.3), -1);
  // A full list is refused before any search for a duplicate; otherwise the identity would be
  // found and not give -1.
  EXPECT_EQ(pg::newlist('C', 1, 1, 0, 0), -1);  // even one already present
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(out().empty());
  EXPECT_EQ(pg::nops, 255);
  EXPECT_EQ(pg::oplist.size(), 255u);

  // The same refusal with messages on: the console gets only the opening words, the reason goes to
  // the output file.
  pg::salc_verbose = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(pg::newlist('C', 2, 1, 2.0, 0.3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal error in newlist:  ");
  EXPECT_EQ(out(), (Lines{"Fatal error in newlist:  too many operators."}));
}

}  // namespace
