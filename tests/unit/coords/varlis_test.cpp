// The coordinate table with its status column and the constraint values in
// the display units, the path-search table, the coordinate labels and the
// wrapped differences of two value vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"

namespace {

using Lines = std::vector<std::string>;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// One row for set_list. Kinds 1 to 4 are stretch, bend, torsion and wag, 5 and 6 the two halves of
// a linear bend, 7 to 9 the x, y and z of an atom; atom slots a kind does not use are 0. f goes to
// izf (frozen) and v to izv (dependent), so a row that leaves both out is a free coordinate.
struct C {
  int kind, a1, a2, a3, a4;
  int f = 0, v = 0;
};

// Replaces the count and the first entries of the global list; the vector counts from 0, the block
// from 1. The order arrays iord and iordx are left alone, so tests that work by optimizer position
// must fill them. Constraints are not set here either: the tables take them from lagrtab.
void set_list(const std::vector<C>& cs) {
  optcnt.nopt = int(cs.size());
  for (std::size_t k = 0; k < cs.size(); ++k) {
    const int i = int(k) + 1;
    optcoord.izty(i) = cs[k].kind;
    optcoord.iz(i, 1) = cs[k].a1;
    optcoord.iz(i, 2) = cs[k].a2;
    optcoord.iz(i, 3) = cs[k].a3;
    optcoord.iz(i, 4) = cs[k].a4;
    optcoord.izf(i) = cs[k].f;
    optcoord.izv(i) = cs[k].v;
  }
}

// The first name belongs to atom 1, matching the atom numbers in the list rows.
void labels(const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < names.size(); ++k) atlabel.atlab(int(k) + 1) = names[k];
}

// Shared start for these tests. The blocks are globals that outlive a test, so each is reset here
// before a test fills in what it needs.
class Varlis : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    set_up_constants();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    lagrtab = lagrtab_blk{};
    kwopts = kwopts_blk{};
    atlabel = atlabel_blk{};
    optset.intopt = 1;
    // With 1 the constraint values come out in angstroms and degrees; ConstraintValuesByIunit goes
    // through the other settings.
    kw64.iunit = 1;
  }
};

// Free, frozen, dependent and constrained coordinates, a wag (a variable
// that is not listed), a Cartesian, and three constraints with a coordinate
// and one without.
class VarlisTable : public Varlis {
 protected:
  void SetUp() override {
    // Must come first: it clears the blocks that the lines below fill.
    Varlis::SetUp();
    labels({"C1", "H2", "O3", "H4"});
    set_list({
        {1, 1, 2, 0, 0},           // 1 free
        {1, 1, 3, 0, 0, 1},        // 2 frozen
        {2, 2, 1, 3, 0, 0, 1},     // 3 dependent
        {3, 2, 1, 3, 4},           // 4 constrained
        {4, 1, 2, 3, 4},           // 5 wag
        {1, 3, 4, 0, 0, 1, 2},     // 6 frozen and dependent
        {2, 1, 3, 4, 0, 1},        // 7 frozen and constrained
        {7, 4, 0, 0, 0},           // 8 x of atom 4
        {1, 1, 4, 0, 0},           // 9 constrained
    });
    // The free variables are coordinates 1, 4, 5, 8 and 9. The wag is variable 3 although it gets
    // no row, which is why the printed numbers jump from 2 to 4.
    optcnt.nindy = 5;
    lagrtab.nlagr = 4;
    // Coordinate held by each constraint; 0 means none. Constraint 3 gets no row but keeps its
    // number: constraint l is printed as variable nindy + l and coordinate nopt + l, so the rows
    // read 6 and 10, 7 and 11, then 9 and 13.
    const int izcl[4] = {4, 7, 0, 9};
    // Radians for the torsion and the bend, bohr for the stretch: 1.0 prints as 57.295780 degrees
    // in the first row and as 0.529177 angstrom in the last. The 9.9 belongs to the constraint
    // without a coordinate and must not show up.
    const double val[4] = {1.0, kPi / 2, 9.9, 1.0};
    for (int l = 1; l <= 4; ++l) {
      lagrtab.izcl(l) = izcl[l - 1];
      lagrtab.lagval(l) = val[l - 1];
    }
  }
  static const std::string& dashes() {
    static const std::string d = " ---  --- ------- ----- ----- ----- ----- -------------";
    return d;
  }
};

TEST_F(VarlisTable, StatusColumnAndConstraintsInAngstromsAndDegrees) {
  // Frozen takes precedence in the status column: coordinate 6 is also dependent and coordinate 7
  // also constrained, yet both read frozen. Frozen and dependent rows have no variable number,
  // while constrained ones keep theirs.
  VARLIS();
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              " geometric coordinates and optimization variables:",
                              " var coord type   atom1 atom2 atom3 atom4    status",
                              dashes(),
                              "   1    1 stretch  C1    H2                                    ",
                              "        2 stretch  C1    O3                frozen              ",
                              "        3  bend    H2    C1    O3          dependent           ",
                              "   2    4 torsion  H2    C1    O3    H4    constrained         ",
                              "        6 stretch  O3    H4                frozen              ",
                              "        7  bend    C1    O3    H4          frozen              ",
                              "   4    8 x coord  H4                                          ",
                              "   5    9 stretch  C1    H4                constrained         ",
                              "",
                              "special geometric constraints",
                              " var coord type   atom1 atom2 atom3 atom4    value",
                              dashes(),
                              "   6   10 torsion  H2    C1    O3    H4    57.295780",
                              "   7   11  bend    C1    O3    H4          90.000000",
                              "   9   13 stretch  C1    H4                 0.529177",
                              "",
                          }));
}

TEST_F(VarlisTable, ConstraintValuesByIunit) {
  struct Case {
    int iunit;
    const char *torsion, *bend, *stretch;
  };
  // Lengths are in angstroms for 1 and 3, angles in degrees for 1 and 2; 0 leaves both in bohr and
  // radians.
  const Case cases[] = {
      {1, "  57.295780", "  90.000000", "   0.529177"},
      {2, "  57.295780", "  90.000000", "   1.000000"},
      {3, "   1.000000", "   1.570796", "   0.529177"},
      {0, "   1.000000", "   1.570796", "   1.000000"},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.iunit);
    // Starts the output afresh for each case; otherwise the line count and the fixed indices below
    // would fail from the second case on.
    dir_.connect_output();
    kw64.iunit = cs.iunit;
    VARLIS();
    const Lines out = dir_.lines();
    // Four heading lines, eight coordinates, a blank, three more heading lines, three constraints
    // and a closing blank. The assertion also guards the indexing below, where column 41 starts
    // the 11-character value field.
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[16].substr(41), cs.torsion);
    EXPECT_EQ(out[17].substr(41), cs.bend);
    EXPECT_EQ(out[18].substr(41), cs.stretch);
  }
}

TEST_F(VarlisTable, NoConstraintTableWithoutConstraints) {
  // izcl still names coordinate 9, but with a count of zero it is not consulted, so that row loses
  // its constrained status as well.
  lagrtab.nlagr = 0;
  VARLIS();
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out.back(), "");
  EXPECT_EQ(out[11], "   5    9 stretch  C1    H4                                    ");
}

TEST_F(VarlisTable, CartesianOptimizationWithIopt89PrintsNothing) {
  optset.intopt = 0;
  kwopts.iopt(89) = 1;
  VARLIS();
  EXPECT_TRUE(dir_.lines().empty());
  // Either condition alone still prints.
  optset.intopt = 1;
  VARLIS();
  EXPECT_FALSE(dir_.lines().empty());
  // Without fresh output the lines of the previous call would satisfy the next check.
  dir_.connect_output();
  optset.intopt = 0;
  kwopts.iopt(89) = 0;
  VARLIS();
  EXPECT_FALSE(dir_.lines().empty());
}

// --------------------------------------------------------------- TANGLIS

TEST_F(Varlis, PathTableInListOrderWithPositions) {
  labels({"C1", "H2", "O3", "H4"});
  // Coordinate 2 is frozen and 4 depends on 1 (its entry holds the
  // difference); the optimizer's order puts 3 before 2.
  set_list({{1, 1, 2, 0, 0}, {2, 2, 1, 3, 0, 1}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0, 0, 1}});
  const int iord[4] = {1, 3, 2, 4};
  for (int p = 1; p <= 4; ++p) {
    optcoord.iord(p) = iord[p - 1];
    // iordx is the inverse of iord: coordinate 2 sits at position 3, coordinate 3 at position 2.
    // The two must agree.
    optcoord.iordx(iord[p - 1]) = p;
  }
  // Indexed by optimizer position, not by list order: coordinate 2 shows 1.5, the third element of
  // xr. Coordinate 4 shows its entry plus that of variable 1, so 1.0 + 0.25 = 1.25 for the
  // reactant and -0.1 + 0.05 = -0.05 for the path.
  const double xr[4] = {1.0, 2.0, 1.5, 0.25}, xt[4] = {1.1, 2.1, 1.6, 0.35}, xp[4] = {1.2, 2.2, 1.7, 0.45},
               tang[4] = {-0.1, 0.0, 0.3, 0.05};
  TANGLIS(xr, xt, xp, tang);
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              " Product/reactant geometries - units are hartrees, bohr, and radians:",
                              "  var          coord        reac geom   ts geom   prod geom   qst path",
                              " ----  ------------------   ---------  ---------  ---------  ---------",
                              "   1    1               C1-H2    1.000000   1.100000   1.200000  -0.100000",
                              "   2                 H2-C1-O3    1.500000   1.600000   1.700000   0.300000",
                              "   3    2               C1-O3    2.000000   2.100000   2.200000   0.000000",
                              "   4                    C1-H4    1.250000   1.450000   1.650000  -0.050000",
                              "",
                          }));
  // The caller's vectors are not changed.
  EXPECT_EQ(xr[1], 2.0);
  // Adding variable 1 in place would have left -0.05 here.
  EXPECT_EQ(tang[3], 0.05);
}

TEST_F(Varlis, PathTableOfCartesianVariables) {
  labels({"C1", "H2"});
  optset.intopt = 0;
  set_list({{7, 1, 0, 0, 0}, {8, 1, 0, 0, 0}, {9, 1, 0, 0, 0}, {7, 2, 0, 0, 0}});
  for (int p = 1; p <= 4; ++p) optcoord.iord(p) = optcoord.iordx(p) = p;
  const double x[4] = {0.5, -0.5, 1.0, 2.0};
  TANGLIS(x, x, x, x);
  const Lines out = dir_.lines();
  // Four heading lines, one row per component and a closing blank, so row n is at index n + 3.
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[5], "C1  Y   2  -0.500000  -0.500000  -0.500000  -0.500000");
  EXPECT_EQ(out[7], "H2  X   4   2.000000   2.000000   2.000000   2.000000");
}

// ------------------------------------------------------ ICSTRING, ICLABEL

TEST_F(Varlis, LabelsOfEveryKind) {
  labels({"C1", "H12", "O3", "N4", "H123"});
  struct Case {
    int kind, i1, i2, i3, i4;
    const char* text;
    const char* word;
  };
  const Case cases[] = {
      {1, 1, 2, 0, 0, "C1-H12", "stretch"},
      {2, 2, 1, 3, 0, "H12-C1-O3", "bend"},
      {3, 1, 2, 3, 4, "C1-H12-O3-N4", "torsion"},
      {4, 1, 2, 3, 4, "C1-H12-O3-N4", "wag"},
      {5, 2, 1, 3, 0, "H12-C1-O3", "l bend1"},
      {6, 2, 1, 3, 0, "H12-C1-O3", "l bend2"},
      {7, 1, 0, 0, 0, "C1_X", "coord"},
      {8, 2, 0, 0, 0, "H12_Y", "coord"},
      {9, 4, 0, 0, 0, "N4_Z", "coord"},
      {3, 5, 5, 5, 5, "H123-H123-H123-H123", "torsion"},  // the longest text, 19
      {0, 1, 2, 0, 0, "", ""},
      {10, 1, 2, 0, 0, "", ""},
      {-1, 1, 2, 0, 0, "", ""},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.kind);
    // Stale contents and negative lengths show that every output is overwritten, even for the
    // unknown kinds 0, 10 and -1, which give empty strings of length 0.
    FixedStr<80> text = "garbage";
    FixedStr<7> kword = "garbage";
    int ntext = -1, nkword = -1;
    ICSTRING(cs.kind, cs.i1, cs.i2, cs.i3, cs.i4, text, ntext, kword, nkword);
    EXPECT_EQ(text.trimmed(), cs.text);
    EXPECT_EQ(ntext, int(std::string(cs.text).size()));
    EXPECT_EQ(kword.trimmed(), cs.word);
    EXPECT_EQ(nkword, int(std::string(cs.word).size()));
  }
}

TEST_F(Varlis, LabelByOptimizerPosition) {
  labels({"C1", "H12", "O3"});
  set_list({{1, 1, 2, 0, 0}, {2, 2, 1, 3, 0}});
  // Swapped on purpose: position 1 must give the bend, which is second in the list.
  optcoord.iord(1) = 2;
  optcoord.iord(2) = 1;
  FixedStr<80> text;
  FixedStr<7> kword;
  int ntext = 0, nkword = 0;
  ICLABEL(1, text, ntext, kword, nkword);
  EXPECT_EQ(text.trimmed(), "H12-C1-O3");
  EXPECT_EQ(ntext, 9);
  EXPECT_EQ(kword.trimmed(), "bend");
  EXPECT_EQ(nkword, 4);
  // Cartesian variables: position 5 is y of atom 2.
  optset.intopt = 0;
  ICLABEL(5, text, ntext, kword, nkword);
  EXPECT_EQ(text.trimmed(), "H12_Y");
  EXPECT_EQ(ntext, 5);
  EXPECT_EQ(kword.trimmed(), "motion");
  EXPECT_EQ(nkword, 6);
  // Worked out from the position alone, as the list has just two entries: (7 - 1) / 3 = 2
  // remainder 0, hence the x of atom 3.
  ICLABEL(7, text, ntext, kword, nkword);
  EXPECT_EQ(text.trimmed(), "O3_X");
}

// ---------------------------------------------------------------- GETDISP

TEST_F(Varlis, DifferencesWrapForTorsionsAndLinearBends) {
  // Coordinates: bend, torsion, two linear-bend halves, stretch; position 1
  // holds the torsion, position 2 the bend; position 6 is a constraint.
  set_list({{2, 1, 2, 3, 0}, {3, 1, 2, 3, 4}, {5, 1, 2, 3, 0}, {6, 1, 2, 3, 0}, {1, 1, 2, 0, 0}});
  const int iord[5] = {2, 1, 3, 4, 5};
  for (int p = 1; p <= 5; ++p) optcoord.iord(p) = iord[p - 1];
  // Five coordinates and one constraint; this is the length of the vectors, and position 6 has no
  // list entry.
  optcnt.nhess = 6;
  const double a[6] = {179 * kDeg, 3.0, -179 * kDeg, 0.5, 4.0, 3.5};
  const double b[6] = {-179 * kDeg, -3.0, 179 * kDeg, -0.4, -3.0, -3.5};
  // The torsion's 358 degrees wraps to -2 and the first linear bend's -358 to 2. The bend's 6.0,
  // the stretch's 7.0 and the constraint's 7.0 stay as they are, though each exceeds pi.
  const double want[6] = {-2 * kDeg, 6.0, 2 * kDeg, 0.9, 7.0, 7.0};
  double d[6] = {};
  GETDISP(a, b, d);
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(d[p], want[p], 1e-12) << "position " << p + 1;
}

}  // namespace
