// Runs of the built programs bin/woxfix and bin/wox in folders of a test's
// JobDir: a fixture base that finds them (the test is skipped without
// them) and clears every FORT<n> binding of the environment, the job
// written and made by woxfix, and wox run on it with the spin-permutation
// data of the source tree.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "tests/support/jobdir.hpp"

extern char** environ;

namespace woxtest {

namespace fs = std::filesystem;

// Writes the bytes to the file, replacing what it held.
inline void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// The lines of a text.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Exit code of a shell command (-1 when it did not end normally).
inline int shell(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs of woxfix and wox in folders of the test's JobDir (a parameterised
// fixture adds ::testing::WithParamInterface).
class WoxProgramsTest : public ::testing::Test {
 protected:
  // The work array, for reading a run's state back in process.
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    wox_ = bin_dir() / "wox";
    woxfix_ = bin_dir() / "woxfix";
    if (!fs::exists(wox_) || !fs::exists(woxfix_)) GTEST_SKIP() << "no wox or woxfix in " << bin_dir();
    // The runs find every file under its default name in their folder.
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("FORT", 0) == 0 && v.find('=') != std::string::npos) names.push_back(v.substr(0, v.find('=')));
    }
    for (const std::string& n : names) ::unsetenv(n.c_str());
  }

  // A fresh folder for one job (the JobDir itself for the first).
  fs::path folder(const std::string& name = "") {
    const fs::path d = name.empty() ? dir_ : dir_ / name;
    fs::create_directories(d);
    return d;
  }
  // Writes the job and its integrals and runs woxfix on them.
  void make_job(const fs::path& d, const std::string& job, const std::string& dump) {
    spit(d / "job.fix", job);
    spit(d / "FCIDUMP", dump);
    make_job(d);
  }
  // Runs woxfix on job.fix and FCIDUMP of folder d.
  void make_job(const fs::path& d) {
    ASSERT_EQ(shell("cd " + shell_word(d) + " && " + shell_word(woxfix_) + " job.fix FCIDUMP >woxfix.console 2>&1"), 0)
        << read_file(d / "woxfix.console");
  }
  // Runs wox on the job of folder d; returns its exit code and leaves what
  // it appended to the output file in appended_.
  int run_wox(const fs::path& d) {
    const std::string before = read_file(d / "out");
    // The CI reads the spin-permutation data (unit 56) from the data folder.
    const std::string spin = "FORT56=" + shell_word(source_dir() / "data" / "spinperm.dat") + " ";
    const int rc = shell("cd " + shell_word(d) + " && " + spin + shell_word(wox_) + " '*PATH*job' >wox.console 2>&1");
    const std::string after = read_file(d / "out");
    appended_ = after.substr(after.compare(0, before.size(), before) == 0 ? before.size() : 0);
    return rc;
  }

  JobDir job_{punit::iosave};
  const fs::path dir_ = job_.path();
  fs::path wox_, woxfix_;
  std::string appended_;
};

}  // namespace woxtest
