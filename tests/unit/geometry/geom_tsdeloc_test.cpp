// Delocalization entries of a path search: bonds next to a bond that changes
// between the geometries and the changed bonds themselves, with the atoms
// their orbitals may spread over; the merge into the LMP2 lists, the
// listing, the switches that turn the step off, and the list limits.
#include "main/geometry/tsdeloc.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Xyz = std::array<double, 3>;  // angstrom

const double kBohr = double(0.52917725f);
const std::string kFull = " Warning: LMP2 delocalization list full; further bonds or atoms left out";

struct Entry {
  int a, b;
  std::vector<int> atoms;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "(" << e.a << "," << e.b << ":";
  for (int c : e.atoms) *os << " " << c;
  *os << ")";
}

std::vector<Entry> ts_entries(int nd, const TsDelocList& e) {
  std::vector<Entry> v;
  for (int k = 1; k <= nd; ++k) {
    Entry x{e.ipair(1, k), e.ipair(2, k), {}};
    for (int l = 1; l <= e.nat(k); ++l) x.atoms.push_back(e.list(l, k));
    v.push_back(x);
  }
  return v;
}

// lmpdel entries as bond and space.
std::vector<Entry> deloc_entries() {
  std::vector<Entry> v;
  for (int d = 1; d <= lmpdel.ndeloc; ++d) {
    Entry x{lmpdel.ideloc(1, d), lmpdel.ideloc(2, d), {}};
    for (int k = 1; k <= lmpdel.ndelat(d); ++k) x.atoms.push_back(lmpdel.ideloc(k + 2, d));
    v.push_back(x);
  }
  return v;
}

void put_deloc(const Entry& x) {
  const int d = ++lmpdel.ndeloc;
  lmpdel.ideloc(1, d) = x.a;
  lmpdel.ideloc(2, d) = x.b;
  for (std::size_t k = 0; k < x.atoms.size(); ++k) lmpdel.ideloc(int(k) + 3, d) = x.atoms[k];
  lmpdel.ndelat(d) = int(x.atoms.size());
}

void put_ts(TsDelocList& e, int& nd, const Entry& x) {
  const int k = ++nd;
  e.ipair(1, k) = x.a;
  e.ipair(2, k) = x.b;
  e.nat(k) = int(x.atoms.size());
  for (std::size_t l = 0; l < x.atoms.size(); ++l) e.list(int(l) + 1, k) = x.atoms[l];
}

std::string i4(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%4d", v);
  return b;
}

// One entry in the listing's layout: a blank, two atoms in 4 columns, two
// blanks, one in 4 columns, two blanks and up to 30 in 4 columns, the same
// fields again on continuation lines (as gfortran writes the format
// (1x,2i4,2x,i4,2x,30i4) with reversion; no trailing blanks).
Lines listed(int a, int b, const std::vector<int>& atoms) {
  std::vector<int> items = {a, b, int(atoms.size())};
  items.insert(items.end(), atoms.begin(), atoms.end());
  Lines out;
  std::size_t pos = 0;
  while (pos < items.size()) {
    std::string line = " ";
    for (int f = 0; f < 33 && pos < items.size(); ++f) {
      if (f == 2 || f == 3) line += "  ";
      line += i4(items[pos++]);
    }
    out.push_back(line);
  }
  return out;
}

class TsDelocTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest::SetUp();
    PREPL();
    kwopts = kwopts_blk{};
    for (auto& v : kwopts.ip) v = 1;
    bondtab.covfac = double(1.2f);
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    geo23 = geo23_blk{};
    pairscr = pairscr_blk{};
    lmpdel = lmpdel_blk{};
    molsize.natom = 0;
    // Marks that show whether the distance tables were rebuilt.
    for (auto& v : distmat.dist) v = -5.0;
    for (auto& v : pairscr.ipairx) v = 7;
  }

  // Atomic numbers and geometry 1; covalent radii C 0.77, H 0.32 angstrom
  // unless given.
  void molecule(const std::vector<int>& z, const std::vector<Xyz>& g1, const std::vector<double>& cov = {}) {
    molsize.natom = int(z.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const std::size_t k = std::size_t(i - 1);
      atomtab.iatno(i) = z[k];
      atomtab.iatnuc(i) = 1;
      char lab[8];
      std::snprintf(lab, sizeof lab, "%s%d", z[k] == 1 ? "H" : "C", i);
      atlabel.atlab(i) = lab;
      for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = g1[k][std::size_t(c - 1)] / kBohr;
      const double r = cov.empty() ? (z[k] == 1 ? 0.32 : 0.77) : cov[k];
      atprop.cov(i) = r / kBohr;
    }
  }
  void geometry(int which, const std::vector<Xyz>& g) {
    auto& xyz = which == 2 ? geo23.xyz2 : geo23.xyz3;
    for (int i = 1; i <= molsize.natom; ++i)
      for (int c = 1; c <= 3; ++c) xyz(i, c) = g[std::size_t(i - 1)][std::size_t(c - 1)] / kBohr;
    (which == 2 ? geo23.natom2 : geo23.natom3) = molsize.natom;
  }

  // TSDELOC on natom x natom matrices; the union of the bonds comes back in
  // bonds.
  std::vector<Entry> run(int* nd_out = nullptr, std::set<std::pair<int, int>>* bonds = nullptr) {
    const int n = molsize.natom;
    std::vector<std::int32_t> b1(std::size_t(n * n), 9), b2(b1), b3(b1);
    int nd = -1;
    entries_ = TsDelocList{};
    TSDELOC(nd, b1.data(), b2.data(), b3.data(), n, entries_);
    if (nd_out) *nd_out = nd;
    if (bonds) {
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i < j; ++i)
          if (b1[std::size_t((j - 1) * n + i - 1)] == 1) bonds->insert({i, j});
    }
    return ts_entries(nd, entries_);
  }

  // Satellites 2..n+1 on a sphere of 3 angstrom around atom 1 (radius 5,
  // theirs 0.1): bonded to atom 1 alone in geometry 1; atom 1 leaves in
  // geometry 2.
  void satellites(int n) {
    std::vector<int> z(std::size_t(n) + 1, 6);
    std::vector<Xyz> g1 = {{0, 0, 0}}, g2 = {{100, 0, 0}};
    std::vector<double> cov = {5.0};
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (int k = 0; k < n; ++k) {
      const double y = 1.0 - 2.0 * (k + 0.5) / n;
      const double r = std::sqrt(1.0 - y * y);
      const Xyz p = {3.0 * r * std::cos(golden * k), 3.0 * y, 3.0 * r * std::sin(golden * k)};
      g1.push_back(p);
      g2.push_back(p);
      cov.push_back(0.1);
    }
    molecule(z, g1, cov);
    geometry(2, g2);
  }

  int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : dir_.lines())
      if (l == line) ++n;
    return n;
  }

  TsDelocList entries_{};
};

// Carbon chain C1-C2 and C3, which bonds to C2 in the other geometry: the
// bonds next to the change (1-2, and 2-3 itself, bonded in some geometry)
// get entries in step order; the changed bond 2-3 extends its entry with the
// pair atoms of the entries that share an atom with it.
TEST_F(TsDelocTest, ChangedCarbonBondExtendsItsNeighbourEntry) {
  const std::vector<Xyz> apart = {{0, 0, 0}, {1.5, 0, 0}, {4.5, 0, 0}};
  const std::vector<Xyz> bonded = {{0, 0, 0}, {1.5, 0, 0}, {3.0, 0, 0}};
  struct Case {
    const char* what;
    std::vector<Xyz> g1;
    const std::vector<Xyz>* g2;
    const std::vector<Xyz>* g3;
  };
  const Case cases[] = {
      {"geometry 2 changed", apart, &bonded, nullptr},
      {"geometry 3 changed, geometry 2 as geometry 1", apart, &apart, &bonded},
      {"geometries 2 and 3 alike", apart, &bonded, &bonded},
      {"geometry 1 bonded, geometry 2 apart", bonded, &apart, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    molecule({6, 6, 6}, c.g1);
    if (c.g2) geometry(2, *c.g2);
    if (c.g3) geometry(3, *c.g3);
    std::set<std::pair<int, int>> bonds;
    const std::vector<Entry> e = run(nullptr, &bonds);
    const std::vector<Entry> want = {{2, 1, {2, 1, 3}}, {3, 2, {3, 2, 1}}};
    EXPECT_EQ(e, want);
    EXPECT_EQ(bonds, (std::set<std::pair<int, int>>{{1, 2}, {2, 3}}));
  }
}

// H3 moves from C1 to C2. Hydrogen is no bond partner: the only step-5
// entry is C1-C2; the changed bonds 3-1 and 3-2 get new entries with the
// partners of both atoms and the atoms of the C1-C2 entry they touch. Atoms
// that come again are kept once, in their first place.
TEST_F(TsDelocTest, ChangedBondWithHydrogenGetsANewEntry) {
  molecule({6, 6, 1}, {{0, 0, 0}, {1.5, 0, 0}, {-1.1, 0, 0}});
  geometry(2, {{0, 0, 0}, {1.5, 0, 0}, {2.6, 0, 0}});
  int nd = 0;
  const std::vector<Entry> e = run(&nd);
  EXPECT_EQ(nd, 3);
  const std::vector<Entry> want = {{2, 1, {2, 1, 3}}, {3, 1, {3, 1, 2}}, {3, 2, {3, 2, 1}}};
  EXPECT_EQ(e, want);
  // The distance tables describe geometry 1 again.
  EXPECT_NEAR(distmat.dist(1, 3), 1.1 / kBohr, 1e-12);
  EXPECT_NEAR(distmat.dist(2, 3), 2.6 / kBohr, 1e-12);
  EXPECT_EQ(pairscr.ipairx(1, 3), 0);
}

TEST_F(TsDelocTest, NoPathGeometryDoesNothing) {
  molecule({6, 6, 1}, {{0, 0, 0}, {1.5, 0, 0}, {-1.1, 0, 0}});
  int nd = -1;
  EXPECT_EQ(run(&nd), std::vector<Entry>{});
  EXPECT_EQ(nd, 0);
  EXPECT_EQ(distmat.dist(1, 2), -5.0);
  EXPECT_EQ(pairscr.ipairx(1, 2), 7);
  EXPECT_EQ(dir_.lines(), Lines{});
}

TEST_F(TsDelocTest, SwitchedOffByIopt302) {
  molecule({6, 6, 1}, {{0, 0, 0}, {1.5, 0, 0}, {-1.1, 0, 0}});
  geometry(2, {{0, 0, 0}, {1.5, 0, 0}, {2.6, 0, 0}});
  kwopts.iopt(302) = 302;
  int nd = -1;
  EXPECT_EQ(run(&nd), std::vector<Entry>{});
  EXPECT_EQ(nd, 0);
  EXPECT_EQ(dir_.lines(), Lines{" Turn of TS delocalization"});
  EXPECT_EQ(distmat.dist(1, 2), -5.0);
  EXPECT_EQ(pairscr.ipairx(1, 2), 7);

  // Any other value leaves the step on.
  SetUp();
  molecule({6, 6, 1}, {{0, 0, 0}, {1.5, 0, 0}, {-1.1, 0, 0}});
  geometry(2, {{0, 0, 0}, {1.5, 0, 0}, {2.6, 0, 0}});
  kwopts.iopt(302) = 1;
  EXPECT_EQ(run().size(), 3u);
}

// Atom 1 loses its bonds to 39 satellites. Each satellite's entry holds its
// pair, then every other satellite (the first 12 as partners of atom 1, all
// of them as pair atoms of the other entries): 40 atoms, listed on two lines.
TEST_F(TsDelocTest, ListingWithContinuationLines) {
  satellites(39);
  kwopts.ip(70) = 2;
  int nd = 0;
  const std::vector<Entry> e = run(&nd);
  ASSERT_EQ(nd, 39);
  for (int k = 2; k <= 40; ++k) {
    std::vector<int> atoms = {k, 1};
    for (int s = 2; s <= 40; ++s)
      if (s != k) atoms.push_back(s);
    EXPECT_EQ(e[std::size_t(k - 2)], (Entry{k, 1, atoms})) << k;
  }

  const Lines out = dir_.lines();
  std::size_t at = 0;
  while (at < out.size() && out[at] != " LMP2 Delocalization for TS Search") ++at;
  ASSERT_LT(at, out.size());
  ASSERT_GE(at, 1u);
  Lines want = {"", " LMP2 Delocalization for TS Search", "  number of delocalized bonds:   39",
                "   ia  ja   ndeloc atoms..........."};
  for (const Entry& x : e)
    for (const std::string& l : listed(x.a, x.b, x.atoms)) want.push_back(l);
  want.push_back("");
  const Lines got(out.begin() + std::ptrdiff_t(at - 1), out.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(want[4], listed(2, 1, e[0].atoms)[0]);
  EXPECT_EQ(want[5], "   31  32    33    34  35  36  37  38  39  40");
}

TEST_F(TsDelocTest, NoListingAtPrintLevelOne) {
  satellites(3);
  run();
  EXPECT_EQ(count(" LMP2 Delocalization for TS Search"), 0);
}

// 60 satellites: 50 entries; the rest are left out with one line.
TEST_F(TsDelocTest, EntryLimit) {
  satellites(60);
  int nd = 0;
  const std::vector<Entry> e = run(&nd);
  ASSERT_EQ(nd, 50);
  std::vector<int> last = {51, 1};
  for (int s = 2; s <= 50; ++s) last.push_back(s);
  EXPECT_EQ(e[49], (Entry{51, 1, last}));
  EXPECT_EQ(count(kFull), 1);
}

// ---------------------------------------------------------------------------
// MERGEDELOC and ZTSDELOC

// A new pair becomes an entry whose row is the entry's atoms (pair first,
// the rest its space) and switches delocalization on; a pair the lists hold
// (either order, the last such entry) takes only the atoms it lacks.
TEST_F(TsDelocTest, MergeAppendsOnlyNewAtoms) {
  put_deloc({1, 2, {7}});
  put_deloc({2, 1, {8, 3}});
  TsDelocList e{};
  int nd = 0;
  put_ts(e, nd, {2, 1, {2, 1, 3, 9, 8}});
  MERGEDELOC(nd, e);
  EXPECT_EQ(deloc_entries(), (std::vector<Entry>{{1, 2, {7}}, {2, 1, {8, 3, 9}}}));
  EXPECT_EQ(lmpdel.idelocv, 0);

  put_ts(e, nd, {3, 2, {3, 2, 1}});
  MERGEDELOC(nd, e);
  EXPECT_EQ(deloc_entries(), (std::vector<Entry>{{1, 2, {7}}, {2, 1, {8, 3, 9}}, {3, 2, {1}}}));
  EXPECT_EQ(lmpdel.idelocv, 1);
}

// 50 entries and 198 space atoms: the excess is left out with one line.
TEST_F(TsDelocTest, MergeLimits) {
  std::vector<int> space;
  for (int k = 1; k <= 196; ++k) space.push_back(300 + k);
  put_deloc({1, 2, space});
  for (int d = 2; d <= 49; ++d) put_deloc({10 + d, 80 + d, {}});
  TsDelocList e{};
  int nd = 0;
  put_ts(e, nd, {1, 2, {1, 2, 5, 6, 7, 8, 9}});
  put_ts(e, nd, {3, 4, {3, 4, 1}});
  put_ts(e, nd, {5, 6, {5, 6}});
  MERGEDELOC(nd, e);
  ASSERT_EQ(lmpdel.ndeloc, 50);
  EXPECT_EQ(lmpdel.ndelat(1), 198);
  EXPECT_EQ(lmpdel.ideloc(199, 1), 5);
  EXPECT_EQ(lmpdel.ideloc(200, 1), 6);
  EXPECT_EQ(deloc_entries()[49], (Entry{3, 4, {1}}));
  EXPECT_EQ(count(kFull), 1);
}

// The whole step: work blocks taken and given back, entries merged into
// the lists of the &lmp2 section.
TEST_F(TsDelocTest, ZtsdelocMergesIntoTheLists) {
  molecule({6, 6, 6}, {{0, 0, 0}, {1.5, 0, 0}, {4.5, 0, 0}});
  geometry(2, {{0, 0, 0}, {1.5, 0, 0}, {3.0, 0, 0}});
  put_deloc({1, 2, {7}});
  const auto before = memtab.numarr;
  ZTSDELOC();
  EXPECT_EQ(memtab.numarr, before);
  EXPECT_EQ(deloc_entries(), (std::vector<Entry>{{1, 2, {7, 3}}, {3, 2, {1}}}));
  EXPECT_EQ(lmpdel.idelocv, 1);
}

}  // namespace
