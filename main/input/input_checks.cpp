// The keyword checks after the input file is read. DEPENDS derives settings
// that follow from others; INPCHK and NBOCHK reject illegal values and
// combinations. A derived setting replaces a default only when the user did
// not choose it: the registry of user-set keywords or the uset flags tell.
#include "main/input/input_checks.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/input_taskchk.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

// Settles the job's settings once the input is read, then refuses the jobs that cannot run.
// DEPENDS goes first: it rewrites the shared setting blocks in place, through helpers whose order
// matters because later ones read what earlier ones stored. INPCHK then tests the derived values,
// not the raw input, and hands over to NOPSCHK and NBOCHK. The variable below carries two results:
// the count of flagged GVB pairs, which both passes read, and the Hessian mode, which DEPENDS
// stores as its last step. A refused setting ends in SPLAT, while a doubtful one only prints a
// message.
chkset_blk chkset;

namespace {

constexpr int kMaxPairs = plimit::nomx / 2;  // GVB pairs with CI coefficients
constexpr int kPlotPotential = -3;      // plot type: electrostatic potential

bool user_set(std::string_view name) { return ISUSRIN(name, int(name.size())) == 1; }
bool flag(int k) { return uset.uset(k) != 0; }
bool present(int section) { return sectcnt.isect(section) > 0; }

// Free-form message lines on the output unit.
void say(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) fio::lwrite(iout.iout, l);
}
// Callers put no return after this call and rely on SPLAT not coming back. If SPLAT returned, the
// noreturn promise would be broken and the behaviour undefined.
[[noreturn]] void fatal(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  say(lines);
  SPLAT();
}

// 10**n by repeated multiplication, exact for |n| up to 22.
double pow10i(int n) {
  double p = 1.0;
  for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0;
  // A negative power is built as the positive one and inverted once, so it is rounded a single
  // time; repeated multiplication by 0.1 would round at each step. For n = -3 the loop gives 1000
  // and the result is 1/1000.
  return n < 0 ? 1.0 / p : p;
}

// Class of an element for the atom-class counts: 0 for H and He, 1 and 2 for
// the first two rows, 3 to 6 for the main groups of rows 4 to 7, 7 to 12 for
// the transition metals, lanthanides and actinides.
int element_class(int z) {
  struct Range {
    int last, cls;
  };
  static constexpr Range ranges[] = {{2, 0},  {10, 1}, {18, 2}, {20, 3}, {30, 7},  {36, 3}, {38, 4},  {48, 8},
                                     {54, 4}, {56, 5}, {57, 9}, {71, 11}, {80, 9}, {86, 5}, {88, 6},  {89, 10},
                                     {103, 12}};
  // The first range whose last element is not below z wins, so the table must stay sorted by last.
  // The one-element ranges 57 and 89 depend on this: z = 57 gives class 9 while z = 58 falls
  // through to 71 and gives 11. An element above 103 gives -1.
  for (const Range& r : ranges)
    if (z <= r.last) return r.cls;
  return -1;
}

// An exact comparison with zero is enough because INPDEF clears these coefficients before the
// input is read, so a nonzero value means that something set it.
bool any_nonzero(double hf, const FArray<double, 9>& a, const FArray<double, 9>& b, const FArray<double, 9>& c,
                 const FArray<double, 9>& d) {
  if (hf != 0.0) return true;
  for (const FArray<double, 9>* p : {&a, &b, &c, &d})
    for (double v : *p)
      if (v != 0.0) return true;
  return false;
}

// Tighter SCF convergence for finite-field runs, unless the user chose it.
void field_convergence() {
  if (!flag(13)) kw89.econv = sp(1e-6);
  if (!flag(16)) kw89.dconv = sp(5e-6);
  // Unlike the two thresholds above, this is set even when the user chose the convergence.
  kw113.kesep = 1;
}

void hessian_and_frequencies() {
  hessopt_blk& h = hessopt;
  optset_blk& o = optset;
  if (o.ihuptyp == -1) o.inhess = 4;
  if (h.freqfrag >= 0) h.nmder = 2;
  if (o.ihuptyp == -2) o.inhess = 5;
  // A request for second derivatives (nmder = 2) survives only if a fragment frequency job,
  // ihuptyp = -1, ifreq = 1 or inhess = 4 needs them; otherwise it falls back to 0. The test must
  // follow the assignments above, which set inhess and nmder from ihuptyp and freqfrag.
  if (h.nmder == 2 && h.freqfrag < 0 && o.ihuptyp != -1 && h.ifreq != 1 && o.inhess != 4) h.nmder = 0;
  if (o.inhess == 5 || h.ifreq == 2 || o.ihuptyp == -2) symflag.isymm = 0;
}

void optimizer_settings() {
  kw138_blk& t = kw138;
  optset_blk& o = optset;
  // This copy keeps the value from before iqst changes taskflg.igeopt further down. The update and
  // irfo defaults use the copy, while the trust radius default reads the changed value.
  const int igeopt = taskflg.igeopt;

  if (o.irefhup < 1) o.irefhup = 4;
  if (o.irefhup == 1 && igeopt > 1) o.irefhup = 4;

  if (igeopt > 1) {
    if (!user_set("ihuptyp")) o.ihuptyp = 3;
    if (!flag(75)) o.nogdiis = 1;
  }
  if (igeopt == 2 && !user_set("irfo")) t.irfo = 2;
  if (igeopt == 1 && t.irfo == 2) t.irfo = 1;
  if (t.itrcut > 0 && user_set("itrcut") && !user_set("irfo")) t.irfo = std::max(t.irfo, 1);
  if (!flag(76) && t.irfo < 1 && flag(77)) t.itrcut = 0;
  // Following a chosen mode is dropped unless irfo is at least 2. This happens before the trust
  // radius is chosen, so itrvec = -5 can only influence that choice when irfo is 2 or more.
  if (t.irfo <= 1) {
    o.itrvec = 0;
    o.ifollow = 0;
  }
  if (o.iqst > 0 && !user_set("igeopt")) taskflg.igeopt = 2;
  if (o.iqst == -1) taskflg.igeopt = 1;

  // The default radius is 0.1 only for a search with igeopt of 2 or more, no iqst and itrvec other
  // than -5; otherwise it is 0.3.
  if (!user_set("trust"))
    t.trust = o.itrvec == -5 || taskflg.igeopt < 2 || o.iqst != 0 ? sp(0.3) : sp(0.1);
  if (!user_set("itradj")) t.itradj = 0;
  // With an adjustable radius, a bound the user did not set is widened to include trust, whereas a
  // user-set bound holds and trust is moved inside it. With a default trust of 0.3 and a user
  // tradmx of 0.2, the radius becomes 0.2. A lower bound above the upper one is pulled down to it.
  if (t.itradj > 0) {
    if (!user_set("tradmx")) t.tradmx = std::max(t.tradmx, t.trust);
    if (!user_set("tradmn")) t.tradmn = std::min(t.tradmn, t.trust);
    if (t.tradmn >= t.tradmx) t.tradmn = t.tradmx;
    t.trust = std::min(std::max(t.trust, t.tradmn), t.tradmx);
  } else {
    // Equal bounds leave a fixed radius no room to move.
    t.tradmx = t.trust;
    t.tradmn = t.trust;
  }
  if (!user_set("iaccg")) o.iaccg = taskflg.isolv > 0 ? 4 : 2;
}

// Explicit functional coefficients stand for idft (jdft) = -1.
void functional_coefficients() {
  // The code -1 marks the functional as present for the later tests of idft, and DFTCASES leaves
  // the coefficients alone for it, so the user's own values survive grid_sets.
  if (any_nonzero(kw29.xhf, kw29.xexl, kw29.xexnl, kw29.xcorl, kw29.xcornl)) {
    if (taskflg.idft != 0 && taskflg.idft != -1)
      fatal({" Can't use idft=0 or idft=-1 with", " xexl,xexnl,xcorl,xcornl"});
    taskflg.idft = -1;
  }
  if (any_nonzero(kw27.yhf, kw27.yexl, kw27.yexnl, kw27.ycorl, kw27.ycornl)) {
    if (kw28.jdft != 0 && kw28.jdft != -1)
      fatal({" Can't specify both jdft<>0,-1 and", " yexl,yexnl,ycorl,ycornl"});
    kw28.jdft = -1;
  }
  // Tested after the block above so that a jdft of -1, set there from explicit coefficients,
  // counts too.
  if (kw28.jdft != 0) kw107.jksep = 1;
}

[[noreturn]] void bad_pair(double cg, double cu) {
  GIVEUP();
  fio::lwrite(iout.iout, " Invalid pair Coefficients (Cg,Cu) ", cg, cu);
  fio::lwrite(iout.iout, " Need to have Cg>=Cu , Cg>0 and Cu<0");
  SPLAT();
}

// Counts the pairs flagged for the restricted CI and scales the coefficients of each pair to unit
// length. DEPENDS needs the count for nmder, so this call must come before that step.
void gvb_pairs() {
  const int npair = paircnt.npair;
  if (npair <= 0 && methflg.igvball <= 0) return;
  paircnt.ngvbpr = npair;
  if (symflag.isymm > 2) symflag.isymm = 0;
  if (kw89.iconv == 0) kw89.iconv = 3;
  else if (kw89.iconv == 1) kw89.iconv = 4;
  chkset.nwox = 0;
  // The pair count is capped at the size of the coefficient table, so a larger npair cannot index
  // past its end.
  for (int p = 1; p <= std::min(npair, kMaxPairs); ++p) {
    double& cg = gvbci.cipr(p, 1);
    double& cu = gvbci.cipr(p, 2);
    // Two zero coefficients cannot be normalized; INPCHK would refuse the
    // pair anyway.
    if (cg == 0.0 && cu == 0.0) bad_pair(cg, cu);
    // The norm is taken before either coefficient changes, since cg and cu refer straight into the
    // table. The INPDEF start values 0.9 and -0.1 have the norm sqrt(0.82), about 0.9055, and
    // become about 0.9939 and -0.1104.
    const double norm = std::sqrt(cg * cg + cu * cu);
    cg /= norm;
    cu /= norm;
    if (gvbpair.iwox(p) == 1) ++chkset.nwox;
  }
}

// Fills the element counts in scfaux. The metal count, scfx(2), is read again by
// lewis_and_surface, so this must run before it. Atoms with iatnuc = 0 are not counted, and a
// natom of -1, the value INPDEF leaves, gives empty counts.
void atom_classes() {
  FArray<std::int32_t, 13>& count = scfaux.scfflg;
  std::int32_t& beyond_row2 = scfaux.scfx(1);
  std::int32_t& metals = scfaux.scfx(2);
  std::fill(count.begin(), count.end(), 0);
  beyond_row2 = 0;
  metals = 0;
  for (int i = 1; i <= std::min(molsize.natom, plimit::npa); ++i) {
    if (atomtab.iatnuc(i) == 0) continue;
    const int z = atomtab.iatno(i);
    const int cls = z >= 1 ? element_class(z) : -1;
    if (cls < 0) continue;
    // The classes start at 0 and the array at 1, hence the shift: iron, z = 26, has class 7 and is
    // counted in member 8, in beyond_row2 and in metals.
    ++count(cls + 1);
    if (cls > 2) ++beyond_row2;
    if (cls > 6) ++metals;
  }
  if (metals > 0) {
    if (!flag(7)) cuts.cut(25) = sp(1e-10);
    if (!flag(8)) cuts.cut(28) = sp(1e-10);
  }
  if (kwopts.ip(24) > 2) {
    fio::lwrite(iout.iout, " # Atom / row ", count);
    fio::lwrite(iout.iout, " Atom > Row2 ", beyond_row2);
    fio::lwrite(iout.iout, " Atom = TM   ", metals);
  }
}

// Multiplies a range of cutoffs by 10**ichange. It must follow the steps that assign cutoffs
// outright, such as atom_classes, or their values would replace the scaled ones.
void scale_cutoffs() {
  const int n = kwextra.ichange;
  if (n == 0) return;
  const int lo = kwopts.iopt(171) > 0 ? kwopts.iopt(171) : 1;
  // The cutoff table has 100 members.
  const int hi = kwopts.iopt(172) > 0 ? std::min(kwopts.iopt(172), 100) : 100;
  const double f = pow10i(n);
  for (int k = lo; k <= hi; ++k) {
    // These five members keep their values whatever range is asked for.
    if (k == 3 || k == 21 || k == 22 || k == 24 || k == 27) continue;
    cuts.cut(k) *= f;
  }
}

void lewis_and_surface() {
  methflg_blk& m = methflg;
  // Only a zero is replaced, so another value the user gave stays. The ireson case below forces 1
  // instead.
  auto at_least_one = [](std::int32_t& v) {
    if (v == 0) v = 1;
  };
  if (m.igvball > 0 || m.ivanset > 0) {
    at_least_one(m.lewstr);
    at_least_one(m.lewdot);
  }
  // The surface term stays on only when all of these conditions hold. The two solvent constants
  // are compared exactly, so even a slightly different radprb or epsout switches it off. This
  // comes before the test of isurf below, which would otherwise turn on the Lewis settings for a
  // term that is not used.
  if (kw111.icavity == 0 || taskflg.isolv != 2 || scfaux.scfx(2) > 0 || solvset.radprb != sp(1.4) ||
      solvset.epsout != sp(80.37))
    kw111.isurf = 0;
  if (kw111.isurf == 1) {
    at_least_one(m.lewdot);
    at_least_one(m.ivanset);
    at_least_one(m.lewstr);
  }
  if (ringtab.ireson != 0) {
    m.lewdot = 1;
    m.ivanset = 1;
  }
}

// The grid sets of the ten levels: those not needed are switched off, two
// old codes are renamed, and code -6 takes a Q type of its own.
void grid_sets() {
  FArray<std::int32_t, 10>& g = kw118.ggrid;
  if (kw94.nops == 1)
    for (int l : {1, 2, 3, 4, 6}) g(l) = 0;
  if (molsize.icfit == 0) g(5) = 0;
  if (kw33.ldens == 0) g(7) = 0;
  if (taskflg.idft == 0 && kw28.jdft == 0)
    for (int l : {8, 9, 10}) g(l) = 0;
  for (std::int32_t& v : g) {
    if (v == -4) v = -11;
    else if (v == -5) v = -13;
  }
  DFTCASES(taskflg.idft, kw29.xhf, kw29.xexl, kw29.xexnl, kw29.xcorl, kw29.xcornl);
  DFTCASES(kw28.jdft, kw27.yhf, kw27.yexl, kw27.yexnl, kw27.ycorl, kw27.ycornl);
  for (int l = 1; l <= 10; ++l) {
    if (g(l) != -6) continue;
    symflag.isymm = 0;
    // The remainder is taken first so that running this twice gives the same result: 1 becomes
    // 1001, and 1001 stays 1001.
    kw118.iqdisk(l) = kw118.iqdisk(l) % 1000 + 1000;
  }
}

// The tests run from weak to strong and a later one only raises the mode, so second derivatives
// win over gradients. It reads nmder, inhess and ihuptyp as the earlier steps of DEPENDS left
// them, and so it is called last.
int hessian_mode() {
  int mode = 0;
  if (taskflg.igeopt != 0) mode = 1;
  if (hessopt.nmder == 1) mode = 1;
  if (hessopt.nmder == 2) mode = 2;
  if (optset.inhess >= 4 || hessopt.ifreq > 0) mode = 2;
  if (optset.ihuptyp <= -1) mode = 2;
  return mode;
}

}  // namespace

void DEPENDS() {
  taskflg_blk& task = taskflg;
  hessopt_blk& hess = hessopt;
  optset_blk& opt = optset;
  FArray<std::int32_t, 500>& iopt = kwopts.iopt;

  // A frequency job whose Hessian the &hess section gave in part is not
  // also optimized.
  if (opt.ihuptyp != -1 && opt.inhess != 4 && hess.ifreq == 1 && hess.nhess == -1 && task.igeopt > 0)
    task.igeopt = 0;
  if (kw33.ldens == 2) kw118.ggrid(7) = -3;
  if (kwopts.ip(172) == 2 && molsize.icfit == 0) molsize.icfit = 1;
  if (pkaflg.itypk > 0) {
    task.isolv = 2;
    methflg.ivanset = 1;
    kw111.isurf = 0;
  }
  // Comes after the ldens test above so that a plot gets grid set -7 and not -3. The nonzero ldens
  // also keeps grid_sets from switching level 7 off again.
  if (plotset.iplot > 0) {
    kw33.ldens = 2;
    kw118.ggrid(7) = -7;
    symflag.isymm = 0;
  }
  if (task.igonly > 0) kw89.maxit = 0;
  hamopt.ihamo2 = hamopt.ihamtyp == 1 ? 1 : hamopt.ihamtyp == 4 ? 2 : 0;
  gsssrc.idecon = std::clamp(gsssrc.idecon, -1, 1);
  if (gsssrc.iguess == 12 || present(sect::nbo)) kw113.kesep = 1;
  if (task.ihfgvb == 0 && (gsssrc.iguess < 1 || gsssrc.iguess > 3)) task.ihfgvb = 2;

  // Polarizabilities and finite fields.
  if (kw108.ipolar != 0) {
    symflag.isymm = 0;
    if (kw108.ipolar > 0) field_convergence();
  }
  if (efldtab.nfield > 0) {
    symflag.isymm = 0;
    field_convergence();
  }
  // A field strength the user gave is kept. A negative ipolar leaves the zero in place.
  if (kw108.efield == 0.0) {
    if (kw108.ipolar == 1) kw108.efield = sp(0.006);
    else if (kw108.ipolar > 1) kw108.efield = sp(0.024);
  }
  // Solvation switches the charge fit on, so this must come before the multipole step below, which
  // depends on icfit.
  if (task.isolv > 0) {
    kw113.kesep = 1;
    molsize.icfit = 1;
  }
  if (iopt(61) == -1)
    for (int k = 1; k <= 6; ++k) opt.gconv(k) = 10000.0;

  // Multipole constraints of the charge fit.
  kw133_blk& mp = kw133;
  if (mp.incdip != 0 && molsize.icfit == 0) {
    say({" charge fitting not requested: input keyword incdip ignored"});
    mp.incdip = 0;
  }
  if (mp.incdip == 2) mp.incdip = 11;
  else if (mp.incdip == 3) mp.incdip = 111;
  if (molsize.icfit > 0) {
    // Turns the constraint code into the number of multipole levels needed: 0 gives 1, 1 gives 2,
    // 11 gives 3, and 111 or a negative code gives 4. A larger ldips from the user is kept.
    const int k = mp.incdip < 0 ? 4 : mp.incdip < 10 ? mp.incdip + 1 : mp.incdip < 100 ? 3 : 4;
    mp.ldips = std::max(mp.ldips, k);
  }

  if (task.mp2 > 0) {
    symflag.isymm = 0;
    kw107.jksep = 1;
  }
  if (kwopts.ip(121) >= 2) kw107.jksep = 1;
  // A lone atom loses its frequency request here, before irder and the Hessian settings are
  // derived from ifreq.
  if (molsize.natom == 1 && hess.ifreq == 1) hess.ifreq = -1;
  if (task.mp2 == 0 && hess.ifreq > 0 && !flag(23)) hess.irder = 1;
  hessian_and_frequencies();
  optimizer_settings();

  if (kw94.nops > 0) {
    cuts.cut(10) = cuts.cut(20);
    if (!flag(7)) cuts.cut(25) = sp(1e-10);
    if (!flag(8)) cuts.cut(28) = sp(1e-10);
  }
  functional_coefficients();
  gvb_pairs();

  const int npair = paircnt.npair;
  const int igvball = methflg.igvball;
  const int multip = paircnt.multip;
  // Overrides the nmder chosen in hessian_and_frequencies, so it must come later. MP2 avoids it
  // only as closed-shell LMP2 without GVB pairs.
  if (task.igeopt != 0) {
    if (chkset.nwox > 0 || (task.mp2 > 0 && (npair > 0 || igvball > 0 || multip != 1 || task.lmp2 == 0)))
      hess.nmder = 1;
  }
  if (task.mp2 > 0 &&
      (sectcnt.isect(sect::zmat2) == 1 || sectcnt.isect(sect::zmat3) == 1 || sectcnt.isect(sect::zvar3) == 1 ||
       ringtab.ireson != 0)) {
    if (!user_set("idelocv")) lmpdel.idelocv = 1;
  }
  if (!flag(18)) {
    const int iconv = kw89.iconv;
    if (hamopt.ihamtyp != 0 || igvball > 0 || multip > 1 || npair > 0 || (iconv != 0 && iconv != 1))
      kw107.ipopsym = 1;
  }
  if (igvball == 0 && paircnt.ngvbpr == 0 && task.mp2 != 0 && multip != 1) {
    say({"Using irohf=0 for open shell lmp2"});
    kw89.irohf = 0;
  }

  // SCF averaging and DIIS.
  if (kw93.iteravg == 0 && iopt(36) > 0) kw93.iteravg = iopt(36);
  if (kw93.istavg == 0 && iopt(37) > 0) kw93.istavg = iopt(37);
  if (kwopts.opt(36) > sp(1e-6)) kw93.stdiis = kwopts.opt(36);
  if (iopt(68) != 0) kw90.idenavg = iopt(68);
  if (kw35.icomp > 0) kw107.jksep = 1;
  // For iopt(136), 1 forces these SCF settings and -1 forbids them; with another value they apply
  // when iguess is 0 or ihamtyp is above 1.
  if (iopt(136) == 1 || (gsssrc.iguess == 0 && iopt(136) != -1) || (hamopt.ihamtyp > 1 && iopt(136) != -1)) {
    if (!flag(9)) kw93.iteravg = 3;
    if (!flag(10)) kw89.iconv = 4;
  }

  atom_classes();

  if (task.idft != 0) {
    kw107.jksep = 1;
    if (iopt(136) != -1) {
      if (kw89.iconv == 0 || kw89.iconv == 3) kw93.maxdiis = 1;
      if (!flag(19)) kw90.vshift = sp(0.2);
      if (!flag(20)) kw90.idenavg = 1;
      // Replaces the 0.2 just set for codes up to 9999, which includes the -1 of explicit
      // coefficients; a code such as 22111 keeps 0.2.
      if (task.idft <= 9999 && !flag(19)) kw90.vshift = sp(0.3);
    }
  }
  scale_cutoffs();
  lewis_and_surface();

  // icfit may have been switched on by solvation above, so a solvated job with such a plot stops
  // here too.
  if (plotset.iorbs == kPlotPotential && molsize.icfit > 0 && plotset.iplot > 0)
    fatal({" You can't do charge-fitting when using the &plot", " section to grid the electrostatic potential."});
  // Repeated after scaling, because the chosen range may hold only one of the two. With nops = 0
  // and the INPDEF values, scaling member 20 alone by 100 takes it from 5e-4 to 0.05, and member
  // 10 is then raised from 0.01 to 0.05.
  if (cuts.cut(10) < cuts.cut(20)) cuts.cut(10) = cuts.cut(20);
  if (kw147.mtest == 1) kw89.maxit = 1;
  grid_sets();
  // Waits for grid_sets, the last step that can switch symmetry off.
  if (symflag.isymm == 0) kw150.idoabe = 0;
  chkset.ihesmod = hessian_mode();
}

// Needs DEPENDS to have run: it reads nwox, ngvbpr, nmder and ldips as derived there. The first
// conflict found ends the job, so the order of the tests decides which message the user sees.
void INPCHK() {
  const taskflg_blk& task = taskflg;
  const hessopt_blk& hess = hessopt;
  const optset_blk& opt = optset;
  const FArray<std::int32_t, 500>& iopt = kwopts.iopt;
  const int mp2 = task.mp2;
  const int npair = paircnt.npair;
  const int nwox = chkset.nwox;
  const int ipolar = kw108.ipolar;
  const int nfield = efldtab.nfield;
  const int out = iout.iout;

  if (kw89.iconv == 2 && iopt(100) == 0) fatal({" iconv=2 is not a valid option"});
  if (kw89.iconv == 5 && iopt(100) == 0) fatal({" iconv=5 is not a valid option"});
  if (kw183.srlru < kw183.srlrc) {
    GIVEUP();
    fio::lwrite(out, " Can't have srlru<srlrc ");
    fio::lwrite(out, " srlru,srlrc ", kw183.srlru, kw183.srlrc);
    SPLAT();
  }
  if (iopt(444) != 1 && mp2 > 0 && task.lmp2 == 0) fatal({" Canonical MP2 is no longer available"});
  if (paircnt.multip > 1 && mp2 > 0 && kw205.nboden == 1)
    fatal({" Can't run NBO analysis on open shell MP2 ", " density.  Change nboden=1 setting to zero ",
           " to obtain NBO analysis of ROHF density."});

  // Open-shell or GVB LMP2.
  const bool open_lmp2 = mp2 > 0 && (npair > 0 || task.lmp2 == 0 || paircnt.ngvbpr > 0 || paircnt.multip != 1 ||
                                     methflg.igvball > 0);
  if (kw133.mulken != 0 && mp2 > 0) fatal({" Can't compute Mulliken populations for LMP2 wavefunctions"});
  // True for a wavefunction without flagged GVB pairs, MP2, GVB or a special Hamiltonian type; DFT
  // and CPHF polarizabilities both require it.
  const bool plain = nwox == 0 && mp2 == 0 && npair == 0 && hamopt.ihamtyp == 0 && methflg.igvball < 1;
  if (task.idft != 0 && !plain) fatal({" Can't combine DFT calculations with ", " LMP2, GVB or GVB/WOX methods"});
  if (ipolar < 0 && (task.idft != 0 || kw28.jdft != 0 || !plain))
    fatal({" Can't run CPHF polarizabilities with ", " DFT, LMP2, GVB or GVB/WOX wavefunctions",
           " try ipolar > 0 instead."});
  if (kw28.jdft != 0 && (nwox != 0 || mp2 != 0 || hamopt.ihamtyp != 0))
    fatal({" Can't run post-SCF DFT calculations with ", " LMP2 or GVB/WOX wavefunctions"});
  if (kw28.jdft != 0 && (task.isolv != 0 || task.igeopt != 0 || hess.ifreq != 0))
    fatal({" Can't run post-SCF DFT calculations with ", " gradients, frequencies or solvation "});
  if (task.igeopt != 0 && hess.ifreq != 0 && hess.freqfrag != -1)
    fatal({" Can't use freqfrag option in a compound ", " geometry optimization and frequency analysis ",
           " job.  Please run geometry optimization and ", " frequency analysis separately. "});

  // Counterpoise atoms: basis, dealiasing functions and grid points but no
  // nuclear charge.
  bool counterpoise = false;
  for (int i = 1; i <= std::min(molsize.natom, plimit::npa); ++i)
    if (atomtab.iatnuc(i) == 0 && atomtab.iatbas(i) != 0 && atomtab.iatdaf(i) != 0 && atomtab.iatgrd(i) != 0)
      counterpoise = true;
  if (counterpoise && (task.igeopt != 0 || hess.ifreq == 1 || hess.ifreq == 2 || hess.nmder != 0))
    fatal({" Can't run counterpoise calculations with ", " any gradients "});

  if (mp2 != 0 && nwox != 0) {
    GIVEUP();
    fio::lwrite(out, " Cannot run LMP2 calculation with GVB/WOX");
    fio::lwrite(out, " mp2,nwox: ", mp2, nwox);
    SPLAT();
  }
  if ((nwox > 0 || open_lmp2) &&
      (hess.nmder == 2 || opt.ihuptyp < 0 || opt.inhess >= 4 || hess.ifreq != 0 || molsize.icfit != 0 ||
       kw133.ldips > 1 || task.isolv != 0 || ipolar != 0 || nfield > 0))
    fatal({" Can't compute polarizabilities, solvation,", " 2nd derivatives, multipole moments,",
           " charge fitting, or frequencies with", " GVB/WOX, ROHF/LMP2, or GVB/LMP2 wavefunctions"});
  if (ipolar != 0 && nfield > 0)
    fatal({" Can only set one of the following options at a time:", " Polarizibility,",
           " user defined electric fields"});
  if (task.igeopt != 0 && task.isolv == 1)
    fatal({" Can't do a geometry optimization with Delphi", " Please use the Torvex Solv program"});
  if (linflag.nogas == 1 && task.igeopt != 0 && task.isolv > 0 && !user_set("esolv0"))
    fatal({" Setting nogas=1 requires input of gas phase", " energy esolv0.  Alternatives are:",
           " 1. To assume input geometry is optimized gas", "    phase energy, and compute gas phase energy,",
           "    set nogas=2", " 2. To optimize gas phase geometry and compute", "    gas phase energy, set nogas=0"});
  if (task.idft != 0 && kw89.irohf == 0) fatal({" Can't do idft<>0 and irohf=0"});
  if (task.isolv != 0 && (ipolar != 0 || nfield > 0) && iopt(199) == 0)
    fatal({" Can't do solvation + polarizibility"});
  if (open_lmp2 && (lmppair.nlmpair > 0 || lmpdel.iheter == 1))
    fatal({"The iheter keyword and/or &lmp2 section are", "incompatible with open shell LMP2 and GVB-LMP2"});
  if (mp2 > 0 && task.lmp2 == 1) {
    if (kw133.incdip != 0 && kw133.incdip != 1)
      fatal({" Multipole constraints higher than dipole", " are not available with LMP2"});
    if (kw133.ldips > 2) fatal({" Multipole moments higher than dipole are not", " available with LMP2"});
  }
  // Codes are folded to the supported ones, 2 to 3 and anything above 4 to 4. The local copy mp2
  // keeps the old value, which does no harm because it is only compared with zero and a positive
  // code stays positive.
  if (taskflg.mp2 == 2) taskflg.mp2 = 3;
  else if (taskflg.mp2 > 4) taskflg.mp2 = 4;

  const kw26_blk& loc = kw26;
  // Both ends of the range are allowed values.
  auto outside = [](int v, int lo, int hi) { return v < lo || v > hi; };
  if (outside(loc.locpostc, -1, 3) || outside(loc.loclmp2c, -1, 3) || outside(loc.locpostv, 0, 3) ||
      outside(loc.loclmp2v, 0, 3))
    fatal({" Illegal value for one of localization keywords", " locpostc, locpostv, loclmp2c or loclmp2v"});
  auto illegal = [out](std::string_view what, int v, std::string_view allowed) {
    GIVEUP();
    fio::lwrite(out, what, v);
    fio::lwrite(out, allowed);
    SPLAT();
  };
  if (outside(opt.inhess, -1, 4))
    illegal(" Illegal value for keyword inhess: ", opt.inhess, " Allowed values are -1, 0, 1, 2, 3, and 4");
  if (outside(opt.ihuptyp, -1, 4))
    illegal(" Illegal value for keyword ihuptyp: ", opt.ihuptyp, " Allowed values are -1, 0, 1, 2, 3, and 4");
  if (outside(hess.ifreq, -1, 1))
    illegal(" Illegal value for keyword ifreq: ", hess.ifreq, " Allowed values are -1, 0, and 1");

  NOPSCHK();

  const int numd = gsssrc.numd;
  if (numd != 0 && numd != 5 && numd != 6)
    illegal(" Illegal number of D orbitals", numd, " Legal values for numd are 5 & 6");
  if (ipolar < -1 || (ipolar > 2 && ipolar != 5 && ipolar != 7))
    illegal(" Illegal value for ipolar ", ipolar, " Legal values are -1, 0, 1, 2, 5, & 7");
  if (kw148.nbuck > 128) fatal({" Bad input: nbuck cannot be larger than ngblok"});
  for (int p = 1; p <= std::min(npair, kMaxPairs); ++p) {
    const double cg = gvbci.cipr(p, 1);
    const double cu = gvbci.cipr(p, 2);
    // Written as a negated condition so that a NaN coefficient, for which each comparison is
    // false, is refused as well.
    if (!(cu < 0.0 && cg > 0.0 && std::fabs(cu) <= std::fabs(cg))) bad_pair(cg, cu);
  }
  if (kw107.itwice != 1 && kw107.itwice != 2) {
    GIVEUP();
    fio::lwrite(out, " Bad input: itwice must be 1 or 2, not: ", kw107.itwice);
    SPLAT();
  }
  if (solvset.dlphsc > 6.0) fatal({" Delphi scale factor must not be > 6.0 "});
  if (kw155.isqm == 1) {
    std::string squeezed;
    // Hyphens and the letter g are dropped so that spellings compare alike: 6-31G* and 6-31g* both
    // become 631*.
    for (char c : atbasnm.basis.view())
      if (c != '-' && c != 'g' && c != 'G') squeezed += c;
    if (!squeezed.starts_with("631*") || task.idft != 22111) fatal({" SQM is only parameterized for B3LYP 6-31G*"});
  }
  if (outside(kw93.maxdiis, 1, 48)) {
    GIVEUP();
    fio::lwrite(out, " Illegal value for maxdiis ", kw93.maxdiis);
    fio::lwrite(out, " Valid range is ", 1, 48);
    SPLAT();
  }
  // Each further geometry counts once, whether it comes as a Z-matrix section, a variable section
  // or both. The third one counts even without the second.
  const int ngeo = 1 + (present(sect::zmat2) || present(sect::zvar2) ? 1 : 0) +
                   (present(sect::zmat3) || present(sect::zvar3) ? 1 : 0);
  if (ngeo < 2 && (opt.iqst != 0 || opt.ifollow == -5))
    fatal({" You must supply at least two geometries to use methods",
           " based on the reactant-product path, such as LST/QST."});
  if (kw138.itrcut != 0 && kw138.irfo == 0)
    fatal({" Using level-shifting for trust radius", " requires irfo=1 or irfo=2"});
  if (task.igeopt == 2 && opt.ihuptyp == 1)
    say({" ", " Using BFGS updating for TS searches is", " a very bad idea.  (Just warning you...)", " "});
  // Without MP2 the lmp2 setting has no meaning, so it is cleared for the code that reads it
  // later.
  if (task.mp2 == 0) taskflg.lmp2 = 0;
  if (hess.nhess == -1 && (opt.inhess == 2 || opt.inhess == 3 || hess.ifreq == -1))
    fatal({" Input Hessian is incomplete and cannot be used", " Check previous job for possible errors or ",
           " choose an internally generated Hessian"});
  // Covers the case that DEPENDS leaves alone: with inhess = 4 or ihuptyp = -1 it keeps igeopt,
  // while otherwise a partial Hessian in a frequency job has already set igeopt to 0.
  if (task.igeopt > 0 && hess.nhess == -1 && hess.ifreq == 1 && (opt.inhess == 4 || opt.ihuptyp == -1))
    say({"Warning: This job requests a numerical hessian to be",
         "computed both before and after the geometry is optimized.",
         "Furthermore, the hessian has been partially computed - but",
         "Torvex cannot determine if the geopt has been completed",
         "already or not.  The default assumption is that the",
         "geometry has not yet been optimized.  If this is incorrect,",
         "you may want to kill this job and restart again after",
         "deleting the 'igeopt' keyword from the input file."});
  NBOCHK();
}

// Reads ngvbpr, which gvb_pairs sets, so it belongs after DEPENDS. The del and delh sections are
// refused whether or not an nbo section is present.
void NBOCHK() {
  if (taskflg.mp2 != 0 && present(sect::nbo) &&
      (paircnt.npair > 0 || paircnt.ngvbpr > 0 || methflg.igvball > 0))
    fatal({" NBO analysis is not available for GVB-LMP2 calculations"});
  if (!present(sect::nbo) && (present(sect::core) || present(sect::choose) || present(sect::nrtstr)))
    fatal({" nbo section is required in the input file", " to run NBO with core, choose or nrtstr sections"});
  if (present(sect::del) || present(sect::delh)) fatal({" del and delh keylists not supported by gennbo"});
}
