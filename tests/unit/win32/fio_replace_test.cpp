// Replacement files of the file layer: the new file beside the old one, its
// commit, every end before the commit (close, exit, fatal line, failed
// write), symbolic links, permissions, devices and refused targets.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kUnit = 41;

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Replace : public ::testing::Test {
 protected:
  // The old file "state" with known bytes.
  void SetUp() override { spit("state", kOld); }
  // Opens a replacement of `file` and writes the new lines to it, then
  // `extra` more bytes in lines of 100.
  void write_new(const std::string& file = "state", int extra = 0) {
    fio::open_replacement(kUnit, fio::Form::Formatted, file);
    fio::write_record(kUnit, "new line 1");
    fio::write_record(kUnit, "new line 2");
    for (int k = 0; k < extra; k += 100) fio::write_record(kUnit, std::string(99, 'n'));
  }
  const std::string kOld = "old line 1\nold line 2\nold line 3\n";
  const std::string kNew = "new line 1\nnew line 2\n";
  JobDir dir_{kUnit};
};

TEST_F(Replace, OldFileUntouchedUntilTheCommit) {
  write_new();
  fio::flush(kUnit);
  EXPECT_EQ(read_file("state"), kOld);
  EXPECT_EQ(read_file("state.new"), kNew);
  EXPECT_EQ(fio::inquire_name(kUnit), "state.new");
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("state"), kNew);
  EXPECT_FALSE(fs::exists("state.new"));
}

// After the commit the unit is still connected, under the name it was opened
// with, to the new file: a rewind reads it back, a second replacement
// replaces it again.
TEST_F(Replace, UnitKeepsItsNameAfterTheCommit) {
  write_new();
  fio::commit_replacement(kUnit);
  EXPECT_EQ(fio::inquire_name(kUnit), "state");
  fio::rewind(kUnit);
  std::string rec;
  fio::read_record(kUnit, rec);
  EXPECT_EQ(rec, "new line 1");
  fio::open_replacement(kUnit, fio::Form::Formatted);  // the connected file
  fio::write_record(kUnit, "third");
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("state"), "third\n");
}

// Without a name and a connection the unit's default name counts: FORT<n>,
// else fort.<n>.
TEST_F(Replace, DefaultNameOfTheUnit) {
  for (const char* bound : {"", "bound.dat"}) {
    if (*bound) ::setenv("FORT41", bound, 1);
    const std::string name = *bound ? bound : "fort.41";
    spit(name, kOld);
    fio::open_replacement(kUnit, fio::Form::Unformatted);
    const int v = 7;
    fio::uwrite(kUnit, &v, sizeof v);
    fio::commit_replacement(kUnit);
    EXPECT_EQ(fs::file_size(name), 12u) << name;
    fio::close(kUnit);
  }
}

// Every way the run can end before the commit leaves the old file as it
// was and removes the new one.
struct Ending {
  const char* name;
  int code;
  std::function<void()> end;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class ReplaceEnding : public Replace, public ::testing::WithParamInterface<Ending> {};

TEST_P(ReplaceEnding, LeavesTheOldFileAndNoNewOne) {
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        write_new();
        GetParam().end();
      },
      ::testing::ExitedWithCode(GetParam().code), "");
  EXPECT_EQ(read_file("state"), kOld);
  EXPECT_FALSE(fs::exists("state.new"));
}

const Ending kEndings[] = {
    {"NormalExit", 0, [] { std::exit(0); }},
    {"FlushAllThenExit", 0, [] { fio::flush_all(); std::exit(0); }},
    {"FatalLineOfAnotherUnit", 2, [] { fio::io_fatal(42, "read", "bad data"); }},
    {"FatalLineOfTheUnit", 2, [] { fio::io_fatal(kUnit, "write", "bad data"); }},
    {"CloseThenExit", 0, [] { fio::close(kUnit); std::exit(0); }},
    {"OpenAgainThenExit", 0, [] { fio::open(kUnit, fio::OpenSpec{}); std::exit(0); }},
};
INSTANTIATE_TEST_SUITE_P(Ends, ReplaceEnding, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// A write beyond the file-size limit (the signal ignored, as the programs
// do): with a status the new file is gone at once and the unit is not
// connected; without one the fatal line says what was kept. The limit
// leaves room for the message on the captured standard error.
TEST_F(Replace, FailedWriteUnderAFileSizeLimit) {
  auto limited = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  };
  EXPECT_EXIT(
      {
        limited();
        write_new("state", 10000);
        int ios = 0;
        fio::commit_replacement(kUnit, &ios);
        const bool gone = !fs::exists("state.new") && !fio::is_open(kUnit);
        std::exit(ios == fio::kErrIo && gone ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("state"), kOld);
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        limited();
        write_new("state", 10000);
        fio::commit_replacement(kUnit);
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 41 (file state.new): commit: write: File too large; state is left as it was\n") +
          "$");
  EXPECT_EQ(read_file("state"), kOld);
  EXPECT_FALSE(fs::exists("state.new"));
}

// The first replacement of a file that does not exist yet.
TEST_F(Replace, NoOldFile) {
  fs::remove("state");
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        write_new();
        fio::io_fatal(kUnit, "write", "bad data");
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 41 (file state.new): write: bad data; state is not written\n") + "$");
  EXPECT_FALSE(fs::exists("state"));
  EXPECT_FALSE(fs::exists("state.new"));
  write_new();
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("state"), kNew);
}

// A forked child that ends does not remove its parent's new file.
TEST_F(Replace, ChildLeavesTheParentsNewFile) {
  write_new();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) std::exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(fs::exists("state.new"));
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("state"), kNew);
}

// A new file left by an interrupted run is replaced, not appended to.
TEST_F(Replace, StaleNewFileIsReplaced) {
  spit("state.new", std::string(5000, 'x'));
  write_new();
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("state"), kNew);
}

TEST_F(Replace, PermissionsOfTheOldFile) {
  ::chmod("state", 0640);
  write_new();
  fio::commit_replacement(kUnit);
  struct stat st {};
  ASSERT_EQ(::stat("state", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A symbolic link is followed: the file it names is replaced beside itself,
// the link stays a link. Relative links count from the link's folder.
TEST_F(Replace, SymbolicLinksAreFollowed) {
  fs::create_directories("data/keep");
  spit("data/keep/real", kOld);
  fs::create_symlink("keep/real", "data/hop");
  fs::create_symlink("data/hop", "link");
  write_new("link");
  fio::flush(kUnit);
  EXPECT_TRUE(fs::exists("data/keep/real.new"));
  fio::commit_replacement(kUnit);
  EXPECT_EQ(read_file("data/keep/real"), kNew);
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_TRUE(fs::is_symlink("data/hop"));
  EXPECT_EQ(fio::inquire_name(kUnit), "link");
  EXPECT_FALSE(fs::exists("data/keep/real.new"));
}

// A device takes the records directly; the commit only writes them out.
TEST_F(Replace, DevicesAreWrittenInPlace) {
  write_new("/dev/null");
  EXPECT_EQ(fio::inquire_name(kUnit), "/dev/null");
  fio::commit_replacement(kUnit);
  if (!fio::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  write_new("/dev/full");
  int ios = 0;
  fio::commit_replacement(kUnit, &ios);
  EXPECT_EQ(ios, fio::kErrIo);
}

// Targets that cannot be replaced are refused at the open, and nothing is
// made beside them: a FIFO, a folder, a file the user may not write.
TEST_F(Replace, RefusedTargets) {
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  fs::create_directory("folder");
  std::vector<const char*> refused = {"pipe", "folder"};
  if (::geteuid() != 0) {  // permissions do not apply to root
    ::chmod("state", 0444);
    refused.push_back("state");
  }
  for (const char* name : refused) {
    int ios = 0;
    fio::open_replacement(kUnit, fio::Form::Formatted, name, &ios);
    EXPECT_EQ(ios, fio::kErrOpen) << name;
    EXPECT_FALSE(fio::is_open(kUnit)) << name;
    EXPECT_FALSE(fs::exists(std::string(name) + ".new")) << name;
  }
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open_replacement(kUnit, fio::Form::Formatted, "pipe");
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 41 (file pipe): open: not a file that can be positioned (a FIFO)\n") + "$");
}

}  // namespace
