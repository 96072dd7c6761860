// The driver of the restricted CI.
//
// WOXMAIN builds the spin functions and the configuration space, computes
// the H diagonal, solves the explicit start space of the first min(ncsf,
// 300) CSFs densely and, for a larger CI, refines the lowest root by the
// subspace iteration. Every work array is a named block of the work array,
// taken and given back in the driver's order; the vectors of CSF length
// live in the work files only.
#include "main/wox/wox_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_diag.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_inter.hpp"
#include "main/wox/wox_intra.hpp"
#include "main/wox/wox_iter.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_sweep.hpp"

namespace {

// SSYEV needs at least 3n - 1 reals of work, which is 899 for the largest start space of 300 CSFs.
constexpr int kTempLen = 900;  // work of the dense eigensolver

// A block of n integers or reals; an empty list still gets one element,
// so that its buffer has an address inside the work array.
int take(const char* name, int itype, std::int64_t n) {
  // The callers below pass itype 1 for integers and 2 for reals. The returned offset is the only
  // handle to the block: reals or ints turn it into a pointer, and FFREE takes it back.
  int ioff = 0;
  FMALLOC(name, itype, std::max<std::int64_t>(n, 1), ioff);
  return ioff;
}
double* reals(int ioff) { return wkarr.real(ioff); }
std::int32_t* ints(int ioff) { return wkarr.ints(ioff); }

// The element walk of the H diagonal: one configuration after the other.
woxdiag::SameConf& diag_conf() {
  // Built on the first call and reused by later ones, so the large tables stay off the stack. It
  // still holds the last configuration it worked on; decode and then couple must run before
  // elements are read.
  static woxdiag::SameConf c;
  return c;
}

// "Converged Total WOX Energy ..." on the output and the log file.
void converged_line(double e) {
  fio::fwrite(iout.iout, "(1x,a,2x,f18.11)", "Converged Total WOX Energy ...", e);
  fio::fwrite(ioerr.ioerr, "(1x,a,2x,f18.11)", "Converged Total WOX Energy ...", e);
}

}  // namespace

// Keeps one record of the diagonal file in buf and moves that window as the walk over the
// configurations needs it. CSF A belongs to record (A - 1) / reclen + 1 at place A - first: with
// reclen = 300, A = 650 is in record 3, where first = 601, so it goes to buf[49].
void HDIAGON(int nwox, int maxexc, int nopen, double* buf, std::int32_t* iocc, const double* srs, double* sij) {
  const int reclen = civec.reclen;
  const BlockCount b = block_count(ciconf.ncsf, reclen);
  // The last record has its own length, so every read and write asks for the count of the record
  // at hand.
  auto values = [&](int rec) { return rec < b.nrec ? b.per : b.last; };
  int rec = 1;
  // The record is read before it is changed, because a CSF skipped below keeps the value the file
  // already had.
  DREAD(punit::iohdiag, buf, values(rec), rec);
  int first = 1, last = std::min(reclen, ciconf.ncsf);
  woxdiag::SameConf& sc = diag_conf();
  woxsweep::ConfBlocks confs(maxexc, iocc);
  for (int c = 1; c <= ciconf.nconf; ++c) {
    const int ncf = sc.decode(confs.record(c), nwox, maxexc, nopen);
    const int off = sc.offset();
    sc.couple(srs, sij);
    for (int a = 1; a <= ncf; ++a) {
      // Without the flag, element(a, a) would lack the one-electron and Coulomb part kept in diag_
      // and return the exchange terms alone.
      if (sc.same(a, a) != 1) continue;
      const int A = off + a;
      if (A < first || A > last) {
        // The old record must be written before rec changes, or the values gathered in buf would
        // be lost. The new record is found by division, so the window can jump over several
        // records or go back.
        DWRITE(punit::iohdiag, buf, values(rec), rec);
        rec = (A - 1) / reclen + 1;
        DREAD(punit::iohdiag, buf, values(rec), rec);
        first = (rec - 1) * reclen + 1;
        last = std::min(rec * reclen, ciconf.ncsf);
      }
      buf[A - first] = sc.element(a, a);
    }
  }
  // The record in the window at the end of the walk has not been written yet.
  DWRITE(punit::iohdiag, buf, values(rec), rec);
}

// Completes the matrix from whichever triangle was filled, taking 0 to mean "not set". With a(5,2)
// = 0.3 and a(2,5) = 0, a(2,5) becomes 0.3; the reverse case is copied the other way, and two
// nonzero partners both stay as they are. The start-space fill may place an element below the
// diagonal, while solve_start has SSYEV read the upper triangle only.
void HSYMM(int lda, double* a, int n) {
  auto at = [&](int i, int j) -> double& { return a[std::size_t(i - 1) + std::size_t(lda) * std::size_t(j - 1)]; };
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) {
      const double x = at(i, j), y = at(j, i);
      if (y != 0.0 && x == 0.0) {
        at(i, j) = y;
      } else if (y == 0.0) {
        at(j, i) = x;
      }
    }
}

namespace woxdrv {

// Twice the CSF count, held between 300 and 200000: 100 CSFs give 300, 5000 give 10000 and 150000
// give 200000. A CI of up to 200000 CSFs therefore fits in one record. The doubling is done in 64
// bits so that it cannot overflow.
int record_length(int ncsf) {
  const std::int64_t twice = 2 * std::int64_t(ncsf);
  return int(std::max<std::int64_t>(300, std::min<std::int64_t>(twice, 200000)));
}

// The eigenvalues hold only the part of the energy from the CI matrix; the constant parts are
// added here. The start space and the iteration both use this sum, so their energies can be
// compared directly. The terms are added one by one, and another order could change the last
// digits.
double total_energy(double e) {
  double t = woxint.ecore;
  t += e;
  t += woxint.eoutside;
  t += woxint.eopen;
  t += enrgs.energy(2);
  return t;
}

// Must come first: nsefrec, which SPINMAKE3 hands back, sets the size of srs. The open shells are
// split into pseudo-pairs and at most one odd unit, so nopen = 5 gives nopp = 2 and nodd = 1.
Road spin_functions() {
  Road r;
  r.nwox = cipairs.nwox;
  r.maxexc = cipairs.maxexc;
  r.nopen = orbcnt.nopen;
  r.multip = paircnt.multip;
  IEXINIT();
  r.nopp = r.nopen / 2;
  r.nodd = r.nopen - 2 * r.nopp;
  cidrv.nopp = r.nopp;
  cidrv.nodd = r.nodd;
  SPINMAKE3(r.maxexc, r.nopp, r.nodd, r.multip, r.nsefrec);
  spintab.nsefrec = r.nsefrec;
  return r;
}

// The factor n(n + 1) / 2 counts a triangle with its diagonal: nsefrec = 10 gives 112 * 55 = 6160
// reals. The product is formed in 64 bits.
std::int64_t srs_length(int nsefrec) { return 112 * std::int64_t(nsefrec) * (std::int64_t(nsefrec) + 1) / 2; }
// One full square of side nsefmx for each of the 28 slot pairs and 4 couplings, 28 * 4 = 112, the
// layout that SameConf::couple indexes.
std::int64_t sij_length(int nsefmx) { return 112 * std::int64_t(nsefmx) * std::int64_t(nsefmx); }

// Fills srs, which the later steps only read, and sets the counts in ciconf from which the record
// length and the integer lists are sized.
void configurations(const Road& r, double* srs) {
  NMRS(r.maxexc, r.nopp + r.maxexc + 2, r.nodd, r.nsefrec, srs);
  CONGEN(r.nwox, r.maxexc, r.nopp);
  fio::fwrite(iout.iout, "(1x,a,i6)", "Number of WOX Spatial Configs...........", ciconf.nconf);
  fio::fwrite(iout.iout, "(1x,a,i6)", "Number of WOX Config. State Functs......", ciconf.ncsf);
  fio::lwrite(iout.iout, " ");
  civec.nsubv = 2;
  civec.maxsub = 5;
}

void open_vector_files(int reclen) {
  civec.reclen = reclen;
  IOWOX3(reclen);
}

// Unit k owns orbitals 2k - 1 and 2k, with the CI pairs first and the pseudo-pairs after them. For
// nwox = 3, nopp = 1 and nodd = 1, unit 4 has orbitals 7 and 8, and the odd unit 5 has 9 and 0.
// The 0 means no second orbital, and SameConf::couple tests for it.
void units_and_coefficients(const Road& r) {
  for (int k = 1; k <= r.nopp + r.nwox; ++k) {
    cidrv.iporb(k, 1) = 2 * k - 1;
    cidrv.iporb(k, 2) = 2 * k;
  }
  if (r.nodd == 1) {
    const int k = r.nopp + r.nwox + 1;
    cidrv.iporb(k, 1) = 2 * k - 1;
    cidrv.iporb(k, 2) = 0;
  }
  // The flagged pairs are numbered without gaps: flags 1, 0, 1 make GVB pairs 1 and 3 the CI pairs
  // 1 and 2.
  int j = 0;
  for (int i = 1; i <= paircnt.npair; ++i) {
    if (cipairs.ciflag(i) != 1) continue;
    ++j;
    cidrv.cicoef1(j) = gvbci.cipr(i, 1);
    cidrv.cicoef2(j) = gvbci.cipr(i, 2);
  }
}

// One record buffer serves all three steps on the diagonal. SORTFAST has to follow HDIAGON, which
// has written its last record by the time it returns.
void diagonal(const Road& r, const double* srs, double* sij) {
  int zerohii = take("zerohii", 2, civec.reclen);
  ZEROHII(ciconf.ncsf, civec.reclen, reals(zerohii));
  MKSOPMAT(r.nwox);
  int iocc = take("iocc", 1, ciconf.lenconf);
  HDIAGON(r.nwox, r.maxexc, r.nopen, reals(zerohii), ints(iocc), srs, sij);
  SORTFAST(reals(zerohii));
  FFREE(iocc);
  FFREE(zerohii);
}

void fill_start(const Road& r, const double* srs, double* sij, StartBlocks& b) {
  b.hmat = take("hmat", 2, std::int64_t(kStart) * kStart);
  b.cvec1 = take("cvec1", 2, civec.reclen);
  b.cvec2 = take("cvec2", 2, civec.reclen);
  b.cvec3 = take("cvec3", 2, civec.reclen);
  b.iconn1 = take("iconn1", 1, ciconf.lenconf);
  b.iconn2 = take("iconn2", 1, ciconf.lenconf);
  double* hmat = reals(b.hmat);
  // DIAGPSB0 sets only the elements it meets, and HSYMM reads a zero as not set, so the matrix
  // must start clean.
  ZEROMAT(kStart, hmat);
  DIAGPSB0(r.nwox, r.maxexc, r.nopen, ints(b.iconn1), hmat, reals(b.cvec1), reals(b.cvec2), srs, sij);
  int nm = take("nm", 1, ciconf.lenintm);
  NMPAIRPS0(r.nwox, r.maxexc, r.nopen, ints(b.iconn1), ints(b.iconn2), ints(nm), reals(b.cvec1), reals(b.cvec2),
            hmat, srs, sij);
  FFREE(nm);
  int is = take("is", 1, ciconf.lenints);
  NINTRASPS0(r.nwox, r.maxexc, r.nopen, ints(b.iconn1), ints(b.iconn2), ints(is), reals(b.cvec1), reals(b.cvec2),
             hmat, srs, sij);
  FFREE(is);
  // Unlike nm and is, this block stays taken after its call and is the first one given back in
  // release_start.
  b.id = take("id", 1, ciconf.lenintd);
  INTRADPS0(r.nwox, r.maxexc, r.nopen, ints(b.iconn1), ints(b.iconn2), ints(b.id), reals(b.cvec1), reals(b.cvec2),
            hmat, srs, sij);
}

// SSYEV replaces hmat by the eigenvectors, one per column, so the matrix itself is gone afterwards
// and expand_start must run before hmat is released. The eigenvalues come in ascending order,
// which makes wstart(1) the lowest root. The leading dimension stays kStart even when n is
// smaller.
double solve_start(const StartBlocks& b, int n) {
  // The allocator keeps 8 characters of the name "TEMP DIAG ".
  int temp = take("TEMP DIA", 2, kTempLen);
  int info = 0;
  SSYEV("V", "U", n, reals(b.hmat), kStart, &cidrv.wstart(1), reals(temp), kTempLen, info);
  FFREE(temp);
  if (info != 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " Diagonalization of WOX initial guess failed : ", info);
    SPLAT();
  }
  const double e0 = total_energy(cidrv.wstart(1));
  fio::fwrite(iout.iout, "(1x,a,2x,f18.11)", "Energy of WOX Initial Guess", e0);
  fio::lwrite(iout.iout, "  ");
  return e0;
}

void expand_start(const StartBlocks& b) {
  CVECWRT0(reals(b.cvec1), reals(b.cvec2), reals(b.cvec3), reals(b.hmat));
}

// The blocks go back in the reverse of the order in which fill_start took them.
void release_start(StartBlocks& b) {
  FFREE(b.id);
  FFREE(b.iconn2);
  FFREE(b.iconn1);
  FFREE(b.cvec3);
  FFREE(b.cvec2);
  FFREE(b.cvec1);
  FFREE(b.hmat);
}

void take_iteration(IterBlocks& b) {
  b.sigma1 = take("sigma1", 2, civec.reclen);
  b.sigma2 = take("sigma2", 2, civec.reclen);
  b.cvec1 = take("cvec1", 2, civec.reclen);
  b.cvec2 = take("cvec2", 2, civec.reclen);
  b.iocc1 = take("iocc1", 1, ciconf.lenconf);
  b.iocc2 = take("iocc2", 1, ciconf.lenconf);
}

void release_iteration(IterBlocks& b) {
  FFREE(b.iocc2);
  FFREE(b.iocc1);
  FFREE(b.cvec2);
  FFREE(b.cvec1);
  FFREE(b.sigma2);
  FFREE(b.sigma1);
}

// DIAGPSB covers the CSF pairs within one configuration, and the three calls after it use the same
// sigma and vector buffers in turn. Each integer list is held only for its own call.
void build_sigma(const Road& r, int pass, const double* srs, double* sij, const IterBlocks& b) {
  double *s1 = reals(b.sigma1), *s2 = reals(b.sigma2), *v1 = reals(b.cvec1), *v2 = reals(b.cvec2);
  std::int32_t *o1 = ints(b.iocc1), *o2 = ints(b.iocc2);
  ZEROSIG(pass, s1);
  DIAGPSB(r.nwox, r.maxexc, r.nopen, pass, s1, s2, v1, v2, o1, srs, sij);
  int nm = take("nm", 1, ciconf.lenintm);
  NMPAIRPS(r.nwox, r.maxexc, r.nopen, pass, s1, s2, v1, v2, o1, o2, ints(nm), srs, sij);
  FFREE(nm);
  int is = take("is", 1, ciconf.lenints);
  NINTRASPS(r.nwox, r.maxexc, r.nopen, pass, s1, s2, v1, v2, o1, o2, ints(is), srs, sij);
  FFREE(is);
  int id = take("id", 1, ciconf.lenintd);
  INTRADPS(r.nwox, r.maxexc, r.nopen, pass, s1, s2, v1, v2, o1, o2, ints(id), srs, sij);
  FFREE(id);
}

// Each pass builds sigma, solves the subspace problem and compares the total energy with that of
// the pass before; the first compares with e0. If kMaxPass passes are not enough, a message is
// printed and the last energy is returned.
double iterate(const Road& r, double e0, const double* srs, double* sij) {
  civec.resetflag = 1;
  civec.nbasis = civec.nsubv;
  for (int j = 1; j <= civec.nsubv; ++j)
    for (int i = 1; i <= civec.nsubv; ++i) cisub.v(i, j) = i == j ? 1.0 : 0.0;

  const int root = 1;
  const int out = iout.iout;
  fio::fwrite(out, "(1x,a,2x,i5)", "Converging to Root Number", root);
  fio::fwrite(out, "(1x,a,2x,f8.5)", "Energy(a.u.) to be Converged to ", kConverge);
  fio::lwrite(out, "  ");
  fio::fwrite(out, "(1x,a)", "Begin Iterative Diagonalization...");
  fio::lwrite(out, " ");
  fio::fwrite(out, "(1x,a)", "Iter.   Nsubv      Total Energy       Delta E ");
  fio::fwrite(out, "(1x,a)", "-----   -----    -----------------    --------");

  IterBlocks b;
  take_iteration(b);
  double eprev = e0, e = e0;
  // Counting starts at 3 because DIAGPSB starts its sigma files only for pass > 2; pass - 2 is the
  // iteration number that is printed.
  for (int pass = 3; pass - 2 <= kMaxPass; ++pass) {
    // Saved before EIGITER, which can change nbasis; the table must show the size the pass began
    // with.
    const int ns0 = civec.nbasis;
    build_sigma(r, pass, srs, sij, b);
    SIGFILL(reals(b.sigma1), reals(b.sigma2));
    bool vanished = false;
    EIGITER(root, reals(b.sigma1), reals(b.sigma2), reals(b.cvec1), reals(b.cvec2), &vanished);
    e = total_energy(cisub.eig(root));
    const double de = std::fabs(e - eprev);
    if (ns0 == civec.nsubv) fio::lwrite(out, " ");
    if (pass - 2 == 1 || ns0 == civec.nsubv) {
      fio::fwrite(out, "(1x,i3,5x,i3,5x,f17.11)", pass - 2, ns0, e);
    } else {
      fio::fwrite(out, "(1x,i3,5x,i3,5x,f17.11,4x,f9.8)", pass - 2, ns0, e, de);
    }
    // A pass that began with nsubv vectors compares with an energy of
    // another subspace; its change does not count. A correction that
    // vanished leaves nothing to add: the subspace holds the root.
    if ((de <= kConverge && civec.nsubv != civec.nbasis - 1) || vanished) {
      fio::lwrite(out, " ");
      e = total_energy(cisub.eig(root));
      converged_line(e);
      release_iteration(b);
      return e;
    }
    eprev = e;
  }
  fio::fwrite(out, "(1x,a,2x,i5)", "Diagonalization Not Converged for Root", root);
  release_iteration(b);
  return e;
}

}  // namespace woxdrv

// The order is fixed by sizes: the spin functions size srs and sij, the configurations give ncsf,
// and ncsf gives the record length on which every vector buffer depends. srs and sij are needed to
// the end and are released last.
void WOXMAIN() {
  woxdrv::Road r = woxdrv::spin_functions();
  int srs = 0, sij = 0;
  FMALLOC("srs    ", 2, woxdrv::srs_length(r.nsefrec), srs);
  FMALLOC("sij     ", 2, woxdrv::sij_length(spintab.nsefmx), sij);
  double* srsp = wkarr.real(srs);
  double* sijp = wkarr.real(sij);
  woxdrv::configurations(r, srsp);
  woxdrv::open_vector_files(woxdrv::record_length(ciconf.ncsf));
  woxdrv::units_and_coefficients(r);
  woxdrv::diagonal(r, srsp, sijp);

  woxdrv::StartBlocks sb;
  woxdrv::fill_start(r, srsp, sijp, sb);
  // A CI smaller than kStart fills only the leading n by n corner of hmat.
  const int n = std::min(ciconf.ncsf, woxdrv::kStart);
  HSYMM(woxdrv::kStart, wkarr.real(sb.hmat), n);
  const double e0 = woxdrv::solve_start(sb, n);
  woxdrv::expand_start(sb);
  woxdrv::release_start(sb);

  // When the start space is the whole CI, e0 is already the final energy and no iteration is
  // needed.
  double eci = e0;
  if (!woxdrv::iterates(ciconf.ncsf)) {
    converged_line(e0);
  } else {
    eci = woxdrv::iterate(r, e0, srsp, sijp);
  }
  enrgs.energy(5) = eci;
  FFREE(sij);
  FFREE(srs);
}
