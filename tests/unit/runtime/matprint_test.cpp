// Matrix, vector and integer-table printers: whole prints against gfortran's
// prints of the same data (tests/fixtures/printing, made by
// printing_oracle.f90), the check-sum line against closed forms, the
// contracted print against the contraction routine of the decontraction
// area, and the shell transformation store accessors.
#include "main/runtime/matprint.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/numerics/decon.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/printing";

// The data of printing_oracle.f90.
std::vector<double> a37() {
  // 21 values, read column by column as a 3 x 7 matrix, so the first column is 1.0, -2.5,
  // 0.001234. They mix signs, zeros and magnitudes from 1e-12 to 6e23 to exercise the number
  // fields.
  return {1.0,    -2.5,  0.001234, 123456.789, -0.5, 0.0,  3.14159265358979, 2.0e-7, -1.0e10, 0.1, 0.2,
          0.3,    -999.999, 42.0,   7.0e-3,     1.5,  -1.5, 2.25,             0.0,    6.02214076e23, -1.0e-12};
}
std::vector<double> s6() {
  std::vector<double> s(36);
  // The two triangles differ in sign: element (2,1) is 2.1 and (1,2) is -2.1. The matrix is
  // deliberately not symmetric, so the print reveals which triangle a symmetric printer reads.
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i)
      s[(i - 1) + 6 * (j - 1)] = i >= j ? double(i) + 0.1 * double(j) : -(double(j) + 0.1 * double(i));
  return s;
}
std::vector<double> v7() {
  std::vector<double> v(7);
  for (int i = 1; i <= 7; ++i) v[i - 1] = double(i) * 1.5 - 4.0;
  v[2] = -1.0e-5;
  return v;
}

class Printing : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // With this option at 0, OUTDCN contracts the matrix before printing; the test that wants the
    // internal matrix sets it to 1 itself.
    kwopts.iopt(57) = 0;
    // Taken after the base set-up, so blocks reserved there are not counted against the test.
    // TearDown expects the same number, which means a printer that reserves work space must
    // release it before it returns.
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }
  std::string out_text() { return dir_.text(); }
  Lines out() { return dir_.lines(); }
  // Starts the output file afresh.
  void clear_out() { dir_.connect(6, "out"); }
  std::int64_t arrays_ = 0;
};
using PrintingDeath = Printing;

// ---------------------------------------------------------------------------
// The check-sum frame (hand-derived layouts).

TEST_F(Printing, OutmatOfOnesInFullAndAsCheckSum) {
  const std::vector<double> ones(4, 1.0);
  OUTMAT("Ones", 2, 2, 2, ones.data());
  EXPECT_EQ(out_text(),
            "\n"
            "  Ones\n"
            "\n"
            "             1              2\n"
            "   1    1.000000E+00   1.000000E+00\n"
            "   2    1.000000E+00   1.000000E+00\n"
            "\n");
  clear_out();
  // From level 2 on, the title and the sum of squares share one line and no elements are printed;
  // four ones give 4.
  kwopts.ip(99) = 2;
  OUTMAT("Ones", 2, 2, 2, ones.data());
  EXPECT_EQ(out_text(), "\n  Ones      sum of all elements**2 =        4.0000000000\n\n");
}

// At ip(99) >= 2 every real-matrix printer writes only the check sum of all
// the elements it covers: here 1..n squared sums to n(n+1)(2n+1)/6, and the
// symmetric print sums the full square, both triangles.
TEST_F(Printing, CheckSumCoversEveryElement) {
  kwopts.ip(99) = 3;
  // The squares of 1..30 sum to 30 * 31 * 61 / 6 = 9455, and those of 1..7, used for OUTVEC2, to
  // 140.
  std::vector<double> seq(30);
  for (int k = 1; k <= 30; ++k) seq[k - 1] = k;
  // 3 x 10 inside a leading dimension of 3; 5 x 5 of a 6 x 5 array misses
  // the sixth row.
  std::vector<double> ld6(30, 100.0);
  // Only the 5 x 5 part becomes 1. The sixth row keeps 100, so a printer that confused the leading
  // dimension with the row count would add 10000 for each such element and miss the expected 25.
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) ld6[i + 6 * j] = 1.0;
  // Symmetric 4 x 4, diagonal 2, off-diagonal 0.5: 4*4 + 12*0.25 = 19.
  std::vector<double> sym(16, 0.5);
  for (int i = 0; i < 4; ++i) sym[i * 5] = 2.0;
  struct Case {
    const char* name;
    std::function<void()> print;
    double sum;
  };
  const std::vector<Case> cases = {
      {"outmat", [&] { OUTMAT("m", 3, 3, 10, seq.data()); }, 9455.0},
      {"outmat2", [&] { OUTMAT2("m", 3, 3, 10, seq.data()); }, 9455.0},
      {"outmat lda", [&] { OUTMAT("m", 6, 5, 5, ld6.data()); }, 25.0},
      {"outvec", [&] { OUTVEC("m", 30, seq.data()); }, 9455.0},
      {"outvec2", [&] { OUTVEC2("m", 7, seq.data()); }, 140.0},
      {"outsym", [&] { OUTSYM("m", 4, 4, sym.data()); }, 19.0},
  };
  for (const Case& c : cases) {
    clear_out();
    c.print();
    char sum[32];
    std::snprintf(sum, sizeof sum, "%20.10f", c.sum);
    EXPECT_EQ(out_text(), std::string("\n  m      sum of all elements**2 =") + sum + "\n\n") << c.name;
  }
}

// Blocks of five columns: (n-1)/5 + 1 header lines.
TEST_F(Printing, FiveColumnsPerBlock) {
  std::vector<double> a(2 * 11, 0.25);
  // The widths sit on both sides of the block limits 5 and 10, where an error of one would add or
  // lose a block.
  for (int n : {1, 4, 5, 6, 7, 10, 11}) {
    clear_out();
    OUTMAT("t", 2, 2, n, a.data());
    const Lines l = out();
    // blank, title, per block: blank, header, two rows; closing blank.
    const int blocks = (n - 1) / 5 + 1;
    // With n = 6 there are two blocks, so 3 + 4 * 2 = 11 lines.
    EXPECT_EQ(static_cast<int>(l.size()), 3 + 4 * blocks) << n;
    // Counted from the end: the closing blank, two rows, then the header of the last block.
    std::string last_header = l[l.size() - 4];
    std::string want = "     ";
    // The last block starts at column 5 * blocks - 4, which is 11 for n = 11. Each number takes 15
    // places; the blanks after the last one are not written, so the expected text is trimmed too.
    for (int j = 5 * blocks - 4; j <= n; ++j) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "      %3d      ", j);
      want += buf;
    }
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(last_header, want) << n;
  }
}

// ---------------------------------------------------------------------------
// Whole prints against gfortran.

struct Golden {
  const char* file;
  std::function<void()> print;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter in its messages;
// without it the struct would appear as raw bytes.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.file; }

class PrintingGolden : public Printing, public ::testing::WithParamInterface<Golden> {};

// The file name selects the fixture and also names the test. An empty fixture stops the test
// before printing, so it cannot pass as the expected output.
TEST_P(PrintingGolden, MatchesGfortran) {
  const Golden& g = GetParam();
  const Lines want = read_lines(kFixtures / (std::string(g.file) + ".txt"));
  ASSERT_FALSE(want.empty()) << g.file;
  g.print();
  EXPECT_EQ(out(), want) << g.file;
}

void print_prtmata() {
  molsize.natom = 15;
  for (int i = 1; i <= 15; ++i) atlabel.atlab(i) = (i <= 9 ? "C" : "H") + std::to_string(i);
  // The leading dimension is 200 but only 15 rows are set. The filler 7777 would appear in the
  // print if the wrong elements were read.
  std::vector<std::int32_t> ia(200 * 15, 7777);
  // Where i + j is a multiple of 7 the entry is negative, as -12 at (3,4); elsewhere it encodes
  // its own place, as 102 at (1,2).
  for (int i = 1; i <= 15; ++i)
    for (int j = 1; j <= 15; ++j) ia[(i - 1) + 200 * (j - 1)] = (i + j) % 7 == 0 ? -i * j : 100 * i + j;
  PRTMATA(ia.data(), iout.iout, "       ", "       ");
}

void print_outspdf() {
  // Four rows and three columns. The offset 1 in the call makes the rows entries 2 to 5 of the
  // label table: X, Y, Z and XX. The second column is all zero, and the values 1.0e-10 and
  // 1.0000001e-10 probe the edge of the threshold.
  const std::vector<double> a = {0.5,           0.0,   -0.25, 1.0e-10, 0.0, 0.0, 0.0, 0.0,
                                 1.0000001e-10, 0.7071067811865476, -0.7071067811865476, 1.0};
  OUTSPDF("Cartesian ", 4, 1, 4, 3, a.data());
}

void print_outpair() {
  // Two atoms with two functions and one function, which makes the matrix 3 x 3.
  set_atom_functions({2, 1});
  const std::vector<double> a = {1.0, 2.0, 3.0, 0.5, -1.0, 0.25, 4.0, 0.0, -2.0};
  OUTPAIR("pairs", a.data());
}

void print_striprt() {
  // The directory is global, so all 5000 entries of both lists are reset before a few are marked;
  // otherwise the print would depend on earlier tests.
  for (int id = 1; id <= 5000; ++id) {
    nxndir.indnxn(id) = -1000;
    nxndir.indnxnl(id) = -1000;
  }
  for (int id : {1, 2, 3, 6, 17}) nxndir.indnxn(id) = 0;
  for (int id = 1001; id <= 1020; ++id) nxndir.indnxn(id) = id;
  STRIPRT();
}

std::vector<double> a312() {
  std::vector<double> a(36);
  // Each value encodes its place: row 2, column 3 holds 200.75, so swapped rows and columns would
  // be visible.
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 3; ++i) a[(i - 1) + 3 * (j - 1)] = double(i) * 100.0 + double(j) * 0.25;
  return a;
}

std::vector<FixedStr<2>> two_letter_texts() {
  std::vector<FixedStr<2>> c(103);
  // The first letter changes with each element and the second after every 26, so all 103 texts
  // differ: 1 is "Aa", 27 is "Ab" and 103 is "Yd".
  for (int z = 1; z <= 103; ++z) {
    const char t[2] = {char('A' + (z - 1) % 26), char('a' + (z - 1) / 26 % 26)};
    c[z - 1] = std::string_view(t, 2);
  }
  return c;
}

// The prints are wrapped in lambdas so that they run inside the test, after the fixture has
// connected the output. The vectors made in the calls live until the call ends, so passing data()
// is valid. File names become test names and must be unique, with letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(
    Prints, PrintingGolden,
    ::testing::Values(
        Golden{"outmat_3x7", [] { OUTMAT(" Test A", 3, 3, 7, a37().data()); }},
        Golden{"outmat2_3x7", [] { OUTMAT2(" Test A", 3, 3, 7, a37().data()); }},
        Golden{"outsym_6", [] { OUTSYM("Symmetric ", 6, 6, s6().data()); }},
        Golden{"outvec_7", [] { OUTVEC("Vector", 7, v7().data()); }},
        Golden{"outvec2_7", [] { OUTVEC2("Vector", 7, v7().data()); }},
        Golden{"outmat3_n", [] { OUTMAT3("n", " rows", 3, 3, 12, a312().data()); }},
        Golden{"outmat3_t", [] { OUTMAT3("t", " columns", 3, 3, 12, a312().data()); }},
        Golden{"outspdf", print_outspdf}, Golden{"outpair", print_outpair},
        Golden{"prtmata_15", print_prtmata}, Golden{"striprt", print_striprt},
        Golden{"wrtelmi",
               [] {
                 std::vector<std::int32_t> z(103);
                 for (int k = 1; k <= 103; ++k) z[k - 1] = k;
                 WRTELMI(z.data());
               }},
        Golden{"wrtelma", [] { WRTELMA(two_letter_texts().data()); }}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.file); });

// A matrix of order 0 has no element to print: the frame alone.
TEST_F(Printing, EmptySymmetricMatrixPrintsTheFrameOnly) {
  // The value 123 must never show up, since order 0 means the array is not to be read.
  const double none[1] = {123.0};
  OUTSYM("empty", 1, 0, none);
  EXPECT_EQ(out_text(), "\n  empty\n\n");
}

// ---------------------------------------------------------------------------
// OUTSPDF over the whole label table.

// A column with all 165 Cartesian components above the threshold: every
// label of the table in order, 16 a line, and the values four a line.
TEST_F(Printing, OutspdfCoversAllComponents) {
  std::vector<double> a(165);
  for (int i = 1; i <= 165; ++i) a[i - 1] = 0.5 + i * 1.0e-3;
  OUTSPDF("all", 165, 0, 165, 1, a.data());
  const Lines l = out();
  // A blank line and the title, then 165 labels at 16 a line in 11 lines, then 165 values at four
  // a line in 42. The last value line holds a single number.
  ASSERT_EQ(l.size(), 2u + 11u + 42u);
  EXPECT_EQ(l[1], " all");
  std::string labels;
  for (int k = 2; k < 13; ++k) labels += l[k];
  std::string want;
  for (int i = 1; i <= 165; ++i) want += " " + shaux.cartlab(i).str();
  EXPECT_EQ(labels, want);
  EXPECT_EQ(l[13], " 0.5010000000000000 0.5020000000000000 0.5030000000000000 0.5040000000000000");
  EXPECT_EQ(l.back(), " 0.6650000000000000");
}

TEST_F(PrintingDeath, OutspdfRefusesALabelBeyondTheTable) {
  std::vector<double> a(4, 0.0);
  a[3] = 1.0;  // row 4 with ioff 162: entry 166
  // The call runs in a child process, so its exit does not end the test. The message is then read
  // from the output file, and the parent's work-array count stays as it was.
  EXPECT_EXIT(OUTSPDF("beyond", 4, 162, 4, 1, a.data()), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find(" outspdf: no Cartesian component label for entry"), std::string::npos) << out_text();
}

TEST_F(Printing, OutspdfIgnoresZeroRowsBeyondTheTable) {
  std::vector<double> a(4, 0.0);
  // Rows 2 to 4 are entries 164 to 166. The last lies past the table but is zero, so no label is
  // looked up for it and the print goes through.
  a[0] = 1.0;  // entry 163 only
  OUTSPDF("edge", 4, 162, 4, 1, a.data());
  const Lines l = out();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[2], " " + shaux.cartlab(163).str());
}

// ---------------------------------------------------------------------------
// The contracted print.

std::vector<double> sym7() {
  std::vector<double> a(49);
  // Symmetric by construction, since 1 / (i + j) does not change when i and j are swapped; the
  // diagonal is raised by 1, so (1,1) is 1.5.
  for (int j = 1; j <= 7; ++j)
    for (int i = 1; i <= 7; ++i) a[(i - 1) + 7 * (j - 1)] = 1.0 / (i + j) + (i == j ? 1.0 : 0.0);
  return a;
}

// The contraction routine of the decontraction area gives the upper
// triangle of the contracted matrix; mirrored and printed by OUTSYM it must
// read exactly as the contracted print.
TEST_F(Printing, ContractedPrintAgreesWithTheContractionRoutine) {
  set_contraction_map();
  const std::vector<double> a = sym7();
  // Level 1 compares the full prints and level 2 the check sums.
  for (int level : {1, 2}) {
    kwopts.ip(99) = level;
    for (int iflag : {1, 0}) {
      std::vector<double> b(49, 0.0);
      ZRTNDCN(a.data(), b.data(), 7, 4, iflag);
      // Copies b(j,i) to b(i,j) in a 4 x 4 layout: b[8], which is (1,3), goes to b[2], which is
      // (3,1). The check sum covers both triangles, so an unfilled lower one would make it too
      // small.
      for (int j = 1; j <= 4; ++j)
        for (int i = j + 1; i <= 4; ++i) b[(i - 1) + 4 * (j - 1)] = b[(j - 1) + 4 * (i - 1)];
      clear_out();
      OUTSYM("contracted", 4, 4, b.data());
      const std::string want = out_text();
      clear_out();
      // OUTDCN takes a writable matrix, so every pass gets a fresh copy and the original stays
      // valid for the next one.
      std::vector<double> copy = a;
      OUTDCN("contracted", iflag, 0, 7, copy.data());
      EXPECT_EQ(out_text(), want) << "iflag " << iflag << " ip(99) " << level;
    }
  }
}

TEST_F(Printing, OutdcnPrintsTheInternalMatrixUnderIopt57) {
  set_contraction_map();
  const std::vector<double> a = sym7();
  OUTSYM("internal", 7, 7, a.data());
  const std::string want = out_text();
  clear_out();
  kwopts.iopt(57) = 1;
  std::vector<double> copy = a;
  OUTDCN("internal", 1, 0, 7, copy.data());
  EXPECT_EQ(out_text(), want);
}

// irec > 0 reads the stored matrix first.
TEST_F(Printing, OutdcnReadsAStoredMatrix) {
  set_contraction_map();
  open_store({4, 3}, 4);
  forget_memory_strips();
  const std::vector<double> a = sym7();
  int nr = 7, nc = 7;
  WRSTRIP(nr, nc, 23, 0, a.data());
  std::vector<double> copy = a;
  OUTDCN("stored", 1, 0, 7, copy.data());
  const std::string want = out_text();
  clear_out();
  // Filled with -5 so that a correct print can only come from record 23. Afterwards the array must
  // equal the stored matrix: the caller's array receives the uncontracted data.
  std::vector<double> scratch(49, -5.0);
  OUTDCN("stored", 1, 23, 7, scratch.data());
  EXPECT_EQ(out_text(), want);
  EXPECT_EQ(scratch, a);
}

TEST_F(PrintingDeath, ContractedPrintRefusesAFourMemberFunction) {
  // Five functions in two contractions: a count of 1 continues the group and 2 opens the next, so
  // functions 1 to 4 form one group of four, one more than the printer accepts.
  basdim.nfb = 5;
  for (int i = 1; i <= 4; ++i) {
    dcntab.ndc(i) = 1;
    dcntab.dcn(i) = 1.0;
  }
  dcntab.ndc(5) = 2;
  dcntab.dcn(5) = 1.0;
  dcntab.ntrue = 2;
  std::vector<double> a(25, 1.0);
  EXPECT_EXIT(OUTDCN("four", 1, 0, 5, a.data()), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find(" More than three functions in a contraction in dcnprt"), std::string::npos)
      << out_text();
}

// ---------------------------------------------------------------------------
// The shell transformation store.

class ShellStore : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    // Offsets as the spherical-harmonic set-up assigns them: shell after
    // shell, column after column; distinct values everywhere.
    int off = 0;
    // Offsets count from 0 and l is the angular momentum plus one, giving 2l - 1 columns of
    // ncart(l) values. The s and p shells take 1 + 9 places, so d starts at offset 10, which is
    // place 11.
    for (int l = 1; l <= 9; ++l)
      for (int j = 1; j <= 2 * l - 1; ++j) {
        shaux.ioffrsh(j, l) = off;
        off += shtab.ncart(l);
      }
    off = 0;
    for (int l = 1; l <= 9; ++l)
      for (int k = 1; k <= shtab.ncart(l); ++k) {
        shaux.ioffaosh(k, l) = off;
        off += shtab.ncart(l);
      }
    // The squares of ncart for the nine shells sum to 4917. The bases 0, 10000 and 20000 show
    // which array a value came from, and the rest shows its place.
    for (int p = 1; p <= 4917; ++p) {
      shaux.xrsh(p) = p;
      shaux.xaosh(p) = 10000 + p;
      shaux.xshao(p) = 20000 + p;
    }
  }
};
using ShellStoreDeath = ShellStore;

TEST_F(ShellStore, GetAndPutCopyWholeColumns) {
  ASSERT_EQ(shtab.ncart(3), 6);
  // d: 5 columns of 6 values; the d block starts after s (1) and p (3 x 3).
  std::vector<double> x(45 * 17, -1.0);
  // Column m, row i of the d block is place 10 + 6(m - 1) + i, so column 2 starts with 17. Rows 7
  // to 45 and the columns from the sixth on must keep their -1.
  MATXLM("get", 3, x.data());
  for (int m = 1; m <= 5; ++m)
    for (int i = 1; i <= 45; ++i)
      EXPECT_EQ(x[(i - 1) + 45 * (m - 1)], i <= 6 ? 10.0 + 6 * (m - 1) + i : -1.0) << i << " " << m;
  EXPECT_EQ(x[45 * 5], -1.0);
  for (int m = 1; m <= 5; ++m)
    for (int i = 1; i <= 6; ++i) x[(i - 1) + 45 * (m - 1)] = -(m * 10 + i);
  MATXLM("put", 3, x.data());
  // Checks the whole array, so a put that spills over into neighbouring shells is caught. Only
  // places 11 to 40 change; place 17 is column 2, row 1 and holds -21.
  for (int p = 1; p <= 4917; ++p) {
    const bool d = p >= 11 && p <= 40;
    const double want = d ? -(((p - 11) / 6 + 1) * 10 + (p - 11) % 6 + 1) : double(p);
    ASSERT_EQ(shaux.xrsh(p), want) << p;
  }
  // f block of the square arrays: after 1 + 9 + 36 places.
  std::vector<double> z(45 * 45, 0.0);
  MATZLM("getshao", 4, z.data());
  EXPECT_EQ(z[0], 20000.0 + 47);
  EXPECT_EQ(z[9 + 45 * 9], 20000.0 + 46 + 100);
  MATZLM("getaosh", 4, z.data());
  EXPECT_EQ(z[0], 10000.0 + 47);
  // Element (2,1) of the f block is place 48. The put to xaosh must leave xshao alone until the
  // second put writes the same matrix there.
  z[1] = 0.5;
  MATZLM("putaosh", 4, z.data());
  EXPECT_EQ(shaux.xaosh(48), 0.5);
  EXPECT_EQ(shaux.xshao(48), 20000.0 + 48);
  MATZLM("putshao", 4, z.data());
  EXPECT_EQ(shaux.xshao(48), 0.5);
}

TEST_F(ShellStoreDeath, OperationWordsAreExact) {
  std::vector<double> z(45 * 45, 0.0);
  // The operation word is compared with its case, so capitals are refused just like an unknown
  // word.
  EXPECT_EXIT(MATZLM("getAOSH", 2, z.data()), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("  Illegal call to matzlm "), std::string::npos) << out_text();
  clear_out();
  EXPECT_EXIT(MATXLM("fetch", 2, z.data()), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("  Illegal call to matxlm "), std::string::npos) << out_text();
}

}  // namespace
