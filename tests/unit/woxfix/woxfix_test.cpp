// The fixture tool woxfix: its FCIDUMP reader (header variants, the
// eightfold symmetry, core energy, refusals), its job file (keywords,
// refusals, the checks against the integrals, the wox order of the
// orbitals), and whole runs of the program in a job folder whose state file
// and matrix store are read back and checked against the integrals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Integrals of a made-up molecule, defined by formulas: (ij|kl) depends on the
// unordered couples {i,j} and {k,l}, and symmetrically on the two, so each
// value stands for its eight orderings; the values differ from couple to
// couple, so that a wrong index shows.

int couple(int i, int j) { return std::max(i, j) * (std::max(i, j) - 1) / 2 + std::min(i, j); }
// The sum and the product of the two couple numbers stay the same when a and b swap, so every
// ordering of an integral gives the same double and tests may compare with EXPECT_EQ. For (21|33),
// a = 2 and b = 6, which gives 0.5 / 8 + 0.03 cos(12).
double eri_ref(int i, int j, int k, int l) {
  const int a = couple(i, j), b = couple(k, l);
  return 0.5 / (a + b) + 0.03 * std::cos(double(a) * b);
}
// Symmetric in i and j, since both enter only through their integer sum and product.
double h_ref(int i, int j) { return -1.0 / (i + j) + 0.05 * (i * j); }
// Exactly representable in binary. It also serves as the expected nuclear energy of a run whose
// job has no enuc line.
constexpr double kEcore = 3.25;

// An FCIDUMP of n orbitals with these integrals, each unique one once.
std::string fcidump_text(int n, int nelec, int ms2) {
  // The ORBSYM list ends in a comma before the line break, so the text also exercises a trailing
  // separator.
  std::ostringstream s;
  s << " &FCI NORB=" << n << ",NELEC=" << nelec << ",MS2=" << ms2 << ",\n  ORBSYM=";
  for (int i = 1; i <= n; ++i) s << "1,";
  s << "\n  ISYM=1,\n &END\n";
  char line[96];
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= k; ++l) {
          // Of (ij|kl) and (kl|ij) only the one with the larger couple first is written; for n = 7
          // that leaves 28 * 29 / 2 = 406 of the 28 * 28 combinations.
          if (couple(k, l) > couple(i, j)) continue;
          // 17 decimals in E format are 18 significant digits, one more than a double needs to
          // survive the trip through text, which is what lets the reader tests ask for equality.
          std::snprintf(line, sizeof line, "%24.17E %3d %3d %3d %3d\n", eri_ref(i, j, k, l), i, j, k, l);
          s << line;
        }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      // Two trailing zero indices mark a one-electron value.
      std::snprintf(line, sizeof line, "%24.17E %3d %3d %3d %3d\n", h_ref(i, j), i, j, 0, 0);
      s << line;
    }
  // Four zero indices mark the core energy.
  std::snprintf(line, sizeof line, "%24.17E %3d %3d %3d %3d\n", kEcore, 0, 0, 0, 0);
  s << line;
  return s.str();
}

// The name "t.fcidump" is what the reader puts at the front of its messages, so the refusal tests
// below expect it there.
bool parse_text(const std::string& text, fcidump::Integrals& f, std::string& error) {
  std::istringstream in(text);
  return fcidump::parse(in, "t.fcidump", f, error);
}

bool parse_job_text(const std::string& text, woxfix::Job& job, std::string& error) {
  std::istringstream in(text);
  return woxfix::parse_job(in, "job.fix", job, error);
}

// ---------------------------------------------------------------------------
// The reader.

struct HeaderCase {
  // Each text is a header with no data lines, which the reader accepts.
  const char* text;
  int norb, nelec, ms2, isym;
  std::vector<int> orbsym;
};

// Covers both end marks, either letter case, a blank line ahead of the header, blanks around '=',
// values spread over lines, and keywords the reader skips (UHF, IUHF, PNTGRP). Where a keyword is
// left out the expected value is the default: MS2 0, ISYM 1, and 1 for each orbital in ORBSYM.
TEST(FcidumpHeader, Variants) {
  const HeaderCase cases[] = {
      {"&FCI NORB=2,NELEC=2,MS2=0,\n ORBSYM=1,1,\n ISYM=1,\n&END\n", 2, 2, 0, 1, {1, 1}},
      {" &fci norb= 3, nelec= 4, ms2= 2, orbsym= 1,2,3, isym= 4 /\n", 3, 4, 2, 4, {1, 2, 3}},
      {"\n&Fci\n NORB = 3 ,\n NELEC=1,\n MS2=1,\n UHF=.FALSE.,\n ORBSYM=2,\n 1,\n 3,\n ISYM=2,\n /\n", 3, 1, 1, 2,
       {2, 1, 3}},
      {"&FCI NORB=2, NELEC=0 &END\n", 2, 0, 0, 1, {1, 1}},
      {"&FCI NORB=2 NELEC=2 ORBSYM=5 6 IUHF=0 PNTGRP=0\n&end\n", 2, 2, 0, 1, {5, 6}},
  };
  for (const HeaderCase& c : cases) {
    fcidump::Integrals f;
    std::string error;
    ASSERT_TRUE(parse_text(c.text, f, error)) << c.text << error;
    EXPECT_EQ(f.norb, c.norb) << c.text;
    EXPECT_EQ(f.nelec, c.nelec) << c.text;
    EXPECT_EQ(f.ms2, c.ms2) << c.text;
    EXPECT_EQ(f.isym, c.isym) << c.text;
    EXPECT_EQ(f.orbsym, c.orbsym) << c.text;
    // Without data lines the core energy keeps the zero that resize gave it.
    EXPECT_EQ(f.ecore, 0.0);
  }
}

// One value of each kind; every ordering of the four indices reads the
// two-electron value, nothing else is set.
TEST(FcidumpIntegrals, SymmetryFillAndKinds) {
  // The lines give, in turn, (21|33), h(3,2), the energy of orbital 1, the core energy and
  // (11|11). The values use D, d and E exponents and none, and the blank line between them must be
  // passed over.
  const std::string text =
      "&FCI NORB=3,NELEC=2,MS2=0,ORBSYM=1,1,1,ISYM=1 /\n"
      "  0.5D+00   2   1   3   3\n"
      "\n"
      "  0.25d0    3   2   0   0\n"
      " -7.5E-1    1   0   0   0\n"
      "  1.5       0   0   0   0\n"
      "  0.125     1   1   1   1\n";
  fcidump::Integrals f;
  std::string error;
  ASSERT_TRUE(parse_text(text, f, error)) << error;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // The file names only 3 2, so 2 3 has to find the same value.
      const bool hij = (i == 2 && j == 3) || (i == 3 && j == 2);
      EXPECT_EQ(f.h(i, j), hij ? 0.25 : 0.0) << i << j;
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) {
          const bool p12 = std::min(i, j) == 1 && std::max(i, j) == 2, q33 = k == 3 && l == 3;
          const bool p33 = i == 3 && j == 3, q12 = std::min(k, l) == 1 && std::max(k, l) == 2;
          // Of the 81 index combinations four read 0.5, namely (12|33), (21|33), (33|12) and
          // (33|21), and one reads 0.125; a value put in a wrong place fails at two of them, the
          // one it left and the one it took.
          const double want = (p12 && q33) || (p33 && q12) ? 0.5 : (i == 1 && j == 1 && k == 1 && l == 1 ? 0.125 : 0.0);
          EXPECT_EQ(f.eri(i, j, k, l), want) << i << j << k << l;
        }
    }
  EXPECT_EQ(f.ecore, 1.5);
  // Orbital energies are stored from index 0, so the line with index 1 lands in the first element.
  EXPECT_EQ(f.eorb, (std::vector<double>{-0.75, 0.0, 0.0}));
}

// A whole file written from the formulas reads back as the formulas.
TEST(FcidumpIntegrals, ReadsWholeFile) {
  // Five orbitals have 15 couples and so 120 distinct two-electron values, which are read back
  // through all 625 index combinations.
  fcidump::Integrals f;
  std::string error;
  ASSERT_TRUE(parse_text(fcidump_text(5, 4, 0), f, error)) << error;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(f.h(i, j), h_ref(i, j));
      for (int k = 1; k <= 5; ++k)
        for (int l = 1; l <= 5; ++l) EXPECT_EQ(f.eri(i, j, k, l), eri_ref(i, j, k, l)) << i << j << k << l;
    }
  EXPECT_EQ(f.ecore, kEcore);
}

TEST(FcidumpRefusals, OneLineEach) {
  const std::string head = "&FCI NORB=2,NELEC=2,MS2=0 &END\n";
  // Messages are compared whole, so a change of wording in the reader needs the same change here.
  // In the third case the missing end mark makes the data line count as header text until the
  // lines run out. NORB 215 is the first value above the limit.
  const struct {
    std::string text, message;
  } cases[] = {
      {"", "t.fcidump: no &FCI header"},
      {"0.5 1 1 1 1\n", "t.fcidump: no &FCI header"},
      {"&FCI NORB=2,NELEC=2,\n 1.0 1 1 1 1\n", "t.fcidump: the &FCI header has no end (&END or /)"},
      {"&FCI NELEC=2 /\n", "t.fcidump: NORB missing from the &FCI header"},
      {"&FCI NORB=2 /\n", "t.fcidump: NELEC missing from the &FCI header"},
      {"&FCI NORB=0,NELEC=0 /\n", "t.fcidump: NORB = 0 in the &FCI header, at least 1"},
      {"&FCI NORB=215,NELEC=0 /\n", "t.fcidump: NORB = 215 is above 214, the most orbitals this reader holds"},
      {"&FCI NORB=2.0,NELEC=2 /\n", "t.fcidump: bad value '2.0' of NORB in the &FCI header"},
      {"&FCI NORB=2,3,NELEC=2 /\n", "t.fcidump: NORB takes one value in the &FCI header"},
      {"&FCI NORB=,NELEC=2 /\n", "t.fcidump: NORB has no value in the &FCI header"},
      {"&FCI 2, NORB=2,NELEC=2 /\n", "t.fcidump: header item '2' has no name"},
      {"&FCI NORB=2,NELEC=2,ORBSYM=1,1,1 /\n", "t.fcidump: ORBSYM has 3 entries, NORB is 2"},
      {head + "0.5 1 1 1 1\n0.5 3 1 1 1\n", "t.fcidump line 3: index 3 above NORB = 2"},
      {head + "0.5 1 1 0 0\n0.5 1 1 1 9\n", "t.fcidump line 3: index 9 above NORB = 2"},
      {head + "0.5 1 1 1\n", "t.fcidump line 2: expected 'value i j k l'"},
      {head + "0.5 1 1 1 1 1\n", "t.fcidump line 2: expected 'value i j k l'"},
      {head + "x0.5 1 1 1 1\n", "t.fcidump line 2: bad value 'x0.5'"},
      {head + "nan 1 1 1 1\n", "t.fcidump line 2: bad value 'nan'"},
      {head + "0.5 1 -1 1 1\n", "t.fcidump line 2: bad index '-1'"},
      {head + "0.5 1 1.0 1 1\n", "t.fcidump line 2: bad index '1.0'"},
      {head + "0.5 1 0 1 0\n", "t.fcidump line 2: indices 1 0 1 0 name no integral"},
      {head + "0.5 0 0 1 1\n", "t.fcidump line 2: indices 0 0 1 1 name no integral"},
  };
  for (const auto& c : cases) {
    // A new object for each case, so nothing parsed before can carry over.
    fcidump::Integrals f;
    std::string error;
    EXPECT_FALSE(parse_text(c.text, f, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  fcidump::Integrals f;
  std::string error;
  // Here the path itself takes the place of the name in the message.
  EXPECT_FALSE(fcidump::read("no/such/FCIDUMP", f, error));
  EXPECT_EQ(error, "no/such/FCIDUMP: cannot be opened");
}

// ---------------------------------------------------------------------------
// The job file.

TEST(JobFile, Keywords) {
  const std::string text =
      "# a job\n"
      "CORE 2 7   # two core orbitals\n"
      "core 8\n"
      "\n"
      "open 5 1\n"
      "pair 3 6 0.9 -0.1 ci\n"
      "pair 4 9 0.95D0 -5.0E-2\n"
      "Pair 10 11 1 0 2\n"
      "multip 3\n"
      "enuc 0.71D+00\n"
      "ip 2 1\n"
      "iopt 17 -4\n"
      "ip 99 0\n"
      "strip 4\n"
      "rotate 12345\n";
  woxfix::Job job;
  std::string error;
  ASSERT_TRUE(parse_job_text(text, job, error)) << error;
  // A second core line adds to the first instead of replacing it.
  EXPECT_EQ(job.core, (std::vector<int>{2, 7, 8}));
  EXPECT_EQ(job.open, (std::vector<int>{5, 1}));
  ASSERT_EQ(job.pairs.size(), 3u);
  // The last member is the flag: 1 for the word ci, 0 when nothing follows the coefficients, and
  // the number itself when one is given, as in the third pair. Coefficients may have D exponents.
  const woxfix::PairEntry want[3] = {{3, 6, 0.9, -0.1, 1}, {4, 9, 0.95, -0.05, 0}, {10, 11, 1.0, 0.0, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(job.pairs[i].g, want[i].g);
    EXPECT_EQ(job.pairs[i].u, want[i].u);
    EXPECT_EQ(job.pairs[i].c1, want[i].c1);
    EXPECT_EQ(job.pairs[i].c2, want[i].c2);
    EXPECT_EQ(job.pairs[i].flag, want[i].flag);
  }
  EXPECT_EQ(job.multip, 3);
  EXPECT_EQ(job.enuc, 0.71);
  // Repeated ip lines are kept in the order of the file, even with an iopt line between them.
  EXPECT_EQ(job.ip, (std::vector<std::pair<int, int>>{{2, 1}, {99, 0}}));
  EXPECT_EQ(job.iopt, (std::vector<std::pair<int, int>>{{17, -4}}));
  EXPECT_EQ(job.strip, 4);
  EXPECT_EQ(job.rotate, 12345u);
  // Every orbital with the line that names it.
  const std::vector<std::pair<int, int>> named = {{2, 2}, {7, 2}, {8, 3}, {5, 5}, {1, 5}, {3, 6},
                                                  {6, 6}, {4, 7}, {9, 7}, {10, 8}, {11, 8}};
  // ASSERT, because the loop below indexes job.named by the expected length.
  ASSERT_EQ(job.named.size(), named.size());
  for (std::size_t k = 0; k < named.size(); ++k) {
    EXPECT_EQ(job.named[k].orbital, named[k].first);
    EXPECT_EQ(job.named[k].line, named[k].second);
  }
}

TEST(JobFile, Refusals) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"core 1\nfrozen 2\n", "job.fix line 2: unknown keyword 'frozen'"},
      {"core\n", "job.fix line 1: expected 'core i j ...'"},
      {"open 1 x\n", "job.fix line 1: bad item 'x', expected 'open i j ...'"},
      {"pair 1 2 0.9\n", "job.fix line 1: expected 'pair g u c1 c2 [ci]'"},
      {"pair 1 2 0.9 0.1 ci 1\n", "job.fix line 1: expected 'pair g u c1 c2 [ci]'"},
      {"pair 1 2 0.9 0.1 yes\n", "job.fix line 1: bad item 'yes', expected 'pair g u c1 c2 [ci]'"},
      {"pair 1 2 O.9 0.1\n", "job.fix line 1: bad item 'O.9', expected 'pair g u c1 c2 [ci]'"},
      {"\n\npair 3 4 0.0 0D0 ci\n", "job.fix line 3: pair 3 4 has both coefficients 0"},
      {"multip 0\n", "job.fix line 1: multip 0, at least 1"},
      {"multip 2 3\n", "job.fix line 1: expected 'multip n'"},
      {"enuc\n", "job.fix line 1: expected 'enuc x'"},
      {"ip 0 1\n", "job.fix line 1: ip 0: k must be 1 to 500"},
      {"iopt 501 1\n", "job.fix line 1: iopt 501: k must be 1 to 500"},
      {"ip 5 1.5\n", "job.fix line 1: bad item '1.5', expected 'ip k v'"},
      {"strip 0\n", "job.fix line 1: strip 0: w must be 1 to 62"},
      {"strip 63\n", "job.fix line 1: strip 63: w must be 1 to 62"},
      {"rotate -1\n", "job.fix line 1: bad item '-1', expected 'rotate seed'"},
  };
  for (const auto& c : cases) {
    woxfix::Job job;
    std::string error;
    EXPECT_FALSE(parse_job_text(c.text, job, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

// The checks against the integrals: 7 orbitals, 7 electrons.
TEST(JobFile, ChecksAgainstIntegrals) {
  fcidump::Integrals f;
  // resize sets nelec to 0, so the electron count has to be given after it.
  f.resize(7);
  f.nelec = 7;
  const struct {
    // The first case fills the 7 electrons as 2 for the core orbital, 1 for the open one and 2 for
    // each of two pairs. With core 2 5 and one pair the sum is 4 + 0 + 2 = 6, which is refused.
    std::string text, message;  // message "": accepted
  } cases[] = {
      {"core 2\nopen 5\npair 3 6 0.9 -0.1 ci\npair 1 4 0.95 -0.05\n", ""},
      {"open 1 2 3 4 5 6 7\n", ""},
      {"core 2\nopen 5\npair 3 8 0.9 -0.1 ci\npair 1 4 0.95 -0.05\n", "job.fix line 3: orbital 8 outside 1..NORB = 7"},
      {"core 0\nopen 5\n", "job.fix line 1: orbital 0 outside 1..NORB = 7"},
      {"core 2\nopen 5\npair 3 6 0.9 -0.1 ci\npair 1 2 0.95 -0.05\n", "job.fix line 4: orbital 2 named twice (first in line 1)"},
      {"open 4 4\n", "job.fix line 1: orbital 4 named twice (first in line 1)"},
      {"core 2 5\npair 3 6 0.9 -0.1\n", "job.fix: 6 electrons (2 core + open + 2 per pair), NELEC is 7"},
      {"open 1 2 3 4 5 6\n", "job.fix: 6 electrons (2 core + open + 2 per pair), NELEC is 7"},
      {"open 1 2 3 4 5 6 7\nstrip 1\n", ""},
  };
  for (const auto& c : cases) {
    woxfix::Job job;
    std::string error;
    // Each text must parse, so a refusal in this table comes from check_job and not from the job
    // reader.
    ASSERT_TRUE(parse_job_text(c.text, job, error)) << c.text << error;
    // An accepted job must return true and a refused one false; the text of the error is looked at
    // only for the refused ones.
    EXPECT_EQ(woxfix::check_job(job, f, "job.fix", error), c.message.empty()) << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(error, c.message) << c.text;
    }
  }
  // More strips than the layout holds: 21 functions in strips of 1.
  fcidump::Integrals big;
  // With no orbitals named the job has 0 electrons, which agrees with nelec = 0, so the number of
  // strips is the only thing left to refuse.
  big.resize(21);
  big.nelec = 0;
  woxfix::Job job;
  std::string error;
  ASSERT_TRUE(parse_job_text("strip 1\n", job, error));
  EXPECT_FALSE(woxfix::check_job(job, big, "job.fix", error));
  EXPECT_EQ(error, "job.fix: strip 1 makes 21 strips of 21 functions, at most 20");
  // Strips of 2 make 11 of the 21 functions, the last one a single column, and that is within the
  // 20.
  ASSERT_TRUE(parse_job_text("strip 2\n", job, error));
  EXPECT_TRUE(woxfix::check_job(job, big, "job.fix", error)) << error;
}

TEST(JobFile, WoxOrder) {
  woxfix::Job job;
  std::string error;
  // The lines stand in a different order than the result, and the orbitals within a line are not
  // sorted, so the test tells grouping by kind apart from file order and from numeric order.
  ASSERT_TRUE(parse_job_text("pair 9 2 1 -0.1\ncore 6 4\nopen 8\npair 1 3 1 -0.1 ci\n", job, error));
  // core 6 4, open 8, first orbitals 9 1, second orbitals 2 3, rest 5 7 10.
  EXPECT_EQ(woxfix::wox_order(job, 10), (std::vector<int>{6, 4, 8, 9, 1, 2, 3, 5, 7, 10}));
}

// ---------------------------------------------------------------------------
// Whole runs of the program.

// The job of the runs: 7 orbitals, wox order 2 5 3 1 6 4 7 (core 2, open 5,
// pairs (3, 6) flagged and (1, 4) not, orbital 7 virtual), three strips.
constexpr int kN = 7;
// Element k - 1 is the FCIDUMP orbital that becomes wox orbital k; wox orbital 3, for instance, is
// FCIDUMP orbital 3 and wox orbital 4 is orbital 1.
const int kOrder[kN] = {2, 5, 3, 1, 6, 4, 7};
// Its electrons are 2 + 1 + 2 * 2 = 7, matching the NELEC the runs write to FCIDUMP. The text ends
// in a line break, so tests can append further keyword lines.
const char* const kJob =
    "core 2\n"
    "open 5\n"
    "pair 3 6 0.9 -0.1 ci   # a CI pair\n"
    "pair 1 4 0.95 -0.05\n"
    "strip 3\n"
    "ip 2 1\n";

// What each stored operator holds, over FCIDUMP orbitals p, q.
struct Operator {
  // The matrix number under which the store holds the operator.
  int number;
  std::function<double(int, int)> value;
};
// The numbers follow the job: two matrices for the core, then a block for each pair, then two for
// the open orbital. A flagged pair takes seven numbers, 1003 to 1009, and an unflagged one four,
// 1010 to 1013, so changing the flags or the pair order in kJob moves every number behind them.
std::vector<Operator> expected_operators() {
  // J is the Coulomb form (pq|aa).
  auto J = [](int a) { return [a](int p, int q) { return eri_ref(p, q, a, a); }; };
  // K is the exchange form (pa|qa); a is captured by value because the inner lambda outlives the
  // call.
  auto K = [](int a) { return [a](int p, int q) { return eri_ref(p, a, q, a); }; };
  return {
      {17, h_ref},
      {1001, J(2)},
      {1002, K(2)},
      {1003, J(3)},  // pair 1: g = 3, u = 6
      {1004, K(3)},
      {1005, J(6)},
      {1006, K(6)},
      {1007, [](int p, int q) { return eri_ref(p, q, 6, 3); }},  // sum (pq|rs) u_r g_s
      {1008, [](int p, int q) { return eri_ref(p, 6, q, 3); }},  // sum (pr|qs) u_r g_s = (p u|q g)
      {1009, [](int, int) { return 0.0; }},
      {1010, J(1)},  // pair 2: g = 1, u = 4
      {1011, K(1)},
      {1012, J(4)},
      {1013, K(4)},
      {1014, J(5)},  // open orbital 5 at 1003 + 4*2 + 3*1
      {1015, K(5)},
  };
}

using Mat = std::vector<double>;
// Indices count from 1 and columns are contiguous: (2, 1) is element 1 and (1, 2) is element 7.
double& at(Mat& a, int i, int j) { return a[std::size_t(i - 1) + std::size_t(j - 1) * kN]; }
double at(const Mat& a, int i, int j) { return a[std::size_t(i - 1) + std::size_t(j - 1) * kN]; }

// c^T a c.
Mat to_mo(const Mat& a, const Mat& c) {
  // Each element is the double sum over m and n of c(m,k) a(m,n) c(n,l); column k of c holds the
  // coefficients of MO k.
  Mat r(std::size_t(kN) * kN, 0.0);
  for (int k = 1; k <= kN; ++k)
    for (int l = 1; l <= kN; ++l) {
      double s = 0.0;
      for (int m = 1; m <= kN; ++m)
        for (int n = 1; n <= kN; ++n) s += at(c, m, k) * at(a, m, n) * at(c, n, l);
      at(r, k, l) = s;
    }
  return r;
}

// Runs the real program in a job folder, then loads what it wrote into this process's global
// blocks, where the tests compare it with the formulas. Input is written first, then run, then
// reload, and only after that do the blocks and read_matrix describe that run.
class WoxfixRun : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }

  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({50});
    // The blocks are global and outlive a test; clearing them means the values checked later must
    // come from the restored state and not from an earlier test.
    orbcnt = orbcnt_blk{};
    paircnt = paircnt_blk{};
    gvbpair = gvbpair_blk{};
    gvbci = gvbci_blk{};
    enrgs = enrgs_blk{};
    basdim = basdim_blk{};
    // These two are cleared as raw bytes over their whole size.
    std::memset(&striplay, 0, sizeof striplay);
    std::memset(&nxndir, 0, sizeof nxndir);
  }

  // Runs woxfix in the job folder; its exit code, standard error in "err".
  int run(const std::string& args) {
    // The program starts inside the job folder, so file names in args and the files it writes are
    // relative to it. If the cd fails, the && keeps the program from starting. The redirections
    // put both outputs next to the job files.
    const std::string cmd = "cd '" + dir_.path().string() + "' && '" + (bin_dir() / "woxfix").string() + "' " +
                            args + " > stdout 2> err";
    const int status = std::system(cmd.c_str());
    // -1 stands for a command that did not end by a normal exit, so it cannot pass for either the
    // 0 or the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // run reads it. An existing file is replaced.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  Mat read_matrix(int number) {
    // No expected element is near -99, so any part of the matrix the read does not fill shows up
    // in the comparison.
    Mat a(std::size_t(kN) * kN, -99.0);
    RDSTRIP(kN, kN, number, 0, a.data());
    return a;
  }

  // The state and the store of the last run.
  void reload() {
    // A test may reload after each of several runs. Units still open from the previous reload are
    // closed first, so that the files are opened again as the latest run left them.
    for (int u : {81, 82, 69, 71, 72, 61})
      if (fio::is_open(u)) fio::close(u);
    restore_state(dir_ / "fort.50");
    INITIO();
  }

  // Restores the state and opens the store; checks the blocks.
  void restore_and_check_blocks(double enuc) {
    // The expected numbers belong to kJob and follow from it; only the nuclear energy differs
    // between tests and is passed in.
    reload();
    EXPECT_EQ(symflag.isymm, 0);
    EXPECT_EQ(basdim.nfb, kN);
    EXPECT_EQ(molsize.natom, 3);
    // Seven columns in strips of 3 give widths 3, 3 and 1.
    EXPECT_EQ(striplay.nstrip, 3);
    EXPECT_EQ(striplay.nswid(1), 3);
    EXPECT_EQ(striplay.nswid(2), 3);
    EXPECT_EQ(striplay.nswid(3), 1);
    EXPECT_EQ(stripsz.mtrip, 3);
    EXPECT_EQ(orbcnt.ncore, 1);
    EXPECT_EQ(orbcnt.nopen, 1);
    // Two pairs of two orbitals each; with one core and one open orbital that makes the 6 occupied
    // ones, and orbital 7 is left as virtual.
    EXPECT_EQ(orbcnt.ngvb, 4);
    EXPECT_EQ(orbcnt.nocc, 6);
    EXPECT_EQ(orbcnt.nvirt, 1);
    EXPECT_EQ(orbcnt.norb, 7);
    EXPECT_EQ(paircnt.multip, 2);  // MS2 + 1
    EXPECT_EQ(paircnt.npair, 2);
    EXPECT_EQ(paircnt.ngvbpr, 2);
    // Pair 1 carries the ci word in the job, pair 2 does not.
    EXPECT_EQ(gvbpair.iwox(1), 1);
    EXPECT_EQ(gvbpair.iwox(2), 0);
    // The first index is the pair, the second the coefficient.
    EXPECT_EQ(gvbci.cipr(1, 1), 0.9);
    EXPECT_EQ(gvbci.cipr(1, 2), -0.1);
    EXPECT_EQ(gvbci.cipr(2, 1), 0.95);
    EXPECT_EQ(gvbci.cipr(2, 2), -0.05);
    // Pair k's g is MO ncore + nopen + k, its u MO ncore + nopen + npair + k.
    EXPECT_EQ(gvbci.nelpr(1), 2);
    EXPECT_EQ(gvbci.nelpr(2), 2);
    // With ncore = 1, nopen = 1 and npair = 2, the g orbitals are MOs 3 and 4 and the u orbitals 5
    // and 6.
    EXPECT_EQ(gvbci.iorbpr(1, 1), 3);
    EXPECT_EQ(gvbci.iorbpr(2, 1), 4);
    EXPECT_EQ(gvbci.iorbpr(1, 2), 5);
    EXPECT_EQ(gvbci.iorbpr(2, 2), 6);
    // The value of the job's enuc line, or the FCIDUMP core energy if there is none.
    EXPECT_EQ(enrgs.energy(2), enuc);
    EXPECT_EQ(kwopts.ip(2), 1);
    EXPECT_EQ(stripsz.mxstrip, 3);
  }

  // Every operator, taken to the MOs with the stored C, against the
  // integrals in wox order; nothing stored after the last operator.
  void check_operators(const Mat& c, double tol) {
    for (const Operator& op : expected_operators()) {
      // The stored matrix is over basis functions. Transforming it with the C of the same run
      // removes the choice of basis, so the same check holds for the plain and the rotated store.
      const Mat mo = to_mo(read_matrix(op.number), c);
      double worst = 0.0;
      // Row k and column l are wox orbitals, which kOrder turns back into FCIDUMP numbers: k = 1,
      // l = 4 is compared with op.value(2, 1).
      for (int k = 1; k <= kN; ++k)
        for (int l = 1; l <= kN; ++l)
          worst = std::max(worst, std::abs(at(mo, k, l) - op.value(kOrder[k - 1], kOrder[l - 1])));
      EXPECT_LE(worst, tol) << "matrix " << op.number;
    }
    // 1015 is the last number in use; a negative directory entry means that nothing is stored
    // under 1016.
    EXPECT_LT(nxndir.indnxn(1016), 0);
  }
};

TEST_F(WoxfixRun, WritesStateAndStore) {
  write("FCIDUMP", fcidump_text(kN, 7, 1));
  write("job.fix", kJob);
  // An earlier, larger store: none of its records may stay behind.
  write("fort.81", std::string(100000, 'x'));
  // The error text is printed if the run fails, since the exit code alone does not tell why.
  ASSERT_EQ(run("job.fix FCIDUMP"), 0) << read_file(dir_ / "err");
  EXPECT_EQ(read_file(dir_ / "err"), "");
  EXPECT_EQ(read_file(dir_ / "stdout"), "");
  // kJob has no enuc line, so the core energy of the FCIDUMP file is expected.
  restore_and_check_blocks(kEcore);

  // C is the permutation to wox order, the operators are the integrals
  // over the FCIDUMP orbitals themselves.
  const Mat c = read_matrix(6);
  // Column 1 has its single 1 in row 2, column 2 in row 5, and so on along kOrder.
  for (int k = 1; k <= kN; ++k)
    for (int m = 1; m <= kN; ++m) EXPECT_EQ(at(c, m, k), m == kOrder[k - 1] ? 1.0 : 0.0) << m << " " << k;
  for (const Operator& op : expected_operators()) {
    const Mat a = read_matrix(op.number);
    for (int p = 1; p <= kN; ++p)
      for (int q = 1; q <= kN; ++q) ASSERT_NEAR(at(a, p, q), op.value(p, q), 1e-15) << op.number << " " << p << q;
  }
  // With a permutation as C this only reorders elements, but it checks that C and the operators
  // fit together.
  check_operators(c, 1e-14);
  // 2 + 2 + 7 + 4 + 2 matrices of 3 strips, each record 7 x 3 reals.
  EXPECT_EQ(nxndir.numnxn, 17 * 3);
  // 51 records of 168 bytes make 8568. The narrow third strip still takes a full record, and any
  // rest of the 100000 bytes written beforehand would make the file too long.
  EXPECT_EQ(fs::file_size(dir_ / "fort.81"), std::uintmax_t(17 * 3) * 8 * kN * 3);
}

TEST_F(WoxfixRun, RotatedBasis) {
  write("FCIDUMP", fcidump_text(kN, 7, 1));
  // The enuc line must win over the core energy 3.25 in the file.
  write("job.fix", std::string(kJob) + "rotate 11\nenuc 0.71D0\n");
  ASSERT_EQ(run("job.fix FCIDUMP"), 0) << read_file(dir_ / "err");
  restore_and_check_blocks(0.71);

  // C orthogonal and far from a permutation.
  const Mat c = read_matrix(6);
  // offdiag gathers the largest deviation of c^T c from the unit matrix, diagonal included;
  // largest is the greatest absolute element of C.
  double offdiag = 0.0, largest = 0.0;
  for (int k = 1; k <= kN; ++k) {
    for (int l = 1; l <= kN; ++l) {
      double s = 0.0;
      for (int m = 1; m <= kN; ++m) s += at(c, m, k) * at(c, m, l);
      offdiag = std::max(offdiag, std::abs(s - (k == l ? 1.0 : 0.0)));
    }
    for (int m = 1; m <= kN; ++m) largest = std::max(largest, std::abs(at(c, m, k)));
  }
  EXPECT_LE(offdiag, 1e-13);
  // A permutation, with or without signs, would have an element of size 1 here.
  EXPECT_LT(largest, 0.99);
  // The tolerance is wider than for the plain basis because rotating and transforming back adds
  // rounding.
  check_operators(c, 1e-12);

  // The same seed gives the same basis; another seed another one.
  write("job.fix", std::string(kJob) + "rotate 11\n");
  ASSERT_EQ(run("job.fix FCIDUMP"), 0);
  reload();
  // Compared exactly, element by element: the seed alone fixes the basis, and leaving out the enuc
  // line does not change it.
  EXPECT_EQ(read_matrix(6), c);
  write("job.fix", std::string(kJob) + "rotate 12\n");
  ASSERT_EQ(run("job.fix FCIDUMP"), 0);
  reload();
  EXPECT_NE(read_matrix(6), c);
}

// A refused input: one line on standard error, exit code 1, no state file.
TEST_F(WoxfixRun, Refusals) {
  write("FCIDUMP", fcidump_text(kN, 7, 1));
  write("short", "&FCI NORB=2,NELEC=2 /\n0.5 1 3 1 1\n");
  write("job.fix", kJob);
  // One more core orbital raises the count from 7 to 9 electrons.
  write("heavy.fix", std::string(kJob) + "core 7\n");
  const struct {
    std::string args, line;
  } cases[] = {
      {"", "woxfix: usage: woxfix job.fix FCIDUMP"},
      {"job.fix", "woxfix: usage: woxfix job.fix FCIDUMP"},
      {"job.fix short", "woxfix: short line 2: index 3 above NORB = 2"},
      {"job.fix missing", "woxfix: missing: cannot be opened"},
      {"heavy.fix FCIDUMP", "woxfix: heavy.fix: 9 electrons (2 core + open + 2 per pair), NELEC is 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.args;
    // The whole of standard error is compared, so a second line of output would fail as well.
    EXPECT_EQ(read_file(dir_ / "err"), c.line + "\n") << c.args;
    // The cases share one folder and none of them succeeds, so a state file found here was written
    // by a refused run.
    EXPECT_FALSE(fs::exists(dir_ / "fort.50")) << c.args;
  }
}

}  // namespace
