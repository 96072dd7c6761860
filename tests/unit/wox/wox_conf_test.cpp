// The configuration space of the CI and its interaction lists. The tests
// read the files back byte by byte (unit 93 as little-endian words, the
// lists through their record frames) and compare them with what follows
// from the definitions alone: the configurations enumerated by level, pairs
// and pattern, their code vectors, and every couple of configurations
// classified by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Entry = std::vector<int>;

// The codes (1 open, 2 doubly excited) of the excited pairs, by level and
// pattern, as the numbering of the configurations defines them.
const std::vector<std::vector<std::vector<int>>> kCodes = {
    {{}},
    {{1}, {2}},
    {{2, 2}, {2, 1}, {1, 2}, {1, 1}},
    {{2, 2, 2}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {1, 1, 1}},
};

long long binom(int n, int k) {
  if (k < 0 || k > n) return 0;
  long long r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// A configuration as the definitions give it.
struct Config {
  int level = 0;
  std::vector<int> pairs;  // increasing
  int pattern = 0;         // 0 for the reference
  int open = 0;            // open CI pairs
};

// Every configuration of n pairs with at most maxexc excited, in numbering
// order: by level, pairs in lexicographic order, pattern.
std::vector<Config> configurations(int n, int maxexc) {
  std::vector<Config> v(1);
  std::vector<int> s;
  auto rec = [&](auto&& self, int m, int from) -> void {
    if (int(s.size()) == m) {
      for (int p = 1; p <= int(kCodes[m].size()); ++p) {
        Config c{m, s, p, 0};
        for (int x : kCodes[m][p - 1]) c.open += x == 1;
        v.push_back(c);
      }
      return;
    }
    for (int i = from; i <= n; ++i) {
      s.push_back(i);
      self(self, m, i + 1);
      s.pop_back();
    }
  };
  for (int m = 1; m <= maxexc; ++m) rec(rec, m, 1);
  return v;
}

// The code vector (pairs 1..n) of a configuration.
std::vector<int> code_vector(const Config& c, int n) {
  std::vector<int> v(std::size_t(n) + 1, 0);
  for (int e = 0; e < c.level; ++e) v[std::size_t(c.pairs[std::size_t(e)])] = kCodes[c.level][c.pattern - 1][std::size_t(e)];
  return v;
}

std::vector<std::int32_t> words(const std::string& bytes) {
  std::vector<std::int32_t> w(bytes.size() / 4);
  if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

// One entry of unit 93: level, pairs, pattern, offset.
struct Stored {
  int level;
  std::vector<int> pairs;
  int pattern, offset;
};

// Unit 93 decoded from its bytes: records of lenconf words, lenconf /
// (maxexc+3) entries each; every record is whole (the last one padded).
std::vector<Stored> read_conf_file(const fs::path& file, int lenconf, int maxexc, int nconf) {
  const std::vector<std::int32_t> w = words(read_file(file));
  const int width = maxexc + 3, cpr = lenconf / width;
  const int nrec = (nconf + cpr - 1) / cpr;
  EXPECT_EQ(w.size(), std::size_t(nrec) * std::size_t(lenconf)) << "records of " << lenconf << " words";
  std::vector<Stored> v;
  for (int c = 1; c <= nconf; ++c) {
    const int rec = (c - 1) / cpr + 1, i = c - (rec - 1) * cpr;
    const std::size_t at = std::size_t(rec - 1) * std::size_t(lenconf) + std::size_t(i - 1) * std::size_t(width);
    if (at + std::size_t(width) > w.size()) break;
    Stored s{w[at], {}, w[at + std::size_t(maxexc) + 1], w[at + std::size_t(maxexc) + 2]};
    for (int e = 1; e <= std::clamp(s.level, 0, maxexc); ++e) s.pairs.push_back(w[at + std::size_t(e)]);
    v.push_back(s);
  }
  return v;
}

// The entries of a list file, record by record.
std::vector<std::vector<Entry>> read_list_file(const fs::path& file, int width) {
  fio::flush_all();
  std::vector<std::vector<Entry>> recs;
  for (const std::string& r : read_frames(file)) {
    EXPECT_EQ(r.size() % (4 * std::size_t(width)), 0u) << file;
    const std::vector<std::int32_t> w = words(r);
    std::vector<Entry> rec;
    for (std::size_t k = 0; k + std::size_t(width) <= w.size(); k += std::size_t(width))
      rec.emplace_back(w.begin() + std::ptrdiff_t(k), w.begin() + std::ptrdiff_t(k + std::size_t(width)));
    recs.push_back(rec);
  }
  return recs;
}

std::vector<Entry> all_entries(const std::vector<std::vector<Entry>>& recs) {
  std::vector<Entry> v;
  for (const auto& r : recs) v.insert(v.end(), r.begin(), r.end());
  return v;
}

// The record layout every list must have: 5000 entries in every record but
// the last, which holds the rest; one record of no entries for an empty list.
void expect_layout(const std::vector<std::vector<Entry>>& recs, std::size_t total, const std::string& what) {
  const std::size_t nrec = std::max<std::size_t>(1, (total + 4999) / 5000);
  ASSERT_EQ(recs.size(), nrec) << what;
  for (std::size_t r = 0; r + 1 < nrec; ++r) EXPECT_EQ(recs[r].size(), 5000u) << what << " record " << r + 1;
  EXPECT_EQ(recs.back().size(), total - (nrec - 1) * 5000) << what;
}

// CSF counts by number of open pairs that tell every count apart.
void distinct_csf_counts() {
  spintab = spintab_blk{};
  const int counts[6] = {1, 3, 7, 20, 50, 70};
  for (int k = 1; k <= 6; ++k) spintab.ntotsef(k) = counts[k - 1];
}

class ConfTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({punit::ioconf, punit::iointm, punit::ioints, punit::iointd, punit::iosef});
    ciconf = ciconf_blk{};
  }
};

// ---------------------------------------------------------------------------
// Counts

TEST(IjkconTest, RankOfEveryTriple) {
  for (int n = 3; n <= 40; ++n) {
    int rank = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        for (int l = j + 1; l <= n; ++l, ++rank) ASSERT_EQ(IJKCON(i, j, l, n), rank) << i << j << l << " of " << n;
  }
}

TEST(IjkconTest, BelowThreePairs) {
  // The count formula relies on the rank of (n-2, n-1, n) being -1 here.
  EXPECT_EQ(IJKCON(-1, 0, 1, 1), -1);
  EXPECT_EQ(IJKCON(0, 1, 2, 2), -1);
  for (int n = 3; n <= 40; ++n) EXPECT_EQ(IJKCON(n - 2, n - 1, n, n) + 1, binom(n, 3)) << n;
}

TEST(PiksrtTest, SortsAscending) {
  const std::vector<std::vector<std::int32_t>> cases = {
      {}, {5}, {3, 1, 2}, {1, 2, 3}, {3, 2, 1}, {2, 2, 1}, {7, -1, 7, 0, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  for (std::vector<std::int32_t> v : cases) {
    std::vector<std::int32_t> want = v;
    std::sort(want.begin(), want.end());
    PIKSRT(int(v.size()), v.data());
    EXPECT_EQ(v, want);
  }
}

TEST_F(ConfTest, ConfigurationCountClosedForm) {
  distinct_csf_counts();
  const std::vector<int> start = {3, 9, 27, 65, 131};
  for (int n = 1; n <= 40; ++n) {
    const int maxexc = std::min(n, 3);
    CONGEN(n, maxexc, 0);
    const long long want = 1 + 2 * n + 4 * binom(n, 2) + 8 * binom(n, 3);
    ASSERT_EQ(ciconf.nconf, want) << n;
    if (n <= int(start.size())) {
      EXPECT_EQ(ciconf.nconf, start[std::size_t(n - 1)]) << n;
    }
    EXPECT_EQ(ciconf.lenconf, std::min<long long>((maxexc + 3) * want, 500000)) << n;
  }
  // 40 pairs stay below the cap: one record.
  EXPECT_EQ(ciconf.lenconf, 493446);
}

// Spin functions of N electrons with total spin S (2S = twos).
long long nspinfn(int nel, int twos) {
  if ((nel - twos) % 2 != 0 || twos > nel) return 0;
  const int k = (nel - twos) / 2;
  return binom(nel, k) - binom(nel, k - 1);
}

struct CsfCase {
  const char* name;
  int nopen, multip;
  std::vector<int> ncsf;  // n = 1, 2, ...
};

TEST_F(ConfTest, CsfCountsBySpinCase) {
  const std::vector<CsfCase> cases = {
      {"singlet", 0, 1, {3, 10, 37, 99, 211, 388, 645}},
      {"doublet", 1, 2, {4, 17, 76, 217, 476}},
      {"triplet", 2, 3, {5, 25, 126, 373, 831}},
      {"open-shell singlet", 2, 1, {4, 17, 76, 217}},
      {"doublet, three open", 3, 2, {9, 42}},
      {"singlet, four open", 4, 1, {9, 42}},
  };
  for (const CsfCase& c : cases) {
    for (int n = 1; n <= int(c.ncsf.size()); ++n) {
      SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(n));
      spintab = spintab_blk{};
      ciconf = ciconf_blk{};
      const int maxexc = std::min(n, 3), nopp = c.nopen / 2, nodd = c.nopen % 2;
      int nsefrec = 0;
      SPINMAKE3(maxexc, nopp, nodd, c.multip, nsefrec);
      CONGEN(n, maxexc, nopp);
      EXPECT_EQ(ciconf.ncsf, c.ncsf[std::size_t(n - 1)]);
      // The same from the spin-function count of each configuration.
      long long want = 0;
      for (int m = 0; m <= maxexc; ++m)
        for (int j = 0; j <= m; ++j)
          want += binom(n, m) * binom(m, j) * nspinfn(2 * j + c.nopen, c.multip - 1);
      EXPECT_EQ(ciconf.ncsf, want);
    }
  }
}

// ---------------------------------------------------------------------------
// The configuration file

// Every entry against the enumeration: level, pairs, pattern and the
// running sum of the CSF counts.
void expect_configurations(const std::vector<Stored>& got, int n, int maxexc, int nopp) {
  const std::vector<Config> want = configurations(n, maxexc);
  ASSERT_EQ(got.size(), want.size());
  int offset = 0;
  for (std::size_t c = 0; c < want.size(); ++c) {
    SCOPED_TRACE("configuration " + std::to_string(c + 1));
    EXPECT_EQ(got[c].level, want[c].level);
    EXPECT_EQ(got[c].pairs, want[c].pairs);
    if (want[c].level > 0) {
      EXPECT_EQ(got[c].pattern, want[c].pattern);
    }
    EXPECT_EQ(got[c].offset, offset);
    offset += spintab.ntotsef(nopp + want[c].open + 1);
  }
  EXPECT_EQ(ciconf.ncsf, offset);
}

TEST_F(ConfTest, OffsetsAreRunningSums) {
  struct Case {
    int n, nopp;
  };
  for (const Case& c : std::vector<Case>{{1, 0}, {2, 1}, {3, 0}, {3, 2}, {5, 1}, {9, 0}}) {
    SCOPED_TRACE("n = " + std::to_string(c.n) + ", nopp = " + std::to_string(c.nopp));
    distinct_csf_counts();
    const int maxexc = std::min(c.n, 3);
    CONGEN(c.n, maxexc, c.nopp);
    fio::flush_all();
    expect_configurations(read_conf_file(dir_ / "fort.93", ciconf.lenconf, maxexc, ciconf.nconf), c.n, maxexc, c.nopp);
  }
}

TEST_F(ConfTest, SeveralRecords) {
  // Records of 5 entries and two spare words: 27 configurations take 6
  // records, the last with 2 entries.
  distinct_csf_counts();
  CONGEN(3, 3, 1);
  fio::close(punit::ioconf);
  fs::remove(dir_ / "fort.93");
  ciconf.lenconf = 5 * 6 + 2;
  IOWOX2(ciconf.lenconf);
  // A buffer full of a value no entry holds: none of it may reach the file.
  std::vector<std::int32_t> iocc(std::size_t(ciconf.lenconf), 0x5a5a5a5a);
  ICONWRT(3, 3, 1, iocc.data());
  fio::flush_all();
  const std::string bytes = read_file(dir_ / "fort.93");
  ASSERT_EQ(bytes.size(), 6u * 32 * 4);
  for (std::int32_t w : words(bytes)) ASSERT_NE(w, 0x5a5a5a5a);
  expect_configurations(read_conf_file(dir_ / "fort.93", 32, 3, 27), 3, 3, 1);
  // The last record holds 2 entries; the rest of it reads as zeros.
  const std::vector<std::int32_t> w = words(bytes);
  for (std::size_t k = 5 * 32 + 2 * 6; k < w.size(); ++k) EXPECT_EQ(w[k], 0) << k;
}

// ---------------------------------------------------------------------------
// The interaction lists

struct Expected {
  std::vector<Entry> singles, doubles, inter;
};

// Every couple A < B classified from the code vectors.
Expected brute_force(int n) {
  const std::vector<Config> cs = configurations(n, std::min(n, 3));
  std::vector<std::vector<int>> code;
  for (const Config& c : cs) code.push_back(code_vector(c, n));
  Expected e;
  for (std::size_t a = 0; a < cs.size(); ++a) {
    for (std::size_t b = a + 1; b < cs.size(); ++b) {
      std::vector<int> diff;
      int sum = 0;
      for (int k = 1; k <= n; ++k) {
        const int d = std::abs(code[a][std::size_t(k)] - code[b][std::size_t(k)]);
        if (d) diff.push_back(k);
        sum += d;
      }
      const int A = int(a) + 1, B = int(b) + 1;
      if (diff.size() == 1 && sum == 1) e.singles.push_back({diff[0], A, B});
      if (diff.size() == 1 && sum == 2) e.doubles.push_back({diff[0], A, B});
      // Two pairs that differ interact whatever the amounts (1 or 2 each).
      if (diff.size() == 2) e.inter.push_back({diff[1], diff[0], A, B});
    }
  }
  return e;
}

void expect_list(const fs::path& file, int width, std::vector<Entry> want, int total, int reclen, const std::string& what) {
  SCOPED_TRACE(what);
  const auto recs = read_list_file(file, width);
  std::vector<Entry> got = all_entries(recs);
  expect_layout(recs, want.size(), what);
  EXPECT_EQ(total, int(want.size()));
  EXPECT_EQ(reclen, width * std::min<int>(int(want.size()), 5000));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

void expect_lists(const JobDir& dir, int n) {
  const Expected e = brute_force(n);
  expect_list(dir / "fort.91", 3, e.singles, ciconf.nints, ciconf.lenints, "singles of " + std::to_string(n));
  expect_list(dir / "fort.92", 3, e.doubles, ciconf.nintd, ciconf.lenintd, "doubles of " + std::to_string(n));
  expect_list(dir / "fort.90", 4, e.inter, ciconf.nintm, ciconf.lenintm, "inter-pair of " + std::to_string(n));
}

TEST_F(ConfTest, ListsAgainstBruteForce) {
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    distinct_csf_counts();
    CONGEN(n, std::min(n, 3), 0);
    expect_lists(dir_, n);
  }
  // The last case has more than 5000 inter-pair couples: several records.
  EXPECT_GT(ciconf.nintm, 5000);
}

TEST_F(ConfTest, SecondRunRewritesTheLists) {
  distinct_csf_counts();
  CONGEN(5, 3, 0);
  CONGEN(2, 2, 0);
  expect_lists(dir_, 2);
}

TEST_F(ConfTest, OnePair) {
  distinct_csf_counts();
  CONGEN(1, 1, 0);
  EXPECT_EQ(ciconf.nconf, 3);
  EXPECT_EQ(read_list_file(dir_ / "fort.91", 3), (std::vector<std::vector<Entry>>{{{1, 1, 2}, {1, 2, 3}}}));
  EXPECT_EQ(read_list_file(dir_ / "fort.92", 3), (std::vector<std::vector<Entry>>{{{1, 1, 3}}}));
  // One record of no integers.
  fio::flush_all();
  EXPECT_EQ(read_file(dir_ / "fort.90"), std::string(8, '\0'));
  EXPECT_EQ(ciconf.nintm, 0);
  EXPECT_EQ(ciconf.lenintm, 0);
  EXPECT_EQ(ciconf.lenints, 6);
  EXPECT_EQ(ciconf.lenintd, 3);
}

TEST_F(ConfTest, TwoPairsInterPairOrder) {
  distinct_csf_counts();
  CONGEN(2, 2, 0);
  EXPECT_EQ(ciconf.nconf, 9);
  const std::vector<Entry> m = all_entries(read_list_file(dir_ / "fort.90", 4));
  // Step 3 first (pair 1 open or doubly excited against pair 2 likewise),
  // then the reference against the four patterns of the couple.
  ASSERT_GE(m.size(), 8u);
  const std::vector<Entry> first(m.begin(), m.begin() + 8);
  EXPECT_EQ(first, (std::vector<Entry>{{2, 1, 2, 4}, {2, 1, 2, 5}, {2, 1, 3, 4}, {2, 1, 3, 5},
                                       {2, 1, 1, 6}, {2, 1, 1, 7}, {2, 1, 1, 8}, {2, 1, 1, 9}}));
}

TEST_F(ConfTest, RecordsOfFiveThousand) {
  struct Case {
    ListKind kind;
    int unit, width, count;
  };
  const std::vector<Case> cases = {
      {ListKind::singles, punit::ioints, 3, 1},    {ListKind::singles, punit::ioints, 3, 5000},
      {ListKind::doubles, punit::iointd, 3, 5001}, {ListKind::inter, punit::iointm, 4, 4999},
      {ListKind::inter, punit::iointm, 4, 5000},   {ListKind::inter, punit::iointm, 4, 5001},
      {ListKind::doubles, punit::iointd, 3, 10000}, {ListKind::singles, punit::ioints, 3, 10001},
  };
  for (const Case& c : cases) {
    const std::string what = "width " + std::to_string(c.width) + ", " + std::to_string(c.count) + " entries";
    SCOPED_TRACE(what);
    ciconf = ciconf_blk{};
    if (fio::is_open(c.unit)) fio::close(c.unit);
    const fs::path file = dir_ / ("fort." + std::to_string(c.unit));
    fs::remove(file);
    std::vector<std::int32_t> buffer(std::size_t(c.width) * 5000);
    std::vector<Entry> want;
    for (int e = 1; e <= c.count; ++e) {
      // Configurations and pairs passed in either order.
      const int a = 2 * e + 1, b = e % 2 ? a + 7 : a - 1;
      const int k = e % 40 + 1, l = (e * 7) % 40 + 1;
      if (c.kind == ListKind::singles) IDUMPINS(c.unit, k, a, b, buffer.data());
      if (c.kind == ListKind::doubles) IDUMPIND(c.unit, k, a, b, buffer.data());
      if (c.kind == ListKind::inter) IDUMPINM(c.unit, k, l, a, b, buffer.data());
      if (c.width == 3) want.push_back({k, std::min(a, b), std::max(a, b)});
      else want.push_back({std::max(k, l), std::min(k, l), std::min(a, b), std::max(a, b)});
    }
    // Only full buffers are written until the end.
    fio::flush_all();
    EXPECT_EQ(read_frames(file).size(), std::size_t((c.count - 1) / 5000)) << "before the last record";
    flush_list(c.kind, c.unit, buffer.data());
    const auto recs = read_list_file(file, c.width);
    expect_layout(recs, want.size(), what);
    EXPECT_EQ(all_entries(recs), want);
    const int total = c.kind == ListKind::singles ? ciconf.nints : c.kind == ListKind::doubles ? ciconf.nintd : ciconf.nintm;
    const int reclen = c.kind == ListKind::singles   ? ciconf.lenints
                       : c.kind == ListKind::doubles ? ciconf.lenintd
                                                     : ciconf.lenintm;
    EXPECT_EQ(total, c.count);
    EXPECT_EQ(reclen, c.width * std::min(c.count, 5000));
  }
}

TEST_F(ConfTest, PatternTablesOfTheDefinitions) {
  IEXINIT();
  for (int m = 1; m <= 3; ++m)
    for (int p = 1; p <= 100; ++p)
      for (int e = 1; e <= 3; ++e) {
        const int want = p <= int(kCodes[std::size_t(m)].size()) && e <= m ? kCodes[std::size_t(m)][std::size_t(p - 1)][std::size_t(e - 1)] : 0;
        ASSERT_EQ(ciconf.type(m, p, e), want) << m << " " << p << " " << e;
      }
  distinct_csf_counts();
  CONGEN(3, 3, 0);
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(ciconf.npat(m), 1 << m);
    for (int p = 1; p <= (1 << m); ++p) {
      int open = 0;
      for (int x : kCodes[std::size_t(m)][std::size_t(p - 1)]) open += x == 1;
      EXPECT_EQ(ciconf.nopat(m, p), open) << m << " " << p;
    }
  }
}

// ---------------------------------------------------------------------------
// gfortran reads the files

Lines run_oracle(const std::string& args) {
  const fs::path oracle = bin_dir() / "conf_oracle";
  EXPECT_TRUE(fs::exists(oracle)) << oracle;
  fio::flush_all();
  EXPECT_EQ(std::system((shell_word(oracle) + " " + args + " > oracle.out 2>&1").c_str()), 0) << args;
  return read_lines("oracle.out");
}

// The numbers separated by blanks.
std::string line_of(const std::vector<int>& v) {
  std::string s;
  for (int x : v) {
    if (!s.empty()) s += ' ';
    s += std::to_string(x);
  }
  return s;
}

Lines list_lines(const std::vector<std::vector<Entry>>& recs) {
  Lines v;
  for (std::size_t r = 0; r < recs.size(); ++r) {
    v.push_back("record " + std::to_string(r + 1) + " " + std::to_string(recs[r].size()));
    for (const Entry& e : recs[r]) v.push_back(line_of(e));
  }
  v.push_back("end");
  return v;
}

TEST_F(ConfTest, GfortranReadsTheLists) {
  distinct_csf_counts();
  CONGEN(1, 1, 0);
  // The empty list: one record of no integers.
  EXPECT_EQ(run_oracle("list fort.90 4 0"), (Lines{"record 1 0", "end"}));
  EXPECT_EQ(run_oracle("list fort.91 3 2"), (Lines{"record 1 2", "1 1 2", "1 2 3", "end"}));
  // Several records.
  CONGEN(9, 3, 0);
  ASSERT_GT(ciconf.nintm, 5000);
  const Expected e = brute_force(9);
  const auto recs = read_list_file(dir_ / "fort.90", 4);
  expect_layout(recs, e.inter.size(), "inter-pair");
  EXPECT_EQ(run_oracle("list fort.90 4 " + std::to_string(ciconf.nintm)), list_lines(recs));
  EXPECT_EQ(run_oracle("list fort.92 3 " + std::to_string(ciconf.nintd)),
            list_lines(read_list_file(dir_ / "fort.92", 3)));
}

TEST_F(ConfTest, GfortranReadsTheConfigurations) {
  distinct_csf_counts();
  CONGEN(4, 3, 1);
  const int nconf = ciconf.nconf;
  const std::vector<Config> cs = configurations(4, 3);
  auto expected = [&] {
    Lines v;
    int offset = 0;
    for (std::size_t c = 0; c < cs.size(); ++c) {
      std::vector<int> w = {int(c) + 1, cs[c].level};
      w.insert(w.end(), cs[c].pairs.begin(), cs[c].pairs.end());
      w.push_back(cs[c].pattern);
      w.push_back(offset);
      offset += spintab.ntotsef(1 + cs[c].open + 1);
      v.push_back(line_of(w));
    }
    v.push_back("end");
    return v;
  };
  const std::string tail = " 3 " + std::to_string(nconf);
  EXPECT_EQ(run_oracle("conf fort.93 " + std::to_string(ciconf.lenconf) + tail), expected());
  // Several records of 7 entries.
  fio::close(punit::ioconf);
  fs::remove(dir_ / "fort.93");
  ciconf.lenconf = 7 * 6;
  IOWOX2(ciconf.lenconf);
  std::vector<std::int32_t> iocc(std::size_t(ciconf.lenconf));
  ICONWRT(4, 3, 1, iocc.data());
  EXPECT_EQ(run_oracle("conf fort.93 42" + tail), expected());
}

}  // namespace
