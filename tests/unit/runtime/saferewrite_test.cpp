// Rewrites of the state file (SAVEIT) and of the run-flags file (NEXTUP) that
// fail on the way, under a file-size limit: the old file stays byte for byte
// and the next run reads it, the unfinished file is gone, and the failing
// run ends with the writer's own message.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/runflags.hpp"
#include "main/runtime/statefile.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;

// A job state that READIT accepts: no atoms, no basis, no stored matrices.
// The version travels in the job name.
void save_state(int version) {
  ioerr.ioerr = 0;
  iout.iout = iout.iout2 = 6;
  for (int k = 1; k <= plimit::nfmx; ++k) nxndir.indnxn(k) = nxndir.indnxnl(k) = -1;
  inphdr.jobnam = "version " + std::to_string(version);
  SAVEIT();
}
int restored_state() {
  READIT();
  return std::stoi(std::string(inphdr.jobnam.view().substr(8)));
}

// The version travels as the next-step code (record 3, the sixth value).
void write_flags(int version) { NEXTUP(version); }
int read_flags() {
  std::ifstream in("runflags");
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t.size() > 5 ? std::stoi(t[5]) : -1;
}

struct Rewrite {
  const char* name;
  const char* file;
  rlim_t limit;  // bytes: below the file's size, above the messages'
  void (*write)(int version);
  int (*read)();
  int code;             // exit code of the failing run
  const char* message;  // a line of its output file
};
void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }

const Rewrite kRewrites[] = {
    {"StateFile", "fort.50", 100000, save_state, restored_state, 2,
     " I/O error on unit 50 (file fort.50.new): write: File too large; fort.50 is left as it was"},
    {"RunFlags", "runflags", 2048, write_flags, read_flags, 1, " Error writing to unit 22 in subr nextup"},
};

class SafeRewrite : public ::testing::TestWithParam<Rewrite> {
 protected:
  JobDir dir_{punit::iosave, punit::iorunf, punit::iotmp};
};

TEST_P(SafeRewrite, FailedRewriteKeepsTheOldFile) {
  const Rewrite& r = GetParam();
  // Each run is a process of its own, as the programs are.
  // Versions 7 and 8: exit codes that no fatal path uses.
  EXPECT_EXIT(
      {
        dir_.connect_output("out.1");
        r.write(7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string old = read_file(r.file);
  ASSERT_FALSE(old.empty());
  ASSERT_GT(old.size(), r.limit);

  EXPECT_EXIT(
      {
        const int fd = ::open("console.2", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        dir_.connect_output("out.2");
        std::signal(SIGXFSZ, SIG_IGN);  // as program_start does
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = r.limit;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        r.write(8);
        std::exit(0);
      },
      ::testing::ExitedWithCode(r.code), "");
  EXPECT_EQ(read_file(r.file), old);
  EXPECT_FALSE(fs::exists(std::string(r.file) + ".new"));
  const std::vector<std::string> out = read_lines(dir_ / "out.2");
  EXPECT_NE(std::find(out.begin(), out.end(), r.message), out.end()) << join(out);

  EXPECT_EXIT(
      {
        dir_.connect_output("out.3");
        std::exit(r.read());
      },
      ::testing::ExitedWithCode(7), "");
}

INSTANTIATE_TEST_SUITE_P(Files, SafeRewrite, ::testing::ValuesIn(kRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
