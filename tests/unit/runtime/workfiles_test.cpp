// Direct-access work files: record lengths of the units, the padded record
// write and its scratch block, reopening in a later program, the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Integer division drops a trailing fragment under 8 bytes, and a file that can't be opened gives
// an empty vector.
std::vector<double> file_reals(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<double> v(b.size() / 8);
  std::memcpy(v.data(), b.data(), v.size() * 8);
  return v;
}

class WorkFiles : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest::SetUp();
    // ip(5) = 1 keeps the FMALLOC trace off; nfb and mtrip fix the record lengths that the tests
    // expect.
    kwopts.ip(5) = 1;
    basdim.nfb = 12;
    stripsz.mtrip = 7;
  }
  // The openers connect units all over 7..99.
  void TearDown() override {
    // Unit connections outlive a fixture, so whatever a test left open is closed here.
    for (int u = 7; u <= 99; ++u) {
      if (fio::is_open(u)) fio::close(u);
    }
  }
  Lines out() { return dir_.lines(); }
};
using WorkFilesDeath = WorkFiles;

TEST_F(WorkFiles, RecordLengths) {
  INITIO();
  struct Case { int unit; std::int64_t recl; };
  // Lengths count 4-byte words, two per real: unit 82 has 12 * 13 = 156 words, which is 78 reals.
  const Case cases[] = {{81, 2 * 12 * 7}, {82, 12 * 13}, {69, 256}, {71, 256}, {72, 256}, {61, 746}};
  for (const Case& c : cases) {
    EXPECT_EQ(fio::inquire_recl(c.unit), c.recl) << c.unit;
    EXPECT_EQ(fio::inquire_name(c.unit), fio::default_name(c.unit));
  }
  IOWOX2(33);
  EXPECT_EQ(fio::inquire_recl(93), 33);
  IOWOX3(10);
  for (int u : {75, 76, 77, 51, 52, 53, 54}) EXPECT_EQ(fio::inquire_recl(u), 20) << u;
  INITIO6(9);
  EXPECT_EQ(fio::inquire_recl(78), 18);
  // Unit 77 was 20 after IOWOX3(10), so INITIO6 must connect it again with the new length.
  EXPECT_EQ(fio::inquire_recl(77), 18);
  // Set before INITIOCP, whose lengths scale with nocc: 2 * 12 * 3 = 72 and 2 * 9 * 3 = 54.
  orbcnt.nocc = 3;
  INITIOCP();
  EXPECT_EQ(fio::inquire_recl(78), 2 * 12 * 3);
  EXPECT_EQ(fio::inquire_recl(79), 2 * 9 * 3);
}

TEST_F(WorkFiles, PaddedWriteTakesOneBlockOfTheRecordSize) {
  INITIO();
  const std::int64_t arrays = memtab.numarr;
  kwopts.ip(5) = 3;  // FMALLOC traces every block it takes
  const std::vector<double> x = {1.0, 2.0, 3.0, 4.0, 5.0};
  WRVECD(82, 0, x.data(), 1);    // nothing
  // Record 2 goes out before record 1, so the write must be placed by record number and not by
  // call order.
  WRVECD(82, 5, x.data(), 2);    // padded: one scratch block
  std::vector<double> full(78, 0.5);
  WRVECD(82, 78, full.data(), 1);  // exactly a record: no block
  kwopts.ip(5) = 1;
  EXPECT_EQ(memtab.numarr, arrays);
  const Lines o = out();
  EXPECT_EQ(std::count(o.begin(), o.end(), "  fmalloc wrvecd  "), 1) << ::testing::PrintToString(o);
  // Closed first so that the file on disk is complete when it is read back.
  fio::close(82);
  const auto v = file_reals("fort.82");
  // Five reals still occupy a whole record, hence 2 * 78; the contents of the padding are not
  // checked.
  ASSERT_EQ(v.size(), 2u * 78);
  for (int i = 0; i < 78; ++i) EXPECT_EQ(v[std::size_t(i)], 0.5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v[std::size_t(78 + i)], x[std::size_t(i)]);
}

TEST_F(WorkFiles, LaterProgramFindsTheRecords) {
  INITIO();
  // 84 reals are 168 words, exactly one record of unit 81.
  std::vector<double> a(84), b(84);
  // Multiples of 0.25 are exact in binary, and the round trip must return them bit for bit.
  for (int i = 0; i < 84; ++i) a[std::size_t(i)] = i * 0.25 - 3;
  WRVECD(81, 84, a.data(), 3);
  for (int u : {81, 82, 69, 71, 72, 61}) fio::close(u);
  INITIO();  // opened again without a status: the file keeps its records
  fio::dread(81, 3, b.data(), 84 * 8);
  EXPECT_EQ(a, b);
}

TEST_F(WorkFilesDeath, Refusals) {
  INITIO();
  std::vector<double> x(200, 1.0);
  // The death test forks, and output still buffered here could be written a second time by the
  // exiting child.
  fio::flush_all();
  // 79 reals are one more than the record holds.
  EXPECT_EXIT(WRVECD(82, 79, x.data(), 1), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(fs::exists("fort.82") && fs::file_size("fort.82") > 0);
  fio::flush_all();
  // Record numbers start at 1, so 0 is refused even though the length fits.
  EXPECT_EXIT(WRVECD(82, 78, x.data(), 0), ::testing::ExitedWithCode(1), "");
  Lines o = out();
  EXPECT_TRUE(std::any_of(o.begin(), o.end(), [](const std::string& l) { return l.find("wrvecd") != std::string::npos; }));
  fio::flush_all();
  // The output is emptied so that the line found next can only come from the last call, a short
  // write that takes the padded path and reports as wrvecd2.
  std::filesystem::resize_file(dir_ / "out", 0);
  EXPECT_EXIT(WRVECD(82, 5, x.data(), -2), ::testing::ExitedWithCode(1), "");
  o = out();
  EXPECT_TRUE(std::any_of(o.begin(), o.end(), [](const std::string& l) { return l.find("wrvecd2") != std::string::npos; }));
}

}  // namespace
