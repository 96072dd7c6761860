// The integral transformation of the CI and the GVB energy breakdown, on
// synthetic data: an orthonormal AO basis with a random symmetric h and
// random 8-fold-symmetric two-electron integrals, a random orthogonal set of
// MOs, and the Coulomb and exchange operators the store must hold built from
// them. Every table entry is checked against MO integrals formed directly by
// a four-index transformation, and the energies against expectation values
// of the GVB wavefunction by Slater-Condon rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_tran.hpp"
#include "tests/support/store.hpp"

namespace {

using Lines = std::vector<std::string>;

struct Pair {
  int g, u;
  double theta;  // c1 = cos, c2 = -sin
  int flag;      // restricted-CI flag; 1 = a CI pair
};

struct Case {
  const char* name;
  std::vector<int> naf;  // functions per atom (strips)
  int mxstrip;
  int ncore, nopen;
  std::vector<Pair> pairs;
};

// Synthetic AO data and its MO integrals.
class Model {
 public:
  explicit Model(int n, unsigned seed) : n_(n), h_(std::size_t(n) * n), eri_(std::size_t(n) * n * n * n), m_(h_.size()) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) h_[ix(i, j)] = h_[ix(j, i)] = u(g);
    for (int p = 0; p < n; ++p)
      for (int q = 0; q <= p; ++q)
        for (int r = 0; r < n; ++r)
          for (int s = 0; s <= r; ++s) {
            if (p * (p + 1) / 2 + q < r * (r + 1) / 2 + s) continue;
            const double v = 0.5 * u(g);
            const std::array<std::array<int, 4>, 8> same = {{{p, q, r, s}, {q, p, r, s}, {p, q, s, r}, {q, p, s, r},
                                                             {r, s, p, q}, {s, r, p, q}, {r, s, q, p}, {s, r, q, p}}};
            for (const auto& [a, b, c, d] : same) eri_[ix4(a, b, c, d)] = v;
          }
    // Orthogonal MOs: Gram-Schmidt on random columns.
    for (double& x : m_) x = u(g);
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < j; ++k) {
        double d = 0.0;
        for (int i = 0; i < n; ++i) d += m_[ix(i, j)] * m_[ix(i, k)];
        for (int i = 0; i < n; ++i) m_[ix(i, j)] -= d * m_[ix(i, k)];
      }
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += m_[ix(i, j)] * m_[ix(i, j)];
      for (int i = 0; i < n; ++i) m_[ix(i, j)] /= std::sqrt(d);
    }
    // (pq|rs) over MOs, one index at a time.
    std::vector<double> a = eri_, b(a.size());
    for (int step = 0; step < 4; ++step) {
      // Transform the first index and rotate it to the back.
      for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q)
          for (int r = 0; r < n; ++r)
            for (int s = 0; s < n; ++s) {
              double v = 0.0;
              for (int mu = 0; mu < n; ++mu) v += m_[ix(mu, s)] * a[ix4(mu, p, q, r)];
              b[ix4(p, q, r, s)] = v;
            }
      a.swap(b);
    }
    mo_ = a;
    hmo_.assign(h_.size(), 0.0);
    for (int p = 0; p < n; ++p)
      for (int q = 0; q < n; ++q) {
        double v = 0.0;
        for (int mu = 0; mu < n; ++mu)
          for (int nu = 0; nu < n; ++nu) v += m_[ix(mu, p)] * h_[ix(mu, nu)] * m_[ix(nu, q)];
        hmo_[ix(p, q)] = v;
      }
  }

  int n() const { return n_; }
  const std::vector<double>& h() const { return h_; }
  const std::vector<double>& m() const { return m_; }
  // MO values, 1-based MO numbers.
  double hmo(int p, int q) const { return hmo_[ix(p - 1, q - 1)]; }
  double mo(int p, int q, int r, int s) const { return mo_[ix4(p - 1, q - 1, r - 1, s - 1)]; }

  // AO density a b^T of MOs a, b (1-based).
  std::vector<double> density(int a, int b) const {
    std::vector<double> d(h_.size());
    for (int l = 0; l < n_; ++l)
      for (int s = 0; s < n_; ++s) d[ix(l, s)] = m_[ix(l, a - 1)] * m_[ix(s, b - 1)];
    return d;
  }
  // J[D](mu,nu) = sum (mu nu|lam sig) D(lam,sig); K[D](mu,nu) = sum (mu lam|nu sig) D(lam,sig).
  std::vector<double> coulomb(const std::vector<double>& d) const { return contract(d, false); }
  std::vector<double> exchange(const std::vector<double>& d) const { return contract(d, true); }

 private:
  std::size_t ix(int i, int j) const { return std::size_t(i) + std::size_t(n_) * j; }
  std::size_t ix4(int a, int b, int c, int d) const { return std::size_t(a) + std::size_t(n_) * (b + std::size_t(n_) * (c + std::size_t(n_) * d)); }
  std::vector<double> contract(const std::vector<double>& d, bool ex) const {
    std::vector<double> r(h_.size(), 0.0);
    for (int mu = 0; mu < n_; ++mu)
      for (int nu = 0; nu < n_; ++nu) {
        double v = 0.0;
        for (int l = 0; l < n_; ++l)
          for (int s = 0; s < n_; ++s) v += (ex ? eri_[ix4(mu, l, nu, s)] : eri_[ix4(mu, nu, l, s)]) * d[ix(l, s)];
        r[ix(mu, nu)] = v;
      }
    return r;
  }
  int n_;
  std::vector<double> h_, eri_, m_, mo_, hmo_;
};

// <Psi|H|Psi> / <Psi|Psi> of a combination of determinants over spin
// orbitals (2p-1 alpha, 2p beta of MO p), by Slater-Condon rules.
class SlaterCondon {
 public:
  struct Term {
    double c;
    std::vector<int> so;  // in any order; the sign of sorting is taken in
  };
  explicit SlaterCondon(const Model& md) : md_(md) {}

  double energy(std::vector<Term> psi) const {
    for (Term& t : psi) {
      int inv = 0;
      for (std::size_t i = 0; i < t.so.size(); ++i)
        for (std::size_t j = i + 1; j < t.so.size(); ++j) inv += t.so[i] > t.so[j];
      if (inv % 2) t.c = -t.c;
      std::sort(t.so.begin(), t.so.end());
    }
    double num = 0.0, den = 0.0;
    for (const Term& a : psi) {
      den += a.c * a.c;
      for (const Term& b : psi) num += a.c * b.c * element(a.so, b.so);
    }
    return num / den;
  }

 private:
  static int spat(int s) { return (s + 1) / 2; }
  static int spin(int s) { return s % 2; }
  double h1(int p, int q) const { return spin(p) == spin(q) ? md_.hmo(spat(p), spat(q)) : 0.0; }
  // <pq|rs> = [pr|qs]
  double g2(int p, int q, int r, int s) const {
    if (spin(p) != spin(r) || spin(q) != spin(s)) return 0.0;
    return md_.mo(spat(p), spat(r), spat(q), spat(s));
  }
  double anti(int p, int q, int r, int s) const { return g2(p, q, r, s) - g2(p, q, s, r); }
  // Applies a (create = false) or a+ to the sorted occupation list: the sign,
  // 0 when the result vanishes.
  static int apply(std::vector<int>& occ, int s, bool create) {
    const auto it = std::lower_bound(occ.begin(), occ.end(), s);
    const bool there = it != occ.end() && *it == s;
    if (there == create) return 0;
    const int below = static_cast<int>(it - occ.begin());
    if (create) occ.insert(it, s);
    else occ.erase(it);
    return below % 2 ? -1 : 1;
  }
  double element(const std::vector<int>& d1, const std::vector<int>& d2) const {
    std::vector<int> holes, parts;
    std::set_difference(d1.begin(), d1.end(), d2.begin(), d2.end(), std::back_inserter(holes));
    std::set_difference(d2.begin(), d2.end(), d1.begin(), d1.end(), std::back_inserter(parts));
    if (holes.size() == 0) {
      double e = 0.0;
      for (int i : d1) e += h1(i, i);
      for (int i : d1)
        for (int j : d1) e += 0.5 * anti(i, j, i, j);
      return e;
    }
    std::vector<int> occ = d1;
    int sign = 1;
    if (holes.size() == 1) {
      sign *= apply(occ, holes[0], false);
      sign *= apply(occ, parts[0], true);
      double e = h1(parts[0], holes[0]);
      for (int j : d1)
        if (j != holes[0]) e += anti(parts[0], j, holes[0], j);
      return sign * e;
    }
    if (holes.size() == 2) {
      // d2 = sign a+_p1 a+_p2 a_h2 a_h1 d1
      sign *= apply(occ, holes[0], false);
      sign *= apply(occ, holes[1], false);
      sign *= apply(occ, parts[1], true);
      sign *= apply(occ, parts[0], true);
      return sign * anti(parts[0], parts[1], holes[0], holes[1]);
    }
    return 0.0;
  }
  const Model& md_;
};

constexpr double kSentinel = 99.0;

class WoxTran : public StoreTest<::testing::TestWithParam<Case>> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const Case& c = GetParam();
    open_store(c.naf, c.mxstrip);
    orbcnt = orbcnt_blk{};
    paircnt = paircnt_blk{};
    gvbci = gvbci_blk{};
    cipairs = cipairs_blk{};
    for (auto* t : {&woxint.jci, &woxint.kci, &woxint.heff, &woxint.jop, &woxint.kop}) std::fill(t->begin(), t->end(), kSentinel);
    for (auto* t : {&woxint.pgu1, &woxint.pgu2, &woxint.pgu3}) std::fill(t->begin(), t->end(), kSentinel);
    for (auto* t : {&woxint.tgu, &woxint.xgu}) std::fill(t->begin(), t->end(), kSentinel);
    woxint.ecore = woxint.eoutside = woxint.eopen = kSentinel;
    orbcnt.ncore = c.ncore;
    orbcnt.nopen = c.nopen;
    orbcnt.nocc = c.ncore + c.nopen + 2 * static_cast<int>(c.pairs.size());
    paircnt.npair = static_cast<int>(c.pairs.size());
    for (int i = 1; i <= paircnt.npair; ++i) {
      const Pair& p = c.pairs[std::size_t(i - 1)];
      gvbci.iorbpr(i, 1) = p.g;
      gvbci.iorbpr(i, 2) = p.u;
      gvbci.cipr(i, 1) = std::cos(p.theta);
      gvbci.cipr(i, 2) = -std::sin(p.theta);
      cipairs.ciflag(i) = p.flag;
      if (p.flag == 1) {
        ci_.push_back(i);
        cimo_.push_back(p.g);
        cimo_.push_back(p.u);
      }
    }
    cipairs.nwox = static_cast<int>(ci_.size());
    enrgs.energy(2) = 1.25;
  }

  // Stores the matrices the transformation reads. The first CI pair's
  // transition operators and every third transition matrix stay unwritten:
  // they must not be read.
  void store(const Model& md) {
    const Case& c = GetParam();
    put(6, md.m());
    put(17, md.h());
    std::vector<double> dc(md.h().size(), 0.0);
    for (int k = 1; k <= c.ncore; ++k) {
      const std::vector<double> d = md.density(k, k);
      for (std::size_t x = 0; x < d.size(); ++x) dc[x] += d[x];
    }
    put(1001, md.coulomb(dc));
    put(1002, md.exchange(dc));
    int base = 1003;
    bool first_ci = true;
    for (const Pair& p : c.pairs) {
      for (int o : {p.g, p.u}) {
        put(base++, md.coulomb(md.density(o, o)));
        put(base++, md.exchange(md.density(o, o)));
      }
      if (p.flag == 1) {
        if (!first_ci) {
          const std::vector<double> d = md.density(p.u, p.g);  // D(lam,sig) = u_lam g_sig
          put(base, md.coulomb(d));
          put(base + 1, md.exchange(d));
        }
        first_ci = false;
        base += 3;
      }
    }
    for (int m = 1; m <= c.nopen; ++m) {
      const int o = c.ncore + m;
      put(base++, md.coulomb(md.density(o, o)));
      put(base++, md.exchange(md.density(o, o)));
    }
  }
  void put(int irec, std::vector<double> a) {
    int nr = basdim.nfb, nc = basdim.nfb;
    WRSTRIP(nr, nc, irec, 0, a.data());
  }
  void run() {
    const std::size_t nn = std::size_t(basdim.nfb) * basdim.nfb;
    std::vector<double> w(5 * nn, -7.0);
    LTRANWOX(w.data(), w.data() + nn, w.data() + 2 * nn, w.data() + 3 * nn, w.data() + 4 * nn);
  }

  // The GVB wavefunction restricted to the core, optionally the open shells
  // (alpha), and the pairs selected.
  template <class Sel>
  double energy(const Model& md, bool open, Sel pick) const {
    const Case& c = GetParam();
    std::vector<SlaterCondon::Term> psi{{1.0, {}}};
    for (int k = 1; k <= c.ncore; ++k)
      for (auto& t : psi) t.so.insert(t.so.end(), {2 * k - 1, 2 * k});
    if (open)
      for (int m = 1; m <= c.nopen; ++m)
        for (auto& t : psi) t.so.push_back(2 * (c.ncore + m) - 1);
    for (const Pair& p : c.pairs) {
      if (!pick(p)) continue;
      std::vector<SlaterCondon::Term> next;
      for (const auto& t : psi) {
        SlaterCondon::Term a = t, b = t;
        a.c *= std::cos(p.theta);
        a.so.insert(a.so.end(), {2 * p.g - 1, 2 * p.g});
        b.c *= -std::sin(p.theta);
        b.so.insert(b.so.end(), {2 * p.u - 1, 2 * p.u});
        next.push_back(a);
        next.push_back(b);
      }
      psi = next;
    }
    return SlaterCondon(md).energy(psi);
  }

  std::vector<int> ci_;    // pair of each CI pair
  std::vector<int> cimo_;  // MO of each CI orbital
};

// The frozen-core operator over MOs from the MO integrals.
double fc(const Model& md, int ncore, int p, int q) {
  double v = md.hmo(p, q);
  for (int c = 1; c <= ncore; ++c) v += 2.0 * md.mo(p, q, c, c) - md.mo(p, c, q, c);
  return v;
}

// Value of a breakdown line: " " text "  " F18.11.
double line_value(const std::string& line, const std::string& text) {
  const std::string head = " " + text + "  ";
  EXPECT_EQ(line.substr(0, head.size()), head);
  const std::string field = line.size() > head.size() ? line.substr(head.size()) : "";
  EXPECT_EQ(field.size(), 18u) << line;
  const auto dot = field.find('.');
  EXPECT_EQ(field.size() - dot - 1, 11u) << line;
  return std::stod(field);
}

TEST_P(WoxTran, TablesEnergiesAndStoredMatrices) {
  const Case& c = GetParam();
  const Model md(basdim.nfb, 20240u + static_cast<unsigned>(basdim.nfb));
  store(md);
  run();

  const int nwox = cipairs.nwox, ncore = c.ncore, nopen = c.nopen;
  const double tol = 1e-12;
  auto ci_g = [&](int k) { return cimo_[std::size_t(2 * k - 2)]; };
  auto ci_u = [&](int k) { return cimo_[std::size_t(2 * k - 1)]; };
  // CI orbitals, then the open orbitals, by MO.
  std::vector<int> orb = cimo_;
  for (int m = 1; m <= nopen; ++m) orb.push_back(ncore + m);
  const int nall = static_cast<int>(orb.size());
  auto mo_of = [&](int b) { return orb[std::size_t(b - 1)]; };

  for (int a = 1; a <= 2 * nwox; ++a)
    for (int b = 1; b <= a; ++b) {
      const int p = mo_of(a), q = mo_of(b);
      EXPECT_NEAR(woxint.jci(ipack(a, b)), md.mo(p, p, q, q), tol) << a << "," << b;
      EXPECT_NEAR(woxint.kci(ipack(a, b)), md.mo(p, q, p, q), tol) << a << "," << b;
    }
  for (int k = 1; k <= nwox; ++k)
    for (int b = 1; b <= nall; ++b) {
      const int g = ci_g(k), u = ci_u(k), q = mo_of(b);
      EXPECT_NEAR(woxint.tgu(k, b), md.mo(g, u, q, q), tol) << k << "," << b;
      EXPECT_NEAR(woxint.xgu(k, b), md.mo(g, q, u, q), tol) << k << "," << b;
    }
  for (int k = 1; k <= nwox; ++k)
    for (int l = 1; l < k; ++l) {
      const int gk = ci_g(k), uk = ci_u(k), gl = ci_g(l), ul = ci_u(l);
      EXPECT_NEAR(woxint.pgu1(ipack(k, l)), md.mo(gl, ul, gk, uk), tol);
      EXPECT_NEAR(woxint.pgu2(ipack(k, l)), md.mo(gk, ul, gl, uk), tol);
      EXPECT_NEAR(woxint.pgu3(ipack(k, l)), md.mo(gk, gl, uk, ul), tol);
    }
  // Untouched: the diagonal of pgu, and everything with one CI pair.
  for (int k = 1; k <= std::max(nwox, 1); ++k) {
    EXPECT_EQ(woxint.pgu1(ipack(k, k)), kSentinel);
    EXPECT_EQ(woxint.pgu2(ipack(k, k)), kSentinel);
    EXPECT_EQ(woxint.pgu3(ipack(k, k)), kSentinel);
  }

  // heff: Fc plus the pairs outside the CI; cleared elsewhere.
  bool all_ci = true;
  for (const Pair& p : c.pairs) all_ci = all_ci && p.flag == 1;
  for (int k = 1; k <= nwox; ++k) {
    const int g = ci_g(k), u = ci_u(k);
    double hgg = fc(md, ncore, g, g), huu = fc(md, ncore, u, u), hgu = fc(md, ncore, g, u);
    if (all_ci) {
      EXPECT_NEAR(woxint.heff(ipack(2 * k - 1, 2 * k - 1)), hgg, tol);
      EXPECT_NEAR(woxint.heff(ipack(2 * k, 2 * k)), huu, tol);
      EXPECT_NEAR(woxint.heff(ipack(2 * k, 2 * k - 1)), hgu, tol);
    }
    for (const Pair& p : c.pairs) {
      if (p.flag == 1) continue;
      for (auto [o, cf] : {std::pair{p.g, std::cos(p.theta)}, std::pair{p.u, -std::sin(p.theta)}}) {
        hgg += cf * cf * (2.0 * md.mo(o, o, g, g) - md.mo(o, g, o, g));
        huu += cf * cf * (2.0 * md.mo(o, o, u, u) - md.mo(o, u, o, u));
        hgu += cf * cf * (2.0 * md.mo(g, u, o, o) - md.mo(g, o, u, o));
      }
    }
    EXPECT_NEAR(woxint.heff(ipack(2 * k - 1, 2 * k - 1)), hgg, tol) << k;
    EXPECT_NEAR(woxint.heff(ipack(2 * k, 2 * k)), huu, tol) << k;
    EXPECT_NEAR(woxint.heff(ipack(2 * k, 2 * k - 1)), hgu, tol) << k;
    for (int j = 1; j < 2 * k - 1; ++j) {
      EXPECT_EQ(woxint.heff(ipack(2 * k - 1, j)), 0.0);
      EXPECT_EQ(woxint.heff(ipack(2 * k, j)), 0.0);
    }
  }
  EXPECT_EQ(woxint.heff(ipack(woxlim::mxorb, woxlim::mxorb)), 0.0);

  // jop, kop: rows of the open orbitals only.
  for (int m = 1; m <= nopen; ++m) {
    const int row = 2 * nwox + m, om = ncore + m;
    for (int b = 1; b <= row; ++b) {
      const int q = mo_of(b);
      EXPECT_NEAR(woxint.jop(ipack(row, b)), md.mo(om, om, q, q), tol) << m << "," << b;
      EXPECT_NEAR(woxint.kop(ipack(row, b)), md.mo(om, q, om, q), tol) << m << "," << b;
    }
  }
  for (int a = 1; a <= 2 * nwox; ++a)
    for (int b = 1; b <= a; ++b) {
      EXPECT_EQ(woxint.jop(ipack(a, b)), kSentinel);
      EXPECT_EQ(woxint.kop(ipack(a, b)), kSentinel);
    }

  // Energies by Slater-Condon rules on parts of the wavefunction.
  auto any = [](const Pair&) { return true; };
  auto none = [](const Pair&) { return false; };
  auto outside = [](const Pair& p) { return p.flag != 1; };
  const double e_core = energy(md, false, none);
  // The pairs' interaction with the open shells counts with the open shells.
  const double e_pair = energy(md, false, any) - e_core;
  const double e_open = energy(md, true, any) - energy(md, false, any);
  const double e_out = energy(md, false, outside) - e_core;
  double e_eopen = energy(md, true, outside) - energy(md, false, outside);
  for (int m = 1; m <= nopen; ++m)
    for (int m2 = 1; m2 < m; ++m2) e_eopen += md.mo(ncore + m, ncore + m2, ncore + m, ncore + m2);
  EXPECT_NEAR(woxint.ecore, e_core, 1e-11);
  EXPECT_NEAR(woxint.eoutside, e_out, 1e-11);
  EXPECT_NEAR(woxint.eopen, e_eopen, 1e-11);
  if (all_ci) {
    EXPECT_EQ(woxint.eoutside, 0.0);
  }
  if (nopen == 0) {
    EXPECT_EQ(woxint.eopen, 0.0);
  }

  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 7u);
  EXPECT_NEAR(line_value(out[0], " Total Energy of GVB Wavefunction "), energy(md, true, any) + 1.25, 1e-10);
  EXPECT_EQ(out[1], "  ... Nuclear Repulsion Energy       " + std::string(5, ' ') + "1.25000000000");
  EXPECT_NEAR(line_value(out[2], " ... Hartree-Fock Core Energy     "), e_core, 1e-10);
  EXPECT_NEAR(line_value(out[3], " ... GVB Pair Contribution        "), e_pair, 1e-10);
  EXPECT_NEAR(line_value(out[4], " ... Open Shell Contribution      "), e_open, 1e-10);
  EXPECT_NEAR(line_value(out[5], " ... Non-WOX GVB Pair Energy      "), e_out, 1e-10);
  const std::string zero = std::string(5, ' ') + "0.00000000000";
  if (nopen == 0) {
    EXPECT_EQ(out[4], "  ... Open Shell Contribution        " + zero);
  }
  if (all_ci) {
    EXPECT_EQ(out[5], "  ... Non-WOX GVB Pair Energy        " + zero);
  }
  EXPECT_EQ(out[6], "  ");

  // h, Jc and Kc over all MOs in the store.
  const int off = 4 * paircnt.npair + 3 * nwox, n = basdim.nfb;
  std::vector<double> a(std::size_t(n) * n);
  for (int t = 0; t < 3; ++t) {
    RDSTRIP(n, n, 2003 + off + t, 0, a.data());
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q) {
        double want = t == 0 ? md.hmo(p, q) : 0.0;
        for (int k = 1; k <= ncore; ++k) want += t == 1 ? md.mo(p, q, k, k) : t == 2 ? md.mo(p, k, q, k) : 0.0;
        EXPECT_NEAR(a[std::size_t(p - 1) + std::size_t(n) * (q - 1)], want, tol) << t << ":" << p << "," << q;
      }
  }
}

const Case kCases[] = {
    // Pairs inside and outside the CI (flags 0 and 2 are not CI pairs), open
    // shells, pair orbitals out of MO order, three strips.
    {"mixed", {5, 4, 3}, 6, 2, 2, {{5, 10, 0.3, 1}, {9, 6, 0.2, 0}, {7, 8, 0.45, 1}, {11, 12, 0.15, 2}}},
    // Every pair flagged, no open shell.
    {"all_flagged", {4, 4}, 4, 1, 0, {{2, 5, 0.25, 1}, {3, 4, 0.4, 1}}},
    // One CI pair: nothing of pgu is set; a pair not flagged; one strip.
    {"one_ci_pair", {9}, 200, 1, 1, {{3, 6, 0.35, 0}, {4, 5, 0.2, 1}}},
    // No core, three open shells, three CI pairs and one outside, nocc = nfb.
    {"no_core", {6, 5}, 6, 0, 3, {{4, 9, 0.3, 1}, {5, 8, 0.5, 0}, {6, 7, 0.2, 1}, {10, 11, 0.4, 1}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, WoxTran, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Orbtran, BothMatricesNotSymmetric) {
  // M = [[1,2],[3,4],[0,1]] (3 x 2), A and B general: va = M(:,1)^T A M(:,2).
  basdim.nfb = 3;
  const double m[9] = {1, 3, 0, 2, 4, 1, 0, 0, 0};
  const double a[9] = {1, 0, 2, -1, 3, 0, 0, 1, 1};  // columns
  const double b[9] = {0, 1, 0, 2, 0, 0, 0, 0, 5};
  double va = 0.0, vb = 0.0;
  ORBTRAN(a, b, m, 1, 2, va, vb);
  // A M(:,2) = (2*1 + 4*-1 + 1*0, 2*0 + 4*3 + 1*1, 2*2 + 4*0 + 1*1) = (-2, 13, 5);
  // M(:,1) . that = -2 + 39 + 0 = 37.
  EXPECT_EQ(va, 37.0);
  // B M(:,2) = (2*0 + 4*2, 2*1, 5) = (8, 2, 5); M(:,1) . that = 8 + 6 = 14.
  EXPECT_EQ(vb, 14.0);
  ORBTRAN(a, b, m, 2, 1, va, vb);
  // A M(:,1) = (1 - 3, 9 + 0, 2) = (-2, 9, 2); M(:,2) . that = -4 + 36 + 2 = 34.
  EXPECT_EQ(va, 34.0);
  // B M(:,1) = (6, 1, 0); M(:,2) . that = 12 + 4 = 16.
  EXPECT_EQ(vb, 16.0);
}

}  // namespace
