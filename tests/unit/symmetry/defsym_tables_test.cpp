// The multiplication table, the inverses, the d, f and g rotations, the
// atom-pair tables and the site groups of atom pairs, each against its
// straightforward form kept here (every product through SGEMM, every
// search over all operations in order): the same entries and the same bits
// on the point-group library's results for every reference molecule
// (Abelian and not, cubic, icosahedral, linear, atoms), on operation lists
// with near copies of operations, and on atom maps that are no group.
#include "main/symmetry/defsym_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/matprint.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/refmolecules.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"
#include "tests/unit/symmetry/symmetry_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

using symmetry_testing::reset_symmetry_blocks;
using symmetry_testing::zero;

template <class T>
bool same_bits(const T* a, const T* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(T)) == 0;
}

// ---- The straightforward forms ---------------------------------------------

struct Table {
  std::vector<int> multab;  // column-major nsymop x nsymop
  double emax = -1.0;
  int imax = 1, jmax = 1;
};

// Every product through SGEMM, the first operation within 1e-4 over all.
Table plain_tblmul() {
  const int n = symcnt.nsymop;
  Table t;
  t.multab.assign(static_cast<std::size_t>(n * n), 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double p[9];
      SGEMM("n", "n", 3, 3, 3, 1.0, symmap.rotop.at(1, 1, i), 3, symmap.rotop.at(1, 1, j), 3, 0.0, p, 3);
      int found = 0;
      double err = 0.0;
      for (int k = 1; k <= n && found == 0; ++k) {
        const double* r = symmap.rotop.at(1, 1, k);
        double s = 0.0;
        for (int e = 0; e < 9; ++e) s += std::abs(p[e] - r[e]);
        if (s < sp(1e-4)) {
          found = k;
          err = s;
        }
      }
      t.multab[static_cast<std::size_t>((i - 1) + n * (j - 1))] = found;
      if (found != 0 && err > t.emax) {
        t.emax = err;
        t.imax = i;
        t.jmax = j;
      }
    }
  return t;
}

std::vector<int> plain_rotinv() {
  const int n = symcnt.nsymop;
  std::vector<int> inv(static_cast<std::size_t>(n), 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n && inv[static_cast<std::size_t>(i - 1)] == 0; ++j) {
      double p[9];
      SGEMM("n", "n", 3, 3, 3, 1.0, symmap.rotop.at(1, 1, i), 3, symmap.rotop.at(1, 1, j), 3, 0.0, p, 3);
      double s = 0.0;
      for (int e = 0; e < 9; ++e) s += std::abs(p[e] - (e % 4 == 0 ? 1.0 : 0.0));
      if (s < sp(1e-6)) inv[static_cast<std::size_t>(i - 1)] = j;
    }
  return inv;
}

// The six matrices of every operation: ao by GETLROT, sh = U^T (ao T) by
// two SGEMM calls on 45 x 45 scratch.
struct Rotations {
  std::vector<double> dao, dsh, fao, fsh, gao, gsh;
};

Rotations plain_setdfgop() {
  Rotations r;
  const int n = symcnt.nsymop;
  struct Type {
    int l, nf;
    std::vector<double>*ao, *sh;
  };
  const Type types[] = {{3, 6, &r.dao, &r.dsh}, {4, 10, &r.fao, &r.fsh}, {5, 15, &r.gao, &r.gsh}};
  for (const Type& t : types) {
    std::vector<double> tm(45 * 45), um(45 * 45);
    MATZLM("getshao", t.l, tm.data());
    MATZLM("getaosh", t.l, um.data());
    const std::size_t sz = static_cast<std::size_t>(t.nf * t.nf);
    t.ao->assign(sz * static_cast<std::size_t>(n), 0.0);
    t.sh->assign(sz * static_cast<std::size_t>(n), 0.0);
    for (int k = 1; k <= n; ++k) {
      double* ao = t.ao->data() + sz * static_cast<std::size_t>(k - 1);
      double* sh = t.sh->data() + sz * static_cast<std::size_t>(k - 1);
      GETLROT(symmap.rotop.at(1, 1, k), ao, t.nf, t.l, 0);
      std::vector<double> s(45 * 45, 0.0);
      SGEMM("n", "n", t.nf, t.nf, t.nf, 1.0, ao, t.nf, tm.data(), 45, 0.0, s.data(), 45);
      SGEMM("t", "n", t.nf, t.nf, t.nf, 1.0, um.data(), 45, s.data(), 45, 0.0, sh, t.nf);
    }
  }
  return r;
}

void expect_rotations(const Rotations& r) {
  const std::size_t n = static_cast<std::size_t>(symcnt.nsymop);
  EXPECT_TRUE(same_bits(r.dao.data(), symatm.rotdao.at(1, 1, 1), 36 * n));
  EXPECT_TRUE(same_bits(r.dsh.data(), symrot.rotdsh.at(1, 1, 1), 36 * n));
  EXPECT_TRUE(same_bits(r.fao.data(), symrot.rotfao.at(1, 1, 1), 100 * n));
  EXPECT_TRUE(same_bits(r.fsh.data(), symrot.rotfsh.at(1, 1, 1), 100 * n));
  EXPECT_TRUE(same_bits(r.gao.data(), symrot.rotgao.at(1, 1, 1), 225 * n));
  EXPECT_TRUE(same_bits(r.gsh.data(), symrot.rotgsh.at(1, 1, 1), 225 * n));
}

int packed(int a, int b) {
  const int hi = std::max(a, b), lo = std::min(a, b);
  return hi * (hi - 1) / 2 + lo;
}

// isympr and iopspr as the pair-by-pair, operation-by-operation search
// makes them, into the tables given (iopspr keeps entries it finds no
// operation for).
void plain_iratmpr(FArray<std::int32_t, plimit::npa, plimit::npa>& isympr,
                   FArray<std::int32_t, plimit::npa, plimit::npa>& iopspr) {
  const int natom = molsize.natom, n = symcnt.nsymop;
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= i; ++j) isympr(i, j) = packed(i, j);
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= i; ++j) {
      const int p = packed(i, j);
      int m = p;
      for (int k = 1; k <= n; ++k) m = std::min(m, packed(symmap.iopmap(i, k), symmap.iopmap(j, k)));
      if (m < p) isympr(i, j) = -m;
    }
  for (int b = 1; b <= natom; ++b)
    for (int k = 1; k < b; ++k) isympr(k, b) = -std::abs(isympr(b, k));
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= natom; ++k) {
      if (isympr(i, k) > 0) {
        iopspr(i, k) = 1;
        continue;
      }
      const int e = -isympr(i, k);
      for (int o = 1; o <= n; ++o) {
        const int a = symmap.iopmap(i, o), b = symmap.iopmap(k, o);
        if (packed(a, b) == e) {
          iopspr(i, k) = a >= b ? o : -o;
          break;
        }
      }
    }
}

// The subgroup list and isgpr as the pair-by-pair collection and the
// list-by-list comparison make them, from the list as it stands.
struct Subgroups {
  int nsu = 0;
  std::vector<std::vector<int>> lists;
  std::vector<int> isgpr;  // natom x natom, column-major
};

Subgroups plain_atprgrp() {
  const int natom = molsize.natom, n = symcnt.nsymop;
  Subgroups g;
  g.nsu = symgrp.nsu;
  for (int s = 1; s <= symgrp.nsu; ++s) {
    std::vector<int> l;
    for (int m = 1; m <= symgrp.nop(s); ++m) l.push_back(symgrp.isubgr(m, s));
    g.lists.push_back(l);
  }
  auto lookup = [&](const std::vector<int>& ops) {
    for (int s = 1; s <= g.nsu; ++s)
      if (g.lists[static_cast<std::size_t>(s - 1)] == ops) return s;
    g.lists.push_back(ops);
    return ++g.nsu;
  };
  g.isgpr.assign(static_cast<std::size_t>(natom * natom), 0);
  auto at = [&](int i, int j) -> int& { return g.isgpr[static_cast<std::size_t>((i - 1) + natom * (j - 1))]; };
  for (int i = 1; i <= natom; ++i) {
    at(i, i) = symgrp.isgat(i);
    for (int j = 1; j < i; ++j) {
      at(i, j) = at(j, i) = 1;
      if (symatm.iatsym(i) == 0 || symatm.iatsym(j) == 0) continue;
      std::vector<int> ops;
      for (int k = 1; k <= n; ++k)
        if (symmap.iopmap(i, k) == i && symmap.iopmap(j, k) == j) ops.push_back(k);
      at(i, j) = at(j, i) = lookup(ops);
    }
  }
  return g;
}

void expect_subgroups(const Subgroups& g) {
  const int natom = molsize.natom;
  ASSERT_EQ(symgrp.nsu, g.nsu);
  for (int s = 1; s <= g.nsu; ++s) {
    const std::vector<int>& l = g.lists[static_cast<std::size_t>(s - 1)];
    ASSERT_EQ(symgrp.nop(s), static_cast<int>(l.size())) << s;
    for (int m = 1; m <= symgrp.nop(s); ++m) EXPECT_EQ(symgrp.isubgr(m, s), l[static_cast<std::size_t>(m - 1)]);
  }
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j)
      ASSERT_EQ(symgrp.isgpr(i, j), g.isgpr[static_cast<std::size_t>((i - 1) + natom * (j - 1))]) << i << " " << j;
}

// ---- Set-up ----------------------------------------------------------------

const std::map<std::string, int> kAtomicNumber = {{"H", 1},  {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},
                                                  {"F", 9},  {"P", 15},  {"S", 16},  {"Cl", 17}, {"Fe", 26},
                                                  {"Co", 27}, {"Cr", 24}, {"Si", 14}, {"Pt", 78}, {"Xe", 54},
                                                  {"W", 74},  {"U", 92},  {"Ru", 44}, {"Ni", 28}, {"Br", 35},
                                                  {"Ne", 10}, {"Ar", 18}};

// Shell transforms with zeros and signs in them, not symmetric, different
// per type: T(i, j) nonzero on the diagonal and on every third
// off-diagonal position, U another such pattern.
void store_sparse_transforms() {
  for (int l = 3; l <= 5; ++l) {
    const int n = shtab.ncart(l);
    std::vector<double> t(45 * 45, 0.0), u(45 * 45, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (i == j || (i + 2 * j + l) % 3 == 0) t[static_cast<std::size_t>(i + 45 * j)] = 0.3 + 0.1 * i - 0.07 * j;
        if (i == j || (2 * i + j) % 4 == 1) u[static_cast<std::size_t>(i + 45 * j)] = (i + j) % 2 ? -0.45 : 0.6 + 0.01 * l;
      }
    MATZLM("putshao", l, t.data());
    MATZLM("putaosh", l, u.data());
  }
}

void reset_blocks() {
  reset_symmetry_blocks();
  store_sparse_transforms();
}

void run_library(JobDir& dir, const RefMolecule& m) {
  salc_testing::start_exchange(dir);
  reset_blocks();
  symflag.isymm = 8;
  int i = 0;
  for (const RefCentre& c : m.centres) {
    ++i;
    const int z = kAtomicNumber.at(c.element);
    salc_testing::add_atom(i, z, c.x[0], c.x[1], c.x[2]);
    atprop.atmass(i) = 2.0 * z;
  }
  salc_testing::run_library();
}

class TablesTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_blocks();
  }
};

void expect_table(const Table& t) {
  const int n = symcnt.nsymop;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      ASSERT_EQ(symrun.multab(i, j), t.multab[static_cast<std::size_t>((i - 1) + n * (j - 1))]) << i << " " << j;
}

// The line of TBLMUL's print with the largest error, as the plain form
// finds it, next to the line TBLMUL printed.
void expect_error_line(JobDir& dir, const Table& t) {
  dir.connect_output("plain");
  fio::lwrite(iout.iout, " Maximum Error for Operation Pair ", t.imax, t.jmax, t.emax);
  const Lines plain = dir.lines("plain");
  const Lines printed = dir.lines("out");
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), plain.back());
  dir.connect_output();
}

// ---- Every reference molecule ----------------------------------------------

class EveryMolecule : public TablesTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryMolecule, TablesAndRotationsAreThoseOfThePlainForms) {
  run_library(dir_, reference_molecule(GetParam()));
  ASSERT_GT(symflag.isymm, 0);
  ASSERT_GE(symcnt.nsymop, 2);
  const Table table = plain_tblmul();
  const std::vector<int> inv = plain_rotinv();
  const Rotations rot = plain_setdfgop();
  kwopts.ip(198) = 3;
  TBLMUL();
  expect_table(table);
  expect_error_line(dir_, table);
  kwopts.ip(198) = 0;
  ROTINV();
  for (int i = 1; i <= symcnt.nsymop; ++i) EXPECT_EQ(symatm.iopinv(i), inv[static_cast<std::size_t>(i - 1)]) << i;
  SETDFGOP();
  expect_rotations(rot);
  // The rest of SETSYM0, then the tables of the atom pairs.
  IRATOM();
  auto isympr = std::make_unique<FArray<std::int32_t, plimit::npa, plimit::npa>>();
  auto iopspr = std::make_unique<FArray<std::int32_t, plimit::npa, plimit::npa>>();
  zero(*isympr);
  zero(*iopspr);
  plain_iratmpr(*isympr, *iopspr);
  IRATMPR();
  for (int i = 1; i <= molsize.natom; ++i)
    for (int k = 1; k <= molsize.natom; ++k) {
      ASSERT_EQ(symatm.isympr(i, k), (*isympr)(i, k)) << i << " " << k;
      ASSERT_EQ(symatm.iopspr(i, k), (*iopspr)(i, k)) << i << " " << k;
    }
  ATMGRP();
  const Subgroups groups = plain_atprgrp();
  ATPRGRP();
  expect_subgroups(groups);

  // A second SETSYM0 on the same operations gives the same bits; after a
  // change of the shell transforms the rotations follow the change.
  zero(symrun.multab);
  zero(symatm.rotdao);
  zero(symrot.rotdsh);
  zero(symrot.rotfao);
  zero(symrot.rotfsh);
  zero(symrot.rotgao);
  zero(symrot.rotgsh);
  SETSYM0();
  expect_table(table);
  expect_rotations(rot);
  for (int l = 3; l <= 5; ++l) {
    std::vector<double> t(45 * 45);
    MATZLM("getshao", l, t.data());
    t[1] += 0.25;
    MATZLM("putshao", l, t.data());
  }
  const Rotations changed = plain_setdfgop();
  SETDFGOP();
  expect_rotations(changed);
}

// Every reference molecule with symmetry that fits the atom table.
std::vector<std::string> molecule_names() {
  std::vector<std::string> v;
  for (const RefMolecule& m : reference_molecules())
    if (m.group != "C1" && m.centres.size() <= static_cast<std::size_t>(plimit::npa)) v.push_back(m.name);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Library, EveryMolecule, ::testing::ValuesIn(molecule_names()),
                         [](const auto& info) { return info.param; });

// ---- Operation lists made by hand ------------------------------------------

using Mat3 = std::array<double, 9>;

Mat3 rot_z(double a) {
  return {std::cos(a), std::sin(a), 0.0, -std::sin(a), std::cos(a), 0.0, 0.0, 0.0, 1.0};
}

void set_rotop(const std::vector<Mat3>& ops) {
  symcnt.nsymop = static_cast<int>(ops.size());
  for (int k = 1; k <= symcnt.nsymop; ++k)
    std::copy(ops[static_cast<std::size_t>(k - 1)].begin(), ops[static_cast<std::size_t>(k - 1)].end(),
              symmap.rotop.at(1, 1, k));
}

// Near copies of operations within the tolerance of the table: the first
// operation within it wins, whichever of the copies is nearer.
TEST_F(TablesTest, NearCopiesOfOperationsTakeTheFirstWithinTheTolerance) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* what;
    std::vector<Mat3> ops;
  };
  auto shifted = [](Mat3 m, int e, double d) {
    m[static_cast<std::size_t>(e)] += d;
    return m;
  };
  const std::vector<Case> cases = {
      {"C4 with a near copy of E", {rot_z(0), rot_z(pi / 2), rot_z(pi), rot_z(3 * pi / 2), shifted(rot_z(0), 4, 3e-5)}},
      {"a near copy first", {shifted(rot_z(0), 0, -2e-5), rot_z(0), rot_z(pi), shifted(rot_z(pi), 8, 4e-5)}},
      {"copies at the edge of the tolerance",
       {rot_z(0), shifted(rot_z(0), 3, 9.99e-5), shifted(rot_z(0), 3, -9.99e-5), rot_z(pi)}},
      {"exact duplicates", {rot_z(0), rot_z(2 * pi / 3), rot_z(4 * pi / 3), rot_z(2 * pi / 3), rot_z(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_rotop(c.ops);
    const Table t = plain_tblmul();
    ASSERT_EQ(std::count(t.multab.begin(), t.multab.end(), 0), 0);
    kwopts.ip(198) = 3;
    TBLMUL();
    expect_table(t);
    expect_error_line(dir_, t);
    kwopts.ip(198) = 0;
  }
}

// Elements beyond a rotation's size and one that is not a number: the
// first operation within the tolerance all the same, or no table.
TEST_F(TablesTest, MatricesThatAreNoRotations) {
  // M = [1 0 0; 0 1 0; 2.5 0 -1] is its own inverse.
  const Mat3 m = {1.0, 0.0, 2.5, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  set_rotop({rot_z(0), m});
  const Table t = plain_tblmul();
  ASSERT_EQ(std::count(t.multab.begin(), t.multab.end(), 0), 0);
  TBLMUL();
  expect_table(t);
  Mat3 nan = rot_z(0);
  nan[4] = std::nan("");
  set_rotop({rot_z(0), nan});
  EXPECT_EQ(dir_.fatal_message([] { TBLMUL(); }), Lines{"  Error in forming symmetry multiplication table"});
}

// Atom maps that are no group action (each operation an arbitrary map, some
// not one to one, some atoms sent to themselves by no operation): the same
// tables, and the entries with no operation to their canonical pair keep
// what they held.
TEST_F(TablesTest, PairTablesOfArbitraryAtomMaps) {
  std::mt19937 g(7);
  for (int trial = 0; trial < 12; ++trial) {
    const int natom = 1 + static_cast<int>(g() % 40);
    const int nop = 1 + static_cast<int>(g() % 9);
    SCOPED_TRACE("natom " + std::to_string(natom) + " nop " + std::to_string(nop));
    molsize.natom = natom;
    symcnt.nsymop = nop;
    for (int o = 1; o <= nop; ++o) {
      std::vector<int> perm(static_cast<std::size_t>(natom));
      for (int a = 0; a < natom; ++a) perm[static_cast<std::size_t>(a)] = a + 1;
      std::shuffle(perm.begin(), perm.end(), g);
      for (int a = 1; a <= natom; ++a) {
        int b = perm[static_cast<std::size_t>(a - 1)];
        if (trial % 3 == 1 && g() % 4 == 0) b = 1 + static_cast<int>(g() % natom);  // not one to one
        if (trial % 3 == 2 && o == 1) b = a;                                         // a first identity
        symmap.iopmap(a, o) = b;
      }
    }
    auto isympr = std::make_unique<FArray<std::int32_t, plimit::npa, plimit::npa>>();
    auto iopspr = std::make_unique<FArray<std::int32_t, plimit::npa, plimit::npa>>();
    for (int i = 1; i <= natom; ++i)
      for (int k = 1; k <= natom; ++k) (*iopspr)(i, k) = symatm.iopspr(i, k) = 1000 + i + k;
    plain_iratmpr(*isympr, *iopspr);
    IRATMPR();
    for (int i = 1; i <= natom; ++i)
      for (int k = 1; k <= natom; ++k) {
        ASSERT_EQ(symatm.isympr(i, k), (*isympr)(i, k)) << i << " " << k;
        ASSERT_EQ(symatm.iopspr(i, k), (*iopspr)(i, k)) << i << " " << k;
      }
    // Site groups of the pairs from a subgroup list that holds lists out of
    // order, out of range and repeated.
    for (int a = 1; a <= natom; ++a) {
      symatm.iatsym(a) = g() % 5 == 0 ? 0 : 1;
      symgrp.isgat(a) = 1;
    }
    symgrp.nsu = 4;
    symgrp.nop(1) = 1;
    symgrp.isubgr(1, 1) = 1;
    symgrp.nop(2) = 2;
    symgrp.isubgr(1, 2) = 2;
    symgrp.isubgr(2, 2) = 1;
    symgrp.nop(3) = 1;
    symgrp.isubgr(1, 3) = nop + 1;
    symgrp.nop(4) = 1;
    symgrp.isubgr(1, 4) = 1;
    const Subgroups groups = plain_atprgrp();
    ATPRGRP();
    expect_subgroups(groups);
  }
}

}  // namespace
