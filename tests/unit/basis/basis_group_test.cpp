// Atom groups: by element and basis name (water, two carbons of different
// bases, atoms without basis functions, the group limit, and the invariants
// of the grouping over random molecules) and by element alone.
#include "main/basis/basis_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

struct Atom {
  int z;
  const char* basis;  // nullptr: the basis column is none
};

void set_atoms(const std::vector<Atom>& atoms) {
  atomtab = atomtab_blk{};
  atbasnm = atbasnm_blk{};
  molsize.natom = int(atoms.size());
  for (int i = 1; i <= molsize.natom; ++i) {
    const Atom& a = atoms[std::size_t(i - 1)];
    atomtab.iatno(i) = a.z;
    atomtab.iatbas(i) = a.basis ? 1 : 0;
    atbasnm.bname(i) = a.basis ? a.basis : "6-31g";
  }
}

// The grouping as plain lists.
struct Groups {
  std::vector<int> nattype, iattypst, irepat, iat2ty, iatlst;
  bool operator==(const Groups&) const = default;
};

template <class A>
std::vector<int> head(const A& a, int n) {
  return std::vector<int>(a.begin(), a.begin() + n);
}

Groups groups() {
  const int ng = atgroup.nattyt, n = molsize.natom;
  return {head(atgroup.nattype, ng), head(atgroup.iattypst, ng), head(atgroup.irepat, ng),
          head(atgroup.iat2ty, n), head(atgroup.iatlst, n)};
}

class GroupTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    kwopts.ip = {};
    // Leftovers of an earlier grouping must not survive.
    for (int k = 1; k <= plimit::mxattyp; ++k) atgroup.nattype(k) = atgroup.irepat(k) = 99;
    for (int i = 1; i <= plimit::npa; ++i) atgroup.iat2ty(i) = atgroup.iatlst(i) = 99;
    atgroup.nattyt = 99;
  }
  Lines out() { return dir_.lines(); }
};

TEST_F(GroupTest, WaterGivesOxygenThenTheHydrogens) {
  set_atoms({{1, "6-31g**"}, {8, "6-31g**"}, {1, "6-31g**"}});
  FATTYPE();
  EXPECT_EQ(atgroup.nattyt, 2);
  const Groups want{{1, 2}, {1, 2}, {2, 3}, {2, 1, 2}, {2, 1, 3}};
  EXPECT_EQ(groups(), want);
  EXPECT_EQ(atgroup.iatlst(4), 0);
  EXPECT_EQ(atgroup.nattype(3), 0);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(GroupTest, TheCarbonWhoseNameAppearedLaterComesFirst) {
  set_atoms({{6, "6-31g*"}, {1, "6-31g*"}, {6, "cc-pvdz"}});
  FATTYPE();
  EXPECT_EQ(atgroup.nattyt, 3);
  const Groups want{{1, 1, 1}, {1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 1, 2}};
  EXPECT_EQ(groups(), want);
}

TEST_F(GroupTest, NamesDifferingOnlyInTheirLastCharacterMakeTwoGroups) {
  set_atoms({{8, "6-311g**       a"}, {8, "6-311g**       b"}, {8, "6-311g**       a"}});
  FATTYPE();
  const Groups want{{1, 2}, {1, 2}, {2, 3}, {2, 1, 2}, {2, 1, 3}};
  EXPECT_EQ(groups(), want);
}

TEST_F(GroupTest, AnAtomWithoutBasisFunctionsBelongsToNoGroup) {
  // The oxygen and the dummy carry no basis functions.
  set_atoms({{1, "sto-3g"}, {8, nullptr}, {1, "sto-3g"}, {0, nullptr}});
  FATTYPE();
  const Groups want{{2}, {1}, {3}, {1, 0, 1, 0}, {1, 3, 0, 0}};
  EXPECT_EQ(groups(), want);

  set_atoms({{8, nullptr}, {7, nullptr}});
  FATTYPE();
  EXPECT_EQ(atgroup.nattyt, 0);
  EXPECT_EQ(groups(), (Groups{{}, {}, {}, {0, 0}, {0, 0}}));
}

TEST_F(GroupTest, NoAtomsNoGroups) {
  set_atoms({});
  FATTYPE();
  EXPECT_EQ(atgroup.nattyt, 0);
  EXPECT_EQ(atgroup.iat2ty(1), 0);
  FATTYPE213();
  EXPECT_EQ(atgroup.nattyt, 0);
}

// Eight elements fill the groups; one more group is fatal in both routines.
const Lines kTooMany = {"  attypes: too many atom types."};

TEST_F(GroupTest, EightGroupsFitANinthIsFatal) {
  std::vector<Atom> atoms;
  for (int z = 1; z <= 8; ++z) atoms.push_back({z, "svp"});
  set_atoms(atoms);
  FATTYPE();
  EXPECT_EQ(atgroup.nattyt, 8);
  EXPECT_EQ(head(atgroup.iatlst, 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
  FATTYPE213();
  EXPECT_EQ(atgroup.nattyt, 8);

  // A ninth element, or a ninth basis name of one element.
  atoms.push_back({9, "svp"});
  set_atoms(atoms);
  EXPECT_EQ(dir_.fatal_message([] { FATTYPE(); }), kTooMany);
  EXPECT_EQ(dir_.fatal_message([] { FATTYPE213(); }, "out2"), kTooMany);

  static const char* names[] = {"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
  atoms.clear();
  for (const char* nm : names) atoms.push_back({6, nm});
  set_atoms(atoms);
  EXPECT_EQ(dir_.fatal_message([] { FATTYPE(); }, "out3"), kTooMany);
  // Grouping by element alone: one group of nine.
  FATTYPE213();
  EXPECT_EQ(groups(), (Groups{{9}, {1}, {9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}));
}

TEST_F(GroupTest, ByElementAloneInInputOrderWithinAGroup) {
  set_atoms({{1, "a"}, {8, "a"}, {1, "b"}, {6, nullptr}, {8, "c"}, {1, "a"}});
  FATTYPE213();
  const Groups want{{2, 3}, {1, 3}, {5, 6}, {2, 1, 2, 0, 1, 2}, {2, 5, 1, 3, 6, 0}};
  EXPECT_EQ(groups(), want);
}

// Random molecules of up to 60 atoms of up to eight kinds (element and
// basis name) and some atoms without basis functions: every grouping must
// satisfy the definition, whatever the sort.
TEST_F(GroupTest, GroupsOfRandomMoleculesSatisfyTheDefinition) {
  std::mt19937 rng(20240611);
  const int zs[] = {1, 6, 7, 8, 16};
  const char* names[] = {"6-31g", "cc-pvtz", "lacvp"};
  std::vector<std::pair<int, const char*>> all;
  for (int z : zs)
    for (const char* nm : names) all.emplace_back(z, nm);
  for (int trial = 0; trial < 200; ++trial) {
    // Up to eight (element, name) kinds, so the limit is not reached.
    std::shuffle(all.begin(), all.end(), rng);
    const int nkind = std::uniform_int_distribution<int>(1, 8)(rng);
    std::uniform_int_distribution<int> nd(1, 60), kd(0, nkind);
    std::vector<Atom> atoms;
    std::vector<std::pair<int, std::string>> kinds;
    const int n = nd(rng);
    for (int i = 0; i < n; ++i) {
      const int k = kd(rng);
      if (k == nkind) {
        atoms.push_back({zs[std::size_t(i) % 5], nullptr});
      } else {
        atoms.push_back({all[std::size_t(k)].first, all[std::size_t(k)].second});
        kinds.emplace_back(all[std::size_t(k)].first, all[std::size_t(k)].second);
      }
    }
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    set_atoms(atoms);
    FATTYPE();

    // First appearance of each name among all atoms.
    auto first_seen = [&](const char* nm) {
      for (int i = 0; i < n; ++i)
        if (std::string(atoms[std::size_t(i)].basis ? atoms[std::size_t(i)].basis : "6-31g") == nm) return i;
      return n;
    };
    const int ng = atgroup.nattyt;
    ASSERT_EQ(std::size_t(ng), kinds.size());
    int pos = 1;
    std::vector<int> seen(std::size_t(n + 1), 0);
    for (int g = 1; g <= ng; ++g) {
      ASSERT_EQ(atgroup.iattypst(g), pos);
      const int a0 = atgroup.iatlst(pos);
      for (int k = pos; k < pos + atgroup.nattype(g); ++k) {
        const int a = atgroup.iatlst(k);
        ASSERT_GE(a, 1);
        ++seen[std::size_t(a)];
        EXPECT_EQ(atgroup.iat2ty(a), g);
        EXPECT_EQ(atomtab.iatno(a), atomtab.iatno(a0));
        EXPECT_EQ(atbasnm.bname(a), atbasnm.bname(a0));
        if (k > pos) {
          EXPECT_GT(a, atgroup.iatlst(k - 1));  // ascending atom numbers
        }
      }
      pos += atgroup.nattype(g);
      EXPECT_EQ(atgroup.irepat(g), atgroup.iatlst(pos - 1));
      if (g > 1) {
        // Descending atomic number, then the later first-seen name first.
        const int p = atgroup.irepat(g - 1);
        const int zp = atomtab.iatno(p), zg = atomtab.iatno(a0);
        EXPECT_GE(zp, zg);
        if (zp == zg) {
          EXPECT_GT(first_seen(atoms[std::size_t(p - 1)].basis), first_seen(atoms[std::size_t(a0 - 1)].basis));
        }
      }
    }
    for (int k = pos; k <= n; ++k) EXPECT_EQ(atgroup.iatlst(k), 0);
    for (int i = 1; i <= n; ++i) {
      const bool has = atoms[std::size_t(i - 1)].basis != nullptr;
      EXPECT_EQ(seen[std::size_t(i)], has ? 1 : 0) << i;
      if (!has) {
        EXPECT_EQ(atgroup.iat2ty(i), 0);
      }
    }
  }
}

TEST_F(GroupTest, DebugListingAtPrintLevelFour) {
  set_atoms({{1, "6-31g**"}, {8, "6-31g**"}, {1, "6-31g**"}});
  kwopts.ip(27) = 4;
  FATTYPE();
  const Lines lines = out();
  const Lines want_head = {"    nbastyp            1", "   ibastyp ", "    3", "   iabas ", "    1    1    1"};
  ASSERT_GE(lines.size(), want_head.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), want_head);
  const Lines want_tail = {"    nattyt            2",
                           "   nattype ", "    1    2",
                           "   iattypst ", "    1    2",
                           "   irepat ", "    2    3",
                           "   iat2ty ", "    2    1    2",
                           "   iatlst ", "    2    1    3"};
  ASSERT_GE(lines.size(), want_tail.size());
  EXPECT_EQ(Lines(lines.end() - 11, lines.end()), want_tail);
  // The sort permutation is between them.
  EXPECT_EQ(lines[5].rfind("    isort ", 0), 0u) << lines[5];
}

}  // namespace
