// The fit of a Cartesian geometry to target values of the optimization
// coordinates, and the symmetrization of a geometry under the point group.
//
// The fit is a Levenberg-Marquardt least-squares problem over all nat3
// Cartesians: one data point per coordinate (constraint coordinates in
// position order) and one per free rigid-body mode. The rigid-body points
// always have target and value 0; they add W times the rigid-body
// directions to the normal equations, which keeps them regular and the
// steps free of overall translation and rotation.
#include "main/coords/geocvt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/grad2.hpp"
#include "main/coords/optcoords.hpp"
#include "main/geometry/lstsq.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

mqmdat_blk mqmdat;

namespace {

// Weight of the rigid-body points when opt(73) gives none.
constexpr double kRigidWeight = 10000.0;
// Iteration limit when iopt(370) gives none.
constexpr int kMaxIter = 100;
// Consecutive small chi-square changes that end the fit.
constexpr int kSmallChanges = 3;

// The iteration line and the geometry of the fit's trace.
void trace_lines(int iter, double alamda, double chisq, const double* c) {
  const int u = iout.iout;
  const int nat3 = optcnt.nat3;
  fio::fwrite(u, "(a)", "");
  fio::fwrite(u, "(a,i4,a,f12.6,a,f19.12)", " Iter: ", iter, "   Alamda: ", alamda, "   Chisq: ", chisq);
  fio::fwrite(u, "(a)", "");
  fio::fwrite(u, "(a,i5)", " cartesian geometry: ", nat3);
  for (int a = 0; 3 * a < nat3; ++a) fio::fwrite(u, "(3f12.6)", c[3 * a], c[3 * a + 1], c[3 * a + 2]);
}

}  // namespace

void INT2CAR(const double* x, double* c, const double* v, double& chisq) {
  const int nopt = optcnt.nopt;
  const int nat3 = optcnt.nat3;
  const int lev = kwopts.ip(70);

  // Every Cartesian is fitted.
  std::vector<std::int32_t> lista(std::size_t(std::max(nat3, 1)));
  for (int j = 1; j <= nat3; ++j) lista[std::size_t(j - 1)] = j;

  COLDCOM(mqmdat.irbfre);
  int nrb = 0;
  for (int k = 1; k <= 6; ++k)
    if (mqmdat.irbfre(k) > 0) ++nrb;
  mqmdat.noptot = nopt + nrb;
  mqmdat.nbmatd = nopt + 6;
  mqmdat.mode = kwopts.iopt(77) != 0 ? 0 : 2;
  const int noptot = mqmdat.noptot;

  // Targets and standard deviations; a weight of 0 or less from opt(73)
  // would give the rigid-body points no weight or an infinite deviation.
  const double w = kwopts.opt(73) > 0.0 ? kwopts.opt(73) : kRigidWeight;
  std::vector<double> y(std::size_t(noptot), 0.0), sig(std::size_t(noptot), 0.0);
  for (int i = 1; i <= nopt; ++i) {
    y[std::size_t(i - 1)] = x[i - 1];
    sig[std::size_t(i - 1)] = 1.0 / std::sqrt(v[i - 1] + sp(1e-10));
  }
  for (int i = nopt + 1; i <= noptot; ++i) {
    y[std::size_t(i - 1)] = 0.0;
    sig[std::size_t(i - 1)] = 1.0 / std::sqrt(w);
  }
  const int maxit = kwopts.iopt(370) < 1 ? kMaxIter : int(kwopts.iopt(370));

  chisq = 0.0;
  double alamda = -1.0;
  int iter = 0;
  if (lev >= 4) fio::fwrite(iout.iout, "(a)", " int2car:");
  if (lev >= 3) trace_lines(iter, alamda, chisq, c);

  int ialpha = 0, icovar = 0;
  const std::int64_t nsq = std::int64_t(nat3) * nat3;
  FMALLOC("mqmalpha", 2, nsq, ialpha);
  FMALLOC("mqmcovar", 2, nsq, icovar);
  FMALLOC("mqmbmat ", 2, std::int64_t(nat3) * mqmdat.nbmatd, mqmdat.ibmat);
  FMALLOC("mqmgeomi", 2, mqmdat.nbmatd, mqmdat.igeomi);
  // The driver's right-hand side, kept between its calls.
  std::vector<double> beta(std::size_t(std::max(nat3, 1)));

  int nsmall = 0;
  for (;;) {
    const double prev = chisq;
    MRQMIN(x, y.data(), sig.data(), noptot, c, nat3, lista.data(), nat3, wkarr.real(icovar), wkarr.real(ialpha),
           beta.data(), nat3, chisq, INT2CARFUNC, alamda);
    ++iter;
    if (lev >= 3) trace_lines(iter, alamda, chisq, c);
    const double r = std::abs(chisq - prev) / (chisq + 1.0);
    nsmall = r <= sp(1e-8) ? nsmall + 1 : 0;
    if (iter > 1 && (nsmall >= kSmallChanges || iter >= maxit)) break;
  }

  FFREE(mqmdat.igeomi);
  FFREE(mqmdat.ibmat);
  FFREE(icovar);
  FFREE(ialpha);
  if (symflag.isymm != 0) SYMGEOM(c);
}

void INT2CARFUNC(const double* x, const double* a, int ix, double& ymod, double* dyda, int /*ma*/) {
  const int nopt = optcnt.nopt;
  const int nat3 = optcnt.nat3;
  const int nbmatd = mqmdat.nbmatd;
  if (ix < 1 || ix > mqmdat.noptot) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " index out of bounds in int2carfunc");
    fio::fwrite(iout.iout, "(a,i5,a,i5)", " ix = ", ix, ",  noptot = ", mqmdat.noptot);
    SPLAT();
  }
  double* g = wkarr.real(mqmdat.igeomi);
  double* b = wkarr.real(mqmdat.ibmat);
  if (ix == 1) {
    // The driver asks for the points in order: everything for this trial
    // geometry is computed once, at its first point. The trial geometry
    // belongs to the driver or to INT2CAR's caller and may be symmetrized
    // in place.
    double* trial = const_cast<double*>(a);
    if (symflag.isymm != 0) SYMGEOM(trial);
    UNITVEC2(a);
    INTGEOM(a, g);
    CONGEOM(g);
    ADJUSTG(g, x);
    for (int i = nopt + 1; i <= mqmdat.noptot; ++i) g[i - 1] = 0.0;
    WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, nopt, b, nbmatd, nat3);
    ZCONBMAT(b, nbmatd);
    TRIVIAL(nopt + 1, a, mqmdat.irbfre, mqmdat.mode, b, nbmatd);
  }
  ymod = g[ix - 1];
  for (int j = 1; j <= nat3; ++j) dyda[j - 1] = b[std::size_t(ix - 1) + std::size_t(j - 1) * std::size_t(nbmatd)];
}

void SYMGEOM(double* c) {
  if (symflag.isymm == 0) return;
  const int natom = molsize.natom;
  GradArray g{};
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) g(i, k) = c[3 * (i - 1) + k - 1];
  SYMGRAD(g);

  double sum = 0.0, dmax = 0.0;
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) {
      const double d = g(i, k) - c[3 * (i - 1) + k - 1];
      sum += d * d;
      dmax = std::max(dmax, std::abs(d));
    }
  const double rms = natom > 0 ? std::sqrt(sum / natom) : 0.0;

  const int u = iout.iout;
  const int lev = kwopts.ip(70);
  if (lev >= 6) {
    fio::fwrite(u, "(a)", " Original and symmetrized geometry");
    for (int i = 1; i <= natom; ++i)
      fio::fwrite(u, "(a4,3x,3f12.6,3x,3f12.6)", atlabel.atlab(i), c[3 * (i - 1)], c[3 * (i - 1) + 1],
                  c[3 * (i - 1) + 2], g(i, 1), g(i, 2), g(i, 3));
  }
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) c[3 * (i - 1) + k - 1] = g(i, k);
  if (lev >= 4) fio::fwrite(u, "(a,2f12.6)", " symmetrization error  RMS, MAX: ", rms, dmax);
}
