// The subspace iteration step and its Jacobi solver.
//
// The passes run on synthetic work files: basis vectors on 77, their sigma
// vectors H b on 53 and diag(H) on 54 for a known dense symmetric H, laid
// out by the closed form of the layouts (value v of CSF I in record
// ceil(I/per) at place (i-1) width + v). Between passes the test plays the
// sigma builders (H times the vectors of 75 or 76 into 52 or 51) and calls
// the real SIGFILL, as the driver does. Every pass is checked against a
// dense computation of the same step: G = B^T S, its eigenpairs from
// SSYEV, the correction from the lowest pair, one Gram-Schmidt pass; the
// converged value against the lowest eigenvalue of the whole H.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "main/craylib/craylib.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_iter.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Vec = std::vector<double>;

// A reproducible value in [-1, 1) from a seed and two indices.
double noise(std::uint64_t seed, std::uint64_t i, std::uint64_t j) {
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + i * 0xBF58476D1CE4E5B9ull + j * 0x94D049BB133111EBull;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return double(x >> 11) * 0x1.0p-52 - 1.0;
}

// A dense symmetric matrix, by columns.
struct Dense {
  int n = 0;
  Vec a;
  explicit Dense(int size) : n(size), a(std::size_t(size) * size, 0.0) {}
  double& operator()(int i, int j) { return a[std::size_t(i - 1) + std::size_t(n) * (j - 1)]; }
  double operator()(int i, int j) const { return a[std::size_t(i - 1) + std::size_t(n) * (j - 1)]; }
  void set(int i, int j, double x) { (*this)(i, j) = x, (*this)(j, i) = x; }
  Vec times(const Vec& x) const {
    Vec y(n, 0.0);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) y[i - 1] += (*this)(i, j) * x[j - 1];
    return y;
  }
  Vec diagonal() const {
    Vec d(n);
    for (int i = 1; i <= n; ++i) d[i - 1] = (*this)(i, i);
    return d;
  }
};

// Eigenvalues ascending and eigenvectors (columns) of the leading m x m
// block of a symmetric matrix.
struct Eigen {
  Vec w, z;  // z: m x m by columns
  int m = 0;
  double vec(int i, int k) const { return z[std::size_t(i - 1) + std::size_t(m) * (k - 1)]; }
};
Eigen eigen(const Dense& h, int m) {
  Eigen e;
  e.m = m;
  e.z.assign(std::size_t(m) * m, 0.0);
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) e.z[std::size_t(i - 1) + std::size_t(m) * (j - 1)] = h(i, j);
  e.w.assign(m, 0.0);
  Vec work(std::size_t(64) * (m + 2));
  int info = -1;
  SSYEV("V", "U", m, e.z.data(), m, e.w.data(), work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  return e;
}

double dot(const Vec& x, const Vec& y) {
  double s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * y[i];
  return s;
}

// max |x - sign y| for the better sign.
double diff_up_to_sign(const Vec& x, const Vec& y) {
  double dp = 0.0, dm = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    dp = std::max(dp, std::fabs(x[i] - y[i]));
    dm = std::max(dm, std::fabs(x[i] + y[i]));
  }
  return std::min(dp, dm);
}

constexpr int kWidth5 = 5, kWidth2 = 2, kWidth1 = 1;

struct Shape {
  const char* name;
  int ncsf, reclen;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// The work files of one CI shape, written and read through the closed form
// of the layouts.
class IterFiles {
 public:
  int ncsf = 0, reclen = 0;

  void open(int n, int rl) {
    ncsf = n;
    reclen = rl;
    ciconf = ciconf_blk{};
    civec = civec_blk{};
    cisub = cisub_blk{};
    ciconf.ncsf = n;
    civec.reclen = rl;
    civec.nsubv = 2;
    civec.maxsub = 5;
    civec.nbasis = 2;
    civec.resetflag = 1;
    IOWOX3(rl);
    for (int u : {75, 52, 54}) clear(u, kWidth1);
    for (int u : {76, 51}) clear(u, kWidth2);
    for (int u : {77, 53}) clear(u, kWidth5);
  }

  int records(int width) const { return (ncsf + reclen / width - 1) / (reclen / width); }

  // All reals of the unit, record after record.
  Vec file(int unit, int width) const {
    const int nrec = records(width);
    Vec all(std::size_t(nrec) * reclen);
    for (int k = 1; k <= nrec; ++k)
      fio::dread(unit, k, all.data() + std::size_t(k - 1) * reclen, std::size_t(reclen) * sizeof(double));
    return all;
  }
  void put_file(int unit, const Vec& all) const {
    for (std::size_t k = 0; k * reclen < all.size(); ++k)
      fio::dwrite(unit, std::int64_t(k + 1), all.data() + k * reclen, std::size_t(reclen) * sizeof(double));
  }
  void clear(int unit, int width) const { put_file(unit, Vec(std::size_t(records(width)) * reclen, 0.0)); }

  std::size_t place(int I, int v, int width) const {
    const int per = reclen / width;
    const int rec = (I + per - 1) / per;
    const int i = I - (rec - 1) * per;
    return std::size_t(rec - 1) * reclen + std::size_t(i - 1) * width + (v - 1);
  }
  Vec slot(int unit, int width, int v) const { return slot_of(file(unit, width), width, v); }
  Vec slot_of(const Vec& all, int width, int v) const {
    Vec x(ncsf);
    for (int I = 1; I <= ncsf; ++I) x[I - 1] = all[place(I, v, width)];
    return x;
  }
  void set_slot(int unit, int width, int v, const Vec& x) const {
    Vec all = file(unit, width);
    for (int I = 1; I <= ncsf; ++I) all[place(I, v, width)] = x[I - 1];
    put_file(unit, all);
  }
};

// The driver's side of a pass: the start vectors on 76 and 77, and the
// sigma vectors of the pass built from the dense H and filed by SIGFILL.
class IterRun : public IterFiles {
 public:
  explicit IterRun(const Dense& hm) : h(hm) {}
  const Dense& h;
  Vec sig1, sig2, vec1, vec2;

  void start(int rl, const Vec& b1, const Vec& b2) {
    open(h.n, rl);
    sig1.assign(rl, 0.0), sig2.assign(rl, 0.0), vec1.assign(rl, 0.0), vec2.assign(rl, 0.0);
    set_slot(76, kWidth2, 1, b1), set_slot(76, kWidth2, 2, b2);
    set_slot(77, kWidth5, 1, b1), set_slot(77, kWidth5, 2, b2);
    set_slot(54, kWidth1, 1, h.diagonal());
    for (int v = 1; v <= 2; ++v)
      for (int i = 1; i <= 2; ++i) cisub.v(i, v) = i == v ? 1.0 : 0.0;
  }
  void sigma() {
    if (civec.resetflag == 1) {
      for (int v = 1; v <= civec.nsubv; ++v) set_slot(51, kWidth2, v, h.times(slot(76, kWidth2, v)));
    } else {
      set_slot(52, kWidth1, 1, h.times(slot(75, kWidth1, 1)));
    }
    SIGFILL(sig1.data(), sig2.data());
  }
  bool step() {
    bool vanished = true;
    EIGITER(1, sig1.data(), sig2.data(), vec1.data(), vec2.data(), &vanished);
    return vanished;
  }
  std::vector<Vec> basis(int nb) const {
    std::vector<Vec> b;
    for (int l = 1; l <= nb; ++l) b.push_back(slot(77, kWidth5, l));
    return b;
  }
  std::vector<Vec> sigmas(int nb) const {
    std::vector<Vec> s;
    for (int l = 1; l <= nb; ++l) s.push_back(slot(53, kWidth5, l));
    return s;
  }
};

// The dense form of one pass on the basis B and sigma vectors S.
struct Reference {
  Dense g{1};
  Eigen e;
  Vec next;                     // the normalized correction of root 1
  std::vector<Vec> restart;     // B y_m, m = 1, 2
};
Reference reference(const std::vector<Vec>& b, const std::vector<Vec>& s, const Vec& hii) {
  const int nb = int(b.size());
  const std::size_t n = hii.size();
  Reference r;
  r.g = Dense(nb);
  for (int j = 1; j <= nb; ++j)
    for (int l = 1; l <= j; ++l) r.g.set(j, l, dot(b[j - 1], s[l - 1]));
  r.e = eigen(r.g, nb);
  const double lambda = r.e.w[0];
  Vec d(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    double x = 0.0;
    for (int l = 1; l <= nb; ++l) x += (s[l - 1][i] - lambda * b[l - 1][i]) * r.e.vec(l, 1);
    d[i] = x / (lambda - hii[i]);
  }
  Vec ov(nb);
  for (int l = 0; l < nb; ++l) ov[l] = dot(d, b[l]);
  for (std::size_t i = 0; i < n; ++i)
    for (int l = 0; l < nb; ++l) d[i] -= ov[l] * b[l][i];
  const double norm = std::sqrt(dot(d, d));
  for (double& x : d) x /= norm;
  r.next = d;
  for (int m = 1; m <= 2; ++m) {
    Vec x(n, 0.0);
    for (int l = 1; l <= nb; ++l)
      for (std::size_t i = 0; i < n; ++i) x[i] += r.e.vec(l, m) * b[l - 1][i];
    r.restart.push_back(x);
  }
  return r;
}

// A diagonally dominant symmetric H: diagonal -2 .. 6 with a shuffle, dense
// couplings of size `coupling`.
Dense model(int n, double coupling, std::uint64_t seed) {
  Dense h(n);
  for (int i = 1; i <= n; ++i) {
    h(i, i) = -2.0 + 8.0 * double((i * 37) % n) / n + 0.1 * noise(seed, i, 0);
    for (int j = 1; j < i; ++j) h.set(i, j, coupling * noise(seed, i, j));
  }
  return h;
}

// The two start vectors as the driver makes them: the lowest eigenvectors
// of the leading block of H (at most 300 CSFs), zero beyond.
std::vector<Vec> start_vectors(const Dense& h) {
  const int m = std::min(h.n, 300);
  Dense lead(m);
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) lead(i, j) = h(i, j);
  const Eigen e = eigen(lead, m);
  std::vector<Vec> b(2, Vec(h.n, 0.0));
  for (int v = 1; v <= 2; ++v)
    for (int i = 1; i <= m; ++i) b[v - 1][i - 1] = e.vec(i, v);
  return b;
}

class IterTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({75, 76, 77, 51, 52, 53, 54});
  }
};

class IterShapeTest : public IterTest, public ::testing::WithParamInterface<Shape> {};

// ---------------------------------------------------------------------------
// The pass cycle 2 -> 3 -> 4 -> 5 -> restart, twice, on record shapes that
// put the boundaries of the three layouts at different CSFs.

TEST_P(IterShapeTest, CycleMatchesTheDenseStep) {
  const Shape& shape = GetParam();
  const Dense h = model(shape.ncsf, 0.05, 11);
  IterRun run(h);
  const std::vector<Vec> b0 = start_vectors(h);
  run.start(shape.reclen, b0[0], b0[1]);
  const Vec hii = h.diagonal();

  const int want_nbasis[] = {3, 4, 5, 2, 3, 4, 5, 2};
  for (int pass = 0; pass < 8; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    const int nb = civec.nbasis;
    run.sigma();
    const std::vector<Vec> b = run.basis(nb), s = run.sigmas(nb);
    const Reference ref = reference(b, s, hii);
    const Vec file53 = run.file(53, kWidth5), file54 = run.file(54, kWidth1), file77 = run.file(77, kWidth5);

    EXPECT_FALSE(run.step());
    EXPECT_EQ(civec.nbasis, want_nbasis[pass]);
    EXPECT_EQ(civec.resetflag, nb == 5 ? 1 : 0);

    // G = B^T S on and below the diagonal (JACOBI2 uses the part above);
    // nothing outside the nb x nb block.
    for (int j = 1; j <= 5; ++j)
      for (int l = 1; l <= j; ++l) {
        const double want = j <= nb ? ref.g(j, l) : 0.0;
        EXPECT_NEAR(cisub.g(j, l), want, 1e-13 * (1.0 + std::fabs(want))) << "G(" << j << "," << l << ")";
      }
    // The Ritz values ascending.
    for (int k = 1; k <= nb; ++k) EXPECT_NEAR(cisub.eig(k), ref.e.w[k - 1], 1e-12) << "eig " << k;
    // The work files EIGITER only reads.
    EXPECT_EQ(run.file(53, kWidth5), file53);
    EXPECT_EQ(run.file(54, kWidth1), file54);

    if (nb < 5) {
      const Vec x = run.slot(75, kWidth1, 1);
      EXPECT_EQ(run.slot(77, kWidth5, nb + 1), x);
      EXPECT_NEAR(dot(x, x), 1.0, 1e-12);
      for (int l = 1; l <= nb; ++l) EXPECT_NEAR(dot(x, b[l - 1]), 0.0, 1e-12) << "against b" << l;
      EXPECT_LT(diff_up_to_sign(x, ref.next), 1e-9);
      // The other slots of 77 are as they were.
      const Vec now77 = run.file(77, kWidth5);
      for (int v = 1; v <= 5; ++v)
        if (v != nb + 1) {
          EXPECT_EQ(run.slot_of(now77, kWidth5, v), run.slot_of(file77, kWidth5, v)) << "slot " << v;
        }
    } else {
      const Vec now77 = run.file(77, kWidth5);
      for (int m = 1; m <= 2; ++m) {
        const Vec x = run.slot(76, kWidth2, m);
        EXPECT_EQ(run.slot_of(now77, kWidth5, m), x) << "restart vector " << m;
        EXPECT_LT(diff_up_to_sign(x, ref.restart[m - 1]), 1e-9) << "restart vector " << m;
      }
      for (int v = 3; v <= 5; ++v)
        EXPECT_EQ(run.slot_of(now77, kWidth5, v), run.slot_of(file77, kWidth5, v)) << "stale slot " << v;
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(cisub.v(i, j), i == j ? 1.0 : 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, IterShapeTest,
                         ::testing::Values(Shape{"one_plain_record", 700, 1400},   // five-slot 280 CSFs a record
                                           Shape{"unaligned_records", 700, 303},   // 60 / 151 / 303 CSFs
                                           Shape{"ncsf_301", 301, 602},            // 120 / 301 / 602
                                           Shape{"tiny_records", 331, 12}),        // 2 / 6 / 12
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Convergence to the lowest eigenvalue of H

TEST_F(IterTest, PassesConvergeToTheLowestEigenvalue) {
  const Dense h = model(700, 0.02, 5);
  const double exact = eigen(h, h.n).w[0];
  IterRun run(h);
  const std::vector<Vec> b0 = start_vectors(h);
  run.start(1400, b0[0], b0[1]);
  double prev = std::numeric_limits<double>::infinity();
  Vec error;
  for (int pass = 1; pass <= 23; ++pass) {
    run.sigma();
    ASSERT_FALSE(run.step());
    // Rayleigh-Ritz from above; the subspace after a restart holds the
    // last Ritz vector, so no pass rises.
    EXPECT_GE(cisub.eig(1), exact - 1e-12) << "pass " << pass;
    EXPECT_LE(cisub.eig(1), prev + 1e-12) << "pass " << pass;
    prev = cisub.eig(1);
    error.push_back(cisub.eig(1) - exact);
  }
  EXPECT_GT(error[0], 1e-4);  // the start space alone is not the answer
  EXPECT_LT(error[22], 1e-10);
}

// ---------------------------------------------------------------------------
// lambda = H_II: the denominator is kept at 1e-8 in size with its sign

struct Tie {
  const char* name;
  double shift;  // H_33 - lambda
  double sign;   // of the new vector's only entry
};
void PrintTo(const Tie& t, std::ostream* os) { *os << t.name; }

class IterTieTest : public IterTest, public ::testing::WithParamInterface<Tie> {};

// b1 = e1, b2 = e2 with H_11 = -1 < H_22, H_13 = 0.25, no other coupling:
// G = diag(-1, 0.5) exactly, lambda = -1 = H_11 (residual 0 there) and the
// residual of root 1 is 0.25 e3, so the correction is (0.25 / (lambda -
// H_33)) e3: +-e3 once normalized, the sign that of the denominator.
TEST_P(IterTieTest, CorrectionStaysFinite) {
  const Tie& c = GetParam();
  Dense h(20);
  for (int i = 1; i <= 20; ++i) h(i, i) = 1.0 + 0.1 * i;
  h(1, 1) = -1.0;
  h(2, 2) = 0.5;
  h(3, 3) = -1.0 + c.shift;
  h.set(1, 3, 0.25);
  IterRun run(h);
  Vec e1(20, 0.0), e2(20, 0.0);
  e1[0] = 1.0, e2[1] = 1.0;
  run.start(300, e1, e2);
  run.sigma();
  EXPECT_FALSE(run.step());
  EXPECT_EQ(cisub.eig(1), -1.0);
  EXPECT_EQ(civec.nbasis, 3);
  const Vec x = run.slot(75, kWidth1, 1);
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(std::isfinite(x[i - 1])) << "CSF " << i;
    EXPECT_NEAR(x[i - 1], i == 3 ? c.sign : 0.0, 1e-15) << "CSF " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Ties, IterTieTest,
                         ::testing::Values(Tie{"exact", 0.0, 1.0},          // 0 counts as +
                                           Tie{"just_above", 1e-12, -1.0},  // lambda - H_33 = -1e-12
                                           Tie{"just_below", -1e-12, 1.0},
                                           Tie{"far_above", 1e-3, -1.0}),  // no floor needed
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A correction that vanishes: the start vectors span an exact eigenvector

TEST_F(IterTest, VanishingCorrectionAppendsNothing) {
  const int n = 400;
  Dense h = model(n, 0.05, 23);
  for (int j = 2; j <= n; ++j) h.set(1, j, 0.0);
  h(1, 1) = -5.0;  // e1 is the lowest eigenvector
  Vec u(n), b1(n), b2(n);
  for (int i = 2; i <= n; ++i) u[i - 1] = noise(7, i, 1);
  const double un = std::sqrt(dot(u, u));
  for (int i = 0; i < n; ++i) {
    const double e = i == 0 ? 1.0 : 0.0;
    b1[i] = (e + u[i] / un) / std::sqrt(2.0);
    b2[i] = (e - u[i] / un) / std::sqrt(2.0);
  }
  IterRun run(h);
  run.start(303, b1, b2);
  run.sigma();
  const Vec file77 = run.file(77, kWidth5);
  EXPECT_TRUE(run.step());
  EXPECT_EQ(civec.nbasis, 2);
  EXPECT_EQ(civec.resetflag, 0);
  EXPECT_NEAR(cisub.eig(1), -5.0, 1e-13);
  EXPECT_EQ(run.file(77, kWidth5), file77);
  // The signature without the flag runs the same pass.
  EIGITER(1, run.sig1.data(), run.sig2.data(), run.vec1.data(), run.vec2.data());
  EXPECT_EQ(civec.nbasis, 2);
  EXPECT_EQ(run.file(77, kWidth5), file77);
}

// ---------------------------------------------------------------------------
// A subspace whose Jacobi order is not ascending

// b1 = e1, b2 = e2 with G = [[1, 0.1], [0.1, -1]]: one rotation leaves
// +sqrt(1.01) in position 1 and -sqrt(1.01) in position 2.
TEST_F(IterTest, FollowsTheLowestRootWhateverTheJacobiOrder) {
  const int n = 50;
  Dense h = model(n, 0.02, 3);
  h(1, 1) = 1.0;
  h(2, 2) = -1.0;
  h.set(1, 2, 0.1);
  double g[25] = {1.0, 0.1, 0, 0, 0, 0.1, -1.0};
  double d[5], v[25];
  int nrot = 0;
  JACOBI2(g, 2, 2, d, v, nrot);
  ASSERT_GT(d[0], d[1]);  // the raw order is descending here

  IterRun run(h);
  Vec e1(n, 0.0), e2(n, 0.0);
  e1[0] = 1.0, e2[1] = 1.0;
  run.start(300, e1, e2);
  run.sigma();
  const Reference ref = reference(run.basis(2), run.sigmas(2), h.diagonal());
  EXPECT_FALSE(run.step());
  EXPECT_NEAR(cisub.eig(1), -std::sqrt(1.01), 1e-15);
  EXPECT_NEAR(cisub.eig(2), std::sqrt(1.01), 1e-15);
  // Column 1 of V is the eigenvector of the lower value: mostly e2.
  EXPECT_GT(std::fabs(cisub.v(2, 1)), std::fabs(cisub.v(1, 1)));
  EXPECT_NEAR(cisub.v(1, 1) * 0.1 + cisub.v(2, 1) * -1.0, -std::sqrt(1.01) * cisub.v(2, 1), 1e-14);
  EXPECT_LT(diff_up_to_sign(run.slot(75, kWidth1, 1), ref.next), 1e-12);
}

// ---------------------------------------------------------------------------
// JACOBI2

TEST(Jacobi2, DiagonalReturnsInTheFirstSweep) {
  const double diag[5] = {3.0, -1.0, 2.0, 0.5, -4.0};
  double a[25] = {};
  for (int i = 0; i < 5; ++i) a[i * 6] = diag[i];
  a[1] = 9.0;  // below the diagonal: not looked at
  double d[5], v[25];
  int nrot = -1;
  JACOBI2(a, 5, 5, d, v, nrot);
  EXPECT_EQ(nrot, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d[i], diag[i]) << "position " << i + 1;
    for (int j = 0; j < 5; ++j) EXPECT_EQ(v[i + 5 * j], i == j ? 1.0 : 0.0);
  }
}

// Against SSYEV: values up to order, vectors up to sign, on random
// symmetric matrices of every size; a held with leading dimension 5
// whatever np says, only the part above the diagonal destroyed.
TEST(Jacobi2, AgreesWithSsyev) {
  for (int n = 1; n <= 5; ++n) {
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE("n " + std::to_string(n) + " seed " + std::to_string(seed));
      Dense m(n);
      double a[25];
      std::fill_n(a, 25, 7.0);  // outside the n x n block: untouched
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
          const double x = (i == j ? 2.0 : 1.0) * noise(seed, i + 10 * n, j);
          m.set(i, j, x);
          a[(i - 1) + 5 * (j - 1)] = a[(j - 1) + 5 * (i - 1)] = x;
        }
      double d[5], v[25];
      int nrot = 0;
      JACOBI2(a, n, 1, d, v, nrot);
      const Eigen e = eigen(m, n);
      Vec sorted(d, d + n);
      std::sort(sorted.begin(), sorted.end());
      for (int k = 0; k < n; ++k) EXPECT_NEAR(sorted[k], e.w[k], 1e-13);
      for (int k = 1; k <= n; ++k) {
        const int want = int(std::find(sorted.begin(), sorted.end(), d[k - 1]) - sorted.begin()) + 1;
        double c = 0.0;
        for (int i = 1; i <= n; ++i) c += v[(i - 1) + 5 * (k - 1)] * e.vec(i, want);
        EXPECT_NEAR(std::fabs(c), 1.0, 1e-12) << "column " << k;
      }
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
          const double x = a[(i - 1) + 5 * (j - 1)];
          if (i > n || j > n) {
            EXPECT_EQ(x, 7.0);
          } else if (i >= j) {
            EXPECT_EQ(x, m(i, j)) << "a(" << i << "," << j << ")";
          } else {
            EXPECT_EQ(x, 0.0);  // rotated away, or zeroed by the skip rule
          }
        }
      if (n > 1) {
        EXPECT_GT(nrot, 0);
      }
    }
  }
}

// A 2 x 2 matrix takes one rotation: t = -1/(10 + sqrt(101)) for
// [[1, 0.1], [0.1, -1]], d = (1 - 0.1 t, -1 + 0.1 t), unsorted.
TEST(Jacobi2, TwoByTwoIsOneRotation) {
  double a[25] = {1.0, 0.1, 0, 0, 0, 0.1, -1.0};
  double d[5], v[25];
  int nrot = 0;
  JACOBI2(a, 2, 2, d, v, nrot);
  EXPECT_EQ(nrot, 1);
  const double t = -1.0 / (10.0 + std::sqrt(101.0));
  EXPECT_NEAR(d[0], 1.0 - 0.1 * t, 1e-15);
  EXPECT_NEAR(d[1], -1.0 + 0.1 * t, 1e-15);
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  EXPECT_NEAR(v[0], c, 1e-15);
  EXPECT_NEAR(v[1], -t * c, 1e-15);  // columns (c, -s) and (s, c)
  EXPECT_NEAR(v[5], t * c, 1e-15);
  EXPECT_NEAR(v[6], c, 1e-15);
}

// An off-diagonal NaN never passes the threshold test nor the skip test,
// so the sum of the upper triangle never reaches 0.
TEST_F(IterTest, JacobiGivesUpAfterFiftySweeps) {
  const Lines msg = dir_.fatal_message([] {
    double a[25] = {1.0, 0.0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 2.0};
    double d[5], v[25];
    int nrot = 0;
    JACOBI2(a, 2, 2, d, v, nrot);
  });
  EXPECT_EQ(msg, Lines{"too many iterations in jacobi2:    51"});
}

}  // namespace
