// Symmetry of the RWR items: classification of the items, the per-atom
// tables of a shell list, the column shell list, block exchange with the
// packed matrix, block rotations, folding and the right-hand sides of a
// reducible item, on water (C2v) and ammonia (C3v) set up by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/constants.hpp"
#include "main/symmetry/usesym.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using usesym_testing::ammonia_c3v;
using usesym_testing::water_c2v;

// A dense column-major matrix of the tests.
struct Mat {
  int nr = 0, nc = 0;
  std::vector<double> v;
  Mat(int r, int c) : nr(r), nc(c), v(static_cast<std::size_t>(r) * c, 0.0) {}
  double& operator()(int i, int j) { return v[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nr]; }
  double operator()(int i, int j) const {
    return v[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nr];
  }
};

Mat operator*(const Mat& a, const Mat& b) {
  Mat c(a.nr, b.nc);
  for (int i = 1; i <= a.nr; ++i)
    for (int j = 1; j <= b.nc; ++j) {
      double s = 0;
      for (int k = 1; k <= a.nc; ++k) s += a(i, k) * b(k, j);
      c(i, j) = s;
    }
  return c;
}

Mat transpose(const Mat& a) {
  Mat t(a.nc, a.nr);
  for (int i = 1; i <= a.nr; ++i)
    for (int j = 1; j <= a.nc; ++j) t(j, i) = a(i, j);
  return t;
}

double max_diff(const Mat& a, const Mat& b) {
  double d = 0;
  for (std::size_t k = 0; k < a.v.size(); ++k) d = std::max(d, std::abs(a.v[k] - b.v[k]));
  return d;
}

int nfun(int code) {
  switch (code) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 6;
    case 4: return 10;
    case 5: return 15;
    case -3: return 5;
    case -4: return 7;
    case -5: return 9;
  }
  return 0;
}

// The rotation of one shell under operation op, built directly from rotop
// (GETLROT for the Cartesian d, f and g shells) or, for the spherical codes,
// from the leading block of the stored shell rotation.
Mat shell_rot(int code, int op) {
  const int n = nfun(code);
  Mat r(n, n);
  if (code == 1) {
    r(1, 1) = 1;
  } else if (code >= 2) {
    std::vector<double> a(15 * 15);
    GETLROT(symmap.rotop.at(1, 1, op), a.data(), 15, code, 0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) r(i, j) = a[static_cast<std::size_t>(i - 1 + (j - 1) * 15)];
  } else {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        if (code == -3) r(i, j) = symrot.rotdsh(i, j, op);
        if (code == -4) r(i, j) = symrot.rotfsh(i, j, op);
        if (code == -5) r(i, j) = symrot.rotgsh(i, j, op);
      }
  }
  return r;
}

// Block-diagonal rotation of a run of shells.
Mat block_rot(const std::vector<int>& codes, int op, bool transposed = false) {
  int n = 0;
  for (int c : codes) n += nfun(c);
  Mat r(n, n);
  int o = 0;
  for (int c : codes) {
    Mat s = shell_rot(c, op);
    if (transposed) s = transpose(s);
    for (int i = 1; i <= s.nr; ++i)
      for (int j = 1; j <= s.nc; ++j) r(o + i, o + j) = s(i, j);
    o += s.nr;
  }
  return r;
}

// Stored Cartesian d, f and g rotations of every operation from rotop.
void fill_cartesian_rotations() {
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    const double* rot = symmap.rotop.at(1, 1, k);
    GETLROT(rot, symatm.rotdao.at(1, 1, k), 6, 3, 0);
    GETLROT(rot, symrot.rotfao.at(1, 1, k), 10, 4, 0);
    GETLROT(rot, symrot.rotgao.at(1, 1, k), 15, 5, 0);
  }
}

// Shell list k from (atom, type code) pairs.
void set_list(int k, const std::vector<std::pair<int, int>>& shells) {
  rwrtab.nshrwr(k) = static_cast<int>(shells.size());
  for (int l = 1; l <= rwrtab.nshrwr(k); ++l) {
    rwrtab.iashrw(l, k) = shells[static_cast<std::size_t>(l - 1)].first;
    rwrtab.ltyrwr(l, k) = shells[static_cast<std::size_t>(l - 1)].second;
  }
}

// Shell list 1 and its per-atom tables from per-atom shell codes (atoms
// without codes have no shells).
int use_list1(const std::vector<std::vector<int>>& codes) {
  std::vector<std::pair<int, int>> shells;
  int nt = 0;
  for (int a = 1; a <= static_cast<int>(codes.size()); ++a)
    for (int c : codes[static_cast<std::size_t>(a - 1)]) {
      shells.push_back({a, c});
      nt += nfun(c);
    }
  set_list(1, shells);
  USEIBC(1, nt, 1);
  return nt;
}

// Short-range items 1..natom on their atoms and the long-range item.
void set_items() {
  rwrtab.nsrwr = molsize.natom;
  rwrtab.ntrwr = molsize.natom + 1;
  for (int k = 1; k <= molsize.natom; ++k) rwrtab.iarwr(k) = k;
}

// Subgroup list: 1 {E}, 2 the whole group, then the given site groups.
void set_subgroups(const std::vector<std::vector<int>>& extra) {
  symgrp.nsu = 1;
  symgrp.nop(1) = 1;
  symgrp.isubgr(1, 1) = 1;
  auto add = [](const std::vector<int>& ops) {
    const int s = ++symgrp.nsu;
    symgrp.nop(s) = static_cast<int>(ops.size());
    for (int m = 1; m <= symgrp.nop(s); ++m) symgrp.isubgr(m, s) = ops[static_cast<std::size_t>(m - 1)];
  };
  if (symcnt.nsymop > 1) {
    std::vector<int> all;
    for (int k = 1; k <= symcnt.nsymop; ++k) all.push_back(k);
    add(all);
  }
  for (const auto& e : extra) add(e);
}

class Rwr : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    molsize = molsize_blk{};
    atomtab = atomtab_blk{};
    symflag = symflag_blk{};
    symcnt = symcnt_blk{};
    symmap = symmap_blk{};
    symatm = symatm_blk{};
    symrot = symrot_blk{};
    symops = symops_blk{};
    rwrtab = rwrtab_blk{};
    rwratm = rwratm_blk{};
    symgrp.nsu = 0;
    PREPL();
  }
};

// ---- SYMRWR0 ----------------------------------------------------------------

TEST_F(Rwr, OneOperationMakesEveryItemIrreducible) {
  usesym_testing::set_group({{8, 0, 0, 0.2}, {1, 1.4, 0, -0.9}, {1, -1.4, 0, -0.9}}, {{"E", usesym_testing::rz(0)}},
                            "C1");
  set_subgroups({});
  for (int a = 1; a <= 3; ++a) symgrp.isgpr(a, a) = 1;
  set_items();
  SYMRWR0();
  const int irr[] = {2, 3, 4, 1}, lst[] = {4, 1, 2, 3};
  EXPECT_EQ(rwrtab.nirrwr, 4);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(rwrtab.irrwr(k), irr[k - 1]) << k;
    EXPECT_EQ(rwrtab.irwrgr(k), 1) << k;
    EXPECT_EQ(rwrtab.irwrop(k), 0) << k;
    EXPECT_EQ(rwrtab.irrlst(k), lst[k - 1]) << k;
  }
}

struct ClassCase {
  const char* name;
  std::function<void()> group;
  std::vector<std::vector<int>> sites;  // site groups after {E} and the group
  std::vector<int> isgat;               // subgroup of each atom
  std::vector<int> irrwr, irwrop, irrlst;
};

class RwrClass : public JobTest<::testing::TestWithParam<ClassCase>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    symatm = symatm_blk{};
    rwrtab = rwrtab_blk{};
  }
};

// Equivalent atoms: the item of a non-representative atom maps onto the
// item of the first image that is a representative, and irwrop is the
// inverse of that operation, so it carries the partner back onto the item.
TEST_P(RwrClass, ItemsOfEquivalentAtomsPointAtTheirPartner) {
  const ClassCase& c = GetParam();
  c.group();
  set_subgroups(c.sites);
  for (int a = 1; a <= molsize.natom; ++a) symgrp.isgpr(a, a) = c.isgat[static_cast<std::size_t>(a - 1)];
  set_items();
  SYMRWR0();
  const int n = rwrtab.ntrwr;
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(rwrtab.irrwr(k), c.irrwr[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(rwrtab.irwrop(k), c.irwrop[static_cast<std::size_t>(k - 1)]) << k;
    const int g = k == n ? 2 : c.isgat[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(rwrtab.irwrgr(k), g) << k;
    if (rwrtab.irrwr(k) < 0) {
      EXPECT_EQ(symmap.iopmap(-rwrtab.irrwr(k), rwrtab.irwrop(k)), k) << k;
    }
  }
  EXPECT_EQ(rwrtab.nirrwr, static_cast<int>(c.irrlst.size()));
  for (int i = 1; i <= rwrtab.nirrwr; ++i) EXPECT_EQ(rwrtab.irrlst(i), c.irrlst[static_cast<std::size_t>(i - 1)]);
}

// Water: the hydrogens lie in the plane of sigma_xz (operation 3). Ammonia:
// hydrogen k + 1 at azimuth 120 k degrees lies in the mirror plane at that
// azimuth (operations 4, 6, 5); C3 (2) and C3^2 (3) are each other's
// inverse, so irwrop tells the operation from its inverse.
INSTANTIATE_TEST_SUITE_P(
    Groups, RwrClass,
    ::testing::Values(ClassCase{"water", water_c2v, {{1, 3}}, {2, 3, 3}, {2, 3, -2, 1}, {0, 0, 2, 0}, {4, 1, 2}},
                      ClassCase{"ammonia",
                                ammonia_c3v,
                                {{1, 4}, {1, 6}, {1, 5}},
                                {2, 3, 4, 5},
                                {2, 3, -2, -2, 1},
                                {0, 0, 2, 3, 0},
                                {5, 1, 2}}),
    [](const ::testing::TestParamInfo<ClassCase>& i) { return std::string(i.param.name); });

TEST_F(Rwr, ClassificationListing) {
  water_c2v();
  set_subgroups({{1, 3}});
  symgrp.isgpr(1, 1) = 2;
  symgrp.isgpr(2, 2) = symgrp.isgpr(3, 3) = 3;
  set_items();
  kwopts.ip(198) = 3;
  SYMRWR0();
  const Lines out = dir_.lines();
  const Lines expect = {
      "  IR SR RWRs",
      "  rwr a b sam isympr(a,a) isympr(b,b) isympr(a,b) isymp(b,a)",
      "    1    1    1    1    1    1    1    1",
      "  nirr rwrgrp            2           2",
      "    2    2    2    1    3    3    3    3",
      "  nirr rwrgrp            3           3",
      "    3    3    3    1   -3   -3   -3   -3",
      "  NON-IR SR RWRs",
      "  rwr a b sam isympr(a,a) isympr(b,b) isympr(a,b) isymp(b,a)",
      "    3    3    3    1   -3   -3   -3   -3",
      "  rwr iop isa jsa isympr(isa,jsa) isympr(jsa,isa)",
      "    3    1    3    3   -3   -3",
      "    3    2    2    2    3    3",
      "  symrwr0  nrwr,iarwr,iarwr,irrwr,irwrgr,irwrop",
      " symrwr0    1    1    1    2    2    0",
      " symrwr0    2    2    2    3    3    0",
      " symrwr0    3    3    3   -2    3    2",
      " symrwr0    4    0    0    1    2    0",
  };
  EXPECT_EQ(out, expect);
}

struct FatalCase {
  const char* name;
  std::function<void()> spoil;
  Lines message;
};

class RwrClassFatal : public JobTest<::testing::TestWithParam<FatalCase>> {};

TEST_P(RwrClassFatal, Stops) {
  const FatalCase& c = GetParam();
  EXPECT_EQ(dir_.fatal_message([&] {
    water_c2v();
    set_subgroups({{1, 3}});
    symgrp.isgpr(1, 1) = 2;
    symgrp.isgpr(2, 2) = symgrp.isgpr(3, 3) = 3;
    set_items();
    c.spoil();
    SYMRWR0();
  }),
            c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RwrClassFatal,
    ::testing::Values(
        FatalCase{"two_long_range_items", [] { rwrtab.ntrwr = rwrtab.nsrwr + 2; },
                  {"  Long range splitting disabled with symmetry"}},
        FatalCase{"two_subgroups_of_full_order", [] { symgrp.nop(3) = 4; }, {"  Fatal error in symrwr0"}},
        FatalCase{"no_subgroup_of_full_order", [] { symgrp.nop(2) = 3; }, {"  Fatal error in symrwr0"}},
        // Item 2 on atom 3 and item 3 on atom 2: the partner of item 2 is
        // atom 2, whose item is not item 2.
        FatalCase{"items_not_numbered_by_atom",
                  [] {
                    rwrtab.iarwr(2) = 3;
                    rwrtab.iarwr(3) = 2;
                  },
                  {"  fatal error", "  krwr,iarwr(k),iarwr(k)           2           3           3"}},
        // An orbit without a representative: neither hydrogen item finds a
        // partner.
        FatalCase{"orbit_without_representative", [] { symatm.isympr(2, 2) = -3; },
                  {"  Found at least            2  in above list"}}),
    [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.name); });

// ---- USEIBC and USEIB ---------------------------------------------------------

TEST_F(Rwr, FunctionTablesOfAShellList) {
  water_c2v();
  rwrtab.mxnafd = 35;
  // Atom 1 every Cartesian type, atom 2 none, atom 3 the spherical ones.
  set_list(2, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {3, -3}, {3, -4}, {3, -5}});
  USEIBC(7, 56, 2);
  const int naf[] = {35, 0, 21}, nc[] = {5, 0, 3}, ias[] = {0, 0, 5}, nast[] = {0, 0, 35};
  for (int a = 1; a <= 3; ++a) {
    EXPECT_EQ(rwratm.nafrwr(a), naf[a - 1]) << a;
    EXPECT_EQ(rwratm.ncrwr(a), nc[a - 1]) << a;
    EXPECT_EQ(rwratm.iasrwr(a), ias[a - 1]) << a;
    EXPECT_EQ(rwratm.nastrw(a), nast[a - 1]) << a;
  }
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(Rwr, FunctionTablesReplaceTheOldOnesAndAreListed) {
  water_c2v();
  rwrtab.mxnafd = 10;
  set_list(1, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 1}, {3, 2}});
  USEIBC(1, 15, 1);
  set_list(2, {{2, 2}, {3, 2}});
  kwopts.ip(45) = 4;
  USEIBC(3, 6, 2);
  EXPECT_EQ(rwratm.nafrwr(1), 0);
  EXPECT_EQ(rwratm.ncrwr(1), 0);
  const Lines expect = {
      "  nl ia  nc  naf ll   ntt    useibc    3    6",
      "   1  2   1    3  2     3",
      "   2  3   1    3  2     6",
      "  useibc nrwr,ntt,nt(nrwr)            3           6           6",
      "  useibc ia nafrwr ncrwr iasrwr nastrw ",
      " useibc    1      0      0      0      0",
      " useibc    2      3      1      0      0",
      " useibc    3      3      1      1      3",
  };
  EXPECT_EQ(dir_.lines(), expect);
}

struct ListFatal {
  const char* name;
  std::vector<std::pair<int, int>> shells;
  int nt, mxnafd;
  Lines message;
};

class RwrListFatal : public JobTest<::testing::TestWithParam<ListFatal>> {};

TEST_P(RwrListFatal, Stops) {
  const ListFatal& c = GetParam();
  EXPECT_EQ(dir_.fatal_message([&] {
    water_c2v();
    rwrtab.mxnafd = c.mxnafd;
    set_list(1, c.shells);
    USEIBC(1, c.nt, 1);
  }),
            c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RwrListFatal,
    ::testing::Values(
        ListFatal{"atom_2_before_atom_1",
                  {{2, 1}, {1, 1}},
                  2,
                  10,
                  {"  Fatal error 1 in useibc ", "  Sorry but need the atom in order"}},
        ListFatal{"atom_1_split_by_atom_2",
                  {{1, 1}, {2, 1}, {1, 2}},
                  5,
                  10,
                  {"  Fatal error 2 in useibc ", "  Sorry but need the atom in order"}},
        ListFatal{"code_6", {{1, 1}, {1, 6}}, 22, 30, {"  Fatal error 4 in useibc ", "  illegal ll            6"}},
        ListFatal{"code_0", {{1, 0}}, 1, 30, {"  Fatal error 4 in useibc ", "  illegal ll            0"}},
        ListFatal{"code_minus_2", {{1, -2}}, 3, 30, {"  Fatal error 4 in useibc ", "  illegal ll           -2"}},
        ListFatal{"wrong_total",
                  {{1, 1}, {3, 2}},
                  5,
                  10,
                  {"  Fatal error 3 in useibc ", "  Found  ntt <> nt(nrwr)            4           5"}},
        ListFatal{"atom_beyond_mxnafd",
                  {{1, 1}, {2, 2}, {2, 1}},
                  5,
                  3,
                  {"  useibc : fatal internal error 1           4           3"}}),
    [](const ::testing::TestParamInfo<ListFatal>& i) { return std::string(i.param.name); });

TEST_F(Rwr, ColumnShellsStartAtTheFirstComponentOfEachType) {
  // Item 2's functions start after place 7: s, p, d, f, g, s; the places
  // before belong to item 1 and must not be read.
  rwrtab.ibrwr(2) = 7;
  std::vector<int> comps;
  for (int c = 1; c <= 35; ++c) comps.push_back(c);
  comps.push_back(1);
  for (int j = 1; j <= 7; ++j) rwrtab.icmrwr(j) = 2;
  for (int j = 1; j <= 36; ++j) {
    rwrtab.icmrwr(7 + j) = comps[static_cast<std::size_t>(j - 1)];
    rwrtab.iorig(7 + j) = 100 + j;
  }
  kwopts.ip(45) = 2;
  USEIB(2, 36);
  ASSERT_EQ(rwratm.nbcib, 6);
  const int types[] = {1, 2, 3, 4, 5, 1};
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(rwratm.ltyib(s), types[s - 1]) << s;
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "  useib mrwr,numj,ibrwr(mrwr),nbcib");
  EXPECT_EQ(out[1], " useib    2  36   7   6");
  EXPECT_EQ(out[2], "  (ltyib(i),i=1,nbcib)             1           2           3           4           5           1");
}

TEST_F(Rwr, ColumnShellsOfAPartialListAndOfNoFunctions) {
  rwrtab.ibrwr(1) = 0;
  const int comps[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 4};
  for (int j = 1; j <= 12; ++j) rwrtab.icmrwr(j) = comps[j - 1];
  USEIB(1, 12);
  ASSERT_EQ(rwratm.nbcib, 3);
  EXPECT_EQ(rwratm.ltyib(1), 2);
  EXPECT_EQ(rwratm.ltyib(2), 3);
  EXPECT_EQ(rwratm.ltyib(3), 2);
  USEIB(1, 0);
  EXPECT_EQ(rwratm.nbcib, 0);
}

// ---- EXCHRWR -------------------------------------------------------------------

// Element (i, j) of the symmetric matrix of the packed lower triangle p.
double sym_el(const std::vector<double>& p, int i, int j) {
  if (i < j) std::swap(i, j);
  return p[static_cast<std::size_t>(i * (i - 1) / 2 + j - 1)];
}

TEST_F(Rwr, BlockExchangeReadsAndWritesTheBlockOfThePackedMatrix) {
  water_c2v();
  rwrtab.mxnafd = 10;
  // Four, two and three functions: no block is square unless diagonal.
  const int n = use_list1({{1, 2}, {1, 1}, {2}});
  ASSERT_EQ(n, 9);
  std::vector<double> p(static_cast<std::size_t>(n * (n + 1) / 2));
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = 1.0 + static_cast<double>(k);
  const int ld = 6;
  for (const auto& [ia, ib] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {2, 1}, {3, 1}, {3, 2}, {1, 2},
                                                               {1, 3}, {2, 3}}) {
    SCOPED_TRACE(std::to_string(ia) + "," + std::to_string(ib));
    const int na = rwratm.nafrwr(ia), nb = rwratm.nafrwr(ib);
    const int oa = rwratm.nastrw(ia), ob = rwratm.nastrw(ib);
    std::vector<double> x(ld * ld, -99.0);
    const std::vector<double> p0 = p;
    EXCHRWR(p.data(), n, x.data(), ld, -1, ia, ib);
    for (int c = 1; c <= ld; ++c)
      for (int r = 1; r <= ld; ++r) {
        const double got = x[static_cast<std::size_t>(r - 1 + (c - 1) * ld)];
        if (r <= na && c <= nb)
          EXPECT_EQ(got, sym_el(p0, oa + r, ob + c)) << r << " " << c;
        else
          EXPECT_EQ(got, -99.0) << r << " " << c;
      }
    EXCHRWR(p.data(), n, x.data(), ld, 1, ia, ib);
    EXPECT_EQ(p, p0);

    // New values go to exactly the elements of the block; of a diagonal
    // block only the lower triangle is taken.
    for (int c = 1; c <= nb; ++c)
      for (int r = 1; r <= na; ++r)
        x[static_cast<std::size_t>(r - 1 + (c - 1) * ld)] = (ia == ib && c > r) ? 1e6 : 1000.0 + 10 * r + c;
    EXCHRWR(p.data(), n, x.data(), ld, 1, ia, ib);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) {
        double want = sym_el(p0, i, j);
        for (const auto& [ri, cj] : {std::pair{i, j}, std::pair{j, i}}) {
          const int r = ri - oa, c = cj - ob;
          if (r >= 1 && r <= na && c >= 1 && c <= nb && (ia != ib || c <= r)) want = 1000.0 + 10 * r + c;
        }
        EXPECT_EQ(sym_el(p, i, j), want) << i << " " << j;
      }
    p = p0;
  }
}

TEST_F(Rwr, BlockExchangeOfAnAtomWithoutFunctionsMovesNothing) {
  water_c2v();
  rwrtab.mxnafd = 10;
  const int n = use_list1({{2}, {}, {1}});
  std::vector<double> p(static_cast<std::size_t>(n * (n + 1) / 2), 5.0);
  std::vector<double> x(16, -1.0);
  for (int mode : {-1, 1}) {
    EXCHRWR(p.data(), n, x.data(), 4, mode, 2, 1);
    EXCHRWR(p.data(), n, x.data(), 4, mode, 3, 2);
  }
  EXPECT_EQ(x, std::vector<double>(16, -1.0));
  EXPECT_EQ(p, std::vector<double>(p.size(), 5.0));
}

// ---- ROTRWR and ROTRHS ---------------------------------------------------------

Mat random_mat(int nr, int nc, unsigned seed) {
  Mat m(nr, nc);
  m.v = usesym_testing::random_values(m.v.size(), seed);
  return m;
}

// The block m into an ld x ld array.
std::vector<double> to_block(const Mat& m, int ld) {
  std::vector<double> x(static_cast<std::size_t>(ld) * ld, 0.0);
  for (int j = 1; j <= m.nc; ++j)
    for (int i = 1; i <= m.nr; ++i) x[static_cast<std::size_t>(i - 1 + (j - 1) * ld)] = m(i, j);
  return x;
}

Mat from_block(const std::vector<double>& x, int ld, int nr, int nc) {
  Mat m(nr, nc);
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= nr; ++i) m(i, j) = x[static_cast<std::size_t>(i - 1 + (j - 1) * ld)];
  return m;
}

TEST_F(Rwr, BlockRotationIsTheProductWithTheShellRotations) {
  ammonia_c3v();
  fill_cartesian_rotations();
  // Spherical d rotations with distinct entries, so that a wrong leading
  // dimension or block shows.
  const std::vector<double> sh = usesym_testing::random_values(symrot.rotdsh.size(), 11);
  std::copy(sh.begin(), sh.end(), symrot.rotdsh.begin());
  rwrtab.mxnafd = 20;
  const std::vector<std::vector<int>> codes = {{1, 2, 3}, {2, 1, -3}, {3}, {1}};
  use_list1(codes);
  const int ld = 20;
  for (const auto& [ia, ib] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {1, 1}, {3, 2}, {4, 1}, {2, 4}})
    for (int op = 1; op <= symcnt.nsymop; ++op) {
      SCOPED_TRACE(std::to_string(ia) + "," + std::to_string(ib) + " op " + std::to_string(op));
      const int na = rwratm.nafrwr(ia), nb = rwratm.nafrwr(ib);
      const Mat x = random_mat(na, nb, static_cast<unsigned>(100 * ia + 10 * ib + op));
      std::vector<double> xb = to_block(x, ld), y(ld * ld, 0.0), w(ld * ld, 0.0);
      ROTRWR(ia, ib, xb.data(), y.data(), w.data(), op, ld);
      const Mat want = block_rot(codes[ia - 1], op) * x * transpose(block_rot(codes[ib - 1], op));
      EXPECT_LT(max_diff(from_block(y, ld, na, nb), want), 1e-13);
    }
}

// Cartesian d functions do not rotate orthogonally: the rows take the
// transpose of the inverse operation's rotation, which for C3 is not the
// rotation of C3 itself.
TEST_F(Rwr, RightHandSideRotation) {
  ammonia_c3v();
  fill_cartesian_rotations();
  rwrtab.mxnafd = 12;
  const std::vector<std::vector<int>> codes = {{1, 2, 3}, {2, 1}};
  use_list1(codes);
  // Columns: p, s, d, s.
  const int comps[] = {2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 1};
  rwrtab.ibrwr(1) = 0;
  for (int j = 1; j <= 11; ++j) rwrtab.icmrwr(j) = comps[j - 1];
  USEIB(1, 11);
  const int ld = 12;
  for (int op = 1; op <= symcnt.nsymop; ++op)
    for (int ic = 1; ic <= 2; ++ic) {
      SCOPED_TRACE("op " + std::to_string(op) + " atom " + std::to_string(ic));
      const int na = rwratm.nafrwr(ic);
      const Mat x = random_mat(na, 11, static_cast<unsigned>(7 * op + ic));
      std::vector<double> xb = to_block(x, ld), y(ld * 11, 0.0);
      xb.resize(static_cast<std::size_t>(ld) * 11);
      ROTRHS(ic, 11, xb.data(), y.data(), ld, 0, op);
      const Mat want =
          block_rot(codes[ic - 1], symatm.iopinv(op), true) * x * transpose(block_rot({2, 1, 3, 1}, op));
      EXPECT_LT(max_diff(from_block(xb, ld, na, 11), want), 1e-13);
    }
  // The check above only means something when the two differ.
  EXPECT_GT(max_diff(transpose(shell_rot(3, symatm.iopinv(2))), shell_rot(3, 2)), 0.1);
}

struct RotFatal {
  const char* name;
  std::function<void()> body;
  Lines message;
};

class RwrRotFatal : public JobTest<::testing::TestWithParam<RotFatal>> {};

TEST_P(RwrRotFatal, Stops) {
  const RotFatal& c = GetParam();
  EXPECT_EQ(dir_.fatal_message([&] {
    water_c2v();
    rwrtab.mxnafd = 10;
    use_list1({{1, 2}, {2}, {1}});
    c.body();
  }),
            c.message);
}

std::vector<double> g_x(100), g_y(100), g_w(100);

INSTANTIATE_TEST_SUITE_P(
    Cases, RwrRotFatal,
    ::testing::Values(
        RotFatal{"rows_of_ia",
                 [] {
                   rwratm.nafrwr(1) = 5;
                   ROTRWR(1, 2, g_x.data(), g_y.data(), g_w.data(), 2, 10);
                 },
                 {"  A:fatal error in rotrwr  ", "   ifn  <>  nafrwr(ia)            4           5           1"}},
        RotFatal{"columns_of_ib",
                 [] {
                   rwratm.ncrwr(2) = 0;
                   ROTRWR(1, 2, g_x.data(), g_y.data(), g_w.data(), 2, 10);
                 },
                 {"  B:fatal error in rotrwr  ", "   ifn  <>  nafrwr(ib)            0           3           2"}},
        RotFatal{"rows_of_ic",
                 [] {
                   rwratm.iasrwr(3) = 1;
                   ROTRHS(3, 1, g_x.data(), g_y.data(), 10, 0, 2);
                 },
                 {"  fatal error in rotrhs  ", "   ifn  <>  nafrwr(ic)            3           1           3"}},
        RotFatal{"columns_of_the_item",
                 [] {
                   rwrtab.icmrwr(1) = 1;
                   rwrtab.icmrwr(2) = 2;
                   USEIB(1, 2);
                   ROTRHS(3, 2, g_x.data(), g_y.data(), 10, 0, 2);
                 },
                 {"  C:fatal error in rotrwr  ", "   ifn  <>  numj            4           2"}}),
    [](const ::testing::TestParamInfo<RotFatal>& i) { return std::string(i.param.name); });

// ---- FOLDRWR ---------------------------------------------------------------------

// Shells of the folding tests: s, p, d on the heavy atom, s, p on each
// hydrogen (equivalent atoms carry the same shells), with exponents.
struct Shell {
  int atom, type;
  double alpha;
};

std::vector<Shell> fold_shells() {
  std::vector<Shell> s = {{1, 1, 0.9}, {1, 2, 0.7}, {1, 3, 0.5}};
  for (int a = 2; a <= molsize.natom; ++a) {
    s.push_back({a, 1, 0.8});
    s.push_back({a, 2, 0.6});
  }
  return s;
}

int use_shells(const std::vector<Shell>& shells) {
  std::vector<std::pair<int, int>> list;
  int n = 0;
  for (const Shell& s : shells) {
    list.push_back({s.atom, s.type});
    n += nfun(s.type);
  }
  rwrtab.mxnafd = 20;
  set_list(1, list);
  USEIBC(1, n, 1);
  return n;
}

// A matrix that is symmetric under the group by construction: the sum over
// a point set closed under the operations of the products of the normalized
// Cartesian Gaussians of the shells (in the component order and
// normalization of the shell tables) at the points.
std::vector<double> invariant_matrix(const std::vector<Shell>& shells, int n) {
  const std::vector<double> seed = usesym_testing::random_values(3 * 25, 5);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 25; ++i)
    for (int g = 1; g <= symcnt.nsymop; ++g) {
      std::array<double, 3> q{};
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
          q[r - 1] += symmap.rotop(r, c, g) * 2.5 * seed[static_cast<std::size_t>(3 * i + c - 1)];
      pts.push_back(q);
    }
  std::vector<double> p(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  std::vector<double> f(static_cast<std::size_t>(n));
  for (const auto& q : pts) {
    int k = 0;
    for (const Shell& s : shells) {
      double d[3], r2 = 0;
      for (int c = 0; c < 3; ++c) {
        d[c] = q[static_cast<std::size_t>(c)] - atomtab.xyz(s.atom, c + 1);
        r2 += d[c] * d[c];
      }
      const double e = std::exp(-s.alpha * r2);
      for (int t = 1; t <= nfun(s.type); ++t)
        f[static_cast<std::size_t>(k++)] = shtab.rmfac(t, s.type) * std::pow(d[0], shtab.lx(t, s.type) - 1) *
                                           std::pow(d[1], shtab.ly(t, s.type) - 1) *
                                           std::pow(d[2], shtab.lz(t, s.type) - 1) * e;
    }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j)
        p[static_cast<std::size_t>(i * (i - 1) / 2 + j - 1)] +=
            f[static_cast<std::size_t>(i - 1)] * f[static_cast<std::size_t>(j - 1)];
  }
  return p;
}

// Block (a, b) of the symmetric matrix of the packed triangle p.
Mat pair_block(const std::vector<double>& p, int a, int b) {
  Mat m(rwratm.nafrwr(a), rwratm.nafrwr(b));
  for (int r = 1; r <= m.nr; ++r)
    for (int c = 1; c <= m.nc; ++c) m(r, c) = sym_el(p, rwratm.nastrw(a) + r, rwratm.nastrw(b) + c);
  return m;
}

// The largest deviation from F(g a, g b) = R_a(g) F(a, b) R_b(g)^T over all
// operations and atom pairs.
double asymmetry(const std::vector<double>& p, const std::vector<Shell>& shells) {
  auto codes = [&](int a) {
    std::vector<int> c;
    for (const Shell& s : shells)
      if (s.atom == a) c.push_back(s.type);
    return c;
  };
  double d = 0;
  for (int g = 1; g <= symcnt.nsymop; ++g)
    for (int a = 1; a <= molsize.natom; ++a)
      for (int b = 1; b <= molsize.natom; ++b) {
        const Mat want = block_rot(codes(a), g) * pair_block(p, a, b) * transpose(block_rot(codes(b), g));
        d = std::max(d, max_diff(pair_block(p, symmap.iopmap(a, g), symmap.iopmap(b, g)), want));
      }
  return d;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

struct Work {
  static constexpr int ld = 20;
  std::vector<double> x1 = std::vector<double>(ld * ld), x2 = x1, x3 = x1, b = x1;
  void fold(std::vector<double>& p, int n) { FOLDRWR(p.data(), n, x1.data(), x2.data(), x3.data(), b.data(), ld); }
};

class RwrFold : public Rwr, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Rwr::SetUp();
    if (std::string(GetParam()) == "water")
      water_c2v();
    else
      ammonia_c3v();
    fill_cartesian_rotations();
  }
};

TEST_P(RwrFold, MatrixSymmetricUnderTheGroupIsKept) {
  const std::vector<Shell> shells = fold_shells();
  const int n = use_shells(shells);
  std::vector<double> p = invariant_matrix(shells, n);
  ASSERT_LT(asymmetry(p, shells), 1e-12);
  const std::vector<double> p0 = p;
  Work w;
  w.fold(p, n);
  EXPECT_LT(max_diff(p, p0), 1e-12);
}

TEST_P(RwrFold, FoldedMatrixIsSymmetricAndFoldsToItself) {
  const std::vector<Shell> shells = fold_shells();
  const int n = use_shells(shells);
  std::vector<double> p = usesym_testing::random_values(static_cast<std::size_t>(n) * (n + 1) / 2, 3);
  const std::vector<double> p0 = p;
  Work w;
  w.fold(p, n);
  EXPECT_GT(max_diff(p, p0), 0.1);
  EXPECT_LT(asymmetry(p, shells), 1e-12);
  std::vector<double> p2 = p;
  w.fold(p2, n);
  EXPECT_LT(max_diff(p2, p), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Groups, RwrFold, ::testing::Values("water", "ammonia"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// With the identity alone every pair is its own orbit and every block is
// put back as it was.
TEST_F(Rwr, FoldingOverTheIdentityKeepsTheMatrix) {
  ammonia_c3v();
  fill_cartesian_rotations();
  const std::int32_t e = 1;
  IRATPR(1, &e);
  symflag.nfoldop = 1;
  const std::vector<Shell> shells = fold_shells();
  const int n = use_shells(shells);
  std::vector<double> p = usesym_testing::random_values(static_cast<std::size_t>(n) * (n + 1) / 2, 9);
  const std::vector<double> p0 = p;
  Work w;
  w.fold(p, n);
  EXPECT_EQ(p, p0);
}

TEST_F(Rwr, FoldingListing) {
  water_c2v();
  fill_cartesian_rotations();
  rwrtab.mxnafd = 4;
  set_list(1, {{1, 1}, {2, 1}, {3, 1}});
  USEIBC(1, 3, 1);
  std::vector<double> p = {1, 2, 3, 4, 5, 6};
  kwopts.ip(44) = 6;
  kwopts.ip(42) = 2;
  Work w;
  w.fold(p, 3);
  // s functions only: each block is the average of its images.
  const std::vector<double> want = {1, 3, 4.5, 3, 5, 4.5};
  EXPECT_EQ(p, want);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 8u);
  EXPECT_EQ(out[0], "  foldrwr :           3           4");
  EXPECT_EQ(out[1], "  Atom pair ia,ib           1           1           1           1");
  // Pair (3, 1) is regenerated from (2, 1) by C2.
  const auto ftrs = std::find(out.begin(), out.end(),
                              "  Ftrs la,lb,iop,itrs,iopspr            3           1           2           1"
                              "           2");
  ASSERT_LT(ftrs + 3, out.end());
  EXPECT_EQ(ftrs[1], "  nafrwr(ia),nafrwr(ib)            1           1");
  EXPECT_EQ(ftrs[2], "   3.00000000");
  EXPECT_EQ(ftrs[3], "  foldrwr Total sum F(a,b)           3           1   9.0000000000000000     ");
  const std::size_t k = out.size();
  EXPECT_EQ(out[k - 8], "  foldrwr : call rotrwr          18  time           18");
  EXPECT_EQ(out[k - 7], "  fold rwrsym            1");
  EXPECT_EQ(out[k - 6], "   1.00000");
  EXPECT_EQ(out[k - 4], "   3.00000   4.50000");
  EXPECT_EQ(out[k - 2], "   3.00000   5.00000   4.50000");
}

// ---- SYMRHS ----------------------------------------------------------------------

// Ammonia; item 3 (the hydrogen at 120 degrees) is the image of item 2
// under C3 (irwrop 2). Item 2's shell list (list 1): N s p d, H1 s p,
// H3 s p; item 3's (list 2) is its image: N, H2 (from H1), H1 (from H3).
// The columns are item 3's s, p and d functions.
class RwrRhs : public Rwr {
 protected:
  static constexpr int nt = 18, numj = 10;
  void SetUp() override {
    Rwr::SetUp();
    ammonia_c3v();
    fill_cartesian_rotations();
    rwrtab.mxnafd = 10;
    rwrtab.irwrop(3) = 2;
    const std::vector<std::pair<int, int>> heavy = {{1, 1}, {1, 2}, {1, 3}};
    std::vector<std::pair<int, int>> l1 = heavy, l2 = heavy;
    for (int a : {2, 4}) l1.insert(l1.end(), {{a, 1}, {a, 2}});
    for (int a : {2, 3}) l2.insert(l2.end(), {{a, 1}, {a, 2}});
    set_list(1, l1);
    set_list(2, l2);
    rwrtab.ibrwr(3) = 4;
    for (int j = 1; j <= numj; ++j) rwrtab.icmrwr(4 + j) = j;
  }
};

TEST_F(RwrRhs, LevelEightReplacesTheTargetRowsWithTheRotatedSource) {
  const int ntnc = 20, numx = 12;
  const Mat a = random_mat(ntnc, numj, 21);
  Mat b = random_mat(nt, numj, 22);
  std::vector<double> c(10 * numx), d(10 * numx);
  symflag.isymm = 8;
  SYMRHS(3, 2, ntnc, nt, numj, numx, a.v.data(), b.v.data(), c.data(), d.data());

  // Source rows (list 1) and target rows (list 2) of each atom and its image
  // under C3.
  struct Move {
    int src0, tgt0;
    std::vector<int> codes;
  };
  const Move moves[] = {{0, 0, {1, 2, 3}}, {10, 14, {1, 2}}, {14, 10, {1, 2}}};
  const Mat rcol = block_rot({1, 2, 3}, 2);
  for (const Move& m : moves) {
    const int na = static_cast<int>(m.codes.size()) == 3 ? 10 : 4;
    Mat src(na, numj), got(na, numj);
    for (int r = 1; r <= na; ++r)
      for (int j = 1; j <= numj; ++j) {
        src(r, j) = a(m.src0 + r, j);
        got(r, j) = b(m.tgt0 + r, j);
      }
    const Mat want = block_rot(m.codes, symatm.iopinv(2), true) * src * transpose(rcol);
    EXPECT_LT(max_diff(got, want), 1e-13) << m.src0;
  }
}

TEST_F(RwrRhs, LevelSevenLeavesTheTargetUnchanged) {
  const int ntnc = 18, numx = 10;
  const Mat a = random_mat(ntnc, numj, 31);
  Mat b = random_mat(nt, numj, 32);
  const Mat b0 = b;
  std::vector<double> c(10 * numx), d(10 * numx);
  symflag.isymm = 7;
  kwopts.ip(43) = 6;
  SYMRHS(3, 2, ntnc, nt, numj, numx, a.v.data(), b.v.data(), c.data(), d.data());
  EXPECT_EQ(b.v, b0.v);
  const Lines out = dir_.lines();
  ASSERT_FALSE(out.empty());
  EXPECT_NE(std::find(out.begin(), out.end(), " symrhs nrwr,mrwr,iop,numj     3    2    2   10"), out.end());
  // Each of the three rows of a target function: its label and five
  // values, then the other five.
  const auto ra = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind(" a", 0) == 0; });
  ASSERT_LT(ra + 6, out.end());
  for (int i = 0; i < 6; ++i) EXPECT_EQ((ra + i)->size(), 77u) << *(ra + i);
  EXPECT_EQ(ra[2].substr(0, 2), " b");
  EXPECT_EQ(ra[4].substr(0, 2), " c");
  EXPECT_EQ(ra[1].substr(0, 2), "  ");
}

struct RhsFatal {
  const char* name;
  std::function<void()> spoil;
  int ntnc, numx;
  Lines message;
};

class RwrRhsFatal : public RwrRhs, public ::testing::WithParamInterface<RhsFatal> {};

TEST_P(RwrRhsFatal, Stops) {
  const RhsFatal& c = GetParam();
  EXPECT_EQ(dir_.fatal_message([&] {
    c.spoil();
    std::vector<double> a(static_cast<std::size_t>(c.ntnc) * numj), b(nt * numj), w(10 * 12), w2(10 * 12);
    SYMRHS(3, 2, c.ntnc, nt, numj, c.numx, a.data(), b.data(), w.data(), w2.data());
  }),
            c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RwrRhsFatal,
    ::testing::Values(
        RhsFatal{"more_columns_than_the_work_blocks", [] {}, 18, 9,
                 {" SYMRHS: nafrwr(ic),mxnafd           10          10",
                  " SYMRHS: numj,numx           10           9"}},
        RhsFatal{"source_rows_beyond_ntnc", [] {}, 12, 10, {" SYMRHS: i1,ntnc           14          12"}},
        // H1's source rows end at 14, its image H2's target rows at 18.
        RhsFatal{"compared_rows_beyond_ntnc", [] {}, 16, 10, {" SYMRHS: i1,ntnc           18          16"}},
        RhsFatal{"item_without_an_operation", [] { rwrtab.irwrop(3) = 0; }, 18, 10,
                 {" SYMRHS: nrwr,iop            3           0"}},
        // H2 with one function more than H1 in the target list (N one less).
        RhsFatal{"image_with_more_functions",
                 [] { set_list(2, {{1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 1}}); }, 18, 10,
                 {" SYMRHS: nafrwr(jc),nafrwr(ic)            5           4"}}),
    [](const ::testing::TestParamInfo<RhsFatal>& i) { return std::string(i.param.name); });

}  // namespace
