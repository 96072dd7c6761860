// The writer of symtry.lis on library states filled by hand: the exact text
// of every section (the expected lines are worked out from the layout of
// each section, field by field), the class-by-class order of the operations
// and of the character columns, the flags of a complex pair and the line
// breaks of the dimension and character lists.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using pg::cplx;
using namespace pg_testing;

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kH = 0.8660254037844386;  // sin 60 degrees

// The result file as the wrsymlis entry collects it in memory, the number
// of pieces written and of openings.
std::string& g_lis = mem_files.lis;
int& g_pieces = mem_files.lis_pieces;
int& g_opened = mem_files.lis_opened;

struct OpSpec {
  char kind;
  int order, power;
  double theta, phi;
  pg::Mat3 mat;
};

struct Centre {
  int number;
  double x, y, z;
};

constexpr pg::Mat3 kUnit{1, 0, 0, 0, 1, 0, 0, 0, 1};

class SymlisTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    saved_ = use_mem_files();
  }
  void TearDown() override {
    pg::release_all();
    pg::set_centres(0, nullptr, nullptr, nullptr);
    salc_set_entries(saved_);
  }

  static void centres(const std::vector<Centre>& list) {
    std::vector<CentreSpec> specs;
    for (const Centre& c : list) specs.push_back({c.number == 0 ? -1 : 1, c.number, c.x, c.y, c.z});
    ASSERT_EQ(load_centres(specs), 1);
  }

  static void operations(const std::vector<OpSpec>& list) {
    pg::oplist.clear();
    for (const OpSpec& s : list) pg::oplist.push_back(symop_of(s.kind, s.order, s.power, s.theta, s.phi, s.mat));
    pg::nops = int(list.size());
  }

  // Classes by their members (each list ascending), names as given.
  static void classes(const std::vector<std::vector<int>>& members, const std::vector<std::string>& names) {
    pg::nclass = int(members.size());
    std::size_t largest = 0;
    for (const auto& m : members) largest = std::max(largest, m.size());
    ASSERT_EQ(pg::newvector(pg::classof, std::size_t(pg::nops)), 1);
    ASSERT_EQ(pg::newvector(pg::classsize, members.size()), 1);
    ASSERT_EQ(pg::newtable(pg::classmember, std::size_t(pg::nops), largest), 1);
    ASSERT_EQ(pg::newvector(pg::classname, members.size()), 1);
    for (std::size_t c = 0; c < members.size(); ++c) {
      pg::classsize[c] = std::uint8_t(members[c].size());
      pg::set_name(pg::classname[c], names[c]);
      for (std::size_t m = 0; m < members[c].size(); ++m) {
        pg::classmember[c][m] = std::uint8_t(members[c][m]);
        pg::classof[std::size_t(members[c][m])] = std::uint8_t(c);
      }
    }
  }

  // A character table whose identity column holds the dimensions.
  static void dimensions(const std::vector<double>& dims) {
    pg::nirrep = int(dims.size());
    ASSERT_EQ(pg::newtable(pg::chartab, dims.size(), dims.size()), 1);
    for (std::size_t r = 0; r < dims.size(); ++r) pg::chartab[r][0] = dims[r];
  }

  // Component rows, one value per operation index.
  static void components(const std::vector<std::string>& names, const std::vector<std::vector<cplx>>& rows) {
    pg::ncomp = int(rows.size());
    ASSERT_EQ(pg::newvector(pg::ndctname, rows.size()), 1);
    ASSERT_EQ(pg::newtable(pg::ndct, rows.size(), std::size_t(pg::nops)), 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      pg::set_name(pg::ndctname[r], names[r]);
      for (std::size_t g = 0; g < rows[r].size(); ++g) pg::ndct[r][g] = rows[r][g];
    }
  }

  static pg::Name16 group(const char* text) {
    pg::Name16 n{};
    pg::set_name(n, text);
    return n;
  }

  salc_entries saved_;
};

// C2v with the mirrors' classes in the opposite order of their indices: the
// operations and the character columns follow the classes (0, 1, 3, 2).
// A dummy (number -4) is written with its absolute number, the marker
// (number 0) not at all.
TEST_F(SymlisTest, WritesEverySectionOfAnAbelianGroupInClassOrder) {
  centres({{1, 0.0, 0.0, -0.125}, {2, 0.0, 1.5, 1.0}, {3, 0.0, -1.5, 1.0}, {-4, 0.25, 0.0, 0.0},
           {0, 120.0, 0.0, 0.0}});
  operations({{'C', 1, 1, 0, 0, kUnit},
              {'C', 2, 1, 0, 0, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
              {'S', 1, 1, kHalfPi, 0, {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
              {'S', 1, 1, kHalfPi, kHalfPi, {1, 0, 0, 0, -1, 0, 0, 0, 1}}});
  classes({{0}, {1}, {3}, {2}}, {"E", "C2", "sigma", "sigma"});
  dimensions({1, 1, 1, 1});
  components({"A1", "A2", "B1", "B2"},
             {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}});

  EXPECT_EQ(pg::writesymlis(group("C2v"), 1), 1);
  const std::string expected =
      "Symmetrized geometry(AU) with C2v symmetry\n"
      "    4 \n"
      "    1       0.0000000000000000       0.0000000000000000      -0.1250000000000000\n"
      "    2       0.0000000000000000       1.5000000000000000       1.0000000000000000\n"
      "    3       0.0000000000000000      -1.5000000000000000       1.0000000000000000\n"
      "    4       0.2500000000000000       0.0000000000000000       0.0000000000000000\n"
      "Symmetry Information for Point Group C2v\n"
      "No of Symmetry Operations      4\n"
      "    1    1    1  0.0000000000000000  0.0000000000000000  E\n"
      "    1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    2    1    1  0.0000000000000000  0.0000000000000000  C2\n"
      "   -1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000 -1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    1    1   -1  1.5707963267948966  1.5707963267948966  sigma\n"
      "    1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000 -1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    1    1   -1  1.5707963267948966  0.0000000000000000  sigma\n"
      "   -1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "No of Irreducible Representations      4\n"
      "    1    1    1    1\n"
      "Character Table \n"
      "A1                       1 \n"
      "  1.0000000000000000  1.0000000000000000  1.0000000000000000  1.0000000000000000\n"
      "A2                       1 \n"
      "  1.0000000000000000  1.0000000000000000 -1.0000000000000000 -1.0000000000000000\n"
      "B1                       1 \n"
      "  1.0000000000000000 -1.0000000000000000 -1.0000000000000000  1.0000000000000000\n"
      "B2                       1 \n"
      "  1.0000000000000000 -1.0000000000000000  1.0000000000000000 -1.0000000000000000\n";
  EXPECT_EQ(g_lis, expected);
  // The library opens the file before it calls the writer; the writer never does.
  EXPECT_EQ(g_opened, 0);
  EXPECT_GT(g_pieces, 1);
}

// C3v with the classes E, 2C3 (operations 2, 3) and 3sigma (1, 4, 5): six
// characters per row, four to a line; the degenerate representation has
// dimension 2 and two component rows.
TEST_F(SymlisTest, WritesADegenerateGroupUnsymmetrized) {
  centres({{1, 0.0, 0.0, 0.25}, {2, 1.75, 0.0, -0.5}});
  operations({{'C', 1, 1, 0, 0, kUnit},
              {'S', 1, 1, kHalfPi, 0, {1, 0, 0, 0, -1, 0, 0, 0, 1}},
              {'C', 3, 1, 0, 0, {-0.5, -kH, 0, kH, -0.5, 0, 0, 0, 1}},
              {'C', 3, 2, 0, 0, {-0.5, kH, 0, -kH, -0.5, 0, 0, 0, 1}},
              {'S', 1, 1, kHalfPi, 2.0, {-0.5, kH, 0, kH, 0.5, 0, 0, 0, 1}},
              {'S', 1, 1, kHalfPi, 4.0, {-0.5, -kH, 0, -kH, 0.5, 0, 0, 0, 1}}});
  classes({{0}, {2, 3}, {1, 4, 5}}, {"E", "2C3", "3sigma"});
  dimensions({1, 1, 2});
  components({"A1", "A2", "E/Ap", "E/App"}, {{1, 1, 1, 1, 1, 1},
                                             {1, -1, 1, 1, -1, -1},
                                             {0, 0.125, 0.25, 0.375, 0.5, 0.625},
                                             {0.75, -0.25, -0.5, -0.75, -1.0, -1.25}});

  EXPECT_EQ(pg::writesymlis(group("C3v"), 0), 1);
  const std::string expected =
      "Unsymmetrized geometry(AU)\n"
      "    2 \n"
      "    1       0.0000000000000000       0.0000000000000000       0.2500000000000000\n"
      "    2       1.7500000000000000       0.0000000000000000      -0.5000000000000000\n"
      "Symmetry Information for Point Group C3v\n"
      "No of Symmetry Operations      6\n"
      "    1    1    1  0.0000000000000000  0.0000000000000000  E\n"
      "    1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    3    1    1  0.0000000000000000  0.0000000000000000  C3\n"
      "   -0.5000000000000000 -0.8660254037844386  0.0000000000000000\n"
      "    0.8660254037844386 -0.5000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    3    2    1  0.0000000000000000  0.0000000000000000  C3^2\n"
      "   -0.5000000000000000  0.8660254037844386  0.0000000000000000\n"
      "   -0.8660254037844386 -0.5000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    1    1   -1  1.5707963267948966  0.0000000000000000  sigma\n"
      "    1.0000000000000000  0.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000 -1.0000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    1    1   -1  1.5707963267948966  2.0000000000000000  sigma\n"
      "   -0.5000000000000000  0.8660254037844386  0.0000000000000000\n"
      "    0.8660254037844386  0.5000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "    1    1   -1  1.5707963267948966  4.0000000000000000  sigma\n"
      "   -0.5000000000000000 -0.8660254037844386  0.0000000000000000\n"
      "   -0.8660254037844386  0.5000000000000000  0.0000000000000000\n"
      "    0.0000000000000000  0.0000000000000000  1.0000000000000000\n"
      "No of Irreducible Representations      3\n"
      "    1    1    2\n"
      "Character Table \n"
      "A1                       1 \n"
      "  1.0000000000000000  1.0000000000000000  1.0000000000000000  1.0000000000000000\n"
      "  1.0000000000000000  1.0000000000000000\n"
      "A2                       1 \n"
      "  1.0000000000000000  1.0000000000000000  1.0000000000000000 -1.0000000000000000\n"
      " -1.0000000000000000 -1.0000000000000000\n"
      "E/Ap                     1 \n"
      "  0.0000000000000000  0.2500000000000000  0.3750000000000000  0.1250000000000000\n"
      "  0.5000000000000000  0.6250000000000000\n"
      "E/App                    1 \n"
      "  0.7500000000000000 -0.5000000000000000 -0.7500000000000000 -0.2500000000000000\n"
      " -1.0000000000000000 -1.2500000000000000\n";
  EXPECT_EQ(g_lis, expected);
}

// C3: the first member of the complex pair is written with the flag 2 and
// its real parts, the second under its own name with the flag 0 and the
// first member's imaginary parts.
TEST_F(SymlisTest, WritesAComplexPairAsRealAndImaginaryParts) {
  operations({{'C', 1, 1, 0, 0, kUnit}, {'C', 3, 1, 0, 0, kUnit}, {'C', 3, 2, 0, 0, kUnit}});
  classes({{0}, {1}, {2}}, {"E", "C3", "C3^2"});
  const cplx w(-0.5, kH), w2(-0.5, -kH);
  components({"A", "Ea", "Eb"}, {{1, 1, 1}, {1, w, w2}, {1, w2, w}});

  pg::write_chartable();
  EXPECT_EQ(g_lis,
            "Character Table \n"
            "A                        1 \n"
            "  1.0000000000000000  1.0000000000000000  1.0000000000000000\n"
            "Ea                       2 \n"
            "  1.0000000000000000 -0.5000000000000000 -0.5000000000000000\n"
            "Eb                       0 \n"
            "  0.0000000000000000  0.8660254037844386 -0.8660254037844386\n");
}

// After a row flagged 0 the next row is taken normally again, complex or
// not; a row after a complex one is flagged 0 whatever it holds itself.
TEST_F(SymlisTest, TakesTheRowAfterAnImaginaryRowNormally) {
  operations({{'C', 1, 1, 0, 0, kUnit}, {'C', 2, 1, 0, 0, kUnit}});
  classes({{0}, {1}}, {"E", "C2"});
  components({"Aa", "Ab", "Ba", "Bb", "C"},
             {{cplx(1, 0.25), cplx(2, 0.5)},
              {cplx(7, 7), cplx(7, 7)},
              {cplx(3, 0), cplx(4, -0.75)},
              {cplx(8, 0), cplx(8, 0)},
              {cplx(5, 0), cplx(6, 0)}});

  pg::write_chartable();
  EXPECT_EQ(g_lis,
            "Character Table \n"
            "Aa                       2 \n"
            "  1.0000000000000000  2.0000000000000000\n"
            "Ab                       0 \n"
            "  0.2500000000000000  0.5000000000000000\n"
            "Ba                       2 \n"
            "  3.0000000000000000  4.0000000000000000\n"
            "Bb                       0 \n"
            "  0.0000000000000000 -0.7500000000000000\n"
            "C                        1 \n"
            "  5.0000000000000000  6.0000000000000000\n");
}

// Dimensions, sixteen to a line; a full last line gets no empty line after
// it; a dimension is the rounded real part of the identity character.
TEST_F(SymlisTest, BreaksTheDimensionsAfterSixteen) {
  struct Case {
    std::vector<double> dims;
    const char* expected;
  };
  std::vector<double> twenty(20, 1.0);
  twenty[3] = 2.0;
  twenty[17] = 3.0;
  const std::vector<Case> cases = {
      {twenty,
       "No of Irreducible Representations     20\n"
       "    1    1    1    2    1    1    1    1    1    1    1    1    1    1    1    1\n"
       "    1    3    1    1\n"},
      {std::vector<double>(16, 1.0),
       "No of Irreducible Representations     16\n"
       "    1    1    1    1    1    1    1    1    1    1    1    1    1    1    1    1\n"},
      {{1.0, 1.9999999999, 3.0000000001},
       "No of Irreducible Representations      3\n"
       "    1    2    3\n"},
  };
  for (const Case& c : cases) {
    g_lis.clear();
    pg::chartab.release();
    dimensions(c.dims);
    pg::nclass = pg::nirrep;
    pg::write_irreps();
    EXPECT_EQ(g_lis, c.expected) << c.dims.size() << " dimensions";
  }
}

// Eight characters make two full lines and nothing more.
TEST_F(SymlisTest, EndsAFullLineOfCharactersOnce) {
  std::vector<OpSpec> ops(8, OpSpec{'C', 1, 1, 0, 0, kUnit});
  operations(ops);
  classes({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}, {"E", "a", "b", "c", "d", "e", "f", "g"});
  components({"A"}, {{1, 2, 3, 4, 5, 6, 7, 8}});
  pg::write_chartable();
  EXPECT_EQ(g_lis,
            "Character Table \n"
            "A                        1 \n"
            "  1.0000000000000000  2.0000000000000000  3.0000000000000000  4.0000000000000000\n"
            "  5.0000000000000000  6.0000000000000000  7.0000000000000000  8.0000000000000000\n");
}

// The integer triple: order, power (1 for E, a mirror and the inversion) and
// +1 proper, -1 improper; lower-case kinds are the same operations.
TEST_F(SymlisTest, WritesTheOperationTriple) {
  struct Case {
    char kind;
    int order, power;
    const char* expected;
  };
  const Case cases[] = {
      {'C', 1, 1, "    1    1    1"},  {'C', 2, 1, "    2    1    1"},  {'C', 5, 2, "    5    2    1"},
      {'S', 1, 1, "    1    1   -1"},  {'S', 2, 1, "    2    1   -1"},  {'S', 6, 5, "    6    5   -1"},
      {'S', 3, 5, "    3    5   -1"},  {'c', 3, 2, "    3    2    1"},  {'s', 4, 3, "    4    3   -1"},
      {'C', 24, 23, "   24   23    1"},
  };
  for (const Case& c : cases) {
    g_lis.clear();
    pg::symop op;
    op.kind = c.kind;
    op.order = c.order;
    op.power = c.power;
    pg::write_optype(op);
    EXPECT_EQ(g_lis, c.expected) << c.kind << c.order << "^" << c.power;
  }
}

// Coordinates of 1000 bohr and more keep the blank before each field.
TEST_F(SymlisTest, KeepsTheBlankBeforeLargeCoordinates) {
  centres({{7, 1234.5, -98765.25, -12345678.125}});
  pg::write_geometry();
  EXPECT_EQ(g_lis,
            "    1 \n"
            "    7    1234.5000000000000000  -98765.2500000000000000 -12345678.1250000000000000\n");
}

// Without a wrsymlis entry there is nowhere to write: the writer says so.
TEST_F(SymlisTest, RefusesToWriteWithoutAnEntry) {
  salc_set_entries(salc_entries{});
  operations({{'C', 1, 1, 0, 0, kUnit}});
  EXPECT_EQ(pg::writesymlis(group("C1"), 1), -1);
  EXPECT_EQ(g_lis, "");
}

}  // namespace
