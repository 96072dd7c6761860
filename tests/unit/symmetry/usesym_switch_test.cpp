// The operation lists of the later programs (SYMSCF, SYMGRID, SYMRWR1) and
// the atom-pair tables of a list of operations (IRATPR, IJM): tables of
// levels, water and ammonia set up by hand, the orbits of atom pairs counted
// independently, and the print and fatal lines (the free-format ones as
// gfortran lays them out).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/symmetry/usesym.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Ops = std::vector<int>;

int packed(int a, int b) { return std::max(a, b) * (std::max(a, b) - 1) / 2 + std::min(a, b); }

Ops grid_list() { return Ops(symops.igrdop.begin(), symops.igrdop.begin() + symflag.ngrdop); }
Ops fold_list() { return Ops(symops.ifoldop.begin(), symops.ifoldop.begin() + symflag.nfoldop); }

// Every entry of the three pair tables over rows and columns 1..3 set to v.
void fill_pair_tables(int v) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) symatm.isympr(i, j) = symatm.iopspr(i, j) = symops.iprfac(i, j) = v;
}

class UsesymSwitch : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    symflag = symflag_blk{};
    symops = symops_blk{};
    symatm = symatm_blk{};
    rwrtab = rwrtab_blk{};
    symgrp = symgrp_blk{};
    kwopts.ip(61) = kwopts.ip(197) = kwopts.ip(198) = 1;
  }
  Lines out() { return dir_.lines(); }
};
using UsesymSwitchDeath = UsesymSwitch;

// Checks the three tables of IRATPR over the operations ops (a group)
// against the orbits of the atom pairs enumerated here: the canonical pair
// has the smallest packed index of its orbit, iprfac counts the orbit, and
// the operation of iopspr carries the pair onto the canonical pair (onto
// its transpose when negative).
void expect_orbit_tables(const Ops& ops) {
  const int n = molsize.natom;
  std::vector<std::vector<int>> count(n + 1, std::vector<int>(n + 1, 0));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      std::set<int> orbit;
      for (int o : ops) orbit.insert(packed(symmap.iopmap(i, o), symmap.iopmap(j, o)));
      const int canon = *orbit.begin();
      const int p = packed(i, j);
      EXPECT_EQ(symatm.isympr(i, j), canon == p ? p : -canon) << i << "," << j;
      if (i != j) {
        EXPECT_EQ(symatm.isympr(j, i), -canon) << j << "," << i;
      }
      int ci = 0, cj = 0;
      IJM(canon, ci, cj);
      ++count[ci][cj];
      if (ci != cj) ++count[cj][ci];
    }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      EXPECT_EQ(symops.iprfac(i, j), count[i][j]) << i << "," << j;
      const int s = symatm.iopspr(i, j);
      const int o = std::abs(s);
      ASSERT_NE(std::find(ops.begin(), ops.end(), o), ops.end()) << i << "," << j;
      int ci = 0, cj = 0;
      IJM(std::abs(symatm.isympr(i, j)), ci, cj);
      const std::pair<int, int> image{symmap.iopmap(i, o), symmap.iopmap(j, o)};
      EXPECT_EQ(image, s > 0 ? std::make_pair(ci, cj) : std::make_pair(cj, ci)) << i << "," << j;
      if (symatm.isympr(i, j) > 0) {
        EXPECT_EQ(s, 1);
      }
    }
}

// ---- SYMSCF -----------------------------------------------------------------

struct ScfCase {
  int isymm;
  int ngrdop, nfoldop;  // with the four operations of water
  int isympr33;         // 0: the pair tables left as they were
};

TEST_F(UsesymSwitch, ScfListsForEveryLevel) {
  const ScfCase cases[] = {
      {-1, 1, 1, 0}, {0, 1, 1, 0},  {1, 1, 1, 6},  {2, 1, 1, 6},  {3, 1, 4, -3}, {4, 4, 1, 6},
      {5, 1, 4, -3}, {6, 1, 4, -3}, {7, 1, 4, -3}, {8, 1, 4, -3}, {9, 1, 4, -3},
  };
  usesym_testing::water_c2v();
  for (const ScfCase& c : cases) {
    SCOPED_TRACE("isymm " + std::to_string(c.isymm));
    fill_pair_tables(99);
    symflag.isymm = c.isymm;
    SYMSCF();
    Ops all{1, 2, 3, 4};
    EXPECT_EQ(grid_list(), c.ngrdop == 4 ? all : Ops{1});
    EXPECT_EQ(fold_list(), c.nfoldop == 4 ? all : Ops{1});
    if (c.isympr33 == 0) {
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          EXPECT_EQ(symatm.isympr(i, j), 99);
          EXPECT_EQ(symatm.iopspr(i, j), 99);
          EXPECT_EQ(symops.iprfac(i, j), 99);
        }
    } else {
      EXPECT_EQ(symatm.isympr(3, 3), c.isympr33);
      expect_orbit_tables(fold_list());
    }
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(UsesymSwitch, ScfPrintLine) {
  usesym_testing::water_c2v();
  symflag.igrdsym = 3;
  kwopts.ip(198) = 2;
  SYMSCF();
  EXPECT_EQ(out(), Lines{"  SCF Sym Flags :           8           3           1           4"});
}

// Water in C2v, the default level: the equivalent pairs of the two hydrogens.
TEST_F(UsesymSwitch, WaterPairTables) {
  usesym_testing::water_c2v();
  fill_pair_tables(99);
  SYMSCF();
  EXPECT_EQ(symatm.isympr(3, 3), -3);
  EXPECT_EQ(symatm.isympr(3, 1), -2);
  EXPECT_EQ(symatm.isympr(3, 2), 5);
  EXPECT_EQ(symatm.isympr(1, 3), -2);
  EXPECT_EQ(symatm.isympr(2, 3), -5);
  EXPECT_EQ(symops.iprfac(2, 2), 2);
  EXPECT_EQ(symops.iprfac(2, 1), 2);
  EXPECT_EQ(symops.iprfac(1, 2), 2);
  EXPECT_EQ(symops.iprfac(1, 1), 1);
  EXPECT_EQ(symops.iprfac(3, 2), 1);
  EXPECT_EQ(symops.iprfac(2, 3), 1);
  EXPECT_EQ(symops.iprfac(3, 3), 0);
  EXPECT_EQ(symops.iprfac(3, 1), 0);
  EXPECT_EQ(symops.iprfac(1, 3), 0);
  // H2 goes onto H1 first under the C2 (operation 2); the upper triangle
  // comes out transposed.
  EXPECT_EQ(symatm.iopspr(3, 3), 2);
  EXPECT_EQ(symatm.iopspr(3, 1), 2);
  EXPECT_EQ(symatm.iopspr(1, 3), -2);
  EXPECT_EQ(symatm.iopspr(1, 2), -1);
  EXPECT_EQ(symatm.iopspr(2, 1), 1);
  expect_orbit_tables({1, 2, 3, 4});
}

// Ammonia: the pair (H3, H1) goes onto the canonical (H2, H1) under the C3
// only with its images transposed; (H3, H2) comes out straight under C3^2.
TEST_F(UsesymSwitch, AmmoniaTransposedPair) {
  usesym_testing::ammonia_c3v();
  ASSERT_EQ(symmap.iopmap(4, 2), 2);
  ASSERT_EQ(symmap.iopmap(2, 2), 3);
  EXPECT_EQ(symatm.isympr(4, 2), -5);
  EXPECT_EQ(symatm.iopspr(4, 2), -2);
  EXPECT_EQ(symatm.iopspr(4, 3), 3);
  EXPECT_EQ(symops.iprfac(3, 2), 3);
  EXPECT_EQ(symops.iprfac(2, 2), 3);
  EXPECT_EQ(symops.iprfac(2, 1), 3);
  expect_orbit_tables({1, 2, 3, 4, 5, 6});
  // The subgroup of one mirror plane through H1 (operation 4): H2 and H3
  // exchanged, H1 in place.
  IRATPR(2, Ops{1, 4}.data());
  EXPECT_EQ(symmap.iopmap(2, 4), 2);
  expect_orbit_tables({1, 4});
  EXPECT_EQ(symops.iprfac(3, 3), 2);
  EXPECT_EQ(symops.iprfac(2, 2), 1);
}

// Level 4 with four operations: the grid takes them all, the fold the
// identity alone, so every pair is its own canonical pair.
TEST_F(UsesymSwitch, Level4IdentityFold) {
  usesym_testing::water_c2v();
  fill_pair_tables(99);
  symflag.isymm = 4;
  SYMSCF();
  EXPECT_EQ(grid_list(), (Ops{1, 2, 3, 4}));
  EXPECT_EQ(fold_list(), Ops{1});
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(symatm.isympr(i, j), i >= j ? packed(i, j) : -packed(i, j));
      EXPECT_EQ(symatm.iopspr(i, j), i >= j ? 1 : -1);
      EXPECT_EQ(symops.iprfac(i, j), 1);
    }
}

TEST_F(UsesymSwitch, SingleAtom) {
  usesym_testing::set_group({{8, 0, 0, 0}},
                            {{"E", usesym_testing::rz(0)},
                             {"C2", usesym_testing::rz(M_PI)},
                             {"sigma_xz", usesym_testing::mirror(0, 1, 0)},
                             {"sigma_yz", usesym_testing::mirror(1, 0, 0)}},
                            "C2v");
  symatm.isympr(1, 1) = symatm.iopspr(1, 1) = symops.iprfac(1, 1) = 99;
  symops.iprfac(2, 2) = symops.iprfac(1, 2) = 55;
  SYMSCF();
  EXPECT_EQ(symatm.isympr(1, 1), 1);
  EXPECT_EQ(symatm.iopspr(1, 1), 1);
  EXPECT_EQ(symops.iprfac(1, 1), 1);
  // Nothing beyond the atoms is touched.
  EXPECT_EQ(symops.iprfac(2, 2), 55);
  EXPECT_EQ(symops.iprfac(1, 2), 55);
}

// An iopspr entry that no operation of the list explains keeps its value:
// under the C2 alone (a list without the identity) the pair (O, H1) is
// canonical, and its upper entry (1, 2) maps onto no pair of index 2.
TEST_F(UsesymSwitch, IopsprWithoutMatchKept) {
  usesym_testing::water_c2v();
  symatm.iopspr(1, 2) = 42;
  IRATPR(1, Ops{2}.data());
  EXPECT_EQ(symatm.isympr(2, 1), 2);
  EXPECT_EQ(symatm.isympr(1, 2), -2);
  EXPECT_EQ(symatm.iopspr(1, 2), 42);
  EXPECT_EQ(symatm.iopspr(3, 3), 2);
}

TEST_F(UsesymSwitch, IratprPrints) {
  usesym_testing::water_c2v();
  kwopts.ip(197) = 4;
  IRATPR(4, Ops{1, 2, 3, 4}.data());
  const Lines expect = {
      "  iratpr            4",
      "   1   2   3   4",
      "  iopmap            1",
      "   1   1   1   1",
      "  iopmap            2",
      "   2   3   2   3",
      "  iopmap            3",
      "   3   2   3   2",
      "  Atom Pair Symmetry Correlation",
      "   1  -2  -2",
      "   2   3  -5",
      "  -2   5  -3",
      "",
      "  Atom Pair Symmetry Factor",
      "   1   2   0",
      "   2   2   1",
      "   0   1   0",
      "",
      "  Atom Pair Operators",
      "   1  -1  -2",
      "   1   1  -1",
      "   2   1   2",
      "",
  };
  EXPECT_EQ(out(), expect);
}

TEST_F(UsesymSwitch, IratprPrintLevels) {
  usesym_testing::water_c2v();
  const std::pair<int, std::size_t> levels[] = {{1, 0}, {2, 10}, {3, 15}, {4, 23}};
  for (const auto& [ip, n] : levels) {
    const std::string name = "out" + std::to_string(ip);
    dir_.connect_output(name);
    kwopts.ip(197) = ip;
    IRATPR(4, Ops{1, 2, 3, 4}.data());
    EXPECT_EQ(dir_.lines(name).size(), n) << "ip(197) " << ip;
  }
}

// A row longer than 16 atoms continues on a second line.
TEST_F(UsesymSwitch, IratprRowsWrapAt16) {
  std::vector<usesym_testing::Atom> atoms;
  for (int k = 0; k < 17; ++k) atoms.push_back({1, 1.5 * k, 0, 0});
  usesym_testing::set_group(atoms, {{"E", usesym_testing::rz(0)}}, "C1");
  kwopts.ip(197) = 2;
  IRATPR(1, Ops{1}.data());
  const Lines v = out();
  ASSERT_EQ(v.size(), 2u * (1u + 2u * 17u + 1u));
  EXPECT_EQ(v[1], "   1  -2  -4  -7 -11 -16 -22 -29 -37 -46 -56 -67 -79 -92-106-121");
  EXPECT_EQ(v[2], "-137");
}

// ---- IJM --------------------------------------------------------------------

TEST(UsesymIjm, KnownIndices) {
  const struct {
    int ij, i, j;
  } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 3, 1}, {-4, 1, 3}, {6, 3, 3}, {7, 4, 1}, {-2, 1, 2}, {20100, 200, 200}};
  for (const auto& c : cases) {
    int i = 0, j = 0;
    IJM(c.ij, i, j);
    EXPECT_EQ(std::make_pair(i, j), std::make_pair(c.i, c.j)) << c.ij;
  }
}

TEST(UsesymIjm, RoundTripAllPairs) {
  int bad = 0;
  for (int i = 1; i <= 3000; ++i)
    for (int j = 1; j <= i; ++j) {
      const int p = i * (i - 1) / 2 + j;
      int a = 0, b = 0, c = 0, d = 0;
      IJM(p, a, b);
      IJM(-p, c, d);
      if (a != i || b != j || c != j || d != i) ++bad;
    }
  EXPECT_EQ(bad, 0);
}

// Packed indices above 2^30, where twice the index no longer fits in 32 bits,
// up to the largest 32-bit index (row 65536, column 32767).
TEST(UsesymIjm, LargestIndices) {
  for (long long i : {46340LL, 46341LL, 46342LL, 65535LL})
    for (long long j = 1; j <= i; ++j) {
      const long long p = i * (i - 1) / 2 + j;
      int a = 0, b = 0;
      IJM(static_cast<int>(p), a, b);
      ASSERT_TRUE(a == i && b == j) << p;
      IJM(-static_cast<int>(p), a, b);
      ASSERT_TRUE(a == j && b == i) << p;
    }
  int a = 0, b = 0;
  IJM(INT_MAX, a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(65536, 32767));
  IJM(-INT_MAX, a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(32767, 65536));
}

// ---- SYMGRID ----------------------------------------------------------------

TEST_F(UsesymSwitch, GridLevels) {
  const std::pair<int, int> cases[] = {{-2, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {8, 3}, {9, 3}};
  for (const auto& [isymm, igrdsym] : cases) {
    symflag.isymm = isymm;
    symflag.igrdsym = 77;
    SYMGRID();
    EXPECT_EQ(symflag.igrdsym, igrdsym) << "isymm " << isymm;
  }
  EXPECT_TRUE(out().empty());
  kwopts.ip(198) = 2;
  symflag.isymm = 8;
  SYMGRID();
  EXPECT_EQ(out(), (Lines{"  Grid Sym Flags : isymm,igrdsym ", "  Grid Sym Flags :            8           3"}));
}

// ---- SYMRWR1 ----------------------------------------------------------------

// Water's items: 1 (O) and 2 (H1) irreducible, 3 (H2) reducible onto H1,
// 4 the long-range item. Subgroups: 1 {E}; 2 the whole group (site of O);
// 3 {E, sigma_xz} (site of each H, the molecular plane), with coset
// representatives E, C2.
void water_items() {
  usesym_testing::water_c2v();
  symgrp.nsu = 3;
  symgrp.nop(1) = 1;
  symgrp.isubgr(1, 1) = 1;
  symgrp.nop(2) = 4;
  for (int m = 1; m <= 4; ++m) symgrp.isubgr(m, 2) = m;
  symgrp.nop(3) = 2;
  symgrp.isubgr(1, 3) = 1;
  symgrp.isubgr(2, 3) = 3;
  symgrp.ncomsu(1) = 4;
  for (int m = 1; m <= 4; ++m) symgrp.icomsu(m, 1) = m;
  symgrp.ncomsu(2) = 1;
  symgrp.icomsu(1, 2) = 1;
  symgrp.ncomsu(3) = 2;
  symgrp.icomsu(1, 3) = 1;
  symgrp.icomsu(2, 3) = 2;
  rwrtab.nsrwr = 3;
  rwrtab.ntrwr = 4;
  const int irr[] = {2, 3, -2, 1}, grp[] = {2, 3, 3, 2};
  for (int k = 1; k <= 4; ++k) {
    rwrtab.iarwr(k) = k <= 3 ? k : 0;
    rwrtab.irrwr(k) = irr[k - 1];
    rwrtab.irwrgr(k) = grp[k - 1];
  }
}

struct RwrCase {
  int isymm, nrwr;
  int lskip;
  Ops grid, fold;
  bool iratpr;
};

TEST_F(UsesymSwitch, RwrListsPerItem) {
  const Ops all{1, 2, 3, 4};
  const RwrCase cases[] = {
      {8, 4, 0, {1}, all, true},           // the long-range item
      {8, 1, 0, {1}, all, true},           // O: its subgroup is the group
      {8, 2, 0, {1, 2}, {1, 3}, true},     // H1: one operation per coset
      {8, 3, 1, {1}, {1}, true},           // H2 reducible: skipped
      {7, 2, 0, {1, 2}, {1, 3}, true},
      {7, 3, 1, {1}, {1}, true},
      {9, 3, 0, {1, 2}, {1, 3}, true},     // level 9 takes every item
      {6, 2, 0, all, {1, 3}, true},        // grid list of the whole group
      {6, 3, 1, all, {1}, true},
      {6, 4, 0, all, all, true},
      {5, 3, 0, all, {1}, true},
      {4, 2, 0, all, {1}, true},
      {3, 2, 0, {1}, {1}, true},
      {1, 3, 0, {1}, {1}, true},
      {0, 2, 0, {1}, {1}, false},
  };
  water_items();
  for (const RwrCase& c : cases) {
    SCOPED_TRACE("isymm " + std::to_string(c.isymm) + " nrwr " + std::to_string(c.nrwr));
    fill_pair_tables(99);
    symflag.isymm = c.isymm;
    rwrtab.nrwr = c.nrwr;
    std::int32_t lskip = 7;
    SYMRWR1(lskip);
    EXPECT_EQ(lskip, c.lskip);
    EXPECT_EQ(grid_list(), c.grid);
    EXPECT_EQ(fold_list(), c.fold);
    if (c.iratpr)
      expect_orbit_tables(c.fold);
    else
      EXPECT_EQ(symatm.isympr(3, 3), 99);
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(UsesymSwitch, RwrPrintLines) {
  water_items();
  kwopts.ip(198) = 2;
  symflag.isymm = 8;
  rwrtab.nrwr = 2;
  std::int32_t lskip = 0;
  SYMRWR1(lskip);
  const Lines expect = {
      "  symrwr1 : nrwr,ngrdop,lskip            2           2           0",
      "  symrwr1 : igrdop            1           2",
      "  symrwr1 : nrwr,nfoldop            2           2",
      "  symrwr1 : ifoldop            1           3",
      "  RWR Sym Flags :           8           0           2           2",
  };
  EXPECT_EQ(out(), expect);
}

TEST_F(UsesymSwitchDeath, RwrLongRangeSplit) {
  water_items();
  const Lines expect = {"  Fatal error in symrwr1 ", "  Can not have Long Range splitting of RWR",
                        "  When using symmetry"};
  // Grid part: an item beyond nsrwr + 1 at level 7.
  symflag.isymm = 7;
  rwrtab.nrwr = 5;
  EXPECT_EQ(dir_.fatal_message([] {
              std::int32_t l = 0;
              SYMRWR1(l);
            }),
            expect);
  // Fold part at level 6 (no grid check there): beyond ntrwr + 1.
  symflag.isymm = 6;
  rwrtab.nrwr = 6;
  EXPECT_EQ(dir_.fatal_message([] {
              std::int32_t l = 0;
              SYMRWR1(l);
            }),
            expect);
}

// At level 6 the item just past nsrwr + 1 passes both checks and is skipped.
TEST_F(UsesymSwitch, RwrItemPastShortRangeAtLevel6) {
  water_items();
  symflag.isymm = 6;
  rwrtab.nrwr = 5;
  std::int32_t lskip = 0;
  SYMRWR1(lskip);
  EXPECT_EQ(lskip, 1);
  EXPECT_EQ(fold_list(), Ops{1});
}

}  // namespace
