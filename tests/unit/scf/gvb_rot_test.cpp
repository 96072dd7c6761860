// Rotation gradients and capped angles of the GVB step, on a small synthetic
// wavefunction (2 closed orbitals, 1 open, one GVB pair, 2 virtuals over 7
// basis functions) with random matrices in the store and deliberately
// unsymmetric coupling tables, so that a swapped index shows:
//  - ROTALL on both roads against the GVB energy and the shell Fock
//    operators F_t = eff(t) h + sum_k (aj(t,s_k) J_k + bk(t,s_k) K_k) formed
//    here (A_IJ = (F_tI - F_tJ)_IJ, B_IJ = (F_tJ - F_tI)_II - (..)_JJ, plus
//    the exact-Hessian terms), and with the constant Hessian shift;
//  - ABAOXO, ABAIJ and GETFACK against products formed here;
//  - CHCKROT's cleanup order, statistics lines, offsets and errmax;
//  - SCLFCK at the cap and at its pass limit; ROTDNM's two scalings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

double& el(Mat& a, int ld, int i, int j) { return a[std::size_t(i - 1 + (j - 1) * ld)]; }
double el(const Mat& a, int ld, int i, int j) { return a[std::size_t(i - 1 + (j - 1) * ld)]; }

void write_mat(int irec, const Mat& a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a.data());
}

Mat rsym(int n, unsigned seed) {
  Mat a = random_mat(n, n, seed);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) el(a, n, i, j) = el(a, n, j, i);
  return a;
}

// V' M V by plain loops.
Mat sandwich(const Mat& v, const Mat& m, int n) {
  Mat t(std::size_t(n) * n, 0.0), c(t.size(), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) el(t, n, i, j) += el(v, n, k, i) * el(m, n, k, j);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) el(c, n, i, j) += el(t, n, i, k) * el(v, n, k, j);
  return c;
}

// The list-directed line of these items.
std::string ld_line(const fio::Items& it) { return fio::list_directed(it).at(0); }

bool has_line(const Lines& out, const std::string& l) {
  return std::find(out.begin(), out.end(), l) != out.end();
}

const double kTiny = double(1.0e-14f);

// ---------------------------------------------------------------------------
// The synthetic wavefunction in the store.

class GvbRot : public StoreTest<> {
 protected:
  static constexpr int kNocc = 5;
  static constexpr int kNham = 4;

  void SetUp() override {
    StoreTest::SetUp();
    orbcnt = orbcnt_blk{};
    molsize = molsize_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    hamopt = hamopt_blk{};
    orbsym = orbsym_blk{};
    enrgs = enrgs_blk{};
    scfiter = scfiter_blk{};
    gvbstep = gvbstep_blk{};
    for (int k : {68, 143, 222, 243}) kwopts.ip(k) = 1;
    kwopts.iopt(333) = 0;
    kwopts.opt(333) = 0.0;
    kwopts.opt(135) = 0.0;
  }

  // Atoms of 2, 3 and 2 functions; closed 1-2 (shell 1), open 3 (shell 2),
  // pair natural orbitals 4 and 5 (shells 3, 4), virtuals 6 and 7. Random h,
  // J, K and orbitals; coupling tables with aj(t,s) != aj(s,t).
  void fill() {
    open_store({2, 3, 2}, 3);
    n_ = basdim.nfb;
    orbcnt.ncore = 2;
    orbcnt.nopen = 1;
    orbcnt.ngvb = 2;
    orbcnt.nocc = kNocc;
    orbcnt.norb = n_;
    orbcnt.nvirt = n_ - kNocc;
    molsize.nham = kNham;
    hamshell.nshl = 4;
    const int shl[] = {1, 1, 2, 3, 4};
    for (int i = 1; i <= kNocc; ++i) hamshell.iorbshl(i) = shl[i - 1];
    for (int k = 1; k <= kNham; ++k) hamshell.ihamshl(k) = k;
    const double eff[] = {1.0, 0.5, 0.81, 0.19};
    for (int t = 1; t <= 4; ++t) {
      hamcoef.eff(t) = eff[t - 1];
      for (int s = 1; s <= 4; ++s) {
        hamcoef.aj(t, s) = 0.3 * t + 0.11 * s + 0.05 * t * s;
        hamcoef.bk(t, s) = -0.2 * t + 0.07 * s * s - 0.03 * t * s;
      }
    }
    for (int i = 1; i <= n_; ++i) orbsym.imosym(i) = 1;
    enrgs.energy(2) = 3.25;

    v_ = random_mat(n_, n_, 5);
    write_mat(6, v_);
    h_ = rsym(n_, 1);
    write_mat(17, h_);
    for (int k = 1; k <= 2 * kNham; ++k) {
      jk_[k] = rsym(n_, unsigned(10 + k));
      write_mat(jkrec.jkrec(1) + k, jk_[k]);
    }
  }

  // The GVB energy, gradients and Hessians formed from the shell Fock
  // operators in the orbital basis (n orbitals), and the first shell's
  // Fock diagonal.
  struct Want {
    Mat rot;
    double e = 0.0;
    std::vector<double> fdiag;
  };
  Want expected(int n, bool exact_hessian, double shift) const {
    auto& aj = hamcoef.aj;
    auto& bk = hamcoef.bk;
    auto shell = [](int i) { return i <= kNocc ? hamshell.iorbshl(i) : 0; };
    const Mat ho = sandwich(v_, h_, n_);
    std::map<int, Mat> jko;
    for (auto& [k, m] : jk_) jko[k] = sandwich(v_, m, n_);
    // F_t of shells 1..4; F_0 = 0 for the virtuals.
    std::vector<Mat> f(5, Mat(std::size_t(n_) * n_, 0.0));
    for (int t = 1; t <= 4; ++t)
      for (std::size_t q = 0; q < ho.size(); ++q) {
        double x = hamcoef.eff(t) * ho[q];
        for (int k = 1; k <= kNham; ++k) {
          const int s = hamshell.ihamshl(k);
          x += aj(t, s) * jko.at(2 * k - 1)[q] + bk(t, s) * jko.at(2 * k)[q];
        }
        f[std::size_t(t)][q] = x;
      }

    Want w;
    w.e = enrgs.energy(2);
    for (int i = 1; i <= kNocc; ++i) w.e += hamcoef.eff(shell(i)) * el(ho, n_, i, i) + el(f[std::size_t(shell(i))], n_, i, i);
    for (int i = 1; i <= n; ++i) w.fdiag.push_back(el(f[1], n_, i, i));

    w.rot.assign(std::size_t(n) * n, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const int ti = shell(i), tj = shell(j);
        Mat d(ho.size());
        if (ti != tj) {
          for (std::size_t q = 0; q < d.size(); ++q) d[q] = f[std::size_t(ti)][q] - f[std::size_t(tj)][q];
        } else if (ti != 0) {
          // Same occupied shell: the shell's own operator with a minus sign.
          for (std::size_t q = 0; q < d.size(); ++q) d[q] = -f[std::size_t(ti)][q];
        } else {
          // Two virtuals: minus the first shell's operator.
          for (std::size_t q = 0; q < d.size(); ++q) d[q] = -f[1][q];
        }
        el(w.rot, n, i, j) = el(d, n_, i, j);
        el(w.rot, n, j, i) = -(el(d, n_, i, i) - el(d, n_, j, j));
      }
    // The Hessian terms between orbital I and the orbital of Hamiltonian k.
    for (int k = 1; k <= kNham; ++k) {
      const int s = hamshell.ihamshl(k), o = orbcnt.ncore + k - 1;
      for (int i = 1; i < o; ++i) {
        const int t = shell(i);
        if (exact_hessian) {
          const double db = bk(t, t) + bk(s, s) - 2 * bk(t, s);
          const double da = aj(t, t) + aj(s, s) - 2 * aj(t, s);
          el(w.rot, n, i, o) += db * el(jko.at(2 * k - 1), n_, i, i) + (2 * da + db) * el(jko.at(2 * k), n_, i, i);
        } else {
          el(w.rot, n, i, o) += shift;
        }
      }
    }
    return w;
  }

  Mat run_rotall(int n) {
    const std::size_t nn = std::size_t(n_) * n_;
    Mat rot(std::size_t(n) * n, 99.0), wnx(nn), wo1(nn), wo2(nn);
    ROTALL(n, n, rot.data(), wnx.data(), wo1.data(), wo2.data());
    return rot;
  }

  int n_ = 0;
  Mat v_, h_;
  std::map<int, Mat> jk_;
};

// ---------------------------------------------------------------------------
// ROTALL, ADDSHL, ABAOXO

TEST_F(GvbRot, RotallOverAllOrbitalsMatchesTheShellFockOperators) {
  fill();
  const Mat rot = run_rotall(n_);
  const Want w = expected(n_, true, 0.0);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i)
      if (i != j) {
        EXPECT_NEAR(el(rot, n_, i, j), el(w.rot, n_, i, j), 1e-12) << i << "," << j;
      }
  EXPECT_NEAR(gvbstep.egvb, w.e, 1e-12);
  for (int i = 1; i <= n_; ++i) EXPECT_NEAR(gvbstep.fdiag(i), w.fdiag[std::size_t(i - 1)], 1e-12) << i;
}

TEST_F(GvbRot, RotallOccupiedRoadEqualsTheFullRoadOnTheOccupiedBlock) {
  fill();
  const Mat full = run_rotall(n_);
  const double efull = gvbstep.egvb;
  std::vector<double> fdfull;
  for (int i = 1; i <= kNocc; ++i) fdfull.push_back(gvbstep.fdiag(i));
  gvbstep = gvbstep_blk{};

  const Mat occ = run_rotall(kNocc);
  for (int j = 1; j <= kNocc; ++j)
    for (int i = 1; i <= kNocc; ++i)
      if (i != j) {
        EXPECT_NEAR(el(occ, kNocc, i, j), el(full, n_, i, j), 1e-13) << i << "," << j;
      }
  EXPECT_NEAR(gvbstep.egvb, efull, 1e-13);
  for (int i = 1; i <= kNocc; ++i) EXPECT_NEAR(gvbstep.fdiag(i), fdfull[std::size_t(i - 1)], 1e-13) << i;
  EXPECT_EQ(gvbstep.fdiag(kNocc + 1), 0.0);  // nothing beyond n
}

TEST_F(GvbRot, RotallConstantHessianShiftReplacesTheExactTerms) {
  struct Case { int irohfu, iopt333; };
  fill();
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 5}}) {
    hamopt.irohfu = c.irohfu;
    kwopts.iopt(333) = c.iopt333;
    kwopts.opt(333) = 0.75;
    const Mat rot = run_rotall(kNocc);
    const Want w = expected(kNocc, false, 0.75);
    for (int j = 1; j <= kNocc; ++j)
      for (int i = 1; i <= kNocc; ++i)
        if (i != j) {
          EXPECT_NEAR(el(rot, kNocc, i, j), el(w.rot, kNocc, i, j), 1e-12) << c.irohfu << " " << i << "," << j;
        }
  }
}

TEST_F(GvbRot, AbaoxoGivesTheOccupiedBlockAndKeepsTheRest) {
  fill();
  const Mat m = rsym(n_, 42);
  Mat a = m, c(std::size_t(n_) * kNocc), w(c.size());
  ABAOXO(a.data(), c.data(), w.data());
  const Mat want = sandwich(v_, m, n_);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) {
      if (i <= kNocc && j <= kNocc)
        EXPECT_NEAR(el(a, n_, i, j), el(want, n_, i, j), 1e-13) << i << "," << j;
      else
        EXPECT_EQ(el(a, n_, i, j), el(m, n_, i, j)) << i << "," << j;
    }
  for (int j = 1; j <= kNocc; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(el(c, n_, i, j), el(v_, n_, i, j));
}

TEST_F(GvbRot, AbaijReplacesTwoDiagonalElements) {
  fill();
  const int irec = jkrec.jkrec(1) + 3;
  const Mat want = sandwich(v_, jk_[3], n_);
  for (auto [i, j] : {std::pair{2, 4}, std::pair{5, 1}, std::pair{3, 3}}) {
    Mat a(std::size_t(n_) * n_, 0.0), c(std::size_t(n_) * kNocc);
    ABAIJ(irec, a.data(), c.data(), i, j);
    for (int q = 1; q <= n_; ++q)
      for (int p = 1; p <= n_; ++p) {
        if (p == q && (p == i || p == j))
          EXPECT_NEAR(el(a, n_, p, p), el(want, n_, p, p), 1e-13) << p;
        else
          EXPECT_EQ(el(a, n_, p, q), el(jk_[3], n_, p, q)) << p << "," << q;
      }
  }
}

// ---------------------------------------------------------------------------
// GETFACK

TEST_F(GvbRot, GetfackBuildsEveryOperator) {
  fill();
  // Hamiltonian k on shell 5 - k, so that Hamiltonian and shell numbers differ.
  for (int k = 1; k <= kNham; ++k) hamshell.ihamshl(k) = 5 - k;
  auto& aj = hamcoef.aj;
  auto& bk = hamcoef.bk;
  auto& hs = hamshell.ihamshl;
  auto build = [&](double x, const std::vector<double>& coef) {
    Mat f(h_.size());
    for (std::size_t q = 0; q < f.size(); ++q) {
      f[q] = x * h_[q];
      for (std::size_t m = 0; m < coef.size(); ++m) f[q] += coef[m] * jk_.at(int(m) + 1)[q];
    }
    return f;
  };
  auto of_ham = [&](int h) {
    const int s = hs(h);
    std::vector<double> c;
    for (int k = 1; k <= kNham; ++k) {
      c.push_back(aj(s, hs(k)));
      c.push_back(bk(s, hs(k)));
    }
    return build(hamcoef.eff(s), c);
  };
  std::vector<double> avg;
  for (int k = 1; k <= kNham; ++k) {
    avg.push_back(2 * hamcoef.eff(hs(k)));
    avg.push_back(-hamcoef.eff(hs(k)));
  }
  const std::vector<std::pair<int, Mat>> cases = {
      {1, of_ham(1)},
      {3, of_ham(3)},
      {0, build(1.0, avg)},
      {-1, build(1.0, {1.0, -1.0, 1.0, -1.0})},
      {-3, build(1.0, {1.0, 0.0, 1.0, -1.0})},
      {-2, build(1.0, {1.0, -1.0, 1.0, 0.0})},
      {-4, build(1.0, {1.0, -1.0, 1.0, 0.0})},  // below -3: the last call's terms stay
  };
  for (const auto& [iflag, want] : cases) {
    Mat f(h_.size(), 9.0), w(h_.size());
    GETFACK(iflag, f.data(), w.data());
    EXPECT_LT(max_diff(f, want), 1e-14) << iflag;
  }
}

// ---------------------------------------------------------------------------
// CHCKROT

// A 5-orbital block: shells (1, 1, 2, 3, virtual), orbital 4 of symmetry 2.
class Chckrot : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    orbcnt = orbcnt_blk{};
    hamshell = hamshell_blk{};
    orbsym = orbsym_blk{};
    scfiter = scfiter_blk{};
    for (int k : {68, 143, 222, 243}) kwopts.ip(k) = 1;
    orbcnt.ncore = 2;
    orbcnt.nocc = 4;
    const int shl[] = {1, 1, 2, 3, 0};
    const int sym[] = {1, 1, 1, 2, 1};
    for (int i = 1; i <= 5; ++i) {
      hamshell.iorbshl(i) = shl[i - 1];
      orbsym.imosym(i) = sym[i - 1];
    }
  }
  // rot(i,j) = a, rot(j,i) = b.
  static void set(Mat& rot, int ld, int i, int j, double a, double b) {
    el(rot, ld, i, j) = a;
    el(rot, ld, j, i) = b;
  }
};

TEST_F(Chckrot, CleanupOrderStatisticsAndOffsetToOneHundredth) {
  const int n = 5;
  Mat rot(25, 0.0);
  set(rot, n, 2, 1, 0.3, 0.2);       // same shell
  set(rot, n, 3, 1, 0.05, 0.5);      // rotates
  set(rot, n, 3, 2, 1e-15, 0.4);     // negligible gradient
  set(rot, n, 4, 1, -0.9, 0.3);      // off symmetry: the largest
  set(rot, n, 4, 2, 0.2, -1e-15);    // off symmetry, negligible denominator
  set(rot, n, 4, 3, 0.1, 0.001);     // off symmetry: no 0.005 floor without gradient
  set(rot, n, 5, 1, 0.02, -0.001);   // small negative denominator
  set(rot, n, 5, 2, 0.01, 0.002);    // small denominator
  set(rot, n, 5, 3, -0.04, 0.8);
  set(rot, n, 5, 4, -0.3, 0.6);      // off symmetry
  kwopts.ip(143) = 2;
  kwopts.ip(243) = 2;
  int nneg = -1;
  double dmin = 0.0;
  CHCKROT(n, n, 3, nneg, dmin, rot.data());

  const double floor = double(0.005f);
  const double off = double(0.01f) - floor;
  EXPECT_EQ(nneg, 0);
  EXPECT_EQ(dmin, floor);
  struct Pair { int i, j; double a, b; };
  const Pair want[] = {
      {2, 1, 0.0, kTiny + off},   {3, 1, 0.05, 0.5 + off},   {3, 2, 0.0, 0.4 + off},
      {4, 1, 0.0, 0.3 + off},     {4, 2, 0.0, kTiny + off},  {4, 3, 0.0, 0.001 + off},
      {5, 1, 0.02, floor + off},  {5, 2, 0.01, floor + off}, {5, 3, -0.04, 0.8 + off},
      {5, 4, 0.0, 0.6 + off},
  };
  for (const Pair& p : want) {
    EXPECT_EQ(el(rot, n, p.i, p.j), p.a) << p.i << "," << p.j;
    EXPECT_EQ(el(rot, n, p.j, p.i), p.b) << p.i << "," << p.j;
  }
  // Largest ratio after the offset: 0.02 / 0.01.
  EXPECT_DOUBLE_EQ(scfiter.errmax, 0.02 / (floor + off));
  EXPECT_EQ(dir_.lines(),
            (Lines{ld_line(fio::Items(" Largest off symmetry Aij", 0.9)),
                   " Occ-Occ : #  denominator <0     3    0",
                   " Occ-Occ : Min denominator       3    0.500000",
                   " Occ-Occ : Max rotation          3    0.100000",
                   " Occ-Virt: #  denominator <0     3    0",
                   " Occ-Virt: Min denominator       3    0.005000",
                   " Occ-Virt: Max rotation          3    4.000000",
                   " offset denominator     0    0    0.005000",
                   " A rotmax     3    2.000000"}));
}

TEST_F(Chckrot, SameShellPairsEndWithTheTinyDenominator) {
  const int n = 2;
  orbcnt.nocc = 2;
  for (double b : {0.7, -0.3, 0.0}) {
    Mat rot(4, 0.0);
    set(rot, n, 2, 1, 0.4, b);
    int nneg = 0;
    double dmin = 0.0;
    CHCKROT(n, n, 1, nneg, dmin, rot.data());
    EXPECT_EQ(el(rot, n, 2, 1), 0.0);
    EXPECT_EQ(el(rot, n, 1, 2), kTiny);  // no pair rotates: dmin 1000, no offset
    EXPECT_EQ(dmin, 1000.0);
    EXPECT_EQ(scfiter.errmax, 0.0);
  }
  EXPECT_EQ(dir_.text(), "");
}

struct OffsetCase {
  double b31, b53;  // the two denominators that rotate (occ-occ and occ-virt)
  int nneg;
  double dmin, target;  // target 0 when no offset applies
};

TEST_F(Chckrot, OffsetTargetsAndErrmax) {
  const OffsetCase cases[] = {
      {0.007, 0.5, 0, 0.007, double(0.01f)},    // positive, below 0.01
      {-0.2, 0.5, 1, -0.2, double(0.03f)},      // negative: to 0.03
      {0.5, -0.05, 1, -0.05, double(0.03f)},    // negative in the virtual block
      {0.02, 0.5, 0, 0.02, 0.0},                // large enough: no offset
  };
  const int n = 5;
  for (const OffsetCase& c : cases) {
    Mat rot(25, 0.0);
    for (int i = 2; i <= n; ++i)
      for (int j = 1; j < i; ++j) set(rot, n, i, j, 0.0, 1.0);
    set(rot, n, 3, 1, 0.1, c.b31);
    set(rot, n, 5, 3, 0.3, c.b53);
    int nneg = -1;
    double dmin = 0.0;
    CHCKROT(n, n, 0, nneg, dmin, rot.data());
    EXPECT_EQ(nneg, c.nneg) << c.b31;
    EXPECT_EQ(dmin, c.dmin) << c.b31;
    const double off = c.target == 0.0 ? 0.0 : c.target - c.dmin;
    EXPECT_DOUBLE_EQ(el(rot, n, 1, 3), c.b31 + off) << c.b31;
    EXPECT_DOUBLE_EQ(el(rot, n, 3, 5), c.b53 + off) << c.b31;
    EXPECT_DOUBLE_EQ(scfiter.errmax, std::max(0.1 / (c.b31 + off), 0.3 / (c.b53 + off))) << c.b31;
  }
  EXPECT_EQ(dir_.text(), "");  // iter 0: no statistics whatever ip(143)
}

TEST_F(Chckrot, ErrmaxWithoutVirtualsCountsTheOccupiedBlockOnly) {
  const int n = 4;
  Mat rot(16, 0.0);
  set(rot, n, 3, 1, 0.2, 0.5);
  set(rot, n, 4, 3, 0.1, 0.05);  // off symmetry: does not count
  int nneg = 0;
  double dmin = 0.0;
  CHCKROT(n, n, 1, nneg, dmin, rot.data());
  EXPECT_EQ(dmin, 0.5);
  EXPECT_DOUBLE_EQ(scfiter.errmax, 0.4);
}

TEST_F(Chckrot, PrintsTheOpenRowsAndColumnsAtLevelThree) {
  const int n = 4;
  Mat rot(16, 0.0);
  set(rot, n, 3, 1, 0.25, 0.5);
  set(rot, n, 3, 2, -0.125, 0.75);
  set(rot, n, 4, 1, 1.5, 2.5);
  kwopts.ip(68) = 3;
  int nneg = 0;
  double dmin = 0.0;
  CHCKROT(n, n, 0, nneg, dmin, rot.data());
  const Lines out = dir_.lines();
  const Lines want = {ld_line(fio::Items(" CHKROT Aij for core with open #", 3)),
                      "    0.250000   -0.125000",
                      ld_line(fio::Items(" CHKROT Bijij for core with open #", 3)),
                      "    0.500000    0.750000",
                      ld_line(fio::Items(" CHKROT Aij for core with open #", 4)),
                      "    1.500000    0.000000    0.000000",
                      ld_line(fio::Items(" CHKROT Bijij for core with open #", 4)),
                      "    2.500000    0.000000    0.000000"};
  EXPECT_EQ(out, want);
}

// ---------------------------------------------------------------------------
// SCLFCK

TEST_F(Chckrot, SclfckAtTheCapMakesOnePass) {
  Mat rot{0.0, 0.4, 1.0, 0.0};  // A = 0.4, B = 1.0
  double xmax = 0.0;
  SCLFCK(2, 2, rot.data(), 0.4, xmax);
  EXPECT_EQ(el(rot, 2, 1, 2), 1.0 + double(0.01f));
  EXPECT_DOUBLE_EQ(xmax, 0.4 / (1.0 + double(0.01f)));

  // Below the cap: nothing changes.
  Mat low{0.0, 0.3, 1.0, 0.0};
  SCLFCK(2, 2, low.data(), 0.4, xmax);
  EXPECT_EQ(low, (Mat{0.0, 0.3, 1.0, 0.0}));
  EXPECT_DOUBLE_EQ(xmax, 0.3);
}

TEST_F(Chckrot, SclfckShiftsByFourHundredthsAboveOneThenByHundredths) {
  // A = 1.1, B = 1: three passes of 0.04 (ratio 1.058, 1.019, 0.982), then
  // 0.01 until 1.1 / B <= 0.9, B >= 1.2222: eleven more.
  Mat rot{0.0, 1.1, 1.0, 0.0};
  double xmax = 0.0;
  kwopts.ip(143) = 3;
  SCLFCK(2, 2, rot.data(), 0.9, xmax);
  EXPECT_NEAR(el(rot, 2, 1, 2), 1.0 + 3 * 0.04 + 11 * 0.01, 1e-6);
  EXPECT_LE(xmax, 0.9);
  EXPECT_EQ(dir_.lines().size(), 14u);
  EXPECT_EQ(dir_.lines().back(), " B rotmax     0.894309");
}

TEST_F(Chckrot, SclfckStopsAfterOneHundredAndOnePasses) {
  Mat rot{0.0, 1000.0, 1.0, 0.0};
  double xmax = 0.0;
  kwopts.ip(143) = 3;
  SCLFCK(2, 2, rot.data(), 0.4, xmax);
  double b = 1.0;
  for (int p = 0; p < 101; ++p) b += double(0.04f);
  EXPECT_EQ(el(rot, 2, 1, 2), b);
  EXPECT_DOUBLE_EQ(xmax, 1000.0 / b);
  EXPECT_EQ(dir_.lines().size(), 101u);
}

// ---------------------------------------------------------------------------
// ROTDNM

struct RotdnmCase {
  int nodiis;
  double opt135;
  double rotmax;  // the cap that applies
};

TEST_F(Chckrot, RotdnmHalvesAndCapsAndReturnsAntisymmetricAngles) {
  // Shells 1, 2, 3 (no virtuals); the pair (2,1) keeps a ratio far above the
  // cap after SCLFCK's 101 passes, so both scalings apply.
  const RotdnmCase cases[] = {{1, 0.0, double(0.4f)}, {1, 0.2, 0.2}, {0, 0.0, double(0.4f)},
                              {1, 5.0e-7, double(0.4f)}};
  for (const RotdnmCase& c : cases) {
    orbcnt.ncore = 1;
    orbcnt.nocc = 3;
    for (int i = 1; i <= 3; ++i) {
      hamshell.iorbshl(i) = i;
      orbsym.imosym(i) = 1;
    }
    scfiter.nodiis = c.nodiis;
    kwopts.opt(135) = c.opt135;
    const int n = 3;
    Mat rot(9, 0.0);
    set(rot, n, 2, 1, 100.0, 1.0);
    set(rot, n, 3, 1, 2.0, 1.0);
    set(rot, n, 3, 2, 0.0, 1.0);
    double amax = 0.0;
    ROTDNM(1, n, n, amax, rot.data());

    double b = 1.0;
    for (int p = 0; p < 101; ++p) b += double(0.04f);
    const double half = c.nodiis > 0 ? 0.5 : 1.0;
    EXPECT_DOUBLE_EQ(amax, half * 100.0 / b) << c.nodiis << " " << c.opt135;
    // The largest angle ends at the cap, the others in proportion.
    EXPECT_NEAR(el(rot, n, 2, 1), c.rotmax, 1e-15) << c.opt135;
    EXPECT_NEAR(el(rot, n, 3, 1), c.rotmax * 2.0 / 100.0, 1e-15) << c.opt135;
    EXPECT_EQ(el(rot, n, 3, 2), 0.0);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(el(rot, n, i, i), 0.0);
      for (int j = 1; j < i; ++j) EXPECT_EQ(el(rot, n, j, i), -el(rot, n, i, j)) << i << "," << j;
    }
  }
}

TEST_F(Chckrot, RotdnmSmallAnglesPassUnscaledAndBlockedPairsStayZero) {
  // Orbitals 1, 2 of shell 1; 3 of shell 2; 4 of shell 3 and symmetry 2.
  orbcnt.nocc = 4;
  const int n = 4;
  Mat rot(16, 0.0);
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) set(rot, n, i, j, 0.05, 1.0);
  scfiter.nodiis = 0;
  kwopts.opt(135) = 0.0;
  kwopts.ip(143) = 2;
  double amax = 0.0;
  ROTDNM(2, n, n, amax, rot.data());
  EXPECT_DOUBLE_EQ(amax, 0.05);
  EXPECT_EQ(el(rot, n, 2, 1), 0.0);   // same shell
  EXPECT_DOUBLE_EQ(el(rot, n, 3, 1), 0.05);
  EXPECT_DOUBLE_EQ(el(rot, n, 3, 2), 0.05);
  EXPECT_EQ(el(rot, n, 4, 1), 0.0);   // off symmetry
  EXPECT_DOUBLE_EQ(el(rot, n, 1, 3), -0.05);
  const Lines out = dir_.lines();
  EXPECT_TRUE(has_line(out, " Maximum rotation angle     3    1    0.050000")) << join(out);
  EXPECT_FALSE(has_line(out, ld_line(fio::Items(" Scale rotation by half"))));
}

TEST_F(Chckrot, RotdnmPrintsBothScalings) {
  orbcnt.ncore = 1;
  orbcnt.nocc = 2;
  for (int i = 1; i <= 2; ++i) {
    hamshell.iorbshl(i) = i;
    orbsym.imosym(i) = 1;
  }
  scfiter.nodiis = 1;
  kwopts.opt(135) = 0.0;
  kwopts.ip(143) = 2;
  // A = 3, B = 0.5: 63 passes of 0.04 bring the ratio to 0.993, the other 38
  // of 0.01 to 3 / 3.40 = 0.882; halved 0.441, still above the cap.
  Mat rot{0.0, 3.0, 0.5, 0.0};
  double amax = 0.0;
  ROTDNM(1, 2, 2, amax, rot.data());
  EXPECT_NEAR(amax, 0.5 * 3.0 / (0.5 + 63 * 0.04 + 38 * 0.01), 1e-6);
  const double cap = double(0.4f);
  EXPECT_NEAR(el(rot, 2, 2, 1), cap, 1e-15);
  EXPECT_NEAR(el(rot, 2, 1, 2), -cap, 1e-15);
  const Lines out = dir_.lines();
  EXPECT_TRUE(has_line(out, ld_line(fio::Items(" Scale rotation by half")))) << join(out);
  EXPECT_TRUE(has_line(out, ld_line(fio::Items(" Scale rotation by ", cap / amax)))) << join(out);
}

}  // namespace
