// The CI driver: the record-length rule, the symmetrization of the start
// space, the units and coefficients of the CI, and whole runs of woxfix and
// wox on the fixtures (the CI energy against the determinant oracle and
// psi4, the printed block line by line, the state and the run flags), the
// iteration beyond 300 CSFs, and the driver in-process on random tables
// against the dense Hamiltonian built from its own sigma passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/statefile.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_driver.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/wox/wox_ci_testing.hpp"
#include "tests/unit/wox/wox_run_testing.hpp"

namespace {

namespace fs = std::filesystem;

using woxtest::CiCase;
using woxtest::CiRun;
using woxtest::data_lines;
using woxtest::fixture_dir;
using woxtest::Matrix;

// ---------------------------------------------------------------------------
// Rules of the driver

TEST(RecordLength, TwiceTheCsfsWithinThreeHundredAndTwoHundredThousand) {
  struct Case {
    int ncsf, reclen;
  };
  for (const Case c : {Case{1, 300}, Case{3, 300}, Case{100, 300}, Case{150, 300}, Case{151, 302}, Case{301, 602},
                       Case{99999, 199998}, Case{100000, 200000}, Case{150000, 200000}, Case{2000000000, 200000}})
    EXPECT_EQ(woxdrv::record_length(c.ncsf), c.reclen) << "ncsf " << c.ncsf;
}

TEST(StartSpace, IsTheWholeCiUpToThreeHundredCsfs) {
  EXPECT_FALSE(woxdrv::iterates(1));
  EXPECT_FALSE(woxdrv::iterates(300));
  EXPECT_TRUE(woxdrv::iterates(301));
}

// HSYMM on a 3 x 3 block of a 4 x 4 array: entries outside the block stay.
struct SymCase {
  const char* name;
  std::vector<std::pair<std::pair<int, int>, double>> set;   // (i, j) = v before
  std::vector<std::pair<std::pair<int, int>, double>> want;  // after, every element of the 4 x 4 array
};
void PrintTo(const SymCase& c, std::ostream* os) { *os << c.name; }

class Hsymm : public ::testing::TestWithParam<SymCase> {};

TEST_P(Hsymm, MirrorsWhicheverTriangleWasWritten) {
  const int lda = 4, n = 3;
  std::vector<double> a(std::size_t(lda) * lda, 0.0);
  auto at = [&](int i, int j) -> double& { return a[std::size_t(i - 1) + std::size_t(lda) * (j - 1)]; };
  for (const auto& [ij, v] : GetParam().set) at(ij.first, ij.second) = v;
  HSYMM(lda, a.data(), n);
  std::vector<double> want(a.size(), 0.0);
  auto w = [&](int i, int j) -> double& { return want[std::size_t(i - 1) + std::size_t(lda) * (j - 1)]; };
  for (const auto& [ij, v] : GetParam().want) w(ij.first, ij.second) = v;
  for (int j = 1; j <= lda; ++j)
    for (int i = 1; i <= lda; ++i) EXPECT_EQ(at(i, j), w(i, j)) << "(" << i << "," << j << ")";
}

const SymCase kSym[] = {
    {"LowerOnly",
     {{{1, 1}, 1.0}, {{2, 1}, 0.7}, {{3, 1}, -0.2}, {{2, 2}, 2.0}, {{3, 2}, 0.3}, {{3, 3}, 3.0}},
     {{{1, 1}, 1.0}, {{2, 1}, 0.7}, {{1, 2}, 0.7}, {{3, 1}, -0.2}, {{1, 3}, -0.2}, {{2, 2}, 2.0},
      {{3, 2}, 0.3}, {{2, 3}, 0.3}, {{3, 3}, 3.0}}},
    {"UpperOnly",
     {{{1, 2}, 0.5}, {{2, 3}, -0.4}, {{1, 3}, 0.1}},
     {{{1, 2}, 0.5}, {{2, 1}, 0.5}, {{2, 3}, -0.4}, {{3, 2}, -0.4}, {{1, 3}, 0.1}, {{3, 1}, 0.1}}},
    {"BothWrittenKeepBoth",
     {{{1, 2}, 0.5}, {{2, 1}, 0.7}, {{3, 2}, 0.3}},
     {{{1, 2}, 0.5}, {{2, 1}, 0.7}, {{3, 2}, 0.3}, {{2, 3}, 0.3}}},
    // Outside the leading 3 x 3 block nothing is mirrored.
    {"OutsideTheBlockStays",
     {{{4, 1}, 0.9}, {{2, 4}, 0.8}, {{4, 4}, 4.0}},
     {{{4, 1}, 0.9}, {{2, 4}, 0.8}, {{4, 4}, 4.0}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, Hsymm, ::testing::ValuesIn(kSym),
                         [](const auto& info) { return std::string(info.param.name); });

// iporb and the CI coefficients: pairs in pair order, unflagged ones left
// out; an odd open shell adds the row (2k-1, 0).
TEST(UnitsAndCoefficients, RowsOfTheUnitsAndTheFlaggedPairs) {
  struct Case {
    int nwox, nopen;
    std::vector<std::pair<int, int>> rows;  // rows 1..; then one row of zeros
  };
  for (const Case& c : {Case{2, 0, {{1, 2}, {3, 4}}}, Case{2, 1, {{1, 2}, {3, 4}, {5, 0}}},
                        Case{1, 2, {{1, 2}, {3, 4}}}, Case{2, 3, {{1, 2}, {3, 4}, {5, 6}, {7, 0}}}}) {
    SCOPED_TRACE("nwox " + std::to_string(c.nwox) + ", nopen " + std::to_string(c.nopen));
    cidrv = cidrv_blk{};
    cipairs = cipairs_blk{};
    // Pairs 1..nwox+1 of the job; the second is not in the CI.
    paircnt.npair = c.nwox + 1;
    for (int i = 1; i <= paircnt.npair; ++i) {
      cipairs.ciflag(i) = i == 2 ? 0 : 1;
      gvbci.cipr(i, 1) = 0.9 - 0.01 * i;
      gvbci.cipr(i, 2) = -0.1 * i;
    }
    woxdrv::Road r;
    r.nwox = c.nwox;
    r.nopen = c.nopen;
    r.nopp = c.nopen / 2;
    r.nodd = c.nopen % 2;
    woxdrv::units_and_coefficients(r);
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_EQ(cidrv.iporb(int(k) + 1, 1), c.rows[k].first) << "row " << k + 1;
      EXPECT_EQ(cidrv.iporb(int(k) + 1, 2), c.rows[k].second) << "row " << k + 1;
    }
    EXPECT_EQ(cidrv.iporb(int(c.rows.size()) + 1, 1), 0);
    EXPECT_EQ(cidrv.iporb(int(c.rows.size()) + 1, 2), 0);
    const std::vector<int> pairs = c.nwox == 1 ? std::vector<int>{1} : std::vector<int>{1, 3};
    for (std::size_t j = 0; j < pairs.size(); ++j) {
      EXPECT_EQ(cidrv.cicoef1(int(j) + 1), 0.9 - 0.01 * pairs[j]);
      EXPECT_EQ(cidrv.cicoef2(int(j) + 1), -0.1 * pairs[j]);
    }
    EXPECT_EQ(cidrv.cicoef1(int(pairs.size()) + 1), 0.0);
  }
}

// ---------------------------------------------------------------------------
// Printed values as the program writes them

std::string fixed(double v, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  std::string s = buf;
  // Fortran drops the optional leading zero when the field is full.
  if (int(s.size()) > w && s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (int(s.size()) > w && s.rfind("-0.", 0) == 0) s.erase(1, 1);
  if (int(s.size()) > w) s = std::string(std::size_t(w), '*');
  return s;
}
std::string int_field(int v, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*d", w, v);
  return buf;
}

const char kConverged[] = " Converged Total WOX Energy ...  ";
const char kGuess[] = " Energy of WOX Initial Guess  ";

// The CI's block of a run's output, from the first count line on, checked
// line by line.
struct CiBlock {
  bool found = false;
  int nconf = 0, ncsf = 0;
  double e0 = NAN, eci = NAN;   // as printed
  bool iterated = false, converged = false, not_converged = false;
  struct Row {
    int pass, ns0;
    double e;
    std::optional<double> de;
  };
  std::vector<Row> rows;
};

// A number at the end of a line after a fixed head, with its field width
// checked against the value printed again.
double tail_value(const std::string& line, const std::string& head, int w, int d) {
  EXPECT_EQ(line.substr(0, head.size()), head) << line;
  EXPECT_EQ(line.size(), head.size() + std::size_t(w)) << "[" << line << "]";
  if (line.size() < head.size()) return NAN;
  const std::string field = line.substr(head.size());
  const double v = std::strtod(field.c_str(), nullptr);
  EXPECT_EQ(field, fixed(v, w, d)) << line;
  return v;
}

CiBlock parse_block(const std::vector<std::string>& l) {
  CiBlock b;
  std::size_t at = 0;
  while (at < l.size() && l[at].rfind(" Number of WOX Spatial Configs", 0) != 0) ++at;
  if (at + 5 > l.size()) {
    ADD_FAILURE() << "no CI block in:\n" << join(l);
    return b;
  }
  b.found = true;
  const std::string h1 = " Number of WOX Spatial Configs...........";
  const std::string h2 = " Number of WOX Config. State Functs......";
  EXPECT_EQ(l[at].substr(0, h1.size()), h1);
  EXPECT_EQ(l[at].size(), h1.size() + 6) << l[at];
  b.nconf = std::atoi(l[at].c_str() + h1.size());
  EXPECT_EQ(l[at].substr(h1.size()), int_field(b.nconf, 6));
  EXPECT_EQ(l[at + 1].substr(0, h2.size()), h2);
  EXPECT_EQ(l[at + 1].size(), h2.size() + 6) << l[at + 1];
  b.ncsf = std::atoi(l[at + 1].c_str() + h2.size());
  EXPECT_EQ(l[at + 1].substr(h2.size()), int_field(b.ncsf, 6));
  EXPECT_EQ(l[at + 2], "  ");
  b.e0 = tail_value(l[at + 3], kGuess, 18, 11);
  EXPECT_EQ(l[at + 4], "   ");
  at += 5;
  if (at >= l.size()) {
    ADD_FAILURE() << "the block ends early";
    return b;
  }
  if (l[at].rfind(kConverged, 0) == 0) {
    b.converged = true;
    b.eci = tail_value(l[at], kConverged, 18, 11);
    return b;
  }
  b.iterated = true;
  const std::vector<std::string> head = {
      " Converging to Root Number      1",
      " Energy(a.u.) to be Converged to    0.00001",
      "   ",
      " Begin Iterative Diagonalization...",
      "  ",
      " Iter.   Nsubv      Total Energy       Delta E ",
      " -----   -----    -----------------    --------",
  };
  for (const std::string& h : head) {
    if (at >= l.size()) break;
    EXPECT_EQ(l[at], h);
    ++at;
  }
  int ns_expect = 2;
  for (int pass = 1; at < l.size(); ++pass) {
    // A pass that begins with 2 vectors is preceded by a line of one blank.
    if (ns_expect == 2) {
      if (l[at] != "  ") {
        ADD_FAILURE() << "no blank line before pass " << pass << ": [" << l[at] << "]";
        return b;
      }
      ++at;
    }
    if (at >= l.size()) break;
    const std::string& row = l[at];
    const std::string lead = " " + int_field(pass, 3) + "     " + int_field(ns_expect, 3) + "     ";
    if (row.rfind(lead, 0) != 0) {
      ADD_FAILURE() << "pass " << pass << ": [" << row << "]";
      return b;
    }
    CiBlock::Row r{pass, ns_expect, std::strtod(row.c_str() + lead.size(), nullptr), std::nullopt};
    EXPECT_EQ(row.substr(lead.size(), 17), fixed(r.e, 17, 11)) << row;
    if (pass == 1 || ns_expect == 2) {
      EXPECT_EQ(row.size(), lead.size() + 17) << "pass " << pass << " prints no energy change: [" << row << "]";
    } else {
      EXPECT_EQ(row.size(), lead.size() + 17 + 4 + 9) << row;
      if (row.size() == lead.size() + 30) {
        EXPECT_EQ(row.substr(lead.size() + 17, 4), "    ");
        r.de = std::strtod(row.c_str() + lead.size() + 21, nullptr);
        EXPECT_EQ(row.substr(lead.size() + 21), fixed(*r.de, 9, 8)) << row;
      }
    }
    b.rows.push_back(r);
    ++at;
    ns_expect = ns_expect == 5 ? 2 : ns_expect + 1;
    if (at >= l.size()) break;
    if (l[at] == "  " && at + 1 < l.size() && l[at + 1].rfind(kConverged, 0) == 0) {
      b.converged = true;
      b.eci = tail_value(l[at + 1], kConverged, 18, 11);
      return b;
    }
    if (l[at].rfind(" Diagonalization Not Converged for Root", 0) == 0) {
      EXPECT_EQ(l[at], " Diagonalization Not Converged for Root      1");
      b.not_converged = true;
      b.eci = r.e;
      return b;
    }
  }
  ADD_FAILURE() << "the iteration ends without its last line";
  return b;
}

// The rules of a finished iteration: at most 23 passes; every energy
// change printed is that of the printed energies; a pass stops the
// iteration exactly when it is the first whose change counts and is
// 1e-5 or less (or, with vanished, the pass on which the correction
// vanished); the converged energy is that of the last pass.
void check_iteration(const CiBlock& b, bool vanished_allowed = false) {
  ASSERT_TRUE(b.iterated);
  ASSERT_FALSE(b.rows.empty());
  EXPECT_LE(b.rows.size(), 23u);
  EXPECT_NE(b.converged, b.not_converged);
  for (std::size_t k = 0; k < b.rows.size(); ++k) {
    const CiBlock::Row& r = b.rows[k];
    if (r.de) {
      // Printed energies carry 11 decimals.
      EXPECT_NEAR(*r.de, std::fabs(r.e - b.rows[k - 1].e), 2e-8) << "pass " << r.pass;
    }
    const bool counts = r.de.has_value() && *r.de <= 1e-5;
    if (k + 1 < b.rows.size()) {
      EXPECT_FALSE(counts) << "pass " << r.pass << " should have ended the iteration";
    } else if (b.converged && !vanished_allowed) {
      EXPECT_TRUE(counts) << "the last pass " << r.pass << " did not converge";
    }
  }
  if (b.not_converged) {
    EXPECT_EQ(b.rows.size(), 23u);
  }
  EXPECT_EQ(fixed(b.eci, 18, 11).substr(1), fixed(b.rows.back().e, 17, 11));
}

// ---------------------------------------------------------------------------
// Whole runs of woxfix and wox

// The first number of a fixture file's value lines (spectrum.txt: the
// lowest root; energy.txt: "lowest value").
double first_value(const fs::path& p) {
  for (const std::string& line : data_lines(p)) {
    std::istringstream s(line);
    std::string w;
    while (s >> w) {
      char* end = nullptr;
      const double v = std::strtod(w.c_str(), &end);
      if (end && *end == '\0' && end != w.c_str()) return v;
    }
  }
  return NAN;
}
int value_lines(const fs::path& p) { return int(data_lines(p).size()); }

// Configurations of a CI with nwox pairs: at most min(nwox, 3) pairs out
// of G, each in D or open.
int configurations_of(int nwox) {
  int n = 0, binom = 1;
  for (int k = 0; k <= std::min(nwox, 3); ++k) {
    n += binom * (1 << k);
    binom = binom * (nwox - k) / (k + 1);
  }
  return n;
}
int ci_pairs_of(const fs::path& job) {
  int n = 0;
  for (const std::string& line : read_lines(job)) {
    std::istringstream s(line);
    std::string key, g, u, c1, c2, flag;
    if ((s >> key) && key == "pair" && (s >> g >> u >> c1 >> c2 >> flag) && flag == "ci") ++n;
  }
  return n;
}

class WoxRun : public woxtest::WoxProgramsTest {
 protected:
  // Runs woxfix and wox in a fresh folder on the job text and the dump
  // file; returns the folder.
  fs::path run(const std::string& name, const std::string& job, const fs::path& dump) {
    const fs::path d = folder(name);
    make_job(d, job, read_file(dump));
    EXPECT_EQ(run_wox(d), 0) << read_file(d / "out") << read_file(d / "wox.console");
    return d;
  }
  fs::path run_fixture(const std::string& name) {
    return run(name, read_file(fixture_dir(name) / "job.fix"), fixture_dir(name) / "FCIDUMP");
  }
  // The CI energy of the saved state and the next-step code of the run flags.
  static double saved_energy(const fs::path& d) {
    restore_state(d / "fort.50");
    return enrgs.energy(5);
  }
  static std::string next_step(const fs::path& d) {
    std::istringstream flags(read_file(d / "runflags"));
    std::vector<std::string> t;
    for (std::string w; flags >> w;) t.push_back(w);
    return t.size() > 5 ? t[5] : "";
  }
  // The log's line: the same as the output's.
  static void expect_logged(const fs::path& d, double e) {
    const std::vector<std::string> log = read_lines(d / "job.txt");
    const std::string want = kConverged + fixed(e, 18, 11);
    EXPECT_EQ(std::count(log.begin(), log.end(), want), 1) << join(log);
  }
};

// The fixtures whose CI fits the start space (spectrum.txt) or does not
// (energy.txt).
std::vector<std::string> fixtures(bool large) {
  if (large) return woxtest::fixture_cases({"FCIDUMP", "job.fix", "energy.txt"});
  return woxtest::fixture_cases({"FCIDUMP", "job.fix", "spectrum.txt"},
                                [](const fs::path& p) { return value_lines(p / "spectrum.txt") <= woxdrv::kStart; });
}

class SmallCi : public WoxRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(SmallCi, ConvergedEnergyIsTheOraclesLowestRoot) {
  const std::string name = GetParam();
  const double want = first_value(fixture_dir(name) / "spectrum.txt");
  const fs::path d = run_fixture(name);
  const CiBlock b = parse_block(read_lines(d / "out"));
  ASSERT_TRUE(b.found);
  EXPECT_EQ(b.ncsf, value_lines(fixture_dir(name) / "spectrum.txt"));
  EXPECT_EQ(b.nconf, configurations_of(ci_pairs_of(fixture_dir(name) / "job.fix")));
  EXPECT_FALSE(b.iterated);
  ASSERT_TRUE(b.converged);
  // The start space is the whole CI: the converged line carries E0.
  EXPECT_EQ(b.eci, b.e0);
  EXPECT_NEAR(b.eci, want, 1e-9);
  expect_logged(d, b.eci);
  EXPECT_EQ(next_step(d), "0");
  EXPECT_NEAR(saved_energy(d), want, 1e-9);
  // The printed value is the saved one, rounded.
  EXPECT_EQ(fixed(saved_energy(d), 18, 11), fixed(b.eci, 18, 11));
  const std::vector<std::string> out = read_lines(d / "out");
  EXPECT_EQ(std::find(out.begin(), out.end(), "  end of program wox") - out.begin(),
            std::find(out.begin(), out.end(), kConverged + fixed(b.eci, 18, 11)) - out.begin() + 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SmallCi, ::testing::ValuesIn(fixtures(false)),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SmallCi);

// H2: the restricted CI of one pair is the CASCI(2,2) of psi4.
TEST_F(WoxRun, HydrogenEqualsPsi4Casci) {
  int seen = 0;
  for (const std::string& line : read_lines(source_dir() / "tests/fixtures/wox/casci.txt")) {
    std::istringstream s(line);
    std::string name, cas;
    double psi4 = NAN;
    if (line.empty() || line[0] == '#' || !(s >> name >> cas >> psi4) || name.rfind("h2_", 0) != 0) continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(cas, "(2,2)");
    const fs::path d = run_fixture(name);
    EXPECT_NEAR(saved_energy(d), psi4, 1e-9);
    ++seen;
  }
  EXPECT_EQ(seen, 4);
}

// Two H2 100 bohr apart: twice the energy of one.
TEST_F(WoxRun, TwoDistantMoleculesGiveTwiceTheEnergyOfOne) {
  if (!fs::exists(fixture_dir("h2x2") / "job.fix")) GTEST_SKIP() << "no h2x2 fixture";
  const double one = saved_energy(run_fixture("h2_sto3g_074"));
  const double two = saved_energy(run_fixture("h2x2"));
  EXPECT_NEAR(two, 2.0 * one, 1e-10);
}

class LargeCi : public WoxRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(LargeCi, IteratesToTheOraclesLowestRoot) {
  const std::string name = GetParam();
  const double want = first_value(fixture_dir(name) / "energy.txt");
  ASSERT_FALSE(std::isnan(want));
  const fs::path d = run_fixture(name);
  const CiBlock b = parse_block(read_lines(d / "out"));
  ASSERT_TRUE(b.found);
  EXPECT_GT(b.ncsf, woxdrv::kStart);
  EXPECT_EQ(b.nconf, configurations_of(ci_pairs_of(fixture_dir(name) / "job.fix")));
  check_iteration(b);
  ASSERT_TRUE(b.converged);
  // Variational: never below the exact root.
  EXPECT_GE(b.eci - want, -1e-9);
  EXPECT_LE(b.eci - want, 2e-5);
  // The start space lies above the whole CI.
  EXPECT_GE(b.e0 - b.eci, -1e-9);
  expect_logged(d, b.eci);
  EXPECT_EQ(next_step(d), "0");
  const double saved = saved_energy(d);
  EXPECT_GE(saved - want, -1e-9);
  EXPECT_LE(saved - want, 2e-5);
  EXPECT_EQ(fixed(saved, 18, 11), fixed(b.eci, 18, 11));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LargeCi, ::testing::ValuesIn(fixtures(true)),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LargeCi);

// Four CI pairs and two open shells of O2: 217 CSFs as a singlet (the
// start space is the whole CI), 373 as a triplet (the iteration runs). No
// choice of pairs, open shells and multiplicity gives exactly 300 or 301
// CSFs within the spin-function limits; these are the nearest below and
// above.
const char kO2FourPairs[] =
    "core 1 2 3\n"
    "open 8 9\n"
    "pair 4 13 0.99 -0.14106735979665885 ci\n"
    "pair 5 14 0.98 -0.19899748742132398 ci\n"
    "pair 6 12 0.995 -0.099874921777190895 ci\n"
    "pair 7 11 0.97 -0.24310491562286438 ci\n";

TEST_F(WoxRun, StartSpaceOrIterationByTheCsfCount) {
  struct Case {
    int multip, ncsf;
    bool iterated;
  };
  for (const Case c : {Case{1, 217, false}, Case{3, 373, true}}) {
    SCOPED_TRACE("multip " + std::to_string(c.multip));
    const fs::path d = run("m" + std::to_string(c.multip), kO2FourPairs + std::string("multip ") + std::to_string(c.multip) + "\n",
                           fixture_dir("o2_631g_singlet") / "FCIDUMP");
    const CiBlock b = parse_block(read_lines(d / "out"));
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.ncsf, c.ncsf);
    EXPECT_EQ(b.nconf, configurations_of(4));
    EXPECT_EQ(b.iterated, c.iterated);
    ASSERT_TRUE(b.converged);
    if (c.iterated) {
      check_iteration(b);
      // Beyond the first pass; the first cannot end it.
      EXPECT_GT(b.rows.size(), 1u);
      EXPECT_LT(b.eci, b.e0);
    }
    EXPECT_EQ(fixed(saved_energy(d), 18, 11), fixed(b.eci, 18, 11));
    expect_logged(d, b.eci);
  }
}

// No two-electron integrals, a diagonal h and pairs with c2 = 0: H is
// diagonal in the CSFs (G, D and an open pair have 2 h_g, 2 h_u and
// h_g + h_u, all exact in binary), the start vectors are eigenvectors of
// the whole CI and the first correction vanishes exactly. The iteration
// ends on its first pass with the reference energy, the closed form of
// the one-electron terms.
TEST_F(WoxRun, VanishedCorrectionEndsTheIterationAsConverged) {
  // Orbitals 1..2 open, 3..6 first and 7..10 second orbitals of four
  // pairs; h(i,i) = -2 + i/8; enuc 0.25.
  auto hii = [](int i) { return -2.0 + 0.125 * i; };
  std::string body;
  for (int i = 1; i <= 10; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, " %.3f  %d %d 0 0\n", hii(i), i, i);
    body += line;
  }
  body += " 0.25  0 0 0 0\n";
  const std::string dump = "&FCI NORB=10,NELEC=10,MS2=2,\n ORBSYM=1,1,1,1,1,1,1,1,1,1,\n ISYM=1,\n&END\n" + body;
  const fs::path dumpfile = dir_ / "diag.dump";
  std::ofstream(dumpfile) << dump;
  std::string job = "open 1 2\nmultip 3\n";
  for (int k = 0; k < 4; ++k) job += "pair " + std::to_string(3 + k) + " " + std::to_string(7 + k) + " 1.0 0.0 ci\n";
  const fs::path d = run("diag", job, dumpfile);
  double want = 0.25 + hii(1) + hii(2);
  for (int k = 0; k < 4; ++k) want += 2.0 * hii(3 + k);
  const CiBlock b = parse_block(read_lines(d / "out"));
  ASSERT_TRUE(b.found);
  EXPECT_EQ(b.ncsf, 373);
  check_iteration(b, true);
  ASSERT_EQ(b.rows.size(), 1u) << join(read_lines(d / "out"));
  ASSERT_TRUE(b.converged);
  EXPECT_NEAR(b.eci, want, 1e-10);
  EXPECT_NEAR(b.e0, want, 1e-10);
  EXPECT_NEAR(saved_energy(d), want, 1e-10);
  expect_logged(d, b.eci);
}

// ---------------------------------------------------------------------------
// The driver in-process on random tables: its energy against the lowest
// eigenvalue of the whole H, built column by column from the sigma passes.

struct RandomCase {
  const char* name;
  CiCase c;
};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class InProcess : public JobTest<::testing::TestWithParam<RandomCase>> {};

TEST_P(InProcess, EnergyIsTheLowestRootOfTheWholeHamiltonian) {
  woxtest::use_ci_units(dir_);
  const CiCase c = GetParam().c;
  CiRun run;
  run.setup(c);
  const int n = run.ncsf;
  ASSERT_GT(n, woxdrv::kStart);
  // H e_i and H e_j of two unit vectors per pass.
  Matrix h{n, std::vector<double>(std::size_t(n) * n, 0.0)};
  for (int i = 1; i <= n; i += 2) {
    const int j = std::min(i + 1, n);
    std::vector<double> ei(std::size_t(n), 0.0), ej(std::size_t(n), 0.0);
    ei[std::size_t(i - 1)] = 1.0;
    ej[std::size_t(j - 1)] = 1.0;
    const auto s = run.sigma({ei, ej}, 1);
    for (int r = 1; r <= n; ++r) {
      h(r, i) = s[0][std::size_t(r - 1)];
      h(r, j) = s[1][std::size_t(r - 1)];
    }
  }
  double asym = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) asym = std::max(asym, std::fabs(h(i, j) - h(j, i)));
  EXPECT_LE(asym, 1e-12);
  const double lowest = woxtest::eigen(h)[0] + run.constant;
  Matrix lead{woxdrv::kStart, std::vector<double>(std::size_t(woxdrv::kStart) * woxdrv::kStart)};
  for (int j = 1; j <= woxdrv::kStart; ++j)
    for (int i = 1; i <= woxdrv::kStart; ++i) lead(i, j) = h(i, j);
  const std::vector<double> wlead = woxtest::eigen(lead);

  // The same blocks, the driver from its first step.
  for (int u : woxtest::kCiUnits) woxtest::drop_unit(u);
  enrgs.energy(2) = 0.0;
  enrgs.energy(5) = 0.0;
  dir_.connect_output();
  dir_.connect_log();
  MEMINIT();
  WOXMAIN();
  EXPECT_EQ(memtab.numarr, 0) << "blocks left taken";
  for (int k = 1; k <= woxdrv::kStart; ++k) EXPECT_NEAR(cidrv.wstart(k), wlead[std::size_t(k - 1)], 1e-10) << k;
  const CiBlock b = parse_block(dir_.lines("out"));
  ASSERT_TRUE(b.found);
  EXPECT_EQ(b.ncsf, n);
  check_iteration(b);
  EXPECT_NEAR(b.e0, wlead[0] + run.constant, 1e-9);
  // Both tables need passes beyond the first restart: the passes that begin
  // with two vectors again (5, 9, ...) print no change and cannot end it.
  EXPECT_GT(b.rows.size(), 5u);
  if (b.converged) {
    EXPECT_GE(enrgs.energy(5) - lowest, -1e-9);
    EXPECT_LE(enrgs.energy(5) - lowest, 2e-5);
    const std::vector<std::string> log = dir_.lines("log.txt");
    EXPECT_EQ(log, std::vector<std::string>{kConverged + fixed(enrgs.energy(5), 18, 11)});
  } else {
    // Not converged: the last energy stands, nothing on the log.
    EXPECT_EQ(fixed(enrgs.energy(5), 17, 11), fixed(b.rows.back().e, 17, 11));
    EXPECT_TRUE(dir_.lines("log.txt").empty());
  }
  EXPECT_EQ(fixed(enrgs.energy(5), 18, 11), fixed(b.eci, 18, 11));
}

const RandomCase kRandom[] = {
    {"triplet_4pairs_2open", {4, 2, 3, {}, 5}},
    {"singlet_6pairs", {6, 0, 1, {}, 6}},
};
INSTANTIATE_TEST_SUITE_P(Tables, InProcess, ::testing::ValuesIn(kRandom),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A start space the eigensolver cannot diagonalize (not-a-number elements)
// ends the run through the fatal path with the value of info.
TEST(StartSpaceSolve, FailedDiagonalizationIsFatal) {
  JobDir dir;
  const std::vector<std::string> msg = dir.fatal_message([] {
    MEMINIT();
    woxdrv::StartBlocks b;
    int hmat = 0;
    FMALLOC("hmat", 2, std::int64_t(woxdrv::kStart) * woxdrv::kStart, hmat);
    b.hmat = hmat;
    double* h = wkarr.real(hmat);
    for (int k = 0; k < woxdrv::kStart * woxdrv::kStart; ++k) h[k] = 0.0;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) h[i + woxdrv::kStart * j] = std::nan("");
    woxdrv::solve_start(b, 3);
  });
  // List-directed: a blank, the text (which begins with its own blank),
  // then info as an integer item; LAPACK's value, above 0 for a failure.
  ASSERT_EQ(msg.size(), 1u);
  const std::string head = "  Diagonalization of WOX initial guess failed : ";
  ASSERT_EQ(msg[0].rfind(head, 0), 0u) << msg[0];
  const int info = std::atoi(msg[0].c_str() + head.size());
  EXPECT_GT(info, 0);
  EXPECT_EQ(msg[0], head + int_field(info, 12));
}

}  // namespace
