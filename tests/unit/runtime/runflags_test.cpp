// Run-flags file and path list: values by position, derived items, the path
// records, a shorter rewrite, and gfortran reading the file list-directed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/runflags.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace fs = std::filesystem;

namespace {

// Splits a file at blanks and line ends, so an item is found by its position however the lines are
// broken. A file that cannot be opened gives an empty list.
std::vector<std::string> tokens(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> t;
  std::string w;
  while (in >> w) t.push_back(w);
  return t;
}

// Fixture that fills the blocks behind the run-flags file. Most values differ from one another, so
// that two items written in the wrong order show up as a mismatch.
class RunFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    // A job with distinct values in every slot that goes to the file.
    ioerr.ioerr = 0;
    iout.iout = 6;
    iout.iout2 = 7;
    cputot.cputot(1) = 1.25;
    cputot.cputot(2) = 2.5;
    taskflg = {11, 12, 13, 14, 15, 16, 17};  // igonly .. idft
    hessopt.nmder = 21;
    hessopt.nhess = 22;
    hessopt.irder = 23;
    hessopt.ifreq = 24;
    kw108.ipolar = 31;
    efldtab.nfield = 32;
    zvarval.nscan = 33;
    methflg.lewdot = 41;
    plotset.iplot = 101;
    paircnt = {0, 3, 3, 3};  // molchg, multip, npair, ngvbpr
    // With npair 3 the entries 1, 0 and 1 give 2 for item 7 of record 5. The fourth entry is set
    // too and would make it 3 if the count ran past npair.
    gvbpair.iwox(1) = 1;
    gvbpair.iwox(2) = 0;
    gvbpair.iwox(3) = 1;
    gvbpair.iwox(4) = 1;  // beyond npair
    kw94.nops = 42;
    optset.ihuptyp = 43;
    optset.inhess = 44;
    molsize.icfit = 45;
    kw133.ldips = 46;
    kw133.mulken = 47;
    kw133.incdip = 48;
    kw33.ldens = 49;
    kw26.locpostc = -1;
    kw26.locpostv = 2;
    linflag.nogas = 50;
    pathlst.npath = 0;
    kw147.mtest = 51;
    babelset.nbabel = 2;
    babelset.nbabelg = 1;
    sectcnt.isect(26) = 1;
    bfatom.lmaxmol = 3;
    runsw.runsw(1) = 61;
    runsw.runsw(2) = 62;
    runsw.runsw(3) = 63;
    for (int k = 1; k <= 10; ++k) kw118.ggrid(k) = 0;
    // The tenth entry alone is nonzero, so item 31 becomes 1 just if the last place of the grid is
    // looked at as well.
    kw118.ggrid(10) = 5;
    pkaflg.itypk = 64;
    for (int k = 1; k <= 500; ++k) {
      kwopts.opt(k) = 0.5 * k;
      kwopts.iopt(k) = -k;
      kwopts.ip(k) = k;
    }
  }
  // Flushes after the call so that the tests read complete files.
  void nextup(int code) {
    NEXTUP(code);
    fio::flush_all();
  }
  JobDir dir_{punit::iorunf, punit::iotmp};
};

// Items of record 5 in file order, for the values set in SetUp. Item 21 is the number of path
// lines, 0 here.
const std::vector<long> kRecord5 = {41, 101, 3, 12, 11, 42, 2, 15, 16, 23, 43, 45, 46, 47, 49, 1, 50,
                                    44, 24, 48, 0, 51, 3, 2, 1, 1, 3, 22, 17, 61, 1, 62, 63, 64};

TEST_F(RunFlags, RecordsHoldTheValuesByPosition) {
  nextup(0);
  const std::vector<std::string> t = tokens("runflags");
  // 1546 items in all. Counted from 0, record 5 starts at 12, the reals of opt at 46, iopt at 546
  // and ip at 1046, hence the offsets 45, 545 and 1045 with k from 1.
  ASSERT_EQ(t.size(), 3u + 2 + 1 + 6 + 34 + 1500);
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 3), (std::vector<std::string>{"6", "7", "0"}));
  EXPECT_DOUBLE_EQ(std::stod(t[3]), 1.25);
  EXPECT_DOUBLE_EQ(std::stod(t[4]), 2.5);
  EXPECT_EQ(t[5], "0");
  const std::vector<long> r4 = {14, 21, 13, 31, 32, 33};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::stol(t[6 + i]), r4[i]) << "record 4 item " << i + 1;
  for (int i = 0; i < 34; ++i) EXPECT_EQ(std::stol(t[12 + i]), kRecord5[i]) << "record 5 item " << i + 1;
  for (int k = 1; k <= 500; ++k) {
    EXPECT_DOUBLE_EQ(std::stod(t[45 + k]), 0.5 * k);
    EXPECT_EQ(std::stol(t[545 + k]), -k);
    EXPECT_EQ(std::stol(t[1045 + k]), k);
  }
  // Records begin on lines of their own.
  const std::vector<std::string> l = read_lines("runflags");
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ(tokens("runflags").size(), t.size());
  // With no path lines the path unit must not leave a file behind.
  EXPECT_FALSE(fs::exists("fort.70"));
}

// One change made on top of SetUp, and the value that a derived item of record 5 must then have.
struct Derived {
  const char* name;
  void (*set)();
  int item;  // of record 5, from 1
  long value;
};
// GoogleTest finds this function by its name and argument type and uses it to show the parameter
// in its reports.
void PrintTo(const Derived& d, std::ostream* os) { *os << d.name; }
// In the second case npair is 5000 but the table has 1000 entries, so the count must stop at 1000.
const Derived kDerived[] = {
    {"NoPairsCountNoFlags", [] { paircnt.npair = 0; }, 7, 0},
    {"PairsBeyondTheTableAreNotRead", [] { paircnt.npair = 5000; for (int i = 1; i <= 1000; ++i) gvbpair.iwox(i) = 1; }, 7, 1000},
    {"NoGridEntry", [] { kw118.ggrid(10) = 0; }, 31, 0},
    {"NoLocalization", [] { kw26.locpostc = 0; kw26.locpostv = 0; }, 16, 0},
    {"NoNboSection", [] { sectcnt.isect(26) = 0; }, 26, 0},
};
class RunFlagsDerived : public RunFlags, public ::testing::WithParamInterface<Derived> {};
TEST_P(RunFlagsDerived, Item) {
  GetParam().set();
  nextup(0);
  const std::vector<std::string> t = tokens("runflags");
  ASSERT_GT(t.size(), 46u);
  EXPECT_EQ(std::stol(t[12 + GetParam().item - 1]), GetParam().value);
}
INSTANTIATE_TEST_SUITE_P(Cases, RunFlagsDerived, ::testing::ValuesIn(kDerived),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFlags, PathLinesGoToUnit70AsRecordsOf80) {
  pathlst.npath = 3;
  pathlst.pathln(1) = "geom";
  // The two blanks inside the line must survive; padding is added just at the end, here 72 blanks
  // after 8 characters.
  pathlst.pathln(2) = "scf  opt";
  pathlst.pathln(3) = std::string(80, 'x');
  nextup(-1);
  const std::vector<std::string> p = read_lines("fort.70");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "geom" + std::string(76, ' '));
  EXPECT_EQ(p[1], "scf  opt" + std::string(72, ' '));
  EXPECT_EQ(p[2], std::string(80, 'x'));
  const std::vector<std::string> t = tokens("runflags");
  EXPECT_EQ(t[5], "-1");
  // Item 21 of record 5 now holds the three path lines.
  EXPECT_EQ(t[12 + 20], "3");
}

TEST_F(RunFlags, RewriteLeavesNoLinesOfAnEarlierFile) {
  {
    // The old file has 16000 items, far more than the new one, so any tail left by the rewrite
    // would raise the count above 1546.
    std::ofstream old("runflags");
    for (int k = 0; k < 2000; ++k) old << "999 999 999 999 999 999 999 999\n";
  }
  nextup(0);
  EXPECT_EQ(tokens("runflags").size(), 1546u);
}

TEST_F(RunFlags, OpenFailureIsFatal) {
  // A directory under the file's name makes the open fail whatever rights the user has.
  fs::create_directory("runflags");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    NEXTUP(code);
    // The child leaves with 0 if NEXTUP returns, so the status 1 expected below can come just from
    // NEXTUP ending the process.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(RunFlags, GfortranReadsTheRecordsListDirected) {
  nextup(0);
  const std::string cmd = (bin_dir() / "state_oracle").string() + " runflags runflags";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> v;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) {
    std::istringstream is(buf);
    std::string w;
    // The oracle's output is taken as one item per line, and blank lines are skipped.
    if (is >> w) v.push_back(w);
  }
  ASSERT_EQ(::pclose(p), 0);
  ASSERT_EQ(v.size(), 1546u);
  EXPECT_EQ(v[0], "6");
  EXPECT_EQ(v[1], "7");
  // Exact comparison is possible because 1.25, 2.5 and the multiples of 0.5 have exact binary
  // forms.
  EXPECT_EQ(std::stod(v[3]), 1.25);
  EXPECT_EQ(std::stod(v[4]), 2.5);
  for (int i = 0; i < 34; ++i) EXPECT_EQ(std::stol(v[12 + i]), kRecord5[i]) << "record 5 item " << i + 1;
  for (int k = 1; k <= 500; ++k) {
    EXPECT_EQ(std::stod(v[45 + k]), 0.5 * k);
    EXPECT_EQ(std::stol(v[545 + k]), -k);
    EXPECT_EQ(std::stol(v[1045 + k]), k);
  }
}

}  // namespace
