// The molecular weight and formula lines of the geometry driver (layouts
// 2X,A,F10.2,1X,A and 2X,A,1X,A).
#include "main/geometry/ingeo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

class FormulaTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    atomtab = atomtab_blk{};
    atprop = atprop_blk{};
    molsize.natom = 0;
  }
  // The lines one routine writes on a fresh unit 7.
  template <class F>
  Lines lines_of(F routine) {
    dir_.connect(7, "unit7");
    routine(7);
    fio::close(7);
    return read_lines(dir_ / "unit7");
  }
  void atom(int i, int z, int nuc, double mass) {
    atomtab.iatno(i) = z;
    atomtab.iatnuc(i) = nuc;
    atprop.atmass(i) = mass;
  }
  // n atoms of atomic number z from position first on.
  void atoms(int& first, int z, int n) {
    for (int k = 0; k < n; ++k) atom(first++, z, 1, 1.0);
  }
};


struct FormulaCase {
  const char* what;
  std::vector<std::pair<int, int>> atoms;  // atomic number, count
  const char* formula;
};

TEST_F(FormulaTest, FormulaOrdersTheElements) {
  const FormulaCase cases[] = {
      {"water", {{8, 1}, {1, 2}}, "H2O"},
      {"methane", {{1, 4}, {6, 1}}, "CH4"},
      {"sodium chloride", {{17, 1}, {11, 1}}, "NaCl"},
      {"three-digit count", {{6, 105}}, "C105"},
      {"sodium hydroxide", {{8, 1}, {1, 1}, {11, 1}}, "NaHO"},
      {"metals lead in their own order", {{4, 1}, {19, 1}, {55, 1}, {12, 2}}, "CsKMg2Be"},
      {"other elements by atomic number", {{8, 5}, {6, 5}, {26, 1}, {13, 2}}, "Al2FeC5O5"},
      {"held-back order", {{9, 1}, {2, 1}, {53, 1}, {14, 1}, {5, 1}, {16, 1}}, "HeBSiSIF"},
      {"lawrencium", {{103, 1}, {92, 2}}, "U2Lw"},
      {"no atoms", {}, ""},
  };
  for (const FormulaCase& c : cases) {
    int n = 1;
    for (const auto& [z, k] : c.atoms) atoms(n, z, k);
    molsize.natom = n - 1;
    EXPECT_EQ(lines_of(STORKY), Lines{"  Stoichiometry:        " + std::string(c.formula)}) << c.what;
    EXPECT_EQ(stoich.formula.trimmed(), c.formula) << c.what;
    EXPECT_EQ(stoich.lform, static_cast<int>(std::string(c.formula).size())) << c.what;
  }
}

TEST_F(FormulaTest, FormulaAndWeightLeaveOutGhostAndDummyAtoms) {
  // Formaldehyde with a dummy atom and a counterpoise hydrogen.
  atom(1, 6, 1, 12.0);
  atom(2, 8, 1, 15.99491462);
  atom(3, 0, 0, 5.0);   // dummy
  atom(4, 1, 1, 1.007825032);
  atom(5, 1, 1, 1.007825032);
  atom(6, 1, 0, 1.007825032);  // counterpoise
  atom(7, 0, 1, 7.0);  // a nucleus without an element does not weigh
  molsize.natom = 7;
  EXPECT_EQ(lines_of(STORKY), Lines{"  Stoichiometry:        CH2O"});
  EXPECT_EQ(lines_of(MOLWGT), Lines{"  Molecular weight:     30.01 amu"});
  // Atoms beyond natom do not count.
  molsize.natom = 2;
  EXPECT_EQ(lines_of(MOLWGT), Lines{"  Molecular weight:     27.99 amu"});
  molsize.natom = 0;
  EXPECT_EQ(lines_of(MOLWGT), Lines{"  Molecular weight:      0.00 amu"});
}

TEST_F(FormulaTest, WeightTooWideFillsItsField) {
  atom(1, 1, 1, 12345678.999);
  molsize.natom = 1;
  EXPECT_EQ(lines_of(MOLWGT), Lines{"  Molecular weight:********** amu"});
}

TEST_F(FormulaTest, LongFormulaIsCutAt256Characters) {
  // 100 elements twice each: 2 * 100 atoms, far more than 256 characters.
  int n = 1;
  for (int z = 1; z <= 100; ++z) atoms(n, z, 2);
  molsize.natom = 200;
  const Lines got = lines_of(STORKY);
  ASSERT_EQ(got.size(), 1u);
  const std::string prefix = "  Stoichiometry:        ";
  ASSERT_TRUE(got[0].starts_with(prefix + "Fr2Cs2K2Na2Li2Ra2Ba2Sr2Ca2Mg2Be2Al2Sc2Ti2V2"));
  EXPECT_EQ(got[0].size(), prefix.size() + 256);
  EXPECT_EQ(stoich.lform, 256);
  // The held-back elements come last, so the cut falls among them.
  EXPECT_EQ(got[0].find("F2"), std::string::npos);
}

}  // namespace
