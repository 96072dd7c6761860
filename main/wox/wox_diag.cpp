// Hamiltonian elements between the CSFs of one configuration.
//
// Within one configuration every term of H(a, b) is either a multiple of
// flag(a, b) (one-electron energies, Coulomb integrals, the exchange inside
// an open pair or pseudo-pair, which carries the sign of that unit in CSF
// a) or an exchange integral times a spin coupling S(a, b, d, m) of a slot
// pair d. SameConf gathers, once per configuration, the flag part of H(a, a)
// and one coefficient per (d, m), so that an element costs one pass over
// the nonzero coefficients.
//
// A CI pair in state 2 interacts with the open shells through eopc, which
// already holds the weighted 2J - K of its orbitals; no exchange term with
// S is added for such a pair (for a closed unit S is -1/2 on the diagonal,
// so it would count the exchange twice). For an open CI pair eopc holds
// only the Coulomb part and the exchange comes with S.
#include "main/wox/wox_diag.hpp"

#include <algorithm>
#include <string>

#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_spinmat.hpp"
#include "main/wox/wox_sweep.hpp"

namespace {

constexpr int kHmatLd = 300;  // leading dimension of the start-space matrix

// Packed diagonal place of orbital o.
inline int diag_place(int o) { return o * (o + 1) / 2; }

// The coefficient of orbital j (1 = g, 2 = u) of CI pair c in its GVB
// function c1 g^2 + c2 u^2.
inline double gvb_coef(int c, int j) { return j == 1 ? cidrv.cicoef1(c) : cidrv.cicoef2(c); }

}  // namespace

// ---------------------------------------------------------------------------
// The auxiliary routines.

void MKHSOP2(int nclosed, const std::int32_t* closed, double* hcl, int nwox) {
  for (int i = 1; i <= nwox; ++i) {
    for (int j = 1; j <= 2; ++j) {
      const int idx = cimf.ipidx(i, j);
      double v = woxint.heff(idx);
      for (int k = 0; k < nclosed; ++k) {
        const int c = closed[k];
        v += cimf.pmf(cidrv.iporb(c, 1), i, j) + cimf.pmf(cidrv.iporb(c, 2), i, j);
      }
      hcl[idx - 1] = v;
    }
  }
}

void MKHSOP(int nclosed, const std::int32_t* closed, double* hcl, int nwox) {
  for (int i = 1; i <= nwox; ++i) {
    for (int j = 1; j <= 2; ++j) {
      const int o = cidrv.iporb(i, j);
      const int idx = diag_place(o);
      double v = woxint.heff(idx);
      for (int k = 0; k < nclosed; ++k) {
        const int c = closed[k];
        double field = 0.0;
        for (int r = 1; r <= 2; ++r) {
          const int b = cidrv.iporb(c, r);
          const double w = gvb_coef(c, r) * gvb_coef(c, r);
          field += w * (2.0 * woxint.jci(ipack(o, b)) - woxint.kci(ipack(o, b)));
        }
        v += field;
      }
      hcl[idx - 1] = v;
    }
  }
}

void MKESOP(int nclosed, const std::int32_t* closed, double& ecls) {
  double e = 0.0;
  for (int k = 0; k < nclosed; ++k) {
    const int c = closed[k];
    const int g = cidrv.iporb(c, 1), u = cidrv.iporb(c, 2);
    const double c1 = cidrv.cicoef1(c), c2 = cidrv.cicoef2(c);
    e += c1 * c1 * (2.0 * woxint.heff(diag_place(g)) + woxint.jci(diag_place(g))) +
         c2 * c2 * (2.0 * woxint.heff(diag_place(u)) + woxint.jci(diag_place(u))) +
         2.0 * c1 * c2 * woxint.kci(ipack(g, u));
  }
  // Every two closed pairs once.
  for (int k = 1; k < nclosed; ++k) {
    const int c = closed[k];
    for (int l = 0; l < k; ++l) {
      const int c2 = closed[l];
      for (int r = 1; r <= 2; ++r) {
        const int b = cidrv.iporb(c, r);
        const double wb = gvb_coef(c, r) * gvb_coef(c, r);
        for (int r2 = 1; r2 <= 2; ++r2) {
          const int b2 = cidrv.iporb(c2, r2);
          const double w = wb * gvb_coef(c2, r2) * gvb_coef(c2, r2);
          e += w * (4.0 * woxint.jci(ipack(b, b2)) - 2.0 * woxint.kci(ipack(b, b2)));
        }
      }
    }
  }
  ecls = e;
}

void MKEOPEN(int nwox, const std::int32_t* pat, int nopen, double& eopc) {
  eopc = 0.0;
  if (nwox <= 0 || nopen == 0) return;
  for (int e = 2 * nwox + 1; e <= 2 * nwox + nopen; ++e) {
    for (int i = 1; i <= nwox; ++i) {
      const int g = cidrv.iporb(i, 1), u = cidrv.iporb(i, 2);
      const int st = pat[i - 1];
      if (st == 1) {
        eopc += woxint.jop(ipack(e, g)) + woxint.jop(ipack(e, u));
      } else {
        const double c1 = cidrv.cicoef1(i), c2 = cidrv.cicoef2(i);
        const double wg = st == 2 ? c2 * c2 : c1 * c1;
        const double wu = st == 2 ? c1 * c1 : c2 * c2;
        eopc += wg * (2.0 * woxint.jop(ipack(e, g)) - woxint.kop(ipack(e, g))) +
                wu * (2.0 * woxint.jop(ipack(e, u)) - woxint.kop(ipack(e, u)));
      }
    }
  }
}

void MKESOPD(int nclosed, const std::int32_t* closed, double w) {
  for (int k = 0; k < nclosed; ++k) {
    const int c = closed[k];
    for (int r = 1; r <= 2; ++r) {
      const int b = cidrv.iporb(c, r);
      ciden.den(diag_place(b)) += 2.0 * w * gvb_coef(c, r) * gvb_coef(c, r);
    }
  }
}

// ---------------------------------------------------------------------------
// One configuration.

namespace woxdiag {

namespace {

// Occupation n and weights z of the orbitals of a CI pair in state st (1
// or 2): the open pair, or the doubly excited function -c2 g^2 + c1 u^2.
struct PairOcc {
  int n;
  double z[2];
};

[[noreturn]] void slot_overflow(int n) {
  DIE("too many slot pairs in one configuration: " + std::to_string(n) + " (at most " +
      std::to_string(woxlim::mxslpair) + ")");
}

PairOcc occupation(int p, int st) {
  if (st == 1) return {1, {1.0, 1.0}};
  return {2, {-cidrv.cicoef2(p), cidrv.cicoef1(p)}};
}

}  // namespace

int SameConf::decode(const std::int32_t* rec, int nwox, int maxexc, int nopen) {
  nwox_ = nwox;
  maxexc_ = maxexc;
  nopen_ = nopen;
  nopp_ = nopen / 2;
  nodd_ = nopen - 2 * nopp_;
  nunit_ = nwox + nopp_ + nodd_;
  off_ = woxsweep::decode(rec, nwox, maxexc, nunit_, pat_);
  s_ = 0;
  nclosed_ = 0;
  for (int p = 1; p <= nwox; ++p) {
    if (pat_(p) == 1) ++s_;
    if (pat_(p) == 0) closed_(++nclosed_) = p;
  }
  // The stores: slot pairs of all units with a state other than 0, the
  // CSF-count table, the flag table.
  int nact = 0;
  for (int p = 1; p <= nunit_; ++p)
    if (pat_(p) != 0) ++nact;
  if (nact * (nact - 1) / 2 > woxlim::mxslpair) slot_overflow(nact * (nact - 1) / 2);
  const int nsl = nopp_ + s_ + 1;
  if (nsl > 6) {
    DIE("too many open pairs in one configuration: " + std::to_string(nsl - 1) + " (at most 5)");
  }
  const int ncf = spintab.ntotsef(nsl);
  if (ncf > woxlim::nosefmx || ncf > spintab.nsefmx) {
    DIE("too many CSFs in one configuration: " + std::to_string(ncf) + " (at most " +
        std::to_string(std::min(woxlim::nosefmx, int(spintab.nsefmx))) + ")");
  }
  ncf_ = ncf;
  nsp_ = 0;
  nterm_ = 0;
  return ncf_;
}

// The slot pairs (i, j), j < i, of the units with a state other than 0 (or,
// for the density, of the active CI pairs only), numbered with i ascending
// and, inside, j ascending.
void SameConf::slots(bool ci_only) {
  nact_ = 0;
  const int last = ci_only ? nwox_ : nunit_;
  for (int p = 1; p <= last; ++p) {
    pos_(p) = 0;
    if (pat_(p) != 0) {
      act_(++nact_) = p;
      pos_(p) = nact_;
    }
  }
  const int n = nact_ * (nact_ - 1) / 2;
  if (n > woxlim::mxslpair) slot_overflow(n);
  nsp_ = 0;
  for (int i = 2; i <= nact_; ++i)
    for (int j = 1; j < i; ++j) {
      ++nsp_;
      spi_(nsp_) = act_(i);
      spj_(nsp_) = act_(j);
      used_(nsp_) = 0;
      for (int m = 1; m <= 4; ++m) cs_(nsp_, m) = 0.0;
    }
}

void SameConf::add_s(int d, int m, double c) { cs_(d, m) += c; }

void SameConf::clear_flags() {
  for (int b = 1; b <= ncf_; ++b) {
    diag_(b) = 0.0;
    for (int a = 1; a <= ncf_; ++a) flag_(a, b) = 0;
  }
}

double SameConf::diag_of(int a) const {
  double h = ediag0_;
  for (int k = 1; k <= nsig_; ++k) h += spincpl.spsgn(a, sigu_(k)) * sigk_(k);
  return h;
}

// Term t of the last spin call: the flag, H(a, a) with the signs of CSF a,
// and S of slot pair d (d = 0: of every spin-free slot pair that is read).
void SameConf::enter(int t, int d) {
  const int a = spincpl.ltbra(t), b = spincpl.ltket(t);
  const int same = spincpl.ltsame(t);
  flag_(a, b) = same;
  if (same == 1) diag_(a) = diag_of(a);
  const std::size_t ab = std::size_t(a - 1) + ld_ * std::size_t(b - 1);
  const std::size_t plane = ld_ * ld_;
  auto store = [&](int dd) {
    for (int m = 1; m <= 4; ++m)
      sij_[ab + plane * (std::size_t(dd - 1) + std::size_t(woxlim::mxslpair) * std::size_t(m - 1))] =
          spincpl.ltval(t, m);
  };
  if (d > 0) {
    store(d);
    return;
  }
  for (int dd = 1; dd <= nsp_; ++dd)
    if (used_(dd) && pat_(spi_(dd)) != 1 && pat_(spj_(dd)) != 1) store(dd);
}

void SameConf::couple(const double* srs, double* sij) {
  const int nwox = nwox_;
  MKHSOP2(nclosed_, closed_.data(), cimf.hcl.data(), nwox);
  double ecls = 0.0, eopc = 0.0;
  MKESOP(nclosed_, closed_.data(), ecls);
  MKEOPEN(nwox, pat_.data(), nopen_, eopc);
  slots(false);
  // Slot pair of units i > j.
  auto dnum = [&](int i, int j) {
    const int pi = pos_(i), pj = pos_(j);
    return (pi - 1) * (pi - 2) / 2 + pj;
  };

  ediag0_ = ecls + eopc;
  nsig_ = 0;
  for (int k = 1; k <= nact_; ++k) {
    const int p = act_(k);
    if (p > nwox) break;
    const int st = pat_(p);
    const PairOcc op = occupation(p, st);
    const int o1 = cidrv.iporb(p, 1), o2 = cidrv.iporb(p, 2);
    const int orb[2] = {o1, o2};
    for (int i = 0; i < 2; ++i) {
      const int o = orb[i];
      ediag0_ += op.z[i] * op.z[i] * (op.n * cimf.hcl(diag_place(o)) + (op.n - 1) * woxint.jci(diag_place(o)));
    }
    if (st == 2) {
      ediag0_ += -2.0 * cidrv.cicoef1(p) * cidrv.cicoef2(p) * woxint.kci(ipack(o1, o2));
    } else {
      ediag0_ += woxint.jci(ipack(o1, o2));
      ++nsig_;
      sigu_(nsig_) = p;
      sigk_(nsig_) = woxint.kci(ipack(o1, o2));
    }
    // The other active CI pairs above p.
    for (int l = k + 1; l <= nact_; ++l) {
      const int q = act_(l);
      if (q > nwox) break;
      const int stq = pat_(q);
      const PairOcc oq = occupation(q, stq);
      const int d = dnum(q, p);
      for (int i = 0; i < 2; ++i) {
        const int x = st == 1 ? i + 1 : 1;
        for (int j = 0; j < 2; ++j) {
          const int y = stq == 1 ? j + 3 : 3;
          const int o = orb[i], oo = cidrv.iporb(q, j + 1);
          const double zz = op.z[i] * oq.z[j];
          const double f = op.n * oq.n * zz * zz;
          ediag0_ += f * woxint.jci(ipack(o, oo));
          add_s(d, itab(x, y), f * woxint.kci(ipack(o, oo)));
        }
      }
    }
    // Exchange with the open shells: an open pair only (see the head).
    if (st != 1) continue;
    for (int l = k + 1; l <= nact_; ++l) {
      const int r = act_(l);
      if (r <= nwox) continue;
      const int d = dnum(r, p);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const int oo = cidrv.iporb(r, j + 1);
          if (oo == 0) continue;
          add_s(d, itab(i + 1, j + 3), op.n * op.z[i] * op.z[i] * woxint.kop(ipack(orb[i], oo)));
        }
    }
  }
  // The pseudo-pairs and the odd unit among themselves.
  for (int k = 1; k <= nact_; ++k) {
    const int r = act_(k);
    if (r <= nwox) continue;
    const int o1 = cidrv.iporb(r, 1), o2 = cidrv.iporb(r, 2);
    if (o1 != 0 && o2 != 0) {
      ++nsig_;
      sigu_(nsig_) = r;
      sigk_(nsig_) = woxint.kop(ipack(o2, o1));
    }
    for (int l = k + 1; l <= nact_; ++l) {
      const int r2 = act_(l);
      const int d = dnum(r2, r);
      for (int i = 1; i <= 2; ++i) {
        const int o = cidrv.iporb(r, i);
        if (o == 0) continue;
        for (int j = 1; j <= 2; ++j) {
          const int oo = cidrv.iporb(r2, j);
          if (oo == 0) continue;
          add_s(d, itab(i, j + 2), woxint.kop(ipack(o, oo)));
        }
      }
    }
  }

  // The coefficient list; S is needed only where one is not 0.
  sij_ = sij;
  ld_ = std::size_t(spintab.nsefmx);
  const std::size_t plane = ld_ * ld_;
  nterm_ = 0;
  for (int d = 1; d <= nsp_; ++d)
    for (int m = 1; m <= 4; ++m)
      if (cs_(d, m) != 0.0) {
        used_(d) = 1;
        coef_[nterm_] = cs_(d, m);
        base_[nterm_] = plane * (std::size_t(d - 1) + std::size_t(woxlim::mxslpair) * std::size_t(m - 1));
        ++nterm_;
      }

  clear_flags();
  for (int d = 1; d <= nsp_; ++d) {
    if (!used_(d)) continue;
    for (int m = 1; m <= 4; ++m) {
      double* s = sij + plane * (std::size_t(d - 1) + std::size_t(woxlim::mxslpair) * std::size_t(m - 1));
      for (int b = 0; b < ncf_; ++b)
        for (int a = 0; a < ncf_; ++a) s[std::size_t(a) + ld_ * std::size_t(b)] = 0.0;
    }
  }

  int nterm = 0;
  NMR03(nwox, maxexc_, nopp_, pat_.data(), pat_.data(), nterm, srs);
  for (int t = 1; t <= nterm; ++t) enter(t, 0);
  for (int d = 1; d <= nsp_; ++d) {
    if (!used_(d) || (pat_(spi_(d)) != 1 && pat_(spj_(d)) != 1)) continue;
    SPINMAT3(nwox, maxexc_, nopp_, spj_(d), spi_(d), pat_.data(), pat_.data(), nterm, srs);
    for (int t = 1; t <= nterm; ++t) enter(t, d);
  }
}

// The flags alone: with both patterns the same, the couples of NMR03 meet
// every CSF of the configuration, and a couple is flagged exactly when it
// joins a CSF with itself, so the calls for the slot pairs would only
// repeat them.
void SameConf::couple_flags(const double* srs) {
  slots(true);
  nterm_ = 0;
  nsig_ = 0;
  ediag0_ = 0.0;
  clear_flags();
  int nterm = 0;
  NMR03(nwox_, maxexc_, nopp_, pat_.data(), pat_.data(), nterm, srs);
  for (int t = 1; t <= nterm; ++t) flag_(spincpl.ltbra(t), spincpl.ltket(t)) = spincpl.ltsame(t);
}

void SameConf::add_density(double w) const {
  for (int p = 1; p <= nwox_; ++p) {
    const int st = pat_(p);
    if (st == 0) continue;
    const PairOcc op = occupation(p, st);
    for (int i = 0; i < 2; ++i) ciden.den(diag_place(cidrv.iporb(p, i + 1))) += op.n * op.z[i] * op.z[i] * w;
  }
}

}  // namespace woxdiag

// ---------------------------------------------------------------------------
// The three walks over all configurations.

namespace {

// One SameConf for the walks: 42 KB of tables, kept out of the stack.
woxdiag::SameConf& conf_state() {
  static woxdiag::SameConf c;
  return c;
}

// The sigma cache of DIAGPSB, kept between calls.
woxsweep::SigmaState diag_sigma;

}  // namespace

void DIAGPSB0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, double* hmat, double* cvec1, double* cvec2,
              const double* srs, double* sij) {
  woxdiag::SameConf& sc = conf_state();
  woxsweep::ConfBlocks confs(maxexc, iconn1);
  woxsweep::VecBlocks v1(punit::iovec1, 1, cvec1), v2(punit::iovec1, 1, cvec2);
  for (int c = 1; c <= ciconf.nconf; ++c) {
    const int ncf = sc.decode(confs.record(c), nwox, maxexc, nopen);
    const int off = sc.offset();
    // A configuration outside the start space needs no couplings.
    bool inside = false;
    for (int a = 1; a <= ncf && !inside; ++a) inside = int(v1.at(off + a)[0]) != 0;
    if (!inside) continue;
    sc.couple(srs, sij);
    for (int a = 1; a <= ncf; ++a) {
      const int pa = int(v1.at(off + a)[0]);
      for (int b = 1; b <= a; ++b) {
        const int pb = int(v2.at(off + b)[0]);
        if (pa == 0 || pb == 0) continue;
        hmat[std::size_t(pa - 1) + std::size_t(kHmatLd) * std::size_t(pb - 1)] = sc.element(a, b);
      }
    }
  }
}

void DIAGPSB(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
             std::int32_t* iocc1, const double* srs, double* sij) {
  woxdiag::SameConf& sc = conf_state();
  const woxsweep::PassFiles pf = woxsweep::pass_files();
  woxsweep::ConfBlocks confs(maxexc, iocc1);
  woxsweep::VecBlocks v1(pf.vec_unit, pf.nv, cvec1), v2(pf.vec_unit, pf.nv, cvec2);
  woxsweep::SigmaPair sig(pf.sig_unit, pf.nv, sigma1, sigma2, diag_sigma);
  if (pass > 2) sig.start();
  for (int c = 1; c <= ciconf.nconf; ++c) {
    const int ncf = sc.decode(confs.record(c), nwox, maxexc, nopen);
    const int off = sc.offset();
    sc.couple(srs, sij);
    for (int a = 1; a <= ncf; ++a) {
      const int A = off + a;
      for (int b = 1; b <= a; ++b) {
        const int B = off + b;
        const double h = sc.element(a, b);
        const double* va = v1.at(A);
        const double* vb = v2.at(B);
        sig.deliver(A, B, h, va, vb, A == B);
      }
    }
  }
  sig.finish();
}

void DIAGPSBD(int nwox, int maxexc, int nopen, int /*pass*/, double* /*sigma1*/, double* /*sigma2*/, double* cvec1,
              double* cvec2, std::int32_t* iocc1, const double* srs, double* /*sij*/) {
  woxdiag::SameConf& sc = conf_state();
  civec.resetflag = 1;
  woxsweep::ConfBlocks confs(maxexc, iocc1);
  woxsweep::VecBlocks v1(punit::iovec2, civec.nsubv, cvec1), v2(punit::iovec2, civec.nsubv, cvec2);
  for (int c = 1; c <= ciconf.nconf; ++c) {
    const int ncf = sc.decode(confs.record(c), nwox, maxexc, nopen);
    const int off = sc.offset();
    sc.couple_flags(srs);
    double wsum = 0.0;
    for (int a = 1; a <= ncf; ++a) {
      const int A = off + a;
      for (int b = 1; b <= a; ++b) {
        if (sc.same(a, b) != 1) continue;
        const int B = off + b;
        double w = v1.at(A)[0] * v2.at(B)[0];
        if (A != B) w *= 2.0;
        sc.add_density(w);
        wsum += w;
      }
    }
    MKESOPD(sc.nclosed(), sc.closed(), wsum);
  }
}
