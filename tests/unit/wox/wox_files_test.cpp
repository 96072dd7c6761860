// The CI work files: block counts of the three vector layouts, the record
// primitives (short records padded with zeros, zero-length sequential
// records, failed reads ending the run), and the routines that clear, fill
// and copy the vector files. The files are checked through their bytes,
// decoded with the layout's closed form: value v of CSF I lies in record
// ceil(I/per) at place (i-1) width + v.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The units whose records hold reclen reals. Units 90 (sequential) and 93 (direct integer records)
// are used here too but stay off this list, because their records have lengths of their own.
constexpr int kVectorUnits[] = {75, 76, 77, 51, 52, 53, 54};

// Rounds up for positive b without floating point: 301 CSFs at 120 a record give 420 / 120 = 3
// records.
int ceil_div(int a, int b) { return (a + b - 1) / b; }

// Index (0-based) of value v of CSF I in a file of records of reclen
// reals, per CSFs a record, width values each.
std::size_t position(int I, int v, int per, int width, int reclen) {
  // I, v and the record number count from 1, the result from 0. With reclen 602 in the five-slot
  // layout (per 120, width 5), CSF 301 lies in record 3 as its 61st CSF, so its value 2 is at
  // 2*602 + 60*5 + 1 = 1505.
  const int rec = ceil_div(I, per);
  const int i = I - (rec - 1) * per;
  // The step from record to record is reclen, not per * width. In the example above 120 * 5 = 600,
  // so two reals at the end of each record belong to no CSF.
  return std::size_t(rec - 1) * std::size_t(reclen) + std::size_t(i - 1) * std::size_t(width) + std::size_t(v - 1);
}

std::string file_of(int unit) { return "fort." + std::to_string(unit); }

// The reals of a unit's file, every unit flushed first.
std::vector<double> reals_of(const JobDir& dir, int unit) {
  const std::string bytes = dir.text(file_of(unit));
  std::vector<double> v(bytes.size() / sizeof(double));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  // The division above drops a trailing partial real, so a file that ends inside a real is
  // reported here rather than shortened silently.
  EXPECT_EQ(bytes.size() % sizeof(double), 0u) << file_of(unit);
  return v;
}

// Writes the reals as whole records of reclen reals each.
void put_records(int unit, int reclen, const std::vector<double>& all) {
  // A fatal assertion in a helper returns from the helper alone; the calling test carries on after
  // it.
  ASSERT_EQ(all.size() % std::size_t(reclen), 0u);
  // Record numbers start at 1, so the reals from k * reclen on go to record k + 1.
  for (std::size_t k = 0; k * reclen < all.size(); ++k)
    fio::dwrite(unit, std::int64_t(k + 1), all.data() + k * reclen, std::size_t(reclen) * sizeof(double));
}

// Reports the first difference only: the files hold up to a million reals.
void expect_same(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // The sizes must agree before the comparison: std::mismatch is given no end for the second range
  // and would run past a shorter one. The assertion returns before that can happen.
  ASSERT_EQ(got.size(), want.size()) << what << ": file size in reals";
  const auto d = std::mismatch(got.begin(), got.end(), want.begin());
  if (d.first != got.end())
    ADD_FAILURE() << what << ": real " << (d.first - got.begin()) << " is " << *d.first << ", expected " << *d.second;
}

// Fixture for the tests that touch unit files. The routines take much of their input from the
// civec and ciconf blocks rather than from arguments, so SetUp resets both blocks and a test then
// calls open_files to set the layout and get empty vector files.
class WorkFiles : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({75, 76, 77, 51, 52, 53, 54, 90, 93});
    // Blocks filled by one test would otherwise still hold its layout words when the next test
    // starts.
    civec = civec_blk{};
    ciconf = ciconf_blk{};
  }

  // The layout words as the driver sets them, and the seven vector files
  // opened on fresh files of the folder.
  void open_files(int ncsf, int reclen, int resetflag = 1, int nbasis = 2) {
    // Tests call this again for each row of their tables, often with another reclen. Closing and
    // removing the files first keeps records of the previous row out of the next one; removing a
    // file that does not exist is no error.
    for (int u : kVectorUnits) {
      if (fio::is_open(u)) fio::close(u);
      fs::remove(dir_ / file_of(u));
    }
    ciconf.ncsf = ncsf;
    civec.reclen = reclen;
    // Two vectors and five slots are the widths behind the reclen / 2 and reclen / 5 CSFs a record
    // that the tests compute for the two-vector and five-slot files.
    civec.nsubv = 2;
    civec.maxsub = 5;
    civec.nbasis = nbasis;
    civec.resetflag = resetflag;
    IOWOX3(reclen);
  }

  // Runs body in a death-test child with the output unit on a fresh file,
  // expects the file layer's exit code 2 and returns that file's lines.
  template <class F>
  Lines io_failure(F body) {
    // The body ends its process, so it runs in a child. Its message reaches the parent only
    // through the file io.out; the empty pattern accepts whatever the child puts on standard
    // error.
    EXPECT_EXIT(
        {
          dir_.connect_output("io.out");
          body();
        },
        ::testing::ExitedWithCode(2), "");
    return read_lines(dir_ / "io.out");
  }
};

// ---------------------------------------------------------------------------
// Block counts

TEST(BlockCount, Table) {
  // q and r are quotient and remainder of ncsf / per, nrec is the number of records and last the
  // CSFs in the final one. For 301 and 120: q = 2, r = 61, nrec = 3, last = 61. When r is 0 the
  // final record is full, so last is per and not 0, as for 600 and 120.
  struct Row {
    const char* name;
    int ncsf, per, q, r, nrec, last;
  };
  // The per values follow from reclen: 602 gives 602 for plain, 301 for two-vector and 602 / 5 =
  // 120 for five-slot records; 200000 gives 200000, 100000 and 40000.
  const Row rows[] = {
      {"reclen 602, ncsf 301: five-slot", 301, 120, 2, 61, 3, 61},
      {"reclen 602, ncsf 301: two-vector", 301, 301, 1, 0, 1, 301},
      {"reclen 602, ncsf 301: plain", 301, 602, 0, 301, 1, 301},
      {"reclen 200000, ncsf 250000: plain", 250000, 200000, 1, 50000, 2, 50000},
      {"reclen 200000, ncsf 250000: two-vector", 250000, 100000, 2, 50000, 3, 50000},
      {"reclen 200000, ncsf 250000: five-slot", 250000, 40000, 6, 10000, 7, 10000},
      {"exact multiple", 600, 120, 5, 0, 5, 120},
      {"exact multiple, large", 240000, 40000, 6, 0, 6, 40000},
      {"ncsf equal to per", 300, 300, 1, 0, 1, 300},
      {"ncsf below per", 3, 300, 0, 3, 1, 3},
      {"one past a multiple", 241, 120, 2, 1, 3, 1},
      {"one CSF a record", 7, 1, 7, 0, 7, 1},
  };
  for (const Row& c : rows) {
    SCOPED_TRACE(c.name);
    const BlockCount b = block_count(c.ncsf, c.per);
    EXPECT_EQ(b.per, c.per);
    EXPECT_EQ(b.q, c.q);
    EXPECT_EQ(b.r, c.r);
    EXPECT_EQ(b.nrec, c.nrec);
    EXPECT_EQ(b.last, c.last);
  }
}

TEST(BlockCount, RecordsCoverEveryCsfOnce) {
  // nrec = ceil(ncsf/per), all records but the last full, the last 1..per.
  for (int per = 1; per <= 40; ++per) {
    for (int ncsf = 1; ncsf <= 200; ++ncsf) {
      const BlockCount b = block_count(ncsf, per);
      ASSERT_EQ(b.nrec, ceil_div(ncsf, per)) << ncsf << " / " << per;
      // Together with the range check below, this fixes last uniquely. For ncsf 80 and per 40 the
      // pair nrec 3, last 0 would also satisfy the sum, but a last of 0 is out of range.
      ASSERT_EQ((b.nrec - 1) * per + b.last, ncsf) << ncsf << " / " << per;
      ASSERT_TRUE(b.last >= 1 && b.last <= per) << ncsf << " / " << per;
    }
  }
}

// ---------------------------------------------------------------------------
// Record primitives

TEST_F(WorkFiles, ShortRealRecordsReadBackPaddedWithZeros) {
  open_files(1000, 300);
  // Records 1 and 2 are first filled with a non-zero value, so that a shorter write which left the
  // old tail in place would show up as sevens.
  const std::vector<double> sevens(300, 7.0);
  DWRITE(54, sevens.data(), 300, 1);
  DWRITE(54, sevens.data(), 300, 2);
  const double three[3] = {1.5, -2.5, 3.5};
  DWRITE(54, three, 3, 1);  // over a full record
  DWRITE(54, three, 2, 4);  // beyond the end, past a gap (record 3)
  DWRITE(54, three, -1, 2);  // no values: a record of zeros

  // Four records of 300 reals: record 1 starts with the three values, records 2 and 3 are zeros,
  // and record 4 starts at 3 * 300 = 900 with two values.
  std::vector<double> want(4 * 300, 0.0);
  std::copy_n(three, 3, want.begin());
  std::copy_n(three, 2, want.begin() + 900);
  expect_same(reals_of(dir_, 54), want, "unit 54");

  // One place more than a record holds. The filler -9 occurs nowhere in the file, so an overrun or
  // an unwanted read can be told from data.
  std::vector<double> back(301, -9.0);
  DREAD(54, back.data(), 300, 1);
  EXPECT_EQ(std::vector<double>(back.begin(), back.begin() + 4), (std::vector<double>{1.5, -2.5, 3.5, 0.0}));
  EXPECT_EQ(back[299], 0.0);
  EXPECT_EQ(back[300], -9.0);  // n values, no more
  DREAD(54, back.data(), 300, 3);  // the gap reads as zeros
  EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 300, [](double x) { return x == 0.0; }));
  // Refilled because the gap read left zeros, which would hide whether the next call touched the
  // buffer.
  back.assign(301, -9.0);
  DREAD(54, back.data(), -5, 4);  // nothing read
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](double x) { return x == -9.0; }));
}

TEST_F(WorkFiles, ShortIntegerRecordsReadBackPaddedWithZeros) {
  IOWOX2(8);  // records of 8 integers
  const std::int32_t full[8] = {11, 12, 13, 14, 15, 16, 17, 18}, three[3] = {-1, 2, -3};
  IWRITED(93, full, 8, 1);
  IWRITED(93, full, 8, 2);
  IWRITED(93, three, 3, 1);
  IWRITED(93, three, 2, 4);
  IWRITED(93, full, -2, 2);  // no integers: a record of zeros

  // The ninth place is a guard: reading eight integers must leave its 99 alone.
  std::int32_t back[9];
  std::fill_n(back, 9, 99);
  IREAD(93, back, 8, 1);
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 9), (std::vector<std::int32_t>{-1, 2, -3, 0, 0, 0, 0, 0, 99}));
  IREAD(93, back, 8, 2);
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 8), std::vector<std::int32_t>(8, 0));
  IREAD(93, back, 8, 3);  // the gap
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 8), std::vector<std::int32_t>(8, 0));
  IREAD(93, back, 8, 4);
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 8), (std::vector<std::int32_t>{-1, 2, 0, 0, 0, 0, 0, 0}));
  std::fill_n(back, 9, 99);
  IREAD(93, back, -1, 4);  // nothing read
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 9), std::vector<std::int32_t>(9, 99));
  // Four records of eight 4-byte integers, 128 bytes: the short writes still occupy whole records,
  // and so does the gap at record 3.
  EXPECT_EQ(dir_.text(file_of(93)).size(), 4u * 8u * 4u);
}

TEST_F(WorkFiles, SequentialRecordsRoundTripIncludingEmptyOnes) {
  // Makes one record of 60000 bytes, set between short and empty ones so that a wrong length would
  // put the later reads out of step.
  std::vector<std::int32_t> big(15000);
  for (int i = 0; i < 15000; ++i) big[i] = 3 * i - 7;
  const std::int32_t a[3] = {1, 2, 3}, b[1] = {7}, c[3] = {4, 5, 6};
  IWRITE(90, a, 3);
  IWRITE(90, a, 0);
  IWRITE(90, b, 1);
  IWRITE(90, big.data(), 15000);
  IWRITE(90, a, -4);  // counts as 0
  IWRITE(90, c, 3);
  IWRITE(90, b, 1);

  fio::flush(90);
  const Lines frames = read_frames(dir_ / file_of(90));
  ASSERT_EQ(frames.size(), 7u);
  // Bytes of data in each record, four for each integer; the counts 0 and -4 both leave a record
  // of length 0 that still takes its place in the sequence.
  const std::size_t sizes[] = {12, 0, 4, 60000, 0, 12, 4};
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(frames[k].size(), sizes[k]) << "record " << k + 1;

  fio::rewind(90);
  std::vector<std::int32_t> back(15001, -1);
  IREADO(90, back.data(), 3);
  EXPECT_EQ(std::vector<std::int32_t>(back.begin(), back.begin() + 4), (std::vector<std::int32_t>{1, 2, 3, -1}));
  back.assign(15001, -1);
  // Reading no values must still consume the empty record. Otherwise the next read would meet it
  // and find too few bytes for its one integer.
  IREADO(90, back.data(), 0);  // the empty record
  EXPECT_EQ(back[0], -1);
  IREADO(90, back.data(), 1);
  EXPECT_EQ(back[0], 7);
  IREADO(90, back.data(), 15000);
  EXPECT_EQ(std::vector<std::int32_t>(back.begin(), back.begin() + 15000), big);
  EXPECT_EQ(back[15000], -1);
  IREADO(90, back.data(), 0);
  back.assign(4, -1);
  IREADO(90, back.data(), 2);  // a longer record: the rest is skipped
  EXPECT_EQ(back, (std::vector<std::int32_t>{4, 5, -1, -1}));
  IREADO(90, back.data(), 1);  // the next record, not the rest of the last
  EXPECT_EQ(back[0], 7);
}

TEST_F(WorkFiles, FailedReadsEndTheRunWithTheFileLayersLine) {
  // prepare runs in the test process and leaves the file in the state the case needs; fail then
  // runs in the child and is expected to end it with the given line.
  struct Row {
    const char* name;
    std::function<void()> prepare, fail;
    std::string line;
  };
  // Static, so that the lambdas in the table can use the buffers without capturing them.
  static std::int32_t ints[4];
  static double reals[300];
  const Row rows[] = {
      {"sequential record shorter than the read",
       [] {
         IWRITE(90, ints, 1);
         fio::rewind(90);
       },
       [] { IREADO(90, ints, 3); },
       " I/O error on unit 90 (file fort.90): read: record of 4 bytes, 12 bytes requested"},
      {"sequential read past the last record",
       [] {
         // The empty record can be read once with success; the second read finds no record, which
         // is an error even though it asks for no values.
         IWRITE(90, ints, 0);
         fio::rewind(90);
         IREADO(90, ints, 0);
       },
       [] { IREADO(90, ints, 0); },
       " I/O error on unit 90 (file fort.90): read: end of file"},
      {"direct real record beyond the end", [] { DWRITE(54, reals, 300, 1); }, [] { DREAD(54, reals, 300, 2); },
       " I/O error on unit 54 (file fort.54): read: record 2 is beyond the end of the file"},
      {"direct integer read of no values beyond the end", [] { IWRITED(93, ints, 4, 1); },
       [] { IREAD(93, ints, 0, 5); },
       " I/O error on unit 93 (file fort.93): read: record 5 is beyond the end of the file"},
  };
  // Unit 93 is opened once, before the loop, since a single row uses it. Its file then holds one
  // record, so asking for record 5 fails although no integers are wanted.
  IOWOX2(4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    open_files(1000, 300);
    // open_files does not cover unit 90, so its file is closed and removed here to give each row
    // an empty sequential file.
    fio::close(90);
    fs::remove(dir_ / file_of(90));
    r.prepare();
    EXPECT_EQ(io_failure(r.fail), Lines{r.line});
  }
}

// ---------------------------------------------------------------------------
// Clearing the H diagonal and the start-space matrix

TEST_F(WorkFiles, ZeroHiiClearsEveryPlainRecord) {
  struct Row {
    int ncsf, reclen;
  };
  // These take 1, 1, 4 and 3 records. The last two differ in whether the final record is partly
  // used (1000 = 3 * 300 + 100) or exactly full.
  for (const Row c : {Row{301, 602}, Row{100, 300}, Row{1000, 300}, Row{900, 300}}) {
    SCOPED_TRACE(std::to_string(c.ncsf) + " CSFs, reclen " + std::to_string(c.reclen));
    open_files(c.ncsf, c.reclen);
    const int nrec = ceil_div(c.ncsf, c.reclen);
    put_records(54, c.reclen, std::vector<double>(std::size_t(nrec) * c.reclen, 9.5));
    ciconf.ncsf = 1;  // the arguments rule, not the block
    // The extra place guards the end of the buffer. The caller's buffer serves as the record of
    // zeros, so its first reclen values are expected to be zero afterwards.
    std::vector<double> buf(c.reclen + 1, 4.0);
    ZEROHII(c.ncsf, c.reclen, buf.data());
    expect_same(reals_of(dir_, 54), std::vector<double>(std::size_t(nrec) * c.reclen, 0.0), "unit 54");
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end() - 1, [](double x) { return x == 0.0; }));
    EXPECT_EQ(buf.back(), 4.0);
  }
}

// The array has 300 * 300 + 1 values, so even n = 300 leaves one that must survive. The cleared
// values are contiguous: n = 3 clears the first nine, not a 3 by 3 corner of a matrix with columns
// of 300.
TEST(ZeroMat, ClearsTheLeadingNSquaredValues) {
  for (int n : {300, 3, 1}) {
    std::vector<double> a(90001, 2.0);
    ZEROMAT(n, a.data());
    const std::size_t nn = std::size_t(n) * n;
    EXPECT_TRUE(std::all_of(a.begin(), a.begin() + nn, [](double x) { return x == 0.0; })) << n;
    EXPECT_TRUE(std::all_of(a.begin() + nn, a.end(), [](double x) { return x == 2.0; })) << n;
  }
}

// ---------------------------------------------------------------------------
// The start-space index list

TEST_F(WorkFiles, SortFastListsTheFirst300Csfs) {
  struct Row {
    int ncsf, reclen;
  };
  // Covers fewer CSFs than 300, exactly 300 and more. Since each reclen is at least 300, the list
  // fits in record 1 and later records must be zero.
  const Row rows[] = {{100, 300}, {300, 300}, {301, 602}, {1000, 300}, {1000, 310}, {250000, 200000}};
  for (const Row& c : rows) {
    SCOPED_TRACE(std::to_string(c.ncsf) + " CSFs, reclen " + std::to_string(c.reclen));
    open_files(c.ncsf, c.reclen);
    const int nrec = ceil_div(c.ncsf, c.reclen);
    // Old contents of 9.5 reveal a record that SORTFAST fails to rewrite.
    put_records(75, c.reclen, std::vector<double>(std::size_t(nrec) * c.reclen, 9.5));
    std::vector<double> buf(c.reclen, 3.0);
    SORTFAST(buf.data());
    std::vector<double> want(std::size_t(nrec) * c.reclen, 0.0);
    for (int I = 1; I <= std::min(c.ncsf, 300); ++I) want[position(I, 1, c.reclen, 1, c.reclen)] = I;
    expect_same(reals_of(dir_, 75), want, "unit 75");
  }
}

TEST_F(WorkFiles, SortFastRefusesRecordsShorterThanTheStartSpace) {
  // The record length decides, not the CSF count: 100 CSFs would fit in 299 reals, yet the run
  // ends.
  open_files(100, 299);
  std::vector<double> buf(299);
  EXPECT_EQ(dir_.fatal_message([&] { SORTFAST(buf.data()); }), Lines{" LNHII  LT NSMALL IN SORTFAST"});
  // The refusal comes before any write, so the file of the list is still empty.
  EXPECT_EQ(dir_.text(file_of(75)), "");
}

// ---------------------------------------------------------------------------
// The start vectors

// evec(k, v) = 1000 v + k: every column distinct, none zero.
std::vector<double> start_eigenvectors() {
  // Stored by columns of 300: evec(2, 3) = 3002 is at index 1 + 300 * 2 = 601. As k stays below
  // 1000, a wrong value in a file tells which row and column it came from.
  std::vector<double> e(90000);
  for (int v = 1; v <= 300; ++v)
    for (int k = 1; k <= 300; ++k) e[std::size_t(k - 1) + 300 * std::size_t(v - 1)] = 1000.0 * v + k;
  return e;
}

TEST_F(WorkFiles, CvecWrt0ExpandsTheStartVectorsInBothLayouts) {
  struct Row {
    const char* name;
    int ncsf, reclen;
    // Index of CSF I on unit 75, as written there; null: SORTFAST's list.
    double (*index)(int I);
  };
  // With reclen 310 the records hold 155 and 62 CSFs; 155 is no multiple of 62, so the two output
  // files fill their records at different CSFs. The scrambled list gives CSF 1 the value 8.25,
  // read as 8, and its largest value is 300.25, read as 300. CSF 301 gets 8 again, so two CSFs may
  // share a row.
  const Row rows[] = {
      {"301 CSFs", 301, 602, nullptr},
      {"fewer CSFs than the start space", 100, 300, nullptr},
      {"records of both layouts out of step", 1000, 310, nullptr},
      {"250000 CSFs", 250000, 200000, nullptr},
      // Every other CSF in the start space, in scrambled order; the index
      // is the value truncated.
      {"a scrambled list", 301, 602, [](int I) { return I % 2 ? (7 * I) % 300 + 1.25 : 0.0; }},
  };
  const std::vector<double> evec = start_eigenvectors();
  for (const Row& c : rows) {
    SCOPED_TRACE(c.name);
    open_files(c.ncsf, c.reclen);
    // Distinct non-zero fillers, so that a buffer written out without being cleared shows up and
    // can be traced.
    std::vector<double> buf(c.reclen, 5.0), out2(c.reclen, 6.0), out5(c.reclen, 7.0);
    std::vector<int> index(c.ncsf + 1, 0);
    if (c.index) {
      const int nrec = ceil_div(c.ncsf, c.reclen);
      std::vector<double> list(std::size_t(nrec) * c.reclen, 0.0);
      for (int I = 1; I <= c.ncsf; ++I) {
        list[position(I, 1, c.reclen, 1, c.reclen)] = c.index(I);
        index[I] = int(c.index(I));
      }
      put_records(75, c.reclen, list);
    } else {
      // This must come before CVECWRT0, which finds the start-space index of each CSF on unit 75.
      SORTFAST(buf.data());
      for (int I = 1; I <= std::min(c.ncsf, 300); ++I) index[I] = I;
    }
    CVECWRT0(buf.data(), out2.data(), out5.data(), evec.data());

    const int per2 = c.reclen / 2, per5 = c.reclen / 5;
    std::vector<double> want2(std::size_t(ceil_div(c.ncsf, per2)) * c.reclen, 0.0);
    std::vector<double> want5(std::size_t(ceil_div(c.ncsf, per5)) * c.reclen, 0.0);
    for (int I = 1; I <= c.ncsf; ++I) {
      // A CSF outside the start space keeps zeros in both files.
      if (index[I] == 0) continue;
      // There are two start vectors, so slots 3 to 5 on unit 77 stay zero. For CSF 63, vector 2
      // and reclen 310, the value 2063 goes to real 62*2 + 1 = 125 of unit 76 and to real 310 + 1
      // = 311 of unit 77.
      for (int v = 1; v <= 2; ++v) {
        const double x = evec[std::size_t(index[I] - 1) + 300 * std::size_t(v - 1)];
        want2[position(I, v, per2, 2, c.reclen)] = x;
        want5[position(I, v, per5, 5, c.reclen)] = x;
      }
    }
    expect_same(reals_of(dir_, 76), want2, "unit 76");
    expect_same(reals_of(dir_, 77), want5, "unit 77");
  }
}

// ---------------------------------------------------------------------------
// The sigma files

TEST_F(WorkFiles, ZeroSigClearsTheSigmaFileOfThePass) {
  struct Row {
    int resetflag, pass;
  };
  const int ncsf = 1000, reclen = 310, nrec5 = ceil_div(ncsf, reclen / 5);  // 17
  // Pass 3 is paired with both flags because it also clears unit 53; the later passes must leave
  // that unit as it was.
  for (const Row c : {Row{1, 3}, Row{0, 3}, Row{1, 4}, Row{0, 4}, Row{0, 6}, Row{1, 7}}) {
    SCOPED_TRACE("resetflag " + std::to_string(c.resetflag) + ", pass " + std::to_string(c.pass));
    open_files(ncsf, reclen, c.resetflag);
    // One record more than the five-slot layout has, in every sigma file.
    const std::size_t size = std::size_t(nrec5 + 1) * reclen;
    std::vector<double> before[3];
    const int units[3] = {51, 52, 53};
    for (int u = 0; u < 3; ++u) {
      before[u].resize(size);
      // No value is zero and the unit number is part of each, so both clearing and a mix-up of
      // files can be seen.
      for (std::size_t j = 0; j < size; ++j) before[u][j] = 100.0 * units[u] + double(j);
      put_records(units[u], reclen, before[u]);
    }
    std::vector<double> buf(reclen, 8.0);
    ZEROSIG(c.pass, buf.data());
    for (int u = 0; u < 3; ++u) {
      // resetflag picks unit 51 or 52, and the pass decides on unit 53. Row {1, 3} clears 51 and
      // 53, row {0, 4} clears 52 alone.
      const bool cleared = units[u] == (c.resetflag == 1 ? 51 : 52) || (units[u] == 53 && c.pass == 3);
      std::vector<double> want = before[u];
      // The five-slot record count applies to the other files too: 17 records are cleared, though
      // 1000 CSFs need just 7 two-vector or 4 plain records. The 18th must survive.
      if (cleared) std::fill_n(want.begin(), std::size_t(nrec5) * reclen, 0.0);
      expect_same(reals_of(dir_, units[u]), want, "unit " + std::to_string(units[u]));
    }
  }
}

TEST_F(WorkFiles, SigFillCopiesTheSigmaVectorsIntoTheirSlots) {
  struct Row {
    int ncsf, reclen, resetflag, nbasis;
  };
  // With resetflag 1 both vectors of unit 51 go to slots 1 and 2. With 0 the single vector of unit
  // 52 goes to slot nbasis, tried here as 3, 4 and 5.
  const Row rows[] = {{301, 602, 1, 2}, {301, 602, 0, 3}, {1000, 310, 1, 2}, {1000, 310, 0, 4},
                      {1000, 310, 0, 5}, {100, 300, 0, 3}};
  for (const Row& c : rows) {
    SCOPED_TRACE(std::to_string(c.ncsf) + " CSFs, reclen " + std::to_string(c.reclen) + ", resetflag " +
                 std::to_string(c.resetflag) + ", nbasis " + std::to_string(c.nbasis));
    open_files(c.ncsf, c.reclen, c.resetflag, c.nbasis);
    const int per1 = c.reclen, per2 = c.reclen / 2, per5 = c.reclen / 5;
    // Unit 53: every real distinct; units 52 (plain) and 51 (two-vector):
    // sigma value v of CSF I as -(I + v/4), -I.
    std::vector<double> before(std::size_t(ceil_div(c.ncsf, per5)) * c.reclen);
    // Old values are positive and the sigma values negative, so a slot shows whether it was
    // overwritten; the quarter steps further show which file and vector it came from.
    for (std::size_t j = 0; j < before.size(); ++j) before[j] = 1.0e6 + double(j);
    put_records(53, c.reclen, before);
    std::vector<double> sig1(std::size_t(ceil_div(c.ncsf, per1)) * c.reclen, 0.0);
    std::vector<double> sig2(std::size_t(ceil_div(c.ncsf, per2)) * c.reclen, 0.0);
    for (int I = 1; I <= c.ncsf; ++I) {
      sig1[position(I, 1, per1, 1, c.reclen)] = -double(I);
      for (int v = 1; v <= 2; ++v) sig2[position(I, v, per2, 2, c.reclen)] = -(I + 0.25 * v);
    }
    put_records(52, c.reclen, sig1);
    put_records(51, c.reclen, sig2);

    std::vector<double> dst(c.reclen, 1.0), src(c.reclen, 2.0);
    SIGFILL(dst.data(), src.data());

    const std::vector<double> after = reals_of(dir_, 53);
    // Slots are filled inside existing records, so the file must not grow or shrink.
    ASSERT_EQ(after.size(), before.size());
    int wrong = 0;
    for (int I = 1; I <= c.ncsf; ++I) {
      for (int v = 1; v <= 5; ++v) {
        const std::size_t p = position(I, v, per5, 5, c.reclen);
        // Slots that are not a target must keep their old value, which catches a record written
        // back without first being read.
        double want = before[p];
        if (c.resetflag == 1 && v <= 2) want = -(I + 0.25 * v);
        if (c.resetflag == 0 && v == c.nbasis) want = -double(I);
        // Exact comparison is right here: the values are copied, not computed, and quarters are
        // exact in binary. At most three differences are printed, while the count covers the rest.
        if (after[p] != want && ++wrong <= 3)
          ADD_FAILURE() << "CSF " << I << " slot " << v << ": " << after[p] << ", expected " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
