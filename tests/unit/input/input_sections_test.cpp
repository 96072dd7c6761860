// The input sections besides &gen: per-atom defaults, the default basis
// names, the frozen-coordinate counts, the plot reset, the program names and
// the line mode of &path, and the integer limits of the &insight grid. The
// sections as a whole run end to end under tests/jobs (cases sect_*).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_sections.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

class Sections : public ::testing::Test {
 protected:
  JobDir dir_;

  void SetUp() override {
    dir_.connect_output();
    // The program state is shared by all tests of the process, so the defaults are set again
    // before each one.
    INPDEF();
    FACTORS();
    RADII_once();
  }
  void TearDown() override { SETIONUM(); }
  // RADII scales its tables in place: once per process.
  static void RADII_once() {
    // The initializer of a static local runs once. The comma expression calls RADII there and
    // gives true as the value to store.
    static const bool done = (RADII(), true);
    (void)done;
  }
  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "in.txt", text); }
  template <class F>
  std::vector<std::string> fatal(F body) {
    return dir_.fatal_message(body);
  }
  // Real atoms of the given atomic numbers (0: a dummy).
  static void atoms(const std::vector<int>& z) {
    // A dummy has atomic number 0 and gets neither basis nor nucleus, while a real atom gets both
    // switches as 1. Entries beyond natom keep their old contents.
    molsize.natom = int(z.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      atomtab.iatno(i) = z[std::size_t(i - 1)];
      const int real = atomtab.iatno(i) > 0;
      atomtab.iatbas(i) = real;
      atomtab.iatnuc(i) = real;
    }
  }
};

// ---------------------------------------------------------------------------
TEST_F(Sections, PerAtomDefaultsComeFromTheElementTables) {
  for (const int massav : {0, 1}) {
    // The value decides what DEFRAD puts into iatfl6: 0 when it is 1, and -1 when it is 0.
    kwextra.massav = massav;
    atoms({8, 0, 1});
    // A mass left from before, which DEFRAD must replace with 0.
    atprop.atmass(1) = 7.0;
    DEFRAD();
    for (const int i : {1, 3}) {
      const int z = atomtab.iatno(i);
      EXPECT_EQ(atprop.vdw(i), elemrad.vdwrad(z));
      EXPECT_EQ(atprop.vdw2(i), elemrad.vdw2rad(z));
      EXPECT_EQ(atprop.cov(i), elemrad.covrad(z));
    }
    // Oxygen's working radius is 1.7023 angstrom, held in bohr.
    EXPECT_NEAR(atprop.vdw(1) * convfac.bohr, 1.7023, 1e-6);
    // The dummy has no element to look up, so its three radii are 1.
    EXPECT_EQ(atprop.vdw(2), 1.0);
    EXPECT_EQ(atprop.vdw2(2), 1.0);
    EXPECT_EQ(atprop.cov(2), 1.0);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(atprop.atmass(i), 0.0);
      EXPECT_EQ(atlabel.atnam(i).view(), "std");
      EXPECT_EQ(atomtab.iatfl6(i), massav == 1 ? 0 : -1);
    }
  }
}

TEST_F(Sections, DefaultBasisNameForHeavyAtoms) {
  struct Row {
    const char* what;
    std::vector<int> z;
    int no_basis;                          // atom without the basis switch (0: none)
    bool user_set;
    const char* basis;
  };
  // The name changes to "lacvp**" when an atom beyond argon carries basis functions: 18 keeps
  // "6-31G**" and 19 does not. Iron with its basis switched off does not count, and a basis set by
  // the user is left alone.
  const Row rows[] = {
      {"light atoms", {8, 1, 1}, 0, false, "6-31G**"},
      {"argon", {18, 1}, 0, false, "6-31G**"},
      {"potassium", {19, 1}, 0, false, "lacvp**"},
      {"heavy atom without basis", {1, 26}, 2, false, "6-31G**"},
      {"user-set basis", {26, 8}, 0, true, "6-31G**"},
  };
  for (const Row& r : rows) {
    // Each row starts from the defaults, since the potassium row changes the basis name.
    INPDEF();
    atoms(r.z);
    if (r.no_basis) atomtab.iatbas(r.no_basis) = 0;
    uset.uset(15) = r.user_set ? 1 : 0;
    // The slot after the last atom holds old text here and must come back blank.
    atbasnm.bname(molsize.natom + 1) = "left over";
    DEFBAS();
    EXPECT_EQ(atbasnm.basis.view(), FixedStr<16>(r.basis).view()) << r.what;
    // The names per atom are in lower case, while the general name keeps its capitals. Atoms
    // without the basis switch get a blank name.
    FixedStr<16> lower(r.basis);
    for (char& c : lower.c) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 1; i <= molsize.natom; ++i) {
      const FixedStr<16> want = atomtab.iatbas(i) ? lower : FixedStr<16>();
      EXPECT_EQ(atbasnm.bname(i).view(), want.view()) << r.what << " atom " << i;
    }
    EXPECT_TRUE(atbasnm.bname(molsize.natom + 1).blank()) << r.what;
  }
}

TEST_F(Sections, FrozenCoordinatesAreCountedPerFlag) {
  // ISUSRIN looks up recorded keys, so the table is emptied first; otherwise a "_frozen_" from
  // before could pass for the one that ANYFROZEN records.
  CLEARKEYHASH();
  optcnt.nopt = 4;
  // A flag that is not 0 counts as one, whatever its value: the first list gives 2, the second 0,
  // and the third, made of twos, gives 3 and not 6.
  const int f1[] = {1, 0, 1, 0}, f2[] = {0, 0, 0, 0}, f3[] = {2, 2, 2, 0};
  for (int i = 1; i <= 4; ++i) {
    optcoord.izf(i) = f1[i - 1];
    optcoord.izv(i) = f2[i - 1];
    optcoord.izr(i) = f3[i - 1];
  }
  optcoord.izf(5) = 1;  // beyond nopt
  // An old count, which must become 0 although no flag of this kind is set.
  uset.uset(73) = 9;
  ANYFROZEN();
  EXPECT_EQ(uset.uset(72), 2);
  EXPECT_EQ(uset.uset(73), 0);
  EXPECT_EQ(uset.uset(74), 3);
  EXPECT_EQ(ISUSRIN("_frozen_", 8), 1);

  CLEARKEYHASH();
  // The flags are still set in the arrays, but with no coordinates none of them is looked at, and
  // no "_frozen_" key is recorded.
  optcnt.nopt = 0;
  ANYFROZEN();
  EXPECT_EQ(uset.uset(72), 0);
  EXPECT_EQ(uset.uset(74), 0);
  EXPECT_EQ(ISUSRIN("_frozen_", 8), 0);
}

TEST_F(Sections, SetPlotClearsEverySetting) {
  // All settings get values other than 0 first, so that one which SETPLOT passed over would show.
  plotset.iplot = 101;
  plotset.iorbs = -2;
  for (int k = 1; k <= 3; ++k) {
    plotset.iplotx(k) = k;
    plotset.npts(k) = 10;
    plotset.origin(k) = 1.5;
    plotset.extent1(k) = plotset.extent2(k) = plotset.extent3(k) = 2.5;
  }
  SETPLOT();
  EXPECT_EQ(plotset.iplot, 0);
  EXPECT_EQ(plotset.iorbs, 0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(plotset.iplotx(k), 0);
    EXPECT_EQ(plotset.npts(k), 0);
    EXPECT_EQ(plotset.origin(k), 0.0);
    EXPECT_EQ(plotset.extent1(k) + plotset.extent2(k) + plotset.extent3(k), 0.0);
  }
}

// The driver runs the entries: only plain program names pass.
TEST_F(Sections, PathEntriesArePlainProgramNames) {
  struct Row {
    const char* section;
    std::vector<std::string> entries;     // empty: refused
  };
  // KEYPATH adds "exit" as the last entry. The word "line" is not an entry itself: it switches to
  // whole lines as entries, and programs named before it are kept. A line may hold blanks, as in
  // "run it -v", but characters such as ">" are refused there too.
  const Row rows[] = {
      {"&path vyr Wox_2 a.b-c &", {"vyr", "Wox_2", "a.b-c", "exit"}},
      {"&path line\nrun it -v\n&", {"run it -v", "exit"}},
      // Line mode: blank lines (tabs too) are skipped, leading blanks
      // dropped, and an indented "$end" closes the section.
      {"&path vyr line\n\n  \t \n   run it -v\n\n\twox\n   $end\n", {"vyr", "run it -v", "wox", "exit"}},
      {"&path vyr;rm &", {}},
      {"&path a|b &", {}},
      {"&path `x` &", {}},
      {"&path a/b &", {}},
      {"&path line\nrun >x\n&", {}},
  };
  for (const Row& r : rows) {
    input(std::string(r.section) + "\n");
    // A refused row has to end the run, so KEYPATH is called in a child and its first message line
    // is compared.
    if (r.entries.empty()) {
      const std::vector<std::string> msg = fatal([] { KEYPATH(); });
      ASSERT_FALSE(msg.empty()) << r.section;
      EXPECT_EQ(msg[0], " Illegal program name in $path: only letters, digits, '.', '_' and '-' are allowed")
          << r.section;
      continue;
    }
    KEYPATH();
    ASSERT_EQ(pathlst.npath, int(r.entries.size())) << r.section;
    for (int k = 1; k <= pathlst.npath; ++k)
      EXPECT_EQ(pathlst.pathln(k).view(), FixedStr<80>(r.entries[std::size_t(k - 1)]).view()) << r.section;
  }
}

TEST_F(Sections, PathStopsBeforeItsHundredAndFirstEntry) {
  std::string words;
  // The 99 programs p0 to p98 are put ten to a line, which keeps the lines short of the reader's
  // limits on words and columns.
  for (int k = 0; k < 99; ++k) words += (k % 10 ? " p" : "\np") + std::to_string(k);
  input("&path" + words + " &\n");
  KEYPATH();
  // The 99 programs and the added "exit" fill the list to its limit of 100.
  EXPECT_EQ(pathlst.npath, 100);
  EXPECT_EQ(pathlst.pathln(100).view(), FixedStr<80>("exit").view());

  input("&path" + words + " p99 p100 p101 &\n");
  const std::vector<std::string> msg = fatal([] { KEYPATH(); });
  EXPECT_EQ(msg, std::vector<std::string>{" Execution path too long: 100 programs max."});
}

// &insight around one grid atom at the origin (radius 1 bohr, lengths in
// bohr): a step that is not above 0, or a count or origin index that no
// integer holds, ends the run before anything is converted.
TEST_F(Sections, InsightGridFitsItsIntegers) {
  struct Row {
    const char* items;
    std::vector<std::string> message;  // empty: accepted
    int npts;                          // when accepted, on every axis
    // Counted in grid steps times the step, so the comparison below can be exact; 0.35 goes
    // through float because the default step has that precision.
    double origin;
  };
  const std::string any_count = ": a count must lie in -2147483648 to 2147483647";
  // Without items the step is 0.35 and vdwbuffe 1.25, so the grid reaches 1 + 1.25 = 2.25 to each
  // side. That is 4.5 / 0.35 = 12.86 steps, giving 13 points, and -2.25 / 0.35 = -6.43, giving
  // origin index -6. A tiny step passes when npts and origin are both given, but a step of 0 or
  // below is refused even then.
  const Row rows[] = {
      {"", {}, 13, -6 * double(0.35f)},
      {"step 1e-300 npts 10 10 10 origin 0 0 0", {}, 10, 0},
      {"step 0", {" $insight : step  0.00000E+000 is not allowed: the step must be above 0"}, 0, 0},
      {"npts 10 10 10 step 0", {" $insight : step  0.00000E+000 is not allowed: the step must be above 0"}, 0, 0},
      {"npts 10 10 10 origin 1 1 1 step -0.5",
       {" $insight : step -5.00000E-001 is not allowed: the step must be above 0"}, 0, 0},
      {"step 1e400", {" $insight : step      Infinity is not allowed: the step must be above 0"}, 0, 0},
      {"step 1e-300",
       {" $insight : grid points along x out of range:  4.50000E+300",
        " step  1.00000E-300, vdwbuffe  1.25000E+000" + any_count}, 0, 0},
      {"vdwbuffe 1e40",
       {" $insight : grid points along x out of range:  5.71429E+040",
        " step  3.50000E-001, vdwbuffe  1.00000E+040" + any_count}, 0, 0},
      {"vdwbuffe 1e40 npts 10 10 10",
       {" $insight : origin steps along x out of range: -2.85714E+040",
        " step  3.50000E-001, vdwbuffe  1.00000E+040" + any_count}, 0, 0},
      {"vdwbuffe 1e400",
       {" $insight : grid points along x out of range:      Infinity",
        " step  3.50000E-001, vdwbuffe      Infinity" + any_count}, 0, 0},
  };
  for (const Row& r : rows) {
    // KEYINSIGHT works on shared data, so the atom, its radius and the unit switch are set again
    // for each row.
    molsize.natom = 1;
    atomtab.iatgrd(1) = 1;
    for (int k = 1; k <= 3; ++k) atomtab.xyz(1, k) = 0.0;
    atprop.vdw(1) = 1.0;
    kw64.iunit = 0;
    input(std::string("&insight ") + r.items + " &\n");
    if (!r.message.empty()) {
      EXPECT_EQ(fatal([] { KEYINSIGHT(); }), r.message) << r.items;
      continue;
    }
    KEYINSIGHT();
    // The atom sits at the origin, so the three axes have the same count and the same origin.
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(plotset.npts(k), r.npts) << r.items;
      EXPECT_EQ(plotset.origin(k), r.origin) << r.items;
    }
  }
}

}  // namespace
