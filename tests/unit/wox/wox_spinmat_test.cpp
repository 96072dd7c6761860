// Spin coupling terms between two configurations: which CSF couples are
// formed, which srs entry each one reads, and the sign rows of the first
// configuration. The slot space comes from SPINMAKE3; srs is synthetic, each
// entry holding a code of its own indices (kl + 100 q + 1000 cc), so a value
// tells which entry was read. The values of the real srs are checked against
// explicit spin algebra elsewhere; here the structure is.
//
// The expectations come from the numbering rules, not from the routines'
// walk: a CSF of a configuration with n open units is its triplet set T of
// units and its spin function e, numbered
//   sum_{m' < |T|} C(n, m') nsef(m') + colexrank(positions of T) nsef(|T|) + e,
// and its slot-space record is the same formula over nslot with the common
// slots of T. Two CSFs couple when all their triplet units are common slots
// and their triplet sets agree outside the slot pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_spinmat.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

constexpr double kUntouched = 7.0;  // sign rows a call does not meet keep it

// The spin-function counts nsef(m) of m triplet pairs (and the odd electron)
// for total spin S, from the addition of angular momenta: singlet 1 (closed),
// 0, 1, 1; doublet 1, 1, 2, 4; triplet 0, 1, 1, 3, 6; quartet 0, 1, 2, 5.
struct SpinSpace {
  const char* name;
  int multip, nopen, maxexc, nwox;
  int nslot;
  std::array<int, 6> nsef;
};

const SpinSpace kSinglet{"singlet", 1, 0, 3, 4, 5, {1, 0, 1, 1, 0, 0}};
const SpinSpace kDoublet{"doublet", 2, 1, 3, 4, 5, {1, 1, 2, 4, 0, 0}};
const SpinSpace kTriplet{"triplet", 3, 2, 3, 4, 6, {0, 1, 1, 3, 6, 0}};
const SpinSpace kQuartet{"quartet", 4, 3, 2, 3, 5, {0, 1, 2, 5, 0, 0}};

int binom(int n, int k) {
  if (k < 0 || k > n) return 0;
  long long v = 1;
  for (int i = 1; i <= k; ++i) v = v * (n - k + i) / i;
  return int(v);
}

// Number of a spin function: triplet set `members` (increasing, 1-based)
// among n places, spin function e.
int numbered(int n, const std::vector<int>& members, int e, const std::array<int, 6>& nsef) {
  const int m = int(members.size());
  int before = 0;
  for (int k = 0; k < m; ++k) before += binom(n, k) * nsef[k];
  int rank = 0;
  for (int i = 1; i <= m; ++i) rank += binom(members[i - 1] - 1, i);
  return before + rank * nsef[m] + e;
}

struct Csf {
  int number;
  std::vector<int> units;  // triplet-coupled units, increasing
  int e;
};

// All CSFs of a configuration with the given open units (increasing), by
// number.
std::vector<Csf> csfs_of(const std::vector<int>& open, const std::array<int, 6>& nsef) {
  const int n = int(open.size());
  std::vector<Csf> all;
  for (unsigned bits = 0; bits < (1u << n); ++bits) {
    std::vector<int> pos, units;
    for (int i = 0; i < n; ++i)
      if (bits & (1u << i)) {
        pos.push_back(i + 1);
        units.push_back(open[i]);
      }
    const int m = int(pos.size());
    for (int e = 1; e <= nsef[m]; ++e) all.push_back({numbered(n, pos, e, nsef), units, e});
  }
  std::sort(all.begin(), all.end(), [](const Csf& a, const Csf& b) { return a.number < b.number; });
  return all;
}

// A unit pattern over the CI pairs: 1 for the open ones; the closed ones
// alternate between states 0 and 2; the places after the CI pairs hold 0.
std::array<std::int32_t, 40> pattern(int nwox, const std::vector<int>& open) {
  std::array<std::int32_t, 40> p{};
  for (int u = 1; u <= nwox; ++u) p[u - 1] = u % 2 ? 0 : 2;
  for (int u : open) p[u - 1] = 1;
  return p;
}

struct Couple {
  int bra, ket, same, kl, cc;
  bool operator==(const Couple&) const = default;
};

std::string show(const std::vector<Couple>& v) {
  std::ostringstream o;
  for (const auto& c : v) o << " (" << c.bra << "," << c.ket << " same " << c.same << " kl " << c.kl << " cc " << c.cc << ")";
  return o.str();
}

// One call: r = s = 0 for NMR03.
struct Call {
  int nwox, nopp;
  std::vector<int> open1, open2;  // open CI pairs
  int r = 0, s = 0;
};

struct Expected {
  std::vector<Couple> couples;
  std::vector<std::vector<double>> signs;  // rows 1..70, units 1..40
};

std::vector<int> open_units(const Call& c, const std::vector<int>& open) {
  std::vector<int> u = open;
  std::sort(u.begin(), u.end());
  for (int p = c.nwox + 1; p <= c.nwox + c.nopp; ++p) u.push_back(p);
  return u;
}

Expected expected(const SpinSpace& sp, const Call& c) {
  const auto is_open = [&](const std::vector<int>& o, int u) {
    return u > c.nwox || std::find(o.begin(), o.end(), u) != o.end();
  };
  std::vector<int> slot(c.nwox + c.nopp + 1, 0);
  int ns = 0;
  for (int u = 1; u <= c.nwox + c.nopp; ++u)
    if (u == c.r || u == c.s || (is_open(c.open1, u) && is_open(c.open2, u))) slot[u] = ++ns;
  const int hi = c.r ? std::max(slot[c.r], slot[c.s]) : ns + 2;
  const int lo = c.r ? std::min(slot[c.r], slot[c.s]) : ns + 1;
  const int kl = hi * (hi - 1) / 2 + lo;

  // Met CSFs: every triplet unit is a common slot.
  struct Met {
    int csf, rec;
    std::vector<int> outside;  // triplet units other than r and s
    std::vector<int> units;
  };
  const auto met = [&](const std::vector<int>& open) {
    std::vector<Met> out;
    for (const Csf& f : csfs_of(open_units(c, open), sp.nsef)) {
      std::vector<int> slots, outside;
      bool common = true;
      for (int u : f.units) {
        if (!slot[u]) common = false;
        slots.push_back(slot[u]);
        if (u != c.r && u != c.s) outside.push_back(u);
      }
      if (common) out.push_back({f.number, numbered(sp.nslot, slots, f.e, sp.nsef), outside, f.units});
    }
    return out;
  };
  const auto bra = met(c.open1), ket = met(c.open2);

  Expected x;
  for (const Met& a : bra)
    for (const Met& b : ket)
      if (a.outside == b.outside) {
        const int hi_rec = std::max(a.rec, b.rec), lo_rec = std::min(a.rec, b.rec);
        x.couples.push_back({a.csf, b.csf, a.rec == b.rec ? 1 : 0, kl, hi_rec * (hi_rec - 1) / 2 + lo_rec});
      }
  x.signs.assign(71, std::vector<double>(41, kUntouched));
  for (const Met& a : bra) {
    for (int p = 1; p <= c.nwox + c.nopp; ++p) x.signs[a.csf][p] = 1.0;
    for (int u : a.units) x.signs[a.csf][u] = -1.0;
  }
  return x;
}

double code(int kl, int cc, int q) { return kl + 100.0 * q + 1000.0 * cc; }

class SpinCouplings : public JobTest<> {
 protected:
  // The slot space of sp through SPINMAKE3, and srs filled with the codes
  // of its indices.
  void build(const SpinSpace& sp) {
    dir_.use_units({57});
    spintab = spintab_blk{};
    int nsefrec = 0;
    SPINMAKE3(sp.maxexc, sp.nopen / 2, sp.nopen % 2, sp.multip, nsefrec);
    ASSERT_EQ(spintab.nslot, sp.nslot) << sp.name;
    for (int m = 0; m <= sp.maxexc + sp.nopen / 2; ++m) ASSERT_EQ(spintab.nsef(m), sp.nsef[m]) << sp.name << " m " << m;
    spintab.ntri = nsefrec * (nsefrec + 1) / 2;
    srs_.assign(std::size_t(woxlim::mxslpair) * std::size_t(spintab.ntri) * 4, 0.0);
    for (int q = 1; q <= 4; ++q)
      for (int cc = 1; cc <= spintab.ntri; ++cc)
        for (int kl = 1; kl <= woxlim::mxslpair; ++kl) srs_[srs_index(kl, cc, q)] = code(kl, cc, q);
    sp_ = sp;
  }

  // Runs the call on fresh result tables and returns the first difference
  // from the expectation, or "".
  std::string run(const Call& c) {
    spincpl = spincpl_blk{};
    for (double& v : spincpl.spsgn) v = kUntouched;
    spincpl.nterm = -1;
    const auto p1 = pattern(c.nwox, c.open1), p2 = pattern(c.nwox, c.open2);
    int nterm = -1;
    if (c.r)
      SPINMAT3(c.nwox, sp_.maxexc, c.nopp, c.r, c.s, p1.data(), p2.data(), nterm, srs_.data());
    else
      NMR03(c.nwox, sp_.maxexc, c.nopp, p1.data(), p2.data(), nterm, srs_.data());
    return compare(c, nterm);
  }

  std::string compare(const Call& c, int nterm) const {
    const Expected x = expected(sp_, c);
    std::ostringstream o;
    if (nterm != spincpl.nterm) o << "nterm argument " << nterm << " block " << spincpl.nterm << "; ";
    std::vector<Couple> got;
    for (int t = 1; t <= spincpl.nterm && t <= woxlim::mxcouple; ++t) {
      // Decode the srs entry the couple read; all four operators must
      // come from the same (kl, cc).
      const double v1 = spincpl.ltval(t, 1);
      const int cc = int(v1) / 1000, kl = int(v1) % 100;
      for (int q = 1; q <= 4; ++q)
        if (spincpl.ltval(t, q) != code(kl, cc, q)) o << "couple " << t << " q " << q << " value " << spincpl.ltval(t, q) << "; ";
      got.push_back({spincpl.ltbra(t), spincpl.ltket(t), spincpl.ltsame(t), kl, cc});
    }
    if (got != x.couples) o << "couples" << show(got) << " expected" << show(x.couples) << "; ";
    for (int a = 1; a <= woxlim::nosefmx; ++a)
      for (int p = 1; p <= woxlim::mxunit; ++p)
        if (spincpl.spsgn(a, p) != x.signs[a][p]) {
          o << "spsgn(" << a << "," << p << ") " << spincpl.spsgn(a, p) << " expected " << x.signs[a][p] << "; ";
          return o.str();
        }
    return o.str();
  }

  SpinSpace sp_{};
  std::vector<double> srs_;
};

// Hand-derived couples: (bra, ket, same, kl, cc) and the sign rows met.
struct HandCase {
  const char* what;
  const SpinSpace* space;
  Call call;
  std::vector<Couple> couples;
  std::vector<std::pair<int, std::vector<double>>> signs;  // CSF, signs of units 1..nwox+nopp
};

const std::vector<HandCase>& hand_cases() {
  static const std::vector<HandCase> cases = {
      {"two identical closed-shell configurations: the closed record, slot pair (1, 2)", &kSinglet,
       {4, 0, {}, {}}, {{1, 1, 1, 2, 1}}, {{1, {1, 1, 1, 1}}}},
      {"two open pairs through their own slots: both records on each side, kl of slots (1, 2)", &kSinglet,
       {4, 0, {1, 2}, {1, 2}, 1, 2},
       {{1, 1, 1, 2, 1}, {1, 2, 0, 2, 2}, {2, 1, 0, 2, 2}, {2, 2, 1, 2, 3}},
       {{1, {1, 1, 1, 1}}, {2, {-1, -1, 1, 1}}}},
      {"two open pairs through two closed slots (3, 4): equal triplet sets only", &kSinglet,
       {4, 0, {1, 2}, {1, 2}}, {{1, 1, 1, 9, 1}, {2, 2, 1, 9, 3}}, {{1, {1, 1, 1, 1}}, {2, {-1, -1, 1, 1}}}},
      {"pair 3 open only in the first: only its singlet-coupled CSFs 1 and 2 are met", &kSinglet,
       {4, 0, {1, 2, 3}, {1, 2}, 1, 2},
       {{1, 1, 1, 2, 1}, {1, 2, 0, 2, 2}, {2, 1, 0, 2, 2}, {2, 2, 1, 2, 3}},
       {{1, {1, 1, 1, 1}}, {2, {-1, -1, 1, 1}}}},
      {"r closed in the first: its CSF 2 (pairs 2, 3 triplet) is not met", &kSinglet,
       {4, 0, {2, 3}, {1, 2}, 1, 2}, {{1, 1, 1, 2, 1}, {1, 2, 0, 2, 2}}, {{1, {1, 1, 1, 1}}}},
      {"pair 1 open in the first, pair 2 in the second, with the odd electron", &kDoublet,
       {4, 0, {1}, {2}, 1, 2},
       {{1, 1, 1, 2, 1}, {1, 2, 0, 2, 4}, {2, 1, 0, 2, 2}, {2, 2, 0, 2, 5}},
       {{1, {1, 1, 1, 1}}, {2, {-1, 1, 1, 1}}}},
      {"pair 1 and the pseudo-pair through closed slots: different triplet sets do not couple", &kTriplet,
       {4, 1, {1}, {1}}, {{1, 1, 1, 9, 1}, {2, 2, 1, 9, 3}, {3, 3, 1, 9, 28}},
       {{1, {-1, 1, 1, 1, 1}}, {2, {1, 1, 1, 1, -1}}, {3, {-1, 1, 1, 1, -1}}}},
      {"pair 1 and the pseudo-pair as the slot pair: every couple", &kTriplet,
       {4, 1, {1}, {1}, 1, 5},
       {{1, 1, 1, 2, 1}, {1, 2, 0, 2, 2}, {1, 3, 0, 2, 22},
        {2, 1, 0, 2, 2}, {2, 2, 1, 2, 3}, {2, 3, 0, 2, 23},
        {3, 1, 0, 2, 22}, {3, 2, 0, 2, 23}, {3, 3, 1, 2, 28}},
       {{1, {-1, 1, 1, 1, 1}}, {2, {1, 1, 1, 1, -1}}, {3, {-1, 1, 1, 1, -1}}}},
      {"pair 2 open only in the first, with the pseudo-pair: CSFs 1, 3, 5 of nine are met", &kTriplet,
       {4, 1, {1, 2}, {1}}, {{1, 1, 1, 9, 1}, {3, 2, 1, 9, 3}, {5, 3, 1, 9, 28}},
       {{1, {-1, 1, 1, 1, 1}}, {3, {1, 1, 1, 1, -1}}, {5, {-1, 1, 1, 1, -1}}}},
  };
  return cases;
}

TEST_F(SpinCouplings, HandDerivedCouplesAndSigns) {
  for (const HandCase& h : hand_cases()) {
    SCOPED_TRACE(h.what);
    build(*h.space);
    spincpl = spincpl_blk{};
    for (double& v : spincpl.spsgn) v = kUntouched;
    const auto p1 = pattern(h.call.nwox, h.call.open1), p2 = pattern(h.call.nwox, h.call.open2);
    int nterm = -1;
    if (h.call.r)
      SPINMAT3(h.call.nwox, h.space->maxexc, h.call.nopp, h.call.r, h.call.s, p1.data(), p2.data(), nterm, srs_.data());
    else
      NMR03(h.call.nwox, h.space->maxexc, h.call.nopp, p1.data(), p2.data(), nterm, srs_.data());
    ASSERT_EQ(nterm, int(h.couples.size()));
    ASSERT_EQ(spincpl.nterm, nterm);
    for (int t = 1; t <= nterm; ++t) {
      const Couple& w = h.couples[t - 1];
      EXPECT_EQ(spincpl.ltbra(t), w.bra) << "couple " << t;
      EXPECT_EQ(spincpl.ltket(t), w.ket) << "couple " << t;
      EXPECT_EQ(spincpl.ltsame(t), w.same) << "couple " << t;
      for (int q = 1; q <= 4; ++q) EXPECT_EQ(spincpl.ltval(t, q), code(w.kl, w.cc, q)) << "couple " << t << " q " << q;
    }
    // The rows met, and no other row of the 70.
    std::vector<bool> met(woxlim::nosefmx + 1, false);
    for (const auto& [a, row] : h.signs) {
      met[a] = true;
      for (int p = 1; p <= int(row.size()); ++p) EXPECT_EQ(spincpl.spsgn(a, p), row[p - 1]) << "row " << a << " unit " << p;
      for (int p = int(row.size()) + 1; p <= woxlim::mxunit; ++p) EXPECT_EQ(spincpl.spsgn(a, p), kUntouched);
    }
    for (int a = 1; a <= woxlim::nosefmx; ++a)
      if (!met[a]) {
        for (int p = 1; p <= woxlim::mxunit; ++p) EXPECT_EQ(spincpl.spsgn(a, p), kUntouched) << "row " << a;
      }
    // The independent model agrees with the hand values.
    EXPECT_EQ(compare(h.call, nterm), "");
  }
}

// The numbering rule counts the CSFs of n open units as the tables do.
TEST_F(SpinCouplings, NumberingRuleMatchesTheCsfCounts) {
  for (const SpinSpace* sp : {&kSinglet, &kDoublet, &kTriplet, &kQuartet}) {
    build(*sp);
    for (int n = 0; n <= sp->maxexc + sp->nopen / 2; ++n) {
      std::vector<int> open(n);
      for (int i = 0; i < n; ++i) open[i] = i + 1;
      const auto all = csfs_of(open, sp->nsef);
      ASSERT_EQ(int(all.size()), spintab.ntotsef(n + 1)) << sp->name << " n " << n;
      for (int i = 0; i < int(all.size()); ++i) EXPECT_EQ(all[i].number, i + 1) << sp->name << " n " << n;
    }
  }
}

// Every pattern couple with at most maxexc open CI pairs on each side, every
// slot pair (r, s) of units, CI pairs and pseudo-pairs, in either order, and
// the two closed slots, against the numbering rules.
class SpinCouplingSweep : public SpinCouplings, public ::testing::WithParamInterface<const SpinSpace*> {
 protected:
  void SetUp() override { SpinCouplings::SetUp(); }
};

TEST_P(SpinCouplingSweep, EveryCoupleOfPatternsAndSlotPair) {
  const SpinSpace& sp = *GetParam();
  build(sp);
  const int nopp = sp.nopen / 2, nunit = sp.nwox + nopp;
  std::vector<std::vector<int>> opens;
  for (unsigned bits = 0; bits < (1u << sp.nwox); ++bits) {
    std::vector<int> o;
    for (int u = 1; u <= sp.nwox; ++u)
      if (bits & (1u << (u - 1))) o.push_back(u);
    if (int(o.size()) <= sp.maxexc) opens.push_back(o);
  }
  int failures = 0;
  for (const auto& o1 : opens)
    for (const auto& o2 : opens)
      for (int r = 0; r <= nunit; ++r)
        for (int s = 0; s <= nunit; ++s) {
          if ((r == 0) != (s == 0) || (r && r == s)) continue;
          const Call c{sp.nwox, nopp, o1, o2, r, s};
          const std::string diff = run(c);
          if (!diff.empty() && ++failures <= 5) {
            std::ostringstream o;
            o << (r ? "SPINMAT3 r " + std::to_string(r) + " s " + std::to_string(s) : std::string("NMR03")) << " open1";
            for (int u : o1) o << ' ' << u;
            o << " open2";
            for (int u : o2) o << ' ' << u;
            ADD_FAILURE() << o.str() << ": " << diff;
          }
        }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(SpinSpaces, SpinCouplingSweep, ::testing::Values(&kSinglet, &kDoublet, &kTriplet, &kQuartet),
                         [](const auto& info) { return std::string(info.param->name); });

// A call rewrites the couples of the one before: nothing of a larger
// earlier call survives in nterm, and the sign rows it does not meet keep
// the earlier call's values.
TEST_F(SpinCouplings, EachCallReplacesTheCouplesAndKeepsUnmetSignRows) {
  build(kTriplet);
  const auto p12 = pattern(4, {1, 2}), p1 = pattern(4, {1});
  int nterm = 0;
  spincpl = spincpl_blk{};
  SPINMAT3(4, 3, 1, 1, 5, p12.data(), p12.data(), nterm, srs_.data());
  EXPECT_EQ(nterm, 45);  // 3 x 3 couples with pair 2 singlet, 6 x 6 with it triplet
  const auto before = spincpl.spsgn;
  // Second call: pair 2 closed in both, so each side has three CSFs.
  SPINMAT3(4, 3, 1, 1, 5, p1.data(), p1.data(), nterm, srs_.data());
  EXPECT_EQ(nterm, 9);
  EXPECT_EQ(spincpl.nterm, 9);
  for (int a = 4; a <= 9; ++a)
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(spincpl.spsgn(a, p), before(a, p)) << "row " << a;
  // Row 2 was pair 2 triplet in the first call, the pseudo-pair in the
  // second.
  EXPECT_EQ(before(2, 2), -1.0);
  EXPECT_EQ(spincpl.spsgn(2, 2), 1.0);
  EXPECT_EQ(spincpl.spsgn(2, 5), -1.0);
  EXPECT_EQ(spincpl.spsgn(2, 1), 1.0);
}

}  // namespace
