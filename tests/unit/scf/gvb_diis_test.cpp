// The GVB DIIS step and its tools: Gram-Schmidt orthonormalization (the
// span, the second pass, the fatal dependent column, the largest-overlap
// line), the pseudo-Fock and error matrices (keys, couplings, weights,
// symmetry), the error record through PULAY, the pseudo-canonical orbitals,
// the overlap of two stored orbital sets, the label printout, and the step
// itself on a one-orbital closed shell, checked against the spectrum of the
// pseudo-Fock matrix formed by hand from the average Fock operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

std::size_t ix(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }

Mat mul(const Mat& a, const Mat& b, int n, bool ta = false) {
  Mat c(std::size_t(n) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i) c[ix(i, j, n)] += (ta ? a[ix(k, i, n)] : a[ix(i, k, n)]) * b[ix(k, j, n)];
  return c;
}

Mat symmetric(int n, unsigned seed, double scale) {
  Mat a = random_mat(n, n, seed);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) {
      a[ix(i, j, n)] *= scale;
      a[ix(j, i, n)] = a[ix(i, j, n)];
    }
  return a;
}

void eigen(Mat a, int n, Mat& vec, std::vector<double>& val) {
  val.assign(std::size_t(n), 0.0);
  std::vector<double> work(std::size_t(10) * n);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, val.data(), work.data(), int(work.size()), info);
  ASSERT_EQ(info, 0);
  vec = a;
}

std::vector<double> eigenvalues(const Mat& a, int n) {
  Mat v;
  std::vector<double> e;
  eigen(a, n, v, e);
  return e;
}

std::string list_line(const fio::Items& items) { return fio::list_directed(items).at(0); }

// ---------------------------------------------------------------------------
// ORTHZ

class Orthz : public JobTest<> {};
using OrthzDeath = Orthz;

// The " Largest Off-Diagonal in Orthd " line: k, j and the overlap.
struct Largest {
  int k = -1, j = -1;
  double s = 0.0;
};
Largest largest_line(const Lines& out) {
  Largest r;
  for (const std::string& l : out)
    if (l.rfind("  Largest Off-Diagonal in Orthd ", 0) == 0) {
      std::istringstream in(l.substr(32));
      in >> r.k >> r.j >> r.s;
    }
  return r;
}

TEST_F(Orthz, GeneralSetBecomesOrthonormalWithTheSameSpan) {
  const int n = 5;
  Mat a = random_mat(n, n, 11);
  for (int i = 1; i <= n; ++i) a[ix(i, i, n)] += 2.0;  // well conditioned
  const Mat a0 = a;
  ORTHZ(a.data(), n, n);
  const Mat qtq = mul(a, a, n, true);
  const Mat r = mul(a, a0, n, true);  // Q^T A: R of A = Q R
  double rmax = 0.0;
  int kmax = 0, jmax = 0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(qtq[ix(i, j, n)], i == j ? 1.0 : 0.0, 1e-14);
      if (i > j) {
        EXPECT_NEAR(r[ix(i, j, n)], 0.0, 1e-13) << i << "," << j;  // column j in the span of a0(:,1..j)
      }
      if (i == j) {
        EXPECT_GT(r[ix(i, j, n)], 0.0);
      }
      if (i < j && std::fabs(r[ix(i, j, n)]) > std::fabs(rmax)) {
        rmax = r[ix(i, j, n)];
        kmax = i;
        jmax = j;
      }
    }
  // The overlaps projected out are the elements of R above its diagonal.
  const Largest l = largest_line(dir_.lines());
  EXPECT_EQ(l.k, kmax);
  EXPECT_EQ(l.j, jmax);
  EXPECT_NEAR(l.s, rmax, 1e-12);
}

TEST_F(Orthz, OrthonormalSetUnchangedAndPairKeptFromThePreviousCall) {
  // A 2 x 2 set records its one overlap (1, 2) and that pair stays.
  Mat b = {1.0, 0.0, 0.5, 1.0};
  ORTHZ(b.data(), 2, 2);
  EXPECT_NEAR(b[2], 0.0, 1e-16);
  EXPECT_NEAR(b[3], 1.0, 1e-16);
  const Mat q = {0.6, 0.8, 0.0, -0.8, 0.6, 0.0, 0.0, 0.0, 1.0};
  Mat a = q;
  ORTHZ(a.data(), 3, 3);
  for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(a[k], q[k], 2e-16) << k;
  // One column: nothing to project, the line shows 0.0.
  Mat one = {-2.0};
  ORTHZ(one.data(), 1, 1);
  EXPECT_EQ(one[0], -1.0);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], list_line(fio::Items(" Largest Off-Diagonal in Orthd ", 1, 2, 0.5)));
  EXPECT_EQ(out[1], list_line(fio::Items(" Largest Off-Diagonal in Orthd ", 1, 2, 0.0)));
  EXPECT_EQ(out[2], out[1]);
}

TEST_F(Orthz, NearlyDependentColumnTakesTheSecondPass) {
  // Column 2 keeps 1e-3 of its length after the projection (factor 1000).
  const int n = 3;
  Mat a = {1.0, 0.0, 0.0, 1.0, 1.0e-3, 2.0e-4, 0.3, 0.2, 1.0};
  ORTHZ(a.data(), n, n);
  const Mat qtq = mul(a, a, n, true);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(qtq[ix(i, j, n)], i == j ? 1.0 : 0.0, 1e-12);
  const double nrm = std::hypot(1.0e-3, 2.0e-4);
  EXPECT_NEAR(a[ix(2, 2, n)], 1.0e-3 / nrm, 1e-9);
  EXPECT_NEAR(a[ix(3, 2, n)], 2.0e-4 / nrm, 1e-9);
  EXPECT_EQ(a[ix(1, 2, n)], 0.0);
}

TEST_F(OrthzDeath, DependentColumnEndsTheRun) {
  struct Case {
    int col;
    Mat a;
  } cases[] = {
      {3, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 2.0, -3.0, 0.0}},  // column 3 = 2 e1 - 3 e2
      {1, {0.0, 0.0, 0.0, 1.0}},                           // a zero first column
  };
  for (Case& c : cases) {
    const int n = c.col == 3 ? 3 : 2;
    const Lines msg = dir_.fatal_message([&] { ORTHZ(c.a.data(), n, n); });
    EXPECT_EQ(msg, (Lines{"", "", "      orthd: vector no.  " + std::to_string(c.col) + " can't be renormalized"}));
  }
}

// ---------------------------------------------------------------------------
// FCKERR

class Fckerr : public JobTest<> {
 protected:
  static constexpr int n = 5;
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    basdim.nfb = n;
    paircnt = paircnt_blk{};
    hamopt = hamopt_blk{};
    hamshell = hamshell_blk{};
    orbeng = orbeng_blk{};
    gvbdiis = gvbdiis_blk{};
    const int shl[n] = {1, 1, 2, 0, 0};
    const double occ[n] = {1.0, 1.0, 0.5, 0.0, 0.0};
    const double pe[n] = {-1.0, -0.8, -0.3, 0.2, 0.2};
    for (int i = 1; i <= n; ++i) {
      hamshell.iorbshl(i) = shl[i - 1];
      orbeng.occ(i) = occ[i - 1];
      gvbdiis.peig(i) = pe[i - 1];
    }
    // Gradients below the diagonal, denominators above, |A/B| <= 0.3; one
    // negative denominator (pair 5, 2).
    a0_.assign(std::size_t(n) * n, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const double b = 0.5 + 0.25 * i + 0.1 * j;
        a0_[ix(j, i, n)] = (i == 5 && j == 2) ? -b : b;
        a0_[ix(i, j, n)] = 0.3 * b * std::sin(1.0 + i + 2.0 * j);
      }
    for (int i = 1; i <= n; ++i) a0_[ix(i, i, n)] = 7.0;
  }
  // FCKERR on a copy of a0_: the pseudo-Fock matrix and the error matrix.
  void run(Mat& f, Mat& e) {
    f = a0_;
    e.assign(f.size(), -9.0);
    FCKERR(f.data(), e.data());
  }
  double A(int i, int j) const { return a0_[ix(i, j, n)]; }
  double B(int i, int j) const { return a0_[ix(j, i, n)]; }
  Mat a0_;
};

TEST_F(Fckerr, DiagonalKeys) {
  const std::vector<double> shells = {0.0, 0.2, 1.7, 3.2, 3.2};  // shell counter + peig
  const std::vector<double> numbers = {1, 2, 3, 4, 5};
  const std::vector<double> peig = {-1.0, -0.8, -0.3, 0.2, 0.2};
  struct Case {
    int npair, ihamtyp, iopt38;
    std::vector<double> keys;
  } cases[] = {
      {0, 0, 0, shells}, {2, 0, 0, numbers}, {0, 1, 0, numbers}, {0, 0, 1, numbers}, {0, 0, 2, peig},
      {2, 0, 2, peig},   {2, 0, 3, shells},  {0, 1, 3, shells},  {0, 0, 7, shells},  {2, 0, -1, numbers},
  };
  for (const Case& c : cases) {
    paircnt.npair = c.npair;
    hamopt.ihamtyp = c.ihamtyp;
    kwopts.iopt(38) = c.iopt38;
    Mat f, e;
    run(f, e);
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(f[ix(i, i, n)], c.keys[std::size_t(i - 1)], 1e-15) << c.npair << c.ihamtyp << c.iopt38 << " " << i;
      EXPECT_EQ(e[ix(i, i, n)], 0.0);
    }
  }
}

TEST_F(Fckerr, ShellCounterCountsChangesInOrbitalOrder) {
  // Shells 1, 2, 1: the counter still grows at every change.
  hamshell.iorbshl(2) = 2;
  hamshell.iorbshl(3) = 1;
  Mat f, e;
  run(f, e);
  EXPECT_NEAR(f[ix(2, 2, n)], 2.0 - 0.8, 1e-15);
  EXPECT_NEAR(f[ix(3, 3, n)], 3.0 - 0.3, 1e-15);
  EXPECT_NEAR(f[ix(4, 4, n)], 4.0 + 0.2, 1e-15);
}

TEST_F(Fckerr, PseudoFockCouplings) {
  for (int i39 : {-1, 0, 1, 2, 5}) {
    kwopts.iopt(39) = i39;
    Mat f, e;
    run(f, e);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const double dk = f[ix(i, i, n)] - f[ix(j, j, n)];
        const double want = i39 <= 1 ? dk * (-A(i, j) / B(i, j)) : -A(i, j);
        EXPECT_NEAR(f[ix(i, j, n)], want, 1e-14) << i39 << " " << i << "," << j;
        EXPECT_EQ(f[ix(j, i, n)], f[ix(i, j, n)]);
      }
    // Orbitals 4 and 5 share their key: no coupling through the ratio.
    if (i39 <= 1) {
      EXPECT_EQ(f[ix(5, 4, n)], 0.0);
    } else {
      EXPECT_NE(f[ix(5, 4, n)], 0.0);
    }
  }
  // By hand: pair (3, 1), keys 1.7 and 0.0.
  kwopts.iopt(39) = 0;
  Mat f, e;
  run(f, e);
  EXPECT_NEAR(f[ix(3, 1, n)], 1.7 * (-A(3, 1) / B(3, 1)), 1e-14);
}

// A ratio above the cap: the denominators of the pseudo-Fock matrix are
// raised until every |A/B| is within it; the error keeps the raw ratios.
TEST_F(Fckerr, CapRaisesOnlyThePseudoFockDenominators) {
  a0_[ix(4, 1, n)] = 0.5 * B(4, 1);
  for (double opt135 : {0.0, 0.45}) {
    kwopts.opt(135) = opt135;
    const double cap = opt135 > 0.0 ? opt135 : sp(0.4);
    Mat f, e;
    run(f, e);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const double dk = f[ix(i, i, n)] - f[ix(j, j, n)];
        if (dk != 0.0) {
          EXPECT_LE(std::fabs(f[ix(i, j, n)] / dk), cap + 1e-15) << i << "," << j;
        }
        EXPECT_NEAR(e[ix(i, j, n)], sp(0.6) * (2.0 - std::pow(1.0 - std::fabs(orbeng.occ(i) - orbeng.occ(j)), 10)) *
                                        A(i, j) / B(i, j),
                    1e-14);
      }
    EXPECT_NEAR(e[ix(4, 1, n)], sp(0.6) * 2.0 * 0.5, 1e-14);
    EXPECT_NE(f[ix(4, 1, n)], (f[ix(4, 4, n)] - f[ix(1, 1, n)]) * -0.5);
  }
}

TEST_F(Fckerr, ErrorElementsWeightsAndSymmetry) {
  struct Case {
    int i139, i137;
    double opt139, w;
  } cases[] = {
      {0, 0, 0.0, sp(0.6)}, {1, 0, 0.0, sp(0.6)},  {2, 0, 0.0, sp(0.6)},  {0, 1, 0.25, 0.25},
      {1, 2, 1.0e-9, sp(0.6)}, {7, 3, 2.0, 2.0}, {0, 0, sp(1.0e-8), sp(0.6)},
  };
  for (const Case& c : cases) {
    kwopts.iopt(139) = c.i139;
    kwopts.iopt(137) = c.i137;
    kwopts.opt(139) = c.opt139;
    Mat f, e;
    run(f, e);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < i; ++j) {
        const double p = A(i, j), q = B(i, j);
        const double r = c.i139 == 0 ? p / q : c.i139 == 1 ? p / std::sqrt(std::fabs(q)) : p;
        const double d = std::fabs(orbeng.occ(i) - orbeng.occ(j));
        const double v = c.w * (2.0 - std::pow(1.0 - d, 10)) * r;
        EXPECT_NEAR(e[ix(i, j, n)], v, 1e-14) << c.i139 << c.i137 << " " << i << "," << j;
        EXPECT_EQ(e[ix(j, i, n)], c.i137 != 0 ? -e[ix(i, j, n)] : e[ix(i, j, n)]);
      }
  }
  // The weights by hand: equal occupations 1, half 2 - 2^-10, full 2.
  kwopts.iopt(139) = 2;
  kwopts.iopt(137) = 0;
  kwopts.opt(139) = 1.0;
  Mat f, e;
  run(f, e);
  EXPECT_NEAR(e[ix(2, 1, n)], A(2, 1), 1e-15);
  EXPECT_NEAR(e[ix(3, 1, n)], (2.0 - 1.0 / 1024.0) * A(3, 1), 1e-15);
  EXPECT_NEAR(e[ix(4, 1, n)], 2.0 * A(4, 1), 1e-15);
  EXPECT_NEAR(e[ix(5, 4, n)], A(5, 4), 1e-15);
}

TEST_F(Fckerr, PrintsAtTheGvbLevels) {
  Mat f, e;
  run(f, e);
  EXPECT_TRUE(dir_.lines().empty());
  kwopts.ip(143) = 2;
  run(f, e);
  double xmax = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j < i; ++j) xmax = std::max(xmax, std::fabs(A(i, j) / B(i, j)));
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], fio::format("(a,f12.6)", fio::Items(" Occ-All: Maximum rotation      ", xmax)).at(0));
  kwopts.ip(143) = 3;
  run(f, e);
  const Lines all = dir_.lines();
  const Lines want = {"  Occorb ",
                      "    1.000000    1.000000    0.500000    0.000000    0.000000",
                      "  Eval in fckerr ",
                      "   -1.000000   -0.800000   -0.300000    0.200000    0.200000",
                      "  Diag for fckerr ",
                      "    0.000000    0.200000    1.700000    3.200000    3.200000"};
  ASSERT_GE(all.size(), 8u);
  EXPECT_EQ(Lines(all.begin() + 1, all.begin() + 7), want);
}

// ---------------------------------------------------------------------------
// The store tools

class GvbStore : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    set_store_options();
    orbcnt = orbcnt_blk{};
    orbsym = orbsym_blk{};
    reptab = reptab_blk{};
    hamshell = hamshell_blk{};
    scfuse = scfuse_blk{};
    gvbdiis = gvbdiis_blk{};
    scfiter = scfiter_blk{};
    diishist = diishist_blk{};
    orbeng = orbeng_blk{};
    enrgs = enrgs_blk{};
  }
  void open(const std::vector<int>& naf, int mxstrip) {
    open_store(naf, mxstrip);
    n_ = basdim.nfb;
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }
  void put(int k, const Mat& a) {
    int nr = n_, nc = n_;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  Mat get(int k) {
    Mat a(std::size_t(n_) * n_);
    RDSTRIP(n_, n_, k, 0, a.data());
    return a;
  }
  Mat work() { return Mat(std::size_t(n_) * n_); }
  int n_ = 0;
  int arrays_ = 0;
};

TEST_F(GvbStore, OverlapOfTwoOrbitalSets) {
  open({3, 2, 2}, 3);
  const Mat s = symmetric(n_, 5, 1.0), a = random_mat(n_, n_, 6), b = random_mat(n_, n_, 7);
  put(2, s);
  put(40, a);
  put(41, b);
  Mat w = work(), w1 = work(), w2 = work();
  GETSABMO(40, 41, 42, w.data(), w1.data(), w2.data());
  const Mat want = mul(a, mul(s, b, n_), n_, true);
  EXPECT_LT(max_diff(get(42), want), 1e-13);
  // The same set twice.
  GETSABMO(41, 41, 43, w.data(), w1.data(), w2.data());
  EXPECT_LT(max_diff(get(43), mul(b, mul(s, b, n_), n_, true)), 1e-13);
}

TEST_F(GvbStore, LabelPrintout) {
  open({6, 6, 6}, 6);
  for (int i = 1; i <= n_; ++i) {
    orbsym.imosym(i) = i == 18 ? -1234 : 1 + i % 3;
    orbsym.isosym(i) = i % 2 == 0 ? -1 : 2;
  }
  const Mat a = random_mat(n_, n_, 9);
  put(25, a);
  Mat w = work();
  MO2COORD(25, w.data());
  EXPECT_EQ(get(25), a);
  const Lines want = {
      "  imosy ",
      "    2    3    1    2    3    1    2    3    1    2    3    1    2    3    1    2",
      "    3-1234",
      "  isosy ",
      "    2   -1    2   -1    2   -1    2   -1    2   -1    2   -1    2   -1    2   -1",
      "    2   -1",
  };
  EXPECT_EQ(dir_.lines(), want);
}

// The error record that PULAY keeps: the lower triangle of e, mirrored
// with the opposite sign; the Fock record is matrix 8.
TEST_F(GvbStore, ErrorMatrixGoesThroughPulay) {
  open({2, 2}, 2);
  kw93.maxdiis = 4;
  DIINIT(0.0);
  Mat f8 = symmetric(n_, 3, 1.0);
  put(8, f8);
  Mat e = random_mat(n_, n_, 4), f = work();
  Mat want = e;
  double emax = 0.0;
  for (int j = 1; j <= n_; ++j) {
    want[ix(j, j, n_)] = 0.0;
    for (int i = j + 1; i <= n_; ++i) {
      want[ix(j, i, n_)] = -want[ix(i, j, n_)];
      emax = std::max(emax, std::fabs(want[ix(i, j, n_)]));
    }
  }
  GVBERRV(3, f.data(), e.data());
  EXPECT_EQ(diishist.ndiis, 1);
  EXPECT_EQ(diishist.iterno(1), 3);
  EXPECT_EQ(scfiter.errmax, emax);
  Mat er = work(), fr = work();
  RDNXNL(3002 + 4 + 1, er.data(), -1);
  RDNXNL(3002 + 1, fr.data(), 1);
  EXPECT_EQ(er, want);
  EXPECT_LT(max_diff(fr, f8), 1e-15);
  double ss = 0.0;
  for (double x : want) ss += x * x;
  EXPECT_NEAR(diishist.bmat(1, 1), 4.0 * ss, 1e-12);
}

// Pseudo-canonical orbitals: eigenvectors of the operator within blocks of
// one shell and symmetry type (occupied) or one symmetry type (virtual).
TEST_F(GvbStore, PseudoCanonicalOrbitals) {
  open({3, 2, 2}, 3);
  orbcnt.nocc = 4;
  reptab.nsytyp = 2;
  hamshell.nshl = 2;
  const int shl[7] = {1, 1, 2, 2, 0, 0, 0};
  const int ms[7] = {1, 1, 2, 1, 1, -1, 1};
  for (int i = 1; i <= n_; ++i) {
    hamshell.iorbshl(i) = shl[i - 1];
    orbsym.imosym(i) = ms[i - 1];
  }
  Mat c = random_mat(n_, n_, 21);
  for (int i = 1; i <= n_; ++i) c[ix(i, i, n_)] += 2.0;
  ORTHZ(c.data(), n_, n_);  // orthonormal columns: U = C^T C'
  put(6, c);
  const Mat f = symmetric(n_, 22, 1.0);
  const Mat fmo = mul(c, mul(f, c, n_), n_, true);
  Mat fw = f, w1 = work(), w2 = work();
  kwopts.ip(149) = 3;
  PCAN(2, fw.data(), w1.data(), w2.data());

  const std::vector<int> lab = {1, 1, 4, 3, 5, -1, 5};
  for (int i = 1; i <= n_; ++i) EXPECT_EQ(scfuse.iuseo(i), lab[std::size_t(i - 1)]) << i;
  const Mat u = mul(c, get(6), n_, true);
  EXPECT_LT(max_diff(get(9), u), 1e-13);
  const Mat utu = mul(u, u, n_, true);
  const Mat d = mul(u, mul(fmo, u, n_), n_, true);
  for (int j = 1; j <= n_; ++j) {
    for (int i = 1; i <= n_; ++i) {
      EXPECT_NEAR(utu[ix(i, j, n_)], i == j ? 1.0 : 0.0, 1e-13);
      if (lab[std::size_t(i - 1)] != lab[std::size_t(j - 1)] || lab[std::size_t(i - 1)] < 0) {
        EXPECT_NEAR(u[ix(i, j, n_)], i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
      } else if (i != j) {
        EXPECT_NEAR(d[ix(i, j, n_)], 0.0, 1e-13) << i << "," << j;
      }
    }
    EXPECT_NEAR(d[ix(j, j, n_)], gvbdiis.peig(j), 1e-13);
    // First component above 1e-6 positive.
    for (int i = 1; i <= n_; ++i)
      if (std::fabs(u[ix(i, j, n_)]) > 1e-6) {
        EXPECT_GT(u[ix(i, j, n_)], 0.0) << j;
        break;
      }
  }
  // The two 2 x 2 blocks by their closed form, ascending in place.
  auto pair_eigs = [&](int p, int q) {
    const double m = 0.5 * (fmo[ix(p, p, n_)] + fmo[ix(q, q, n_)]);
    const double h = std::hypot(0.5 * (fmo[ix(p, p, n_)] - fmo[ix(q, q, n_)]), fmo[ix(p, q, n_)]);
    EXPECT_NEAR(gvbdiis.peig(p), m - h, 1e-13);
    EXPECT_NEAR(gvbdiis.peig(q), m + h, 1e-13);
  };
  pair_eigs(1, 2);
  pair_eigs(5, 7);
  for (int i : {3, 4, 6}) EXPECT_NEAR(gvbdiis.peig(i), fmo[ix(i, i, n_)], 1e-14);
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), list_line(fio::Items(" PCAN ", 2)));
}

// ---------------------------------------------------------------------------
// GVBDIIS4 on a closed shell of one orbital in four functions: S not the
// unit matrix, the orbitals near the eigenvectors of the average Fock
// operator F = h + 2J - K but rotated a little.
//
// After the pseudo-canonical rotation F' = C'^T F C' has e1 = F'11, the
// virtual block diagonal with e_a, and the couplings g_a = F'a1. The
// gradient of pair (a, 1) is -g_a, its denominator e_a - e1, so the
// pseudo-Fock matrix in the orbital basis is the arrow matrix with diagonal
// 1 + e1, 2 + e_a (the shell counter plus the energy) and couplings
// g_a (1 + e_a - e1) / (e_a - e1); matrix 8 is it in the CO basis, an
// orthogonal transform, so it has the same eigenvalues. The error has the
// elements 0.6 * 2 * (-g_a / (e_a - e1)).
class GvbDiisStep : public GvbStore {
 protected:
  void SetUp() override {
    GvbStore::SetUp();
    open({2, 2}, 2);
    molsize.nham = 1;
    orbcnt.ncore = 1;
    orbcnt.nocc = 1;
    orbcnt.norb = n_;
    orbcnt.nvirt = n_ - 1;
    orbcnt.nosav = n_;
    hamopt = hamopt_blk{};
    paircnt = paircnt_blk{};
    hamcoef = hamcoef_blk{};
    hamshell.nshl = 1;
    hamshell.ihamshl(1) = 1;
    hamshell.norbshl(1) = 1;
    hamshell.norbham(1) = 1;
    hamshell.ncrshlst = 1;
    hamshell.ncrhamst = 1;
    hamshell.iorbshl(1) = 1;
    hamshell.iorbham(1) = 1;
    hamcoef.eff(1) = 1.0;
    hamcoef.aj(1, 1) = 2.0;
    hamcoef.bk(1, 1) = -1.0;
    orbeng.occ(1) = 1.0;
    reptab.nsytyp = 1;
    orbsym.nsosym(1) = n_;
    symflag = symflag_blk{};
    symgrp = symgrp_blk{};
    smalltab = smalltab_blk{};
    cuts = cuts_blk{};
    cuts.cut(20) = sp(5e-4);
    kw90 = kw90_blk{};
    kw93 = kw93_blk{};
    kw107 = kw107_blk{};
    eisrsrun = eisrsrun_blk{};
    kw93.maxdiis = 6;
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = 1;
      orbsym.imosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    DIINIT(0.0);

    // S = I + small symmetric, X = S^-1/2.
    Mat s = symmetric(n_, 31, 0.15);
    for (int i = 1; i <= n_; ++i) s[ix(i, i, n_)] = 1.0;
    Mat v;
    std::vector<double> lam;
    eigen(s, n_, v, lam);
    Mat x(s.size(), 0.0);
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i <= n_; ++i)
        for (int k = 1; k <= n_; ++k)
          x[ix(i, j, n_)] += v[ix(i, k, n_)] * v[ix(j, k, n_)] / std::sqrt(lam[std::size_t(k - 1)]);
    put(1, x);
    put(2, s);
    Mat xt(x.size());
    for (int j = 1; j <= n_; ++j)
      for (int i = 1; i <= n_; ++i) xt[ix(i, j, n_)] = x[ix(j, i, n_)];
    put(3, xt);

    Mat h = symmetric(n_, 32, 0.1);
    const double dg[4] = {-1.0, 0.4, 1.0, 1.7};
    for (int i = 1; i <= n_; ++i) h[ix(i, i, n_)] += dg[i - 1];
    const Mat jm = symmetric(n_, 33, 0.05), km = symmetric(n_, 34, 0.05);
    put(17, h);
    put(jkrec.jkrec(1) + 1, jm);
    put(jkrec.jkrec(1) + 2, km);
    fock_ = h;
    for (std::size_t k = 0; k < h.size(); ++k) fock_[k] += 2.0 * jm[k] - km[k];

    // C = X W R: W the eigenvectors of X^T F X, R small rotations.
    Mat w;
    std::vector<double> eps;
    eigen(mul(x, mul(fock_, x, n_), n_, true), n_, w, eps);
    Mat c = mul(x, w, n_);
    auto rotate = [&](int p, int q, double t) {
      for (int i = 1; i <= n_; ++i) {
        const double cp = c[ix(i, p, n_)], cq = c[ix(i, q, n_)];
        c[ix(i, p, n_)] = std::cos(t) * cp + std::sin(t) * cq;
        c[ix(i, q, n_)] = -std::sin(t) * cp + std::cos(t) * cq;
      }
    };
    rotate(1, 2, 0.03);
    rotate(1, 3, -0.02);
    rotate(1, 4, 0.04);
    rotate(2, 3, 0.3);
    rotate(3, 4, -0.2);
    put(6, c);
    c_ = c;
    arrays_ = memtab.numarr;
  }

  // The arrow matrix of the comment above and the squared error norm.
  void expected(std::vector<double>& eig, double& err2) {
    const Mat fmo = mul(c_, mul(fock_, c_, n_), n_, true);
    const double e1 = fmo[ix(1, 1, n_)];
    const int nv = n_ - 1;
    Mat vb(std::size_t(nv) * nv);
    for (int j = 1; j <= nv; ++j)
      for (int i = 1; i <= nv; ++i) vb[ix(i, j, nv)] = fmo[ix(i + 1, j + 1, n_)];
    Mat wv;
    std::vector<double> ev;
    eigen(vb, nv, wv, ev);
    Mat arrow(std::size_t(n_) * n_, 0.0);
    arrow[ix(1, 1, n_)] = 1.0 + e1;
    err2 = 0.0;
    for (int a = 1; a <= nv; ++a) {
      double g = 0.0;
      for (int k = 1; k <= nv; ++k) g += wv[ix(k, a, nv)] * fmo[ix(k + 1, 1, n_)];
      const double ea = ev[std::size_t(a - 1)];
      arrow[ix(a + 1, a + 1, n_)] = 2.0 + ea;
      arrow[ix(a + 1, 1, n_)] = arrow[ix(1, a + 1, n_)] = g * (1.0 + ea - e1) / (ea - e1);
      const double el = sp(0.6) * 2.0 * g / (ea - e1);
      err2 += 2.0 * el * el;
    }
    eig = eigenvalues(arrow, n_);
  }

  Mat fock_, c_;
};

TEST_F(GvbDiisStep, FirstIterationMakesOnlyThePlainStep) {
  const Mat marker = symmetric(n_, 40, 1.0);
  put(8, marker);
  for (double thr : {100.0, 1.0e-6}) {
    diishist.diisthr = thr;
    put(6, c_);
    scfiter.errmax = -1.0;
    GVBDIIS4(1, 0);
    EXPECT_EQ(gvbdiis.iocbse, thr > 1.0 ? 0 : 1);
    EXPECT_GE(scfiter.errmax, 0.0);  // the plain step measured its rotation
    EXPECT_EQ(diishist.ndiis, 0);
    EXPECT_EQ(get(8), marker);
    EXPECT_NE(get(6), c_);
  }
  // Still above the threshold at iteration 2: again only the plain step.
  // (From the orbitals of the first step it would already be converged:
  // J and K do not follow the orbitals here.)
  put(6, c_);
  kwopts.ip(149) = 3;
  GVBDIIS4(2, 0);
  EXPECT_GT(scfiter.errmax, 1.0e-6);
  EXPECT_EQ(gvbdiis.iocbse, 1);
  EXPECT_EQ(get(8), marker);
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), fio::format("(a,2i5,2f14.6)", fio::Items(" Iter iocbse xmax xstdiis ", 2, 1, scfiter.errmax,
                                                                  diishist.diisthr)).at(0));
}

TEST_F(GvbDiisStep, DiisRoadBuildsThePseudoFockMatrixAndStoresTheError) {
  std::vector<double> want;
  double err2 = 0.0;
  expected(want, err2);
  kwopts.iopt(137) = 1;
  GVBDIIS4(1, 0);  // plain step at iteration 1: iocbse 0 with diisthr 100
  ASSERT_EQ(gvbdiis.iocbse, 0);
  put(6, c_);
  GVBDIIS4(2, 0);
  const std::vector<double> got = eigenvalues(get(8), n_);
  for (int k = 0; k < n_; ++k) EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], 1e-12) << k;
  ASSERT_EQ(diishist.ndiis, 1);
  EXPECT_EQ(diishist.iterno(1), 2);
  EXPECT_NEAR(diishist.bmat(1, 1), 4.0 * err2, 1e-12);
  // The eigen labels of the CO functions come from SMALLE: all kept.
  for (int i = 1; i <= n_; ++i) EXPECT_EQ(scfuse.iuseo(i), 1);
}

TEST_F(GvbDiisStep, ErrorMatrixChoices) {
  struct Case {
    int i137, ndiis;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}};
  for (const Case& c : cases) {
    DIINIT(0.0);
    kwopts.iopt(137) = c.i137;
    gvbdiis.iocbse = 0;
    put(6, c_);
    GVBDIIS4(2, 1);
    EXPECT_EQ(diishist.ndiis, c.ndiis) << c.i137;
  }
}

// noext: no extrapolation; diisused as the driver left it chooses between
// the eigen step on matrix 8 and a plain step.
TEST_F(GvbDiisStep, NoExtrapolationAndTheFinalStep) {
  std::vector<double> want;
  double err2 = 0.0;
  expected(want, err2);
  gvbdiis.iocbse = 0;
  // Two entries so that an extrapolation would take place.
  GVBDIIS4(2, 1);
  put(6, c_);
  scfiter.diisused = 1;
  enrgs = enrgs_blk{};
  GVBDIIS4(3, 1);
  EXPECT_EQ(diishist.ndiis, 2);
  EXPECT_EQ(scfiter.diisused, 1);
  // The eigen step diagonalized the pseudo-Fock matrix.
  for (int k = 1; k <= n_; ++k) EXPECT_NEAR(enrgs.eorb(k), want[std::size_t(k - 1)], 1e-12) << k;
  const std::vector<double> got = eigenvalues(get(8), n_);
  for (int k = 0; k < n_; ++k) EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], 1e-12) << k;
  // diisused 0: the plain step instead, the orbital energies untouched.
  put(6, c_);
  scfiter.diisused = 0;
  enrgs = enrgs_blk{};
  GVBDIIS4(4, 1);
  for (int k = 1; k <= n_; ++k) EXPECT_EQ(enrgs.eorb(k), 0.0);
  EXPECT_NE(get(6), c_);
}

TEST_F(GvbDiisStep, PseudoFockFormNamedOnceAtTheFirstDiisStep) {
  struct Case {
    int i39;
    std::string line;
  } cases[] = {{-1, "  GVBDIIS Fij = |i-j|*Aij/Bijij"},
               {0, "  GVBDIIS Fij = |ei-ej|*Aij/Bijij"},
               {1, "  GVBDIIS Fij = |ei-ej|*Aij/Bijij"},
               {2, "  GVBDIIS Fij = Aij "}};
  for (const Case& c : cases) {
    const std::string name = "out" + std::to_string(c.i39 + 1);
    dir_.connect_output(name);
    DIINIT(0.0);
    kwopts.iopt(39) = c.i39;
    kwopts.ip(143) = 2;
    put(6, c_);
    GVBDIIS4(1, 0);
    for (int it = 2; it <= 3; ++it) {
      put(6, c_);
      GVBDIIS4(it, 0);
    }
    const Lines out = dir_.lines(name);
    int count = 0;
    for (const std::string& l : out) count += l.rfind("  GVBDIIS Fij", 0) == 0;
    EXPECT_EQ(count, 1) << c.i39;
    EXPECT_NE(std::find(out.begin(), out.end(), c.line), out.end()) << c.i39;
  }
  // Below ip(143) 2: never.
  dir_.connect_output("quiet");
  kwopts.ip(143) = 1;
  GVBDIIS4(1, 0);
  put(6, c_);
  GVBDIIS4(2, 0);
  for (const std::string& l : dir_.lines("quiet")) EXPECT_NE(l.rfind("  GVBDIIS Fij", 0), 0u);
}

}  // namespace
