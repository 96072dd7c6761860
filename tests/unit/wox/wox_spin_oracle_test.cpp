// The spin functions, the spin coupling array and the coupling terms against
// an independent computation over explicit spin determinants
// (tests/oracle/spin_oracle.py, numpy; its results are committed under
// tests/fixtures/spin/<case>/). Per case: SPINMAKE3's unit 57 is the file
// the script checked (orthonormal, S^2 and S_z right, laid out record by
// record), byte for byte; NMRS with data/spinperm.dat reproduces every
// listed srs value; SPINMAT3 and NMR03 reproduce the couples, ltsame, ltval
// and spsgn of every configuration couple of the script's table.
//
// With VYR_REGEN_SPIN=1 in the environment the first test writes iosef.txt
// from SPINMAKE3 instead of comparing (then run the script, review the diff).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "main/runtime/units.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_spinmat.hpp"
#include "main/wox/wox_state.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;

struct SpinCase {
  const char* name;
  int multip, nopen, maxexc;
};

// The cases of the script (CASES there).
const SpinCase kCases[] = {
    {"singlet_x3", 1, 0, 3},
    {"doublet_x2", 2, 1, 2},
    {"triplet_x2", 3, 2, 2},
    {"quartet_x1", 4, 3, 1},
};

void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }

fs::path case_dir(const SpinCase& c) { return source_dir() / "tests/fixtures/spin" / c.name; }

bool regenerating() {
  const char* v = std::getenv("VYR_REGEN_SPIN");
  return v && std::string(v) == "1";
}

// The case's spin functions made by SPINMAKE3 in a fresh folder (unit 57 on
// fort.57), with spinperm.dat of the source tree as unit 56.
class SpinOracle : public JobTest<::testing::TestWithParam<SpinCase>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iosef, punit::iospin});
    ::setenv("FORT56", (source_dir() / "data/spinperm.dat").c_str(), 1);
    spintab = spintab_blk{};
    spincpl = spincpl_blk{};
    const SpinCase& c = GetParam();
    SPINMAKE3(c.maxexc, c.nopen / 2, c.nopen % 2, c.multip, nsefrec_);
    spintab.ntri = nsefrec_ * (nsefrec_ + 1) / 2;
  }

  // srs from NMRS; every entry starts as NaN, so an entry NMRS leaves
  // unwritten cannot pass as a value.
  std::vector<double> coupling_array() {
    const SpinCase& c = GetParam();
    std::vector<double> srs(std::size_t(woxlim::mxslpair) * spintab.ntri * 4, std::numeric_limits<double>::quiet_NaN());
    NMRS(c.maxexc, spintab.nslot, c.nopen % 2, nsefrec_, srs.data());
    return srs;
  }

  int nsefrec_ = 0;
};

TEST_P(SpinOracle, SpinFunctionFileIsTheCheckedOne) {
  const fs::path golden = case_dir(GetParam()) / "iosef.txt";
  const std::string made = dir_.text("fort.57");
  if (regenerating()) {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary | std::ios::trunc) << made;
    GTEST_SKIP() << "wrote " << golden;
  }
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made, read_file(golden));
}

TEST_P(SpinOracle, CouplingArrayMatchesDeterminants) {
  if (regenerating()) GTEST_SKIP() << "fixtures being regenerated";
  const std::vector<double> srs = coupling_array();
  std::ifstream in(case_dir(GetParam()) / "srs.txt");
  ASSERT_TRUE(in) << "no srs.txt";
  int entries = 0, wrong = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int kl = 0, cc = 0, q = 0;
    double want = 0.0;
    ASSERT_TRUE(f >> kl >> cc >> q >> want) << line;
    ASSERT_TRUE(kl >= 1 && kl <= woxlim::mxslpair && cc >= 1 && cc <= spintab.ntri && q >= 1 && q <= 4) << line;
    ++entries;
    const double got = srs[srs_index(kl, cc, q)];
    if (!(std::fabs(got - want) <= 1e-10) && ++wrong <= 10)
      ADD_FAILURE() << "srs(" << kl << ", " << cc << ", " << q << ") = " << got << ", expected " << want;
  }
  EXPECT_GT(entries, 0);
  EXPECT_EQ(wrong, 0) << "of " << entries << " entries";
}

// One configuration couple of couples.txt and what the routine must give.
struct Couple {
  std::string label, routine;
  int nwox = 0, nopp = 0, r = 0, s = 0;
  std::array<std::int32_t, woxlim::mxunit> p1{}, p2{};
  struct Term {
    int bra, ket, same;
    double val[4];
  };
  std::vector<Term> terms;
  std::vector<std::pair<int, std::vector<int>>> spsgn;  // CSF, signs of the units
};

std::vector<Couple> read_couples(const fs::path& path) {
  std::vector<Couple> all;
  std::ifstream in(path);
  Couple c;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string key, word;
    f >> key;
    if (key == "couple") {
      c = Couple{};
      f >> c.label >> c.routine >> word >> c.nwox >> word >> c.nopp >> word >> c.r >> word >> c.s;
    } else if (key == "p1" || key == "p2") {
      auto& p = key == "p1" ? c.p1 : c.p2;
      for (int u = 0; u < c.nwox; ++u) f >> p[u];
    } else if (key == "term") {
      Couple::Term t{};
      int n = 0;
      f >> n >> t.bra >> t.ket >> t.same >> t.val[0] >> t.val[1] >> t.val[2] >> t.val[3];
      c.terms.push_back(t);
    } else if (key == "spsgn") {
      int a = 0;
      f >> a;
      std::vector<int> sg(c.nwox + c.nopp);
      for (int& x : sg) f >> x;
      c.spsgn.emplace_back(a, sg);
    } else if (key == "end") {
      all.push_back(c);
    }
    if (key != "nterm" && key != "end" && !f) ADD_FAILURE() << path << ": cannot read " << line;
  }
  return all;
}

TEST_P(SpinOracle, CouplingTermsMatchDeterminants) {
  if (regenerating()) GTEST_SKIP() << "fixtures being regenerated";
  const std::vector<double> srs = coupling_array();
  const std::vector<Couple> couples = read_couples(case_dir(GetParam()) / "couples.txt");
  ASSERT_FALSE(couples.empty());
  const int nopp = GetParam().nopen / 2;
  constexpr double kUntouched = 7.0;
  for (const Couple& c : couples) {
    SCOPED_TRACE(c.label + " (" + c.routine + ")");
    ASSERT_EQ(c.nopp, nopp);
    for (int a = 1; a <= woxlim::nosefmx; ++a)
      for (int p = 1; p <= woxlim::mxunit; ++p) spincpl.spsgn(a, p) = kUntouched;
    int nterm = -1;
    if (c.routine == "SPINMAT3")
      SPINMAT3(c.nwox, GetParam().maxexc, nopp, c.r, c.s, c.p1.data(), c.p2.data(), nterm, srs.data());
    else
      NMR03(c.nwox, GetParam().maxexc, nopp, c.p1.data(), c.p2.data(), nterm, srs.data());
    ASSERT_EQ(nterm, int(c.terms.size()));
    EXPECT_EQ(spincpl.nterm, nterm);
    for (int t = 1; t <= nterm; ++t) {
      const Couple::Term& w = c.terms[t - 1];
      SCOPED_TRACE("couple " + std::to_string(t));
      EXPECT_EQ(spincpl.ltbra(t), w.bra);
      EXPECT_EQ(spincpl.ltket(t), w.ket);
      EXPECT_EQ(spincpl.ltsame(t), w.same);
      for (int q = 1; q <= 4; ++q) EXPECT_NEAR(spincpl.ltval(t, q), w.val[q - 1], 1e-10) << "q " << q;
    }
    // The rows of the CSFs met carry the signs of their units; the others
    // keep what they held.
    std::vector<bool> met(woxlim::nosefmx + 1, false);
    for (const auto& [a, sg] : c.spsgn) {
      met[a] = true;
      for (int p = 1; p <= int(sg.size()); ++p) EXPECT_EQ(spincpl.spsgn(a, p), double(sg[p - 1])) << "CSF " << a << ", unit " << p;
    }
    for (int a = 1; a <= woxlim::nosefmx; ++a) {
      if (met[a]) continue;
      for (int p = 1; p <= woxlim::mxunit; ++p) EXPECT_EQ(spincpl.spsgn(a, p), kUntouched) << "CSF " << a << ", unit " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpinOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpinCase>& i) { return std::string(i.param.name); });

}  // namespace
