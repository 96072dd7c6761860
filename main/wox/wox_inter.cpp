// Inter-pair double excitations: configurations that differ in two CI pairs
// k > l, each open in one configuration and closed (state 0 or 2) in the
// other. One electron moves within pair k and one within pair l, so the
// element holds only the integrals of the transition densities g_k u_k and
// g_l u_l: the Coulomb term pgu1 where the spin functions are the same, and
// an exchange term pgu2 or pgu3 weighted by the spin coupling of (k, l).
//
// The same list holds the couples in which one of the two pairs goes from
// its GVB function to the doubly excited one (or back). Both functions are
// closed shells in every determinant, so that pair acts on the other only
// through the Coulomb-exchange field of its transition density
// t_g = -c1 c2 on g, t_u = c1 c2 on u (the products of the coefficients of
// G and D): with the other pair also going G <-> D the element is
// sum t_x t_y (4 J - 2 K)(x, y); with the other pair open on one side it is
// the single excitation of that pair in the field sum t_x (2 J_x - K_x).
#include "main/wox/wox_inter.hpp"

#include <cstdlib>

#include "main/runtime/units.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_sweep.hpp"

namespace {

using woxsweep::Couplings;
using woxsweep::Entry;
using woxsweep::ldsef;

class InterPairDoubles final : public woxsweep::Family {
 public:
  int unit() const override { return punit::iointm; }
  int width() const override { return 4; }
  int entries() const override { return ciconf.nintm; }
  int record_length() const override { return ciconf.lenintm; }
  std::pair<int, int> spin_units(const Entry& e, int) const override { return {e.k, e.l}; }
  void elements(const Entry& e, const Couplings& c, double* h) override;
};

// The orbital factors of a pair in its closed state: (c1, c2) for the GVB
// function, (-c2, c1) for the doubly excited one.
void closed_factors(int pair, int state, double f[2]) {
  const double c1 = cidrv.cicoef1(pair), c2 = cidrv.cicoef2(pair);
  if (state == 2) {
    f[0] = -c2;
    f[1] = c1;
  } else {
    f[0] = c1;
    f[1] = c2;
  }
}

// The couples with a pair that changes between G and D: d is that pair, s
// the other one; ds = 2 when s changes between G and D too, 1 when s is
// open on one side.
void pair_transition(const Entry& e, const Couplings& c, int d, int s, int ds, double* h) {
  const double cd = cidrv.cicoef1(d) * cidrv.cicoef2(d);
  const int gd = cidrv.iporb(d, 1), ud = cidrv.iporb(d, 2);
  double v = 0.0;
  if (ds == 2) {
    const double cs = cidrv.cicoef1(s) * cidrv.cicoef2(s);
    const int xs[2] = {gd, ud}, ys[2] = {cidrv.iporb(s, 1), cidrv.iporb(s, 2)};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const int xy = ipack(xs[i], ys[j]);
        const double sign = i == j ? 1.0 : -1.0;
        v += sign * (4.0 * woxint.jci(xy) - 2.0 * woxint.kci(xy));
      }
    v *= cd * cs;
  } else {
    double f[2];
    closed_factors(s, e.pat1(s) != 1 ? e.pat1(s) : e.pat2(s), f);
    const double field = cd * ((2.0 * woxint.tgu(s, ud) - woxint.xgu(s, ud)) -
                               (2.0 * woxint.tgu(s, gd) - woxint.xgu(s, gd)));
    v = 1.4142135623730951 * (f[0] + f[1]) * field;
  }
  for (int b = 1; b <= e.n2; ++b)
    for (int a = 1; a <= e.n1; ++a) h[(a - 1) + ldsef * (b - 1)] = c.same(a, b) != 0 ? v : 0.0;
}

void InterPairDoubles::elements(const Entry& e, const Couplings& c, double* h) {
  const int k = e.k, l = e.l;
  const int dk = std::abs(e.pat1(k) - e.pat2(k)), dl = std::abs(e.pat1(l) - e.pat2(l));
  if (dk == 2) return pair_transition(e, c, k, l, dl, h);
  if (dl == 2) return pair_transition(e, c, l, k, dk, h);
  const bool k_closed_in_i = e.pat1(k) != 1;
  const bool l_closed_in_i = e.pat1(l) != 1;
  double cK[2], cL[2];
  closed_factors(k, k_closed_in_i ? e.pat1(k) : e.pat2(k), cK);
  closed_factors(l, l_closed_in_i ? e.pat1(l) : e.pat2(l), cL);
  const int kl = ipack(k, l);
  const double pgu1 = woxint.pgu1(kl);

  // Per (i1, i2): the weight 2 cK cL, the coupling matrix of the orbitals
  // other than i1 (in k) and i2 (in l), and the exchange integral. The
  // moving electron of k sits in orbital o_k, that of l in o_l; pgu3 when
  // both are first or both second orbitals, pgu2 otherwise.
  double w[4], x[4];
  int mu[4];
  for (int i1 = 1; i1 <= 2; ++i1) {
    for (int i2 = 1; i2 <= 2; ++i2) {
      const int t = 2 * (i1 - 1) + (i2 - 1);
      const int ok = k_closed_in_i ? i1 : 3 - i1;
      const int ol = l_closed_in_i ? 3 - i2 : i2;
      w[t] = 2.0 * cK[i1 - 1] * cL[i2 - 1];
      mu[t] = itab(3 - i2, 5 - i1);
      x[t] = ok == ol ? woxint.pgu3(kl) : woxint.pgu2(kl);
    }
  }

  for (int b = 1; b <= e.n2; ++b) {
    for (int a = 1; a <= e.n1; ++a) {
      const double z = c.same(a, b);
      double hab = 0.0;
      for (int t = 0; t < 4; ++t) {
        double term = z * pgu1;
        const double s = c.S(a, b, 1, mu[t]);
        if (s != 0.0) term += s * x[t];
        hab += w[t] * term;
      }
      h[(a - 1) + ldsef * (b - 1)] = hab;
    }
  }
}

InterPairDoubles& family() {
  static InterPairDoubles f;
  return f;
}

}  // namespace

void NMPAIRPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* nm,
               double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij) {
  if (ciconf.lenintm == 0) return;
  woxsweep::sweep(family(), woxsweep::Variant::start, nwox, maxexc, nopen,
                  woxsweep::start_buffers(iconn1, iconn2, nm, cvec1, cvec2, hmat, srs, sij));
}

void NMPAIRPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
              std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* nm, const double* srs, double* sij) {
  // The sigma cache lives from one pass to the next.
  static woxsweep::SigmaState cache;
  if (ciconf.lenintm == 0) return;
  woxsweep::sweep(family(), woxsweep::Variant::sigma, nwox, maxexc, nopen,
                  woxsweep::pass_buffers(pass, sigma1, sigma2, cvec1, cvec2, iocc1, iocc2, nm, srs, sij), &cache);
}
