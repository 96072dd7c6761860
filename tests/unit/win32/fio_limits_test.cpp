// Limits of the file layer: the longest formatted record, character devices
// read and written as streams, and FIFOs refused at open without blocking.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

constexpr int kUnit = 43;
constexpr std::size_t kMax = fio::kMaxRecord;

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

fio::OpenSpec old_file(const std::string& name) {
  fio::OpenSpec s;
  s.file = name;
  s.status = fio::Status::Old;
  return s;
}

std::string too_long(const std::string& file) {
  return "^" + regex_literal(" I/O error on unit 43 (file " + file + "): read: record longer than 1048576 bytes\n") + "$";
}

// ---------------------------------------------------------------------------
// The longest record. A line that fits starts with "7" and is filled with
// blanks, so that the record and the list-directed reader can both take it.

struct Lines {
  const char* name;
  std::string text;
  int fitting;  // lines read before the refusal; -1: every line fits
};
void PrintTo(const Lines& l, std::ostream* os) { *os << l.name; }

std::string fits(std::size_t n) { return "7" + std::string(n - 1, ' '); }

const Lines kLines[] = {
    {"ExactlyTheLimit", fits(kMax) + "\n", -1},
    {"ExactlyTheLimitBeforeCrLf", fits(kMax) + "\r\n", -1},
    {"ExactlyTheLimitWithoutLineEnd", fits(kMax), -1},
    {"OneByteMore", fits(kMax + 1) + "\n", 0},
    {"OneByteMoreWithoutLineEnd", fits(kMax + 1), 0},
    {"OneByteMoreBeforeCrLf", fits(kMax + 1) + "\r\n", 0},
    {"LongLineAfterAShortOne", "7\n" + fits(3 * kMax), 1},
    {"TenMegabytesWithoutLineEnd", std::string(10'000'000, 'x'), 0},
};

class RecordLimit : public ::testing::TestWithParam<Lines> {
 protected:
  JobDir dir_{kUnit};
};

// Both readers refuse the line, with a status or without: a status would
// read as the end of the input to several callers.
TEST_P(RecordLimit, LongerLinesEndTheRun) {
  const Lines& c = GetParam();
  spit("in", c.text);
  using Read = void (*)(int& got);
  const Read readers[] = {
      [](int& got) {
        std::string rec;
        int ios = 0;
        fio::read_record(kUnit, rec, &ios);
        got = ios == 0 && rec.size() <= kMax && rec[0] == '7' ? 7 : -ios;
      },
      [](int& got) {
        int ios = 0;
        std::int32_t v = 0;
        fio::read_list(kUnit, fio::Targets(v), &ios);
        got = ios == 0 ? v : -ios;
      },
  };
  for (const Read read : readers) {
    fio::open(kUnit, old_file("in"));
    const int lines = int(std::count(c.text.begin(), c.text.end(), '\n')) + (c.text.back() != '\n');
    if (c.fitting < 0) {
      for (int k = 0; k < lines; ++k) {
        int got = 0;
        read(got);
        EXPECT_EQ(got, 7);
      }
    } else {
      EXPECT_EXIT(
          {
            ::dup2(2, 1);
            for (int k = 0; k <= c.fitting; ++k) {
              int got = 0;
              read(got);
              if (got != 7) std::exit(3);
            }
          },
          ::testing::ExitedWithCode(2), too_long("in"));
    }
    fio::close(kUnit);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLimit, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(__SANITIZE_ADDRESS__)
// The refusal of a line-less input holds about one record in memory: the
// process may grow by a few megabytes only (the sanitizer build reserves
// its own address space and cannot be bounded this way).
TEST(RecordLimitMemory, LineLessInputIsRefusedInBoundedMemory) {
  JobDir dir{kUnit};
  spit("in", std::string(20'000'000, 'x'));
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(kUnit, old_file("in"));
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        const rlim_t now = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = now + (8u << 20);
        ::setrlimit(RLIMIT_AS, &lim);
        std::string rec;
        fio::read_record(kUnit, rec);
      },
      ::testing::ExitedWithCode(2), too_long("in"));
}
#endif

// ---------------------------------------------------------------------------
// Character devices: /dev/null reads as an empty file does (a rewind before
// and after reading is allowed), /dev/zero is one endless record.

class Devices : public ::testing::Test {
 protected:
  JobDir dir_{kUnit};
};

TEST_F(Devices, NullReadsAsAnEmptyFile) {
  spit("empty", "");
  auto statuses = [](const std::string& name) {
    std::vector<int> s;
    int ios = 0;
    fio::open(kUnit, old_file(name), &ios);
    s.push_back(ios);
    fio::rewind(kUnit, &ios);  // before any transfer
    s.push_back(ios);
    std::string rec;
    for (int k = 0; k < 2; ++k) {
      fio::read_record(kUnit, rec, &ios);
      s.push_back(ios);
      fio::rewind(kUnit, &ios);  // after reading
      s.push_back(ios);
    }
    fio::write_record(kUnit, "written", &ios);
    s.push_back(ios);
    fio::close(kUnit, false, &ios);
    s.push_back(ios);
    return s;
  };
  const std::vector<int> want = {0, 0, fio::kEnd, 0, fio::kEnd, 0, 0, 0};
  EXPECT_EQ(statuses("empty"), want);
  EXPECT_EQ(statuses("/dev/null"), want);
}

TEST_F(Devices, NullCannotBeBackspacedOrEnded) {
  fio::open(kUnit, old_file("/dev/null"));
  std::string rec;
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  fio::backspace(kUnit, &ios);
  EXPECT_EQ(ios, fio::kErrIo);
  fio::endfile(kUnit, &ios);
  EXPECT_EQ(ios, fio::kErrIo);
}

TEST_F(Devices, ZeroIsOneEndlessRecord) {
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        ::setenv("FORT43", "/dev/zero", 1);
        std::string rec;
        int ios = 0;
        fio::read_record(kUnit, rec, &ios);
      },
      ::testing::ExitedWithCode(2), too_long("/dev/zero"));
}

// ---------------------------------------------------------------------------
// FIFOs: refused at once whatever the open asks for (a blocking open would
// wait for a writer forever; the alarm only turns such a wait into a
// failure).

TEST(Fifo, RefusedWithoutBlocking) {
  JobDir dir{kUnit};
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  ASSERT_EQ(::mkfifo("readonly", 0444), 0);
  EXPECT_EXIT(
      {
        ::alarm(60);
        int bad = 0;
        for (const char* name : {"pipe", "readonly"})
          for (fio::Status st : {fio::Status::Old, fio::Status::Unknown}) {
            fio::OpenSpec conn = old_file(name);
            conn.status = st;
            int ios = 0;
            fio::open(kUnit, conn, &ios);
            bad += ios != fio::kErrOpen || fio::is_open(kUnit);
          }
        // The first read of a unit bound to a FIFO.
        ::setenv("FORT43", "pipe", 1);
        std::string rec;
        int ios = 0;
        fio::read_record(kUnit, rec, &ios);
        bad += ios != fio::kErrOpen;
        std::exit(bad);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        ::alarm(60);
        ::dup2(2, 1);
        fio::open(kUnit, old_file("pipe"));
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 43 (file pipe): open: not a file that can be positioned (a FIFO)\n") + "$");
}

}  // namespace
