// The keyword checks after the input file is read: keyword sets (read by the
// &gen reader, so the registry and the uset flags are the user's) with the
// state of the other sections, and the settings and message lines that
// DEPENDS and INPCHK leave; the fatal combinations with their exact lines;
// the DFT functional codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using ::testing::ExitedWithCode;

// A job: &gen items, then the state the other sections leave.
struct Job {
  std::string gen;
  std::function<void()> setup;
};

class Checks : public ::testing::Test {
 protected:
  void SetUp() override { SETIONUM(); }

  // Fresh defaults and output file, then the job's keywords and sections.
  void start(const Job& job, int n) {
    out_ = std::to_string(n) + ".out";
    dir_.connect(6, out_);
    INPDEF();
    molsize.natom = 2;
    sectcnt = {};
    plotset = {};
    hessopt.nhess = 0;
    atomtab = {};
    for (int i = 1; i <= 2; ++i) {
      atomtab.iatno(i) = 1;
      atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    }
    chkset = {};
    scfaux = {};
    hamopt.ihamo2 = 0;
    dir_.connect_input(punit::iogeo, std::to_string(n) + ".in", "&gen " + job.gen + "\n&\n");
    KEYGEN();
    if (job.setup) job.setup();
    fio::flush(6);
  }
  std::vector<std::string> output() { return dir_.lines(out_); }
  // The message lines of a fatal end.
  std::vector<std::string> fatal_lines() { return message_lines(output()); }

  JobDir dir_;
  std::string out_;
};

void one_pair(double cg, double cu, int wox = 0) {
  paircnt.npair = 1;
  gvbci.cipr(1, 1) = cg;
  gvbci.cipr(1, 2) = cu;
  gvbpair.iwox(1) = wox;
}

// ---------------------------------------------------------------------------
// Keyword sets that pass: derived settings and message lines.

struct Derived {
  const char* name;
  Job job;
  std::function<void()> check;
  std::vector<std::string> out;  // output lines, as written
};

const std::vector<std::string> kBfgsWarning = {"  ", "  Using BFGS updating for TS searches is",
                                               "  a very bad idea.  (Just warning you...)", "  "};

std::vector<Derived> derived_cases() {
  return {
      {"defaults",
       {"", {}},
       [] {
         EXPECT_EQ(taskflg.ihfgvb, 2);  // iguess 10 is no HF guess
         EXPECT_EQ(kw138.trust, sp(0.3));
         EXPECT_EQ(kw138.tradmn, sp(0.3));
         EXPECT_EQ(kw138.tradmx, sp(0.3));
         EXPECT_EQ(optset.iaccg, 2);
         EXPECT_EQ(kw107.ipopsym, 0);
         const int g[10] = {1, 2, 3, 4, 0, 4, 0, 0, 0, 0};
         for (int l = 1; l <= 10; ++l) EXPECT_EQ(kw118.ggrid(l), g[l - 1]) << "level " << l;
         EXPECT_EQ(cuts.cut(10), sp(0.01));
         EXPECT_EQ(symflag.isymm, 8);
         EXPECT_EQ(taskflg.lmp2, 0);  // no MP2
         EXPECT_EQ(chkset.ihesmod, 0);
         EXPECT_EQ(chkset.nwox, 0);
       },
       {}},
      {"ipolar 1: field strength, symmetry off, tight SCF",
       {"ipolar 1", {}},
       [] {
         EXPECT_EQ(kw108.efield, sp(0.006));
         EXPECT_EQ(symflag.isymm, 0);
         EXPECT_EQ(kw150.idoabe, 0);
         EXPECT_EQ(kw89.econv, sp(1e-6));
         EXPECT_EQ(kw89.dconv, sp(5e-6));
         EXPECT_EQ(kw113.kesep, 1);
       },
       {}},
      {"ipolar 1 keeps the user's econv and efield",
       {"ipolar 1 econv 1e-5 efield 0.01", {}},
       [] {
         EXPECT_EQ(kw89.econv, 1e-5);
         EXPECT_EQ(kw108.efield, 0.01);
       },
       {}},
      {"ipolar 2 and 5: hyperpolarizability field",
       {"ipolar 5", {}},
       [] { EXPECT_EQ(kw108.efield, sp(0.024)); },
       {}},
      {"electric fields",
       {"", [] { efldtab.nfield = 2; }},
       [] {
         EXPECT_EQ(symflag.isymm, 0);
         EXPECT_EQ(kw89.econv, sp(1e-6));
         EXPECT_EQ(kw108.efield, 0.0);
       },
       {}},
      {"igeopt 2: transition-state search",
       {"igeopt 2", {}},
       [] {
         EXPECT_EQ(optset.ihuptyp, 3);
         EXPECT_EQ(kw138.irfo, 2);
         EXPECT_EQ(optset.nogdiis, 1);
         EXPECT_EQ(kw138.trust, sp(0.1));
         EXPECT_EQ(kw138.tradmx, sp(0.1));
         EXPECT_EQ(kw138.tradmn, sp(0.1));
         EXPECT_EQ(chkset.ihesmod, 1);
       },
       {}},
      {"igeopt 2 with the user's ihuptyp 1 is warned about",
       {"igeopt 2 ihuptyp 1", {}},
       [] { EXPECT_EQ(optset.ihuptyp, 1); },
       kBfgsWarning},
      {"igeopt 1: minimization",
       {"igeopt 1", {}},
       [] {
         EXPECT_EQ(kw138.trust, sp(0.3));
         EXPECT_EQ(kw138.irfo, 1);
         EXPECT_EQ(optset.ihuptyp, 1);
         EXPECT_EQ(optset.itrvec, 0);
       },
       {}},
      {"igeopt 1 with irfo 2 falls back to irfo 1",
       {"igeopt 1 irfo 2 itrvec 3 ifollow 2", {}},
       [] {
         EXPECT_EQ(kw138.irfo, 1);
         EXPECT_EQ(optset.itrvec, 0);
         EXPECT_EQ(optset.ifollow, 0);
       },
       {}},
      {"trust radius adjustment with default bounds",
       {"itradj 1 trust 0.5", {}},
       [] {
         EXPECT_EQ(kw138.tradmx, 0.5);
         EXPECT_EQ(kw138.tradmn, sp(0.01));
         EXPECT_EQ(kw138.trust, 0.5);
       },
       {}},
      {"trust radius clamped into the user's bounds",
       {"itradj 1 trust 0.5 tradmx 0.4 tradmn 0.45", {}},
       [] {
         EXPECT_EQ(kw138.tradmx, 0.4);
         EXPECT_EQ(kw138.tradmn, 0.4);  // not below the upper bound
         EXPECT_EQ(kw138.trust, 0.4);
       },
       {}},
      {"itradj only from the user",
       {"", [] { kw138.itradj = 1; }},
       [] {
         EXPECT_EQ(kw138.itradj, 0);
         EXPECT_EQ(kw138.tradmn, kw138.trust);
       },
       {}},
      {"iqst 1 with a second geometry: TS search, BFGS warned",
       {"iqst 1", [] { sectcnt.isect(sect::zmat2) = 1; }},
       [] {
         EXPECT_EQ(taskflg.igeopt, 2);
         EXPECT_EQ(optset.ihuptyp, 1);  // decided before igeopt changed
         EXPECT_EQ(kw138.trust, sp(0.3));
       },
       kBfgsWarning},
      {"iqst 1 keeps the user's igeopt",
       {"iqst 1 igeopt 1", [] { sectcnt.isect(sect::zvar3) = 1; }},
       [] { EXPECT_EQ(taskflg.igeopt, 1); },
       {}},
      {"iqst -1: minimization along the path",
       {"iqst -1", [] { sectcnt.isect(sect::zvar2) = 1; }},
       [] { EXPECT_EQ(taskflg.igeopt, 1); },
       {}},
      {"itrcut set by the user raises irfo",
       {"itrcut 1", [] { kw138.irfo = 0; }},
       [] { EXPECT_EQ(kw138.irfo, 1); },
       {}},
      {"irfo 0 set by the user drops the level shift",
       {"irfo 0", {}},
       [] { EXPECT_EQ(kw138.itrcut, 0); },
       {}},
      {"B3LYP",
       {"idft 22111", {}},
       [] {
         EXPECT_EQ(kw29.xhf, sp(0.2));
         EXPECT_EQ(kw29.xexl(1), sp(0.8));
         EXPECT_EQ(kw29.xexnl(1), sp(0.72));
         EXPECT_EQ(kw29.xcorl(1), sp(0.19));
         EXPECT_EQ(kw29.xcornl(2), sp(0.81));
         EXPECT_EQ(kw29.xcornl(1), 0.0);
         EXPECT_EQ(kw107.jksep, 1);
         EXPECT_EQ(kw90.vshift, sp(0.2));  // hybrid codes above 9999
         EXPECT_EQ(kw90.idenavg, 1);
         EXPECT_EQ(kw93.maxdiis, 10);      // iconv 1
         EXPECT_EQ(kw118.ggrid(8), -11);
         EXPECT_EQ(kw118.ggrid(9), -10);
         EXPECT_EQ(kw118.ggrid(10), -12);
       },
       {}},
      {"DFT with OCBSE and the user's level shift",
       {"idft 1 iconv 3 vshift 0.1", {}},
       [] {
         EXPECT_EQ(kw93.maxdiis, 1);
         EXPECT_EQ(kw90.vshift, 0.1);
         EXPECT_EQ(kw29.xhf, 0.0);  // local exchange 1 replaces exact exchange
         EXPECT_EQ(kw29.xexl(1), 1.0);
       },
       {}},
      {"explicit coefficients stand for idft -1",
       {"xexl1 1.0", {}},
       [] {
         EXPECT_EQ(taskflg.idft, -1);
         EXPECT_EQ(kw29.xexl(1), 1.0);
         EXPECT_EQ(kw90.vshift, sp(0.3));
       },
       {}},
      {"explicit post-SCF coefficients stand for jdft -1",
       {"ycornl3 0.5", {}},
       [] {
         EXPECT_EQ(kw28.jdft, -1);
         EXPECT_EQ(kw107.jksep, 1);
         EXPECT_EQ(kw118.ggrid(8), -11);
       },
       {}},
      {"numd 5", {"numd 5", {}}, [] { EXPECT_EQ(gsssrc.numd, 5); }, {}},
      {"numd 6", {"numd 6", {}}, [] { EXPECT_EQ(gsssrc.numd, 6); }, {}},
      {"GVB pair 0.9/-0.1 with the restricted CI",
       {"", [] {
          one_pair(sp(0.9), sp(-0.1), 1);
          paircnt.npair = 2;
          gvbci.cipr(2, 1) = 4.0;
          gvbci.cipr(2, 2) = -3.0;
        }},
       [] {
         EXPECT_EQ(paircnt.ngvbpr, 2);
         EXPECT_EQ(chkset.nwox, 1);
         EXPECT_EQ(symflag.isymm, 0);
         EXPECT_EQ(kw89.iconv, 4);
         EXPECT_EQ(kw107.ipopsym, 1);
         const double c1 = gvbci.cipr(1, 1), c2 = gvbci.cipr(1, 2);
         EXPECT_NEAR(c1 * c1 + c2 * c2, 1.0, 1e-15);
         EXPECT_NEAR(c1 / c2, sp(0.9) / sp(-0.1), 1e-12);
         EXPECT_DOUBLE_EQ(gvbci.cipr(2, 1), 0.8);
         EXPECT_DOUBLE_EQ(gvbci.cipr(2, 2), -0.6);
       },
       {}},
      {"ichange 1 scales the cutoffs but not cut3",
       {"ichange 1", {}},
       [] {
         EXPECT_EQ(cuts.cut(1), sp(1e-8) * 10.0);
         EXPECT_EQ(cuts.cut(3), sp(1e-7));
         for (int k : {21, 22, 24, 27}) EXPECT_EQ(cuts.cut(k), k == 22 ? 8.0 : k == 27 ? sp(1e-6) : sp(1e-4));
         EXPECT_EQ(cuts.cut(100), sp(1e-10) * 10.0);
       },
       {}},
      {"ichange -2 over the range iopt171..iopt172",
       {"ichange -2 iopt171 5 iopt172 8", {}},
       [] {
         EXPECT_EQ(cuts.cut(4), sp(8.3e-7));
         EXPECT_EQ(cuts.cut(5), sp(1e-9) * 0.01);
         EXPECT_EQ(cuts.cut(8), sp(1e-16) * 0.01);
         EXPECT_EQ(cuts.cut(9), sp(1e-12));
       },
       {}},
      {"ichange with a range beyond the table",
       {"ichange 1 iopt171 99 iopt172 500", {}},
       [] {
         EXPECT_EQ(cuts.cut(98), sp(1e-10));
         EXPECT_EQ(cuts.cut(100), sp(1e-10) * 10.0);
       },
       {}},
      {"incdip without charge fitting is ignored",
       {"incdip 2", {}},
       [] {
         EXPECT_EQ(kw133.incdip, 0);
         EXPECT_EQ(kw133.ldips, 1);
       },
       {"  charge fitting not requested: input keyword incdip ignored"}},
      {"incdip 2 with charge fitting: quadrupoles",
       {"icfit 1 incdip 2", {}},
       [] {
         EXPECT_EQ(kw133.incdip, 11);
         EXPECT_EQ(kw133.ldips, 3);
         EXPECT_EQ(kw118.ggrid(5), -1);  // the charge grid stays
       },
       {}},
      {"incdip 3 with charge fitting: octupoles",
       {"icfit 1 incdip 3", {}},
       [] {
         EXPECT_EQ(kw133.incdip, 111);
         EXPECT_EQ(kw133.ldips, 4);
       },
       {}},
      {"negative incdip",
       {"icfit 1 incdip -1", {}},
       [] { EXPECT_EQ(kw133.ldips, 4); },
       {}},
      {"incdip 1 keeps a higher ldips",
       {"icfit 1 incdip 1 ldips 3", {}},
       [] { EXPECT_EQ(kw133.ldips, 3); },
       {}},
      {"open-shell LMP2",
       {"mp2 1 multip 3", {}},
       [] {
         EXPECT_EQ(kw89.irohf, 0);
         EXPECT_EQ(symflag.isymm, 0);
         EXPECT_EQ(kw107.jksep, 1);
         EXPECT_EQ(kw107.ipopsym, 1);
         EXPECT_EQ(taskflg.lmp2, 1);
       },
       {" Using irohf=0 for open shell lmp2"}},
      {"mp2 2 becomes 3", {"mp2 2", {}}, [] { EXPECT_EQ(taskflg.mp2, 3); }, {}},
      {"mp2 7 becomes 4", {"mp2 7", {}}, [] { EXPECT_EQ(taskflg.mp2, 4); }, {}},
      {"LMP2 with a second geometry: delocalization lists",
       {"mp2 1", [] { sectcnt.isect(sect::zmat2) = 1; }},
       [] { EXPECT_EQ(lmpdel.idelocv, 1); },
       {}},
      {"LMP2 with the user's idelocv",
       {"mp2 1 idelocv 0 ireson 1", {}},
       [] {
         EXPECT_EQ(lmpdel.idelocv, 0);
         EXPECT_EQ(methflg.lewdot, 1);
         EXPECT_EQ(methflg.ivanset, 1);
       },
       {}},
      {"one atom: frequencies from the initial Hessian",
       {"ifreq 1", [] { molsize.natom = 1; }},
       [] {
         EXPECT_EQ(hessopt.ifreq, -1);
         EXPECT_EQ(hessopt.irder, 0);
         EXPECT_EQ(chkset.ihesmod, 0);
       },
       {}},
      {"frequencies: IR intensities by default",
       {"ifreq 1", {}},
       [] {
         EXPECT_EQ(hessopt.irder, 1);
         EXPECT_EQ(chkset.ihesmod, 2);
       },
       {}},
      {"frequencies: the user's irder",
       {"ifreq 1 irder 0", {}},
       [] { EXPECT_EQ(hessopt.irder, 0); },
       {}},
      {"Hessian at every step",
       {"ihuptyp -1 igeopt 1", {}},
       [] {
         EXPECT_EQ(optset.inhess, 4);
         EXPECT_EQ(chkset.ihesmod, 2);
       },
       {}},
      {"fragment frequencies: numerical second derivatives",
       {"freqfrag 0", {}},
       [] {
         EXPECT_EQ(hessopt.nmder, 2);
         EXPECT_EQ(chkset.ihesmod, 2);
       },
       {}},
      {"numerical second derivatives without a frequency job are dropped",
       {"nmder 2", {}},
       [] {
         EXPECT_EQ(hessopt.nmder, 0);
         EXPECT_EQ(chkset.ihesmod, 0);
       },
       {}},
      {"partial input Hessian: no optimization before the frequencies",
       {"igeopt 1 ifreq 1", [] { hessopt.nhess = -1; }},
       [] { EXPECT_EQ(taskflg.igeopt, 0); },
       {}},
      {"partial input Hessian with a Hessian at every step is warned about",
       {"igeopt 1 ifreq 1 ihuptyp -1", [] { hessopt.nhess = -1; }},
       [] {
         EXPECT_EQ(taskflg.igeopt, 1);
         EXPECT_EQ(optset.inhess, 4);
       },
       {" Warning: This job requests a numerical hessian to be",
        " computed both before and after the geometry is optimized.",
        " Furthermore, the hessian has been partially computed - but",
        " Torvex cannot determine if the geopt has been completed",
        " already or not.  The default assumption is that the",
        " geometry has not yet been optimized.  If this is incorrect,",
        " you may want to kill this job and restart again after",
        " deleting the 'igeopt' keyword from the input file."}},
      {"pKa: solvation with van der Waals radii from the Lewis structure",
       {"itypk 1", {}},
       [] {
         EXPECT_EQ(taskflg.isolv, 2);
         EXPECT_EQ(kw111.isurf, 0);
         EXPECT_EQ(methflg.ivanset, 1);
         EXPECT_EQ(methflg.lewstr, 1);
         EXPECT_EQ(methflg.lewdot, 1);
         EXPECT_EQ(kw113.kesep, 1);
         EXPECT_EQ(molsize.icfit, 1);
         EXPECT_EQ(optset.iaccg, 4);
       },
       {}},
      {"solvation with the surface terms",
       {"isolv 2 lewstr 2", {}},
       [] {
         EXPECT_EQ(kw111.isurf, 1);
         EXPECT_EQ(methflg.lewdot, 1);
         EXPECT_EQ(methflg.ivanset, 1);
         EXPECT_EQ(methflg.lewstr, 2);
       },
       {}},
      {"solvation with another probe radius: no surface terms",
       {"isolv 2 radprb 1.5", {}},
       [] {
         EXPECT_EQ(kw111.isurf, 0);
         EXPECT_EQ(methflg.lewdot, 0);
       },
       {}},
      {"solvation around a transition metal: no surface terms, tighter cutoffs",
       {"isolv 2", [] { atomtab.iatno(2) = 26; }},
       [] {
         EXPECT_EQ(kw111.isurf, 0);
         EXPECT_EQ(cuts.cut(25), sp(1e-10));
         EXPECT_EQ(cuts.cut(28), sp(1e-10));
       },
       {}},
      {"transition metal with the user's cut25",
       {"cut25 1e-7", [] { atomtab.iatno(1) = 44; }},
       [] {
         EXPECT_EQ(cuts.cut(25), 1e-7);
         EXPECT_EQ(cuts.cut(28), sp(1e-10));
       },
       {}},
      {"atom classes listed at ip24 3",
       {"ip24 3", [] {
          // Ne Fe K Xe La U, an atom without its charge, a dummy atom.
          const int z[8] = {10, 26, 19, 54, 57, 92, 6, 0};
          molsize.natom = 8;
          for (int i = 1; i <= 8; ++i) {
            atomtab.iatno(i) = z[i - 1];
            atomtab.iatnuc(i) = i == 7 ? 0 : 1;
          }
        }},
       [] {
         const int classes[13] = {0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1};
         for (int c = 0; c <= 12; ++c) EXPECT_EQ(scfaux.scfflg(c + 1), classes[c]) << "class " << c;
         EXPECT_EQ(scfaux.scfx(1), 5);
         EXPECT_EQ(scfaux.scfx(2), 3);
       },
       {"  # Atom / row            0           1           0           1           1           0           0"
        "           1           0           1           0           0           1",
        "  Atom > Row2            5", "  Atom = TM              3"}},
      {"plot section: density grid, no symmetry",
       {"", [] { plotset.iplot = 1; }},
       [] {
         EXPECT_EQ(kw33.ldens, 2);
         EXPECT_EQ(kw118.ggrid(7), -7);
         EXPECT_EQ(symflag.isymm, 0);
       },
       {}},
      {"density on the cubic grid",
       {"ldens 2", {}},
       [] { EXPECT_EQ(kw118.ggrid(7), -3); },
       {}},
      {"ip172 2 asks for charge fitting",
       {"ip172 2", {}},
       [] {
         EXPECT_EQ(molsize.icfit, 1);
         EXPECT_EQ(kw118.ggrid(5), -1);
       },
       {}},
      {"old grid codes and the grid code -6",
       {"gcoarse -4 gmedium -5 gfine -6 iqfine 2345", {}},
       [] {
         EXPECT_EQ(kw118.ggrid(1), -11);
         EXPECT_EQ(kw118.ggrid(2), -13);
         EXPECT_EQ(kw118.ggrid(3), -6);
         EXPECT_EQ(kw118.iqdisk(3), 1345);
         EXPECT_EQ(symflag.isymm, 0);
       },
       {}},
      {"all-analytic",
       {"nops 1", {}},
       [] {
         EXPECT_EQ(cuts.cut(10), sp(5e-4));
         EXPECT_EQ(cuts.cut(25), sp(1e-10));
         EXPECT_EQ(cuts.cut(28), sp(1e-10));
         for (int l : {1, 2, 3, 4, 6}) EXPECT_EQ(kw118.ggrid(l), 0) << "level " << l;
       },
       {}},
      {"cut10 at least cut20",
       {"cut20 0.05", {}},
       [] { EXPECT_EQ(cuts.cut(10), 0.05); },
       {}},
      {"initial guess only", {"igonly 1", {}}, [] { EXPECT_EQ(kw89.maxit, 0); }, {}},
      {"memory trial run", {"mtest 1 igonly 1", {}}, [] { EXPECT_EQ(kw89.maxit, 1); }, {}},
      {"one-electron guess: averaging and GVB DIIS",
       {"iguess 0", {}},
       [] {
         EXPECT_EQ(kw93.iteravg, 3);
         EXPECT_EQ(kw89.iconv, 4);
         EXPECT_EQ(kw107.ipopsym, 0);  // decided before iconv changed
         EXPECT_EQ(taskflg.ihfgvb, 2);
       },
       {}},
      {"iopt136 1 keeps the user's iteravg",
       {"iopt136 1 iteravg 5", {}},
       [] {
         EXPECT_EQ(kw93.iteravg, 5);
         EXPECT_EQ(kw89.iconv, 4);
       },
       {}},
      {"SCF options from iopt and opt",
       {"iopt36 7 iopt37 2 opt36 0.5 iopt68 3 icomp 1", {}},
       [] {
         EXPECT_EQ(kw93.iteravg, 7);
         EXPECT_EQ(kw93.istavg, 2);
         EXPECT_EQ(kw93.stdiis, 0.5);
         EXPECT_EQ(kw90.idenavg, 3);
         EXPECT_EQ(kw107.jksep, 1);
       },
       {}},
      {"Hamiltonian types",
       {"ihamtyp 4", {}},
       [] {
         EXPECT_EQ(hamopt.ihamo2, 2);
         EXPECT_EQ(kw89.iconv, 4);
       },
       {}},
      {"idecon clamped", {"idecon 5", {}}, [] { EXPECT_EQ(gsssrc.idecon, 1); }, {}},
      {"gconv off", {"iopt61 -1", {}}, [] { EXPECT_EQ(optset.gconv(6), 10000.0); EXPECT_EQ(optset.gconv(7), sp(5e-5)); }, {}},
      {"SQM with B3LYP 6-31G*",
       {"isqm 1 idft 22111 basis 6-31g*", {}},
       [] { EXPECT_EQ(kw155.isqm, 1); },
       {}},
      {"ipolar 2 and a Delphi scale of 6",
       {"ipolar 2 dlphsc 6.0", {}},
       [] { EXPECT_EQ(kw108.efield, sp(0.024)); },
       {}},
  };
}

TEST_F(Checks, DerivedSettings) {
  int n = 0;
  for (const Derived& c : derived_cases()) {
    SCOPED_TRACE(c.name);
    start(c.job, ++n);
    DEPENDS();
    INPCHK();
    c.check();
    EXPECT_EQ(output(), c.out);
    fio::close(12);
    fio::close(6);
  }
}

// ---------------------------------------------------------------------------
// Fatal combinations: the message lines after the debug header.

struct Refused {
  const char* name;
  Job job;
  std::vector<std::string> lines;  // a line ending in "..." is compared as a prefix
};

std::vector<Refused> refused_cases() {
  return {
      {"iconv 2", {"iconv 2", {}}, {"  iconv=2 is not a valid option"}},
      {"iconv 5", {"iconv 5", {}}, {"  iconv=5 is not a valid option"}},
      {"srlru below srlrc", {"srlrc 0.5", {}}, {"  Can't have srlru<srlrc ", "  srlru,srlrc ..."}},
      {"canonical MP2", {"mp2 1 lmp2 0", {}}, {"  Canonical MP2 is no longer available"}},
      {"NBO of open-shell MP2",
       {"mp2 1 multip 2 nboden 1", {}},
       {"  Can't run NBO analysis on open shell MP2 ", "  density.  Change nboden=1 setting to zero ",
        "  to obtain NBO analysis of ROHF density."}},
      {"Mulliken with LMP2", {"mp2 1 mulken 1", {}}, {"  Can't compute Mulliken populations for LMP2 wavefunctions"}},
      {"DFT with GVB",
       {"idft 1", [] { one_pair(sp(0.9), sp(-0.1)); }},
       {"  Can't combine DFT calculations with ", "  LMP2, GVB or GVB/WOX methods"}},
      {"CPHF with DFT",
       {"ipolar -1 idft 1", {}},
       {"  Can't run CPHF polarizabilities with ", "  DFT, LMP2, GVB or GVB/WOX wavefunctions",
        "  try ipolar > 0 instead."}},
      {"post-SCF DFT with LMP2",
       {"jdft 1 mp2 1", {}},
       {"  Can't run post-SCF DFT calculations with ", "  LMP2 or GVB/WOX wavefunctions"}},
      {"post-SCF DFT with gradients",
       {"jdft 22111 igeopt 1", {}},
       {"  Can't run post-SCF DFT calculations with ", "  gradients, frequencies or solvation "}},
      {"freqfrag in an optimization with frequencies",
       {"igeopt 1 ifreq 1 freqfrag 0", {}},
       {"  Can't use freqfrag option in a compound ", "  geometry optimization and frequency analysis ",
        "  job.  Please run geometry optimization and ", "  frequency analysis separately. "}},
      {"counterpoise atom with gradients",
       {"igeopt 1", [] { atomtab.iatnuc(2) = 0; }},
       {"  Can't run counterpoise calculations with ", "  any gradients "}},
      {"LMP2 with GVB/WOX",
       {"mp2 1", [] { one_pair(sp(0.9), sp(-0.1), 1); }},
       {"  Cannot run LMP2 calculation with GVB/WOX", "  mp2,nwox:            1           1"}},
      {"GVB/WOX with charge fitting",
       {"icfit 1", [] { one_pair(sp(0.9), sp(-0.1), 1); }},
       {"  Can't compute polarizabilities, solvation,", "  2nd derivatives, multipole moments,",
        "  charge fitting, or frequencies with", "  GVB/WOX, ROHF/LMP2, or GVB/LMP2 wavefunctions"}},
      {"open-shell LMP2 with frequencies",
       {"mp2 1 multip 3 ifreq 1", {}},
       {"  Can't compute polarizabilities, solvation,", "  2nd derivatives, multipole moments,",
        "  charge fitting, or frequencies with", "  GVB/WOX, ROHF/LMP2, or GVB/LMP2 wavefunctions"}},
      {"polarizability with fields",
       {"ipolar 1", [] { efldtab.nfield = 1; }},
       {"  Can only set one of the following options at a time:", "  Polarizibility,",
        "  user defined electric fields"}},
      {"optimization with DelPhi",
       {"igeopt 1 isolv 1", {}},
       {"  Can't do a geometry optimization with Delphi", "  Please use the Torvex Solv program"}},
      {"nogas 1 without esolv0",
       {"nogas 1 igeopt 1 isolv 2", {}},
       {"  Setting nogas=1 requires input of gas phase", "  energy esolv0.  Alternatives are:",
        "  1. To assume input geometry is optimized gas", "     phase energy, and compute gas phase energy,",
        "     set nogas=2", "  2. To optimize gas phase geometry and compute", "     gas phase energy, set nogas=0"}},
      {"DFT with irohf 0", {"idft 1 irohf 0", {}}, {"  Can't do idft<>0 and irohf=0"}},
      {"solvation with polarizability", {"isolv 2 ipolar 1", {}}, {"  Can't do solvation + polarizibility"}},
      {"open-shell LMP2 with iheter",
       {"mp2 1 multip 3 iheter 1", {}},
       {" The iheter keyword and/or &lmp2 section are", " incompatible with open shell LMP2 and GVB-LMP2"}},
      {"LMP2 with quadrupole constraints",
       {"mp2 1 icfit 1 incdip 2", {}},
       {"  Multipole constraints higher than dipole", "  are not available with LMP2"}},
      {"LMP2 with quadrupoles",
       {"mp2 1 ldips 3", {}},
       {"  Multipole moments higher than dipole are not", "  available with LMP2"}},
      {"localization keyword",
       {"loclmp2v 4", {}},
       {"  Illegal value for one of localization keywords", "  locpostc, locpostv, loclmp2c or loclmp2v"}},
      {"inhess 6",
       {"inhess 6", {}},
       {"  Illegal value for keyword inhess:            6", "  Allowed values are -1, 0, 1, 2, 3, and 4"}},
      {"ihuptyp 5",
       {"ihuptyp 5", {}},
       {"  Illegal value for keyword ihuptyp:            5", "  Allowed values are -1, 0, 1, 2, 3, and 4"}},
      {"ifreq 2",
       {"ifreq 2", {}},
       {"  Illegal value for keyword ifreq:            2", "  Allowed values are -1, 0, and 1"}},
      {"all-analytic with MP2",
       {"nops 1 mp2 1", {}},
       {"  Can't run all-analytical calculations with", "  MP2/LMP2, WOX, or", "  CPHF/hyperpolarizibilities options"}},
      {"numd 4",
       {"numd 4", {}},
       {"  Illegal number of D orbitals           4", "  Legal values for numd are 5 & 6"}},
      {"ipolar 3",
       {"ipolar 3", {}},
       {"  Illegal value for ipolar            3", "  Legal values are -1, 0, 1, 2, 5, & 7"}},
      {"ipolar -2",
       {"ipolar -2", {}},
       {"  Illegal value for ipolar           -2", "  Legal values are -1, 0, 1, 2, 5, & 7"}},
      {"nbuck", {"nbuck 129", {}}, {"  Bad input: nbuck cannot be larger than ngblok"}},
      {"GVB pair 0.5/-0.6",
       {"", [] { one_pair(0.5, -0.6); }},
       {"  Invalid pair Coefficients (Cg,Cu) ...", "  Need to have Cg>=Cu , Cg>0 and Cu<0"}},
      {"GVB pair with a positive second coefficient",
       {"", [] { one_pair(0.9, 0.1); }},
       {"  Invalid pair Coefficients (Cg,Cu) ...", "  Need to have Cg>=Cu , Cg>0 and Cu<0"}},
      {"GVB pair with two zero coefficients",
       {"", [] { one_pair(0.0, 0.0); }},
       {"  Invalid pair Coefficients (Cg,Cu) ...", "  Need to have Cg>=Cu , Cg>0 and Cu<0"}},
      {"itwice 3", {"itwice 3", {}}, {"  Bad input: itwice must be 1 or 2, not:            3"}},
      {"Delphi scale", {"dlphsc 6.5", {}}, {"  Delphi scale factor must not be > 6.0 "}},
      {"SQM with the default basis and HF", {"isqm 1", {}}, {"  SQM is only parameterized for B3LYP 6-31G*"}},
      {"SQM with another basis", {"isqm 1 idft 22111 basis 6-311g*", {}}, {"  SQM is only parameterized for B3LYP 6-31G*"}},
      {"maxdiis 49",
       {"maxdiis 49", {}},
       {"  Illegal value for maxdiis           49", "  Valid range is            1          48"}},
      {"maxdiis 0",
       {"maxdiis 0", {}},
       {"  Illegal value for maxdiis            0", "  Valid range is            1          48"}},
      {"path method with one geometry",
       {"iqst 1", {}},
       {"  You must supply at least two geometries to use methods",
        "  based on the reactant-product path, such as LST/QST."}},
      {"level-shifted trust radius without irfo",
       {"itrcut 1 irfo 0", {}},
       {"  Using level-shifting for trust radius", "  requires irfo=1 or irfo=2"}},
      {"incomplete input Hessian",
       {"inhess 3", [] { hessopt.nhess = -1; }},
       {"  Input Hessian is incomplete and cannot be used", "  Check previous job for possible errors or ",
        "  choose an internally generated Hessian"}},
      {"invalid DFT code 20111", {"idft 20111", {}}, {"  Invalid DFT setting        20111"}},
      {"invalid DFT code 3", {"idft 3", {}}, {"  Invalid DFT setting            3"}},
      {"coefficients with a DFT code",
       {"xexl1 1.0 idft 22111", {}},
       {"  Can't use idft=0 or idft=-1 with", "  xexl,xexnl,xcorl,xcornl"}},
      {"post-SCF coefficients with a post-SCF code",
       {"yhf 0.5 jdft 1", {}},
       {"  Can't specify both jdft<>0,-1 and", "  yexl,yexnl,ycorl,ycornl"}},
      {"charge fitting with a potential plot",
       {"icfit 1", [] {
          plotset.iplot = 1;
          plotset.iorbs = -3;
        }},
       {"  You can't do charge-fitting when using the &plot", "  section to grid the electrostatic potential."}},
      {"NBO with GVB-LMP2",
       {"mp2 1", [] {
          sectcnt.isect(sect::nbo) = 1;
          methflg.igvball = 1;
        }},
       {"  NBO analysis is not available for GVB-LMP2 calculations"}},
      {"NBO keylists without the nbo section",
       {"", [] { sectcnt.isect(sect::choose) = 1; }},
       {"  nbo section is required in the input file", "  to run NBO with core, choose or nrtstr sections"}},
      {"del keylist",
       {"", [] {
          sectcnt.isect(sect::nbo) = 1;
          sectcnt.isect(sect::delh) = 1;
        }},
       {"  del and delh keylists not supported by gennbo"}},
  };
}

TEST_F(Checks, RefusedCombinations) {
  int n = 0;
  for (const Refused& c : refused_cases()) {
    SCOPED_TRACE(c.name);
    start(c.job, ++n);
    EXPECT_EXIT(
        {
          DEPENDS();
          INPCHK();
        },
        ExitedWithCode(1), "");
    const std::vector<std::string> got = fatal_lines();
    ASSERT_EQ(got.size(), c.lines.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::string& e = c.lines[i];
      if (e.ends_with("..."))
        EXPECT_EQ(got[i].substr(0, e.size() - 3), e.substr(0, e.size() - 3));
      else
        EXPECT_EQ(got[i], e);
    }
    fio::close(12);
    fio::close(6);
  }
}

// The values of a refused pair are those after normalization.
TEST_F(Checks, RefusedPairShowsNormalizedCoefficients) {
  start({"", [] { one_pair(0.5, -0.6); }}, 1);
  EXPECT_EXIT({ DEPENDS(); INPCHK(); }, ExitedWithCode(1), "");
  const std::vector<std::string> got = fatal_lines();
  ASSERT_FALSE(got.empty());
  double cg = 0, cu = 0;
  ASSERT_EQ(std::sscanf(got[0].c_str() + 37, "%lf %lf", &cg, &cu), 2) << got[0];
  EXPECT_NEAR(cg, 0.5 / std::sqrt(0.61), 1e-15);
  EXPECT_NEAR(cu, -0.6 / std::sqrt(0.61), 1e-15);
}

// ---------------------------------------------------------------------------
// Functional codes.

struct Coefficients {
  double hf = 0.0;
  FArray<double, 9> exl{}, exnl{}, corl{}, cornl{};
};

TEST(DftCases, CodesGiveTheirCoefficients) {
  struct Row {
    int code;
    double hf;
    std::vector<std::pair<int, double>> exl, exnl, corl, cornl;  // member, value
  } rows[] = {
      {0, 0.0, {}, {}, {}, {}},
      {-1, 0.0, {}, {}, {}, {}},
      {-6, 0.0, {}, {}, {}, {}},
      {1, 0.0, {{1, 1.0}}, {}, {}, {}},           // Slater exchange
      {1000, 1.0, {}, {}, {}, {{1, 1.0}}},         // exact exchange with nonlocal correlation 1
      {4419, 0.0, {{9, 1.0}}, {{1, 1.0}}, {{4, 1.0}}, {{4, 1.0}}},
      {2011, 0.0, {{1, 1.0}}, {{1, 1.0}}, {}, {{2, 1.0}}},
      {12011, 0.5, {{1, 0.5}}, {{1, 0.5}}, {}, {{2, 0.5}}},
      {11111, 0.5, {{1, 0.5}}, {{1, 0.5}}, {{1, 0.5}}, {{1, 0.5}}},
      {22111, sp(0.2), {{1, sp(0.8)}}, {{1, sp(0.72)}}, {{1, sp(0.19)}}, {{2, sp(0.81)}}},
      {21111, sp(0.2), {{1, sp(0.8)}}, {{1, sp(0.72)}}, {{1, 1.0}}, {{1, sp(0.81)}}},
      {-2, 0.5, {{1, 0.5}}, {}, {}, {}},
      {-3, 0.5, {{1, 0.5}}, {}, {}, {{1, 1.0}}},
      {-4, sp(0.2), {{1, sp(0.8)}}, {{1, sp(0.72)}}, {{1, 1.0}}, {{1, sp(0.81)}}},
      {-5, sp(0.2), {{1, sp(0.8)}}, {{1, sp(0.72)}}, {{1, sp(0.19)}}, {{2, sp(0.81)}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    Coefficients c;
    DFTCASES(r.code, c.hf, c.exl, c.exnl, c.corl, c.cornl);
    EXPECT_EQ(c.hf, r.hf);
    auto expect_part = [](const FArray<double, 9>& got, const std::vector<std::pair<int, double>>& want,
                          const char* part) {
      for (int m = 1; m <= 9; ++m) {
        double v = 0.0;
        for (const auto& [k, x] : want)
          if (k == m) v = x;
        EXPECT_EQ(got(m), v) << part << m;
      }
    };
    expect_part(c.exl, r.exl, "exl");
    expect_part(c.exnl, r.exnl, "exnl");
    expect_part(c.corl, r.corl, "corl");
    expect_part(c.cornl, r.cornl, "cornl");
  }
}

TEST(DftCases, DigitsOfACode) {
  int i1 = -1, i2 = -1, i3 = -1, i4 = -1, h = -1;
  DECODEDFT(22111, i1, i2, i3, i4, h);
  EXPECT_EQ(std::vector<int>({i1, i2, i3, i4, h}), std::vector<int>({1, 1, 1, 2, 2}));
  DECODEDFT(4419, i1, i2, i3, i4, h);
  EXPECT_EQ(std::vector<int>({i1, i2, i3, i4, h}), std::vector<int>({9, 1, 4, 4, 0}));
}

TEST(DftCases, UndefinedCodesAreRefused) {
  // Digits not defined for their part, and combinations of defined digits
  // that are not functionals.
  JobDir dir;
  for (int code : {3, 20, 500, 3000, 30000, 2101, 10110, 12101, 20111, 22011, 22101, 22110}) {
    SCOPED_TRACE(code);
    Coefficients c;
    EXPECT_EXIT(
        {
          dir.connect_output();
          DFTCASES(code, c.hf, c.exl, c.exnl, c.corl, c.cornl);
        },
        ExitedWithCode(1), "");
  }
}

}  // namespace
