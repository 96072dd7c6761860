// Hamiltonian elements within one configuration.
//
// The auxiliary energies are checked against the occupation-number form of
// the same physics (a closed-like pair is a density of 2 c^2 electrons per
// orbital, which meets another density with J - K/2 per electron pair), the
// elements of one-CSF configurations against the energy of that
// determinant-like function written from heff, J and K alone, and the
// two-CSF configurations against spin algebra worked out by hand: with the
// exchange operator P of two electrons, an electron couple contributes
// J - K <P>; <P> is -1 inside a singlet pair, +1 inside a triplet, 1/2
// between electrons of two singlet-coupled units, -1/2 between two triplet
// pairs coupled to a singlet (or a triplet pair and an electron coupled to
// a doublet), and the two CSFs of such a space are joined by P with
// +-sqrt(3)/2, the sign flipping with every swap of the two electrons of a
// unit whose functions differ in exchange symmetry.
//
// The walks (start space, sigma, density) are checked against the dense
// diagonal blocks built from the element function, on several record and
// configuration blocks, which tests the delivery and not the element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "main/wox/wox_diag.hpp"
#include "main/wox/wox_intra.hpp"
#include "tests/unit/wox/wox_ci_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using woxtest::CiCase;
using woxtest::CiRun;

const double kHalfR3 = std::sqrt(3.0) / 2.0;
constexpr double kTol = 1e-12;
// Elements with spin couplings: the spin functions reach srs through the
// spin-function file, whose coefficients carry ten decimals.
constexpr double kSpinTol = 1e-9;

// Integrals over CI and open orbitals, either order.
double J(int a, int b) { return woxint.jci(ipack(a, b)); }
double K(int a, int b) { return woxint.kci(ipack(a, b)); }
double h1(int a) { return woxint.heff(ipack(a, a)); }
double Jo(int e, int o) { return woxint.jop(ipack(e, o)); }
double Ko(int e, int o) { return woxint.kop(ipack(e, o)); }

// Orbital r (1, 2) of CI pair k and its coefficient in the GVB function.
int orb(int k, int r) { return 2 * k - 2 + r; }
double c(int k, int r) { return r == 1 ? cidrv.cicoef1(k) : cidrv.cicoef2(k); }

// Electrons in orbital r of CI pair k in state st (0, 1, 2).
double occ(int k, int st, int r) {
  if (st == 1) return 1.0;
  if (st == 0) return 2.0 * c(k, r) * c(k, r);
  return 2.0 * c(k, 3 - r) * c(k, 3 - r);
}

// The closed-field energy of orbital o in the field of the closed pairs.
double hcl_ref(int o, const std::vector<int>& closed) {
  double v = h1(o);
  for (int p : closed)
    for (int r = 1; r <= 2; ++r) v += occ(p, 0, r) * (J(o, orb(p, r)) - 0.5 * K(o, orb(p, r)));
  return v;
}

// Internal energy of a CI pair in state 0 or 2: c1^2 (2h+J) ... with the
// coefficients of its function (c1, c2) or (-c2, c1).
double pair_energy(int k, int st) {
  const double a = st == 0 ? c(k, 1) : -c(k, 2), b = st == 0 ? c(k, 2) : c(k, 1);
  const int g = orb(k, 1), u = orb(k, 2);
  return a * a * (2.0 * h1(g) + J(g, g)) + b * b * (2.0 * h1(u) + J(u, u)) + 2.0 * a * b * K(g, u);
}

// The energy of the closed pairs as densities: internal energies and every
// ordered couple of pairs with half weight.
double ecls_ref(const std::vector<int>& closed) {
  double e = 0.0;
  for (int p : closed) e += pair_energy(p, 0);
  for (int p : closed)
    for (int q : closed) {
      if (p == q) continue;
      for (int r = 1; r <= 2; ++r)
        for (int s = 1; s <= 2; ++s)
          e += 0.5 * occ(p, 0, r) * occ(q, 0, s) * (J(orb(p, r), orb(q, s)) - 0.5 * K(orb(p, r), orb(q, s)));
    }
  return e;
}

// The open-shell electrons with the CI pairs: Coulomb only for an open
// pair, a closed density's J - K/2 otherwise.
double eopc_ref(int nwox, int nopen, const std::vector<int>& st) {
  double e = 0.0;
  for (int m = 1; m <= nopen; ++m) {
    const int eo = 2 * nwox + m;
    for (int k = 1; k <= nwox; ++k)
      for (int r = 1; r <= 2; ++r) {
        const int o = orb(k, r);
        e += st[std::size_t(k - 1)] == 1 ? Jo(eo, o) : occ(k, st[std::size_t(k - 1)], r) * (Jo(eo, o) - 0.5 * Ko(eo, o));
      }
  }
  return e;
}

// The pattern number of level m with the given states of its pairs.
int pattern_of(const std::vector<int>& states) {
  const int m = int(states.size());
  for (int p = 1; p <= ciconf.npat(m); ++p) {
    bool ok = true;
    for (int e = 1; e <= m; ++e) ok = ok && ciconf.type(m, p, e) == states[std::size_t(e - 1)];
    if (ok) return p;
  }
  ADD_FAILURE() << "no pattern";
  return 0;
}

// The configuration record of the CI pair states st(1..nwox).
std::vector<std::int32_t> record_of(int maxexc, const std::vector<int>& st, int offset = 0) {
  std::vector<std::int32_t> rec(std::size_t(maxexc + 3), 0);
  std::vector<int> ex;
  for (int k = 1; k <= int(st.size()); ++k)
    if (st[std::size_t(k - 1)] != 0) {
      ex.push_back(st[std::size_t(k - 1)]);
      rec[ex.size()] = k;
    }
  rec[0] = int(ex.size());
  if (!ex.empty()) rec[std::size_t(maxexc + 1)] = pattern_of(ex);
  rec[std::size_t(maxexc + 2)] = offset;
  return rec;
}

class DiagTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    woxtest::use_ci_units(dir_);
  }
  // The road of a synthetic case and the mean fields of its CI pairs.
  void road(const CiCase& cc) {
    run_.setup(cc);
    MKSOPMAT(run_.nwox);
  }
  // The set-up of one configuration with the run's spin arrays.
  woxdiag::SameConf& conf(const std::vector<int>& st, int offset = 0) {
    const std::vector<std::int32_t> rec = record_of(run_.maxexc, st, offset);
    sc_->decode(rec.data(), run_.nwox, run_.maxexc, run_.nopen);
    sc_->couple(run_.srs.data(), run_.sij.data());
    return *sc_;
  }
  CiRun run_;
  std::unique_ptr<woxdiag::SameConf> sc_ = std::make_unique<woxdiag::SameConf>();
};

// ---------------------------------------------------------------------------
// The auxiliary routines.

TEST_F(DiagTest, ClosedFieldFromTheMeanFieldTableEqualsTheIntegralForm) {
  road({4, 1, 2, {}, 11});
  const std::vector<std::vector<int>> lists = {{}, {2}, {1, 3, 4}, {1, 2, 3, 4}, {4, 1}};
  constexpr double kSentinel = 123.0;
  for (const auto& cl : lists) {
    SCOPED_TRACE(::testing::PrintToString(cl));
    std::vector<std::int32_t> closed(cl.begin(), cl.end());
    closed.push_back(0);
    std::vector<double> h2(woxlim::packed(woxlim::mxorb), kSentinel), h0 = h2;
    MKHSOP2(int(cl.size()), closed.data(), h2.data(), run_.nwox);
    MKHSOP(int(cl.size()), closed.data(), h0.data(), run_.nwox);
    for (int i = 1; i <= woxlim::packed(2 * run_.nwox); ++i) {
      bool diagonal = false;
      for (int o = 1; o <= 2 * run_.nwox; ++o) diagonal = diagonal || i == o * (o + 1) / 2;
      if (!diagonal) {
        EXPECT_EQ(h2[std::size_t(i - 1)], kSentinel) << "place " << i;
        EXPECT_EQ(h0[std::size_t(i - 1)], kSentinel) << "place " << i;
      }
    }
    for (int o = 1; o <= 2 * run_.nwox; ++o) {
      const std::size_t at = std::size_t(o * (o + 1) / 2 - 1);
      EXPECT_NEAR(h2[at], hcl_ref(o, cl), kTol) << "orbital " << o;
      EXPECT_NEAR(h0[at], h2[at], kTol) << "orbital " << o;
    }
  }
}

TEST(DiagAux, ClosedPairEnergyOfOnePairByHand) {
  woxint = woxint_blk{};
  cidrv = cidrv_blk{};
  cidrv.iporb(1, 1) = 1;
  cidrv.iporb(1, 2) = 2;
  cidrv.cicoef1(1) = 0.8;
  cidrv.cicoef2(1) = -0.6;
  woxint.heff(ipack(1, 1)) = -1.0;
  woxint.heff(ipack(2, 2)) = -0.5;
  woxint.jci(ipack(1, 1)) = 0.7;
  woxint.jci(ipack(2, 2)) = 0.6;
  woxint.kci(ipack(1, 2)) = 0.2;
  woxint.jci(ipack(1, 2)) = 99.0;  // not part of a closed pair's energy
  const std::int32_t closed[] = {1};
  double e = 0.0;
  MKESOP(1, closed, e);
  // 0.64 (-2 + 0.7) + 0.36 (-1 + 0.6) + 2 (0.8)(-0.6)(0.2)
  EXPECT_NEAR(e, -1.168, 1e-15);
  MKESOP(0, closed, e);
  EXPECT_EQ(e, 0.0);
}

TEST_F(DiagTest, ClosedPairEnergyEqualsTheDensityForm) {
  road({5, 0, 1, {}, 3});
  for (const std::vector<int>& cl : std::vector<std::vector<int>>{{}, {3}, {1, 2}, {5, 2, 4}, {1, 2, 3, 4, 5}}) {
    std::vector<std::int32_t> closed(cl.begin(), cl.end());
    closed.push_back(0);
    double e = 1e9;
    MKESOP(int(cl.size()), closed.data(), e);
    EXPECT_NEAR(e, ecls_ref(cl), kTol) << ::testing::PrintToString(cl);
  }
}

TEST_F(DiagTest, OpenShellsWithTheCiPairs) {
  road({3, 1, 2, {}, 5});
  // Rows of two more open orbitals.
  std::mt19937_64 g(6);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  for (int e = 8; e <= 9; ++e)
    for (int o = 1; o <= e; ++o) {
      woxint.jop(ipack(e, o)) = u(g);
      woxint.kop(ipack(e, o)) = u(g);
    }
  for (const std::vector<int>& st : std::vector<std::vector<int>>{{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {1, 1, 1}}) {
    std::vector<std::int32_t> pat(st.begin(), st.end());
    pat.resize(woxlim::mxunit, 1);  // the pseudo-pairs
    for (int nopen : {0, 1, 3}) {
      double e = 1e9;
      MKEOPEN(3, pat.data(), nopen, e);
      EXPECT_NEAR(e, eopc_ref(3, nopen, st), kTol) << ::testing::PrintToString(st) << " nopen " << nopen;
    }
  }
  double e = 1e9;
  const std::int32_t none[1] = {0};
  MKEOPEN(0, none, 3, e);
  EXPECT_EQ(e, 0.0);
}

TEST(DiagAux, ClosedPairDensityAddsTwoWeightsSquaredCoefficients) {
  ciden = ciden_blk{};
  cidrv = cidrv_blk{};
  for (int k = 1; k <= 3; ++k) {
    cidrv.iporb(k, 1) = 2 * k - 1;
    cidrv.iporb(k, 2) = 2 * k;
  }
  cidrv.cicoef1(1) = 0.9;
  cidrv.cicoef2(1) = -0.4;
  cidrv.cicoef1(3) = 0.7;
  cidrv.cicoef2(3) = -0.5;
  ciden.den(ipack(5, 5)) = 1.0;
  const std::int32_t closed[] = {1, 3};
  MKESOPD(2, closed, 0.25);
  EXPECT_NEAR(ciden.den(ipack(1, 1)), 2 * 0.25 * 0.81, 1e-15);
  EXPECT_NEAR(ciden.den(ipack(2, 2)), 2 * 0.25 * 0.16, 1e-15);
  EXPECT_EQ(ciden.den(ipack(3, 3)), 0.0);
  EXPECT_EQ(ciden.den(ipack(4, 4)), 0.0);
  EXPECT_NEAR(ciden.den(ipack(5, 5)), 1.0 + 2 * 0.25 * 0.49, 1e-15);
  EXPECT_NEAR(ciden.den(ipack(6, 6)), 2 * 0.25 * 0.25, 1e-15);
  EXPECT_EQ(ciden.den(ipack(2, 1)), 0.0);
}

// ---------------------------------------------------------------------------
// Elements of one-CSF configurations: the function's energy from heff, J, K.

// The spin part of the open shells among themselves (their Coulomb energy
// is a constant of the run): none, the singlet or triplet pseudo-pair, or
// three parallel electrons.
enum class OpenSpin { none, singlet, triplet, quartet };

struct OneCsfCase {
  const char* name;
  int nwox, nopen, multip;
  std::vector<int> states;  // CI pairs; no two in state 1, none in state 1 with open shells
  OpenSpin spin;
};

void PrintTo(const OneCsfCase& c, std::ostream* os) { *os << c.name; }

class OneCsfTest : public DiagTest, public ::testing::WithParamInterface<OneCsfCase> {};

double one_csf_energy(const OneCsfCase& c) {
  const int nwox = c.nwox;
  double e = 0.0;
  for (int k = 1; k <= nwox; ++k) {
    const int st = c.states[std::size_t(k - 1)];
    if (st == 1) {
      e += h1(orb(k, 1)) + h1(orb(k, 2)) + J(orb(k, 1), orb(k, 2)) + K(orb(k, 1), orb(k, 2));  // singlet pair
    } else {
      e += pair_energy(k, st);
    }
  }
  for (int k = 1; k <= nwox; ++k)
    for (int l = k + 1; l <= nwox; ++l)
      for (int r = 1; r <= 2; ++r)
        for (int s = 1; s <= 2; ++s) {
          const int a = orb(k, r), b = orb(l, s);
          e += occ(k, c.states[std::size_t(k - 1)], r) * occ(l, c.states[std::size_t(l - 1)], s) * (J(a, b) - 0.5 * K(a, b));
        }
  e += eopc_ref(nwox, c.nopen, c.states);
  const int e1 = 2 * nwox + 1, e2 = e1 + 1, e3 = e1 + 2;
  switch (c.spin) {
    case OpenSpin::none: break;
    case OpenSpin::singlet: e += Ko(e2, e1); break;
    case OpenSpin::triplet: e -= Ko(e2, e1); break;
    case OpenSpin::quartet: e -= Ko(e2, e1) + Ko(e3, e1) + Ko(e3, e2); break;
  }
  return e;
}

TEST_P(OneCsfTest, ElementIsTheEnergyOfTheFunction) {
  const OneCsfCase& c = GetParam();
  road({c.nwox, c.nopen, c.multip, {}, 17});
  woxdiag::SameConf& sc = conf(c.states);
  ASSERT_EQ(sc.ncf(), 1);
  EXPECT_EQ(sc.same(1, 1), 1);
  EXPECT_NEAR(sc.element(1, 1), one_csf_energy(c), kTol);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, OneCsfTest,
    ::testing::Values(OneCsfCase{"reference", 3, 0, 1, {0, 0, 0}, OpenSpin::none},
                      OneCsfCase{"one_double", 3, 0, 1, {0, 2, 0}, OpenSpin::none},
                      OneCsfCase{"three_doubles", 3, 0, 1, {2, 2, 2}, OpenSpin::none},
                      OneCsfCase{"double_and_open_pair", 2, 0, 1, {2, 1}, OpenSpin::none},
                      OneCsfCase{"doublet_one_double", 3, 1, 2, {0, 2, 0}, OpenSpin::none},
                      OneCsfCase{"doublet_two_doubles", 3, 1, 2, {2, 0, 2}, OpenSpin::none},
                      OneCsfCase{"triplet_shells_one_double", 3, 2, 3, {0, 2, 0}, OpenSpin::triplet},
                      OneCsfCase{"singlet_shells_one_double", 2, 2, 1, {2, 0}, OpenSpin::singlet},
                      OneCsfCase{"quartet_shells_one_double", 2, 3, 4, {0, 2}, OpenSpin::quartet}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagTest, ReferenceElementIsTheClosedPairEnergy) {
  road({4, 0, 1, {}, 23});
  woxdiag::SameConf& sc = conf({0, 0, 0, 0});
  ASSERT_EQ(sc.ncf(), 1);
  EXPECT_EQ(sc.slot_pairs(), 0);
  EXPECT_EQ(sc.nclosed(), 4);
  const std::int32_t all[] = {1, 2, 3, 4};
  double ecls = 0.0;
  MKESOP(4, all, ecls);
  EXPECT_EQ(sc.element(1, 1), ecls);
}

// The formula of a doubly excited pair with nothing else open: the closed
// field, the pair's own exchange, ecls without that pair and eopc; with an
// odd electron it holds as well (its exchange with the pair is in eopc).
TEST_F(DiagTest, DoublyExcitedPairFollowsTheClosedFormula) {
  for (int nopen : {0, 1}) {
    SCOPED_TRACE(nopen);
    road({3, nopen, nopen + 1, {}, 29});
    const std::vector<int> st = {0, 2, 0};
    woxdiag::SameConf& sc = conf(st);
    ASSERT_EQ(sc.ncf(), 1);
    const int g = 3, u = 4;
    const double c1 = cidrv.cicoef1(2), c2 = cidrv.cicoef2(2);
    const double expected = c2 * c2 * (2.0 * hcl_ref(g, {1, 3}) + J(g, g)) + c1 * c1 * (2.0 * hcl_ref(u, {1, 3}) + J(u, u)) -
                            2.0 * c1 * c2 * K(g, u) + ecls_ref({1, 3}) + eopc_ref(3, nopen, st);
    EXPECT_NEAR(sc.element(1, 1), expected, kTol);
  }
}

// ---------------------------------------------------------------------------
// Two-CSF configurations, by hand.

// Two open CI pairs in a singlet: CSF 1 both pairs singlet-coupled, CSF 2
// both triplet-coupled to a singlet.
TEST_F(DiagTest, TwoOpenPairsInASinglet) {
  road({3, 0, 1, {}, 31});
  const std::vector<int> st = {1, 0, 1};
  woxdiag::SameConf& sc = conf(st);
  ASSERT_EQ(sc.ncf(), 2);
  EXPECT_EQ(sc.same(1, 1), 1);
  EXPECT_EQ(sc.same(2, 2), 1);
  EXPECT_EQ(sc.same(1, 2), 0);
  const std::vector<int> closed = {2};
  double own_s = 0.0, own_t = 0.0, coul = 0.0, exch = 0.0;
  for (int k : {1, 3}) {
    const int g = orb(k, 1), u = orb(k, 2);
    const double one = hcl_ref(g, closed) + hcl_ref(u, closed) + J(g, u);
    own_s += one + K(g, u);
    own_t += one - K(g, u);
  }
  for (int r = 1; r <= 2; ++r)
    for (int s = 1; s <= 2; ++s) {
      coul += J(orb(1, r), orb(3, s));
      exch += K(orb(1, r), orb(3, s));
    }
  const double base = ecls_ref(closed);
  EXPECT_NEAR(sc.element(1, 1), base + own_s + coul - 0.5 * exch, kSpinTol);
  EXPECT_NEAR(sc.element(2, 2), base + own_t + coul + 0.5 * exch, kSpinTol);
  const double x = K(1, 5) - K(1, 6) - K(2, 5) + K(2, 6);
  EXPECT_NEAR(std::abs(sc.element(2, 1)), kHalfR3 * std::abs(x), kSpinTol);
  EXPECT_GT(std::abs(x), 0.01);
  EXPECT_EQ(sc.element(1, 2), sc.element(2, 1));
}

// One open CI pair and the odd electron in a doublet: CSF 1 the pair
// singlet-coupled, CSF 2 triplet-coupled.
TEST_F(DiagTest, OpenPairAndTheOddElectron) {
  road({2, 1, 2, {}, 37});
  const std::vector<int> st = {1, 0};
  woxdiag::SameConf& sc = conf(st);
  ASSERT_EQ(sc.ncf(), 2);
  const int g = 1, u = 2, e = 5;
  const std::vector<int> closed = {2};
  const double one = hcl_ref(g, closed) + hcl_ref(u, closed) + J(g, u) + ecls_ref(closed) + eopc_ref(2, 1, st);
  const double ke = Ko(e, g) + Ko(e, u);
  EXPECT_NEAR(sc.element(1, 1), one + K(g, u) - 0.5 * ke, kSpinTol);
  EXPECT_NEAR(sc.element(2, 2), one - K(g, u) + 0.5 * ke, kSpinTol);
  EXPECT_NEAR(std::abs(sc.element(2, 1)), kHalfR3 * std::abs(Ko(e, g) - Ko(e, u)), kSpinTol);
  EXPECT_EQ(sc.element(1, 2), sc.element(2, 1));
}

TEST_F(DiagTest, ElementsAreSymmetricInEveryConfiguration) {
  for (const CiCase& cc : {CiCase{3, 2, 3, {}, 41}, CiCase{4, 1, 2, {}, 43}, CiCase{2, 3, 2, {}, 47}}) {
    SCOPED_TRACE(cc.nwox * 100 + cc.nopen * 10 + cc.multip);
    road(cc);
    int multi = 0;
    for (const CiRun::Conf& cf : run_.configurations()) {
      std::vector<int> st;
      for (int k = 1; k <= run_.nwox; ++k) st.push_back(run_.state(cf, k));
      woxdiag::SameConf& sc = conf(st, cf.offset);
      EXPECT_EQ(sc.offset(), cf.offset);
      if (sc.ncf() > 1) ++multi;
      for (int a = 1; a <= sc.ncf(); ++a)
        for (int b = 1; b <= sc.ncf(); ++b) {
          EXPECT_EQ(sc.same(a, b), a == b ? 1 : 0);
          EXPECT_NEAR(sc.element(a, b), sc.element(b, a), 1e-14) << a << "," << b;
        }
    }
    EXPECT_GT(multi, 0);
  }
}

// The CSFs of a configuration span the spin-S space of its open electrons,
// an irreducible space of their permutations, in which every transposition
// has the same trace: the sum rule sum_{i<j} P_ij = N(N-1)/4 + S(S+1) -
// 3N/4 gives it. So the trace of the diagonal block is f times the
// spin-free energy less that trace times the exchange integrals of all
// couples of open electrons (the open shells' Coulomb energy among
// themselves is a constant of the run).
TEST_F(DiagTest, TraceOfEveryDiagonalBlockFollowsTheSpinSumRule) {
  for (const CiCase& cc : {CiCase{3, 0, 1, {}, 83}, CiCase{3, 2, 3, {}, 89}, CiCase{3, 1, 2, {}, 97},
                           CiCase{2, 3, 2, {}, 101}, CiCase{2, 2, 1, {}, 103}}) {
    SCOPED_TRACE(cc.nwox * 100 + cc.nopen * 10 + cc.multip);
    road(cc);
    const double S = 0.5 * (cc.multip - 1);
    for (const CiRun::Conf& cf : run_.configurations()) {
      std::vector<int> st;
      for (int k = 1; k <= run_.nwox; ++k) st.push_back(run_.state(cf, k));
      woxdiag::SameConf& sc = conf(st, cf.offset);
      // Open electrons: (orbital, is an open-shell orbital).
      std::vector<std::pair<int, bool>> open;
      for (int k = 1; k <= run_.nwox; ++k)
        if (st[std::size_t(k - 1)] == 1)
          for (int r = 1; r <= 2; ++r) open.push_back({orb(k, r), false});
      for (int m = 1; m <= cc.nopen; ++m) open.push_back({2 * run_.nwox + m, true});
      const auto JJ = [](const std::pair<int, bool>& x, int o) { return x.second ? Jo(x.first, o) : J(x.first, o); };
      const auto KK = [](const std::pair<int, bool>& x, int o) { return x.second ? Ko(x.first, o) : K(x.first, o); };
      double e0 = 0.0, ksum = 0.0;
      for (int k = 1; k <= run_.nwox; ++k) {
        const int sk = st[std::size_t(k - 1)];
        if (sk == 1) continue;
        e0 += pair_energy(k, sk);
        for (int r = 1; r <= 2; ++r) {
          const int a = orb(k, r);
          for (int l = k + 1; l <= run_.nwox; ++l) {
            if (st[std::size_t(l - 1)] == 1) continue;
            for (int q = 1; q <= 2; ++q)
              e0 += occ(k, sk, r) * occ(l, st[std::size_t(l - 1)], q) * (J(a, orb(l, q)) - 0.5 * K(a, orb(l, q)));
          }
          for (const auto& x : open) e0 += occ(k, sk, r) * (JJ(x, a) - 0.5 * KK(x, a));
        }
      }
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (!open[i].second) e0 += h1(open[i].first);
        for (std::size_t j = 0; j < i; ++j) {
          if (!(open[i].second && open[j].second)) e0 += JJ(open[i], open[j].first);
          ksum += KK(open[i], open[j].first);
        }
      }
      const double n = double(open.size()), f = sc.ncf();
      const double tau = open.size() < 2 ? 0.0 : f * (n * (n - 1) / 4 + S * (S + 1) - 3 * n / 4) / (n * (n - 1) / 2);
      double trace = 0.0;
      for (int a = 1; a <= sc.ncf(); ++a) trace += sc.element(a, a);
      EXPECT_NEAR(trace, f * e0 - tau * ksum, kSpinTol) << "configuration at offset " << cf.offset;
    }
  }
}

// With every integral 0 but the exchange integral of one couple (i, j) of
// open electrons, the block of a configuration whose CI pairs are all open
// is -P_ij in the CSF basis. The matrices must be involutions and obey
// P_ij P_jk P_ij = P_ik, which ties the off-diagonal elements of all slot
// pairs and coupling matrices together.
TEST_F(DiagTest, ExchangeBlocksAreTranspositions) {
  for (const CiCase& cc : {CiCase{3, 0, 1, {}, 107}, CiCase{3, 1, 2, {}, 109}, CiCase{2, 2, 3, {}, 113},
                           CiCase{2, 3, 2, {}, 127}}) {
    SCOPED_TRACE(cc.nwox * 100 + cc.nopen * 10 + cc.multip);
    road(cc);
    const std::vector<int> st(std::size_t(run_.nwox), 1);
    const int ne = 2 * run_.nwox + cc.nopen;  // electron i in orbital i
    std::vector<woxtest::Matrix> P(std::size_t((ne + 1) * (ne + 1)));
    int n = 0;
    for (int i = 1; i <= ne; ++i)
      for (int j = 1; j < i; ++j) {
        woxint = woxint_blk{};
        if (i <= 2 * run_.nwox) {
          woxint.kci(ipack(i, j)) = 1.0;
        } else {
          woxint.kop(ipack(i, j)) = 1.0;
        }
        MKSOPMAT(run_.nwox);
        woxdiag::SameConf& sc = conf(st);
        n = sc.ncf();
        woxtest::Matrix m{n, std::vector<double>(std::size_t(n) * n, 0.0)};
        for (int a = 1; a <= n; ++a)
          for (int b = 1; b <= n; ++b) m(a, b) = -sc.element(a, b);
        P[std::size_t(i * ne + j)] = P[std::size_t(j * ne + i)] = m;
      }
    ASSERT_GT(n, 2);
    const auto mul = [](const woxtest::Matrix& x, const woxtest::Matrix& y) {
      woxtest::Matrix z{x.n, std::vector<double>(x.a.size(), 0.0)};
      for (int i = 1; i <= x.n; ++i)
        for (int j = 1; j <= x.n; ++j)
          for (int k = 1; k <= x.n; ++k) z(i, j) += x(i, k) * y(k, j);
      return z;
    };
    for (int i = 1; i <= ne; ++i)
      for (int j = 1; j <= ne; ++j) {
        if (i == j) continue;
        const woxtest::Matrix& pij = P[std::size_t(i * ne + j)];
        const woxtest::Matrix sq = mul(pij, pij);
        for (int a = 1; a <= n; ++a)
          for (int b = 1; b <= n; ++b) ASSERT_NEAR(sq(a, b), a == b ? 1.0 : 0.0, kSpinTol) << i << "," << j;
        for (int k = 1; k <= ne; ++k) {
          if (k == i || k == j) continue;
          const woxtest::Matrix t = mul(mul(pij, P[std::size_t(j * ne + k)]), pij);
          const woxtest::Matrix& pik = P[std::size_t(i * ne + k)];
          for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) ASSERT_NEAR(t(a, b), pik(a, b), kSpinTol) << i << "," << j << "," << k;
        }
      }
  }
}

// ---------------------------------------------------------------------------
// Limits of the stores.

struct LimitCase {
  const char* name;
  int nopen, ntotsef1;
  std::string message;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DiagLimitTest : public JobTest<>, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DiagLimitTest, EndsTheRunWithOneLine) {
  const LimitCase& c = GetParam();
  spintab = spintab_blk{};
  ciconf = ciconf_blk{};
  spintab.ntotsef(1) = c.ntotsef1;
  spintab.nsefmx = c.ntotsef1;
  const std::int32_t rec[4] = {0, 0, 0, 0};  // the reference, maxexc 1
  const Lines msg = dir_.fatal_message([&] {
    woxdiag::SameConf sc;
    sc.decode(rec, 1, 1, c.nopen);
  });
  EXPECT_EQ(msg, Lines{c.message});
}

INSTANTIATE_TEST_SUITE_P(
    Stores, DiagLimitTest,
    ::testing::Values(LimitCase{"slot_pairs", 18, 1, " too many slot pairs in one configuration: 36 (at most 28)"},
                      LimitCase{"open_pairs", 12, 1, " too many open pairs in one configuration: 6 (at most 5)"},
                      LimitCase{"csfs", 0, 71, " too many CSFs in one configuration: 71 (at most 70)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The walks.

// The dense diagonal blocks of all configurations, from the element.
woxtest::Matrix diagonal_blocks(CiRun& run, woxdiag::SameConf& sc) {
  woxtest::Matrix h{run.ncsf, std::vector<double>(std::size_t(run.ncsf) * run.ncsf, 0.0)};
  for (const CiRun::Conf& cf : run.configurations()) {
    std::vector<int> st;
    for (int k = 1; k <= run.nwox; ++k) st.push_back(run.state(cf, k));
    const std::vector<std::int32_t> rec = record_of(run.maxexc, st, cf.offset);
    sc.decode(rec.data(), run.nwox, run.maxexc, run.nopen);
    sc.couple(run.srs.data(), run.sij.data());
    for (int a = 1; a <= sc.ncf(); ++a)
      for (int b = 1; b <= sc.ncf(); ++b) h(cf.offset + a, cf.offset + b) = sc.element(a, b);
  }
  return h;
}

// The start space in an order of its own: CSF A at position pos(A), some
// CSFs left out. hmat(pos(A), pos(B)) gets H(a, b) for b <= a of one
// configuration when both are in; nothing else is touched.
TEST_F(DiagTest, StartSpaceStoresTheLowerTriangleAtTheListedPositions) {
  road({3, 2, 3, {}, 53, 300, 12});
  const int n = run_.ncsf;
  ASSERT_LE(n, 300);
  std::vector<double> pos(std::size_t(n), 0.0);
  for (int A = 1; A <= n; ++A) pos[std::size_t(A - 1)] = A % 4 == 3 ? 0.0 : double(n - A + 1) + 0.25;
  civec.reclen = 300;
  woxtest::write_vectors(punit::iovec1, {pos});
  const woxtest::Matrix h = diagonal_blocks(run_, *sc_);
  constexpr double kSentinel = -777.0;
  std::vector<double> hmat(std::size_t(300) * 300, kSentinel), cvec1(300), cvec2(300);
  std::vector<std::int32_t> iconn1(std::size_t(ciconf.lenconf));
  DIAGPSB0(run_.nwox, run_.maxexc, run_.nopen, iconn1.data(), hmat.data(), cvec1.data(), cvec2.data(), run_.srs.data(),
           run_.sij.data());
  std::vector<double> expected(hmat.size(), kSentinel);
  int stored = 0;
  for (const CiRun::Conf& cf : run_.configurations()) {
    int s = 0;
    for (int k = 1; k <= run_.nwox; ++k) s += run_.state(cf, k) == 1 ? 1 : 0;
    const int ncf = spintab.ntotsef(run_.nopp + s + 1);
    for (int a = 1; a <= ncf; ++a)
      for (int b = 1; b <= a; ++b) {
        const int A = cf.offset + a, B = cf.offset + b;
        const int pa = int(pos[std::size_t(A - 1)]), pb = int(pos[std::size_t(B - 1)]);
        if (pa == 0 || pb == 0) continue;
        expected[std::size_t(pa - 1) + 300 * std::size_t(pb - 1)] = h(A, B);
        ++stored;
      }
  }
  EXPECT_GT(stored, n);
  for (std::size_t i = 0; i < hmat.size(); ++i) ASSERT_EQ(hmat[i], expected[i]) << "place " << i;
}

// With the index list of the driver, configurations whose CSFs lie beyond
// the first 300 store nothing, and a configuration across the boundary
// only its couples inside.
TEST_F(DiagTest, StartSpaceBeyondTheFirst300StoresNothing) {
  road({6, 1, 2, {}, 59, 300});
  ASSERT_GT(run_.ncsf, 400);
  std::vector<double> zerohii(300);
  ZEROHII(run_.ncsf, civec.reclen, zerohii.data());
  SORTFAST(zerohii.data());
  const woxtest::Matrix h = diagonal_blocks(run_, *sc_);
  constexpr double kSentinel = -777.0;
  std::vector<double> hmat(std::size_t(300) * 300, kSentinel), cvec1(300), cvec2(300);
  std::vector<std::int32_t> iconn1(std::size_t(ciconf.lenconf));
  DIAGPSB0(run_.nwox, run_.maxexc, run_.nopen, iconn1.data(), hmat.data(), cvec1.data(), cvec2.data(), run_.srs.data(),
           run_.sij.data());
  // The first CSF of the configuration of every CSF.
  std::vector<int> first(std::size_t(run_.ncsf + 1), 0);
  bool across = false;
  for (const CiRun::Conf& cf : run_.configurations()) {
    int s = 0;
    for (int k = 1; k <= run_.nwox; ++k) s += run_.state(cf, k) == 1 ? 1 : 0;
    const int ncf = spintab.ntotsef(run_.nopp + s + 1);
    for (int a = 1; a <= ncf; ++a) first[std::size_t(cf.offset + a)] = cf.offset + 1;
    across = across || (cf.offset < 300 && cf.offset + ncf > 300);
  }
  EXPECT_TRUE(across) << "no configuration across the boundary";
  for (int j = 1; j <= 300; ++j)
    for (int i = 1; i <= 300; ++i) {
      const double got = hmat[std::size_t(i - 1) + 300 * std::size_t(j - 1)];
      if (i >= j && first[std::size_t(i)] == first[std::size_t(j)]) {
        ASSERT_EQ(got, h(i, j)) << i << "," << j;
      } else {
        ASSERT_EQ(got, kSentinel) << i << "," << j;
      }
    }
}

struct WalkCase {
  const char* name;
  CiCase ci;
  int resetflag;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class DiagWalkTest : public DiagTest, public ::testing::WithParamInterface<WalkCase> {};

// The sigma file after one pass holds what it held plus the diagonal blocks
// times the vectors, over small records (both sigma buffers often on one
// block, configurations across blocks) and small configuration blocks.
TEST_P(DiagWalkTest, SigmaIsTheDiagonalBlocksTimesTheVectors) {
  const WalkCase& w = GetParam();
  road(w.ci);
  civec.resetflag = w.resetflag;
  const int nv = w.resetflag == 1 ? civec.nsubv : 1;
  const int vunit = w.resetflag == 1 ? punit::iovec2 : punit::iovec1;
  const int sunit = w.resetflag == 1 ? punit::iosigv : punit::iosig1;
  const int n = run_.ncsf;
  ASSERT_GT(n, 3 * civec.reclen / nv) << "several sigma records";
  ASSERT_GT(ciconf.nconf, 3 * (ciconf.lenconf / (run_.maxexc + 3))) << "several configuration blocks";
  std::mt19937_64 g(w.ci.seed + 1000);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t nn = std::size_t(n);
  const std::size_t nvs = std::size_t(nv);
  std::vector<std::vector<double>> v(nvs, std::vector<double>(nn)), s0 = v;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < n; ++i) {
      v[std::size_t(j)][std::size_t(i)] = u(g);
      s0[std::size_t(j)][std::size_t(i)] = u(g);
    }
  woxtest::write_vectors(vunit, v);
  woxtest::write_vectors(sunit, s0);
  const woxtest::Matrix h = diagonal_blocks(run_, *sc_);
  const std::size_t rl = std::size_t(civec.reclen);
  std::vector<double> sigma1(rl), sigma2(rl), cvec1(rl), cvec2(rl);
  std::vector<std::int32_t> iocc1(std::size_t(ciconf.lenconf));
  DIAGPSB(run_.nwox, run_.maxexc, run_.nopen, 3, sigma1.data(), sigma2.data(), cvec1.data(), cvec2.data(), iocc1.data(),
          run_.srs.data(), run_.sij.data());
  fio::flush_all();
  const std::vector<std::vector<double>> got = woxtest::read_vectors(sunit, nv);
  for (int j = 0; j < nv; ++j) {
    const std::vector<double> hv = woxtest::times(h, v[std::size_t(j)]);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(got[std::size_t(j)][std::size_t(i)], s0[std::size_t(j)][std::size_t(i)] + hv[std::size_t(i)], 1e-11)
          << "vector " << j + 1 << " CSF " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, DiagWalkTest,
                         ::testing::Values(WalkCase{"doublet_two_vectors", {3, 1, 2, {}, 61, 6, 12}, 1},
                                           WalkCase{"doublet_one_vector", {3, 1, 2, {}, 67, 4, 12}, 0},
                                           WalkCase{"triplet_two_vectors", {3, 2, 3, {}, 71, 10, 18}, 1},
                                           WalkCase{"singlet_one_vector", {4, 0, 1, {}, 73, 5, 6}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same-configuration density: every CSF's weight V(A)^2 spread over the
// orbitals by their occupations (2 c^2 in a GVB pair, 1 in an open pair,
// 2 c2^2 and 2 c1^2 in a doubly excited one); the trace is two electrons
// per CI pair times |V|^2.
TEST_F(DiagTest, DensityIsTheOccupationsWeightedByTheVector) {
  road({3, 1, 2, {}, 79, 8, 12});
  const int n = run_.ncsf;
  std::mt19937_64 g(80);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t nn = std::size_t(n);
  std::vector<double> v(nn), other(nn);
  for (int i = 0; i < n; ++i) {
    v[std::size_t(i)] = u(g);
    other[std::size_t(i)] = u(g);
  }
  civec.resetflag = 0;
  woxtest::write_vectors(punit::iovec2, {v, other});  // only the first vector counts
  ciden = ciden_blk{};
  const std::size_t rl = std::size_t(civec.reclen);
  std::vector<double> sigma1(rl), sigma2(rl), cvec1(rl), cvec2(rl);
  std::vector<std::int32_t> iocc1(std::size_t(ciconf.lenconf));
  DIAGPSBD(run_.nwox, run_.maxexc, run_.nopen, 2, sigma1.data(), sigma2.data(), cvec1.data(), cvec2.data(),
           iocc1.data(), run_.srs.data(), run_.sij.data());
  EXPECT_EQ(civec.resetflag, 1);
  std::vector<double> expected(std::size_t(2 * run_.nwox + 1), 0.0);
  double norm = 0.0;
  for (const CiRun::Conf& cf : run_.configurations()) {
    int s = 0;
    for (int k = 1; k <= run_.nwox; ++k) s += run_.state(cf, k) == 1 ? 1 : 0;
    const int ncf = spintab.ntotsef(run_.nopp + s + 1);
    double w = 0.0;
    for (int a = 1; a <= ncf; ++a) w += v[std::size_t(cf.offset + a - 1)] * v[std::size_t(cf.offset + a - 1)];
    norm += w;
    for (int k = 1; k <= run_.nwox; ++k)
      for (int r = 1; r <= 2; ++r) expected[std::size_t(orb(k, r))] += w * occ(k, run_.state(cf, k), r);
  }
  double trace = 0.0;
  for (int o = 1; o <= 2 * run_.nwox; ++o) {
    EXPECT_NEAR(ciden.den(ipack(o, o)), expected[std::size_t(o)], kTol) << "orbital " << o;
    trace += ciden.den(ipack(o, o));
    for (int p = 1; p < o; ++p) EXPECT_EQ(ciden.den(ipack(o, p)), 0.0);
  }
  EXPECT_NEAR(trace, 2.0 * run_.nwox * norm, 1e-10);
}

}  // namespace
