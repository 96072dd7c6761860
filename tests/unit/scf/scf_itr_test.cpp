// The SCF iteration table against gfortran's own output of the same formats,
// the J/K symmetrization by averaging and by folding, the canonical
// projection against P' J P formed here, its flags and overlap guard, and the
// J/K debug print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"
#include "tests/unit/scf/scf_testing.hpp"

namespace {

namespace fs = std::filesystem;
using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The iteration table

// One row's inputs: what the driver and the other steps leave.
struct Row {
  // The first seven fields are the integer inputs and icut is an input like the rest. iter and
  // igrid reach ITRINFO as arguments, as do de and drms below; the other fields travel through the
  // common blocks.
  int iter, igrid, updt, diisused, nodiis, nops, icut;
  double etot, de, drms, errmax;
};

// Sets only what ITRINFO reads from the common blocks. iter, igrid, de and drms are not set here,
// so a caller must also pass them to ITRINFO, and their values in the row have no effect by
// themselves.
void set_row(const Row& r) {
  scfaux.scfflg(5) = r.updt;
  scfiter.diisused = r.diisused;
  scfiter.nodiis = r.nodiis;
  kw94.nops = r.nops;
  scfiter.icut = r.icut;
  enrgs.energy(1) = r.etot;
  scfiter.errmax = r.errmax;
}

// Iterations 0, 1, 2 and beyond; every letter case; every grid; nops 1;
// negative, tiny, huge and too-wide values.
const Row kRows[] = {
    {0, 3, 0, 0, 0, 0, 5, -76.0234567891234, 0.0, 0.0, 0.0},
    {0, 1, 1, 1, 1, 0, -7, -1234.5, 9.0, 9.0, 9.0},
    {1, 2, 0, 0, 0, 0, 12, -76.01, -1.0e-3, 3.2e-2, 0.145},
    {1, 4, 1, 1, 0, 1, 99, -76.01, 0.0, 7.5e-7, 1.0e-12},
    {2, 5, 0, 1, 0, 0, 3, -76.0265, -1.55e-2, 4.4e-3, 2.2e-2},
    {3, 6, 1, 0, 1, 0, 0, -76.0265999, 2.0e-8, 1.0e-9, 5.0e-10},
    {4, 7, 0, 1, 1, 0, 100, -76.0266, -3.0e-11, 0.0, -2.5e-5},
    {17, 8, 1, 1, 1, 1, 42, 0.0, 1.0e+120, 9.96e-100, 1.0e-300},
    {99, 9, 0, 0, 0, 0, 999, 12345.678901234, -9.95, 99.5, 0.05},
    {100, 10, 1, 0, 0, 0, -99, -123456.789, 1.0, 1.0, 1.0},
    {999, 10, 0, 0, 0, 0, 1000, -5.0e-12, -0.0, 1.0e5, 5.5},
    {1000, 2, 0, 0, 0, 0, -100, -1.0, 1.0, 1.0, 1.0},
    {-3, 1, 1, 1, 0, 0, 1, -1.0, 2.0, 3.0, 4.0},
    {5, 0, 0, 0, 0, 0, 1, -1.0, 2.0, 3.0, 4.0},
    {6, 11, 0, 0, 0, 1, 1, -1.0, 2.0, 3.0, 4.0},
};

class Table : public JobTest<> {
 protected:
  // Clearing the blocks leaves each row's output dependent on set_row and the call arguments
  // alone. kwopts is not cleared, so each test sets ip(2) itself.
  void SetUp() override {
    JobTest::SetUp();
    scfiter = scfiter_blk{};
    scfaux = scfaux_blk{};
    enrgs = enrgs_blk{};
    kw94 = kw94_blk{};
  }
  // One test turns the log copy off with ip(2) = 0. Since SetUp does not reset kwopts, the value
  // has to be put back here or it would reach later tests.
  void TearDown() override { kwopts.ip(2) = 1; }
};

TEST_F(Table, MatchesGfortranOnOutputAndLog) {
  // The reference program is expected beside the test binary. It reads the same rows as text and
  // prints the whole table, header included.
  const fs::path oracle = bin_dir() / "itrinfo_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  kwopts.ip(2) = 1;
  ITRHEAD();
  {
    // The inner block ends the stream's life, which flushes and closes cases.txt before the oracle
    // is started on it.
    std::ofstream cases("cases.txt");
    char buf[400];
    for (const Row& r : kRows) {
      set_row(r);
      ITRINFO(r.iter, r.igrid, r.de, r.drms);
      // Seven integers and four reals per row. With 17 significant digits a double survives the
      // trip through text unchanged, so the oracle formats the same values, including -0.0 and
      // 1.0e-300.
      std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %.17g %.17g %.17g %.17g\n", r.iter, r.igrid, r.updt,
                    r.diisused, r.nodiis, r.nops, r.icut, r.etot, r.de, r.drms, r.errmax);
      cases << buf;
    }
  }
  const std::string cmd = shell_word(oracle) + " < cases.txt > oracle.out";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string want = read_file("oracle.out");
  // Six header lines plus one line per row. This catches an oracle that stopped early, which would
  // otherwise show up only as a long text difference.
  ASSERT_EQ(read_lines("oracle.out").size(), 6u + std::size(kRows));
  EXPECT_EQ(dir_.text("out"), want);
  EXPECT_EQ(dir_.text("log.txt"), want);
}

// The columns as the header describes them, written out by hand.
TEST_F(Table, RowsLineUpWithTheHeader) {
  kwopts.ip(2) = 0;
  ITRHEAD();
  // Iteration 0 is shown as P, with the energy change, density change and DIIS error left blank.
  // Flag 0 gives N under updt, an unused DIIS gives a blank, and grid 3 gives F.
  set_row({0, 3, 0, 0, 0, 0, 5, -76.02345678912, 0, 0, 0});
  ITRINFO(0, 3, 0.0, 0.0);
  // In iteration 1 only the energy change is blank. The double nearest 0.145 lies slightly below
  // it, so two digits give 1.4E-01 and not 1.5E-01.
  set_row({1, 2, 1, 1, 0, 0, 12, -76.01, 0, 3.2e-2, 0.145});
  ITRINFO(1, 2, 0.0, 3.2e-2);
  // diisused and nodiis both 1 give the letter A, and nops 1 makes the cutoff column 0 although
  // icut is 12. The energy change comes from the argument -1.56e-2, printed as -1.6E-02, not from
  // the row's own de of 0.
  set_row({12, 6, 0, 1, 1, 1, 12, -76.0265, 0, 0, 2.2e-2});
  ITRINFO(12, 6, -1.56e-2, 4.4e-3);
  const Lines want = {
      "  ",
      "       i  u  d  i  g                 ",
      "       t  p  i  c  r                               RMS    maximum",
      "       e  d  i  u  i                     energy  density   DIIS  ",
      "       r  t  s  t  d     total energy    change  change    error ",
      "  ",
      "etot   P  N     5  F   -76.02345678912",
      "etot   1  Y  Y 12  M   -76.01000000000           3.2E-02  1.4E-01",
      "etot  12  N  A  0  N   -76.02650000000 -1.6E-02  4.4E-03  2.2E-02",
  };
  EXPECT_EQ(dir_.lines(), want);
  EXPECT_EQ(dir_.text("log.txt"), "");  // ip(2) 0: nothing on the log file
}

// ---------------------------------------------------------------------------
// Matrices in the store

Mat read_mat(int irec) {
  // Columns are stored one after another, so element (i, j) counted from 0 sits at i + j * n
  // throughout these tests.
  const int n = basdim.nfb;
  Mat a(std::size_t(n) * n);
  RDSTRIP(n, n, irec, 0, a.data());
  return a;
}

void write_mat(int irec, const Mat& a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a.data());
}

// Both triangles receive the same double and the diagonal is copied. Averaging such a matrix again
// returns it bit for bit, which the exact comparison after mode 0 relies on.
Mat symmetric(const Mat& a, int n) {
  Mat s(a);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) s[i + j * n] = s[j + i * n] = 0.5 * (a[i + j * n] + a[j + i * n]);
  return s;
}

// c = op(a) b, n x n, by plain loops.
Mat mul(const Mat& a, bool ta, const Mat& b, int n) {
  Mat c(std::size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += (ta ? a[k + i * n] : a[i + k * n]) * b[k + j * n];
      c[i + j * n] = s;
    }
  return c;
}

using scftest::transpose;

// Common setup for tests on stored matrices. SetUp clears the blocks, but the basis exists only
// after open, which a test must call before it uses n_, read_mat or write_mat.
class ItrStore : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    molsize = molsize_blk{};
    orbsym = orbsym_blk{};
    smalltab = smalltab_blk{};
    atblk = atblk_blk{};
    scfaux = scfaux_blk{};
    kw107 = kw107_blk{};
    symflag = symflag_blk{};
    kwopts.ip(22) = 1;
    kwopts.ip(6) = 1;
    kwopts.iopt(57) = 0;
    // The threshold for dropping a CO function: the projection tests drop one when the absolute
    // value of its smallv lies below this.
    cuts.cut(10) = sp(0.01);
  }
  // Atoms of 2, 3 and 2 functions in strips of at most 3 columns, every CO
  // function of label 1 with an overlap eigenvalue of 1.
  void open(const std::vector<int>& naf = {2, 3, 2}, int mxstrip = 3) {
    open_store(naf, mxstrip);
    n_ = basdim.nfb;
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    // Taken once the store is open, so TearDown compares only what the tested routines allocate
    // and release. Opening the store again renews the count.
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }
  int n_ = 0;
  std::int64_t arrays_ = 0;
};

// ---------------------------------------------------------------------------
// SYMMET and SYMFOCK

TEST_F(ItrStore, SymmetAveragesWithinAClassAndSumsAcross) {
  open();
  // Functions 1, 2 and 6 share a class, 3 to 5 form the second, and 7 stands alone. Class 1 is not
  // contiguous, so the labels have to be compared pair by pair.
  const int classes[7] = {1, 1, 2, 2, 2, 1, 3};
  for (int i = 1; i <= n_; ++i) atblk.ksclass(i) = classes[i - 1];
  Mat a(std::size_t(n_) * n_);
  for (int j = 0; j < n_; ++j)
    for (int i = 0; i < n_; ++i) a[i + j * n_] = i < j ? 1.0 : (i > j ? 3.0 : 10.0 + i);
  // Every upper element is 1 and every lower one 3, so a pair becomes (1 + 3) / 2 = 2 inside a
  // class and 1 + 3 = 4 across classes. The distinct diagonal values 10 + i must come back
  // unchanged.
  write_mat(40, a);
  // The fill value occurs nowhere in the expected result, so an element of the work array that was
  // not overwritten would show.
  Mat w(a.size(), -9.0);
  SYMMET(40, w.data());
  const Mat got = read_mat(40);
  for (int j = 0; j < n_; ++j)
    for (int i = 0; i < n_; ++i) {
      const double want = i == j ? 10.0 + i : (classes[i] == classes[j] ? 2.0 : 4.0);
      EXPECT_EQ(got[i + j * n_], want) << i << " " << j;
    }
  EXPECT_EQ(w, got);  // the work array holds the result
}

TEST_F(ItrStore, SymfockModeZeroSymmetrizesEveryJAndKAtTheBase) {
  open();
  molsize.nham = 2;
  // Odd functions fall in class 2 and even ones in class 1, so neighbours always differ in class
  // and both rules are exercised.
  for (int i = 1; i <= n_; ++i) atblk.ksclass(i) = 1 + (i % 2);
  const int base = striplay.jkbase;
  std::vector<Mat> before;
  // Two Hamiltonians own four matrices, J and K in turn. The fifth is a marker that shows if the
  // loop runs too far. The input is not symmetric, so both triangles count in the result.
  for (int r = base + 1; r <= base + 5; ++r) {
    before.push_back(random_mat(n_, n_, unsigned(r)));
    write_mat(r, before.back());
  }
  SYMFOCK(0);
  for (int k = 1; k <= 4; ++k) {
    const Mat& a = before[std::size_t(k - 1)];
    const Mat got = read_mat(base + k);
    for (int j = 0; j < n_; ++j)
      for (int i = 0; i < n_; ++i) {
        const double s = a[i + j * n_] + a[j + i * n_];
        const double want = i == j ? a[i + j * n_] : (atblk.ksclass(i + 1) == atblk.ksclass(j + 1) ? 0.5 * s : s);
        EXPECT_EQ(got[i + j * n_], want) << k << ": " << i << " " << j;
      }
  }
  EXPECT_EQ(read_mat(base + 5), before[4]);  // beyond the last Hamiltonian
}

TEST_F(ItrStore, SymfockFoldingModeWithOneOperationChangesNothing) {
  open();
  molsize.nham = 1;
  symflag.nfoldop = 1;
  const int base = striplay.jkbase;
  // Neither matrix is symmetric, so averaging or summing the triangles would change them. Exact
  // equality shows that a single operation leaves even the two halves alone.
  const Mat j = random_mat(n_, n_, 3), k = random_mat(n_, n_, 4);
  write_mat(base + 1, j);
  write_mat(base + 2, k);
  SYMFOCK(1);
  EXPECT_EQ(read_mat(base + 1), j);
  EXPECT_EQ(read_mat(base + 2), k);
}

// Water in C2v with s and p functions on oxygen: the folding mode replaces
// J and K by their folded forms, which a second fold leaves as they are.
TEST_F(ItrStore, SymfockFoldingModeFoldsJAndKOverTheGroup) {
  namespace ut = usesym_testing;
  // These symmetry blocks are not cleared by SetUp; water_c2v and set_basis need them empty of an
  // earlier test's molecule.
  symcnt = symcnt_blk{};
  symmap = symmap_blk{};
  symatm = symatm_blk{};
  symops = symops_blk{};
  blkrot = blkrot_blk{};
  atomtab = atomtab_blk{};
  ut::water_c2v();
  for (int op = 1; op <= symcnt.nsymop; ++op)
    for (int i = 1; i <= 3; ++i)
      for (int c = 1; c <= 3; ++c)
        if (std::abs(symmap.rotop(i, c, op)) < 1e-12) symmap.rotop(i, c, op) = 0.0;
  ut::set_basis({{1, 2}, {1}, {1}});
  kwopts.ip(64) = 1;
  // Oxygen has one s and three p functions and each hydrogen one s, six in all. A strip limit of
  // 200 columns lies far above that, unlike the limit of 3 used elsewhere.
  open({4, 1, 1}, 200);
  ASSERT_EQ(symflag.nfoldop, 4);
  molsize.nham = 1;
  const int base = striplay.jkbase;
  const Mat j = symmetric(random_mat(n_, n_, 5), n_), k = symmetric(random_mat(n_, n_, 6), n_);
  write_mat(base + 1, j);
  write_mat(base + 2, k);
  // Copies at 50 and 51 are folded directly by FOLDMAT to give the reference. SYMFOCK(1) must
  // match them exactly, as it is expected to apply the same fold.
  write_mat(50, j);
  write_mat(51, k);
  Mat w(j.size());
  FOLDMAT(50, 0, w.data());
  FOLDMAT(51, 0, w.data());
  SYMFOCK(1);
  const Mat fj = read_mat(base + 1), fk = read_mat(base + 2);
  EXPECT_EQ(fj, read_mat(50));
  EXPECT_EQ(fk, read_mat(51));
  EXPECT_GT(max_diff(fj, j), 1e-3);  // a random matrix is not invariant
  // The hydrogens' s functions are exchanged by C2: equal diagonal elements.
  EXPECT_NEAR(fj[4 + 4 * n_], fj[5 + 5 * n_], 1e-14);
  SYMFOCK(1);
  EXPECT_LT(max_diff(read_mat(base + 1), fj), 1e-13);
  EXPECT_LT(max_diff(read_mat(base + 2), fk), 1e-13);
  // Mode 0 on the same layout averages instead.
  for (int i = 1; i <= n_; ++i) atblk.ksclass(i) = 1;
  // The unfolded J goes back in first. Folding changed it by more than 1e-3, so getting it back
  // unchanged shows that mode 0 does not fold.
  write_mat(base + 1, j);
  SYMFOCK(0);
  EXPECT_EQ(read_mat(base + 1), j);  // already symmetric, one class
}

// ---------------------------------------------------------------------------
// The canonical projection

class Projection : public ItrStore {
 protected:
  // X (AO to CO) random, matrix 3 its transpose, matrix 2 a symmetric S, J
  // and K of nham Hamiltonians and nham further matrices, all symmetric.
  void fill(int nham) {
    // Opens the store anew and sets every smallv to 1, so a test may call fill repeatedly without
    // functions dropped earlier staying dropped.
    open();
    molsize.nham = nham;
    x_ = random_mat(n_, n_, 11);
    s_ = symmetric(random_mat(n_, n_, 12), n_);
    write_mat(3, transpose(x_, n_));
    write_mat(2, s_);
    const int lo = jkrec.jkrec(1) + 1;
    // Covers both ranges and the gap between them. With bases 1000 and 1005, two Hamiltonians give
    // 1001 to 1007, where 1005 belongs to neither range; three give 1001 to 1008, where 1006
    // belongs to both.
    const int hi = std::max(jkrec.jkrec(1) + 2 * nham, jkrec.jkrec(2) + nham);
    for (int r = lo; r <= hi; ++r) write_mat(r, symmetric(random_mat(n_, n_, unsigned(r)), n_));
    for (int r = lo; r <= hi; ++r) before_[r] = read_mat(r);
    sentinel_ = random_mat(n_, n_, 99);
    // Matrix 10 receives the projector when a function is dropped. The marker in 9 and 10 must
    // survive when none is, which shows that the routine left before doing any work.
    write_mat(9, sentinel_);
    write_mat(10, sentinel_);
  }
  // P = X' X'^T S, X' = X without the columns of the dropped functions.
  Mat projector(const std::vector<int>& dropped) const {
    Mat xp = x_;
    // The numbers in dropped count from 1. A zeroed column adds nothing to the product X' X'^T, so
    // this equals removing it while the matrix keeps its n x n shape.
    for (int c : dropped)
      for (int i = 0; i < n_; ++i) xp[i + (c - 1) * n_] = 0.0;
    return mul(mul(xp, false, transpose(xp, n_), n_), false, s_, n_);
  }
  // Forms P' M P from the saved input, not from the store, so it can still be evaluated after the
  // routine has overwritten matrix r.
  Mat projected(int r, const Mat& p) const { return mul(p, true, mul(before_.at(r), false, p, n_), n_); }
  void expect_projected(int r, const Mat& p) {
    EXPECT_LT(max_diff(read_mat(r), projected(r, p)), 1e-12) << "matrix " << r;
  }
  void expect_unchanged(int r) { EXPECT_EQ(read_mat(r), before_.at(r)) << "matrix " << r; }
  Mat x_, s_, sentinel_;
  std::map<int, Mat> before_;
};

TEST_F(Projection, NoDroppedFunctionChangesNothing) {
  fill(2);
  ZCANPROJ();
  for (int r = 1001; r <= 1004; ++r) expect_unchanged(r);
  EXPECT_EQ(read_mat(9), sentinel_);
  EXPECT_EQ(read_mat(10), sentinel_);
  EXPECT_EQ(dir_.text("out"), "");
}

TEST_F(Projection, DroppedFunctionsProjectEveryJAndK) {
  // One function from the middle, then the first and last together, so that both ends of the range
  // are tried.
  for (const std::vector<int>& dropped : {std::vector<int>{3}, std::vector<int>{1, 7}}) {
    SCOPED_TRACE(dropped.size());
    fill(2);
    for (int c : dropped) smalltab.smallv(c) = 0.004;
    // Written with the same sp(0.01) as cut(10), so the magnitudes are identical. The minus sign
    // shows that the absolute value is compared; a signed comparison would drop function 2 and
    // change the projector.
    smalltab.smallv(2) = -sp(0.01);  // |e| at the threshold is kept
    ZCANPROJ();
    const Mat p = projector(dropped);
    EXPECT_LT(max_diff(read_mat(10), p), 1e-12);
    for (int r = 1001; r <= 1004; ++r) expect_projected(r, p);
    expect_unchanged(1006);  // further matrices are not touched
  }
}

// s5 goes to scfflg(5), which selects J and K; s3 goes to scfflg(3), which selects the further
// matrices.
struct Flags {
  int s5, s3;
};

class ProjectionFlags : public Projection, public ::testing::WithParamInterface<Flags> {};

TEST_P(ProjectionFlags, ProjectTheRangesTheFlagsName) {
  const Flags f = GetParam();
  fill(2);
  scfaux.scfflg(5) = f.s5;
  scfaux.scfflg(3) = f.s3;
  smalltab.smallv(4) = 0.001;
  ZCANPROJORKB();
  const Mat p = projector({4});
  // Only the value 1 selects a range. The case {2, 2} therefore expects everything unchanged,
  // although both flags are nonzero and a function is dropped.
  for (int r = 1001; r <= 1004; ++r) f.s5 == 1 ? expect_projected(r, p) : expect_unchanged(r);
  // 1005 lies between K of the second Hamiltonian and the first further matrix, so it must stay as
  // it was under every flag setting.
  expect_unchanged(1005);
  for (int r = 1006; r <= 1007; ++r) f.s3 == 1 ? expect_projected(r, p) : expect_unchanged(r);
}

INSTANTIATE_TEST_SUITE_P(Flags, ProjectionFlags,
                         ::testing::Values(Flags{0, 0}, Flags{1, 0}, Flags{0, 1}, Flags{1, 1}, Flags{2, 2}),
                         [](const auto& i) {
                           return "updt" + std::to_string(i.param.s5) + "_further" + std::to_string(i.param.s3);
                         });

TEST_F(Projection, OrkbWithoutDroppedFunctionChangesNothing) {
  fill(2);
  // Both ranges are selected here, so the absence of dropped functions is the only reason left for
  // doing nothing.
  scfaux.scfflg(5) = scfaux.scfflg(3) = 1;
  ZCANPROJORKB();
  for (int r = 1001; r <= 1007; ++r) expect_unchanged(r);
  EXPECT_EQ(read_mat(9), sentinel_);
}

// With three Hamiltonians K of the third (1006) is also the first further
// matrix: the run ends before any matrix is touched.
TEST_F(Projection, OrkbOverlapOfTheRangesIsFatalBeforeAnyWrite) {
  fill(3);
  scfaux.scfflg(5) = scfaux.scfflg(3) = 1;
  smalltab.smallv(4) = 0.001;
  // Pending output must reach the files before they are read, or a later flush would look like a
  // write made by the routine.
  fio::flush_all();
  const std::string s81 = read_file("fort.81"), s82 = read_file("fort.82");
  const Lines msg = dir_.fatal_message([] { ZCANPROJORKB(); }, "fatal.out");
  EXPECT_EQ(msg, Lines{"  J/K and further matrices overlap for nham =           3"});
  EXPECT_EQ(read_file("fort.81"), s81);
  EXPECT_EQ(read_file("fort.82"), s82);
  // Reads the matrices back through the store as well, over J and K (1001 to 1006) and the further
  // matrices (1006 to 1008).
  for (int r = 1001; r <= 1008; ++r) expect_unchanged(r);
}

// ---------------------------------------------------------------------------
// PRINTJK

TEST_F(ItrStore, PrintjkPrintsJAndKOfEveryHamiltonian) {
  open();
  kwopts.iopt(57) = 1;  // the plain symmetric layout
  molsize.nham = 2;
  // Holds J1, K1, J2, K2 in that order, so Hamiltonian h finds its J at index 2h - 2 and its K at
  // 2h - 1.
  std::vector<Mat> m;
  for (int k = 1; k <= 4; ++k) {
    m.push_back(symmetric(random_mat(n_, n_, unsigned(20 + k)), n_));
    write_mat(jkrec.jkrec(1) + k, m.back());
  }
  // Only the value 1 suppresses the three-line notice; 0 and 2 both print it. The matrices
  // themselves are printed as stored in each case.
  for (int jksep : {0, 1, 2}) {
    SCOPED_TRACE(jksep);
    kw107.jksep = jksep;
    dir_.connect_output("got");
    ZPRINTJK();
    // The expected text goes through the same output unit and OUTSYM into a second file, so the
    // comparison covers headings, order and choice of matrix rather than OUTSYM's own number
    // format.
    dir_.connect_output("want");
    if (jksep != 1) {
      fio::fwrite(iout.iout, "(a)", "  J and K matrices printed below are actually");
      fio::fwrite(iout.iout, "(a)", "  J-X and K-2*X.  For proper J and K output,");
      fio::fwrite(iout.iout, "(a)", "  rerun program with jksep=1 ");
    }
    for (int h = 1; h <= 2; ++h) {
      fio::fwrite(iout.iout, "(a,i12)", "  Hamiltonian number ", h);
      OUTSYM("J in AO   ", n_, n_, m[std::size_t(2 * h - 2)].data());
      OUTSYM("K in AO   ", n_, n_, m[std::size_t(2 * h - 1)].data());
    }
    EXPECT_EQ(dir_.text("got"), dir_.text("want"));
    // Two empty files would also compare equal, so this makes sure that something was really
    // printed.
    EXPECT_GT(dir_.lines("got").size(), 20u);
  }
}

}  // namespace
