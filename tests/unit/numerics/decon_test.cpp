// Internal-to-true basis conversions, the contraction of matrices onto the
// true functions (checked against the explicit product C' A C), and the
// orbital transforms of the matrix store (checked against in-memory products).
#include "main/numerics/decon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using ::testing::ExitedWithCode;
using Vec = std::vector<double>;

Vec random_vec(std::size_t n, unsigned rng_seed) {
  std::mt19937 g(rng_seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec v(n);
  for (double& x : v) x = u(g);
  return v;
}

void set_identity_map(int n) {
  basdim.nfb = n;
  for (int i = 1; i <= n; ++i) {
    dcntab.ndc(i) = i;
    dcntab.dcn(i) = 1.0;
  }
  dcntab.ntrue = n;
}

class Decon : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts.ip(118) = 1;
  }
  // Atoms of 4, 3 and 5 functions in strips of at most 7 columns.
  void open_store() { ::open_store({4, 3, 5}, 7); }
  std::string out() { return dir_.text(); }
};
using DeconDeath = Decon;

// Reference product c = a x b (n x k times k x m), plain loops.
Vec mul(const Vec& a, const Vec& b, int n, int k, int m, bool ta = false) {
  Vec c(static_cast<std::size_t>(n * m), 0.0);
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int p = 0; p < k; ++p) s += (ta ? a[p + k * i] : a[i + n * p]) * b[p + k * j];
      c[i + n * j] = s;
    }
  }
  return c;
}

void store(int irec, Vec m, int nrow, int ncol) { WRSTRIP(nrow, ncol, irec, 0, m.data()); }

Vec load(int irec, int nrow, int ncol) {
  Vec m(static_cast<std::size_t>(nrow * ncol));
  RDSTRIP(nrow, ncol, irec, 0, m.data());
  return m;
}

// ---------------------------------------------------------------------------

TEST_F(Decon, IdentityMapLeavesDataUnchanged) {
  set_identity_map(6);
  const Vec x = random_vec(6, 1);
  Vec y(6, 9.0), z(6, 9.0);
  VECDCN(x.data(), y.data());
  DCNVEC(x.data(), z.data());
  EXPECT_EQ(y, x);
  EXPECT_EQ(z, x);
  Vec a = random_vec(8 * 3, 2);
  const Vec a0 = a;
  MATDCN(a.data(), 8, 3);
  EXPECT_EQ(a, a0);
  DCNMAT(a.data(), 8, 3);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(memtab.numarr, 0);  // the blocks are given back
}

TEST_F(Decon, VectorsBetweenInternalAndTrue) {
  set_contraction_map();
  const Vec x = {2.0, 1.0, 3.0, -6.0, 0.5, 8.0, 9.0};
  Vec y(7, 7.0);
  VECDCN(x.data(), y.data());
  // The last member of each group stays: 2/1, -6/-1.5, 8/4, 9/3; the rest cleared.
  EXPECT_EQ(y, (Vec{2.0, 4.0, 2.0, 3.0, 0.0, 0.0, 0.0}));
  Vec z(7);
  DCNVEC(y.data(), z.data());
  EXPECT_EQ(z, (Vec{2.0, 2.0, 8.0, -6.0, 0.5, 8.0, 9.0}));
}

TEST_F(Decon, MatdcnThenDcnmatRestoresConsistentColumns) {
  set_contraction_map();
  // Columns built from true values, so every member is the group value times its factor.
  const int lda = 9;
  const Vec tv = random_vec(4 * 3, 3);
  Vec a(lda * 3, -5.0);
  for (int j = 0; j < 3; ++j) {
    for (int i = 1; i <= 7; ++i) a[(i - 1) + lda * j] = tv[(std::abs(dcntab.ndc(i)) - 1) + 4 * j] * dcntab.dcn(i);
  }
  const Vec a0 = a;
  MATDCN(a.data(), lda, 3);
  for (int j = 0; j < 3; ++j) {
    for (int d = 0; d < 4; ++d) EXPECT_NEAR(a[d + lda * j], tv[d + 4 * j], 1e-15);
    for (int i = 4; i < 7; ++i) EXPECT_EQ(a[i + lda * j], 0.0);
    EXPECT_EQ(a[7 + lda * j], -5.0);  // rows beyond nfb untouched
  }
  DCNMAT(a.data(), lda, 3);
  for (int k = 0; k < lda * 3; ++k) EXPECT_NEAR(a[k], a0[k], 1e-15);
}

TEST_F(Decon, ContractionOntoTrueFunctions) {
  set_contraction_map();
  const int n = 7, m = 4;
  Vec a = random_vec(n * n, 4);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) a[i + n * j] = a[j + n * i];
  }
  // C(t, d) = dcnfac(t) when t belongs to true function d.
  Vec c(n * m, 0.0);
  for (int t = 1; t <= n; ++t) c[(t - 1) + n * (std::abs(dcntab.ndc(t)) - 1)] = dcntab.dcn(t);
  const Vec want = mul(c, mul(a, c, n, n, m), m, n, m, true);
  std::vector<int> igrp(3 * n, -1), ncnt(n, -1);
  Vec b(m * m, 99.0);
  RTNDCN(a.data(), b.data(), n, m, igrp.data(), ncnt.data(), 1);
  for (int k = 0; k < m * m; ++k) EXPECT_NEAR(b[k], want[k], 1e-14) << k;
  EXPECT_EQ(ncnt, (std::vector<int>{1, 3, 2, 1, 0, 0, 0}));
  // iflag <= 0: the first member of each group, divided by its factors.
  const int first[4] = {1, 2, 5, 7};
  for (int iflag : {0, -1}) {
    Vec b0(m * m, 99.0);
    ZRTNDCN(a.data(), b0.data(), n, m, iflag);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < m; ++j) {
        const int p = first[i], q = first[j];
        EXPECT_DOUBLE_EQ(b0[i + m * j], a[(p - 1) + n * (q - 1)] / (dcntab.dcn(p) * dcntab.dcn(q)));
      }
    }
  }
  EXPECT_EQ(memtab.numarr, 0);
}

TEST_F(DeconDeath, FourthMemberOfATrueFunctionIsRefused) {
  set_contraction_map();
  dcntab.ndc(5) = 2;  // group 2 now has four members
  fio::flush_all();
  auto body = [&] {
    std::vector<double> a(49), b(16);
    std::vector<int> igrp(21), ncnt(7);
    RTNDCN(a.data(), b.data(), 7, 4, igrp.data(), ncnt.data(), 1);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  EXPECT_NE(out().find("  More than three functions in a contraction in rtndcn "), std::string::npos) << out();
}

TEST_F(Decon, OrbitalTransformsThroughTheStore) {
  open_store();
  const int n = basdim.nfb;
  const Vec m1 = random_vec(n * n, 11), m2 = random_vec(n * n, 12), m3 = random_vec(n * n, 13),
            m6 = random_vec(n * n, 14);
  store(1, m1, n, n);
  store(2, m2, n, n);
  store(3, m3, n, n);
  store(6, m6, n, n);
  const Vec t = mul(m3, mul(m2, m6, n, n, n), n, n, n);

  ZGETTCO();
  Vec r = load(23, n, n);
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(r[k], t[k], 1e-13);
  EXPECT_EQ(memtab.numarr, 0);

  // SETTCO: nocc different from the stored column count takes the full product.
  orbcnt.nocc = 3;
  orbcnt.nosav = n;
  store(23, Vec(n * n, 0.0), n, n);
  ZSETTCO();
  r = load(23, n, n);
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(r[k], t[k], 1e-13);

  // nocc equal to the stored columns: only those columns, stored nfb x nocc.
  orbcnt.nocc = 5;
  orbcnt.nosav = 5;
  store(6, Vec(m6.begin(), m6.begin() + n * 5), n, 5);
  ZSETTCO();
  r = load(23, n, 5);
  for (int k = 0; k < n * 5; ++k) EXPECT_NEAR(r[k], t[k], 1e-13);
  EXPECT_EQ(memtab.numarr, 0);

  // MO2CO: M(ic) = M(6)' M(2) M(1); nothing printed at ip(118) = 1.
  store(6, m6, n, n);
  Vec a(n * n), w1(n * stripsz.mtrip), w2(n * stripsz.mtrip);
  MO2CO(40, a.data(), w1.data(), w2.data());
  const Vec want = mul(m6, mul(m2, m1, n, n, n), n, n, n, true);
  r = load(40, n, n);
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(r[k], want[k], 1e-13);
  EXPECT_EQ(out(), "");
}

TEST_F(Decon, TraceOfTheFunctionList) {
  set_contraction_map();
  std::vector<int> ivec = {1, 3, 2, 5, 6, 7, 4}, itmp(7);
  IVECDCN(ivec.data(), itmp.data());
  EXPECT_EQ(itmp, (std::vector<int>{1, 2, 2, 3, 3, 4, 2}));
  EXPECT_EQ(std::vector<int>(ivec.begin(), ivec.begin() + 5), (std::vector<int>{1, 2, 3, 4, 2}));
  const std::string o = out();
  const int ndc[7] = {1, 2, -2, 2, 3, -3, 4};
  EXPECT_NE(o.find(fio::list_directed(fio::Items(" Ifbtru ", std::vector<int>(ndc, ndc + 7)))[0]), std::string::npos) << o;
  EXPECT_NE(o.find(fio::list_directed(fio::Items(" ig,ips,ipstru ", 2, 3, 2))[0]), std::string::npos) << o;
  EXPECT_NE(o.find(fio::list_directed(fio::Items(" ivecout ", std::vector<int>{1, 2, 3, 4}))[0]), std::string::npos) << o;
}

TEST_F(Decon, LikeComponentsOfEqualShellsBecomeAdjacent) {
  // Atom 1: s, s, p, p, p, sp, d (sizes 1 1 3 3 3 4 6); atom 2: p, p.
  molsize.natom = 2;
  const int sizes1[7] = {1, 1, 3, 3, 3, 4, 6};
  bfblk.nsbl(1) = 7;
  for (int j = 1; j <= 7; ++j) bfblk.nblkf(1, j) = sizes1[j - 1];
  bfblk.nsbl(2) = 2;
  bfblk.nblkf(2, 1) = 3;
  bfblk.nblkf(2, 2) = 3;
  atfunc.nast(0) = 0;
  atshell.naf(1) = 21;
  atfunc.nast(1) = 21;
  atshell.naf(2) = 6;
  std::vector<int> iorder(27, 0);
  PSBFSRT(iorder.data());
  const std::vector<int> want = {1, 2,                            // s s
                                 3, 6, 9, 4, 7, 10, 5, 8, 11,     // x1 x2 x3 y1 y2 y3 z1 z2 z3
                                 12, 13, 14, 15,                  // sp alone
                                 16, 17, 18, 19, 20, 21,          // d alone
                                 22, 25, 23, 26, 24, 27};         // atom 2: p p
  EXPECT_EQ(iorder, want);
  const std::string o = out();
  EXPECT_NE(o.find(fio::list_directed(fio::Items(" PSBF : ia ", 2, std::vector<int>(want.begin() + 21, want.end())))[0]),
            std::string::npos)
      << o;
}

}  // namespace
