// The symmetry state of the job: C1 defaults, switching symmetry off, the
// atom map of the operations, the linear-molecule test, the renaming of the
// linear groups and the rotational symmetry number, on hand-made tables and
// on the point-group library's results for exact molecules.
#include "main/symmetry/defsym_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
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

// Name fields compare at their full width of 8, so "C1" has to become "C1" and six blanks. The
// argument may have at most 8 characters; beyond that the unsigned 8 - s.size() wraps round and
// the string constructor throws.
std::string pad8(const std::string& s) { return s + std::string(8 - s.size(), ' '); }

// Atom i at (x, y, z) of mass m with the four flags given.
void put_atom(int i, double x, double y, double z, double m, int flags = 1, int nuc = -1) {
  // natom follows the highest index placed and never shrinks here, so a test that wants fewer
  // atoms calls SetUp() first.
  molsize.natom = std::max(molsize.natom, i);
  atomtab.xyz(i, 1) = x;
  atomtab.xyz(i, 2) = y;
  atomtab.xyz(i, 3) = z;
  atprop.atmass(i) = m;
  atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = flags;
  // A negative nuc means "same as flags". With flags = 1 and nuc = 0 the atom becomes a
  // counterpoise atom, with flags = 0 a dummy atom.
  atomtab.iatnuc(i) = nuc < 0 ? flags : nuc;
}

// Row i, column j of the C array goes to rotop(i, j, k), so the matrices can be written as they
// are read. nsymop is left alone; the caller sets how many operations count.
void set_rotop(int k, const double (&r)[3][3]) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) symmap.rotop(i, j, k) = r[i - 1][j - 1];
}

constexpr double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Determinant -1, an improper operation, where the half turn kC2z below has +1. ROTC's count
// depends on that difference.
constexpr double kMirrorX[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr double kC2z[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};

// The tests work on global blocks, so each one starts from the reset in SetUp(). Several tests
// call SetUp() again between cases to drop the atoms and flags of the case before.
class SymState : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    salc_testing::reset_symmetry_job();
    // Zeroed here so that a number left by an earlier test cannot pass for a result of ROTC.
    symrun.nrotsym = 0;
    symgrp.nirr = symgrp.idegen = symgrp.icubic = 0;
  }
};

// ---- PRESYM and SYMMOFF ----------------------------------------------------

// A state as a symmetric pass leaves it: D2h-like counts and names, four
// operations, orbital labels of several types, zero and negative ones
// among them.
void fill_symmetric_state() {
  // Each value from here on differs from its C1 default, so a field that PRESYM or SYMMOFF fails
  // to set shows up in expect_c1_tables().
  symflag.isymm = 8;
  symflag.ngrdop = 4;
  symflag.nfoldop = 4;
  symcnt.nsymop = 4;
  symgrp.nirr = 4;
  symgrp.idegen = 1;
  symgrp.icubic = 1;
  reptab.nsytyp = 4;
  reptab.isyirr(1) = 3;
  symnam.grpnam = "C2v";
  symnam.opnam(1) = "C2";
  symnam.typnam(1) = "B2";
  // Operation 1 is deliberately not the identity: PRESYM has to overwrite it, SYMMOFF has to leave
  // it, and only a different matrix tells the two apart.
  set_rotop(1, kMirrorX);
  set_rotop(2, kC2z);
  for (int a = 1; a <= 4; ++a) symatm.iatsym(a) = -1;
  // Atom 5 lies beyond the natom = 4 of the SYMMOFF test and marks where its loop over atoms has
  // to stop.
  symatm.iatsym(5) = 7;
  for (int c = 1; c <= 35; ++c) symaux.isymx(c) = 9;
  basdim.nfb = 6;
  const int iso[] = {2, 0, -1, 3, 1, 4}, imo[] = {4, -2, 0, 1, 2, -1};
  for (int i = 1; i <= 6; ++i) {
    orbsym.isosym(i) = iso[i - 1];
    orbsym.imosym(i) = imo[i - 1];
  }
  orbsym.isosym(7) = orbsym.imosym(7) = 5;  // beyond nfb
  orbsym.nsosym(1) = 2;
}

// The part of the C1 state that PRESYM and SYMMOFF have in common. Where they differ, in isymm,
// iatsym, isymx, the matrices and the orbital labels, each test checks for itself.
void expect_c1_tables() {
  EXPECT_EQ(symgrp.nirr, 1);
  EXPECT_EQ(symgrp.idegen, 0);
  EXPECT_EQ(symgrp.icubic, 0);
  EXPECT_EQ(reptab.isyirr(1), 1);
  EXPECT_EQ(reptab.nsytyp, 1);
  EXPECT_EQ(symcnt.nsymop, 1);
  EXPECT_EQ(symflag.ngrdop, 1);
  EXPECT_EQ(symflag.nfoldop, 1);
  EXPECT_EQ(symnam.grpnam.view(), "C1      ");
  EXPECT_EQ(symnam.opnam(1).view(), "E       ");
  EXPECT_EQ(symnam.typnam(1).view(), "No Symm ");
}

TEST_F(SymState, PresymSetsTheC1Defaults) {
  fill_symmetric_state();
  molsize.natom = 5;
  PRESYM();
  expect_c1_tables();
  // l + 1 of s, p, d, f, g for their 1, 3, 6, 10, 15 components.
  const int counts[] = {1, 3, 6, 10, 15};
  // c runs on through all shells: component 1 is s, 2 to 4 are p, 5 to 10 d, 11 to 20 f and 21 to
  // 35 g. Component 5, for example, must hold 3.
  int c = 0;
  for (int l = 0; l < 5; ++l)
    for (int n = 0; n < counts[l]; ++n) EXPECT_EQ(symaux.isymx(++c), l + 1) << "component " << c;
  EXPECT_EQ(c, 35);
  // With one symmetry type left, all nfb = 6 orbitals belong to it.
  EXPECT_EQ(orbsym.nsosym(1), 6);
  // PRESYM sets each label up to nfb to 1, zero and negative ones included; SYMMOFF treats those
  // differently. Label 7, beyond nfb, has to keep its 5.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(orbsym.isosym(i), 1) << i;
    EXPECT_EQ(orbsym.imosym(i), 1) << i;
  }
  EXPECT_EQ(orbsym.isosym(7), 5);
  EXPECT_EQ(orbsym.imosym(7), 5);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(symmap.rotop(i, j, 1), i == j ? 1.0 : 0.0);
      EXPECT_EQ(symmap.rotop(i, j, 2), kC2z[i - 1][j - 1]);
    }
  EXPECT_EQ(symflag.isymm, 8);         // not touched
  EXPECT_EQ(symatm.iatsym(1), -1);     // not touched
}

TEST_F(SymState, SymmoffAfterASymmetricPass) {
  fill_symmetric_state();
  molsize.natom = 4;
  SYMMOFF();
  expect_c1_tables();
  EXPECT_EQ(symflag.isymm, 0);
  for (int a = 1; a <= 4; ++a) EXPECT_EQ(symatm.iatsym(a), 1) << a;
  EXPECT_EQ(symatm.iatsym(5), 7);
  EXPECT_EQ(orbsym.nsosym(1), 6);
  // SYMMOFF turns only positive labels into 1, so 2, 0, -1, 3, 1, 4 becomes 1, 0, -1, 1, 1, 1.
  // Zero and negative labels pass through unchanged.
  const int iso[] = {1, 0, -1, 1, 1, 1}, imo[] = {1, -2, 0, 1, 1, -1};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(orbsym.isosym(i), iso[i - 1]) << i;
    EXPECT_EQ(orbsym.imosym(i), imo[i - 1]) << i;
  }
  EXPECT_EQ(orbsym.isosym(7), 5);
  // The matrices, operation 1 included, and ishcmp stay as they were.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(symmap.rotop(i, j, 1), kMirrorX[i - 1][j - 1]);
      EXPECT_EQ(symmap.rotop(i, j, 2), kC2z[i - 1][j - 1]);
    }
  for (int c = 1; c <= 35; ++c) EXPECT_EQ(symaux.isymx(c), 9);
}

// ---- GETIOPMAP -------------------------------------------------------------

TEST_F(SymState, AtomMapTakesTheNearestAtomAndTheLowerOnATie) {
  // Under the mirror x -> -x atom 1 at (1, 0, 0) goes to (-1, 0, 0), 0.25
  // (sum of absolute differences) from both atoms 2 and 3: atom 2. Atom 4,
  // a dummy atom, keeps itself; the image of atom 5, a counterpoise atom,
  // is nearest the dummy atom.
  put_atom(1, 1, 0, 0, 1);
  // 0.25 is exact in binary, so the distances to atoms 2 and 3 are equal to the last bit and the
  // lower index really decides.
  put_atom(2, -1, 0.25, 0, 1);
  put_atom(3, -1, -0.25, 0, 1);
  // The mirror image (-3, 0, 0) is only 0.1 from atom 5, so a plain nearest-atom search would give
  // 5. The expected 4 shows that a dummy atom is mapped to itself without a search.
  put_atom(4, 3, 0, 0, 0, 0);
  put_atom(5, -3, 0.1, 0, 1, 1, 0);
  symcnt.nsymop = 2;
  set_rotop(1, kIdentity);
  set_rotop(2, kMirrorX);
  GETIOPMAP();
  // Rows are atoms, columns operations. The second column is not one to one: atoms 2 and 3 both go
  // to 1, atoms 4 and 5 both to 4. GETIOPMAP accepts such a map without complaint.
  const int expected[5][2] = {{1, 2}, {2, 1}, {3, 1}, {4, 4}, {5, 4}};
  for (int a = 1; a <= 5; ++a)
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(symmap.iopmap(a, k), expected[a - 1][k - 1]) << a << " " << k;
}

TEST_F(SymState, AtomMapOfWaterUnderC2v) {
  put_atom(1, 0, 0, 0.22, 16);
  put_atom(2, 1.43, 0, -0.89, 1);
  put_atom(3, -1.43, 0, -0.89, 1);
  symcnt.nsymop = 4;
  constexpr double kMirrorY[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
  set_rotop(1, kIdentity);
  set_rotop(2, kC2z);
  set_rotop(3, kMirrorX);
  set_rotop(4, kMirrorY);
  // The listing appears at print level 3 and not at 2, as the next test checks.
  kwopts.ip(61) = 3;
  GETIOPMAP();
  // One row per atom, one field of width 5 per operation. C2 and the x mirror exchange the
  // hydrogens; the y mirror keeps them because they lie in the plane y = 0.
  EXPECT_EQ(dir_.lines(), (Lines{"  Center mapping for each atom", "    1    1    1    1", "    2    3    3    2",
                                 "    3    2    2    3"}));
}

TEST_F(SymState, AtomMapListingWrapsAfterSixteenOperations) {
  put_atom(1, 0, 0, 1, 1);
  put_atom(2, 0, 0, -1, 1);
  symcnt.nsymop = 17;
  // Both atoms lie on the z axis, which the identity and C2 leave in place, so each row repeats
  // its own atom number. The 17th operation then falls alone on a second line.
  for (int k = 1; k <= 17; ++k) set_rotop(k, k % 2 ? kIdentity : kC2z);
  kwopts.ip(61) = 3;
  GETIOPMAP();
  std::string row1, row2;
  for (int k = 1; k <= 16; ++k) row1 += "    1";
  for (int k = 1; k <= 16; ++k) row2 += "    2";
  EXPECT_EQ(dir_.lines(), (Lines{"  Center mapping for each atom", row1, "    1", row2, "    2"}));
  kwopts.ip(61) = 2;
  // A fresh output file, so that the lines already written by the first call do not count.
  dir_.connect_output("quiet");
  GETIOPMAP();
  EXPECT_TRUE(dir_.lines("quiet").empty());
}

TEST_F(SymState, AtomMapFailsWhenNoAtomIsNearTheImage) {
  put_atom(1, 0, 0, 1, 1);
  put_atom(2, 0, 0, -1, 1);
  symcnt.nsymop = 2;
  set_rotop(1, kIdentity);
  set_rotop(2, kC2z);
  // Differences from a NaN coordinate are NaN and compare false with any bound, so no atom
  // qualifies as the nearest to the image of atom 2.
  atomtab.xyz(2, 1) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(dir_.fatal_message([] { GETIOPMAP(); }), Lines{"  Error in getiopmap "});
  // Both atoms far out on the x axis: the C2 image of each lies 2e10 from
  // every atom.
  atomtab.xyz(1, 1) = atomtab.xyz(2, 1) = 1e10;
  atomtab.xyz(1, 3) = 0;
  atomtab.xyz(2, 3) = 1;
  EXPECT_EQ(dir_.fatal_message([] { GETIOPMAP(); }), Lines{"  Error in getiopmap "});
}

// ---- MOMMAT and LINMOL -----------------------------------------------------

constexpr double kmH = 1.00782503, kmC = 12.0, kmN = 14.0030740, kmO = 15.9949146;

struct Linear {
  const char* name;
  // Paired by index: lay_along() loops over masses and reads offsets at the same position, so
  // offsets must be at least as long.
  std::vector<double> masses, offsets;  // along the axis
};

// Places the atoms along the unit axis u through the point p.
void lay_along(const Linear& m, const double (&u)[3], const double (&p)[3]) {
  for (std::size_t i = 0; i < m.masses.size(); ++i) {
    const double t = m.offsets[i];
    // Offsets are true distances only if u has length 1. The point p moves the whole molecule off
    // the origin, so a result that depended on the origin would show.
    put_atom(int(i) + 1, p[0] + t * u[0], p[1] + t * u[1], p[2] + t * u[2], m.masses[i]);
  }
}

TEST_F(SymState, SecondMomentOfTwoMassesIsTheReducedMassTimesRSquared) {
  // Two masses on the slanted axis (1, 2, 3) / sqrt(14): eigenvalues 0, 0
  // and m1 m2 / (m1 + m2) r^2 whatever the orientation.
  const double s = std::sqrt(14.0), u[3] = {1 / s, 2 / s, 3 / s}, p[3] = {0.3, -0.7, 1.1};
  const double r = 2.13;
  lay_along({"CO", {kmC, kmO}, {0.0, r}}, u, p);
  double mass = 0, ev[3];
  // MOMMAT's matrix is the mass-weighted second moment about the centre of mass, not the inertia
  // tensor. For atoms on a line it has rank one, hence two vanishing eigenvalues, the mark of a
  // linear molecule.
  MOMMAT(mass, ev);
  EXPECT_NEAR(mass, kmC + kmO, 1e-12);
  // Sorted because the test relies on no order of the eigenvalues.
  std::sort(ev, ev + 3);
  EXPECT_NEAR(ev[0], 0.0, 1e-12);
  EXPECT_NEAR(ev[1], 0.0, 1e-12);
  // Here 12 * 15.995 / 27.995 = 6.856, times 2.13 squared = 4.537, gives about 31.106.
  EXPECT_NEAR(ev[2], kmC * kmO / (kmC + kmO) * r * r, 1e-11);
}

TEST_F(SymState, LinearMoleculesAlongAnyAxis) {
  const std::vector<Linear> molecules = {
      {"HCN", {kmH, kmC, kmN}, {-2.01, 0.0, 2.18}},
      {"CO2", {kmO, kmC, kmO}, {-2.19, 0.0, 2.19}},
  };
  const double s = std::sqrt(14.0);
  struct Axis {
    const char* name;
    double u[3], p[3];
  };
  const Axis axes[] = {{"z", {0, 0, 1}, {0, 0, 0}},
                       {"x shifted", {1, 0, 0}, {0.5, -2, 3}},
                       {"slanted", {1 / s, 2 / s, 3 / s}, {0.3, -0.7, 1.1}},
                       {"diagonal of xy", {std::sqrt(0.5), -std::sqrt(0.5), 0}, {0, 0, 0}}};
  for (const Linear& m : molecules) {
    for (const Axis& a : axes) {
      SCOPED_TRACE(std::string(m.name) + " along " + a.name);
      // Clears the atoms and flags of the previous molecule and axis before the next is laid down.
      SetUp();
      lay_along(m, a.u, a.p);
      // Neither 0 nor 1, so the expected 1 can only have been written by LINMOL.
      linflag.ilinear = 7;
      LINMOL();
      EXPECT_EQ(linflag.ilinear, 1);
    }
  }
}

TEST_F(SymState, NonlinearAndSingleAtomsAreNotLinear) {
  put_atom(1, 0, 0, 0.22, kmO);
  put_atom(2, 1.43, 0, -0.89, kmH);
  put_atom(3, -1.43, 0, -0.89, kmH);
  // Starts at 1 so that LINMOL has to clear the flag, not merely leave it.
  linflag.ilinear = 1;
  LINMOL();
  EXPECT_EQ(linflag.ilinear, 0);
  // A planar molecule (one vanishing eigenvalue) is not linear either, nor
  // is a slightly bent one.
  atomtab.xyz(1, 3) = -0.89 + 1e-4;
  // Oxygen now sits 1e-4 off the line of the hydrogens. The smaller nonzero eigenvalue is the
  // reduced mass of O against both H, 1.79, times 1e-8, or about 1.8e-8, and must still count as
  // nonzero.
  LINMOL();
  EXPECT_EQ(linflag.ilinear, 0);
  // One atom: cleared, nothing computed.
  SetUp();
  put_atom(1, 1, 2, 3, kmO);
  linflag.ilinear = 1;
  // At this print level computed eigenvalues would be listed, so the empty output below shows that
  // the single atom ends the routine early.
  kwopts.ip(61) = 5;
  LINMOL();
  EXPECT_EQ(linflag.ilinear, 0);
  EXPECT_TRUE(dir_.lines().empty());
}

TEST_F(SymState, AtomsWithoutANucleusDoNotCount) {
  // A dummy atom and a counterpoise atom off the axis of CO2.
  lay_along({"CO2", {kmO, kmC, kmO}, {-2.19, 0.0, 2.19}}, {0, 0, 1}, {0, 0, 0});
  put_atom(4, 1.5, 0, 0, 0, 0);
  // This atom carries a real hydrogen mass, so only iatnuc = 0 can keep it out of the sums. The
  // total mass checked below would otherwise be larger by kmH.
  put_atom(5, 0, 1.5, 0, kmH, 1, 0);
  LINMOL();
  EXPECT_EQ(linflag.ilinear, 1);
  double mass = 0, ev[3];
  MOMMAT(mass, ev);
  EXPECT_NEAR(mass, 2 * kmO + kmC, 1e-12);
}

TEST_F(SymState, MomentEigenvaluesListed) {
  lay_along({"CO2", {kmO, kmC, kmO}, {-2.0, 0.0, 2.0}}, {0, 0, 1}, {0, 0, 0});
  kwopts.ip(61) = 2;
  LINMOL();
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "  Eigenvalues of moment matrix");
  ASSERT_EQ(out[1].size(), 45u);
  std::vector<std::string> fields;
  // The three fields of width 15 stand next to each other without separators, so they are cut by
  // position and not by blanks. Sorting them frees the comparison from the order of the
  // eigenvalues.
  for (int f = 0; f < 3; ++f) fields.push_back(out[1].substr(15 * f, 15));
  std::sort(fields.begin(), fields.end());
  // 2 m_O 2^2 = 127.9593168.
  EXPECT_EQ(fields, (std::vector<std::string>{"     0.00000000", "     0.00000000", "   127.95931680"}));
  kwopts.ip(61) = 1;
  dir_.connect_output("quiet");
  LINMOL();
  EXPECT_TRUE(dir_.lines("quiet").empty());
}

// ---- FIXLINEAR -------------------------------------------------------------

struct Renaming {
  const char* group;
  const char* linear_group;
  // Pairs of old and new type name. The first pair doubles as the marker that load_types() puts
  // beyond nsytyp, so it must be a name that gets renamed.
  std::vector<std::pair<const char*, const char*>> types;
};

const std::vector<Renaming>& renamings() {
  static const std::vector<Renaming> r = {
      {"C4v",
       "C_inf_v",
       {{"A1", "A1/Sig+"}, {"A2", "A2/Sig-"}, {"B1", "E2/Del1"}, {"B2", "E2/Del2"}, {"E/Ap", "E1/Pi1"},
        {"E/App", "E1/Pi2"}}},
      {"D4h",
       "D_inf_h",
       {{"A1g", "Sig_g+"}, {"A2g", "Sig_g-"}, {"B1g", "Del_g_1"}, {"B2g", "Del_g_2"}, {"Eg/App", "Pi_g_1"},
        {"Eg/Ap", "Pi_g_2"}, {"A1u", "Sig_u+"}, {"A2u", "Sig_u-"}, {"B1u", "Del_u_1"}, {"B2u", "Del_u_2"},
        {"Eu/App", "Pi_u_1"}, {"Eu/Ap", "Pi_u_2"}}},
  };
  return r;
}

// The group's types in reverse order, one name of the other group among
// them, and one more type beyond nsytyp.
void load_types(const Renaming& r) {
  symnam.grpnam = r.group;
  int t = 0;
  for (auto it = r.types.rbegin(); it != r.types.rend(); ++it) symnam.typnam(++t) = it->first;
  // For C4v the six types fill 1 to 6 and this foreign "A1g" takes 7. It is a name that D4h would
  // rename, so it must stay if only the table of the current group is applied.
  symnam.typnam(++t) = std::string(r.group) == "C4v" ? "A1g" : "A1";
  reptab.nsytyp = t;
  // t is now nsytyp. This name would be renamed if the loop ran one entry too far.
  symnam.typnam(t + 1) = r.types[0].first;
}

void expect_renamed(const Renaming& r) {
  EXPECT_EQ(symnam.grpnam.view(), pad8(r.linear_group));
  // Walks the slots in the order in which load_types() filled them: the types in reverse, the
  // foreign name, then the one beyond nsytyp. The two functions have to change together.
  int t = 0;
  for (auto it = r.types.rbegin(); it != r.types.rend(); ++it) EXPECT_EQ(symnam.typnam(++t).view(), pad8(it->second));
  EXPECT_EQ(symnam.typnam(++t).view(), pad8(std::string(r.group) == "C4v" ? "A1g" : "A1"));
  EXPECT_EQ(symnam.typnam(t + 1).view(), pad8(r.types[0].first));
}

void expect_kept(const Renaming& r) {
  EXPECT_EQ(symnam.grpnam.view(), pad8(r.group));
  int t = 0;
  for (auto it = r.types.rbegin(); it != r.types.rend(); ++it) EXPECT_EQ(symnam.typnam(++t).view(), pad8(it->first));
}

TEST_F(SymState, LinearGroupsRenamed) {
  for (const Renaming& r : renamings()) {
    SCOPED_TRACE(r.group);
    SetUp();
    // The same CO2 atoms serve for both groups, C4v included: the stored group name selects the
    // renaming, not the geometry.
    lay_along({"CO2", {kmO, kmC, kmO}, {-2.19, 0.0, 2.19}}, {0, 0, 1}, {0, 0, 0});
    load_types(r);
    FIXLINEAR();
    expect_renamed(r);
  }
}

TEST_F(SymState, LinearGroupsKeptWithGhostsDummiesOrCharges) {
  struct Variant {
    const char* name;
    int flags[4];  // iatbas, iatgrd, iatdaf, iatnuc of an extra atom 4
    int npch;
  };
  // Each variant breaks the condition for renaming in its own way. "flag 2" shows that a nonzero
  // iatnuc is not enough, and "point charge" has an ordinary fourth atom, so npch alone must stop
  // the renaming.
  const Variant variants[] = {{"counterpoise atom", {1, 1, 1, 0}, 0}, {"dummy atom", {0, 0, 0, 0}, 0},
                              {"no grid", {1, 0, 1, 1}, 0},           {"flag 2", {1, 1, 1, 2}, 0},
                              {"point charge", {1, 1, 1, 1}, 1}};
  for (const Renaming& r : renamings()) {
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(r.group) + " with " + v.name);
      SetUp();
      lay_along({"CO2", {kmO, kmC, kmO}, {-2.19, 0.0, 2.19}}, {0, 0, 1}, {0, 0, 0});
      // Placed on the axis with all flags 1, which the next four lines then replace with those of
      // the variant.
      put_atom(4, 0, 0, 4.0, kmH);
      atomtab.iatbas(4) = v.flags[0];
      atomtab.iatgrd(4) = v.flags[1];
      atomtab.iatdaf(4) = v.flags[2];
      atomtab.iatnuc(4) = v.flags[3];
      pchg.npch = v.npch;
      load_types(r);
      FIXLINEAR();
      expect_kept(r);
    }
  }
}

TEST_F(SymState, OtherGroupsNotRenamed) {
  lay_along({"CO2", {kmO, kmC, kmO}, {-2.19, 0.0, 2.19}}, {0, 0, 1}, {0, 0, 0});
  symnam.grpnam = "C2v";
  reptab.nsytyp = 2;
  // Both names occur in the renaming tables, one for C4v and one for D4h, but under C2v neither
  // may change.
  symnam.typnam(1) = "A1";
  symnam.typnam(2) = "A1g";
  FIXLINEAR();
  EXPECT_EQ(symnam.grpnam.view(), "C2v     ");
  EXPECT_EQ(symnam.typnam(1).view(), "A1      ");
  EXPECT_EQ(symnam.typnam(2).view(), "A1g     ");
}

// ---- ROTC ------------------------------------------------------------------

TEST_F(SymState, RotationalNumberCountsProperOperations) {
  // C2h: E, C2, i, sigma_h; two proper rotations.
  symcnt.nsymop = 4;
  // Inversion and the horizontal mirror have determinant -1, the identity and C2 have +1, which
  // leaves the two proper operations expected.
  constexpr double kInv[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  constexpr double kSigmaH[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  set_rotop(1, kIdentity);
  set_rotop(2, kC2z);
  set_rotop(3, kInv);
  set_rotop(4, kSigmaH);
  symnam.grpnam = "C2h";
  kwopts.ip(61) = 2;
  ROTC();
  EXPECT_EQ(symrun.nrotsym, 2);
  EXPECT_EQ(dir_.lines(), Lines{"    rotational symmetry number:    2"});
  kwopts.ip(61) = 1;
  dir_.connect_output("quiet");
  ROTC();
  EXPECT_TRUE(dir_.lines("quiet").empty());
}

TEST_F(SymState, RotationalNumberOfLinearMolecules) {
  // With only the identity loaded, counting proper operations would give 1, so the 2 for D4h and
  // D_inf_h must come from the group name.
  symcnt.nsymop = 1;
  set_rotop(1, kIdentity);
  linflag.ilinear = 1;
  // Names from before and after the renaming give the same number. Lower-case "d4h" gives 1, so
  // the comparison respects case.
  const std::pair<const char*, int> cases[] = {{"D4h", 2}, {"D_inf_h", 2}, {"C4v", 1}, {"C_inf_v", 1}, {"d4h", 1}};
  for (const auto& [g, n] : cases) {
    symnam.grpnam = g;
    ROTC();
    EXPECT_EQ(symrun.nrotsym, n) << g;
  }
}

TEST_F(SymState, RotationalNumberWithoutAProperOperationIsFatal) {
  symcnt.nsymop = 1;
  constexpr double kInv[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  set_rotop(1, kInv);
  symnam.grpnam = "C1";
  EXPECT_EQ(dir_.fatal_message([] { ROTC(); }), Lines{"  incorrect rotational symmetry number:            0"});
  // An empty operation list ends in the same message as a list of improper operations, since the
  // count is 0 either way.
  symcnt.nsymop = 0;
  EXPECT_EQ(dir_.fatal_message([] { ROTC(); }), Lines{"  incorrect rotational symmetry number:            0"});
}

// ---- The library's results read back ---------------------------------------

struct Molecule {
  std::string name, group;
  int nops = 0;
  std::vector<std::string> elements;
  // Flat, three values per atom: atom i, counted from 0, starts at 3 * i.
  std::vector<double> xyz;
};

// Built once, on the first call, and shared by the tests afterwards. Looking up an unknown name
// with at() throws.
const std::map<std::string, Molecule>& molecules() {
  static const std::map<std::string, Molecule> all = [] {
    std::map<std::string, Molecule> m;
    for (const RefMolecule& r : reference_molecules()) {
      Molecule mol{r.name, r.group, r.nops, {}, {}};
      for (const RefCentre& c : r.centres) {
        mol.elements.push_back(c.element);
        mol.xyz.insert(mol.xyz.end(), c.x.begin(), c.x.end());
      }
      m[r.name] = mol;
    }
    return m;
  }();
  return all;
}

struct Element {
  int z;
  double mass;
};
// Holds just the elements of the molecules run below. A new molecule with another element needs an
// entry here, or at() in load() throws.
const std::map<std::string, Element> kElements = {{"H", {1, kmH}},  {"C", {6, kmC}},        {"N", {7, kmN}},
                                                  {"O", {8, kmO}},  {"F", {9, 18.9984032}}, {"S", {16, 31.9720707}}};

struct RunCase {
  const char* molecule;
  const char* group;  // after the renaming of linear groups
  int linear;
  int nrotsym;
};

class LibraryRun : public SymState, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    SymState::SetUp();
    salc_testing::start_exchange(dir_);
    // Nonzero, where SYMMOFF leaves 0, so that the library run works with symmetry on. It comes
    // after the base SetUp(), which resets the job.
    symflag.isymm = 8;
  }
  void load(const Molecule& m) {
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
      const Element& e = kElements.at(m.elements[i]);
      salc_testing::add_atom(int(i) + 1, e.z, m.xyz[3 * i], m.xyz[3 * i + 1], m.xyz[3 * i + 2]);
      // Set separately because add_atom() is given no mass, and the moment matrix behind the
      // linear test needs one.
      atprop.atmass(int(i) + 1) = e.mass;
    }
  }
  // Needs the atoms in place. The group name, the linear flag, the atom map and the rotational
  // number are all read after this one call.
  void run() {
    salc_testing::run_library();
  }
};

TEST_P(LibraryRun, GroupLinearFlagAndRotationalNumber) {
  const RunCase& c = GetParam();
  const Molecule& m = molecules().at(c.molecule);
  load(m);
  run();
  EXPECT_EQ(symcnt.nsymop, m.nops);
  EXPECT_EQ(symnam.grpnam.view(), pad8(c.group));
  EXPECT_EQ(linflag.ilinear, c.linear);
  EXPECT_EQ(symrun.nrotsym, c.nrotsym);
  // Every operation carries every atom onto an atom of its element, and
  // the map is a permutation.
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    // Indexed by atom number from 1; slot 0 stays unused and is left out of the count below.
    std::vector<int> seen(molsize.natom + 1, 0);
    for (int a = 1; a <= molsize.natom; ++a) {
      const int b = symmap.iopmap(a, k);
      // The range is asserted, not just expected, because b indexes seen a few lines on.
      ASSERT_GE(b, 1);
      ASSERT_LE(b, molsize.natom);
      EXPECT_EQ(atomtab.iatno(b), atomtab.iatno(a)) << "operation " << k << " atom " << a;
      ++seen[b];
    }
    // natom images fall into natom slots, so all slots hold 1 exactly when the map is a
    // permutation. A repeated image leaves a 0 and a count above 1.
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), molsize.natom) << "operation " << k;
    EXPECT_EQ(symmap.iopmap(1, 1), 1);
  }
}

// For the nonlinear groups half of the operations are proper: 4 give 2 for C2v, 24 give 12 for Td,
// 120 give 60 for Ih. The two linear molecules get their number from the group name instead.
INSTANTIATE_TEST_SUITE_P(Molecules, LibraryRun,
                         ::testing::Values(RunCase{"water", "C2v", 0, 2}, RunCase{"ammonia", "C3v", 0, 3},
                                           RunCase{"methane", "Td", 0, 12}, RunCase{"benzene", "D6h", 0, 12},
                                           RunCase{"sulfur_hexafluoride", "Oh", 0, 24},
                                           RunCase{"buckminsterfullerene", "Ih", 0, 60},
                                           RunCase{"carbon_dioxide", "D_inf_h", 1, 2},
                                           RunCase{"hydrogen_cyanide", "C_inf_v", 1, 1}),
                         [](const auto& info) { return std::string(info.param.molecule); });

// A plain TEST_F on a parameterised fixture: there is no parameter, so GetParam() must not be
// called in this body.
TEST_F(LibraryRun, CyanideTypesRenamedUnlessAGhostAtomIsPresent) {
  const Molecule& hcn = molecules().at("hydrogen_cyanide");
  load(hcn);
  run();
  ASSERT_EQ(symnam.grpnam.view(), pad8("C_inf_v"));
  std::vector<std::string> types;
  for (int t = 1; t <= reptab.nsytyp; ++t) types.push_back(std::string(symnam.typnam(t).trimmed()));
  EXPECT_NE(std::find(types.begin(), types.end(), "A1/Sig+"), types.end());
  EXPECT_EQ(std::find(types.begin(), types.end(), "A1"), types.end());

  // The same molecule with a counterpoise hydrogen on the axis.
  SetUp();
  load(hcn);
  salc_testing::add_atom(4, 1, 0, 0, 4.2);
  atprop.atmass(4) = kmH;
  // With iatnuc at 1 this would be an ordinary fourth atom of the molecule; clearing it leaves
  // only its basis and grid.
  atomtab.iatnuc(4) = 0;
  run();
  // The extra atom does not enter the moment matrix, so the molecule still counts as linear
  // although its group keeps the finite name.
  EXPECT_EQ(linflag.ilinear, 1);
  EXPECT_EQ(symnam.grpnam.view(), pad8("C4v"));
  types.clear();
  for (int t = 1; t <= reptab.nsytyp; ++t) types.push_back(std::string(symnam.typnam(t).trimmed()));
  EXPECT_NE(std::find(types.begin(), types.end(), "A1"), types.end());
  EXPECT_EQ(std::find(types.begin(), types.end(), "A1/Sig+"), types.end());
  // C4v has four proper rotations, so a plain count would give 4. The 1 shows that the linear flag
  // takes precedence over counting, with the group not renamed too.
  EXPECT_EQ(symrun.nrotsym, 1);
}

}  // namespace
