// Work-array allocator: guards, fill, the block table, traces, the fatal
// paths, and the arena below it.
//
// Expected lines are written out by hand in the layouts gfortran gives the
// same WRITE statements (list-directed integers in 12 columns, E21.15 of the
// guard word "0.314159297943115E+01"); numbers that depend on where a block
// landed are formatted here with printf.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "start/memprim.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

constexpr double kGuardValue = 3.1415929794311523;  // 3.1415929 in single precision
const char* const kGuardText = "0.314159297943115E+01";

std::string fmt(const char* f, long long a) {
  char b[256];
  std::snprintf(b, sizeof b, f, a);
  return b;
}
// A list-directed line " text" followed by 32-bit integers (12 columns each).
std::string ld(const std::string& text, std::initializer_list<long long> ints = {}) {
  std::string s = " " + text;
  for (long long i : ints) s += fmt("%12lld", i);
  return s;
}
std::string guard_line(const char* which, const char* verb, const char* name, long long at, const char* value) {
  char b[256];
  std::snprintf(b, sizeof b, "%s %s \"%-8s\": bw(%12lld) = %s", which, verb, name, at, value);
  return b;
}
std::string row(long long slot, const char* name, long long bpe, long long n, long long bytes, long long first,
                long long last) {
  char b[256];
  std::snprintf(b, sizeof b, "  %4lld  %-8s    %2lld  %10lld  %12lld  %12lld  %12lld", slot, name, bpe, n, bytes,
                first, last);
  return b;
}
std::string stats_line(const char* label, long long cur, long long max) {
  char b[256];
  std::snprintf(b, sizeof b, "  %-26s%11lld%11lld", label, cur, max);
  return b;
}
Lines statistics(long long narr, long long maxarr, long long bytes, long long maxbytes) {
  return {"",
          "  dynamic memory statistics:    current    maximum",
          "  --------------------------    -------    -------",
          stats_line("number of arrays", narr, maxarr),
          stats_line("size in 8 byte words", bytes / 8, maxbytes / 8),
          stats_line("size in bytes", bytes, maxbytes),
          "  using real*8, integer*4, and character*1"};
}
Lines table_head() {
  return {"", "     #  array     type       words         bytes        offset         end",
          "     -  -----     ----       -----         -----        ------        ------"};
}
void append(Lines& a, const Lines& b) { a.insert(a.end(), b.begin(), b.end()); }

std::size_t count_of(const Lines& v, const std::string& s) { return std::size_t(std::count(v.begin(), v.end(), s)); }
bool contains_run(const Lines& v, const Lines& run) {
  return !run.empty() && std::search(v.begin(), v.end(), run.begin(), run.end()) != v.end();
}

class Allocator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    dir_.connect_log("job.txt");
    kwopts.iopt(70) = 0;
    kwopts.iopt(71) = 0;
    kwopts.ip(5) = 1;
    kwopts.ip(2) = 0;
    MEMINIT();
  }
  void TearDown() override {
    // Leave no block behind, so the next test starts on an empty arena.
    kwopts.ip(5) = 1;
    kwopts.iopt(71) = 0;
    for (int s = 1; s <= kMaxArrays; ++s)
      if (memtab.memoff(s) != 0) {
        int k = memtab.memoff(s);
        FFREE(k);
      }
    fio::flush_all();
    EXPECT_EQ(memprim::usage().live_blocks, 0u);
    EXPECT_EQ(memprim::usage().top, 0u);
  }
  Lines out() { return dir_.lines(); }
  Lines log() { return dir_.lines("job.txt"); }
  // Death tests fork: nothing may be left in the buffers to be written twice.
  void before_death() { fio::flush_all(); }

  JobDir dir_;
};

using AllocatorDeath = Allocator;

// ---------------------------------------------------------------------------
// The views of the work array

TEST_F(Allocator, ViewsAddressTheSameBytes) {
  int k = 0;
  FMALLOC("views", 2, 24, k);
  char* origin = reinterpret_cast<char*>(wkarr.origin());
  EXPECT_EQ(reinterpret_cast<char*>(&wkarr(k)), origin + 8 * (std::int64_t(k) - 1));
  EXPECT_EQ(wkarr.real(k), &wkarr(k));
  // Integer element 2k-1 and character position 8k-7 of the same storage.
  EXPECT_EQ(wkarr.ints(k), reinterpret_cast<std::int32_t*>(origin) + (2 * std::int64_t(k) - 1) - 1);
  EXPECT_EQ(wkarr.chars(k), origin + (8 * std::int64_t(k) - 7) - 1);
  EXPECT_EQ(&wkarr.iview(k, 6)(3), wkarr.ints(k) + 2);
  EXPECT_EQ(&wkarr.rview(k, 24)(24), &wkarr(k + 23));
  View2<double> m = wkarr.rview2(k, 4, 6);
  EXPECT_EQ(&m(3, 5), &wkarr(k + 2 + 4 * 4));
  View2<std::int32_t> im = wkarr.iview2(k, 4, 6);
  EXPECT_EQ(&im(2, 3), wkarr.ints(k) + 1 + 2 * 4);
  // Element 1 of every block sits on an 8-byte boundary from the origin.
  EXPECT_EQ((reinterpret_cast<char*>(wkarr.real(k)) - origin) % 8, 0);
  FFREE(k);
  EXPECT_EQ(k, -16777216);
}

// ---------------------------------------------------------------------------
// Guard words

struct GuardCase {
  int itype;
  long long n;
  long long upper;  // upper guard at offset + upper
};

TEST_F(Allocator, GuardsSitAroundTheData) {
  const GuardCase cases[] = {
      {2, 5, 6},  // k + n + 1, one spare word at k + n
      {2, 0, 1},  {2, 1, 2}, {1, 3, 2}, {1, 4, 3}, {1, 0, 1}, {0, 0, 1}, {0, 7, 1}, {0, 13, 2}, {0, 16, 3},
  };
  kwopts.iopt(71) = 1;
  for (const GuardCase& c : cases) {
    SCOPED_TRACE("itype " + std::to_string(c.itype) + " n " + std::to_string(c.n));
    int plain = 0, k = 0;
    // The same request without guards lands on the same place one word lower.
    kwopts.iopt(71) = 0;
    FMALLOC("plain", c.itype, c.n, plain);
    const int unguarded = plain;
    FFREE(plain);
    kwopts.iopt(71) = 1;
    FMALLOC("guarded", c.itype, c.n, k);
    EXPECT_EQ(k, unguarded + 1);
    EXPECT_EQ(wkarr(k - 1), kGuardValue);
    EXPECT_EQ(wkarr(k + c.upper), kGuardValue);
    // The data never reaches the upper guard.
    const long long bytes = c.n * (c.itype == 2 ? 8 : c.itype == 1 ? 4 : 1);
    EXPECT_LE(8 * (k - 1) + bytes, 8 * (k + c.upper - 1));
    FFREE(k);
    EXPECT_EQ(k, -16777216);
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(Allocator, DamagedGuardIsReportedAndTheRunGoesOn) {
  kwopts.iopt(71) = -1;
  int keep = 0, k = 0;
  FMALLOC("intact", 2, 2, keep);
  FMALLOC("victim", 1, 3, k);
  wkarr(k + 2) = 0.0;  // the upper guard of 3 integers
  const int at = k;
  FFREE(k);
  EXPECT_EQ(k, -16777216);
  Lines want = {guard_line("bottom", "sentry for", "victim", at - 1, kGuardText),
                guard_line("   top", "sentry for", "victim", at + 2, "0.000000000000000E+00"),
                std::string(35, ' ') + "... should be " + kGuardText};
  // The counts are already down; the damaged block is still in the table,
  // printed by SENTRIES and again by FFREE.
  for (int twice = 0; twice < 2; ++twice) {
    append(want, statistics(1, 2, 16, 28));
    append(want, table_head());
    append(want, {row(1, "intact", 8, 2, 16, keep, keep + 1), row(2, "victim", 4, 3, 12, at, at)});
  }
  EXPECT_EQ(out(), want);
  FFREE(keep);
}

TEST_F(AllocatorDeath, DamagedGuardIsFatalWhenGuardsArePositive) {
  kwopts.iopt(71) = 1;
  int k = 0;
  FMALLOC("victim", 2, 4, k);
  const int at = k;
  wkarr(k - 1) = -1.0e100;
  before_death();
  EXPECT_EXIT(FFREE(k), ::testing::ExitedWithCode(1), "");
  Lines want = {ld(" "), ld(" "), ld(" ERROR: fatal error -- debug information follows"), ld(" "),
                guard_line("bottom", "sentry for", "victim", at - 1, "-.100000000000000+101"),
                guard_line("   top", "sentry for", "victim", at + 5, kGuardText),
                std::string(35, ' ') + "... should be " + kGuardText};
  append(want, statistics(0, 1, 0, 32));
  append(want, statistics(0, 1, 0, 32));
  append(want, {"", "", " " + std::string(60, '-'), "  Torvex cannot recover from this error and will now abort."});
  EXPECT_TRUE(contains_run(out(), want));
  EXPECT_EQ(log(), Lines{ld(" ERROR: fatal error -- see standard output")});
  wkarr(at - 1) = kGuardValue;  // repaired, so that this process can free it
}

TEST_F(Allocator, EachBlockIsFreedUnderItsOwnGuardSetting) {
  int guarded = 0, plain = 0;
  kwopts.iopt(71) = 1;
  FMALLOC("guarded", 2, 10, guarded);
  kwopts.iopt(71) = 0;
  FMALLOC("plain", 2, 10, plain);
  // An unguarded block freed while guards are on has no guard words to check
  // (the word below it is its header cell) ...
  kwopts.iopt(71) = 1;
  FFREE(plain);
  // ... and a guarded one freed while they are off is still shifted back to
  // the offset the memory layer handed out.
  kwopts.iopt(71) = 0;
  FFREE(guarded);
  EXPECT_EQ(memprim::usage().live_blocks, 0u);
  EXPECT_TRUE(out().empty());
}

// ---------------------------------------------------------------------------
// Fill values

TEST_F(Allocator, FillMarksFreshBlocks) {
  kwopts.iopt(70) = 1;
  for (int guards : {0, 1}) {
    kwopts.iopt(71) = guards;
    int r = 0, i = 0, c = 0;
    FMALLOC("reals", 2, 7, r);
    FMALLOC("ints", 1, 5, i);
    FMALLOC("chars", 0, 5, c);
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(wkarr(r + j - 1), -1.0e100);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(wkarr.iview(i, 5)(j), -32768);
    // Filling stays inside the data: the guards survive it.
    FFREE(c);
    FFREE(i);
    FFREE(r);
  }
  EXPECT_TRUE(out().empty());
}

TEST_F(Allocator, FillOffLeavesTheFillValuesOut) {
  kwopts.iopt(70) = 0;
  int r = 0;
  FMALLOC("reals", 2, 4, r);
  for (int j = 0; j < 4; ++j) wkarr(r + j) = 2.0;
  FFREE(r);
  kwopts.iopt(70) = 2;  // only 1 fills
  FMALLOC("reals", 2, 4, r);
  for (int j = 0; j < 4; ++j) EXPECT_NE(wkarr(r + j), -1.0e100);
  FFREE(r);
}

TEST(AllocatorFill, SetExactlyNElements) {
  std::int32_t ia[6] = {1, 2, 3, 4, 5, 6};
  FZINT(ia + 1, 3, -7);
  EXPECT_EQ(std::vector<int>(ia, ia + 6), (std::vector<int>{1, -7, -7, -7, 5, 6}));
  FZINT(ia, 0, 9);
  FZINT(ia, -4, 9);
  EXPECT_EQ(ia[0], 1);
  double a[4] = {1, 2, 3, 4};
  FZREAL(a, 2, 0.5);
  FZREAL(a + 2, -1, 9.0);
  EXPECT_EQ(std::vector<double>(a, a + 4), (std::vector<double>{0.5, 0.5, 3, 4}));
}

// ---------------------------------------------------------------------------
// The table

TEST_F(Allocator, TableListsBlocksByOffsetWithUnusedGaps) {
  int x = 0, y = 0, z = 0, w = 0;
  FMALLOC("x", 2, 10, x);
  FMALLOC("y", 2, 10, y);
  FMALLOC("z", 2, 10, z);
  // Fresh blocks are packed: 10 reals and 32 bytes, 4 words between one
  // block's end and the next block's start, which is no gap yet.
  ASSERT_EQ(y, x + 14);
  ASSERT_EQ(z, y + 14);
  MEMINFO(1);
  Lines want = statistics(3, 3, 240, 240);
  append(want, table_head());
  append(want, {row(1, "x", 8, 10, 80, x, x + 9), row(2, "y", 8, 10, 80, y, y + 9), row(3, "z", 8, 10, 80, z, z + 9)});
  EXPECT_EQ(out(), want);

  // Freeing y leaves a hole; the next block (too large for it) takes slot 2
  // and lies above z, so the table is no longer in slot order.
  FFREE(y);
  FMALLOC("w", 2, 50, w);
  ASSERT_EQ(w, z + 14);
  MEMINFO(1);
  append(want, statistics(3, 3, 560, 560));
  append(want, table_head());
  append(want, {row(1, "x", 8, 10, 80, x, x + 9), row(0, "  UNUSED", 0, 18, 144, x + 10, z - 1),
                row(3, "z", 8, 10, 80, z, z + 9), row(2, "w", 8, 50, 400, w, w + 49)});
  EXPECT_EQ(out(), want);

  // Level 0: the statistics alone.
  MEMINFO(0);
  append(want, statistics(3, 3, 560, 560));
  EXPECT_EQ(out(), want);
  FFREE(w);
  FFREE(z);
  FFREE(x);
}

TEST_F(Allocator, EmptyBlocksAndSharedNamesAreSeparateSlots) {
  int a = 0, b = 0;
  FMALLOC("same", 2, 0, a);
  FMALLOC("same", 1, 2, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(memtab.numarr, 2);
  MEMINFO(1);
  Lines want = statistics(2, 2, 8, 8);
  append(want, table_head());
  // A block of no elements ends one word before it starts.
  append(want, {row(1, "same", 8, 0, 0, a, a - 1), row(2, "same", 4, 2, 8, b, b)});
  EXPECT_EQ(out(), want);
  FFREE(a);
  EXPECT_EQ(memtab.numarr, 1);
  EXPECT_EQ(memtab.memoff(2), b);
  FFREE(b);
  EXPECT_EQ(memtab.numarr, 0);
}

TEST_F(Allocator, MallocInternalsAtLevelTwo) {
  MEMINFO(2);
  Lines got = out();
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[7], "");
  EXPECT_EQ(got[8], "malloc internals:");
  for (std::size_t i = 9; i < got.size(); ++i) EXPECT_EQ(got[i].substr(got[i].size() - 2), " 0") << got[i];
}

TEST_F(Allocator, TotalsAreCountedIn64Bits) {
  // 2.4e9 bytes: beyond a 32-bit total, within the printed fields.
  const long long n = 300000000;
  int k = 0, small = 0;
  FMALLOC("small", 1, 3, small);
  FMALLOC("huge", 2, n, k);
  // 12 bytes of data and 32 more, rounded to 16: 5 words lie between the
  // small block's end and the next block, shown as a gap.
  ASSERT_EQ(k, small + 6);
  MEMINFO(1);
  Lines want = statistics(2, 2, 12 + 8 * n, 12 + 8 * n);
  append(want, table_head());
  append(want, {row(1, "small", 4, 3, 12, small, small), row(0, "  UNUSED", 0, 5, 40, small + 1, k - 1),
                row(2, "huge", 8, n, 8 * n, k, k + n - 1)});
  EXPECT_EQ(out(), want);
  FFREE(k);
  FFREE(small);

  // A total too wide for its field shows asterisks there.
  memtab.maxbyt = 123456789012LL;
  MEMINFO(1);
  want = statistics(0, 2, 0, 0);
  want[4] = stats_line("size in 8 byte words", 0, 15432098626LL);
  want[5] = stats_line("size in bytes", 0, 0).substr(0, 39) + std::string(11, '*');
  const Lines got = out();
  EXPECT_EQ(Lines(got.end() - 7, got.end()), want);
}

// ---------------------------------------------------------------------------
// The leak report at print level 11

TEST_F(Allocator, LeakReportIsSilentWithoutBlocks) {
  kwopts.ip(5) = 11;
  kwopts.ip(2) = 1;
  int k = 0;
  FMALLOC("gone", 2, 3, k);
  FFREE(k);
  MEMINFO(1);
  EXPECT_TRUE(out().empty());
  EXPECT_TRUE(log().empty());
}

TEST_F(Allocator, LeakReportNamesTheLiveBlock) {
  for (int ip2 : {0, 1}) {
    SCOPED_TRACE("ip(2) = " + std::to_string(ip2));
    SetUp();  // fresh output files and table
    kwopts.ip(5) = 11;
    kwopts.ip(2) = ip2;
    int k = 0;
    FMALLOC("leaked", 1, 6, k);
    MEMINFO(1);
    Lines want = {ld(" "), ld(" WARNING: MEMORY LEAK DETECTED "), ld(" please report this bug!")};
    append(want, statistics(1, 1, 24, 24));
    append(want, table_head());
    want.push_back(row(1, "leaked", 4, 6, 24, k, k + 2));
    EXPECT_EQ(out(), want);
    EXPECT_EQ(log(), ip2 ? Lines{ld(" WARNING: MEMORY LEAK DETECTED ")} : Lines{});
    kwopts.ip(5) = 1;
    FFREE(k);
  }
}

// ---------------------------------------------------------------------------
// Traces by print level

TEST_F(Allocator, TracesFollowThePrintLevel) {
  struct Case {
    int ip5;
    bool names;   // the fmalloc / ffree lines
    bool tables;  // MEMINFO after each call
    bool guards;  // the guard lines
  };
  const Case cases[] = {{1, false, false, false}, {2, false, false, false}, {3, true, false, false},
                        {4, true, true, false},   {5, true, true, true},    {10, true, true, true},
                        {11, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ip(5) = " + std::to_string(c.ip5));
    SetUp();
    kwopts.ip(5) = c.ip5;
    kwopts.iopt(71) = 1;
    int k = 0;
    FMALLOC("traced", 2, 2, k);
    const int at = k;
    FFREE(k);
    Lines want;
    if (c.names) want.push_back(ld(" fmalloc traced  "));
    if (c.guards)
      append(want, {guard_line("bottom", "sentry set for", "traced", at - 1, kGuardText),
                    guard_line("   top", "sentry set for", "traced", at + 3, kGuardText)});
    if (c.names) want.push_back(ld(" fmalloc traced  ", {at}));
    if (c.tables) {
      append(want, statistics(1, 1, 16, 16));
      append(want, table_head());
      want.push_back(row(1, "traced", 8, 2, 16, at, at + 1));
    }
    if (c.names) append(want, {ld(" ffree ", {at}), ld(" ffree traced  ", {at})});
    if (c.guards)
      append(want, {guard_line("bottom", "sentry for", "traced", at - 1, kGuardText),
                    guard_line("   top", "sentry for", "traced", at + 3, kGuardText)});
    if (c.tables) append(want, statistics(0, 1, 0, 16));
    EXPECT_EQ(out(), want);
  }
}

TEST_F(Allocator, LevelTwelvePrintsTheTableAtEachNewPeak) {
  kwopts.ip(5) = 12;
  int a = 0, b = 0, c = 0, d = 0;
  FMALLOC("a", 2, 8, a);  // 64 bytes: a new peak
  FFREE(a);
  FMALLOC("b", 2, 8, b);  // 64 again: no new peak
  FMALLOC("c", 2, 0, c);  // still 64
  FMALLOC("d", 2, 1, d);  // 72: new peak
  const Lines got = out();
  EXPECT_EQ(count_of(got, "  dynamic memory statistics:    current    maximum"), 2u);
  EXPECT_EQ(count_of(got, stats_line("size in bytes", 64, 64)), 1u);
  EXPECT_EQ(count_of(got, stats_line("size in bytes", 72, 72)), 1u);
  FFREE(d);
  FFREE(c);
  FFREE(b);
}

// ---------------------------------------------------------------------------
// Fatal paths

const Lines kGiveup = {ld(" "), ld(" "), ld(" ERROR: fatal error -- debug information follows"), ld(" ")};
const Lines kSplatHead = {"", "", " " + std::string(60, '-'),
                          "  Torvex cannot recover from this error and will now abort."};

TEST_F(AllocatorDeath, FreeingTwiceFindsNoArray) {
  int k = 0;
  FMALLOC("twice", 2, 5, k);
  FFREE(k);
  before_death();
  EXPECT_EXIT(FFREE(k), ::testing::ExitedWithCode(1), "");
  Lines want = kGiveup;
  append(want, {ld(" error in ffree: array not found"), ld(" offset ", {-16777216})});
  append(want, statistics(0, 1, 0, 40));
  append(want, kSplatHead);
  EXPECT_TRUE(contains_run(out(), want));
  const Lines got = out();
  EXPECT_EQ(got.back(), " ");
  EXPECT_EQ(count_of(got, " Reason for exit: No error text returned (see output file for details)"), 1u);
}

TEST_F(AllocatorDeath, FreeingAnUnknownOffsetListsTheLiveBlocks) {
  int k = 0;
  FMALLOC("live", 0, 16, k);
  before_death();
  int bad = k + 1;
  EXPECT_EXIT(FFREE(bad), ::testing::ExitedWithCode(1), "");
  Lines want = kGiveup;
  append(want, {ld(" error in ffree: array not found"), ld(" offset ", {k + 1})});
  append(want, statistics(1, 1, 16, 16));
  append(want, table_head());
  want.push_back(row(1, "live", 1, 16, 16, k, k + 1));
  append(want, kSplatHead);
  EXPECT_TRUE(contains_run(out(), want));
  FFREE(k);
}

TEST_F(AllocatorDeath, TheThousandAndFirstBlockIsFatal) {
  std::vector<int> k(kMaxArrays);
  for (int i = 0; i < kMaxArrays; ++i) FMALLOC("many", 1, 0, k[std::size_t(i)]);
  before_death();
  int extra = 0;
  EXPECT_EXIT(FMALLOC("one more", 2, 1, extra), ::testing::ExitedWithCode(1), "");
  const Lines got = out();
  const int last = k[999];
  for (int& o : k) FFREE(o);
  Lines want = kGiveup;
  want.push_back(ld(" attempt to use too many arrays ", {1000}));
  // The counts already include the refused block.
  append(want, statistics(1001, 1001, 8, 8));
  append(want, table_head());
  EXPECT_TRUE(contains_run(got, want));
  EXPECT_EQ(count_of(got, row(1000, "many", 4, 0, 0, last, last - 1)), 1u);
  EXPECT_TRUE(contains_run(got, kSplatHead));

  // FMALLOX refuses before it takes anything.
  SetUp();
  for (int i = 0; i < kMaxArrays; ++i) FMALLOC("many", 1, 0, k[std::size_t(i)]);
  before_death();
  EXPECT_EXIT(FMALLOX("one more", 2, 1, extra), ::testing::ExitedWithCode(1), "");
  Lines wantx = kGiveup;
  wantx.push_back(ld(" attempt to use too many arrays ", {1000}));
  append(wantx, statistics(1000, 1000, 0, 0));
  EXPECT_TRUE(contains_run(out(), wantx));
}

struct OomCase {
  const char* what;
  int itype;
  long long n;
};

// The requested megabytes in F6.1, from the bytes as a 32-bit real.
std::string megabytes(double bytes) {
  char b[64];
  std::snprintf(b, sizeof b, "%6.1f", double(float(bytes) * 1.0e-6f));
  return std::strlen(b) > 6 ? "******" : b;
}

TEST_F(AllocatorDeath, NoMemoryPrintsTheRequest) {
  const long long beyond = memprim::words();  // that many reals and 32 bytes exceed the arena
  EXPECT_EQ(megabytes(-40), "  -0.0");
  EXPECT_EQ(megabytes(-8000000), "  -8.0");
  EXPECT_EQ(megabytes(8.0 * (1LL << 31)), "******");
  const OomCase cases[] = {{"negative count", 2, -5},
                           {"negative million", 2, -1000000},
                           {"beyond the arena", 2, beyond},
                           {"overflowing bytes", 2, 0x7fffffffffffffffLL / 4},
                           {"integers beyond the arena", 1, 2 * beyond}};
  for (const OomCase& c : cases) {
    for (int ip5 : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + " ip(5) = " + std::to_string(ip5));
      SetUp();
      kwopts.ip(5) = ip5;
      before_death();
      int k = 0;
      EXPECT_EXIT(FMALLOC("huge", c.itype, c.n, k), ::testing::ExitedWithCode(1), "");
      Lines want = kGiveup;
      append(want, {ld("  Torvex could not obtain enough memory to continue"),
                    ld("  with the calculation.  Often this means that too"),
                    ld("  many large programs were competing for the available"),
                    ld("  memory (swap space).  If so, you should be able to"),
                    ld("  restart the job later when the machine is less busy."), ld(" "),
                    "  Total dynamic memory requested: " +
                        megabytes(double(c.n) * (c.itype == 2 ? 8 : 4)) + " Mb"});
      if (ip5 >= 2) {
        append(want, {ld(" "), ld(" no memory available for array: huge    ")});
        if (c.n >= -2147483648LL && c.n <= 2147483647LL)
          want.push_back(ld(" requested words, type: ", {c.n, c.itype}));
        else
          want.push_back(" " + std::string(" requested words, type: ") + fmt("%21lld", c.n) + fmt("%12lld", c.itype));
        append(want, statistics(0, 0, 0, 0));
      }
      append(want, kSplatHead);
      EXPECT_TRUE(contains_run(out(), want));
    }
  }
}

TEST_F(AllocatorDeath, OverwrittenCellBeforeABlockIsCaught) {
  int k = 0;
  FMALLOC("under", 2, 3, k);
  wkarr(k - 1) = 0.0;  // the word before element 1: the block's own header cell
  before_death();
  EXPECT_EXIT(FFREE(k), ::testing::ExitedWithCode(1), "");
  Lines want = kGiveup;
  append(want, {ld(" error in ffree: memory before array overwritten"), ld(" offset ", {k})});
  append(want, statistics(0, 1, 0, 24));
  EXPECT_TRUE(contains_run(out(), want));
  // Repair the cell so the block can still be given back in this process.
  *reinterpret_cast<unsigned char*>(wkarr.chars(k) - 1) = 8;
  FFREE(k);
}

TEST_F(AllocatorDeath, BadArrayTypeIsFatal) {
  before_death();
  int k = 0;
  EXPECT_EXIT(FMALLOC("odd", 3, 1, k), ::testing::ExitedWithCode(1), "");
  Lines want = kGiveup;
  want.push_back(" " + std::string(" invalid array type in fmalloc: odd     ") + fmt("%12lld", 3));
  append(want, kSplatHead);
  EXPECT_TRUE(contains_run(out(), want));
}

// ---------------------------------------------------------------------------
// FMALLOX

TEST_F(AllocatorDeath, FmalloxRemembersFiveSizes) {
  kwopts.ip(5) = 3;
  std::vector<int> k;
  for (long long n : {1, 2, 3, 2, 4, 5, 1, 5}) {
    int o = 0;
    FMALLOX("x", 2, n, o);
    EXPECT_EQ(memtab.memcnt(int(k.size()) + 1), n);
    k.push_back(o);
  }
  Lines got = out();
  EXPECT_EQ(got.front(), ld(" fmallox x       "));
  EXPECT_EQ(got[1], ld(" fmallox x       ", {k[0]}));
  before_death();
  int o = 0;
  EXPECT_EXIT(FMALLOX("x", 2, 6, o), ::testing::ExitedWithCode(1), "");
  Lines want = kGiveup;
  want.push_back(" confusion in fmallox - hang the programmer");
  append(want, kSplatHead);
  EXPECT_TRUE(contains_run(out(), want));
  kwopts.ip(5) = 1;
  for (int& x : k) FFREE(x);
  // MEMINIT forgets the sizes.
  MEMINIT();
  FMALLOX("x", 2, 6, o);
  FFREE(o);
}

// ---------------------------------------------------------------------------
// The arena

TEST_F(Allocator, RandomTrafficNeverOverlapsAndEmptiesTheArena) {
  std::mt19937 rng(12345);
  struct Live {
    int ioff;
    int itype;
    long long n;
    unsigned char tag;
  };
  std::vector<Live> live;
  kwopts.iopt(71) = 1;
  auto bytes_of = [](const Live& b) { return b.n * (b.itype == 2 ? 8 : b.itype == 1 ? 4 : 1); };
  auto check = [&](const Live& b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(wkarr.chars(b.ioff));
    for (long long i = 0; i < bytes_of(b); ++i)
      if (p[i] != b.tag) return false;
    return true;
  };
  for (int step = 0; step < 4000; ++step) {
    const bool take = live.empty() || (live.size() < 900 && rng() % 100 < 55);
    if (take) {
      Live b{0, int(rng() % 3), 0, static_cast<unsigned char>(1 + rng() % 250)};
      const unsigned r = rng() % 100;
      b.n = r < 70 ? rng() % 64 : r < 95 ? rng() % 4096 : rng() % 200000;
      FMALLOC("traffic", b.itype, b.n, b.ioff);
      std::memset(wkarr.chars(b.ioff), b.tag, std::size_t(bytes_of(b)));
      live.push_back(b);
    } else {
      const std::size_t i = rng() % live.size();
      ASSERT_TRUE(check(live[i])) << "block overwritten at step " << step;
      FFREE(live[i].ioff);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const Live& b : live) ASSERT_TRUE(check(b));
  std::shuffle(live.begin(), live.end(), rng);
  for (Live& b : live) FFREE(b.ioff);
  EXPECT_TRUE(out().empty());  // no guard was ever damaged
  const memprim::Usage u = memprim::usage();
  EXPECT_EQ(u.live_blocks, 0u);
  EXPECT_EQ(u.holes, 0u);
  EXPECT_EQ(u.top, 0u);
}

TEST_F(Allocator, FreedHolesAreReusedBestFit) {
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  FMALLOC("a", 2, 100, a);
  FMALLOC("b", 2, 10, b);
  FMALLOC("c", 2, 40, c);
  FMALLOC("d", 2, 10, d);
  const int at_a = a, at_c = c;
  FFREE(a);
  FFREE(c);
  // 30 reals fit both holes; the smaller one (c's) is taken.
  FMALLOC("e", 2, 30, e);
  EXPECT_EQ(e, at_c);
  // 100 reals fit only a's hole.
  FMALLOC("f", 2, 100, f);
  EXPECT_EQ(f, at_a);
  FFREE(b);
  FFREE(d);
  FFREE(e);
  FFREE(f);
}

TEST_F(Allocator, LargeFreedBlocksGoBackToTheSystem) {
  const long long n = 8 << 20;  // 64 MiB of reals
  int k = 0;
  FMALLOC("big", 2, n, k);
  char* p = wkarr.chars(k);
  std::memset(p, 1, std::size_t(n) * 8);
  const long page = sysconf(_SC_PAGESIZE);
  char* lo = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page);
  char* hi = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p + n * 8)) / page * page);
  std::vector<unsigned char> vec(std::size_t((hi - lo) / page));
  auto resident = [&] {
    EXPECT_EQ(mincore(lo, std::size_t(hi - lo), vec.data()), 0);
    return std::count_if(vec.begin(), vec.end(), [](unsigned char v) { return v & 1; });
  };
  EXPECT_EQ(resident(), long(vec.size()));
  FFREE(k);
  EXPECT_EQ(resident(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer, freed blocks and the rounding after a block's
// bytes are poisoned: a stale offset is caught at its first use.
TEST_F(AllocatorDeath, SanitizerCatchesUseOfAFreedBlock) {
  int k = 0;
  FMALLOC("stale", 2, 100, k);
  const int at = k;
  FFREE(k);
  before_death();
  EXPECT_DEATH(wkarr(at + 50) = 1.0, "use-after-poison");
  FMALLOC("short", 1, 3, k);  // 12 + 32 bytes, rounded to 48
  EXPECT_DEATH(wkarr.chars(k)[12 + 32] = 'x', "use-after-poison");
  FFREE(k);
}
#endif

}  // namespace
