// Hessian file (its bytes, gfortran reading it, the refusals), the &hess
// writers, Hessian and orbital rotations, and the coordinate lookups.
#include "main/coords/hessfile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;

// Binary mode keeps the record markers and reals byte for byte. A file that cannot be opened
// yields an empty vector rather than an error, so a missing file shows up as a failed comparison
// in the caller.
std::vector<unsigned char> read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The seed is fixed by each caller, so a test sees the same matrix on every run. Values lie in
// [-3, 3) and fill n consecutive elements, padding rows included, which lets a wrong stride pick
// up visibly wrong numbers.
std::vector<double> random_reals(std::size_t n, unsigned rng_seed) {
  std::mt19937 g(rng_seed);
  std::uniform_real_distribution<double> d(-3.0, 3.0);
  std::vector<double> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

// Fixture for tests that run inside a job directory. The routines under test communicate through
// global blocks, so SetUp puts back the ones that matter here, and each test then sets
// molsize.natom itself before calling anything that depends on it.
class HessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    dir_.connect_log("log");
    molsize.natom = 0;
    kwopts.ip(192) = 1;
  }
  Lines out() { return dir_.lines(); }
  std::string out_text() { return join(out()); }
  JobDir dir_{punit::iohess, punit::iohessin};
};

// ---------------------------------------------------------------------------
// The Hessian file

TEST_F(HessTest, EmptyHessianIsTheTwelveByteCountRecord) {
  SAVHESS(nullptr, 0, 0);
  // The bytes are read below through a separate stream while unit 89 is still open, so buffered
  // data has to reach the disk first.
  fio::flush(89);
  // A Fortran unformatted record: a 4-byte little-endian length (4), the 4-byte count (0), then
  // the length again.
  const std::vector<unsigned char> want = {4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(read_bytes("fort.89"), want);

  // Reading it gives 0 and touches nothing.
  molsize.natom = 2;
  // 7.5 is a sentinel that shows any write into the array, and the start value -5 for n proves
  // that the 0 was really stored by RDHESS.
  std::vector<double> h(36, 7.5);
  int n = -5;
  RDHESS(h.data(), 6, n);
  EXPECT_EQ(n, 0);
  for (double x : h) EXPECT_EQ(x, 7.5);
}

TEST_F(HessTest, CountZeroReplacesAnEarlierHessian) {
  molsize.natom = 2;
  const auto h = random_reals(36, 3);
  // The first call leaves 12 + 8 + 8 * 36 = 308 bytes. Without the cut made by the second call,
  // the old reals would still follow the new count.
  SAVHESS(h.data(), 6, 6);
  SAVHESS(nullptr, 0, 0);  // rewinds the open unit and cuts the file after the count
  fio::close(89);
  EXPECT_EQ(fs::file_size("fort.89"), 12u);
}

TEST_F(HessTest, LeadingBlockRoundTripsThroughAWiderArray) {
  molsize.natom = 3;
  // With ld larger than n, the 9 x 9 block is not contiguous in memory: of the 13 * 9 = 117 reals
  // only 81 belong in the file, giving 12 + 8 + 648 = 668 bytes.
  const int n = 9, ld = 13;
  const auto h = random_reals(std::size_t(ld) * n, 5);
  SAVHESS(h.data(), ld, n);
  fio::close(89);
  // Count record, then n*n reals framed by 8 n^2.
  EXPECT_EQ(fs::file_size("fort.89"), 12u + 8u + 8u * n * n);

  // The -1.0 fill marks the four padding rows of each column, so a read that ignores ld and stores
  // the 81 reals back to back is caught.
  std::vector<double> back(std::size_t(ld) * n, -1.0);
  int nr = 0;
  RDHESS(back.data(), ld, nr);
  ASSERT_EQ(nr, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < ld; ++i) {
      const double got = back[std::size_t(i + j * ld)];
      if (i < n)
        EXPECT_EQ(got, h[std::size_t(i + j * ld)]) << i << " " << j;
      else
        EXPECT_EQ(got, -1.0);  // rows beyond n untouched
    }
}

TEST_F(HessTest, GfortranReadsHessianFile) {
  // A separate executable reads fort.89 and prints the dimension, one line per element and a final
  // "end", hence n * n + 2 = 38 lines for n = 6.
  const fs::path oracle = bin_dir() / "hess_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  molsize.natom = 2;
  const int n = 6, ld = 8;
  const auto h = random_reals(std::size_t(ld) * n, 17);
  SAVHESS(h.data(), ld, n);
  // Another process opens the file next, so the unit must be closed to have everything written
  // out.
  fio::close(89);
  ASSERT_EQ(std::system((oracle.string() + " > oracle.out").c_str()), 0);
  const Lines got = read_lines("oracle.out");
  ASSERT_EQ(got.size(), std::size_t(n * n + 2));
  EXPECT_EQ(got.front(), std::to_string(n));
  EXPECT_EQ(got.back(), "end");
  std::size_t k = 1;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i, ++k) {
      std::uint64_t bits;
      // Comparing the 64-bit pattern in hex avoids any decimal rounding. The offset uses ld, not
      // n: element (2, 3) is at 1 + 2 * 8 = 17. The row index runs fastest, matching Fortran
      // column order.
      std::memcpy(&bits, &h[std::size_t((i - 1) + (j - 1) * ld)], 8);
      char want[64];
      std::snprintf(want, sizeof want, "%d %d %016llX", i, j, static_cast<unsigned long long>(bits));
      EXPECT_EQ(got[k], want);
    }
}

TEST_F(HessTest, SecondFileOnUnit36) {
  molsize.natom = 1;
  const auto h = random_reals(9, 23);
  SAVHESSIN(h.data(), 3, 3);
  std::vector<double> back(9, 0.0);
  int n = 0;
  // The unit is not closed between writing and reading, so RDHESSIN has to find the start of the
  // data by itself.
  RDHESSIN(back.data(), 3, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(back, h);
  EXPECT_TRUE(fs::exists("fort.36"));
  EXPECT_FALSE(fs::exists("fort.89"));
}

// Files that RDHESS must refuse: every case ends the run naming unit 89 and
// rdhess.
void write_count(int n) {
  const std::int32_t n32 = n;
  fio::uwrite(89, &n32, 4);
  fio::close(89);
}

TEST_F(HessTest, RdhessRefusesBadFiles) {
  struct Case {
    const char* what;
    int natom, ld;
    void (*make)();
  };
  // Each case is built to break one condition. The count 12 equals 3 * 4 atoms but exceeds ld = 6;
  // the count 9 fits into ld = 12 but two atoms need 6. The last three have natom and ld that
  // agree with a count of 6, so what fails is the file's content.
  const Case cases[] = {
      {"dimension above the array", 4, 6, [] { write_count(12); }},
      {"dimension not 3 natom", 2, 12, [] { write_count(9); }},
      {"negative dimension", 2, 12, [] { write_count(-6); }},
      {"empty file", 2, 6, [] { std::ofstream("fort.89", std::ios::binary); }},
      {"second record missing", 2, 6, [] { write_count(6); }},
      {"second record short",
       2, 6,
       [] {
         write_count(6);
         std::vector<double> h(35, 1.0);
         fio::OpenSpec s;
         // Appending keeps the count record in place. The record then holds 35 reals, 280 bytes,
         // where a dimension of 6 needs 288.
         s.form = fio::Form::Unformatted;
         s.position = fio::Position::Append;
         fio::open(89, s);
         fio::uwrite(89, h.data(), h.size() * 8);
         fio::close(89);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left; for the first case there is no file and the call does
    // nothing.
    fs::remove("fort.89");
    c.make();
    molsize.natom = c.natom;
    std::vector<double> h(std::size_t(c.ld) * std::size_t(c.ld));
    // The statement runs in a child process, because a refusal ends the run. If RDHESS came back,
    // the child would not exit with code 1 and the check would fail. The empty pattern accepts any
    // stderr text; the message is looked up in the output file instead.
    EXPECT_EXIT(
        {
          int n = 0;
          RDHESS(h.data(), c.ld, n);
          std::fprintf(stderr, "returned");
        },
        ExitedWithCode(1), "");
    EXPECT_NE(out_text().find(" Error reading from unit 89 in subr rdhess\n"), std::string::npos) << out_text();
  }
}

// ---------------------------------------------------------------------------
// &hess writers

TEST_F(HessTest, OuthessWritesLowerTriangleInBlocksOfFive) {
  const int n = 7, ld = 9;
  std::vector<double> h(std::size_t(ld) * n, 0.0);
  // Each value encodes its own position, row before the point and column after it: 7.06 is row 7,
  // column 6. The matrix is therefore not symmetric, and printing the upper triangle by mistake
  // would show.
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) h[std::size_t((i - 1) + (j - 1) * ld)] = i + 0.01 * j;
  OUTHESS(6, h.data(), ld, n);
  // Each block opens with the number of its first column. The second block starts at row 6, since
  // rows 1 to 5 have no lower-triangle elements in columns 6 and 7.
  const Lines want = {
      "   1",
      "   1  1.010000E+00",
      "   2  2.010000E+00  2.020000E+00",
      "   3  3.010000E+00  3.020000E+00  3.030000E+00",
      "   4  4.010000E+00  4.020000E+00  4.030000E+00  4.040000E+00",
      "   5  5.010000E+00  5.020000E+00  5.030000E+00  5.040000E+00  5.050000E+00",
      "   6  6.010000E+00  6.020000E+00  6.030000E+00  6.040000E+00  6.050000E+00",
      "   7  7.010000E+00  7.020000E+00  7.030000E+00  7.040000E+00  7.050000E+00",
      "   6",
      "   6  6.060000E+00",
      "   7  7.060000E+00  7.070000E+00",
  };
  EXPECT_EQ(out(), want);
}

TEST_F(HessTest, OuthescWritesHalfTheColumnsAndFourGradientTables) {
  molsize.natom = 1;
  const int n = 3;
  std::vector<double> h = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int c = 1; c <= 3; ++c) {
    hesinp.gener(1, c) = 10 + c;
    hesinp.gdipx(1, c) = 20 + c;
    hesinp.gdipy(1, c) = 30 + c;
    hesinp.gdipz(1, c) = 40 + c;
    // The value 99 must not appear in the output: only the four other tables are expected after
    // the Hessian columns.
    hesinp.ghes4(1, c) = 99;
  }
  OUTHESC(6, h.data(), n, n, 5);  // 5 / 2 = two columns
  const Lines want = {
      "  1.000000E+00  2.000000E+00  3.000000E+00", "  4.000000E+00  5.000000E+00  6.000000E+00",
      "  1.100000E+01  1.200000E+01  1.300000E+01", "  2.100000E+01  2.200000E+01  2.300000E+01",
      "  3.100000E+01  3.200000E+01  3.300000E+01", "  4.100000E+01  4.200000E+01  4.300000E+01",
  };
  EXPECT_EQ(out(), want);
}

TEST_F(HessTest, OuthescBreaksLongColumnsIntoLinesOfFive) {
  molsize.natom = 2;
  // Clears values that an earlier test may have left in the global block, since the tables are
  // expected to print as zeros.
  hesinp = hesinp_blk{};
  const int n = 6;
  std::vector<double> h(36, 0.5);
  OUTHESC(6, h.data(), n, n, 2);
  const Lines got = out();
  // One column of six values, then four tables of six values: two lines each.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0], "  5.000000E-01  5.000000E-01  5.000000E-01  5.000000E-01  5.000000E-01");
  EXPECT_EQ(got[1], "  5.000000E-01");
  EXPECT_EQ(got[3], "  0.000000E+00");
}

// ---------------------------------------------------------------------------
// Rotations

// R H R^T with the block-diagonal rotation of all atoms, built in full.
std::vector<double> rotate_full(const std::vector<double>& h, int ld, int natom, const double* r) {
  const int n3 = 3 * natom;
  // The result starts as a copy of h, so rows between 3 * natom and ld keep their input values.
  std::vector<double> big(std::size_t(n3) * n3, 0.0), t(std::size_t(n3) * n3, 0.0), res(h);
  for (int a = 0; a < natom; ++a)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) big[std::size_t((3 * a + i) + (3 * a + j) * n3)] = r[i + 3 * j];
  // First t = big * h, then the loop below multiplies by the transpose of big, which is why big is
  // indexed there as (j, k). Only h is stored with stride ld; the work matrices use n3.
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) {
      double s = 0.0;
      for (int k = 0; k < n3; ++k) s += big[std::size_t(i + k * n3)] * h[std::size_t(k + j * ld)];
      t[std::size_t(i + j * n3)] = s;
    }
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) {
      double s = 0.0;
      for (int k = 0; k < n3; ++k) s += t[std::size_t(i + k * n3)] * big[std::size_t(j + k * n3)];
      res[std::size_t(i + j * ld)] = s;
    }
  return res;
}

TEST_F(HessTest, HessrotIdentityAndAxisExchange) {
  molsize.natom = 3;
  const int ld = 10, n3 = 9;
  const auto h = random_reals(std::size_t(ld) * n3, 31);
  std::vector<double> w(std::size_t(ld) * n3);

  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto g = h;
  HESSROT(0, id, g.data(), ld, w.data());
  // Exact equality is justified because the matrix holds only zeros and ones, so products and sums
  // introduce no rounding.
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) EXPECT_EQ(g[std::size_t(i + j * ld)], h[std::size_t(i + j * ld)]);

  // Exchanging x and y exchanges, per atom, the x and y rows and columns.
  const double sw[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  // Maps a coordinate to its partner within the same atom: 3 becomes 4, 4 becomes 3 and 5 stays.
  // The map is its own inverse, so it serves for rows and columns alike.
  auto perm = [](int q) { return q % 3 == 0 ? q + 1 : (q % 3 == 1 ? q - 1 : q); };
  g = h;
  HESSROT(0, sw, g.data(), ld, w.data());
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i)
      EXPECT_EQ(g[std::size_t(i + j * ld)], h[std::size_t(perm(i) + perm(j) * ld)]) << i << " " << j;
}

TEST_F(HessTest, HessrotIsRHRtransposedOrItsInverse) {
  molsize.natom = 4;
  const int ld = 12, n3 = 12;
  const auto h = random_reals(std::size_t(ld) * n3, 41);
  std::vector<double> w(std::size_t(ld) * n3);
  // A proper rotation: about (1, 2, 2)/3 by 0.7 rad.
  const double ux = 1.0 / 3, uy = 2.0 / 3, uz = 2.0 / 3, c = std::cos(0.7), s = std::sin(0.7), C = 1 - c;
  const double r[9] = {c + ux * ux * C,      uy * ux * C + uz * s, uz * ux * C - uy * s,
                       ux * uy * C - uz * s, c + uy * uy * C,      uz * uy * C + ux * s,
                       ux * uz * C + uy * s, uy * uz * C - ux * s, c + uz * uz * C};
  const double rt[9] = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
  // Replaces the fixture's value 1; with 5 this test expects HESSROT to print its matrix.
  kwopts.ip(192) = 5;
  auto g = h;
  HESSROT(0, r, g.data(), ld, w.data());
  const auto want = rotate_full(h, ld, 4, r);
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) EXPECT_NEAR(g[std::size_t(i + j * ld)], want[std::size_t(i + j * ld)], 1e-13);
  // itrans 1 uses the transpose: it undoes the rotation.
  HESSROT(1, r, g.data(), ld, w.data());
  for (int j = 0; j < n3; ++j)
    for (int i = 0; i < n3; ++i) EXPECT_NEAR(g[std::size_t(i + j * ld)], h[std::size_t(i + j * ld)], 1e-13);
  const auto lines = out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], " ...hessrot:");
  // The second call prints the transpose.
  char row1[64];
  // First row of the transpose, taken from the column-major rt with stride 3. It equals r[0],
  // r[1], r[2], the first column of r.
  std::snprintf(row1, sizeof row1, "%12.7f%12.7f%12.7f", rt[0], rt[3], rt[6]);
  EXPECT_EQ(lines[5], row1);
}

// Adds the shell tables that ORBSROT works from. PREPL runs once before the first test of the
// suite, while blkrot is cleared before every test, so an atom a test does not describe has zero
// blocks.
class OrbsTest : public HessTest {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    HessTest::SetUp();
    blkrot = blkrot_blk{};
  }
  // The contraction blocks of atom ia: their shell type codes in order.
  static void blocks(int ia, std::initializer_list<int> types) {
    int k = 0;
    for (int l : types) blkrot.ibkl(ia, ++k) = l;
    blkrot.ncblk(ia) = k;
  }
};

TEST_F(OrbsTest, ShellsRotateAndTheInverseRestoresThem) {
  // Atom 1: s, p, d; atom 2: p, f, g; 1+3+6 + 3+10+15 = 38 functions.
  molsize.natom = 2;
  blocks(1, {1, 2, 3});
  blocks(2, {2, 4, 5});
  // Must equal the sum over all blocks, as it is also the stride from one orbital to the next.
  // Atom 1 takes offsets 0 to 9, atom 2 has p at 10, f at 13 and g at 23.
  basdim.nfb = 38;
  const int norb = 3;
  const auto c0 = random_reals(38 * norb, 7);
  auto c = c0;
  std::vector<double> w(c.size());
  const double a = 0.4, b = 1.1;
  // Rz(a) Rx(b), column-major.
  const double rz[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
  const double rx[9] = {1, 0, 0, 0, std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b)};
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += rz[i + 3 * k] * rx[k + 3 * j];
      r[i + 3 * j] = s;
    }
  const double rt[9] = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
  ORBSROT(c.data(), w.data(), norb, r);
  for (int o = 0; o < norb; ++o) {
    const double* in = &c0[std::size_t(o * 38)];
    const double* got = &c[std::size_t(o * 38)];
    EXPECT_EQ(got[0], in[0]);  // s copied
    for (int i = 0; i < 3; ++i) {  // p of atom 1: rot times the coefficients
      const double want = r[i] * in[1] + r[i + 3] * in[2] + r[i + 6] * in[3];
      EXPECT_NEAR(got[1 + i], want, 1e-14);
      const double want2 = r[i] * in[10] + r[i + 3] * in[11] + r[i + 6] * in[12];
      EXPECT_NEAR(got[10 + i], want2, 1e-14);  // p of atom 2 after the d shell
    }
  }
  // The d, f and g shells have no explicit expected values here; they are checked by this round
  // trip, with a looser tolerance than the direct p comparison.
  ORBSROT(c.data(), w.data(), norb, rt);
  for (std::size_t k = 0; k < c.size(); ++k) EXPECT_NEAR(c[k], c0[k], 1e-12) << k;
}

TEST_F(OrbsTest, ExchangingXAndYPermutesEveryBlockOfEveryAtom) {
  // Atom 1: s, then an sp shell (its s and p blocks), then d: 1+1+3+6 = 11
  // functions; atom 2 has no blocks; atom 3: p, d: 9 functions. The x <-> y
  // exchange maps every Cartesian component onto another one with its x and
  // y exponents swapped, so each block's coefficients are permuted.
  molsize.natom = 3;
  blocks(1, {1, 1, 2, 3});
  // Atom 2 is skipped on purpose: its count stays zero from the reset, so atom 3 must start
  // directly at offset 11.
  blocks(3, {2, 3});
  basdim.nfb = 20;
  const int norb = 2;
  const auto c0 = random_reals(std::size_t(20 * norb), 11);
  auto c = c0;
  std::vector<double> w(c.size());
  const double swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  ORBSROT(c.data(), w.data(), norb, swap);
  // Source component of each function after the exchange (0-based within
  // the orbital): p x y z -> y x z; d xx yy zz xy xz yz -> yy xx zz xy yz xz.
  const std::vector<int> from = {0, 1, 3, 2, 4, 6, 5, 7, 8, 10, 9,
                                 12, 11, 13, 15, 14, 16, 17, 19, 18};
  for (int o = 0; o < norb; ++o)
    for (int f = 0; f < 20; ++f)
      EXPECT_EQ(c[std::size_t(o * 20 + f)], c0[std::size_t(o * 20 + from[std::size_t(f)])]) << o << " " << f;
}

TEST_F(OrbsTest, ShellsBeyondGAreFatal) {
  molsize.natom = 1;
  // Code 6 is one past g and has 21 functions, so with the s function the orbital length is 22.
  // The valid s block comes first, so the refusal has to come from the second block.
  blocks(1, {1, 6});
  basdim.nfb = 22;
  std::vector<double> c(22, 1.0), w(22);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EXIT(ORBSROT(c.data(), w.data(), 1, id), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find("\n  Routine orbsrot can only do up to G\n"), std::string::npos) << out_text();
}

}  // namespace
