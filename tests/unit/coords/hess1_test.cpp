// The initial Hessian: the choice by inhess (closed forms of the models for
// a diatomic, the models' dispatch on water, the file, the unit matrix),
// the symmetrization and prints, the &hess readers (round trips through
// the writers, free format, the rotation into the current orientation,
// every fatal text, the internal-coordinate fallback), the partial Hessian
// of a numerical-Hessian restart, and the rigid-body projection.
#include "main/coords/hess1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/grad2.hpp"
#include "main/coords/hessfile.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/zmatout.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Vec = std::vector<double>;

constexpr int kLd = 20;            // leading dimension of the test Hessians
constexpr double kMarker = -321.0; // entries a routine must not touch
constexpr int kBody = punit::iotmp;

// Values with at most seven significant digits (k/8, |k| < 10000), which
// the writers' 1PE14.6 fields carry exactly.
Vec exact_values(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> d(-9999, 9999);
  Vec v(n);
  for (double& x : v) x = d(g) / 8.0;
  return v;
}

// A symmetric n x n matrix of such values in leading dimension kLd, the
// rest marked.
Vec exact_symmetric(int n, unsigned seed) {
  const Vec r = exact_values(std::size_t(n * n), seed);
  Vec h(std::size_t(kLd * kLd), kMarker);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) h[std::size_t(i + j * kLd)] = h[std::size_t(j + i * kLd)] = r[std::size_t(i + j * n)];
  return h;
}

double& at(Vec& h, int i, int j, int ld = kLd) { return h[std::size_t(i - 1 + (j - 1) * ld)]; }
double at(const Vec& h, int i, int j, int ld = kLd) { return h[std::size_t(i - 1 + (j - 1) * ld)]; }

// Same entries over the leading n x n block, and the marker elsewhere.
void expect_matrix(const Vec& got, const Vec& want, int n) {
  for (int j = 0; j < kLd; ++j)
    for (int i = 0; i < kLd; ++i) {
      const std::size_t e = std::size_t(i + j * kLd);
      if (i < n && j < n)
        ASSERT_EQ(got[e], want[e]) << "(" << i + 1 << "," << j + 1 << ") n " << n;
      else
        ASSERT_EQ(got[e], kMarker) << "(" << i + 1 << "," << j + 1 << ") n " << n;
    }
}

double asymmetry(const Vec& h, int n, int ld = kLd) {
  double d = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) d = std::max(d, std::abs(h[std::size_t(i + j * ld)] - h[std::size_t(j + i * ld)]));
  return d;
}

std::string i6(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%6d", n);
  return b;
}
Lines reading_lines(int n, const char* form) {
  return {"  reading input hessian of dimension" + i6(n), std::string("   ") + form};
}

struct Atom {
  int z;
  double x, y, zc, cov;
};

class Hess : public JobTest<> {
 protected:
  static void SetUpTestSuite() {
    set_up_constants();
    static const bool mem = (MEMINIT(), true);
    (void)mem;
  }
  void SetUp() override {
    JobTest<>::SetUp();
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    optset = optset_blk{};
    optcnt = optcnt_blk{};
    hessopt = hessopt_blk{};
    hesinp = hesinp_blk{};
    symflag = symflag_blk{};
    symflag.nfoldop = 1;
    symatm = symatm_blk{};
    symmap = symmap_blk{};
    symops = symops_blk{};
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    bondtab = bondtab_blk{};
    linflag = linflag_blk{};
    molsize = molsize_blk{};
    atbasnm.basis = "6-31g*";
    zmatrot = zmatrot_blk{};
    for (int k = 1; k <= 3; ++k) zmatrot.rot(k, k) = 1.0;
  }
  // Atoms (bohr), with the bonds given as pairs; nat3, distmat.
  void molecule(const std::vector<Atom>& atoms, const std::vector<std::pair<int, int>>& bonds) {
    molsize.natom = int(atoms.size());
    for (int a = 1; a <= molsize.natom; ++a) {
      const Atom& t = atoms[std::size_t(a - 1)];
      atomtab.iatno(a) = t.z;
      atomtab.xyz(a, 1) = t.x;
      atomtab.xyz(a, 2) = t.y;
      atomtab.xyz(a, 3) = t.zc;
      atomtab.iatnuc(a) = 1;
      atprop.cov(a) = t.cov;
    }
    for (auto [i, j] : bonds) bondtab.iconn(i, j) = bondtab.iconn(j, i) = 1;
    optcnt.nat3 = 3 * molsize.natom;
    UNITVEC();
  }
  // Only the atom count (for the readers).
  void atoms(int n) {
    molsize.natom = n;
    optcnt.nat3 = 3 * n;
  }
  Vec xyz() const {
    Vec v;
    for (int a = 1; a <= molsize.natom; ++a)
      for (int c = 1; c <= 3; ++c) v.push_back(atomtab.xyz(a, c));
    return v;
  }
  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "job.in", text); }
  // The body OUTHESS writes for the leading n x n block of h.
  std::string outhess_body(const Vec& h, int n) {
    dir_.connect(kBody, "body.txt");
    OUTHESS(kBody, h.data(), kLd, n);
    fio::close(kBody);
    return dir_.text("body.txt");
  }
  std::string outhesc_body(const Vec& h, int n, int k) {
    dir_.connect(kBody, "bodyc.txt");
    OUTHESC(kBody, h.data(), kLd, n, k);
    fio::close(kBody);
    return dir_.text("bodyc.txt");
  }
  Lines out() { return dir_.lines(); }
  Lines log() { return dir_.lines("log.txt"); }
  template <class F>
  Lines fatal(F body) {
    return dir_.fatal_message(body);
  }
};

// ===========================================================================
// Rigid-body projection

// Six orthonormal rigid-body vectors of the geometry: translations, then
// rotations about the centroid, by Gram-Schmidt.
Vec rigid_vectors(const std::vector<std::array<double, 3>>& x) {
  const int n = int(x.size()), n3 = 3 * n;
  double c[3] = {0, 0, 0};
  for (auto& p : x)
    for (int k = 0; k < 3; ++k) c[k] += p[std::size_t(k)] / n;
  Vec v(std::size_t(6 * n3), 0.0);
  for (int a = 0; a < n; ++a)
    for (int k = 0; k < 3; ++k) {
      v[std::size_t(k * n3 + 3 * a + k)] = 1.0;
      const double r[3] = {x[std::size_t(a)][0] - c[0], x[std::size_t(a)][1] - c[1], x[std::size_t(a)][2] - c[2]};
      // e_k x r
      const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      v[std::size_t((3 + k) * n3 + 3 * a + k2)] = r[k1];
      v[std::size_t((3 + k) * n3 + 3 * a + k1)] = -r[k2];
    }
  for (int k = 0; k < 6; ++k) {
    double* vk = &v[std::size_t(k * n3)];
    for (int l = 0; l < k; ++l) {
      const double* vl = &v[std::size_t(l * n3)];
      double d = 0;
      for (int e = 0; e < n3; ++e) d += vk[e] * vl[e];
      for (int e = 0; e < n3; ++e) vk[e] -= d * vl[e];
    }
    double s = 0;
    for (int e = 0; e < n3; ++e) s += vk[e] * vk[e];
    for (int e = 0; e < n3; ++e) vk[e] /= std::sqrt(s);
  }
  return v;
}

// (H v)(i) for column k of v.
Vec apply(const Vec& h, int n3, const Vec& v, int k) {
  Vec w(std::size_t(n3), 0.0);
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) w[std::size_t(i)] += h[std::size_t(i + j * kLd)] * v[std::size_t(k * n3 + j)];
  return w;
}

// P H P with P = I - v v^T, written out element by element.
Vec project(const Vec& h, int n3, const Vec& v) {
  Vec p(std::size_t(n3 * n3));
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) {
      double s = i == j ? 1.0 : 0.0;
      for (int k = 0; k < 6; ++k) s -= v[std::size_t(k * n3 + i)] * v[std::size_t(k * n3 + j)];
      p[std::size_t(i + j * n3)] = s;
    }
  Vec r(h.size(), kMarker);
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) {
      double s = 0;
      for (int a = 0; a < n3; ++a)
        for (int b = 0; b < n3; ++b) s += p[std::size_t(i + a * n3)] * h[std::size_t(a + b * kLd)] * p[std::size_t(b + j * n3)];
      r[std::size_t(i + j * kLd)] = s;
    }
  return r;
}

class FixHess : public Hess {
 protected:
  void SetUp() override {
    Hess::SetUp();
    geom_ = {{0.1, -0.3, 0.7}, {2.0, 0.4, -0.2}, {-0.6, 1.9, 0.5}, {0.8, 0.9, -1.7}};
    atoms(4);
    v_ = rigid_vectors(geom_);
    h_ = exact_symmetric(12, 7);
  }
  double max_abs_diff(const Vec& a, const Vec& b) {
    double d = 0;
    for (int j = 0; j < 12; ++j)
      for (int i = 0; i < 12; ++i) d = std::max(d, std::abs(a[std::size_t(i + j * kLd)] - b[std::size_t(i + j * kLd)]));
    return d;
  }
  std::vector<std::array<double, 3>> geom_;
  Vec v_, h_;
};

TEST_F(FixHess, SixVectorsLeaveTheRigidBodyModesInTheNullSpace) {
  const std::int64_t live = memtab.numarr;
  Vec h = h_;
  ZFIXHESS(h.data(), kLd, v_.data(), 6, 3.0);
  EXPECT_EQ(memtab.numarr, live);
  for (int k = 0; k < 6; ++k)
    for (double x : apply(h, 12, v_, k)) EXPECT_NEAR(x, 0.0, 1e-10) << "vector " << k + 1;
  EXPECT_LT(max_abs_diff(h, project(h_, 12, v_)), 1e-10);
  EXPECT_LT(asymmetry(h, 12), 1e-10);
  for (int j = 0; j < kLd; ++j)
    for (int i = 0; i < kLd; ++i)
      if (i >= 12 || j >= 12) {
        ASSERT_EQ(h[std::size_t(i + j * kLd)], kMarker);
      }
}

TEST_F(FixHess, AHessianOrthogonalToTheModesIsUnchanged) {
  const Vec clean = project(h_, 12, v_);
  Vec h = clean;
  ZFIXHESS(h.data(), kLd, v_.data(), 6, 5.0);
  EXPECT_LT(max_abs_diff(h, clean), 1e-10);
}

TEST_F(FixHess, FiveVectorsGiveTheSixthTheShift) {
  const double shift = 0.7;
  Vec h = h_;
  ZFIXHESS(h.data(), kLd, v_.data(), 5, shift);
  for (int k = 0; k < 5; ++k)
    for (double x : apply(h, 12, v_, k)) EXPECT_NEAR(x, 0.0, 1e-10) << "vector " << k + 1;
  const Vec hv6 = apply(h, 12, v_, 5);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(hv6[std::size_t(i)], shift * v_[std::size_t(5 * 12 + i)], 1e-10);
  // The rest of the spectrum is the projected Hessian's.
  Vec want = project(h_, 12, v_);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) want[std::size_t(i + j * kLd)] += shift * v_[std::size_t(60 + i)] * v_[std::size_t(60 + j)];
  EXPECT_LT(max_abs_diff(h, want), 1e-10);
}

// ===========================================================================
// &hess: five columns

// OUTHESS's body read back for every dimension 1 to 16 (an internal-
// coordinate Hessian: any dimension, no rotation).
TEST_F(Hess, FiveColumnRoundTripForEveryDimension) {
  optset.inhess = 3;
  atoms(2);
  for (int n = 1; n <= 16; ++n) {
    optcnt.nopt = n;
    const Vec want = exact_symmetric(n, unsigned(100 + n));
    input("&gen\n&\n&hess\n" + outhess_body(want, n) + "&\n");
    dir_.connect_output();
    Vec h(want.size(), kMarker);
    int fallback = 7;
    KEYHESS(h.data(), kLd, fallback);
    EXPECT_EQ(fallback, 0);
    expect_matrix(h, want, n);
    EXPECT_EQ(out(), reading_lines(n, "in five columns format")) << n;
  }
}

// The count of the example of three atoms: blocks of 9 + 1 and 4 + 1 lines,
// the last line with five words.
TEST_F(Hess, NineByNineIsFifteenLines) {
  optset.inhess = 2;
  atoms(3);
  const Vec want = exact_symmetric(9, 9);
  const std::string body = outhess_body(want, 9);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 15);
  input("&hess\n" + body + "$end\n");
  Vec h(want.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  expect_matrix(h, want, 9);
}

// A Cartesian Hessian comes back into the current orientation: the restart
// writer rotates it into the input orientation before OUTHESS; KEYHESS
// undoes that. The rotation is the cyclic x -> y -> z, which is not its own
// inverse, so a wrong direction shows.
TEST_F(Hess, CartesianHessianIsRotatedBackIntoTheCurrentOrientation) {
  optset.inhess = 2;
  atoms(3);
  zmatrot.rot = {};
  zmatrot.rot(2, 1) = zmatrot.rot(3, 2) = zmatrot.rot(1, 3) = 1.0;
  const Vec current = exact_symmetric(9, 19);
  Vec written = current, work(std::size_t(kLd * kLd));
  HESSROT(0, zmatrot.rot.data(), written.data(), kLd, work.data());
  // Written blocks are R H R^T: for atoms a, b, element (i, j) of block
  // (a, b) of written is element (p(i), p(j)) of current, p the cycle.
  const int p[3] = {3, 1, 2};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          ASSERT_EQ(written[std::size_t(3 * a + i - 1 + (3 * b + j - 1) * kLd)],
                    current[std::size_t(3 * a + p[i - 1] - 1 + (3 * b + p[j - 1] - 1) * kLd)]);
  input("&hess\n" + outhess_body(written, 9) + "&\n");
  Vec h(current.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  expect_matrix(h, current, 9);
}

// An internal-coordinate Hessian is never rotated.
TEST_F(Hess, InternalHessianIsNotRotated) {
  optset.inhess = 3;
  atoms(3);
  optcnt.nopt = 9;
  zmatrot.rot = {};
  zmatrot.rot(2, 1) = zmatrot.rot(3, 2) = zmatrot.rot(1, 3) = 1.0;
  const Vec want = exact_symmetric(9, 29);
  input("&hess\n" + outhess_body(want, 9) + "&\n");
  Vec h(want.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  expect_matrix(h, want, 9);
}

// No rotation has been computed (the zero matrix): the Hessian is kept as
// read rather than wiped out.
TEST_F(Hess, ZeroRotationLeavesTheHessianAsRead) {
  optset.inhess = 2;
  atoms(2);
  zmatrot.rot = {};
  const Vec want = exact_symmetric(6, 39);
  input("&hess\n" + outhess_body(want, 6) + "&\n");
  Vec h(want.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  expect_matrix(h, want, 6);
}

// Only the lower triangle is read; the upper one is its mirror.
TEST_F(Hess, UpperTriangleIsTheMirrorOfTheLowerOne) {
  optset.inhess = 0;
  input("&hess\n   1\n   1  2.0\n   2  3.0  4.0\n   3  5.0  6.0  7.0\n&\n");
  Vec h(std::size_t(kLd * kLd), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  Vec want(h.size(), kMarker);
  const double lower[3][3] = {{2, 0, 0}, {3, 4, 0}, {5, 6, 7}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) at(want, i, j) = at(want, j, i) = lower[i - 1][j - 1];
  expect_matrix(h, want, 3);
}

// ===========================================================================
// &hess format=free

TEST_F(Hess, FreeFormatRows) {
  optset.inhess = 2;
  atoms(2);
  const Vec r = exact_values(36, 3);
  std::string text = "&gen\n&\n&hess format=free\n";
  Vec want(std::size_t(kLd * kLd), kMarker);
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= i; ++j) {
      const double x = r[std::size_t(i * 6 + j - 7)] + 1.0 / 3.0;  // many digits
      at(want, i, j) = at(want, j, i) = x;
      char b[40];
      std::snprintf(b, sizeof b, " %.17g", x);
      text += b;
    }
    text += "\n";
  }
  input(text + "&\n");
  Vec h(want.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  expect_matrix(h, want, 6);
  EXPECT_EQ(out(), reading_lines(6, "in free format"));
}

// ===========================================================================
// &hess n: the partial Hessian of a numerical-Hessian restart

TEST_F(Hess, PartialHessianRoundTripForEveryCount) {
  atoms(3);
  const Vec h0 = exact_symmetric(9, 51);
  const Vec g = exact_values(4 * 9, 52);
  for (int k = 1; k <= 16; ++k) {
    hesinp = hesinp_blk{};
    FArray<double, plimit::npa, 3>* tables[4] = {&hesinp.gener, &hesinp.gdipx, &hesinp.gdipy, &hesinp.gdipz};
    for (int t = 0; t < 4; ++t)
      for (int a = 1; a <= 3; ++a)
        for (int c = 1; c <= 3; ++c) (*tables[t])(a, c) = g[std::size_t(9 * t + 3 * (a - 1) + c - 1)];
    const std::string body = outhesc_body(h0, 9, k);
    hesinp = hesinp_blk{};
    dir_.connect_input(kBody, "restart.in", body);
    Vec h(h0.size(), kMarker);
    INHESC(kBody, h.data(), kLd, 9, k);
    for (int j = 1; j <= kLd; ++j)
      for (int i = 1; i <= kLd; ++i)
        ASSERT_EQ(at(h, i, j), (j <= k / 2 && i <= 9) ? h0[std::size_t(i - 1 + (j - 1) * kLd)] : kMarker)
            << "count " << k << " (" << i << "," << j << ")";
    for (int t = 0; t < 4; ++t)
      for (int a = 1; a <= 3; ++a)
        for (int c = 1; c <= 3; ++c)
          ASSERT_EQ((*tables[t])(a, c), g[std::size_t(9 * t + 3 * (a - 1) + c - 1)]) << "count " << k;
  }
}

// Through the section: the count word goes to hessopt.
TEST_F(Hess, CountWordReadsThePartialHessian) {
  atoms(3);
  optset.inhess = 2;
  const Vec h0 = exact_symmetric(9, 61);
  hesinp.gener(3, 3) = 2.5;
  hesinp.gdipz(1, 2) = -1.25;
  char head[16];
  std::snprintf(head, sizeof head, "&hess%7d\n", 7);
  const std::string body = outhesc_body(h0, 9, 7);
  hesinp = hesinp_blk{};
  input(std::string("&gen\n&\n") + head + body + "&\n");
  Vec h(h0.size(), kMarker);
  int fallback = 0;
  KEYHESS(h.data(), kLd, fallback);
  EXPECT_EQ(hessopt.nhess, 7);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 9; ++i) ASSERT_EQ(at(h, i, j), h0[std::size_t(i - 1 + (j - 1) * kLd)]);
  EXPECT_EQ(at(h, 1, 4), kMarker);
  EXPECT_EQ(hesinp.gener(3, 3), 2.5);
  EXPECT_EQ(hesinp.gdipz(1, 2), -1.25);
}

// ===========================================================================
// Fatal texts

struct FatalCase {
  const char* name;
  int inhess, natom;
  const char* text;
  Lines want;
};

// Free-format lines: one blank before each text.
Lines with_head(const std::string& second) { return {"  error reading hessian from .in file", second}; }

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class HessFatal : public Hess, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(HessFatal, Message) {
  const FatalCase& c = GetParam();
  optset.inhess = c.inhess;
  atoms(c.natom);
  input(c.text);
  const Lines got = fatal([] {
    Vec h(std::size_t(kLd * kLd), 0.0);
    int fallback = 0;
    KEYHESS(h.data(), kLd, fallback);
  });
  EXPECT_EQ(got, c.want);
}

const char* const kGradientFailure[] = {
    "  error reading energy and dipole gradient", "  information from input file.  Check input:",
    "  should be 4 rows of length            3",   "  following partial hessian of            1",
    "  rows of length            3  in &hess section.", "  This may be due to using a restart file ",
    "  containing a partial hessian created by",   "  Torvex 3.0.  Numerical hessian restarts",
    "  using v3.0 restart files are not allowed in ", "  this version of Torvex."};

INSTANTIATE_TEST_SUITE_P(
    Texts, HessFatal,
    ::testing::Values(
        FatalCase{"SectionNotFound", 2, 1, "&gen\n&\n&zmat\n&\n", with_head("  start of $hess section not found")},
        FatalCase{"EndNotFound", 2, 1, "&hess\n   1\n   1  1.0\n", with_head("  end of $hess section not found")},
        FatalCase{"LineCountFails", 0, 1, "&hess\n 1\n 1 1.0\n 2 1.0\n&\n", with_head("  line count algorithm failed")},
        FatalCase{"TwoWordsNotFormatFree", 2, 1, "&hess format fixed\n&\n", {"  invalid &hess line "}},
        FatalCase{"TwoWordsFreeFirst", 2, 1, "&hess free format\n&\n", {"  invalid &hess line "}},
        FatalCase{"ThreeWords", 2, 1, "&hess format=free 3\n&\n", {"  invalid &hess line "}},
        FatalCase{"FreeFormatWithoutInhess2", 3, 1, "&hess format=free\n1\n&\n",
                  {"  invalid &hess line ", "  format=free option is only valid if ",
                   "  inhess=2 option is set in &gen section"}},
        FatalCase{"WrongCartesianDimension", 2, 2, "&hess\n   1\n   1  1.0\n   2  1.0  2.0\n   3  1.0  2.0  3.0\n&\n",
                  {"  error reading hessian from .in file", "  expected            6  cartesian coordinates"}},
        FatalCase{"FiveColumnReadError", 0, 1, "&hess\n   1\n   1  abc\n&\n",
                  {" Error reading from unit 12 in subr keyhess"}},
        FatalCase{"FreeFormatReadError", 2, 1, "&hess format=free\n1.0\n2.0 x\n3 4 5\n&\n",
                  {" Error reading from unit 12 in subr keyhess"}},
        FatalCase{"PartialColumnsShort", 2, 1, "&hess 6\n1.0 2.0 3.0\n4.0 5.0\n&\n",
                  {"  error reading partial hessian from input file", "  check input: should be            3  rows",
                   "  of length            3"}},
        FatalCase{"PartialColumnsAboveNat3", 2, 1, "&hess 8\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n&\n",
                  {"  error reading partial hessian from input file", "  check input: should be            4  rows",
                   "  of length            3"}},
        FatalCase{"PartialGradientsShort", 2, 1, "&hess 3\n1 2 3\n1 2 3\n1 2 3\n1 2\n&\n",
                  Lines(std::begin(kGradientFailure), std::end(kGradientFailure))}),
    [](const auto& info) { return std::string(info.param.name); });

// A dimension beyond the caller's array is refused before anything is
// stored.
TEST_F(Hess, HessianLargerThanItsArrayIsRefused) {
  optset.inhess = 0;
  input("&hess\n   1\n   1  1.0\n   2  1.0  2.0\n   3  1.0  2.0  3.0\n&\n");
  const Lines got = fatal([] {
    Vec h(4, 0.0);
    int fallback = 0;
    KEYHESS(h.data(), 2, fallback);
  });
  EXPECT_EQ(got, (Lines{"  error reading hessian from .in file", "  the hessian does not fit its array"}));
}

// The reading lines come before the dimension check.
TEST_F(Hess, WrongCartesianDimensionFollowsTheReadingLines) {
  optset.inhess = 2;
  atoms(2);
  input("&hess\n   1\n   1  1.0\n&\n");
  dir_.fatal_message([] {
    Vec h(std::size_t(kLd * kLd), 0.0);
    int fallback = 0;
    KEYHESS(h.data(), kLd, fallback);
  });
  const Lines all = dir_.lines();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(Lines(all.begin(), all.begin() + 2), reading_lines(1, "in five columns format"));
}

// ===========================================================================
// HESS1

// Hydrogen fluoride along x: one stretch, so each model has a closed form.
class Diatomic : public Hess {
 protected:
  void SetUp() override {
    Hess::SetUp();
    linflag.ilinear = 1;
    molecule({{1, 0.0, 0.0, 0.0, 0.6}, {9, r_, 0.0, 0.0, 1.3}}, {{1, 2}});
  }
  // h = k u u^T blocks with u = x: only the xx elements of the four blocks.
  void expect_stretch(const Vec& h, double k, double rel) {
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 6; ++i) {
        double want = 0.0;
        if ((i == 1 || i == 4) && (j == 1 || j == 4)) want = i == j ? k : -k;
        EXPECT_NEAR(at(h, i, j), want, rel * std::abs(k) + 1e-12) << i << "," << j;
      }
  }
  double r_ = 1.733;
};

TEST_F(Diatomic, SchlegelStretch) {
  optset.inhess = 0;
  kwopts.iopt(80) = 1;  // no Lindh terms of non-bonded pairs
  Vec h(std::size_t(kLd * kLd), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  // 1.734 / (R - B(1, 2))^3 with B(1, 2) = 0.3401.
  expect_stretch(h, 1.734 / std::pow(r_ - 0.3401, 3), 1e-6);
}

TEST_F(Diatomic, FischerStretch) {
  optset.inhess = -1;
  kwopts.iopt(80) = 1;
  Vec h(std::size_t(kLd * kLd), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  expect_stretch(h, 0.3601 * std::exp(-1.944 * (r_ - 0.6 - 1.3)), 1e-6);
}

TEST_F(Diatomic, LindhStretch) {
  optset.inhess = -3;
  Vec h(std::size_t(kLd * kLd), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  // Rows 1 and 2: alpha 0.3949, r_ref 2.10.
  expect_stretch(h, 0.45 * std::exp(0.3949 * (2.10 * 2.10 - r_ * r_)), 1e-6);
}

TEST_F(Diatomic, BadgerStretch) {
  optset.inhess = -2;
  Vec h(std::size_t(kLd * kLd), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  // E = k (d - R)^2 along the bond: 2k, k = c(1) c(9) / R^3.
  expect_stretch(h, 2.0 * 0.692 * 1.827 / std::pow(r_, 3), 1e-3);
}

// The Lindh terms of the non-bonded pairs come on top of the coordinate
// models unless iopt(80) is set.
TEST_F(Hess, NonBondedLindhTermsAreAdded) {
  molecule({{8, 0.0, 0.0, 0.0, 1.3}, {1, 1.81, 0.0, 0.0, 0.6}, {1, -0.4532, 1.7524, 0.0, 0.6}}, {{1, 2}, {1, 3}});
  for (int model : {-1, 0}) {
    optset.inhess = model;
    kwopts.iopt(80) = 1;
    Vec bare(std::size_t(kLd * kLd), kMarker);
    HESS1(bare.data(), kLd, xyz().data());
    kwopts.iopt(80) = 0;
    Vec full(bare.size(), kMarker);
    HESS1(full.data(), kLd, xyz().data());
    Vec lindh(bare.size(), 0.0);
    LINDH(lindh.data(), kLd, hessbond, 1);
    double dmax = 0, extra = 0;
    for (int j = 1; j <= 9; ++j)
      for (int i = 1; i <= 9; ++i) {
        dmax = std::max(dmax, std::abs(at(full, i, j) - at(bare, i, j) - at(lindh, i, j)));
        extra = std::max(extra, std::abs(at(lindh, i, j)));
      }
    EXPECT_LT(dmax, 1e-14) << model;
    EXPECT_GT(extra, 1e-4) << model;  // the H...H pair contributes
  }
}

// A coordinate list that cannot be held even at its full count ends in the
// unit Hessian, announced on the output and the log file.
TEST_F(Hess, ListThatCannotBeHeldGivesTheUnitHessian) {
  // Ammonia: three stretches, three bends and three wags, more than the
  // first pass's six, so HESS1 takes the list again at its full count.
  molecule({{7, 0.0, 0.0, 0.0, 1.3},
            {1, 1.77, 0.0, 0.72, 0.6},
            {1, -0.885, 1.533, 0.72, 0.6},
            {1, -0.885, -1.533, 0.72, 0.6}},
           {{1, 2}, {1, 3}, {1, 4}});
  for (int model : {-1, 0}) {
    optset.inhess = model;
    kwopts.iopt(80) = 1;
    hess1_list_cap = 7;
    Vec h(std::size_t(kLd * kLd), kMarker);
    HESS1(h.data(), kLd, xyz().data());
    hess1_list_cap = std::numeric_limits<int>::max();
    for (int j = 1; j <= 12; ++j)
      for (int i = 1; i <= 12; ++i) EXPECT_EQ(at(h, i, j), i == j ? 1.0 : 0.0) << model;
    // At the full count the same molecule gets its model.
    Vec m(std::size_t(kLd * kLd), kMarker);
    HESS1(m.data(), kLd, xyz().data());
    EXPECT_NE(at(m, 1, 1), 1.0) << model;
  }
  const Lines out = dir_.lines();
  // Free-format lines: one blank before each text.
  const Lines warn{"  WARNING: Unable to generate the requested guess hessian.",
                   "           Will use unit hessian as initial guess instead."};
  EXPECT_EQ(std::count(out.begin(), out.end(), warn[0]), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), warn[1]), 2);
  const Lines lg = log();
  EXPECT_EQ(std::count(lg.begin(), lg.end(), " WARNING: unit matrix used for initial hessian"), 2);
}

// Water: every model path gives a symmetric Hessian that does not move the
// energy under a translation, and each matches its model.
TEST_F(Hess, ModelPathsOnWater) {
  molecule({{8, 0.0, 0.0, 0.0, 1.3}, {1, 1.81, 0.0, 0.0, 0.6}, {1, -0.4532, 1.7524, 0.0, 0.6}}, {{1, 2}, {1, 3}});
  molsize.natcom = 3;
  struct Case {
    int inhess;
    double trans_tol;
  };
  Vec prev;
  for (const Case& c : {Case{-3, 1e-12}, Case{-2, 1e-4}, Case{-1, 1e-12}, Case{0, 1e-12}}) {
    optset.inhess = c.inhess;
    hessnat.natcom = 0;
    Vec h(std::size_t(kLd * kLd), kMarker);
    HESS1(h.data(), kLd, xyz().data());
    EXPECT_EQ(hessnat.natcom, 3);
    EXPECT_LT(asymmetry(h, 9), 1e-12) << c.inhess;
    for (int k = 0; k < 3; ++k) {
      for (int i = 1; i <= 9; ++i) {
        double s = 0;
        for (int a = 0; a < 3; ++a) s += at(h, i, 3 * a + k + 1);
        EXPECT_NEAR(s, 0.0, c.trans_tol) << "inhess " << c.inhess << " row " << i;
      }
    }
    EXPECT_GT(std::abs(at(h, 4, 4)), 0.01);
    if (!prev.empty()) {
      EXPECT_GT(std::abs(at(h, 4, 4) - prev[std::size_t(3 + 3 * kLd)]), 1e-6) << c.inhess;
    }
    prev = h;
    // The model the path names.
    Vec want(h.size(), kMarker);
    if (c.inhess == -3) {
      BondMatrix b;
      BONDIT(b, bondtab.iconn);
      HBONDIT(b);
      LINDH(want.data(), kLd, b, 0);
      expect_matrix(h, want, 9);
    } else if (c.inhess == -2) {
      BADGER(want.data(), kLd, xyz().data());
      expect_matrix(h, want, 9);
    }
  }
}

TEST_F(Hess, UnitFileAndKeptPaths) {
  atoms(2);
  const Vec s = exact_symmetric(6, 71);
  // 1: the unit matrix.
  optset.inhess = 1;
  Vec h = s;
  HESS1(h.data(), kLd, nullptr);
  Vec unit(h.size(), kMarker);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) at(unit, i, j) = i == j ? 1.0 : 0.0;
  expect_matrix(h, unit, 6);
  // 4 and 5: the Hessian file.
  SAVHESS(s.data(), kLd, 6);
  for (int code : {4, 5}) {
    optset.inhess = code;
    Vec f(s.size(), kMarker);
    HESS1(f.data(), kLd, nullptr);
    expect_matrix(f, s, 6);
  }
  // Any other value keeps h.
  for (int code : {6, -4}) {
    optset.inhess = code;
    Vec k = s;
    HESS1(k.data(), kLd, nullptr);
    EXPECT_EQ(k, s);
  }
}

// Water in C2v (the symmetry tests' set-up), its hydrogens bonded to O.
class SymWater : public Hess {
 protected:
  void SetUp() override {
    Hess::SetUp();
    usesym_testing::water_c2v();
    for (int k = 1; k <= symcnt.nsymop; ++k)
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          if (std::abs(symmap.rotop(i, j, k)) < 1e-12) symmap.rotop(i, j, k) = 0.0;
    symatm.iatsym(1) = 1;
    symatm.iatsym(2) = 1;
    symatm.iatsym(3) = -2;
    atprop.cov(1) = 1.3;
    atprop.cov(2) = atprop.cov(3) = 0.6;
    bondtab.iconn(1, 2) = bondtab.iconn(2, 1) = bondtab.iconn(1, 3) = bondtab.iconn(3, 1) = 1;
    optcnt.nat3 = 9;
    UNITVEC();
  }
  Vec xyz() const {
    Vec v;
    for (int a = 1; a <= 3; ++a)
      for (int c = 1; c <= 3; ++c) v.push_back(atomtab.xyz(a, c));
    return v;
  }
};

// inhess 3 with a Hessian of the wrong size: the warning, then the Schlegel
// model, symmetrized and printed.
TEST_F(SymWater, WrongSizedInternalHessianFallsBackToSchlegel) {
  optset.inhess = 3;
  optcnt.nopt = 5;
  kwopts.ip(192) = 5;
  input("&hess\n" + outhess_body(exact_symmetric(3, 81), 3) + "&\n");
  Vec h(std::size_t(kLd * kLd), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  EXPECT_EQ(optset.inhess, 0);
  const Lines o = out();
  Lines head = reading_lines(3, "in five columns format");
  for (const char* l : {"", "  error reading hessian from .in file", "  expected            5  internal coordinates",
                        "  using internally generated hessian instead", ""})
    head.push_back(l);
  ASSERT_GE(o.size(), head.size());
  EXPECT_EQ(Lines(o.begin(), o.begin() + long(head.size())), head);
  const std::string text = dir_.text();
  EXPECT_NE(text.find("initial hessian (unsymmetrized)"), std::string::npos);
  EXPECT_NE(text.find("initial hessian\n"), std::string::npos);

  // The same as the Schlegel path asked for directly.
  dir_.connect_output();
  optset.inhess = 0;
  kwopts.ip(192) = 1;
  Vec s(h.size(), kMarker);
  HESS1(s.data(), kLd, xyz().data());
  expect_matrix(h, s, 9);
  EXPECT_LT(asymmetry(h, 9), 1e-12);
}

// inhess 3 with a matching Hessian: taken as read, not symmetrized (it is
// not invariant) and not printed.
TEST_F(SymWater, MatchingInternalHessianIsTakenAsRead) {
  optset.inhess = 3;
  optcnt.nopt = 4;
  kwopts.ip(192) = 5;
  const Vec want = exact_symmetric(4, 91);
  input("&hess\n" + outhess_body(want, 4) + "&\n");
  Vec h(want.size(), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  EXPECT_EQ(optset.inhess, 3);
  expect_matrix(h, want, 4);
  EXPECT_EQ(out(), reading_lines(4, "in five columns format"));
}

// A Cartesian Hessian from &hess is symmetrized over the fold operations.
TEST_F(SymWater, CartesianHessianIsSymmetrized) {
  optset.inhess = 2;
  const Vec raw = exact_symmetric(9, 95);
  input("&hess\n" + outhess_body(raw, 9) + "&\n");
  Vec h(raw.size(), kMarker);
  HESS1(h.data(), kLd, xyz().data());
  Vec want = raw;
  SYMHESS(want.data(), kLd);
  expect_matrix(h, want, 9);
  double moved = 0;
  for (int j = 1; j <= 9; ++j)
    for (int i = 1; i <= 9; ++i) moved = std::max(moved, std::abs(at(h, i, j) - at(raw, i, j)));
  EXPECT_GT(moved, 0.1);
}

// ===========================================================================
// Small helpers

TEST_F(Hess, UnihessAndMixhess) {
  atoms(2);
  Vec h(std::size_t(kLd * kLd), kMarker);
  UNIHESS(h.data(), kLd, 4);
  for (int j = 1; j <= kLd; ++j)
    for (int i = 1; i <= kLd; ++i) ASSERT_EQ(at(h, i, j), (i <= 4 && j <= 4) ? (i == j ? 1.0 : 0.0) : kMarker);
  const Vec s = exact_symmetric(6, 5);
  Vec g(s.size(), kMarker);
  kwopts.ip(192) = 5;
  MIXHESS(s.data(), kLd, g.data());
  expect_matrix(g, s, 6);
  EXPECT_NE(dir_.text().find("mixed hessian 1"), std::string::npos);
}

}  // namespace
