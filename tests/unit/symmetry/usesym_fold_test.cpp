// Symmetrization of matrices by atom-pair blocks: the shell rotations of
// GETROT, the block rotations ROTMAT and ROTTAM against explicit Kronecker
// products, FOLDMAT against closed-form Gaussian overlap matrices and the
// group average of the whole matrix, SYMMAT's regeneration of matrices from
// their canonical blocks, the matrix store, the grid images of SYMXYZ, the
// two vector routines, and the refusals of oversized atoms and batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/symmetry/usesym.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Shells = std::vector<std::vector<int>>;
using Mat = std::vector<double>;  // column-major, leading dimension given at each use
namespace ut = usesym_testing;

int nf(int l) { return l * (l + 1) / 2; }

// ---- helpers: the representation of the group on the basis ----------------

// The d, f and g rotations of every operation in the Cartesian form, as the
// setup program stores them.
void fill_shell_rotations() {
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    GETLROT(&symmap.rotop(1, 1, k), &symatm.rotdao(1, 1, k), 6, 3, 0);
    GETLROT(&symmap.rotop(1, 1, k), &symrot.rotfao(1, 1, k), 10, 4, 0);
    GETLROT(&symmap.rotop(1, 1, k), &symrot.rotgao(1, 1, k), 15, 5, 0);
  }
}

// Operation matrices of water whose entries are 0 or +-1 exactly (the C2 of
// the shared set-up carries sin(pi) ~ 1e-16).
void clean_rotop() {
  for (int k = 1; k <= symcnt.nsymop; ++k)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (std::abs(symmap.rotop(i, j, k)) < 1e-12) symmap.rotop(i, j, k) = 0.0;
}

// Rotation of the Cartesian components of shell type l under operation k
// (n x n, n the component count).
Mat shell_rot(int l, int k) {
  const int n = nf(l);
  Mat r(static_cast<std::size_t>(n * n), 0.0);
  GETLROT(&symmap.rotop(1, 1, k), r.data(), n, l, 0);
  return r;
}

// The rotation of all functions of atom a (block-diagonal by shells).
Mat atom_rot(int a, int k) {
  const int n = atshell.naf(a);
  Mat r(static_cast<std::size_t>(n * n), 0.0);
  int off = 0;
  for (int s = 1; s <= blkrot.ncblk(a); ++s) {
    const int l = blkrot.ibkl(a, s), m = nf(l);
    const Mat b = shell_rot(l, k);
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) r[static_cast<std::size_t>((off + i) + (off + j) * n)] = b[static_cast<std::size_t>(i + j * m)];
    off += m;
  }
  return r;
}

// Q(g): the functions of atom a go to those of iopmap(a, g), rotated, so that
// a matrix F of the basis is invariant when Q F Q^T = F.
Mat full_rep(int g) {
  const int n = basdim.nfb;
  Mat q(static_cast<std::size_t>(n) * n, 0.0);
  for (int a = 1; a <= molsize.natom; ++a) {
    const int b = symmap.iopmap(a, g), na = atshell.naf(a);
    const Mat r = atom_rot(a, g);
    for (int j = 0; j < na; ++j)
      for (int i = 0; i < na; ++i)
        q[static_cast<std::size_t>(atfunc.nast(b - 1) + i) + static_cast<std::size_t>(atfunc.nast(a - 1) + j) * n] =
            r[static_cast<std::size_t>(i + j * na)];
  }
  return q;
}

Mat matmul(const Mat& a, const Mat& b, int n, bool bt = false) {
  Mat c(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) {
      const double bkj = bt ? b[static_cast<std::size_t>(j) + static_cast<std::size_t>(k) * n]
                            : b[static_cast<std::size_t>(k) + static_cast<std::size_t>(j) * n];
      if (bkj == 0.0) continue;
      for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n] += a[static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * n] * bkj;
    }
  return c;
}

// Q F Q^T.
Mat conjugate(const Mat& q, const Mat& f, int n) { return matmul(matmul(q, f, n), q, n, true); }

// The group average (1/|G|) sum_g Q(g) F Q(g)^T over all operations.
Mat group_average(const Mat& f) {
  const int n = basdim.nfb;
  Mat s(f.size(), 0.0);
  for (int g = 1; g <= symcnt.nsymop; ++g) {
    const Mat c = conjugate(full_rep(g), f, n);
    for (std::size_t e = 0; e < s.size(); ++e) s[e] += c[e];
  }
  for (double& x : s) x /= symcnt.nsymop;
  return s;
}

// Largest |Q(g) F Q(g)^T - F| over all operations; for a matrix that
// transforms contragrediently (an inverse overlap matrix) |Q^T F Q - F|.
double invariance_error(const Mat& f, bool contra = false) {
  const int n = basdim.nfb;
  double d = 0.0;
  for (int g = 1; g <= symcnt.nsymop; ++g) {
    Mat q = full_rep(g);
    if (contra) {
      Mat t(q.size());
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i + j * n)] = q[static_cast<std::size_t>(j + i * n)];
      q = t;
    }
    d = std::max(d, max_diff(conjugate(q, f, n), f));
  }
  return d;
}

Mat random_symmetric(int n, unsigned seed) {
  Mat a = random_mat(n, n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) {
      const double v = 0.5 * (a[static_cast<std::size_t>(i + j * n)] + a[static_cast<std::size_t>(j + i * n)]);
      a[static_cast<std::size_t>(i + j * n)] = a[static_cast<std::size_t>(j + i * n)] = v;
    }
  return a;
}

// ---- closed-form overlaps of normalized Cartesian Gaussians ----------------

double dfact(int n) {  // n!! for odd n >= -1
  double r = 1.0;
  for (; n > 1; n -= 2) r *= n;
  return r;
}

// One-dimensional overlaps s(i, j) of x^i e^{-a (x-A)^2} and x^j e^{-b (x-B)^2}
// for i, j <= 2 (Obara-Saika recursion).
void overlap_1d(double a, double A, double b, double B, double s[3][3]) {
  const double p = a + b, P = (a * A + b * B) / p, mu = a * b / p;
  const double xa = P - A, xb = P - B;
  for (int i = 0; i < 3; ++i) std::fill(s[i], s[i] + 3, 0.0);
  s[0][0] = std::sqrt(M_PI / p) * std::exp(-mu * (A - B) * (A - B));
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) {
      if (i == 0 && j == 0) continue;
      if (i > 0) {
        double v = xa * s[i - 1][j];
        if (i > 1) v += (i - 1) * s[i - 2][j] / (2 * p);
        if (j > 0) v += j * s[i - 1][j - 1] / (2 * p);
        s[i][j] = v;
      } else {
        double v = xb * s[i][j - 1];
        if (j > 1) v += (j - 1) * s[i][j - 2] / (2 * p);
        s[i][j] = v;
      }
    }
}

// The overlap matrix of a basis of s, p and d shells, one primitive of the
// given exponent per shell (exps parallel to the shells of set_basis), each
// Cartesian component normalized, in the component order of the shell
// tables.
Mat overlap_matrix(const std::vector<std::vector<double>>& exps) {
  struct Fn {
    int atom;
    double a;
    int e[3];
  };
  std::vector<Fn> fns;
  for (int at = 1; at <= molsize.natom; ++at)
    for (int s = 1; s <= blkrot.ncblk(at); ++s) {
      const int l = blkrot.ibkl(at, s);
      for (int t = 1; t <= nf(l); ++t)
        fns.push_back({at, exps[static_cast<std::size_t>(at - 1)][static_cast<std::size_t>(s - 1)],
                       {shtab.lx(t, l) - 1, shtab.ly(t, l) - 1, shtab.lz(t, l) - 1}});
    }
  const int n = static_cast<int>(fns.size());
  auto norm = [](const Fn& f) {
    const int L = f.e[0] + f.e[1] + f.e[2];
    return std::sqrt(std::pow(2 * f.a / M_PI, 1.5) * std::pow(4 * f.a, L) /
                     (dfact(2 * f.e[0] - 1) * dfact(2 * f.e[1] - 1) * dfact(2 * f.e[2] - 1)));
  };
  Mat s(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const Fn &f = fns[static_cast<std::size_t>(i)], &g = fns[static_cast<std::size_t>(j)];
      double v = norm(f) * norm(g);
      for (int c = 1; c <= 3; ++c) {
        double t[3][3];
        overlap_1d(f.a, atomtab.xyz(f.atom, c), g.a, atomtab.xyz(g.atom, c), t);
        v *= t[f.e[c - 1]][g.e[c - 1]];
      }
      s[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n] = v;
    }
  return s;
}

// Inverse of an n x n matrix (Gauss-Jordan with partial pivoting).
Mat inverse(Mat a, int n) {
  Mat x(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i + i * n)] = 1.0;
  auto A = [&a, n](int i, int j) -> double& { return a[static_cast<std::size_t>(i + j * n)]; };
  auto X = [&x, n](int i, int j) -> double& { return x[static_cast<std::size_t>(i + j * n)]; };
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(A(r, c)) > std::abs(A(p, c))) p = r;
    for (int j = 0; j < n; ++j) {
      std::swap(A(c, j), A(p, j));
      std::swap(X(c, j), X(p, j));
    }
    const double d = A(c, c);
    for (int j = 0; j < n; ++j) {
      A(c, j) /= d;
      X(c, j) /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double m = A(r, c);
      for (int j = 0; j < n; ++j) {
        A(r, j) -= m * A(c, j);
        X(r, j) -= m * X(c, j);
      }
    }
  }
  return x;
}

// The matrix with every block zeroed but the canonical lower-triangle ones.
Mat canonical_blocks_only(const Mat& f) {
  const int n = basdim.nfb;
  Mat c(f.size(), 0.0);
  for (int a = 1; a <= molsize.natom; ++a)
    for (int b = 1; b <= a; ++b) {
      if (symatm.isympr(a, b) <= 0) continue;
      for (int j = 0; j < atshell.naf(b); ++j)
        for (int i = 0; i < atshell.naf(a); ++i) {
          const std::size_t e = static_cast<std::size_t>(atfunc.nast(a - 1) + i) +
                                static_cast<std::size_t>(atfunc.nast(b - 1) + j) * n;
          c[e] = f[e];
        }
    }
  return c;
}

double value_after(const Lines& out, const std::string& label) {
  for (const std::string& l : out)
    if (l.rfind(label, 0) == 0) return std::stod(l.substr(label.size()));
  ADD_FAILURE() << "no line " << label;
  return std::numeric_limits<double>::quiet_NaN();
}

// ---- fixture ---------------------------------------------------------------

class Fold : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts.ip(64) = kwopts.ip(65) = 1;
    molsize = molsize_blk{};
    atomtab = atomtab_blk{};
    symflag = symflag_blk{};
    symcnt = symcnt_blk{};
    symmap = symmap_blk{};
    symatm = symatm_blk{};
    symrot = symrot_blk{};
    symops = symops_blk{};
    blkrot = blkrot_blk{};
    atshell = atshell_blk{};
    atfunc = atfunc_blk{};
  }
  // Water (O s s p p d, H s p) or ammonia (N s p d, H s p) with its overlap
  // matrix.
  Mat water() {
    ut::water_c2v();
    clean_rotop();
    fill_shell_rotations();
    ut::set_basis({{1, 1, 2, 2, 3}, {1, 2}, {1, 2}});
    return overlap_matrix({{5.1, 0.9, 2.3, 0.6, 1.1}, {1.2, 0.8}, {1.2, 0.8}});
  }
  Mat ammonia() {
    ut::ammonia_c3v();
    fill_shell_rotations();
    ut::set_basis({{1, 2, 3}, {1, 2}, {1, 2}, {1, 2}});
    return overlap_matrix({{1.7, 1.3, 0.9}, {0.7, 0.5}, {0.7, 0.5}, {0.7, 0.5}});
  }
  void setup(bool is_water) { is_water ? (void)water() : (void)ammonia(); }
  Mat make(bool is_water) { return is_water ? water() : ammonia(); }
};

class FoldMolecule : public Fold, public ::testing::WithParamInterface<bool> {};

std::string molecule_name(const ::testing::TestParamInfo<bool>& p) { return p.param ? "Water" : "Ammonia"; }

// ---- FOLDMAT and SYMMAT on matrices that are symmetric under the group -----

TEST_P(FoldMolecule, OverlapMatrixComesBackUnchanged) {
  const Mat s = make(GetParam());
  ASSERT_LT(invariance_error(s), 1e-12);  // the closed form is invariant
  for (int i = 0; i < basdim.nfb; ++i) ASSERT_NEAR(s[static_cast<std::size_t>(i * (basdim.nfb + 1))], 1.0, 1e-14);
  Mat f = s;
  FOLDMAT(-1, 0, f.data());
  EXPECT_LT(max_diff(f, s), 1e-12);
}

TEST_P(FoldMolecule, SymmatReportsNoDifferenceOnTheOverlapMatrix) {
  const Mat s = make(GetParam());
  kwopts.ip(65) = 2;
  Mat f = s;
  SYMMAT(-1, 0, f.data());
  EXPECT_LT(max_diff(f, s), 1e-12);
  const double total = value_after(dir_.lines(), "  Symmat : Total sum of diff ");
  if (GetParam()) {
    EXPECT_EQ(total, 0.0);  // water: the operations permute and negate components exactly
  } else {
    EXPECT_LT(total, 1e-12);
  }
}

// On a matrix that is not symmetric under the group the total is the sum of
// |new - old| over the regenerated (non-canonical lower) blocks.
TEST_P(FoldMolecule, SymmatReportsTheChangeOfTheRegeneratedBlocks) {
  setup(GetParam());
  kwopts.ip(65) = 2;
  const int n = basdim.nfb;
  const Mat r = random_symmetric(n, 13);
  Mat f = r;
  SYMMAT(-1, 0, f.data());
  double expect = 0.0;
  for (int a = 1; a <= molsize.natom; ++a)
    for (int b = 1; b <= a; ++b) {
      if (symatm.isympr(a, b) > 0) continue;
      for (int j = 0; j < atshell.naf(b); ++j)
        for (int i = 0; i < atshell.naf(a); ++i) {
          const std::size_t e = static_cast<std::size_t>(atfunc.nast(a - 1) + i) +
                                static_cast<std::size_t>(atfunc.nast(b - 1) + j) * n;
          expect += std::abs(f[e] - r[e]);
        }
    }
  EXPECT_GT(expect, 1.0);
  EXPECT_NEAR(value_after(dir_.lines(), "  Symmat : Total sum of diff "), expect, 1e-12 * expect);
}

// Only the canonical blocks given: SYMMAT rebuilds the whole matrix. The
// overlap matrix transforms with the rotations (ROTMAT of the inverse
// operation); its inverse transforms with the transposed rotations (ROTTAM
// of the operation itself). With d functions under C3 the two differ.
TEST_P(FoldMolecule, SymmatRegeneratesFromCanonicalBlocks) {
  const Mat s = make(GetParam());
  const int n = basdim.nfb;
  Mat f = canonical_blocks_only(s);
  SYMMAT(-1, 0, f.data());
  EXPECT_LT(max_diff(f, s), 1e-12);

  const Mat si = inverse(s, n);
  double scale = 0.0;
  for (double x : si) scale = std::max(scale, std::abs(x));
  const double err = invariance_error(si, true);  // the rounding of the inverse
  ASSERT_LT(err, 1e-9 * scale);
  Mat g = canonical_blocks_only(si);
  SYMMAT(-1, 1, g.data());
  EXPECT_LT(max_diff(g, si), std::max(1e-12 * scale, 10 * err));
  if (!GetParam()) {
    // d under C3: the other rule does not rebuild the inverse.
    Mat h = canonical_blocks_only(si);
    SYMMAT(-1, 0, h.data());
    EXPECT_GT(max_diff(h, si), 1e-3 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, FoldMolecule, ::testing::Values(true, false), molecule_name);

// A pair whose operation lands on the canonical pair transposed receives the
// transpose of the rotated block: in ammonia the H-H pair (4, 2), which C3
// carries onto (2, 3), the canonical pair (3, 2) transposed.
TEST_F(Fold, NegativePairOperationReceivesTheTranspose) {
  const Mat s = ammonia();
  const int n = basdim.nfb;
  std::vector<std::pair<int, int>> negative;
  for (int a = 1; a <= molsize.natom; ++a)
    for (int b = 1; b < a; ++b)
      if (symatm.iopspr(a, b) < 0) negative.push_back({a, b});
  ASSERT_FALSE(negative.empty());
  Mat f = canonical_blocks_only(s);
  SYMMAT(-1, 0, f.data());
  for (auto [a, b] : negative) {
    // The H-H block: s-p elements differ in sign between (a, b) and (b, a).
    double d = 0.0, dt = 0.0;
    for (int j = 0; j < atshell.naf(b); ++j)
      for (int i = 0; i < atshell.naf(a); ++i) {
        const int r = atfunc.nast(a - 1) + i, c = atfunc.nast(b - 1) + j;
        d = std::max(d, std::abs(f[static_cast<std::size_t>(r + c * n)] - s[static_cast<std::size_t>(r + c * n)]));
        const int rt = atfunc.nast(a - 1) + j, ct = atfunc.nast(b - 1) + i;
        if (j < atshell.naf(a) && i < atshell.naf(b))
          dt = std::max(dt, std::abs(s[static_cast<std::size_t>(rt + ct * n)] - s[static_cast<std::size_t>(r + c * n)]));
      }
    EXPECT_LT(d, 1e-12) << a << "," << b;
    EXPECT_GT(dt, 1e-3) << "block (" << a << "," << b << ") is its own transpose; the case proves nothing";
  }
}

// ---- FOLDMAT on general matrices -------------------------------------------

TEST_P(FoldMolecule, FoldIsTheGroupAverageAndAProjection) {
  setup(GetParam());
  const int n = basdim.nfb;
  const Mat r = random_symmetric(n, 7);
  Mat f1 = r;
  FOLDMAT(-1, 0, f1.data());
  EXPECT_GT(max_diff(f1, r), 1e-2);
  EXPECT_LT(max_diff(f1, group_average(r)), 1e-12);
  EXPECT_LT(invariance_error(f1), 1e-12);
  Mat f2 = f1;
  FOLDMAT(-1, 0, f2.data());
  EXPECT_LT(max_diff(f2, f1), 1e-12);
}

// Atoms of 62 functions (s to h shells; the f, g and h rotations come
// through GETROT) are folded like the small ones.
TEST_F(Fold, AtomsOfSixtyTwoFunctionsFold) {
  ut::ammonia_c3v();
  fill_shell_rotations();
  const std::vector<int> big = {6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1};  // 21+15+10+6+3+7 = 62
  ut::set_basis({{2, 1, 4}, big, big, big});
  ASSERT_EQ(atshell.naf(2), 62);
  const Mat r = random_symmetric(basdim.nfb, 11);
  Mat f = r;
  FOLDMAT(-1, 0, f.data());
  EXPECT_LT(max_diff(f, group_average(r)), 1e-12);
}

// nfoldop 1: every pair is canonical, the blocks stay, and the upper blocks
// become the transposes of the lower ones (also of a lower block that the
// pair tables leave out).
TEST_F(Fold, IdentityAloneMirrorsTheLowerBlocks) {
  water();
  const std::int32_t e = 1;
  IRATPR(1, &e);
  symatm.isympr(3, 1) = -99;  // a pair that no orbit claims: kept and mirrored as it stands
  symflag.nfoldop = 1;
  symops.ifoldop(1) = 1;
  const int n = basdim.nfb;
  const Mat r = random_mat(n, n, 3);
  Mat f = r;
  FOLDMAT(-1, 0, f.data());
  auto atom_of = [](int i) {
    int a = 1;
    while (atfunc.nast(a) < i) ++a;
    return a;
  };
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const std::size_t e1 = static_cast<std::size_t>((i - 1) + (j - 1) * n);
      const std::size_t et = static_cast<std::size_t>((j - 1) + (i - 1) * n);
      if (atom_of(i) >= atom_of(j)) {
        EXPECT_EQ(f[e1], r[e1]) << i << "," << j;
      } else {
        EXPECT_EQ(f[e1], r[et]) << i << "," << j;
      }
    }
}

// ---- the matrix store ------------------------------------------------------

TEST_F(Fold, StoredMatrixIsReadFoldedAndWrittenBack) {
  ammonia();
  std::vector<int> naf;
  for (int a = 1; a <= molsize.natom; ++a) naf.push_back(atshell.naf(a));
  open_store(naf, 12);
  const int n = basdim.nfb;
  const Mat r = random_symmetric(n, 5);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 30, 0, r.data());
  Mat f(r.size(), 7.5);  // work space only
  FOLDMAT(30, 0, f.data());
  EXPECT_LT(max_diff(f, group_average(r)), 1e-12);
  Mat back(r.size(), 0.0);
  RDSTRIP(n, n, 30, 0, back.data());
  EXPECT_EQ(back, f);

  // SYMMAT the same way: canonical blocks in, the whole matrix out.
  const Mat c = canonical_blocks_only(f);
  WRSTRIP(nr, nc, 31, 0, c.data());
  Mat g(r.size(), -2.0);
  SYMMAT(31, 0, g.data());
  EXPECT_LT(max_diff(g, f), 1e-12);
  RDSTRIP(n, n, 31, 0, back.data());
  EXPECT_EQ(back, g);
}

TEST_F(Fold, NegativeRecordLeavesTheStoreAlone) {
  ammonia();
  std::vector<int> naf;
  for (int a = 1; a <= molsize.natom; ++a) naf.push_back(atshell.naf(a));
  open_store(naf, 12);
  const int n = basdim.nfb;
  const Mat stored = random_symmetric(n, 21);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 30, 0, stored.data());
  const Mat r = random_symmetric(n, 22);
  Mat f = r;
  FOLDMAT(-1, 0, f.data());
  EXPECT_LT(max_diff(f, group_average(r)), 1e-12);
  Mat g = canonical_blocks_only(f);
  SYMMAT(-1, 0, g.data());
  Mat back(r.size(), 0.0);
  RDSTRIP(n, n, 30, 0, back.data());
  EXPECT_EQ(back, stored);
}

// Without any store open, irec -1 works on f alone.
TEST_F(Fold, NegativeRecordNeedsNoStore) {
  const Mat s = water();
  Mat f = s;
  FOLDMAT(-1, 0, f.data());
  SYMMAT(-1, 1, f.data());
  EXPECT_LT(max_diff(f, s), 1e-12);
}

// ---- prints ----------------------------------------------------------------

// Water, O s s p p and H s p: four canonical pairs folded over four
// operations and two pairs regenerated, 18 rotations of 560 elements.
TEST_F(Fold, FoldmatPrintsItsCounts) {
  ut::water_c2v();
  clean_rotop();
  ut::set_basis({{1, 1, 2, 2}, {1, 2}, {1, 2}});
  kwopts.ip(64) = 2;
  Mat f = random_symmetric(basdim.nfb, 1);
  FOLDMAT(-1, 0, f.data());
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "  foldmat :          -1           4");
  EXPECT_EQ(out[1], "           1           2           3           4");
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("  foldmat Total sum F(a,b)", 0) == 0; }), 6);
  EXPECT_NE(std::find(out.begin(), out.end(), "  foldmat : call rotmat          18  time          560"), out.end())
      << join(out);
}

// ---- GETROT ----------------------------------------------------------------

struct RotCase {
  const char* mode;
  int ldr, iop, ltype;
  Lines msg;
};

class GetrotFatal : public Fold, public ::testing::WithParamInterface<RotCase> {};

TEST_P(GetrotFatal, EndsTheRun) {
  ut::water_c2v();
  const RotCase& c = GetParam();
  double r[45 * 45];
  EXPECT_EQ(dir_.fatal_message([&] { GETROT(c.mode, r, c.ldr, c.iop, c.ltype, 1); }), c.msg);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, GetrotFatal,
    ::testing::Values(RotCase{"ao", 45, 0, 2, {"  1)Illegal call to getrot            0"}},
                      RotCase{"ao", 45, 5, 2, {"  1)Illegal call to getrot            5"}},
                      RotCase{"ao", 45, 0, 10, {"  1)Illegal call to getrot            0"}},  // iop first
                      RotCase{"ao", 45, 1, 0, {"  2)Illegal call to getrot            0"}},
                      RotCase{"sh", 1, 1, 10, {"  2)Illegal call to getrot           10"}},  // before nfunc(10)
                      RotCase{"ao", 5, 1, 3, {"  Illegal call to getrot            6           5"}},
                      RotCase{"xx", 5, 1, 3, {"  Illegal call to getrot            6           5"}},  // before the mode
                      RotCase{"xy", 45, 1, 3, {"  3)Illegal call to getrot xy"}},
                      RotCase{"a", 45, 1, 1, {"  3)Illegal call to getrot a "}}));

// m_i(R x) = sum_t r(i, t) m_t(x) for the monomials of the shell (inorm 0),
// and the same for the normalized components (inorm 1).
TEST_F(Fold, GetrotRotatesTheComponentPolynomials) {
  ut::ammonia_c3v();
  fill_shell_rotations();
  std::mt19937_64 gen(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int l = 2; l <= 9; ++l)
    for (int inorm = 0; inorm <= 1; ++inorm)
      for (int iop : {2, 4}) {
        const int n = nf(l);
        std::vector<double> r(45 * 45, 0.0);
        GETROT("ao", r.data(), 45, iop, l, inorm);
        const double x[3] = {u(gen), u(gen), u(gen)};
        double rx[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) rx[i] += symmap.rotop(i + 1, j + 1, iop) * x[j];
        auto comp = [l, inorm](int t, const double* p) {
          const double m = std::pow(p[0], shtab.lx(t, l) - 1) * std::pow(p[1], shtab.ly(t, l) - 1) *
                           std::pow(p[2], shtab.lz(t, l) - 1);
          return inorm ? shtab.rmfac(t, l) * m : m;
        };
        for (int i = 1; i <= n; ++i) {
          double sum = 0.0;
          for (int t = 1; t <= n; ++t) sum += r[static_cast<std::size_t>((i - 1) + (t - 1) * 45)] * comp(t, x);
          EXPECT_NEAR(sum, comp(i, rx), 1e-12 * (1 + std::abs(comp(i, rx))) * n) << "l " << l << " inorm " << inorm << " i " << i;
        }
      }
}

// s and p in both modes; d, f, g from the stored matrices of the mode;
// higher types into the shell form through the stored transformations.
TEST_F(Fold, GetrotTakesTheStoredMatricesOfTheMode) {
  ut::ammonia_c3v();
  const int iop = 5;
  for (int i = 1; i <= 15; ++i)
    for (int k = 1; k <= 15; ++k) {
      const double v = 100.0 * i + k;
      if (i <= 6 && k <= 6) symatm.rotdao(i, k, iop) = v + 0.1, symrot.rotdsh(i, k, iop) = v + 0.2;
      if (i <= 10 && k <= 10) symrot.rotfao(i, k, iop) = v + 0.3, symrot.rotfsh(i, k, iop) = v + 0.4;
      symrot.rotgao(i, k, iop) = v + 0.5, symrot.rotgsh(i, k, iop) = v + 0.6;
    }
  const double frac[2][6] = {{0, 0, 0, 0.1, 0.3, 0.5}, {0, 0, 0, 0.2, 0.4, 0.6}};
  for (int sh = 0; sh <= 1; ++sh) {
    const char* mode = sh ? "sh" : "ao";
    double r[20 * 20];
    r[0] = -3.0;
    GETROT(mode, r, 20, iop, 1, 1);
    EXPECT_EQ(r[0], 1.0);
    GETROT(mode, r, 20, iop, 2, 1);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(r[(i - 1) + (k - 1) * 20], symmap.rotop(i, k, iop));
    for (int l = 3; l <= 5; ++l) {
      GETROT(mode, r, 20, iop, l, 1);
      for (int i = 1; i <= nf(l); ++i)
        for (int k = 1; k <= nf(l); ++k) EXPECT_EQ(r[(i - 1) + (k - 1) * 20], 100.0 * i + k + frac[sh][l]) << mode << l;
      // inorm 0: r(i, k) N(k) / N(i).
      GETROT(mode, r, 20, iop, l, 0);
      for (int i = 1; i <= nf(l); ++i)
        for (int k = 1; k <= nf(l); ++k)
          EXPECT_DOUBLE_EQ(r[(i - 1) + (k - 1) * 20], (100.0 * i + k + frac[sh][l]) * shtab.rmfac(k, l) / shtab.rmfac(i, l));
    }
  }

  // Type 6 (h, 21 components) in the shell form: T2^T R T1.
  const int l = 6, n = 21;
  std::vector<double> t1(45 * 45, 0.0), t2(45 * 45, 0.0), rao(45 * 45, 0.0), rsh(45 * 45, 0.0);
  const Mat a = random_mat(n, n, 8), b = random_mat(n, n, 9);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      t1[static_cast<std::size_t>(i + j * 45)] = a[static_cast<std::size_t>(i + j * n)];
      t2[static_cast<std::size_t>(i + j * 45)] = b[static_cast<std::size_t>(i + j * n)];
    }
  // Column j of the type's matrices at place (j - 1) n of the stores.
  for (int j = 1; j <= n; ++j) shaux.ioffaosh(j, l) = (j - 1) * n;
  MATZLM("putshao", l, t1.data());
  MATZLM("putaosh", l, t2.data());
  GETROT("ao", rao.data(), 45, iop, l, 1);
  GETROT("sh", rsh.data(), 45, iop, l, 1);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      double v = 0.0;
      for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q)
          v += t2[static_cast<std::size_t>(p + i * 45)] * rao[static_cast<std::size_t>(p + q * 45)] * t1[static_cast<std::size_t>(q + k * 45)];
      EXPECT_NEAR(rsh[static_cast<std::size_t>(i + k * 45)], v, 1e-11 * (1 + std::abs(v)));
    }
}

// ---- ROTMAT and ROTTAM -----------------------------------------------------

struct BlockCase {
  int ia, ib, iop, ld;
};

class RotBlock : public Fold, public ::testing::WithParamInterface<BlockCase> {};

// vec(R_a x R_b^T) = (R_b kron R_a) vec(x); vec(R_a^T x R_b) = (R_b^T kron R_a^T) vec(x).
TEST_P(RotBlock, MatchesTheKroneckerProduct) {
  ut::ammonia_c3v();
  fill_shell_rotations();
  ut::set_basis({{1, 2, 3, 4, 5, 6}, {2, 1, 3, 1}, {1}, {3, 2}});
  const BlockCase& c = GetParam();
  const int na = atshell.naf(c.ia), nb = atshell.naf(c.ib), ld = c.ld;
  const Mat ra = atom_rot(c.ia, c.iop), rb = atom_rot(c.ib, c.iop);
  const Mat xv = random_mat(na, nb, 17);
  const double sentinel = 1234.5;
  Mat x(static_cast<std::size_t>(ld * nb), sentinel);
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < na; ++i) x[static_cast<std::size_t>(i + j * ld)] = xv[static_cast<std::size_t>(i + j * na)];
  for (int trans = 0; trans <= 1; ++trans) {
    // K = R_b kron R_a (ROTMAT) or R_b^T kron R_a^T (ROTTAM), of order na nb:
    // K(i + j na, p + q na) = B(j, q) A(i, p).
    const int nk = na * nb;
    Mat k(static_cast<std::size_t>(nk) * nk);
    for (int q = 0; q < nb; ++q)
      for (int p = 0; p < na; ++p)
        for (int j = 0; j < nb; ++j)
          for (int i = 0; i < na; ++i) {
            const double aip = trans ? ra[static_cast<std::size_t>(p + i * na)] : ra[static_cast<std::size_t>(i + p * na)];
            const double bjq = trans ? rb[static_cast<std::size_t>(q + j * nb)] : rb[static_cast<std::size_t>(j + q * nb)];
            k[static_cast<std::size_t>(i + j * na) + static_cast<std::size_t>(p + q * na) * nk] = bjq * aip;
          }
    Mat y(static_cast<std::size_t>(ld * nb) + 64, sentinel), w(static_cast<std::size_t>(ld * nb) + 64, sentinel);
    if (trans) {
      ROTTAM(c.ia, c.ib, x.data(), y.data(), w.data(), c.iop, ld);
    } else {
      ROTMAT(c.ia, c.ib, x.data(), y.data(), w.data(), c.iop, ld);
    }
    for (int r = 0; r < nk; ++r) {
      double v = 0.0;
      for (int e = 0; e < nk; ++e) v += k[static_cast<std::size_t>(r) + static_cast<std::size_t>(e) * nk] * xv[static_cast<std::size_t>(e)];
      const int i = r % na, j = r / na;
      EXPECT_NEAR(y[static_cast<std::size_t>(i + j * ld)], v, 1e-12 * (1 + std::abs(v))) << trans << " " << i << "," << j;
    }
    // Nothing outside the block of y is written.
    for (int j = 0; j < nb; ++j)
      for (int i = na; i < ld; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i + j * ld)], sentinel);
    for (std::size_t e = static_cast<std::size_t>(ld * nb); e < y.size(); ++e) EXPECT_EQ(y[e], sentinel);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, RotBlock,
                         ::testing::Values(BlockCase{1, 2, 2, 62}, BlockCase{2, 1, 4, 62}, BlockCase{1, 1, 3, 56},
                                           BlockCase{4, 2, 6, 12}, BlockCase{3, 4, 2, 9}, BlockCase{2, 3, 5, 62}));

// An s-only atom pair is copied: even -0.0 and NaN payloads come through bit
// for bit, which a product summed from zero would not keep.
TEST_F(Fold, SOnlyAtomsAreCopied) {
  ut::water_c2v();
  ut::set_basis({{1, 1, 2}, {1, 1, 1}, {1}});
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
  const int ld = 62;
  Mat x(static_cast<std::size_t>(ld * 3), 0.0), y(x.size(), 9.0), w(x.size(), 9.0);
  const double vals[9] = {-0.0, 1.5, nan, 2.0, -0.0, -7.25, 1e-310, 3.0, -0.0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) x[static_cast<std::size_t>(i + j * ld)] = vals[i + 3 * j];
  for (int trans = 0; trans <= 1; ++trans) {
    if (trans) {
      ROTTAM(2, 2, x.data(), y.data(), w.data(), 2, ld);
    } else {
      ROTMAT(2, 2, x.data(), y.data(), w.data(), 2, ld);
    }
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(y[static_cast<std::size_t>(i + j * ld)]),
                  std::bit_cast<std::uint64_t>(vals[i + 3 * j]));
  }
  // Mixed: atom 1 (s s p) rows with the s-only columns of atom 3: the s rows
  // are copied, the p rows rotated by the C2 matrix.
  for (int i = 0; i < 5; ++i) x[static_cast<std::size_t>(i)] = -0.0 - i;
  x[0] = -0.0;
  ROTMAT(1, 3, x.data(), y.data(), w.data(), 2, ld);
  EXPECT_TRUE(std::signbit(y[0]));
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], -1.0);
  for (int i = 0; i < 3; ++i) {
    double v = 0.0;
    for (int k = 0; k < 3; ++k) v += symmap.rotop(i + 1, k + 1, 2) * x[static_cast<std::size_t>(2 + k)];
    EXPECT_NEAR(y[static_cast<std::size_t>(2 + i)], v, 1e-15);
  }
}

// ---- refusals --------------------------------------------------------------

struct Refusal {
  const char* who;
  int which;  // 0 FOLDMAT, 1 SYMMAT, 2 ROTMAT(1, 2), 3 ROTTAM(2, 1)
};

class TooManyFunctions : public Fold, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TooManyFunctions, AtomIsRefused) {
  ut::water_c2v();
  fill_shell_rotations();
  const std::vector<int> big = {6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1};  // 63 functions
  ut::set_basis({{1, 2}, big, big});
  ASSERT_EQ(atshell.naf(2), 63);
  std::vector<double> f(static_cast<std::size_t>(basdim.nfb) * basdim.nfb, 0.0), y(64 * 64), w(64 * 64);
  const int which = GetParam().which;
  const Lines msg = dir_.fatal_message([&] {
    if (which == 0) FOLDMAT(-1, 0, f.data());
    if (which == 1) SYMMAT(-1, 0, f.data());
    if (which == 2) ROTMAT(1, 2, f.data(), y.data(), w.data(), 2, 64);
    if (which == 3) ROTTAM(2, 1, f.data(), y.data(), w.data(), 2, 64);
  });
  EXPECT_EQ(msg, Lines{" Atom 2 has 63 basis functions; symmetrization holds at most 62"});
}

INSTANTIATE_TEST_SUITE_P(Callers, TooManyFunctions,
                         ::testing::Values(Refusal{"Foldmat", 0}, Refusal{"Symmat", 1}, Refusal{"Rotmat", 2},
                                           Refusal{"Rottam", 3}),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.who); });

TEST_F(Fold, BatchOfMoreThan128PointsIsRefused) {
  ut::water_c2v();
  symflag.ngrdop = 4;
  for (int k = 1; k <= 4; ++k) symops.igrdop(k) = k;
  std::vector<double> pts(129 * 4, 0.0);
  std::int32_t iat[3] = {1, 2, 3}, iflag = 0;
  EXPECT_EQ(dir_.fatal_message([&] { SYMXYZ(1, 3, 129, iflag, pts.data(), iat); }),
            Lines{" Batch of 129 grid points; symmetrization holds at most 128"});
}

// ---- SYMXYZ ----------------------------------------------------------------

// Water with four grid operations: each image batch carries a quarter of the
// weights of the first one, its points and atoms mapped by the operation,
// and every call starts from the batch saved at k = 1.
TEST_F(Fold, GridImagesStartFromTheFirstBatch) {
  ut::water_c2v();
  clean_rotop();
  symflag.ngrdop = 4;
  for (int k = 1; k <= 4; ++k) symops.igrdop(k) = k;
  const int npt = 5;
  std::vector<double> pts(128 * 4, 0.0);
  const double p0[5][4] = {{0.1, 0.2, 0.3, 1.0}, {-1.0, 0.5, 2.0, 2.0}, {0.0, 0.0, 1.0, 0.4},
                           {3.0, -2.0, 0.25, 8.0}, {0.7, 0.7, -0.7, 0.1}};
  for (int i = 0; i < npt; ++i)
    for (int c = 0; c < 4; ++c) pts[static_cast<std::size_t>(i + c * 128)] = p0[i][c];
  std::vector<double> guard(pts.begin() + npt, pts.begin() + 128);
  std::int32_t iat[2] = {3, 1};
  // Images of (x, y, z) under E, C2z, sigma_xz, sigma_yz.
  const double sign[4][3] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}};
  const int hmap[4] = {3, 2, 3, 2};  // image of atom 3 (H) under each operation
  for (int k : {1, 2, 3, 4, 2}) {
    std::int32_t iflag = 0;
    SYMXYZ(k, 2, npt, iflag, pts.data(), iat);
    EXPECT_EQ(iflag, 1);
    EXPECT_EQ(iat[0], hmap[k - 1]) << k;
    EXPECT_EQ(iat[1], 1) << k;
    for (int i = 0; i < npt; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(pts[static_cast<std::size_t>(i + c * 128)], sign[k - 1][c] * p0[i][c]) << k << " " << i;
      EXPECT_EQ(pts[static_cast<std::size_t>(i + 3 * 128)], p0[i][3] / 4) << k << " " << i;
    }
    EXPECT_TRUE(std::equal(guard.begin(), guard.end(), pts.begin() + npt)) << "rows beyond npt changed";
  }
}

// Ammonia, six grid operations: the points go to rotop x (the C3 matrices are
// not symmetric, so a transposed product shows), the weights to a sixth.
TEST_F(Fold, GridImagesAreRotatedPoints) {
  ut::ammonia_c3v();
  symflag.ngrdop = 6;
  for (int k = 1; k <= 6; ++k) symops.igrdop(k) = k;
  const int npt = 3;
  std::vector<double> pts(128 * 4, 0.0);
  const double p0[3][4] = {{1.0, 0.0, 0.5, 3.0}, {0.3, -0.8, 0.1, 1.2}, {-2.0, 1.5, -1.0, 0.6}};
  auto load = [&] {
    for (int i = 0; i < npt; ++i)
      for (int c = 0; c < 4; ++c) pts[static_cast<std::size_t>(i + c * 128)] = p0[i][c];
  };
  load();
  std::int32_t iat[4] = {1, 2, 3, 4}, iflag = 0;
  for (int k = 1; k <= 6; ++k) {
    SYMXYZ(k, 4, npt, iflag, pts.data(), iat);
    for (int a = 1; a <= 4; ++a) EXPECT_EQ(iat[a - 1], symmap.iopmap(a, k)) << k;
    for (int i = 0; i < npt; ++i) {
      for (int c = 1; c <= 3; ++c) {
        double v = 0.0;
        for (int d = 1; d <= 3; ++d) v += symmap.rotop(c, d, k) * p0[i][d - 1];
        EXPECT_NEAR(pts[static_cast<std::size_t>(i + (c - 1) * 128)], v, 1e-15) << k << " " << i << " " << c;
      }
      EXPECT_EQ(pts[static_cast<std::size_t>(i + 3 * 128)], p0[i][3] / 6);
    }
    load();
    for (int a = 1; a <= 4; ++a) iat[a - 1] = 1;  // after k = 1 the list passed in is not read
  }
}

// ---- RTOPOL and CROSS ------------------------------------------------------

struct PolarCase {
  double v[3];
  double theta, phi;
};

class Rtopol : public ::testing::TestWithParam<PolarCase> {};

TEST_P(Rtopol, Angles) {
  const PolarCase& c = GetParam();
  double theta = -9, phi = -9;
  RTOPOL(c.v, theta, phi);
  EXPECT_NEAR(theta, c.theta, 1e-15);
  EXPECT_NEAR(phi, c.phi, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rtopol,
    ::testing::Values(PolarCase{{0, 0, 0}, 0, 0}, PolarCase{{0, -1, 0}, M_PI / 2, M_PI / 2},
                      PolarCase{{1, 0, 0}, M_PI / 2, 0}, PolarCase{{-1, 0, 0}, M_PI / 2, M_PI},
                      PolarCase{{0, 0, -2}, M_PI, 0}, PolarCase{{0, 0, 3}, 0, 0},
                      // x and y below the threshold: phi 0; theta from the tiny rxy
                      PolarCase{{5e-9, -5e-9, 1}, std::atan2(std::sqrt(5e-17), 1.0), 0},
                      // folded to the opposite direction: (1, -1, 1) -> (-1, 1, -1)
                      PolarCase{{1, -1, 1}, M_PI - std::atan2(std::sqrt(2.0), 1.0), 3 * M_PI / 4},
                      // |rxy| and |z| both below the single-precision 1e-8
                      // (9.99999993922529e-09): theta 0, not pi
                      PolarCase{{0, 0, -5e-9}, 0, 0}, PolarCase{{0, 0, -9.9999999e-9}, 0, 0},
                      PolarCase{{0, 0, -1e-8}, M_PI, 0}));

TEST(Cross, ProductOfVectors) {
  const double a[3] = {1, 2, 3}, b[3] = {-4, 0.5, 2};
  double c[3];
  CROSS(a, b, c);
  EXPECT_EQ(c[0], 2 * 2 - 3 * 0.5);
  EXPECT_EQ(c[1], 3 * -4 - 1 * 2);
  EXPECT_EQ(c[2], 1 * 0.5 - 2 * -4);
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  CROSS(x, y, c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 1);
  // The result may overwrite an argument.
  double d[3] = {1, 2, 3};
  CROSS(d, b, d);
  EXPECT_EQ(d[0], 2.5);
  EXPECT_EQ(d[1], -14);
  EXPECT_EQ(d[2], 8.5);
}

}  // namespace
