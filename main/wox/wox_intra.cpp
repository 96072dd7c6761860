// Elements between configurations that differ in one CI pair k, through the
// shared list walk: the doubles (k in its GVB function in I, doubly excited
// in J; unit 92) and the singles (k open on one side, closed on the other;
// unit 91), with the pair mean-field table they read.
//
// An element is z (the same-function flag of the couple) times an entry
// constant plus a short sum of coefficient times S(a, b, slot, matrix):
// everything that does not depend on the couple is gathered once per entry,
// so a couple costs one multiply-add per spin term.
#include "main/wox/wox_intra.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "main/blocks/runtime.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_diag.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_sweep.hpp"

namespace {

using woxsweep::Couplings;
using woxsweep::Entry;
using woxsweep::Variant;

constexpr double sqrt2 = 1.4142135623730951;

// Spin terms of one entry: the coefficient of S(a, b, d, m), at most four
// matrices per slot.
struct SpinTerms {
  int n = 0;
  int d[4 * woxlim::mxslpair];
  int m[4 * woxlim::mxslpair];
  double c[4 * woxlim::mxslpair];
  // Places of S(1, 1, d, m) in sij, set once the leading dimension is known.
  std::size_t base[4 * woxlim::mxslpair];

  // Gathers coef(d, 1..4) of every slot that has one, dropping zeros.
  void collect(int nslot, const FArray<double, woxlim::mxslpair, 4>& coef) {
    n = 0;
    for (int s = 1; s <= nslot; ++s)
      for (int q = 1; q <= 4; ++q)
        if (coef(s, q) != 0.0) {
          d[n] = s;
          m[n] = q;
          c[n] = coef(s, q);
          ++n;
        }
  }
  void place(int ld) {
    const std::size_t ld2 = std::size_t(ld) * std::size_t(ld);
    for (int t = 0; t < n; ++t)
      base[t] = ld2 * (std::size_t(d[t] - 1) + std::size_t(woxlim::mxslpair) * std::size_t(m[t] - 1));
  }
};

// Clears coef(1..nslot, 1..4).
void clear_coef(FArray<double, woxlim::mxslpair, 4>& coef, int nslot) {
  for (int q = 1; q <= 4; ++q)
    for (int s = 1; s <= nslot; ++s) coef(s, q) = 0.0;
}

// Intra-pair doubles: g_k^2 -> u_k^2.
//   H = c1 c2 (E_u - E_g) + z (c1^2 - c2^2) kci(g_k, u_k),
//   E_o = z (2 hcl(o) + jci(o, o)) + the Coulomb and exchange terms of the
//         spectators of k (CI pairs in state 1 or 2, open-shell units).
class Doubles final : public woxsweep::Family {
 public:
  explicit Doubles(int nwox) : nwox_(nwox) {}
  int unit() const override { return punit::iointd; }
  int width() const override { return 3; }
  int entries() const override { return ciconf.nintd; }
  int record_length() const override { return ciconf.lenintd; }

  // Pair k is closed on both sides: it joins neither the closed list nor
  // the open patterns.
  void adjust(Entry& e) const override { e.pat1(e.k) = 2; }

  void prepare(const Entry& e) override {
    const int k = e.k;
    const int g = cidrv.iporb(k, 1), u = cidrv.iporb(k, 2);
    const double c1 = cidrv.cicoef1(k), c2 = cidrv.cicoef2(k);
    const double c12 = c1 * c2;
    MKHSOP2(e.nclosed, e.closed.data(), cimf.hcl.data(), nwox_);
    const double kterm = (c1 * c1 - c2 * c2) * woxint.kci(ipack(g, u));

    // z-part of E_u - E_g, and the exchange coefficients of every slot.
    double zpart = 2.0 * (cimf.hcl(ipack(u, u)) - cimf.hcl(ipack(g, g))) + woxint.jci(ipack(u, u)) -
                   woxint.jci(ipack(g, g));
    clear_coef(coef_, e.nslot);
    for (int p = 1; p <= e.nunit; ++p) {
      if (p == k || e.pat1(p) == 0) continue;
      const int d = e.slot_of(p);
      if (p <= nwox_) {
        // A CI spectator: state 1 weighs both orbitals 1, state 2 weighs
        // them with the squares of its doubly excited function's coefficients.
        const bool open = e.pat1(p) == 1;
        const double w = open ? 1.0 : 2.0;
        for (int r = 1; r <= 2; ++r) {
          const int q = cidrv.iporb(p, r);
          const double n = open ? 1.0 : (r == 1 ? cidrv.cicoef2(p) * cidrv.cicoef2(p) : cidrv.cicoef1(p) * cidrv.cicoef1(p));
          const int m = (open && r == 2) ? 2 : 1;
          const double f = n * 2.0 * w;
          zpart += f * (woxint.jci(ipack(u, q)) - woxint.jci(ipack(g, q)));
          coef_(d, m) += c12 * f * (woxint.kci(ipack(u, q)) - woxint.kci(ipack(g, q)));
        }
      } else {
        // An open-shell unit; the odd unit's missing orbital adds nothing.
        for (int r = 1; r <= 2; ++r) {
          const int q = cidrv.iporb(p, r);
          if (q == 0) continue;
          zpart += 2.0 * (woxint.jop(ipack(u, q)) - woxint.jop(ipack(g, q)));
          coef_(d, r) += c12 * 2.0 * (woxint.kop(ipack(u, q)) - woxint.kop(ipack(g, q)));
        }
      }
    }
    zconst_ = c12 * zpart + kterm;
    terms_.collect(e.nslot, coef_);
  }

  std::pair<int, int> spin_units(const Entry& e, int p) const override {
    return {std::min(e.k, p), std::max(e.k, p)};
  }

  void elements(const Entry& e, const Couplings& c, double* h) override {
    terms_.place(c.ld);
    const std::size_t ld = std::size_t(c.ld);
    for (int b = 1; b <= e.n2; ++b)
      for (int a = 1; a <= e.n1; ++a) {
        const std::size_t ab = std::size_t(a - 1) + ld * std::size_t(b - 1);
        double v = c.same(a, b) ? zconst_ : 0.0;
        for (int t = 0; t < terms_.n; ++t) v += terms_.c[t] * c.sij[terms_.base[t] + ab];
        h[(a - 1) + woxsweep::ldsef * (b - 1)] = v;
      }
  }

  // The density moves 4 c1 c2 w from the diagonal of g_k to that of u_k.
  void density(const Entry& e, const Couplings& c, int a, int b, double w) override {
    if (!c.same(a, b)) return;
    const int k = e.k;
    const int g = cidrv.iporb(k, 1), u = cidrv.iporb(k, 2);
    const double x = 4.0 * cidrv.cicoef1(k) * cidrv.cicoef2(k) * w;
    ciden.den(ipack(g, g)) -= x;
    ciden.den(ipack(u, u)) += x;
  }

  void slot_overflow(Variant v) const override {
    if (v != Variant::start) fio::lwrite(iout.iout, "IDNM TOO BIG");
  }

 private:
  int nwox_;
  double zconst_ = 0.0;
  FArray<double, woxlim::mxslpair, 4> coef_;
  SpinTerms terms_;
};

// Intra-pair singles: one electron of pair k between g_k and u_k.
//   H = sqrt2 (z T + X(a, b)), T the spin-free sum of the entry, X the
//   exchange of the excitation with the spectators through S.
class Singles final : public woxsweep::Family {
 public:
  explicit Singles(int nwox) : nwox_(nwox) {}
  int unit() const override { return punit::ioints; }
  int width() const override { return 3; }
  int entries() const override { return ciconf.nints; }
  int record_length() const override { return ciconf.lenints; }

  void prepare(const Entry& e) override {
    const int k = e.k;
    const int g = cidrv.iporb(k, 1), u = cidrv.iporb(k, 2);
    double cg, cu;
    factors(e, cg, cu);
    MKHSOPFULL2(e.nclosed, e.closed.data(), cimf.hclf.data(), nwox_);

    // The spectator part of T is the same for o = g_k and u_k.
    double spect = 0.0;
    clear_coef(coef_, e.nslot);
    for (int p = 1; p <= e.nunit; ++p) {
      if (p == k || e.pat1(p) == 0) continue;
      const int d = e.slot_of(p);
      const bool ci = p <= nwox_;
      double wf[2] = {1.0, 1.0};
      if (ci && e.pat1(p) == 2) {
        // A doubly excited spectator: its orbitals weigh with the squares
        // of -c2 g^2 + c1 u^2, twice.
        wf[0] = 2.0 * cidrv.cicoef2(p) * cidrv.cicoef2(p);
        wf[1] = 2.0 * cidrv.cicoef1(p) * cidrv.cicoef1(p);
      }
      for (int r = 1; r <= 2; ++r) {
        const int q = cidrv.iporb(p, r);
        if (q == 0) continue;
        spect += wf[r - 1] * woxint.tgu(k, q);
        const double x = wf[r - 1] * woxint.xgu(k, q);
        // The orbital couple (o', q), o' the orbital of k other than o:
        // o = g_k leaves u_k (position 2), o = u_k leaves g_k (position 1).
        // Open-shell units always number above the CI pairs.
        coef_(d, mu(k, p, 2, r)) += cg * x;
        coef_(d, mu(k, p, 1, r)) += cu * x;
      }
    }
    t_ = (cg + cu) * (cimf.hclf(ipack(g, u)) + spect) + cg * woxint.tgu(k, g) + cu * woxint.tgu(k, u);
    terms_.collect(e.nslot, coef_);
  }

  std::pair<int, int> spin_units(const Entry& e, int p) const override { return {p, e.k}; }

  void elements(const Entry& e, const Couplings& c, double* h) override {
    terms_.place(c.ld);
    const std::size_t ld = std::size_t(c.ld);
    for (int b = 1; b <= e.n2; ++b)
      for (int a = 1; a <= e.n1; ++a) {
        const std::size_t ab = std::size_t(a - 1) + ld * std::size_t(b - 1);
        double v = c.same(a, b) ? t_ : 0.0;
        for (int t = 0; t < terms_.n; ++t) {
          const double s = c.sij[terms_.base[t] + ab];
          if (s != 0.0) v += terms_.c[t] * s;
        }
        h[(a - 1) + woxsweep::ldsef * (b - 1)] = sqrt2 * v;
      }
  }

  void density(const Entry& e, const Couplings& c, int a, int b, double w) override {
    if (!c.same(a, b)) return;
    double cg, cu;
    factors(e, cg, cu);
    const int k = e.k;
    ciden.den(ipack(cidrv.iporb(k, 1), cidrv.iporb(k, 2))) += sqrt2 * (cg + cu) * 2.0 * w;
  }

 private:
  // coef(g_k), coef(u_k) by the state of k where it is closed: c1, c2 for
  // the GVB function, -c2, c1 for the doubly excited one.
  static void factors(const Entry& e, double& cg, double& cu) {
    const int k = e.k;
    const int s = e.pat1(k) == 1 ? e.pat2(k) : e.pat1(k);
    if (s == 2) {
      cg = -cidrv.cicoef2(k);
      cu = cidrv.cicoef1(k);
    } else {
      cg = cidrv.cicoef1(k);
      cu = cidrv.cicoef2(k);
    }
  }
  // Coupling matrix of the orbital at position pk of pair k with the one at
  // position pp of unit p: x from the lower-numbered unit, y = 2 + the
  // position in the higher one.
  static int mu(int k, int p, int pk, int pp) { return k < p ? itab(pk, 2 + pp) : itab(pp, 2 + pk); }

  int nwox_;
  double t_ = 0.0;
  FArray<double, woxlim::mxslpair, 4> coef_;
  SpinTerms terms_;
};

}  // namespace

void INTRADPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* id,
               double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij) {
  Doubles fam(nwox);
  woxsweep::sweep(fam, Variant::start, nwox, maxexc, nopen,
                  woxsweep::start_buffers(iconn1, iconn2, id, cvec1, cvec2, hmat, srs, sij));
}

void INTRADPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
              std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* id, const double* srs, double* sij) {
  Doubles fam(nwox);
  woxsweep::sweep(fam, Variant::sigma, nwox, maxexc, nopen,
                  woxsweep::pass_buffers(pass, sigma1, sigma2, cvec1, cvec2, iocc1, iocc2, id, srs, sij));
}

void INTRADPSD(int nwox, int maxexc, int nopen, int pass, double*, double*, double* cvec1, double* cvec2,
               std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* id, const double* srs, double* sij) {
  Doubles fam(nwox);
  woxsweep::sweep(fam, Variant::density, nwox, maxexc, nopen,
                  woxsweep::pass_buffers(pass, nullptr, nullptr, cvec1, cvec2, iocc1, iocc2, id, srs, sij));
}

void NINTRASPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* is,
                double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij) {
  Singles fam(nwox);
  woxsweep::sweep(fam, Variant::start, nwox, maxexc, nopen,
                  woxsweep::start_buffers(iconn1, iconn2, is, cvec1, cvec2, hmat, srs, sij));
}

void NINTRASPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
               double* cvec2, std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* is, const double* srs,
               double* sij) {
  Singles fam(nwox);
  woxsweep::sweep(fam, Variant::sigma, nwox, maxexc, nopen,
                  woxsweep::pass_buffers(pass, sigma1, sigma2, cvec1, cvec2, iocc1, iocc2, is, srs, sij));
}

void NINTRASPSD(int nwox, int maxexc, int nopen, int pass, double*, double*, double* cvec1, double* cvec2,
                std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* is, const double* srs, double* sij) {
  Singles fam(nwox);
  woxsweep::sweep(fam, Variant::density, nwox, maxexc, nopen,
                  woxsweep::pass_buffers(pass, nullptr, nullptr, cvec1, cvec2, iocc1, iocc2, is, srs, sij));
}

void MKSOPMAT(int nwox) {
  for (int i = 1; i <= nwox; ++i) {
    const int g = cidrv.iporb(i, 1), u = cidrv.iporb(i, 2);
    cimf.ipidx(i, 1) = ipack(g, g);
    cimf.ipidx(i, 2) = ipack(u, u);
    cimf.ipidx(i, 3) = ipack(g, u);
  }
  for (int d = 1; d <= nwox; ++d)
    for (int r = 1; r <= 2; ++r) {
      const int b = cidrv.iporb(d, r);
      const double c = r == 1 ? cidrv.cicoef1(d) : cidrv.cicoef2(d);
      const double n = c * c;
      for (int i = 1; i <= nwox; ++i) {
        const int g = cidrv.iporb(i, 1), u = cidrv.iporb(i, 2);
        cimf.pmf(b, i, 1) = n * (2.0 * woxint.jci(ipack(g, b)) - woxint.kci(ipack(g, b)));
        cimf.pmf(b, i, 2) = n * (2.0 * woxint.jci(ipack(u, b)) - woxint.kci(ipack(u, b)));
        cimf.pmf(b, i, 3) = n * (2.0 * woxint.tgu(i, b) - woxint.xgu(i, b));
      }
    }
}

void MKHSOPFULL2(int nclosed, const std::int32_t* closed, double* hclf, int nwox) {
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= nwox; ++i) {
      const int x = cimf.ipidx(i, j);
      double v = woxint.heff(x);
      for (int c = 0; c < nclosed; ++c) {
        const int d = closed[c];
        v += cimf.pmf(cidrv.iporb(d, 1), i, j) + cimf.pmf(cidrv.iporb(d, 2), i, j);
      }
      hclf[x - 1] = v;
    }
}
