// Atom typing of a Lewis structure: hybridization and group codes, the ring
// slots of every atom and the aromatic ring table, the radius types of
// ASSRAD and the solvation prefactors of DGSAPRE.
//
// The structures are set by hand in the search tables (neighbour codes and
// electron counts of a closed structure: valence electrons plus one per
// unit of bond order), without the search itself. The renumbered atoms
// stand three places after their atom-table numbers, so that the ring
// table's atom-table numbers differ from the positions.
#include "main/wavefn/lewis.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Slots = std::vector<std::pair<int, int>>;  // (ring size, aromatic flag) of slots 1..

template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

constexpr int kTabOffset = 3;

struct Bond {
  int i, j, order;
};

int valence(int z) {
  switch (z) {
    case 1: return 1;
    case 3: return 1;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    case 15: return 5;
    case 16: return 6;
    case 17: return 7;
    case 53: return 7;
    default: return 0;
  }
}

const char* symbol(int z) {
  switch (z) {
    case 1: return "H";
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 15: return "P";
    case 16: return "S";
    default: return "X";
  }
}

// A structure in the search tables: atoms by atomic number, bonds in the
// order given (each enters both atoms' lists in that order), the electron
// counts of a closed structure unless given.
void set_structure(LewisAtoms& at, const std::vector<int>& z, const std::vector<Bond>& bonds,
                   const std::map<int, int>& ecnt = {}) {
  at = LewisAtoms{};
  const int n = int(z.size());
  at.n = n;
  lewsrch.n = n;
  for (int a = 1; a <= n; ++a) {
    at.iz(a) = z[std::size_t(a - 1)];
    at.itab(a) = a + kTabOffset;
    at.label(a) = std::string(symbol(at.iz(a))) + std::to_string(a);
    at.vdwrad(a) = 1.0;
    lewsrch.nnbr(a) = 0;
  }
  std::vector<int> bo(std::size_t(n + 1), 0);
  for (const Bond& b : bonds) {
    lewsrch.nbr(b.i, ++lewsrch.nnbr(b.i)) = b.j + (n + 1) * (b.order - 1);
    lewsrch.nbr(b.j, ++lewsrch.nnbr(b.j)) = b.i + (n + 1) * (b.order - 1);
    bo[std::size_t(b.i)] += b.order;
    bo[std::size_t(b.j)] += b.order;
  }
  for (int a = 1; a <= n; ++a) {
    const auto e = ecnt.find(a);
    lewsrch.ecnt(a) = e != ecnt.end() ? e->second : valence(at.iz(a)) + bo[std::size_t(a)];
  }
}

// A ring of n atoms 1..n, bond orders of (1,2), (2,3), ..., (n,1).
std::vector<Bond> ring(const std::vector<int>& orders) {
  std::vector<Bond> b;
  const int n = int(orders.size());
  for (int i = 1; i <= n; ++i) b.push_back({i, i % n + 1, orders[std::size_t(i - 1)]});
  return b;
}

Slots slots_of(int a) {
  Slots s;
  for (int r = 1; r < lewtyp.nrslot(a); ++r) s.push_back({lewtyp.rsize(a, r), lewtyp.rarom(a, r)});
  return s;
}

std::vector<int> ring_members(int r) {
  std::vector<int> m;
  for (int k = 1; k <= ringtab.ringsz(r); ++k) m.push_back(ringtab.ringat(r, k));
  return m;
}

// Atom-table numbers of renumbered atoms.
std::vector<int> tab(std::vector<int> a) {
  for (int& x : a) x += kTabOffset;
  return a;
}

class LewisTypes : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    reset(lewsrch);
    reset(lewtyp);
    reset(ringtab);
    reset(lewdata);
  }
  LewisAtoms at;
};

// ---------------------------------------------------------------------------
// Rings

struct RingCase {
  std::string name;
  std::vector<int> z;
  std::vector<Bond> bonds;
  std::vector<std::vector<int>> aromatic;  // the ring table, renumbered atoms in path order
  std::vector<Slots> slots;                // per atom
};

std::vector<Bond> with_hydrogens(std::vector<Bond> b, int ncarbon) {
  for (int i = 1; i <= ncarbon; ++i) b.push_back({i, ncarbon + i, 1});
  return b;
}

const Slots kNone{};

std::vector<RingCase> ring_cases() {
  const std::vector<int> c6h6 = {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1};
  const std::vector<Slots> benzene_slots = {{{6, 1}}, {{6, 1}}, {{6, 1}}, {{6, 1}}, {{6, 1}}, {{6, 1}},
                                            kNone,    kNone,    kNone,    kNone,    kNone,    kNone};
  std::vector<RingCase> v;
  v.push_back({"benzene", c6h6, with_hydrogens(ring({2, 1, 2, 1, 2, 1}), 6), {{1, 2, 3, 4, 5, 6}}, benzene_slots});
  v.push_back({"benzene_other_kekule", c6h6, with_hydrogens(ring({1, 2, 1, 2, 1, 2}), 6), {{1, 2, 3, 4, 5, 6}},
               benzene_slots});
  // The ring 3-5-1-6-2-4: found from atom 1, leaving through its first
  // entry (5), members in the order of the walk.
  v.push_back({"benzene_scrambled",
               {6, 6, 6, 6, 6, 6},
               {{3, 5, 2}, {5, 1, 1}, {1, 6, 2}, {6, 2, 1}, {2, 4, 2}, {4, 3, 1}},
               {{1, 5, 3, 4, 2, 6}},
               std::vector<Slots>(6, Slots{{6, 1}})});
  v.push_back({"cyclohexane", {6, 6, 6, 6, 6, 6}, ring({1, 1, 1, 1, 1, 1}), {}, std::vector<Slots>(6, Slots{{6, 0}})});
  // 4 + 2 - 1 = 5 and 8 + 4 - 1 = 11 are odd: not aromatic.
  v.push_back({"cyclobutadiene", {6, 6, 6, 6}, ring({2, 1, 2, 1}), {}, std::vector<Slots>(4, Slots{{4, 0}})});
  v.push_back({"cyclooctatetraene",
               std::vector<int>(8, 6),
               ring({2, 1, 2, 1, 2, 1, 2, 1}),
               {},
               std::vector<Slots>(8, Slots{{8, 0}})});
  // 5 + 2 - 1 = 6 is even: the rule calls the cyclopentadiene ring aromatic.
  v.push_back({"cyclopentadiene", std::vector<int>(5, 6), ring({2, 1, 2, 1, 1}), {{1, 2, 3, 4, 5}},
               std::vector<Slots>(5, Slots{{5, 1}})});
  // A triple bond alone: 3 + 2 - 1 = 4.
  v.push_back({"triple_bond_triangle", {6, 6, 6}, ring({3, 1, 1}), {{1, 2, 3}}, std::vector<Slots>(3, Slots{{3, 1}})});
  // Naphthalene, C1..C4 = 1..4, C4a = 5, C5..C8 = 6..9, C8a = 10. Found from
  // atom 1: the perimeter first (its walk passes 5 to 6 before 5 to 10),
  // then the ring 1-2-3-4-5-10; the ring 5..10 from atom 5.
  const std::vector<Bond> naph = {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0}, {6, 7, 0},
                                  {7, 8, 0}, {8, 9, 0}, {9, 10, 0}, {10, 1, 0}, {5, 10, 0}};
  auto kekule = [&](std::vector<std::pair<int, int>> doubles) {
    std::vector<Bond> b = naph;
    for (Bond& x : b) {
      x.order = 1;
      for (auto d : doubles)
        if ((x.i == d.first && x.j == d.second) || (x.i == d.second && x.j == d.first)) x.order = 2;
    }
    return b;
  };
  // C1=C2, C3=C4, C4a=C8a, C5=C6, C7=C8: both rings of six have three
  // double bonds (aromatic), the perimeter four (10 + 4 - 1 = 13: not).
  v.push_back({"naphthalene",
               std::vector<int>(10, 6),
               kekule({{1, 2}, {3, 4}, {5, 10}, {6, 7}, {8, 9}}),
               {{1, 2, 3, 4, 5, 10}, {5, 6, 7, 8, 9, 10}},
               {{{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}},
                {{10, 0}, {6, 1}, {6, 1}}}});
  // C1=C8a, C2=C3, C4=C4a, C5=C6, C7=C8: the ring 1..4,4a,8a has three
  // double bonds, the ring 4a..8a two (6 + 2 - 1 = 7: not aromatic), the
  // perimeter five (10 + 5 - 1 = 14: aromatic).
  v.push_back({"naphthalene_other_kekule",
               std::vector<int>(10, 6),
               kekule({{1, 10}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}),
               {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 10}},
               {{{10, 1}, {6, 1}},
                {{10, 1}, {6, 1}},
                {{10, 1}, {6, 1}},
                {{10, 1}, {6, 1}},
                {{10, 1}, {6, 1}, {6, 0}},
                {{10, 1}, {6, 0}},
                {{10, 1}, {6, 0}},
                {{10, 1}, {6, 0}},
                {{10, 1}, {6, 0}},
                {{10, 1}, {6, 1}, {6, 0}}}});
  // A chain and a lone atom: no rings.
  v.push_back({"chain_and_lone_atom", {6, 6, 6, 8}, {{1, 2, 1}, {2, 3, 2}}, {}, {kNone, kNone, kNone, kNone}});
  return v;
}

class LewisRings : public LewisTypes, public ::testing::WithParamInterface<RingCase> {};

TEST_P(LewisRings, SlotsAndRingTable) {
  const RingCase& c = GetParam();
  set_structure(at, c.z, c.bonds);
  FINDRING(at, iout.iout);
  for (int a = 1; a <= at.n; ++a) {
    EXPECT_EQ(slots_of(a), c.slots[std::size_t(a - 1)]) << "atom " << a;
    for (int r = lewtyp.nrslot(a); r <= lewlim::kSlots; ++r) {
      EXPECT_EQ(lewtyp.rsize(a, r), 1) << "atom " << a << " slot " << r;
      EXPECT_EQ(lewtyp.rarom(a, r), 0) << "atom " << a << " slot " << r;
    }
  }
  ASSERT_EQ(ringtab.nring, int(c.aromatic.size()));
  for (int r = 1; r <= ringtab.nring; ++r) {
    EXPECT_EQ(ringtab.ringsz(r), int(c.aromatic[std::size_t(r - 1)].size())) << "ring " << r;
    EXPECT_EQ(ring_members(r), tab(c.aromatic[std::size_t(r - 1)])) << "ring " << r;
    EXPECT_EQ(ringtab.ringat(r, ringtab.ringsz(r) + 1), 0) << "ring " << r;
  }
  EXPECT_EQ(ringtab.ringsz(ringtab.nring + 1), 0);
  EXPECT_TRUE(dir_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Molecules, LewisRings, ::testing::ValuesIn(ring_cases()),
                         [](const auto& info) { return info.param.name; });

// FINDRING adds to the ring table that LEWIS cleared; a second call starts
// the slots afresh.
TEST_F(LewisTypes, RingTableAppendsSlotsRestart) {
  set_structure(at, {6, 6, 6, 6, 6, 6}, ring({2, 1, 2, 1, 2, 1}));
  FINDRING(at, iout.iout);
  FINDRING(at, iout.iout);
  EXPECT_EQ(ringtab.nring, 2);
  EXPECT_EQ(ring_members(2), tab({1, 2, 3, 4, 5, 6}));
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(slots_of(a), (Slots{{6, 1}})) << a;
}

// K7 of single bonds. The walk from atom 1 (lists in ascending order) meets
// 123, 1234, 12345, 123456, 1234567, 123457, 1234576, 12346, 123465,
// 1234657, 123467, 1234675, 12347, 123475, 1234756, 123476, 1234765, 1235,
// 12354, 123546 and stops at the 20th. Atoms 2 and 3 lie in all twenty, so
// their slots are full before their own walks, which end at their first
// ring; atom 4 (18 of them) fills its slots with 456 and 4567, atom 5 adds
// 567.
TEST_F(LewisTypes, MoreThanTwentyRingsThroughOneAtom) {
  std::vector<Bond> b;
  for (int i = 1; i <= 7; ++i)
    for (int j = i + 1; j <= 7; ++j) b.push_back({i, j, 1});
  set_structure(at, std::vector<int>(7, 6), b);
  FINDRING(at, iout.iout);

  const Slots atom1 = {{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {6, 0}, {7, 0}, {5, 0}, {6, 0}, {7, 0},
                       {6, 0}, {7, 0}, {5, 0}, {6, 0}, {7, 0}, {6, 0}, {7, 0}, {4, 0}, {5, 0}, {6, 0}};
  EXPECT_EQ(slots_of(1), atom1);
  EXPECT_EQ(slots_of(2), atom1);
  EXPECT_EQ(slots_of(3), atom1);
  const std::vector<int> nslots = {20, 20, 20, 20, 17, 15, 13};
  for (int a = 1; a <= 7; ++a) EXPECT_EQ(int(slots_of(a).size()), nslots[std::size_t(a - 1)]) << a;
  // Atom 4: the 18 rings of atom 1's walk that hold it, then 456 and 4567.
  Slots atom4 = atom1;
  atom4.erase(atom4.begin() + 17);  // 1235
  atom4.erase(atom4.begin());       // 123
  atom4.push_back({3, 0});
  atom4.push_back({4, 0});
  EXPECT_EQ(slots_of(4), atom4);
  EXPECT_EQ(ringtab.nring, 0);

  Lines want;
  for (int a : {1, 2, 3, 4}) {
    want.push_back("  WARNING: more than 20 rings found");
    want.push_back("  WARNING: for atom           " + std::to_string(a));
    want.push_back("  WARNING: but only 20 rings");
    want.push_back("  WARNING: are being used");
  }
  EXPECT_EQ(dir_.lines(), want);
}

// The wheel of a six-ring around atom 7: the hub lies in 30 rings (an arc
// of the rim between any two of its atoms, either way round), all found
// from lower atoms. It takes 20 slots and no more.
TEST_F(LewisTypes, MemberSlotsStopAtTwenty) {
  std::vector<Bond> b = ring({1, 1, 1, 1, 1, 1});
  for (int i = 1; i <= 6; ++i) b.push_back({i, 7, 1});
  set_structure(at, std::vector<int>(7, 6), b);
  FINDRING(at, iout.iout);
  EXPECT_EQ(lewtyp.nrslot(7), lewlim::kSlots + 1);
  for (int r = 1; r <= lewlim::kSlots; ++r) {
    EXPECT_GE(lewtyp.rsize(7, r), 3) << r;
    EXPECT_LE(lewtyp.rsize(7, r), 7) << r;
  }
  // Atom 1's walk: the 21 rings through it (20 arcs and the rim) end it at
  // the 20th.
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[1], "  WARNING: for atom           1");
}

// Copies of K5 less one edge, all bonds triple: every cycle of odd length
// is aromatic (3 + 6 - 1, 5 + 10 - 1), the 4-cycles are not (4 + 8 - 1).
// A copy (local atoms 1..5 without the bond 4-5) has 7 triangles and 6
// five-cycles; 11 of them hold local atom 1, two (234, 235) are found from
// local atom 2. Each atom lies in at most 19 rings.
std::vector<Bond> k5_less_edge_copies(int copies) {
  std::vector<Bond> b;
  for (int c = 0; c < copies; ++c)
    for (int i = 1; i <= 5; ++i)
      for (int j = i + 1; j <= 5; ++j)
        if (!(i == 4 && j == 5)) b.push_back({5 * c + i, 5 * c + j, 3});
  return b;
}

TEST_F(LewisTypes, AromaticRingsPastFiftyKeepSizeOnly) {
  set_structure(at, std::vector<int>(20, 6), k5_less_edge_copies(4));
  FINDRING(at, iout.iout);
  // Rings 40..50 come from atom 16, 51 and 52 (the triangles 17-18-19,
  // 17-18-20) from atom 17.
  ASSERT_EQ(ringtab.nring, 52);
  EXPECT_EQ(ringtab.ringsz(51), 3);
  EXPECT_EQ(ringtab.ringsz(52), 3);
  for (int r = 40; r <= 50; ++r) {
    EXPECT_EQ(ringtab.ringat(r, 1), 16 + kTabOffset) << r;
    const int s = ringtab.ringsz(r);
    EXPECT_TRUE(s == 3 || s == 5) << r;
    for (int m = 1; m <= s; ++m) {
      EXPECT_GE(ringtab.ringat(r, m), 16 + kTabOffset) << r;
      EXPECT_LE(ringtab.ringat(r, m), 20 + kTabOffset) << r;
    }
  }
  // The slots still tell the rings of the last copy: atom 17's own walk
  // adds 17-18-19, 17-18-20 and the 4-cycle 17-19-18-20.
  const Slots s17 = slots_of(17);
  ASSERT_GE(s17.size(), 3u);
  EXPECT_EQ(Slots(s17.end() - 3, s17.end()), (Slots{{3, 1}, {3, 1}, {4, 0}}));
  EXPECT_EQ(int(slots_of(16).size()), 19);
  EXPECT_EQ(dir_.lines(), (Lines{" Warning: more than 50 aromatic rings; members of the rest not stored"}));
}

TEST_F(LewisTypes, MoreThan200AromaticRingsIsFatal) {
  // 15 copies give 195 rings; the 201st is the sixth of atom 76.
  const Lines msg = dir_.fatal_message([&] {
    set_structure(at, std::vector<int>(80, 6), k5_less_edge_copies(16));
    FINDRING(at, iout.iout);
  });
  EXPECT_EQ(msg, (Lines{"  More than npa rings", "  found for atom           76"}));
}

TEST_F(LewisTypes, TwoHundredAromaticRingsAreKept) {
  // 50 K4 of triple bonds: four aromatic triangles each (three from the
  // first atom, one from the second), the 4-cycles not.
  std::vector<Bond> b;
  for (int c = 0; c < 50; ++c)
    for (int i = 1; i <= 4; ++i)
      for (int j = i + 1; j <= 4; ++j) b.push_back({4 * c + i, 4 * c + j, 3});
  set_structure(at, std::vector<int>(200, 6), b);
  FINDRING(at, iout.iout);
  EXPECT_EQ(ringtab.nring, 200);
  for (int r = 1; r <= 200; ++r) EXPECT_EQ(ringtab.ringsz(r), 3) << r;
  EXPECT_EQ(ring_members(1), tab({1, 2, 3}));
  EXPECT_EQ(ring_members(4), tab({2, 3, 4}));
  EXPECT_EQ(ring_members(50), tab({49, 50, 52}));  // the second ring of copy 13
  // From atom 1: 123, 1234, 124, 1243, 1324, 134.
  EXPECT_EQ(slots_of(1), (Slots{{3, 1}, {4, 0}, {3, 1}, {4, 0}, {4, 0}, {3, 1}}));
  EXPECT_EQ(dir_.lines(), (Lines{" Warning: more than 50 aromatic rings; members of the rest not stored"}));
}

// ---------------------------------------------------------------------------
// Hybridization codes

struct HybCase {
  std::string name;
  std::vector<int> z;
  std::vector<Bond> bonds;
  std::map<int, int> ecnt;
  std::vector<int> ihyb;  // per atom
};

std::vector<HybCase> hyb_cases() {
  return {
      {"methane", {6, 1, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {}, {7, 1, 1, 1, 1}},
      {"ethylene", {6, 6, 1, 1, 1, 1}, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}}, {}, {6, 6, 1, 1, 1, 1}},
      {"acetylene", {6, 6, 1, 1}, {{1, 2, 3}, {1, 3, 1}, {2, 4, 1}}, {}, {5, 5, 1, 1}},
      // Lone pairs count: two on the water oxygen, two on the carbonyl
      // oxygen, one on the nitrile nitrogen.
      {"water", {8, 1, 1}, {{1, 2, 1}, {1, 3, 1}}, {}, {7, 1, 1}},
      {"formaldehyde", {6, 8, 1, 1}, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}}, {}, {6, 6, 1, 1}},
      {"hcn", {1, 6, 7}, {{1, 2, 1}, {2, 3, 3}}, {}, {1, 5, 5}},
      {"ammonia", {7, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}, {}, {7, 1, 1, 1}},
      {"borane", {5, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}, {}, {6, 1, 1, 1}},
      {"pf5", {15, 9, 9, 9, 9, 9}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}}, {}, {8, 7, 7, 7, 7, 7}},
      {"sf6",
       {16, 9, 9, 9, 9, 9, 9},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}},
       {},
       {9, 7, 7, 7, 7, 7, 7}},
      // Steric number 7 (six entries and a lone pair): 7 + 3.
      {"steric_seven",
       {53, 9, 9, 9, 9, 9, 9},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}},
       {{1, 15}},
       {10, 7, 7, 7, 7, 7, 7}},
      // No neighbours: the fluoride ion (four lone pairs, sp3), a bare
      // cation (d), helium (one pair: steric number 1, s).
      {"ions_and_helium", {9, 11, 2}, {}, {{1, 8}, {2, 0}, {3, 2}}, {7, 3, 1}},
      // Steric number 1 by the remainder of Z - 2 over 8: H (-1), Li (1),
      // Ne (0) give s; B (3) and C (4) give p.
      {"steric_one", {1, 1, 3, 1, 5, 1, 6, 1, 10}, {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}}, {{3, 2}, {5, 2}, {7, 2}, {9, 2}},
       {1, 1, 1, 1, 2, 1, 2, 1, 1}},
      // Methyl radical: 7 electrons, (7 - 6)/2 = 0 lone pairs. Five
      // electrons on three single bonds: (5 - 6)/2 truncates to 0, so sp2.
      {"odd_counts", {6, 1, 1, 1, 6, 1, 1, 1},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {5, 6, 1}, {5, 7, 1}, {5, 8, 1}},
       {{1, 7}, {5, 5}},
       {6, 1, 1, 1, 6, 1, 1, 1}},
  };
}

class LewisHybrid : public LewisTypes, public ::testing::WithParamInterface<HybCase> {};

TEST_P(LewisHybrid, Codes) {
  const HybCase& c = GetParam();
  set_structure(at, c.z, c.bonds, c.ecnt);
  VDWTYPE(at, iout.iout);
  for (int a = 1; a <= at.n; ++a) EXPECT_EQ(lewtyp.ihyb(a), c.ihyb[std::size_t(a - 1)]) << "atom " << a;
}

INSTANTIATE_TEST_SUITE_P(Molecules, LewisHybrid, ::testing::ValuesIn(hyb_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Bonding- and hybridization-group codes

void set_list(int z, int g, int order, std::vector<int> values) {
  lewdata.nbondval(z, g, order) = int(values.size());
  for (std::size_t m = 0; m < values.size(); ++m) lewdata.bondval(z, g, order, int(m + 1)) = values[m];
}

void set_hyb(int z, int h, int j, int code, std::vector<int> values) {
  if (lewdata.nhybent(z, h) < j) lewdata.nhybent(z, h) = j;
  lewdata.hybcode(z, h, j) = code;
  lewdata.nhybval(z, h, j) = int(values.size());
  for (std::size_t m = 0; m < values.size(); ++m) lewdata.hybval(z, h, j, int(m + 1)) = values[m];
}

// Carbon: group 1 single {H, C, N}, double {C}; group 2 single {O}, double
// {O, C}, triple {N}; group 3 single {C}. A stale value past the count of
// group 3's single list (H) must not count. Oxygen: group 1 entries (s, H)
// and (sp3, C); group 2 (sp2, {C, N}) and (s, count 0, stale H).
void set_group_tables() {
  lewdata.nbondgrp(6) = 3;
  set_list(6, 1, 1, {1, 6, 7});
  set_list(6, 1, 2, {6});
  set_list(6, 2, 1, {8});
  set_list(6, 2, 2, {8, 6});
  set_list(6, 2, 3, {7});
  set_list(6, 3, 1, {6});
  lewdata.bondval(6, 3, 1, 2) = 1;
  lewdata.nhybgrp(8) = 2;
  set_hyb(8, 1, 1, 1, {1});
  set_hyb(8, 1, 2, 7, {6});
  set_hyb(8, 2, 1, 6, {6, 7});
  set_hyb(8, 2, 2, 1, {});
  lewdata.hybval(8, 2, 2, 1) = 1;
}

struct GroupCase {
  std::string name;
  std::vector<int> z;
  std::vector<Bond> bonds;
  std::vector<int> ibgrp, ihgrp;
};

std::vector<GroupCase> group_cases() {
  return {
      // C: three H (group 1) and O (group 2): 30 + 100. O: C sp3 and H, both
      // group 1. H has neither table: its neighbour count.
      {"methanol",
       {6, 8, 1, 1, 1, 1},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}},
       {130, 2, 1, 1, 1, 1},
       {4, 20, 1, 1, 1, 1}},
      // The C-C single bond is in groups 1 and 3: the higher one counts.
      {"ethane",
       {6, 6, 1, 1, 1, 1, 1, 1},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}, {2, 8, 1}},
       {1030, 1030, 1, 1, 1, 1, 1, 1},
       {4, 4, 1, 1, 1, 1, 1, 1}},
      {"ethylene",
       {6, 6, 1, 1, 1, 1},
       {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}},
       {120, 120, 1, 1, 1, 1},
       {3, 3, 1, 1, 1, 1}},
      // N has no bonding groups: its neighbour count.
      {"hcn", {1, 6, 7}, {{1, 2, 1}, {2, 3, 3}}, {1, 110, 1}, {1, 2, 1}},
      // Cl is in no list: 10^0.
      {"chloromethane",
       {6, 17, 1, 1, 1},
       {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}},
       {31, 1, 1, 1, 1},
       {4, 1, 1, 1, 1}},
      // A bond of order 4 has no list: 10^0.
      {"quadruple_bond", {6, 6, 1, 1}, {{1, 2, 4}, {1, 3, 1}, {2, 4, 1}}, {11, 11, 1, 1}, {2, 2, 1, 1}},
      // Hydroxyl oxygen of acetic acid: C sp2 (group 2) and H (group 1; the
      // stale H of group 2's second entry does not count): 100 + 10.
      {"acetic_acid",
       {6, 6, 8, 8, 1, 1, 1, 1},
       {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {4, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1}},
       {1030, 1200, 1, 2, 1, 1, 1, 1},
       {4, 3, 100, 110, 1, 1, 1, 1}},
      // O on an sp3 nitrogen: N's code 7 is no entry with N in its list.
      {"hydroxylamine",
       {8, 7, 1, 1, 1},
       {{1, 2, 1}, {1, 3, 1}, {2, 4, 1}, {2, 5, 1}},
       {2, 3, 1, 1, 1},
       {11, 3, 1, 1, 1}},
  };
}

class LewisGroups : public LewisTypes, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(LewisGroups, Codes) {
  const GroupCase& c = GetParam();
  set_group_tables();
  set_structure(at, c.z, c.bonds);
  VDWTYPE(at, iout.iout);
  for (int a = 1; a <= at.n; ++a) {
    EXPECT_EQ(lewtyp.ibgrp(a), c.ibgrp[std::size_t(a - 1)]) << "bonding group, atom " << a;
    EXPECT_EQ(lewtyp.ihgrp(a), c.ihgrp[std::size_t(a - 1)]) << "hybridization group, atom " << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, LewisGroups, ::testing::ValuesIn(group_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Radius types

struct RadCase {
  std::string name;
  std::vector<int> crit;  // five criteria of type 1
  Slots slots;            // slots 1..; the rest empty
  double want;            // 3 type 1, 2 the catch-all, 1 left unchanged
};

// The atom: ihyb 7, ibgrp 130, ihgrp 20.
std::vector<RadCase> rad_cases() {
  const Slots none{}, arom6{{6, 1}}, sat5{{5, 0}};
  return {
      {"any", {-1, -1, -1, -1, -1}, none, 3.0},
      {"hyb_match", {7, -1, -1, -1, -1}, none, 3.0},
      {"hyb_mismatch", {6, -1, -1, -1, -1}, none, 2.0},
      {"bgrp_match", {-1, 130, -1, -1, -1}, none, 3.0},
      {"bgrp_mismatch", {-1, 13, -1, -1, -1}, none, 2.0},
      {"hgrp_match", {7, 130, 20, -1, -1}, none, 3.0},
      {"hgrp_mismatch", {-1, -1, 21, -1, -1}, none, 2.0},
      // c4 -1 or 1: the first empty slot decides with its flag (0).
      {"c4m1_c5_0_no_ring", {-1, -1, -1, -1, 0}, none, 3.0},
      {"c4m1_c5_1_no_ring", {-1, -1, -1, -1, 1}, none, 2.0},
      {"c4m1_ring", {-1, -1, -1, -1, -1}, arom6, 3.0},
      {"c4m1_c5_1_aromatic_ring", {-1, -1, -1, -1, 1}, arom6, 2.0},
      {"c4_1_ring", {-1, -1, -1, 1, -1}, arom6, 3.0},
      {"c4_1_c5_0_ring", {-1, -1, -1, 1, 0}, arom6, 3.0},
      // c4 0 never fits.
      {"c4_0_no_ring", {-1, -1, -1, 0, -1}, none, 2.0},
      {"c4_0_ring", {-1, -1, -1, 0, -1}, arom6, 2.0},
      // c4 6: a ring of six, in any slot.
      {"c4_6_ring6", {-1, -1, -1, 6, -1}, arom6, 3.0},
      {"c4_6_second_slot", {-1, -1, -1, 6, -1}, {{5, 0}, {6, 0}}, 3.0},
      {"c4_6_ring5", {-1, -1, -1, 6, -1}, sat5, 2.0},
      {"c4_6_no_ring", {-1, -1, -1, 6, -1}, none, 2.0},
      {"c4_6_c5_0_aromatic", {-1, -1, -1, 6, 0}, arom6, 2.0},
      {"c4_6_c5_0_second_saturated", {-1, -1, -1, 6, 0}, {{6, 1}, {6, 0}}, 3.0},
      {"c4_6_c5_1", {-1, -1, -1, 6, 1}, arom6, 3.0},
      // c4 -6: a ring of at most six.
      {"c4m6_ring5", {-1, -1, -1, -6, -1}, sat5, 3.0},
      {"c4m6_ring6", {-1, -1, -1, -6, -1}, arom6, 3.0},
      {"c4m6_ring7", {-1, -1, -1, -6, -1}, {{7, 0}}, 2.0},
      {"c4m6_no_ring", {-1, -1, -1, -6, -1}, none, 2.0},
      {"c4m6_c5_1_second", {-1, -1, -1, -6, 1}, {{7, 1}, {5, 0}, {6, 1}}, 3.0},
      {"c4m6_c5_0_aromatic", {-1, -1, -1, -6, 0}, arom6, 2.0},
      // c5 -1, 0, 1 on a saturated ring.
      {"c5m1_saturated", {-1, -1, -1, 5, -1}, sat5, 3.0},
      {"c5_0_saturated", {-1, -1, -1, 5, 0}, sat5, 3.0},
      {"c5_1_saturated", {-1, -1, -1, 5, 1}, sat5, 2.0},
      // An empty slot first: c4 -1 fits at once, c4 6 goes on to slot 2,
      // c4 -1 with c5 1 fails at once.
      {"empty_first_c4m1", {-1, -1, -1, -1, -1}, {{1, 0}, {6, 0}}, 3.0},
      {"empty_first_c4_6", {-1, -1, -1, 6, -1}, {{1, 0}, {6, 0}}, 3.0},
      {"empty_first_c4m1_c5_1", {-1, -1, -1, -1, 1}, {{1, 0}, {6, 1}}, 2.0},
      // All 20 slots hold rings of five: no empty slot, so even the
      // catch-all fails and the radius stays.
      {"all_slots_c4m1", {-1, -1, -1, -1, -1}, Slots(20, {5, 0}), 1.0},
      {"all_slots_c4_5", {-1, -1, -1, 5, -1}, Slots(20, {5, 0}), 3.0},
      {"all_slots_c4_6", {-1, -1, -1, 6, -1}, Slots(20, {5, 0}), 1.0},
  };
}

class LewisRadii : public LewisTypes, public ::testing::WithParamInterface<RadCase> {};

TEST_P(LewisRadii, FirstFittingType) {
  const RadCase& c = GetParam();
  at.n = 1;
  at.vdwrad(1) = 1.0;
  lewtyp.ihyb(1) = 7;
  lewtyp.ibgrp(1) = 130;
  lewtyp.ihgrp(1) = 20;
  for (int r = 1; r <= lewlim::kSlots; ++r) lewtyp.rsize(1, r) = 1;
  for (std::size_t r = 0; r < c.slots.size(); ++r) {
    lewtyp.rsize(1, int(r + 1)) = c.slots[r].first;
    lewtyp.rarom(1, int(r + 1)) = c.slots[r].second;
  }
  lewdata.nradtyp(1) = 2;
  for (int i = 1; i <= 5; ++i) {
    lewdata.radcrit(1, 1, i) = c.crit[std::size_t(i - 1)];
    lewdata.radcrit(1, 2, i) = -1;
  }
  lewdata.radtyp(1, 1) = 3.0;
  lewdata.radtyp(1, 2) = 2.0;
  ASSRAD(at);
  EXPECT_EQ(at.vdwrad(1), c.want);
}

INSTANTIATE_TEST_SUITE_P(Criteria, LewisRadii, ::testing::ValuesIn(rad_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(LewisTypes, RadiusTypesInOrder) {
  at.n = 3;
  for (int a = 1; a <= 3; ++a) {
    at.vdwrad(a) = 1.0;
    lewtyp.ihyb(a) = 6;
    for (int r = 1; r <= lewlim::kSlots; ++r) lewtyp.rsize(a, r) = 1;
  }
  lewtyp.rsize(2, 1) = 6;
  lewtyp.rarom(2, 1) = 1;
  // Atom 1: types (sp3) 4.0, (sp2) 5.0, (sp2) 6.0: the first fitting one.
  // Atom 2: (ring of six, aromatic) 7.0 then the catch-all. Atom 3: no
  // types at all.
  lewdata.nradtyp(1) = 3;
  const int crit1[3][5] = {{7, -1, -1, -1, -1}, {6, -1, -1, -1, -1}, {6, -1, -1, -1, -1}};
  for (int t = 1; t <= 3; ++t)
    for (int i = 1; i <= 5; ++i) lewdata.radcrit(1, t, i) = crit1[t - 1][i - 1];
  lewdata.radtyp(1, 1) = 4.0;
  lewdata.radtyp(1, 2) = 5.0;
  lewdata.radtyp(1, 3) = 6.0;
  lewdata.nradtyp(2) = 2;
  const int crit2[2][5] = {{-1, -1, -1, 6, 1}, {-1, -1, -1, -1, -1}};
  for (int t = 1; t <= 2; ++t)
    for (int i = 1; i <= 5; ++i) lewdata.radcrit(2, t, i) = crit2[t - 1][i - 1];
  lewdata.radtyp(2, 1) = 7.0;
  lewdata.radtyp(2, 2) = 8.0;
  ASSRAD(at);
  EXPECT_EQ(at.vdwrad(1), 5.0);
  EXPECT_EQ(at.vdwrad(2), 7.0);
  EXPECT_EQ(at.vdwrad(3), 1.0);
}

// VDWTYPE types, finds the rings and assigns: benzene carbons take the
// aromatic six-ring type, the hydrogens the catch-all.
TEST_F(LewisTypes, VdwTypeAssignsFromTheStructure) {
  set_structure(at, {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}, with_hydrogens(ring({2, 1, 2, 1, 2, 1}), 6));
  for (int a = 1; a <= 12; ++a) {
    const bool carbon = a <= 6;
    lewdata.nradtyp(a) = carbon ? 2 : 1;
    const int c[5] = {6, 3, 3, 6, 1};
    for (int i = 1; i <= 5; ++i) {
      lewdata.radcrit(a, 1, i) = carbon ? c[i - 1] : -1;
      lewdata.radcrit(a, 2, i) = -1;
    }
    lewdata.radtyp(a, 1) = carbon ? 3.5 : 2.25;
    lewdata.radtyp(a, 2) = 9.0;
  }
  VDWTYPE(at, iout.iout);
  for (int a = 1; a <= 12; ++a) EXPECT_EQ(at.vdwrad(a), a <= 6 ? 3.5 : 2.25) << a;
  EXPECT_EQ(ringtab.nring, 1);
}

TEST_F(LewisTypes, Covrad2CopiesRadii) {
  const double r[3] = {1.5, 2.5, 3.5};
  lewsrch.wrad(4) = 9.0;
  COVRAD2(3, r);
  EXPECT_EQ(lewsrch.wrad(1), 1.5);
  EXPECT_EQ(lewsrch.wrad(2), 2.5);
  EXPECT_EQ(lewsrch.wrad(3), 3.5);
  EXPECT_EQ(lewsrch.wrad(4), 9.0);
}

// ---------------------------------------------------------------------------
// Solvation prefactors

struct PrefCase {
  std::string name;
  std::vector<int> z;
  std::vector<Bond> bonds;
  std::map<int, double> pref;  // nonzero prefactors by atom
};

// Bonds of a methyl group on atom c with hydrogens h, h+1, h+2.
void methyl(std::vector<Bond>& b, int c, int h) {
  for (int k = 0; k < 3; ++k) b.push_back({c, h + k, 1});
}

std::vector<PrefCase> pref_cases() {
  std::vector<PrefCase> v;
  // The widened single-precision amounts.
  const double k055 = 0.550000011920929, k13 = 1.2999999523162842, k14 = -1.399999976158142,
               k24 = -2.4000000953674316, k23 = -2.299999952316284, k32 = -3.200000047683716,
               k06 = 0.6000000238418579;
  {
    std::vector<Bond> b = {{1, 2, 1}, {2, 3, 1}};
    methyl(b, 1, 4);
    v.push_back({"methanol", {6, 8, 1, 1, 1, 1}, b, {}});
  }
  {
    // CH3-C(=O)-O-H: the hydroxyl oxygen's carbon has another oxygen.
    std::vector<Bond> b = {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {4, 5, 1}};
    methyl(b, 1, 6);
    v.push_back({"acetic_acid", {6, 6, 8, 8, 1, 1, 1, 1}, b, {{4, k055}}});
    // The same with the hydrogen as the oxygen's first entry.
    std::vector<Bond> b2 = {{1, 2, 1}, {2, 3, 2}, {4, 5, 1}, {2, 4, 1}};
    methyl(b2, 1, 6);
    v.push_back({"acetic_acid_h_first", {6, 6, 8, 8, 1, 1, 1, 1}, b2, {{4, k055}}});
    // Methyl acetate: the ester oxygen (no hydrogen) takes +1.3 for the
    // sp2 carbonyl carbon, nothing for the methyl.
    std::vector<Bond> b3 = {{1, 2, 1}, {2, 3, 2}, {4, 2, 1}, {4, 5, 1}};
    methyl(b3, 1, 6);
    methyl(b3, 5, 9);
    v.push_back({"methyl_acetate", {6, 6, 8, 8, 6, 1, 1, 1, 1, 1, 1}, b3, {{4, k13}}});
  }
  {
    // Phenol: ring 1..6, O 7 on atom 1, its H 8, ring hydrogens 9..13.
    std::vector<Bond> b = ring({2, 1, 2, 1, 2, 1});
    b.push_back({1, 7, 1});
    b.push_back({7, 8, 1});
    for (int i = 2; i <= 6; ++i) b.push_back({i, 7 + i, 1});
    v.push_back({"phenol", {6, 6, 6, 6, 6, 6, 8, 1, 1, 1, 1, 1, 1}, b, {{7, -0.550000011920929}}});
    // Anisole: the methoxy oxygen takes +1.3 for the aromatic sp2 carbon.
    std::vector<Bond> b2 = ring({2, 1, 2, 1, 2, 1});
    b2.push_back({1, 7, 1});
    b2.push_back({7, 8, 1});
    for (int i = 2; i <= 6; ++i) b2.push_back({i, 7 + i, 1});
    methyl(b2, 8, 14);
    v.push_back({"anisole", {6, 6, 6, 6, 6, 6, 8, 6, 1, 1, 1, 1, 1, 1, 1, 1}, b2, {{7, k13}}});
    // 2-Methoxypyridine: the ring carbon has an aromatic nitrogen: no +1.3.
    std::vector<Bond> b3 = ring({2, 1, 2, 1, 2, 1});
    b3.push_back({1, 7, 1});
    b3.push_back({7, 8, 1});
    for (int i = 3; i <= 6; ++i) b3.push_back({i, 6 + i, 1});
    methyl(b3, 8, 13);
    v.push_back({"methoxypyridine", {6, 7, 6, 6, 6, 6, 8, 6, 1, 1, 1, 1, 1, 1, 1}, b3, {}});
  }
  {
    // Vinyl alcohol and divinyl ether: +1.3 per sp2 carbon.
    v.push_back({"vinyl_alcohol",
                 {6, 6, 8, 1, 1, 1, 1},
                 {{1, 2, 2}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {1, 6, 1}, {2, 7, 1}},
                 {{3, k13}}});
    v.push_back({"divinyl_ether",
                 {6, 6, 8, 6, 6, 1, 1, 1, 1, 1, 1},
                 {{1, 2, 2}, {2, 3, 1}, {3, 4, 1}, {4, 5, 2}, {1, 6, 1}, {1, 7, 1}, {2, 8, 1}, {4, 9, 1},
                  {5, 10, 1}, {5, 11, 1}},
                 {{3, k13 + k13}}});
    std::vector<Bond> b = {{1, 2, 1}, {2, 3, 1}};
    methyl(b, 1, 4);
    methyl(b, 3, 7);
    v.push_back({"dimethyl_ether", {6, 8, 6, 1, 1, 1, 1, 1, 1}, b, {}});
  }
  {
    // Amines by their neighbours.
    std::vector<Bond> b = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b, 2, 5);
    methyl(b, 3, 8);
    v.push_back({"dimethylamine", {7, 6, 6, 1, 1, 1, 1, 1, 1, 1}, b, {{1, k14}}});
    std::vector<Bond> b2 = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b2, 2, 5);
    methyl(b2, 3, 8);
    methyl(b2, 4, 11);
    v.push_back({"trimethylamine", {7, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1}, b2, {{1, k24}}});
    std::vector<Bond> b3 = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b3, 2, 5);
    v.push_back({"methylamine", {7, 6, 1, 1, 1, 1, 1}, b3, {}});
    // Pyrrole: the N-H nitrogen (one H, two C) lies in an aromatic ring
    // (5 + 2 - 1 = 6).
    std::vector<Bond> b4 = ring({1, 2, 1, 2, 1});
    b4.push_back({1, 6, 1});
    for (int i = 2; i <= 5; ++i) b4.push_back({i, 5 + i, 1});
    v.push_back({"pyrrole", {7, 6, 6, 6, 6, 1, 1, 1, 1, 1}, b4, {}});
  }
  {
    // Phosphines by their hydrogens.
    v.push_back({"ph3", {15, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}, {{1, -0.5}}});
    std::vector<Bond> b = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b, 2, 5);
    v.push_back({"ph2", {15, 6, 1, 1, 1, 1, 1}, b, {{1, k14}}});
    std::vector<Bond> b2 = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b2, 2, 5);
    methyl(b2, 3, 8);
    v.push_back({"ph", {15, 6, 6, 1, 1, 1, 1, 1, 1, 1}, b2, {{1, k23}}});
    std::vector<Bond> b3 = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}};
    methyl(b3, 2, 5);
    methyl(b3, 3, 8);
    methyl(b3, 4, 11);
    v.push_back({"trimethylphosphine", {15, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1}, b3, {{1, k32}}});
  }
  {
    // Sulphur with a hydrogen.
    std::vector<Bond> b = {{1, 2, 1}, {1, 3, 1}};
    methyl(b, 2, 4);
    v.push_back({"methanethiol", {16, 6, 1, 1, 1, 1}, b, {{1, k06}}});
    v.push_back({"h2s", {16, 1, 1}, {{1, 2, 1}, {1, 3, 1}}, {{1, k06}}});
    std::vector<Bond> b2 = {{1, 2, 1}, {1, 3, 1}};
    methyl(b2, 2, 4);
    methyl(b2, 3, 7);
    v.push_back({"dimethyl_sulfide", {16, 6, 6, 1, 1, 1, 1, 1, 1}, b2, {}});
  }
  return v;
}

std::string pref_line(const std::string& label, const char* value) {
  std::string l = label;
  l.resize(4, ' ');
  return "   " + l + " " + value;
}

class LewisPrefactors : public LewisTypes, public ::testing::WithParamInterface<PrefCase> {};

TEST_P(LewisPrefactors, Values) {
  const PrefCase& c = GetParam();
  set_structure(at, c.z, c.bonds);
  VDWTYPE(at, iout.iout);
  FArray<double, lewlim::npa> pref;
  DGSAPRE(at, pref);
  for (int a = 1; a <= at.n; ++a) {
    const auto p = c.pref.find(a);
    EXPECT_EQ(pref(a), p != c.pref.end() ? p->second : 0.0) << "atom " << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, LewisPrefactors, ::testing::ValuesIn(pref_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(LewisTypes, PrefactorLinesForWater) {
  set_structure(at, {8, 1, 1}, {{1, 2, 1}, {1, 3, 1}});
  VDWTYPE(at, iout.iout);
  FArray<double, lewlim::npa> pref;
  pref(1) = 7.0;
  DGSAPRE(at, pref);
  EXPECT_EQ(pref(1), 0.0);
  EXPECT_EQ(dir_.lines(), (Lines{"", "  DGsa prefactor contributions:", "", "    All prefactors set to 0",
                                 "    No first shell correction factor will be computed", ""}));
}

TEST_F(LewisTypes, PrefactorLinesPerAtom) {
  // Mercaptoacetic acid HS-CH2-C(=O)-O-H and methylphosphine CH3-PH2:
  // one line per atom with a prefactor, in atom order, own labels.
  std::vector<Bond> b = {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {4, 5, 1}, {1, 6, 1}, {6, 7, 1}, {1, 8, 1}, {1, 9, 1},
                         {10, 11, 1}, {10, 12, 1}, {10, 13, 1}, {11, 14, 1}, {11, 15, 1}, {11, 16, 1}};
  set_structure(at, {6, 6, 8, 8, 1, 16, 1, 1, 1, 15, 6, 1, 1, 1, 1, 1}, b);
  at.label(4) = "O2";
  at.label(6) = "S1";
  at.label(10) = "P";
  VDWTYPE(at, iout.iout);
  FArray<double, lewlim::npa> pref;
  DGSAPRE(at, pref);
  EXPECT_EQ(dir_.lines(), (Lines{"", "  DGsa prefactor contributions:", "", pref_line("O2", " 0.55"),
                                 pref_line("S1", " 0.60"), pref_line("P", "-1.40"), ""}));
}

// A phosphorus atom always gets its line, 0.00 when it has no prefactor
// (four entries); the "All prefactors" lines are then not written.
TEST_F(LewisTypes, PhosphorusLineAlways) {
  set_structure(at, {15, 1, 1, 1, 1}, {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {{1, 8}});
  VDWTYPE(at, iout.iout);
  FArray<double, lewlim::npa> pref;
  DGSAPRE(at, pref);
  EXPECT_EQ(pref(1), 0.0);
  EXPECT_EQ(dir_.lines(), (Lines{"", "  DGsa prefactor contributions:", "", pref_line("P1", " 0.00"), ""}));
}

// Without VDWTYPE (codes 0, slots as cleared) no ring is aromatic and no
// carbon sp2: phenol's oxygen gets nothing, the amine its -2.4.
TEST_F(LewisTypes, PrefactorsWithoutTyping) {
  std::vector<Bond> b = ring({2, 1, 2, 1, 2, 1});
  b.push_back({1, 7, 1});
  b.push_back({7, 8, 1});
  b.push_back({9, 1 + 9, 1});
  b.push_back({9, 2 + 9, 1});
  b.push_back({9, 3 + 9, 1});
  set_structure(at, {6, 6, 6, 6, 6, 6, 8, 1, 7, 6, 6, 6}, b);
  FArray<double, lewlim::npa> pref;
  DGSAPRE(at, pref);
  EXPECT_EQ(pref(7), 0.0);
  EXPECT_EQ(pref(9), -2.4000000953674316);
}

}  // namespace
