// Fock assembly and incremental updates through the matrix store: the AO
// Fock matrix and its CO transform on both roads against products formed
// here, the incremental J/K updates and their packed references, the
// incremental CO Fock update with a dropped function against a full build,
// the fast-DFT reference records, the overlap guard, and the saved orbitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/scf/scf_testing.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

Mat read_mat(int irec, int ncol = 0) {
  const int n = basdim.nfb;
  if (ncol == 0) ncol = n;
  Mat a(std::size_t(n) * ncol);
  RDSTRIP(n, ncol, irec, 0, a.data());
  return a;
}

void write_mat(int irec, const Mat& a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a.data());
}

Mat read_tri(int irec) {
  Mat a(std::size_t(basdim.nfb) * basdim.nfb);
  RDNXNL(irec, a.data(), 1);
  return a;
}

bool tri_stored(int irec) { return nxndir.indnxnl(irec) >= 1; }

Mat symmetric(const Mat& a, int n) {
  Mat s(a);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) s[i + j * n] = s[j + i * n] = 0.5 * (a[i + j * n] + a[j + i * n]);
  return s;
}

Mat rsym(int n, unsigned seed) { return symmetric(random_mat(n, n, seed), n); }

Mat add(const Mat& a, const Mat& b, double cb = 1.0) {
  Mat c(a);
  for (std::size_t k = 0; k < c.size(); ++k) c[k] += cb * b[k];
  return c;
}

// X' M X by plain loops.
Mat sandwich(const Mat& x, const Mat& m, int n) {
  Mat t(std::size_t(n) * n, 0.0), c(std::size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) t[i + j * n] += x[k + i * n] * m[k + j * n];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) c[i + j * n] += t[i + k * n] * x[k + j * n];
  return c;
}

using scftest::transpose;

class Fock : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    molsize = molsize_blk{};
    orbcnt = orbcnt_blk{};
    orbsym = orbsym_blk{};
    smalltab = smalltab_blk{};
    scfaux = scfaux_blk{};
    kw206 = kw206_blk{};
    kw206.ifastdft = 1;
    kw93 = kw93_blk{};
    kw93.maxdiis = 10;
    kwopts.ip(22) = 1;
    kwopts.ip(122) = 1;
    kwopts.iopt(57) = 0;
    cuts.cut(10) = sp(0.01);
    // Atoms of 2, 3 and 2 functions in strips of at most 3 columns.
    open_store({2, 3, 2}, 3);
    n_ = basdim.nfb;
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }

  // h, X (matrix 1) and X' (matrix 3), J and K of every Hamiltonian.
  void fill(int nham) {
    molsize.nham = nham;
    h_ = rsym(n_, 1);
    x_ = random_mat(n_, n_, 2);
    write_mat(17, h_);
    write_mat(1, x_);
    write_mat(3, transpose(x_, n_));
    for (int k = 1; k <= 2 * nham; ++k) {
      jk_[k] = rsym(n_, unsigned(10 + k));
      write_mat(1000 + k, jk_[k]);
    }
  }
  Mat ao_fock() const { return add(add(h_, jk_.at(1), 2.0), jk_.at(2), -1.0); }

  int n_ = 0;
  std::int64_t arrays_ = 0;
  Mat h_, x_;
  std::map<int, Mat> jk_;
};

// ---------------------------------------------------------------------------
// AOFOCK, ZCOFHF, ZCOFHFM

TEST_F(Fock, AofockIsHPlusTwoJMinusK) {
  fill(2);
  Mat f(std::size_t(n_) * n_, 5.0), w(f.size(), -5.0);
  AOFOCK(f.data(), w.data());
  const Mat want = ao_fock();
  EXPECT_LT(max_diff(f, want), 1e-15);
  EXPECT_EQ(read_mat(4), f);
  EXPECT_EQ(dir_.text("out"), "");  // ip(122) 1: no print
  // J and K of the second Hamiltonian play no part.
  write_mat(1003, rsym(n_, 77));
  AOFOCK(f.data(), w.data());
  EXPECT_LT(max_diff(f, want), 1e-15);
}

TEST_F(Fock, AofockPrintsTheAoFockMatrixAtPrintLevelTwo) {
  fill(1);
  kwopts.ip(122) = 2;
  kwopts.iopt(57) = 1;
  Mat f(std::size_t(n_) * n_), w(f.size());
  AOFOCK(f.data(), w.data());
  const Lines out = dir_.lines();
  EXPECT_NE(std::find(out.begin(), out.end(), "  Fock in AO"), out.end()) << join(out);
  EXPECT_GT(out.size(), std::size_t(n_));
}

TEST_F(Fock, BothRoadsGiveXTransposeFX) {
  fill(1);
  const Mat want = sandwich(x_, ao_fock(), n_);
  ZCOFHF();
  EXPECT_LT(max_diff(read_mat(8), want), 1e-13);
  EXPECT_LT(max_diff(read_mat(4), ao_fock()), 1e-15);

  write_mat(8, Mat(want.size(), 0.0));
  ZCOFHFM();
  EXPECT_LT(max_diff(read_mat(8), want), 1e-13);
  // The in-core road also keeps the copy the next incremental build starts from.
  EXPECT_EQ(read_mat(jkrec.jkrec(1)), read_mat(8));
}

// ---------------------------------------------------------------------------
// FUPDATE, FUPDATJ

TEST_F(Fock, FupdateFullBuildStoresTheReferenceAndIncrementAddsIt) {
  fill(2);
  scfaux.scfflg(5) = 0;
  ZFUPDATE();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(read_mat(1000 + k), jk_[k]) << k;
    EXPECT_EQ(read_tri(2000 + k), jk_[k]) << k;
  }

  std::map<int, Mat> inc;
  for (int k = 1; k <= 4; ++k) {
    inc[k] = rsym(n_, unsigned(40 + k));
    write_mat(1000 + k, inc[k]);
  }
  scfaux.scfflg(5) = 1;
  ZFUPDATE();
  for (int k = 1; k <= 4; ++k) {
    const Mat sum = add(inc[k], jk_[k]);
    EXPECT_EQ(read_mat(1000 + k), sum) << k;
    EXPECT_EQ(read_tri(2000 + k), sum) << k;
  }

  // A second increment builds on the stored sum.
  for (int k = 1; k <= 4; ++k) write_mat(1000 + k, inc[k]);
  ZFUPDATE();
  for (int k = 1; k <= 4; ++k) EXPECT_LT(max_diff(read_mat(1000 + k), add(jk_[k], inc[k], 2.0)), 1e-15) << k;
}

TEST_F(Fock, FupdatjTouchesOnlyTheJMatrices) {
  fill(2);
  scfaux.scfflg(5) = 0;
  ZFUPDATJ();
  EXPECT_EQ(read_tri(2001), jk_[1]);
  EXPECT_EQ(read_tri(2003), jk_[3]);
  EXPECT_FALSE(tri_stored(2002));
  EXPECT_FALSE(tri_stored(2004));

  const Mat dj1 = rsym(n_, 51), dj2 = rsym(n_, 52), k1 = rsym(n_, 53);
  write_mat(1001, dj1);
  write_mat(1003, dj2);
  write_mat(1002, k1);
  scfaux.scfflg(5) = 1;
  ZFUPDATJ();
  EXPECT_EQ(read_mat(1001), add(dj1, jk_[1]));
  EXPECT_EQ(read_mat(1003), add(dj2, jk_[3]));
  EXPECT_EQ(read_tri(2001), add(dj1, jk_[1]));
  EXPECT_EQ(read_mat(1002), k1);  // K stays as given
  EXPECT_EQ(read_mat(1004), jk_[4]);
  EXPECT_FALSE(tri_stored(2002));
}

// ---------------------------------------------------------------------------
// FOKUPDATE

class FokUpdate : public Fock {
 protected:
  // Previous full J, K: F_CO(old) by a full build; new full J, K: the full
  // build to compare with; then the increments stored at 1001, 1002 and
  // F_CO(old) back at jkrec(1).
  void prepare() {
    fill(1);
    ZCOFHFM();
    fold_ = read_mat(jkrec.jkrec(1));
    dj_ = rsym(n_, 61);
    dk_ = rsym(n_, 62);
    write_mat(1001, add(jk_[1], dj_));
    write_mat(1002, add(jk_[2], dk_));
    ZCOFHFM();
    full_ = read_mat(8);
    write_mat(1001, dj_);
    write_mat(1002, dk_);
    write_mat(jkrec.jkrec(1), fold_);
    write_mat(8, Mat(fold_.size(), 0.0));
    scfaux.scfflg(5) = 1;
  }
  Mat fold_, full_, dj_, dk_;
};

TEST_F(FokUpdate, IncrementEqualsAFullBuild) {
  prepare();
  FOKUPDATE();
  const Mat got = read_mat(8);
  EXPECT_LT(max_diff(got, full_), 1e-12);
  EXPECT_EQ(read_mat(jkrec.jkrec(1)), got);
  EXPECT_LT(max_diff(got, add(fold_, sandwich(x_, add(dj_, dk_, -0.5), n_), 2.0)), 1e-12);
}

TEST_F(FokUpdate, DroppedFunctionKeepsThePreviousRowAndColumn) {
  for (int c : {1, 5, 7}) {
    SCOPED_TRACE(c);
    prepare();
    for (int i = 1; i <= n_; ++i) smalltab.smallv(i) = 1.0;
    smalltab.smallv(c) = 0.002;
    FOKUPDATE();
    const Mat got = read_mat(8);
    EXPECT_EQ(read_mat(jkrec.jkrec(1)), got);
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j) {
        const std::size_t e = std::size_t(i + j * n_);
        if (i == c - 1 || j == c - 1)
          EXPECT_EQ(got[e], fold_[e]) << i << " " << j;
        else
          EXPECT_NEAR(got[e], full_[e], 1e-12) << i << " " << j;
      }
    // The dropped function's part of the update is not zero by itself.
    EXPECT_GT(std::abs(full_[std::size_t(c - 1) * (n_ + 1)] - fold_[std::size_t(c - 1) * (n_ + 1)]), 1e-6);
  }
}

TEST_F(FokUpdate, UpdateFlagZeroIsTheFullBuild) {
  prepare();
  scfaux.scfflg(5) = 0;
  write_mat(1001, add(jk_[1], dj_));
  write_mat(1002, add(jk_[2], dk_));
  FOKUPDATE();
  EXPECT_EQ(read_mat(8), full_);
  EXPECT_EQ(read_mat(jkrec.jkrec(1)), full_);
}

// ---------------------------------------------------------------------------
// FUPDATJORKB

class Orkb : public Fock {
 protected:
  // J/K of two Hamiltonians and the two further matrices 1006, 1007, and
  // the orbitals (matrix 6) with three occupied.
  void prepare() {
    fill(2);
    for (int h = 1; h <= 2; ++h) {
      fu_[h] = rsym(n_, unsigned(70 + h));
      write_mat(1005 + h, fu_[h]);
    }
    orbcnt.nocc = 3;
    c_ = random_mat(n_, n_, 80);
    write_mat(6, c_);
  }
  void set_stage(int s1, int s6, int s7) {
    scfaux.scfflg(1) = s1;
    scfaux.scfflg(6) = s6;
    scfaux.scfflg(7) = s7;
  }
  Mat occupied() const { return Mat(c_.begin(), c_.begin() + std::ptrdiff_t(n_) * orbcnt.nocc); }
  std::map<int, Mat> fu_;
  Mat c_;
};

TEST_F(Orkb, DefaultIsFupdatePlusTheFurtherMatrices) {
  prepare();
  scfaux.scfflg(5) = 0;
  scfaux.scfflg(3) = 0;
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(read_mat(1000 + k), jk_[k]);
    EXPECT_EQ(read_tri(2000 + k), jk_[k]);
  }
  for (int h = 1; h <= 2; ++h) {
    EXPECT_EQ(read_mat(1005 + h), fu_[h]);
    EXPECT_EQ(read_tri(3000 + h), fu_[h]);
  }
  for (int r = 4005; r <= 4008; ++r) EXPECT_FALSE(tri_stored(r)) << r;
  EXPECT_EQ(scfaux.scfflg(2), 0);

  // Increments of J/K only (scfflg(3) 0): the further matrices are full.
  std::map<int, Mat> inc;
  for (int k = 1; k <= 4; ++k) {
    inc[k] = rsym(n_, unsigned(90 + k));
    write_mat(1000 + k, inc[k]);
  }
  const Mat fu1 = rsym(n_, 95);
  write_mat(1006, fu1);
  scfaux.scfflg(5) = 1;
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(read_mat(1000 + k), add(inc[k], jk_[k])) << k;
    EXPECT_EQ(read_tri(2000 + k), add(inc[k], jk_[k])) << k;
  }
  EXPECT_EQ(read_mat(1006), fu1);
  EXPECT_EQ(read_tri(3001), fu1);

  // Increments of the further matrices.
  const Mat d1 = rsym(n_, 96), d2 = rsym(n_, 97);
  write_mat(1006, d1);
  write_mat(1007, d2);
  for (int k = 1; k <= 4; ++k) write_mat(1000 + k, Mat(d1.size(), 0.0));
  scfaux.scfflg(3) = 1;
  ZFUPDATJORKB();
  EXPECT_EQ(read_mat(1006), add(d1, fu1));
  EXPECT_EQ(read_mat(1007), add(d2, fu_[2]));
  EXPECT_EQ(read_tri(3002), add(d2, fu_[2]));
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(read_mat(1000 + k), add(inc[k], jk_[k])) << k;
}

TEST_F(Orkb, FastDftIncrementsStartFromTheReferenceRecords) {
  prepare();
  kw206.ifastdft = 2;
  scfaux.scfflg(5) = 0;
  // Before the reference is saved every full build refreshes it.
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(read_tri(4004 + k), jk_[k]) << k;
  EXPECT_LT(nxndir.indnxn(77), 0);  // no copy of the orbitals yet

  // The stage of the reference save: flag 2 set, matrix 77 the occupied orbitals.
  std::map<int, Mat> ref;
  for (int k = 1; k <= 4; ++k) {
    ref[k] = rsym(n_, unsigned(100 + k));
    write_mat(1000 + k, ref[k]);
  }
  set_stage(3, 5, 2);
  ZFUPDATJORKB();
  EXPECT_EQ(scfaux.scfflg(2), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(read_tri(4004 + k), ref[k]) << k;
  EXPECT_EQ(read_mat(77, orbcnt.nocc), occupied());

  // A later full build leaves the reference alone.
  set_stage(0, 0, 0);
  std::map<int, Mat> later;
  for (int k = 1; k <= 4; ++k) {
    later[k] = rsym(n_, unsigned(110 + k));
    write_mat(1000 + k, later[k]);
  }
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(read_tri(2000 + k), later[k]) << k;
    EXPECT_EQ(read_tri(4004 + k), ref[k]) << k;
  }

  // An increment is added to the reference, not to the last full build.
  std::map<int, Mat> inc;
  for (int k = 1; k <= 4; ++k) {
    inc[k] = rsym(n_, unsigned(120 + k));
    write_mat(1000 + k, inc[k]);
  }
  scfaux.scfflg(5) = 1;
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(read_mat(1000 + k), add(inc[k], ref[k])) << k;
    EXPECT_EQ(read_tri(2000 + k), add(inc[k], ref[k])) << k;
    EXPECT_EQ(read_tri(4004 + k), ref[k]) << k;
  }
}

TEST_F(Orkb, FastDftStageWithAnIncrementRefreshesTheReference) {
  prepare();
  kw206.ifastdft = 3;
  scfaux.scfflg(5) = 0;
  ZFUPDATJORKB();  // reference = J/K
  scfaux.scfflg(2) = 1;
  std::map<int, Mat> inc;
  for (int k = 1; k <= 4; ++k) {
    inc[k] = rsym(n_, unsigned(130 + k));
    write_mat(1000 + k, inc[k]);
  }
  set_stage(3, 5, 2);
  scfaux.scfflg(5) = 1;
  ZFUPDATJORKB();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(read_tri(4004 + k), add(inc[k], jk_[k])) << k;
  EXPECT_EQ(read_mat(77, orbcnt.nocc), occupied());
}

// The further matrices must lie beyond J and K, and their packed records
// below the DIIS history.
struct Guard {
  int nham, jkrec2, maxdiis;
  bool fatal;
};

class OrkbGuard : public Fock, public ::testing::WithParamInterface<Guard> {};

TEST_P(OrkbGuard, OverlapEndsTheRunBeforeAnyWrite) {
  const Guard g = GetParam();
  fill(g.nham);
  jkrec.jkrec(2) = g.jkrec2;
  kw93.maxdiis = g.maxdiis;
  for (int h = 1; h <= g.nham; ++h) write_mat(g.jkrec2 + h, rsym(n_, unsigned(140 + h)));
  std::map<int, Mat> before;
  for (int r = 1001; r <= 1000 + 2 * g.nham; ++r) before[r] = read_mat(r);
  for (int h = 1; h <= g.nham; ++h) before[g.jkrec2 + h] = read_mat(g.jkrec2 + h);
  // The references of a full build (written by hand where the guard would
  // refuse the full build too), then an increment.
  if (g.fatal) {
    for (const auto& [r, m] : before) {
      Mat t = m;
      WRNXNL(r < g.jkrec2 + 1 ? 1000 + r : 3000 + r - g.jkrec2, t.data(), 1);
    }
  } else {
    scfaux.scfflg(5) = 0;
    ZFUPDATJORKB();
  }
  scfaux.scfflg(5) = scfaux.scfflg(3) = 1;
  if (g.fatal) {
    fio::flush_all();
    const std::string s81 = read_file("fort.81"), s82 = read_file("fort.82");
    const Lines msg = dir_.fatal_message([] { ZFUPDATJORKB(); }, "fatal.out");
    EXPECT_EQ(msg, Lines{"  J/K and further matrices overlap for nham =           " + std::to_string(g.nham)});
    EXPECT_EQ(read_file("fort.81"), s81);
    EXPECT_EQ(read_file("fort.82"), s82);
    for (const auto& [r, m] : before) EXPECT_EQ(read_mat(r), m) << r;
  } else {
    ZFUPDATJORKB();
    for (const auto& [r, m] : before) EXPECT_EQ(read_mat(r), add(m, m)) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, OrkbGuard,
                         ::testing::Values(Guard{3, 1005, 10, true}, Guard{2, 1005, 10, false},
                                           Guard{3, 1100, 10, true}, Guard{3, 1100, 0, false},
                                           Guard{2, 1100, 49, false}, Guard{1, 1000, 10, true}),
                         [](const auto& i) {
                           return "nham" + std::to_string(i.param.nham) + "_at" + std::to_string(i.param.jkrec2) +
                                  "_maxdiis" + std::to_string(i.param.maxdiis);
                         });

// ---------------------------------------------------------------------------
// SAVOR

TEST_F(Fock, SavorKeepsTheFirstNosavOrbitals) {
  const Mat c = random_mat(n_, n_, 150);
  write_mat(6, c);
  orbcnt.nosav = 4;
  SAVOR();
  EXPECT_EQ(read_mat(21, 4), Mat(c.begin(), c.begin() + 4 * n_));
  EXPECT_EQ(read_mat(6), c);
}

}  // namespace
