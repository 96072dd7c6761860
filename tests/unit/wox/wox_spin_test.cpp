// The spin eigenfunctions of the open pairs: the CSF counts against the
// closed-form number of spin functions, the path lists and their order, the
// Clebsch-Gordan expansions checked by spin algebra on explicit spin
// determinants (built from the pair-code table alone), the subset tables
// against an independent colex enumeration, the spin-function file (one
// case against a golden written by hand), and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Independent counts

std::int64_t fact(int n) {
  std::int64_t f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Spin functions of n electrons with spin s2/2: (2S+1) N! / ((N/2+S+1)! (N/2-S)!).
std::int64_t nspinfn(int n, int s2) {
  if (s2 < 0 || (n - s2) % 2 != 0 || s2 > n) return 0;
  return (s2 + 1) * fact(n) / (fact((n + s2) / 2 + 1) * fact((n - s2) / 2));
}

// Multiplicity of spin s2/2 in (spin 1)^m x (spin 1/2)^nodd: the states of
// projection S minus those of projection S + 1.
std::int64_t multiplicity(int m, int nodd, int s2) {
  // cnt[x] = product states with twice the projection x - offset
  const int off = 2 * m + nodd;
  std::vector<std::int64_t> cnt(2 * off + 1, 0);
  cnt[off] = 1;
  auto add = [&](const std::vector<int>& steps) {
    std::vector<std::int64_t> next(cnt.size(), 0);
    for (std::size_t x = 0; x < cnt.size(); ++x)
      for (int d : steps)
        if (cnt[x] && int(x) + d >= 0 && int(x) + d < int(cnt.size())) next[x + d] += cnt[x];
    cnt = next;
  };
  for (int i = 0; i < m; ++i) add({-2, 0, 2});
  for (int i = 0; i < nodd; ++i) add({-1, 1});
  auto at = [&](int x2) { return x2 + off >= 0 && x2 + off < int(cnt.size()) ? cnt[x2 + off] : 0; };
  return at(s2) - at(s2 + 2);
}

std::int64_t binom(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0;
  return fact(n) / (fact(k) * fact(n - k));
}

// ---------------------------------------------------------------------------
// Spin determinants: bit e set = electron e (from 0) alpha.

using Vec = std::vector<double>;

// The product of the slot functions of a term: codes 1..4 are pair
// functions on the next two electrons, 5 and 6 one electron.
void add_term(Vec& v, int nel, const std::vector<int>& codes, double coef) {
  struct Amp {
    std::uint32_t bits;
    double amp;
  };
  std::vector<Amp> parts{{0u, coef}};
  const double r = 1.0 / std::sqrt(2.0);
  int e = 0;
  for (int c : codes) {
    std::vector<Amp> f;  // the slot function over its electrons e, e + 1
    const std::uint32_t a0 = 1u << e, a1 = 1u << (e + 1);
    switch (c) {
      case 1: f = {{a0, r}, {a1, -r}}; break;
      case 2: f = {{a0, r}, {a1, r}}; break;
      case 3: f = {{a0 | a1, 1.0}}; break;
      case 4: f = {{0u, 1.0}}; break;
      case 5: f = {{a0, 1.0}}; break;
      case 6: f = {{0u, 1.0}}; break;
      default: ADD_FAILURE() << "code " << c; return;
    }
    e += c <= 4 ? 2 : 1;
    std::vector<Amp> next;
    for (const auto& p : parts)
      for (const auto& q : f) next.push_back({p.bits | q.bits, p.amp * q.amp});
    parts = next;
  }
  ASSERT_EQ(e, nel);
  for (const auto& p : parts) v[p.bits] += p.amp;
}

double dot(const Vec& a, const Vec& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Checks that the functions are orthonormal, have S_z = S and S+ psi = 0
// (so S^2 = S(S+1)).
void check_spin_functions(const std::vector<Vec>& fns, int nel, int s2, double tol) {
  for (std::size_t a = 0; a < fns.size(); ++a) {
    const Vec& v = fns[a];
    Vec up(v.size(), 0.0);
    for (std::uint32_t d = 0; d < v.size(); ++d) {
      if (v[d] == 0.0) continue;
      EXPECT_EQ(2 * std::popcount(d) - nel, s2) << "function " << a + 1 << " determinant " << d;
      for (int e = 0; e < nel; ++e)
        if (!(d & (1u << e))) up[d | (1u << e)] += v[d];
    }
    EXPECT_NEAR(dot(up, up), 0.0, tol) << "S+ on function " << a + 1;
    for (std::size_t b = 0; b <= a; ++b)
      EXPECT_NEAR(dot(fns[a], fns[b]), a == b ? 1.0 : 0.0, tol) << "functions " << a + 1 << ", " << b + 1;
  }
}

// ---------------------------------------------------------------------------
// The spin-function file

struct Term {
  std::vector<int> codes;
  double coef;
};
struct Record {
  int hdr[5];
  std::vector<Term> terms;
};

std::vector<int> ints(const std::string& line) {
  std::vector<int> v;
  for (std::size_t p = 0; p + 5 <= line.size(); p += 5) v.push_back(std::stoi(line.substr(p, 5)));
  EXPECT_EQ(line.size() % 5, 0u) << line;
  return v;
}

std::vector<Record> parse_records(const Lines& lines, int ncodes) {
  std::vector<Record> recs;
  std::size_t i = 0;
  while (i < lines.size()) {
    Record r{};
    const auto h = ints(lines[i++]);
    EXPECT_EQ(h.size(), 5u);
    if (h.size() != 5) return recs;
    std::copy(h.begin(), h.end(), r.hdr);
    for (int t = 0; t < r.hdr[1] && i + 1 < lines.size() + 1; ++t) {
      Term term;
      term.codes = ints(lines.at(i++));
      EXPECT_EQ(int(term.codes.size()), ncodes);
      std::string c = lines.at(i++);
      EXPECT_EQ(c.size(), 20u);
      std::replace(c.begin(), c.end(), 'D', 'E');
      term.coef = std::strtod(c.c_str(), nullptr);
      r.terms.push_back(term);
    }
    recs.push_back(r);
  }
  return recs;
}

class SpinTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({punit::iosef});
    spintab = spintab_blk{};
  }
  // One SPINMAKE3 run; the records of unit 57 it wrote.
  std::vector<Record> make(int maxexc, int nopp, int nodd, int multip, int& nsefrec) {
    spintab = spintab_blk{};
    nsefrec = -1;
    SPINMAKE3(maxexc, nopp, nodd, multip, nsefrec);
    return parse_records(dir_.lines("fort.57"), spintab.nslot + nodd);
  }
  bool has_file(const std::string& name) const { return fs::exists(dir_ / name); }
};

// gfortran's list-directed line of a text and a default integer.
std::string text_int(const std::string& text, long v) {
  std::string d = std::to_string(v);
  return " " + text + std::string(12 - d.size(), ' ') + d;
}

// ---------------------------------------------------------------------------

TEST(SpinCoef, BinomialEdgesAndPascal) {
  EXPECT_EQ(IACB2(3, 5), 0);
  EXPECT_EQ(IACB2(5, 0), 1);
  EXPECT_EQ(IACB2(5, 5), 1);
  EXPECT_EQ(IACB2(0, 0), 1);
  // Pascal's triangle, built by addition.
  std::vector<std::vector<int>> p(13, std::vector<int>(15, 0));
  for (int n = 0; n <= 12; ++n) {
    p[n][0] = 1;
    for (int k = 1; k <= 14; ++k) p[n][k] = n == 0 ? 0 : p[n - 1][k - 1] + p[n - 1][k];
  }
  for (int n = 0; n <= 12; ++n)
    for (int k = 0; k <= 14; ++k) EXPECT_EQ(IACB2(n, k), p[n][k]) << n << " over " << k;
  // Beyond the range where the product (k+1)...n fits 32 bits.
  EXPECT_EQ(IACB2(20, 10), 184756);
  EXPECT_EQ(IACB2(30, 1), 30);
}

// The coupling coefficients against closed values of standard tables.
TEST(SpinCoef, ClebschGordanValues) {
  struct Case {
    bool pair;
    int k, m;
    double s, mm, want;
  };
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r6 = std::sqrt(6.0);
  const Case cases[] = {
      // two spin-1 to S = 0 (from S = 1): 1/sqrt3, -1/sqrt3, 1/sqrt3
      {true, 3, 3, 0.0, 0.0, 1 / r3},
      {true, 3, 2, 0.0, 0.0, -1 / r3},
      {true, 3, 1, 0.0, 0.0, 1 / r3},
      // S = 1, M = 1 from S' = 1 (k = 2)
      {true, 2, 2, 1.0, 1.0, 1 / r2},
      {true, 2, 1, 1.0, 1.0, -1 / r2},
      {true, 2, 3, 1.0, 1.0, 0.0},
      {true, 2, 2, 1.0, 0.0, 0.0},
      // S = 2, M = 0 from S' = 1 (k = 1): <1 1; 1 -1|2 0> = 1/sqrt6
      {true, 1, 3, 2.0, 0.0, 1 / r6},
      {true, 1, 2, 2.0, 0.0, std::sqrt(2.0 / 3.0)},
      {true, 1, 1, 2.0, 2.0, 1.0},
      // zero denominators, |M| > S, singlet pair, other m
      {true, 1, 1, 0.0, 0.0, 0.0},
      {true, 2, 2, 0.0, 0.0, 0.0},
      {true, 3, 1, 1.0, 2.0, 0.0},
      {true, 0, 3, 0.0, 0.0, 1.0},
      {true, 3, 4, 1.0, 0.0, 0.0},
      // one electron: 1 x 1/2 -> 1/2: sqrt(2/3) beta, -sqrt(1/3) alpha
      {false, 2, 2, 0.5, 0.5, std::sqrt(2.0 / 3.0)},
      {false, 2, 1, 0.5, 0.5, -1 / r3},
      {false, 1, 1, 1.5, 1.5, 1.0},
      {false, 1, 2, 1.5, 1.5, 0.0},
      {false, 1, 1, 0.0, 0.0, 0.0},
      {false, 1, 3, 0.5, 0.5, 0.0},
      {false, 2, 1, 0.5, 1.5, 0.0},
  };
  for (const auto& c : cases) {
    const double got = c.pair ? SBCOEF(c.k, c.m, c.s, c.mm) : BCOEF(c.k, c.m, c.s, c.mm);
    EXPECT_NEAR(got, c.want, 1e-15) << (c.pair ? "SBCOEF " : "BCOEF ") << c.k << " " << c.m << " " << c.s << " " << c.mm;
  }
}

TEST(SpinPaths, CountsOrderAndParity) {
  struct Case {
    int n;
    double s;
    int iflag;
    std::vector<std::vector<int>> paths;  // codes by position; empty: count only
    int count;
  };
  const Case cases[] = {
      {2, 0.0, 1, {}, 0},
      {4, 0.0, 1, {{1, 3}}, 1},
      {6, 0.0, 1, {{1, 2, 3}}, 1},
      {8, 0.0, 1, {}, 3},
      {10, 0.0, 1, {}, 6},
      {6, 1.0, 1, {{1, 1, 3}, {1, 2, 2}, {1, 3, 1}}, 3},
      {1, 0.5, 1, {{4}}, 1},
      {1, 1.5, 1, {}, 0},
      {3, 1.5, 1, {{1, 4}}, 1},
      {3, 0.5, 1, {{1, 5}}, 1},
      {3, 0.5, 0, {{1, 5}, {0, 4}}, 2},  // the pairs at S + 1/2 first
      {4, 0.0, 0, {{1, 3}, {0, 0}}, 2},  // codes 3, 2, 1, 0 at the top level
      {0, 0.0, 1, {}, 0},
      // a spin of the other parity has no path
      {4, 0.5, 1, {}, 0},
      {3, 0.0, 1, {}, 0},
      {5, 1.0, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("N " + std::to_string(c.n) + " S " + std::to_string(c.s) + " iflag " + std::to_string(c.iflag));
    std::vector<std::int32_t> lp(6 * 200, -7);
    int nlist = -1;
    BLIST2(c.n, c.s, c.iflag, lp.data(), 6, nlist);
    EXPECT_EQ(nlist, c.count);
    for (std::size_t p = 0; p < c.paths.size(); ++p)
      for (std::size_t k = 0; k < c.paths[p].size(); ++k) EXPECT_EQ(lp[p * 6 + k], c.paths[p][k]) << "path " << p + 1;
  }
}

// Every electron count and spin: the paths without singlet pairs count the
// spin functions of the triplet pairs, those with them every spin function
// of N electrons; stored paths are capped by maxpath, counted in full.
TEST(SpinPaths, CountsAgainstAngularMomentum) {
  for (int n = 1; n <= 11; ++n)
    for (int s2 = n % 2; s2 <= n; s2 += 2) {
      SCOPED_TRACE("N " + std::to_string(n) + " 2S " + std::to_string(s2));
      std::vector<std::int32_t> lp(6 * 200, -7);
      int n1 = -1, n0 = -1;
      BLIST2(n, 0.5 * s2, 1, lp.data(), 6, n1);
      EXPECT_EQ(n1, multiplicity(n / 2, n % 2, s2));
      BLIST2(n, 0.5 * s2, 0, lp.data(), 6, n0);
      EXPECT_EQ(n0, nspinfn(n, s2));
      std::vector<std::int32_t> capped(6 * 200, -7);
      int nc = -1;
      BLIST2(n, 0.5 * s2, 0, capped.data(), 6, nc, 2);
      EXPECT_EQ(nc, n0);
      for (int i = 0; i < 6 * 200; ++i) EXPECT_EQ(capped[i], i < 6 * std::min(n0, 2) && i % 6 < (n + 1) / 2 ? lp[i] : -7) << i;
    }
}

TEST(SpinExpansion, TwoTripletsToSinglet) {
  const std::int32_t path[] = {1, 3};
  double coef[10] = {};
  std::int32_t codes[20] = {};
  int nterm = -1;
  BFN2X(4, 0.0, 0.0, path, coef, codes, 2, nterm);
  ASSERT_EQ(nterm, 3);
  const double r = 1.0 / std::sqrt(3.0);
  const int want_codes[3][2] = {{3, 4}, {2, 2}, {4, 3}};
  const double want_coef[3] = {r, -r, r};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(codes[2 * t], want_codes[t][0]) << t;
    EXPECT_EQ(codes[2 * t + 1], want_codes[t][1]) << t;
    EXPECT_NEAR(coef[t], want_coef[t], 1e-15) << t;
  }
}

// maxterm caps what is stored, not what is counted.
TEST(SpinExpansion, TermCapStoresNoMore) {
  const std::int32_t path[] = {1, 2, 3};
  std::vector<double> coef(10, 99.0);
  std::vector<std::int32_t> codes(30, -7);
  int nterm = -1;
  BFN2X(6, 0.0, 0.0, path, coef.data(), codes.data(), 3, nterm, 2);
  EXPECT_EQ(nterm, 6);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(coef[t] == 99.0, t >= 2) << t;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(codes[i] == -7, i >= 6) << i;
  BFN2X(6, 0.0, 0.0, path, coef.data(), codes.data(), 3, nterm, 0);
  EXPECT_EQ(nterm, 6);
}

// Every path of every electron count and spin, singlet pairs included,
// expanded at M = S: unit norm, and as spin determinants orthonormal
// eigenfunctions of S^2 and S_z.
TEST(SpinExpansion, SpinAlgebraOfEveryPath) {
  for (int n = 1; n <= 11; ++n)
    for (int s2 = n % 2; s2 <= n; s2 += 2)
      for (int iflag : {1, 0}) {
        SCOPED_TRACE("N " + std::to_string(n) + " 2S " + std::to_string(s2) + " iflag " + std::to_string(iflag));
        const int npos = (n + 1) / 2;
        std::vector<std::int32_t> lp(6 * 200);
        int np = 0;
        BLIST2(n, 0.5 * s2, iflag, lp.data(), 6, np);
        std::vector<Vec> fns;
        for (int p = 0; p < np; ++p) {
          std::vector<double> coef(300);
          std::vector<std::int32_t> codes(6 * 300);
          int nt = 0;
          BFN2X(n, 0.5 * s2, 0.5 * s2, lp.data() + 6 * p, coef.data(), codes.data(), 6, nt);
          ASSERT_LE(nt, 300);
          double norm = 0;
          Vec v(std::size_t(1) << n, 0.0);
          for (int t = 0; t < nt; ++t) {
            norm += coef[t] * coef[t];
            add_term(v, n, std::vector<int>(codes.begin() + 6 * t, codes.begin() + 6 * t + npos), coef[t]);
          }
          EXPECT_NEAR(norm, 1.0, 1e-14) << "path " << p + 1;
          fns.push_back(v);
        }
        check_spin_functions(fns, n, s2, 1e-13);
      }
}

// IEXINI2 against the subsets listed by their membership masks: colex
// order within a size is the order of the masks as numbers.
TEST(SpinSubsets, TablesAgainstMaskOrder) {
  const int cases[][2] = {{5, 3}, {3, 1}, {4, 4}, {7, 5}, {9, 9}, {6, 0}, {3, 5}};
  for (const auto& [n, kmax] : cases) {
    SCOPED_TRACE(std::to_string(n) + " slots, at most " + std::to_string(kmax));
    spintab = spintab_blk{};
    IEXINI2(n, kmax);
    int c = 0, before = 0;
    for (int k = 0; k <= kmax; ++k) {
      EXPECT_EQ(spintab.iexcnt(k, 0), before) << k;
      for (int j = 1; j <= n; ++j) EXPECT_EQ(spintab.iexcnt(k, j), binom(j, k)) << k << " " << j;
      for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        if (std::popcount(mask) != k) continue;
        ++c;
        ++before;
        ASSERT_LE(c, spintab.nsubs);
        EXPECT_EQ(spintab.nexsl(c), k) << c;
        int i = 0;
        for (int s = 1; s <= n; ++s) {
          const bool in = mask & (1u << (s - 1));
          EXPECT_EQ(spintab.iexsl(s, c), in ? 1 : 0) << c << " " << s;
          if (in) {
            EXPECT_EQ(spintab.lexsl(++i, c), s) << c;
          }
        }
      }
    }
    EXPECT_EQ(spintab.nsubs, c);
  }
}

// IINDEX2: base + offset of the triplet-set size + colex rank x functions.
TEST(SpinSubsets, CsfIndexIsColexRank) {
  spintab = spintab_blk{};
  for (int k = 1; k <= 5; ++k) {
    spintab.nsef(k) = k + 1;
    for (int j = 0; j <= 9; ++j) spintab.isefof(k, j) = 100 * k + j;
  }
  EXPECT_EQ(IINDEX2(7, 0, nullptr, 4), 4);
  const int nsl = 7;
  for (int k = 1; k <= 5; ++k) {
    int rank = 0;
    for (std::uint32_t mask = 0; mask < (1u << nsl); ++mask) {
      if (std::popcount(mask) != k) continue;
      std::vector<std::int32_t> mem;
      for (int s = 1; s <= nsl; ++s)
        if (mask & (1u << (s - 1))) mem.push_back(s);
      for (int base : {0, 1, k + 1})
        EXPECT_EQ(IINDEX2(nsl, k, mem.data(), base), 100 * k + nsl + rank * (k + 1) + base) << "mask " << mask;
      ++rank;
    }
  }
}

// The counting tables over multiplicities 1..5, open shells 0..4 and
// excitation levels 1..3 (within the 70-function limit): the CSFs of a
// configuration with k - 1 open pairs are the spin functions of its
// 2(k - 1) + nodd electrons, and the file holds one record per function
// and triplet subset, numbered in CSF order.
TEST_F(SpinTest, CountsAgainstClosedForm) {
  for (int multip = 1; multip <= 5; ++multip)
    for (int nopen = 0; nopen <= 4; ++nopen)
      for (int maxexc = 1; maxexc <= 3; ++maxexc) {
        if ((multip - 1 - nopen) % 2 != 0) continue;
        const int nopp = nopen / 2, nodd = nopen % 2, mxtrip = maxexc + nopp, s2 = multip - 1;
        if (nspinfn(2 * mxtrip + nodd, s2) > 70) continue;  // refused (see the limit tests)
        SCOPED_TRACE("multip " + std::to_string(multip) + " nopen " + std::to_string(nopen) + " maxexc " +
                     std::to_string(maxexc));
        int nsefrec = 0;
        const auto recs = make(maxexc, nopp, nodd, multip, nsefrec);
        const auto& t = spintab;
        EXPECT_EQ(t.nslot, mxtrip + 2);
        EXPECT_EQ(t.nspin, (multip - 1) / 2);
        for (int k = 1; k <= mxtrip + 1; ++k) EXPECT_EQ(t.ntotsef(k), nspinfn(2 * (k - 1) + nodd, s2)) << k;
        EXPECT_EQ(t.nsefmx, nspinfn(2 * mxtrip + nodd, s2));
        std::int64_t records = 0;
        for (int m = 0; m <= mxtrip; ++m) {
          const std::int64_t want = multip == 1 && m == 0 ? 1 : multiplicity(m, nodd, s2);
          EXPECT_EQ(t.nsef(m), want) << m;
          records += binom(t.nslot, m) * want;
          std::int64_t off = 0;
          for (int i = 0; i < m; ++i) off += (multip == 1 && i == 0 ? 1 : multiplicity(i, nodd, s2)) * binom(t.nslot, i);
          EXPECT_EQ(t.isefof(m, t.nslot), off) << m;
        }
        for (int i = 1; i <= 9; ++i) EXPECT_EQ(t.ipow2(i), 1 << (i - 1));
        EXPECT_EQ(nsefrec, records);
        EXPECT_EQ(t.nsefrec, nsefrec);
        EXPECT_EQ(t.ntri, nsefrec * (nsefrec + 1) / 2);
        ASSERT_EQ(int(recs.size()), nsefrec);
        for (int r = 0; r < nsefrec; ++r) {
          EXPECT_EQ(recs[r].hdr[0], r + 1);
          EXPECT_EQ(recs[r].hdr[4], r + 1);
          EXPECT_EQ(recs[r].hdr[1], int(recs[r].terms.size()));
          for (const auto& term : recs[r].terms)
            EXPECT_EQ(std::count(term.codes.begin(), term.codes.begin() + t.nslot, 1), recs[r].hdr[2]) << r + 1;
        }
      }
}

TEST_F(SpinTest, SingletGoldenFile) {
  int nsefrec = 0;
  make(3, 0, 0, 1, nsefrec);
  EXPECT_EQ(nsefrec, 21);
  const int nsef[] = {1, 0, 1, 1}, ntot[] = {1, 1, 2, 5};
  for (int m = 0; m <= 3; ++m) EXPECT_EQ(spintab.nsef(m), nsef[m]) << m;
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(spintab.ntotsef(k), ntot[k - 1]) << k;
  EXPECT_EQ(spintab.nsefmx, 5);
  EXPECT_EQ(spintab.nslot, 5);
  EXPECT_EQ(spintab.nsubs, 1 + 5 + 10 + 10);
  EXPECT_EQ(spintab.ntri, 231);
  EXPECT_EQ(dir_.text("fort.57"), read_file(source_dir() / "tests/fixtures/spin/singlet_maxexc3.iosef"));
}

// The first records of the open-shell cases.
TEST_F(SpinTest, OpenShellStarts) {
  struct Case {
    const char* name;
    int maxexc, nopp, nodd, multip;
    int nsef0, records;
    Lines first;  // the first record's lines
  };
  const Case cases[] = {
      {"doublet", 1, 0, 1, 2, 1, 4, {"    1    1    3    1    1", "    1    1    1    5", "    0.1000000000D+01"}},
      {"triplet", 1, 1, 0, 3, 0, 10, {"    1    1    3    1    1", "    3    1    1    1", "    0.1000000000D+01"}},
      {"quartet", 1, 1, 1, 4, 0, 16, {"    1    1    3    1    1", "    3    1    1    1    5", "    0.1000000000D+01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int nsefrec = 0;
    make(c.maxexc, c.nopp, c.nodd, c.multip, nsefrec);
    EXPECT_EQ(spintab.nsef(0), c.nsef0);
    EXPECT_EQ(nsefrec, c.records);
    const Lines lines = dir_.lines("fort.57");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), c.first);
  }
  // The doublet's second record: one triplet pair and the odd electron
  // coupled to 1/2, sqrt(2/3) |aa b> - sqrt(1/3) |M0 a>.
  int nsefrec = 0;
  const auto recs = make(1, 0, 1, 2, nsefrec);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[1].hdr[2], 2);
  ASSERT_EQ(recs[1].terms.size(), 2u);
  EXPECT_EQ(recs[1].terms[0].codes, (std::vector<int>{3, 1, 1, 6}));
  EXPECT_NEAR(recs[1].terms[0].coef, std::sqrt(2.0 / 3.0), 1e-10);
  EXPECT_EQ(recs[1].terms[1].codes, (std::vector<int>{2, 1, 1, 5}));
  EXPECT_NEAR(recs[1].terms[1].coef, -std::sqrt(1.0 / 3.0), 1e-10);
}

// Every record of a run, expanded over all slots (the singlet-coupled ones
// as pair singlets) into spin determinants: all records orthonormal, each
// with S_z = S and S^2 = S(S+1), to the file's ten digits.
TEST_F(SpinTest, FileRecordsAreOrthonormalSpinFunctions) {
  const int cases[][4] = {{3, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 1, 2}, {2, 1, 0, 3}, {1, 1, 1, 4}, {2, 1, 1, 4}, {2, 2, 0, 5}};
  for (const auto& [maxexc, nopp, nodd, multip] : cases) {
    SCOPED_TRACE("maxexc " + std::to_string(maxexc) + " nopp " + std::to_string(nopp) + " nodd " +
                 std::to_string(nodd) + " multip " + std::to_string(multip));
    int nsefrec = 0;
    const auto recs = make(maxexc, nopp, nodd, multip, nsefrec);
    ASSERT_EQ(int(recs.size()), nsefrec);
    ASSERT_GT(nsefrec, 0);
    const int nel = 2 * spintab.nslot + nodd;
    std::vector<Vec> fns;
    for (const auto& r : recs) {
      Vec v(std::size_t(1) << nel, 0.0);
      for (const auto& term : r.terms) add_term(v, nel, term.codes, term.coef);
      fns.push_back(v);
    }
    check_spin_functions(fns, nel, multip - 1, 1e-9);
  }
}

// A later run rewrites the file from its start: no tail of a longer one,
// nor of a file left in the folder before the unit was connected.
TEST_F(SpinTest, RewritesTheFile) {
  {
    std::ofstream stale(dir_ / "fort.57");
    for (int i = 0; i < 400; ++i) stale << "stale line " << i << "\n";
  }
  int nsefrec = 0;
  make(3, 0, 0, 1, nsefrec);
  EXPECT_EQ(dir_.text("fort.57"), read_file(source_dir() / "tests/fixtures/spin/singlet_maxexc3.iosef"));
  const auto recs = make(1, 0, 1, 2, nsefrec);
  EXPECT_EQ(nsefrec, 4);
  EXPECT_EQ(recs.size(), 4u);
  EXPECT_EQ(dir_.lines("fort.57").size(), 4u * 1 + 1 * 2 + 3 * 4);
  // No function at all: a quintet without open shells and one excitation.
  make(1, 0, 0, 5, nsefrec);
  EXPECT_EQ(nsefrec, 0);
  EXPECT_EQ(spintab.ntri, 0);
  EXPECT_EQ(dir_.text("fort.57"), "");
}

TEST_F(SpinTest, LimitsThatPass) {
  int nsefrec = 0;
  make(3, 1, 1, 4, nsefrec);  // quartet, 3 open shells: 48 CSFs, 5 positions
  EXPECT_EQ(spintab.nsefmx, 48);
  EXPECT_EQ(nsefrec, 6 * 1 + 15 * 2 + 20 * 5 + 15 * 12);
  make(3, 2, 0, 1, nsefrec);  // singlet, 4 open shells: 5 positions
  EXPECT_EQ(spintab.nsefmx, 42);
}

TEST_F(SpinTest, LimitsThatStop) {
  struct Case {
    const char* name;
    int maxexc, nopp, nodd, multip;
    Lines lines;
  };
  const Case cases[] = {
      {"quintet, 4 open shells: 75 CSFs", 3, 2, 0, 5,
       {"SPINMAKE: Too many spin eigenfns  75", "(maximum allowed is   70 (nosefmx))"}},
      {"triplet, 4 open shells: 90 CSFs", 3, 2, 0, 3,
       {"SPINMAKE: Too many spin eigenfns  90", "(maximum allowed is   70 (nosefmx))"}},
      {"doublet, 5 open shells: 6 positions", 3, 2, 1, 2,
       {"SPINMAKE: too many spin positions   6", "(maximum allowed is    5)"}},
      {"singlet, 60 open shells: 33 positions", 3, 30, 0, 1,
       {"SPINMAKE: too many spin positions  33", "(maximum allowed is    5)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dir_.fatal_message([&] {
      int nsefrec = 0;
      SPINMAKE3(c.maxexc, c.nopp, c.nodd, c.multip, nsefrec);
    }),
              c.lines);
    EXPECT_FALSE(has_file("fort.57"));
  }
}

TEST_F(SpinTest, SubsetLimits) {
  // 9 slots, every size: 512 subsets fit the tables.
  IEXINI2(9, 9);
  EXPECT_EQ(spintab.nsubs, 512);
  EXPECT_EQ(dir_.fatal_message([] { IEXINI2(513, 1); }),
            (Lines{text_int("IEXINI2: too many configs requested : ", 514), text_int("current limit (nexmx) is ", 513)}));
  EXPECT_EQ(dir_.fatal_message([] { IEXINI2(10, 5); }),
            (Lines{text_int("IEXINI2: too many configs requested : ", 638), text_int("current limit (nexmx) is ", 513)}));
  // 513 subsets pass the subset limit, but 512 slots do not fit the tables.
  EXPECT_EQ(dir_.fatal_message([] { IEXINI2(512, 1); }),
            (Lines{text_int("IEXINI2: slots or subset size beyond the tables : ", 512) + "           1",
                   text_int("current limit (mxslot) is ", 9)}));
}

TEST_F(SpinTest, PathSearchDepthLimit) {
  EXPECT_EQ(dir_.fatal_message([] {
    int nlist = 0;
    BLIST2(42, 0.0, 1, nullptr, 21, nlist, 0);
  }),
            Lines{" BLIST2: npair+nodd > mxopen"});
  EXPECT_EQ(dir_.fatal_message([] {
    int nterm = 0;
    const std::int32_t path[22] = {};
    BFN2X(42, 0.0, 0.0, path, nullptr, nullptr, 21, nterm, 0);
  }),
            Lines{" BFN2X: npair+nodd > mxopen"});
}

}  // namespace
