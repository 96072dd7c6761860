// The matrix store: strip layout, the strip store on unit 81 (whole,
// strip-wise, chunked, memory-kept), the packed-triangle store on unit 82,
// test mode, the refusals, the check print, the sequential record routines,
// a second process that finds what the first one stored, and a gfortran
// program that reads the strips of unit 81 by direct access.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Matches a whole line, leading blanks included, so the expected texts in the tests also fix the
// column widths of the output.
bool has_line(const Lines& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A list-directed 32-bit integer: 12 columns.
std::string i12(long long v) {
  // 32 bytes hold any long long, which needs at most 20 characters even when it overflows the 12
  // columns.
  char b[32];
  std::snprintf(b, sizeof b, "%12lld", v);
  return b;
}

// Random reals with arbitrary bit patterns (all finite), so that a
// bit-for-bit comparison catches any conversion or reordering.
std::vector<double> random_reals(std::size_t n, unsigned rng_seed) {
  // The generator is seeded afresh on each call, so the same n and seed give the same reals again.
  // The two-process test relies on this to rebuild its expected data without passing it between
  // processes.
  std::mt19937_64 g(rng_seed);
  std::vector<double> v(n);
  for (double& x : v) {
    std::uint64_t bits;
    // Bits 52 to 62 are the exponent of an IEEE double. All ones there means an infinity or a NaN,
    // so such a pattern is drawn again.
    do bits = g(); while (((bits >> 52) & 0x7ff) == 0x7ff);
    std::memcpy(&x, &bits, 8);
  }
  return v;
}

// Compares bytes rather than values, because == would accept -0.0 for 0.0 and hide a changed sign
// bit.
bool same_bits(const double* a, const double* b, std::size_t n) { return std::memcmp(a, b, n * 8) == 0; }

// Fixture with a store of 12 functions in two strips, 7 and 5 columns wide. A record of unit 81
// then holds 12 * 7 = 84 reals, and a packed triangle 12 * 13 / 2 = 78; the sizes and counts
// expected below follow from these numbers. The base SetUp has to run first, since the derived one
// goes on to use the job directory and open the store.
class Store : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir_.use_units({31});
    // Strips of 7 and 5 columns: atoms of 4 + 3 functions, then 5.
    open_store({4, 3, 5}, 7);
  }
  // Gives the lines of the output file from its start, not just those added since the last call.
  // Tests that loop over several failures therefore empty the file between cases.
  Lines out() { return dir_.lines(); }
  int nfb() const { return basdim.nfb; }
};
using StoreDeath = Store;

// ---------------------------------------------------------------------------
// Strip layout

TEST(Strips, Layouts) {
  // One atom list with the layout expected from it. Atoms are placed in order and never split: in
  // {4, 3, 5} with mxstrip 7 the first two fill a strip of 7, and the third would make 12, so it
  // opens strip 2 at offset 0. mtrip is the width of the widest strip, not mxstrip: {2, 0, 3, 0}
  // with a limit of 4 gives 3.
  struct Case {
    std::vector<int> naf;
    int mxstrip;
    std::vector<int> widths, atstrip, atoff;
    int mtrip;
  };
  const Case cases[] = {
      {{4, 3, 5}, 7, {7, 5}, {1, 1, 2}, {0, 4, 0}, 7},
      {{4, 3, 5}, 200, {12}, {1, 1, 1}, {0, 4, 7}, 12},
      {{7, 1}, 7, {7, 1}, {1, 2}, {0, 0}, 7},           // an atom as wide as mxstrip fills a strip
      {{2, 0, 3, 0}, 4, {2, 3}, {1, 1, 2, 2}, {0, 2, 0, 3}, 3},  // no functions: no new strip
      {{3, 3, 3}, 5, {3, 3, 3}, {1, 2, 3}, {0, 0, 0}, 3},
      {{}, 200, {0}, {}, {}, 0},
  };
  // This test runs without the fixture, so it sets the output unit and the print controls itself.
  iout.iout = 6;
  kwopts.ip(99) = 1;
  kwopts.ip(5) = 1;
  for (const Case& c : cases) {
    lay_out_strips(c.naf, c.mxstrip);
    ASSERT_EQ(striplay.nstrip, static_cast<int>(c.widths.size()));
    int sum = 0;
    // The blocks count from 1 and the vectors from 0, hence the k + 1 here and the i + 1 below.
    for (std::size_t k = 0; k < c.widths.size(); ++k) {
      EXPECT_EQ(striplay.nswid(static_cast<long long>(k + 1)), c.widths[k]);
      sum += c.widths[k];
    }
    EXPECT_EQ(sum, basdim.nfb);
    for (std::size_t i = 0; i < c.naf.size(); ++i) {
      EXPECT_EQ(striplay.atstrip(static_cast<long long>(i + 1)), c.atstrip[i]);
      EXPECT_EQ(striplay.atoff(static_cast<long long>(i + 1)), c.atoff[i]);
    }
    EXPECT_EQ(stripsz.mtrip, c.mtrip);
    // A new layout also empties both directories. -1000 marks a matrix that was never stored; 0
    // cannot serve, because it is a valid slot offset. The first and last entries are checked to
    // show that the whole table is reset.
    EXPECT_EQ(nxndir.numnxn, 0);
    EXPECT_EQ(nxndir.nxnlook, 0);
    EXPECT_EQ(nxndir.indnxn(1), -1000);
    EXPECT_EQ(nxndir.indnxn(5000), -1000);
    EXPECT_EQ(nxndir.inxn(10000), 0);
    EXPECT_EQ(nxndir.numnxnl, 0);
    EXPECT_EQ(nxndir.indnxnl(5000), -1000);
    EXPECT_EQ(nxndir.lnxnl, basdim.nfb * (basdim.nfb + 1) / 2);
    EXPECT_EQ(jkrec.jkrec(1), 1000);
    EXPECT_EQ(jkrec.jkrec(2), 1005);
    EXPECT_EQ(jkrec.jkrec(3), 2000);
    EXPECT_EQ(jkrec.jkrec(4), 4000);
    EXPECT_EQ(striplay.jkbase, 1000);
  }
}

// Each strip line gives the strip number, its width and the last column so far: strip 2 has 5
// columns and ends at 7 + 5 = 12.
TEST_F(Store, StripsPrint) {
  kwopts.ip(99) = 2;
  lay_out_strips({4, 3, 5}, 7);
  const Lines o = out();
  const Lines want = {
      "  N by N matrices stored in            2  strip(s)",
      " mxstrip=       7",
      "   mtrip=       7",
      " strips:       1      7      7",
      " strips:       2      5     12",
  };
  EXPECT_EQ(o, want);
}

TEST_F(StoreDeath, StripsTooWideAtom) {
  // EXPECT_EXIT runs its statement in a child process. Output still buffered at that moment would
  // be copied into the child and could be written twice, so it is flushed first, here and in the
  // other tests of this kind.
  fio::flush_all();
  EXPECT_EXIT(lay_out_strips({4, 8}, 7), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  // The numbers are the atom, mxstrip and the atom's function count: atom 2 has 8 functions and
  // cannot fit into 7 columns.
  EXPECT_TRUE(has_line(o, "  mxstrip < naf(ia):            2           7           8")) << o.size();
  EXPECT_TRUE(has_line(o, "  rerun with larger mxstrip"));
}

TEST_F(StoreDeath, StripsTwentyFirstStrip) {
  fio::flush_all();
  // Two atoms of 3 functions need 6 columns, more than the limit of 5, so every atom takes a strip
  // of its own and the atom count equals the strip count.
  lay_out_strips(std::vector<int>(20, 3), 5);  // 20 strips are allowed
  EXPECT_EQ(striplay.nstrip, 20);
  fio::flush_all();
  EXPECT_EXIT(lay_out_strips(std::vector<int>(21, 3), 5), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  EXPECT_TRUE(has_line(o, "  too many strips: rerun w/ larger mxstrip"));
  EXPECT_TRUE(has_line(o, "  mxstrip,nstrip            5          21"));
}

// ---------------------------------------------------------------------------
// Strip store

TEST_F(Store, WholeMatrixRoundTripAndStrips) {
  const int n = nfb();
  auto a = random_reals(std::size_t(n) * n, 1);
  // WRSTRIP takes its row and column counts by reference and may change them, so they are passed
  // as variables, while RDSTRIP is given plain values.
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 6, 0, a.data());
  // indnxn holds the offset of the matrix's first slot in inxn, so 0 means slots 1 and 2. nxnlook
  // counts the slots handed out and numnxn the records in use on unit 81.
  EXPECT_EQ(nxndir.indnxn(6), 0);
  EXPECT_EQ(nxndir.nxnlook, 2);
  EXPECT_EQ(nxndir.numnxn, 2);
  std::vector<double> b(a.size(), 0.0);
  RDSTRIP(n, n, 6, 0, b.data());
  EXPECT_TRUE(same_bits(a.data(), b.data(), a.size()));
  // Strip 2 alone holds columns 8..12.
  std::vector<double> s(std::size_t(n) * 5);
  // Strip 2 starts after the 7 columns of strip 1, which is 7 * 12 = 84 reals into the column-wise
  // matrix.
  RDSTRIP(n, 5, 6, 2, s.data());
  EXPECT_TRUE(same_bits(s.data(), a.data() + 7 * n, s.size()));
  // A strip written alone replaces those columns only.
  auto t = random_reals(std::size_t(n) * 7, 2);
  nc = 7;
  WRSTRIP(nr, nc, 6, 1, t.data());
  RDSTRIP(n, n, 6, 0, b.data());
  EXPECT_TRUE(same_bits(b.data(), t.data(), t.size()));
  EXPECT_TRUE(same_bits(b.data() + 7 * n, a.data() + 7 * n, std::size_t(n) * 5));
  // Rewrites keep the records.
  EXPECT_EQ(nxndir.numnxn, 2);
  EXPECT_EQ(nxndir.nxnlook, 2);
  // One record per strip on unit 81, each nfb * mtrip reals.
  EXPECT_EQ(fs::file_size("fort.81"), std::uintmax_t(2) * n * 7 * 8);
}

// Slots and records are handed out by first use, not by matrix number: matrix 4000 comes first and
// gets slots 1 and 2, matrix 2 gets slots 3 and 4. A matrix reserves a slot for each strip of the
// layout even if fewer are written, so nxnlook reaches 4 with three records in use.
TEST_F(Store, SlotsAndRecordsInOrderOfFirstUse) {
  const int n = nfb();
  auto a = random_reals(std::size_t(n) * n, 3);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 4000, 0, a.data());
  nc = 3;  // fewer columns than nfb: only the first strip is used
  WRSTRIP(nr, nc, 2, 0, a.data());
  EXPECT_EQ(nxndir.indnxn(4000), 0);
  EXPECT_EQ(nxndir.indnxn(2), 2);
  EXPECT_EQ(nxndir.nxnlook, 4);
  EXPECT_EQ(nxndir.inxn(1), 1);
  EXPECT_EQ(nxndir.inxn(2), 2);
  EXPECT_EQ(nxndir.inxn(3), 3);
  EXPECT_EQ(nxndir.inxn(4), 0);  // the second strip of matrix 2 has no record
  std::vector<double> b(std::size_t(n) * 3);
  RDSTRIP(n, 3, 2, 0, b.data());
  EXPECT_TRUE(same_bits(a.data(), b.data(), b.size()));
}

TEST_F(Store, ChunkedRoundTrip) {
  // A strip argument of -1 cuts the data into pieces of one record, 84 reals here, without regard
  // to columns. The lengths are 163 (pieces of 84 and 79), 84 and 1.
  const int rec = nfb() * 7;
  // 2 chunks (the strip count) of a vector that is not a whole number of
  // records, and of one exactly a record long.
  for (int len : {2 * rec - 5, rec, 1}) {
    auto a = random_reals(std::size_t(len), 4 + len);
    int nr = len, nc = 1;
    WRSTRIP(nr, nc, 1001, -1, a.data());
    std::vector<double> b(a.size());
    RDSTRIP(len, 1, 1001, -1, b.data());
    EXPECT_TRUE(same_bits(a.data(), b.data(), a.size())) << len;
  }
  // All three vectors went to matrix 1001, so the shorter ones reused the first record and the
  // count stays at the two of the longest.
  EXPECT_EQ(nxndir.numnxn, 2);
}

TEST_F(Store, TestMode) {
  kw147.mtest = 1;
  // Filled with 7.0 so that the zeros found afterwards must have been put there by RDSTRIP. In
  // test mode a matrix that was never written reads as zeros instead of ending the run.
  std::vector<double> b(20, 7.0);
  RDSTRIP(4, 5, 333, 0, b.data());  // never written
  for (double x : b) EXPECT_EQ(x, 0.0);
  int nr = nfb(), nc = 0;
  std::vector<double> col(std::size_t(nfb()), 2.5);
  WRSTRIP(nr, nc, 7, 0, col.data());
  // A column count of 0 is raised to 1 in test mode, and the caller sees the new value through the
  // reference.
  EXPECT_EQ(nc, 1);
  // Test mode goes off before reading back. With it on, a missing matrix would come back as zeros;
  // now the read succeeds just if the column was really stored.
  kw147.mtest = 0;
  std::vector<double> back(col.size());
  RDSTRIP(nfb(), 1, 7, 0, back.data());
  EXPECT_TRUE(same_bits(col.data(), back.data(), col.size()));
}

TEST_F(Store, MemoryKeptStrips) {
  kwopts.iopt(5) = 1;
  kwopts.ip(5) = 3;  // traces every block taken
  const int n = nfb();
  auto a = random_reals(std::size_t(n) * n, 5);
  auto c = random_reals(std::size_t(n) * n, 6);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 5, 0, a.data());
  WRSTRIP(nr, nc, 6, 0, c.data());
  kwopts.ip(5) = 1;
  // With iopt(5) set, matrix 5 stays in memory and takes no record on unit 81, while matrix 6
  // still goes to the file with its two strips. The two blocks traced below are therefore those of
  // matrix 5, one for each strip.
  EXPECT_EQ(nxndir.numnxn, 2);  // matrix 6 only
  const Lines o = out();
  EXPECT_EQ(std::count(o.begin(), o.end(), "  fmalloc  ionbyn "), 2);
  std::vector<double> b(a.size());
  RDSTRIP(n, n, 5, 0, b.data());
  EXPECT_TRUE(same_bits(a.data(), b.data(), a.size()));
  RDSTRIP(n, n, 6, 0, b.data());
  EXPECT_TRUE(same_bits(c.data(), b.data(), c.size()));
  // Rewriting keeps the blocks.
  WRSTRIP(nr, nc, 5, 0, c.data());
  RDSTRIP(n, n, 5, 0, b.data());
  EXPECT_TRUE(same_bits(c.data(), b.data(), c.size()));
  const Lines o2 = out();
  EXPECT_EQ(std::count(o2.begin(), o2.end(), "  fmalloc  ionbyn "), 2);
}

TEST_F(StoreDeath, MemoryOffsetFromEarlierRunIsNotUsed) {
  // A directory restored from an earlier program: matrix 5 kept in memory
  // there, with a work-array offset in inxn that means nothing now.
  kwopts.iopt(5) = 1;
  // An offset of 0 makes the matrix look stored in slots 1 and 2. The read has to stop with the
  // message for an empty record rather than take 12345 as a place in the work array.
  nxndir.indnxn(5) = 0;
  nxndir.nxnlook = 2;
  nxndir.inxn(1) = 12345;
  nxndir.inxn(2) = 23456;
  std::vector<double> b(std::size_t(nfb()) * nfb());
  fio::flush_all();
  EXPECT_EXIT(RDSTRIP(nfb(), nfb(), 5, 0, b.data()), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(has_line(out(), "  Record      5 of IO unit  81 (ionbyn) is empty"));
}

TEST_F(StoreDeath, NeverStoredMatrix) {
  std::vector<double> b(std::size_t(nfb()) * nfb());
  fio::flush_all();
  EXPECT_EXIT(RDSTRIP(nfb(), nfb(), 17, 0, b.data()), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  const Lines run = {"", "  Record     17 of IO unit  81 (ionbyn) is empty", ""};
  // Searching for the three lines as a run checks that the blank lines stand directly around the
  // message, whatever else was printed before or after.
  EXPECT_NE(std::search(o.begin(), o.end(), run.begin(), run.end()), o.end());
}

TEST_F(StoreDeath, ReservedButUnwrittenStripReadsAsEmpty) {
  const int n = nfb();
  auto a = random_reals(std::size_t(n) * 3, 7);
  int nr = n, nc = 3;
  // Three columns fit into strip 1, so the slot of strip 2 is reserved but its record number stays
  // 0. Reading all 12 columns then needs a strip with no record and must stop, even though the
  // matrix itself is in the directory.
  WRSTRIP(nr, nc, 9, 0, a.data());
  std::vector<double> b(std::size_t(n) * n);
  fio::flush_all();
  EXPECT_EXIT(RDSTRIP(n, n, 9, 0, b.data()), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(has_line(out(), "  Record      9 of IO unit  81 (ionbyn) is empty"));
}

TEST_F(StoreDeath, BadInputRefused) {
  const int n = nfb();
  std::vector<double> a(std::size_t(40) * n * 7, 1.0);
  // One refused call and the line of numbers it prints, in the order nrow, ncol, ias, irec, irec.
  // The strip number thus comes before the matrix number, although the call takes them the other
  // way round: irec 5001 with ias 0 prints as 0, 5001, 5001.
  struct Case { int nrow, ncol, irec, ias; bool write; const char* values; };
  const Case cases[] = {
      {n, n, 0, 0, true, "          12          12           0           0           0"},
      {n, n, 5001, 0, false, "          12          12           0        5001        5001"},
      {0, n, 3, 0, true, "           0          12           0           3           3"},
      {n, -1, 3, 0, false, "          12          -1           0           3           3"},
      // strip 3 of a two-strip layout: beyond the matrix's slots
      {n, 5, 3, 3, true, "          12           5           3           3           3"},
      {n, 5, 3, 3, false, "          12           5           3           3           3"},
      // one strip larger than a record
      {n, 8, 3, 1, true, "          12           8           1           3           3"},
      // three chunks, more than the matrix's two slots
      {n * 7 * 2 + 1, 1, 3, -1, true, "         169           1          -1           3           3"},
      {n * 7 * 2 + 1, 1, 3, -1, false, "         169           1          -1           3           3"},
      // nrow above nfb: a whole strip would not fit a record
      {n + 1, 7, 3, 0, true, "          13           7           0           3           3"},
  };
  for (const Case& c : cases) {
    fio::flush_all();
    // Cases share the same heading lines, so without emptying the file a message left by an
    // earlier case could satisfy the checks of this one.
    std::filesystem::resize_file(dir_ / "out", 0);
    int nr = c.nrow, nc = c.ncol;
    if (c.write) {
      EXPECT_EXIT(WRSTRIP(nr, nc, c.irec, c.ias, a.data()), ::testing::ExitedWithCode(1), "");
    } else {
      EXPECT_EXIT(RDSTRIP(nr, nc, c.irec, c.ias, a.data()), ::testing::ExitedWithCode(1), "");
    }
    const Lines o = out();
    EXPECT_TRUE(has_line(o, c.write ? "  bad input to wrstrip: " : "  bad input to rdstrip: ")) << c.values;
    EXPECT_TRUE(has_line(o, " nrow,ncol,ias,irec,irec"));
    EXPECT_TRUE(has_line(o, c.values)) << c.values;
  }
  EXPECT_EQ(nxndir.nxnlook, 0);
  EXPECT_EQ(nxndir.numnxn, 0);
}

TEST_F(StoreDeath, TooLargeMatrix) {
  // 21 chunks: over the store's limit of 20.
  lay_out_strips(std::vector<int>(20, 1), 1);
  // The record length of unit 81 follows nfb and mtrip, which have just become 20 and 1, so INITIO
  // has to come after the new layout.
  INITIO();
  // Records now hold 20 reals and 20 chunks hold 400, so one more element needs a 21st chunk.
  const int len = 20 * 20 + 1;
  std::vector<double> a(len, 1.0);
  int nr = len, nc = 1;
  fio::flush_all();
  EXPECT_EXIT(WRSTRIP(nr, nc, 8, -1, a.data()), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  EXPECT_TRUE(has_line(o, "  attempt to write too large a matrix to ionbyn"));
  EXPECT_TRUE(has_line(o, "  elements: " + i12(401) + "    limit: " + i12(400)));
}

TEST_F(StoreDeath, TooManySlots) {
  // 5000 matrices of two slots each fill the 10000 slots.
  std::vector<double> a(std::size_t(nfb()), 1.0);
  for (int k = 1; k <= 5000; ++k) nxndir.indnxn(k) = 2 * (k - 1);
  // With 9999 slots taken one is left, but a new matrix needs two in this layout, even for a
  // single column.
  nxndir.nxnlook = 9999;
  // Matrix 77 is marked as never stored, so that the write has to reserve slots; a matrix already
  // in the directory would keep the ones it has.
  nxndir.indnxn(77) = -1000;
  int nr = nfb(), nc = 1;
  fio::flush_all();
  EXPECT_EXIT(WRSTRIP(nr, nc, 77, 0, a.data()), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(has_line(out(), "  too many strips stored on ionbyn. Increase dimension of inxn."));
}

TEST_F(Store, CheckPrint) {
  kwopts.ip(99) = 2;
  std::vector<double> a = {3.0, -4.0, 1e-13, 0.5, 1e-9, 250.0};
  // The third argument selects the label: 1 for wrstrip, 2 for rdstrip, 4 for rdnxnl. With 9 just
  // the table of sizes appears, without a sum or title. The table needs a higher print level than
  // the sum: it is absent at 2 and present at 11. A length of 0 gives a sum of zero.
  DBSTRIP(6, 5, 1, a.data());
  DBSTRIP(0, 12, 4, a.data());
  kwopts.ip(99) = 11;
  DBSTRIP(6, 5, 2, a.data());
  DBSTRIP(6, 5, 9, a.data());
  const Lines o = out();
  char sum[64];
  // The sum is 62525.25; the squares of 1e-13 and 1e-9 are too small to show in 12 decimals.
  std::snprintf(sum, sizeof sum, "%25.12f", 9.0 + 16.0 + 1e-26 + 0.25 + 1e-18 + 62500.0);
  // The counts go by absolute value and, from the second column on, are cumulative. Of the six
  // elements 1e-13 alone is below 1e-12, leaving five above it; 1e-9 drops out at 1e-8, leaving
  // four; 3, -4 and 250 exceed 1; and 250 alone exceeds 100.
  const Lines want = {
      std::string(" wrstrip      5  sum of elements**2:") + sum,
      " rdnxnl      12  sum of elements**2:           0.000000000000",
      std::string(" rdstrip      5  sum of elements**2:") + sum,
      "  rdstrip: element sizes,record " + i12(5) + i12(6),
      " <e-12  >e-12  >e-10   >e-8   >e-6   >e-4   >e-2     >1   >100",
      "      1      5      5      4      4      4      4      3      1",
      " <e-12  >e-12  >e-10   >e-8   >e-6   >e-4   >e-2     >1   >100",
      "      1      5      5      4      4      4      4      3      1",
  };
  EXPECT_EQ(o, want);
}

// ---------------------------------------------------------------------------
// Packed triangles

TEST(Packing, TpacUpacPositions) {
  for (int n = 1; n <= 7; ++n) {
    // Each element is 100 * row + column, so a wrong value shows where it came from: 203 belongs
    // to row 2, column 3.
    std::vector<double> a(std::size_t(n) * n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) a[std::size_t(i - 1 + (j - 1) * n)] = 100.0 * i + j;
    // Packs the upper triangle column by column at the front of the same array. Element (i, j)
    // goes to index j * (j - 1) / 2 + i - 1, so (2, 3) lands at 3 + 2 - 1 = 4.
    TPAC(n, a.data(), 1);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= j; ++i) EXPECT_EQ(a[std::size_t(j * (j - 1) / 2 + i - 1)], 100.0 * i + j);
    UPAC(n, a.data(), -1);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        // UPAC spreads the packed values out again, and sign -1 negates the mirrored half while
        // the diagonal keeps its sign. Element (3, 2) becomes -203, the negative of (2, 3).
        const double want = i <= j ? 100.0 * i + j : -(100.0 * j + i);
        EXPECT_EQ(a[std::size_t(i - 1 + (j - 1) * n)], want) << n << " " << i << " " << j;
      }
    }
  }
}

TEST_F(StoreDeath, IllegalSign) {
  std::vector<double> a(4, 0.0);
  fio::flush_all();
  EXPECT_EXIT(TPAC(2, a.data(), 2), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(has_line(out(), "  illegal call to tpac "));
  fio::flush_all();
  std::filesystem::resize_file(dir_ / "out", 0);
  EXPECT_EXIT(UPAC(2, a.data(), 0), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(has_line(out(), "  illegal call to upac "));
}

TEST_F(Store, TriangleRoundTrip) {
  const int n = nfb();
  auto r = random_reals(std::size_t(n) * n, 8);
  std::vector<double> a(r.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[std::size_t(i + j * n)] = r[std::size_t(std::min(i, j) + std::max(i, j) * n)];
  const std::vector<double> sym = a;
  WRNXNL(5, a.data(), 1);
  // The square array must come back unchanged from a write with sign 1, since the caller may go on
  // using it.
  EXPECT_TRUE(same_bits(a.data(), sym.data(), a.size()));
  EXPECT_EQ(nxndir.indnxnl(5), 1);
  // isign -1: the lower triangle becomes the negated mirror, diagonal kept.
  WRNXNL(3000, a.data(), -1);
  EXPECT_EQ(nxndir.indnxnl(3000), 2);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double want = i > j ? -sym[std::size_t(j + i * n)] : sym[std::size_t(i + j * n)];
      EXPECT_EQ(a[std::size_t(i + j * n)], want);
    }
  }
  std::vector<double> b(a.size(), 0.0);
  RDNXNL(5, b.data(), 1);
  EXPECT_TRUE(same_bits(b.data(), sym.data(), b.size()));
  // Sign 0 leaves the data packed, so the 78 reals of the triangle stand at the front of b in the
  // order TPAC gives them.
  RDNXNL(5, b.data(), 0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) EXPECT_EQ(b[std::size_t(j * (j - 1) / 2 + i - 1)], sym[std::size_t(i - 1 + (j - 1) * n)]);
  // A packed triangle written as it is.
  WRNXNL(5, b.data(), 0);
  // Writing matrix 5 again reuses its record, so two records remain, of 78 * 8 = 624 bytes each.
  EXPECT_EQ(nxndir.numnxnl, 2);
  EXPECT_EQ(fs::file_size("fort.82"), std::uintmax_t(2) * n * (n + 1) / 2 * 8);
}

TEST_F(StoreDeath, TriangleFailures) {
  std::vector<double> a(std::size_t(nfb()) * nfb());
  struct Case { int irec; bool write; std::string line; };
  // Matrix numbers run from 1 to 5000, and the first two cases lie just outside. 44 is a valid
  // number that was never written, which is an error for a read and has its own message.
  const Case cases[] = {
      {0, true, "  Illegal record number on unit N*(N+1)/2 " + i12(0)},
      {5001, false, "  Illegal record number on unit N*(N+1)/2 " + i12(5001)},
      {44, false, "  empty record number on unit N*(N+1)/2 " + i12(44)},
  };
  for (const Case& c : cases) {
    fio::flush_all();
    std::filesystem::resize_file(dir_ / "out", 0);
    if (c.write) {
      EXPECT_EXIT(WRNXNL(c.irec, a.data(), 1), ::testing::ExitedWithCode(1), "");
    } else {
      EXPECT_EXIT(RDNXNL(c.irec, a.data(), 1), ::testing::ExitedWithCode(1), "");
    }
    EXPECT_TRUE(has_line(out(), c.line)) << c.line;
  }
}

TEST_F(Store, TriangleTrace) {
  kwopts.ip(99) = 3;
  std::vector<double> a(std::size_t(nfb()) * nfb(), 0.0);
  WRNXNL(9, a.data(), 1);
  RDNXNL(9, a.data(), 0);
  const Lines o = out();
  // Each call prints a trace line and then a check sum. The trace line gives the matrix number,
  // its record and the length of the triangle, 78. The size is asserted so that the indexing below
  // stays in range.
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0], " wrnxnl:         9       1      78");
  EXPECT_EQ(o[1], " wrnxnl       9  sum of elements**2:           0.000000000000");
  EXPECT_EQ(o[2], " rdnxnl:         9       1      78");
}

// ---------------------------------------------------------------------------
// Sequential records

TEST_F(Store, VectorRecords) {
  // The matrix routines take the leading dimension, the items per record and the number of
  // records. With 3, 2 and 2 the third item of each column, 3.0 and 6.0, is skipped.
  const std::vector<double> x = {1.5, -2.25, 3.0, 4.0, 5.0, 6.0};
  const std::vector<std::int32_t> ia = {7, 8, 9, 10, 11, 12};
  fio::OpenSpec conn;
  conn.form = fio::Form::Unformatted;
  conn.status = fio::Status::Replace;
  conn.file = "vec.bin";
  fio::open(31, conn);
  WRVEC2(31, x.data(), 3, 2, 2);     // records (1.5, -2.25) and (4, 5)
  WRIVEC2(31, ia.data(), 3, 0, 5);   // nothing at all
  WRIVEC2(31, ia.data(), 3, 3, 2);   // (7, 8, 9) and (10, 11, 12)
  WRVEC(31, 0, x.data());            // nothing
  WRIVEC(31, 1, ia.data());
  // The file is closed before its size is taken, so that everything written has reached it.
  fio::close(31);
  // Each record framed by its byte count: 2 x (16 + 8), 2 x (12 + 8), 4 + 8.
  EXPECT_EQ(fs::file_size("vec.bin"), std::uintmax_t(2 * 24 + 2 * 20 + 12));

  conn.status = fio::Status::Old;
  fio::open(31, conn);
  std::vector<double> y(6, 0.0);
  std::vector<std::int32_t> ib(6, 0);
  RDVEC2(31, y.data(), 3, 2, 2);
  // The third and sixth places keep their zeros, because the read fills two items of each column
  // of three.
  EXPECT_EQ(y, (std::vector<double>{1.5, -2.25, 0.0, 4.0, 5.0, 0.0}));
  // If this call consumed a record, the integer read after it would start one record too late and
  // fail the comparison.
  RDIVEC2(31, ib.data(), 3, 0, 4);   // reads no record although m > 0
  RDIVEC2(31, ib.data(), 3, 3, 2);
  EXPECT_EQ(ib, ia);
  std::int32_t last = 0;
  RDIVEC(31, 1, &last);
  EXPECT_EQ(last, 7);
  fio::close(31);
}

TEST_F(StoreDeath, VectorRecordFailures) {
  fio::OpenSpec conn;
  conn.form = fio::Form::Unformatted;
  conn.status = fio::Status::Replace;
  conn.file = "empty.bin";
  fio::open(31, conn);
  std::vector<double> y(4);
  fio::flush_all();
  // The file has just been created and holds no record, so the first read meets the end of the
  // file and must end the run with code 1.
  EXPECT_EXIT(RDVEC(31, 4, y.data()), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  EXPECT_TRUE(std::any_of(o.begin(), o.end(), [](const std::string& l) {
    return l.find("Error reading from unit  31 in subr rdvec") != std::string::npos;
  }));
}

// ---------------------------------------------------------------------------
// Two processes share the store through the unit files.

// The directory the state file would carry, saved and restored raw here so
// that this test does not depend on the state file.
void save_directory(const char* name) {
  // Copies the bytes of the blocks as they lie in memory, which works because the same program
  // reads them back. load_directory must take the four blocks in the same order.
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(&basdim), sizeof basdim);
  f.write(reinterpret_cast<const char*>(&stripsz), sizeof stripsz);
  f.write(reinterpret_cast<const char*>(&striplay), sizeof striplay);
  f.write(reinterpret_cast<const char*>(&nxndir), sizeof nxndir);
}
// Puts the blocks back in the order save_directory wrote them. INITIO has to follow, as it needs
// the restored nfb and mtrip.
void load_directory(const char* name) {
  std::ifstream f(name, std::ios::binary);
  f.read(reinterpret_cast<char*>(&basdim), sizeof basdim);
  f.read(reinterpret_cast<char*>(&stripsz), sizeof stripsz);
  f.read(reinterpret_cast<char*>(&striplay), sizeof striplay);
  f.read(reinterpret_cast<char*>(&nxndir), sizeof nxndir);
}

// Stores one matrix in each way the store offers: 6 whole, 17 strip by strip, 1001 in chunks, and
// 5 as a packed triangle. The reading side rebuilds the data from the same seeds, so seeds and
// matrix numbers must agree with the test below.
void write_set(int n) {
  auto m6 = random_reals(std::size_t(n) * n, 60);
  auto m17 = random_reals(std::size_t(n) * n, 170);
  auto m1001 = random_reals(std::size_t(n) * n, 1001);
  auto t = random_reals(std::size_t(n) * n, 5);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 6, 0, m6.data());
  int c = 0;
  for (int k = 1; k <= striplay.nstrip; ++k) {
    // The width goes in as a copy because WRSTRIP may change its argument; c advances by the width
    // from the layout.
    int w = striplay.nswid(k);
    WRSTRIP(nr, w, 17, k, m17.data() + std::size_t(c) * n);
    c += striplay.nswid(k);
  }
  int len = n * n, one = 1;
  WRSTRIP(len, one, 1001, -1, m1001.data());
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i) t[std::size_t(i + j * n)] = t[std::size_t(j + i * n)];
  WRNXNL(5, t.data(), 1);
}

TEST_F(Store, SecondProcessReadsWhatTheFirstStored) {
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    // Strips of 100 columns over 24 atoms of 10 functions: three strips.
    if (k == 2) {
      // The units are still connected with the record length of the first layout, 84 reals, while
      // the new one needs 240 * 100. They are closed and the old files removed before INITIO opens
      // them again.
      for (int u : {81, 82, 69, 71, 72, 61}) fio::close(u);
      fs::remove("fort.81");
      fs::remove("fort.82");
      lay_out_strips(std::vector<int>(24, 10), 100);
      INITIO();
    }
    const int n = nfb();
    fio::flush_all();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      write_set(n);
      save_directory("dir.bin");
      // Closing the units brings all records to disk before the parent opens the files.
      for (int u : {81, 82}) fio::close(u);
      fio::flush_all();
      // _exit leaves without the fixture's teardown or the rest of the test run, both of which
      // belong to the parent. It does not flush buffers either, hence the explicit flush before
      // it.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // This process: nothing of the store but what the files and the saved
    // directory hold.
    for (int u : {81, 82, 69, 71, 72, 61}) fio::close(u);
    // The blocks still hold the parent's own layout, which would match by itself. Clearing them
    // makes sure that what is used below came from the saved directory.
    std::memset(&nxndir, 0, sizeof nxndir);
    std::memset(&striplay, 0, sizeof striplay);
    stripsz.mtrip = 0;
    basdim.nfb = 0;
    load_directory("dir.bin");
    INITIO();
    ASSERT_EQ(nfb(), n);
    std::vector<double> b(std::size_t(n) * n);
    RDSTRIP(n, n, 6, 0, b.data());
    EXPECT_TRUE(same_bits(b.data(), random_reals(b.size(), 60).data(), b.size()));
    RDSTRIP(n, n, 17, 0, b.data());
    EXPECT_TRUE(same_bits(b.data(), random_reals(b.size(), 170).data(), b.size()));
    RDSTRIP(n * n, 1, 1001, -1, b.data());
    EXPECT_TRUE(same_bits(b.data(), random_reals(b.size(), 1001).data(), b.size()));
    auto t = random_reals(b.size(), 5);
    RDNXNL(5, b.data(), 1);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(std::memcmp(&b[std::size_t(i + j * n)], &t[std::size_t(std::min(i, j) + std::max(i, j) * n)], 8), 0);
  }
}

// A gfortran program opens unit 81 with a record length of 8 * nfb * mtrip
// bytes and reads the strips by direct access.
TEST_F(Store, GfortranReadsStrips) {
  const fs::path oracle = bin_dir() / "store_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  const int n = nfb();
  auto a = random_reals(std::size_t(n) * n, 11);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, 6, 0, a.data());
  // Closing the unit completes the file before another program opens it.
  fio::close(81);
  {
    std::ofstream in("oracle.in");
    in << n << " " << stripsz.mtrip << " " << nxndir.numnxn << "\n";
  }
  ASSERT_EQ(std::system((oracle.string() + " < oracle.in > oracle.out").c_str()), 0);
  // One line per real of each record: record, position, bits in hex.
  std::ifstream f("oracle.out");
  int rec = 0, pos = 0;
  std::string hex;
  std::size_t checked = 0;
  while (f >> rec >> pos >> hex) {
    const int strip = rec;  // matrix 6 was the first matrix: records 1, 2
    const int width = striplay.nswid(strip);
    // Record 2 holds 5 columns of 12 reals, so positions 61 to 84 are padding and their content is
    // not checked.
    if (pos > n * width) continue;  // padding
    const std::size_t col0 = strip == 1 ? 0 : std::size_t(striplay.nswid(1));
    std::uint64_t bits;
    std::memcpy(&bits, &a[col0 * n + std::size_t(pos - 1)], 8);
    char want[17];
    // 16 hexadecimal digits and the terminating null just fill the 17 characters.
    std::snprintf(want, sizeof want, "%016llX", static_cast<unsigned long long>(bits));
    EXPECT_EQ(hex, want) << rec << " " << pos;
    ++checked;
  }
  // Without this count an empty or cut-off oracle.out would pass, since the loop would have
  // nothing to compare.
  EXPECT_EQ(checked, a.size());
}

}  // namespace
