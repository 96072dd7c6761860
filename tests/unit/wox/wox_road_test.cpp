// The wox program end to end: jobs made from integral dumps by bin/woxfix,
// runs of bin/wox on them. The start and end lines, the log line, what a run
// without CI pairs leaves in the state file, the run flags and the matrix
// store, the limits of the CI tables and the pair-table checks, and the GVB
// energy breakdown against the committed oracle values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/wox/wox_fixture_testing.hpp"
#include "tests/unit/wox/wox_run_testing.hpp"

namespace {

namespace fs = std::filesystem;

using woxtest::fixture_dir;
using woxtest::read_named;
using woxtest::shell;
using woxtest::spit;
using woxtest::split_lines;

// An integral dump of norb orbitals: the header, then the given lines.
std::string dump_text(int norb, int nelec, int ms2, const std::string& body) {
  std::string s = "&FCI NORB=" + std::to_string(norb) + ",NELEC=" + std::to_string(nelec) +
                  ",MS2=" + std::to_string(ms2) + ",\n ORBSYM=";
  for (int i = 1; i <= norb; ++i) s += (i % 20 == 1 && i > 1 ? "\n  1," : "1,");
  return s + "\n ISYM=1,\n&END\n" + body;
}

// h = -1 on the diagonal, no two-electron integrals, core energy 1.5. The
// breakdown of any job on it is closed-form: 2 h per core orbital, h per
// open orbital, 2 (c1^2 + c2^2) h per pair.
std::string diagonal_dump(int norb, int nelec, int ms2) {
  std::string body;
  for (int i = 1; i <= norb; ++i) body += " -1.0  " + std::to_string(i) + " " + std::to_string(i) + " 0 0\n";
  return dump_text(norb, nelec, ms2, body + " 1.5  0 0 0 0\n");
}

std::string orbital_list(const char* key, int first, int last) {
  std::string s = key;
  for (int i = first; i <= last; ++i) {
    s += ' ';
    s += std::to_string(i);
  }
  s += '\n';
  return s;
}

// n pairs over orbitals first.. (g) and first+n.. (u), flagged for the CI.
std::string ci_pairs(int first, int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += "pair " + std::to_string(first + k) + " " + std::to_string(first + n + k) + " 0.8 -0.6 ci\n";
  return s;
}

// The six breakdown lines: their texts in order.
const char* const kTexts[6] = {
    " Total Energy of GVB Wavefunction ", " ... Nuclear Repulsion Energy     ",
    " ... Hartree-Fock Core Energy     ", " ... GVB Pair Contribution        ",
    " ... Open Shell Contribution      ", " ... Non-WOX GVB Pair Energy      ",
};
enum Term { kTotal, kNuclear, kCore, kPair, kOpen, kOutside };

std::string f18_11(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%18.11f", v);
  return buf;
}

// Runs of woxfix and wox in folders of the test's JobDir, and the energy
// breakdown of a run.
class WoxRoad : public woxtest::WoxProgramsTest {
 protected:
  // The breakdown values of the output wox appended, each line's layout
  // checked: a blank, the text, two blanks, the value as F18.11; then a line
  // of two blanks.
  std::vector<double> breakdown() {
    const std::vector<std::string> l = split_lines(appended_);
    std::size_t at = 0;
    while (at < l.size() && l[at] != "  start of program wox") ++at;
    std::vector<double> v;
    if (at + 7 >= l.size()) {
      ADD_FAILURE() << "no breakdown in:\n" << appended_;
      return v;
    }
    for (int k = 0; k < 6; ++k) {
      const std::string& line = l[at + 1 + k];
      const std::string head = std::string(" ") + kTexts[k] + "  ";
      EXPECT_EQ(line.size(), head.size() + 18) << line;
      EXPECT_EQ(line.substr(0, head.size()), head) << line;
      const double x = line.size() >= 18 ? std::strtod(line.c_str() + line.size() - 18, nullptr) : NAN;
      EXPECT_EQ(line.substr(line.size() >= 18 ? line.size() - 18 : 0), f18_11(x)) << line;
      v.push_back(x);
    }
    EXPECT_EQ(l[at + 7], "  ");
    return v;
  }
};

// ---------------------------------------------------------------------------
// No CI pairs: nothing is transformed; the job comes back as it went in.

const char kNoCiJob[] =
    "core 1\n"
    "open 6\n"
    "multip 2\n"
    "pair 2 3 0.98 -0.198997487421324\n"
    "pair 4 5 0.95 -0.312249899919920\n";
const char kNoCiInts[] =
    " -2.1  1 1 0 0\n -1.3  2 2 0 0\n -0.4  3 3 0 0\n -1.1  4 4 0 0\n -0.2  5 5 0 0\n -0.9  6 6 0 0\n"
    " 0.05  2 1 0 0\n 0.5  1 1 1 1\n 0.4  2 2 1 1\n 0.1  3 2 3 2\n 0.05  5 4 5 4\n 0.3  6 6 1 1\n"
    " 0.02  6 1 6 1\n 3.25  0 0 0 0\n";

// Items of the state file (entry id and item number from 1) whose bytes
// differ between two state files of the same job, walked with the record
// table; the counts that govern the layout are taken from the first file.
struct StateDiff {
  std::vector<std::string> changed;   // "67.1"
  std::vector<const void*> where;     // their first elements
  bool layout_ok = true;
};
StateDiff compare_states(const fs::path& a, const fs::path& b) {
  restore_state(a);
  const int natom = molsize.natom, nfb = basdim.nfb;
  const std::vector<std::string> ra = read_frames(a), rb = read_frames(b);
  StateDiff d;
  if (ra.size() != rb.size()) d.layout_ok = false;
  std::size_t k = 0;
  auto walk = [&](const std::vector<statefile::Entry>& table) {
    for (const statefile::Entry& e : table) {
      if (e.record_bytes(natom, nfb) == 0) continue;
      for (int c = 0; c < e.records(natom); ++c, ++k) {
        if (k >= ra.size() || k >= rb.size()) {
          d.layout_ok = false;
          return;
        }
        std::size_t off = 0;
        for (std::size_t j = 0; j < e.items.size(); ++j) {
          const statefile::Item& it = e.items[j];
          const std::size_t n = it.count(natom, nfb) * it.elsize;
          if (off + n > ra[k].size() || off + n > rb[k].size()) {
            d.layout_ok = false;
            return;
          }
          if (std::memcmp(ra[k].data() + off, rb[k].data() + off, n) != 0) {
            const std::string name = std::string(e.id) + "." + std::to_string(j + 1);
            if (d.changed.empty() || d.changed.back() != name) {
              d.changed.push_back(name);
              d.where.push_back(it.p);
            }
          }
          off += n;
        }
        if (off != ra[k].size()) d.layout_ok = false;
      }
    }
  };
  walk(statefile::main_entries());
  if (symflag.isymm > 0) walk(statefile::sym_entries());
  if (k != ra.size()) d.layout_ok = false;
  return d;
}

struct LogCase {
  const char* name;
  int ip2;
  const char* log;
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class NoCiPairs : public WoxRoad, public ::testing::WithParamInterface<LogCase> {};

TEST_P(NoCiPairs, LeavesTheJobAsItWasButForTimesAndSymmetry) {
  const fs::path d = folder();
  make_job(d, std::string(kNoCiJob) + "ip 2 " + std::to_string(GetParam().ip2) + "\n",
           dump_text(6, 7, 1, kNoCiInts));
  fs::copy_file(d / "fort.50", d / "state.before");
  const std::string f81 = read_file(d / "fort.81"), f82 = read_file(d / "fort.82");
  ASSERT_FALSE(f81.empty());
  const std::string log_before = read_file(d / "job.txt");

  ASSERT_EQ(run_wox(d), 0) << appended_ << read_file(d / "wox.console");
  EXPECT_EQ(appended_, "   \n  start of program wox\n  end of program wox\n   \n");
  EXPECT_EQ(read_file(d / "job.txt"), log_before + GetParam().log);
  EXPECT_EQ(read_file(d / "wox.console"), "");
  // The matrix store is never touched.
  EXPECT_EQ(read_file(d / "fort.81"), f81);
  EXPECT_EQ(read_file(d / "fort.82"), f82);

  // The state: only the CPU totals and the symmetry switches SYMSCF sets
  // (the operation counts of grids and folding) may change; the symmetry
  // level, the CI energy and everything else keep their bytes.
  const StateDiff diff = compare_states(d / "state.before", d / "fort.50");
  EXPECT_TRUE(diff.layout_ok);
  const std::vector<const void*> allowed = {&cputot.cputot(1), &symflag.ngrdop, &symflag.nfoldop};
  for (std::size_t i = 0; i < diff.changed.size(); ++i)
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), diff.where[i]), allowed.end())
        << "item " << diff.changed[i] << " of the state file changed";
  // C1 after SYMSCF: one operation for grids and for folding.
  restore_state(d / "fort.50");
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symflag.ngrdop, 1);
  EXPECT_EQ(symflag.nfoldop, 1);

  // Run flags: next step 0 (the sixth value), no CI pairs (item 7 of record 5).
  std::istringstream flags(read_file(d / "runflags"));
  std::vector<std::string> t;
  for (std::string w; flags >> w;) t.push_back(w);
  ASSERT_GT(t.size(), 18u);
  EXPECT_EQ(t[5], "0");
  EXPECT_EQ(t[12 + 6], "0");
}

INSTANTIATE_TEST_SUITE_P(PrintLevels, NoCiPairs,
                         ::testing::Values(LogCase{"Silent", 0, ""}, LogCase{"One", 1, "wox done.\n"},
                                           LogCase{"Negative", -2, "wox done.\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run restores what the first saved: same lines again.
TEST_F(WoxRoad, RunsAgainOnTheStateItSaved) {
  const fs::path d = folder();
  make_job(d, std::string(kNoCiJob) + "ip 2 1\n", dump_text(6, 7, 1, kNoCiInts));
  ASSERT_EQ(run_wox(d), 0);
  ASSERT_EQ(run_wox(d), 0) << appended_;
  EXPECT_EQ(appended_, "   \n  start of program wox\n  end of program wox\n   \n");
  EXPECT_EQ(read_file(d / "job.txt"), "wox done.\nwox done.\n");
}

TEST_F(WoxRoad, MissingOrEmptyStateFileEndsTheRun) {
  for (const bool empty : {false, true}) {
    const fs::path d = folder(empty ? "empty" : "missing");
    if (empty) spit(d / "fort.50", "");
    EXPECT_EQ(run_wox(d), 1);
    const std::vector<std::string> msg = message_lines(split_lines(appended_));
    EXPECT_EQ(msg, std::vector<std::string>{"  unit           50  is empty; no data restored"}) << appended_;
    EXPECT_EQ(appended_.find("start of program wox"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// The limits of the CI tables: 150 occupied orbitals, 40 CI pairs, 80 CI and
// open-shell orbitals. Within them the run transforms the integrals of the
// diagonal dump, prints its closed-form breakdown and runs the whole CI
// (over 600000 CSFs at 39 pairs and two open shells).

struct Limit {
  const char* name;
  std::string job;
  int norb, nelec, ms2;
  double total;                   // passes: the total energy
  std::vector<std::string> lines; // fails: the message
};
void PrintTo(const Limit& c, std::ostream* os) { *os << c.name; }

std::vector<Limit> limits() {
  std::vector<Limit> v;
  v.push_back({"Occupied150", orbital_list("core", 1, 148) + ci_pairs(149, 1), 150, 298, 0, -296.5, {}});
  v.push_back({"Occupied151", orbital_list("core", 1, 149) + ci_pairs(150, 1), 151, 300, 0, 0,
               {" There are too many occupied orbitals for WOX (  151).",
                " This program was compiled to handle up to  150"}});
  v.push_back({"CiPairs40", ci_pairs(1, 40), 80, 80, 0, -78.5, {}});
  v.push_back({"CiPairs41", ci_pairs(1, 41), 82, 82, 0, 0,
               {" There are too many CI pairs for WOX (   41).", " This program was compiled to handle up to   40"}});
  // A pair whose flag is 0 is no CI pair: 40 of the 41 pairs count.
  v.push_back({"UnflaggedPairDoesNotCount", ci_pairs(1, 40) + "pair 81 82 0.8 -0.6\n", 82, 82, 0, -80.5, {}});
  v.push_back({"CiAndOpen80", "open 79 80\nmultip 3\n" + ci_pairs(1, 39), 80, 80, 2, -78.5, {}});
  v.push_back({"CiAndOpen81", "open 81\nmultip 2\n" + ci_pairs(1, 40), 81, 81, 1, 0,
               {" There are too many CI and open-shell orbitals for WOX (   81).",
                " This program was compiled to handle up to   80"}});
  return v;
}

class Limits : public WoxRoad, public ::testing::WithParamInterface<Limit> {};

TEST_P(Limits, RunOrEndWithTheirLines) {
  const Limit& c = GetParam();
  const fs::path d = folder();
  make_job(d, c.job + "ip 2 0\n", diagonal_dump(c.norb, c.nelec, c.ms2));
  const std::string f81 = read_file(d / "fort.81");
  const int rc = run_wox(d);
  if (c.lines.empty()) {
    ASSERT_EQ(rc, 0) << appended_;
    const std::vector<double> v = breakdown();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[kTotal], c.total, 1e-10);
    EXPECT_NEAR(v[kNuclear], 1.5, 1e-10);
    // Every pair state has the energy 2 h of its pair here, so H is the
    // total energy times the unit matrix and the CI ends on the GVB energy.
    const std::string conv = " Converged Total WOX Energy ...  ";
    const std::size_t at = appended_.find(conv);
    ASSERT_NE(at, std::string::npos) << appended_;
    EXPECT_NEAR(std::strtod(appended_.c_str() + at + conv.size(), nullptr), c.total, 1e-10);
  } else {
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(message_lines(split_lines(appended_)), c.lines) << appended_;
    // Ended before anything was read or written.
    EXPECT_EQ(appended_.find("Energy"), std::string::npos);
    EXPECT_EQ(read_file(d / "fort.81"), f81);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, Limits, ::testing::ValuesIn(limits()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pair tables that do not fit the orbital counts: refused in the state
// file's own form before anything is taken or read.

struct Damage {
  const char* name;
  void (*apply)();
  const char* what;
};
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

// The job: MO 1 core, 2 open, pairs (3, 5) and (4, 6), MO 7 virtual.
const Damage kDamages[] = {
    {"PairOrbitalIsTheOpenShell", [] { gvbci.iorbpr(2, 1) = 2; }, "GVB pair 2 names orbital 2"},
    {"PairOrbitalIsVirtual", [] { gvbci.iorbpr(1, 2) = 7; }, "GVB pair 1 names orbital 7"},
    {"PairOrbitalZero", [] { gvbci.iorbpr(2, 2) = 0; }, "GVB pair 2 names orbital 0"},
    {"PairOrbitalNegative", [] { gvbci.iorbpr(1, 1) = -3; }, "GVB pair 1 names orbital -3"},
    {"OccupiedAboveBasis", [] { orbcnt.nocc = 8; }, "nocc = 8, nfb is 7"},
    {"TooManyPairs", [] { paircnt.npair = 501; }, "npair = 501, allowed 0 to 500"},
};

class Inconsistent : public WoxRoad, public ::testing::WithParamInterface<Damage> {};

TEST_P(Inconsistent, StateIsRefused) {
  const fs::path d = folder();
  make_job(d, "core 1\nopen 2\nmultip 2\npair 3 5 0.9 -0.435889894354067 ci\npair 4 6 0.8 -0.6\n",
           diagonal_dump(7, 7, 1));
  restore_state(d / "fort.50");
  // The job as the tool laid it out.
  ASSERT_EQ(gvbci.iorbpr(1, 1), 3);
  ASSERT_EQ(gvbci.iorbpr(1, 2), 5);
  ASSERT_EQ(gvbci.iorbpr(2, 1), 4);
  ASSERT_EQ(gvbci.iorbpr(2, 2), 6);
  ASSERT_EQ(orbcnt.nocc, 6);
  GetParam().apply();
  SAVEIT();
  fio::close(punit::iosave);
  const std::string f81 = read_file(d / "fort.81");
  EXPECT_EQ(run_wox(d), 1);
  EXPECT_EQ(message_lines(split_lines(appended_)),
            std::vector<std::string>{std::string(" state file fort.50 inconsistent: ") + GetParam().what})
      << appended_;
  EXPECT_EQ(read_file(d / "fort.81"), f81);
}

INSTANTIATE_TEST_SUITE_P(Tables, Inconsistent, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The breakdown of the committed fixtures (integral dumps of SCF runs, job
// files, and the values of the independent oracle).

// An integral dump read straight: h and (ij|kl) over all orbitals.
struct Dump {
  int norb = 0;
  std::vector<double> h, eri;
  double& H(int i, int j) { return h[std::size_t(i - 1) * norb + (j - 1)]; }
  double& E(int i, int j, int k, int l) {
    return eri[((std::size_t(i - 1) * norb + (j - 1)) * norb + (k - 1)) * norb + (l - 1)];
  }
};
Dump read_dump(const fs::path& p) {
  Dump d;
  const std::string text = read_file(p);
  const std::size_t norb_at = text.find("NORB");
  d.norb = std::atoi(text.c_str() + text.find('=', norb_at) + 1);
  d.h.assign(std::size_t(d.norb) * d.norb, 0.0);
  d.eri.assign(std::size_t(d.norb) * d.norb * d.norb * d.norb, 0.0);
  std::size_t end = text.find("&END");
  if (end == std::string::npos) end = text.find("/");
  std::istringstream in(text.substr(text.find('\n', end) + 1));
  for (std::string line; std::getline(in, line);) {
    for (char& ch : line)
      if (ch == 'D' || ch == 'd') ch = 'E';
    std::istringstream s(line);
    double v;
    int i, j, k, l;
    if (!(s >> v >> i >> j >> k >> l)) continue;
    if (i > 0 && k > 0) {
      for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}})
        for (auto [c, e] : {std::pair{k, l}, std::pair{l, k}}) d.E(a, b, c, e) = d.E(c, e, a, b) = v;
    } else if (i > 0 && j > 0) {
      d.H(i, j) = d.H(j, i) = v;
    }
  }
  return d;
}

// What a job file names: core, open and pair orbitals, the CI flags.
struct JobFile {
  std::vector<int> core, open, g, u;
  std::vector<bool> ci;
  bool rotated = false;
};
JobFile read_job_file(const fs::path& p) {
  JobFile j;
  for (std::string line : read_lines(p)) {
    if (line.find('#') != std::string::npos) line.resize(line.find('#'));
    std::istringstream s(line);
    std::string key;
    if (!(s >> key)) continue;
    for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (key == "core" || key == "open") {
      for (int o; s >> o;) (key == "core" ? j.core : j.open).push_back(o);
    } else if (key == "pair") {
      int g, u;
      double c1, c2;
      std::string flag;
      s >> g >> u >> c1 >> c2;
      s >> flag;
      j.g.push_back(g);
      j.u.push_back(u);
      j.ci.push_back(flag == "ci" || flag == "1");
    } else if (key == "rotate") {
      j.rotated = true;
    }
  }
  return j;
}

// The fixture folders (with rotated: only those whose job rotates the basis).
std::vector<std::string> fixture_cases(bool rotated = false) {
  return woxtest::fixture_cases({"FCIDUMP", "job.fix", "breakdown.txt"},
                                [&](const fs::path& p) { return !rotated || read_job_file(p / "job.fix").rotated; });
}

class Breakdown : public WoxRoad, public ::testing::WithParamInterface<std::string> {
 protected:
  fs::path fixture() const { return fixture_dir(GetParam()); }
  // The fixture's job with its job file changed by edit, run in folder name.
  std::vector<double> run_case(const std::string& name, const std::function<std::string(std::string)>& edit) {
    const fs::path d = folder(name);
    fs::copy_file(fixture() / "FCIDUMP", d / "FCIDUMP", fs::copy_options::overwrite_existing);
    spit(d / "job.fix", edit(read_file(fixture() / "job.fix")));
    make_job(d);
    EXPECT_EQ(run_wox(d), 0) << appended_;
    return breakdown();
  }
};

// The oracle's names of the six terms, in the order of the lines.
const char* const kOracleNames[6] = {"total", "enuc", "ecore", "pair", "open", "eoutside"};

TEST_P(Breakdown, MatchesTheOracle) {
  const std::map<std::string, double> want = read_named(fixture() / "breakdown.txt");
  const std::vector<double> got = run_case("", [](std::string s) { return s; });
  ASSERT_EQ(got.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(want.count(kOracleNames[k]), 1u) << kOracleNames[k];
    EXPECT_NEAR(got[k], want.at(kOracleNames[k]), 1e-10) << kTexts[k];
  }
  // The total is the sum of its parts.
  EXPECT_NEAR(got[kTotal], got[kNuclear] + got[kCore] + got[kPair] + got[kOpen], 2e-11);
  const JobFile jf = read_job_file(fixture() / "job.fix");
  if (std::find(jf.ci.begin(), jf.ci.end(), false) == jf.ci.end()) {
    EXPECT_EQ(got[kOutside], 0.0);
  }
}

// The flags choose the CI pairs, not the wavefunction: with every pair
// flagged the energy and its parts stay, and no pair energy lies outside.
TEST_P(Breakdown, EveryPairFlaggedLeavesNothingOutside) {
  const std::vector<double> base = run_case("as_given", [](std::string s) { return s; });
  const std::vector<double> all = run_case("all_flagged", [](std::string s) {
    std::string out;
    for (const std::string& line : split_lines(s)) {
      std::istringstream w(line);
      std::vector<std::string> t;
      for (std::string x; w >> x;) t.push_back(x);
      out += (!t.empty() && (t[0] == "pair" || t[0] == "PAIR") ? "pair " + t[1] + " " + t[2] + " " + t[3] + " " + t[4] + " ci"
                                                               : line) +
             "\n";
    }
    return out;
  });
  ASSERT_EQ(base.size(), 6u);
  ASSERT_EQ(all.size(), 6u);
  for (int k : {kTotal, kNuclear, kCore, kPair, kOpen}) EXPECT_NEAR(all[k], base[k], 1e-10) << kTexts[k];
  EXPECT_EQ(all[kOutside], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Breakdown, ::testing::ValuesIn(fixture_cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Breakdown);

// A rotated basis changes the AO matrices and the orbitals, not the energy;
// h, Jc and Kc over the MOs come out as the dump's own, in wox order.
class Rotated : public Breakdown {};

TEST_P(Rotated, SameBreakdownAndMoMatrices) {
  const JobFile jf = read_job_file(fixture() / "job.fix");
  const std::vector<double> unrotated = run_case("plain", [](std::string s) {
    std::string out;
    for (const std::string& line : split_lines(s))
      if (line.find("rotate") == std::string::npos) out += line + "\n";
    return out;
  });
  // The rotated job in the JobDir itself: its store is read below.
  const std::vector<double> rotated = run_case("", [](std::string s) { return s; });
  ASSERT_EQ(rotated.size(), 6u);
  ASSERT_EQ(unrotated.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(rotated[k], unrotated[k], 1e-10) << kTexts[k];

  // The MOs in wox order: core, open, first orbitals, second orbitals, rest.
  Dump dump = read_dump(fixture() / "FCIDUMP");
  const int n = dump.norb;
  std::vector<int> order;
  for (const auto* list : {&jf.core, &jf.open, &jf.g, &jf.u})
    order.insert(order.end(), list->begin(), list->end());
  for (int o = 1; o <= n; ++o)
    if (std::find(order.begin(), order.end(), o) == order.end()) order.push_back(o);
  ASSERT_EQ(order.size(), std::size_t(n));

  restore_state(dir_ / "fort.50");
  ASSERT_EQ(basdim.nfb, n);
  INITIO();
  int nwox = 0;
  for (bool f : jf.ci) nwox += f;
  const int off = 4 * int(jf.g.size()) + 3 * nwox;
  std::vector<double> h(std::size_t(n) * n), jc(h.size()), kc(h.size());
  RDSTRIP(n, n, 2003 + off, 0, h.data());
  RDSTRIP(n, n, 2004 + off, 0, jc.data());
  RDSTRIP(n, n, 2005 + off, 0, kc.data());
  double worst = 0.0;
  for (int p = 1; p <= n; ++p)
    for (int q = 1; q <= n; ++q) {
      const int a = order[p - 1], b = order[q - 1];
      double j = 0.0, k = 0.0;
      for (int c : jf.core) {
        j += dump.E(a, b, c, c);
        k += dump.E(a, c, b, c);
      }
      const std::size_t at = std::size_t(q - 1) * n + (p - 1);  // column-major
      worst = std::max({worst, std::fabs(h[at] - dump.H(a, b)), std::fabs(jc[at] - j), std::fabs(kc[at] - k)});
    }
  EXPECT_LE(worst, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Rotated, ::testing::ValuesIn(fixture_cases(true)),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Rotated);

}  // namespace
