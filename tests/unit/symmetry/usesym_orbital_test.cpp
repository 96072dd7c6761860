// Orbital symmetry over symmetry-adapted functions: the label of each
// orbital from its largest coefficient (GETMOSY), the occupied orbitals per
// symmetry type from the stored orbitals (EVECNT) and the removal of the
// couplings between types from a stored matrix (SYMZERO). Small hand-made
// bases; the expected free-format lines are gfortran's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/support/support.hpp"

namespace {

using Lines = std::vector<std::string>;
using Mat = std::vector<double>;

// Symmetry types of the given sizes and names, the functions numbered type
// by type (isosym), every overlap eigenvalue 1.
void set_types(const std::vector<int>& sizes, const std::vector<std::string>& names) {
  reptab.nsytyp = static_cast<int>(sizes.size());
  int f = 0;
  for (int k = 1; k <= reptab.nsytyp; ++k) {
    orbsym.nsosym(k) = sizes[k - 1];
    symnam.typnam(k) = names[k - 1];
    for (int i = 0; i < sizes[k - 1]; ++i) orbsym.isosym(++f) = k;
  }
  basdim.nfb = f;
  for (int i = 1; i <= f; ++i) smalltab.smallv(i) = 1.0;
}

// Column-major matrix from its rows.
Mat from_rows(const std::vector<std::vector<double>>& rows) {
  const std::size_t n = rows.size(), m = rows[0].size();
  Mat a(n * m);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) a[i + j * n] = rows[i][j];
  return a;
}

class UsesymOrbital : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kwopts.ip(22) = kwopts.ip(198) = kwopts.ip(202) = 1;
    cuts.cut(20) = sp(1.0e-5);
    for (int k = 1; k <= plimit::nopmx; ++k) occsym.iocsym(k) = 0;
    occsym.ipopchg = 0;
    for (int t = 1; t <= 10; ++t) orbsym.imosym(t) = 99;
  }
  Lines out() { return dir_.lines(); }
  // The lines from the first that begins with `head` on (SMALLE prints its
  // own table before GETMOSY's lines).
  Lines out_from(const std::string& head) {
    const Lines v = out();
    for (std::size_t k = 0; k < v.size(); ++k)
      if (v[k].rfind(head, 0) == 0) return Lines(v.begin() + static_cast<long>(k), v.end());
    return {};
  }
  void put(int irec, const Mat& a, int ncol) {
    int nr = basdim.nfb, nc = ncol;
    WRSTRIP(nr, nc, irec, 0, a.data());
  }
  Mat get(int irec, int ncol) {
    Mat a(static_cast<std::size_t>(basdim.nfb) * static_cast<std::size_t>(ncol));
    RDSTRIP(basdim.nfb, ncol, irec, 0, a.data());
    return a;
  }
};
using UsesymOrbitalDeath = UsesymOrbital;

// ---- GETMOSY ----------------------------------------------------------------

// Three orbitals over A1 (functions 1, 2) and B2 (3, 4); the third has two
// coefficients of equal size in different types.
const Mat kThree = from_rows({{0.9, 0.1, 0.0}, {0.3, 0.25, -0.6}, {0.2, 0.95, 0.6}, {0.1, 0.0, 0.0}});

TEST_F(UsesymOrbital, LabelsFromLargestCoefficient) {
  set_types({2, 2}, {"A1", "B2"});
  GETMOSY(1, 3, kThree.data());
  EXPECT_EQ(orbsym.imosym(1), 1);
  EXPECT_EQ(orbsym.imosym(2), 2);
  EXPECT_EQ(orbsym.imosym(3), 1);  // the tie goes to function 2
  EXPECT_EQ(orbsym.imosym(4), 99);
  EXPECT_TRUE(out().empty());
  // A part of the range: the orbitals outside it keep their labels.
  orbsym.imosym(1) = orbsym.imosym(3) = 99;
  GETMOSY(2, 2, kThree.data());
  EXPECT_EQ(orbsym.imosym(1), 99);
  EXPECT_EQ(orbsym.imosym(2), 2);
  EXPECT_EQ(orbsym.imosym(3), 99);
}

// The tie follows the function order, not the type order.
TEST_F(UsesymOrbital, TieGoesToLowerFunction) {
  set_types({2, 2}, {"A1", "B2"});
  for (int i = 1; i <= 4; ++i) orbsym.isosym(i) = i <= 2 ? 2 : 1;
  const Mat c = {0.0, 0.6, -0.6, 0.0};
  GETMOSY(1, 1, c.data());
  EXPECT_EQ(orbsym.imosym(1), 2);
}

TEST_F(UsesymOrbital, PrintsAndLargestDeviation) {
  set_types({2, 2}, {"A1", "B2"});
  kwopts.ip(22) = 4;
  GETMOSY(1, 3, kThree.data());
  const Lines expect = {
      "  GETMOSY : SO -> Symmetry type   9.9999997473787516E-006",
      "    1    1    2    2",
      "  GETMOSY : MO -> Symmetry type           1  to            3",
      "    1    2    1",
      "  Population/sym for each orbtials            2",
      "  0.00000  0.90000  0.00000",
      "  0.00000  0.00000  0.90250",
      "  0.00000  0.36000  0.00000",
      "  Max population deviation from symmetry   0.35999999999999999       for orbital            3  in symmetry  "
      "          2",
  };
  EXPECT_EQ(out_from("  GETMOSY"), expect);
}

TEST_F(UsesymOrbital, PrintLevel2) {
  set_types({2, 2}, {"A1", "B2"});
  kwopts.ip(22) = 2;
  GETMOSY(1, 3, kThree.data());
  const Lines v = out_from("  GETMOSY");
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[3], "    1    2    1");
  EXPECT_EQ(v[4].rfind("  Max population deviation from symmetry ", 0), 0u);
}

// A function dropped for a small overlap eigenvalue labels the orbital -1;
// its own-type population lands in slot 0.
TEST_F(UsesymOrbital, DroppedFunction) {
  set_types({2, 2}, {"A1", "B2"});
  smalltab.smallv(1) = 1e-8;
  kwopts.ip(22) = 4;
  const Mat c = {0.8, 0.6, 0.0, 0.0};
  GETMOSY(1, 1, c.data());
  EXPECT_EQ(orbsym.imosym(1), -1);
  EXPECT_EQ(orbsym.isosym(1), 1);  // the job's labels stay as they were
  const Lines v = out_from("  GETMOSY");
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[1], "   -1    1    2    2");
  EXPECT_EQ(v[3], "   -1");
  EXPECT_EQ(v[5], "  0.64000  0.00000  0.00000");
  EXPECT_EQ(v[6],
            "  Max population deviation from symmetry   0.35999999999999999       for orbital            1  in symmetry  "
            "          1");
}

TEST_F(UsesymOrbital, OneTypeLabelsEveryOrbital) {
  set_types({4}, {"No Symm"});
  kwopts.ip(22) = 2;
  const Mat c = random_mat(4, 3, 17);
  GETMOSY(1, 3, c.data());
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(orbsym.imosym(t), 1);
  const Lines v = out_from("  GETMOSY");
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.back(),
            "  Max population deviation from symmetry   -1.0000000000000000       for orbital            0  in symmetry  "
            "          0");
}

TEST_F(UsesymOrbital, DryRunAndEmptyRange) {
  set_types({2, 2}, {"A1", "B2"});
  kw147.mtest = 1;
  GETMOSY(1, 3, kThree.data());
  kw147.mtest = 0;
  GETMOSY(3, 2, kThree.data());
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(orbsym.imosym(t), 99);
}

TEST_F(UsesymOrbitalDeath, GetmosyFailures) {
  // An orbital without a nonzero coefficient; six functions, so that the
  // coefficients take two lines.
  set_types({3, 3}, {"A1", "B2"});
  Mat c(12, 0.0);
  c[0] = 1.0;
  EXPECT_EQ(dir_.fatal_message([&] { GETMOSY(1, 2, c.data()); }),
            (Lines{"  Get_MO_Symmetry failed            2",
                   "   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00",
                   "   0.000000E+00"}));
  // The largest coefficient on a function of label 0.
  set_types({2, 2}, {"A1", "B2"});
  orbsym.isosym(3) = 0;
  const Mat d = {0.1, 0.0, -0.5, 0.25};
  EXPECT_EQ(dir_.fatal_message([&] { GETMOSY(1, 1, d.data()); }),
            (Lines{"  Get_MO_Symmetry failed            1",
                   "   0.100000E+00   0.000000E+00  -0.500000E+00   0.250000E+00"}));
}

// ---- EVECNT -----------------------------------------------------------------

// Two occupied orbitals over A1 (1, 2) and B2 (3, 4): populations 2.49 in
// A1 and exactly 2.5 in B2.
class Evecnt : public UsesymOrbital {
 protected:
  void SetUp() override {
    UsesymOrbital::SetUp();
    open_store({4}, 200);
    set_types({2, 2}, {"A1", "B2"});
    orbcnt.nocc = 2;
    c_ = from_rows({{1.0, 0.7}, {0.0, 1.0}, {1.0, 0.5}, {0.5, 1.0}});
    put(23, c_, 2);
  }
  Mat c_, work_ = Mat(8);
};

TEST_F(Evecnt, RoundsHalfUp) {
  occsym.iocsym(5) = 7;
  EVECNT(work_.data(), 0);
  EXPECT_EQ(occsym.iocsym(1), 2);  // 2.49
  EXPECT_EQ(occsym.iocsym(2), 3);  // 2.5
  EXPECT_EQ(occsym.iocsym(5), 0);  // cleared by the fresh start
  EXPECT_EQ(occsym.ipopchg, 0);
  EXPECT_EQ(work_, c_);  // the orbitals read into the work space
  EXPECT_TRUE(out().empty());
}

TEST_F(Evecnt, WarnsOnlyOnChangeWhenChecking) {
  EVECNT(work_.data(), 0);
  EVECNT(work_.data(), 1);  // the same orbitals
  EXPECT_EQ(occsym.ipopchg, 0);
  EXPECT_TRUE(out().empty());

  c_[3] = 0.0;  // B2 down to 2.25
  put(23, c_, 2);
  EVECNT(work_.data(), 1);
  EXPECT_EQ(occsym.ipopchg, 1);
  EXPECT_EQ(occsym.iocsym(1), 2);
  EXPECT_EQ(occsym.iocsym(2), 2);
  EXPECT_EQ(out(), Lines{"  WARNING : Population by symmetry has changed "});

  // The new counts replace the old: the same orbitals again do not warn.
  EVECNT(work_.data(), 1);
  EXPECT_EQ(occsym.ipopchg, 0);
  // A fresh start never warns, whatever changed.
  c_[0] = c_[2] = 0.0;
  put(23, c_, 2);
  EVECNT(work_.data(), 0);
  EXPECT_EQ(occsym.ipopchg, 0);
  EXPECT_EQ(occsym.iocsym(1), 1);
  EXPECT_EQ(out().size(), 1u);
}

TEST_F(Evecnt, Prints) {
  kwopts.ip(202) = 4;
  EVECNT(work_.data(), 0);
  const Lines expect = {
      "  Occupation over COs for each symmetry",
      "  Population for each SOs in symmetry A1      ",
      " Pop  1.490000 1.000000",
      "  Population for each SOs in symmetry B2      ",
      " Pop  1.250000 1.250000",
      "  Occupation for each symmetry type ",
      " Pop A1          2    2        2.490000000000000",
      " Pop B2          2    3        2.500000000000000",
  };
  EXPECT_EQ(out(), expect);
}

// ---- SYMZERO ----------------------------------------------------------------

class Symzero : public UsesymOrbital {
 protected:
  static constexpr int kRec = 40;
  void SetUp() override {
    UsesymOrbital::SetUp();
    open_store({5}, 200);
  }
  // f(i, j) = 0.1 i + 0.01 j.
  static Mat plain(int n) {
    Mat a(static_cast<std::size_t>(n * n));
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) a[(i - 1) + (j - 1) * n] = 0.1 * i + 0.01 * j;
    return a;
  }
};

// Three types of 1, 2 and 2 functions on a random matrix: the elements
// between different types are zero in the store and in the work space, the
// others as they were.
TEST_F(Symzero, ZeroesOffDiagonalBlocks) {
  set_types({1, 2, 2}, {"A1", "B1", "B2"});
  const int type[] = {0, 1, 2, 2, 3, 3};
  const Mat a = random_mat(5, 5, 3);
  put(kRec, a, 5);
  Mat f(25);
  SYMZERO(kRec, f.data());
  const Mat b = get(kRec, 5);
  EXPECT_EQ(f, b);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      const std::size_t k = static_cast<std::size_t>((i - 1) + (j - 1) * 5);
      EXPECT_EQ(b[k], type[i] == type[j] ? a[k] : 0.0) << i << "," << j;
    }
  EXPECT_TRUE(out().empty());
}

TEST_F(Symzero, OneTypeUnchanged) {
  set_types({5}, {"No Symm"});
  kwopts.ip(198) = 3;
  const Mat a = random_mat(5, 5, 4);
  put(kRec, a, 5);
  Mat f(25);
  SYMZERO(kRec, f.data());
  EXPECT_EQ(get(kRec, 5), a);
  const Lines v = out();
  ASSERT_EQ(v.size(), 4u);
  // Nothing removed: row and column 0.
  EXPECT_EQ(v[0], "  Largest Off-DiagBlock Symm Element of F(SO)            0           0   0.0000000000000000     ");
}

// The largest removed element by magnitude, the first in row order on a tie
// ((1, 4) before (4, 1)); then the diagonal of each type.
TEST_F(Symzero, PrintsLargestRemoved) {
  set_types({2, 3}, {"A1", "B2"});
  kwopts.ip(198) = 3;
  Mat a = plain(5);
  a[(4 - 1) + (1 - 1) * 5] = 9.5;
  a[(1 - 1) + (4 - 1) * 5] = -9.5;
  a[(5 - 1) + (2 - 1) * 5] = 9.0;
  a[(3 - 1) + (3 - 1) * 5] = -2.0;  // inside a block: kept, not counted
  put(kRec, a, 5);
  Mat f(25);
  SYMZERO(kRec, f.data());
  const Lines expect = {
      "  Largest Off-DiagBlock Symm Element of F(SO)            1           4   9.5000000000000000     ",
      "  Diagonal Element of F(SO) for each symmetry",
      "  F(SO)(i,i) for symmetry A1      ",
      " F(SO)  0.110000 0.220000",
      "  F(SO)(i,i) for symmetry B2      ",
      " F(SO) -2.000000 0.440000 0.550000",
  };
  EXPECT_EQ(out(), expect);
}

}  // namespace
