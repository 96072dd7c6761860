// The intra-pair doubles and singles and the pair mean fields: the mean
// fields against their definitions, the elements through the real list walk
// against closed forms of the physics (a closed pair k sees every spectator
// as a mean field; a single excitation sees a doubly excited spectator
// through the squares of its coefficients), against the element formulas
// written out term by term, the density variants, and the slot limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "main/wox/wox_sweep.hpp"
#include "tests/unit/wox/wox_ci_testing.hpp"

namespace {

using woxtest::CiCase;
using woxtest::CiRun;
using Lines = std::vector<std::string>;

// An absolute bound, for results in which no stored spin value is checked against an exact one.
// The term by term test can use it although its elements contain spin couplings, since both sides
// read the same run_.srs and run_.sij.
constexpr double kTol = 1e-12;
// Where the spin coupling values enter: the spin-permutation data and the
// spin-function coefficients are stored to 15 and 10 decimals.
constexpr double kSpinTol = 1e-10;

// Packed index, written out here.
int pk(int a, int b) { return a >= b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; }

double c1(int p) { return cidrv.cicoef1(p); }
double c2(int p) { return cidrv.cicoef2(p); }

// Coulomb and exchange of CI orbital o with orbital q (CI or open shell).
double J(int o, int q, int nci) { return q > nci ? woxint.jop(pk(o, q)) : woxint.jci(pk(o, q)); }
// The open shells are numbered after the 2 * nwox CI orbitals, so q alone selects the table. With
// two pairs nci is 4, and K(1, 5, 4) reads kop at packed place 5 * 4 / 2 + 1 = 11, while q = 4
// would read kci.
double K(int o, int q, int nci) { return q > nci ? woxint.kop(pk(o, q)) : woxint.kci(pk(o, q)); }

// Fills the integral blocks and pair data directly, without a job or transformation, from a fixed
// seed so that a failure can be repeated. The tables go three orbitals past the CI pairs; with
// three pairs that is orbital 9, packed place 45.
void fill_random_tables(int nwox, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  const int n = 2 * nwox + 3;
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= a; ++b) {
      woxint.heff(pk(a, b)) = u(g);
      // Each table gets its own draws. Real integrals are tied together, for instance J and K of
      // an orbital with itself are equal; here they differ, so a formula reading the wrong table
      // gives a wrong number.
      woxint.jci(pk(a, b)) = u(g);
      woxint.kci(pk(a, b)) = u(g);
    }
  for (int k = 1; k <= nwox; ++k)
    for (int b = 1; b <= n; ++b) {
      woxint.tgu(k, b) = u(g);
      woxint.xgu(k, b) = u(g);
    }
  for (int k = 1; k <= nwox; ++k) {
    cidrv.iporb(k, 1) = 2 * k - 1;
    cidrv.iporb(k, 2) = 2 * k;
    // Cosine and minus sine of one angle keep c1^2 + c2^2 = 1 with opposite signs. The angle
    // changes with k (0.3, 0.5, 0.7 for three pairs), so mixing up two pairs changes the result.
    const double t = 0.1 + 0.2 * k;
    cidrv.cicoef1(k) = std::cos(t);
    cidrv.cicoef2(k) = -std::sin(t);
  }
}

// ---------------------------------------------------------------------------
// The mean-field table and the closed-field operator.

class MeanField : public ::testing::Test {
 protected:
  // The blocks are global and keep what an earlier test left, so they are reset before the tables
  // are filled; the reverse order would wipe the random data.
  void SetUp() override {
    woxint = woxint_blk{};
    cidrv = cidrv_blk{};
    cimf = cimf_blk{};
    fill_random_tables(3, 7);
  }
};

TEST_F(MeanField, TableFollowsItsDefinition) {
  // Orbital 7 is no CI orbital of three pairs: its rows stay as they were.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) cimf.pmf(7, i, j) = 99.0;
  // Runs after the 99.0 marks are set on orbital 7, so the last loop of the test can tell a row
  // left alone from one overwritten with any value, zero included.
  MKSOPMAT(3);
  // (g,g), (u,u), (g,u) of pairs 1..3 (orbitals 1-2, 3-4, 5-6).
  const int idx[3][3] = {{1, 3, 2}, {6, 10, 9}, {15, 21, 20}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(cimf.ipidx(i, j), idx[i - 1][j - 1]) << i << "," << j;
  for (int d = 1; d <= 3; ++d)
    for (int r = 1; r <= 2; ++r) {
      // Orbital r of pair d under the numbering of fill_random_tables: d = 2, r = 2 gives orbital
      // 4. The weight that follows is c1^2 on the first orbital and c2^2 on the second.
      const int b = 2 * d - 2 + r;
      const double n = r == 1 ? c1(d) * c1(d) : c2(d) * c2(d);
      // The pair i = d is not left out: the table also holds the field of a pair's own orbitals on
      // itself. Leaving a pair out is therefore a matter of the closed list, not of the table.
      for (int i = 1; i <= 3; ++i) {
        const int g = 2 * i - 1, u = 2 * i;
        EXPECT_NEAR(cimf.pmf(b, i, 1), n * (2 * woxint.jci(pk(g, b)) - woxint.kci(pk(g, b))), kTol);
        EXPECT_NEAR(cimf.pmf(b, i, 2), n * (2 * woxint.jci(pk(u, b)) - woxint.kci(pk(u, b))), kTol);
        EXPECT_NEAR(cimf.pmf(b, i, 3), n * (2 * woxint.tgu(i, b) - woxint.xgu(i, b)), kTol);
      }
    }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(cimf.pmf(7, i, j), 99.0);
}

TEST_F(MeanField, ClosedFieldSumsOnlyTheClosedList) {
  MKSOPMAT(3);
  const std::int32_t closed[] = {1, 3};
  // The array covers the packed triangle of mxorb orbitals and is filled with a marker, so the
  // test also catches writes outside the places it expects.
  std::vector<double> hclf(woxlim::packed(woxlim::mxorb), -77.0);
  MKHSOPFULL2(2, closed, hclf.data(), 3);
  std::vector<bool> written(hclf.size(), false);
  // All three pairs are checked, though pair 2 is not in the closed list. The list chooses the
  // pairs that make the field; the operator is still filled for each pair up to the last argument.
  for (int i = 1; i <= 3; ++i) {
    const int g = 2 * i - 1, u = 2 * i;
    // Packed places count from 1, hence the -1 at each access to hclf. For pair 2 they are 6, 10
    // and 9, in the order (g,g), (u,u), (g,u).
    const int place[3] = {pk(g, g), pk(u, u), pk(g, u)};
    for (int j = 0; j < 3; ++j) {
      // From the integrals: the orbitals b of pairs 1 and 3 with c_b^2.
      double want = woxint.heff(place[j]);
      for (int d : {1, 3})
        for (int r = 1; r <= 2; ++r) {
          const int b = 2 * d - 2 + r;
          const double n = r == 1 ? c1(d) * c1(d) : c2(d) * c2(d);
          if (j == 0) want += n * (2 * woxint.jci(pk(g, b)) - woxint.kci(pk(g, b)));
          if (j == 1) want += n * (2 * woxint.jci(pk(u, b)) - woxint.kci(pk(u, b)));
          if (j == 2) want += n * (2 * woxint.tgu(i, b) - woxint.xgu(i, b));
        }
      EXPECT_NEAR(hclf[place[j] - 1], want, kTol) << "pair " << i << " element " << j + 1;
      written[place[j] - 1] = true;
    }
  }
  for (std::size_t x = 0; x < hclf.size(); ++x)
    if (!written[x]) {
      // Exact equality is right here, since an untouched marker has no rounding. Nine places may
      // change, three for each of the three pairs.
      ASSERT_EQ(hclf[x], -77.0) << "place " << x + 1;
    }
}

// ---------------------------------------------------------------------------
// The elements through the walk.

class IntraWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    dir_.connect_log();
    woxtest::use_ci_units(dir_);
  }

  // The configurations and the mean-field table belong to the job just set up, so both are rebuilt
  // after run_.setup. Tests that loop over cases call this again for each one; a stale confs_
  // would send find and offset to the wrong CSFs.
  void setup(const CiCase& c) {
    run_.setup(c);
    confs_ = run_.configurations();
    MKSOPMAT(run_.nwox);
  }

  // The start-space positions (unit 75) for a cleared H diagonal.
  void index_list() {
    std::vector<double> buf(std::size_t(civec.reclen));
    ZEROHII(run_.ncsf, civec.reclen, buf.data());
    SORTFAST(buf.data());
    // pos_ is indexed by CSF number less one and holds that CSF's row in the start matrix, counted
    // from 1 and kept as a double because it is read as a vector record. Zero means no place,
    // which element checks for.
    pos_ = woxtest::read_vectors(punit::iovec1, 1)[0];
  }

  enum class Fam { doubles, singles };
  // The start-space matrix of one family's variant 0 alone.
  std::vector<double> start(Fam f) {
    // The positions are made anew before each family is run, so the matrix returned and the pos_
    // used later by element belong to the same ordering.
    index_list();
    // The matrix is 300 by 300, stored by columns. The same 300 is the stride in element and in
    // the place printed by the term by term test, and gives the 90000 of the slot test; they have
    // to change together.
    std::vector<double> hmat(std::size_t(300) * 300, 0.0), v1(std::size_t(civec.reclen)), v2(v1.size());
    std::vector<std::int32_t> i1(std::size_t(ciconf.lenconf)), i2(i1.size());
    if (f == Fam::doubles) {
      // At least one word is allocated, so the routine gets a usable address even when the list
      // record length is zero.
      std::vector<std::int32_t> id(std::size_t(std::max(1, ciconf.lenintd)));
      INTRADPS0(run_.nwox, run_.maxexc, run_.nopen, i1.data(), i2.data(), id.data(), v1.data(), v2.data(), hmat.data(),
                run_.srs.data(), run_.sij.data());
    } else {
      std::vector<std::int32_t> is(std::size_t(std::max(1, ciconf.lenints)));
      NINTRASPS0(run_.nwox, run_.maxexc, run_.nopen, i1.data(), i2.data(), is.data(), v1.data(), v2.data(),
                 hmat.data(), run_.srs.data(), run_.sij.data());
    }
    return hmat;
  }

  // The configuration (1-based) whose CI pairs have the states st (pair p at st[p-1]).
  int find(const std::vector<int>& st) const {
    // Goes through the list in order and takes the first configuration whose CI pairs all agree.
    // If none does, the test is marked failed and 1 is returned, which keeps later indexing within
    // the list.
    for (std::size_t c = 0; c < confs_.size(); ++c) {
      bool ok = true;
      for (int p = 1; p <= run_.nwox && ok; ++p) ok = run_.state(confs_[c], p) == st[std::size_t(p - 1)];
      if (ok) return int(c) + 1;
    }
    ADD_FAILURE() << "no configuration with these states";
    return 1;
  }
  // Only a pair in state 1 adds an open unit to the run_.nopp already there; states 0 and 2 count
  // alike. Moving a pair from 0 to 2 therefore keeps the number of CSFs, while opening it can
  // change it. The +1 makes zero open units the first entry of the table.
  int ncf(int c) const {
    int s = 0;
    for (int p = 1; p <= run_.nwox; ++p) s += run_.state(confs_[std::size_t(c - 1)], p) == 1;
    return spintab.ntotsef(run_.nopp + s + 1);
  }
  int offset(int c) const { return confs_[std::size_t(c - 1)].offset; }

  // The element stored for CSF a of configuration x and b of y (either order).
  double element(const std::vector<double>& hmat, int x, int a, int y, int b) const {
    // The offset counts the CSFs ahead of the configuration, so adding a, from 1, gives the CSF
    // number over the whole CI.
    int A = offset(x) + a, B = offset(y) + b;
    // The walk stores an element with the lower-numbered configuration as row, so the couple is
    // put in that order first. The choice goes by configuration number and not by position: after
    // the mapping through pos_ the element may lie in either triangle of hmat.
    if (x > y) std::swap(A, B);
    const int pA = int(pos_[std::size_t(A - 1)]), pB = int(pos_[std::size_t(B - 1)]);
    EXPECT_TRUE(pA != 0 && pB != 0);
    return hmat[std::size_t(pA - 1) + 300 * std::size_t(pB - 1)];
  }

  JobDir dir_;
  CiRun run_;
  std::vector<CiRun::Conf> confs_;
  std::vector<double> pos_;
};

// A closed pair k sees its spectators as a mean field: open orbitals with
// 2J - K, doubly excited pairs with c2^2 and c1^2 on g and u, closed pairs
// through hcl, whatever the spin coupling of the rest.
double doubles_closed_form(const CiRun& run, int k, const std::vector<int>& st) {
  const int nci = 2 * run.nwox, g = 2 * k - 1, u = 2 * k;
  // The energy of two electrons in o. The one-electron term and the closed pairs gather in hcl,
  // which is doubled at the end; open and doubly excited spectators go to e with that 2 already in
  // their factors, hence 4J - 2K for the latter. J(o, o) is the repulsion of the two electrons.
  auto E = [&](int o) {
    double hcl = woxint.heff(pk(o, o));
    double e = 0.0;
    for (int p = 1; p <= run.nwox; ++p) {
      if (p == k) continue;
      const int gp = 2 * p - 1, up = 2 * p;
      const int s = st[std::size_t(p - 1)];
      if (s == 0) {
        hcl += c1(p) * c1(p) * (2 * J(o, gp, nci) - K(o, gp, nci)) + c2(p) * c2(p) * (2 * J(o, up, nci) - K(o, up, nci));
      } else if (s == 1) {
        e += 2 * J(o, gp, nci) - K(o, gp, nci) + 2 * J(o, up, nci) - K(o, up, nci);
      } else {
        e += c2(p) * c2(p) * (4 * J(o, gp, nci) - 2 * K(o, gp, nci)) +
             c1(p) * c1(p) * (4 * J(o, up, nci) - 2 * K(o, up, nci));
      }
    }
    for (int q = nci + 1; q <= nci + run.nopen; ++q) e += 2 * J(o, q, nci) - K(o, q, nci);
    return e + 2 * hcl + woxint.jci(pk(o, o));
  };
  // The element between G = c1 g^2 + c2 u^2 and D = -c2 g^2 + c1 u^2. The diagonal energies enter
  // with c1 c2 and opposite signs, the g^2, u^2 coupling with c1^2 - c2^2. For c1 = 0.8, c2 = -0.6
  // the factors are -0.48 and 0.28.
  return c1(k) * c2(k) * (E(u) - E(g)) + (c1(k) * c1(k) - c2(k) * c2(k)) * woxint.kci(pk(g, u));
}

struct DoublesCase {
  const char* name;
  CiCase c;
  int k;
  std::vector<int> st;  // states of the spectators (k's place ignored)
};

TEST_F(IntraWalk, DoublesFollowTheMeanFieldOfTheSpectators) {
  const double r = 1.0 / std::sqrt(2.0);
  std::vector<DoublesCase> cases = {
      {"reference, no open shells", {2, 0, 1, {}, 11}, 1, {0, 0}},
      {"c1^2 = c2^2: no Kterm", {2, 0, 1, {}, 12}, 2, {0, 0}},
      {"doubly excited spectator below", {3, 0, 1, {}, 13}, 2, {2, 0, 0}},
      {"open spectators below and above", {3, 0, 1, {}, 14}, 2, {1, 0, 1}},
      {"open and doubly excited above", {3, 0, 1, {}, 15}, 1, {0, 1, 2}},
      {"triplet of two open pairs", {3, 0, 3, {}, 16}, 3, {1, 1, 0}},
      {"one open shell", {2, 1, 2, {}, 17}, 1, {0, 0}},
      {"three open shells, open pair below", {2, 3, 2, {}, 18}, 2, {1, 0}},
      {"two open shells, triplet", {2, 2, 3, {}, 19}, 1, {0, 1}},
      {"open-shell singlet with both kinds", {3, 2, 1, {}, 20}, 3, {1, 2, 0}},
  };
  // Set by position, so the second entry of the list has to stay the case without Kterm. Its k is
  // 2 and pair 2 gets c1 = -c2: the exchange factor is zero and c1 c2 = -1/2 multiplies E(u) -
  // E(g) alone.
  cases[1].c.coef = {{0.95, -0.3122498999}, {r, -r}};
  for (const DoublesCase& dc : cases) {
    SCOPED_TRACE(dc.name);
    setup(dc.c);
    const std::vector<double> hmat = start(Fam::doubles);
    std::vector<int> si = dc.st, sj = dc.st;
    si[std::size_t(dc.k - 1)] = 0;
    sj[std::size_t(dc.k - 1)] = 2;
    const int I = find(si), Jc = find(sj);
    // Pins the order of the configuration list for the plain two-pair job: the reference comes
    // first, and pair k doubly excited stands at 2k + 1, here 3. The singles test pins the open
    // state at 2k.
    if (dc.c.nopen == 0 && dc.k == 1 && dc.st == std::vector<int>{0, 0}) {
      EXPECT_EQ(I, 1);
      EXPECT_EQ(Jc, 2 * dc.k + 1);
    }
    ASSERT_EQ(ncf(I), ncf(Jc));
    ASSERT_GT(ncf(I), 0);
    const double want = doubles_closed_form(run_, dc.k, dc.st);
    // Pair k is a closed singlet on both sides, so the excitation cannot change the spin function
    // of the rest: the block is the closed form times the unit matrix, and the places off its
    // diagonal must vanish.
    for (int a = 1; a <= ncf(I); ++a)
      for (int b = 1; b <= ncf(Jc); ++b)
        EXPECT_NEAR(element(hmat, I, a, Jc, b), a == b ? want : 0.0, kSpinTol) << "couple " << a << "," << b;
  }
}

// T and the exchange of the single excitation g_k -> u_k: closed pairs
// through hclf, doubly excited spectators through c2^2, c1^2 on their g and
// u (2J - K of the transition density), the odd electron with J - K/2 in
// the CSF where k is singlet-coupled.
double singles_closed_form(const CiRun& run, int k, int s, const std::vector<int>& st) {
  const int nci = 2 * run.nwox, g = 2 * k - 1, u = 2 * k;
  // Coefficients of g^2 and u^2 in the closed state of pair k: (c1, c2) for G and (-c2, c1) for D.
  // With c1 = 0.8 and c2 = -0.6 these are (0.8, -0.6) and (0.6, 0.8).
  const double cg = s == 2 ? -c2(k) : c1(k), cu = s == 2 ? c1(k) : c2(k);
  double hclf = woxint.heff(pk(g, u)), mf = 0.0;
  for (int p = 1; p <= run.nwox; ++p) {
    if (p == k) continue;
    const int gp = 2 * p - 1, up = 2 * p;
    const int sp = st[std::size_t(p - 1)];
    // A closed spectator weighs its g with c1^2 and its u with c2^2; a doubly excited one has them
    // swapped. Both see the same 2J - K form afterwards, so splitting the sum into hclf and mf
    // does not alter the total.
    const double ng = sp == 0 ? c1(p) * c1(p) : c2(p) * c2(p);
    const double nu = sp == 0 ? c2(p) * c2(p) : c1(p) * c1(p);
    const double field = ng * (2 * woxint.tgu(k, gp) - woxint.xgu(k, gp)) + nu * (2 * woxint.tgu(k, up) - woxint.xgu(k, up));
    (sp == 0 ? hclf : mf) += field;
  }
  for (int q = nci + 1; q <= nci + run.nopen; ++q) mf += woxint.tgu(k, q) - 0.5 * woxint.xgu(k, q);
  // The root of two comes from the normalized open singlet. The spectator field acts alike from
  // g^2 and u^2 and takes cg + cu, but the electron that stays behind is in g in the first case
  // and in u in the second, so those two integrals keep their own coefficients.
  return std::sqrt(2.0) * ((cg + cu) * (hclf + mf) + cg * woxint.tgu(k, g) + cu * woxint.tgu(k, u));
}

struct SinglesCase {
  const char* name;
  CiCase c;
  int k, s;             // the pair and its closed state
  std::vector<int> st;  // states of the spectators (0 or 2; k's place ignored)
};

TEST_F(IntraWalk, SinglesFollowTheirClosedForms) {
  const std::vector<SinglesCase> cases = {
      {"reference to pair 1 open", {2, 0, 1, {}, 31}, 1, 0, {0, 0}},
      {"reference to pair 2 open", {2, 0, 1, {}, 32}, 2, 0, {0, 0}},
      {"open to doubly excited", {2, 0, 1, {}, 33}, 1, 2, {0, 0}},
      {"open to doubly excited, three pairs", {3, 0, 1, {}, 34}, 3, 2, {0, 0, 0}},
      {"doubly excited spectator above", {2, 0, 1, {}, 35}, 1, 0, {0, 2}},
      {"doubly excited spectator below", {3, 0, 1, {}, 36}, 3, 0, {2, 0, 0}},
      {"both sides doubly excited", {3, 0, 1, {}, 37}, 2, 2, {0, 0, 2}},
      {"one open shell", {2, 1, 2, {}, 38}, 2, 0, {0, 0}},
      {"one open shell, doubly excited spectator", {2, 1, 2, {}, 39}, 1, 2, {0, 2}},
  };
  for (const SinglesCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    setup(sc.c);
    const std::vector<double> hmat = start(Fam::singles);
    std::vector<int> sc_closed = sc.st, sc_open = sc.st;
    sc_closed[std::size_t(sc.k - 1)] = sc.s;
    sc_open[std::size_t(sc.k - 1)] = 1;
    const int X = find(sc_closed), Y = find(sc_open);
    if (sc.c.nopen == 0 && sc.s == 0 && sc.st == std::vector<int>{0, 0}) {
      EXPECT_EQ(X, 1);
      EXPECT_EQ(Y, 2 * sc.k);
    }
    // No spectator is open in these cases and there is at most one open shell, so the closed side
    // has a single spin function and CSF 1 is the whole configuration.
    ASSERT_EQ(ncf(X), 1);
    const double want = singles_closed_form(run_, sc.k, sc.s, sc.st);
    EXPECT_NEAR(element(hmat, X, 1, Y, 1), want, kSpinTol);
    if (sc.c.nopen == 1) {
      // Pair k triplet-coupled with the odd electron: only the exchange,
      // sqrt(3/2) (coef(g) - coef(u)) (g_k e|u_k e) up to its sign.
      ASSERT_EQ(ncf(Y), 2);
      // The triplet-coupled CSF takes the difference of the coefficients where the singlet one
      // takes their sum. For c1 = 0.8, c2 = -0.6 it is 1.4 from state 0 and -0.2 from state 2.
      // Only magnitudes are compared, as the sign depends on the phase of the spin function.
      const double cg = sc.s == 2 ? -c2(sc.k) : c1(sc.k), cu = sc.s == 2 ? c1(sc.k) : c2(sc.k);
      const double x = woxint.xgu(sc.k, 2 * run_.nwox + 1);
      EXPECT_NEAR(std::fabs(element(hmat, X, 1, Y, 2)), std::sqrt(1.5) * std::fabs((cg - cu) * x), kSpinTol);
    } else {
      ASSERT_EQ(ncf(Y), 1);
    }
  }
}

// ---------------------------------------------------------------------------
// The formulas term by term, through the same walk: families that spell the
// elements out sum by sum, orbital by orbital, against the real ones on
// every entry of rich configuration spaces.

class LiteralDoubles : public woxsweep::Family {
 public:
  explicit LiteralDoubles(int nwox) : nwox_(nwox) {}
  int unit() const override { return punit::iointd; }
  int width() const override { return 3; }
  int entries() const override { return ciconf.nintd; }
  int record_length() const override { return ciconf.lenintd; }
  void adjust(woxsweep::Entry& e) const override { e.pat1(e.k) = 2; }
  // elements reads cimf.hcl, a shared block that depends on the closed pairs of the entry, so it
  // has to be refilled for each entry before its elements are formed.
  void prepare(const woxsweep::Entry& e) override { MKHSOP2(e.nclosed, e.closed.data(), cimf.hcl.data(), nwox_); }
  std::pair<int, int> spin_units(const woxsweep::Entry& e, int p) const override {
    return {std::min(e.k, p), std::max(e.k, p)};
  }
  void elements(const woxsweep::Entry& e, const woxsweep::Couplings& c, double* h) override {
    const int k = e.k, g = cidrv.iporb(k, 1), u = cidrv.iporb(k, 2);
    for (int a = 1; a <= e.n1; ++a)
      for (int b = 1; b <= e.n2; ++b) {
        // The Coulomb and one-electron parts leave the spin function alone and carry z; exchange
        // can couple different spin functions and goes through S instead, so it is added even
        // where z is zero.
        const int z = c.same(a, b);
        double E[2];
        for (int io = 0; io < 2; ++io) {
          const int o = io == 0 ? g : u;
          double v = z * (2 * cimf.hcl(pk(o, o)) + woxint.jci(pk(o, o)));
          for (int p = 1; p <= e.nunit; ++p) {
            if (p == k || e.pat1(p) == 0) continue;
            const int d = e.slot_of(p);
            for (int r = 1; r <= 2; ++r) {
              const int q = cidrv.iporb(p, r);
              if (p <= nwox_) {
                const bool open = e.pat1(p) == 1;
                const double w = open ? 1 : 2;
                const double n = open ? 1 : (r == 1 ? c2(p) * c2(p) : c1(p) * c1(p));
                // An open pair has one electron in each orbital, so each has its own coupling
                // position. A doubly excited pair is a spin singlet in either orbital, and
                // position 1 serves both.
                const int m = open ? r : 1;
                // w is the number of electrons in the orbital, n the weight of that occupation.
                // For agreement with doubles_closed_form the coupling must be -1/2 on the spin
                // diagonal: a doubly excited pair then gives 4J - 2K, an open orbital 2J - K.
                v += n * (z * 2 * w * woxint.jci(pk(o, q)) + 2 * w * woxint.kci(pk(o, q)) * c.S(a, b, d, m));
              } else if (q != 0) {
                // Units past nwox_ are open shells, whose integrals are in jop and kop. A unit
                // with a single electron has 0 as its second orbital, which must be skipped before
                // any table is indexed with it.
                v += z * 2 * woxint.jop(pk(o, q)) + 2 * woxint.kop(pk(o, q)) * c.S(a, b, d, r);
              }
            }
          }
          E[io] = v;
        }
        const double kterm = (c1(k) * c1(k) - c2(k) * c2(k)) * woxint.kci(pk(g, u));
        h[(a - 1) + woxsweep::ldsef * (b - 1)] = c1(k) * c2(k) * (E[1] - E[0]) + z * kterm;
      }
  }

 private:
  int nwox_;
};

class LiteralSingles : public woxsweep::Family {
 public:
  explicit LiteralSingles(int nwox) : nwox_(nwox) {}
  int unit() const override { return punit::ioints; }
  int width() const override { return 3; }
  int entries() const override { return ciconf.nints; }
  int record_length() const override { return ciconf.lenints; }
  void prepare(const woxsweep::Entry& e) override {
    // Fills the operator with its (g,u) places, which elements needs for the transition g to u;
    // the hcl used by the doubles is a separate array.
    MKHSOPFULL2(e.nclosed, e.closed.data(), cimf.hclf.data(), nwox_);
  }
  std::pair<int, int> spin_units(const woxsweep::Entry& e, int p) const override { return {p, e.k}; }
  void elements(const woxsweep::Entry& e, const woxsweep::Couplings& c, double* h) override {
    const int k = e.k, g = cidrv.iporb(k, 1), u = cidrv.iporb(k, 2);
    // An entry may have pair k open on either side. The state on the other side is the closed one,
    // and it decides the coefficients.
    const int s = e.pat1(k) == 1 ? e.pat2(k) : e.pat1(k);
    const double coef[2] = {s == 2 ? -c2(k) : c1(k), s == 2 ? c1(k) : c2(k)};
    // The spectator orbitals q with their weight w_p f_r.
    std::vector<std::pair<int, double>> qs;
    std::vector<int> unit_of, pos_of;
    for (int p = 1; p <= e.nunit; ++p) {
      // Pairs in state 0 are left out because hclf already holds their field; adding them here
      // would count them twice.
      if (p == k || e.pat1(p) == 0) continue;
      for (int r = 1; r <= 2; ++r) {
        const int q = cidrv.iporb(p, r);
        if (q == 0) continue;
        double wf = 1;
        if (p <= nwox_ && e.pat1(p) == 2) wf = 2 * (r == 1 ? c2(p) * c2(p) : c1(p) * c1(p));
        qs.push_back({q, wf});
        unit_of.push_back(p);
        pos_of.push_back(r);
      }
    }
    double T = 0;
    for (int io = 0; io < 2; ++io) {
      const int o = io == 0 ? g : u;
      double t = cimf.hclf(pk(g, u)) + woxint.tgu(k, o);
      for (const auto& [q, wf] : qs) t += wf * woxint.tgu(k, q);
      // T gathers what does not touch the spin functions. The integral tgu(k, o) is the field of
      // the electron of pair k that stays in o, so it differs between the two terms, while hclf
      // and the spectator sum are the same in both.
      T += coef[io] * t;
    }
    for (int a = 1; a <= e.n1; ++a)
      for (int b = 1; b <= e.n2; ++b) {
        double X = 0;
        for (int io = 0; io < 2; ++io) {
          const int other = io == 0 ? 2 : 1;  // position of the orbital of k other than o
          double x = 0;
          for (std::size_t i = 0; i < qs.size(); ++i) {
            const int p = unit_of[i], r = pos_of[i];
            // The lower-numbered unit has positions 1 and 2 of the coupling, the higher one 3 and
            // 4, so the order of k and p decides the arguments. With other = 2 and r = 1 it is
            // itab(2, 3) for k below p and itab(1, 4) for k above p.
            const int mu = k < p ? itab(other, 2 + r) : itab(r, 2 + other);
            x += qs[i].second * c.S(a, b, e.slot_of(p), mu) * woxint.xgu(k, qs[i].first);
          }
          X += coef[io] * x;
        }
        h[(a - 1) + woxsweep::ldsef * (b - 1)] = std::sqrt(2.0) * (c.same(a, b) * T + X);
      }
  }

 private:
  int nwox_;
};

TEST_F(IntraWalk, ElementsAreTheirFormulasOnEveryEntry) {
  const std::vector<CiCase> cases = {
      {3, 1, 2, {}, 41}, {3, 2, 1, {}, 42}, {4, 0, 1, {}, 43}, {2, 3, 4, {}, 44}, {2, 3, 2, {}, 45}, {3, 0, 3, {}, 46}, {2, 2, 3, {}, 47}};
  for (const CiCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nwox " << c.nwox << " nopen " << c.nopen << " multip " << c.multip);
    setup(c);
    ASSERT_GT(run_.ncsf, 0);
    for (Fam f : {Fam::doubles, Fam::singles}) {
      // Besides giving the matrix to test, start writes the position list for this case, so it has
      // to come before the sweep below, which fills want through the same kind of walk.
      const std::vector<double> got = start(f);
      std::vector<double> want(got.size(), 0.0), v1(std::size_t(civec.reclen)), v2(v1.size());
      std::vector<std::int32_t> i1(std::size_t(ciconf.lenconf)), i2(i1.size());
      std::vector<std::int32_t> list(std::size_t(std::max({1, ciconf.lenintd, ciconf.lenints})));
      const woxsweep::Buffers b = woxsweep::start_buffers(i1.data(), i2.data(), list.data(), v1.data(), v2.data(),
                                                          want.data(), run_.srs.data(), run_.sij.data());
      LiteralDoubles ld(run_.nwox);
      LiteralSingles ls(run_.nwox);
      woxsweep::Family& fam = f == Fam::doubles ? static_cast<woxsweep::Family&>(ld) : ls;
      woxsweep::sweep(fam, woxsweep::Variant::start, run_.nwox, run_.maxexc, run_.nopen, b);
      int nonzero = 0;
      for (std::size_t x = 0; x < got.size(); ++x) {
        ASSERT_NEAR(got[x], want[x], kTol) << (f == Fam::doubles ? "doubles" : "singles") << " at " << x % 300 + 1
                                           << "," << x / 300 + 1;
        // Two matrices of zeros would agree as well, so the test also asks that the formulas gave
        // at least one element.
        nonzero += want[x] != 0.0;
      }
      EXPECT_GT(nonzero, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The density variants.

TEST_F(IntraWalk, DoublesDensityMovesWeightFromGToU) {
  for (const CiCase& c : {CiCase{3, 0, 1, {}, 51}, CiCase{2, 3, 2, {}, 52}}) {
    setup(c);
    std::mt19937_64 g(c.seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::vector<double> v(std::size_t(run_.ncsf));
    for (double& x : v) x = uni(g);
    // The second vector is a constant 5 that does not enter the expected density, so any use of it
    // in place of the first shows up as a large deviation.
    woxtest::write_vectors(punit::iovec2, {v, std::vector<double>(v.size(), 5.0)});
    civec.resetflag = 1;
    ciden = ciden_blk{};
    std::vector<double> s1(std::size_t(civec.reclen)), s2(s1.size()), v1(s1.size()), v2(s1.size());
    std::vector<std::int32_t> i1(std::size_t(ciconf.lenconf)), i2(i1.size()), id(std::size_t(ciconf.lenintd));
    INTRADPSD(run_.nwox, run_.maxexc, run_.nopen, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(),
              id.data(), run_.srs.data(), run_.sij.data());
    // Every couple of configurations that differ only in pair k, 0 in the
    // first and 2 in the second; the same spin function on both sides.
    std::vector<double> want(std::size_t(woxlim::packed(woxlim::mxorb)), 0.0);
    for (int x = 1; x <= ciconf.nconf; ++x)
      for (int y = 1; y <= ciconf.nconf; ++y)
        for (int k = 1; k <= run_.nwox; ++k) {
          // Requiring 0 in x and 2 in y takes each couple once although both loops run over the
          // whole list; the factor 4 below accounts for the reverse order.
          bool ok = run_.state(confs_[std::size_t(x - 1)], k) == 0 && run_.state(confs_[std::size_t(y - 1)], k) == 2;
          for (int p = 1; p <= run_.nwox && ok; ++p)
            if (p != k) ok = run_.state(confs_[std::size_t(x - 1)], p) == run_.state(confs_[std::size_t(y - 1)], p);
          if (!ok) continue;
          double w = 0;
          for (int a = 1; a <= ncf(x); ++a) w += v[std::size_t(offset(x) + a - 1)] * v[std::size_t(offset(y) + a - 1)];
          // The product of G and D has -c1 c2 on g^2 and +c1 c2 on u^2, times two electrons and
          // two orders of the couple. For c1 = 0.8, c2 = -0.6 and w = 1, g gains 1.92 and u loses
          // 1.92, so the trace does not change.
          want[std::size_t(pk(2 * k - 1, 2 * k - 1) - 1)] -= 4 * c1(k) * c2(k) * w;
          want[std::size_t(pk(2 * k, 2 * k) - 1)] += 4 * c1(k) * c2(k) * w;
        }
    for (int x = 1; x <= woxlim::packed(woxlim::mxorb); ++x)
      EXPECT_NEAR(ciden.den(x), want[std::size_t(x - 1)], kTol) << "place " << x;
  }
}

TEST_F(IntraWalk, SinglesDensityOfOnePair) {
  // One CI pair: reference, open, doubly excited; one CSF each.
  setup({1, 0, 1, {{0.8, -0.6}}, 61});
  ASSERT_EQ(run_.ncsf, 3);
  const std::vector<double> v = {0.7, -0.4, 0.3};
  woxtest::write_vectors(punit::iovec2, {v, {9.0, 9.0, 9.0}});
  civec.resetflag = 1;
  ciden = ciden_blk{};
  std::vector<double> s1(std::size_t(civec.reclen)), s2(s1.size()), v1(s1.size()), v2(s1.size());
  std::vector<std::int32_t> i1(std::size_t(ciconf.lenconf)), i2(i1.size()), is(std::size_t(ciconf.lenints));
  NINTRASPSD(1, 1, 0, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(), is.data(), run_.srs.data(),
             run_.sij.data());
  // (ref, open): coef c1 + c2; (open, doubly excited): -c2 + c1.
  const double want = std::sqrt(2.0) * 2 * ((0.8 - 0.6) * 0.7 * -0.4 + (0.8 + 0.6) * -0.4 * 0.3);
  // Place 2 is the packed (2,1), which holds (g,u) and (u,g) together, hence the factor 2. The
  // bracket is 0.2 * -0.28 + 1.4 * -0.12 = -0.224, so the expected value is about -0.634. Single
  // excitations add nothing to the diagonal places 1 and 3.
  EXPECT_NEAR(ciden.den(2), want, kTol);
  EXPECT_EQ(ciden.den(1), 0.0);
  EXPECT_EQ(ciden.den(3), 0.0);
}

// ---------------------------------------------------------------------------
// More slots than the spin coupling store holds: the walk is told of 29
// open-shell units beside a real list.

TEST_F(IntraWalk, MoreThan28SlotsEndTheRun) {
  setup({2, 0, 1, {}, 71});
  index_list();
  woxtest::write_vectors(punit::iovec2, {std::vector<double>(std::size_t(run_.ncsf), 0.0),
                                         std::vector<double>(std::size_t(run_.ncsf), 0.0)});
  civec.resetflag = 1;
  fio::flush_all();
  // Two open shells make one unit, so 58 of them give the 29 units. Only this argument is
  // inflated; the lists and spin data are those of the job without open shells.
  const int nopen = 58;
  struct Variant {
    const char* name;
    bool line;  // " IDNM TOO BIG" before the fatal message
    int which;
  };
  for (const Variant& var : {Variant{"INTRADPS0", false, 0}, Variant{"INTRADPS", true, 1}, Variant{"INTRADPSD", true, 2},
                             Variant{"NINTRASPS0", false, 3}, Variant{"NINTRASPS", false, 4},
                             Variant{"NINTRASPSD", false, 5}}) {
    SCOPED_TRACE(var.name);
    const std::string name = std::string("out_") + var.name;
    const Lines msg = dir_.fatal_message(
        [&] {
          // The buffers are made inside the call, so each variant starts from fresh memory and the
          // sizes follow the real job, not the inflated nopen.
          std::vector<double> hmat(90000), s1(std::size_t(civec.reclen)), s2(s1.size()), v1(s1.size()), v2(s1.size());
          std::vector<std::int32_t> i1(std::size_t(ciconf.lenconf)), i2(i1.size());
          std::vector<std::int32_t> list(std::size_t(std::max(ciconf.lenintd, ciconf.lenints)));
          const int n = run_.nwox, m = run_.maxexc;
          double* srs = run_.srs.data();
          double* sij = run_.sij.data();
          ZEROSIG(3, s1.data());
          switch (var.which) {
            case 0: INTRADPS0(n, m, nopen, i1.data(), i2.data(), list.data(), v1.data(), v2.data(), hmat.data(), srs, sij); break;
            case 1: INTRADPS(n, m, nopen, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(), list.data(), srs, sij); break;
            case 2: INTRADPSD(n, m, nopen, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(), list.data(), srs, sij); break;
            case 3: NINTRASPS0(n, m, nopen, i1.data(), i2.data(), list.data(), v1.data(), v2.data(), hmat.data(), srs, sij); break;
            case 4: NINTRASPS(n, m, nopen, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(), list.data(), srs, sij); break;
            default: NINTRASPSD(n, m, nopen, 3, s1.data(), s2.data(), v1.data(), v2.data(), i1.data(), i2.data(), list.data(), srs, sij); break;
          }
        },
        name);
    EXPECT_EQ(msg.size(), 1u);
    const Lines out = dir_.lines(name);
    int idnm = 0;
    for (const std::string& l : out) idnm += l == " IDNM TOO BIG";
    // Of the six variants only INTRADPS and INTRADPSD print the extra line. The count also pins
    // its absence in the others, and where it appears it must be the first line of the output.
    EXPECT_EQ(idnm, var.line ? 1 : 0);
    if (var.line) {
      EXPECT_EQ(out.front(), " IDNM TOO BIG");
    }
  }
}

}  // namespace
