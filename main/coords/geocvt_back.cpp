// The back-transformation of an optimizer step from constraint coordinates to
// Cartesians (the fit of geocvt_fit.cpp, or Newton steps with the generalized
// inverse of the B matrix), and the checks of its result: held coordinates,
// bends pushed through 180 degrees, the drift of the centre of mass, and what
// to do when symmetry blocks the transformation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/optcoords.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_taskchk.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

void out(std::string_view text) { fio::fwrite(iout.iout, "(a)", text); }
void log_line(std::string_view text) { fio::fwrite(ioerr.ioerr, "(a)", text); }

// The coordinate at optimizer position p, 0 when the position list has none.
int coord_at(int p) {
  // The range test comes before iord is read, so a position outside 1..kCoords gives 0 instead of
  // indexing past the list. An entry of iord outside that range gives 0 as well, and callers take
  // 0 as no coordinate.
  if (p < 1 || p > optlim::kCoords) return 0;
  const int k = optcoord.iord(p);
  return k >= 1 && k <= optlim::kCoords ? k : 0;
}

bool frozen(int k) { return k > 0 && optcoord.izf(k) != 0; }
bool tied(int k) { return k > 0 && optcoord.izv(k) != 0; }
// Coordinate 0 is neither frozen nor tied, so the result of coord_at can be passed in unchecked.
bool held(int k) { return frozen(k) || tied(k); }

double max_abs(int n, const double* v) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::abs(v[i]));
  return m;
}

// The mass that divides an atom's rows of the generalized inverse; a massless
// atom (a dummy) counts as 1e-8.
double inverse_weight_mass(int atom) {
  const double m = atprop.atmass(atom);
  return m == 0.0 ? sp(1.0e-8) : m;
}

void print_vector(std::string_view title, int n, const double* v) {
  fio::fwrite(iout.iout, "(a,i5)", title, n);
  if (n > 0) fio::fwrite(iout.iout, "(6f12.6)", std::vector<double>(v, v + n));
}

// The centre of mass of a geometry c(3, natom), by GETCOM's weights.
void centre_of_mass(const double* c, double& x, double& y, double& z) {
  // GETCOM gets one column per axis with npa rows, the transpose of c(3, natom), so the
  // coordinates are laid out anew here. Rows past natom stay zero.
  FArray<double, plimit::npa, 3> xyz{};
  for (int a = 1; a <= molsize.natom; ++a)
    for (int k = 1; k <= 3; ++k) xyz(a, k) = c[3 * (a - 1) + k - 1];
  GETCOM(x, y, z, xyz.data());
}

void print_shift(std::string_view title, double dx, double dy, double dz) {
  out(title);
  fio::fwrite(iout.iout, "(a,e15.4,a,e15.4,a,e15.4)", "     x:", dx, "     y:", dy, "     z:", dz);
  out(" ");
}

}  // namespace

// iopt(83) picks the method. The fit works from the targets qt alone and leaves dq and thr unused,
// whereas CARGEOM0 consumes dq and leaves the unfinished remainder in it.
void CARGEOM(const double* c0, double* dq, const double* qt, double thr, double* c, double* q) {
  if (kwopts.iopt(83) != 0) {
    CARGEOM0(c0, dq, qt, thr, c, q);
    return;
  }
  const int nopt = optcnt.nopt, nat3 = optcnt.nat3;
  std::copy(c0, c0 + nat3, c);
  // INT2CAR turns a weight v into a standard deviation of about 1/sqrt(v): 1 for a free
  // coordinate, 0.01 for a held one with 10000. The same miss on a held coordinate therefore costs
  // 10000 times as much chi-square, so the fit gives way in the free ones first.
  std::vector<double> v(std::size_t(std::max(nopt, 1)), 1.0);
  for (int p = 1; p <= nopt; ++p)
    if (held(coord_at(p))) v[std::size_t(p - 1)] = 10000.0;
  double chisq = 0.0;
  INT2CAR(qt, c, v.data(), chisq);
  // The fit leaves the distance tables of its last trial geometry, which need
  // not be the geometry it returns (and symmetrization moves that one again).
  UNITVEC2(c);
  INTGEOM(c, q);
  CONGEOM(q);
}

// Repeated Newton steps: scale the remaining difference, turn it into Cartesian displacements with
// the generalized inverse at the current geometry, move, and measure what is left to qt. On return
// dq holds qt - q of the last geometry, not the step passed in. Without convergence c and q still
// hold that last geometry, and the caller gets no flag, just the log line.
void CARGEOM0(const double* c0, double* dq, const double* qt, double thr, double* c, double* q) {
  const int nopt = optcnt.nopt, nat3 = optcnt.nat3;
  const int ip70 = kwopts.ip(70);
  const double cut = sp(0.2) * thr;
  const double smax = sp(0.67), sstep = sp(0.05), small = sp(1.0e-5);
  const int ldb = nopt + 7;
  int ibmat = 0, ibinv = 0;
  FMALLOC("tmpbmat ", 2, std::int64_t(nat3) * ldb, ibmat);
  FMALLOC("tmpbinv ", 2, std::int64_t(nat3) * ldb, ibinv);
  double* b = wkarr.real(ibmat);
  double* binv = wkarr.real(ibinv);
  std::vector<double> dx(std::size_t(std::max(nat3, 1)));

  std::copy(c0, c0 + nat3, c);
  // WILSON takes its geometry from distmat, so the tables must match c before the first pass.
  // Later passes rely on the UNITVEC2 call made after the move.
  UNITVEC2(c);
  double xmin = 1.0e6;
  constexpr int kMaxIter = 200;
  int iter = 0;
  bool converged = false;
  while (iter < kMaxIter) {
    ++iter;
    const double dqmax = max_abs(nopt, dq);
    double s = smax;
    // Limits the largest coordinate change of a pass to 0.05 and to 0.67 of what remains. With
    // dqmax 0.5, s is 0.1 and the step 0.05; with dqmax 0.06, the ratio 0.83 is cut to 0.67 and
    // the step is about 0.04.
    if (dqmax > thr) s = std::min(sstep / dqmax, smax);
    for (int p = 0; p < nopt; ++p) dq[p] *= s;

    // B depends on the geometry, so it and its inverse are rebuilt on each pass. ZCONBMAT brings
    // the rows into constraint coordinates, the order that dq is in.
    WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, nopt, b, ldb, nat3);
    ZCONBMAT(b, ldb);
    ZMBBMB(b, ldb, binv);

    SGEMV("n", nat3, nopt, 1.0, binv, nat3, dq, 1, 0.0, dx.data(), 1);
    for (int i = 0; i < nat3; ++i) c[i] += dx[std::size_t(i)];
    if (symflag.isymm != 0) SYMGEOM(c);

    UNITVEC2(c);
    INTGEOM(c, q);
    CONGEOM(q);
    // Must come before any difference to qt is taken. A torsion with target 3.10 that comes out as
    // -3.10 would seem 6.20 away; moved by a whole turn to 3.183 it is 0.083 away.
    ADJUSTG(q, qt);

    double err = 0.0;
    // Here dq is still the scaled step, s times the old difference once the first pass is over, so
    // err is s times the largest change in the remaining difference. If that went from 0.50 to
    // 0.45 with s 0.1, err is 0.005. A small err means the coordinates have stopped moving.
    for (int p = 0; p < nopt; ++p) err = std::max(err, std::abs((qt[p] - q[p]) * s - dq[p]));
    if (ip70 >= 4 || (ip70 >= 2 && iter > 195)) {
      out(" cargeom iteration");
      print_vector(" target geometry nopt: ", nopt, qt);
      print_vector(" int. displacements nopt: ", nopt, dq);
      print_vector(" cart displacements nat3: ", nat3, dx.data());
      print_vector(" new geometry nopt: ", nopt, q);
    }
    // From here dq is the full remaining difference, the input to the next pass. The error and the
    // trace above need the scaled step, so this cannot move up.
    for (int p = 0; p < nopt; ++p) dq[p] = qt[p] - q[p];

    const double dmax = max_abs(nopt, dq);
    const double xmax = max_abs(nat3, dx.data());
    // The current pass is included in the minimum, so the growth test below cannot fire on the
    // first pass.
    xmin = std::min(xmin, xmax);
    if (ip70 >= 2) {
      fio::fwrite(iout.iout, "(a,i3,2e12.3)", " cargeom: iter, cutloop, max disp:", iter, thr, dmax);
      fio::fwrite(iout.iout, "(a,i3,2e12.3)", " cargeom: iter, cdispmn, max cdisp:", iter, xmin, xmax);
      fio::fwrite(iout.iout, "(a,i3,2e12.3)", " cargeom: iter, dcutloop, max ddisp:", iter, cut, err);
    }
    // A Cartesian step below thr also counts as converged, even if some coordinates are still off
    // target. The last test accepts a stalled iteration once either maximum is under 1e-5, which
    // matters only when thr is smaller than that.
    if (dmax < thr || xmax < thr || (err < cut && (dmax < small || xmax < small))) {
      converged = true;
      break;
    }
    // Stalled short of the target, or diverging, with a step over five times the smallest so far.
    // If SYMFAILURE switched symmetry off, the loop goes on from the current geometry; otherwise
    // it ends unconverged.
    if (err < cut || 5.0 * xmin < xmax) {
      int ioff = 0;
      SYMFAILURE(ioff);
      if (ioff == 0) break;
    }
  }

  if (converged) {
    if (ip70 >= 2) fio::fwrite(iout.iout, "(a,i3,a)", " int-car transformation converged in ", iter, " iterations");
  } else {
    if (ip70 >= 2) {
      out(" WARNING: failure to converge transformation");
      out(" of displacements from internal to cartesians");
      fio::fwrite(iout.iout, "(a,i3,a)", " after ", iter, " iterations");
    }
    log_line(" WARNING: internal->cartesian conversion failed to converge");
  }
  FFREE(ibinv);
  FFREE(ibmat);
}

void ZMBBMB(const double* b, int ldb, double* binv) {
  // The scratch arrays hold both nat3 by nopt and nopt by nopt matrices, so their order must cover
  // the larger dimension; ldb is at least nopt.
  const int m = std::max(optcnt.nat3, ldb);
  int it1 = 0, it2 = 0;
  FMALLOC("mbbtemp1", 2, std::int64_t(m) * m, it1);
  FMALLOC("mbbtemp2", 2, std::int64_t(m) * m, it2);
  MBBMB(b, ldb, binv, wkarr.real(it1), wkarr.real(it2), m);
  FFREE(it2);
  FFREE(it1);
}

// Forms binv = M^-1 B^T G+ with G = B M^-1 B^T, or the same without masses when iopt(86) is 1.
// Both scratch arrays are used twice: t1 holds the weighted transpose and later G+, t2 holds G and
// then its eigenvectors. b is only read.
void MBBMB(const double* b, int ldb, double* binv, double* t1, double* t2, int m) {
  const int nopt = optcnt.nopt, nat3 = optcnt.nat3;
  const bool unit = kwopts.iopt(86) == 1;
  auto B = [&](int i, int j) -> double { return b[std::size_t(j - 1) * ldb + (i - 1)]; };
  auto T1 = [&](int i, int j) -> double& { return t1[std::size_t(j - 1) * m + (i - 1)]; };
  auto T2 = [&](int i, int j) -> double& { return t2[std::size_t(j - 1) * m + (i - 1)]; };
  if (nopt < 1) return;

  // t1 = B^T, or M^-1 B^T with each atom's three rows divided by its mass.
  for (int j = 1; j <= nat3; ++j) {
    // Three columns belong to an atom: column 7 gives (7 - 1) / 3 + 1 = atom 3.
    const double w = unit ? 1.0 : inverse_weight_mass((j - 1) / 3 + 1);
    for (int i = 1; i <= nopt; ++i) T1(j, i) = B(i, j) / w;
  }
  // G = B t1 and its eigenvectors.
  SGEMM("n", "n", nopt, nopt, nat3, 1.0, b, ldb, t1, m, 0.0, t2, m);
  // SSYEV needs a workspace of at least 3 nopt - 1, so this length serves up to 3600 coordinates.
  std::vector<double> e(static_cast<std::size_t>(nopt)), work(10800);
  int info = 0;
  SSYEV("V", "U", nopt, t2, m, e.data(), work.data(), int(work.size()), info);
  if (kwopts.ip(70) >= 4) {
    fio::lwrite(iout.iout, " eigenvalues of (BmB)^-1 ");
    fio::lwrite(iout.iout, e);
  }
  // G+ = V diag(1/lambda) V^T over the eigenvalues that are not zero: scale
  // each eigenvector by sqrt(1/lambda) and form V V^T.
  const double zero = sp(1.0e-7);
  for (int k = 1; k <= nopt; ++k) {
    const double lam = e[std::size_t(k - 1)];
    // Redundant coordinates make G singular; their eigenvalues are zero up to rounding, possibly
    // slightly negative, and are dropped rather than inverted. An eigenvalue of 4 gives the factor
    // 0.5, and the product below squares it to the wanted 1/4.
    const double f = lam >= zero ? std::sqrt(1.0 / lam) : 0.0;
    for (int i = 1; i <= nopt; ++i) T2(i, k) *= f;
  }
  SGEMM("n", "t", nopt, nopt, nopt, 1.0, t2, m, t2, m, 0.0, t1, m);
  // binv = B^T G+ (then M^-1 on the left).
  SGEMM("t", "n", nat3, nopt, nopt, 1.0, b, ldb, t1, m, 0.0, binv, nat3);
  if (!unit) {
    for (int j = 1; j <= nat3; ++j) {
      const double w = inverse_weight_mass((j - 1) / 3 + 1);
      for (int i = 1; i <= nopt; ++i) binv[std::size_t(i - 1) * nat3 + (j - 1)] /= w;
    }
  }
}

// The three counts are independent: a coordinate both frozen and tied adds to nfrz and to nvar, so
// their sum can exceed the number of held coordinates.
void CNTCON(int& nfrz, int& nvar, int& ncon) {
  nfrz = nvar = ncon = 0;
  for (int p = 1; p <= optcnt.nopt; ++p) {
    const int k = coord_at(p);
    if (k == 0) continue;
    if (optcoord.izf(k) != 0) ++nfrz;
    if (optcoord.izv(k) != 0) ++nvar;
    if (optcoord.izr(k) != 0) ++ncon;
  }
}

void SYMFAILURE(int& ioff) {
  ioff = 0;
  int nfrz = 0, nvar = 0, ncon = 0;
  CNTCON(nfrz, nvar, ncon);
  // Symmetry is blamed only when it is on and something is frozen or tied. In other cases ioff
  // stays 0 and nothing is printed.
  if (symflag.isymm == 0 || nfrz + nvar == 0) return;
  out(" WARNING: failure to converge transformation");
  out(" of displacements from internal to cartesians.");
  out(" ");
  out(" May be due to coordinates or constraints");
  out(" that are not explicitly consistent with");
  out(" molecular symmetry.  Try defining symmetric");
  out(" Z-matrix coordinates or optimizing in");
  out(" cartesian coordinates (intopt=0).");
  out(" ");
  // With iopt(99) set the advice is printed but symmetry stays on, and ioff 0 makes CARGEOM0 stop
  // iterating.
  if (kwopts.iopt(99) != 0) return;
  out(" Continuing calculation with symmetry off");
  out(" (use keyword iopt99=1 to force symmetry on)");
  out(" ");
  log_line(" WARNING: turning off symmetry");
  SYMMOFF();
  ioff = 1;
}

// Compares the held coordinates with their targets and either accepts them, turns symmetry off
// with ioff 1, or ends in GIVEUP and SPLAT. With no held coordinate it returns early and leaves
// eps as the caller set it.
void CHKCONS(double& eps, double scale, const double* qt, const double* q, int& ioff) {
  ioff = 0;
  const int nopt = optcnt.nopt;
  int nheld = 0;
  for (int p = 1; p <= nopt; ++p)
    if (held(coord_at(p))) ++nheld;
  if (nheld == 0) return;

  eps = sp(1.0e-6);
  // The cutoff applies to a single difference, not its square: scale 1 gives 0.001, scale 4 gives
  // 0.002. eps does not depend on scale.
  const double cutoff = std::sqrt(scale * sp(1.0e-6));
  // The differences of the coordinate entries only: the value vectors here
  // have nopt entries, GETDISP runs over nhess, so pad copies with zeros.
  const std::size_t n = std::size_t(std::max({nopt, optcnt.nhess, 1}));
  std::vector<double> a(n, 0.0), t(n, 0.0), d(n, 0.0);
  std::copy(q, q + nopt, a.begin());
  std::copy(qt, qt + nopt, t.begin());
  GETDISP(a.data(), t.data(), d.data());

  double sum = 0.0, dmax = 0.0;
  for (int p = 1; p <= nopt; ++p) {
    const int k = coord_at(p);
    if (!held(k)) continue;
    const double dp = d[std::size_t(p - 1)];
    if (std::abs(dp) >= cutoff) {
      FixedStr<80> text;
      FixedStr<7> kword;
      int ntext = 0, nkword = 0;
      ICLABEL(p, text, ntext, kword, nkword);
      // A coordinate that is both frozen and tied is reported as frozen.
      const std::string line = std::string(" ") + (frozen(k) ? "Frozen-coordinate" : "Z-variable") +
                               " constraint violated for " + std::string(text.sub(1, std::size_t(ntext))) +
                               " " + std::string(kword.sub(1, std::size_t(nkword)));
      fio::fwrite(iout.iout, "(a,a,i4,a)", line, " (coord", k, ")");
      fio::fwrite(iout.iout, "(a,f13.7,a,f13.7,a,f13.7)", "    value:", q[p - 1], "  target:", qt[p - 1],
                  "  error:", dp);
    }
    sum += dp * dp;
    dmax = std::max(dmax, std::abs(dp));
  }
  const double rms = std::sqrt(sum / nheld);
  if (kwopts.ip(70) >= 4) {
    fio::lwrite(iout.iout, " Change in constraint RMS ", rms);
    fio::lwrite(iout.iout, " Change in constraint MAX ", dmax);
  }
  // Violations have been listed by now, so iopt(99) suppresses the action and not the report. A
  // difference equal to the cutoff is listed but does not trigger anything.
  if (kwopts.iopt(99) != 0 || !(dmax > cutoff)) return;

  // With symmetry already off there is no further constraint to relax.
  if (symflag.isymm == 0) {
    GIVEUP();
    out(" Failure to keep constraints on geometry");
    if (optset.intopt != 0) {
      out(" May be due to inconsistent constraints");
      out(" Check your input geometry");
    }
    fio::fwrite(iout.iout, "(a,f13.7)", " Max error ", dmax);
    fio::fwrite(iout.iout, "(a,f13.7)", " Cutoff    ", cutoff);
    SPLAT();
  }
  out("");
  out("++++++++++++++++++++++++++++++++++++++++++");
  out("++++++++++++++    WARNING    +++++++++++++");
  out("    Can't keep constraints on geometry");
  out(" Continuing calculation with symmetry off");
  out("++++++++++++++++++++++++++++++++++++++++++");
  out("");
  out("(use keyword iopt99=1 to force symmetry on)");
  out("");
  log_line("WARNING: turning off symmetry");
  SYMMOFF();
  ioff = 1;
}

void BUNGLE(double* dq, const double* q) {
  const int nopt = optcnt.nopt;
  if (nopt < 1) return;
  const double pi = mathcon.pi;
  std::vector<double> d(dq, dq + nopt), v(q, q + nopt);
  // The type list izty is in list order while dq and q are constraint coordinates in position
  // order, so copies are converted, adjusted and converted back.
  USRGEOM(d.data());
  USRGEOM(v.data());
  for (int i = 1; i <= nopt; ++i) {
    if (optcoord.izty(i) != 2) continue;
    double& di = d[std::size_t(i - 1)];
    const double qi = v[std::size_t(i - 1)];
    // Acts only on a bend now below pi whose step would take it beyond pi; landing exactly on pi
    // is let through.
    if (!(qi < pi && pi < qi + di)) continue;
    // The new step is half the distance left to pi, not half the old step. At 3.0 with a step of
    // 0.3 the bend would reach 3.3; the step becomes 0.0708 and the bend 3.0708.
    di = (pi - qi) / 2.0;
    if (kwopts.ip(192) >= 2) {
      out("  displacement adjusted:");
      std::string line = "  bond angle ";
      for (int c = 1; c <= 3; ++c) line += "  " + std::string(atlabel.atlab(optcoord.iz(i, c)).view());
      out(line);
      fio::fwrite(iout.iout, "(a,i5,a)", "  (internal coordinate number ", i, ")");
      out("  became greater than 180 degrees.");
    }
  }
  CONGEOM(d.data());
  std::copy(d.begin(), d.end(), dq);
}

void FIXDIS(double* d, const double* a, const double* b) {
  const int nopt = optcnt.nopt;
  for (int p = 1; p <= nopt; ++p) {
    const int k = coord_at(p);
    // Only izf equal to 1 is handled here, narrower than frozen(), which takes any nonzero value.
    // With a 1.50 and b 1.49 the entry becomes 0.01; entries neither set here nor tied keep their
    // value.
    if (k > 0 && optcoord.izf(k) == 1) d[p - 1] = a[p - 1] - b[p - 1];
  }
  // Runs second so that a coordinate that is also tied ends with 0 whatever the first loop wrote.
  for (int p = 1; p <= nopt; ++p)
    if (tied(coord_at(p))) d[p - 1] = 0.0;
}

// vmax is the largest magnitude, so the sign is lost: for 3 and -4 it gives vmax 4 and rms 3.54.
// An empty vector gives zeros and avoids the division by n.
void MAXRMS(int n, double& rms, double& vmax, const double* v) {
  vmax = 0.0;
  rms = 0.0;
  if (n < 1) return;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    vmax = std::max(vmax, std::abs(v[i]));
    sum += v[i] * v[i];
  }
  rms = std::sqrt(sum / n);
}

// Takes the drift of the centre of mass out of the new geometry, along the axes where translation
// is free. The old geometry is only read.
void CHKCOM(double* g) {
  const int k = molsize.natcom, nat3 = optcnt.nat3;
  if (k < 1) DIE("Bad natcom in chkcom");
  // Column k starts (k - 1) nat3 entries into g, so natcom must be at least 1 and g must have room
  // for one column more.
  double* gold = g + std::size_t(k - 1) * nat3;
  double* gnew = g + std::size_t(k) * nat3;
  RigidFlags irbfre{};
  COLDCOM(irbfre);
  const bool any_free = irbfre(1) > 0 || irbfre(2) > 0 || irbfre(3) > 0;
  const bool print = kwopts.ip(192) >= 2;

  double x0 = 0.0, y0 = 0.0, z0 = 0.0, x1 = 0.0, y1 = 0.0, z1 = 0.0;
  centre_of_mass(gold, x0, y0, z0);
  centre_of_mass(gnew, x1, y1, z1);
  double shift[3] = {x1 - x0, y1 - y0, z1 - z0};
  if (print || any_free) print_shift(" center of mass moved by:", shift[0], shift[1], shift[2]);
  if (!any_free) return;

  // The shift is tried on a copy so that the remaining drift can be measured and printed before
  // the new geometry is changed.
  std::vector<double> c(gnew, gnew + nat3);
  const int natom = nat3 / 3;
  for (int dir = 1; dir <= 3; ++dir) {
    // A direction broken by held Cartesians is left alone, since moving all atoms along it would
    // move the held ones too. In a free direction every atom moves by the same amount, which
    // leaves the internal coordinates unchanged.
    if (irbfre(dir) <= 0) continue;
    for (int a = 1; a <= natom; ++a) c[std::size_t(3 * (a - 1) + dir - 1)] -= shift[dir - 1];
  }
  centre_of_mass(c.data(), x1, y1, z1);
  if (print) print_shift(" after reorientation, center of mass moved by:", x1 - x0, y1 - y0, z1 - z0);
  for (int dir = 1; dir <= 3; ++dir) {
    if (irbfre(dir) <= 0) continue;
    for (int a = 1; a <= natom; ++a) gnew[3 * (a - 1) + dir - 1] = c[std::size_t(3 * (a - 1) + dir - 1)];
  }
}
