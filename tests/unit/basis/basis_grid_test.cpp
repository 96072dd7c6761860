// The grid file (INGRID, NEWGRID) and the cutoff file (CUTIN, CUTIN232,
// CUTIN201): one table of cases per reader over small hand-written files in
// tests/fixtures/datafiles (grid_*, cut_*): the layouts, every fatal message,
// the debug prints, the lookup of sections by element and reduced basis
// name, the grid values that disagree between groups, the missing-grid
// switch to all-analytic, and the set limits of both cutoff layouts. Then
// vyr itself with the shipped data files, and with a data file that does not
// exist.
//
// Expected print lines are gfortran's list-directed and formatted layout of
// the same items (WRITE(*,*) with a blank before the first item, integers
// in 12 columns, a blank between a number and a following text).
#include "main/basis/basis_grid.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "main/basis/basis_daf.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kGrid = punit::iogrid;
constexpr int kCut = punit::iocut;
constexpr int kNoGrid = -1000;
// 1.0e-10 as the single-precision constant it is, widened.
constexpr double kTiny = 1.000000013351432e-10;

fs::path fixture(const std::string& name) { return source_dir() / "tests/fixtures/datafiles" / name; }

void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// A text field of n characters on a free-format line: the line's blank,
// then the text padded with blanks.
std::string listed(std::string_view text, std::size_t n) {
  std::string s(1, ' ');
  s.append(text);
  s.resize(n + 1, ' ');
  return s;
}

// ---------------------------------------------------------------------------
// Molecules, with the atom types ATMTYP would give them

struct Atom {
  int z;
  const char* basis;
  int type;
  int grid = 1;  // takes grid points
};
using Molecule = std::vector<Atom>;

// Oxygen, two hydrogens and three carbons: types 1 (O), 2 (H), 3 (C 6-31g*),
// 4 (C 6-31g**, differs from 3 only in a polarization mark) and 5
// (C 6-31+g*, with a diffuse mark).
const Molecule kMixed = {{8, "6-31g*", 1}, {1, "6-31g*", 2},  {1, "6-31g*", 2},
                         {6, "6-31g*", 3}, {6, "6-31g**", 4}, {6, "6-31+g*", 5}};
const Molecule kWater = {{8, "6-31g**", 1}, {1, "6-31g**", 2}, {1, "6-31g**", 2}};

void set_molecule(const Molecule& mol) {
  molsize.natom = int(mol.size());
  attype = {};
  for (std::size_t k = 0; k < mol.size(); ++k) {
    const int i = int(k) + 1;
    const Atom& a = mol[k];
    atomtab.iatno(i) = a.z;
    atomtab.iatgrd(i) = a.grid;
    atbasnm.bname(i) = a.basis;
    attype.latmtyp(i) = a.type;
    if (a.type > attype.natmtyp) {
      attype.natmtyp = a.type;
      attype.ielmtyp(a.type) = a.z;
      ++attype.iatmtyp(a.z);
    }
  }
}

// Settings and tables filled with values no read stores.
void reset_state() {
  kwopts.ip(21) = 1;
  kwopts.ip(22) = 1;
  kwopts.iopt(21) = 0;
  kw94.nops = 0;
  for (int k = 1; k <= 10; ++k) kw118.ggrid(k) = 10 + k;
  for (int k = 1; k <= 100; ++k) cuts.cut(k) = 0.001 * k;
  gridset.ngrid = -5;
  for (auto& v : gridset.gridclr) v = 9;
  for (auto& v : gridset.nradsh) v = -9;
  for (auto& v : gridset.gridrad) v = -9.0;
  for (auto& v : gridset.gridlrad) v = -9;
  for (auto& v : gridset.nhygrd) v = 77;
  daftab.grdelem = {};
  daftab.grdcopy = {};
  daftab.grdelem(5, 2) = 3;  // another level: not the reader's
  for (auto& v : cutset.cutvec) v = -1.0;
  for (auto& v : cutset.cutlev) v = 99;
  for (auto& v : cutset.cutkey) v = 77;
  cutset.cutver = -1;
}

// The radial values and stored codes of one atom type and grid.
void expect_section(int t, int g, const std::vector<double>& r, const std::vector<int>& l) {
  ASSERT_EQ(gridset.nradsh(t, g), int(r.size())) << "type " << t << " grid " << g;
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(gridset.gridrad(t, g, long(i + 1)), r[i]) << "type " << t << " grid " << g << " shell " << i + 1;
    EXPECT_EQ(gridset.gridlrad(t, g, long(i + 1)), l[i]) << "type " << t << " grid " << g << " shell " << i + 1;
  }
}

void expect_no_section(int t, int g) { EXPECT_EQ(gridset.nradsh(t, g), -9) << "type " << t << " grid " << g; }

void expect_nhygrd(const std::vector<int>& first) {
  for (int g = 1; g <= 10; ++g) {
    const int want = g <= int(first.size()) ? first[std::size_t(g - 1)] : kNoGrid;
    EXPECT_EQ(gridset.nhygrd(g), want) << "grid " << g;
  }
}

// The settings the all-analytic switch leaves: nops 1, the five grid
// choices (gcoarse, gmedium, gfine, gufine, ggrad) 0, every other grid
// choice as it was; the cutoffs 10, 25 and 28 as the dealiasing fallback
// sets them.
void expect_all_analytic(bool cutoffs_changed) {
  EXPECT_EQ(kw94.nops, 1);
  for (int k = 1; k <= 10; ++k) {
    const bool zeroed = k <= 4 || k == 6;
    EXPECT_EQ(kw118.ggrid(k), zeroed ? 0 : 10 + k) << k;
  }
  if (cutoffs_changed) {
    EXPECT_EQ(cuts.cut(10), cuts.cut(20));
    EXPECT_EQ(cuts.cut(25), kTiny);
    EXPECT_EQ(cuts.cut(28), kTiny);
  } else {
    EXPECT_EQ(cuts.cut(10), 0.001 * 10);
    EXPECT_EQ(cuts.cut(25), 0.001 * 25);
    EXPECT_EQ(cuts.cut(28), 0.001 * 28);
  }
}

void expect_settings_kept() {
  EXPECT_EQ(kw94.nops, 0);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(kw118.ggrid(k), 10 + k) << k;
  for (int k = 1; k <= 100; ++k) EXPECT_EQ(cuts.cut(k), 0.001 * k) << k;
}

// ---------------------------------------------------------------------------
// One case of a reader: its file (a fixture, generated text, or none), the
// molecule and settings, and either the fatal end (exit code and the
// message lines, or for the file layer's exit code 2 the last line of the
// output) or the checks of a completed read.

struct Case {
  const char* name;
  const char* file = nullptr;  // fixture name
  std::function<std::string()> text{};  // or generated text
  const Molecule* mol = &kMixed;
  std::function<void()> setup{};
  int code = 0;  // 0: the read completes
  Lines message{};
  std::function<void(const Lines& out)> check{};
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class Reader : public JobTest<::testing::TestWithParam<Case>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({kGrid, kCut});
    for (int u : {kGrid, kCut})
      if (fio::is_open(u)) fio::close(u);
    reset_state();
  }

  void run(const std::string& data_name, const std::function<void()>& read) {
    const Case& c = GetParam();
    set_molecule(*c.mol);
    if (c.setup) c.setup();
    const fs::path data = dir_ / data_name;
    if (c.file) fs::copy_file(fixture(c.file), data);
    if (c.text) spit(data, c.text());
    if (c.code == 1) {
      EXPECT_EQ(dir_.fatal_message(read), c.message);
    } else if (c.code == 2) {
      EXPECT_EXIT(
          {
            dir_.connect_output();
            read();
          },
          ::testing::ExitedWithCode(2), "");
      const Lines out = dir_.lines();
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), c.message.at(0));
    } else {
      read();
      c.check(dir_.lines());
    }
    // A data file is only read: none is made where there was none.
    if (!c.file && !c.text) {
      EXPECT_FALSE(fs::exists(data));
    }
  }
};

// ---------------------------------------------------------------------------
// The grid file

const Lines kNoVersion = {"  sorry, no version number found in grid file", "  this probably means that you are trying to",
                          "  use an obsolete input format or that the grid", "  file does not exist"};
const Lines kOldVersion = {"  sorry, old format grid input files are", "  no longer supported.  Check that your",
                           "  data directory contains the current version"};
const Lines kIllegal = {"  illegal format in grid file "};

// The listing of grid_print.grid for the water molecule at ip(21) 2; at 4
// the shell lines follow each element's " nat,iatyp,ineed" line.
Lines print_listing(bool shells) {
  Lines v = {
      "  .grid file version number:          201",
      "  .grid file header line: ",
      listed("gridv0201 print", 60),
      "           1  ia     6-31g**         ",
      "           1  iatyp 6-31g                      1           0",
      "           2  ia     6-31g**         ",
      "           2  iatyp 6-31g                      1           0",
      "           3  ia     6-31g**         ",
      "           2  iatyp 6-31g                      1           0",
      "  IatmTyp",
      "  1  0  0  0  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0",
      "  LatmTyp",
      "  1  2  2",
      "  Number of grid            1",
      "           1  naka 6-31g                      0           0",
      "           1           5  ng,nhytmp(ng) ",
      "           8           2  nat,nrsec ",
      "           8           1  nat,iatyp,ineed",
  };
  if (shells) {
    v.push_back("  i,rtemp(i),ltemp(i)");
    v.push_back("           1  0.50000000000000000                1");
    v.push_back("           2   2.0000000000000000               -5");
  }
  v.push_back("           1           1  nat,nrsec ");
  v.push_back("           1           2  nat,iatyp,ineed");
  if (shells) {
    v.push_back("  i,rtemp(i),ltemp(i)");
    v.push_back("           1   1.2500000000000000               30");
  }
  v.push_back(" Iexist(ia),ia=1,natom     1");
  return v;
}

// The tables read from grid_v200.grid for the mixed molecule.
void check_v200(const Lines& out) {
  EXPECT_TRUE(out.empty()) << join(out);
  EXPECT_EQ(gridset.ngrid, 2);
  EXPECT_EQ(daftab.grdcopy(1), 21);
  for (int z = 0; z <= 103; ++z) EXPECT_EQ(daftab.grdelem(z, 1), z == 1 || z == 8 ? 1 : 0) << z;
  EXPECT_EQ(daftab.grdelem(5, 2), 3);
  EXPECT_EQ(gridset.gridclr(1), 0);
  EXPECT_EQ(gridset.gridclr(2), 0);
  for (int g = 3; g <= 10; ++g) EXPECT_EQ(gridset.gridclr(g), 9) << g;
  expect_nhygrd({5, 7});
  // The first group (two basis lines, one list): oxygen with the codes -5
  // and -20 stored as 35 and 50, hydrogen; the nitrogen block finds no atom.
  expect_section(1, 1, {0.5, 2.0, 1.25}, {1, 35, 30});
  expect_section(1, 2, {3.0}, {5});
  expect_section(2, 1, {0.25, 0.75}, {2, 50});
  expect_section(2, 2, {4.0}, {6});
  // Carbon 6-31g* takes the block and passes it to 6-31g**, not to 6-31+g*,
  // which the all+ group serves; that group's oxygen block serves no type.
  for (int t : {3, 4}) {
    expect_section(t, 1, {1.5, 2.5}, {3, 4});
    expect_section(t, 2, {5.0}, {7});
  }
  expect_section(5, 1, {6.5, 7.5}, {31, 10});
  expect_section(5, 2, {8.0}, {11});
  for (int t = 1; t <= 8; ++t)
    for (int g = 3; g <= 10; ++g) expect_no_section(t, g);
  for (int t = 6; t <= 8; ++t) expect_no_section(t, 1);
  EXPECT_EQ(kwopts.iopt(21), 0);
  expect_settings_kept();
}

void check_gap(const Lines& out, bool warned) {
  if (warned) {
    EXPECT_EQ(out, (Lines{"  warning: no grid available for atom:            2   grid:            3",
                          "  switch to all-analytic calculation"}));
  } else {
    EXPECT_TRUE(out.empty()) << join(out);
  }
  expect_nhygrd({1, 2, kNoGrid, 4});
  expect_section(1, 3, {1.0}, {1});
  expect_no_section(2, 3);
  expect_all_analytic(true);
}

std::vector<Case> grid_cases() {
  std::vector<Case> v;
  auto add = [&](Case c) { v.push_back(std::move(c)); };
  auto ip21 = [](int level) { return [level] { kwopts.ip(21) = level; }; };

  // Layout of version 200 and later.
  add({.name = "Version200", .file = "grid_v200.grid", .check = check_v200});
  add({.name = "Version201Prints",
       .file = "grid_print.grid",
       .mol = &kWater,
       .setup = ip21(2),
       .check = [](const Lines& out) { EXPECT_EQ(out, print_listing(false)); }});
  add({.name = "Version201PrintsShells",
       .file = "grid_print.grid",
       .mol = &kWater,
       .setup = ip21(4),
       .check = [](const Lines& out) { EXPECT_EQ(out, print_listing(true)); }});
  // The value of a grid's line as read, or replaced by the option.
  add({.name = "Iopt21Minus2ReadsZero",
       .file = "grid_v200.grid",
       .setup = [] { kwopts.iopt(21) = -2; },
       .check = [](const Lines&) {
         expect_nhygrd({0, 0});
         EXPECT_EQ(kwopts.iopt(21), -2);
       }});
  add({.name = "Iopt21Minus1ReadsMinus1",
       .file = "grid_v200.grid",
       .setup = [] { kwopts.iopt(21) = -1; },
       .check = [](const Lines&) {
         expect_nhygrd({-1, -1});
         EXPECT_EQ(kwopts.iopt(21), -1);
       }});
  // Two groups disagree on grid 2 for types of the molecule.
  add({.name = "NhytmpConflict",
       .file = "grid_nhytmp.grid",
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         EXPECT_EQ(kwopts.iopt(21), -1);
         expect_nhygrd({5, -1});
       }});
  add({.name = "NhytmpConflictPrints",
       .file = "grid_nhytmp.grid",
       .setup = ip21(2),
       .check = [](const Lines& out) {
         EXPECT_EQ(std::count(out.begin(), out.end(), "  setting iopt21=-1           2           7           9"), 1)
             << join(out);
       }});
  // A name beginning with "all" serves every type without a diffuse mark.
  add({.name = "AllPrefix",
       .file = "grid_all.grid",
       .mol = &kWater,
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         expect_section(1, 1, {2.0}, {4});
         expect_section(2, 1, {3.0}, {5});
         expect_settings_kept();
       }});
  // Forty names over two basis lines: the fortieth still matches.
  add({.name = "FortyNames",
       .file = "grid_names40.grid",
       .mol = &kWater,
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         expect_section(1, 1, {1.0}, {1});
         expect_section(2, 1, {1.0}, {1});
       }});
  // Grid 3 of 4 has no hydrogen block: one warning for the first such atom.
  add({.name = "MissingGrid",
       .file = "grid_gap.grid",
       .mol = &kWater,
       .check = [](const Lines& out) { check_gap(out, true); }});
  add({.name = "MissingGridNops1",
       .file = "grid_gap.grid",
       .mol = &kWater,
       .setup = [] { kw94.nops = 1; },
       .check = [](const Lines& out) { check_gap(out, false); }});
  // Hydrogens that take no grid points need no grid.
  add({.name = "MissingGridNotNeeded",
       .file = "grid_gap.grid",
       .mol = &kWater,
       .setup = [] { atomtab.iatgrd(2) = atomtab.iatgrd(3) = 0; },
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         expect_nhygrd({1, 2, 3, 4});
         expect_settings_kept();
       }});
  // An all-analytic job on input loses its grid choices, not its cutoffs.
  add({.name = "Nops1OnInput",
       .file = "grid_v200.grid",
       .setup = [] { kw94.nops = 1; },
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         expect_all_analytic(false);
       }});

  // Fatal ends.
  add({.name = "Empty", .file = "grid_empty.grid", .code = 1, .message = kNoVersion});
  add({.name = "NoTag", .file = "grid_no_tag.grid", .code = 1, .message = kNoVersion});
  add({.name = "OldVersion", .file = "grid_old_version.grid", .code = 1, .message = kOldVersion});
  add({.name = "BadVersion",
       .file = "grid_bad_version.grid",
       .code = 1,
       .message = {" Error reading from unit 10 in subr ingrid"}});
  add({.name = "NoCountLine", .file = "grid_no_count.grid", .code = 1, .message = kIllegal});
  add({.name = "NgridOver10", .file = "grid_ngrid_over.grid", .code = 1, .message = kIllegal});
  add({.name = "NgridNegative", .file = "grid_ngrid_negative.grid", .code = 1, .message = kIllegal});
  add({.name = "SectionBeyondNgrid", .file = "grid_beyond.grid", .code = 1, .message = kIllegal});
  add({.name = "ElementLineOneWord", .file = "grid_short_element.grid", .code = 1, .message = kIllegal});
  add({.name = "AtomicNumberZero", .file = "grid_z_zero.grid", .code = 1, .message = kIllegal});
  add({.name = "AtomicNumber104", .file = "grid_z_high.grid", .code = 1, .message = kIllegal});
  add({.name = "ElementBeforeGridLine", .file = "grid_no_section.grid", .code = 1, .message = kIllegal});
  add({.name = "NegativeShellCount", .file = "grid_nrsec_negative.grid", .code = 1, .message = kIllegal});
  add({.name = "FortyOneNames", .file = "grid_names41.grid", .mol = &kWater, .code = 1, .message = kIllegal});
  add({.name = "FortyOneWordLine", .file = "grid_line41.grid", .mol = &kWater, .code = 1, .message = kIllegal});
  add({.name = "TooManyShells",
       .file = "grid_npr.grid",
       .code = 1,
       .message = {"  error : No of radial shells is > than npr", "  npr:          200    used:          201"}});
  add({.name = "LradZero",
       .file = "grid_lrad_zero.grid",
       .code = 1,
       .message = {"  invalid value for lrad ", "  allowed range [-20:-1] and [1:30] ",
                   "  elem,shell,value            8           2           0"}});
  add({.name = "LradOutOfRange",
       .file = "grid_lrad_range.grid",
       .code = 1,
       .message = {"  invalid value for lrad ", "  allowed range [-20:-1] and [1:30] ",
                   "  elem,shell,value            8           3         -21"}});
  add({.name = "BadElementFlags",
       .file = "grid_bad_flags.grid",
       .code = 1,
       .message = {" Error reading from unit 10 in subr ingrid"}});
  add({.name = "EndInElementFlags",
       .file = "grid_eof_flags.grid",
       .code = 2,
       .message = {" I/O error on unit 10 (file fort.10): read: end of file"}});
  add({.name = "EndInRadialValues",
       .file = "grid_eof_values.grid",
       .code = 2,
       .message = {" I/O error on unit 10 (file fort.10): read: end of file"}});
  add({.name = "MissingFile",
       .code = 1,
       .message = {" Error opening file fort.10 in subr ingrid", " [ runtime error code     10 ]"}});
  return v;
}

class GridFile : public Reader {};

TEST_P(GridFile, Reads) { run("fort.10", [] { INGRID(); }); }

INSTANTIATE_TEST_SUITE_P(Cases, GridFile, ::testing::ValuesIn(grid_cases()), case_name);

// A second read starts again from the top of the file.
class GridAgain : public JobTest<> {};

TEST_F(GridAgain, RewindsAnOpenUnit) {
  dir_.use_units({kGrid});
  if (fio::is_open(kGrid)) fio::close(kGrid);
  reset_state();
  set_molecule(kMixed);
  fs::copy_file(fixture("grid_v200.grid"), dir_ / "fort.10");
  INGRID();
  reset_state();
  INGRID();
  check_v200(dir_.lines());
}

// The missing-grid switch leaves the job's settings as the missing-set
// switch of the dealiasing file (the shipped file, which has no sets) does.
class GridFallback : public JobTest<> {};

TEST_F(GridFallback, LeavesTheSettingsOfTheDealiasingFallback) {
  dir_.use_units({kGrid, punit::iodaf});
  for (int u : {kGrid, punit::iodaf})
    if (fio::is_open(u)) fio::close(u);
  struct Settings {
    int nops;
    std::vector<int> ggrid;
    std::vector<double> cut;
  };
  auto settings = [] {
    return Settings{kw94.nops, std::vector<int>(kw118.ggrid.begin(), kw118.ggrid.end()),
                    std::vector<double>(cuts.cut.begin(), cuts.cut.end())};
  };

  reset_state();
  set_molecule(kWater);
  for (int i = 1; i <= 3; ++i) atomtab.iatdaf(i) = 1;
  fs::copy_file(source_dir() / "data/default.daf", dir_ / "fort.9");
  READAF();
  const Settings daf = settings();

  reset_state();
  set_molecule(kWater);
  fs::copy_file(fixture("grid_gap.grid"), dir_ / "fort.10");
  INGRID();
  const Settings grid = settings();

  EXPECT_EQ(grid.nops, 1);
  EXPECT_EQ(grid.nops, daf.nops);
  EXPECT_EQ(grid.ggrid, daf.ggrid);
  EXPECT_EQ(grid.cut, daf.cut);
}

// ---------------------------------------------------------------------------
// The cutoff file

const Lines kCutError = {"  error reading cutoff file"};

// A file of the newer (232) or older (201) layout with n sets: set m has
// the keys m, 2m, 3m and replaces entry m by m + 0.5.
std::string cutoff_sets(bool newer, int n) {
  std::string s = newer ? "cutv0232\n" : "cutv0201\n";
  const int rows = newer ? 6 : 5, cols = newer ? 10 : 5;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) s += " 0";
    s += '\n';
  }
  for (int m = 1; m <= n; ++m) {
    s += ' ' + std::to_string(m) + ' ' + std::to_string(2 * m) + ' ' + std::to_string(3 * m) + " 1\n";
    s += ' ' + std::to_string(m) + ' ' + std::to_string(m) + ".5\n";
  }
  return s;
}

// Column m of cutvec: the cutoff vector with the given replacements.
void expect_column(int m, const std::vector<std::pair<int, double>>& changed) {
  for (int k = 1; k <= 100; ++k) {
    double want = 0.001 * k;
    for (const auto& [i, x] : changed)
      if (i == k) want = x;
    EXPECT_EQ(cutset.cutvec(k, m), want) << "entry " << k << " set " << m;
  }
}

void expect_keys(int m, int a, int b, int c) {
  EXPECT_EQ(cutset.cutkey(1, m), a) << m;
  EXPECT_EQ(cutset.cutkey(2, m), b) << m;
  EXPECT_EQ(cutset.cutkey(3, m), c) << m;
}

// Keys of sets 1 to 20 start cleared (all four entries), those of 21 to 50
// are left; from `first` on no set was read.
void expect_cleared_keys(int first) {
  for (int m = 1; m <= 50; ++m) {
    for (int k = m >= first ? 1 : 4; k <= 4; ++k) EXPECT_EQ(cutset.cutkey(k, m), m <= 20 ? 0 : 77) << k << "," << m;
  }
}

void check_v232(const Lines& out) {
  EXPECT_TRUE(out.empty()) << join(out);
  EXPECT_EQ(cutset.cutver, 232);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(cutset.cutlev(r, c), 10 * r + c) << r << "," << c;
  expect_keys(1, 1, 2, 3);
  expect_keys(2, 4, 5, 6);
  expect_keys(3, 7, 8, 9);
  expect_cleared_keys(4);
  // Set 1's pairs span two lines; set 2 has none.
  expect_column(1, {{5, 0.5}, {100, 1.0e-3}});
  expect_column(2, {});
  expect_column(3, {{1, -2.5}});
  for (int m = 4; m <= 50; ++m) expect_column(m, {});
}

void check_v201(const Lines& out, int version) {
  EXPECT_TRUE(out.empty()) << join(out);
  EXPECT_EQ(cutset.cutver, version);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 10; ++c)
      EXPECT_EQ(cutset.cutlev(r, c), r <= 5 && c <= 5 ? 5 * (r - 1) + c : 0) << r << "," << c;
  expect_keys(1, -1, -2, -3);
  expect_keys(2, 3, 2, 1);
  expect_cleared_keys(3);
  expect_column(1, {{50, 0.25}});
  expect_column(2, {{2, 8.0}});  // the later pair of one index wins
  for (int m = 3; m <= 50; ++m) expect_column(m, {});
}

void check_sets(const Lines& out, int n) {
  EXPECT_TRUE(out.empty()) << join(out);
  for (int m = 1; m <= n; ++m) {
    expect_keys(m, m, 2 * m, 3 * m);
    EXPECT_EQ(cutset.cutvec(m, m), m + 0.5) << m;
  }
  expect_cleared_keys(n + 1);
}

std::vector<Case> cutoff_cases() {
  std::vector<Case> v;
  auto add = [&](Case c) { v.push_back(std::move(c)); };

  add({.name = "Version232", .file = "cut_v232.cutoff", .check = check_v232});
  add({.name = "Version232Prints",
       .file = "cut_v232.cutoff",
       .setup = [] { kwopts.ip(22) = 2; },
       .check = [](const Lines& out) {
         EXPECT_EQ(out, (Lines{"  .cutoff file version number:         232", "  .cutoff file header line: ",
                               listed("cutv0232 three sets for the unit tests", 80)}));
       }});
  add({.name = "Version201",
       .file = "cut_v201.cutoff",
       .check = [](const Lines& out) { check_v201(out, 201); }});
  add({.name = "Version231",
       .file = "cut_v231.cutoff",
       .check = [](const Lines& out) { check_v201(out, 231); }});
  // The end of the file inside a set's pairs keeps the complete pairs.
  add({.name = "EndInPairs",
       .file = "cut_eof_pairs.cutoff",
       .check = [](const Lines& out) {
         EXPECT_TRUE(out.empty()) << join(out);
         expect_keys(1, 1, 1, 1);
         expect_column(1, {{5, 0.5}, {6, 0.75}});
       }});
  // The set limits: one set fewer than the loop runs.
  add({.name = "Sets49", .text = [] { return cutoff_sets(true, 49); }, .check = [](const Lines& out) {
         check_sets(out, 49);
       }});
  add({.name = "Sets50", .text = [] { return cutoff_sets(true, 50); }, .code = 1, .message = kCutError});
  add({.name = "Sets19Older", .text = [] { return cutoff_sets(false, 19); }, .check = [](const Lines& out) {
         check_sets(out, 19);
       }});
  add({.name = "Sets20Older", .text = [] { return cutoff_sets(false, 20); }, .code = 1, .message = kCutError});

  // Fatal ends.
  add({.name = "NoTag",
       .file = "cut_no_tag.cutoff",
       .code = 1,
       .message = {"  first line of cutoff file has illegal format:", listed("cutoff file 232", 80)}});
  add({.name = "Empty",
       .file = "cut_empty.cutoff",
       .code = 1,
       .message = {"  first line of cutoff file has illegal format:", listed("", 80)}});
  add({.name = "OldVersion",
       .file = "cut_old_version.cutoff",
       .code = 1,
       .message = {"  old format cutoff files no longer supported"}});
  add({.name = "ShortTable", .file = "cut_short_table.cutoff", .code = 1, .message = kCutError});
  add({.name = "ShortTableOlder", .file = "cut_short_table201.cutoff", .code = 1, .message = kCutError});
  add({.name = "IndexZero", .file = "cut_index_zero.cutoff", .code = 1, .message = kCutError});
  add({.name = "Index101", .file = "cut_index_high.cutoff", .code = 1, .message = kCutError});
  add({.name = "BadTable",
       .file = "cut_bad_table.cutoff",
       .code = 1,
       .message = {" Error reading from unit 13 in subr cutin232"}});
  add({.name = "BadKey",
       .file = "cut_bad_key.cutoff",
       .code = 1,
       .message = {" Error reading from unit 13 in subr cutin232"}});
  add({.name = "BadPair",
       .file = "cut_bad_pair.cutoff",
       .code = 1,
       .message = {" Error reading from unit 13 in subr cutin232"}});
  add({.name = "BadKeyOlder",
       .file = "cut_bad_key201.cutoff",
       .code = 2,
       .message = {" I/O error on unit 13 (file fort.13): read: data do not match the format"}});
  add({.name = "MissingFile",
       .code = 1,
       .message = {" Error opening file fort.13 in subr cutin", " [ runtime error code     10 ]"}});
  return v;
}

class CutoffFile : public Reader {};

TEST_P(CutoffFile, Reads) { run("fort.13", [] { CUTIN(); }); }

INSTANTIATE_TEST_SUITE_P(Cases, CutoffFile, ::testing::ValuesIn(cutoff_cases()), case_name);

// ---------------------------------------------------------------------------
// vyr with the shipped data files, and with a data file that is absent

class DataFileJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(bin_dir() / "vyr")) GTEST_SKIP() << "no vyr in " << bin_dir();
    fs::create_directories(job_);
    fs::copy_file(source_dir() / "examples/water/water.in", job_ / "water.in");
  }
  // The example water job as examples/run.sh runs it in folder job, with
  // more assignments after the data files (a later one wins).
  int run_vyr(const fs::path& job, const std::string& extra = "") {
    const fs::path data = source_dir() / "data";
    const std::string cmd = "cd '" + job.string() + "' && env -u FORT50 -u FORT81 -u FORT82 FORT12=water.in " +
                            vyr_data_files() + " FORT23='" + (data / "default.mass").string() + "' " + extra + " '" +
                            (bin_dir() / "vyr").string() + "' '*PATH*water' >console 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  JobDir dir_{punit::iosave};
  const fs::path job_ = dir_ / "job";
};

TEST_F(DataFileJob, ShippedFilesAreRead) {
  ASSERT_EQ(run_vyr(job_), 0) << read_file(job_ / "console") << read_file(job_ / "out");
  const std::string out = read_file(job_ / "out");
  EXPECT_EQ(out.find("no grid available"), std::string::npos) << out;

  for (auto& v : gridset.nhygrd) v = 77;
  gridset.ngrid = -5;
  cutset.cutver = -1;
  for (auto& v : cutset.cutvec) v = -1.0;
  restore_state(job_ / "fort.50");
  EXPECT_EQ(gridset.ngrid, 0);
  for (int g = 1; g <= 10; ++g) EXPECT_EQ(gridset.nhygrd(g), kNoGrid) << g;
  EXPECT_EQ(daftab.grdcopy(1), 0);
  EXPECT_EQ(cutset.cutver, 232);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(cutset.cutlev(r, c), 0);
  // No sets: every column is the job's cutoff vector as CUTIN found it.
  for (int m = 1; m <= 50; ++m)
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(cutset.cutvec(k, m), cuts.cut(k)) << k << "," << m;
}

TEST_F(DataFileJob, AbsentFilesEndTheRun) {
  struct Absent {
    const char* var;
    const char* routine;
  };
  for (const Absent a : {Absent{"FORT10", "ingrid"}, Absent{"FORT13", "cutin"}}) {
    const fs::path job = dir_ / a.routine;
    fs::create_directories(job);
    fs::copy_file(job_ / "water.in", job / "water.in");
    const fs::path absent = job / "absent.data";
    EXPECT_EQ(run_vyr(job, std::string(a.var) + "='" + absent.string() + "'"), 1) << read_file(job / "console");
    const std::string want = " Error opening file " + absent.string() + " in subr " + a.routine + "\n";
    EXPECT_NE(read_file(job / "out").find(want), std::string::npos) << read_file(job / "out");
    EXPECT_FALSE(fs::exists(absent));
  }
}

}  // namespace
