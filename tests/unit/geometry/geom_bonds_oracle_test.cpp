// The bond matrices of small molecules at equilibrium geometry against the
// bonds that Open Babel perceives from the same coordinates
// (tests/fixtures/ob_bonds/, made by tests/oracle/ob_bonds/make_fixture.py).
// The radii are the program's own element defaults.
#include "main/geometry/geom.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_sections.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/support/support.hpp"

namespace {

using Pairs = std::set<std::pair<int, int>>;

std::filesystem::path fixture(const std::string& file) { return source_dir() / "tests/fixtures/ob_bonds" / file; }

// The atoms of an xyz file into the atom table (bohr), every flag set, the
// default radii, and the distance tables.
void load_xyz(const std::string& name) {
  std::ifstream in(fixture(name + ".xyz"));
  ASSERT_TRUE(in) << name;
  int n = 0;
  std::string line;
  in >> n;
  std::getline(in, line);
  std::getline(in, line);
  ASSERT_GT(n, 0) << name;
  ASSERT_LE(n, plimit::npa) << name;
  atomtab = atomtab_blk{};
  molsize.natom = n;
  for (int i = 1; i <= n; ++i) {
    std::string sym;
    double x, y, z;
    ASSERT_TRUE(in >> sym >> x >> y >> z) << name << " atom " << i;
    atomtab.iatno(i) = NUMATOMIC(sym);
    atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    atomtab.xyz(i, 1) = x / convfac.bohr;
    atomtab.xyz(i, 2) = y / convfac.bohr;
    atomtab.xyz(i, 3) = z / convfac.bohr;
    atlabel.atlab(i) = sym + std::to_string(i);
  }
  DEFRAD();
  UNITVEC1(atomtab.xyz);
}

// Open Babel's bonds: the atom pairs of <name>.bonds.
Pairs ob_bonds(const std::string& name) {
  std::ifstream in(fixture(name + ".bonds"));
  EXPECT_TRUE(in) << name;
  Pairs p;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int i = 0, j = 0, order = 0;
    EXPECT_TRUE(s >> i >> j >> order) << name << ": " << line;
    p.insert({i, j});
  }
  return p;
}

Pairs bonds_of(const BondMatrix& b) {
  Pairs p;
  for (int j = 1; j <= molsize.natom; ++j)
    for (int i = 1; i < j; ++i) {
      EXPECT_EQ(b(i, j) == 1, b(j, i) == 1) << i << "," << j;
      if (b(i, j) == 1) p.insert({i, j});
    }
  return p;
}

template <class Base = ::testing::Test>
class ObBondsBase : public JobTest<Base> {
 protected:
  static void SetUpTestSuite() { set_up_constants(); }
  void SetUp() override {
    JobTest<Base>::SetUp();
    kwopts = kwopts_blk{};
    for (auto& v : kwopts.ip) v = 1;
    bondtab.covfac = sp(1.2);
    // Shells beyond the bonds do not matter here: one distance shell.
    conpar.naynum = 4;
    conpar.conpar(3) = 6.0;
    dafcon.idafcon = 0;
  }
  BondMatrix covalent() {
    BondMatrix b{};
    COVBONDS(b.data(), plimit::npa);
    return b;
  }
  BondMatrix joined() {
    CONECT();
    BondMatrix b{};
    BONDIT(b, bondtab.iconn);
    return b;
  }
};

class ObBonds : public ObBondsBase<::testing::TestWithParam<const char*>> {};

TEST_P(ObBonds, CovalentBondsAreOpenBabels) {
  const std::string name = GetParam();
  load_xyz(name);
  EXPECT_EQ(bonds_of(covalent()), ob_bonds(name));
}

TEST_P(ObBonds, BondsJoinedOnTheConnectivityAreOpenBabels) {
  const std::string name = GetParam();
  load_xyz(name);
  EXPECT_EQ(bonds_of(joined()), ob_bonds(name));
  EXPECT_EQ(dir_.lines("out"), std::vector<std::string>{});  // one molecule: no fragments line
}

INSTANTIATE_TEST_SUITE_P(Molecules, ObBonds,
                         ::testing::Values("water", "ammonia", "methane", "ethylene", "acetylene", "hcn",
                                           "formaldehyde", "methanol", "acetonitrile", "methylamine", "h2s",
                                           "chloromethane", "benzene", "pyridine", "ethanol", "acetic_acid",
                                           "glycine"));

// Donor water O1 H2 H3, acceptor O4 H5 H6, hydrogen bond H2...O4.
class WaterDimer : public ObBondsBase<> {
 protected:
  void SetUp() override {
    ObBondsBase::SetUp();
    load_xyz("water_dimer");
  }
};

TEST_F(WaterDimer, CovalentBondsAreOpenBabels) { EXPECT_EQ(bonds_of(covalent()), ob_bonds("water_dimer")); }

TEST_F(WaterDimer, HydrogenBondsAddExactlyTheOneHydrogenBond) {
  BondMatrix b = covalent();
  HBONDIT(b);
  Pairs expected = ob_bonds("water_dimer");
  expected.insert({2, 4});
  EXPECT_EQ(bonds_of(b), expected);
}

TEST_F(WaterDimer, JoiningBondsTheTwoMoleculesAtTheHydrogenBond) {
  Pairs expected = ob_bonds("water_dimer");
  expected.insert({2, 4});
  EXPECT_EQ(bonds_of(joined()), expected);
  EXPECT_EQ(dir_.lines("out"), std::vector<std::string>{"  detected            2  molecular fragments"});
  // The joined matrix has no further hydrogen bond to add.
  BondMatrix b = joined();
  HBONDIT(b);
  EXPECT_EQ(bonds_of(b), expected);
}

}  // namespace
