// Atomic-space orbitals and guess populations on water in STO-3G. The
// basis is assembled from data/default.basis as the setup program does it;
// the matrix store holds psi4's overlap S, one-electron Hamiltonian H0 and
// RHF orbitals (tests/fixtures/atspc/water_sto3g.inc, made by
// tests/oracle/atspc_psi4.py), and Xa = S_kk^(-1/2) per atom, made here.
// Checked: the atom-block copies and transforms; the atomic-density step
// against psi4/numpy's eigenvalues, the S-orthonormality of the orbitals in
// each atom block, the order list, nminat lowered for two empty natural
// orbitals, the H0 step and its switch; the valence rotation against the
// overlap with the other atoms' vectors, and its Xa*S*Xa diagonal; the guess
// populations against closed forms (2 eff for an occupied orbital, 0 for a
// virtual one, 2 for every basis function when all orbitals are occupied),
// nocc above the guess count, nocc 0; the two-basis overlap table against
// SINTAB and psi4's mixed overlap, its exact target and its refusal.
#include "main/basis/basis_atspc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/units.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/basis/basis_testing.hpp"

#include "tests/fixtures/atspc/water_sto3g.inc"

namespace {

using Lines = std::vector<std::string>;

constexpr int kN = ATSPC_PSI4_NFB;
constexpr int kNocc = ATSPC_PSI4_NOCC;
constexpr int kLdw = plimit::nafmx;
constexpr int kGuessMatrix = 30;
constexpr double kUntouched = -7.25;

using basis_testing::reset;

// A column-major matrix, 1-based.
struct Mat {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Mat() = default;
  Mat(int r, int c, double fill = 0.0) : rows(r), cols(c), v(std::size_t(r) * std::size_t(c), fill) {}
  Mat(int r, int c, const double* data) : Mat(r, c) { std::copy(data, data + v.size(), v.begin()); }
  double& operator()(int i, int j) { return v[std::size_t(j - 1) * std::size_t(rows) + std::size_t(i - 1)]; }
  double operator()(int i, int j) const { return v[std::size_t(j - 1) * std::size_t(rows) + std::size_t(i - 1)]; }
  double* data() { return v.data(); }
};

Mat mul(const Mat& a, const Mat& b) {
  Mat c(a.rows, b.cols);
  for (int j = 1; j <= b.cols; ++j)
    for (int k = 1; k <= a.cols; ++k)
      for (int i = 1; i <= a.rows; ++i) c(i, j) += a(i, k) * b(k, j);
  return c;
}
Mat tr(const Mat& a) {
  Mat t(a.cols, a.rows);
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i) t(j, i) = a(i, j);
  return t;
}
// Rows r0+1..r0+nr and columns c0+1..c0+nc.
Mat sub(const Mat& a, int r0, int nr, int c0, int nc) {
  Mat s(nr, nc);
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= nr; ++i) s(i, j) = a(r0 + i, c0 + j);
  return s;
}
double max_offdiag(const Mat& a) {
  double d = 0.0;
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i)
      if (i != j) d = std::max(d, std::fabs(a(i, j)));
  return d;
}
double max_dev_from_unit(const Mat& a) {
  double d = 0.0;
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i) d = std::max(d, std::fabs(a(i, j) - (i == j ? 1.0 : 0.0)));
  return d;
}

// Atoms of water: O (5 functions), H, H.
const int kNaf[3] = {5, 1, 1};
const int kFirst[3] = {0, 5, 6};

Mat stored(int irec, int ncol = kN) {
  Mat a(kN, ncol);
  RDSTRIP(kN, ncol, irec, 0, a.data());
  return a;
}
void store(int irec, Mat a) {
  int nrow = a.rows, ncol = a.cols;
  WRSTRIP(nrow, ncol, irec, 0, a.data());
}

// S_kk^(-1/2) in each atom block, zero between atoms.
Mat inverse_sqrt_blocks(const Mat& s) {
  Mat x(kN, kN);
  for (int k = 0; k < 3; ++k) {
    const int n = kNaf[k], o = kFirst[k];
    Mat v = sub(s, o, n, o, n);
    std::vector<double> e(static_cast<std::size_t>(n)), work(64);
    int info = 0;
    SSYEV("V", "U", n, v.data(), n, e.data(), work.data(), 64, info);
    EXPECT_EQ(info, 0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double t = 0.0;
        for (int m = 1; m <= n; ++m) t += v(i, m) * v(j, m) / std::sqrt(e[std::size_t(m - 1)]);
        x(o + i, o + j) = t;
      }
  }
  return x;
}

// Values from..to-1 in Fortran's Fw.d, at most per_line of them (C's %w.df
// writes the values printed here as Fortran does: they fit their field).
std::string fixed_line(const char* fmt, int per_line, const std::vector<double>& v, std::size_t from,
                       std::size_t to) {
  std::string s;
  char buf[32];
  for (std::size_t k = from; k < to && k < from + std::size_t(per_line); ++k) {
    std::snprintf(buf, sizeof buf, fmt, v[k]);
    s += buf;
  }
  return s;
}

// The per-atom primitive tables of one basis, as SINTAB and SMIXAB take them:
// natdim atoms by nprdim primitives.
struct Tables {
  int natdim = plimit::npa, nprdim = plimit::nsh;
  std::vector<std::int32_t> nash, lash, nfsh;
  std::vector<double> zash, rcoef, xyz;
  void take() {
    nash.assign(atbas.nash.begin(), atbas.nash.end());
    lash.assign(atprim.lash.begin(), atprim.lash.end());
    nfsh.assign(atprim.nfsh.begin(), atprim.nfsh.end());
    zash.assign(atprim.zash.begin(), atprim.zash.end());
    rcoef.assign(basfix.rcoef.begin(), basfix.rcoef.end());
    xyz.assign(atomtab.xyz.begin(), atomtab.xyz.end());
  }
  // The same basis in tables of other dimensions, its atom a being atom
  // order[a - 1] of these.
  Tables repacked(const std::vector<int>& order, int nat, int npr) const {
    Tables t;
    t.natdim = nat;
    t.nprdim = npr;
    t.nash.assign(std::size_t(nat), 0);
    t.lash.assign(std::size_t(nat) * std::size_t(npr), 0);
    t.nfsh = t.lash;
    t.zash.assign(std::size_t(nat) * std::size_t(npr), 0.0);
    t.rcoef = t.zash;
    t.xyz.assign(std::size_t(nat) * 3, 0.0);
    for (std::size_t a = 0; a < order.size(); ++a) {
      const std::size_t from = std::size_t(order[a] - 1);
      t.nash[a] = nash[from];
      EXPECT_LE(nash[from], npr);
      for (std::size_t k = 0; k < std::size_t(nash[from]); ++k) {
        t.lash[a * std::size_t(npr) + k] = lash[from * std::size_t(nprdim) + k];
        t.nfsh[a * std::size_t(npr) + k] = nfsh[from * std::size_t(nprdim) + k];
        t.zash[a * std::size_t(npr) + k] = zash[from * std::size_t(nprdim) + k];
        t.rcoef[a * std::size_t(npr) + k] = rcoef[from * std::size_t(nprdim) + k];
      }
      for (std::size_t c = 0; c < 3; ++c) t.xyz[c * std::size_t(nat) + a] = xyz[c * std::size_t(natdim) + from];
    }
    return t;
  }
};

void smixab(int ia, int ib, int ld, int ld2, double* s, const Tables& t1, const Tables& t2) {
  SMIXAB(ia, ib, ld, ld2, s, t1.natdim, t1.nprdim, t1.nash.data(), t1.lash.data(), t1.nfsh.data(), t1.zash.data(),
         t1.rcoef.data(), t1.xyz.data(), t2.natdim, t2.nprdim, t2.nash.data(), t2.lash.data(), t2.nfsh.data(),
         t2.zash.data(), t2.rcoef.data(), t2.xyz.data());
}

// {atom, l, lx, ly, lz} of our functions in order, from the primitive tables.
std::vector<std::vector<int>> our_functions() {
  std::vector<std::vector<int>> f;
  for (int ia = 1; ia <= molsize.natom; ++ia)
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      if (atprim.jcont(k, ia) <= 0) continue;
      const int t = atprim.lash(k, ia);
      for (int mu = 1; mu <= shtab.ncart(t); ++mu)
        f.push_back({ia, t - 1, shtab.lx(mu, t) - 1, shtab.ly(mu, t) - 1, shtab.lz(mu, t) - 1});
    }
  return f;
}
template <int N>
std::vector<std::vector<int>> fixture_functions(const int (&f)[N][5]) {
  std::vector<std::vector<int>> out;
  for (const auto& r : f) out.push_back({r[0], r[1], r[2], r[3], r[4]});
  return out;
}

// ---------------------------------------------------------------------------

class Atspc : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir_.use_units({punit::iobas});
    ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1);
    reset(kwopts);
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    set_store_options();
    build_water("sto-3g");
    ASSERT_EQ(basdim.nfb, kN);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(atshell.naf(k + 1), kNaf[k]);
    ASSERT_EQ(our_functions(), fixture_functions(kSto3gFuncs));
    sto3g_.take();

    open_store({5, 1, 1}, 5);
    s_ = Mat(kN, kN, kWaterS);
    h0_ = Mat(kN, kN, kWaterH0);
    c_ = Mat(kN, kN, kWaterC);
    xa_ = inverse_sqrt_blocks(s_);
    store(2, s_);
    store(17, h0_);
    store(24, xa_);
    store(6, c_);
    set_vectors(sub(c_, 0, kN, 0, kNocc));

    reset(atorbs);
    reset(atspc);
    reset(gssorb);
    reset(guesstab);
    reset(orbsym);
    reset(reptab);
    reset(hamshell);
    reset(hamcoef);
    const int ninn[3] = {1, 0, 0}, nmin[3] = {5, 1, 1};
    for (int k = 1; k <= 3; ++k) {
      atorbs.ninnat(k) = ninn[k - 1];
      atorbs.nminat(k) = nmin[k - 1];
      guesstab.naspat(k) = kNaf[k - 1];
    }
    atorbs.ninntot = 1;
    for (int r = 1; r <= kN; ++r) hamshell.iorbshl(r) = 1;
    hamcoef.eff(1) = 1.0;
    atlabel.atlab(1) = "O1";
    atlabel.atlab(2) = "H2";
    atlabel.atlab(3) = "H3";
    dir_.connect_output();
  }

  static void clear_basis() {
    basis_testing::reset_basis_tables();
  }

  // Water with the basis `name` on every atom, through the set-up road.
  static void build_water(const char* name) {
    clear_basis();
    molsize.natom = 3;
    for (int i = 1; i <= 3; ++i) {
      for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = kWaterXyz[i - 1][c - 1];
      atomtab.iatno(i) = kWaterZ[i - 1];
      atomtab.iatbas(i) = 1;
      atomtab.iatnuc(i) = 1;
      atbasnm.bname(i) = name;
    }
    basis_testing::assemble_to_decon();
    RENORM();
  }

  // The atomic vectors, nfb x nocc, as matrix 25.
  void set_vectors(const Mat& a) {
    vectors_ = a;
    orbcnt.nocc = a.cols;
    store(25, a);
  }

  // The density ATSPC1 builds from the first nvec vectors, the first
  // ninntot of them doubled.
  Mat density(int nvec) const {
    Mat b = vectors_;
    for (int j = 1; j <= atorbs.ninntot; ++j)
      for (int i = 1; i <= kN; ++i) b(i, j) *= 2.0;
    Mat d(kN, kN);
    for (int r = 1; r <= nvec; ++r)
      for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) d(i, j) += b(i, r) * b(j, r);
    return d;
  }

  // S_kk D_kk S_kk: the atomic density of atom k in the dual functions.
  Mat atomic_density(int k, int nvec) const {
    const Mat sk = block(s_, k);
    return mul(sk, mul(block(density(nvec), k), sk));
  }

  static Mat block(const Mat& a, int k) { return sub(a, kFirst[k - 1], kNaf[k - 1], kFirst[k - 1], kNaf[k - 1]); }

  // Every atom block of the orbitals b is S-orthonormal; b is zero between atoms.
  void expect_orthonormal_blocks(const Mat& b) const {
    for (int k = 1; k <= 3; ++k) {
      const Mat bk = block(b, k);
      EXPECT_LT(max_dev_from_unit(mul(tr(bk), mul(block(s_, k), bk))), 1e-12) << "atom " << k;
    }
    for (int j = 1; j <= kN; ++j)
      for (int i = 1; i <= kN; ++i) {
        const int ai = i <= 5 ? 1 : i - 4, aj = j <= 5 ? 1 : j - 4;
        if (ai != aj) {
          EXPECT_EQ(b(i, j), 0.0) << i << "," << j;
        }
      }
  }

  std::vector<int> order_list() const { return std::vector<int>(atspc.iaslab.begin(), atspc.iaslab.begin() + kN); }
  static std::vector<double> first_n(const double* v) { return std::vector<double>(v, v + kN); }

  void run_atspc1(int nvec, double fill = 0.0) {
    std::vector<double> b(std::size_t(kN) * kN, fill), c(std::size_t(kN) * kN, fill);
    ATSPC1(nvec, b.data(), c.data());
    EXPECT_EQ(Mat(kN, kN, b.data()).v, stored(7).v) << "b returns the stored orbitals";
  }
  void run_atspc2(int nvec) {
    std::vector<double> b(std::size_t(kN) * kN), c(std::size_t(kN) * kN), w(std::size_t(kN) * kN);
    ATSPC2(nvec, b.data(), c.data(), w.data());
  }

  // Three vectors whose O parts span only 1s, 2s and 2pz: two natural
  // orbitals of O have no occupation.
  void set_o_rank3_vectors() {
    Mat a(kN, 3);
    a(1, 1) = 1.0;
    a(6, 1) = 0.5;
    a(2, 2) = 1.0;
    a(7, 2) = 0.5;
    a(5, 3) = 1.0;
    a(6, 3) = 0.4;
    a(7, 3) = 0.4;
    set_vectors(a);
  }

  Lines out() { return dir_.lines(); }

  Tables sto3g_;
  Mat s_, h0_, c_, xa_, vectors_;
};

// ---------------------------------------------------------------------------
// Atom blocks.

class AtomBlocks : public JobTest<> {
 protected:
  // Atoms of 2, 0, 3 and 1 functions; the fourth carries functions without
  // its basis flag.
  void SetUp() override {
    JobTest::SetUp();
    set_atom_functions({2, 0, 3, 1});
    reset(atomtab);
    atomtab.iatbas(1) = 1;
    atomtab.iatbas(3) = 1;
    a_ = random_mat(6, 6, 11);
    b_ = random_mat(6, 6, 12);
  }
  static double& el(std::vector<double>& a, int i, int j) { return a[std::size_t(j - 1) * 6 + std::size_t(i - 1)]; }
  std::vector<double> a_, b_;
};

TEST_F(AtomBlocks, GetmaaCopiesTheBlockAndNothingElse) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      std::vector<double> w(std::size_t(kLdw) * kLdw, kUntouched);
      GETMAA(a_.data(), w.data(), i, j);
      for (int c = 1; c <= kLdw; ++c)
        for (int r = 1; r <= kLdw; ++r) {
          const double got = w[std::size_t(c - 1) * kLdw + std::size_t(r - 1)];
          if (r <= atshell.naf(i) && c <= atshell.naf(j))
            EXPECT_EQ(got, el(a_, atfunc.nast(i - 1) + r, atfunc.nast(j - 1) + c));
          else
            EXPECT_EQ(got, kUntouched) << r << "," << c;
        }
    }
}

TEST_F(AtomBlocks, PutmaaWritesOnlyItsBlockAndUndoesGetmaa) {
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      std::vector<double> w(std::size_t(kLdw) * kLdw);
      GETMAA(a_.data(), w.data(), i, j);
      std::vector<double> z(36, kUntouched);
      PUTMAA(z.data(), w.data(), i, j);
      for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) {
          const bool in = r > atfunc.nast(i - 1) && r <= atfunc.nast(i) && c > atfunc.nast(j - 1) && c <= atfunc.nast(j);
          EXPECT_EQ(el(z, r, c), in ? el(a_, r, c) : kUntouched) << r << "," << c;
        }
      // The round trip into a copy of another matrix gives back that block.
      std::vector<double> b = b_;
      GETMAA(b_.data(), w.data(), i, j);
      PUTMAA(b.data(), w.data(), i, j);
      EXPECT_EQ(b, b_);
    }
}

TEST_F(AtomBlocks, XfrmaaTransformsFlaggedDiagonalBlocksOnly) {
  std::vector<double> b = b_;
  XFRMAA(a_.data(), b.data());
  // Atom 1: functions 1-2; atom 3: functions 3-5; atom 4 (no flag): 6.
  auto in_atom = [](int f) { return f <= 2 ? 1 : (f <= 5 ? 3 : 4); };
  for (int c = 1; c <= 6; ++c)
    for (int r = 1; r <= 6; ++r) {
      const int k = in_atom(r);
      if (k != in_atom(c) || k == 4) {
        EXPECT_EQ(el(b, r, c), el(b_, r, c)) << r << "," << c;
        continue;
      }
      const int o = k == 1 ? 0 : 2, n = k == 1 ? 2 : 3;
      double want = 0.0;  // (a_kk^T b_kk a_kk)(r, c)
      for (int p = o + 1; p <= o + n; ++p)
        for (int q = o + 1; q <= o + n; ++q) want += el(a_, p, r) * el(b_, p, q) * el(a_, q, c);
      EXPECT_NEAR(el(b, r, c), want, 1e-14) << r << "," << c;
    }
}

// ---------------------------------------------------------------------------
// The atomic-density step.

TEST_F(Atspc, Atspc1GivesOrthonormalAtomicNaturalOrbitals) {
  run_atspc1(kNocc);
  const Mat b = stored(7);
  expect_orthonormal_blocks(b);

  // Valence, inner shell, the rest: O 2-5 then 1; one function per H.
  EXPECT_EQ(order_list(), (std::vector<int>{2, 3, 4, 5, 1, 6, 7}));
  const int list[kN] = {2, 3, 4, 5, 1, 6, 7};
  for (int j = 1; j <= kN; ++j) EXPECT_NEAR(atspc.easd(j), kWaterDensityEig[list[j - 1] - 1], 1e-10) << j;

  // The orbitals diagonalize S D S with easd, and H0 gives eash on their
  // diagonal (no atom has functions beyond its minimal set).
  for (int k = 1; k <= 3; ++k) {
    const Mat bk = block(b, k);
    const Mat n = mul(tr(bk), mul(atomic_density(k, kNocc), bk));
    const Mat h = mul(tr(bk), mul(block(h0_, k), bk));
    EXPECT_LT(max_offdiag(n), 1e-11) << "atom " << k;
    for (int i = 1; i <= kNaf[k - 1]; ++i) {
      EXPECT_NEAR(n(i, i), atspc.easd(kFirst[k - 1] + i), 1e-11);
      EXPECT_NEAR(h(i, i), atspc.eash(kFirst[k - 1] + i), 1e-11);
    }
  }

  EXPECT_EQ(atorbs.nminat(1), 5);
  EXPECT_EQ(atorbs.nminat(2), 1);
  EXPECT_EQ(atorbs.nminat(3), 1);
  EXPECT_EQ(atorbs.nvalat(1), 4);
  EXPECT_EQ(atorbs.nvalat(2), 1);
  EXPECT_EQ(atorbs.nvalat(3), 1);
  EXPECT_TRUE(out().empty());
}

TEST_F(Atspc, Atspc1LowersNminatForTwoEmptyNaturalOrbitals) {
  set_o_rank3_vectors();
  run_atspc1(3);
  const Mat b = stored(7);
  expect_orthonormal_blocks(b);
  EXPECT_EQ(atorbs.nminat(1), 3);
  EXPECT_EQ(atorbs.nminat(2), 1);
  EXPECT_EQ(atorbs.nminat(3), 1);
  EXPECT_EQ(atorbs.nvalat(1), 2);
  EXPECT_EQ(atorbs.nvalat(2), 1);
  // O: valence 2-3, inner 1, the rest 4-5.
  EXPECT_EQ(order_list(), (std::vector<int>{2, 3, 1, 4, 5, 6, 7}));
  EXPECT_LT(std::fabs(atspc.easd(4)), 1e-12);
  EXPECT_LT(std::fabs(atspc.easd(5)), 1e-12);
  for (int j : {1, 2, 3, 6, 7}) EXPECT_GT(atspc.easd(j), 0.01) << j;

  // The minimal set of O diagonalizes S D S; the two empty orbitals carry
  // no density and diagonalize H0, eigenvalues increasing.
  const Mat bo = block(b, 1);
  const Mat n = mul(tr(bo), mul(atomic_density(1, 3), bo));
  const Mat h = mul(tr(bo), mul(block(h0_, 1), bo));
  EXPECT_LT(max_offdiag(sub(n, 0, 3, 0, 3)), 1e-12);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(n(i, i), atspc.easd(i), 1e-12);
  for (int i = 4; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) EXPECT_LT(std::fabs(n(i, j)), 1e-12) << i << "," << j;
  EXPECT_LT(std::fabs(h(4, 5)), 1e-11);
  EXPECT_NEAR(h(4, 4), atspc.eash(4), 1e-11);
  EXPECT_NEAR(h(5, 5), atspc.eash(5), 1e-11);
  EXPECT_LT(atspc.eash(4), atspc.eash(5));
}

TEST_F(Atspc, Atspc1SwitchSkipsTheH0Step) {
  set_o_rank3_vectors();
  for (int j = 1; j <= kN; ++j) atspc.eash(j) = 1000.0 + j;
  kwopts.iopt(131) = 1;
  run_atspc1(3);
  const Mat skipped = stored(7);
  // eash keeps its values, put in the order of the list.
  EXPECT_EQ(order_list(), (std::vector<int>{2, 3, 1, 4, 5, 6, 7}));
  EXPECT_EQ(first_n(atspc.eash.data()), (std::vector<double>{1002, 1003, 1001, 1004, 1005, 1006, 1007}));
  expect_orthonormal_blocks(skipped);

  // With the H0 step the minimal set is the same and only the empty pair
  // of O is turned, into orbitals that diagonalize H0 (which the density
  // step's pair does not).
  kwopts.iopt(131) = 0;
  atorbs.nminat(1) = 5;
  run_atspc1(3);
  const Mat full = stored(7);
  for (int j = 1; j <= kN; ++j)
    for (int i = 1; i <= kN; ++i)
      if (j != 4 && j != 5) {
        EXPECT_EQ(full(i, j), skipped(i, j)) << i << "," << j;
      }
  const Mat hs = mul(tr(block(skipped, 1)), mul(block(h0_, 1), block(skipped, 1)));
  const Mat hf = mul(tr(block(full, 1)), mul(block(h0_, 1), block(full, 1)));
  EXPECT_LT(std::fabs(hf(4, 5)), 1e-11);
  EXPECT_GT(std::fabs(hs(4, 5)), 1e-3);
}

TEST_F(Atspc, Atspc1PrintsItsStepsAtLevelTwo) {
  kwopts.ip(131) = 2;
  run_atspc1(kNocc);
  const Lines got = out();
  ASSERT_EQ(got.size(), 13u);

  // The values printed, computed here: the diagonals of Xa (S D S) Xa and
  // of Ta H0 Ta before the order list, and the eigenvalues of psi4/numpy.
  const Mat b = stored(7);
  const int list[kN] = {2, 3, 4, 5, 1, 6, 7};
  std::vector<double> dd(kN), dh(kN), eig(kWaterDensityEig, kWaterDensityEig + kN);
  for (int k = 1; k <= 3; ++k) {
    const Mat x = block(xa_, k);
    const Mat d = mul(tr(x), mul(atomic_density(k, kNocc), x));
    for (int i = 1; i <= kNaf[k - 1]; ++i) dd[std::size_t(kFirst[k - 1] + i - 1)] = d(i, i);
  }
  for (int j = 1; j <= kN; ++j) {
    const int k = j <= 5 ? 1 : j - 4;
    const Mat bj = sub(b, kFirst[k - 1], kNaf[k - 1], j - 1, 1);
    dh[std::size_t(list[j - 1] - 1)] = mul(tr(bj), mul(block(h0_, k), bj))(1, 1);
  }

  EXPECT_EQ(got[0], "");
  EXPECT_EQ(got[1], "  +++++ Project atomic vectors            5");
  EXPECT_EQ(got[2], "");
  // Trace(S D) = 4 + 1 + 1 + 1 + 1: the doubled vector counts four times.
  ASSERT_EQ(got[3].rfind("  Trace(S*D) ", 0), 0u) << got[3];
  EXPECT_NEAR(std::strtod(got[3].c_str() + 13, nullptr), 8.0, 1e-10);
  const Lines rest(got.begin() + 4, got.end());
  const Lines want = {
      "  Xa*(S*D*S)*Xa ",
      "    1    1    1    1    1    2    3",
      fixed_line("%8.5f", 9, dd, 0, kN),
      fixed_line("%8.5f", 9, eig, 0, kN),
      "  Ta*H0*Ta ",
      "   -1   -1   -1   -1   -1   -3   -5",
      fixed_line("%8.2f", 9, dh, 0, kN),
      fixed_line("%8.2f", 9, dh, 0, kN),
      "    2    3    4    5    1    6    7",
  };
  EXPECT_EQ(rest, want);
}

TEST_F(Atspc, Atspc1PrintsTheOrbitalsAtLevelFour) {
  kwopts.ip(131) = 4;
  run_atspc1(kNocc);
  const Lines got = out();
  const auto it = std::find(got.begin(), got.end(), "  Atomic Space Orbitals ");
  ASSERT_NE(it, got.end());
  EXPECT_EQ(std::distance(it, got.end()) > 7, true);
  int headers = 0;
  for (auto l = it; l != got.end(); ++l) headers += l->find(" Orbital  ---") != std::string::npos;
  EXPECT_EQ(headers, kN);
}

// nvec above nocc: only the nocc stored vectors enter the density (the
// columns of the work array beyond them hold no vectors).
TEST_F(Atspc, Atspc1UsesNoMoreVectorsThanAreStored) {
  run_atspc1(kNocc);
  const Mat want = stored(7);
  const std::vector<double> easd = first_n(atspc.easd.data());
  atorbs.nminat(1) = 5;
  run_atspc1(kN, std::nan(""));
  EXPECT_EQ(stored(7).v, want.v);
  EXPECT_EQ(first_n(atspc.easd.data()), easd);
}

// Counts that do not fit the atom's functions still give a permutation: an
// atom whose minimal set shrinks below its inner shell (O without any
// atomic vector on it: all five natural orbitals empty) has no valence part
// and keeps each function once; an atom with more minimal orbitals than
// functions lists only its own.
struct CountCase {
  const char* what;
  bool o_empty;
  int nmin_h2;
  std::vector<int> nminat, list, nvalat;
};

TEST_F(Atspc, Atspc1OrderListStaysAPermutationForCountsBeyondTheAtom) {
  const std::vector<CountCase> cases = {
      {"no vector on O", true, 1, {0, 1, 1}, {1, 2, 3, 4, 5, 6, 7}, {0, 1, 1}},
      {"two minimal orbitals on one H function", false, 2, {5, 2, 1}, {2, 3, 4, 5, 1, 6, 7}, {4, 2, 1}},
  };
  for (const CountCase& cc : cases) {
    SCOPED_TRACE(cc.what);
    if (cc.o_empty) {
      Mat a(kN, 2);
      a(6, 1) = 1.0;
      a(7, 2) = 1.0;
      set_vectors(a);
    } else {
      set_vectors(sub(c_, 0, kN, 0, kNocc));
    }
    atorbs.nminat(1) = 5;
    atorbs.nminat(2) = cc.nmin_h2;
    atorbs.nminat(3) = 1;
    run_atspc1(orbcnt.nocc);
    EXPECT_EQ((std::vector<int>{atorbs.nminat(1), atorbs.nminat(2), atorbs.nminat(3)}), cc.nminat);
    EXPECT_EQ(order_list(), cc.list);
    EXPECT_EQ((std::vector<int>{atorbs.nvalat(1), atorbs.nvalat(2), atorbs.nvalat(3)}), cc.nvalat);
    expect_orthonormal_blocks(stored(7));
    run_atspc2(orbcnt.nocc);
    expect_orthonormal_blocks(stored(7));
  }
}

// ---------------------------------------------------------------------------
// The valence rotation.

TEST_F(Atspc, Atspc2DiagonalizesTheOverlapWithTheOtherAtomsVectors) {
  run_atspc1(kNocc);
  const Mat before = stored(7);
  run_atspc2(kNocc);
  const Mat b = stored(7);
  expect_orthonormal_blocks(b);

  // O's inner-shell orbital (column 5) and the single H orbitals stay.
  for (int j : {5, 6, 7})
    for (int i = 1; i <= kN; ++i) EXPECT_EQ(b(i, j), before(i, j)) << i << "," << j;

  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("atom " + std::to_string(k));
    const int v = atorbs.nvalat(k), o = kFirst[k - 1];
    const Mat bv = sub(b, o, kNaf[k - 1], o, v);
    // The valence orbitals of the atom span what they spanned before.
    const Mat r = mul(tr(sub(before, o, kNaf[k - 1], o, v)), mul(block(s_, k), bv));
    EXPECT_LT(max_dev_from_unit(mul(tr(r), r)), 1e-12);
    // w = A^T P with P the overlap of the other atoms' functions with them.
    Mat p(kN, v);
    for (int i = 1; i <= kN; ++i) {
      if (i > o && i <= o + kNaf[k - 1]) continue;
      for (int c = 1; c <= v; ++c)
        for (int m = 1; m <= kNaf[k - 1]; ++m) p(i, c) += s_(i, o + m) * bv(m, c);
    }
    const Mat w = mul(tr(vectors_), p);
    const Mat q = mul(tr(w), w);
    EXPECT_LT(max_offdiag(q), 1e-12);
    for (int i = 1; i <= v; ++i) EXPECT_NEAR(q(i, i), atspc.eash(o + i), 1e-12);
    for (int i = 2; i <= v; ++i) EXPECT_LE(atspc.eash(o + i - 1), atspc.eash(o + i));
  }
}

TEST_F(Atspc, Atspc2PrintsAUnitXaSXaDiagonal) {
  run_atspc1(kNocc);
  kwopts.ip(131) = 3;
  run_atspc2(kNocc);
  const Lines got = out();
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(Lines(got.begin(), got.begin() + 5),
            (Lines{"", "  +++++ Massage atomic vectors            5", "", "   Va*S*c * c*S*Va ",
                   "    1    1    1    1   -2    3    5"}));
  EXPECT_EQ(got[7], "  Xa*S*Xa ");
  EXPECT_EQ(got[8], " 1.00000 1.00000 1.00000 1.00000 1.00000 1.00000 1.00000");
  // The printed eigenvalues are eash.
  EXPECT_EQ(got[6], fixed_line("%8.2f", 9, first_n(atspc.eash.data()), 0, kN));
}

TEST_F(Atspc, Atspc2PrintsOnlyItsHeaderAtLevelTwo) {
  run_atspc1(kNocc);
  kwopts.ip(131) = 2;
  dir_.connect_output();
  run_atspc2(kNocc);
  EXPECT_EQ(out(), (Lines{"", "  +++++ Massage atomic vectors            5", ""}));
  kwopts.ip(131) = 1;
  dir_.connect_output();
  run_atspc2(kNocc);
  EXPECT_TRUE(out().empty());
}

// ---------------------------------------------------------------------------
// Guess populations.

struct PopCase {
  const char* what;
  std::vector<std::vector<std::pair<int, double>>> guesses;  // columns of C combined
  std::vector<int> ngssat;
  int nocc;
  double eff5;  // occupation of the shell of orbital 5 (shell 2)
  std::vector<double> want;
};

TEST_F(Atspc, GuessPopulationsAreTwiceTheOccupation) {
  const double h = std::sqrt(0.5);
  const std::vector<PopCase> cases = {
      {"the occupied orbitals, closed shell", {{{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}, {{4, 1.0}}, {{5, 1.0}}},
       {3, 1, 1}, 5, 1.0, {2, 2, 2, 2, 2}},
      {"an open shell of eff 1/2", {{{1, 1.0}}, {{5, 1.0}}}, {1, 1, 0}, 5, 0.5, {2, 1}},
      // More occupied orbitals than guess orbitals: every overlap counts.
      {"two guesses, five occupied", {{{2, 1.0}}, {{4, 1.0}}}, {2, 0, 0}, 5, 1.0, {2, 2}},
      {"a virtual and a half-virtual orbital", {{{6, 1.0}}, {{1, h}, {6, h}}, {{7, 1.0}}}, {1, 1, 1}, 5, 1.0, {0, 1, 0}},
      {"only two orbitals occupied", {{{1, 1.0}}, {{3, 1.0}}, {{4, 1.0}}}, {3, 0, 0}, 2, 1.0, {2, 0, 0}},
  };
  for (const PopCase& pc : cases) {
    SCOPED_TRACE(pc.what);
    const int ng = int(pc.guesses.size());
    Mat u(kN, ng);
    for (int g = 1; g <= ng; ++g)
      for (const auto& [col, f] : pc.guesses[std::size_t(g - 1)])
        for (int i = 1; i <= kN; ++i) u(i, g) += f * c_(i, col);
    store(kGuessMatrix, u);
    gssorb.ngssorb = ng;
    gssorb.mgssvec = kGuessMatrix;
    for (int a = 1; a <= 3; ++a) gssorb.ngssat(a) = pc.ngssat[std::size_t(a - 1)];
    for (int g = 1; g <= ng; ++g) gssorb.igsstyp(g) = 1;
    orbcnt.nocc = pc.nocc;
    hamshell.iorbshl(5) = 2;
    hamcoef.eff(2) = pc.eff5;
    for (int i = 1; i <= kN; ++i) atspc.popgss(i) = kUntouched;
    ZGSSPOP();
    for (int g = 1; g <= ng; ++g) EXPECT_NEAR(atspc.popgss(g), pc.want[std::size_t(g - 1)], 1e-10) << g;
    EXPECT_EQ(atspc.popgss(ng + 1), kUntouched);
  }
}

// With every orbital occupied (eff 1), C C^T = S^-1, so every basis function
// e_i (unit norm) has population 2 e_i^T S S^-1 S e_i = 2. nocc = 7 is above
// both the strip width (5) and the guess count (3).
TEST_F(Atspc, EveryBasisFunctionIsFullWhenAllOrbitalsAreOccupied) {
  ASSERT_EQ(stripsz.mtrip, 5);
  Mat u(kN, 3);
  u(1, 1) = 1.0;
  u(3, 2) = 1.0;
  u(6, 3) = 1.0;
  store(kGuessMatrix, u);
  gssorb.ngssorb = 3;
  gssorb.mgssvec = kGuessMatrix;
  gssorb.ngssat(1) = 2;
  gssorb.ngssat(2) = 1;
  orbcnt.nocc = kN;
  const std::int64_t live = memtab.numarr;
  ZGSSPOP();
  EXPECT_EQ(memtab.numarr, live);
  for (int g = 1; g <= 3; ++g) EXPECT_NEAR(atspc.popgss(g), 2.0, 1e-10) << g;
}

TEST_F(Atspc, NoOccupiedOrbitalsGiveZeroPopulations) {
  store(kGuessMatrix, sub(c_, 0, kN, 0, 2));
  gssorb.ngssorb = 2;
  gssorb.mgssvec = kGuessMatrix;
  gssorb.ngssat(1) = 2;
  orbcnt.nocc = 0;
  atspc.popgss(1) = atspc.popgss(2) = kUntouched;
  ZGSSPOP();
  EXPECT_EQ(atspc.popgss(1), 0.0);
  EXPECT_EQ(atspc.popgss(2), 0.0);
}

// The type labels by code, eight characters each.
const char* const kTypes[17] = {"",         " S      ", " X      ", " Y      ", " Z      ", "XX-YY   ",
                                "XZ      ", "3ZZ-R2  ", "YZ      ", "XY      ", "        ", "        ",
                                "        ", "        ", "        ", "        ", "        "};
std::string label_line(const std::string& atom, const std::vector<int>& codes) {
  std::string s = atom;
  for (int c : codes) s += kTypes[c];
  return s;
}

struct PrintCase {
  std::vector<int> types;
  std::string line;
};

TEST_F(Atspc, GuessPopulationsArePrintedAtomByAtom) {
  // The label line of an atom for the type codes of its guess orbitals.
  const std::vector<PrintCase> labels = {
      {{1, 2, 3, 4, 5}, label_line("O1  ", {1, 2, 3, 4, 5})},
      {{6, 7, 8, 9, 10}, label_line("O1  ", {6, 7, 8, 9, 10})},
      {{16, 11, 1, 12, 13}, label_line("O1  ", {16, 11, 1, 12, 13})},
      // Codes outside 1..16 have no name either.
      {{0, 17, 2, -1, 99}, "O1  " + std::string(16, ' ') + " X      " + std::string(16, ' ')},
  };
  for (const PrintCase& pc : labels) {
    store(kGuessMatrix, sub(c_, 0, kN, 0, 5));
    gssorb.ngssorb = 5;
    gssorb.mgssvec = kGuessMatrix;
    gssorb.ngssat(1) = 5;
    for (int g = 1; g <= 5; ++g) gssorb.igsstyp(g) = pc.types[std::size_t(g - 1)];
    dir_.connect_output();
    ZGSSPOP();
    const Lines got = out();
    ASSERT_GE(got.size(), 12u);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 4), (Lines{"", "  Atomic Initial Guess Orbitals", "", "  Orbitals            1"}));
    const Lines tail(got.end() - 9, got.end());
    EXPECT_EQ(tail, (Lines{"", "  Atomic Initial Guess Populations", "", pc.line, " 2.00000 2.00000 2.00000 2.00000 2.00000",
                           "H2  ", "", "H3  ", ""}));
  }
}

TEST_F(Atspc, GuessOrbitalsArePrintedWithTheirAtoms) {
  store(kGuessMatrix, sub(c_, 0, kN, 0, 4));
  gssorb.ngssorb = 4;
  gssorb.mgssvec = kGuessMatrix;
  gssorb.ngssat(1) = 2;
  gssorb.ngssat(2) = 1;
  gssorb.ngssat(3) = 1;
  for (int g = 1; g <= 4; ++g) gssorb.igsstyp(g) = g;
  ZGSSPOP();
  const Lines got = out();
  std::vector<std::string> heads;
  for (const std::string& l : got)
    if (l.rfind("  Orbitals ", 0) == 0) heads.push_back(l);
  EXPECT_EQ(heads, (Lines{"  Orbitals            1", "  Orbitals            2", "  Orbitals            3",
                          "  Orbitals            4"}));
  // Populations: orbitals 1..4 are occupied, nine to a line per atom.
  const Lines tail(got.end() - 6, got.end());
  EXPECT_EQ(tail, (Lines{label_line("O1  ", {1, 2}), " 2.00000 2.00000", label_line("H2  ", {3}), " 2.00000",
                         label_line("H3  ", {4}), " 2.00000"}));
}

// ---------------------------------------------------------------------------
// The overlap of two atoms in two bases.

TEST_F(Atspc, SmixabWithOneBasisTwiceIsSintabAndPsi4sOverlap) {
  const Tables& t = sto3g_;
  for (int ia = 1; ia <= 3; ++ia)
    for (int ib = 1; ib <= 3; ++ib) {
      SCOPED_TRACE(std::to_string(ia) + "," + std::to_string(ib));
      std::vector<double> mine(std::size_t(kLdw) * kLdw, kUntouched), ref(std::size_t(kLdw) * kLdw, kUntouched);
      smixab(ia, ib, kLdw, kLdw, mine.data(), t, t);
      SINTAB(ia, ib, kLdw, kLdw, ref.data(), t.natdim, t.nprdim, t.nash.data(), t.lash.data(), t.nfsh.data(),
             t.zash.data(), t.rcoef.data(), t.xyz.data());
      for (std::size_t k = 0; k < mine.size(); ++k) EXPECT_NEAR(mine[k], ref[k], 1e-15) << k;
      for (int c = 1; c <= kNaf[ib - 1]; ++c)
        for (int r = 1; r <= kNaf[ia - 1]; ++r)
          EXPECT_NEAR(mine[std::size_t(c - 1) * kLdw + std::size_t(r - 1)], s_(kFirst[ia - 1] + r, kFirst[ib - 1] + c),
                      1e-10);
    }
}

// The 6-31G tables are packed for three atoms of at most 20 primitives, in
// the atom order H3, O1, H2, so that each set's dimensions and centres must
// be the ones used.
TEST_F(Atspc, SmixabOfTwoBasesIsPsi4sMixedOverlap) {
  build_water("6-31g");
  ASSERT_EQ(our_functions(), fixture_functions(k631gFuncs));
  Tables full;
  full.take();
  const std::vector<int> order = {3, 1, 2};
  const Tables t2 = full.repacked(order, 3, 20);
  const int naf2[3] = {9, 2, 2}, first2[3] = {0, 9, 11};
  const Mat smix(kN, ATSPC_PSI4_NFB2, kWaterSmix);
  for (int ia = 1; ia <= 3; ++ia)
    for (int jb = 1; jb <= 3; ++jb) {
      const int ib = order[std::size_t(jb - 1)];  // the molecule's atom
      SCOPED_TRACE(std::to_string(ia) + "," + std::to_string(ib));
      // The target exactly as large as the two atoms' functions.
      const int na = kNaf[ia - 1], nb = naf2[ib - 1];
      std::vector<double> s(std::size_t(na) * std::size_t(nb), kUntouched);
      smixab(ia, jb, na, nb, s.data(), sto3g_, t2);
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r)
          EXPECT_NEAR(s[std::size_t(c - 1) * std::size_t(na) + std::size_t(r - 1)],
                      smix(kFirst[ia - 1] + r, first2[ib - 1] + c), 1e-10)
              << r << "," << c;
      // And the other way round: 6-31G rows, STO-3G columns.
      std::vector<double> st(std::size_t(nb) * std::size_t(na), kUntouched);
      smixab(jb, ia, nb, na, st.data(), t2, sto3g_);
      for (int c = 1; c <= na; ++c)
        for (int r = 1; r <= nb; ++r)
          EXPECT_NEAR(st[std::size_t(c - 1) * std::size_t(nb) + std::size_t(r - 1)],
                      smix(kFirst[ia - 1] + c, first2[ib - 1] + r), 1e-10);
    }
}

TEST_F(Atspc, SmixabSkipsAnAtomWithoutPrimitives) {
  Tables none = sto3g_;
  none.nash[1] = 0;
  std::vector<double> s(std::size_t(kLdw) * kLdw, kUntouched);
  smixab(2, 1, kLdw, kLdw, s.data(), none, sto3g_);
  smixab(1, 2, kLdw, kLdw, s.data(), sto3g_, none);
  EXPECT_EQ(std::count(s.begin(), s.end(), kUntouched), std::ptrdiff_t(s.size()));
}

std::string illegal_line(int ld, int ld2, int na, int nb) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "  Illegal call to smixab %12d%12d%12d%12d", ld, ld2, na, nb);
  return buf;
}

TEST_F(Atspc, SmixabRefusesATooSmallTarget) {
  std::vector<double> s(std::size_t(kLdw) * kLdw);
  EXPECT_EQ(dir_.fatal_message([&] { smixab(1, 2, 4, 1, s.data(), sto3g_, sto3g_); }, "out_ld"),
            (Lines{illegal_line(4, 1, 5, 1)}));
  EXPECT_EQ(dir_.fatal_message([&] { smixab(2, 1, 1, 4, s.data(), sto3g_, sto3g_); }, "out_ld2"),
            (Lines{illegal_line(1, 4, 1, 5)}));
}

}  // namespace
