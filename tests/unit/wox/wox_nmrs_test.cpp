// The spin-permutation data and the spin coupling array.
//
// data/spinperm.dat is checked against its generator, against elements
// worked out by hand and against the algebra of a spin exchange (each
// operator's matrix over the product functions is an involution with the
// trace of a transposition). NMRS runs on small spin-function files written
// here, whose srs values are derived by hand:
//  - two singlet pairs, or a singlet pair and the odd electron: <P> = 1/2;
//  - two triplets coupled to a singlet: <s_x.s_y> = -1/2 across the pairs,
//    so <P> = -1/2; inside the 4-electron singlet space P is a reflection
//    with trace 0, so its element between the two singlets is +-sqrt(3)/2;
//    the sign flips with the exchange of the two electrons of a slot whose
//    functions differ in exchange symmetry (singlet odd, triplet even);
//  - the same for a triplet pair and the odd electron coupled to a doublet.
// On the spin functions of SPINMAKE3, the diagonal entries of every record
// obey the sum rule of all spin exchanges (sum over x < y of P_xy =
// N(N-1)/4 + S(S+1) - 3N/4), and the off-diagonal ones add up to 0 over the
// slot pairs, which also shows that no connected entry is left out.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const double kR3 = std::sqrt(3.0);
constexpr double kSentinel = 777.0;

fs::path data_file() { return source_dir() / "data" / "spinperm.dat"; }

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// ---------------------------------------------------------------------------
// The data file.

using Key = std::array<int, 5>;  // q, b, c, d, e

std::map<Key, double> parse_data(const fs::path& p) {
  std::map<Key, double> m;
  for (const std::string& line : read_lines(p)) {
    // Fixed columns: I1, 4I3, then the value.
    Key k{};
    k[0] = std::stoi(line.substr(0, 1));
    for (int f = 0; f < 4; ++f) k[std::size_t(f + 1)] = std::stoi(line.substr(std::size_t(1 + 3 * f), 3));
    const double v = std::stod(line.substr(13));
    EXPECT_EQ(m.count(k), 0u) << "element given twice: " << line;
    m[k] = v;
  }
  return m;
}

TEST(SpinPermData, EqualsTheGeneratorsOutput) {
  JobDir dir;
  const fs::path out = dir / "spinperm.new";
  const std::string cmd = "python3 " + shell_word(source_dir() / "tools" / "make_spinperm.py") + " " + shell_word(out);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string made = read_file(out), committed = read_file(data_file());
  EXPECT_EQ(made, committed);
  EXPECT_EQ(read_lines(data_file()).size(), 268u);
  const std::string check = "python3 " + shell_word(source_dir() / "tools" / "make_spinperm.py") + " --check";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(SpinPermData, LinesHaveTheElementLayout) {
  for (const std::string& line : read_lines(data_file())) {
    ASSERT_EQ(line.size(), 33u) << line;
    EXPECT_EQ(line[17], '.') << line;  // F20.15: the point 16 places from the right
    std::int32_t q = 0, b = 0, c = 0, d = 0, e = 0;
    double v = 0.0;
    ASSERT_EQ(fio::read_text(line, "(i1,4i3,f20.15)", fio::Targets(q, b, c, d, e, v)), 0) << line;
    EXPECT_NE(v, 0.0) << line;
  }
}

TEST(SpinPermData, HandDerivedElements) {
  const auto m = parse_data(data_file());
  auto at = [&](int q, int b, int c, int d, int e) {
    auto it = m.find(Key{q, b, c, d, e});
    return it == m.end() ? 0.0 : it->second;
  };
  for (int q = 1; q <= 4; ++q) {
    EXPECT_EQ(at(q, 1, 1, 1, 1), -0.5) << q;
    EXPECT_EQ(at(q, 3, 3, 3, 3), -1.0) << q;
    EXPECT_EQ(at(q, 4, 4, 4, 4), -1.0) << q;
  }
  const std::array<double, 4> tt_ss{-0.5, 0.5, 0.5, -0.5};
  for (int q = 1; q <= 4; ++q) {
    EXPECT_EQ(at(q, 2, 2, 1, 1), tt_ss[std::size_t(q - 1)]) << q;
    EXPECT_EQ(at(q, 1, 1, 2, 2), tt_ss[std::size_t(q - 1)]) << q;
  }
  EXPECT_EQ(at(1, 1, 5, 1, 5), -0.5);
  EXPECT_EQ(at(3, 1, 5, 1, 5), -0.5);
  EXPECT_EQ(at(1, 2, 5, 1, 5), -0.5);
  EXPECT_EQ(at(3, 2, 5, 1, 5), 0.5);
  // <S a|P13|T+ b>: T+ b = aab goes to baa, which is -1/sqrt2 of S a.
  EXPECT_NEAR(at(1, 1, 5, 3, 6), 1.0 / std::sqrt(2.0), 1e-15);
  // <T+ S|P13|S T+> = 1/2 (aaab - aaba against abaa - aaba).
  EXPECT_EQ(at(1, 3, 1, 1, 3), -0.5);
  // The odd electron has no electron 4 beside it.
  for (const auto& [k, v] : m)
    if (k[2] >= 5 || k[4] >= 5) {
      EXPECT_TRUE(k[0] == 1 || k[0] == 3) << k[0];
      EXPECT_TRUE(k[2] >= 5 && k[4] >= 5);
    }
}

// -spmat(q) over the product functions (b, c) of a slot pair is the matrix
// of a spin exchange in an orthonormal basis of the whole spin space: a
// symmetric involution whose trace is the number of spin states left
// unchanged, 2^(n-1) for n electrons.
TEST(SpinPermData, EachOperatorIsAnExchangeOfTwoSpins) {
  const auto m = parse_data(data_file());
  struct Space {
    std::vector<std::pair<int, int>> basis;
    std::vector<int> ops;
    double trace;
  };
  Space even{{}, {1, 2, 3, 4}, 8.0}, odd{{}, {1, 3}, 4.0};
  for (int b = 1; b <= 4; ++b) {
    for (int c = 1; c <= 4; ++c) even.basis.push_back({b, c});
    for (int c = 5; c <= 6; ++c) odd.basis.push_back({b, c});
  }
  for (const Space& s : {even, odd})
    for (int q : s.ops) {
      const std::size_t n = s.basis.size();
      std::vector<double> p(n * n, 0.0);
      for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = 0; y < n; ++y) {
          auto it = m.find(Key{q, s.basis[x].first, s.basis[x].second, s.basis[y].first, s.basis[y].second});
          p[x * n + y] = it == m.end() ? 0.0 : -it->second;
        }
      double tr = 0.0;
      for (std::size_t x = 0; x < n; ++x) {
        tr += p[x * n + x];
        for (std::size_t y = 0; y < n; ++y) {
          EXPECT_EQ(p[x * n + y], p[y * n + x]) << q;
          double sq = 0.0;
          for (std::size_t z = 0; z < n; ++z) sq += p[x * n + z] * p[z * n + y];
          EXPECT_NEAR(sq, x == y ? 1.0 : 0.0, 1e-14) << "q " << q << " (" << x << "," << y << ")";
        }
      }
      EXPECT_NEAR(tr, s.trace, 1e-14) << q;
    }
}

// ---------------------------------------------------------------------------
// Spin-function files for NMRS.

struct Term {
  std::vector<int> codes;  // slots 1..nslot, then the odd electron
  double coef;
};
struct Record {
  int ncl;    // singlet-coupled slots
  int iconf;  // subset number
  std::vector<Term> terms;
};

// The unit-57 text of the records, in the layout SPINMAKE3 writes.
std::string sef_text(const std::vector<Record>& recs) {
  std::string s;
  int n = 0;
  for (const Record& r : recs) {
    ++n;
    s += fio::format("(5i5)", fio::Items(n, int(r.terms.size()), r.ncl, r.iconf, n))[0] + "\n";
    for (const Term& t : r.terms) {
      s += fio::format("(20i5)", fio::Items(t.codes))[0] + "\n";
      s += fio::format("(d20.10)", fio::Items(t.coef))[0] + "\n";
    }
  }
  return s;
}

// Slot functions: 1 singlet, 2 T0, 3 T+, 4 T-, 5 alpha, 6 beta.
// Two triplets on slots a < b of nslot coupled to a singlet.
Record tt_singlet(int nslot, int a, int b, int iconf, int nodd = 0) {
  Record r{nslot - 2, iconf, {}};
  const std::array<std::pair<int, int>, 3> pm{{{3, 4}, {2, 2}, {4, 3}}};
  const std::array<double, 3> c{1.0 / kR3, -1.0 / kR3, 1.0 / kR3};
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<int> codes(std::size_t(nslot), 1);
    codes[std::size_t(a - 1)] = pm[k].first;
    codes[std::size_t(b - 1)] = pm[k].second;
    if (nodd) codes.push_back(5);
    r.terms.push_back({codes, c[k]});
  }
  return r;
}
Record closed(int nslot, int nodd = 0) {
  std::vector<int> codes(std::size_t(nslot), 1);
  if (nodd) codes.push_back(5);
  return Record{nslot, 1, {{codes, 1.0}}};
}
// A triplet on slot a and the odd electron coupled to the doublet, M = 1/2:
// sqrt(2/3) T+ beta - sqrt(1/3) T0 alpha.
Record t_doublet(int nslot, int a, int iconf) {
  Record r{nslot - 1, iconf, {}};
  std::vector<int> c1(std::size_t(nslot), 1), c2(std::size_t(nslot), 1);
  c1[std::size_t(a - 1)] = 3;
  c1.push_back(6);
  c2[std::size_t(a - 1)] = 2;
  c2.push_back(5);
  r.terms.push_back({c1, std::sqrt(2.0 / 3.0)});
  r.terms.push_back({c2, -std::sqrt(1.0 / 3.0)});
  return r;
}

int slot_pair(int i, int j) { return i * (i - 1) / 2 + j; }  // j < i
int rec_pair(int a, int b) { return a >= b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; }

class Nmrs : public JobTest<> {
 protected:
  void SetUp() override {
    dir_.use_units({punit::iospin, punit::iosef});
    JobTest<>::SetUp();
    spintab = spintab_blk{};
    ::setenv("FORT56", data_file().c_str(), 1);
  }
  // Unit 57 from the records; srs prefilled with the sentinel.
  void load(const std::vector<Record>& recs) {
    dir_.connect_input(punit::iosef, "sef.txt", sef_text(recs));
    nrec_ = int(recs.size());
    spintab.ntri = nrec_ * (nrec_ + 1) / 2;
    srs_.assign(std::size_t(woxlim::mxslpair) * std::size_t(spintab.ntri) * 4, kSentinel);
  }
  void run(int nslot, int nodd) { NMRS(3, nslot, nodd, nrec_, srs_.data()); }
  double srs(int kl, int a, int b, int q) const { return srs_[srs_index(kl, rec_pair(a, b), q)]; }
  void use_spinperm(const std::string& text) {
    spit(dir_ / "spinperm.txt", text);
    ::setenv("FORT56", (dir_ / "spinperm.txt").c_str(), 1);
  }

  int nrec_ = 0;
  std::vector<double> srs_;
};

// An expected entry: slot pair (i, j), records a and b, the four values, or
// no entry at all.
struct Expect {
  int i, j, a, b;
  bool written;
  std::array<double, 4> v;
};

struct SpaceCase {
  const char* name;
  int nslot, nodd;
  std::vector<Record> recs;
  std::vector<Expect> expect;
};

const double h = 0.5, s3 = kR3 / 2;
const std::array<double, 4> kSS{-h, -h, -h, -h};          // uncorrelated slots
const std::array<double, 4> kTT{h, h, h, h};              // the two triplets of a singlet
const std::array<double, 4> kCross{-h, h, h, -h};         // T_m S against S T_m
const std::array<double, 4> kSsTt{s3, -s3, -s3, s3};      // closed singlet against TT
const std::array<double, 4> kOdd{-h, 0, -h, 0};           // a singlet pair and the odd electron
const std::array<double, 4> kTOdd{h, 0, h, 0};            // a triplet and the odd electron, doublet
const std::array<double, 4> kSaTd{s3, 0, -s3, 0};         // S alpha against the T-doublet
const std::array<double, 4> kNone{};

std::vector<SpaceCase> space_cases() {
  return {
      {"SingletThreeSlots",
       3,
       0,
       {closed(3), tt_singlet(3, 1, 2, 1), tt_singlet(3, 1, 3, 2), tt_singlet(3, 2, 3, 3)},
       {
           {2, 1, 1, 1, true, kSS}, {3, 1, 1, 1, true, kSS}, {3, 2, 1, 1, true, kSS},
           {2, 1, 2, 2, true, kTT}, {3, 1, 2, 2, true, kSS}, {3, 2, 2, 2, true, kSS},
           {3, 1, 3, 3, true, kTT}, {2, 1, 3, 3, true, kSS},
           {3, 2, 4, 4, true, kTT},
           // the closed record against each TT record, through its own slot pair
           {2, 1, 2, 1, true, kSsTt}, {3, 1, 3, 1, true, kSsTt}, {3, 2, 4, 1, true, kSsTt},
           // other slot pairs: a singlet slot against a triplet slot outside them
           {3, 1, 2, 1, false, kNone}, {3, 2, 2, 1, false, kNone}, {2, 1, 3, 1, false, kNone},
           // TT{1,2} and TT{1,3} share the triplet slot 1: exchange through (3, 2)
           {3, 2, 3, 2, true, kCross}, {2, 1, 3, 2, false, kNone}, {3, 1, 3, 2, false, kNone},
           // TT{1,3} and TT{2,3} through (2, 1); TT{1,2} and TT{2,3} through (3, 1)
           {2, 1, 4, 3, true, kCross}, {3, 1, 4, 2, true, kCross}, {3, 2, 4, 2, false, kNone},
       }},
      {"SingletSlotsDifferOutside",
       4,
       0,
       {tt_singlet(4, 1, 3, 1), tt_singlet(4, 1, 4, 2)},
       {
           // equal singlet counts outside (2, 1), but at different slots
           {2, 1, 2, 1, false, kNone}, {3, 1, 2, 1, false, kNone}, {4, 2, 2, 1, false, kNone},
           {4, 3, 2, 1, true, kCross},
           {3, 1, 1, 1, true, kTT}, {4, 1, 2, 2, true, kTT}, {4, 3, 1, 1, true, kSS},
       }},
      {"DoubletOddElectron",
       3,
       1,
       {closed(3, 1), t_doublet(3, 1, 1), t_doublet(3, 2, 2)},
       {
           {4, 1, 1, 1, true, kOdd}, {4, 3, 1, 1, true, kOdd}, {2, 1, 1, 1, true, kSS},
           {4, 1, 2, 2, true, kTOdd}, {4, 2, 2, 2, true, kOdd}, {2, 1, 2, 2, true, kSS},
           {4, 1, 2, 1, true, kSaTd}, {4, 2, 3, 1, true, kSaTd},
           {4, 2, 2, 1, false, kNone},
           // singlet slot 2 in both: connected, and 0 (a singlet against a triplet pair)
           {3, 1, 2, 1, true, kNone},
           // the triplet at slot 1 against the one at slot 2: through (2, 1) only
           {2, 1, 3, 2, true, kCross}, {4, 1, 3, 2, false, kNone},
       }},
  };
}

class NmrsSpace : public Nmrs, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(NmrsSpace, HandDerivedValues) {
  const SpaceCase& c = GetParam();
  load(c.recs);
  run(c.nslot, c.nodd);
  for (const Expect& e : c.expect)
    for (int q = 1; q <= 4; ++q) {
      const double got = srs(slot_pair(e.i, e.j), e.a, e.b, q);
      if (e.written)
        EXPECT_NEAR(got, e.v[std::size_t(q - 1)], 1e-10)
            << "(i,j) = (" << e.i << "," << e.j << ") records " << e.a << "," << e.b << " q " << q;
      else
        EXPECT_EQ(got, kSentinel) << "(i,j) = (" << e.i << "," << e.j << ") records " << e.a << "," << e.b
                                  << " q " << q;
    }
  // Slots pairs are numbered i(i-1)/2 + j: the numbers in between stay free.
  const int n = c.nslot + c.nodd;
  for (int kl = 1; kl <= woxlim::mxslpair; ++kl) {
    bool used = false;
    for (int i = 2; i <= n; ++i)
      for (int j = 1; j < i; ++j) used = used || slot_pair(i, j) == kl;
    if (used) continue;
    for (int cc = 1; cc <= spintab.ntri; ++cc)
      for (int q = 1; q <= 4; ++q) EXPECT_EQ(srs_[srs_index(kl, cc, q)], kSentinel) << kl;
  }
}

INSTANTIATE_TEST_SUITE_P(Spaces, NmrsSpace, ::testing::ValuesIn(space_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Nmrs, SetsNtriWhenZero) {
  load({closed(3), tt_singlet(3, 1, 2, 1)});
  spintab.ntri = 0;
  run(3, 0);
  EXPECT_EQ(spintab.ntri, 3);
  EXPECT_NEAR(srs(2, 2, 1, 1), s3, 1e-10);
}

// Elements of spinperm.dat as the reader takes them: blank lines skipped,
// a later line replacing an earlier one, lines not given 0.
TEST_F(Nmrs, ReadsTheGivenElementsOnly) {
  use_spinperm("\n1  1  1  1  1  -0.250000000000000\n   \n2  1  1  1  1   0.125000000000000\n\n"
               "1  1  1  1  1  -0.750000000000000\n");
  load({closed(3)});
  run(3, 0);
  for (int kl : {2, 4, 5}) {
    EXPECT_EQ(srs(kl, 1, 1, 1), -0.75);
    EXPECT_EQ(srs(kl, 1, 1, 2), 0.125);
    EXPECT_EQ(srs(kl, 1, 1, 3), 0.0);
    EXPECT_EQ(srs(kl, 1, 1, 4), 0.0);
  }
}

TEST_F(Nmrs, ReadsAConnectedUnit56AgainFromItsStart) {
  load({closed(3)});
  run(3, 0);
  ASSERT_TRUE(fio::is_open(punit::iospin));
  fio::rewind(punit::iospin);
  std::string rec;
  fio::read_record(punit::iospin, rec);  // the unit now inside the file
  srs_.assign(srs_.size(), kSentinel);
  fio::rewind(punit::iosef);
  run(3, 0);
  EXPECT_EQ(srs(2, 1, 1, 1), -0.5);
}

// 180 records pass; the record pairs fill the whole array.
TEST_F(Nmrs, TakesTheLargestRecordCount) {
  load(std::vector<Record>(180, closed(3)));
  run(3, 0);
  EXPECT_EQ(spintab.ntri, 16290);
  for (int cc : {1, 2, 16289, 16290})
    for (int q = 1; q <= 4; ++q) EXPECT_EQ(srs_[srs_index(5, cc, q)], -0.5) << cc;
}

// 2600 terms in all pass: 20 records that repeat the closed product 130
// times each, with coefficient 1/sqrt(130).
TEST_F(Nmrs, TakesTheLargestTermCount) {
  std::vector<Record> recs;
  for (int r = 1; r <= 20; ++r) {
    Record x{3, r, {}};
    for (int t = 0; t < 130; ++t) x.terms.push_back({{1, 1, 1}, 1.0 / std::sqrt(130.0)});
    recs.push_back(x);
  }
  load(recs);
  run(3, 0);
  // Every term couples with every term: 130 x 130 x (1/130) x (-1/2), to
  // the 10 digits of the coefficients on unit 57.
  EXPECT_NEAR(srs(slot_pair(3, 1), 20, 1, 1), -0.5 * 130.0, 1e-8);
  EXPECT_NEAR(srs(slot_pair(3, 1), 20, 20, 4), -0.5 * 130.0, 1e-8);
}

// ---------------------------------------------------------------------------
// Failures.

std::string record_text(int nterms, int nslot, int nodd) {
  Record r{nslot, 1, {}};
  std::vector<int> codes(std::size_t(nslot), 1);
  if (nodd) codes.push_back(5);
  for (int t = 0; t < nterms; ++t) r.terms.push_back({codes, 1.0});
  return sef_text({r});
}

TEST_F(Nmrs, TooManyRecordsBeforeAnyFileIsRead) {
  ::unsetenv("FORT56");
  spintab.ntri = 181 * 182 / 2;
  std::vector<double> srs(1, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, 3, 0, 181, srs.data()); });
  EXPECT_EQ(msg, (Lines{"NMRS: Too many spin eigenfns in ref space:  181", "(maximum allowed is  180 (nsfmx))"}));
  EXPECT_FALSE(fs::exists(dir_ / "fort.57"));
  EXPECT_FALSE(fs::exists(dir_ / "fort.56"));
}

TEST_F(Nmrs, TooManyTerms) {
  dir_.connect_input(punit::iosef, "sef.txt", record_text(2601, 3, 0));
  spintab.ntri = 1;
  std::vector<double> srs(28 * 4, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, 3, 0, 1, srs.data()); });
  EXPECT_EQ(msg, (Lines{" NMRS: no room for more sef terms "}));
}

TEST_F(Nmrs, TwoSlotsAreTooFew) {
  dir_.connect_input(punit::iosef, "sef.txt", record_text(1, 2, 0));
  spintab.ntri = 1;
  std::vector<double> srs(28 * 4, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, 2, 0, 1, srs.data()); });
  EXPECT_EQ(msg, (Lines{" NWOX LE 2"}));
}

// Slot pair numbers of 8 slots would pass the 28 of srs.
TEST_F(Nmrs, TooManySlots) {
  dir_.connect_input(punit::iosef, "sef.txt", record_text(1, 7, 1));
  spintab.ntri = 1;
  std::vector<double> srs(28 * 4, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, 7, 1, 1, srs.data()); });
  EXPECT_EQ(msg, (Lines{"NMRS: too many slots for srs:    8", "(maximum allowed is    7)"}));
}

TEST_F(Nmrs, NtriOfAnotherRecordCount) {
  dir_.connect_input(punit::iosef, "sef.txt", record_text(1, 3, 0));
  spintab.ntri = 3;
  std::vector<double> srs(28 * 3 * 4, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, 3, 0, 1, srs.data()); });
  EXPECT_EQ(msg, (Lines{" NMRS: srs is sized for ntri           3 but nsefrec           1 needs           1"}));
}

// Records that would index outside the tables: a failed read of unit 57.
struct BadSef {
  const char* name;
  std::string text;
  int nslot, nodd;
  std::string detail;
};

class NmrsBadSef : public Nmrs, public ::testing::WithParamInterface<BadSef> {};

TEST_P(NmrsBadSef, EndsAsAFailedRead) {
  const BadSef& c = GetParam();
  dir_.connect_input(punit::iosef, "sef.txt", c.text);
  spintab.ntri = 1;
  std::vector<double> srs(28 * 4, 0.0);
  EXPECT_EXIT(
      {
        dir_.connect_output("out2");
        NMRS(3, c.nslot, c.nodd, 1, srs.data());
      },
      ::testing::ExitedWithCode(2), "");
  const std::string file = (dir_ / "sef.txt").string();
  EXPECT_EQ(read_lines(dir_ / "out2"),
            (Lines{" I/O error on unit 57 (file " + file + "): read: spin-function record 1: " + c.detail}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, NmrsBadSef,
    ::testing::Values(BadSef{"NoTerms", "    1    0    3    1    1\n", 3, 0, "no terms"},
                      BadSef{"CsfNumber", "    1    1    3    1    2\n    1    1    1\n        0.1000000000D+01\n", 3, 0,
                             "CSF number 2 outside 1..1"},
                      BadSef{"PairSlotCode", "    1    1    3    1    1\n    1    5    1\n        0.1000000000D+01\n",
                             3, 0, "slot code 5 of slot 2"},
                      BadSef{"OddSlotCode", "    1    1    3    1    1\n    1    1    1    1\n        0.1000000000D+01\n",
                             3, 1, "slot code 1 of slot 4"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadPerm {
  const char* name;
  bool missing;
  std::string text;
  Lines message;
};

class NmrsBadPerm : public Nmrs, public ::testing::WithParamInterface<BadPerm> {};

TEST_P(NmrsBadPerm, IsFatal) {
  const BadPerm& c = GetParam();
  if (c.missing)
    ::setenv("FORT56", (dir_ / "no-such-file").c_str(), 1);
  else
    use_spinperm(c.text);
  load({closed(3)});
  const Lines msg = dir_.fatal_message([&] { run(3, 0); });
  EXPECT_EQ(msg, c.message);
  if (c.missing) {
    EXPECT_FALSE(fs::exists(dir_ / "no-such-file"));
  }
}

const std::string kGood = "1  1  1  1  1  -0.500000000000000\n";
const std::string kRange = " NMRSNEWC: index out of range in spinperm.dat, line";
const Lines kNoElements{" NMRSNEWC: no matrix elements in spinperm.dat"};
Lines read_error(const std::string& last) {
  return {" NMRSNEWC: error reading spinperm.dat", " NMRSNEWC: last good line read was", last};
}

INSTANTIATE_TEST_SUITE_P(
    Files, NmrsBadPerm,
    ::testing::Values(
        BadPerm{"Missing", true, "", {" Error opening file spinperm.dat in subr nmrs", " [ runtime error code     10 ]"}},
        BadPerm{"Empty", false, "", kNoElements},
        BadPerm{"BlankLinesOnly", false, "\n   \n\n", kNoElements},
        BadPerm{"ZerosOnly", false, "1  1  1  1  1   0.000000000000000\n3  3  3  3  3\n", kNoElements},
        BadPerm{"OperatorZero", false, kGood + "\n0  1  1  1  1   0.5\n",
                {kRange + "           3", " 0  1  1  1  1   0.5"}},
        BadPerm{"OperatorFive", false, kGood + "5  1  1  1  1   0.5\n",
                {kRange + "           2", " 5  1  1  1  1   0.5"}},
        BadPerm{"LowerCode", false, "1  5  1  1  1   0.5\n", {kRange + "           1", " 1  5  1  1  1   0.5"}},
        BadPerm{"HigherCode", false, "1  1  7  1  1   0.5\n", {kRange + "           1", " 1  1  7  1  1   0.5"}},
        BadPerm{"SecondLowerCode", false, "1  1  1  0  1   0.5\n", {kRange + "           1", " 1  1  1  0  1   0.5"}},
        BadPerm{"SecondHigherCode", false, "1  1  1  1 -1   0.5\n",
                {kRange + "           1", " 1  1  1  1 -1   0.5"}},
        BadPerm{"ShortLine", false, "1\n", {kRange + "           1", " 1"}},
        BadPerm{"LetterInIndex", false, kGood + "1  x  1  1  1   0.5\n",
                read_error("1  1  1  1  1  -0.500000000000000")},
        BadPerm{"LetterInValue", false, kGood + "2  1  1  1  1   0.5\n3  1  1  1  1   abc\n",
                read_error("2  1  1  1  1   0.500000000000000")},
        BadPerm{"FirstLineBad", false, "1  1  1  1  1   0.5x\n", read_error("0  0  0  0  0   0.000000000000000")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The spin functions of SPINMAKE3.

struct Made {
  const char* name;
  int maxexc, nopp, nodd, multip;
  int nsefrec;
};

class NmrsMade : public Nmrs, public ::testing::WithParamInterface<Made> {
 protected:
  // Reads unit 57 back: per record its first-term slot codes and whether
  // each slot is triplet-coupled.
  std::vector<std::vector<int>> first_codes(int nrec, int nslt2) {
    std::vector<std::vector<int>> out;
    fio::rewind(punit::iosef);
    for (int r = 0; r < nrec; ++r) {
      std::int32_t a = 0, nt = 0, b = 0, c = 0, d = 0;
      fio::read(punit::iosef, "(5i5)", fio::Targets(a, nt, b, c, d));
      for (int t = 0; t < nt; ++t) {
        std::vector<std::int32_t> codes(std::size_t(nslt2), 0);
        fio::Targets row;
        for (auto& x : codes) row.add(x);
        fio::read(punit::iosef, "(100i5)", row);
        double coef = 0.0;
        fio::read(punit::iosef, "(d20.10)", fio::Targets(coef));
        if (t == 0) out.emplace_back(codes.begin(), codes.end());
      }
    }
    return out;
  }
};

TEST_P(NmrsMade, SumRulesOfTheSpinExchanges) {
  const Made& c = GetParam();
  int n = 0;
  SPINMAKE3(c.maxexc, c.nopp, c.nodd, c.multip, n);
  ASSERT_EQ(n, c.nsefrec);
  const int nslot = spintab.nslot, nslt2 = nslot + c.nodd;
  spintab.ntri = 0;
  srs_.assign(std::size_t(woxlim::mxslpair) * std::size_t(n * (n + 1) / 2) * 4, kSentinel);
  NMRS(c.maxexc, nslot, c.nodd, n, srs_.data());
  ASSERT_EQ(spintab.ntri, n * (n + 1) / 2);
  const std::vector<std::vector<int>> first = first_codes(n, nslt2);
  ASSERT_EQ(int(first.size()), n);

  const double N = 2.0 * nslot + c.nodd, S = 0.5 * (c.multip - 1);
  // The coefficients on unit 57 carry 10 digits; a sum has up to 84 entries.
  const double kSumTol = 1e-8;
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= a; ++b) {
      double sum = 0.0;
      for (int i = 2; i <= nslt2; ++i)
        for (int j = 1; j < i; ++j)
          for (int q = 1; q <= 4; ++q) {
            const double v = srs_[srs_index(slot_pair(i, j), rec_pair(a, b), q)];
            if (v != kSentinel) sum += v;
          }
      if (a == b) {
        // Exchanges inside a slot: +1 for a triplet pair, -1 for a singlet.
        double intra = 0.0;
        for (int l = 0; l < nslot; ++l) intra += first[std::size_t(a - 1)][std::size_t(l)] == 1 ? -1.0 : 1.0;
        const double all = N * (N - 1) / 4 + S * (S + 1) - 0.75 * N;
        EXPECT_NEAR(sum, -(all - intra), kSumTol) << "record " << a;
      } else {
        EXPECT_NEAR(sum, 0.0, kSumTol) << "records " << a << ", " << b;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, NmrsMade,
                         ::testing::Values(Made{"Singlet", 3, 0, 0, 1, 21}, Made{"Doublet", 3, 0, 1, 2, 66},
                                           Made{"Triplet", 3, 1, 0, 3, 171}, Made{"Quartet", 2, 1, 1, 4, 75}),
                         [](const auto& info) { return std::string(info.param.name); });

// The singlet with maxexc 3: 21 records over 5 slots.
TEST_F(Nmrs, SingletOfSpinmake3) {
  int n = 0;
  SPINMAKE3(3, 0, 0, 1, n);
  ASSERT_EQ(n, 21);
  ASSERT_EQ(spintab.nslot, 5);
  ASSERT_EQ(spintab.ntri, 231);
  srs_.assign(std::size_t(woxlim::mxslpair) * 231 * 4, kSentinel);
  NMRS(3, 5, 0, n, srs_.data());
  // Ten slot pairs, numbered up to 5*4/2 + 4 = 14.
  int largest = 0, pairs = 0;
  for (int kl = 1; kl <= woxlim::mxslpair; ++kl) {
    bool any = false;
    for (int cc = 1; cc <= 231; ++cc) any = any || srs_[srs_index(kl, cc, 1)] != kSentinel;
    if (any) largest = kl, ++pairs;
  }
  EXPECT_EQ(largest, 14);
  EXPECT_EQ(pairs, 10);
  // The closed record first, then the two-triplet singlets on {1,2}, {1,3},
  // {2,3}, {1,4}, ...: record 1 + c holds subset c.
  const std::array<std::pair<int, int>, 10> subsets{{{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}, {1, 5}, {2, 5},
                                                     {3, 5}, {4, 5}}};
  for (std::size_t s = 0; s < subsets.size(); ++s) {
    const int r = int(s) + 2, kl = slot_pair(subsets[s].second, subsets[s].first);
    for (int q = 1; q <= 4; ++q) {
      EXPECT_NEAR(srs(kl, r, r, q), kTT[std::size_t(q - 1)], 1e-10) << r;
      EXPECT_NEAR(srs(kl, r, 1, q), kSsTt[std::size_t(q - 1)], 1e-10) << r;
      EXPECT_NEAR(srs(kl, 1, 1, q), kSS[std::size_t(q - 1)], 1e-10) << r;
    }
  }
}

// Spin-function record counts around the 180 of NMRS.
TEST_F(Nmrs, TripletWithTwoOpenShellsPasses) {
  int n = 0;
  SPINMAKE3(3, 1, 0, 3, n);
  ASSERT_EQ(n, 171);
  srs_.assign(std::size_t(woxlim::mxslpair) * std::size_t(spintab.ntri) * 4, kSentinel);
  NMRS(3, spintab.nslot, 0, n, srs_.data());
  EXPECT_NEAR(srs(slot_pair(2, 1), 1, 1, 1), -0.5, 1e-10);  // the triplet on slot 1 against singlet slot 2
}

TEST_F(Nmrs, DoubletWithThreeOpenShellsFails) {
  int n = 0;
  SPINMAKE3(3, 1, 1, 2, n);
  ASSERT_EQ(n, 252);
  const int nslot = spintab.nslot;
  std::vector<double> srs(1, 0.0);
  const Lines msg = dir_.fatal_message([&] { NMRS(3, nslot, 1, n, srs.data()); });
  EXPECT_EQ(msg, (Lines{"NMRS: Too many spin eigenfns in ref space:  252", "(maximum allowed is  180 (nsfmx))"}));
}

}  // namespace
