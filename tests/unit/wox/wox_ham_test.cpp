// The CI Hamiltonian of the restricted CI against the determinant oracle.
//
// Each fixture job (tests/fixtures/wox/<case>/: FCIDUMP and job.fix) runs
// the program's own road in process: job state and matrix store written,
// restored, integrals transformed, spin functions, spin couplings and
// configurations built; then the start-space matrix of the four
// matrix-element families. Its spectrum plus the frozen constant must equal
// the oracle's (wox_oracle.py: the same CI over determinants, projected on
// the product functions of the pair and open-shell states, S-filtered).
// The sigma pass must give hmat v in a set-up whose configurations, vectors
// and sigma vectors span several records; the density pass on the lowest
// root must give the oracle's density; single elements pin the treatment of
// a pair in its doubly excited state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/wox/wox_ci_testing.hpp"

namespace {

namespace fs = std::filesystem;
using woxtest::CiCase;
using woxtest::CiRun;
using woxtest::data_lines;
using woxtest::DenEntry;
using woxtest::fixture_dir;
using woxtest::Matrix;
using woxtest::read_density;
using woxtest::read_named;

std::vector<double> read_spectrum(const std::string& name) {
  std::vector<double> v;
  for (const std::string& l : data_lines(fixture_dir(name) / "spectrum.txt")) v.push_back(std::stod(l));
  return v;
}

// The cases with an oracle spectrum.
std::vector<std::string> spectrum_cases() { return woxtest::fixture_cases({"spectrum.txt", "job.fix"}); }

// The job file with the (c1, c2) of the CI pairs replaced, pair by pair
// (the last set repeated for further pairs).
std::string with_coefficients(const std::string& name, const std::vector<std::pair<double, double>>& coef) {
  std::string out;
  std::size_t k = 0;
  for (const std::string& l : read_lines(fixture_dir(name) / "job.fix")) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    if (w.size() == 6 && w[0] == "pair" && w[5] == "ci") {
      const auto& c = coef[std::min(k++, coef.size() - 1)];
      char buf[128];
      std::snprintf(buf, sizeof buf, "pair %s %s %.17g %.17g ci", w[1].c_str(), w[2].c_str(), c.first, c.second);
      out += buf;
    } else {
      out += l;
    }
    out += "\n";
  }
  return out;
}

// The largest |got - want| and (when worst is given) its place, from 1.
double largest_deviation(const std::vector<double>& got, const std::vector<double>& want, int* worst = nullptr) {
  double d = 0.0;
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (std::fabs(got[i] - want[i]) > d) {
      d = std::fabs(got[i] - want[i]);
      if (worst) *worst = int(i) + 1;
    }
  return d;
}

std::vector<double> shifted(std::vector<double> w, double c) {
  for (double& x : w) x += c;
  return w;
}

std::vector<double> random_vector(int n, std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = u(g);
  return v;
}

class CiTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    woxtest::use_ci_units(dir_);
  }
};

// ---------------------------------------------------------------------------
// The spectrum of every fixture

class Spectrum : public CiTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Spectrum, EqualsTheOracle) {
  const std::string name = GetParam();
  const std::vector<double> want = read_spectrum(name);
  CiRun run;
  run.setup_fixture(name);
  if (HasFatalFailure()) return;
  ASSERT_LE(run.ncsf, woxtest::kStart) << "the start space is the whole CI";
  const Matrix h = run.start_matrix();
  EXPECT_EQ(run.conflicts, 0) << "elements written into both triangles with different values";
  const std::vector<double> got = shifted(woxtest::eigen(h), run.constant);
  EXPECT_EQ(int(got.size()), run.ncsf);
  ASSERT_EQ(got.size(), want.size()) << "eigenvalue count";
  int worst = 0;
  const double dev = largest_deviation(got, want, &worst);
  std::printf("spectrum %-18s ncsf %4d  largest deviation %.2e\n", name.c_str(), run.ncsf, dev);
  EXPECT_LE(dev, 1e-9) << "eigenvalue " << worst << " is " << got[std::size_t(std::max(worst, 1) - 1)]
                       << ", the oracle's " << want[std::size_t(std::max(worst, 1) - 1)];
}

// The reference CSF's diagonal is the GVB energy of the job when the open
// shells are high-spin coupled (the breakdown's open shells are alpha).
TEST_P(Spectrum, ReferenceElementIsTheGvbEnergy) {
  const std::string name = GetParam();
  CiRun run;
  run.setup_fixture(name);
  if (HasFatalFailure()) return;
  if (run.multip != run.nopen + 1) GTEST_SKIP() << "open shells not high-spin";
  const Matrix h = run.start_matrix();
  const std::map<std::string, double> bd = read_named(fixture_dir(name) / "breakdown.txt");
  ASSERT_TRUE(bd.count("total"));
  EXPECT_NEAR(h(1, 1) + run.constant, bd.at("total"), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Spectrum, ::testing::ValuesIn(spectrum_cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Spectrum);

// ---------------------------------------------------------------------------
// The sigma pass against hmat v

// The sigma passes of a second road whose records are small: 40 reals a
// vector record (20 CSFs of the two-vector layout, 40 of the plain one) and
// five configurations a record. A pass sequence: two vectors (resetflag 1),
// then one (resetflag 0) twice, so the inter-pair family's sigma cache
// lives over calls on different files.
void expect_sigma_passes(CiRun& small, const Matrix& h, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  const int n = small.ncsf;
  ASSERT_EQ(h.n, n);
  ASSERT_GT(ciconf.nconf, ciconf.lenconf / (small.maxexc + 3)) << "configurations in one record";
  ASSERT_GT(n, 20) << "vectors in one record";
  struct Pass {
    int resetflag, pass;
  };
  for (const Pass& p : {Pass{1, 3}, Pass{0, 4}, Pass{0, 5}, Pass{1, 6}}) {
    SCOPED_TRACE("pass " + std::to_string(p.pass) + ", resetflag " + std::to_string(p.resetflag));
    const int nv = p.resetflag == 1 ? 2 : 1;
    std::vector<std::vector<double>> v;
    for (int k = 0; k < nv; ++k) v.push_back(random_vector(n, g));
    const std::vector<std::vector<double>> s = small.sigma(v, p.resetflag, p.pass);
    ASSERT_EQ(int(s.size()), nv);
    for (int k = 0; k < nv; ++k) {
      const std::vector<double> want = woxtest::times(h, v[std::size_t(k)]);
      double dev = 0.0;
      int worst = 0;
      for (int i = 0; i < n; ++i) {
        const double d = std::fabs(s[std::size_t(k)][std::size_t(i)] - want[std::size_t(i)]);
        if (d > dev) dev = d, worst = i + 1;
      }
      EXPECT_LE(dev, 1e-12) << "vector " << k + 1 << ", CSF " << worst;
    }
  }
}

constexpr int kSmallRecord = 40;
// Five configurations a record: (maxexc + 3) words each, two spare.
int small_conf_cap(int maxexc) { return 5 * (maxexc + 3) + 2; }

struct SyntheticCase {
  const char* name;
  CiCase c;
};

class SigmaSynthetic : public CiTest, public ::testing::WithParamInterface<SyntheticCase> {};

TEST_P(SigmaSynthetic, EqualsHmatTimesV) {
  const CiCase c = GetParam().c;
  CiRun full;
  full.setup(c);
  ASSERT_LE(full.ncsf, woxtest::kStart);
  const Matrix h = full.start_matrix();
  EXPECT_EQ(full.conflicts, 0);
  CiCase s = c;
  s.reclen = kSmallRecord;
  s.conf_cap = small_conf_cap(std::min(c.nwox, 3));
  CiRun small;
  small.setup(s);
  ASSERT_EQ(small.ncsf, full.ncsf);
  expect_sigma_passes(small, h, c.seed + 100);
}

const SyntheticCase kSynthetic[] = {
    {"triplet_3pairs_2open", {3, 2, 3, {}, 11}},
    {"singlet_3pairs_2open", {3, 2, 1, {}, 12}},
    {"doublet_2pairs_3open", {2, 3, 2, {}, 13}},
    {"singlet_4pairs", {4, 0, 1, {}, 14}},
    {"doublet_3pairs_1open", {3, 1, 2, {{0.9, -0.435889894354067}, {0.8, -0.6}, {0.7071067811865476, -0.7071067811865476}}, 15}},
};
INSTANTIATE_TEST_SUITE_P(Tables, SigmaSynthetic, ::testing::ValuesIn(kSynthetic),
                         [](const auto& info) { return std::string(info.param.name); });

class SigmaFixture : public CiTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SigmaFixture, EqualsHmatTimesV) {
  const std::string name = GetParam();
  CiRun full;
  full.setup_fixture(name);
  if (HasFatalFailure()) return;
  const Matrix h = full.start_matrix();
  CiRun small;
  small.setup_fixture(name, kSmallRecord, small_conf_cap(full.maxexc));
  if (HasFatalFailure()) return;
  ASSERT_EQ(small.ncsf, full.ncsf);
  expect_sigma_passes(small, h, 7);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SigmaFixture,
                         ::testing::Values("ch_631g_doublet", "h2o_631g_3ci", "ch2_631g_triplet"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// The density of the lowest root

class Density : public CiTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Density, EqualsTheOracle) {
  const std::string name = GetParam();
  if (!fs::exists(fixture_dir(name) / "density.txt")) GTEST_SKIP() << "no density.txt";
  const std::vector<DenEntry> want = read_density(name);
  CiRun run;
  run.setup_fixture(name);
  if (HasFatalFailure()) return;
  const Matrix h = run.start_matrix();
  std::vector<double> vecs;
  woxtest::eigen(h, &vecs);
  // The lowest two roots onto units 76 and 77 as the driver leaves them.
  run.write_start_vectors(vecs);
  const std::vector<double> den = run.density();
  double trace = 0.0;
  for (int a = 1; a <= 2 * run.nwox; ++a) trace += den[std::size_t(ipack(a, a) - 1)];
  EXPECT_NEAR(trace, 2.0 * run.nwox, 1e-9);
  ASSERT_FALSE(want.empty());
  // The packed density is what the one-electron energy sum over a >= b of
  // heff(a, b) D(a, b) needs: an off-diagonal place holds the elements
  // (a, b) and (b, a) of the density matrix together.
  for (const DenEntry& e : want) {
    ASSERT_LE(std::max(e.i, e.j), 2 * run.nwox);
    const double w = e.i == e.j ? e.v : 2.0 * e.v;
    EXPECT_NEAR(den[std::size_t(ipack(e.i, e.j) - 1)], w, 1e-9) << "element (" << e.i << "," << e.j << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Density, ::testing::ValuesIn(spectrum_cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Density);

// ---------------------------------------------------------------------------
// A pair in its doubly excited state

// The first CSF of the configuration whose CI pairs are in the given states.
int csf_of(const CiRun& run, const std::vector<int>& states) {
  for (const CiRun::Conf& c : run.configurations()) {
    bool match = true;
    for (int k = 1; k <= run.nwox; ++k) match = match && run.state(c, k) == states[std::size_t(k - 1)];
    if (match) return c.offset + 1;
  }
  ADD_FAILURE() << "no such configuration";
  return 1;
}

// The doublet's configuration with its CI pair doubly excited: one CSF, the
// product of D and the open electron.
TEST_F(CiTest, DoubletWithThePairInStateTwo) {
  const std::string name = "oh_631g_doublet";
  const std::map<std::string, double> el = read_named(fixture_dir(name) / "elements.txt");
  ASSERT_TRUE(el.count("diag_state2"));
  CiRun run;
  run.setup_fixture(name);
  if (HasFatalFailure()) return;
  ASSERT_EQ(run.nwox, 1);
  const Matrix h = run.start_matrix();
  const int a = csf_of(run, {2});
  EXPECT_NEAR(h(a, a) + run.constant, el.at("diag_state2"), 1e-9);
}

// The single excitation of one CI pair (G to its open singlet) beside the
// other CI pair in D, both ways round.
TEST_F(CiTest, SingleExcitationBesideAPairInStateTwo) {
  const std::string name = "h2o_631g_asym";
  const std::map<std::string, double> el = read_named(fixture_dir(name) / "elements.txt");
  CiRun run;
  run.setup_fixture(name);
  if (HasFatalFailure()) return;
  ASSERT_EQ(run.nwox, 2);
  const Matrix h = run.start_matrix();
  struct Case {
    const char* key;
    std::vector<int> open, closed;
  };
  for (const Case& c : {Case{"single_beside_state2", {1, 2}, {0, 2}}, Case{"single_beside_state2_swapped", {2, 1}, {2, 0}}}) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(el.count(c.key));
    const int a = csf_of(run, c.open), b = csf_of(run, c.closed);
    EXPECT_NEAR(std::fabs(h(a, b)), el.at(c.key), 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Invariance under the pair coefficients

// With every CI pair excitable at once (nwox <= 3) the pair functions G and
// D span g^2 and u^2 whatever c1 and c2 are: the spectrum is the oracle's
// for every normalized set.
class Invariance : public CiTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Invariance, SpectrumDoesNotDependOnThePairCoefficients) {
  const std::string name = GetParam();
  const std::vector<double> want = read_spectrum(name);
  const double r = std::sqrt(0.5);
  const std::vector<std::vector<std::pair<double, double>>> sets = {
      {{r, -r}},                      // c1^2 = c2^2
      {{r, r}},
      {{0.6, 0.8}, {0.8, -0.6}, {-0.28, 0.96}},
      {{-0.96, 0.28}, {r, -r}, {0.6, -0.8}},
  };
  for (const auto& set : sets) {
    const std::string job = with_coefficients(name, set);
    SCOPED_TRACE(job);
    CiRun run;
    run.setup_fixture(name, 0, 0, &job);
    if (HasFatalFailure()) return;
    ASSERT_LE(run.nwox, 3);
    // The edited coefficients reached the CI (in the CI pairs' order).
    for (int k = 1; k <= run.nwox; ++k) {
      const bool listed = std::any_of(set.begin(), set.end(), [&](const auto& c) {
        return c.first == cidrv.cicoef1(k) && c.second == cidrv.cicoef2(k);
      });
      EXPECT_TRUE(listed) << "CI pair " << k << ": " << cidrv.cicoef1(k) << ", " << cidrv.cicoef2(k);
    }
    const std::vector<double> got = shifted(woxtest::eigen(run.start_matrix()), run.constant);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_NEAR(got[0], want[0], 1e-9) << "lowest root";
    EXPECT_LE(largest_deviation(got, want), 1e-9) << "whole spectrum";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Invariance,
                         ::testing::Values("h2_sto3g_200", "h2o_631g_3ci", "oh_631g_doublet", "ch2_631g_triplet",
                                           "ch_631g_doublet", "o2_631g_singlet", "n2_631g"),
                         [](const auto& info) { return info.param; });

}  // namespace
