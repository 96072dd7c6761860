// The plain GVB orbital step on synthetic systems in a small matrix store
// (unit overlap, so orthonormal orbitals are orthogonal matrices): the
// occupied rotation of TRNUP; the small space of each Hamiltonian and its
// eigenvectors, checked as the diagonalization of that Hamiltonian's Fock
// operator (plus the virtual shift) over the final orbitals; the damping,
// checked against the closed form of the two-orbital average; the weights
// of the averaging against an independent LAPACK reference; the errmax and
// mode rules; ROTINFO on a hand-derived matrix; the fatal texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

std::size_t ix(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }

// a (n x k) times b (k x m).
Mat mul(const Mat& a, const Mat& b, int n, int k, int m) {
  Mat c(std::size_t(n) * m, 0.0);
  for (int j = 1; j <= m; ++j)
    for (int l = 1; l <= k; ++l)
      for (int i = 1; i <= n; ++i) c[ix(i, j, n)] += a[ix(i, l, n)] * b[ix(l, j, k)];
  return c;
}

// a^T (n x k, so k x n) times b (n x m).
Mat tmul(const Mat& a, const Mat& b, int n, int k, int m) {
  Mat c(std::size_t(k) * m, 0.0);
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= k; ++i)
      for (int l = 1; l <= n; ++l) c[ix(i, j, k)] += a[ix(l, i, n)] * b[ix(l, j, n)];
  return c;
}

// C G C^T, exactly symmetric.
Mat similar(const Mat& c, const Mat& g, int n) {
  Mat f = mul(mul(c, g, n, n, n), [&] {
    Mat t(c.size());
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) t[ix(j, i, n)] = c[ix(i, j, n)];
    return t;
  }(), n, n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) f[ix(j, i, n)] = f[ix(i, j, n)];
  return f;
}

// An orthogonal n x n matrix that mixes only functions of equal label
// (labels[i-1]): Householder reflections of random directions restricted to
// each label's functions.
Mat blocked_orthogonal(const std::vector<int>& labels, unsigned seed) {
  const int n = static_cast<int>(labels.size());
  Mat q(std::size_t(n) * n, 0.0);
  for (int i = 1; i <= n; ++i) q[ix(i, i, n)] = 1.0;
  const Mat r = random_mat(n, 3, seed);
  std::vector<int> distinct = labels;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (int h = 0; h < 3; ++h)
    for (int lab : distinct) {
      std::vector<double> v(n, 0.0);
      double vv = 0.0;
      for (int i = 0; i < n; ++i) {
        if (labels[i] != lab) continue;
        v[i] = r[std::size_t(h) * n + i] + 0.1;
        vv += v[i] * v[i];
      }
      for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int i = 1; i <= n; ++i) s += v[i - 1] * q[ix(i, j, n)];
        for (int i = 1; i <= n; ++i) q[ix(i, j, n)] -= 2.0 * s / vv * v[i - 1];
      }
    }
  return q;
}

// A symmetric matrix: diag(d) plus couplings of size up to `off` between
// equal labels only.
Mat orbital_matrix(const std::vector<double>& d, const std::vector<int>& labels, double off, unsigned seed) {
  const int n = static_cast<int>(d.size());
  const Mat r = random_mat(n, n, seed);
  Mat g(std::size_t(n) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      if (i == j) {
        g[ix(i, i, n)] = d[i - 1];
      } else if (labels[i - 1] == labels[j - 1]) {
        const double x = off * r[ix(std::min(i, j), std::max(i, j), n)];
        g[ix(i, j, n)] = x;
      }
    }
  return g;
}

// Eigenvalues (ascending) and eigenvectors of a symmetric matrix by LAPACK.
void lapack_eigen(Mat a, int n, Mat& vec, std::vector<double>& val) {
  val.assign(n, 0.0);
  std::vector<double> work(std::size_t(10) * n);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, val.data(), work.data(), static_cast<int>(work.size()), info);
  ASSERT_EQ(info, 0);
  vec = a;
}

double max_offdiag(const Mat& a, int n) {
  double d = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (i != j) d = std::max(d, std::fabs(a[ix(i, j, n)]));
  return d;
}

double orthonormality_error(const Mat& c, int n) {
  const Mat s = tmul(c, c, n, n, n);
  double d = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(s[ix(i, j, n)] - (i == j ? 1.0 : 0.0)));
  return d;
}

// Column j of a (n rows) against +-v.
double column_vs(const Mat& a, int j, const std::vector<double>& v, int n) {
  double dp = 0.0, dm = 0.0;
  for (int i = 1; i <= n; ++i) {
    dp = std::max(dp, std::fabs(a[ix(i, j, n)] - v[i - 1]));
    dm = std::max(dm, std::fabs(a[ix(i, j, n)] + v[i - 1]));
  }
  return std::min(dp, dm);
}

std::string f12_6(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.6f", x);
  return buf;
}

Lines following(const Lines& lines, const std::string& head, int count) {
  Lines out;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == head)
      for (int m = 1; m <= count && k + m < lines.size(); ++m) out.push_back(lines[k + m]);
  return out;
}

int count_lines(const Lines& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class GvbStep : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    set_store_options();
    molsize = molsize_blk{};
    orbcnt = orbcnt_blk{};
    orbsym = orbsym_blk{};
    reptab = reptab_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    hamopt = hamopt_blk{};
    scfiter = scfiter_blk{};
    kw90 = kw90_blk{};
    gvbstep = gvbstep_blk{};
    jkrec = jkrec_blk{};
    jkrec.jkrec(1) = 1000;
    jkrec.jkrec(2) = 1005;
    jkrec.jkrec(3) = 2000;
    jkrec.jkrec(4) = 4000;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }

  // A store of the given atoms and strips; orbital k belongs to Hamiltonian
  // ham[k-1] (0: virtual) and carries label labels[k-1]; the basis
  // functions carry the same labels. Hamiltonian h has shell h; the
  // orbitals of Hamiltonian 1 are the closed shell when closed1 is set.
  void setup(const std::vector<int>& naf, int mxstrip, const std::vector<int>& ham, const std::vector<int>& labels,
             bool closed1 = true) {
    open_store(naf, mxstrip);
    n_ = basdim.nfb;
    ASSERT_EQ(int(ham.size()), n_);
    int nham = 0, nocc = 0, ncore = 0;
    for (int k = 1; k <= n_; ++k) {
      const int h = ham[k - 1];
      hamshell.iorbham(k) = h;
      hamshell.iorbshl(k) = h;
      orbsym.imosym(k) = labels[k - 1];
      orbsym.isosym(k) = labels[k - 1];
      if (h > 0) {
        ++nocc;
        ++hamshell.norbham(h);
        ++hamshell.norbshl(h);
        if (h == 1 && closed1) ++ncore;
        nham = std::max(nham, h);
      }
    }
    molsize.nham = nham;
    hamshell.nshl = nham;
    for (int h = 1; h <= nham; ++h) hamshell.ihamshl(h) = h;
    orbcnt.nocc = nocc;
    orbcnt.ncore = ncore;
    orbcnt.nopen = nocc - ncore;
    orbcnt.norb = n_;
    orbcnt.nvirt = n_ - nocc;
    reptab.nsytyp = *std::max_element(labels.begin(), labels.end());
    labels_ = labels;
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

  // One-electron matrix and J, K of every Hamiltonian, with the couplings
  // eff(h), aj = 2 eff eff', bk = -eff eff' of a closed-shell-like energy;
  // the Fock operator of each Hamiltonian formed here as the reference.
  void put_operators(const Mat& h, const std::vector<double>& eff, double jkscale, unsigned seed) {
    const int nham = molsize.nham;
    put(17, h);
    std::vector<Mat> jk;
    for (int m = 1; m <= 2 * nham; ++m) {
      Mat r = random_mat(n_, n_, seed + m);
      Mat s(r.size(), 0.0);
      for (int j = 1; j <= n_; ++j)
        for (int i = 1; i <= n_; ++i)
          if (labels_[i - 1] == labels_[j - 1] || labels_[i - 1] < 0 || labels_[j - 1] < 0)
            s[ix(i, j, n_)] = jkscale * (r[ix(i, j, n_)] + r[ix(j, i, n_)]);
      put(jkrec.jkrec(1) + m, s);
      jk.push_back(s);
    }
    for (int k = 1; k <= nham; ++k) hamcoef.eff(k) = eff[k - 1];
    for (int k = 1; k <= nham; ++k)
      for (int l = 1; l <= nham; ++l) {
        hamcoef.aj(k, l) = 2.0 * eff[k - 1] * eff[l - 1];
        hamcoef.bk(k, l) = -eff[k - 1] * eff[l - 1];
      }
    fock_.clear();
    for (int k = 1; k <= nham; ++k) {
      Mat f = h;
      for (double& x : f) x *= hamcoef.eff(k);
      for (int l = 1; l <= nham; ++l)
        for (std::size_t e = 0; e < f.size(); ++e)
          f[e] += hamcoef.aj(k, l) * jk[std::size_t(2 * l - 2)][e] + hamcoef.bk(k, l) * jk[std::size_t(2 * l - 1)][e];
      fock_.push_back(f);
    }
  }

  // The columns cols of c, and their Fock matrix c_s^T f c_s.
  Mat columns(const Mat& c, const std::vector<int>& cols) const {
    Mat s(std::size_t(n_) * cols.size());
    for (std::size_t k = 0; k < cols.size(); ++k) std::copy_n(&c[ix(1, cols[k], n_)], n_, &s[ix(1, int(k) + 1, n_)]);
    return s;
  }
  Mat projected(const Mat& f, const Mat& c, const std::vector<int>& cols) const {
    const Mat s = columns(c, cols);
    const int m = static_cast<int>(cols.size());
    return tmul(s, mul(f, s, n_, n_, m), n_, m, m);
  }

  int n_ = 0;
  std::int64_t arrays_ = 0;
  std::vector<int> labels_;
  std::vector<Mat> fock_;
};

// ---------------------------------------------------------------------------
// TRNUP

TEST_F(GvbStep, TrnupTurnsOccupiedColumnsOnly) {
  setup({2, 3}, 3, {1, 1, 2, 0, 0}, {1, 1, 1, 1, 1});
  const int nocc = orbcnt.nocc;
  const Mat c = random_mat(n_, n_, 3);
  const Mat rot = random_mat(nocc, nocc, 4);
  put(6, c);
  Mat wnx(std::size_t(n_) * n_), wo1(std::size_t(n_) * nocc);
  TRNUP(rot.data(), wnx.data(), wo1.data());
  const Mat got = get(6);
  const Mat want = mul(c, rot, n_, nocc, nocc);
  for (int j = 1; j <= nocc; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_NEAR(got[ix(i, j, n_)], want[ix(i, j, n_)], 1e-14) << i << "," << j;
  for (int j = nocc + 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(got[ix(i, j, n_)], c[ix(i, j, n_)]) << i << "," << j;
  EXPECT_TRUE(dir_.lines().empty());
}

// ---------------------------------------------------------------------------
// The small space of each Hamiltonian

// Orbitals 1, 2 closed (labels 1, 2), 3 and 4 open-shell Hamiltonians of
// one orbital (labels 1, 2), virtuals 5, 6 (labels 1, 2) and an excluded
// orbital 7 (label -1).
const std::vector<int> kHam7 = {1, 1, 2, 3, 0, 0, 0};
const std::vector<int> kLab7 = {1, 2, 1, 2, 1, 2, -1};
const std::vector<double> kDiag7 = {-3.0, -2.6, -1.2, -1.0, 1.1, 1.6, 0.4};

class GvbStepSpaces : public GvbStep {
 protected:
  void prepare() {
    setup({3, 2, 2}, 3, kHam7, kLab7);
    ASSERT_GT(striplay.nstrip, 1);
    c0_ = blocked_orthogonal(kLab7, 5);
    put(6, c0_);
    put_operators(similar(c0_, orbital_matrix(kDiag7, kLab7, 0.15, 9), n_), {1.0, 0.5, 0.5}, 0.02, 20);
    for (int i = 1; i <= 10; ++i) gvbstep.fdiag(i) = 99.0;
  }
  Mat c0_;
};

TEST_F(GvbStepSpaces, EachHamiltonianMixesWithTheVirtualsOfItsSymmetry) {
  prepare();
  kwopts.ip(143) = 3;
  ZVIRTMIX(1, 0);
  const Mat c = get(6);
  const Lines out = dir_.lines();

  // The small spaces: own orbitals, then the virtuals; other Hamiltonians'
  // orbitals and the excluded orbital never enter.
  EXPECT_EQ(count_lines(out, "  jham,nsma,nsm            1           5           4"), 1);
  EXPECT_EQ(count_lines(out, "  jham,nsma,nsm            2           4           3"), 1);
  EXPECT_EQ(count_lines(out, "  jham,nsma,nsm            3           4           3"), 1);
  EXPECT_EQ(following(out, "  ifew2all for ham            1", 1), Lines{"    1    2    5    6"});
  EXPECT_EQ(following(out, "  ifew2all for ham            2", 1), Lines{"    3    5    6"});
  EXPECT_EQ(following(out, "  ifew2all for ham            3", 1), Lines{"    4    5    6"});
  // The labels compressed to the small space, the rest as marked.
  EXPECT_EQ(following(out, "  indx for ham            1", 1), Lines{"    1    2    1    2    1    2   -1"});
  EXPECT_EQ(following(out, "  indx for ham            2", 1), Lines{"    1    1    2 -102    1    2   -1"});

  // The excluded orbital stays bit for bit; the others stay orthonormal and
  // within their symmetry.
  for (int i = 1; i <= n_; ++i) EXPECT_EQ(c[ix(i, 7, n_)], c0_[ix(i, 7, n_)]);
  EXPECT_LT(orthonormality_error(c, n_), 1e-13);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i)
      if (kLab7[i - 1] != kLab7[j - 1]) {
        EXPECT_LT(std::fabs(c[ix(i, j, n_)]), 1e-15) << i << "," << j;
      }
  // The last Hamiltonian's small space diagonalizes its Fock operator, the
  // lowest of each symmetry on the own orbital's place.
  const Mat f3 = projected(fock_[2], c, {4, 5, 6});
  EXPECT_LT(max_offdiag(f3, 3), 1e-12);
  EXPECT_LT(f3[ix(1, 1, 3)], f3[ix(3, 3, 3)]);  // label 2: orbital 4 below 6
  // Several Hamiltonians: fdiag is not touched.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(gvbstep.fdiag(i), 99.0);
}

TEST_F(GvbStepSpaces, ModeMinusOneSkipsOneOrbitalHamiltonians) {
  prepare();
  kwopts.ip(143) = 3;
  ZVIRTMIX(1, -1);
  const Mat c = get(6);
  const Lines out = dir_.lines();
  for (int j : {3, 4, 7})
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(c[ix(i, j, n_)], c0_[ix(i, j, n_)]) << i << "," << j;
  EXPECT_LT(orthonormality_error(c, n_), 1e-13);
  const Mat f1 = projected(fock_[0], c, {1, 2, 5, 6});
  EXPECT_LT(max_offdiag(f1, 4), 1e-12);
  EXPECT_LT(f1[ix(1, 1, 4)], f1[ix(3, 3, 4)]);  // label 1: orbital 1 below 5
  EXPECT_LT(f1[ix(2, 2, 4)], f1[ix(4, 4, 4)]);  // label 2: orbital 2 below 6
  // The spaces are still listed, but only the closed shell is mixed.
  EXPECT_EQ(count_lines(out, "  jham,nsma,nsm            3           4           3"), 1);
  EXPECT_EQ(count_lines(out, " rotamax rotmax xmax fac "), 1);
}

TEST_F(GvbStepSpaces, EmptyHamiltonianIsSkippedSilently) {
  prepare();
  // A fourth Hamiltonian without orbitals.
  molsize.nham = 4;
  hamshell.nshl = 4;
  hamshell.ihamshl(4) = 4;
  put_operators(similar(c0_, orbital_matrix(kDiag7, kLab7, 0.15, 9), n_), {1.0, 0.5, 0.5, 0.5}, 0.02, 20);
  kwopts.ip(143) = 3;
  ZVIRTMIX(1, 0);
  const Lines out = dir_.lines();
  for (const std::string& l : out) EXPECT_EQ(l.find("  jham,nsma,nsm            4"), std::string::npos) << l;
  EXPECT_EQ(count_lines(out, " rotamax rotmax xmax fac "), 3);
}

// ---------------------------------------------------------------------------
// One Hamiltonian: the virtual shift, fdiag, errmax, the phases

struct ShiftCase {
  const char* name;
  double vshift, shiftadd;
  int iopt16;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class GvbStepShift : public GvbStep, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(GvbStepShift, EigenvectorsOfTheShiftedSmallSpace) {
  const ShiftCase& p = GetParam();
  const std::vector<int> one(6, 1);
  setup({2, 2, 2}, 2, {1, 1, 0, 0, 0, 0}, one);
  kw90.vshift = p.vshift;
  scfiter.shiftadd = p.shiftadd;
  kwopts.iopt(16) = p.iopt16;
  const Mat c0 = blocked_orthogonal(one, 31);
  put(6, c0);
  put_operators(similar(c0, orbital_matrix({-2.0, -1.5, 0.5, 1.0, 1.7, 2.4}, one, 0.2, 7), n_), {1.0}, 0.05, 40);
  HAMCONV(1, 0);  // closed shell: the virtual mixing only
  const Mat c = get(6);
  EXPECT_LT(orthonormality_error(c, n_), 1e-13);

  // Reference: the eigenpairs of C0^T F C0 with s on the virtual diagonal.
  const double s = p.vshift + p.shiftadd;
  Mat fs = projected(fock_[0], c0, {1, 2, 3, 4, 5, 6});
  for (int k = 3; k <= 6; ++k) fs[ix(k, k, n_)] += s;
  Mat vec;
  std::vector<double> val;
  lapack_eigen(fs, n_, vec, val);
  // The new orbitals diagonalize F + s P(old virtuals).
  Mat fsh = fock_[0];
  for (int a = 3; a <= 6; ++a)
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i <= n_; ++i) fsh[ix(i, j, n_)] += s * c0[ix(i, a, n_)] * c0[ix(j, a, n_)];
  const Mat d = projected(fsh, c, {1, 2, 3, 4, 5, 6});
  EXPECT_LT(max_offdiag(d, n_), 1e-12);
  for (int k = 1; k <= n_; ++k) EXPECT_NEAR(d[ix(k, k, n_)], val[std::size_t(k - 1)], 1e-12) << k;
  for (int k = 1; k <= 2; ++k) EXPECT_NEAR(gvbstep.fdiag(k), val[std::size_t(k - 1)], 1e-12) << k;
  EXPECT_EQ(gvbstep.fdiag(3), 0.0);
  // Phases of the final columns.
  for (int j = 1; j <= n_; ++j) {
    const double* v = &c[ix(1, j, n_)];
    if (p.iopt16 >= 0) {
      int first = 0;
      while (std::fabs(v[first]) <= 1e-6) ++first;
      EXPECT_GT(v[first], 0.0) << j;
    } else {
      int big = 0;
      for (int i = 1; i < n_; ++i)
        if (std::fabs(v[i]) > std::fabs(v[big])) big = i;
      EXPECT_GT(v[big], 0.0) << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shifts, GvbStepShift,
                         ::testing::Values(ShiftCase{"NoShift", 0.0, 0.0, 0}, ShiftCase{"Vshift", 0.7, 0.0, 0},
                                           ShiftCase{"BothLargestSign", 0.3, 0.45, -1},
                                           ShiftCase{"ShiftaddOnly", 0.0, -0.2, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

// errmax: reset and raised by the step in mode 0 only; VIRTMIX itself never
// lowers it.
struct ErrCase {
  const char* name;
  bool direct;  // ZVIRTMIX instead of HAMCONV
  int mode;
  double before;
  bool want_xmax;  // else unchanged
};
void PrintTo(const ErrCase& c, std::ostream* os) { *os << c.name; }

class GvbStepErrmax : public GvbStep, public ::testing::WithParamInterface<ErrCase> {};

TEST_P(GvbStepErrmax, Tracking) {
  const ErrCase& p = GetParam();
  const std::vector<int> one(4, 1);
  setup({4}, 4, {1, 0, 0, 0}, one);
  // Orbital basis = basis functions; one own orbital coupled to both
  // virtuals: rot(1) = (0.3/1.5)^2 + (0.2/2)^2.
  put(6, blocked_orthogonal(std::vector<int>(4, 0), 1));
  Mat g = orbital_matrix({-1.0, 0.5, 1.0, 2.0}, one, 0.0, 1);
  g[ix(1, 2, 4)] = g[ix(2, 1, 4)] = 0.3;
  g[ix(1, 3, 4)] = g[ix(3, 1, 4)] = 0.2;
  put_operators(similar(get(6), g, n_), {1.0}, 0.0, 50);
  scfiter.errmax = p.before;
  if (p.direct) {
    ZVIRTMIX(1, p.mode);
  } else {
    HAMCONV(1, p.mode);
  }
  const double xmax = std::sqrt(0.2 * 0.2 + 0.1 * 0.1);
  EXPECT_NEAR(scfiter.errmax, p.want_xmax ? xmax : p.before, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Modes, GvbStepErrmax,
                         ::testing::Values(ErrCase{"Mode0ResetsAndRaises", false, 0, 5.0, true},
                                           ErrCase{"Mode1Untouched", false, 1, 5.0, false},
                                           ErrCase{"Mode1ZeroUntouched", false, 1, 0.0, false},
                                           ErrCase{"VirtmixKeepsLarger", true, 0, 5.0, false},
                                           ErrCase{"VirtmixRaises", true, 0, 0.01, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Damping: one own orbital coupled to one virtual by g across the gap 2.
// The plain step turns it by theta, tan 2 theta = g; averaging with the old
// orbital in the ratio fac : 1 - fac turns it by phi with
// tan 2 phi = sin 2 theta / (cos 2 theta + (1 - fac)/fac).

struct DampCase {
  const char* name;
  double g;
  int nodiis;
  double opt135;
  double fac;
};
void PrintTo(const DampCase& c, std::ostream* os) { *os << c.name; }

class GvbStepDamp : public GvbStep, public ::testing::WithParamInterface<DampCase> {};

TEST_P(GvbStepDamp, AveragedAngle) {
  const DampCase& p = GetParam();
  const std::vector<int> one(3, 1);
  setup({3}, 3, {1, 0, 0}, one);
  scfiter.nodiis = p.nodiis;
  kwopts.opt(135) = p.opt135;
  kwopts.ip(143) = 3;
  const Mat c0 = blocked_orthogonal(std::vector<int>(3, 0), 13);
  put(6, c0);
  Mat g(9, 0.0);
  g[ix(1, 1, 3)] = -1.0;
  g[ix(2, 2, 3)] = 1.0;
  g[ix(3, 3, 3)] = 3.0;
  g[ix(1, 2, 3)] = g[ix(2, 1, 3)] = p.g;
  put_operators(similar(c0, g, 3), {1.0}, 0.0, 60);
  HAMCONV(1, 0);

  const double theta = 0.5 * std::atan(p.g);
  const double c = (1.0 - p.fac) / p.fac;
  const double phi = 0.5 * std::atan2(std::sin(2 * theta), std::cos(2 * theta) + c);
  const Mat x = tmul(c0, get(6), 3, 3, 3);  // new orbitals in the old ones
  EXPECT_LT(column_vs(x, 1, {std::cos(phi), -std::sin(phi), 0.0}, 3), 1e-12);
  EXPECT_LT(orthonormality_error(x, 3), 1e-13);
  // fdiag holds the plain eigenvalue whatever the damping; errmax = |g|/2.
  EXPECT_NEAR(gvbstep.fdiag(1), -std::sqrt(1.0 + p.g * p.g), 1e-12);
  EXPECT_NEAR(scfiter.errmax, std::fabs(p.g) / 2, 1e-13);
  const double rotmax = p.opt135 > sp(1e-6) ? p.opt135 : sp(0.4);
  EXPECT_EQ(following(dir_.lines(), " rotamax rotmax xmax fac ", 1),
            Lines{f12_6(rotmax) + f12_6(p.g / 2) + f12_6(p.g / 2) + f12_6(p.fac)});
}

INSTANTIATE_TEST_SUITE_P(
    Factors, GvbStepDamp,
    ::testing::Values(DampCase{"SmallStepPlain", 0.4, 0, 0.0, 1.0}, DampCase{"NodiisHalves", 0.4, 1, 0.0, 0.5},
                      DampCase{"CapDefault", 1.6, 0, 0.0, sp(0.4) / 0.8},
                      DampCase{"CapReplacesHalving", 1.6, 1, 0.0, sp(0.4) / 0.8},
                      DampCase{"CapFromOpt135", 0.6, 0, 0.2, 0.2 / 0.3},
                      DampCase{"Opt135AboveStep", 0.9, 0, 0.5, 1.0},
                      DampCase{"Opt135BelowThreshold", 0.9, 0, 5e-7, sp(0.4) / 0.45}),
    [](const auto& i) { return std::string(i.param.name); });

// Two own orbitals, nodiis: the averaging projector weights the new own
// orbitals by 1/sqrt(100) and 1/sqrt(101). Reference by LAPACK in the
// orbital basis (C0 = 1); an equal-weight average gives other orbitals.
TEST_F(GvbStep, AveragingWeights) {
  const std::vector<int> one(4, 1);
  setup({2, 2}, 2, {1, 1, 0, 0}, one);
  scfiter.nodiis = 1;
  Mat unit(16, 0.0);
  for (int i = 1; i <= 4; ++i) unit[ix(i, i, 4)] = 1.0;
  put(6, unit);
  Mat g = orbital_matrix({-1.0, -0.8, 1.0, 1.3}, one, 0.0, 1);
  g[ix(1, 3, 4)] = g[ix(3, 1, 4)] = 0.25;
  g[ix(2, 3, 4)] = g[ix(3, 2, 4)] = -0.2;
  g[ix(2, 4, 4)] = g[ix(4, 2, 4)] = 0.3;
  g[ix(1, 2, 4)] = g[ix(2, 1, 4)] = 0.05;
  put_operators(g, {1.0}, 0.0, 70);
  HAMCONV(1, 0);
  const Mat c = get(6);

  auto reference = [&](double w1, double w2) {
    Mat u;
    std::vector<double> e;
    lapack_eigen(g, 4, u, e);
    for (int k = 1; k <= 4; ++k)
      if (u[ix(k, k, 4)] < 0)
        for (int i = 1; i <= 4; ++i) u[ix(i, k, 4)] = -u[ix(i, k, 4)];
    const double w[2] = {w1, w2};
    Mat a(16, 0.0);
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 4; ++i)
        for (int k = 1; k <= 2; ++k) a[ix(i, j, 4)] += u[ix(i, k, 4)] * u[ix(j, k, 4)] * w[k - 1];
    for (int k = 1; k <= 2; ++k) a[ix(k, k, 4)] += w[k - 1];  // (1 - 0.5)/0.5 = 1
    for (double& x : a) x = -x;
    Mat v;
    lapack_eigen(a, 4, v, e);
    return v;
  };
  const Mat want = reference(1 / std::sqrt(100.0), 1 / std::sqrt(101.0));
  const Mat equal = reference(0.1, 0.1);
  for (int j = 1; j <= 2; ++j) {
    const std::vector<double> v(&want[ix(1, j, 4)], &want[ix(1, j, 4)] + 4);
    const std::vector<double> q(&equal[ix(1, j, 4)], &equal[ix(1, j, 4)] + 4);
    EXPECT_LT(column_vs(c, j, v, 4), 1e-12) << j;
    EXPECT_GT(column_vs(c, j, q, 4), 1e-6) << j;  // the weights matter here
  }
  EXPECT_LT(orthonormality_error(c, 4), 1e-13);
}

// ---------------------------------------------------------------------------
// The occupied-occupied step runs only for several shells of open or pair
// orbitals and mode >= 0.

struct OccCase {
  const char* name;
  std::vector<int> ham;
  bool closed1;
  int nshl;  // 0: as set up
  int mode;
  bool mixes;
};
void PrintTo(const OccCase& c, std::ostream* os) { *os << c.name; }

class GvbStepOcc : public GvbStep, public ::testing::WithParamInterface<OccCase> {};

TEST_P(GvbStepOcc, OccupiedMixingConditions) {
  const OccCase& p = GetParam();
  const std::vector<int> one(6, 1);
  setup({3, 3}, 3, p.ham, one, p.closed1);
  if (p.nshl > 0) hamshell.nshl = p.nshl;
  const Mat c0 = blocked_orthogonal(std::vector<int>(6, 0), 17);
  put(6, c0);
  std::vector<double> eff(std::size_t(molsize.nham), 0.5);
  if (p.closed1) eff[0] = 1.0;
  put_operators(similar(c0, orbital_matrix({-2.0, -1.6, -0.9, 0.8, 1.4, 2.0}, one, 0.2, 3), n_), eff, 0.05, 80);
  HAMCONV(1, p.mode);
  const Mat after = get(6);
  put(6, c0);
  ZVIRTMIX(1, p.mode);
  const Mat virt_only = get(6);
  if (p.mixes) {
    EXPECT_GT(max_diff(after, virt_only), 1e-8);
  } else {
    EXPECT_EQ(after, virt_only);
  }
  EXPECT_LT(orthonormality_error(after, n_), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, GvbStepOcc,
    ::testing::Values(OccCase{"OpenShellMode0", {1, 1, 2, 0, 0, 0}, true, 0, 0, true},
                      OccCase{"OpenShellMode1", {1, 1, 2, 0, 0, 0}, true, 0, 1, true},
                      OccCase{"OpenShellModeMinus1", {1, 1, 2, 0, 0, 0}, true, 0, -1, false},
                      OccCase{"ClosedShellOnly", {1, 1, 1, 0, 0, 0}, true, 0, 0, false},
                      OccCase{"OneShell", {1, 1, 2, 0, 0, 0}, true, 1, 0, false},
                      OccCase{"OneOccupied", {1, 0, 0, 0, 0, 0}, false, 2, 0, false}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// ROTINFO on a hand-made small space: own orbitals 1, 2, virtuals 3..5.

TEST_F(GvbStep, RotinfoStatisticsAndNonPositiveGaps) {
  basdim.nfb = 6;  // leading dimension of f
  const int ld = 6;
  Mat f(36, 7.0);  // the sixth row and column lie outside the small space
  const double diag[5] = {-1.0, 0.5, 0.5, 2.0, 0.2};
  for (int k = 1; k <= 5; ++k) f[ix(k, k, ld)] = diag[k - 1];
  auto set = [&](int i, int a, double v) { f[ix(i, a, ld)] = v, f[ix(a, i, ld)] = -9.0; };
  set(1, 3, 0.3);    // gap 1.5: (0.2)^2
  set(2, 3, -0.2);   // gap 0: replaced by -0.04
  set(1, 4, 0.6);    // gap 3: (0.2)^2
  set(2, 4, 0.45);   // gap 1.5: (0.3)^2
  set(1, 5, -0.12);  // gap 1.2: (0.1)^2
  set(2, 5, 0.0);    // gap -0.3: replaced by +0.04
  const Mat f0 = f;
  kwopts.ip(143) = 3;
  std::vector<double> rot(5, -1.0);
  double xmax = 0.0;
  ROTINFO(1, 2, 5, f.data(), rot.data(), xmax);

  const double want[5] = {0.09, 0.09, 0.04, 0.13, 0.01};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(rot[std::size_t(k)], want[k], 1e-15) << k + 1;
  EXPECT_NEAR(xmax, std::sqrt(0.13), 1e-15);
  EXPECT_EQ(f[ix(2, 3, ld)], -sp(0.04));
  EXPECT_EQ(f[ix(2, 5, ld)], sp(0.04));
  EXPECT_EQ(sp(0.04), 0.03999999910593033);
  for (std::size_t e = 0; e < f.size(); ++e)
    if (e != ix(2, 3, ld) && e != ix(2, 5, ld)) {
      EXPECT_EQ(f[e], f0[e]) << e;
    }
  EXPECT_EQ(dir_.lines(), (Lines{" Occ-Virt: No of denominator <0.     2",
                                 " Occ-Virt: Minimum denominator      -0.300000",
                                 " Occ-Virt: Maximum gradient          0.600000",
                                 " Occ-Virt: Maximum rotation      4    0.360555",
                                 " Occ-Virt: Total   rotation          0.600000",
                                 " Rotation for each orbital",
                                 "    0.090000    0.090000    0.040000    0.130000    0.010000"}));
}

TEST_F(GvbStep, RotinfoQuietAtLowPrintLevel) {
  basdim.nfb = 3;
  Mat f = {-1.0, 0.0, 0.0, 0.1, 1.0, 0.0, 0.3, 0.0, 2.0};
  std::vector<double> rot(3);
  double xmax = 0.0;
  kwopts.ip(143) = 1;
  ROTINFO(1, 1, 3, f.data(), rot.data(), xmax);
  EXPECT_NEAR(xmax, std::sqrt(0.05 * 0.05 + 0.1 * 0.1), 1e-15);
  EXPECT_TRUE(dir_.lines().empty());
}

// ---------------------------------------------------------------------------
// Fatal texts

TEST_F(GvbStep, StripWiderThanBasisIsFatal) {
  setup({3, 2, 2}, 3, kHam7, kLab7);
  stripsz.mtrip = 8;
  const Lines msg = dir_.fatal_message([] { ZVIRTMIX(1, 0); });
  EXPECT_EQ(msg, Lines{"  Can't have mtrip > nfb            8           7"});
}

// Orbital 5 lies beyond norb but carries a positive label: the small space
// outgrows nvirt + nown.
TEST_F(GvbStep, OrbitalMappingCorruptedIsFatal) {
  setup({5}, 5, {1, 1, 0, 0, 0}, {1, 1, 1, 1, 1});
  orbcnt.norb = 4;
  orbcnt.nvirt = 2;
  put(6, blocked_orthogonal(std::vector<int>(5, 0), 2));
  put_operators(orbital_matrix({-1.0, -0.5, 0.5, 1.0, 1.5}, {1, 1, 1, 1, 1}, 0.1, 2), {1.0}, 0.0, 90);
  const Lines msg = dir_.fatal_message([] { ZVIRTMIX(1, 0); });
  EXPECT_EQ(msg, (Lines{" virtmix: orbital mapping corrupted", "  jham,nsma,nsm            1           4           5",
                        " indx ", "    1    1    1    1    1", " ifew2all ", "    1    2    3    4    5"}));
}

}  // namespace
