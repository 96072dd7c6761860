// The symmetry driver: its small routines on hand-made blocks (the Abelian
// test of a group name, the move to the centre of mass and the rotation by
// the &gen angles, saving and restoring the coordinates, the count of atoms
// whose per-atom settings break the molecular symmetry, the constraint
// check of an optimization), and whole runs of the two library passes on
// the reference molecules with the report lines on out and the log.
#include "main/symmetry/symdriv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/zmatout.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/refmolecules.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
constexpr double kPi = std::numbers::pi;

// The symmetry and geometry blocks the driver reads and writes, emptied.
void reset_blocks() {
  salc_testing::reset_symmetry_job();
  molsave = molsave_blk{};
  symsav = symsav_blk{};
  zmatdef = zmatdef_blk{};
  kw150.idoabe = 0;
  kw64 = kw64_blk{};
  taskflg.igeopt = 0;
}

class Driver : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    reset_blocks();
    saved_ = salc_get_entries();
    salc_set_entries(salc_entries{});
  }
  void TearDown() override { salc_set_entries(saved_); }
  // A new start within one test: fresh out and log files, empty blocks.
  void fresh() {
    dir_.connect_output();
    dir_.connect_log();
    reset_blocks();
  }
  Lines out() const { return dir_.lines("out"); }
  Lines log() const { return dir_.lines("log.txt"); }

 private:
  salc_entries saved_;
};

// ---- NEEDABE and DIGITONLY -------------------------------------------------

struct AbelianCase {
  const char* name;  // the 8-character group name
  int idoabe;        // afterwards, from 0
};

class NeedAbe : public Driver, public ::testing::WithParamInterface<AbelianCase> {};

// c, d and s groups with a number above 8 are restricted; names without a
// number (Ci, Cs, the linear groups) read as 0; the cubic and icosahedral
// groups never are.
TEST_P(NeedAbe, RestrictsOnlyLargeAxialGroups) {
  const AbelianCase& c = GetParam();
  std::int32_t idoabe = 0;
  const FixedStr<8> name(c.name);
  NEEDABE(idoabe, name.data());
  EXPECT_EQ(idoabe, c.idoabe);
  if (c.idoabe == 1)
    EXPECT_EQ(out(), (Lines{"  Group order is too large; use largest Abelian subgroup"}));
  else
    EXPECT_EQ(out(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Names, NeedAbe,
                         ::testing::Values(AbelianCase{"C9v", 1}, AbelianCase{"D9h", 1}, AbelianCase{"S10", 1},
                                           AbelianCase{"C9", 1}, AbelianCase{"D10d", 1}, AbelianCase{"C12h", 1},
                                           AbelianCase{"C8", 0}, AbelianCase{"D8h", 0}, AbelianCase{"S8", 0},
                                           AbelianCase{"D6h", 0}, AbelianCase{"C2v", 0}, AbelianCase{"Ci", 0},
                                           AbelianCase{"Cs", 0}, AbelianCase{"C_inf_v", 0},
                                           AbelianCase{"D_inf_h", 0}, AbelianCase{"Td", 0}, AbelianCase{"Oh", 0},
                                           AbelianCase{"Ih", 0}, AbelianCase{"T", 0}, AbelianCase{"O", 0},
                                           AbelianCase{"I", 0}, AbelianCase{"Th", 0}),
                         [](const auto& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == '_') ch = 'x';
                           return s;
                         });

// An idoabe already set stays set for a small group and becomes 1 for a
// large one; a short C text ends at its terminator.
TEST_F(Driver, NeedAbeKeepsOrSetsTheSwitch) {
  std::int32_t idoabe = 2;
  NEEDABE(idoabe, "D3h");
  EXPECT_EQ(idoabe, 2);
  NEEDABE(idoabe, "c11");
  EXPECT_EQ(idoabe, 1);
}

// What is left of the name is not an integer: the reader's own lines and
// the driver's, and the switch unchanged.
TEST_F(Driver, NeedAbeReportsAnUnreadableName) {
  std::int32_t idoabe = 0;
  NEEDABE(idoabe, FixedStr<8>("D3.5").data());
  EXPECT_EQ(idoabe, 0);
  EXPECT_EQ(out(), (Lines{"  Expected the following to be an integer:", "   \"3.5    \"",
                          " error deciphering the point-group name"}));
}

TEST(DigitOnly, BlanksAllButDigitsSignsAndPoints) {
  char text[] = "D6h+-.9xyz";
  DIGITONLY(text, 8);
  EXPECT_EQ(std::string(text), " 6 +-.9 yz");
  char none[] = "abc";
  DIGITONLY(none, 0);
  EXPECT_EQ(std::string(none), "abc");
}

// ---- MOVMOL -----------------------------------------------------------------

// Atoms 1..3 (masses 1, 3 and a ghost of mass 50 that does not count), two
// atoms of geometries 2 and 3, two point charges.
void small_system() {
  salc_testing::add_atom(1, 1, 0.0, 0.0, 0.0);
  salc_testing::add_atom(2, 6, 4.0, 2.0, -8.0);
  salc_testing::add_atom(3, 1, 100.0, 100.0, 100.0);
  atomtab.iatnuc(3) = 0;
  atprop.atmass(1) = 1.0;
  atprop.atmass(2) = 3.0;
  atprop.atmass(3) = 50.0;
  geo23.natom2 = geo23.natom3 = 2;
  pchg.npch = 2;
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 3; ++c) {
      geo23.xyz2(i, c) = 10.0 * i + c;
      geo23.xyz3(i, c) = -10.0 * i + c;
      pchg.pcxyz(i, c) = 0.5 * i - c;
    }
}

// Centre of mass (m1 x1 + m2 x2) / (m1 + m2) = (3, 1.5, -6) by hand.
constexpr std::array<double, 3> kCom = {3.0, 1.5, -6.0};

TEST_F(Driver, MovmolShiftsEverythingByTheCentreOfMass) {
  small_system();
  const atomtab_blk a0 = atomtab;
  const geo23_blk g0 = geo23;
  const pchg_blk p0 = pchg;
  symsav.comsav(1) = symsav.comsav(2) = symsav.comsav(3) = 7.0;
  MOVMOL(1, -1, 0);
  for (int c = 1; c <= 3; ++c) {
    const double s = kCom[std::size_t(c - 1)];
    for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(atomtab.xyz(i, c), a0.xyz(i, c) - s);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_DOUBLE_EQ(geo23.xyz2(i, c), g0.xyz2(i, c) - s);
      EXPECT_DOUBLE_EQ(geo23.xyz3(i, c), g0.xyz3(i, c) - s);
      EXPECT_DOUBLE_EQ(pchg.pcxyz(i, c), p0.pcxyz(i, c) - s);
    }
    // Rows beyond the counts stay.
    EXPECT_EQ(geo23.xyz2(3, c), 0.0);
    EXPECT_EQ(pchg.pcxyz(3, c), 0.0);
    EXPECT_EQ(symsav.comsav(c), 7.0);  // only mode 1 stores the shift
  }
  // The centre of mass is now the origin.
  for (int c = 1; c <= 3; ++c) {
    const double moment = atprop.atmass(1) * atomtab.xyz(1, c) + atprop.atmass(2) * atomtab.xyz(2, c);
    EXPECT_NEAR(moment, 0.0, 1e-13);
  }
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Driver, MovmolModeOneStoresTheShiftAndPrintsAtLevelTwo) {
  small_system();
  MOVMOL(2, 1, 0);
  for (int c = 1; c <= 3; ++c) EXPECT_DOUBLE_EQ(symsav.comsav(c), kCom[std::size_t(c - 1)]);
  EXPECT_EQ(out(), (Lines{"", "  Shift molecule to center of mass",
                          "  3.000000000000000  1.500000000000000 -6.000000000000000", ""}));
}

TEST_F(Driver, MovmolModeZeroMovesNothing) {
  small_system();
  const atomtab_blk a0 = atomtab;
  MOVMOL(2, 0, 0);
  for (int c = 1; c <= 3; ++c)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(atomtab.xyz(i, c), a0.xyz(i, c));
  EXPECT_EQ(out(), Lines{});
}

using Mat = std::array<std::array<double, 3>, 3>;

Mat mul(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}
// Turns of the frame about z and about y by t.
Mat about_z(double t) { return {{{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
Mat about_y(double t) { return {{{std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}}}; }

std::array<double, 3> row_times(const std::array<double, 3>& x, const Mat& r) {
  std::array<double, 3> y{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) y[std::size_t(j)] += x[std::size_t(i)] * r[i][j];
  return y;
}

// A quarter turn (ang1 = 0.5, in units of pi) takes (x, y, z) to (-y, x, z).
TEST_F(Driver, MovmolTurnsByAngleInUnitsOfPi) {
  salc_testing::add_atom(1, 1, 1.0, 2.0, 3.0);
  kw64.ang1 = 0.5;
  MOVMOL(1, 0, 1);
  EXPECT_NEAR(atomtab.xyz(1, 1), -2.0, 1e-15);
  EXPECT_NEAR(atomtab.xyz(1, 2), 1.0, 1e-15);
  EXPECT_NEAR(atomtab.xyz(1, 3), 3.0, 1e-15);
}

// The matrix of the three angles is the Euler product Z(ang3) Y(ang2)
// Z(ang1); atoms and geometries 2 and 3 turn, the point charges do not.
TEST_F(Driver, MovmolRotationIsTheEulerProduct) {
  small_system();
  kw64.ang1 = 0.3;
  kw64.ang2 = -0.7;
  kw64.ang3 = 1.15;
  const Mat r = mul(mul(about_z(1.15 * kPi), about_y(-0.7 * kPi)), about_z(0.3 * kPi));
  const atomtab_blk a0 = atomtab;
  const geo23_blk g0 = geo23;
  const pchg_blk p0 = pchg;
  MOVMOL(1, 0, 1);
  auto check = [&r](const FArray<double, plimit::npa, 3>& before, const FArray<double, plimit::npa, 3>& after, int n) {
    for (int i = 1; i <= n; ++i) {
      const std::array<double, 3> y = row_times({before(i, 1), before(i, 2), before(i, 3)}, r);
      for (int c = 1; c <= 3; ++c) EXPECT_NEAR(after(i, c), y[std::size_t(c - 1)], 1e-12) << i << "," << c;
    }
  };
  check(a0.xyz, atomtab.xyz, 3);
  check(g0.xyz2, geo23.xyz2, 2);
  check(g0.xyz3, geo23.xyz3, 2);
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(pchg.pcxyz(i, c), p0.pcxyz(i, c));
}

// ---- SAVMOL and ORIGMOL -----------------------------------------------------

TEST_F(Driver, SavmolAndOrigmolCopyTheCountedRowsOnly) {
  small_system();
  // Rows beyond the counts, in the blocks and in the saved copies.
  for (int c = 1; c <= 3; ++c) {
    atomtab.xyz(4, c) = geo23.xyz2(3, c) = geo23.xyz3(3, c) = pchg.pcxyz(3, c) = -1.0;
    molsave.xyzsav(4, c) = symsav.xyz2sv(3, c) = symsav.xyz3sv(3, c) = symsav.pcxyzsv(3, c) = -2.0;
  }
  const atomtab_blk a0 = atomtab;
  const geo23_blk g0 = geo23;
  const pchg_blk p0 = pchg;
  SAVMOL();
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(molsave.xyzsav(4, c), -2.0);
    EXPECT_EQ(symsav.xyz2sv(3, c), -2.0);
    EXPECT_EQ(symsav.pcxyzsv(3, c), -2.0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(molsave.xyzsav(i, c), a0.xyz(i, c));
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(symsav.xyz3sv(i, c), g0.xyz3(i, c));
  }
  kw64.ang2 = 0.25;
  MOVMOL(1, 1, 1);
  for (int c = 1; c <= 3; ++c) atomtab.xyz(4, c) = geo23.xyz2(3, c) = geo23.xyz3(3, c) = pchg.pcxyz(3, c) = 9.0;
  ORIGMOL();
  for (int c = 1; c <= 3; ++c) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(atomtab.xyz(i, c), a0.xyz(i, c));
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(geo23.xyz2(i, c), g0.xyz2(i, c));
      EXPECT_EQ(geo23.xyz3(i, c), g0.xyz3(i, c));
      EXPECT_EQ(pchg.pcxyz(i, c), p0.pcxyz(i, c));
    }
    EXPECT_EQ(atomtab.xyz(4, c), 9.0);
    EXPECT_EQ(geo23.xyz2(3, c), 9.0);
    EXPECT_EQ(geo23.xyz3(3, c), 9.0);
    EXPECT_EQ(pchg.pcxyz(3, c), 9.0);
  }
}

// ---- DIDIREDUCE -------------------------------------------------------------

// Water with hydrogen 3 the image of hydrogen 2 and a dummy atom 4.
void water_with_images() {
  salc_testing::add_atom(1, 8);
  salc_testing::add_atom(2, 1, 1.4, 0, -1.1);
  salc_testing::add_atom(3, 1, -1.4, 0, -1.1);
  salc_testing::add_atom(4, 0, 0, 0, 3.0);
  atomtab.iatbas(4) = atomtab.iatgrd(4) = atomtab.iatdaf(4) = atomtab.iatnuc(4) = 0;
  symatm.iatsym(1) = 1;
  symatm.iatsym(2) = 2;
  symatm.iatsym(3) = -2;
  symatm.iatsym(4) = 0;
}

TEST_F(Driver, DidireduceCountsImagesWithOtherSettings) {
  water_with_images();
  std::int32_t nred = -1;
  DIDIREDUCE(nred);
  EXPECT_EQ(nred, 0);

  atbasnm.bname(3) = "cc-pVDZ";
  DIDIREDUCE(nred);
  EXPECT_EQ(nred, 1);

  // The representative's settings differ (counted at its image), and a
  // ghost among the images.
  atbasnm.bname(3) = "6-31G*";
  atprop.vdw(2) = 1.2;
  DIDIREDUCE(nred);
  EXPECT_EQ(nred, 1);
  atprop.vdw(2) = 0.0;
  salc_testing::add_atom(5, 1, 0, 1.4, -1.1);
  atomtab.iatnuc(5) = 0;
  symatm.iatsym(2) = 3;
  symatm.iatsym(5) = -2;
  DIDIREDUCE(nred);
  EXPECT_EQ(nred, 1);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Driver, DidireducePrintsTypesAndMapAtLevelFour) {
  water_with_images();
  atbasnm.bname(3) = "cc-pVDZ";
  kwopts.ip(27) = 4;
  std::int32_t nred = 0;
  DIDIREDUCE(nred);
  EXPECT_EQ(nred, 1);
  const Lines lines = out();
  ASSERT_GE(lines.size(), 2u);
  // Types 1 (O), 2 and 3 (the two hydrogens), 0 (the dummy).
  EXPECT_EQ(lines[lines.size() - 2], fio::list_directed(fio::Items(" indx ", 1, 2, 3, 0)).at(0));
  EXPECT_EQ(lines.back(), fio::list_directed(fio::Items(" iatsym  indx ", 1, 2, -2, 0)).at(0));
}

// ---- SYMBAD -----------------------------------------------------------------

// Z-matrix rows of the check: references and values (bohr, radians).
struct ZRow {
  int i1 = 0, i2 = 0, i3 = 0;
  double r = 0, theta = 0, phi = 0;
  int type = 0;
};

// xyz from the rows (the same Z-matrix, its references set in zmatdef).
void build(const std::vector<ZRow>& rows, XyzTable& xyz) {
  std::vector<double> r, t, p;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int i = int(k) + 1;
    zmatdef.iz(i, 1) = rows[k].i1;
    zmatdef.iz(i, 2) = rows[k].i2;
    zmatdef.iz(i, 3) = rows[k].i3;
    zmatdef.iztyp(i) = rows[k].type;
    zmatdef.izf(i, 0) = rows[k].type;
    r.push_back(rows[k].r);
    t.push_back(rows[k].theta);
    p.push_back(rows[k].phi);
  }
  GETXYZ(int(rows.size()), zmatdef, r.data(), t.data(), p.data(), xyz);
}

class SymBad : public Driver {
 protected:
  // Input geometry into molsave (as SAVMOL leaves it), the symmetrized one
  // into xyz, and a symmetric state that SYMMOFF would undo.
  void geometries(const std::vector<ZRow>& input, const std::vector<ZRow>& symmetrized) {
    for (std::size_t k = 0; k < input.size(); ++k) salc_testing::add_atom(int(k) + 1, 1);
    build(input, molsave.xyzsav);
    build(symmetrized, atomtab.xyz);
    sym_ = atomtab.xyz;
    symflag.isymm = 8;
    symcnt.nsymop = 2;
    symnam.grpnam = "Cs";
  }
  // keep after the check, which starts at 8.
  int run() {
    std::int32_t keep = 8;
    SYMBAD(keep);
    return keep;
  }
  void expect_unchanged() {
    EXPECT_EQ(symflag.isymm, 8);
    EXPECT_EQ(symcnt.nsymop, 2);
    for (int i = 1; i <= molsize.natom; ++i)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(atomtab.xyz(i, c), sym_(i, c));
  }
  void expect_turned_off() {
    EXPECT_EQ(symflag.isymm, 0);
    EXPECT_EQ(symcnt.nsymop, 1);
    EXPECT_EQ(symnam.grpnam.view(), "C1      ");
    for (int i = 1; i <= molsize.natom; ++i)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(atomtab.xyz(i, c), molsave.xyzsav(i, c));
  }
  XyzTable sym_;
};

// O, H at 1.80 and H at 1.82 bohr: symmetrization makes both 1.81.
const std::vector<ZRow> kWaterIn = {{}, {1, 0, 0, 1.80}, {1, 2, 0, 1.82, 1.8}};
const std::vector<ZRow> kWaterSym = {{}, {1, 0, 0, 1.81}, {1, 2, 0, 1.81, 1.8}};

TEST_F(SymBad, FrozenBondChangedTurnsSymmetryOff) {
  geometries(kWaterIn, kWaterSym);
  zmatdef.izf(2, 1) = 1;
  kwopts.ip(70) = 3;
  EXPECT_EQ(run(), 0);
  expect_turned_off();
  // At level 2 and above the (symmetrized) Z-matrix follows.
  const Lines lines = out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"bad froz 1 coord( 2, 1) =    1.8100000 should be   1.8000000", "  ",
                   "  symmetrization would modify frozen coordinates", "  Z-matrix: (bohr and radians) "}));
  EXPECT_NE(join(lines).find("1.8100000000#"), std::string::npos);
}

TEST_F(SymBad, FrozenBondLeftAloneWhenAllowed) {
  geometries(kWaterIn, kWaterSym);
  zmatdef.izf(2, 1) = 1;
  kwopts.iopt(79) = 1;
  EXPECT_EQ(run(), 8);
  expect_unchanged();
  EXPECT_EQ(out(), Lines{});
}

TEST_F(SymBad, UnfrozenChangesAndUnchangedFrozenValuesPass) {
  geometries(kWaterIn, kWaterSym);
  EXPECT_EQ(run(), 8);
  zmatdef.izf(3, 2) = 1;  // the angle did not change
  EXPECT_EQ(run(), 8);
  expect_unchanged();
  EXPECT_EQ(out(), Lines{});
}

// Both bonds take variable 1, but the symmetrized bonds differ.
TEST_F(SymBad, OneVariableWithTwoValues) {
  geometries({{}, {1, 0, 0, 1.80}, {1, 2, 0, 1.80, 1.8}}, {{}, {1, 0, 0, 1.80}, {1, 2, 0, 1.82, 1.8}});
  zmatdef.nzvar = 1;
  zmatdef.izv(2, 1) = zmatdef.izv(3, 1) = 1;
  kwopts.ip(70) = 3;
  EXPECT_EQ(run(), 0);
  expect_turned_off();
  const Lines lines = out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"bad zvar 1 coord( 3, 1) =    1.8200000 should be   1.8000000", "  ",
                   "  geometric constraints are not fully symmetric", "  Z-matrix: (bohr and radians) "}));
}

// Below print level 3 only the summary lines.
TEST_F(SymBad, BothKindsQuietlyBelowLevelThree) {
  geometries({{}, {1, 0, 0, 1.80}, {1, 2, 0, 1.80, 1.8}}, {{}, {1, 0, 0, 1.80}, {1, 2, 0, 1.82, 1.8}});
  zmatdef.nzvar = 1;
  zmatdef.izv(2, 1) = zmatdef.izv(3, 1) = 1;
  zmatdef.izf(3, 1) = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out(), (Lines{"  ", "  geometric constraints are not fully symmetric", "  ",
                          "  symmetrization would modify frozen coordinates"}));
}

// Two torsions of one variable, the second as its negative.
std::vector<ZRow> two_torsions(double phi4, double phi5) {
  return {{}, {1, 0, 0, 2.7}, {1, 2, 0, 1.8, 1.75}, {2, 1, 3, 1.8, 1.75, phi4}, {2, 1, 3, 1.8, 1.9, phi5}};
}

TEST_F(SymBad, NegatedVariableMatchesMinusItsValue) {
  geometries(two_torsions(1.0, -1.0), two_torsions(1.0, -1.0));
  zmatdef.nzvar = 1;
  zmatdef.izv(4, 3) = 1;
  zmatdef.izv(5, 3) = -1;
  EXPECT_EQ(run(), 8);
  EXPECT_EQ(out(), Lines{});

  fresh();
  geometries(two_torsions(1.0, 1.0), two_torsions(1.0, 1.0));
  zmatdef.nzvar = 1;
  zmatdef.izv(4, 3) = 1;
  zmatdef.izv(5, 3) = -1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out(), (Lines{"  ", "  geometric constraints are not fully symmetric"}));
}

// Atom 4 on a bond angle of (nearly) pi: its frozen torsion has no meaning,
// however much it differs after symmetrization. Off the line it counts.
TEST_F(SymBad, TorsionOfALinearAngleIsIgnored) {
  auto rows = [](double theta4, double phi4) {
    return std::vector<ZRow>{{}, {1, 0, 0, 2.2}, {2, 1, 0, 2.0, 1.9}, {3, 2, 1, 2.0, theta4, phi4}};
  };
  for (double dev : {0.0, 5e-7}) {
    fresh();
    geometries(rows(kPi - dev, 0.4), rows(kPi - 0.02, 2.0));
    zmatdef.izf(4, 3) = 1;
    EXPECT_EQ(run(), 8) << dev;
    expect_unchanged();
    EXPECT_EQ(out(), Lines{});
  }
  fresh();
  geometries(rows(kPi - 0.1, 0.4), rows(kPi - 0.02, 2.0));
  zmatdef.izf(4, 3) = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out(), (Lines{"  ", "  symmetrization would modify frozen coordinates"}));
}

// A frozen trans torsion that comes back as -180 degrees is the same angle.
TEST_F(SymBad, TorsionOfPlusAndMinusPiIsOneAngle) {
  auto rows = [](double phi4) {
    return std::vector<ZRow>{{}, {1, 0, 0, 2.2}, {2, 1, 0, 2.0, 1.9}, {3, 2, 1, 2.0, 1.9, phi4}};
  };
  geometries(rows(kPi - 1e-9), rows(-kPi + 1e-9));
  zmatdef.izf(4, 3) = 1;
  zmatdef.nzvar = 1;
  zmatdef.izv(4, 3) = 1;
  EXPECT_EQ(run(), 8);
  EXPECT_EQ(out(), Lines{});
}

// Cartesian atoms carry x, y, z: a y of 0 is no linear angle, and their
// z values of one variable are compared as symmetrized.
TEST_F(SymBad, CartesianAtomsAreNotZmatrixRows) {
  auto rows = [](double y2, double z) {
    return std::vector<ZRow>{{0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 1.0, y2, z, 2}, {0, 0, 0, -1.0, 0.5, z, 2}};
  };
  geometries(rows(0.0, 1.0), rows(0.3, 1.5));
  zmatdef.nzvar = 1;
  zmatdef.izv(2, 3) = zmatdef.izv(3, 3) = 1;
  zmatdef.izf(2, 3) = 1;  // frozen, but Cartesian atoms are not checked
  EXPECT_EQ(run(), 8);
  EXPECT_EQ(out(), Lines{});
}

// ---- SYMDRIV on the library -------------------------------------------------

struct ElementData {
  int z;
  double mass;
};

const std::map<std::string, ElementData>& elements() {
  static const std::map<std::string, ElementData> m = {
      {"H", {1, 1.00782503207}},  {"C", {6, 12.0}},         {"N", {7, 14.0030740048}},
      {"O", {8, 15.99491461956}}, {"F", {9, 18.99840322}},  {"Ne", {10, 19.9924401754}},
      {"Cl", {17, 34.96885268}},  {"Br", {35, 78.9183371}},
  };
  return m;
}

struct Centre {
  std::string element;
  double x, y, z;
};

// A ring of n carbons in the xy plane at radius rc and n hydrogens at rh:
// D_nh. With the hydrogens turned by twist, out of the plane by dz, and a
// nitrogen on the axis: C_n.
std::vector<Centre> ring(int n, double twist, double dz, bool cap) {
  std::vector<Centre> v;
  if (cap) v.push_back({"N", 0, 0, 1.1});
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n;
    v.push_back({"C", 4.0 * std::cos(a), 4.0 * std::sin(a), 0.0});
  }
  for (int k = 0; k < n; ++k) {
    const double a = 2 * kPi * k / n + twist;
    v.push_back({"H", 6.0 * std::cos(a), 6.0 * std::sin(a), dz});
  }
  return v;
}

class SymDriv : public Driver {
 protected:
  void SetUp() override {
    Driver::SetUp();
    salc_testing::start_exchange(dir_);
    reset_blocks();
    PREPL();  // the shell tables of the group set-up
    symflag.isymm = 8;
    kwopts.ip(2) = 1;
    kwopts.ip(61) = 1;
  }
  void load(const std::vector<Centre>& centres) {
    int i = 0;
    for (const Centre& c : centres) {
      const ElementData& e = elements().at(c.element);
      salc_testing::add_atom(++i, e.z, c.x, c.y, c.z);
      atprop.atmass(i) = e.mass;
    }
    input_ = atomtab.xyz;
  }
  void load(const std::string& name) {
    std::vector<Centre> v;
    for (const RefCentre& c : reference_molecule(name).centres) v.push_back({c.element, c.x[0], c.x[1], c.x[2]});
    load(v);
  }
  void run() {
    testing::internal::CaptureStdout();
    SYMDRIV();
    testing::internal::GetCapturedStdout();
  }
  void expect_input_geometry() {
    for (int i = 1; i <= molsize.natom; ++i)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(atomtab.xyz(i, c), input_(i, c)) << i << "," << c;
  }
  XyzTable input_;
};

TEST_F(SymDriv, SingleAtomIsAtomicWithoutUsedLine) {
  load("neon_atom");
  run();
  EXPECT_EQ(out(), (Lines{"  Point Group: Atomic"}));
  EXPECT_EQ(log(), (Lines{"Point Group: Atomic"}));
}

TEST_F(SymDriv, MoleculeWithoutSymmetryKeepsItsCoordinates) {
  load("bromochlorofluoromethane");
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C1      ", "  Point Group used: C1"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C1      ", "Point Group used: C1"}));
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
  expect_input_geometry();
}

TEST_F(SymDriv, SymmetryOffReportsTheMoleculeAndUsesC1) {
  load("water");
  symflag.isymm = 0;
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C2v     ", "  Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C2v     ", "Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(symcnt.nsymop, 1);
  expect_input_geometry();
}

TEST_F(SymDriv, WaterIsUsedAsItsGroup) {
  load("water");
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C2v     ", "  Point Group used: C2v"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C2v     ", "Point Group used: C2v"}));
  EXPECT_EQ(symflag.isymm, 8);
  EXPECT_EQ(symcnt.nsymop, 4);
  EXPECT_EQ(kw150.idoabe, 0);
  // The saved input stays in molsave for the turn back towards it.
  for (int i = 1; i <= 3; ++i)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(molsave.xyzsav(i, c), input_(i, c));
}

TEST_F(SymDriv, BenzeneIsNotRestricted) {
  load("benzene");
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: D6h     ", "  Point Group used: D6h"}));
  EXPECT_EQ(kw150.idoabe, 0);
  EXPECT_EQ(symcnt.nsymop, 24);
}

// idoabe 2: the markers are in the first pass already.
TEST_F(SymDriv, AbelianFromTheStart) {
  load("benzene");
  kw150.idoabe = 2;
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: D2h     ",
                          "  Point Group used: D2h (restricted to Abelian point group)"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: D2h     ",
                          "Point Group used: D2h (restricted to Abelian point group)"}));
  EXPECT_EQ(kw150.idoabe, 2);
  EXPECT_EQ(symcnt.nsymop, 8);
}

// A C9 axis: the driver restricts the second pass; with no C2 axis and no
// mirror the Abelian subgroup is C1.
TEST_F(SymDriv, NinefoldAxisIsRestrictedToAnAbelianGroup) {
  load(ring(9, 0.4, -0.6, true));
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C9      ",
                          "  Group order is too large; use largest Abelian subgroup",
                          "  Point Group used: C1 (restricted to Abelian point group)"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C9      ",
                          "Point Group used: C1 (restricted to Abelian point group)"}));
  EXPECT_EQ(kw150.idoabe, 1);
}

// D9h: the second pass keeps the operations that map each axis onto itself.
TEST_F(SymDriv, NinefoldDihedralRingKeepsItsAbelianSubgroup) {
  load(ring(9, 0.0, 0.0, false));
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: D9h     ",
                          "  Group order is too large; use largest Abelian subgroup",
                          "  Point Group used: C2v (restricted to Abelian point group)"}));
  EXPECT_EQ(kw150.idoabe, 1);
  EXPECT_EQ(symcnt.nsymop, 4);
}

// A hydrogen with another basis than its partner: the molecular group, then
// the lower group of the second pass with the warning head. This needs the
// orbit table iatsym of the group set-up after the first pass.
TEST_F(SymDriv, AtomicSettingsLowerTheGroupWithAWarning) {
  load("water");
  atbasnm.bname(3) = "cc-pVDZ";
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C2v     ",
                          "  WARNING: Point Group used: Cs (restricted by &atomic settings)"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C2v     ",
                          "WARNING: Point Group used: Cs (restricted by &atomic settings)"}));
  EXPECT_EQ(symcnt.nsymop, 2);
}

struct LinearCase {
  const char* molecule;
  const char* molecular;  // the report line
  const char* used;
};

class LinearDriv : public SymDriv, public ::testing::WithParamInterface<LinearCase> {};

TEST_P(LinearDriv, LinearMoleculesAreNamedInfinite) {
  load(GetParam().molecule);
  run();
  EXPECT_EQ(out(), (Lines{"  Molecule is linear ", GetParam().molecular, GetParam().used}));
  EXPECT_EQ(linflag.ilinear, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, LinearDriv,
    ::testing::Values(LinearCase{"hydrogen_cyanide", "  Molecular Point Group: C_inf_v ",
                                 "  Point Group used: C_inf_v"},
                      LinearCase{"carbon_monoxide", "  Molecular Point Group: C_inf_v ",
                                 "  Point Group used: C_inf_v"},
                      LinearCase{"carbon_dioxide", "  Molecular Point Group: D_inf_h ",
                                 "  Point Group used: D_inf_h"}),
    [](const auto& info) { return std::string(info.param.molecule); });

// ---- failed searches --------------------------------------------------------

// Library runs counted by their opening of symtry.xyz; the result of the run
// numbered g_fail is dropped, as a failed search writes none.
int g_run = 0;
int g_fail = 0;
void counting_opsymxyz() {
  ++g_run;
  OPSYMXYZ();
}
void dropping_wrsymlis(std::string_view text) {
  if (g_run != g_fail) WRSYMLIS(text);
}

void fail_run(int n) {
  g_run = 0;
  g_fail = n;
  salc_entries e;
  e.opsymxyz = &counting_opsymxyz;
  e.rdsymxyz = &RDSYMXYZ;
  e.opsymlis = &OPSYMLIS;
  e.wrsymlis = &dropping_wrsymlis;
  salc_set_entries(e);
}

constexpr const char* kFailed = " WARNING: point-group search failed; symmetry turned off";

// The first search fails: symmetry off, the input coordinates, no second
// pass. symtry.lis still holds the result of an earlier run, which must
// not be taken.
TEST_F(SymDriv, FailedFirstSearchTurnsSymmetryOff) {
  load("water");
  run();
  ASSERT_EQ(symcnt.nsymop, 4);
  reset_blocks();
  symflag.isymm = 8;
  kwopts.ip(2) = 1;
  load("water");
  dir_.connect_output("out2");
  dir_.connect_log("log2.txt");
  fail_run(1);
  run();
  EXPECT_EQ(g_run, 1);
  EXPECT_EQ(dir_.lines("out2"), (Lines{kFailed, "  Molecular Point Group: C1      ",
                                       "  Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(dir_.lines("log2.txt"), (Lines{kFailed, "Molecular Point Group: C1      ",
                                           "Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
  EXPECT_EQ(symrun.nrotsym, 1);
  expect_input_geometry();
  EXPECT_EQ(read_file(dir_ / "symtry.lis"), "");
}

TEST_F(SymDriv, FailedSecondSearchTurnsSymmetryOff) {
  load("ammonia");
  kwopts.ip(2) = 0;  // no log lines
  fail_run(2);
  run();
  EXPECT_EQ(g_run, 2);
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C3v     ", kFailed,
                          "  Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(log(), Lines{});
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
}

// A failed search of a linear molecule still finds it linear.
TEST_F(SymDriv, FailedSearchOfALinearMolecule) {
  load("carbon_dioxide");
  fail_run(1);
  run();
  EXPECT_EQ(out(), (Lines{kFailed, "  Molecule is linear ", "  Molecular Point Group: C1      ",
                          "  Point Group used: C1 (symmetry turned off)"}));
}

// A geometry optimization with a frozen torsion that symmetrization
// changes: symmetry off and the input geometry.
TEST_F(SymDriv, OptimizationWithFrozenTorsionThatSymmetrizationChanges) {
  // Formaldehyde with one hydrogen 1e-4 rad off the plane: C2v within the
  // library's tolerance, so symmetrization puts it back by more than 1e-5.
  const std::vector<ZRow> rows = {
      {}, {1, 0, 0, 2.28}, {1, 2, 0, 2.08, 2.13}, {1, 2, 3, 2.08, 2.13, kPi - 1e-4}};
  build(rows, atomtab.xyz);
  std::vector<Centre> c;
  const char* el[] = {"C", "O", "H", "H"};
  for (int i = 1; i <= 4; ++i) c.push_back({el[i - 1], atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)});
  load(c);
  taskflg.igeopt = 1;
  zmatdef.izf(4, 3) = 1;
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C2v     ", "  ", "  symmetrization would modify frozen coordinates",
                          "  Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(log(), (Lines{"Molecular Point Group: C2v     ", "Point Group used: C1 (symmetry turned off)"}));
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
  expect_input_geometry();
}

// The same molecule without the freeze keeps its group.
TEST_F(SymDriv, OptimizationWithoutFrozenCoordinatesKeepsTheGroup) {
  const std::vector<ZRow> rows = {
      {}, {1, 0, 0, 2.28}, {1, 2, 0, 2.08, 2.13}, {1, 2, 3, 2.08, 2.13, kPi - 1e-4}};
  build(rows, atomtab.xyz);
  std::vector<Centre> c;
  const char* el[] = {"C", "O", "H", "H"};
  for (int i = 1; i <= 4; ++i) c.push_back({el[i - 1], atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)});
  load(c);
  taskflg.igeopt = 1;
  run();
  EXPECT_EQ(out(), (Lines{"  Molecular Point Group: C2v     ", "  Point Group used: C2v"}));
  EXPECT_EQ(symflag.isymm, 8);
}

}  // namespace
