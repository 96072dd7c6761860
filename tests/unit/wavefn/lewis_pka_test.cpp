// The pKa classes of a titrated group and the naming of its functional
// group, on the molecules of tests/fixtures/lewis_pka/molecules.txt (RDKit
// geometries, Kekule bond orders and rings; made by
// tests/oracle/lewis_pka/make_molecules.py).
//
// The classes: acids in the protonated and the deprotonated form
// (carboxylic, sulfonic, phenol, a C-H acid), bases (ammonium ions by the
// number of heavy neighbours and their ring membership, hydronium), a
// carbon site, the charge and form that mark nothing, the listing at print
// level ip(23) 2. The groups: one molecule per group text, sites that fit
// none, the site named by its hydrogen, rings past the stored members.
// The Lewis tables of each molecule are set from the fixture's bonds, with
// a dummy atom first in the atom table, so that the renumbered atoms of the
// search differ from the atom-table numbers.
#include "main/wavefn/lewis.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

const double kBohr = sp(0.52917725);  // angstrom per bohr

template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

struct FixAtom {
  int z;
  double x, y, zc;  // angstrom
};
struct FixBond {
  int i, j, order;
};
struct FixRing {
  bool aromatic;
  std::vector<int> members;
};
struct Molecule {
  std::string name;
  std::vector<FixAtom> atoms;
  std::vector<FixBond> bonds;
  std::vector<FixRing> rings;
  // The hydrogens bonded to atom i (fixture numbers).
  std::vector<int> hydrogens_of(int i) const {
    std::vector<int> h;
    for (const FixBond& b : bonds) {
      if (b.i == i && atoms[std::size_t(b.j - 1)].z == 1) h.push_back(b.j);
      if (b.j == i && atoms[std::size_t(b.i - 1)].z == 1) h.push_back(b.i);
    }
    return h;
  }
};

const std::map<std::string, Molecule>& molecules() {
  static const std::map<std::string, Molecule> all = [] {
    std::map<std::string, Molecule> m;
    std::ifstream in(source_dir() / "tests/fixtures/lewis_pka/molecules.txt");
    if (!in) throw std::runtime_error("molecules.txt not found");
    std::string line;
    Molecule cur;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string tag;
      if (!(s >> tag) || tag[0] == '#') continue;
      if (tag == "molecule") {
        cur = Molecule{};
        s >> cur.name;
      } else if (tag == "atom") {
        FixAtom a{};
        s >> a.z >> a.x >> a.y >> a.zc;
        cur.atoms.push_back(a);
      } else if (tag == "bond") {
        FixBond b{};
        s >> b.i >> b.j >> b.order;
        cur.bonds.push_back(b);
      } else if (tag == "ring") {
        int arom = 0, k = 0;
        s >> arom;
        FixRing r{arom == 1, {}};
        while (s >> k) r.members.push_back(k);
        cur.rings.push_back(r);
      } else if (tag == "end") {
        m[cur.name] = cur;
      }
    }
    return m;
  }();
  return all;
}

const Molecule& molecule(const std::string& name) { return molecules().at(name); }

// Covalent radii in angstrom of the elements of the fixture.
double cov_of(int z) {
  switch (z) {
    case 1: return 0.32;
    case 6: return 0.77;
    case 7: return 0.75;
    case 8: return 0.73;
    case 9: return 0.71;
    case 16: return 1.02;
    case 17: return 0.99;
    default: return 1.0;
  }
}

const char* symbol(int z) {
  switch (z) {
    case 0: return "X";
    case 1: return "H";
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 9: return "F";
    case 16: return "S";
    default: return "Q";
  }
}

class PkaTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest::SetUp();
    reset(kwopts);
    for (auto& v : kwopts.ip) v = 1;
    reset(atomtab);
    reset(atlabel);
    reset(atprop);
    reset(distmat);
    reset(atinfo);
    reset(pkacls);
    reset(pkaflg);
    reset(ringtab);
    reset(lewsrch);
    reset(lewtyp);
    lewjob = LewisJob{};
    convfac.bohr = kBohr;
    bondtab.covfac = sp(1.2);
    molsize.natom = 0;
    shift_ = 0;
  }

  // The molecule into the atom table, after `lead` dummy atoms far away
  // (fixture atom k is atom-table atom k + lead); formal charges not given;
  // the distance tables.
  void set_molecule(const Molecule& m, int lead = 0) {
    shift_ = lead;
    const int n = lead + int(m.atoms.size());
    molsize.natom = n;
    for (int i = 1; i <= n; ++i) {
      FixAtom a{0, 30.0 + 10.0 * i, 0.0, 0.0};
      if (i > lead) a = m.atoms[std::size_t(i - lead - 1)];
      atomtab.iatno(i) = a.z;
      atomtab.ichg(i) = a.z;
      atomtab.charge(i) = a.z;
      atomtab.iatnuc(i) = a.z > 0 ? 1 : 0;
      atomtab.xyz(i, 1) = a.x / kBohr;
      atomtab.xyz(i, 2) = a.y / kBohr;
      atomtab.xyz(i, 3) = a.zc / kBohr;
      char lab[16];
      std::snprintf(lab, sizeof lab, "%s%d", symbol(a.z), i);
      atlabel.atlab(i) = lab;
      atprop.cov(i) = cov_of(a.z) / kBohr;
      atinfo.iformal(i) = 999;
    }
    UNITVEC1(atomtab.xyz);
  }

  // The Lewis tables of the molecule as the search leaves them: the real
  // atoms renumbered, one neighbour entry per bond and end with its order,
  // the ring slots and the aromatic rings of the ring table.
  void set_lewis(const Molecule& m) {
    LewisAtoms& at = lewjob.at;
    at.n = 0;
    std::map<int, int> renum;  // atom-table number -> renumbered atom
    for (int i = 1; i <= molsize.natom; ++i) {
      if (atomtab.iatnuc(i) != 1) continue;
      const int a = ++at.n;
      at.itab(a) = i;
      at.iz(a) = atomtab.iatno(i);
      renum[i] = a;
    }
    const int n = at.n;
    lewsrch.n = n;
    for (const FixBond& b : m.bonds) {
      const int a = renum.at(b.i + shift_), c = renum.at(b.j + shift_);
      lewsrch.nbr(a, ++lewsrch.nnbr(a)) = c + (n + 1) * (b.order - 1);
      lewsrch.nbr(c, ++lewsrch.nnbr(c)) = a + (n + 1) * (b.order - 1);
    }
    for (int a = 1; a <= n; ++a) {
      lewtyp.nrslot(a) = 1;
      for (int r = 1; r <= lewlim::kSlots; ++r) lewtyp.rsize(a, r) = 1;
    }
    for (const FixRing& r : m.rings) {
      for (int k : r.members) {
        const int a = renum.at(k + shift_);
        const int slot = lewtyp.nrslot(a)++;
        lewtyp.rsize(a, slot) = int(r.members.size());
        lewtyp.rarom(a, slot) = r.aromatic ? 1 : 0;
      }
      if (!r.aromatic) continue;
      const int row = ++ringtab.nring;
      ringtab.ringsz(row) = int(r.members.size());
      for (std::size_t k = 0; k < r.members.size(); ++k)
        ringtab.ringat(row, int(k) + 1) = r.members[k] + shift_;
    }
  }

  int shift_ = 0;
};

// ---------------------------------------------------------------------------
// pKa classes

struct ClassCase {
  const char* name;
  const char* molecule;
  int site;                   // fixture atom of ipkat
  int nohp;                   // ipkanohp
  int q;                      // formal charge of the site (999 = not given)
  std::vector<int> dummies;   // fixture atoms turned into dummy atoms
  std::map<int, int> heavy;   // fixture atom -> class
  int site_h;                 // class of the hydrogens on the site
};

const std::vector<ClassCase>& class_cases() {
  static const std::vector<ClassCase> cases = {
      // Acetic acid, protonated form: both oxygens of the acid group.
      {"acetic_acid", "acetic_acid", 4, -1, 0, {}, {{3, 2}, {4, 2}}, 0},
      // Acetate, with the acidic proton left as a dummy atom as the pKa
      // set-up of the geometry leaves it: site and terminal oxygen.
      {"acetate", "acetic_acid", 4, 1, -1, {8}, {{3, 3}, {4, 3}}, 0},
      // Deprotonated form without a negative charge: neither acid nor base.
      {"acetic_acid_neutral_deprotonated", "acetic_acid", 4, 1, 0, {}, {}, 0},
      // A formal charge not given counts as 0.
      {"acetic_acid_charge_not_given", "acetic_acid", 4, -1, 999, {}, {{3, 2}, {4, 2}}, 0},
      {"no_form", "acetic_acid", 4, 0, 0, {}, {}, 0},
      // Sulfonic acid: the two terminal oxygens on sulphur as well.
      {"sulfonic_acid", "methanesulfonic_acid", 5, -1, 0, {}, {{3, 2}, {4, 2}, {5, 2}}, 0},
      {"sulfonate", "methanesulfonic_acid", 5, 1, -1, {9}, {{3, 3}, {4, 3}, {5, 3}}, 0},
      {"phenol", "phenol", 1, -1, 0, {}, {{1, 2}}, 0},
      // A carbon site: its fluorines, never the carbon.
      {"fluoroform", "fluoroform", 1, -1, 0, {}, {{2, 2}, {3, 2}, {4, 2}}, 0},
      {"carbon_site_acid", "methanol", 1, -1, 0, {}, {{2, 2}}, 0},
      {"carbon_site_base", "methanol", 1, -1, 1, {}, {}, 0},
      // Bases: the heavy atom and its hydrogens, then the N-H hydrogens by
      // the heavy neighbours.
      {"hydronium", "hydronium", 1, -1, 1, {}, {{1, 1}}, 1},
      {"methylammonium", "methylammonium", 2, -1, 1, {}, {{2, 1}}, 4},
      {"ethylammonium", "ethylammonium", 3, -1, 1, {}, {{3, 1}}, 4},
      {"isopropylammonium", "isopropylammonium", 4, -1, 1, {}, {{4, 1}}, 4},
      {"dimethylammonium", "dimethylammonium", 2, -1, 1, {}, {{2, 1}}, 5},
      {"trimethylammonium", "trimethylammonium", 2, -1, 1, {}, {{2, 1}}, 5},
      {"anilinium", "anilinium", 1, -1, 1, {}, {{1, 1}}, 6},
      {"piperidinium", "piperidinium", 1, -1, 1, {}, {{1, 1}}, 6},
  };
  return cases;
}

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class PkaClassTest : public PkaTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(PkaClassTest, ClassesOfTheGroup) {
  const ClassCase& c = GetParam();
  const Molecule& m = molecule(c.molecule);
  set_molecule(m);
  for (int d : c.dummies) atomtab.iatno(d) = 0;
  pkaflg.itypk = 1;
  pkaflg.ipkat = c.site;
  pkaflg.ipkanohp = c.nohp;
  atinfo.iformal(c.site) = c.q;

  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom, -7);
  PKRAD(ibond.data());

  std::map<int, int> want = c.heavy;
  for (int h : m.hydrogens_of(c.site))
    if (c.site_h != 0) want[h] = c.site_h;
  for (int i = 1; i <= molsize.natom; ++i) {
    const int expect = want.count(i) ? want.at(i) : 0;
    EXPECT_EQ(pkacls.ivnew(i), expect) << "atom " << i;
  }
  // Nothing printed at the default print level.
  EXPECT_TRUE(dir_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Groups, PkaClassTest, ::testing::ValuesIn(class_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The classes of an earlier job are cleared, beyond the atom count too.
TEST_F(PkaTest, ClassesStartFromZero) {
  for (int i = 1; i <= 200; ++i) pkacls.ivnew(i) = 9;
  set_molecule(molecule("methanol"));
  pkaflg.ipkat = 2;
  pkaflg.ipkanohp = 0;
  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom);
  PKRAD(ibond.data());
  for (int i = 1; i <= 200; ++i) EXPECT_EQ(pkacls.ivnew(i), 0) << i;
}

// The site named by its hydrogen: the nearest bonded heavy atom is the site.
TEST_F(PkaTest, SiteNamedByItsHydrogen) {
  const Molecule& m = molecule("methylammonium");
  set_molecule(m);
  const std::vector<int> hs = m.hydrogens_of(2);
  ASSERT_EQ(hs.size(), 3u);
  pkaflg.ipkat = hs[1];
  pkaflg.ipkanohp = -1;
  atinfo.iformal(2) = 1;
  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom);
  PKRAD(ibond.data());
  EXPECT_EQ(pkacls.ivnew(2), 1);
  for (int h : hs) EXPECT_EQ(pkacls.ivnew(h), 4);
  EXPECT_EQ(pkacls.ivnew(1), 0);
}

// ZPKRAD: the bond matrix from the work array, given back.
TEST_F(PkaTest, ZpkradUsesAndFreesTheWorkArray) {
  set_molecule(molecule("dimethylammonium"));
  pkaflg.itypk = 1;
  pkaflg.ipkat = 2;
  pkaflg.ipkanohp = -1;
  atinfo.iformal(2) = 1;
  const auto before = memtab.numarr;
  ZPKRAD();
  EXPECT_EQ(memtab.numarr, before);
  EXPECT_EQ(pkacls.ivnew(2), 1);
  for (int h : molecule("dimethylammonium").hydrogens_of(2)) EXPECT_EQ(pkacls.ivnew(h), 5);
}

// At ip(23) 2: one free-format line per atom with its class.
TEST_F(PkaTest, ListingAtPrintLevelTwo) {
  set_molecule(molecule("methylammonium"));
  kwopts.ip(23) = 2;
  pkaflg.ipkat = 2;
  pkaflg.ipkanohp = -1;
  atinfo.iformal(2) = 1;
  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom);
  PKRAD(ibond.data());
  // Methylammonium: C1 N2, then the three methyl and three N-H hydrogens.
  std::vector<int> want(8, 0);
  want[1] = 1;
  for (int h : molecule("methylammonium").hydrogens_of(2)) want[std::size_t(h - 1)] = 4;
  Lines expect;
  for (int i = 1; i <= 8; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "  pkrad ivnew %12d%12d", i, want[std::size_t(i - 1)]);
    expect.push_back(buf);
  }
  EXPECT_EQ(dir_.lines(), expect);
}

// ---------------------------------------------------------------------------
// Functional groups

struct GroupCase {
  const char* molecule;
  int site;          // fixture atom
  const char* text;  // "" when the site fits no group
};

const std::vector<GroupCase>& group_cases() {
  static const std::vector<GroupCase> cases = {
      {"acetic_acid", 4, "3 : carboxylic acid"},
      {"methanol", 2, "1 : alcohol"},
      {"phenol", 1, "2 : phenol"},
      {"methanethiol", 2, "4 : thiol"},
      {"thiophenol", 1, "5 : thiophenol"},
      {"thioacetic_acid", 4, "0 : S-carb-acid"},
      {"acetohydroxamic_acid", 5, "6 : hydroxamic acid"},
      {"methanesulfonic_acid", 5, "7 : sulfonic acid"},
      {"methanesulfinic_acid", 4, "8 : sulfinic acid"},
      {"ammonium", 1, "20 : ammonia"},
      {"methylammonium", 2, "21 : primary amine"},
      {"anilinium", 1, "24 : analine"},
      {"pyridin4ylammonium", 1, "27 : primary amine on heterocycle"},
      {"dimethylammonium", 2, "22 : secondary amine"},
      {"piperidinium", 1, "22 : secondary amine"},
      {"trimethylammonium", 2, "23 : tertiary amine"},
      {"pyridinium", 1, "26 : Nitrogen heterocycle"},
      {"methaniminium", 2, "25 : imine"},
      // Sites that fit no group: the carbonyl oxygen, hydronium, the
      // hydroxamic nitrogen (three entries, one hydrogen).
      {"acetic_acid", 3, ""},
      {"hydronium", 1, ""},
      {"acetohydroxamic_acid", 4, ""},
  };
  return cases;
}

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.molecule << " atom " << c.site; }

class PkaGroupTest : public PkaTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(PkaGroupTest, GroupLine) {
  const GroupCase& c = GetParam();
  const Molecule& m = molecule(c.molecule);
  set_molecule(m, 1);
  set_lewis(m);
  pkaflg.itypk = 2;
  pkaflg.ipkanohp = -1;
  pkaflg.ipkat = c.site + 1;
  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom);
  FUNGI(ibond.data());
  Lines expect;
  if (*c.text) expect.push_back(std::string("  pKa functional group type ") + c.text);
  EXPECT_EQ(dir_.lines(), expect);
}

INSTANTIATE_TEST_SUITE_P(Groups, PkaGroupTest, ::testing::ValuesIn(group_cases()), [](const auto& info) {
  return std::string(info.param.molecule) + "_" + std::to_string(info.param.site);
});

// The site named by its hydrogen: that hydrogen's label is marked "_pk" and
// the group is the heavy atom's.
TEST_F(PkaTest, GroupOfASiteNamedByItsHydrogen) {
  const Molecule& m = molecule("methylammonium");
  set_molecule(m, 1);
  set_lewis(m);
  const int h = m.hydrogens_of(2)[0] + 1;
  pkaflg.ipkat = h;
  pkaflg.ipkanohp = -1;
  atlabel.atlab(h) = "H12";
  ZFUNGI();
  EXPECT_EQ(atlabel.atlab(h).str(), "H_pk");
  EXPECT_EQ(dir_.lines(), Lines{"  pKa functional group type 21 : primary amine"});
}

// More aromatic rings than the member table holds: the rows past 50 carry
// no members and are not read.
TEST_F(PkaTest, RingsPastTheMemberTable) {
  const Molecule& m = molecule("pyridinium");
  set_molecule(m, 1);
  set_lewis(m);
  ringtab.nring = 60;
  for (int r = 2; r <= 60; ++r) ringtab.ringsz(r) = 6;
  pkaflg.ipkat = 2;
  std::vector<std::int32_t> ibond(std::size_t(molsize.natom) * molsize.natom);
  FUNGI(ibond.data());
  EXPECT_EQ(dir_.lines(), Lines{"  pKa functional group type 26 : Nitrogen heterocycle"});
}

// HETAMINE: 1 for a neighbour in a ring of carbons only, 2 for a ring with
// another element; a value of 2 stays 2; hydrogens and ring-less neighbours
// leave it.
TEST_F(PkaTest, Hetamine) {
  struct Case {
    const char* molecule;
    int site, h0, h;
  };
  const Case cases[] = {
      {"anilinium", 1, 0, 1},          {"pyridin4ylammonium", 1, 0, 2}, {"anilinium", 1, 2, 2},
      {"methylammonium", 2, 0, 0},     {"piperidinium", 1, 0, 0},       {"methylammonium", 2, 1, 1},
  };
  for (const Case& c : cases) {
    reset(lewsrch);
    reset(lewtyp);
    reset(ringtab);
    const Molecule& m = molecule(c.molecule);
    set_molecule(m, 1);
    set_lewis(m);
    int h = c.h0;
    HETAMINE(c.site + 1, h);
    EXPECT_EQ(h, c.h) << c.molecule << " from " << c.h0;
  }
}

}  // namespace
