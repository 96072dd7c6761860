// Symmetrization of gradients, Hessians and dipole derivatives over the fold
// operations, checked against the group average built here from the
// operation matrices and an atom map found from the atom positions; the
// image copies; and the elementary gradient operations.
#include "main/coords/grad2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

namespace ut = usesym_testing;
using Vec = std::vector<double>;

// ---- the group, independently of the routines' tables ---------------------

// The atom that operation g carries atom a onto, from the positions.
int image_of(int a, int g) {
  double p[3] = {0, 0, 0};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) p[i - 1] += symmap.rotop(i, j, g) * atomtab.xyz(a, j);
  for (int b = 1; b <= molsize.natom; ++b) {
    double d = 0;
    for (int c = 1; c <= 3; ++c) d += std::abs(p[c - 1] - atomtab.xyz(b, c));
    if (d < 1e-6) return b;
  }
  ADD_FAILURE() << "no image of atom " << a << " under operation " << g;
  return a;
}

// Exact 0 and +-1 entries (the shared set-up's C2 carries sin(pi)).
void clean_rotop() {
  for (int k = 1; k <= symcnt.nsymop; ++k)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (std::abs(symmap.rotop(i, j, k)) < 1e-12) symmap.rotop(i, j, k) = 0.0;
}

// Representatives: the lowest atom of each orbit positive, the others point
// to it with a negative number.
void set_representatives() {
  for (int a = 1; a <= molsize.natom; ++a) {
    int r = a;
    for (int g = 1; g <= symcnt.nsymop; ++g) r = std::min(r, image_of(a, g));
    symatm.iatsym(a) = r == a ? 1 : -r;
  }
}

void water() {
  ut::water_c2v();
  clean_rotop();
  set_representatives();
}
void ammonia() {
  ut::ammonia_c3v();
  set_representatives();
}

int n3() { return 3 * molsize.natom; }
double rot(int g, int i, int j) { return symmap.rotop(i, j, g); }

// Q(g) g for a 3N vector (atom a's components go to image_of(a, g), rotated).
Vec act(int g, const Vec& v) {
  Vec w(v.size(), 0.0);
  for (int a = 1; a <= molsize.natom; ++a) {
    const int b = image_of(a, g);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) w[std::size_t(3 * (b - 1) + i - 1)] += rot(g, i, j) * v[std::size_t(3 * (a - 1) + j - 1)];
  }
  return w;
}

// Q(g) H Q(g)^T for a 3N x 3N matrix (column-major, leading dimension 3N).
Vec conj(int g, const Vec& h) {
  const int n = n3();
  Vec t(h.size()), c(h.size());
  // Columns: t(:, j) = Q h(:, j); then rows: c = t Q^T, i.e. rows of t^T.
  for (int j = 0; j < n; ++j) {
    const Vec col(h.begin() + j * n, h.begin() + (j + 1) * n);
    const Vec q = act(g, col);
    std::copy(q.begin(), q.end(), t.begin() + j * n);
  }
  for (int i = 0; i < n; ++i) {
    Vec row(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) row[std::size_t(j)] = t[std::size_t(i + j * n)];
    const Vec q = act(g, row);
    for (int j = 0; j < n; ++j) c[std::size_t(i + j * n)] = q[std::size_t(j)];
  }
  return c;
}

Vec average_vec(const Vec& v) {
  Vec s(v.size(), 0.0);
  for (int g = 1; g <= symcnt.nsymop; ++g) {
    const Vec w = act(g, v);
    for (std::size_t e = 0; e < s.size(); ++e) s[e] += w[e] / symcnt.nsymop;
  }
  return s;
}
Vec average_mat(const Vec& h) {
  Vec s(h.size(), 0.0);
  for (int g = 1; g <= symcnt.nsymop; ++g) {
    const Vec c = conj(g, h);
    for (std::size_t e = 0; e < s.size(); ++e) s[e] += c[e] / symcnt.nsymop;
  }
  return s;
}

double max_diff(const Vec& a, const Vec& b) {
  double d = 0;
  for (std::size_t e = 0; e < a.size(); ++e) d = std::max(d, std::abs(a[e] - b[e]));
  return d;
}

// ---- conversions ----------------------------------------------------------

Vec from_grad(const GradArray& g) {
  Vec v;
  for (int a = 1; a <= molsize.natom; ++a)
    for (int c = 1; c <= 3; ++c) v.push_back(g(a, c));
  return v;
}
void to_grad(const Vec& v, GradArray& g) {
  for (int a = 1; a <= molsize.natom; ++a)
    for (int c = 1; c <= 3; ++c) g(a, c) = v[std::size_t(3 * (a - 1) + c - 1)];
}

// A random symmetric 3N x 3N matrix.
Vec random_symmetric(unsigned seed) {
  const int n = n3();
  Vec r = ut::random_values(std::size_t(n * n), seed), h(r.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) h[std::size_t(i + j * n)] = r[std::size_t(i + j * n)] + r[std::size_t(j + i * n)];
  return h;
}

// Copies a 3N x 3N matrix into leading dimension ld (the rest filled with
// a marker) and back.
constexpr double kMarker = 777.0;
Vec widen(const Vec& h, int ld) {
  const int n = n3();
  Vec w(std::size_t(ld * ld), kMarker);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) w[std::size_t(i + j * ld)] = h[std::size_t(i + j * n)];
  return w;
}
Vec narrow(const Vec& w, int ld) {
  const int n = n3();
  Vec h(std::size_t(n * n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) h[std::size_t(i + j * n)] = w[std::size_t(i + j * ld)];
  return h;
}
// Entries outside the leading 3N x 3N block still hold the marker.
bool margin_untouched(const Vec& w, int ld) {
  const int n = n3();
  for (int j = 0; j < ld; ++j)
    for (int i = 0; i < ld; ++i)
      if ((i >= n || j >= n) && w[std::size_t(i + j * ld)] != kMarker) return false;
  return true;
}

class SymTest : public ::testing::Test {
 protected:
  void SetUp() override {
    atomtab = atomtab_blk{};
    symflag = symflag_blk{};
    symmap = symmap_blk{};
    symatm = symatm_blk{};
    symops = symops_blk{};
  }
};

// ---- nfoldop 1 ------------------------------------------------------------

TEST_F(SymTest, OneFoldOperationChangesNothing) {
  ammonia();
  symflag.nfoldop = 1;  // the full tables are in place, but only the identity folds
  GradArray g, d1, d2, d3;
  const Vec r = ut::random_values(4 * 200 * 3, 5);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) {
      g(a, c) = r[std::size_t(a - 1 + 200 * (c - 1))];
      d1(a, c) = r[std::size_t(600 + a - 1 + 200 * (c - 1))];
      d2(a, c) = r[std::size_t(1200 + a - 1 + 200 * (c - 1))];
      d3(a, c) = r[std::size_t(1800 + a - 1 + 200 * (c - 1))];
    }
  const GradArray g0 = g, e1 = d1, e2 = d2, e3 = d3;
  const int ld = 14;
  Vec h = widen(ut::random_values(144, 6), ld);
  const Vec h0 = h;
  SYMGRAD(g);
  SYMGRAD2(g);
  SYMHESS(h.data(), ld);
  SYMHESS2(h.data(), ld);
  SYMDIPD2(d1, d2, d3);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) {
      ASSERT_EQ(g(a, c), g0(a, c));
      ASSERT_EQ(d1(a, c), e1(a, c));
      ASSERT_EQ(d2(a, c), e2(a, c));
      ASSERT_EQ(d3(a, c), e3(a, c));
    }
  EXPECT_EQ(h, h0);
}

// ---- SYMGRAD --------------------------------------------------------------

struct MoleculeCase {
  const char* name;
  void (*setup)();
};
void PrintTo(const MoleculeCase& c, std::ostream* os) { *os << c.name; }
class SymMolecule : public SymTest, public ::testing::WithParamInterface<MoleculeCase> {};

TEST_P(SymMolecule, SymmetricGeometryIsUnchanged) {
  GetParam().setup();
  // The fixture's own tables agree with the positions.
  for (int g = 1; g <= symcnt.nsymop; ++g)
    for (int a = 1; a <= molsize.natom; ++a) ASSERT_EQ(symmap.iopmap(a, g), image_of(a, g));
  GradArray g;
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= molsize.natom; ++a) g(a, c) = atomtab.xyz(a, c);
  SYMGRAD(g);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= molsize.natom; ++a) EXPECT_NEAR(g(a, c), atomtab.xyz(a, c), 1e-12);
}

TEST_P(SymMolecule, DistortedGeometryBecomesTheOrbitAverage) {
  GetParam().setup();
  GradArray g;
  const Vec r = ut::random_values(std::size_t(n3()), 11);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= molsize.natom; ++a) g(a, c) = atomtab.xyz(a, c) + 0.05 * r[std::size_t(3 * (a - 1) + c - 1)];
  const Vec before = from_grad(g);
  const Vec want = average_vec(before);
  g(molsize.natom + 1, 2) = 4.5;  // beyond the atoms: not touched
  SYMGRAD(g);
  const Vec got = from_grad(g);
  EXPECT_LT(max_diff(got, want), 1e-13);
  // The representative atom moved as well.
  EXPECT_GT(max_diff(Vec(got.begin(), got.begin() + 6), Vec(before.begin(), before.begin() + 6)), 1e-3);
  EXPECT_EQ(g(molsize.natom + 1, 2), 4.5);
  // Invariant under every operation.
  for (int op = 1; op <= symcnt.nsymop; ++op) EXPECT_LT(max_diff(act(op, got), got), 1e-13);
}

// ---- SYMHESS --------------------------------------------------------------

TEST_P(SymMolecule, HessianBecomesTheGroupAverage) {
  GetParam().setup();
  const int ld = n3() + 3;
  const Vec s = random_symmetric(21);
  Vec h = widen(s, ld);
  SYMHESS(h.data(), ld);
  EXPECT_LT(max_diff(narrow(h, ld), average_mat(s)), 1e-13);
  EXPECT_TRUE(margin_untouched(h, ld));
}

TEST_P(SymMolecule, InvariantHessianIsUnchanged) {
  GetParam().setup();
  const int ld = n3();
  const Vec inv = average_mat(random_symmetric(22));
  for (int op = 1; op <= symcnt.nsymop; ++op) ASSERT_LT(max_diff(conj(op, inv), inv), 1e-13);
  Vec h = inv;
  SYMHESS(h.data(), ld);
  EXPECT_LT(max_diff(h, inv), 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Molecules, SymMolecule,
                         ::testing::Values(MoleculeCase{"water", water}, MoleculeCase{"ammonia", ammonia}),
                         [](const auto& info) { return std::string(info.param.name); });

// Water: the upper block triangle disagrees with the lower one in the
// blocks (1, 2) and (1, 3), which no averaging reads; the result is the
// symmetric average of the lower triangle, and its upper blocks are the
// transposes of the lower ones.
TEST_F(SymTest, AsymmetricTrianglesGiveTheSymmetricAverageOfTheLowerOne) {
  water();
  const int n = n3(), ld = n;
  const Vec s = random_symmetric(31);
  Vec h = s;
  const Vec junk = ut::random_values(std::size_t(n * n), 32);
  for (int j = 4; j <= 9; ++j)  // columns of atoms 2 and 3
    for (int i = 1; i <= 3; ++i) h[std::size_t(i - 1 + (j - 1) * n)] = 10.0 * junk[std::size_t(i - 1 + (j - 1) * n)];
  SYMHESS(h.data(), ld);
  const Vec want = average_mat(s);
  EXPECT_LT(max_diff(h, want), 1e-13);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_EQ(h[std::size_t(i + j * n)], h[std::size_t(j + i * n)]) << i << " " << j;
}

// ---- image copies ---------------------------------------------------------

// A symmetric field whose image atoms were overwritten comes back from the
// representatives.
TEST_P(SymMolecule, Symgrad2RegeneratesImageAtoms) {
  GetParam().setup();
  const Vec want = average_vec(ut::random_values(std::size_t(n3()), 41));
  GradArray g;
  to_grad(want, g);
  for (int a = 1; a <= molsize.natom; ++a)
    if (symatm.iatsym(a) <= 0)
      for (int c = 1; c <= 3; ++c) g(a, c) = 99.0 + c;
  SYMGRAD2(g);
  EXPECT_LT(max_diff(from_grad(g), want), 1e-13);
}

TEST_P(SymMolecule, Symhess2RegeneratesImageColumns) {
  GetParam().setup();
  const int n = n3(), ld = n + 2;
  const Vec want = average_mat(random_symmetric(42));
  Vec h = widen(want, ld);
  for (int a = 1; a <= molsize.natom; ++a)
    if (symatm.iatsym(a) <= 0)
      for (int j = 3 * a - 2; j <= 3 * a; ++j)
        for (int i = 1; i <= n; ++i) h[std::size_t(i - 1 + (j - 1) * ld)] = -55.0;
  SYMHESS2(h.data(), ld);
  EXPECT_LT(max_diff(narrow(h, ld), want), 1e-13);
  EXPECT_TRUE(margin_untouched(h, ld));
}

// Dipole derivatives D(a)(alpha, k) transform as D(g a) = R D(a) R^T.
TEST_P(SymMolecule, Symdipd2RegeneratesImageTensors) {
  GetParam().setup();
  const int natom = molsize.natom;
  const Vec r = ut::random_values(std::size_t(9 * natom), 43);
  auto tensor = [&](const Vec& v, int a, int i, int k) { return v[std::size_t(9 * (a - 1) + 3 * (k - 1) + i - 1)]; };
  // The group average of the tensors.
  Vec want(r.size(), 0.0);
  for (int g = 1; g <= symcnt.nsymop; ++g)
    for (int a = 1; a <= natom; ++a) {
      const int b = image_of(a, g);
      for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) {
          double s = 0;
          for (int p = 1; p <= 3; ++p)
            for (int q = 1; q <= 3; ++q) s += rot(g, i, p) * tensor(r, a, p, q) * rot(g, k, q);
          want[std::size_t(9 * (b - 1) + 3 * (k - 1) + i - 1)] += s / symcnt.nsymop;
        }
    }
  GradArray dx, dy, dz;
  for (int a = 1; a <= natom; ++a) {
    const bool image = symatm.iatsym(a) <= 0;
    for (int k = 1; k <= 3; ++k) {
      dx(a, k) = image ? 13.0 : tensor(want, a, 1, k);
      dy(a, k) = image ? 13.0 : tensor(want, a, 2, k);
      dz(a, k) = image ? 13.0 : tensor(want, a, 3, k);
    }
  }
  SYMDIPD2(dx, dy, dz);
  for (int a = 1; a <= natom; ++a)
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(dx(a, k), tensor(want, a, 1, k), 1e-13);
      EXPECT_NEAR(dy(a, k), tensor(want, a, 2, k), 1e-13);
      EXPECT_NEAR(dz(a, k), tensor(want, a, 3, k), 1e-13);
    }
}

// ---- ROT3X3 ---------------------------------------------------------------

TEST_F(SymTest, Rot3x3IsTheConjugateByTheOperation) {
  ammonia();
  const Vec a = ut::random_values(9, 51);
  for (int op = 1; op <= symcnt.nsymop; ++op) {
    double b[9], t[9];
    ROT3X3(a.data(), b, t, op);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) {
        double s = 0;
        for (int p = 1; p <= 3; ++p)
          for (int q = 1; q <= 3; ++q) s += rot(op, i, p) * a[std::size_t(p - 1 + 3 * (q - 1))] * rot(op, k, q);
        EXPECT_NEAR(b[i - 1 + 3 * (k - 1)], s, 1e-14);
      }
  }
}

// ---- elementary operations ------------------------------------------------

TEST_F(SymTest, ElementaryOperationsStopAtTheLastAtom) {
  molsize.natom = 3;
  GradArray g, d;
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) {
      g(a, c) = a + 0.25 * c;
      d(a, c) = 100.0 * c - a;
    }
  ADDGRAD(g, d);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) ASSERT_EQ(g(a, c), a <= 3 ? 100.0 * c + 0.25 * c : a + 0.25 * c) << a << c;
  SCALGRAD(g, -2.0);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) ASSERT_EQ(g(a, c), a <= 3 ? -2.0 * (100.0 * c + 0.25 * c) : a + 0.25 * c) << a << c;
  GRAD0(g);
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= 200; ++a) ASSERT_EQ(g(a, c), a <= 3 ? 0.0 : a + 0.25 * c) << a << c;
  // d itself is only read.
  EXPECT_EQ(d(2, 3), 298.0);
}

}  // namespace
