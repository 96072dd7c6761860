// Hamiltonian elements between the CSFs of one configuration: the start
// space, sigma and density variants, the closed-field orbital energies, the
// energy of the closed CI pairs and of the open shells with the CI pairs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "main/win32/fixed.hpp"
#include "main/wox/wox_state.hpp"

void DIAGPSB0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, double* hmat, double* cvec1, double* cvec2,
              const double* srs, double* sij);
void DIAGPSB(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
             std::int32_t* iocc1, const double* srs, double* sij);
void DIAGPSBD(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
              double* cvec2, std::int32_t* iocc1, const double* srs, double* sij);

// hcl at the diagonal places of the CI orbitals for the closed pairs
// closed(1..nclosed), from the mean-field table (MKHSOP2) or from the
// integrals (MKHSOP).
void MKHSOP2(int nclosed, const std::int32_t* closed, double* hcl, int nwox);
void MKHSOP(int nclosed, const std::int32_t* closed, double* hcl, int nwox);
// Energy of the closed CI pairs.
void MKESOP(int nclosed, const std::int32_t* closed, double& ecls);
// Interaction of the open-shell orbitals with the CI pairs in states pat.
void MKEOPEN(int nwox, const std::int32_t* pat, int nopen, double& eopc);
// Adds 2 w c_b^2 to the density diagonal of every orbital of the closed pairs.
void MKESOPD(int nclosed, const std::int32_t* closed, double w);

namespace woxdiag {

// The Hamiltonian between the CSFs a, b = 1..ncf() of one configuration, as
// the start-space, sigma, density and H-diagonal passes use it. One object
// serves configuration after configuration without allocating:
//   decode(record)        the unit states, closed list, CSF offset and count;
//   couple(srs, sij)      hcl (MKHSOP2), ecls, eopc, the slot pairs, the spin
//                         couplings into sij and the flags; then element(a, b);
//   couple_flags(srs)     the flags alone (the density pass).
// More than 28 slot pairs, or more CSFs than the flag table holds, ends the
// run with a one-line message.
class SameConf {
 public:
  // Returns the configuration's CSF count.
  int decode(const std::int32_t* rec, int nwox, int maxexc, int nopen);
  void couple(const double* srs, double* sij);
  void couple_flags(const double* srs);

  int ncf() const { return ncf_; }
  int offset() const { return off_; }
  int open_pairs() const { return s_; }  // CI pairs in state 1
  int nclosed() const { return nclosed_; }
  const std::int32_t* closed() const { return closed_.data(); }
  int state(int p) const { return pat_(p); }  // units 1..nwox+nopp+nodd
  int slot_pairs() const { return nsp_; }
  // flag(a, b): 1 when a and b are the same spin function.
  int same(int a, int b) const { return flag_(a, b); }
  // H(a, b); b <= a or b > a alike.
  double element(int a, int b) const {
    double h = flag_(a, b) ? diag_(a) : 0.0;
    const std::size_t ab = std::size_t(a - 1) + ld_ * std::size_t(b - 1);
    for (int t = 0; t < nterm_; ++t) h += coef_[t] * sij_[base_[t] + ab];
    return h;
  }
  // Adds n_p z_o^2 w to the density diagonal of every orbital o of the
  // active CI pairs.
  void add_density(double w) const;

 private:
  void slots(bool ci_only);
  void clear_flags();
  void add_s(int d, int m, double c);
  void enter(int t, int d);  // one coupling term of the last spin call
  double diag_of(int a) const;

  int nwox_ = 0, maxexc_ = 0, nopen_ = 0, nopp_ = 0, nodd_ = 0, nunit_ = 0;
  int s_ = 0, ncf_ = 0, off_ = 0, nclosed_ = 0;
  FArray<std::int32_t, woxlim::mxunit> pat_, closed_;
  // Units with a state other than 0, increasing, and their positions.
  int nact_ = 0;
  FArray<std::int32_t, woxlim::mxunit> act_, pos_;
  int nsp_ = 0;                                     // slot pairs
  FArray<std::int32_t, woxlim::mxslpair> spi_, spj_;  // their units, i > j
  FArray<std::int32_t, woxlim::mxslpair> used_;     // 1: some term reads S of it
  // The parts of H(a, a) that do not depend on a, and the units whose sign
  // sigma(a, p) enters it, with their exchange integral.
  double ediag0_ = 0.0;
  int nsig_ = 0;
  FArray<std::int32_t, woxlim::mxunit> sigu_;
  FArray<double, woxlim::mxunit> sigk_;
  FArray<double, woxlim::nosefmx> diag_;            // H(a, a) wherever flag(a, a) = 1
  FArray<std::int32_t, woxlim::nosefmx, woxlim::nosefmx> flag_;
  // The spin terms: coefficient c(d, m) of S(a, b, d, m), kept as a list of
  // the coefficients and the places of S(1, 1, d, m) in sij.
  FArray<double, woxlim::mxslpair, 4> cs_;
  int nterm_ = 0;
  double coef_[4 * woxlim::mxslpair] = {};
  std::size_t base_[4 * woxlim::mxslpair] = {};
  double* sij_ = nullptr;
  std::size_t ld_ = 1;
};

}  // namespace woxdiag
