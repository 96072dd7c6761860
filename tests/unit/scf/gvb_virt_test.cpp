// The virtual-orbital steps on a small matrix store with two symmetry types
// (or one): basis functions grouped by type, an overlap S and every operator
// block-diagonal over the types, the CO basis T = V s^(-1/2) of each block
// (T' S T = I), orbitals of one type each. Checked: the complete orthonormal
// set GETVIRT builds around fixed occupied orbitals, its symmetry labels and
// its fatal test on symmetry-mixed occupied orbitals; the closed-shell and
// virtual blocks of H0DIAG against LAPACK on C' H C formed here, with the
// frozen orbitals kept bit for bit and the energy order switch iopt(126);
// the average Fock operator of ZNERGV built here from h, J and K, and the
// virtual orbital energies against LAPACK over the whole virtual space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;
using Ints = std::vector<int>;

std::size_t ix(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }

// c = op(a) b for n x n a and n x m b.
Mat mul(const Mat& a, const Mat& b, int n, int m, bool ta = false) {
  Mat c(std::size_t(n) * m, 0.0);
  for (int j = 1; j <= m; ++j)
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i) c[ix(i, j, n)] += (ta ? a[ix(k, i, n)] : a[ix(i, k, n)]) * b[ix(k, j, n)];
  return c;
}
// c' a c (n x n).
Mat sandwich(const Mat& c, const Mat& a, int n) { return mul(c, mul(a, c, n, n), n, n, true); }

// Eigenvalues (ascending) and eigenvectors of the symmetric n x n a.
std::vector<double> eigen(Mat a, int n, Mat* vec = nullptr) {
  std::vector<double> w(std::size_t(std::max(n, 1)));
  std::vector<double> work(std::size_t(10 * n + 10));
  int info = 0;
  SSYEV(vec ? "V" : "N", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  if (vec) *vec = a;
  w.resize(std::size_t(n));
  return w;
}

// The submatrix a(rows, cols) of an n x n matrix.
Mat sub(const Mat& a, int n, const Ints& rows, const Ints& cols) {
  Mat s(rows.size() * cols.size());
  for (std::size_t j = 0; j < cols.size(); ++j)
    for (std::size_t i = 0; i < rows.size(); ++i) s[i + j * rows.size()] = a[ix(rows[i], cols[j], n)];
  return s;
}

// A random symmetric matrix without couplings between functions of
// different type; diagonal shifted by shift(type).
Mat blocked_symmetric(const Ints& type, unsigned seed, const std::vector<double>& shift = {0, 0, 0}) {
  const int n = int(type.size());
  Mat a = random_mat(n, n, seed);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) {
      const double v = type[std::size_t(i - 1)] == type[std::size_t(j - 1)] ? a[ix(i, j, n)] : 0.0;
      a[ix(i, j, n)] = a[ix(j, i, n)] = v;
    }
  for (int i = 1; i <= n; ++i) a[ix(i, i, n)] += shift[std::size_t(type[std::size_t(i - 1)])];
  return a;
}

// Columns each of one type (type of column j: coltype(j)), random inside.
Mat blocked_columns(const Ints& type, const Ints& coltype, unsigned seed) {
  const int n = int(type.size());
  Mat c = random_mat(n, n, seed);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (type[std::size_t(i - 1)] != coltype[std::size_t(j - 1)]) c[ix(i, j, n)] = 0.0;
  return c;
}

double max_abs_diff(const Mat& a, const Mat& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// Largest deviation of the n x n a from the identity.
double off_identity(const Mat& a, int n) {
  double d = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(a[ix(i, j, n)] - (i == j ? 1.0 : 0.0)));
  return d;
}

class Virt : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts = kwopts_blk{};
    std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
    set_store_options();
    orbcnt = orbcnt_blk{};
    orbsym = orbsym_blk{};
    reptab = reptab_blk{};
    smalltab = smalltab_blk{};
    scfuse = scfuse_blk{};
    enrgs = enrgs_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    hamopt = hamopt_blk{};
    jkrec = jkrec_blk{};
    symflag = symflag_blk{};
    symgrp = symgrp_blk{};
    cuts = cuts_blk{};
    cuts.cut(20) = sp(5e-4);
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }

  // A store of naf functions per atom, function types `type` (1-based,
  // ascending), S block-diagonal over the types, T its CO basis, X = T'.
  void setup(const std::vector<int>& naf, const Ints& type, unsigned seed) {
    open_store(naf, 3);
    n_ = basdim.nfb;
    ASSERT_EQ(int(type.size()), n_);
    type_ = type;
    reptab.nsytyp = *std::max_element(type.begin(), type.end());
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = type[std::size_t(i - 1)];
      orbsym.nsosym(type[std::size_t(i - 1)]) += 1;
    }
    s_ = blocked_symmetric(type, seed);
    for (double& v : s_) v *= 0.2;
    for (int i = 1; i <= n_; ++i) s_[ix(i, i, n_)] += 1.0;
    t_.assign(std::size_t(n_) * n_, 0.0);
    for (int t = 1; t <= reptab.nsytyp; ++t) {
      Ints f;
      for (int i = 1; i <= n_; ++i)
        if (type[std::size_t(i - 1)] == t) f.push_back(i);
      const int m = int(f.size());
      Mat v;
      const std::vector<double> w = eigen(sub(s_, n_, f, f), m, &v);
      for (int k = 0; k < m; ++k) {
        smalltab.smallv(f[std::size_t(k)]) = w[std::size_t(k)];
        for (int i = 0; i < m; ++i) t_[ix(f[std::size_t(i)], f[std::size_t(k)], n_)] = v[std::size_t(i + k * m)] / std::sqrt(w[std::size_t(k)]);
      }
    }
    put(1, t_);
    put(2, s_);
    Mat x(t_.size());
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i <= n_; ++i) x[ix(i, j, n_)] = t_[ix(j, i, n_)];
    x_ = x;
    put(3, x_);
    arrays_ = memtab.numarr;
  }
  void put(int k, const Mat& a) {
    int nr = n_, nc = n_;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  Mat get(int k) {
    Mat a(std::size_t(n_) * n_);
    RDSTRIP(n_, n_, k, 0, a.data());
    return a;
  }
  // Orbitals T u for the CO-basis coefficients u.
  Mat from_co(const Mat& u) { return mul(t_, u, n_, n_); }
  Ints mosym(int i1, int i2) {
    Ints v;
    for (int i = i1; i <= i2; ++i) v.push_back(orbsym.imosym(i));
    return v;
  }
  // The type whose functions carry column j of c (T-basis content), 0 when
  // it mixes types.
  int content_type(const Mat& u, int j) {
    int found = 0;
    for (int i = 1; i <= n_; ++i)
      if (std::fabs(u[ix(i, j, n_)]) > 1e-12) {
        const int t = type_[std::size_t(i - 1)];
        if (found != 0 && found != t) return 0;
        found = t;
      }
    return found;
  }

  int n_ = 0;
  Ints type_;
  Mat s_, t_, x_;
  std::int64_t arrays_ = 0;
};

// ---------------------------------------------------------------------------
// GETVIRT

struct VirtCase {
  const char* name;
  std::vector<int> naf;
  Ints type;     // of the basis functions and the CO functions
  Ints occtype;  // of the occupied orbitals
  int norb;
  int dropped;   // CO function of small overlap eigenvalue, 0 for none
};
void PrintTo(const VirtCase& c, std::ostream* os) { *os << c.name; }

class GetVirt : public Virt, public ::testing::WithParamInterface<VirtCase> {};

TEST_P(GetVirt, CompleteOrthonormalSetAroundFixedOccupied) {
  const VirtCase& vc = GetParam();
  setup(vc.naf, vc.type, 5);
  const int nocc = int(vc.occtype.size());
  orbcnt.nocc = orbcnt.ncore = nocc;
  orbcnt.norb = vc.norb;
  orbcnt.nosav = vc.norb;
  if (vc.dropped > 0) smalltab.smallv(vc.dropped) = 1e-6;
  // Occupied orbitals: orthonormal CO-basis columns of their own type,
  // without the dropped function; the other columns of matrix 6 garbage.
  Ints coltype = vc.occtype;
  coltype.resize(std::size_t(n_), 0);
  Mat u = blocked_columns(vc.type, coltype, 17);
  if (vc.dropped > 0)
    for (int j = 1; j <= nocc; ++j) u[ix(vc.dropped, j, n_)] = 0.0;
  for (int j = 1; j <= nocc; ++j) {  // Gram-Schmidt
    for (int k = 1; k < j; ++k) {
      double d = 0.0;
      for (int i = 1; i <= n_; ++i) d += u[ix(i, j, n_)] * u[ix(i, k, n_)];
      for (int i = 1; i <= n_; ++i) u[ix(i, j, n_)] -= d * u[ix(i, k, n_)];
    }
    double nn = 0.0;
    for (int i = 1; i <= n_; ++i) nn += u[ix(i, j, n_)] * u[ix(i, j, n_)];
    for (int i = 1; i <= n_; ++i) u[ix(i, j, n_)] /= std::sqrt(nn);
  }
  Mat c6 = from_co(u);
  const Mat garbage = random_mat(n_, n_, 23);
  std::copy(garbage.begin() + std::ptrdiff_t(nocc) * n_, garbage.end(), c6.begin() + std::ptrdiff_t(nocc) * n_);
  put(6, c6);
  // With one type every label is 1 already (whether GETMOSY rewrites them
  // or not); with two the occupied labels are marked to show they stay.
  const int mark = reptab.nsytyp == 1 ? 1 : 77;
  for (int i = 1; i <= n_; ++i) orbsym.imosym(i) = mark;

  ZGETVIRT();

  const Mat c = get(6);
  EXPECT_LT(off_identity(sandwich(c, s_, n_), n_), 1e-12);
  // Occupied orbitals unchanged, bit for bit.
  EXPECT_TRUE(std::equal(c6.begin(), c6.begin() + std::ptrdiff_t(nocc) * n_, c.begin()));
  // Virtual orbitals orthogonal to the occupied ones.
  const Mat sc = mul(s_, c, n_, n_);
  for (int j = nocc + 1; j <= n_; ++j)
    for (int k = 1; k <= nocc; ++k) {
      double d = 0.0;
      for (int i = 1; i <= n_; ++i) d += c[ix(i, j, n_)] * sc[ix(i, k, n_)];
      EXPECT_NEAR(d, 0.0, 1e-12) << j << "," << k;
    }
  // Labels: each virtual orbital of one type, the types ascending; beyond
  // norb -1234; the occupied labels untouched.
  const Mat uc = mul(x_, sc, n_, n_);  // X S C: CO-basis coefficients
  for (int j = nocc + 1; j <= vc.norb; ++j) {
    EXPECT_EQ(orbsym.imosym(j), content_type(uc, j)) << j;
    if (j > nocc + 1) {
      EXPECT_GE(orbsym.imosym(j), orbsym.imosym(j - 1)) << j;
    }
  }
  for (int j = vc.norb + 1; j <= n_; ++j) EXPECT_EQ(orbsym.imosym(j), -1234) << j;
  for (int j = 1; j <= nocc; ++j) EXPECT_EQ(orbsym.imosym(j), mark);
  // The dropped CO function sorts last and stays itself: T e_k.
  if (vc.dropped > 0) {
    double d = 0.0;
    for (int i = 1; i <= n_; ++i) d = std::max(d, std::fabs(c[ix(i, n_, n_)] - t_[ix(i, vc.dropped, n_)]));
    EXPECT_LT(d, 1e-14);
    EXPECT_EQ(scfuse.iuseo(vc.dropped), -1);
  }
  // Matrix 23: X with the occupied orbitals' CO coefficients in front.
  const Mat m23 = get(23);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i)
      EXPECT_NEAR(m23[ix(i, j, n_)], j <= nocc ? u[ix(i, j, n_)] : x_[ix(i, j, n_)], 1e-13) << i << "," << j;
  EXPECT_EQ(dir_.lines(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetVirt,
    ::testing::Values(VirtCase{"OneType", {3, 2, 2}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}, 7, 0},
                      VirtCase{"TwoTypesDropped", {3, 2, 2}, {1, 1, 1, 1, 2, 2, 2}, {2, 1, 1}, 6, 4},
                      VirtCase{"TwoTypesAllVirtual", {3, 3, 2}, {1, 1, 1, 2, 2, 2, 2, 2}, {2}, 8, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// An occupied orbital spread over two types: each type's block of the
// projector loses a part, so two eigenvalues (0.3 and 0.7) fall below 1
// where only one occupied direction is allowed.
TEST_F(Virt, SymmetryMixedOccupiedOrbitalIsFatal) {
  setup({3, 2, 2}, {1, 1, 1, 1, 2, 2, 2}, 5);
  orbcnt.nocc = orbcnt.ncore = 1;
  orbcnt.norb = orbcnt.nosav = 7;
  Mat u(std::size_t(n_) * n_, 0.0);
  u[ix(1, 1, n_)] = std::sqrt(0.3);
  u[ix(5, 1, n_)] = std::sqrt(0.7);
  put(6, from_co(u));
  const Lines msg = dir_.fatal_message([] { ZGETVIRT(); });
  EXPECT_EQ(msg, (Lines{"  Error : found too small eigenvalue ", "  while forming virtual orbitals ",
                        " 0.30000 0.70000 1.00000 1.00000 1.00000 1.00000 1.00000"}));
}

TEST_F(Virt, GetVirtPrintLevel) {
  setup({3, 2, 2}, {1, 1, 1, 1, 2, 2, 2}, 5);
  orbcnt.nocc = orbcnt.ncore = 1;
  orbcnt.norb = orbcnt.nosav = 6;
  Mat u(std::size_t(n_) * n_, 0.0);
  u[ix(2, 1, n_)] = 1.0;
  put(6, from_co(u));
  kwopts.ip(66) = 2;
  ZGETVIRT();
  const Lines out = dir_.lines();
  const Lines titles{"  GETVIRT ", "  Isosy ", "  Indx ", "  eigenvalues of 1 - (X*S*D*S*X)",
                     "  Virtual : MO -> Symmetry type"};
  std::size_t at = 0;
  for (const std::string& t : titles) {
    const auto it = std::find(out.begin() + std::ptrdiff_t(at), out.end(), t);
    ASSERT_NE(it, out.end()) << t;
    at = std::size_t(it - out.begin()) + 1;
  }
  // Labels of the orbitals 2..7: type 1 (3 left), type 2 (2), then -1234.
  EXPECT_EQ(out[at], "    1    1    1    2    2-1234");
  EXPECT_EQ(out[2], "    1    1    1    1    2    2    2");  // the CO labels
}

// ---------------------------------------------------------------------------
// H0DIAG and the energy order of the virtual orbitals

// Nine functions, types 1 (1..5) and 2 (6..9). Orbitals: closed 1..3 of
// types (1, 2, 1), open 4, 5 (1, 2), virtual 6..8 (2, 1, 2), orbital 9 of
// type 1 beyond norb. The type-1 block of h lies low, so the lone type-1
// virtual orbital is the lowest virtual orbital.
class H0Diag : public Virt, public ::testing::WithParamInterface<int> {
 protected:
  const Ints kType{1, 1, 1, 1, 1, 2, 2, 2, 2};
  const Ints kMoType{1, 2, 1, 1, 2, 2, 1, 2, 1};
  void load() {
    setup({3, 3, 3}, kType, 7);
    orbcnt.ncore = 3;
    orbcnt.nopen = 2;
    orbcnt.nocc = 5;
    orbcnt.norb = 8;
    orbcnt.nosav = 8;
    for (int i = 1; i <= n_; ++i) orbsym.imosym(i) = kMoType[std::size_t(i - 1)];
    orbsym.imosym(9) = -1234;
    c_ = blocked_columns(kType, kMoType, 31);
    put(6, c_);
    h_ = blocked_symmetric(kType, 37, {0.0, -5.0, 0.0});
    put(17, h_);
  }
  Mat c_, h_;
};

TEST_P(H0Diag, ClosedAndVirtualBlocksDiagonalized) {
  const int iopt126 = GetParam();
  load();
  kwopts.iopt(126) = iopt126;
  ZH0DIAG();

  const Mat c = get(6);
  const Mat u = get(9);
  // Open orbitals and the orbital beyond norb unchanged, bit for bit.
  for (int j : {4, 5, 9})
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(c[ix(i, j, n_)], c_[ix(i, j, n_)]) << i << "," << j;
  EXPECT_LT(max_abs_diff(c, mul(c_, u, n_, n_)), 1e-12);
  EXPECT_LT(off_identity(mul(u, u, n_, n_, true), n_), 1e-12);

  const Mat a = sandwich(c_, h_, n_);  // h over the old orbitals
  const Mat a2 = sandwich(c, h_, n_);  // and over the new ones
  // The closed-shell groups keep their places: eigenvalues ascending there.
  for (const Ints& g : {Ints{1, 3}, Ints{2}}) {
    const std::vector<double> w = eigen(sub(a, n_, g, g), int(g.size()));
    for (std::size_t k = 0; k < g.size(); ++k) {
      EXPECT_NEAR(a2[ix(g[k], g[k], n_)], w[k], 1e-12) << g[k];
      for (std::size_t l = 0; l < g.size(); ++l)
        if (l != k) {
          EXPECT_NEAR(a2[ix(g[k], g[l], n_)], 0.0, 1e-12);
        }
      EXPECT_EQ(orbsym.imosym(g[k]), kMoType[std::size_t(g[k] - 1)]);
    }
  }
  // Closed orbitals do not mix with virtual ones of their type: U is zero
  // between the closed and the virtual positions.
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i)
      if ((i <= 3) != (j <= 3)) {
        EXPECT_EQ(u[ix(i, j, n_)], 0.0) << i << "," << j;
      }

  // The virtual orbitals: eigenvalues of each type's block.
  const std::vector<double> w2 = eigen(sub(a, n_, {6, 8}, {6, 8}), 2);
  const std::vector<double> w1 = eigen(sub(a, n_, {7}, {7}), 1);
  ASSERT_LT(w1[0], w2[0]);  // the fixture: the type-1 virtual lies lowest
  const std::vector<double> want = iopt126 == 0 ? std::vector<double>{w1[0], w2[0], w2[1]}
                                                : std::vector<double>{w2[0], w1[0], w2[1]};
  const Ints want_type = iopt126 == 0 ? Ints{1, 2, 2} : Ints{2, 1, 2};
  for (int j = 6; j <= 8; ++j) {
    EXPECT_NEAR(a2[ix(j, j, n_)], want[std::size_t(j - 6)], 1e-12) << j;
    for (int k = 6; k <= 8; ++k)
      if (k != j) {
        EXPECT_NEAR(a2[ix(j, k, n_)], 0.0, 1e-12) << j << "," << k;
      }
  }
  EXPECT_EQ(mosym(6, 9), (Ints{want_type[0], want_type[1], want_type[2], -1234}));
  // Each new virtual orbital is of the type its label says.
  for (int j = 6; j <= 8; ++j) EXPECT_EQ(content_type(c, j), orbsym.imosym(j)) << j;
  EXPECT_EQ(dir_.lines(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Order, H0Diag, ::testing::Values(0, 1),
                         [](const auto& i) { return i.param == 0 ? std::string("ByEnergy") : std::string("ByType"); });

TEST_F(H0Diag, PrintLevel) {
  load();
  kwopts.ip(66) = 2;
  ZH0DIAG();
  const Lines out = dir_.lines();
  const Lines titles{"  H0DIAG ", "  Isosy ", "  Imosy ", "  Indx ", "  eigenvalues of T*H0*T ",
                     "  isort ", "  Imosy ", "  eigenvalues of T*H0*T "};
  std::size_t at = 0;
  for (const std::string& t : titles) {
    const auto it = std::find(out.begin() + std::ptrdiff_t(at), out.end(), t);
    ASSERT_NE(it, out.end()) << t;
    at = std::size_t(it - out.begin()) + 1;
  }
  // The labels: closed by type, open frozen, virtual apart, beyond norb as is.
  const auto indx = std::find(out.begin(), out.end(), "  Indx ");
  EXPECT_EQ(*(indx + 1), "    1    2    1-2001-2002 2002 2001 2002-1234");
  const auto isort = std::find(out.begin(), out.end(), "  isort ");
  EXPECT_EQ(*(isort + 1), "    1    2    3    4    5    7    6    8    9");
}

// ---------------------------------------------------------------------------
// ZNERGV

class Nergv : public Virt {
 protected:
  // Types as in H0Diag; orbitals T Q with Q orthogonal inside each type
  // (C' S C = I); closed 1..3, open 4, 5; norb 8; nham 2 (closed, open).
  void load(int nosav) {
    setup({3, 3, 3}, kType, 7);
    orbcnt.ncore = 3;
    orbcnt.nopen = 2;
    orbcnt.nocc = 5;
    orbcnt.norb = 8;
    orbcnt.nosav = nosav;
    Mat q(std::size_t(n_) * n_, 0.0);
    const Mat r = random_mat(n_, n_, 43);
    // Columns of each type: Gram-Schmidt of random vectors inside the type.
    for (int j = 1; j <= n_; ++j) {
      for (int i = 1; i <= n_; ++i)
        if (kType[std::size_t(i - 1)] == kMoType[std::size_t(j - 1)]) q[ix(i, j, n_)] = r[ix(i, j, n_)];
      for (int k = 1; k < j; ++k) {
        double d = 0.0;
        for (int i = 1; i <= n_; ++i) d += q[ix(i, j, n_)] * q[ix(i, k, n_)];
        for (int i = 1; i <= n_; ++i) q[ix(i, j, n_)] -= d * q[ix(i, k, n_)];
      }
      double nn = 0.0;
      for (int i = 1; i <= n_; ++i) nn += q[ix(i, j, n_)] * q[ix(i, j, n_)];
      for (int i = 1; i <= n_; ++i) q[ix(i, j, n_)] /= std::sqrt(nn);
    }
    c_ = from_co(q);
    put(6, c_);
    for (int i = 1; i <= n_; ++i) orbsym.imosym(i) = kMoType[std::size_t(i - 1)];
    orbsym.imosym(9) = -1234;
    // Shells: closed (eff 1), open (eff 1/2); one Hamiltonian each.
    molsize.nham = 2;
    hamshell.nshl = 2;
    hamshell.ihamshl(1) = 1;
    hamshell.ihamshl(2) = 2;
    hamcoef.eff(1) = 1.0;
    hamcoef.eff(2) = 0.5;
    jkrec.jkrec(1) = 1000;
    const Mat h = blocked_symmetric(kType, 51), j1 = blocked_symmetric(kType, 52), k1 = blocked_symmetric(kType, 53),
              j2 = blocked_symmetric(kType, 54), k2 = blocked_symmetric(kType, 55);
    put(17, h);
    put(1001, j1);
    put(1002, k1);
    put(1003, j2);
    put(1004, k2);
    f_.assign(h.size(), 0.0);
    for (std::size_t k = 0; k < h.size(); ++k) f_[k] = h[k] + 2.0 * j1[k] - k1[k] + j2[k] - 0.5 * k2[k];
    for (int i = 1; i <= n_; ++i) enrgs.eorb(i) = 100.0 + i;
    put(9, random_mat(n_, n_, 3));
    m9_ = get(9);
  }
  const Ints kType{1, 1, 1, 1, 1, 2, 2, 2, 2};
  const Ints kMoType{1, 2, 1, 1, 2, 2, 1, 2, 1};
  Mat c_, f_, m9_;
};

TEST_F(Nergv, VirtualEnergiesAreFockEigenvaluesInTheVirtualSpace) {
  load(8);
  ZNERGV(1);
  EXPECT_LT(max_abs_diff(get(4), f_), 1e-13);

  // The eigenvalues of F over the virtual space 6..8, all types together.
  const Mat a = sandwich(c_, f_, n_);
  const std::vector<double> w = eigen(sub(a, n_, {6, 7, 8}, {6, 7, 8}), 3);
  for (int j = 6; j <= 8; ++j) EXPECT_NEAR(enrgs.eorb(j), w[std::size_t(j - 6)], 1e-12) << j;
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(enrgs.eorb(j), 100.0 + j);
  EXPECT_EQ(enrgs.eorb(9), 109.0);

  const Mat c = get(6);
  for (int j : {1, 2, 3, 4, 5, 9})  // occupied and beyond norb: unchanged
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(c[ix(i, j, n_)], c_[ix(i, j, n_)]) << i << "," << j;
  EXPECT_LT(off_identity(sandwich(c, s_, n_), n_), 1e-12);
  const Mat a2 = sandwich(c, f_, n_);
  for (int j = 6; j <= 8; ++j)
    for (int k = 6; k <= 8; ++k) EXPECT_NEAR(a2[ix(j, k, n_)], j == k ? enrgs.eorb(j) : 0.0, 1e-12) << j << "," << k;
  for (int j = 6; j <= 8; ++j) EXPECT_EQ(content_type(mul(x_, mul(s_, c, n_, n_), n_, n_), j), orbsym.imosym(j));
  EXPECT_EQ(orbsym.imosym(9), -1234);
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(Nergv, FewerStoredEnergies) {
  load(6);
  ZNERGV(1);
  const Mat a = sandwich(c_, f_, n_);
  const std::vector<double> w = eigen(sub(a, n_, {6, 7, 8}, {6, 7, 8}), 3);
  EXPECT_NEAR(enrgs.eorb(6), w[0], 1e-12);
  EXPECT_EQ(enrgs.eorb(7), 107.0);
  EXPECT_EQ(enrgs.eorb(8), 108.0);
}

TEST_F(Nergv, NoStoredVirtualEnergyStoresOnlyTheOperator) {
  load(5);
  ZNERGV(2);
  EXPECT_LT(max_abs_diff(get(4), f_), 1e-13);
  EXPECT_EQ(get(6), c_);
  EXPECT_EQ(get(9), m9_);
  for (int j = 1; j <= n_; ++j) EXPECT_EQ(enrgs.eorb(j), 100.0 + j);
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(Nergv, PrintLevel) {
  load(8);
  ZNERGV(2);
  const Lines out = dir_.lines();
  const Lines titles{"  Imosy ", "  Indx ", "  Eigenvalue of T*Fock*T ", "  isort ", "  Imosy ",
                     "  eigenvalues of T*H0*T "};
  std::size_t at = 0;
  for (const std::string& t : titles) {
    const auto it = std::find(out.begin() + std::ptrdiff_t(at), out.end(), t);
    ASSERT_NE(it, out.end()) << t;
    at = std::size_t(it - out.begin()) + 1;
  }
  // Each occupied orbital a block of its own; the virtual ones by type.
  const auto indx = std::find(out.begin(), out.end(), "  Indx ");
  EXPECT_EQ(*(indx + 1), "    1    2    3    4    5    8    7    8-1234");
}

}  // namespace
