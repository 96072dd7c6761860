// The GVB restricted-CI example of examples/: its job is the committed N2
// fixture, and examples/run-gvb.sh, run on the built programs as
// run-example.sh runs it, prints the energy breakdown and the CI energy of
// the oracle. Also the script's other job folders and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/jobdir.hpp"
#include "tests/unit/wox/wox_fixture_testing.hpp"
#include "tests/unit/wox/wox_run_testing.hpp"

namespace {

namespace fs = std::filesystem;

const char kFixture[] = "tests/fixtures/wox/n2_631g_3ci";

fs::path example_job() { return source_dir() / "examples/n2_gvb"; }
fs::path fixture(const std::string& name = kFixture) { return source_dir() / name; }

// The value lines of a spectrum file (ascending total energies).
std::vector<double> read_spectrum(const fs::path& p) {
  std::vector<double> v;
  for (const std::string& line : woxtest::data_lines(p)) v.push_back(std::strtod(line.c_str(), nullptr));
  return v;
}

struct ScriptRun {
  int rc = -1;
  std::vector<std::string> out;  // standard output
  std::string err;               // standard error
};

// Runs examples/run-gvb.sh on the built programs with the given further
// arguments (shell words), from folder d; env is put before the command.
ScriptRun run_script(const fs::path& d, const std::string& args, const std::string& env = "") {
  const std::string cmd = "cd " + shell_word(d) + " && " + env + " " +
                          shell_word(source_dir() / "examples/run-gvb.sh") + " " + shell_word(bin_dir()) + " " +
                          args + " >script.out 2>script.err";
  ScriptRun r;
  r.rc = woxtest::shell(cmd);
  r.out = woxtest::split_lines(read_file(d / "script.out"));
  r.err = read_file(d / "script.err");
  return r;
}

// The lines of the script's output from the one that equals `from` up to
// (not including) the next that begins with "--- ".
std::vector<std::string> section(const std::vector<std::string>& out, const std::string& from) {
  std::vector<std::string> v;
  std::size_t k = 0;
  while (k < out.size() && out[k] != from) ++k;
  for (++k; k < out.size() && out[k].rfind("--- ", 0) != 0; ++k) v.push_back(out[k]);
  return v;
}

// The value at the end of a line "<blank><text><two blanks><F18.11>", the
// layout checked; NaN when it does not hold.
double value_of(const std::string& line, const std::string& text) {
  const std::string head = " " + text + "  ";
  EXPECT_EQ(line.size(), head.size() + 18) << line;
  EXPECT_EQ(line.substr(0, head.size()), head) << line;
  if (line.size() != head.size() + 18 || line.compare(0, head.size(), head) != 0) return NAN;
  const double x = std::strtod(line.c_str() + head.size(), nullptr);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%18.11f", x);
  EXPECT_EQ(line.substr(head.size()), buf) << line;
  return x;
}

// The first line of lines that begins with prefix (empty when none).
std::string line_with(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

class ExampleGvb : public woxtest::WoxProgramsTest {};

// The example's job is the fixture's, so the oracle's numbers hold for it.
TEST(ExampleGvbJob, IsTheCommittedFixture) {
  for (const char* name : {"FCIDUMP", "job.fix"}) {
    ASSERT_TRUE(fs::exists(example_job() / name)) << name;
    ASSERT_TRUE(fs::exists(fixture() / name)) << name;
    EXPECT_TRUE(read_file(example_job() / name) == read_file(fixture() / name)) << name << " differs";
  }
  // Every pair of the triple bond is in the CI.
  int pairs = 0, flagged = 0;
  for (const std::string& line : read_lines(example_job() / "job.fix")) {
    std::istringstream s(line);
    std::string key, last;
    if (!(s >> key) || key != "pair") continue;
    ++pairs;
    for (std::string w; s >> w;) last = w;
    flagged += last == "ci";
  }
  EXPECT_EQ(pairs, 3);
  EXPECT_EQ(flagged, 3);
}

// The breakdown lines, the CSF count and the CI energy of the example as
// the script prints them, against the oracle; the same CI line on the log.
TEST_F(ExampleGvb, PrintsTheBreakdownAndTheCiEnergy) {
  // A binding in the caller's environment must not move the state file away.
  const ScriptRun r = run_script(dir_, shell_word(dir_ / "run"), "FORT50=/nonexistent/state");
  ASSERT_EQ(r.rc, 0) << join(r.out) << r.err;
  EXPECT_EQ(line_with(r.out, "wox exit code:"), "wox exit code: 0");
  EXPECT_EQ(line_with(r.out, "output went to:"), "output went to: " + fs::weakly_canonical(dir_ / "run").string());

  const std::vector<std::string> key = section(r.out, "--- key lines of out ---");
  ASSERT_GE(key.size(), 8u) << join(r.out);
  EXPECT_EQ(key.front(), "  start of program wox");
  EXPECT_EQ(key.back(), "  end of program wox");

  struct Term {
    const char* text;
    const char* oracle;
  };
  const Term terms[6] = {
      {" Total Energy of GVB Wavefunction ", "total"}, {" ... Nuclear Repulsion Energy     ", "enuc"},
      {" ... Hartree-Fock Core Energy     ", "ecore"}, {" ... GVB Pair Contribution        ", "pair"},
      {" ... Open Shell Contribution      ", "open"},  {" ... Non-WOX GVB Pair Energy      ", "eoutside"},
  };
  const std::map<std::string, double> want = woxtest::read_named(fixture() / "breakdown.txt");
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(want.count(terms[k].oracle), 1u) << terms[k].oracle;
    EXPECT_NEAR(value_of(key[1 + k], terms[k].text), want.at(terms[k].oracle), 1e-10) << terms[k].text;
  }

  // The CSF count is the number of states of the oracle's spectrum.
  const std::vector<double> spectrum = read_spectrum(fixture() / "spectrum.txt");
  ASSERT_FALSE(spectrum.empty());
  const std::string count = " Number of WOX Config. State Functs......";
  const std::string csf = line_with(key, count);
  ASSERT_EQ(csf.size(), count.size() + 6) << join(key);
  EXPECT_EQ(std::atoi(csf.c_str() + count.size()), static_cast<int>(spectrum.size())) << csf;

  // The CI energy: the lowest state. With at most 300 CSFs the start space
  // is the whole CI, solved exactly.
  ASSERT_LE(spectrum.size(), 300u);
  const std::string text = "Converged Total WOX Energy ...";
  const std::string ci = line_with(key, " " + text);
  ASSERT_FALSE(ci.empty()) << join(key);
  const double e = value_of(ci, text);
  EXPECT_NEAR(e, spectrum.front(), 1e-9);
  // Correlating the three pairs lowers the GVB energy.
  EXPECT_LT(e, want.at("total"));

  const std::vector<std::string> log = section(r.out, "--- n2_gvb.txt ---");
  ASSERT_FALSE(log.empty()) << join(r.out);
  EXPECT_EQ(log, read_lines(dir_ / "run/n2_gvb.txt"));
  EXPECT_EQ(line_with(log, " " + text), ci);
  EXPECT_EQ(log.back(), "wox done.");
  // Nothing went to the bound path: the state file is in the run folder.
  EXPECT_TRUE(fs::exists(dir_ / "run/fort.50"));
}

// Another job folder: its files are copied, its name is the stem (the log
// file's name), and what an earlier run left in the run folder is removed.
TEST_F(ExampleGvb, RunsTheJobOfAnotherFolder) {
  const fs::path job = dir_ / "h2_sto3g";
  fs::create_directories(job);
  for (const char* name : {"FCIDUMP", "job.fix"})
    fs::copy_file(fixture("tests/fixtures/wox/h2_sto3g_074") / name, job / name);
  fs::create_directories(dir_ / "run");
  std::ofstream(dir_ / "run/stale") << "x";

  const ScriptRun r = run_script(dir_, "run h2_sto3g");
  ASSERT_EQ(r.rc, 0) << join(r.out) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "run/stale"));
  const std::vector<std::string> key = section(r.out, "--- key lines of out ---");
  ASSERT_GE(key.size(), 2u) << join(r.out);
  const double total = value_of(key[1], " Total Energy of GVB Wavefunction ");
  EXPECT_NEAR(total, woxtest::read_named(fixture("tests/fixtures/wox/h2_sto3g_074") / "breakdown.txt").at("total"),
              1e-10);
  const std::vector<std::string> log = section(r.out, "--- h2_sto3g.txt ---");
  ASSERT_FALSE(log.empty()) << join(r.out);
  EXPECT_EQ(log.back(), "wox done.");
  EXPECT_EQ(log, read_lines(dir_ / "run/h2_sto3g.txt"));
}

// A job that woxfix refuses: its reason on standard error, its exit code,
// and wox never runs.
TEST_F(ExampleGvb, StopsWhenWoxfixRefusesTheJob) {
  const fs::path job = dir_ / "bad";
  fs::create_directories(job);
  fs::copy_file(example_job() / "FCIDUMP", job / "FCIDUMP");
  std::ofstream(job / "job.fix") << "core 1 2 3 4\npair 5 17 0.9 -0.1 ci\nmultip 1\n";

  const ScriptRun r = run_script(dir_, "run bad");
  EXPECT_EQ(r.rc, 1) << join(r.out);
  EXPECT_EQ(line_with(r.out, "woxfix exit code:"), "woxfix exit code: 1");
  EXPECT_EQ(line_with(r.out, "wox exit code:"), "");
  EXPECT_EQ(r.err.rfind("woxfix: ", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "run/out"));
}

// The run folder is emptied first: naming the job folder itself is refused
// before anything is removed.
TEST_F(ExampleGvb, RefusesToRunInTheJobFolder) {
  const fs::path job = dir_ / "job";
  fs::create_directories(job);
  for (const char* name : {"FCIDUMP", "job.fix"}) fs::copy_file(example_job() / name, job / name);

  const ScriptRun r = run_script(dir_, "job/ job");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err, "run-gvb.sh: the run folder would replace the job folder " + fs::canonical(job).string() + "\n");
  EXPECT_TRUE(fs::exists(job / "FCIDUMP"));
  EXPECT_TRUE(fs::exists(job / "job.fix"));
}

}  // namespace
